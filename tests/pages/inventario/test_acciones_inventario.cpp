// The inventory's writes on the real dashboard against the stand-in server:
// "Agregar stock" from a row and from the tiles (refusals, the search, the
// code edited after it, what goes on the wire), the deletion with its
// question, and "Nuevo producto" with its refusals, its classification and
// its failure texts; and each of those writes when its answer does not come.

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/inventario/acciones_inventario.h"
#include "pages/inventario/inventario_prueba.h"
#include "services/api/api_respuesta.h"
#include "services/inventario/carga_inventario.h"
#include "services/inventario/producto_por_codigo.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "venta/sucursal_venta.h"
#include "widgets/confirmacion.h"
#include "widgets/selector_caducidad.h"
#include "widgets/tabla_limitada.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace inventarioprueba;
using tablero::asentar;

namespace {

// The routes whose requests the tests script, hold and count. Two of them carry an id from the
// fixtures: the branch read ends in 1, the working branch's id, and the deletion ends in 5, the id
// of the sample product, so changing either fixture means changing its route too.
const QString kAgregar = QStringLiteral("/api/inventario/agregar-stock");
const QString kGuardar = QStringLiteral("/api/inventario/guardar");
const QString kListar = QStringLiteral("/api/inventario/listar");
const QString kSucursal1 = QStringLiteral("/api/sucursales/inventario/1");
const QString kEliminar5 = QStringLiteral("/api/inventario/eliminar/5");

// The one product nearly every test works on. Its numbers are repeated in the expectations: stock
// 7 becomes 8 after an entry of 1, and id 5 is part of the deletion route. It is normalised as the
// catalogue is, so it can stand in a row or be handed straight to an action.
Json paracetamol() {
    return productos::_normalizarProductoInventarioPc(
        Json::parse(R"({"id":5,"codigo":"750100","nombre":"Paracetamol","existencia":7,"precio":20,"farmacia_id":3})"));
}

// Finds a dialog by type among the application's windows and returns null when there is none. A
// dialog that was closed but not yet destroyed is hidden, so it does not count as open.
template <typename T> T *dialogoAbierto() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Replaces a field's text by key presses, so the field reports an edit by the user, which
// setText() would not do through textEdited. The Backspace matters for an empty `texto`: no key
// follows, and the old value must still go.
void escribir(QLineEdit *campo, const QString &texto) {
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Backspace);
    QTest::keyClicks(campo, texto);
}

// The body of the latest request to the route, or a null Json when none has arrived. Tests that
// read keys from it first wait for the message that follows the answer, so the request is already
// there.
Json cuerpo(const StandInServer &server, const QString &ruta) {
    const QList<RecordedRequest> r = server.requestsTo(ruta);
    return r.isEmpty() ? Json() : r.last().json();
}

Json administradorConFarmacia() {
    return tablero::administrador();
}

// The replies in turn, the last one for every later request.
StandInServer::Handler enOrden(QList<ScriptedReply> respuestas) {
    // The position lives behind a shared pointer because the handler is a callable that may be
    // copied: all copies then advance one count, and the lambda can change it without being
    // mutable.
    auto siguiente = std::make_shared<qsizetype>(0);
    return [siguiente, respuestas](const RecordedRequest &) {
        // With two replies the indexes run 0, 1, 1, 1 and so on: the counter keeps growing while
        // min() holds it at the last reply. The list needs at least one reply, since an empty one
        // would give index -1.
        return respuestas.at(std::min((*siguiente)++, respuestas.size() - 1));
    };
}

// The first copy of a write read to its end and its connection closed
// without an answer; any later copy taken.
StandInServer::Handler primeraCortada(const Json &respuesta = Json{{"ok", true}}) {
    // The dropped connection makes the client unsure whether the write was applied. The second
    // reply shows up only if the write is sent again, which the tests detect by counting requests
    // to the route.
    return enOrden({ScriptedReply::dropped(), ScriptedReply::json(respuesta)});
}

// The branch's stock as the server lists it, reduced to the sample product. The entry code reads
// it before sending and once more when no answer comes, so the figure given here decides what is
// concluded about the entry.
ScriptedReply stockDeSucursal(qint64 existencia) {
    return ScriptedReply::json(Json{
        {"ok", true}, {"inventario", Json::array({{{"id", 5}, {"codigo", "750100"}, {"existencia", existencia}}})}});
}

// The inventory list that both "Actualizar" and the check after an unanswered deletion or new
// product read.
ScriptedReply listaProductos(const Json &productos) {
    return ScriptedReply::json(Json{{"ok", true}, {"medicamentos", productos}});
}

// A read that is answered but yields no data. After an unanswered write it leaves the outcome
// open, which is the case where the action must stay off.
const ScriptedReply kLecturaFallida = ScriptedReply::json(Json{{"ok", false}, {"error", "Error interno"}}, 500);

// The ids of the actions a row offers in column 6, in button order, or an empty list without an
// inventory section. The order matters to the clicks below: index 0 adds stock and index 1
// deletes.
QStringList accionesDeFila(const PcDashboardPage &pagina, int fila) {
    QStringList ids;
    if (SeccionInventario *vista = seccion(pagina))
        for (const dashboard::AccionFila &a : vista->tabla()->modelo()->acciones(fila, 6))
            ids << a.id;
    return ids;
}

} // namespace

class TestAccionesInventario final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Belongs to the test object, so the folder lasts through all the tests and is removed with
    // it.
    QTemporaryDir carpeta;

    // The stock dialog opened from the first catalogue row's button.
    AgregarStockDialog *desdeFila(PcDashboardPage &pagina) {
        // Returns null when the section is missing or the click opened nothing, so callers check
        // the pointer before using it.
        SeccionInventario *vista = seccion(pagina);
        if (!vista)
            return nullptr;
        dashboard::TablaLimitada *tabla = vista->tabla();
        // The table's actions are reached by position rather than as widgets: the click goes to
        // the viewport, at the centre of the first action of row 0 in column 6.
        QTest::mouseClick(tabla->vista()->viewport(), Qt::LeftButton, {}, tabla->rectAccion(0, 6, 0).center());
        return dialogoAbierto<AgregarStockDialog>();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    void init() {
        // The reset has to come first: it drops what the previous test scripted and recorded, and
        // everything after it builds the defaults again. Counts such as server.count(kAgregar)
        // therefore start at zero in each test.
        server.reset();
        tablero::recargaSinCambios(server);
        server.onAny(QStringLiteral("/api/inventario/buscar-codigo/750100"),
                     ScriptedReply::json(Json{{"ok", true}, {"medicamento", paracetamol()}}));
        // A second text that finds the same product, whose own code is still 750100. It lets a
        // test tell the text typed apart from the code sent.
        server.onAny(QStringLiteral("/api/inventario/buscar-codigo/alias"),
                     ScriptedReply::json(Json{{"ok", true}, {"medicamento", paracetamol()}}));
        // The default entry succeeds and reports 8, which is the sample stock of 7 plus the
        // default quantity of 1.
        server.on("POST", kAgregar, ScriptedReply::json(Json{{"ok", true}, {"stock_nuevo", 8}}));
        // The branch's stock, read before an entry goes.
        server.on("GET", kSucursal1, stockDeSucursal(7));
    }
    void cleanup() {
        // This also runs after a test that stopped at a failed check, so a dialog left open cannot
        // be mistaken for the next test's by dialogoAbierto(). Pending work is then allowed to
        // settle before the last check.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                w->close();
        asentar();
        QVERIFY(tablero::marcasFinalesEnviadas());
    }

    // From a row: its code and stock, saved at once with 1 and a year ahead.
    void stockDesdeUnaFila() {
        // The branch passed by default is the first of the two, id 1, which is why the body sent
        // must name branch 1.
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        AgregarStockDialog *dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        QCOMPARE(dialogo->codigo()->text(), QStringLiteral("750100"));
        QCOMPARE(dialogo->textoStockActual(), QStringLiteral("Stock actual: 7"));
        QCOMPARE(dialogo->cantidad()->text(), QStringLiteral("1"));
        // The expected date is taken from the same function that the default comes from, so the
        // test does not depend on the day it runs.
        const QString caducidad = caducidad::caducidadPorDefecto();
        QCOMPARE(dialogo->caducidad()->text(), caducidad);
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        // The message is polled because the branch's stock is read, the entry sent and the
        // dashboard reloaded before it appears.
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Stock actualizado. Nuevo stock: 8"));
        QVERIFY(!dialogoAbierto<AgregarStockDialog>());
        const Json enviado = cuerpo(server, kAgregar);
        QCOMPARE(enviado["codigo"].get<std::string>(), std::string("750100"));
        QCOMPARE(enviado["cantidad"].get<int>(), 1);
        QCOMPARE(QString::fromStdString(enviado["caducidad"].get<std::string>()), caducidad);
        QCOMPARE(enviado["sucursal_id"].get<int>(), 1);
        QCOMPARE(enviado["farmacia_id"].get<int>(), 3);
        // The reload ran before the message.
        QVERIFY(server.count(QStringLiteral("/api/health")) >= 1);
    }

    // Each row is a quantity that is not a whole number above zero. "2.5" is above zero and still
    // refused, so decimals are neither rounded nor cut to 2.
    void cantidadRechazada_data() {
        QTest::addColumn<QString>("cantidad");
        QTest::newRow("decimal") << "2.5";
        QTest::newRow("cero") << "0";
        QTest::newRow("negativa") << "-1";
        QTest::newRow("vacia") << "";
    }
    void cantidadRechazada() {
        QFETCH(QString, cantidad);
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        AgregarStockDialog *dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        escribir(dialogo->cantidad(), cantidad);
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        // Compared without waiting: the refusal comes from the dialog's own check, before any
        // request. The dialog stays open so that the quantity can be corrected.
        QCOMPARE(snack(*pagina), QStringLiteral("La cantidad debe ser mayor a 0."));
        QVERIFY(dialogo->isVisible());
        QCOMPARE(server.count(kAgregar), 0);
    }

    void cantidadDemasiadoGrande() {
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        AgregarStockDialog *dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        // This is 2^32 + 1. Cut to 32 bits it would become 1 and pass as a valid quantity, so the
        // limit has to be checked before any narrowing.
        escribir(dialogo->cantidad(), QStringLiteral("4294967297"));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("La cantidad es demasiado grande."));
        QCOMPARE(server.count(kAgregar), 0);
    }

    // Editing the code after the product was known forgets it.
    void codigoCambiadoOlvidaElProducto() {
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        AgregarStockDialog *dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        dialogo->codigo()->setFocus();
        // Moves the cursor to the end without selecting, so the key is added and the code becomes
        // "7501009". The product known from the row no longer matches the text, and saving must
        // ask for a new search rather than send the old product.
        dialogo->codigo()->end(false);
        QTest::keyClicks(dialogo->codigo(), QStringLiteral("9"));
        QVERIFY(dialogo->cajaProducto()->isHidden());
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Primero busca el producto."));
        QCOMPARE(server.count(kAgregar), 0);
    }

    // A search that finds nothing after one that did clears the product box.
    void noEncontradoTrasEncontrado() {
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        // The task is kept and not awaited, because it runs for as long as the dialog is open and
        // the test still has to work that dialog.
        auto tarea = mostrarAgregarStockPcDialog(*pagina);
        AgregarStockDialog *dialogo = dialogoAbierto<AgregarStockDialog>();
        QVERIFY(dialogo);
        QVERIFY(dialogo->cajaProducto()->isHidden());
        // A search with an empty code is refused on the spot. The product box is still hidden
        // here, as nothing has been found yet.
        QTest::mouseClick(dialogo->buscar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Escribe o escanea un codigo."));
        QTest::keyClicks(dialogo->codigo(), QStringLiteral("750100"));
        // Return in the code field starts the search just as the button does.
        QTest::keyClick(dialogo->codigo(), Qt::Key_Return);
        QTRY_VERIFY(!dialogo->cajaProducto()->isHidden());
        QCOMPARE(dialogo->textoStockActual(), QStringLiteral("Stock actual: 7"));
        // No reply is scripted for the code "000", so this search finds nothing. The product found
        // before must be dropped with it: otherwise saving would add stock to 750100 while the
        // field shows another code.
        escribir(dialogo->codigo(), QStringLiteral("000"));
        QTest::mouseClick(dialogo->buscar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("No se encontro ese producto."));
        QVERIFY(dialogo->cajaProducto()->isHidden());
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Primero busca el producto."));
        QCOMPARE(server.count(kAgregar), 0);
    }

    // The product found under another text goes out under its own code;
    // a reply without the new stock ends with "ok".
    void codigoPropioYRespuestaSinStock() {
        // Replaces the default reply from init(), which would have carried the new stock.
        server.on("POST", kAgregar, ScriptedReply::json(Json{{"ok", true}}));
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        auto tarea = mostrarAgregarStockPcDialog(*pagina);
        AgregarStockDialog *dialogo = dialogoAbierto<AgregarStockDialog>();
        QVERIFY(dialogo);
        QTest::keyClicks(dialogo->codigo(), QStringLiteral("alias"));
        QTest::keyClick(dialogo->codigo(), Qt::Key_Return);
        QTRY_VERIFY(!dialogo->cajaProducto()->isHidden());
        // Answers the date question with a fixed day while this object is in scope, so the click
        // on the field needs no one to work a calendar.
        caducidad::RespuestaFecha fecha([] { return std::optional<QDate>(QDate(2027, 2, 3)); });
        QTest::mouseClick(dialogo->caducidad(), Qt::LeftButton);
        QTRY_COMPARE(dialogo->caducidad()->text(), QStringLiteral("2027-02-03"));
        // The spaces around the number are accepted and the body carries the integer 12, so the
        // text is trimmed before it is converted.
        escribir(dialogo->cantidad(), QStringLiteral(" 12 "));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Stock actualizado. Nuevo stock: ok"));
        const Json enviado = cuerpo(server, kAgregar);
        QCOMPARE(enviado["codigo"].get<std::string>(), std::string("750100"));
        QCOMPARE(enviado["cantidad"].get<int>(), 12);
        QCOMPARE(enviado["caducidad"].get<std::string>(), std::string("2027-02-03"));
    }

    void stockRechazadoQuedaAbierto() {
        // A refusal is still an answer: the entry is known not to have been made. That is why the
        // save button comes back at once, with the typed quantity kept, unlike the unanswered
        // entries further down.
        server.on("POST", kAgregar, ScriptedReply::json(Json{{"ok", false}, {"error", "Producto bloqueado"}}, 400));
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        AgregarStockDialog *dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        escribir(dialogo->cantidad(), QStringLiteral("3"));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Producto bloqueado"));
        QVERIFY(dialogo->isVisible());
        QVERIFY(dialogo->guardar()->isEnabled());
        QCOMPARE(dialogo->cantidad()->text(), QStringLiteral("3"));
    }

    // Who may not open the dialogs, and the general inventory (no write branch).
    void negativas_data() {
        // The action numbers are those of the switch in negativas(): 0 adds stock, 1 opens a new
        // product, 2 does so with an internal code, 3 deletes and 4 goes to the search. Focusing
        // the search only reads, so it has no row for the general inventory.
        QTest::addColumn<int>("accion");
        QTest::addColumn<bool>("conPermiso");
        QTest::addColumn<QString>("mensaje");
        const QString general = inventario::kMensajeSinSucursalCarga;
        QTest::newRow("stock sin permiso") << 0 << false << "No tienes permiso para agregar stock.";
        QTest::newRow("stock en general") << 0 << true << general;
        QTest::newRow("producto sin permiso") << 1 << false << "No tienes permiso para crear o editar productos.";
        QTest::newRow("producto en general") << 1 << true << general;
        QTest::newRow("codigo interno sin permiso") << 2 << false << "No tienes permiso para crear productos.";
        QTest::newRow("eliminar sin permiso") << 3 << false << "No tienes permiso para eliminar productos.";
        QTest::newRow("eliminar en general")
            << 3 << true << "El inventario general es solo consulta. Selecciona una sucursal para modificar productos.";
        QTest::newRow("buscar sin permiso") << 4 << false << "No tienes permiso para consultar inventario.";
    }
    void negativas() {
        QFETCH(int, accion);
        QFETCH(bool, conPermiso);
        QFETCH(QString, mensaje);
        // The cashier may see the inventory except in the search row, where that is the right
        // under test. In the other rows the refusal therefore comes from the missing write
        // permission and not from the section being closed to the user.
        const Json quien = conPermiso ? tablero::administrador()
                                      : tablero::usuario({{"rol", "cajero"}, {"puede_ver_inventario", accion != 4}});
        // With the right, the general inventory is the working branch.
        auto pagina = abrir(quien, Json::array({paracetamol()}),
                            conPermiso ? venta::_inventarioGeneralPcVirtual() : inventarioprueba::sucursales()[0]);
        int preguntas = 0;
        // Answers yes to any confirmation while in scope and counts them. A check made only after
        // the question would show up as a count of 1.
        RespuestaConfirmaciones respuestas([&preguntas](const PreguntaConfirmacion &) {
            ++preguntas;
            return true;
        });
        // Waiting for the tasks works because a refused action ends at once. A dialog opened by
        // mistake would keep its task running and the wait would not return.
        switch (accion) {
        case 0:
            QCoro::waitFor(mostrarAgregarStockPcDialog(*pagina));
            break;
        case 1:
            QCoro::waitFor(mostrarProductoRapidoPcDialog(*pagina));
            break;
        case 2:
            QCoro::waitFor(crearProductoConCodigoInternoPc(*pagina));
            break;
        case 3:
            QCoro::waitFor(confirmarEliminarProductoPc(*pagina, paracetamol()));
            break;
        default:
            enfocarBusquedaInventario(*pagina);
        }
        QCOMPARE(snack(*pagina), mensaje);
        QVERIFY(!dialogoAbierto<QDialog>());
        QCOMPARE(preguntas, 0);
        // Opening the dashboard makes requests of its own, so the test looks for inventory routes
        // among them instead of expecting no requests at all.
        for (const RecordedRequest &r : server.requests())
            QVERIFY2(!r.path.startsWith(QLatin1String("/api/inventario")), qPrintable(r.path));
    }

    // Deletion.

    void eliminarSinId() {
        auto pagina = abrir(tablero::administrador(), Json::array({paracetamol()}));
        int preguntas = 0;
        RespuestaConfirmaciones respuestas([&preguntas](const PreguntaConfirmacion &) {
            ++preguntas;
            return true;
        });
        // The product is passed without normalising and has no "id". The deletion route is built
        // on the id, so the refusal must come before the question, and the "yes" prepared above is
        // never used.
        QCoro::waitFor(confirmarEliminarProductoPc(*pagina, Json::parse(R"({"nombre":"Sin id","codigo":"1"})")));
        QCOMPARE(snack(*pagina), QStringLiteral("Este producto no tiene ID para eliminar."));
        QCOMPARE(preguntas, 0);
        QCOMPARE(server.writes().size(), qsizetype(0));
    }

    void eliminarPregunta_data() {
        QTest::addColumn<bool>("si");
        QTest::newRow("no") << false;
        QTest::newRow("si") << true;
    }
    void eliminarPregunta() {
        QFETCH(bool, si);
        // The route is scripted for the "no" row as well, so a deletion sent in spite of the
        // answer would be recorded normally and caught by the count of writes.
        server.on("DELETE", QStringLiteral("/api/inventario/eliminar/5"), ScriptedReply::json(Json{{"ok", true}}));
        auto pagina = abrir(tablero::administrador(), Json::array({paracetamol()}));
        // Stays empty unless the question is really asked. The copy outlives the callback, so its
        // texts can be compared after the click.
        std::optional<PreguntaConfirmacion> hecha;
        RespuestaConfirmaciones respuestas([&](const PreguntaConfirmacion &p) {
            hecha = p;
            return si;
        });
        dashboard::TablaLimitada *tabla = PRESENTE(seccion(*pagina))->tabla();
        // Index 1 is the row's delete button. The answer is given inside the click, which is why
        // the question can be checked on the next line without waiting.
        QTest::mouseClick(tabla->vista()->viewport(), Qt::LeftButton, {}, tabla->rectAccion(0, 6, 1).center());
        QVERIFY(hecha);
        QCOMPARE(hecha->titulo, QStringLiteral("Eliminar producto"));
        QCOMPARE(hecha->texto, QStringLiteral("Seguro que quieres eliminar \"Paracetamol\"?"));
        QCOMPARE(hecha->textoSi, QStringLiteral("Eliminar"));
        QCOMPARE(hecha->textoNo, QStringLiteral("Cancelar"));
        QVERIFY(hecha->destructiva);
        if (!si) {
            // Answered at once: the deletion has already ended.
            QCOMPARE(server.writes().size(), qsizetype(0));
            return;
        }
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Producto eliminado."));
        QCOMPARE(server.requestsTo(QStringLiteral("/api/inventario/eliminar/5")).first().method, QByteArray("DELETE"));
    }

    void eliminarFallido() {
        // The server answers and refuses, so its own text is shown and the product stays in the
        // list.
        server.on("DELETE", QStringLiteral("/api/inventario/eliminar/5"),
                  ScriptedReply::json(Json{{"ok", false}, {"error", "Tiene ventas registradas"}}, 409));
        auto pagina = abrir(tablero::administrador(), Json::array({paracetamol()}));
        RespuestaConfirmaciones respuestas([](const PreguntaConfirmacion &) { return true; });
        // Awaiting the whole deletion means the message is already there afterwards and needs no
        // polling.
        QCoro::waitFor(confirmarEliminarProductoPc(*pagina, paracetamol()));
        QCOMPARE(snack(*pagina), QStringLiteral("Tiene ventas registradas"));
        QCOMPARE(pagina->estado().productosInventario.size(), std::size_t(1));
    }

    // A second click while the deletion is on the wire asks nothing and sends nothing.
    void eliminarEnCursoNoSeRepite() {
        const QString ruta = QStringLiteral("/api/inventario/eliminar/5");
        server.on("DELETE", ruta, ScriptedReply::json(Json{{"ok", true}}));
        // The held request keeps the deletion in progress for as long as the test needs, so the
        // second click surely falls between the request and its answer.
        server.hold(ruta);
        auto pagina = abrir(tablero::administrador(), Json::array({paracetamol()}));
        int preguntas = 0;
        RespuestaConfirmaciones respuestas([&preguntas](const PreguntaConfirmacion &) {
            ++preguntas;
            return true;
        });
        dashboard::TablaLimitada *tabla = PRESENTE(seccion(*pagina))->tabla();
        QTest::mouseClick(tabla->vista()->viewport(), Qt::LeftButton, {}, tabla->rectAccion(0, 6, 1).center());
        QTRY_COMPARE(server.requestsTo(ruta).size(), qsizetype(1));
        QTest::mouseClick(tabla->vista()->viewport(), Qt::LeftButton, {}, tabla->rectAccion(0, 6, 1).center());
        // The guard has to act before the question: one count here means the second click did not
        // even reach the confirmation.
        QCOMPARE(preguntas, 1);
        QVERIFY(server.release(ruta));
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Producto eliminado."));
        QCOMPARE(server.requestsTo(ruta).size(), qsizetype(1));
    }

    // New product.

    void productoSinNombre() {
        auto pagina = abrir(tablero::administrador(), Json::array());
        auto tarea = mostrarProductoRapidoPcDialog(*pagina);
        auto *dialogo = dialogoAbierto<ProductoNuevoDialog>();
        QVERIFY(dialogo);
        // Three spaces count as no name, so the name is trimmed before it is checked.
        QTest::keyClicks(dialogo->campo(QStringLiteral("nombreProducto")), QStringLiteral("   "));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Escribe el nombre del producto."));
        QVERIFY(dialogo->isVisible());
        QCOMPARE(server.count(kGuardar), 0);
    }

    // Saved as controlled, with the minimum under both keys.
    void tramadolControlado() {
        // Nothing in this test marks the product as controlled. Both flags expected in the body,
        // es_controlado and requiere_receta, have to follow from the name typed.
        server.on("POST", kGuardar, ScriptedReply::json(Json{{"ok", true}}));
        auto pagina = abrir(tablero::administrador(), Json::array());
        auto tarea = mostrarProductoRapidoPcDialog(*pagina);
        auto *dialogo = dialogoAbierto<ProductoNuevoDialog>();
        QVERIFY(dialogo);
        QTRY_VERIFY(dialogo->campo(QStringLiteral("nombreProducto"))->hasFocus());
        QTest::keyClicks(dialogo->campo(QStringLiteral("nombreProducto")), QStringLiteral("Tramadol 50 mg"));
        escribir(dialogo->campo(QStringLiteral("precioVentaProducto")), QStringLiteral("85.5"));
        escribir(dialogo->campo(QStringLiteral("stockInicialProducto")), QStringLiteral("4"));
        // A minimum of 0 is not sent as typed: the body must carry 5 under both keys. The initial
        // stock of 4 goes out unchanged.
        escribir(dialogo->campo(QStringLiteral("stockMinimoProducto")), QStringLiteral("0"));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Producto guardado en inventario."));
        QVERIFY(!dialogoAbierto<ProductoNuevoDialog>());
        const Json enviado = cuerpo(server, kGuardar);
        QCOMPARE(enviado["nombre"].get<std::string>(), std::string("Tramadol 50 mg"));
        QCOMPARE(enviado["es_controlado"].get<bool>(), true);
        QCOMPARE(enviado["requiere_receta"].get<bool>(), true);
        QCOMPARE(enviado["existencia"].get<int>(), 4);
        QCOMPARE(enviado["existencia_minima"].get<int>(), 5);
        QCOMPARE(enviado["stock_minimo"].get<int>(), 5);
        QCOMPARE(enviado["precio_venta"].get<double>(), 85.5);
        QCOMPARE(enviado["sucursal_id"].get<int>(), 1);
        // A new product must go without an id, since it has none until the server stores it.
        QVERIFY(!enviado.contains("id"));
    }

    // Three failures with an answer: the server's own error text is shown when there is one, a
    // JSON body without it falls back to the dialog's text, and a body that is not JSON gets a
    // general server message.
    void guardadoFallido_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("error del servidor")
            << 409 << QByteArray(R"({"ok":false,"error":"Codigo duplicado"})") << "Codigo duplicado";
        QTest::newRow("sin texto de error")
            << 500 << QByteArray(R"({"ok":false})") << "No se pudo guardar el producto.";
        QTest::newRow("no es json") << 500 << QByteArray("<html>")
                                    << "El servidor no pudo procesar la solicitud. Intenta de nuevo en unos minutos.";
    }
    void guardadoFallido() {
        QFETCH(int, status);
        QFETCH(QByteArray, respuesta);
        // Sent raw so that the body can be something other than JSON. The "<html>" row is still
        // labelled application/json, so the failure has to be noticed when the body is parsed and
        // not from its type.
        server.on("POST", kGuardar, ScriptedReply::raw(status, respuesta, "application/json"));
        auto pagina = abrir(tablero::administrador(), Json::array());
        auto tarea = mostrarProductoRapidoPcDialog(*pagina);
        auto *dialogo = dialogoAbierto<ProductoNuevoDialog>();
        QVERIFY(dialogo);
        QTest::keyClicks(dialogo->campo(QStringLiteral("nombreProducto")), QStringLiteral("Gasas"));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        // The save has to be over before the message is compared. The dialog must then still hold
        // the name, so the user can try again without typing it twice.
        QTRY_VERIFY(!dialogo->guardando());
        QTEST(snack(*pagina), "mensaje");
        QVERIFY(dialogo->isVisible());
        QCOMPARE(dialogo->campo(QStringLiteral("nombreProducto"))->text(), QStringLiteral("Gasas"));
    }

    void guardadoSinServidor() {
        // Nothing listens at the address used here, so the request cannot be delivered. The
        // message is the general one for no connection, not the one for an unknown outcome.
        testenv::usarServidorApagado();
        auto pagina = abrir(tablero::administrador(), Json::array());
        auto tarea = mostrarProductoRapidoPcDialog(*pagina);
        auto *dialogo = dialogoAbierto<ProductoNuevoDialog>();
        QVERIFY(dialogo);
        QTest::keyClicks(dialogo->campo(QStringLiteral("nombreProducto")), QStringLiteral("Gasas"));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_VERIFY(!dialogo->guardando());
        QTRY_COMPARE(snack(*pagina), ApiService::kTextoSinConexion);
        QVERIFY(testenv::usarServidor(server));
    }

    // Writes whose answer does not come. Each goes once, says that it is not
    // known yet, reads its record again and is offered again only when the
    // read shows it undone; when the read fails too it stays off until a
    // later load of the branch's inventory.

    void stockSinRespuesta_data() {
        // An entry of 1 on a stock of 7 is judged by the next read. 7 means it was not made, 8 is
        // exactly 7 + 1 and means it was. Any other figure, such as 6, proves nothing, because
        // sales or other entries may have moved the stock meanwhile; nor does a failed read.
        QTest::addColumn<int>("despues"); // the stock read again; -1: the read fails
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<bool>("ofrecida");
        QTest::newRow("sigue igual")
            << 7
            << "El stock de \"Paracetamol\" sigue en 7: la entrada de stock no se registro. Puedes intentarlo de nuevo."
            << true;
        QTest::newRow("sumada") << 8
                                << "La entrada de stock de \"Paracetamol\" ya aparece en el servidor. Nuevo stock: 8"
                                << false;
        QTest::newRow("otra cifra")
            << 6
            << "El stock de \"Paracetamol\" paso de 7 a 6: aun no se sabe si la entrada de stock quedo registrada. "
               "Actualiza antes de intentarlo de nuevo."
            << false;
        QTest::newRow("ilegible") << -1
                                  << "Sin respuesta del servidor y no se pudo consultar el stock del producto: aun no "
                                     "se sabe si la entrada de stock de \"Paracetamol\" quedo registrada. Actualiza "
                                     "antes de intentarlo de nuevo."
                                  << false;
    }
    void stockSinRespuesta() {
        QFETCH(int, despues);
        QFETCH(QString, mensaje);
        QFETCH(bool, ofrecida);
        server.on("POST", kAgregar, primeraCortada(Json{{"ok", true}, {"stock_nuevo", 8}}));
        // The first read gives the stock before the entry, against which the second is compared.
        // The second reply also serves later reads, so the retry in the unchanged row starts again
        // from 7.
        server.on("GET", kSucursal1,
                  enOrden({stockDeSucursal(7), despues < 0 ? kLecturaFallida : stockDeSucursal(despues)}));
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        AgregarStockDialog *dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        // Held from before the click, to prove the order: the first read is waiting while no entry
        // has been sent. Without that earlier figure, the later read would have nothing to be
        // compared with.
        server.hold(kSucursal1);
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kSucursal1), 1);
        QCOMPARE(server.count(kAgregar), 0);
        QVERIFY(server.release(kSucursal1));
        // The hold is still on, so the read made after the lost answer stops here too. By now the
        // entry has gone exactly once.
        QTRY_COMPARE(server.heldCount(kSucursal1), 1);
        QCOMPARE(server.count(kAgregar), 1);
        QCOMPARE(snack(*pagina),
                 QStringLiteral("Sin respuesta del servidor: aun no se sabe si la entrada de stock de "
                                "\"Paracetamol\" quedo registrada. Consultando el stock del producto..."));
        QVERIFY(!dialogo->guardar()->isEnabled());
        // A second click while it is not known sends nothing.
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        // The button is disabled, so a click alone would only test the button. Emitting the signal
        // reaches the code behind it, which must refuse a second entry by itself.
        Q_EMIT dialogo->guardarPedido();
        // This only affects requests still to come: the one already held needs its own release.
        // Lifting the hold first lets a retry's reads through.
        server.stopHolding(kSucursal1);
        QVERIFY(server.release(kSucursal1));
        QTRY_COMPARE(snack(*pagina), mensaje);
        QCOMPARE(server.count(kAgregar), 1);
        if (despues == 8) {
            QVERIFY(!dialogoAbierto<AgregarStockDialog>());
            return;
        }
        QVERIFY(dialogo->isVisible());
        QCOMPARE(dialogo->guardar()->isEnabled(), ofrecida);
        QCOMPARE(dialogo->avisoBloqueo()->isVisible(), !ofrecida);
        QVERIFY(dialogo->cancelar()->isEnabled());
        // The read showed the entry undone, so sending it again cannot count it twice. This second
        // copy gets the normal reply and brings the total to 2.
        if (ofrecida) {
            QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
            QTRY_COMPARE(snack(*pagina), QStringLiteral("Stock actualizado. Nuevo stock: 8"));
            QCOMPARE(server.count(kAgregar), 2);
            return;
        }
        Q_EMIT dialogo->guardarPedido();
        QCOMPARE(snack(*pagina), QStringLiteral("Aun no se sabe si la entrada de stock de \"Paracetamol\" quedo "
                                                "registrada. Actualiza antes de intentarlo de nuevo."));
        // Closing the dialog must not lift the block, since the unknown outcome is kept in the
        // page's state and not in the dialog.
        dialogo->reject();
        // Opened again, the entry is still off.
        dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        QVERIFY(!dialogo->guardar()->isEnabled());
        dialogo->reject();
        QTRY_VERIFY(!dialogoAbierto<AgregarStockDialog>());
        // A load of the branch's inventory shows the product: offered again.
        server.on("GET", kListar, listaProductos(Json::array({paracetamol()})));
        asentar();
        QTest::mouseClick(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("actualizarInventario"))),
                          Qt::LeftButton);
        // Both waits are needed before the row is used again: the pending entry has to be cleared
        // and the load has to be finished.
        QTRY_VERIFY(pagina->estado().sinConfirmar.vacio());
        QTRY_VERIFY(!pagina->estado().cargandoInventario);
        dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        QVERIFY(dialogo->guardar()->isEnabled());
        QVERIFY(!dialogo->avisoBloqueo()->isVisible());
        QCOMPARE(server.count(kAgregar), 1);
    }

    // The hold is the product's at the branch, not the dialog's: closed with
    // Escape while the entry is on its way, a dialog opened again for the
    // same product keeps it off until the answer, and after an answer that
    // did not come (its read failing too) until a read shows the stock.
    void stockCerradoEnCamino_data() {
        QTest::addColumn<bool>("contestada");
        QTest::newRow("contestada") << true;
        QTest::newRow("sin respuesta") << false;
    }
    void stockCerradoEnCamino() {
        QFETCH(bool, contestada);
        // The second reply matters only in the unanswered row, where it makes the check after the
        // lost entry fail. In the answered row only the first read is used.
        server.on("GET", kSucursal1, enOrden({stockDeSucursal(7), kLecturaFallida}));
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        AgregarStockDialog *dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        server.hold(kAgregar);
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kAgregar), 1);
        // The entry already held stays held; only later ones would pass. It remains on its way
        // while the dialog is closed and opened again.
        server.stopHolding(kAgregar);
        QTest::keyClick(dialogo, Qt::Key_Escape);
        QTRY_VERIFY(!dialogoAbierto<AgregarStockDialog>());
        asentar();
        dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        // The row still shows 7, because no answer has changed it. The new dialog must be blocked
        // from the start, with a notice saying that an entry is being sent and not that its
        // outcome is unknown.
        QCOMPARE(dialogo->textoStockActual(), QStringLiteral("Stock actual: 7"));
        QVERIFY(!dialogo->guardar()->isEnabled());
        QCOMPARE(dialogo->avisoBloqueo()->text(),
                 QStringLiteral("Enviando la entrada de stock de \"Paracetamol\": espera la respuesta del servidor."));
        QVERIFY(dialogo->avisoBloqueo()->isVisible());
        Q_EMIT dialogo->guardarPedido();
        QCOMPARE(snack(*pagina),
                 QStringLiteral("Enviando la entrada de stock de \"Paracetamol\": espera la respuesta del servidor."));
        QCOMPARE(server.count(kAgregar), 1);
        if (contestada) {
            // Released with its scripted reply, the entry begun in the closed dialog still reports
            // its result, and the dialog open now becomes usable without being opened again.
            QVERIFY(server.release(kAgregar));
            QTRY_COMPARE(snack(*pagina), QStringLiteral("Stock actualizado. Nuevo stock: 8"));
            QTRY_VERIFY(dialogo->guardar()->isEnabled());
            QVERIFY(!dialogo->avisoBloqueo()->isVisible());
            QVERIFY(pagina->estado().sinConfirmar.vacio());
            QCOMPARE(server.count(kAgregar), 1);
            return;
        }
        // Here the held request is dropped instead of answered. The notice in the open dialog must
        // change from waiting for an answer to not knowing the outcome, and the button must stay
        // off.
        QVERIFY(server.release(kAgregar, ScriptedReply::dropped()));
        QTRY_COMPARE(snack(*pagina),
                     QStringLiteral("Sin respuesta del servidor y no se pudo consultar el stock del producto: aun no "
                                    "se sabe si la entrada de stock de \"Paracetamol\" quedo registrada. Actualiza "
                                    "antes de intentarlo de nuevo."));
        QVERIFY(dialogo->isVisible());
        QVERIFY(!dialogo->guardar()->isEnabled());
        QCOMPARE(dialogo->avisoBloqueo()->text(),
                 QStringLiteral("Aun no se sabe si la entrada de stock de \"Paracetamol\" quedo registrada. "
                                "Actualiza antes de intentarlo de nuevo."));
        Q_EMIT dialogo->guardarPedido();
        QCOMPARE(server.count(kAgregar), 1);
    }

    // Only a list asked for after the entry's outcome became unknown may
    // offer it again: the inventory's "Actualizar" pressed before the entry,
    // its list landing after the entry's read failed, shows the stock as it
    // was and keeps the entry off; a load pressed after it frees it.
    void listaAnteriorNoSuelta() {
        server.on("POST", kAgregar, primeraCortada(Json{{"ok", true}, {"stock_nuevo", 8}}));
        server.on("GET", kSucursal1, enOrden({stockDeSucursal(7), kLecturaFallida}));
        server.on("GET", kListar, listaProductos(Json::array({paracetamol()})));
        auto pagina = abrir(administradorConFarmacia(), Json::array({paracetamol()}));
        QPushButton *actualizar = pagina->findChild<QPushButton *>(QStringLiteral("actualizarInventario"));
        QVERIFY(actualizar);
        server.hold(kListar);
        QTest::mouseClick(actualizar, Qt::LeftButton);
        // Makes sure the old list was asked for before the entry is saved. The later checks rest
        // on this order.
        QTRY_COMPARE(server.heldCount(kListar), 1);
        // Lets the second press of "Actualizar", at the end, go through without being held.
        server.stopHolding(kListar);
        AgregarStockDialog *dialogo = desdeFila(*pagina);
        QVERIFY(dialogo);
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina),
                     QStringLiteral("Sin respuesta del servidor y no se pudo consultar el stock del producto: aun no "
                                    "se sabe si la entrada de stock de \"Paracetamol\" quedo registrada. Actualiza "
                                    "antes de intentarlo de nuevo."));
        QVERIFY(!dialogo->guardar()->isEnabled());

        // The old list arrives now, after the outcome became unknown, and shows 7. That figure may
        // date from before the entry, so it is no proof that the entry failed; offering it again
        // on that basis could add the stock twice.
        QVERIFY(server.release(kListar));
        // Waits until the old list has been taken in. Checked any sooner, the block would still be
        // there for the simple reason that nothing had arrived.
        QTRY_VERIFY(!pagina->estado().cargandoInventario);
        QVERIFY(!pagina->estado().sinConfirmar.vacio());
        QVERIFY(!dialogo->guardar()->isEnabled());
        QVERIFY(dialogo->avisoBloqueo()->isVisible());
        Q_EMIT dialogo->guardarPedido();
        QCOMPARE(server.count(kAgregar), 1);

        asentar();
        QTest::mouseClick(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("actualizarInventario"))),
                          Qt::LeftButton);
        QTRY_VERIFY(pagina->estado().sinConfirmar.vacio());
        // The dialog has stayed open all along, so the new list must free its button in place.
        QTRY_VERIFY(dialogo->guardar()->isEnabled());
        QCOMPARE(server.count(kAgregar), 1);
    }

    void eliminarSinRespuesta_data() {
        QTest::addColumn<int>("lectura"); // 0: still listed, 1: gone, 2: the read fails
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("sigue")
            << 0
            << "El producto \"Paracetamol\" sigue en el inventario: la eliminacion no se registro. Puedes intentarlo "
               "de nuevo.";
        QTest::newRow("ya no esta")
            << 1 << "El producto \"Paracetamol\" ya no aparece en el inventario: la eliminacion quedo registrada.";
        QTest::newRow("ilegible")
            << 2
            << "Sin respuesta del servidor y no se pudo consultar el inventario: aun no se sabe si "
               "la eliminacion de \"Paracetamol\" quedo registrada. Actualiza antes de intentarlo "
               "de nuevo.";
    }
    void eliminarSinRespuesta() {
        QFETCH(int, lectura);
        QFETCH(QString, mensaje);
        server.on("DELETE", kEliminar5, primeraCortada());
        // A second product keeps the list from being empty when Paracetamol is gone. The deletion
        // is then inferred from one missing product in a list that was really read.
        const Json otro = Json::parse(R"({"id":6,"codigo":"750200","nombre":"Ibuprofeno","farmacia_id":3})");
        const ScriptedReply leida = lectura == 2   ? kLecturaFallida
                                    : lectura == 0 ? listaProductos(Json::array({paracetamol(), otro}))
                                                   : listaProductos(Json::array({otro}));
        server.on("GET", kListar, leida);
        auto pagina = abrir(tablero::administrador(), Json::array({paracetamol()}));
        int preguntas = 0;
        RespuestaConfirmaciones respuestas([&preguntas](const PreguntaConfirmacion &) {
            ++preguntas;
            return true;
        });
        QCOMPARE(accionesDeFila(*pagina, 0), (QStringList{"agregar_stock", "eliminar"}));
        dashboard::TablaLimitada *tabla = PRESENTE(seccion(*pagina))->tabla();
        // Holds the list read that follows the lost answer, so the row can be looked at while the
        // outcome is unknown.
        server.hold(kListar);
        QTest::mouseClick(tabla->vista()->viewport(), Qt::LeftButton, {}, tabla->rectAccion(0, 6, 1).center());
        QTRY_COMPARE(server.heldCount(kListar), 1);
        QCOMPARE(server.count(kEliminar5), 1);
        QCOMPARE(snack(*pagina), QStringLiteral("Sin respuesta del servidor: aun no se sabe si la eliminacion de "
                                                "\"Paracetamol\" quedo registrada. Consultando el inventario..."));
        // The check must ask for the working branch's list, because a product's presence in
        // another branch says nothing about this deletion.
        QCOMPARE(server.requestsTo(kListar).last().queryValue(QStringLiteral("sucursal_id")), QStringLiteral("1"));
        // Only the deletion is withdrawn from the row; adding stock stays available.
        QTRY_COMPARE(accionesDeFila(*pagina, 0), QStringList{"agregar_stock"});
        server.stopHolding(kListar);
        QVERIFY(server.release(kListar));
        QTRY_COMPARE(snack(*pagina), mensaje);
        QCOMPARE(server.count(kEliminar5), 1);
        QCOMPARE(preguntas, 1);
        if (lectura == 1)
            return;
        if (lectura == 0) {
            QTRY_COMPARE(accionesDeFila(*pagina, 0), (QStringList{"agregar_stock", "eliminar"}));
            return;
        }
        QCOMPARE(accionesDeFila(*pagina, 0), QStringList{"agregar_stock"});
        // Called directly, since the row no longer offers the button. The refusal must come before
        // the question, so the count of questions stays at 1.
        QCoro::waitFor(confirmarEliminarProductoPc(*pagina, paracetamol()));
        QCOMPARE(snack(*pagina), QStringLiteral("Aun no se sabe si la eliminacion de \"Paracetamol\" quedo registrada. "
                                                "Actualiza antes de intentarlo de nuevo."));
        QCOMPARE(preguntas, 1);
        QCOMPARE(server.count(kEliminar5), 1);
        // A load of the branch's inventory shows the product: offered again.
        server.on("GET", kListar, listaProductos(Json::array({paracetamol()})));
        asentar();
        QTest::mouseClick(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("actualizarInventario"))),
                          Qt::LeftButton);
        // Polling the row covers the whole way back: the list has been read, the pending deletion
        // cleared and the button drawn again.
        QTRY_COMPARE(accionesDeFila(*pagina, 0), (QStringList{"agregar_stock", "eliminar"}));
        QVERIFY(pagina->estado().sinConfirmar.vacio());
    }

    void productoSinRespuesta_data() {
        QTest::addColumn<int>("lectura"); // 0: not listed, 1: listed, 2: the read fails
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("no aparece")
            << 0 << "\"Gasas\" no aparece en el inventario: el alta no se registro. Puedes intentarlo de nuevo.";
        QTest::newRow("aparece") << 1 << "El producto \"Gasas\" ya aparece en el inventario: el alta quedo registrada.";
        QTest::newRow("ilegible")
            << 2
            << "Sin respuesta del servidor y no se pudo consultar el inventario: aun no se sabe si "
               "el alta de \"Gasas\" quedo registrada. Actualiza antes de intentarlo de nuevo.";
    }
    void productoSinRespuesta() {
        QFETCH(int, lectura);
        QFETCH(QString, mensaje);
        server.on("POST", kGuardar, primeraCortada());
        // A new product has no id to look for, so it is recognised by its name. The server's
        // "gasas" must match the typed "Gasas", which means that case is ignored.
        const Json gasas = Json::parse(R"({"id":9,"nombre":"gasas","farmacia_id":3})");
        server.on("GET", kListar,
                  lectura == 2   ? kLecturaFallida
                  : lectura == 1 ? listaProductos(Json::array({paracetamol(), gasas}))
                                 : listaProductos(Json::array({paracetamol()})));
        auto pagina = abrir(tablero::administrador(), Json::array({paracetamol()}));
        auto tarea = mostrarProductoRapidoPcDialog(*pagina);
        auto *dialogo = dialogoAbierto<ProductoNuevoDialog>();
        QVERIFY(dialogo);
        QTest::keyClicks(dialogo->campo(QStringLiteral("nombreProducto")), QStringLiteral("Gasas"));
        server.hold(kListar);
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kListar), 1);
        QCOMPARE(server.count(kGuardar), 1);
        QCOMPARE(snack(*pagina), QStringLiteral("Sin respuesta del servidor: aun no se sabe si el alta de \"Gasas\" "
                                                "quedo registrada. Consultando el inventario..."));
        QVERIFY(!dialogo->guardar()->isEnabled());
        // Asks for the save past the disabled button while the check is still held. The count of 1
        // further down shows that it sent nothing.
        Q_EMIT dialogo->guardarPedido();
        server.stopHolding(kListar);
        QVERIFY(server.release(kListar));
        QTRY_COMPARE(snack(*pagina), mensaje);
        QCOMPARE(server.count(kGuardar), 1);
        if (lectura == 1) {
            QVERIFY(!dialogoAbierto<ProductoNuevoDialog>());
            return;
        }
        QVERIFY(dialogo->isVisible());
        QCOMPARE(dialogo->campo(QStringLiteral("nombreProducto"))->text(), QStringLiteral("Gasas"));
        // Only the list that was read and lacks the product gives the button back. After a failed
        // read it stays off, with the notice visible.
        QCOMPARE(dialogo->guardar()->isEnabled(), lectura == 0);
        QCOMPARE(dialogo->avisoBloqueo()->isVisible(), lectura == 2);
        if (lectura == 0)
            return;
        // Another product may go; this one, typed again in another dialog, may not.
        escribir(dialogo->campo(QStringLiteral("nombreProducto")), QStringLiteral("Vendas"));
        // The block follows the name in the field, not the dialog: changing it to another product
        // enables the button as the text is typed.
        QVERIFY(dialogo->guardar()->isEnabled());
        dialogo->reject();
        // Lets the first dialog's task end before another is opened, so dialogoAbierto() can only
        // find the new one.
        QCoro::waitFor(std::move(tarea));
        auto otra = mostrarProductoRapidoPcDialog(*pagina);
        dialogo = dialogoAbierto<ProductoNuevoDialog>();
        QVERIFY(dialogo);
        // The leading space and the lower case must not get round the block: the name is compared
        // trimmed and without regard to case. The message shows it trimmed as well.
        QTest::keyClicks(dialogo->campo(QStringLiteral("nombreProducto")), QStringLiteral(" gasas"));
        QVERIFY(!dialogo->guardar()->isEnabled());
        Q_EMIT dialogo->guardarPedido();
        QCOMPARE(snack(*pagina), QStringLiteral("Aun no se sabe si el alta de \"gasas\" quedo registrada. Actualiza "
                                                "antes de intentarlo de nuevo."));
        QCOMPARE(server.count(kGuardar), 1);
        // A load of the branch's inventory, behind the dialog, frees it.
        server.on("GET", kListar, listaProductos(Json::array({paracetamol()})));
        // Started in code because the open dialog covers the page. The new list does not contain
        // "Gasas", which is enough: a list asked for after the lost answer shows that the product
        // is not there, so it may be sent again.
        QCoro::waitFor(pagina->ciclo().inventario().cargarInventarioPc(true));
        QVERIFY(dialogo->guardar()->isEnabled());
        QVERIFY(!dialogo->avisoBloqueo()->isVisible());
    }

    void codigoInterno() {
        auto pagina = abrir(tablero::administrador(), Json::array());
        int i = 0;
        // Replaces the random digits with 1, 2, 3 up to 9, so that the code is known beforehand.
        auto tarea = crearProductoConCodigoInternoPc(*pagina, [&i] { return (i++ % 9) + 1; });
        auto *dialogo = dialogoAbierto<ProductoNuevoDialog>();
        QVERIFY(dialogo);
        // "750" is followed by the nine digits 123456789 and an EAN-13 check digit. The digits in
        // odd places add up to 27 and those in even places to 30, so 27 + 3 × 30 = 117, and 3 more
        // reaches the next multiple of ten.
        QCOMPARE(dialogo->campo(QStringLiteral("codigoProducto"))->text(), QStringLiteral("7501234567893"));
        // The generated code is only a proposal: the user can still replace it.
        QVERIFY(!dialogo->campo(QStringLiteral("codigoProducto"))->isReadOnly());
        QCOMPARE(dialogo->campo(QStringLiteral("stockInicialProducto"))->text(), QStringLiteral("0"));
        QCOMPARE(dialogo->campo(QStringLiteral("stockMinimoProducto"))->text(), QStringLiteral("5"));
    }
};

BOTICEL_PRUEBA_MAIN(TestAccionesInventario)
#include "test_acciones_inventario.moc"
