#include "core/productos_pc.h"

#include "core/app_config.h"
#include "core/fechas.h"
#include "core/lectores.h"
#include "core/reloj.h"

#include <QSet>

#include <algorithm>

namespace productos {

using lectores::_entero;
using lectores::_numero;
using lectores::_texto;

using json::primeroNoNulo;

qint64 _productoId(const Json &producto) {
    return _entero(primeroNoNulo(producto, {"id", "medicamento_id", "producto_id"}));
}

QString _codigoProducto(const Json &producto) {
    for (const char *clave : {"codigo", "codigo_barras", "barcode", "codigoBarra", "codigo_producto"}) {
        const QString texto = _texto(json::campo(producto, clave));
        if (!texto.isEmpty())
            return texto;
    }
    return QString();
}

QString _nombreProducto(const Json &producto) {
    for (const char *clave :
         {"nombre", "nombre_producto", "producto_nombre", "medicamento_nombre", "producto", "medicamento"}) {
        const Json &v = json::campo(producto, clave);
        if (v.is_object() || v.is_null())
            continue;
        const QString texto = json::texto(v).trimmed();
        if (!texto.isEmpty())
            return texto;
    }
    return QStringLiteral("Producto");
}

const Json &_primerPrecio(const Json &producto, std::initializer_list<const char *> claves) {
    for (const char *clave : claves) {
        const Json &v = json::campo(producto, clave);
        if (v.is_number())
            return v;
        if (v.is_string()) {
            bool legible = false;
            (void)QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&legible);
            if (legible)
                return v;
        }
    }
    static const Json nulo;
    return nulo;
}

double _precioProducto(const Json &producto) {
    return _numero(_primerPrecio(producto, {"precio_venta", "precio", "precio_publico", "precio_unitario",
                                            "precio_venta_unidad", "precio_por_pieza"}));
}

qint64 _stock(const Json &producto) {
    return _entero(primeroNoNulo(producto, {"existencia", "stock", "cantidad", "stock_sucursal", "cantidad_disponible",
                                            "existencia_actual", "cantidad_actual", "piezas", "piezas_disponibles"}));
}

double _stockMinimo(const Json &producto) {
    const Json &v = primeroNoNulo(producto, {"stock_minimo", "stock_min"});
    return v.is_null() ? 5.0 : _numero(v);
}

QString _imagenProductoUrl(const Json &producto) {
    for (const char *clave : {"imagen_url", "imagenUrl", "imagen", "imagen_ruta", "foto_url", "foto", "ruta_imagen",
                              "url_imagen", "producto_imagen"}) {
        const QString texto = _texto(json::campo(producto, clave));
        if (texto.isEmpty() || texto == QLatin1String("-"))
            continue;
        if (texto.startsWith(QLatin1String("http://")) || texto.startsWith(QLatin1String("https://")))
            return texto;
        return AppConfig::urlCompleta(texto);
    }
    return QString();
}

Json _ordenarProductosInventarioPc(const Json &lista) {
    return _ordenarProductosInventarioPc(lista.is_array() ? Json(lista) : Json::array());
}

Json _ordenarProductosInventarioPc(Json &&lista) {
    // The products are moved, not copied.
    Json ordenada = Json::array();
    const std::vector<std::size_t> orden = _ordenProductosInventarioPc(lista);
    ordenada.get_ref<Json::array_t &>().reserve(orden.size());
    for (const std::size_t i : orden)
        ordenada.push_back(std::move(lista[i]));
    return ordenada;
}

std::vector<std::size_t> _ordenProductosInventarioPc(const Json &lista) {
    // Each key is computed once.
    struct Clave {
        QString nombre;
        QString codigo;
        std::size_t posicion;
    };
    std::vector<Clave> claves;
    if (lista.is_array()) {
        claves.reserve(lista.size());
        for (std::size_t i = 0; i < lista.size(); ++i) {
            const Json &p = lista[i];
            claves.push_back({lectores::_normalizarTextoPc(_nombreProducto(p)),
                              lectores::_normalizarTextoPc(_codigoProducto(p)), i});
        }
    }
    std::stable_sort(claves.begin(), claves.end(), [](const Clave &a, const Clave &b) {
        const int c = a.nombre.compare(b.nombre);
        return c != 0 ? c < 0 : a.codigo.compare(b.codigo) < 0;
    });
    std::vector<std::size_t> orden;
    orden.reserve(claves.size());
    for (const Clave &c : claves)
        orden.push_back(c.posicion);
    return orden;
}

Json productosStockBajo(const Json &inventario) {
    Json bajos = Json::array();
    if (!inventario.is_array())
        return bajos;
    for (const Json &p : inventario) {
        if (_stock(p) <= _stockMinimo(p))
            bajos.push_back(p);
    }
    return bajos;
}

Json productosPorCaducar(const Json &inventario) {
    Json lista = Json::array();
    if (!inventario.is_array())
        return lista;
    const QDateTime ahora = reloj::ahora();
    const QDateTime inicioHoy(ahora.date(), QTime(0, 0));
    const QDateTime limite = ahora.addDays(30);
    static const QStringList claves = {QStringLiteral("caducidad"), QStringLiteral("fecha_caducidad"),
                                       QStringLiteral("fecha_vencimiento"), QStringLiteral("vencimiento")};
    const QDate primerDia = inicioHoy.date();
    const QDate ultimoDia = limite.date();
    for (const Json &p : inventario) {
        const std::optional<fechas::FechaLeida> caducidad = fechas::_fechaLeidaItem(p, claves);
        if (!caducidad)
            continue;
        // A plain date strictly inside or outside the days of the window
        // needs no instant; the first and last days and a time do.
        bool dentro = false;
        if (!caducidad->instante && caducidad->dia > primerDia && caducidad->dia < ultimoDia)
            dentro = true;
        else if (!caducidad->instante && (caducidad->dia < primerDia || caducidad->dia > ultimoDia))
            dentro = false;
        else {
            const QDateTime instante = caducidad->comoInstante();
            dentro = instante >= inicioHoy && instante <= limite;
        }
        if (dentro)
            lista.push_back(p);
    }
    return lista;
}

Json productosConImagen(const Json &inventario) {
    Json lista = Json::array();
    if (!inventario.is_array())
        return lista;
    for (const Json &p : inventario) {
        if (!_imagenProductoUrl(p).isEmpty())
            lista.push_back(p);
    }
    return lista;
}

bool _sucursalActiva(const Json &sucursal) {
    const Json &v = primeroNoNulo(sucursal, {"activa", "activo", "estatus"});
    return v.is_null() ? true : lectores::_bool(v, true);
}

Json _sucursalesActivasPc(const Json &sucursales) {
    Json activas = Json::array();
    if (!sucursales.is_array())
        return activas;
    QSet<qint64> vistas;
    for (const Json &s : sucursales) {
        if (!s.is_object() || !_sucursalActiva(s))
            continue;
        const qint64 id = _entero(json::campo(s, "id"));
        if (vistas.contains(id))
            continue;
        vistas.insert(id);
        activas.push_back(s);
    }
    return activas;
}

} // namespace productos
