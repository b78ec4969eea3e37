// The sample pharmacy's settings modules: a save from a settings page
// replaces the module whole (without the pharmacy and the acting user it
// carries), and later reads give it back.

#include "support/servidor_demo.h"

std::optional<ScriptedReply> ServidorDemo::responderAjustes(const RecordedRequest &peticion) {
    const QString ruta = peticion.path;
    if (!ruta.startsWith(QLatin1String("/api/configuracion/modulo/")))
        return std::nullopt;
    const QString modulo = ruta.section(QLatin1Char('/'), 4, 4);
    const QString farmacia = ruta.section(QLatin1Char('/'), 5, 5);
    if (modulo.isEmpty() || farmacia != QString::number(farmaciaId))
        return ScriptedReply::json(Json{{"ok", false}, {"error", "Farmacia no encontrada"}}, 404);
    const std::string clave = modulo.toStdString();
    if (peticion.method.toUpper() == "POST") {
        Json datos = peticion.json();
        if (!datos.is_object())
            return ScriptedReply::json(Json{{"ok", false}, {"error", "Configuracion invalida"}}, 400);
        for (const char *fuera : {"farmacia_id", "usuario_id", "usuario_nombre", "usuario_rol"})
            datos.erase(fuera);
        _modulosAjustes[clave] = datos;
        return ScriptedReply::json(Json{{"ok", true}, {"modulo", modulo}, {"data", datos}});
    }
    if (!_modulosAjustes.contains(clave))
        return std::nullopt;
    return ScriptedReply::json(Json{{"ok", true}, {"modulo", modulo}, {"data", _modulosAjustes[clave]}});
}
