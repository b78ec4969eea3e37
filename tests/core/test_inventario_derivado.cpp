// What is derived once per inventory must be what the plain readers give:
// the search over each product's precomputed text lets through the same
// records as the record filter, and the derived lists hold the same
// products as their loops.

#include "core/fechas.h"
#include "core/inventario_derivado.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"

#include <QTest>

namespace {

// Seven entries, one of them a bare string at index 4, so ids and indices part ways there: id 4
// sits at index 3 and id 5 at index 5. Numbers come as numbers, as text ("7.5", "2") and as null,
// and names mix cases and accents, so that readers which treat any of these differently give
// different lists.
Json inventario() {
    return Json::parse(R"([
        {"id":1,"nombre":"Paracetamol 500 MG","codigo":"750100","existencia":3,"precio_venta":12.0},
        {"id":2,"nombre":"Ácido Fólico","laboratorio":"Farmacéutica Sol","existencia":40,"stock_minimo":50},
        {"id":3,"nombre":"NIÑO jarabe","marca":"Pediátrica","existencia":9,"activo":true},
        {"id":4,"nombre":"İlaç","detalle":{"Nota":"Caja ROJA"},"existencia":null,"stock_minimo":"2"},
        "no es un producto",
        {"id":5,"nombre":"Crema \ud83d\udc8a","etiquetas":["Uso","Externo"],"existencia":"7.5"},
        {"id":6,"nombre":"paracetamol infantil","codigo":null,"existencia":100}
    ])");
}

} // namespace

// Each slot builds an InventarioDerivado over a Json list and holds its answers against the plain
// functions in lectores, productos and fechas, run over the same list. Expected values are mostly
// computed that way rather than written down, so a change to a plain reader moves both sides
// together. The few literal results, such as the eight expiring products, pin the rule itself.
class TestInventarioDerivado final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filtrar_data() {
        QTest::addColumn<QString>("busqueda");
        QTest::newRow("vacia") << QString();
        QTest::newRow("solo blancos") << QStringLiteral("   ");
        QTest::newRow("mayusculas") << QStringLiteral("PARACETAMOL");
        QTest::newRow("con blancos alrededor") << QStringLiteral("  paracetamol 500 ");
        QTest::newRow("acento en la busqueda") << QStringLiteral("ácido");
        QTest::newRow("acento en mayuscula") << QStringLiteral("ÁCIDO FÓLICO");
        QTest::newRow("sin acento no pliega") << QStringLiteral("acido");
        QTest::newRow("enie") << QStringLiteral("niño");
        QTest::newRow("enie en mayuscula") << QStringLiteral("NIÑO");
        QTest::newRow("minuscula de dos caracteres") << QStringLiteral("i̇laç");
        QTest::newRow("decimal como se escribe") << QStringLiteral("12.0");
        QTest::newRow("bandera") << QStringLiteral("true");
        QTest::newRow("nulo como texto") << QStringLiteral("null");
        QTest::newRow("mapa anidado") << QStringLiteral("\"nota\":\"caja roja\"");
        QTest::newRow("lista anidada") << QStringLiteral("[\"uso\",\"externo\"]");
        // The search ends one value of id 1 ("...500 MG") and begins the next ("750100"). It ties
        // the precomputed text to the same joining of values as the record filter.
        QTest::newRow("entre dos valores") << QStringLiteral("mg 750");
        QTest::newRow("fuera del plano basico") << QStringLiteral("\U0001F48A");
        // Only the first half of the surrogate pair that the name of id 5 holds. Such a search is
        // not valid Unicode, yet both filters must still agree on it.
        QTest::newRow("sustituto suelto") << QString(QChar(0xD83D));
        QTest::newRow("nada") << QStringLiteral("zzz");
    }
    void filtrar() {
        QFETCH(QString, busqueda);
        const Json lista = inventario();
        const InventarioDerivado derivado(lista);
        // The rows carry no expected result: the record filter supplies it, so a new search needs
        // only its text.
        const Json esperado = lectores::_filtrar(lista, busqueda);
        // Printed forms are compared so that a mismatch shows both lists, and so that the order of
        // the records counts too.
        QCOMPARE(QString::fromStdString(derivado.filtrar(busqueda).dump()), QString::fromStdString(esperado.dump()));
        QCOMPARE(derivado.contar(busqueda), static_cast<qsizetype>(esperado.size()));
        // A second search reads the same texts.
        QCOMPARE(derivado.contar(busqueda), static_cast<qsizetype>(esperado.size()));
    }

    void sinLista() {
        // The map has a value that would match "para" if its members were walked like records. A
        // root that is not a list must instead count 0, even for the empty search, and give empty
        // arrays rather than null.
        const Json mapa = Json::object({{"nombre", "Paracetamol"}});
        const InventarioDerivado derivado(mapa);
        QCOMPARE(derivado.contar(QStringLiteral("para")), 0);
        QCOMPARE(derivado.contar(QString()), 0);
        QVERIFY(derivado.filtrar(QStringLiteral("para")) == Json::array());
        QVERIFY(derivado.stockBajo() == Json::array());
    }

    void stockBajo() {
        const Json lista = inventario();
        const InventarioDerivado derivado(lista);
        QVERIFY(derivado.stockBajo() == productos::productosStockBajo(lista));
        // Keeps the comparison above from passing on two empty lists.
        QVERIFY(derivado.stockBajo().size() >= 2);
    }

    // Dates read without building every instant still give the window's
    // products: both ends, a time on the last day, rolled-over fields and
    // a second key behind an unreadable first one.
    void porCaducar() {
        // With the clock at 10 January 10:00, the window runs from that day's midnight to 9
        // February 10:00, thirty days on.
        const RelojFijo reloj(QDateTime(QDate(2026, 1, 10), QTime(10, 0)));
        const Json lista = Json::parse(R"([
            {"nombre":"a","caducidad":"2026-01-10"},
            {"nombre":"b","caducidad":"2026-01-09"},
            {"nombre":"c","caducidad":"2026-02-08"},
            {"nombre":"d","caducidad":"2026-02-09"},
            {"nombre":"e","caducidad":"2026-02-10"},
            {"nombre":"f","caducidad":"2026-01-32"},
            {"nombre":"g","caducidad":"2026-01-10T09:00:00"},
            {"nombre":"h","caducidad":"2026-02-09T11:00:00"},
            {"nombre":"i","caducidad":"2026-02-09 10:00"},
            {"nombre":"j","caducidad":"pronto","fecha_caducidad":"2026-01-15"},
            {"nombre":"k","caducidad":" 2026-01-20 "},
            {"nombre":"l","caducidad":"0000-01-01"},
            {"nombre":"m","caducidad":"2026-13-01"},
            {"nombre":"n","vencimiento":"09/01/2026"},
            {"nombre":"o"}
        ])");
        const Json porCaducar = productos::productosPorCaducar(lista);
        QStringList nombres;
        for (const Json &p : porCaducar)
            nombres << QString::fromStdString(p["nombre"].get<std::string>());
        // "g" is already past at 10:00 but falls after midnight, so it is in. "i" hits the far end
        // exactly and is in, while "h", an hour later, is out. "f" rolls over from 32 January to 1
        // February. The names keep the order of the list.
        QCOMPARE(nombres, QStringList({"a", "c", "d", "f", "g", "i", "j", "k"}));

        // The plain loop over the instants.
        const QDateTime ahora = reloj::ahora();
        const QDateTime inicio(ahora.date(), QTime(0, 0));
        // The order matters for "j": its "caducidad" cannot be read, so the date comes from
        // "fecha_caducidad".
        const QStringList claves = {"caducidad", "fecha_caducidad", "fecha_vencimiento", "vencimiento"};
        Json llano = Json::array();
        for (const Json &p : lista) {
            const std::optional<QDateTime> c = fechas::_fechaItem(p, claves);
            if (c && *c >= inicio && *c <= ahora.addDays(30))
                llano.push_back(p);
        }
        QVERIFY(porCaducar == llano);

        // The derived count, its dates read once, follows the clock.
        const InventarioDerivado derivado(lista);
        QCOMPARE(derivado.porCaducar(), qsizetype(8));
        QCOMPARE(productos::contarPorCaducar(lista), qsizetype(8));
        // The window now runs from 16 January to 15 February at 10:00. "a", "g" and "j" drop out
        // while "e" and "h" come in, which makes seven. A count kept from the first call would
        // still say eight.
        const RelojFijo despues(QDateTime(QDate(2026, 1, 16), QTime(10, 0)));
        QCOMPARE(derivado.porCaducar(), productos::contarPorCaducar(lista));
        QCOMPARE(derivado.porCaducar(), static_cast<qsizetype>(productos::productosPorCaducar(lista).size()));
    }

    // The home view's other figures, read once, are the plain readers'.
    void figurasDeInicio() {
        const Json lista = Json::parse(R"([
            {"id":1,"nombre":"a","imagen_url":"/u/1.jpg"},
            {"id":2,"nombre":"b"},
            {"id":3,"nombre":"c","fuente":"IA"},
            "no es un producto",
            {"id":4,"nombre":"d","imagen":"/u/4.jpg","generado_ia":true}
        ])");
        const InventarioDerivado derivado(lista);
        QCOMPARE(derivado.conImagen(), static_cast<qsizetype>(productos::productosConImagen(lista).size()));
        QCOMPARE(derivado.conImagen(), productos::contarConImagen(lista));
        QVERIFY(derivado.creadoConIa());
        // The addresses are compared: the result points into the caller's list, at the first
        // match, before the record with "generado_ia". The list must therefore outlive the object
        // and stay unchanged while the pointer is in use.
        QCOMPARE(derivado.creadoConIa(), &lista[2]);
        QVERIFY(derivado.stockBajo() == productos::productosStockBajo(lista));
        const Json sinIa = Json::parse(R"([{"id":1,"nombre":"a"}])");
        QVERIFY(!InventarioDerivado(sinIa).creadoConIa());
        QVERIFY(!InventarioDerivado(Json::object()).creadoConIa());
    }

    // Worked out ahead on a pool thread, the figures are those read on
    // demand; worked out for a list of another size, they are not used.
    void preparadoIgualQueALaDemanda() {
        const RelojFijo reloj(QDateTime(QDate(2026, 1, 10), QTime(10, 0)));
        Json lista = inventario();
        // Lands at index 7, behind the seven entries of the fixture, and is the record that the
        // checks on index 7 below look for.
        lista.push_back(Json::parse(R"({"id":7,"nombre":"Gasas","caducidad":"2026-01-20","imagen":"/u/7.jpg",
                                        "fuente":"IA","existencia":0,"pendiente_revision_ia":true})"));
        const InventarioDerivado aLaDemanda(lista);
        const InventarioDerivado preparado(lista, InventarioDerivado::preparar(lista));
        // Prepared from seven entries but given a list of eight. Were these figures used, the
        // added record would be missing from all of them, so the object has to read its own list.
        const InventarioDerivado deOtra(lista, InventarioDerivado::preparar(inventario()));
        for (const InventarioDerivado *d : {&preparado, &deOtra}) {
            QVERIFY(d->stockBajo() == aLaDemanda.stockBajo());
            QCOMPARE(d->conImagen(), aLaDemanda.conImagen());
            QCOMPARE(d->porCaducar(), aLaDemanda.porCaducar());
            QCOMPARE(d->creadoConIa(), aLaDemanda.creadoConIa());
            QCOMPARE(d->creadoConIa(), &lista[7]);
            QVERIFY(d->pendientesIa() == aLaDemanda.pendientesIa());
            QVERIFY(d->pendientesIa() == std::vector<std::size_t>{7});
            for (const QString &busqueda : {QStringLiteral("gasas"), QStringLiteral("paracetamol"), QString()})
                QCOMPARE(d->contar(busqueda), aLaDemanda.contar(busqueda));
        }
    }

    // A long list's parts, worked out side by side and its texts in pieces,
    // are those of each record on its own and of the plain readers.
    void preparadoDeListaLarga() {
        const RelojFijo reloj(QDateTime(QDate(2026, 1, 10), QTime(10, 0)));
        const Json base = inventario();
        Json lista = Json::array();
        for (int i = 0; i < 7000; ++i) {
            // A copy, since the seven base entries are reused 1000 times each and edited below.
            Json p = base[std::size_t(i) % base.size()];
            if (p.is_object()) {
                p["id"] = i;
                // Fourteen positions match, from 3 to 6503. Two of them, 2503 and 6003, fall on
                // the bare string and are skipped, which leaves twelve flagged products.
                if (i % 500 == 3)
                    p["pendiente_revision_ia"] = true;
                // These are the copies of the first entry. The last digit of i ends the date, so i
                // = 14 gives 2026-01-24, and all dates from the 20th to the 29th lie inside the
                // window.
                if (i % 7 == 0)
                    p["caducidad"] = "2026-01-2" + std::to_string(i % 10);
                // 4321 leaves 2 when divided by 7, so it is a product and not the string. It is
                // the only one with this source, far from the start, so a search that stopped
                // early would miss it.
                if (i == 4321)
                    p["fuente"] = "IA";
            }
            lista.push_back(std::move(p));
        }
        InventarioDerivado::Preparado p = InventarioDerivado::preparar(lista);
        QCOMPARE(p.textos->size(), lista.size());
        // Each record is worked out again in a list of its own, so a text lost, repeated or
        // shifted where two pieces meet shows at its index.
        for (std::size_t i = 0; i < lista.size(); ++i)
            QCOMPARE((*p.textos)[i], InventarioDerivado::textosDeBusqueda(Json::array({lista[i]}))[0]);
        QVERIFY(p.stockBajo == productos::productosStockBajo(lista));
        QCOMPARE(p.conImagen, productos::contarConImagen(lista));
        // The dates were read ahead, but the window is applied only when counting, hence the
        // overload that takes them.
        QCOMPARE(productos::contarPorCaducar(p.caducidades), productos::contarPorCaducar(lista));
        QVERIFY(p.pendientesIa == productos::_pendientesValidacionIaPc(lista, productos::kPendientesIaPc));
        // Makes sure the list has enough pending records to reach the limit, so that the cut
        // itself is tested.
        QCOMPARE(p.pendientesIa.size(), productos::kPendientesIaPc);
        const InventarioDerivado aLaDemanda(lista);
        // Moves the figures out of p, so the checks on p must stay above.
        const InventarioDerivado preparado(lista, std::move(p));
        QCOMPARE(preparado.creadoConIa(), aLaDemanda.creadoConIa());
        // Two null pointers would also have compared equal above.
        QVERIFY(preparado.creadoConIa() != nullptr);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestInventarioDerivado)
#include "test_inventario_derivado.moc"
