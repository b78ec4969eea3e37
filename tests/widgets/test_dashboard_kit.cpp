// The section page, header, grid, split, table and notices of the dashboard's
// view kit, laid out at the widths where they change their arrangement.

#include "core/app_config.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace dashboard;

namespace {

QWidget *caja(int ancho, int alto) {
    auto *w = new QWidget;
    w->setMinimumSize(0, 0);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    w->setFixedHeight(alto);
    w->resize(ancho, alto);
    return w;
}

const QString tituloLargo = QStringLiteral(
    "Inventario general de todas las sucursales con existencias, caducidades, costos, proveedores y movimientos "
    "recientes de cada producto registrado en la farmacia durante el ultimo mes de operacion normal");

} // namespace

class TestDashboardKit final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnasDeCuadricula_data() {
        QTest::addColumn<int>("maximo");
        QTest::addColumn<double>("ancho");
        QTest::addColumn<double>("minimo");
        QTest::addColumn<int>("columnas");
        QTest::newRow("900") << 4 << 900.0 << 205.0 << 4;
        QTest::newRow("820 caben cuatro") << 4 << 820.0 << 205.0 << 4;
        QTest::newRow("819 caben tres") << 4 << 819.0 << 205.0 << 3;
        QTest::newRow("500") << 4 << 500.0 << 205.0 << 2;
        QTest::newRow("410") << 4 << 410.0 << 205.0 << 2;
        QTest::newRow("409") << 4 << 409.0 << 205.0 << 1;
        QTest::newRow("100") << 4 << 100.0 << 205.0 << 1;
        QTest::newRow("0") << 4 << 0.0 << 205.0 << 1;
        QTest::newRow("negativo") << 4 << -50.0 << 205.0 << 1;
        QTest::newRow("tope") << 4 << 5000.0 << 205.0 << 4;
        QTest::newRow("tope de dos") << 2 << 900.0 << 205.0 << 2;
        QTest::newRow("sin minimo") << 3 << 900.0 << 0.0 << 3;
    }
    void columnasDeCuadricula() {
        QFETCH(int, maximo);
        QFETCH(double, ancho);
        QFETCH(double, minimo);
        QFETCH(int, columnas);
        QCOMPARE(_gridColumns(maximo, ancho, minimo), columnas);
    }

    void cuadriculaColocaLasCeldas_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        QTest::newRow("cuatro") << 900 << 4;
        QTest::newRow("dos") << 500 << 2;
        QTest::newRow("una") << 300 << 1;
    }
    void cuadriculaColocaLasCeldas() {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        QList<QWidget *> celdas;
        std::unique_ptr<QWidget> grid(_responsiveGrid(
            [&celdas](int) {
                celdas.append(new QWidget);
                return celdas.last();
            },
            6, 2.0, 205, 4.0));
        pruebagui::mostrarConAncho(grid.get(), ancho);
        const double anchoCelda = (ancho - 14.0 * (columnas - 1)) / columnas;
        const double altoCelda = anchoCelda / (columnas == 1 ? 4.0 : 2.0);
        const int filas = (6 + columnas - 1) / columnas;
        QCOMPARE(grid->height(), static_cast<int>(std::ceil(filas * altoCelda + (filas - 1) * 14)));
        for (int i = 0; i < 6; ++i) {
            const QRect g = celdas[i]->geometry();
            QVERIFY2(std::abs(g.x() - (i % columnas) * (anchoCelda + 14)) <= 1, qPrintable(QString::number(i)));
            QVERIFY2(std::abs(g.y() - (i / columnas) * (altoCelda + 14)) <= 1, qPrintable(QString::number(i)));
            QVERIFY(std::abs(g.width() - anchoCelda) <= 1);
            QVERIFY(std::abs(g.height() - altoCelda) <= 1);
        }
    }

    void metricasEnCuadricula() {
        const QList<MetricData> metricas = {
            {"Ventas hoy", "$1200.00", iconos::informacion, QColor(paleta::verde), "assets/icons/no_existe.png"},
            {"Tickets", "12", iconos::informacion, QColor(paleta::azul), QString()},
            {"Stock bajo", "3", iconos::advertencia, QColor(paleta::rojo), QString()}};
        std::unique_ptr<QWidget> grid(_metricsInline(metricas));
        pruebagui::mostrarConAncho(grid.get(), 900);
        const auto tarjetas = grid->findChildren<MetricCard *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(tarjetas.size(), 3);
        QCOMPARE(tarjetas[1]->valor()->texto(), QStringLiteral("12"));
        QVERIFY(tarjetas[0]->caption().isEmpty());
        // Four columns at 900: a cell is (900 - 3 * 14) / 4 wide, 2.8 times as wide as tall.
        QVERIFY(std::abs(tarjetas[0]->width() - 214.5) <= 1);
        QVERIFY(std::abs(tarjetas[0]->height() - 214.5 / 2.8) <= 1);
        pruebagui::mostrarConAncho(grid.get(), 300);
        QVERIFY(std::abs(tarjetas[0]->height() - 300 / 3.5) <= 1);
    }

    void margenDeLaPagina_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("margen");
        QTest::newRow("300") << 300 << 12;
        QTest::newRow("619") << 619 << 12;
        QTest::newRow("620") << 620 << 18;
        QTest::newRow("899") << 899 << 18;
        QTest::newRow("900") << 900 << 28;
        QTest::newRow("1400") << 1400 << 28;
    }
    void margenDeLaPagina() {
        QFETCH(int, ancho);
        QFETCH(int, margen);
        QCOMPARE(margenPagina(ancho), margen);
        auto *pieza = caja(100, 40);
        std::unique_ptr<PaginaSeccion> pagina(_pageScroll({pieza}));
        pruebagui::mostrarConAncho(pagina.get(), ancho, 500);
        QCOMPARE(pagina->margen(), margen);
        QCOMPARE(pieza->x(), margen);
        QCOMPARE(pieza->y(), margen);
        QCOMPARE(pieza->width(), pagina->viewport()->width() - 2 * margen); // pieces take the full width
    }

    void paginaDesplaza() {
        std::unique_ptr<PaginaSeccion> pagina(_pageScroll({caja(100, 400), _espacio(18), caja(100, 400)}));
        pruebagui::mostrarConAncho(pagina.get(), 700, 300);
        QVERIFY(pagina->verticalScrollBar()->maximum() > 0);
        const auto piezas = pagina->widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(piezas.size(), 3);
        QCOMPARE(piezas[2]->y(), 18 + 400 + 18); // margin, first piece, the gap
    }

    void divisionAdaptable_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("lado");
        QTest::newRow("759 apilado") << 759 << false;
        QTest::newRow("760 lado a lado") << 760 << true;
    }
    void divisionAdaptable() {
        QFETCH(int, ancho);
        QFETCH(bool, lado);
        auto *a = caja(100, 50);
        auto *b = caja(100, 80);
        std::unique_ptr<QWidget> split(_responsiveSplit(a, b));
        pruebagui::mostrarConAncho(split.get(), ancho);
        if (lado) {
            QCOMPARE(a->y(), b->y());
            QCOMPARE(b->x(), a->width() + 18);
            QVERIFY(std::abs(a->width() - b->width()) <= 1);
            QCOMPARE(split->height(), 80);
        } else {
            QCOMPARE(a->width(), ancho);
            QCOMPARE(b->width(), ancho);
            QCOMPARE(b->y(), 50 + 18);
            QCOMPARE(split->height(), 50 + 18 + 80);
        }
    }

    void divisionConPartes() {
        auto *a = caja(100, 50);
        auto *b = caja(100, 50);
        std::unique_ptr<QWidget> split(_responsiveSplit(a, b, 500, 2, 1));
        pruebagui::mostrarConAncho(split.get(), 1018);
        QCOMPARE(a->width(), 666);
        QCOMPARE(b->width(), 334);
        QCOMPARE(b->x(), 666 + 18);
    }

    void parDeBotones() {
        auto *uno = new QPushButton(QStringLiteral("Cancelar"));
        auto *dos = new QPushButton(QStringLiteral("Guardar"));
        std::unique_ptr<QWidget> par(_buttonPair(uno, dos));
        pruebagui::mostrarConAncho(par.get(), 519);
        QVERIFY(dos->y() > uno->y());
        QCOMPARE(uno->width(), 519);
        pruebagui::mostrarConAncho(par.get(), 520);
        QCOMPARE(uno->y(), dos->y());
        QVERIFY(std::abs(uno->width() - dos->width()) <= 1);
    }

    void encabezadoDeSeccion_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("compacto");
        QTest::newRow("619 compacto") << 619 << true;
        QTest::newRow("620 ancho") << 620 << false;
        QTest::newRow("1100 ancho") << 1100 << false;
    }
    void encabezadoDeSeccion() {
        QFETCH(int, ancho);
        QFETCH(bool, compacto);
        std::unique_ptr<HeroPanel> hero(_sectionHeader(tituloLargo + QLatin1Char(' ') + tituloLargo,
                                                       QStringLiteral("Existencias por sucursal"),
                                                       QStringLiteral("Inventario")));
        pruebagui::mostrarConAncho(hero.get(), ancho);
        QCOMPARE(hero->compacto(), compacto);
        auto *insignia = qobject_cast<BigBadge *>(hero->trailing());
        QVERIFY(insignia);
        QCOMPARE(insignia->etiqueta()->texto(), QStringLiteral("Inventario"));
        const QRect titulo = hero->titulo()->geometry();
        const QRect badge = insignia->geometry();
        QCOMPARE(hero->titulo()->font().pixelSize(), compacto ? 22 : 28);
        QCOMPARE(hero->titulo()->maxLineas(), compacto ? 6 : 4);
        QVERIFY(hero->titulo()->lineasVisibles().size() <= (compacto ? 6 : 4));
        if (compacto) {
            QVERIFY(badge.top() >= hero->subtitulo()->geometry().bottom()); // on its own line
            QCOMPARE(badge.left(), titulo.left());                          // left-aligned
        } else {
            QVERIFY(badge.left() > titulo.right()); // at the right of the text
            QCOMPARE(badge.right(), hero->width() - hero->contentsMargins().right() - 1);
            QVERIFY(hero->titulo()->recortado()); // four lines at most, then an ellipsis
            QVERIFY(hero->titulo()->lineasVisibles().last().endsWith(QChar(0x2026)));
        }
        QVERIFY(hero->height() >= hero->heightForWidth(ancho));
    }

    void insigniaYPildoraRecortan() {
        const QString largo = QStringLiteral("Un texto de estado demasiado largo para una pildora de estado");
        StatusPill pildora(largo, QColor(paleta::verde));
        pruebagui::mostrarConAncho(&pildora, pildora.sizeHint().width(), pildora.sizeHint().height());
        QVERIFY(pildora.width() <= 180);
        QVERIFY(pildora.etiqueta()->recortado());
        QCOMPARE(pildora.etiqueta()->color(), QColor(paleta::verde));

        BigBadge insignia(largo + largo);
        pruebagui::mostrarConAncho(&insignia, insignia.sizeHint().width(), insignia.sizeHint().height());
        QVERIFY(insignia.width() <= 260);
        QCOMPARE(insignia.etiqueta()->lineasVisibles().size(), 1);

        TableText celda(largo + QStringLiteral(" ") + largo, true);
        QVERIFY(celda.maximumWidth() == 240);
        QCOMPARE(celda.maxLineas(), 2);
        QVERIFY(celda.font().weight() > TableText(QStringLiteral("x")).font().weight());
    }

    void tablaSinFilas() {
        std::unique_ptr<QWidget> vacia(_dataTable({"Producto", "Codigo"}, {}));
        auto *estado = qobject_cast<EmptyState *>(vacia.get());
        QVERIFY(estado);
        QCOMPARE(estado->tituloTexto(), QStringLiteral("Sin resultados"));
        QVERIFY(vacia->findChildren<QLabel *>(QStringLiteral("encabezadoTabla")).isEmpty());
        bool textoPresente = false;
        for (auto *e : vacia->findChildren<EtiquetaRecortada *>())
            textoPresente |= e->texto() == QStringLiteral("No hay informacion para mostrar con el filtro actual.");
        QVERIFY(textoPresente);
    }

    void tablaConFilas() {
        QList<QList<QWidget *>> filas;
        for (int i = 0; i < 3; ++i)
            filas.append({new TableText(QStringLiteral("Producto %1").arg(i), true), new TableText("750100"),
                          new StatusPill(QStringLiteral("%1 pza(s)").arg(i), QColor(paleta::verde))});
        std::unique_ptr<QWidget> pieza(_dataTable({"Producto", "Codigo", "Stock"}, filas));
        auto *tabla = qobject_cast<TablaDatos *>(pieza.get());
        QVERIFY(tabla);
        QCOMPARE(tabla->filas(), 3);
        QCOMPARE(tabla->columnas(), 3);
        const auto encabezados = tabla->findChildren<QLabel *>(QStringLiteral("encabezadoTabla"));
        QStringList textos;
        for (auto *e : encabezados) {
            QCOMPARE(e->textFormat(), Qt::PlainText);
            textos << e->text();
        }
        QCOMPARE(textos, (QStringList{"Producto", "Codigo", "Stock"}));
        QCOMPARE(tabla->celda(2, 0), filas[2][0]);
        QCOMPARE(tabla->desplazable()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        pruebagui::mostrarConAncho(tabla, 900);
        QVERIFY(filas[0][0]->y() > encabezados[0]->y());
        QVERIFY(filas[1][0]->y() > filas[0][0]->y());
        QCOMPARE(tabla->desplazable()->horizontalScrollBar()->maximum(), 0);
        pruebagui::mostrarConAncho(tabla, 200);
        QVERIFY(tabla->desplazable()->horizontalScrollBar()->maximum() > 0); // scrolls sideways
    }

    void avisoAmbar() {
        std::unique_ptr<QWidget> aviso(_alertaPc(QStringLiteral("<b>Sin conexion</b>"), iconos::advertencia));
        auto *texto = aviso->findChild<EtiquetaRecortada *>(QStringLiteral("alertaPcTexto"));
        QVERIFY(texto);
        QCOMPARE(texto->color(), QColor(paleta::ambar));
        pruebagui::mostrarConAncho(aviso.get(), 500);
        QCOMPARE(texto->lineasVisibles().join(' '), QStringLiteral("<b>Sin conexion</b>")); // plain text
    }

    void avatar_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("inicial");
        QTest::newRow("nombre") << "  maria lopez"
                                << "M";
        QTest::newRow("acento") << QStringLiteral("ángel") << QStringLiteral("Á");
        QTest::newRow("vacio") << "   "
                               << "A";
    }
    void avatar() {
        QFETCH(QString, nombre);
        QFETCH(QString, inicial);
        std::unique_ptr<AvatarUsuario> avatar(_avatarUsuarioPc(nombre, QString(), 28));
        QCOMPARE(avatar->inicial(), inicial);
        QCOMPARE(avatar->size(), QSize(56, 56));
        QVERIFY(!avatar->muestraFoto());
    }

    void fuenteDeLaFoto() {
        // A path of this PC (the program runs on Windows, where such paths
        // never begin with "/"; here a relative one stands for it).
        QTemporaryDir carpeta(QDir::currentPath() + QStringLiteral("/fotos-XXXXXX"));
        const QString archivo = QDir::current().relativeFilePath(carpeta.filePath(QStringLiteral("foto.png")));
        QImage(4, 4, QImage::Format_ARGB32).save(archivo);
        QVERIFY(AvatarUsuario::fuenteFoto(QStringLiteral(" https://cdn.test/a.png ")).isEmpty());
        QCOMPARE(AvatarUsuario::fuenteFoto(QStringLiteral(" %1 ").arg(AppConfig::urlCompleta(QStringLiteral("/a.png")))),
                 QUrl(AppConfig::urlCompleta(QStringLiteral("/a.png"))));
        QCOMPARE(AvatarUsuario::fuenteFoto(QStringLiteral("/uploads/a.png")),
                 QUrl(AppConfig::urlCompleta(QStringLiteral("/uploads/a.png"))));
        QCOMPARE(AvatarUsuario::fuenteFoto(archivo), QUrl::fromLocalFile(QFileInfo(archivo).absoluteFilePath()));
        QVERIFY(AvatarUsuario::fuenteFoto(QStringLiteral("fotos-no-hay/no.png")).isEmpty());
        QVERIFY(AvatarUsuario::fuenteFoto(QStringLiteral("  ")).isEmpty());

        std::unique_ptr<AvatarUsuario> conFoto(_avatarUsuarioPc(QStringLiteral("Ana"), archivo));
        QTRY_VERIFY(conFoto->muestraFoto());
    }

    void miniaturaDeProducto() {
        ProductThumb sinDireccion(QStringLiteral("  "));
        QCOMPARE(sinDireccion.vista(), ProductThumb::Vista::SinImagen);
        QCOMPARE(sinDireccion.size(), QSize(46, 46));
        // The program's server, where nothing listens.
        testenv::usarServidorApagado();
        ProductThumb rota(AppConfig::urlCompleta(QStringLiteral("/no-hay.png")));
        QTRY_COMPARE(rota.vista(), ProductThumb::Vista::ImagenRota);
        // The one photo rule: a network share is never opened.
        for (const char *compartida : {"//servidor/fotos/p.png", "\\\\servidor\\fotos\\p.png", "file://servidor/p.png"}) {
            ProductThumb enRed{QString::fromLatin1(compartida)};
            QCOMPARE(enRed.vista(), ProductThumb::Vista::SinImagen);
            QVERIFY(!enRed.imagen());
        }
    }

    void snackDelTablero_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QColor>("color");
        QTest::newRow("error") << true << QColor(0xFFDC2626);
        QTest::newRow("exito") << false << QColor(0xFF059669);
    }
    void snackDelTablero() {
        QFETCH(bool, error);
        QFETCH(QColor, color);
        QWidget ventana;
        pruebagui::mostrarConAncho(&ventana, 900, 600);
        _snack(&ventana, QStringLiteral("Venta registrada."), error);
        SnackBar *barra = SnackBar::currentOn(&ventana);
        QVERIFY(barra);
        QCOMPARE(barra->texto(), QStringLiteral("Venta registrada."));
        QCOMPARE(barra->fondo(), color);
        QCOMPARE(barra->duracion(), std::chrono::milliseconds(4000));
    }
};

BOTICEL_PRUEBA_MAIN(TestDashboardKit)
#include "test_dashboard_kit.moc"
