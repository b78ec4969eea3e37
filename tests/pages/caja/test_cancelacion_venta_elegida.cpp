// The cancellations page on one sale: opened from a sale's detail it shows
// that sale first (also when it is not among the latest), its reason dialog
// names the sale it is for, and its buttons wear the program's styles.

#include "pages/caja/cancelaciones_page.h"
#include "pages/caja/detalle_venta_page.h"
#include "registros_prueba.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "support/widgets_prueba.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

using namespace registrosprueba;

namespace {

const QString kReglas = QStringLiteral("/api/configuracion/modulo/cancelaciones_devoluciones/1");

QDialog *dialogoMotivo() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w);
            d && d->objectName() == QLatin1String("dialogoMotivo") && d->isVisible())
            return d;
    }
    return nullptr;
}

QStringList tarjetasEnOrden(const QWidget *pagina) {
    QStringList nombres;
    for (const QWidget *w : pagina->findChildren<QWidget *>()) {
        if (w->objectName().startsWith(QLatin1String("venta_")) && w->isVisible())
            nombres << w->objectName();
    }
    return nombres;
}

} // namespace

class TestCancelacionVentaElegida final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::unique_ptr<QTemporaryDir> carpeta;
    // The sales below are an hour or two old: within the rules' time limits.
    RelojFijo reloj{QDateTime(QDate(2026, 3, 5), QTime(12, 0))};

private Q_SLOTS:
    void init() {
        LocalDb::cerrarTodas();
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(usarEntorno(server, *carpeta));
        ApiService::aplicarUsuarioActual(administrador());
        server.reset();
        server.on("GET", kReglas, ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"pedir_motivo", true}}}}));
        Json lista = Json::parse(R"([{"id":11,"cliente_nombre":"Luis","fecha":"2026-03-05 10:00","total":"120.5"},
                                     {"id":12,"cliente_nombre":"Eva","fecha":"2026-03-05 11:00","total":"80"}])");
        for (Json &v : lista)
            v["farmacia_id"] = 1;
        server.on("GET", QStringLiteral("/api/ventas/historial"),
                  ScriptedReply::json(Json{{"ok", true}, {"ventas", lista}}));
    }
    void cleanup() { ApiService::aplicarUsuarioActual(Json()); }

    void motivoNombraLaVenta() {
        Ventana ventana;
        auto *pagina = ventana.abrir(new CancelacionesOperacionPage);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->cargando(), 10000);
        for (const char *nombre : {"botonDetalle", "botonDevolver"})
            QVERIFY2(!PRESENTE(boton(pagina, QString::fromLatin1(nombre)))->styleSheet().isEmpty(), nombre);
        QWidget *carta = pagina->findChild<QWidget *>(QStringLiteral("venta_12"));
        QVERIFY(carta);
        PRESENTE(carta->findChild<QPushButton *>(QStringLiteral("botonCancelar")))->click();
        QDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = dialogoMotivo()) != nullptr);
        auto *cual = dialogo->findChild<QLabel *>(QStringLiteral("motivoVenta"));
        QVERIFY(cual);
        QCOMPARE(cual->text(), QStringLiteral("Venta #12 - $80.00 - Eva"));
        for (const char *nombre : {"motivoCerrar", "motivoContinuar"})
            QVERIFY2(!PRESENTE(dialogo->findChild<QPushButton *>(QString::fromLatin1(nombre)))->styleSheet().isEmpty(), nombre);
        dialogo->reject();
        QTRY_VERIFY(!dialogoMotivo());
        QCOMPARE(server.writes().size(), 0);
    }

    void desdeElDetalleAbreEsaVenta_data() {
        QTest::addColumn<qint64>("venta");
        QTest::newRow("entre las recientes") << qint64(12);
        QTest::newRow("fuera de las recientes") << qint64(40);
    }

    void desdeElDetalleAbreEsaVenta() {
        QFETCH(qint64, venta);
        server.on("GET", QStringLiteral("/api/ventas/detalle/%1").arg(venta),
                  ScriptedReply::json(Json{{"ok", true},
                                           {"venta", Json{{"id", venta},
                                                          {"cliente_nombre", "Eva"},
                                                          {"total", 80},
                                                          {"farmacia_id", 1},
                                                          {"estado", "completada"}}},
                                           {"productos", Json::array()}}));
        Ventana ventana;
        auto *detalle = ventana.abrir(new DetalleVentaPage(venta));
        QPushButton *cancelarODevolver = nullptr;
        QTRY_VERIFY((cancelarODevolver = boton(detalle, QStringLiteral("cancelarODevolver"))) != nullptr);
        cancelarODevolver->click();
        CancelacionesOperacionPage *pagina = nullptr;
        QTRY_VERIFY((pagina = qobject_cast<CancelacionesOperacionPage *>(ventana.host->current())) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->cargando(), 10000);
        QCOMPARE(pagina->ventaEnfocadaId(), venta);
        QTRY_COMPARE(tarjetasEnOrden(pagina).value(0), QStringLiteral("venta_%1").arg(venta));
        const QStringList orden = tarjetasEnOrden(pagina);
        QCOMPARE(orden.count(QStringLiteral("venta_%1").arg(venta)), 1);
        QVERIFY(orden.contains(QStringLiteral("venta_11")));
    }
};

BOTICEL_PRUEBA_MAIN(TestCancelacionVentaElegida)
#include "test_cancelacion_venta_elegida.moc"
