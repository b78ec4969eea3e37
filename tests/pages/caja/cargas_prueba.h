#pragma once

// Two overlapping loads of a record page, for the tests that the newest one
// wins whichever reply ends last: the old one is held at the stand-in, the
// server's answer changes, a new one starts, and the two end in the order
// the row asks.

#include "support/stand_in_server.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <functional>

namespace cargasprueba {

// The two orders, as the column "viejaTerminaDespues".
inline void ordenes() {
    QTest::addColumn<bool>("viejaTerminaDespues");
    QTest::newRow("la vieja termina despues") << true;
    QTest::newRow("la vieja termina antes") << false;
}

// Runs both loads to their end. False when a step did not happen, or when
// the old reply, ending first, put an end to the page's loading.
inline bool solapadas(StandInServer &server, const QString &ruta, bool viejaTerminaDespues,
                      const std::function<QCoro::Task<>()> &cargar, const std::function<bool()> &cargando,
                      const std::function<void()> &cambiarServidor) {
    const auto retenidas = [&](int cuantas) {
        return QTest::qWaitFor([&] { return server.heldCount(ruta) == cuantas; }, 10000);
    };
    server.hold(ruta);
    QCoro::Task<> vieja = cargar();
    if (!retenidas(1))
        return false;
    cambiarServidor();
    if (viejaTerminaDespues) {
        server.stopHolding(ruta);
        QCoro::waitFor(cargar());
        if (!server.release(ruta))
            return false;
        QCoro::waitFor(std::move(vieja));
        return !cargando();
    }
    QCoro::Task<> nueva = cargar();
    if (!retenidas(2) || !server.release(ruta))
        return false;
    QCoro::waitFor(std::move(vieja));
    if (!cargando() || !server.release(ruta))
        return false;
    QCoro::waitFor(std::move(nueva));
    return !cargando();
}

} // namespace cargasprueba
