#pragma once

// The yes/no question before an action that changes data (deleting a
// product, receiving a transfer...). Tests answer it through
// `RespuestaConfirmaciones` instead of clicking a window.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

struct PreguntaConfirmacion {
    QString titulo;
    QString texto;
    QString textoSi = QStringLiteral("Si");
    QString textoNo = QStringLiteral("No");
    // The yes button is red: the action cannot be undone.
    bool destructiva = false;
};

// Completes with true only when the user chose the yes button; closing the
// dialog or destroying `padre` first answers no.
QCoro::Task<bool> preguntarConfirmacion(QWidget *padre, PreguntaConfirmacion pregunta);

// While alive, every question is answered by `responder` at once and no
// dialog is shown. One at a time; the previous responder comes back when it
// goes.
class RespuestaConfirmaciones {
public:
    using Responder = std::function<bool(const PreguntaConfirmacion &)>;
    explicit RespuestaConfirmaciones(Responder responder);
    ~RespuestaConfirmaciones();
    RespuestaConfirmaciones(const RespuestaConfirmaciones &) = delete;
    RespuestaConfirmaciones &operator=(const RespuestaConfirmaciones &) = delete;

private:
    Responder _anterior;
};
