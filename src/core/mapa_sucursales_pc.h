#pragma once

// What the chain's map panels and the branch editor show, worked out from
// the records alone: the state colours, the distance texts, the points of
// each map, the branch states of the board, the managers offered and the
// coordinate texts. None of them fails on any value.

#include "core/json.h"
#include "core/mercator.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace sucursales {

// The state text in lower case: "rojo", "agot", "crit" red; "amar", "bajo",
// "alert" amber; "azul", "trans" blue; "morado", "conteo" purple; else green.
QRgb _colorEstadoSucursalPc(const QString &estado);
// An entry's "estado_color", else its "estado".
QRgb colorEntradaEstadoPc(const Json &entrada);

// Kilometres read as a number: 0 or less empty; below 1 the metres rounded
// half away from zero and " m"; below 10 one decimal and " km"; else none.
QString _distanciaSucursalPc(const Json &kilometros);
// "distancia_km", else "distancia" when that is null.
QString distanciaResultadoPc(const Json &resultado);

// The board's "estado_sucursales", else "mapa_sucursales", else the loaded
// branches; a value that is not a list gives none. Entries that are not maps
// read as empty maps.
Json estadosSucursalesMultisucursalPc(const Json &tablero, const Json &listaSucursales);

// The points of a map and their labels, in order.
struct PuntosMapaPc {
    QStringList etiquetas;
    QList<mapa::Coordenada> puntos;
};
// The unique branches with usable coordinates, each labelled with its name.
PuntosMapaPc puntosCadenaPc(const Json &listaSucursales);
// The first result, in reply order, with usable coordinates; null for none.
Json _sucursalCercanaConUbicacionPc(const Json &resultados);
// The origin ("Origen") when it is a branch with usable coordinates, then
// the located result with its name; nothing without a located result.
PuntosMapaPc puntosProductoCercanoPc(const Json &resultados, const Json &listaSucursales, qint64 origenId);

// The users' names (trimmed, without empties or repeats) in character-code
// order, with `actual` first when it is not among them.
QStringList _encargadosSucursalPc(const Json &usuarios, const QString &actual);

// A coordinate as the editor shows it: the shortest text that reads back as
// the same number (19.432608 stays "19.432608"); empty for 0.
QString textoCoordenadaPc(double valor);

} // namespace sucursales
