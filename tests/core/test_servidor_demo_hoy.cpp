// The sample pharmacy's day at any hour: its sales of today are today's just
// after midnight as at midday, in the same order, and every figure of today
// (the home view, the closing, the daily report, the board) counts them; the
// register never opened later than now.

#include "support/demo_firmado.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"

#include "core/dinero.h"
#include "core/lectores.h"

#include <QTest>

namespace {

using demoprueba::Firmado;

// The sample's four sales of today that stand (a fifth one is cancelled).
constexpr qint64 kVentasDeHoy = 4;
const Dinero kTotalDeHoy = Dinero::leer(Json(267.0));

QTime horaDe(const QString &texto) {
    return QTime::fromString(texto, QStringLiteral("HH:mm"));
}

} // namespace

class TestServidorDemoHoy final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void ventasDeHoyACualquierHora_data() {
        QTest::addColumn<QDateTime>("ahora");
        QTest::newRow("medianoche") << QDateTime(QDate(2026, 3, 5), QTime(0, 0));
        QTest::newRow("00:01") << QDateTime(QDate(2026, 3, 5), QTime(0, 1));
        QTest::newRow("00:40") << QDateTime(QDate(2026, 3, 5), QTime(0, 40));
        QTest::newRow("04:59:59") << QDateTime(QDate(2026, 3, 5), QTime(4, 59, 59));
        QTest::newRow("12:00") << QDateTime(QDate(2026, 3, 5), QTime(12, 0));
        QTest::newRow("23:59:58") << QDateTime(QDate(2026, 3, 5), QTime(23, 59, 58));
        QTest::newRow("fin de año") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
        QTest::newRow("año nuevo") << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 30));
    }
    void ventasDeHoyACualquierHora() {
        QFETCH(QDateTime, ahora);
        const RelojFijo reloj(ahora);
        Firmado sesion(server, ServidorDemo::cajero());

        // Every sample sale is of today, none after now, the newest first.
        const Json historial = sesion.leer("GET", QStringLiteral("/api/ventas/historial"))["ventas"];
        QCOMPARE(historial.size(), std::size_t(5));
        QDateTime anterior = ahora;
        for (const Json &v : historial) {
            const QDateTime fecha = QDateTime::fromString(lectores::_texto(v["fecha"]), Qt::ISODate);
            QVERIFY2(fecha.date() == ahora.date() && fecha <= anterior, qPrintable(lectores::_texto(v["fecha"])));
            anterior = fecha;
        }

        const Json resumen = sesion.leer("GET", QStringLiteral("/api/corte-caja/resumen-hoy"))["resumen"];
        QCOMPARE(lectores::_entero(resumen["numero_ventas"]), kVentasDeHoy);
        QCOMPARE(Dinero::leer(resumen["total_vendido"]), kTotalDeHoy);
        // "Caja abierta desde": not later than now, nor than the first sale.
        const QTime apertura = horaDe(lectores::_texto(resumen["hora_apertura"]));
        QVERIFY(apertura.isValid());
        QVERIFY(apertura <= ahora.time());
        QVERIFY(apertura <= anterior.time());

        const Json reporte = sesion.leer("GET", QStringLiteral("/api/reportes/diario"))["reporte"];
        QCOMPARE(lectores::_entero(reporte["resumen"]["ventas"]), kVentasDeHoy);
        QCOMPARE(reporte["productos"].size(), std::size_t(kVentasDeHoy));
        QVERIFY(horaDe(lectores::_texto(reporte["horarios"]["apertura_dia"])) <= ahora.time());

        const Json inicio = sesion.leer("GET", QStringLiteral("/api/inicio/resumen-completo/1"))["resumen"];
        QCOMPARE(lectores::_entero(inicio["tickets_hoy"]), kVentasDeHoy);
        QCOMPARE(Dinero::leer(inicio["ventas_hoy"]), kTotalDeHoy);

        // The board is the administrator's.
        Firmado admin(server);
        const Json tablero = admin.leer("GET", QStringLiteral("/api/multisucursal/tablero"))["tablero"];
        QCOMPARE(Dinero::leer(tablero["resumen"]["ventas_hoy"]), kTotalDeHoy);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoHoy)
#include "test_servidor_demo_hoy.moc"
