#pragma once

// The dashboard's framing pieces: the titled panel, the metric card, the
// empty-state card, the sales bar chart with its bar heights, the payment
// method row and the "Actividad reciente" panel. Each shows only what it is
// given.

#include "core/dinero.h"
#include "core/json.h"
#include "venta/ventas_hoy.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/tarjeta.h"
#include "widgets/texto_recortado.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <functional>

class FilaAdaptable;

namespace dashboard {

// A white card with a title (two lines at most) and a body; the optional
// trailing piece stands at the right of the title from 430 of width, under it
// below that, and scrolls sideways when it does not fit.
class Panel final : public Tarjeta {
    Q_OBJECT
public:
    Panel(const QString &titulo, QWidget *cuerpo, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    EtiquetaRecortada *titulo() const { return _titulo; }
    QWidget *trailing() const { return _trailing; }
    QWidget *cuerpo() const { return _cuerpo; }

    static constexpr int corteTitulo = 430;

private:
    EtiquetaRecortada *_titulo;
    QWidget *_trailing;
    QWidget *_cuerpo;
};

// A metric: its picture (or the icon on a tinted square when the picture is
// missing), the label and the value, shrunk to fit. The caption is kept, not shown.
class MetricCard final : public Tarjeta {
    Q_OBJECT
public:
    MetricCard(iconos::Icono icono, const QString &etiqueta, const QString &valor, const QString &caption,
               const QColor &color, const QString &asset, QWidget *parent = nullptr);
    bool muestraAsset() const { return _conAsset; }
    QString caption() const { return _caption; }
    TextoAjustado *valor() const { return _valor; }
    // One line by default; a card tall enough for two may let it wrap.
    EtiquetaRecortada *etiqueta() const { return _etiqueta; }

private:
    bool _conAsset = false;
    QString _caption;
    TextoAjustado *_valor;
    EtiquetaRecortada *_etiqueta;
};

// A full-width card: a grey icon, the title and the text centred under it.
class EmptyState final : public Tarjeta {
    Q_OBJECT
public:
    EmptyState(iconos::Icono icono, const QString &titulo, const QString &texto, QWidget *parent = nullptr);
    QString tituloTexto() const { return _titulo; }

private:
    QString _titulo;
};

// The bar heights of the sales chart (fractions of its height) from the
// loaded sales history: the first 14 sales, each against the largest amount,
// kept between 0.08 and 1; 14 low bars when there is nothing to show.
QList<double> _chartValues(const Json &historialVentas);

// Bars side by side on one base line; the first, every third and the last
// are dark blue, the others pale blue.
class BarsChart final : public QWidget {
    Q_OBJECT
public:
    explicit BarsChart(const QList<double> &valores, QWidget *parent = nullptr);
    QList<double> valores() const { return _valores; }
    static bool enfatizada(qsizetype indice, qsizetype total);
    // The bars at the current size, in order.
    QList<QRectF> barras() const;

    QSize sizeHint() const override { return {320, 180}; }
    QSize minimumSizeHint() const override { return {60, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> _valores;
};

// One payment group of today's sales, as the day's figures build it.
using PaymentMethodData = venta::PaymentMethodData;

// A dot in the group's colour, the name, the amount and, at the right, the share in percent.
class PaymentMethodRow final : public QWidget {
    Q_OBJECT
public:
    explicit PaymentMethodRow(const PaymentMethodData &datos, QWidget *parent = nullptr);
    static QString _formatMoneyStatic(Dinero monto);
    static QString _formatMoneyStatic(double monto);
    static QString textoPorcentaje(double fraccion); // 0.335 gives "34%"
    QString textoMonto() const;
    QString textoCuota() const;

private:
    QLabel *_monto;
    QLabel *_cuota;
};

// Payment rows 12 apart.
QWidget *filasMetodosPago(const QList<PaymentMethodData> &metodos, QWidget *parent = nullptr);

// What the "Actividad reciente" panel is built from.
struct DatosActividad {
    qsizetype imagenesPendientes = 0;
    qsizetype productosStockBajo = 0;
    QString primerProductoStockBajo; // the name of the first of them
    qsizetype sugerenciasIa = 0;
    Json primeraSugerencia; // the first suggestion record
    QString nombreUsuario;
};

// Its rows, in order: pending pictures, low stock, assistant suggestion (each
// only when there is one) and the active user.
QList<Activity> _entradasActividad(const DatosActividad &datos);

// The panel, with its "Ver reportes" button calling `verReportes`.
Panel *_actividadPanel(const DatosActividad &datos, std::function<void()> verReportes, QWidget *parent = nullptr);

} // namespace dashboard
