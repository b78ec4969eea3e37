#pragma once

// One program per user at a time: a lock file in the data folder says that a
// program runs, and a local socket that only the same user may use lets a
// second start ask the running one to bring its window to the front before
// the second one exits. Two programs would also upload the same queued sales.
// A lock that no live process holds (an empty or broken file, one a program
// that died left, a name that is no plain small file) is taken over; one
// that cannot be taken for any other reason stops the start, so that two
// programs never run side by side.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

class InstanciaUnica final : public QObject {
    Q_OBJECT
public:
    enum class Arranque {
        propia,      // this program runs: the lock is held
        otraAvisada, // another program of this user runs and was asked for its window
        bloqueada,   // a lock that cannot be taken over, held by a program that does not answer
    };
    Q_ENUM(Arranque)

    // `carpeta`: the program's data folder (created when missing).
    explicit InstanciaUnica(const QString &carpeta, QObject *parent = nullptr);
    ~InstanciaUnica() override;

    // True for the one program that may run: the lock is held and the socket
    // listens. False while another process holds the lock, and when no lock
    // can be made (a read-only folder, a name the system will not free).
    bool tomar();

    // For a second start: asks the running program to show itself; then
    // avisoTerminado, once it answered, or the message failed or ran out of
    // time.
    void avisarALaPrimera();

    // The whole start: takes the lock, or asks its holder for its window and
    // takes the lock over when nobody answers. `decidido` tells the outcome,
    // once (before this returns when the lock was free).
    void arrancar();

    // Whether the process at the other end of a connected local socket runs
    // as this process's user (where the system tells; elsewhere the socket's
    // own access rights keep other users out).
    static bool mismoUsuario(qintptr descriptor);

    QString nombreServidor() const { return _nombre; }
    QString rutaCandado() const;
    // What the user is told when the program cannot start for `ruta`'s lock.
    static QString textoNoArranca(const QString &ruta);

Q_SIGNALS:
    // A second start of this user asked for the window.
    void mostrarPedido();
    // `atendido`: the running program answered.
    void avisoTerminado(bool atendido);
    void decidido(InstanciaUnica::Arranque arranque);

private:
    void atenderConexion();
    void terminarAviso(bool atendido);
    void resolverAviso(bool atendido);

    struct Candado;

    QString _carpeta;
    QString _nombre;
    std::unique_ptr<Candado> _candado;
    QLocalServer *_servidor = nullptr;
    bool _avisoTerminado = false;
};
