/*
 * Builds the page of security rules and turns it to and from the JSON of its module. Loaded data
 * enter through aplicar, which sets the switches and keeps the PIN, minutes and attempts in
 * members; toJson reads the switches and those members back. The sliders are only a view: a user's
 * move writes the member and refrescarVista redraws from it, so a stored number that fits no
 * slider step survives a save. impideGuardar gives the reason to refuse a save when the answer
 * marks the PIN as missing.
 */
#include "pages/ajustes/seguridad_page.h"

#include "pages/ajustes/piezas_ajustes.h"
#include "services/ajustes/modulo_ajustes.h"
#include "services/almacenes/config_sync_service.h"
#include "widgets/paleta.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ajustes {

namespace {

// The slider and the value label come from the caller, which keeps pointers to them for later
// updates; the row only places and styles them. A QSlider built without arguments is vertical,
// hence the orientation set here.
QWidget *filaDeslizador(const QString &titulo, QSlider *deslizador, QLabel *valor) {
    auto *pieza = new QWidget;
    auto *columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 4, 0, 4);
    auto *cabecera = new QHBoxLayout;
    auto *texto = new QLabel(titulo, pieza);
    texto->setTextFormat(Qt::PlainText);
    texto->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(QColor(paleta::textoOscuro).name()));
    valor->setTextFormat(Qt::PlainText);
    valor->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(QColor(paleta::azul).name()));
    cabecera->addWidget(texto, 1);
    cabecera->addWidget(valor);
    columna->addLayout(cabecera);
    deslizador->setOrientation(Qt::Horizontal);
    columna->addWidget(deslizador);
    return pieza;
}

} // namespace

SeguridadPage::SeguridadPage(QWidget *parent)
    : PaginaModulo(OpcionesPagina{.titulo = QStringLiteral("Seguridad"),
                                  .modulo = QStringLiteral("seguridad"),
                                  .registrarFalloCarga = true},
                   parent) {
    struct Fila {
        const char *clave;
        bool respaldo;
        iconos::Icono icono;
        const char *titulo;
        const char *subtitulo;
    };
    // The order matters: toJson takes the first row as the PIN switch and writes the PIN entries
    // next to it. The second column is the value a tile starts with and the one aplicar falls back
    // on.
    const Fila filas[] = {
        {"usar_pin_critico", true, iconos::candado, "PIN/contraseña en acciones críticas",
         "Pedir autorización para borrar, editar y cambios sensibles."},
        {"bloqueo_inactividad", true, iconos::temporizador, "Bloqueo por inactividad",
         "Protege la sesión después de cierto tiempo."},
        {"cerrar_sesion_automatico", false, iconos::salir, "Cerrar sesión automático",
         "Cerrar sesión al estar inactivo."},
        {"confirmar_eliminaciones", true, iconos::borrar, "Confirmar eliminaciones",
         "Pedir confirmación antes de borrar."},
        {"confirmar_edicion_precios", true, iconos::dinero, "Confirmar precios",
         "Pedir confirmación al cambiar precios."},
        {"bloquear_tras_intentos", true, iconos::bloquear, "Bloquear tras intentos",
         "Bloquear temporalmente por intentos fallidos."},
        {"registrar_bitacora", true, iconos::historial, "Registrar bitácora", "Guardar acciones importantes."},
    };
    QList<QWidget *> tiles;
    for (const Fila &f : filas) {
        auto *tile = new SwitchFormal(f.respaldo, f.icono, QString::fromUtf8(f.titulo), QString::fromUtf8(f.subtitulo));
        tile->setSiempreColor(true);
        // The key is kept as a bare pointer, which stays valid after this local table is gone
        // because it points to a string literal.
        _interruptores.append({f.clave, f.respaldo, tile});
        if (!tiles.isEmpty())
            tiles << FormalCard::divisor();
        tiles << tile;
    }

    // The minutes slider moves in fives: its positions 1 to 12 are 5 to 60.
    _deslizadorMinutos = new QSlider;
    _deslizadorMinutos->setObjectName(QStringLiteral("minutosInactividad"));
    _deslizadorMinutos->setRange(1, 12);
    // Qt's default page step is 10, which would cross nearly the whole range in one click.
    _deslizadorMinutos->setPageStep(1);
    _deslizadorIntentos = new QSlider;
    _deslizadorIntentos->setObjectName(QStringLiteral("intentosPermitidos"));
    _deslizadorIntentos->setRange(1, 10);
    _deslizadorIntentos->setPageStep(1);
    _etiquetaMinutos = new QLabel;
    _etiquetaIntentos = new QLabel;
    _etiquetaIntentos->setObjectName(QStringLiteral("valorIntentos"));
    // Only a move by the user changes the kept value: a stored number outside
    // the slider's steps is sent back as it came.
    connect(_deslizadorMinutos, &QSlider::actionTriggered, this, [this] {
        // During this signal sliderPosition already holds the new place while value() does not
        // yet. Position 4 gives 20 minutes.
        _minutos = qint64(_deslizadorMinutos->sliderPosition()) * 5;
        refrescarVista();
    });
    connect(_deslizadorIntentos, &QSlider::actionTriggered, this, [this] {
        _intentos = _deslizadorIntentos->sliderPosition();
        refrescarVista();
    });
    connect(_deslizadorMinutos, &QSlider::sliderMoved, this, [this](int posicion) {
        _minutos = qint64(posicion) * 5;
        refrescarVista();
    });
    connect(_deslizadorIntentos, &QSlider::sliderMoved, this, [this](int posicion) {
        _intentos = posicion;
        refrescarVista();
    });

    auto *aviso = new QLabel(kAvisoReglas);
    aviso->setObjectName(QStringLiteral("avisoReglasSeguridad"));
    aviso->setTextFormat(Qt::PlainText);
    aviso->setWordWrap(true);
    aviso->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(paleta::textoGris).name()));

    iniciar({new ZQSectionTitle(QStringLiteral("Reglas de seguridad"),
                                QStringLiteral("Guardado en PostgreSQL y disponible en cache offline.")),
             aviso, new FormalCard(tiles),
             new FormalCard(
                 {filaDeslizador(QStringLiteral("Minutos de inactividad"), _deslizadorMinutos, _etiquetaMinutos),
                  filaDeslizador(QStringLiteral("Intentos permitidos"), _deslizadorIntentos, _etiquetaIntentos)})});
    refrescarVista();
}

// The PIN is sent only when there is one, while pin_critico_configurado is written either way:
// with an empty _pin the map has false and no PIN key. Index 0 can be read without a test because
// the constructor fills the list.
Json SeguridadPage::toJson() const {
    Json mapa = Json::object();
    mapa[_interruptores[0].clave] = _interruptores[0].tile->valor();
    if (!_pin.isEmpty())
        mapa["pin_critico"] = _pin;
    mapa["pin_critico_configurado"] = !_pin.isEmpty();
    for (qsizetype i = 1; i < _interruptores.size(); ++i)
        mapa[_interruptores[i].clave] = _interruptores[i].tile->valor();
    mapa["minutos_inactividad"] = _minutos;
    mapa["intentos_permitidos"] = _intentos;
    return mapa;
}

// Leaves the sliders and labels alone, so refrescarVista has to run afterwards to show the new
// figures. A PIN made of spaces trims to nothing and then counts as not configured.
void SeguridadPage::aplicar(const Json &datos) {
    for (const Interruptor &i : _interruptores)
        i.tile->setValor(bandera(json::campo(datos, i.clave), i.respaldo));
    _pin = textoCampo(json::campo(datos, "pin_critico")).trimmed();
    _minutos = entero(json::campo(datos, "minutos_inactividad"), 15);
    // With no number stored, the figure the PIN lock goes by.
    _intentos = entero(json::campo(datos, "intentos_permitidos"), IntentosPin::kLimitePredeterminado);
}

// Only a JSON true blocks the save; any other value gives the empty text, meaning no objection.
QString SeguridadPage::impideGuardar(const Json &respuesta) const {
    return json::campo(respuesta, ConfigSyncService::kClavePinFaltante) == Json(true) ? kPinNoConservado : QString();
}

void SeguridadPage::refrescarVista() {
    {
        // With the signals on, setValue could run the sliderMoved handler while the handle is
        // held, and the rounded step would replace the stored number.
        const QSignalBlocker a(_deslizadorMinutos);
        const QSignalBlocker b(_deslizadorIntentos);
        // Dividing by 5.0 allows rounding to the nearest step: 13 minutes are 2.6, so position 3.
        // 90 minutes give 18, held at 12, and 0 is raised to 1.
        _deslizadorMinutos->setValue(int(std::clamp<qint64>(std::llround(_minutos / 5.0), 1, 12)));
        _deslizadorIntentos->setValue(int(std::clamp<qint64>(_intentos, 1, 10)));
    }
    // The labels show the kept numbers, not the slider's: with 90 minutes stored the handle rests
    // at 60 and the label says 90 min.
    _etiquetaMinutos->setText(QStringLiteral("%1 min").arg(_minutos));
    _etiquetaIntentos->setText(QString::number(_intentos));
}

} // namespace ajustes
