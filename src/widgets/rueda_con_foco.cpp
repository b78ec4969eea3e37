#include "widgets/rueda_con_foco.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace rueda {

namespace {

constexpr const char *kNombreFiltro = "ruedaConFoco";

// The focus of its window, also while that window is not the active one
// (the wheel reaches a window under the pointer all the same).
bool tieneElFoco(const QWidget *w) {
    const QWidget *foco = w->window()->focusWidget();
    return foco && (foco == w || w->isAncestorOf(foco));
}

// Qt gives such controls the focus on a wheel before the wheel reaches them
// (their policy is WheelFocus): a click or Tab gives it still.
void sinFocoPorLaRueda(QWidget *w) {
    if (w->focusPolicy() == Qt::WheelFocus && cambiaConLaRueda(w))
        w->setFocusPolicy(Qt::StrongFocus);
}

class RuedaConFoco final : public QObject {
public:
    explicit RuedaConFoco(QObject *parent) : QObject(parent) { setObjectName(QLatin1String(kNombreFiltro)); }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        switch (evento->type()) {
        case QEvent::Polish:
        case QEvent::Show:
            if (objeto->isWidgetType())
                sinFocoPorLaRueda(static_cast<QWidget *>(objeto));
            return false;
        case QEvent::Wheel: {
            if (!objeto->isWidgetType())
                return false;
            const auto *w = static_cast<const QWidget *>(objeto);
            if (!cambiaConLaRueda(w) || tieneElFoco(w))
                return false;
            // Left unaccepted, the wheel goes on to the parents: the page
            // around scrolls.
            evento->ignore();
            return true;
        }
        default:
            return false;
        }
    }
};

} // namespace

bool cambiaConLaRueda(const QWidget *w) {
    if (qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    return qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w);
}

void instalarRuedaConFoco(QObject &app) {
    if (app.findChild<RuedaConFoco *>(QLatin1String(kNombreFiltro), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new RuedaConFoco(&app));
    for (QWidget *w : QApplication::allWidgets())
        sinFocoPorLaRueda(w);
}

} // namespace rueda
