#pragma once

// The home panel "Resumen de ventas y graficas": the sales chart with
// today's total, average and tickets, and today's payment groups beside it
// from 700 of width, else under it.

#include <QWidget>

class PcDashboardPage;

class InicioReportesGraficas final : public QWidget {
    Q_OBJECT
public:
    explicit InicioReportesGraficas(PcDashboardPage &pagina, QWidget *parent = nullptr);

    static constexpr int corteLado = 700;

private:
    void refrescar();

    PcDashboardPage &_pagina;
    QWidget *_contenido = nullptr;
};

QWidget *_inicioReportesGraficas(PcDashboardPage &pagina);
