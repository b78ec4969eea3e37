/*
 * Shows the sales report of one day, lets the user step through days and exports the chosen day as
 * a PDF. A change of day or a refresh runs cargar, which marks the page as loading, waits for the
 * server, and stores either _reporte or _error. redibujar then builds a whole new body from that
 * state: spinner, error card or report sections. Since the day card is rebuilt too, its buttons
 * are new after each redraw, and actualizarBotones must run afterwards to give them their state.
 * Values from the server pass through tolerant readers, so a missing or odd field shows a
 * fallback.
 */
#include "pages/caja/reporte_diario_page.h"

#include "core/dinero.h"
#include "core/lectores.h"
#include "core/reloj.h"
#include "core/tarea_vigilada.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_ventas.h"
#include "venta/reporte_pdf.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_impresion_sistema.h"
#include "widgets/dialogo_modal.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/zq_formal_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <limits>

using caja::texto;

namespace {

constexpr QRgb kVioleta = 0xFF7C3AED;

// For fields whose absence should be visible to the user: the schedule lines show "Sin dato"
// instead of a blank.
QString textoODato(const Json &valor) {
    return json::textoDe(valor, QStringLiteral("Sin dato"));
}

QWidget *datoLinea(const QString &etiqueta, const QString &valor) {
    QLabel *dato = texto(valor, 13, paleta::textoGris, true);
    dato->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return caja::fila(texto(etiqueta, 13, paleta::textoOscuro, true), dato);
}

QWidget *divisor() {
    auto *linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    return linea;
}

// `nombre` becomes the object name of the card, the handle by which a single section can be found
// in the rebuilt body.
ZQGlassCard *seccion(const QString &titulo, iconos::Icono icono, const QList<QWidget *> &contenido,
                     const QString &nombre) {
    auto *cabeza = new QWidget;
    auto *linea = new QHBoxLayout(cabeza);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->addWidget(iconos::etiqueta(icono, QColor::fromRgba(paleta::azul), 20));
    linea->addWidget(texto(titulo, 15, paleta::textoOscuro, true), 1);
    QList<QWidget *> piezas{cabeza};
    piezas << contenido;
    auto *carta = new ZQGlassCard(piezas, 16);
    carta->setObjectName(nombre);
    return carta;
}

// The section of a list: its empty text, or the header line and the first
// lines of the list.
ZQGlassCard *listaSeccion(const QString &titulo, iconos::Icono icono, const Json &items, const QString &textoVacio,
                          QWidget *encabezado, const std::function<QWidget *(const Json &)> &linea,
                          const QString &nombre) {
    QList<QWidget *> contenido;
    if (items.empty()) {
        // This function owns `encabezado` from the call on. The caller builds it before knowing
        // whether the list has entries, and here it would enter no layout and have no parent to
        // free it.
        delete encabezado;
        contenido << texto(textoVacio, 13, paleta::textoGris);
    } else {
        if (encabezado)
            contenido << encabezado << divisor();
        int mostradas = 0;
        for (const Json &item : items) {
            // The counter is compared before it grows, so with a limit of 3 the entries counted 0,
            // 1 and 2 are drawn and the fourth ends the loop. The rest of the list is left out
            // without a notice.
            if (mostradas++ == ReportesDiariosPage::kMaximoLineas)
                break;
            // An entry that is not an object is drawn as an empty one, so its line shows the
            // fallback texts and zeros and still counts towards the limit.
            QWidget *pieza = linea(item.is_object() ? item : Json::object());
            pieza->setObjectName(QStringLiteral("lineaReporte"));
            contenido << pieza;
        }
    }
    return seccion(titulo, icono, contenido, nombre);
}

QString textoCampo(const Json &item, const char *clave, const QString &siFalta) {
    return json::textoDe(json::campo(item, clave), siFalta);
}

} // namespace

// The order matters: redibujar ends in actualizarBotones, which uses _pdf, _actualizar and
// _exportar, so all three must be set before the first redraw. The load comes last and draws the
// page again with its spinner.
ReportesDiariosPage::ReportesDiariosPage(std::shared_ptr<impresion::DialogoImpresionPdf> dialogo, QWidget *parent)
    : caja::PaginaRegistros(
          QStringLiteral("Reportes"),
          {caja::accionEncabezado(iconos::actualizar, QStringLiteral("Actualizar"), QStringLiteral("accionActualizar")),
           caja::accionEncabezado(iconos::pdf, QStringLiteral("Exportar PDF"), QStringLiteral("accionExportarPdf"))},
          parent),
      _fecha(reloj::ahora()) {
    setObjectName(QStringLiteral("reportesDiariosPage"));
    // A dialog passed by the caller is used as it is; the system dialog is only made when there is
    // none.
    if (!dialogo)
        dialogo = std::make_shared<DialogoImpresionSistema>(this);
    _pdf = new venta::ReporteDiarioPdfPc(std::move(dialogo), this);
    // The tone that comes with the message is dropped, so success and failure notices of the
    // export look alike.
    _pdf->mensaje = [this](const QString &mensaje, venta::Tono) { avisar(mensaje, std::nullopt); };
    _actualizar = botonAccion(QStringLiteral("accionActualizar"));
    _exportar = botonAccion(QStringLiteral("accionExportarPdf"));
    connect(_actualizar, &QPushButton::clicked, this, [this] { tareaVigilada(cargar()); });
    connect(_exportar, &QPushButton::clicked, this, [this] { tareaVigilada(exportarPdf()); });
    redibujar();
    tareaVigilada(cargar());
}

ReportesDiariosPage::~ReportesDiariosPage() = default;

// The page keeps no flag of its own for this; buttons and exportarPdf ask the exporter, so they
// cannot disagree with it.
bool ReportesDiariosPage::exportando() const {
    return _pdf->exportando();
}

double ReportesDiariosPage::numero(const Json &valor) {
    bool ok = false;
    const double n = json::textoDe(valor, QStringLiteral("0")).trimmed().toDouble(&ok);
    return ok && std::isfinite(n) ? n : 0.0;
}

// Tries a whole number first, which keeps large values exact where a double would lose digits past
// 2^53. Otherwise the value is rounded, halves away from zero: "12" gives 12, "12.6" gives 13 and
// "-2.5" gives -3.
qint64 ReportesDiariosPage::entero(const Json &valor) {
    bool ok = false;
    const qint64 n = json::textoDe(valor, QStringLiteral("0")).trimmed().toLongLong(&ok);
    if (ok)
        return n;
    const double d = numero(valor);
    // Past the range of a whole number it reads as none at all.
    if (std::fabs(d) >= 9.0e18)
        return 0;
    // The range test above must come first, as llround has no defined result for a value that does
    // not fit; "1e19" therefore ends as 0.
    return std::llround(d);
}

QString ReportesDiariosPage::dinero(const Json &valor) {
    return Dinero::deMonto(numero(valor)).texto();
}

QString ReportesDiariosPage::fechaTexto(const QDate &fecha) {
    return fecha.toString(QStringLiteral("yyyy-MM-dd"));
}

// Returns a copy, and an empty array when the key is absent or holds something else, so callers
// can loop without a check and listaSeccion shows its empty text.
Json ReportesDiariosPage::listaDe(const char *clave) const {
    const Json &valor = json::campo(_reporte, clave);
    return valor.is_array() ? valor : Json::array();
}

// Loads the report of the day in _fecha. The loading flag is set and drawn before the wait, so the
// spinner shows while the request runs, and the day is taken then too: a later change of _fecha
// does not alter this request.
QCoro::Task<> ReportesDiariosPage::cargar() {
    _cargando = true;
    _error.clear();
    redibujar();
    // The page may be destroyed while the request is pending. `yo` becomes null in that case and
    // must be tested before any member is touched, which is why it stands first in the condition
    // below.
    const QPointer<ReportesDiariosPage> yo(this);
    const quint64 turno = _turnos.tomar();
    const QDate dia = _fecha.date();
    const Json respuesta = co_await ApiService::obtenerReporteDiario(dia);
    // Only the newest load lands: every change of day starts one.
    if (!yo || !_turnos.esUltimo(turno))
        co_return;
    // Only reached by the newest load. An older one that returns late leaves the flag alone, so
    // the spinner stays until the newest answer is in.
    _cargando = false;
    if (ApiService::okVerdadero(respuesta)) {
        const Json &reporte = json::campo(respuesta, "reporte");
        // A successful answer without a report object leaves an empty report and no error: the
        // sections show zeros and empty texts, and the export stays disabled.
        _reporte = reporte.is_object() ? reporte : Json::object();
    } else {
        // The previous report is dropped on failure, so figures of another day can be neither
        // shown nor exported under the new date.
        _reporte = Json::object();
        _error = json::textoDe(json::campo(respuesta, "error"), QStringLiteral("No se pudo cargar el reporte"));
    }
    redibujar();
}

// Moves the chosen day by `dias`, negative for back, and loads it. There is no limit at today, so
// future days can be requested as well. Only the date part of _fecha is used for loading,
// exporting and the label.
void ReportesDiariosPage::cambiarDia(int dias) {
    const QDate dia = _fecha.date().addDays(dias);
    _fecha = _fecha.addDays(dias);
    // A time of day that the clock skips on that date falls elsewhere; the day stays.
    if (_fecha.date() != dia)
        _fecha = QDateTime(dia, QTime(12, 0));
    tareaVigilada(cargar());
}

// Exports the chosen day; the exporter gets the date and not the loaded _reporte. A second call
// during an export returns at once, which covers both the header action and the button in the
// card.
QCoro::Task<> ReportesDiariosPage::exportarPdf() {
    if (exportando())
        co_return;
    const QPointer<ReportesDiariosPage> yo(this);
    // A QCoro task runs up to its first wait as soon as it is created. Creating it before the
    // buttons are refreshed lets exportando() already answer for this export; awaiting it directly
    // would leave no point at which to show the spinner.
    auto tarea = _pdf->exportarPdfDelDia(_fecha.date());
    actualizarBotones();
    co_await std::move(tarea);
    // The page may be gone once the export ends, so the buttons are only refreshed if it still
    // exists.
    if (yo)
        actualizarBotones();
}

// Brings header actions and card buttons in line with the current state. It runs after each redraw
// and on both sides of an export, so it must work with freshly made buttons as well as with ones
// already shown.
void ReportesDiariosPage::actualizarBotones() {
    // Exporting needs a loaded report, no load under way and no other export. After a failed load
    // _reporte is empty, so exporting is off while refreshing and changing the day are possible.
    const bool puedeExportar = !exportando() && !_cargando && !_reporte.empty();
    _actualizar->setEnabled(!_cargando);
    _exportar->setEnabled(puedeExportar);
    for (const QPointer<QWidget> &boton : _botonesCarga) {
        if (boton)
            boton->setEnabled(!_cargando);
    }
    if (_botonPdf) {
        _botonPdf->setEnabled(puedeExportar);
        // tarjetaDia always places the spinner inside this button, so the search finds it. Icon
        // and spinner take turns: the icon is cleared while the spinner is visible and set again
        // afterwards.
        auto *espera = _botonPdf->findChild<IndicadorProgreso *>();
        espera->setVisible(exportando());
        if (exportando())
            _botonPdf->setIcon(QIcon());
        else
            iconos::ponerEn(_botonPdf, iconos::pdf, Qt::white, 18);
    }
}

// Builds a new card on each redraw and points _botonesCarga and _botonPdf at its buttons, so those
// members refer to the latest card and not to the one it replaces.
QWidget *ReportesDiariosPage::tarjetaDia() {
    auto *anterior = new QPushButton;
    anterior->setObjectName(QStringLiteral("diaAnterior"));
    anterior->setToolTip(QStringLiteral("Dia anterior"));
    iconos::ponerEn(anterior, iconos::anterior, QColor::fromRgba(paleta::azul), 24);
    auto *siguiente = new QPushButton;
    siguiente->setObjectName(QStringLiteral("diaSiguiente"));
    siguiente->setToolTip(QStringLiteral("Dia siguiente"));
    iconos::ponerEn(siguiente, iconos::siguiente, QColor::fromRgba(paleta::azul), 24);
    connect(anterior, &QPushButton::clicked, this, [this] { cambiarDia(-1); });
    connect(siguiente, &QPushButton::clicked, this, [this] { cambiarDia(1); });

    auto *centro = new QWidget;
    auto *columna = new QVBoxLayout(centro);
    columna->setContentsMargins(0, 0, 0, 0);
    QLabel *titulo = texto(QStringLiteral("Informe diario"), 15, paleta::textoOscuro, true);
    QLabel *dia = texto(fechaTexto(_fecha.date()), 13, paleta::textoGris);
    dia->setObjectName(QStringLiteral("fechaReporte"));
    titulo->setAlignment(Qt::AlignCenter);
    dia->setAlignment(Qt::AlignCenter);
    columna->addWidget(titulo);
    columna->addWidget(dia);

    auto *navegar = new QWidget;
    auto *linea = new QHBoxLayout(navegar);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->addWidget(anterior);
    linea->addWidget(centro, 1);
    linea->addWidget(siguiente);

    auto *hoy = new QPushButton(QStringLiteral("Hoy"));
    hoy->setObjectName(QStringLiteral("botonHoy"));
    darEstiloSecundario(hoy);
    connect(hoy, &QPushButton::clicked, this, [this] {
        // Returns to the current day by the clock and loads even when that day is already chosen,
        // so it also acts as a refresh.
        _fecha = reloj::ahora();
        tareaVigilada(cargar());
    });
    auto *pdf = new QPushButton(QStringLiteral("PDF"));
    pdf->setObjectName(QStringLiteral("botonPdf"));
    // Filled blue: its icon and spinner are white.
    darEstiloPrincipal(pdf);
    pdf->setDefault(true);
    // A layout inside the button makes the spinner its child, as the search in actualizarBotones
    // needs, and the stretch keeps it at the left edge. It starts hidden; an export already
    // running is made visible by the refresh after the redraw.
    auto *dentro = new QHBoxLayout(pdf);
    dentro->setContentsMargins(10, 0, 0, 0);
    auto *espera = new IndicadorProgreso(16, Qt::white);
    espera->hide();
    dentro->addWidget(espera);
    dentro->addStretch(1);
    connect(pdf, &QPushButton::clicked, this, [this] { tareaVigilada(exportarPdf()); });

    _botonesCarga = {anterior, siguiente, hoy};
    _botonPdf = pdf;
    auto *carta = new ZQGlassCard({navegar, dashboard::_buttonPair(hoy, pdf)}, 16);
    return carta;
}

// Chooses one of three bodies: loading goes before error, and error before the report. The day
// card leads in all of them, so the user can move to another day even when one fails to load.
void ReportesDiariosPage::redibujar() {
    QList<QWidget *> piezas{tarjetaDia()};
    if (_cargando) {
        piezas << caja::girando();
    } else if (!_error.isEmpty()) {
        auto *candado = new QWidget;
        auto *linea = new QHBoxLayout(candado);
        linea->setContentsMargins(0, 0, 0, 0);
        linea->addWidget(iconos::etiqueta(iconos::candado, QColor::fromRgba(paleta::rojo), 28));
        linea->addWidget(texto(QStringLiteral("No se pudo abrir el reporte"), 16, paleta::textoOscuro, true), 1);
        auto *vacio = new ZQGlassCard({candado, texto(_error, 13, paleta::textoGris)}, 18);
        vacio->setObjectName(QStringLiteral("estadoVacio"));
        piezas << vacio;
    } else {
        const Json &resumen = lectores::_map(json::campo(_reporte, "resumen"));
        piezas << dashboard::_metricsInline({
            {QStringLiteral("Vendido"),
             dinero(json::campo(resumen, "total_vendido")),
             iconos::efectivo,
             QColor::fromRgba(paleta::verde),
             {}},
            // The server's own figure, not the PC's estimate of the home view.
            {QStringLiteral("Ganancia (servidor)"),
             dinero(json::campo(resumen, "ganancia_estimada")),
             iconos::graficaAuto,
             QColor::fromRgba(paleta::azul),
             {}},
            {QStringLiteral("Tickets"),
             QString::number(entero(json::campo(resumen, "ventas"))),
             iconos::recibo,
             QColor::fromRgba(paleta::ambar),
             {}},
            {QStringLiteral("Unidades"),
             QString::number(entero(json::campo(resumen, "unidades_vendidas"))),
             iconos::medicamento,
             QColor::fromRgba(kVioleta),
             {}},
        });
        // The summary is optional: absent or only blanks, it gets no section at all, unlike the
        // lists, which show an empty text.
        const QString resumenIa = json::textoDe(json::campo(_reporte, "resumen_ia")).trimmed();
        if (!resumenIa.isEmpty())
            piezas << seccion(QStringLiteral("Resumen IA"), iconos::destello,
                              {texto(resumenIa, 13, paleta::textoOscuro)}, QStringLiteral("seccionResumenIa"));
        const Json &horarios = lectores::_map(json::campo(_reporte, "horarios"));
        piezas << seccion(
            QStringLiteral("Horarios"), iconos::calendario,
            {datoLinea(QStringLiteral("Horario configurado"), textoODato(json::campo(horarios, "horario_configurado"))),
             datoLinea(QStringLiteral("PDF automatico"),
                       QStringLiteral("Al cierre: ") + textoODato(json::campo(horarios, "reporte_pdf_programado"))),
             datoLinea(QStringLiteral("Apertura detectada"), textoODato(json::campo(horarios, "apertura_dia"))),
             datoLinea(QStringLiteral("Ultimo movimiento"), textoODato(json::campo(horarios, "ultimo_movimiento_dia"))),
             datoLinea(QStringLiteral("Horario aprendido"), textoODato(json::campo(horarios, "apertura_aprendida")) +
                                                                QStringLiteral(" - ") +
                                                                textoODato(json::campo(horarios, "cierre_aprendido")))},
            QStringLiteral("seccionHorarios"));

        // Shared by the user and branch lines so both read alike: an entry with "ventas" 3 starts
        // with "3 venta(s) - " and ends with its total. listaSeccion calls the line functions
        // before it returns, so their capture by reference is valid.
        const auto ventasYTotal = [](const Json &item) {
            return QString::number(entero(json::campo(item, "ventas"))) + QStringLiteral(" venta(s) - ") +
                   dinero(json::campo(item, "total"));
        };
        piezas << listaSeccion(
            QStringLiteral("Ventas por usuario"), iconos::persona, listaDe("por_usuario"),
            QStringLiteral("Sin ventas por usuario."), nullptr,
            [&](const Json &item) {
                return datoLinea(textoCampo(item, "usuario_nombre", QStringLiteral("Sin usuario")), ventasYTotal(item));
            },
            QStringLiteral("seccionUsuarios"));

        // The total is summed here over the whole list, including branches beyond kMaximoLineas
        // that get no line. Two branches with 3 and 4 sales give 7 even if only one were drawn.
        const Json sucursales = listaDe("por_sucursal");
        qint64 ventasTotales = 0;
        Dinero montoTotal;
        for (const Json &item : sucursales) {
            ventasTotales += entero(json::campo(item, "ventas"));
            // Each amount becomes a Dinero before it is added, so the sum is made in that type and
            // not in doubles.
            montoTotal += Dinero::deMonto(numero(json::campo(item, "total")));
        }
        // Made even when there are no branches; listaSeccion then frees it and shows the empty
        // text.
        QWidget *consolidado =
            datoLinea(QStringLiteral("Total consolidado"),
                      QString::number(ventasTotales) + QStringLiteral(" venta(s) - ") + montoTotal.texto());
        consolidado->setObjectName(QStringLiteral("totalConsolidado"));
        piezas << listaSeccion(
            QStringLiteral("Sucursales"), iconos::tienda, sucursales, QStringLiteral("Sin ventas por sucursal."),
            consolidado,
            [&](const Json &item) {
                return datoLinea(textoCampo(item, "sucursal_nombre", QStringLiteral("Sin sucursal")),
                                 ventasYTotal(item));
            },
            QStringLiteral("seccionSucursales"));

        piezas << listaSeccion(
            QStringLiteral("Productos vendidos"), iconos::medicamento, listaDe("productos"),
            QStringLiteral("Sin productos vendidos."), nullptr,
            [](const Json &item) {
                // Sold units and remaining stock share the line: 12 sold with 5 left reads "12 u -
                // ", the amount, then " - queda 5".
                return datoLinea(textoCampo(item, "producto_nombre", QStringLiteral("Producto")),
                                 QString::number(entero(json::campo(item, "unidades"))) + QStringLiteral(" u - ") +
                                     dinero(json::campo(item, "total")) + QStringLiteral(" - queda ") +
                                     QString::number(entero(json::campo(item, "existencia_actual"))));
            },
            QStringLiteral("seccionProductos"));
        piezas << listaSeccion(
            QStringLiteral("Inventario a revisar"), iconos::inventarioSucursal, listaDe("stock_bajo"),
            QStringLiteral("Sin stock bajo detectado."), nullptr,
            [](const Json &item) {
                return datoLinea(
                    textoCampo(item, "nombre", QStringLiteral("Producto")),
                    QStringLiteral("Existencia ") + QString::number(entero(json::campo(item, "existencia"))) +
                        QStringLiteral(" / minimo ") + QString::number(entero(json::campo(item, "minimo"))));
            },
            QStringLiteral("seccionStockBajo"));
        // Risks are texts; an entry of another kind shows its text form.
        QList<QWidget *> riesgos;
        // Has its own loop because listaSeccion would turn these plain texts into empty objects.
        // The line limit and the object name of each line are the same as there.
        const Json listaRiesgos = listaDe("riesgos");
        int mostrados = 0;
        for (const Json &riesgo : listaRiesgos) {
            if (mostrados++ == kMaximoLineas)
                break;
            QLabel *linea = texto(QStringLiteral("- ") + json::textoDe(riesgo), 13, paleta::textoOscuro);
            linea->setObjectName(QStringLiteral("lineaReporte"));
            riesgos << linea;
        }
        if (riesgos.isEmpty())
            riesgos << texto(QStringLiteral("Sin alertas criticas."), 13, paleta::textoGris);
        piezas << seccion(QStringLiteral("Revision"), iconos::advertencia, riesgos, QStringLiteral("seccionRiesgos"));
    }
    ponerCuerpo(piezas);
    // Must follow the rebuild: the new buttons start enabled with a hidden spinner, which would be
    // wrong during a load or an export.
    actualizarBotones();
}
