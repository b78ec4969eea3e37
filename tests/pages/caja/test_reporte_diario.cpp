// The daily report page against the stand-in server, with the print dialog
// replaced by one that keeps what it was given.

#include "cargas_prueba.h"
#include "core/reloj.h"
#include "pages/caja/reporte_diario_page.h"
#include "registros_prueba.h"
#include "services/impresion/ticket_print_service.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_panels.h"
#include "widgets/zq_formal_ui.h"

#include <stdexcept>

using namespace registrosprueba;

namespace {

// Checks the daily report page as real widgets against scripted replies: which day it asks for,
// how it shows the figures, and how it hands the day's PDF to the print dialog. A test scripts the
// report, opens the page through abrir(), waits for cargando() to turn false, and then reads the
// labels or the server's last request. The clock is fixed for each test and the time zone for the
// whole run, so "today" and the changes of clock are known in advance. Routes are held at the
// server when a test needs to look at the page halfway through a load or a download.
const QString kDiario = QStringLiteral("/api/reportes/diario");
const QString kPdf = QStringLiteral("/api/reportes/diario/pdf");

// Stands in for the print dialog and keeps the last document it was given, so a test can compare
// the file name and the bytes.
class DialogoGuarda final : public impresion::DialogoImpresionPdf {
public:
    QString nombre;
    QByteArray bytes;
    // Counts the calls, which tells a dialog that was never opened from one that was given an
    // empty document.
    int veces = 0;
    QCoro::Task<> imprimirPdf(QString, std::function<QByteArray()>, impresion::ModeloTicket, QString, int) override {
        // A report has to go through imprimirDocumentoPdf(). If the page took the ticket path, the
        // exception would be kept in the task and come out where it is awaited. The co_return
        // below is never reached, but it makes the function a coroutine.
        throw std::logic_error("un reporte no es un ticket");
        co_return;
    }
    QCoro::Task<> imprimirDocumentoPdf(QString nombreArchivo, std::function<QByteArray()> documento) override {
        ++veces;
        nombre = nombreArchivo;
        // Runs the builder at once, so the bytes kept are the ones that would have gone to the
        // printer.
        bytes = documento();
        co_return;
    }
};

// Replaces the reply of the report route, wrapped as the page expects it. A second call changes
// the report for later loads.
void reportar(StandInServer &server, const Json &reporte) {
    server.on("GET", kDiario, ScriptedReply::json(Json{{"ok", true}, {"reporte", reporte}}));
}

// Builds n rows of one sale and $10 each, so a sum shows how many rows it took in. `nombre` is the
// key that holds the row's name, which differs between sections.
Json filas(int n, const char *nombre) {
    Json lista = Json::array();
    for (int i = 1; i <= n; ++i)
        lista.push_back(Json{{nombre, QStringLiteral("Fila %1").arg(i)}, {"ventas", 1}, {"total", 10}});
    return lista;
}

// Gives one text for each line of a section, its labels joined with "|". A section that is not on
// the page gives "<sin ...>", which no expected list contains, so its absence shows in the
// failure.
QStringList lineasDe(const QWidget *pagina, const QString &seccion) {
    QStringList lineas;
    const QWidget *carta = pagina->findChild<QWidget *>(seccion);
    if (!carta)
        return {QStringLiteral("<sin %1>").arg(seccion)};
    for (const QWidget *linea : carta->findChildren<QWidget *>(QStringLiteral("lineaReporte"))) {
        QStringList partes;
        for (const QLabel *l : linea->findChildren<QLabel *>())
            partes << l->text();
        // findChildren looks only below the line, so a line that is itself a label has to add its
        // own text. The risks need this, being a single text such as "- Caja sin cerrar".
        if (const auto *l = qobject_cast<const QLabel *>(linea))
            partes << l->text();
        lineas << partes.join(QLatin1Char('|'));
    }
    return lineas;
}

// Each metric card as its title and its value, read from the card itself.
QStringList metricas(const QWidget *pagina) {
    QStringList cartas;
    for (const dashboard::MetricCard *carta : pagina->findChildren<dashboard::MetricCard *>()) {
        const QStringList partes = textos(carta);
        const QString valor = carta->valor()->texto();
        QStringList titulo;
        for (const QString &t : partes) {
            // What is left after removing the value and the empty texts is the title. Several
            // would be joined with "+", so an unexpected label in a card shows up in the
            // comparison, as in "Vendido+otro=$2.00".
            if (t != valor && !t.isEmpty())
                titulo << t;
        }
        cartas << titulo.join(QLatin1Char('+')) + QLatin1Char('=') + valor;
    }
    return cartas;
}

QString valorDe(const QWidget *pagina, const QString &nombre) {
    const QWidget *linea = pagina->findChild<QWidget *>(nombre);
    if (!linea)
        return QStringLiteral("<sin %1>").arg(nombre);
    // The value is taken to be the last label of the line. The two markers keep a missing line
    // apart from a line without labels.
    const QList<QLabel *> textos = linea->findChildren<QLabel *>();
    return textos.isEmpty() ? QStringLiteral("<%1 sin textos>").arg(nombre) : textos.constLast()->text();
}

} // namespace

class TestReporteDiario final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;
    // Optional, so that each test gets a newly fixed clock in init() and gives it up in cleanup().
    std::optional<RelojFijo> reloj;

    // Opens the page in the test's window with its own dialog. The dialog is shared with the page,
    // so the test can read it after an export.
    std::pair<ReportesDiariosPage *, std::shared_ptr<DialogoGuarda>> abrir(Ventana &ventana) {
        auto dialogo = std::make_shared<DialogoGuarda>();
        auto *pagina = ventana.abrir(new ReportesDiariosPage(dialogo));
        return {pagina, dialogo};
    }

private Q_SLOTS:
    void initTestCase() {
        // A zone whose clock changes: on 2026-03-08 and on 2026-11-01 a day
        // is not 24 hours long.
#ifdef Q_OS_WIN
        // Qt reads local time through the C runtime, which knows only this form.
        qputenv("TZ", "PST8PDT");
#else
        qputenv("TZ", "America/Tijuana");
#endif
        // Makes the C runtime read TZ again. It comes after the variable is set and before the
        // tests build their dates, which would otherwise use the machine's own zone.
        tzset();
        QVERIFY(usarEntorno(server, carpeta));
    }
    void init() {
        server.reset();
        ApiService::aplicarUsuarioActual(administrador());
        // The "today" that most expectations start from. A test that needs another moment moves
        // the clock before it opens the page.
        reloj.emplace(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    }
    void cleanup() { reloj.reset(); }

    // Today first; the day buttons move one day each way without bound.
    void dias() {
        // An empty report is enough here, as only the day asked for and the day shown are checked.
        reportar(server, Json::object());
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), QStringLiteral("2026-03-05"));
        QCOMPARE(PRESENTE(pagina->findChild<QLabel *>(QStringLiteral("fechaReporte")))->text(), QStringLiteral("2026-03-05"));
        PRESENTE(boton(pagina, QStringLiteral("diaSiguiente")))->click();
        // The day buttons are disabled during a load and a click on a disabled button does
        // nothing, so each step waits for the last one. The days go 5, 6, 5, 4 and, with the today
        // button, back to 5.
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), QStringLiteral("2026-03-06"));
        QCOMPARE(PRESENTE(pagina->findChild<QLabel *>(QStringLiteral("fechaReporte")))->text(), QStringLiteral("2026-03-06"));
        PRESENTE(boton(pagina, QStringLiteral("diaAnterior")))->click();
        QTRY_VERIFY(!pagina->cargando());
        PRESENTE(boton(pagina, QStringLiteral("diaAnterior")))->click();
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), QStringLiteral("2026-03-04"));
        PRESENTE(boton(pagina, QStringLiteral("botonHoy")))->click();
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), QStringLiteral("2026-03-05"));
    }

    // A day button moves one calendar day, also across a change of clock.
    void diasConCambioDeHora_data() {
        QTest::addColumn<QDateTime>("desde");
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("dia");
        // 8 March has 23 hours. Adding 24 hours to 7 March 23:30 would land on 9 March 00:30 and
        // skip the 8th; from 9 March 00:30 backwards it would skip it the same way.
        QTest::newRow("antes del adelanto, siguiente") << QDateTime(QDate(2026, 3, 7), QTime(23, 30)) << "diaSiguiente"
                                                       << "2026-03-08";
        QTest::newRow("despues del adelanto, anterior") << QDateTime(QDate(2026, 3, 9), QTime(0, 30)) << "diaAnterior"
                                                        << "2026-03-08";
        // 1 November has 25 hours, so 24 hours after 00:30 it is still the 1st, at 23:30. The row
        // below is the mirror case: 24 hours before 23:30 is 00:30 of that same day.
        QTest::newRow("el dia del atraso, siguiente") << QDateTime(QDate(2026, 11, 1), QTime(0, 30)) << "diaSiguiente"
                                                      << "2026-11-02";
        QTest::newRow("el dia del atraso, anterior") << QDateTime(QDate(2026, 11, 1), QTime(23, 30)) << "diaAnterior"
                                                     << "2026-10-31";
        QTest::newRow("al dia del atraso, anterior") << QDateTime(QDate(2026, 11, 2), QTime(0, 30)) << "diaAnterior"
                                                     << "2026-11-01";
    }
    void diasConCambioDeHora() {
        QFETCH(QDateTime, desde);
        QFETCH(QString, boton);
        QFETCH(QString, dia);
        // Set before the page is opened, since its first request must already carry this day.
        reloj->fijar(desde);
        reportar(server, Json::object());
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), ReportesDiariosPage::fechaTexto(desde.date()));
        // Qualified because the fetched text `boton` hides the helper function of the same name.
        PRESENTE(registrosprueba::boton(pagina, boton))->click();
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), dia);
        QCOMPARE(PRESENTE(pagina->findChild<QLabel *>(QStringLiteral("fechaReporte")))->text(), dia);
    }

    // Only the newest load lands: a late reply for a day no longer shown is dropped.
    void diaMasNuevoGana_data() { cargasprueba::ordenes(); }
    void diaMasNuevoGana() {
        QFETCH(bool, viejaTerminaDespues);
        reportar(server, Json::parse(R"({"resumen":{"total_vendido":1}})"));
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_VERIFY(!pagina->cargando());
        server.hold(kDiario);
        // This older load asks for 5 March and stays held at the server. The wait after it makes
        // sure that its request has arrived before the newer one is sent.
        auto vieja = pagina->cargar();
        QTRY_COMPARE(server.heldCount(kDiario), 1);
        reportar(server, Json::parse(R"({"resumen":{"total_vendido":2}})"));
        // To make the older load end last, holding stops here: the newer request passes straight
        // through while the older stays held. In the other order both are held and let go one at a
        // time.
        if (viejaTerminaDespues)
            server.stopHolding(kDiario);
        // Called directly because the day buttons are disabled while a load is running, so a click
        // could not start the second one.
        pagina->cambiarDia(1);
        if (viejaTerminaDespues) {
            QTRY_VERIFY(!pagina->cargando());
            QVERIFY(server.release(kDiario));
        } else {
            QTRY_COMPARE(server.heldCount(kDiario), 2);
            QVERIFY(server.release(kDiario));
        }
        // Waits until the older load has run to its end, so the checks below see any change it
        // made to the page. The task can only be moved, hence std::move.
        QCoro::waitFor(std::move(vieja));
        if (!viejaTerminaDespues) {
            // The older load has ended but the newer has not, so the page must still count as
            // loading; the end of a replaced load may not switch that off.
            QVERIFY(pagina->cargando());
            QVERIFY(server.release(kDiario));
        }
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), QStringLiteral("2026-03-06"));
        QCOMPARE(PRESENTE(pagina->findChild<QLabel *>(QStringLiteral("fechaReporte")))->text(), QStringLiteral("2026-03-06"));
        QCOMPARE(metricas(pagina).value(0), QStringLiteral("Vendido=$2.00"));
    }

    void loQueMuestra() {
        Json reporte = Json::parse(R"({"resumen":{"total_vendido":"1250.5","ganancia_estimada":300,"ventas":2.5,
            "unidades_vendidas":"abc"},"resumen_ia":"  Buen dia  ",
            "por_sucursal":[{"sucursal_nombre":"Centro","ventas":3,"total":100},{"ventas":"2","total":"50.25"}],
            "productos":[{"producto_nombre":"Paracetamol","unidades":4,"total":80,"existencia_actual":12},"no es mapa"],
            "stock_bajo":[{"nombre":"Ibuprofeno","existencia":2,"minimo":10}],
            "riesgos":["Caja sin cerrar"]})");
        reportar(server, reporte);
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_VERIFY(!pagina->cargando());
        // Numbers in text are read as numbers, so "1250.5" gives $1250.50. Counts are rounded to
        // whole ones, 2.5 to 3, and a text that is no number, "abc", gives 0.
        QCOMPARE(metricas(pagina), (QStringList{"Vendido=$1250.50", "Ganancia (servidor)=$300.00", "Tickets=3", "Unidades=0"}));
        QVERIFY(muestra(pagina, QStringLiteral("Buen dia")));
        // The total adds up the branches, 3 + 2 = 5 sales and 100 + 50.25 = $150.25, with the
        // second branch's figures given as text.
        QCOMPARE(valorDe(pagina, QStringLiteral("totalConsolidado")), QStringLiteral("5 venta(s) - $150.25"));
        QCOMPARE(lineasDe(pagina, QStringLiteral("seccionSucursales")),
                 (QStringList{"Centro|3 venta(s) - $100.00", "Sin sucursal|2 venta(s) - $50.25"}));
        // An entry that is not an object does not break the list: it still takes a line, with the
        // general name and zeros.
        QCOMPARE(lineasDe(pagina, QStringLiteral("seccionProductos")),
                 (QStringList{"Paracetamol|4 u - $80.00 - queda 12", "Producto|0 u - $0.00 - queda 0"}));
        QCOMPARE(lineasDe(pagina, QStringLiteral("seccionStockBajo")),
                 (QStringList{"Ibuprofeno|Existencia 2 / minimo 10"}));
        QCOMPARE(lineasDe(pagina, QStringLiteral("seccionRiesgos")), (QStringList{"- Caja sin cerrar"}));
        QVERIFY(muestra(pagina, QStringLiteral("Sin ventas por usuario.")));
        // Without "horarios" every line has no datum.
        QVERIFY(muestra(pagina, QStringLiteral("Al cierre: Sin dato")));
        QVERIFY(muestra(pagina, QStringLiteral("Sin dato - Sin dato")));
    }

    void sinResumenIa() {
        // A summary of nothing but spaces counts as none, so its section is left out while the
        // others stay.
        reportar(server, Json::parse(R"({"resumen_ia":"   "})"));
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_VERIFY(!pagina->cargando());
        QVERIFY(!pagina->findChild<QWidget *>(QStringLiteral("seccionResumenIa")));
        QVERIFY(pagina->findChild<QWidget *>(QStringLiteral("seccionHorarios")));
    }

    // Only the first 12 lines show; the consolidated total counts them all.
    void listasLimitadas() {
        Json reporte = Json::object();
        // Of 20 rows 12 are shown, but the total has to say 20 sales and $200.00; summing only the
        // visible ones would give 12 and $120.00. The 13 users go just one over the limit.
        reporte["por_sucursal"] = filas(20, "sucursal_nombre");
        reporte["por_usuario"] = filas(13, "usuario_nombre");
        reportar(server, reporte);
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(lineasDe(pagina, QStringLiteral("seccionSucursales")).size(), 12);
        QCOMPARE(lineasDe(pagina, QStringLiteral("seccionUsuarios")).size(), 12);
        QCOMPARE(valorDe(pagina, QStringLiteral("totalConsolidado")), QStringLiteral("20 venta(s) - $200.00"));
    }

    void enteros_data() {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<qint64>("esperado");
        // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3, and the text "2.5" gives
        // the same as the number.
        QTest::newRow("decimal") << "2.5" << qint64(3);
        QTest::newRow("texto decimal") << "\"2.5\"" << qint64(3);
        QTest::newRow("negativo") << "-2.5" << qint64(-3);
        QTest::newRow("texto") << "\"abc\"" << qint64(0);
        QTest::newRow("entero en texto") << "\" 7 \"" << qint64(7);
        QTest::newRow("falta") << "null" << qint64(0);
        // A value beyond the range of qint64 gives 0. It has to be caught before the conversion,
        // since converting such a double to an integer is undefined in C++.
        QTest::newRow("enorme") << "1e300" << qint64(0);
    }
    void enteros() {
        QFETCH(QString, valor);
        QFETCH(qint64, esperado);
        QCOMPARE(ReportesDiariosPage::entero(Json::parse(valor.toStdString())), esperado);
    }

    // A failed load shows the empty state with the reply's text; the PDF stays off.
    void cargaFallida() {
        server.on("GET", kDiario, ScriptedReply::json(Json{{"ok", false}, {"error", "Sin datos del dia"}}, 500));
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_VERIFY(!pagina->cargando());
        QVERIFY(pagina->findChild<QWidget *>(QStringLiteral("estadoVacio")));
        QVERIFY(!pagina->error().isEmpty());
        QVERIFY(muestra(pagina, pagina->error()));
        // With no report loaded there is nothing to export, so both PDF buttons stay off, while
        // the refresh button stays on as the way to try again.
        QVERIFY(!PRESENTE(boton(pagina, QStringLiteral("botonPdf")))->isEnabled());
        QVERIFY(!PRESENTE(boton(pagina, QStringLiteral("accionExportarPdf")))->isEnabled());
        QVERIFY(PRESENTE(boton(pagina, QStringLiteral("accionActualizar")))->isEnabled());
    }

    void botonesDuranteLaCarga() {
        reportar(server, Json::parse(R"({"resumen":{}})"));
        // Held before the page is opened, because its first load starts then and could otherwise
        // end before the buttons are looked at.
        server.hold(kDiario);
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_COMPARE(server.heldCount(kDiario), 1);
        for (const QString &nombre :
             {QStringLiteral("diaAnterior"), QStringLiteral("diaSiguiente"), QStringLiteral("botonHoy"),
              QStringLiteral("botonPdf"), QStringLiteral("accionActualizar"), QStringLiteral("accionExportarPdf")})
            QVERIFY2(!PRESENTE(boton(pagina, nombre))->isEnabled(), qPrintable(nombre));
        server.release(kDiario);
        QTRY_VERIFY(!pagina->cargando());
        QVERIFY(PRESENTE(boton(pagina, QStringLiteral("botonPdf")))->isEnabled());
        QVERIFY(PRESENTE(boton(pagina, QStringLiteral("diaAnterior")))->isEnabled());
    }

    // The PDF of the day shown goes to the dialog under the day's name.
    void pdfDelDia() {
        reportar(server, Json::parse(R"({"resumen":{}})"));
        server.on("GET", kPdf, ScriptedReply::raw(200, "%PDF-1.4 prueba", "application/pdf"));
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_VERIFY(!pagina->cargando());
        // Moves off today first, so the PDF request and the file name are shown to follow the day
        // on the page and not the clock.
        PRESENTE(boton(pagina, QStringLiteral("diaAnterior")))->click();
        QTRY_VERIFY(!pagina->cargando());
        PRESENTE(boton(pagina, QStringLiteral("botonPdf")))->click();
        QTRY_COMPARE(dialogo->veces, 1);
        QCOMPARE(server.last().path, kPdf);
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), QStringLiteral("2026-03-04"));
        QCOMPARE(dialogo->nombre, QStringLiteral("boticel_reporte_2026-03-04.pdf"));
        QCOMPARE(dialogo->bytes, QByteArray("%PDF-1.4 prueba"));
        // The export ends a little after the dialog returns, so the flag is waited for and not
        // read at once.
        QTRY_VERIFY(!pagina->exportando());
    }

    // One download at a time; a refused one shows its text and keeps the report.
    void pdfUnoALaVezYFallo() {
        reportar(server, Json::parse(R"({"resumen":{"total_vendido":10}})"));
        server.on("GET", kPdf, ScriptedReply::json(Json{{"ok", false}, {"error", "PDF no disponible"}}, 500));
        // Only the PDF route is held; the report loads as usual and the download stays open for
        // the checks in between.
        server.hold(kPdf);
        Ventana ventana;
        auto [pagina, dialogo] = abrir(ventana);
        QTRY_VERIFY(!pagina->cargando());
        PRESENTE(boton(pagina, QStringLiteral("accionExportarPdf")))->click();
        QTRY_COMPARE(server.heldCount(kPdf), 1);
        QVERIFY(pagina->exportando());
        QVERIFY(!PRESENTE(boton(pagina, QStringLiteral("botonPdf")))->isEnabled());
        // The button is disabled, so the second export is called directly. It has to return at
        // once: the first is still held, and a second request would leave this wait without a
        // reply. The count of one request below confirms it.
        QCoro::waitFor(pagina->exportarPdf());
        server.release(kPdf);
        QTRY_VERIFY(!pagina->exportando());
        QCOMPARE(server.count(kPdf), 1);
        QTRY_COMPARE(snack(pagina), QStringLiteral("PDF no disponible"));
        // A refused download never opens the dialog. Its error goes to a message, the report's
        // $10.00 stays on the page, and the PDF button comes back for another try.
        QCOMPARE(dialogo->veces, 0);
        QVERIFY(muestra(pagina, QStringLiteral("$10.00")));
        QVERIFY(PRESENTE(boton(pagina, QStringLiteral("botonPdf")))->isEnabled());
    }
};

BOTICEL_PRUEBA_MAIN(TestReporteDiario)
#include "test_reporte_diario.moc"
