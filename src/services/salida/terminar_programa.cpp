#include "services/salida/terminar_programa.h"

#include "core/aparte.h"
#include "services/almacenes/local_db.h"
#include "services/api/hilo_red.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThreadPool>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace salida {

void terminarPrograma() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Replies taken in there land on this thread: the network thread goes
    // first, its replies aborted on it, and starts no more.
    red::detener();
    // The managers of this thread go now too, their replies aborted and the
    // thread each one keeps for HTTP joined, not with the application.
    qDeleteAll(app->findChildren<QNetworkAccessManager *>(Qt::FindDirectChildrenOnly));
    // Then whatever the pool still runs or holds: decodes, frees, and the
    // store writes asked of it.
    aparte::piscina().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    // Each store closes on this thread, its last write whole on disk.
    LocalDb::cerrarTodas();
}

int terminarProceso(int codigo) {
#ifdef Q_OS_WIN
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(codigo));
#endif
    return codigo;
}

} // namespace salida
