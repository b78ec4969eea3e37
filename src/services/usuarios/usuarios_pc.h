#pragma once

// The vocabulary of the pharmacy's users: the permission catalogue, the
// roles and their templates, the users page's own truth and permission
// tests, the user form's state with its rules and checks, and the texts of a
// session row. Nothing here touches the server or a window.

#include "core/json.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace usuarios {

struct PermisoCatalogo {
    const char *key;
    const char *titulo;
    const char *subtitulo;
};

// The 16 permission keys in display order; every permission map follows it.
const QList<PermisoCatalogo> &permisosDisponibles();

// The page's narrow truth test: true, 1, "1" or "true" in any case.
bool valorTrue(const Json &valor);

QString normalizarRol(const QString &rol);
QString normalizarRol(const Json &rol); // a missing value gives "cajero"
QString textoRol(const QString &rol);
QColor colorRol(const QString &rol);

// Complete permission maps (all 16 keys, catalogue order).
Json permisosBase();
Json plantillaCajero();
Json plantillaEncargado();
Json plantillaAdmin();
Json permisosDesdeUsuario(const Json &usuario);
int contarPermisosActivos(const Json &usuario);

// No user (null) has no permission; an administrator (`esAdmin`) or an owner
// has every one; anyone else needs the key to pass the truth test.
bool tienePermiso(const Json &usuarioActual, bool esAdmin, const char *clave);
bool puedeGestionarUsuarios(const Json &usuarioActual, bool esAdmin);

// The branches the form offers: those whose "activa" passes the truth test,
// a record without "activa" counting as active.
Json sucursalesOfrecidas(const Json &sucursales);
// An entry's id: the integer read from the text of its "id", 0 when unreadable.
qint64 idDe(const Json &registro);
// The text of the value under `clave`, untrimmed; empty when missing.
QString textoDe(const Json &registro, const char *clave);

// "Sin actividad" for an empty or "null" text; a date-time (a blank between
// date and time accepted) in local time as "dd/MM HH:mm"; anything else up to
// its first ".".
QString textoFechaSesion(const Json &valor);
QString textoPlataforma(const Json &valor);

// The state of one opening of the user form.
struct FormularioUsuario {
    Json usuarioEditando; // null when creating
    QString nombre;
    QString usuario;
    QString pin;
    QString rol = QStringLiteral("cajero");
    bool activo = true;
    bool propietario = false;
    Json permisos = plantillaCajero();
    std::optional<qint64> sucursalId;
    // Only the pharmacy's owner gives what, by the program's rules
    // (`ApiService::esAdmin`, the users page's right), carries user
    // management: ownership, the role "admin" and the rights
    // "puede_configuracion" and "puede_gestionar_usuarios". For anyone else
    // ownership and the two rights stay as the edited user had them, and the
    // role "admin" is offered only to a user who had it.
    bool editorPropietario = false;
    // What the edited user had, which a non-owner may keep: an
    // administrator's role (as `esAdmin` reads the stored one), ownership,
    // the permissions the form opened with.
    bool rolAdminInicial = false;
    bool propietarioInicial = false;
    Json permisosIniciales = plantillaCajero();

    bool editando() const { return usuarioEditando.is_object(); }
    // Whether the templates may change this user: not an owner's, unless
    // the owner edits.
    bool plantillasPermitidas() const { return editorPropietario || !propietario; }
    // Whether this template is offered ("admin" gives the role "admin").
    bool plantillaPermitida(const QString &plantilla) const;
    bool puedeCambiarPropietario() const { return editorPropietario; }
    bool puedeElegirRol(const QString &rol) const;
    bool puedeMarcar(const QString &clave) const;
    // The first value of the form that carries user management which the
    // editor may not give; empty when there is none. Checked on save.
    QString otorgamientoIndebido() const;

    // The initial values for `editando` (null: a new user); a branch that is
    // not among `sucursales` (the offered ones) is dropped.
    static FormularioUsuario desde(const Json &editando, const Json &sucursales, bool editorPropietario = false);

    void elegirRol(const QString &rol);
    // "cajero", "encargado" or "admin". None makes the user an owner; the
    // others take ownership away when the owner applies them.
    void aplicarPlantilla(const QString &plantilla);
    void cambiarPropietario(bool encendido);
    void marcarPermiso(const QString &clave, bool valor);

    // The first failing check's message, trimming the three texts first and
    // ending with `otorgamientoIndebido`; the empty text when the form may
    // be saved.
    QString validar() const;

    // What the save sends (the API adds the secret-question keys and tenant).
    struct Cuerpo {
        std::optional<qint64> id;
        QString nombre, usuario, password, rol;
        bool activo = true;
        bool esPropietarioFarmacia = false;
        std::optional<qint64> sucursalId;
        Json permisos;
    };
    Cuerpo cuerpo() const;

    // The record whose PIN is stored after a save `respuesta` accepted: the
    // edited user, the reply's "usuario" over it, its id and the form's values.
    Json registroParaPin(const Json &respuesta) const;
};

// Read from the users list after a save whose answer never came: the listed
// record that shows it done (creating, the user with that login in any case;
// editing, the user with that id holding every value sent that the record
// carries), else null.
Json guardadoEnLista(const Json &usuarios, const FormularioUsuario::Cuerpo &cuerpo);
// The listed user's active flag; none when the user is not listed.
std::optional<bool> activoEnLista(const Json &usuarios, qint64 id);

// The rights that carry user management.
inline constexpr const char *kDerechosDeGestion[] = {"puede_configuracion", "puede_gestionar_usuarios"};
bool esDerechoDeGestion(const QString &clave);

inline const QString kSoloPropietarioOtorga =
    QStringLiteral("Solo el propietario de la farmacia puede dar el rol Administrador o los permisos de "
                   "Configuración y de Usuarios y permisos.");

} // namespace usuarios
