/*
 * Keeps exactly one child view in step with the dashboard state. A change signal from the state
 * leads to actualizar, which works out the view that should be visible, compares it with what the
 * current one was built from, and on a difference retires the old widget and has construir make
 * the next. The view kind, section and error text are stored before building, since the builders
 * read them from the members. Buttons inside the views call the page rather than this widget, so
 * their effect comes back through the same state signal.
 */
#include "pages/dashboard/contenido.h"

#include "services/sesion/permisos_pc.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A button of the frame's views: blue, white text, the icon before it.
QPushButton *botonPrincipal(const QString &nombre, iconos::Icono icono, const QString &texto) {
    auto *boton = new QPushButton(texto);
    iconos::ponerEn(boton, icono, Qt::white, 18);
    boton->setObjectName(nombre);
    boton->setAccessibleName(texto);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(44);
    // With Maximum the size hint is the widest the button may get, so a wide column doesn't
    // stretch it.
    boton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border: none; "
                                        "border-radius: 14px; padding: 0px 20px; font-size: 14px; "
                                        "font-weight: 700; } QPushButton:hover { background: #1D4ED8; }"));
    return boton;
}

} // namespace

IndicadorCarga::IndicadorCarga(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cargandoDashboard"));
    setFixedSize(48, 48);
}

// The 5 px pen straddles the outline, so the inset of 5 turns the 48 px square into a 38 px ring
// whose stroke ends 2.5 px from the edge and isn't clipped. drawArc counts in sixteenths of a
// degree, counterclockwise when positive: the negated start makes the 100 degree arc turn
// clockwise, and an angle of 12 starts it at -192.
void IndicadorCarga::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    const QRectF anillo = QRectF(rect()).adjusted(5, 5, -5, -5);
    pintor.setPen(QPen(paleta::conOpacidad(QColor(paleta::azul), 0.15), 5));
    pintor.drawEllipse(anillo);
    pintor.setPen(QPen(QColor(paleta::azul), 5, Qt::SolidLine, Qt::RoundCap));
    pintor.drawArc(anillo, -_angulo * 16, 100 * 16);
}

void IndicadorCarga::timerEvent(QTimerEvent *) {
    // Each 30 ms tick adds 12 degrees, so a turn takes 30 ticks, about 0.9 s; 348 + 12 wraps to 0.
    _angulo = (_angulo + 12) % 360;
    update();
}

// Zero means no timer is running. The check keeps a repeated show event from starting a second
// timer, whose lost id could no longer be killed.
void IndicadorCarga::showEvent(QShowEvent *) {
    if (!_reloj)
        _reloj = startTimer(30);
}

void IndicadorCarga::hideEvent(QHideEvent *) {
    if (_reloj)
        killTimer(_reloj);
    // Forgetting the id lets the next show event start the timer again.
    _reloj = 0;
}

PcDashboardContenido::PcDashboardContenido(PcDashboardPage &pagina, QWidget *parent)
    : QWidget(parent), _pagina(pagina), _columna(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("contenidoDashboard"));
    _columna->setContentsMargins(0, 0, 0, 0);
    // Nothing is built here: the area stays empty until the first relevant change or a direct call
    // to actualizar.
    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        using P = PcDashboardPageState::Parte;
        // Changes to other parts of the state can't alter which view is due, so they are ignored.
        if (partes & (P::navegacion | P::carga | P::usuario))
            actualizar();
    });
}

// Safe to call at any time: when nothing visible would change it returns without touching the
// current view.
void PcDashboardContenido::actualizar() {
    const PcDashboardPageState &estado = _pagina.estado();
    // Once a load has shown a section, a later load refreshes it in place.
    if (!estado.cargando && estado.errorCarga.isEmpty())
        _seccionCargada = true;
    Vista vista = Vista::Seccion;
    // The order decides which view wins. Loading counts only until a load has succeeded, so a
    // retry after a failed first load may show the spinner again. An error then hides the section
    // even if the user may open it, and the permission is asked last.
    if (estado.cargando && !_seccionCargada)
        vista = Vista::Cargando;
    else if (!estado.errorCarga.isEmpty())
        vista = Vista::Error;
    else if (!permisos::_puedeAbrirSeccionPc(estado.seccionActual))
        vista = Vista::SinPermiso;

    // The kind alone isn't enough: an error view is also compared by its text, a section or
    // refusal by its section, so going from inicio to ventas rebuilds although both are Seccion.
    // The spinner carries no data. With no view yet, the null pointer forces a build.
    bool igual = _actual && vista == _vista;
    if (igual && vista == Vista::Error)
        igual = estado.errorCarga == _error;
    else if (igual && vista != Vista::Cargando)
        igual = estado.seccionActual == _seccion;
    if (igual)
        return;

    _vista = vista;
    _seccion = estado.seccionActual;
    _error = estado.errorCarga;
    // A view may be replaced from inside one of its own buttons: it goes later.
    if (_actual) {
        _columna->removeWidget(_actual);
        _actual->hide();
        // Until then it no longer follows the state: the change that replaced
        // it must not rebuild it (the home view reads the whole inventory).
        const PcDashboardPageState *origen = &estado;
        QObject::disconnect(origen, nullptr, _actual, nullptr);
        // Disconnecting a receiver doesn't reach its children, so each descendant, nested ones and
        // non-widgets included, is cut off separately.
        for (QObject *parte : _actual->findChildren<QObject *>())
            QObject::disconnect(origen, nullptr, parte, nullptr);
        _actual->deleteLater();
    }
    // The retired widget stays a child of this one until its deferred deletion, so overwriting the
    // pointer leaks nothing.
    _actual = construir();
    _actual->setParent(this);
    // The assistant's launcher floats over the bottom right: a section
    // leaves that strip empty, so nothing to click lies under it. The sale
    // has its fixed bar there, whose right end keeps clear of it.
    const bool franja = vista == Vista::Seccion && _seccion != PcSection::ventas;
    // All views share this column, so the margin is set on every swap; otherwise the strip of a
    // section would remain under the next view.
    _columna->setContentsMargins(0, 0, 0, franja ? dashboard::PaginaSeccion::kEspacioAsistente : 0);
    _columna->addWidget(_actual);
    // setParent leaves a widget hidden, so it has to be shown explicitly.
    _actual->show();
}

// Returns a new widget without a parent, which the caller must adopt. It is never null, as the
// caller uses it unchecked: a section without a factory, or whose factory yields nothing, becomes
// a blank widget.
QWidget *PcDashboardContenido::construir() {
    switch (_vista) {
    case Vista::Cargando:
        return _cargandoView();
    case Vista::Error:
        return _errorView();
    case Vista::SinPermiso:
        return _sinPermisoPcView(_seccion);
    case Vista::Seccion:
        break;
    }
    const PcDashboardPage::FabricaSeccion fabrica = _pagina.fabricaSeccion(_seccion);
    QWidget *vista = fabrica ? fabrica(_pagina) : nullptr;
    return vista ? vista : new QWidget;
}

QWidget *PcDashboardContenido::_cargandoView() {
    auto *vista = new QWidget;
    vista->setObjectName(QStringLiteral("vistaCargando"));
    auto *centro = new QGridLayout(vista);
    centro->addWidget(new IndicadorCarga(vista), 0, 0, Qt::AlignCenter);
    return vista;
}

QWidget *PcDashboardContenido::_errorView() {
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(16);
    EtiquetaRecortada *mensaje = etiquetaRecortada(_error, 0, 15, QFont::Normal, paleta::textoGris);
    mensaje->setObjectName(QStringLiteral("mensajeErrorCarga"));
    columna->addWidget(mensaje);
    QPushButton *reintentar =
        botonPrincipal(QStringLiteral("reintentar"), iconos::actualizar, QStringLiteral("Reintentar"));
    // The lambda holds the page and not this view, which the reload may replace while the click is
    // still being handled.
    connect(reintentar, &QPushButton::clicked, &_pagina, [pagina = &_pagina] { pagina->recargar(); });
    columna->addWidget(reintentar, 0, Qt::AlignLeft);

    auto *panel = new dashboard::Panel(QStringLiteral("No se pudo sincronizar"), cuerpo);
    panel->setMaximumWidth(560);
    auto *vista = new QWidget;
    vista->setObjectName(QStringLiteral("vistaErrorCarga"));
    auto *columnaCentro = new QVBoxLayout(vista);
    columnaCentro->setContentsMargins(24, 24, 24, 24);
    auto *filaCentro = new QHBoxLayout;
    filaCentro->addStretch(1);
    // The 100 to 1 stretch gives the panel nearly all the width until it reaches its 560 maximum;
    // beyond that the two sides share the rest. At 1000 px, less the 24 px margins, about 196 px
    // remain on each side.
    filaCentro->addWidget(panel, 100);
    filaCentro->addStretch(1);
    columnaCentro->addStretch(1);
    columnaCentro->addLayout(filaCentro);
    columnaCentro->addStretch(1);
    return vista;
}

QWidget *PcDashboardContenido::_sinPermisoPcView(PcSection seccion) {
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(16);

    auto *fila = new QHBoxLayout;
    fila->setSpacing(16);
    // Aligned to the top, the badge stays level with the first line when the message beside it
    // wraps.
    fila->addWidget(new dashboard::InsigniaIcono(iconos::candado, QColor(paleta::rojo),
                                                 paleta::conOpacidad(QColor(paleta::rojo), 0.12), 56, 18),
                    0, Qt::AlignTop);
    EtiquetaRecortada *mensaje =
        etiquetaRecortada(permisos::_mensajePermisoSeccionPc(seccion), 0, 22, QFont::ExtraBold, paleta::textoOscuro);
    mensaje->setObjectName(QStringLiteral("mensajeSinPermiso"));
    fila->addWidget(mensaje, 1);
    columna->addLayout(fila);

    EtiquetaRecortada *pista =
        etiquetaRecortada(QStringLiteral("Pide al administrador que active el permiso correspondiente para tu usuario."),
                          0, 15, QFont::Normal, paleta::textoGris);
    pista->setObjectName(QStringLiteral("pistaSinPermiso"));
    columna->addWidget(pista);

    QPushButton *inicio = botonPrincipal(QStringLiteral("irAInicio"), iconos::inicio, QStringLiteral("Ir a inicio"));
    connect(inicio, &QPushButton::clicked, &_pagina,
            [pagina = &_pagina] { pagina->cambiarSeccion(PcSection::inicio); });
    columna->addWidget(inicio, 0, Qt::AlignLeft);

    QWidget *pagina = dashboard::_pageScroll({new dashboard::Panel(QStringLiteral("Sin permiso"), cuerpo)});
    pagina->setObjectName(QStringLiteral("vistaSinPermiso"));
    return pagina;
}
