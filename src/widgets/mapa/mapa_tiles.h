#pragma once

// A pannable, zoomable map of raster tiles with markers: drag to pan, the
// wheel (Ctrl+wheel inside a page that scrolls, where the wheel scrolls the
// page) or a pinch to zoom around the pointer, a click without a drag
// reported as a tap on its coordinates. The tiles' credit is always drawn
// (their licence asks for it). Points outside the world's range are not
// placed. Corners are rounded.

#include "core/mercator.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class FuenteTiles;

struct PuntoMapa {
    mapa::Coordenada coordenada;
    QString etiqueta; // none: no label
};

class MapaTiles final : public QWidget {
    Q_OBJECT
public:
    // Centred on the first point, at zoom 15 for one point and 12 for more
    // (the world at zoom 0 without any). `fuente` null: the program's.
    explicit MapaTiles(QList<PuntoMapa> puntos, FuenteTiles *fuente = nullptr, QWidget *parent = nullptr);
    ~MapaTiles() override;

    static QString credito() { return QStringLiteral("© OpenStreetMap contributors"); }
    static constexpr int radio = 16;
    static constexpr QSize tamanoMarcador{110, 66};

    const QList<PuntoMapa> &puntos() const { return _puntos; }
    const mapa::Camara &camara() const { return _camara; }
    void setCamara(const mapa::Camara &camara);
    // Keeps the camera on `dueno` under `clave` and takes it back from there
    // while the points stay the same, so a map built again where the user
    // left it shows the same place.
    void recordarEn(QObject *dueno, const QByteArray &clave);
    FuenteTiles *fuente() const;

    // Where the credit is drawn (bottom right).
    QRect rectCredito() const;
    // Where each point's marker box stands, in order.
    QList<QRectF> rectsMarcadores() const;
    // The tiles asked for the current view and not yet drawn.
    QSet<QString> tilesEsperados() const { return _esperados; }

    QSize sizeHint() const override { return {480, 280}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

Q_SIGNALS:
    void tocado(double latitud, double longitud);
    void camaraCambiada();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void actualizarTiles();
    void soltarTiles();
    void zoomEn(int pasos, QPointF posicion);

    QList<PuntoMapa> _puntos;
    mapa::Camara _camara;
    QPointer<FuenteTiles> _fuente;
    QSet<QString> _esperados;
    QList<mapa::Tile> _pedidos; // asked of the source and not yet cancelled
    bool _presionado = false;
    bool _arrastrando = false;
    QPointF _inicio;
    QPointF _ultimo;
    int _ruedaAcumulada = 0;
    double _pellizcoAcumulado = 0.0;
};

// The shared map of the dashboard: a MapaTiles of the points (the k-th label
// belongs to the k-th point; labels may be fewer), or the "Sin mapa" card
// when none of them is a place on Earth.
QWidget *_mapaSimplePc(const QStringList &etiquetas, const QList<mapa::Coordenada> &puntos);
