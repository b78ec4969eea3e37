#include "services/api/hilo_red.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <memory>

namespace red {

namespace {

class HiloRed final : public QThread {
public:
    HiloRed() { setObjectName(QStringLiteral("boticel-red")); }
    ~HiloRed() override {
        quit();
        wait();
    }

    // Runs `trabajo` on this thread; false once it has ended.
    bool encargar(std::function<void(HttpClient &)> trabajo) {
        QMutexLocker cierre(&_mutex);
        while (!_listo)
            _arrancado.wait(&_mutex);
        if (!_receptor)
            return false;
        HttpClient *cliente = _cliente;
        QMetaObject::invokeMethod(
            _receptor, [cliente, trabajo = std::move(trabajo)] { trabajo(*cliente); }, Qt::QueuedConnection);
        return true;
    }

protected:
    void run() override {
        QObject receptor;
        HttpClient cliente(&receptor);
        {
            QMutexLocker cierre(&_mutex);
            _receptor = &receptor;
            _cliente = &cliente;
            _listo = true;
            _arrancado.wakeAll();
        }
        exec();
        QMutexLocker cierre(&_mutex);
        _receptor = nullptr;
        _cliente = nullptr;
        // The replies still open go here with their managers, on this thread.
    }

private:
    QMutex _mutex;
    QWaitCondition _arrancado;
    bool _listo = false;
    QObject *_receptor = nullptr;
    HttpClient *_cliente = nullptr;
};

QMutex mutexHilo;
HiloRed *hilo = nullptr;
// Once the program ends, no request starts the thread again.
bool detenido = false;

// Before the application goes: its event loop is where replies land.
void pararHilo() {
    HiloRed *fin = nullptr;
    {
        QMutexLocker cierre(&mutexHilo);
        fin = std::exchange(hilo, nullptr);
    }
    delete fin;
}

bool encargar(std::function<void(HttpClient &)> trabajo) {
    {
        QMutexLocker cierre(&mutexHilo);
        if (!hilo && !detenido && QCoreApplication::instance()) {
            hilo = new HiloRed;
            hilo->start();
            qAddPostRoutine(pararHilo);
        }
    }
    // Stopped only from the application's thread, the one that calls here.
    return hilo && hilo->encargar(std::move(trabajo));
}

// What Qt may hold of a body that has not been read yet.
constexpr qint64 kBufferLectura = qint64(4) * 1024 * 1024;

// The reply taken in, on the thread of the client that sent it.
struct Recepcion {
    Llegada llegada;
    std::function<void(Llegada)> alTerminar;
};

void recibir(HttpClient &cliente, HttpRequest request, Limites limites, std::function<void(Llegada)> alTerminar) {
    auto recepcion = std::make_shared<Recepcion>();
    recepcion->alTerminar = std::move(alTerminar);
    QNetworkReply *reply = cliente.enviarYa(std::move(request));
    // Qt reads the socket on a thread of its own and, unbounded, queues all
    // that arrives ahead of our reads: a fast server filled hundreds of
    // megabytes past the bound before the first check, and the backlog held
    // this thread and its timer. With a read buffer it stops reading once
    // that much waits unread. A request that carries a body (even an empty
    // one) starts on Qt's side one turn later and loses a size set before
    // that, so it is set again then, and once more with the headers.
    auto acotar = [reply] { reply->setReadBufferSize(kBufferLectura); };
    acotar();
    QTimer::singleShot(0, reply, acotar);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, acotar);

    if (!limites.plazo.isForever()) {
        auto *temporizador = new QTimer(reply);
        temporizador->setSingleShot(true);
        QObject::connect(temporizador, &QTimer::timeout, reply, [recepcion, reply] {
            recepcion->llegada.expirado = true;
            reply->abort();
        });
        if (limites.hastaEncabezados)
            QObject::connect(reply, &QNetworkReply::metaDataChanged, temporizador, &QTimer::stop);
        temporizador->start(std::max<qint64>(0, limites.plazo.remainingTime()));
    }

    // The body is taken as it arrives, and the reply is aborted as soon as it
    // announces or brings more than the decoder would ever read.
    auto leer = [recepcion, reply, maximo = limites.maximo] {
        Llegada &l = recepcion->llegada;
        // Aborted (past its limit, or too large): nothing more to read.
        if (l.excedido || !reply->isOpen())
            return;
        const qint64 anunciado = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        bool deMas = anunciado > maximo;
        // The whole body in one block, not grown (and copied) as it comes.
        if (!deMas && anunciado > l.cuerpo.capacity())
            l.cuerpo.reserve(anunciado);
        if (!deMas) {
            const QByteArray pieza = reply->readAll();
            const qint64 total = l.cuerpo.size() + pieza.size();
            deMas = total > maximo;
            // Without a length the block grows by doubling, through reserve:
            // a large block is then moved to its new size, where an append
            // past the capacity copies the body and holds it twice.
            if (!deMas && total > l.cuerpo.capacity())
                l.cuerpo.reserve(std::max(total, std::min(2 * qint64(l.cuerpo.capacity()), maximo)));
            if (!deMas)
                l.cuerpo.append(pieza);
        }
        if (deMas) {
            l.excedido = true;
            l.cuerpo.clear();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, leer);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, leer);
    QObject::connect(reply, &QNetworkReply::finished, reply, [recepcion, reply, leer] {
        leer();
        Llegada &l = recepcion->llegada;
        l.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        l.encabezados = reply->rawHeaderPairs();
        l.error = reply->error();
        l.detalle = reply->errorString();
        reply->deleteLater();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [recepcion] { recepcion->alTerminar(std::move(recepcion->llegada)); }, Qt::QueuedConnection);
    });
}

} // namespace

void detener() {
    {
        QMutexLocker cierre(&mutexHilo);
        detenido = true;
    }
    pararHilo();
}

void enviar(HttpRequest request, Limites limites, HttpClient *enEsteHilo, std::function<void(Llegada)> alTerminar) {
    if (enEsteHilo) {
        recibir(*enEsteHilo, std::move(request), limites, std::move(alTerminar));
        return;
    }
    const bool encargado = encargar([request = std::move(request), limites,
                                     alTerminar](HttpClient &cliente) mutable {
        recibir(cliente, std::move(request), limites, std::move(alTerminar));
    });
    if (!encargado) {
        Llegada nada;
        nada.error = QNetworkReply::OperationCanceledError;
        nada.detalle = QStringLiteral("Operation canceled");
        alTerminar(std::move(nada));
    }
}

} // namespace red
