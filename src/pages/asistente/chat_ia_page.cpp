/*
 * Runs the chat with the assistant: bubbles in a scrolling column, with a text field and a send
 * button below. The field's enviar signal and the button both start enviarMensaje, which adds the
 * question, asks the local resolver first and the server only when that gives nothing, and then
 * adds the answer. Messages go through agregar, which keeps _mensajes, the history sent to the
 * server, in step with the bubbles on screen. _enviando holds off a second question until the
 * answer is in.
 */
#include "pages/asistente/chat_ia_page.h"

#include "asistente/resolver_ia.h"
#include "core/tarea_vigilada.h"
#include "services/api/api_configuracion.h"
#include "widgets/chat_piezas.h"
#include "widgets/iconos.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by burbuja and the search in ajustarAnchos. The style sheets below spell the same name
// out, so a change must be made in both places.
const char *kBurbuja = "chatIaBurbuja";

QWidget *burbuja(const QString &texto, bool esUsuario) {
    auto *marco = new QFrame;
    marco->setObjectName(QString::fromLatin1(kBurbuja));
    marco->setStyleSheet(esUsuario ? QStringLiteral("#chatIaBurbuja { background: #7C3AED; border-radius: 18px; }")
                                   : QStringLiteral("#chatIaBurbuja { background: white; border: 1px solid #E5E7EB; "
                                                    "border-radius: 18px; }"));
    auto *dentro = new QVBoxLayout(marco);
    dentro->setContentsMargins(14, 10, 14, 10);
    auto *etiqueta = new EtiquetaRecortada(texto, 0);
    etiqueta->setObjectName(QStringLiteral("chatIaMensaje"));
    etiqueta->setEstilo(15, QFont::Normal);
    etiqueta->setColor(esUsuario ? QColor(Qt::white) : QColor(0xFF111827));
    dentro->addWidget(etiqueta);
    return filaDeBurbuja(marco, esUsuario);
}

} // namespace

ChatIaPage::ChatIaPage(QString mensajeInicial, QWidget *parent)
    : QWidget(parent), _lista(new QScrollArea), _columna(nullptr), _respondiendo(new QLabel), _entrada(nullptr),
      _enviar(new QToolButton) {
    setObjectName(QStringLiteral("chatIaPage"));
    // A plain child widget does not paint its palette background unless auto-fill is on, so the
    // colour set below needs this.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xFFF1F5F9));
    setPalette(p);

    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addWidget(new ZQFormalHeader(QStringLiteral("Chat IA"), {}, true, this));

    _lista->setObjectName(QStringLiteral("chatIaMensajes"));
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setWidgetResizable(true);
    _lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lista->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("chatIaContenido"));
    contenido->setStyleSheet(QStringLiteral("#chatIaContenido { background: transparent; }"));
    _columna = new QVBoxLayout(contenido);
    _columna->setContentsMargins(16, 16, 16, 16);
    _columna->setSpacing(10);
    // This stretch comes before the bubbles and pushes a short conversation to the bottom, next to
    // the field.
    _columna->addStretch(1);
    _lista->setWidget(contenido);
    columna->addWidget(_lista, 1);

    _respondiendo->setObjectName(QStringLiteral("chatIaRespondiendo"));
    _respondiendo->setText(QStringLiteral("La IA está respondiendo..."));
    _respondiendo->setStyleSheet(QStringLiteral("color: #6B7280; padding: 0 16px;"));
    _respondiendo->hide();
    columna->addWidget(_respondiendo);

    auto *filaEntrada = new QWidget(this);
    auto *fila = new QHBoxLayout(filaEntrada);
    fila->setContentsMargins(16, 8, 16, 16);
    fila->setSpacing(10);
    _entrada = new CampoChatIa(QStringLiteral("Escribe tu pregunta..."), 4, filaEntrada);
    _entrada->setObjectName(QStringLiteral("chatIaEntrada"));
    _entrada->setFrameShape(QFrame::NoFrame);
    _entrada->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #E5E7EB; border-radius: 14px; "
                                           "padding: 4px 8px; }"));
    connect(_entrada, &CampoChatIa::enviar, this, [this] { tareaVigilada(enviarMensaje()); });
    fila->addWidget(_entrada, 1);
    _enviar->setParent(filaEntrada);
    _enviar->setObjectName(QStringLiteral("chatIaEnviar"));
    _enviar->setToolTip(QStringLiteral("Enviar"));
    _enviar->setFixedSize(44, 44);
    _enviar->setCursor(Qt::PointingHandCursor);
    _enviar->setStyleSheet(QStringLiteral("QToolButton { background: #7C3AED; border-radius: 22px; }"
                                          "QToolButton:disabled { background: #C4B5FD; }"));
    iconos::ponerEn(_enviar, iconos::enviar, Qt::white, 20);
    connect(_enviar, &QToolButton::clicked, this, [this] { tareaVigilada(enviarMensaje()); });
    fila->addWidget(_enviar, 0, Qt::AlignBottom);
    columna->addWidget(filaEntrada);

    // Comes last because agregar needs the column and the list's widget in place. Trimming only
    // tests for a blank greeting; one with text is passed on untouched.
    agregar(QStringLiteral("ia"), mensajeInicial.trimmed().isEmpty()
                                      ? QStringLiteral("Hola, soy la IA de Boticel. Te voy a ayudar a configurar y "
                                                       "operar tu negocio.")
                                      : mensajeInicial);
}

// Stores the message and shows it in one step. A role other than "usuario" is drawn as the
// assistant's. The new bubble has no width limit from the page yet, so ajustarAnchos runs at once.
void ChatIaPage::agregar(const QString &rol, const QString &texto) {
    _mensajes.push_back(Json{{"rol", rol.toStdString()}, {"texto", texto.toStdString()}});
    _columna->addWidget(burbuja(texto, rol == QLatin1String("usuario")));
    ajustarAnchos();
}

void ChatIaPage::ponerEnviando(bool enviando) {
    _enviando = enviando;
    _respondiendo->setVisible(enviando);
    _enviar->setEnabled(!enviando);
}

// Bubbles take at most 78 % of the page's width: 1000 pixels give 780, while 150 would give 117
// and is raised to 120.
void ChatIaPage::ajustarAnchos() {
    const int maximo = std::max(120, width() * 78 / 100);
    for (QFrame *marco : _lista->widget()->findChildren<QFrame *>(QString::fromLatin1(kBurbuja)))
        marco->setMaximumWidth(maximo);
}

void ChatIaPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    ajustarAnchos();
}

void ChatIaPage::bajarScroll() {
    // The list is the timer's context object, so if the page is destroyed during the wait the
    // callback is dropped and does not run on a dead pointer.
    QTimer::singleShot(250, _lista, [lista = _lista] { animarAlFinal(lista, 300); });
}

// A blank text or a question still in progress ends the call at once and leaves the field as it
// was.
QCoro::Task<> ChatIaPage::enviarMensaje() {
    const QString pregunta = _entrada->texto().trimmed();
    if (pregunta.isEmpty() || _enviando)
        co_return;
    // Adding the question before asking puts it in the history too, so the server gets it both as
    // the message and as the last history entry.
    agregar(QStringLiteral("usuario"), pregunta);
    ponerEnviando(true);
    _entrada->clear();
    bajarScroll();

    // The page can be destroyed during either wait, so each co_await is followed by a check before
    // a member is touched.
    QPointer<ChatIaPage> yo(this);
    std::optional<QString> local = co_await asistente::_resolverRespuestaLocal(pregunta);
    if (!yo)
        co_return;
    if (!local) {
        Json historial = _mensajes;
        QString mensaje = pregunta;
        const Json respuesta = co_await ApiService::enviarMensajeIA(std::move(mensaje), std::move(historial));
        if (!yo)
            co_return;
        local = asistente::textoRespuestaServidorIa(respuesta);
    }
    agregar(QStringLiteral("ia"), *local);
    ponerEnviando(false);
    bajarScroll();
}
