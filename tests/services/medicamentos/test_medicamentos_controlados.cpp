// The controlled-substance classifier: whole-word matching on folded text,
// the order of its term list, and how a product is marked.

#include "services/medicamentos/medicamentos_controlados_service.h"
#include "support/principal_pruebas.h"

#include <QTest>

namespace {

// The term list as the pharmacy's rules give it, in its order.
const QStringList kTerminosEsperados = {
    "alfentanil",
    "alfentanilo",
    "buprenorfina",
    "butorfanol",
    "codeina",
    "dextropropoxifeno",
    "difenoxilato",
    "dihidrocodeina",
    "fentanil",
    "fentanilo",
    "hidrocodona",
    "hidromorfona",
    "meperidina",
    "metadona",
    "morfina",
    "nalbufina",
    "oxicodona",
    "oximorfona",
    "pentazocina",
    "petidina",
    "remifentanil",
    "remifentanilo",
    "sufentanil",
    "sufentanilo",
    "tapentadol",
    "tramadol",
    "alprazolam",
    "bromazepam",
    "brotizolam",
    "camazepam",
    "clobazam",
    "clonazepam",
    "clorazepato",
    "clordiazepoxido",
    "clotiazepam",
    "delorazepam",
    "diazepam",
    "estazolam",
    "fludiazepam",
    "flunitrazepam",
    "flurazepam",
    "halazepam",
    "haloxazolam",
    "ketazolam",
    "loflacepato",
    "loprazolam",
    "lorazepam",
    "lormetazepam",
    "medazepam",
    "midazolam",
    "nimetazepam",
    "nitrazepam",
    "nordazepam",
    "oxazepam",
    "oxazolam",
    "pinazepam",
    "prazepam",
    "quazepam",
    "temazepam",
    "tetrazepam",
    "triazolam",
    "zopiclona",
    "zolpidem",
    "acido barbiturico",
    "amoxapina",
    "anfepramona",
    "anfebutamona",
    "bupropion",
    "butalbital",
    "carisoprodol",
    "clobenzorex",
    "clofentermina",
    "clozapina",
    "dietilpropion",
    "etclorvinol",
    "fendimetrazina",
    "fenobarbital",
    "fenproporex",
    "fentermina",
    "glutetimida",
    "hidrato de cloral",
    "ketamina",
    "mefenorex",
    "meprobamato",
    "metilfenidato",
    "pemolina",
    "pimozide",
    "pimozida",
    "primidona",
    "risperidona",
    "trihexifenidilo",
    "zipeprol",
    "ativan",
    "concerta",
    "durogesic",
    "ketalar",
    "ritalin",
    "rivotril",
    "stilnox",
    "tafil",
    "tramal",
    "tradol",
    "tradea",
    "valium",
};

} // namespace

// Qt Test calls a slot's _data partner first and then the slot once per row, so the three
// classifier entry points are exercised by tables: raw text, a product's JSON, and the marking of
// a product. The tables share one convention: an expected term that is empty means not controlled,
// and the flag and the term are both checked against it. The slots keep nothing between them and
// call static functions, so they can run in any order.
class TestMedicamentosControlados final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clasificarTexto_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("termino"); // empty: not controlled
        QTest::newRow("nombre con dosis") << "Clonazepam 2 mg"
                                          << "clonazepam";
        // The registered sign has to end the word; kept as part of it, the folded text would not
        // equal the term.
        QTest::newRow("marca con simbolo") << "RIVOTRIL®"
                                           << "rivotril";
        // The symbol alone parts "valium" from "10mg". Dropping symbols instead of treating them
        // as separators would leave "valium10mg", which fails like "Tramadol50" below.
        QTest::newRow("simbolo pegado a la dosis") << "Valium®10mg"
                                                   << "valium";
        QTest::newRow("dos palabras con acentos") << "Ácido Barbitúrico"
                                                  << "acido barbiturico";
        // The term holds one blank, so the run of blank, hyphen, blank has to count as a single
        // gap.
        QTest::newRow("dos palabras entre separadores") << "ácido - barbitúrico"
                                                        << "acido barbiturico";
        // Both words are there, but a term of several words matches only when they are adjacent.
        QTest::newRow("palabra en medio") << "acido del barbiturico"
                                          << "";
        QTest::newRow("tres palabras") << "HIDRATO DE CLORAL jarabe"
                                       << "hidrato de cloral";
        QTest::newRow("acento en mayuscula") << "MORFÍNA"
                                             << "morfina";
        // Folding covers the diaeresis as well as the acute accent: ö becomes o and ï becomes i.
        QTest::newRow("dieresis y tilde") << "Cödeïna"
                                          << "codeina";
        // Folding is limited to certain letters. Stripping all diacritics by Unicode decomposition
        // would turn å into a, find "clonazepam" and break this row.
        QTest::newRow("letra que no se pliega") << "clonazepåm"
                                                << "";
        QTest::newRow("unida por barra") << "Tramadol/Paracetamol"
                                         << "tramadol";
        // An underscore separates words here, unlike in a regular expression, where \b sees no
        // boundary between "m" and "_".
        QTest::newRow("unida por guion bajo") << "clonazepam_2mg"
                                              << "clonazepam";
        QTest::newRow("palabra mas larga") << "Tramadolina"
                                           << "";
        // Digits belong to the word, so "tramadol50" is one word and not the term followed by a
        // dose.
        QTest::newRow("digitos pegados") << "Tramadol50"
                                         << "";
        // "fentanil" comes earlier in the list and is a prefix of this word; a substring search
        // would stop there and report the wrong term.
        QTest::newRow("termino corto dentro de uno largo") << "Fentanilo citrato"
                                                           << "fentanilo";
        // Tramadol stands before diazepam in the list, so it is reported although diazepam comes
        // first in the text.
        QTest::newRow("manda el orden de la lista") << "diazepam y tramadol"
                                                    << "tramadol";
        QTest::newRow("orden de la lista sobre el texto") << "fentanilo y fentanil"
                                                          << "fentanil";
        // Substances precede brands in the list, so the generic name in brackets wins over the
        // brand that opens the text.
        QTest::newRow("sustancia antes que marca") << "Ritalin (metilfenidato)"
                                                   << "metilfenidato";
        // The emoji lies outside the basic plane and takes two UTF-16 units in a QString; neither
        // half may stick to the word.
        QTest::newRow("emoji como separador") << "tramadol😀"
                                              << "tramadol";
        QTest::newRow("punto final") << "zolpidem."
                                     << "zolpidem";
        QTest::newRow("no controlado") << "Paracetamol 500 mg"
                                       << "";
        // Text made of separators alone leaves no words and must end as not controlled.
        QTest::newRow("solo simbolos") << "®™ -- //"
                                       << "";
        QTest::newRow("vacio") << ""
                               << "";
    }
    void clasificarTexto() {
        QFETCH(QString, texto);
        QFETCH(QString, termino);
        const ClasificacionMedicamentoControlado c = MedicamentosControladosService::clasificarTexto(texto);
        // The flag is derived from the same column as the term, so a result with one set and the
        // other not fails.
        QCOMPARE(c.esControlado, !termino.isEmpty());
        QCOMPARE(c.terminoCoincidente, termino);
    }

    // Every term is recognised, and of any two neighbours the earlier one wins
    // even when it comes last in the text.
    void listaDeTerminosEnSuOrden() {
        // For i = 0 the text is "alfentanilo, alfentanil" and the answer must be "alfentanil".
        // Checking neighbours is enough for a scan in list order: if each one beats the next, the
        // whole sequence is fixed. A term added to or moved in the service's list needs the same
        // change in kTerminosEsperados.
        for (qsizetype i = 0; i < kTerminosEsperados.size(); ++i) {
            const QString &termino = kTerminosEsperados.at(i);
            QCOMPARE(MedicamentosControladosService::clasificarTexto(termino).terminoCoincidente, termino);
            // The last term has no neighbour, and at(i + 1) would run past the end of the list.
            if (i + 1 < kTerminosEsperados.size()) {
                const QString texto = kTerminosEsperados.at(i + 1) + QStringLiteral(", ") + termino;
                QCOMPARE(MedicamentosControladosService::clasificarTexto(texto).terminoCoincidente, termino);
            }
        }
    }

    // Products are written as JSON text and parsed in the slot, which lets a row hold numbers,
    // nulls or something that is not an object.
    void clasificarProducto_data() {
        QTest::addColumn<QString>("producto");
        QTest::addColumn<QString>("termino");
        QTest::newRow("en la descripcion") << R"({"nombre":"Analgesico","descripcion":"contiene morfina"})"
                                           << "morfina";
        QTest::newRow("ultimo campo") << R"({"nombre":"Gotas","descripcion_ia":"Tramadol"})"
                                      << "tramadol";
        // Neither field holds the term alone. Joined by a blank they read "acido barbiturico" and
        // match; joined with nothing between them they would be one unknown word.
        QTest::newRow("campos unidos por un blanco") << R"({"nombre":"acido","marca":"barbiturico"})"
                                                     << "acido barbiturico";
        // A number where text is expected must neither throw nor end the search: the brand in the
        // later field is still found.
        QTest::newRow("numero como texto") << R"({"nombre":5,"categoria":"Valium"})"
                                           << "valium";
        // The list's order rules over the product as a whole. Classifying field by field and
        // stopping at the first hit would report diazepam.
        QTest::newRow("orden de la lista entre campos") << R"({"nombre":"diazepam","presentacion":"tramadol"})"
                                                        << "tramadol";
        // The laboratory is left out of the search, so a maker's name that contains a term does
        // not mark its products.
        QTest::newRow("campo que no se busca") << R"({"nombre":"Paracetamol","laboratorio":"Tramadol SA"})"
                                               << "";
        QTest::newRow("campos vacios o nulos") << R"({"nombre":"","marca":null})"
                                               << "";
        QTest::newRow("sin campos") << "{}"
                                    << "";
        // The array does contain a term, yet only an object has fields to search; the answer is
        // not controlled, without an exception.
        QTest::newRow("no es un mapa") << R"(["tramadol"])"
                                       << "";
    }
    void clasificarProducto() {
        QFETCH(QString, producto);
        QFETCH(QString, termino);
        const auto c = MedicamentosControladosService::clasificarProducto(Json::parse(producto.toStdString()));
        QCOMPARE(c.esControlado, !termino.isEmpty());
        QCOMPARE(c.terminoCoincidente, termino);
    }

    void aplicarAProducto_data() {
        QTest::addColumn<QString>("producto");
        QTest::addColumn<QString>("esperado");
        // A match forces the prescription flag from false to true, besides adding the three
        // control fields.
        QTest::newRow("controlado") << R"({"nombre":"Rivotril 2 mg","requiere_receta":false})"
                                    << R"({"nombre":"Rivotril 2 mg","requiere_receta":true,"es_controlado":true,)"
                                       R"("controlado_por_ia":true,"controlado_coincidencia":"rivotril"})";
        // Without a match the prescription flag keeps its value, since a medicine can need one
        // without being controlled, while an earlier es_controlado of true is overwritten with
        // false.
        QTest::newRow("no controlado conserva la receta")
            << R"({"nombre":"Amoxicilina","requiere_receta":true,"es_controlado":true})"
            << R"({"nombre":"Amoxicilina","requiere_receta":true,"es_controlado":false,"controlado_por_ia":false,)"
               R"("controlado_coincidencia":""})";
        // The three control fields are written even without a match, but requiere_receta is not
        // invented when the product lacks it.
        QTest::newRow("no controlado sin receta")
            << R"({"nombre":"Paracetamol"})"
            << R"({"nombre":"Paracetamol","es_controlado":false,"controlado_por_ia":false,"controlado_coincidencia":""})";
    }
    void aplicarAProducto() {
        QFETCH(QString, producto);
        QFETCH(QString, esperado);
        const Json resultado = MedicamentosControladosService::aplicarAProducto(Json::parse(producto.toStdString()));
        // Both sides pass through dump(), so spacing in the expected text does not matter, while a
        // missing, extra or changed key fails.
        QCOMPARE(QString::fromStdString(resultado.dump()),
                 QString::fromStdString(Json::parse(esperado.toStdString()).dump()));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestMedicamentosControlados)
#include "test_medicamentos_controlados.moc"
