// The printer and ticket settings page against the stand-in server: a
// module saved untouched prints as before (every absent key), the header and
// footer saved as typed with the fallback as their hint, stored values kept,
// the logo chosen, checked, uploaded, refused or removed, the options
// labelled as not acted on here, saving off after a failed load, and a
// ticket laid out with what the page saved.

#include "core/aparte.h"
#include "pages/ajustes/ajustes_prueba.h"
#include "pages/ajustes/impresoras_page.h"
#include "pages/dashboard/state.h"
#include "services/impresion/ticket_print_service.h"
#include "support/imagen_prueba.h"
#include "support/json_compare.h"
#include "support/multipart_prueba.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/aviso_carga_fallida.h"
#include "widgets/foto_camara.h"
#include "widgets/paleta.h"
#include "widgets/rueda_con_foco.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QVBoxLayout>

using namespace ajustesprueba;
using ajustes::ImpresorasPage;

namespace {

const QString kImpresoras = QStringLiteral("impresoras");
const QString kQuitarFondo = QStringLiteral("/api/logos/quitar-fondo");

QString base64(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

Json farmaciaSol() {
    return Json{{"nombre_farmacia", "Farmacia Sol"}, {"mensaje_ticket", "Vuelva pronto"}};
}

Json moduloCompleto() {
    return Json{{"nombre_impresora", "Termica"},
                {"encabezado_ticket", "Mi Botica"},
                {"pie_ticket", "Hasta luego"},
                {"tamano_ticket", "80mm"},
                {"tipo_conexion", "Red"},
                {"copias", 2},
                {"imprimir_logo", false},
                {"logo_base64", base64(pngPrueba())},
                {"logo_url", "/logos/7/viejo.png"},
                {"logo_nombre", "Logo viejo"},
                {"logo_sin_fondo", true},
                {"imprimir_codigo_barras", false},
                {"abrir_cajon", true},
                {"cortar_papel", false}};
}

// The map the dashboard prints with after loading `modulo`.
Json mapaDelTablero(const Json &modulo, const Json &farmacia) {
    PcDashboardPageState estado;
    estado.configuracionFarmacia = farmacia;
    estado.configuracionImpresion = modulo;
    estado._aplicarConfigImpresionPc(modulo);
    return estado._configImpresionPcJson();
}

Json sin(Json mapa, const char *clave) {
    mapa.erase(clave);
    return mapa;
}

// Answers the upload with the picture it carried, as the server does after
// removing its background.
ScriptedReply devolverImagen(const RecordedRequest &r) {
    const std::optional<Parte> imagen = parteMultipart(r, "imagen");
    if (!imagen)
        return ScriptedReply::json(Json{{"ok", false}, {"error", "Falta la imagen"}}, 400);
    return ScriptedReply::json(Json{{"ok", true},
                                    {"logo_base64", base64(imagen->cuerpo)},
                                    {"logo_url", "/logos/7/nuevo.png"},
                                    {"logo_nombre", QString::fromUtf8(imagen->disposicion("filename"))}});
}

// The widget in the card's column right after the one holding `pieza`.
QWidget *siguienteEnTarjeta(QWidget *pieza) {
    for (QWidget *w = pieza; w; w = w->parentWidget()) {
        auto *tarjeta = qobject_cast<ajustes::FormalCard *>(w->parentWidget());
        if (!tarjeta)
            continue;
        const int i = tarjeta->columna()->indexOf(w);
        QLayoutItem *siguiente = tarjeta->columna()->itemAt(i + 1);
        return siguiente ? siguiente->widget() : nullptr;
    }
    return nullptr;
}

} // namespace

class TestImpresorasPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    Entorno entorno;
    QTemporaryDir carpeta;

    QString archivo(const QString &nombre, const QByteArray &bytes) {
        const QString ruta = carpeta.filePath(nombre);
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return ruta;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(entorno.preparar(server));
        // As the program's main puts it on the application.
        rueda::instalarRuedaConFoco(*qApp);
    }
    void init() { entorno.reiniciar(server); }
    void cleanup() { entorno.terminar(); }

    // Whatever key is missing or odd, saving the page untouched keeps what
    // the tickets print (the stored logo_sin_fondo is not read: the page
    // sends whether it has a logo).
    void savedUntouchedPrintsTheSame_data() {
        QTest::addColumn<Json>("data");
        QTest::newRow("empty module") << Json::object();
        const Json completo = moduloCompleto();
        for (const auto &[clave, valor] : completo.items()) {
            if (clave == "logo_sin_fondo")
                continue;
            const std::string nombre = "without " + clave;
            QTest::newRow(nombre.c_str()) << sin(moduloCompleto(), clave.c_str());
        }
        QTest::newRow("odd values") << Json{{"tamano_ticket", "80MM"},
                                            {"tipo_conexion", "red"},
                                            {"copias", "dos"},
                                            {"imprimir_logo", "sí"},
                                            {"cortar_papel", "no"}};
    }
    void savedUntouchedPrintsTheSame() {
        QFETCH(Json, data);
        modulo(server, kImpresoras, data);
        ImpresorasPage pagina(farmaciaSol());
        QVERIFY(abierta(pagina));
        QVERIFY(pagina.cargaValida());
        guardarYEsperar(pagina);
        QCOMPARE(sin(mapaDelTablero(ultimoGuardado(server, kImpresoras), farmaciaSol()), "logo_sin_fondo"),
                 sin(mapaDelTablero(data, farmaciaSol()), "logo_sin_fondo"));
    }

    // Wheeling down the page over its drop-downs scrolls the page and
    // leaves every choice as it was ("Tamaño ticket" stays 80mm); a
    // drop-down given the focus takes the wheel.
    void ruedaSobreLosDesplegables() {
        modulo(server, kImpresoras, moduloCompleto());
        ImpresorasPage pagina(farmaciaSol());
        QVERIFY(abierta(pagina));
        pagina.resize(1024, 700);
        QApplication::processEvents();
        QScrollArea *area = nullptr;
        for (QScrollArea *a : pagina.findChildren<QScrollArea *>())
            if (a->isVisible() && a->verticalScrollBar()->maximum() > 0)
                area = a;
        QVERIFY(area);
        const QList<QComboBox *> desplegables = pruebagui::desplegablesVisibles(pagina);
        QVERIFY(desplegables.size() >= 2);
        QComboBox *tamano = pagina.findChild<QComboBox *>(QStringLiteral("tamanoTicket"));
        QVERIFY(desplegables.contains(tamano));
        QCOMPARE(tamano->currentText(), QStringLiteral("80mm"));
        pruebagui::ruedaDesplazaLaPagina(area, desplegables);
        if (QTest::currentTestFailed())
            return;
        tamano->setFocus(Qt::TabFocusReason);
        area->ensureWidgetVisible(tamano);
        QApplication::processEvents();
        pruebagui::girarRueda(tamano, 1);
        QCOMPARE(tamano->currentText(), QStringLiteral("58mm"));
    }

    // The page saves the header and footer as typed: a blank one stays
    // blank, its hint says what prints instead, and the tickets fill it in
    // when they print, so a renamed pharmacy prints its new name.
    void headerAndFooterSavedAsTyped_data() {
        QTest::addColumn<Json>("data");
        QTest::addColumn<Json>("farmacia");
        QTest::addColumn<QString>("encabezado");
        QTest::addColumn<QString>("pie");
        QTest::newRow("absent, pharmacy") << Json::object() << farmaciaSol() << ""
                                          << "";
        QTest::newRow("blank, pharmacy") << Json{{"encabezado_ticket", ""}, {"pie_ticket", "  "}} << farmaciaSol() << ""
                                         << "";
        QTest::newRow("absent, no pharmacy") << Json::object() << Json() << ""
                                             << "";
        QTest::newRow("own texts") << Json{{"encabezado_ticket", "Mi Botica"}, {"pie_ticket", "Adios"}} << farmaciaSol()
                                   << "Mi Botica"
                                   << "Adios";
    }
    void headerAndFooterSavedAsTyped() {
        QFETCH(Json, data);
        QFETCH(Json, farmacia);
        QFETCH(QString, encabezado);
        QFETCH(QString, pie);
        modulo(server, kImpresoras, data);
        ImpresorasPage pagina(farmacia);
        QVERIFY(abierta(pagina));
        QCOMPARE(PRESENTE(campo(&pagina, "Encabezado ticket"))->texto(), encabezado);
        QCOMPARE(PRESENTE(campo(&pagina, "Pie de ticket"))->texto(), pie);
        const bool conFarmacia = !farmacia.is_null();
        QCOMPARE(PRESENTE(campo(&pagina, "Encabezado ticket"))->pista(),
                 QStringLiteral("En blanco se imprime: ") +
                     (conFarmacia ? QStringLiteral("Farmacia Sol") : QStringLiteral("Boticel")));
        QCOMPARE(PRESENTE(campo(&pagina, "Pie de ticket"))->pista(),
                 QStringLiteral("En blanco se imprime: ") +
                     (conFarmacia ? QStringLiteral("Vuelva pronto") : QStringLiteral("Gracias por su compra")));
        guardarYEsperar(pagina);
        const Json cuerpo = ultimoGuardado(server, kImpresoras);
        QCOMPARE(cuerpo["encabezado_ticket"], Json(encabezado));
        QCOMPARE(cuerpo["pie_ticket"], Json(pie));

        const Json renombrada{{"nombre_farmacia", "Farmacia Luna"}, {"mensaje_ticket", "Hasta la vista"}};
        const impresion::ModeloTicket ticket = impresion::TicketPrintService::modeloTicketVenta(
            QStringLiteral("Cliente general"), renombrada, mapaDelTablero(cuerpo, renombrada),
            QStringLiteral("Efectivo"), Json::array(), 57, Dinero::deCentavos(1250), false,
            QDateTime(QDate(2026, 3, 2), QTime(10, 5)));
        QVERIFY(ticket.textos().contains(encabezado.isEmpty() ? QStringLiteral("Farmacia Luna") : encabezado));
        QVERIFY(ticket.textos().contains(pie.isEmpty() ? QStringLiteral("Hasta la vista") : pie));
    }

    // A stored paper or connection outside the page's choices is shown and
    // sent back as stored until another is picked; the flags read as every
    // settings page reads them.
    void storedValuesKept_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<Json>("guardado");
        QTest::addColumn<Json>("enviado");
        QTest::newRow("paper in capitals") << "tamano_ticket" << Json("80MM") << Json("80MM");
        QTest::newRow("paper of 76") << "tamano_ticket" << Json("76mm") << Json("76mm");
        QTest::newRow("connection in lower case") << "tipo_conexion" << Json("red") << Json("red");
        QTest::newRow("connection by wifi") << "tipo_conexion" << Json("WiFi") << Json("WiFi");
        QTest::newRow("flag 2") << "imprimir_logo" << Json(2) << Json(false);
        QTest::newRow("flag yes") << "imprimir_logo" << Json("yes") << Json(false);
        QTest::newRow("flag activo") << "cortar_papel" << Json("activo") << Json(false);
        QTest::newRow("flag SI") << "abrir_cajon" << Json("SI") << Json(true);
        QTest::newRow("flag 1") << "abrir_cajon" << Json(1) << Json(true);
        QTest::newRow("flag sí") << "imprimir_codigo_barras" << Json("sí") << Json(true);
        QTest::newRow("flag blank") << "imprimir_codigo_barras" << Json("") << Json(false);
    }
    void storedValuesKept() {
        QFETCH(QString, clave);
        QFETCH(Json, guardado);
        QFETCH(Json, enviado);
        const std::string k = clave.toStdString();
        modulo(server, kImpresoras, Json{{k, guardado}});
        ImpresorasPage pagina;
        QVERIFY(abierta(pagina));
        QComboBox *selector = clave == QLatin1String("tamano_ticket")   ? pagina.selectorTamano()
                              : clave == QLatin1String("tipo_conexion") ? pagina.selectorConexion()
                                                                        : nullptr;
        if (selector)
            QCOMPARE(selector->currentText(), json::texto(guardado));
        guardarYEsperar(pagina);
        QCOMPARE(ultimoGuardado(server, kImpresoras)[k], enviado);
        if (!selector)
            return;
        // Picking one of the choices sends it; the stored one stays on offer.
        selector->setCurrentIndex(0);
        guardarYEsperar(pagina);
        QCOMPARE(ultimoGuardado(server, kImpresoras)[k], Json(selector->itemText(0)));
        QCOMPARE(selector->findText(json::texto(guardado)), selector->count() - 1);
    }

    void removingTheLogo() {
        Json data = moduloCompleto();
        data["imprimir_logo"] = true;
        modulo(server, kImpresoras, data);
        ImpresorasPage pagina;
        QVERIFY(abierta(pagina));
        ajustes::LogoFarmaciaCard *tarjeta = pagina.tarjetaLogo();
        QCOMPARE(tarjeta->titulo(), QStringLiteral("Logo viejo"));
        QTRY_VERIFY(tarjeta->muestraImagen());
        QCOMPARE(tarjeta->botonElegir()->text(), QStringLiteral("Cambiar"));
        QVERIFY(tarjeta->botonQuitar()->isVisible());
        // Both buttons have the program's white face, not the platform's grey one.
        for (QPushButton *boton : {tarjeta->botonElegir(), tarjeta->botonQuitar()}) {
            const QImage cara = boton->grab().toImage();
            QCOMPARE(QColor(cara.pixel(4, cara.height() / 2)), QColor(Qt::white));
        }

        tarjeta->botonQuitar()->click();
        QCOMPARE(tarjeta->titulo(), QStringLiteral("Logo de la farmacia"));
        QCOMPARE(tarjeta->botonElegir()->text(), QStringLiteral("Elegir logo"));
        QVERIFY(!tarjeta->botonQuitar()->isVisible());
        QVERIFY(!PRESENTE(tile(&pagina, "Imprimir logo"))->valor());
        QVERIFY(server.writes().isEmpty());

        guardarYEsperar(pagina);
        const Json cuerpo = ultimoGuardado(server, kImpresoras);
        QCOMPARE(cuerpo["logo_base64"], Json(""));
        QCOMPARE(cuerpo["logo_url"], Json(""));
        QCOMPARE(cuerpo["logo_nombre"], Json(""));
        QCOMPARE(cuerpo["logo_sin_fondo"], Json(false));
        QCOMPARE(cuerpo["imprimir_logo"], Json(false));
        QCOMPARE(cuerpo["encabezado_ticket"], Json("Mi Botica"));
    }

    // The preview is decoded off the window's thread: the spinner shows until
    // it lands, the logo shown last wins when an older decode ends after it,
    // and a card closed meanwhile is left alone.
    void vistaDelLogoFueraDelHilo() {
        const QString lento = base64(pngPrueba(Qt::blue, 4096, 4096));
        const QString rapido = base64(pngPrueba(Qt::red, 60, 40));
        auto tarjeta = std::make_unique<ajustes::LogoFarmaciaCard>();
        tarjeta->mostrar(lento, QStringLiteral("Lento"), false);
        QVERIFY(!tarjeta->muestraImagen());
        tarjeta->mostrar(rapido, QStringLiteral("Rapido"), false);
        QTRY_VERIFY(tarjeta->muestraImagen());
        // The slow decode ends, and what it hands back is delivered.
        aparte::piscina().waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const auto *vista = tarjeta->findChild<QLabel *>(QStringLiteral("vistaLogo"));
        QVERIFY(vista);
        const QImage mostrada = vista->pixmap().toImage();
        QCOMPARE(mostrada.pixelColor(mostrada.rect().center()), QColor(Qt::red));
        QCOMPARE(tarjeta->titulo(), QStringLiteral("Rapido"));

        tarjeta->mostrar(base64(pngPrueba(Qt::green, 4000, 4000)), QStringLiteral("Otro"), false);
        QVERIFY(!tarjeta->muestraImagen());
        tarjeta.reset();
        aparte::piscina().waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The file goes up as the "imagen" part; while the server works the logo
    // buttons are off; the picture it returns turns printing the logo on.
    void chosenLogoTurnsTheSwitchOn() {
        modulo(server, kImpresoras, Json{{"imprimir_logo", false}});
        const QByteArray bytes = pngPrueba(Qt::green);
        const QString rutaLogo = archivo(QStringLiteral("logo.png"), bytes);
        camara::RespuestaFoto foto([rutaLogo] { return std::optional<QString>(rutaLogo); });
        server.on("POST", kQuitarFondo, &devolverImagen);
        server.hold(kQuitarFondo);
        ImpresorasPage pagina;
        QVERIFY(abierta(pagina));
        QVERIFY(!PRESENTE(tile(&pagina, "Imprimir logo"))->valor());

        pagina.tarjetaLogo()->botonElegir()->click();
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(kQuitarFondo), 1, 10000);
        QVERIFY(pagina.procesandoLogo());
        QVERIFY(!pagina.tarjetaLogo()->botonElegir()->isEnabled());
        // A second choice while the first is processed sends nothing more.
        QCoro::waitFor(pagina.seleccionarLogoFarmacia());
        QCOMPARE(server.count(kQuitarFondo), 1);
        QVERIFY(server.release(kQuitarFondo));
        QTRY_VERIFY_WITH_TIMEOUT(!pagina.procesandoLogo(), 10000);

        const RecordedRequest subida = server.requestsTo(kQuitarFondo).first();
        QCOMPARE(parteMultipart(subida, "farmacia_id")->cuerpo, QByteArray("7"));
        QCOMPARE(parteMultipart(subida, "imagen")->cuerpo, bytes);
        QVERIFY(PRESENTE(tile(&pagina, "Imprimir logo"))->valor());
        QCOMPARE(pagina.tarjetaLogo()->titulo(), QStringLiteral("logo.png"));
        QTRY_VERIFY(pagina.tarjetaLogo()->muestraImagen());
        QVERIFY(pagina.tarjetaLogo()->botonElegir()->isEnabled());
        QCOMPARE(snack(&pagina), QStringLiteral("Logo procesado y sin fondo."));
        QCOMPARE(colorSnack(&pagina), QColor(paleta::verde));
        // Nothing is stored until "Guardar".
        QCOMPARE(server.count(ruta(kImpresoras)), 1);

        guardarYEsperar(pagina);
        const Json cuerpo = ultimoGuardado(server, kImpresoras);
        QCOMPARE(cuerpo["logo_base64"], Json(base64(bytes)));
        QCOMPARE(cuerpo["logo_url"], Json("/logos/7/nuevo.png"));
        QCOMPARE(cuerpo["logo_nombre"], Json("logo.png"));
        QCOMPARE(cuerpo["logo_sin_fondo"], Json(true));
        QCOMPARE(cuerpo["imprimir_logo"], Json(true));
    }

    // Refused on the PC, before anything is sent.
    void refusedFiles_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mensaje");
        QByteArray grande = pngPrueba();
        grande.append(QByteArray(impresion::kLogoMaximoBytes, '\0'));
        QTest::newRow("over 5 MiB") << "grande.png" << grande
                                    << "El logo pesa más de 5 MB. Elige una imagen más ligera.";
        QTest::newRow("not a picture") << "notas.png" << QByteArray("texto plano, no una imagen")
                                       << "El archivo elegido no es una imagen.";
    }
    void refusedFiles() {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mensaje);
        modulo(server, kImpresoras, moduloCompleto());
        const QString ruta = archivo(nombre, bytes);
        camara::RespuestaFoto foto([ruta] { return std::optional<QString>(ruta); });
        server.on("POST", kQuitarFondo, &devolverImagen);
        ImpresorasPage pagina;
        QVERIFY(abierta(pagina));
        pagina.tarjetaLogo()->botonElegir()->click();
        QTRY_COMPARE_WITH_TIMEOUT(snack(&pagina), mensaje, 10000);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::rojo));
        QCOMPARE(server.count(kQuitarFondo), 0);
        QVERIFY(!pagina.procesandoLogo());
        QCOMPARE(pagina.logoNombre(), QStringLiteral("Logo viejo"));
    }

    // A failed removal, or one without a printable picture, keeps the logo
    // there was and the switch as it was.
    void failedUploadKeepsTheOldLogo_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("refused") << 422 << Json{{"ok", false}, {"error", "Imagen sin contraste"}}
                                 << "Imagen sin contraste";
        QTest::newRow("ok without a picture") << 200 << Json{{"ok", true}, {"logo_nombre", "vacio"}}
                                              << "El servidor no devolvió un logo que se pueda imprimir.";
        QTest::newRow("ok with a broken picture") << 200 << Json{{"ok", true}, {"logo_base64", "no-es-base64!"}}
                                                  << "El servidor no devolvió un logo que se pueda imprimir.";
    }
    void failedUploadKeepsTheOldLogo() {
        QFETCH(int, estado);
        QFETCH(Json, respuesta);
        QFETCH(QString, mensaje);
        modulo(server, kImpresoras, moduloCompleto());
        const QString ruta = archivo(QStringLiteral("nuevo.png"), pngPrueba(Qt::yellow));
        camara::RespuestaFoto foto([ruta] { return std::optional<QString>(ruta); });
        server.on("POST", kQuitarFondo, ScriptedReply::json(respuesta, estado));
        ImpresorasPage pagina;
        QVERIFY(abierta(pagina));
        const QString anterior = pagina.logoBase64();
        pagina.tarjetaLogo()->botonElegir()->click();
        QTRY_COMPARE_WITH_TIMEOUT(snack(&pagina), mensaje, 10000);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::rojo));
        QCOMPARE(server.count(kQuitarFondo), 1);
        QCOMPARE(pagina.logoBase64(), anterior);
        QCOMPARE(pagina.logoNombre(), QStringLiteral("Logo viejo"));
        QVERIFY(!PRESENTE(tile(&pagina, "Imprimir logo"))->valor());
        guardarYEsperar(pagina);
        QCOMPARE(ultimoGuardado(server, kImpresoras)["logo_base64"], Json(anterior));
    }

    // Connection, paper cut, cash drawer and copies are kept for the
    // printer's driver or other devices, and the page says so.
    void unusedOptionsAreLabelled() {
        modulo(server, kImpresoras, Json{{"copias", 3}});
        ImpresorasPage pagina;
        QVERIFY(abierta(pagina));
        for (QWidget *pieza :
             {static_cast<QWidget *>(pagina.selectorConexion()), static_cast<QWidget *>(tile(&pagina, "Cortar papel")),
              static_cast<QWidget *>(tile(&pagina, "Abrir cajón"))}) {
            QWidget *nota = siguienteEnTarjeta(pieza);
            QVERIFY(nota);
            QCOMPARE(nota->objectName(), QStringLiteral("notaDispositivo"));
            QVERIFY(qobject_cast<QLabel *>(nota)->text().contains(QStringLiteral("controlador de la impresora")));
        }
        auto *copias = pagina.findChild<QLabel *>(QStringLiteral("notaCopias"));
        QVERIFY(copias);
        QVERIFY(copias->text().startsWith(QStringLiteral("Copias por ticket: 3.")));
        guardarYEsperar(pagina);
        QCOMPARE(ultimoGuardado(server, kImpresoras)["copias"], Json(3));
    }

    // Without server and without a local copy nothing was loaded: saving is
    // off, the band says why, and loading again turns it back on.
    void savingOffAfterAFailedLoad() {
        server.on("GET", ruta(kImpresoras), ScriptedReply::json(Json{{"ok", false}, {"error", "Caido"}}, 500));
        ImpresorasPage pagina(farmaciaSol());
        QVERIFY(abierta(pagina));
        QVERIFY(!pagina.cargaValida());
        QVERIFY(!pagina.botonGuardar()->isEnabled());
        QVERIFY(pagina.avisoCarga()->isVisible());
        QCoro::waitFor(pagina.guardar());
        pagina.botonGuardar()->click();

        modulo(server, kImpresoras, Json{{"encabezado_ticket", "Guardado"}});
        pagina.avisoCarga()->botonReintentar()->click();
        QTRY_VERIFY_WITH_TIMEOUT(pagina.cargaValida() && !pagina.cargando(), 10000);
        QVERIFY(!pagina.avisoCarga()->isVisible());
        QCOMPARE(PRESENTE(campo(&pagina, "Encabezado ticket"))->texto(), QStringLiteral("Guardado"));
        guardarYEsperar(pagina);
        // The one write is the save after the good load.
        QCOMPARE(server.writes().size(), 1);
        QCOMPARE(ultimoGuardado(server, kImpresoras)["encabezado_ticket"], Json("Guardado"));

        // Once the module is kept on this PC, a load without server uses it.
        server.on("GET", ruta(kImpresoras), ScriptedReply::json(Json{{"ok", false}, {"error", "Caido"}}, 500));
        ImpresorasPage otra(farmaciaSol());
        QVERIFY(abierta(otra));
        QVERIFY(otra.cargaValida());
        QVERIFY(otra.botonGuardar()->isEnabled());
        QCOMPARE(PRESENTE(campo(&otra, "Encabezado ticket"))->texto(), QStringLiteral("Guardado"));
    }

    // What the page saved is what the next ticket prints: header, footer,
    // width and logo.
    void ticketAfterAChange() {
        modulo(server, kImpresoras, Json::object());
        const QString ruta = archivo(QStringLiteral("marca.png"), pngPrueba(Qt::red));
        camara::RespuestaFoto foto([ruta] { return std::optional<QString>(ruta); });
        server.on("POST", kQuitarFondo, &devolverImagen);
        ImpresorasPage pagina(farmaciaSol());
        QVERIFY(abierta(pagina));
        PRESENTE(campo(&pagina, "Encabezado ticket"))->setTexto(QStringLiteral("  Botica Nueva "));
        PRESENTE(campo(&pagina, "Pie de ticket"))->setTexto(QStringLiteral("Hasta pronto"));
        pagina.selectorTamano()->setCurrentText(QStringLiteral("80mm"));
        pagina.tarjetaLogo()->botonElegir()->click();
        QTRY_COMPARE_WITH_TIMEOUT(snack(&pagina), QStringLiteral("Logo procesado y sin fondo."), 10000);
        guardarYEsperar(pagina);

        const Json config = mapaDelTablero(ultimoGuardado(server, kImpresoras), farmaciaSol());
        const impresion::ModeloTicket ticket = impresion::TicketPrintService::modeloTicketVenta(
            QStringLiteral("Cliente general"), farmaciaSol(), config, QStringLiteral("Efectivo"), Json::array(), 57,
            Dinero::deCentavos(1250), false, QDateTime(QDate(2026, 3, 2), QTime(10, 5)));
        QCOMPARE(ticket.anchoMm, 72.0);
        QVERIFY(ticket.textos().contains(QStringLiteral("Botica Nueva")));
        QVERIFY(ticket.textos().contains(QStringLiteral("Hasta pronto")));
        QCOMPARE(ticket.filas.first().tipo, impresion::FilaTicket::Tipo::Logo);
        QCOMPARE(ticket.filas.first().logo.pixelColor(0, 0), QColor(Qt::red));
    }
};

BOTICEL_PRUEBA_MAIN(TestImpresorasPage)
#include "test_impresoras_page.moc"
