/*
 * Shows raster tiles and markers under a camera, and turns mouse, wheel and pinch input into
 * camera moves. After a move the visible tiles are worked out again: requests for those that left
 * the view are cancelled, and those missing from the source's memory are asked for. Painting only
 * reads what the source already holds, and a tile's arrival triggers the next repaint. _pedidos
 * holds the requests that may need cancelling, _esperados the visible tiles whose arrival matters.
 * A hidden or empty-sized map keeps no requests.
 */
#include "widgets/mapa/mapa_tiles.h"

#include "services/mapa/fuente_tiles.h"
#include "widgets/dashboard_panels.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantList>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr QRgb kFondoMapa = 0xFFE5E7EB;

// Filters whole points before the camera is chosen, so each label stays with its coordinate and
// the first valid point becomes the centre.
QList<PuntoMapa> enRango(QList<PuntoMapa> puntos) {
    QList<PuntoMapa> validos;
    for (PuntoMapa &p : puntos) {
        if (mapa::coordenadaEnRango(p.coordenada.latitud, p.coordenada.longitud))
            validos.append(std::move(p));
    }
    return validos;
}

mapa::Camara camaraInicial(const QList<PuntoMapa> &puntos) {
    if (puntos.isEmpty())
        return {};
    return {puntos.first().coordenada, puntos.size() == 1 ? 15 : 12};
}

QFont fuenteEtiqueta() {
    QFont f = QApplication::font();
    f.setPixelSize(10);
    f.setBold(true);
    return f;
}

QFont fuenteCredito() {
    QFont f = QApplication::font();
    f.setPixelSize(10);
    return f;
}

} // namespace

MapaTiles::MapaTiles(QList<PuntoMapa> puntos, FuenteTiles *fuente, QWidget *parent)
    : QWidget(parent), _puntos(enRango(std::move(puntos))), _camara(camaraInicial(_puntos)),
      _fuente(fuente ? fuente : &FuenteTiles::predeterminada()) {
    setObjectName(QStringLiteral("mapaTiles"));
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The source can serve several maps, so the tile may be one this map never asked for; only a
    // tile it was waiting for causes a repaint.
    connect(_fuente, &FuenteTiles::tileListo, this, [this](const mapa::Tile &tile) {
        _pedidos.removeOne(tile);
        if (_esperados.remove(mapa::claveTile(tile)))
            update();
    });
    // The tile stays in _esperados, so a later arrival still repaints; once out of _pedidos, it is
    // asked for again at the next actualizarTiles().
    connect(_fuente, &FuenteTiles::tileFallido, this, [this](const mapa::Tile &tile) { _pedidos.removeOne(tile); });
}

MapaTiles::~MapaTiles() {
    // The source can outlive this map, so the requests are withdrawn here.
    soltarTiles();
}

FuenteTiles *MapaTiles::fuente() const {
    return _fuente;
}

void MapaTiles::setCamara(const mapa::Camara &camara) {
    _camara = camara;
    actualizarTiles();
    update();
    Q_EMIT camaraCambiada();
}

void MapaTiles::recordarEn(QObject *dueno, const QByteArray &clave) {
    if (!dueno)
        return;
    // Signature of the points: coordinates in order, with 17 significant digits so that different
    // doubles give different text. Labels do not count, so changing one keeps the stored camera.
    QStringList firma;
    for (const PuntoMapa &p : std::as_const(_puntos))
        firma.append(
            QStringLiteral("%1,%2").arg(p.coordenada.latitud, 0, 'g', 17).arg(p.coordenada.longitud, 0, 'g', 17));
    const QString deEstos = firma.join(QLatin1Char(';'));
    const QByteArray propiedad = "camaraMapa_" + clave;
    const QVariantList guardada = dueno->property(propiedad.constData()).toList();
    if (guardada.size() == 4 && guardada.at(0).toString() == deEstos)
        setCamara(mapa::Camara({guardada.at(1).toDouble(), guardada.at(2).toDouble()}, guardada.at(3).toInt()));
    const QPointer<QObject> vivo(dueno);
    // Connected after the restore above, so taking the camera back does not write it again. The
    // stored list is signature, latitude, longitude and zoom, the order read above.
    connect(this, &MapaTiles::camaraCambiada, dueno, [this, vivo, propiedad, deEstos] {
        if (vivo)
            vivo->setProperty(propiedad.constData(), QVariantList{deEstos, _camara.centro().latitud,
                                                                  _camara.centro().longitud, _camara.zoom()});
    });
}

void MapaTiles::soltarTiles() {
    // The QPointer turns null if the source is destroyed first; the lists are cleared all the
    // same.
    if (_fuente) {
        for (const mapa::Tile &tile : std::as_const(_pedidos))
            _fuente->cancelar(tile);
    }
    _pedidos.clear();
    _esperados.clear();
}

void MapaTiles::actualizarTiles() {
    // Needs calling after every change of camera, size or visibility, since the requests must
    // match what can be seen now.
    if (!_fuente || !isVisible() || size().isEmpty()) {
        soltarTiles();
        return;
    }
    const auto visibles = _camara.tilesVisibles(QSizeF(size()));
    QSet<QString> claves;
    for (const auto &v : visibles)
        claves.insert(mapa::claveTile(v.tile));
    // Tiles that left the view are not waited for any more.
    for (auto it = _pedidos.begin(); it != _pedidos.end();) {
        if (!claves.contains(mapa::claveTile(*it))) {
            _fuente->cancelar(*it);
            it = _pedidos.erase(it);
        } else {
            ++it;
        }
    }
    // Rebuilt from nothing, because tiles already in memory are drawn by the next paint and need
    // no waiting for.
    _esperados.clear();
    for (const auto &v : visibles) {
        const QString clave = mapa::claveTile(v.tile);
        if (!_fuente->enMemoria(v.tile).isNull() || _esperados.contains(clave))
            continue;
        // Entered before pedir(), so that an answer given during that call still finds the tile
        // expected.
        _esperados.insert(clave);
        if (_pedidos.contains(v.tile))
            continue;
        _fuente->pedir(v.tile);
        // Recorded only if the source still reports it pending, so a request already settled
        // leaves nothing to cancel.
        if (_fuente->pedido(v.tile))
            _pedidos.append(v.tile);
    }
}

QRect MapaTiles::rectCredito() const {
    const QFontMetrics m(fuenteCredito());
    const QSize texto = m.size(Qt::TextSingleLine, credito()) + QSize(10, 4);
    const int margen = radio / 2;
    return {width() - texto.width() - margen, height() - texto.height() - 2, texto.width(), texto.height()};
}

QList<QRectF> MapaTiles::rectsMarcadores() const {
    QList<QRectF> rects;
    for (const PuntoMapa &p : _puntos) {
        const QPointF en = _camara.posicionDe(p.coordenada, QSizeF(size()));
        // The box is centred on the point: with a 110 by 66 box, a point at (200, 150) gives a
        // left of 145 and a top of 117.
        rects.append(
            QRectF(en - QPointF(tamanoMarcador.width() / 2.0, tamanoMarcador.height() / 2.0), QSizeF(tamanoMarcador)));
    }
    return rects;
}

void MapaTiles::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    QPainterPath borde;
    borde.addRoundedRect(QRectF(rect()), radio, radio);
    // Set before anything is drawn, so the background, tiles and markers are all cut to the
    // rounded corners.
    pintor.setClipPath(borde);
    pintor.fillRect(rect(), QColor(kFondoMapa));

    if (_fuente) {
        pintor.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const auto &v : _camara.tilesVisibles(QSizeF(size()))) {
            // A tile not in memory is skipped, which leaves the grey background showing until it
            // arrives.
            const QImage imagen = _fuente->enMemoria(v.tile);
            if (!imagen.isNull())
                pintor.drawImage(v.rect, imagen);
        }
    }

    const QFont etiqueta = fuenteEtiqueta();
    const QFontMetrics medidas(etiqueta);
    const QList<QRectF> cajas = rectsMarcadores();
    for (qsizetype i = 0; i < _puntos.size(); ++i) {
        const QRectF caja = cajas.at(i);
        const bool primero = i == 0;
        const int tamano = primero ? 30 : 38;
        const QRectF icono(caja.center().x() - tamano / 2.0, caja.top(), tamano, tamano);
        iconos::pintar(pintor, icono, primero ? iconos::miUbicacion : iconos::pinUbicacion,
                       QColor(primero ? paleta::azul : paleta::rojo), tamano);
        const QString texto = _puntos.at(i).etiqueta;
        if (texto.isEmpty())
            continue;
        // The pill has 7 px of padding at each side, so the text is cut at 110 - 14 = 96 px and
        // the pill keeps to the width of its box.
        const QString recortado = medidas.elidedText(texto, Qt::ElideRight, static_cast<int>(caja.width()) - 14);
        const double ancho = medidas.horizontalAdvance(recortado) + 14;
        const double alto = medidas.height() + 6;
        const QRectF pastilla(caja.center().x() - ancho / 2.0, icono.bottom() + 1, ancho, alto);
        pintor.setPen(QPen(QColor(paleta::borde), 1));
        pintor.setBrush(Qt::white);
        pintor.drawRoundedRect(pastilla, alto / 2.0, alto / 2.0);
        pintor.setFont(etiqueta);
        pintor.setPen(QColor(paleta::textoOscuro));
        pintor.drawText(pastilla, Qt::AlignCenter, recortado);
    }

    const QRect credito_ = rectCredito();
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(QColor(255, 255, 255, 210));
    pintor.drawRoundedRect(credito_, 4, 4);
    pintor.setFont(fuenteCredito());
    pintor.setPen(QColor(paleta::textoOscuro));
    pintor.drawText(credito_, Qt::AlignCenter, credito());
}

void MapaTiles::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    actualizarTiles();
}

void MapaTiles::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    actualizarTiles();
}

void MapaTiles::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    soltarTiles();
}

void MapaTiles::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _presionado = true;
    _arrastrando = false;
    _inicio = _ultimo = event->position();
    event->accept();
}

void MapaTiles::mouseMoveEvent(QMouseEvent *event) {
    if (!_presionado)
        return;
    const QPointF ahora = event->position();
    // A smaller movement still counts as a click. Once the limit is passed the gesture stays a
    // drag until release, even if the pointer returns to where it began.
    if (!_arrastrando && (ahora - _inicio).manhattanLength() >= QApplication::startDragDistance()) {
        _arrastrando = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (_arrastrando) {
        // Moves by the step since the last position, as earlier steps are already in the camera.
        // On the first step _ultimo is still the press point, so the distance covered before the
        // limit is not lost.
        _camara.desplazar(ahora - _ultimo);
        _ultimo = ahora;
        actualizarTiles();
        update();
        Q_EMIT camaraCambiada();
    }
    event->accept();
}

void MapaTiles::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_presionado) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _presionado = false;
    setCursor(Qt::OpenHandCursor);
    // Kept before the flag is reset, because only a press that never became a drag is reported as
    // a tap.
    const bool fueArrastre = _arrastrando;
    _arrastrando = false;
    event->accept();
    if (!fueArrastre) {
        const mapa::Coordenada punto = _camara.puntoEn(event->position(), QSizeF(size()));
        Q_EMIT tocado(punto.latitud, punto.longitud);
    }
}

void MapaTiles::zoomEn(int pasos, QPointF posicion) {
    if (_camara.zoomAlrededor(pasos, posicion, QSizeF(size()))) {
        actualizarTiles();
        update();
        Q_EMIT camaraCambiada();
    }
}

namespace {

// Whether a page around `w` scrolls: its wheel is the page's then.
bool enPaginaQueDesplaza(const QWidget *w) {
    // Looks at all ancestors, not just the parent, and a maximum above 0 means the area has
    // something to scroll vertically.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(p);
            area && area->verticalScrollBar()->maximum() > 0)
            return true;
    return false;
}

} // namespace

void MapaTiles::wheelEvent(QWheelEvent *event) {
    // Inside a scrolling page the wheel scrolls it; Ctrl+wheel zooms.
    if (!(event->modifiers() & Qt::ControlModifier) && enPaginaQueDesplaza(this)) {
        // An ignored wheel event goes on to the parent widget, which is how it reaches the
        // scrolling page.
        event->ignore();
        return;
    }
    _ruedaAcumulada += event->angleDelta().y();
    // One wheel notch is 120, and finer devices send fractions of it. Three events of 50 add up to
    // 150, which gives one step and keeps 30; division truncates towards zero, so zooming out
    // works alike.
    const int pasos = _ruedaAcumulada / 120;
    if (pasos != 0) {
        _ruedaAcumulada -= pasos * 120;
        zoomEn(pasos, event->position());
    }
    event->accept();
}

bool MapaTiles::event(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        auto *gesto = static_cast<QNativeGestureEvent *>(event);
        if (gesto->gestureType() == Qt::ZoomNativeGesture) {
            _pellizcoAcumulado += gesto->value();
            // About a doubling of the scale per zoom step.
            const int pasos = static_cast<int>(_pellizcoAcumulado / 0.5);
            if (pasos != 0) {
                // Keeps the remainder, so slow pinches add up: 0.3 and 0.3 make 0.6, which gives
                // one step and leaves 0.1.
                _pellizcoAcumulado -= pasos * 0.5;
                zoomEn(pasos, gesto->position());
            }
            return true;
        }
    }
    return QWidget::event(event);
}

QWidget *_mapaSimplePc(const QStringList &etiquetas, const QList<mapa::Coordenada> &puntos) {
    QList<PuntoMapa> marcados;
    // value() gives an empty string past the end of the list, so points without a label are drawn
    // with none.
    for (qsizetype i = 0; i < puntos.size(); ++i)
        marcados.append({puntos.at(i), etiquetas.value(i)});
    // Built first because its constructor does the range filtering; puntos() then tells whether
    // any point was left. Either widget is returned without a parent, so the caller must take
    // ownership.
    auto *mapaVista = new MapaTiles(std::move(marcados));
    if (!mapaVista->puntos().isEmpty())
        return mapaVista;
    delete mapaVista;
    auto *vacio = new dashboard::EmptyState(iconos::mapa, QStringLiteral("Sin mapa"),
                                            QStringLiteral("No hay coordenadas para mostrar."));
    vacio->setObjectName(QStringLiteral("mapaVacio"));
    return vacio;
}
