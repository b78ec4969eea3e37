// The sample pharmacy's prescriptions (listed, typed by hand, a picture
// "analysed" into a new one), the customer product requests, the pharmacy
// configuration record (a write keeps the keys it does not carry) and a
// small geocoding service for the map location picker.

#include "support/servidor_demo.h"
#include "support/servidor_demo_fechas.h"
#include "support/servidor_demo_respuestas.h"

#include "core/lectores.h"

#include <QDateTime>

namespace {

using demo::ok;
using demo::rechazo;

// Serves prescriptions, product requests and the pharmacy settings from JSON held in memory, and
// place searches from a fixed table. responderRecetas matches path and method, changes _recetas,
// _productosSolicitados or _configuracion, and replies with the record as stored. Typed and
// photographed prescriptions share the counter _ultimoIdReceta and both go to the front of the
// list. geocodificacionDemo is independent of that state: it reads kLugares and nothing else.
QString haceMinutos(int minutos) {
    return demo::haceMinutos(minutos, QLatin1Char(' '));
}

// One row of the place table, with its position in decimal degrees. The name serves both as the
// text that is searched and as the "display_name" of the reply.
struct Lugar {
    const char *nombre;
    double lat;
    double lon;
};

// A few places of the pharmacy's city; a search matches their names.
const Lugar kLugares[] = {
    {"Av. Juarez 100, Centro, Cuauhtemoc, Ciudad de Mexico, 06000, Mexico", 19.4352, -99.1412},
    {"Calle Madero 20, Centro, Cuauhtemoc, Ciudad de Mexico, 06000, Mexico", 19.4340, -99.1370},
    {"Av. Insurgentes Norte 500, Ciudad de Mexico, 06600, Mexico", 19.4560, -99.1450},
    {"Juarez, Cuauhtemoc, Ciudad de Mexico, 06600, Mexico", 19.4270, -99.1580},
};

// Applied to the search text and to the place names alike, so that both are compared in the same
// form.
QString normal(QString texto) {
    return lectores::_normalizarTextoPc(texto);
}

} // namespace

// The more recent prescription comes first, the same order that later inserts keep. Ids 1 and 2
// are taken here, so _ultimoIdReceta has to stand at 2 or more before the first new prescription
// for ids to stay unique.
Json ServidorDemo::recetasIniciales() {
    return Json::array({Json{{"id", 1},
                             {"folio", "RX-0107"},
                             {"paciente", "Maria Lopez"},
                             {"medico", "Dra. Elena Torres"},
                             {"notas", "Amoxicilina 500 mg cada 8 horas por 7 dias"},
                             {"estado", "pendiente"},
                             {"fecha", haceMinutos(40)},
                             {"farmacia_id", farmaciaId}},
                        Json{{"id", 2},
                             {"folio", "RX-0106"},
                             {"paciente", "Jorge Ramirez"},
                             {"estado", "surtida"},
                             {"fecha", haceMinutos(200)},
                             {"farmacia_id", farmaciaId}}});
}

// The starting values of the settings; a later POST lays its own keys over them one by one.
Json ServidorDemo::configuracionInicial() {
    return Json{{"nombre_farmacia", nombreFarmacia()},
                {"direccion", "Av. Juarez 100, Centro"},
                {"telefono", "5550001111"},
                {"mensaje_ticket", "Gracias por su compra"},
                {"alertas_stock_bajo", true},
                {"stock_minimo_defecto", 8},
                {"alertas_caducidad", true},
                {"dias_alerta_caducidad", 45},
                {"dias_alerta_critica", 10},
                {"permitir_venta_sin_stock", false},
                {"registrar_movimientos", true},
                {"pedir_lote", true},
                {"pedir_caducidad", true},
                {"ubicacion_defecto", "Mostrador"},
                {"farmacia_id", farmaciaId}};
}

// Replies carry the bare list or object, without the wrapping that ok() gives the pharmacy's
// routes. Paths other than the two handled here return an empty optional.
std::optional<ScriptedReply> ServidorDemo::geocodificacionDemo(const RecordedRequest &peticion) {
    if (peticion.path == QLatin1String("/geo/search")) {
        // The country is cut from the search because a name must contain the whole remaining text
        // in one piece. A search that normalises to "juarez mexico" becomes "juarez", which the
        // first and the last place contain. The leading space in the pattern means that "mexico"
        // alone is kept.
        const QString buscado = normal(peticion.queryValue(QStringLiteral("q"))).remove(QStringLiteral(" mexico"));
        Json lista = Json::array();
        // An empty search has to be excluded by hand, since every string contains the empty one
        // and all places would match. Coordinates are sent as text with seven decimals: 19.4352
        // goes out as "19.4352000".
        for (const Lugar &l : kLugares)
            if (!buscado.isEmpty() && normal(QString::fromUtf8(l.nombre)).contains(buscado))
                lista.push_back({{"lat", QString::number(l.lat, 'f', 7)},
                                 {"lon", QString::number(l.lon, 'f', 7)},
                                 {"display_name", l.nombre}});
        return ScriptedReply::json(lista);
    }
    if (peticion.path == QLatin1String("/geo/reverse")) {
        const double lat = peticion.queryValue(QStringLiteral("lat")).toDouble();
        const double lon = peticion.queryValue(QStringLiteral("lon")).toDouble();
        // Starting from the first row means there is always a name to return, which needs the
        // table to have at least one place.
        const Lugar *cercano = &kLugares[0];
        double mejor = 1e9;
        for (const Lugar &l : kLugares) {
            // The squared difference in degrees is enough to rank places, so no root is taken. For
            // 19.4345, -99.1380 Calle Madero scores about 0.00000125 and Av. Juarez 100 about
            // 0.0000107, so Madero wins. On a tie the earlier row stays.
            const double d = (l.lat - lat) * (l.lat - lat) + (l.lon - lon) * (l.lon - lon);
            if (d < mejor) {
                mejor = d;
                cercano = &l;
            }
        }
        // The coordinates returned are those asked for, not those of the place found; just the
        // name comes from the table.
        return ScriptedReply::json(Json{{"lat", QString::number(lat, 'f', 7)},
                                        {"lon", QString::number(lon, 'f', 7)},
                                        {"display_name", cercano->nombre}});
    }
    return std::nullopt;
}

// The prescription list and the settings can be read with any method; the routes that create a
// record need POST.
std::optional<ScriptedReply> ServidorDemo::responderRecetas(const RecordedRequest &peticion, qint64 quien) {
    const QString ruta = peticion.path;
    const QByteArray metodo = peticion.method.toUpper();
    if (ruta == QLatin1String("/api/recetas/listar"))
        return ok({{"recetas", _recetas}});
    if (ruta == QLatin1String("/api/recetas/guardar") && metodo == "POST") {
        const Json cuerpo = peticion.json();
        Json receta = Json::object();
        // Just these four keys are copied from the body, so a client cannot set the id, the state
        // or the date. The route always adds a prescription, even if the body carries an id.
        for (const char *clave : {"paciente", "medico", "folio", "notas"})
            receta[clave] = lectores::_texto(json::campo(cuerpo, clave));
        // A doctor's name alone is not enough to save.
        if (receta["paciente"] == "" && receta["folio"] == "" && receta["notas"] == "")
            return rechazo("La receta necesita paciente, folio o notas", 400);
        // The counter moves after the check, so a refused prescription uses up no number.
        receta["id"] = ++_ultimoIdReceta;
        receta["estado"] = "pendiente";
        receta["fecha"] = haceMinutos(0);
        receta["usuario_id"] = quien;
        receta["farmacia_id"] = farmaciaId;
        _recetas.insert(_recetas.begin(), receta);
        return ok({{"receta", receta}});
    }
    if (ruta == QLatin1String("/api/recetas/analizar") && metodo == "POST") {
        // Looks for the form field's name in the raw body. The picture itself is not read, so the
        // prescription below has the same patient, doctor and notes for any image.
        if (!peticion.body.contains("name=\"imagen\""))
            return rechazo("Falta la imagen de la receta", 400);
        const qint64 id = ++_ultimoIdReceta;
        // The folio comes from the id, so id 3 gives "RX-103".
        Json receta{{"id", id},
                    {"folio", "RX-" + std::to_string(100 + id)},
                    {"paciente", "Paciente de la foto"},
                    {"medico", "Dr. Luis Herrera"},
                    {"notas", "Paracetamol 500 mg cada 8 horas; Loratadina 10 mg cada 24 horas"},
                    {"estado", "pendiente"},
                    {"fecha", haceMinutos(0)},
                    {"usuario_id", quien},
                    {"farmacia_id", farmaciaId}};
        _recetas.insert(_recetas.begin(), receta);
        return ok({{"receta", receta}});
    }
    if (ruta == QLatin1String("/api/productos-solicitados/registrar") && metodo == "POST") {
        // The body is stored whole, including keys this code does not know; the id and date set
        // below replace any that came with it.
        Json solicitud = peticion.json();
        if (lectores::_texto(json::campo(solicitud, "nombre_producto")).isEmpty())
            return rechazo("El nombre del producto es obligatorio", 400);
        // Counting works as an id because this route appends and removes nothing: the first
        // request gets 1, the next 2.
        solicitud["id"] = static_cast<qint64>(_productosSolicitados.size()) + 1;
        solicitud["fecha"] = haceMinutos(0);
        _productosSolicitados.push_back(solicitud);
        return ok({{"solicitud", solicitud}});
    }
    if (ruta == QLatin1String("/api/configuracion/farmacia")) {
        if (metodo == "POST") {
            const Json cuerpo = peticion.json();
            // A body that is not an object changes nothing, and the reply still carries the
            // current settings. The two user keys travel with the request and are kept out of the
            // stored record.
            if (cuerpo.is_object())
                for (auto it = cuerpo.begin(); it != cuerpo.end(); ++it)
                    if (it.key() != "usuario_id" && it.key() != "propietario_usuario_id")
                        _configuracion[it.key()] = it.value();
            return ok({{"configuracion", _configuracion}});
        }
        return ok({{"configuracion", _configuracion}});
    }
    return std::nullopt;
}
