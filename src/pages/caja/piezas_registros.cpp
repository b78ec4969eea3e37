/*
 * Provides the shared building blocks of the record pages: labels, cards, rows, the failure card,
 * text formatting and the base page. The functions return widgets without a parent, which the
 * layout they are added to takes over. PaginaRegistros keeps its header and frame for its whole
 * life and swaps just the body: ponerCuerpo and ponerEspera build a new one and pass it to
 * reemplazar, which retires the old.
 */
#include "pages/caja/piezas_registros.h"

#include "core/dinero.h"
#include "widgets/dashboard_kit.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace caja {

QLabel *texto(const QString &contenido, int pixeles, QRgb color, bool negrita, bool ajustar) {
    auto *etiqueta = new QLabel(contenido);
    // Names and remarks come from data, and plain text shows something like "<b>" literally where
    // QLabel would otherwise detect rich text.
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setWordWrap(ajustar);
    QFont fuente = etiqueta->font();
    fuente.setPixelSize(pixeles);
    fuente.setBold(negrita);
    etiqueta->setFont(fuente);
    QPalette colores = etiqueta->palette();
    colores.setColor(QPalette::WindowText, QColor::fromRgba(color));
    etiqueta->setPalette(colores);
    return etiqueta;
}

Tarjeta *tarjeta(const QList<QWidget *> &piezas) {
    auto *carta = new Tarjeta;
    carta->setRelleno(16, 14);
    auto *columna = new QVBoxLayout(carta);
    columna->setContentsMargins(16, 14, 16, 14);
    columna->setSpacing(6);
    for (QWidget *pieza : piezas)
        columna->addWidget(pieza);
    return carta;
}

// The left piece takes the spare width and the right one keeps its own at the edge. A null right
// piece is allowed and leaves the row to the left one.
QWidget *fila(QWidget *izquierda, QWidget *derecha) {
    auto *contenedor = new QWidget;
    auto *linea = new QHBoxLayout(contenedor);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(10);
    linea->addWidget(izquierda, 1);
    if (derecha)
        linea->addWidget(derecha, 0, Qt::AlignRight | Qt::AlignVCenter);
    return contenedor;
}

// The icon takes half the badge, so a size of 44 gives an icon of 22.
QWidget *insignia(iconos::Icono icono, QRgb color, int tamano) {
    return new dashboard::InsigniaIcono(icono, QColor::fromRgba(color),
                                        paleta::conOpacidad(QColor::fromRgba(color), 0.12), tamano, tamano / 2);
}

// The name is the key by which botonAccion finds the button later. The button has no text, so the
// tooltip also serves as its accessible name.
QPushButton *accionEncabezado(iconos::Icono icono, const QString &tooltip, const QString &nombre) {
    auto *boton = new QPushButton;
    boton->setObjectName(nombre);
    boton->setToolTip(tooltip);
    boton->setAccessibleName(tooltip);
    boton->setFlat(true);
    boton->setCursor(Qt::PointingHandCursor);
    iconos::ponerEn(boton, icono, Qt::white, 22);
    return boton;
}

QWidget *girando() {
    auto *contenedor = new QWidget;
    contenedor->setObjectName(QStringLiteral("cargando"));
    auto *linea = new QHBoxLayout(contenedor);
    linea->setContentsMargins(0, 24, 0, 24);
    linea->addStretch(1);
    linea->addWidget(new IndicadorProgreso(32));
    linea->addStretch(1);
    return contenedor;
}

// The result is never empty: a blank error becomes the default text. Pages rely on this, since
// they read an empty error as "no failure".
QString motivoFallo(const QString &error) {
    return error.trimmed().isEmpty() ? QStringLiteral("Sin respuesta del servidor") : error.trimmed();
}

Tarjeta *tarjetaFallo(const QString &titulo, const QString &motivo, QObject *contexto,
                      std::function<void()> actualizar) {
    auto *boton = new QPushButton(QStringLiteral("Actualizar"));
    boton->setObjectName(QStringLiteral("actualizarTrasFallo"));
    boton->setMinimumHeight(40);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: white; border: none;"
                                        " border-radius: 10px; font-weight: 800; padding: 0 14px; }"));
    iconos::ponerEn(boton, iconos::actualizar, Qt::white, 18);
    // The context object bounds the connection: once it is destroyed, a click no longer calls the
    // function.
    QObject::connect(boton, &QPushButton::clicked, contexto, std::move(actualizar));
    QLabel *razon = texto(motivo.trimmed(), 13, paleta::rojo);
    // A page that keeps the card looks this label up by name to change the reason, so it exists
    // even when the reason is empty.
    razon->setObjectName(QStringLiteral("motivoFallo"));
    QList<QWidget *> piezas{texto(titulo, 15, paleta::rojo, true), razon, boton};
    Tarjeta *carta = tarjeta(piezas);
    carta->setObjectName(QStringLiteral("falloCarga"));
    carta->setFondo(QColor(0xFFFEF2F2));
    carta->setBorde(QColor::fromRgba(paleta::rojo));
    return carta;
}

QString dinero(const Json &valor) {
    return Dinero::leer(valor).texto();
}

// Cuts the text at the first dot and replaces the first "T" with a blank, so "T08:05:09.250Z" at
// the end becomes " 08:05:09". Nothing is parsed or converted between time zones.
QString limpiarFecha(const Json &valor) {
    QString fecha = json::textoDe(valor).trimmed();
    if (fecha.isEmpty())
        return QStringLiteral("Sin fecha");
    fecha = fecha.section(QLatin1Char('.'), 0, 0);
    const qsizetype t = fecha.indexOf(QLatin1Char('T'));
    if (t >= 0)
        fecha[t] = QLatin1Char(' ');
    return fecha;
}

TarjetaTocable::TarjetaTocable(const QList<QWidget *> &piezas, QWidget *parent) : Tarjeta(parent) {
    setRelleno(16, 14);
    setCursor(Qt::PointingHandCursor);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(16, 14, 16, 14);
    columna->setSpacing(6);
    for (QWidget *pieza : piezas)
        columna->addWidget(pieza);
}

// Counts as a tap only if the left button is released inside the card, so dragging off it cancels.
// The base handler runs after the signal, so a slot must not delete the card at once but use
// deleteLater.
void TarjetaTocable::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tocada();
    Tarjeta::mouseReleaseEvent(event);
}

PaginaRegistros::PaginaRegistros(const QString &titulo, const QList<QWidget *> &acciones, QWidget *parent)
    : QWidget(parent) {
    auto *soporte = new QWidget;
    _cuerpo = new QVBoxLayout(soporte);
    _cuerpo->setContentsMargins(0, 0, 0, 0);
    _marco = new ZQFormalPage(titulo, soporte, acciones);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(_marco);
}

// Returns null when no header action has the name, or when the one found is not a QPushButton.
QPushButton *PaginaRegistros::botonAccion(const QString &nombre) const {
    for (QWidget *accion : _marco->encabezado()->acciones()) {
        if (accion->objectName() == nombre)
            return qobject_cast<QPushButton *>(accion);
    }
    return nullptr;
}

void PaginaRegistros::reemplazar(QWidget *nuevo) {
    if (_actual) {
        // Out of the tree at once, so no search finds the old body; deleted
        // later, since a button of it may be running the redraw.
        _actual->hide();
        _actual->setParent(nullptr);
        _actual->deleteLater();
    }
    // The layout takes ownership of the new body, and _actual remembers it for the next swap.
    _actual = nuevo;
    _cuerpo->addWidget(nuevo);
}

void PaginaRegistros::ponerCuerpo(const QList<QWidget *> &piezas) {
    reemplazar(dashboard::_pageScroll(piezas));
}

// The spinner is centred between two stretches in a body without scrolling, unlike the one
// ponerCuerpo makes.
void PaginaRegistros::ponerEspera() {
    auto *centro = new QWidget;
    auto *columna = new QVBoxLayout(centro);
    columna->addStretch(1);
    columna->addWidget(girando());
    columna->addStretch(1);
    reemplazar(centro);
}

// Without a colour the call leaves the choice to SnackBar's own default.
void PaginaRegistros::avisar(const QString &mensaje, std::optional<QRgb> color) {
    if (color)
        SnackBar::showOn(this, mensaje, QColor::fromRgba(*color));
    else
        SnackBar::showOn(this, mensaje);
}

} // namespace caja
