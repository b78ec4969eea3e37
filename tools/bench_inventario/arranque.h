#pragma once

// The first frame of a start, told on stdout: "cuadro" once the window's
// first paint went out, then the process ends. The benchmark times each
// start from the process's launch to that line.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace bench {

class PrimerCuadro final : public QObject {
public:
    // Watched from the application, so its mark is posted before anything
    // the window posts at its first expose (the update check, which runs
    // after the first frame).
    explicit PrimerCuadro(QWidget *ventana) : QObject(ventana), _ventana(ventana) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        // Any widget of the window counts: one that its children cover whole gets no paint event.
        const auto *widget = qobject_cast<QWidget *>(objeto);
        const bool pintura = evento->type() == QEvent::Paint && widget && widget->window() == _ventana;
        _pintada = _pintada || pintura;
        const bool expuesta = evento->type() == QEvent::Expose && objeto == _ventana->windowHandle() &&
                              _ventana->windowHandle()->isExposed();
        if (!_esperando && (expuesta || pintura)) {
            _esperando = true;
            // After the paint itself: the frame is what the user sees.
            QTimer::singleShot(0, this, [this] {
                _esperando = false;
                if (!_pintada || _dicho)
                    return;
                _dicho = true;
                std::printf("cuadro\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    QWidget *_ventana;
    bool _pintada = false;
    bool _esperando = false;
    bool _dicho = false;
};

} // namespace bench
