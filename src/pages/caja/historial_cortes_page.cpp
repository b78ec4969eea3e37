/*
 * Shows the saved cash closings as a list of cards and one closing with its sales as a detail,
 * both built from the JSON that ApiService returns. Each constructor draws once and starts a load.
 * The load marks the page as loading, redraws, awaits the reply, stores it in the fields and
 * redraws again. The widgets are not patched: each redraw builds a new body from the fields and
 * hands it to the base page. A tap on a card passes only the id to the detail, which asks the
 * server for the rest.
 */
#include "pages/caja/historial_cortes_page.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_ventas.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/zq_formal_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using caja::texto;

namespace {

// The order of the keys is their priority: the first one with a non-null value wins. The result is
// a reference, so a caller that keeps the value must copy it.
const Json &valorDe(const Json &registro, std::initializer_list<const char *> claves) {
    return json::primeroNoNulo(registro, claves);
}

// The name goes to the value label and not to the row, so a search by object name reaches the
// shown value directly. The widgets have no parent until the card's layout takes them.
QWidget *lineaDetalle(const QString &etiqueta, const QString &valor, const QString &nombre = {}) {
    QLabel *dato = texto(valor, 14, paleta::textoOscuro, true, false);
    dato->setObjectName(nombre);
    return caja::fila(texto(etiqueta, 14, paleta::textoGris), dato);
}

QWidget *divisor() {
    auto *linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    // The line is drawn in the frame's foreground colour, hence "color" and not a background.
    linea->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    return linea;
}

} // namespace

// The refresh button is created in the arguments of the base class and looked up again by its
// object name, so the name given to accionEncabezado and the one given to botonAccion must stay
// equal.
HistorialCortesCajaPage::HistorialCortesCajaPage(QWidget *parent)
    : caja::PaginaRegistros(QStringLiteral("Historial de cortes"),
                            {caja::accionEncabezado(iconos::actualizar, QStringLiteral("Actualizar"),
                                                    QStringLiteral("accionActualizar"))},
                            parent) {
    setObjectName(QStringLiteral("historialCortesCajaPage"));
    connect(botonAccion(QStringLiteral("accionActualizar")), &QPushButton::clicked, this,
            [this] { tareaVigilada(cargarCortes()); });
    // _cargando starts as true, so this first draw shows the spinner and not the "no closings"
    // card.
    redibujar();
    tareaVigilada(cargarCortes());
}

// A result below 1 means the closing can't be opened; tarjetaCorte checks for that before it
// connects the tap.
qint64 HistorialCortesCajaPage::obtenerId(const Json &fila) {
    return lectores::_entero(valorDe(fila, {"id", "corte_id"}));
}

// Loads the list and redraws twice, before the request with the spinner and after it with the
// result. Overlapping calls are allowed: a reply counts only while its turn is the latest.
QCoro::Task<> HistorialCortesCajaPage::cargarCortes() {
    _cargando = true;
    redibujar();
    // The page can be closed while the request is pending, and the coroutine then resumes with a
    // dangling this. The QPointer turns null in that case.
    const QPointer<HistorialCortesCajaPage> yo(this);
    const quint64 turno = _turnos.tomar();
    const ApiService::ListaApi lista = co_await ApiService::listarCortesCaja();
    // The pointer is tested first because _turnos is a member of the page. An overtaken reply
    // leaves _cargando alone, so the spinner stays until the latest reply arrives.
    if (!yo || !_turnos.esUltimo(turno))
        co_return;
    _cortes = lista.filas;
    // motivoFallo never returns an empty text, so a failed load always leaves a non-empty _error,
    // which is what redibujar tests.
    _error = lista.ok ? QString() : caja::motivoFallo(lista.error);
    _cargando = false;
    redibujar();
}

// Below the fixed heading exactly one state is drawn, tested in this order: loading, failed,
// empty, rows. The failure must be tested before the empty list, or a failed load without rows
// would read as "no closings saved".
void HistorialCortesCajaPage::redibujar() {
    QList<QWidget *> piezas = {
        caja::tarjeta({texto(QStringLiteral("Cortes guardados"), 18, paleta::textoOscuro, true),
                       texto(QStringLiteral("Consulta cierres de caja y ventas incluidas."), 13, paleta::textoGris)}),
        new ZQSectionTitle(QStringLiteral("Registros"), QStringLiteral("Toca un corte para ver su detalle."))};
    if (_cargando) {
        piezas << caja::girando();
    } else if (!_error.isEmpty()) {
        // The page is passed as the context of the button's connection. The connection ends with
        // the page, which is why the lambda may capture this.
        piezas << caja::tarjetaFallo(QStringLiteral("No se pudieron cargar los cortes de caja."), _error, this,
                                     [this] { tareaVigilada(cargarCortes()); });
    } else if (_cortes.empty()) {
        piezas << caja::tarjeta(
            {texto(QStringLiteral("Todavía no hay cortes de caja guardados."), 14, paleta::textoGris)});
    } else {
        // The latest the route asks for, also when the reply holds more.
        const std::size_t mostrados = std::min<std::size_t>(_cortes.size(), ApiService::kLimiteCortesCaja);
        for (std::size_t i = 0; i < mostrados; ++i)
            piezas << tarjetaCorte(_cortes[i]);
    }
    ponerCuerpo(piezas);
}

// Builds the card of one closing from a record whose fields may come under several names. With
// ventas_count 12, usuario "caja1" and no estado, the summary reads "Ventas: 12 • caja1 •
// cerrado"; without a user that part and its dot are left out.
QWidget *HistorialCortesCajaPage::tarjetaCorte(const Json &corte) {
    const qint64 id = obtenerId(corte);
    const QString usuario = lectores::_texto(valorDe(corte, {"usuario_nombre", "usuario"}));
    QString resumen = QStringLiteral("Ventas: ") +
                      json::textoDe(valorDe(corte, {"ventas_count", "ventas", "total_ventas", "cantidad_ventas"}),
                                    QStringLiteral("0"));
    if (!usuario.isEmpty())
        resumen += QStringLiteral(" • ") + usuario;
    resumen += QStringLiteral(" • ") + json::textoDe(json::campo(corte, "estado"), QStringLiteral("cerrado"));

    auto *datos = new QWidget;
    auto *columna = new QVBoxLayout(datos);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(2);
    // A closing without a usable id gets a title without a number, so "Corte #0" is not shown.
    QLabel *titulo = texto(id >= 1 ? QStringLiteral("Corte #%1").arg(id) : QStringLiteral("Corte de caja"), 15,
                           paleta::textoOscuro, true);
    titulo->setObjectName(QStringLiteral("tituloCorte"));
    columna->addWidget(titulo);
    columna->addWidget(texto(caja::limpiarFecha(valorDe(corte, {"fecha", "fecha_corte"})), 13, paleta::textoGris));
    columna->addWidget(texto(resumen, 13, paleta::textoGris));

    auto *derecha = new QWidget;
    auto *linea = new QHBoxLayout(derecha);
    linea->setContentsMargins(0, 0, 0, 0);
    QLabel *total = texto(caja::dinero(valorDe(corte, {"total", "total_vendido", "monto_total", "ventas_hoy"})), 15,
                          paleta::verde, true, false);
    total->setObjectName(QStringLiteral("totalCorte"));
    linea->addWidget(total);
    linea->addWidget(iconos::etiqueta(iconos::siguiente, QColor::fromRgba(paleta::textoGris), 20));

    auto *fila = new QWidget;
    auto *horizontal = new QHBoxLayout(fila);
    horizontal->setContentsMargins(0, 0, 0, 0);
    horizontal->setSpacing(12);
    horizontal->addWidget(caja::insignia(iconos::recibo, paleta::azul));
    horizontal->addWidget(datos, 1);
    horizontal->addWidget(derecha);

    auto *carta = new caja::TarjetaTocable({fila});
    // The id is part of the object name, so a card can be found by its closing; cards without an
    // id share "corte_0".
    carta->setObjectName(QStringLiteral("corte_%1").arg(id));
    if (id >= 1) {
        // The id is captured by value, since the record belongs to _cortes, which the next load
        // replaces. The host is looked up at the tap, and without one the tap does nothing.
        connect(carta, &caja::TarjetaTocable::tocada, this, [this, id] {
            if (PageHost *host = PageHost::of(this))
                host->push(new DetalleCorteCajaPage(id));
        });
    } else {
        // TarjetaTocable sets the pointing hand in its constructor; the arrow takes it back
        // because this card leads nowhere.
        carta->setCursor(Qt::ArrowCursor);
    }
    return carta;
}

// The title uses the parameter and not _corteId, because the base class is constructed before the
// members.
DetalleCorteCajaPage::DetalleCorteCajaPage(qint64 corteId, QWidget *parent)
    : caja::PaginaRegistros(QStringLiteral("Corte #%1").arg(corteId),
                            {caja::accionEncabezado(iconos::actualizar, QStringLiteral("Actualizar"),
                                                    QStringLiteral("accionActualizar"))},
                            parent),
      _corteId(corteId) {
    setObjectName(QStringLiteral("detalleCorteCajaPage"));
    connect(botonAccion(QStringLiteral("accionActualizar")), &QPushButton::clicked, this,
            [this] { tareaVigilada(cargarDetalle()); });
    redibujar();
    tareaVigilada(cargarDetalle());
}

// Follows the same pattern as cargarCortes: draw the spinner, take a turn, await, drop the reply
// if the page is gone or a newer load has started. It also clears the old error at the start, so
// error() is empty while a reload runs.
QCoro::Task<> DetalleCorteCajaPage::cargarDetalle() {
    _cargando = true;
    _error.clear();
    redibujar();
    const QPointer<DetalleCorteCajaPage> yo(this);
    const quint64 turno = _turnos.tomar();
    const Json respuesta = co_await ApiService::obtenerDetalleCorteCaja(_corteId);
    if (!yo || !_turnos.esUltimo(turno))
        co_return;
    if (ApiService::okVerdadero(respuesta)) {
        // This reference points into the reply, which lives only as long as the coroutine, so the
        // closing is copied into _corte.
        const Json &corte = json::campo(respuesta, "corte");
        // A successful reply whose "corte" is not an object counts as an empty closing: the page
        // then shows its default texts and not an error.
        _corte = corte.is_object() ? corte : Json::object();
    } else {
        // A failed reload also discards the detail loaded before, so corte() does not keep old
        // data next to an error.
        _corte = Json::object();
        _error = json::textoDe(json::campo(respuesta, "error"), QStringLiteral("No se pudo cargar el detalle"));
    }
    _cargando = false;
    redibujar();
}

// Loading and failure replace the whole body here, while the list page keeps its heading in both.
// The closing's fields are read only after those two returns.
void DetalleCorteCajaPage::redibujar() {
    if (_cargando) {
        ponerEspera();
        return;
    }
    if (!_error.isEmpty()) {
        Tarjeta *caja = caja::tarjeta({texto(_error, 14, paleta::rojo, true)});
        caja->setObjectName(QStringLiteral("errorDetalle"));
        caja->setFondo(QColor(0xFFFEF2F2));
        caja->setBorde(QColor::fromRgba(paleta::rojo));
        ponerCuerpo({caja});
        return;
    }
    const Json &ventasValor = json::campo(_corte, "ventas");
    // A missing "ventas", or one that is not an array, becomes an empty array, so size() and the
    // loop below need no further checks.
    const Json ventas = ventasValor.is_array() ? ventasValor : Json::array();
    const QString total = caja::dinero(valorDe(_corte, {"total", "total_vendido", "monto_total"}));
    const QString fecha = caja::limpiarFecha(valorDe(_corte, {"fecha", "fecha_corte"}));

    QList<QWidget *> piezas;
    piezas << caja::tarjeta(
        {texto(QStringLiteral("Detalle del corte #%1").arg(_corteId), 18, paleta::textoOscuro, true),
         texto(fecha, 13, paleta::textoGris), texto(total, 26, paleta::verde, true)});

    // The total appears twice, in the heading and in the last line of the next card. The text is
    // shared, but each place needs its own label because a widget has one parent.
    QLabel *totalVendido = texto(total, 20, paleta::verde, true, false);
    totalVendido->setObjectName(QStringLiteral("totalVendido"));
    // Each amount is read under a short or a longer key. The number of sales prefers the count
    // sent by the server and falls back to the length of the list: with none of the three keys and
    // 3 sales in the array it shows "3".
    piezas << caja::tarjeta(
        {lineaDetalle(QStringLiteral("Usuario"), lectores::_texto(valorDe(_corte, {"usuario_nombre", "usuario"})),
                      QStringLiteral("usuario")),
         lineaDetalle(QStringLiteral("Estado"), json::textoDe(json::campo(_corte, "estado"), QStringLiteral("cerrado")),
                      QStringLiteral("estado")),
         lineaDetalle(QStringLiteral("Ventas"),
                      json::textoDe(valorDe(_corte, {"ventas_count", "ventas_total", "total_ventas"}),
                                    QString::number(ventas.size())),
                      QStringLiteral("ventas")),
         lineaDetalle(QStringLiteral("Efectivo"), caja::dinero(valorDe(_corte, {"efectivo", "total_efectivo"})),
                      QStringLiteral("efectivo")),
         lineaDetalle(QStringLiteral("Tarjeta"), caja::dinero(valorDe(_corte, {"tarjeta", "total_tarjeta"})),
                      QStringLiteral("tarjeta")),
         lineaDetalle(QStringLiteral("Transferencia"),
                      caja::dinero(valorDe(_corte, {"transferencia", "total_transferencia"})),
                      QStringLiteral("transferencia")),
         lineaDetalle(QStringLiteral("Mixto"), caja::dinero(valorDe(_corte, {"mixto", "total_mixto"})),
                      QStringLiteral("mixto")),
         divisor(), caja::fila(texto(QStringLiteral("Total vendido"), 15, paleta::textoOscuro, true), totalVendido)});

    // Trimmed before the test, so remarks made only of blanks add no card.
    const QString observaciones = json::textoDe(json::campo(_corte, "observaciones")).trimmed();
    if (!observaciones.isEmpty())
        piezas << caja::tarjeta({texto(QStringLiteral("Observaciones"), 15, paleta::textoOscuro, true),
                                 texto(observaciones, 14, paleta::textoGris)});

    piezas << new ZQSectionTitle(QStringLiteral("Ventas incluidas"),
                                 QStringLiteral("Detalle de ventas y productos dentro del corte."));
    if (ventas.empty()) {
        piezas << caja::tarjeta({texto(QStringLiteral("No hay ventas en este corte."), 14, paleta::textoGris)});
    } else {
        for (const Json &venta : ventas)
            piezas << tarjetaVenta(venta);
    }
    ponerCuerpo(piezas);
}

// Builds the card of one included sale: number and total, date, payment method, an optional
// reference and one row per product. A method "tarjeta" with provider "Banco" is shown as "tarjeta
// - Banco".
QWidget *DetalleCorteCajaPage::tarjetaVenta(const Json &venta) {
    QList<QWidget *> lineas;
    QString metodo = json::textoDe(json::campo(venta, "metodo_pago"));
    const QString proveedor = json::textoDe(json::campo(venta, "proveedor_pago")).trimmed();
    if (!proveedor.isEmpty())
        metodo += QStringLiteral(" - ") + proveedor;
    lineas << caja::fila(
        texto(QStringLiteral("Venta #") + json::textoDe(json::campo(venta, "id")), 15, paleta::textoOscuro, true),
        texto(caja::dinero(json::campo(venta, "total")), 15, paleta::verde, true, false));
    lineas << texto(caja::limpiarFecha(json::campo(venta, "fecha")), 13, paleta::textoGris);
    QLabel *lineaMetodo = texto(metodo, 13, paleta::textoGris);
    lineaMetodo->setObjectName(QStringLiteral("metodoVenta"));
    lineas << lineaMetodo;
    const QString referencia = json::textoDe(json::campo(venta, "referencia_pago")).trimmed();
    if (!referencia.isEmpty())
        lineas << texto(QStringLiteral("Ref: ") + referencia, 13, paleta::textoGris);
    const Json &productos = json::campo(venta, "productos");
    // A sale without a product array still gets its card, just without product rows.
    if (productos.is_array()) {
        for (const Json &linea : productos) {
            const QString nombre = json::textoDe(valorDe(linea, {"producto", "nombre"}), QStringLiteral("Producto"));
            const qint64 cantidad = lectores::_entero(json::campo(linea, "cantidad"));
            QLabel *importe =
                texto(caja::dinero(valorDe(linea, {"subtotal", "total", "importe"})), 13, paleta::verde, true, false);
            importe->setObjectName(QStringLiteral("importeLinea"));
            // A row without a name and with quantity 2 reads "Producto x2". The object names
            // repeat on each row, so a search by name finds as many labels as there are products.
            QLabel *producto =
                texto(nombre + QStringLiteral(" x") + QString::number(cantidad), 13, paleta::textoOscuro);
            producto->setObjectName(QStringLiteral("productoLinea"));
            lineas << caja::fila(producto, importe);
        }
    }
    Tarjeta *carta = caja::tarjeta(lineas);
    carta->setObjectName(QStringLiteral("ventaIncluida"));
    return carta;
}
