/*
 * Keeps a panel in step with the dashboard's state, with the map of the located branches above and
 * the state pills below. The constructor builds both once and then listens to the state's changes.
 * On a change, refrescar() compares what is drawn, kept in _puntos and _estados, with what the
 * state gives now, and rebuilds just the part that differs. The button asks the dashboard for a
 * new load, whose result comes back through the same change signal.
 */
#include "pages/inventario/mapa_sucursales.h"

#include "core/sucursales_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "widgets/dashboard_kit.h"
#include "widgets/flujo.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mapa/mapa_tiles.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Parte = PcDashboardPageState::Parte;

// Compares exactly and in order, so the same branches listed in another order count as a change.
// The sizes are tested first, which lets the loop use one index for both lists.
bool mismosPuntos(const sucursales::PuntosMapaPc &a, const sucursales::PuntosMapaPc &b) {
    if (a.etiquetas != b.etiquetas || a.puntos.size() != b.puntos.size())
        return false;
    for (qsizetype i = 0; i < a.puntos.size(); ++i) {
        if (a.puntos[i].latitud != b.puntos[i].latitud || a.puntos[i].longitud != b.puntos[i].longitud)
            return false;
    }
    return true;
}

} // namespace

MapaSucursalesPanel::MapaSucursalesPanel(PcDashboardPage &pagina, QWidget *parent) : QWidget(parent), _pagina(pagina) {
    setObjectName(QStringLiteral("panelMapaSucursales"));
    _actualizar = new QPushButton(QStringLiteral("Actualizar"));
    _actualizar->setObjectName(QStringLiteral("actualizarMapaSucursales"));
    _actualizar->setFlat(true);
    _actualizar->setAutoDefault(false);
    _actualizar->setCursor(Qt::PointingHandCursor);
    _actualizar->setStyleSheet(QStringLiteral("QPushButton { color: #2563EB; font-weight: 600; }"
                                              " QPushButton:disabled { color: #94A3B8; }"));
    auto *filaBoton = new QHBoxLayout(_actualizar);
    filaBoton->setContentsMargins(8, 0, 0, 0);
    _cargando = new IndicadorProgreso(16, QColor(paleta::azul), _actualizar);
    _cargando->setObjectName(QStringLiteral("cargandoMapaSucursales"));
    _cargando->setFixedSize(16, 16);
    _cargando->hide();
    filaBoton->addWidget(_cargando, 0, Qt::AlignLeft | Qt::AlignVCenter);
    filaBoton->addStretch(1);
    // Only starts the load. The spinner and the disabled button follow from cargandoMultisucursal
    // when the state reports a change.
    connect(_actualizar, &QPushButton::clicked, this,
            [this] { tareaVigilada(_pagina.ciclo().inventario().cargarMultisucursalPc(false)); });

    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    _cajaMapa = new QVBoxLayout;
    _cajaMapa->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(_cajaMapa);
    _cajaPastillas = new QVBoxLayout;
    _cajaPastillas->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(_cajaPastillas);

    auto *panel = new dashboard::Panel(QStringLiteral("Mapa de sucursales"), cuerpo, _actualizar);
    auto *marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(panel);

    // Changes of other parts are left out, which spares the comparisons in refrescar().
    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        if (partes & (Parte::inventario | Parte::carga))
            refrescar();
    });
    construirMapa();
    construirPastillas();
    refrescar();
}

// Keeps the points it draws in _puntos, since refrescar() compares against them. The old widget
// leaves the layout at once, but its deletion waits for the event loop.
void MapaSucursalesPanel::construirMapa() {
    _puntos = sucursales::puntosCadenaPc(_pagina.estado().listaSucursales);
    if (_area) {
        _cajaMapa->removeWidget(_area);
        _area->deleteLater();
    }
    _conPuntos = !_puntos.puntos.isEmpty();
    if (_conPuntos) {
        _area = _mapaSimplePc(_puntos.etiquetas, _puntos.puntos);
        // The cast gives null when _mapaSimplePc() returned another kind of widget, which then
        // simply goes without recordarEn().
        if (auto *vista = qobject_cast<MapaTiles *>(_area))
            vista->recordarEn(&_pagina.estado(), "cadena");
    } else {
        _area = new dashboard::EmptyState(iconos::mapa, QStringLiteral("Sin ubicaciones"),
                                          QStringLiteral("Agrega coordenadas a las sucursales para ver el mapa."));
        _area->setObjectName(QStringLiteral("mapaSinUbicaciones"));
    }
    _area->setFixedHeight(280);
    _cajaMapa->addWidget(_area);
}

// Replaces the whole row of pills, so a branch that is gone leaves none behind, and keeps the
// entries it drew in _estados for the comparison in refrescar().
void MapaSucursalesPanel::construirPastillas() {
    const PcDashboardPageState &e = _pagina.estado();
    _estados = sucursales::estadosSucursalesMultisucursalPc(e.tableroMultisucursal, e.listaSucursales);
    if (_pastillas) {
        _cajaPastillas->removeWidget(_pastillas);
        _pastillas->deleteLater();
    }
    _pastillas = new QWidget;
    _pastillas->setObjectName(QStringLiteral("estadosSucursales"));
    auto *flujo = new Flujo(8, _pastillas);
    for (const Json &entrada : _estados) {
        flujo->addWidget(new dashboard::StatusPill(sucursales::_nombreSucursalPc(entrada),
                                                   QColor(sucursales::colorEntradaEstadoPc(entrada))));
    }
    _cajaPastillas->addWidget(_pastillas);
}

void MapaSucursalesPanel::refrescar() {
    const PcDashboardPageState &e = _pagina.estado();
    // The map keeps where the user moved it while its points stay the same.
    if (!mismosPuntos(sucursales::puntosCadenaPc(e.listaSucursales), _puntos))
        construirMapa();
    // The contents are compared, so a new load that brings the same states leaves the pills as
    // they are.
    if (sucursales::estadosSucursalesMultisucursalPc(e.tableroMultisucursal, e.listaSucursales) != _estados)
        construirPastillas();
    _actualizar->setEnabled(!e.cargandoMultisucursal);
    _cargando->setVisible(e.cargandoMultisucursal);
    // The spinner lies inside the button, at the left, so the icon is taken off while it turns and
    // put back afterwards.
    if (e.cargandoMultisucursal)
        _actualizar->setIcon(QIcon());
    else
        iconos::ponerEn(_actualizar, iconos::actualizar, QColor(paleta::azul), 16);
}

// The panel comes without a parent, so the caller has to place it in a layout or give it one. It
// keeps a reference to the page and must not outlive it.
QWidget *_mapaCadenaPcPanel(PcDashboardPage &pagina) {
    return new MapaSucursalesPanel(pagina);
}
