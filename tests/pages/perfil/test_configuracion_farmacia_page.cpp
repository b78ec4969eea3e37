// The pharmacy profile page against the stand-in server: who may open it,
// how the record fills the fields, the profile keys a save sends (and only
// those), the refused blank name and what a failed save leaves.

#include "pages/asistente/chat_ia_page.h"
#include "pages/perfil/configuracion_farmacia_page.h"
#include "pages/venta/venta_prueba.h"
#include "support/widgets_prueba.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/ubicacion_mapa_picker.h"
#include "support/principal_pruebas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Loading and saving share this path and differ in the method. count(kRuta) therefore adds both
// together, while server.writes() is used where a test cares about saves alone.
const QString kRuta = QStringLiteral("/api/configuracion/farmacia");

// Gives an empty string while no bar is showing, so the retrying comparisons can poll it until the
// message appears.
QString snack(const QWidget *w) {
    const SnackBar *s = SnackBar::currentOn(w);
    return s ? s->texto() : QString();
}

// Puts the profile page on top of a blank one, so the host starts with two pages: a successful
// save brings the count down to 1 and the assistant raises it to 3. The user and the scripted
// replies have to be in place before this is built, because the page loads its record by itself.
struct Anfitrion {
    PageHost host;
    ConfiguracionFarmaciaPage *pagina;
    Anfitrion() {
        // The blank page gives the profile page something to return to when it closes.
        host.push(new QWidget);
        host.resize(900, 900);
        host.show();
        pagina = new ConfiguracionFarmaciaPage;
        host.push(pagina);
    }
    // Finds a field by object name and gives null if the page has none, so callers check the
    // result before using it.
    QLineEdit *campo(const char *nombre) const { return pagina->findChild<QLineEdit *>(QString::fromLatin1(nombre)); }
};

} // namespace

class TestConfiguracionFarmaciaPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

    // Scripts what the next load returns. It can be called again in the middle of a test to change
    // what a refresh brings, as sinCargaValidaNoGuarda() does.
    void registro(const Json &configuracion) {
        server.on("GET", kRuta, ScriptedReply::json(Json{{"ok", true}, {"configuracion", configuracion}}));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    // Starts each test from an administrator and an empty record. Tests that need another user or
    // record override these before they build Anfitrion.
    void init() {
        server.reset();
        ApiService::aplicarUsuarioActual(tablero::administrador());
        registro(Json::object());
        // A fixed answer for the address lookup; puntoDelMapaYMoneda() expects it in the address
        // field after a tap on the map.
        server.on("GET", QStringLiteral("/geo/reverse"), ScriptedReply::json(Json{{"display_name", "Calle 5"}}));
    }

    // The right comes from the role, from "puede_configuracion" or from being the owner. The
    // permission is accepted as the boolean true, the text "true" or the number 1, while "no" or a
    // missing key gives nothing.
    void derecho_data() {
        QTest::addColumn<Json>("usuario");
        QTest::addColumn<bool>("puede");
        QTest::newRow("nadie") << Json() << false;
        QTest::newRow("admin") << tablero::administrador() << true;
        QTest::newRow("cajero con texto true (pasa esAdmin)")
            << tablero::usuario({{"rol", "cajero"}, {"puede_configuracion", "true"}}) << true;
        QTest::newRow("encargado con 1 (pasa esAdmin)")
            << tablero::usuario({{"rol", "encargado"}, {"puede_configuracion", 1}}) << true;
        QTest::newRow("encargado sin permiso")
            << tablero::usuario({{"rol", "encargado"}, {"puede_configuracion", "no"}}) << false;
        QTest::newRow("cajero sin claves") << tablero::usuario({{"rol", "cajero"}}) << false;
        QTest::newRow("encargado con true")
            << tablero::usuario({{"rol", "encargado"}, {"puede_configuracion", true}}) << true;
        // An owner gets in on that alone; the row does not set "puede_configuracion".
        QTest::newRow("propietario") << tablero::usuario({{"rol", "encargado"}, {"es_propietario_farmacia", true}})
                                     << true;
    }
    void derecho() {
        QFETCH(Json, usuario);
        QFETCH(bool, puede);
        ApiService::aplicarUsuarioActual(usuario);
        QCOMPARE(ConfiguracionFarmaciaPage::tienePermiso(), puede);
        // With no user the static check is enough, and no page is built for that case.
        if (usuario.is_null())
            return;
        Anfitrion a;
        // The notice widget has to exist exactly when the right is missing, so both directions are
        // checked at once.
        QCOMPARE(a.pagina->findChild<QWidget *>(QStringLiteral("sinPermisoFarmacia")) != nullptr, !puede);
        if (!puede) {
            QVERIFY(!a.pagina->cargando());
            // The save is called directly so that it has to refuse by itself, without relying on a
            // hidden button. The empty request list below shows that neither the load nor the save
            // reached the server.
            QCoro::waitFor(a.pagina->guardarConfiguracion());
            QCOMPARE(snack(a.pagina), QStringLiteral("No tienes permiso para guardar configuración."));
            QVERIFY(server.requestsTo(kRuta).isEmpty());
        }
    }

    void cargaYGuardaLasClavesDelPerfil() {
        // The record names the pharmacy through "nombre_comercial" and the person through
        // "encargado", so the fields must be filled from these alternative keys. The phone comes
        // as a number, and "mensaje_ticket" is there to show that it is not sent back.
        registro(Json{{"nombre_comercial", "Botica Sur"},
                      {"nombre_sucursal", "Norte"},
                      {"telefono", 5512345678LL},
                      {"encargado", "Rosa"},
                      {"moneda", "EUR"},
                      {"latitud", 19.5},
                      {"longitud", 0},
                      {"mensaje_ticket", "Gracias"}});
        server.on("POST", kRuta, ScriptedReply::json(Json{{"ok", true}}));
        Anfitrion a;
        QTRY_VERIFY(!a.pagina->cargando());
        QCOMPARE(PRESENTE(a.campo("campoNombre"))->text(), QStringLiteral("Botica Sur"));
        QCOMPARE(PRESENTE(a.campo("campoSucursal"))->text(), QStringLiteral("Norte"));
        QCOMPARE(PRESENTE(a.campo("campoTelefono"))->text(), QStringLiteral("5512345678"));
        QCOMPARE(PRESENTE(a.campo("campoResponsable"))->text(), QStringLiteral("Rosa"));
        // The record has no hours, so these are the page's defaults.
        QCOMPARE(PRESENTE(a.campo("campoApertura"))->text(), QStringLiteral("08:00"));
        QCOMPARE(PRESENTE(a.campo("campoCierre"))->text(), QStringLiteral("22:00"));
        // A longitude of 0 beside a latitude of 19.5 does not count as a chosen point. The save
        // then sends 0 for both, so the lone latitude is not kept either.
        QVERIFY(!a.pagina->puntoSeleccionado());
        QVERIFY(!a.pagina->picker()->seleccionado());

        auto *guardar = a.pagina->findChild<QPushButton *>(QStringLiteral("guardarFarmacia"));
        QVERIFY(guardar);
        QTest::mouseClick(guardar, Qt::LeftButton);
        // A successful save closes the page and leaves the blank one. From here on the test reads
        // from the host and no longer from the page.
        QTRY_COMPARE(a.host.count(), 1);
        // The load was recorded on the same path, so the last request is the save.
        const Json cuerpo = server.requestsTo(kRuta).last().json();
        QStringList claves;
        for (auto it = cuerpo.begin(); it != cuerpo.end(); ++it)
            claves << QString::fromStdString(it.key());
        claves.removeAll(QStringLiteral("usuario_id"));
        claves.removeAll(QStringLiteral("sucursal_id")); // the tenant step's
        // The comparison depends on order, so it pins the sequence of the keys as well as the set.
        // An extra key such as "mensaje_ticket" would make it fail.
        QCOMPARE(claves,
                 (QStringList{"nombre", "nombre_farmacia", "nombre_comercial", "sucursal", "nombre_sucursal",
                              "telefono", "direccion", "rfc", "responsable", "encargado", "moneda", "horario_apertura",
                              "horario_cierre", "reporte_pdf_automatico", "latitud", "longitud", "farmacia_id"}));
        // One field feeds several keys: the name read from "nombre_comercial" goes out under
        // "nombre" and "nombre_farmacia" too.
        QCOMPARE(cuerpo["nombre_farmacia"], Json("Botica Sur"));
        QCOMPARE(cuerpo["nombre"], Json("Botica Sur"));
        QCOMPARE(cuerpo["encargado"], Json("Rosa"));
        QCOMPARE(cuerpo["moneda"], Json("EUR"));
        // The record did not carry this setting, so true is the default being sent.
        QCOMPARE(cuerpo["reporte_pdf_automatico"], Json(true));
        QCOMPARE(cuerpo["latitud"], Json(0));
        QCOMPARE(cuerpo["longitud"], Json(0));
        QCOMPARE(snack(&a.host), QStringLiteral("Configuración guardada correctamente."));
    }

    // The assistant button opens the chat page with the profile's greeting.
    void ayudaDelAsistente() {
        registro(Json{{"nombre_farmacia", "Botica"}});
        Anfitrion a;
        QTRY_VERIFY(!a.pagina->cargando());
        QTest::mouseClick(PRESENTE(a.pagina->findChild<QPushButton *>(QStringLiteral("ayudaIaFarmacia"))), Qt::LeftButton);
        // The blank page, the profile page and the chat on top of it.
        QCOMPARE(a.host.count(), 3);
        auto *chat = qobject_cast<ChatIaPage *>(a.host.current());
        QVERIFY(chat);
        QCOMPARE(chat->mensajes().size(), size_t(1));
        QCOMPARE(QString::fromStdString(chat->mensajes()[0]["texto"].get<std::string>()),
                 QString::fromUtf8(ConfiguracionFarmaciaPage::mensajeAyudaIa));
    }

    void puntoDelMapaYMoneda() {
        // The latitude comes as text and the longitude as a number; both have to be understood for
        // the point to count as chosen.
        registro(Json{{"nombre_farmacia", "Botica"}, {"latitud", "19.43"}, {"longitud", -99.14}, {"direccion", "X"}});
        server.on("POST", kRuta, ScriptedReply::json(Json{{"ok", true}}));
        Anfitrion a;
        QTRY_VERIFY(!a.pagina->cargando());
        QVERIFY(a.pagina->puntoSeleccionado());
        QCOMPARE(a.pagina->picker()->latitud(), 19.43);
        // Moves the point as a tap would. The new position must win over the loaded one in the
        // save, and it also starts the address lookup.
        a.pagina->picker()->tocarMapa(19.5, -99.2);
        QVERIFY(a.pagina->puntoSeleccionado());
        auto *moneda = a.pagina->findChild<QComboBox *>(QStringLiteral("campoMoneda"));
        QVERIFY(moneda);
        moneda->setCurrentIndex(1);
        // Setting the index from code does not emit activated, so the signal a user's choice would
        // send is emitted by hand.
        emit moneda->activated(1);
        QCOMPARE(a.pagina->moneda(), QStringLiteral("USD"));
        QVERIFY(a.campo("campoDireccion"));
        // The looked-up address replaces the loaded "X". The test waits for it before saving, or
        // the body could still carry the old address.
        QTRY_COMPARE(a.campo("campoDireccion")->text(), QStringLiteral("Calle 5"));
        QCoro::waitFor(a.pagina->guardarConfiguracion());
        const Json cuerpo = server.requestsTo(kRuta).last().json();
        QCOMPARE(cuerpo["latitud"], Json(19.5));
        QCOMPARE(cuerpo["longitud"], Json(-99.2));
        QCOMPARE(cuerpo["moneda"], Json("USD"));
        QCOMPARE(cuerpo["direccion"], Json("Calle 5"));
    }

    void nombreEnBlancoNoEnvia() {
        Anfitrion a;
        // Waiting for a good load first makes sure that the refusal below comes from the blank
        // name and not from the check for a valid load.
        QTRY_VERIFY(!a.pagina->cargando());
        PRESENTE(a.campo("campoNombre"))->setText(QStringLiteral("   "));
        QCoro::waitFor(a.pagina->guardarConfiguracion());
        QCOMPARE(snack(a.pagina), QStringLiteral("El nombre de la farmacia es obligatorio."));
        // The load is a read and does not appear in writes(), so an empty list means that no save
        // went out.
        QVERIFY(server.writes().isEmpty());
    }

    void guardadoFallidoSeQueda() {
        server.on("POST", kRuta, ScriptedReply::json(Json{{"ok", false}, {"error", "RFC invalido"}}, 400));
        Anfitrion a;
        QTRY_VERIFY(!a.pagina->cargando());
        PRESENTE(a.campo("campoNombre"))->setText(QStringLiteral("Botica"));
        PRESENTE(a.campo("campoRfc"))->setText(QStringLiteral("XX"));
        QCoro::waitFor(a.pagina->guardarConfiguracion());
        QCOMPARE(snack(a.pagina), QStringLiteral("RFC invalido"));
        QCOMPARE(SnackBar::currentOn(a.pagina)->fondo(), QColor(paleta::rojo));
        // Unlike a successful save, a failed one leaves the page open with what was typed.
        QCOMPARE(a.host.current(), a.pagina);
        QCOMPARE(PRESENTE(a.campo("campoRfc"))->text(), QStringLiteral("XX"));
        // The busy mark has to fall after an error, or the user could not try again.
        QVERIFY(!a.pagina->guardando());
    }

    void cargaFallidaDejaLosValores() {
        registro(Json{{"nombre_farmacia", "Botica Sur"}, {"horario_apertura", "07:30"}, {"rfc", "BSU010101AAA"}});
        Anfitrion a;
        QTRY_VERIFY(!a.pagina->cargando());
        QCOMPARE(PRESENTE(a.campo("campoNombre"))->text(), QStringLiteral("Botica Sur"));
        // Replaces the reply between the two loads: the first one filled the fields and the
        // refresh below fails.
        server.on("GET", kRuta, ScriptedReply::json(Json{{"ok", false}, {"error", "Sin farmacia"}}, 500));
        QTest::mouseClick(PRESENTE(a.pagina->findChild<QPushButton *>(QStringLiteral("actualizarFarmacia"))), Qt::LeftButton);
        // The second request is awaited before the loading flag, because right after the click the
        // flag may still be down from the first load and the next check would pass too early.
        QTRY_COMPARE(server.count(kRuta), 2);
        QTRY_VERIFY(!a.pagina->cargando());
        QTRY_COMPARE(snack(a.pagina), QStringLiteral("Sin farmacia"));
        QCOMPARE(SnackBar::currentOn(a.pagina)->fondo(), QColor(paleta::rojo));
        // The failed refresh must not blank the fields or put defaults back: "07:30" stays and is
        // not replaced by "08:00".
        QCOMPARE(PRESENTE(a.campo("campoNombre"))->text(), QStringLiteral("Botica Sur"));
        QCOMPARE(PRESENTE(a.campo("campoApertura"))->text(), QStringLiteral("07:30"));
        QCOMPARE(PRESENTE(a.campo("campoRfc"))->text(), QStringLiteral("BSU010101AAA"));
        // The earlier load's values are real: they may still be saved.
        QVERIFY(a.pagina->cargaValida());
    }

    // Without a load that succeeded the fields hold blanks and defaults:
    // saving them would overwrite the stored profile.
    void sinCargaValidaNoGuarda() {
        server.on("GET", kRuta, ScriptedReply::json(Json{{"ok", false}, {"error", "Sin farmacia"}}, 500));
        server.on("POST", kRuta, ScriptedReply::json(Json{{"ok", true}}));
        Anfitrion a;
        QTRY_VERIFY(!a.pagina->cargando());
        QVERIFY(!a.pagina->cargaValida());
        // A name is typed so that the blank name check cannot be what stops the save.
        PRESENTE(a.campo("campoNombre"))->setText(QStringLiteral("Botica"));
        QCoro::waitFor(a.pagina->guardarConfiguracion());
        QCOMPARE(snack(a.pagina), ConfiguracionFarmaciaPage::kSinCargaValida);
        QCOMPARE(SnackBar::currentOn(a.pagina)->fondo(), QColor(paleta::rojo));
        // The save route was scripted to succeed, so an empty list means that the page held the
        // save back, not that the server refused it.
        QVERIFY(server.writes().isEmpty());

        // A later load that succeeds unlocks saving on the same page, without reopening it.
        registro(Json{{"nombre_farmacia", "Botica Sur"}});
        QTest::mouseClick(PRESENTE(a.pagina->findChild<QPushButton *>(QStringLiteral("actualizarFarmacia"))), Qt::LeftButton);
        QTRY_COMPARE(server.count(kRuta), 2);
        QTRY_VERIFY(!a.pagina->cargando());
        QVERIFY(a.pagina->cargaValida());
        QCoro::waitFor(a.pagina->guardarConfiguracion());
        QCOMPARE(server.writes().size(), 1);
        // The loaded "Botica Sur" has replaced the "Botica" typed earlier, so what is saved starts
        // from the stored record.
        QCOMPARE(server.writes().first().json()["nombre_farmacia"], Json("Botica Sur"));
    }

    // The owner goes out only as the stored record names it, never as the
    // user who happens to save (a cashier with the right, here).
    void propietarioSoloComoSeGuardo_data() {
        QTest::addColumn<Json>("guardado");
        QTest::newRow("stored owner") << Json(2);
        QTest::newRow("none stored") << Json();
    }
    void propietarioSoloComoSeGuardo() {
        QFETCH(Json, guardado);
        // User 8 saves while the stored owner is 2. The ids differ so that sending one in place of
        // the other would show.
        ApiService::aplicarUsuarioActual(
            tablero::usuario({{"id", 8}, {"rol", "cajero"}, {"puede_configuracion", true}}));
        Json record{{"nombre_farmacia", "Botica"}};
        // With no owner stored the key is left out of the record altogether, and the save is
        // expected to leave it out too instead of sending null.
        if (!guardado.is_null())
            record["propietario_usuario_id"] = guardado;
        registro(record);
        server.on("POST", kRuta, ScriptedReply::json(Json{{"ok", true}}));
        Anfitrion a;
        QTRY_VERIFY(!a.pagina->cargando());
        QCoro::waitFor(a.pagina->guardarConfiguracion());
        QCOMPARE(server.writes().size(), 1);
        const Json cuerpo = server.writes().first().json();
        QCOMPARE(cuerpo.contains("propietario_usuario_id"), !guardado.is_null());
        if (!guardado.is_null())
            QCOMPARE(cuerpo["propietario_usuario_id"], guardado);
        // The saving user still goes out under a key of its own, apart from the owner.
        QCOMPARE(cuerpo["usuario_id"], Json(8));
    }
};

// As in the other test, the moc include that follows is needed because the Q_OBJECT class is
// defined in this .cpp.
BOTICEL_PRUEBA_MAIN(TestConfiguracionFarmaciaPage)
#include "test_configuracion_farmacia_page.moc"
