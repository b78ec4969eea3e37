#pragma once

// The frame and the flow every settings-module page shares: load the module
// with the page's current values as defaults, apply what comes back key by
// key, let the user edit, check, save the whole map and report the outcome.
// A page derives from it, builds its pieces in its constructor, hands them to
// `iniciar` (which starts the first load) and gives its map (`toJson`), how
// it applies a loaded map (`aplicar`) and its checks (`revisar`).
// Saving is off until a load brought the module (from the server or the copy
// kept on this PC, which the page then says): the map of a failed load holds
// the page's defaults, and saving them would replace what the server keeps.
// A save whose answer never came is read back, never queued; while the read
// cannot tell, saving stays off until a load brings the server's copy.
// One load runs at a time and the newest wins; no load starts while a save
// runs, and no save while a load runs, so a reply read before a save never
// replaces what the save wrote.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ZQFormalPage;
class IndicadorProgreso;
class AvisoCargaFallida;

namespace ajustes {

struct OpcionesPagina {
    QString titulo;
    QString modulo;
    QString textoGuardar = QStringLiteral("Guardar");
    // Tooltip of the refresh action; none when empty.
    QString ayudaActualizar;
    // The page keeps `modoOffline` from its replies and shows the amber band
    // "Configuración cargada." while it is set.
    bool avisoOffline = false;
    // A failed load writes "No se pudo cargar <modulo>: <error>".
    bool registrarFalloCarga = false;
    // A failed load sets `modoOffline`.
    bool offlineTrasFallo = false;
    // A small spinner takes the save icon's place while saving.
    bool indicadorAlGuardar = false;
};

class PaginaModulo : public QWidget {
    Q_OBJECT
public:
    ~PaginaModulo() override;

    const OpcionesPagina &opciones() const { return _opciones; }
    bool cargando() const { return _cargando; }
    bool guardando() const { return _guardando; }
    bool modoOffline() const { return _modoOffline; }
    // Whether the last load that ended brought the module whole: saving
    // is possible only then.
    bool cargaValida() const { return _cargaValida; }
    // Whether what it brought is the copy kept on this PC.
    bool desdeCopiaLocal() const { return _desdeCopia; }

    // The module map of what the page shows: every key of the page, in its
    // order, and no other.
    virtual Json toJson() const = 0;

    // Loads and applies the module; runs at start and from the refresh
    // action. Does nothing while a save runs; a newer load drops the reply
    // of an older one. Completes also when the page closed meanwhile.
    QCoro::Task<> cargar();
    // Checks, saves the whole map and reports the outcome in a snack bar.
    QCoro::Task<> guardar();

    ZQFormalPage *marco() const { return _marco; }
    QToolButton *botonActualizar() const { return _actualizar; }
    QPushButton *botonGuardar() const { return _guardar; }
    // The amber band, or null on pages without it.
    QWidget *banner() const { return _banner; }
    // The red band that tells of a save made without connection which the
    // server later refused; shown until a save of the module succeeds.
    QWidget *bannerRechazo() const { return _bannerRechazo; }
    // The band of a failed load: why, and a button to load again.
    AvisoCargaFallida *avisoCarga() const { return _avisoCarga; }
    // The line that says the module shown is the copy kept on this PC.
    QLabel *avisoCopiaLocal() const { return _avisoCopia; }
    // Whether a save's answer never came and no load from the server has
    // shown the module since: saving is off meanwhile.
    bool sinSaber() const { return _sinSaber; }
    static inline const QString kTextoSinSaber =
        QStringLiteral("Aun no se sabe si el ultimo cambio quedo guardado: carga la configuracion del servidor "
                       "antes de guardar de nuevo.");
    static inline const QString kTextoCopiaLocal =
        QStringLiteral("Se muestra la copia guardada en este equipo, no la del servidor.");
    // The form (shown when not loading).
    QWidget *formulario() const { return _formulario; }

protected:
    explicit PaginaModulo(OpcionesPagina opciones, QWidget *parent = nullptr);

    // Lays out `piezas` (section titles and cards) between the band and the
    // save button, and starts the first load. Called once, at the end of the
    // page's constructor.
    void iniciar(const QList<QWidget *> &piezas);

    // Applies a loaded map key by key, each with its fallback when missing.
    // May throw: the keys applied before stay.
    virtual void aplicar(const Json &datos) = 0;
    // The message of the first check that fails, empty when all pass.
    virtual QString revisar() const { return QString(); }
    // Brings what depends on the state (enabled fields, grey tiles) up to
    // date; runs after a load and whenever the page asks.
    virtual void refrescarVista() {}
    // Why a load whose map was applied whole still may not be saved over
    // (shown in the band of a failed load); empty when it may.
    virtual QString impideGuardar(const Json &respuesta) const {
        (void)respuesta;
        return QString();
    }

private:
    void mostrarEstado();
    void mostrarRechazo();

    OpcionesPagina _opciones;
    bool _cargando = true;
    bool _guardando = false;
    bool _modoOffline = false;
    bool _cargaValida = false;
    bool _desdeCopia = false;
    bool _sinSaber = false;
    // Counts the loads started; a reply is applied only by the newest.
    quint64 _cargas = 0;
    AvisoCargaFallida *_avisoCarga = nullptr;
    QLabel *_avisoCopia = nullptr;
    ZQFormalPage *_marco = nullptr;
    QToolButton *_actualizar = nullptr;
    QPushButton *_guardar = nullptr;
    IndicadorProgreso *_indicadorGuardar = nullptr;
    QWidget *_banner = nullptr;
    QWidget *_bannerRechazo = nullptr;
    QLabel *_textoRechazo = nullptr;
    QWidget *_formulario = nullptr;
    QStackedWidget *_cuerpo = nullptr;
};

} // namespace ajustes
