#pragma once

// The dashboard's reading of the published update and the manual update
// from the configuration view. One read at a time; the state keeps what was
// read (versionPublicada, revisandoVersion, errorVersion), so the view shows
// it whenever it is rebuilt.

#include <QCoro/QCoroTask>
#include <QObject>

class PcDashboardPage;

class VersionPc final : public QObject {
    Q_OBJECT
public:
    explicit VersionPc(PcDashboardPage &pagina);

    // The installed program, as the updater compares it.
    static QString versionInstalada();

    QCoro::Task<> cargarVersionPcPublicada(bool mostrarMensaje = false);
    QCoro::Task<> actualizarPcDesdeConfiguracion();

private:
    bool sigueMostrado() const;

    PcDashboardPage &_pagina;
};
