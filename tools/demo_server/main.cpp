// A local stand-in for the central server with a sample pharmacy, so the
// program can be tried without an account: `scripts/run` starts it and a
// program built against its loopback address.

#include "support/servidor_demo.h"
#include "support/stand_in_server.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList argumentos = QCoreApplication::arguments();
    quint16 puerto = ServidorDemo::puertoFijo;
    if (argumentos.size() > 1)
        puerto = static_cast<quint16>(argumentos.at(1).toUShort());

    StandInServer server;
    ServidorDemo demo(server);
    QTextStream salida(stdout);
    if (!server.listen(puerto)) {
        QTextStream(stderr) << "No se pudo escuchar en 127.0.0.1:" << puerto << '\n';
        return 1;
    }
    salida << "Servidor de prueba de Boticel en " << server.origin() << '\n'
           << "  Administrador: " << ServidorDemo::administrador().usuario << " / "
           << ServidorDemo::administrador().password << "  (PIN " << ServidorDemo::administrador().pin << ")\n"
           << "  Cajero:        " << ServidorDemo::cajero().usuario << " / " << ServidorDemo::cajero().password
           << "  (PIN " << ServidorDemo::cajero().pin << ")\n";
    salida.flush();

    // The record of requests is only for tests; here it would only grow.
    QTimer limpieza;
    QObject::connect(&limpieza, &QTimer::timeout, &server, [&server] { server.clearRequests(); });
    limpieza.start(60000);
    return app.exec();
}
