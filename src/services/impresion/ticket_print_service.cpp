/*
 * Builds sale tickets and cash-close tickets as lists of rows, sizes the roll to them and renders
 * a one-page PDF that is handed to a print dialog. One routine, recorrer, both measures and paints
 * the rows, so the height set by ajustarAlto matches what pintar later draws. A model must be
 * filled first, then sized, then rendered, because the page layout takes its height from the
 * model. The decoded logo sits in one mutex-guarded slot shared by the blocking and the awaited
 * paths; the printing coroutines await it and pass it to the model builders, which otherwise
 * decode it in place.
 */
#include "services/impresion/ticket_print_service.h"

#include "core/aparte.h"
#include "core/app_config.h"
#include "core/lectores.h"
#include "core/reloj.h"
#include "services/impresion/configuracion_impresion.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHostAddress>
#include <QImageReader>
#include <QFuture>
#include <QMutex>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPromise>
#include <QTextLayout>
#include <QTextOption>
#include <QThreadPool>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace impresion {

QCoro::Task<> DialogoImpresionPdf::imprimirDocumentoPdf(QString nombreArchivo, std::function<QByteArray()> documento) {
    (void)nombreArchivo;
    (void)documento;
    // Inside a coroutine the exception is kept in the task and reaches the caller at its co_await,
    // not at the call. The co_return after it does not run, but its presence is what makes this
    // function a coroutine.
    throw std::runtime_error("este dialogo no imprime documentos PDF");
    co_return;
}

namespace {

using lectores::_texto;

// Layout unit: a tenth of a point, so the font sizes are whole pixel sizes
// that do not depend on the resolution of the device.
constexpr double kUnidadesPorPunto = 10.0;
constexpr double kPuntosPorMm = 72.0 / 25.4;
constexpr double kAltoDivisorPt = 6.0;
constexpr double kGrosorDivisorPt = 0.5;
constexpr double kGuionColumnasMm = 2.0;
constexpr double kColumnaDerechaMm = 18.0;
constexpr double kLogoAnchoMm = 28.0;
constexpr double kLogoAltoMm = 18.0;
// The logo is decoded for its box at the finest resolution a ticket is
// printed at; more pixels would never reach the paper.
constexpr double kLogoPuntosPorPulgada = 600.0;
// These two bound the usual height alone: content taller than 420 mm still gets the length it
// needs.
constexpr double kAltoMinimoMm = 130.0;
constexpr double kAltoRolloMm = 420.0;
constexpr int kVentasListadas = 12;
// A line width no ticket text reaches (in layout units).
constexpr double kSinLimite = 1e6;

// The fonts are registered on the first call and the family name is kept for the rest of the run.
// Both files are loaded even when the first already gave the name, so that bold text has a real
// bold face. If neither gives a name, the fixed family name is left for Qt to match with what the
// system has.
const QString &familiaTicket() {
    static const QString familia = [] {
        QString nombre;
        for (const char *archivo : {":/assets/fonts/LiberationSans-Regular.ttf",
                                    ":/assets/fonts/LiberationSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(archivo));
            const QStringList familias = QFontDatabase::applicationFontFamilies(id);
            if (nombre.isEmpty() && !familias.isEmpty())
                nombre = familias.first();
        }
        return nombre.isEmpty() ? QStringLiteral("Liberation Sans") : nombre;
    }();
    return familia;
}

// Size 8 becomes 80 pixels, which are layout units here. Hinting and kerning are off so that glyph
// widths scale evenly and the line breaks found while measuring still hold at the printer's
// resolution.
QFont fuente(int puntos, bool negrita) {
    QFont f(familiaTicket());
    f.setPixelSize(qRound(puntos * kUnidadesPorPunto));
    f.setBold(negrita);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

double mmAUnidades(double mm) { return mm * kPuntosPorMm * kUnidadesPorPunto; }

// Only null is skipped: a 0 or an empty text under an earlier key ends the search. The result may
// refer into `registro`, so use it while that record lives.
const Json &primeroNoNulo(const Json &registro, std::initializer_list<const char *> claves) {
    for (const char *c : claves) {
        const Json &v = json::campo(registro, c);
        if (!v.is_null())
            return v;
    }
    static const Json nulo;
    return nulo;
}

QString encabezado(const Json &config, const Json &farmacia) {
    const QString propio = _texto(json::campo(config, "encabezado_ticket"));
    return !propio.isEmpty() ? propio : encabezadoPorDefecto(farmacia);
}

QString pie(const Json &config, const Json &farmacia) {
    const QString propio = _texto(json::campo(config, "pie_ticket"));
    return !propio.isEmpty() ? propio : piePorDefecto(farmacia);
}

// The width is that of the printed strip, narrower than the roll: "80mm" gives 72, while "58mm", a
// blank or anything without "80" gives 48.
double anchoMm(const Json &config) {
    return _texto(json::campo(config, "tamano_ticket"), QStringLiteral("58mm")).toLower().contains(QLatin1String("80"))
               ? 72.0
               : 48.0;
}

// The text wraps to the ticket's width and `maxLineas` says how many lines survive: the default
// keeps the first and drops the rest, and 0 keeps the whole text.
FilaTicket texto(const QString &t, int puntos = 8, bool negrita = false, bool centrado = false, int maxLineas = 1) {
    FilaTicket f;
    f.texto = t;
    f.puntos = puntos;
    f.negrita = negrita;
    f.centrado = centrado;
    f.maxLineas = maxLineas;
    return f;
}

FilaTicket dosColumnas(const QString &izquierda, const QString &derecha, int puntos = 8, bool negrita = false) {
    FilaTicket f = texto(izquierda, puntos, negrita);
    f.tipo = FilaTicket::Tipo::DosColumnas;
    f.derecha = derecha;
    return f;
}

FilaTicket divisor() {
    FilaTicket f;
    f.tipo = FilaTicket::Tipo::Divisor;
    return f;
}

FilaTicket espacio(double puntos) {
    FilaTicket f;
    f.tipo = FilaTicket::Tipo::Espacio;
    f.espacio = puntos;
    return f;
}

// The logo, the header and the title shared by both tickets.
void cabecera(QList<FilaTicket> &filas, const Json &config, const Json &farmacia, const QString &titulo,
              const std::optional<QImage> &dado) {
    // A given image is used as it is, even a null one, which means no logo. Only an absent one
    // falls back to the blocking decode.
    const QImage logo = dado ? *dado : TicketPrintService::logoTicket(config);
    if (!logo.isNull()) {
        FilaTicket f;
        f.tipo = FilaTicket::Tipo::Logo;
        f.logo = logo;
        filas << f << espacio(2);
    }
    filas << texto(encabezado(config, farmacia), 13, true, true, 0) << espacio(2) << texto(titulo, 9, false, true)
          << divisor();
}

// Lays `t` out in `ancho` and keeps at most `maxLineas` lines (0: all).
double componerTexto(QTextLayout &layout, const QString &t, const QFont &f, double ancho, bool centrado,
                     int maxLineas) {
    layout.setText(t);
    layout.setFont(f);
    QTextOption opcion(centrado ? Qt::AlignHCenter : Qt::AlignLeft);
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcion);
    layout.setCacheEnabled(true);
    const QFontMetricsF fm(f);
    double y = 0;
    layout.beginLayout();
    for (int n = 0; maxLineas == 0 || n < maxLineas; ++n) {
        QTextLine linea = layout.createLine();
        if (!linea.isValid())
            break;
        // The width decides how much text this line takes, so it must be set before the next line
        // is created.
        linea.setLineWidth(ancho);
        linea.setPosition(QPointF(0, y));
        y += fm.lineSpacing();
    }
    layout.endLayout();
    // Empty text still takes one line, so a blank row keeps its height.
    return std::max(y, fm.lineSpacing());
}

// The width of `t` on one line, uncut.
double anchoNatural(const QString &t, const QFont &f) {
    QTextLayout layout(t, f);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double ancho = 0;
    for (QTextLine linea = layout.createLine(); linea.isValid(); linea = layout.createLine()) {
        linea.setLineWidth(kSinLimite);
        ancho += linea.naturalTextWidth();
    }
    layout.endLayout();
    return ancho;
}

void dibujarLineas(const QTextLayout &layout, QPainter *painter, QPointF en) {
    for (int i = 0; i < layout.lineCount(); ++i)
        layout.lineAt(i).draw(painter, en);
}

// Walks the rows top to bottom, painting when there is a painter; returns
// the height used, in layout units.
double recorrer(const ModeloTicket &modelo, QPainter *painter) {
    // Rows are placed inside the margins, with x and y starting at 0; the page layout supplies the
    // offset.
    const double ancho = mmAUnidades(modelo.anchoMm - TicketPrintService::margenIzquierdoMm
                                     - TicketPrintService::margenDerechoMm);
    double y = 0;
    for (const FilaTicket &fila : modelo.filas) {
        switch (fila.tipo) {
        case FilaTicket::Tipo::Espacio:
            y += fila.espacio * kUnidadesPorPunto;
            break;
        case FilaTicket::Tipo::Divisor:
            if (painter) {
                painter->save();
                painter->setPen(QPen(Qt::black, kGrosorDivisorPt * kUnidadesPorPunto));
                const double medio = y + kAltoDivisorPt * kUnidadesPorPunto / 2;
                painter->drawLine(QPointF(0, medio), QPointF(ancho, medio));
                painter->restore();
            }
            y += kAltoDivisorPt * kUnidadesPorPunto;
            break;
        case FilaTicket::Tipo::Logo: {
            // The row takes the full box height whatever the picture's shape. A 200 x 100 picture
            // scales to 28 x 14 mm and is centred, with 2 mm free above and below.
            const QSizeF caja(mmAUnidades(kLogoAnchoMm), mmAUnidades(kLogoAltoMm));
            if (painter) {
                const QSizeF tam = QSizeF(fila.logo.size()).scaled(caja, Qt::KeepAspectRatio);
                const QRectF destino(QPointF((ancho - tam.width()) / 2, y + (caja.height() - tam.height()) / 2), tam);
                painter->drawImage(destino, fila.logo);
            }
            y += caja.height();
            break;
        }
        case FilaTicket::Tipo::Texto: {
            QTextLayout layout;
            const double alto = componerTexto(layout, fila.texto, fuente(fila.puntos, fila.negrita), ancho,
                                              fila.centrado, fila.maxLineas);
            if (painter)
                dibujarLineas(layout, painter, QPointF(0, y));
            y += alto;
            break;
        }
        case FilaTicket::Tipo::DosColumnas: {
            // The amount is never cut: its column widens to hold it, and when
            // the left text then no longer fits beside it, the amount takes
            // the row below.
            const QFont f = fuente(fila.puntos, fila.negrita);
            // With 40 mm of content, a 12 mm amount still reserves the 18 mm column plus the 2 mm
            // gap, leaving 20 mm for the left text; a 25 mm amount leaves 13 mm.
            const double anchoDerecha =
                std::min(ancho, std::max(mmAUnidades(kColumnaDerechaMm), anchoNatural(fila.derecha, f)));
            const double anchoIzquierda = std::max(0.0, ancho - anchoDerecha - mmAUnidades(kGuionColumnasMm));
            const bool juntas = anchoNatural(fila.texto, f) <= anchoIzquierda;
            QTextLayout izquierda;
            QTextLayout derecha;
            // The left text stays on one line even with the whole width to itself, so a longer one
            // is cut there.
            const double alto = componerTexto(izquierda, fila.texto, f, juntas ? anchoIzquierda : ancho, false, 1);
            // Laid out with the full width and no line limit, so an amount wider than the ticket
            // wraps instead of losing digits.
            const double altoDerecha = componerTexto(derecha, fila.derecha, f, ancho, false, 0);
            const double yDerecha = juntas ? y : y + alto;
            if (painter) {
                dibujarLineas(izquierda, painter, QPointF(0, y));
                // Right-aligned by hand, each line by its own width.
                for (int i = 0; i < derecha.lineCount(); ++i) {
                    const QTextLine linea = derecha.lineAt(i);
                    linea.draw(painter, QPointF(ancho - linea.naturalTextWidth(), yDerecha));
                }
            }
            y = juntas ? y + std::max(alto, altoDerecha) : yDerecha + altoDerecha;
            break;
        }
        }
    }
    return y;
}

// The roll is as long as its content: never shorter than the usual size
// for `n` rows, and longer when the rows need it, so no line is cut off.
void ajustarAlto(ModeloTicket &modelo, int n) {
    // 0 rows give 128, raised to 130; 5 give 193; 23 give 427, lowered to 420.
    const double usual = std::clamp(13.0 * n + 128.0, kAltoMinimoMm, kAltoRolloMm);
    // The measuring pass returns layout units, so they go back through points to millimetres, and
    // the margins it leaves out are added. Rows appended after this call would not be counted.
    const double contenido = recorrer(modelo, nullptr) / kUnidadesPorPunto / kPuntosPorMm
                             + TicketPrintService::margenSuperiorMm + TicketPrintService::margenInferiorMm;
    modelo.altoMm = std::max(usual, std::ceil(contenido));
}

// Hands the finished PDF to the dialog, with the printer and the copies of
// the settings preselected; every page format asked for gets the same bytes.
QCoro::Task<> entregar(DialogoImpresionPdf &dialogo, ModeloTicket modelo, const Json &config) {
    // Rendered once, before the model is moved into the call below. The provider holds its own
    // share of the bytes, so it does not depend on this coroutine's locals.
    const QByteArray documento = TicketPrintService::pdf(modelo);
    QString nombre = modelo.nombreArchivo;
    QString impresora = _texto(json::campo(config, "nombre_impresora"));
    const int copias = static_cast<int>(std::max<qint64>(1, lectores::_entero(json::campo(config, "copias"))));
    std::function<QByteArray()> proveedor = [documento] { return documento; };
    co_await dialogo.imprimirPdf(std::move(nombre), std::move(proveedor), std::move(modelo), std::move(impresora),
                                 copias);
}

} // namespace

// Lists the printed words in row order, a left text before its amount; logos, rules and gaps add
// nothing.
QStringList ModeloTicket::textos() const {
    QStringList t;
    for (const FilaTicket &f : filas) {
        if (f.tipo == FilaTicket::Tipo::Texto)
            t << f.texto;
        else if (f.tipo == FilaTicket::Tipo::DosColumnas)
            t << f.texto << f.derecha;
    }
    return t;
}

QString TicketPrintService::fechaTicket(const QDateTime &fecha) {
    return fecha.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// A full address is reduced to its host. "localhost" in any case and numeric IP hosts give an
// empty text, which makes the ticket leave the line out. Text in which no host is found comes back
// trimmed.
QString TicketPrintService::lineaServidor(const QString &direccion) {
    const QString host = QUrl(direccion.trimmed()).host();
    if (host.isEmpty())
        return direccion.trimmed();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || !QHostAddress(host).isNull())
        return QString();
    return host;
}

// 28 x 18 mm at 600 dots per inch is 661.4 x 425.2, rounded up to 662 x 426 pixels.
QSize TicketPrintService::cajaLogoPx() {
    const auto px = [](double mm) { return static_cast<int>(std::ceil(mm / 25.4 * kLogoPuntosPorPulgada)); };
    return QSize(px(kLogoAnchoMm), px(kLogoAltoMm));
}

namespace {

// Every ticket of a loaded module prints the same picture: it is decoded
// when its text changes, not for each ticket. The text asked for last is
// the one kept; a decode of an older one still ends for whoever awaits it.
struct LogoGuardado {
    QMutex guarda;
    // Absent until the first request, so an empty logo text is not mistaken for one already
    // decoded.
    std::optional<QString> texto;
    // May still be running when handed out; callers wait on their own copy. The null picture that
    // bad text gives is kept too, so that text is not decoded again for the next ticket.
    QFuture<QImage> imagen;
};

LogoGuardado &logoGuardado() {
    static LogoGuardado guardado;
    return guardado;
}

// A config without the key prints no logo here, while leerConfiguracionImpresion reads a missing
// key as true; settings that went through it and toJson carry the key.
bool imprimeLogo(const Json &config) {
    return lectores::_bool(json::campo(config, "imprimir_logo"), false);
}

// The lock is held from the comparison to the last assignment, so callers with the same text share
// one decode. On a miss, `enElPool` queues the work and returns a future that may be unfinished;
// without it the decode runs here, under the lock, and other callers wait for it.
QFuture<QImage> logoDe(const QString &base64, bool enElPool) {
    LogoGuardado &g = logoGuardado();
    const QMutexLocker cerrado(&g.guarda);
    if (g.texto == base64)
        return g.imagen;
    const QSize caja = TicketPrintService::cajaLogoPx();
    if (enElPool) {
        // The job holds the promise through this pointer, which keeps it alive after this function
        // returns and after the slot moves on to another text.
        auto promesa = std::make_shared<QPromise<QImage>>();
        g.imagen = promesa->future();
        promesa->start();
        aparte::carrilImagenes().start(
            [promesa, base64, caja] {
                promesa->addResult(decodificarLogo(base64, caja));
                promesa->finish();
            },
            aparte::kPrioridadLogo);
    } else {
        g.imagen = QtFuture::makeReadyFuture(decodificarLogo(base64, caja));
    }
    g.texto = base64;
    return g.imagen;
}

} // namespace

QImage TicketPrintService::logoTicket(const Json &config) {
    if (!imprimeLogo(config))
        return {};
    // Blocks until the picture is ready, whether it is decoded here or a pool decode of the same
    // text is already under way.
    QFuture<QImage> imagen = logoDe(_texto(json::campo(config, "logo_base64")), false);
    imagen.waitForFinished();
    return imagen.result();
}

QCoro::Task<QImage> TicketPrintService::logoTicketAparte(Json config) {
    if (!imprimeLogo(config))
        co_return QImage();
    QFuture<QImage> imagen = logoDe(_texto(json::campo(config, "logo_base64")), true);
    // A picture that is already decoded is returned without suspending.
    if (!imagen.isFinished())
        co_await qCoro(imagen).waitForFinished();
    co_return imagen.result();
}

// Starts the decode ahead of the first ticket. The future can be dropped, since the shared slot
// keeps its own copy for later calls.
void TicketPrintService::prepararLogoTicket(const Json &config) {
    if (imprimeLogo(config))
        (void)logoDe(_texto(json::campo(config, "logo_base64")), true);
}

// Fills the rows from top to bottom and sizes the roll at the end; nothing is painted here.
// Without `logo` the call may block while the picture is decoded.
ModeloTicket TicketPrintService::modeloTicketVenta(const QString &cliente, const Json &farmacia, const Json &config,
                                                   const QString &metodoPago, const Json &lineas, qint64 ventaId,
                                                   Dinero total, bool offline, const QDateTime &fecha,
                                                   const venta::AnulacionVenta &anulacion,
                                                   const std::optional<QImage> &logo) {
    ModeloTicket modelo;
    modelo.anchoMm = anchoMm(config);
    modelo.nombreArchivo = ventaId > 0 ? QStringLiteral("ticket_venta_%1.pdf").arg(ventaId)
                                       : QStringLiteral("ticket_offline.pdf");
    QList<FilaTicket> &filas = modelo.filas;
    cabecera(filas, config, farmacia, QStringLiteral("Ticket de venta"), logo);
    // An empty state is an ordinary sale and adds no rows. A date under any state other than
    // "DEVUELTA" is labelled as a cancellation.
    if (!anulacion.estado.isEmpty()) {
        filas << texto(anulacion.estado, 12, true, true);
        if (!anulacion.fecha.isEmpty())
            filas << texto((anulacion.estado == QLatin1String("DEVUELTA") ? QStringLiteral("Devuelta: ")
                                                                          : QStringLiteral("Cancelada: ")) +
                               anulacion.fecha,
                           8, false, true);
        if (!anulacion.motivo.isEmpty())
            filas << texto(QStringLiteral("Motivo: ") + anulacion.motivo, 8, false, false, 0);
        filas << divisor();
    }
    // The offline flag hides the number only in this row: sale 15 marked offline prints "Venta
    // offline", yet its file is ticket_venta_15.pdf and its folio row, when enabled, still shows
    // 15.
    filas << texto(offline || ventaId < 1 ? QStringLiteral("Venta offline") : QStringLiteral("Venta #%1").arg(ventaId))
          << texto(QStringLiteral("Cliente: ") + cliente) << texto(QStringLiteral("Fecha: ") + fechaTicket(fecha))
          << texto(QStringLiteral("Pago: ") + metodoPago);
    if (lectores::_bool(json::campo(config, "imprimir_codigo_barras"), true) && ventaId > 0)
        filas << texto(QStringLiteral("Codigo/Folio: %1").arg(ventaId));
    filas << divisor();

    const Json lista = lectores::_lista(lineas);
    if (lista.empty())
        filas << texto(QStringLiteral("Detalle no disponible"));
    for (const Json &linea : lista) {
        const QString nombre = lectores::_primerTexto(linea, {"nombre", "producto", "nombre_producto", "medicamento"},
                                                      QStringLiteral("Producto"));
        qint64 cantidad = lectores::_entero(primeroNoNulo(linea, {"cantidad", "cantidad_venta", "cantidad_stock"}));
        if (cantidad <= 0)
            cantidad = 1;
        const Dinero precio = Dinero::leer(venta::precioLineaVenta(linea));
        Dinero importe = Dinero::leer(venta::importeLineaVenta(linea));
        // A positive amount in the line is kept; otherwise it is worked out from price and
        // quantity: 3 at 25.50 give 76.50.
        if (importe <= Dinero())
            importe = precio * cantidad;
        filas << texto(nombre, 8, false, false, 2)
              << dosColumnas(QStringLiteral("%1 x %2").arg(cantidad).arg(precio.texto()), importe.texto())
              << espacio(4);
    }
    filas << divisor() << dosColumnas(QStringLiteral("TOTAL"), total.texto(), 11, true) << espacio(10)
          << texto(pie(config, farmacia), 8, false, true, 0);
    if (const QString servidor = lineaServidor(AppConfig::baseUrl()); !servidor.isEmpty())
        filas << espacio(4) << texto(servidor, 7, false, true, 0);
    // Capped before the cast to int. The cap does not alter the usual height, which already stops
    // growing at 23 rows.
    ajustarAlto(modelo, static_cast<int>(std::min<size_t>(lista.size(), 1000)));
    return modelo;
}

// The figures and the count of sales come from `resumen`, where the first non-null key of several
// wins; `ventas` feeds only the list near the end, so the two are not checked against each other.
ModeloTicket TicketPrintService::modeloCorteCaja(const Json &farmacia, const Json &config,
                                                 const QString &observaciones, const Json &resumen,
                                                 const Json &ventas, const QDateTime &fecha,
                                                 const std::optional<QImage> &logo) {
    ModeloTicket modelo;
    modelo.anchoMm = anchoMm(config);
    modelo.nombreArchivo = QStringLiteral("corte_caja.pdf");
    QList<FilaTicket> &filas = modelo.filas;
    cabecera(filas, config, farmacia, QStringLiteral("Corte de caja"), logo);
    const qint64 cuenta = lectores::_entero(
        primeroNoNulo(resumen, {"ventas", "total_ventas_count", "numero_ventas", "cantidad_ventas", "ventas_count"}));
    filas << texto(QStringLiteral("Fecha: ") + fechaTicket(fecha)) << texto(QStringLiteral("Ventas: %1").arg(cuenta))
          << divisor()
          << dosColumnas(QStringLiteral("Total ventas"),
                         Dinero::leer(primeroNoNulo(resumen, {"total", "total_ventas", "monto_total", "ventas_total", "ingresos"})).texto(),
                         8, true)
          << dosColumnas(QStringLiteral("Efectivo"), Dinero::leer(primeroNoNulo(resumen, {"efectivo", "total_efectivo"})).texto())
          << dosColumnas(QStringLiteral("Tarjeta"), Dinero::leer(primeroNoNulo(resumen, {"tarjeta", "total_tarjeta"})).texto())
          << dosColumnas(QStringLiteral("Transferencia"),
                         Dinero::leer(primeroNoNulo(resumen, {"transferencia", "total_transferencia"})).texto());
    const QString obs = observaciones.trimmed();
    if (!obs.isEmpty())
        filas << divisor() << texto(QStringLiteral("Obs: ") + obs, 8, false, false, 0);
    filas << divisor() << texto(QStringLiteral("Ventas del dia"), 9, true) << espacio(4);

    const Json lista = lectores::_lista(ventas);
    if (lista.empty())
        filas << texto(QStringLiteral("Sin ventas cargadas"));
    // Counts the sales printed, at most 12, since that also sizes the roll: 12 give 22 rows and a
    // usual 414 mm, none gives 10 rows and 258 mm.
    int listadas = 0;
    for (const Json &venta : lista) {
        if (listadas == kVentasListadas)
            break;
        ++listadas;
        const QString referencia = lectores::_primerTexto(venta, {"id", "folio"}, QStringLiteral("-"));
        const QString metodo = lectores::_primerTexto(venta, {"metodo_pago"}, QStringLiteral("Pago"));
        filas << dosColumnas(QStringLiteral("#%1 %2").arg(referencia, metodo),
                             Dinero::leer(primeroNoNulo(venta, {"total_con_impuesto", "total"})).texto())
              << espacio(3);
    }
    filas << espacio(10) << texto(pie(config, farmacia), 8, false, true, 0);
    // Sized by the rows it prints, not by every sale of the day.
    ajustarAlto(modelo, listadas + 10);
    return modelo;
}

void TicketPrintService::pintar(const ModeloTicket &modelo, QPainter &painter, double dpi) {
    painter.save();
    // At 720 dpi one layout unit is one device pixel; at 300 dpi it is about 0.42. The save and
    // restore around it leave the caller's own scale and pen untouched.
    const double escala = dpi / 72.0 / kUnidadesPorPunto;
    painter.scale(escala, escala);
    painter.setPen(Qt::black);
    recorrer(modelo, &painter);
    painter.restore();
}

QPageLayout TicketPrintService::disposicion(const ModeloTicket &modelo) {
    // ExactMatch keeps the ticket's own size instead of snapping to a standard page close to it.
    // The height must already have been set by ajustarAlto.
    const QPageSize pagina(QSizeF(modelo.anchoMm, modelo.altoMm), QPageSize::Millimeter, QString(),
                           QPageSize::ExactMatch);
    return QPageLayout(pagina, QPageLayout::Portrait,
                       QMarginsF(margenIzquierdoMm, margenSuperiorMm, margenDerechoMm, margenInferiorMm),
                       QPageLayout::Millimeter);
}

QByteArray TicketPrintService::pdf(const ModeloTicket &modelo) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The enclosing block destroys the painter and then the writer before `bytes` is returned,
        // because the PDF's closing part is written when painting ends.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Boticel"));
        writer.setTitle(modelo.nombreArchivo);
        writer.setPageLayout(disposicion(modelo));
        QPainter painter(&writer);
        pintar(modelo, painter, writer.resolution());
    }
    return bytes;
}

// The data is taken by value so that it survives the waits; the dialog is a reference and must
// outlive the task. An invalid date means now.
QCoro::Task<> TicketPrintService::imprimirTicketVenta(DialogoImpresionPdf &dialogo, QString cliente, Json farmacia,
                                                      Json config, QString metodoPago, Json lineas, qint64 ventaId,
                                                      Dinero total, bool offline, QDateTime fecha,
                                                      venta::AnulacionVenta anulacion) {
    // A ticket printed before the logo is decoded waits for it.
    const QDateTime cuando = fecha.isValid() ? fecha : reloj::ahora();
    const QImage logo = co_await logoTicketAparte(config);
    // The logo is passed on even when null, so the builder does not try the blocking decode.
    ModeloTicket modelo =
        modeloTicketVenta(cliente, farmacia, config, metodoPago, lineas, ventaId, total, offline, cuando, anulacion, logo);
    co_await entregar(dialogo, std::move(modelo), config);
}

QCoro::Task<> TicketPrintService::imprimirCorteCaja(DialogoImpresionPdf &dialogo, Json farmacia, Json config,
                                                    QString observaciones, Json resumen, Json ventas) {
    // Read before the wait for the logo, so the ticket carries the moment it was asked for.
    const QDateTime cuando = reloj::ahora();
    const QImage logo = co_await logoTicketAparte(config);
    ModeloTicket modelo = modeloCorteCaja(farmacia, config, observaciones, resumen, ventas, cuando, logo);
    co_await entregar(dialogo, std::move(modelo), config);
}

} // namespace impresion
