/*
 * Polls for the control file on a timer and closes or reopens the server when the file appears or
 * goes, signalling changes of state rather than looks.
 */
#include "support/pausa_demo.h"

#include "support/stand_in_server.h"

#include <QFileInfo>

PausaDemo::PausaDemo(StandInServer &server, QString archivo, quint16 puerto, int intervaloMs, QObject *parent)
    : QObject(parent), _server(server), _archivo(std::move(archivo)), _puerto(puerto) {
    connect(&_reloj, &QTimer::timeout, this, &PausaDemo::revisar);
    _reloj.start(intervaloMs);
}

void PausaDemo::revisar() {
    const bool pedida = QFileInfo::exists(_archivo);
    if (pedida && !_enPausa) {
        _server.close();
        _enPausa = true;
        _avisado = false;
        Q_EMIT pausado();
    } else if (!pedida && _enPausa) {
        // A failed listen leaves _enPausa set, so the next tick tries again; _avisado keeps
        // puertoOcupado to one per pause.
        if (!_server.listen(_puerto)) {
            if (!_avisado)
                Q_EMIT puertoOcupado();
            _avisado = true;
            return;
        }
        _enPausa = false;
        Q_EMIT reanudado();
    }
}
