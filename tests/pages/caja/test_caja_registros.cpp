// The closing page's two ways to the closing history open it above the page.

#include "pages/caja/corte_caja_page.h"
#include "pages/caja/historial_cortes_page.h"
#include "registros_prueba.h"
#include "support/principal_pruebas.h"

#include <QPointer>

using namespace registrosprueba;

// Runs one scenario per data row: with scripted server replies, it opens the closing page in a
// shown host, clicks one of its two links, checks the history that appears on top, then closes it
// and expects the closing page back.
class TestCajaRegistros final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Replaced before every row, so no row sees files left by another.
    std::unique_ptr<QTemporaryDir> carpeta;

private Q_SLOTS:
    void init() {
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(usarEntorno(server, *carpeta));
        ApiService::aplicarUsuarioActual(administrador());
        server.reset();
    }

    // The closing page's header action and its button both open the closing history.
    void corteAbreElHistorial_data() {
        // Each value is an object name that boton() looks up; an unmatched name yields null and
        // fails the row.
        QTest::addColumn<QString>("nombre");
        QTest::newRow("accion del encabezado") << "accionHistorialCortes";
        QTest::newRow("boton del cuerpo") << "verHistorialCortes";
    }
    void corteAbreElHistorial() {
        QFETCH(QString, nombre);
        server.on("GET", QStringLiteral("/api/corte-caja/resumen-hoy"),
                  ScriptedReply::json(Json{{"ok", true}, {"resumen", Json::object()}}));
        server.on("GET", QStringLiteral("/api/corte-caja/listar"),
                  ScriptedReply::json(Json{{"ok", true}, {"cortes", Json::array()}}));
        Ventana ventana;
        // QPointer turns null if the page is destroyed, so the final comparison fails instead of
        // reading a dangling pointer.
        QPointer<CorteCajaPage> corte = ventana.abrir(new CorteCajaPage);
        QTRY_VERIFY(!corte->cargando());
        QPushButton *enlace = boton(corte, nombre);
        QVERIFY(enlace);
        QVERIFY(enlace->isVisible());
        enlace->click();
        // Base page, closing page and history make 3. There is no wait here, so the click must
        // push the page synchronously.
        QCOMPARE(ventana.host->count(), 3);
        auto *historial = qobject_cast<HistorialCortesCajaPage *>(ventana.host->current());
        QVERIFY(historial);
        QTRY_VERIFY(!historial->cargando());
        // The match is against a label's whole text, and relies on the empty "cortes" array
        // scripted above.
        QVERIFY(muestra(historial, QStringLiteral("Todavía no hay cortes de caja guardados.")));
        QVERIFY(PageHost::closePageOf(historial));
        QCOMPARE(ventana.host->current(), corte.data());
    }
};

BOTICEL_PRUEBA_MAIN(TestCajaRegistros)
#include "test_caja_registros.moc"
