#!/usr/bin/env bash
# What runs under Wine: the core test programs (each in a prefix of its own,
# headless, against the stand-in server each starts on loopback), then the
# program itself against the sample pharmacy served by the Linux stand-in,
# signed in and brought to the dashboard under Xvfb.
set -euo pipefail
win=$(cd "$(dirname "$0")" && pwd)
here=$(cd "$win/../.." && pwd)
. "$win/wine-env.sh"
pruebas="$here/build-windows"
export BOTICEL_WINE_TEMPLATE="$pruebas/wine-template"

echo "build-windows: making a Wine prefix"
nuevo_prefijo_plantilla "$BOTICEL_WINE_TEMPLATE"

# Tests that cannot run under Wine, each with the reason (see README.md).
excluir=$(sed -n 's/^\([a-z_0-9]*\)\s*#.*/\1/p' "$win/wine-excluded-tests.txt" | paste -sd'|')
echo "build-windows: running the core tests under Wine"
ctest_args=(--test-dir "$pruebas" --output-on-failure -j "${BOTICEL_WINDOWS_TEST_JOBS:-3}")
[ -n "$excluir" ] && ctest_args+=(-E "^($excluir)\$")
pruebas_ok=0
nice -n 19 ctest "${ctest_args[@]}" > "$pruebas/wine-tests.log" 2>&1 || pruebas_ok=$?
grep -E "tests passed|tests failed|\*\*\*Failed|Timeout|Not Run" "$pruebas/wine-tests.log" || true

"$win/wine-smoke.sh"

if [ "$pruebas_ok" -ne 0 ]; then
  echo "build-windows: some core tests failed under Wine (see $pruebas/wine-tests.log)" >&2
  exit 1
fi
