// The board's writes whose answer never comes (a dropped connection, a
// gateway's 504), on the real dashboard against the stand-in: the write
// arrives once, the screen says it is not known yet and reads the board
// again, and the row's action comes back only when that read shows the write
// undone; a read that fails too keeps it off until a later load shows the
// record.

#include "core/tablero_multisucursal.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/inventario/multisucursal_acciones.h"
#include "pages/inventario/paneles_multisucursal.h"
#include "pages/venta/venta_prueba.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/confirmacion.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace {

using multisucursal::ActivityActionRowPc;

// Text that does not parse surfaces here, in the test's own data, before a request is made.
Json J(const char *texto) {
    return Json::parse(texto);
}

// These paths serve both as the keys of the scripted replies and as `Escritura::lectura`, which
// the test holds and counts, so a list has to be named by the same constant everywhere.
const QString kTablero = QStringLiteral("/api/multisucursal/tablero");
const QString kSolicitudes = QStringLiteral("/api/multisucursal/solicitudes");
const QString kSucursales = QStringLiteral("/api/sucursales/listar");

// Only Norte changes with the argument: Matriz carries no "activa" at all, and Sur is inactive in
// both versions.
Json sucursalesCadena(bool norteActiva = true) {
    Json lista =
        J(R"([{"id":1,"nombre":"Matriz","matriz":true,"farmacia_id":3},{"id":2,"nombre":"Norte","farmacia_id":3},
                       {"id":3,"nombre":"Sur","activa":false,"farmacia_id":3}])");
    // Index 1 is Norte by its place in the literal above. `accion` takes the same index and
    // `boton` looks for its id 2, so reordering the list breaks all three.
    lista[1]["activa"] = norteActiva;
    return lista;
}

// Id 7 is repeated in the route and in the messages that `escritura` builds, so it has to change
// in all of them together.
Json transferencia(const char *estado = "pendiente") {
    Json t = J(R"({"id":7,"producto":"Ibuprofeno","cantidad":4,"origen":"Matriz","destino":"Norte"})");
    t["estado"] = estado;
    return t;
}

// Medicine 42, branches 1 and 2 and amount 10 come back in the transfer that `escritura` lists
// once "preparar" was carried out. The ids differ (15 here, 30 there), so the id cannot link the
// two records.
Json recomendacion() {
    return J(R"({"id":15,"producto":"Paracetamol","medicamento_id":42,"sucursal_origen_id":1,"sucursal_destino_id":2,
                 "cantidad":10,"origen":"Matriz","destino":"Norte"})");
}

Json solicitud(const char *estado = "pendiente") {
    Json s = J(R"({"id":41,"producto":"Loratadina","cantidad_solicitada":6,"sucursal_solicitante_id":2,
                   "sucursal_origen_id":1})");
    s["estado"] = estado;
    return s;
}

// What the server lists, before a write and after it was carried out.
struct Listado {
    // The defaults are an empty board, no requests and Norte active. A case therefore fills in
    // only the list its write touches.
    Json tablero = Json::object();
    Json solicitudes = Json::array();
    Json sucursales = sucursalesCadena();
};

// One case of the table: the route, the lists on both sides of the write, and the exact texts
// expected on screen.
struct Escritura {
    QString ruta;    // where it goes
    QString lectura; // the list that shows what became of it
    Listado antes;
    Listado hecha;
    QString accion; // how the screen names it
    // The whole message for a read that shows the write undone; `ahora` is its counterpart for a
    // write carried out. `accion` is only a fragment placed after "aun no se sabe si", hence its
    // lower case start.
    QString deshecha;
    QString ahora;
};

// Builds the case for one action name. Names not matched by an earlier branch fall to the last
// one, the deactivation of Norte, so a new action needs its own branch before it.
Escritura escritura(const QString &cual) {
    Escritura e;
    if (cual == QLatin1String("recibir") || cual == QLatin1String("eliminar")) {
        e.ruta = QStringLiteral("/api/sucursales/transferencias/7/estado");
        e.lectura = kTablero;
        e.antes.tablero = Json{{"transferencias", Json::array({transferencia()})}};
        // Receiving and cancelling share route and row; only the final state tells them apart.
        // "recibir" leaves #7 as "recibido" and "eliminar" leaves it as "cancelado".
        e.hecha.tablero =
            Json{{"transferencias",
                  Json::array({transferencia(cual == QLatin1String("recibir") ? "recibido" : "cancelado")})}};
        const QString que =
            cual == QLatin1String("recibir") ? QStringLiteral("la recepcion") : QStringLiteral("la cancelacion");
        e.accion = que + QStringLiteral(" de la transferencia #7 quedo registrada");
        e.deshecha = QStringLiteral("La transferencia #7 sigue pendiente en el servidor: ") + que +
                     QStringLiteral(" no se registro. Puedes intentarlo de nuevo.");
        e.ahora = QStringLiteral("La transferencia #7 ya no aparece pendiente en el servidor.");
    } else if (cual == QLatin1String("preparar")) {
        e.ruta = QStringLiteral("/api/multisucursal/balanceador/transferencia");
        e.lectura = kTablero;
        e.antes.tablero = Json{{"balanceador", Json::array({recomendacion()})}};
        // Here a pending transfer is the proof of success, the reverse of "recibir": the
        // recommendation is gone and a transfer with the same medicine, branches and amount stands
        // in its place.
        e.hecha.tablero = Json{{"balanceador", Json::array()},
                               {"transferencias", J(R"([{"id":30,"producto":"Paracetamol","medicamento_id":42,
                                   "sucursal_origen_id":1,"sucursal_destino_id":2,"cantidad":10,"estado":"pendiente"}])")}};
        e.accion = QStringLiteral("la transferencia de Paracetamol de Matriz a Norte quedo preparada");
        e.deshecha = QStringLiteral("La transferencia de Paracetamol de Matriz a Norte no aparece en el servidor: no "
                                    "se preparo. Puedes intentarlo de nuevo.");
        e.ahora =
            QStringLiteral("La transferencia de Paracetamol de Matriz a Norte ya aparece preparada en el servidor.");
    } else if (cual == QLatin1String("aceptar") || cual == QLatin1String("rechazar")) {
        const bool aceptar = cual == QLatin1String("aceptar");
        e.ruta = QStringLiteral("/api/multisucursal/solicitudes/41/estado");
        e.lectura = kSolicitudes;
        e.antes.solicitudes = Json::array({solicitud()});
        e.hecha.solicitudes = Json::array({solicitud(aceptar ? "aprobada" : "rechazada")});
        e.accion = aceptar ? QStringLiteral("la aprobacion de la solicitud #41 quedo registrada")
                           : QStringLiteral("el rechazo de la solicitud #41 quedo registrado");
        e.deshecha = QStringLiteral("La solicitud #41 sigue pendiente en el servidor: ") +
                     (aceptar ? QStringLiteral("la aprobacion") : QStringLiteral("el rechazo")) +
                     QStringLiteral(" no se registro. Puedes intentarlo de nuevo.");
        e.ahora = QStringLiteral("La solicitud #41 ya aparece como ") +
                  (aceptar ? QStringLiteral("aprobada") : QStringLiteral("rechazada")) +
                  QStringLiteral(" en el servidor.");
    } else {
        e.ruta = QStringLiteral("/api/sucursales/desactivar/2");
        e.lectura = kSucursales;
        // `antes` keeps its defaults, since a chain with Norte active is already the state before
        // this write.
        e.hecha.sucursales = sucursalesCadena(false);
        e.accion = QStringLiteral("la desactivacion de la sucursal Norte quedo registrada");
        e.deshecha = QStringLiteral("La sucursal Norte sigue activa en el servidor: la desactivacion no se registro. "
                                    "Puedes intentarlo de nuevo.");
        e.ahora = QStringLiteral("La sucursal Norte ya aparece inactiva en el servidor.");
    }
    return e;
}

// The words the screen uses for the list it reads again. A path other than the two compared here
// counts as the board.
QString lecturaDe(const QString &ruta) {
    if (ruta == kSolicitudes)
        return QStringLiteral("las solicitudes");
    if (ruta == kSucursales)
        return QStringLiteral("las sucursales");
    return QStringLiteral("el tablero");
}

} // namespace

class TestMultisucursalAcciones final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Members are destroyed in reverse order, so the page goes before the folder and the server it
    // works with.
    QTemporaryDir carpeta;
    std::unique_ptr<PcDashboardPage> pagina;

    // Sets all three lists at once. The test calls it again in mid-run to change what the next
    // read finds, also to replace a scripted 500.
    void listar(const Listado &l) {
        server.onAny(kTablero, ScriptedReply::json(Json{{"ok", true}, {"tablero", l.tablero}}));
        server.onAny(kSolicitudes, ScriptedReply::json(Json{{"ok", true}, {"solicitudes", l.solicitudes}}));
        server.onAny(kSucursales, ScriptedReply::json(Json{{"ok", true}, {"sucursales", l.sucursales}}));
    }
    // Waits for this load to finish and then for the page's loading flag to clear, so that what
    // follows looks at a board with no load under way.
    void recargar() {
        QCoro::waitFor(pagina->ciclo().inventario().cargarMultisucursalPc(true));
        QTRY_VERIFY(!pagina->estado().cargandoMultisucursal);
        tablero::asentar();
    }
    // The lists must be scripted before this call, because opening the page and reloading the
    // section already read them. The user is set before the page is built.
    void abrir() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir(1400, 900);
        QTRY_VERIFY(!pagina->estado().cargando);
        tablero::asentar();
        pagina->cambiarSeccion(PcSection::multisucursal);
        recargar();
    }
    // Empty when no bar is shown, so a polling comparison simply keeps waiting until the message
    // appears.
    QString snack() const {
        const SnackBar *barra = SnackBar::currentOn(pagina.get());
        return barra ? barra->texto() : QString();
    }
    // Without a bar this is an invalid colour, which matches none of the palette colours compared
    // below.
    QColor colorSnack() const {
        const SnackBar *barra = SnackBar::currentOn(pagina.get());
        return barra ? barra->fondo() : QColor();
    }
    // The row of `titulo` whose main button reads `primaria`.
    ActivityActionRowPc *fila(const QString &titulo, const QString &primaria) const {
        // The product alone would not identify a row: in "preparar", Paracetamol is listed first
        // as a recommendation and afterwards as a transfer. The button's text separates them, and
        // hidden rows are passed over.
        for (ActivityActionRowPc *f : pagina->findChildren<ActivityActionRowPc *>()) {
            if (f->titulo() == titulo && f->isVisibleTo(pagina.get()) && f->primaria() &&
                f->primaria()->text() == primaria)
                return f;
        }
        return nullptr;
    }
    // Zero for `sucursal` means that the branch does not matter. Otherwise the button's
    // "sucursalId" property must match, as one object name can serve several branches.
    QAbstractButton *visible(const QString &nombre, qint64 sucursal = 0) const {
        for (auto *b : pagina->findChildren<QAbstractButton *>(nombre)) {
            if (b->isVisibleTo(pagina.get()) && (sucursal == 0 || b->property("sucursalId").toLongLong() == sucursal))
                return b;
        }
        return nullptr;
    }
    // The button of the write's row, when the screen shows one.
    QAbstractButton *boton(const QString &cual) const {
        if (cual == QLatin1String("recibir") || cual == QLatin1String("eliminar")) {
            // Both actions sit on the same row, so "eliminar" also finds it by its "Recibir"
            // button and then takes the row's other one.
            ActivityActionRowPc *t = fila(QStringLiteral("Ibuprofeno"), QStringLiteral("Recibir"));
            return !t ? nullptr : cual == QLatin1String("recibir") ? t->primaria() : t->peligro();
        }
        if (cual == QLatin1String("preparar")) {
            ActivityActionRowPc *r = fila(QStringLiteral("Paracetamol"), QStringLiteral("Preparar"));
            return r ? r->primaria() : nullptr;
        }
        if (cual == QLatin1String("aceptar"))
            return visible(QStringLiteral("solicitudAceptar"));
        if (cual == QLatin1String("rechazar"))
            return visible(QStringLiteral("solicitudRechazar"));
        return visible(QStringLiteral("desactivarSucursal"), 2);
    }
    // False both when the row has gone and when its button is disabled. The checks on `!ofrecida`
    // accept either, because a write carried out may remove the row while an unknown one may only
    // block it.
    bool ofrecida(const QString &cual) const {
        tablero::asentar();
        QAbstractButton *b = boton(cual);
        return b && b->isEnabled();
    }
    // The write itself, as a press on a button not yet rebuilt would call it.
    QCoro::Task<> accion(const QString &cual) {
        // The records passed are the ones listed before the write, with the same ids, so the page
        // can recognise them as the row already in doubt.
        AccionesMultisucursalPc &a = accionesMultisucursalPc(*pagina);
        if (cual == QLatin1String("recibir"))
            return a.recibirTransferenciaMultisucursalPc(transferencia());
        if (cual == QLatin1String("eliminar"))
            return a.eliminarTransferenciaMultisucursalPc(transferencia());
        if (cual == QLatin1String("preparar"))
            return a.prepararTransferenciaBalancePc(recomendacion());
        if (cual == QLatin1String("aceptar"))
            return a.aprobarSolicitudMultisucursalPc(solicitud());
        if (cual == QLatin1String("rechazar"))
            return a.rechazarSolicitudMultisucursalPc(solicitud());
        // This copy of Norte is active, so toggling it means deactivating it.
        return a.alternarSucursalActivaPc(sucursalesCadena()[1]);
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the remaining tests, which could not run without this
    // environment.
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }

    // Runs before every data row, so no scripted reply, preference or recorded request passes from
    // one row to the next. The requests are cleared last because the tests compare exact counts.
    void init() {
        server.reset();
        // Paths without a reply of their own get a plain success, so requests unrelated to the
        // case do not disturb it.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
        server.onAny(QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        listar(Listado{});
        Preferencias::abrir()->clear();
        server.clearRequests();
    }

    // Also runs after a failed check, when replies may still be held. They are released before the
    // page is destroyed, and the last check comes once the page is gone.
    void cleanup() {
        server.releaseAll();
        pagina.reset();
        tablero::asentar();
        QVERIFY(tablero::marcasFinalesEnviadas());
    }

    // `falla`: the first copy's fate, "caida" (the connection closed before
    // an answer) or "504"; `lectura`: what the board read after it shows,
    // "deshecha", "hecha" or "fallida" (the read fails, then a later load
    // shows the write undone).
    void sinRespuesta_data() {
        QTest::addColumn<QString>("cual");
        QTest::addColumn<QString>("falla");
        QTest::addColumn<QString>("lectura");
        // Six actions with five combinations each, three for "caida" and two for "504", give 30
        // rows.
        for (const char *cual : {"recibir", "eliminar", "preparar", "aceptar", "rechazar", "desactivar sucursal"}) {
            for (const char *falla : {"caida", "504"}) {
                for (const char *lectura : {"deshecha", "hecha", "fallida"}) {
                    // The dropped copy with every read; the 504 with one of each kind.
                    if (QLatin1String(falla) == QLatin1String("504") &&
                        QLatin1String(lectura) == QLatin1String("hecha"))
                        continue;
                    // Qt Test stores a `const char *` as a QString, which is what the columns were
                    // declared with. A row is named like "recibir, caida, hecha".
                    QTest::addRow("%s, %s, %s", cual, falla, lectura) << cual << falla << lectura;
                }
            }
        }
    }
    void sinRespuesta() {
        QFETCH(QString, cual);
        QFETCH(QString, falla);
        QFETCH(QString, lectura);
        // Answers yes to the confirmation questions. It is a named local because a temporary would
        // be destroyed at the end of this line, before the click.
        const RespuestaConfirmaciones si([](const PreguntaConfirmacion &) { return true; });
        const Escritura e = escritura(cual);
        listar(e.antes);
        abrir();
        QTRY_VERIFY(ofrecida(cual));

        // Shared because the handler keeps its own copy and stays registered on the server after
        // this function returns.
        auto llegadas = std::make_shared<int>(0);
        // The 504 carries an error text, yet the test expects the "Sin respuesta" message instead
        // of it. In `rechazoLibera`, the text of a 409 is shown as it stands.
        const ScriptedReply primera = falla == QLatin1String("504")
                                          ? ScriptedReply::json(Json{{"ok", false}, {"error", "Gateway Timeout"}}, 504)
                                          : ScriptedReply::dropped();
        // Carried out or not, the write never answers; the server then lists what it did.
        server.on("POST", e.ruta, [this, llegadas, primera, e, lectura](const RecordedRequest &) {
            // A second copy would be answered with success and counted, so a repeated write shows
            // up in `llegadas` below.
            if (++*llegadas > 1)
                return ScriptedReply::json(Json{{"ok", true}});
            // The lists change when the write arrives, so the read that follows finds the new
            // state. For "deshecha" nothing changes and `e.antes` stays listed.
            if (lectura == QLatin1String("hecha"))
                listar(e.hecha);
            // Only the list that would settle the question fails; the other two go on answering.
            if (lectura == QLatin1String("fallida"))
                server.onAny(e.lectura, ScriptedReply::json(Json{{"ok", false}, {"error", "Servidor ocupado"}}, 500));
            return primera;
        });
        // Held after the opening, whose own loads need this list, and before the click, so the
        // read cannot finish before the interim message is checked.
        server.hold(e.lectura);
        // The click can lead to rows being rebuilt; a QPointer turns null if its button is
        // deleted, where a plain pointer would dangle.
        QPointer<QAbstractButton> b = boton(cual);
        QVERIFY(b);
        b->click();
        // Not known yet, said while the read is on its way (a silent load of
        // the opening may be held as well); nothing goes twice.
        QTRY_COMPARE(snack(), QStringLiteral("Sin respuesta del servidor: aun no se sabe si ") + e.accion +
                                  QStringLiteral(". Consultando ") + lecturaDe(e.lectura) + QStringLiteral("..."));
        QCOMPARE(colorSnack(), QColor(paleta::ambar));
        QTRY_VERIFY(server.heldCount(e.lectura) >= 1);
        // The write still counts as in progress while its read is held, not just until the
        // connection fails.
        QVERIFY(pagina->estado().procesandoMultisucursal);
        QVERIFY(!ofrecida(cual));
        // A task that is ready on return ended without suspending, so the call was turned away
        // before waiting on a reply. This covers the path that a disabled button does not.
        QVERIFY(accion(cual).isReady());
        // Holding stops before the release; otherwise a read arriving afterwards would be held
        // again and the flag awaited below might never clear.
        server.stopHolding(e.lectura);
        server.releaseAll();
        QTRY_VERIFY(!pagina->estado().procesandoMultisucursal);
        // Counted twice: by the server's record of requests and by the runs of the handler.
        QCOMPARE(server.count(e.ruta), 1);
        QCOMPARE(*llegadas, 1);

        // For "recibir", the read still lists #7 as "pendiente", so the message says that it was
        // not registered and the button comes back.
        if (lectura == QLatin1String("deshecha")) {
            QTRY_COMPARE(snack(), e.deshecha);
            QTRY_VERIFY(ofrecida(cual));
        } else if (lectura == QLatin1String("hecha")) {
            QTRY_COMPARE(snack(), e.ahora);
            QCOMPARE(colorSnack(), QColor(paleta::verde));
            // The action stays away after success too: for "aceptar", #41 is now "aprobada" and
            // there is nothing left to accept.
            QVERIFY(!ofrecida(cual));
        } else {
            QTRY_COMPARE(snack(), QStringLiteral("Sin respuesta del servidor y no se pudo consultar ") +
                                      lecturaDe(e.lectura) + QStringLiteral(": aun no se sabe si ") + e.accion +
                                      QStringLiteral(". Actualiza antes de intentarlo de nuevo."));
            QCOMPARE(colorSnack(), QColor(paleta::rojo));
            QVERIFY(!ofrecida(cual));
            // The read has ended and `procesandoMultisucursal` is clear, so it is the unresolved
            // record itself that blocks the call here.
            QVERIFY(accion(cual).isReady());
            // Another failed load does not free it either; one that shows the record does.
            recargar();
            // The list still answers 500 at this point, so the reload brought no news of the
            // record.
            QVERIFY(!ofrecida(cual));
            // Replaces the failing reply with the list as it was before the write, so the next
            // load can settle the doubt with the same message as an immediate read.
            listar(e.antes);
            recargar();
            QTRY_COMPARE(snack(), e.deshecha);
            QTRY_VERIFY(ofrecida(cual));
        }
        // Checked again at the end, so that the direct calls and later loads are covered as well:
        // none of them sent the write a second time.
        QCOMPARE(server.count(e.ruta), 1);
    }

    // A refusal frees the row at once, as before.
    void rechazoLibera() {
        // A 409 is an answer, so nothing is in doubt: its error text is shown and, with #41 still
        // listed as pending, the button is offered again without a reload by the test.
        const Escritura e = escritura(QStringLiteral("aceptar"));
        listar(e.antes);
        server.onAny(e.ruta, ScriptedReply::json(Json{{"ok", false}, {"error", "Solicitud vencida"}}, 409));
        abrir();
        QTRY_VERIFY(ofrecida(QStringLiteral("aceptar")));
        boton(QStringLiteral("aceptar"))->click();
        QTRY_COMPARE(snack(), QStringLiteral("Solicitud vencida"));
        QTRY_VERIFY(ofrecida(QStringLiteral("aceptar")));
    }
};

// The class is declared in a .cpp with Q_OBJECT, so its moc output has to be included here, after
// the class definition.
BOTICEL_PRUEBA_MAIN(TestMultisucursalAcciones)
#include "test_multisucursal_acciones.moc"
