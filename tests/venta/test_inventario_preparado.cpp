// A product list made ready from a reply, reusing what the load before made
// of the products whose bytes it sees again: the list, what is derived from
// it and the quick catalogue are those of a load from nothing.

#include "venta/inventario_preparado.h"

#include "core/app_config.h"
#include "core/inventario_derivado.h"
#include "core/json.h"
#include "core/productos_pc.h"
#include "core/reloj.h"
#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"
#include "venta/busqueda_venta.h"

#include <QDate>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char *const kNombres[] = {"Paracetamol", "Ibuprofeno", "Ácido fólico", "Amoxicilina", "Ñame", "Omeprazol"};

// A row of the server's shape, with what the readers treat apart: prices as
// text, pictures, low stock, expiry soon, the assistant's marks, a nested
// catalogue record, rows of another pharmacy or of a user only.
Json fila(int i, int existencia = -1) {
    Json p{
        {"id", 100 + i},
        {"codigo", std::to_string(7501000 + i * 7)},
        {"nombre", std::string(kNombres[i % 6]) + (i % 4 == 1 ? "" : " " + std::to_string(i % 9))},
        {"laboratorio", i % 3 ? "Genéricos Unión" : "Bioquímica Río"},
        {"existencia", existencia >= 0 ? existencia : (i * 37) % 50},
        {"stock_minimo", 5 + i % 7},
        {"caducidad", reloj::ahora().date().addDays((i * 13) % 90 - 10).toString(Qt::ISODate).toStdString()},
    };
    if (i % 4 == 0)
        p["precio_venta"] = std::to_string(10 + i) + ".50";
    else
        p["precio_venta"] = 10.25 + i;
    if (i % 5 == 0)
        p["imagen"] = "/uploads/productos/" + std::to_string(i) + ".jpg";
    if (i % 9 == 0)
        p["pendiente_validacion_ia"] = "si";
    if (i % 11 == 0)
        p["fuente"] = "IA";
    if (i == 13)
        p["producto"] = Json{{"id", 900}, {"nombre", "Anidado"}, {"principio_activo", "Sal"}};
    if (i == 17)
        p["farmacia_id"] = 8;
    else if (i == 19)
        p["usuario_id"] = 1;
    else
        p["farmacia_id"] = 9;
    return p;
}

Json base(int cuantos) {
    Json filas = Json::array();
    for (int i = 0; i < cuantos; ++i)
        filas.push_back(fila(i));
    return filas;
}

QByteArray respuesta(const Json &filas) {
    QByteArray texto = "{\"ok\":true,\"medicamentos\":[";
    for (std::size_t i = 0; i < filas.size(); ++i) {
        if (i > 0)
            texto += i % 3 ? "," : ",\n  ";
        texto += json::aBytes(filas[i]);
    }
    return texto + "],\"total\":" + QByteArray::number(qsizetype(filas.size())) + "}";
}

inventario::ContextoCarga contexto() {
    return {.sucursal = 3, .farmacia = 9, .usuario = 1, .servidor = AppConfig::baseUrl()};
}

bool pertenece(const Json &f) {
    return ApiService::tenantActual(true).pertenece(f);
}

std::optional<inventario::ListaPreparada>
preparar(const QByteArray &bytes, std::shared_ptr<const inventario::ProductosPreparados> previos,
         const inventario::ContextoCarga &ctx = contexto()) {
    return inventario::prepararLista(bytes, "medicamentos", ctx, pertenece, std::move(previos));
}

// What a load from nothing makes of the rows: the list, normalised and
// sorted, with its derived figures and catalogue.
struct Referencia {
    Json productos;
    InventarioDerivado::Preparado derivado;
    venta::CatalogoRapidoPc::Preparado catalogo;
};

Referencia referencia(const QByteArray &bytes) {
    Referencia r;
    r.productos = productos::_normalizarInventarioPc(
        ApiService::filtrarTenantActual(json::campo(json::desdeBytes(bytes), "medicamentos"), true));
    r.derivado = InventarioDerivado::preparar(r.productos);
    r.catalogo = venta::CatalogoRapidoPc::preparar(r.productos);
    return r;
}

bool mismasCaducidades(const productos::Caducidades &a, const productos::Caducidades &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        return x.has_value() == y.has_value() && (!x || (x->dia == y->dia && x->instante == y->instante));
    });
}

void compararConReferencia(const Json &lista, const inventario::ListaPreparada &p, const Referencia &r) {
    QCOMPARE(lista.dump(), r.productos.dump());
    QVERIFY(lista == r.productos);
    QVERIFY(*p.derivado.textos == *r.derivado.textos);
    QVERIFY(p.derivado.esRegistro == r.derivado.esRegistro);
    QCOMPARE(p.derivado.stockBajo.dump(), r.derivado.stockBajo.dump());
    QCOMPARE(p.derivado.conImagen, r.derivado.conImagen);
    QVERIFY(mismasCaducidades(p.derivado.caducidades, r.derivado.caducidades));
    QVERIFY(p.derivado.creadoConIa == r.derivado.creadoConIa);
    QVERIFY(p.derivado.pendientesIa == r.derivado.pendientesIa);
    QVERIFY(p.catalogo.orden == r.catalogo.orden);
    QCOMPARE(bool(p.catalogo.textos), bool(r.catalogo.textos));
    if (r.catalogo.textos) {
        QCOMPARE(p.catalogo.textos->juntos, r.catalogo.textos->juntos);
        QVERIFY(p.catalogo.textos->inicios == r.catalogo.textos->inicios);
    }
    // The local copy's rows read back to the same list.
    QVERIFY(productos::_normalizarInventarioPc(json::desdeBytes(p.copia)) == r.productos);
}

} // namespace

class TestInventarioPreparado final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        ApiService::aplicarUsuarioActual(Json{{"id", 1}, {"rol", "admin"}, {"farmacia_id", 9}, {"sucursal_id", 3}});
    }

    // A list made from nothing is the ordinary load's.
    void desdeNadaComoLaCarga() {
        const QByteArray bytes = respuesta(base(60));
        std::optional<inventario::ListaPreparada> p = preparar(bytes, nullptr);
        QVERIFY(p);
        Json ninguna = Json::array();
        const Json lista = inventario::montar(*p, ninguna);
        compararConReferencia(lista, *p, referencia(bytes));
        QCOMPARE(p->nuevos.size(), std::size_t(0));
        QVERIFY(!p->previos);
    }

    // The second load of a list: the products whose bytes came again are
    // taken from the list in place, the others parsed; the result is that
    // of a load from nothing, and so is a third load from it.
    void reusaLoQueNoCambio_data() {
        QTest::addColumn<QByteArray>("antes");
        QTest::addColumn<QByteArray>("despues");
        QTest::addColumn<int>("trabajados"); // products worked out again

        const Json a = base(60);
        QTest::newRow("nothing changed") << respuesta(a) << respuesta(a) << 0;
        Json vendidos = a;
        vendidos[4] = fila(4, 0);
        vendidos[22] = fila(22, 1);
        vendidos[41] = fila(41, 48);
        QTest::newRow("three stocks changed by a sale") << respuesta(a) << respuesta(vendidos) << 3;
        Json renombrado = a;
        renombrado[8]["nombre"] = "Zinc";
        QTest::newRow("a name changed, the product moves") << respuesta(a) << respuesta(renombrado) << 1;
        Json agregados = a;
        agregados.insert(agregados.begin() + 10, fila(200));
        agregados.push_back(fila(201));
        QTest::newRow("products added") << respuesta(a) << respuesta(agregados) << 2;
        Json quitados = a;
        quitados.erase(quitados.begin() + 30);
        quitados.erase(quitados.begin());
        QTest::newRow("products removed") << respuesta(a) << respuesta(quitados) << 0;
        Json alReves = a;
        std::reverse(alReves.begin(), alReves.end());
        QTest::newRow("the reply's order reversed") << respuesta(a) << respuesta(alReves) << 0;
        // Same id, other bytes: a second row; same bytes twice: two products,
        // the list before had one of them.
        Json repetidos = a;
        Json otro = fila(5);
        otro["existencia"] = 99;
        repetidos.push_back(otro);
        repetidos.push_back(a[7]);
        QTest::newRow("ids and bytes given twice") << respuesta(a) << respuesta(repetidos) << 2;
        QTest::newRow("bytes given twice before, once now") << respuesta(repetidos) << respuesta(a) << 0;
        // Rows no list keeps: another pharmacy's, not maps, empty maps.
        Json ajenas = a;
        ajenas.insert(ajenas.begin() + 3, "x");
        ajenas.insert(ajenas.begin() + 9, Json::object());
        ajenas.insert(ajenas.begin() + 12, Json{{"id", 5}, {"farmacia_id", 8}, {"nombre", "Ajeno"}});
        QTest::newRow("rows no list keeps") << respuesta(a) << respuesta(ajenas) << 0;
        QTest::newRow("all of it other") << respuesta(a) << respuesta(Json::array({fila(300), fila(301)})) << 2;
        QTest::newRow("an empty list") << respuesta(a) << respuesta(Json::array()) << 0;
        // The same products, printed with other blanks.
        QTest::newRow("blanks around the items") << respuesta(a) << respuesta(a).replace(",\n  ", " ,\t") << 0;
    }
    void reusaLoQueNoCambio() {
        QFETCH(QByteArray, antes);
        QFETCH(QByteArray, despues);
        QFETCH(int, trabajados);

        std::optional<inventario::ListaPreparada> primera = preparar(antes, nullptr);
        QVERIFY(primera);
        Json ninguna = Json::array();
        Json enUso = inventario::montar(*primera, ninguna);

        std::optional<inventario::ListaPreparada> segunda = preparar(despues, primera->memoria);
        QVERIFY(segunda);
        QCOMPARE(segunda->nuevos.size(), std::size_t(trabajados));
        const Json lista = inventario::montar(*segunda, enUso);
        compararConReferencia(lista, *segunda, referencia(despues));
        // What a load from nothing makes of the same bytes, copy included.
        std::optional<inventario::ListaPreparada> deNada = preparar(despues, nullptr);
        Json otraVacia = Json::array();
        QCOMPARE(inventario::montar(*deNada, otraVacia).dump(), lista.dump());
        QCOMPARE(segunda->copia, deNada->copia);

        // A third load, back to the first list, from the second's.
        Json enUsoDespues = lista;
        std::optional<inventario::ListaPreparada> tercera = preparar(antes, segunda->memoria);
        QVERIFY(tercera);
        const Json deVuelta = inventario::montar(*tercera, enUsoDespues);
        compararConReferencia(deVuelta, *tercera, referencia(antes));
    }

    // The same bytes under another branch, user or server: nothing is lent
    // (a picture's address is made absolute on the server).
    void otroContextoNoReusa_data() {
        QTest::addColumn<QString>("cambio");
        QTest::newRow("branch") << "sucursal";
        QTest::newRow("pharmacy") << "farmacia";
        QTest::newRow("user") << "usuario";
        QTest::newRow("server") << "servidor";
    }
    void otroContextoNoReusa() {
        QFETCH(QString, cambio);
        const QByteArray bytes = respuesta(base(30));
        std::optional<inventario::ListaPreparada> primera = preparar(bytes, nullptr);
        Json ninguna = Json::array();
        Json enUso = inventario::montar(*primera, ninguna);
        inventario::ContextoCarga otro = contexto();
        const QString servidorAntes = AppConfig::baseUrl();
        if (cambio == QLatin1String("sucursal"))
            otro.sucursal = 4;
        else if (cambio == QLatin1String("farmacia"))
            otro.farmacia = 10;
        else if (cambio == QLatin1String("usuario"))
            otro.usuario = 2;
        else {
            AppConfig::usarServidorDePruebas(QStringLiteral("http://127.0.0.1:9"));
            otro.servidor = AppConfig::baseUrl();
        }
        std::optional<inventario::ListaPreparada> segunda = preparar(bytes, primera->memoria, otro);
        QVERIFY(segunda);
        QVERIFY(!segunda->previos);
        const Json lista = inventario::montar(*segunda, enUso);
        compararConReferencia(lista, *segunda, referencia(bytes));
        AppConfig::usarServidorDePruebas(servidorAntes);
    }

    // A reply of another shape, or with an item that is no JSON, is left to
    // the ordinary parse, which tells what it is.
    void otraFormaSeDejaALaCarga_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray bien = respuesta(base(20));
        QTest::newRow("a broken item") << QByteArray(bien).replace("\"id\":104,", "\"id\":104,,");
        QTest::newRow("broken UTF-8 in an item") << QByteArray(bien).replace("Paracetamol 6", "Paracetamol \xff");
        QTest::newRow("another key") << QByteArray(bien).replace("\"medicamentos\"", "\"productos\"");
        QTest::newRow("the list itself") << json::aBytes(base(20));
        QTest::newRow("a larger list beside it")
            << QByteArray(bien).replace("\"total\":20", "\"otros\":[" + QByteArray(20000, '1') + "]");
        QTest::newRow("no JSON") << QByteArray("<html>");
    }
    void otraFormaSeDejaALaCarga() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!preparar(bytes, nullptr));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestInventarioPreparado)
#include "test_inventario_preparado.moc"
