/*
 * Moves the print settings between their JSON form and the state's fields.
 * _aplicarConfigImpresionPc spreads a read configuration over the fields, then has the logo
 * prepared from the JSON that _configImpresionPcJson builds out of them, so the fields must be
 * filled first.
 */
#include "pages/dashboard/state.h"

#include "services/impresion/configuracion_impresion.h"
#include "services/impresion/ticket_print_service.h"

// The pharmacy's configuration takes part in the reading, so it should be in place before this is
// called.
void PcDashboardPageState::_aplicarConfigImpresionPc(const Json &config) {
    const impresion::ConfiguracionImpresion leida =
        impresion::leerConfiguracionImpresion(config, configuracionFarmacia);
    impresoraNombreController = leida.nombreImpresora;
    ticketEncabezadoController = leida.encabezado;
    ticketPieController = leida.pie;
    impresionTamanoTicket = leida.tamano;
    impresionTipoConexion = leida.conexion;
    impresionCopias = leida.copias;
    // The copies are kept twice, as number and as text; the JSON is built from the number.
    impresionCopiasController = QString::number(impresionCopias);
    impresionLogo = leida.imprimirLogo;
    impresionCodigoBarras = leida.codigoBarras;
    impresionCortarPapel = leida.cortarPapel;
    impresionAbrirCajon = leida.abrirCajon;
    // The logo is decoded once for the module, not for each ticket, and on
    // the pool: the window goes on while it is.
    impresion::TicketPrintService::prepararLogoTicket(_configImpresionPcJson());
}

// Starts from the stored configuration and lays the fields over it, so a setting not assigned
// below keeps its stored value. Texts are trimmed here, not in the fields.
Json PcDashboardPageState::_configImpresionPcJson() const {
    impresion::ConfiguracionImpresion c =
        impresion::leerConfiguracionImpresion(configuracionImpresion, configuracionFarmacia);
    c.nombreImpresora = impresoraNombreController.trimmed();
    c.encabezado = ticketEncabezadoController.trimmed();
    c.pie = ticketPieController.trimmed();
    c.tamano = impresionTamanoTicket;
    c.conexion = impresionTipoConexion;
    c.copias = impresionCopias;
    c.imprimirLogo = impresionLogo;
    c.codigoBarras = impresionCodigoBarras;
    c.abrirCajon = impresionAbrirCajon;
    c.cortarPapel = impresionCortarPapel;
    return c.toJson();
}
