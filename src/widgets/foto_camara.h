#pragma once

// Where a picture to send comes from. On the PC the "camera" is a file
// picker over the pictures of the computer; tests answer it through
// `RespuestaFoto` instead.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace camara {

// The path of the chosen picture; none when cancelled.
QCoro::Task<std::optional<QString>> tomarFoto(QWidget *padre, const QString &titulo);

// While alive, every request is answered by `responder` at once and no
// dialog is shown. The previous responder comes back when it goes.
class RespuestaFoto {
public:
    using Responder = std::function<std::optional<QString>()>;
    explicit RespuestaFoto(Responder responder);
    ~RespuestaFoto();
    RespuestaFoto(const RespuestaFoto &) = delete;
    RespuestaFoto &operator=(const RespuestaFoto &) = delete;

private:
    Responder _anterior;
};

} // namespace camara
