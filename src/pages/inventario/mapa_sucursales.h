#pragma once

// The "Mapa de sucursales" panel of the multi-branch board: the located
// branches of the chain on the map, and one pill per branch state in the
// state's colour.

#include "core/mapa_sucursales_pc.h"

#include <QWidget>

class IndicadorProgreso;
class PcDashboardPage;
class QPushButton;
class QVBoxLayout;

class MapaSucursalesPanel final : public QWidget {
    Q_OBJECT
public:
    explicit MapaSucursalesPanel(PcDashboardPage &pagina, QWidget *parent = nullptr);

    // The map, or the "Sin ubicaciones" card.
    QWidget *area() const { return _area; }
    QWidget *pastillas() const { return _pastillas; }
    QPushButton *actualizar() const { return _actualizar; }

private:
    void refrescar();
    void construirMapa();
    void construirPastillas();

    PcDashboardPage &_pagina;
    QPushButton *_actualizar;
    IndicadorProgreso *_cargando;
    QVBoxLayout *_cajaMapa;
    QVBoxLayout *_cajaPastillas;
    QWidget *_area = nullptr;
    QWidget *_pastillas = nullptr;
    sucursales::PuntosMapaPc _puntos;
    bool _conPuntos = false;
    Json _estados;
};

QWidget *_mapaCadenaPcPanel(PcDashboardPage &pagina);
