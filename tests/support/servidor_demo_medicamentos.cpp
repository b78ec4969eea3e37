// The sample pharmacy's global medicines catalogue: a few approved entries,
// one with a picture, one controlled and one that needs a prescription, a
// medicine whose name holds a grocery word, a controlled one without the
// prescription flag, and a grocery item the program leaves out. Public, like the pictures: the
// program asks for it without the session's token.

#include "support/servidor_demo.h"

std::optional<ScriptedReply> ServidorDemo::catalogoGlobalDemo(const RecordedRequest &peticion) {
    if (peticion.path != QLatin1String("/api/catalogo-boticel/global") || peticion.method.toUpper() != "GET")
        return std::nullopt;
    const Json productos = Json::array({
        Json{{"id", 11},
             {"id_publico", "GLB-0011"},
             {"nombre", "Suero oral sabor naranja"},
             {"marca", "Electrolit"},
             {"principio_activo", "Electrolitos orales"},
             {"presentacion", "500 ml"},
             {"unidad", "Botella"},
             {"categoria", "Gastrointestinal / Hidratacion"},
             {"codigo_barras", "7501000000011"},
             {"laboratorio", "Pisa"},
             {"descripcion", "Solucion de rehidratacion oral."},
             {"imagen_url", "/uploads/productos/suero-oral.png"},
             {"imagen_aprobada", true}},
        Json{{"id", 12},
             {"id_publico", "GLB-0012"},
             {"nombre", "Tramadol 50 mg 10 capsulas"},
             {"marca", "Tradol"},
             {"principio_activo", "Tramadol"},
             {"presentacion", "50 mg caja con 10"},
             {"categoria", "Analgesico opioide"},
             {"codigo", "TRA-50"},
             {"laboratorio", "Grunenthal"},
             {"requiere_receta", true},
             {"es_controlado", true}},
        Json{{"id", 13},
             {"nombre", "Amoxicilina 500 mg 12 capsulas"},
             {"marca", "Amoxil"},
             {"principio_activo", "Amoxicilina"},
             {"presentacion", "500 mg caja con 12"},
             {"categoria", "Antibioticos"},
             {"codigo_barras", "7501000000013"},
             {"laboratorio", "GSK"},
             {"fuente", "Alta validada por soporte"}},
        Json{{"id", 15},
             {"id_publico", "GLB-0015"},
             {"nombre", "Leche de magnesia 120 ml"},
             {"marca", "Phillips"},
             {"principio_activo", "Hidroxido de magnesio"},
             {"presentacion", "Suspension 120 ml"},
             {"categoria", "Gastrointestinal / Laxante"},
             {"codigo_barras", "7501000000015"}},
        Json{{"id", 16},
             {"id_publico", "GLB-0016"},
             {"nombre", "Metilfenidato 10 mg 30 tabletas"},
             {"marca", "Ritalin"},
             {"principio_activo", "Metilfenidato"},
             {"presentacion", "10 mg caja con 30"},
             {"categoria", "Psicotropico"},
             {"codigo", "MTF-10"},
             {"es_controlado", true}},
        Json{{"id", 14},
             {"id_publico", "GLB-0014"},
             {"nombre", "Refresco de cola 600 ml"},
             {"categoria", "Bebidas"},
             {"codigo_barras", "7501000000014"}},
    });
    return ScriptedReply::json(Json{{"ok", true}, {"productos", productos}});
}
