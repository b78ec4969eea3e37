/*
 * Answers a question locally where it can and shapes what goes to and comes from the server
 * assistant. The two resolvers test their cases in order and the first match wins, with ticket
 * requests first; an empty optional tells the caller to ask the server. Of the local answers, only
 * the ticket itself awaits a service call.
 */
#include "asistente/resolver_ia.h"

#include "asistente/reglas_ia.h"
#include "core/lectores.h"
#include "services/api/api_configuracion.h"

#include <exception>

namespace asistente {

namespace {

QString numeroTicket(const Json &respuesta) {
    const Json &ticket = json::campo(respuesta, "ticket");
    const QString id = lectores::_texto(json::campo(ticket, "id"));
    // Falls back to "folio" when there is no id. With neither, the result is empty and the
    // confirmation is worded without a number.
    return id.isEmpty() ? lectores::_texto(json::campo(ticket, "folio")) : id;
}

} // namespace

// The question is taken by value because a coroutine may outlive its caller's arguments while it
// is suspended.
QCoro::Task<MensajeIa> crearTicketDesdeIa(QString pregunta) {
    try {
        QString asunto = QStringLiteral("Ticket creado por ZQ IA");
        const Json respuesta =
            co_await ApiService::crearTicketSoporte(std::move(asunto), QStringLiteral("ia"), QStringLiteral("soporte"),
                                                    std::move(pregunta), QStringLiteral("alta"));
        // Only a JSON true counts as success: a missing "ok", a 1 or the text "true" all lead to
        // the error message.
        if (json::campo(respuesta, "ok") != Json(true))
            co_return MensajeIa{
                lectores::_texto(json::campo(respuesta, "error"), QStringLiteral("No se pudo crear el ticket.")), false,
                true};
        const QString numero = numeroTicket(respuesta);
        co_return MensajeIa{numero.isEmpty()
                                ? QStringLiteral("Listo, cree el ticket de soporte para Tarvessa. El equipo lo "
                                                 "revisara en el panel global.")
                                : QStringLiteral("Listo, cree el ticket de soporte #") + numero +
                                      QStringLiteral(" para Tarvessa. El equipo lo revisara en el panel global."),
                            false, false};
    } catch (const std::exception &e) {
        // A failed call becomes an error message in the chat, so callers don't need to catch
        // standard exceptions from it.
        co_return MensajeIa{QStringLiteral("No se pudo crear el ticket: ") + QString::fromUtf8(e.what()), false, true};
    }
}

QCoro::Task<std::optional<MensajeIa>> _resolverChatIaLocal(QString pregunta,
                                                           std::function<std::optional<QString>()> operativa) {
    // A failed ticket also ends here with its error; no other answer is tried.
    if (_chatIaSolicitaTicket(pregunta)) {
        MensajeIa ticket = co_await crearTicketDesdeIa(pregunta);
        co_return ticket;
    }
    // A complaint is answered before the reports its words may also name.
    if (_chatIaReportaFalla(pregunta))
        co_return MensajeIa{_respuestaRapidaChatIa(pregunta), false, false};
    // `operativa` may be an empty function, which would throw if called. When it returns nothing,
    // the quick answers still get their turn.
    if (operativa)
        if (std::optional<QString> respuesta = operativa())
            co_return MensajeIa{*respuesta, false, false};
    if (QString rapida = _respuestaRapidaChatIa(pregunta); !rapida.isEmpty())
        co_return MensajeIa{rapida, false, false};
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> _resolverRespuestaLocal(QString pregunta) {
    if (_chatIaSolicitaTicket(pregunta)) {
        const MensajeIa ticket = co_await crearTicketDesdeIa(pregunta);
        // Only the text goes on, so the caller gets a failure as words, without the error flag.
        co_return ticket.texto;
    }
    if (QString rapida = _respuestaRapidaChatIa(pregunta); !rapida.isEmpty())
        co_return rapida;
    co_return std::nullopt;
}

MensajeIa mensajeRespuestaServidorIa(const Json &respuesta) {
    if (json::campo(respuesta, "ok") == Json(true))
        return {lectores::_texto(json::campo(respuesta, "respuesta"), QStringLiteral("Sin respuesta.")), false, false};
    return {lectores::_texto(json::campo(respuesta, "error"), QStringLiteral("La IA no pudo responder.")), false, true};
}

QString textoRespuestaServidorIa(const Json &respuesta) {
    const bool aceptada = json::campo(respuesta, "ok") == Json(true);
    // Picks one field by the outcome and, unlike mensajeRespuestaServidorIa, puts no default text
    // in place of a missing one.
    const Json &valor = json::campo(respuesta, aceptada ? "respuesta" : "error");
    return valor.is_string() ? QString::fromStdString(valor.get<std::string>()) : json::textoDe(valor);
}

Json historialChatIa(const std::vector<MensajeIa> &mensajes) {
    Json historial = Json::array();
    // Every message goes in, in conversation order, error messages included.
    for (const MensajeIa &m : mensajes)
        historial.push_back(Json{{"rol", m.esUsuario ? "usuario" : "ia"}, {"texto", m.texto.toStdString()}});
    return historial;
}

} // namespace asistente
