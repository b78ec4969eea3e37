#pragma once

// Helpers of the widget tests (header-only: the support library itself has
// no Widgets). Everything runs on the offscreen platform.

#include "support/esperas.h"

#include <QApplication>
#include <QComboBox>
#include <QString>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <functional>

// What `expr` found, which the test goes on to use: a missing widget fails
// the test there, named, instead of crashing it and the slots after it.
// QVERIFY returns only from the function it is written in, hence a macro
// (a statement expression, as GCC and Clang give). In a QTRY_ condition,
// where the widget may come later, wait for it instead.
#define PRESENTE(expr)                                                                             \
    (__extension__({                                                                               \
        auto presente_ = (expr);                                                                   \
        QVERIFY2(presente_ != nullptr, "not found: " #expr);                                       \
        presente_;                                                                                 \
    }))

namespace pruebagui {

// The file a test makes for a name like \\srv\u1.png: on Windows that is a
// share on another PC, which a test cannot make, so none there; elsewhere a
// file of the folder by that name, which must not show either.
inline QString archivoDeCompartida(const QString &ruta) {
#ifdef Q_OS_WIN
    (void)ruta;
    return {};
#else
    return ruta;
#endif
}

// Shows `pieza` as a window `ancho` wide and as tall as its content needs
// (or `alto` when given), with every layout settled.
inline void mostrarConAncho(QWidget *pieza, int ancho, int alto = -1) {
    if (alto < 0)
        alto = pieza->hasHeightForWidth() ? pieza->heightForWidth(ancho) : pieza->sizeHint().height();
    pieza->resize(ancho, std::max(1, alto));
    pieza->show();
    if (QLayout *l = pieza->layout())
        l->activate();
    QApplication::processEvents();
    pieza->resize(ancho, std::max(1, alto));
    QApplication::processEvents();
}

// The geometry of `w` in the coordinates of `ancestro`.
inline QRect rectEn(const QWidget *w, const QWidget *ancestro) {
    return QRect(w->mapTo(ancestro, QPoint(0, 0)), w->size());
}

// Calls `alPintar` at each paint of a widget of `ventana`.
class PrimerPintado final : public QObject {
public:
    PrimerPintado(QWidget *ventana, std::function<void()> alPintar)
        : _ventana(ventana), _alPintar(std::move(alPintar)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        const auto *widget = qobject_cast<QWidget *>(objeto);
        if (evento->type() == QEvent::Paint && widget && widget->window() == _ventana)
            _alPintar();
        return false;
    }

private:
    QWidget *_ventana;
    std::function<void()> _alPintar;
};

// One notch of the mouse wheel over the middle of `w` (`pasos` notches,
// negative down), as the mouse sends it: to the window, which hands it to
// the widget under the pointer and then to that widget's parents while
// none takes it.
inline void girarRueda(QWidget *w, int pasos) {
    QWidget *ventana = w->window();
    const QPoint enVentana = w->mapTo(ventana, w->rect().center());
    QWheelEvent rueda(QPointF(enVentana), QPointF(ventana->mapToGlobal(enVentana)), QPoint(), QPoint(0, 120 * pasos),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&rueda);
    qApp->notify(ventana->windowHandle(), &rueda);
}

// The drop-downs under `raiz` that show.
inline QList<QComboBox *> desplegablesVisibles(const QWidget &raiz) {
    QList<QComboBox *> visibles;
    for (QComboBox *c : raiz.findChildren<QComboBox *>())
        if (c->isVisible())
            visibles << c;
    return visibles;
}

// The wheel over each drop-down, down from the top and up from the end (one
// of the two is a step the drop-down would have taken), scrolls `area` and
// leaves every choice as it was; `ademas` checks more after each turn. A
// failure ends the calling test once it looks at QTest::currentTestFailed().
inline void ruedaDesplazaLaPagina(QScrollArea *area, const QList<QComboBox *> &desplegables,
                                  const std::function<void()> &ademas = {}) {
    QScrollBar *barra = area->verticalScrollBar();
    for (QComboBox *c : desplegables) {
        for (const int pasos : {-1, 1}) {
            barra->setValue(pasos < 0 ? 0 : barra->maximum());
            area->ensureWidgetVisible(c);
            QApplication::processEvents();
            const int antes = barra->value();
            if (pasos < 0 ? antes == barra->maximum() : antes == 0)
                continue;
            const QString elegido = c->currentText();
            girarRueda(c, pasos);
            QCOMPARE(c->currentText(), elegido);
            QVERIFY2(pasos < 0 ? barra->value() > antes : barra->value() < antes, qPrintable(c->objectName()));
            if (ademas)
                ademas();
            if (QTest::currentTestFailed())
                return;
        }
    }
}

} // namespace pruebagui
