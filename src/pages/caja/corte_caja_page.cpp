/*
 * Shows today's cash summary as the server reports it and lets the user close the till for the
 * day. Reads land in _resumen or _error, and refrescar redraws the widgets from those fields and
 * the flags _cargando, _cerrando, _sinConfirmar and _almacenIlegible, so a state change has to be
 * followed by it. Closing runs in steps: confirmarCerrarCaja checks and asks, enviarVentasOffline
 * first pushes sales still held on this PC, and cerrarCaja sends the request. When that request
 * ends without a known result, closing stays blocked until a later summary read settles it. The
 * coroutines hold a QPointer to the page and test it after suspending, because the page can be
 * destroyed while they wait.
 */
#include "pages/caja/corte_caja_page.h"

#include "core/escritura_sin_respuesta.h"
#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/caja/paginas_caja.h"
#include "services/almacenes/sincronizador_ventas.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/api_ventas.h"
#include "services/sesion/permisos_pc.h"
#include "venta/corte_caja.h"
#include "venta/registro_venta.h"
#include "widgets/confirmacion.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/tarjeta.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds one figure card and hands its value label back through valor. The label starts empty; the
// caller keeps the pointer so that refrescar can fill it in later.
QWidget *resumenCard(const QColor &color, iconos::Icono icono, const QString &titulo, EtiquetaRecortada *&valor) {
    auto *tarjeta = new Tarjeta;
    tarjeta->setObjectName(QStringLiteral("tarjetaCifra"));
    tarjeta->setFondo(QColor(paleta::blanco));
    tarjeta->setBorde(paleta::conOpacidad(color, 0.25));
    tarjeta->setRadio(16);
    tarjeta->setSombra(false);
    tarjeta->setRelleno(14, 12);
    auto *columna = new QVBoxLayout(tarjeta);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    columna->addWidget(iconos::etiqueta(icono, color, 24));
    valor = etiquetaRecortada(QString(), 1, 22, QFont::Black, paleta::textoOscuro);
    columna->addWidget(valor);
    columna->addWidget(etiquetaRecortada(titulo, 1, 13, QFont::Bold, color.rgba()));
    return tarjeta;
}

// Builds a notice box whose background, border and text all derive from one colour, at 10%, 35%
// and full opacity. Plain text matters because _cajaError shows an error taken from the server's
// answer, which must not be rendered as markup. The label has no parent yet; the layout it is
// added to gives it one.
QLabel *cajaAviso(const QString &nombre, QRgb color) {
    auto *etiqueta = new QLabel;
    etiqueta->setObjectName(nombre);
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setWordWrap(true);
    const QColor c(color);
    etiqueta->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 12px;"
                                           " padding: 12px; color: %3; font-weight: 700; }")
                                .arg(paleta::conOpacidad(c, 0.10).name(QColor::HexArgb),
                                     paleta::conOpacidad(c, 0.35).name(QColor::HexArgb), c.name()));
    return etiqueta;
}

const QString kAvisoSinConfirmar =
    QStringLiteral("Corte sin confirmar: actualiza para consultar el resumen de hoy antes de intentarlo de nuevo.");

// Used twice: as the standing notice in the page body and as the ending of the closing question
// when the offline count is unknown.
const QString kAlmacenIlegible =
    QStringLiteral("No se pudieron leer las ventas offline guardadas en este equipo: puede haber ventas sin enviar "
                   "que este corte no incluirá.");

// How many of this pharmacy's sales wait in the offline store; none when it
// cannot be read.
std::optional<qsizetype> ventasOfflineEnEspera() {
    // The try covers both the pharmacy lookup and the count. Failure becomes an empty optional
    // rather than 0, because 0 would tell the callers that nothing is waiting.
    try {
        return VentasOfflineDb::contarPendientes(ApiService::farmaciaActualId());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

// Turns the loose summary map into typed figures, passing several accepted key names for each one.
// It is also called with an empty summary, since refrescar runs before the first answer arrives
// and after a failed read.
CorteCajaPage::Cifras CorteCajaPage::leer(const Json &resumen) {
    using venta::_valorCorte;
    Cifras c;
    c.ventas = lectores::_entero(
        _valorCorte(resumen, {"ventas", "total_ventas", "numero_ventas", "cantidad_ventas", "ventas_count"}));
    c.total =
        Dinero::leer(_valorCorte(resumen, {"total_vendido", "ventas_hoy", "total", "monto_total", "total_venta"}));
    c.efectivo = Dinero::leer(_valorCorte(resumen, {"efectivo", "total_efectivo"}));
    c.tarjeta = Dinero::leer(_valorCorte(resumen, {"tarjeta", "total_tarjeta"}));
    c.transferencia = Dinero::leer(_valorCorte(resumen, {"transferencia", "total_transferencia"}));
    c.mixto = Dinero::leer(_valorCorte(resumen, {"mixto", "total_mixto"}));
    c.ganancia = Dinero::leer(_valorCorte(resumen, {"ganancia", "ganancia_hoy", "utilidad"}));
    const Json &id = _valorCorte(resumen, {"corte_id", "id"});
    // A missing id stays an empty string, which refrescar uses to leave the "Corte #" part out of
    // the closed notice.
    c.corteId = id.is_null() ? QString() : json::texto(id);
    c.cerrada = venta::cajaCerradaHoyPc(resumen);
    return c;
}

bool CorteCajaPage::_toBool(const Json &valor) {
    return venta::banderaRegistro(valor);
}

// An empty optional means the offline store could not be read, so the question carries that
// warning; otherwise the count left after sending goes into the notice. Neither case prevents
// closing, it only informs the person who decides.
QString CorteCajaPage::textoConfirmacion(std::optional<qsizetype> ventasOfflinePendientes) {
    const QString pregunta =
        QStringLiteral("¿Seguro que quieres cerrar la caja de hoy? Esta acción guardará el corte del día.");
    if (!ventasOfflinePendientes)
        return pregunta + QStringLiteral("\n\n") + kAlmacenIlegible;
    return pregunta + venta::avisoVentasOfflineSinEnviar(*ventasOfflinePendientes);
}

CorteCajaPage::CorteCajaPage(QWidget *parent)
    : QWidget(parent), _spinner(new IndicadorProgreso(28, QColor(paleta::azul))),
      _cajaError(cajaAviso(QStringLiteral("errorCorteCaja"), paleta::rojo)), _cuerpo(new QWidget),
      _avisoAlmacen(cajaAviso(QStringLiteral("avisoAlmacenOffline"), paleta::rojo)),
      _avisoCerrada(cajaAviso(QStringLiteral("avisoCajaCerrada"), paleta::verde)),
      _avisoSinConfirmar(cajaAviso(QStringLiteral("avisoCorteSinConfirmar"), paleta::ambar)), _ganancia(nullptr),
      _observaciones(new QPlainTextEdit), _botonCerrar(new QPushButton), _spinnerBoton(nullptr) {
    setObjectName(QStringLiteral("corteCajaPage"));

    auto *titulo = etiquetaRecortada(QStringLiteral("Corte del día"), 2, 22, QFont::Black, paleta::textoOscuro);
    auto *subtitulo = etiquetaRecortada(QStringLiteral("Revisa ventas del día, métodos de pago y cierra caja."), 3, 14,
                                        QFont::Normal, paleta::textoGris);
    auto *encabezado = new ZQGlassCard({titulo, subtitulo});

    auto *cuerpo = new QVBoxLayout(_cuerpo);
    cuerpo->setContentsMargins(0, 0, 0, 0);
    cuerpo->setSpacing(14);
    cuerpo->addWidget(_avisoCerrada);
    _avisoSinConfirmar->setText(kAvisoSinConfirmar);
    cuerpo->addWidget(_avisoSinConfirmar);
    _avisoAlmacen->setText(kAlmacenIlegible);
    cuerpo->addWidget(_avisoAlmacen);

    struct Figura {
        QRgb color;
        iconos::Icono icono;
        QString titulo;
    };
    // The order here is a contract with the textos list in refrescar, which fills the cards by
    // index. A card added, removed or moved here needs the same change there; a seventh card
    // without a seventh text would read past the end of that list.
    const QList<Figura> figuras = {
        {paleta::azul, iconos::recibo, QStringLiteral("Ventas")},
        {paleta::verde, iconos::ventas, QStringLiteral("Total vendido")},
        {paleta::verde, iconos::efectivo, QStringLiteral("Efectivo")},
        {paleta::verdeAzulado, iconos::tarjetaPago, QStringLiteral("Tarjeta")},
        {paleta::azul, iconos::intercambio, QStringLiteral("Transferencia")},
        {paleta::violeta, iconos::pagoMixto, QStringLiteral("Mixto")},
    };
    auto *rejilla = new QGridLayout;
    rejilla->setSpacing(12);
    for (int i = 0; i < figuras.size(); ++i) {
        EtiquetaRecortada *valor = nullptr;
        // Fills two columns row by row: i = 3 (Tarjeta) goes to row 1, column 1, and its label
        // becomes _valores[3], which later receives c.tarjeta.
        rejilla->addWidget(resumenCard(QColor(figuras[i].color), figuras[i].icono, figuras[i].titulo, valor), i / 2,
                           i % 2);
        valor->setObjectName(QStringLiteral("valorCorte%1").arg(i));
        _valores << valor;
    }
    cuerpo->addLayout(rejilla);

    auto *filaGanancia = new QHBoxLayout;
    // The server's summary, not the PC's estimate of the home view.
    auto *etiquetaGanancia = etiquetaRecortada(QStringLiteral("Ganancia estimada (resumen del servidor)"), 2, 15,
                                               QFont::Bold, paleta::textoOscuro);
    etiquetaGanancia->setObjectName(QStringLiteral("etiquetaGananciaCorte"));
    filaGanancia->addWidget(etiquetaGanancia, 1);
    _ganancia = etiquetaRecortada(QString(), 1, 16, QFont::Black, paleta::verde);
    _ganancia->setObjectName(QStringLiteral("gananciaCorte"));
    filaGanancia->addWidget(_ganancia);
    cuerpo->addLayout(filaGanancia);

    cuerpo->addWidget(new ZQSectionTitle(QStringLiteral("Observaciones"),
                                         QStringLiteral("Opcional. Se guardará junto con el corte.")));
    _observaciones->setObjectName(QStringLiteral("observacionesCorte"));
    _observaciones->setPlaceholderText(QStringLiteral("Ej. Caja correcta, faltante, sobrante o nota del turno."));
    _observaciones->setToolTip(QStringLiteral("Observaciones"));
    // Room for three lines of the current font plus 24 px for padding and frame; a line spacing of
    // 17 gives 75 px.
    _observaciones->setFixedHeight(_observaciones->fontMetrics().lineSpacing() * 3 + 24);
    _observaciones->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 12px;"
                       " padding: 6px; } QPlainTextEdit:focus { border: 1px solid #2563EB; }"));
    cuerpo->addWidget(_observaciones);

    _botonCerrar->setObjectName(QStringLiteral("cerrarCaja"));
    _botonCerrar->setMinimumHeight(46);
    _botonCerrar->setStyleSheet(QStringLiteral("QPushButton { background: #059669; color: white; border: none;"
                                               " border-radius: 12px; font-weight: 800; padding: 0 18px; }"
                                               " QPushButton:disabled { background: #94A3B8; }"));
    // A child of the button placed by hand, outside any layout. With the minimum height of 46, a
    // 16 px spinner at y = 15 sits vertically centred.
    _spinnerBoton = new IndicadorProgreso(16, QColor(paleta::blanco), _botonCerrar);
    _spinnerBoton->move(14, 15);
    _spinnerBoton->hide();
    const QPointer<CorteCajaPage> yo(this);
    connect(_botonCerrar, &QPushButton::clicked, this, [yo] {
        if (yo)
            tareaVigilada(yo->confirmarCerrarCaja());
    });
    cuerpo->addWidget(_botonCerrar);

    auto *verHistorial = new QPushButton(QStringLiteral("Ver historial de cortes"));
    verHistorial->setObjectName(QStringLiteral("verHistorialCortes"));
    darEstiloSecundario(verHistorial);
    verHistorial->setMinimumHeight(42);
    iconos::ponerEn(verHistorial, iconos::historial, QColor(paleta::azul), 18);
    connect(verHistorial, &QPushButton::clicked, this, &CorteCajaPage::abrirHistorialCortes);
    cuerpo->addWidget(verHistorial);

    auto *historial = new QPushButton(QStringLiteral("Historial de cortes"));
    historial->setObjectName(QStringLiteral("accionHistorialCortes"));
    darEstiloEncabezado(historial);
    iconos::ponerEn(historial, iconos::historial, Qt::white, 18);
    connect(historial, &QPushButton::clicked, this, &CorteCajaPage::abrirHistorialCortes);
    auto *actualizar = new QPushButton(QStringLiteral("Actualizar"));
    actualizar->setObjectName(QStringLiteral("actualizarCorte"));
    darEstiloEncabezado(actualizar);
    iconos::ponerEn(actualizar, iconos::actualizar, Qt::white, 18);
    connect(actualizar, &QPushButton::clicked, this, [yo] {
        if (yo)
            tareaVigilada(yo->cargarResumen());
    });

    auto *pagina = new ZQFormalPage(
        QStringLiteral("Corte de caja"),
        dashboard::_pageScroll({encabezado,
                                new ZQSectionTitle(QStringLiteral("Resumen de hoy"),
                                                   QStringLiteral("Información actual antes de cerrar caja.")),
                                _spinner, _cajaError, _cuerpo}),
        {historial, actualizar});
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(pagina);

    // Has to come after the cards, _ganancia and _spinnerBoton exist, because refrescar uses them
    // without null checks. It also gives the notices, created visible, their proper state.
    refrescar();
    tareaVigilada(cargarResumen());
}

// Redraws from the fields alone and changes none of them, so it can be called at any point.
// Spinner, error box and body exclude one another: loading hides the other two, and an error
// replaces the body.
void CorteCajaPage::refrescar() {
    _spinner->setVisible(_cargando);
    _cajaError->setVisible(!_cargando && !_error.isEmpty());
    _cajaError->setText(_error);
    _cuerpo->setVisible(!_cargando && _error.isEmpty());
    const Cifras c = leer(_resumen);
    _avisoCerrada->setVisible(c.cerrada);
    // A summary that shows the till closed answers the doubt, so the closed notice takes the place
    // of the unconfirmed one.
    _avisoSinConfirmar->setVisible(_sinConfirmar && !c.cerrada);
    _avisoAlmacen->setVisible(_almacenIlegible);
    _avisoCerrada->setText(c.corteId.isEmpty() ? QStringLiteral("La caja de hoy ya fue cerrada.")
                                               : QStringLiteral("La caja de hoy ya fue cerrada. Corte #") + c.corteId);
    const QList<QString> textos = {QString::number(c.ventas), c.total.texto(),         c.efectivo.texto(),
                                   c.tarjeta.texto(),         c.transferencia.texto(), c.mixto.texto()};
    for (int i = 0; i < _valores.size(); ++i)
        _valores[i]->setTexto(textos[i]);
    _ganancia->setTexto(c.ganancia.texto());

    // Closed wins over closing in text, icon and spinner. With both c.cerrada and _cerrando set,
    // the button reads "Caja cerrada" and shows no spinner.
    _botonCerrar->setText(c.cerrada   ? QStringLiteral("Caja cerrada")
                          : _cerrando ? QStringLiteral("Cerrando...")
                                      : QStringLiteral("Cerrar caja"));
    _spinnerBoton->setVisible(_cerrando && !c.cerrada);
    if (_cerrando && !c.cerrada)
        _botonCerrar->setIcon(QIcon());
    else
        iconos::ponerEn(_botonCerrar, c.cerrada ? iconos::confirmar : iconos::candadoReloj, QColor(paleta::blanco), 18);
    // Being disabled is only the visible half of the rule; confirmarCerrarCaja and cerrarCaja test
    // the same flags again.
    _botonCerrar->setEnabled(!_cerrando && !_sinConfirmar && !c.cerrada);
}

void CorteCajaPage::avisar(const QString &texto, bool error) {
    dashboard::_snack(this, texto, error);
}

// Does nothing when the page is not inside a PageHost or when no history page is provided.
void CorteCajaPage::abrirHistorialCortes() {
    PageHost *host = PageHost::of(this);
    if (!host)
        return;
    if (QWidget *pagina = paginaDeCaja(DestinoCaja::historialCortes))
        host->push(pagina);
}

QCoro::Task<> CorteCajaPage::cargarResumen() {
    const QPointer<CorteCajaPage> yo(this);
    // Two separate turns are taken before suspending. The first orders this page's own reads: if
    // read 2 lands before read 1, read 1 is dropped on arrival. The second records when the read
    // started, so that resolverSinConfirmar can tell whether it began after a closing request with
    // an unknown result. An overtaken read leaves _cargando alone, since the newer one lowers it.
    const quint64 turno = _turnos.tomar();
    const sinrespuesta::Turno leida = sinrespuesta::tomarTurno();
    _cargando = true;
    _error.clear();
    refrescar();
    const Json respuesta = co_await ApiService::obtenerResumenCorteCajaHoy();
    // An older summary never overwrites a newer one.
    if (!yo || !_turnos.esUltimo(turno))
        co_return;
    _almacenIlegible = !ventasOfflineEnEspera();
    // Only a real boolean true counts as success; a missing "ok" or one of another type takes the
    // error branch.
    if (json::campo(respuesta, "ok").is_boolean() && json::campo(respuesta, "ok").get<bool>()) {
        _resumen = lectores::_map(json::campo(respuesta, "resumen"));
        // Must follow the assignment of _resumen, which it reads to decide. A failed read does not
        // get here, so the closing stays unconfirmed.
        resolverSinConfirmar(leida);
    } else {
        // Dropping the old summary keeps figures from an earlier read from being taken for current
        // ones while the error is shown.
        _resumen = Json::object();
        _error =
            lectores::_texto(json::campo(respuesta, "error"), QStringLiteral("No se pudo cargar el corte de caja"));
    }
    _cargando = false;
    refrescar();
}

void CorteCajaPage::resolverSinConfirmar(sinrespuesta::Turno leida) {
    // Only a read started after the result became unknown can settle it. If that moment took turn
    // 7, a summary requested with turn 6 may predate the closing and is ignored, while one with
    // turn 8 decides.
    if (!_sinConfirmar || leida <= _sinConfirmarDesde)
        return;
    _sinConfirmar = false;
    if (leer(_resumen).cerrada) {
        // The observations went with it.
        _observaciones->clear();
        avisar(QStringLiteral("La caja de hoy ya aparece cerrada en el servidor: el corte quedo registrado."), false);
    } else {
        // The typed observations are kept in this case, so a second attempt can send them again.
        SnackBar::showOn(this,
                         QStringLiteral("El corte de hoy no aparece en el servidor: no se registro. Puedes intentarlo "
                                        "de nuevo."),
                         QColor(paleta::ambar));
    }
}

// Says that it is not known yet and reads today's summary again; the button
// stays off until a summary is read.
QCoro::Task<> CorteCajaPage::confirmarSinRespuesta() {
    const QPointer<CorteCajaPage> yo(this);
    _sinConfirmar = true;
    // Taken before cargarResumen starts, so the read launched below gets a later turn and is
    // allowed to settle the question.
    _sinConfirmarDesde = sinrespuesta::tomarTurno();
    refrescar();
    SnackBar::showOn(this, sinrespuesta::avisoDesconocido(venta::escrituraCorteCaja()), QColor(paleta::ambar));
    co_await cargarResumen();
    // A flag still set means this read did not settle the matter, so the button stays disabled and
    // the user is told.
    if (yo && _sinConfirmar)
        avisar(sinrespuesta::avisoLecturaFallida(venta::escrituraCorteCaja()), true);
}

// Tries to send the waiting sales and returns how many remain: empty if the store cannot be read,
// 0 if there were none. With 5 waiting and 3 sent, it returns 2 and reloads the summary.
QCoro::Task<std::optional<qsizetype>> CorteCajaPage::enviarVentasOffline() {
    // Taken before any suspension, so the count after sending refers to the same pharmacy even if
    // the current one changes meanwhile.
    const qint64 farmacia = ApiService::farmaciaActualId();
    const std::optional<qsizetype> enEspera = ventasOfflineEnEspera();
    if (_almacenIlegible != !enEspera) {
        _almacenIlegible = !enEspera;
        refrescar();
    }
    if (!enEspera || *enEspera == 0)
        co_return enEspera;
    qsizetype pendientes = *enEspera;
    const QPointer<CorteCajaPage> yo(this);
    // The closing flag doubles as a busy flag here, keeping the button off while sales are sent.
    // It has to be lowered again before returning, since cerrarCaja refuses to run while it is
    // set; the catch below ensures an exception still reaches that point.
    _cerrando = true;
    refrescar();
    Json resultado;
    try {
        SincronizadorVentas::Opciones opciones;
        opciones.detenerSinConexion = true;
        resultado = co_await SincronizadorVentas::sincronizarPendientes(opciones);
        pendientes = VentasOfflineDb::contarPendientes(farmacia);
    } catch (const std::exception &) {
        // What was counted before still waits, as far as this page can tell.
    }
    if (!yo)
        co_return pendientes;
    _cerrando = false;
    refrescar();
    // Sales just sent belong in today's figures.
    if (lectores::_entero(json::campo(resultado, "sincronizadas")) > 0)
        co_await cargarResumen();
    co_return pendientes;
}

// Tells whether _resumen can be relied on for closing, and explains to the user when it cannot.
// Without it, an empty summary from a pending or failed read would look like a day with no sales.
bool CorteCajaPage::resumenLeido() {
    if (_cargando) {
        avisar(QStringLiteral("Espera a que cargue el resumen de hoy antes de cerrar caja."), true);
        return false;
    }
    if (!_error.isEmpty()) {
        avisar(QStringLiteral("No se pudo leer el resumen de hoy: actualiza antes de cerrar caja."), true);
        return false;
    }
    return true;
}

// Runs the checks from cheapest to slowest, and repeats those that a suspension can make stale:
// the summary after sending offline sales, the flags after the dialogs.
QCoro::Task<> CorteCajaPage::confirmarCerrarCaja() {
    const QPointer<CorteCajaPage> yo(this);
    if (!permisos::tienePermisoPc(QStringLiteral("puede_corte_caja"))) {
        avisar(QStringLiteral("No tienes permiso para cerrar caja."), true);
        co_return;
    }
    if (_cerrando || _sinConfirmar)
        co_return;
    if (!resumenLeido())
        co_return;
    if (leer(_resumen).cerrada) {
        avisar(QStringLiteral("La caja de hoy ya fue cerrada."), false);
        co_return;
    }
    // Sales still on this PC would be missing from the day's closing.
    const std::optional<qsizetype> pendientes = co_await enviarVentasOffline();
    if (!yo)
        co_return;
    // The summary may have been read again meanwhile.
    if (!resumenLeido())
        co_return;
    const Cifras c = leer(_resumen);
    if (c.cerrada) {
        avisar(QStringLiteral("La caja de hoy ya fue cerrada."), false);
        co_return;
    }
    // A day without sales needs two confirmations: this one and then the usual closing question.
    if (c.ventas < 1) {
        PreguntaConfirmacion sinVentas{
            QStringLiteral("Sin ventas"),
            QStringLiteral("No se detectan ventas para cerrar. ¿Quieres cerrar caja de todos modos?"),
            QStringLiteral("Cerrar"), QStringLiteral("Cancelar"), false};
        const bool seguir = co_await preguntarConfirmacion(this, std::move(sinVentas));
        if (!yo || !seguir)
            co_return;
    }
    PreguntaConfirmacion cierre{QStringLiteral("Cerrar caja"), textoConfirmacion(pendientes),
                                QStringLiteral("Cerrar caja"), QStringLiteral("Cancelar"), false};
    const bool cerrar = co_await preguntarConfirmacion(this, std::move(cierre));
    // Neither flag is raised while the dialogs are open, so another run may have started or sent a
    // closing since the check at the top.
    if (!yo || !cerrar || _cerrando || _sinConfirmar)
        co_return;
    tareaVigilada(cerrarCaja());
}

QCoro::Task<> CorteCajaPage::cerrarCaja() {
    const QPointer<CorteCajaPage> yo(this);
    if (_cerrando || _sinConfirmar)
        co_return;
    _cerrando = true;
    refrescar();
    // Copied before the request is sent. The box itself is cleared only once the closing is known
    // to be registered, so a failure does not lose the note.
    QString observaciones = _observaciones->toPlainText().trimmed();
    const ApiService::MapaConEstado envio = co_await ApiService::_cerrarCajaConEstado(std::move(observaciones));
    if (!yo)
        co_return;
    _cerrando = false;
    // Handled before the redraw below: confirmarSinRespuesta raises _sinConfirmar before it draws,
    // so the button is not enabled in between.
    if (ApiService::_resultadoDesconocido(envio)) {
        co_await confirmarSinRespuesta();
        co_return;
    }
    refrescar();
    const Json &respuesta = envio.respuesta;
    if (json::campo(respuesta, "ok").is_boolean() && json::campo(respuesta, "ok").get<bool>()) {
        avisar(QStringLiteral("Corte de caja guardado correctamente."), false);
        _observaciones->clear();
        // The page does not mark the till closed by itself; the closed state and the corte number
        // come from this new read.
        co_await cargarResumen();
        co_return;
    }
    const QString error = json::texto(json::campo(respuesta, "error"));
    // A closing that already exists is treated as an outcome, not an error. Either the existing id
    // or the words "ya existe", in any letter case, is enough, and the summary is read again to
    // show that closing.
    if (!json::campo(respuesta, "corte_existente_id").is_null() ||
        error.toLower().contains(QLatin1String("ya existe"))) {
        avisar(QStringLiteral("La caja de hoy ya fue cerrada."), false);
        co_await cargarResumen();
        co_return;
    }
    avisar(error.isEmpty() ? QStringLiteral("No se pudo cerrar caja") : error, true);
}
