// Pages pushed over the dashboard close once the activity heartbeat takes
// away the right their writes need, whichever section pushed them; while the
// right holds they stay.

#include "pages/ajustes/configuracion_inventario_page.h"
#include "pages/inventario/acciones_inventario.h"
#include "pages/usuarios/usuarios_page.h"
#include "pages/venta/venta_prueba.h"
#include "services/sesion/permisos_pc.h"
#include "support/widgets_prueba.h"
#include "widgets/page_host.h"
#include "support/principal_pruebas.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>

using tablero::asentar;

namespace {

// Pushes a page over the dashboard as an administrator, then answers one heartbeat with a changed
// user and checks whether the page survives. The route to the page, the user in the heartbeat and
// the expected outcome come from the data table. A PageHost holds the stack, and its count tells
// the outcome: three pages if the right still holds, one if it was lost. The heartbeat reply is
// scripted only after the page is open, so the opening itself happens with full rights.
const QString kActividad = QStringLiteral("/api/usuarios/actividad");
const QString kConfiguracion = QStringLiteral("/api/configuracion/farmacia");

// The administrator of the tablero helpers (id 7) as a heartbeat may name
// her: the role, and every right false but those in `concedidos`.
Json comoCajera(const QStringList &concedidos) {
    // The listed rights are written out as true or false, never left out, so this differs from a
    // heartbeat that names only the role.
    Json registro{{"id", 7}, {"rol", "cajero"}, {"farmacia_id", 3}, {"es_propietario_farmacia", false}};
    for (const char *clave :
         {"puede_vender", "puede_ver_inventario", "puede_agregar_stock", "puede_editar_productos",
          "puede_editar_precios", "puede_borrar_productos", "puede_entrada_proveedor", "puede_ver_proveedores",
          "puede_ver_clientes", "puede_ver_movimientos", "puede_corte_caja", "puede_ver_reportes",
          "puede_agregar_ia", "puede_multisucursal", "puede_configuracion", "puede_gestionar_usuarios"})
        registro[clave] = concedidos.contains(QLatin1String(clave));
    return registro;
}

// Has the rights for opening both kinds of page: `puede_configuracion` for the rules and
// `puede_gestionar_usuarios` for the user form.
Json administradora() {
    Json registro = tablero::administrador();
    registro["puede_vender"] = true;
    registro["puede_ver_inventario"] = true;
    registro["puede_configuracion"] = true;
    registro["puede_gestionar_usuarios"] = true;
    return registro;
}

} // namespace

class TestPaginasSobreTablero final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    void init() {
        server.reset();
        // Requests without a script of their own get a plain success, so a test scripts only the
        // heartbeat.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
    }
    void cleanup() {
        asentar();
        ApiService::aplicarUsuarioActual(nullptr);
        // Closing a dashboard sends end marks; they are awaited so that none lands in the next
        // test.
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
    }

    // `camino` opens the page from its section; the heartbeat then names the
    // user as `latido` says.
    void seCierraSinSuDerecho_data() {
        QTest::addColumn<QString>("camino");
        QTest::addColumn<Json>("latido");
        QTest::addColumn<bool>("seCierra");
        // Lacks both `puede_configuracion` and `puede_gestionar_usuarios`, so each of the three
        // pages loses its right.
        const Json cajera = comoCajera({"puede_vender", "puede_ver_inventario"});
        QTest::newRow("Configurar del inventario, de cajera") << "inventario" << cajera << true;
        QTest::newRow("Reglas de compras, de cajera") << "proveedores" << cajera << true;
        QTest::newRow("Agregar usuario, de cajera") << "usuarios" << cajera << true;
        // A lower role named without flags keeps none of the old role's.
        QTest::newRow("Configurar del inventario, rol cajero sin banderas")
            << "inventario" << Json{{"id", 7}, {"rol", "cajero"}} << true;
        // Here the role stays admin and no flags are sent, which must not be read as rights
        // withdrawn.
        QTest::newRow("Configurar del inventario, rol de siempre")
            << "inventario" << Json{{"id", 7}, {"rol", "admin"}, {"en_uso", true}} << false;
        // The role drops, yet the one right the page needs is granted, so the right decides and
        // not the role.
        QTest::newRow("Configurar del inventario, cajera que configura")
            << "inventario" << comoCajera({"puede_vender", "puede_ver_inventario", "puede_configuracion"}) << false;
    }
    void seCierraSinSuDerecho() {
        QFETCH(QString, camino);
        QFETCH(Json, latido);
        QFETCH(bool, seCierra);
        const PcSection seccion = camino == QLatin1String("usuarios")      ? PcSection::usuarios
                                  : camino == QLatin1String("proveedores") ? PcSection::proveedores
                                                                           : PcSection::inventario;
        // Declared before the page so that it outlives it: the page's cycle keeps a pointer to it.
        PageHost host;
        auto pagina = tablero::enSeccion(seccion, administradora(), [&host](PcDashboardPage &p) {
            // A blank widget stands at the bottom of the stack, as the one page that must remain.
            host.push(new QWidget);
            p.ciclo().usarPageHost(&host);
        });
        // Users are added through the section's own button; the other two routes call the same
        // function and differ only in the section beneath.
        if (camino == QLatin1String("usuarios"))
            QTest::mouseClick(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("agregarUsuarioPc"))),
                              Qt::LeftButton);
        else
            abrirReglasInventarioPc(*pagina);
        QTRY_COMPARE(host.count(), 2);
        // A QPointer turns null when its widget is deleted, which is how the closing is observed.
        const QPointer<QWidget> abierta = host.pages().last();
        if (camino == QLatin1String("usuarios"))
            QVERIFY(qobject_cast<UsuariosPage *>(abierta.data()));
        else
            QVERIFY(qobject_cast<ajustes::ConfiguracionInventarioPage *>(abierta.data()));
        // One opened from it closes with it.
        const QPointer<QWidget> encima = new QWidget;
        host.push(encima);

        server.on("POST", kActividad, ScriptedReply::json(Json{{"ok", true}, {"usuario", latido}}));
        // Runs one heartbeat to its end, so the user in the reply has been taken in.
        QCoro::waitFor(pagina->ciclo().latidoEnUso());
        QCOMPARE(server.count(kActividad) >= 1, true);
        if (!seCierra) {
            QVERIFY(abierta);
            // The blank widget, the opened page and the one above it.
            QCOMPARE(host.count(), 3);
            return;
        }
        // The deletion may come later than the heartbeat's end, so it is waited for.
        QTRY_VERIFY(!abierta);
        QTRY_VERIFY(!encima);
        QCOMPARE(host.count(), 1);
        // The page closed because the right is really gone from the session.
        QVERIFY(!permisos::puedeConfigurarPc());
        // Nothing of the rules went out under her token.
        for (const RecordedRequest &r : server.requestsTo(kConfiguracion))
            QCOMPARE(r.method, QByteArray("GET"));
    }
};

// Supplies main for the test class; the moc include must follow the class it describes.
BOTICEL_PRUEBA_MAIN(TestPaginasSobreTablero)
#include "test_paginas_sobre_tablero.moc"
