// The sales section's day panels and the reports section, on the real
// dashboard against the stand-in: the closing panel's figures and states,
// the closing from its button, the panels each right shows and their
// stacking, and the report handed to the assistant's chat.

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/venta/caja_dia_pc.h"
#include "pages/venta/corte_caja_panel.h"
#include "pages/venta/paneles_dia_venta.h"
#include "pages/venta/seccion_reportes.h"
#include "pages/venta/venta_pc.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/impresion/ticket_print_service.h"
#include "support/widgets_prueba.h"
#include "venta_prueba.h"
#include "widgets/dashboard_kit.h"
#include "widgets/texto_recortado.h"
#include "support/principal_pruebas.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

Json sucursales() {
    return Json::array({Json{{"id", 2}, {"nombre", "Centro"}}});
}

// A cashier with both the selling and the closing right. The closing panel needs the second one:
// panelesPorPermiso shows that a cashier without it gets no panelCorteCaja, and panel() would then
// find nothing.
Json conCorte() {
    return tablero::usuario(
        {{"rol", "cajero"}, {"nombre", "Rosa"}, {"puede_vender", true}, {"puede_corte_caja", true}});
}

QStringList nombres(const QList<QWidget *> &piezas) {
    QStringList n;
    for (const QWidget *p : piezas)
        n << p->objectName();
    return n;
}

// Shared by the scripts, the holds and the counts: a path spelt differently in one of them would
// make a count of 0 pass for the wrong reason.
const QString kResumen = QStringLiteral("/api/corte-caja/resumen-hoy");
const QString kCerrar = QStringLiteral("/api/corte-caja/cerrar");
const QString kSalud = QStringLiteral("/api/health");

// The colour a figure's value is painted in, from its style sheet.
QColor colorVisto(QLabel *valor) {
    // Qt puts the style sheet's colours into a widget's palette when it polishes the widget, which
    // may not have happened before the first paint. Without this call the palette could still hold
    // the default colour.
    valor->ensurePolished();
    return valor->palette().color(valor->foregroundRole());
}

} // namespace

class TestPanelesDia final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;
    // Held here, not in each test, so the lookup helpers can reach it and cleanup can destroy it
    // also after a check that failed and left its test early.
    std::unique_ptr<PcDashboardPage> pagina;

    CorteCajaPanel *panel() const { return pagina->findChild<CorteCajaPanel *>(); }
    template <typename T = QWidget> T *hijo(const char *nombre) const {
        return pagina->findChild<T *>(QString::fromLatin1(nombre));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }

    void cleanup() {
        // The page goes first: while it lives it may still send requests, and these would meet a
        // server without its scripts or be counted in the next test. After the wait the scripts
        // and the recorded requests are cleared, and the environment is pointed at the server
        // again.
        pagina.reset();
        tablero::asentar();
        server.reset();
        server.clearRequests();
        QVERIFY(testenv::usarServidor(server));
        const QSqlDatabase db = VentasOfflineDb::database();
        // The offline sales lie in a database that outlives the page. Rows left by
        // tresPendientesEnRojoYEnLaPregunta would otherwise still be pending in later tests.
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM ventas_offline"));
    }

    void resumenVacio() {
        pagina = ventaprueba::enVentas(conCorte(), sucursales());
        QVERIFY(panel());
        QCOMPARE(PRESENTE(panel())->valor(QStringLiteral("Ventas"))->text(), QStringLiteral("0"));
        QCOMPARE(PRESENTE(panel())->valor(QStringLiteral("Caja"))->text(), QStringLiteral("$0.00"));
        QCOMPARE(PRESENTE(panel())->valor(QStringLiteral("Efectivo"))->text(), QStringLiteral("$0.00"));
        QCOMPARE(PRESENTE(panel())->valor(QStringLiteral("Pend."))->text(), QStringLiteral("0"));
        // The colour is checked twice: through the panel's own colorDe and through the palette the
        // polished label paints with, so the second check holds whatever way colorDe works.
        QCOMPARE(CorteCajaPanel::colorDe(PRESENTE(panel())->valor(QStringLiteral("Pend."))), QColor(0xFF059669));
        QCOMPARE(colorVisto(PRESENTE(panel())->valor(QStringLiteral("Pend."))), QColor(0xFF059669));
        QVERIFY(PRESENTE(hijo<QLineEdit>("observacionesCorte"))->isEnabled());
        QVERIFY(PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->isEnabled());
        QCOMPARE(PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->text(), QStringLiteral("Cerrar caja"));
        QVERIFY(!PRESENTE(hijo("avisoCorte"))->isVisible());
    }

    void resumenCerrado() {
        pagina = ventaprueba::enVentas(conCorte(), sucursales());
        // The summary is written straight into the state, so the figures do not depend on a
        // request, and notificar makes the panel read it. It carries an id and no "estado", and
        // the panel still reads as closed: 150.5 becomes "$150.50" and the id goes into the notice
        // as "Corte #12".
        pagina->estado().resumenCorteHoy = Json{{"id", 12}, {"ventas", 3}, {"total", 150.5}, {"efectivo", 50}};
        pagina->estado().notificar(PcDashboardPageState::Parte::caja);
        QCOMPARE(PRESENTE(panel())->valor(QStringLiteral("Ventas"))->text(), QStringLiteral("3"));
        QCOMPARE(PRESENTE(panel())->valor(QStringLiteral("Caja"))->text(), QStringLiteral("$150.50"));
        QCOMPARE(PRESENTE(panel())->valor(QStringLiteral("Efectivo"))->text(), QStringLiteral("$50.00"));
        QVERIFY(PRESENTE(hijo("avisoCorte"))->isVisible());
        QCOMPARE(PRESENTE(hijo<QLabel>("textoAvisoCorte"))->text(),
                 QStringLiteral("El corte del dia ya fue guardado. Corte #12"));
        QCOMPARE(PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->text(), QStringLiteral("Cerrada"));
        QVERIFY(!PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->isEnabled());
        QVERIFY(!PRESENTE(hijo<QLineEdit>("observacionesCorte"))->isEnabled());
        QVERIFY(PRESENTE(hijo<QPushButton>("imprimirCorte"))->isEnabled());
    }

    // A key in the sale search leaves the closing's buttons as they are: an
    // icon set again lays the panel and the section around it out anew.
    void teclaEnLaBusquedaNoTocaLosBotones() {
        pagina = ventaprueba::enVentas(conCorte(), sucursales());
        QPushButton *cerrar = PRESENTE(hijo<QPushButton>("cerrarCajaPc"));
        QPushButton *imprimir = PRESENTE(hijo<QPushButton>("imprimirCorte"));
        // A freshly built icon gets a new cache key even when it looks the same, so equal keys
        // before and after the typing show that the buttons did not get new icons.
        const qint64 iconoCerrar = cerrar->icon().cacheKey();
        const qint64 iconoImprimir = imprimir->icon().cacheKey();
        QTest::keyClicks(PRESENTE(hijo<QLineEdit>("busquedaVenta")), QStringLiteral("pa"));
        // Proves that the keys did reach the state; without it the unchanged icons below would
        // prove nothing.
        QCOMPARE(pagina->estado().busquedaVenta, QStringLiteral("pa"));
        QCOMPARE(cerrar->icon().cacheKey(), iconoCerrar);
        QCOMPARE(imprimir->icon().cacheKey(), iconoImprimir);
        QCOMPARE(cerrar->text(), QStringLiteral("Cerrar caja"));
    }

    void tresPendientesEnRojoYEnLaPregunta() {
        // A sale sent while the test runs loses its connection and gets no answer, so the three
        // rows stay pending.
        server.on("POST", QStringLiteral("/api/ventas/registrar"), ScriptedReply::dropped());
        for (int i = 0; i < 3; ++i)
            QVERIFY(VentasOfflineDb::agregarPendiente(Json{{"uuid_venta_local", "u" + std::to_string(i)},
                                                           {"farmacia_id", 3},
                                                           {"total", 10},
                                                           {"items", Json::array()}}) > 0);
        pagina = ventaprueba::enVentas(conCorte(), sucursales());
        // The rows went into the database without the page: first the queue is read into the
        // state, then the notice lets the panel show it. In the other order the panel could draw
        // the old count.
        pagina->mostrador().cobro.recargarColaVentasOffline();
        pagina->estado().notificar(PcDashboardPageState::Parte::venta);
        QCOMPARE(PRESENTE(panel())->valor(QStringLiteral("Pend."))->text(), QStringLiteral("3"));
        QCOMPARE(CorteCajaPanel::colorDe(PRESENTE(panel())->valor(QStringLiteral("Pend."))), QColor(0xFFDC2626));
        QCOMPARE(colorVisto(PRESENTE(panel())->valor(QStringLiteral("Pend."))), QColor(0xFFDC2626));

        PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->click();
        QDialog *dialogo = nullptr;
        // QTRY_VERIFY evaluates its expression again at each try, so the dialog is looked up until
        // it exists and is visible, and the pointer keeps the last find.
        QTRY_VERIFY((dialogo = pagina->findChild<QDialog *>(QStringLiteral("preguntaCerrarCaja"))) &&
                    dialogo->isVisible());
        const QString texto = PRESENTE(dialogo->findChild<QLabel *>(QStringLiteral("textoDialogo")))->text();
        QVERIFY2(texto.contains(QStringLiteral("Hay 3 venta(s) offline sin enviar")), qPrintable(texto));
        PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("cancelar")))->click();
        // Cancelling has to end the closing altogether: the flag falls, the button can be pressed
        // again, and no closing was sent.
        QTRY_VERIFY(!pagina->estado().cerrandoCaja && PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->isEnabled());
        QCOMPARE(server.count(kCerrar), 0);
    }

    void cerrarDesdeElBoton() {
        // The close reloads the dashboard: offline, with no products, it
        // would show its error view in place of the section.
        server.on("GET", kSalud, ScriptedReply::json(Json{{"ok", true}}));
        tablero::recargaSinCambios(server);
        // The summary read after the closing says "cerrada" and carries the total of 77, which the
        // printed ticket must show as "$77.00".
        server.on("GET", kResumen,
                  ScriptedReply::json(
                      Json{{"ok", true}, {"resumen", {{"estado", "cerrada"}, {"corte_id", 9}, {"total", 77}}}}));
        server.on("POST", kCerrar, ScriptedReply::json(Json{{"ok", true}}));
        pagina = ventaprueba::enVentas(conCorte(), sucursales());
        pagina->ciclo().setSigueMostrado([] { return true; });
        // The page and the test share this dialog: the page prints into it, and the test reads the
        // texts of each print from impresos.
        auto captura = std::make_shared<ventaprueba::DialogoCaptura>();
        pagina->impresion().usarDialogo(captura);
        QTest::keyClicks(PRESENTE(hijo<QLineEdit>("observacionesCorte")), QStringLiteral("Sin faltantes"));
        PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->click();
        QDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = pagina->findChild<QDialog *>(QStringLiteral("preguntaCerrarCaja"))) &&
                    dialogo->isVisible());
        PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("cerrarCaja")))->click();
        QTRY_COMPARE(server.count(kCerrar), 1);
        QTRY_COMPARE(captura->impresos.size(), 1);
        QCOMPARE(json::texto(json::campo(server.requestsTo(kCerrar).first().json(), "observaciones")),
                 QStringLiteral("Sin faltantes"));
        const QStringList textos = captura->impresos.first();
        QVERIFY2(textos.contains(QStringLiteral("$77.00")), qPrintable(textos.join(QLatin1Char('|'))));
        // Checked once the reload has landed, however fast it was.
        QTRY_VERIFY(server.sentCount(kSalud) >= 1 && !pagina->estado().cargando);
        QTRY_VERIFY(PRESENTE(hijo<QLineEdit>("observacionesCorte"))->text().isEmpty());
        QTRY_COMPARE(PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->text(), QStringLiteral("Cerrada"));
    }

    // A summary asked for before the closing, by the panel's "Actualizar"
    // or by a full load, lands after the read that showed the closing kept
    // (its own answer lost): the panel still reads "Cerrada" and a press
    // sends no second closing.
    void resumenAnteriorTrasElCierre_data() {
        QTest::addColumn<bool>("cargaCompleta");
        QTest::newRow("actualizar del panel") << false;
        QTest::newRow("carga completa") << true;
    }
    void resumenAnteriorTrasElCierre() {
        QFETCH(bool, cargaCompleta);
        server.on("GET", kSalud, ScriptedReply::json(Json{{"ok", true}}));
        tablero::recargaSinCambios(server);
        // The server keeps the closing and loses its answer; the summary
        // reads as the register is when the request arrives.
        auto cerrada = std::make_shared<bool>(false);
        // Both handlers hold the same flag through a shared pointer, since the server keeps them
        // until cleanup resets it, after the locals of this test are gone.
        server.on("POST", kCerrar, [cerrada](const RecordedRequest &) {
            *cerrada = true;
            return ScriptedReply::dropped();
        });
        server.on("GET", kResumen, [cerrada](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", true},
                                            {"resumen", *cerrada ? Json{{"estado", "cerrada"}, {"corte_id", 9}}
                                                                 : Json{{"estado", "abierta"}, {"total", 77}}}});
        });
        pagina = ventaprueba::enVentas(conCorte(), sucursales());
        pagina->ciclo().setSigueMostrado([] { return true; });
        // From here the first summary is kept back with the register still open. heldCount makes
        // sure it has arrived before the closing starts; stopHolding then lets later summaries
        // through while this one stays held, as the closing needs its own read to learn that the
        // register is closed.
        server.hold(kResumen);
        auto anterior =
            cargaCompleta ? pagina->ciclo().cargarTodo() : CajaDiaPc::de(*pagina).corte.cargarResumenCortePc();
        QTRY_COMPARE(server.heldCount(kResumen), 1);
        server.stopHolding(kResumen);
        PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->click();
        QDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = pagina->findChild<QDialog *>(QStringLiteral("preguntaCerrarCaja"))) &&
                    dialogo->isVisible());
        PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("cerrarCaja")))->click();
        // The closing's own answer was dropped, so it is the summary read afterwards that tells
        // the page the register is closed.
        QTRY_COMPARE(PRESENTE(hijo<QPushButton>("cerrarCajaPc"))->text(), QStringLiteral("Cerrada"));
        QCOMPARE(server.count(kCerrar), 1);

        // Now the old answer, "abierta" with 77, lands last. Waiting for its task and letting the
        // page settle gives it time to overwrite the closed summary before the checks.
        QVERIFY(server.release(kResumen));
        QCoro::waitFor(std::move(anterior));
        tablero::asentar();
        QVERIFY(venta::cajaCerradaHoyPc(pagina->estado().resumenCorteHoy));
        QPushButton *cerrar = PRESENTE(hijo<QPushButton>("cerrarCajaPc"));
        QCOMPARE(cerrar->text(), QStringLiteral("Cerrada"));
        QVERIFY(!cerrar->isEnabled());
        // Called directly, because a disabled button takes no click: the method itself has to
        // refuse a register closed today. It ends without a question and the count of closings
        // stays at 1.
        QCoro::waitFor(CajaDiaPc::de(*pagina).corte.cerrarCajaPc());
        QVERIFY(!pagina->findChild<QDialog *>(QStringLiteral("preguntaCerrarCaja")));
        QCOMPARE(server.count(kCerrar), 1);
    }

    void panelesPorPermiso_data() {
        QTest::addColumn<Json>("quien");
        QTest::addColumn<QStringList>("paneles");
        // The lists are compared in order. The right to close the register adds panelCorteCaja at
        // the front and leaves the other two as they are.
        QTest::newRow("solo vender") << tablero::cajero() << QStringList{"panelDevoluciones", "panelResumenDia"};
        QTest::newRow("corte de caja") << conCorte()
                                       << QStringList{"panelCorteCaja", "panelDevoluciones", "panelResumenDia"};
    }
    void panelesPorPermiso() {
        QFETCH(Json, quien);
        QFETCH(QStringList, paneles);
        pagina = ventaprueba::enVentas(quien, sucursales());
        auto *inferiores = pagina->findChild<PanelesInferioresVenta *>();
        QVERIFY(inferiores);
        QCOMPARE(nombres(inferiores->paneles()), paneles);
    }

    void apilaHasta1200() {
        ApiService::aplicarUsuarioActual(conCorte());
        pagina = tablero::abrir();
        // Built as a window of its own, so its width can be set directly. It is local and uses the
        // page, which lives on until cleanup, so it goes first.
        PanelesInferioresVenta ancho(*pagina, true);
        ancho.resize(1199, 600);
        ancho.show();
        // The window system applies a new size in its own time, so the check of the stacking waits
        // for the real width. 1199 is the last stacked width and 1200 the first in a row.
        QTRY_COMPARE(ancho.width(), 1199);
        QVERIFY(!ancho.enFila());
        QVERIFY(ancho.paneles()[1]->geometry().top() > ancho.paneles()[0]->geometry().bottom());
        ancho.resize(1200, 600);
        QTRY_VERIFY(ancho.enFila());
        QTRY_COMPARE(ancho.paneles()[1]->geometry().top(), ancho.paneles()[0]->geometry().top());
        // With the wide flag off the panels stack again although the width is still 1200: a row
        // needs both.
        ancho.setAncho(false);
        QTRY_VERIFY(!ancho.enFila());
    }

    void resumenDelDiaSinCanceladas() {
        pagina = ventaprueba::enVentas(conCorte(), sucursales());
        // The cancelled 40 counts nowhere: with it the gross would read $140.00 and the
        // transactions 2. The estimated profit of $26.00 belongs to the $100.00 that remain.
        pagina->estado().historialVentas = Json::array(
            {Json{{"total", 100}, {"metodo_pago", "Efectivo"}}, Json{{"total", 40}, {"estado", "cancelada"}}});
        pagina->estado().notificar(PcDashboardPageState::Parte::caja);
        QCOMPARE(PRESENTE(hijo<QLabel>("ventasBrutasDia"))->text(), QStringLiteral("$100.00"));
        QCOMPARE(PRESENTE(hijo<QLabel>("ventasNetasDia"))->text(), QStringLiteral("$100.00"));
        QCOMPARE(PRESENTE(hijo<QLabel>("transaccionesDia"))->text(), QStringLiteral("1"));
        QCOMPARE(PRESENTE(hijo<QLabel>("descuentosDia"))->text(), QStringLiteral("$0.00"));
        QCOMPARE(PRESENTE(hijo<QLabel>("gananciaEstimadaDia"))->text(), QStringLiteral("$26.00"));
    }

    void enviarAlChatDosVeces() {
        pagina = tablero::enSeccion(PcSection::reportes, tablero::administrador());
        pagina->estado().chatIaFlotanteAbierto = true;
        pagina->estado().chatIaFlotanteMinimizado = false;
        pagina->estado().notificar(PcDashboardPageState::Parte::asistente);
        // Counted after the chat is open, as the list may already hold messages; the two presses
        // must add exactly two, so the second is not dropped as a repeat.
        const auto antes = pagina->estado().mensajesChatIa.size();
        QVERIFY(pagina->iaFlotante()->panelAbierto());
        PRESENTE(hijo<QPushButton>("enviarResumenAlChat"))->click();
        tablero::asentar();
        PRESENTE(hijo<QPushButton>("enviarResumenAlChat"))->click();
        QCOMPARE(pagina->estado().mensajesChatIa.size(), antes + 2);
        // The reference points into the list of messages, so it is read before the wait below,
        // during which the list could grow.
        const IaChatMessage &ultimo = pagina->estado().mensajesChatIa.back();
        QVERIFY(!ultimo.esUsuario && !ultimo.esError);
        QVERIFY(ultimo.texto.startsWith(QStringLiteral("Informe diario ")));
        QCOMPARE(ultimo.texto, PRESENTE(hijo<QLabel>("textoResumenIa"))->text());
        QTRY_COMPARE(pagina->iaFlotante()->mensajesMostrados(), static_cast<int>(antes + 2));
    }

    void seccionReportesSinVentas() {
        pagina = tablero::enSeccion(PcSection::reportes, tablero::administrador());
        auto *seccion = pagina->findChild<SeccionReportes *>();
        QVERIFY(seccion);
        auto *badge = seccion->findChild<dashboard::BigBadge *>();
        QVERIFY(badge);
        QCOMPARE(badge->etiqueta()->texto(), QStringLiteral("Hoy $0.00"));
        QVERIFY(hijo<QPushButton>("exportarPdfDia"));
    }
};

BOTICEL_PRUEBA_MAIN(TestPanelesDia)
#include "test_paneles_dia.moc"
