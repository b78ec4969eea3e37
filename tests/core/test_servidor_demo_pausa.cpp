// The trial's way offline: while the control file exists the sample server
// is away as a stopped one is (new connections refused, a request in
// flight dropped), and once the file is gone it answers again with what was
// done before, on the same port.

#include "support/cliente_crudo.h"
#include "support/demo_firmado.h"
#include "support/esperas.h"
#include "support/pausa_demo.h"
#include "support/principal_pruebas.h"

#include "core/lectores.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Whether a connection to 127.0.0.1:`puerto` is refused.
bool rechaza(quint16 puerto) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), puerto);
    (void)QTest::qWaitFor(
        [&] {
            return socket.state() != QAbstractSocket::ConnectingState &&
                   socket.state() != QAbstractSocket::HostLookupState;
        },
        5000);
    return socket.state() == QAbstractSocket::UnconnectedState &&
           socket.error() == QAbstractSocket::ConnectionRefusedError;
}

QByteArray pedido(const QByteArray &metodo, const QByteArray &ruta, const QByteArray &token) {
    return metodo + ' ' + ruta + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Length: 0\r\n\r\n";
}

} // namespace

class TestServidorDemoPausa final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pausaYVuelta() {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        const QString archivo = carpeta.filePath(QStringLiteral("offline"));
        StandInServer server;
        demoprueba::Firmado sesion(server);
        QVERIFY(server.listen());
        const quint16 puerto = server.port();
        PausaDemo pausa(server, archivo, puerto, 20);
        QSignalSpy pausado(&pausa, &PausaDemo::pausado);
        QSignalSpy reanudado(&pausa, &PausaDemo::reanudado);

        // A product entered before going away.
        const Json nuevo{
            {"codigo", "7509999999999"}, {"nombre", "Gasas 10 x 10"}, {"existencia", 3}, {"sucursal_id", 1}};
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/inventario/guardar"), nuevo).status, 200);

        // A request already on its way when the server goes: its headers are not complete yet.
        testenv::Cliente enCurso(puerto);
        QTRY_VERIFY(enCurso.conectado());
        enCurso.enviar("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");

        QFile control(archivo);
        QVERIFY(control.open(QIODevice::WriteOnly));
        control.close();
        QTRY_COMPARE(pausado.size(), 1);
        QVERIFY(pausa.enPausa());
        QVERIFY(rechaza(puerto));
        QTRY_VERIFY(enCurso.cerrado());
        QVERIFY(!enCurso.respuesta());

        QVERIFY(QFile::remove(archivo));
        QTRY_COMPARE(reanudado.size(), 1);
        QVERIFY(!pausa.enPausa());
        QCOMPARE(server.port(), puerto);
        const auto salud = testenv::pedirCrudo(puerto, pedido("GET", "/api/health", sesion.token));
        QVERIFY(salud);
        QCOMPARE(salud->status, 200);
        // The session and what it did are still there.
        const auto lista = testenv::pedirCrudo(puerto, pedido("GET", "/api/inventario/listar", sesion.token));
        QVERIFY(lista);
        QCOMPARE(lista->status, 200);
        QVERIFY(lista->cuerpo.contains("Gasas 10 x 10"));
        QCOMPARE(pausado.size(), 1);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoPausa)
#include "test_servidor_demo_pausa.moc"
