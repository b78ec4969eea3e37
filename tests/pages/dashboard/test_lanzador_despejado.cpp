// Nothing the user can click lies under the assistant's launcher at
// 1280x800: in every section of the sample pharmacy's dashboard, at the top
// of each page and with each scrolling page at its end, the launcher floats
// over the strip the dashboard leaves under the section.

#include "pages/asistente/medicamentos_controlados_page.h"
#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/pc_desktop_app.h"
#include "pages/inicio/ventana_prueba.h"
#include "services/almacenes/local_db.h"
#include "support/gui/tablero_prueba.h"
#include "support/principal_pruebas.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "widgets/tabla_limitada.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <optional>

using namespace inicio_prueba;
using namespace ventana_prueba;

namespace {

// Signs in to a full main window fed by a demo server, walks the dashboard's sections and measures
// each twice, first as it opens and then with its scroll areas at their end. bajoElLanzador
// collects the clickable widgets and table actions whose visible part crosses the launcher's
// rectangle, and an empty list is a pass. Rectangles are mapped to the page's coordinates before
// they are compared. The server, the local database folder and the demo data must be in place
// before the window is built, which initTestCase sees to.
constexpr int kEspera = 15000;

// The part of `w` on screen in `ventana`: its rectangle cut by each parent's.
QRect partaVisible(const QWidget *w, QRect rect, const QWidget *ventana) {
    // `rect` is in the coordinates of `w`. A button scrolled out of its viewport ends as an empty
    // rectangle, which intersects nothing and so is not reported.
    QRect visible(w->mapTo(ventana, rect.topLeft()), rect.size());
    // The cut starts at the parent and stops short of `ventana`, whose own rectangle is not
    // applied.
    for (const QWidget *p = w->parentWidget(); p && p != ventana; p = p->parentWidget())
        visible &= QRect(p->mapTo(ventana, QPoint(0, 0)), p->size());
    return visible;
}

// Reaches nested areas too, because findChildren is recursive. The maximum depends on the laid-out
// content, so the caller settles the page before and after.
void alFinal(QWidget *raiz) {
    for (QAbstractScrollArea *area : raiz->findChildren<QAbstractScrollArea *>())
        if (area->isVisible())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
}

// What can be clicked under the launcher, by name.
QStringList bajoElLanzador(PcDashboardPage &pagina) {
    const IaFloatingSurface *ia = pagina.iaFlotante();
    // geometry() is relative to the launcher's parent, so the comparison counts on that parent
    // sharing the page's origin.
    const QRect lanzador = ia->geometry();
    QStringList debajo;
    for (QWidget *w : pagina.findChildren<QWidget *>()) {
        // The launcher and its own children would otherwise report themselves; hidden or disabled
        // widgets cannot be clicked.
        if (!w->isVisible() || !w->isEnabled() || w == ia || ia->isAncestorOf(w))
            continue;
        // Push and tool buttons both pass as QAbstractButton.
        const bool pulsable = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                              qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
        if (pulsable && partaVisible(w, w->rect(), &pagina).intersects(lanzador))
            debajo << w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
        // Row actions are looked up through rectAccion, one rectangle per action, besides the
        // widget check above.
        const auto *tabla = qobject_cast<dashboard::TablaLimitada *>(w);
        if (!tabla)
            continue;
        const QList<dashboard::ColumnaTabla> &columnas = tabla->modelo()->columnas();
        for (int c = 0; c < columnas.size(); ++c) {
            if (columnas[c].tipo != dashboard::ColumnaTabla::Tipo::Acciones || tabla->vista()->isColumnHidden(c))
                continue;
            for (int f = 0; f < tabla->filas(); ++f) {
                // The actions depend on the row's record, so they are counted again for each row.
                const int botones = static_cast<int>(columnas[c].acciones(tabla->modelo()->registro(f)).size());
                for (int i = 0; i < botones; ++i) {
                    const QRect accion = tabla->rectAccion(f, c, i);
                    if (partaVisible(tabla->vista()->viewport(), accion, &pagina).intersects(lanzador))
                        debajo << QStringLiteral("%1 fila %2 accion %3").arg(tabla->objectName()).arg(f).arg(i);
                }
            }
        }
    }
    return debajo;
}

} // namespace

class TestLanzadorDespejado final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Built late, in initTestCase, and declared after `server` so that it is destroyed before the
    // server it was given.
    std::optional<ServidorDemo> demo;
    Almacenes almacenes;
    QTemporaryDir bases;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(bases.isValid());
        QVERIFY(testenv::usarServidor(server));
        // Points the local database at the temporary folder before a window can open one
        // elsewhere.
        LocalDb::fijarCarpeta(bases.path());
        ApiService::_fijarSalidaLog([](const QString &) {});
        almacenes.reiniciar();
        server.reset();
        // Comes after the reset, so the reset cannot touch what the demo sets up on the server.
        demo.emplace(server);
    }

    void nadaBajoElLanzador() {
        BoticelPcApp ventana;
        ventana.resize(1280, 800);
        ventana.show();
        entrarConPassword(ventana, kEspera);
        PcDashboardPage *pagina = visibleComo<PcDashboardPage>(ventana);
        QVERIFY(pagina);
        // Without this wait the first section could be measured while still half empty.
        QTRY_VERIFY_WITH_TIMEOUT(pagina->estado().servidorOnline && !pagina->estado().cargando, kEspera);
        QVERIFY(pagina->iaFlotante()->lanzador()->isVisible());
        // The sections are written out by hand: a new PcSection is tested only once it is added
        // here.
        for (PcSection seccion :
             {PcSection::inicio, PcSection::usuarios, PcSection::inventario, PcSection::multisucursal,
              PcSection::compras, PcSection::ventas, PcSection::clientes, PcSection::proveedores,
              PcSection::reportes, PcSection::controlados, PcSection::configuracion}) {
            pagina->cambiarSeccion(seccion);
            tablero::asentar();
            const PcDashboardPageState &e = pagina->estado();
            QTRY_VERIFY_WITH_TIMEOUT(!e.cargando && !e.cargandoInventario && !e.cargandoMultisucursal &&
                                         !e.cargandoInventarioSucursal,
                                     kEspera);
            // The catalogue keeps its own loading flag, apart from those of the page state.
            if (auto *catalogo = pagina->findChild<MedicamentosControladosPage *>(); catalogo && catalogo->isVisible())
                QTRY_VERIFY_WITH_TIMEOUT(!catalogo->cargando(), kEspera);
            // The top must be measured first, since nothing scrolls the areas back after alFinal.
            for (bool final : {false, true}) {
                tablero::asentar();
                if (final)
                    alFinal(pagina);
                tablero::asentar();
                QVERIFY2(bajoElLanzador(*pagina).isEmpty(),
                         qPrintable(tituloSeccion(seccion) + QString::fromLatin1(final ? " al final: " : " arriba: ") +
                                    bajoElLanzador(*pagina).join(", ")));
            }
        }
    }
};

BOTICEL_PRUEBA_MAIN(TestLanzadorDespejado)
#include "test_lanzador_despejado.moc"
