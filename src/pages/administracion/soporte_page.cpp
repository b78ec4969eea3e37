/*
 * Builds the support page, with a form that sends tickets above a list of the recent ones. Both
 * send buttons end in crearTicket; the WhatsApp one first requires a contact and supplies a
 * message if there is none. The list is drawn by mostrarTickets from _cargando and _tickets, which
 * cargarTickets updates when the page opens, on the refresh button and after a ticket is accepted.
 * The coroutines keep a QPointer to the page and stop after a wait if it has been destroyed.
 */
#include "pages/administracion/soporte_page.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/asistente/chat_ia_page.h"
#include "services/api/api_configuracion.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// White at 94 %, radius 22, a grey border and a soft shadow.
QFrame *soporteCard(const QList<QWidget *> &contenido, const QString &nombre = QString()) {
    auto *tarjeta = new QFrame;
    // The object name is also the style sheet's selector, so the border and background apply to
    // this frame and not to the widgets inside. A name passed in must therefore be usable as an id
    // selector.
    tarjeta->setObjectName(nombre.isEmpty() ? QStringLiteral("soporteCard") : nombre);
    tarjeta->setStyleSheet(QStringLiteral("#%1 { background: rgba(255, 255, 255, 240); border: 1px solid #E2E8F0; "
                                          "border-radius: 22px; }")
                               .arg(tarjeta->objectName()));
    auto *sombra = new QGraphicsDropShadowEffect(tarjeta);
    sombra->setBlurRadius(18);
    sombra->setOffset(0, 4);
    sombra->setColor(QColor(15, 23, 42, 20));
    tarjeta->setGraphicsEffect(sombra);
    auto *columna = new QVBoxLayout(tarjeta);
    columna->setContentsMargins(18, 18, 18, 18);
    columna->setSpacing(12);
    // Adding to a layout already installed on the card makes the card the parent of each widget,
    // so deleting the card deletes its content.
    for (QWidget *w : contenido)
        columna->addWidget(w);
    return tarjeta;
}

QLabel *etiquetaCampo(const QString &texto) {
    auto *l = new QLabel(texto);
    l->setStyleSheet(QStringLiteral("color: #334155; font-weight: 600;"));
    return l;
}

QPushButton *boton(const char *nombre, const QString &texto, iconos::Icono icono, const QString &fondo) {
    auto *b = new QPushButton(texto);
    b->setObjectName(QString::fromLatin1(nombre));
    // Inside a dialog, an auto-default button could be triggered by the Enter key.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(42);
    // The fixed background would otherwise look the same when disabled, so the disabled state
    // needs its own rule.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 12px; "
                                    "font-weight: 700; padding: 0 14px; }"
                                    "QPushButton:disabled { background: #94A3B8; }")
                         .arg(fondo));
    iconos::ponerEn(b, icono, Qt::white, 18);
    return b;
}

QLabel *chip(const QString &texto) {
    auto *c = new QLabel(texto);
    c->setObjectName(QStringLiteral("ticketChip"));
    // By default a label guesses the format; plain text shows ticket data that resembles HTML
    // exactly as it was written.
    c->setTextFormat(Qt::PlainText);
    c->setStyleSheet(QStringLiteral("background: #F1F5F9; color: #475569; border-radius: 8px; padding: 2px 8px; "
                                    "font-size: 11px;"));
    return c;
}

// The comparison is exact and in lower case. "media", an empty priority and an unknown value all
// come out amber, and so would "Alta" with a capital.
QColor colorPrioridad(const QString &prioridad) {
    if (prioridad == QLatin1String("alta") || prioridad == QLatin1String("urgente"))
        return QColor(paleta::rojo);
    if (prioridad == QLatin1String("baja"))
        return QColor(paleta::verde);
    return QColor(paleta::ambar);
}

} // namespace

// A null value gives an empty string, which lets callers choose their own default with isEmpty().
QString SoportePage::textoTicket(const Json &ticket, const char *clave) {
    const Json &valor = json::campo(ticket, clave);
    return valor.is_null() ? QString() : json::texto(valor).trimmed();
}

// The form's widgets start without a parent and are adopted when the layouts take them in. _lista
// stays null until its container is built, so the first drawing of the tickets has to wait until
// the end.
SoportePage::SoportePage(QWidget *parent)
    : QWidget(parent), _asunto(new QLineEdit), _mensaje(new QPlainTextEdit), _contacto(new QLineEdit),
      _prioridad(new QComboBox), _enviar(nullptr), _whatsapp(nullptr), _lista(nullptr) {
    setObjectName(QStringLiteral("soportePage"));

    auto *icono = iconos::etiqueta(iconos::soporte, QColor(paleta::azul), 28);
    icono->setFixedSize(52, 52);
    icono->setAlignment(Qt::AlignCenter);
    // The radius is half of the 52 pixel side, which turns the square into a circle.
    icono->setStyleSheet(QStringLiteral("background: #DBEAFE; border-radius: 26px;"));
    auto *titulo = new QLabel(QStringLiteral("Soporte Tarvessa"));
    titulo->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800; color: #0F172A;"));
    auto *linea = new EtiquetaRecortada(
        QStringLiteral("Crea tickets, solicita WhatsApp o deja que ZQ IA levante el reporte."), 0);
    linea->setColor(QColor(paleta::pizarra));
    auto *encabezado = new QWidget;
    auto *filaEncabezado = new QHBoxLayout(encabezado);
    filaEncabezado->setContentsMargins(0, 0, 0, 0);
    filaEncabezado->setSpacing(14);
    filaEncabezado->addWidget(icono);
    auto *textos = new QVBoxLayout;
    textos->addWidget(titulo);
    textos->addWidget(linea);
    filaEncabezado->addLayout(textos, 1);

    _asunto->setObjectName(QStringLiteral("soporteAsunto"));
    _mensaje->setObjectName(QStringLiteral("soporteMensaje"));
    _mensaje->setPlaceholderText(QStringLiteral("Describe el problema, pantalla o duda..."));
    // Tab moves on to the next field instead of inserting a tab character.
    _mensaje->setTabChangesFocus(true);
    // The box grows between four and seven lines plus 16 pixels: with a line spacing of 15 that is
    // 76 to 121 pixels.
    const int linea4 = _mensaje->fontMetrics().lineSpacing();
    _mensaje->setMinimumHeight(4 * linea4 + 16);
    _mensaje->setMaximumHeight(7 * linea4 + 16);
    _contacto->setObjectName(QStringLiteral("soporteContacto"));
    // This only suggests a layout to on-screen keyboards; it does not stop other characters from
    // being typed.
    _contacto->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _prioridad->setObjectName(QStringLiteral("soportePrioridad"));
    // The label is what the user sees, while the lower-case key stored as item data is what
    // prioridad() returns and the API receives.
    for (const auto &[clave, texto] : {std::pair{"baja", "Baja"}, std::pair{"media", "Media"},
                                       std::pair{"alta", "Alta"}, std::pair{"urgente", "Urgente"}})
        _prioridad->addItem(QString::fromLatin1(texto), QString::fromLatin1(clave));
    // Selects "media" by position, so reordering the entries above changes the default priority.
    _prioridad->setCurrentIndex(1);

    _enviar = boton("soporteEnviar", QStringLiteral("Enviar"), iconos::enviar, QStringLiteral("#2563EB"));
    _whatsapp = boton("soporteWhatsapp", QStringLiteral("WhatsApp"), iconos::chat, QStringLiteral("#059669"));
    auto *ia = boton("soporteIa", QStringLiteral("Pedir a ZQ IA que cree ticket"), iconos::destello,
                     QStringLiteral("#7C3AED"));
    // No channel is given here, so the parameter's default applies; pedirWhatsapp is the caller
    // that names one.
    connect(_enviar, &QPushButton::clicked, this, [this] { tareaVigilada(crearTicket()); });
    connect(_whatsapp, &QPushButton::clicked, this, &SoportePage::pedirWhatsapp);
    connect(ia, &QPushButton::clicked, this, &SoportePage::abrirIaSoporte);
    auto *botones = new QWidget;
    auto *filaBotones = new QHBoxLayout(botones);
    filaBotones->setContentsMargins(0, 0, 0, 0);
    filaBotones->addWidget(_enviar, 1);
    filaBotones->addWidget(_whatsapp, 1);

    auto *tituloCrear = new QLabel(QStringLiteral("Crear ticket"));
    tituloCrear->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 800; color: #0F172A;"));

    // The tickets have a container of their own, so a redraw can empty it completely without
    // touching the form.
    auto *contenedorLista = new QWidget;
    _lista = new QVBoxLayout(contenedorLista);
    _lista->setContentsMargins(0, 0, 0, 0);
    _lista->setSpacing(12);

    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(18, 18, 18, 18);
    columna->setSpacing(16);
    columna->addWidget(soporteCard({encabezado}));
    columna->addWidget(soporteCard({tituloCrear, etiquetaCampo(QStringLiteral("Asunto")), _asunto,
                                    etiquetaCampo(QStringLiteral("Mensaje")), _mensaje,
                                    etiquetaCampo(QStringLiteral("WhatsApp o telefono")), _contacto,
                                    etiquetaCampo(QStringLiteral("Prioridad")), _prioridad, botones, ia}));
    columna->addWidget(new ZQSectionTitle(QStringLiteral("Mensajes recientes"),
                                          QStringLiteral("Tickets y solicitudes de WhatsApp enviados a soporte.")));
    columna->addWidget(contenedorLista);
    columna->addStretch(1);
    auto *desplazable = new QScrollArea;
    desplazable->setObjectName(QStringLiteral("soporteDesplazable"));
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    // See-through to the page's own background, which is painted beneath; a
    // widget without any background would keep what was drawn there before.
    desplazable->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    desplazable->setWidget(cuerpo);
    desplazable->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns this property on for the widget it receives.
    cuerpo->setAutoFillBackground(false);

    // The desktop's stand-in for pulling the list down.
    auto *actualizar = new QPushButton;
    actualizar->setObjectName(QStringLiteral("soporteActualizar"));
    actualizar->setToolTip(QStringLiteral("Actualizar"));
    actualizar->setFlat(true);
    iconos::ponerEn(actualizar, iconos::actualizar, Qt::white, 22);
    connect(actualizar, &QPushButton::clicked, this, [this] { tareaVigilada(cargarTickets()); });

    auto *marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(new ZQFormalPage(QStringLiteral("Soporte"), desplazable, {actualizar}));

    mostrarTickets();
    // A QCoro task starts running at once, so this call already switches the list to its loading
    // state before the constructor returns.
    tareaVigilada(cargarTickets());
}

QString SoportePage::prioridad() const {
    return _prioridad->currentData().toString();
}

// Replaces the list as a whole. The flag is set and drawn before the request, so the spinner
// stands in for the old tickets during the wait.
QCoro::Task<> SoportePage::cargarTickets() {
    _cargando = true;
    mostrarTickets();
    QPointer<SoportePage> yo(this);
    ApiService::ListaApi lista = co_await ApiService::listarTicketsSoporte();
    // The page may have been closed during the wait, so this test has to come before any member is
    // touched.
    if (!yo)
        co_return;
    _tickets = lectores::_lista(lista.filas);
    _cargando = false;
    mostrarTickets();
}

// Both buttons are switched together because they share one request path. The "Enviando..." text
// appears on the first button even when the WhatsApp one started the sending.
void SoportePage::ponerEnviando(bool enviando) {
    _enviando = enviando;
    _enviar->setEnabled(!enviando);
    _whatsapp->setEnabled(!enviando);
    _enviar->setText(enviando ? QStringLiteral("Enviando...") : QStringLiteral("Enviar"));
}

// The fields are copied before the wait, so typing during the request does not alter what is sent.
// An empty message ends the call with a notice, while an empty subject is replaced by a standard
// one.
QCoro::Task<> SoportePage::crearTicket(QString canal) {
    QString asunto = _asunto->text().trimmed();
    QString mensaje = _mensaje->toPlainText().trimmed();
    QString contacto = _contacto->text().trimmed();
    if (mensaje.isEmpty()) {
        SnackBar::showOn(this, QStringLiteral("Escribe el problema o mensaje para soporte"), QColor(paleta::rojo));
        co_return;
    }
    // A second click while one is on the wire sends nothing.
    if (_enviando)
        co_return;
    // Worked out here because canal is moved away in the request below. The channel "whatsapp"
    // gives the category "whatsapp"; any other channel gives "soporte".
    const bool whatsapp = canal == QLatin1String("whatsapp");
    if (asunto.isEmpty())
        asunto = QStringLiteral("Solicitud de soporte Boticel");
    ponerEnviando(true);
    QPointer<SoportePage> yo(this);
    QString categoria = whatsapp ? QStringLiteral("whatsapp") : QStringLiteral("soporte");
    const Json respuesta =
        co_await ApiService::crearTicketSoporte(std::move(asunto), std::move(canal), std::move(categoria),
                                                std::move(mensaje), prioridad(), std::move(contacto));
    if (!yo)
        co_return;
    // Done before the result is examined, so the buttons come back after a failure as well as
    // after a success.
    ponerEnviando(false);
    // Only a JSON true counts as success. On any other answer the method returns before the fields
    // are cleared, so the user can send the same text again.
    if (json::campo(respuesta, "ok") != Json(true)) {
        SnackBar::showOn(this,
                         lectores::_texto(json::campo(respuesta, "error"), QStringLiteral("No se pudo crear ticket")),
                         QColor(paleta::rojo));
        co_return;
    }
    SnackBar::showOn(this,
                     QStringLiteral("Ticket #") + textoTicket(json::campo(respuesta, "ticket"), "id") +
                         QStringLiteral(" enviado a soporte"),
                     QColor(paleta::verde));
    // Only the subject and the message are emptied; contact and priority stay for a further
    // ticket.
    _asunto->clear();
    _mensaje->clear();
    // The new ticket reaches the list through a fresh load, not by being added locally.
    co_await cargarTickets();
}

// The contact is checked first, so a missing number leaves the message untouched. The standard
// message is written into the visible field because crearTicket reads it from there and would
// refuse an empty one; if the sending fails, it stays in the field.
void SoportePage::pedirWhatsapp() {
    if (_contacto->text().trimmed().isEmpty()) {
        SnackBar::showOn(this, QStringLiteral("Escribe tu numero de WhatsApp o telefono"), QColor(paleta::ambar));
        return;
    }
    if (_mensaje->toPlainText().trimmed().isEmpty())
        _mensaje->setPlainText(QStringLiteral("Solicito contacto por WhatsApp para soporte."));
    tareaVigilada(crearTicket(QStringLiteral("whatsapp")));
}

void SoportePage::abrirIaSoporte() {
    // Without a host around the page the click does nothing, and no chat page is created.
    if (PageHost *host = PageHost::of(this))
        host->push(new ChatIaPage(QStringLiteral(
            "Hola, soy ZQ IA. Escribeme el problema y puedo crear un ticket de soporte para Tarvessa.")));
}

// Turns one ticket into a card with title, priority, message and a row of chips. The ticket's
// texts are set as plain text, so markup in them is not interpreted.
QWidget *SoportePage::tarjetaTicket(const Json &ticket) const {
    const QString prioridadTicket = textoTicket(ticket, "prioridad");
    const QColor color = colorPrioridad(prioridadTicket);
    auto *titulo = new QLabel(QStringLiteral("#") + json::textoDe(json::campo(ticket, "id")) + QLatin1Char(' ') +
                              textoTicket(ticket, "asunto"));
    titulo->setObjectName(QStringLiteral("ticketTitulo"));
    titulo->setTextFormat(Qt::PlainText);
    titulo->setWordWrap(true);
    titulo->setStyleSheet(QStringLiteral("font-weight: 800; color: #0F172A;"));
    auto *pill = new QLabel(prioridadTicket.toUpper());
    pill->setObjectName(QStringLiteral("ticketPrioridad"));
    pill->setTextFormat(Qt::PlainText);
    // The pill's background is the text colour at an alpha of 31 out of 255, about 12 %, so both
    // follow from the single priority colour.
    pill->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2, %3, %4, 31); border-radius: 9px; "
                                       "padding: 2px 10px; font-weight: 800; font-size: 11px;")
                            .arg(color.name())
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue()));
    auto *primera = new QWidget;
    auto *fila = new QHBoxLayout(primera);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(titulo, 1);
    fila->addWidget(pill, 0, Qt::AlignTop);
    auto *mensaje = new QLabel(textoTicket(ticket, "mensaje"));
    mensaje->setObjectName(QStringLiteral("ticketMensaje"));
    mensaje->setTextFormat(Qt::PlainText);
    mensaje->setWordWrap(true);
    auto *chips = new QWidget;
    auto *filaChips = new QHBoxLayout(chips);
    filaChips->setContentsMargins(0, 0, 0, 0);
    const QString canal = textoTicket(ticket, "canal");
    const QString estado = textoTicket(ticket, "estado");
    // An empty channel reads "ticket" and an empty state "abierto", while a missing date adds no
    // chip. A ticket with none of the three therefore shows two chips.
    filaChips->addWidget(chip(canal.isEmpty() ? QStringLiteral("ticket") : canal));
    filaChips->addWidget(chip(estado.isEmpty() ? QStringLiteral("abierto") : estado));
    if (const QString fecha = textoTicket(ticket, "fecha"); !fecha.isEmpty())
        filaChips->addWidget(chip(fecha));
    filaChips->addStretch(1);
    return soporteCard({primera, mensaje, chips}, QStringLiteral("soporteTicket"));
}

void SoportePage::mostrarTickets() {
    // takeAt only detaches the layout item; its widget remains a child of the container and would
    // stay on screen, so both are deleted. Immediate deletion suits these cards because they hold
    // no buttons whose click could still be in progress.
    while (QLayoutItem *item = _lista->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Loading is tested before emptiness, so the text about having no tickets does not appear
    // while an answer is pending.
    if (_cargando) {
        auto *giro = new IndicadorProgreso(28);
        giro->setObjectName(QStringLiteral("soporteCargando"));
        _lista->addWidget(giro, 0, Qt::AlignHCenter);
        return;
    }
    if (_tickets.empty()) {
        auto *vacio = new QLabel(QStringLiteral("Aun no hay tickets de soporte para esta farmacia."));
        vacio->setObjectName(QStringLiteral("soporteSinTicketsTexto"));
        _lista->addWidget(soporteCard({vacio}, QStringLiteral("soporteSinTickets")));
        return;
    }
    // The cards keep the order in which _tickets holds them; no sorting is done here.
    for (const Json &t : _tickets)
        _lista->addWidget(tarjetaTicket(t));
}
