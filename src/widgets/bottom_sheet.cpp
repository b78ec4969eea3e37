/*
 * Covers the parent's window with a frameless translucent dialog, paints the backdrop and the
 * sheet on it, and hands one result to whoever awaits it. colocar() computes the panel's geometry
 * when the sheet is shown, when the window moves or resizes and when the content asks for a new
 * layout; paintEvent() draws the sheet from that geometry. A click outside, Escape and a handle
 * drag go through dismiss(), which checks the options, and from there to finish(). finish()
 * completes the shared wait `_cierre`, tells the listeners, hides the dialog and schedules its
 * deletion.
 */
#include "widgets/bottom_sheet.h"

#include "widgets/paleta.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int anchoMaximo = 760;
constexpr double altoMaximo = 0.9; // of the window
// Pixels the handle has to travel down between press and release: pressed at y 500, it dismisses
// when released at 560 but not at 559.
constexpr int arrastreQueCierra = 60;
} // namespace

// The scroll area is created as a child of `_panel`, so `_panel` has to stay declared before
// `_desplazable` in the class. With a null parent there is no window to cover or follow, and
// `_ventana` stays null.
BottomSheet::BottomSheet(QWidget *parent, QWidget *content, Options options)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint), _opciones(options),
      _panel(new QWidget(this)), _desplazable(new QScrollArea(_panel)), _ventana(parent ? parent->window() : nullptr) {
    setObjectName(QStringLiteral("bottomSheet"));
    // Needed for the half-transparent backdrop of paintEvent(): without it the dialog would have
    // an opaque background and hide the window beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    _panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    _panel->setAutoFillBackground(false);

    auto *columna = new QVBoxLayout(_panel);
    columna->setContentsMargins(0, 10, 0, 0);
    columna->setSpacing(6);
    if (_opciones.showHandle) {
        _asa = new QWidget(_panel);
        _asa->setObjectName(QStringLiteral("bottomSheetAsa"));
        _asa->setFixedSize(48, 14);
        _asa->setCursor(Qt::SizeVerCursor);
        _asa->installEventFilter(this);
        columna->addWidget(_asa, 0, Qt::AlignHCenter);
    }
    _desplazable->setFrameShape(QFrame::NoFrame);
    _desplazable->setWidgetResizable(true);
    _desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _desplazable->viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of the content, which therefore dies with the sheet. Null
    // content is accepted and gives an empty panel.
    if (content) {
        _desplazable->setWidget(content);
        content->setAutoFillBackground(false); // setWidget turns it on
        content->installEventFilter(this);
    }
    columna->addWidget(_desplazable);

    // The sheet is a separate top-level window, so it has to watch this one to keep covering it.
    if (_ventana)
        _ventana->installEventFilter(this);
}

// A sheet destroyed without finish(), for instance together with its parent window, still
// completes the wait, with a null value.
BottomSheet::~BottomSheet() {
    _cierre.completar(QVariant());
}

// The search starts at `dentro` itself and goes up the parents, so with nested sheets the
// innermost one is returned.
BottomSheet *BottomSheet::of(const QWidget *dentro) {
    for (const QWidget *w = dentro; w; w = w->parentWidget())
        if (auto *hoja = qobject_cast<const BottomSheet *>(w))
            return const_cast<BottomSheet *>(hoja);
    return nullptr;
}

QCoro::Task<QVariant> BottomSheet::openAndWait() {
    // The await works on a copy held by the coroutine, because the sheet and its member can be
    // destroyed while the coroutine is suspended.
    EsperaUnica<QVariant> cierre = _cierre;
    if (!cierre.completada())
        open();
    co_return co_await cierre;
}

void BottomSheet::finish(const QVariant &resultado) {
    // The first result wins: a second call, such as a click outside after the content has
    // answered, changes nothing and emits nothing.
    if (_cierre.completada())
        return;
    // Completing comes first, so isFinished() is already true in the slots of closedWith(). The
    // deletion is deferred because this can run inside an event handler of the sheet or of its
    // content.
    _cierre.completar(resultado);
    Q_EMIT closedWith(resultado);
    hide();
    deleteLater();
}

void BottomSheet::dismiss() {
    if (_opciones.dismissible)
        finish(QVariant());
}

void BottomSheet::reject() {
    dismiss();
}

// QDialog::accept() also arrives here with Accepted, which is how a plain accept() gives the
// awaiting code a true.
void BottomSheet::done(int codigo) {
    finish(codigo == QDialog::Accepted ? QVariant(true) : QVariant());
}

// In a 1280 x 800 window, content 300 high without a handle gives a panel 760 wide and 326 high at
// (260, 474). Content 900 high is cut to 720, nine tenths of the window, and scrolls.
void BottomSheet::colocar() {
    if (_ventana)
        setGeometry(_ventana->geometry());
    const int ancho = std::min(width(), anchoMaximo);
    QWidget *contenido = _desplazable->widget();
    // Repeats the column's top margin, the handle with the spacing of 6 under it, and 16 to spare:
    // 26 without a handle, 10 + 14 + 6 + 16 = 46 with one. A change to those sizes in the
    // constructor has to be made here too.
    const int margenes = _panel->layout()->contentsMargins().top() + (_asa ? _asa->height() + 6 : 0) + 16;
    int alto =
        contenido ? (contenido->hasHeightForWidth() ? contenido->heightForWidth(ancho) : contenido->sizeHint().height())
                  : 0;
    alto = std::min(alto + margenes, static_cast<int>(height() * altoMaximo));
    _panel->setGeometry((width() - ancho) / 2, height() - alto, ancho, alto);
}

void BottomSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    colocar();
}

void BottomSheet::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.fillRect(rect(), QColor(0, 0, 0, 138));
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(_opciones.background);
    // Runs 24 pixels past the bottom edge, the same as the corner radius, so the lower corners
    // fall outside the dialog and only the upper ones look round.
    const QRectF hoja = QRectF(_panel->geometry()).adjusted(0, 0, 0, 24);
    pintor.drawRoundedRect(hoja, 24, 24);
    if (_asa) {
        // The handle's geometry is relative to the panel while the painter uses the dialog's
        // coordinates. The bar drawn is 40 x 4, smaller than the 48 x 14 area that takes the
        // mouse.
        const QRect asa = _asa->geometry().translated(_panel->pos());
        pintor.setBrush(QColor(paleta::borde).darker(115));
        pintor.drawRoundedRect(QRectF(asa.center().x() - 20, asa.center().y() - 2, 40, 4), 2, 2);
    }
}

void BottomSheet::mousePressEvent(QMouseEvent *event) {
    if (!_panel->geometry().contains(event->position().toPoint())) {
        dismiss();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void BottomSheet::keyPressEvent(QKeyEvent *event) {
    // The key is accepted even if dismiss() does nothing, so on a sheet that is not dismissible
    // Escape goes no further.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BottomSheet::closeEvent(QCloseEvent *event) {
    // Closing the window itself counts as dismissing it.
    if (_cierre.completada() || _opciones.dismissible) {
        if (!_cierre.completada())
            finish(QVariant());
        event->accept();
        return;
    }
    // Refusing the event keeps the window open while an answer is still due.
    event->ignore();
}

// Events of the window and of the content are only observed and go on to their receivers; press
// and release on the handle are consumed. The refit after a layout request is queued because the
// filter runs before the content has handled that request, when its height may still be the old
// one.
bool BottomSheet::eventFilter(QObject *objeto, QEvent *event) {
    if (objeto == _ventana && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (isVisible())
            colocar();
    } else if (objeto == _desplazable->widget() && event->type() == QEvent::LayoutRequest) {
        // Content that grows (an error shown under a field) keeps its sheet fitted.
        if (isVisible())
            QMetaObject::invokeMethod(this, &BottomSheet::colocar, Qt::QueuedConnection);
    } else if (objeto == _asa) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            _inicioArrastre = static_cast<QMouseEvent *>(event)->globalPosition().toPoint().y();
            return true;
        case QEvent::MouseButtonRelease: {
            const int y = static_cast<QMouseEvent *>(event)->globalPosition().toPoint().y();
            // A start of -1 means that no drag is under way, so a release without a recorded press
            // does not close the sheet.
            const bool cierra = _inicioArrastre >= 0 && y - _inicioArrastre >= arrastreQueCierra;
            _inicioArrastre = -1;
            if (cierra)
                dismiss();
            return true;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(objeto, event);
}
