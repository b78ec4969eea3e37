// The model-backed table: at most its limit of rows from a list filtered by
// positions, no widget per row, painted action buttons that report their
// row, and the "Sin resultados" card without rows.

#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_panels.h"
#include "widgets/paleta.h"
#include "widgets/tabla_limitada.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

using namespace dashboard;

namespace {

// Feeds JSON records to a table through column callbacks, then checks the model for texts, colours
// and actions and the view for clicks, height and hidden columns. Several tests share the three
// columns built here and take their records from one generator, whose stock repeats 0, 1, 2; that
// stock decides both the pill colour and the buttons a row offers. Model contents are read as soon
// as the records are handed over. Visibility, widget counts and widths are read after the event
// loop has run, because showing and laying out may finish there.
QList<ColumnaTabla> columnas() {
    return {
        {.titulo = QStringLiteral("Producto"),
         .tipo = ColumnaTabla::Tipo::Negrita,
         .texto = [](const Json &r) { return QString::fromStdString(r.value("nombre", std::string())); }},
        {.titulo = QStringLiteral("Stock"),
         .tipo = ColumnaTabla::Tipo::Pill,
         .texto = [](const Json &r) { return QString::number(r.value("stock", 0)); },
         .color = [](const Json &r) { return QColor(r.value("stock", 0) > 0 ? paleta::verde : paleta::rojo); }},
        {.titulo = QStringLiteral("Acciones"),
         .tipo = ColumnaTabla::Tipo::Acciones,
         .texto = [](const Json &) { return QStringLiteral("Sin acciones"); },
         .acciones =
             [](const Json &r) {
                 QList<AccionFila> a;
                 // This button comes first and only with stock, so "borrar" has index 1 in a row
                 // with stock and index 0 in one without. The click test counts on that order.
                 if (r.value("stock", 0) > 0)
                     a.append({QStringLiteral("sumar"), iconos::inventario, QColor(paleta::verde),
                               QStringLiteral("Agregar stock")});
                 a.append({QStringLiteral("borrar"), iconos::borrar, QColor(paleta::rojo),
                           QStringLiteral("Eliminar producto")});
                 return a;
             },
         .ancho = 140},
    };
}

Json lista(int n) {
    // Starting from an explicit array makes n = 0 give an empty list, not a null value. For n = 4
    // the stocks are 0, 1, 2, 0.
    Json filas = Json::array();
    for (int i = 0; i < n; ++i)
        filas.push_back({{"nombre", "P" + std::to_string(i)}, {"stock", i % 3}});
    return filas;
}

int widgetsDentro(const QWidget &w) {
    // The search is recursive, so a widget added for a row at any depth would raise the count.
    return static_cast<int>(w.findChildren<QWidget *>().size());
}

} // namespace

class TestTablaLimitada final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void limiteYPosiciones() {
        TablaLimitada tabla(columnas(), 80);
        const Json filas = lista(200);
        tabla.mostrar(filas);
        QCOMPARE(tabla.filas(), 80);
        // Of 200 records the first 80 stay, in list order, so the last row holds P79.
        QCOMPARE(tabla.modelo()->texto(79, 0), QStringLiteral("P79"));
        // Position 500 lies past the 200 records and is dropped without leaving a gap: 7 moves up
        // to row 2. The rows keep the order given, 6 before 1, and are not sorted.
        std::vector<std::size_t> posiciones = {6, 1, 500, 7};
        tabla.mostrar(filas, posiciones);
        QCOMPARE(tabla.filas(), 3);
        QCOMPARE(tabla.modelo()->texto(0, 0), QStringLiteral("P6"));
        QCOMPARE(tabla.modelo()->texto(1, 0), QStringLiteral("P1"));
        QCOMPARE(tabla.modelo()->texto(2, 0), QStringLiteral("P7"));
        // Row 2 is record 7, and 7 % 3 = 1. Row 0 is record 6, with stock 0, hence the red pill
        // below.
        QCOMPARE(tabla.modelo()->texto(2, 1), QStringLiteral("1"));
        QCOMPARE(tabla.modelo()->data(tabla.modelo()->index(0, 1), ModeloTablaLimitada::RolColor).value<QColor>(),
                 QColor(paleta::rojo));
        // Not records are skipped and do not count toward the limit.
        TablaLimitada dos(columnas(), 2);
        // "A" and "B" fill the two rows and "C" falls to the limit. Had "x" used up a place, "B"
        // would be missing.
        dos.mostrar(Json::parse(R"(["x", {"nombre":"A"}, 3, {"nombre":"B"}, {"nombre":"C"}])"));
        QCOMPARE(dos.filas(), 2);
        QCOMPARE(dos.modelo()->texto(1, 0), QStringLiteral("B"));
    }

    void sinWidgetsPorFila() {
        TablaLimitada tabla(columnas(), 80);
        pruebagui::mostrarConAncho(&tabla, 700);
        tabla.mostrar(lista(3));
        QApplication::processEvents();
        // The baseline is taken once three rows are on screen, so the table's own header, scroll
        // bars and viewport are already counted in it.
        const int conTres = widgetsDentro(tabla);
        tabla.mostrar(lista(80));
        QApplication::processEvents();
        QCOMPARE(widgetsDentro(tabla), conTres);
        // The view is as tall as all of its 80 rows plus header and horizontal scroll bar, so it
        // does not shrink to the window and scroll the rows inside itself.
        QCOMPARE(tabla.vista()->height(), tabla.vista()->horizontalHeader()->sizeHint().height() +
                                              80 * TablaLimitada::altoFila +
                                              tabla.vista()->horizontalScrollBar()->sizeHint().height() + 2);
    }

    void botonesDeAccion() {
        TablaLimitada tabla(columnas(), 80);
        tabla.mostrar(lista(4));
        pruebagui::mostrarConAncho(&tabla, 700, 500);
        QSignalSpy pulsadas(&tabla, &TablaLimitada::accionActivada);
        // Row 1 (stock 1) has both buttons; row 0 (stock 0) only "borrar".
        QCOMPARE(tabla.modelo()->acciones(1, 2).size(), 2);
        QCOMPARE(tabla.modelo()->acciones(0, 2).size(), 1);
        QWidget *viewport = tabla.vista()->viewport();
        // The arguments are row, column and button index. Index 1 is "borrar" in row 1, while the
        // same button is index 0 in row 0.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, tabla.rectAccion(1, 2, 1).center());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, tabla.rectAccion(0, 2, 0).center());
        // Beside the buttons, nothing.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, tabla.rectAccion(0, 2, 1).center());
        // Three clicks but two signals: row 0 has no second button, so the click at index 1 lands
        // on nothing.
        QCOMPARE(pulsadas.size(), 2);
        QCOMPARE(pulsadas[0][0].toString(), QStringLiteral("borrar"));
        // The signal carries the whole record, and its name proves which row was pressed.
        QCOMPARE(pulsadas[0][1].value<Json>()["nombre"].get<std::string>(), std::string("P1"));
        QCOMPARE(pulsadas[1][0].toString(), QStringLiteral("borrar"));
        QCOMPARE(pulsadas[1][1].value<Json>()["nombre"].get<std::string>(), std::string("P0"));
    }

    void sinAccionesMuestraElTexto() {
        QList<ColumnaTabla> c = columnas();
        // The list is this test's own, so replacing the callback at index 2, the actions column,
        // leaves the other tests alone.
        c[2].acciones = [](const Json &) { return QList<AccionFila>(); };
        TablaLimitada tabla(c, 80);
        tabla.mostrar(lista(1));
        QCOMPARE(tabla.modelo()->texto(0, 2), QStringLiteral("Sin acciones"));
    }

    // A tooltip label renders markup it detects: a record's name reads as written.
    void tooltipComoTexto_data() {
        QTest::addColumn<QString>("nombre");
        QTest::newRow("llano") << QStringLiteral("Paracetamol 500 mg");
        QTest::newRow("con marcado") << QStringLiteral("<b>Gasas</b> <img src=\"x.png\"> & <a href=\"x\">ver</a>");
    }
    void tooltipComoTexto() {
        QFETCH(QString, nombre);
        TablaLimitada tabla(columnas(), 80);
        tabla.mostrar(Json::array({Json{{"nombre", nombre.toStdString()}, {"stock", 1}}}));
        const QString tip = tabla.modelo()->data(tabla.modelo()->index(0, 0), Qt::ToolTipRole).toString();
        QTextDocument mostrado;
        // The same detection a tooltip label applies picks how the text is read here. An unescaped
        // name would go through setHtml and lose its tags, so the comparison below would fail.
        if (Qt::mightBeRichText(tip))
            mostrado.setHtml(tip);
        else
            mostrado.setPlainText(tip);
        QCOMPARE(mostrado.toPlainText(), nombre);
    }

    void vaciaMuestraSinResultados() {
        TablaLimitada tabla(columnas(), 80);
        pruebagui::mostrarConAncho(&tabla, 700, 400);
        tabla.mostrar(lista(0));
        QApplication::processEvents();
        // The pointer is used again after rows arrive, so the card has to be hidden then, not
        // deleted.
        auto *vacio = tabla.findChild<EmptyState *>();
        QVERIFY(vacio && vacio->isVisible());
        QCOMPARE(vacio->tituloTexto(), QStringLiteral("Sin resultados"));
        QVERIFY(!tabla.vista()->isVisible());
        tabla.mostrar(lista(2));
        QApplication::processEvents();
        QVERIFY(tabla.vista()->isVisible());
        QVERIFY(!vacio->isVisible());
    }

    // Columns that give way hide, lowest number first, only while the table
    // is narrower than its columns; the others always stay.
    void columnasCedenEspacio_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QList<int>>("ocultas");
        // Four columns of 150 need 600. At 500 column 2 goes, leaving 450; at 400 that is still
        // too wide and column 1 goes too, leaving 300. At 200 nothing more can give way.
        QTest::newRow("todas caben") << 600 << QList<int>{};
        QTest::newRow("una cede") << 500 << QList<int>{2};
        QTest::newRow("dos ceden") << 400 << QList<int>{1, 2};
        QTest::newRow("mas angosta") << 200 << QList<int>{1, 2};
    }
    void columnasCedenEspacio() {
        QFETCH(int, ancho);
        QFETCH(QList<int>, ocultas);
        auto texto = [](const Json &) { return QStringLiteral("x"); };
        QList<ColumnaTabla> cuatro{{.titulo = QStringLiteral("A"), .texto = texto, .ancho = 150},
                                   {.titulo = QStringLiteral("B"), .texto = texto, .ancho = 150, .cedeEspacio = 2},
                                   {.titulo = QStringLiteral("C"), .texto = texto, .ancho = 150, .cedeEspacio = 1},
                                   {.titulo = QStringLiteral("D"), .texto = texto, .ancho = 150}};
        TablaLimitada tabla(cuatro, 10);
        // Only A and D have no cedeEspacio: 150 + 150.
        QCOMPARE(tabla.anchoImprescindible(), 300);
        pruebagui::mostrarConAncho(&tabla, ancho, 400);
        tabla.mostrar(lista(2));
        QApplication::processEvents();
        // Columns are read only once the window really has the requested width, since the hidden
        // set depends on it.
        QTRY_COMPARE(tabla.width(), ancho);
        // Collected by rising index, so the expected list is {1, 2} although column 2 gives way
        // first.
        QList<int> vistas;
        for (int c = 0; c < 4; ++c)
            if (tabla.vista()->isColumnHidden(c))
                vistas << c;
        QCOMPARE(vistas, ocultas);
    }
};

BOTICEL_PRUEBA_MAIN(TestTablaLimitada)
#include "test_tabla_limitada.moc"
