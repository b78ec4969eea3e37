/*
 * Shows short messages at the bottom of a window, one at a time, clear of registered widgets.
 * showOn retires the current message and creates the next; the constructor watches the window and
 * the registered widgets, starts the timer and calls colocar, and eventFilter calls it again when
 * one of them changes. The two lists of registered widgets and the hold flag are shared by all
 * windows, so each use of the lists is narrowed to the message's own window.
 */
#include "widgets/snack_bar.h"

#include "widgets/paleta.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {
constexpr int margen = 16;
constexpr int anchoMaximo = 760;
bool retenidas = false;

QList<QPointer<QWidget>> &despejadas() {
    static QList<QPointer<QWidget>> barras;
    return barras;
}

QList<QPointer<QWidget>> &evitadas() {
    static QList<QPointer<QWidget>> piezas;
    return piezas;
}

// The first widget of `lista` shown in `ventana` now, if any.
QWidget *mostradaEn(QList<QPointer<QWidget>> &lista, const QWidget *ventana) {
    // Destroyed widgets are dropped first, so the loop can dereference each remaining pointer.
    lista.removeIf([](const QPointer<QWidget> &b) { return b.isNull(); });
    for (const QPointer<QWidget> &b : lista)
        if (b->window() == ventana && b->isVisible())
            return b;
    return nullptr;
}

// The bar of `ventana` the messages keep clear of now, if one is shown.
QWidget *barraDespejada(const QWidget *ventana) {
    return mostradaEn(despejadas(), ventana);
}

// The narrowest a message gets beside a piece it avoids, before it goes above it.
constexpr int anchoMinimoAlLado = 320;
} // namespace

SnackBar *SnackBar::showOn(QWidget *ancla, const QString &texto, std::optional<QColor> fondo,
                           std::chrono::milliseconds duracion) {
    if (!ancla)
        return nullptr;
    QWidget *ventana = ancla->window();
    if (SnackBar *anterior = currentOn(ventana))
        anterior->dismiss();
    auto *barra = new SnackBar(ventana, texto, fondo.value_or(QColor(paleta::snackNeutro)), duracion);
    barra->show();
    barra->raise();
    return barra;
}

SnackBar *SnackBar::currentOn(const QWidget *ancla) {
    if (!ancla)
        return nullptr;
    const QWidget *ventana = ancla->window();
    // Messages are direct children of the window. A dismissed one stays among them until its
    // deferred deletion, so the "retirada" mark is tested; going backwards tries the latest first.
    const auto barras = ventana->findChildren<SnackBar *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = barras.crbegin(); it != barras.crend(); ++it)
        if (!(*it)->property("retirada").toBool())
            return *it;
    return nullptr;
}

SnackBar::SnackBar(QWidget *ventana, const QString &texto, const QColor &fondo, std::chrono::milliseconds duracion)
    : QFrame(ventana), _texto(new QLabel(this)), _fondo(fondo), _duracion(duracion) {
    setObjectName(QStringLiteral("snackBar"));
    _texto->setObjectName(QStringLiteral("snackBarTexto"));
    // Text that looks like markup is shown as written.
    _texto->setTextFormat(Qt::PlainText);
    _texto->setWordWrap(true);
    _texto->setText(texto);
    QPalette p = _texto->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    _texto->setPalette(p);
    QFont f = _texto->font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    _texto->setFont(f);

    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(18, 14, 18, 14);
    fila->addWidget(_texto);

    ventana->installEventFilter(this);
    // Only widgets registered by now, and in this window, are watched. One registered later is
    // still taken into account by colocar, but its own movements do not trigger it for this
    // message.
    for (const QList<QPointer<QWidget>> *lista : {&despejadas(), &evitadas()})
        for (const QPointer<QWidget> &b : *lista)
            if (b && b->window() == ventana)
                b->installEventFilter(this);
    _reloj.setSingleShot(true);
    connect(&_reloj, &QTimer::timeout, this, &SnackBar::dismiss);
    // The flag is read once per message: a held one has no timer and stays until it is dismissed
    // or replaced, and changing the flag does not affect a message already showing.
    if (!retenidas)
        _reloj.start(_duracion);
    colocar();
}

void SnackBar::retenerHastaReemplazo(bool retener) {
    retenidas = retener;
}

void SnackBar::despejar(QWidget *barra) {
    if (barra && !despejadas().contains(barra))
        despejadas().append(barra);
}

void SnackBar::evitar(QWidget *pieza) {
    if (pieza && !evitadas().contains(pieza))
        evitadas().append(pieza);
}

QString SnackBar::texto() const {
    return _texto->text();
}

void SnackBar::dismiss() {
    // The timer and a replacement can both ask for this; the mark makes the second call harmless
    // and hides the message from currentOn at once.
    if (property("retirada").toBool())
        return;
    setProperty("retirada", true);
    _reloj.stop();
    hide();
    deleteLater();
}

void SnackBar::colocar() {
    QWidget *ventana = parentWidget();
    if (!ventana)
        return;
    // The free area ends 16 above the window's bottom edge: a window 600 high leaves 584.
    QRect espacio(0, 0, ventana->width(), ventana->height() - margen);
    if (const QWidget *barra = barraDespejada(ventana)) {
        const QRect sobre(barra->mapTo(ventana, QPoint(0, 0)), barra->size());
        // With a registered bar showing, the message is centred over that bar and ends 8 above it:
        // a bar at y 540 leaves a height of 532.
        espacio = QRect(sobre.left(), 0, sobre.width(), sobre.top() - margen / 2);
    }
    const auto medir = [this](const QRect &en) {
        // An area 1000 wide gives 760, with 120 on each side; one 500 wide gives 468. The floor of
        // 120 wins in very narrow areas, even over the margins.
        const int ancho = std::min(anchoMaximo, std::max(120, en.width() - 2 * margen));
        const int alto = layout()->heightForWidth(ancho) > 0 ? layout()->heightForWidth(ancho) : sizeHint().height();
        // QRect's bottom is its last row, hence the + 1: an area 584 high and a message 48 high
        // give y = 536.
        return QRect(en.left() + (en.width() - ancho) / 2, en.bottom() + 1 - alto, ancho, alto);
    };
    QRect donde = medir(espacio);
    if (const QWidget *pieza = mostradaEn(evitadas(), ventana)) {
        const QRect ocupado(pieza->mapTo(ventana, QPoint(0, 0)), pieza->size());
        // The area shrinks only when the message would really overlap the piece.
        if (donde.intersects(ocupado)) {
            QRect alLado = espacio;
            alLado.setRight(ocupado.left() - 1);
            // In an area starting at 0, a piece at x 600 leaves 600 - 32 = 568, so the message
            // goes to its left. A piece at x 300 leaves 268, under 320, so the message goes above
            // it at the full width.
            if (alLado.width() - 2 * margen >= anchoMinimoAlLado)
                espacio = alLado;
            else
                espacio.setBottom(ocupado.top() - margen / 2);
            donde = medir(espacio);
        }
    }
    setGeometry(donde);
}

bool SnackBar::eventFilter(QObject *objeto, QEvent *event) {
    // A resized window needs a new position. A child added to it would be stacked over the
    // message, so the message is raised again.
    if (objeto == parentWidget()) {
        if (event->type() == QEvent::Resize)
            colocar();
        else if (event->type() == QEvent::ChildAdded)
            raise();
    } else {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        // Hiding counts too: the message moves back into the space the widget gives up.
        case QEvent::Hide:
            colocar();
            break;
        default:
            break;
        }
    }
    // The events are only observed; they go on to the watched widget as usual.
    return QFrame::eventFilter(objeto, event);
}

void SnackBar::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(_fondo);
    // Only the rounded shape is filled, in the message's own colour; the label draws its text over
    // it as a child.
    pintor.drawRoundedRect(QRectF(rect()), 10, 10);
}
