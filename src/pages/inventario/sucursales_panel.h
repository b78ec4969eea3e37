#pragma once

// The "Sucursales" panel of the multi-branch board: the chain's branches
// with their state, address, manager and products, the branch inventory for
// every board user, and for chain administrators the editor and the
// activation of each branch (one board action at a time).

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class PcDashboardPage;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;

class SucursalesPanel final : public QWidget {
    Q_OBJECT
public:
    explicit SucursalesPanel(PcDashboardPage &pagina, QWidget *parent = nullptr);

    static constexpr int maximoFilas = 80;
    QWidget *tabla() const { return _tabla; }
    QPushButton *nueva() const { return _nueva; }
    // The activation buttons of the rows shown.
    QList<QAbstractButton *> botonesActivacion() const;

private:
    void construirTabla();
    void refrescar();
    // No board action runs and the branch's activation waits for nothing.
    bool activacionLibre(qint64 id) const;

    PcDashboardPage &_pagina;
    QPushButton *_nueva;
    QVBoxLayout *_cuerpo;
    QWidget *_tabla = nullptr;
    Json _mostradas;
    QString _busqueda;
    bool _administra = false;
};

// Activates an inactive branch or deactivates an active one; nothing unless
// the user is a chain administrator, no board action runs and the branch's
// last activation is settled. Completes once the server answered and the
// reloads are done (AccionesMultisucursalPc).
QCoro::Task<> alternarSucursalActivaPc(PcDashboardPage &pagina, Json sucursal);

QWidget *_sucursalesCadenaPcPanel(PcDashboardPage &pagina);
