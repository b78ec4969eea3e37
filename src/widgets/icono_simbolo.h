#pragma once

// An icon drawn from a symbol of the system font, for the places that take a
// QIcon (text-field actions, buttons).

#include <QColor>
#include <QIcon>
#include <QString>

QIcon iconoDeSimbolo(const QString &simbolo, const QColor &color, int pixeles = 18);
