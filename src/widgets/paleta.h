#pragma once

// The colours every screen shares. The status colours carry meaning: green
// good or done, amber pending or saved only locally, red error or urgent,
// blue primary or neutral, slate inactive.

#include <QColor>

namespace paleta {

inline constexpr QRgb verde = 0xFF059669;
inline constexpr QRgb ambar = 0xFFF59E0B;
inline constexpr QRgb rojo = 0xFFDC2626;
inline constexpr QRgb azul = 0xFF2563EB;
inline constexpr QRgb pizarra = 0xFF64748B;
inline constexpr QRgb violeta = 0xFF7C3AED;
inline constexpr QRgb verdeAzulado = 0xFF0F766E;

inline constexpr QRgb azulOscuro = 0xFF0B46D9;
inline constexpr QRgb azulClaro = 0xFF60A5FA;
inline constexpr QRgb azulPalido = 0xFFEFF6FF;
inline constexpr QRgb azulBorde = 0xFFBFDBFE;

inline constexpr QRgb textoOscuro = 0xFF0F172A;
inline constexpr QRgb textoGris = 0xFF64748B;
inline constexpr QRgb borde = 0xFFE2E8F0;
inline constexpr QRgb fondoClaro = 0xFFF8FAFC;
inline constexpr QRgb fondoGris = 0xFFF1F5F9;
inline constexpr QRgb blanco = 0xFFFFFFFF;

// The default look of a snack bar that is given no colour.
inline constexpr QRgb snackNeutro = 0xFF323232;

inline QColor conOpacidad(const QColor &color, double opacidad) {
    QColor c = color;
    c.setAlphaF(static_cast<float>(opacidad));
    return c;
}

} // namespace paleta
