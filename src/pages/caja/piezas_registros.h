#pragma once

// What the record pages of the cash register share: the pushed frame with its
// header actions and a body rebuilt whole on each change of state, plain-text
// lines, cards (one of them tappable) and the readers of dates and amounts.

#include "core/json.h"
#include "widgets/iconos.h"
#include "widgets/tarjeta.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ZQFormalPage;

namespace caja {

// A label that shows record text as written (never as markup).
QLabel *texto(const QString &contenido, int pixeles, QRgb color, bool negrita = false, bool ajustar = true);
// A white card holding `piezas` in a column.
Tarjeta *tarjeta(const QList<QWidget *> &piezas);
// `izquierda` stretched at the left, `derecha` at the right.
QWidget *fila(QWidget *izquierda, QWidget *derecha);
// An icon in its tinted circle.
QWidget *insignia(iconos::Icono icono, QRgb color, int tamano = 42);
// A header action: the icon with its tooltip.
QPushButton *accionEncabezado(iconos::Icono icono, const QString &tooltip, const QString &nombre);
// A spinner centred in a row.
QWidget *girando();
// The reason of a failed list load as shown: its text, or a plain
// "Sin respuesta del servidor" when it has none.
QString motivoFallo(const QString &error);
// The red card of a list that could not be loaded: `titulo`, the reason (the
// label "motivoFallo") and a button "Actualizar" that runs `actualizar`.
Tarjeta *tarjetaFallo(const QString &titulo, const QString &motivo, QObject *contexto,
                      std::function<void()> actualizar);

// "$" and the amount with two decimals: a number, else its text as a decimal
// number, else 0.
QString dinero(const Json &valor);
// The server's date text up to its first "." with the first "T" as a blank;
// "Sin fecha" when there is none.
QString limpiarFecha(const Json &valor);

// A card that runs its action when it is clicked.
class TarjetaTocable final : public Tarjeta {
    Q_OBJECT
public:
    explicit TarjetaTocable(const QList<QWidget *> &piezas, QWidget *parent = nullptr);

Q_SIGNALS:
    void tocada();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A page pushed over the dashboard whose body is rebuilt by `ponerCuerpo`.
class PaginaRegistros : public QWidget {
    Q_OBJECT
public:
    ZQFormalPage *marco() const { return _marco; }
    // The header action of that object name, or null.
    QPushButton *botonAccion(const QString &nombre) const;

protected:
    PaginaRegistros(const QString &titulo, const QList<QWidget *> &acciones, QWidget *parent = nullptr);
    // The scrolling body, in place of the one shown.
    void ponerCuerpo(const QList<QWidget *> &piezas);
    // A body that is only a centred spinner.
    void ponerEspera();
    // A snack bar of 4 seconds; no colour: the plain look.
    void avisar(const QString &mensaje, std::optional<QRgb> color);

private:
    void reemplazar(QWidget *nuevo);

    ZQFormalPage *_marco;
    QVBoxLayout *_cuerpo;
    QWidget *_actual = nullptr;
};

} // namespace caja
