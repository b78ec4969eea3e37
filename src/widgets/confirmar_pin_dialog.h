#pragma once

// The second proof of identity before a critical action: a sheet that names
// the action and asks for the current password; the pharmacy's critical PIN
// passes as well. It performs nothing itself: the caller goes ahead on true.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

class QObject;
class QWidget;

// True only when the sheet closed with a passed check; false on "Cancelar"
// (or when the window under it went away).
QCoro::Task<bool> confirmarPasswordCritico(QWidget *context, QString message, QString title);

namespace confirmacion_critica {

// From this many wrong answers in a row in one sheet, every further check
// waits `kEspera` first, so a short PIN cannot be found by typing.
inline constexpr int kFallosSeguidos = 5;
inline constexpr std::chrono::seconds kEspera{30};
inline const QString kTextoEspera =
    QStringLiteral("Demasiados intentos fallidos. Espera 30 segundos para volver a intentarlo.");

// Calls `alTerminar` once `espera` has passed, unless `contexto` is gone by then.
using Temporizador =
    std::function<void(std::chrono::milliseconds espera, QObject *contexto, std::function<void()> alTerminar)>;

// Replaces the timer of that wait (tests end it when they choose); an empty
// one brings the real timer back.
void _usarTemporizador(Temporizador temporizador);

} // namespace confirmacion_critica
