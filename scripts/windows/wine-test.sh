#!/usr/bin/env bash
# CTest's emulator for the Windows test programs: runs one under Wine in a
# prefix of its own (a copy of the run's template), with the Qt DLLs and
# plugins of the cache prefix, then removes that prefix.
set -uo pipefail
win=$(cd "$(dirname "$0")" && pwd)
. "$win/wine-env.sh"
: "${BOTICEL_WINE_TEMPLATE:?run through scripts/windows/run-wine-tests.sh}"
prefix="${BOTICEL_WINDOWS_PREFIX:?}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/boticel-wine.XXXXXX")
export WINEPREFIX="$scratch/prefix"
copiar_prefijo "$BOTICEL_WINE_TEMPLATE" "$WINEPREFIX"
cleanup() {
  "$WINESERVER" -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

mingw_dirs=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
export WINEPATH="$(ruta_windows "$prefix/bin");$(ruta_windows "$mingw_dirs");$(ruta_windows /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH="$(ruta_windows "$prefix/plugins")"
[ -n "${BOTICEL_WINE_FONTS:-}" ] && export QT_QPA_FONTDIR="$(ruta_windows "$BOTICEL_WINE_FONTS")"
# Wine keeps the Unix QT_ variables (the test's offscreen platform among
# them) from Windows programs: it hands them WINEQT_x as QT_x instead.
for nombre in $(compgen -e); do
  [[ $nombre == QT_* ]] && export "WINE$nombre=${!nombre}"
done
# QtTest on Windows logs to the debugger when it sees no console, as under
# Wine: its log goes to a file instead (written line by line), shown once the
# program ends. A program still running after BOTICEL_WINE_TEST_TIMEOUT
# seconds (below CTest's 300) is stopped here, so its log shows where.
registro="$scratch/salida.txt"
limite=${BOTICEL_WINE_TEST_TIMEOUT:-270}
# Its console output (QtTest's crash report goes there) is shown only when
# the program fails.
consola="$scratch/consola.txt"
timeout -k 10 "$limite" "$WINE64" "$@" -o "$(ruta_windows "$scratch")\\salida.txt,txt" >"$consola"
codigo=$?
cat "$registro" 2>/dev/null
if [ "$codigo" -ne 0 ]; then
  [ -s "$registro" ] || echo "wine-test: the program wrote no test log (it ended before its test run began)" >&2
  [ -s "$consola" ] && { echo "wine-test: its console output:" >&2; cat "$consola" >&2; }
fi
if [ "$codigo" -eq 124 ] || [ "$codigo" -eq 137 ]; then
  echo "wine-test: stopped after $limite s, still running" >&2
elif [ "$codigo" -ne 0 ]; then
  echo "wine-test: the program exited with code $codigo" >&2
fi
exit $codigo
