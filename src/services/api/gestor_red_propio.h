#pragma once

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

// A network manager for a request of its own (none of the shared client's
// headers), as a child of the application. A coroutine still waiting on its
// reply when the window closes is never resumed nor destroyed: a manager
// held in it by value outlived the application with its HTTP thread, which
// then posted into the window's thread as it was torn down, and on Windows
// was cut mid-work as the process ended. The program's end deletes the
// application's managers (salida::terminarPrograma), their replies aborted
// and their threads joined; otherwise it goes with its holder.
class GestorRedPropio final {
public:
    GestorRedPropio() : _gestor(new QNetworkAccessManager(QCoreApplication::instance())) {}
    ~GestorRedPropio() { delete _gestor.data(); }
    GestorRedPropio(const GestorRedPropio &) = delete;
    GestorRedPropio &operator=(const GestorRedPropio &) = delete;

    QNetworkAccessManager *operator->() const { return _gestor.data(); }

private:
    QPointer<QNetworkAccessManager> _gestor;
};
