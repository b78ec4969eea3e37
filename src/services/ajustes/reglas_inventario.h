#pragma once

// The inventory rules of the pharmacy configuration record, without a
// window: how a stored record reads, the checks before a save, the map a
// save sends and the text a failure shows. The rules page only shows them.

#include "core/json.h"

#include <QString>

namespace ajustes {

// What the page holds; the number fields keep their text as typed.
struct ReglasInventario {
    bool alertasStockBajo = true;
    QString stockMinimo = QStringLiteral("5");
    bool alertasCaducidad = true;
    QString diasCaducidad = QStringLiteral("30");
    QString diasCriticos = QStringLiteral("7");
    bool ventaSinStock = false;
    bool stockNegativo = false;
    bool registrarMovimientos = true;
    bool pedirLote = true;
    bool pedirCaducidad = true;
    bool avisarSinCodigo = true;
    bool actualizarPrecioCompra = true;
    QString ubicacion = QStringLiteral("Mostrador");
    QString nota;

    // The number fields as whole numbers, 0 when a text is not one.
    qint64 stockMinimoNumero() const;
    qint64 diasCaducidadNumero() const;
    qint64 diasCriticosNumero() const;
};

// The page's flag reading: the flag true, the number 1, or a text that is
// "1" or, in lower case, "true"; anything else (missing included) is false.
bool valorBoolInventario(const Json &valor);

// A stored record ("configuracion"; anything that is not a map reads as
// empty): the nine flags, the numbers with 5, 30 and 7 when missing or not
// whole, the location from "ubicacion_defecto", else "ubicacion_default",
// else "Mostrador", the note; negative stock only with sales without stock.
ReglasInventario leerReglasInventario(const Json &configuracion);

// The message of the first check that fails, empty when all pass.
QString revisarReglasInventario(const ReglasInventario &reglas);

// The map a save sends, in its order, with the pharmacy's id first.
Json datosReglasInventario(const ReglasInventario &reglas, qint64 farmaciaId);

// The text shown for a failure: the error without a leading "Exception:",
// trimmed; an expired or closed session gets one fixed text; an empty one
// gives `respaldo`.
QString mensajeConfiguracion(const QString &error, const QString &respaldo);

inline const QString kSesionVencida = QStringLiteral("Tu sesion vencio. Cierra sesion y vuelve a entrar.");

} // namespace ajustes
