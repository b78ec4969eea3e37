/*
 * Reads the published update into the dashboard's shared state and runs the manual update on top
 * of that reading. Both coroutines resume only after checking that this object still exists and
 * then that the page is still shown. State is written before the view is notified, and messages
 * come last.
 */
#include "pages/administracion/version_pc.h"

#include "core/app_config.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "services/actualizacion/pc_update_service.h"

#include <QPointer>

#include <exception>

VersionPc::VersionPc(PcDashboardPage &pagina) : QObject(&pagina), _pagina(pagina) {}

QString VersionPc::versionInstalada() {
    return AppConfig::versionCompleta();
}

bool VersionPc::sigueMostrado() const {
    return _pagina.ciclo().sigueMostrado();
}

QCoro::Task<> VersionPc::cargarVersionPcPublicada(bool mostrarMensaje) {
    PcDashboardPageState &estado = _pagina.estado();
    // The flag in the shared state makes a second call return at once while a read is running,
    // without queuing another.
    if (estado.revisandoVersion)
        co_return;
    const QPointer<VersionPc> yo(this);
    estado.revisandoVersion = true;
    estado.errorVersion.clear();
    estado.notificar(PcDashboardPageState::Parte::configuracion);
    try {
        std::optional<PcUpdateInfo> info = co_await PcUpdateService::obtenerVersionPublicada();
        if (!yo || !sigueMostrado())
            co_return;
        // An empty result also replaces the former reading, while an exception leaves the former
        // versionPublicada in place.
        estado.versionPublicada = info;
        estado.revisandoVersion = false;
        estado.errorVersion = info ? QString() : QStringLiteral("No se pudo leer la version publicada en la pagina.");
        estado.notificar(PcDashboardPageState::Parte::configuracion);
        if (!mostrarMensaje)
            co_return;
        if (!info)
            _pagina._snack(QStringLiteral("No se pudo consultar la version publicada."), true);
        else if (PcUpdateService::esActualizacionDisponible(*info))
            _pagina._snack(QStringLiteral("Actualizacion disponible: ") + info->version + QLatin1Char('+') +
                           QString::number(info->build) + QLatin1Char('.'));
        else
            _pagina._snack(QStringLiteral("Boticel PC ya esta actualizado."));
    } catch (const std::exception &e) {
        // The object may have gone during the wait, so yo is tested first: sigueMostrado() reaches
        // the page through this object.
        if (!yo || !sigueMostrado())
            co_return;
        estado.revisandoVersion = false;
        estado.errorVersion = QStringLiteral("No se pudo revisar la version: ") + QString::fromUtf8(e.what());
        estado.notificar(PcDashboardPageState::Parte::configuracion);
        if (mostrarMensaje)
            _pagina._snack(QStringLiteral("No se pudo revisar la version."), true);
    }
}

QCoro::Task<> VersionPc::actualizarPcDesdeConfiguracion() {
    const QPointer<VersionPc> yo(this);
    // A version already in the state is reused without a new request; the silent load leaves any
    // message to the checks below.
    if (!_pagina.estado().versionPublicada) {
        co_await cargarVersionPcPublicada(false);
        if (!yo)
            co_return;
    }
    if (!sigueMostrado())
        co_return;
    const std::optional<PcUpdateInfo> info = _pagina.estado().versionPublicada;
    if (!info) {
        _pagina._snack(QStringLiteral("No se pudo leer la actualizacion publicada."), true);
        co_return;
    }
    if (!PcUpdateService::esActualizacionDisponible(*info)) {
        _pagina._snack(QStringLiteral("Ya tienes la version mas reciente."));
        co_return;
    }
    // info is const, so a separate copy is needed to move into the dialog.
    PcUpdateInfo actualizacion = *info;
    co_await PcUpdateService::mostrarDialogoActualizacion(&_pagina, std::move(actualizacion));
    if (!yo || !sigueMostrado())
        co_return;
    // Started without awaiting, so this coroutine ends while the state is read again after the
    // dialog.
    tareaVigilada(cargarVersionPcPublicada(false));
}
