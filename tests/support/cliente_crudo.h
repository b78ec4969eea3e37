#pragma once

// A raw HTTP client for tests of a local endpoint: what it sends goes out
// byte for byte, and the reply is read as it comes, so a test can send
// malformed, oversized or partial requests and stay idle on purpose.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QTest>

#include <optional>
#include <utility>

namespace testenv {

struct Respuesta {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> encabezados; // names in lower case
    QByteArray cuerpo;

    QByteArray encabezado(const QByteArray &nombre) const {
        for (const auto &[n, v] : encabezados) {
            if (n == nombre)
                return v;
        }
        return {};
    }
};

class Cliente final : public QObject {
public:
    // `desde`: the local address the connection comes from (any when null).
    explicit Cliente(quint16 puerto, const QHostAddress &desde = QHostAddress()) {
        connect(&socket, &QTcpSocket::readyRead, this, [this] { recibido += socket.readAll(); });
        if (!desde.isNull())
            socket.bind(desde);
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), puerto);
    }

    bool conectado() const { return socket.state() == QAbstractSocket::ConnectedState; }
    bool cerrado() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    void enviar(const QByteArray &bytes) { socket.write(bytes); }

    // The final reply, once its declared body arrived; interim ones skipped.
    std::optional<Respuesta> respuesta() const {
        for (qsizetype inicio = 0;;) {
            const qsizetype fin = recibido.indexOf("\r\n\r\n", inicio);
            if (fin < 0)
                return std::nullopt;
            const QList<QByteArray> lineas = recibido.mid(inicio, fin - inicio).split('\n');
            Respuesta r;
            r.status = lineas.front().split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lineas.size(); ++i) {
                const QByteArray linea = lineas[i].trimmed();
                const qsizetype dosPuntos = linea.indexOf(':');
                r.encabezados.append({linea.left(dosPuntos).toLower(), linea.mid(dosPuntos + 1).trimmed()});
            }
            inicio = fin + 4;
            if (r.status == 100)
                continue;
            const qsizetype largo = r.encabezado("content-length").toLongLong();
            if (recibido.size() - inicio < largo)
                return std::nullopt;
            r.cuerpo = recibido.mid(inicio, largo);
            return r;
        }
    }

    QTcpSocket socket;
    QByteArray recibido;
};

// Sends `bytes` to 127.0.0.1:`puerto` on a new connection (from `desde` when
// given) and waits for the whole reply; none when it did not come within 5
// seconds.
inline std::optional<Respuesta> pedirCrudo(quint16 puerto, const QByteArray &bytes,
                                           const QHostAddress &desde = QHostAddress()) {
    Cliente cliente(puerto, desde);
    if (!QTest::qWaitFor([&] { return cliente.conectado(); }, 5000))
        return std::nullopt;
    cliente.enviar(bytes);
    (void)QTest::qWaitFor([&] { return cliente.respuesta().has_value(); }, 5000);
    return cliente.respuesta();
}

} // namespace testenv
