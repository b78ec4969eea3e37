// The map widget against tiles served on 127.0.0.1: what it asks for and
// with which headers, where it places markers and the credit, a click that
// is a tap and a drag that is not, the wheel zooming around the pointer (and
// scrolling the page around a map inside one), and
// tiles that leave the view no longer waited for.

#include "core/aparte.h"
#include "core/app_config.h"
#include "core/imagen_segura.h"
#include "services/mapa/fuente_tiles.h"
#include "support/piscina_ocupada.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "widgets/dashboard_panels.h"
#include "widgets/mapa/mapa_tiles.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QColor kColorTile(0x3B, 0x82, 0xF6);

QByteArray tilePng() {
    QImage imagen(256, 256, QImage::Format_RGB32);
    imagen.fill(kColorTile);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}

bool esTile(const RecordedRequest &r) {
    static const QRegularExpression ruta(QStringLiteral(R"(^/tiles/\d+/\d+/\d+\.png$)"));
    return ruta.match(r.path).hasMatch();
}

void enviarRaton(QWidget *w, QEvent::Type tipo, QPointF donde, Qt::MouseButtons botones) {
    QMouseEvent evento(tipo, donde, w->mapToGlobal(donde), Qt::LeftButton, botones, Qt::NoModifier);
    QApplication::sendEvent(w, &evento);
}

} // namespace

class TestMapaTiles final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir cache;
    bool tilesSilenciosos = false;

    std::unique_ptr<FuenteTiles> nuevaFuente() {
        return std::make_unique<FuenteTiles>(server.origin() + QStringLiteral("/tiles/{z}/{x}/{y}.png"),
                                             cache.filePath(QStringLiteral("tiles")));
    }

    static std::unique_ptr<MapaTiles> mostrar(QList<PuntoMapa> puntos, FuenteTiles &fuente) {
        auto vista = std::make_unique<MapaTiles>(std::move(puntos), &fuente);
        vista->resize(400, 300);
        vista->show();
        return vista;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(cache.isValid());
        QVERIFY(server.listen());
        // The program's own source (behind _mapaSimplePc) asks this server too.
        AppConfig::usarServidorDePruebas(server.origin());
        server.setFallback([this](const RecordedRequest &r) {
            if (!esTile(r))
                return ScriptedReply::raw(404, "no");
            if (tilesSilenciosos)
                return ScriptedReply::silent();
            return ScriptedReply::raw(200, tilePng(), "image/png");
        });
    }
    void init() {
        tilesSilenciosos = false;
        server.clearRequests();
    }

    // One point: centred, zoom 15, the point's tile asked with the
    // program's user agent and no Authorization; the drawn view shows the
    // tiles, the marker in the middle and the credit.
    void unPunto() {
        auto fuente = nuevaFuente();
        auto vista = mostrar({{{19.4326, -99.1332}, QStringLiteral("Centro")}}, *fuente);
        QCOMPARE(vista->camara().zoom(), 15);
        QTRY_VERIFY(vista->tilesEsperados().isEmpty());
        QVERIFY(!server.requests().isEmpty());
        QStringList rutas;
        for (const RecordedRequest &r : server.requests()) {
            QVERIFY2(esTile(r), qPrintable(r.path));
            QCOMPARE(r.header("User-Agent"), AppConfig::mapsUserAgent().toUtf8());
            QVERIFY(!r.hasHeader("Authorization"));
            QVERIFY(!r.hasHeader("X-ZQ-Device-Id"));
            rutas.append(r.path);
        }
        QVERIFY(rutas.contains(QStringLiteral("/tiles/15/7360/14580.png")));
        QCOMPARE(rutas.removeDuplicates(), 0);

        const QRectF marcador = vista->rectsMarcadores().first();
        QCOMPARE(marcador.size(), QSizeF(MapaTiles::tamanoMarcador));
        QCOMPARE(marcador.center(), QPointF(200, 150));

        const QImage imagen = vista->grab().toImage();
        QCOMPARE(QColor(imagen.pixel(60, 60)), kColorTile);
        // The rounded corner is clipped.
        QVERIFY(QColor(imagen.pixel(0, 0)) != kColorTile);
        // The credit: a light box with dark text at the bottom right.
        const QRect credito = vista->rectCredito();
        QVERIFY(QRect(0, 0, 400, 300).contains(credito));
        QVERIFY(credito.right() > 300 && credito.bottom() > 270);
        int oscuros = 0;
        int claros = 0;
        for (int x = credito.left(); x <= credito.right(); ++x) {
            for (int y = credito.top(); y <= credito.bottom(); ++y) {
                const QColor c(imagen.pixel(x, y));
                oscuros += c.lightness() < 100;
                claros += c.lightness() > 200;
            }
        }
        QVERIFY(oscuros > 20);
        QVERIFY(claros > 100);
    }

    void camaraInicial_data() {
        QTest::addColumn<QList<double>>("coordenadas"); // lat, lng pairs
        QTest::addColumn<int>("marcadores");
        QTest::addColumn<int>("zoom");
        QTest::newRow("dos puntos") << QList<double>{19.43, -99.13, 19.36, -99.18} << 2 << 12;
        QTest::newRow("fuera de rango no se coloca") << QList<double>{95.0, -99.13, 19.36, -99.18} << 1 << 15;
        QTest::newRow("longitud fuera de rango") << QList<double>{19.4, -181.0} << 0 << 0;
    }
    void camaraInicial() {
        QFETCH(QList<double>, coordenadas);
        QList<PuntoMapa> puntos;
        for (qsizetype i = 0; i + 1 < coordenadas.size(); i += 2)
            puntos.append({{coordenadas[i], coordenadas[i + 1]}, QString()});
        tilesSilenciosos = true;
        auto fuente = nuevaFuente();
        MapaTiles vista(puntos, fuente.get());
        QTEST(static_cast<int>(vista.puntos().size()), "marcadores");
        QTEST(vista.camara().zoom(), "zoom");
        if (!vista.puntos().isEmpty()) {
            QCOMPARE(vista.camara().centro().latitud, vista.puntos().first().coordenada.latitud);
            QCOMPARE(vista.camara().centro().longitud, vista.puntos().first().coordenada.longitud);
        }
    }

    void mapaSimple() {
        std::unique_ptr<QWidget> vacio(_mapaSimplePc({QStringLiteral("Lejos")}, {{95.0, 10.0}}));
        auto *tarjeta = qobject_cast<dashboard::EmptyState *>(vacio.get());
        QVERIFY(tarjeta);
        QCOMPARE(tarjeta->tituloTexto(), QStringLiteral("Sin mapa"));
        std::unique_ptr<QWidget> ninguno(_mapaSimplePc({}, {}));
        QVERIFY(qobject_cast<dashboard::EmptyState *>(ninguno.get()));
        std::unique_ptr<QWidget> dos(_mapaSimplePc({QStringLiteral("Origen")}, {{19.4, -99.1}, {19.3, -99.2}}));
        auto *vista = qobject_cast<MapaTiles *>(dos.get());
        QVERIFY(vista);
        QCOMPARE(vista->puntos().at(0).etiqueta, QStringLiteral("Origen"));
        QCOMPARE(vista->puntos().at(1).etiqueta, QString());
    }

    // A click reports where it fell; a drag moves the map and reports nothing.
    void toqueYArrastre() {
        tilesSilenciosos = true;
        auto fuente = nuevaFuente();
        auto vista = mostrar({{{19.4326, -99.1332}, QString()}}, *fuente);
        QSignalSpy toques(vista.get(), &MapaTiles::tocado);

        const mapa::Coordenada esperado = vista->camara().puntoEn({100, 80}, QSizeF(vista->size()));
        QTest::mouseClick(vista.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
        QCOMPARE(toques.size(), 1);
        QVERIFY(std::abs(toques.at(0).at(0).toDouble() - esperado.latitud) < 1e-9);
        QVERIFY(std::abs(toques.at(0).at(1).toDouble() - esperado.longitud) < 1e-9);
        QVERIFY(esperado.latitud > 19.4326 && esperado.longitud < -99.1332);

        const mapa::Coordenada antes = vista->camara().centro();
        enviarRaton(vista.get(), QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton);
        enviarRaton(vista.get(), QEvent::MouseMove, {130, 100}, Qt::LeftButton);
        enviarRaton(vista.get(), QEvent::MouseMove, {160, 120}, Qt::LeftButton);
        enviarRaton(vista.get(), QEvent::MouseButtonRelease, {160, 120}, Qt::NoButton);
        QCOMPARE(toques.size(), 1);
        // The world followed the pointer: the centre moved up and to the left.
        QVERIFY(vista->camara().centro().longitud < antes.longitud);
        QVERIFY(vista->camara().centro().latitud > antes.latitud);
        QCOMPARE(vista->rectsMarcadores().first().center(), QPointF(260, 190));
    }

    void ruedaAlrededorDelCursor() {
        tilesSilenciosos = true;
        auto fuente = nuevaFuente();
        auto vista = mostrar({{{19.4326, -99.1332}, QString()}}, *fuente);
        const QPointF cursor(300, 90);
        const mapa::Coordenada bajo = vista->camara().puntoEn(cursor, QSizeF(vista->size()));
        QWheelEvent rueda(cursor, vista->mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vista.get(), &rueda);
        QCOMPARE(vista->camara().zoom(), 16);
        const QPointF ahora = vista->camara().posicionDe(bajo, QSizeF(vista->size()));
        QVERIFY(std::abs(ahora.x() - cursor.x()) < 1e-6 && std::abs(ahora.y() - cursor.y()) < 1e-6);
        QWheelEvent atras(cursor, vista->mapToGlobal(cursor), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vista.get(), &atras);
        QCOMPARE(vista->camara().zoom(), 14);
    }

    // Inside a page that scrolls, the wheel scrolls the page and Ctrl+wheel
    // zooms the map.
    void ruedaEnUnaPaginaQueDesplaza() {
        tilesSilenciosos = true;
        auto fuente = nuevaFuente();
        QScrollArea pagina;
        pagina.setWidgetResizable(true);
        auto *contenido = new QWidget;
        auto *columna = new QVBoxLayout(contenido);
        auto *vista = new MapaTiles({{{19.4326, -99.1332}, QString()}}, fuente.get());
        vista->setFixedHeight(300);
        columna->addWidget(vista);
        columna->addSpacing(900);
        pagina.setWidget(contenido);
        pagina.resize(420, 400);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina));
        QScrollBar *barra = pagina.verticalScrollBar();
        QVERIFY(barra->maximum() > 0);
        const QPointF cursor(200, 150);
        const auto rueda = [&](Qt::KeyboardModifiers teclas) {
            QWheelEvent evento(cursor, vista->mapToGlobal(cursor), QPoint(), QPoint(0, -120), Qt::NoButton, teclas,
                               Qt::NoScrollPhase, false);
            // As the mouse sends it (sendEvent would make it synthetic):
            // only such a wheel goes on to the parents.
            QSpontaneKeyEvent::setSpontaneous(&evento);
            qApp->notify(vista, &evento);
        };
        rueda(Qt::NoModifier);
        QCOMPARE(vista->camara().zoom(), 15);
        QVERIFY(barra->value() > 0);
        const int desplazada = barra->value();
        rueda(Qt::ControlModifier);
        QCOMPARE(vista->camara().zoom(), 14);
        QCOMPARE(barra->value(), desplazada);
    }

    // A tile is a picture from outside like any other: decoded within the
    // same bounds (a GIF whose screen is 4096x4096 in 35 bytes, a reply
    // past the limit, are tiles that failed), and on the pictures' lane, so
    // it shows while every thread of the program's pool is held.
    void tilesAcotados_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("lista");
        QByteArray gif("GIF89a\x00\x10\x00\x10\x80\x00\x00\xff\xff\xff\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                       35);
        QTest::newRow("tile") << tilePng() << true;
        QTest::newRow("gif de pantalla 4096x4096") << gif << false;
        QTest::newRow("respuesta de mas") << tilePng() + QByteArray(imagen_segura::kBytesMaximos, '\0') << false;
    }
    void tilesAcotados() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, lista);
        server.on("GET", "/tiles/3/1/2.png", ScriptedReply::raw(200, cuerpo, "image/png"));
        FuenteTiles fuente(server.origin() + QStringLiteral("/tiles/{z}/{x}/{y}.png"), QString());
        QSignalSpy listos(&fuente, &FuenteTiles::tileListo);
        QSignalSpy fallidos(&fuente, &FuenteTiles::tileFallido);
        const mapa::Tile tile{3, 1, 2};
        PiscinaOcupada ocupada(aparte::piscina());
        // The longest the window's thread goes without handling events
        // meanwhile: a timer due every millisecond, and the gaps between its calls.
        QElapsedTimer reloj;
        reloj.start();
        qint64 ultimo = 0;
        qint64 sosten = 0;
        QTimer latido;
        connect(&latido, &QTimer::timeout, &latido, [&] {
            sosten = std::max(sosten, reloj.elapsed() - ultimo);
            ultimo = reloj.elapsed();
        });
        latido.start(1);
        fuente.pedir(tile);
        QTRY_COMPARE_WITH_TIMEOUT(listos.size() + fallidos.size(), 1, 20000);
        latido.stop();
        qInfo("window's longest hold: %lld ms", sosten);
        QCOMPARE(listos.size(), lista ? 1 : 0);
        QCOMPARE(fuente.enMemoria(tile).isNull(), !lista);
        if (lista)
            QCOMPARE(fuente.enMemoria(tile).size(), QSize(256, 256));
        QCOMPARE(fuente.enCurso(), 0);
    }

    // Tiles of a view the map has left are no longer waited for; two maps
    // sharing a tile keep it until neither wants it.
    void tilesQueSalenDeLaVista() {
        tilesSilenciosos = true;
        auto fuente = nuevaFuente();
        auto vista = mostrar({{{19.4326, -99.1332}, QString()}}, *fuente);
        const mapa::Tile centro{15, 7360, 14580};
        QTRY_VERIFY(fuente->pedido(centro));
        auto otro = mostrar({{{19.4326, -99.1332}, QString()}}, *fuente);
        const int antes = fuente->enCurso();
        QVERIFY(antes > 0);

        vista->setCamara(mapa::Camara({-33.8688, 151.2093}, 15));
        QVERIFY(fuente->pedido(centro)); // the other map still wants it
        otro.reset();
        QVERIFY(!fuente->pedido(centro));
        for (const auto &v : vista->camara().tilesVisibles(QSizeF(vista->size())))
            QVERIFY(fuente->pedido(v.tile));
        vista->hide();
        QCOMPARE(fuente->enCurso(), 0);
    }
};

BOTICEL_PRUEBA_MAIN(TestMapaTiles)
#include "test_mapa_tiles.moc"
