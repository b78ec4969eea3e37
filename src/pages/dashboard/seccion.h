#pragma once

// What every section of the dashboard is built on: the page and its one
// state, and a refresh at every change of a part of that state it shows
// (every part unless it says otherwise). A section lives while
// it is the one shown; the content area builds a new one when it shows again.

#include "core/json.h"
#include "pages/dashboard/state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class PcDashboardPage;

namespace dashboard {
class HeroPanel;
}

class PcDashboardSeccion : public QWidget {
    Q_OBJECT
public:
    explicit PcDashboardSeccion(PcDashboardPage &pagina, QWidget *parent = nullptr);

protected:
    PcDashboardPage &pagina() const { return _pagina; }
    PcDashboardPageState &estado() const;

    // Called after a change of one of the parts the section shows;
    // partesCambiadas() says which ones changed.
    virtual void refrescar() {}
    void mostrarPartes(PcDashboardPageState::Partes partes) { _partes = partes; }
    PcDashboardPageState::Partes partesCambiadas() const { return _cambiadas; }

    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    // The popup of this section's drop-down the user has open, else null.
    QWidget *listaAbierta() const;

    PcDashboardPage &_pagina;
    PcDashboardPageState::Partes _partes = PcDashboardPageState::todo();
    PcDashboardPageState::Partes _cambiadas = PcDashboardPageState::todo();
    // What changed while a drop-down was open, shown once it closes.
    PcDashboardPageState::Partes _aplazadas;
    QPointer<QWidget> _listaVigilada;
};

// A section whose own view is not built yet: its header, with a badge that
// counts the records of its list the top-bar search lets through (or a fixed
// text when it has no list).
class SeccionProvisional : public PcDashboardSeccion {
    Q_OBJECT
public:
    struct Forma {
        QString titulo;
        QString subtitulo;
        Json PcDashboardPageState::*lista = nullptr;
        QString nombreRegistros; // "productos": the badge reads "3 productos"
        QString badgeFijo;       // without a list
    };

    SeccionProvisional(PcDashboardPage &pagina, Forma forma, QWidget *parent = nullptr);

    dashboard::HeroPanel *encabezado() const { return _encabezado; }
    QString textoBadge() const;

protected:
    void refrescar() override;

private:
    QString badgeActual() const;

    Forma _forma;
    dashboard::HeroPanel *_encabezado;
};
