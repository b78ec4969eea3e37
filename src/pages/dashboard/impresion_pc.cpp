#include "pages/dashboard/state.h"

#include "core/lectores.h"

#include <algorithm>
#include <limits>

using lectores::_bool;
using lectores::_texto;

void PcDashboardPageState::_aplicarConfigImpresionPc(const Json &config) {
    const auto texto = [&config](const char *clave, const QString &fallback = QString()) {
        return _texto(json::campo(config, clave), fallback);
    };
    impresoraNombreController = texto("nombre_impresora");
    ticketEncabezadoController =
        texto("encabezado_ticket", _texto(json::campo(configuracionFarmacia, "nombre_farmacia"), QStringLiteral("Boticel")));
    ticketPieController = texto("pie_ticket", _texto(json::campo(configuracionFarmacia, "mensaje_ticket"),
                                                     QStringLiteral("Gracias por su compra")));
    const QString tamano = texto("tamano_ticket", QStringLiteral("58mm"));
    impresionTamanoTicket = tamano == QLatin1String("80mm") ? tamano : QStringLiteral("58mm");
    const QString conexion = texto("tipo_conexion", QStringLiteral("USB"));
    impresionTipoConexion = conexion == QLatin1String("Bluetooth") || conexion == QLatin1String("Red")
                                ? conexion
                                : QStringLiteral("USB");
    impresionCopias = static_cast<int>(std::clamp<qint64>(lectores::_entero(json::campo(config, "copias")), 1, std::numeric_limits<int>::max()));
    impresionCopiasController = QString::number(impresionCopias);
    impresionLogo = _bool(json::campo(config, "imprimir_logo"), true);
    impresionCodigoBarras = _bool(json::campo(config, "imprimir_codigo_barras"), true);
    impresionCortarPapel = _bool(json::campo(config, "cortar_papel"), true);
    impresionAbrirCajon = _bool(json::campo(config, "abrir_cajon"), false);
}

Json PcDashboardPageState::_configImpresionPcJson() const {
    const auto cargado = [this](const char *clave) { return _texto(json::campo(configuracionImpresion, clave)); };
    return Json{{"nombre_impresora", impresoraNombreController.trimmed()},
                {"encabezado_ticket", ticketEncabezadoController.trimmed()},
                {"pie_ticket", ticketPieController.trimmed()},
                {"tamano_ticket", impresionTamanoTicket},
                {"tipo_conexion", impresionTipoConexion},
                {"copias", impresionCopias},
                {"imprimir_logo", impresionLogo},
                {"logo_base64", cargado("logo_base64")},
                {"logo_url", cargado("logo_url")},
                {"logo_nombre", cargado("logo_nombre")},
                {"logo_sin_fondo", _bool(json::campo(configuracionImpresion, "logo_sin_fondo"), false)},
                {"imprimir_codigo_barras", impresionCodigoBarras},
                {"abrir_cajon", impresionAbrirCajon},
                {"cortar_papel", impresionCortarPapel}};
}
