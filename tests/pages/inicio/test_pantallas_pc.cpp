// The program on a pharmacy's small screens, 1024x700, 1280x800 and
// 1366x768, with the sample pharmacy: the window opens inside its screen's
// free area (at its own size where that and the frame fit, else maximised),
// so the charge bar and "Cobrar" are on the screen; every row's buttons are
// in view without scrolling sideways; the supplier and stock-entry dialogs
// show their fields as far as the screen allows; and messages keep clear of
// the assistant's launcher.

#include "core/tarea_vigilada.h"
#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/pc_desktop_app.h"
#include "pages/inicio/ventana_prueba.h"
#include "pages/inventario/dialogos_proveedor.h"
#include "pages/inventario/entrada_proveedor_dialog.h"
#include "services/almacenes/local_db.h"
#include "support/almacenes_prueba.h"
#include "support/gui/capturas.h"
#include "support/gui/tablero_prueba.h"
#include "support/principal_pruebas.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "widgets/snack_bar.h"
#include "widgets/tabla_limitada.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <functional>
#include <optional>

using namespace ventana_prueba;

namespace {

constexpr int kEspera = 15000;

// Three screens side by side on the offscreen platform, one per size a
// pharmacy's PC has; the first is the primary one.
void usarPantallas() {
    const QString nombre = QStringLiteral("boticel_pantallas_%1.json").arg(QCoreApplication::applicationPid());
#ifdef Q_OS_WIN
    // Qt splits the platform's options at every colon, a drive's too: the
    // file goes in the current folder, named without one.
    const QString ruta = nombre;
#else
    const QString ruta = QDir::temp().filePath(nombre);
#endif
    std::ofstream(ruta.toStdString()) << R"({"screens": [
        {"name": "p1024x700", "x": 0, "y": 0, "width": 1024, "height": 700, "logicalDpi": 96},
        {"name": "p1280x800", "x": 1024, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96},
        {"name": "p1366x768", "x": 2304, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96}]})";
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + ruta).toLocal8Bit());
}

QScreen *pantalla(const QString &nombre) {
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == nombre)
            return s;
    return nullptr;
}

// `ventana` opened on `s` and the sample pharmacy's administrator signed
// in, up to the end of the dashboard's first load; null when that fails.
PcDashboardPage *abiertaEn(BoticelPcApp &ventana, QScreen *s) {
    ventana.setScreen(s);
    ventana.mostrarAlAbrir();
    if (!QTest::qWaitForWindowExposed(&ventana))
        return nullptr;
    entrarConPassword(ventana, kEspera);
    PcDashboardPage *pagina = visibleComo<PcDashboardPage>(ventana);
    const auto cargado = [pagina] { return pagina->estado().servidorOnline && !pagina->estado().cargando; };
    return pagina && QTest::qWaitFor(cargado, kEspera) ? pagina : nullptr;
}

QRect global(const QWidget *w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// How much of `rect` (in `w`'s coordinates) its parents or the screen's
// free area `disponible` cut off at the sides: what the user could reach
// only by scrolling sideways or moving the window.
int cortadoDeLado(const QWidget *w, const QRect &rect, const QRect &disponible) {
    const QRect propio(w->mapToGlobal(rect.topLeft()), rect.size());
    int izquierda = std::max(propio.left(), disponible.left());
    int derecha = std::min(propio.right(), disponible.right());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect r = global(p);
        izquierda = std::max(izquierda, r.left());
        derecha = std::min(derecha, r.right());
    }
    return propio.width() - std::max(0, derecha - izquierda + 1);
}

// Every button of the page's rows that the sides cut, by name.
QStringList botonesCortados(const QWidget &raiz, const QRect &disponible) {
    QStringList cortados;
    for (const auto *tabla : raiz.findChildren<dashboard::TablaLimitada *>()) {
        if (!tabla->isVisible())
            continue;
        const QList<dashboard::ColumnaTabla> &columnas = tabla->modelo()->columnas();
        for (int c = 0; c < columnas.size(); ++c) {
            if (columnas[c].tipo != dashboard::ColumnaTabla::Tipo::Acciones || tabla->vista()->isColumnHidden(c))
                continue;
            for (int f = 0; f < tabla->filas(); ++f)
                for (int i = 0; i < static_cast<int>(tabla->modelo()->acciones(f, c).size()); ++i)
                    if (cortadoDeLado(tabla->vista()->viewport(), tabla->rectAccion(f, c, i), disponible) > 0)
                        cortados << QStringLiteral("%1 fila %2 accion %3").arg(tabla->objectName()).arg(f).arg(i);
        }
    }
    for (const auto *boton : raiz.findChildren<QAbstractButton *>())
        if (boton->isVisible() && cortadoDeLado(boton, boton->rect(), disponible) > 0)
            cortados << boton->metaObject()->className() + QStringLiteral(" ") + boton->objectName();
    return cortados;
}

} // namespace

class TestPantallasPc final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::optional<ServidorDemo> demo;
    pruebas::Almacenes almacenes;
    QTemporaryDir bases;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(bases.isValid());
        QVERIFY(testenv::usarServidor(server));
        LocalDb::fijarCarpeta(bases.path());
        ApiService::_fijarSalidaLog([](const QString &) {});
        QCOMPARE(QGuiApplication::screens().size(), 3);
    }

    void init() {
        almacenes.reiniciar();
        server.reset();
        demo.emplace(server);
    }

    void apertura_data() {
        QTest::addColumn<QRect>("disponible");
        QTest::addColumn<bool>("maximizada");
        QTest::addColumn<QRect>("geometria");
        QTest::newRow("1024x700") << QRect(0, 0, 1024, 700) << true << QRect(8, 40, 1008, 652);
        QTest::newRow("1280x800") << QRect(0, 0, 1280, 800) << true << QRect(8, 40, 1264, 752);
        QTest::newRow("1280x800 less a taskbar") << QRect(0, 0, 1280, 760) << true << QRect(8, 40, 1264, 712);
        QTest::newRow("1366x768") << QRect(0, 0, 1366, 768) << true << QRect(43, 40, 1280, 720);
        // Exactly the window and its frame: it opens at its own size.
        QTest::newRow("1296x848") << QRect(0, 0, 1296, 848) << false << QRect(8, 40, 1280, 800);
        QTest::newRow("1295x848") << QRect(0, 0, 1295, 848) << true << QRect(8, 40, 1279, 800);
        QTest::newRow("1296x847") << QRect(0, 0, 1296, 847) << true << QRect(8, 40, 1280, 799);
        QTest::newRow("1920x1040, a second screen") << QRect(1920, 0, 1920, 1040) << false
                                                    << QRect(2240, 136, 1280, 800);
    }

    void apertura() {
        QFETCH(QRect, disponible);
        QFETCH(bool, maximizada);
        QFETCH(QRect, geometria);
        const BoticelPcApp::Apertura a = BoticelPcApp::apertura(disponible);
        QCOMPARE(a.maximizada, maximizada);
        QCOMPARE(a.geometria, geometria);
        QVERIFY(disponible.contains(a.geometria));
    }

    // The sample pharmacy's administrator signs in on a window opened on
    // each screen: the window and the counter's charge bar are on it.
    void abreDentroDeLaPantalla_data() {
        QTest::addColumn<QString>("nombre");
        for (const char *p : {"p1024x700", "p1280x800", "p1366x768"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }

    void abreDentroDeLaPantalla() {
        QFETCH(QString, nombre);
        QScreen *s = pantalla(nombre);
        QVERIFY(s);
        const QRect disponible = s->availableGeometry();
        BoticelPcApp ventana;
        PcDashboardPage *pagina = abiertaEn(ventana, s);
        QVERIFY(pagina);
        QVERIFY(ventana.isMaximized());
        QVERIFY(disponible.contains(ventana.frameGeometry()));
        QCOMPARE(ventana.screen(), s);
        pagina->cambiarSeccion(PcSection::ventas);
        tablero::asentar();
        for (const char *pieza : {"barraCobroVenta", "cobrarVenta", "metodoPagoEfectivo", "metodoPagoMixto"}) {
            const QWidget *w = pagina->findChild<QWidget *>(QString::fromLatin1(pieza));
            QVERIFY2(w && w->isVisible(), pieza);
            QVERIFY2(disponible.contains(global(w)), pieza);
        }
        capturas::guardar(&ventana, QStringLiteral("3_ventana_") + nombre.mid(1));
    }

    void alAlcance_data() { abreDentroDeLaPantalla_data(); }

    // Each section with rows of buttons, the two form dialogs and a message,
    // on a window opened on each screen.
    void alAlcance() {
        QFETCH(QString, nombre);
        QScreen *s = pantalla(nombre);
        QVERIFY(s);
        const QRect disponible = s->availableGeometry();
        BoticelPcApp ventana;
        PcDashboardPage *pagina = abiertaEn(ventana, s);
        QVERIFY(pagina);
        const PcDashboardPageState &e = pagina->estado();
        const QString tamano = nombre.mid(1);

        for (PcSection seccion : {PcSection::inventario, PcSection::multisucursal, PcSection::compras,
                                  PcSection::proveedores}) {
            pagina->cambiarSeccion(seccion);
            tablero::asentar();
            QTRY_VERIFY_WITH_TIMEOUT(!e.cargando && !e.cargandoInventario && !e.cargandoMultisucursal &&
                                         !e.cargandoInventarioSucursal,
                                     kEspera);
            tablero::asentar();
            const QStringList cortados = botonesCortados(*pagina, disponible);
            capturas::guardar(&ventana, QStringLiteral("10_%1_%2").arg(tituloSeccion(seccion), tamano));
            QVERIFY2(cortados.isEmpty(), qPrintable(tituloSeccion(seccion) + QStringLiteral(": ") + cortados.join(", ")));
        }

        // A message, in a section and at the counter, beside the launcher.
        for (PcSection seccion : {PcSection::proveedores, PcSection::ventas}) {
            pagina->cambiarSeccion(seccion);
            tablero::asentar();
            pagina->_snack(QStringLiteral("Proveedor guardado: Distribuidora Farmaceutica del Centro del Pais"), false);
            tablero::asentar();
            SnackBar *mensaje = SnackBar::currentOn(pagina);
            QVERIFY(mensaje && mensaje->isVisible());
            const IaFloatingSurface *ia = pagina->iaFlotante();
            QVERIFY(ia->isVisible());
            capturas::guardar(&ventana, QStringLiteral("10_mensaje_%1_%2").arg(tituloSeccion(seccion), tamano));
            QVERIFY2(!global(mensaje).intersects(global(ia)), qPrintable(tituloSeccion(seccion)));
            QVERIFY(disponible.contains(global(mensaje)));
            mensaje->dismiss();
        }

        // The dialogs: inside the screen, their fields shown as far as it lets.
        for (const auto &[dialogo, abrir] :
             {std::pair{QStringLiteral("proveedorDialog"), std::function<QCoro::Task<>()>([pagina] {
                            return mostrarProveedorPcDialog(*pagina);
                        })},
              std::pair{QStringLiteral("entradaProveedorDialog"), std::function<QCoro::Task<>()>([pagina] {
                            return mostrarEntradaProveedorPcDialog(*pagina);
                        })}}) {
            tareaVigilada(abrir());
            QTRY_VERIFY2(inicio_prueba::dialogoVisible(dialogo), qPrintable(dialogo));
            QDialog *d = inicio_prueba::dialogoVisible(dialogo);
            tablero::asentar();
            capturas::guardar(d, QStringLiteral("10_%1_%2").arg(dialogo, tamano));
            QVERIFY2(disponible.contains(d->frameGeometry()),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(dialogo).arg(d->frameGeometry().x())
                                    .arg(d->frameGeometry().y()).arg(d->frameGeometry().width())
                                    .arg(d->frameGeometry().height())));
            auto *area = PRESENTE(d->findChild<QScrollArea *>());
            const int contenido = area->widget()->height();
            const int resto = d->frameGeometry().height() - area->viewport()->height();
            const int esperado = std::min(contenido, disponible.height() - resto);
            QVERIFY2(area->viewport()->height() >= esperado,
                     qPrintable(QStringLiteral("%1: %2 of %3 shown").arg(dialogo).arg(area->viewport()->height())
                                    .arg(contenido)));
            for (const QAbstractButton *b : d->findChildren<QAbstractButton *>())
                if (b->isVisible() && !area->isAncestorOf(b))
                    QVERIFY2(disponible.contains(global(b)), qPrintable(b->objectName()));
            d->reject();
            QTRY_VERIFY(!inicio_prueba::dialogoVisible(dialogo));
        }
    }
};

BOTICEL_PRUEBA_CON_APLICACION(TestPantallasPc, usarPantallas(); QTEST_MAIN_SETUP())
#include "test_pantallas_pc.moc"
