#!/usr/bin/env bash
# What runs under Wine: every test program CTest knows in build-windows/ (each
# in a prefix of its own, headless, against the stand-in server each starts
# on loopback), several at once, but those listed in wine-excluded-tests.txt;
# then the program itself against the sample pharmacy served by the Linux
# stand-in, signed in and brought to the dashboard under Xvfb. Ends with one
# line: "N passed, M failed".
set -euo pipefail
win=$(cd "$(dirname "$0")" && pwd)
here=$(cd "$win/../.." && pwd)
. "$win/wine-env.sh"
pruebas="$here/build-windows"
export BOTICEL_WINE_TEMPLATE="$pruebas/wine-template"
# Each program is its own Wine (a wineserver per prefix): as many at once as
# there are cores, at the lowest priority.
jobs=${BOTICEL_WINDOWS_TEST_JOBS:-$(nproc 2>/dev/null || echo 4)}

echo "build-windows: making a Wine prefix"
nuevo_prefijo_plantilla "$BOTICEL_WINE_TEMPLATE"

# Qt's offscreen platform on Windows reads its fonts from one folder, not
# the system's: the fonts the Linux tests see (scripts/setup installs them).
export BOTICEL_WINE_FONTS="$pruebas/wine-fonts"
rm -rf "$BOTICEL_WINE_FONTS" && mkdir -p "$BOTICEL_WINE_FONTS"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf /usr/share/fonts/truetype/liberation2/*.ttf "$BOTICEL_WINE_FONTS/"

# Tests that cannot run under Wine, each with the reason (see README.md).
excluidos=$(sed -n 's/^\([A-Za-z_0-9]*\)\s*#.*/\1/p' "$win/wine-excluded-tests.txt")
excluir=$(printf '%s\n' "$excluidos" | sed '/^$/d' | paste -sd'|')
echo "build-windows: running the tests under Wine ($jobs at once)"
ctest_args=(--test-dir "$pruebas" --output-on-failure -j "$jobs")
[ -n "$excluir" ] && ctest_args+=(-E "^($excluir)\$")
registro="$pruebas/wine-tests.log"
inicio=$SECONDS
nice -n 19 ctest "${ctest_args[@]}" > "$registro" 2>&1 || true

# CTest's own lines, one per test program: "Passed" or what went wrong.
resultados=$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$registro" || true)
pasaron=$(grep -cE ' Passed +[0-9.]+ sec$' <<< "$resultados" || true)
fallaron=$(grep -vcE ' Passed +[0-9.]+ sec$' <<< "$resultados" || true)
[ -z "$resultados" ] && fallaron=0
grep -vE ' Passed +[0-9.]+ sec$' <<< "$resultados" | sed '/^$/d' || true
if [ -z "$resultados" ] || grep -q 'No tests were found' "$registro"; then
  echo "build-windows: CTest ran no test under Wine (see $registro)" >&2
  fallaron=$((fallaron + 1))
fi
echo "build-windows: $(printf '%s\n' "$excluidos" | sed '/^$/d' | wc -l) test programs left out" \
     "(scripts/windows/wine-excluded-tests.txt), the run took $(( (SECONDS - inicio) / 60 )) min $(( (SECONDS - inicio) % 60 )) s"
echo "$pasaron passed, $fallaron failed"

"$win/wine-smoke.sh"

if [ "$fallaron" -ne 0 ]; then
  echo "build-windows: some tests failed under Wine (see $registro)" >&2
  exit 1
fi
