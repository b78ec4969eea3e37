/*
 * Builds the inventory settings form, fills it from the pharmacy's configuration record and sends
 * it back. The widgets hold the edited values: reglas() gathers them, mostrar() writes them, and
 * refrescar() derives the four summary tiles from them. Three fields, _cargando, _guardando and
 * _cargaValida, decide through mostrarEstado() what is visible and whether saving is possible, so
 * it must run after each change to them. A save checks the rules, sends them and then loads the
 * record again, so the form ends up showing what the server returned.
 */
#include "pages/ajustes/configuracion_inventario_page.h"

#include "core/tarea_vigilada.h"
#include "pages/ajustes/piezas_ajustes.h"
#include "services/api/api_configuracion.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "widgets/aviso_carga_fallida.h"
#include "widgets/dashboard_kit.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/zq_formal_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ajustes {

namespace {

// Prefers the reply's own "error" text and falls back to respaldo when that text is empty, so the
// caller has something to show as long as its fallback isn't empty.
QString textoError(const Json &respuesta, const QString &respaldo) {
    const QString error = json::textoDe(json::campo(respuesta, "error"));
    return error.isEmpty() ? respaldo : error;
}

QWidget *tarjetaEncabezado() {
    auto *pieza = new QWidget;
    auto *fila = new QHBoxLayout(pieza);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(iconos::etiqueta(iconos::inventarioSucursal, QColor(paleta::azul), 30, pieza), 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    auto *titulo = new QLabel(QStringLiteral("Configuración de inventario"), pieza);
    titulo->setTextFormat(Qt::PlainText);
    titulo->setStyleSheet(
        QStringLiteral("color: %1; font-size: 17px; font-weight: 800;").arg(QColor(paleta::textoOscuro).name()));
    auto *linea =
        new QLabel(QStringLiteral("Define stock bajo, caducidades, venta sin stock y reglas de movimientos."), pieza);
    linea->setTextFormat(Qt::PlainText);
    linea->setWordWrap(true);
    linea->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(paleta::textoGris).name()));
    textos->addWidget(titulo);
    textos->addWidget(linea);
    fila->addLayout(textos, 1);
    return new FormalCard({pieza});
}

// Shared by the three numeric fields; unidad is optional, so the stock field has no suffix while
// the two day fields end in "días".
CampoFormal *campoNumero(const QString &etiqueta, iconos::Icono icono, const QString &pista,
                         const QString &unidad = QString()) {
    auto *campo = new CampoFormal(etiqueta, icono);
    campo->setPista(pista);
    if (!unidad.isEmpty())
        campo->setSufijo(unidad);
    // This is a hint for input methods, not a validator: other text can still get into the field,
    // which is why guardarConfiguracion() checks the rules before sending.
    campo->linea()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return campo;
}

} // namespace

ResumenInventarioCard::ResumenInventarioCard(iconos::Icono icono, const QString &etiqueta, QWidget *parent)
    : QFrame(parent), _icono(icono) {
    // Lets the background from the style sheet set in mostrar() be painted over the whole tile.
    setAttribute(Qt::WA_StyledBackground);
    setMinimumHeight(88);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(14, 12, 14, 12);
    columna->setSpacing(4);
    _insignia = new QLabel(this);
    _valor = new QLabel(this);
    _valor->setObjectName(QStringLiteral("valorResumen"));
    _valor->setTextFormat(Qt::PlainText);
    _etiqueta = new QLabel(etiqueta, this);
    _etiqueta->setTextFormat(Qt::PlainText);
    columna->addWidget(_insignia);
    columna->addWidget(_valor);
    columna->addWidget(_etiqueta);
    // Gives the tile a colour, an icon and its styles from the start, so color() and valor() are
    // usable before the page fills in real values.
    mostrar(QString(), QColor(paleta::azul));
}

// Redraws all of the tile from one colour: the icon and label take it in full, the background and
// border as faint tints, while the value keeps the dark text colour.
void ResumenInventarioCard::mostrar(const QString &valor, const QColor &color) {
    _color = color;
    _valor->setText(valor);
    _insignia->setPixmap(iconos::qicon(_icono, color, 22).pixmap(22, 22));
    _valor->setStyleSheet(
        QStringLiteral("color: %1; font-size: 22px; font-weight: 800;").arg(QColor(paleta::textoOscuro).name()));
    _etiqueta->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700;").arg(color.name()));
    // Style sheets see a namespaced class with "--" in place of "::", hence the second spelling of
    // the selector. Naming the class keeps the border and background off the labels inside. The
    // colours are written as HexArgb because the default name() drops the alpha, which would turn
    // the 8% fill into a solid one.
    setStyleSheet(QStringLiteral("ResumenInventarioCard, ajustes--ResumenInventarioCard { background: %1;"
                                 " border: 1px solid %2; border-radius: 16px; }")
                      .arg(paleta::conOpacidad(color, 0.08).name(QColor::HexArgb),
                           paleta::conOpacidad(color, 0.25).name(QColor::HexArgb)));
}

QString ResumenInventarioCard::valor() const {
    return _valor->text();
}

// Creates the inputs first, then the tiles, the notice and the save button, and only then the
// layout that holds them. Signals are connected once all widgets exist, because refrescar() reads
// the inputs and writes the tiles.
ConfiguracionInventarioPage::ConfiguracionInventarioPage(QWidget *parent) : QWidget(parent) {
    // A default-constructed rule set supplies the switches' starting values here and fills the
    // whole form further down, until the load replaces it.
    const ReglasInventario inicial;
    const auto interruptor = [](bool valor, iconos::Icono icono, const char *titulo, const char *subtitulo) {
        return new SwitchFormal(valor, icono, QString::fromUtf8(titulo), QString::fromUtf8(subtitulo));
    };
    _alertasStock = interruptor(inicial.alertasStockBajo, iconos::advertencia, "Alertas de stock bajo",
                                "Muestra alerta cuando un producto llega al mínimo configurado.");
    _stockMinimo = campoNumero(QStringLiteral("Stock mínimo por defecto"), iconos::numeros, QStringLiteral("Ej. 5"));
    _alertasCaducidad = interruptor(inicial.alertasCaducidad, iconos::calendario, "Alertas de caducidad",
                                    "Avísame cuando un producto esté próximo a caducar.");
    _diasCaducidad = campoNumero(QStringLiteral("Días antes de alertar"), iconos::reloj, QStringLiteral("Ej. 30"),
                                 QStringLiteral("días"));
    _diasCriticos = campoNumero(QStringLiteral("Alerta crítica"), iconos::prioridad, QStringLiteral("Ej. 7"),
                                QStringLiteral("días"));
    _ventaSinStock = interruptor(inicial.ventaSinStock, iconos::ventas, "Permitir venta sin stock",
                                 "Permite vender aunque la existencia sea cero.");
    _stockNegativo = interruptor(inicial.stockNegativo, iconos::minimizar, "Permitir stock negativo",
                                 "Solo recomendable si se controlan ventas pendientes o ajustes posteriores.");
    _movimientos = interruptor(inicial.registrarMovimientos, iconos::historial, "Registrar movimientos",
                               "Guarda entradas, salidas, ajustes y cambios de inventario.");
    _pedirLote = interruptor(inicial.pedirLote, iconos::rotulo, "Pedir lote",
                             "Solicita lote al agregar productos o entradas de proveedor.");
    _pedirCaducidad = interruptor(inicial.pedirCaducidad, iconos::calendario, "Pedir caducidad",
                                  "Solicita fecha de caducidad para controlar productos próximos a vencer.");
    _sinCodigo = interruptor(inicial.avisarSinCodigo, iconos::codigoInterno, "Avisar productos sin código",
                             "Muestra advertencia cuando un producto se guarda sin código de barras.");
    _precioCompra = interruptor(inicial.actualizarPrecioCompra, iconos::dinero, "Actualizar precio de compra",
                                "Al recibir proveedor, permitir actualizar precio de compra del inventario.");
    _ubicacion = new CampoFormal(QStringLiteral("Ubicación por defecto"), iconos::ubicacion);
    _ubicacion->linea()->setPlaceholderText(QStringLiteral("Ej. Mostrador, bodega, vitrina"));
    _nota = new CampoFormal(QStringLiteral("Nota"), iconos::notas, QString(), 3);
    _nota->setPista(QStringLiteral("Ej. Revisar mínimos cada semana."));

    _resumenStock = new ResumenInventarioCard(iconos::advertencia, QStringLiteral("Stock mínimo"));
    _resumenStock->setObjectName(QStringLiteral("resumenStockMinimo"));
    _resumenCaducidad = new ResumenInventarioCard(iconos::calendario, QStringLiteral("Caducidad"));
    _resumenCaducidad->setObjectName(QStringLiteral("resumenCaducidad"));
    _resumenSinStock = new ResumenInventarioCard(iconos::ventas, QStringLiteral("Sin stock"));
    _resumenSinStock->setObjectName(QStringLiteral("resumenSinStock"));
    _resumenMovimientos = new ResumenInventarioCard(iconos::historial, QStringLiteral("Movimientos"));
    _resumenMovimientos->setObjectName(QStringLiteral("resumenMovimientos"));
    auto *resumen = new QWidget;
    auto *rejilla = new QGridLayout(resumen);
    rejilla->setContentsMargins(0, 0, 0, 0);
    rejilla->setSpacing(12);
    const QList<ResumenInventarioCard *> tiles{_resumenStock, _resumenCaducidad, _resumenSinStock, _resumenMovimientos};
    // Lays the tiles out in two columns: indexes 0 and 1 go to row 0, indexes 2 and 3 to row 1, so
    // the third tile lands at row 1, column 0.
    for (int i = 0; i < tiles.size(); ++i)
        rejilla->addWidget(tiles[i], i / 2, i % 2);

    _aviso = new AvisoCargaFallida;
    _aviso->hide();
    // Retrying runs the same load as the constructor; a load still under way is superseded through
    // _cargaActual.
    connect(_aviso, &AvisoCargaFallida::reintentar, this, [this] { tareaVigilada(cargarConfiguracion()); });

    _guardar = new QPushButton;
    _guardar->setObjectName(QStringLiteral("guardarConfiguracionInventario"));
    _guardar->setFixedHeight(56);
    _guardar->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                           " border-radius: 16px; font-weight: 700; }"
                                           "QPushButton:disabled { background: %2; }")
                                .arg(QColor(paleta::azul).name(), QColor(paleta::pizarra).name()));
    // The layout sits on the button itself, so the spinner appears at its left edge while the
    // button goes on drawing its own text.
    auto *filaBoton = new QHBoxLayout(_guardar);
    filaBoton->setContentsMargins(18, 0, 0, 0);
    _indicadorGuardar = new IndicadorProgreso(18, QColor(paleta::blanco), _guardar);
    _indicadorGuardar->hide();
    filaBoton->addWidget(_indicadorGuardar, 0, Qt::AlignLeft | Qt::AlignVCenter);
    connect(_guardar, &QPushButton::clicked, this, [this] { tareaVigilada(guardarConfiguracion()); });

    const auto seccion = [](const char *titulo, const char *subtitulo) {
        return new ZQSectionTitle(QString::fromUtf8(titulo), QString::fromUtf8(subtitulo));
    };
    // The order of this list is the order on screen. The notice comes right after the header, so a
    // failed load is seen before the rules it concerns.
    QWidget *formulario = dashboard::_pageScroll(
        {tarjetaEncabezado(), _aviso, seccion("Resumen", "Estado de reglas principales del inventario."), resumen,
         seccion("Stock bajo", "Define cuándo se debe alertar por producto bajo."),
         new FormalCard({_alertasStock, FormalCard::divisor(), _stockMinimo}),
         seccion("Caducidades", "Configura alertas por productos próximos a vencer."),
         new FormalCard({_alertasCaducidad, FormalCard::divisor(), _diasCaducidad, _diasCriticos}),
         seccion("Venta e inventario", "Reglas para vender y mover productos."),
         new FormalCard({_ventaSinStock, FormalCard::divisor(), _stockNegativo, FormalCard::divisor(), _movimientos}),
         seccion("Datos obligatorios", "Define qué datos se pedirán al agregar stock o productos."),
         new FormalCard({_pedirLote, _pedirCaducidad, _sinCodigo}),
         seccion("Compras y proveedor", "Reglas para entradas de proveedor y costos."),
         new FormalCard({_precioCompra, FormalCard::divisor(), _ubicacion}),
         seccion("Nota interna", "Agrega una nota para el administrador."), new FormalCard({_nota}), _guardar,
         dashboard::_espacio(40)});

    auto *espera = new QWidget;
    auto *centro = new QVBoxLayout(espera);
    centro->addWidget(new IndicadorProgreso(36, QColor(paleta::azul)), 0, Qt::AlignCenter);
    // The order matters: mostrarEstado() selects these pages by index, 0 for the waiting spinner
    // and 1 for the form.
    _cuerpo = new QStackedWidget;
    _cuerpo->addWidget(espera);
    _cuerpo->addWidget(formulario);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new ZQFormalPage(QStringLiteral("Inventario"), _cuerpo));

    // Any switch may change a tile or the negative stock switch, so all nine lead to the same
    // refresh.
    for (SwitchFormal *s : {_alertasStock, _alertasCaducidad, _ventaSinStock, _stockNegativo, _movimientos, _pedirLote,
                            _pedirCaducidad, _sinCodigo, _precioCompra})
        connect(s, &SwitchFormal::cambiado, this, [this] { refrescar(); });
    // Negative stock only makes sense while selling without stock is allowed. If both are on and
    // the sale switch goes off, negative stock goes off too, and the second refresh works from the
    // corrected pair.
    connect(_ventaSinStock, &SwitchFormal::cambiado, this, [this](bool valor) {
        if (!valor)
            _stockNegativo->setValor(false);
        refrescar();
    });
    // These fields are followed on each keystroke because their numbers belong to the rules the
    // tiles draw on. Location and note feed no tile, so they aren't connected.
    for (CampoFormal *c : {_stockMinimo, _diasCaducidad, _diasCriticos})
        connect(c->linea(), &QLineEdit::textChanged, this, [this] { refrescar(); });

    // Defaults go in first and the state is shown next, which puts the spinner in front since
    // _cargando starts out true. The load comes last because it touches the widgets before its
    // first wait.
    mostrar(inicial);
    mostrarEstado();
    tareaVigilada(cargarConfiguracion());
}

// Takes a snapshot of the form. The numeric fields are carried as typed text, so unfinished input
// survives here and is turned into numbers only where a number is needed.
ReglasInventario ConfiguracionInventarioPage::reglas() const {
    ReglasInventario r;
    r.alertasStockBajo = _alertasStock->valor();
    r.stockMinimo = _stockMinimo->texto();
    r.alertasCaducidad = _alertasCaducidad->valor();
    r.diasCaducidad = _diasCaducidad->texto();
    r.diasCriticos = _diasCriticos->texto();
    r.ventaSinStock = _ventaSinStock->valor();
    r.stockNegativo = _stockNegativo->valor();
    r.registrarMovimientos = _movimientos->valor();
    r.pedirLote = _pedirLote->valor();
    r.pedirCaducidad = _pedirCaducidad->valor();
    r.avisarSinCodigo = _sinCodigo->valor();
    r.actualizarPrecioCompra = _precioCompra->valor();
    r.ubicacion = _ubicacion->texto();
    r.nota = _nota->texto();
    return r;
}

// Builds the map the same way as guardarConfiguracion() but without its check, so it can hold
// values that a save would refuse.
Json ConfiguracionInventarioPage::datosConfiguracion() const {
    return datosReglasInventario(reglas(), ApiService::farmaciaActualId());
}

// Writes a whole rule set into the form. Called by the constructor with the defaults and by each
// successful load with the stored rules, replacing whatever was typed.
void ConfiguracionInventarioPage::mostrar(const ReglasInventario &r) {
    _alertasStock->setValor(r.alertasStockBajo);
    _stockMinimo->setTexto(r.stockMinimo);
    _alertasCaducidad->setValor(r.alertasCaducidad);
    _diasCaducidad->setTexto(r.diasCaducidad);
    _diasCriticos->setTexto(r.diasCriticos);
    _ventaSinStock->setValor(r.ventaSinStock);
    // Keeps the pair consistent even if the record isn't: with ventaSinStock false and
    // stockNegativo true, the switch shows off, and a later save sends it as off.
    _stockNegativo->setValor(r.ventaSinStock && r.stockNegativo);
    _movimientos->setValor(r.registrarMovimientos);
    _pedirLote->setValor(r.pedirLote);
    _pedirCaducidad->setValor(r.pedirCaducidad);
    _sinCodigo->setValor(r.avisarSinCodigo);
    _precioCompra->setValor(r.actualizarPrecioCompra);
    _ubicacion->setTexto(r.ubicacion);
    _nota->setTexto(r.nota);
    // Called explicitly so the tiles match the form without relying on the setters to emit change
    // signals.
    refrescar();
}

// Recomputes everything that depends on the inputs and stores nothing itself, so repeated calls
// are harmless and the tiles can't drift from the form.
void ConfiguracionInventarioPage::refrescar() {
    const ReglasInventario r = reglas();
    // Ties the negative stock switch to the sale switch, so it has a handler only while selling
    // without stock is allowed.
    _stockNegativo->setConManejador(r.ventaSinStock);
    _resumenStock->mostrar(QString::number(r.stockMinimoNumero()), QColor(paleta::ambar));
    // With alerts on and a parsed value of 30 the tile reads "30 días"; with alerts off the number
    // is left out, though the field keeps it.
    _resumenCaducidad->mostrar(r.alertasCaducidad ? QStringLiteral("%1 días").arg(r.diasCaducidadNumero())
                                                  : QStringLiteral("Off"),
                               QColor(paleta::azul));
    _resumenSinStock->mostrar(r.ventaSinStock ? QStringLiteral("Permite") : QStringLiteral("Bloquea"),
                              QColor(r.ventaSinStock ? paleta::rojo : paleta::verde));
    _resumenMovimientos->mostrar(r.registrarMovimientos ? QStringLiteral("Activos") : QStringLiteral("Off"),
                                 QColor(paleta::azul));
}

// The one place where the three state flags become visible. It only reads them, so callers set the
// flags first and call it afterwards.
void ConfiguracionInventarioPage::mostrarEstado() {
    _cuerpo->setCurrentIndex(_cargando ? 0 : 1);
    // During the first load this is already true, but the notice sits on the form page, which
    // stays hidden behind the spinner until the load ends.
    _aviso->setVisible(!_cargaValida);
    // Without a valid load the form may hold only defaults, and saving those would replace the
    // stored rules.
    _guardar->setEnabled(!_guardando && _cargaValida);
    _guardar->setText(_guardando ? QStringLiteral("Guardando...") : QStringLiteral("Guardar configuración"));
    _indicadorGuardar->setVisible(_guardando);
    _guardar->setIcon(_guardando ? QIcon() : iconos::qicon(iconos::guardar, QColor(paleta::blanco), 20));
}

// Fetches the record and either fills the form or leaves it as it was with the notice showing.
// Used by the constructor, by the retry signal and after a successful save.
QCoro::Task<> ConfiguracionInventarioPage::cargarConfiguracion() {
    QPointer<ConfiguracionInventarioPage> yo(this);
    // Numbers each load. If load 1 is still waiting when a retry starts load 2, the reply to load
    // 1 finds 1 != 2 and leaves without touching the form or _cargando, which now belong to load
    // 2.
    const quint64 esta = ++_cargaActual;
    _cargando = true;
    mostrarEstado();
    const Json respuesta = co_await ApiService::obtenerConfiguracionFarmacia();
    // A newer load decides.
    if (!yo || esta != _cargaActual)
        co_return;
    _cargando = false;
    if (!ApiService::okVerdadero(respuesta)) {
        const QString error = textoError(respuesta, QStringLiteral("No se pudo cargar la configuración"));
        const QString texto = mensajeConfiguracion(error, QStringLiteral("No se pudo cargar configuracion."));
        // Turns saving off until a later load succeeds, including when this was the reload after a
        // save. The form itself isn't refilled, so earlier values stay in view.
        _cargaValida = false;
        _aviso->setDetalle(texto);
        mostrarEstado();
        SnackBar::showOn(this, texto, QColor(paleta::rojo));
        co_return;
    }
    const Json &configuracion = json::campo(respuesta, "configuracion");
    // A reply marked ok whose "configuracion" is not an object is read as an empty one, so the
    // reader always gets an object and the load still counts as valid.
    mostrar(leerReglasInventario(configuracion.is_object() ? configuracion : Json::object()));
    _cargaValida = true;
    _aviso->setDetalle(QString());
    mostrarEstado();
}

QCoro::Task<> ConfiguracionInventarioPage::guardarConfiguracion() {
    // Repeats the button's conditions and adds _cargando, because the method is public and can be
    // called without the button.
    if (_guardando || _cargando || !_cargaValida)
        co_return;
    // The same snapshot is checked and sent, so typing during the request can't slip unchecked
    // values into it.
    const ReglasInventario r = reglas();
    // An empty text means the rules passed; otherwise it is the message to show, and nothing is
    // sent.
    if (const QString fallo = revisarReglasInventario(r); !fallo.isEmpty()) {
        SnackBar::showOn(this, fallo, QColor(paleta::rojo));
        co_return;
    }
    QPointer<ConfiguracionInventarioPage> yo(this);
    _guardando = true;
    mostrarEstado();
    const Json respuesta =
        co_await ApiService::guardarConfiguracionFarmacia(datosReglasInventario(r, ApiService::farmaciaActualId()));
    // The page may have been closed during the request; nothing of it, not even the flags, may be
    // touched after that.
    if (!yo)
        co_return;
    if (!ApiService::okVerdadero(respuesta)) {
        // Only the saving flag is cleared. The form keeps the user's edits and _cargaValida stays
        // true, so the button works again for another try.
        _guardando = false;
        mostrarEstado();
        const QString error = textoError(respuesta, QStringLiteral("No se pudo guardar la configuración"));
        SnackBar::showOn(this, mensajeConfiguracion(error, QStringLiteral("Error guardando configuracion.")),
                         QColor(paleta::rojo));
        co_return;
    }
    // _guardando stays true through the reload, so the button remains disabled until the stored
    // rules are back in the form. The page can also go away during this wait, hence the second
    // check of yo.
    co_await cargarConfiguracion();
    if (!yo)
        co_return;
    _guardando = false;
    // The button comes back only if the reload was valid too, since mostrarEstado() weighs both
    // flags.
    mostrarEstado();
    SnackBar::showOn(this, QStringLiteral("Configuración guardada en PostgreSQL."), QColor(paleta::verde));
}

} // namespace ajustes
