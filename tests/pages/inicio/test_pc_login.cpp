// The login page against the sample pharmacy: what is sent, what the user is
// told, one sign-in at a time, the installation it stores and the dashboard
// that replaces it, and its two layouts.

#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/pc_login_page.h"
#include "services/api/api_respuesta.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/tarjeta.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

using namespace inicio_prueba;

namespace {

QWidget *pagina(const char *nombre) {
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(nombre));
    return w;
}

} // namespace

class TestPcLogin final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::optional<ServidorDemo> demo;
    Almacenes almacenes;
    std::unique_ptr<PageHost> host;
    QPointer<PcLoginPage> login;
    int dashboards = 0;

    void abrir(int ancho = 1200) {
        dashboards = 0;
        host = std::make_unique<PageHost>();
        login = new PcLoginPage([this] {
            ++dashboards;
            return pagina("dashboard");
        });
        host->push(login);
        pruebagui::mostrarConAncho(host.get(), ancho, 760);
    }

    QLineEdit *campo(const char *nombre) const { return login->findChild<QLineEdit *>(QString::fromLatin1(nombre)); }
    QPushButton *boton(const char *nombre) const {
        return login->findChild<QPushButton *>(QString::fromLatin1(nombre));
    }

    void escribir(const QString &correo, const QString &password) {
        QTest::keyClicks(campo("correoField"), correo);
        QTest::keyClicks(campo("passwordField"), password);
    }

    QString actual() const { return host && host->current() ? host->current()->objectName() : QString(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }

    void init() {
        almacenes.reiniciar();
        testenv::usarServidor(server);
        server.reset();
        demo.emplace(server);
        server.on("POST", QStringLiteral("/api/login"), [this](const RecordedRequest &r) { return demo->responder(r); });
    }

    void cleanup() {
        host.reset();
        QTest::qWait(30);
    }

    void camposVacios_data() {
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("password");
        QTest::newRow("sin correo") << ""
                                    << "admin123";
        QTest::newRow("sin contrasena") << "admin"
                                        << "";
        QTest::newRow("contrasena de espacios") << "admin"
                                                << "    ";
        QTest::newRow("correo de espacios") << "   "
                                            << "admin123";
    }
    void camposVacios() {
        QFETCH(QString, correo);
        QFETCH(QString, password);
        abrir();
        escribir(correo, password);
        boton("entrarButton")->click();
        QCOMPARE(textoSnack(login), QStringLiteral("Escribe correo y contrasena."));
        QCOMPARE(fondoSnack(login), QColor(paleta::rojo));
        // A sign-in marks the page busy the moment it starts.
        QVERIFY(!login->cargando());
        QVERIFY(server.requests().isEmpty());
    }

    void fallos_data() {
        QTest::addColumn<QString>("respuesta"); // empty: no server
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("contrasena incorrecta") << "" << 0 << "Correo o contraseña incorrectos";
        QTest::newRow("ok en texto") << R"({"ok":"true","token":"t"})" << 200 << "No se pudo iniciar sesion.";
        QTest::newRow("ok numero") << R"({"ok":1,"token":"t","error":"Cuenta suspendida"})" << 200
                                   << "Cuenta suspendida";
        QTest::newRow("error numerico") << R"({"ok":false,"error":503})" << 400 << "503";
        QTest::newRow("sin servidor") << "apagado" << 0 << ApiService::kTextoSinConexion;
    }
    void fallos() {
        QFETCH(QString, respuesta);
        QFETCH(int, status);
        QFETCH(QString, mensaje);
        if (respuesta == QLatin1String("apagado"))
            testenv::usarServidorApagado();
        else if (!respuesta.isEmpty())
            server.on("POST", QStringLiteral("/api/login"),
                      ScriptedReply::json(Json::parse(respuesta.toStdString()), status));
        abrir();
        escribir(QStringLiteral("admin"),
                 respuesta.isEmpty() ? QStringLiteral("equivocada") : QStringLiteral("admin123"));
        boton("entrarButton")->click();
        QTRY_COMPARE(textoSnack(login), mensaje);
        QCOMPARE(fondoSnack(login), QColor(paleta::rojo));
        // The fields stay and the buttons work again; nothing is stored.
        QVERIFY(!login->cargando());
        QVERIFY(boton("entrarButton")->isEnabled());
        QVERIFY(boton("googleButton")->isEnabled());
        QCOMPARE(boton("entrarButton")->text(), QStringLiteral("Entrar a Boticel PC"));
        QCOMPARE(campo("correoField")->text(), QStringLiteral("admin"));
        QVERIFY(!campo("passwordField")->text().isEmpty());
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QCOMPARE(actual(), QStringLiteral("pcLoginPage"));
        QCOMPARE(dashboards, 0);
    }

    void entraYGuardaLaInstalacion() {
        abrir();
        escribir(QStringLiteral("  admin@demo.boticel.mx "), QStringLiteral(" admin123  "));
        QTest::keyClick(campo("passwordField"), Qt::Key_Return);
        QTRY_COMPARE(actual(), QStringLiteral("dashboard"));

        // Trimmed on the wire.
        const RecordedRequest enviado = server.requestsTo(QStringLiteral("/api/login")).first();
        QCOMPARE(enviado.json().value("correo", std::string()), std::string("admin@demo.boticel.mx"));
        QCOMPARE(enviado.json().value("password", std::string()), std::string("admin123"));

        // The login page is replaced, not covered.
        QCOMPARE(host->count(), 1);
        QTRY_VERIFY(login.isNull());
        QCOMPARE(dashboards, 1);
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        const Json owner = QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion());
        QCOMPARE(owner.value("id", 0), 1);
        QCOMPARE(owner.value("farmacia_id", 0), 1);
        QVERIFY(tokenDe(owner));
    }

    // A second Enter or click while the sign-in runs sends nothing more.
    void unInicioALaVez() {
        server.hold(QStringLiteral("/api/login"));
        abrir();
        escribir(QStringLiteral("admin"), QStringLiteral("admin123"));
        QTest::keyClick(campo("passwordField"), Qt::Key_Return);
        QVERIFY(login->cargando());
        QVERIFY(!boton("entrarButton")->isEnabled());
        QVERIFY(!boton("googleButton")->isEnabled());
        QCOMPARE(boton("entrarButton")->text(), QStringLiteral("Conectando..."));
        QTest::keyClick(campo("passwordField"), Qt::Key_Return);
        QCoro::waitFor(login->iniciarSesion());
        QTRY_COMPARE(server.heldCount(QStringLiteral("/api/login")), 1);
        QVERIFY(server.release(QStringLiteral("/api/login")));
        QTRY_COMPARE(actual(), QStringLiteral("dashboard"));
        QCOMPARE(server.count(QStringLiteral("/api/login")), 1);
        QCOMPARE(dashboards, 1);
    }

    void paginaCerradaDuranteElInicio() {
        server.hold(QStringLiteral("/api/login"));
        abrir();
        escribir(QStringLiteral("admin"), QStringLiteral("admin123"));
        auto inicio = login->iniciarSesion();
        QTRY_COMPARE(server.heldCount(QStringLiteral("/api/login")), 1);
        host.reset();
        QVERIFY(server.release(QStringLiteral("/api/login")));
        // The sign-in ends once the late reply has been read.
        QCoro::waitFor(std::move(inicio));
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QCOMPARE(dashboards, 0);
    }

    void googleAunNoDisponible() {
        abrir();
        boton("googleButton")->click();
        QCOMPARE(textoSnack(login), QStringLiteral("El inicio con Google aun no esta disponible en Boticel PC."));
        QVERIFY(!login->cargando());
        QVERIFY(server.requests().isEmpty());
    }

    void verOcultarContrasena() {
        abrir();
        QCOMPARE(campo("passwordField")->echoMode(), QLineEdit::Password);
        auto *ojo = login->findChild<QAction *>(QStringLiteral("verPassword"));
        ojo->trigger();
        QVERIFY(!login->ocultarPassword());
        QCOMPARE(campo("passwordField")->echoMode(), QLineEdit::Normal);
        ojo->trigger();
        QCOMPARE(campo("passwordField")->echoMode(), QLineEdit::Password);
    }

    void disposicion_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("dosColumnas");
        QTest::addColumn<int>("anchoTarjeta");
        QTest::newRow("600") << 600 << false << 520;
        QTest::newRow("859") << 859 << false << 520;
        QTest::newRow("860") << 860 << true << 860 - 48;
        QTest::newRow("1400") << 1400 << true << 1120;
    }
    void disposicion() {
        QFETCH(int, ancho);
        QFETCH(bool, dosColumnas);
        QFETCH(int, anchoTarjeta);
        abrir(ancho);
        QCOMPARE(login->enDosColumnas(), dosColumnas);
        auto *tarjeta = login->findChild<Tarjeta *>(QStringLiteral("tarjetaLogin"));
        QCOMPARE(tarjeta->width(), anchoTarjeta);
        const QRect marca = pruebagui::rectEn(login->findChild<QWidget *>(QStringLiteral("panelMarca")), tarjeta);
        const QRect form = pruebagui::rectEn(login->findChild<QWidget *>(QStringLiteral("formularioLogin")), tarjeta);
        if (dosColumnas) {
            QVERIFY(marca.right() < form.left());
            // Five to four.
            QVERIFY(std::abs(marca.width() * 4.0 / form.width() - 5.0) < 0.2);
        } else {
            QVERIFY(marca.bottom() < form.top());
        }
    }
};

QTEST_MAIN(TestPcLogin)
#include "test_pc_login.moc"
