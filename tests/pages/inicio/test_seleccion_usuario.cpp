// The user-selection screen against the sample pharmacy: its load, the PIN
// dialog's rules, the cards and the grid at its breakpoints, entering with a
// right and a wrong PIN, one check at a time, and "Cambiar farmacia".

#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/seleccion_usuario_page.h"
#include "services/almacenes/inventario_offline_db.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_sesion.h"
#include "services/almacenes/local_db.h"
#include "services/notificaciones/notificaciones_background_service.h"
#include "services/sesion/intentos_pin.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/imagen_red.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <optional>

using namespace inicio_prueba;
using namespace std::chrono_literals;

namespace {

// The page builders handed to SeleccionUsuarioPage return these bare widgets, and the object name
// is the mark by which actual() later tells "dashboard" from "login". The widget is made without a
// parent, so whoever receives it has to own it.
QWidget *pagina(const char *nombre) {
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(nombre));
    return w;
}

// Turns a demo server user into the JSON record that the session calls take, so a test can name
// the same user when it stores a PIN, looks for a token or asks whether a PIN is kept. The PIN
// itself is left out of the record.
Json usuarioDemo(const ServidorDemo::Usuario &u) {
    return Json{{"id", u.id},         {"nombre", u.nombre}, {"usuario", u.usuario},
                {"correo", u.correo}, {"rol", u.rol},       {"farmacia_id", ServidorDemo::farmaciaId}};
}

// A QCoro task starts at once and keeps running when its Task is dropped, so the test can call
// this, go on to drive the dialog and watch destino. The outer optional stays empty until the
// dialog has answered; the inner one is empty when the answer was a cancel. destino is a
// reference, so the caller's variable has to outlive the dialog, while usuario is copied into the
// coroutine.
QCoro::Task<> esperarDialogo(QWidget *contexto, Json usuario, std::optional<std::optional<AccesoUsuario>> &destino) {
    destino = co_await _pedirAccesoUsuarioDialog(contexto, usuario);
}

// The field is looked up anew on each call and is null while no PIN dialog is visible, which is
// why QTRY_VERIFY(campoPin()) serves as the wait for the dialog to open.
QLineEdit *campoPin() {
    QDialog *d = dialogoVisible(QStringLiteral("pinDialog"));
    return d ? d->findChild<QLineEdit *>(QStringLiteral("pinField")) : nullptr;
}

// QVERIFY2 returns from this helper alone: when the dialog or the button is absent the test is
// marked as failed, but its body carries on after the call. The click is delivered directly, so
// the button's handlers have started by the time this returns.
void pulsar(const QString &dialogo, const QString &boton) {
    QDialog *d = dialogoVisible(dialogo);
    QVERIFY2(d, qPrintable(dialogo));
    auto *b = d->findChild<QPushButton *>(boton);
    QVERIFY2(b, qPrintable(boton));
    b->click();
}

} // namespace

class TestSeleccionUsuario final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Optional so that init() can build a new one in place for each test; emplace destroys the
    // previous one before it constructs the next on the same server.
    std::optional<ServidorDemo> demo;
    Almacenes almacenes;
    std::unique_ptr<PageHost> host;
    // Goes null by itself when the page is destroyed, which happens once another page has replaced
    // it. That is why tarjeta() and the cancel branch of cambiarFarmacia() test it before use.
    QPointer<SeleccionUsuarioPage> seleccion;
    QTemporaryDir carpetaLocal;

    // Installed by the administrator's sign-in, whose turn has ended since.
    void instalarDemo() {
        // waitFor runs the event loop until the task ends, so the steps happen strictly in order:
        // sign in, store the reply as this PC's installation, close the user. What stays is an
        // installed pharmacy with nobody signed in. The recorded requests are dropped last, so the
        // counts in the tests start at zero after this setup traffic.
        const Json r = QCoro::waitFor(ApiService::login(QStringLiteral("admin"), QStringLiteral("admin123")));
        QCOMPARE(r.value("ok", false), true);
        QCoro::waitFor(FarmaciaSesionService::guardarInstalacionDesdeLogin(r));
        QCoro::waitFor(FarmaciaSesionService::cerrarUsuarioActual());
        server.clearRequests();
    }

    // The page is created without a parent and handed to the host with push. Both page builders
    // return named placeholders, so leaving the screen can be checked without the real dashboard
    // or login page. The limits are a parameter because the tests of slow servers need waits far
    // shorter than the defaults.
    void abrirSeleccion(LimitesInicio limites = {}) {
        host = std::make_unique<PageHost>();
        seleccion =
            new SeleccionUsuarioPage([] { return pagina("dashboard"); }, [] { return pagina("login"); }, limites);
        host->push(seleccion);
        pruebagui::mostrarConAncho(host.get(), 1100, 760);
    }

    // Finds a card by the name it displays. The result is null when the page is gone, the grid
    // does not exist yet or the user is not listed, so waiting for a non-null card is also a wait
    // for the load.
    _UsuarioCard *tarjeta(const QString &nombre) {
        if (!seleccion || !seleccion->grid())
            return nullptr;
        for (_UsuarioCard *t : seleccion->grid()->tarjetas()) {
            if (FarmaciaSesionService::nombreUsuario(t->usuario()) == nombre)
                return t;
        }
        return nullptr;
    }

    // An empty string stands for no host or no current page, so a QTRY_COMPARE on it can keep
    // polling through a page change without touching a null pointer.
    QString actual() const { return host && host->current() ? host->current()->objectName() : QString(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }

    void init() {
        almacenes.reiniciar();
        QVERIFY(carpetaLocal.isValid());
        // Set again for each test because some tests point LocalDb at a temporary folder of their
        // own, and that folder is deleted when they return.
        LocalDb::fijarCarpeta(carpetaLocal.path());
        // servidorQueNuncaContesta() leaves the program pointed at a server that dies with that
        // test, so the shared one has to be chosen again here and not only in initTestCase().
        QVERIFY(testenv::usarServidor(server));
        // Some tests script a late reply or hold a path on this shared server. The reset comes
        // before the demo server is built on it, so the new one starts from a clean slate.
        server.reset();
        demo.emplace(server);
    }

    void cleanup() {
        // The pages go first, then 50 ms of event loop give posted deletions and replies still on
        // their way a chance to run before the next init() resets the stores underneath them.
        host.reset();
        QTest::qWait(50);
    }

    // ---- the PIN dialog

    void dialogoPin_data() {
        // tecleado is what is typed and enCampo what the field must hold afterwards; they differ
        // when the field refuses characters. cierra says whether the chosen action may close the
        // dialog, and pin is the value it must then deliver.
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("accion");
        QTest::addColumn<QString>("enCampo");
        QTest::addColumn<bool>("cierra");
        QTest::addColumn<QString>("pin"); // empty: cancelled

        QTest::newRow("cuatro digitos") << "1234"
                                        << "entrar"
                                        << "1234" << true << "1234";
        QTest::newRow("seis con Enter") << "908172"
                                        << "enter"
                                        << "908172" << true << "908172";
        // The field stops at six characters, so typing 1234567 leaves 123456, which is itself a
        // valid PIN and is accepted.
        QTest::newRow("un septimo no entra") << "1234567"
                                             << "entrar"
                                             << "123456" << true << "123456";
        // Of the eight characters typed only the digits stay: "1a2-b3 4" becomes "1234". Refused
        // characters are dropped one by one and do not block the digits that follow.
        QTest::newRow("letras y signos no entran") << "1a2-b3 4"
                                                   << "entrar"
                                                   << "1234" << true << "1234";
        QTest::newRow("tres digitos") << "123"
                                      << "entrar"
                                      << "123" << false << "";
        QTest::newRow("tres con Enter") << "123"
                                        << "enter"
                                        << "123" << false << "";
        QTest::newRow("vacio") << ""
                               << "entrar"
                               << "" << false << "";
        // A valid PIN is in the field when the dialog is cancelled, so the empty result can only
        // come from the cancel and not from the length rule.
        QTest::newRow("cancelar") << "1234"
                                  << "cancelar"
                                  << "1234" << true << "";
    }
    void dialogoPin() {
        QFETCH(QString, tecleado);
        QFETCH(QString, accion);
        QFETCH(QString, enCampo);
        QFETCH(bool, cierra);
        QFETCH(QString, pin);

        QWidget ventana;
        pruebagui::mostrarConAncho(&ventana, 800, 600);
        const Json usuario = j(R"({"id":2,"nombre":"Luis Caja","rol":"encargado"})");
        std::optional<std::optional<AccesoUsuario>> resultado;
        // Returns as soon as the coroutine waits for the dialog, which leaves the test free to
        // type into it. ventana and resultado are locals that the running coroutine refers to.
        esperarDialogo(&ventana, usuario, resultado);
        QTRY_VERIFY(campoPin());
        QDialog *dialogo = dialogoVisible(QStringLiteral("pinDialog"));
        QCOMPARE(dialogo->windowTitle(), QStringLiteral("Luis Caja"));
        QCOMPARE(PRESENTE(dialogo->findChild<QLabel *>(QStringLiteral("pinRol")))->text(), QStringLiteral("Encargado"));
        QCOMPARE(PRESENTE(campoPin())->echoMode(), QLineEdit::Password);

        QTest::keyClicks(PRESENTE(campoPin()), tecleado);
        // Checked before the action, so a wrong filter in the field shows here and is not mistaken
        // for a fault in the delivered value.
        QCOMPARE(PRESENTE(campoPin())->text(), enCampo);
        // Return goes to the field and not to a button, so these rows cover the keyboard route;
        // both routes must obey the same length rule.
        if (accion == QLatin1String("enter"))
            QTest::keyClick(PRESENTE(campoPin()), Qt::Key_Return);
        else
            pulsar(QStringLiteral("pinDialog"),
                   accion == QLatin1String("entrar") ? QStringLiteral("pinEntrar") : QStringLiteral("pinCancelar"));

        if (!cierra) {
            auto *error = dialogo->findChild<QLabel *>(QStringLiteral("pinError"));
            QVERIFY(error->isVisible());
            QCOMPARE(error->text(), QStringLiteral("Usa un PIN de 4 a 6 digitos."));
            QVERIFY(dialogoVisible(QStringLiteral("pinDialog")));
            // An answer would come through the event loop: nothing pending brings one.
            QCoreApplication::processEvents();
            QVERIFY(!resultado);
            // The error stays until the dialog closes; a valid PIN then closes it.
            QTest::keyClicks(PRESENTE(campoPin()), QStringLiteral("4567"));
            QVERIFY(error->isVisible());
            pulsar(QStringLiteral("pinDialog"), QStringLiteral("pinEntrar"));
            QTRY_VERIFY(resultado.has_value());
            // The line above waited for the outer optional, meaning that the dialog answered; this
            // one reads the inner optional, meaning that the answer carries a PIN.
            QVERIFY(resultado->has_value());
            return;
        }
        QTRY_VERIFY(resultado.has_value());
        QVERIFY(!dialogoVisible(QStringLiteral("pinDialog")));
        // A cancel still fills the outer optional, with an empty inner one, so the row's empty pin
        // means "answered without a PIN" and not "no answer yet".
        QCOMPARE(resultado->has_value(), !pin.isEmpty());
        if (!pin.isEmpty())
            QCOMPARE((*resultado)->pin, pin);
    }

    // ---- cards and grid

    void tarjetas_data() {
        // registro is the raw JSON of a user and the other columns are what the card derives from
        // it: the role label, the text of the PIN badge and whether it has the administrator look.
        QTest::addColumn<QString>("registro");
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("insignia");
        QTest::addColumn<bool>("administrador");

        QTest::newRow("administrador con PIN local") << R"({"nombre":"Ana","rol":"admin","pin_configurado":true})"
                                                     << "Administrador"
                                                     << "PIN local" << true;
        // The role is compared without regard to surrounding blanks or capitals, and the long form
        // counts the same as "admin". With no pin_configurado key the badge falls back to "PIN
        // servidor".
        QTest::newRow("administrador por rol largo") << R"({"nombre":"Ana","rol":" Administrador "})"
                                                     << "Administrador"
                                                     << "PIN servidor" << true;
        QTest::newRow("encargado") << R"({"nombre":"Eva","rol":"encargado","pin_configurado":false})"
                                   << "Encargado"
                                   << "PIN servidor" << false;
        // Being the pharmacy's owner does not change the card: label and look follow the role
        // alone, so an owner with the cashier role looks like a cashier.
        QTest::newRow("propietaria con rol de cajera")
            << R"({"nombre":"Rosa","rol":"cajero","es_propietario_farmacia":true})"
            << "Cajero"
            << "PIN servidor" << false;
        // Only the JSON boolean true counts as a local PIN; the text "true" here and the number 1
        // in the next row do not. Neither record has a role, which shows as "Cajero".
        QTest::newRow("PIN en texto no es local") << R"({"nombre":"Leo","pin_configurado":"true"})"
                                                  << "Cajero"
                                                  << "PIN servidor" << false;
        QTest::newRow("PIN 1 no es local") << R"({"nombre":"Leo","pin_configurado":1})"
                                           << "Cajero"
                                           << "PIN servidor" << false;
    }
    void tarjetas() {
        QFETCH(QString, registro);
        QFETCH(QString, rol);
        QFETCH(QString, insignia);
        QFETCH(bool, administrador);
        // The card stands alone here, without a grid or a page and without being shown, so label,
        // badge and look must be settled by its constructor.
        _UsuarioCard tarjeta(Json::parse(registro.toStdString()));
        QCOMPARE(PRESENTE(tarjeta.findChild<EtiquetaRecortada *>(QStringLiteral("usuarioRol")))->texto(), rol);
        QCOMPARE(tarjeta.textoInsignia(), insignia);
        QCOMPARE(tarjeta.aspectoAdministrador(), administrador);
    }

    void fuenteDeFoto_data() {
        QTest::addColumn<QString>("foto");
        QTest::addColumn<QString>("esperada"); // "archivo" for the file written by the test

        // A field of blanks and the literal text "null" both mean that there is no photo and give
        // an empty URL.
        QTest::newRow("vacia") << "  "
                               << "";
        QTest::newRow("null") << "null"
                              << "";
        // A full address is accepted only when it belongs to the configured server. This one and
        // the next are both padded with blanks, so the empty result comes from the host and not
        // from the padding.
        QTest::newRow("direccion de otro host") << " https://img.example.com/a.png "
                                                << "";
        QTest::newRow("direccion del servidor") << " " + AppConfig::urlCompleta(QStringLiteral("/uploads/a.png")) + " "
                                                << AppConfig::urlCompleta(QStringLiteral("/uploads/a.png"));
        QTest::newRow("ruta del servidor")
            << "/uploads/a.png" << AppConfig::urlCompleta(QStringLiteral("/uploads/a.png"));
        // A leading "/" makes the value a path on the server, so it is completed with the server's
        // address and no file is looked for on this disk.
        QTest::newRow("archivo que falta")
            << "/no/existe/foto.png" << AppConfig::urlCompleta(QStringLiteral("/no/existe/foto.png"));
        // Without a leading "/" the value is a file of this PC, and then the file has to exist;
        // otherwise there is no photo.
        QTest::newRow("archivo local que falta") << "fotos/no-existe.png"
                                                 << "";
        // "archivo" is a marker in both columns. The temporary folder is not known while this
        // table is built, so the test swaps in the real name and the expected URL.
        QTest::newRow("archivo local") << "archivo"
                                       << "archivo";
    }
    void fuenteDeFoto() {
        QFETCH(QString, foto);
        QFETCH(QString, esperada);
        // A local path is one that does not begin with "/": relative here.
        QTemporaryDir carpeta;
        const QString antes = QDir::currentPath();
        // The current folder belongs to the whole process. It is moved so that the relative name
        // "foto.png" resolves inside the temporary folder.
        QDir::setCurrent(carpeta.path());
        if (foto == QLatin1String("archivo")) {
            QFile archivo(QStringLiteral("foto.png"));
            QVERIFY(archivo.open(QIODevice::WriteOnly));
            // These three bytes are not a real image, so a match shows that the lookup goes by the
            // file's presence and not by its content. The file is closed at the end of this block,
            // before the lookup runs.
            archivo.write("png");
            foto = QStringLiteral("foto.png");
            esperada = QUrl::fromLocalFile(carpeta.filePath(QStringLiteral("foto.png"))).toString();
        }
        const QString obtenida = _imagenPerfilUsuario(foto).toString();
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the tests that follow in a deleted folder.
        QDir::setCurrent(antes);
        QCOMPARE(obtenida, esperada);
    }

    // A photo of this PC's photo map shows when its file exists; a missing
    // file leaves the disc in place.
    void fotoDelMapa_data() {
        QTest::addColumn<bool>("existe");
        QTest::newRow("archivo que falta") << false;
        QTest::newRow("archivo presente") << true;
    }
    void fotoDelMapa() {
        QFETCH(bool, existe);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("luis.png"));
        if (existe) {
            // Unlike in fuenteDeFoto() this has to be an image that decodes, because the test
            // waits for the picture widget to become visible.
            QImage imagen(4, 4, QImage::Format_ARGB32);
            imagen.fill(Qt::green);
            QVERIFY(imagen.save(ruta));
        }
        // Stored as a Windows-style path would be: no leading "/".
        const QString guardada = existe ? QDir::current().relativeFilePath(ruta) : QStringLiteral("C:/no-existe.png");
        // The map's key is "usuario:" followed by the user's login name, here "usuario:luis",
        // matching the record given to the card. It is written before the card is built because
        // the card looks up its photo by itself.
        Preferencias::abrir()->setValue(FarmaciaSesionService::_keyFotosPerfil(),
                                        QString::fromStdString(Json{{"usuario:luis", guardada}}.dump()));
        _UsuarioCard tarjeta(j(R"({"nombre":"Luis","usuario":"luis"})"));
        tarjeta.resize(400, 120);
        tarjeta.show();
        if (existe) {
            // The lookup ends some time after the card is built, hence the wait. The stored path
            // was relative, yet the card must report the absolute file URL.
            QTRY_COMPARE(tarjeta.foto(), QUrl::fromLocalFile(ruta));
            QTRY_VERIFY(tarjeta.findChild<ImagenRed *>() && tarjeta.findChild<ImagenRed *>()->isVisible());
        } else {
            // The card's own lookup, run again to its end, finds no photo either.
            (void)QCoro::waitFor(FarmaciaSesionService::fotoPerfilUsuario(tarjeta.usuario()));
            // Gives the card's own pending completion a turn, so the checks below are made after
            // its lookup and not ahead of it.
            QCoreApplication::processEvents();
            QVERIFY(tarjeta.foto().isEmpty());
            QVERIFY(!tarjeta.findChild<ImagenRed *>());
        }
    }

    void columnasDelGrid_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        // The rows sit on both sides of each breakpoint: 619 gives one column and 620 two, 899
        // still two and 900 three.
        QTest::newRow("619") << 619 << 1;
        QTest::newRow("620") << 620 << 2;
        QTest::newRow("899") << 899 << 2;
        QTest::newRow("900") << 900 << 3;
        QTest::newRow("980") << 980 << 3;
    }
    void columnasDelGrid() {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        const Json usuarios = j(R"([{"id":1,"nombre":"A"},{"id":2,"nombre":"B"},{"id":3,"nombre":"C"},
                                    {"id":4,"nombre":"D"}])");
        // Four users make the grid wrap at each tested column count: four rows of one, two rows of
        // two, or a row of three and a last row of one.
        _UsuariosGrid grid(usuarios);
        // The height leaves room for the tallest case: at 619 one card is about 459 high, so four
        // of them with three gaps of 14 take about 1876 of the 2400.
        pruebagui::mostrarConAncho(&grid, ancho, 2400);
        QCOMPARE(grid.cuadricula()->columnas(), columnas);

        const auto tarjetas = grid.tarjetas();
        QCOMPARE(tarjetas.size(), 4);
        const QRect primera = tarjetas.at(0)->geometry();
        // Cards share what the gaps of 14 leave over. At 620 with two columns this is (620 - 14) /
        // 2 = 303; at 900 with three it is (900 - 28) / 3 = 290.67, and the one-pixel tolerance
        // covers such fractions.
        const double celda = (ancho - 14.0 * (columnas - 1)) / columnas;
        QVERIFY(std::abs(primera.width() - celda) <= 1);
        // The cards keep a width to height ratio of 1.35, so a card 303 wide is about 224 high.
        QVERIFY(std::abs(primera.width() / 1.35 - primera.height()) <= 1.5);
        for (int i = 1; i < tarjetas.size(); ++i) {
            const QRect g = tarjetas.at(i)->geometry();
            // An index divisible by the column count starts a new row: it must line up with the
            // first card and sit one gap below the card above it. With three columns that is index
            // 3, compared with index 0.
            if (i % columnas == 0) {
                QCOMPARE(g.left(), primera.left());
                QVERIFY(std::abs(g.top() - (tarjetas.at(i - columnas)->geometry().bottom() + 1 + 14)) <= 1);
            } else {
                QCOMPARE(g.top(), tarjetas.at(i - 1)->geometry().top());
                // QRect::right() is the last pixel inside the rectangle, so + 1 gives the first
                // pixel past it and 14 more is where the next card begins. bottom() is handled in
                // the same way above.
                QVERIFY(std::abs(g.left() - (tarjetas.at(i - 1)->geometry().right() + 1 + 14)) <= 1);
            }
        }
    }

    void gridVacio() {
        // With no users the grid shows a text in place of cards, and the text points to the e-mail
        // sign-in as the way to get a list.
        _UsuariosGrid grid(Json::array());
        QVERIFY(grid.tarjetas().isEmpty());
        auto *texto = grid.findChild<QLabel *>(QStringLiteral("sinUsuariosTexto"));
        QVERIFY(texto);
        QCOMPARE(texto->text(), QStringLiteral("No hay usuarios activos. Entra con correo para sincronizar."));
    }

    // ---- the screen

    void cargaNombreYUsuarios() {
        instalarDemo();
        abrirSeleccion();
        // Until the first load has finished the name is the program's.
        QCOMPARE(seleccion->nombreMostrado(), QStringLiteral("Boticel"));
        QVERIFY(seleccion->cargando());
        QVERIFY(seleccion->findChild<QWidget *>(QStringLiteral("seleccionCargando")));
        QTRY_VERIFY(!seleccion->cargando());
        QCOMPARE(seleccion->nombreMostrado(), ServidorDemo::nombreFarmacia());

        // Administrator-like users first, then by name.
        const auto tarjetas = seleccion->grid()->tarjetas();
        QCOMPARE(tarjetas.size(), 2);
        QCOMPARE(FarmaciaSesionService::nombreUsuario(tarjetas.at(0)->usuario()), ServidorDemo::administrador().nombre);
        QCOMPARE(FarmaciaSesionService::nombreUsuario(tarjetas.at(1)->usuario()), ServidorDemo::cajero().nombre);
        QVERIFY(tarjetas.at(0)->aspectoAdministrador());
        // The screen asks nothing of the server beyond the users.
        for (const RecordedRequest &r : server.requests())
            QVERIFY2(r.path.startsWith(QLatin1String("/api/usuarios/")), qPrintable(r.path));

        auto *actualizar = seleccion->findChild<QToolButton *>(QStringLiteral("actualizarUsuarios"));
        QCOMPARE(actualizar->toolTip(), QStringLiteral("Actualizar usuarios"));
        QCOMPARE(PRESENTE(seleccion->findChild<QToolButton *>(QStringLiteral("opcionesSeleccion")))->toolTip(),
                 QStringLiteral("Opciones"));
        // A reload shows the spinner and keeps the last name meanwhile.
        actualizar->click();
        // Read straight after click(), before the event loop runs again, so the reload has to mark
        // the page as loading synchronously. That same state is what covers the page while the
        // list is renewed.
        QVERIFY(seleccion->cargando());
        QCOMPARE(seleccion->nombreMostrado(), ServidorDemo::nombreFarmacia());
        QTRY_VERIFY(!seleccion->cargando());
        QCOMPARE(seleccion->grid()->tarjetas().size(), 2);
    }

    void usuariosTardios() {
        instalarDemo();
        // The demo server's real answer is taken and only delayed, so it is a valid list that
        // would fill the grid if the page still accepted it. At 3000 ms it comes well after the
        // 250 ms limit set below.
        ScriptedReply tarde = demo->responder(RecordedRequest{.method = "GET", .path = "/api/usuarios/seleccion"});
        tarde.delayMs = 3000;
        server.on("GET", QStringLiteral("/api/usuarios/seleccion"), tarde);
        abrirSeleccion(LimitesInicio{.usuarios = 250ms});
        // Had the limit not ended the load, the list would fill the cards.
        QTRY_VERIFY_WITH_TIMEOUT(!seleccion->cargando(), 10000);
        QVERIFY(seleccion->grid()->tarjetas().isEmpty());
        QVERIFY(seleccion->findChild<QLabel *>(QStringLiteral("sinUsuariosTexto")));
        // The late list went out and reached the screen's loop: it fills nothing.
        QTRY_COMPARE_WITH_TIMEOUT(server.sentCount(QStringLiteral("/api/usuarios/seleccion")), 1, 20000);
        // sentCount shows only that the server has sent the reply. These 300 ms of event loop let
        // the client receive it, so that the empty grid below is tested after the arrival.
        QTest::qWait(300);
        QVERIFY(seleccion->grid()->tarjetas().isEmpty());
    }

    // A network that never answers: the users this PC remembers show within
    // the screen's limit, and a PIN stored here lets its user in.
    void servidorQueNuncaContesta() {
        instalarDemo();
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::usuariosParaSeleccion()).size(), std::size_t(2)); // cached
        const Json cajero = usuarioDemo(ServidorDemo::cajero());
        // The PIN is stored while the server is off, so it can rest on nothing but this PC. This
        // comes after the list was fetched, which still needed a server that answers.
        testenv::usarServidorApagado();
        QCoro::waitFor(FarmaciaSesionService::guardarPinUsuarioActualizado(ServidorDemo::cajero().pin, cajero));

        StandInServer mudo;
        mudo.setFallback([](const RecordedRequest &) { return ScriptedReply::silent(); });
        QVERIFY(testenv::usarServidor(mudo, 0.05)); // a list request gives up after 600 ms, two after 1.2 s
        // The 300 ms for the server's part lie below the 600 ms after which a request gives up by
        // itself, and below the 900 ms for the users as a whole, so the remembered list has time
        // to show before the outer limit.
        abrirSeleccion(LimitesInicio{.nombreFarmacia = 300ms, .usuarios = 900ms, .usuariosServidor = 300ms});
        QTRY_VERIFY(!seleccion->cargando());
        QStringList nombres;
        for (_UsuarioCard *t : seleccion->grid()->tarjetas())
            nombres << FarmaciaSesionService::nombreUsuario(t->usuario());
        // The remembered list keeps the order of the live one, the administrator ahead of the
        // cashier.
        QCOMPARE(nombres, (QStringList{ServidorDemo::administrador().nombre, ServidorDemo::cajero().nombre}));
        QCOMPARE(seleccion->nombreMostrado(), ServidorDemo::nombreFarmacia());

        QTest::mouseClick(tarjeta(ServidorDemo::cajero().nombre), Qt::LeftButton);
        QTRY_VERIFY(campoPin());
        QTest::keyClicks(campoPin(), ServidorDemo::cajero().pin);
        pulsar(QStringLiteral("pinDialog"), QStringLiteral("pinEntrar"));
        QTRY_COMPARE(actual(), QStringLiteral("dashboard"));
        QCOMPARE(ApiService::usuarioActualId(), int(ServidorDemo::cajero().id));
        // The server is asked once even though a PIN is stored here; the stored one lets the user
        // in after that request has gone unanswered.
        QCOMPARE(mudo.count(QStringLiteral("/api/usuarios/pin/verificar")), 1);
        // The load's late second request goes to the silent server too.
        QTRY_COMPARE(mudo.count(QStringLiteral("/api/usuarios/listar")), 1);
    }

    void pinCorrectoAbreElDashboard() {
        instalarDemo();
        // Set to true first, so that the false read after the sign-in proves that entering turned
        // it off.
        Preferencias::abrir()->setValue(BackgroundNotificationsService::keyActivas(), true);
        abrirSeleccion();
        QTRY_VERIFY(tarjeta(ServidorDemo::cajero().nombre));
        QTest::mouseClick(tarjeta(ServidorDemo::cajero().nombre), Qt::LeftButton);
        QTRY_VERIFY(campoPin());
        QTest::keyClicks(campoPin(), ServidorDemo::cajero().pin);
        pulsar(QStringLiteral("pinDialog"), QStringLiteral("pinEntrar"));

        QTRY_COMPARE(actual(), QStringLiteral("dashboard"));
        QCOMPARE(host->count(), 1); // every page replaced
        QCOMPARE(ApiService::usuarioActualId(), int(ServidorDemo::cajero().id));
        QVERIFY(tokenDe(usuarioDemo(ServidorDemo::cajero())));
        QCOMPARE(Preferencias::abrir()->value(BackgroundNotificationsService::keyActivas()).toBool(), false);
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/pin/verificar")), 1);
        const QList<RecordedRequest> marcas = server.requestsTo(QStringLiteral("/api/usuarios/actividad"));
        // Entering reports the user as active exactly once, with en_uso set to true.
        QCOMPARE(marcas.size(), 1);
        QCOMPARE(marcas.first().json().value("en_uso", false), true);
        // The PIN now also works on this PC without the server.
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::tienePinUsuario(usuarioDemo(ServidorDemo::cajero()))));
    }

    void pinIncorrectoOCancelado_data() {
        QTest::addColumn<bool>("cancela");
        QTest::newRow("PIN incorrecto") << false;
        QTest::newRow("cancelado") << true;
    }
    void pinIncorrectoOCancelado() {
        QFETCH(bool, cancela);
        instalarDemo();
        abrirSeleccion();
        QTRY_VERIFY(tarjeta(ServidorDemo::cajero().nombre));
        QTest::mouseClick(tarjeta(ServidorDemo::cajero().nombre), Qt::LeftButton);
        QTRY_VERIFY(campoPin());
        // Four digits satisfy the dialog's own rule, so the value passes on to the check and it is
        // the server that refuses it.
        QTest::keyClicks(campoPin(), QStringLiteral("0000"));
        pulsar(QStringLiteral("pinDialog"), cancela ? QStringLiteral("pinCancelar") : QStringLiteral("pinEntrar"));

        if (cancela) {
            // A check would keep the screen busy until its answer and its snack.
            QTRY_VERIFY(!seleccion->ocupado());
            QVERIFY(textoSnack(seleccion).isEmpty());
            QCOMPARE(server.count(QStringLiteral("/api/usuarios/pin/verificar")), 0);
        } else {
            QTRY_COMPARE(textoSnack(seleccion), QStringLiteral("PIN incorrecto."));
            QCOMPARE(fondoSnack(seleccion), QColor(paleta::rojo));
            QCOMPARE(server.count(QStringLiteral("/api/usuarios/pin/verificar")), 1);
        }
        QCOMPARE(actual(), QStringLiteral("seleccionUsuarioPage"));
        // Neither a refused PIN nor a cancel may leave a signed-in user behind. The busy flag has
        // to be down as well, since cards do not open the dialog while it is up.
        QVERIFY(!ApiService::usuarioActual().is_object());
        QVERIFY(!seleccion->ocupado());
        // The user may tap the card again.
        QTest::mouseClick(tarjeta(ServidorDemo::cajero().nombre), Qt::LeftButton);
        QTRY_VERIFY(campoPin());
        pulsar(QStringLiteral("pinDialog"), QStringLiteral("pinCancelar"));
        QTRY_VERIFY(!seleccion->ocupado());
    }

    // The options menu of a narrow window opens under its button, inside the
    // window (not just inside the screen), white like the program's cards.
    void menuDeOpcionesDentroDeLaVentana() {
        instalarDemo();
        abrirSeleccion();
        // Made narrow after opening, which leaves the menu little room beside its button and
        // brings the window's edge into play.
        pruebagui::mostrarConAncho(host.get(), 640, 480);
        QTRY_VERIFY(!seleccion->cargando());
        auto *opciones = PRESENTE(seleccion->findChild<QToolButton *>(QStringLiteral("opcionesSeleccion")));
        auto *menu = PRESENTE(seleccion->findChild<QMenu *>(QStringLiteral("menuOpcionesSeleccion")));
        QTest::mouseClick(opciones, Qt::LeftButton);
        QTRY_VERIFY(menu->isVisible());
        // A menu is a window of its own and its geometry is in screen coordinates, so the host's
        // rectangle is mapped to the screen before the two are compared.
        const QRect ventana(host->mapToGlobal(QPoint(0, 0)), host->size());
        QVERIFY2(
            ventana.contains(menu->geometry()),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(menu->x()).arg(menu->y()).arg(menu->width()).arg(menu->height())));
        const QRect boton(opciones->mapToGlobal(QPoint(0, 0)), opciones->size());
        QVERIFY(menu->geometry().top() > boton.bottom());
        const QImage imagen = menu->grab().toImage();
        QCOMPARE(QColor(imagen.pixel(3, imagen.height() / 2)), QColor(paleta::blanco));
        // An open popup takes mouse input for itself, so it is closed, and seen to be closed,
        // before the test ends.
        menu->close();
        QTRY_VERIFY(!menu->isVisible());
    }

    // "Cambiar farmacia" with a secure store that fails part-way still leaves
    // for the login page, and says what could not be erased.
    void cambiarFarmaciaConAlmacenQueFalla() {
        instalarDemo();
        abrirSeleccion();
        QTRY_VERIFY(!seleccion->cargando());
        // From here until this object goes out of scope, deletions of secure-store keys that begin
        // with the PIN prefix fail. It is created after the load, so the installation and the
        // opening of the page ran with a working store.
        FalloAlmacenSeguro falla(FalloAlmacenSeguro::al(SecureStore::Operacion::Borrar, PinesLocales::_prefijo()));
        PRESENTE(seleccion->findChild<QAction *>(QStringLiteral("cambiarFarmacia")))->trigger();
        QTRY_VERIFY(dialogoVisible(QStringLiteral("cambiarFarmaciaDialog")));
        pulsar(QStringLiteral("cambiarFarmaciaDialog"), QStringLiteral("cambiarContinuar"));

        QTRY_COMPARE(actual(), QStringLiteral("login"));
        // The message is read from the host because the selection page has been replaced by then;
        // it has to survive the change of page.
        const QString texto = textoSnack(host.get());
        // Only the beginning is compared, up to the key's prefix, because the rest of the key
        // depends on the user whose PIN could not be deleted.
        QVERIFY2(texto.startsWith(QStringLiteral("No se pudo borrar todo lo guardado en este equipo: "
                                                 "SecureStorageException: delete ") +
                                  PinesLocales::_prefijo()),
                 qPrintable(texto));
        QCOMPARE(fondoSnack(host.get()), QColor(paleta::rojo));
        // The failed deletion must not stop the remaining steps: the installation is gone and the
        // server was still told of the logout.
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QCOMPARE(server.count(QStringLiteral("/api/logout")), 1);
    }

    // While one PIN is being checked, another card opens nothing.
    void unaComprobacionALaVez() {
        instalarDemo();
        // The request will arrive but its answer is withheld until release(), which keeps the page
        // in the middle of a check for as long as the test needs.
        server.hold(QStringLiteral("/api/usuarios/pin/verificar"));
        abrirSeleccion();
        QTRY_VERIFY(tarjeta(ServidorDemo::cajero().nombre));
        QTest::mouseClick(tarjeta(ServidorDemo::cajero().nombre), Qt::LeftButton);
        QTRY_VERIFY(campoPin());
        QTest::keyClicks(campoPin(), ServidorDemo::cajero().pin);
        QTest::keyClick(PRESENTE(campoPin()), Qt::Key_Return);
        // A held count of 1 proves that the check has reached the server, so the second click
        // below falls inside it and not before it.
        QTRY_COMPARE(server.heldCount(QStringLiteral("/api/usuarios/pin/verificar")), 1);

        QTest::mouseClick(tarjeta(ServidorDemo::administrador().nombre), Qt::LeftButton);
        // Gives a dialog that the second click might have opened the chance to appear, so that its
        // absence means something.
        QCoreApplication::processEvents();
        QVERIFY(!dialogoVisible(QStringLiteral("pinDialog")));
        QVERIFY(seleccion->ocupado());
        QVERIFY(server.release(QStringLiteral("/api/usuarios/pin/verificar")));
        QTRY_COMPARE(actual(), QStringLiteral("dashboard"));
        // Still one check after the release: the administrator's click was dropped and not queued
        // for later, and the cashier is the one who entered.
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/pin/verificar")), 1);
        QCOMPARE(ApiService::usuarioActualId(), int(ServidorDemo::cajero().id));
    }

    void cambiarFarmacia_data() {
        QTest::addColumn<bool>("continuar");
        QTest::newRow("cancelar") << false;
        QTest::newRow("continuar") << true;
    }
    void cambiarFarmacia() {
        QFETCH(bool, continuar);
        instalarDemo();
        // Switched on beforehand so that both outcomes can be told apart: a cancel has to leave it
        // on, and leaving the pharmacy has to switch it off.
        Preferencias::abrir()->setValue(BackgroundNotificationsService::keyActivas(), true);
        abrirSeleccion();
        QTRY_VERIFY(!seleccion->cargando());
        auto *accion = seleccion->findChild<QAction *>(QStringLiteral("cambiarFarmacia"));
        QVERIFY(accion);
        QCOMPARE(accion->text(), QStringLiteral("Cambiar farmacia"));
        QCOMPARE(accion->data().toString(), QStringLiteral("cambiar"));
        accion->trigger();
        QTRY_VERIFY(dialogoVisible(QStringLiteral("cambiarFarmaciaDialog")));
        QCOMPARE(PRESENTE(dialogoVisible(QStringLiteral("cambiarFarmaciaDialog"))
                     ->findChild<QLabel *>(QStringLiteral("cambiarFarmaciaTexto")))
                     ->text(),
                 QStringLiteral("Se pedira correo y contrasena de Tarvessa otra vez en este equipo."));
        pulsar(QStringLiteral("cambiarFarmaciaDialog"),
               continuar ? QStringLiteral("cambiarContinuar") : QStringLiteral("cambiarCancelar"));

        if (!continuar) {
            // The page is tested for null first, because the pointer empties itself if the page is
            // wrongly replaced; the wait then fails cleanly instead of reading a destroyed object.
            QTRY_VERIFY(seleccion && !seleccion->ocupado());
            QCOMPARE(actual(), QStringLiteral("seleccionUsuarioPage"));
            QVERIFY(QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
            QCOMPARE(server.count(QStringLiteral("/api/logout")), 0);
            QCOMPARE(Preferencias::abrir()->value(BackgroundNotificationsService::keyActivas()).toBool(), true);
            return;
        }
        QTRY_COMPARE(actual(), QStringLiteral("login"));
        QCOMPARE(host->count(), 1);
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        // The user stored with the installation goes too, so nothing is left from which the
        // selection screen could be filled again.
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion()).is_object());
        QCOMPARE(server.count(QStringLiteral("/api/logout")), 1);
        QCOMPARE(Preferencias::abrir()->value(BackgroundNotificationsService::keyActivas()).toBool(), false);
    }

    // Sales of this pharmacy still waiting are counted before the question;
    // those of another pharmacy are not this one's to mention.
    void cambiarFarmaciaConVentasPendientes_data() {
        // One sale is inserted for each id in the list. 0 stands for a sale with no pharmacy, and
        // 55 and 56 are other pharmacies.
        QTest::addColumn<QList<qint64>>("farmacias"); // of the pending sales
        QTest::addColumn<QString>("aviso");           // after the usual text; empty: nothing added
        QTest::newRow("una") << QList<qint64>{ServidorDemo::farmaciaId, 55}
                             << "Hay 1 venta de esta farmacia sin enviar al servidor. Si la conservas, se enviara "
                                "cuando esta farmacia vuelva a entrar en este equipo; si no, se borrara.";
        // Four sales give a count of 3: the two of this pharmacy and the one without a pharmacy,
        // which is counted as its own, while the sale of 55 is left out. The wording changes to
        // the plural.
        QTest::newRow("varias, una sin farmacia")
            << QList<qint64>{ServidorDemo::farmaciaId, 0, ServidorDemo::farmaciaId, 55}
            << "Hay 3 ventas de esta farmacia sin enviar al servidor. Si las conservas, se enviaran cuando esta "
               "farmacia vuelva a entrar en este equipo; si no, se borraran.";
        QTest::newRow("solo de otra farmacia") << QList<qint64>{55, 56} << "";
    }
    void cambiarFarmaciaConVentasPendientes() {
        QFETCH(QList<qint64>, farmacias);
        QFETCH(QString, aviso);
        QTemporaryDir carpeta;
        // A folder of its own, set before the database is first used here, so the count in the
        // message comes from these rows alone.
        LocalDb::fijarCarpeta(carpeta.path());
        for (const qint64 farmacia : farmacias) {
            // The sync state is not given, so each row takes the table's default, which has to
            // count as pending for the expected counts to hold. A new UUID identifies each sale.
            LocalDb::ejecutar(VentasOfflineDb::database(),
                              QStringLiteral("INSERT INTO ventas_offline (uuid_venta_local, items_json, farmacia_id) "
                                             "VALUES (?, '[{\"medicamento_id\":5}]', ?)"),
                              {QUuid::createUuid().toString(), farmacia});
        }
        instalarDemo();
        abrirSeleccion();
        QTRY_VERIFY(!seleccion->cargando());
        PRESENTE(seleccion->findChild<QAction *>(QStringLiteral("cambiarFarmacia")))->trigger();
        QTRY_VERIFY(dialogoVisible(QStringLiteral("cambiarFarmaciaDialog")));
        // The notice follows the usual text after a blank line; when only other pharmacies have
        // pending sales the usual text stands alone.
        const QString esperado = QStringLiteral("Se pedira correo y contrasena de Tarvessa otra vez en este equipo.") +
                                 (aviso.isEmpty() ? QString() : QStringLiteral("\n\n") + aviso);
        QCOMPARE(PRESENTE(dialogoVisible(QStringLiteral("cambiarFarmaciaDialog"))
                     ->findChild<QLabel *>(QStringLiteral("cambiarFarmaciaTexto")))
                     ->text(),
                 esperado);
        pulsar(QStringLiteral("cambiarFarmaciaDialog"), QStringLiteral("cambiarCancelar"));
        QTRY_VERIFY(!seleccion->ocupado());
    }

    // "Cambiar farmacia" takes this pharmacy's cached inventory and pictures
    // and its sent sales off the PC; its pending sales stay only when the
    // user keeps them. Another pharmacy's rows are not this one's to touch.
    void cambiarFarmaciaBorraLoDeLaFarmacia_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<int>("pendientesQuedan"); // of this pharmacy, the one without a pharmacy included
        // The two that stay are this pharmacy's pending sale and the one without a pharmacy; the
        // choice to delete removes both.
        QTest::newRow("conservar ventas") << "cambiarConservarVentas" << 2;
        QTest::newRow("borrar ventas") << "cambiarBorrarVentas" << 0;
    }
    void cambiarFarmaciaBorraLoDeLaFarmacia() {
        QFETCH(QString, boton);
        QFETCH(int, pendientesQuedan);
        QTemporaryDir carpeta;
        LocalDb::fijarCarpeta(carpeta.path());
        const qint64 esta = ServidorDemo::farmaciaId;
        // Inserts one sale with the given pharmacy and sync state; 0 again stands for no pharmacy.
        const auto venta = [](qint64 farmacia, const char *estado) {
            LocalDb::ejecutar(VentasOfflineDb::database(),
                              QStringLiteral("INSERT INTO ventas_offline (uuid_venta_local, items_json, farmacia_id, "
                                             "cliente_nombre, estado_sync) VALUES (?, '[]', ?, 'Rosa Diaz', ?)"),
                              {QUuid::createUuid().toString(), farmacia, QString::fromLatin1(estado)});
        };
        venta(esta, "pendiente");
        venta(0, "pendiente");
        venta(esta, "sincronizada");
        venta(55, "pendiente");
        venta(55, "sincronizada");
        // Both pharmacies get the same row in each of the three inventory tables, so a deletion
        // that ignored the pharmacy would show as a missing row of 55. The cast gives both list
        // elements one type, which the loop's initializer list requires.
        for (const qint64 farmacia : {esta, qint64(55)}) {
            LocalDb::ejecutar(InventarioOfflineDb::database(),
                              QStringLiteral("INSERT INTO productos (farmacia_id, orden, producto_id, imagen_ruta, "
                                             "datos_json) VALUES (?, 0, 7, '/img/7.png', '{}')"),
                              {farmacia});
            LocalDb::ejecutar(InventarioOfflineDb::database(),
                              QStringLiteral("INSERT INTO imagenes (farmacia_id, ruta, bytes) VALUES (?, '/img/7.png', "
                                             "x'89504e47')"),
                              {farmacia});
            LocalDb::ejecutar(InventarioOfflineDb::database(),
                              QStringLiteral("INSERT INTO copias_inventario (farmacia_id, sucursal_id, guardada_en, "
                                             "productos_json) VALUES (?, 1, '2026-03-02T10:00:00', '[]')"),
                              {farmacia});
        }
        // Returns -1 when the query yields no row, so a query that gave nothing cannot pass for an
        // expected count of 0.
        const auto contar = [](const QSqlDatabase &db, const QString &sql, const QVariantList &valores = {}) {
            QSqlQuery q = LocalDb::ejecutar(db, sql, valores);
            return q.next() ? q.value(0).toInt() : -1;
        };

        instalarDemo();
        abrirSeleccion();
        QTRY_VERIFY(!seleccion->cargando());
        PRESENTE(seleccion->findChild<QAction *>(QStringLiteral("cambiarFarmacia")))->trigger();
        QTRY_VERIFY(dialogoVisible(QStringLiteral("cambiarFarmaciaDialog")));
        // With sales pending the plain continue button is absent and the user must choose between
        // keeping and deleting them, so neither happens by default.
        QVERIFY(!dialogoVisible(QStringLiteral("cambiarFarmaciaDialog"))
                     ->findChild<QPushButton *>(QStringLiteral("cambiarContinuar")));
        pulsar(QStringLiteral("cambiarFarmaciaDialog"), boton);
        QTRY_COMPARE(actual(), QStringLiteral("login"));

        const QSqlDatabase inventario = InventarioOfflineDb::database();
        for (const char *tabla : {"productos", "imagenes", "copias_inventario"}) {
            const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE farmacia_id = ?").arg(tabla);
            QCOMPARE(contar(inventario, sql, {esta}), 0);
            QCOMPARE(contar(inventario, sql, {55}), 1);
        }
        // Counts the sale without a pharmacy as this one's, which is how two can remain after
        // choosing to keep them. The pending sale of 55 is counted separately on the next line.
        QCOMPARE(VentasOfflineDb::contarPendientes(esta), pendientesQuedan);
        QCOMPARE(VentasOfflineDb::contarPendientesDeOtrasFarmacias(esta), 1);
        const QSqlDatabase ventas = VentasOfflineDb::database();
        QCOMPARE(contar(ventas,
                        QStringLiteral("SELECT COUNT(*) FROM ventas_offline WHERE estado_sync = 'sincronizada' "
                                       "AND farmacia_id = ?"),
                        {esta}),
                 0);
        // Both rows of the other pharmacy survive either choice, the sent one as well as the
        // pending one.
        QCOMPARE(contar(ventas, QStringLiteral("SELECT COUNT(*) FROM ventas_offline WHERE farmacia_id = 55")), 2);
        // An empty message means that the erasing reported no failure, in contrast to
        // cambiarFarmaciaConAlmacenQueFalla().
        QVERIFY(textoSnack(host.get()).isEmpty());
    }

    // After the pharmacy's limit of wrong PINs the card waits, says how
    // long, and opens no dialog until the wait is over.
    void esperaTrasIntentosFallidos() {
        // The wait is measured on this fixed clock, so the seconds in the messages are exact and
        // the test moves time forward without sleeping.
        RelojFijo reloj(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        instalarDemo();
        abrirSeleccion();
        QTRY_VERIFY(tarjeta(ServidorDemo::cajero().nombre));
        for (int i = 1; i <= IntentosPin::kLimitePredeterminado; ++i) {
            QTest::mouseClick(tarjeta(ServidorDemo::cajero().nombre), Qt::LeftButton);
            QTRY_VERIFY(campoPin());
            QTest::keyClicks(campoPin(), QStringLiteral("0000"));
            pulsar(QStringLiteral("pinDialog"), QStringLiteral("pinEntrar"));
            // Each round waits for its own request and then for the page to be idle. A tap made
            // while the page is busy opens no dialog, and the next round would then time out
            // waiting for the field.
            QTRY_COMPARE(server.count(QStringLiteral("/api/usuarios/pin/verificar")), i);
            QTRY_VERIFY(!seleccion->ocupado());
        }
        QTRY_COMPARE(textoSnack(seleccion),
                     QStringLiteral("PIN incorrecto. Demasiados intentos fallidos. Intenta de nuevo en 30 s."));
        QCOMPARE(fondoSnack(seleccion), QColor(paleta::rojo));

        // Ten seconds into a wait of 30, so the message must announce the 20 that remain.
        reloj.fijar(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 10), Qt::UTC));
        QTest::mouseClick(tarjeta(ServidorDemo::cajero().nombre), Qt::LeftButton);
        QTRY_COMPARE(textoSnack(seleccion), QStringLiteral("Demasiados intentos fallidos. Intenta de nuevo en 20 s."));
        QVERIFY(!dialogoVisible(QStringLiteral("pinDialog")));
        QVERIFY(!seleccion->ocupado());

        // Another user is not held up; after the wait the cashier enters.
        QTest::mouseClick(tarjeta(ServidorDemo::administrador().nombre), Qt::LeftButton);
        QTRY_VERIFY(campoPin());
        pulsar(QStringLiteral("pinDialog"), QStringLiteral("pinCancelar"));
        QTRY_VERIFY(!seleccion->ocupado());
        // Exactly 30 seconds after the last failure: the wait is already over at its limit, not
        // one second later.
        reloj.fijar(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 30), Qt::UTC));
        QTest::mouseClick(tarjeta(ServidorDemo::cajero().nombre), Qt::LeftButton);
        QTRY_VERIFY(campoPin());
        QTest::keyClicks(campoPin(), ServidorDemo::cajero().pin);
        pulsar(QStringLiteral("pinDialog"), QStringLiteral("pinEntrar"));
        QTRY_COMPARE(actual(), QStringLiteral("dashboard"));
        // The failures are kept under "id:" plus the user's id, and a right PIN sets the count
        // back to zero, so a later mistake starts a new series.
        QCOMPARE(IntentosPin::fallidos(QStringLiteral("id:%1").arg(ServidorDemo::cajero().id)), 0);
    }
};

BOTICEL_PRUEBA_MAIN(TestSeleccionUsuario)
#include "test_seleccion_usuario.moc"
