#pragma once

// What the dashboard and section tests share: the dashboard shown offscreen
// with no server behind it, filled directly, opened on a section, and the
// users they sign in.

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/rail.h"
#include "pages/dashboard/state.h"
#include "services/api/api_usuario_actual.h"
#include "support/stand_in_server.h"

#include <QApplication>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace tablero {

inline Json usuario(std::initializer_list<std::pair<const char *, Json>> campos) {
    Json registro = {{"id", 7}, {"farmacia_id", 3}, {"sucursal_id", 1}};
    for (const auto &[clave, valor] : campos)
        registro[clave] = valor;
    return registro;
}

inline Json administrador() {
    return usuario({{"rol", "admin"}, {"nombre", "Ana Admin"}, {"correo", "ana@farmacia.test"}});
}

inline Json cajero(bool puedeVender = true) {
    return usuario({{"rol", "cajero"}, {"nombre", "Carlos"}, {"usuario", "caja1"}, {"puede_vender", puedeVender}});
}

// The dashboard `ancho` by `alto`, shown, its first load already ended.
inline std::unique_ptr<PcDashboardPage> abrir(int ancho = 1280, int alto = 800) {
    auto pagina = std::make_unique<PcDashboardPage>();
    pagina->estado().cargando = false;
    pagina->estado().estadoCargaVentas = asistente::EstadoCarga::cargada;
    pagina->estado().estadoCargaInventario = asistente::EstadoCarga::cargada;
    pagina->estado().notificar();
    pagina->resize(ancho, alto);
    pagina->show();
    QApplication::processEvents();
    return pagina;
}

// Lets views replaced in the last change go.
inline void asentar() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The dashboard of `quien`, `ancho` by `alto`, filled by `llenar` and then
// turned to `seccion`, with the views that replaced settled.
inline std::unique_ptr<PcDashboardPage> enSeccion(PcSection seccion, const Json &quien,
                                                  const std::function<void(PcDashboardPage &)> &llenar = {},
                                                  int ancho = 1280, int alto = 800) {
    ApiService::aplicarUsuarioActual(quien);
    auto pagina = abrir(ancho, alto);
    if (llenar)
        llenar(*pagina);
    pagina->cambiarSeccion(seccion);
    asentar();
    return pagina;
}

// Every read of the dashboard's full load for pharmacy `farmacia`, refused:
// a reload after a write, or the cycle's, then changes no field (a read that
// fails leaves its field as it was), whenever it lands. For tests about the
// screen the test filled, not about the load.
inline void recargaSinCambios(StandInServer &server, qint64 farmacia = 3) {
    const ScriptedReply rehusada =
        ScriptedReply::json(Json{{"ok", false}, {"error", "Sin datos para la recarga"}}, 404);
    const QString f = QString::number(farmacia);
    for (const QString &ruta :
         {QStringLiteral("/api/inicio/resumen-completo/") + f, QStringLiteral("/api/inventario/listar"),
          QStringLiteral("/api/ventas/historial"), QStringLiteral("/api/clientes/listar"),
          QStringLiteral("/api/proveedores/listar"), QStringLiteral("/api/usuarios/listar"),
          QStringLiteral("/api/soporte/tickets/listar"), QStringLiteral("/api/ia/sugerencias-compra"),
          QStringLiteral("/api/imagenes-producto/pendientes"), QStringLiteral("/api/sucursales/listar"),
          QStringLiteral("/api/configuracion/farmacia"), QStringLiteral("/api/configuracion/modulo/impresoras/") + f,
          QStringLiteral("/api/corte-caja/resumen-hoy"), QStringLiteral("/api/recetas/listar"),
          QStringLiteral("/api/sesiones/activas"), QStringLiteral("/api/notificaciones/admin"),
          QStringLiteral("/api/multisucursal/solicitudes"), QStringLiteral("/api/multisucursal/tablero")})
        server.on("GET", ruta, rehusada);
}

// A closed dashboard tells the server its user is no longer in use; waiting
// for that keeps the mark out of the next test's recorded requests.
inline bool marcasFinalesEnviadas() {
    return QTest::qWaitFor([] { return !PcDashboardCiclo::hayMarcasPendientes(); }, 10000);
}

inline QStringList entradasDelRail(const PcDashboardPage &pagina) {
    QStringList nombres;
    for (const auto *entrada : pagina.rail()->entradas())
        nombres.append(entrada->objectName());
    return nombres;
}

} // namespace tablero
