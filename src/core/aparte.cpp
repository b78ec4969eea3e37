#include "core/aparte.h"

#include <QCoreApplication>

namespace aparte {

namespace {

Q_GLOBAL_STATIC(QThreadPool, gPiscina)

// As Qt waits for its global pool: nothing of the pool's outlives the application.
void esperarPiscina() {
    gPiscina()->waitForDone();
}

} // namespace

QThreadPool &piscina() {
    static const bool conEspera = [] {
        gPiscina()->setObjectName(QStringLiteral("aparte"));
        qAddPostRoutine(esperarPiscina);
        return true;
    }();
    (void)conEspera;
    return *gPiscina();
}

} // namespace aparte
