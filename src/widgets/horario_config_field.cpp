/*
 * Shows a time in a read-only line edit and lets the user change it only by picking another. A
 * left click on the field or a press of the clock button starts the same coroutine, which awaits
 * `elegirHora` and writes the answer back as text. That function asks the installed responder if
 * there is one, and otherwise opens a dialog. The text is the only store of the time: each pick
 * parses it again for its starting value.
 */
#include "widgets/horario_config_field.h"

#include "core/tarea_vigilada.h"
#include "widgets/campo_formal.h"
#include "widgets/dialogo_modal.h"
#include "widgets/paleta.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

namespace horario {

namespace {

// Starts as an empty function, which tests false and so leaves `elegirHora` on the dialog path.
RespuestaHora::Responder &responderActual() {
    static RespuestaHora::Responder responder;
    return responder;
}

} // namespace

// The previous responder is saved before the new one takes the slot, so instances nest; they must
// be destroyed in reverse order of creation for the right one to return.
RespuestaHora::RespuestaHora(Responder responder) : _anterior(std::move(responderActual())) {
    responderActual() = std::move(responder);
}

RespuestaHora::~RespuestaHora() {
    responderActual() = std::move(_anterior);
}

QCoro::Task<std::optional<QTime>> elegirHora(QWidget *padre, QString titulo, QTime inicial) {
    if (const RespuestaHora::Responder responder = responderActual())
        co_return responder(titulo, inicial);
    auto *dialogo = new QDialog(padre);
    dialogo->setObjectName(QStringLiteral("selectorHora"));
    dialogo->setWindowTitle(titulo);
    auto *columna = new QVBoxLayout(dialogo);
    auto *editor = new QTimeEdit(inicial, dialogo);
    editor->setObjectName(QStringLiteral("editorHora"));
    editor->setDisplayFormat(QStringLiteral("HH:mm"));
    columna->addWidget(editor);
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    auto *cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelarHora"), false, dialogo);
    auto *aceptar = botonDialogo(QStringLiteral("Aceptar"), QStringLiteral("aceptarHora"), true, dialogo);
    botones->addWidget(cancelar);
    botones->addWidget(aceptar);
    columna->addLayout(botones);
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(aceptar, &QPushButton::clicked, dialogo, &QDialog::accept);
    // Shared by this coroutine and the lambda, which copies the time while the editor exists;
    // nothing after the wait touches the dialog.
    auto elegida = std::make_shared<QTime>();
    QObject::connect(dialogo, &QDialog::accepted, dialogo, [elegida, editor] { *elegida = editor->time(); });
    auto espera = abrirYEsperar(dialogo);
    const int resultado = co_await espera;
    // A default QTime is invalid, so an unset result also counts as cancelled.
    if (resultado != QDialog::Accepted || !elegida->isValid())
        co_return std::nullopt;
    co_return *elegida;
}

} // namespace horario

ZQHorarioConfigField::ZQHorarioConfigField(QLineEdit *campo, const QString &etiqueta, iconos::Icono icono,
                                           QWidget *parent)
    : QWidget(parent), _campo(campo), _etiqueta(etiqueta) {
    _campo->setReadOnly(true);
    // A line made by the form's helper comes with its icon already.
    if (_campo->actions().isEmpty())
        _campo->addAction(iconos::qicon(icono, QColor(paleta::azul), 18), QLineEdit::LeadingPosition);
    _campo->installEventFilter(this);
    _boton = new QPushButton;
    _boton->setObjectName(QStringLiteral("cambiarHora"));
    _boton->setToolTip(QStringLiteral("Cambiar hora"));
    _boton->setFlat(true);
    iconos::ponerEn(_boton, iconos::reloj, QColor(paleta::azul), 20);
    connect(_boton, &QPushButton::clicked, this, [this] { tareaVigilada(_seleccionarHora()); });
    auto *fila = new QWidget;
    auto *filaLayout = new QHBoxLayout(fila);
    filaLayout->setContentsMargins(0, 0, 0, 0);
    filaLayout->setSpacing(6);
    filaLayout->addWidget(_campo, 1);
    filaLayout->addWidget(_boton);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(campoformal::conEtiqueta(etiqueta, fila));
}

QTime ZQHorarioConfigField::_horaActual(const QString &texto) {
    const QStringList partes = texto.trimmed().split(QLatin1Char(':'));
    if (partes.size() == 2) {
        // "7:05" gives 07:05 and "23:59" is kept, while "24:00", "8" and "08:00:00" fall to 08:00.
        bool okHora = false;
        bool okMinuto = false;
        const int hora = partes[0].toInt(&okHora);
        const int minuto = partes[1].toInt(&okMinuto);
        if (okHora && okMinuto && hora >= 0 && hora <= 23 && minuto >= 0 && minuto <= 59)
            return QTime(hora, minuto);
    }
    return QTime(8, 0);
}

void ZQHorarioConfigField::setHabilitado(bool habilitado) {
    _habilitado = habilitado;
    _campo->setEnabled(habilitado);
    _boton->setEnabled(habilitado);
}

// The click goes on to the base filter after starting the picker, so the line edit still handles
// it.
bool ZQHorarioConfigField::eventFilter(QObject *objeto, QEvent *event) {
    if (objeto == _campo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        tareaVigilada(_seleccionarHora());
    return QWidget::eventFilter(objeto, event);
}

QCoro::Task<> ZQHorarioConfigField::_seleccionarHora() {
    if (!_habilitado)
        co_return;
    // The widget can be destroyed while the picker is open. The pointer then turns null and is
    // tested before any member is used.
    const QPointer<ZQHorarioConfigField> yo(this);
    const std::optional<QTime> hora = co_await horario::elegirHora(this, _etiqueta, _horaActual(_campo->text()));
    if (!yo || !hora)
        co_return;
    _campo->setText(hora->toString(QStringLiteral("HH:mm")));
}
