#pragma once

// One message of the dashboard's assistant conversation, built once and
// never changed.

#include <QString>

namespace asistente {

struct MensajeIa {
    QString texto;
    bool esUsuario = false; // typed by the user; answers, greetings and reports are not
    bool esError = false;   // reports a failure
};

} // namespace asistente
