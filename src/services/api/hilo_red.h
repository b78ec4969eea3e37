#pragma once

// Where the server's replies are taken in. A products list of many
// megabytes arrives in thousands of pieces; taken in on the window's thread,
// the pieces that piled up while it was busy were handled in one go and the
// window stopped painting for as long (a code scanned then waited too). Such
// replies are taken in on a thread of their own, and the window's thread
// sees each once, whole. Small ones stay on the window's thread: while a
// load keeps every core busy, each hop to another thread waits its turn, and
// a scan's lookup would pay two.

#include "services/api/authenticated_http_client.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QVariant>

#include <functional>

namespace red {

struct Limites {
    // Forever: no limit.
    QDeadlineTimer plazo = QDeadlineTimer(QDeadlineTimer::Forever);
    // The limit runs only until the reply's headers arrive (uploads).
    bool hastaEncabezados = false;
    // A reply that announces or brings more than this is aborted there.
    qint64 maximo = 0;
};

// What came back of one request.
struct Llegada {
    QVariant status; // invalid: no HTTP status came
    QList<QNetworkReply::RawHeaderPair> encabezados;
    QByteArray cuerpo;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString detalle; // the reply's error text
    bool expirado = false;
    bool excedido = false;
};

// Sends `request` (already stamped with its headers) through `enEsteHilo`,
// a client of the calling thread, or from the network thread when null.
// `alTerminar` runs once on the application's thread, from its event loop,
// with the whole reply, unless the application goes first.
void enviar(HttpRequest request, Limites limites, HttpClient *enEsteHilo, std::function<void(Llegada)> alTerminar);

// Ends the network thread for good, its open replies aborted there; a
// request sent afterwards fails at once as cancelled. Called from the
// application's thread while the program ends.
void detener();

} // namespace red
