/*
 * Decides whether a medicine's text names a controlled substance by looking for whole words from a
 * fixed list. A product's descriptive fields are joined into one text, and that text and the
 * listed terms go through the same folding, so case, accents and punctuation cannot keep them
 * apart. The search gives back the term as the list spells it, or the shared negative answer, and
 * the last step writes that answer into a copy of the product. Nothing changes between calls
 * except two constants built on first use.
 */
#include "services/medicamentos/medicamentos_controlados_service.h"

#include <array>

namespace {

// The first term of the list that matches wins, whatever its place in the text.
constexpr std::array<const char *, 104> kTerminos = {
    // Opioids.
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
    // Benzodiazepines and hypnotics.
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
    // Other psychotropics and controlled substances.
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
    // Brands.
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
// With fewer terms than the declared size the array would end in null pointers; with more it does
// not compile. Adding a term therefore means raising the size too.
static_assert(kTerminos.back() != nullptr, "every term of the list is written out");

constexpr std::array<const char *, 10> kCamposProducto = {
    "nombre",           "nombre_producto", "medicamento", "marca",       "principio_activo",
    "sustancia_activa", "presentacion",    "categoria",   "descripcion", "descripcion_ia",
};

// Expects lower-case input, which _normalizar supplies. A letter with no case here, such as ç,
// comes back unchanged and the caller turns it into a blank, so it splits the word.
char32_t _mapearAcento(char32_t c) {
    switch (c) {
    case U'à':
    case U'á':
    case U'â':
    case U'ã':
    case U'ä':
        return U'a';
    case U'è':
    case U'é':
    case U'ê':
    case U'ë':
        return U'e';
    case U'ì':
    case U'í':
    case U'î':
    case U'ï':
        return U'i';
    case U'ñ':
        return U'n';
    case U'ò':
    case U'ó':
    case U'ô':
    case U'õ':
    case U'ö':
        return U'o';
    case U'ù':
    case U'ú':
    case U'û':
    case U'ü':
        return U'u';
    default:
        return c;
    }
}

} // namespace

// The terms are already lower case without accents; normalising them once
// keeps that true should the list ever gain one that is not.
const QStringList &MedicamentosControladosService::_terminosNormalizados() {
    // Keeps one entry per term in the order of kTerminos, because clasificarTexto uses a position
    // found here to read the term there. Sorting or skipping entries would report the wrong term.
    static const QStringList lista = [] {
        QStringList l;
        for (const char *t : kTerminos)
            l << _normalizar(QString::fromUtf8(t));
        return l;
    }();
    return lista;
}

const ClasificacionMedicamentoControlado &MedicamentosControladosService::noControlado() {
    static const ClasificacionMedicamentoControlado ninguno{};
    return ninguno;
}

QString MedicamentosControladosService::_normalizar(const QString &texto) {
    QString plano;
    plano.reserve(texto.size());
    // Works on code points, so a character outside the basic plane becomes one blank instead of
    // two halves.
    for (const char32_t original : texto.toLower().toUcs4()) {
        const char32_t c = _mapearAcento(original);
        // For example, "Ácido-Barbitúrico 50mg" becomes "acido barbiturico 50mg": the hyphen turns
        // into a blank, and digits stay joined to the letters beside them.
        const bool conservar = (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
        plano.append(conservar ? QChar(static_cast<char16_t>(c)) : QLatin1Char(' '));
    }
    return plano.simplified();
}

ClasificacionMedicamentoControlado MedicamentosControladosService::clasificarTexto(const QString &texto) {
    // The blanks at both ends let the first and last words match like the others. In " fentanilo
    // 50 mcg " the term "fentanil" is not found, because an "o" follows it where a blank is
    // needed, and "fentanilo" is.
    const QString sujeto = QLatin1Char(' ') + _normalizar(texto) + QLatin1Char(' ');
    const QStringList &normalizados = _terminosNormalizados();
    for (qsizetype i = 0; i < normalizados.size(); ++i) {
        const QString &termino = normalizados.at(i);
        // Blank text gives a subject of two blanks, which an empty term between its own blanks
        // would match, hence the check.
        if (!termino.isEmpty() && sujeto.contains(QLatin1Char(' ') + termino + QLatin1Char(' ')))
            return {true, QString::fromUtf8(kTerminos.at(static_cast<size_t>(i)))};
    }
    return noControlado();
}

ClasificacionMedicamentoControlado MedicamentosControladosService::clasificarProducto(const Json &producto) {
    QStringList partes;
    for (const char *campo : kCamposProducto) {
        const Json &valor = json::campo(producto, campo);
        if (!valor.is_null())
            partes << json::texto(valor);
    }
    // The blank between fields keeps the last word of one from fusing with the first word of the
    // next.
    return clasificarTexto(partes.join(QLatin1Char(' ')));
}

Json MedicamentosControladosService::aplicarAProducto(const Json &producto) {
    const ClasificacionMedicamentoControlado clasificacion = clasificarProducto(producto);
    // The keys below need an object, so any other kind of value is replaced by an empty one and
    // comes back holding just the fields set here.
    Json copia = producto.is_object() ? producto : Json::object();
    copia["es_controlado"] = clasificacion.esControlado;
    copia["controlado_por_ia"] = clasificacion.esControlado;
    copia["controlado_coincidencia"] = clasificacion.terminoCoincidente;
    // Set when controlled and otherwise left alone, so a product that already asks for a
    // prescription for another reason keeps doing so. The three fields above are overwritten each
    // time.
    if (clasificacion.esControlado)
        copia["requiere_receta"] = true;
    return copia;
}
