#pragma once

// The security rules of the pharmacy ("seguridad"): critical-action PIN,
// inactivity lock and sign-out, confirmations, lock after failed attempts,
// the activity log, the inactivity minutes and the attempts allowed. The
// critical PIN is never shown, edited or logged here: the loaded one is
// carried through, trimmed, and sent back only when it is not blank; so the
// page saves only after a load that gave the module whole (a failed load, or
// a local copy whose PIN this PC lost, would clear the PIN on the server).
// Of these rules this program applies only the lock after failed PINs, and
// the page says so; unset, the attempts shown are the lock's own number.

#include "pages/ajustes/pagina_modulo.h"
#include "services/sesion/intentos_pin.h"

class QLabel;
class QSlider;

namespace ajustes {

class SwitchFormal;

class SeguridadPage final : public PaginaModulo {
    Q_OBJECT
public:
    explicit SeguridadPage(QWidget *parent = nullptr);

    Json toJson() const override;

    static inline const QString kPinNoConservado =
        QStringLiteral("La copia de este equipo no conserva el PIN crítico: guardarla lo borraría del servidor.");
    static inline const QString kAvisoReglas =
        QStringLiteral("Estas reglas se guardan para la farmacia y las aplican el servidor y otros dispositivos; "
                       "este programa de PC solo aplica el bloqueo tras intentos fallidos de PIN.");

    qint64 minutosInactividad() const { return _minutos; }
    qint64 intentosPermitidos() const { return _intentos; }
    QSlider *deslizadorMinutos() const { return _deslizadorMinutos; }
    QSlider *deslizadorIntentos() const { return _deslizadorIntentos; }

protected:
    void aplicar(const Json &datos) override;
    void refrescarVista() override;
    QString impideGuardar(const Json &respuesta) const override;

private:
    struct Interruptor {
        const char *clave;
        bool respaldo;
        SwitchFormal *tile;
    };
    QList<Interruptor> _interruptores;
    QString _pin;
    qint64 _minutos = 15;
    qint64 _intentos = IntentosPin::kLimitePredeterminado;
    QSlider *_deslizadorMinutos;
    QSlider *_deslizadorIntentos;
    QLabel *_etiquetaMinutos;
    QLabel *_etiquetaIntentos;
};

} // namespace ajustes
