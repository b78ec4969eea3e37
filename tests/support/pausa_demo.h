#pragma once

// Takes the sample server away and back without losing what it keeps, so
// the trial can be tried offline: while the control file exists the server
// refuses connections as a stopped one does; once the file is gone it
// listens on its port again.

#include <QObject>
#include <QString>
#include <QTimer>

class StandInServer;

class PausaDemo final : public QObject {
    Q_OBJECT
public:
    // `server` listens on `puerto` already; `archivo` is looked for every
    // `intervaloMs`.
    PausaDemo(StandInServer &server, QString archivo, quint16 puerto, int intervaloMs = 250, QObject *parent = nullptr);

    bool enPausa() const { return _enPausa; }

Q_SIGNALS:
    void pausado();
    void reanudado();
    // The port is taken by another program; tried again at the next look.
    void puertoOcupado();

private:
    void revisar();

    StandInServer &_server;
    QString _archivo;
    quint16 _puerto;
    QTimer _reloj;
    bool _enPausa = false;
    bool _avisado = false;
};
