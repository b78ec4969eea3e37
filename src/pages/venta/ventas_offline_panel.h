#pragma once

// The panel "Ventas offline pendientes" of the sales section: one row per
// sale the store still holds for this pharmacy, in queue order, with
// "Sincronizar" in its header; a sale the server refused shows its reason
// and a button to try it again. Hidden while the queue is empty.

#include "core/json.h"

#include <QWidget>

class PcDashboardPage;
class QVBoxLayout;

class VentasOfflinePanel final : public QWidget {
    Q_OBJECT
public:
    explicit VentasOfflinePanel(PcDashboardPage &pagina, QWidget *parent = nullptr);

private:
    void refrescar();

    PcDashboardPage &_pagina;
    QWidget *_accion;
    QVBoxLayout *_filas;
    Json _mostrada;
    bool _sincronizandoMostrado = false;
    bool _lleno = false;
};
