/*
 * Builds the print configuration from a stored module map, one key at a time. It starts from the
 * structure's own defaults, which serve as the fallback for the paper size, the connection and the
 * flags.
 */
#include "services/ajustes/modulo_impresoras.h"

#include "core/lectores.h"
#include "services/ajustes/modulo_ajustes.h"

#include <algorithm>
#include <limits>

namespace ajustes {

namespace {

// The stored text as it is; a blank or absent one gives `siFalta`.
QString opcionGuardada(const Json &valor, const QString &siFalta) {
    // Trimming only tests for blankness; a text with content is returned with its surrounding
    // blanks.
    const QString texto = textoCampo(valor);
    return texto.trimmed().isEmpty() ? siFalta : texto;
}

} // namespace

impresion::ConfiguracionImpresion leerModuloImpresoras(const Json &modulo) {
    using lectores::_texto;
    const auto campo = [&modulo](const char *clave) -> const Json & { return json::campo(modulo, clave); };
    impresion::ConfiguracionImpresion c;
    c.nombreImpresora = _texto(campo("nombre_impresora"));
    c.encabezado = _texto(campo("encabezado_ticket"));
    c.pie = _texto(campo("pie_ticket"));
    c.tamano = opcionGuardada(campo("tamano_ticket"), c.tamano);
    c.conexion = opcionGuardada(campo("tipo_conexion"), c.conexion);
    // The clamp runs in 64 bits before narrowing to int: 0 or a negative count becomes 1, and
    // 5000000000 becomes the int maximum instead of wrapping.
    c.copias =
        static_cast<int>(std::clamp<qint64>(lectores::_entero(campo("copias")), 1, std::numeric_limits<int>::max()));
    c.imprimirLogo = bandera(campo("imprimir_logo"), c.imprimirLogo);
    c.logoBase64 = _texto(campo("logo_base64"));
    c.logoUrl = _texto(campo("logo_url"));
    c.logoNombre = _texto(campo("logo_nombre"));
    // Derived from the embedded logo, not from a key of its own, so it must come after
    // `logoBase64` is set.
    c.logoSinFondo = !c.logoBase64.isEmpty();
    c.codigoBarras = bandera(campo("imprimir_codigo_barras"), c.codigoBarras);
    c.abrirCajon = bandera(campo("abrir_cajon"), c.abrirCajon);
    c.cortarPapel = bandera(campo("cortar_papel"), c.cortarPapel);
    return c;
}

} // namespace ajustes
