// The time-of-day field and the map location picker: the time read from the
// field and written back, the search and reverse requests as they go to the
// geocoding stand-in, what each answer leaves on screen, taps, "Quitar" and
// the disabled picker.

#include "core/app_config.h"
#include "core/tarea_vigilada.h"
#include "services/mapa/geocodificacion.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "widgets/horario_config_field.h"
#include "widgets/mapa/mapa_tiles.h"
#include "widgets/ubicacion_mapa_picker.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Drives a time field and a map picker against a local server that plays the geocoding service,
// then compares the requests sent with what stays on screen. The server is shared by the class and
// scripted again before each test, and individual tests override its answers or hold them back to
// fix the order of events. A helper window joins the address field, the picker and a log of its
// notices. Searches are awaited to their end, while lookups started by a tap run on their own and
// are polled for.
const QString kBuscar = QStringLiteral("/geo/search");
const QString kReverso = QStringLiteral("/geo/reverse");

Json lugar(double lat, double lon, const char *nombre) {
    // Coordinates go out as text with seven decimals, not as JSON numbers, so the picker has to
    // parse them.
    return Json{{"lat", QString::number(lat, 'f', 7)}, {"lon", QString::number(lon, 'f', 7)}, {"display_name", nombre}};
}

// The notice callback captures this, so the object must stay where it was built; its QWidget
// member already rules out copying.
struct Picker {
    QWidget ventana;
    QLineEdit *direccion;
    ZQUbicacionMapaPicker *picker;
    QList<ZQUbicacionMapaValor> avisos;
    explicit Picker(double lat = 0, double lon = 0, const QString &texto = QString()) {
        direccion = new QLineEdit(texto, &ventana);
        picker = new ZQUbicacionMapaPicker(
            direccion, lat, lon, QStringLiteral("Ubicacion en mapa"), QStringLiteral("Direccion o codigo postal..."),
            [this](const ZQUbicacionMapaValor &v) { avisos << v; }, &ventana);
        picker->move(0, 40);
        picker->resize(500, 480);
        ventana.resize(500, 520);
        ventana.show();
        // Lets the window appear and its deferred start-up step run before a test touches the
        // picker.
        QApplication::processEvents();
    }
    void buscar(const QString &texto) {
        picker->busqueda()->setText(texto);
        // Runs the event loop until the search ends, so its outcome can be checked on return. A
        // test that holds the search reply cannot use this, as it would never come back.
        QCoro::waitFor(picker->buscarUbicacion());
    }
    QList<QPushButton *> filas() const {
        QList<QPushButton *> visibles;
        // A row counts only if it is not hidden itself and its parent is visible.
        for (auto *b : picker->findChildren<QPushButton *>(QStringLiteral("resultadoUbicacion")))
            if (!b->testAttribute(Qt::WA_WState_Hidden) && b->parentWidget()->isVisible())
                visibles << b;
        return visibles;
    }
};

} // namespace

class TestUbicacionMapaPicker final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    // A failure here makes Qt Test skip every test of the class, so none runs without the local
    // server.
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    void init() {
        // No spacing and nothing kept: each test sees its own requests.
        geocodificacion::_reiniciar(0);
        server.reset();
        // By default a search finds nothing. The reverse answer below has blanks around it on
        // purpose: the tests expect "Calle 5, Centro", trimmed.
        server.on("GET", kBuscar, ScriptedReply::json(Json::array()));
        server.on("GET", kReverso, ScriptedReply::json(Json{{"display_name", " Calle 5, Centro "}}));
    }

    void horaActual_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QTime>("hora");
        QTest::newRow("8:30") << "8:30" << QTime(8, 30);
        QTest::newRow("con blancos") << " 07:05 " << QTime(7, 5);
        // Text that is not exactly an hour and a minute within range falls back to 8:00. The row
        // with three parts does so too, although its first two would read 8:30.
        QTest::newRow("25:00") << "25:00" << QTime(8, 0);
        QTest::newRow("8") << "8" << QTime(8, 0);
        QTest::newRow("palabra") << "tarde" << QTime(8, 0);
        QTest::newRow("tres partes") << "8:30:00" << QTime(8, 0);
    }
    void horaActual() {
        QFETCH(QString, texto);
        QFETCH(QTime, hora);
        QCOMPARE(ZQHorarioConfigField::_horaActual(texto), hora);
    }

    void seleccionarHora() {
        QList<std::pair<QString, QTime>> pedidas;
        std::optional<QTime> respuesta = QTime(8, 30);
        // The responder stands in for the time dialog and reads respuesta by reference, so
        // assigning it later changes the next answer.
        horario::RespuestaHora responder([&](const QString &titulo, QTime inicial) {
            pedidas << std::pair{titulo, inicial};
            return respuesta;
        });
        auto *campo = new QLineEdit(QStringLiteral("8:30"));
        ZQHorarioConfigField field(campo, QStringLiteral("Horario de apertura"), iconos::sol);
        QVERIFY(campo->isReadOnly());
        QCoro::waitFor(field._seleccionarHora());
        // The dialog opens at the time read from the field, and the accepted time is written back
        // with two-digit hours: "8:30" becomes "08:30".
        QCOMPARE(pedidas.last(), (std::pair{QStringLiteral("Horario de apertura"), QTime(8, 30)}));
        QCOMPARE(campo->text(), QStringLiteral("08:30"));
        // No value means the dialog was dismissed; the text stays.
        respuesta = std::nullopt;
        QCoro::waitFor(field._seleccionarHora());
        QCOMPARE(campo->text(), QStringLiteral("08:30"));
        field.setHabilitado(false);
        respuesta = QTime(9, 0);
        QCoro::waitFor(field._seleccionarHora());
        // Still two requests: the disabled field returns before asking, so 9:00 is never offered.
        QCOMPARE(pedidas.size(), 2);
        QCOMPARE(campo->text(), QStringLiteral("08:30"));
        QVERIFY(!field.boton()->isEnabled());
    }

    void consultaEnviada_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("enviada");
        // Exactly five digits get the country added. Three or seven digits, or a blank among them,
        // go out as typed.
        QTest::newRow("postal") << "06600"
                                << "06600 Mexico";
        QTest::newRow("tres digitos") << "123"
                                      << "123";
        QTest::newRow("siete digitos") << "1234567"
                                       << "1234567";
        QTest::newRow("con blanco") << "06 600"
                                    << "06 600";
        // The ampersand and the accent must be encoded, or the server would see q end at "Juárez
        // ".
        QTest::newRow("calle y simbolos") << "Juárez & 5"
                                          << "Juárez & 5";
    }
    void consultaEnviada() {
        QFETCH(QString, texto);
        QFETCH(QString, enviada);
        Picker p;
        p.buscar(texto);
        const RecordedRequest r = server.requestsTo(kBuscar).last();
        QCOMPARE(r.queryValue(QStringLiteral("q")), enviada);
        QCOMPARE(r.queryValue(QStringLiteral("format")), QStringLiteral("jsonv2"));
        QCOMPARE(r.queryValue(QStringLiteral("addressdetails")), QStringLiteral("1"));
        QCOMPARE(r.queryValue(QStringLiteral("limit")), QStringLiteral("6"));
        QCOMPARE(r.queryValue(QStringLiteral("countrycodes")), QStringLiteral("mx"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(QString::fromUtf8(r.header("User-Agent")), AppConfig::mapsUserAgent());
        QVERIFY(!r.hasHeader("Authorization"));
        // The message quotes what was typed, not what was sent: for "06600" it does not mention
        // "Mexico".
        QCOMPARE(p.picker->mensaje(), QStringLiteral("No encontre coincidencias para ") + texto);
        QVERIFY(!p.picker->seleccionado());
        QVERIFY(!p.picker->buscando());
    }

    void respuestasFallidas_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        // A refusal by the server and a reply that cannot be read give different messages, even
        // though the second arrives with status 200.
        QTest::newRow("rechazo") << 503 << QByteArray("[]") << "No se pudo buscar esa direccion";
        QTest::newRow("no es json") << 200 << QByteArray("<html>") << "Sin conexion para buscar ubicacion";
    }
    void respuestasFallidas() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, mensaje);
        server.on("GET", kBuscar, ScriptedReply::raw(status, cuerpo, "application/json"));
        Picker p(19.43, -99.14);
        p.buscar(QStringLiteral("Centro"));
        QCOMPARE(p.picker->mensaje(), mensaje);
        // A failed search keeps the point the picker started with.
        QVERIFY(p.picker->seleccionado());
        QCOMPARE(p.picker->latitud(), 19.43);
        QVERIFY(!p.picker->buscando());
    }

    void seisResultadosCincoFilas() {
        Json lista = Json::array();
        for (int i = 0; i < 6; ++i)
            lista.push_back(lugar(19.40 + i * 0.01, -99.10, ("Lugar " + std::to_string(i)).c_str()));
        // The string in second place is not a record and is skipped, so six results remain, of
        // which five get a row.
        lista.insert(lista.begin() + 1, Json("no es un mapa"));
        server.on("GET", kBuscar, ScriptedReply::json(lista));
        Picker p(0, 0, QStringLiteral("Mi calle"));
        p.buscar(QStringLiteral("Lugar"));
        QCOMPARE(p.picker->resultados().size(), std::size_t(6));
        QTRY_COMPARE(p.filas().size(), 5);
        QVERIFY(p.picker->seleccionado());
        // The first result is chosen without a click and moves the map, but the address already
        // written is kept. One notice goes out for it.
        QCOMPARE(p.picker->latitud(), 19.40);
        QCOMPARE(p.picker->mapa()->camara().zoom(), 16);
        QCOMPARE(p.direccion->text(), QStringLiteral("Mi calle"));
        QCOMPARE(p.avisos.size(), 1);
        // Row 2 is "Lugar 2", at 19.40 + 2 * 0.01 = 19.42. Clicking it is an explicit choice, so
        // this time the address is replaced and the list closes.
        QTest::mouseClick(p.filas()[2], Qt::LeftButton);
        QCOMPARE(p.direccion->text(), QStringLiteral("Lugar 2"));
        QCOMPARE(p.picker->busqueda()->text(), QStringLiteral("Lugar 2"));
        QCOMPARE(p.picker->latitud(), 19.42);
        QVERIFY(p.picker->resultados().empty());
        QTRY_COMPARE(p.filas().size(), 0);
        // A result brings its own name, so no reverse lookup is needed.
        QVERIFY(server.requestsTo(kReverso).isEmpty());
    }

    void toqueBuscaSuDireccion() {
        Picker p(0, 0, QStringLiteral("Escrita a mano"));
        p.picker->tocarMapa(19.123456789, -99.5);
        QVERIFY(p.picker->seleccionado());
        // The point is reported at once, before its address is known; a second notice follows when
        // the lookup answers.
        QCOMPARE(p.avisos.size(), 1);
        QTRY_COMPARE(p.direccion->text(), QStringLiteral("Calle 5, Centro"));
        const RecordedRequest r = server.requestsTo(kReverso).last();
        // Rounded to seven decimals, 19.123456789 becomes 19.1234568, and -99.5 is padded with
        // zeros.
        QCOMPARE(r.queryValue(QStringLiteral("lat")), QStringLiteral("19.1234568"));
        QCOMPARE(r.queryValue(QStringLiteral("lon")), QStringLiteral("-99.5000000"));
        QCOMPARE(r.queryValue(QStringLiteral("zoom")), QStringLiteral("18"));
        QTRY_COMPARE(p.avisos.size(), 2);
        QVERIFY(!p.picker->resolviendo());
    }

    // Taps while a lookup runs: the running one's reply is for a point no
    // longer chosen and is dropped; only the latest tap is looked up next.
    void toqueMientrasResuelvePideElUltimo() {
        // The answer repeats the latitude asked for, so the address field shows which reply was
        // applied.
        server.on("GET", kReverso, [](const RecordedRequest &r) {
            return ScriptedReply::json(
                Json{{"display_name", "Calle de " + r.queryValue(QStringLiteral("lat")).toStdString()}});
        });
        server.hold(kReverso);
        Picker p(0, 0, QStringLiteral("Escrita a mano"));
        p.picker->tocarMapa(19.5, -99.5);
        QTRY_COMPARE(server.heldCount(kReverso), 1);
        QCOMPARE(p.picker->textoUbicacionMapa(), QStringLiteral("Buscando direccion de la ubicacion..."));
        p.picker->tocarMapa(19.6, -99.6);
        p.picker->tocarMapa(19.7, -99.7);
        QCOMPARE(p.picker->latitud(), 19.7);
        // The point moves with each tap, but the later two send nothing while the first lookup is
        // held.
        QCOMPARE(server.count(kReverso), 1);
        // Holding ends before the release, so the follow-up lookup for 19.7 is answered without a
        // second release.
        server.stopHolding(kReverso);
        QVERIFY(server.release(kReverso));
        QTRY_COMPARE(server.count(kReverso), 2);
        QTRY_VERIFY(!p.picker->resolviendo());
        QCOMPARE(server.requestsTo(kReverso).last().queryValue(QStringLiteral("lat")), QStringLiteral("19.7000000"));
        QCOMPARE(p.direccion->text(), QStringLiteral("Calle de 19.7000000"));
        QCOMPARE(p.picker->busqueda()->text(), QStringLiteral("Calle de 19.7000000"));
        QCOMPARE(p.picker->latitud(), 19.7);
        // Two requests for three taps: 19.6 was replaced before its turn and is never looked up.
        QCOMPARE(server.count(kReverso), 2);
    }

    // A reply for a point that was then removed writes nothing.
    void respuestaTrasQuitarNoEscribe() {
        server.hold(kReverso);
        Picker p(0, 0, QStringLiteral("Escrita a mano"));
        p.picker->tocarMapa(19.5, -99.5);
        QTRY_COMPARE(server.heldCount(kReverso), 1);
        p.picker->quitar();
        QVERIFY(server.release(kReverso));
        // Waiting until the reply has been sent and the lookup has ended gives the picker its
        // chance to write; checked sooner, the untouched address would prove nothing.
        QTRY_COMPARE(server.sentCount(kReverso), 1);
        QTRY_VERIFY(!p.picker->resolviendo());
        QCOMPARE(p.direccion->text(), QStringLiteral("Escrita a mano"));
        QVERIFY(!p.picker->seleccionado());
        QCOMPARE(server.count(kReverso), 1);
    }

    // A tap made while a search runs wins: the search's reply only lists its
    // results and leaves the point, the marker and the field to the tap.
    void toqueDuranteBusquedaGana() {
        server.on("GET", kBuscar, ScriptedReply::json(Json::array({lugar(19.40, -99.10, "Lugar 0")})));
        server.hold(kBuscar);
        Picker p;
        p.picker->busqueda()->setText(QStringLiteral("Lugar"));
        bool terminada = false;
        // The picker and the flag are passed as parameters, not captured: the lambda is a
        // temporary that dies with this statement, while parameters are copied into the coroutine
        // frame and last until it finishes.
        tareaVigilada([](ZQUbicacionMapaPicker *picker, bool *fin) -> QCoro::Task<> {
            co_await picker->buscarUbicacion();
            *fin = true;
        }(p.picker, &terminada));
        QTRY_COMPARE(server.heldCount(kBuscar), 1);
        p.picker->tocarMapa(19.5, -99.5);
        // Only searches are held, so the tap's own lookup completes while the search is still
        // waiting.
        QTRY_COMPARE(p.direccion->text(), QStringLiteral("Calle 5, Centro"));
        QVERIFY(server.release(kBuscar));
        QTRY_VERIFY(terminada);
        QCOMPARE(p.picker->resultados().size(), std::size_t(1));
        QTRY_COMPARE(p.filas().size(), 1);
        QCOMPARE(p.picker->latitud(), 19.5);
        QCOMPARE(p.picker->longitud(), -99.5);
        // One marker, the tapped one: the late result at 19.40 is listed but neither moves the
        // point nor adds its own.
        QCOMPARE(p.picker->mapa()->puntos().size(), 1);
        QCOMPARE(p.picker->mapa()->puntos().first().coordenada.latitud, 19.5);
        QCOMPARE(p.direccion->text(), QStringLiteral("Calle 5, Centro"));
        QCOMPARE(p.avisos.last().latitud, 19.5);
    }

    void quitarConservaDireccion() {
        Picker p(19.43, -99.14, QStringLiteral("Av. Juarez 100"));
        auto *quitar = p.picker->findChild<QPushButton *>(QStringLiteral("quitarUbicacion"));
        QVERIFY(quitar->isVisible());
        QTest::mouseClick(quitar, Qt::LeftButton);
        QVERIFY(!p.picker->seleccionado());
        // Without a point the latitude reads 0, and the notice sent carries seleccionado as false.
        QCOMPARE(p.picker->latitud(), 0.0);
        QVERIFY(!quitar->isVisible());
        QCOMPARE(p.direccion->text(), QStringLiteral("Av. Juarez 100"));
        QCOMPARE(p.avisos.last().seleccionado, false);
        QVERIFY(p.picker->mapa()->puntos().isEmpty());
    }

    void deshabilitadoNoHaceNada() {
        Picker p(19.43, -99.14, QStringLiteral("Av. Juarez 100"));
        p.picker->setHabilitado(false);
        p.picker->tocarMapa(19.6, -99.6);
        // The disabled search ends without a request, so the wait inside this helper returns.
        p.buscar(QStringLiteral("Centro"));
        p.picker->quitar();
        QCOMPARE(p.picker->latitud(), 19.43);
        QVERIFY(p.picker->seleccionado());
        // Being built with a starting point does not raise a notice either.
        QVERIFY(p.avisos.isEmpty());
        QVERIFY(server.requestsTo(kBuscar).isEmpty());
        QVERIFY(server.requestsTo(kReverso).isEmpty());
    }

    void inicioConPuntoSinDireccion_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<int>("reversas");
        QTest::newRow("sin direccion") << 19.43 << -99.14 << QString() << 1;
        QTest::newRow("con direccion") << 19.43 << -99.14 << QStringLiteral("Guardada") << 0;
        // A zero in either coordinate means there is no point, even when the other is valid, so
        // nothing is selected or looked up.
        QTest::newRow("ecuador") << 0.0 << -99.14 << QString() << 0;
        QTest::newRow("meridiano") << 19.43 << 0.0 << QString() << 0;
    }
    void inicioConPuntoSinDireccion() {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, direccion);
        QFETCH(int, reversas);
        Picker p(lat, lon, direccion);
        // A point exists in the row that expects a lookup and in the one with a saved address; the
        // two rows with a zero have neither.
        QCOMPARE(p.picker->seleccionado(), reversas == 1 || !direccion.isEmpty());
        // The first-frame step has run: a lookup it started would be marked at once.
        QApplication::processEvents();
        // By now the lookup may still be running or may already have reached the server, so either
        // sign counts. For rows expecting none, both must be absent.
        QCOMPARE(p.picker->resolviendo() || server.count(kReverso) > 0, reversas == 1);
        QTRY_COMPARE(server.count(kReverso), reversas);
        if (reversas)
            QTRY_COMPARE(p.direccion->text(), QStringLiteral("Calle 5, Centro"));
        else
            QCOMPARE(p.direccion->text(), direccion);
    }
};

BOTICEL_PRUEBA_MAIN(TestUbicacionMapaPicker)
#include "test_ubicacion_mapa_picker.moc"
