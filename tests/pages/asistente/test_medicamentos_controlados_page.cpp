// The controlled-medicines screen: loading, the paged catalogue table with its
// pager, the filters, the layout by width, the detail dialog, and the panels
// around the table (pending validations, fractions, law and regulations).

#include "pages/asistente/controlados_paneles.h"
#include "pages/asistente/medicamentos_controlados_page.h"

#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/snack_bar.h"
#include "widgets/tabla_limitada.h"
#include "widgets/texto_recortado.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Route of the global catalogue. init() scripts an empty list for it, so a test that wants global
// entries has to script it again before opening the page.
const QString kRutaGlobal = QStringLiteral("/api/catalogo-boticel/global");

// `cuantos` base entries named "Med 01", "Med 02"... with a substance, so all
// are pharmacy items; the first five also carry the word "especial".
QByteArray baseDe(int cuantos) {
    Json medicamentos = Json::array();
    // Odd numbers get fraction IV and even ones VI, so the default 25 entries hold 13 of IV and 12
    // of VI; the filter test counts on that 13.
    for (int i = 1; i <= cuantos; ++i) {
        // The zero in front makes the order by name match the order by number ("Med 02" before
        // "Med 10"), which the tests that look for "Med 13" and "Med 25" on given pages rely on.
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        medicamentos.push_back({{"id_externo", "B-" + n},
                                {"nombre_generico", "Med " + n},
                                {"sustancia_activa", "Sustancia"},
                                {"palabras_clave_busqueda", i <= 5 ? "especial" : ""},
                                {"fraccion_control_sugerida", i % 2 ? "IV / receta" : "VI / libre"}});
    }
    return json::aBytes({{"medicamentos", medicamentos}});
}

// A product of the pharmacy that waits for validation. The confidence of 0.9 is what the panel
// later shows as 90%, and the matching substance as "Coincide: tramadol".
Json pendiente(int i) {
    return {{"nombre", "Pendiente " + std::to_string(i)},
            {"pendiente_validacion_ia", true},
            {"controlado_coincidencia", "tramadol"},
            {"confianza_ia", 0.9}};
}

QStringList textosPaginador(const MedicamentosControladosPage &p) {
    QStringList textos;
    const auto *paginador = p.findChild<QWidget *>(QStringLiteral("catalogoPaginador"));
    // A marker in place of an empty list makes a missing pager readable in the failed comparison.
    if (!paginador)
        return {QStringLiteral("<sin catalogoPaginador>")};
    // Read in layout order, so the result also proves where the arrows stand. It relies on the
    // pager's layout holding nothing but push buttons.
    for (int i = 0; i < paginador->layout()->count(); ++i) {
        const auto *boton = qobject_cast<QPushButton *>(paginador->layout()->itemAt(i)->widget());
        textos << boton->text();
    }
    return textos;
}

// Gives null when there is no such button; callers either wrap it in PRESENTE or check the pointer
// themselves, and some tests use the null to show that a button is absent.
QPushButton *boton(const QWidget *raiz, const QString &nombre) {
    return raiz->findChild<QPushButton *>(nombre);
}

QString mostrando(const MedicamentosControladosPage &p) {
    const QLabel *texto = p.findChild<QLabel *>(QStringLiteral("catalogoMostrando"));
    return texto ? texto->text() : QStringLiteral("<sin catalogoMostrando>");
}

QDialog *dialogoAbierto(const QWidget *pagina) {
    // Looks for a visible dialog, because one that has been closed can remain a child of the page
    // for a while. Null therefore means that none is open, which the tests also wait for after
    // closing one.
    for (QDialog *d : pagina->findChildren<QDialog *>(QStringLiteral("catalogoDialogo")))
        if (d->isVisible())
            return d;
    return nullptr;
}

// The label and value texts of the dialog's rows, as "label: value".
QStringList filasDialogo(const QDialog *d) {
    QStringList filas;
    // A row lacking its label or its value gives a marker instead of being skipped, so the number
    // of rows stays true and the fault shows in the text.
    for (const QWidget *fila : d->findChildren<QWidget *>(QStringLiteral("filaDialogo"))) {
        const auto *etiqueta = fila->findChild<EtiquetaRecortada *>(QStringLiteral("filaDialogoEtiqueta"));
        const auto *valor = fila->findChild<EtiquetaRecortada *>(QStringLiteral("filaDialogoValor"));
        filas << (etiqueta && valor ? etiqueta->texto() + QStringLiteral(": ") + valor->texto()
                                    : QStringLiteral("<fila sin etiqueta o valor>"));
    }
    return filas;
}

QString snack(const QWidget *pagina) {
    const SnackBar *barra = SnackBar::currentOn(pagina);
    // No bar on the page gives an empty text, so comparing with an expected message fails plainly
    // instead of crashing.
    return barra ? barra->texto() : QString();
}

} // namespace

// The catalogue shown comes from a base file written by the test and from the global list scripted
// on the server. When the base file does not exist, two entries of the program's own, Clonazepam
// and Paracetamol, take its place. The tests choose among these sources before opening the page,
// since it loads as soon as it is built.
class TestMedicamentosControladosPage final : public QObject {
    Q_OBJECT

    StandInServer server;
    // Holds the base file and is deleted with the test object, so it lasts through every test.
    QTemporaryDir carpeta;

    // Writes to the same path each time, and Truncate keeps the end of a longer earlier base from
    // remaining. A test that calls it after init() must do so before opening the page.
    void usarBase(const QByteArray &contenido) {
        const QString ruta = carpeta.filePath(QStringLiteral("base.json"));
        QFile archivo(ruta);
        QVERIFY(archivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        archivo.write(contenido);
        // Closing flushes the file; the service could otherwise read a base that is only partly
        // written.
        archivo.close();
        CatalogoMedicamentosService::_fijarRutaBase(ruta);
    }

    // Opens the page with no products at a wide size unless told otherwise. It gives null if the
    // load is not over within ten seconds, which is why callers check the result before using it.
    std::unique_ptr<MedicamentosControladosPage> abrir(const Json &productos = Json::array(), int ancho = 1280) {
        auto pagina = std::make_unique<MedicamentosControladosPage>(true, productos, QString());
        pagina->resize(ancho, 900);
        pagina->show();
        if (!QTest::qWaitFor([&pagina] { return !pagina->cargando(); }, 10000))
            return nullptr;
        // The load has ended, but the widgets built for it may still wait for their layout; sizes
        // and positions read by the tests need it done.
        QApplication::processEvents();
        return pagina;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }

    void init() {
        server.reset();
        server.on("GET", kRutaGlobal, ScriptedReply::json({{"ok", true}, {"productos", Json::array()}}));
        // The service keeps the catalogue between pages, so without this a test would see the
        // entries of the one before and its own scripted reply would never be asked for.
        CatalogoMedicamentosService::_vaciarCaches();
        usarBase(baseDe(25));
    }

    void cleanup() {
        // A test that stops halfway can leave its dialog open; it is closed here so that it does
        // not reach the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                w->close();
        // Applies to every test: this screen may read from the server but must send no writes. The
        // test of the pending decisions depends on this check.
        QVERIFY(server.writes().isEmpty());
    }

    void cargaYCache() {
        server.hold(kRutaGlobal);
        // Built by hand and not with abrir(), which would wait for the load to end; the held reply
        // keeps the page in its loading state.
        MedicamentosControladosPage pagina(true, Json::array(), QString());
        pagina.resize(1280, 900);
        pagina.show();
        QVERIFY(pagina.cargando());
        QVERIFY(PRESENTE(pagina.findChild<QWidget *>(QStringLiteral("catalogoCargando")))->isVisible());
        QVERIFY(PRESENTE(pagina.findChild<QWidget *>(QStringLiteral("avisoSeguridad")))->isVisible());
        // The body does not exist yet while loading, as opposed to being hidden, so code that
        // looks for its widgets has to wait for the load.
        QVERIFY(!pagina.findChild<QWidget *>(QStringLiteral("catalogoCuerpo")));
        // Releasing before the request has arrived would leave nothing to release, so the test
        // first waits until the server holds it.
        QTRY_COMPARE(server.heldCount(kRutaGlobal), 1);
        server.releaseAll();
        QTRY_VERIFY(!pagina.cargando());
        QVERIFY(!PRESENTE(pagina.findChild<QWidget *>(QStringLiteral("catalogoCargando")))->isVisible());
        QCOMPARE(pagina.catalogo().size(), 25);

        // A later visit has the catalogue at once, without asking again.
        MedicamentosControladosPage otra(true, Json::array(), QString());
        QVERIFY(!otra.cargando());
        QCOMPARE(otra.catalogo(), pagina.catalogo());
        // One request for two pages shows that the second took its entries from the cache, not
        // from a quick reply.
        QCOMPARE(server.count(kRutaGlobal), 1);
    }

    // The section shown again while its first load runs: the new screen
    // waits for that load; the global catalogue is asked for once.
    void volverMientrasCarga() {
        server.hold(kRutaGlobal);
        auto primera = std::make_unique<MedicamentosControladosPage>(true, Json::array(), QString());
        QTRY_COMPARE(server.heldCount(kRutaGlobal), 1);
        // The first page is destroyed while its request is still held, so the load has to live on
        // without the page that began it.
        primera.reset();
        // Answered at once should the new screen ask again.
        server.stopHolding(kRutaGlobal);
        MedicamentosControladosPage segunda(true, Json::array(), QString());
        QVERIFY(segunda.cargando());
        // Frees the reply to the first request. The second page can only finish because it waits
        // for that same load, as the final count of one confirms.
        QVERIFY(server.release(kRutaGlobal));
        QTRY_VERIFY(!segunda.cargando());
        QCOMPARE(segunda.catalogo().size(), 25);
        QCOMPARE(server.count(kRutaGlobal), 1);
    }

    void globalDemasiadoGrandeAvisa() {
        QByteArray cuerpo = "{\"ok\": true, \"productos\": [], \"relleno\": \"";
        // The filler alone is as long as the limit, so with the JSON around it the body is certain
        // to go over by a few bytes.
        cuerpo += QByteArray(CatalogoMedicamentosService::limiteCuerpoGlobal, 'x');
        cuerpo += "\"}";
        server.on("GET", kRutaGlobal, ScriptedReply::raw(200, cuerpo, "application/json"));
        auto pagina = abrir();
        QVERIFY(pagina);
        // The reply is refused as a whole but the 25 base entries stay: a failure of the global
        // list gives a warning, not an empty page.
        QCOMPARE(pagina->catalogo().size(), 25);
        QCOMPARE(snack(pagina.get()), CatalogoMedicamentosService::avisoGlobalDemasiadoGrande());
    }

    void paginasYPie() {
        auto pagina = abrir();
        QVERIFY(pagina);
        // With 12 rows a page, 25 entries make 12 + 12 + 1, hence three pages and a single row on
        // the last.
        QCOMPARE(pagina->paginas(), 3);
        QCOMPARE(pagina->tabla()->filas(), 12);
        QCOMPARE(PRESENTE(pagina->findChild<QLabel *>(QStringLiteral("catalogoFiltrados")))->text(),
                 QStringLiteral("25 filtrados"));
        QCOMPARE(mostrando(*pagina), QStringLiteral("Mostrando 1 a 12 de 25 resultados"));
        QVERIFY(!PRESENTE(boton(pagina.get(), QStringLiteral("paginaAnterior")))->isEnabled());
        QCOMPARE(textosPaginador(*pagina), (QStringList{"<", "1", "2", "3", ">"}));

        // Buttons are named from 1 while the page index starts at 0: pagina_3 leads to index 2.
        QTest::mouseClick(PRESENTE(boton(pagina.get(), QStringLiteral("pagina_3"))), Qt::LeftButton);
        QApplication::processEvents();
        QCOMPARE(pagina->tabla()->filas(), 1);
        // Column 1 holds the name. The 25th entry alone on the page shows that it starts after 24
        // entries.
        QCOMPARE(pagina->tabla()->modelo()->texto(0, 1), QStringLiteral("Med 25"));
        QCOMPARE(mostrando(*pagina), QStringLiteral("Mostrando 25 a 25 de 25 resultados"));
        QVERIFY(!PRESENTE(boton(pagina.get(), QStringLiteral("paginaSiguiente")))->isEnabled());
        QTest::mouseClick(PRESENTE(boton(pagina.get(), QStringLiteral("paginaAnterior"))), Qt::LeftButton);
        // One step back from index 2 gives index 1, whose first row is entry 1 × 12 + 1 = 13.
        QCOMPARE(pagina->paginaActual(), 1);
        QCOMPARE(pagina->tabla()->modelo()->texto(0, 1), QStringLiteral("Med 13"));
    }

    // The pager shows three numbers at most, centred on the current page and pushed inwards at
    // both ends: page 3 of 5 gives 2, 3, 4, while page 1 gives 1, 2, 3 and page 5 gives 3, 4, 5.
    void cincoPaginas_data() {
        QTest::addColumn<int>("pagina");
        QTest::addColumn<QStringList>("botones");
        QTest::newRow("primera") << 0 << QStringList{"<", "1", "2", "3", ">"};
        QTest::newRow("tercera") << 2 << QStringList{"<", "2", "3", "4", ">"};
        QTest::newRow("quinta") << 4 << QStringList{"<", "3", "4", "5", ">"};
    }
    void cincoPaginas() {
        QFETCH(int, pagina);
        QFETCH(QStringList, botones);
        // Replaces the base that init() wrote; 60 entries at 12 a page give exactly five full
        // pages.
        usarBase(baseDe(60));
        auto p = abrir();
        QVERIFY(p);
        p->irAPagina(pagina);
        QCOMPARE(textosPaginador(*p), botones);
        // The data column is an index from 0, so the button to look for carries the next number.
        const QPushButton *actual = boton(p.get(), QStringLiteral("pagina_%1").arg(pagina + 1));
        QVERIFY(actual->styleSheet().contains(QStringLiteral("background: #2563EB")));
    }

    void sinResultados() {
        auto pagina = abrir();
        QVERIFY(pagina);
        pagina->actualizarBusqueda(QStringLiteral("no existe"));
        // The range starts at 0 here, not at 1 as it would if the first row were simply worked out
        // from the page index.
        QCOMPARE(mostrando(*pagina), QStringLiteral("Mostrando 0 a 0 de 0 resultados"));
        QVERIFY(PRESENTE(pagina->findChild<QWidget *>(QStringLiteral("catalogoVacio")))->isVisible());
        QVERIFY(!pagina->tabla()->isVisible());
        // No results still make one page, so the pager keeps its button 1, with both arrows off.
        QCOMPARE(textosPaginador(*pagina), (QStringList{"<", "1", ">"}));
        QVERIFY(!PRESENTE(boton(pagina.get(), QStringLiteral("paginaAnterior")))->isEnabled());
        QVERIFY(!PRESENTE(boton(pagina.get(), QStringLiteral("paginaSiguiente")))->isEnabled());
        QVERIFY(PRESENTE(boton(pagina.get(), QStringLiteral("pagina_1")))->styleSheet().contains(QStringLiteral("#2563EB")));
    }

    void busquedaGuardaLaPagina() {
        auto pagina = abrir();
        QVERIFY(pagina);
        pagina->irAPagina(2);
        // Five entries carry the word, which is one page, so index 2 does not exist in the result.
        pagina->actualizarBusqueda(QStringLiteral("especial"));
        QCOMPARE(pagina->filtrados().size(), 5);
        // The page shown is held to what the results allow, while the page chosen is left as it
        // was. The two differ during a search, and code that pages through the list must use the
        // right one.
        QCOMPARE(pagina->paginaMostrada(), 0);
        QCOMPARE(pagina->paginaActual(), 2);
        QCOMPARE(mostrando(*pagina), QStringLiteral("Mostrando 1 a 5 de 5 resultados"));
        pagina->actualizar(Json::array(), QString());
        // With the whole catalogue listed again index 2 exists once more, and the user is back
        // where the search began.
        QCOMPARE(pagina->paginaMostrada(), 2);
        QCOMPARE(mostrando(*pagina), QStringLiteral("Mostrando 25 a 25 de 25 resultados"));
    }

    void filtrosVuelvenALaPrimera() {
        auto pagina = abrir();
        QVERIFY(pagina);
        // Starts from a page other than the first, or the return to index 0 could not be told from
        // doing nothing. A filter resets the chosen page, unlike a search.
        pagina->irAPagina(1);
        QTest::mouseClick(PRESENTE(boton(pagina.get(), QStringLiteral("fraccion_IV"))), Qt::LeftButton);
        QCOMPARE(pagina->fraccionSeleccionada(), QStringLiteral("IV"));
        QCOMPARE(pagina->paginaActual(), 0);
        // The odd numbers from 1 to 25 are 13.
        QCOMPARE(pagina->filtrados().size(), 13);
        QVERIFY(PRESENTE(boton(pagina.get(), QStringLiteral("fraccion_IV")))
                    ->styleSheet()
                    .contains(QStringLiteral("#EFF6FF")));
        // Thirteen entries make two pages, so index 1 can be reached even with the fraction filter
        // on.
        pagina->irAPagina(1);
        QTest::mouseClick(PRESENTE(boton(pagina.get(), QStringLiteral("chip_Venta libre"))), Qt::LeftButton);
        QCOMPARE(pagina->categoriaSeleccionada(), QStringLiteral("Venta libre"));
        QCOMPARE(pagina->paginaActual(), 0);
        // Both filters hold: free sale (no prescription here) and fraction IV.
        QCOMPARE(pagina->filtrados().size(), 13);
        QVERIFY(boton(pagina.get(), QStringLiteral("chip_Venta libre"))
                    ->styleSheet()
                    .contains(QStringLiteral("background: #2563EB")));
        QVERIFY(!PRESENTE(boton(pagina.get(), QStringLiteral("chip_Todos")))->styleSheet().contains(QStringLiteral("#2563EB")));
    }

    void disposicionPorAncho_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        QTest::addColumn<bool>("lado");
        QTest::addColumn<bool>("tablaAlLado");
        // The right column goes beside the table only where the table's
        // panel holds the columns that never give way.
        QTest::newRow("1440") << 1440 << 5 << true << true;
        // The rows stand on both sides of each change: 1020 and 1019 for five or three metric
        // columns and for the panels side by side, 720 and 719 for three or two columns.
        QTest::newRow("1020") << 1020 << 5 << true << false;
        QTest::newRow("1019") << 1019 << 3 << false << false;
        QTest::newRow("720") << 720 << 3 << false << false;
        QTest::newRow("719") << 719 << 2 << false << false;
    }
    void disposicionPorAncho() {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        QFETCH(bool, lado);
        QFETCH(bool, tablaAlLado);
        auto pagina = abrir(Json::array(), ancho);
        QVERIFY(pagina);
        // A layout with a larger minimum width would keep the window from shrinking to the size
        // asked for, and the checks below would then speak of another width.
        QTRY_COMPARE(pagina->width(), ancho);
        auto *rejilla = pagina->findChild<QWidget *>(QStringLiteral("catalogoRejillaMetricas"));
        QVERIFY(rejilla);
        // The cast is not checked, so the metrics grid has to keep a CuadriculaAdaptable as its
        // layout.
        QCOMPARE(static_cast<CuadriculaAdaptable *>(rejilla->layout())->columnas(), columnas);
        QCOMPARE(rejilla->findChildren<QWidget *>(QStringLiteral("metricaCatalogo")).size(), 5);
        const QWidget *raiz = pagina.get();
        // Each rectangle is taken in the page's own coordinates, as the panels may have different
        // parents and their plain geometry could not be compared.
        const QRect tabla = pruebagui::rectEn(pagina->findChild<QWidget *>(QStringLiteral("panelListado")), raiz);
        const QRect derecha =
            pruebagui::rectEn(pagina->findChild<QWidget *>(QStringLiteral("catalogoColumnaDerecha")), raiz);
        const QRect info = pruebagui::rectEn(pagina->findChild<QWidget *>(QStringLiteral("panelInformacion")), raiz);
        const QRect normativa = pruebagui::rectEn(pagina->findChild<QWidget *>(QStringLiteral("panelNormativa")), raiz);
        // Equal tops mean side by side; when stacked, the right column has to begin below the
        // table's bottom. Both checks are needed, since tops that merely differ could still
        // overlap.
        QCOMPARE(tabla.top() == derecha.top(), tablaAlLado);
        QCOMPARE(derecha.top() > tabla.bottom(), !tablaAlLado);
        QCOMPARE(info.top() == normativa.top(), lado);
        QCOMPARE(normativa.top() > info.bottom(), !lado);
        if (tablaAlLado)
            QVERIFY(tabla.width() > 2 * derecha.width());
    }

    void fichaDelMedicamento() {
        // A path that does not exist makes the service fall back on its own two entries, so with
        // the global one there are three rows, ordered by name across both sources.
        CatalogoMedicamentosService::_fijarRutaBase(carpeta.filePath(QStringLiteral("no-existe.json")));
        server.on("GET", kRutaGlobal,
                  ScriptedReply::json({{"ok", true},
                                       {"productos", Json::array({{{"id_publico", "G-1"},
                                                                   {"nombre", "Amoxil"},
                                                                   {"principio_activo", "Amoxicilina"},
                                                                   {"laboratorio", "GSK"},
                                                                   {"fuente", "Alta de soporte"}}})}}));
        auto pagina = abrir();
        QVERIFY(pagina);
        dashboard::TablaLimitada *t = pagina->tabla();
        QCOMPARE(t->filas(), 3);
        QCOMPARE(t->modelo()->texto(0, 1), QStringLiteral("Amoxil"));
        // Column 6 names the source, 7 the fraction, 8 whether a prescription is needed and 10 the
        // state. A column added before these shifts the numbers here and in the tests below.
        QCOMPARE(t->modelo()->texto(0, 6), QStringLiteral("Global"));
        QCOMPARE(t->modelo()->texto(1, 1), QStringLiteral("Clonazepam"));
        QCOMPARE(t->modelo()->texto(1, 7), QStringLiteral("IV"));
        QCOMPARE(t->modelo()->texto(1, 8), QStringLiteral("Si"));
        QCOMPARE(t->modelo()->texto(1, 10), QStringLiteral("Pendiente Validacion Sanitaria"));
        // Without a picture: blue picture icon for a global entry, slate medicine for a base one.
        const auto &foto = t->modelo()->columnas().first();
        QCOMPARE(foto.sinImagen(t->modelo()->registro(0)).first, iconos::imagen);
        QCOMPARE(foto.sinImagen(t->modelo()->registro(1)).first, iconos::medicamento);

        // The base entry: no laboratory row, "Por completar", nothing to copy.
        const int columnaAcciones = static_cast<int>(t->modelo()->columnas().size()) - 1;
        // With this many columns the last one may lie outside the view; a click lands on the
        // button only once the cell has been scrolled into it.
        t->vista()->scrollTo(t->modelo()->index(1, columnaAcciones));
        // The action is painted in the cell and is no widget, so the click goes to the viewport at
        // the centre of its rectangle.
        QTest::mouseClick(t->vista()->viewport(), Qt::LeftButton, {}, t->rectAccion(1, columnaAcciones, 0).center());
        QTRY_VERIFY(dialogoAbierto(pagina.get()));
        QDialog *d = dialogoAbierto(pagina.get());
        const QStringList filas = filasDialogo(d);
        // The origin comes first in the dialog, and the base entry's wording is also used for the
        // program's own entries.
        QCOMPARE(filas.first(), QStringLiteral("Origen: Catalogo base"));
        QVERIFY(!filas.join('|').contains(QStringLiteral("Laboratorio")));
        QVERIFY(filas.contains(QStringLiteral("Fraccion: IV / receta - validar")));
        QVERIFY(filas.contains(QStringLiteral("Controlado: Si")));
        QVERIFY(filas.contains(QStringLiteral("Estado: Pendiente Validacion Sanitaria")));
        QVERIFY(filas.contains(QStringLiteral("Via: Oral")));
        QVERIFY(!PRESENTE(boton(d, QStringLiteral("copiarFuente")))->isEnabled());
        QTest::mouseClick(PRESENTE(boton(d, QStringLiteral("dialogoCerrar"))), Qt::LeftButton);
        // Waits until the first dialog is gone, or dialogoAbierto() could return it in place of
        // the one opened next.
        QTRY_VERIFY(!dialogoAbierto(pagina.get()));

        t->vista()->scrollTo(t->modelo()->index(0, columnaAcciones));
        QTest::mouseClick(t->vista()->viewport(), Qt::LeftButton, {}, t->rectAccion(0, columnaAcciones, 0).center());
        QTRY_VERIFY(dialogoAbierto(pagina.get()));
        d = dialogoAbierto(pagina.get());
        QCOMPARE(filasDialogo(d).first(), QStringLiteral("Origen: Catalogo global aprobado"));
        QVERIFY(filasDialogo(d).contains(QStringLiteral("Laboratorio: GSK")));
        // Nothing was given for this field, yet the row stays with "Por completar"; a missing
        // laboratory, by contrast, drops its row, as the other dialog shows.
        QVERIFY(filasDialogo(d).contains(QStringLiteral("Via: Por completar")));
        QTest::mouseClick(PRESENTE(boton(d, QStringLiteral("copiarFuente"))), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Alta de soporte"));
        // The message belongs to the page, not to the dialog, and copying leaves the dialog open.
        QCOMPARE(snack(pagina.get()), QStringLiteral("Fuente copiada."));
        QVERIFY(dialogoAbierto(pagina.get()));
    }

    void pendientes_data() {
        QTest::addColumn<int>("cuantos");
        QTest::addColumn<int>("listados");
        QTest::newRow("ninguno") << 0 << 0;
        // Ten products wait but the panel lists eight, its limit; two more than the limit are
        // enough to show the cut.
        QTest::newRow("diez") << 10 << 8;
    }
    void pendientes() {
        QFETCH(int, cuantos);
        QFETCH(int, listados);
        // A product without the pending flag is there in both rows, so "ninguno" also shows that
        // such a product is not listed.
        Json productos = Json::array({{{"nombre", "Sin marca"}}});
        for (int i = 0; i < cuantos; ++i)
            productos.push_back(pendiente(i));
        auto pagina = abrir(productos);
        QVERIFY(pagina);
        auto *panel = pagina->findChild<QWidget *>(QStringLiteral("panelPendientes"));
        QVERIFY(panel);
        // The count gives the rows listed, not all that wait: with ten pending it reads 8.
        QCOMPARE(PRESENTE(panel->findChild<QLabel *>(QStringLiteral("pendientesCuenta")))->text(), QString::number(listados));
        QCOMPARE(panel->findChildren<QWidget *>(QStringLiteral("filaPendiente")).size(), listados);
        // The empty notice and the button to see all exclude each other: the first exists with no
        // rows, the second with at least one.
        QCOMPARE(panel->findChild<QWidget *>(QStringLiteral("sinPendientesIa")) != nullptr, listados == 0);
        QCOMPARE(boton(panel, QStringLiteral("pendientesVerTodos")) != nullptr, listados > 0);
        // The rest works on the first row, which does not exist in the "ninguno" case.
        if (listados == 0)
            return;
        const QWidget *fila = panel->findChildren<QWidget *>(QStringLiteral("filaPendiente")).first();
        QCOMPARE(PRESENTE(fila->findChild<EtiquetaRecortada *>(QStringLiteral("pendienteCoincide")))->texto(),
                 QStringLiteral("Coincide: tramadol"));
        QCOMPARE(PRESENTE(fila->findChild<QLabel *>(QStringLiteral("pendienteConfianza")))->text(), QStringLiteral("90%"));
        // No route takes the decision: the message says it is not recorded,
        // nothing is sent (see cleanup) and the row stays.
        QTest::mouseClick(PRESENTE(boton(fila, QStringLiteral("pendienteAprobar"))), Qt::LeftButton);
        QCOMPARE(snack(pagina.get()), MedicamentosControladosPage::textoDecisionPendiente());
        QVERIFY(snack(pagina.get()).contains(QStringLiteral("aun no se registra")));
        // Takes the first message away, so that the same text after the second click must come
        // from that click.
        SnackBar::currentOn(pagina.get())->dismiss();
        QTest::mouseClick(PRESENTE(boton(fila, QStringLiteral("pendienteRechazar"))), Qt::LeftButton);
        QCOMPARE(snack(pagina.get()), MedicamentosControladosPage::textoDecisionPendiente());
        // The limit of eight is already in the figures, not just in the panel that draws them, and
        // neither decision takes an entry out.
        QCOMPARE(pagina->metricas().pendientesIa.size(), 8);
        QCOMPARE(panel->findChildren<QWidget *>(QStringLiteral("filaPendiente")).size(), listados);

        QTest::mouseClick(PRESENTE(boton(panel, QStringLiteral("pendientesVerTodos"))), Qt::LeftButton);
        QTRY_VERIFY(dialogoAbierto(pagina.get()));
        QDialog *d = dialogoAbierto(pagina.get());
        QCOMPARE(d->windowTitle(), QStringLiteral("Pendientes de validacion IA"));
        // The dialog explains the use of the panel in two rows; it does not list the eight
        // products.
        QCOMPARE(filasDialogo(d).size(), 2);
        QVERIFY(filasDialogo(d).first().startsWith(QStringLiteral("Uso: Aqui apareceran")));
    }

    // Global entries name no fraction: a controlled one without the
    // prescription flag and an antibiotic are shown as still to validate,
    // needing a prescription, in the rows, the fraction buttons, the chip
    // and the chart alike.
    void controladosGlobalesSinFraccion() {
        // Without a base file the list is the two global entries and the program's own two, few
        // enough to be compared row by row.
        CatalogoMedicamentosService::_fijarRutaBase(carpeta.filePath(QStringLiteral("no-existe.json")));
        server.on("GET", kRutaGlobal,
                  ScriptedReply::json({{"ok", true},
                                       {"productos", Json::array({{{"id_publico", "GLB-0016"},
                                                                   {"nombre", "Metilfenidato 10 mg"},
                                                                   {"principio_activo", "Metilfenidato"},
                                                                   {"categoria", "Psicotropico"},
                                                                   {"es_controlado", true}},
                                                                  {{"id_publico", "GLB-0013"},
                                                                   {"nombre", "Amoxicilina 500 mg"},
                                                                   {"principio_activo", "Amoxicilina"},
                                                                   {"categoria", "Antibioticos"}}})}}));
        auto pagina = abrir();
        QVERIFY(pagina);
        dashboard::TablaLimitada *t = pagina->tabla();
        QVERIFY(t);
        // Reads the table afresh at each call, so the same helper serves after every filter. Each
        // row gives name, fraction, prescription needed and controlled: "Validar|Si|No" is an
        // antibiotic that needs a prescription but is not controlled.
        auto filas = [t] {
            QStringList vistas;
            for (int i = 0; i < t->filas(); ++i)
                vistas << t->modelo()->texto(i, 1) + QLatin1Char('|') + t->modelo()->texto(i, 7) + QLatin1Char('|') +
                              t->modelo()->texto(i, 8) + QLatin1Char('|') + t->modelo()->texto(i, 9);
            return vistas;
        };
        QCOMPARE(filas(), (QStringList{"Amoxicilina 500 mg|Validar|Si|No", "Clonazepam|IV|Si|Si",
                                       "Metilfenidato 10 mg|Validar|Si|Si", "Paracetamol|VI|No|No"}));

        QPushButton *vi = boton(pagina.get(), QStringLiteral("fraccion_VI"));
        QVERIFY(vi);
        QTest::mouseClick(vi, Qt::LeftButton);
        // The two entries still to validate must not pass as free sale under VI, which would hide
        // that they need a prescription.
        QCOMPARE(filas(), (QStringList{"Paracetamol|VI|No|No"}));
        // The fraction filter and the chips hold together, so it is set back first; left on VI,
        // the next check would find no rows.
        QPushButton *todas = boton(pagina.get(), QStringLiteral("fraccion_Todas"));
        QVERIFY(todas);
        QTest::mouseClick(todas, Qt::LeftButton);

        QPushButton *receta = boton(pagina.get(), QStringLiteral("chip_Requiere receta"));
        QVERIFY(receta);
        QTest::mouseClick(receta, Qt::LeftButton);
        // Three of the four: the two global entries and Clonazepam. Naming the one left out is
        // enough to tell which they are.
        QCOMPARE(filas().size(), 3);
        QVERIFY(!filas().join(QLatin1Char(' ')).contains(QStringLiteral("Paracetamol")));
        QPushButton *libre = boton(pagina.get(), QStringLiteral("chip_Venta libre"));
        QVERIFY(libre);
        // Choosing this chip replaces the one before, so no reset is needed between the two.
        QTest::mouseClick(libre, Qt::LeftButton);
        QCOMPARE(filas(), (QStringList{"Paracetamol|VI|No|No"}));

        QStringList leyenda;
        for (const QWidget *linea : pagina->findChildren<QWidget *>(QStringLiteral("leyendaFraccion"))) {
            const auto *etiqueta = linea->findChild<EtiquetaRecortada *>(QStringLiteral("leyendaEtiqueta"));
            const auto *cantidad = linea->findChild<QLabel *>(QStringLiteral("leyendaCantidad"));
            QVERIFY(etiqueta && cantidad);
            leyenda << etiqueta->texto() + QLatin1Char('=') + cantidad->text();
        }
        // The entries still to validate have a line of their own, so the legend adds up to the
        // four in the catalogue: 1 + 1 + 2.
        QCOMPARE(leyenda, (QStringList{"Fraccion I=0", "Fraccion II=0", "Fraccion III=0", "Fraccion IV=1",
                                       "Fraccion V=0", "Fraccion VI=1", "Fraccion por validar=2"}));
        // The totals agree with the chips above, 3 with a prescription and 1 without, and together
        // they cover all four entries.
        QCOMPARE(pagina->metricas().totalRequierenReceta, 3);
        QCOMPARE(pagina->metricas().totalVentaLibre, 1);
    }

    void fraccionesConLasIntegradas() {
        // The global list stays empty as init() left it, so only the program's own two entries
        // remain.
        CatalogoMedicamentosService::_fijarRutaBase(carpeta.filePath(QStringLiteral("no-existe.json")));
        auto pagina = abrir();
        QVERIFY(pagina);
        const auto *dona = pagina->findChild<controlados::DonutChart *>();
        QVERIFY(dona);
        // The centre of the chart gives the total of entries, here one of fraction IV and one of
        // VI.
        QCOMPARE(dona->textoCentro(), QStringLiteral("2"));
        // The arcs follow the order of the legend, so index 3 is fraction IV and index 5 is VI;
        // with one entry each they have to be equal.
        QCOMPARE(dona->arcos()[3].barrido, dona->arcos()[5].barrido);
        // Two arcs of zero would be equal as well; this makes sure that they are really drawn.
        QVERIFY(dona->arcos()[3].barrido > 3.0);
        QStringList leyenda;
        for (const QWidget *linea : pagina->findChildren<QWidget *>(QStringLiteral("leyendaFraccion")))
            leyenda << PRESENTE(linea->findChild<EtiquetaRecortada *>(QStringLiteral("leyendaEtiqueta")))->texto() +
                           QLatin1Char('=') + PRESENTE(linea->findChild<QLabel *>(QStringLiteral("leyendaCantidad")))->text();
        // Six lines and no "Fraccion por validar": that line appears when some entry has no
        // fraction, while the six fractions are listed even at 0.
        QCOMPARE(leyenda, (QStringList{"Fraccion I=0", "Fraccion II=0", "Fraccion III=0", "Fraccion IV=1",
                                       "Fraccion V=0", "Fraccion VI=1"}));
        QCOMPARE(pagina->metricas().totalVentaLibre, 1);
    }

    void leyYNormativa() {
        auto pagina = abrir();
        QVERIFY(pagina);
        QTest::mouseClick(PRESENTE(boton(pagina.get(), QStringLiteral("verLeyGeneral"))), Qt::LeftButton);
        QTRY_VERIFY(dialogoAbierto(pagina.get()));
        QDialog *d = dialogoAbierto(pagina.get());
        QCOMPARE(d->windowTitle(), QStringLiteral("Ley General de Salud"));
        QTest::mouseClick(PRESENTE(boton(d, QStringLiteral("copiarLiga"))), Qt::LeftButton);
        // Compared with the constant the page uses, so this shows that the right one of the page's
        // links was copied.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(controlados::ligaLeyGeneral));
        // The ending is written out because the comparison above would hold for any value of the
        // constant.
        QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("/LeyesBiblio/pdf/LGS.pdf")));
        QCOMPARE(snack(pagina.get()), QStringLiteral("Liga de Ley General de Salud copiada."));
        // Copying must not close the dialog; the user closes it with its own button.
        QVERIFY(d->isVisible());
        QTest::mouseClick(PRESENTE(boton(d, QStringLiteral("dialogoCerrar"))), Qt::LeftButton);
        // Both dialogs share one object name, so the first has to be gone before the second is
        // looked for.
        QTRY_VERIFY(!dialogoAbierto(pagina.get()));

        QTest::mouseClick(PRESENTE(boton(pagina.get(), QStringLiteral("verNormativa"))), Qt::LeftButton);
        QTRY_VERIFY(dialogoAbierto(pagina.get()));
        d = dialogoAbierto(pagina.get());
        QCOMPARE(d->windowTitle(), QStringLiteral("Normativa aplicable"));
        // The dialog has four rows while the panel on the page has three entries, so the two
        // counts are checked apart and need not change together.
        QCOMPARE(filasDialogo(d).size(), 4);
        QVERIFY(filasDialogo(d).at(2).startsWith(QStringLiteral("COFEPRIS: ")));
        QCOMPARE(PRESENTE(pagina->findChild<QWidget *>(QStringLiteral("panelNormativa")))
                     ->findChildren<QWidget *>(QStringLiteral("entradaNormativa"))
                     .size(),
                 3);
    }
};

BOTICEL_PRUEBA_MAIN(TestMedicamentosControladosPage)
#include "test_medicamentos_controlados_page.moc"
