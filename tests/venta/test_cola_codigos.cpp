// The one queue of codes: arrival order across sources, no code lost while a
// search runs, and what a closed queue does.

#include "core/espera_unica.h"
#include "support/esperas.h"
#include "support/principal_pruebas.h"
#include "venta/cola_codigos.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <stdexcept>

namespace {

// What the consumer saw, and the codes whose search it holds until released.
struct Registro {
    QStringList eventos;
    QList<CodigoVenta> vistos;
    QHash<QString, EsperaUnica<bool>> retenidos;
    QString fallaCon;

    void retener(const QString &codigo) { retenidos.insert(codigo, EsperaUnica<bool>()); }
    void soltar(const QString &codigo) { retenidos[codigo].completar(true); }
};

QCoro::Task<> buscar(CodigoVenta codigo, Registro *r) {
    r->eventos << QStringLiteral("inicio ") + codigo.codigo;
    r->vistos << codigo;
    if (codigo.codigo == r->fallaCon)
        throw std::runtime_error("la busqueda fallo");
    if (r->retenidos.contains(codigo.codigo)) {
        const EsperaUnica<bool> espera = r->retenidos.value(codigo.codigo);
        co_await espera;
    }
    r->eventos << QStringLiteral("fin ") + codigo.codigo;
}

} // namespace

class TestColaCodigos final : public QObject {
    Q_OBJECT

    static void conectar(ColaCodigos &cola, Registro &r) {
        cola.setConsumidor([&r](CodigoVenta codigo) { return buscar(std::move(codigo), &r); });
    }

private Q_SLOTS:
    void ordenDeLlegadaConSuOrigen() {
        ColaCodigos cola;
        Registro r;
        conectar(cola, r);
        QVERIFY(cola.encolar(QStringLiteral("  7501 "), OrigenCodigo::teclado));
        QVERIFY(cola.encolar(QStringLiteral("A1"), OrigenCodigo::puenteLocal));
        QVERIFY(cola.encolar(QStringLiteral("B2"), OrigenCodigo::scannerCuenta));
        // Never searched from inside the call that queues.
        QVERIFY(r.vistos.isEmpty());
        QCOMPARE(cola.pendientes(), qsizetype(3));

        QTRY_COMPARE(r.eventos.size(), 6);
        QCOMPARE(r.eventos, QStringList({"inicio 7501", "fin 7501", "inicio A1", "fin A1", "inicio B2", "fin B2"}));
        QCOMPARE(r.vistos[0].origen, OrigenCodigo::teclado);
        QCOMPARE(r.vistos[1].origen, OrigenCodigo::puenteLocal);
        QCOMPARE(r.vistos[2].origen, OrigenCodigo::scannerCuenta);
        QVERIFY(!r.vistos[0].escaneado());
        QVERIFY(r.vistos[1].escaneado() && r.vistos[2].escaneado());
        QTRY_VERIFY(!cola.atendiendo());
    }

    // Two codes in quick succession, the second while the first one's search
    // still runs: both are searched, one after the other.
    void codigoDuranteUnaBusquedaEspera() {
        ColaCodigos cola;
        Registro r;
        conectar(cola, r);
        r.retener(QStringLiteral("7501"));
        cola.encolar(QStringLiteral("7501"), OrigenCodigo::puenteLocal);
        QTRY_COMPARE(r.eventos, QStringList({"inicio 7501"}));
        QVERIFY(cola.atendiendo());

        QVERIFY(cola.encolar(QStringLiteral("7501"), OrigenCodigo::puenteLocal));
        QVERIFY(cola.encolar(QStringLiteral("9900"), OrigenCodigo::scannerCuenta));
        QCOMPARE(cola.pendientes(), qsizetype(2));
        QCOMPARE(r.eventos, QStringList({"inicio 7501"}));

        r.soltar(QStringLiteral("7501"));
        QTRY_COMPARE(r.eventos.size(), 6);
        QCOMPARE(r.eventos,
                 QStringList({"inicio 7501", "fin 7501", "inicio 7501", "fin 7501", "inicio 9900", "fin 9900"}));
    }

    // A code queued by the consumer itself (or anyone while the last search
    // ends) starts a new round.
    void codigoTrasVaciarseArrancaOtraVez() {
        ColaCodigos cola;
        Registro r;
        conectar(cola, r);
        QSignalSpy atendidos(&cola, &ColaCodigos::atendido);
        cola.encolar(QStringLiteral("1"), OrigenCodigo::teclado);
        QTRY_COMPARE(atendidos.size(), 1);
        QTRY_VERIFY(!cola.atendiendo());
        cola.encolar(QStringLiteral("2"), OrigenCodigo::teclado);
        QTRY_COMPARE(atendidos.size(), 2);
        QCOMPARE(r.eventos, QStringList({"inicio 1", "fin 1", "inicio 2", "fin 2"}));
    }

    // A typed code waits for the search in hand only, never for codes from
    // the network queued before it.
    void tecleadoVaAntesQueLosDeRed() {
        ColaCodigos cola;
        Registro r;
        conectar(cola, r);
        r.retener(QStringLiteral("R1"));
        cola.encolar(QStringLiteral("R1"), OrigenCodigo::puenteLocal);
        QTRY_COMPARE(r.eventos, QStringList({"inicio R1"}));
        QVERIFY(cola.encolar(QStringLiteral("R2"), OrigenCodigo::puenteLocal));
        QVERIFY(cola.encolar(QStringLiteral("S1"), OrigenCodigo::scannerCuenta));
        QVERIFY(cola.encolar(QStringLiteral("T1"), OrigenCodigo::teclado));
        QVERIFY(cola.encolar(QStringLiteral("T2"), OrigenCodigo::teclado));

        r.soltar(QStringLiteral("R1"));
        QTRY_COMPARE(r.eventos.size(), 10);
        QCOMPARE(r.eventos, QStringList({"inicio R1", "fin R1", "inicio T1", "fin T1", "inicio T2", "fin T2",
                                         "inicio R2", "fin R2", "inicio S1", "fin S1"}));
    }

    // Codes from the network wait up to the bound, both network sources
    // counted together; typed codes are still taken.
    void losDeRedTienenTope() {
        ColaCodigos cola;
        Registro r;
        conectar(cola, r);
        r.retener(QStringLiteral("0"));
        cola.encolar(QStringLiteral("0"), OrigenCodigo::puenteLocal);
        QTRY_COMPARE(r.eventos, QStringList({"inicio 0"}));
        for (int i = 1; i <= ColaCodigos::kMaximoDeRed; ++i) {
            const OrigenCodigo origen = i % 2 ? OrigenCodigo::puenteLocal : OrigenCodigo::scannerCuenta;
            QVERIFY(!cola.llenaPara(origen));
            QVERIFY(cola.encolar(QString::number(i), origen));
        }
        QVERIFY(cola.llenaPara(OrigenCodigo::puenteLocal));
        QVERIFY(cola.llenaPara(OrigenCodigo::scannerCuenta));
        QVERIFY(!cola.encolar(QStringLiteral("demas"), OrigenCodigo::puenteLocal));
        QVERIFY(!cola.encolar(QStringLiteral("demas"), OrigenCodigo::scannerCuenta));
        QVERIFY(!cola.llenaPara(OrigenCodigo::teclado));
        QVERIFY(cola.encolar(QStringLiteral("T"), OrigenCodigo::teclado));
        QCOMPARE(cola.pendientes(), ColaCodigos::kMaximoDeRed + 1);

        r.soltar(QStringLiteral("0"));
        QTRY_COMPARE(r.vistos.size(), int(ColaCodigos::kMaximoDeRed) + 2);
        QCOMPARE(r.vistos.at(1).codigo, QStringLiteral("T"));
        QVERIFY(std::none_of(r.vistos.begin(), r.vistos.end(),
                             [](const CodigoVenta &c) { return c.codigo == QLatin1String("demas"); }));
        // Room again once they were searched.
        QVERIFY(cola.encolar(QStringLiteral("otra"), OrigenCodigo::puenteLocal));
    }

    // A charge holds the queue: codes still come in, none is handed over;
    // the search in hand ends, its code can go back to the head, and on
    // release everything is searched in order.
    void retenidaEsperaASoltar() {
        ColaCodigos cola;
        Registro r;
        conectar(cola, r);
        QSignalSpy atendidos(&cola, &ColaCodigos::atendido);
        r.retener(QStringLiteral("A"));
        cola.encolar(QStringLiteral("A"), OrigenCodigo::puenteLocal);
        QTRY_COMPARE(r.eventos, QStringList({"inicio A"}));

        cola.retener();
        QVERIFY(cola.retenida());
        QVERIFY(cola.encolar(QStringLiteral("B"), OrigenCodigo::scannerCuenta));
        QVERIFY(cola.encolar(QStringLiteral("T"), OrigenCodigo::teclado));
        r.soltar(QStringLiteral("A"));
        QTRY_COMPARE(atendidos.size(), 1);
        // The loop would have taken T right after A.
        QVERIFY(!cola.atendiendo());
        QCOMPARE(r.eventos, QStringList({"inicio A", "fin A"}));
        QCOMPARE(cola.pendientes(), qsizetype(2));

        cola.devolver(r.vistos.first());
        QCOMPARE(cola.pendientes(), qsizetype(3));
        cola.soltar();
        QVERIFY(!cola.retenida());
        QTRY_COMPARE(atendidos.size(), 4);
        QCOMPARE(r.eventos, QStringList({"inicio A", "fin A", "inicio T", "fin T", "inicio A", "fin A", "inicio B",
                                         "fin B"}));
        QCOMPARE(r.vistos.at(2).origen, OrigenCodigo::puenteLocal);
    }

    // The codes a hold kept back are told as waiting until the last of them
    // is searched to its end, the one in hand included; codes that come with
    // no hold are not.
    void enEsperaDeUnaRetencion() {
        ColaCodigos cola;
        Registro r;
        conectar(cola, r);
        QList<qsizetype> avisos;
        connect(&cola, &ColaCodigos::enEsperaCambio, &cola, [&avisos](qsizetype n) { avisos << n; });
        r.retener(QStringLiteral("A"));
        cola.encolar(QStringLiteral("A"), OrigenCodigo::puenteLocal);
        QTRY_COMPARE(r.eventos, QStringList({"inicio A"}));
        QCOMPARE(cola.enEspera(), qsizetype(0));

        cola.retener();
        cola.encolar(QStringLiteral("B"), OrigenCodigo::scannerCuenta);
        cola.encolar(QStringLiteral("T"), OrigenCodigo::teclado);
        QCOMPARE(cola.enEspera(), qsizetype(2));
        r.retener(QStringLiteral("T"));
        r.soltar(QStringLiteral("A"));
        QTRY_VERIFY(!cola.atendiendo());
        cola.soltar();
        QTRY_COMPARE(r.eventos.last(), QStringLiteral("inicio T"));
        // T is being searched, B waits behind it.
        QCOMPARE(cola.enEspera(), qsizetype(2));
        r.soltar(QStringLiteral("T"));
        QTRY_VERIFY(!cola.atendiendo());
        QCOMPARE(cola.enEspera(), qsizetype(0));
        QCOMPARE(avisos, (QList<qsizetype>{1, 2, 1, 0}));

        cola.encolar(QStringLiteral("C"), OrigenCodigo::puenteLocal);
        QTRY_VERIFY(!cola.atendiendo());
        QCOMPARE(avisos.last(), qsizetype(0));
        QCOMPARE(avisos.size(), 4);
    }

    void blancosNoEntran_data() {
        QTest::addColumn<QString>("codigo");
        QTest::newRow("vacio") << QString();
        QTest::newRow("espacios") << QStringLiteral("   ");
        QTest::newRow("tabulador y salto") << QStringLiteral("\t\r\n");
    }
    void blancosNoEntran() {
        QFETCH(QString, codigo);
        ColaCodigos cola;
        QVERIFY(!cola.encolar(codigo, OrigenCodigo::puenteLocal));
        QCOMPARE(cola.pendientes(), qsizetype(0));
    }

    void unaBusquedaQueFallaNoDetieneLaCola() {
        ColaCodigos cola;
        Registro r;
        r.fallaCon = QStringLiteral("X");
        conectar(cola, r);
        QSignalSpy atendidos(&cola, &ColaCodigos::atendido);
        cola.encolar(QStringLiteral("X"), OrigenCodigo::scannerCuenta);
        cola.encolar(QStringLiteral("Y"), OrigenCodigo::scannerCuenta);
        QTRY_COMPARE(atendidos.size(), 2);
        QCOMPARE(r.eventos, QStringList({"inicio X", "inicio Y", "fin Y"}));
    }

    // The dashboard ends: what waits is dropped, nothing more is taken, the
    // search in hand runs out.
    void cerradaNoTomaNada() {
        ColaCodigos cola;
        Registro r;
        conectar(cola, r);
        QSignalSpy atendidos(&cola, &ColaCodigos::atendido);
        r.retener(QStringLiteral("A"));
        cola.encolar(QStringLiteral("A"), OrigenCodigo::puenteLocal);
        cola.encolar(QStringLiteral("B"), OrigenCodigo::puenteLocal);
        QTRY_COMPARE(r.eventos, QStringList({"inicio A"}));

        cola.cerrar();
        QVERIFY(cola.cerrada());
        QCOMPARE(cola.pendientes(), qsizetype(0));
        QVERIFY(!cola.encolar(QStringLiteral("C"), OrigenCodigo::teclado));

        r.soltar(QStringLiteral("A"));
        QTRY_COMPARE(atendidos.size(), 1);
        // The loop would have taken B right after A.
        QVERIFY(!cola.atendiendo());
        QCOMPARE(r.eventos, QStringList({"inicio A", "fin A"}));
    }

    // The queue may go while a search is held; the search's end touches nothing.
    void colaDestruidaDuranteUnaBusqueda() {
        Registro r;
        r.retener(QStringLiteral("A"));
        auto cola = std::make_unique<ColaCodigos>();
        conectar(*cola, r);
        cola->encolar(QStringLiteral("A"), OrigenCodigo::puenteLocal);
        cola->encolar(QStringLiteral("B"), OrigenCodigo::puenteLocal);
        QTRY_COMPARE(r.eventos, QStringList({"inicio A"}));
        cola.reset();
        r.soltar(QStringLiteral("A"));
        QTRY_COMPARE(r.eventos, QStringList({"inicio A", "fin A"}));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestColaCodigos)
#include "test_cola_codigos.moc"
