#pragma once

// The dashboard's content area: a spinner while the first full load runs
// (later loads refresh the section in place), else the
// load-error view when the last load failed, else the current section, or
// the refusal view when the user may not open it. The view is built anew
// only when what is shown changes; a section refreshes itself meanwhile.

#include "core/pc_section.h"

#include <QPointer>
#include <QWidget>

class PcDashboardPage;
class QVBoxLayout;

// A blue ring turning while it is shown.
class IndicadorCarga final : public QWidget {
    Q_OBJECT
public:
    explicit IndicadorCarga(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _angulo = 0;
    int _reloj = 0;
};

class PcDashboardContenido final : public QWidget {
    Q_OBJECT
public:
    enum class Vista { Cargando, Error, SinPermiso, Seccion };

    explicit PcDashboardContenido(PcDashboardPage &pagina, QWidget *parent = nullptr);

    Vista vista() const { return _vista; }
    PcSection seccion() const { return _seccion; }
    QWidget *actual() const { return _actual; }

    void actualizar();

private:
    QWidget *construir();
    QWidget *_cargandoView();
    QWidget *_errorView();
    QWidget *_sinPermisoPcView(PcSection seccion);

    PcDashboardPage &_pagina;
    QVBoxLayout *_columna;
    QPointer<QWidget> _actual;
    Vista _vista = Vista::Cargando;
    PcSection _seccion = PcSection::inicio;
    QString _error;
    bool _seccionCargada = false;
};
