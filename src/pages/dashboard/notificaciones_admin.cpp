/*
 * Builds the home panel of administrator notifications, marks one entry or all of them as read on
 * the server, and shows the bell's dialog. The list in the page's state is the shared data: the
 * panel draws from it, and both marking operations replace it and announce the notifications part.
 * The single mark waits for the server before it removes the entry, while the bell empties the
 * list first and sends its request alongside the dialog. Because the page can go away during a
 * request, a guarded pointer is checked again after each server answer before the page is touched.
 */
#include "pages/dashboard/notificaciones_admin.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "services/api/api_configuracion.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Caps the home panel alone; the bell's dialog lists every entry.
constexpr qsizetype kEnPanel = 6;

QString tituloNotificacion(const Json &n) {
    return lectores::_texto(json::campo(n, "titulo"), QStringLiteral("Notificacion"));
}

QString mensajeNotificacion(const Json &n) {
    return lectores::_texto(json::campo(n, "mensaje"));
}

// The pointer is tested first because the page may have been destroyed during the wait, and
// reading its lifecycle would then be invalid. A page that still exists but is no longer shown
// also counts as gone.
bool siguePagina(const QPointer<PcDashboardPage> &pagina) {
    return pagina && pagina->ciclo().sigueMostrado();
}

// Builds one panel row without a parent; the caller's layout takes ownership of it. The row keeps
// no link to the list, so it shows the entry as it was when the panel was built.
QWidget *filaNotificacion(PcDashboardPage &pagina, const Json &n) {
    auto *fila = new Tarjeta;
    fila->setObjectName(QStringLiteral("filaNotificacionAdmin"));
    fila->setFondo(QColor(paleta::fondoClaro));
    fila->setSombra(false);
    fila->setRadio(14);
    fila->setRelleno(12, 10);
    auto *caja = new QHBoxLayout(fila);
    caja->setContentsMargins(0, 0, 0, 0);
    caja->setSpacing(12);

    // A missing type counts as "sistema". Only the exact text "sesion" gets the blue badge; every
    // other type gets the amber bell.
    const bool sesion = lectores::_texto(json::campo(n, "tipo"), QStringLiteral("sistema")) == QLatin1String("sesion");
    const QColor color(sesion ? paleta::azul : paleta::ambar);
    auto *insignia = new dashboard::InsigniaIcono(sesion ? iconos::catalogo : iconos::campana, color,
                                                  sesion ? QColor(paleta::azulPalido) : QColor(0xFFFFF7ED), 40, 20, fila);
    insignia->setObjectName(sesion ? QStringLiteral("insigniaSesion") : QStringLiteral("insigniaAviso"));
    caja->addWidget(insignia, 0, Qt::AlignVCenter);

    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *titulo = new EtiquetaRecortada(tituloNotificacion(n), 1, fila);
    titulo->setObjectName(QStringLiteral("tituloNotificacion"));
    titulo->setEstilo(14, QFont::Bold);
    titulo->setColor(QColor(paleta::textoOscuro));
    auto *mensaje = new EtiquetaRecortada(mensajeNotificacion(n), 2, fila);
    mensaje->setObjectName(QStringLiteral("mensajeNotificacion"));
    mensaje->setEstilo(13, QFont::Normal);
    mensaje->setColor(QColor(paleta::textoGris));
    textos->addWidget(titulo);
    textos->addWidget(mensaje);
    caja->addLayout(textos, 1);

    auto *leida = botonDialogo(QStringLiteral("Leida"), QStringLiteral("notificacionLeida"), false, fila);
    // The click comes long after this function returned, so the handler holds the id by value and
    // the page through a guarded pointer. A reference to the entry would dangle as soon as the
    // state's list is replaced.
    const QPointer<PcDashboardPage> destino(&pagina);
    const Json id = json::campo(n, "id");
    QObject::connect(leida, &QPushButton::clicked, fila, [destino, id] {
        if (destino)
            tareaVigilada(marcarNotificacionAdminPc(*destino, id));
    });
    caja->addWidget(leida, 0, Qt::AlignVCenter);
    return fila;
}

// The mark of all, not awaited by the dialog; a failure is said in amber,
// since the entries left the screen and come back only with the next load.
QCoro::Task<> marcarTodasYAvisar(QPointer<PcDashboardPage> pagina) {
    auto marca = ApiService::marcarNotificacionesAdminLeidas();
    const Json respuesta = co_await marca;
    // Success stays silent, and so does a failure that arrives once the page is gone, since there
    // is nowhere left to show it.
    if (!siguePagina(pagina) || ApiService::okVerdadero(respuesta))
        co_return;
    SnackBar::showOn(pagina, mensajeFalloMarcarTodas(), QColor(paleta::ambar));
}

} // namespace

QString mensajeFalloMarcarTodas() {
    return QStringLiteral("No se pudieron marcar las notificaciones como leidas; volveran a aparecer al recargar.");
}

QWidget *_inicioNotificacionesAdminPc(PcDashboardPage &pagina) {
    const Json &lista = pagina.estado().notificacionesAdmin;
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    // A value that is not an array gives a panel with no rows but still with its refresh button.
    if (lista.is_array()) {
        // The smaller of the cap and the size bounds the index: 8 entries give 6 rows, 4 entries
        // give 4, and an empty list gives none.
        for (qsizetype i = 0; i < std::min<qsizetype>(kEnPanel, lista.size()); ++i)
            columna->addWidget(filaNotificacion(pagina, lectores::_map(lista[static_cast<std::size_t>(i)])));
    }
    auto *actualizar = new QPushButton(QStringLiteral("Actualizar"));
    actualizar->setObjectName(QStringLiteral("actualizarNotificacionesAdmin"));
    actualizar->setFlat(true);
    actualizar->setCursor(Qt::PointingHandCursor);
    iconos::ponerEn(actualizar, iconos::actualizar, QColor(paleta::azul), 18);
    const QPointer<PcDashboardPage> destino(&pagina);
    QObject::connect(actualizar, &QPushButton::clicked, cuerpo, [destino] {
        if (destino)
            destino->recargar();
    });
    auto *panel = new dashboard::Panel(QStringLiteral("Notificaciones administrativas"), cuerpo, actualizar);
    panel->setObjectName(QStringLiteral("panelNotificacionesAdmin"));
    return panel;
}

// Takes the id by value because the coroutine suspends and may outlive the caller's copy. The page
// reference is used only before the wait; afterwards everything goes through the guarded pointer.
QCoro::Task<> marcarNotificacionAdminPc(PcDashboardPage &pagina, Json id) {
    const qint64 numero = lectores::_entero(id);
    if (numero <= 0)
        co_return;
    const QPointer<PcDashboardPage> yo(&pagina);
    auto marca = ApiService::marcarNotificacionAdminLeida(QString::number(numero));
    const Json respuesta = co_await marca;
    if (!siguePagina(yo))
        co_return;
    // A refused mark leaves the list as it is, so the row stays and can be clicked again. The
    // server's own error text is preferred over the general one.
    if (!ApiService::okVerdadero(respuesta)) {
        yo->_snack(lectores::_texto(json::campo(respuesta, "error"),
                                    QStringLiteral("No se pudo marcar la notificacion.")),
                   true);
        co_return;
    }
    PcDashboardPageState &estado = yo->estado();
    // The list is read after the answer, not before the request, because a reload or the bell may
    // have replaced it meanwhile. Filtering the current list keeps those changes: marking 7 in [5,
    // 7, 7, 9] leaves [5, 9], and a list already emptied stays empty.
    Json quedan = Json::array();
    for (const Json &n : lectores::_lista(estado.notificacionesAdmin)) {
        if (lectores::_entero(json::campo(lectores::_map(n), "id")) != numero)
            quedan.push_back(n);
    }
    estado.notificacionesAdmin = std::move(quedan);
    estado.notificar(PcDashboardPageState::Parte::notificaciones);
}

QCoro::Task<> abrirNotificacionesAdminPc(PcDashboardPage &pagina) {
    const QPointer<PcDashboardPage> yo(&pagina);
    if (!ApiService::puedeVerNotificacionesAdmin()) {
        pagina._snack(QStringLiteral("No tienes permiso para ver notificaciones administrativas."), true);
        co_return;
    }
    // The dialog needs its own copy, since the state's list is emptied before the rows are built.
    Json copia = Json::array();
    for (const Json &n : lectores::_lista(pagina.estado().notificacionesAdmin))
        copia.push_back(lectores::_map(n));
    if (copia.empty()) {
        pagina._snack(QStringLiteral("No hay notificaciones pendientes."));
        co_return;
    }
    // The entries leave the screen before the server has answered and are not put back if it
    // fails; the task started below gives the warning in that case.
    pagina.estado().notificacionesAdmin = Json::array();
    pagina.estado().notificar(PcDashboardPageState::Parte::notificaciones);
    tareaVigilada(marcarTodasYAvisar(yo));

    auto *dialogo = new QDialog(&pagina);
    dialogo->setObjectName(QStringLiteral("dialogoNotificacionesAdmin"));
    dialogo->setWindowTitle(QStringLiteral("Notificaciones"));
    auto *columna = new QVBoxLayout(dialogo);
    auto *titulo = new EtiquetaRecortada(QStringLiteral("Notificaciones"), 1, dialogo);
    titulo->setEstilo(18, QFont::Bold);
    columna->addWidget(titulo);
    auto *contenido = new QWidget;
    auto *filas = new QVBoxLayout(contenido);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(10);
    for (const Json &n : copia) {
        auto *fila = new dashboard::ActivityRow(
            {tituloNotificacion(n), mensajeNotificacion(n), iconos::campana, QColor(paleta::azul), QString()});
        fila->setObjectName(QStringLiteral("filaDialogoNotificacion"));
        filas->addWidget(fila);
    }
    // The stretch takes the spare height, so a few rows stay together at the top instead of
    // spreading out.
    filas->addStretch(1);
    auto *desplazable = new QScrollArea(dialogo);
    desplazable->setObjectName(QStringLiteral("listaNotificacionesAdmin"));
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setFixedWidth(520);
    desplazable->setWidget(contenido);
    columna->addWidget(desplazable, 1);
    auto *aceptar = botonDialogo(QStringLiteral("Aceptar"), QStringLiteral("aceptarNotificaciones"), true, dialogo);
    QObject::connect(aceptar, &QPushButton::clicked, dialogo, &QDialog::accept);
    columna->addWidget(aceptar, 0, Qt::AlignRight);
    dialogo->resize(560, 520);
    // The task is held in a local while it is awaited. Nothing after the wait reads the page or
    // the dialog, so no check that the page is still shown follows.
    auto cierre = abrirYEsperar(dialogo);
    co_await cierre;
}
