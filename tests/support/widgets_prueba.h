#pragma once

// Helpers of the widget tests (header-only: the support library itself has
// no Widgets). Everything runs on the offscreen platform.

#include "support/esperas.h"

#include <QApplication>
#include <QString>
#include <QEvent>
#include <QLayout>
#include <QTest>
#include <QWidget>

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

} // namespace pruebagui
