// The multi-branch board on the real dashboard against the stand-in: its
// figures, the balancer with its dismissals kept across reloads and restarts,
// preparing, receiving and cancelling transfers (and who is offered what),
// and the requests between branches with their dialogs and decisions.

#include "core/tablero_multisucursal.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/inventario/dialogos_multisucursal.h"
#include "pages/inventario/multisucursal_acciones.h"
#include "pages/inventario/paneles_multisucursal.h"
#include "pages/inventario/seccion_multisucursal.h"
#include "pages/venta/venta_prueba.h"
#include "support/widgets_prueba.h"
#include "widgets/confirmacion.h"
#include "widgets/dashboard_kit.h"
#include "widgets/snack_bar.h"
#include "support/principal_pruebas.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

using multisucursal::ActivityActionRowPc;

// Text that is not valid JSON throws here, so a mistake in a fixture stops the test at once.
Json J(const char *texto) {
    return Json::parse(texto);
}

// Dumps a value on one line so that a whole request body compares as one string. The order of the
// keys counts as well as their values, so moving a field in the program's body breaks these
// comparisons.
QString d(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

const QString kTablero = QStringLiteral("/api/multisucursal/tablero");
// This route serves both the list of requests and the creation of a new one, so tests that count
// creations have to filter by the POST method.
const QString kSolicitudes = QStringLiteral("/api/multisucursal/solicitudes");
const QString kBalanceador = QStringLiteral("/api/multisucursal/balanceador/transferencia");

// Matriz and Norte are active and Sur is not. Several expectations rest on this: the figure of 2
// branches, the badge of 3, and the choices offered in the dialogs.
Json sucursalesCadena() {
    return J(R"([{"id":1,"nombre":"Matriz","matriz":true,"farmacia_id":3},{"id":2,"nombre":"Norte","farmacia_id":3},
                 {"id":3,"nombre":"Sur","activa":false,"farmacia_id":3}])");
}

// The "puede_multisucursal" right is what opens the board to a cashier; the branch decides which
// transfers are theirs.
Json cajeroDe(qint64 sucursal) {
    return tablero::usuario(
        {{"rol", "cajero"}, {"nombre", "Carlos"}, {"puede_multisucursal", true}, {"sucursal_id", sucursal}});
}

// Complete enough to be prepared: product, both branches and quantity. Tests add or erase keys on
// their own copy to reach the other cases.
Json recomendacion() {
    return J(R"({"id":15,"producto":"Paracetamol","medicamento_id":42,"sucursal_origen_id":1,"sucursal_destino_id":2,
                 "cantidad":10,"origen":"Matriz","destino":"Norte"})");
}

} // namespace

// The private helpers script the server, open the dashboard on the board and find what is on
// screen; the tests then press a row's button or call the action directly. Many tests finish by
// comparing the message shown, the exact body sent and whether the board was loaded again. Rows
// and buttons are looked up anew after a load, because a load may rebuild the view.
class TestSeccionMultisucursal final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;
    // A member and not a local, so that a test can close the dashboard and open another, and so
    // that cleanup() destroys it even when a test stopped at a failed check.
    std::unique_ptr<PcDashboardPage> pagina;

    // The reply serves any method on the path. On the requests route it therefore answers the POST
    // of a new request with ok as well, unless a test scripts POST separately.
    void responder(const QString &ruta, const Json &cuerpo, int status = 200) {
        server.onAny(ruta, ScriptedReply::json(cuerpo, status));
    }
    // A board load reads two routes, so both are scripted together; otherwise the requests of an
    // earlier script would remain beside the new board.
    void responderTablero(const Json &tablero, const Json &solicitudes = Json::array()) {
        responder(kTablero, Json{{"ok", true}, {"tablero", tablero}});
        responder(kSolicitudes, Json{{"ok", true}, {"solicitudes", solicitudes}});
    }

    // The dashboard of `quien` on the board, its load ended.
    void abrir(const Json &quien) {
        // The user is set before the page is built, because the dashboard opens for whoever is the
        // current user.
        ApiService::aplicarUsuarioActual(quien);
        pagina = tablero::abrir(1400, 900);
        // The dashboard's own first load rebuilds the views when it lands;
        // rows read before that may be the ones it is about to replace.
        QTRY_VERIFY(!pagina->estado().cargando);
        tablero::asentar();
        pagina->cambiarSeccion(PcSection::multisucursal);
        recargar();
    }
    void recargar() {
        QCoro::waitFor(pagina->ciclo().inventario().cargarMultisucursalPc(true));
        // Opening the section starts a board load of its own, which may
        // land after this one and rebuild the view again.
        QTRY_VERIFY(!pagina->estado().cargandoMultisucursal);
        tablero::asentar();
    }
    AccionesMultisucursalPc &acciones() { return accionesMultisucursalPc(*pagina); }

    // Buttons named `nombre` on screen (see valoresMetricas).
    qsizetype botonesVisibles(const QString &nombre) const {
        qsizetype n = 0;
        // isVisibleTo() asks about visibility relative to the page, so the answer does not depend
        // on the window itself being shown, while widgets in a hidden view are still left out.
        for (const auto *b : pagina->findChildren<QToolButton *>(nombre))
            n += b->isVisibleTo(pagina.get()) ? 1 : 0;
        return n;
    }
    // Gives the first match on screen, or null when there is none, so a test can wait for the
    // button to appear.
    QToolButton *botonVisible(const QString &nombre) const {
        for (auto *b : pagina->findChildren<QToolButton *>(nombre)) {
            if (b->isVisibleTo(pagina.get()))
                return b;
        }
        return nullptr;
    }
    QList<ActivityActionRowPc *> filas() const {
        QList<ActivityActionRowPc *> visibles;
        for (ActivityActionRowPc *f : pagina->findChildren<ActivityActionRowPc *>()) {
            if (f->isVisibleTo(pagina.get()))
                visibles << f;
        }
        return visibles;
    }
    // Finds a row by its title, which is the product's name. Null means that no such row is on
    // screen; with two rows of the same product the first would be returned.
    ActivityActionRowPc *fila(const QString &titulo) const {
        for (ActivityActionRowPc *f : filas()) {
            if (f->titulo() == titulo)
                return f;
        }
        return nullptr;
    }
    // The cards on screen: a view the dashboard's own first load replaced is
    // hidden until it is deleted.
    QStringList valoresMetricas() const {
        QStringList valores;
        for (const auto *m : pagina->findChildren<dashboard::MetricCard *>()) {
            if (m->isVisibleTo(pagina.get()))
                valores << m->valor()->texto();
        }
        return valores;
    }
    // No snack bar gives an empty text, so a missing message fails as a comparison and can also be
    // waited for.
    QString snack() const {
        const SnackBar *barra = SnackBar::currentOn(pagina.get());
        return barra ? barra->texto() : QString();
    }
    QList<RecordedRequest> enviadasA(const QString &ruta) const { return server.requestsTo(ruta); }

    // The board's writes, each from its row's button: the board and the
    // requests the server lists, the button, and where the write goes.
    void caminosDeEscritura() {
        // Shared as data by unaPulsacionUnaEscritura() and escrituraFallidaSePuedeRepetir(). The
        // columns are text and are parsed by the tests. Transfer and recommendation buttons are
        // found by their caption, request buttons by their object name; boton() accepts either.
        QTest::addColumn<QString>("tablero");
        QTest::addColumn<QString>("solicitudes");
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("escritura");
        const QString transferencia =
            R"({"transferencias":[{"id":7,"producto":"Ibuprofeno","cantidad":4,"estado":"pendiente"}]})";
        // The request names its origin branch, so accepting it goes straight to the write without
        // the dialog that would ask for one.
        const QString solicitud =
            R"([{"id":41,"producto":"Loratadina","cantidad_solicitada":6,"sucursal_solicitante_id":2,"sucursal_origen_id":1}])";
        // Receiving and cancelling write to the same address and differ in the state they send, so
        // the count of writes cannot tell one from the other.
        const QString transferencia7 = QStringLiteral("/api/sucursales/transferencias/7/estado");
        const QString solicitud41 = QStringLiteral("/api/multisucursal/solicitudes/41/estado");
        QTest::newRow("recibir") << transferencia << "[]" << "Recibir" << transferencia7;
        QTest::newRow("eliminar transferencia") << transferencia << "[]" << "Eliminar" << transferencia7;
        QTest::newRow("preparar") << d(Json{{"balanceador", Json::array({recomendacion()})}}) << "[]" << "Preparar"
                                  << kBalanceador;
        QTest::newRow("aceptar") << "{}" << solicitud << "solicitudAceptar" << solicitud41;
        QTest::newRow("rechazar") << "{}" << solicitud << "solicitudRechazar" << solicitud41;
    }
    // What the button `boton` does, called straight on the first row listed
    // (as a press on a button not yet rebuilt would).
    QCoro::Task<> accionDe(const QString &boton, const Json &tablero, const Json &solicitudes) {
        // The task is returned without being awaited, so the caller can see whether it ended at
        // once. The lists are const and are indexed directly, so each button's data row must bring
        // the list that its branch reads.
        AccionesMultisucursalPc &a = acciones();
        if (boton == QLatin1String("Recibir"))
            return a.recibirTransferenciaMultisucursalPc(tablero["transferencias"][0]);
        if (boton == QLatin1String("Eliminar"))
            return a.eliminarTransferenciaMultisucursalPc(tablero["transferencias"][0]);
        if (boton == QLatin1String("Preparar"))
            return a.prepararTransferenciaBalancePc(tablero["balanceador"][0]);
        if (boton == QLatin1String("solicitudAceptar"))
            return a.aprobarSolicitudMultisucursalPc(solicitudes[0]);
        // Reached for "solicitudRechazar" and for any name not tested above. A new row in
        // caminosDeEscritura() needs a branch of its own here, or it would be run as a rejection.
        return a.rechazarSolicitudMultisucursalPc(solicitudes[0]);
    }
    // The button on screen named `cual`, or showing it.
    QAbstractButton *boton(const QString &cual) const {
        // Matches the object name or the caption and skips hidden views, whose buttons may still
        // exist beside the new ones.
        for (auto *b : pagina->findChildren<QAbstractButton *>()) {
            if ((b->objectName() == cual || b->text() == cual) && b->isVisibleTo(pagina.get()))
                return b;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }

    // Routes without a script answer ok, then the health check, the branch list and an empty board
    // get their own replies. The requests are cleared last, so the counts of a test start from
    // zero.
    void init() {
        server.reset();
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
        responder(QStringLiteral("/api/health"), Json{{"ok", true}});
        responder(QStringLiteral("/api/sucursales/listar"), Json{{"ok", true}, {"sucursales", sucursalesCadena()}});
        responderTablero(Json::object());
        // Dismissed recommendations outlive the dashboard, so without clearing the preferences one
        // test could hide a row that the next one expects.
        Preferencias::abrir()->clear();
        server.clearRequests();
    }

    // The page is destroyed first, and the pending events are handled before checking that its
    // last marks went out. Doing this here also covers a test that ended early.
    void cleanup() {
        pagina.reset();
        tablero::asentar();
        QVERIFY(tablero::marcasFinalesEnviadas());
    }

    void cifras() {
        // The sales come as text inside "resumen". Of the three requests, the one without a state
        // and the one in review count as open, and the approved one does not.
        responderTablero(J(R"({"resumen":{"ventas_hoy":"1500.5","transferencias_pendientes":2}})"),
                         J(R"([{"id":1},{"id":2,"estado":"En revision"},{"id":3,"estado":"aprobada"}])"));
        abrir(tablero::administrador());
        // The cards are active branches, today's sales, open requests and pending transfers, in
        // that order. The text 1500.5 becomes $1500.50, and Sur is left out of the first figure
        // because it is inactive.
        QTRY_COMPARE(valoresMetricas(), (QStringList{"2", "$1500.50", "2", "2"}));
        auto *encabezado = pagina->findChild<dashboard::HeroPanel *>();
        QVERIFY(encabezado);
        // Inactive branches count in the header badge.
        QCOMPARE(qobject_cast<dashboard::BigBadge *>(encabezado->trailing())->etiqueta()->texto(),
                 QStringLiteral("3 sucursal(es)"));
        // Here the same figures stand at the top level of the board, without "resumen", and are
        // read just the same. The empty request list brings the third card down to 0.
        responderTablero(J(R"({"ventas_hoy":20,"transferencias_pendientes":1})"));
        recargar();
        QTRY_COMPARE(valoresMetricas(), (QStringList{"2", "$20.00", "0", "1"}));
    }

    // A failed board keeps what was shown and says the load failed.
    void tableroFallidoSeConservaYSeDice() {
        responderTablero(J(R"({"resumen":{"ventas_hoy":300}})"));
        abrir(tablero::administrador());
        responder(kTablero, J(R"({"ok":false,"error":"Servidor ocupado"})"), 500);
        recargar();
        // value(1) gives an empty text while the cards are missing, so the wait goes on where
        // at(1) would assert.
        QTRY_COMPARE(valoresMetricas().value(1), QStringLiteral("$300.00"));
        QCOMPARE(pagina->estado().mensajeMultisucursal,
                 QStringLiteral("No se pudo cargar multisucursal: Servidor ocupado"));
    }

    // Selecting the section starts a silent load even while a load shown to
    // the user runs.
    void seleccionarConCargaEnCurso() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir();
        // The flag is set by hand to stand for a load in progress; a section that respected it
        // would send nothing and the count would stay at 0.
        pagina->estado().cargandoMultisucursal = true;
        pagina->cambiarSeccion(PcSection::multisucursal);
        QTRY_COMPARE(server.count(kTablero), 1);
    }

    void sinPermiso() {
        ApiService::aplicarUsuarioActual(tablero::cajero());
        pagina = tablero::abrir();
        // The view is built directly and has no parent, so the unique_ptr owns it and must be gone
        // before the page it was built from.
        std::unique_ptr<QWidget> vista(_multisucursalView(*pagina));
        const auto *vacio = vista->findChild<dashboard::EmptyState *>();
        QVERIFY(vacio);
        QCOMPARE(vacio->tituloTexto(), QStringLiteral("Sin permiso multisucursal"));
    }

    // A cashier who operates the board sees no chain figures and only the
    // transfers bound for their own branch, with "Recibir" and without
    // "Eliminar"; recommendations, were there any, have no buttons.
    void cajeroDelTablero() {
        responderTablero(J(R"({"resumen":{"ventas_hoy":900,"transferencias_pendientes":2},
            "balanceador":[{"id":1,"producto":"Suero"}],
            "transferencias":[{"id":7,"producto":"Ibuprofeno","sucursal_destino_id":2,"estado":"pendiente"},
                              {"id":8,"producto":"Loratadina","sucursal_destino_id":1,"estado":"pendiente"}]})"));
        abrir(cajeroDe(2));
        // The server did send sales of 900 and two pending transfers, and the cashier's cards
        // still show zero for both.
        QTRY_COMPARE(valoresMetricas(), (QStringList{"2", "$0.00", "0", "0"}));
        QVERIFY(!fila(QStringLiteral("Loratadina")));
        QVERIFY(!fila(QStringLiteral("Suero")));
        QTRY_VERIFY(fila(QStringLiteral("Ibuprofeno")));
        ActivityActionRowPc *propia = fila(QStringLiteral("Ibuprofeno"));
        QVERIFY(propia);
        QVERIFY(propia->primaria());
        QCOMPARE(propia->primaria()->text(), QStringLiteral("Recibir"));
        // The cashier may confirm what arrives at their branch, but the row offers no button to
        // cancel it.
        QVERIFY(!propia->peligro());
        QVERIFY(pagina->findChild<dashboard::EmptyState *>() != nullptr);
    }

    // "Recibir" is offered to a chain administrator for every transfer, and
    // to anyone else only for one bound for their branch; the action itself
    // refuses the rest.
    void recibirSoloLoPropio() {
        // Bound for branch 1, while the cashier works in branch 2.
        const Json ajena = J(R"({"id":8,"producto":"Loratadina","sucursal_destino_id":1,"estado":"pendiente"})");
        ApiService::aplicarUsuarioActual(cajeroDe(2));
        QVERIFY(!AccionesMultisucursalPc::puedeRecibir(ajena));
        pagina = tablero::abrir();
        // The action is called directly, because its button would not be offered; this proves that
        // the refusal is in the action and not just in the view.
        QCoro::waitFor(acciones().recibirTransferenciaMultisucursalPc(ajena));
        QCOMPARE(server.requestsTo(QStringLiteral("/api/sucursales/transferencias/8/estado")).size(), 0);
        // The check reads the current user, so the same transfer passes as soon as the
        // administrator is set.
        ApiService::aplicarUsuarioActual(tablero::administrador());
        QVERIFY(AccionesMultisucursalPc::puedeRecibir(ajena));
    }

    void recomendacionDescartadaSigueOculta() {
        // Suero is there as a control: when it is listed, the board has been drawn, and the
        // missing Paracetamol is due to the dismissal and not to an empty board.
        Json lista = Json::array({recomendacion(), J(R"({"id":16,"producto":"Suero","cantidad":3})")});
        responderTablero(Json{{"balanceador", lista}});
        abrir(tablero::administrador());
        QTRY_VERIFY(fila(QStringLiteral("Paracetamol")));
        QCOMPARE(PRESENTE(fila(QStringLiteral("Paracetamol")))->subtitulo(), QStringLiteral("10 de Matriz a Norte"));
        server.clearRequests();
        PRESENTE(fila(QStringLiteral("Paracetamol")))->peligro()->click();
        tablero::asentar();
        QCOMPARE(snack(), QStringLiteral("Recomendacion eliminada."));
        // Dismissing is a local matter and the server is not told, which is why it goes on sending
        // the recommendation.
        QCOMPARE(server.writes().size(), 0);
        QVERIFY(!fila(QStringLiteral("Paracetamol")));
        recargar();
        QVERIFY(!fila(QStringLiteral("Paracetamol")));
        QTRY_VERIFY(fila(QStringLiteral("Suero")));

        // The program started again: a new dashboard for the same pharmacy.
        pagina.reset();
        tablero::asentar();
        abrir(tablero::administrador());
        QVERIFY(!fila(QStringLiteral("Paracetamol")));
        // The server changed its quantity: it is another recommendation.
        lista[0]["cantidad"] = 12;
        responderTablero(Json{{"balanceador", lista}});
        recargar();
        QTRY_VERIFY(fila(QStringLiteral("Paracetamol")));
    }

    void prepararTransferencia_data() {
        // The recommendation travels as text and is parsed again in the test. The bodies differ in
        // "notas": without a reason a fixed note is sent, and a given reason is sent with its
        // outer spaces removed. The user's and branch's fields follow the action's own.
        QTest::addColumn<QString>("recomendacion");
        QTest::addColumn<QString>("cuerpo");
        QTest::newRow("sin motivo")
            << d(recomendacion())
            << R"({"sucursal_origen_id":1,"sucursal_destino_id":2,"medicamento_id":42,"cantidad":10,"notas":"Preparada desde balanceador inteligente PC","usuario_id":7,"usuario_nombre":"Ana Admin","usuario_rol":"admin","farmacia_id":3,"sucursal_id":1})";
        Json conMotivo = recomendacion();
        conMotivo["motivo"] = "  Exceso en Matriz ";
        QTest::newRow("con motivo")
            << d(conMotivo)
            << R"({"sucursal_origen_id":1,"sucursal_destino_id":2,"medicamento_id":42,"cantidad":10,"notas":"Exceso en Matriz","usuario_id":7,"usuario_nombre":"Ana Admin","usuario_rol":"admin","farmacia_id":3,"sucursal_id":1})";
    }
    void prepararTransferencia() {
        QFETCH(QString, recomendacion);
        QFETCH(QString, cuerpo);
        responderTablero(Json{{"balanceador", Json::array({Json::parse(recomendacion.toStdString())})}});
        abrir(tablero::administrador());
        // Clearing after the opening makes the counts below belong to the click: one write, then
        // one load of the board.
        server.clearRequests();
        QTRY_VERIFY(fila(QStringLiteral("Paracetamol")));
        PRESENTE(fila(QStringLiteral("Paracetamol")))->primaria()->click();
        QTRY_COMPARE(snack(), QStringLiteral("Transferencia preparada. Se aplicara al confirmar la recepcion fisica."));
        QCOMPARE(enviadasA(kBalanceador).size(), 1);
        QCOMPARE(d(enviadasA(kBalanceador).first().json()), cuerpo);
        QTRY_COMPARE(enviadasA(kTablero).size(), 1);
        // The busy flag has to come down in the end, since while it is raised the other actions do
        // nothing, as ocupadoNoHaceNada() checks.
        QTRY_VERIFY(!pagina->estado().procesandoMultisucursal);
    }

    void recomendacionIncompleta() {
        Json sinDestino = recomendacion();
        // Without a destination the transfer cannot be described, so the action stops with a
        // message before sending anything and without leaving the busy flag raised.
        sinDestino.erase("sucursal_destino_id");
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir();
        QCoro::waitFor(acciones().prepararTransferenciaBalancePc(sinDestino));
        QCOMPARE(snack(), QStringLiteral("La recomendacion no trae datos completos."));
        QCOMPARE(server.writes().size(), 0);
        QVERIFY(!pagina->estado().procesandoMultisucursal);
    }

    void prepararRechazado() {
        responder(kBalanceador, J(R"({"ok":false,"error":""})"), 400);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir();
        QCoro::waitFor(acciones().prepararTransferenciaBalancePc(recomendacion()));
        QCOMPARE(snack(), QStringLiteral("No se pudo preparar."));
        // The board was not opened here, so a single request on its route would mean that a
        // refused write reloads it, which it must not.
        QCOMPARE(enviadasA(kTablero).size(), 0);
    }

    void recibir_data() {
        QTest::addColumn<QString>("transferencia");
        QTest::addColumn<QString>("cuerpo");
        // The approved quantity is sent back as the received one. When the transfer has none, the
        // key is left out of the body; it is not sent as zero.
        QTest::newRow("con cantidad")
            << R"({"id":7,"cantidad_aprobada":5,"estado":"pendiente"})"
            << R"({"estado":"recibido","cantidad_recibida":5,"notas_recepcion":"Recibido desde Boticel PC","usuario_id":7,"usuario_nombre":"Ana Admin","usuario_rol":"admin","farmacia_id":3,"sucursal_id":1})";
        QTest::newRow("sin cantidad")
            << R"({"id":7,"estado":"pendiente"})"
            << R"({"estado":"recibido","notas_recepcion":"Recibido desde Boticel PC","usuario_id":7,"usuario_nombre":"Ana Admin","usuario_rol":"admin","farmacia_id":3,"sucursal_id":1})";
    }
    void recibir() {
        QFETCH(QString, transferencia);
        QFETCH(QString, cuerpo);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir();
        // Waiting for the task covers the write and the loads that follow it, so the requests can
        // be read straight afterwards.
        QCoro::waitFor(acciones().recibirTransferenciaMultisucursalPc(Json::parse(transferencia.toStdString())));
        const auto enviadas = enviadasA(QStringLiteral("/api/sucursales/transferencias/7/estado"));
        QCOMPARE(enviadas.size(), 1);
        QCOMPARE(d(enviadas.first().json()), cuerpo);
        QCOMPARE(snack(), QStringLiteral("Transferencia recibida y agregada al inventario."));
        // The whole dashboard, then the board.
        QVERIFY(server.count(QStringLiteral("/api/ventas/historial")) >= 1);
        QVERIFY(server.count(kTablero) >= 1);
        QVERIFY(!pagina->estado().procesandoMultisucursal);
    }

    void eliminarTransferencia_data() {
        QTest::addColumn<bool>("respuesta");
        QTest::addColumn<int>("enviadas");
        QTest::newRow("No") << false << 0;
        QTest::newRow("Eliminar") << true << 1;
    }
    void eliminarTransferencia() {
        QFETCH(bool, respuesta);
        QFETCH(int, enviadas);
        // A transfer in transit is listed as well, not just one that is pending. It names no
        // branches, so the subtitle below shows the general words "Origen" and "Destino" in their
        // place.
        responderTablero(J(R"({"transferencias":[{"id":9,"producto":"Suero","cantidad":3,"estado":"En transito"}]})"));
        abrir(tablero::administrador());
        server.clearRequests();
        QStringList preguntas;
        // Answers the confirmation without showing it and records its four texts, so the wording
        // of the question is checked in both data rows.
        RespuestaConfirmaciones guardia([&](const PreguntaConfirmacion &p) {
            preguntas << p.titulo << p.texto << p.textoSi << p.textoNo;
            return respuesta;
        });
        QTRY_VERIFY(fila(QStringLiteral("Suero")));
        ActivityActionRowPc *transferencia = fila(QStringLiteral("Suero"));
        QVERIFY(transferencia);
        QCOMPARE(transferencia->subtitulo(), QStringLiteral("3 pza(s) - Origen a Destino"));
        QCoro::waitFor(acciones().eliminarTransferenciaMultisucursalPc(J(R"({"id":9,"cantidad":3})")));
        QCOMPARE(preguntas,
                 (QStringList{"Eliminar transferencia", "Se cancelara la transferencia pendiente sin mover inventario.",
                              "Eliminar", "No"}));
        const auto cambios = enviadasA(QStringLiteral("/api/sucursales/transferencias/9/estado"));
        QCOMPARE(cambios.size(), enviadas);
        if (!respuesta) {
            // With "No" there must be no write of any kind, not merely none on this transfer's
            // address.
            QCOMPARE(server.writes().size(), 0);
            return;
        }
        // Cancelling keeps the record and changes its state: the body says "cancelado" and carries
        // no quantity.
        QCOMPARE(
            d(cambios.first().json()),
            QStringLiteral(
                R"({"estado":"cancelado","notas_recepcion":"Cancelada desde Boticel PC","usuario_id":7,"usuario_nombre":"Ana Admin","usuario_rol":"admin","farmacia_id":3,"sucursal_id":1})"));
        QCOMPARE(snack(), QStringLiteral("Transferencia eliminada."));
    }

    void ocupadoNoHaceNada() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir();
        // The flag is raised by hand, as if another write were running. The calls must end without
        // queuing anything for later.
        pagina->estado().procesandoMultisucursal = true;
        QCoro::waitFor(acciones().prepararTransferenciaBalancePc(recomendacion()));
        QCoro::waitFor(acciones().recibirTransferenciaMultisucursalPc(J(R"({"id":7})")));
        QCoro::waitFor(acciones().rechazarSolicitudMultisucursalPc(J(R"({"id":41})")));
        QCOMPARE(server.writes().size(), 0);
    }

    // The server took the write and the board is reloading: the row on
    // screen is still the one the write changed, and a second press on it
    // sends nothing until the reload has replaced it.
    void unaPulsacionUnaEscritura_data() { caminosDeEscritura(); }
    void unaPulsacionUnaEscritura() {
        QFETCH(QString, tablero);
        QFETCH(QString, solicitudes);
        QFETCH(QString, boton);
        QFETCH(QString, escritura);
        // Only the cancelling row asks for confirmation; the answer is yes so that its press
        // reaches the write like the others.
        const RespuestaConfirmaciones si([](const PreguntaConfirmacion &) { return true; });
        const Json listado = Json::parse(tablero.toStdString());
        const Json pedidas = Json::parse(solicitudes.toStdString());
        responderTablero(listado, pedidas);
        abrir(tablero::administrador());
        // The hold starts after the board is open, so it catches the reload that follows the write
        // and not the loads of the opening.
        server.hold(kTablero);
        QAbstractButton *b = nullptr;
        // The button is looked up again on every try, because a rebuild may replace it. The call
        // needs "this", as the fetched text of the same name hides the method.
        QTRY_VERIFY((b = this->boton(boton)) && b->isEnabled());
        b->click();
        QTRY_COMPARE(server.count(escritura), 1);
        // The reply is in: the busy flag is down, the reload held.
        QTRY_VERIFY(!pagina->estado().procesandoMultisucursal);
        tablero::asentar();
        // The earlier pointer may belong to a view that was rebuilt, so the button is found again
        // before reading its state.
        QVERIFY((b = this->boton(boton)));
        QVERIFY(!b->isEnabled());
        // Nor does the action itself: it ends at once.
        QVERIFY(accionDe(boton, listado, pedidas).isReady());
        // Holding is switched off before the held replies are let go, so a load that starts in
        // between is not caught.
        server.stopHolding(kTablero);
        server.releaseAll();
        // The reload listed the row again: its action is back.
        QTRY_VERIFY((b = this->boton(boton)) && b->isEnabled());
        // Checked again at the end, so a write that the second attempt had merely delayed would be
        // noticed.
        QCOMPARE(server.count(escritura), 1);
    }

    // A refused write gives the row its action back at once, to try again.
    void escrituraFallidaSePuedeRepetir_data() { caminosDeEscritura(); }
    void escrituraFallidaSePuedeRepetir() {
        QFETCH(QString, tablero);
        QFETCH(QString, solicitudes);
        QFETCH(QString, boton);
        QFETCH(QString, escritura);
        const RespuestaConfirmaciones si([](const PreguntaConfirmacion &) { return true; });
        responderTablero(Json::parse(tablero.toStdString()), Json::parse(solicitudes.toStdString()));
        // Scripted before the press, so that both presses meet the refusal. The board route is
        // left alone, since no reload is needed to free the row.
        responder(escritura, J(R"({"ok":false,"error":"Servidor ocupado"})"), 500);
        abrir(tablero::administrador());
        QAbstractButton *b = nullptr;
        QTRY_VERIFY((b = this->boton(boton)) && b->isEnabled());
        b->click();
        QTRY_COMPARE(snack(), QStringLiteral("Servidor ocupado"));
        QTRY_VERIFY((b = this->boton(boton)) && b->isEnabled());
        b->click();
        // Two writes on the server prove that the second press was really sent, beyond the button
        // looking enabled.
        QTRY_COMPARE(server.count(escritura), 2);
    }

    // Only a board load that started after the server took the write frees
    // the row: neither an older load that lands after the reply nor a reload
    // that failed; the next load that lands does.
    void laFilaEsperaUnaCargaPosterior() {
        responderTablero(Json{{"balanceador", Json::array({recomendacion()})}});
        // The hold lets the test decide the order in which the replies land. The sequence is: old
        // load starts, write succeeds, reload starts, old load lands, reload fails, new load
        // succeeds.
        server.hold(kTablero);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir();
        auto anterior = pagina->ciclo().inventario().cargarMultisucursalPc(true);
        QTRY_COMPARE(server.heldCount(kTablero), 1);
        // The old load keeps the reply it was given on arrival, as the check of the balancer's
        // size shows; this error is for the reload that follows the write.
        responder(kTablero, J(R"({"ok":false,"error":"Servidor ocupado"})"), 500);
        auto preparar = acciones().prepararTransferenciaBalancePc(recomendacion());
        QTRY_COMPARE(server.count(kBalanceador), 1);
        QTRY_COMPARE(server.heldCount(kTablero), 2);
        // Lets go the oldest held request, the load that began before the write. Its list still
        // holds the recommendation and must not be taken as news about it.
        QVERIFY(server.release(kTablero));
        QTRY_COMPARE(multisucursal::balanceadorMultisucursalPc(pagina->estado().tableroMultisucursal).size(),
                     std::size_t(1));
        // A task that is ready straight after the call ended without waiting for anything, so no
        // write was sent.
        QVERIFY(acciones().prepararTransferenciaBalancePc(recomendacion()).isReady());
        server.stopHolding(kTablero);
        // Now the reload made after the write lands, with the error. It started late enough but
        // brought no board, so the row stays blocked.
        QVERIFY(server.release(kTablero));
        QCoro::waitFor(std::move(preparar));
        QCoro::waitFor(std::move(anterior));
        QCOMPARE(pagina->estado().mensajeMultisucursal,
                 QStringLiteral("No se pudo cargar multisucursal: Servidor ocupado"));
        QVERIFY(acciones().prepararTransferenciaBalancePc(recomendacion()).isReady());
        QCOMPARE(server.count(kBalanceador), 1);
        // A good board from a load started after the write: the recommendation is still in it, so
        // it may be prepared again and the count reaches 2.
        responderTablero(Json{{"balanceador", Json::array({recomendacion()})}});
        QCoro::waitFor(pagina->ciclo().inventario().cargarMultisucursalPc(true));
        QCoro::waitFor(acciones().prepararTransferenciaBalancePc(recomendacion()));
        QCOMPARE(server.count(kBalanceador), 2);
    }

    void cantidadRechazada_data() {
        QTest::addColumn<QString>("cantidad");
        QTest::newRow("cero") << "0";
        QTest::newRow("decimal") << "2.5";
        QTest::newRow("letras") << "diez";
        QTest::newRow("vacia") << " ";
        // 4294967297 is 2^32 + 1, and cutting it to 32 bits would leave 1, a valid quantity. It
        // has to be refused before any such narrowing.
        QTest::newRow("mas de 32 bits") << "4294967297";
    }
    void cantidadRechazada() {
        QFETCH(QString, cantidad);
        abrir(tablero::administrador());
        server.clearRequests();
        PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("solicitudesSolicitar")))->click();
        SolicitudProductoDialogo *dialogo = nullptr;
        QTRY_VERIFY((dialogo = pagina->findChild<SolicitudProductoDialogo *>()));
        // The product is filled in, so the quantity is what makes the form incomplete although the
        // message names all three fields.
        PRESENTE(dialogo->findChild<QLineEdit *>(QStringLiteral("solicitudProducto")))->setText(QStringLiteral("Suero"));
        PRESENTE(dialogo->findChild<QLineEdit *>(QStringLiteral("solicitudCantidad")))->setText(cantidad);
        PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("solicitudEnviar")))->click();
        QCOMPARE(snack(), QStringLiteral("Completa sucursal, producto y cantidad."));
        // The dialog stays open after the refusal so that the value can be corrected; the test
        // closes it itself at the end.
        QVERIFY(dialogo->isVisible());
        QCOMPARE(server.count(kSolicitudes), 0);
        dialogo->reject();
    }

    // "Que el admin decida" sends no origin; the dialog closes on success.
    void solicitarSinOrigen() {
        abrir(cajeroDe(2));
        server.clearRequests();
        PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("solicitudesSolicitar")))->click();
        // A QPointer, because the dialog is deleted after a successful request and the test
        // detects that by the pointer turning null.
        QPointer<SolicitudProductoDialogo> dialogo;
        QTRY_VERIFY((dialogo = pagina->findChild<SolicitudProductoDialogo *>()));
        auto *origen = dialogo->findChild<QComboBox *>(QStringLiteral("solicitudOrigen"));
        // The origin starts unchosen, and the first entry stands for no particular branch.
        QCOMPARE(origen->currentIndex(), -1);
        origen->setCurrentIndex(0);
        QCOMPARE(origen->currentText(), QStringLiteral("Que el admin decida"));
        // The inactive branch may ask.
        auto *solicitante = dialogo->findChild<QComboBox *>(QStringLiteral("solicitudSucursal"));
        QCOMPARE(solicitante->currentText(), QStringLiteral("Norte"));
        QCOMPARE(solicitante->count(), 3);
        // The outer spaces of product and code are meant to disappear: the body below has "Suero
        // oral" and "750".
        PRESENTE(dialogo->findChild<QLineEdit *>(QStringLiteral("solicitudProducto")))->setText(QStringLiteral(" Suero oral "));
        PRESENTE(dialogo->findChild<QLineEdit *>(QStringLiteral("solicitudCodigo")))->setText(QStringLiteral(" 750 "));
        PRESENTE(dialogo->findChild<QLineEdit *>(QStringLiteral("solicitudCantidad")))->setText(QStringLiteral("4"));
        PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("solicitudEnviar")))->click();
        QTRY_COMPARE(snack(), QStringLiteral("Solicitud enviada al administrador."));
        QTRY_VERIFY(!dialogo);
        QList<RecordedRequest> posts;
        // The reload after the request reads the list on this same route, so only the POSTs are
        // kept.
        for (const RecordedRequest &r : server.requestsTo(kSolicitudes)) {
            if (r.method == "POST")
                posts << r;
        }
        QCOMPARE(posts.size(), 1);
        // There is no key for the origin, which leaves the choice to the administrator. The
        // quantity typed as text is sent as a number, and the untouched fields give a "normal"
        // priority and an empty reason.
        QCOMPARE(
            d(posts.first().json()),
            QStringLiteral(
                R"({"sucursal_solicitante_id":2,"codigo":"750","producto_nombre":"Suero oral","cantidad":4,"prioridad":"normal","motivo":"","usuario_id":7,"usuario_nombre":"Carlos","usuario_rol":"cajero","farmacia_id":3,"sucursal_id":2})"));
    }

    // While sending, both buttons are disabled and a second press sends nothing.
    void enviandoUnaVez() {
        abrir(tablero::administrador());
        server.hold(kSolicitudes);
        PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("solicitudesSolicitar")))->click();
        QPointer<SolicitudProductoDialogo> dialogo;
        QTRY_VERIFY((dialogo = pagina->findChild<SolicitudProductoDialogo *>()));
        // Filling in the product is enough: the dialog already proposes a requesting branch and a
        // quantity, or the press would be refused as incomplete.
        PRESENTE(dialogo->findChild<QLineEdit *>(QStringLiteral("solicitudProducto")))->setText(QStringLiteral("Suero"));
        auto *enviar = dialogo->findChild<QPushButton *>(QStringLiteral("solicitudEnviar"));
        QVERIFY(enviar);
        enviar->click();
        QTRY_COMPARE(server.heldCount(kSolicitudes), 1);
        QVERIFY(dialogo->enviando());
        QVERIFY(!enviar->isEnabled());
        QVERIFY(!PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("solicitudCancelar")))->isEnabled());
        // The signal is emitted directly, because a disabled button ignores clicks; the guard has
        // to work for a press that arrives some other way, too.
        Q_EMIT dialogo->enviarPulsado();
        server.stopHolding(kSolicitudes);
        QVERIFY(server.release(kSolicitudes));
        QTRY_VERIFY(!dialogo);
        int posts = 0;
        for (const RecordedRequest &r : server.requestsTo(kSolicitudes))
            posts += r.method == "POST" ? 1 : 0;
        QCOMPARE(posts, 1);
    }

    void solicitudFallidaQuedaAbierta() {
        abrir(tablero::administrador());
        // Just the POST is refused. The GET that lists the requests on the same route goes on
        // working.
        server.on("POST", kSolicitudes, ScriptedReply::json(J(R"({"ok":false})"), 400));
        PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("solicitudesSolicitar")))->click();
        SolicitudProductoDialogo *dialogo = nullptr;
        QTRY_VERIFY((dialogo = pagina->findChild<SolicitudProductoDialogo *>()));
        PRESENTE(dialogo->findChild<QLineEdit *>(QStringLiteral("solicitudProducto")))->setText(QStringLiteral("Suero"));
        PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("solicitudEnviar")))->click();
        // The routine's own text for a refusal without one.
        QTRY_COMPARE(snack(), QStringLiteral("No se pudo crear la solicitud"));
        QVERIFY(dialogo->isVisible());
        // What was typed is kept, and the sending state is over, so the user can try again without
        // filling in the form a second time.
        QCOMPARE(PRESENTE(dialogo->findChild<QLineEdit *>(QStringLiteral("solicitudProducto")))->text(), QStringLiteral("Suero"));
        QVERIFY(!dialogo->enviando());
        dialogo->reject();
    }

    // A request that names its origin is approved without the dialog.
    void aprobarConOrigenConocido() {
        const Json solicitud = J(
            R"({"id":41,"producto":"Loratadina","cantidad_solicitada":6,"sucursal_solicitante_id":2,"sucursal_origen_id":1})");
        responderTablero(Json::object(), Json::array({solicitud}));
        abrir(tablero::administrador());
        server.clearRequests();
        auto *aceptar = pagina->findChild<QToolButton *>(QStringLiteral("solicitudAceptar"));
        QVERIFY(aceptar && aceptar->isEnabled());
        aceptar->click();
        QTRY_COMPARE(snack(), QStringLiteral("Solicitud aprobada. La transferencia quedo preparada."));
        // The known origin makes the question needless; it goes into the body below as branch 1,
        // with the 6 requested as the approved quantity.
        QVERIFY(!pagina->findChild<SucursalOrigenDialogo *>());
        const auto enviadas = enviadasA(QStringLiteral("/api/multisucursal/solicitudes/41/estado"));
        QCOMPARE(enviadas.size(), 1);
        QCOMPARE(
            d(enviadas.first().json()),
            QStringLiteral(
                R"({"estado":"aprobada","cantidad_aprobada":6,"sucursal_origen_id":1,"crear_transferencia":true,"notas_admin":"Aprobada desde Boticel PC","usuario_id":7,"usuario_nombre":"Ana Admin","usuario_rol":"admin","farmacia_id":3,"sucursal_id":1})"));
        QTRY_VERIFY(enviadasA(kTablero).size() >= 1);
    }

    // The requesting branch is the only active one: nothing to choose,
    // "Aceptar" disabled, and "Cancelar" sends nothing.
    void sinOrigenPosible() {
        // Replaces the branch list before opening, as the dashboard reads it while it loads.
        responder(
            QStringLiteral("/api/sucursales/listar"),
            J(R"({"ok":true,"sucursales":[{"id":2,"nombre":"Norte","farmacia_id":3},{"id":3,"nombre":"Sur","activa":false,"farmacia_id":3}]})"));
        // The requesting branch comes here under "sucursal_destino_id" and is still recognised,
        // since Norte is not offered as its own origin.
        const Json solicitud = J(R"({"id":41,"cantidad":6,"sucursal_destino_id":2})");
        responderTablero(Json::object(), Json::array({solicitud}));
        abrir(tablero::administrador());
        server.clearRequests();
        // The task is kept while it waits for the dialog, so the test can operate the dialog and
        // then wait for the action to finish.
        auto aprobacion = acciones().aprobarSolicitudMultisucursalPc(solicitud);
        SucursalOrigenDialogo *dialogo = nullptr;
        QTRY_VERIFY((dialogo = pagina->findChild<SucursalOrigenDialogo *>()));
        QCOMPARE(PRESENTE(dialogo->findChild<QComboBox *>(QStringLiteral("origenSucursal")))->count(), 0);
        QVERIFY(!PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("origenAceptar")))->isEnabled());
        PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("origenCancelar")))->click();
        QCoro::waitFor(std::move(aprobacion));
        QCOMPARE(server.writes().size(), 0);
        // Cancelling must leave the board usable, so the busy flag may not stay raised.
        QVERIFY(!pagina->estado().procesandoMultisucursal);
    }

    // Chosen in the dialog, without a quantity key: no "cantidad_aprobada".
    void aprobarEligiendoOrigen() {
        const Json solicitud = J(R"({"id":42,"sucursal_solicitante_id":2})");
        abrir(tablero::administrador());
        server.clearRequests();
        auto aprobacion = acciones().aprobarSolicitudMultisucursalPc(solicitud);
        SucursalOrigenDialogo *dialogo = nullptr;
        QTRY_VERIFY((dialogo = pagina->findChild<SucursalOrigenDialogo *>()));
        // Only active branches other than the requesting one.
        QCOMPARE(PRESENTE(dialogo->findChild<QComboBox *>(QStringLiteral("origenSucursal")))->currentText(),
                 QStringLiteral("Matriz"));
        // Norte is the branch that asks and Sur is inactive, so Matriz is the single choice and is
        // already selected.
        QCOMPARE(PRESENTE(dialogo->findChild<QComboBox *>(QStringLiteral("origenSucursal")))->count(), 1);
        PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("origenAceptar")))->click();
        QCoro::waitFor(std::move(aprobacion));
        const auto enviadas = enviadasA(QStringLiteral("/api/multisucursal/solicitudes/42/estado"));
        QCOMPARE(enviadas.size(), 1);
        QCOMPARE(
            d(enviadas.first().json()),
            QStringLiteral(
                R"({"estado":"aprobada","sucursal_origen_id":1,"crear_transferencia":true,"notas_admin":"Aprobada desde Boticel PC","usuario_id":7,"usuario_nombre":"Ana Admin","usuario_rol":"admin","farmacia_id":3,"sucursal_id":1})"));
    }

    void rechazar_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("mensaje");
        // The refusals here arrive with status 200, so success is decided by "ok" in the body. An
        // error of one space counts as empty and gives way to the general text.
        QTest::newRow("aceptado") << R"({"ok":true})"
                                  << "Solicitud rechazada.";
        QTest::newRow("texto vacio") << R"({"ok":false,"error":" "})"
                                     << "No se pudo rechazar.";
        QTest::newRow("con texto de error") << R"({"ok":false,"error":"Ya decidida"})"
                                            << "Ya decidida";
    }
    void rechazar() {
        QFETCH(QString, respuesta);
        QFETCH(QString, mensaje);
        responder(QStringLiteral("/api/multisucursal/solicitudes/41/estado"), Json::parse(respuesta.toStdString()));
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir();
        QCoro::waitFor(
            acciones().rechazarSolicitudMultisucursalPc(J(R"({"id":41,"cantidad":3,"sucursal_origen_id":1})")));
        QCOMPARE(snack(), mensaje);
        const auto enviadas = enviadasA(QStringLiteral("/api/multisucursal/solicitudes/41/estado"));
        QCOMPARE(enviadas.size(), 1);
        // The quantity and the origin of the request are not repeated in a rejection, and no
        // transfer is to be created.
        QCOMPARE(
            d(enviadas.first().json()),
            QStringLiteral(
                R"({"estado":"rechazada","crear_transferencia":false,"notas_admin":"Rechazada desde Boticel PC","usuario_id":7,"usuario_nombre":"Ana Admin","usuario_rol":"admin","farmacia_id":3,"sucursal_id":1})"));
        // Nothing is reloaded after a failure.
        QCOMPARE(server.count(kTablero) > 0, mensaje == QLatin1String("Solicitud rechazada."));
    }

    // An approved request shows a green pill and no actions, also for a
    // chain administrator; a cashier never gets the decision buttons.
    void accionesDeLasSolicitudes() {
        responderTablero(Json::object(), J(R"([{"id":1,"estado":"aprobada"},{"id":2}])"));
        abrir(tablero::administrador());
        // The request without a state is the one that can be decided; the approved one adds no
        // button, which makes the count 1.
        QTRY_COMPARE(botonesVisibles(QStringLiteral("solicitudAceptar")), 1);
        pagina->estado().procesandoMultisucursal = true;
        // Announcing the inventory part makes the section read the busy flag: the buttons remain
        // on screen but are disabled.
        pagina->estado().notificar(PcDashboardPageState::Parte::inventario);
        tablero::asentar();
        QTRY_VERIFY(botonVisible(QStringLiteral("solicitudAceptar")));
        QVERIFY(!PRESENTE(botonVisible(QStringLiteral("solicitudAceptar")))->isEnabled());
        pagina.reset();
        tablero::asentar();
        abrir(cajeroDe(2));
        QCOMPARE(botonesVisibles(QStringLiteral("solicitudAceptar")), 0);
    }

    void inventarioDeSucursal() {
        responder(
            QStringLiteral("/api/sucursales/inventario/2"),
            J(R"({"ok":true,"inventario":[{"id":5,"nombre":"Suero","existencia":0,"precio_venta":22},{"id":6,"nombre":"Aspirina","codigo":"A1","existencia":4,"precio_venta":10}]})"));
        abrir(tablero::administrador());
        auto *combo = pagina->findChild<QComboBox *>(QStringLiteral("inventarioSucursalCombo"));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 3);
        combo->setCurrentIndex(1);
        // Index 1 is Norte, branch 2. The choice made by a user is imitated by emitting the
        // signal, since setting the index does not emit it.
        Q_EMIT combo->activated(1);
        QTRY_COMPARE(pagina->estado().inventarioSucursalConsulta.size(), std::size_t(2));
        tablero::asentar();
        QCOMPARE(pagina->estado().sucursalInventarioConsultaId, qint64(2));
        auto *panel = pagina->findChild<dashboard::Panel *>(QStringLiteral("panelInventarioSucursal"));
        QVERIFY(panel);
        QCOMPARE(qobject_cast<dashboard::StatusPill *>(panel->trailing())->etiqueta()->texto(),
                 QStringLiteral("2 producto(s)"));
        auto *tabla = panel->findChild<dashboard::TablaDatos *>();
        QVERIFY(tabla);
        // The server lists Suero first, but Aspirina is on the first row, so the table does not
        // follow the order of the reply. Suero, with no stock, is on the second row with a red
        // pill.
        QCOMPARE(qobject_cast<dashboard::TableText *>(tabla->celda(0, 1))->texto(), QStringLiteral("Aspirina"));
        QCOMPARE(qobject_cast<dashboard::TableText *>(tabla->celda(1, 2))->texto(), QStringLiteral("No visible"));
        QCOMPARE(qobject_cast<dashboard::StatusPill *>(tabla->celda(1, 3))->color(), QColor(0xFFDC2626));
        // The search text is sent and kept across the rebuild.
        auto *buscar = pagina->findChild<QLineEdit *>(QStringLiteral("inventarioSucursalController"));
        QVERIFY(buscar);
        buscar->setText(QStringLiteral("asp"));
        // The requests are cleared so that the next one on the route is the search, whose text is
        // then read from the query.
        server.clearRequests();
        PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("inventarioSucursalConsultar")))->click();
        QTRY_COMPARE(server.count(QStringLiteral("/api/sucursales/inventario/2")), 1);
        QCOMPARE(server.requestsTo(QStringLiteral("/api/sucursales/inventario/2")).first().queryValue("buscar"),
                 QStringLiteral("asp"));
        QTRY_VERIFY(!pagina->estado().cargandoInventarioSucursal);
        tablero::asentar();
        // The field is looked up again, as the view may have been rebuilt when the inventory
        // arrived; the text must then have been restored from outside the old field.
        QCOMPARE(PRESENTE(pagina->findChild<QLineEdit *>(QStringLiteral("inventarioSucursalController")))->text(),
                 QStringLiteral("asp"));
    }
};

// As the test class is declared in this .cpp file, the .moc include after it is needed for its
// slots to be found and the program to link.
BOTICEL_PRUEBA_MAIN(TestSeccionMultisucursal)
#include "test_seccion_multisucursal.moc"
