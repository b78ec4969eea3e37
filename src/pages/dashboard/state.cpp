#include "pages/dashboard/state.h"

PcDashboardPageState::PcDashboardPageState(QObject *parent) : QObject(parent) {
    mensajesChatIa.push_back({QStringLiteral("Hola, soy ZQ IA. Preguntame sobre inventario, ventas, clientes, soporte o "
                                             "configuracion de tu farmacia."),
                              false, false});
}
