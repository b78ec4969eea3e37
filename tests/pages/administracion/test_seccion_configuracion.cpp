// The configuration section on the dashboard: its shortcuts with their
// guards tested at the tap, the account data, and the version panel against
// a manifest served by the stand-in.

#include "pages/administracion/seccion_configuracion.h"
#include "pages/administracion/version_pc.h"
#include "pages/venta/venta_prueba.h"
#include "services/actualizacion/pc_update_service.h"
#include "support/widgets_prueba.h"
#include "widgets/config_shortcut.h"
#include "widgets/dashboard_kit.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/pc_update_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"
#include "support/principal_pruebas.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPushButton>

using tablero::asentar;

namespace {

// The same path builds the address the update service reads in init() and keys the scripted
// replies, holds and counts, so a read that went anywhere else would show up as a missing count.
const QString kManifiesto = QStringLiteral("/descargas/boticel-pc-update.json");

// With no snack bar on the page this returns an empty string, so comparing against QString()
// checks that no message was shown.
QString snack(const QWidget &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->texto() : QString();
}

// Without a snack bar the colour is invalid and equals no palette colour, so a colour check fails
// instead of passing on a missing message.
QColor colorSnack(const QWidget &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->fondo() : QColor();
}

// Dismissing between steps keeps the next wait for a text from reading the message of the step
// before. Does nothing when no bar is shown.
void cerrarSnack(const QWidget &pagina) {
    if (SnackBar *s = SnackBar::currentOn(&pagina))
        s->dismiss();
}

// Visibility is part of the test because a dialog that was closed may still exist as a widget for
// a while; such a one counts as no dialog, and nullptr is returned.
_PcUpdateDialog *dialogoAbierto() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<_PcUpdateDialog *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

QString texto(const QWidget *dentro, const char *nombre) {
    auto *e = dentro->findChild<EtiquetaRecortada *>(QLatin1String(nombre));
    return e ? e->texto() : QStringLiteral("<none>");
}

// Takes the place of the real push: it owns the page it receives, so it must read the class name
// before deleting it. The body never suspends, and the invalid QVariant stands for a page that
// closed without a result. `clase` is written through a pointer and has to outlive the dashboard's
// use of this function.
QCoro::Task<QVariant> tomarPagina(QString *clase, QWidget *pagina) {
    *clase = QString::fromLatin1(pagina->metaObject()->className());
    delete pagina;
    co_return QVariant();
}

// "notas" is written as an array even when no notes are given, so the reply then carries an empty
// list and not a missing key.
Json manifiesto(const char *version, int build, const QStringList &notas = {}) {
    Json m{{"version", version}, {"build", build}, {"url", "https://descargas.boticel.test/pc.zip"}};
    Json lineas = Json::array();
    for (const QString &n : notas)
        lineas.push_back(n);
    m["notas"] = lineas;
    return m;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row as well as around each plain test, so
// rows share the server object but not its scripted replies. A slot ending in _data fills the
// table for the slot of the same name.
class TestSeccionConfiguracion final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

    // The dashboard of `quien` on the configuration section, its pages pushed in `host`.
    static std::unique_ptr<PcDashboardPage> enConfiguracion(const Json &quien, PageHost &host) {
        // The dashboard keeps a pointer to `host`, so callers declare the host before the page:
        // locals are destroyed in reverse order and the dashboard goes first.
        return tablero::enSeccion(
            PcSection::configuracion, quien,
            [&host](PcDashboardPage &p) {
                host.push(new QWidget);
                p.ciclo().usarPageHost(&host);
                // Two branches give the badge "2 sucursal(es)", and the first of them, taken as
                // the sale branch, gives "Centro" in the account data. The list has to be filled
                // before its first element is read.
                p.estado().listaSucursales = Json::parse(R"([{"id":1,"nombre":"Centro"},{"id":2,"nombre":"Norte"}])");
                p.estado().sucursalVentaPc = p.estado().listaSucursales[0];
            },
            1400, 900);
    }
    // Looked up at each call and not kept, so that after a change of state the tests read the
    // section that is on the page at that moment.
    static SeccionConfiguracion *seccion(PcDashboardPage &p) { return p.findChild<SeccionConfiguracion *>(); }
    // The search is limited to the version panel. A missing section and a missing button both give
    // nullptr, which callers must handle before using the result.
    static QPushButton *boton(PcDashboardPage &p, const char *nombre) {
        SeccionConfiguracion *s = seccion(p);
        return s ? s->panelVersion()->findChild<QPushButton *>(QLatin1String(nombre)) : nullptr;
    }

private Q_SLOTS:
    // When this check fails Qt Test runs none of the tests, so nothing runs against a
    // half-prepared environment.
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    void init() {
        server.reset();
        // Requests a test does not script still get a plain success, so the dashboard's own calls
        // do not fail and add messages of their own.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
        // The update service is reached through static calls, so what one test leaves in it would
        // be seen by the next. The reset goes first and the address is set on the clean state.
        PcUpdateService::_restablecer();
        // The address is a function, so the server's origin is asked for when it is called. It
        // captures `this`, which is why cleanupTestCase() resets the service once more before the
        // test object goes away.
        PcUpdateService::entorno().direccionManifiesto = [this] { return server.origin() + kManifiesto; };
    }
    // A failed check returns from the test at once and skips its closing lines, so a dialog may
    // still be open here. Rejecting the dialogs keeps dialogoAbierto() in the next test from
    // finding an old one.
    void cleanup() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(w))
                d->done(QDialog::Rejected);
        }
        asentar();
        ApiService::aplicarUsuarioActual(nullptr);
        // The call is static because the test's own dashboard, a local of the test, has already
        // been destroyed. Waiting here comes before the next init() resets the server.
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
    }
    void cleanupTestCase() { PcUpdateService::_restablecer(); }

    // findChildren follows the order in which children were added, so the title list checks the
    // order of the shortcuts in the widget tree; the positions below check the order on screen.
    void accesosEnOrden() {
        PageHost host;
        auto pagina = enConfiguracion(tablero::administrador(), host);
        SeccionConfiguracion *s = seccion(*pagina);
        QVERIFY(s);
        QCOMPARE(s->textoBadge(), QStringLiteral("2 sucursal(es)"));
        QStringList titulos;
        QStringList subtitulos;
        for (auto *c : s->accesos()->findChildren<dashboard::ConfigShortcut *>()) {
            titulos << c->datos().titulo;
            subtitulos << c->datos().subtitulo;
        }
        QCOMPARE(titulos, (QStringList{"Soporte", "Farmacia", "Caja y ventas", "Usuarios", "Impuestos", "Impresoras",
                                       "Seguridad", "Respaldos"}));
        // Index 2 is "Caja y ventas". Both lists grow together and a wrong title list has already
        // ended the test, so the index is in range.
        QCOMPARE(subtitulos[2], QStringLiteral("Descuentos, cancelaciones, pagos y caja"));
        // The shortcuts come first, then the account data, then the version.
        const auto y = [&](QWidget *w) { return w->mapTo(pagina.get(), QPoint()).y(); };
        QVERIFY(y(s->accesos()) < y(s->datosUsuario()));
        QVERIFY(y(s->datosUsuario()) < y(s->panelVersion()));
    }

    // Each guard is read at the tap, from the current user of that moment.
    void guardas_data() {
        QTest::addColumn<Json>("usuario");
        QTest::addColumn<QString>("acceso");
        QTest::addColumn<QString>("rechazo"); // empty: allowed
        // The three users differ by one right each: none, user management, or configuration. The
        // users shortcut opens with either right, while printers and backups are shown here
        // opening with the configuration right. Support and the cash shortcut open even with none.
        const Json sinNada = tablero::cajero();
        const Json gestor = tablero::usuario({{"rol", "cajero"}, {"puede_gestionar_usuarios", true}});
        const Json configurador = tablero::usuario({{"rol", "cajero"}, {"puede_configuracion", true}});
        QTest::newRow("soporte siempre") << sinNada << "accesoSoporte"
                                         << "";
        QTest::newRow("caja siempre") << sinNada << "accesoCajaVentas"
                                      << "";
        QTest::newRow("farmacia") << sinNada << "accesoFarmacia"
                                  << "No tienes permiso para configurar farmacia.";
        QTest::newRow("usuarios") << sinNada << "accesoUsuarios"
                                  << "No tienes permiso para gestionar usuarios.";
        QTest::newRow("impuestos") << sinNada << "accesoImpuestos"
                                   << "No tienes permiso para configurar impuestos.";
        QTest::newRow("impresoras") << sinNada << "accesoImpresoras"
                                    << "No tienes permiso para configurar impresoras.";
        QTest::newRow("seguridad") << sinNada << "accesoSeguridad"
                                   << "No tienes permiso para configurar seguridad.";
        QTest::newRow("respaldos") << sinNada << "accesoRespaldos"
                                   << "No tienes permiso para revisar respaldos.";
        QTest::newRow("usuarios con gestion") << gestor << "accesoUsuarios"
                                              << "";
        QTest::newRow("usuarios con configuracion") << configurador << "accesoUsuarios"
                                                    << "";
        QTest::newRow("respaldos con configuracion") << configurador << "accesoRespaldos"
                                                     << "";
        QTest::newRow("impresoras con configuracion") << configurador << "accesoImpresoras"
                                                      << "";
    }
    void guardas() {
        QFETCH(Json, usuario);
        QFETCH(QString, acceso);
        QFETCH(QString, rechazo);
        PageHost host;
        // Shown with every right; the user of the tap is another one.
        auto pagina = enConfiguracion(tablero::administrador(), host);
        QString clase;
        // The push is replaced before the tap, so an allowed shortcut records its class name in
        // `clase` and no real page is opened.
        pagina->ciclo().setEmpujarPagina([&clase](QWidget *p) { return tomarPagina(&clase, p); });
        // The user changes after the section was built for an administrator. A guard read at
        // building time would let the cashier of the "farmacia" row through, and the refusal
        // expected below would never come.
        ApiService::aplicarUsuarioActual(usuario);
        auto *tarjeta = PRESENTE(seccion(*pagina))->accesos()->findChild<dashboard::ConfigShortcut *>(acceso);
        QVERIFY(tarjeta);
        tarjeta->activar();
        // An allowed tap may push its page later, so that side waits. A refusal is compared
        // without waiting: the message has to be there when activar() returns, and an empty
        // `clase` shows that no page was pushed.
        if (rechazo.isEmpty()) {
            QCOMPARE(snack(*pagina), QString());
            QTRY_VERIFY(!clase.isEmpty());
        } else {
            QCOMPARE(snack(*pagina), rechazo);
            QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
            QCOMPARE(clase, QString());
        }
        cerrarSnack(*pagina);
        // The page is destroyed by hand because `clase` was declared after it: at the end of the
        // scope `clase` would go first while the page still held a function that refers to it.
        pagina.reset();
    }

    // Each allowed shortcut opens its own page.
    void abreSuPagina_data() {
        // The expected names are those of the meta-object, namespace included, so the four pages
        // in `ajustes` need their prefix while the others have none.
        QTest::addColumn<QString>("acceso");
        QTest::addColumn<QString>("clase");
        QTest::newRow("soporte") << "accesoSoporte"
                                 << "SoportePage";
        QTest::newRow("farmacia") << "accesoFarmacia"
                                  << "ConfiguracionFarmaciaPage";
        QTest::newRow("caja") << "accesoCajaVentas"
                              << "CajaVentasPage";
        QTest::newRow("usuarios") << "accesoUsuarios"
                                  << "UsuariosPage";
        QTest::newRow("impuestos") << "accesoImpuestos"
                                   << "ajustes::ImpuestosPage";
        QTest::newRow("impresoras") << "accesoImpresoras"
                                    << "ajustes::ImpresorasPage";
        QTest::newRow("seguridad") << "accesoSeguridad"
                                   << "ajustes::SeguridadPage";
        QTest::newRow("respaldos") << "accesoRespaldos"
                                   << "ajustes::RespaldosPage";
    }
    // The administrator passes the guards, so what is tested is which page each shortcut builds. A
    // wrong page fails as a name mismatch, and no page at all as a timeout with an empty name.
    void abreSuPagina() {
        QFETCH(QString, acceso);
        QFETCH(QString, clase);
        PageHost host;
        auto pagina = enConfiguracion(tablero::administrador(), host);
        QString abierta;
        pagina->ciclo().setEmpujarPagina([&abierta](QWidget *p) { return tomarPagina(&abierta, p); });
        auto *tarjeta = PRESENTE(seccion(*pagina))->accesos()->findChild<dashboard::ConfigShortcut *>(acceso);
        QVERIFY(tarjeta);
        tarjeta->activar();
        QTRY_COMPARE(abierta, clase);
        pagina.reset();
    }

    // The printers page gets the pharmacy the dashboard loaded: a blank
    // header prints its name.
    void impresorasConLaFarmacia() {
        PageHost host;
        auto pagina = enConfiguracion(tablero::administrador(), host);
        // The state is changed without notificar(), so the name can reach the printers page only
        // by being read from the state when the shortcut opens it.
        pagina->estado().configuracionFarmacia = Json{{"nombre_farmacia", "Farmacia Sol"}};
        QString pista;
        // This push looks into the page before deleting it. The field is found by its accessible
        // name; were it missing, `pista` would stay empty and the wait below would time out.
        pagina->ciclo().setEmpujarPagina([&pista](QWidget *p) -> QCoro::Task<QVariant> {
            for (auto *campo : p->findChildren<QLineEdit *>())
                if (campo->accessibleName() == QLatin1String("Encabezado ticket"))
                    pista = campo->placeholderText();
            delete p;
            co_return QVariant();
        });
        // Opens through the section's own method, with no tap on a card.
        PRESENTE(seccion(*pagina))->abrirAcceso(AccesoConfiguracion::impresoras);
        QTRY_COMPARE(pista, QStringLiteral("En blanco se imprime: Farmacia Sol"));
        pagina.reset();
    }

    void datosUsuario_data() {
        QTest::addColumn<Json>("usuario");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("correo");
        QTest::newRow("correo") << tablero::administrador() << "Ana Admin"
                                << "admin"
                                << "ana@farmacia.test";
        QTest::newRow("email") << tablero::usuario({{"nombre", "Eva"}, {"email", "eva@x.mx"}, {"usuario", "eva"}})
                               << "Eva"
                               << "Usuario"
                               << "eva@x.mx";
        QTest::newRow("usuario") << tablero::usuario({{"nombre", "Luis"}, {"rol", "cajero"}, {"usuario", "caja1"}})
                                 << "Luis"
                                 << "cajero"
                                 << "caja1";
        QTest::newRow("ninguno") << tablero::usuario({{"nombre", " "}, {"correo", "null"}}) << "Usuario"
                                 << "Usuario"
                                 << "Sin correo registrado";
    }
    void datosUsuario() {
        QFETCH(Json, usuario);
        QFETCH(QString, nombre);
        QFETCH(QString, rol);
        QFETCH(QString, correo);
        PageHost host;
        // Added to the user of each row, whose own fields leave it out or need not carry it; none
        // of the expected texts depends on it.
        usuario["puede_configuracion"] = true;
        auto pagina = enConfiguracion(usuario, host);
        QWidget *datos = PRESENTE(seccion(*pagina))->datosUsuario();
        QCOMPARE(texto(datos, "datoNombre"), nombre);
        QCOMPARE(texto(datos, "datoRol"), rol);
        QCOMPARE(texto(datos, "datoCorreo"), correo);
        // No pharmacy has been set yet, so its default name is expected; "Centro" is the sale
        // branch set by enConfiguracion().
        QCOMPARE(texto(datos, "datoFarmacia"), QStringLiteral("Farmacia principal"));
        QCOMPARE(texto(datos, "datoSucursal"), QStringLiteral("Centro"));
        pagina->estado().configuracionFarmacia = Json{{"nombre_farmacia", "Farmacia Sol"}};
        // Writing the field alone does not announce the change; notificar() does, and asentar()
        // lets it be handled. The panel is then looked up again, since `datos` may point to one
        // that was replaced.
        pagina->estado().notificar();
        asentar();
        QCOMPARE(texto(PRESENTE(seccion(*pagina))->datosUsuario(), "datoFarmacia"), QStringLiteral("Farmacia Sol"));
    }

    // The installed version is 1.0.0+87. The first row keeps 1.0.0 and raises just the build to
    // 88, so the build alone must be enough to offer the update; with 87 it is the same version
    // and the button stays disabled.
    void version_data() {
        QTest::addColumn<int>("estado"); // 0 none, else the manifest's build
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("publicada");
        QTest::addColumn<bool>("actualizar");
        QTest::newRow("build 88")
            << 88 << "1.0.0"
            << "Hay una actualizacion publicada en la pagina. Puedes descargarla e instalarla ahora."
            << "1.0.0+88" << true;
        QTest::newRow("misma") << 87 << "1.0.0"
                               << "Actualizado"
                               << "1.0.0+87" << false;
        QTest::newRow("sin manifiesto") << 0 << ""
                                        << "Sin datos publicados"
                                        << "No disponible" << false;
    }
    void version() {
        QFETCH(int, estado);
        QFETCH(QString, version);
        QFETCH(QString, banner);
        QFETCH(QString, publicada);
        QFETCH(bool, actualizar);
        // A build of 0 scripts a 404 in place of a manifest. The temporary byte array behind
        // constData() lasts until the end of the whole expression, so the pointer is valid while
        // manifiesto() reads it.
        if (estado > 0)
            server.on("GET", kManifiesto, ScriptedReply::json(manifiesto(version.toUtf8().constData(), estado)));
        else
            server.on("GET", kManifiesto, ScriptedReply::json(Json{{"error", "no"}}, 404));
        PageHost host;
        auto pagina = enConfiguracion(tablero::administrador(), host);
        // The argument false asks for a silent read: its result goes to the panel and not to a
        // snack bar. waitFor() keeps the event loop running until the read ends, and asentar()
        // then lets the panel catch up.
        QCoro::waitFor(pagina->version().cargarVersionPcPublicada(false));
        asentar();
        QWidget *panel = PRESENTE(seccion(*pagina))->panelVersion();
        QCOMPARE(texto(panel, "textoBannerVersion"), banner);
        QCOMPARE(texto(panel, "versionInstalada"), QStringLiteral("1.0.0+87"));
        QCOMPARE(texto(panel, "versionPublicada"), publicada);
        QCOMPARE(PRESENTE(boton(*pagina, "actualizarVersion"))->isEnabled(), actualizar);
        QCOMPARE(texto(panel, "errorVersion"),
                 estado > 0 ? QStringLiteral("<none>")
                            : QStringLiteral("No se pudo leer la version publicada en la pagina."));
        // A silent read says nothing else.
        QCOMPARE(snack(*pagina), QString());
    }

    // Six notes are published and the first four are expected, in their order and each with "- "
    // in front. The labels share one object name, so a fifth would be collected too and fail the
    // comparison.
    void soloCuatroNotas() {
        server.on("GET", kManifiesto,
                  ScriptedReply::json(manifiesto("1.0.1", 88, {"uno", "dos", "tres", "cuatro", "cinco", "seis"})));
        PageHost host;
        auto pagina = enConfiguracion(tablero::administrador(), host);
        QCoro::waitFor(pagina->version().cargarVersionPcPublicada(false));
        asentar();
        QStringList notas;
        for (auto *n :
             PRESENTE(seccion(*pagina))->panelVersion()->findChildren<EtiquetaRecortada *>(QStringLiteral("notaVersion")))
            notas << n->texto();
        QCOMPARE(notas, (QStringList{"- uno", "- dos", "- tres", "- cuatro"}));
    }

    // "Revisar" twice starts one read; the second press finds it disabled.
    void revisarUnaVez() {
        server.on("GET", kManifiesto, ScriptedReply::json(manifiesto("1.0.1", 88)));
        // Holding the reply keeps the read running, which gives the test time to see the busy
        // button and to try a second start.
        server.hold(kManifiesto);
        PageHost host;
        auto pagina = enConfiguracion(tablero::administrador(), host);
        PRESENTE(boton(*pagina, "revisarVersion"))->click();
        asentar();
        QTRY_COMPARE(server.heldCount(kManifiesto), 1);
        // The button is fetched again after the press, because the panel may have been rebuilt to
        // show the busy state.
        QPushButton *revisar = boton(*pagina, "revisarVersion");
        QCOMPARE(revisar->text(), QStringLiteral("Revisando..."));
        QVERIFY(!revisar->isEnabled());
        (void)pagina->version().cargarVersionPcPublicada(true); // a second start does nothing
        // Holding is switched off before the held reply is released, so the later presses in this
        // test are answered at once.
        server.stopHolding(kManifiesto);
        QVERIFY(server.release(kManifiesto));
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Actualizacion disponible: 1.0.1+88."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::verde));
        // Still one request: neither the disabled button nor the direct call made during the read
        // reached the server.
        QCOMPARE(server.count(kManifiesto), 1);
        asentar();
        QCOMPARE(PRESENTE(boton(*pagina, "revisarVersion"))->text(), QStringLiteral("Revisar"));
        cerrarSnack(*pagina);

        // The same build as the installed one, 87, turns the answer of the same button into
        // "already up to date".
        server.on("GET", kManifiesto, ScriptedReply::json(manifiesto("1.0.0", 87)));
        asentar();
        PRESENTE(boton(*pagina, "revisarVersion"))->click();
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Boticel PC ya esta actualizado."));
        cerrarSnack(*pagina);
        // This reply has a success status but no version in it, and it must count as a failed read
        // just as a 404 would.
        server.on("GET", kManifiesto, ScriptedReply::json(Json{{"ok", false}}));
        asentar();
        PRESENTE(boton(*pagina, "revisarVersion"))->click();
        QTRY_COMPARE(snack(*pagina), QStringLiteral("No se pudo consultar la version publicada."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        cerrarSnack(*pagina);
    }

    // With nothing read yet the update reads first; after the dialog closes
    // the version is read again.
    void actualizarAbreDialogo() {
        server.on("GET", kManifiesto, ScriptedReply::json(manifiesto("1.0.1", 88)));
        PageHost host;
        auto pagina = enConfiguracion(tablero::administrador(), host);
        // Nothing has been read before the call, so the single request counted below must come
        // from the update itself.
        QVERIFY(!pagina->estado().versionPublicada);
        // The task is kept and not waited for here: it ends after the dialog is closed, so waiting
        // at this point would block the test.
        auto apertura = pagina->version().actualizarPcDesdeConfiguracion();
        QTRY_VERIFY(dialogoAbierto());
        QCOMPARE(PRESENTE(dialogoAbierto())->info().build, 88);
        QCOMPARE(server.count(kManifiesto), 1);
        PRESENTE(dialogoAbierto())->done(QDialog::Rejected);
        QCoro::waitFor(std::move(apertura));
        // One read before the dialog and one after it make two. The second may still be on its way
        // when the task ends, hence the wait.
        QTRY_COMPARE(server.count(kManifiesto), 2);

        // Nothing newer: no dialog, the green message.
        server.on("GET", kManifiesto, ScriptedReply::json(manifiesto("1.0.0", 87)));
        // A read started while another runs does nothing, so the one begun after the dialog has to
        // finish first. Otherwise the next call would leave build 88 in the state and the dialog
        // would open again.
        QTRY_VERIFY(!pagina->estado().revisandoVersion);
        QCoro::waitFor(pagina->version().cargarVersionPcPublicada(false));
        QCoro::waitFor(pagina->version().actualizarPcDesdeConfiguracion());
        QCOMPARE(snack(*pagina), QStringLiteral("Ya tienes la version mas reciente."));
        QVERIFY(!dialogoAbierto());
        cerrarSnack(*pagina);

        // No manifest: the red message.
        server.on("GET", kManifiesto, ScriptedReply::json(Json{{"ok", false}}));
        // The failed read comes first so that the update starts without a usable manifest; the red
        // message belongs to the update, as this read is silent.
        QCoro::waitFor(pagina->version().cargarVersionPcPublicada(false));
        QCoro::waitFor(pagina->version().actualizarPcDesdeConfiguracion());
        QCOMPARE(snack(*pagina), QStringLiteral("No se pudo leer la actualizacion publicada."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        cerrarSnack(*pagina);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated .moc has to be included after it
// for the program to link.
BOTICEL_PRUEBA_MAIN(TestSeccionConfiguracion)
#include "test_seccion_configuracion.moc"
