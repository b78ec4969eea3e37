/*
 * Answers requests as a pharmacy's server would, from records held in memory. The constructor
 * fills the lists from the builder functions and last registers responder as the server's
 * fallback, so a request over the network and a direct call take the same path. responder turns
 * the bearer token into a user id, answers some routes without one, refuses the others with 401,
 * then offers the request to groups of routes in a fixed order until one replies. login and
 * verificarPin issue the tokens that _tokens maps to user ids. What a request changes stays in the
 * members and shows in later replies.
 */
#include "support/servidor_demo.h"
#include "support/servidor_demo_fechas.h"

#include "core/lectores.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace {

const QString kTexto401 = QStringLiteral("Token invalido o expirado");
// A made-up desktop client id: the trial goes as far as opening the browser,
// where Google refuses it.
const char *const kClientIdGoogleDemo = "cliente-demo-boticel-pc.apps.googleusercontent.com";

// Starts from "ok": true and then assigns each field, so a repeated key keeps its last value and
// an "ok" among campos would replace the first one. The keys are copied into the Json, so the
// pointers need to live only for the call.
Json respuesta(std::initializer_list<std::pair<const char *, Json>> campos) {
    Json r{{"ok", true}};
    for (const auto &[clave, valor] : campos)
        r[clave] = valor;
    return r;
}

QString fechaHace(int minutos) {
    return demo::haceMinutos(minutos);
}

// Counted from the demo clock's today, so a product built with 20 days is always 20 days from
// expiring, whatever day the program starts.
QString fechaEnDias(int dias) {
    return demo::ahora().date().addDays(dias).toString(QStringLiteral("yyyy-MM-dd"));
}

// The role decides the rights here: both roles get the four of the first loop, and the second loop
// gives its eight to "admin" alone. The password and PIN of `u` are left out of the record; the
// constructor keeps them in _claves and _pins.
Json registroUsuario(const ServidorDemo::Usuario &u) {
    const bool admin = u.rol == QLatin1String("admin");
    Json r{
        {"id", u.id},
        {"nombre", u.nombre},
        {"usuario", u.usuario},
        {"correo", u.correo},
        {"rol", u.rol},
        {"activo", true},
        {"farmacia_id", ServidorDemo::farmaciaId},
        {"tenant_id", ServidorDemo::farmaciaId},
        {"sucursal_id", 1},
        {"farmacia_nombre", ServidorDemo::nombreFarmacia()},
        {"configuracion_inicial_completa", true},
        {"es_propietario_farmacia", admin},
        {"puede_configuracion", admin},
        {"puede_gestionar_usuarios", admin},
    };
    for (const char *permiso : {"puede_vender", "puede_corte_caja", "puede_ver_clientes", "puede_ver_inventario"})
        r[permiso] = true;
    for (const char *permiso :
         {"puede_ver_reportes", "puede_agregar_stock", "puede_editar_productos", "puede_borrar_productos",
          "puede_entrada_proveedor", "puede_ver_proveedores", "puede_ver_movimientos", "puede_agregar_ia"})
        r[permiso] = admin;
    return r;
}

// The purchase price is derived as 60 % of the sale price (35.5 gives 21.3), and the minimum stock
// is 10 for all, so a row with 6 pieces counts as low. diasCaducidad is days from today, not a
// date.
Json producto(qint64 id, const char *codigo, const char *nombre, double precio, int existencia, int sucursal,
              int diasCaducidad, const char *categoria, const char *principio) {
    return Json{
        {"id", id},
        {"codigo", codigo},
        {"codigo_barras", codigo},
        {"nombre", nombre},
        {"principio_activo", principio},
        {"categoria", categoria},
        {"laboratorio", "Genericos Demo"},
        {"precio_venta", precio},
        {"precio_compra", precio * 0.6},
        {"existencia", existencia},
        {"stock_minimo", 10},
        {"caducidad", fechaEnDias(diasCaducidad)},
        {"farmacia_id", ServidorDemo::farmaciaId},
        {"sucursal_id", sucursal},
    };
}

// The one product picture of the sample: a small green square.
constexpr char kRutaFoto[] = "/uploads/productos/suero-oral.png";
// The bytes include zeros, so the length has to come from sizeof less the closing null, as
// responder does; strlen would stop at the first zero.
constexpr char kFotoPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x10\x08\x02"
    "\x00\x00\x00\x90\x91\x68\x36\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda\x63\x60\x9d\x96\x49\x12\x62\x18\xd5"
    "\x30\xaa\x61\xf8\x6a\x00\x00\xd6\x53\x04\x10\x24\xd6\xd3\xff\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

// Works on its own copy of the product. The path stored is the one responder compares with, so a
// picture at another path would need its own answer there.
Json conFoto(Json producto) {
    producto["imagen"] = kRutaFoto;
    return producto;
}

// Entered through the assistant.
Json conIa(Json producto) {
    producto["fuente"] = "ia";
    return producto;
}

// Entered through the assistant and still waiting for a person to confirm
// whether it is a controlled medicine.
Json pendienteDeValidar(Json producto, const char *coincidencia) {
    producto["pendiente_validacion_ia"] = true;
    producto["controlado_coincidencia"] = coincidencia;
    return producto;
}

// The rows of one branch; zero or a negative number means branch 1. The same id appears under
// several branches (1 and 4 in branches 1 and 2; 2 and 3 in branches 1 and 3), so a row is
// identified by id and sucursal_id together.
Json productos(int sucursal) {
    Json todos = Json::array({
        producto(1, "7501000000017", "Paracetamol 500 mg 10 tabletas", 35.5, 42, 1, 240, "Analgesicos", "paracetamol"),
        producto(2, "7501000000024", "Ibuprofeno 400 mg 10 tabletas", 48.0, 6, 1, 300, "Analgesicos", "ibuprofeno"),
        producto(3, "7501000000031", "Loratadina 10 mg 10 tabletas", 52.0, 0, 1, 20, "Antihistaminicos", "loratadina"),
        conFoto(producto(4, "7501000000048", "Suero oral 500 ml", 22.0, 60, 1, 400, "Hidratacion", "electrolitos")),
        pendienteDeValidar(conIa(producto(5, "7501000000055", "Omeprazol 20 mg 14 capsulas", 64.0, 18, 1, 150,
                                          "Gastrointestinal", "omeprazol")),
                           "Sin sustancia controlada detectada"),
        producto(1, "7501000000017", "Paracetamol 500 mg 10 tabletas", 35.5, 12, 2, 240, "Analgesicos", "paracetamol"),
        conFoto(producto(4, "7501000000048", "Suero oral 500 ml", 22.0, 25, 2, 400, "Hidratacion", "electrolitos")),
        producto(2, "7501000000024", "Ibuprofeno 400 mg 10 tabletas", 48.0, 30, 3, 300, "Analgesicos", "ibuprofeno"),
        producto(3, "7501000000031", "Loratadina 10 mg 10 tabletas", 52.0, 14, 3, 20, "Antihistaminicos", "loratadina"),
    });
    Json filas = Json::array();
    for (const Json &p : todos) {
        // get<int> throws on a value that is not a number, so each row needs a numeric
        // sucursal_id.
        if (json::campo(p, "sucursal_id").get<int>() == (sucursal > 0 ? sucursal : 1))
            filas.push_back(p);
    }
    return filas;
}

// Joins the rows of the three branches into the list the server keeps: 5, 2 and 2 rows, 9 in all.
// A product added to productos under a fourth branch would not reach it until the loop names that
// branch too.
Json todosLosProductos() {
    Json todos = Json::array();
    for (const int sucursal : {1, 2, 3}) {
        // The array productos returns lives until the loop ends, so its rows can be moved out
        // instead of copied.
        for (Json &p : productos(sucursal))
            todos.push_back(std::move(p));
    }
    return todos;
}

// A completed sale of one product line, made `hace` minutes ago at branch 1. The total is given
// apart from quantity and price, and the caller keeps them in step: sale 104 is 2 at 52.0, total
// 104.0. The cost is 60 % of the total, the same share producto uses, here 62.4.
Json venta(qint64 id, int hace, double total, const char *metodo, const ServidorDemo::Usuario &quien,
           const char *producto, int cantidad, double precio) {
    return Json{
        {"id", id},
        {"folio", "V-" + std::to_string(id)},
        {"fecha", fechaHace(hace)},
        {"total", total},
        {"costo_total", total * 0.6},
        {"metodo_pago", metodo},
        {"estado", "completada"},
        {"usuario_id", quien.id},
        {"usuario_nombre", quien.nombre},
        {"sucursal_id", 1},
        {"sucursal_nombre", "Matriz Centro"},
        {"cliente_id", 0},
        {"cliente_nombre", "Cliente general"},
        {"farmacia_id", ServidorDemo::farmaciaId},
        {"productos", Json::array({Json{{"nombre", producto},
                                        {"cantidad", cantidad},
                                        {"precio_unitario", precio},
                                        {"subtotal", cantidad * precio}}})},
    };
}

// Listed newest first: the minutes grow from 25 to 250 while the ids fall from 104 to 100. The
// four completed sales add up to 267.0: 115.0 in cash, 104.0 by card and 48.0 by transfer. Names
// and prices repeat those in productos, so a change there has to be made here too.
Json ventas() {
    const auto &caja = ServidorDemo::cajero();
    const auto &admin = ServidorDemo::administrador();
    Json lista = Json::array({
        venta(104, 25, 104.0, "tarjeta", caja, "Loratadina 10 mg 10 tabletas", 2, 52.0),
        venta(103, 95, 44.0, "efectivo", caja, "Suero oral 500 ml", 2, 22.0),
        venta(102, 180, 48.0, "transferencia", admin, "Ibuprofeno 400 mg 10 tabletas", 1, 48.0),
        venta(101, 240, 71.0, "efectivo", caja, "Paracetamol 500 mg 10 tabletas", 2, 35.5),
    });
    // Cancelled: it stays in the history and out of today's figures.
    Json cancelada = venta(100, 250, 52.0, "tarjeta", caja, "Loratadina 10 mg 10 tabletas", 1, 52.0);
    // venta marks each sale "completada", so the state is overwritten and the separate flag set
    // with it; the two have to agree.
    cancelada["estado"] = "cancelada";
    cancelada["cancelada"] = true;
    cancelada["cancelacion_motivo"] = "Cobro duplicado";
    lista.push_back(std::move(cancelada));
    return lista;
}

// Customers keep their address under "email", where users have "correo". The list of fields copied
// by /api/clientes/guardar uses "email" too, so seeded and added customers read alike.
Json clientes() {
    auto cliente = [](qint64 id, const char *nombre, const char *telefono, const char *correo) {
        return Json{{"id", id},
                    {"nombre", nombre},
                    {"telefono", telefono},
                    {"email", correo},
                    {"farmacia_id", ServidorDemo::farmaciaId}};
    };
    return Json::array({cliente(1, "Maria Lopez", "5512345678", "maria.lopez@example.com"),
                        cliente(2, "Jorge Ramirez", "5598765432", "jorge.ramirez@example.com"),
                        cliente(3, "Clinica San Jose", "5544556677", "compras@clinica.example.com")});
}

// Branch 3 carries no latitud or longitud at all, so whoever reads this list has to cope with a
// branch without coordinates. The name of branch 1 is repeated in venta.
Json sucursales() {
    return Json::array({
        Json{{"id", 1},
             {"nombre", "Matriz Centro"},
             {"direccion", "Av. Juarez 100, Centro"},
             {"latitud", 19.432608},
             {"longitud", -99.133209},
             {"activa", true},
             {"matriz", true},
             {"farmacia_id", ServidorDemo::farmaciaId}},
        Json{{"id", 2},
             {"nombre", "Sucursal Norte"},
             {"direccion", "Calle Norte 45"},
             {"latitud", 19.4969},
             {"longitud", -99.1276},
             {"activa", true},
             {"matriz", false},
             {"farmacia_id", ServidorDemo::farmaciaId}},
        Json{{"id", 3},
             {"nombre", "Sucursal Sur"},
             {"direccion", "Av. Sur 210"},
             {"activa", true},
             {"matriz", false},
             {"farmacia_id", ServidorDemo::farmaciaId}},
    });
}

// The texts repeat figures from productos: 6 pieces of ibuprofen and 20 days left for loratadine,
// both in branch 1. They are plain text, so they do not follow later changes of stock.
Json avisosIniciales() {
    auto aviso = [](qint64 id, const char *titulo, const char *mensaje, const char *tipo, int hace) {
        return Json{{"id", id},
                    {"titulo", titulo},
                    {"mensaje", mensaje},
                    {"tipo", tipo},
                    {"leida", false},
                    {"fecha", fechaHace(hace)},
                    {"farmacia_id", ServidorDemo::farmaciaId}};
    };
    return Json::array({
        aviso(1, "Stock bajo", "Ibuprofeno 400 mg 10 tabletas tiene 6 piezas.", "stock_bajo", 30),
        aviso(2, "Nueva sesion", "Luis Caja inicio sesion en la PC de mostrador.", "sesion", 60),
        aviso(3, "Caducidad proxima", "Loratadina 10 mg 10 tabletas caduca en 20 dias.", "caducidad", 90),
    });
}

// Copies the unread notices and leaves the stored list whole, so a notice marked as read drops out
// of the next answer but is still kept. get<bool> throws on another type, so "leida" must be a
// boolean in each notice.
Json avisosSinLeer(const Json &avisos) {
    Json filas = Json::array();
    for (const Json &aviso : avisos) {
        if (!json::campo(aviso, "leida").get<bool>())
            filas.push_back(aviso);
    }
    return filas;
}

ScriptedReply contestar(const Json &cuerpo, int status = 200) {
    return ScriptedReply::json(cuerpo, status);
}

// Keeps a record made of the body's name and `claves` under the next id, and
// answers it as the server does ("cliente_id" and "cliente", for instance).
ScriptedReply registrarAlta(Json &lista, const Json &cuerpo, std::initializer_list<const char *> claves,
                            const std::string &tipo, const char *sinNombre) {
    // An empty name is refused with 400 before the list is touched, so a refused request uses up
    // no id.
    const QString nombre = lectores::_texto(json::campo(cuerpo, "nombre"));
    if (nombre.isEmpty())
        return contestar(Json{{"ok", false}, {"error", sinNombre}}, 400);
    // The next id is one above the highest in the list, not the number of rows: customers 1, 2 and
    // 3 give 4, and an empty list gives 1.
    qint64 mayor = 0;
    for (const Json &fila : lista)
        mayor = std::max(mayor, lectores::_entero(json::campo(fila, "id")));
    Json registro{{"id", mayor + 1}, {"nombre", nombre}};
    // Fields of the body outside `claves` are dropped. An "id" sent by the caller is among them,
    // so each accepted call adds a row and replaces none.
    for (const char *clave : claves)
        registro[clave] = json::campo(cuerpo, clave);
    registro["farmacia_id"] = ServidorDemo::farmaciaId;
    lista.push_back(registro);
    // The strings behind both c_str() calls last until the end of this statement, and respuesta
    // has copied the keys by then. Splitting the statement would need named strings that outlive
    // the call.
    return contestar(respuesta({{(tipo + "_id").c_str(), registro["id"]}, {tipo.c_str(), registro}}));
}

// Routes that answer without a session. The whole path has to match, so a longer path under one of
// these still needs a token. Being listed only lifts the 401: the route must still be answered
// further on in responder.
bool esPublica(const QString &ruta) {
    for (const char *publica : {"/api/health", "/api/config/public", "/api/login", "/api/logout",
                                "/api/usuarios/pin/verificar", "/api/usuarios/seleccion"}) {
        if (ruta == QLatin1String(publica))
            return true;
    }
    return false;
}

} // namespace

// Built at the first call and kept until the program ends, so references and pointers to it stay
// valid. The id keys this user's entry in _pins and _claves, and has to differ from the cashier's.
const ServidorDemo::Usuario &ServidorDemo::administrador() {
    static const Usuario u{1,
                           QStringLiteral("Ana Torres"),
                           QStringLiteral("admin"),
                           QStringLiteral("admin@demo.boticel.mx"),
                           QStringLiteral("admin123"),
                           QStringLiteral("1234"),
                           QStringLiteral("admin")};
    return u;
}

const ServidorDemo::Usuario &ServidorDemo::cajero() {
    static const Usuario u{2,
                           QStringLiteral("Luis Caja"),
                           QStringLiteral("cajero"),
                           QStringLiteral("cajero@demo.boticel.mx"),
                           QStringLiteral("cajero123"),
                           QStringLiteral("5678"),
                           QStringLiteral("cajero")};
    return u;
}

// Gives code outside this source file the record that registroUsuario builds, which is local to
// it.
Json ServidorDemo::registroUsuarioDemo(const Usuario &u) {
    return registroUsuario(u);
}

QString ServidorDemo::nombreFarmacia() {
    return QStringLiteral("Farmacia Demo Centro");
}

// The fallback holds `this`, so the object must stay at the same address and outlive the requests
// the server passes to it. It is set last, when all the lists are ready.
ServidorDemo::ServidorDemo(StandInServer &server)
    : _clientes(clientes()), _sucursales(sucursales()), _productos(todosLosProductos()), _ventas(ventas()),
      _avisos(avisosIniciales()), _proveedores(proveedoresIniciales()), _recetas(recetasIniciales()),
      _configuracion(configuracionInicial()) {
    iniciarCompras();
    // Passwords and PINs are kept by user id, apart from the user records. A user without an entry
    // reads as an empty string here, which login and verificarPin refuse.
    for (const Usuario *u : {&administrador(), &cajero()}) {
        _pins.insert(u->id, u->pin);
        _claves.insert(u->id, u->password);
    }
    prepararMultisucursal();
    prepararRegistros();
    iniciarUsuarios();
    server.setFallback([this](const RecordedRequest &peticion) { return responder(peticion); });
}

// The id of the user a bearer token belongs to, or 0 for no session. The prefix has to be exactly
// "Bearer ", seven characters, which mid(7) cuts off.
qint64 ServidorDemo::usuarioDelToken(const QByteArray &autorizacion) const {
    if (!autorizacion.startsWith("Bearer "))
        return 0;
    // A token that was never issued, or was removed at logout, gives 0, and the method then
    // returns 0 whatever the lookup below finds.
    const qint64 id = _tokens.value(QString::fromUtf8(autorizacion.mid(7)).trimmed(), 0);
    // A user switched off has no session, whatever token it still holds.
    const Json *u = usuarioGuardado(id);
    return u && lectores::_bool(json::campo(*u, "activo"), true) ? id : 0;
}

// Drops the user's tokens and the session rows as well, so that the list of sessions shows none
// that can no longer ask for anything.
void ServidorDemo::cerrarSesionesDe(qint64 usuarioId) {
    // erase returns the next entry, so the iterator moves on by itself after a removal; advancing
    // it again would skip one.
    for (auto it = _tokens.begin(); it != _tokens.end();)
        it = it.value() == usuarioId ? _tokens.erase(it) : std::next(it);
    for (auto it = _sesionesDemo.begin(); it != _sesionesDemo.end();) {
        if (lectores::_entero(json::campo(*it, "usuario_id")) == usuarioId)
            it = _sesionesDemo.erase(it);
        else
            ++it;
    }
}

// Earlier tokens of the same user stay valid, so one user can be signed in several times. The id
// inside the text (as in "demo-2-...") is never read back here: _tokens decides whose token it is.
// _emitidos counts issues and does not go down at logout.
QString ServidorDemo::emitirToken(qint64 usuarioId) {
    ++_emitidos;
    const QString token = QStringLiteral("demo-") + QString::number(usuarioId) + QLatin1Char('-') +
                          QUuid::createUuid().toString(QUuid::WithoutBraces);
    _tokens.insert(token, usuarioId);
    return token;
}

// The first branch that matches answers, so the order of the branches is part of the behaviour. A
// branch that does not look at the method answers any method.
ScriptedReply ServidorDemo::responder(const RecordedRequest &peticion) {
    const QString ruta = peticion.path;
    // Upper case, so "post" matches the comparisons below. The helpers are given the request
    // itself, with its method as it was sent.
    const QByteArray metodo = peticion.method.toUpper();
    // 0 when there is no valid token. That is not refused yet, because the answers before the
    // session check do without one.
    const qint64 quien = usuarioDelToken(peticion.header("Authorization"));
    // Pictures are fetched without the session's token.
    if (ruta == QLatin1String(kRutaFoto) && metodo == "GET")
        return ScriptedReply::raw(200, QByteArray(kFotoPng, sizeof kFotoPng - 1), "image/png");
    // Map tiles, the global catalogue and geocoding come before the session check, so they are
    // answered with or without a token. Moved below it, they would give 401 to a request that
    // carries none.
    if (std::optional<ScriptedReply> tile = tileDemo(peticion))
        return *tile;
    if (std::optional<ScriptedReply> catalogo = catalogoGlobalDemo(peticion))
        return *catalogo;
    if (std::optional<ScriptedReply> lugar = geocodificacionDemo(peticion))
        return *lugar;
    // Past this line `quien` is a signed-in user, except on the routes esPublica lists, where it
    // can still be 0.
    if (!esPublica(ruta) && quien == 0)
        return contestar(Json{{"ok", false}, {"error", kTexto401}}, 401);

    if (ruta == QLatin1String("/api/health"))
        return contestar(respuesta({{"status", "ok"}}));
    if (ruta == QLatin1String("/api/config/public"))
        return contestar(respuesta({{"google_desktop_client_id", kClientIdGoogleDemo}}));
    if (ruta == QLatin1String("/api/login") && metodo == "POST")
        return login(peticion);
    if (ruta == QLatin1String("/api/logout")) {
        // The token is cut out just as usuarioDelToken does it, so that it matches the stored key.
        // Only this token goes; the user's others stay. Logging out without a token, or with one
        // already removed, also answers ok.
        const QByteArray autorizacion = peticion.header("Authorization");
        if (autorizacion.startsWith("Bearer "))
            _tokens.remove(QString::fromUtf8(autorizacion.mid(7)).trimmed());
        return contestar(respuesta({}));
    }
    if (ruta == QLatin1String("/api/me")) {
        // Read from the stored record at each request, so a change to the user shows at once,
        // without a new sign-in.
        const Json *u = usuarioGuardado(quien);
        return u ? contestar(respuesta({{"usuario", usuarioDeSesion(*u)}}))
                 : contestar(Json{{"ok", false}, {"error", kTexto401}}, 401);
    }
    // Asked before the PIN routes, so those are reached only when this helper leaves them
    // unanswered by returning nullopt.
    if (std::optional<ScriptedReply> usuariosApp = responderUsuarios(peticion, quien))
        return *usuariosApp;
    if (ruta == QLatin1String("/api/usuarios/pin/verificar") && metodo == "POST")
        return verificarPin(peticion);
    if (ruta == QLatin1String("/api/usuarios/pin/guardar") && metodo == "POST")
        return guardarPin(peticion, quien);
    if (ruta == QLatin1String("/api/usuarios/actividad"))
        return contestar(respuesta({}));
    if (ruta == QLatin1String("/api/sesiones/activas")) {
        // Whoever asks is shown as the one active session, last active at this moment, since
        // fechaHace(0) goes back no minutes.
        const Json sesion{{"id", "sesion-demo-1"},    {"usuario_id", quien},      {"usuario_nombre", nombreDe(quien)},
                          {"plataforma", "windows"},  {"tipo_dispositivo", "pc"}, {"ultima_actividad", fechaHace(0)},
                          {"farmacia_id", farmaciaId}};
        return contestar(respuesta({{"sesiones", Json::array({sesion})}}));
    }

    // Each helper returns nullopt for what it does not answer, and the first reply wins. The
    // routes written out further down are reached only when all of these decline, so a helper that
    // begins to answer one of them replaces that branch.
    if (std::optional<ScriptedReply> registros = responderRegistros(peticion, quien))
        return *registros;
    if (std::optional<ScriptedReply> caja = responderCaja(peticion, quien))
        return *caja;
    if (std::optional<ScriptedReply> cadena = responderCadena(peticion))
        return *cadena;
    if (std::optional<ScriptedReply> multisucursal = responderMultisucursal(peticion, quien))
        return *multisucursal;
    if (std::optional<ScriptedReply> compras = responderProveedores(peticion, quien))
        return *compras;
    if (std::optional<ScriptedReply> recetas = responderRecetas(peticion, quien))
        return *recetas;
    if (std::optional<ScriptedReply> ajustes = responderAjustes(peticion))
        return *ajustes;
    if (std::optional<ScriptedReply> asistente = responderAsistente(peticion, quien))
        return *asistente;

    // The dashboard's full load.
    if (ruta.startsWith(QLatin1String("/api/inicio/resumen-completo/"))) {
        // `hoy` is const, so operator[] cannot add a missing key: resumenHoy has to supply both
        // total_vendido and numero_ventas.
        const Json hoy = resumenHoy(quien);
        return contestar(respuesta(
            {{"resumen", Json{{"ventas_hoy", hoy["total_vendido"]}, {"tickets_hoy", hoy["numero_ventas"]}}}}));
    }
    if (std::optional<ScriptedReply> inventario = responderInventario(peticion))
        return *inventario;
    if (ruta == QLatin1String("/api/clientes/listar"))
        return contestar(respuesta({{"clientes", _clientes}}));
    if (ruta == QLatin1String("/api/clientes/guardar") && metodo == "POST")
        return registrarAlta(_clientes, peticion.json(),
                             {"telefono", "email", "direccion", "rfc", "credito_activo", "saldo_credito"}, "cliente",
                             "El nombre del cliente es obligatorio");
    if (ruta == QLatin1String("/api/ia/sugerencias-compra")) {
        const Json sugerencia{{"producto", "Ibuprofeno 400 mg 10 tabletas"},
                              {"cantidad_sugerida", 24},
                              {"motivo", "Existencia por debajo del minimo"},
                              {"farmacia_id", farmaciaId}};
        return contestar(respuesta({{"sugerencias", Json::array({sugerencia})}}));
    }
    if (ruta == QLatin1String("/api/imagenes-producto/pendientes"))
        return contestar(respuesta({{"imagenes", Json::array()}}));
    if (ruta == QLatin1String("/api/sucursales/listar")) {
        // Each branch with the count of the products it holds now.
        Json lista = _sucursales;
        // The counts go into a copy, so _sucursales never holds a figure that could grow old. A
        // branch just added has no products and shows 0.
        for (Json &s : lista) {
            const qint64 id = lectores::_entero(json::campo(s, "id"));
            qint64 cuantos = 0;
            for (const Json &p : _productos)
                cuantos += lectores::_entero(json::campo(p, "sucursal_id")) == id ? 1 : 0;
            s["total_productos"] = cuantos;
        }
        return contestar(respuesta({{"sucursales", lista}}));
    }
    if (ruta == QLatin1String("/api/sucursales/guardar") && metodo == "POST")
        return registrarAlta(_sucursales, peticion.json(),
                             {"telefono", "direccion", "encargado", "notas", "activa", "matriz"}, "sucursal",
                             "El nombre de la sucursal es obligatorio");
    if (ruta.startsWith(QLatin1String("/api/configuracion/modulo/"))) {
        // The leading slash makes part 0 empty, so in "/api/configuracion/modulo/impresoras/3"
        // part 4 is "impresoras"; the pharmacy id after it is not looked at. A module other than
        // the printers answers an empty object, not a 404.
        const QString modulo = ruta.section(QLatin1Char('/'), 4, 4);
        Json datos = Json::object();
        if (modulo == QLatin1String("impresoras"))
            datos = Json{{"nombre_impresora", ""},
                         {"encabezado_ticket", nombreFarmacia()},
                         {"pie_ticket", "Gracias por su compra"},
                         {"tamano_ticket", "80mm"},
                         {"tipo_conexion", "USB"},
                         {"copias", 1},
                         {"imprimir_logo", false},
                         {"imprimir_codigo_barras", true},
                         {"abrir_cajon", false},
                         {"cortar_papel", true}};
        return contestar(respuesta({{"modulo", modulo}, {"data", datos}}));
    }
    if (ruta == QLatin1String("/api/notificaciones/admin"))
        return contestar(respuesta({{"notificaciones", avisosSinLeer(_avisos)}}));
    if (ruta == QLatin1String("/api/notificaciones/admin/leer-todas") && metodo == "PUT") {
        for (Json &aviso : _avisos)
            aviso["leida"] = true;
        return contestar(respuesta({}));
    }
    if (ruta.startsWith(QLatin1String("/api/notificaciones/admin/")) && ruta.endsWith(QLatin1String("/leer")) &&
        metodo == "PUT") {
        // In "/api/notificaciones/admin/2/leer" part 4 is "2". Text that is not a number becomes
        // 0, an id none of the initial notices has, and so ends in the 404 below.
        const qint64 id = ruta.section(QLatin1Char('/'), 4, 4).toLongLong();
        for (Json &aviso : _avisos) {
            if (json::campo(aviso, "id").get<qint64>() == id) {
                aviso["leida"] = true;
                return contestar(respuesta({}));
            }
        }
        return contestar(Json{{"ok", false}, {"error", "Notificacion no encontrada"}}, 404);
    }
    if (ruta == QLatin1String("/api/pc-scanner/pendientes"))
        return contestar(respuesta({{"eventos", Json::array()}}));

    // Reached by a signed-in user whose route nobody answered, and also by a known route asked
    // with a method its branch does not take.
    return contestar(Json{{"ok", false}, {"error", "Ruta no disponible en el servidor de prueba"}}, 404);
}

ScriptedReply ServidorDemo::login(const RecordedRequest &peticion) {
    const Json cuerpo = peticion.json();
    // The "usuario" field is tried first and "correo" only when that finds nobody, so either one
    // is enough to sign in.
    const Json *u = usuarioGuardado(json::texto(json::campo(cuerpo, "usuario")));
    if (!u)
        u = usuarioGuardado(json::texto(json::campo(cuerpo, "correo")));
    const qint64 id = u ? lectores::_entero(json::campo(*u, "id")) : 0;
    const QString clave = _claves.value(id);
    // An unknown user and a wrong password get the same answer. The test for an empty stored
    // password keeps a user without one from signing in with an empty field.
    if (!u || clave.isEmpty() || json::texto(json::campo(cuerpo, "password")) != clave)
        return contestar(Json{{"ok", false}, {"error", "Correo o contraseña incorrectos"}}, 401);
    // Checked after the password, so a switched-off user is told so only when the password was
    // right; a wrong one gets the 401 above.
    if (!lectores::_bool(json::campo(*u, "activo"), true))
        return contestar(Json{{"ok", false}, {"error", "Usuario inactivo"}}, 403);
    // emitirToken changes only the count and _tokens, so `u` still points at the user's record
    // when the reply is built.
    const QString token = emitirToken(id);
    return contestar(respuesta({{"token", token}, {"usuario", usuarioDeSesion(*u)}}));
}

// Answered from the users page's record, so what was saved there (rights,
// role, branch) holds from the next PIN on.
ScriptedReply ServidorDemo::verificarPin(const RecordedRequest &peticion) {
    // The id is tried first, then the user name. An id that does not read as a number becomes 0,
    // and the name decides if no user has that id.
    const Json cuerpo = peticion.json();
    const Json *u = usuarioGuardado(json::texto(json::campo(cuerpo, "usuario_id")).toLongLong());
    if (!u)
        u = usuarioGuardado(json::texto(json::campo(cuerpo, "usuario")));
    if (!u)
        return contestar(Json{{"ok", false}, {"error", "Usuario no encontrado"}}, 404);
    const qint64 id = lectores::_entero(json::campo(*u, "id"));
    const QString pin = _pins.value(id);
    // A user without a PIN is refused even when the field is empty. The "codigo" tells a wrong PIN
    // from the 401 of a request without a session, which carries no such field.
    if (pin.isEmpty() || json::texto(json::campo(cuerpo, "pin")).trimmed() != pin)
        return contestar(Json{{"ok", false}, {"codigo", "pin_incorrecto"}, {"error", "PIN incorrecto"}}, 401);
    if (!lectores::_bool(json::campo(*u, "activo"), true))
        return contestar(Json{{"ok", false}, {"error", "Usuario inactivo"}}, 403);
    const QString token = emitirToken(id);
    return contestar(respuesta({{"token", token}, {"usuario", usuarioDeSesion(*u)}}));
}

// A user may set their own PIN, and an admin anybody's: the cashier, id 2, gets 403 for user 1.
// The role comes from the stored record, so a change of role counts from the next request.
ScriptedReply ServidorDemo::guardarPin(const RecordedRequest &peticion, qint64 quien) {
    const Json cuerpo = peticion.json();
    const Json *u = usuarioGuardado(json::texto(json::campo(cuerpo, "usuario_id")).toLongLong());
    if (!u)
        u = usuarioGuardado(json::texto(json::campo(cuerpo, "usuario")));
    const Json *autor = usuarioGuardado(quien);
    if (!u || !autor)
        return contestar(Json{{"ok", false}, {"error", "Usuario no encontrado"}}, 404);
    const qint64 id = lectores::_entero(json::campo(*u, "id"));
    if (quien != id && lectores::_texto(json::campo(*autor, "rol")) != QLatin1String("admin"))
        return contestar(Json{{"ok", false}, {"error", "Permiso insuficiente"}}, 403);
    // Trimmed here as in verificarPin, so spaces around the PIN make no difference when it is
    // compared. Four characters pass and three get 400.
    const QString pin = json::texto(json::campo(cuerpo, "pin")).trimmed();
    if (pin.size() < 4)
        return contestar(Json{{"ok", false}, {"error", "PIN invalido"}}, 400);
    // Replaces the earlier PIN, which stops working at once; tokens already issued stay valid.
    _pins.insert(id, pin);
    return contestar(respuesta({{"id", id}}));
}
