/*
 * Shows the chat in the dashboard's bottom-right corner and carries a question from the field to
 * its answer. Whether the chat is open, minimised or waiting is kept as flags in the page's state:
 * the methods write them and notify, and refrescar turns them into visibility, geometry and
 * bubbles. A question joins the state's message list, is tried against the local resolver, goes to
 * the server when that gives nothing, and its answer joins the same list. The constructor builds
 * the widgets before its first refrescar; colocar must follow with the real space, since until
 * then the position comes from an unset size.
 */
#include "pages/dashboard/ia_flotante.h"

#include "widgets/snack_bar.h"

#include "asistente/reglas_ia.h"
#include "asistente/resolver_ia.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "services/api/api_configuracion.h"
#include "services/sesion/permisos_pc.h"
#include "venta/corte_caja.h"
#include "venta/selecciones_venta.h"
#include "widgets/chat_piezas.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the chat header and the launcher. It holds no percent sign, so it can be the first
// value of an arg() chain without disturbing the later placeholders.
const QString kDegradado =
    QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1E3A8A, stop:0.55 #2563EB, stop:1 #60A5FA)");

// One message as the chat shows it: the sender by side and colour, a failure
// in red, a small spinner before the text while an answer is awaited.
QWidget *burbuja(const QString &texto, bool esUsuario, bool esError, bool cargando, const QString &nombreTexto) {
    // The frame starts without a parent; the row returned around it gets one when the caller adds
    // it to the message column.
    auto *marco = new QFrame;
    marco->setObjectName(QStringLiteral("iaBurbuja"));
    marco->setMaximumWidth(340);
    QString fondo = QStringLiteral("#EFF6FF"), borde = QStringLiteral("#BFDBFE");
    QColor color(0xFF1E293B);
    // The sender is tested first, so a message flagged as both user and error keeps the user's
    // blue.
    if (esUsuario) {
        fondo = QStringLiteral("#2563EB");
        borde = QStringLiteral("#1D4ED8");
        color = Qt::white;
    } else if (esError) {
        fondo = QStringLiteral("#FEE2E2");
        borde = QStringLiteral("#FCA5A5");
        color = QColor(0xFFDC2626);
    }
    // The id selector keeps the border off the label inside. The single corner radius comes after
    // the general one because the later rule wins: a user's bubble gets its 4px corner at the
    // bottom right, the others at the bottom left.
    marco->setStyleSheet(QStringLiteral("#iaBurbuja { background: %1; border: 1px solid %2; border-radius: 16px; %3 }")
                             .arg(fondo, borde,
                                  esUsuario ? QStringLiteral("border-bottom-right-radius: 4px;")
                                            : QStringLiteral("border-bottom-left-radius: 4px;")));
    auto *dentro = new QHBoxLayout(marco);
    dentro->setContentsMargins(12, 9, 12, 9);
    dentro->setSpacing(8);
    if (cargando)
        dentro->addWidget(new IndicadorProgreso(14, QColor(paleta::azul)), 0, Qt::AlignTop);
    auto *etiqueta = new EtiquetaRecortada(texto, 0);
    etiqueta->setObjectName(nombreTexto);
    etiqueta->setEstilo(13, QFont::Bold);
    etiqueta->setColor(color);
    dentro->addWidget(etiqueta, 1);
    return filaDeBurbuja(marco, esUsuario);
}

QToolButton *botonCabecera(const char *nombre, iconos::Icono icono, const QString &ayuda, QWidget *padre) {
    auto *b = new QToolButton(padre);
    b->setObjectName(QString::fromLatin1(nombre));
    iconos::ponerEn(b, icono, Qt::white, 20);
    // The button shows just an icon, so the same text serves as tooltip and as the name a screen
    // reader announces.
    b->setToolTip(ayuda);
    b->setAccessibleName(ayuda);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

asistente::DatosAsistentePc _datosAsistentePc(const PcDashboardPage &pagina) {
    const PcDashboardPageState &e = pagina.estado();
    // Designated initialisers have to follow the order in which DatosAsistentePc declares its
    // fields; a field added there must be placed here in the same order.
    return {.historialVentas = e.historialVentas,
            .inventario = e.productosInventario,
            .sucursalNombre = pagina.selecciones().sucursalVentaPcNombre(),
            .horaApertura = venta::horaAperturaCaja(e.resumenCorteHoy),
            .estadoVentas = e.estadoCargaVentas,
            .estadoInventario = e.estadoCargaInventario};
}

// Members are initialised in the order the class declares them, so _panel has to stay declared
// before _lista, which takes it as parent.
IaFloatingSurface::IaFloatingSurface(PcDashboardPage &pagina, QWidget *parent)
    : QWidget(parent), _pagina(pagina), _lanzador(new QToolButton(this)), _giroLanzador(nullptr),
      _panel(new QFrame(this)), _lista(new QScrollArea(_panel)) {
    setObjectName(QStringLiteral("iaFlotante"));
    // Messages show beside the launcher (or the open chat), never under it.
    SnackBar::evitar(this);

    _lanzador->setObjectName(QStringLiteral("iaLanzador"));
    _lanzador->setText(QStringLiteral("ZQ IA"));
    _lanzador->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _lanzador->setIconSize(QSize(34, 34));
    _lanzador->setAccessibleName(QStringLiteral("ZQ IA"));
    _lanzador->setCursor(Qt::PointingHandCursor);
    _giroLanzador = new IndicadorProgreso(22, Qt::white, _lanzador);
    _giroLanzador->setObjectName(QStringLiteral("iaGiroLanzador"));
    _giroLanzador->hide();
    // Opening comes first and the scroll is queued, so the list is already part of the open panel
    // when it moves to its end.
    connect(_lanzador, &QToolButton::clicked, this, [this] {
        abrirChatIaFlotante();
        desplazarChatIaAlFinal();
    });

    _panel->setObjectName(QStringLiteral("iaPanel"));
    _panel->setStyleSheet(QStringLiteral("#iaPanel { background: white; border: 1px solid #BFDBFE; "
                                         "border-radius: 22px; }"));
    auto *columna = new QVBoxLayout(_panel);
    columna->setContentsMargins(0, 0, 0, 12);
    columna->setSpacing(10);
    columna->addWidget(cabecera());

    _lista->setObjectName(QStringLiteral("iaMensajes"));
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setWidgetResizable(true);
    _lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("iaMensajesContenido"));
    _columnaMensajes = new QVBoxLayout(contenido);
    _columnaMensajes->setContentsMargins(14, 0, 14, 0);
    _columnaMensajes->setSpacing(8);
    // This stretch is item 0 of the column for good; reponerMensajes counts its insert positions
    // from 1 because of it.
    _columnaMensajes->addStretch(1);
    _lista->setWidget(contenido);
    columna->addWidget(_lista, 1);
    columna->addWidget(filaEntrada());

    PcDashboardPageState &estado = _pagina.estado();
    // The state announces which parts changed; changes that leave the assistant part out are
    // ignored, so they cost no new layout of the chat.
    connect(&estado, &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        if (partes.testFlag(PcDashboardPageState::Parte::asistente))
            refrescar();
    });
    // Must stay last: it reads the message column, the send button and its spinner, which the
    // lines above and filaEntrada create.
    refrescar();
}

QFrame *IaFloatingSurface::cabecera() {
    auto *marco = new QFrame(_panel);
    marco->setObjectName(QStringLiteral("iaCabecera"));
    // The header touches the panel's top and side edges, as the column has no margin there, so it
    // repeats the 22px radius; square corners would cover the panel's rounded ones.
    marco->setStyleSheet(QStringLiteral("#iaCabecera { background: %1; border-top-left-radius: 22px; "
                                        "border-top-right-radius: 22px; }")
                             .arg(kDegradado));
    auto *fila = new QHBoxLayout(marco);
    fila->setContentsMargins(16, 12, 10, 12);
    fila->setSpacing(10);
    fila->addWidget(iconos::etiqueta(iconos::destello, Qt::white, 24, marco));
    auto *textos = new QVBoxLayout;
    textos->setSpacing(0);
    auto *titulo = new QLabel(QStringLiteral("ZQ IA"), marco);
    titulo->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: 800;"));
    auto *subtitulo = new QLabel(QStringLiteral("Consulta rapida"), marco);
    subtitulo->setStyleSheet(QStringLiteral("color: #DBEAFE; font-size: 12px;"));
    textos->addWidget(titulo);
    textos->addWidget(subtitulo);
    fila->addLayout(textos, 1);
    auto *minimizar = botonCabecera("iaMinimizar", iconos::minimizar, QStringLiteral("Minimizar"), marco);
    connect(minimizar, &QToolButton::clicked, this, &IaFloatingSurface::minimizarChatIaFlotante);
    auto *cerrar = botonCabecera("iaCerrar", iconos::limpiar, QStringLiteral("Cerrar"), marco);
    connect(cerrar, &QToolButton::clicked, this, &IaFloatingSurface::cerrarChatIaFlotante);
    fila->addWidget(minimizar);
    fila->addWidget(cerrar);
    return marco;
}

// Besides returning the row it sets _entrada, _enviar and _giroEnviar. The field's own signal and
// the button start the same coroutine, so both meet the same checks there.
QWidget *IaFloatingSurface::filaEntrada() {
    auto *fila = new QWidget(_panel);
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    auto *marco = new QFrame(fila);
    marco->setObjectName(QStringLiteral("iaCampo"));
    marco->setStyleSheet(QStringLiteral("#iaCampo { background: #F8FAFC; border: 1px solid #CBD5E1; "
                                        "border-radius: 14px; }"));
    auto *dentro = new QHBoxLayout(marco);
    dentro->setContentsMargins(10, 4, 6, 4);
    dentro->addWidget(iconos::etiqueta(iconos::chat, QColor(paleta::azul), 18, marco), 0, Qt::AlignTop);
    _entrada = new CampoChatIa(QStringLiteral("Escribe tu consulta..."), 3, marco);
    _entrada->setObjectName(QStringLiteral("iaEntrada"));
    _entrada->setFrameShape(QFrame::NoFrame);
    _entrada->setStyleSheet(QStringLiteral("background: transparent;"));
    connect(_entrada, &CampoChatIa::enviar, this, [this] { tareaVigilada(enviarChatIaFlotante()); });
    dentro->addWidget(_entrada, 1);
    layout->addWidget(marco, 1);

    _enviar = new QToolButton(fila);
    _enviar->setObjectName(QStringLiteral("iaEnviar"));
    _enviar->setFixedSize(48, 48);
    _enviar->setToolTip(QStringLiteral("Enviar"));
    _enviar->setCursor(Qt::PointingHandCursor);
    _enviar->setStyleSheet(QStringLiteral("QToolButton { background: #2563EB; border-radius: 14px; }"
                                          "QToolButton:disabled { background: #93C5FD; }"));
    iconos::ponerEn(_enviar, iconos::enviar, Qt::white, 22);
    _giroEnviar = new IndicadorProgreso(22, Qt::white, _enviar);
    // Centres the 22px spinner in the 48px button: (48 - 22) / 2 = 13 from the left and the top.
    _giroEnviar->move((48 - 22) / 2, (48 - 22) / 2);
    _giroEnviar->hide();
    connect(_enviar, &QToolButton::clicked, this, [this] { tareaVigilada(enviarChatIaFlotante()); });
    layout->addWidget(_enviar, 0, Qt::AlignBottom);
    return fila;
}

bool IaFloatingSurface::panelAbierto() const {
    const PcDashboardPageState &e = _pagina.estado();
    return e.chatIaFlotanteAbierto && !e.chatIaFlotanteMinimizado;
}

void IaFloatingSurface::abrirChatIaFlotante() {
    PcDashboardPageState &e = _pagina.estado();
    e.chatIaFlotanteAbierto = true;
    e.chatIaFlotanteMinimizado = false;
    e.notificar(PcDashboardPageState::Parte::asistente);
}

// Leaves the open flag as it is, unlike cerrarChatIaFlotante. Both end with the launcher on
// screen, since panelAbierto needs open and not minimised, and neither clears the conversation.
void IaFloatingSurface::minimizarChatIaFlotante() {
    PcDashboardPageState &e = _pagina.estado();
    e.chatIaFlotanteMinimizado = true;
    e.notificar(PcDashboardPageState::Parte::asistente);
}

void IaFloatingSurface::cerrarChatIaFlotante() {
    PcDashboardPageState &e = _pagina.estado();
    e.chatIaFlotanteAbierto = false;
    e.chatIaFlotanteMinimizado = true;
    e.notificar(PcDashboardPageState::Parte::asistente);
}

void IaFloatingSurface::desplazarChatIaAlFinal() {
    // A zero timer runs once control is back in the event loop, after the pending change to the
    // list. With the list as context object, the call is dropped if the list is destroyed first.
    QTimer::singleShot(0, _lista, [lista = _lista] { animarAlFinal(lista, 220); });
}

QCoro::Task<> IaFloatingSurface::enviarChatIaFlotante() {
    PcDashboardPageState &e = _pagina.estado();
    const QString pregunta = _entrada->texto().trimmed();
    // Text made of spaces trims to empty and is not sent. While an answer is awaited the return
    // comes before the field is cleared, so what was typed meanwhile stays.
    if (pregunta.isEmpty() || e.enviandoChatIaFlotante)
        co_return;
    e.chatIaFlotanteAbierto = true;
    e.chatIaFlotanteMinimizado = false;
    // Set before the first co_await: a second click during the wait then finds the flag and
    // returns, and the notification below shows the question and the waiting bubble together.
    e.enviandoChatIaFlotante = true;
    _entrada->clear();
    e.mensajesChatIa.push_back({pregunta, true, false});
    e.notificar(PcDashboardPageState::Parte::asistente);
    desplazarChatIaAlFinal();

    // The surface can be destroyed while the coroutine is suspended, so this pointer is tested
    // after each co_await, before a member is touched.
    QPointer<IaFloatingSurface> yo(this);
    // Read before anything is awaited: the lists as they are at the question.
    auto operativa = [this, pregunta] {
        return asistente::_respuestaOperativaChatIaPc(pregunta, _datosAsistentePc(_pagina), permisos::tienePermisoPc);
    };
    // An empty optional means that no local answer was found, and that alone leads to the server.
    std::optional<asistente::MensajeIa> local = co_await asistente::_resolverChatIaLocal(pregunta, operativa);
    if (!yo)
        co_return;
    if (!local) {
        // The history is built after the question was pushed, so the list handed over already
        // contains it, although the question also travels as its own argument.
        Json historial = asistente::historialChatIa(_pagina.estado().mensajesChatIa);
        QString mensaje = pregunta;
        const Json respuesta = co_await ApiService::enviarMensajeIA(std::move(mensaje), std::move(historial));
        if (!yo)
            co_return;
        local = asistente::mensajeRespuestaServidorIa(respuesta);
    }
    PcDashboardPageState &estado = _pagina.estado();
    // The flag falls and the answer is added before one notification, so a single refrescar
    // removes the waiting bubble and shows the answer.
    estado.enviandoChatIaFlotante = false;
    estado.mensajesChatIa.push_back(*local);
    estado.notificar(PcDashboardPageState::Parte::asistente);
    desplazarChatIaAlFinal();
}

void IaFloatingSurface::colocar(bool compacto, const QSize &espacio) {
    // The style is rebuilt when the compact flag changes. The empty check covers the first call
    // with false, which equals the initial _compacto. The radius is half the launcher's height, 54
    // / 2 = 27 or 58 / 2 = 29, which rounds its ends fully; these heights must match those in
    // refrescar.
    if (compacto != _compacto || _lanzador->styleSheet().isEmpty())
        _lanzador->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border: none; "
                                                "border-radius: %2px; padding: 0 20px 0 12px; font-weight: 800; "
                                                "font-size: 15px; }")
                                     .arg(kDegradado)
                                     .arg((compacto ? 54 : 58) / 2));
    _compacto = compacto;
    _espacio = espacio;
    refrescar();
}

// Can run any number of times, since it derives everything from the state and the last space
// given. The surface takes just the size of what it shows, so clicks elsewhere still reach the
// dashboard.
void IaFloatingSurface::refrescar() {
    const int margen = _compacto ? 14 : 22;
    const bool abierto = panelAbierto();
    _lanzador->setVisible(!abierto);
    _panel->setVisible(abierto);
    // Comes after the launcher is shown or hidden, because its spinner depends on that visibility.
    mostrarEspera(_pagina.estado().enviandoChatIaFlotante);
    QSize tamano;
    if (abierto) {
        reponerMensajes();
        const int disponibleAlto = _espacio.height() - 2 * margen;
        // Compact sizes shrink with the space but stay at least 1: a width of 360 gives 360 - 28 =
        // 332. Otherwise the width is fixed and the height is held between 430 and 600: 800 gives
        // 756, cut to 600, while 500 gives 456.
        tamano = _compacto ? QSize(std::max(1, std::min(420, _espacio.width() - 2 * margen)),
                                   std::max(1, std::min(520, disponibleAlto)))
                           : QSize(460, std::clamp(disponibleAlto, 430, 600));
        _panel->setGeometry(QRect(QPoint(0, 0), tamano));
    } else {
        const int alto = _compacto ? 54 : 58;
        tamano = QSize(std::max(_lanzador->sizeHint().width(), 128), alto);
        _lanzador->setGeometry(QRect(QPoint(0, 0), tamano));
        // Puts the spinner where the icon was: 12 of left padding plus (34 - 22) / 2 gives x = 18.
        _giroLanzador->move(12 + (34 - 22) / 2, (alto - 22) / 2);
    }
    // Measures back from the bottom-right corner: in 1280 x 800 a 460 x 600 panel lands at x =
    // 1280 - 22 - 460 = 798, y = 178. The lower limit of 0 keeps the top left corner inside a
    // smaller space.
    setGeometry(QRect(QPoint(std::max(0, _espacio.width() - margen - tamano.width()),
                             std::max(0, _espacio.height() - margen - tamano.height())),
                      tamano));
    raise();
}

void IaFloatingSurface::mostrarEspera(bool esperando) {
    _giroLanzador->setVisible(esperando && _lanzador->isVisible());
    _lanzador->setIcon(esperando ? QIcon() : iconos::qicon(iconos::destello, Qt::white, 34));
    _enviar->setEnabled(!esperando);
    _enviar->setIcon(esperando ? QIcon() : iconos::qicon(iconos::enviar, Qt::white, 22));
    _giroEnviar->setVisible(esperando);
    // The pointer doubles as the mark that the bubble exists, so repeated refreshes during one
    // wait do not add another.
    if (esperando && !_consultando) {
        _consultando =
            burbuja(QStringLiteral("Consultando..."), false, false, true, QStringLiteral("iaConsultandoTexto"));
        _consultando->setObjectName(QStringLiteral("iaConsultando"));
        _columnaMensajes->addWidget(_consultando);
    } else if (!esperando && _consultando) {
        // Deleting the row also takes it out of the layout; the pointer is cleared so that the
        // next wait makes a new one.
        delete _consultando;
        _consultando = nullptr;
    }
}

void IaFloatingSurface::reponerMensajes() {
    const auto &mensajes = _pagina.estado().mensajesChatIa;
    const int total = static_cast<int>(mensajes.size());
    // The stretch stays first so the messages sit at the bottom; the
    // "Consultando..." bubble stays last.
    const int primero = 1;
    // Makes bubbles just for messages not yet shown, so it relies on the list growing at its end.
    // With two shown and a third added, i = 2 goes to position 3: after the stretch and two
    // bubbles, before the waiting one. Messages that arrive with the panel closed are caught up
    // when it opens.
    for (int i = _mostrados; i < total; ++i) {
        const IaChatMessage &m = mensajes[static_cast<size_t>(i)];
        _columnaMensajes->insertWidget(primero + i,
                                       burbuja(m.texto, m.esUsuario, m.esError, false, QStringLiteral("iaMensaje")));
    }
    _mostrados = std::max(_mostrados, total);
}

IaFloatingSurface *_iaFloatingSurface(PcDashboardPage &pagina, bool compacto, const QSize &espacio, QWidget *parent) {
    auto *superficie = new IaFloatingSurface(pagina, parent);
    // Placed before it is returned, so the caller gets a surface with its style and position set.
    superficie->colocar(compacto, espacio);
    return superficie;
}
