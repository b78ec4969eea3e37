// The sample pharmacy's settings modules: a save from a settings page
// replaces the module whole (without the pharmacy and the acting user it
// carries), and later reads give it back. The logo's background removal
// gives back the picture it was sent.

#include "support/servidor_demo.h"

#include "support/multipart_prueba.h"

#include <QImage>

namespace {

// The picture has to come in the multipart part "imagen" and be one QImage can decode, otherwise
// the answer is a 400. The decoding is only a check: the bytes sent back are those received, in
// base64, not encoded anew.
ScriptedReply logoSinFondo(const RecordedRequest &peticion) {
    const std::optional<Parte> imagen = parteMultipart(peticion, "imagen");
    if (!imagen || QImage::fromData(imagen->cuerpo).isNull())
        return ScriptedReply::json(Json{{"ok", false}, {"error", "La imagen del logo no es valida"}}, 400);
    const QString nombre = QString::fromUtf8(imagen->disposicion("filename"));
    return ScriptedReply::json(Json{{"ok", true},
                                    {"logo_base64", QString::fromLatin1(imagen->cuerpo.toBase64())},
                                    {"logo_url", QStringLiteral("/logos/1/") + nombre},
                                    {"logo_nombre", nombre}});
}

} // namespace

// Returning nullopt means the request is not answered here, which is different from answering with
// an error.
std::optional<ScriptedReply> ServidorDemo::responderAjustes(const RecordedRequest &peticion) {
    const QString ruta = peticion.path;
    if (ruta == QLatin1String("/api/logos/quitar-fondo") && peticion.method.toUpper() == "POST")
        return logoSinFondo(peticion);
    if (!ruta.startsWith(QLatin1String("/api/configuracion/modulo/")))
        return std::nullopt;
    // The path opens with a slash, so section 0 is empty: in "/api/configuracion/modulo/x/1",
    // section 4 is "x" and section 5 is "1", the pharmacy.
    const QString modulo = ruta.section(QLatin1Char('/'), 4, 4);
    const QString farmacia = ruta.section(QLatin1Char('/'), 5, 5);
    if (modulo.isEmpty() || farmacia != QString::number(farmaciaId))
        return ScriptedReply::json(Json{{"ok", false}, {"error", "Farmacia no encontrada"}}, 404);
    const std::string clave = modulo.toStdString();
    if (peticion.method.toUpper() == "POST") {
        Json datos = peticion.json();
        if (!datos.is_object())
            return ScriptedReply::json(Json{{"ok", false}, {"error", "Configuracion invalida"}}, 400);
        // Erasing by key throws on anything but an object, so the check above must come first; a
        // key that is absent is simply skipped.
        for (const char *fuera : {"farmacia_id", "usuario_id", "usuario_nombre", "usuario_rol"})
            datos.erase(fuera);
        // Nothing is merged: a key left out of this save is gone from later reads.
        _modulosAjustes[clave] = datos;
        return ScriptedReply::json(Json{{"ok", true}, {"modulo", modulo}, {"data", datos}});
    }
    if (!_modulosAjustes.contains(clave))
        return std::nullopt;
    return ScriptedReply::json(Json{{"ok", true}, {"modulo", modulo}, {"data", _modulosAjustes[clave]}});
}
