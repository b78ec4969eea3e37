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
    // Any widget of the window counts: one that its children cover whole gets no paint event.
    explicit PrimerCuadro(QWidget *ventana) : QObject(ventana), _ventana(ventana) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        const auto *widget = qobject_cast<QWidget *>(objeto);
        if (evento->type() == QEvent::Paint && !_dicho && widget && widget->window() == _ventana) {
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
    QWidget *_ventana;
    bool _dicho = false;
};

} // namespace bench
