// The selections of the sale on their own fields: the preparation after a
// load, the effects of choosing a branch, and the choice of a record the
// server has just created.

#include "venta/selecciones_venta.h"

#include "services/api/api_usuario_actual.h"
#include "services/almacenes/preferencias.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"
#include "venta/cliente_venta.h"
#include "venta/sucursal_venta.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for the dashboard: it owns the fields of the sale, and SeleccionesVentaPc works
// directly on them. The callbacks count redraws, inventory reloads and full loads, and keep the
// messages with their tone. A test sets the user, fills the fields, runs one selection to its end
// and then reads the fields, the counters and the branch saved in the preferences. That saved
// branch is the one state kept outside this object, so it is removed before each test. Setting
// mostrado to false plays a dashboard that has gone away.
struct Tablero {
    Json listaSucursales = Json::array();
    Json listaClientes = Json::array();
    Json sucursalVentaPc;
    Json clienteVentaPc;
    Json carritoPc = Json::array();
    QString busquedaVenta;
    QString cantidadVenta = QStringLiteral("1");
    bool listaSucursalesCargada = true;

    bool mostrado = true;
    int rehechos = 0;
    int inventarios = 0;
    int cargas = 0;
    // What the next full load brings.
    std::function<void()> alCargar;
    QList<std::pair<QString, venta::Tono>> mensajes;

    // Declared after the fields because it is bound to them and members are built in order of
    // declaration. What the selections write is seen in the fields at once.
    venta::SeleccionesVentaPc selecciones{{listaSucursales, listaClientes, sucursalVentaPc, clienteVentaPc, carritoPc,
                                           busquedaVenta, cantidadVenta, listaSucursalesCargada}};

    Tablero() {
        // The callbacks hold this object's address, so a Tablero must stay where it was built and
        // not be copied.
        selecciones.sigueMostrado = [this] { return mostrado; };
        selecciones.notificar = [this] { ++rehechos; };
        selecciones.recargarInventario = [this]() -> QCoro::Task<> {
            ++inventarios;
            co_return;
        };
        // Runs alCargar inside the awaited load, so the code that resumes after it already sees
        // the new lists, as after a real reload.
        selecciones.cargarTodo = [this]() -> QCoro::Task<> {
            ++cargas;
            if (alCargar)
                alCargar();
            co_return;
        };
        selecciones.mensaje = [this](const QString &texto, venta::Tono tono) { mensajes.append({texto, tono}); };
    }
};

Json administrador() {
    return Json::parse(R"({"id":1,"rol":"admin","farmacia_id":3,"sucursal_id":1})");
}

// Shares pharmacy and branch with the administrator, so a different outcome between the two comes
// from the role.
Json cajero() {
    return Json::parse(R"({"id":2,"rol":"cajero","farmacia_id":3,"sucursal_id":1,"puede_vender":true})");
}

// Branch 3 is inactive: it is there to be filtered out, which leaves 2 of the 3.
Json sucursales() {
    return Json::parse(R"([{"id":1,"nombre":"Matriz","matriz":true},{"id":2,"nombre":"Norte"},
                           {"id":3,"nombre":"Cerrada","activa":false}])");
}

// Gives -1 when nothing is saved. It has to differ from 0, which is a real saved choice: the
// general inventory.
qint64 guardada() {
    return venta::_obtenerSucursalPcGuardada().value_or(-1);
}

} // namespace

class TestSeleccionesVenta final : public QObject {
    Q_OBJECT
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(carpeta.isValid());
        // Sends the preferences to a temporary file, so the tests neither read nor change the
        // settings of the user who runs them.
        Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("preferencias.ini")));
    }
    // Without this, the branch saved by one test would decide the starting choice of the next.
    void init() { Preferencias::abrir()->remove(venta::_keySucursalVentasPc()); }
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    void preparacion() {
        ApiService::aplicarUsuarioActual(cajero());
        Tablero t;
        t.listaSucursales = sucursales();
        // Client, cart and search are filled beforehand to show which of them the preparation
        // resets: only the client goes back to the general one.
        t.clienteVentaPc = Json::parse(R"({"id":9,"nombre":"Eva"})");
        t.carritoPc = Json::array({Json{{"id", 5}}});
        t.busquedaVenta = QStringLiteral("para");
        QCoro::waitFor(t.selecciones._prepararSeleccionesVentaPc());
        QCOMPARE(t.clienteVentaPc, venta::_clienteGeneralVentaPcVirtual());
        // Nothing was saved, so the choice falls on branch 1, which is both the cashier's own and
        // the main one.
        QCOMPARE(t.sucursalVentaPc["id"], Json(1));
        // Inactive branches leave the list; the cart and the search stay.
        QCOMPARE(t.listaSucursales.size(), 2u);
        QCOMPARE(t.carritoPc.size(), 1u);
        QCOMPARE(t.busquedaVenta, QStringLiteral("para"));
        // The branch chosen by default is saved as well, not just the one picked by hand.
        QCOMPARE(guardada(), qint64(1));
        QCOMPARE(t.rehechos, 1);
        // The preparation follows a load, so it redraws once but does not ask for the inventory
        // again.
        QCOMPARE(t.inventarios, 0);

        // A saved 0 brings the general inventory back for whoever may see it.
        ApiService::aplicarUsuarioActual(administrador());
        // A saved 0 must be told apart from nothing saved; otherwise the administrator would land
        // on a branch.
        venta::_guardarSucursalPcSeleccionada(0);
        t.listaSucursales = sucursales();
        QCoro::waitFor(t.selecciones._prepararSeleccionesVentaPc());
        QVERIFY(venta::inventarioGeneralPcSeleccionado(t.sucursalVentaPc));
        QCOMPARE(guardada(), qint64(0));
    }

    void preparacionSinMostrar() {
        ApiService::aplicarUsuarioActual(cajero());
        Tablero t;
        t.listaSucursales = sucursales();
        // With the dashboard gone before the start, nothing is touched: the inactive branch stays
        // in the list and no choice is saved.
        t.mostrado = false;
        QCoro::waitFor(t.selecciones._prepararSeleccionesVentaPc());
        QVERIFY(t.sucursalVentaPc.is_null());
        QVERIFY(t.clienteVentaPc.is_null());
        QCOMPARE(t.listaSucursales.size(), 3u);
        QCOMPARE(guardada(), qint64(-1));
    }

    void elegirSucursal() {
        ApiService::aplicarUsuarioActual(cajero());
        Tablero t;
        t.listaSucursales = sucursales();
        // Every field starts with a value that the change of branch has to undo, so a reset left
        // out would show.
        t.sucursalVentaPc = t.listaSucursales[0];
        t.clienteVentaPc = Json::parse(R"({"id":9,"nombre":"Eva"})");
        t.carritoPc = Json::array({Json{{"id", 5}}, Json{{"id", 6}}});
        t.busquedaVenta = QStringLiteral("750100");
        t.cantidadVenta = QStringLiteral("4");
        // Moving from branch 1 to 2 clears the client, the cart and the search, puts the quantity
        // back to 1, saves the choice and reloads the inventory once.
        QCoro::waitFor(t.selecciones._seleccionarSucursalVentaPc(t.listaSucursales[1]));
        QCOMPARE(t.sucursalVentaPc["id"], Json(2));
        QCOMPARE(t.clienteVentaPc, venta::_clienteGeneralVentaPcVirtual());
        QCOMPARE(t.carritoPc, Json::array());
        QCOMPARE(t.busquedaVenta, QString());
        QCOMPARE(t.cantidadVenta, QStringLiteral("1"));
        QCOMPARE(guardada(), qint64(2));
        QCOMPARE(t.inventarios, 1);
        QCOMPARE(t.rehechos, 1);
        // The cart held the former branch's lines: the cashier is told.
        QCOMPARE(t.mensajes.size(), 1);
        QCOMPARE(t.mensajes[0].first, venta::mensajeCarritoDeOtraSucursal(QStringLiteral("Norte")));
        // Compared as int so that a failed check can print both values.
        QCOMPARE(int(t.mensajes[0].second), int(venta::Tono::aviso));
    }

    void inventarioGeneral_data() {
        QTest::addColumn<bool>("esAdministrador");
        QTest::newRow("cajero") << false;
        QTest::newRow("administrador") << true;
    }
    void inventarioGeneral() {
        QFETCH(bool, esAdministrador);
        ApiService::aplicarUsuarioActual(esAdministrador ? administrador() : cajero());
        Tablero t;
        t.sucursalVentaPc = sucursales()[0];
        // Saves branch 1 first, so a refusal can be seen to leave the saved choice as it was and
        // an acceptance to replace it with 0.
        venta::_guardarSucursalPcSeleccionada(1);
        QCoro::waitFor(t.selecciones._seleccionarSucursalVentaPc(venta::_inventarioGeneralPcVirtual()));
        if (esAdministrador) {
            QVERIFY(venta::inventarioGeneralPcSeleccionado(t.sucursalVentaPc));
            QCOMPARE(guardada(), qint64(0));
            QCOMPARE(t.inventarios, 1);
            // The cart was empty, so there are no lost lines to tell about.
            QVERIFY(t.mensajes.isEmpty());
        } else {
            // Red, and nothing changes.
            QCOMPARE(t.mensajes.size(), 1);
            QCOMPARE(t.mensajes[0].first,
                     QStringLiteral("El inventario general solo esta disponible para administrador."));
            QCOMPARE(t.mensajes[0].second, venta::Tono::error);
            QCOMPARE(t.sucursalVentaPc["id"], Json(1));
            QCOMPARE(guardada(), qint64(1));
            QCOMPARE(t.inventarios, 0);
            QCOMPARE(t.rehechos, 0);
        }
    }

    void elegirSinMostrar() {
        ApiService::aplicarUsuarioActual(cajero());
        Tablero t;
        t.mostrado = false;
        // A line in the cart shows that the fields are left alone when the dashboard is gone.
        t.carritoPc = Json::array({Json{{"id", 5}}});
        QCoro::waitFor(t.selecciones._seleccionarSucursalVentaPc(sucursales()[1]));
        // Saved even so; nothing on screen changes.
        QCOMPARE(guardada(), qint64(2));
        QVERIFY(t.sucursalVentaPc.is_null());
        QCOMPARE(t.carritoPc.size(), 1u);
        QCOMPARE(t.inventarios, 0);
        // A negative id is no branch and is not saved: the 2 from the call before remains.
        QCoro::waitFor(t.selecciones._seleccionarSucursalVentaPc(Json{{"id", -4}}));
        QCOMPARE(guardada(), qint64(2));
    }

    void clienteCreado_data() {
        QTest::addColumn<qint64>("idRespuesta");
        QTest::addColumn<QString>("nombreEscrito");
        QTest::addColumn<qint64>("elegido");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<int>("tono");
        const QString listo = QStringLiteral("Cliente listo para esta venta.");
        const QString sinElegir = QStringLiteral("Cliente guardado, pero no se pudo seleccionar para esta venta.");
        // The id decides when the list has it; the typed name matches nobody here and is not
        // needed.
        QTest::newRow("por id") << qint64(21) << "Otro nombre" << qint64(21) << listo << int(venta::Tono::exito);
        // Id 99 is not in the reloaded list, so the name is tried, without regard to case or to
        // the spaces around it: "  rosa MORA " finds Rosa Mora, 21.
        QTest::newRow("id ausente de la lista, por nombre")
            << qint64(99) << "  rosa MORA " << qint64(21) << listo << int(venta::Tono::exito);
        QTest::newRow("sin id, por nombre")
            << qint64(0) << "Rosa Mora" << qint64(21) << listo << int(venta::Tono::exito);
        QTest::newRow("sin id y sin encontrar")
            << qint64(0) << "Nadie" << qint64(0) << sinElegir << int(venta::Tono::aviso);
        // An id from the server does not suffice by itself: the client must be in the reloaded
        // list, or the sale keeps the general client, whose id reads as 0.
        QTest::newRow("con id y sin encontrar")
            << qint64(77) << "Nadie" << qint64(0) << sinElegir << int(venta::Tono::aviso);
    }
    void clienteCreado() {
        QFETCH(qint64, idRespuesta);
        QFETCH(QString, nombreEscrito);
        QFETCH(qint64, elegido);
        QFETCH(QString, mensaje);
        QFETCH(int, tono);
        ApiService::aplicarUsuarioActual(administrador());
        Tablero t;
        t.clienteVentaPc = Json::parse(R"({"id":9,"nombre":"Eva"})");
        // The reload brings the new client and, like every load, resets the sale's client.
        t.alCargar = [&t] {
            t.listaClientes = Json::parse(R"([{"id":9,"nombre":"Eva"},{"id":21,"nombre":"Rosa Mora"}])");
            t.clienteVentaPc = venta::_clienteGeneralVentaPcVirtual();
        };
        venta::AltaEnServidor alta{true, idRespuesta, QString()};
        QCoro::waitFor(t.selecciones.clienteCreado(alta, nombreEscrito));
        // One load serves both attempts: the search by name uses the same list as the search by
        // id.
        QCOMPARE(t.cargas, 1);
        QCOMPARE(venta::clienteVentaPcId(t.clienteVentaPc), elegido);
        QCOMPARE(t.mensajes.size(), 1);
        QCOMPARE(t.mensajes[0].first, mensaje);
        QCOMPARE(int(t.mensajes[0].second), tono);
    }

    void sucursalCreada_data() {
        QTest::addColumn<qint64>("idRespuesta");
        QTest::addColumn<QString>("nombreEscrito");
        QTest::addColumn<qint64>("elegida");
        QTest::addColumn<int>("tono");
        QTest::newRow("por id") << qint64(4) << "Otra" << qint64(4) << int(venta::Tono::exito);
        QTest::newRow("sin id, por nombre") << qint64(0) << " centro SUR" << qint64(4) << int(venta::Tono::exito);
        // Unlike the client, the branch is not reset by the load, so a failed search leaves the
        // sale on branch 1.
        QTest::newRow("sin encontrar") << qint64(0) << "Nadie" << qint64(1) << int(venta::Tono::aviso);
    }
    void sucursalCreada() {
        QFETCH(qint64, idRespuesta);
        QFETCH(QString, nombreEscrito);
        QFETCH(qint64, elegida);
        QFETCH(int, tono);
        ApiService::aplicarUsuarioActual(administrador());
        Tablero t;
        t.listaSucursales = sucursales();
        t.sucursalVentaPc = t.listaSucursales[0];
        t.carritoPc = Json::array({Json{{"id", 5}}});
        t.alCargar = [&t] {
            t.listaSucursales = sucursales();
            // Branch 4 exists only in the list that the reload brings, so it cannot be found
            // before the load has ended.
            t.listaSucursales.push_back(Json::parse(R"({"id":4,"nombre":"Centro Sur"})"));
        };
        QCoro::waitFor(
            t.selecciones.sucursalCreada(venta::AltaEnServidor{true, idRespuesta, QString()}, nombreEscrito));
        QCOMPARE(t.cargas, 1);
        QCOMPARE(venta::sucursalVentaPcId(t.sucursalVentaPc), elegida);
        // The cart is emptied exactly when the branch changes. In the row that finds nothing, its
        // line still belongs to branch 1 and stays.
        QCOMPARE(t.carritoPc.empty(), tono == int(venta::Tono::exito));
        // Choosing a branch with a full cart has a notice of its own; here it is joined to the
        // result, so the user gets one message and not two.
        QCOMPARE(t.mensajes.size(), 1);
        QCOMPARE(int(t.mensajes[0].second), tono);
        // The cart's line went with the former branch, and the one message says so.
        QCOMPARE(t.mensajes[0].first,
                 tono == int(venta::Tono::exito)
                     ? QStringLiteral("Sucursal lista para vender. Se vacio el carrito: tenia productos de otra "
                                      "sucursal.")
                     : QStringLiteral("Sucursal guardada, pero no se pudo seleccionar para vender."));
    }

    // The dashboard went away during the reload: nothing is chosen or told.
    void creadoSinMostrar() {
        ApiService::aplicarUsuarioActual(administrador());
        Tablero t;
        // The new client does reach the list and could be found by its id, 21. Only the check made
        // after the load, that the dashboard is still shown, stops the choice and its message.
        t.alCargar = [&t] {
            t.listaClientes = Json::parse(R"([{"id":21,"nombre":"Rosa"}])");
            t.mostrado = false;
        };
        QCoro::waitFor(t.selecciones.clienteCreado(venta::AltaEnServidor{true, 21, QString()}, QStringLiteral("Rosa")));
        QVERIFY(t.clienteVentaPc.is_null());
        QVERIFY(t.mensajes.isEmpty());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestSeleccionesVenta)
#include "test_selecciones_venta.moc"
