/*
 * Shows the latest sales with their count and sum, and opens one on a tap. The constructor creates
 * the summary, spinner, failure card, empty card and list once; refrescar() then only switches
 * their visibility and rebuilds the sale cards from _ventas, _error and _cargando. Loads start
 * from the constructor, the header button and the failure card's button, and all go through
 * cargarVentas(). Just the latest load may write its reply into those fields.
 */
#include "pages/caja/historial_ventas_page.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/caja/detalle_venta_page.h"
#include "pages/caja/piezas_registros.h"
#include "services/api/api_ventas.h"
#include "venta/registro_venta.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/tarjeta_tocable.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Null becomes an empty text here, so a sale without an id is titled "Venta #" with nothing after
// it, and idParaAbrir can recognise the gap.
QString textoEntero(const Json &valor) {
    return valor.is_null() ? QString() : json::texto(valor);
}

} // namespace

// Both the sum in the summary and the amount on each card use this reader, so the two can't differ
// in how they read a total.
Dinero HistorialVentasPage::obtenerTotal(const Json &venta) {
    return Dinero::leer(json::campo(venta, "total"));
}

QString HistorialVentasPage::obtenerMetodoPago(const Json &venta) {
    return lectores::_texto(json::campo(venta, "metodo_pago"), QStringLiteral("No registrado"));
}

QString HistorialVentasPage::obtenerCliente(const Json &venta) {
    return lectores::_texto(json::campo(venta, "cliente_nombre"), QStringLiteral("Cliente general"));
}

// An id of 42 gives 42, "A7" gives 0, and a missing id is read as "0". A negative id passes
// through unchanged; abrir rejects everything below 1.
qint64 HistorialVentasPage::idParaAbrir(const Json &venta) {
    const QString texto = textoEntero(json::campo(venta, "id"));
    bool ok = false;
    const qint64 id = (texto.isEmpty() ? QStringLiteral("0") : texto).toLongLong(&ok);
    return ok ? id : 0;
}

// The list widget must be initialised before its layout, which is built on it. Members are
// initialised in the order of their declaration, so _lista has to stay declared before
// _columnaLista.
HistorialVentasPage::HistorialVentasPage(QWidget *parent)
    : QWidget(parent), _resumen(etiquetaRecortada(QString(), 2, 14, QFont::DemiBold, paleta::textoGris)),
      _spinner(new IndicadorProgreso(28, QColor(paleta::azul))), _vacio(nullptr), _lista(new QWidget),
      _columnaLista(new QVBoxLayout(_lista)) {
    setObjectName(QStringLiteral("historialVentasPage"));
    _resumen->setObjectName(QStringLiteral("resumenHistorialVentas"));
    auto *encabezado = new ZQGlassCard(
        {etiquetaRecortada(QStringLiteral("Ventas recientes"), 2, 22, QFont::Black, paleta::textoOscuro), _resumen});
    _vacio = new dashboard::EmptyState(iconos::recibo, QStringLiteral("Sin ventas"),
                                       QStringLiteral("Todavía no hay ventas registradas."));
    _vacio->setObjectName(QStringLiteral("sinVentas"));
    const QPointer<HistorialVentasPage> yo(this);
    // The failure card is built once with an empty reason and stays hidden until needed; refrescar
    // writes the reason of each failed load into it.
    _fallo = caja::tarjetaFallo(QStringLiteral("No se pudieron cargar las ventas."), QString(), this, [yo] {
        if (yo)
            tareaVigilada(yo->cargarVentas());
    });
    // The label is found by the object name that caja::tarjetaFallo gives it. If that name changes
    // there, this becomes null and refrescar, which uses it unchecked, would crash.
    _motivoFallo = _fallo->findChild<QLabel *>(QStringLiteral("motivoFallo"));
    _columnaLista->setContentsMargins(0, 0, 0, 0);
    _columnaLista->setSpacing(10);

    auto *actualizar = new QPushButton(QStringLiteral("Actualizar"));
    actualizar->setObjectName(QStringLiteral("actualizarHistorialVentas"));
    darEstiloEncabezado(actualizar);
    iconos::ponerEn(actualizar, iconos::actualizar, Qt::white, 18);
    connect(actualizar, &QPushButton::clicked, this, [yo] {
        if (yo)
            tareaVigilada(yo->cargarVentas());
    });
    // The spinner, the two cards and the list sit one under the other in the same column, and
    // refrescar decides which of them show.
    auto *pagina = new ZQFormalPage(
        QStringLiteral("Historial de ventas"),
        dashboard::_pageScroll(
            {encabezado,
             new ZQSectionTitle(QStringLiteral("Ventas"),
                                QStringLiteral("Selecciona una venta para ver detalle o reimprimir ticket.")),
             _spinner, _fallo, _vacio, _lista}),
        {actualizar});
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(pagina);

    // Must come after the pieces are placed in the page: a widget without a parent that is made
    // visible opens as a window of its own.
    refrescar();
    tareaVigilada(cargarVentas());
}

// Each call takes a turn before its request, so with two quick presses of "Actualizar" the first
// reply is dropped even if it arrives last.
QCoro::Task<> HistorialVentasPage::cargarVentas() {
    const QPointer<HistorialVentasPage> yo(this);
    const quint64 turno = _turnos.tomar();
    _cargando = true;
    refrescar();
    ApiService::ListaApi lista = co_await ApiService::obtenerHistorialVentas(limite);
    // The page may have been closed during the wait, so the pointer is tested before any member is
    // touched. An overtaken load returns without clearing _cargando, which now belongs to the
    // newer one.
    if (!yo || !_turnos.esUltimo(turno))
        co_return;
    _ventas = lectores::_lista(lista.filas);
    // The reason is never empty after a failure, so an empty _error can stand for a load that
    // answered.
    _error = lista.ok ? QString() : caja::motivoFallo(lista.error);
    _cargando = false;
    refrescar();
}

// Brings every piece in line with the fields. A reply of 140 sales shows 100 cards, and the count
// and the sum cover those same 100, cancelled sales included.
void HistorialVentasPage::refrescar() {
    // The page asked for the latest `limite`: a longer reply shows those only,
    // so a month of sales opens as fast as the page's own hundred.
    const std::size_t mostradas = std::min<std::size_t>(_ventas.size(), limite);
    Dinero total;
    for (std::size_t i = 0; i < mostradas; ++i)
        total += obtenerTotal(_ventas[i]);
    // _ventas is kept during a reload, so the summary goes on showing the previous figures until
    // the new reply arrives.
    _resumen->setTexto(QString::number(mostradas) + QStringLiteral(" ventas · Total ") + total.texto());
    _spinner->setVisible(_cargando);
    // The conditions exclude each other: while loading only the spinner shows, and after a failure
    // the red card shows and the empty card does not.
    _fallo->setVisible(!_cargando && !_error.isEmpty());
    _motivoFallo->setText(_error);
    _vacio->setVisible(!_cargando && _error.isEmpty() && _ventas.empty());
    // Filled while hidden: a list on screen lays itself out again at every card.
    _lista->hide();
    // The old cards may hold the tap that led here.
    for (TarjetaTocable *t : std::as_const(_tarjetas)) {
        // Deletion waits for the event loop, so the card is hidden first; the layout skips hidden
        // widgets and leaves no gap for it.
        t->hide();
        t->deleteLater();
    }
    _tarjetas.clear();
    // While loading, the list stays hidden and without cards.
    if (_cargando)
        return;
    for (std::size_t i = 0; i < mostradas; ++i)
        _columnaLista->addWidget(tarjetaVenta(_ventas[i]));
    _lista->setVisible(!_ventas.empty());
}

// Builds one card and adds it to _tarjetas, from where the next refrescar removes it. A cancelled
// sale changes the border, the badge and its icon to the red style and adds a line with the state.
QWidget *HistorialVentasPage::tarjetaVenta(const Json &venta) {
    const bool cancelada = venta::ventaRegistroCancelada(venta);
    const QString metodo = obtenerMetodoPago(venta);
    const QColor color(venta::colorMetodoPagoRegistro(metodo));
    const QPointer<HistorialVentasPage> yo(this);
    // The sale is captured as a copy, because the reference points into _ventas, which a later
    // load replaces.
    auto *tarjeta = new TarjetaTocable([yo, venta] {
        if (yo)
            yo->abrir(venta);
    });
    tarjeta->setObjectName(QStringLiteral("tarjetaVenta"));
    tarjeta->setFondo(QColor(paleta::blanco));
    tarjeta->setBorde(cancelada ? QColor(paleta::rojo) : QColor(paleta::borde));
    tarjeta->setRadio(16);
    tarjeta->setSombra(false);
    tarjeta->setRelleno(14, 12);
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    const QColor colorInsignia = cancelada ? QColor(paleta::rojo) : color;
    fila->addWidget(new dashboard::InsigniaIcono(cancelada ? iconos::bloquear : iconos::ventas, colorInsignia,
                                                 paleta::conOpacidad(colorInsignia, 0.12), 44, 22),
                    0, Qt::AlignVCenter);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(3);
    auto *titulo = etiquetaRecortada(QStringLiteral("Venta #") + textoEntero(json::campo(venta, "id")), 1, 15,
                                     QFont::Bold, paleta::textoOscuro);
    titulo->setObjectName(QStringLiteral("tituloVenta"));
    textos->addWidget(titulo);
    auto *linea = etiquetaRecortada(venta::fechaRegistroVenta(json::campo(venta, "fecha")) + QStringLiteral(" · ") +
                                        obtenerCliente(venta),
                                    1, 13, QFont::Normal, paleta::textoGris);
    linea->setObjectName(QStringLiteral("lineaVenta"));
    textos->addWidget(linea);
    if (cancelada) {
        auto *estado = etiquetaRecortada(QStringLiteral("Estado: ") +
                                             lectores::_texto(json::campo(venta, "estado"), QStringLiteral("activa")),
                                         1, 13, QFont::Bold, paleta::rojo);
        estado->setObjectName(QStringLiteral("estadoVenta"));
        textos->addWidget(estado);
    }
    // The pill keeps the colour of the payment method even on a cancelled sale; only the badge
    // turns red.
    auto *chip = new dashboard::StatusPill(metodo, color);
    chip->setObjectName(QStringLiteral("metodoVenta"));
    textos->addWidget(chip, 0, Qt::AlignLeft);
    fila->addLayout(textos, 1);
    auto *monto = etiquetaRecortada(obtenerTotal(venta).texto(), 1, 16, QFont::Black, paleta::textoOscuro);
    monto->setObjectName(QStringLiteral("montoVenta"));
    fila->addWidget(monto, 0, Qt::AlignVCenter);
    fila->addWidget(iconos::etiqueta(iconos::siguiente, QColor(paleta::pizarra), 22), 0, Qt::AlignVCenter);
    _tarjetas << tarjeta;
    return tarjeta;
}

// The id is checked at the tap, so a sale without a usable one is still listed and answers with a
// notice. The detail page receives just the id.
void HistorialVentasPage::abrir(const Json &venta) {
    const qint64 id = idParaAbrir(venta);
    if (id <= 0) {
        SnackBar::showOn(this, QStringLiteral("No se pudo abrir esta venta."));
        return;
    }
    if (PageHost *host = PageHost::of(this))
        host->push(new DetalleVentaPage(id));
}
