/*
 * Reads user records into permission maps, role names and display texts, and applies the rules of
 * the user form. The permission catalogue is the common base: maps are built by walking it, and
 * its keys are also the field names read from a user record. A form starts in desde, which also
 * keeps the initial role, ownership and permissions; the changing methods then check what the
 * editor may do, and validar compares the result with those initial values. After that, cuerpo
 * gives the values to send, and registroParaPin or guardadoEnLista works on what came back.
 */
#include "services/usuarios/usuarios_pc.h"

#include "services/api/api_usuario_actual.h"

#include <QDateTime>

namespace usuarios {

namespace {

// Walks the catalogue and not the argument, so the map gets an entry for every permission, false
// when unnamed. A name that is not in the catalogue is ignored without an error. The keys are
// compared as text, not as pointers.
Json mapaCon(std::initializer_list<const char *> verdaderas) {
    Json mapa = Json::object();
    for (const PermisoCatalogo &p : permisosDisponibles()) {
        bool valor = false;
        for (const char *clave : verdaderas)
            valor = valor || qstrcmp(clave, p.key) == 0;
        mapa[p.key] = valor;
    }
    return mapa;
}

} // namespace

QString textoDe(const Json &registro, const char *clave) {
    const Json &valor = json::campo(registro, clave);
    return valor.is_null() ? QString() : json::texto(valor);
}

const QList<PermisoCatalogo> &permisosDisponibles() {
    static const QList<PermisoCatalogo> catalogo{
        {"puede_vender", "Vender", "Permite hacer ventas"},
        {"puede_ver_inventario", "Ver inventario", "Permite consultar productos"},
        {"puede_agregar_stock", "Agregar stock", "Permite aumentar existencias"},
        {"puede_agregar_ia", "Agregar con IA", "Permite crear productos con IA"},
        {"puede_editar_productos", "Editar productos", "Permite modificar datos de productos"},
        {"puede_editar_precios", "Editar precios", "Permite cambiar precios de compra y venta"},
        {"puede_borrar_productos", "Borrar productos", "Permite eliminar productos"},
        {"puede_corte_caja", "Corte de caja", "Permite cerrar caja"},
        {"puede_ver_reportes", "Reportes", "Permite ver reportes"},
        {"puede_ver_movimientos", "Movimientos", "Permite ver la bitácora"},
        {"puede_ver_clientes", "Clientes", "Permite ver clientes"},
        {"puede_ver_proveedores", "Proveedores", "Permite ver proveedores"},
        {"puede_entrada_proveedor", "Entrada proveedor", "Permite registrar entradas de proveedor"},
        {"puede_multisucursal", "Multisucursal", "Permite administrar sucursales"},
        {"puede_configuracion", "Configuración", "Permite cambiar configuración del sistema"},
        {"puede_gestionar_usuarios", "Usuarios y permisos", "Permite crear y editar usuarios"},
    };
    return catalogo;
}

bool valorTrue(const Json &valor) {
    return ApiService::_valorTrue(valor);
}

// Any unknown or empty role falls to "cajero", the one with the smallest template. That includes
// "propietario", which rolDeAdministrador does take for an administrator; code that must recognise
// it has to test the raw text.
QString normalizarRol(const QString &rol) {
    const QString r = rol.trimmed().toLower();
    if (r == QLatin1String("admin") || r == QLatin1String("administrador"))
        return QStringLiteral("admin");
    if (r == QLatin1String("encargado"))
        return QStringLiteral("encargado");
    return QStringLiteral("cajero");
}

QString normalizarRol(const Json &rol) {
    return normalizarRol(rol.is_null() ? QString() : json::texto(rol));
}

QString textoRol(const QString &rol) {
    const QString r = normalizarRol(rol);
    if (r == QLatin1String("admin"))
        return QStringLiteral("Administrador");
    if (r == QLatin1String("encargado"))
        return QStringLiteral("Encargado");
    return QStringLiteral("Cajero");
}

QColor colorRol(const QString &rol) {
    return QColor(normalizarRol(rol) == QLatin1String("encargado") ? 0xFF059669 : 0xFF2563EB);
}

Json permisosBase() {
    return mapaCon({"puede_vender", "puede_ver_inventario", "puede_ver_clientes"});
}

Json plantillaCajero() {
    return permisosBase();
}

Json plantillaEncargado() {
    return mapaCon({"puede_vender", "puede_ver_inventario", "puede_agregar_stock", "puede_agregar_ia",
                    "puede_corte_caja", "puede_ver_reportes", "puede_ver_movimientos", "puede_ver_clientes",
                    "puede_ver_proveedores", "puede_entrada_proveedor"});
}

Json plantillaAdmin() {
    Json mapa = Json::object();
    for (const PermisoCatalogo &p : permisosDisponibles())
        mapa[p.key] = true;
    return mapa;
}

Json permisosDesdeUsuario(const Json &usuario) {
    Json mapa = Json::object();
    for (const PermisoCatalogo &p : permisosDisponibles())
        mapa[p.key] = valorTrue(json::campo(usuario, p.key));
    return mapa;
}

int contarPermisosActivos(const Json &usuario) {
    int activos = 0;
    for (const PermisoCatalogo &p : permisosDisponibles())
        activos += valorTrue(json::campo(usuario, p.key)) ? 1 : 0;
    return activos;
}

bool tienePermiso(const Json &usuarioActual, bool esAdmin, const char *clave) {
    // Comes before the administrator test, so a true `esAdmin` without a user record still gives
    // nothing.
    if (!usuarioActual.is_object())
        return false;
    if (esAdmin || valorTrue(json::campo(usuarioActual, "es_propietario_farmacia")))
        return true;
    return valorTrue(json::campo(usuarioActual, clave));
}

bool puedeGestionarUsuarios(const Json &usuarioActual, bool esAdmin) {
    return tienePermiso(usuarioActual, esAdmin, "puede_gestionar_usuarios") ||
           tienePermiso(usuarioActual, esAdmin, "puede_configuracion");
}

Json sucursalesOfrecidas(const Json &sucursales) {
    Json ofrecidas = Json::array();
    if (!sucursales.is_array())
        return ofrecidas;
    for (const Json &s : sucursales) {
        if (!s.is_object())
            continue;
        const Json &activa = json::campo(s, "activa");
        if (activa.is_null() || valorTrue(activa))
            ofrecidas.push_back(s);
    }
    return ofrecidas;
}

qint64 idDe(const Json &registro) {
    return ApiService::_enteroDe(json::campo(registro, "id"));
}

QString textoFechaSesion(const Json &valor) {
    const QString texto = valor.is_null() ? QString() : json::texto(valor).trimmed();
    if (texto.isEmpty() || texto == QLatin1String("null"))
        return QStringLiteral("Sin actividad");
    QString iso = texto;
    // Only the first blank is replaced: "2024-03-05 14:30:00" becomes "2024-03-05T14:30:00". A
    // text without an offset is parsed as local time, so the conversion below leaves its hour
    // alone; one ending in "Z" is shifted from UTC.
    const qsizetype blanco = iso.indexOf(QLatin1Char(' '));
    if (blanco >= 0)
        iso[blanco] = QLatin1Char('T');
    const QDateTime fecha = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (fecha.isValid())
        return fecha.toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
    // Cuts the text as received, not the copy with the "T", so an unparsable "hoy 10:15.250" is
    // shown as "hoy 10:15".
    return texto.section(QLatin1Char('.'), 0, 0);
}

QString textoPlataforma(const Json &valor) {
    const QString p = (valor.is_null() ? QString() : json::texto(valor)).trimmed().toLower();
    if (p == QLatin1String("android"))
        return QStringLiteral("Android");
    if (p == QLatin1String("windows"))
        return QStringLiteral("PC");
    if (p == QLatin1String("ios"))
        return QStringLiteral("iOS");
    if (p == QLatin1String("macos"))
        return QStringLiteral("Mac");
    if (p == QLatin1String("linux"))
        return QStringLiteral("Linux");
    return QStringLiteral("Dispositivo");
}

namespace {

// The roles `ApiService::esAdmin` takes for an administrator.
bool rolDeAdministrador(const QString &rol) {
    const QString r = rol.trimmed().toLower();
    return r == QLatin1String("admin") || r == QLatin1String("administrador") || r == QLatin1String("propietario");
}

// Whether a value sent for a right could read as given: all but false.
bool podriaDarse(const Json &valor) {
    // Wider than valorTrue on purpose of the save check: the number 0 or the text "no" counts as
    // given here, though valorTrue reads both as false.
    return valor.is_boolean() ? valor.get<bool>() : !valor.is_null();
}

} // namespace

FormularioUsuario FormularioUsuario::desde(const Json &editando, const Json &sucursales, bool editorPropietario) {
    FormularioUsuario f;
    f.editorPropietario = editorPropietario;
    if (editando.is_object()) {
        f.usuarioEditando = editando;
        f.nombre = textoDe(editando, "nombre");
        f.usuario = textoDe(editando, "usuario");
        f.rol = normalizarRol(json::campo(editando, "rol"));
        f.activo = valorTrue(json::campo(editando, "activo"));
        f.propietario = valorTrue(json::campo(editando, "es_propietario_farmacia"));
        f.permisos = permisosDesdeUsuario(editando);
        bool leido = false;
        // Goes through the text so that a number and a numeric string both work; a missing or
        // unreadable branch leaves sucursalId empty.
        const qint64 sucursal = textoDe(editando, "sucursal_id").trimmed().toLongLong(&leido);
        if (leido)
            f.sucursalId = sucursal;
    }
    // An owner is shown as an administrator with every permission, whatever the record says. This
    // has to run before the initial values are taken below, or an untouched owner would look like
    // someone gaining rights.
    if (f.propietario) {
        f.rol = QStringLiteral("admin");
        f.permisos = plantillaAdmin();
    }
    if (f.sucursalId) {
        bool ofrecida = false;
        // Ids under 1 are refused before the search because idDe gives 0 for an unreadable id: a
        // user with branch 0 would otherwise match a branch record whose id cannot be read.
        if (*f.sucursalId >= 1 && sucursales.is_array()) {
            for (const Json &s : sucursales)
                ofrecida = ofrecida || idDe(s) == *f.sucursalId;
        }
        if (!ofrecida)
            f.sucursalId.reset();
    }
    // The stored text is tested as well as the form's role because normalizarRol has already
    // turned "propietario" into "cajero". These three values are the baseline for puedeElegirRol
    // and otorgamientoIndebido, so nothing may change them after this point.
    f.rolAdminInicial = rolDeAdministrador(f.rol) || rolDeAdministrador(textoDe(editando, "rol"));
    f.propietarioInicial = f.propietario;
    f.permisosIniciales = f.permisos;
    return f;
}

bool esDerechoDeGestion(const QString &clave) {
    for (const char *derecho : kDerechosDeGestion)
        if (clave == QLatin1String(derecho))
            return true;
    return false;
}

// The name is normalised first, so the test is on the role that elegirRol would really set. For an
// editor who is not the owner, "Administrador" is refused unless the user had it, while
// "propietario" passes and is set as "cajero".
bool FormularioUsuario::puedeElegirRol(const QString &nuevo) const {
    return editorPropietario || !rolDeAdministrador(normalizarRol(nuevo)) || rolAdminInicial;
}

bool FormularioUsuario::plantillaPermitida(const QString &plantilla) const {
    return plantillasPermitidas() && (plantilla != QLatin1String("admin") || puedeElegirRol(plantilla));
}

void FormularioUsuario::elegirRol(const QString &nuevo) {
    if (puedeElegirRol(nuevo))
        rol = normalizarRol(nuevo);
}

bool FormularioUsuario::puedeMarcar(const QString &clave) const {
    // An owner's permissions cannot be changed one by one, even by an owner; ownership has to be
    // switched off first.
    if (propietario)
        return false;
    return editorPropietario || !esDerechoDeGestion(clave);
}

void FormularioUsuario::aplicarPlantilla(const QString &plantilla) {
    if (!plantillaPermitida(plantilla))
        return;
    // Copied before the template replaces the map, since the two management rights may have to be
    // put back from it.
    const Json antes = permisos;
    if (plantilla == QLatin1String("admin")) {
        rol = QStringLiteral("admin");
        permisos = plantillaAdmin();
    } else if (plantilla == QLatin1String("encargado")) {
        rol = QStringLiteral("encargado");
        propietario = false;
        permisos = plantillaEncargado();
    } else {
        rol = QStringLiteral("cajero");
        propietario = false;
        permisos = plantillaCajero();
    }
    // The template has just overwritten the management rights, which this editor may neither give
    // nor take. If the user had "puede_configuracion" and the cashier template set it to false, it
    // returns to true here; if the user lacked it, the admin template's true returns to false. A
    // previous value that is not a boolean becomes false.
    if (!editorPropietario) {
        for (const char *derecho : kDerechosDeGestion) {
            const Json &valor = json::campo(antes, derecho);
            permisos[derecho] = valor.is_boolean() ? valor : Json(false);
        }
    }
}

void FormularioUsuario::cambiarPropietario(bool encendido) {
    if (!puedeCambiarPropietario())
        return;
    propietario = encendido;
    if (encendido) {
        rol = QStringLiteral("admin");
        // Switching ownership on forces the role and the full map together. Switching it off moves
        // an "admin" down to "encargado" with that template, so the former owner does not silently
        // stay an administrator; with another role, role and permissions are left as they are.
        permisos = plantillaAdmin();
    } else if (rol == QLatin1String("admin")) {
        rol = QStringLiteral("encargado");
        permisos = plantillaEncargado();
    }
}

void FormularioUsuario::marcarPermiso(const QString &clave, bool valor) {
    const std::string k = clave.toStdString();
    // The key must already be in the map, so an unknown key is dropped and never added to what is
    // sent.
    if (permisos.contains(k) && puedeMarcar(clave))
        permisos[k] = valor;
}

QString FormularioUsuario::validar() const {
    const QString p = pin.trimmed();
    if (nombre.trimmed().isEmpty())
        return QStringLiteral("El nombre es obligatorio");
    if (usuario.trimmed().isEmpty())
        return QStringLiteral("El usuario es obligatorio");
    // An empty PIN is accepted when editing but not when creating. The length check below uses the
    // trimmed text, so " 1234 " counts as 4.
    if (!editando() && p.isEmpty())
        return QStringLiteral("La contraseña es obligatoria");
    if (!p.isEmpty() && (p.size() < 4 || p.size() > 6))
        return QStringLiteral("El PIN debe tener de 4 a 6 digitos");
    if (!propietario && !sucursalId)
        return QStringLiteral("Selecciona la sucursal asignada del usuario");
    return otorgamientoIndebido();
}

// Only a gain is refused: a management right that could read as given now and could not when the
// form opened. A user who opened with "puede_configuracion" true may be saved with it by anyone,
// but going from false to true needs the owner. The fields are public, so this also catches values
// set without the changing methods.
QString FormularioUsuario::otorgamientoIndebido() const {
    if (editorPropietario)
        return QString();
    bool nuevo = (rolDeAdministrador(rol) && !rolAdminInicial) || (propietario && !propietarioInicial);
    for (const char *derecho : kDerechosDeGestion)
        nuevo = nuevo ||
                (podriaDarse(json::campo(permisos, derecho)) && !podriaDarse(json::campo(permisosIniciales, derecho)));
    return nuevo ? kSoloPropietarioOtorga : QString();
}

FormularioUsuario::Cuerpo FormularioUsuario::cuerpo() const {
    Cuerpo c;
    // The id is set only when editing; guardadoEnLista later uses its presence to tell an edit
    // from a creation.
    if (editando())
        c.id = idDe(usuarioEditando);
    c.nombre = nombre.trimmed();
    c.usuario = usuario.trimmed();
    c.password = pin.trimmed();
    c.rol = rol;
    c.activo = activo;
    c.esPropietarioFarmacia = propietario;
    c.sucursalId = sucursalId;
    c.permisos = permisos;
    return c;
}

// Builds the record in layers, each overwriting the one before: the edited user, the reply's
// "usuario", the id, then the form's values.
Json FormularioUsuario::registroParaPin(const Json &respuesta) const {
    Json registro = editando() ? usuarioEditando : Json::object();
    const Json &delServidor = json::campo(respuesta, "usuario");
    if (delServidor.is_object()) {
        for (auto it = delServidor.begin(); it != delServidor.end(); ++it)
            registro[it.key()] = it.value();
    }
    const Json &id = json::campo(respuesta, "id");
    const Json &usuarioId = json::campo(respuesta, "usuario_id");
    // The reply's own "id" wins, then "usuario_id", then the edited user's id. When creating with
    // neither in the reply, an id that came inside "usuario" stays in place.
    if (!id.is_null())
        registro["id"] = id;
    else if (!usuarioId.is_null())
        registro["id"] = usuarioId;
    else if (editando())
        registro["id"] = json::campo(usuarioEditando, "id");
    const Cuerpo c = cuerpo();
    // Written last, so older values in the reply's "usuario" cannot replace what was just saved.
    registro["nombre"] = c.nombre;
    registro["usuario"] = c.usuario;
    registro["rol"] = c.rol;
    registro["activo"] = c.activo;
    registro["es_propietario_farmacia"] = c.esPropietarioFarmacia;
    registro["sucursal_id"] = c.sucursalId ? Json(*c.sucursalId) : Json(nullptr);
    return registro;
}

namespace {

// The record holds what the save sent; a value it does not carry is not
// held against it.
bool tieneLoEnviado(const Json &r, const FormularioUsuario::Cuerpo &c) {
    // True only for a value that is present and fails its comparison, so a record with few fields
    // can still match.
    auto difiere = [&r](const char *clave, auto &&igual) {
        const Json &v = json::campo(r, clave);
        return !v.is_null() && !igual(v);
    };
    if (difiere("nombre", [&](const Json &v) { return json::texto(v).trimmed() == c.nombre; }) ||
        difiere("usuario", [&](const Json &v) { return json::texto(v).trimmed() == c.usuario; }) ||
        difiere("rol", [&](const Json &v) { return normalizarRol(v) == c.rol; }) ||
        difiere("activo", [&](const Json &v) { return valorTrue(v) == c.activo; }) ||
        difiere("es_propietario_farmacia", [&](const Json &v) { return valorTrue(v) == c.esPropietarioFarmacia; }) ||
        difiere("sucursal_id", [&](const Json &v) {
            bool leido = false;
            const qint64 id = json::texto(v).trimmed().toLongLong(&leido);
            // A user sent without a branch may be given one by the server.
            return !c.sucursalId || (leido && id == *c.sucursalId);
        }))
        return false;
    for (const PermisoCatalogo &p : permisosDisponibles()) {
        // Both sides go through valorTrue, so a listed 1 equals a sent true.
        if (difiere(p.key, [&](const Json &v) { return valorTrue(v) == valorTrue(json::campo(c.permisos, p.key)); }))
            return false;
    }
    return true;
}

} // namespace

Json guardadoEnLista(const Json &usuarios, const FormularioUsuario::Cuerpo &c) {
    if (!usuarios.is_array())
        return nullptr;
    for (const Json &u : usuarios) {
        if (!u.is_object())
            continue;
        // A creation has no id to look for, so it is matched by login, ignoring case and outer
        // blanks.
        const bool esEl =
            c.id ? idDe(u) == *c.id : textoDe(u, "usuario").trimmed().compare(c.usuario, Qt::CaseInsensitive) == 0;
        // The first match decides and the search ends there. A creation needs no more than the
        // login, but an edit whose listed values differ from those sent gives null, as the user
        // existed before the save and being listed proves nothing.
        if (esEl)
            return !c.id || tieneLoEnviado(u, c) ? u : Json(nullptr);
    }
    return nullptr;
}

std::optional<bool> activoEnLista(const Json &usuarios, qint64 id) {
    // idDe gives 0 for an unreadable id, so an id under 1 could match a broken record.
    if (!usuarios.is_array() || id < 1)
        return std::nullopt;
    for (const Json &u : usuarios) {
        if (u.is_object() && idDe(u) == id)
            return valorTrue(json::campo(u, "activo"));
    }
    return std::nullopt;
}

} // namespace usuarios
