// Today's cash-closing summary read through its alternative keys, and the
// closing of the register against the stand-in server: refusals, the
// question, the ticket printed from what the server saved, the offline
// queue sent first.

#include "venta/corte_caja.h"

#include "services/api/api_service.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

namespace {

const QString kResumen = QStringLiteral("/api/corte-caja/resumen-hoy");
const QString kCerrar = QStringLiteral("/api/corte-caja/cerrar");

// The permission flag is the one field the tests vary. Pharmacy 3 and branch 2 stay fixed, so a
// test that gets refused differs from the others by puede_corte_caja alone.
Json usuario(bool corte = true) {
    return Json{{"id", 7}, {"nombre", "Ana"}, {"rol", "cajero"}, {"farmacia_id", 3}, {"sucursal_id", 2},
                {"puede_corte_caja", corte}};
}

Json pagada(const char *metodo, double total) {
    return Json{{"metodo_pago", metodo}, {"total", total}};
}

// The dashboard's fields of the closing, with the closing over them.
struct Caja {
    // corte is built over resumen, cerrando, cola and lectura and changes them in place, which is
    // how the tests see its effects. They are declared before it because members are built in
    // declaration order.
    Json resumen = Json::object();
    bool cerrando = false;
    Json cola = Json::array();
    // The outer blanks are deliberate: the request and the ticket must carry the trimmed text,
    // while a closing that does not go through must leave this one exactly as typed.
    QString notas = QStringLiteral("  Faltan 2 pesos  ");
    bool acepta = true;
    // One list for messages, questions, printing and reloading, so that a single comparison checks
    // both what happened and in which order.
    QStringList eventos; // "ok: ...", "error: ...", "pregunta: ...", "enviar cola", "imprimir <resumen>", "cargar"
    sinrespuesta::UltimaLectura lectura;
    // The callbacks set below capture this, so a Caja has to stay where it was built. A copy's
    // callbacks would still write to the first one.
    venta::CorteCajaPc corte{{resumen, cerrando, cola, lectura}};

    Caja() {
        // Only the error tone is told apart. An "ok: " entry means some other tone, not that the
        // closing succeeded: the notice of a missing answer is also recorded as "ok: ".
        corte.mensaje = [this](const QString &texto, venta::Tono tono) {
            eventos << (tono == venta::Tono::error ? QStringLiteral("error: ") : QStringLiteral("ok: ")) + texto;
        };
        // The question is recorded before the answer is given, so a cancelled closing still leaves
        // its question in eventos. acepta is read at that moment, so a test can set it after
        // building the Caja.
        corte.confirmar = [this](QString texto) -> QCoro::Task<bool> {
            eventos << QStringLiteral("pregunta: ") + texto;
            co_return acepta;
        };
        // Records the summary and notes as they are when printing begins. That makes the order
        // visible: a summary read again too late would show old figures, and notes cleared too
        // early would be absent from the entry.
        corte.imprimirResumenCorte = [this]() -> QCoro::Task<> {
            eventos << QStringLiteral("imprimir ") + QString::fromStdString(resumen.dump()) + QStringLiteral(" ") +
                           notas.trimmed();
            co_return;
        };
        corte.cargarTodo = [this]() -> QCoro::Task<> {
            eventos << QStringLiteral("cargar");
            co_return;
        };
        corte.observaciones = [this] { return notas; };
        corte.limpiarObservaciones = [this] { notas.clear(); };
    }

    void cerrar() { QCoro::waitFor(corte.cerrarCajaPc()); }
};

// Holds the "pregunta: " prefix that confirmar adds, so it compares directly with an entry of
// eventos. The offline queue test appends its warning to it.
const QString kPregunta = QStringLiteral("pregunta: Seguro que quieres cerrar la caja? Se guardara el corte del dia.");

} // namespace

class TestCorteCaja final : public QObject {
    Q_OBJECT
    StandInServer server;

    // Scripting the route again replaces its earlier reply, so a test can call this midway to
    // change what the next read finds.
    void resumenDelServidor(const Json &resumen) {
        server.on("GET", kResumen, ScriptedReply::json(Json{{"ok", true}, {"resumen", resumen}}));
    }

private Q_SLOTS:
    void initTestCase() {
        // UTC-6 with no daylight saving, so a time with a zone has one local reading.
        qputenv("TZ", "<-06>6");
        // The C library takes up the new TZ here. POSIX counts the offset westwards, so the 6
        // means local time is six hours behind UTC: 20:30Z reads as 14:30.
        tzset();
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    // Runs before each test and each data row. The default is a server that accepts the closing
    // and then shows it as closing 41 with a total of 90; tests script over only the part they
    // need different.
    void init() {
        QVERIFY(testenv::usarServidor(server));
        server.reset();
        resumenDelServidor(Json{{"estado", "cerrada"}, {"corte_id", 41}, {"total", 90}});
        server.on("POST", kCerrar, ScriptedReply::json(Json{{"ok", true}, {"corte", {{"id", 41}}}}));
        ApiService::aplicarUsuarioActual(usuario());
    }
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    // "cerrada" and "abierta" come from two separate readers, not from one value and its opposite.
    // A summary holding just an id counts as closed, yet also as open, because no key says
    // otherwise and open is the default.
    void lecturas_data() {
        QTest::addColumn<Json>("resumen");
        QTest::addColumn<bool>("cerrada");
        QTest::addColumn<bool>("abierta");
        QTest::addColumn<QString>("aviso");
        QTest::addColumn<QString>("hora");
        const QString sinId = QStringLiteral("El corte del dia ya fue guardado.");
        QTest::newRow("vacio") << Json::object() << false << true << sinId << "-";
        QTest::newRow("estado CERRADA") << Json{{"estado", "CERRADA"}} << true << false << sinId << "-";
        // A closed status is matched whatever its letter case, and it outweighs a caja_abierta
        // that says true.
        QTest::newRow("estatus Cerrada gana a abierta")
            << Json{{"estatus", "Cerrada"}, {"caja_abierta", true}} << true << false << sinId << "-";
        QTest::newRow("caja_cerrada si") << Json{{"caja_cerrada", "si"}} << true << true << sinId << "-";
        // A false under one key does not end the search: ya_cerrada is still looked at, and its 1
        // counts as true.
        QTest::newRow("ya_cerrada tras cerrado false")
            << Json{{"cerrado", false}, {"ya_cerrada", 1}} << true << true << sinId << "-";
        // A corte_id of 0 is present, so it hides id 12: the register is not closed by it, and the
        // notice names #0. Contrast with the null corte_id below, which gives way to id.
        QTest::newRow("cerrado false y corte 0")
            << Json{{"cerrado", false}, {"corte_id", 0}, {"id", 12}} << false << true
            << sinId + QStringLiteral(" Corte #0") << "-";
        QTest::newRow("id 12") << Json{{"id", 12}} << true << true << sinId + QStringLiteral(" Corte #12") << "-";
        QTest::newRow("corte_id nulo cede a id")
            << Json{{"corte_id", nullptr}, {"id", "12"}} << true << true << sinId + QStringLiteral(" Corte #12")
            << "-";
        // The first open key that has a value decides, so abierta false wins over activa true.
        // With no closing key either, this summary is neither open nor closed.
        QTest::newRow("abierta falsa") << Json{{"abierta", false}, {"activa", true}} << false << false << sinId << "-";
        QTest::newRow("abierta nula cede a activa")
            << Json{{"caja_abierta", nullptr}, {"activa", "no"}} << false << false << sinId << "-";
        // Without a zone the time is already local, so 14:30 is only rewritten as 2:30 PM.
        QTest::newRow("hora sin zona") << Json{{"hora_apertura", "2026-12-16T14:30:00"}} << false << true << sinId
                                       << "2:30 PM";
        QTest::newRow("hora con zona") << Json{{"apertura", "2026-12-16T20:30:00Z"}} << false << true << sinId
                                       << "2:30 PM";
        // 09:05 at -03:00 is 12:05 UTC, and six hours less gives 6:05 AM.
        QTest::newRow("hora con desfase")
            << Json{{"fecha_apertura", "2026-12-16T09:05:00-03:00"}} << false << true << sinId << "6:05 AM";
        // Text that is no date and time is shown as it came, here and for the bare "08:00" of the
        // next row.
        QTest::newRow("hora en palabras") << Json{{"created_at", "temprano"}} << false << true << sinId << "temprano";
        QTest::newRow("hora nula cede") << Json{{"hora_apertura", nullptr}, {"created_at", "08:00"}} << false << true
                                        << sinId << "08:00";
    }
    void lecturas() {
        QFETCH(Json, resumen);
        QFETCH(bool, cerrada);
        QCOMPARE(venta::cajaCerradaHoyPc(resumen), cerrada);
        QFETCH(bool, abierta);
        QCOMPARE(venta::cajaAbierta(resumen), abierta);
        QFETCH(QString, aviso);
        QCOMPARE(venta::avisoCorteGuardado(resumen), aviso);
        QFETCH(QString, hora);
        QCOMPARE(venta::horaAperturaCaja(resumen), hora);
    }

    // A null ventas gives way to numero_ventas, whose text "4" is read as a number. Amounts arrive
    // in pesos and are compared in cents: 120.5 becomes 12050. The cashier is the summary's, then
    // the name passed in, then "Administrador".
    void cifras() {
        const Json resumen = {{"ventas", nullptr}, {"numero_ventas", "4"}, {"monto_total", 120.5},
                              {"total_efectivo", 70}, {"usuario_nombre", "Rosa"}};
        QCOMPARE(venta::ventasCorte(resumen), qint64(4));
        QCOMPARE(venta::totalCorte(resumen), Dinero::deCentavos(12050));
        QCOMPARE(venta::efectivoResumenCorte(resumen), Dinero::deCentavos(7000));
        QCOMPARE(venta::cajeroCaja(resumen, QStringLiteral("Ana")), QStringLiteral("Rosa"));
        QCOMPARE(venta::cajeroCaja(Json::object(), QStringLiteral("Ana")), QStringLiteral("Ana"));
        QCOMPARE(venta::cajeroCaja(Json::object(), QString()), QStringLiteral("Administrador"));
        QCOMPARE(venta::ventasCorte(Json::object()), qint64(0));
        QCOMPARE(venta::totalCorte(Json::object()), Dinero());
    }

    void efectivo_data() {
        QTest::addColumn<Json>("resumen");
        QTest::addColumn<Json>("ventas");
        QTest::addColumn<qint64>("centavos");
        // The cash here is 50 + 5 = 55 pesos: "Pago en efectivo" counts although the method is not
        // exactly "Efectivo", and the card sale of 150 stays out.
        const Json mezcla = Json::array({pagada("Efectivo", 50), pagada("Tarjeta", 150), pagada("Pago en efectivo", 5)});
        QTest::newRow("del resumen") << Json{{"efectivo", 30}} << mezcla << qint64(3000);
        // A cash figure of 0 in the summary does not settle the matter; the sales are added up
        // instead, giving 5500 cents.
        QTest::newRow("resumen 0: las ventas en efectivo") << Json{{"efectivo", 0}} << mezcla << qint64(5500);
        QTest::newRow("sin metodo cuenta como efectivo")
            << Json::object() << Json::array({Json{{"total", 12}}, pagada("Tarjeta", 8)}) << qint64(1200);
        // With sales but none in cash the answer is 0. Falling back to the total would report 170
        // pesos of cash that the drawer does not hold.
        QTest::newRow("solo tarjeta: 0, no el total")
            << Json::object() << Json::array({pagada("Tarjeta", 150), pagada("SPEI", 20)}) << qint64(0);
        QTest::newRow("sin ventas") << Json::object() << Json::array() << qint64(0);
    }
    void efectivo() {
        QFETCH(Json, resumen);
        QFETCH(Json, ventas);
        QFETCH(qint64, centavos);
        QCOMPARE(venta::efectivoCaja(resumen, ventas), Dinero::deCentavos(centavos));
    }

    // The refusal comes before the question and before the network, and reading the summary
    // without the permission sends no request either.
    void sinPermisoNoPide() {
        ApiService::aplicarUsuarioActual(usuario(false));
        Caja c;
        c.cerrar();
        QCOMPARE(c.eventos, QStringList{"error: No tienes permiso para cerrar caja."});
        QCOMPARE(server.requests().size(), 0);
        QCoro::waitFor(c.corte.cargarResumenCortePc());
        QCOMPARE(server.requests().size(), 0);
    }

    // A summary already marked closed ends the press without question or POST. It is still read
    // once, and id 41 in resumen shows that the server's version took the place of the local one.
    void yaCerradaSoloRelee() {
        Caja c;
        c.resumen = Json{{"caja_cerrada", true}};
        c.cerrar();
        QCOMPARE(c.eventos, QStringList{"ok: La caja de hoy ya fue cerrada."});
        QCOMPARE(server.count(kCerrar), 0);
        QCOMPARE(server.count(kResumen), 1);
        QCOMPARE(venta::corteIdCorte(c.resumen), QStringLiteral("41"));
    }

    void cancelarNoEnviaYGuardaNotas() {
        Caja c;
        c.acepta = false;
        c.cerrar();
        QCOMPARE(c.eventos, QStringList{kPregunta});
        QCOMPARE(server.requests().size(), 0);
        // Compared with its blanks: trimming is for what is sent and must not alter the field.
        QCOMPARE(c.notas, QStringLiteral("  Faltan 2 pesos  "));
        QVERIFY(!c.cerrando);
    }

    // The screen shows 80 and the server answers 90, so a ticket with 90 proves that the summary
    // was read again between saving and printing.
    void cerrarImprimeLoQueGuardoElServidor() {
        Caja c;
        c.resumen = Json{{"total", 80}};
        c.cerrar();
        // The JSON text is compared literally. Its keys keep the order in which init() wrote them,
        // so reordering them there breaks this line.
        QCOMPARE(c.eventos, (QStringList{kPregunta, "ok: Corte de caja guardado.",
                                         R"(imprimir {"estado":"cerrada","corte_id":41,"total":90} Faltan 2 pesos)",
                                         "cargar"}));
        QCOMPARE(server.count(kCerrar), 1);
        QCOMPARE(json::texto(json::campo(server.requestsTo(kCerrar).first().json(), "observaciones")),
                 QStringLiteral("Faltan 2 pesos"));
        QVERIFY(c.notas.isEmpty());
        QVERIFY(!c.cerrando);
    }

    // The closing is already saved when the read fails, so it is reported as saved and the ticket
    // is printed from the figures on screen, 80, instead of being lost.
    void sinRelecturaImprimeLoMostrado() {
        server.on("GET", kResumen, ScriptedReply::json(Json{{"ok", false}, {"error", "caido"}}, 500));
        Caja c;
        c.resumen = Json{{"total", 80}};
        c.cerrar();
        QCOMPARE(c.eventos, (QStringList{kPregunta, "ok: Corte de caja guardado.",
                                         R"(imprimir {"total":80} Faltan 2 pesos)", "cargar"}));
    }

    void cerrandoMarcaYNoRepite() {
        // Holding the POST keeps the first closing halfway, the only moment at which a second
        // press could send a duplicate.
        server.hold(kCerrar);
        Caja c;
        auto primero = c.corte.cerrarCajaPc();
        // Runs the event loop until the request arrives; cerrando is checked only after that.
        QTRY_COMPARE(server.count(kCerrar), 1);
        QVERIFY(c.cerrando);
        // The second press returns at once and silently: eventos still has the single question of
        // the first.
        QCoro::waitFor(c.corte.cerrarCajaPc());
        QCOMPARE(c.eventos, QStringList{kPregunta});
        QVERIFY(server.release(kCerrar));
        // The first task works on c, so it has to finish before c goes out of scope.
        QCoro::waitFor(primero);
        QCOMPARE(server.count(kCerrar), 1);
        QVERIFY(!c.cerrando);
    }

    // Either sign is enough to tell that today's closing exists: the wording of the error, or a
    // corte_existente_id beside a different wording.
    void yaExiste_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::newRow("Ya existe") << Json{{"ok", false}, {"error", "Ya existe un corte para hoy"}};
        QTest::newRow("corte_existente_id") << Json{{"ok", false}, {"error", "Duplicado"}, {"corte_existente_id", 5}};
    }
    // Treated as closed and not as a failure: the summary is read once to show it, but nothing is
    // printed and the notes stay, since this press did not save them.
    void yaExiste() {
        QFETCH(Json, respuesta);
        server.on("POST", kCerrar, ScriptedReply::json(respuesta, 409));
        Caja c;
        c.cerrar();
        QCOMPARE(c.eventos, (QStringList{kPregunta, "ok: La caja de hoy ya fue cerrada."}));
        QCOMPARE(server.count(kResumen), 1);
        QVERIFY(venta::cajaCerradaHoyPc(c.resumen));
        QCOMPARE(c.notas, QStringLiteral("  Faltan 2 pesos  "));
    }

    void errorGuardaNotas_data() {
        QTest::addColumn<ScriptedReply>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("texto del servidor")
            << ScriptedReply::json(Json{{"ok", false}, {"error", "Turno sin abrir"}}, 400) << "error: Turno sin abrir";
        // A 500 with a JSON error is still an answer, so its text is shown as a refusal. The bare
        // 504 in sinRespuesta_data() is handled as no answer at all.
        QTest::newRow("servidor caido") << ScriptedReply::json(Json{{"ok", false}, {"error", "x"}}, 500)
                                        << "error: x";
    }
    void errorGuardaNotas() {
        QFETCH(ScriptedReply, respuesta);
        QFETCH(QString, mensaje);
        server.on("POST", kCerrar, respuesta);
        Caja c;
        c.cerrar();
        QCOMPARE(c.eventos.size(), 2);
        QCOMPARE(c.eventos[0], kPregunta);
        if (mensaje.isEmpty())
            QVERIFY2(c.eventos[1].startsWith(QStringLiteral("error: Error cerrando caja: ")), qPrintable(c.eventos[1]));
        else
            QCOMPARE(c.eventos[1], mensaje);
        QCOMPARE(c.notas, QStringLiteral("  Faltan 2 pesos  "));
        // A refusal leaves no doubt about the register, so the summary is not consulted, and
        // cerrando drops so that the user can try again.
        QCOMPARE(server.count(kResumen), 0);
        QVERIFY(!c.cerrando);
    }

    // A closing whose answer never came may have closed the register: it is
    // said so, today's summary is read, and the closing is offered again only
    // when the summary shows the register open.
    void sinRespuesta_data() {
        QTest::addColumn<ScriptedReply>("respuesta");
        QTest::addColumn<int>("lectura"); // 0: open, 1: closed, 2: the read fails
        QTest::addColumn<QString>("final");
        const QString abierta = QStringLiteral("ok: El resumen de hoy muestra la caja abierta: el corte de caja de "
                                               "hoy no se registro. Puedes intentarlo de nuevo.");
        const QString fallida = QStringLiteral("error: Sin respuesta del servidor y no se pudo consultar el resumen "
                                               "de hoy: aun no se sabe si el corte de caja de hoy quedo registrado. "
                                               "Actualiza antes de intentarlo de nuevo.");
        // Crosses the two ways of losing the answer with the three outcomes of the read that
        // follows, six rows in all. What the user is told depends on the read, not on how the
        // answer was lost.
        for (const auto &[nombre, respuesta] :
             {std::pair{"cortada", ScriptedReply::dropped()},
              std::pair{"504", ScriptedReply::raw(504, "Gateway Timeout")}}) {
            QTest::addRow("%s, abierta", nombre) << respuesta << 0 << abierta;
            QTest::addRow("%s, cerrada", nombre) << respuesta << 1 << QStringLiteral("ok: La caja de hoy ya fue cerrada.");
            QTest::addRow("%s, sin lectura", nombre) << respuesta << 2 << fallida;
        }
    }
    void sinRespuesta() {
        QFETCH(ScriptedReply, respuesta);
        QFETCH(int, lectura);
        QFETCH(QString, final);
        // Only the first copy fails: one sent again would be answered.
        int llegadas = 0;
        server.on("POST", kCerrar, [&llegadas, respuesta](const RecordedRequest &) {
            return ++llegadas == 1 ? respuesta : ScriptedReply::json(Json{{"ok", true}});
        });
        // For 1 nothing is scripted: the summary set by init() already reads closed.
        if (lectura == 0)
            resumenDelServidor(Json{{"estado", "abierta"}});
        else if (lectura == 2)
            server.on("GET", kResumen, ScriptedReply::dropped());
        Caja c;
        c.cerrar();
        QCOMPARE(server.count(kCerrar), 1);
        QCOMPARE(c.eventos.size(), 3);
        QCOMPARE(c.eventos[1], QStringLiteral("ok: Sin respuesta del servidor: aun no se sabe si el corte de caja de "
                                              "hoy quedo registrado. Consultando el resumen de hoy..."));
        QCOMPARE(c.eventos[2], final);
        QCOMPARE(c.notas, QStringLiteral("  Faltan 2 pesos  "));
        // After a failed read cerrando stays set on purpose. It is what blocks another closing
        // while the first one's fate is unknown.
        QCOMPARE(c.cerrando, lectura == 2);

        // A second press sends nothing until a summary has come.
        c.eventos.clear();
        // Shown open, this press sends a second POST, which is answered. Shown closed, it only
        // reads the summary again. With the read failed, it does nothing.
        c.cerrar();
        if (lectura == 2) {
            QCOMPARE(server.count(kCerrar), 1);
            QVERIFY(c.eventos.isEmpty());
            // A successful read lifts the block: the summary arrives open, cerrando drops, and the
            // next press sends the second POST.
            resumenDelServidor(Json{{"estado", "abierta"}});
            QCoro::waitFor(c.corte.cargarResumenCortePc());
            QVERIFY(!c.cerrando);
            c.eventos.clear();
            c.cerrar();
        }
        QCOMPARE(server.count(kCerrar), lectura == 1 ? 1 : 2);
    }

    // A summary asked for before the closing shows the register as it was:
    // landing after the read that showed the closing kept, or after that
    // read failed, it neither offers the closing again nor settles it.
    void resumenAnteriorNoDecide_data() {
        QTest::addColumn<bool>("leida"); // the read after the closing came
        QTest::newRow("leida cerrada") << true;
        QTest::newRow("lectura fallida") << false;
    }
    void resumenAnteriorNoDecide() {
        QFETCH(bool, leida);
        // The server keeps the closing and loses its answer; the summary
        // reads as the register is when the request arrives.
        bool cerrada = false;
        server.on("POST", kCerrar, [&cerrada](const RecordedRequest &) {
            cerrada = true;
            return ScriptedReply::dropped();
        });
        int lecturas = 0;
        // Read 1 is the one asked for before the closing, read 2 the one made after its answer was
        // lost; only the second can be dropped.
        server.on("GET", kResumen, [&](const RecordedRequest &) {
            if (++lecturas == 2 && !leida)
                return ScriptedReply::dropped();
            return ScriptedReply::json(
                Json{{"ok", true},
                     {"resumen", cerrada ? Json{{"estado", "cerrada"}, {"corte_id", 41}} : Json{{"estado", "abierta"}}}});
        });
        Caja c;
        // The early read is held with the open register as its answer. Holding then stops for new
        // requests while that one stays back, so the read after the closing can overtake it.
        server.hold(kResumen);
        auto anterior = c.corte.cargarResumenCortePc();
        QTRY_COMPARE(server.heldCount(kResumen), 1);
        server.stopHolding(kResumen);
        c.cerrar();
        QCOMPARE(server.count(kCerrar), 1);
        QCOMPARE(c.eventos.size(), 3);
        QCOMPARE(c.eventos[2], leida ? QStringLiteral("ok: La caja de hoy ya fue cerrada.")
                                     : QStringLiteral("error: Sin respuesta del servidor y no se pudo consultar el "
                                                      "resumen de hoy: aun no se sabe si el corte de caja de hoy "
                                                      "quedo registrado. Actualiza antes de intentarlo de nuevo."));
        QCOMPARE(c.cerrando, !leida);

        // Now the old answer lands last. Messages, flag and summary must all stay as they were:
        // taking it as current would show the register open and allow a second closing.
        QVERIFY(server.release(kResumen));
        QCoro::waitFor(std::move(anterior));
        QCOMPARE(c.eventos.size(), 3);
        QCOMPARE(c.cerrando, !leida);
        QCOMPARE(venta::cajaCerradaHoyPc(c.resumen), leida);
        // A second press sends no second closing.
        c.eventos.clear();
        c.cerrar();
        QCOMPARE(server.count(kCerrar), 1);
        // When the closing was seen, the press says so. When it was not, cerrando still blocks and
        // the press leaves no event.
        QCOMPARE(c.eventos, leida ? QStringList{QStringLiteral("ok: La caja de hoy ya fue cerrada.")} : QStringList{});
    }

    void colaOfflineSeEnviaYSeNombra() {
        Caja c;
        c.cola = Json::array({Json{{"id", 1}}, Json{{"id", 2}}, Json{{"id", 3}}});
        c.corte.sincronizarVentasOffline = [&c]() -> QCoro::Task<> {
            c.eventos << QStringLiteral("enviar cola");
            co_return;
        };
        // Refusing ends the run at the question, the only part this test is about.
        c.acepta = false;
        c.cerrar();
        QCOMPARE(c.eventos,
                 (QStringList{"enviar cola", kPregunta + QStringLiteral("\n\nHay 3 venta(s) offline sin enviar al "
                                                                         "servidor; el corte no las incluira.")}));
        QCOMPARE(server.count(kCerrar), 0);
    }

    // The queue is counted after the sync, not before: one sale was waiting, the sync empties the
    // queue, and the question carries no warning.
    void colaEnviadaNoSeNombra() {
        Caja c;
        c.cola = Json::array({Json{{"id", 1}}});
        c.corte.sincronizarVentasOffline = [&c]() -> QCoro::Task<> {
            c.cola = Json::array();
            co_return;
        };
        c.acepta = false;
        c.cerrar();
        QCOMPARE(c.eventos, QStringList{kPregunta});
    }

    // The three reads build on each other. A failed one keeps the summary already held, id 41,
    // while a successful one whose resumen is not an object empties it. None of them shows a
    // message.
    void recargarResumen() {
        Caja c;
        QCoro::waitFor(c.corte.cargarResumenCortePc());
        QCOMPARE(venta::corteIdCorte(c.resumen), QStringLiteral("41"));
        server.on("GET", kResumen, ScriptedReply::json(Json{{"ok", false}}, 500));
        QCoro::waitFor(c.corte.cargarResumenCortePc());
        QCOMPARE(venta::corteIdCorte(c.resumen), QStringLiteral("41"));
        server.on("GET", kResumen, ScriptedReply::json(Json{{"ok", true}, {"resumen", "raro"}}));
        QCoro::waitFor(c.corte.cargarResumenCortePc());
        QVERIFY(c.resumen.empty());
        QVERIFY(c.eventos.isEmpty());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestCorteCaja)
#include "test_corte_caja.moc"
