/*
 * Gives the default and limit dates of an expiry and asks for one on a calendar. elegirCaducidad
 * first looks at a shared responder: if one is set, its answer is returned and no dialog is built.
 * A RespuestaFecha object sets that responder for as long as it lives.
 */
#include "widgets/selector_caducidad.h"

#include "core/fechas.h"
#include "core/reloj.h"
#include "widgets/dialogo_modal.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace caducidad {

namespace {

// Returned by reference so that RespuestaFecha can replace it; an empty function means the
// calendar is used.
RespuestaFecha::Responder &responderActual() {
    static RespuestaFecha::Responder responder;
    return responder;
}

} // namespace

QString caducidadPorDefecto() {
    // 31536000 seconds are 365 days of 86400, so across a leap day the result falls one calendar
    // day short of the same date next year.
    return fechas::_fechaCorta(reloj::ahora().addSecs(31536000));
}

QDate fechaInicial() {
    return reloj::ahora().addSecs(31536000).date();
}

QDate fechaMinima() {
    return reloj::ahora().date();
}

QDate fechaMaxima() {
    return reloj::ahora().addSecs(315360000).date();
}

// The previous responder is kept and put back on destruction. Nested objects must therefore be
// destroyed in reverse order of creation, or an old responder would come back.
RespuestaFecha::RespuestaFecha(Responder responder) : _anterior(std::move(responderActual())) {
    responderActual() = std::move(responder);
}

RespuestaFecha::~RespuestaFecha() {
    responderActual() = std::move(_anterior);
}

QCoro::Task<std::optional<QDate>> elegirCaducidad(QWidget *padre) {
    // A copy, so the function being called stays alive even if the shared one is replaced during
    // the call.
    if (const RespuestaFecha::Responder responder = responderActual())
        co_return responder();
    auto *dialogo = new QDialog(padre);
    dialogo->setObjectName(QStringLiteral("selectorCaducidad"));
    dialogo->setWindowTitle(QStringLiteral("Caducidad"));
    auto *columna = new QVBoxLayout(dialogo);
    auto *calendario = new QCalendarWidget(dialogo);
    calendario->setObjectName(QStringLiteral("calendarioCaducidad"));
    calendario->setDateRange(fechaMinima(), fechaMaxima());
    calendario->setSelectedDate(fechaInicial());
    calendario->setGridVisible(true);
    columna->addWidget(calendario);
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    auto *cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelarCaducidad"), false, dialogo);
    auto *aceptar = botonDialogo(QStringLiteral("Aceptar"), QStringLiteral("aceptarCaducidad"), true, dialogo);
    botones->addWidget(cancelar);
    botones->addWidget(aceptar);
    columna->addLayout(botones);
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(aceptar, &QPushButton::clicked, dialogo, &QDialog::accept);
    // A double click or Enter on a day accepts it without the button.
    QObject::connect(calendario, &QCalendarWidget::activated, dialogo, &QDialog::accept);
    // The date is read when the dialog is accepted and kept in shared storage, so nothing after
    // the wait depends on the calendar still existing.
    auto elegida = std::make_shared<QDate>();
    QObject::connect(dialogo, &QDialog::accepted, dialogo,
                     [elegida, calendario] { *elegida = calendario->selectedDate(); });
    auto espera = abrirYEsperar(dialogo);
    const int resultado = co_await espera;
    if (resultado != QDialog::Accepted || !elegida->isValid())
        co_return std::nullopt;
    co_return *elegida;
}

} // namespace caducidad
