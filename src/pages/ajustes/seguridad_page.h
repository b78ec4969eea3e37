#pragma once

// The security rules of the pharmacy ("seguridad"): critical-action PIN,
// inactivity lock and sign-out, confirmations, lock after failed attempts,
// the activity log, the inactivity minutes and the attempts allowed. The
// critical PIN is never shown, edited or logged here: the loaded one is
// carried through, trimmed, and sent back only when it is not blank.

#include "pages/ajustes/pagina_modulo.h"

class QLabel;
class QSlider;

namespace ajustes {

class SwitchFormal;

class SeguridadPage final : public PaginaModulo {
    Q_OBJECT
public:
    explicit SeguridadPage(QWidget *parent = nullptr);

    Json toJson() const override;

    qint64 minutosInactividad() const { return _minutos; }
    qint64 intentosPermitidos() const { return _intentos; }
    QSlider *deslizadorMinutos() const { return _deslizadorMinutos; }
    QSlider *deslizadorIntentos() const { return _deslizadorIntentos; }

protected:
    void aplicar(const Json &datos) override;
    void refrescarVista() override;

private:
    struct Interruptor {
        const char *clave;
        bool respaldo;
        SwitchFormal *tile;
    };
    QList<Interruptor> _interruptores;
    QString _pin;
    qint64 _minutos = 15;
    qint64 _intentos = 3;
    QSlider *_deslizadorMinutos;
    QSlider *_deslizadorIntentos;
    QLabel *_etiquetaMinutos;
    QLabel *_etiquetaIntentos;
};

} // namespace ajustes
