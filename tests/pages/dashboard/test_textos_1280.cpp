// At a 1280x800 window no shortcut card cuts its title or its subtitle:
// the grids leave each card the room its texts need.

#include "support/gui/tablero_prueba.h"
#include "pages/venta/venta_prueba.h"
#include "widgets/config_shortcut.h"
#include "widgets/texto_recortado.h"

#include <QTest>

Q_DECLARE_METATYPE(PcSection)

class TestTextos1280 final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }

    void tarjetasSinCortes_data() {
        QTest::addColumn<PcSection>("seccion");
        QTest::newRow("inventario") << PcSection::inventario;
        QTest::newRow("compras") << PcSection::compras;
        QTest::newRow("configuracion") << PcSection::configuracion;
    }

    void tarjetasSinCortes() {
        QFETCH(PcSection, seccion);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = tablero::abrir(1280, 800);
        pagina->cambiarSeccion(seccion);
        tablero::asentar();
        const auto tarjetas = pagina->findChildren<dashboard::ConfigShortcut *>();
        QVERIFY(!tarjetas.isEmpty());
        for (const dashboard::ConfigShortcut *t : tarjetas) {
            if (!t->isVisible())
                continue;
            QVERIFY2(
                !t->titulo()->recortado(),
                qPrintable(t->titulo()->texto() +
                           QStringLiteral(" %1 de %2").arg(t->titulo()->width()).arg(t->titulo()->sizeHint().width())));
            QVERIFY2(!t->subtitulo()->recortado(),
                     qPrintable(t->subtitulo()->texto() + QStringLiteral(" %1 de %2 en %3")
                                                              .arg(t->subtitulo()->width())
                                                              .arg(t->subtitulo()->sizeHint().width())
                                                              .arg(t->width())));
        }
        QVERIFY(tablero::marcasFinalesEnviadas());
    }
};

QTEST_MAIN(TestTextos1280)
#include "test_textos_1280.moc"
