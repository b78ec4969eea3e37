#!/usr/bin/env bash
# Debian's qt6-base source leaves out Wacom's Wintab header (its licence
# allows no changes), which the Windows platform plugin's Wintab tablet
# support includes. Builds the plugin without that part: pens still reach
# the program through Windows' own pointer messages.
#   qtbase-sin-wintab.sh QT6_BASE_SOURCE_DIR      (does nothing when done)
set -euo pipefail
d="$1/src/plugins/platforms/windows"
[ -f "$d/.sin-wintab" ] && exit 0
[ -f "$1/src/3rdparty/wintab/wintab.h" ] && exit 0
sed -i 's/^#if QT_CONFIG(tabletevent)/#if 0 \/\/ no Wintab header/' "$d/qwindowscontext.cpp"
sed -i '/#  include "qwindowstabletsupport.h"/d' "$d/qwindowspointerhandler.cpp"
sed -i 's/^        qwindowstabletsupport.cpp qwindowstabletsupport.h$/        qwindowstabletsupport.h/' "$d/CMakeLists.txt"
grep -q 'include "qwindowstabletsupport.h"' "$d/qwindowspointerhandler.cpp" && exit 1
grep -q 'qwindowstabletsupport.cpp' "$d/CMakeLists.txt" && exit 1
touch "$d/.sin-wintab"
