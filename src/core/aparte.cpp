#include "core/aparte.h"

#include <QCoreApplication>

namespace aparte {

namespace {

Q_GLOBAL_STATIC(QThreadPool, gPiscina)
Q_GLOBAL_STATIC(QThreadPool, gCarrilImagenes)

// Two pictures decode at once: each is bounded in memory and time, and
// the lane keeps them from the cores the pool's work needs.
constexpr int kHilosImagenes = 2;

// As Qt waits for its global pool: nothing of the pools' outlives the application.
void esperarPiscina() {
    gPiscina()->waitForDone();
}

void esperarCarrilImagenes() {
    gCarrilImagenes()->waitForDone();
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

QThreadPool &carrilImagenes() {
    static const bool conEspera = [] {
        gCarrilImagenes()->setObjectName(QStringLiteral("imagenes"));
        gCarrilImagenes()->setMaxThreadCount(kHilosImagenes);
        qAddPostRoutine(esperarCarrilImagenes);
        return true;
    }();
    (void)conEspera;
    return *gCarrilImagenes();
}

} // namespace aparte
