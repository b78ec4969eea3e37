/*
 * Asks for a secret in a sheet that cannot be dismissed and completes with whether it was
 * confirmed. verificar() compares the text with the critical PIN first and, if that does not
 * match, has the service check it as the current password; either match finishes the sheet with
 * true. `_verificando`, `_esperando` and `_error` hold the state, and aplicarEstado() turns them
 * into what the controls show. Repeated failures start a pause during which no new check can
 * begin. After each wait for an answer the code makes sure that the content and its sheet are
 * still there.
 */
#include "widgets/confirmar_pin_dialog.h"

#include "services/api/api_sesion.h"
#include "services/almacenes/config_sync_service.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "widgets/bottom_sheet.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


namespace confirmacion_critica {

namespace {
// Empty unless _usarTemporizador() has set one; esperar() then uses the real timer. The static
// lives inside a function, so it is created on first use.
Temporizador &temporizadorDePruebas() {
    static Temporizador temporizador;
    return temporizador;
}
} // namespace

// Passing an empty function brings the real timer back.
void _usarTemporizador(Temporizador temporizador) {
    temporizadorDePruebas() = std::move(temporizador);
}

} // namespace confirmacion_critica

namespace {

namespace cc = confirmacion_critica;

const QString kTextoConfirmar = QStringLiteral("Confirmar");
const QString kTextoVerificando = QStringLiteral("Verificando...");

// `contexto` bounds the life of the callback: QTimer drops it if that object is destroyed first. A
// replacement timer receives the same object and has to respect it likewise.
void esperar(std::chrono::milliseconds espera, QObject *contexto, std::function<void()> alTerminar) {
    if (const cc::Temporizador &dePruebas = cc::temporizadorDePruebas()) {
        dePruebas(espera, contexto, std::move(alTerminar));
        return;
    }
    QTimer::singleShot(espera, contexto, std::move(alTerminar));
}

// Wrapping makes the label's height depend on its width, which is why the sheet asks its content
// for the height at the final panel width.
QLabel *parrafo(const QString &contenido, int pixeles, QFont::Weight peso, const QColor &color, QWidget *parent) {
    QLabel *label = etiquetaPlana(contenido, pixeles, peso, color, parent);
    label->setWordWrap(true);
    return label;
}

// Whether `escrito` is the critical PIN of the pharmacy's "seguridad" module.
// The module says whether there is one; the comparison itself goes through
// the stored digest. Any failure here leaves the decision to the password.
QCoro::Task<bool> esPinCritico(QString escrito) {
    try {
        QString modulo = ConfiguracionOfflineDb::kModuloSeguridad;
        const Json respuesta = co_await ConfigSyncService::obtenerModulo(Json::object(), std::move(modulo));
        const Json &data = json::campo(respuesta, "data");
        // No stored PIN means nothing to compare with, so the check ends here and verificar() goes
        // on to the password.
        if (ConfiguracionOfflineDb::_textoPin(json::campo(data, ConfiguracionOfflineDb::kClavePin)).isEmpty())
            co_return false;
        const bool coincide = co_await ConfigSyncService::verificarPinCritico(std::move(escrito));
        co_return coincide;
    } catch (...) {
        co_return false;
    }
}

// The content of the sheet: the field, its error and the two buttons, and
// the check they start.
class ConfirmacionCritica final : public QWidget {
public:
    // Created without a parent: the scroll area of the sheet adopts it, and abierta() and
    // cerrarCon() find the sheet by going up from here. Until it is inside one, both treat it as
    // closed.
    ConfirmacionCritica(const QString &titulo, const QString &mensaje) {
        setObjectName(QStringLiteral("confirmacionCritica"));
        auto *columna = new QVBoxLayout(this);
        columna->setContentsMargins(22, 8, 22, 22);
        columna->setSpacing(12);

        auto *cabecera = new QHBoxLayout;
        cabecera->setSpacing(10);
        auto *candado = new QLabel(this);
        candado->setObjectName(QStringLiteral("confirmarCandado"));
        candado->setPixmap(iconos::qicon(iconos::candado, QColor(paleta::rojo), 26).pixmap(26, 26));
        cabecera->addWidget(candado, 0, Qt::AlignVCenter);
        auto *etiquetaTitulo = parrafo(titulo, 20, QFont::ExtraBold, QColor(paleta::textoOscuro), this);
        etiquetaTitulo->setObjectName(QStringLiteral("confirmarTitulo"));
        cabecera->addWidget(etiquetaTitulo, 1);
        columna->addLayout(cabecera);

        auto *etiquetaMensaje = parrafo(mensaje, 15, QFont::Normal, QColor(paleta::textoOscuro), this);
        etiquetaMensaje->setObjectName(QStringLiteral("confirmarMensaje"));
        columna->addWidget(etiquetaMensaje);
        columna->addWidget(parrafo(QStringLiteral("Confirma con tu contraseña actual:"), 15, QFont::Bold,
                                   QColor(paleta::textoOscuro), this));

        _campo = new QLineEdit(this);
        _campo->setObjectName(QStringLiteral("confirmarPasswordField"));
        _campo->setAccessibleName(QStringLiteral("Contraseña"));
        _campo->setPlaceholderText(QStringLiteral("Contraseña"));
        _campo->setMinimumHeight(46);
        _campo->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        // Hidden characters show as "•".
        _campo->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
        _campo->addAction(iconos::qicon(iconos::candado, QColor(paleta::pizarra), 16), QLineEdit::LeadingPosition);
        _ojo = _campo->addAction(QIcon(), QLineEdit::TrailingPosition);
        _ojo->setObjectName(QStringLiteral("verPasswordCritico"));
        connect(_ojo, &QAction::triggered, this, [this] {
            if (!_verificando)
                setOculto(!_oculto);
        });
        // `_escrito` follows the field at each change. The first edit after a failure also removes
        // the old error, and further edits skip the refresh because there is none left.
        connect(_campo, &QLineEdit::textChanged, this, [this](const QString &escrito) {
            _escrito = escrito;
            if (!_error.isEmpty())
                setError(QString());
        });
        // The returned task is dropped and the coroutine runs on by itself, so nobody stops it
        // when the widget goes away; verificar() has to look out for that.
        connect(_campo, &QLineEdit::returnPressed, this, [this] { verificar(); });
        columna->addWidget(_campo);

        _etiquetaError = parrafo(QString(), 13, QFont::Normal, QColor(paleta::rojo), this);
        _etiquetaError->setObjectName(QStringLiteral("confirmarError"));
        columna->addWidget(_etiquetaError);
        _etiquetaEspera = parrafo(cc::kTextoEspera, 13, QFont::DemiBold, QColor(paleta::ambar).darker(135), this);
        _etiquetaEspera->setObjectName(QStringLiteral("confirmarEspera"));
        columna->addWidget(_etiquetaEspera);

        auto *botones = new QHBoxLayout;
        botones->setSpacing(12);
        _cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
        _cancelar->setObjectName(QStringLiteral("cancelarButton"));
        _cancelar->setMinimumHeight(46);
        _cancelar->setCursor(Qt::PointingHandCursor);
        _cancelar->setStyleSheet(QStringLiteral(
            "QPushButton { background: white; color: #0F172A; border: 1px solid #CBD5E1; border-radius: 12px;"
            " font-size: 15px; font-weight: 600; }"
            "QPushButton:disabled { color: #94A3B8; }"));
        connect(_cancelar, &QPushButton::clicked, this, [this] {
            soltarFoco();
            cerrarCon(false);
        });
        _confirmar = new QPushButton(kTextoConfirmar, this);
        _confirmar->setObjectName(QStringLiteral("confirmarButton"));
        _confirmar->setMinimumHeight(46);
        _confirmar->setCursor(Qt::PointingHandCursor);
        _confirmar->setStyleSheet(QStringLiteral(
            "QPushButton { background: #DC2626; color: white; border: none; border-radius: 12px;"
            " font-size: 15px; font-weight: 700; }"
            "QPushButton:disabled { background: #F19C9C; color: white; }"));
        // A layout inside the button holds the spinner at its left edge, beside the text that the
        // button paints itself.
        auto *dentro = new QHBoxLayout(_confirmar);
        dentro->setContentsMargins(16, 0, 0, 0);
        _spinner = new IndicadorProgreso(16, Qt::white, _confirmar);
        _spinner->setObjectName(QStringLiteral("confirmarSpinner"));
        dentro->addWidget(_spinner);
        dentro->addStretch(1);
        connect(_confirmar, &QPushButton::clicked, this, [this] { verificar(); });
        // Enter in the field starts the check; as the sheet is a dialog, it
        // would also press a default button.
        for (QPushButton *boton : {_cancelar, _confirmar}) {
            boton->setAutoDefault(false);
            boton->setDefault(false);
        }
        botones->addWidget(_cancelar, 1);
        botones->addWidget(_confirmar, 1);
        columna->addLayout(botones);

        // These come last because they touch the controls created above, whose pointers have no
        // value until then.
        setOculto(true);
        aplicarEstado();
    }

private:
    // Started by "Confirmar" or by Enter; a start while one runs does nothing.
    QCoro::Task<> verificar() {
        // Disabling the button is not enough: the field stays enabled during the pause, and Enter
        // in it arrives here as well.
        if (_verificando || _esperando)
            co_return;
        // Spaces around the text are not part of the answer: " 1234 " is checked as "1234", and
        // spaces alone count as empty. An empty answer is not counted as a failure.
        const QString escrito = _escrito.trimmed();
        if (escrito.isEmpty()) {
            setError(QStringLiteral("Escribe tu contraseña"));
            co_return;
        }
        // Done before the field is disabled, since Qt would otherwise pass the focus of a disabled
        // widget on to the next one.
        soltarFoco();
        _error.clear();
        _verificando = true;
        aplicarEstado();

        // Turns null if the widget is destroyed during an await. It has to be tested before
        // abierta(), which already uses `this`.
        QPointer<ConfirmacionCritica> yo(this);
        const bool pin = co_await esPinCritico(escrito);
        if (!yo || !abierta())
            co_return;
        if (pin) {
            cerrarCon(true);
            co_return;
        }

        QString password = escrito;
        // Also reached when the PIN could not be checked, because esPinCritico() turns any
        // exception into false.
        const Json respuesta = co_await ApiService::verificarPasswordActual(std::move(password));
        if (!yo || !abierta())
            co_return;
        const Json &ok = json::campo(respuesta, "ok");
        // Only a JSON true confirms. A missing field, the text "true" or the number 1 is treated
        // as a wrong answer.
        if (ok.is_boolean() && ok.get<bool>()) {
            cerrarCon(true);
            co_return;
        }
        const Json &error = json::campo(respuesta, "error");
        _verificando = false;
        _error = error.is_null() ? QStringLiteral("Contraseña incorrecta") : json::texto(error);
        // Runs before aplicarEstado() so that the error and the start of the pause appear in the
        // same refresh.
        anotarFallo();
        aplicarEstado();
    }

    void anotarFallo() {
        // The count is not reset after a pause. With a limit of 3, the third wrong answer in a row
        // starts one, and so do the fourth and the fifth.
        if (++_fallos < cc::kFallosSeguidos)
            return;
        _esperando = true;
        // With `this` as context, the callback does not run on a sheet that was destroyed during
        // the pause.
        esperar(cc::kEspera, this, [this] {
            _esperando = false;
            aplicarEstado();
        });
    }

    // Changes only how the text is displayed; the field's content and `_escrito` stay as they are.
    void setOculto(bool oculto) {
        _oculto = oculto;
        _campo->setEchoMode(oculto ? QLineEdit::Password : QLineEdit::Normal);
        _ojo->setIcon(iconos::ojo(QColor(paleta::pizarra), !oculto));
        _ojo->setToolTip(oculto ? QStringLiteral("Mostrar contraseña") : QStringLiteral("Ocultar contraseña"));
    }

    void setError(const QString &error) {
        _error = error;
        aplicarEstado();
    }

    // Has to be called after any change to `_verificando`, `_esperando` or `_error`, which do not
    // refresh anything themselves. It can be repeated freely, as it sets each control from the
    // state and not from its previous look.
    void aplicarEstado() {
        _campo->setEnabled(!_verificando);
        _ojo->setEnabled(!_verificando);
        _cancelar->setEnabled(!_verificando);
        // During the pause only this button is disabled: the user can still correct the text or
        // cancel.
        _confirmar->setEnabled(!_verificando && !_esperando);
        _confirmar->setText(_verificando ? kTextoVerificando : kTextoConfirmar);
        _confirmar->setIcon(_verificando ? QIcon() : iconos::qicon(iconos::confirmar, Qt::white, 18));
        _spinner->setVisible(_verificando);
        _etiquetaError->setText(_error);
        // Showing or hiding a label makes the layout ask for a new size, and the sheet answers
        // that request by refitting its panel.
        _etiquetaError->setVisible(!_error.isEmpty());
        _etiquetaEspera->setVisible(_esperando);
    }

    void soltarFoco() {
        // Focus held by a widget outside this content is left alone.
        if (QWidget *foco = QApplication::focusWidget(); foco && isAncestorOf(foco))
            foco->clearFocus();
    }

    // finish() hides the sheet at once but deletes it later, so for a moment this widget still
    // exists in a sheet that is already closed. Checking isFinished() covers that interval.
    bool abierta() const {
        const BottomSheet *hoja = BottomSheet::of(this);
        return hoja && !hoja->isFinished();
    }

    // The boolean travels as the sheet's QVariant and is read back in confirmarPasswordCritico().
    void cerrarCon(bool confirmado) {
        if (BottomSheet *hoja = BottomSheet::of(this))
            hoja->finish(confirmado);
    }

    QLineEdit *_campo;
    QAction *_ojo;
    QLabel *_etiquetaError;
    QLabel *_etiquetaEspera;
    QPushButton *_cancelar;
    QPushButton *_confirmar;
    IndicadorProgreso *_spinner;
    // The text as typed, with its spaces; verificar() trims its own copy.
    QString _escrito;
    QString _error;
    bool _verificando = false;
    bool _oculto = true;
    bool _esperando = false;
    int _fallos = 0; // wrong answers in a row; the sheet closes on the first right one
};

} // namespace

// The texts are taken by value, since the coroutine stays suspended until the sheet closes.
QCoro::Task<bool> confirmarPasswordCritico(QWidget *context, QString message, QString title) {
    auto *contenido = new ConfirmacionCritica(title, message);
    BottomSheet::Options opciones;
    // Clicks outside and Escape are ignored, which leaves "Cancelar" or a right answer as the
    // user's ways out from the content.
    opciones.dismissible = false;
    auto *hoja = new BottomSheet(context, contenido, opciones);
    const QVariant resultado = co_await hoja->openAndWait();
    // A sheet destroyed before an answer, as when its window goes away, gives a null value, and
    // toBool() reads that as false: not confirmed.
    co_return resultado.toBool();
}
