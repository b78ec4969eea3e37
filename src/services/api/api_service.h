#pragma once

// Every server routine of the program. Each endpoint family lives in its own
// file; this header gathers them.

#include "services/api/api_configuracion.h"
#include "services/api/api_inventario.h"
#include "services/api/api_llamada.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_sesion.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/api_ventas.h"
