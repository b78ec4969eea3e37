#pragma once

// How the printer page reads the "impresoras" module, which is not quite how
// the tickets read it: the page shows and sends back what is stored. A blank
// header or footer stays blank (the tickets put the pharmacy's name or
// message there when they print, so a rename reaches them), a paper size or
// connection outside the page's choices is kept as stored, and the flags go
// by the settings pages' reader. A key that is absent reads as the tickets
// read it, so a page saved untouched prints as before.

#include "core/json.h"
#include "services/impresion/configuracion_impresion.h"

#include <QStringList>

namespace ajustes {

// The connections the page offers, in its order.
inline const QStringList kConexionesImpresora{QStringLiteral("Bluetooth"), QStringLiteral("USB"),
                                              QStringLiteral("Red")};

impresion::ConfiguracionImpresion leerModuloImpresoras(const Json &modulo);

} // namespace ajustes
