// The dashboard's panels, cards, sales chart and payment rows, and the bar
// heights and activity rows they are built from.

#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_panels.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"

#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>

using namespace dashboard;

namespace {

Json ventas(std::initializer_list<Json> montos) {
    Json lista = Json::array();
    for (const Json &m : montos)
        lista.push_back(Json{{"id", lista.size() + 1}, {"total_con_impuesto", m}});
    return lista;
}

QList<double> bajas() {
    return QList<double>(14, 0.08);
}

} // namespace

class TestDashboardPanels final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valoresDelGrafico_data() {
        QTest::addColumn<Json>("historial");
        QTest::addColumn<QList<double>>("barras");
        QTest::newRow("sin ventas") << Json::array() << bajas();
        QTest::newRow("no es lista") << Json::object() << bajas();
        QTest::newRow("10 40 0") << ventas({10, 40, 0}) << QList<double>{0.25, 1.0, 0.08};
        QTest::newRow("todas en cero") << ventas({0, 0.0, "0"}) << bajas();
        QTest::newRow("sin monto legible") << ventas({"abc", nullptr, Json::object()}) << bajas();
        QTest::newRow("negativo sube al minimo") << ventas({-10, 20}) << QList<double>{0.08, 1.0};
        QTest::newRow("monto en texto") << ventas({"50", 100.0}) << QList<double>{0.5, 1.0};
        QTest::newRow("total si no hay total con impuesto")
            << Json::parse(R"([{"total_con_impuesto": null, "total": 30}, {"total": 60},
                               {"total_con_impuesto": 15, "total": 999}])")
            << QList<double>{0.5, 1.0, 0.25};
        QTest::newRow("una venta") << ventas({12.5}) << QList<double>{1.0};
        Json veinte = Json::array();
        QList<double> catorce;
        for (int i = 1; i <= 20; ++i) {
            veinte.push_back(Json{{"total", i * 10}});
            if (i <= 14)
                catorce.append(std::max(0.08, i / 14.0));
        }
        QTest::newRow("veinte ventas, solo catorce barras") << veinte << catorce;
    }
    void valoresDelGrafico() {
        QFETCH(Json, historial);
        QFETCH(QList<double>, barras);
        const QList<double> valores = _chartValues(historial);
        QCOMPARE(valores.size(), barras.size());
        for (qsizetype i = 0; i < valores.size(); ++i)
            QVERIFY2(std::abs(valores[i] - barras[i]) < 1e-9, qPrintable(QString::number(i)));
    }

    void barrasEnfatizadas_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("oscuras");
        QTest::newRow("dos") << 2 << QList<int>{0, 1};
        QTest::newRow("una") << 1 << QList<int>{0};
        QTest::newRow("cinco") << 5 << QList<int>{0, 3, 4};
        QTest::newRow("siete") << 7 << QList<int>{0, 3, 6};
        QTest::newRow("catorce") << 14 << QList<int>{0, 3, 6, 9, 12, 13};
    }
    void barrasEnfatizadas() {
        QFETCH(int, total);
        QFETCH(QList<int>, oscuras);
        QList<int> obtenidas;
        for (int i = 0; i < total; ++i)
            if (BarsChart::enfatizada(i, total))
                obtenidas.append(i);
        QCOMPARE(obtenidas, oscuras);
    }

    void geometriaDeBarras() {
        BarsChart grafico({0.0, 0.5, 1.0, 1.7});
        pruebagui::mostrarConAncho(&grafico, 400, 100);
        const QList<QRectF> barras = grafico.barras();
        QCOMPARE(barras.size(), 4);
        QCOMPARE(barras[0], QRectF(5, 92, 90, 8)); // raised to 0.08
        QCOMPARE(barras[1], QRectF(105, 50, 90, 50));
        QCOMPARE(barras[3], QRectF(305, 0, 90, 100)); // capped at 1
        for (const QRectF &b : barras)
            QCOMPARE(b.bottom(), 100.0); // one base line
    }

    void filaDeMetodoDePago_data() {
        QTest::addColumn<double>("fraccion");
        QTest::addColumn<QString>("cuota");
        QTest::newRow("0.335") << 0.335 << "34%";
        QTest::newRow("cero") << 0.0 << "0%";
        QTest::newRow("todo") << 1.0 << "100%";
        QTest::newRow("casi nada") << 0.004 << "0%";
        QTest::newRow("mitad") << 0.5 << "50%";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0%";
    }
    void filaDeMetodoDePago() {
        QFETCH(double, fraccion);
        QFETCH(QString, cuota);
        PaymentMethodRow fila({QStringLiteral("Tarjeta"), Dinero::deCentavos(123450), fraccion, paleta::azul});
        QCOMPARE(fila.textoCuota(), cuota);
        QCOMPARE(fila.textoMonto(), QStringLiteral("$1234.50"));
        QCOMPARE(PaymentMethodRow::_formatMoneyStatic(-5), QStringLiteral("$-5.00"));
    }

    void panelConBoton_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("alLado");
        QTest::newRow("400 debajo") << 400 << false;
        QTest::newRow("429 debajo") << 429 << false;
        QTest::newRow("430 al lado") << 430 << true;
        QTest::newRow("500 al lado") << 500 << true;
    }
    void panelConBoton() {
        QFETCH(int, ancho);
        QFETCH(bool, alLado);
        auto *boton = new QPushButton(QStringLiteral("Actualizar"));
        auto *cuerpo = new QWidget;
        cuerpo->setFixedHeight(60);
        Panel panel(QStringLiteral("Resumen de ventas y graficas"), cuerpo, boton);
        pruebagui::mostrarConAncho(&panel, ancho);
        const QRect titulo = pruebagui::rectEn(panel.titulo(), &panel);
        const QRect accion = pruebagui::rectEn(boton, &panel);
        if (alLado) {
            QVERIFY(accion.left() > titulo.right());
            QVERIFY(std::abs(accion.center().y() - titulo.center().y()) <= 2);
            QVERIFY(accion.right() <= panel.width() - panel.contentsMargins().right());
        } else {
            QVERIFY(accion.top() > titulo.bottom());
            QCOMPARE(accion.left(), titulo.left());
        }
        QVERIFY(pruebagui::rectEn(cuerpo, &panel).top() >= std::max(titulo.bottom(), accion.bottom()) + 14);
    }

    void panelSinBoton() {
        auto *cuerpo = new QWidget;
        cuerpo->setFixedHeight(40);
        Panel panel(QStringLiteral("Caja de hoy"), cuerpo);
        pruebagui::mostrarConAncho(&panel, 300);
        QVERIFY(!panel.trailing());
        QCOMPARE(panel.titulo()->maxLineas(), 2);
        QCOMPARE(pruebagui::rectEn(cuerpo, &panel).top(), pruebagui::rectEn(panel.titulo(), &panel).bottom() + 1 + 14);
    }

    void tarjetaDeMetricaSinImagen() {
        MetricCard tarjeta(iconos::informacion, QStringLiteral("Ventas hoy"), QStringLiteral("$1200.00"),
                           QStringLiteral("no se muestra"), QColor(paleta::verde),
                           QStringLiteral("assets/icons/module_ventas_3d.png"));
        pruebagui::mostrarConAncho(&tarjeta, 260, 90);
        QVERIFY(!tarjeta.muestraAsset());
        auto *insignia = tarjeta.findChild<InsigniaIcono *>();
        QVERIFY(insignia);
        QCOMPARE(insignia->size(), QSize(48, 48));
        QCOMPARE(tarjeta.caption(), QStringLiteral("no se muestra"));
        for (auto *e : tarjeta.findChildren<EtiquetaRecortada *>())
            QVERIFY(e->texto() != QStringLiteral("no se muestra"));

        MetricCard angosta(iconos::informacion, QStringLiteral("Total"), QStringLiteral("$123456789012.00"), {},
                           QColor(paleta::azul), {});
        pruebagui::mostrarConAncho(&angosta, 160, 80);
        QVERIFY(angosta.valor()->escala() < 1.0); // the value shrinks to fit
    }

    void entradasDeActividad_data() {
        QTest::addColumn<qsizetype>("imagenes");
        QTest::addColumn<qsizetype>("stockBajo");
        QTest::addColumn<qsizetype>("sugerencias");
        QTest::addColumn<Json>("sugerencia");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QStringList>("titulos");
        QTest::addColumn<QStringList>("subtitulos");
        QTest::newRow("listas vacias") << qsizetype(0) << qsizetype(0) << qsizetype(0) << Json() << "Ana"
                                       << QStringList{"Usuario activo"} << QStringList{"Ana"};
        QTest::newRow("sin nombre de usuario") << qsizetype(0) << qsizetype(0) << qsizetype(0) << Json() << ""
                                               << QStringList{"Usuario activo"} << QStringList{""};
        QTest::newRow("todo") << qsizetype(3) << qsizetype(2) << qsizetype(1) << Json{{"motivo", " Rotacion alta "}}
                              << "Ana"
                              << QStringList{"Imagenes pendientes", "Stock bajo detectado", "Sugerencia IA",
                                             "Usuario activo"}
                              << QStringList{"3 fotos por revisar", "2 producto(s), primero: Paracetamol",
                                             "Rotacion alta", "Ana"};
        QTest::newRow("sugerencia sin motivo")
            << qsizetype(0) << qsizetype(0) << qsizetype(4) << Json{{"motivo", nullptr}, {"producto", "Omeprazol"}}
            << "Ana" << QStringList{"Sugerencia IA", "Usuario activo"} << QStringList{"Omeprazol", "Ana"};
        QTest::newRow("sugerencia vacia")
            << qsizetype(0) << qsizetype(0) << qsizetype(1) << Json("texto") << "Ana"
            << QStringList{"Sugerencia IA", "Usuario activo"} << QStringList{"Nueva sugerencia", "Ana"};
    }
    void entradasDeActividad() {
        QFETCH(qsizetype, imagenes);
        QFETCH(qsizetype, stockBajo);
        QFETCH(qsizetype, sugerencias);
        QFETCH(Json, sugerencia);
        QFETCH(QString, usuario);
        QFETCH(QStringList, titulos);
        QFETCH(QStringList, subtitulos);
        const DatosActividad datos{.imagenesPendientes = imagenes,
                                   .productosStockBajo = stockBajo,
                                   .primerProductoStockBajo = QStringLiteral("Paracetamol"),
                                   .sugerenciasIa = sugerencias,
                                   .primeraSugerencia = sugerencia,
                                   .nombreUsuario = usuario};
        QStringList obtenidosT, obtenidosS;
        for (const Activity &a : _entradasActividad(datos)) {
            obtenidosT << a.titulo;
            obtenidosS << a.subtitulo;
        }
        QCOMPARE(obtenidosT, titulos);
        QCOMPARE(obtenidosS, subtitulos);
    }

    void panelDeActividad() {
        int vecesReportes = 0;
        std::unique_ptr<Panel> panel(_actividadPanel({.imagenesPendientes = 1, .nombreUsuario = QStringLiteral("Ana")},
                                                     [&vecesReportes] { ++vecesReportes; }));
        QCOMPARE(panel->titulo()->texto(), QStringLiteral("Actividad reciente"));
        const auto filas = panel->findChildren<ActivityRow *>();
        QCOMPARE(filas.size(), 2);
        QCOMPARE(filas[0]->titulo()->texto(), QStringLiteral("Imagenes pendientes"));
        QVERIFY(!filas[0]->muestraAsset()); // the picture is not shipped: the icon badge instead
        QVERIFY(filas[0]->findChild<InsigniaIcono *>());
        pruebagui::mostrarConAncho(panel.get(), 500);
        QVERIFY(filas[1]->y() - (filas[0]->y() + filas[0]->height()) == 10);
        auto *verReportes = panel->findChild<QPushButton *>(QStringLiteral("verReportes"));
        QVERIFY(verReportes);
        QCOMPARE(verReportes->text(), QStringLiteral("Ver reportes"));
        QTest::mouseClick(verReportes, Qt::LeftButton);
        QCOMPARE(vecesReportes, 1);
    }
};

BOTICEL_PRUEBA_MAIN(TestDashboardPanels)
#include "test_dashboard_panels.moc"
