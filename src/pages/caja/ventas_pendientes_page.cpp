/*
 * Draws the sales waiting in this PC's offline store and sends them on request. The coroutines
 * write the fields and then call redibujar(), which builds the whole body anew from them.
 * cargarPendientes() asks for the server's state and reads the store under a turn, so that only
 * the newest listing lands; sincronizar() runs a pass and lists again, and reintentar() releases
 * one refused row before calling it. _sincronizando ties these together: while it is up, no second
 * pass starts, the buttons that send are disabled, and the notice that a pass ended does not list
 * the store again.
 */
#include "pages/caja/ventas_pendientes_page.h"

#include "core/dinero.h"
#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "services/almacenes/sincronizador_ventas.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_sesion.h"
#include "services/api/api_usuario_actual.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using caja::texto;

namespace {

// An exception_ptr can only be looked into by throwing it again, so the kind is found by the catch
// that takes it. Anything not derived from std::exception carries no text and gets the fixed one.
// The pointer must not be null; the callers pass std::current_exception() from inside a catch,
// where it never is.
QString textoDeFalla(const std::exception_ptr &falla) {
    try {
        std::rethrow_exception(falla);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

// Reads a count through its text, so " 4 " gives 4. A missing count is 0, and so is a text that is
// not a whole number, such as "4.5" or "abc", because toLongLong() refuses it.
qint64 cuenta(const Json &resultado, const char *clave) {
    bool ok = false;
    const qint64 n = json::textoDe(json::campo(resultado, clave), QStringLiteral("0")).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

VentasPendientesPage::VentasPendientesPage(QWidget *parent)
    : caja::PaginaRegistros(QStringLiteral("Ventas pendientes"),
                            {caja::accionEncabezado(iconos::actualizar, QStringLiteral("Actualizar"),
                                                    QStringLiteral("accionActualizar"))},
                            parent) {
    setObjectName(QStringLiteral("ventasPendientesPage"));
    // The button is looked up by the name given to the header action above; the two texts must
    // stay equal.
    connect(botonAccion(QStringLiteral("accionActualizar")), &QPushButton::clicked, this,
            [this] { tareaVigilada(cargarPendientes()); });
    // A pass run elsewhere changes what waits: list it again (the page's own
    // pass lists again when it ends).
    connect(&AvisosVentasOffline::instancia(), &AvisosVentasOffline::pasadaTerminada, this, [this] {
        if (!_sincronizando)
            tareaVigilada(cargarPendientes());
    });
    // _cargando starts true, so this first body has the spinner and neither a count nor the card
    // that says nothing is pending.
    redibujar();
    tareaVigilada(cargarPendientes());
}

// "2024-03-05T14:07:09.123Z" gives "05/03/2024 14:07". A date without a time does not match the
// pattern and comes back as written, and so does any other text without a "." or a "T".
QString VentasPendientesPage::fechaTexto(const Json &valor) {
    const QString fecha = json::textoDe(valor).trimmed();
    if (fecha.isEmpty())
        return QStringLiteral("Sin fecha");
    // Built once and kept for later calls. The anchors make it match the whole text or nothing;
    // seconds, fraction and zone may be there but are not used, and only groups 1 to 5 are read.
    static const QRegularExpression fechaHora(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}(:?\d{2})?)?$)"));
    const QRegularExpressionMatch partes = fechaHora.match(fecha);
    // Shown as written: no change of time zone.
    if (partes.hasMatch()) {
        const QDate dia(partes.captured(1).toInt(), partes.captured(2).toInt(), partes.captured(3).toInt());
        const QTime hora(partes.captured(4).toInt(), partes.captured(5).toInt());
        // The pattern checks digits, not ranges: "2024-13-05T10:00" matches it, but month 13 makes
        // no valid date, so the text takes the path below and ends as "2024-13-05 10:00".
        if (dia.isValid() && hora.isValid())
            return dia.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') +
                   hora.toString(QStringLiteral("HH:mm"));
    }
    // With no "." in the text, section() gives back all of it.
    QString corta = fecha.section(QLatin1Char('.'), 0, 0);
    const qsizetype t = corta.indexOf(QLatin1Char('T'));
    if (t >= 0)
        corta[t] = QLatin1Char(' ');
    return corta;
}

// Lists the store again and redraws twice: at once with the spinner, and when the result is in.
// What it reads goes into locals first and into the fields together at the end, with no wait in
// between, so no redraw can see half a listing.
QCoro::Task<> VentasPendientesPage::cargarPendientes() {
    _cargando = true;
    redibujar();
    // The page can be destroyed while the reply is awaited, and the coroutine goes on without it.
    // yo has to be tested before _turnos, which is a member of the page.
    const QPointer<VentasPendientesPage> yo(this);
    const quint64 turno = _turnos.tomar();
    const bool activo = co_await ApiService::servidorActivo();
    // A later listing has taken over: this one leaves _cargando up, and the later one lowers it
    // when it lands.
    if (!yo || !_turnos.esUltimo(turno))
        co_return;
    Json filas = Json::array();
    int otras = 0;
    QString errorAlmacen;
    try {
        // The rows a pass under this session sends: this pharmacy's and those
        // stored without one; the others wait for their own pharmacy.
        const qint64 farmacia = ApiService::farmaciaActualId();
        // The rows are assigned before the other pharmacies are counted. If only that count fails,
        // the rows stay in filas and their cards appear under the error notice.
        filas = VentasOfflineDb::listarPendientes(farmacia);
        otras = VentasOfflineDb::contarPendientesDeOtrasFarmacias(farmacia);
    } catch (...) {
        // The store could not be read: the page says so instead of spinning,
        // and never as an empty store.
        errorAlmacen = QStringLiteral("No se pudieron leer las ventas guardadas en este equipo: ") +
                       textoDeFalla(std::current_exception());
        avisar(errorAlmacen, paleta::rojo);
    }
    // Empty after a good reading, which takes away the notice left by an earlier failure.
    _errorAlmacen = errorAlmacen;
    _servidorOnline = activo;
    // redibujar() walks the rows and picks them by position, so the field has to hold an array.
    _ventas = filas.is_array() ? filas : Json::array();
    _deOtrasFarmacias = otras;
    _cargando = false;
    redibujar();
}

// Runs one pass over the store, lists what is left and reports the result. A call during a pass
// returns at once, without waiting for it.
QCoro::Task<> VentasPendientesPage::sincronizar() {
    if (_sincronizando)
        co_return;
    // Raised before the first wait, so a second click handled meanwhile finds it up; the redraw
    // then disables the buttons.
    _sincronizando = true;
    redibujar();
    const QPointer<VentasPendientesPage> yo(this);
    Json resultado;
    try {
        resultado = co_await SincronizadorVentas::sincronizarPendientes();
    } catch (...) {
        // A thrown failure is given the shape of a pass that reported an error, so one path below
        // tells the user about both.
        resultado =
            Json{{"ok", false},
                 {"error", QStringLiteral("Error sincronizando ventas: ") + textoDeFalla(std::current_exception())}};
    }
    if (!yo)
        co_return;
    // The listing runs with _sincronizando still up, so the buttons stay disabled until the new
    // rows are in place.
    co_await cargarPendientes();
    if (!yo)
        co_return;
    // Lowered only now; cargarPendientes() drew the body with the flag up, hence one more redraw
    // to enable the buttons.
    _sincronizando = false;
    redibujar();
    if (ApiService::okVerdadero(resultado)) {
        avisar(QStringLiteral("Sincronizadas: %1 • Errores: %2 • Pendientes: %3")
                   .arg(cuenta(resultado, "sincronizadas"))
                   .arg(cuenta(resultado, "errores"))
                   .arg(cuenta(resultado, "pendientes")),
               colorResultado(resultado));
    } else {
        // The first text that is not empty wins: "error", then "mensaje", then the fixed sentence.
        QString error = lectores::_texto(json::campo(resultado, "error"));
        if (error.isEmpty())
            error = lectores::_texto(json::campo(resultado, "mensaje"), QStringLiteral("No se pudo sincronizar"));
        avisar(error, paleta::rojo);
    }
}

// Sent, refused and waiting counts of 3, 0, 2 give amber; 0, 1, 0 give red; 5, 0, 0 give green. A
// pass that found nothing to do, 0, 0, 0, is green as well.
QRgb VentasPendientesPage::colorResultado(const Json &resultado) {
    if (!ApiService::okVerdadero(resultado))
        return paleta::rojo;
    const bool faltan = cuenta(resultado, "errores") > 0 || cuenta(resultado, "pendientes") > 0;
    if (!faltan)
        return paleta::verde;
    return cuenta(resultado, "sincronizadas") > 0 ? paleta::ambar : paleta::rojo;
}

// The pass that follows is the ordinary one, so the other waiting rows go out with this one.
// During a pass nothing is touched, not even the row's mark. If the store fails, the user is told
// and no pass starts.
QCoro::Task<> VentasPendientesPage::reintentar(qint64 id) {
    if (_sincronizando)
        co_return;
    try {
        VentasOfflineDb::reintentarRechazada(id);
    } catch (...) {
        avisar(QStringLiteral("No se pudo reintentar la venta offline: ") + textoDeFalla(std::current_exception()),
               paleta::rojo);
        co_return;
    }
    co_await sincronizar();
}

// Builds the body from the fields alone, without reading the store or asking the server, so
// whoever changes a field has to call it afterwards. The part below the title has three forms:
// loading, store unreadable, and listed.
void VentasPendientesPage::redibujar() {
    QList<QWidget *> piezas;

    auto *cabeza = new QWidget;
    auto *linea = new QHBoxLayout(cabeza);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(12);
    linea->addWidget(caja::insignia(iconos::sincronizar, paleta::azul));
    auto *columna = new QVBoxLayout;
    columna->addWidget(texto(QStringLiteral("Sincronización offline"), 16, paleta::textoOscuro, true));
    QLabel *estado = texto(
        _servidorOnline ? QStringLiteral("Servidor activo. Puedes sincronizar ventas offline.")
                        : QStringLiteral("Servidor no disponible. Las ventas seguirán guardadas en este dispositivo."),
        13, _servidorOnline ? paleta::verde : paleta::rojo);
    estado->setObjectName(QStringLiteral("estadoServidor"));
    columna->addWidget(estado);
    linea->addLayout(columna, 1);
    piezas << caja::tarjeta({cabeza});

    piezas << new ZQSectionTitle(QStringLiteral("Pendientes"),
                                 QStringLiteral("Ventas guardadas sin internet que faltan por enviar."));
    // An unreadable store gets this notice in place of the count and total, since "0 venta(s)"
    // would tell the user that nothing is left to send.
    if (!_cargando && !_errorAlmacen.isEmpty()) {
        QLabel *titulo = texto(QStringLiteral("No se sabe cuántas ventas faltan por enviar"), 15, paleta::rojo, true);
        QLabel *causa = texto(_errorAlmacen, 13, paleta::rojo);
        causa->setObjectName(QStringLiteral("errorAlmacen"));
        Tarjeta *aviso = caja::tarjeta({titulo, causa});
        aviso->setObjectName(QStringLiteral("almacenIlegible"));
        aviso->setFondo(QColor(0xFFFEF2F2));
        aviso->setBorde(QColor::fromRgba(paleta::rojo));
        piezas << aviso;
    } else if (!_cargando) {
        // Adds up all the rows held, including those past the last card shown.
        Dinero suma;
        for (const Json &fila : _ventas)
            suma += Dinero::leer(json::campo(fila, "total"));
        QLabel *cuantas = texto(QString::number(_ventas.size()) + QStringLiteral(" venta(s) pendiente(s)"), 14,
                                paleta::textoOscuro, true);
        cuantas->setObjectName(QStringLiteral("cuentaPendientes"));
        QLabel *total = texto(suma.texto(), 15, paleta::textoOscuro, true, false);
        total->setObjectName(QStringLiteral("totalPendientes"));
        auto *izquierda = new QWidget;
        auto *fila = new QHBoxLayout(izquierda);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->addWidget(iconos::etiqueta(iconos::actualizacion, QColor::fromRgba(paleta::ambar), 22));
        fila->addWidget(cuantas, 1);
        QList<QWidget *> lineasResumen{caja::fila(izquierda, total)};
        // These rows are neither in _ventas nor in the total; without this line nothing on the
        // page would tell of them.
        if (_deOtrasFarmacias > 0) {
            QLabel *otras = texto(QString::number(_deOtrasFarmacias) +
                                      QStringLiteral(" venta(s) de otra farmacia esperan a su sesión."),
                                  13, paleta::textoGris);
            otras->setObjectName(QStringLiteral("pendientesOtraFarmacia"));
            lineasResumen << otras;
        }
        Tarjeta *resumen = caja::tarjeta(lineasResumen);
        resumen->setFondo(QColor(0xFFFFFBEB));
        resumen->setBorde(QColor::fromRgba(paleta::ambar));
        piezas << resumen;
    }
    // During a reload _ventas still holds the previous rows: the spinner takes the place of their
    // cards, while the send button below still goes by them.
    if (_cargando) {
        piezas << caja::girando();
    } else if (_ventas.empty() && _errorAlmacen.isEmpty()) {
        // Reached only when the store was read and had no rows. A failed reading can leave _ventas
        // empty too, which is why the condition also looks at the error.
        auto *vacio = new QWidget;
        auto *fila = new QHBoxLayout(vacio);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->addWidget(iconos::etiqueta(iconos::aprobado, QColor::fromRgba(paleta::verde), 28));
        auto *textos = new QVBoxLayout;
        textos->addWidget(texto(QStringLiteral("No hay ventas pendientes"), 15, paleta::textoOscuro, true));
        textos->addWidget(texto(QStringLiteral("Cuando vendas en modo offline, aquí aparecerán las ventas pendientes "
                                               "por sincronizar."),
                                13, paleta::textoGris));
        fila->addLayout(textos, 1);
        piezas << caja::tarjeta({vacio});
    } else {
        // The oldest first; the count and total above cover them all.
        const std::size_t mostradas = std::min<std::size_t>(_ventas.size(), kMaximoMostradas);
        // 130 rows give 100 cards, 40 rows give 40.
        for (std::size_t i = 0; i < mostradas; ++i)
            piezas << ventaCard(_ventas[i]);
    }

    auto *boton =
        new QPushButton(_sincronizando ? QStringLiteral("Sincronizando...") : QStringLiteral("Sincronizar ahora"));
    boton->setObjectName(QStringLiteral("botonSincronizar"));
    boton->setMinimumHeight(44);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border-radius: 12px; "
                                        "font-weight: bold; } QPushButton:disabled { background: #93C5FD; }"));
    // The button paints its own text, so the spinner is put in a layout inside it; the stretch
    // keeps it at the left edge.
    if (_sincronizando) {
        auto *dentro = new QHBoxLayout(boton);
        dentro->setContentsMargins(14, 0, 0, 0);
        dentro->addWidget(new IndicadorProgreso(16, Qt::white));
        dentro->addStretch(1);
    } else {
        iconos::ponerEn(boton, iconos::sincronizar, Qt::white, 18);
    }
    // Rows of other pharmacies alone do not enable it, as _ventas leaves them out.
    boton->setEnabled(!_sincronizando && !_ventas.empty());
    connect(boton, &QPushButton::clicked, this, [this] { tareaVigilada(sincronizar()); });
    piezas << boton;
    ponerCuerpo(piezas);
}

// Collects the text lines first, leaving out those with nothing to say, and stacks them
// afterwards. The widgets are made without a parent and get one when a layout takes them.
QWidget *VentasPendientesPage::ventaCard(const Json &fila) {
    QList<QWidget *> lineas;
    lineas << texto(QStringLiteral("Venta local #") + json::textoDe(json::campo(fila, "id")), 15, paleta::textoOscuro,
                    true);
    lineas << texto(fechaTexto(json::campo(fila, "fecha")), 12, paleta::textoGris);
    // Customer "Ana", method "Tarjeta" and provider "Banco" read "Ana • Tarjeta - Banco"; with
    // none of the three it is "Cliente general • Efectivo".
    QString cliente = json::textoDe(json::campo(fila, "cliente_nombre"), QStringLiteral("Cliente general")) +
                      QStringLiteral(" • ") +
                      json::textoDe(json::campo(fila, "metodo_pago"), QStringLiteral("Efectivo"));
    const QString proveedor = json::textoDe(json::campo(fila, "proveedor_pago")).trimmed();
    if (!proveedor.isEmpty())
        cliente += QStringLiteral(" - ") + proveedor;
    lineas << texto(cliente, 13, paleta::textoGris);
    const QString referencia = json::textoDe(json::campo(fila, "referencia_pago")).trimmed();
    if (!referencia.isEmpty())
        lineas << texto(QStringLiteral("Ref: ") + referencia, 13, paleta::textoGris);
    // Counts the decoded entries of the ticket; with none, the line is left out.
    const Json productos = VentasOfflineDb::decodificarProductosTicket(json::campo(fila, "productos_ticket_json"));
    if (!productos.empty())
        lineas << texto(QString::number(productos.size()) + QStringLiteral(" producto(s)"), 13, paleta::textoGris);
    const bool rechazada = VentasOfflineDb::esRechazada(fila);
    const QString error = json::textoDe(json::campo(fila, "error_sync")).trimmed();
    if (!error.isEmpty()) {
        // A row may carry an error without having been refused; only a refusal's text is
        // introduced as the reason.
        auto *etiqueta = new EtiquetaRecortada(rechazada ? QStringLiteral("Motivo: ") + error : error, 2);
        etiqueta->setObjectName(QStringLiteral("errorSync"));
        etiqueta->setColor(QColor::fromRgba(paleta::rojo));
        lineas << etiqueta;
    }
    // Passes skip a refused row until the user asks for it again.
    if (rechazada) {
        QLabel *aviso = texto(QStringLiteral("Venta rechazada por el servidor"), 13, paleta::rojo, true);
        aviso->setObjectName(QStringLiteral("ventaRechazada"));
        lineas << aviso;
        auto *otraVez = new QPushButton(QStringLiteral("Reintentar"));
        otraVez->setObjectName(QStringLiteral("reintentarVentaOffline"));
        // reintentar() would return without doing anything during a pass, so the button does not
        // offer it.
        otraVez->setEnabled(!_sincronizando);
        // The id is copied into the handler: fila refers to a row of _ventas, which the next
        // listing replaces.
        const qint64 id = lectores::_entero(json::campo(fila, "id"));
        connect(otraVez, &QPushButton::clicked, this, [this, id] { tareaVigilada(reintentar(id)); });
        lineas << otraVez;
    }
    auto *datos = new QWidget;
    auto *columna = new QVBoxLayout(datos);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(2);
    for (QWidget *l : lineas)
        columna->addWidget(l);

    auto *contenido = new QWidget;
    auto *horizontal = new QHBoxLayout(contenido);
    horizontal->setContentsMargins(0, 0, 0, 0);
    horizontal->setSpacing(12);
    horizontal->addWidget(caja::insignia(iconos::recibo, paleta::ambar), 0, Qt::AlignTop);
    // The stretch goes to the data column, so the badge and the amount keep their own width.
    horizontal->addWidget(datos, 1);
    horizontal->addWidget(texto(caja::dinero(json::campo(fila, "total")), 15, paleta::verde, true, false), 0,
                          Qt::AlignTop);
    Tarjeta *carta = caja::tarjeta({contenido});
    carta->setObjectName(QStringLiteral("ventaPendiente"));
    return carta;
}
