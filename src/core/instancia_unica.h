#pragma once

// One program per user at a time: a lock file in the data folder says that a
// program runs, and a local socket that only the same user may use lets a
// second start ask the running one to bring its window to the front before
// the second one exits. Two programs would also upload the same queued sales.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

class InstanciaUnica final : public QObject {
    Q_OBJECT
public:
    // `carpeta`: the program's data folder (created when missing).
    explicit InstanciaUnica(const QString &carpeta, QObject *parent = nullptr);
    ~InstanciaUnica() override;

    // True for the one program that may run: the lock is held and the socket
    // listens. False while another program of this user holds the lock. A
    // folder where no lock can be made does not stop the program.
    bool tomar();

    // For a second start: asks the running program to show itself; then
    // avisoTerminado, once the message went out, failed or ran out of time.
    void avisarALaPrimera();

    // Whether the process at the other end of a connected local socket runs
    // as this process's user (where the system tells; elsewhere the socket's
    // own access rights keep other users out).
    static bool mismoUsuario(qintptr descriptor);

    QString nombreServidor() const { return _nombre; }

Q_SIGNALS:
    // A second start of this user asked for the window.
    void mostrarPedido();
    void avisoTerminado();

private:
    void atenderConexion();
    void terminarAviso();

    QString _carpeta;
    QString _nombre;
    std::unique_ptr<QLockFile> _candado;
    QLocalServer *_servidor = nullptr;
    bool _avisoTerminado = false;
};
