// Replies that come as fast as the loopback carries them: the size bound and
// the time limit hold while the body arrives, on both roads a reply takes
// (a products list on the network thread, any other on the window's), and a
// body cut short is no reply. Each case prints the peak memory it added and
// the window's longest hold.

#include "core/app_config.h"
#include "core/memoria.h"
#include "services/api/api_inventario.h"
#include "services/api/api_llamada.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/api_ventas.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>

using namespace ApiService;

namespace {

enum class Forma {
    SinLongitud, // no length: the body runs until the server closes
    EnTrozos,    // chunked
    Corta,       // a Content-Length of 1000, then 79 bytes and the close
};

// A server on a thread of its own, so that it writes as fast as the socket
// takes it whatever the window's thread is doing. A long body goes out in
// blocks of 1 MiB, the next one as soon as the socket has less than one
// waiting, until `tope` bytes went out or the client closed.
class ServidorRapido final : public QThread {
public:
    ServidorRapido(Forma forma, qint64 tope) : _forma(forma), _tope(tope) {
        start();
        QMutexLocker cierre(&_mutex);
        while (_puerto == 0)
            _listo.wait(&_mutex);
    }
    ~ServidorRapido() override {
        quit();
        wait();
    }
    QString origen() {
        QMutexLocker cierre(&_mutex);
        return QStringLiteral("http://127.0.0.1:%1").arg(_puerto);
    }
    qint64 enviados() const { return _enviados.load(); }

protected:
    void run() override {
        QTcpServer servidor;
        servidor.listen(QHostAddress::LocalHost);
        QObject::connect(&servidor, &QTcpServer::newConnection, &servidor, [this, &servidor] {
            while (QTcpSocket *s = servidor.nextPendingConnection())
                atender(s);
        });
        {
            QMutexLocker cierre(&_mutex);
            _puerto = servidor.serverPort();
            _listo.wakeAll();
        }
        exec();
    }

private:
    void atender(QTcpSocket *s) {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        auto pedido = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, pedido] {
            const bool yaRespondio = pedido->contains("\r\n\r\n");
            *pedido += s->readAll();
            if (yaRespondio || !pedido->contains("\r\n\r\n"))
                return;
            QByteArray cabecera = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
            if (_forma == Forma::Corta) {
                const QByteArray comienzo = "{\"ok\":true,\"clientes\":[";
                s->write(cabecera + "Content-Length: 1000\r\n\r\n" + comienzo + QByteArray(79 - comienzo.size(), ' '));
                s->disconnectFromHost();
                return;
            }
            if (_forma == Forma::EnTrozos)
                cabecera += "Transfer-Encoding: chunked\r\n";
            else
                cabecera += "Connection: close\r\n";
            s->write(cabecera + "\r\n");
            seguir(s);
        });
        QObject::connect(s, &QTcpSocket::bytesWritten, s, [this, s] {
            if (_forma != Forma::Corta)
                seguir(s);
        });
    }
    void seguir(QTcpSocket *s) {
        static const QByteArray bloque(1024 * 1024, ' ');
        while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < bloque.size()) {
            if (_enviados.load() >= _tope) {
                if (_forma == Forma::EnTrozos)
                    s->write("0\r\n\r\n");
                s->disconnectFromHost();
                return;
            }
            if (_forma == Forma::EnTrozos)
                s->write(QByteArray::number(bloque.size(), 16) + "\r\n" + bloque + "\r\n");
            else
                s->write(bloque);
            _enviados += bloque.size();
        }
    }

    const Forma _forma;
    const qint64 _tope;
    std::atomic<qint64> _enviados{0};
    QMutex _mutex;
    QWaitCondition _listo;
    quint16 _puerto = 0;
};

// The process's peak resident memory, in bytes, from the moment of
// `reiniciar` on; -1 where the system does not tell it.
class PicoMemoria {
public:
    bool reiniciar() {
        QFile borrar(QStringLiteral("/proc/self/clear_refs"));
        _base = -1;
        if (!borrar.open(QIODevice::WriteOnly) || borrar.write("5") != 1)
            return false;
        borrar.close();
        _base = leer("VmRSS:");
        return _base >= 0;
    }
    // What the peak rose above the resident memory at `reiniciar`.
    qint64 subida() const { return _base < 0 ? -1 : leer("VmHWM:") - _base; }

private:
    static qint64 leer(const char *clave) {
        QFile estado(QStringLiteral("/proc/self/status"));
        if (!estado.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &l : estado.readAll().split('\n')) {
            if (l.startsWith(clave))
                return l.mid(qstrlen(clave)).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return -1;
    }
    qint64 _base = -1;
};

// The longest the window's thread went without handling its events.
class Latido {
public:
    Latido() {
        _temporizador.setInterval(5);
        QObject::connect(&_temporizador, &QTimer::timeout, &_temporizador,
                         [this] { _maximo = std::max(_maximo, _desde.restart()); });
        _desde.start();
        _temporizador.start();
    }
    qint64 maximoMs() const { return std::max(_maximo, _desde.elapsed()); }

private:
    QTimer _temporizador;
    QElapsedTimer _desde;
    qint64 _maximo = 0;
};

bool conAsan() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

constexpr qint64 kMiB = 1024 * 1024;

QCoro::Task<ListaApi> pedirLista(bool productos) {
    if (productos)
        return _solicitarLista(llamadaMedicamentos(0));
    return listarClientes();
}

} // namespace

class TestRespuestaRapida final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() {
        // As the program does: a body of many megabytes grows in pages of its own.
        memoria::ajustarAsignador();
        QVERIFY(testenv::usarServidor(server));
        _fijarSalidaLog([](const QString &) {});
        aplicarUsuarioActual(Json{{"id", 4}, {"farmacia_id", 9}, {"rol", "admin"}});
    }
    void cleanup() { testenv::usarServidor(server); }

    // A body with no end, or one far past the bound, is aborted at the bound
    // as it arrives: the memory it takes stays near the bound, the request
    // ends long before its time limit, and the window keeps painting; also
    // when the window's thread is held a while as the body pours in.
    void cuerpoSinFinAcotadoAlLlegar_data() {
        QTest::addColumn<bool>("productos");
        QTest::addColumn<int>("forma");
        QTest::addColumn<int>("retencionMs");
        QTest::newRow("productos, sin longitud") << true << int(Forma::SinLongitud) << 0;
        QTest::newRow("productos, en trozos") << true << int(Forma::EnTrozos) << 0;
        QTest::newRow("productos, ventana ocupada") << true << int(Forma::SinLongitud) << 1500;
        QTest::newRow("clientes, sin longitud") << false << int(Forma::SinLongitud) << 0;
        QTest::newRow("clientes, en trozos") << false << int(Forma::EnTrozos) << 0;
        QTest::newRow("clientes, ventana ocupada") << false << int(Forma::SinLongitud) << 1500;
    }
    void cuerpoSinFinAcotadoAlLlegar() {
        QFETCH(bool, productos);
        QFETCH(int, forma);
        QFETCH(int, retencionMs);
        ServidorRapido rapido(Forma(forma), 1024 * kMiB);
        AppConfig::usarServidorDePruebas(rapido.origen());

        PicoMemoria pico;
        const bool medible = pico.reiniciar();
        QElapsedTimer reloj;
        reloj.start();
        Latido latido;
        // The window's thread held once the body has begun to pour in.
        QTimer retener;
        if (retencionMs > 0) {
            retener.setInterval(1);
            QObject::connect(&retener, &QTimer::timeout, &retener, [&] {
                if (rapido.enviados() < 4 * kMiB)
                    return;
                retener.stop();
                QThread::msleep(retencionMs);
            });
            retener.start();
        }
        const ListaApi lista = QCoro::waitFor(pedirLista(productos));
        const qint64 ms = reloj.elapsed();
        const qint64 subida = pico.subida();
        const qint64 sostenMs = latido.maximoMs() - retencionMs;
        std::printf("%s: %lld MiB enviados, pico +%lld MiB, %lld ms, sosten mas largo de la ventana %lld ms\n",
                    QTest::currentDataTag(), static_cast<long long>(rapido.enviados() / kMiB),
                    static_cast<long long>(subida / kMiB), static_cast<long long>(ms),
                    static_cast<long long>(sostenMs));
        std::fflush(stdout);

        QVERIFY(!lista.ok);
        // On a loaded machine the 12-second limit may come first; either way
        // the request ends by then.
        QVERIFY2(lista.error == kRespuestaDemasiadoGrande || lista.error.startsWith(QLatin1String("TimeoutException")),
                 qPrintable(lista.error));
        QVERIFY2(ms < 14000, QByteArray::number(ms).constData());
        QVERIFY2(sostenMs < 3000, QByteArray::number(sostenMs).constData());
        if (medible && !conAsan())
            QVERIFY2(subida < kTamanoMaximoRespuesta + 32 * kMiB, QByteArray::number(subida / kMiB).constData());
    }

    // A body shorter than its announced length is a broken exchange, not a
    // reply: the caller learns the connection failed, as with no reply.
    void cuerpoCortadoNoEsRespuesta_data() {
        QTest::addColumn<bool>("productos");
        QTest::newRow("productos") << true;
        QTest::newRow("clientes") << false;
    }
    void cuerpoCortadoNoEsRespuesta() {
        QFETCH(bool, productos);
        ServidorRapido rapido(Forma::Corta, 0);
        AppConfig::usarServidorDePruebas(rapido.origen());
        const ListaApi lista = QCoro::waitFor(pedirLista(productos));
        QVERIFY(!lista.ok);
        QVERIFY2(lista.error.startsWith(QLatin1String("SocketException: Connection reset or closed")),
                 qPrintable(lista.error));

        const MapaConEstado mapa = QCoro::waitFor(_solicitarMapaConEstado(
            {.peticion = {
                 .metodo = "POST", .ruta = QStringLiteral("/api/ventas/registrar"), .cuerpo = Json::object()}}));
        QCOMPARE(mapa.status, 0);
        QCOMPARE(mapa.respuesta, Json({{"ok", false}, {"error", kTextoSinConexion}}));
        // The server may have carried the write out.
        QVERIFY(_resultadoDesconocido(mapa));
    }

    // A body with no length that the server ends by closing is whole.
    void cuerpoHastaElCierreEsRespuesta() {
        ServidorRapido rapido(Forma::SinLongitud, 8 * kMiB);
        AppConfig::usarServidorDePruebas(rapido.origen());
        const MapaConEstado mapa = QCoro::waitFor(_solicitarMapaConEstado(
            {.peticion = {.ruta = QStringLiteral("/api/algo")}, .exito = Exito::Status200Solo}));
        QCOMPARE(mapa.status, 200);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestRespuestaRapida)
#include "test_respuesta_rapida.moc"
