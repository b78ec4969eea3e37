#include "support/test_env.h"

#include "core/app_config.h"
#include "services/api/api_llamada.h"

#include <QElapsedTimer>
#include <QTcpServer>

namespace testenv {

bool usarServidor(StandInServer &server, double escalaLimites) {
    if (server.port() == 0 && !server.listen())
        return false;
    AppConfig::usarServidorDePruebas(server.origin());
    ApiService::_fijarEscalaLimites(escalaLimites);
    return true;
}

void usarServidorApagado() {
    // A port that was free a moment ago: connecting to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    AppConfig::usarServidorDePruebas(QStringLiteral("http://127.0.0.1:%1").arg(port));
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
