/*
 * Builds the panels under the sale and decides which of them the current user gets.
 * PanelesInferioresVenta asks the permissions once, creates the matching panels through their
 * factory functions and puts them in one FilaAdaptable, whose threshold decides between row and
 * column. ResumenDiaPanel creates its labels once and rewrites their texts when the cash part of
 * the state changes. The returns panel shows no figures and just opens another page.
 */
#include "pages/venta/paneles_dia_venta.h"

#include "core/tarea_vigilada.h"
#include "pages/caja/cancelaciones_page.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/corte_caja_panel.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/dashboard_kit.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/iconos.h"
#include "widgets/marco_seccion.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// A row of the day summary: the label at the left, the value at the right.
QLabel *fila(QVBoxLayout *columna, const QString &etiqueta, const QString &nombre, const QColor &color,
             bool enfasis = false) {
    // The value label is returned so that the caller can fill it; the constructor below keeps
    // those that refrescar rewrites. The stretch of 1 on the label pushes the value to the right
    // edge.
    auto *renglon = new QHBoxLayout;
    auto *texto = etiquetaTextoPlano(etiqueta);
    texto->setStyleSheet(enfasis ? QStringLiteral("color: #0F172A; font-weight: 800;")
                                 : QStringLiteral("color: #64748B; font-weight: 600;"));
    renglon->addWidget(texto, 1);
    auto *valor = etiquetaTextoPlano(QString());
    valor->setObjectName(nombre);
    valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // color.name() gives the #RRGGBB form that the style sheet takes, so an alpha in the colour
    // would be lost.
    valor->setStyleSheet(QStringLiteral("color: %1; font-weight: %2;")
                             .arg(color.name(), enfasis ? QStringLiteral("900") : QStringLiteral("700")));
    renglon->addWidget(valor);
    columna->addLayout(renglon);
    return valor;
}

} // namespace

// The labels are created before the connection and the first refrescar, which writes through their
// pointers without a check.
ResumenDiaPanel::ResumenDiaPanel(PcDashboardPage &pagina, QWidget *parent) : QWidget(parent), _pagina(pagina) {
    setObjectName(QStringLiteral("panelResumenDia"));
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    _brutas = fila(columna, QStringLiteral("Ventas brutas"), QStringLiteral("ventasBrutasDia"), QColor(paleta::verde));
    fila(columna, QStringLiteral("Descuentos"), QStringLiteral("descuentosDia"), QColor(paleta::ambar))
        ->setText(Dinero().texto());
    fila(columna, QStringLiteral("Devoluciones"), QStringLiteral("devolucionesDia"), QColor(paleta::rojo))
        ->setText(Dinero().texto());
    auto *divisor = new QFrame;
    divisor->setFrameShape(QFrame::HLine);
    divisor->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    columna->addWidget(divisor);
    _netas = fila(columna, QStringLiteral("Ventas netas"), QStringLiteral("ventasNetasDia"), QColor(paleta::azul), true);
    _transacciones = fila(columna, QStringLiteral("Transacciones"), QStringLiteral("transaccionesDia"),
                          QColor(paleta::textoOscuro));
    _promedio = fila(columna, QStringLiteral("Ticket promedio"), QStringLiteral("ticketPromedioDia"),
                     QColor(paleta::textoOscuro));
    _ganancia = fila(columna, QStringLiteral("Ganancia estimada"), QStringLiteral("gananciaEstimadaDia"),
                     QColor(paleta::textoOscuro));
    auto *actualizar = dashboard::botonEncabezado(QStringLiteral("Actualizar"), QStringLiteral("actualizarResumenDia"),
                                                  iconos::actualizar);
    // Asks the page to load everything again and does not touch the labels. They change once the
    // state emits cambio with the caja part.
    connect(actualizar, &QPushButton::clicked, this, [this] { tareaVigilada(_pagina.ciclo().cargarTodo()); });
    auto *marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(new dashboard::Panel(QStringLiteral("Resumen del dia"), cuerpo, actualizar));
    // Changes in other parts are ignored, since the figures shown here are today's sales.
    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        if (partes & PcDashboardPageState::Parte::caja)
            refrescar();
    });
    // Fills the labels at once with what the state already holds; without it they would stay empty
    // until the next change.
    refrescar();
}

// Sets texts on existing labels, so it is cheap and can run as often as the state changes.
void ResumenDiaPanel::refrescar() {
    const PcDashboardPageState &e = _pagina.estado();
    // Cancelled and returned sales are already out of today's figures.
    const Dinero hoy = e.ventasHoy();
    _brutas->setText(hoy.texto());
    _netas->setText(hoy.texto());
    _transacciones->setText(QString::number(e.ticketsHoy()));
    _promedio->setText(e.ticketPromedioHoy().texto());
    _ganancia->setText(e.gananciaEstimadaHoy().texto());
}

QWidget *_ventasResumenDiaPcPanel(PcDashboardPage &pagina) { return new ResumenDiaPanel(pagina); }

// A plain Panel is enough here, as nothing in it depends on the state. The caller decides whether
// the user may see it.
QWidget *_ventasCancelacionesDevolucionesPcPanel(PcDashboardPage &pagina) {
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    auto *renglon = new QHBoxLayout;
    renglon->setSpacing(10);
    renglon->addWidget(iconos::etiqueta(iconos::devolucion, QColor(paleta::rojo), 22), 0, Qt::AlignTop);
    auto *texto = etiquetaTextoPlano(QStringLiteral("Busca una venta reciente para cancelar o devolver productos."));
    texto->setWordWrap(true);
    renglon->addWidget(texto, 1);
    columna->addLayout(renglon);
    auto *abrir = new QPushButton(QStringLiteral("Abrir devoluciones"));
    abrir->setObjectName(QStringLiteral("abrirDevoluciones"));
    abrir->setAutoDefault(false);
    abrir->setCursor(Qt::PointingHandCursor);
    abrir->setMinimumHeight(40);
    abrir->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #DC2626; border-radius: 10px; color: #DC2626;"
                                        " background: white; font-weight: 700; }"));
    iconos::ponerEn(abrir, iconos::recibo, QColor(paleta::rojo), 18);
    columna->addWidget(abrir);
    // cuerpo is the context object, so the connection ends with it. pagina is captured by
    // reference and must outlive the panel. Each click creates a new CancelacionesOperacionPage
    // and passes the permission as a function, not as a result computed when the panel was built.
    QObject::connect(abrir, &QPushButton::clicked, cuerpo,
                     [&pagina] { tareaVigilada(pagina.ciclo().abrirPaginaPc(new CancelacionesOperacionPage,
                                                                                  &permisos::puedeVenderPc)); });
    auto *panel = new dashboard::Panel(QStringLiteral("Cancelaciones y devoluciones"), cuerpo);
    panel->setObjectName(QStringLiteral("panelDevoluciones"));
    return panel;
}

// With ancho false the threshold is the largest int, a width no widget reaches, so the panels stay
// one under another. With ancho true they form a row from corteLado on.
PanelesInferioresVenta::PanelesInferioresVenta(PcDashboardPage &pagina, bool ancho, QWidget *parent)
    : QWidget(parent), _fila(new FilaAdaptable(ancho ? corteLado : std::numeric_limits<int>::max(), this)) {
    setObjectName(QStringLiteral("panelesInferioresVenta"));
    _fila->setEspacios(18, 18);
    _fila->setAlineacionFila(Qt::AlignTop);
    // The order of these blocks is the order on screen. Permissions are read here and not again,
    // so a change of user needs a new instance.
    if (permisos::puedeCorteCajaPc())
        _paneles << _corteCajaPcPanel(pagina);
    // Any one of the three permissions is enough.
    if (permisos::puedeVenderPc() || permisos::puedeCorteCajaPc() || permisos::puedeVerMovimientosPc())
        _paneles << _ventasCancelacionesDevolucionesPcPanel(pagina);
    // Added without a condition, so _paneles is never empty.
    _paneles << _ventasResumenDiaPcPanel(pagina);
    // All get the same weight of 1, however many there are.
    for (QWidget *p : _paneles)
        _fila->agregar(p, 1);
}

// Changes the threshold and keeps the panels, so what they hold survives a switch of layout. The
// comparison skips the call when nothing would change.
void PanelesInferioresVenta::setAncho(bool ancho) {
    const int corte = ancho ? corteLado : std::numeric_limits<int>::max();
    if (corte != _fila->corte())
        _fila->setCorte(corte);
}

// A single panel does not count as a row: a user with none of the permissions above has just the
// day summary, and this returns false at any width.
bool PanelesInferioresVenta::enFila() const { return _paneles.size() > 1 && _fila->enFila(); }

QWidget *_ventasPanelesInferioresPc(PcDashboardPage &pagina, bool ancho) {
    return new PanelesInferioresVenta(pagina, ancho);
}
