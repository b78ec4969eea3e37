/*
 * Fetches one sale by its id and shows its total, data and product lines, with buttons to reprint
 * its ticket and to cancel or return it. The constructor builds a fixed frame and starts
 * cargarDetalle, which writes the shared state (_cargando, _error, _venta, _productos) and calls
 * refrescar. That discards the old content widget and builds another from the state, so changes to
 * the state show only after a refresh. The buttons start coroutines that may outlive the page,
 * hence the QPointer checks after a wait. Coming back from the cancellations page loads the sale
 * again.
 */
#include "pages/caja/detalle_venta_page.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/caja/cancelaciones_page.h"
#include "pages/caja/paginas_caja.h"
#include "pages/dashboard/impresion_acciones.h"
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
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

using lectores::_texto;

// The value's text ("0" when missing) as a decimal number; 0 when it does not parse.
Dinero numero(const Json &valor) {
    // The text is parsed whole, in the C locale: " 12.50 " gives 12.50, while "1,250.00" or "$12"
    // fails and gives 0. A bad amount therefore shows as zero rather than stopping the page.
    bool ok = false;
    const double n = (valor.is_null() ? QStringLiteral("0") : json::texto(valor)).trimmed().toDouble(&ok);
    return ok ? Dinero::deMonto(n) : Dinero();
}

// Common look of the cards on this page; a caller may change it afterwards, as the error card does
// with its border. The card is created without a parent, so the caller must put it in a layout
// that gives it one.
Tarjeta *tarjetaBlanca() {
    auto *t = new Tarjeta;
    t->setFondo(QColor(paleta::blanco));
    t->setBorde(QColor(paleta::borde));
    t->setRadio(16);
    t->setSombra(false);
    t->setRelleno(16, 14);
    return t;
}

// With `lleno` the colour fills the button and text and icon are white; without it the colour goes
// to the text, border and icon. `nombre` becomes the object name, which botonCancelar relies on to
// find its button.
QPushButton *botonAncho(const QString &texto, const QString &nombre, iconos::Icono icono, bool lleno, QRgb color) {
    auto *b = new QPushButton(texto);
    b->setObjectName(nombre);
    b->setMinimumHeight(44);
    const QColor c(color);
    b->setStyleSheet(lleno ? QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                            " border-radius: 12px; font-weight: 800; }")
                                 .arg(c.name())
                           : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                                            " border-radius: 12px; font-weight: 800; }")
                                 .arg(c.name()));
    iconos::ponerEn(b, icono, lleno ? QColor(paleta::blanco) : c, 18);
    return b;
}

} // namespace

// The label column has a fixed width so that the values of stacked rows share the same space; the
// value takes the rest, aligned to the right. Both texts are also kept in members, so they can be
// read without going through the labels.
_FilaDetalle::_FilaDetalle(const QString &etiqueta, const QString &valor, QWidget *parent)
    : QWidget(parent), _etiqueta(etiqueta), _valor(valor) {
    setObjectName(QStringLiteral("filaDetalle"));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 3, 0, 3);
    fila->setSpacing(12);
    auto *e = etiquetaRecortada(etiqueta, 1, 13, QFont::DemiBold, paleta::textoGris, this);
    e->setFixedWidth(120);
    fila->addWidget(e);
    fila->addWidget(etiquetaRecortada(valor, 2, 13, QFont::Bold, paleta::textoOscuro, this), 1, Qt::AlignRight);
}

// Whole numbers only: "3" gives 3, but "2.5" or "2.0" does not parse as an integer and gives 0, as
// do a missing value, plain words and a number too large for 64 bits.
qint64 DetalleVentaPage::convertirInt(const Json &valor) {
    bool ok = false;
    const qint64 n = (valor.is_null() ? QStringLiteral("0") : json::texto(valor)).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Turns one raw product line into what its card shows. The name comes from the first of the listed
// keys that is not null, so their order is the order of preference.
DetalleVentaPage::Linea DetalleVentaPage::leerLinea(const Json &linea) {
    Linea l;
    l.nombre = _texto(json::primeroNoNulo(linea, {"producto", "nombre", "nombre_producto", "medicamento"}),
                      QStringLiteral("Producto"));
    l.cantidad = convertirInt(json::campo(linea, "cantidad"));
    l.precio = numero(venta::precioLineaVenta(linea));
    const Dinero importe = numero(venta::importeLineaVenta(linea));
    // An amount above zero is taken as given; zero, negative or unreadable ones are worked out
    // instead. With precio 12.50, cantidad 3 and an importe that reads as 0, the line shows 37.50.
    l.importe = importe > Dinero() ? importe : l.precio * l.cantidad;
    return l;
}

// _cuerpo and _encabezado have to be set before the first refrescar: it adds the content to
// _cuerpo without checking it, and would skip the title without a header. The load comes last,
// since it redraws through both.
DetalleVentaPage::DetalleVentaPage(qint64 ventaId, QWidget *parent)
    : QWidget(parent), _ventaId(ventaId), _cuerpo(nullptr) {
    setObjectName(QStringLiteral("detalleVentaPage"));
    auto *cuerpo = new QWidget;
    _cuerpo = new QVBoxLayout(cuerpo);
    _cuerpo->setContentsMargins(0, 0, 0, 0);
    // This button sits in the header, outside the content that refrescar replaces, so it stays
    // usable while loading and after an error. Pressing it during a load starts a second one,
    // which the turn check in cargarDetalle sorts out.
    auto *actualizar = new QPushButton(QStringLiteral("Actualizar"));
    actualizar->setObjectName(QStringLiteral("actualizarDetalleVenta"));
    darEstiloEncabezado(actualizar);
    iconos::ponerEn(actualizar, iconos::actualizar, Qt::white, 18);
    const QPointer<DetalleVentaPage> yo(this);
    connect(actualizar, &QPushButton::clicked, this, [yo] {
        if (yo)
            tareaVigilada(yo->cargarDetalle());
    });
    auto *pagina = new ZQFormalPage(titulo(), dashboard::_pageScroll({cuerpo}), {actualizar});
    _encabezado = pagina->encabezado();
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(pagina);
    refrescar();
    tareaVigilada(cargarDetalle());
}

// Worked out from _venta at each call rather than stored, so a reload after a cancellation changes
// the answer with no flag to keep in step.
bool DetalleVentaPage::cancelada() const {
    return venta::ventaRegistroCancelada(_venta);
}

// Until a sale with an id has been read, the title uses the id the page was opened with.
QString DetalleVentaPage::titulo() const {
    return QStringLiteral("Venta #") + _texto(json::campo(_venta, "id"), QString::number(_ventaId));
}

// Searches the current content only, so rows of replaced content that still await deletion are not
// returned. The pointers are good until the next refrescar; do not keep them across a load.
QList<_FilaDetalle *> DetalleVentaPage::filas() const {
    return _contenido ? _contenido->findChildren<_FilaDetalle *>() : QList<_FilaDetalle *>();
}

// Null while loading, after an error and for a cancelled sale, because construirContenido leaves
// the button out in those states.
QPushButton *DetalleVentaPage::botonCancelar() const {
    return _contenido ? _contenido->findChild<QPushButton *>(QStringLiteral("cancelarODevolver")) : nullptr;
}

// Loads may overlap, and only the latest may touch the state. If load 1 is waiting when load 2
// starts, the answer to 1 is dropped whichever arrives first, and 2 is the one that ends the
// loading state.
QCoro::Task<> DetalleVentaPage::cargarDetalle() {
    const QPointer<DetalleVentaPage> yo(this);
    const quint64 turno = _turnos.tomar();
    _cargando = true;
    _error.clear();
    // Drawn before the request so that the spinner replaces the old sale, and its buttons, during
    // the wait.
    refrescar();
    try {
        const Json respuesta = co_await ApiService::obtenerDetalleVenta(_ventaId);
        // The page may have been destroyed during the wait, so `yo` is tested before _turnos,
        // which is a member. Swapping the two tests would read freed memory.
        if (!yo || !_turnos.esUltimo(turno))
            co_return;
        // Only a boolean true counts as success; a text "true" or a number 1 ends in the error
        // branch.
        const Json &ok = json::campo(respuesta, "ok");
        if (ok.is_boolean() && ok.get<bool>()) {
            // Sale and lines are replaced together and only on success. After a failure the former
            // ones stay in memory, but the error card takes their place on screen.
            _venta = lectores::_map(json::campo(respuesta, "venta"));
            _productos = lectores::_lista(json::campo(respuesta, "productos"));
        } else {
            _error =
                _texto(json::campo(respuesta, "error"), QStringLiteral("No se pudo cargar el detalle de la venta"));
        }
    } catch (const std::exception &e) {
        // A failed request also resumes after a wait, so the same two checks apply: an outdated
        // failure must not cover a newer load.
        if (!yo || !_turnos.esUltimo(turno))
            co_return;
        _error = QStringLiteral("Error cargando detalle: ") + QString::fromUtf8(e.what());
    }
    // Reached after success and failure alike, but only by the latest load; an outdated one has
    // already returned and leaves the spinner to its successor.
    _cargando = false;
    refrescar();
}

QCoro::Task<> DetalleVentaPage::reimprimirTicket() {
    ImpresionPc *impresion = ImpresionPc::deHost(this);
    if (!impresion) {
        SnackBar::showOn(this, QStringLiteral("No se pudo reimprimir: abre la venta desde el panel principal."),
                         QColor(paleta::rojo));
        co_return;
    }
    // The row as the day's table gives it: the sale, under the id shown.
    Json fila = _venta;
    // An id that reads as zero or less is replaced in the copy, not in _venta.
    if (lectores::_entero(json::campo(fila, "id")) <= 0)
        fila["id"] = _ventaId;
    // The row is a copy owned by this coroutine, so it can be moved out without emptying the
    // page's sale. Nothing of the page is used after the wait, so no check of it is needed here.
    co_await impresion->reimprimirVentaPc(std::move(fila));
}

// Opens the cancellations page on this sale, waits until it is left and then reloads. Without a
// host, or without a page for that destination, it does nothing.
QCoro::Task<> DetalleVentaPage::cancelarODevolver() {
    const QPointer<DetalleVentaPage> yo(this);
    PageHost *host = PageHost::of(this);
    QWidget *pagina = host ? paginaDeCaja(DestinoCaja::cancelacionesOperacion) : nullptr;
    if (!pagina)
        co_return;
    // The page opens on this sale.
    if (auto *cancelaciones = qobject_cast<CancelacionesOperacionPage *>(pagina)) {
        Json venta = lectores::_map(_venta);
        // Filled in only when the id is missing or null, so that the other page knows which sale
        // to focus on. This has to happen before the page is pushed.
        if (json::campo(venta, "id").is_null())
            venta["id"] = _ventaId;
        cancelaciones->enfocarVenta(venta);
    }
    co_await host->pushAndWait(pagina);
    if (!yo)
        co_return;
    // Reloads whatever was done on the other page, since no result is examined here; a sale that
    // was cancelled then shows its new state and loses the button.
    co_await cargarDetalle();
}

// Rebuilds everything below the header from the current state. The title is updated too, because a
// load may have brought the sale's own id.
void DetalleVentaPage::refrescar() {
    if (_encabezado)
        _encabezado->titulo()->setTexto(titulo());
    // The old content may hold the button whose click led here.
    if (_contenido) {
        // Hiding takes the old content off the layout at once, so old and new are not shown
        // together; deleteLater postpones the destruction until control is back in the event loop.
        _contenido->hide();
        _contenido->deleteLater();
    }
    _contenido = construirContenido();
    _cuerpo->addWidget(_contenido);
}

// Builds one of three views: spinner, error card or sale. The order of the tests matters, since
// _venta may still hold an earlier sale during a load or after a failure, and the first two
// returns keep it from being shown as current.
QWidget *DetalleVentaPage::construirContenido() {
    auto *contenido = new QWidget;
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    if (_cargando) {
        columna->addWidget(new IndicadorProgreso(28, QColor(paleta::azul)), 0, Qt::AlignHCenter);
        return contenido;
    }
    const QPointer<DetalleVentaPage> yo(this);
    if (!_error.isEmpty()) {
        Tarjeta *caja = tarjetaBlanca();
        caja->setObjectName(QStringLiteral("errorDetalleVenta"));
        caja->setBorde(QColor(paleta::rojo));
        auto *c = new QVBoxLayout(caja);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(10);
        c->addWidget(iconos::etiqueta(iconos::errorContorno, QColor(paleta::rojo), 32), 0, Qt::AlignHCenter);
        auto *texto = etiquetaRecortada(_error, 0, 14, QFont::Bold, paleta::rojo);
        texto->setObjectName(QStringLiteral("textoErrorDetalle"));
        texto->setAlineacion(Qt::AlignHCenter);
        c->addWidget(texto);
        auto *reintentar = botonAncho(QStringLiteral("Reintentar"), QStringLiteral("reintentarDetalle"),
                                      iconos::actualizar, true, paleta::rojo);
        // The page is the connection's context, but the button belongs to the content, so the
        // connection ends when that content is deleted and repeated refreshes do not pile up
        // handlers.
        connect(reintentar, &QPushButton::clicked, this, [yo] {
            if (yo)
                tareaVigilada(yo->cargarDetalle());
        });
        c->addWidget(reintentar);
        columna->addWidget(caja);
        return contenido;
    }

    // Read once so that the state row, the reason row and the cancel button agree within one
    // build.
    const bool anulada = cancelada();
    const QString metodo = _texto(json::campo(_venta, "metodo_pago"), QStringLiteral("No registrado"));
    const QString fecha = venta::fechaRegistroVenta(json::campo(_venta, "fecha"));
    const Dinero total = numero(json::campo(_venta, "total"));

    Tarjeta *cabeza = tarjetaBlanca();
    auto *filaCabeza = new QHBoxLayout(cabeza);
    filaCabeza->setContentsMargins(0, 0, 0, 0);
    filaCabeza->setSpacing(12);
    const QColor color(venta::colorMetodoPagoRegistro(metodo));
    filaCabeza->addWidget(new dashboard::InsigniaIcono(iconos::recibo, color, paleta::conOpacidad(color, 0.12), 48, 24),
                          0, Qt::AlignVCenter);
    auto *textos = new QVBoxLayout;
    textos->addWidget(etiquetaRecortada(titulo(), 1, 18, QFont::Black, paleta::textoOscuro));
    textos->addWidget(etiquetaRecortada(fecha, 1, 13, QFont::Normal, paleta::textoGris));
    filaCabeza->addLayout(textos, 1);
    auto *monto = etiquetaRecortada(total.texto(), 1, 24, QFont::Black, paleta::textoOscuro);
    monto->setObjectName(QStringLiteral("totalDetalleVenta"));
    filaCabeza->addWidget(monto, 0, Qt::AlignVCenter);
    columna->addWidget(cabeza);

    Tarjeta *datos = tarjetaBlanca();
    auto *filas = new QVBoxLayout(datos);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(2);
    filas->addWidget(new _FilaDetalle(
        QStringLiteral("Cliente"), _texto(json::campo(_venta, "cliente_nombre"), QStringLiteral("Cliente general"))));
    filas->addWidget(new _FilaDetalle(QStringLiteral("Método de pago"), metodo));
    filas->addWidget(new _FilaDetalle(QStringLiteral("Fecha"), fecha));
    // A sale that does not count as cancelled shows "activa" whatever text its own estado holds.
    filas->addWidget(new _FilaDetalle(QStringLiteral("Estado"),
                                      anulada ? _texto(json::campo(_venta, "estado"), QStringLiteral("activa"))
                                              : QStringLiteral("activa")));
    if (anulada)
        filas->addWidget(new _FilaDetalle(QStringLiteral("Motivo"), _texto(json::campo(_venta, "cancelacion_motivo"),
                                                                           QStringLiteral("Sin motivo registrado"))));
    // Counts product lines, not units: a single line with cantidad 3 shows 1.
    filas->addWidget(new _FilaDetalle(QStringLiteral("Productos"), QString::number(_productos.size())));
    columna->addWidget(datos);

    columna->addWidget(new ZQSectionTitle(QStringLiteral("Productos vendidos"),
                                          QStringLiteral("Detalle de los productos incluidos.")));
    // The notice stands in for the line cards: the loop below then adds none, and the buttons
    // still follow.
    if (_productos.empty()) {
        Tarjeta *vacio = tarjetaBlanca();
        vacio->setObjectName(QStringLiteral("sinProductosDetalle"));
        auto *c = new QVBoxLayout(vacio);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(etiquetaRecortada(QStringLiteral("Esta venta no tiene productos registrados en detalle."), 0, 14,
                                       QFont::DemiBold, paleta::textoGris));
        columna->addWidget(vacio);
    }
    for (const Json &producto : _productos) {
        const Linea l = leerLinea(producto);
        Tarjeta *t = tarjetaBlanca();
        t->setObjectName(QStringLiteral("lineaDetalleVenta"));
        auto *fila = new QHBoxLayout(t);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(12);
        fila->addWidget(iconos::etiqueta(iconos::medicamento, QColor(paleta::azul), 24), 0, Qt::AlignVCenter);
        auto *col = new QVBoxLayout;
        auto *nombre = etiquetaRecortada(l.nombre, 2, 14, QFont::Bold, paleta::textoOscuro);
        nombre->setObjectName(QStringLiteral("nombreLinea"));
        col->addWidget(nombre);
        auto *detalle = etiquetaRecortada(QStringLiteral("Cantidad: ") + QString::number(l.cantidad) +
                                              QStringLiteral(" · Precio: ") + l.precio.texto(),
                                          1, 13, QFont::Normal, paleta::textoGris);
        detalle->setObjectName(QStringLiteral("cantidadLinea"));
        col->addWidget(detalle);
        fila->addLayout(col, 1);
        auto *importe = etiquetaRecortada(l.importe.texto(), 1, 15, QFont::Black, paleta::textoOscuro);
        importe->setObjectName(QStringLiteral("importeLinea"));
        fila->addWidget(importe, 0, Qt::AlignVCenter);
        columna->addWidget(t);
    }

    // Offered for cancelled sales as well; only the button after it depends on the sale's state.
    auto *reimprimir = botonAncho(QStringLiteral("Reimprimir ticket"), QStringLiteral("reimprimirTicket"),
                                  iconos::imprimir, true, paleta::azul);
    connect(reimprimir, &QPushButton::clicked, this, [yo] {
        if (yo)
            tareaVigilada(yo->reimprimirTicket());
    });
    columna->addWidget(reimprimir);
    // A cancelled sale gets no such button, so this page offers no second cancellation once the
    // reload shows the first.
    if (!anulada) {
        auto *cancelar = botonAncho(QStringLiteral("Cancelar o devolver"), QStringLiteral("cancelarODevolver"),
                                    iconos::devolucion, false, paleta::rojo);
        connect(cancelar, &QPushButton::clicked, this, [yo] {
            if (yo)
                tareaVigilada(yo->cancelarODevolver());
        });
        columna->addWidget(cancelar);
    }
    return contenido;
}
