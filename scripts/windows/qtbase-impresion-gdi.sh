#!/usr/bin/env bash
# Qt's Gui builds its DirectWrite font engine only with Direct2D, which this
# build leaves off; the Windows print engine guards its use of that engine
# with DirectWrite alone and so fails to link. Gives the print engine Gui's
# own guard: fonts reach the printer through GDI, as every font engine of
# this build is a GDI one.
#   qtbase-impresion-gdi.sh QT6_BASE_SOURCE_DIR      (does nothing when done)
set -euo pipefail
f="$1/src/printsupport/platform/windows/qprintengine_win.cpp"
grep -q 'QT_CONFIG(directwrite) && QT_CONFIG(direct2d)' "$f" && exit 0
sed -i 's/^#if QT_CONFIG(directwrite)$/#if QT_CONFIG(directwrite) \&\& QT_CONFIG(direct2d)/' "$f"
[ "$(grep -c '^#if QT_CONFIG(directwrite) && QT_CONFIG(direct2d)$' "$f")" -eq 3 ] || exit 1
