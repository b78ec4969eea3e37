/*
 * Shows the reports section and sends the daily report to the floating chat. construir turns the
 * current state into a complete page, and refrescar swaps the page on show for a newly built one,
 * so the widgets hold no live link to the data. The report text comes from _reporteDiarioPc for
 * both the summary panel and the chat, which keeps the two worded by the same generator.
 */
#include "pages/venta/seccion_reportes.h"

#include "asistente/reportes_ventas_ia.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/caja_dia_pc.h"
#include "services/api/api_usuario_actual.h"
#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Counts a list from the state; anything that is not an array, such as a null before loading,
// counts as 0 instead of giving the size of another kind of value.
qsizetype contar(const Json &lista) { return lista.is_array() ? static_cast<qsizetype>(lista.size()) : 0; }

} // namespace

// The text is generated anew at each call from the page's present data, so the chat may get newer
// figures than the panel last drew.
QString _reporteDiarioPc(const PcDashboardPage &pagina) {
    return asistente::_generarReporteIaPc(_datosAsistentePc(pagina), QStringLiteral("diario"));
}

// Opens the chat, adds the report as a message and scrolls down to it. The state is complete
// before notificar, so whoever listens sees the open chat and the new message together; the scroll
// comes last because it needs that message.
void enviarReporteAlChatPc(PcDashboardPage &pagina) {
    PcDashboardPageState &estado = pagina.estado();
    estado.chatIaFlotanteAbierto = true;
    // Opening is not enough if the user had minimised the chat, so both flags are set.
    estado.chatIaFlotanteMinimizado = false;
    estado.mensajesChatIa.push_back({_reporteDiarioPc(pagina), false, false});
    estado.notificar(PcDashboardPageState::Parte::asistente);
    pagina.iaFlotante()->desplazarChatIaAlFinal();
}

SeccionReportes::SeccionReportes(PcDashboardPage &pagina, QWidget *parent) : PcDashboardSeccion(pagina, parent) {
    setObjectName(QStringLiteral("seccion_reportes"));
    using Parte = PcDashboardPageState::Parte;
    // These parts match what construir reads: sales, products, the client and supplier lists, the
    // user's name and the assistant's suggestions. A figure taken from elsewhere may need its part
    // added here.
    mostrarPartes(Parte::caja | Parte::inventario | Parte::listas | Parte::usuario | Parte::asistente);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    _pagina = construir();
    columna->addWidget(_pagina);
}

// Reads the state once and returns a new page without placing it; the constructor and refrescar
// put it into the layout and store it in _pagina.
dashboard::PaginaSeccion *SeccionReportes::construir() {
    PcDashboardPage &p = pagina();
    const PcDashboardPageState &e = estado();

    auto *encabezado = dashboard::_sectionHeader(QStringLiteral("Reportes"),
                                                 QStringLiteral("Resumen de ventas, inventario y crecimiento."),
                                                 QStringLiteral("Hoy ") + e.ventasHoy().texto());
    auto *exportar = new QPushButton(QStringLiteral("Exportar PDF del dia"));
    exportar->setObjectName(QStringLiteral("exportarPdfDia"));
    exportar->setAutoDefault(false);
    exportar->setCursor(Qt::PointingHandCursor);
    exportar->setMinimumHeight(40);
    exportar->setStyleSheet(QStringLiteral("QPushButton { border-radius: 10px; color: white; background: #2563EB;"
                                           " font-weight: 700; padding: 0 16px; }"));
    iconos::ponerEn(exportar, iconos::pdf, Qt::white, 18);
    // The action is started on click and works with the page's state at that moment, not with the
    // figures drawn here.
    connect(exportar, &QPushButton::clicked, this,
            [this] { tareaVigilada(CajaDiaPc::de(pagina()).reporte.exportarReporteDiarioPdfPc()); });
    auto *filaExportar = new QWidget;
    auto *fila = new QHBoxLayout(filaExportar);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addStretch(1);
    fila->addWidget(exportar);

    auto *metricas = dashboard::_metricsInline(
        {{QStringLiteral("Ventas totales"), e.ventasTotal().texto(), iconos::reportes, QColor(paleta::azul),
          QStringLiteral("assets/icons/module_reportes_3d.png")},
         {QStringLiteral("Productos"), QString::number(contar(e.productosInventario)), iconos::inventario,
          QColor(paleta::verde), QStringLiteral("assets/icons/module_inventario_3d.png")},
         {QStringLiteral("Clientes"), QString::number(contar(e.listaClientes)), iconos::clientes, QColor(0xFF7C3AED),
          QStringLiteral("assets/icons/module_clientes_3d.png")},
         {QStringLiteral("Proveedores"), QString::number(contar(e.listaProveedores)), iconos::proveedores,
          QColor(paleta::ambar), QStringLiteral("assets/icons/module_proveedores_3d.png")}});

    auto *texto = new QLabel(_reporteDiarioPc(p));
    texto->setObjectName(QStringLiteral("textoResumenIa"));
    // Plain text keeps QLabel from reading characters such as < in the report as markup.
    texto->setTextFormat(Qt::PlainText);
    texto->setWordWrap(true);
    texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *enviar = new QPushButton(QStringLiteral("Enviar al chat"));
    enviar->setObjectName(QStringLiteral("enviarResumenAlChat"));
    enviar->setFlat(true);
    enviar->setAutoDefault(false);
    enviar->setCursor(Qt::PointingHandCursor);
    enviar->setStyleSheet(QStringLiteral("QPushButton { color: #2563EB; font-weight: 600; }"));
    iconos::ponerEn(enviar, iconos::destello, QColor(paleta::azul), 16);
    connect(enviar, &QPushButton::clicked, this, [this] { enviarReporteAlChatPc(pagina()); });
    auto *resumenIa = new dashboard::Panel(QStringLiteral("Resumen IA"), texto, enviar);
    resumenIa->setObjectName(QStringLiteral("panelResumenIa"));

    auto *grafica = new dashboard::BarsChart(dashboard::_chartValues(e.historialVentas));
    grafica->setObjectName(QStringLiteral("graficaReportes"));
    grafica->setFixedHeight(260);
    auto *panelGrafica = new dashboard::Panel(QStringLiteral("Grafica de ventas"), grafica);
    const Json &stockBajo = e.inventarioDerivado().stockBajo();
    // The first element is read just when the count is above 0, since an empty or missing list has
    // none. With 3 products low on stock the count is 3 and the name is that of the first; with
    // none the name is an empty string.
    dashboard::DatosActividad actividad{
        .imagenesPendientes = contar(e.imagenesPendientes),
        .productosStockBajo = contar(stockBajo),
        .primerProductoStockBajo = contar(stockBajo) > 0 ? productos::_nombreProducto(stockBajo[0]) : QString(),
        .sugerenciasIa = contar(e.sugerenciasIa),
        .primeraSugerencia = contar(e.sugerenciasIa) > 0 ? e.sugerenciasIa[0] : Json(),
        .nombreUsuario = ApiService::nombreUsuarioActual()};
    auto *panelActividad =
        dashboard::_actividadPanel(actividad, [&p] { p.cambiarSeccion(PcSection::reportes); });
    auto *division = dashboard::_responsiveSplit(panelGrafica, panelActividad, 760, 2, 1);

    // The order of this list is the order on the page, with fixed gaps between the blocks.
    return dashboard::_pageScroll({encabezado, dashboard::_espacio(14), filaExportar, dashboard::_espacio(18), metricas,
                                   dashboard::_espacio(18), resumenIa, dashboard::_espacio(18), division});
}

// Takes the scroll position from the old page before replacing it and passes it to the new page's
// bar, which limits it to its own range. _pagina must point to the new page before that last step.
void SeccionReportes::refrescar() {
    const int desplazado = _pagina->verticalScrollBar()->value();
    dashboard::PaginaSeccion *nueva = construir();
    layout()->replaceWidget(_pagina, nueva);
    // The replaced page is still a child of this widget and would stay visible until it is
    // deleted.
    _pagina->hide();
    // Deletion is deferred because a refresh may be set off by a click on one of the old page's
    // own buttons, whose handler is then still running.
    _pagina->deleteLater();
    _pagina = nueva;
    _pagina->verticalScrollBar()->setValue(desplazado);
}

QWidget *_reportesView(PcDashboardPage &pagina) {
    return new SeccionReportes(pagina);
}
