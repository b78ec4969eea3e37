// The clients section on the dashboard: the header's count of all loaded
// clients, the first 90 rows the search lets through, the cells and the
// "Actualizar" button.

#include "support/gui/tablero_prueba.h"
#include "support/principal_pruebas.h"
#include "pages/dashboard/contenido.h"
#include "pages/venta/clientes_view.h"
#include "widgets/dashboard_kit.h"
#include "widgets/paleta.h"

#include <QLineEdit>
#include <QPushButton>

using tablero::asentar;

namespace {

// Ids and names start at 1, so with the load order kept, the row at index n shows "Cliente n+1".
Json clientes(int cuantos) {
    Json lista = Json::array();
    for (int i = 1; i <= cuantos; ++i)
        lista.push_back(
            Json{{"id", i}, {"nombre", "Cliente " + std::to_string(i)}, {"telefono", "55" + std::to_string(i)}});
    return lista;
}

// The administrator's dashboard on the clients section with `lista` loaded.
std::unique_ptr<PcDashboardPage> enClientes(const Json &lista) {
    return tablero::enSeccion(PcSection::clientes, tablero::administrador(),
                              [&lista](PcDashboardPage &p) { p.estado().listaClientes = lista; });
}

// Null when the section on show is not the clients one, which is why the tests check it before
// use.
SeccionClientes *seccion(const PcDashboardPage &pagina) {
    return qobject_cast<SeccionClientes *>(pagina.contenido()->actual());
}

// 0 also stands for "no table on show", as when an EmptyState takes its place.
int filas(const SeccionClientes *s) {
    const auto *tabla = qobject_cast<const dashboard::TablaDatos *>(s->tabla());
    return tabla ? tabla->filas() : 0;
}

// Needs a TablaDatos on show. A cell that is neither a trimmed label nor a pill reads as an empty
// string, so the comparison fails on the text.
QString textoCelda(const SeccionClientes *s, int fila, int columna) {
    const auto *tabla = qobject_cast<const dashboard::TablaDatos *>(s->tabla());
    QWidget *celda = tabla->celda(fila, columna);
    if (auto *texto = qobject_cast<EtiquetaRecortada *>(celda))
        return texto->texto();
    if (auto *pill = qobject_cast<dashboard::StatusPill *>(celda))
        return pill->etiqueta()->texto();
    return QString();
}

} // namespace

class TestClientesView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function, passed or failed, so no current user carries
    // over to the next.
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    void limiteYConteo() {
        // Five over the limit of 90, so the count and the number of rows must differ.
        auto pagina = enClientes(clientes(95));
        SeccionClientes *s = seccion(*pagina);
        QVERIFY(s);
        QCOMPARE(s->textoConteo(), QStringLiteral("95 cliente(s)"));
        QCOMPARE(filas(s), 90);
        QCOMPARE(textoCelda(s, 89, 0), QStringLiteral("Cliente 90"));

        // "Cliente 9" matches 9 and 90 to 95: seven rows, the count stays at all of them.
        QTest::keyClicks(pagina->busquedaGlobalController(), QStringLiteral("cliente 9"));
        QCOMPARE(s->textoConteo(), QStringLiteral("95 cliente(s)"));
        // Clients 91 to 95 lie past the first 90, so the search has to run before the cut: cutting
        // first would leave only 9 and 90, two rows. The lower-case text also shows that case is
        // ignored.
        QCOMPARE(filas(s), 7);

        // keyClicks adds to what the field holds, so the earlier search is cleared first.
        pagina->limpiarBusquedaGlobal();
        QTest::keyClicks(pagina->busquedaGlobalController(), QStringLiteral("nadie"));
        QCOMPARE(s->textoConteo(), QStringLiteral("95 cliente(s)"));
        auto *vacio = qobject_cast<dashboard::EmptyState *>(s->tabla());
        QVERIFY(vacio);
        QCOMPARE(vacio->tituloTexto(), QStringLiteral("Sin resultados"));
    }

    void celdas() {
        auto pagina = enClientes(Json::parse(R"([
            {"id":1,"nombre":"Ana","telefono":"5511","email":"ana@x.mx","credito_activo":"si","saldo_credito":"2.675"},
            {"id":2,"nombre":"","correo":"b@x.mx","credito_activo":false,"saldo_credito":-5},
            {"id":3,"email":"  ","correo":null}
        ])"));
        SeccionClientes *s = seccion(*pagina);
        QVERIFY(s);
        const auto *tabla = qobject_cast<const dashboard::TablaDatos *>(s->tabla());
        QCOMPARE(tabla->titulos(), (QStringList{"Nombre", "Telefono", "Correo", "Credito", "Saldo"}));
        // "2.675" must round half up to 2.68; as a binary double it lies just below the half and
        // could print as 2.67. Missing, blank and null fields fall back to "Cliente", "-", "No" or
        // "$0.00".
        const QList<QStringList> esperadas = {
            {"Ana", "5511", "ana@x.mx", "Activo", "$2.68"},
            {"Cliente", "-", "b@x.mx", "No", "$-5.00"},
            {"Cliente", "-", "-", "No", "$0.00"},
        };
        for (int f = 0; f < 3; ++f) {
            QStringList fila;
            for (int c = 0; c < 5; ++c)
                fila.append(textoCelda(s, f, c));
            QCOMPARE(fila, esperadas[f]);
        }
        // The texts are already compared above; the colour is what tells the two credit states
        // apart here.
        QCOMPARE(qobject_cast<dashboard::StatusPill *>(tabla->celda(0, 3))->color(), QColor(paleta::verde));
        QCOMPARE(qobject_cast<dashboard::StatusPill *>(tabla->celda(1, 3))->color(), QColor(paleta::pizarra));

        // "Actualizar" runs the full load.
        int recargas = 0;
        pagina->alRecargar = [&recargas] { ++recargas; };
        auto *actualizar = s->findChild<QPushButton *>(QStringLiteral("actualizarClientes"));
        QVERIFY(actualizar);
        QTest::mouseClick(actualizar, Qt::LeftButton);
        // Checked with no wait, so the callback has to run within the click itself.
        QCOMPARE(recargas, 1);
    }
};

BOTICEL_PRUEBA_MAIN(TestClientesView)
#include "test_clientes_view.moc"
