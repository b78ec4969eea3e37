#pragma once

// An icon drawn from a symbol of the system font, for the places that take a
// QIcon (text-field actions, buttons).

#include <QColor>
#include <QIcon>
#include <QString>

QIcon iconoDeSimbolo(const QString &simbolo, const QColor &color, int pixeles = 18);

// Drawn shapes for what the fonts of a bare system may not carry.
QIcon iconoCandado(const QColor &color, int pixeles = 18);
QIcon iconoPantalla(const QColor &color, int pixeles = 18);
// An eye, crossed out when `tachado`: the show/hide button of a password field.
QIcon iconoOjo(const QColor &color, bool tachado, int pixeles = 18);
