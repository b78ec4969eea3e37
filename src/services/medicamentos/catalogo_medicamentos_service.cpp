/*
 * Builds the medicine catalogue from two sources, a base file shipped with the program and a
 * global list from the server, and offers filters and counts over it. Both sources are converted
 * to the same record; cargarBoticel joins them, keeps what a pharmacy sells and caches the result
 * for the process. Sanitary rules (controlled, prescription, fraction) are settled during
 * conversion, and filters, labels and counts then build on those fields. Text comparisons go
 * through normalizar, so the word lists here must be written in its form: lower case and without
 * accents.
 */
#include "services/medicamentos/catalogo_medicamentos_service.h"

#include "core/app_config.h"
#include "core/espera_unica.h"
#include "core/lectores.h"
#include "services/api/gestor_red_propio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr auto kLimiteGlobal = 20s;

// The text of a source value, trimmed; nothing for an absent or null value.
QString textoFuente(const Json &mapa, const char *clave) {
    return json::textoDe(json::campo(mapa, clave)).trimmed();
}

// Only a JSON true counts; the number 1 or the text "true" is read as false.
bool esVerdadero(const Json &mapa, const char *clave) {
    const Json &valor = json::campo(mapa, clave);
    return valor.is_boolean() && valor.get<bool>();
}

QString unidos(std::initializer_list<QString> partes) {
    QStringList lista;
    for (const QString &parte : partes)
        lista << parte;
    // The space keeps the last word of one field from fusing with the first of the next, which
    // could create a match that neither field holds.
    return lista.join(QLatin1Char(' '));
}

// Finds the words anywhere, even inside longer ones, so stems work: "gastro" is found in
// "gastrointestinal". Where that would match too much, contienePalabra is used instead.
bool contieneAlguna(const QString &texto, std::initializer_list<const char *> palabras) {
    return std::any_of(palabras.begin(), palabras.end(),
                       [&texto](const char *palabra) { return texto.contains(QLatin1String(palabra)); });
}

// Whole words of a normalised text, in the singular or with a plural "s" or
// "es": "cafe" is not found in "cafeina", nor "cloro" in "hidroxicloroquina".
bool contienePalabra(const QString &texto, std::initializer_list<const char *> palabras) {
    // With a space at each end, a word that opens or closes the text is surrounded like any other,
    // and one search pattern serves everywhere.
    const QString rodeado = QLatin1Char(' ') + texto + QLatin1Char(' ');
    return std::any_of(palabras.begin(), palabras.end(), [&rodeado](const char *palabra) {
        for (const char *plural : {"", "s", "es"}) {
            if (rodeado.contains(QLatin1Char(' ') + QLatin1String(palabra) + QLatin1String(plural) + QLatin1Char(' ')))
                return true;
        }
        return false;
    });
}

// What one reading of the global source gives. An empty list with an empty notice stands both for
// a source without entries and for a failure the user is not told about.
struct LecturaGlobal {
    ListaCatalogo lista;
    QString aviso; // why the list is missing, when the user should know
};

// The load of the combined list that is running; later callers wait for it.
struct CargaCombinada {
    QList<EsperaUnica<ListaCatalogo>> esperando;
};

// Holds the running load, or null when there is none. The pointer's identity also tells a
// finishing load whether it is still the current one.
std::shared_ptr<CargaCombinada> &cargaEnCurso() {
    static std::shared_ptr<CargaCombinada> carga;
    return carga;
}

// Written together with the combined cache, so the notice describes the list that is being shown.
QString &avisoCombinada() {
    static QString aviso;
    return aviso;
}

// None means not loaded yet, which differs from an empty list: that one is a valid result and is
// not read again.
std::optional<ListaCatalogo> &cacheBase() {
    static std::optional<ListaCatalogo> cache;
    return cache;
}

std::optional<ListaCatalogo> &cacheCombinada() {
    static std::optional<ListaCatalogo> cache;
    return cache;
}

// Empty unless _fijarRutaBase has set a path.
QString &rutaBaseFijada() {
    static QString ruta;
    return ruta;
}

// The entries of a source's list, each record read by `convertir`; what is
// not a record, or has no id, is left out.
ListaCatalogo leerEntradas(const Json &lista, CatalogoMedicamento (*convertir)(const Json &)) {
    // An entry without an id is dropped, while one lacking other fields stays, with those fields
    // empty.
    ListaCatalogo entradas;
    if (!lista.is_array())
        return entradas;
    for (const Json &entrada : lista) {
        if (!entrada.is_object())
            continue;
        CatalogoMedicamento registro = convertir(entrada);
        if (!registro.id.isEmpty())
            entradas.push_back(std::move(registro));
    }
    return entradas;
}

// The asset's bytes from the program's resources, else from its folder.
std::optional<QByteArray> leerAssetBase() {
    QStringList candidatos;
    if (!rutaBaseFijada().isEmpty()) {
        // A fixed path is the only candidate: if it cannot be opened, the shipped file does not
        // step in and the read fails.
        candidatos << rutaBaseFijada();
    } else {
        const QString ruta = QString::fromLatin1(CatalogoMedicamentosService::rutaBase);
        candidatos << QStringLiteral(":/") + ruta << QDir(QCoreApplication::applicationDirPath()).filePath(ruta);
    }
    for (const QString &candidato : candidatos) {
        QFile archivo(candidato);
        // The first candidate that opens decides. If its contents turn out to be unusable, the
        // next one is not tried.
        if (archivo.open(QIODevice::ReadOnly))
            return archivo.readAll();
    }
    return std::nullopt;
}

// None means the file is missing or malformed, and cargarBase then uses the built-in entries. A
// well-formed file whose list is null gives an empty catalogue instead.
std::optional<ListaCatalogo> leerBase() {
    const std::optional<QByteArray> bytes = leerAssetBase();
    if (!bytes)
        return std::nullopt;
    const Json raiz = json::desdeBytes(*bytes);
    if (raiz.is_discarded() || !raiz.is_object())
        return std::nullopt;
    const Json &medicamentos = json::campo(raiz, "medicamentos");
    if (!medicamentos.is_null() && !medicamentos.is_array())
        return std::nullopt;
    return leerEntradas(medicamentos, &CatalogoMedicamento::fromJson);
}

} // namespace

CatalogoMedicamento CatalogoMedicamento::fromJson(const Json &mapa) {
    CatalogoMedicamento m;
    m.id = textoFuente(mapa, "id_externo");
    m.grupo = textoFuente(mapa, "grupo_base");
    m.nombre = textoFuente(mapa, "nombre_generico");
    m.sustancia = textoFuente(mapa, "sustancia_activa");
    m.concentracion = textoFuente(mapa, "concentracion");
    m.forma = textoFuente(mapa, "forma_farmaceutica");
    m.via = textoFuente(mapa, "via_administracion");
    m.categoria = textoFuente(mapa, "categoria_terapeutica");
    m.subcategoria = textoFuente(mapa, "subcategoria");
    m.descripcion = textoFuente(mapa, "descripcion_base");
    // Read before the prescription, which depends on it. Any of three grounds is enough for that
    // one: being controlled, the source's own suggestion, or an antibiotic term in the joined
    // texts. The source can therefore not clear the need by answering no.
    m.controlado = CatalogoMedicamentosService::_esSi(textoFuente(mapa, "es_controlado_sugerido"));
    // A controlled medicine is never sold without a prescription.
    m.requiereReceta = m.controlado ||
                       CatalogoMedicamentosService::_esSi(textoFuente(mapa, "requiere_receta_sugerido")) ||
                       CatalogoMedicamentosService::requiereRecetaSanitaria(
                           unidos({m.nombre, m.sustancia, m.categoria, m.descripcion}));
    m.fraccion = textoFuente(mapa, "fraccion_control_sugerida");
    m.tipo = textoFuente(mapa, "tipo_medicamento");
    m.palabrasClave = textoFuente(mapa, "palabras_clave_busqueda");
    m.nombresComerciales = textoFuente(mapa, "nombres_comerciales_ejemplo");
    m.fuente = textoFuente(mapa, "fuente_principal");
    m.estadoRevision = textoFuente(mapa, "estado_revision");
    m.origen = QStringLiteral("base");
    return m;
}

CatalogoMedicamento CatalogoMedicamento::fromGlobal(const Json &mapa) {
    CatalogoMedicamento m;
    const QString idPublico = textoFuente(mapa, "id_publico");
    // The prefix keeps the server's plain numeric ids apart from those of the base file.
    m.id = idPublico.isEmpty() ? QStringLiteral("GLOBAL-") + textoFuente(mapa, "id") : idPublico;
    const QString categoria = textoFuente(mapa, "categoria");
    const QString nombre = textoFuente(mapa, "nombre");
    const QString principio = textoFuente(mapa, "principio_activo");
    const QString presentacion = textoFuente(mapa, "presentacion");
    const QString unidad = textoFuente(mapa, "unidad");
    const QString marca = textoFuente(mapa, "marca");
    const QString descripcion = textoFuente(mapa, "descripcion");
    const QString codigoBarras = textoFuente(mapa, "codigo_barras");
    // The barcode is preferred over the internal code. It is stored only among the search words,
    // so typing or scanning it finds the entry.
    const QString codigo = codigoBarras.isEmpty() ? textoFuente(mapa, "codigo") : codigoBarras;
    const QString fuente = textoFuente(mapa, "fuente");
    const QString imagen = textoFuente(mapa, "imagen_url");

    m.grupo = categoria;
    m.nombre = nombre;
    m.sustancia = principio;
    m.concentracion = presentacion;
    // Without a unit, the presentation also serves as the form, so the same text can appear in
    // both fields.
    m.forma = unidad.isEmpty() ? presentacion : unidad;
    m.categoria = categoria;
    m.subcategoria = marca;
    m.controlado = esVerdadero(mapa, "es_controlado");
    // A controlled medicine is never sold without a prescription.
    m.requiereReceta =
        m.controlado || esVerdadero(mapa, "requiere_receta") ||
        CatalogoMedicamentosService::requiereRecetaSanitaria(unidos({nombre, principio, categoria, descripcion}));
    // The wording matters, because fraccionCorta reads it: "VI / venta libre" yields VI, while the
    // other two texts hold no numeral and come out as still to be validated.
    m.fraccion = m.controlado       ? QStringLiteral("Controlado - validar fraccion")
                 : m.requiereReceta ? QStringLiteral("Receta - validar fraccion")
                                    : QStringLiteral("VI / venta libre - validar");
    m.tipo = QStringLiteral("Catalogo global");
    m.descripcion = descripcion;
    m.palabrasClave = unidos({nombre, marca, principio, presentacion, categoria, codigo});
    m.nombresComerciales = marca;
    m.fuente = fuente.isEmpty() ? QStringLiteral("Catalogo global Boticel") : fuente;
    m.estadoRevision = esVerdadero(mapa, "imagen_aprobada") ? QStringLiteral("global_aprobado")
                                                            : QStringLiteral("global_sin_foto_aprobada");
    m.nombreGlobal = nombre;
    m.laboratorio = textoFuente(mapa, "laboratorio");
    // An empty address stays empty; completing it would yield the address of the server itself and
    // look like a picture.
    m.imagenUrl = imagen.isEmpty() ? QString() : AppConfig::urlCompleta(imagen);
    m.origen = QStringLiteral("global");
    return m;
}

// Falls back on the substance and then on the id, which leerEntradas guarantees is not empty, so a
// loaded entry has something to show and to sort by.
QString CatalogoMedicamento::nombrePrincipal() const {
    if (!nombre.isEmpty())
        return nombre;
    if (!sustancia.isEmpty())
        return sustancia;
    return id;
}

QString CatalogoMedicamento::fraccionCorta() const {
    // At each position the longer numerals are tried first, so "iii" is not read as "i".
    static const QRegularExpression romano(QStringLiteral("\\b(iii|ii|iv|vi|v|i)\\b"));
    // The first numeral standing as a whole word wins: "IV / receta - validar" gives IV. The word
    // boundaries keep the letters inside "validar" or "libre" from counting.
    const QRegularExpressionMatch encontrado = romano.match(CatalogoMedicamentosService::normalizar(fraccion));
    if (encontrado.hasMatch())
        return encontrado.captured(1).toUpper();
    // The global catalogue names no fraction: "VI" would read as free sale.
    return controlado || requiereReceta ? fraccionPorValidar : QStringLiteral("VI");
}

// Turns an identifier into a label: "pendiente_validacion_sanitaria" becomes "Pendiente Validacion
// Sanitaria". Splitting on runs of blanks and skipping empty parts makes doubled underscores
// harmless.
QString CatalogoMedicamento::estadoLabel() const {
    if (estadoRevision.isEmpty())
        return QStringLiteral("Pendiente");
    QString texto = estadoRevision;
    texto.replace(QLatin1Char('_'), QLatin1Char(' '));
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    QStringList palabras = texto.split(blancos, Qt::SkipEmptyParts);
    for (QString &palabra : palabras)
        palabra = palabra.left(1).toUpper() + palabra.mid(1);
    return palabras.join(QLatin1Char(' '));
}

// The labels with a legal meaning are answered from the flags and the fraction, the therapeutic
// ones from keywords.
bool CatalogoMedicamento::coincideCategoria(const QString &etiqueta) const {
    if (etiqueta == QLatin1String("Controlados"))
        return controlado;
    if (etiqueta == QLatin1String("Requiere receta"))
        return requiereReceta;
    if (etiqueta == QLatin1String("Receta retenida"))
        return requiereReceta && fraccionCorta() != QLatin1String("VI");
    if (etiqueta == QLatin1String("Receta especial")) {
        const QString corta = fraccionCorta();
        return controlado && (corta == QLatin1String("I") || corta == QLatin1String("II"));
    }
    // A controlled entry, or one that needs a prescription, is never free sale.
    if (etiqueta == QLatin1String("Venta libre"))
        return !requiereReceta && !controlado;

    // The keyword groups read the classification fields only.
    struct Grupo {
        const char *etiqueta;
        // The size is fixed at three, so a group with a fourth word needs a larger array. The null
        // test in the search below skips the unused places.
        std::array<const char *, 3> palabras; // unused places are null
    };
    // The words are stems in normalised form: "alerg" covers both "alergia" and "alergico". Each
    // label must equal the text that the caller passes, letter for letter.
    static constexpr Grupo grupos[] = {
        {"Antibioticos", {"antibiot", "antimicrob", nullptr}},
        {"Analgesicos", {"analges", "aine", "dolor"}},
        {"Gastrointestinal", {"gastro", "acido", "diarrea"}},
        {"Cardiovascular", {"cardio", "hipertension", "lipidos"}},
        {"Diabetes", {"diabetes", "endocrino", nullptr}},
        {"Respiratorio", {"respiratorio", "alerg", "asma"}},
        {"Neurologia", {"neuro", "mental", "psico"}},
        {"Dermatologia", {"dermato", "oftalm", "topica"}},
        {"Vitaminas", {"vitamina", "mineral", nullptr}},
    };
    for (const Grupo &g : grupos) {
        if (etiqueta != QLatin1String(g.etiqueta))
            continue;
        const QString t = CatalogoMedicamentosService::normalizar(unidos({categoria, subcategoria, grupo, tipo}));
        return std::any_of(g.palabras.begin(), g.palabras.end(),
                           [&t](const char *palabra) { return palabra && t.contains(QLatin1String(palabra)); });
    }
    // A label known to none of the rules lets every entry through, which serves a choice meaning
    // all. A misspelt label therefore shows everything instead of nothing.
    return true;
}

// The single gateway to the shared normaliser. Search text and catalogue text must both pass
// through it, or equal words would stop matching.
QString CatalogoMedicamentosService::normalizar(const QString &texto) {
    return lectores::_normalizarTextoPc(texto);
}

// Accepts a yes followed by a remark, such as "si segun dosis". The space in the prefix matters:
// without it, "sin dato" would count as yes.
bool CatalogoMedicamentosService::_esSi(const QString &texto) {
    const QString n = normalizar(texto);
    return n == QLatin1String("si") || n == QLatin1String("true") || n == QLatin1String("1") ||
           n.startsWith(QLatin1String("si "));
}

// Matches parts of words, so plurals such as "antibioticos" are covered by the singular. Both
// genders are listed because neither contains the other.
bool CatalogoMedicamentosService::requiereRecetaSanitaria(const QString &texto) {
    return contieneAlguna(normalizar(texto), {"gentamicina", "antibiotico", "antibiotica", "antimicrobiano",
                                              "antimicrobiana", "antibacteriano", "antibacteriana"});
}

// Decides in a fixed order, the first rule that applies winning: signs of a medicine, then grocery
// groups, then grocery words, then pharmacy words. An entry that matches none of them is left out.
bool CatalogoMedicamentosService::_esProductoFarmacia(const CatalogoMedicamento &e) {
    const QString todo = normalizar(unidos({e.grupo, e.categoria, e.subcategoria, e.tipo, e.nombrePrincipal(),
                                            e.sustancia, e.descripcion, e.palabrasClave}));
    if (todo.isEmpty())
        return false;
    // A medicine is never taken for groceries by a word of its name or text
    // ("leche de magnesia", "cafeina").
    if (e.requiereReceta || e.controlado || !e.sustancia.trimmed().isEmpty() ||
        e.fraccionCorta() != QLatin1String("VI"))
        return true;
    // The classification is tested before the free text, and a grocery group overrides any
    // pharmacy word: a product of group "Bebidas" described as "suplemento" is left out, unless
    // the rule above already took it for a medicine.
    const QString grupo = normalizar(unidos({e.grupo, e.categoria, e.subcategoria}));
    if (contienePalabra(grupo, {"abarrotes", "bebida", "bebidas", "alimentos", "snacks", "botanas",
                                "limpieza del hogar", "limpieza hogar", "papeleria", "baterias", "pilas", "servicios"}))
        return false;
    // Must come before the pharmacy words below. "Papel higienico" under the group "Higiene" is
    // rejected here, whereas the word "higiene" would otherwise let it in.
    if (contienePalabra(todo, {"coca cola", "refresco", "soda", "jugo", "galleta", "botana", "sabritas", "pan bimbo",
                               "leche", "cafe", "azucar", "bateria", "pila", "papel higienico", "detergente", "cloro",
                               "suavizante", "limpiador multiusos"}))
        return false;
    return contieneAlguna(todo, {"medicamento",
                                 "farmaco",
                                 "antibiotico",
                                 "analgesico",
                                 "antigripal",
                                 "gastro",
                                 "cardio",
                                 "diabetes",
                                 "respiratorio",
                                 "neurologia",
                                 "dermatologia",
                                 "oftalm",
                                 "vitamina",
                                 "suplemento",
                                 "material de curacion",
                                 "material curacion",
                                 "material medico",
                                 "botiquin",
                                 "primeros auxilios",
                                 "cuidado personal",
                                 "higiene",
                                 "dermocosmetica",
                                 "bebe",
                                 "maternidad",
                                 "salud sexual",
                                 "ortopedia",
                                 "desodorante",
                                 "desodorantes"});
}

// The last resort when the base file cannot be read: one free-sale entry and one controlled entry,
// so that both kinds exist even then. Built once, on first use.
const ListaCatalogo &CatalogoMedicamentosService::_basePorDefecto() {
    static const ListaCatalogo lista = [] {
        CatalogoMedicamento paracetamol;
        paracetamol.id = QStringLiteral("BASE-000001");
        paracetamol.grupo = QStringLiteral("Dolor, fiebre e inflamacion");
        paracetamol.nombre = QStringLiteral("Paracetamol");
        paracetamol.sustancia = QStringLiteral("Paracetamol");
        paracetamol.concentracion = QStringLiteral("500 mg");
        paracetamol.forma = QStringLiteral("Tableta");
        paracetamol.via = QStringLiteral("Oral");
        paracetamol.categoria = QStringLiteral("Analgesico / Antipiretico");
        paracetamol.subcategoria = QStringLiteral("Dolor y fiebre");
        paracetamol.fraccion = QStringLiteral("VI / venta libre - validar");
        paracetamol.tipo = QStringLiteral("Generico");
        paracetamol.descripcion = QStringLiteral("Registro base para busqueda manual.");
        paracetamol.palabrasClave = QStringLiteral("paracetamol dolor fiebre");
        paracetamol.nombresComerciales = QStringLiteral("Tempra");
        paracetamol.estadoRevision = QStringLiteral("pendiente_validacion_sanitaria");
        paracetamol.origen = QStringLiteral("base");

        // Starts as a copy, so the form, route, type, review state and origin are those of the
        // entry above. Whatever must differ has to be set again below.
        CatalogoMedicamento clonazepam = paracetamol;
        clonazepam.id = QStringLiteral("BASE-000002");
        clonazepam.grupo = QStringLiteral("Sistema nervioso");
        clonazepam.nombre = QStringLiteral("Clonazepam");
        clonazepam.sustancia = QStringLiteral("Clonazepam");
        clonazepam.concentracion = QStringLiteral("2 mg");
        clonazepam.categoria = QStringLiteral("Psicotropico");
        clonazepam.subcategoria = QStringLiteral("Benzodiacepina");
        clonazepam.requiereReceta = true;
        clonazepam.controlado = true;
        clonazepam.fraccion = QStringLiteral("IV / receta - validar");
        clonazepam.descripcion = QStringLiteral("Registro controlado para validacion sanitaria.");
        clonazepam.palabrasClave = QStringLiteral("clonazepam rivotril benzodiacepina");
        clonazepam.nombresComerciales = QStringLiteral("Rivotril");
        return ListaCatalogo{paracetamol, clonazepam};
    }();
    return lista;
}

QCoro::Task<ListaCatalogo> CatalogoMedicamentosService::cargarBase() {
    if (cacheBase())
        co_return *cacheBase();
    std::optional<ListaCatalogo> leida = leerBase();
    // The built-in entries are cached just like a real reading, so a missing or broken file is not
    // tried again until the caches are emptied.
    cacheBase() = leida ? *leida : _basePorDefecto();
    ListaCatalogo copia = *cacheBase();
    co_return copia;
}

namespace {

// The approved global entries, or the empty list and, for a reply too big to
// read, the reason.
QCoro::Task<LecturaGlobal> leerGlobalAprobado() {
    // Turns every failure into an empty list, because the base catalogue must remain usable
    // without the server.
    try {
        // A plain request of its own: no token, no common headers, no pharmacy or branch.
        const QUrl url(AppConfig::baseUrl() + QStringLiteral("/api/catalogo-boticel/global?limite=300"));
        // Declared before the reply, so the reply is destroyed first and does not outlive its
        // manager.
        GestorRedPropio red;
        std::unique_ptr<QNetworkReply> respuesta(red->get(QNetworkRequest(url)));
        QPointer<QNetworkReply> vigilada(respuesta.get());
        // When the time runs out, the abort ends the reply with an error, which gives an empty
        // list without a notice further down.
        QTimer::singleShot(kLimiteGlobal, respuesta.get(), [vigilada] {
            if (vigilada)
                vigilada->abort();
        });

        // Taken as it arrives; a reply that announces or brings more than the
        // limit is aborted there instead of being held whole in memory.
        QByteArray cuerpo;
        bool excedido = false;
        // Context of the connections below. Being declared after the buffer and the flag, it is
        // destroyed before them, and its end cuts the connections whose lambdas refer to both.
        QObject lectura;
        auto leer = [&cuerpo, &excedido, r = respuesta.get()] {
            if (excedido)
                return;
            // Without a length header this is 0, and the limit then rests on the bytes actually
            // gathered.
            const qint64 anunciado = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (anunciado <= CatalogoMedicamentosService::limiteCuerpoGlobal)
                cuerpo += r->readAll();
            if (anunciado > CatalogoMedicamentosService::limiteCuerpoGlobal ||
                cuerpo.size() > CatalogoMedicamentosService::limiteCuerpoGlobal) {
                // Set before the abort, which emits signals at once: a nested call of this reader
                // then returns immediately instead of reading or aborting again.
                excedido = true;
                cuerpo.clear();
                r->abort();
            }
        };
        QObject::connect(respuesta.get(), &QNetworkReply::metaDataChanged, &lectura, leer);
        QObject::connect(respuesta.get(), &QNetworkReply::readyRead, &lectura, leer);
        // Resumed from the event loop, not from inside the reply's own signal
        // (an abort among them), so the reply is released on a clean stack.
        EsperaUnica<bool> terminada;
        QObject::connect(respuesta.get(), &QNetworkReply::finished, &lectura,
                         [terminada]() mutable { terminada.completar(true); });
        // If the reply has already ended, its signal is past and waiting for it would never
        // finish.
        if (!respuesta->isFinished())
            co_await terminada;
        // Collects what arrived after the last readyRead, and applies the size limit to it as
        // well.
        leer();
        if (excedido)
            co_return LecturaGlobal{{}, CatalogoMedicamentosService::avisoGlobalDemasiadoGrande()};

        const int estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (respuesta->error() != QNetworkReply::NoError || estado < 200 || estado > 299)
            co_return LecturaGlobal{};
        const Json raiz = json::desdeBytes(cuerpo);
        // A success status is not enough: the body itself must carry "ok" as a JSON true.
        if (!raiz.is_object() || !esVerdadero(raiz, "ok"))
            co_return LecturaGlobal{};
        const Json &productos = json::campo(raiz, "productos");
        if (!productos.is_array())
            co_return LecturaGlobal{};
        co_return LecturaGlobal{leerEntradas(productos, &CatalogoMedicamento::fromGlobal), {}};
    } catch (...) {
        co_return LecturaGlobal{};
    }
}

} // namespace

QString CatalogoMedicamentosService::avisoGlobalDemasiadoGrande() {
    return QStringLiteral("El catalogo global no se cargo: la respuesta del servidor es demasiado grande. Se muestra "
                          "solo el catalogo base.");
}

// Asks the server at each call, without using or filling the caches, and drops the notice. The
// entries are not filtered by _esProductoFarmacia either.
QCoro::Task<ListaCatalogo> CatalogoMedicamentosService::cargarGlobalAprobado() {
    LecturaGlobal leida = co_await leerGlobalAprobado();
    co_return std::move(leida.lista);
}

QCoro::Task<ListaCatalogo> CatalogoMedicamentosService::cargarBoticel() {
    if (cacheCombinada())
        co_return *cacheCombinada();
    // One load at a time: a caller that comes while it runs (the section
    // shown again) waits for it instead of sending the request again.
    if (const std::shared_ptr<CargaCombinada> enCurso = cargaEnCurso()) {
        // The copy put in the list and the one awaited here stand for the same wait: completing
        // the first resumes the second.
        EsperaUnica<ListaCatalogo> espera;
        enCurso->esperando.push_back(espera);
        ListaCatalogo lista = co_await espera;
        co_return lista;
    }
    const auto mia = std::make_shared<CargaCombinada>();
    // Registered before the first co_await. A caller arriving during any of the waits below then
    // finds it and joins, instead of starting a second load.
    cargaEnCurso() = mia;
    const ListaCatalogo base = co_await cargarBase();
    const LecturaGlobal global = co_await leerGlobalAprobado();
    ListaCatalogo combinada;
    combinada.reserve(global.lista.size() + base.size());
    // Global entries go in first, and duplicates between the two sources are kept. Entries that
    // tie completely in name and id keep this order in filtrar, because its sort is stable.
    for (const ListaCatalogo *lista : {&global.lista, &base}) {
        for (const CatalogoMedicamento &entrada : *lista) {
            if (_esProductoFarmacia(entrada))
                combinada.push_back(entrada);
        }
    }
    // The caches may have been emptied meanwhile (tests only): then this
    // load is no longer the process's.
    if (cargaEnCurso() == mia) {
        cargaEnCurso().reset();
        cacheCombinada() = combinada;
        avisoCombinada() = global.aviso;
    }
    // The waiting callers are answered even when this load is no longer the current one; otherwise
    // they would stay suspended for good. The shared state is already updated by now, so a caller
    // that resumes and asks again gets the cached list.
    for (EsperaUnica<ListaCatalogo> &espera : mia->esperando)
        espera.completar(combinada);
    co_return combinada;
}

// Empty before a combined load has finished, and also when the last one had nothing to tell the
// user.
QString CatalogoMedicamentosService::avisoCatalogo() {
    return avisoCombinada();
}

ListaCatalogo CatalogoMedicamentosService::filtrar(const ListaCatalogo &entradas, const QString &busqueda,
                                                   const QString &categoria, const QString &fraccion) {
    // A blank search becomes empty and lets every entry through. The category and the fraction are
    // still applied.
    const QString q = normalizar(busqueda);
    const bool todasLasFracciones = fraccion == QLatin1String("Todas");
    ListaCatalogo resultado;
    for (const CatalogoMedicamento &e : entradas) {
        if (!q.isEmpty()) {
            const QString texto =
                normalizar(unidos({e.id, e.nombre, e.sustancia, e.concentracion, e.forma, e.categoria, e.subcategoria,
                                   e.nombresComerciales, e.palabrasClave, e.nombreGlobal, e.laboratorio}));
            if (!texto.contains(q))
                continue;
        }
        if (!e.coincideCategoria(categoria))
            continue;
        // Compared with the short numeral, so the caller passes "IV" and not the full text of the
        // source.
        if (!todasLasFracciones && e.fraccionCorta() != fraccion)
            continue;
        resultado.push_back(e);
    }
    std::stable_sort(
        resultado.begin(), resultado.end(),
        [](const CatalogoMedicamento &a, const CatalogoMedicamento &b) { return _compararPorNombre(a, b) < 0; });
    return resultado;
}

int CatalogoMedicamentosService::_compararPorNombre(const CatalogoMedicamento &a, const CatalogoMedicamento &b) {
    // Both names are already normalised, so the exact comparison orders them regardless of case.
    // It goes by character code, not by the rules of a language.
    const int nombres = normalizar(a.nombrePrincipal()).compare(normalizar(b.nombrePrincipal()), Qt::CaseSensitive);
    if (nombres != 0)
        return nombres;
    // Equal names are ordered by id, so the list does not change its order between one filtering
    // and the next.
    return normalizar(a.id).compare(normalizar(b.id), Qt::CaseSensitive);
}

int CatalogoMedicamentosService::contarControlados(const ListaCatalogo &entradas) {
    return static_cast<int>(
        std::count_if(entradas.begin(), entradas.end(), [](const CatalogoMedicamento &e) { return e.controlado; }));
}

// Includes the controlled entries, since both conversions set the prescription flag for them; the
// two counts overlap and must not be added up.
int CatalogoMedicamentosService::contarRequierenReceta(const ListaCatalogo &entradas) {
    return static_cast<int>(
        std::count_if(entradas.begin(), entradas.end(), [](const CatalogoMedicamento &e) { return e.requiereReceta; }));
}

int CatalogoMedicamentosService::contarVentaLibre(const ListaCatalogo &entradas) {
    return static_cast<int>(std::count_if(entradas.begin(), entradas.end(), [](const CatalogoMedicamento &e) {
        // Uses the same rule as the category filter, so the count agrees with the list shown under
        // that label.
        return e.coincideCategoria(QStringLiteral("Venta libre"));
    }));
}

// Takes effect at the next reading of the file. If the base is already cached, _vaciarCaches has
// to be called as well. An empty path restores the usual locations.
void CatalogoMedicamentosService::_fijarRutaBase(const QString &ruta) {
    rutaBaseFijada() = ruta;
}

void CatalogoMedicamentosService::_vaciarCaches() {
    cacheBase().reset();
    cacheCombinada().reset();
    // A load still running keeps its own state alive and answers its waiting callers, but it finds
    // itself replaced and leaves the caches and the notice untouched. The fixed path is not reset
    // here.
    cargaEnCurso().reset();
    avisoCombinada().clear();
}
