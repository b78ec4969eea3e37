#pragma once

// The lower panels of the sales section: the cash closing, the returns
// shortcut and the day summary, side by side in the wide layout from 1200 of
// width, else one under another.

#include <QWidget>

class PcDashboardPage;
class QLabel;

class ResumenDiaPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ResumenDiaPanel(PcDashboardPage &pagina, QWidget *parent = nullptr);

private:
    void refrescar();

    PcDashboardPage &_pagina;
    QLabel *_brutas;
    QLabel *_netas;
    QLabel *_transacciones;
    QLabel *_promedio;
    QLabel *_ganancia;
};

class PanelesInferioresVenta final : public QWidget {
    Q_OBJECT
public:
    PanelesInferioresVenta(PcDashboardPage &pagina, bool ancho, QWidget *parent = nullptr);

    static constexpr int corteLado = 1200;
    // The sales section in its wide layout.
    void setAncho(bool ancho);
    // Whether the panels stand side by side now.
    bool enFila() const;
    QList<QWidget *> paneles() const { return _paneles; }

private:
    QList<QWidget *> _paneles;
    class FilaAdaptable *_fila;
};

QWidget *_ventasResumenDiaPcPanel(PcDashboardPage &pagina);
QWidget *_ventasCancelacionesDevolucionesPcPanel(PcDashboardPage &pagina);
QWidget *_ventasPanelesInferioresPc(PcDashboardPage &pagina, bool ancho);
