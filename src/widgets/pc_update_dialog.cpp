/*
 * Presents an update, runs its download and install, and reports a failure in the same dialog.
 * actualizar changes the state fields (_descargando, _progreso, _error) and reconstruir redraws
 * the widgets from them, so each change of state must be followed by that call. The automatic
 * dialog starts actualizar after it is first shown; the manual one waits for its button. The two
 * service functions at the end open the dialog in one mode or the other.
 */
#include "widgets/pc_update_dialog.h"

#include "core/app_config.h"
#include "core/tarea_vigilada.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNotasVisibles = 5;

QLabel *texto(const QString &contenido, const QString &nombre, QWidget *parent, bool negrita = false,
              QRgb color = paleta::textoOscuro) {
    auto *etiqueta = new QLabel(contenido, parent);
    etiqueta->setObjectName(nombre);
    // Versions and notes come from the manifest: never markup.
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setWordWrap(true);
    QFont f = etiqueta->font();
    f.setBold(negrita);
    etiqueta->setFont(f);
    QPalette p = etiqueta->palette();
    p.setColor(QPalette::WindowText, QColor(color));
    etiqueta->setPalette(p);
    return etiqueta;
}

} // namespace

_PcUpdateDialog::_PcUpdateDialog(PcUpdateInfo info, bool automatico, QWidget *parent)
    : QDialog(parent), _info(std::move(info)), _automatico(automatico) {
    setObjectName(QStringLiteral("pcUpdateDialog"));
    setWindowTitle(QStringLiteral("Actualizacion disponible"));
    setFixedWidth(430);

    auto *columna = new QVBoxLayout(this);
    columna->setSpacing(10);
    auto *titulo = texto(QStringLiteral("Actualizacion disponible"), QStringLiteral("actualizacionTitulo"), this, true);
    QFont f = titulo->font();
    // Scales the font's point size by 1.25: 10 points become 12.5.
    f.setPointSizeF(f.pointSizeF() * 1.25);
    titulo->setFont(f);
    columna->addWidget(titulo);
    columna->addWidget(texto(QStringLiteral("Hay una nueva version de Boticel PC: %1+%2.")
                                 .arg(_info.version)
                                 .arg(_info.build),
                             QStringLiteral("actualizacionMensaje"), this));
    columna->addWidget(texto(QStringLiteral("Se descargara e instalara automaticamente. La app se cerrara y volvera a "
                                            "abrir al terminar."),
                             QStringLiteral("actualizacionAviso"), this, true));
    columna->addWidget(texto(QStringLiteral("Version instalada: %1.").arg(AppConfig::versionCompleta()),
                             QStringLiteral("actualizacionInstalada"), this, false, paleta::textoGris));
    if (!_info.notas.isEmpty()) {
        columna->addWidget(texto(QStringLiteral("Cambios:"), QStringLiteral("actualizacionCambios"), this, true));
        QStringList lineas;
        // mid copes with a shorter list: three notes show three, eight show the first five.
        for (const QString &nota : _info.notas.mid(0, kNotasVisibles))
            lineas.append(QStringLiteral("- ") + nota);
        columna->addWidget(texto(lineas.join(QLatin1Char('\n')), QStringLiteral("actualizacionNotas"), this));
    }

    _barra = new QProgressBar(this);
    _barra->setObjectName(QStringLiteral("actualizacionProgreso"));
    _barra->setTextVisible(false);
    columna->addWidget(_barra);
    _estadoDescarga = texto(QString(), QStringLiteral("actualizacionEstadoDescarga"), this);
    columna->addWidget(_estadoDescarga);
    _textoError = texto(QString(), QStringLiteral("actualizacionError"), this, false, paleta::rojo);
    columna->addWidget(_textoError);

    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    _despues = botonDialogo(QStringLiteral("Despues"), QStringLiteral("actualizacionDespues"), false, this);
    _ahora = botonDialogo(QStringLiteral("Actualizar ahora"), QStringLiteral("actualizacionAhora"), true, this);
    iconos::ponerEn(_ahora, iconos::actualizacion, Qt::white, 18);
    botones->addWidget(_despues);
    botones->addWidget(_ahora);
    columna->addLayout(botones);

    connect(_despues, &QPushButton::clicked, this, &_PcUpdateDialog::reject);
    // The same button serves for a retry, since actualizar clears the previous error when it
    // starts.
    connect(_ahora, &QPushButton::clicked, this, [this] { tareaVigilada(actualizar()); });
    // Runs last because it touches the bar, both labels and both buttons, which must all exist by
    // now.
    reconstruir();
}

bool _PcUpdateDialog::puedeCerrarse() const {
    if (_descargando)
        return false;
    // An idle manual dialog for an optional update can close at once. A required update, or the
    // automatic dialog, can close only while an error is showing; a retry clears the error and
    // locks it again.
    return !_error.isEmpty() || (!_info.requerida && !_automatico);
}

// Escape and the window's close button also arrive here in a QDialog, so one test covers every way
// of dismissing it.
void _PcUpdateDialog::reject() {
    if (puedeCerrarse())
        QDialog::reject();
}

void _PcUpdateDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being hidden; _arrancado limits the
    // automatic start to the first time.
    if (!_automatico || _arrancado)
        return;
    _arrancado = true;
    // The zero timer lets the show event finish before the download begins. It is tied to this
    // dialog, so it does not fire after the dialog is destroyed, and the state is tested again
    // because it may have changed meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !_descargando)
            tareaVigilada(actualizar());
    });
}

QString _PcUpdateDialog::textoProgreso(std::optional<double> progreso) {
    if (!progreso)
        return QStringLiteral("Descargando actualizacion...");
    // A fraction outside 0 to 1 is clamped before rounding: 0.426 reads 43%, 1.2 reads 100%.
    const double fraccion = std::clamp(*progreso, 0.0, 1.0);
    return QStringLiteral("Descargando actualizacion %1%").arg(std::lround(fraccion * 100.0));
}

void _PcUpdateDialog::reconstruir() {
    _barra->setVisible(_descargando);
    _estadoDescarga->setVisible(_descargando);
    if (_progreso) {
        // A range of 1000 moves the bar in tenths of a percent: 0.4267 gives 427.
        _barra->setRange(0, 1000);
        _barra->setValue(static_cast<int>(std::lround(std::clamp(*_progreso, 0.0, 1.0) * 1000.0)));
    } else {
        _barra->setRange(0, 0); // running without a value
    }
    _estadoDescarga->setText(textoProgreso(_progreso));
    _textoError->setText(_error);
    _textoError->setVisible(!_error.isEmpty());
    _despues->setVisible(puedeCerrarse());
    _ahora->setEnabled(!_descargando);
    _ahora->setText(_descargando ? QStringLiteral("Descargando...") : QStringLiteral("Actualizar ahora"));
}

QCoro::Task<> _PcUpdateDialog::actualizar() {
    if (_descargando)
        co_return;
    // The coroutine can outlast the dialog while it waits. After a co_await, members are reached
    // only through this pointer, once it has been tested.
    QPointer<_PcUpdateDialog> yo(this);
    _descargando = true;
    _progreso.reset();
    _error.clear();
    reconstruir();

    // Copied now because the failure branch needs the address even if the dialog has gone by then.
    const QString direccion = _info.urlDescarga;
    PcUpdateService::Progreso progreso = [yo](std::optional<double> fraccion) {
        // Progress that arrives after the dialog was closed or destroyed is dropped.
        if (!yo || !yo->isVisible())
            return;
        yo->_progreso = fraccion;
        yo->reconstruir();
    };
    PcUpdateInfo info = _info;
    PcUpdateResultado resultado = co_await PcUpdateService::descargarActualizacion(std::move(info), std::move(progreso));
    if (resultado.ok()) {
        QString archivo = resultado.archivo;
        // The install result replaces the download result, so a failure of either step goes
        // through the same handling below.
        resultado = co_await PcUpdateService::instalarActualizacion(std::move(archivo));
        if (resultado.ok())
            co_return; // the program is ending
    }

    QString mensaje;
    // The two kinds of failure part here: a rejected package leaves its download address unopened,
    // while any other failure hands the address to abrirUrlDescarga.
    if (resultado.paqueteRechazado()) {
        mensaje = QStringLiteral("El paquete descargado no paso la verificacion y se borro; no se instalo nada. "
                                 "Detalle: ");
    } else {
        // A refused address is not opened either (abrirUrlDescarga checks it).
        PcUpdateService::abrirUrlDescarga(direccion);
        mensaje = QStringLiteral("No se pudo descargar automaticamente. Abri la liga de descarga si esta disponible. "
                                 "Detalle: ");
    }
    // The address above is handled even without a dialog; only the message needs one.
    if (!yo || !yo->isVisible())
        co_return;
    yo->_descargando = false;
    // The error text is also what lets puedeCerrarse return true, so reconstruir now shows the
    // button that closes the dialog.
    yo->_error = mensaje + resultado.textoFallo();
    yo->reconstruir();
}

QCoro::Task<> PcUpdateService::mostrarDialogoActualizacion(QWidget *contexto, PcUpdateInfo info) {
    // The manual dialog leaves revisando and dialogoMostrado alone, so opening it does not use up
    // the start-up check.
    auto *dialogo = new _PcUpdateDialog(std::move(info), false, contexto);
    co_await abrirYEsperar(dialogo);
}

QCoro::Task<> PcUpdateService::revisarEnInicio(QWidget *contexto) {
    // revisando blocks a second check while the search or its dialog is running. dialogoMostrado
    // is set just before the dialog is created and not reset here, so a search that finds nothing
    // can be repeated, but an automatic dialog is not offered twice.
    if (revisando || dialogoMostrado)
        co_return;
    revisando = true;
    // The page may be destroyed during the search; this pointer then reads null and the check ends
    // without a dialog.
    QPointer<QWidget> pagina(contexto);
    std::optional<PcUpdateInfo> info = co_await buscarActualizacion();
    if (!info || !pagina || !pagina->isVisible()) {
        revisando = false;
        co_return;
    }
    dialogoMostrado = true;
    // An exception stops here, so revisando is cleared on this path too.
    try {
        auto *dialogo = new _PcUpdateDialog(*info, true, pagina);
        co_await abrirYEsperar(dialogo);
    } catch (...) {
    }
    revisando = false;
}
