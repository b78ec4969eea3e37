// At a 1280x800 window no shortcut card cuts its title or its subtitle:
// the grids leave each card the room its texts need. The medicines
// catalogue's labels fit and its table's last columns are in view; the
// user's e-mail fits, and one too long for its line ends in an ellipsis with
// the whole address as its tooltip.

#include "pages/asistente/medicamentos_controlados_page.h"
#include "support/gui/tablero_prueba.h"
#include "support/principal_pruebas.h"
#include "pages/venta/venta_prueba.h"
#include "widgets/config_shortcut.h"
#include "widgets/tabla_limitada.h"
#include "widgets/texto_recortado.h"

#include <QHeaderView>
#include <QTest>

// Opens the dashboard at a set window size, moves to one section and asks each label on show
// whether its text was cut. Every test follows the same order: set the current user, open the
// page, change section, let it settle and only then measure, because widths taken before the
// layout settles mean nothing. The server and the temporary folder are prepared once and shared by
// every row. Each test that measures ends by requiring marcasFinalesEnviadas().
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
            // The search covers the whole tree under the page, so hidden cards come back too; only
            // those on screen are measured.
            if (!t->isVisible())
                continue;
            // A failure prints the text, its actual width and the width it asks for: "180 de 212"
            // means 32 pixels are missing.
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

    void catalogoSinCortes_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<bool>("sinDesplazar");
        QTest::newRow("1280x800") << 1280 << 800 << true;
        // In the narrower window the labels and column titles must still fit, but the table is
        // expected to need sideways scrolling.
        QTest::newRow("1024x700") << 1024 << 700 << false;
    }

    void catalogoSinCortes() {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(bool, sinDesplazar);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = tablero::abrir(ancho, alto);
        pagina->cambiarSeccion(PcSection::controlados);
        tablero::asentar();
        auto *catalogo = pagina->findChild<MedicamentosControladosPage *>();
        QVERIFY(catalogo);
        // The catalogue loads asynchronously, so this keeps the event loop running until it is
        // done; the second settling lets the loaded content take its final widths before anything
        // is measured.
        QTRY_VERIFY(!catalogo->cargando());
        tablero::asentar();
        int vistas = 0;
        for (const EtiquetaRecortada *e : catalogo->findChildren<EtiquetaRecortada *>()) {
            // Visibility is judged relative to the catalogue, so labels it hides itself are left
            // out.
            if (!e->isVisibleTo(catalogo))
                continue;
            ++vistas;
            QVERIFY2(!e->recortado(), qPrintable(e->texto() + QStringLiteral(" %1 de %2")
                                                                 .arg(e->width())
                                                                 .arg(e->sizeHint().width())));
        }
        // Without this count the loop would also pass if it found no labels; at least 11 must have
        // been measured.
        QVERIFY(vistas > 10);

        // At 1280 every column shown is in view without scrolling sideways,
        // the record's own action column among them; each title whole.
        const dashboard::TablaLimitada *tabla = catalogo->tabla();
        QCOMPARE(tabla->filas(), MedicamentosControladosPage::filasPorPagina);
        const QHeaderView *encabezado = tabla->vista()->horizontalHeader();
        const int visible = tabla->vista()->viewport()->width();
        // The equality checks both directions: 1100 pixels of columns in a 1000 pixel viewport
        // pass only in the row that expects scrolling, and columns that fit fail there.
        QVERIFY2((encabezado->length() <= visible) == sinDesplazar,
                 qPrintable(QStringLiteral("%1 de %2").arg(encabezado->length()).arg(visible)));
        // Titles are measured in a copy of the header's font at extra bold, so the header itself
        // is not changed.
        QFont negrita = encabezado->font();
        negrita.setWeight(QFont::ExtraBold);
        const QFontMetrics medidas(negrita);
        const QList<dashboard::ColumnaTabla> &columnas = tabla->modelo()->columnas();
        QCOMPARE(columnas.last().titulo, QStringLiteral("Acciones"));
        // The previous check showed that the last index is the action column, so this one proves
        // that very column is shown.
        QVERIFY(!tabla->vista()->isColumnHidden(int(columnas.size()) - 1));
        for (int c = 0; c < columnas.size(); ++c) {
            // A hidden section has size 0 and would fail the width check below.
            if (tabla->vista()->isColumnHidden(c))
                continue;
            // Each title must leave 20 pixels spare: one 70 pixels wide needs a section of at
            // least 90.
            QVERIFY2(medidas.horizontalAdvance(columnas[c].titulo) + 20 <= encabezado->sectionSize(c),
                     qPrintable(columnas[c].titulo));
        }
        QVERIFY(tablero::marcasFinalesEnviadas());
    }

    void correoDeUsuario_data() {
        QTest::addColumn<QString>("correo");
        QTest::addColumn<bool>("cabe");
        QTest::newRow("corto") << QStringLiteral("admin@demo.boticel.mx") << true;
        // The pieces join into one address without spaces, so there is no word boundary to cut at.
        QTest::newRow("largo") << QStringLiteral("administracion.general.de.sucursales.y.compras.centrales."
                                                 "de.la.zona.metropolitana.norte.y.poniente@farmacias-del-valle-"
                                                 "de-mexico-y-alrededores-sociedad-cooperativa.example.com.mx")
                               << false;
    }

    void correoDeUsuario() {
        QFETCH(QString, correo);
        QFETCH(bool, cabe);
        // The address under test goes into the current user before the page opens, and both labels
        // checked below must show it.
        ApiService::aplicarUsuarioActual(
            tablero::usuario({{"rol", "admin"}, {"nombre", "Ana Admin"}, {"correo", correo.toStdString()}}));
        auto pagina = tablero::abrir(1280, 800);
        pagina->cambiarSeccion(PcSection::configuracion);
        tablero::asentar();
        for (const char *nombre : {"correoUsuario", "datoCorreo"}) {
            const auto *e = pagina->findChild<EtiquetaRecortada *>(QLatin1String(nombre));
            // The pointer is tested first, so a missing label fails with its name instead of being
            // dereferenced.
            QVERIFY2(e && e->isVisible(), nombre);
            // texto() has to give the full address even when the label paints a shortened one.
            QCOMPARE(e->texto(), correo);
            QCOMPARE(e->recortado(), !cabe);
            if (cabe) {
                // An address that fits takes exactly one line and gets no tooltip.
                QCOMPARE(e->lineasVisibles(), QStringList{correo});
                QVERIFY(e->toolTip().isEmpty());
                continue;
            }
            // Cut between characters, with an ellipsis, the whole address in the tooltip.
            const QString linea = e->lineasVisibles().value(0);
            // With no visible lines, value(0) gives an empty string, which fails here.
            QVERIFY2(linea.endsWith(QChar(0x2026)), qPrintable(linea));
            // A label squeezed down to a few characters and an ellipsis would satisfy the other
            // checks, so a minimum length is required.
            QVERIFY(linea.size() > 20);
            // Dropping the ellipsis must leave a prefix of the address: "admin…" becomes "admin",
            // which the address has to start with.
            QVERIFY2(correo.startsWith(linea.chopped(1)), qPrintable(linea));
            QVERIFY2(e->toolTip().contains(correo), qPrintable(e->toolTip()));
        }
        QVERIFY(tablero::marcasFinalesEnviadas());
    }
};

BOTICEL_PRUEBA_MAIN(TestTextos1280)
#include "test_textos_1280.moc"
