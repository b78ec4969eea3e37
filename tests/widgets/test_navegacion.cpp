// The page host, the snack bar, the bottom sheet and the network picture,
// driven in an offscreen window.

#include "core/aparte.h"
#include "core/imagen_segura.h"
#include "services/sesion/auth_session_storage.h"
#include "support/piscina_ocupada.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/bottom_sheet.h"
#include "widgets/imagen_red.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

// Exercises page stacking, transient bars, modal sheets and picture loading against a local
// scripted server. The small coroutines start a wait and store its result in an optional, so a
// test can check that it is still empty, act on the widget, and then let the event loop deliver
// the value. The picture tests share one server and one picture cache across the class, so they
// empty the cache before loading and then judge by widget state, picture size and the number of
// requests the server counted.
QWidget *pagina(const QString &nombre) {
    auto *w = new QWidget;
    w->setObjectName(nombre);
    return w;
}

// Runs `host.pushAndWait(p)` without waiting for it; the result lands in `destino`.
QCoro::Task<> esperarCierre(PageHost &host, QWidget *p, std::optional<QVariant> &destino) {
    // Both references are kept across the suspension, so the host and the optional must outlive
    // the wait, or at least not be touched after it. Once resumed, this coroutine writes only to
    // destino.
    destino = co_await host.pushAndWait(p);
}

// Counterpart of esperarCierre for a sheet. The body runs at the call up to the first suspension,
// so the sheet is asked to open before the caller continues.
QCoro::Task<> esperarHoja(BottomSheet *hoja, std::optional<QVariant> &destino) {
    destino = co_await hoja->openAndWait();
}

// One bit per pixel and a single value keep huge pictures cheap: 6000x6000 takes about 4.5 MB
// while it is built and compresses to a small body. A test can thus exceed the pixel limit with a
// short reply.
QByteArray png(int ancho, int alto) {
    QImage imagen(ancho, alto, QImage::Format_Mono);
    imagen.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}

// The sides differ, 8 by 6, so a size check would also notice width and height being swapped.
QByteArray pngDePrueba() {
    QImage imagen(8, 6, QImage::Format_ARGB32);
    imagen.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestNavegacion final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    // QTest calls this before each test function and again before each data row, which keeps the
    // scripted replies of one case from reaching the next.
    void init() { server.reset(); }

    void pilaDePaginas() {
        PageHost host;
        pruebagui::mostrarConAncho(&host, 800, 600);
        QSignalSpy cambios(&host, &PageHost::currentChanged);
        QWidget *raiz = pagina("raiz");
        host.push(raiz);
        QCOMPARE(host.current(), raiz);
        // pop returns false when only one page is left, and the caller can tell that nothing was
        // closed.
        QVERIFY(!host.pop()); // the last page stays

        // The guarded pointer turns null when the page is destroyed, which is how the end of the
        // test sees the deletion without touching freed memory.
        QPointer<QWidget> a = pagina("a");
        host.push(a);
        QCOMPARE(host.current(), a.data());
        QVERIFY(a->isVisible());
        QVERIFY(!raiz->isVisible());
        // A pushed page paints its whole area over whatever was there.
        QVERIFY(a->autoFillBackground());
        // One signal for pushing the root and one for pushing the second page; the refused pop
        // between them must not emit.
        QCOMPARE(cambios.count(), 2);

        QVERIFY(host.pop());
        QCOMPARE(host.current(), raiz);
        QVERIFY(raiz->isVisible());
        // The macro keeps running the event loop, so a deletion deferred to the loop is accepted
        // as well as an immediate one.
        QTRY_VERIFY(a.isNull()); // a closed page is deleted
        QCOMPARE(host.count(), 1);
    }

    void esperarHastaQueCierre() {
        PageHost host;
        pruebagui::mostrarConAncho(&host, 800, 600);
        host.push(pagina("raiz"));
        auto *detalle = pagina("detalle");
        std::optional<QVariant> resultado;
        // Runs up to the co_await inside the helper and returns here, with the page already pushed
        // and the wait pending.
        auto tarea = esperarCierre(host, detalle, resultado);
        // No nested loop: the call came back while the page is still open.
        QVERIFY(!resultado);
        QCOMPARE(host.current(), detalle);
        // The result is handed over through the event loop: nothing pending brings it.
        QCoreApplication::processEvents();
        QVERIFY(!resultado);

        QVERIFY(host.pop(QVariant(QStringLiteral("guardado"))));
        QTRY_VERIFY(resultado.has_value());
        QCOMPARE(resultado->toString(), QStringLiteral("guardado"));
    }

    void cerrarDesdeDentro() {
        PageHost host;
        pruebagui::mostrarConAncho(&host, 800, 600);
        host.push(pagina("raiz"));
        auto *detalle = pagina("detalle");
        auto *boton = new QPushButton(QStringLiteral("Listo"), detalle);
        new QVBoxLayout(detalle);
        detalle->layout()->addWidget(boton);
        // The page is the context object, so the connection ends with it. The button passes
        // itself, and closePageOf has to find the page that contains it; the 7 is only a value to
        // recognise in the result.
        QObject::connect(boton, &QPushButton::clicked, detalle, [boton] { PageHost::closePageOf(boton, 7); });
        std::optional<QVariant> resultado;
        auto tarea = esperarCierre(host, detalle, resultado);
        QCOMPARE(PageHost::of(boton), &host);
        QTest::mouseClick(boton, Qt::LeftButton);
        QTRY_VERIFY(resultado.has_value());
        QCOMPARE(resultado->toInt(), 7);
        QCOMPARE(host.count(), 1);
        // The same rule as for pop: the call reports false for the last page.
        QVERIFY(!PageHost::closePageOf(host.current())); // the root page stays
    }

    void reemplazos() {
        PageHost host;
        pruebagui::mostrarConAncho(&host, 800, 600);
        host.push(pagina("raiz"));
        std::optional<QVariant> primero;
        QPointer<QWidget> a = pagina("a");
        auto tarea = esperarCierre(host, a, primero);

        QWidget *b = pagina("b");
        // The replaced page leaves the stack and the new one takes its place, so the count stays
        // at 2 and the root is still underneath.
        host.replace(b);
        QCOMPARE(host.count(), 2);
        QCOMPARE(host.current(), b);
        QCOMPARE(host.pages().first()->objectName(), QStringLiteral("raiz"));
        QTRY_VERIFY(primero.has_value()); // a replaced page closes without a result
        QVERIFY(primero->isNull());
        QTRY_VERIFY(a.isNull());

        host.push(pagina("c"));
        QWidget *inicio = pagina("inicio");
        // Three pages are stacked at this point, the root, b and c, and one call leaves only the
        // new one.
        host.replaceAll(inicio);
        QCOMPARE(host.count(), 1);
        QCOMPARE(host.current(), inicio);
        QVERIFY(inicio->isVisible());
    }

    void cerrarUnaPaginaIntermedia() {
        PageHost host;
        pruebagui::mostrarConAncho(&host, 800, 600);
        host.push(pagina("raiz"));
        QWidget *medio = pagina("medio");
        host.push(medio);
        QWidget *arriba = pagina("arriba");
        host.push(arriba);
        // Closing a page below the top takes the count from 3 to 2 and must leave the visible page
        // as it was. Nobody waits for this page, so its result of 1 goes nowhere.
        QVERIFY(host.close(medio, 1));
        QCOMPARE(host.count(), 2);
        QCOMPARE(host.current(), arriba);
    }

    void paginaBorradaOHostDestruido() {
        auto host = std::make_unique<PageHost>();
        host->push(pagina("raiz"));
        std::optional<QVariant> borrada;
        QWidget *efimera = pagina("efimera");
        auto t1 = esperarCierre(*host, efimera, borrada);
        // The page is deleted behind the host's back. The waiter must still be released, with a
        // null value, and the host must drop the page from its count, or the caller would wait
        // forever.
        delete efimera;
        QTRY_VERIFY(borrada.has_value());
        QVERIFY(borrada->isNull());
        QCOMPARE(host->count(), 1);

        std::optional<QVariant> huerfana;
        auto t2 = esperarCierre(*host, pagina("huerfana"), huerfana);
        // The host goes away with a wait still open. The optional was declared outside it, so the
        // null result has a valid place to land.
        host.reset();
        QTRY_VERIFY(huerfana.has_value());
        QVERIFY(huerfana->isNull());
    }

    void snackBar() {
        // This test times the bar itself.
        SnackBar::retenerHastaReemplazo(false);
        // A failed check returns from the function at once, so the setting is restored by a guard
        // and not by a last statement that might be skipped.
        const auto retener = qScopeGuard([] { SnackBar::retenerHastaReemplazo(true); });
        QWidget ventana;
        pruebagui::mostrarConAncho(&ventana, 900, 600);
        auto *dentro = new QWidget(&ventana);
        dentro->setGeometry(0, 0, 300, 200);

        // The text carries markup on purpose: the label must show the tags as typed, which the
        // plain text format below confirms.
        SnackBar *uno = SnackBar::showOn(dentro, QStringLiteral("<b>Hola</b>"), QColor(paleta::ambar));
        QVERIFY(uno);
        QCOMPARE(uno->parentWidget(), &ventana); // on the window, not on the small child
        QCOMPARE(SnackBar::currentOn(dentro), uno);
        QCOMPARE(uno->duracion(), std::chrono::milliseconds(4000));
        QCOMPARE(uno->fondo(), QColor(0xFFF59E0B));
        auto *texto = uno->findChild<QLabel *>(QStringLiteral("snackBarTexto"));
        QCOMPARE(texto->textFormat(), Qt::PlainText);
        QCOMPARE(texto->text(), QStringLiteral("<b>Hola</b>"));
        QVERIFY(uno->isVisible());
        QVERIFY(uno->geometry().bottom() < ventana.height());
        QVERIFY(uno->geometry().top() > ventana.height() / 2); // at the bottom

        QPointer<SnackBar> anterior = uno;
        // No colour is given, so the neutral one applies, and 60 ms lets the end of the test watch
        // the bar expire without waiting the default four seconds.
        SnackBar *dos =
            SnackBar::showOn(&ventana, QStringLiteral("Segundo"), std::nullopt, std::chrono::milliseconds(60));
        QCOMPARE(SnackBar::currentOn(&ventana), dos);
        QCOMPARE(dos->fondo(), QColor(paleta::snackNeutro));
        QTRY_VERIFY(anterior.isNull()); // replaced, not queued

        auto *tapa = new QWidget(&ventana); // a page added later stays under the bar
        tapa->setGeometry(ventana.rect());
        tapa->show();
        // childAt returns the deepest visible child, which may be a label inside the bar, so an
        // ancestor match counts too.
        QWidget *encima = ventana.childAt(dos->geometry().center());
        QVERIFY(encima == dos || dos->isAncestorOf(encima));

        // The window shrinks from 900x600 to 500x400 while the bar is up, so a bar placed only
        // once would end outside.
        ventana.resize(500, 400);
        QApplication::processEvents();
        QVERIFY(dos->geometry().right() < 500);
        QVERIFY(dos->geometry().bottom() < 400);

        QPointer<SnackBar> vence = dos;
        QTRY_VERIFY(vence.isNull()); // gone after its time
        QCOMPARE(SnackBar::currentOn(&ventana), nullptr);
    }

    void hojaInferior() {
        QWidget ventana;
        pruebagui::mostrarConAncho(&ventana, 900, 700);
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));

        auto *contenido = new QWidget;
        auto *confirmar = new QPushButton(QStringLiteral("Confirmar"), contenido);
        confirmar->setObjectName(QStringLiteral("confirmar"));
        (new QVBoxLayout(contenido))->addWidget(confirmar);
        QPointer<BottomSheet> hoja = new BottomSheet(&ventana, contenido, {.dismissible = false});
        // The button finds its sheet through its own parents, and finish both closes the sheet and
        // supplies the value the waiter receives.
        QObject::connect(confirmar, &QPushButton::clicked, contenido,
                         [confirmar] { BottomSheet::of(confirmar)->finish(true); });
        std::optional<QVariant> resultado;
        auto tarea = esperarHoja(hoja, resultado);
        QVERIFY(!resultado);
        QTRY_VERIFY(hoja->isVisible());
        QCOMPARE(hoja->windowModality(), Qt::WindowModal);
        // QRect::bottom() is the last row inside the rectangle, so a panel that touches the edge
        // of a sheet of height h reports h - 1.
        QVERIFY(hoja->panel()->geometry().bottom() >= hoja->height() - 1); // stands on the bottom edge

        // Not dismissible: Escape and a click outside leave it open.
        QTest::keyClick(hoja, Qt::Key_Escape);
        QTest::mouseClick(hoja, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        // The pointer is tested first because a closed sheet is deleted, and reading its
        // visibility would then be invalid.
        QVERIFY(hoja && hoja->isVisible());
        QVERIFY(!resultado);

        QTest::mouseClick(confirmar, Qt::LeftButton);
        QTRY_VERIFY(resultado.has_value());
        QCOMPARE(resultado->toBool(), true);
        QTRY_VERIFY(hoja.isNull());
    }

    void hojaSeAjustaAlContenido() {
        QWidget ventana;
        pruebagui::mostrarConAncho(&ventana, 900, 700);
        auto *contenido = new QWidget;
        auto *columna = new QVBoxLayout(contenido);
        columna->addWidget(new QPushButton(QStringLiteral("Confirmar"), contenido));
        auto *aviso = new QLabel(QStringLiteral("Primera linea\nSegunda linea\nTercera linea"), contenido);
        // A hidden widget takes no space in a layout, so the height measured further down is that
        // of the button alone.
        aviso->hide();
        columna->addWidget(aviso);
        QPointer<BottomSheet> hoja = new BottomSheet(&ventana, contenido, {.dismissible = false});
        std::optional<QVariant> resultado;
        auto tarea = esperarHoja(hoja, resultado);
        QTRY_VERIFY(hoja->isVisible());
        const int alto = hoja->panel()->height();

        aviso->show();
        // At least the label's own height must be added; the layout spacing may add more, hence no
        // exact value. Hiding the label again must restore the first height exactly.
        QTRY_VERIFY(hoja->panel()->height() >= alto + aviso->sizeHint().height());
        QVERIFY(hoja->panel()->geometry().bottom() >= hoja->height() - 1);
        aviso->hide();
        QTRY_COMPARE(hoja->panel()->height(), alto);
        // Ends the pending wait before the locals it refers to go out of scope.
        hoja->finish(QVariant());
        QTRY_VERIFY(resultado.has_value());
    }

    void hojaDescartable_data() {
        QTest::addColumn<QString>("como");
        QTest::newRow("escape") << "escape";
        QTest::newRow("clic fuera") << "fuera";
        QTest::newRow("arrastre del asa") << "arrastre";
    }
    void hojaDescartable() {
        QFETCH(QString, como);
        QWidget ventana;
        pruebagui::mostrarConAncho(&ventana, 900, 700);
        auto *contenido = new QLabel(QStringLiteral("Contenido"));
        // The handle has to be requested here, since the drag row looks it up by name and fails if
        // it is not found.
        QPointer<BottomSheet> hoja =
            new BottomSheet(&ventana, contenido, {.dismissible = true, .showHandle = true, .background = Qt::white});
        std::optional<QVariant> resultado;
        auto tarea = esperarHoja(hoja, resultado);
        QTRY_VERIFY(hoja->isVisible());
        if (como == QLatin1String("escape")) {
            QTest::keyClick(hoja, Qt::Key_Escape);
        } else if (como == QLatin1String("fuera")) {
            QTest::mouseClick(hoja, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            auto *asa = hoja->findChild<QWidget *>(QStringLiteral("bottomSheetAsa"));
            QVERIFY(asa);
            QTest::mousePress(asa, Qt::LeftButton, {}, QPoint(10, 5));
            // Coordinates are relative to the handle, so the release falls 85 pixels below the
            // press, which must be enough to dismiss the sheet.
            QTest::mouseRelease(asa, Qt::LeftButton, {}, QPoint(10, 90));
        }
        QTRY_VERIFY(resultado.has_value());
        // All three ways of dismissing give a null value, which the caller can tell apart from an
        // answer passed to finish.
        QVERIFY(resultado->isNull());
        QTRY_VERIFY(hoja.isNull());
    }

    void imagenDeRedSinToken() {
        // A stored token gives the header checks below their meaning: with none saved, its absence
        // from the request would prove nothing.
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("secreto")));
        server.on("GET", "/img/logo.png", ScriptedReply::raw(200, pngDePrueba(), "image/png"));
        ImagenRed::vaciarCache();
        server.clearRequests();

        ImagenRed imagen;
        QSignalSpy estados(&imagen, &ImagenRed::estadoCambiado);
        imagen.setUrl(QUrl(server.origin() + QStringLiteral("/img/logo.png")));
        QCOMPARE(imagen.estado(), ImagenRed::Estado::Cargando);
        QTRY_COMPARE(imagen.estado(), ImagenRed::Estado::Lista);
        QCOMPARE(imagen.imagen().size(), QSize(8, 6));
        QCOMPARE(server.count(QStringLiteral("/img/logo.png")), 1);
        const RecordedRequest peticion = server.last();
        QVERIFY(!peticion.hasHeader("Authorization"));
        QVERIFY(!peticion.hasHeader("X-ZQ-Device-Id"));
        QVERIFY(!peticion.hasHeader("X-ZQ-Platform"));

        // Kept in memory: a second picture of the same address sends nothing.
        ImagenRed otra;
        otra.setUrl(QUrl(server.origin() + QStringLiteral("/img/logo.png")));
        QCOMPARE(otra.estado(), ImagenRed::Estado::Lista);
        QCOMPARE(server.count(QStringLiteral("/img/logo.png")), 1);
        // Removes the token so the tests that follow do not start with a session.
        QCoro::waitFor(AuthSessionStorage::clearToken());
    }

    // What a picture may cost: its reply is cut off past the limit, its
    // declared size is checked before decoding, and it is decoded on the
    // thread pool, scaled down to what is shown.
    void imagenDeRedConLimites_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        // When true the reply announces no length, so the limit can only be noticed by counting
        // bytes as they arrive, not by reading a header.
        QTest::addColumn<bool>("sinLargo");
        QTest::addColumn<QSize>("tamano"); // invalid: the picture fails
        const QByteArray deMas(imagen_segura::kBytesMaximos + 1, 'x');
        QTest::newRow("pequena") << png(200, 100) << false << QSize(200, 100);
        QTest::newRow("grande se reduce") << png(4000, 2000) << false << QSize(1024, 512);
        // This is 36,000,000 pixels and must fail, while the next row, 4096x4096 or 16,777,216
        // pixels, must still decode.
        QTest::newRow("demasiados pixeles") << png(6000, 6000) << false << QSize();
        QTest::newRow("pixeles en el limite") << png(4096, 4096) << false << QSize(1024, 1024);
        QTest::newRow("respuesta de mas anunciada") << deMas << false << QSize();
        QTest::newRow("respuesta de mas sin largo") << deMas << true << QSize();
    }
    void imagenDeRedConLimites() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, sinLargo);
        QFETCH(QSize, tamano);
        ScriptedReply respuesta = ScriptedReply::raw(200, cuerpo, "image/png");
        respuesta.withoutLength = sinLargo;
        server.on("GET", "/img/limite.png", respuesta);
        ImagenRed::vaciarCache();
        ImagenRed imagen;
        imagen.resize(120, 120);
        imagen.setUrl(QUrl(server.origin() + QStringLiteral("/img/limite.png")));
        if (!tamano.isValid()) {
            QTRY_COMPARE_WITH_TIMEOUT(imagen.estado(), ImagenRed::Estado::Fallida, 20000);
            QVERIFY(imagen.imagen().isNull());
            // Failing rows stop here because the last decoding thread, checked below, would say
            // nothing about a picture that was refused.
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(imagen.estado(), ImagenRed::Estado::Lista, 20000);
        QVERIFY(imagen.imagen().width() <= imagen_segura::kLadoMaximo);
        QVERIFY(imagen.imagen().height() <= imagen_segura::kLadoMaximo);
        // Small pictures must keep their exact size. For larger ones only the proportions are
        // checked, as the reduction depends on the size shown: a 512x256 result matches the
        // 1024x512 row, while 512x300 would not, since fitting the row inside it gives 512x256.
        if (tamano.width() <= 256)
            QCOMPARE(imagen.imagen().size(), tamano);
        else
            QCOMPARE(imagen.imagen().size(), tamano.scaled(imagen.imagen().size(), Qt::KeepAspectRatio));
        // Checked for null first, because a null thread would also differ from the current one and
        // let the next check pass with no decoding recorded.
        QVERIFY(ImagenRed::_hiloDeLaUltimaDecodificacion());
        QVERIFY(ImagenRed::_hiloDeLaUltimaDecodificacion() != QThread::currentThread());
    }

    // A picture decodes on a lane of its own: with every thread of the
    // program's pool held (a full load, a PIN check), it still shows.
    void imagenConLaPiscinaOcupada() {
        server.on("GET", "/img/ocupada.png", ScriptedReply::raw(200, png(300, 200), "image/png"));
        ImagenRed::vaciarCache();
        // Declared before the picture and alive until the test returns, so the pool stays occupied
        // for the whole load.
        PiscinaOcupada ocupada(aparte::piscina());
        ImagenRed imagen;
        imagen.setUrl(QUrl(server.origin() + QStringLiteral("/img/ocupada.png")));
        QTRY_COMPARE_WITH_TIMEOUT(imagen.estado(), ImagenRed::Estado::Lista, 20000);
        QCOMPARE(imagen.imagen().size(), QSize(300, 200));
    }

    // Only the program's server is asked: another host, or a redirect away
    // from the server, fetches nothing there.
    void imagenSoloDelServidor() {
        server.on("GET", "/img/logo.png", ScriptedReply::raw(200, pngDePrueba(), "image/png"));
        ImagenRed::vaciarCache();
        server.clearRequests();
        // Another host name with the same port: a request sent to it could still reach this server
        // and be counted, so the final count of zero has weight.
        const QString otroHost = QStringLiteral("http://localhost:%1/img/logo.png").arg(server.port());
        for (const QString &direccion : {otroHost, QStringLiteral("https://cdn.test/u.png")}) {
            ImagenRed ajena;
            ajena.setUrl(QUrl(direccion));
            // There is no waiting here: the address is refused inside setUrl, before the event
            // loop runs.
            QCOMPARE(ajena.estado(), ImagenRed::Estado::Fallida);
        }

        ScriptedReply redirige = ScriptedReply::raw(302, {});
        redirige.headers.append({"Location", otroHost.toUtf8()});
        server.on("GET", "/img/redirige.png", redirige);
        ImagenRed redirigida;
        redirigida.setUrl(QUrl(server.origin() + QStringLiteral("/img/redirige.png")));
        QTRY_COMPARE_WITH_TIMEOUT(redirigida.estado(), ImagenRed::Estado::Fallida, 20000);
        // The redirecting address was asked once, and the picture it points to was not fetched.
        QCOMPARE(server.count(QStringLiteral("/img/redirige.png")), 1);
        QCOMPARE(server.count(QStringLiteral("/img/logo.png")), 0);
    }

    // A picture whose address changes while it decodes shows the new one.
    void imagenViejaNoPisaLaNueva() {
        server.on("GET", "/img/vieja.png", ScriptedReply::raw(200, png(300, 300), "image/png"));
        server.on("GET", "/img/nueva.png", ScriptedReply::raw(200, png(20, 10), "image/png"));
        ImagenRed::vaciarCache();
        ImagenRed imagen;
        imagen.setUrl(QUrl(server.origin() + QStringLiteral("/img/vieja.png")));
        // Set with no event loop run in between, so the first load cannot have finished. The
        // sizes, 300x300 against 20x10, tell which picture ended up shown.
        imagen.setUrl(QUrl(server.origin() + QStringLiteral("/img/nueva.png")));
        QTRY_COMPARE_WITH_TIMEOUT(imagen.estado(), ImagenRed::Estado::Lista, 20000);
        QCOMPARE(imagen.imagen().size(), QSize(20, 10));
    }

    // One address is fetched once at a time: a second picture of it waits
    // for the same load, and a picture that moves to another address while
    // it loads and comes back does not fetch it again.
    void imagenEnCaminoSeComparte() {
        const QString ruta = QStringLiteral("/img/compartida.png");
        server.on("GET", ruta, ScriptedReply::raw(200, pngDePrueba(), "image/png"));
        server.on("GET", "/img/otra.png", ScriptedReply::raw(200, pngDePrueba(), "image/png"));
        // Holding the reply keeps the load in flight for as long as the test needs, so the result
        // does not depend on timing.
        server.hold(ruta);
        ImagenRed::vaciarCache();
        const QUrl direccion(server.origin() + ruta);
        ImagenRed primera;
        primera.setUrl(direccion);
        // Waits until the request has reached the server; only then does the second picture join a
        // load that is really under way.
        QTRY_COMPARE(server.heldCount(ruta), 1);
        ImagenRed segunda;
        segunda.setUrl(direccion);
        QCOMPARE(segunda.estado(), ImagenRed::Estado::Cargando);
        // This other address is not held, so the first picture completes a different load before
        // it returns to the pending one.
        primera.setUrl(QUrl(server.origin() + QStringLiteral("/img/otra.png")));
        QTRY_COMPARE(primera.estado(), ImagenRed::Estado::Lista);
        primera.setUrl(direccion);
        QCOMPARE(primera.estado(), ImagenRed::Estado::Cargando);

        QVERIFY(server.release(ruta));
        QTRY_COMPARE(primera.estado(), ImagenRed::Estado::Lista);
        QTRY_COMPARE(segunda.estado(), ImagenRed::Estado::Lista);
        QCOMPARE(segunda.imagen().size(), QSize(8, 6));
        // Two pictures and three calls to setUrl for this address add up to a single request.
        QCOMPARE(server.count(ruta), 1);
    }

    // A picture that moved away while it loaded does not take the old one
    // when it lands; the one still waiting does, and the cache keeps it.
    void imagenEnCaminoNoVuelveAlQueSeFue() {
        const QString ruta = QStringLiteral("/img/lenta.png");
        server.on("GET", ruta, ScriptedReply::raw(200, pngDePrueba(), "image/png"));
        server.hold(ruta);
        ImagenRed::vaciarCache();
        const QUrl direccion(server.origin() + ruta);
        ImagenRed imagen;
        QSignalSpy estados(&imagen, &ImagenRed::estadoCambiado);
        imagen.setUrl(direccion);
        QTRY_COMPARE(server.heldCount(ruta), 1);
        ImagenRed queda;
        // This second picture still wants the address, so the load has a taker after the first one
        // leaves.
        queda.setUrl(direccion);
        imagen.setUrl(QUrl());
        QCOMPARE(imagen.estado(), ImagenRed::Estado::Fallida);
        // Taken after the change to the empty address, so any later signal from the first picture
        // would come from the old load landing on it.
        const qsizetype cambios = estados.size();

        QVERIFY(server.release(ruta));
        QTRY_COMPARE(queda.estado(), ImagenRed::Estado::Lista);
        QCOMPARE(imagen.estado(), ImagenRed::Estado::Fallida);
        QVERIFY(imagen.imagen().isNull());
        QCOMPARE(estados.size(), cambios);
        ImagenRed despues;
        despues.setUrl(direccion);
        // Ready as soon as setUrl returns, which shows the picture came from memory; the request
        // count stays at 1.
        QCOMPARE(despues.estado(), ImagenRed::Estado::Lista);
        QCOMPARE(server.count(ruta), 1);
    }

    // An address that gave no picture is not asked again at once (a card
    // shown again as the cashier types); emptied, the cache asks again.
    void imagenFallidaNoSePideOtraVez() {
        const QString ruta = QStringLiteral("/img/no-esta.png");
        server.on("GET", ruta, ScriptedReply::raw(404, "no", "text/plain"));
        ImagenRed::vaciarCache();
        const QUrl direccion(server.origin() + ruta);
        ImagenRed imagen;
        imagen.setUrl(direccion);
        QTRY_COMPARE(imagen.estado(), ImagenRed::Estado::Fallida);
        ImagenRed otra;
        otra.setUrl(direccion);
        // The failure is remembered, so the state is final at once and the server still counts one
        // request.
        QCOMPARE(otra.estado(), ImagenRed::Estado::Fallida);
        QCOMPARE(server.count(ruta), 1);

        ImagenRed::vaciarCache();
        server.on("GET", ruta, ScriptedReply::raw(200, pngDePrueba(), "image/png"));
        ImagenRed tras;
        tras.setUrl(direccion);
        QTRY_COMPARE(tras.estado(), ImagenRed::Estado::Lista);
        // One request got the 404 and one got the picture after the cache was emptied.
        QCOMPARE(server.count(ruta), 2);
    }

    void imagenDeRedFallida_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        // The body is a valid picture, so only the status can make this row fail. The next row is
        // the reverse: a good status and an image type over a body that does not decode.
        QTest::newRow("404") << 404 << pngDePrueba();
        QTest::newRow("no es imagen") << 200 << QByteArray("<html>no</html>");
    }
    void imagenDeRedFallida() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        server.on("GET", "/img/mala.png", ScriptedReply::raw(status, cuerpo, "image/png"));
        ImagenRed::vaciarCache();
        ImagenRed imagen;
        imagen.setUrl(QUrl(server.origin() + QStringLiteral("/img/mala.png")));
        QTRY_COMPARE(imagen.estado(), ImagenRed::Estado::Fallida);
        QVERIFY(imagen.imagen().isNull());

        ImagenRed sinDireccion;
        // An empty address and a scheme other than the web's both fail inside setUrl, with no
        // request to wait for.
        sinDireccion.setUrl(QUrl());
        QCOMPARE(sinDireccion.estado(), ImagenRed::Estado::Fallida);
        ImagenRed otroEsquema;
        otroEsquema.setUrl(QUrl(QStringLiteral("ftp://127.0.0.1/x.png")));
        QCOMPARE(otroEsquema.estado(), ImagenRed::Estado::Fallida);
    }
};

BOTICEL_PRUEBA_MAIN(TestNavegacion)
#include "test_navegacion.moc"
