#include "support/test_env.h"

#include "core/app_config.h"
#include "services/api/api_llamada.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace testenv {

bool usarServidor(StandInServer &server, double escalaLimites) {
    if (server.port() == 0 && !server.listen())
        return false;
    AppConfig::usarServidorDePruebas(server.origin());
    ApiService::_fijarEscalaLimites(escalaLimites);
    return true;
}

void usarServidorApagado() {
    // A port held for the whole run by a socket that never listens:
    // connecting to it is refused, and no other test program running at the
    // same time can take it and answer. Kept until the program ends.
    static QTcpSocket *const apartado = [] {
        auto *socket = new QTcpSocket;
        socket->bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
        return socket;
    }();
    AppConfig::usarServidorDePruebas(QStringLiteral("http://127.0.0.1:%1").arg(apartado->localPort()));
}

namespace {

QCoro::Task<std::pair<Json, qint64>> medir(Llamada llamar, const QElapsedTimer *reloj) {
    auto tarea = llamar();
    Json resultado = co_await tarea;
    co_return std::pair<Json, qint64>{std::move(resultado), reloj->elapsed()};
}

} // namespace

std::vector<std::pair<Json, qint64>> medirALaVez(const std::vector<Llamada> &llamadas) {
    QElapsedTimer reloj;
    reloj.start();
    std::vector<QCoro::Task<std::pair<Json, qint64>>> tareas;
    tareas.reserve(llamadas.size());
    for (const Llamada &llamar : llamadas)
        tareas.push_back(medir(llamar, &reloj));
    std::vector<std::pair<Json, qint64>> medidas;
    medidas.reserve(tareas.size());
    for (auto &tarea : tareas)
        medidas.push_back(QCoro::waitFor(tarea));
    return medidas;
}

} // namespace testenv
