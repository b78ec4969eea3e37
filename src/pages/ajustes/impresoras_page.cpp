/*
 * Builds the printer and ticket form, and the card that previews the pharmacy's logo. The page
 * owns the logo's text, address and name; the card only draws what refrescarVista passes to it and
 * signals back when its buttons are pressed. Choosing a logo runs as a coroutine: pick a file,
 * check it, send it to the server, test the reply, then store the result in the page. Decoding for
 * the preview is a second coroutine, inside the card. Since either object may be destroyed while a
 * coroutine waits, both look at a QPointer before touching members again.
 */
#include "pages/ajustes/impresoras_page.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/ajustes/piezas_ajustes.h"
#include "services/ajustes/modulo_impresoras.h"
#include "services/api/api_configuracion.h"
#include "services/api/api_respuesta.h"
#include "services/impresion/ticket_print_service.h"
#include "widgets/dialogo_modal.h"
#include "widgets/foto_camara.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/zq_formal_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ajustes {

namespace {

using lectores::_texto;

const QString kNotaDispositivo =
    QStringLiteral("Lo usa el controlador de la impresora u otros dispositivos; Boticel PC no lo aplica al imprimir.");

// A grey line under an option that this program stores but does not act on.
QLabel *notaDispositivo(const QString &texto = kNotaDispositivo) {
    auto *nota = new QLabel(texto);
    nota->setObjectName(QStringLiteral("notaDispositivo"));
    nota->setTextFormat(Qt::PlainText);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(QColor(paleta::textoGris).name()));
    return nota;
}

// Builds a labelled combo box and returns the widget that holds it, which has no parent until the
// caller places it. The combo comes back through the reference `combo`, so a member passed there
// is usable only after this call.
QWidget *selector(const QString &etiqueta, iconos::Icono icono, const QStringList &opciones, QComboBox *&combo,
                  const char *nombre) {
    auto *pieza = new QWidget;
    auto *columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 4, 0, 4);
    columna->setSpacing(4);
    auto *titulo = new QLabel(etiqueta, pieza);
    titulo->setTextFormat(Qt::PlainText);
    titulo->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(QColor(paleta::textoGris).name()));
    columna->addWidget(titulo);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(8);
    fila->addWidget(iconos::etiqueta(icono, QColor(paleta::azul), 20, pieza));
    combo = new QComboBox(pieza);
    combo->setObjectName(QLatin1String(nombre));
    combo->setAccessibleName(etiqueta);
    combo->addItems(opciones);
    fila->addWidget(combo, 1);
    columna->addLayout(fila);
    return pieza;
}

// Shows `valor` in `combo`: one of its choices, or a stored value outside
// them, added after the choices (a single such entry, replaced by the next).
void mostrarOpcion(QComboBox *combo, const QStringList &opciones, const QString &valor) {
    // Entries past the fixed choices can only be a stored value added by an earlier call. Removing
    // them first keeps them from piling up: with three choices, a foreign value sits at index 3,
    // and the next call drops it before adding its own.
    while (combo->count() > opciones.size())
        combo->removeItem(combo->count() - 1);
    if (!opciones.contains(valor))
        combo->addItem(valor);
    // The value is in the list by now, so the search finds it. Selecting it matters because toJson
    // sends the combo's current text.
    combo->setCurrentIndex(combo->findText(valor));
}

QPushButton *botonLogo(const QString &texto, iconos::Icono icono, QRgb color, const char *nombre, QWidget *padre) {
    auto *b = new QPushButton(texto, padre);
    b->setObjectName(QLatin1String(nombre));
    b->setIcon(iconos::qicon(icono, QColor(color), 18));
    return b;
}

} // namespace

LogoFarmaciaCard::LogoFarmaciaCard(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("logoFarmaciaCard"));
    setAttribute(Qt::WA_StyledBackground);
    // The selector names this card so that the border and background stay on it; a rule without
    // one would also reach the labels and buttons inside.
    setStyleSheet(QStringLiteral("#logoFarmaciaCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(QColor(paleta::fondoClaro).name(), QColor(paleta::borde).name()));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(12, 10, 12, 10);
    fila->setSpacing(12);

    auto *caja = new QWidget(this);
    caja->setFixedSize(86, 64);
    // The picture and the spinner share one fixed box, one visible at a time, so the card keeps
    // its size when they are swapped.
    auto *pila = new QStackedLayout(caja);
    _vista = new QLabel(caja);
    _vista->setObjectName(QStringLiteral("vistaLogo"));
    _vista->setAlignment(Qt::AlignCenter);
    _progreso = new IndicadorProgreso(26, QColor(paleta::azul), caja);
    pila->addWidget(_vista);
    pila->addWidget(_progreso);
    fila->addWidget(caja);

    auto *columna = new QVBoxLayout;
    columna->setSpacing(4);
    _titulo = new QLabel(this);
    _titulo->setObjectName(QStringLiteral("tituloLogo"));
    _titulo->setTextFormat(Qt::PlainText);
    _titulo->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(QColor(paleta::textoOscuro).name()));
    auto *linea = new QLabel(QStringLiteral("Se quita el fondo y se guarda para el ticket."), this);
    linea->setTextFormat(Qt::PlainText);
    linea->setWordWrap(true);
    linea->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QColor(paleta::textoGris).name()));
    auto *botones = new QHBoxLayout;
    _elegir = botonLogo(QStringLiteral("Elegir logo"), iconos::buscarImagen, paleta::azul, "elegirLogo", this);
    darEstiloSecundario(_elegir);
    _quitar = botonLogo(QStringLiteral("Quitar"), iconos::borrar, paleta::rojo, "quitarLogo", this);
    darEstiloPeligro(_quitar);
    botones->addWidget(_elegir);
    botones->addWidget(_quitar);
    botones->addStretch(1);
    columna->addWidget(_titulo);
    columna->addWidget(linea);
    columna->addLayout(botones);
    fila->addLayout(columna, 1);
    connect(_elegir, &QPushButton::clicked, this, &LogoFarmaciaCard::elegir);
    connect(_quitar, &QPushButton::clicked, this, &LogoFarmaciaCard::quitar);
    // Draws the empty state once, so the title, the icon and the buttons are set before the page
    // passes a logo.
    mostrar(QString(), QString(), false);
}

// Draws the card for the given logo and can be called at any time. The arguments are kept because
// decodificarVista calls this again with them when its picture is ready. The preview has four
// states: spinner, decoded picture, broken-image icon for a text that does not decode, and the add
// icon when there is no logo.
void LogoFarmaciaCard::mostrar(const QString &base64, const QString &nombre, bool procesando) {
    _base64Mostrado = base64;
    _nombreMostrado = nombre;
    _procesandoMostrado = procesando;
    const bool hayLogo = !base64.trimmed().isEmpty();
    // Decoded once per logo, at the preview's size, however often the card
    // is shown again, and off the window's thread: the spinner shows meanwhile.
    if (hayLogo && base64 != _base64Vista) {
        // These three are set before the task starts, because decodificarVista compares its text
        // with _base64Vista, and the call it makes back to mostrar must not find a new logo and
        // start another decode.
        _base64Vista = base64;
        _imagenVista = QImage();
        _vistaLista = false;
        tareaVigilada(decodificarVista(base64));
    }
    // Waiting applies only to a logo: with an empty text the add icon shows at once, even if an
    // earlier decode is still running.
    const bool esperando = hayLogo && !_vistaLista;
    // The stacked layout has no member of its own; it is reached through the spinner's parent. The
    // cast holds only while the constructor keeps _progreso directly inside the box that carries
    // the QStackedLayout.
    auto *pila = static_cast<QStackedLayout *>(_progreso->parentWidget()->layout());
    pila->setCurrentWidget(procesando || esperando ? static_cast<QWidget *>(_progreso) : _vista);
    _conImagen = false;
    if (esperando) {
        _vista->clear();
    } else if (hayLogo) {
        // Decoding has finished here, so a null image means the text was not a readable picture,
        // and _conImagen stays false.
        if (_imagenVista.isNull()) {
            _vista->setPixmap(iconos::qicon(iconos::imagenRota, QColor(paleta::pizarra), 32).pixmap(32, 32));
        } else {
            // Fits the picture inside 86 by 64 without distorting it: one of 172 by 86 becomes 86
            // by 43, and the label centres it.
            _vista->setPixmap(
                QPixmap::fromImage(_imagenVista.scaled(86, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            _conImagen = true;
        }
    } else {
        _vista->setPixmap(iconos::qicon(iconos::agregarImagen, QColor(paleta::azul), 32).pixmap(32, 32));
    }
    _titulo->setText(hayLogo && !nombre.trimmed().isEmpty() ? nombre : QStringLiteral("Logo de la farmacia"));
    _elegir->setText(hayLogo ? QStringLiteral("Cambiar") : QStringLiteral("Elegir logo"));
    _quitar->setVisible(hayLogo);
    // Both buttons stay off while a logo is processed, so the logo cannot be removed or replaced
    // under the running request.
    _elegir->setEnabled(!procesando);
    _quitar->setEnabled(!procesando);
}

// Takes the text by value, since the caller's string may change or disappear while this waits. The
// result is kept only if the card still exists and no other logo has been asked for meanwhile.
QCoro::Task<> LogoFarmaciaCard::decodificarVista(QString base64) {
    const QPointer<LogoFarmaciaCard> yo(this);
    // Asks for 172 by 128, twice the preview box, which leaves mostrar some detail to smooth when
    // it scales down.
    QImage imagen = co_await impresion::decodificarLogoAparte(base64, QSize(2 * 86, 2 * 64));
    // If logo B was shown while A was decoding, _base64Vista already holds B, and A's late picture
    // is dropped here instead of covering B's.
    if (!yo || base64 != _base64Vista)
        co_return;
    _imagenVista = std::move(imagen);
    _vistaLista = true;
    // Redraws with the latest arguments, not those that started the decode: the logo may have been
    // removed or processing may have begun since, and the card must show that.
    mostrar(_base64Mostrado, _nombreMostrado, _procesandoMostrado);
}

QString LogoFarmaciaCard::titulo() const {
    return _titulo->text();
}

// Anything but an object is replaced by an empty one, so the functions that compute the default
// header and footer receive an object in every case.
ImpresorasPage::ImpresorasPage(const Json &farmacia, QWidget *parent)
    : PaginaModulo(OpcionesPagina{.titulo = QStringLiteral("Impresoras"),
                                  .modulo = QStringLiteral("impresoras"),
                                  .registrarFalloCarga = true},
                   parent),
      _farmacia(farmacia.is_object() ? farmacia : Json::object()) {
    // A new page shows what a module without keys prints.
    const impresion::ConfiguracionImpresion inicial = leerModuloImpresoras(Json::object());
    _nombre = new CampoFormal(QStringLiteral("Nombre impresora"), iconos::imprimir, inicial.nombreImpresora);
    _nombre->linea()->setPlaceholderText(QStringLiteral("Se propone en el diálogo de impresión"));
    _encabezado = new CampoFormal(QStringLiteral("Encabezado ticket"), iconos::titulo, inicial.encabezado);
    _encabezado->linea()->setPlaceholderText(QStringLiteral("En blanco se imprime: ") +
                                             impresion::encabezadoPorDefecto(_farmacia));
    _pie = new CampoFormal(QStringLiteral("Pie de ticket"), iconos::notas, inicial.pie);
    _pie->linea()->setPlaceholderText(QStringLiteral("En blanco se imprime: ") + impresion::piePorDefecto(_farmacia));
    // selector assigns _tamano, and the next call _conexion, so both must run before mostrarOpcion
    // uses those members below.
    QWidget *tamano =
        selector(QStringLiteral("Tamaño ticket"), iconos::recibo, impresion::kTamanosTicket, _tamano, "tamanoTicket");
    QWidget *conexion =
        selector(QStringLiteral("Conexión"), iconos::sincronizar, kConexionesImpresora, _conexion, "tipoConexion");
    mostrarOpcion(_tamano, impresion::kTamanosTicket, inicial.tamano);
    mostrarOpcion(_conexion, kConexionesImpresora, inicial.conexion);

    _logo = new SwitchFormal(inicial.imprimirLogo, iconos::imagen, QStringLiteral("Imprimir logo"),
                             QStringLiteral("Mostrar el logo de la farmacia en ticket."));
    _codigo = new SwitchFormal(inicial.codigoBarras, iconos::codigoInterno, QStringLiteral("Código de venta"),
                               QStringLiteral("Imprimir código/folio."));
    _cortar = new SwitchFormal(inicial.cortarPapel, iconos::cortar, QStringLiteral("Cortar papel"),
                               QStringLiteral("Corte automático si aplica."));
    _cajon = new SwitchFormal(inicial.abrirCajon, iconos::efectivo, QStringLiteral("Abrir cajón"),
                              QStringLiteral("Guardar opcion para impresoras compatibles."));
    _tarjetaLogo = new LogoFarmaciaCard;
    // The signal's caller cannot await a coroutine, so the task is handed to tareaVigilada.
    connect(_tarjetaLogo, &LogoFarmaciaCard::elegir, this, [this] { tareaVigilada(seleccionarLogoFarmacia()); });
    connect(_tarjetaLogo, &LogoFarmaciaCard::quitar, this, &ImpresorasPage::quitarLogoFarmacia);
    _copias = inicial.copias;
    _copiasNota = notaDispositivo();
    // Reuses the grey note's style under a name of its own; its default text is replaced by
    // refrescarVista with the number of copies.
    _copiasNota->setObjectName(QStringLiteral("notaCopias"));

    iniciar({new ZQSectionTitle(QStringLiteral("Ticket e impresora"),
                                QStringLiteral("Configuración guardada en PostgreSQL y cache offline.")),
             new FormalCard({_nombre, _encabezado, _pie, tamano, conexion, notaDispositivo(), FormalCard::divisor(),
                             _logo, _tarjetaLogo, FormalCard::divisor(), _codigo, FormalCard::divisor(), _cortar,
                             notaDispositivo(), FormalCard::divisor(), _cajon, notaDispositivo(), FormalCard::divisor(),
                             _copiasNota})});
    refrescarVista();
}

// Goes through ConfiguracionImpresion, the same type aplicar reads, so the key names are kept in
// one place. _copias has no control on this page; it is carried from the loaded module so that
// saving does not reset it.
Json ImpresorasPage::toJson() const {
    impresion::ConfiguracionImpresion c;
    c.nombreImpresora = _nombre->texto().trimmed();
    c.encabezado = _encabezado->texto().trimmed();
    c.pie = _pie->texto().trimmed();
    c.tamano = _tamano->currentText();
    c.conexion = _conexion->currentText();
    c.copias = _copias;
    c.imprimirLogo = _logo->valor();
    c.logoBase64 = _logoBase64;
    c.logoUrl = _logoUrl;
    c.logoNombre = _logoNombre;
    // Derived from the logo's presence and not kept as state: a new logo enters the page only from
    // the server's background removal.
    c.logoSinFondo = !_logoBase64.isEmpty();
    c.codigoBarras = _codigo->valor();
    c.abrirCajon = _cajon->valor();
    c.cortarPapel = _cortar->valor();
    return c.toJson();
}

// Only takes over the values. The logo card and the copies note are not redrawn here, since they
// depend on refrescarVista.
void ImpresorasPage::aplicar(const Json &datos) {
    const impresion::ConfiguracionImpresion c = leerModuloImpresoras(datos);
    _nombre->setTexto(c.nombreImpresora);
    _encabezado->setTexto(c.encabezado);
    _pie->setTexto(c.pie);
    mostrarOpcion(_tamano, impresion::kTamanosTicket, c.tamano);
    mostrarOpcion(_conexion, kConexionesImpresora, c.conexion);
    _copias = c.copias;
    _logo->setValor(c.imprimirLogo);
    _logoBase64 = c.logoBase64;
    _logoUrl = c.logoUrl;
    _logoNombre = c.logoNombre;
    _codigo->setValor(c.codigoBarras);
    _cajon->setValor(c.abrirCajon);
    _cortar->setValor(c.cortarPapel);
}

void ImpresorasPage::refrescarVista() {
    _tarjetaLogo->mostrar(_logoBase64, _logoNombre, _procesandoLogo);
    _copiasNota->setText(
        QStringLiteral("Copias por ticket: %1. El diálogo de impresión las propone; se cambian ahí.").arg(_copias));
}

// Runs one logo change from file choice to final message. The page's logo changes only at the end,
// when the reply has proved printable, so a cancelled, refused or failed attempt leaves the
// previous one in place.
QCoro::Task<> ImpresorasPage::seleccionarLogoFarmacia() {
    if (_procesandoLogo)
        co_return;
    // Taken before the first wait: the page can be closed while the dialog, the check or the
    // request is pending, and each wait is followed by a test of this pointer before members are
    // used.
    QPointer<ImpresorasPage> yo(this);
    const std::optional<QString> ruta = co_await camara::tomarFoto(this, QStringLiteral("Elegir logo"));
    // The flag is tested again because it is set only after a file is chosen. Two calls can both
    // pass the first test and wait in their dialogs; the one that returns second stops here.
    if (!yo || !ruta || _procesandoLogo)
        co_return;
    _procesandoLogo = true;
    refrescarVista();
    // Refused here, before anything is sent.
    if (const QString fallo = co_await impresion::revisarArchivoLogoAparte(*ruta); !fallo.isEmpty()) {
        if (!yo)
            co_return;
        // The flag must be cleared on this early way out too, or the buttons would stay disabled
        // and later attempts would return at once.
        _procesandoLogo = false;
        refrescarVista();
        SnackBar::showOn(this, fallo, QColor(paleta::rojo));
        co_return;
    }
    if (!yo)
        co_return;
    const Json respuesta = co_await ApiService::quitarFondoLogoFarmacia(*ruta);
    if (!yo)
        co_return;
    QString fallo;
    if (ApiService::okVerdadero(respuesta)) {
        const QString base64 = _texto(json::campo(respuesta, "logo_base64"));
        // A reply without a picture the ticket can print keeps the old logo.
        const QImage imprimible =
            co_await impresion::decodificarLogoAparte(base64, impresion::TicketPrintService::cajaLogoPx());
        if (!yo)
            co_return;
        if (imprimible.isNull()) {
            fallo = QStringLiteral("El servidor no devolvió un logo que se pueda imprimir.");
        } else {
            // Text, address and name are replaced together, after the last wait of the success
            // path, so a save cannot mix the old logo with the new one.
            _logoBase64 = base64;
            _logoUrl = _texto(json::campo(respuesta, "logo_url"));
            _logoNombre = _texto(json::campo(respuesta, "logo_nombre"), QStringLiteral("Logo farmacia"));
            // Choosing a logo turns its printing on, the counterpart of quitarLogoFarmacia turning
            // it off.
            _logo->setValor(true);
        }
    } else {
        fallo = _texto(json::campo(respuesta, "error"), QStringLiteral("No se pudo procesar el logo"));
    }
    // Cleared before refrescarVista, which passes the flag to the card; in the other order the
    // spinner would stay and the buttons would remain disabled.
    _procesandoLogo = false;
    refrescarVista();
    if (fallo.isEmpty())
        SnackBar::showOn(this, QStringLiteral("Logo procesado y sin fondo."), QColor(paleta::verde));
    else
        SnackBar::showOn(this, fallo, QColor(paleta::rojo));
}

// The three logo fields are emptied together, so the next toJson carries no trace of the old logo
// and marks logoSinFondo as false.
void ImpresorasPage::quitarLogoFarmacia() {
    _logoBase64.clear();
    _logoUrl.clear();
    _logoNombre.clear();
    _logo->setValor(false);
    refrescarVista();
}

} // namespace ajustes
