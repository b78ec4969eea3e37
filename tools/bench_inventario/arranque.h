#pragma once

// The first frame of a start, told on stdout: "cuadro" once the window's
// first paint went out, then the process ends. The benchmark times each
// start from the process's launch to that line.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace bench {

class PrimerCuadro final : public QObject {
public:
    explicit PrimerCuadro(QWidget *ventana) : QObject(ventana) { ventana->installEventFilter(this); }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        if (evento->type() == QEvent::Paint && !_dicho) {
            _dicho = true;
            // After the paint itself: the frame is what the user sees.
            QTimer::singleShot(0, qApp, [] {
                std::printf("cuadro\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    bool _dicho = false;
};

} // namespace bench
