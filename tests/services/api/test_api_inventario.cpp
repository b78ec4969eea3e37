// The product, supplier, branch and multi-branch routines against the
// stand-in server: what goes on the wire, and what each answers on success,
// refusal, a reply that is not JSON and no connection at all.

#include "services/api/api_service.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <functional>
#include <map>

using namespace ApiService;

namespace {

using Llamada = std::function<QCoro::Task<Json>()>;
using Pares = QList<std::pair<QString, QString>>;

// Parses at the point of call, and the constants below use it while the program is still starting
// up. Text that is not valid JSON throws there, before a single test has run.
Json j(const char *texto) {
    return Json::parse(texto);
}

// Comparisons are made on the dumped text so that a failed QCOMPARE prints both sides. It also
// makes them stricter than comparing Json values: 12 and 12.0 are equal as numbers but dump
// differently, so the number type in an expected body matters.
QString d(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

// Keeps the flag next to the rows, because an empty list that was answered,
// {"filas":[],"ok":true}, must not pass for an empty list that stands for a failure.
Json comoJson(const ListaApi &lista) {
    return Json{{"filas", lista.filas}, {"ok", lista.ok}};
}

// Every routine seen as one that answers a Json, so one table covers them all.
template <typename F> Llamada lista(F f) {
    // The capture lives in the closure and not in the coroutine frame. QCoro tasks start at once,
    // so f is used before the first suspension, and after it only tarea, a local of the frame, is
    // touched. Keep any new use of f ahead of the co_await.
    return [f]() -> QCoro::Task<Json> {
        auto tarea = f();
        co_return comoJson(co_await tarea);
    };
}
// The counterpart of lista for routines whose answer needs no reshaping: the awaited value becomes
// the Json as it is.
template <typename F> Llamada mapa(F f) {
    return [f]() -> QCoro::Task<Json> {
        auto tarea = f();
        co_return co_await tarea;
    };
}

// The user that init() sets before each test. Its 5, 9 and 2, the name, the role and the mail come
// back in the expected queries and bodies below, so a change here has to be carried through the
// whole table.
const Json kUsuario = j(R"({"id":5,"nombre":"Ana","rol":"encargado","correo":"ana@farmacia.mx",
                            "farmacia_id":9,"sucursal_id":2})");
// The order of the pairs is part of the expectation, since lists are compared element by element:
// pharmacy, branch, mail.
const Pares kTenant = {{"farmacia_id", "9"}, {"sucursal_id", "2"}, {"correo", "ana@farmacia.mx"}};
// For routines that identify the pharmacy but send neither branch nor mail.
const Pares kFarmacia = {{"farmacia_id", "9"}};

// Rows of the tenant, of another pharmacy, and of nobody.
const Json kFilas = j(R"([{"id":1,"farmacia_id":9},{"id":2,"farmacia_id":8},{"id":3},{"id":4,"usuario_id":5}])");
// Expected from routines that hand on the rows untouched, even row 2, which belongs to pharmacy 8.
const Json kTodas = Json{{"filas", kFilas}, {"ok", true}};
// Expected from routines that filter strictly. Row 1 stays because its farmacia_id is the user's
// 9, and row 4 because it has no pharmacy but its usuario_id is the user's 5. Row 2 belongs to 8
// and row 3 names no owner, so both go.
const Json kFiltradas = j(R"({"filas":[{"id":1,"farmacia_id":9},{"id":4,"usuario_id":5}],"ok":true})");
// What a list routine answers on refusal, on a reply that is not JSON and without a connection.
// The three look the same to the caller, and only ok=false separates them from a list with no
// rows.
const Json kListaVacia = j(R"({"filas":[],"ok":false})");

// The id and message are there to be seen again: most writes hand this reply back whole, or nested
// under "data", and the comparison would show a lost field.
const Json kEscrituraOk = j(R"({"ok":true,"id":77,"message":"Guardado"})");
// Expected when a 500 arrives with an HTML body: the user gets this sentence and nothing of the
// page.
const char *kTexto500 = "El servidor no pudo procesar la solicitud. Intenta de nuevo en unos minutos.";

// The usual shape of a failed write: ok=false and a text fit to show.
Json rechazo(const QString &texto) {
    return Json{{"ok", false}, {"error", texto}};
}

// One row of the table: how to call a routine, what its request must look like, and what it must
// answer in four situations. Designated initialisers have to follow the declaration order, so a
// new field must be placed where the entries in casos() can name it in sequence.
struct Caso {
    Llamada llamar;
    QByteArray metodo;
    QByteArray ruta; // as sent, percent-encoded
    Pares query;
    Json cuerpo; // null: no body
    // Seconds before the routine gives up when the time scale is 1. Only limitesDeTiempo reads it;
    // entries that say nothing expect 12.
    int limiteSeg = 12;
    Json respuestaExito;
    Json exito;
    Json rechazo;     // reply 409 {"ok":false,"detalle":"duplicado"}
    Json noJson;      // reply 500 with an HTML page
    Json sinConexion; // with `prefijo`, "error" only has to begin with the text given
    bool prefijo = false;
    // Only the beginning is compared, because the network error text follows it. Left empty, it
    // demands that nothing be written.
    QString logFallo;   // console line written when the exchange fails
    // Compared as a whole line, unlike logFallo. Empty means a refusal must leave the console
    // quiet.
    QString logRechazo; // console line written on a refusal
};

// Builds the whole table anew on each call. The key is both the name of the test row and the way
// back to the case, so it must be unique: assigning to a repeated key would replace the earlier
// entry without a warning. Being a std::map, it is walked in the same sorted order every time,
// which limitesDeTiempo depends on.
std::map<QString, Caso> casos() {
    std::map<QString, Caso> c;
    const Json sinConexion = rechazo(kTextoSinConexion);

    // The success reply carries ok=false and the rows are still expected with ok=true, so that
    // field does not decide here. The filter is also looser than kFiltradas: row 3, which names no
    // owner, is kept, and only row 2 of pharmacy 8 is dropped.
    c["obtenerMedicamentos"] = {
        .llamar = lista([] { return obtenerMedicamentos(); }),
        .metodo = "GET",
        .ruta = "/api/inventario/listar",
        .query = kTenant,
        .respuestaExito = Json{{"ok", false}, {"medicamentos", kFilas}},
        .exito = j(R"({"filas":[{"id":1,"farmacia_id":9},{"id":3},{"id":4,"usuario_id":5}],"ok":true})"),
        .rechazo = kListaVacia,
        .noJson = kListaVacia,
        .sinConexion = kListaVacia,
        .logFallo = "ERROR OBTENIENDO MEDICAMENTOS: "};
    // Starts as a copy, so it must come after the entry it copies. Only the call and the query
    // change: branch 4 takes the place of the user's own branch 2, in the same position, while
    // pharmacy and mail remain.
    c["obtenerMedicamentos de una sucursal"] = c["obtenerMedicamentos"];
    c["obtenerMedicamentos de una sucursal"].llamar = lista([] { return obtenerMedicamentos(4); });
    c["obtenerMedicamentos de una sucursal"].query = {
        {"farmacia_id", "9"}, {"sucursal_id", "4"}, {"correo", "ana@farmacia.mx"}};

    // The routine completes what it is given: existencia 5 is repeated as stock, the three missing
    // prices go out as 0.0, and pharmacy and branch come from the user. On refusal the server's
    // own "duplicado" reaches the caller along with the 409, whereas the other writes answer a
    // fixed text.
    c["guardarMedicamentoResultado"] = {
        .llamar = mapa([] { return guardarMedicamentoResultado(j(R"({"nombre":"Paracetamol","existencia":5})")); }),
        .metodo = "POST",
        .ruta = "/api/inventario/guardar",
        .cuerpo = j(R"({"nombre":"Paracetamol","existencia":5,"stock":5,"precio_venta":0.0,"precio":0.0,
                        "precio_compra":0.0,"farmacia_id":9,"sucursal_id":2})"),
        .limiteSeg = 20,
        .respuestaExito = kEscrituraOk,
        .exito = Json{{"ok", true}, {"message", "Guardado"}, {"data", kEscrituraOk}},
        .rechazo = j(R"({"ok":false,"error":"duplicado","status_code":409})"),
        .noJson = Json{{"ok", false}, {"error", kTexto500}, {"status_code", 500}},
        .sinConexion = sinConexion,
        .logFallo = "ERROR GUARDANDO MEDICAMENTO: "};
    // Same request and same console line as the routine above; only the form of the answer
    // differs, so those fields alone are replaced after the copy.
    c["guardarMedicamento"] = c["guardarMedicamentoResultado"];
    // Wraps the bool in a Json to fit Llamada. Naming the task's type also fixes the routine's
    // return type at compile time.
    c["guardarMedicamento"].llamar = []() -> QCoro::Task<Json> {
        QCoro::Task<bool> tarea = guardarMedicamento(j(R"({"nombre":"Paracetamol","existencia":5})"));
        co_return Json(co_await tarea);
    };
    c["guardarMedicamento"].exito = true;
    // Refusal, HTML reply and lost connection all end in false, so a caller who needs the reason
    // has to use guardarMedicamentoResultado.
    c["guardarMedicamento"].rechazo = c["guardarMedicamento"].noJson = c["guardarMedicamento"].sinConexion = false;

    // A DELETE has no body here: the id travels in the path and the tenant in the query. The
    // refusal text is the routine's own and leaves out the server's "duplicado". With no logFallo
    // set, even a lost connection must write nothing.
    c["eliminarMedicamento"] = {.llamar = mapa([] { return eliminarMedicamento(31); }),
                                .metodo = "DELETE",
                                .ruta = "/api/inventario/eliminar/31",
                                .query = kTenant,
                                .respuestaExito = kEscrituraOk,
                                .exito = Json{{"ok", true}, {"data", kEscrituraOk}},
                                .rechazo = rechazo("No se pudo eliminar el medicamento"),
                                .noJson = rechazo(kTexto500),
                                .sinConexion = sinConexion};

    // The branch sent is the argument 3 and not the user's 2, while the pharmacy is still taken
    // from the user.
    c["agregarStock"] = {
        .llamar = mapa([] { return agregarStock("750100", 6, "2026-01-31", 3); }),
        .metodo = "POST",
        .ruta = "/api/inventario/agregar-stock",
        .cuerpo = j(R"({"codigo":"750100","cantidad":6,"caducidad":"2026-01-31","sucursal_id":3,"farmacia_id":9})"),
        .respuestaExito = kEscrituraOk,
        .exito = Json{{"ok", true}, {"data", kEscrituraOk}},
        .rechazo = rechazo("No se pudo agregar stock"),
        .noJson = rechazo(kTexto500),
        .sinConexion = sinConexion};

    // The code is a single path segment, so its slash and blank must be escaped: "A/B 1" becomes
    // A%2FB%201. A bare slash would split it in two and ask for another path. Each of the three
    // failures gives null, and of these only the lost connection is expected to leave a console
    // line.
    c["buscarPorCodigo"] = {.llamar = mapa([] { return buscarPorCodigo("A/B 1"); }),
                            .metodo = "GET",
                            .ruta = "/api/inventario/buscar-codigo/A%2FB%201",
                            .query = kTenant,
                            .respuestaExito =
                                j(R"({"ok":false,"medicamento":{"id":1,"farmacia_id":9,"nombre":"Gasa"}})"),
                            .exito = j(R"({"id":1,"farmacia_id":9,"nombre":"Gasa"})"),
                            .rechazo = Json(),
                            .noJson = Json(),
                            .sinConexion = Json(),
                            .logFallo = "ERROR BUSCANDO POR CODIGO: "};

    // Sends no query at all and returns the four rows as they came, including those of other
    // owners.
    c["listarImagenesProductoPendientes"] = {.llamar = lista([] { return listarImagenesProductoPendientes(); }),
                                             .metodo = "GET",
                                             .ruta = "/api/imagenes-producto/pendientes",
                                             .limiteSeg = 20,
                                             .respuestaExito = Json{{"ok", true}, {"imagenes", kFilas}},
                                             .exito = kTodas,
                                             .rechazo = kListaVacia,
                                             .noJson = kListaVacia,
                                             .sinConexion = kListaVacia,
                                             .logFallo = "ERROR LISTANDO IMAGENES PENDIENTES: "};

    // Uses the strict filter: of the four rows sent, 1 and 4 come back.
    c["listarProveedores"] = {.llamar = lista([] { return listarProveedores(); }),
                              .metodo = "GET",
                              .ruta = "/api/proveedores/listar",
                              .query = kTenant,
                              .respuestaExito = Json{{"ok", true}, {"proveedores", kFilas}},
                              .exito = kFiltradas,
                              .rechazo = kListaVacia,
                              .noJson = kListaVacia,
                              .sinConexion = kListaVacia,
                              .logFallo = "ERROR LISTANDO PROVEEDORES: "};

    // The body gains the user's name and role but no usuario_id; usuarioQueOpera checks that
    // absence too. When the connection fails, the cause goes into the error text instead of the
    // console.
    c["guardarProveedor"] = {
        .llamar = mapa([] {
            // The blanks around the notes are deliberate: they must arrive as " nota ", since this
            // routine does not trim, unlike guardarSucursal.
            return guardarProveedor({.contacto = "Luis",
                                     .direccion = "Centro 1",
                                     .email = "p@x.mx",
                                     .id = 7,
                                     .nombre = "Dist. Norte",
                                     .notas = " nota ",
                                     .rfc = "RFC1",
                                     .telefono = "555"});
        }),
        .metodo = "POST",
        .ruta = "/api/proveedores/guardar",
        .cuerpo = j(R"({"id":7,"nombre":"Dist. Norte","telefono":"555","email":"p@x.mx","direccion":"Centro 1",
                        "contacto":"Luis","rfc":"RFC1","notas":" nota ","usuario_nombre":"Ana",
                        "usuario_rol":"encargado","farmacia_id":9,"sucursal_id":2})"),
        .respuestaExito = kEscrituraOk,
        .exito = kEscrituraOk,
        .rechazo = rechazo("No se pudo guardar el proveedor"),
        .noJson = rechazo(kTexto500),
        .sinConexion = rechazo("Error guardando proveedor: "),
        .prefijo = true};

    // The supplier is in the path, and the rows of the answer are not filtered by pharmacy.
    c["obtenerHistorialProveedor"] = {.llamar = lista([] { return obtenerHistorialProveedor(7); }),
                                      .metodo = "GET",
                                      .ruta = "/api/proveedores/historial/7",
                                      .query = kTenant,
                                      .respuestaExito = Json{{"ok", true}, {"productos", kFilas}},
                                      .exito = kTodas,
                                      .rechazo = kListaVacia,
                                      .noJson = kListaVacia,
                                      .sinConexion = kListaVacia,
                                      .logFallo = "ERROR OBTENIENDO HISTORIAL PROVEEDOR: "};

    c["registrarProductoProveedor"] = {
        .llamar = mapa([] {
            // Covers the conversions on the way out: an empty caducidad is sent as null and not as
            // "", an unset medicine stays null, and the whole price 12 goes out as 12.0. Branch 3
            // is the argument, not the user's branch.
            return registrarProductoProveedor({.proveedorId = 7,
                                               .medicamentoId = Json(),
                                               .codigo = "750100",
                                               .nombreProducto = "Gasa",
                                               .cantidad = 10,
                                               .precioCompra = 12,
                                               .lote = "L1",
                                               .caducidad = "",
                                               .notas = "n",
                                               .sumarInventario = true,
                                               .actualizarPrecioCompra = false,
                                               .sucursalId = 3});
        }),
        .metodo = "POST",
        .ruta = "/api/proveedores/producto/registrar",
        .cuerpo = j(R"({"proveedor_id":7,"medicamento_id":null,"codigo":"750100","nombre_producto":"Gasa",
                        "cantidad":10,"precio_compra":12.0,"lote":"L1","caducidad":null,"notas":"n",
                        "sumar_inventario":true,"actualizar_precio_compra":false,"sucursal_id":3,
                        "usuario_nombre":"Ana","usuario_rol":"encargado","farmacia_id":9})"),
        .respuestaExito = kEscrituraOk,
        .exito = kEscrituraOk,
        .rechazo = rechazo("No se pudo registrar el producto del proveedor"),
        .noJson = rechazo(kTexto500),
        .sinConexion = rechazo("Error registrando producto de proveedor: "),
        .prefijo = true};

    // The only entry with a logRechazo: a refusal is written to the console with the server's body
    // in full, though the caller gets just the empty list.
    c["listarSucursales"] = {.llamar = lista([] { return listarSucursales(); }),
                             .metodo = "GET",
                             .ruta = "/api/sucursales/listar",
                             .query = kFarmacia,
                             .respuestaExito = Json{{"ok", true}, {"sucursales", kFilas}},
                             .exito = kFiltradas,
                             .rechazo = kListaVacia,
                             .noJson = kListaVacia,
                             .sinConexion = kListaVacia,
                             .logFallo = "ERROR LISTANDO SUCURSALES: ",
                             .logRechazo = R"(ERROR LISTANDO SUCURSALES SERVER: {"ok":false,"detalle":"duplicado"})"};

    c["guardarSucursal"] = {
        .llamar = mapa([] {
            // A new branch: with no id given, the body has no "id" key. Texts are trimmed, " Av. 1
            // " to "Av. 1", and whatever was not filled in is still sent with its default, "" for
            // texts, 0.0 for the coordinates and false for the flags.
            return guardarSucursal({.activa = true,
                                    .direccion = " Av. 1 ",
                                    .encargado = " Eva ",
                                    .nombre = " Centro ",
                                    .notas = "",
                                    .telefono = " 555 "});
        }),
        .metodo = "POST",
        .ruta = "/api/sucursales/guardar",
        .cuerpo = j(R"({"farmacia_id":9,"nombre":"Centro","telefono":"555","direccion":"Av. 1","encargado":"Eva",
                        "notas":"","ciudad":"","zona":"","horario_apertura":"","horario_cierre":"",
                        "latitud":0.0,"longitud":0.0,"conteo_en_proceso":false,"activa":true,"matriz":false,
                        "usuario_id":5,"usuario_nombre":"Ana","usuario_rol":"encargado"})"),
        .respuestaExito = kEscrituraOk,
        .exito = kEscrituraOk,
        .rechazo = rechazo("No se pudo guardar la sucursal"),
        .noJson = rechazo(kTexto500),
        .sinConexion = rechazo("Error guardando sucursal: "),
        .prefijo = true};

    // An edit hands back what the editor does not show, as it was loaded.
    c["guardarSucursal con lo cargado"] = {
        .llamar = mapa([] {
            // Giving the id is what puts "id":4 in the body. `activa` is left out on purpose and
            // is still expected as true, so a branch counts as active unless the caller says
            // otherwise.
            return guardarSucursal({.nombre = "Norte",
                                    .id = 4,
                                    .latitud = 19.432608,
                                    .longitud = -99.133209,
                                    .ciudad = "Puebla",
                                    .zona = "Centro",
                                    .horarioApertura = "08:00",
                                    .horarioCierre = "21:30",
                                    .conteoEnProceso = true});
        }),
        .metodo = "POST",
        .ruta = "/api/sucursales/guardar",
        .cuerpo = j(R"({"id":4,"farmacia_id":9,"nombre":"Norte","telefono":"","direccion":"","encargado":"",
                        "notas":"","ciudad":"Puebla","zona":"Centro","horario_apertura":"08:00",
                        "horario_cierre":"21:30","latitud":19.432608,"longitud":-99.133209,
                        "conteo_en_proceso":true,"activa":true,"matriz":false,
                        "usuario_id":5,"usuario_nombre":"Ana","usuario_rol":"encargado"})"),
        .respuestaExito = kEscrituraOk,
        .exito = kEscrituraOk,
        .rechazo = rechazo("No se pudo guardar la sucursal"),
        .noJson = rechazo(kTexto500),
        .sinConexion = rechazo("Error guardando sucursal: "),
        .prefijo = true};

    // A POST without a body: the branch is in the path and the pharmacy in the query. As `cuerpo`
    // stays null, peticion also checks that no Content-Type is sent.
    c["activarSucursal"] = {.llamar = mapa([] { return activarSucursal(3); }),
                            .metodo = "POST",
                            .ruta = "/api/sucursales/activar/3",
                            .query = kFarmacia,
                            .respuestaExito = kEscrituraOk,
                            .exito = kEscrituraOk,
                            .rechazo = rechazo("No se pudo activar la sucursal"),
                            .noJson = rechazo(kTexto500),
                            .sinConexion = rechazo("Error activando sucursal: "),
                            .prefijo = true};

    // Mirrors activarSucursal in everything but the path and the texts, so a change to one usually
    // belongs in both.
    c["desactivarSucursal"] = {.llamar = mapa([] { return desactivarSucursal(3); }),
                               .metodo = "POST",
                               .ruta = "/api/sucursales/desactivar/3",
                               .query = kFarmacia,
                               .respuestaExito = kEscrituraOk,
                               .exito = kEscrituraOk,
                               .rechazo = rechazo("No se pudo desactivar la sucursal"),
                               .noJson = rechazo(kTexto500),
                               .sinConexion = rechazo("Error desactivando sucursal: "),
                               .prefijo = true};

    // The search text loses its outer blanks and keeps the inner one. The branch is already in the
    // path, so the query carries no sucursal_id. The rows come back unfiltered.
    c["listarInventarioSucursal"] = {.llamar = lista([] { return listarInventarioSucursal(3, "  ibu profeno "); }),
                                     .metodo = "GET",
                                     .ruta = "/api/sucursales/inventario/3",
                                     .query = {{"farmacia_id", "9"}, {"buscar", "ibu profeno"}},
                                     .respuestaExito = Json{{"ok", true}, {"inventario", kFilas}},
                                     .exito = kTodas,
                                     .rechazo = kListaVacia,
                                     .noJson = kListaVacia,
                                     .sinConexion = kListaVacia,
                                     .logFallo = "ERROR LISTANDO INVENTARIO SUCURSAL: "};

    // The 12 is the transfer and goes into the path; the 4 is the amount received and goes into
    // the body. The sucursal_id there is the user's own branch 2. Both texts are trimmed.
    c["actualizarEstadoTransferenciaSucursal"] = {
        .llamar = mapa([] { return actualizarEstadoTransferenciaSucursal(" recibida ", " completa ", 12, 4); }),
        .metodo = "POST",
        .ruta = "/api/sucursales/transferencias/12/estado",
        .cuerpo = j(R"({"estado":"recibida","cantidad_recibida":4,"notas_recepcion":"completa","usuario_id":5,
                        "usuario_nombre":"Ana","usuario_rol":"encargado","farmacia_id":9,"sucursal_id":2})"),
        .limiteSeg = 15,
        .respuestaExito = kEscrituraOk,
        .exito = kEscrituraOk,
        .rechazo = rechazo("No se pudo actualizar la transferencia"),
        .noJson = rechazo(kTexto500),
        .sinConexion = rechazo("Error actualizando transferencia: "),
        .prefijo = true};

    // The answer is the content of "tablero" without its wrapper. A failure is an object with
    // "error" and no "ok" key, so it is "error" that tells the two apart.
    c["obtenerTableroMultisucursal"] = {.llamar = mapa([] { return obtenerTableroMultisucursal(); }),
                                        .metodo = "GET",
                                        .ruta = "/api/multisucursal/tablero",
                                        .query = kTenant,
                                        .limiteSeg = 20,
                                        .respuestaExito = j(R"({"ok":true,"tablero":{"sucursales":2,"ranking":[]}})"),
                                        .exito = j(R"({"sucursales":2,"ranking":[]})"),
                                        .rechazo = j(R"({"error":"No se pudo cargar multisucursal"})"),
                                        .noJson = Json{{"error", kTexto500}},
                                        .sinConexion = j(R"({"error":"Error cargando multisucursal: "})"),
                                        .prefijo = true};

    // Shares its path with crearSolicitudMultisucursal and differs by the method. With no
    // logFallo, a lost connection shows up only as ok=false.
    c["listarSolicitudesMultisucursal"] = {.llamar = lista([] { return listarSolicitudesMultisucursal(); }),
                                           .metodo = "GET",
                                           .ruta = "/api/multisucursal/solicitudes",
                                           .query = kTenant,
                                           .limiteSeg = 15,
                                           .respuestaExito = Json{{"ok", true}, {"solicitudes", kFilas}},
                                           .exito = kTodas,
                                           .rechazo = kListaVacia,
                                           .noJson = kListaVacia,
                                           .sinConexion = kListaVacia};

    c["crearSolicitudMultisucursal"] = {
        .llamar = mapa([] {
            // The four texts are padded with blanks to show that each is trimmed before it is
            // sent.
            return crearSolicitudMultisucursal({.cantidad = 5,
                                                .codigo = " 750100 ",
                                                .motivo = " sin stock ",
                                                .prioridad = " alta ",
                                                .productoNombre = " Gasa ",
                                                .sucursalOrigenId = 3,
                                                .sucursalSolicitanteId = 2});
        }),
        .metodo = "POST",
        .ruta = "/api/multisucursal/solicitudes",
        .cuerpo = j(R"({"sucursal_solicitante_id":2,"sucursal_origen_id":3,"codigo":"750100","producto_nombre":"Gasa",
                        "cantidad":5,"prioridad":"alta","motivo":"sin stock","usuario_id":5,"usuario_nombre":"Ana",
                        "usuario_rol":"encargado","farmacia_id":9,"sucursal_id":2})"),
        .limiteSeg = 15,
        .respuestaExito = kEscrituraOk,
        .exito = kEscrituraOk,
        .rechazo = rechazo("No se pudo crear la solicitud"),
        .noJson = rechazo(kTexto500),
        .sinConexion = rechazo("Error creando solicitud: "),
        .prefijo = true};

    c["cambiarEstadoSolicitudMultisucursal"] = {
        .llamar = mapa([] {
            // The request id 44 appears only in the path. The origin branch 6 is the one chosen in
            // the call, while sucursal_id remains the user's 2.
            return cambiarEstadoSolicitudMultisucursal({.crearTransferencia = true,
                                                        .estado = " aprobada ",
                                                        .notasAdmin = " ok ",
                                                        .solicitudId = 44,
                                                        .cantidadAprobada = 3,
                                                        .sucursalOrigenId = 6});
        }),
        .metodo = "POST",
        .ruta = "/api/multisucursal/solicitudes/44/estado",
        .cuerpo = j(R"({"estado":"aprobada","cantidad_aprobada":3,"sucursal_origen_id":6,"crear_transferencia":true,
                        "notas_admin":"ok","usuario_id":5,"usuario_nombre":"Ana","usuario_rol":"encargado",
                        "farmacia_id":9,"sucursal_id":2})"),
        .limiteSeg = 15,
        .respuestaExito = kEscrituraOk,
        .exito = kEscrituraOk,
        .rechazo = rechazo("No se pudo actualizar la solicitud"),
        .noJson = rechazo(kTexto500),
        .sinConexion = rechazo("Error actualizando solicitud: "),
        .prefijo = true};

    c["crearTransferenciaBalanceador"] = {
        .llamar = mapa([] {
            // Origin 6 and destination 2 are arguments and must not be swapped in the body. The
            // user's own branch goes separately as sucursal_id.
            return crearTransferenciaBalanceador({.cantidad = 8,
                                                  .medicamentoId = 31,
                                                  .notas = " exceso ",
                                                  .sucursalDestinoId = 2,
                                                  .sucursalOrigenId = 6});
        }),
        .metodo = "POST",
        .ruta = "/api/multisucursal/balanceador/transferencia",
        .cuerpo = j(R"({"sucursal_origen_id":6,"sucursal_destino_id":2,"medicamento_id":31,"cantidad":8,
                        "notas":"exceso","usuario_id":5,"usuario_nombre":"Ana","usuario_rol":"encargado",
                        "farmacia_id":9,"sucursal_id":2})"),
        .limiteSeg = 15,
        .respuestaExito = kEscrituraOk,
        .exito = kEscrituraOk,
        .rechazo = rechazo("No se pudo preparar la transferencia"),
        .noJson = rechazo(kTexto500),
        .sinConexion = rechazo("Error preparando transferencia: "),
        .prefijo = true};

    // Branch 6 replaces the user's 2 in its place, before the search text. The reply is handed
    // back whole with only "sucursales" filtered, so total stays 4 though two rows are left.
    // Failures still carry an empty "sucursales", which lets a caller walk the list without
    // checking first.
    c["buscarProductoCercanoMultisucursal"] = {
        .llamar = mapa([] { return buscarProductoCercanoMultisucursal(" ibuprofeno ", 6); }),
        .metodo = "GET",
        .ruta = "/api/multisucursal/producto-cercano",
        .query = {{"farmacia_id", "9"}, {"sucursal_id", "6"}, {"correo", "ana@farmacia.mx"}, {"buscar", "ibuprofeno"}},
        .respuestaExito = Json{{"ok", true}, {"sucursales", kFilas}, {"total", 4}},
        .exito = j(R"({"ok":true,"sucursales":[{"id":1,"farmacia_id":9},{"id":4,"usuario_id":5}],"total":4})"),
        .rechazo = j(R"({"ok":false,"error":"No se pudo buscar el producto","sucursales":[]})"),
        .noJson = Json{{"ok", false}, {"error", kTexto500}, {"sucursales", Json::array()}},
        .sinConexion = j(R"({"ok":false,"error":"Error buscando producto cercano: ","sucursales":[]})"),
        .prefijo = true};
    return c;
}

} // namespace

// Two tests, peticion and resultados, run over every entry of casos(); the rest cover single rules
// the table cannot express. All share one server, one scripted reply and one list of console
// lines, so a test scripts its reply before it calls, and init() puts the server, the user and the
// lines back in between.
class TestApiInventario final : public QObject {
    Q_OBJECT
    StandInServer server;
    // The answer to each request until responder() changes it. init() does not clear it, so a test
    // that expects an exchange has to script its own.
    ScriptedReply guion;
    // Console lines captured since the last clear, in the order written.
    QStringList lineas;

    void responder(ScriptedReply r) { guion = std::move(r); }

    // waitFor runs an event loop until the task ends, so the tests can be written as plain
    // sequential code.
    static Json correr(const Llamada &llamar) { return QCoro::waitFor(llamar()); }

    // Rows carry just the name. The test looks the case up again with casos().at(), which spares
    // registering Caso as a type Qt Test can store.
    void agregarFilasDeCasos() {
        QTest::addColumn<QString>("caso");
        for (const auto &[nombre, caso] : casos())
            QTest::newRow(qPrintable(nombre)) << nombre;
    }

    // Compares the answer given without a connection. With a prefix, an error such as "Error
    // guardando sucursal: ...Connection refused" is checked at its start and for its cause, then
    // cut back to the prefix so that the remaining keys can be compared exactly. A failed check
    // leaves only this helper: the calling test is marked as failed but goes on.
    void compararFallo(const Json &actual, const Caso &caso) {
        if (!caso.prefijo) {
            QCOMPARE(d(actual), d(caso.sinConexion));
            return;
        }
        const QString error = json::texto(json::campo(actual, "error"));
        const QString prefijo = json::texto(json::campo(caso.sinConexion, "error"));
        // The text after the prefix is not fixed by the table, so it is enough that the cause
        // appears somewhere in it.
        QVERIFY2(error.startsWith(prefijo) && error.contains(QLatin1String("Connection refused")), qPrintable(error));
        Json sinTexto = actual;
        // Changes a copy: with the variable part gone, the dump also reveals a missing or
        // unexpected key such as "sucursales".
        sinTexto["error"] = prefijo;
        QCOMPARE(d(sinTexto), d(caso.sinConexion));
    }

private Q_SLOTS:
    // Runs once. The log output is redirected to `lineas` for the whole run, and if the server
    // cannot be used the QVERIFY stops here and no test is run.
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        _fijarSalidaLog([this](const QString &linea) { lineas << linea; });
    }

    // Runs before each row, not only before each test function. resultados ends with the routines
    // pointed at a server that is off, and consultas and usuarioQueOpera leave another user in
    // place; without this the next row would start from there.
    void init() {
        testenv::usarServidor(server);
        aplicarUsuarioActual(kUsuario);
        server.reset();
        // Reads `guion` when a request arrives, so one test can change the reply between calls
        // without installing the handler again.
        server.setFallback([this](const RecordedRequest &) { return guion; });
        lineas.clear();
    }

    void peticion_data() { agregarFilasDeCasos(); }
    // Looks only at what was sent; the answer of the routine is dropped here and checked in
    // resultados.
    void peticion() {
        QFETCH(QString, caso);
        // Has to be a copy: at() returns a reference into the temporary map, which is gone at the
        // end of the statement.
        const Caso c = casos().at(caso);
        responder(ScriptedReply::json(c.respuestaExito));
        correr(c.llamar);

        // Exactly one: a retry or an extra lookup would fail here, and last() would otherwise hide
        // it.
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest r = server.last();
        QCOMPARE(r.method, c.metodo);
        // Compared still encoded, because once decoded an escaped slash could not be told from a
        // real one.
        QCOMPARE(r.rawPath, c.ruta);
        QCOMPARE(r.query(), c.query);
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        // A null `cuerpo` is a positive check: neither a body nor a Content-Type may be sent, even
        // when the method is POST.
        if (c.cuerpo.is_null()) {
            QVERIFY(r.body.isEmpty());
            QVERIFY(!r.hasHeader("Content-Type"));
        } else {
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
            QCOMPARE(d(r.json()), d(c.cuerpo));
        }
    }

    void resultados_data() { agregarFilasDeCasos(); }
    // Takes one case through four exchanges in a row, calling the routine afresh each time. The
    // console lines are cleared between steps so that each step answers only for its own.
    void resultados() {
        QFETCH(QString, caso);
        const Caso c = casos().at(caso);

        responder(ScriptedReply::json(c.respuestaExito));
        QCOMPARE(d(correr(c.llamar)), d(c.exito));
        // A success must be silent. As this also proves the list empty, no clear is needed before
        // the next step.
        QCOMPARE(lineas, QStringList());

        // The reason is under "detalle" and not "error", so a routine that has its own refusal
        // text must fall back on it.
        responder(ScriptedReply::json(j(R"({"ok":false,"detalle":"duplicado"})"), 409));
        QCOMPARE(d(correr(c.llamar)), d(c.rechazo));
        QCOMPARE(lineas, c.logRechazo.isEmpty() ? QStringList() : QStringList{c.logRechazo});
        lineas.clear();

        // The lines of this step are discarded without a check, because the table states no
        // expectation for them.
        responder(ScriptedReply::raw(500, "<html><body><h1>Bad gateway</h1></body></html>", "text/html"));
        QCOMPARE(d(correr(c.llamar)), d(c.noJson));
        lineas.clear();

        // Must be the last step: from here on no reply can arrive, and it is init() that brings
        // the server back for the next row.
        testenv::usarServidorApagado();
        const Json fallo = correr(c.llamar);
        compararFallo(fallo, c);
        if (c.logFallo.isEmpty()) {
            QCOMPARE(lineas, QStringList());
        } else {
            // One line per failed exchange, with the routine's own opening and the network cause.
            QCOMPARE(lineas.size(), 1);
            QVERIFY2(lineas.first().startsWith(c.logFallo) && lineas.first().contains("Connection refused"),
                     qPrintable(lineas.first()));
        }
    }

    // `llamada` is a keyword that consultas() turns into a call, and the number in it is the
    // branch asked for, 0 meaning none. `query` is the whole expected query in order, so a pair
    // that should have been left out fails as well.
    void consultas_data() {
        QTest::addColumn<QString>("llamada");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("query");
        // The three users differ in what the query can take from them: the admin has mail and
        // branch, the encargado has a branch but no mail, and the cajero has neither.
        const QString admin = R"({"id":1,"rol":"admin","correo":"jefe@x.mx","farmacia_id":9,"sucursal_id":2})";
        const QString encargado = R"({"id":5,"rol":"encargado","farmacia_id":9,"sucursal_id":2})";
        const QString sinSucursal = R"({"id":5,"rol":"cajero","farmacia_id":9})";
        // Asking for no branch means the whole chain for an admin, so the admin's own branch 2
        // must not be sent. The same call by the encargado, two rows below, does send branch 2.
        QTest::newRow("inventario de toda la cadena") << "medicamentos 0" << admin << "farmacia_id=9&correo=jefe@x.mx";
        QTest::newRow("administrador pide una sucursal")
            << "medicamentos 4" << admin << "farmacia_id=9&sucursal_id=4&correo=jefe@x.mx";
        QTest::newRow("encargado ve su sucursal") << "medicamentos 0" << encargado << "farmacia_id=9&sucursal_id=2";
        QTest::newRow("usuario sin sucursal") << "medicamentos 0" << sinSucursal << "farmacia_id=9";
        // A branch given in the call is sent even when the user has none to replace.
        QTest::newRow("usuario sin sucursal pide una")
            << "medicamentos 4" << sinSucursal << "farmacia_id=9&sucursal_id=4";
        // A search of blanks only is empty once trimmed, and then the "buscar" pair is left out
        // altogether instead of being sent empty.
        QTest::newRow("inventario de sucursal sin busqueda")
            << "inventario sucursal blancos" << encargado << "farmacia_id=9";
        QTest::newRow("cercano sin sucursal dada")
            << "cercano 0" << encargado << "farmacia_id=9&sucursal_id=2&buscar=gasa";
        // Here the user has no branch to overwrite, so sucursal_id is added at the end, after
        // "buscar". In the table case it replaces an existing pair and keeps second place.
        QTest::newRow("cercano con sucursal, usuario sin ella")
            << "cercano 6" << sinSucursal << "farmacia_id=9&buscar=gasa&sucursal_id=6";
    }
    void consultas() {
        QFETCH(QString, llamada);
        QFETCH(QString, usuario);
        QFETCH(QString, query);
        aplicarUsuarioActual(Json::parse(usuario.toStdString()));
        // The reply holds no rows because only the query is under test.
        responder(ScriptedReply::json(j(R"({"ok":true})")));
        // A keyword that matches no branch of this chain sends nothing, and the request count
        // below then fails, so a misspelt row cannot pass.
        if (llamada == "medicamentos 0")
            QCoro::waitFor(obtenerMedicamentos());
        else if (llamada == "medicamentos 4")
            QCoro::waitFor(obtenerMedicamentos(4));
        else if (llamada == "inventario sucursal blancos")
            QCoro::waitFor(listarInventarioSucursal(3, "   "));
        else if (llamada == "cercano 0")
            QCoro::waitFor(buscarProductoCercanoMultisucursal("gasa", 0));
        else if (llamada == "cercano 6")
            QCoro::waitFor(buscarProductoCercanoMultisucursal("gasa", 6));
        QCOMPARE(server.requests().size(), 1);
        QStringList pares;
        // query() gives decoded values, so the mail is compared with a plain @.
        for (const auto &[clave, valor] : server.last().query())
            pares << clave + QLatin1Char('=') + valor;
        QCOMPARE(pares.join(QLatin1Char('&')), query);
    }

    void inventarioSinLista() {
        // A 404 is an empty inventory, not a failure worth a console line.
        responder(ScriptedReply::json(j(R"({"ok":false,"error":"no"})"), 404));
        QCOMPARE(d(comoJson(QCoro::waitFor(obtenerMedicamentos()))), d(kListaVacia));
        // With the list proved empty here, the single line counted further down can only come from
        // the second exchange.
        QCOMPARE(lineas, QStringList());
        // A list that is not a list is a failure of the request.
        responder(ScriptedReply::json(j(R"({"ok":true,"medicamentos":{"id":1}})")));
        // An object where the array should be gives the same answer as a lost request, even though
        // the reply itself says ok=true.
        QCOMPARE(d(comoJson(QCoro::waitFor(obtenerMedicamentos()))), d(kListaVacia));
        QCOMPARE(lineas.size(), 1);
        QVERIFY(lineas.first().startsWith("ERROR OBTENIENDO MEDICAMENTOS: "));
    }

    // `esperado` is JSON text, where "null" stands for a product that is not handed to the caller.
    void busquedaPorCodigo_data() {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("esperado");
        const QByteArray base = "/api/inventario/buscar-codigo/";
        QTest::newRow("de la farmacia") << "7501" << base + "7501"
                                        << R"({"medicamento":{"id":1,"farmacia_id":9}})"
                                        << R"({"id":1,"farmacia_id":9})";
        // The server did find a product, but its pharmacy is 8 and the user's is 9, so the routine
        // withholds it.
        QTest::newRow("de otra farmacia") << "7501" << base + "7501"
                                          << R"({"medicamento":{"id":1,"farmacia_id":8}})"
                                          << "null";
        // Stricter than obtenerMedicamentos, which keeps a row without any owner: here it counts
        // as not found.
        QTest::newRow("sin farmacia ni dueno") << "7501" << base + "7501"
                                               << R"({"medicamento":{"id":1}})"
                                               << "null";
        // Without a pharmacy the owner decides: usuario_id 5 is the current user.
        QTest::newRow("del usuario sin farmacia") << "7501" << base + "7501"
                                                  << R"({"medicamento":{"id":1,"usuario_id":5}})"
                                                  << R"({"id":1,"usuario_id":5})";
        QTest::newRow("sin medicamento") << "7501" << base + "7501"
                                         << R"({"ok":true})"
                                         << "null";
        // Ñ is two bytes in UTF-8, C3 91, and each is escaped by itself. An unescaped # or ? would
        // end the path, and a bare % would be read as the start of an escape.
        QTest::newRow("acentos y signos") << "Ñ#?%" << base + "%C3%91%23%3F%25"
                                          << R"({"medicamento":{"id":2,"farmacia_id":9}})"
                                          << R"({"id":2,"farmacia_id":9})";
        // Three dots are an ordinary name in a path; only "." and ".." have a special meaning, so
        // this code must still be searched.
        QTest::newRow("tres puntos") << "..." << base + "..."
                                     << R"({"medicamento":{"id":3,"farmacia_id":9}})"
                                     << R"({"id":3,"farmacia_id":9})";
    }
    void busquedaPorCodigo() {
        QFETCH(QString, codigo);
        QFETCH(QByteArray, ruta);
        QFETCH(QString, respuesta);
        QFETCH(QString, esperado);
        responder(ScriptedReply::json(Json::parse(respuesta.toStdString())));
        const Json r = QCoro::waitFor(buscarPorCodigo(codigo));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.last().rawPath, ruta);
        // The expected text is parsed and dumped again, so its spacing cannot cause a difference.
        QCOMPARE(d(r), d(Json::parse(esperado.toStdString())));
        // A product that is missing or belongs to someone else is a normal result and leaves no
        // console line.
        QCOMPARE(lineas, QStringList());
    }

    // Qt would resolve these and ask "/api/inventario" or the bare lookup path.
    void codigoQueEsUnPasoDeRutaNoSeBusca() {
        // The scripted reply holds a product the user may see, so a null can only mean that the
        // routine did not ask.
        responder(ScriptedReply::json(j(R"({"ok":true,"medicamento":{"id":1,"farmacia_id":9}})")));
        QCOMPARE(d(QCoro::waitFor(buscarPorCodigo(".."))), QStringLiteral("null"));
        QCOMPARE(d(QCoro::waitFor(buscarPorCodigo("."))), QStringLiteral("null"));
        QCOMPARE(server.requests().size(), 0);
    }

    // Blanks alone are no search text, so the routine answers by itself, in the same shape as its
    // other failures: ok, error and an empty "sucursales".
    void cercanoSinTextoNoEnvia() {
        const Json r = QCoro::waitFor(buscarProductoCercanoMultisucursal("   ", 3));
        QCOMPARE(d(r), d(j(R"({"ok":false,"error":"Escribe nombre o codigo del producto","sucursales":[]})")));
        QCOMPARE(server.requests().size(), 0);
    }

    // A reply without "sucursales" is completed with an empty array, and its other fields stay as
    // they were.
    void cercanoSinSucursalesEnLaRespuesta() {
        responder(ScriptedReply::json(j(R"({"ok":true,"total":0})")));
        const Json r = QCoro::waitFor(buscarProductoCercanoMultisucursal("gasa", 0));
        QCOMPARE(d(r), d(j(R"({"ok":true,"total":0,"sucursales":[]})")));
    }

    // "usuario_nombre" and "usuario_rol" fall back only when the user has
    // none; an empty name is sent as it is.
    void usuarioQueOpera_data() {
        QTest::addColumn<QString>("llamada");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("esperado"); // usuario_id, usuario_nombre, usuario_rol as JSON
        // Lacks id, name and role, so every fallback applies.
        const QString sinNombre = R"({"farmacia_id":9,"sucursal_id":2})";
        // Sets "empty" against "none": the name "" is kept, while a null role counts as missing
        // and becomes "admin".
        const QString nombreVacio = R"({"id":5,"nombre":"","rol":null,"farmacia_id":9})";
        // A missing id is sent here as null. The supplier rows expect "ausente" instead, meaning
        // the key itself is not in the body.
        QTest::newRow("sucursal sin nombre") << "sucursal" << sinNombre << R"([null,"Administrador","admin"])";
        QTest::newRow("sucursal nombre vacio") << "sucursal" << nombreVacio << R"([5,"","admin"])";
        // Whoever creates a request falls back to "Usuario" and "usuario", not to the
        // administrator texts the other rows expect.
        QTest::newRow("solicitud sin nombre") << "solicitud" << sinNombre << R"([null,"Usuario","usuario"])";
        QTest::newRow("estado solicitud sin nombre")
            << "estado solicitud" << sinNombre << R"([null,"Administrador","admin"])";
        // This user does have id 5, so the row shows that the routine leaves usuario_id out and
        // not that there was none to send.
        QTest::newRow("proveedor sin id") << "proveedor" << nombreVacio << R"(["ausente","","admin"])";
        QTest::newRow("compra sin id") << "compra" << sinNombre << R"(["ausente","Administrador","admin"])";
    }
    void usuarioQueOpera() {
        QFETCH(QString, llamada);
        QFETCH(QString, usuario);
        QFETCH(QString, esperado);
        aplicarUsuarioActual(Json::parse(usuario.toStdString()));
        responder(ScriptedReply::json(kEscrituraOk));
        if (llamada == "sucursal")
            QCoro::waitFor(guardarSucursal({.nombre = "Centro"}));
        else if (llamada == "solicitud")
            QCoro::waitFor(crearSolicitudMultisucursal({.cantidad = 1, .sucursalSolicitanteId = 2}));
        else if (llamada == "estado solicitud")
            QCoro::waitFor(cambiarEstadoSolicitudMultisucursal({.estado = "rechazada", .solicitudId = 4}));
        else if (llamada == "proveedor")
            QCoro::waitFor(guardarProveedor({.nombre = "Dist"}));
        else if (llamada == "compra")
            QCoro::waitFor(registrarProductoProveedor({.proveedorId = 1}));
        QCOMPARE(server.requests().size(), 1);
        const Json cuerpo = server.last().json();
        // Tells a key sent as null from one not sent at all. The check has to come first, because
        // reading a missing key from a const Json is not defined.
        const Json id = cuerpo.contains("usuario_id") ? cuerpo["usuario_id"] : Json("ausente");
        QCOMPARE(d(Json{id, cuerpo["usuario_nombre"], cuerpo["usuario_rol"]}), d(Json::parse(esperado.toStdString())));
    }

    // All routines at once against a server that never answers: each gives
    // up at its own limit (scaled down, 12 s waits 2.4 s).
    void limitesDeTiempo() {
        // The 15 s limits become 3 s and the 20 s ones 4 s. As the calls overlap, the test lasts
        // about as long as the longest limit and not the sum of them all.
        constexpr double escala = 0.2;
        testenv::usarServidor(server, escala);
        responder(ScriptedReply::silent());
        // Kept in a variable because it is walked twice: once to collect the calls and once to
        // match each measurement with its case.
        const auto todos = casos();
        std::vector<testenv::Llamada> llamadas;
        for (const auto &[nombre, caso] : todos)
            llamadas.push_back(caso.llamar);
        const auto medidas = testenv::medirALaVez(llamadas);
        auto medida = medidas.cbegin();
        for (const auto &[nombre, caso] : todos) {
            // Measurements are matched by position alone, so both loops must visit the cases in
            // the same order and skip none.
            const qint64 ms = (medida++)->second;
            const qint64 limite = static_cast<qint64>(caso.limiteSeg * 1000 * escala);
            // The lower bound leaves 5 % for timers that fire a little early, the upper one 400 ms
            // for delays. A 12 s case must take from 2280 to 2799 ms and a 15 s case from 2850 to
            // 3399 ms. The windows do not overlap, so a routine using another case's limit is
            // caught.
            QVERIFY2(ms >= limite * 95 / 100 && ms < limite + 400,
                     qPrintable(QStringLiteral("%1: %2 ms, limite %3 ms").arg(nombre).arg(ms).arg(limite)));
        }
        // Returns to real time limits, so that later calls do not give up after a fifth of the
        // time.
        testenv::usarServidor(server, 1.0);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the full definition.
BOTICEL_PRUEBA_GUILESS_MAIN(TestApiInventario)
#include "test_api_inventario.moc"
