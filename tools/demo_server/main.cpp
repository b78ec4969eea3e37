// A local stand-in for the central server with a sample pharmacy, so the
// program can be tried without an account: `scripts/run` starts it and a
// program built against its loopback address.

#include "support/pausa_demo.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <memory>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // boticel_demo_server [PORT] [--registro FILE] [--pausa FILE]: with
    // --registro, one line per request ("GET /api/..."), for a run checked
    // from outside; with --pausa, the server is away while FILE exists.
    QStringList argumentos = QCoreApplication::arguments().mid(1);
    const auto opcion = [&argumentos](const QString &nombre) {
        QString valor;
        if (const qsizetype i = argumentos.indexOf(nombre); i >= 0 && i + 1 < argumentos.size()) {
            valor = argumentos.at(i + 1);
            argumentos.remove(i, 2);
        }
        return valor;
    };
    const QString registro = opcion(QStringLiteral("--registro"));
    const QString pausa = opcion(QStringLiteral("--pausa"));
    quint16 puerto = ServidorDemo::puertoFijo;
    if (!argumentos.isEmpty())
        puerto = static_cast<quint16>(argumentos.at(0).toUShort());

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
    std::unique_ptr<PausaDemo> pausador;
    if (!pausa.isEmpty()) {
        salida << "  Sin conexion: cree " << pausa << "; borrelo para volver (se conserva lo hecho).\n";
        pausador = std::make_unique<PausaDemo>(server, pausa, puerto);
        QObject::connect(pausador.get(), &PausaDemo::pausado, &server, [&salida] {
            salida << "Servidor de prueba en pausa: rechaza conexiones.\n";
            salida.flush();
        });
        QObject::connect(pausador.get(), &PausaDemo::reanudado, &server, [&salida, &server] {
            salida << "Servidor de prueba de vuelta en " << server.origin() << '\n';
            salida.flush();
        });
        QObject::connect(pausador.get(), &PausaDemo::puertoOcupado, &server, [puerto] {
            QTextStream(stderr) << "El puerto " << puerto << " esta ocupado; se reintenta.\n";
        });
    }
    salida.flush();

    QFile archivoRegistro(registro);
    if (!registro.isEmpty()) {
        if (!archivoRegistro.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            QTextStream(stderr) << "No se pudo abrir el registro " << registro << '\n';
            return 1;
        }
        // Method and path only: bodies carry passwords and tokens.
        QObject::connect(&server, &StandInServer::requestReceived, &server,
                         [&archivoRegistro](const RecordedRequest &pedido) {
                             archivoRegistro.write(pedido.method + ' ' + pedido.rawPath + '\n');
                             archivoRegistro.flush();
                         });
    }

    // The record of requests is only for tests; here it would only grow.
    QTimer limpieza;
    QObject::connect(&limpieza, &QTimer::timeout, &server, [&server] { server.clearRequests(); });
    limpieza.start(60000);
    return app.exec();
}
