// The medicines reference catalogue: the two source formats, the load-time
// classification, the loaders against the stand-in server with their one
// cache per process, and the query-time filter, order and counts.

#include "services/medicamentos/catalogo_medicamentos_service.h"

#include "core/app_config.h"
#include "services/medicamentos/medicamentos_controlados_service.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kRutaGlobal = QStringLiteral("/api/catalogo-boticel/global");

// The name doubles as active substance, which is enough for the entry to count as a pharmacy item.
// A test that wants a grocery has to remove that field.
Json entradaBase(const char *id, const char *nombre) {
    return Json{{"id_externo", id}, {"nombre_generico", nombre}, {"sustancia_activa", nombre}};
}

// The same idea for the global format, where the active substance is called "principio_activo";
// the two sources share hardly any field names.
Json productoGlobal(const char *idPublico, const char *nombre) {
    return Json{
        {"id_publico", idPublico}, {"nombre", nombre}, {"principio_activo", nombre}, {"categoria", "Analgesicos"}};
}

// Everything but id and name keeps its default, so the entry is neither controlled nor on
// prescription until a test says so.
CatalogoMedicamento entrada(const QString &id, const QString &nombre) {
    CatalogoMedicamento e;
    e.id = id;
    e.nombre = nombre;
    return e;
}

// Keeps the order of the list, so comparing ids checks the order as well as the contents.
QStringList ids(const ListaCatalogo &lista) {
    QStringList salida;
    for (const CatalogoMedicamento &e : lista)
        salida << e.id;
    return salida;
}

// A valid reply padded to `largo` bytes.
QByteArray globalDeLargo(qint64 largo) {
    QByteArray cuerpo = R"({"ok": true, "productos": [{"id_publico": "G-1", "nombre": "Uno",)"
                        R"( "principio_activo": "Uno"}], "relleno": ")";
    // Closes the text of "relleno" and the object, so the padded body is still valid JSON and its
    // length is the only thing that can get it refused.
    const QByteArray cierre = "\"}";
    // The filler is what remains of `largo` after the opening and closing parts, so the body is
    // exactly `largo` bytes long. `largo` has to be at least as long as those two parts.
    cuerpo += QByteArray(largo - cuerpo.size() - cierre.size(), 'x');
    cuerpo += cierre;
    return cuerpo;
}

} // namespace

// The service keeps its lists per process, not per object, so the tests would see each other's
// data; init() empties the caches before each one. A test that wants its own base sets the path
// before its first load.
class TestCatalogoMedicamentos final : public QObject {
    Q_OBJECT

    StandInServer server;
    // Holds the base files written by the tests and is deleted with this object.
    QTemporaryDir carpeta;

    // Writes a base file and gives its path. Each call replaces the same file, truncated first so
    // that a shorter text leaves no tail of the longer one. The file is closed as the function
    // returns, so the contents are on disk before the service opens the path.
    QString escribirBase(const QByteArray &contenido) {
        const QString ruta = carpeta.filePath(QStringLiteral("base.json"));
        QFile archivo(ruta);
        archivo.open(QIODevice::WriteOnly | QIODevice::Truncate);
        archivo.write(contenido);
        return ruta;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }

    void init() {
        // Set again for each test because globalSinServidor points the program at a server that is
        // off.
        testenv::usarServidor(server);
        server.reset();
        // An empty path means the base shipped with the program, as baseDelPrograma relies on.
        CatalogoMedicamentosService::_fijarRutaBase(QString());
        CatalogoMedicamentosService::_vaciarCaches();
    }

    void normalizarYSi_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<bool>("si");
        // Lower case, accents folded, signs turned into blanks, runs of blanks made one and the
        // ends trimmed: "  Ácido Fólico/5 mg " becomes "acido folico 5 mg".
        QTest::newRow("acentos y signos") << QStringLiteral("  Ácido Fólico/5 mg ") << "acido folico 5 mg" << false;
        QTest::newRow("si acentuado") << QStringLiteral("Sí") << "si" << true;
        // Only the start has to say yes, so a "si" followed by a remark such as "validar" still
        // counts.
        QTest::newRow("si con mas palabras") << QStringLiteral("SI - validar") << "si validar" << true;
        QTest::newRow("si coma") << QStringLiteral("Sí, validar") << "si validar" << true;
        QTest::newRow("true") << "true"
                              << "true" << true;
        QTest::newRow("uno") << "1"
                             << "1" << true;
        QTest::newRow("no") << "No"
                            << "no" << false;
        // Begins with the letters "si", but its first word is "sin": the yes is looked for as a
        // word, not as a prefix.
        QTest::newRow("sin receta") << "sin receta"
                                    << "sin receta" << false;
        QTest::newRow("vacio") << ""
                               << "" << false;
        // The ç and the ß are not folded to plain letters but become blanks, which splits the
        // words: "fa ade stra e".
        QTest::newRow("letras sin pliegue") << QStringLiteral("Façade Straße") << "fa ade stra e" << false;
    }
    void normalizarYSi() {
        QFETCH(QString, texto);
        QFETCH(QString, normal);
        QFETCH(bool, si);
        QCOMPARE(CatalogoMedicamentosService::normalizar(texto), normal);
        QCOMPARE(CatalogoMedicamentosService::_esSi(texto), si);
    }

    // The short fraction comes from the text of `fraccion` first. If no fraction is named there,
    // the two flags decide between "Validar" and the default "VI".
    void derivados_data() {
        QTest::addColumn<QString>("fraccion");
        QTest::addColumn<bool>("receta");
        QTest::addColumn<bool>("controlado");
        QTest::addColumn<QString>("corta");
        // Takes the texts as UTF-8 and keeps each row on one line; the order of the arguments is
        // that of the columns.
        auto fila = [](const char *nombreFila, const char *fraccion, bool receta, bool controlado, const char *corta) {
            QTest::newRow(nombreFila) << QString::fromUtf8(fraccion) << receta << controlado
                                      << QString::fromUtf8(corta);
        };
        fila("IV", "IV / receta - validar", true, false, "IV");
        // Neither names a fraction: never read as free sale.
        fila("controlado global", "Controlado - validar fraccion", true, true, "Validar");
        // The controlled flag alone is enough to keep the entry away from "VI", even with the
        // prescription flag off.
        fila("controlado sin receta", "Controlado - validar fraccion", false, true, "Validar");
        fila("receta global", "Receta - validar fraccion", true, false, "Validar");
        fila("libre global", "VI / venta libre - validar", false, false, "VI");
        // No text and no flag falls back to "VI", free sale; the next row differs only in the
        // prescription flag and gives "Validar" instead.
        fila("vacia", "", false, false, "VI");
        fila("vacia con receta", "", true, false, "Validar");
        // Two fractions in one text give a single answer, and lower case is read like upper case.
        fila("ii/iii", "ii/iii", false, false, "II");
        // The fraction need not come first in the text, and "III" is read whole, not as the "I" or
        // "II" it starts with.
        fila("III completa", "Fraccion III", true, true, "III");
        // The letters inside "via" and "intravenosa" name no fraction, so this is the default "VI"
        // and not an "I" picked out of a word.
        fila("i dentro de palabra", "via intravenosa", false, false, "VI");
        fila("V", "V / venta en farmacia", false, false, "V");
        fila("I sola", "I / receta especial", true, true, "I");
    }
    void derivados() {
        QFETCH(QString, fraccion);
        QFETCH(bool, receta);
        QFETCH(bool, controlado);
        QFETCH(QString, corta);
        // The fields are set by hand, without the loaders, so that a controlled entry with no
        // prescription flag can be tried; fromJson and fromGlobal turn that flag on for a
        // controlled one.
        CatalogoMedicamento e;
        e.fraccion = fraccion;
        e.requiereReceta = receta;
        e.controlado = controlado;
        QCOMPARE(e.fraccionCorta(), corta);
    }

    void estadoYNombre() {
        CatalogoMedicamento e;
        // An entry with no review state reads as pending.
        QCOMPARE(e.estadoLabel(), QStringLiteral("Pendiente"));
        e.estadoRevision = QStringLiteral("global_sin_foto_aprobada");
        QCOMPARE(e.estadoLabel(), QStringLiteral("Global Sin Foto Aprobada"));
        // Outer blanks go and two underscores in a row leave one blank, not two.
        e.estadoRevision = QStringLiteral("  global__aprobado  ");
        QCOMPARE(e.estadoLabel(), QStringLiteral("Global Aprobado"));
        // Only the first letter of each word is raised and the rest stays as it came, so the
        // capital S in the middle survives.
        e.estadoRevision = QStringLiteral("pendiente_validacionSanitaria");
        QCOMPARE(e.estadoLabel(), QStringLiteral("Pendiente ValidacionSanitaria"));

        // The fields are filled from the weakest to the strongest: the id shows only while nothing
        // else is there, the substance replaces it, and the name beats both.
        e.id = QStringLiteral("X-1");
        QCOMPARE(e.nombrePrincipal(), QStringLiteral("X-1"));
        e.sustancia = QStringLiteral("Sustancia");
        QCOMPARE(e.nombrePrincipal(), QStringLiteral("Sustancia"));
        e.nombre = QStringLiteral("Nombre");
        QCOMPARE(e.nombrePrincipal(), QStringLiteral("Nombre"));
    }

    void desdeBase() {
        // A record with awkward values on purpose: blanks around the id, numbers where text is
        // expected, a yes with a remark, and a null.
        const Json mapa = {{"id_externo", " B-1 "},
                           {"grupo_base", "Infecciones"},
                           {"nombre_generico", "Amikacina"},
                           {"sustancia_activa", 500},
                           {"concentracion", 2.5},
                           {"categoria_terapeutica", "Inyectables"},
                           {"requiere_receta_sugerido", "No"},
                           {"es_controlado_sugerido", "Sí, validar"},
                           {"fraccion_control_sugerida", "IV / receta"},
                           {"descripcion_base", "Aminoglucosido antibiótico"},
                           {"observaciones", "no se guarda"},
                           {"fuente_principal", "Fuente"},
                           {"estado_revision", nullptr}};
        const CatalogoMedicamento e = CatalogoMedicamento::fromJson(mapa);
        QCOMPARE(e.id, QStringLiteral("B-1"));
        // A JSON number is turned into text, 500 into "500" and 2.5 into "2.5", not dropped as a
        // wrong type.
        QCOMPARE(e.sustancia, QStringLiteral("500"));
        QCOMPARE(e.concentracion, QStringLiteral("2.5"));
        // "No" loses to the antibiotic word of the description.
        QVERIFY(e.requiereReceta);
        // "Sí, validar" counts as a yes, by the rule that normalizarYSi checks.
        QVERIFY(e.controlado);
        // A null becomes an empty text, which estadoLabel() then shows as "Pendiente".
        QCOMPARE(e.estadoRevision, QString());
        QCOMPARE(e.fuente, QStringLiteral("Fuente"));
        QCOMPARE(e.origen, QStringLiteral("base"));
        // These fields belong to the global format and stay empty for a base entry.
        QVERIFY(e.nombreGlobal.isEmpty() && e.laboratorio.isEmpty() && e.imagenUrl.isEmpty());

        // An empty record is read without throwing and comes out with an empty id; the base loader
        // drops entries like that.
        const CatalogoMedicamento vacia = CatalogoMedicamento::fromJson(Json::object());
        QVERIFY(vacia.id.isEmpty());
        QVERIFY(!vacia.requiereReceta && !vacia.controlado);

        // Controlled, said to need no prescription: it needs one.
        const CatalogoMedicamento controlado =
            CatalogoMedicamento::fromJson({{"id_externo", "B-2"},
                                           {"nombre_generico", "Metilfenidato"},
                                           {"requiere_receta_sugerido", "No"},
                                           {"es_controlado_sugerido", "Si"},
                                           {"fraccion_control_sugerida", "II / receta retenida"}});
        QVERIFY(controlado.controlado);
        QVERIFY(controlado.requiereReceta);
        QCOMPARE(controlado.fraccionCorta(), QStringLiteral("II"));
    }

    void desdeGlobal() {
        // Flags in the wrong type ("true" as text, 1 as a number) and several empty texts, to show
        // what each one falls back to.
        const Json mapa = {{"id", 57},
                           {"id_publico", ""},
                           {"nombre", "Tempra"},
                           {"marca", "Tempra"},
                           {"principio_activo", "Paracetamol"},
                           {"presentacion", "500 mg caja 20"},
                           {"unidad", ""},
                           {"categoria", "Analgesicos"},
                           {"codigo", "C-9"},
                           {"codigo_barras", ""},
                           {"laboratorio", "Lab"},
                           {"requiere_receta", "true"},
                           {"es_controlado", 1},
                           {"imagen_aprobada", "true"},
                           {"imagen_url", "/uploads/tempra.png"}};
        const CatalogoMedicamento e = CatalogoMedicamento::fromGlobal(mapa);
        // "id_publico" is empty, so the id is built from the prefix and the internal number: 57
        // gives GLOBAL-57.
        QCOMPARE(e.id, QStringLiteral("GLOBAL-57"));
        QCOMPARE(e.concentracion, QStringLiteral("500 mg caja 20"));
        // "unidad" is empty, so the form falls back to the presentation, which also fills the
        // concentration. Further down, with a "Tableta" there, the form is that unit.
        QCOMPARE(e.forma, QStringLiteral("500 mg caja 20"));
        // In this format only a JSON true counts as yes, so the text "true" and the number 1 leave
        // both flags off. The base format differs: it reads words such as "Si".
        QVERIFY(!e.requiereReceta);
        QVERIFY(!e.controlado);
        QCOMPARE(e.fraccion, QStringLiteral("VI / venta libre - validar"));
        // The same strictness for the photo: "true" as text is no approval.
        QCOMPARE(e.estadoRevision, QStringLiteral("global_sin_foto_aprobada"));
        // The filled fields are joined with one blank. The empty unit and barcode leave no gap,
        // name and brand are both kept though equal, and the laboratory is not among them.
        QCOMPARE(e.palabrasClave, QStringLiteral("Tempra Tempra Paracetamol 500 mg caja 20 Analgesicos C-9"));
        QCOMPARE(e.fuente, QStringLiteral("Catalogo global Boticel"));
        QCOMPARE(e.tipo, QStringLiteral("Catalogo global"));
        // The image comes as a path on the server, and the base address is put before it.
        QCOMPARE(e.imagenUrl, AppConfig::baseUrl() + QStringLiteral("/uploads/tempra.png"));
        QCOMPARE(e.origen, QStringLiteral("global"));

        // A copy with real booleans and the empty fields filled, to take the other branch of each
        // choice above.
        Json otro = mapa;
        otro["requiere_receta"] = true;
        otro["imagen_aprobada"] = true;
        otro["codigo_barras"] = "750100";
        otro["unidad"] = "Tableta";
        otro["imagen_url"] = "";
        const CatalogoMedicamento receta = CatalogoMedicamento::fromGlobal(otro);
        QVERIFY(receta.requiereReceta);
        QCOMPARE(receta.fraccion, QStringLiteral("Receta - validar fraccion"));
        QCOMPARE(receta.estadoRevision, QStringLiteral("global_aprobado"));
        QCOMPARE(receta.forma, QStringLiteral("Tableta"));
        // The barcode, now present, goes last.
        QVERIFY(receta.palabrasClave.endsWith(QStringLiteral(" 750100")));
        // An empty image path stays empty; the base address alone would look like an image.
        QVERIFY(receta.imagenUrl.isEmpty());

        // `otro` keeps the changes made above, so the photo, the barcode and the unit are still
        // set here.
        otro["es_controlado"] = true;
        otro["descripcion"] = "Uso antimicrobiano";
        otro["requiere_receta"] = false;
        const CatalogoMedicamento controlado = CatalogoMedicamento::fromGlobal(otro);
        // Two reasons at once for the prescription, the controlled flag and the antimicrobial
        // word; the entry further down has the flag alone.
        QVERIFY(controlado.requiereReceta);
        // For an entry that is both controlled and on prescription, the controlled text is the one
        // chosen.
        QCOMPARE(controlado.fraccion, QStringLiteral("Controlado - validar fraccion"));
        QCOMPARE(controlado.fraccionCorta(), CatalogoMedicamento::fraccionPorValidar);
        QCOMPARE(receta.fraccionCorta(), CatalogoMedicamento::fraccionPorValidar);
        QCOMPARE(e.fraccionCorta(), QStringLiteral("VI"));

        // Controlled without "requiere_receta" nor an antibiotic word: it
        // still needs a prescription, and is no free sale in any view.
        const CatalogoMedicamento metilfenidato =
            CatalogoMedicamento::fromGlobal({{"id_publico", "GLB-0016"},
                                             {"nombre", "Metilfenidato 10 mg"},
                                             {"principio_activo", "Metilfenidato"},
                                             {"categoria", "Psicotropico"},
                                             {"es_controlado", true}});
        QVERIFY(metilfenidato.controlado);
        QVERIFY(metilfenidato.requiereReceta);
        QCOMPARE(metilfenidato.fraccionCorta(), CatalogoMedicamento::fraccionPorValidar);
        QVERIFY(metilfenidato.coincideCategoria(QStringLiteral("Requiere receta")));
        QVERIFY(!metilfenidato.coincideCategoria(QStringLiteral("Venta libre")));
        // The fraction filter compares the short fraction, which here is the one still to
        // validate, so "VI" does not let the entry through.
        QVERIFY(CatalogoMedicamentosService::filtrar({metilfenidato}, QString(), QStringLiteral("Todos"),
                                                     QStringLiteral("VI"))
                    .isEmpty());

        // A record with neither id still gets the prefix, so its id is not empty.
        QCOMPARE(CatalogoMedicamento::fromGlobal(Json::object()).id, QStringLiteral("GLOBAL-"));
    }

    // What makes an entry a pharmacy item. A medicine flag or an active substance settles it;
    // without them a grocery word or group keeps it out, and after that a pharmacy word is needed
    // to let it in.
    void productoFarmacia_data() {
        QTest::addColumn<QString>("categoria");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("sustancia");
        QTest::addColumn<QString>("claves");
        QTest::addColumn<bool>("receta");
        QTest::addColumn<bool>("controlado");
        QTest::addColumn<bool>("farmacia");
        auto fila = [](const char *nombreFila, const char *categoria, const char *nombre, const char *sustancia,
                       const char *claves, bool receta, bool controlado, bool farmacia) {
            QTest::newRow(nombreFila) << QString::fromUtf8(categoria) << QString::fromUtf8(nombre)
                                      << QString::fromUtf8(sustancia) << QString::fromUtf8(claves) << receta
                                      << controlado << farmacia;
        };
        // Nothing speaks for this entry, so it stays out: the default is no.
        fila("vacia", "", "", "", "", false, false, false);
        fila("con sustancia", "", "Paracetamol", "Paracetamol", "", false, false, true);
        // "Caja" says nothing by itself; the controlled flag is enough.
        fila("controlado", "", "Caja", "", "", false, true, true);
        // Gauze is not known by its name; in the next row the words "material de curacion" are
        // what let it in.
        fila("gasas sin palabra", "", "Gasas esteriles", "", "", false, false, false);
        fila("gasas de curacion", "", "Gasas esteriles", "", "material de curacion", false, false, true);
        // The medicine flags are read before any grocery word.
        fila("controlado en bebidas", "Bebidas", "X", "", "", false, true, true);
        fila("con receta y cloro dentro", "", "Hidroxicloroquina", "", "", true, false, true);
        // The substance outweighs "leche", which appears in both the name and the key words.
        fila("leche de magnesia", "", "Leche de magnesia", "Hidroxido de magnesio", "laxante leche", false, false,
             true);
        fila("cafeina como sustancia", "", "Migranol", "Cafeina", "", false, false, true);
        // The grocery words are whole words.
        fila("cloro dentro de palabra", "", "Hidroxicloroquina", "", "medicamento", false, false, true);
        // "cafeina" only begins with "cafe", so no grocery word is found and "analgesico" lets the
        // entry in.
        fila("cafe dentro de cafeina", "", "Migranol", "", "cafeina analgesico", false, false, true);
        fila("pila dentro de depilatoria", "", "Crema depilatoria", "", "cuidado personal", false, false, true);
        // Grocery words are looked for in the key words too, not only in the name.
        fila("leche en claves", "", "Formula", "", "leche infantil", false, false, false);
        fila("cafe", "", "Cafe molido", "", "", false, false, false);
        // The plural form counts as a grocery word, and the "vitamina" among the key words does
        // not save the entry.
        fila("plural", "", "Galletas de avena", "", "vitamina", false, false, false);
        fila("cloro suelto", "", "Cloro para ropa", "", "higiene", false, false, false);
        fila("grupo de bebidas", "Bebidas", "Agua natural", "", "higiene", false, false, false);
        // The group is compared whole as well: "Bebidasplus" is not "Bebidas".
        fila("grupo que solo lo contiene", "Bebidasplus", "Suero", "", "medicamento", false, false, true);
    }
    void productoFarmacia() {
        QFETCH(QString, categoria);
        QFETCH(QString, nombre);
        QFETCH(QString, sustancia);
        QFETCH(QString, claves);
        QFETCH(bool, receta);
        QFETCH(bool, controlado);
        QFETCH(bool, farmacia);
        CatalogoMedicamento e;
        e.categoria = categoria;
        e.nombre = nombre;
        e.sustancia = sustancia;
        e.palabrasClave = claves;
        e.requiereReceta = receta;
        e.controlado = controlado;
        // The seven columns cover all that these rows vary; other fields, such as the fraction,
        // keep their defaults.
        QCOMPARE(CatalogoMedicamentosService::_esProductoFarmacia(e), farmacia);
    }

    // The base shipped with the program: one id per entry, every entry kept
    // as a pharmacy item, and its controlled flag the one the classifier of
    // product saves gives its names.
    void baseEmbarcada() {
        const ListaCatalogo base = QCoro::waitFor(CatalogoMedicamentosService::cargarBase());
        // The built-in list used when the file cannot be read has two entries, so more than two,
        // and a list different from it, show that the shipped file was really read.
        QVERIFY(base.size() > 2);
        QVERIFY(base != CatalogoMedicamentosService::_basePorDefecto());
        QSet<QString> vistos;
        for (const CatalogoMedicamento &e : base) {
            // The id is passed as the message, so a failure names the entry to correct.
            QVERIFY2(!vistos.contains(e.id), qPrintable(e.id));
            vistos.insert(e.id);
            QVERIFY2(CatalogoMedicamentosService::_esProductoFarmacia(e), qPrintable(e.id));
            // The flag stored in the shipped file has to agree with what the classifier says of
            // the same names. A change to the classifier's lists can therefore fail here until the
            // file is brought into line, and the other way round.
            const ClasificacionMedicamentoControlado clase = MedicamentosControladosService::clasificarProducto(
                Json{{"nombre", e.nombre}, {"sustancia_activa", e.sustancia}, {"marca", e.nombresComerciales}});
            QVERIFY2(clase.esControlado == e.controlado, qPrintable(e.id + QLatin1Char(' ') + e.nombre));
            // A controlled medicine needs a prescription and is never free sale.
            if (e.controlado)
                QVERIFY2(e.requiereReceta, qPrintable(e.id));
            // Checked in both directions: an entry shows under "Venta libre" exactly when neither
            // flag is set.
            QVERIFY2(e.coincideCategoria(QStringLiteral("Venta libre")) == (!e.requiereReceta && !e.controlado),
                     qPrintable(e.id));
        }
        // Emptied so that the combined list is built afresh. With no global products it has to
        // equal the base entry by entry, which also shows that the pharmacy filter drops none of
        // it and that the order is kept.
        CatalogoMedicamentosService::_vaciarCaches();
        server.on("GET", kRutaGlobal, ScriptedReply::json({{"ok", true}, {"productos", Json::array()}}));
        QCOMPARE(QCoro::waitFor(CatalogoMedicamentosService::cargarBoticel()), base);
    }

    void baseDelPrograma() {
        const ListaCatalogo base = QCoro::waitFor(CatalogoMedicamentosService::cargarBase());
        // The first id is the same in the built-in list, so the size is what tells the shipped
        // file from the fallback.
        QVERIFY(base.size() > 2);
        QCOMPARE(base.first().id, QStringLiteral("BASE-000001"));
        for (const CatalogoMedicamento &e : base)
            QCOMPARE(e.origen, QStringLiteral("base"));
    }

    void baseIlegible_data() {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<bool>("existe");
        QTest::addColumn<QStringList>("esperados");
        // The two built-in entries. They step in when the file is missing, is not JSON or has the
        // wrong shape, so that the catalogue is not left without a base.
        const QStringList integradas = {"BASE-000001", "BASE-000002"};
        QTest::newRow("falta") << QByteArray() << false << integradas;
        QTest::newRow("no es JSON") << QByteArray("{medicamentos") << true << integradas;
        QTest::newRow("raiz lista") << QByteArray("[]") << true << integradas;
        QTest::newRow("medicamentos no es lista") << QByteArray(R"({"medicamentos": {}})") << true << integradas;
        // A well-formed file without the list, or with a null in its place, is taken as an empty
        // base and not as a broken one, so no built-in entries appear.
        QTest::newRow("sin medicamentos") << QByteArray(R"({"version": 1})") << true << QStringList();
        QTest::newRow("medicamentos nulo") << QByteArray(R"({"medicamentos": null})") << true << QStringList();
        // The number is no record and the second entry has no id, so both are skipped without
        // spoiling the rest; for the third a bare id is enough.
        QTest::newRow("sin id y no mapas")
            << QByteArray(R"({"medicamentos": [7, {"nombre_generico": "X"}, {"id_externo": "A-1"}]})") << true
            << QStringList{"A-1"};
    }
    void baseIlegible() {
        QFETCH(QByteArray, contenido);
        QFETCH(bool, existe);
        QFETCH(QStringList, esperados);
        // The missing file is a name in the temporary folder that no test ever writes.
        CatalogoMedicamentosService::_fijarRutaBase(existe ? escribirBase(contenido)
                                                           : carpeta.filePath(QStringLiteral("no-existe.json")));
        const ListaCatalogo base = QCoro::waitFor(CatalogoMedicamentosService::cargarBase());
        QCOMPARE(ids(base), esperados);
        // Where the fallback is expected the whole entries are compared, not just their ids.
        if (esperados.size() == 2 && esperados.first() == QLatin1String("BASE-000001"))
            QCOMPARE(base, CatalogoMedicamentosService::_basePorDefecto());
    }

    void globalEnElCable() {
        // A text sits between two good products; it has to be skipped without losing the one after
        // it.
        server.on("GET", kRutaGlobal,
                  ScriptedReply::json({{"ok", true},
                                       {"productos", Json::array({productoGlobal("G-1", "Uno"), "texto",
                                                                  productoGlobal("G-2", "Dos")})}}));
        const ListaCatalogo global = QCoro::waitFor(CatalogoMedicamentosService::cargarGlobalAprobado());
        QCOMPARE(ids(global), (QStringList{"G-1", "G-2"}));
        QCOMPARE(server.count(kRutaGlobal), 1);
        const RecordedRequest r = server.last();
        QCOMPARE(r.method, QByteArray("GET"));
        // The whole query is compared, so an added parameter fails here too.
        QCOMPARE(r.rawQuery, QByteArray("limite=300"));
        // The catalogue is asked for without the session's headers, so it does not depend on a
        // signed-in user.
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!r.hasHeader("X-ZQ-Session-Scope"));
    }

    void globalRechazado_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        // A good body under a bad status, so the status is the only reason to refuse it.
        const QByteArray bueno = R"({"ok": true, "productos": [{"id_publico": "G-1", "nombre": "Uno"}]})";
        QTest::newRow("status 500") << 500 << bueno;
        QTest::newRow("status 404") << 404 << bueno;
        // "ok" has to be the JSON true; the text "true" is refused even though the list beside it
        // is well formed.
        QTest::newRow("ok texto") << 200 << QByteArray(R"({"ok": "true", "productos": []})");
        QTest::newRow("productos mapa") << 200 << QByteArray(R"({"ok": true, "productos": {}})");
        QTest::newRow("sin productos") << 200 << QByteArray(R"({"ok": true})");
        QTest::newRow("no JSON") << 200 << QByteArray("<html>");
        QTest::newRow("raiz lista") << 200 << QByteArray("[]");
    }
    void globalRechazado() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        server.on("GET", kRutaGlobal, ScriptedReply::raw(status, cuerpo, "application/json"));
        // Each refusal ends in an empty list and not in an exception, so a caller can go on with
        // the base alone.
        QVERIFY(QCoro::waitFor(CatalogoMedicamentosService::cargarGlobalAprobado()).isEmpty());
    }

    void globalAceptaCualquier2xx() {
        // A 203 with a good body is read like a 200, whereas the 404 and 500 above are refused
        // with the same kind of body.
        server.on("GET", kRutaGlobal,
                  ScriptedReply::json({{"ok", true}, {"productos", Json::array({productoGlobal("G-1", "Uno")})}}, 203));
        QCOMPARE(QCoro::waitFor(CatalogoMedicamentosService::cargarGlobalAprobado()).size(), 1);
    }

    void globalSinServidor() {
        // Two ways to get no answer: the connection is dropped after the request, then there is no
        // server to reach. Both give an empty list.
        server.on("GET", kRutaGlobal, ScriptedReply::dropped());
        QVERIFY(QCoro::waitFor(CatalogoMedicamentosService::cargarGlobalAprobado()).isEmpty());
        testenv::usarServidorApagado();
        QVERIFY(QCoro::waitFor(CatalogoMedicamentosService::cargarGlobalAprobado()).isEmpty());
    }

    void globalConTope_data() {
        QTest::addColumn<qint64>("largo");
        QTest::addColumn<bool>("leido");
        // The limit is inclusive: a body of exactly that many bytes is read and one byte more is
        // refused, whatever it contains.
        QTest::newRow("justo en el tope") << CatalogoMedicamentosService::limiteCuerpoGlobal << true;
        QTest::newRow("un byte de mas") << CatalogoMedicamentosService::limiteCuerpoGlobal + 1 << false;
        QTest::newRow("40 MB") << qint64(40) * 1000 * 1000 << false;
    }
    void globalConTope() {
        QFETCH(qint64, largo);
        QFETCH(bool, leido);
        // A missing file makes the base the two built-in entries, which keeps the expected list
        // short and independent of the shipped file.
        CatalogoMedicamentosService::_fijarRutaBase(carpeta.filePath(QStringLiteral("no-existe.json")));
        server.on("GET", kRutaGlobal, ScriptedReply::raw(200, globalDeLargo(largo), "application/json"));
        QCOMPARE(QCoro::waitFor(CatalogoMedicamentosService::cargarGlobalAprobado()).size(), leido ? 1 : 0);

        // The combined list keeps the base and tells why the global entries are missing.
        const ListaCatalogo combinado = QCoro::waitFor(CatalogoMedicamentosService::cargarBoticel());
        QCOMPARE(ids(combinado), leido ? (QStringList{"G-1", "BASE-000001", "BASE-000002"})
                                       : (QStringList{"BASE-000001", "BASE-000002"}));
        // The notice is empty when the global entries were read, so a text there means they are
        // missing because of the size.
        QCOMPARE(CatalogoMedicamentosService::avisoCatalogo(),
                 leido ? QString() : CatalogoMedicamentosService::avisoGlobalDemasiadoGrande());
    }

    // A second caller while the first load runs waits for it: one request.
    void unaCargaALaVez() {
        // With the two built-in entries as base, the expected list is known in full.
        CatalogoMedicamentosService::_fijarRutaBase(carpeta.filePath(QStringLiteral("no-existe.json")));
        server.on("GET", kRutaGlobal,
                  ScriptedReply::json({{"ok", true}, {"productos", Json::array({productoGlobal("G-1", "Uno")})}}));
        server.hold(kRutaGlobal);
        auto primera = CatalogoMedicamentosService::cargarBoticel();
        // The first load is now under way, with its request at the server and no answer yet.
        QTRY_COMPARE(server.heldCount(kRutaGlobal), 1);
        // Answered at once should it be sent again.
        server.stopHolding(kRutaGlobal);
        auto segunda = CatalogoMedicamentosService::cargarBoticel();
        auto tercera = CatalogoMedicamentosService::cargarBoticel();
        // Neither later caller may be ready yet: both have to wait for the load already running,
        // not get a partial list.
        QVERIFY(!segunda.isReady() && !tercera.isReady());
        QVERIFY(server.release(kRutaGlobal));
        // Only now does the event loop deliver the answer; the one load then serves the three
        // callers.
        const ListaCatalogo a = QCoro::waitFor(std::move(primera));
        const ListaCatalogo b = QCoro::waitFor(std::move(segunda));
        const ListaCatalogo c = QCoro::waitFor(std::move(tercera));
        QCOMPARE(ids(a), (QStringList{"G-1", "BASE-000001", "BASE-000002"}));
        QCOMPARE(b, a);
        QCOMPARE(c, a);
        QCOMPARE(server.count(kRutaGlobal), 1);
        // A call made after the load has ended is served from the cache, so the count stays at 1.
        QCOMPARE(QCoro::waitFor(CatalogoMedicamentosService::cargarBoticel()), a);
        QCOMPARE(server.count(kRutaGlobal), 1);
    }

    void combinadoYCache() {
        // One entry in the middle is turned into a grocery below, to show that it is dropped and
        // its neighbours keep their order.
        Json medicamentos = Json::array(
            {entradaBase("B-1", "Paracetamol"), entradaBase("B-2", "Refresco cola"), entradaBase("B-3", "Tempra")});
        // Groceries carry no active substance (one that does is read as a medicine).
        medicamentos[1]["grupo_base"] = "Bebidas";
        // With the substance left in, "Refresco cola" would count as a medicine and stay in the
        // list despite its group.
        medicamentos[1].erase("sustancia_activa");
        CatalogoMedicamentosService::_fijarRutaBase(escribirBase(json::aBytes({{"medicamentos", medicamentos}})));
        // The same for the global source, as the filter applies to both: a grocery category and no
        // active substance.
        Json abarrote = productoGlobal("G-2", "Galletas");
        abarrote["categoria"] = "Abarrotes";
        abarrote.erase("principio_activo");
        server.on("GET", kRutaGlobal,
                  ScriptedReply::json(
                      {{"ok", true}, {"productos", Json::array({productoGlobal("G-1", "Tempra"), abarrote})}}));

        const ListaCatalogo combinado = QCoro::waitFor(CatalogoMedicamentosService::cargarBoticel());
        // Global first; the same medicine in both sources stays twice.
        QCOMPARE(ids(combinado), (QStringList{"G-1", "B-1", "B-3"}));

        // The server would now answer with no products. Getting the same list again, G-1 included,
        // shows that nothing was asked, and the count of 1 confirms it.
        server.on("GET", kRutaGlobal, ScriptedReply::json({{"ok", true}, {"productos", Json::array()}}));
        QCOMPARE(QCoro::waitFor(CatalogoMedicamentosService::cargarBoticel()), combinado);
        QCOMPARE(server.count(kRutaGlobal), 1);
    }

    void globalFallidoNoSeRepite() {
        CatalogoMedicamentosService::_fijarRutaBase(carpeta.filePath(QStringLiteral("no-existe.json")));
        // The load fails on the global side only, so the combined list is the base alone.
        server.on("GET", kRutaGlobal, ScriptedReply::raw(503, "caido"));
        const ListaCatalogo primero = QCoro::waitFor(CatalogoMedicamentosService::cargarBoticel());
        QCOMPARE(ids(primero), (QStringList{"BASE-000001", "BASE-000002"}));
        // The server is well again, but the first result was cached, failure or not: the list
        // stays without G-1 until the caches are emptied.
        server.on("GET", kRutaGlobal,
                  ScriptedReply::json({{"ok", true}, {"productos", Json::array({productoGlobal("G-1", "Uno")})}}));
        QCOMPARE(QCoro::waitFor(CatalogoMedicamentosService::cargarBoticel()), primero);
        QCOMPARE(server.count(kRutaGlobal), 1);
    }

    void filtrarTexto_data() {
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QStringList>("esperados");
        // An empty search keeps everything and sorts by name: "acido", "Zinc", "Zinc tabletas".
        QTest::newRow("vacia ordena") << "" << QStringList{"B-2", "B-1", "GLOBAL-12"};
        // The search is normalised like the entries, so accents and the hyphen do not matter: it
        // looks for "acido folico", which is in the key words of B-2.
        QTest::newRow("acentos") << QStringLiteral("Ácido-fólico") << QStringList{"B-2"};
        // The search is matched as one piece of text, not word by word, so the same words in the
        // other order find nothing.
        QTest::newRow("orden de palabras") << QStringLiteral("folico acido") << QStringList();
        // The id is searched as well; no name, key word or laboratory in the list holds "global".
        QTest::newRow("prefijo de id global") << "global" << QStringList{"GLOBAL-12"};
        // A piece of a word is enough: "lab" is found inside "Laboratorio", the one field that has
        // it.
        QTest::newRow("parte de palabra") << "lab" << QStringList{"GLOBAL-12"};
    }
    void filtrarTexto() {
        QFETCH(QString, busqueda);
        QFETCH(QStringList, esperados);
        CatalogoMedicamento a = entrada(QStringLiteral("B-1"), QStringLiteral("Zinc"));
        CatalogoMedicamento b = entrada(QStringLiteral("B-2"), QStringLiteral("acido"));
        b.palabrasClave = QStringLiteral("acido folico");
        CatalogoMedicamento g = entrada(QStringLiteral("GLOBAL-12"), QStringLiteral("Zinc tabletas"));
        g.laboratorio = QStringLiteral("Laboratorio");
        // Given out of order on purpose, so that the sorting shows.
        const ListaCatalogo lista{a, g, b};
        QCOMPARE(ids(CatalogoMedicamentosService::filtrar(lista, busqueda, QStringLiteral("Todos"),
                                                          QStringLiteral("Todas"))),
                 esperados);
        // The list passed in keeps its own order; the filter sorts a list of its own.
        QCOMPARE(ids(lista), (QStringList{"B-1", "GLOBAL-12", "B-2"}));
    }

    void categorias_data() {
        QTest::addColumn<QString>("categoria");
        QTest::addColumn<QString>("fraccion");
        QTest::addColumn<QStringList>("esperados");
        // Expected ids are in alphabetical order, because each entry's id is also its name and the
        // filter sorts by name.
        QTest::newRow("controlados") << "Controlados"
                                     << "Todas" << QStringList{"clona", "glob-ctl", "morf"};
        QTest::newRow("requiere receta") << "Requiere receta"
                                         << "Todas" << QStringList{"amox", "clona", "glob-ctl", "glob-rx", "morf"};
        // A prescription entry whose fraction is still to validate is kept with the retained ones.
        QTest::newRow("receta retenida") << "Receta retenida"
                                         << "Todas" << QStringList{"amox", "clona", "glob-ctl", "glob-rx", "morf"};
        // "morf" is the one entry whose fraction speaks of a special prescription; the two still
        // to validate are not assumed to be special.
        QTest::newRow("receta especial") << "Receta especial"
                                         << "Todas" << QStringList{"morf"};
        // Neither a controlled entry nor one that needs a prescription, whatever its fraction.
        QTest::newRow("venta libre") << "Venta libre"
                                     << "Todas" << QStringList{"para", "vita"};
        QTest::newRow("antibioticos") << "Antibioticos"
                                      << "Todas" << QStringList{"amox"};
        // "morf" counts as well, although its category is "Dolor / opioide": the chip covers more
        // words than its own label.
        QTest::newRow("analgesicos por categoria") << "Analgesicos"
                                                   << "Todas" << QStringList{"morf", "para"};
        // "clona" holds the word "neurologia" nowhere; it is reached through related words of its
        // classification.
        QTest::newRow("neurologia por grupo") << "Neurologia"
                                              << "Todas" << QStringList{"clona"};
        // "vita" has an empty category and is found through its type, "Vitamina C".
        QTest::newRow("vitaminas por tipo") << "Vitaminas"
                                            << "Todas" << QStringList{"vita"};
        // A label the filter does not know hides nothing: all seven entries come back.
        QTest::newRow("etiqueta desconocida")
            << "Nueva"
            << "Todas" << QStringList{"amox", "clona", "glob-ctl", "glob-rx", "morf", "para", "vita"};
        QTest::newRow("fraccion IV") << "Todos"
                                     << "IV" << QStringList{"amox", "clona"};
        // The two entries with "validar fraccion" have no known fraction and are not shown as
        // "VI", since one is controlled and the other on prescription.
        QTest::newRow("fraccion VI sin recetas") << "Todos"
                                                 << "VI" << QStringList{"para", "vita"};
        // Both filters have to hold. The controlled entries are IV, II and still to validate, so
        // none is left under "VI".
        QTest::newRow("fraccion VI y controlados") << "Controlados"
                                                   << "VI" << QStringList();
        QTest::newRow("fraccion sin entradas") << "Todos"
                                               << "III" << QStringList();
    }
    void categorias() {
        QFETCH(QString, categoria);
        QFETCH(QString, fraccion);
        QFETCH(QStringList, esperados);
        // The id serves as name too, so the results sort by id; grupo and tipo are set afterwards
        // on the entries that need them.
        auto hacer = [](const char *id, const char *cat, bool rx, bool ctl, const char *frac) {
            CatalogoMedicamento e = entrada(QString::fromLatin1(id), QString::fromLatin1(id));
            e.categoria = QString::fromLatin1(cat);
            e.requiereReceta = rx;
            e.controlado = ctl;
            e.fraccion = QString::fromLatin1(frac);
            return e;
        };
        CatalogoMedicamento clona = hacer("clona", "Benzodiacepina", true, true, "IV / receta");
        clona.grupo = QStringLiteral("Psicotropicos");
        CatalogoMedicamento vita = hacer("vita", "", false, false, "VI");
        vita.tipo = QStringLiteral("Vitamina C");
        // The name holds "antibiotico" but the chips read classification fields only.
        CatalogoMedicamento para = hacer("para", "Analgesico", false, false, "VI / venta libre");
        para.descripcion = QStringLiteral("no es antibiotico");
        const ListaCatalogo lista{hacer("morf", "Dolor / opioide", true, true, "II / receta especial"),
                                  hacer("amox", "Antibioticos", true, false, "IV / receta"),
                                  clona,
                                  hacer("glob-ctl", "", true, true, "Controlado - validar fraccion"),
                                  hacer("glob-rx", "", true, false, "Receta - validar fraccion"),
                                  para,
                                  vita};
        QCOMPARE(ids(CatalogoMedicamentosService::filtrar(lista, QString(), categoria, fraccion)), esperados);
    }

    void ordenYCuentas() {
        CatalogoMedicamento global = entrada(QStringLiteral("GLOBAL-12"), QStringLiteral("Zinc"));
        CatalogoMedicamento base = entrada(QStringLiteral("BASE-000001"), QStringLiteral("zinc"));
        CatalogoMedicamento numero = entrada(QStringLiteral("N"), QStringLiteral("5 Zinc"));
        // "zinc" and "Zinc" are equal once case is ignored, so the id breaks the tie: BASE-000001
        // comes before GLOBAL-12.
        QVERIFY(CatalogoMedicamentosService::_compararPorNombre(base, global) < 0);
        // The global entry is put in first, so a sort that merely kept ties in place would fail;
        // "5 Zinc" leads because digits come before letters.
        QCOMPARE(ids(CatalogoMedicamentosService::filtrar({global, base, numero}, QString(), QStringLiteral("Todos"),
                                                          QStringLiteral("Todas"))),
                 (QStringList{"N", "BASE-000001", "GLOBAL-12"}));

        // An empty list gives counts of zero and an empty result, whatever the search.
        QCOMPARE(CatalogoMedicamentosService::contarControlados({}), 0);
        QCOMPARE(CatalogoMedicamentosService::contarRequierenReceta({}), 0);
        QCOMPARE(CatalogoMedicamentosService::contarVentaLibre({}), 0);
        QVERIFY(CatalogoMedicamentosService::filtrar({}, QStringLiteral("x"), QStringLiteral("Todos"),
                                                     QStringLiteral("Todas"))
                    .isEmpty());

        // A global prescription entry (fraction VI by its text) and a
        // controlled one without the prescription flag are not free sale.
        CatalogoMedicamento receta = entrada(QStringLiteral("G"), QStringLiteral("Amox"));
        receta.requiereReceta = true;
        receta.fraccion = QStringLiteral("Receta - validar fraccion");
        CatalogoMedicamento controlado = entrada(QStringLiteral("G2"), QStringLiteral("Metilfenidato"));
        // Only the controlled flag is set, by hand, to keep apart what each of the counters reads.
        controlado.controlado = true;
        controlado.fraccion = QStringLiteral("Controlado - validar fraccion");
        // The built-in pair adds one entry that is both controlled and on prescription, and one
        // that is free sale.
        const ListaCatalogo integradas = CatalogoMedicamentosService::_basePorDefecto();
        const ListaCatalogo lista = integradas + ListaCatalogo{receta, controlado};
        // Four entries in all. Controlled: one built-in and G2. Prescription: one built-in and G,
        // since G2 lacks that flag and this count reads nothing else. Free sale: only the other
        // built-in, as either flag rules an entry out.
        QCOMPARE(CatalogoMedicamentosService::contarControlados(lista), 2);
        QCOMPARE(CatalogoMedicamentosService::contarRequierenReceta(lista), 2);
        QCOMPARE(CatalogoMedicamentosService::contarVentaLibre(lista), 1);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestCatalogoMedicamentos)
#include "test_catalogo_medicamentos.moc"
