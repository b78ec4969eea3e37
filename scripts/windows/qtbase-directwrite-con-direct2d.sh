#!/usr/bin/env bash
# Qt's Gui builds its DirectWrite font engine and font database only with
# Direct2D, which this build leaves off; the Windows print engine and the
# platform plugin guard their use of them with DirectWrite alone and so fail
# to link. Gives both Gui's own guard: fonts are GDI's, on screen and on the
# printer, as they are by default in any Qt for Windows.
#   qtbase-directwrite-con-direct2d.sh QT6_BASE_SOURCE_DIR  (does nothing when done)
set -euo pipefail
con_guarda() {
  local f=$1 rasgo=$2 veces=$3
  sed -i "s/^#if QT_CONFIG($rasgo)\$/#if QT_CONFIG($rasgo) \&\& QT_CONFIG(direct2d)/" "$f"
  [ "$(grep -c "^#if QT_CONFIG($rasgo) && QT_CONFIG(direct2d)\$" "$f")" -eq "$veces" ]
}
con_guarda "$1/src/printsupport/platform/windows/qprintengine_win.cpp" directwrite 3
con_guarda "$1/src/plugins/platforms/windows/qwindowsintegration.cpp" directwrite3 2
