/*
 * Carries the inventory rules from a stored record to the page and back to the map a save sends.
 * Number fields stay as text in between and are parsed again by each check and by the save, so
 * both judge the same values. Reading and saving each enforce that negative stock requires sales
 * without stock. Checking is a separate step: building the map does not run it, so a caller must
 * do so first.
 */
#include "services/ajustes/reglas_inventario.h"

#include "services/ajustes/modulo_ajustes.h"

#include <QRegularExpression>

namespace ajustes {

namespace {

// A blank field or "7.5" counts as 0, so it passes the negative checks and is saved as 0.
qint64 numeroCampo(const QString &texto) {
    return enteroDeTexto(texto).value_or(0);
}

} // namespace

qint64 ReglasInventario::stockMinimoNumero() const {
    return numeroCampo(stockMinimo);
}

qint64 ReglasInventario::diasCaducidadNumero() const {
    return numeroCampo(diasCaducidad);
}

qint64 ReglasInventario::diasCriticosNumero() const {
    return numeroCampo(diasCriticos);
}

// Stricter than `bandera`: there is no fallback, text is not trimmed, and "si" is false.
bool valorBoolInventario(const Json &valor) {
    if (valor.is_boolean())
        return valor.get<bool>();
    if (valor.is_number())
        return valor.get<double>() == 1.0;
    if (!valor.is_string())
        return false;
    const QString texto = json::texto(valor);
    return texto == QLatin1String("1") || texto.toLower() == QLatin1String("true");
}

ReglasInventario leerReglasInventario(const Json &configuracion) {
    const Json &c = configuracion;
    const auto flag = [&c](const char *clave) { return valorBoolInventario(json::campo(c, clave)); };
    // Every flag is overwritten below, so the structure's true defaults do not survive a missing
    // key: an empty record reads with all its flags off, yet with 5, 30 and 7 as numbers.
    ReglasInventario r;
    r.alertasStockBajo = flag("alertas_stock_bajo");
    r.alertasCaducidad = flag("alertas_caducidad");
    r.ventaSinStock = flag("permitir_venta_sin_stock");
    // Uses `ventaSinStock`, so that flag must be read first.
    r.stockNegativo = flag("permitir_stock_negativo") && r.ventaSinStock;
    r.pedirLote = flag("pedir_lote");
    r.pedirCaducidad = flag("pedir_caducidad");
    r.actualizarPrecioCompra = flag("actualizar_precio_compra");
    r.registrarMovimientos = flag("registrar_movimientos");
    r.avisarSinCodigo = flag("avisar_productos_sin_codigo");
    // Parsing and printing again normalises the text: a stored " 08 " shows as "8", while an
    // unreadable "abc" shows as "5", unlike a typed one, which counts as 0.
    r.stockMinimo = QString::number(entero(json::campo(c, "stock_minimo_defecto"), 5));
    r.diasCaducidad = QString::number(entero(json::campo(c, "dias_alerta_caducidad"), 30));
    r.diasCriticos = QString::number(entero(json::campo(c, "dias_alerta_critica"), 7));
    // The default replaces only a missing or null value; a stored empty text stays empty here and
    // becomes "Mostrador" when saved.
    r.ubicacion =
        textoCampo(json::primeroNoNulo(c, {"ubicacion_defecto", "ubicacion_default"}), QStringLiteral("Mostrador"));
    r.nota = textoCampo(json::campo(c, "nota_interna"));
    return r;
}

QString revisarReglasInventario(const ReglasInventario &r) {
    if (r.stockMinimoNumero() < 0)
        return QStringLiteral("El stock mínimo no puede ser negativo.");
    if (r.diasCaducidadNumero() < 0 || r.diasCriticosNumero() < 0)
        return QStringLiteral("Los días de caducidad no pueden ser negativos.");
    // Compared only while expiry alerts are on. General 30 with critical 7 passes, equal values
    // pass, and 7 with 30 fails.
    if (r.alertasCaducidad && r.diasCaducidadNumero() < r.diasCriticosNumero())
        return QStringLiteral("Los días críticos no deben ser mayores que la alerta general.");
    return QString();
}

Json datosReglasInventario(const ReglasInventario &r, qint64 farmaciaId) {
    const QString ubicacion = r.ubicacion.trimmed();
    // The negative stock rule is applied again because the two flags can be changed independently
    // after reading.
    return Json{{"farmacia_id", farmaciaId},
                {"alertas_stock_bajo", r.alertasStockBajo},
                {"stock_minimo_defecto", r.stockMinimoNumero()},
                {"alertas_caducidad", r.alertasCaducidad},
                {"dias_alerta_caducidad", r.diasCaducidadNumero()},
                {"dias_alerta_critica", r.diasCriticosNumero()},
                {"permitir_venta_sin_stock", r.ventaSinStock},
                {"permitir_stock_negativo", r.ventaSinStock && r.stockNegativo},
                {"registrar_movimientos", r.registrarMovimientos},
                {"pedir_lote", r.pedirLote},
                {"pedir_caducidad", r.pedirCaducidad},
                {"avisar_productos_sin_codigo", r.avisarSinCodigo},
                {"actualizar_precio_compra", r.actualizarPrecioCompra},
                {"ubicacion_defecto", ubicacion.isEmpty() ? QStringLiteral("Mostrador") : ubicacion},
                {"nota_interna", r.nota.trimmed()}};
}

QString mensajeConfiguracion(const QString &error, const QString &respaldo) {
    // Anchored and case-sensitive, so only a prefix at the very start is removed, before trimming.
    static const QRegularExpression prefijo(QStringLiteral("^Exception:\\s*"));
    QString texto = error;
    texto.remove(prefijo);
    texto = texto.trimmed();
    const QString minusculas = texto.toLower();
    // A substring match on the lower-case copy: "Exception: Token expirado" loses its prefix,
    // matches "expirado" and gives the session text. Other errors keep their original case.
    for (const QString &senal :
         {QStringLiteral("token invalido"), QStringLiteral("token inválido"), QStringLiteral("expirado"),
          QStringLiteral("sesion cerrada"), QStringLiteral("sesión cerrada")}) {
        if (minusculas.contains(senal))
            return kSesionVencida;
    }
    return texto.isEmpty() ? respaldo : texto;
}

} // namespace ajustes
