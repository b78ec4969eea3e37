/*
 * Shows the queue of offline sales kept in the page state and redraws it when that state changes.
 * The constructor builds the frame once, with a header that holds either the sync button or a
 * spinner and an empty column for the rows, then subscribes to the state. refrescar() brings
 * header, visibility and rows into line with the state, and filaVenta() makes the widget for one
 * sale. The buttons only start guarded tasks and never edit the rows themselves, so the display
 * changes only through refrescar().
 */
#include "pages/venta/ventas_offline_panel.h"

#include "core/dinero.h"
#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_pc.h"
#include "services/almacenes/ventas_offline_db.h"
#include "venta/cobro_venta.h"
#include "venta/registro_venta.h"
#include "widgets/dashboard_panels.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The widget comes back without a parent; adding it to the panel's column gives it one. A pending
// sale is the bare row, a refused one is a box with that row on top and the reason and retry
// button below.
QWidget *filaVenta(VentasOfflinePanel *panel, PcDashboardPage &pagina, const Json &fila) {
    const bool rechazada = VentasOfflineDb::esRechazada(fila);
    const QString subtitulo = Dinero::leer(json::campo(fila, "total")).texto() + QStringLiteral(" - ") +
                              venta::fechaRegistroVenta(json::campo(fila, "fecha"));
    auto *actividad = new dashboard::ActivityRow(
        {.titulo = rechazada ? QStringLiteral("Venta rechazada por el servidor") : QStringLiteral("Venta pendiente"),
         .subtitulo = subtitulo,
         .icono = rechazada ? iconos::advertencia : iconos::sinRed,
         .color = QColor(rechazada ? paleta::rojo : paleta::ambar),
         .asset = {}});
    actividad->setObjectName(QStringLiteral("filaVentaOffline"));
    if (!rechazada)
        return actividad;

    auto *caja = new QWidget;
    auto *columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(actividad);
    auto *linea = new QHBoxLayout;
    auto *motivo = new QLabel(QStringLiteral("Motivo: ") + lectores::_texto(json::campo(fila, "error_sync")));
    motivo->setObjectName(QStringLiteral("motivoVentaOffline"));
    // The reason is stored text, so anything in it that resembles markup is shown literally
    // instead of being rendered.
    motivo->setTextFormat(Qt::PlainText);
    motivo->setWordWrap(true);
    QPalette p = motivo->palette();
    p.setColor(QPalette::WindowText, QColor(paleta::rojo));
    motivo->setPalette(p);
    linea->addWidget(motivo, 1);
    auto *reintentar = new QPushButton(QStringLiteral("Reintentar"));
    reintentar->setObjectName(QStringLiteral("reintentarVentaOffline"));
    // Read once, when the row is built. refrescar() therefore has to rebuild the rows when the
    // sync flag changes, even if the queue did not.
    reintentar->setEnabled(!pagina.estado().sincronizandoVentasOffline);
    // Taken out as a number because the row's Json belongs to the state's queue and may be gone by
    // the time of the click.
    const qint64 id = lectores::_entero(json::campo(fila, "id"));
    QObject::connect(reintentar, &QPushButton::clicked, panel,
                     [&pagina, id] { tareaVigilada(pagina.mostrador().cobro.reintentarVentaOfflinePc(id)); });
    linea->addWidget(reintentar);
    columna->addLayout(linea);
    return caja;
}

} // namespace

VentasOfflinePanel::VentasOfflinePanel(PcDashboardPage &pagina, QWidget *parent)
    : QWidget(parent), _pagina(pagina), _accion(new QWidget) {
    setObjectName(QStringLiteral("panelVentasOffline"));
    auto *sincronizar = new QPushButton(QStringLiteral("Sincronizar"));
    sincronizar->setObjectName(QStringLiteral("sincronizarVentasOffline"));
    darEstiloSecundario(sincronizar);
    iconos::ponerEn(sincronizar, iconos::subirNube, QColor(paleta::azul), 18);
    auto *spinner = new IndicadorProgreso(16);
    spinner->setObjectName(QStringLiteral("sincronizandoVentasOffline"));
    // The order of insertion matters: index 0 is the button and index 1 the spinner, and
    // refrescar() selects them by number.
    auto *pila = new QStackedLayout(_accion);
    pila->addWidget(sincronizar);
    pila->addWidget(spinner);
    connect(sincronizar, &QPushButton::clicked, this,
            [this] { tareaVigilada(_pagina.mostrador().cobro.sincronizarVentasOfflinePc(false)); });

    auto *cuerpo = new QWidget;
    _filas = new QVBoxLayout(cuerpo);
    _filas->setContentsMargins(0, 0, 0, 0);
    _filas->setSpacing(10);
    auto *marco = new QVBoxLayout(this);
    // Below the point of sale, 18 apart, only while it shows.
    marco->setContentsMargins(0, 18, 0, 0);
    marco->addWidget(new dashboard::Panel(QStringLiteral("Ventas offline pendientes"), cuerpo, _accion));

    using Parte = PcDashboardPageState::Parte;
    // Changes to other parts of the state are ignored here.
    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        if (partes & (Parte::venta | Parte::conexion))
            refrescar();
    });
    // The signal reports later changes only, so the first fill is done by hand, once the header
    // stack and the column exist.
    refrescar();
}

void VentasOfflinePanel::refrescar() {
    const PcDashboardPageState &e = _pagina.estado();
    auto *pila = static_cast<QStackedLayout *>(_accion->layout());
    pila->setCurrentIndex(e.sincronizandoVentasOffline ? 1 : 0);
    // Done before the early return below, so visibility follows the queue on each call.
    setVisible(!lectores::_lista(e.colaVentasOffline).empty());
    // An unchanged queue and flag keep the existing rows. _lleno forces the first pass, when the
    // remembered values are only defaults.
    if (_lleno && e.colaVentasOffline == _mostrada && e.sincronizandoVentasOffline == _sincronizandoMostrado)
        return;
    _lleno = true;
    _mostrada = e.colaVentasOffline;
    _sincronizandoMostrado = e.sincronizandoVentasOffline;
    // takeAt() hands over the layout item, which is deleted at once. Its widget goes later, so a
    // row's button can finish its click if the refresh started from it.
    while (QLayoutItem *item = _filas->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const Json &fila : lectores::_lista(e.colaVentasOffline))
        _filas->addWidget(filaVenta(this, _pagina, fila));
}
