// The words a screen says of a write whose answer did not come, the same
// for every write, and the records held as not known yet.

#include "core/escritura_sin_respuesta.h"
#include "support/principal_pruebas.h"

#include <QTest>

class TestEscrituraSinRespuesta final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The words of the cancellations page, for any write.
    void avisos() {
        const sinrespuesta::Escritura cancelacion{QStringLiteral("la cancelacion de la venta #12"),
                                                  QStringLiteral("quedo registrada"), QStringLiteral("la venta")};
        QCOMPARE(sinrespuesta::avisoDesconocido(cancelacion),
                 QStringLiteral("Sin respuesta del servidor: aun no se sabe si la cancelacion de la venta #12 quedo "
                                "registrada. Consultando la venta..."));
        const sinrespuesta::Escritura devolucion{QStringLiteral("la devolucion"), QStringLiteral("quedo registrada"),
                                                 QStringLiteral("la venta #12")};
        QCOMPARE(sinrespuesta::avisoLecturaFallida(devolucion),
                 QStringLiteral("Sin respuesta del servidor y no se pudo consultar la venta #12: aun no se sabe si la "
                                "devolucion quedo registrada. Actualiza antes de intentarlo de nuevo."));
        QCOMPARE(sinrespuesta::avisoLecturaFallida(devolucion, QStringLiteral("Revisa la venta.")),
                 QStringLiteral("Sin respuesta del servidor y no se pudo consultar la venta #12: aun no se sabe si la "
                                "devolucion quedo registrada. Revisa la venta."));
        QCOMPARE(sinrespuesta::avisoNoRegistrada(QStringLiteral("La venta #12 sigue activa en el servidor"),
                                                 QStringLiteral("la cancelacion")),
                 QStringLiteral("La venta #12 sigue activa en el servidor: la cancelacion no se registro. Puedes "
                                "intentarlo de nuevo."));
        const sinrespuesta::Escritura corte{QStringLiteral("el corte de caja"), QStringLiteral("quedo registrado"),
                                            QString()};
        QCOMPARE(sinrespuesta::avisoPendiente(corte),
                 QStringLiteral("Aun no se sabe si el corte de caja quedo registrado. Actualiza antes de intentarlo de "
                                "nuevo."));
        QCOMPARE(sinrespuesta::avisoEnCamino(corte),
                 QStringLiteral("Enviando el corte de caja: espera la respuesta del servidor."));
        // A name that holds "%1" is not taken for a place to fill.
        const sinrespuesta::Escritura entrada{QStringLiteral("la entrada de stock"), QStringLiteral("quedo registrada"),
                                              QString()};
        QCOMPARE(sinrespuesta::avisoSinDecidir(QStringLiteral("El stock de \"100%1\" paso de 7 a 9"), entrada),
                 QStringLiteral("El stock de \"100%1\" paso de 7 a 9: aun no se sabe si la entrada de stock quedo "
                                "registrada. Actualiza antes de intentarlo de nuevo."));
    }

    // A read of branch 1 started after the writes frees that branch's
    // records, not those of branch 12.
    void pendientes() {
        sinrespuesta::Pendientes p;
        p.marcar(QStringLiteral("inventario/1/stock/750"));
        p.marcar(QStringLiteral("inventario/1/producto/5"));
        p.marcar(QStringLiteral("inventario/12/producto/5"));
        p.soltarBajo(QStringLiteral("inventario/1/"), sinrespuesta::tomarTurno());
        QVERIFY(!p.contiene(QStringLiteral("inventario/1/stock/750")));
        QVERIFY(!p.contiene(QStringLiteral("inventario/1/producto/5")));
        QVERIFY(p.contiene(QStringLiteral("inventario/12/producto/5")));
        p.soltar(QStringLiteral("inventario/12/producto/5"));
        QVERIFY(p.vacio());
    }

    // A read that started before a write's outcome became unknown shows the
    // record as it was: it frees nothing, whenever it lands; nor does any
    // read free a write still on its way.
    void soloUnaLecturaPosteriorSuelta() {
        sinrespuesta::Pendientes p;
        const sinrespuesta::Turno antes = sinrespuesta::tomarTurno();
        p.marcar(QStringLiteral("inventario/1/stock/750"));
        p.enviando(QStringLiteral("inventario/1/stock/751"));
        QVERIFY(p.enCamino(QStringLiteral("inventario/1/stock/751")));
        QVERIFY(!p.enCamino(QStringLiteral("inventario/1/stock/750")));
        p.soltarBajo(QStringLiteral("inventario/1/"), antes);
        QVERIFY(p.contiene(QStringLiteral("inventario/1/stock/750")));
        p.soltarBajo(QStringLiteral("inventario/1/"), sinrespuesta::tomarTurno());
        QVERIFY(!p.contiene(QStringLiteral("inventario/1/stock/750")));
        QVERIFY(p.contiene(QStringLiteral("inventario/1/stock/751")));
        p.marcar(QStringLiteral("inventario/1/stock/751"));
        QVERIFY(p.contiene(QStringLiteral("inventario/1/stock/751")));
        QVERIFY(!p.enCamino(QStringLiteral("inventario/1/stock/751")));
    }

    // An older read that answers after a newer one landed lands nothing.
    void ultimaLectura() {
        sinrespuesta::UltimaLectura leida;
        const sinrespuesta::Turno primera = sinrespuesta::tomarTurno();
        const sinrespuesta::Turno segunda = sinrespuesta::tomarTurno();
        QVERIFY(leida.aterrizar(segunda));
        QVERIFY(!leida.aterrizar(primera));
        QVERIFY(!leida.aterrizar(segunda));
        QVERIFY(leida.aterrizar(sinrespuesta::tomarTurno()));
    }
};

BOTICEL_PRUEBA_APPLESS_MAIN(TestEscrituraSinRespuesta)
#include "test_escritura_sin_respuesta.moc"
