/*
 * Builds the cash hub from two fixed lists of tile data, one for daily operation and one for
 * configuration. The constructor turns each entry into a tile, keeps it in _tiles and adds it to
 * the pieces of a scrolling page, with a section title before each group. A tap runs the callback
 * given to the tile, which calls abrir with that entry's destination, and abrir pushes the
 * matching page on the host that holds the hub.
 */
#include "pages/caja/caja_ventas_page.h"

#include "widgets/dashboard_kit.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The data of one tile before any widget exists. `nombre` becomes the tile's object name and is
// read as Latin-1, so it must be a plain literal.
struct TileCaja {
    DestinoCaja destino;
    iconos::Icono icono;
    QRgb color;
    const char *nombre;
    QString titulo;
    QString subtitulo;
};

// The order here is the order in which the tiles are made, and so their order in tiles(), where
// these five come before the three of configuration.
QList<TileCaja> operacionDiaria() {
    return {
        {DestinoCaja::historialVentas, iconos::recibo, paleta::azul, "tileHistorialVentas",
         QStringLiteral("Historial de ventas"), QStringLiteral("Ver ventas realizadas, detalle y reimprimir ticket")},
        {DestinoCaja::corteCaja, iconos::candadoReloj, paleta::verde, "tileCorteCaja", QStringLiteral("Corte de caja"),
         QStringLiteral("Total vendido, efectivo, tarjeta y cierre del día")},
        {DestinoCaja::historialCortes, iconos::historial, paleta::violeta, "tileHistorialCortes",
         QStringLiteral("Historial de cortes"), QStringLiteral("Revisar cortes cerrados y ventas incluidas")},
        {DestinoCaja::reportesDia, iconos::grafica, paleta::verdeAzulado, "tileReportesDia",
         QStringLiteral("Reportes del dia"), QStringLiteral("Ventas, ganancias, usuarios, sucursales, PDF y graficas")},
        {DestinoCaja::ventasPendientes, iconos::subirNube, paleta::azul, "tileVentasPendientes",
         QStringLiteral("Ventas pendientes"), QStringLiteral("Ventas offline pendientes por sincronizar")},
    };
}

QList<TileCaja> configuracionCaja() {
    return {
        {DestinoCaja::metodosPago, iconos::efectivo, paleta::verdeAzulado, "tileMetodosPago",
         QStringLiteral("Métodos de pago"), QStringLiteral("Efectivo, tarjeta, transferencia y otros pagos")},
        {DestinoCaja::descuentos, iconos::descuento, paleta::ambar, "tileDescuentos", QStringLiteral("Descuentos"),
         QStringLiteral("Permisos y reglas para aplicar descuentos")},
        {DestinoCaja::cancelacionesDevoluciones, iconos::devolucion, paleta::rojo, "tileCancelacionesDevoluciones",
         QStringLiteral("Cancelaciones y devoluciones"),
         QStringLiteral("Reglas para cancelar ventas o hacer devoluciones")},
    };
}

// The title may take two lines and the subtitle three; longer text is cut by the labels.
QWidget *tarjetaEncabezado(const QString &titulo, const QString &subtitulo) {
    auto *t = etiquetaRecortada(titulo, 2, 22, QFont::Black, paleta::textoOscuro);
    auto *s = etiquetaRecortada(subtitulo, 3, 14, QFont::Normal, paleta::textoGris);
    return new ZQGlassCard({t, s});
}

} // namespace

// The callback goes to the tappable base class, and the tile itself only lays out a badge, two
// texts and an arrow. Both labels are made with the tile as parent, so it owns them.
_CajaVentasTile::_CajaVentasTile(iconos::Icono icono, const QColor &color, const QString &titulo,
                                 const QString &subtitulo, std::function<void()> onTap, QWidget *parent)
    : TarjetaTocable(std::move(onTap), parent), _color(color),
      _titulo(etiquetaRecortada(titulo, 1, 15, QFont::Bold, paleta::textoOscuro, this)),
      _subtitulo(etiquetaRecortada(subtitulo, 2, 13, QFont::Normal, paleta::textoGris, this)) {
    // The full title is given here because the visible label is limited to one line and may be
    // cut.
    setAccessibleName(titulo);
    setFondo(QColor(paleta::blanco));
    setBorde(QColor(paleta::borde));
    setRadio(16);
    setSombra(false);
    setRelleno(14, 12);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(new dashboard::InsigniaIcono(icono, color, paleta::conOpacidad(color, 0.12), 44, 22, this), 0,
                    Qt::AlignVCenter);
    auto *columna = new QVBoxLayout;
    columna->setSpacing(3);
    columna->addWidget(_titulo);
    columna->addWidget(_subtitulo);
    // Only the text column stretches: the badge and the arrow keep their own width, and a narrow
    // tile takes the space from the texts.
    fila->addLayout(columna, 1);
    fila->addWidget(iconos::etiqueta(iconos::siguiente, QColor(paleta::pizarra), 22, this), 0, Qt::AlignVCenter);
}

CajaVentasPage::CajaVentasPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cajaVentasPage"));
    QList<QWidget *> piezas;
    piezas << tarjetaEncabezado(QStringLiteral("Control de ventas"),
                                QStringLiteral("Historial, cortes, pagos y configuración de caja."));
    // The tiles' callbacks hold this guarded pointer instead of `this`, so a tap handled after the
    // hub is gone does nothing.
    const QPointer<CajaVentasPage> yo(this);
    auto agregarTiles = [&](const QList<TileCaja> &tiles) {
        for (const TileCaja &t : tiles) {
            // The destination is copied into the callback. `t` refers to a list that is a
            // temporary of the agregarTiles call and is gone long before a tap.
            auto *tile = new _CajaVentasTile(t.icono, QColor(t.color), t.titulo, t.subtitulo, [yo, d = t.destino] {
                if (yo)
                    yo->abrir(d);
            });
            tile->setObjectName(QLatin1String(t.nombre));
            _tiles << tile;
            piezas << tile;
        }
    };
    piezas << new ZQSectionTitle(QStringLiteral("Operación diaria"),
                                 QStringLiteral("Revisa ventas, cortes y sincronización."));
    agregarTiles(operacionDiaria());
    piezas << new ZQSectionTitle(QStringLiteral("Configuración"),
                                 QStringLiteral("Métodos de pago, descuentos y devoluciones."));
    agregarTiles(configuracionCaja());

    auto *pagina = new ZQFormalPage(QStringLiteral("Caja y ventas"), dashboard::_pageScroll(piezas));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(pagina);
}

// The host is looked up at the tap, when the hub already has its place in the widget tree. Without
// a host it returns before making a page, so none is left without an owner, and a destination that
// yields no page pushes nothing.
void CajaVentasPage::abrir(DestinoCaja destino) {
    PageHost *host = PageHost::of(this);
    if (!host)
        return;
    // Pushed above the hub and not waited for: the hub stays as it is.
    if (QWidget *pagina = paginaDeCaja(destino))
        host->push(pagina);
}
