#pragma once

// The panel "Corte de caja" of the sales section: today's cash figures, the
// closing notes, the closing and its ticket. It shows what the dashboard's
// state holds and refreshes when the cash part of the state changes.

#include <QColor>
#include <QWidget>

#include <optional>
#include <utility>

class IndicadorProgreso;
class PcDashboardPage;
class QLabel;
class QLineEdit;
class QPushButton;

class CorteCajaPanel final : public QWidget {
    Q_OBJECT
public:
    explicit CorteCajaPanel(PcDashboardPage &pagina, QWidget *parent = nullptr);

    // The value label of a figure ("Ventas", "Caja", "Efectivo", "Pend.") and its colour.
    QLabel *valor(const QString &figura) const;
    static QColor colorDe(const QLabel *valor);

private:
    void refrescar();

    PcDashboardPage &_pagina;
    QLabel *_ventas;
    QLabel *_caja;
    QLabel *_efectivo;
    QLabel *_pendientes;
    QWidget *_cajaPendientes;
    QLineEdit *_observaciones;
    QWidget *_aviso;
    QLabel *_textoAviso;
    QPushButton *_imprimir;
    IndicadorProgreso *_imprimiendo;
    QPushButton *_cerrar;
    IndicadorProgreso *_cerrando;
    // What the print and close buttons show: printing, and the closing's state.
    enum class Botones { abierta, cerrando, cerrada };
    std::optional<std::pair<bool, Botones>> _botonesMostrados;
};

QWidget *_corteCajaPcPanel(PcDashboardPage &pagina);
