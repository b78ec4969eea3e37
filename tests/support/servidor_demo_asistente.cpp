// The sample pharmacy's assistant and support: the server assistant's
// answer to what the PC does not answer itself, and the support tickets
// opened from the program, kept for the run and listed newest first.

#include "support/servidor_demo.h"
#include "support/servidor_demo_fechas.h"
#include "support/servidor_demo_respuestas.h"

#include "core/lectores.h"

#include <QDateTime>

namespace {

using demo::ok;
using demo::rechazo;

// The arg() call binds to the second literal before the pieces are joined, so a "%1" typed in the
// question stays as typed and cannot take the place of the count.
QString respuestaIa(const QString &pregunta, qsizetype mensajesPrevios) {
    return QStringLiteral("Soy la IA de la farmacia de prueba. Recibi tu pregunta \"") + pregunta +
           QStringLiteral("\" con %1 mensaje(s) de contexto. Aqui el servidor contesta con un ejemplo; escribe "
                          "\"reporte de ventas\", \"stock bajo\", \"historial del paracetamol\" o \"crear ticket\" "
                          "para ver lo que la PC responde con los datos cargados.")
               .arg(mensajesPrevios);
}

} // namespace

std::optional<ScriptedReply> ServidorDemo::responderAsistente(const RecordedRequest &peticion, qint64 quien) {
    const QString ruta = peticion.path;
    const QByteArray metodo = peticion.method.toUpper();
    if (ruta == QLatin1String("/api/ia/chat") && metodo == "POST") {
        const Json cuerpo = peticion.json();
        const QString pregunta = lectores::_texto(json::campo(cuerpo, "mensaje"));
        // The history is used only for its length; a body where it is not an array counts as 0
        // messages.
        const Json &historial = json::campo(cuerpo, "historial");
        if (pregunta.isEmpty())
            return ScriptedReply::json(Json{{"ok", false}, {"error", "Escribe una pregunta"}}, 400);
        return ok(Json{{"respuesta", respuestaIa(pregunta, historial.is_array() ? historial.size() : 0)}});
    }
    if (ruta == QLatin1String("/api/soporte/tickets/crear") && metodo == "POST") {
        const Json cuerpo = peticion.json();
        const QString mensaje = lectores::_texto(json::campo(cuerpo, "mensaje"));
        if (mensaje.isEmpty())
            return ScriptedReply::json(Json{{"ok", false}, {"error", "El mensaje del ticket es obligatorio"}}, 400);
        // The number comes from the size of the list: the first ticket is 1001, the next 1002. Ids
        // stay unique only while no ticket is taken off the list.
        const qint64 id = 1001 + static_cast<qint64>(_ticketsSoporte.size());
        Json ticket{{"id", id},
                    {"folio", QStringLiteral("TK-%1").arg(id)},
                    {"farmacia_id", farmaciaId},
                    {"usuario_id", quien},
                    {"estado", "abierto"},
                    {"created_at", demo::ahora().toString(Qt::ISODate)}};
        // Only these keys pass from the body to the ticket, each stored as text. An "id", "estado"
        // or "usuario_id" in the body therefore cannot replace the values set above.
        for (const char *clave : {"asunto", "mensaje", "canal", "categoria", "prioridad", "contacto", "usuario_nombre"})
            ticket[clave] = lectores::_texto(json::campo(cuerpo, clave)).toStdString();
        // Inserting at the front keeps the order the listing gives back as it is, so 1002 comes
        // before 1001.
        _ticketsSoporte.insert(_ticketsSoporte.begin(), ticket);
        return ok(Json{{"ticket", ticket}, {"message", "Ticket creado"}});
    }
    // The method is not checked, and the tickets of all users are listed, whoever asks.
    if (ruta == QLatin1String("/api/soporte/tickets/listar"))
        return ok(Json{{"tickets", _ticketsSoporte}});
    return std::nullopt;
}
