#pragma once

// The message bar at the bottom of a window. One shows at a time per window:
// a new message replaces the one on display. It hides itself after its time.
// Over a bar fixed at the bottom of a page (the sale's total and "Cobrar"),
// it shows above that bar while the bar is shown.

#include <QColor>
#include <QFrame>
#include <QTimer>

#include <chrono>
#include <optional>

class QLabel;

class SnackBar final : public QFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duracionPorDefecto{4000};

    // Shows `texto` at the bottom of `ancla`'s window, on `fondo` (the default
    // dark look when none), for `duracion`.
    static SnackBar *showOn(QWidget *ancla, const QString &texto, std::optional<QColor> fondo = std::nullopt,
                            std::chrono::milliseconds duracion = duracionPorDefecto);
    // The bar on display in `ancla`'s window, or null.
    static SnackBar *currentOn(const QWidget *ancla);

    // With `retener` on, a bar stays until a newer one replaces it or it is
    // dismissed: tests read messages after waits a busy machine can stretch
    // past any bar's time.
    static void retenerHastaReemplazo(bool retener);

    // The window's messages keep clear of `barra` while it is shown: above
    // it, centred over it.
    static void despejar(QWidget *barra);
    // The window's messages keep clear of `pieza` while it is shown (a
    // button floating over the window's corner): beside it where the room
    // left of it holds them, else above it.
    static void evitar(QWidget *pieza);

    QString texto() const;
    QColor fondo() const { return _fondo; }
    std::chrono::milliseconds duracion() const { return _duracion; }
    void dismiss();

protected:
    bool eventFilter(QObject *objeto, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SnackBar(QWidget *ventana, const QString &texto, const QColor &fondo, std::chrono::milliseconds duracion);
    void colocar();

    QLabel *_texto;
    QColor _fondo;
    std::chrono::milliseconds _duracion;
    QTimer _reloj;
};
