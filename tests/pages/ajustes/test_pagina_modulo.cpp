// The flow every settings-module page shares, on a small page of one switch
// and one number field, against the stand-in server and a real local copy:
// fallbacks of missing keys, keys the page does not know, a failed check, the
// three outcomes of a save, a save kept locally and read back without
// server, a load that fails, and a page closed while its load waits; loads
// and saves that overlap; and, on every settings page, saving only what a
// load brought.

#include "pages/ajustes/ajustes_prueba.h"
#include "pages/ajustes/descuentos_page.h"
#include "pages/ajustes/impresoras_page.h"
#include "pages/ajustes/impuestos_page.h"
#include "pages/ajustes/metodos_pago_page.h"
#include "pages/ajustes/seguridad_page.h"
#include "pages/caja/reglas_cancelacion_page.h"
#include "services/ajustes/modulo_ajustes.h"
#include "services/almacenes/config_sync_service.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "support/widgets_prueba.h"
#include "widgets/paleta.h"
#include "support/principal_pruebas.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>

using namespace ajustesprueba;

namespace {

const QString kModulo = QStringLiteral("prueba_modulo");

class PaginaPrueba final : public ajustes::PaginaModulo {
public:
    explicit PaginaPrueba(bool registrar = false)
        : PaginaModulo(ajustes::OpcionesPagina{.titulo = QStringLiteral("Prueba"),
                                               .modulo = kModulo,
                                               .avisoOffline = true,
                                               .registrarFalloCarga = registrar}) {
        activo = new ajustes::SwitchFormal(false, iconos::candado, QStringLiteral("Activo"), QString());
        limite = new ajustes::CampoFormal(QStringLiteral("Limite"), iconos::numeros, QStringLiteral("5"));
        iniciar({new ajustes::FormalCard({activo, limite})});
    }
    Json toJson() const override {
        return Json{{"activo", activo->valor()}, {"limite", ajustes::enteroDeTexto(limite->texto()).value_or(0)}};
    }
    ajustes::SwitchFormal *activo;
    ajustes::CampoFormal *limite;

protected:
    void aplicar(const Json &datos) override {
        activo->setValor(ajustes::bandera(json::campo(datos, "activo"), true));
        if (json::campo(datos, "roto").is_string())
            throw std::runtime_error("valor roto");
        limite->setTexto(ajustes::textoCampo(json::campo(datos, "limite"), QStringLiteral("5")));
    }
    QString revisar() const override {
        return ajustes::enteroDeTexto(limite->texto()).value_or(-1) < 0 ? QStringLiteral("Revisa el limite.")
                                                                        : QString();
    }
};

ajustes::PaginaModulo *nuevaPagina(const QString &modulo) {
    if (modulo == QLatin1String("impuestos"))
        return new ajustes::ImpuestosPage;
    if (modulo == QLatin1String("metodos_pago"))
        return new ajustes::MetodosPagoPage;
    if (modulo == QLatin1String("descuentos"))
        return new ajustes::DescuentosPage;
    if (modulo == CancelacionesDevolucionesPage::kModulo)
        return new CancelacionesDevolucionesPage;
    if (modulo == QLatin1String("impresoras"))
        return new ajustes::ImpresorasPage;
    return new ajustes::SeguridadPage;
}

ScriptedReply conLimite(int limite) {
    return ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"activo", true}, {"limite", limite}}}});
}

} // namespace

class TestPaginaModulo final : public QObject {
    Q_OBJECT
    StandInServer server;
    Entorno entorno;

private Q_SLOTS:
    void initTestCase() { QVERIFY(entorno.preparar(server)); }
    void init() { entorno.reiniciar(server); }
    void cleanup() { entorno.terminar(); }

    void loadTakesFallbacksAndDropsUnknownKeys() {
        modulo(server, kModulo, Json{{"limite", 9}, {"ajena", "x"}});
        PaginaPrueba pagina;
        QVERIFY(pagina.cargando());
        QCOMPARE(qobject_cast<QStackedWidget *>(pagina.formulario()->parentWidget())->currentIndex(), 0);
        QVERIFY(abierta(pagina));
        // Missing "activo" turns it on, although the page showed it off.
        QVERIFY(pagina.activo->valor());
        QCOMPARE(pagina.limite->texto(), QStringLiteral("9"));
        QVERIFY(pagina.formulario()->isVisible());
        QVERIFY(!pagina.banner()->isVisible());
        // The defaults sent were what the page showed.
        guardarYEsperar(pagina);
        QCOMPARE(ultimoGuardado(server, kModulo), (Json{{"activo", true}, {"limite", 9}}));
        QCOMPARE(snack(&pagina), ajustes::kGuardadoConExito);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::verde));
        QCOMPARE(pagina.limite->texto(), QStringLiteral("9"));
        QCOMPARE(server.count(ruta(kModulo)), 2);
    }

    void failedCheckSendsNothing() {
        modulo(server, kModulo, Json::object());
        PaginaPrueba pagina;
        QVERIFY(abierta(pagina));
        pagina.limite->setTexto(QStringLiteral("-3"));
        guardarYEsperar(pagina);
        QCOMPARE(snack(&pagina), QStringLiteral("Revisa el limite."));
        QCOMPARE(colorSnack(&pagina), QColor(paleta::rojo));
        QVERIFY(server.writes().isEmpty());
        QVERIFY(!pagina.guardando());
    }

    void saveOutcomes_data() {
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<bool>("banda");
        QTest::newRow("taken") << "ok" << ajustes::kGuardadoConExito << paleta::verde << false;
        QTest::newRow("refused") << "rechaza" << QStringLiteral("Modulo bloqueado") << paleta::rojo << false;
        QTest::newRow("refused, no text")
            << "rechaza-sin-texto" << QStringLiteral("No se pudo guardar configuracion") << paleta::rojo << false;
        QTest::newRow("no server") << "apagado" << ajustes::kGuardadoConExito << paleta::ambar << true;
    }
    void saveOutcomes() {
        QFETCH(QString, servidor);
        QFETCH(QString, texto);
        QFETCH(QRgb, color);
        QFETCH(bool, banda);
        modulo(server, kModulo, Json{{"activo", false}, {"limite", 2}});
        PaginaPrueba pagina;
        QVERIFY(abierta(pagina));
        if (servidor == QLatin1String("rechaza"))
            server.on("POST", ruta(kModulo),
                      ScriptedReply::json(Json{{"ok", false}, {"error", "Modulo bloqueado"}}, 403));
        if (servidor == QLatin1String("rechaza-sin-texto"))
            server.on("POST", ruta(kModulo), ScriptedReply::json(Json{{"ok", false}}, 500));
        if (servidor == QLatin1String("apagado"))
            testenv::usarServidorApagado();
        server.hold(ruta(kModulo));
        pagina.limite->setTexto(QStringLiteral("12"));
        pagina.botonGuardar()->click();
        QVERIFY(pagina.guardando());
        QVERIFY(!pagina.botonGuardar()->isEnabled());
        QCOMPARE(pagina.botonGuardar()->text(), QStringLiteral("Guardando..."));
        // No load while saving: its reply could put back what the save replaces.
        QVERIFY(!pagina.botonActualizar()->isEnabled());
        if (servidor != QLatin1String("apagado")) {
            QTRY_COMPARE(server.heldCount(ruta(kModulo)), 1);
            server.releaseAll();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!pagina.guardando(), 10000);
        QTRY_COMPARE(snack(&pagina), texto);
        QCOMPARE(colorSnack(&pagina), QColor(color));
        QCOMPARE(pagina.banner()->isVisible(), banda);
        QCOMPARE(pagina.botonGuardar()->text(), QStringLiteral("Guardar"));
        QVERIFY(pagina.botonActualizar()->isEnabled());
        // The fields keep what was typed; nothing is loaded again.
        QCOMPARE(pagina.limite->texto(), QStringLiteral("12"));
        QCOMPARE(server.requestsTo(ruta(kModulo)).first().method, QByteArray("GET"));
        QCOMPARE(server.requestsTo(ruta(kModulo)).last().method,
                 servidor == QLatin1String("apagado") ? QByteArray("GET") : QByteArray("POST"));
    }

    // A save whose reply was lost on the way back (the server may have it)
    // is never queued for the next sync pass: the page says it is not known
    // yet, reads the server's copy and offers the save again only when the
    // copy shows it undone; while no read could tell, saving stays off.
    void saveWithoutAnswer_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("tomado");   // the server kept the save before the reply was lost
        QTest::addColumn<int>("estado");    // the reply the held save gets: 0 dropped, else that status
        QTest::addColumn<QString>("texto"); // the report once the copy was read
        QTest::addColumn<bool>("guardarDespues");
        const QString noRegistro = QStringLiteral(
            "Sin respuesta del servidor: el cambio de prueba_modulo no se registro. Puedes intentarlo de nuevo.");
        QTest::newRow("dropped, taken") << "ok" << true << 0 << ajustes::kGuardadoConExito << true;
        QTest::newRow("gateway 504, taken") << "ok" << true << 504 << ajustes::kGuardadoConExito << true;
        QTest::newRow("dropped, not taken") << "ok" << false << 0 << noRegistro << true;
        QTest::newRow("dropped, copy unread")
            << "falla" << true << 0
            << QStringLiteral("Sin respuesta del servidor y no se pudo consultar la configuracion del servidor: aun "
                              "no se sabe si el cambio de prueba_modulo quedo guardado. Actualiza antes de "
                              "intentarlo de nuevo.")
            << false;
    }
    void saveWithoutAnswer() {
        QFETCH(QString, caso);
        QFETCH(bool, tomado);
        QFETCH(int, estado);
        QFETCH(QString, texto);
        QFETCH(bool, guardarDespues);
        auto guardado = std::make_shared<Json>(Json{{"activo", true}, {"limite", 2}});
        auto lecturaFalla = std::make_shared<bool>(false);
        server.on("GET", ruta(kModulo), [guardado, lecturaFalla](const RecordedRequest &) {
            if (*lecturaFalla)
                return ScriptedReply::json(Json{{"ok", false}, {"error", "Base de datos caida"}}, 500);
            return ScriptedReply::json(Json{{"ok", true}, {"data", *guardado}});
        });
        server.on("POST", ruta(kModulo), [guardado, tomado](const RecordedRequest &r) {
            Json cuerpo = r.json();
            for (const char *clave : {"farmacia_id", "usuario_id", "usuario_nombre", "usuario_rol"})
                cuerpo.erase(clave);
            if (tomado)
                *guardado = cuerpo;
            return ScriptedReply::json(Json{{"ok", true}, {"data", cuerpo}});
        });
        PaginaPrueba pagina;
        QVERIFY(abierta(pagina));
        pagina.limite->setTexto(QStringLiteral("12"));
        server.hold(ruta(kModulo));
        pagina.botonGuardar()->click();
        QTRY_COMPARE(server.heldCount(ruta(kModulo)), 1);
        server.stopHolding(ruta(kModulo));
        *lecturaFalla = caso == QLatin1String("falla");
        QVERIFY(server.release(ruta(kModulo), estado == 0 ? ScriptedReply::dropped()
                                                          : ScriptedReply::raw(estado, "Gateway Timeout")));
        QTRY_VERIFY_WITH_TIMEOUT(!pagina.guardando(), 10000);
        QTRY_COMPARE(snack(&pagina), texto);
        QCOMPARE(server.writes().size(), 1);
        QCOMPARE(server.requestsTo(ruta(kModulo)).last().method, QByteArray("GET"));
        QCOMPARE(pagina.limite->texto(), QStringLiteral("12"));
        QCOMPARE(pagina.botonGuardar()->isEnabled(), guardarDespues);
        QCOMPARE(pagina.sinSaber(), !guardarDespues);
        QCOMPARE(pagina.avisoCarga()->isVisible(), !guardarDespues);
        QCOMPARE(ConfiguracionOfflineDb::contarPendientes(), 0);
        QVERIFY(!pagina.banner()->isVisible());

        // The dashboard's next sync pass has nothing of it to send.
        QCOMPARE(QCoro::waitFor(ConfigSyncService::sincronizarPendientes())["sincronizadas"], Json(0));
        QCOMPARE(server.writes().size(), 1);
        if (guardarDespues)
            return;

        // Only the server's copy frees the save: this PC's copy does not.
        testenv::usarServidorApagado();
        pagina.botonActualizar()->click();
        QTRY_VERIFY(!pagina.cargando());
        QVERIFY(pagina.sinSaber());
        QVERIFY(!pagina.botonGuardar()->isEnabled());
        QCOMPARE(detalleAvisoCarga(pagina), ajustes::PaginaModulo::kTextoSinSaber);
        AppConfig::usarServidorDePruebas(server.origin());
        *lecturaFalla = false;
        pagina.avisoCarga()->botonReintentar()->click();
        QTRY_VERIFY(!pagina.cargando());
        QVERIFY(!pagina.sinSaber());
        QVERIFY(pagina.botonGuardar()->isEnabled());
        QCOMPARE(pagina.limite->texto(), QStringLiteral("12"));
    }

    void savedWithoutServerReadsBackWithoutServer() {
        modulo(server, kModulo, Json{{"activo", true}, {"limite", 2}});
        {
            PaginaPrueba pagina;
            QVERIFY(abierta(pagina));
            testenv::usarServidorApagado();
            alternar(pagina.activo);
            pagina.limite->setTexto(QStringLiteral("30"));
            guardarYEsperar(pagina);
            QCOMPARE(colorSnack(&pagina), QColor(paleta::ambar));
        }
        PaginaPrueba otra;
        QVERIFY(abierta(otra));
        QVERIFY(!otra.activo->valor());
        QCOMPARE(otra.limite->texto(), QStringLiteral("30"));
        QVERIFY(otra.banner()->isVisible());
        QCOMPARE(PRESENTE(otra.banner()->findChild<QLabel *>(QStringLiteral("textoBannerOffline")))->text(),
                 QStringLiteral("Configuración cargada."));
    }

    void noServerNoCopyKeepsWhatThePageShowed() {
        testenv::usarServidorApagado();
        PaginaPrueba pagina;
        QVERIFY(abierta(pagina));
        // The defaults passed came back: the switch stays off.
        QVERIFY(!pagina.activo->valor());
        QCOMPARE(pagina.limite->texto(), QStringLiteral("5"));
        QVERIFY(pagina.banner()->isVisible());
        QVERIFY(snack(&pagina).isEmpty());
        // Those are the page's defaults, not the module: they are not saved.
        QVERIFY(!pagina.cargaValida());
        QVERIFY(!pagina.botonGuardar()->isEnabled());
        QVERIFY(pagina.avisoCarga()->isVisible());
    }

    // The service hands the page a map whatever the server sent; a value
    // the page cannot take stops the load half way.
    void failedLoadKeepsWhatWasApplied() {
        server.on(
            "GET", ruta(kModulo),
            ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"activo", true}, {"roto", "x"}, {"limite", 40}}}}));
        PaginaPrueba pagina(true);
        QVERIFY(abierta(pagina));
        QVERIFY(pagina.activo->valor());
        QCOMPARE(pagina.limite->texto(), QStringLiteral("5"));
        QVERIFY(pagina.formulario()->isVisible());
        QCOMPARE(entorno.lineas.filter(QStringLiteral("No se pudo cargar prueba_modulo: valor roto")).size(), 1);
    }

    // A save kept without connection that the server later turned down is
    // shown in red when the page opens, until a save of the module succeeds.
    void queuedSaveRefusedLaterIsShown() {
        modulo(server, kModulo, Json{{"activo", true}, {"limite", 2}});
        {
            PaginaPrueba pagina;
            QVERIFY(abierta(pagina));
            QVERIFY(!pagina.bannerRechazo()->isVisible());
            testenv::usarServidorApagado();
            pagina.limite->setTexto(QStringLiteral("30"));
            guardarYEsperar(pagina);
            QCOMPARE(colorSnack(&pagina), QColor(paleta::ambar));
        }
        AppConfig::usarServidorDePruebas(server.origin());
        server.on("POST", ruta(kModulo),
                  ScriptedReply::json(Json{{"ok", false}, {"error", "Limite fuera de rango"}}, 422));
        QCOMPARE(QCoro::waitFor(ConfigSyncService::sincronizarPendientes())["errores"], Json(1));

        PaginaPrueba pagina;
        QVERIFY(abierta(pagina));
        QVERIFY(pagina.bannerRechazo()->isVisible());
        auto *texto = pagina.bannerRechazo()->findChild<QLabel *>(QStringLiteral("textoBannerRechazo"));
        QCOMPARE(texto->text(),
                 QStringLiteral("El servidor rechazó los cambios guardados sin conexión: Limite fuera de rango"));
        QCOMPARE(texto->textFormat(), Qt::PlainText);
        // A refused save leaves it; an accepted one clears it.
        guardarYEsperar(pagina);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::rojo));
        QVERIFY(pagina.bannerRechazo()->isVisible());
        modulo(server, kModulo, Json{{"activo", true}, {"limite", 2}});
        guardarYEsperar(pagina);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::verde));
        QVERIFY(!pagina.bannerRechazo()->isVisible());
        PaginaPrueba otra;
        QVERIFY(abierta(otra));
        QVERIFY(!otra.bannerRechazo()->isVisible());
    }

    void refreshReplacesEdits() {
        modulo(server, kModulo, Json{{"activo", false}, {"limite", 2}});
        PaginaPrueba pagina;
        QVERIFY(abierta(pagina));
        pagina.limite->setTexto(QStringLiteral("77"));
        server.hold(ruta(kModulo));
        pagina.botonActualizar()->click();
        QVERIFY(pagina.cargando());
        QTRY_COMPARE(server.heldCount(ruta(kModulo)), 1);
        server.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(!pagina.cargando(), 10000);
        QCOMPARE(pagina.limite->texto(), QStringLiteral("2"));
    }

    // A save and a refresh never overlap: while the save waits for the
    // server the refresh is off, so no reply read before the server took the
    // save puts the old value back after the green report.
    void refreshIsOffWhileSaving() {
        modulo(server, kModulo, Json{{"activo", true}, {"limite", 20}});
        PaginaPrueba pagina;
        QVERIFY(abierta(pagina));
        pagina.limite->setTexto(QStringLiteral("30"));
        server.hold(ruta(kModulo));
        pagina.botonGuardar()->click();
        QTRY_COMPARE(server.heldCount(ruta(kModulo)), 1);
        QVERIFY(!pagina.botonActualizar()->isEnabled());
        pagina.botonActualizar()->click();
        // Nor does a load asked for some other way start.
        QCoro::waitFor(pagina.cargar());
        QVERIFY(!pagina.cargando());
        QVERIFY(server.release(ruta(kModulo)));
        QTRY_COMPARE(snack(&pagina), ajustes::kGuardadoConExito);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::verde));
        QVERIFY(!pagina.cargando());
        QCOMPARE(pagina.limite->texto(), QStringLiteral("30"));
        QCOMPARE(ultimoGuardado(server, kModulo)["limite"], Json(30));
        QCOMPARE(server.heldCount(ruta(kModulo)), 0);
        QCOMPARE(server.count(ruta(kModulo)), 2);
        QVERIFY(pagina.botonActualizar()->isEnabled());
        // And no save starts while a load runs.
        pagina.botonActualizar()->click();
        QVERIFY(pagina.cargando());
        QVERIFY(!pagina.botonGuardar()->isEnabled());
        QCoro::waitFor(pagina.guardar());
        QTRY_VERIFY(!pagina.cargando());
        QCOMPARE(server.writes().size(), 1);
    }

    // Of two loads, the one started last is applied, whichever answers
    // first; the older reply is dropped.
    void newestLoadWins_data() {
        QTest::addColumn<bool>("viejaPrimero");
        QTest::newRow("older reply first") << true;
        QTest::newRow("older reply last") << false;
    }
    void newestLoadWins() {
        QFETCH(bool, viejaPrimero);
        modulo(server, kModulo, Json{{"activo", true}, {"limite", 10}});
        PaginaPrueba pagina;
        QVERIFY(abierta(pagina));
        const QString camino = ruta(kModulo);
        server.hold(camino);
        QCoro::Task<> vieja = pagina.cargar();
        QTRY_COMPARE(server.heldCount(camino), 1);
        if (!viejaPrimero) {
            server.stopHolding(camino);
            server.on("GET", camino, conLimite(30));
        }
        QCoro::Task<> nueva = pagina.cargar();
        if (viejaPrimero) {
            QTRY_COMPARE(server.heldCount(camino), 2);
            QVERIFY(server.release(camino, conLimite(20)));
            QCoro::waitFor(vieja);
            // Still waiting for the newer one, with nothing of the older applied.
            QVERIFY(pagina.cargando());
            QCOMPARE(pagina.limite->texto(), QStringLiteral("10"));
            QVERIFY(server.release(camino, conLimite(30)));
            QCoro::waitFor(nueva);
        } else {
            QCoro::waitFor(nueva);
            QVERIFY(!pagina.cargando());
            QCOMPARE(pagina.limite->texto(), QStringLiteral("30"));
            QVERIFY(server.release(camino, conLimite(20)));
            QCoro::waitFor(vieja);
        }
        QVERIFY(!pagina.cargando());
        QCOMPARE(pagina.limite->texto(), QStringLiteral("30"));
        QVERIFY(pagina.botonGuardar()->isEnabled());
    }

    // Every settings page: a load that brought nothing (the server failing,
    // no copy on this PC) leaves saving off with the reason and a way to
    // load again, so the page's defaults never replace the server's module,
    // neither now nor later from the queue of saves made offline. A load
    // from the copy on this PC says so and may be saved.
    void everyPageSavesOnlyAfterALoad_data() {
        QTest::addColumn<QString>("nombre");
        for (const char *m :
             {"impuestos", "metodos_pago", "descuentos", "cancelaciones_devoluciones", "impresoras", "seguridad"})
            QTest::newRow(m) << QString::fromLatin1(m);
    }
    void everyPageSavesOnlyAfterALoad() {
        QFETCH(QString, nombre);
        server.on("GET", ruta(nombre), ScriptedReply::json(Json{{"ok", false}, {"error", "Base de datos caida"}}, 500));
        std::unique_ptr<ajustes::PaginaModulo> pagina(nuevaPagina(nombre));
        QVERIFY(abierta(*pagina));
        QVERIFY(!pagina->cargaValida());
        QVERIFY(!pagina->botonGuardar()->isEnabled());
        QVERIFY(pagina->avisoCarga()->isVisible());
        QCOMPARE(pagina->avisoCarga()->texto(), AvisoCargaFallida::kTexto);
        QCOMPARE(detalleAvisoCarga(*pagina), QStringLiteral("Base de datos caida"));
        QVERIFY(pagina->avisoCarga()->botonReintentar()->isEnabled());
        QCoro::waitFor(pagina->guardar());
        testenv::usarServidorApagado();
        QCoro::waitFor(pagina->guardar());
        QVERIFY(server.writes().isEmpty());
        QCOMPARE(ConfiguracionOfflineDb::contarPendientes(), 0);
        QVERIFY(snack(pagina.get()).isEmpty());

        // Loaded again with the server back, it saves what it loaded.
        AppConfig::usarServidorDePruebas(server.origin());
        modulo(server, nombre, Json::object());
        pagina->avisoCarga()->botonReintentar()->click();
        QTRY_VERIFY(!pagina->cargando());
        QVERIFY(pagina->cargaValida());
        QVERIFY(!pagina->avisoCarga()->isVisible());
        QVERIFY(!pagina->avisoCopiaLocal()->isVisible());
        const Json cargado = pagina->toJson();
        guardarYEsperar(*pagina);
        QCOMPARE(colorSnack(pagina.get()), QColor(paleta::verde));
        QCOMPARE(server.writes().size(), 1);

        // That module is now kept on this PC: a page opened while the
        // server fails shows it, says so, and saves.
        server.on("GET", ruta(nombre), ScriptedReply::json(Json{{"ok", false}, {"error", "Base de datos caida"}}, 500));
        std::unique_ptr<ajustes::PaginaModulo> otra(nuevaPagina(nombre));
        QVERIFY(abierta(*otra));
        QVERIFY(otra->cargaValida());
        QCOMPARE(otra->toJson(), cargado);
        QVERIFY(otra->avisoCopiaLocal()->isVisible());
        QCOMPARE(otra->avisoCopiaLocal()->text(), ajustes::PaginaModulo::kTextoCopiaLocal);
        QVERIFY(!otra->avisoCarga()->isVisible());
        guardarYEsperar(*otra);
        QCOMPARE(server.writes().size(), 2);
    }

    void pageClosedWhileLoading() {
        modulo(server, kModulo, Json{{"limite", 3}});
        server.hold(ruta(kModulo));
        QPointer<PaginaPrueba> pagina = new PaginaPrueba;
        pagina->show();
        QTRY_COMPARE(server.heldCount(ruta(kModulo)), 1);
        delete pagina;
        server.releaseAll();
        QTRY_COMPARE(server.sentCount(ruta(kModulo)), 1);
        QVERIFY(server.writes().isEmpty());
    }
};

BOTICEL_PRUEBA_MAIN(TestPaginaModulo)
#include "test_pagina_modulo.moc"
