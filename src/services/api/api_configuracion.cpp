/*
 * Builds the server calls for settings, pictures, admin notifications, support tickets, the AI
 * assistant, prescriptions and requested products, and reshapes their replies for the pages. Most
 * functions only describe a request and how to read its answer, then hand both to a shared sender.
 * The AI chat and the prescription list await the reply themselves and turn exceptions into an
 * error answer. User, pharmacy and branch data come largely from the current session, read when
 * the request is built.
 */
#include "services/api/api_configuracion.h"

#include "services/api/api_usuario_actual.h"

#include <QFile>

#include <algorithm>

namespace ApiService {

namespace {

// The extra pairs are appended after the tenant's and are not merged with them, so a key must not
// be repeated here.
Query queryTenantCon(std::initializer_list<std::pair<QString, QString>> extra) {
    Query query = queryTenantActual();
    for (const auto &par : extra)
        query.append(par);
    return query;
}

// The text "true", the number 1 and null all count as false; only a JSON true passes.
bool esTrueEstricto(const Json &valor) {
    return valor.is_boolean() && valor.get<bool>();
}

// The first of the reply's `a` and `b` that is present and not null, else an empty map.
Json primeroDe(const Json &r, const char *a, const char *b) {
    const Json &va = json::campo(r, a);
    if (!va.is_null())
        return va;
    const Json &vb = json::campo(r, b);
    return vb.is_null() ? Json::object() : vb;
}

// Callers add keys to the result, and Json throws when a key is set on a list or a text, so
// anything but an object is replaced by an empty one.
Json objetoOVacio(const Json &valor) {
    return valor.is_object() ? valor : Json::object();
}

// A pharmacy id of 0 or less stands for the current one: with 0 given and pharmacy 7 signed in,
// the path ends in 7.
Ruta rutaModulo(const QString &modulo, qint64 farmaciaId) {
    const qint64 id = farmaciaId > 0 ? farmaciaId : farmaciaActualId();
    return _ruta(QStringLiteral("/api/configuracion/modulo/{}/{}"), {modulo, id});
}

LlamadaMapa llamadaGuardarModulo(const QString &modulo, Json configuracion, qint64 farmaciaId) {
    // Resolved once here so that path and body name the same pharmacy; rutaModulo leaves a
    // positive id as it is.
    const qint64 id = farmaciaId > 0 ? farmaciaId : farmaciaActualId();
    Json cuerpo = objetoOVacio(configuracion);
    // Replaces a farmacia_id that came inside the settings, so saved settings copied from another
    // pharmacy do not carry its id along.
    cuerpo["farmacia_id"] = id;
    agregarUsuarioOperacion(cuerpo, true, "Administrador", "admin");
    return LlamadaMapa{
        .peticion = {.metodo = "POST", .ruta = rutaModulo(modulo, id), .cuerpo = std::move(cuerpo)},
        .alExito =
            [modulo](const Json &r, const RespuestaHttp &) {
                // The lambda has its own copy of modulo because it runs when the reply arrives,
                // after this function has returned.
                const Json &nombre = json::campo(r, "modulo");
                // Each of the two keys falls back on the other: a reply with only "data" fills
                // both "data" and "configuracion", and one with neither gives two empty maps.
                return Json{{"ok", true},
                            {"modulo", nombre.is_null() ? Json(modulo) : nombre},
                            {"data", primeroDe(r, "data", "configuracion")},
                            {"configuracion", primeroDe(r, "configuracion", "data")}};
            },
        .textoRechazo = QStringLiteral("No se pudo guardar configuracion"),
    };
}

// Takes both kinds of separator, whichever comes last: in "C:/fotos\logo.png" they stand at 2 and
// 8, so the name starts at 9. With neither, both searches give -1 and the whole text is the name.
QString ultimoSegmento(const QString &ruta) {
    const qsizetype corte = std::max(ruta.lastIndexOf(QLatin1Char('/')), ruta.lastIndexOf(QLatin1Char('\\')));
    return ruta.mid(corte + 1);
}

ArchivoMultipart leerImagen(const QString &ruta) {
    QFile archivo(ruta);
    // The exception does not leave this file's code: subirImagen catches it and makes it an error
    // answer.
    if (!archivo.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("FileSystemException: no se pudo abrir el archivo (%1)")
                                     .arg(archivo.errorString())
                                     .toStdString());
    return ArchivoMultipart{.campo = QStringLiteral("imagen"),
                            .nombreArchivo = ultimoSegmento(ruta),
                            .tipoContenido = "application/octet-stream",
                            .bytes = archivo.readAll()};
}

Json sinPermiso() {
    return Json{{"ok", false}, {"error", "Permiso insuficiente"}};
}

// An answer known before anything is sent.
template <typename T> QCoro::Task<T> yaResuelta(T valor) {
    // Lets an ordinary function that returns another call's task also answer at once; a co_return
    // in its own body would turn it into a coroutine, where a plain return is not allowed.
    co_return valor;
}

// A multipart upload of one picture, answering the decoded reply as it came.
QCoro::Task<Json> subirImagen(QString ruta, const QString &rutaArchivo, Query campos, std::chrono::milliseconds limite,
                              QString prefijo) {
    // This is an ordinary function, not a coroutine, so the reference rutaArchivo is read only
    // before it returns. If it were made to await, the path would have to be taken by value, since
    // the caller's string may be gone on resuming.
    LlamadaMapa llamada{
        .peticion = {.metodo = "POST",
                     .ruta = std::move(ruta),
                     .limite = limite,
                     .camposFormulario = std::move(campos)},
        .rechazo = FormaRechazo::Respuesta,
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = prefijo,
    };
    // The file is read before anything is sent. One that cannot be opened answers ok false with
    // the same prefix that a failed request uses, so pages show both alike.
    try {
        llamada.peticion.archivos.push_back(leerImagen(rutaArchivo));
    } catch (const std::exception &e) {
        return yaResuelta(Json{{"ok", false}, {"error", prefijo + _textoExcepcion(e)}});
    }
    return _solicitarMapa(std::move(llamada));
}

} // namespace

QCoro::Task<Json> obtenerConfiguracionFarmacia() {
    return _solicitarMapa({
        .peticion = {.ruta = QStringLiteral("/api/configuracion/farmacia"), .query = queryFarmaciaActual()},
        .alExito =
            [](const Json &r, const RespuestaHttp &) {
                return Json{{"ok", true}, {"configuracion", json::campo(r, "configuracion")}};
            },
        .textoRechazo = QStringLiteral("No se pudo cargar la configuración"),
    });
}

QCoro::Task<Json> guardarConfiguracionFarmacia(Json configuracion, Json propietarioUsuarioId) {
    Json cuerpo = objetoOVacio(configuracion);
    const Json idUsuario = valorUsuarioActual("id");
    // The owner given as argument wins over the one in the settings: 5 and 9 send 5, null and 9
    // send 9. With both null, no owner is filled in.
    const Json propietarioPropio = json::campo(cuerpo, "propietario_usuario_id");
    // Overwrites a usuario_id that came with the settings: the change goes out under the signed-in
    // user.
    cuerpo["usuario_id"] = idUsuario;
    // The owner is never the caller's guess: only a given one or the one the
    // settings carry goes out.
    if (!propietarioUsuarioId.is_null())
        cuerpo["propietario_usuario_id"] = propietarioUsuarioId;
    else if (!propietarioPropio.is_null())
        cuerpo["propietario_usuario_id"] = propietarioPropio;
    return _solicitarMapa({
        .peticion = {.metodo = "POST",
                     .ruta = QStringLiteral("/api/configuracion/farmacia"),
                     .query = queryFarmaciaActual(),
                     .cuerpo = conTenant(cuerpo)},
        .alExito =
            [](const Json &r, const RespuestaHttp &) {
                // "data" is the whole reply here, not its "data" field as in the module calls.
                return Json{{"ok", true}, {"data", r}};
            },
        .textoRechazo = QStringLiteral("No se pudo guardar la configuración"),
    });
}

QCoro::Task<Json> obtenerConfiguracionModulo(QString modulo, qint64 farmaciaId) {
    LlamadaMapa llamada{
        .peticion = {.ruta = rutaModulo(modulo, farmaciaId)},
        .alExito =
            [modulo](const Json &r, const RespuestaHttp &) {
                const Json &nombre = json::campo(r, "modulo");
                const Json &actualizado = json::campo(r, "actualizado_en");
                return Json{{"ok", true},
                            {"modulo", nombre.is_null() ? Json(modulo) : nombre},
                            {"data", primeroDe(r, "data", "configuracion")},
                            {"configuracion", primeroDe(r, "configuracion", "data")},
                            {"actualizado_en", actualizado.is_null() ? Json("") : actualizado}};
            },
        .textoRechazo = QStringLiteral("No se pudo cargar configuracion"),
    };
    Json resultado = co_await _solicitarMapa(std::move(llamada));
    // A failed answer gets both maps, empty, so a page can read the settings without looking at
    // "ok" first. This is why the reply is awaited here instead of returning the sender's task.
    if (!esTrueEstricto(json::campo(resultado, "ok"))) {
        resultado["data"] = Json::object();
        resultado["configuracion"] = Json::object();
    }
    co_return resultado;
}

QCoro::Task<Json> guardarConfiguracionModulo(QString modulo, Json configuracion, qint64 farmaciaId) {
    return _solicitarMapa(llamadaGuardarModulo(modulo, std::move(configuracion), farmaciaId));
}

// Sends the same call as guardarConfiguracionModulo through a different sender, so a change in
// llamadaGuardarModulo reaches both.
QCoro::Task<GuardadoModulo> _guardarConfiguracionModuloConEstado(QString modulo, Json configuracion, qint64 farmaciaId) {
    return _solicitarMapaConEstado(llamadaGuardarModulo(modulo, std::move(configuracion), farmaciaId));
}

QCoro::Task<Json> quitarFondoLogoFarmacia(QString rutaArchivo) {
    // The pharmacy's pairs travel as form fields next to the picture, not in the query string as
    // in the other calls.
    return subirImagen(QStringLiteral("/api/logos/quitar-fondo"), std::move(rutaArchivo),
                       queryFarmaciaActual(), 90s,
                       QStringLiteral("Error quitando fondo del logo: "));
}

QCoro::Task<ListaApi> obtenerNotificacionesAdmin() {
    // Refused locally, without a request, and in the same type as a real answer: no rows, ok false
    // and an error text, so the caller needs no separate case.
    if (!puedeVerNotificacionesAdmin())
        return yaResuelta(
            ListaApi{.filas = Json::array(), .ok = false, .error = QStringLiteral("Permiso insuficiente")});
    return _solicitarLista({
        .peticion = {.ruta = QStringLiteral("/api/notificaciones/admin"), .query = queryTenantActual()},
        .clave = "notificaciones",
        .lineaLog = QStringLiteral("ERROR OBTENIENDO NOTIFICACIONES ADMIN: "),
    });
}

QCoro::Task<Json> marcarNotificacionAdminLeida(QString notificacionId) {
    if (!puedeVerNotificacionesAdmin())
        return yaResuelta(sinPermiso());
    return _solicitarMapa({
        .peticion = {.metodo = "PUT",
                     .ruta = _ruta(QStringLiteral("/api/notificaciones/admin/{}/leer"), {notificacionId}),
                     .encabezados = Encabezados::Ambos},
        .rechazo = FormaRechazo::Respuesta,
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error marcando notificación: "),
    });
}

QCoro::Task<Json> marcarNotificacionesAdminLeidas() {
    if (!puedeVerNotificacionesAdmin())
        return yaResuelta(sinPermiso());
    // No id in the path here, unlike the single mark; the tenant goes in the query instead.
    return _solicitarMapa({
        .peticion = {.metodo = "PUT",
                     .ruta = QStringLiteral("/api/notificaciones/admin/leer-todas"),
                     .query = queryTenantActual(),
                     .encabezados = Encabezados::Ambos},
        .rechazo = FormaRechazo::Respuesta,
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error marcando notificaciones: "),
    });
}

// Six texts in a row, in alphabetical order rather than that of the body: two swapped arguments
// still compile, so check the order at each call.
QCoro::Task<Json> crearTicketSoporte(QString asunto, QString canal, QString categoria, QString mensaje,
                                     QString prioridad, QString contacto) {
    const Json cuerpo = {{"asunto", asunto},
                         {"mensaje", mensaje},
                         {"canal", canal},
                         {"categoria", categoria},
                         {"prioridad", prioridad},
                         {"contacto", contacto},
                         {"usuario_id", usuarioActualId()},
                         {"usuario_nombre", nombreUsuarioActual()},
                         {"usuario_rol", valorUsuarioActual("rol", "usuario")},
                         {"origen", "app"}};
    return _solicitarMapa({
        .peticion = {.metodo = "POST",
                     .ruta = QStringLiteral("/api/soporte/tickets/crear"),
                     .cuerpo = conTenant(cuerpo),
                     .limite = 25s},
        .alExito =
            [](const Json &r, const RespuestaHttp &) {
                const Json &message = json::campo(r, "message");
                // A ticket absent from the reply leaves "ticket" null with "ok" still true; only
                // the message has a default.
                return Json{{"ok", true},
                            {"ticket", json::campo(r, "ticket")},
                            {"message", message.is_null() ? Json("Ticket creado") : message}};
            },
        .textoRechazo = QStringLiteral("No se pudo crear el ticket"),
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error creando ticket: "),
    });
}

QCoro::Task<ListaApi> listarTicketsSoporte() {
    return _solicitarLista({
        .peticion = {.ruta = QStringLiteral("/api/soporte/tickets/listar"),
                     .query = queryTenantCon({{QStringLiteral("limite"), QStringLiteral("60")}}),
                     .limite = 20s},
        .clave = "tickets",
        .filtrarTenant = true,
        .permitirSinTenant = true,
        .lineaLog = QStringLiteral("ERROR LISTANDO TICKETS SOPORTE: "),
    });
}

// Turns an error text into a sentence for the user; the first group that matches wins. "Connection
// timed out" matches only the second and gives the no-connection text, while "Error 524:
// connection closed" matches both and gives the too-slow one.
QString _mensajeIaLimpio(const QString &error) {
    const QString texto = error.trimmed();
    const QString minusculas = texto.toLower();
    // The search runs on the lower-cased text, so a word added to either list must be in lower
    // case or it will not match.
    auto contiene = [&minusculas](std::initializer_list<const char *> palabras) {
        return std::any_of(palabras.begin(), palabras.end(),
                           [&minusculas](const char *p) { return minusculas.contains(QLatin1String(p)); });
    };
    if (contiene({"524", "a timeout occurred", "format exception", "unexpected character"}))
        return QStringLiteral(
            "La IA tardo demasiado en responder. Intenta otra vez con fotos claras, cercanas y bien iluminadas.");
    if (contiene({"socket", "timed out", "connection", "failed host lookup"}))
        return QStringLiteral("Sin conexión a internet. La IA necesita internet o servidor activo para responder.");
    // Returned as it came, apart from the trimmed ends. An empty text and the literal "null" go on
    // to the general sentence.
    if (!texto.isEmpty() && texto != QLatin1String("null"))
        return texto;
    return QStringLiteral("No se pudo analizar el producto con IA.");
}

QCoro::Task<Json> enviarMensajeIA(QString mensaje, Json historial) {
    try {
        Json enviado = Json::array();
        if (historial.is_array()) {
            // Only the last ten entries are sent: with 13, the loop runs from 3 to 12. The size is
            // compared first because it is unsigned, and 4 - 10 would wrap round to a huge index.
            const std::size_t desde = historial.size() > 10 ? historial.size() - 10 : 0;
            for (std::size_t i = desde; i < historial.size(); ++i) {
                const Json &entrada = historial[i];
                const Json &rol = json::campo(entrada, "rol");
                const Json &texto = json::campo(entrada, "texto");
                // Each entry is rebuilt with just these two keys, so other data a page keeps in
                // its history does not go out.
                enviado.push_back(
                    Json{{"rol", rol.is_null() ? Json("") : rol}, {"texto", texto.is_null() ? Json("") : texto}});
            }
        }
        Json cuerpo = {{"mensaje", mensaje}, {"farmacia_id", farmaciaActualId()}};
        // Without a branch the key is left out altogether instead of being sent as 0.
        if (sucursalActualId() > 0)
            cuerpo["sucursal_id"] = sucursalActualId();
        cuerpo["usuario_id"] = usuarioActualId();
        cuerpo["usuario_nombre"] = nombreUsuarioActual();
        cuerpo["usuario_rol"] = valorUsuarioActual("rol", "usuario");
        // Each permission goes out as a real boolean: one that is absent from the session, or
        // stored as 1 or "true", is sent as false.
        for (const char *bandera :
             {"es_propietario_farmacia", "puede_ver_reportes", "puede_ver_movimientos", "puede_gestionar_usuarios"})
            cuerpo[bandera] = esTrueEstricto(valorUsuarioActual(bandera));
        cuerpo["historial"] = std::move(enviado);

        // Six minutes, the longest limit set in these calls.
        Peticion peticion{
            .metodo = "POST", .ruta = QStringLiteral("/api/ia/chat"), .cuerpo = std::move(cuerpo), .limite = 360s};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        const Json decodificada = _decodeResponse(reply);
        // A refusal by the server is answered through _rechazo; only exceptions are reworded by
        // _mensajeIaLimpio.
        if (!_pasaExito(Exito::Status200YOk, reply, decodificada))
            co_return _rechazo(decodificada, QStringLiteral("La IA no pudo responder"));
        const Json &respuesta = json::campo(decodificada, "respuesta");
        co_return Json{{"ok", true}, {"respuesta", respuesta.is_null() ? Json("") : respuesta}};
    } catch (const std::exception &e) {
        co_return Json{{"ok", false}, {"error", _mensajeIaLimpio(_textoExcepcion(e))}};
    } catch (...) {
        // With no text to go by, the empty string matches neither word list and gives the general
        // sentence.
        co_return Json{{"ok", false}, {"error", _mensajeIaLimpio(QString())}};
    }
}

QCoro::Task<ListaApi> obtenerSugerenciasIA() {
    return _solicitarLista({
        .peticion = {.ruta = QStringLiteral("/api/ia/sugerencias-compra"), .query = queryTenantActual(), .limite = 20s},
        .clave = "sugerencias",
        .filtrarTenant = true,
        .lineaLog = QStringLiteral("ERROR OBTENIENDO SUGERENCIAS IA: "),
    });
}

QCoro::Task<ListaApi> listarRecetas() {
    ListaApi resultado;
    try {
        Peticion peticion{.ruta = QStringLiteral("/api/recetas/listar"),
                          .query = {{QStringLiteral("limite"), QStringLiteral("80")}},
                          .limite = 20s};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        Json decodificada = _decodeResponse(reply);
        if (!_pasaExito(Exito::Status200YOk, reply, decodificada)) {
            resultado.error = json::textoDe(json::campo(decodificada, "error"), kRespuestaInvalida);
            co_return resultado;
        }
        // The list may come under either key, "recetas" first. decodificada is deliberately not
        // const: indexing it with an absent "items" adds a null, whereas on a const Json that
        // would be undefined behaviour.
        Json lista = std::move(decodificada[json::campo(decodificada, "recetas").is_null() ? "items" : "recetas"]);
        // Null passes and leaves filas as ListaApi starts it, with ok true. Any other type fails:
        // a text under "recetas" throws "type 'string' is not a list", caught below.
        if (!lista.is_null() && !lista.is_array())
            throw std::runtime_error("type '" + std::string(lista.type_name()) + "' is not a list");
        if (lista.is_array())
            resultado.filas = std::move(lista);
        // Set last, once the list has passed its check.
        resultado.ok = true;
    } catch (const std::exception &e) {
        // Assigning a new ListaApi drops whatever was filled in before the throw and keeps only
        // the error.
        resultado = ListaApi{.error = _textoExcepcion(e)};
    }
    co_return resultado;
}

// Four texts in an order unlike the body's, with paciente last: swapped arguments compile without
// a word. Blank ones are sent as empty texts, not rejected here.
QCoro::Task<Json> guardarReceta(QString folio, QString medico, QString notas, QString paciente) {
    Json cuerpo = {{"paciente", paciente.trimmed()},
                   {"medico", medico.trimmed()},
                   {"folio", folio.trimmed()},
                   {"notas", notas.trimmed()}};
    agregarUsuarioOperacion(cuerpo, true, "Administrador", "admin");
    return _solicitarMapa({
        .peticion = {.metodo = "POST", .ruta = QStringLiteral("/api/recetas/guardar"), .cuerpo = cuerpo, .limite = 20s},
        .rechazo = FormaRechazo::Respuesta,
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error guardando receta: "),
    });
}

QCoro::Task<Json> analizarReceta(QString rutaFoto) {
    const Json id = valorUsuarioActual("id");
    const Json nombre = valorUsuarioActual("nombre", "Administrador");
    // Form fields are text, so the id is converted; a null id is mapped to an empty field
    // explicitly, without relying on how json::texto writes a null.
    return subirImagen(QStringLiteral("/api/recetas/analizar"), std::move(rutaFoto),
                       {{QStringLiteral("usuario_id"), id.is_null() ? QString() : json::texto(id)},
                        {QStringLiteral("usuario_nombre"), json::texto(nombre)}},
                       120s, QStringLiteral("Error analizando receta: "));
}

QCoro::Task<Json> registrarProductoSolicitado(int cantidadSolicitada, QString categoria, QString clienteNombre,
                                              QString clienteTelefono, QString nombreProducto, QString notas,
                                              qint64 sucursalId) {
    // The quantity is raised to at least 1: 0 and -3 are sent as 1, and 4 stays 4. A blank product
    // name is sent as it is.
    const Json cuerpo = {{"nombre_producto", nombreProducto.trimmed()},
                         {"categoria", categoria.trimmed()},
                         {"cantidad_solicitada", cantidadSolicitada < 1 ? 1 : cantidadSolicitada},
                         {"cliente_nombre", clienteNombre.trimmed()},
                         {"cliente_telefono", clienteTelefono.trimmed()},
                         {"notas", notas.trimmed()},
                         {"sucursal_id", sucursalId}};
    return _solicitarMapa({
        .peticion = {.metodo = "POST",
                     .ruta = QStringLiteral("/api/productos-solicitados/registrar"),
                     .cuerpo = conTenant(cuerpo),
                     .limite = 20s},
        .rechazo = FormaRechazo::Respuesta,
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error registrando solicitud: "),
    });
}

} // namespace ApiService
