/*
 * Builds the dashboard's start page from the state, leaving out what the user has no right to see.
 * The functions in the inicio namespace turn the state into the data of cards and rows, and the
 * unnamed ones below them wrap it in panels. construir lines the panels up in a scrolling page and
 * swaps it for the one on show; refrescar calls it again, so no widget is updated in place. Click
 * handlers that lead to the page hold it through a QPointer and do nothing once it is gone.
 */
#include "pages/dashboard/seccion_inicio.h"

#include "core/fechas.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/reloj.h"
#include "core/resumen_inicio.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/notificaciones_admin.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/recetas/recetas_page.h"
#include "pages/venta/inicio_reportes_graficas.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/permisos_pc.h"
#include "venta/corte_caja.h"
#include "venta/sucursal_venta.h"
#include "venta/ventas_hoy.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_modal.h"
#include "widgets/paleta.h"

#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using Parte = PcDashboardPageState::Parte;
using permisos::tienePermisoPc;

namespace {

bool puede(const char *clave) {
    return tienePermisoPc(QLatin1String(clave));
}

// Anything that isn't an array, such as a null, counts as 0, so callers can test the size without
// checking the type first.
qsizetype tamano(const Json &lista) {
    return lista.is_array() ? static_cast<qsizetype>(lista.size()) : 0;
}

// The short name goes into the common pattern: "stock_bajo" gives
// assets/icons/module_stock_bajo_3d.png.
QString asset(const char *nombre) {
    return QStringLiteral("assets/icons/module_%1_3d.png").arg(QLatin1String(nombre));
}

// A text button for a panel's title line.
QPushButton *botonTexto(const QString &texto, const QString &nombre, std::function<void()> accion) {
    // The button has no parent yet, so the caller must place it. It is also the context of the
    // connection, which means the action is released together with the button.
    auto *boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    boton->setFlat(true);
    boton->setCursor(Qt::PointingHandCursor);
    QObject::connect(boton, &QPushButton::clicked, boton, std::move(accion));
    return boton;
}

} // namespace

namespace inicio {

// Worked out afresh at each call. The alert, the progress rows and the cashier line all go through
// here, so they agree on whether the register is open and who is at it.
CajaInicio cajaInicio(const PcDashboardPageState &estado) {
    const Json &resumen = estado.resumenCorteHoy;
    CajaInicio caja;
    caja.abierta = venta::cajaAbierta(resumen);
    caja.horaApertura = venta::horaAperturaCaja(resumen);
    caja.cajero = venta::cajeroCaja(resumen, ApiService::nombreUsuarioActual());
    caja.efectivo = venta::efectivoCaja(resumen, estado.ventasHoyLista());
    return caja;
}

namespace {

// The configured name, else (offline) the installed pharmacy's, else `sinNombre`.
QString nombreFarmacia(const PcDashboardPageState &estado, const QString &sinNombre) {
    return lectores::_texto(json::campo(estado.configuracionFarmacia, "nombre_farmacia"),
                            estado.nombreFarmaciaInstalada.isEmpty() ? sinNombre : estado.nombreFarmaciaInstalada);
}

} // namespace

// With no name either configured or installed, the title reads "Boticel", while the subtitle shows
// a placeholder that tells the user what is missing.
QString tituloCabecera(const PcDashboardPageState &estado) {
    return nombreFarmacia(estado, QStringLiteral("Boticel"));
}

QString subtituloCabecera(const PcDashboardPageState &estado) {
    const QString separador = QStringLiteral("  |  ");
    const QString farmacia = nombreFarmacia(estado, QStringLiteral("Nombre de la farmacia"));
    // The role is preferred and the user's name stands in when there is none.
    const QString usuario =
        lectores::_texto(json::campo(ApiService::usuarioActual(), "rol"), ApiService::nombreUsuarioActual());
    // The date is the one at the time of the call; the text doesn't move on by itself and is
    // renewed when the section is next built.
    return QStringLiteral("Farmacia: ") + farmacia + separador + QStringLiteral("Sucursal: ") +
           venta::sucursalVentaPcNombre(estado.sucursalVentaPc) + separador + QStringLiteral("Usuario: ") + usuario +
           separador + QStringLiteral("Fecha: ") + fechas::_fechaLarga(reloj::ahora());
}

// The order of the cards is fixed and the permissions decide which are present. Sales, reports and
// inventory rights together give 2 + 1 + 3 + 1 = 7 cards; the sales right alone gives 3, its own
// two and the prescriptions.
QList<dashboard::InicioMetricData> metricasInicio(PcDashboardPage &pagina) {
    const PcDashboardPageState &e = pagina.estado();
    const QPointer<PcDashboardPage> destino(&pagina);
    // Makes a click action for a section without running it. The action captures the guarded
    // pointer by value, so it stays valid after this function returns and does nothing once the
    // page is destroyed.
    auto ir = [destino](PcSection seccion) {
        return [destino, seccion] {
            if (destino)
                destino->cambiarSeccion(seccion);
        };
    };
    const bool vender = puede("puede_vender");
    const bool inventario = puede("puede_ver_inventario");
    const QColor azul(paleta::azul);
    QList<dashboard::InicioMetricData> metricas;
    const qint64 tickets = e.ticketsHoy();
    if (vender) {
        metricas.append({iconos::ventas, QStringLiteral("Ventas de hoy"), e.ventasHoy().texto(),
                         QStringLiteral("+%1 tickets").arg(tickets), azul, ir(PcSection::ventas), asset("ventas")});
        metricas.append({iconos::imprimir, QStringLiteral("Tickets de hoy"), QString::number(tickets),
                         QStringLiteral("Ventas realizadas"), azul, ir(PcSection::ventas), asset("ticket")});
    }
    if (puede("puede_ver_reportes")) {
        // The margin is rounded to a whole number, halves away from zero: 32.5 reads "33% margen".
        metricas.append({iconos::reportes, QStringLiteral("Ganancia estimada"), e.gananciaEstimadaHoy().texto(),
                         QString::number(std::lround(e.margenEstimadoHoy())) + QStringLiteral("% margen"),
                         QColor(paleta::verde), ir(PcSection::reportes), asset("ganancia")});
    }
    if (inventario) {
        const Json &productos = e.productosInventario;
        metricas.append({iconos::inventario, QStringLiteral("Productos en inventario"),
                         QString::number(tamano(productos)),
                         QString::number(e.inventarioDerivado().conImagen()) + QStringLiteral(" con imagen"),
                         QColor(0xFF7C3AED), ir(PcSection::inventario), asset("inventario")});
        metricas.append({iconos::advertencia, QStringLiteral("Stock bajo"),
                         QString::number(tamano(e.inventarioDerivado().stockBajo())),
                         QStringLiteral("Requieren atencion"), QColor(paleta::ambar), ir(PcSection::inventario),
                         asset("stock_bajo")});
        metricas.append({iconos::actualizacion, QStringLiteral("Caducidades proximas"),
                         QString::number(e.inventarioDerivado().porCaducar()), QStringLiteral("Siguientes 30 dias"),
                         QColor(paleta::rojo), ir(PcSection::inventario), asset("caducidad")});
    }
    // Either right is enough here, the same rule as for the prescription row in alertasInicio.
    if (vender || inventario) {
        // The prescriptions page is created at the click, once the dashboard is known to exist.
        // The permission is handed over as a function and not as a value, so whoever calls it gets
        // the rights as they stand at that moment.
        auto abrirRecetas = [destino] {
            if (destino)
                tareaVigilada(destino->ciclo().abrirPaginaPc(
                    new RecetasPage, [] { return permisos::puedeVenderPc() || permisos::puedeVerInventarioPc(); }));
        };
        metricas.append({iconos::notas, QStringLiteral("Recetas escaneadas"), QString::number(e.recetasHoy()),
                         QStringLiteral("Hoy"), azul, abrirRecetas, asset("recetas")});
    }
    return metricas;
}

// A row depends on the permissions, not on there being a problem: a count of 0 keeps its row and
// turns it green with a reassuring text. The inventory right alone gives three rows, the sales
// right alone two. The register row is the exception in colour, as a closed register is shown in
// slate and not as a warning.
QList<dashboard::Activity> alertasInicio(const PcDashboardPageState &e) {
    const QColor verde(paleta::verde);
    QList<dashboard::Activity> alertas;
    const bool vender = puede("puede_vender");
    const bool inventario = puede("puede_ver_inventario");
    if (inventario) {
        const qsizetype bajo = tamano(e.inventarioDerivado().stockBajo());
        alertas.append({QStringLiteral("Stock bajo"),
                        bajo > 0 ? QStringLiteral("%1 productos con stock bajo").arg(bajo)
                                 : QStringLiteral("Sin productos debajo del minimo"),
                        iconos::advertencia, bajo > 0 ? QColor(paleta::ambar) : verde, asset("stock_bajo")});
        const qsizetype caducan = e.inventarioDerivado().porCaducar();
        alertas.append({QStringLiteral("Caducidades proximas"),
                        caducan > 0 ? QStringLiteral("%1 productos proximos a caducar").arg(caducan)
                                    : QStringLiteral("Sin vencimientos en los siguientes 30 dias"),
                        iconos::actualizacion, caducan > 0 ? QColor(paleta::rojo) : verde, asset("caducidad")});
    }
    if (vender || inventario) {
        const qint64 pendientes = e.recetasPendientes();
        alertas.append({QStringLiteral("Recetas pendientes"),
                        pendientes > 0 ? QStringLiteral("%1 recetas pendientes de revisar").arg(pendientes)
                                       : QStringLiteral("No hay recetas pendientes de revisar"),
                        iconos::notas, pendientes > 0 ? QColor(paleta::azul) : verde, asset("recetas")});
    }
    if (vender) {
        // Read once, so the title, the detail, the icon and the colour of the row describe the
        // same register state.
        const CajaInicio caja = cajaInicio(e);
        alertas.append({caja.abierta ? QStringLiteral("Caja abierta") : QStringLiteral("Caja cerrada"),
                        caja.abierta ? QStringLiteral("Abierta desde ") + caja.horaApertura + QStringLiteral(" - ") +
                                           caja.cajero
                                     : QStringLiteral("Sin caja activa registrada"),
                        caja.abierta ? iconos::efectivo : iconos::candado,
                        caja.abierta ? verde : QColor(paleta::pizarra), asset("ventas")});
    }
    return alertas;
}

// The second value of a row is the share of the bar that is filled, from 0.0 to 1.0. The two rows
// have different permissions: with the reports right alone there is a cash row but no register
// row.
QList<dashboard::ProgressMetricData> progresoCajaInicio(const PcDashboardPageState &e) {
    const CajaInicio caja = cajaInicio(e);
    QList<dashboard::ProgressMetricData> filas;
    if (puede("puede_vender") || puede("puede_corte_caja")) {
        // The register is either open or closed, so this bar is full or empty and nothing between.
        filas.append({caja.abierta ? QStringLiteral("Caja abierta") : QStringLiteral("Caja cerrada"),
                      caja.abierta ? 1.0 : 0.0, caja.abierta ? caja.horaApertura : QStringLiteral("Sin apertura"),
                      QColor(caja.abierta ? paleta::verde : paleta::rojo)});
    }
    if (puede("puede_corte_caja") || puede("puede_ver_reportes")) {
        const Dinero ventas = e.ventasHoy();
        // The bar shows the cash as a share of today's sales: 300 against 400 gives 0.75. Without
        // sales the division is skipped and the bar is empty. Cash can exceed the sales, 500
        // against 400 being 1.25, and the clamp then draws a full bar; the amount in the text is
        // not limited.
        filas.append({QStringLiteral("Efectivo esperado"),
                      ventas > Dinero() ? std::clamp(caja.efectivo.fraccionDe(ventas), 0.0, 1.0) : 0.0,
                      caja.efectivo.texto(), QColor(paleta::azul)});
    }
    return filas;
}

// Collects the candidates in a fixed order of kinds, not sorted by time: up to two sales, then at
// most one product added with AI, one inventory entry, one prescription and the user. That makes
// six at most, and the cut at the end keeps the first five.
QList<dashboard::Activity> actividadRecienteInicio(const PcDashboardPageState &e) {
    QList<dashboard::Activity> entradas;
    const bool reportes = puede("puede_ver_reportes");
    if (puede("puede_ver_movimientos") || puede("puede_corte_caja") || reportes) {
        const Json hoy = e.ventasHoyLista();
        // One sale gives one entry and an empty list gives none, so hoy[i] stays within the list.
        for (std::size_t i = 0; i < std::min<std::size_t>(2, hoy.size()); ++i) {
            const Json &v = lectores::_map(hoy[i]);
            // Falls back step by step: the product, else the customer, else the word "Ticket".
            const QString etiqueta = lectores::_texto(
                json::campo(v, "producto"), lectores::_texto(json::campo(v, "cliente"), QStringLiteral("Ticket")));
            entradas.append({QStringLiteral("Venta realizada"), etiqueta + QStringLiteral(" - ") +
                                                                    venta::montoVenta(v).texto(),
                             iconos::ventas, QColor(paleta::azul), asset("ventas")});
        }
    }
    // A null from creadoConIa means that no product qualifies, and the entry is left out.
    if (permisos::puedeAgregarIaPc() || reportes) {
        // Looked for once per inventory: it may hold tens of thousands of products.
        if (const Json *ia = e.inventarioDerivado().creadoConIa()) {
            entradas.append({QStringLiteral("Producto agregado con IA"), productos::_nombreProducto(*ia),
                             iconos::destello, QColor(0xFF7C3AED), asset("ia")});
        }
    }
    const Json &bajo = e.inventarioDerivado().stockBajo();
    if (puede("puede_ver_inventario") && tamano(bajo) > 0) {
        entradas.append({QStringLiteral("Stock actualizado"), productos::_nombreProducto(bajo[0]), iconos::inventario,
                         QColor(paleta::verde), asset("inventario")});
    }
    // The size test comes before element 0 is read, so an empty list, or one that isn't an array,
    // adds no entry.
    if ((puede("puede_vender") || puede("puede_ver_inventario")) && tamano(e.listaRecetas) > 0) {
        const Json &receta = lectores::_map(e.listaRecetas[0]);
        entradas.append({QStringLiteral("Receta escaneada"),
                         lectores::_texto(json::campo(receta, "folio"),
                                          lectores::_texto(json::campo(receta, "paciente"),
                                                           QStringLiteral("Receta guardada"))),
                         iconos::notas, QColor(paleta::rojo), asset("recetas")});
    }
    // Added without a permission test, so the panel has at least one entry whatever the user's
    // rights.
    entradas.append({QStringLiteral("Usuario activo"), ApiService::nombreUsuarioActual(), iconos::persona,
                     QColor(paleta::ambar), asset("usuarios")});
    // With all six candidates present, the one dropped is the last, the active user.
    return entradas.mid(0, 5);
}

} // namespace inicio

namespace {

// The texts are computed once, as the header is created. They follow the state because the section
// builds a new header at every refresh.
QWidget *cabecera(PcDashboardPage &pagina) {
    auto *actualizar = botonDialogo(QStringLiteral("Actualizar"), QStringLiteral("actualizarInicio"), true, nullptr);
    iconos::ponerEn(actualizar, iconos::actualizar, Qt::white, 18);
    const QPointer<PcDashboardPage> destino(&pagina);
    QObject::connect(actualizar, &QPushButton::clicked, actualizar, [destino] {
        if (destino)
            destino->recargar();
    });
    auto *hero = new dashboard::HeroPanel(inicio::tituloCabecera(pagina.estado()),
                                          inicio::subtituloCabecera(pagina.estado()), actualizar);
    hero->setObjectName(QStringLiteral("cabeceraInicio"));
    return hero;
}

QWidget *metricas(PcDashboardPage &pagina) {
    const QList<dashboard::InicioMetricData> datos = inicio::metricasInicio(pagina);
    // The builder captures datos by reference, so the grid has to call it before this function
    // returns; a grid that made its cards later would need a copy.
    QWidget *rejilla = dashboard::_responsiveGrid(
        [&datos](int i) { return new dashboard::InicioMetricCard(datos[i]); }, static_cast<int>(datos.size()), 2.35,
        235, 3.15, 4);
    auto *panel = new dashboard::Panel(QStringLiteral("Resumen de hoy"), rejilla);
    panel->setObjectName(QStringLiteral("panelResumenHoy"));
    return panel;
}

// Null without the reports right. The callers pass the result straight to Panel, so a panel may be
// given no button for its title line.
QPushButton *aReportes(PcDashboardPage &pagina, const QString &texto, const QString &nombre) {
    if (!puede("puede_ver_reportes"))
        return nullptr;
    const QPointer<PcDashboardPage> destino(&pagina);
    return botonTexto(texto, nombre, [destino] {
        if (destino)
            destino->cambiarSeccion(PcSection::reportes);
    });
}

QWidget *alertas(PcDashboardPage &pagina) {
    auto *panel = new dashboard::Panel(QStringLiteral("Alertas importantes"),
                                       dashboard::filasActividad(inicio::alertasInicio(pagina.estado())),
                                       aReportes(pagina, QStringLiteral("Ver todas"), QStringLiteral("verTodasAlertas")));
    panel->setObjectName(QStringLiteral("panelAlertasInicio"));
    return panel;
}

// The rows come from progresoCajaInicio with its own permission tests, and the cashier line has
// another. A user with the reports right alone sees the expected cash but not the cashier, and one
// with none of these rights gets the panel with an empty body.
QWidget *cajaIa(PcDashboardPage &pagina) {
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    for (const auto &fila : inicio::progresoCajaInicio(pagina.estado()))
        columna->addWidget(new dashboard::ProgressMetric(fila));
    if (puede("puede_vender") || puede("puede_corte_caja")) {
        columna->addWidget(dashboard::_espacio(2));
        auto *info = new dashboard::InfoRow(QStringLiteral("Cajero activo"), inicio::cajaInicio(pagina.estado()).cajero);
        info->setObjectName(QStringLiteral("cajeroActivo"));
        columna->addWidget(info);
    }
    auto *panel = new dashboard::Panel(QStringLiteral("Caja e IA"), cuerpo);
    panel->setObjectName(QStringLiteral("panelCajaIa"));
    return panel;
}

QWidget *actividad(PcDashboardPage &pagina) {
    const QList<dashboard::Activity> entradas = inicio::actividadRecienteInicio(pagina.estado());
    // As in metricas, the builder refers to a local list and must be used before the return. The
    // list holds one to five entries.
    QWidget *rejilla = dashboard::_responsiveGrid(
        [&entradas](int i) { return new dashboard::InicioActivityCard(entradas[i]); },
        static_cast<int>(entradas.size()), 2.65, 210, 3.4, 5);
    auto *panel = new dashboard::Panel(QStringLiteral("Actividad reciente"), rejilla,
                                       aReportes(pagina, QStringLiteral("Ver mas"), QStringLiteral("verMasActividad")));
    panel->setObjectName(QStringLiteral("panelActividadInicio"));
    return panel;
}

} // namespace

// The layout has to be in place before construir, which adds the page to it. construir is called
// directly because refrescar runs in answer to later changes, and the section needs its content at
// once.
SeccionInicio::SeccionInicio(PcDashboardPage &pagina, QWidget *parent) : PcDashboardSeccion(pagina, parent) {
    setObjectName(QStringLiteral("seccion_inicio"));
    // A change to a part not named here doesn't rebuild the section. A panel that starts reading
    // another part of the state needs that part added, or it would go on showing old values.
    mostrarPartes(Parte::usuario | Parte::venta | Parte::inventario | Parte::caja | Parte::notificaciones |
                  Parte::listas | Parte::configuracion);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    construir();
}

// All the new pieces are made before the old page is taken down. The permissions are asked again
// each time, so panels can appear or go from one refresh to the next.
void SeccionInicio::construir() {
    PcDashboardPage &p = pagina();
    QList<QWidget *> piezas = {cabecera(p), metricas(p), alertas(p)};
    // With the reports right the charts share a row with the cash panel; without it the cash panel
    // has the row to itself.
    if (puede("puede_ver_reportes"))
        piezas.append(dashboard::_responsiveSplit(_inicioReportesGraficas(p), cajaIa(p), 980, 2, 1));
    else
        piezas.append(cajaIa(p));
    // Both the right and at least one notification are needed, so an empty notifications panel is
    // not shown.
    if (ApiService::puedeVerNotificacionesAdmin() && tamano(estado().notificacionesAdmin) > 0)
        piezas.append(_inicioNotificacionesAdminPc(p));
    piezas.append(actividad(p));

    int desplazado = 0;
    if (_pagina) {
        desplazado = _pagina->verticalScrollBar()->value();
        // The old page leaves the layout and the screen at once but is deleted from the event
        // loop. Its own buttons, such as Actualizar, may be what set off the rebuild, and deleting
        // a button during its click would crash.
        layout()->removeWidget(_pagina);
        _pagina->hide();
        _pagina->deleteLater();
    }
    _pagina = dashboard::_pageScroll(piezas);
    _pagina->columna()->setSpacing(18);
    layout()->addWidget(_pagina);
    _pagina->verticalScrollBar()->setValue(desplazado);
}

// Each rebuild replaces the page, so callers should ask again after a refresh and not keep the
// pointer.
dashboard::PaginaSeccion *SeccionInicio::paginaActual() const {
    return _pagina;
}

// partesCambiadas is not consulted: rights and counts decide which panels exist, not just what
// they say, so everything is built again whichever part changed.
void SeccionInicio::refrescar() {
    construir();
}

// The section is created without a parent, so the caller has to place it in a widget that will own
// it.
QWidget *_inicioView(PcDashboardPage &pagina) {
    return new SeccionInicio(pagina);
}
