#pragma once

// The expiry date of a stock or purchase entry: chosen on a calendar opened a
// year ahead, from today up to ten years ahead, written yyyy-MM-dd.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace caducidad {

// The present moment plus 365 days, as the entry's starting expiry.
QString caducidadPorDefecto();
QDate fechaInicial();
QDate fechaMinima(); // today
QDate fechaMaxima(); // the present moment plus 3,650 days

// The calendar dialog; none when cancelled. Tests answer it through
// `RespuestaFecha` instead.
QCoro::Task<std::optional<QDate>> elegirCaducidad(QWidget *padre);

class RespuestaFecha {
public:
    using Responder = std::function<std::optional<QDate>()>;
    explicit RespuestaFecha(Responder responder);
    ~RespuestaFecha();
    RespuestaFecha(const RespuestaFecha &) = delete;
    RespuestaFecha &operator=(const RespuestaFecha &) = delete;

private:
    Responder _anterior;
};

} // namespace caducidad
