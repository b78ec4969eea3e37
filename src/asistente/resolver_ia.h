#pragma once

// The assistant's answer on the PC before the server: a support ticket
// opened when asked for, an operational report or a quick answer; and the readers of
// the server assistant's reply and of the history sent with a question.

#include "asistente/mensaje_ia.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace asistente {

// Creates the support ticket a question asks for and tells its number, or
// the failure (esError).
QCoro::Task<MensajeIa> crearTicketDesdeIa(QString pregunta);

// The dashboard's local answer to the trimmed question: the ticket when one
// is asked for, else the answer to a complaint, else `operativa` (called
// before anything is awaited), else the quick answer; none when the question
// goes to the server.
QCoro::Task<std::optional<MensajeIa>> _resolverChatIaLocal(QString pregunta,
                                                           std::function<std::optional<QString>()> operativa);

// The chat page's local answer: only the ticket and the quick answers.
QCoro::Task<std::optional<QString>> _resolverRespuestaLocal(QString pregunta);

// The floating chat's message for the server assistant's reply.
MensajeIa mensajeRespuestaServidorIa(const Json &respuesta);
// The chat page's text for it: "respuesta" when accepted, else "error", as sent.
QString textoRespuestaServidorIa(const Json &respuesta);

// The conversation as the server reads it: {"rol": "usuario" or "ia", "texto"}.
Json historialChatIa(const std::vector<MensajeIa> &mensajes);

} // namespace asistente
