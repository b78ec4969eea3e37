// The state's derived inventory follows the list in the field: another list
// is searched afresh, and search texts handed over for one list never serve
// another that replaced it.

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "pages/dashboard/state.h"
#include "support/principal_pruebas.h"

#include <QTest>

#include <memory>

namespace {

Json lista(std::initializer_list<const char *> nombres) {
    Json filas = Json::array();
    qint64 id = 1;
    for (const char *nombre : nombres)
        filas.push_back(Json{{"id", id++}, {"nombre", nombre}, {"existencia", 1}});
    return filas;
}

} // namespace

class TestDashboardInventarioDerivado final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void otraListaSeBuscaDeNuevo() {
        PcDashboardPageState estado;
        estado.productosInventario = lista({"Paracetamol", "Ibuprofeno"});
        QCOMPARE(estado.inventarioDerivado().contar(QStringLiteral("paracetamol")), 1);
        QCOMPARE(estado.inventarioDerivado().stockBajo().size(), std::size_t(2));
        // Same size, other products.
        estado.productosInventario = lista({"Amoxicilina", "Omeprazol"});
        QCOMPARE(estado.inventarioDerivado().contar(QStringLiteral("paracetamol")), 0);
        QCOMPARE(estado.inventarioDerivado().contar(QStringLiteral("omeprazol")), 1);
        estado.productosInventario = Json::array();
        QCOMPARE(estado.inventarioDerivado().stockBajo().size(), std::size_t(0));
    }

    // What was worked out for one list never serves another that replaced it.
    void preparadoEntregado() {
        PcDashboardPageState estado;
        estado.productosInventario = lista({"Paracetamol", "Ibuprofeno"});
        estado.productosInventario[1]["pendiente_revision_ia"] = true;
        estado.usarInventarioPreparado(InventarioDerivado::preparar(estado.productosInventario));
        QCOMPARE(estado.inventarioDerivado().contar(QStringLiteral("ibuprofeno")), 1);
        QVERIFY(estado.inventarioDerivado().pendientesIa() == std::vector<std::size_t>{1});
        QCOMPARE(estado.inventarioDerivado().stockBajo().size(), std::size_t(2));

        // Worked out for this list, then another list put in before anyone read it.
        estado.usarInventarioPreparado(InventarioDerivado::preparar(estado.productosInventario));
        Json otra = lista({"Loratadina", "Naproxeno"});
        otra[0]["existencia"] = 90;
        otra[1]["imagen_url"] = "/u/2.jpg";
        otra[0]["pendiente_validacion_ia"] = "si";
        estado.productosInventario = otra;
        QCOMPARE(estado.inventarioDerivado().contar(QStringLiteral("ibuprofeno")), 0);
        QCOMPARE(estado.inventarioDerivado().contar(QStringLiteral("naproxeno")), 1);
        QVERIFY(estado.inventarioDerivado().stockBajo() == productos::productosStockBajo(otra));
        QCOMPARE(estado.inventarioDerivado().conImagen(), qsizetype(1));
        QVERIFY(estado.inventarioDerivado().pendientesIa() == std::vector<std::size_t>{0});
    }

    // The quick catalogue worked out for the list in the field serves its
    // first search; one worked out for a list replaced since is never read.
    void catalogoPreparadoEntregado() {
        PcDashboardPageState estado;
        estado.productosInventario = lista({"Paracetamol", "Ibuprofeno"});
        // Texts no product of the list would give, so their use shows.
        venta::CatalogoRapidoPc::Preparado marcado = venta::CatalogoRapidoPc::preparar(estado.productosInventario);
        marcado.textos = std::make_shared<const venta::CatalogoRapidoPc::Textos>(
            venta::CatalogoRapidoPc::Textos{.juntos = "marca uno\nmarca dos\n", .inicios = {0, 10, 20}});
        estado.usarInventarioPreparado(InventarioDerivado::preparar(estado.productosInventario), marcado);
        Json hallados = estado.catalogoRapido().productos(QString(), QStringLiteral("marca dos"));
        QCOMPARE(hallados.size(), std::size_t(1));
        QCOMPARE(lectores::_texto(json::campo(hallados[0], "nombre")), QStringLiteral("Paracetamol"));

        estado.usarInventarioPreparado(InventarioDerivado::preparar(estado.productosInventario), marcado);
        estado.productosInventario = lista({"Loratadina", "Naproxeno"});
        QVERIFY(estado.catalogoRapido().productos(QString(), QStringLiteral("marca")).empty());
        hallados = estado.catalogoRapido().productos(QString(), QStringLiteral("naproxeno"));
        QCOMPARE(hallados.size(), std::size_t(1));
        QCOMPARE(lectores::_texto(json::campo(hallados[0], "nombre")), QStringLiteral("Naproxeno"));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestDashboardInventarioDerivado)
#include "test_dashboard_inventario_derivado.moc"
