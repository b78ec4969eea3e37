// The sample pharmacy's settings modules, asked directly: a save replaces
// the module and later reads give it back, without the pharmacy and the
// acting user; a module never saved keeps its sample answer. The logo's
// background removal returns the picture it was sent, and the pharmacy
// record carries inventory rules.

#include "support/servidor_demo.h"

#include "support/imagen_prueba.h"
#include "support/json_compare.h"

#include <QTest>

namespace {

RecordedRequest peticion(const QByteArray &metodo, const QString &ruta, const QByteArray &token,
                         const Json &cuerpo = nullptr) {
    RecordedRequest r;
    r.method = metodo;
    r.path = ruta;
    r.rawPath = ruta.toUtf8();
    if (!token.isEmpty())
        r.headers.append({"Authorization", "Bearer " + token});
    if (!cuerpo.is_null())
        r.body = QByteArray::fromStdString(cuerpo.dump());
    return r;
}

RecordedRequest subida(const QByteArray &token, const QByteArray &bytes) {
    RecordedRequest r = peticion("POST", QStringLiteral("/api/logos/quitar-fondo"), token);
    r.headers.append({QByteArray("Content-Type"), QByteArray("multipart/form-data; boundary=\"limite\"")});
    r.body = "--limite\r\nContent-Disposition: form-data; name=\"farmacia_id\"\r\n\r\n1\r\n"
             "--limite\r\nContent-Disposition: form-data; name=\"imagen\"; filename=\"marca.png\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n" +
             bytes + "\r\n--limite--\r\n";
    return r;
}

Json cuerpoDe(const ScriptedReply &r) {
    return Json::parse(r.body.toStdString(), nullptr, false);
}

} // namespace

class TestServidorDemoAjustes final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void modulesSavedAndReadBack() {
        ServidorDemo demo(server);
        const Json login = cuerpoDe(demo.responder(
            peticion("POST", QStringLiteral("/api/login"), {}, Json{{"usuario", "admin"}, {"password", "admin123"}})));
        const QByteArray token = QByteArray::fromStdString(login["token"].get<std::string>());
        const QString impuestos = QStringLiteral("/api/configuracion/modulo/impuestos/1");

        QCOMPARE(demo.responder(peticion("GET", impuestos, {})).status, 401);
        QCOMPARE(cuerpoDe(demo.responder(peticion("GET", impuestos, token)))["data"], Json::object());
        const Json guardado{{"aplicar_impuestos", false}, {"porcentaje_general", 8.0}};
        Json enviado = guardado;
        enviado["farmacia_id"] = 1;
        enviado["usuario_id"] = 1;
        enviado["usuario_nombre"] = "Ana";
        enviado["usuario_rol"] = "admin";
        const ScriptedReply guardar = demo.responder(peticion("POST", impuestos, token, enviado));
        QCOMPARE(guardar.status, 200);
        QCOMPARE(cuerpoDe(guardar)["data"], guardado);
        QCOMPARE(cuerpoDe(demo.responder(peticion("GET", impuestos, token)))["data"], guardado);

        // Another module keeps its sample answer; another pharmacy has none.
        const Json impresoras =
            cuerpoDe(demo.responder(peticion("GET", QStringLiteral("/api/configuracion/modulo/impresoras/1"), token)));
        QCOMPARE(impresoras["data"]["tamano_ticket"], Json("80mm"));
        QCOMPARE(
            demo.responder(peticion("POST", QStringLiteral("/api/configuracion/modulo/impuestos/2"), token, guardado))
                .status,
            404);
        QCOMPARE(demo.responder(peticion("POST", impuestos, token, Json::array({1}))).status, 400);
    }

    void logoAndInventoryRules() {
        ServidorDemo demo(server);
        const Json login = cuerpoDe(demo.responder(
            peticion("POST", QStringLiteral("/api/login"), {}, Json{{"usuario", "admin"}, {"password", "admin123"}})));
        const QByteArray token = QByteArray::fromStdString(login["token"].get<std::string>());

        const QByteArray imagen = pngPrueba(Qt::magenta);
        QCOMPARE(demo.responder(subida({}, imagen)).status, 401);
        const Json logo = cuerpoDe(demo.responder(subida(token, imagen)));
        QCOMPARE(logo["ok"], Json(true));
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(logo["logo_base64"].get<std::string>())), imagen);
        QCOMPARE(logo["logo_nombre"], Json("marca.png"));
        const ScriptedReply roto = demo.responder(subida(token, "no es una imagen"));
        QCOMPARE(roto.status, 400);
        QCOMPARE(cuerpoDe(roto)["ok"], Json(false));

        const Json registro =
            cuerpoDe(demo.responder(peticion("GET", QStringLiteral("/api/configuracion/farmacia"), token)));
        QCOMPARE(registro["configuracion"]["stock_minimo_defecto"], Json(8));
        QCOMPARE(registro["configuracion"]["alertas_caducidad"], Json(true));
    }
};

QTEST_GUILESS_MAIN(TestServidorDemoAjustes)
#include "test_servidor_demo_ajustes.moc"
