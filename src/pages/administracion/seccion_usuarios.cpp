/*
 * Shows the pharmacy's open sessions and its users in two tables, and closes a session on another
 * device. The state is copied into a Firma, from which both panels are drawn; refrescar takes a
 * fresh copy and rebuilds the panels only when the two differ. Closing a session raises
 * cerrandoSesionActiva in the shared dashboard state and notifies its lists part, so a rebuild
 * draws the close buttons disabled. Once the answer arrives the flag is lowered, the message is
 * shown and the whole dashboard is loaded again.
 */
#include "pages/administracion/seccion_usuarios.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/usuarios/usuarios_page.h"
#include "services/api/api_sesion.h"
#include "services/sesion/permisos_pc.h"
#include "services/usuarios/usuarios_pc.h"
#include "widgets/confirmacion.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dashboard_panels.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/tabla_limitada.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace {

using lectores::_bool;
using lectores::_texto;

QPushButton *botonPanel(const QString &texto, iconos::Icono icono, const QString &nombre) {
    auto *boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    iconos::ponerEn(boton, icono, QColor(paleta::azul), 16);
    boton->setFlat(true);
    boton->setCursor(Qt::PointingHandCursor);
    return boton;
}

// The fallback is true, so a user whose record carries no "activo" value counts as active.
bool usuarioActivo(const Json &u) {
    return _bool(json::campo(u, "activo"), true);
}

// A non-null "en_uso" decides alone, even when it is false: with en_uso false and usuario_en_uso
// true the answer is false. The second key is read only when the first is null.
bool usuarioEnUso(const Json &u) {
    const Json &enUso = json::campo(u, "en_uso");
    return enUso.is_null() ? _bool(json::campo(u, "usuario_en_uso"), false) : _bool(enUso, false);
}

} // namespace

SeccionUsuarios::SeccionUsuarios(PcDashboardPage &pagina, QWidget *parent)
    : PcDashboardSeccion(pagina, parent),
      _marco(this, QStringLiteral("Usuarios app"), QStringLiteral("Usuarios, PIN y permisos de la farmacia actual.")) {
    setObjectName(QStringLiteral("seccion_usuarios"));
    construir();
}

// Takes copies, so later changes to the state can be told apart from what is on screen. Anything
// new that the panels draw from the state must be added to Firma too, or a change in it would not
// cause a rebuild.
SeccionUsuarios::Firma SeccionUsuarios::firmaActual() const {
    const PcDashboardPageState &e = estado();
    return {.usuarios = e.listaUsuarios,
            .sesiones = e.sesionesActivas,
            .busqueda = e.busquedaGlobal,
            .cerrando = e.cerrandoSesionActiva};
}

// The snapshot comes first because both panel builders read _firma and not the live state. Each
// run makes new panels and a new table, so a pointer taken earlier from tabla() or panelSesiones()
// no longer refers to the current ones.
void SeccionUsuarios::construir() {
    _firma = firmaActual();
    // The badge counts the loaded list before the search: with 120 users and a search that matches
    // 5 it still says 120. A list that is not an array counts as 0.
    const qsizetype todos = _firma.usuarios.is_array() ? static_cast<qsizetype>(_firma.usuarios.size()) : 0;
    _marco.ponerBadge(QString::number(todos) + QStringLiteral(" usuario(s)"));
    _panelSesiones = sesionesActivasPcPanel();
    _panelUsuarios = panelUsuarios();
    _marco.ponerPiezas({_panelSesiones, _panelUsuarios});
}

QWidget *SeccionUsuarios::sesionesActivasPcPanel() {
    const QPointer<SeccionUsuarios> yo(this);
    QList<QList<QWidget *>> filas;
    const Json &sesiones = _firma.sesiones;
    if (sesiones.is_array()) {
        for (const Json &sesion : sesiones) {
            if (!sesion.is_object())
                continue;
            QList<QWidget *> fila{
                new dashboard::TableText(_texto(json::campo(sesion, "nombre"), QStringLiteral("Usuario")), true),
                new dashboard::StatusPill(_texto(json::campo(sesion, "rol"), QStringLiteral("cajero")),
                                          QColor(paleta::azul)),
                new dashboard::TableText(usuarios::textoPlataforma(json::campo(sesion, "plataforma"))),
                new dashboard::TableText(_texto(json::campo(sesion, "sucursal_nombre"), QStringLiteral("-"))),
                new dashboard::TableText(usuarios::textoFechaSesion(json::campo(sesion, "ultima_actividad"))),
            };
            // The current session gets a pill where the others get a button, so it cannot be
            // closed from this table. Both branches add exactly one cell, which makes six per row
            // to match the six headings.
            if (_bool(json::campo(sesion, "es_actual"), false)) {
                auto *actual = new dashboard::StatusPill(QStringLiteral("Actual"), QColor(paleta::verde));
                actual->setObjectName(QStringLiteral("sesionActualPc"));
                fila.append(actual);
            } else {
                QPushButton *cerrar =
                    botonPanel(QStringLiteral("Cerrar"), iconos::salir, QStringLiteral("cerrarSesionPc"));
                // The flag is part of Firma, so raising or lowering it leads to a rebuild that
                // evaluates this line again for each row.
                cerrar->setEnabled(!_firma.cerrando);
                // The handler keeps its own copy of the session, so it does not depend on _firma,
                // which a rebuild replaces.
                connect(cerrar, &QPushButton::clicked, this, [yo, sesion] {
                    if (yo)
                        tareaVigilada(yo->cerrarSesionActivaPc(sesion));
                });
                fila.append(cerrar);
            }
            filas.append(fila);
        }
    }
    QWidget *tabla =
        dashboard::_dataTable({QStringLiteral("Usuario"), QStringLiteral("Rol"), QStringLiteral("Dispositivo"),
                               QStringLiteral("Sucursal"), QStringLiteral("Actividad"), QStringLiteral("Accion")},
                              filas);
    tabla->setObjectName(QStringLiteral("tablaSesionesPc"));
    QPushButton *actualizar =
        botonPanel(QStringLiteral("Actualizar"), iconos::actualizar, QStringLiteral("actualizarSesionesPc"));
    connect(actualizar, &QPushButton::clicked, this, [this] { pagina().recargar(); });
    auto *panel = new dashboard::Panel(QStringLiteral("Sesiones activas"), tabla, actualizar);
    panel->setObjectName(QStringLiteral("panelSesionesActivas"));
    return panel;
}

QWidget *SeccionUsuarios::panelUsuarios() {
    using dashboard::ColumnaTabla;
    // Makes a reader for one key of a user. The key is captured as a bare pointer, so only strings
    // that outlive the table, such as the literals below, may be passed.
    const auto texto = [](const char *clave, const QString &siVacio) {
        return [clave, siVacio](const Json &u) { return _texto(json::campo(u, clave), siVacio); };
    };
    QList<ColumnaTabla> columnas{
        {.titulo = QStringLiteral("Nombre"),
         .tipo = ColumnaTabla::Tipo::Negrita,
         .texto = texto("nombre", QStringLiteral("Usuario")),
         .ancho = 180},
        {.titulo = QStringLiteral("Usuario"), .texto = texto("usuario", QStringLiteral("-")), .ancho = 130},
        {.titulo = QStringLiteral("Correo"), .texto = texto("correo", QStringLiteral("-")), .ancho = 200},
        {.titulo = QStringLiteral("Rol"),
         .tipo = ColumnaTabla::Tipo::Pill,
         .texto = texto("rol", QStringLiteral("cajero")),
         .color = [](const Json &) { return QColor(paleta::azul); },
         .ancho = 120},
        {.titulo = QStringLiteral("En uso"),
         .tipo = ColumnaTabla::Tipo::Pill,
         .texto =
             [](const Json &u) {
                 // Inactivity is tested before use, so an inactive user marked as in use still
                 // reads "Inactivo". The colour function below repeats the same order and must
                 // change together with this one, or text and colour would disagree.
                 if (!usuarioActivo(u))
                     return QStringLiteral("Inactivo");
                 return usuarioEnUso(u) ? QStringLiteral("En uso") : QStringLiteral("Sin uso");
             },
         .color =
             [](const Json &u) {
                 if (!usuarioActivo(u))
                     return QColor(paleta::rojo);
                 return QColor(usuarioEnUso(u) ? paleta::verde : paleta::pizarra);
             },
         .ancho = 110},
    };
    _tabla = new dashboard::TablaLimitada(std::move(columnas), maximoFilas);
    _tabla->setObjectName(QStringLiteral("tablaUsuarios"));
    // The search runs before the table gets the rows, so the limit of 90 applies to the matches
    // and not to the full list.
    _tabla->mostrar(lectores::_filtrar(_firma.usuarios, _firma.busqueda));

    auto *acciones = new QWidget;
    auto *fila = new QHBoxLayout(acciones);
    fila->setContentsMargins(0, 0, 0, 0);
    QPushButton *actualizar =
        botonPanel(QStringLiteral("Actualizar"), iconos::actualizar, QStringLiteral("actualizarUsuariosPc"));
    QPushButton *agregar =
        botonPanel(QStringLiteral("Agregar usuario"), iconos::agregarPersona, QStringLiteral("agregarUsuarioPc"));
    fila->addWidget(actualizar);
    fila->addWidget(agregar);
    connect(actualizar, &QPushButton::clicked, this, [this] { pagina().recargar(); });
    const QPointer<PcDashboardPage> p(&pagina());
    // The users page is created at the click. The permission is handed over as a function, not as
    // a result worked out when the panel was drawn.
    connect(agregar, &QPushButton::clicked, this, [p] {
        if (p)
            tareaVigilada(p->ciclo().abrirPaginaPc(new UsuariosPage, &permisos::puedeGestionarUsuariosPc));
    });
    auto *panel = new dashboard::Panel(QStringLiteral("Usuarios app"), _tabla, acciones);
    panel->setObjectName(QStringLiteral("panelUsuarios"));
    return panel;
}

// The session is taken by value because the coroutine outlives the click that started it. After
// the first wait the code works only through the guarded dashboard pointer and not through this
// section, which may be gone by then.
QCoro::Task<> SeccionUsuarios::cerrarSesionActivaPc(Json sesion) {
    PcDashboardPage *p = &pagina();
    const QPointer<PcDashboardPage> tablero(p);
    if (p->estado().cerrandoSesionActiva)
        co_return;
    QString id = _texto(json::campo(sesion, "id"));
    if (id.isEmpty())
        co_return;
    const QString nombre = _texto(json::campo(sesion, "nombre"), QStringLiteral("Usuario"));
    PreguntaConfirmacion pregunta{.titulo = QStringLiteral("Cerrar sesion"),
                                  .texto = QStringLiteral("Cerrar la sesion activa de ") + nombre + QLatin1Char('?'),
                                  .textoSi = QStringLiteral("Cerrar"),
                                  .textoNo = QStringLiteral("Cancelar")};
    const bool cerrar = co_await preguntarConfirmacion(p, std::move(pregunta));
    // All of this can change while the question is open. The closing flag is tested again because
    // it is raised only after the answer, so another close may have started meanwhile.
    if (!cerrar || !tablero || !tablero->ciclo().sigueMostrado() || tablero->estado().cerrandoSesionActiva)
        co_return;
    tablero->estado().cerrandoSesionActiva = true;
    tablero->estado().notificar(PcDashboardPageState::Parte::listas);
    const Json respuesta = co_await ApiService::cerrarSesionActiva(std::move(id));
    if (!tablero || !tablero->ciclo().sigueMostrado())
        co_return;
    // Lowered before the message and the reload, whether the server accepted or refused, so the
    // buttons can be used again.
    tablero->estado().cerrandoSesionActiva = false;
    tablero->estado().notificar(PcDashboardPageState::Parte::listas);
    QString mensaje = _texto(json::campo(respuesta, "message"));
    if (mensaje.isEmpty())
        mensaje = _texto(json::campo(respuesta, "error"));
    if (mensaje.isEmpty())
        mensaje = QStringLiteral("Solicitud procesada.");
    // The second argument is false only when "ok" is true; an answer without "ok" makes it true.
    tablero->_snack(mensaje, json::campo(respuesta, "ok") != true);
    // Reloads after a refusal as well, so the table shows the sessions as the server now reports
    // them.
    co_await tablero->ciclo().cargarTodo();
}

// Firma compares its lists by value, so a reload that brings identical data keeps the existing
// widgets.
void SeccionUsuarios::refrescar() {
    if (firmaActual() != _firma)
        construir();
}

// The section is created without a parent, so the caller has to place it in a widget tree or
// delete it.
QWidget *_usuariosView(PcDashboardPage &pagina) {
    return new SeccionUsuarios(pagina);
}
