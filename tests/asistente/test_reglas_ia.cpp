// The assistant's keyword match, ticket request, quick answers and the
// operational answers under the user's permissions.

#include "asistente/reglas_ia.h"
#include "core/reloj.h"
#include "support/principal_pruebas.h"

#include <QTest>

using namespace asistente;

namespace {

// The kinds of reply that the operational tests tell apart. `ninguna` covers both a missing answer
// and a text whose opening clasificar does not know.
enum class Respuesta {
    ninguna,
    reporteDiario,
    reporteSemanal,
    reporteMensual,
    caducidad,
    inexistencia,
    stockBajo,
    historial,
    rechazoReportes,
    rechazoInventario,
    rechazoHistorial
};

// Sorts a reply by its opening words alone, so product names and figures further on do not affect
// the tests. The literals must follow the wording of the replies, accents left out included; a
// reworded opening ends up as `ninguna`.
Respuesta clasificar(const std::optional<QString> &r) {
    if (!r)
        return Respuesta::ninguna;
    if (r->startsWith(QStringLiteral("Informe diario")))
        return Respuesta::reporteDiario;
    if (r->startsWith(QStringLiteral("Informe semanal")))
        return Respuesta::reporteSemanal;
    if (r->startsWith(QStringLiteral("Informe mensual")))
        return Respuesta::reporteMensual;
    // A filled list and an empty one open differently, yet both show that the expiry question was
    // understood, so either counts.
    if (r->startsWith(QStringLiteral("Productos proximos a caducar")) ||
        r->startsWith(QStringLiteral("No detecte productos proximos a caducar")))
        return Respuesta::caducidad;
    if (r->startsWith(QStringLiteral("Productos sin existencia")) ||
        r->startsWith(QStringLiteral("No detecte productos en inexistencia")))
        return Respuesta::inexistencia;
    // Only the filled list is recognised here, which is why operativa() supplies a product with a
    // stock of 1.
    if (r->startsWith(QStringLiteral("Productos con stock bajo")))
        return Respuesta::stockBajo;
    if (r->startsWith(QStringLiteral("Historial de ")))
        return Respuesta::historial;
    // The refusals share their first words, so each prefix has to run on to the thing refused.
    if (r->startsWith(QStringLiteral("No tienes permiso para ver reportes")))
        return Respuesta::rechazoReportes;
    // Three refusals begin this way, for expiry, existence and low stock; rechazosDeInventario()
    // tells them apart by their full text.
    if (r->startsWith(QStringLiteral("No tienes permiso para consultar inventario")))
        return Respuesta::rechazoInventario;
    if (r->startsWith(QStringLiteral("No tienes permiso para ver historial")))
        return Respuesta::rechazoHistorial;
    return Respuesta::ninguna;
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name without that ending,
// which Qt Test then runs once per row. The column names and types there must match the QFETCH
// lines. The only state shared between tests is the clock source, set and cleared around each run.
class TestReglasIa final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // A fixed noon keeps anything read through `reloj` the same whatever day the tests run on.
        reloj::usarFuente([] { return QDateTime(QDate(2026, 12, 16), QTime(12, 0)); });
    }
    void cleanup() { reloj::usarFuente({}); }

    void tokens() {
        // Accented letters split a word instead of being folded: "Cuánto" gives "cu" and "nto",
        // and "vendió" gives "vendi". The result is a lowercase set, so neither order nor repeats
        // matter.
        QCOMPARE(_tokensChatIa(QStringLiteral("¿Cuánto se vendió hoy?")),
                 (QSet<QString>{"cu", "nto", "se", "vendi", "hoy"}));
        QCOMPARE(_tokensChatIa(QStringLiteral("contraseña")), (QSet<QString>{"contrase", "a"}));
    }

    void contiene_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("claves");
        QTest::addColumn<bool>("coincide");
        // Upper and lower case match each other.
        QTest::newRow("palabra entera") << "mi PIN" << QStringList{"pin"} << true;
        // A one-word key must equal a whole token; the letters "pin" inside "pintura" are not
        // enough.
        QTest::newRow("pin no es pintura") << "pintura" << QStringList{"pin"} << false;
        QTest::newRow("mes no es mesa") << "la mesa" << QStringList{"mes"} << false;
        // A key with a space is looked for as plain text instead, so "stock bajo" is found inside
        // "stock bajos" although the token "bajos" differs from "bajo".
        QTest::newRow("frase como subtexto") << "hay STOCK BAJOS" << QStringList{"stock bajo"} << true;
        // The text has no trailing space, so the key "algo " can only match once it is trimmed;
        // the blank key before it must not end the search.
        QTest::newRow("clave vacia se salta") << "algo" << QStringList{"  ", "algo "} << true;
    }
    void contiene() {
        QFETCH(QString, texto);
        QFETCH(QStringList, claves);
        QFETCH(bool, coincide);
        QCOMPARE(_chatIaContiene(texto, claves), coincide);
    }

    void ticket_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("pide");
        // A complaint is not a request: it gets an answer that offers a ticket.
        QTest::newRow("no funciona no es un pedido") << "Mi impresora no funciona" << false;
        QTest::newRow("hay un error") << "hay un error en el total" << false;
        QTest::newRow("tengo un problema") << "tengo un problema con el corte" << false;
        // The verb makes the difference: the same kind of complaint becomes a request once the
        // user asks to raise a report.
        QTest::newRow("levanta un reporte") << "levanta un reporte: no imprime" << true;
        QTest::newRow("abre un ticket") << "abre un ticket" << true;
        QTest::newRow("soporte por whatsapp") << "soporte por whatsapp" << true;
        QTest::newRow("crear ticket") << "Crear ticket: no imprime" << true;
        // "soporte" needs a second word that asks for contact, and "ayuda" is not one; "humano" in
        // a later row is.
        QTest::newRow("ayuda de soporte sin segunda palabra") << "necesito ayuda de soporte" << false;
        // Keys are compared as whole words, so "contacto" does not count as "contact".
        QTest::newRow("contacto no es contact") << "contacto con soporte" << false;
        QTest::newRow("soporte y humano") << "quiero un humano de soporte" << true;
        // A report the assistant builds is that report, never a ticket.
        QTest::newRow("levanta un reporte de ventas") << "levanta un reporte de ventas de hoy" << false;
        QTest::newRow("levantar un reporte de ventas") << "puedes levantar un reporte de ventas del dia" << false;
        // "inventario" beside "reporte" names a report to build; the last row shows the same word
        // without "reporte" leaving the ticket request standing.
        QTest::newRow("reporte del inventario") << "Levanta un reporte del inventario" << false;
        QTest::newRow("reporte de stock") << "levanta un reporte de stock" << false;
        QTest::newRow("reporte de agotados") << "levanta un reporte de productos agotados" << false;
        QTest::newRow("reporte de vencidos") << "levanta un reporte de productos vencidos" << false;
        QTest::newRow("reporte de vencimiento") << "levanta un reporte de vencimiento" << false;
        QTest::newRow("reporte de inexistencia") << "levanta un reporte de inexistencia" << false;
        // "caducidad" rules out a ticket even without the word "reporte", and so does "historial"
        // in the next row.
        QTest::newRow("ticket de caducidad") << "abre un ticket: caducidad de los jarabes" << false;
        QTest::newRow("ticket del historial") << "crear ticket con el historial del paracetamol" << false;
        // A printer is not one of the reports the assistant builds, so this stays a request for a
        // ticket.
        QTest::newRow("reporte sin informe nombrado") << "levanta un reporte de la impresora" << true;
        QTest::newRow("inventario sin pedir un informe") << "crear ticket: el inventario no sube" << true;
    }
    void ticket() {
        QFETCH(QString, texto);
        QFETCH(bool, pide);
        QCOMPARE(_chatIaSolicitaTicket(texto), pide);
    }

    void rapidas_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("inicio"); // empty: no answer
        QTest::newRow("nifedipina") << "que es la nifedipina"
                                    << "Nifedipino es un producto";
        // ticket_data() expects this same sentence not to ask for a ticket; here it must lead to
        // the support route instead.
        QTest::newRow("ayuda") << "necesito ayuda de soporte"
                               << "Ruta: Soporte.";
        QTest::newRow("papel") << "cambiar el papel"
                               << "Ruta: Configuracion > Impresoras.";
        // The ñ breaks the word into "contrase" and "a", as tokens() shows, and the security route
        // must still be found.
        QTest::newRow("contraseña por su token") << "cambiar mi contraseña"
                                                 << "Ruta: Configuracion > Seguridad.";
        // The sentence names the printer too, but the apology has to win over the printer route.
        QTest::newRow("queja antes que la impresora") << "Mi impresora no funciona"
                                                      << "Lamento la falla.";
        // Guards against the short key "pin" matching the start of a longer word.
        QTest::newRow("pintura no") << "pintura"
                                    << "";
    }
    void rapidas() {
        QFETCH(QString, texto);
        QFETCH(QString, inicio);
        const QString r = _respuestaRapidaChatIa(texto);
        // Every string starts with an empty one, so an empty `inicio` needs its own check that
        // there is no reply. The reply itself is printed when the check fails.
        QVERIFY2(inicio.isEmpty() ? r.isEmpty() : r.startsWith(inicio), qPrintable(r));
    }

    void operativa_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("permisos");
        QTest::addColumn<Respuesta>("respuesta");
        const QStringList todos{"puede_ver_reportes", "puede_ver_inventario", "puede_ver_movimientos"};
        // The product name does not turn this into a history question: "vendio" selects the sales
        // report, and with no period named it is the daily one.
        QTest::newRow("quien vendio es el reporte")
            << "quien vendio el paracetamol" << todos << Respuesta::reporteDiario;
        QTest::newRow("historial") << "historial del paracetamol" << todos << Respuesta::historial;
        // "vendió" becomes the token "vendi", which differs from the "vendio" of the first row,
        // and "hoy" alone does not select a report.
        QTest::newRow("vendió con acento no coincide") << "¿Cuánto se vendió hoy?" << todos << Respuesta::ninguna;
        QTest::newRow("ventas de hoy") << "ventas de hoy" << todos << Respuesta::reporteDiario;
        QTest::newRow("resumen del mes") << "resumen del mes" << todos << Respuesta::reporteMensual;
        // With two periods in one question the week is chosen over the month.
        QTest::newRow("semana antes que mes") << "reporte de la semana y del mes" << todos << Respuesta::reporteSemanal;
        QTest::newRow("caducidad") << "que caduca pronto" << todos << Respuesta::caducidad;
        QTest::newRow("agotados") << "productos agotados" << todos << Respuesta::inexistencia;
        QTest::newRow("stock bajo") << "ver stock bajo" << todos << Respuesta::stockBajo;
        // A bare "reporte" means the sales report, so the inventory permission does not help.
        QTest::newRow("reporte sin permiso")
            << "reporte" << QStringList{"puede_ver_inventario"} << Respuesta::rechazoReportes;
        // Either permission opens the history: this user can see reports but not movements.
        QTest::newRow("historial con reportes basta")
            << "historial del paracetamol" << QStringList{"puede_ver_reportes"} << Respuesta::historial;
        // The phrase leads to the history without naming it, and the inventory permission alone
        // does not open it.
        QTest::newRow("historial sin permiso")
            << "robo hormiga" << QStringList{"puede_ver_inventario"} << Respuesta::rechazoHistorial;
        QTest::newRow("nada") << "hola" << todos << Respuesta::ninguna;
        // A report named beside "reporte" or "informe" is that report.
        QTest::newRow("reporte de caducidad")
            << "levanta un reporte de caducidad" << todos << Respuesta::caducidad;
        QTest::newRow("reporte de stock bajo")
            << "levanta un reporte de stock bajo" << todos << Respuesta::stockBajo;
        QTest::newRow("informe de agotados") << "informe de productos agotados" << todos << Respuesta::inexistencia;
        QTest::newRow("resumen del historial")
            << "resumen del historial del paracetamol" << todos << Respuesta::historial;
        // "mes" would give the monthly report, as in "resumen del mes", but the expiry word takes
        // precedence.
        QTest::newRow("reporte de vencimientos del mes")
            << "reporte de vencimiento del mes" << todos << Respuesta::caducidad;
        // The permission checked is that of the list named, not that of reports, although the
        // question says "reporte".
        QTest::newRow("reporte de caducidad sin permiso")
            << "levanta un reporte de caducidad" << QStringList{"puede_ver_reportes"} << Respuesta::rechazoInventario;
        // The sales report named by its own words stays the sales report.
        QTest::newRow("reporte de ventas") << "reporte de ventas de hoy" << todos << Respuesta::reporteDiario;
        // When sales and expiry are both named, sales win; the next row shows the same for
        // "vendio" against "stock bajo".
        QTest::newRow("reporte de ventas y caducidad")
            << "reporte de ventas y caducidad" << todos << Respuesta::reporteDiario;
        QTest::newRow("vendio antes que stock bajo")
            << "que se vendio con stock bajo" << todos << Respuesta::reporteDiario;
    }
    void operativa() {
        QFETCH(QString, texto);
        QFETCH(QStringList, permisos);
        QFETCH(Respuesta, respuesta);
        // One product with a stock of 1 gives the low-stock list something to show, while the
        // sales stay empty because only the opening of a report is compared.
        const Json inventario = Json::array({Json{{"nombre", "Paracetamol 500"}, {"stock", 1}}});
        const Json ventas = Json::array();
        const DatosAsistentePc datos{.historialVentas = ventas, .inventario = inventario};
        // The row's list acts as the user's permissions, so a name missing from it, or misspelt
        // there, reads as not granted.
        const auto r =
            _respuestaOperativaChatIaPc(texto, datos, [&permisos](const QString &p) { return permisos.contains(p); });
        QCOMPARE(clasificar(r), respuesta);
    }

    // The inventory lists of an inventory that never came say so.
    void inventarioNoCargado() {
        // The list is empty because loading failed, so the three inventory questions must return
        // the notice for that state and not claim that nothing was found. The check with no
        // permissions shows that access is decided before the load state.
        const Json vacio = Json::array();
        const DatosAsistentePc datos{
            .historialVentas = vacio, .inventario = vacio, .estadoInventario = EstadoCarga::fallida};
        auto todo = [](const QString &) { return true; };
        for (const char *texto : {"que caduca pronto", "productos agotados", "ver stock bajo"})
            QCOMPARE(_respuestaOperativaChatIaPc(QString::fromUtf8(texto), datos, todo),
                     avisoInventarioNoCargado(EstadoCarga::fallida));
        // A refusal stays a refusal.
        QCOMPARE(_respuestaOperativaChatIaPc("caducidad", datos, [](const QString &) { return false; }),
                 QStringLiteral("No tienes permiso para consultar inventario o caducidades."));
    }

    void rechazosDeInventario() {
        // Full texts are compared because clasificar sees only their common opening. "sin stock"
        // must be refused as a question about existence and "bajo stock" as one about low stock,
        // whichever way round its words come.
        const Json vacio = Json::array();
        const DatosAsistentePc datos{.historialVentas = vacio, .inventario = vacio};
        auto nada = [](const QString &) { return false; };
        QCOMPARE(_respuestaOperativaChatIaPc("caducidad", datos, nada),
                 QStringLiteral("No tienes permiso para consultar inventario o caducidades."));
        QCOMPARE(_respuestaOperativaChatIaPc("sin stock", datos, nada),
                 QStringLiteral("No tienes permiso para consultar inventario o existencias."));
        QCOMPARE(_respuestaOperativaChatIaPc("bajo stock", datos, nada),
                 QStringLiteral("No tienes permiso para consultar inventario o stock bajo."));
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included after it for its
// Q_OBJECT code to be compiled.
BOTICEL_PRUEBA_GUILESS_MAIN(TestReglasIa)
#include "test_reglas_ia.moc"
