// The sample pharmacy's users and sessions: the list (with the search),
// saving a new or edited user with its permissions and PIN, switching a user
// on or off, the sessions open on the pharmacy's devices and closing one.
// Everything is kept in memory, so what the users page writes shows in the
// next read.

#include "support/servidor_demo.h"
#include "support/servidor_demo_fechas.h"
#include "support/servidor_demo_respuestas.h"

#include "core/lectores.h"

#include <QDateTime>

namespace {

using demo::ok;
using demo::rechazo;

// Each key is stored as a flat boolean on a user record, whereas a save request sends them nested
// under "permisos". Seeding and saving both walk this list, so a permission missing here is
// dropped on saving.
const char *const kPermisos[] = {"puede_vender",
                                 "puede_ver_inventario",
                                 "puede_agregar_stock",
                                 "puede_agregar_ia",
                                 "puede_editar_productos",
                                 "puede_editar_precios",
                                 "puede_borrar_productos",
                                 "puede_corte_caja",
                                 "puede_ver_reportes",
                                 "puede_ver_movimientos",
                                 "puede_ver_clientes",
                                 "puede_ver_proveedores",
                                 "puede_entrada_proveedor",
                                 "puede_multisucursal",
                                 "puede_configuracion",
                                 "puede_gestionar_usuarios"};

QString hace(int minutos) {
    return demo::haceMinutos(minutos, QLatin1Char(' '));
}

// Returns a pointer into the list itself, so writing through it changes the stored record. Adding
// a record to the list may move the others, so a pointer taken before that must not be used
// afterwards.
Json *usuarioConId(Json &lista, qint64 id) {
    for (Json &u : lista) {
        if (lectores::_entero(json::campo(u, "id")) == id)
            return &u;
    }
    return nullptr;
}

// The null test comes first so that a user without a branch gets an empty name, whatever number a
// null would read as. An id that matches no branch gives an empty name too.
QString nombreSucursal(const Json &sucursales, const Json &id) {
    for (const Json &s : sucursales) {
        if (!id.is_null() && lectores::_entero(json::campo(s, "id")) == lectores::_entero(id))
            return lectores::_texto(json::campo(s, "nombre"));
    }
    return QString();
}

} // namespace

// Replaces both stores, users and sessions, so calling it again puts the sample records back.
void ServidorDemo::iniciarUsuarios() {
    _usuariosDemo = Json::array({registroUsuarioDemo(administrador()), registroUsuarioDemo(cajero())});
    // This record starts inactive, so the full list shows it while the selection screen leaves it
    // out.
    Json baja{{"id", 3},
              {"nombre", "Marta Encargada"},
              {"usuario", "marta"},
              {"correo", "marta@demo.boticel.mx"},
              {"rol", "encargado"},
              {"activo", false},
              {"farmacia_id", farmaciaId},
              {"sucursal_id", 2}};
    // Every key is first written as false and six are then raised to true, so the record holds the
    // complete set.
    for (const char *permiso : kPermisos)
        baja[permiso] = false;
    for (const char *permiso : {"puede_vender", "puede_ver_inventario", "puede_agregar_stock", "puede_corte_caja",
                                "puede_ver_reportes", "puede_ver_clientes"})
        baja[permiso] = true;
    _usuariosDemo.push_back(baja);
    // Index 1 is the cashier, by the order in which the array was built above; the open session
    // below belongs to the same user.
    _usuariosDemo[1]["en_uso"] = true;
    _sesionesDemo = Json::array({Json{{"id", "sesion-demo-2"},
                                      {"usuario_id", cajero().id},
                                      {"nombre", cajero().nombre},
                                      {"rol", "cajero"},
                                      {"sucursal_nombre", "Matriz Centro"},
                                      {"plataforma", "android"},
                                      {"ultima_actividad", hace(12)},
                                      {"farmacia_id", farmaciaId}}});
}

// Answers the request when the route is one of its own and returns nullopt otherwise, which leaves
// the caller free to look elsewhere. `quien` is the id of the user asking; an id that matches no
// record counts as not being an administrator.
std::optional<ScriptedReply> ServidorDemo::responderUsuarios(const RecordedRequest &peticion, qint64 quien) {
    const QString ruta = peticion.path;
    const QByteArray metodo = peticion.method.toUpper();
    // Branch names are copied afresh into the stored records on each request, so a change in
    // _sucursales shows in the next answer. This must come before the routes, which return these
    // records as they are.
    for (Json &u : _usuariosDemo)
        u["sucursal_nombre"] = nombreSucursal(_sucursales, json::campo(u, "sucursal_id"));
    const Json *yo = usuarioConId(_usuariosDemo, quien);
    const bool admin = yo && lectores::_texto(json::campo(*yo, "rol")) == QLatin1String("admin");

    // The selection screen lists who may sign in here: the active users,
    // those saved from the users page too.
    if (ruta == QLatin1String("/api/usuarios/seleccion")) {
        Json lista = Json::array();
        for (const Json &u : _usuariosDemo) {
            // A record without "activo" counts as active.
            if (lectores::_bool(json::campo(u, "activo"), true))
                lista.push_back(u);
        }
        return ok(Json{{"usuarios", lista}});
    }
    if (ruta == QLatin1String("/api/usuarios/listar")) {
        const QString buscar = peticion.queryValue(QStringLiteral("buscar")).trimmed().toLower();
        Json lista = Json::array();
        for (const Json &u : _usuariosDemo) {
            // The three fields are joined with spaces and searched as one text, so a search may
            // span two of them: "encargada marta" finds the name "Marta Encargada" followed by the
            // user name "marta". A blank search lists everyone.
            const QString texto = lectores::_texto(json::campo(u, "nombre")) + QLatin1Char(' ') +
                                  lectores::_texto(json::campo(u, "usuario")) + QLatin1Char(' ') +
                                  lectores::_texto(json::campo(u, "correo"));
            if (buscar.isEmpty() || texto.toLower().contains(buscar))
                lista.push_back(u);
        }
        return ok(Json{{"usuarios", lista}});
    }
    if (ruta == QLatin1String("/api/usuarios/guardar") && metodo == "POST") {
        if (!admin)
            return rechazo("Permiso insuficiente", 403);
        const Json cuerpo = peticion.json();
        const QString nombre = lectores::_texto(json::campo(cuerpo, "nombre"));
        const QString usuario = lectores::_texto(json::campo(cuerpo, "usuario"));
        if (nombre.isEmpty() || usuario.isEmpty())
            return rechazo("Nombre y usuario son obligatorios", 400);
        // An id above zero edits that record; anything else creates a new one. All the refusals
        // come before the first write, so a refused save leaves the user records unedited.
        const qint64 id = lectores::_entero(json::campo(cuerpo, "id"));
        // User names are compared without regard to case, and the record being edited is skipped
        // so that it can keep its own name. Saving id 3 as "Marta" over "marta" passes, but giving
        // that name to another id is answered 409.
        for (const Json &otro : _usuariosDemo) {
            if (lectores::_texto(json::campo(otro, "usuario")).toLower() == usuario.toLower() &&
                lectores::_entero(json::campo(otro, "id")) != id)
                return rechazo("Ese usuario ya existe", 409);
        }
        Json *registro = id > 0 ? usuarioConId(_usuariosDemo, id) : nullptr;
        if (id > 0 && !registro)
            return rechazo("Usuario no encontrado", 404);
        if (!registro) {
            // The new id is one above the highest in the list, so a highest id of 3 gives 4.
            qint64 mayor = 0;
            for (const Json &u : _usuariosDemo)
                mayor = std::max(mayor, lectores::_entero(json::campo(u, "id")));
            _usuariosDemo.push_back(Json{{"id", mayor + 1}, {"farmacia_id", farmaciaId}});
            // Taken after the push_back, which may have moved the records. For the same reason
            // `yo` is not read again on this path.
            registro = &_usuariosDemo.back();
        }
        // These fields are overwritten even when the body leaves one out. "correo" is not among
        // them, so an edit keeps the stored one.
        for (const char *clave : {"nombre", "usuario", "rol", "activo", "es_propietario_farmacia", "sucursal_id"})
            (*registro)[clave] = json::campo(cuerpo, clave);
        const Json &permisos = json::campo(cuerpo, "permisos");
        // Every permission is rewritten, so an edit replaces the whole set instead of adding to
        // it.
        for (const char *permiso : kPermisos)
            (*registro)[permiso] = lectores::_bool(json::campo(permisos, permiso));
        const QString pin = lectores::_texto(json::campo(cuerpo, "password"));
        // Read back from the record, so it is right for a new user and an edited one alike.
        const qint64 nuevoId = lectores::_entero(json::campo(*registro, "id"));
        if (!lectores::_bool(json::campo(*registro, "activo"), true))
            cerrarSesionesDe(nuevoId);
        // The form's one secret is the user's password and PIN alike.
        if (!pin.isEmpty()) {
            // Both maps are keyed by user id. An empty "password" skips this step, so an edit can
            // leave the current secret in place.
            _pins.insert(nuevoId, pin);
            _claves.insert(nuevoId, pin);
        }
        return ok(Json{{"id", nuevoId}, {"usuario", *registro}});
    }
    for (const char *accion : {"activar", "desactivar"}) {
        const QString prefijo = QStringLiteral("/api/usuarios/") + QLatin1String(accion) + QLatin1Char('/');
        if (!ruta.startsWith(prefijo) || metodo != "POST")
            continue;
        if (!admin)
            return rechazo("Permiso insuficiente", 403);
        // The id is what follows the prefix: "/api/usuarios/desactivar/3" leaves "3". Text that is
        // not a number reads as 0.
        Json *registro = usuarioConId(_usuariosDemo, ruta.mid(prefijo.size()).toLongLong());
        if (!registro)
            return rechazo("Usuario no encontrado", 404);
        const bool activar = qstrcmp(accion, "activar") == 0;
        // The owner is refused here before anything changes; switching the owner on is allowed.
        if (!activar && lectores::_bool(json::campo(*registro, "es_propietario_farmacia")))
            return rechazo("No puedes desactivar al propietario de la farmacia", 400);
        (*registro)["activo"] = activar;
        // Switching a user off also ends their stored sessions; switching one on does not bring
        // them back.
        if (!activar)
            cerrarSesionesDe(lectores::_entero(json::campo(*registro, "id")));
        return ok(Json::object());
    }
    if (ruta == QLatin1String("/api/sesiones/activas")) {
        if (!admin)
            return rechazo("Permiso insuficiente", 403);
        // The asker's own session is made up for each answer and is not kept in _sesionesDemo.
        // Reading `*yo` relies on the check above, since `admin` is true only when `yo` was found.
        Json lista = Json::array({Json{{"id", "sesion-demo-1"},
                                       {"usuario_id", quien},
                                       {"nombre", json::campo(*yo, "nombre")},
                                       {"rol", "admin"},
                                       {"sucursal_nombre", json::campo(*yo, "sucursal_nombre")},
                                       {"plataforma", "windows"},
                                       {"ultima_actividad", hace(0)},
                                       {"es_actual", true},
                                       {"farmacia_id", farmaciaId}}});
        for (const Json &s : _sesionesDemo)
            lista.push_back(s);
        return ok(Json{{"sesiones", lista}});
    }
    if (ruta.startsWith(QLatin1String("/api/sesiones/")) && ruta.endsWith(QLatin1String("/cerrar")) &&
        metodo == "POST") {
        if (!admin)
            return rechazo("Permiso insuficiente", 403);
        // The path starts with a slash, so section 0 is empty and the id is section 3:
        // "/api/sesiones/sesion-demo-2/cerrar" gives "sesion-demo-2".
        const QString id = ruta.section(QLatin1Char('/'), 3, 3);
        for (auto it = _sesionesDemo.begin(); it != _sesionesDemo.end(); ++it) {
            if (lectores::_texto(json::campo(*it, "id")) == id) {
                // Erasing invalidates the iterator, so the loop must be left at once.
                _sesionesDemo.erase(it);
                return ok(Json{{"message", "Sesion cerrada"}});
            }
        }
        return rechazo("Sesion no encontrada", 404);
    }
    return std::nullopt;
}

// An id of zero or less finds nobody. The pointer leads into the stored list and holds until that
// list changes.
const Json *ServidorDemo::usuarioGuardado(qint64 id) const {
    for (const Json &u : _usuariosDemo) {
        if (id > 0 && lectores::_entero(json::campo(u, "id")) == id)
            return &u;
    }
    return nullptr;
}

// Matches the user name or the e-mail, ignoring case and outer spaces. Blank text is turned away
// first, since it would match a record whose e-mail is empty. Inactive users are found too, so the
// caller has to look at "activo".
const Json *ServidorDemo::usuarioGuardado(const QString &texto) const {
    const QString buscado = texto.trimmed().toLower();
    if (buscado.isEmpty())
        return nullptr;
    for (const Json &u : _usuariosDemo) {
        if (lectores::_texto(json::campo(u, "usuario")).toLower() == buscado ||
            lectores::_texto(json::campo(u, "correo")).toLower() == buscado)
            return &u;
    }
    return nullptr;
}

// Works on a copy, so the session fields stay out of the stored record. The branch name is looked
// up again because the stored one dates from the last request that refreshed it.
Json ServidorDemo::usuarioDeSesion(const Json &registro) const {
    Json u = registro;
    u["farmacia_id"] = farmaciaId;
    u["tenant_id"] = farmaciaId;
    u["farmacia_nombre"] = nombreFarmacia();
    u["configuracion_inicial_completa"] = true;
    u["sucursal_nombre"] = nombreSucursal(_sucursales, json::campo(u, "sucursal_id"));
    return u;
}

// Gives an empty name when the id is unknown.
QString ServidorDemo::nombreDe(qint64 usuarioId) const {
    const Json *u = usuarioGuardado(usuarioId);
    return u ? lectores::_texto(json::campo(*u, "nombre")) : QString();
}
