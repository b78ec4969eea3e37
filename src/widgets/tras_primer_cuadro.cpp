#include "widgets/tras_primer_cuadro.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace cuadro {

namespace {

// Watches the widget until it is shown, then its window until it is exposed.
class Espera final : public QObject {
public:
    Espera(QWidget *widget, std::function<void()> accion)
        : QObject(widget), _widget(widget), _accion(std::move(accion)) {
        if (widget->isVisible())
            alMostrarse();
        else
            widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        if (objeto == _widget && evento->type() == QEvent::Show) {
            _widget->removeEventFilter(this);
            alMostrarse();
        } else if (objeto == _ventana && evento->type() == QEvent::Expose && _ventana->isExposed()) {
            _ventana->removeEventFilter(this);
            correr();
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    void alMostrarse() {
        QWindow *ventana = _widget->window()->windowHandle();
        if (ventana && !ventana->isExposed()) {
            _ventana = ventana;
            ventana->installEventFilter(this);
            // A window made again (new flags, a new parent) before it came
            // on screen: the wait goes on with the one that replaces it.
            connect(ventana, &QObject::destroyed, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    if (_widget->isVisible())
                        alMostrarse();
                    else
                        _widget->installEventFilter(this);
                });
            });
            return;
        }
        correr();
    }

    void correr() {
        // Posted: the expose paints the frame when this filter returns.
        QTimer::singleShot(0, _widget, std::move(_accion));
        deleteLater();
    }

    QWidget *_widget;
    QPointer<QWindow> _ventana;
    std::function<void()> _accion;
};

} // namespace

void trasPrimerCuadro(QWidget *widget, std::function<void()> accion) {
    new Espera(widget, std::move(accion));
}

} // namespace cuadro
