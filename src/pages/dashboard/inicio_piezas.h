#pragma once

// The home view's own pieces: the metric card that leads somewhere, the
// activity tile and the progress row.

#include "widgets/dashboard_piezas.h"
#include "widgets/iconos.h"
#include "widgets/tarjeta.h"

#include <QColor>
#include <QString>

#include <functional>

class TextoAjustado;

namespace dashboard {

struct InicioMetricData {
    iconos::Icono icono;
    QString etiqueta;
    QString valor;
    QString caption;
    QColor color;
    std::function<void()> accion;
    QString asset;
};

// Picture (or the tinted icon square), label, value shrunk to fit and the
// caption in the card's colour; a click runs the card's action.
class InicioMetricCard final : public Tarjeta {
    Q_OBJECT
public:
    explicit InicioMetricCard(InicioMetricData datos, QWidget *parent = nullptr);
    const InicioMetricData &datos() const { return _datos; }
    bool muestraAsset() const { return _conAsset; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    InicioMetricData _datos;
    bool _conAsset = false;
};

// The activity's picture (or a round tinted avatar with its icon), the title
// over the two-line subtitle.
class InicioActivityCard final : public Tarjeta {
    Q_OBJECT
public:
    explicit InicioActivityCard(const Activity &actividad, QWidget *parent = nullptr);
    EtiquetaRecortada *titulo() const { return _titulo; }
    EtiquetaRecortada *subtitulo() const { return _subtitulo; }

private:
    EtiquetaRecortada *_titulo;
    EtiquetaRecortada *_subtitulo;
};

struct ProgressMetricData {
    QString etiqueta;
    double fraccion = 0.0; // 0 to 1
    QString valor;
    QColor color;
};

// The label with the value at the right, over a rounded 10-pixel bar filled
// to the fraction.
class ProgressMetric final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressMetric(ProgressMetricData datos, QWidget *parent = nullptr);
    const ProgressMetricData &datos() const { return _datos; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProgressMetricData _datos;
    QWidget *_barra;
};

} // namespace dashboard
