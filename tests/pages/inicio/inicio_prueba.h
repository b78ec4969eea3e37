#pragma once

// What the start tests share: fresh preferences and an empty secure store for
// each test, nobody signed in, a way to install the PC as the login page
// leaves it (with the sign-in's token attributed to its user), and helpers to
// find the dialogs and pages a user would see.

#include "core/app_config.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "services/sesion/pines_locales.h"
#include "services/almacenes/preferencias.h"
#include "support/almacenes_prueba.h"
#include "support/test_env.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace inicio_prueba {

inline Json j(const char *texto) {
    return Json::parse(texto);
}

using Almacenes = pruebas::Almacenes;
using pruebas::FalloAlmacenSeguro;

// Installs the PC as a sign-in of `owner` leaves it, with `token` stored as
// that user's.
inline void instalarConLogin(const Json &owner, const QString &token = QStringLiteral("token-del-owner")) {
    QCoro::waitFor(AuthSessionStorage::saveToken(token));
    ApiService::aplicarUsuarioActual(owner);
    QCoro::waitFor(FarmaciaSesionService::guardarInstalacionDesdeLogin(Json{{"ok", true}, {"usuario", owner}}));
    ApiService::aplicarUsuarioActual(Json());
}

inline bool tokenDe(const Json &usuario) {
    return QCoro::waitFor(FarmaciaSesionService::tieneTokenDeUsuario(usuario));
}

// The dialog of that name shown anywhere, or null.
inline QDialog *dialogoVisible(const QString &nombre) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == nombre && d->isVisible())
            return d;
        for (auto *d : w->findChildren<QDialog *>(nombre)) {
            if (d->isVisible())
                return d;
        }
    }
    return nullptr;
}

inline QString textoSnack(const QWidget *ancla) {
    const SnackBar *barra = SnackBar::currentOn(ancla);
    return barra ? barra->texto() : QString();
}

inline QColor fondoSnack(const QWidget *ancla) {
    const SnackBar *barra = SnackBar::currentOn(ancla);
    return barra ? barra->fondo() : QColor();
}

} // namespace inicio_prueba
