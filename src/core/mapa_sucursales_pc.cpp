/*
 * Turns loosely typed branch, product and user records into values ready to draw: colours, short
 * texts, manager names and labelled map points. Fields are read through the `lectores` and `json`
 * helpers, so a value of the wrong type becomes an empty text, a zero or an empty map and is then
 * passed over or shown as nothing. The functions that build points append a label and its
 * coordinate together, which keeps the two lists of `PuntosMapaPc` matched by index. No state is
 * held between calls.
 */
#include "core/mapa_sucursales_pc.h"

#include "core/lectores.h"
#include "core/sucursales_pc.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace sucursales {

using lectores::_texto;

// The tests run from the most urgent family down and the first match wins, so their order matters:
// "Bajo, critico" holds both "bajo" and "crit" and comes out red.
QRgb _colorEstadoSucursalPc(const QString &estado) {
    const QString t = estado.toLower();
    auto tiene = [&t](std::initializer_list<const char *> partes) {
        return std::any_of(partes.begin(), partes.end(), [&t](const char *p) { return t.contains(QLatin1String(p)); });
    };
    if (tiene({"rojo", "agot", "crit"}))
        return 0xFFDC2626;
    if (tiene({"amar", "bajo", "alert"}))
        return 0xFFF59E0B;
    if (tiene({"azul", "trans"}))
        return 0xFF2563EB;
    if (tiene({"morado", "conteo"}))
        return 0xFF7C3AED;
    return 0xFF059669;
}

// A colour text that is present decides alone, even when it matches no family: "verde" gives green
// although "estado" says "agotado".
QRgb colorEntradaEstadoPc(const Json &entrada) {
    const QString color = _texto(json::campo(entrada, "estado_color"));
    return _colorEstadoSucursalPc(color.isEmpty() ? _texto(json::campo(entrada, "estado")) : color);
}

QString _distanciaSucursalPc(const Json &kilometros) {
    const double km = lectores::_numero(kilometros);
    if (km <= 0.0)
        return QString();
    if (km < 1.0)
        return QString::number(static_cast<qint64>(std::round(km * 1000.0))) + QStringLiteral(" m");
    if (km < 10.0)
        return QString::number(km, 'f', 1) + QStringLiteral(" km");
    return QString::number(km, 'f', 0) + QStringLiteral(" km");
}

QString distanciaResultadoPc(const Json &resultado) {
    // A "distancia_km" of 0 is not null, so it is used and gives an empty text without trying
    // "distancia".
    const Json &km = json::campo(resultado, "distancia_km");
    return _distanciaSucursalPc(km.is_null() ? json::campo(resultado, "distancia") : km);
}

Json estadosSucursalesMultisucursalPc(const Json &tablero, const Json &listaSucursales) {
    const Json &estados = json::primeroNoNulo(lectores::_map(tablero), {"estado_sucursales", "mapa_sucursales"});
    // This is a copy, so the loop below rewrites its entries without touching the board or the
    // loaded branches.
    Json lista = lectores::_lista(estados.is_null() ? listaSucursales : estados);
    for (Json &entrada : lista)
        entrada = lectores::_map(entrada);
    return lista;
}

PuntosMapaPc puntosCadenaPc(const Json &listaSucursales) {
    PuntosMapaPc resultado;
    for (const Json &s : _sucursalesUnicasPc(listaSucursales)) {
        if (!_coordenadasValidasPc(s))
            continue;
        resultado.etiquetas.append(_nombreSucursalPc(s));
        resultado.puntos.append({_latSucursalPc(s), _lngSucursalPc(s)});
    }
    return resultado;
}

Json _sucursalCercanaConUbicacionPc(const Json &resultados) {
    for (const Json &r : lectores::_lista(resultados)) {
        const Json &registro = lectores::_map(r);
        if (_coordenadasValidasPc(registro))
            return registro;
    }
    // The null marks that nothing was located; callers must test it before reading coordinates.
    return nullptr;
}

PuntosMapaPc puntosProductoCercanoPc(const Json &resultados, const Json &listaSucursales, qint64 origenId) {
    PuntosMapaPc resultado;
    // The destination is looked for first, so a search without a located result never shows the
    // origin alone.
    const Json destino = _sucursalCercanaConUbicacionPc(resultados);
    if (destino.is_null())
        return resultado;
    const Json origen = _sucursalPorIdPc(listaSucursales, origenId);
    if (!origen.is_null() && _coordenadasValidasPc(origen)) {
        resultado.etiquetas.append(QStringLiteral("Origen"));
        resultado.puntos.append({_latSucursalPc(origen), _lngSucursalPc(origen)});
    }
    resultado.etiquetas.append(_nombreSucursalPc(destino));
    resultado.puntos.append({_latSucursalPc(destino), _lngSucursalPc(destino)});
    return resultado;
}

QStringList _encargadosSucursalPc(const Json &usuarios, const QString &actual) {
    QStringList nombres;
    // The set answers the repeat test and, after the sort, whether `actual` is already offered.
    QSet<QString> vistos;
    for (const Json &u : lectores::_lista(usuarios)) {
        if (!u.is_object())
            continue;
        const QString nombre = _texto(json::campo(u, "nombre"));
        if (nombre.isEmpty() || vistos.contains(nombre))
            continue;
        vistos.insert(nombre);
        nombres.append(nombre);
    }
    // By character codes: capitals before lower case.
    std::sort(nombres.begin(), nombres.end(), [](const QString &a, const QString &b) { return a < b; });
    const QString encargado = actual.trimmed();
    // Added after the sort so that it stays on top: users Luis and Ana with `actual` Zoe give Zoe,
    // Ana, Luis, while `actual` Luis gives Ana, Luis.
    if (!encargado.isEmpty() && !vistos.contains(encargado))
        nombres.prepend(encargado);
    return nombres;
}

QString textoCoordenadaPc(double valor) {
    if (valor == 0.0 || !std::isfinite(valor))
        return QString();
    // The 'f' format keeps small values out of exponent form, so 0.00001 is not written as
    // "1e-05".
    return QString::number(valor, 'f', QLocale::FloatingPointShortest);
}

} // namespace sucursales
