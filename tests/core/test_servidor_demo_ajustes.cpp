// The sample pharmacy's settings modules, asked directly: a save replaces
// the module and later reads give it back, without the pharmacy and the
// acting user; a module never saved keeps its sample answer. The logo's
// background removal returns the picture it was sent, and the pharmacy
// record carries inventory rules.

#include "support/demo_firmado.h"
#include "support/imagen_prueba.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTest>

namespace {

using demoprueba::cuerpoDe;
using demoprueba::peticion;

// Builds the upload form by hand. An empty token stands for a caller who is not signed in. The
// file name marca.png is fixed here because the reply is later expected to give it back as
// logo_nombre.
RecordedRequest subida(const QByteArray &token, const QByteArray &bytes) {
    RecordedRequest r = peticion("POST", QStringLiteral("/api/logos/quitar-fondo"), nullptr, token);
    r.headers.append({QByteArray("Content-Type"), QByteArray("multipart/form-data; boundary=\"limite\"")});
    // The boundary is quoted in the header but bare in the body, where two dashes precede it and
    // two more close the form. The CRLF after the bytes belongs to the closing delimiter, not to
    // the picture, so the picture can come back byte for byte.
    r.body = "--limite\r\nContent-Disposition: form-data; name=\"farmacia_id\"\r\n\r\n1\r\n"
             "--limite\r\nContent-Disposition: form-data; name=\"imagen\"; filename=\"marca.png\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n" +
             bytes + "\r\n--limite--\r\n";
    return r;
}

} // namespace

class TestServidorDemoAjustes final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void modulesSavedAndReadBack() {
        demoprueba::Firmado sesion(server);
        const QString impuestos = QStringLiteral("/api/configuracion/modulo/impuestos/1");

        // Sent straight to the demo without a token, so it is refused; the session's own calls
        // below get through on the same path.
        QCOMPARE(sesion.demo.responder(peticion("GET", impuestos)).status, 401);
        // Has to run before the save: a module with no sample answer reads as an empty object, not
        // as an error.
        QCOMPARE(sesion.leer("GET", impuestos)["data"], Json::object());
        const Json guardado{{"aplicar_impuestos", false}, {"porcentaje_general", 8.0}};
        // The identity keys go on a copy, so guardado stays the exact value expected back. Both
        // comparisons below take the whole object, and one leftover key such as usuario_rol would
        // fail them.
        Json enviado = guardado;
        enviado["farmacia_id"] = 1;
        enviado["usuario_id"] = 1;
        enviado["usuario_nombre"] = "Ana";
        enviado["usuario_rol"] = "admin";
        const ScriptedReply guardar = sesion.pedir("POST", impuestos, enviado);
        QCOMPARE(guardar.status, 200);
        QCOMPARE(cuerpoDe(guardar)["data"], guardado);
        QCOMPARE(sesion.leer("GET", impuestos)["data"], guardado);

        // Another module keeps its sample answer; another pharmacy has none.
        const Json impresoras = sesion.leer("GET", QStringLiteral("/api/configuracion/modulo/impresoras/1"));
        QCOMPARE(impresoras["data"]["tamano_ticket"], Json("80mm"));
        // The body is the valid one, so only the pharmacy number in the path can cause the 404.
        // The next check turns this round: a valid path with an array where an object is expected
        // gives 400.
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/configuracion/modulo/impuestos/2"), guardado).status, 404);
        QCOMPARE(sesion.pedir("POST", impuestos, Json::array({1})).status, 400);
    }

    void logoAndInventoryRules() {
        demoprueba::Firmado sesion(server);
        ServidorDemo &demo = sesion.demo;
        const QByteArray &token = sesion.token;

        const QByteArray imagen = pngPrueba(Qt::magenta);
        QCOMPARE(demo.responder(subida({}, imagen)).status, 401);
        const Json logo = cuerpoDe(demo.responder(subida(token, imagen)));
        QCOMPARE(logo["ok"], Json(true));
        // Compares the decoded bytes, not the pixels, so even a lossless re-encoding of the
        // picture would fail.
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(logo["logo_base64"].get<std::string>())), imagen);
        QCOMPARE(logo["logo_nombre"], Json("marca.png"));
        // Same form and a valid token, with plain text in the image part: the 400 comes from the
        // content alone, and the body still carries ok as false.
        const ScriptedReply roto = demo.responder(subida(token, "no es una imagen"));
        QCOMPARE(roto.status, 400);
        QCOMPARE(cuerpoDe(roto)["ok"], Json(false));

        const Json registro = sesion.leer("GET", QStringLiteral("/api/configuracion/farmacia"));
        QCOMPARE(registro["configuracion"]["stock_minimo_defecto"], Json(8));
        QCOMPARE(registro["configuracion"]["alertas_caducidad"], Json(true));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoAjustes)
#include "test_servidor_demo_ajustes.moc"
