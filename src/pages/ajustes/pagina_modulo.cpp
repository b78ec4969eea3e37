/*
 * Runs the load and save coroutines of a settings page and turns a handful of flags into what its
 * widgets show. `cargar` and `guardar` change the flags around their waits and then call
 * `mostrarEstado`, which sets the visible bands and enabled buttons from them; `mostrarRechazo`
 * does the same for the refusal held by `ConfigSyncService`. `iniciar` creates the widgets these
 * methods use without checking, so it has to run before any of them. The page can be destroyed
 * during a wait, so both coroutines test a `QPointer` before they touch a member again.
 */
#include "pages/ajustes/pagina_modulo.h"

#include "core/tarea_vigilada.h"
#include "pages/ajustes/piezas_ajustes.h"

#include "services/ajustes/modulo_ajustes.h"
#include "services/almacenes/config_sync_service.h"
#include "services/api/api_llamada.h"
#include "services/api/api_respuesta.h"
#include "widgets/aviso_carga_fallida.h"
#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace ajustes {

namespace {

// Only a JSON boolean true counts; another type, such as the text "true", is taken as an answered
// request.
bool sinRespuesta(const Json &respuesta) {
    return json::campo(respuesta, ConfigSyncService::kClaveSinRespuesta) == Json(true);
}

} // namespace

PaginaModulo::PaginaModulo(OpcionesPagina opciones, QWidget *parent)
    : QWidget(parent), _opciones(std::move(opciones)) {}

PaginaModulo::~PaginaModulo() = default;

void PaginaModulo::iniciar(const QList<QWidget *> &piezas) {
    _actualizar = new QToolButton;
    _actualizar->setObjectName(QStringLiteral("actualizarModulo"));
    _actualizar->setAutoRaise(true);
    iconos::ponerEn(_actualizar, iconos::actualizar, QColor(paleta::blanco), 22);
    if (!_opciones.ayudaActualizar.isEmpty())
        _actualizar->setToolTip(_opciones.ayudaActualizar);
    connect(_actualizar, &QToolButton::clicked, this, [this] { tareaVigilada(cargar()); });

    _guardar = new QPushButton(_opciones.textoGuardar);
    _guardar->setObjectName(QStringLiteral("guardarModulo"));
    _guardar->setFixedHeight(56);
    _guardar->setIcon(iconos::qicon(iconos::guardar, QColor(paleta::blanco), 20));
    _guardar->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                           " border-radius: 16px; font-weight: 700; }"
                                           "QPushButton:disabled { background: %2; }")
                                .arg(QColor(paleta::azul).name(), QColor(paleta::azulClaro).name()));
    if (_opciones.indicadorAlGuardar) {
        auto *fila = new QHBoxLayout(_guardar);
        fila->setContentsMargins(18, 0, 0, 0);
        _indicadorGuardar = new IndicadorProgreso(18, QColor(paleta::blanco), _guardar);
        _indicadorGuardar->hide();
        fila->addWidget(_indicadorGuardar, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    connect(_guardar, &QPushButton::clicked, this, [this] { tareaVigilada(guardar()); });

    _bannerRechazo = new QFrame;
    _bannerRechazo->setObjectName(QStringLiteral("bannerRechazo"));
    _bannerRechazo->setStyleSheet(QStringLiteral("#bannerRechazo { background: #FEF2F2; border: 1px solid %1;"
                                                 " border-radius: 14px; }")
                                      .arg(QColor(paleta::rojo).name()));
    auto *filaRechazo = new QHBoxLayout(_bannerRechazo);
    filaRechazo->setContentsMargins(14, 10, 14, 10);
    _textoRechazo = new QLabel;
    _textoRechazo->setObjectName(QStringLiteral("textoBannerRechazo"));
    _textoRechazo->setTextFormat(Qt::PlainText);
    _textoRechazo->setWordWrap(true);
    _textoRechazo->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(QColor(paleta::rojo).name()));
    filaRechazo->addWidget(_textoRechazo, 1);

    QList<QWidget *> columna{_bannerRechazo};
    if (_opciones.avisoOffline) {
        _banner = bannerOffline();
        columna << _banner;
    }
    _avisoCarga = new AvisoCargaFallida;
    _avisoCarga->hide();
    connect(_avisoCarga, &AvisoCargaFallida::reintentar, this, [this] { tareaVigilada(cargar()); });
    _avisoCopia = new QLabel(kTextoCopiaLocal);
    _avisoCopia->setObjectName(QStringLiteral("avisoCopiaLocal"));
    _avisoCopia->setTextFormat(Qt::PlainText);
    _avisoCopia->setWordWrap(true);
    _avisoCopia->setStyleSheet(QStringLiteral("color: #92400E; font-weight: 600;"));
    _avisoCopia->hide();
    columna << _avisoCarga << _avisoCopia;
    columna << piezas << _guardar << dashboard::_espacio(40);
    _formulario = dashboard::_pageScroll(columna);

    auto *espera = new QWidget;
    auto *centro = new QVBoxLayout(espera);
    centro->addWidget(new IndicadorProgreso(36, QColor(paleta::azul)), 0, Qt::AlignCenter);

    _cuerpo = new QStackedWidget;
    _cuerpo->addWidget(espera);
    _cuerpo->addWidget(_formulario);
    _marco = new ZQFormalPage(_opciones.titulo, _cuerpo, {_actualizar});
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(_marco);
    mostrarEstado();
    mostrarRechazo();
    // Must stay last: a QCoro task runs at once up to its first wait, and that stretch already
    // calls `mostrarEstado` and the page's `toJson`, which need every widget in place.
    tareaVigilada(cargar());
}

void PaginaModulo::mostrarEstado() {
    // Index 0 is the spinner and index 1 the form, in the order `iniciar` added them. The bands
    // sit inside the form, so the initial false of `_cargaValida` does not show the failure band
    // before the first reply.
    _cuerpo->setCurrentIndex(_cargando ? 0 : 1);
    if (_banner)
        _banner->setVisible(_modoOffline);
    _avisoCarga->setVisible(!_cargaValida);
    _avisoCarga->botonReintentar()->setEnabled(!_guardando);
    _avisoCopia->setVisible(_cargaValida && _desdeCopia);
    // Stays enabled during a load, unlike the save button: another click just starts a newer load,
    // which outdates the one waiting.
    _actualizar->setEnabled(!_guardando);
    // The same three conditions guard the start of `guardar`; change both together, or the button
    // and the method will disagree.
    _guardar->setEnabled(!_guardando && !_cargando && _cargaValida);
    _guardar->setText(_guardando ? QStringLiteral("Guardando...") : _opciones.textoGuardar);
    if (_indicadorGuardar) {
        _indicadorGuardar->setVisible(_guardando);
        _guardar->setIcon(_guardando ? QIcon() : iconos::qicon(iconos::guardar, QColor(paleta::blanco), 20));
    }
}

// Asks for the refusal afresh on each call, so calling it after a load or a save both shows a new
// one and hides one that is gone.
void PaginaModulo::mostrarRechazo() {
    const Json rechazo = ConfigSyncService::ultimoRechazo(_opciones.modulo);
    _bannerRechazo->setVisible(!rechazo.is_null());
    if (rechazo.is_null())
        return;
    QString error = json::textoDe(json::campo(rechazo, "error")).trimmed();
    if (error.isEmpty())
        error = kNoSePudoGuardar;
    // Tells apart changes that were dropped on this side without being sent from those the server
    // refused; without the boolean true the text blames the server.
    const bool aqui = json::campo(rechazo, "descartada_aqui") == Json(true);
    _textoRechazo->setText((aqui ? QStringLiteral("No se enviaron los cambios guardados sin conexión: ")
                                 : QStringLiteral("El servidor rechazó los cambios guardados sin conexión: ")) +
                           error);
}

QCoro::Task<> PaginaModulo::cargar() {
    if (_guardando)
        co_return;
    // The coroutine's frame can outlive the page, and `this` would then dangle; `yo` becomes null
    // when the page is destroyed.
    QPointer<PaginaModulo> yo(this);
    // Numbers this load. If load 1 is waiting when load 2 starts, `_cargas` is 2, so load 1 finds
    // its own 1 outdated and leaves without applying anything. It also leaves `_cargando` true,
    // for load 2 to clear.
    const quint64 esta = ++_cargas;
    _cargando = true;
    mostrarEstado();
    Json defaults = toJson();
    QString modulo = _opciones.modulo;
    const Json respuesta = co_await ConfigSyncService::obtenerModulo(std::move(defaults), modulo);
    if (!yo || esta != _cargas)
        co_return;
    bool valida = ApiService::okVerdadero(respuesta);
    QString detalle = valida ? QString() : json::textoDe(json::campo(respuesta, "error"));
    // The map is applied even when the reply is not ok; `valida` decides only whether it may be
    // saved. If `aplicar` throws, `_modoOffline` keeps its earlier value unless `offlineTrasFallo`
    // sets it.
    try {
        aplicar(datosCargados(respuesta));
        if (_opciones.avisoOffline)
            _modoOffline = esOffline(respuesta);
    } catch (const std::exception &e) {
        valida = false;
        detalle = QString::fromUtf8(e.what());
        if (_opciones.registrarFalloCarga)
            ApiService::_log(QStringLiteral("No se pudo cargar %1: %2").arg(modulo, QString::fromUtf8(e.what())));
        if (_opciones.offlineTrasFallo)
            _modoOffline = true;
    }
    if (valida) {
        // The text is also the verdict: an empty one keeps the load valid, any other turns saving
        // off and becomes the detail of the failure band.
        detalle = impideGuardar(respuesta);
        valida = detalle.isEmpty();
    }
    // After a save whose answer never came only the server's copy tells
    // whether saving again would send it twice.
    if (_sinSaber && valida && esOffline(respuesta)) {
        valida = false;
        detalle = kTextoSinSaber;
    } else if (valida) {
        // Reached only by a valid load that either came from the server or had no doubt to settle.
        // A failed load takes neither branch, so a pending `_sinSaber` survives it.
        _sinSaber = false;
    }
    _cargaValida = valida;
    _desdeCopia = valida && esOffline(respuesta);
    _avisoCarga->setDetalle(detalle);
    _cargando = false;
    // Runs after the fields have their loaded values, since what a page enables or greys out
    // depends on them. It also runs after a failed load, which may have changed some fields.
    refrescarVista();
    mostrarEstado();
    mostrarRechazo();
}

QCoro::Task<> PaginaModulo::guardar() {
    if (_guardando || _cargando || !_cargaValida)
        co_return;
    // Checked before `_guardando` is set, so a failed check leaves the flags untouched and the
    // user can correct the field and press save again.
    if (const QString fallo = revisar(); !fallo.isEmpty()) {
        SnackBar::showOn(this, fallo, QColor(paleta::rojo));
        co_return;
    }
    QPointer<PaginaModulo> yo(this);
    _guardando = true;
    mostrarEstado();
    Json mapa = toJson();
    QString modulo = _opciones.modulo;
    // A second copy is needed because `mapa` is moved into the save. Calling `toJson` again for
    // the read-back could pick up edits typed meanwhile, as the form stays editable while saving.
    const Json enviado = mapa;
    Json respuesta = co_await ConfigSyncService::guardarModulo(std::move(mapa), modulo);
    if (!yo)
        co_return;
    if (sinRespuesta(respuesta)) {
        // Not known yet whether the server has it: the button stays off
        // while the server's copy is read.
        SnackBar::showOn(this, json::textoDe(json::campo(respuesta, "error")), QColor(paleta::ambar));
        // Overwrites the first reply, so everything below treats the outcome of the read-back as
        // if the save itself had answered.
        respuesta = co_await ConfigSyncService::comprobarGuardado(enviado, std::move(modulo));
        if (!yo)
            co_return;
        // Still not known: saving stays off until a load brings the
        // module from the server.
        _sinSaber = sinRespuesta(respuesta);
        if (_sinSaber) {
            _cargaValida = false;
            _avisoCarga->setDetalle(json::textoDe(json::campo(respuesta, "error")));
        }
    }
    // Cleared only after the read-back: until here `cargar` and `guardar` both return at once, so
    // neither can overlap the check.
    _guardando = false;
    if (_opciones.avisoOffline)
        _modoOffline = esOffline(respuesta);
    // What the server took is what the page shows now.
    if (ApiService::okVerdadero(respuesta) && !esOffline(respuesta))
        _desdeCopia = false;
    mostrarEstado();
    mostrarRechazo();
    // Green is the default, so a tone other than `error` and `guardadoLocal` is shown as a
    // success.
    const Reporte reporte = reporteGuardado(respuesta);
    QRgb color = paleta::verde;
    if (reporte.tono == Tono::error)
        color = paleta::rojo;
    else if (reporte.tono == Tono::guardadoLocal)
        color = paleta::ambar;
    SnackBar::showOn(this, reporte.texto, QColor(color));
}

} // namespace ajustes
