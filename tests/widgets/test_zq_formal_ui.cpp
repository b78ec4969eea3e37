// The frame of the pushed pages: header, watermark, page, glass card and
// section title.

#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/page_host.h"
#include "widgets/zq_formal_ui.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

namespace {

// The task starts running at the call, so the page is already pushed when this returns. `destino`
// stays empty while the page is open and is filled once it closes. Host and result are taken by
// reference and must outlive the wait.
QCoro::Task<> esperarCierre(PageHost &host, QWidget *p, std::optional<QVariant> &destino) {
    destino = co_await host.pushAndWait(p);
}

// A body with one button in its middle.
QWidget *cuerpoConBoton(QPushButton *&boton) {
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    boton = new QPushButton(QStringLiteral("Guardar"));
    boton->setObjectName(QStringLiteral("guardar"));
    // Equal stretches above and below hold the button at the middle of the page, where
    // marcaDeAguaNoTomaClics needs it to lie over the logo.
    columna->addStretch();
    columna->addWidget(boton, 0, Qt::AlignCenter);
    columna->addStretch();
    return cuerpo;
}

} // namespace

// Qt Test runs each private slot as a case of its own, except sinAcciones_data, which only
// supplies the rows that sinAcciones fetches.
class TestZqFormalUi final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tituloLargoConAcciones() {
        auto *actualizar = new QPushButton(QStringLiteral("Actualizar"));
        auto *exportar = new QPushButton(QStringLiteral("Exportar"));
        // 28 characters eight times over make 224, far more than fits in 520 pixels beside two
        // buttons, so the title has to be cut.
        const QString titulo = QStringLiteral("Historial de cortes de caja ").repeated(8);
        ZQFormalHeader encabezado(titulo, {actualizar, exportar}, true);
        pruebagui::mostrarConAncho(&encabezado, 520, encabezado.sizeHint().height());

        QCOMPARE(encabezado.titulo()->lineasVisibles().size(), 1);
        QVERIFY(encabezado.titulo()->recortado());
        // U+2026 is the single ellipsis character, not three dots.
        QVERIFY(encabezado.titulo()->lineasVisibles().first().endsWith(QChar(0x2026)));
        // The actions keep their full size, in order, at the right end.
        QCOMPARE(actualizar->width(), actualizar->sizeHint().width());
        QCOMPARE(exportar->width(), exportar->sizeHint().width());
        // QRect::right() is the last pixel inside the rectangle (x + width - 1), so a strictly
        // greater x means the two don't overlap.
        QVERIFY(actualizar->x() > encabezado.titulo()->geometry().right());
        QVERIFY(exportar->x() > actualizar->geometry().right());
        QVERIFY(exportar->geometry().right() < encabezado.width());
        QVERIFY(encabezado.botonVolver());
        QVERIFY(encabezado.botonVolver()->x() < encabezado.titulo()->x());
    }

    void sinAcciones_data() {
        QTest::addColumn<bool>("volver");
        QTest::newRow("con flecha") << true;
        QTest::newRow("con logo") << false;
    }
    void sinAcciones() {
        QFETCH(bool, volver);
        ZQFormalPage pagina(QStringLiteral("Recetas"), new QWidget, {}, volver);
        pruebagui::mostrarConAncho(&pagina, 700, 500);
        ZQFormalHeader *encabezado = pagina.encabezado();
        QVERIFY(encabezado->acciones().isEmpty());
        // With no actions given, the back arrow is the one push button the header may hold. The
        // search goes through all descendants, so a stray button nested deeper would be counted
        // too.
        QCOMPARE(encabezado->findChildren<QPushButton *>().size(), volver ? 1 : 0);
        QCOMPARE(encabezado->logo() != nullptr, !volver);
        if (!volver)
            QCOMPARE(encabezado->logo()->size(), QSize(44, 44));
        QVERIFY(!ZQFormalHeader::logoEncabezado().isNull()); // drawn when the picture is not shipped
        QCOMPARE(encabezado->titulo()->texto(), QStringLiteral("Recetas"));
        QCOMPARE(encabezado->y(), 0);
        QCOMPARE(pagina.contenido()->y(), encabezado->height()); // the body fills the rest
        QCOMPARE(pagina.contenido()->height(), pagina.height() - encabezado->height());
    }

    void marcaDeAguaNoTomaClics() {
        QPushButton *boton = nullptr;
        ZQFormalPage pagina(QStringLiteral("Soporte"), cuerpoConBoton(boton), {}, true);
        pruebagui::mostrarConAncho(&pagina, 800, 600);
        // The clicks below go through the native window, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&pagina));
        ZQLogoWatermark *marca = pagina.marcaDeAgua();
        QCOMPARE(marca->geometry(), pagina.rect());
        QCOMPARE(marca->opacidad(), 0.018);
        QVERIFY(marca->areaLogo().width() <= 420);
        // The page is the top-level window here, so a point in its coordinates can be handed to
        // the window as it is.
        const QPoint centro = pruebagui::rectEn(boton, &pagina).center();
        QVERIFY(marca->areaLogo().contains(centro)); // the logo lies under the button

        QSignalSpy clics(boton, &QPushButton::clicked);
        // Sent to the window and not to the button, so that Qt itself picks the widget under the
        // point. A click aimed at the button would skip that choice and pass even with the
        // watermark in the way.
        QTest::mouseClick(pagina.windowHandle(), Qt::LeftButton, {}, centro);
        QCOMPARE(clics.count(), 1);
        // Even drawn over everything it lets the click through.
        marca->raise();
        QTest::mouseClick(pagina.windowHandle(), Qt::LeftButton, {}, centro);
        QCOMPARE(clics.count(), 2);
    }

    void flechaCierraLaPagina() {
        PageHost host;
        pruebagui::mostrarConAncho(&host, 800, 600);
        // A page underneath, so that closing the second one leaves a count of 1 and not an empty
        // host.
        host.push(new QWidget);
        // QPointer turns null when the page is destroyed, which the last check waits for.
        QPointer<ZQFormalPage> pagina = new ZQFormalPage(QStringLiteral("Caja"), new QWidget);
        QSignalSpy volver(pagina->encabezado(), &ZQFormalHeader::volver);
        std::optional<QVariant> resultado;
        auto tarea = esperarCierre(host, pagina, resultado);
        QCOMPARE(host.current(), pagina.data());
        QTest::mouseClick(pagina->encabezado()->botonVolver(), Qt::LeftButton);
        // The signal and the pop happen within the click and can be checked at once. The awaited
        // result and the page's deletion may need the event loop, hence QTRY_VERIFY below.
        QCOMPARE(volver.count(), 1);
        QCOMPARE(host.count(), 1);
        QTRY_VERIFY(resultado.has_value());
        // Closing with the arrow gives a null QVariant: the optional tells that the wait ended,
        // the null that no value came back.
        QVERIFY(resultado->isNull());
        QTRY_VERIFY(pagina.isNull());
    }

    void tarjetaYTitulo() {
        ZQSectionTitle titulo(QStringLiteral("Metodos de pago"), QStringLiteral("Activa los que aceptas"));
        QCOMPARE(titulo.titulo()->texto(), QStringLiteral("Metodos de pago"));
        QVERIFY(titulo.titulo()->font().weight() > titulo.subtitulo()->font().weight());
        QVERIFY(titulo.subtitulo()->color() != titulo.titulo()->color());

        auto *uno = new QWidget;
        auto *dos = new QWidget;
        ZQGlassCard tarjeta({uno, dos}, 18, QMargins(10, 10, 10, 10));
        pruebagui::mostrarConAncho(&tarjeta, 400, 200);
        // 18 + 10 = 28 on each side, which leaves 400 - 56 = 344 pixels for the children's width
        // checked below.
        QCOMPARE(uno->x(), 28); // outer margin plus inner spacing
        QVERIFY(dos->y() > uno->y());
        QCOMPARE(uno->width(), 400 - 2 * 28);
    }
};

BOTICEL_PRUEBA_MAIN(TestZqFormalUi)
#include "test_zq_formal_ui.moc"
