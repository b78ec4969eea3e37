/*
 * Runs the dashboard's print jobs as coroutines: each raises the state's flag, hands the data to
 * the ticket service, waits, and reports a failure as a message on the page. The question after a
 * sale and the reprint both end in imprimirTicketPc, the first once the user accepts, the second
 * after fetching the sale and choosing between its values and the table row's. The page can go
 * away during a wait, so each method checks that this object still exists before it goes on, and
 * those that fetch or print also check that the page is still shown.
 */
#include "pages/dashboard/impresion_acciones.h"

#include "core/fechas.h"
#include "core/lectores.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_pc.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_ventas.h"
#include "services/impresion/ticket_print_service.h"
#include "services/sesion/permisos_pc.h"
#include "venta/registro_venta.h"
#include "widgets/dialogo_impresion_sistema.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/page_host.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>


using impresion::TicketPrintService;
using lectores::_texto;

namespace {

// Rethrows to recover the type, the one way to read a stored exception. The pointer must not be
// null; callers pass it from a catch block or after testing it.
QString textoExcepcion(std::exception_ptr excepcion) {
    try {
        std::rethrow_exception(excepcion);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

QLabel *etiquetaDialogo(const QString &texto, const QString &nombre, int puntos, bool negrita, QWidget *parent) {
    auto *l = new QLabel(texto, parent);
    l->setObjectName(nombre);
    // Plain text keeps Qt from reading markup characters in the text as rich text.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSize(puntos);
    f.setBold(negrita);
    l->setFont(f);
    return l;
}

QDialog *preguntaImpresion(QWidget *padre, int lineas, Dinero total, bool offline) {
    auto *dialogo = new QDialog(padre);
    dialogo->setObjectName(QStringLiteral("preguntaImprimirTicket"));
    const QString titulo = offline ? QStringLiteral("Venta guardada offline") : QStringLiteral("Venta registrada");
    dialogo->setWindowTitle(titulo);
    dialogo->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto *columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(24, 22, 24, 16);
    columna->setSpacing(14);
    columna->addWidget(etiquetaDialogo(titulo, QStringLiteral("tituloDialogo"), 16, true, dialogo));
    // The empty entries become blank lines when joined, which sets the counts apart from the
    // sentences around them.
    const QStringList texto = {offline ? QStringLiteral("Se guardo en esta PC para sincronizar despues.")
                                       : QStringLiteral("La venta quedo registrada."),
                               QString(),
                               QStringLiteral("Productos: ") + QString::number(lineas),
                               QStringLiteral("Total: ") + total.texto(),
                               QString(),
                               QStringLiteral("Quieres imprimir el ticket?")};
    columna->addWidget(etiquetaDialogo(texto.join(QLatin1Char('\n')), QStringLiteral("textoDialogo"), 11, false, dialogo));
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    QPushButton *no = botonDialogo(QStringLiteral("No"), QStringLiteral("no"), false, dialogo);
    QPushButton *imprimir = botonDialogo(QStringLiteral("Imprimir"), QStringLiteral("imprimir"), true, dialogo);
    iconos::ponerEn(imprimir, iconos::imprimir, Qt::white, 18);
    botones->addWidget(no);
    botones->addWidget(imprimir);
    columna->addLayout(botones);
    QObject::connect(no, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(imprimir, &QPushButton::clicked, dialogo, &QDialog::accept);
    return dialogo;
}

// The first of `claves` that is not null in the sale, else in the row.
const Json &deVentaOFila(const Json &venta, const Json &fila, std::initializer_list<const char *> claves) {
    // Only null falls through to the row: a 0 in the sale is a value and wins.
    const Json &enVenta = json::primeroNoNulo(venta, claves);
    return enVenta.is_null() ? json::primeroNoNulo(fila, claves) : enVenta;
}

} // namespace

// The state is the QObject parent and so destroys this object, while the page is held by plain
// reference; that is why the coroutines test a QPointer before using it.
ImpresionPc::ImpresionPc(PcDashboardPage &pagina)
    : QObject(&pagina.estado()), _pagina(pagina), _dialogo(std::make_shared<DialogoImpresionSistema>(&pagina)) {}

ImpresionPc::~ImpresionPc() = default;

ImpresionPc *ImpresionPc::deHost(const QWidget *dentro) {
    PageHost *host = PageHost::of(dentro);
    if (!host)
        return nullptr;
    // Returns the first dashboard among the host's pages, so a widget on a page pushed above it
    // reaches the same object and the same flag.
    for (QWidget *pagina : host->pages()) {
        if (auto *tablero = qobject_cast<PcDashboardPage *>(pagina))
            return &tablero->impresion();
    }
    return nullptr;
}

PcDashboardPageState &ImpresionPc::estado() const { return _pagina.estado(); }

bool ImpresionPc::sigueMostrado() const { return _pagina.ciclo().sigueMostrado(); }

// Changes the flag and notifies in one step, so what listens to the state learns of both the start
// and the end of a print.
void ImpresionPc::marcar(bool imprimiendo) {
    estado().imprimiendo = imprimiendo;
    estado().notificar();
}

void ImpresionPc::error(const QString &texto) { _snackVenta(&_pagina, texto, venta::Tono::error); }

QCoro::Task<> ImpresionPc::preguntarImprimirTicketPc(Json lineas, Json venta, qint64 ventaId, Dinero total,
                                                     bool ventaOffline) {
    // The sale's data are taken by value because they must live in the coroutine while the
    // question is open; a reference could outlast the caller's object.
    const QPointer<ImpresionPc> yo(this);
    QDialog *pregunta =
        preguntaImpresion(_pagina.window(), static_cast<int>(lectores::_lista(lineas).size()), total, ventaOffline);
    const int respuesta = co_await abrirYEsperar(pregunta);
    // The object is tested first, as the call below uses it; any result but Accepted ends without
    // printing.
    if (!yo || respuesta != QDialog::Accepted)
        co_return;
    co_await imprimirTicketPc(std::move(lineas), std::move(venta), ventaId, total, ventaOffline);
}

QCoro::Task<> ImpresionPc::imprimirTicketPc(Json lineas, Json venta, qint64 ventaId, Dinero total, bool ventaOffline,
                                            QDateTime fecha) {
    PcDashboardPageState &e = estado();
    // No wait lies between this test and raising the flag, so two requests cannot both pass it.
    if (e.imprimiendo)
        co_return;
    marcar(true);
    const QPointer<ImpresionPc> yo(this);
    const Json &registro = lectores::_map(venta);
    const QString metodo = _texto(json::campo(registro, "metodo_pago"), QStringLiteral("Efectivo"));
    const QString cliente =
        _texto(json::primeroNoNulo(registro, {"cliente_nombre", "cliente"}), QStringLiteral("Cliente general"));
    // Held by the print itself: a dialog swapped meanwhile still ends it.
    std::shared_ptr<impresion::DialogoImpresionPdf> dialogo = _dialogo;
    // The failure is stored rather than reported in the handler, so success and failure go through
    // the same check below before the page is touched.
    std::exception_ptr fallo;
    try {
        auto impresion = TicketPrintService::imprimirTicketVenta(*dialogo, cliente, e.configuracionFarmacia,
                                                                 e._configImpresionPcJson(), metodo,
                                                                 lectores::_lista(lineas), ventaId, total,
                                                                 ventaOffline, fecha, venta::anulacionVenta(registro));
        co_await impresion;
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!yo || !sigueMostrado())
        co_return;
    if (fallo)
        error(QStringLiteral("No se pudo imprimir ticket: ") + textoExcepcion(fallo));
    marcar(false);
}

QCoro::Task<> ImpresionPc::reimprimirVentaPc(Json fila) {
    using permisos::tienePermisoPc;
    // Any one of the three permissions is enough; the refusal needs all of them missing.
    if (!tienePermisoPc(QStringLiteral("puede_ver_movimientos")) && !tienePermisoPc(QStringLiteral("puede_corte_caja")) &&
        !tienePermisoPc(QStringLiteral("puede_ver_reportes"))) {
        error(QStringLiteral("No tienes permiso para reimprimir ventas."));
        co_return;
    }
    const Json &renglon = lectores::_map(fila);
    // The folio counts only when there is no "id" at all.
    const qint64 id = lectores::_entero(json::primeroNoNulo(renglon, {"id", "folio"}));
    // An id of 0 is not null, so it does not give way to the folio: id 0 with folio 52 stops here,
    // while a null id with folio 52 goes on with 52.
    if (id <= 0) {
        error(QStringLiteral("Esta venta no tiene folio para reimprimir."));
        co_return;
    }
    // Tested after the permission and the folio, so those two messages appear even while another
    // print runs.
    if (estado().imprimiendo)
        co_return;
    marcar(true);
    const QPointer<ImpresionPc> yo(this);
    auto pedido = ApiService::obtenerDetalleVenta(id);
    const Json detalle = co_await pedido;
    if (!yo || !sigueMostrado())
        co_return;
    // Declared outside the try because the print call after it needs them.
    Json venta;
    Json lineas = Json::array();
    Dinero total;
    QDateTime fecha;
    try {
        venta = lectores::_map(json::campo(detalle, "venta"));
        // With no sale in the detail the row takes its place, and payment method and client are
        // then read from the row as well.
        if (venta.empty())
            venta = renglon;
        for (const Json &l : lectores::_lista(json::campo(detalle, "productos")))
            lineas.push_back(lectores::_map(l));
        // The sale's two keys are tried before the row's: a sale with a null total_con_impuesto
        // and a total of 116 gives 116, whatever the row says.
        total = Dinero::leer(deVentaOFila(venta, renglon, {"total_con_impuesto", "total"}));
        // The sale's own date, not the time of the reprint.
        const QStringList claves = {QStringLiteral("fecha"), QStringLiteral("created_at")};
        // Falls from the sale's date to the row's and then to a null date, which stands for the
        // time of printing.
        fecha = fechas::_fechaItem(venta, claves).value_or(fechas::_fechaItem(renglon, claves).value_or(QDateTime()));
    } catch (...) {
        marcar(false);
        error(QStringLiteral("No se pudo reimprimir venta: ") + textoExcepcion(std::current_exception()));
        co_return;
    }
    // Has to come before the print: imprimirTicketPc returns silently when it finds the flag
    // raised, and raises it again itself.
    marcar(false);
    // A warning and not a stop: the values chosen above still go to the printer.
    if (!ApiService::okVerdadero(detalle))
        _snackVenta(&_pagina, QStringLiteral("Detalle de la venta no disponible; se imprime con los datos de la tabla."),
                    venta::Tono::aviso);
    co_await imprimirTicketPc(std::move(lineas), std::move(venta), id, total, false, fecha);
}

QCoro::Task<> ImpresionPc::imprimirResumenCortePc() {
    if (!permisos::tienePermisoPc(QStringLiteral("puede_corte_caja"))) {
        error(QStringLiteral("No tienes permiso para imprimir cortes."));
        co_return;
    }
    PcDashboardPageState &e = estado();
    if (e.imprimiendo)
        co_return;
    marcar(true);
    const QPointer<ImpresionPc> yo(this);
    std::shared_ptr<impresion::DialogoImpresionPdf> dialogo = _dialogo;
    // An unset callback would throw when called, so it is tested first. The notes are read before
    // the wait, as they stand when the print is asked for.
    const QString observaciones = observacionesCorte ? observacionesCorte().trimmed() : QString();
    std::exception_ptr fallo;
    try {
        auto impresion = TicketPrintService::imprimirCorteCaja(*dialogo, e.configuracionFarmacia,
                                                               e._configImpresionPcJson(), observaciones,
                                                               e.resumenCorteHoy, e.ventasHoyLista());
        co_await impresion;
    } catch (...) {
        fallo = std::current_exception();
    }
    // Same rule as for the ticket: after the wait, the object and the page are checked before the
    // message or the flag.
    if (!yo || !sigueMostrado())
        co_return;
    if (fallo)
        error(QStringLiteral("No se pudo imprimir corte: ") + textoExcepcion(fallo));
    marcar(false);
}
