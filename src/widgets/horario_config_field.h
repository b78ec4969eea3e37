#pragma once

// A time-of-day field of a form: read-only, set only through the time
// picker, holding the time as HH:MM. The text field belongs to the host form,
// which reads and fills it; this widget shows it with its label, icon and
// clock button. Tests answer the picker through `RespuestaHora`.

#include "widgets/iconos.h"

#include <QCoro/QCoroTask>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace horario {

// The picker titled `titulo`, starting at `inicial`; none when cancelled.
QCoro::Task<std::optional<QTime>> elegirHora(QWidget *padre, QString titulo, QTime inicial);

class RespuestaHora {
public:
    // Given the title and the starting time of each request.
    using Responder = std::function<std::optional<QTime>(const QString &titulo, QTime inicial)>;
    explicit RespuestaHora(Responder responder);
    ~RespuestaHora();
    RespuestaHora(const RespuestaHora &) = delete;
    RespuestaHora &operator=(const RespuestaHora &) = delete;

private:
    Responder _anterior;
};

} // namespace horario

class ZQHorarioConfigField final : public QWidget {
    Q_OBJECT
public:
    // `campo` is the host's field; it is shown inside this widget.
    ZQHorarioConfigField(QLineEdit *campo, const QString &etiqueta, iconos::Icono icono, QWidget *parent = nullptr);

    // The trimmed text as H:M with the hour 0 to 23 and the minute 0 to 59;
    // otherwise 08:00.
    static QTime _horaActual(const QString &texto);
    QCoro::Task<> _seleccionarHora();

    void setHabilitado(bool habilitado);
    bool habilitado() const { return _habilitado; }
    QLineEdit *campo() const { return _campo; }
    QPushButton *boton() const { return _boton; }

protected:
    bool eventFilter(QObject *objeto, QEvent *event) override;

private:
    QLineEdit *_campo;
    QPushButton *_boton;
    QString _etiqueta;
    bool _habilitado = true;
};
