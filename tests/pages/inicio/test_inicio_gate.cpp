// The start-up gate: where each start leads (login, selection, direct start),
// the direct start only with the user's own token, and the time limits of its
// lookups.

#include "core/espera_unica.h"
#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/seleccion_usuario_page.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace inicio_prueba;
using namespace std::chrono_literals;

namespace {

Json admin() {
    return j(R"({"id":1,"nombre":"Ana Torres","usuario":"ana","correo":"ana@demo.mx","rol":"administrador",
                 "farmacia_id":7,"sucursal_id":1})");
}

Json cajero() {
    return j(R"({"id":2,"nombre":"Luis Caja","usuario":"luis","rol":"cajero","es_propietario_farmacia":false,
                 "puede_configuracion":false,"puede_gestionar_usuarios":false,"farmacia_id":7,"sucursal_id":1})");
}

QWidget *pagina(const char *nombre) {
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(nombre));
    return w;
}

struct Gate {
    std::unique_ptr<InicioFarmaciaInstalada> gate;
    int dashboards = 0;
    int logins = 0;

    void construir(bool permitir, LimitesInicio limites = {}, FuentesInicio fuentes = {}) {
        gate = std::make_unique<InicioFarmaciaInstalada>(
            [this] {
                ++dashboards;
                return pagina("dashboard");
            },
            [this] {
                ++logins;
                return pagina("login");
            },
            permitir, limites, std::move(fuentes));
        gate->resize(1000, 700);
        gate->show();
    }

    QString elegida() const {
        QWidget *p = gate->paginaElegida();
        return p ? p->objectName() : QString();
    }
};

QCoro::Task<bool> esperarRespuesta(EsperaUnica<bool> respuesta) {
    co_return co_await respuesta;
}

// A preferences store that answers only when the test lets it.
struct InstalacionRetenida {
    EsperaUnica<bool> respuesta;
    FuentesInicio fuentes() const {
        return FuentesInicio{.tieneInstalacion = [r = respuesta] { return esperarRespuesta(r); }};
    }
};

QCoro::Task<bool> instalacionQueFalla() {
    co_await QCoro::sleepFor(10ms);
    throw std::runtime_error("preferencias ilegibles");
}

} // namespace

class TestInicioGate final : public QObject {
    Q_OBJECT
    StandInServer server;
    Almacenes almacenes;

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }

    void init() {
        almacenes.reiniciar();
        QVERIFY(testenv::usarServidor(server));
        server.reset();
        server.on("POST", QStringLiteral("/api/usuarios/actividad"), ScriptedReply::json(Json{{"ok", true}}));
        server.on("GET", QStringLiteral("/api/usuarios/listar"),
                  ScriptedReply::json(Json{{"ok", true}, {"usuarios", Json::array()}}));
    }

    // A network that never answers: the search for a sole administrator
    // takes the owner and the cached users within its limit, and so does the
    // selection screen the gate leads to. It runs first: the late lookups of
    // the limit tests below may still write the users' cache after they end.
    // Without a stored list the owner alone is not enough to skip the PIN.
    void servidorQueNuncaContesta_data() {
        QTest::addColumn<QStringList>("enCache");
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<int>("tarjetas");
        QTest::newRow("el owner solo, sin cache") << QStringList() << "seleccionUsuarioPage" << 1;
        QTest::newRow("el owner solo en cache") << QStringList{"admin"} << "dashboard" << 0;
        QTest::newRow("owner y cajero en cache") << QStringList{"admin", "cajero"} << "seleccionUsuarioPage" << 2;
    }
    void servidorQueNuncaContesta() {
        QFETCH(QStringList, enCache);
        QFETCH(QString, pagina);
        QFETCH(int, tarjetas);
        instalarConLogin(admin());
        Json cache = Json::array();
        for (const QString &nombre : enCache)
            cache.push_back(nombre == QLatin1String("admin") ? admin() : cajero());
        FarmaciaSesionService::_guardarUsuariosSeleccionCache(7, cache);

        StandInServer mudo;
        mudo.setFallback([](const RecordedRequest &) { return ScriptedReply::silent(); });
        // A list request gives up after 3 s, later than the lookups' own
        // limit: only the 300 ms on the server part lets the cache answer in
        // time. The rest of the 2.5 s is room for the secure store on a busy
        // machine.
        QVERIFY(testenv::usarServidor(mudo, 0.25));
        Gate g;
        g.construir(true, LimitesInicio{.usuarioDirecto = 2500ms, .usuarios = 2500ms, .usuariosServidor = 300ms});
        QTRY_COMPARE_WITH_TIMEOUT(g.elegida(), pagina, 20000);
        if (pagina == QLatin1String("dashboard")) {
            QCOMPARE(ApiService::usuarioActualId(), 1);
        } else {
            auto *seleccion = qobject_cast<SeleccionUsuarioPage *>(g.gate->paginaElegida());
            QVERIFY(seleccion);
            QTRY_VERIFY_WITH_TIMEOUT(!seleccion->cargando(), 20000);
            QCOMPARE(seleccion->grid()->tarjetas().size(), tarjetas);
        }
        // The late second request of each lookup goes to the silent server too.
        QTRY_COMPARE_WITH_TIMEOUT(mudo.count(QStringLiteral("/api/usuarios/listar")),
                                  pagina == QLatin1String("dashboard") ? 1 : 2, 20000);
    }

    void destino_data() {
        QTest::addColumn<QString>("owner");    // "" is no installation
        QTest::addColumn<QString>("usuarios"); // the server's selectable users
        QTest::addColumn<QString>("token");    // whose token is stored
        QTest::addColumn<bool>("permitir");
        QTest::addColumn<QString>("pagina");

        QTest::newRow("primer inicio") << ""
                                       << "admin"
                                       << "ninguno" << true << "login";
        QTest::newRow("admin solo con su token") << "admin"
                                                 << "admin"
                                                 << "owner" << true << "dashboard";
        QTest::newRow("admin solo sin token") << "admin"
                                              << "admin"
                                              << "ninguno" << true << "seleccionUsuarioPage";
        QTest::newRow("admin solo con token ajeno") << "admin"
                                                    << "admin"
                                                    << "otro" << true << "seleccionUsuarioPage";
        QTest::newRow("admin solo tras cerrar sesion") << "admin"
                                                       << "admin"
                                                       << "owner" << false << "seleccionUsuarioPage";
        QTest::newRow("sin usuarios del servidor ni lista guardada: el owner solo") << "admin"
                                                                                     << ""
                                                                                     << "owner" << true
                                                                                     << "seleccionUsuarioPage";
        QTest::newRow("cajero solo") << "cajero"
                                     << "cajero"
                                     << "owner" << true << "seleccionUsuarioPage";
        QTest::newRow("dos usuarios") << "admin"
                                      << "admin,cajero"
                                      << "owner" << true << "seleccionUsuarioPage";
    }
    void destino() {
        QFETCH(QString, owner);
        QFETCH(QString, usuarios);
        QFETCH(QString, token);
        QFETCH(bool, permitir);
        QFETCH(QString, pagina);

        Json lista = Json::array();
        for (const QString &nombre : usuarios.split(QLatin1Char(','), Qt::SkipEmptyParts))
            lista.push_back(nombre == QLatin1String("admin") ? admin() : cajero());
        server.on("GET", QStringLiteral("/api/usuarios/seleccion"),
                  ScriptedReply::json(Json{{"ok", true}, {"usuarios", lista}}));

        const Json registroOwner = owner == QLatin1String("admin") ? admin() : cajero();
        if (!owner.isEmpty())
            instalarConLogin(registroOwner);
        if (token == QLatin1String("ninguno")) {
            QCoro::waitFor(AuthSessionStorage::clearToken());
        } else if (token == QLatin1String("otro")) {
            QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("token-de-otro")));
            QCoro::waitFor(AuthSessionStorage::marcarUsuarioDelToken(QStringLiteral("id:2")));
        }

        Gate g;
        g.construir(permitir);
        QTRY_COMPARE(g.elegida(), pagina);

        const bool directo = pagina == QLatin1String("dashboard");
        QCOMPARE(g.dashboards, directo ? 1 : 0);
        QCOMPARE(g.logins, pagina == QLatin1String("login") ? 1 : 0);
        if (owner.isEmpty())
            QVERIFY(server.requests().isEmpty()); // only local state is read
        // Only the direct start makes a user current and marks it in use.
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/actividad")), directo ? 1 : 0);
        if (directo) {
            QCOMPARE(ApiService::usuarioActualId(), 1);
            QCOMPARE(server.requestsTo(QStringLiteral("/api/usuarios/actividad")).first().json().value("en_uso", false),
                     true);
            QVERIFY(tokenDe(admin())); // the token stays the user's
        }
        // The gate shows the page in its own place: nothing is pushed.
        QCOMPARE(g.gate->paginaElegida()->parentWidget(), g.gate.get());
        // The selection screen's own lookup stores the list it gets: it ends
        // here, not in the next row.
        if (auto *seleccion = qobject_cast<SeleccionUsuarioPage *>(g.gate->paginaElegida()))
            QTRY_VERIFY(!seleccion->cargando());
    }

    void cargandoMientrasDecide() {
        instalarConLogin(admin());
        InstalacionRetenida lenta;
        Gate g;
        g.construir(true, LimitesInicio{.instalacion = 4000ms}, lenta.fuentes());
        auto *tarjeta = g.gate->findChild<_InicioLoading *>(QStringLiteral("inicioLoading"));
        QVERIFY(tarjeta);
        QCOMPARE(tarjeta->texto(), QStringLiteral("Preparando Boticel..."));
        QVERIFY(tarjeta->isVisible());
        QVERIFY(!g.gate->paginaElegida());
        lenta.respuesta.completar(true);
    }

    // Even a decision that needs nothing but local state waits for the first
    // frame: the window shows its loading card first, the page after it.
    void tarjetaEnElPrimerCuadro() {
        Gate g;
        bool pintada = false;
        int paginasAlPintar = -1;
        std::unique_ptr<pruebagui::PrimerPintado> primero;
        g.construir(true);
        primero = std::make_unique<pruebagui::PrimerPintado>(g.gate.get(), [&] {
            if (!pintada)
                paginasAlPintar = g.logins + g.dashboards;
            pintada = true;
        });
        QCOMPARE(g.logins, 0);
        QTRY_COMPARE(g.elegida(), QStringLiteral("login"));
        QCOMPARE(paginasAlPintar, 0);
        QCOMPARE(g.logins, 1);
    }

    // A preferences store that is late or fails leads to the login page even
    // on an installed PC.
    void instalacionTardiaOFallida_data() {
        QTest::addColumn<bool>("falla");
        QTest::newRow("mas de 4 s") << false;
        QTest::newRow("falla") << true;
    }
    void instalacionTardiaOFallida() {
        QFETCH(bool, falla);
        instalarConLogin(admin());
        // The late store has not answered when the limit decides.
        InstalacionRetenida lenta;
        const FuentesInicio fuentes =
            falla ? FuentesInicio{.tieneInstalacion = &instalacionQueFalla} : lenta.fuentes();
        Gate g;
        g.construir(true, LimitesInicio{.instalacion = 300ms}, fuentes);
        QTRY_COMPARE_WITH_TIMEOUT(g.elegida(), QStringLiteral("login"), 10000);
        lenta.respuesta.completar(true);
        QCoreApplication::processEvents();
        QCOMPARE(g.elegida(), QStringLiteral("login"));
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/actividad")), 0);
    }

    // A user list later than 8 s leads to the selection screen, and its late
    // answer starts nobody.
    void listaTardiaVaALaSeleccion() {
        instalarConLogin(admin());
        const QString ruta = QStringLiteral("/api/usuarios/seleccion");
        server.on("GET", ruta, ScriptedReply::json(Json{{"ok", true}, {"usuarios", Json::array({admin()})}}));
        server.hold(ruta);

        Gate g;
        g.construir(true, LimitesInicio{.usuarioDirecto = 300ms});
        QTRY_COMPARE_WITH_TIMEOUT(g.elegida(), QStringLiteral("seleccionUsuarioPage"), 10000);
        QVERIFY(server.heldCount(ruta) >= 1);

        // The late answer goes out first; the screen then loads the list itself.
        server.stopHolding(ruta);
        server.releaseAll();
        auto *seleccion = qobject_cast<SeleccionUsuarioPage *>(g.gate->paginaElegida());
        QTRY_VERIFY_WITH_TIMEOUT(!seleccion->cargando(), 20000);
        QVERIFY(server.sentCount(ruta) >= 2);
        QCOMPARE(g.dashboards, 0);
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/actividad")), 0);
    }

    void decisionSinPantalla_data() {
        QTest::addColumn<bool>("instalada");
        QTest::addColumn<bool>("permitir");
        QTest::addColumn<bool>("esperadaInstalada");
        QTest::addColumn<bool>("esperadoDirecto");
        QTest::newRow("no instalada") << false << true << false << false;
        QTest::newRow("directo") << true << true << true << true;
        QTest::newRow("instalada sin directo") << true << false << true << false;
    }
    void decisionSinPantalla() {
        QFETCH(bool, instalada);
        QFETCH(bool, permitir);
        QFETCH(bool, esperadaInstalada);
        QFETCH(bool, esperadoDirecto);
        server.on("GET", QStringLiteral("/api/usuarios/seleccion"),
                  ScriptedReply::json(Json{{"ok", true}, {"usuarios", Json::array({admin()})}}));
        if (instalada)
            instalarConLogin(admin());
        const _InicioFarmaciaEstado estado =
            QCoro::waitFor(InicioFarmaciaInstalada::_estadoInicialSeguro(permitir, LimitesInicio{}));
        QCOMPARE(estado.instalada, esperadaInstalada);
        QCOMPARE(estado.inicioDirecto, esperadoDirecto);
    }
};

BOTICEL_PRUEBA_MAIN(TestInicioGate)
#include "test_inicio_gate.moc"
