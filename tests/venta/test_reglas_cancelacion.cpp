// The cancellation rules as the cancellations page applies them: the time
// limits read as whole numbers and a sale's age held against them.

#include "venta/reglas_cancelacion.h"
#include "support/principal_pruebas.h"

#include <QTest>

class TestReglasCancelacion final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A zone with a change of clock: limits count real hours and calendar days.
#ifdef Q_OS_WIN
        // Qt reads local time through the C runtime, which knows only this form.
        qputenv("TZ", "PST8PDT");
#else
        qputenv("TZ", "America/Tijuana");
#endif
        tzset();
    }

    void limites_data() {
        QTest::addColumn<Json>("valor");
        QTest::addColumn<qint64>("horas"); // -1: unreadable
        QTest::newRow("entero") << Json(48) << qint64(48);
        QTest::newRow("decimal entero") << Json(24.0) << qint64(24);
        QTest::newRow("texto entero") << Json(" 48 ") << qint64(48);
        QTest::newRow("texto decimal entero") << Json("24.0") << qint64(24);
        QTest::newRow("cero") << Json(0) << qint64(0);
        QTest::newRow("medio") << Json(48.5) << qint64(-1);
        QTest::newRow("texto medio") << Json("1.5") << qint64(-1);
        QTest::newRow("24h") << Json("24h") << qint64(-1);
        QTest::newRow("bandera") << Json(true) << qint64(-1);
        QTest::newRow("enorme") << Json(1e300) << qint64(-1);
        QTest::newRow("nulo") << Json(nullptr) << qint64(-1);
    }
    void limites() {
        QFETCH(Json, valor);
        QFETCH(qint64, horas);
        QCOMPARE(venta::limiteRegla(valor).value_or(-1), horas);
        QCOMPARE(venta::horasCancelacion(Json{{"horas_cancelacion", valor}}), horas < 0 ? 24 : horas);
        QCOMPARE(venta::diasDevolucion(Json{{"dias_devolucion", valor}}), horas < 0 ? 7 : horas);
    }

    void plazo_data() {
        QTest::addColumn<Json>("reglas");
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QDateTime>("ahora");
        QTest::addColumn<QString>("fuera");
        const QDateTime ahora(QDate(2026, 3, 9), QTime(10, 0));
        const QString cancelar = QStringLiteral("La venta supera el plazo para cancelar (24 h).");
        const QString devolver = QStringLiteral("La venta supera el plazo para devolver (7 dias).");
        QTest::newRow("dentro de 24 h") << Json::object() << "2026-03-08 11:00"
                                        << "cancelacion" << ahora << "";
        QTest::newRow("pasadas 24 h") << Json::object() << "2026-03-08 09:00"
                                      << "cancelacion" << ahora << cancelar;
        // On 2026-03-08 the clock skips from 02:00 to 03:00: 09:30 the day
        // before is 23.5 real hours before 10:00.
        QTest::newRow("horas reales sobre el cambio de hora")
            << Json::object() << "2026-03-07T09:30:00"
            << "cancelacion" << QDateTime(QDate(2026, 3, 8), QTime(10, 0)) << "";
        QTest::newRow("limite de texto decimal") << Json{{"horas_cancelacion", "48.0"}} << "2026-03-08 09:00"
                                                 << "cancelacion" << ahora << "";
        // 16:30 UTC is 09:30 here: 24.5 hours before.
        QTest::newRow("con zona") << Json::object() << "2026-03-08T16:30:00Z"
                                  << "cancelacion" << ahora << cancelar;
        QTest::newRow("devolucion en plazo") << Json::object() << "2026-03-02 11:00"
                                             << "devolucion" << ahora << "";
        QTest::newRow("devolucion fuera") << Json::object() << "2026-03-02 09:00"
                                          << "devolucion" << ahora << devolver;
        QTest::newRow("sin fecha: el servidor decide") << Json::object() << ""
                                                       << "cancelacion" << ahora << "";
        QTest::newRow("fecha ilegible") << Json::object() << "ayer"
                                        << "devolucion" << ahora << "";
        QTest::newRow("cero horas") << Json{{"horas_cancelacion", 0}} << "2026-03-09 09:59"
                                    << "cancelacion" << ahora << "La venta supera el plazo para cancelar (0 h).";
    }
    void plazo() {
        QFETCH(Json, reglas);
        QFETCH(QString, fecha);
        QFETCH(QString, tipo);
        QFETCH(QDateTime, ahora);
        QFETCH(QString, fuera);
#ifdef Q_OS_WIN
        // Wine's C runtime keeps the clock changes of the zone it read at the
        // program's first time conversion (made before initTestCase, from the
        // machine's zone); a TZ set later moves the offset, never the
        // daylight saving. Windows' own runtime takes the new zone's rules.
        if (QTest::currentDataTag() == QByteArrayView("horas reales sobre el cambio de hora") &&
            !QDateTime(QDate(2026, 7, 1), QTime(12, 0)).isDaylightTime())
            QSKIP("this C runtime kept the clock changes of the zone it read first");
#endif
        QCOMPARE(venta::fueraDePlazo(reglas, Json{{"fecha", fecha}}, tipo, ahora), fuera);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestReglasCancelacion)
#include "test_reglas_cancelacion.moc"
