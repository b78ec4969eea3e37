/*
 * Draws the sales summary of the home page from the dashboard's state. The constructor builds the
 * fixed frame, with its title and the button to the reports section, around an empty container.
 * refrescar fills that container and replaces its whole content whenever the state reports a
 * change in its cash part. No figure is kept here: each refresh reads them again from the state.
 */
#include "pages/venta/inicio_reportes_graficas.h"

#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "widgets/dashboard_kit.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// _contenido gets its layout before the first refrescar, which relies on finding one there.
InicioReportesGraficas::InicioReportesGraficas(PcDashboardPage &pagina, QWidget *parent)
    : QWidget(parent), _pagina(pagina) {
    setObjectName(QStringLiteral("inicioReportesGraficas"));
    auto *abrir = new QPushButton(QStringLiteral("Abrir reportes"));
    abrir->setObjectName(QStringLiteral("abrirReportes"));
    abrir->setFlat(true);
    abrir->setAutoDefault(false);
    abrir->setCursor(Qt::PointingHandCursor);
    abrir->setStyleSheet(QStringLiteral("QPushButton { color: #2563EB; font-weight: 600; }"));
    iconos::ponerEn(abrir, iconos::grafica, QColor(paleta::azul), 16);
    connect(abrir, &QPushButton::clicked, this, [this] { _pagina.cambiarSeccion(PcSection::reportes); });

    _contenido = new QWidget;
    auto *cuerpo = new QVBoxLayout(_contenido);
    cuerpo->setContentsMargins(0, 0, 0, 0);
    auto *panel = new dashboard::Panel(QStringLiteral("Resumen de ventas y graficas"), _contenido, abrir);
    auto *marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(panel);
    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        if (partes & PcDashboardPageState::Parte::caja)
            refrescar();
    });
    // The signal tells of later changes, so the first content has to be drawn by hand.
    refrescar();
}

// Rebuilds instead of updating, so no pointers to the chart or the pills are kept between calls.
void InicioReportesGraficas::refrescar() {
    QLayout *cuerpo = _contenido->layout();
    // takeAt returns null once the layout is empty, which ends the loop; on the first call that
    // happens at once.
    while (QLayoutItem *item = cuerpo->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Taking the item out of the layout leaves the widget a visible child of _contenido,
            // and deleteLater waits for the event loop. Hiding it keeps the old content from
            // showing over the new.
            w->hide();
            w->deleteLater();
        }
        // takeAt passes ownership of the item to the caller; deleting it does not delete its
        // widget.
        delete item;
    }
    const PcDashboardPageState &e = _pagina.estado();

    auto *parteGrafica = new QWidget;
    auto *columnaGrafica = new QVBoxLayout(parteGrafica);
    columnaGrafica->setContentsMargins(0, 0, 0, 0);
    columnaGrafica->setSpacing(12);
    auto *grafica = new dashboard::BarsChart(dashboard::_chartValues(e.historialVentas));
    grafica->setObjectName(QStringLiteral("graficaInicio"));
    grafica->setFixedHeight(250);
    columnaGrafica->addWidget(grafica);
    auto *pildoras = new QWidget;
    auto *filaPildoras = new QHBoxLayout(pildoras);
    filaPildoras->setContentsMargins(0, 0, 0, 0);
    filaPildoras->setSpacing(8);
    // Captures the row by reference, which is enough because it is called just within this
    // function.
    const auto pildora = [&filaPildoras](const QString &texto, const QString &nombre, QRgb color) {
        auto *p = new dashboard::StatusPill(texto, QColor(color));
        p->setObjectName(nombre);
        filaPildoras->addWidget(p);
    };
    pildora(QStringLiteral("Total ") + e.ventasHoy().texto(), QStringLiteral("pildoraTotalHoy"), paleta::azul);
    pildora(QStringLiteral("Promedio ") + e.ticketPromedioHoy().texto(), QStringLiteral("pildoraPromedioHoy"),
            paleta::verde);
    pildora(QString::number(e.ticketsHoy()) + QStringLiteral(" tickets"), QStringLiteral("pildoraTicketsHoy"),
            paleta::ambar);
    // The stretch takes the spare width, so the pills keep their size at the left.
    filaPildoras->addStretch(1);
    columnaGrafica->addWidget(pildoras);

    auto *partePagos = new QWidget;
    auto *columnaPagos = new QVBoxLayout(partePagos);
    columnaPagos->setContentsMargins(0, 0, 0, 0);
    columnaPagos->setSpacing(12);
    auto *titulo = new QLabel(QStringLiteral("Metodos de pago hoy"));
    titulo->setStyleSheet(QStringLiteral("color: #0F172A; font-weight: 800;"));
    columnaPagos->addWidget(titulo);
    columnaPagos->addWidget(dashboard::filasMetodosPago(e.metodosPagoHoy()));
    columnaPagos->addStretch(1);

    auto *division = new QWidget;
    // corteLado is the width at which the two parts go from stacked to side by side.
    auto *fila = new FilaAdaptable(corteLado, division);
    fila->setEspacios(18, 18);
    fila->setAlineacionFila(Qt::AlignTop);
    fila->agregar(parteGrafica, 3);
    fila->agregar(partePagos, 2);
    cuerpo->addWidget(division);
}

// The widget has no parent yet; the caller takes it over by placing it.
QWidget *_inicioReportesGraficas(PcDashboardPage &pagina) { return new InicioReportesGraficas(pagina); }
