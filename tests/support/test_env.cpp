#include "support/test_env.h"

#include "core/app_config.h"
#include "services/api/api_llamada.h"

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

} // namespace testenv
