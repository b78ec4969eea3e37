#!/usr/bin/env bash
# Builds the program for Windows against the cache prefix and writes
# dist/boticel-pc-windows-x86_64.zip; in the same build, what the Wine run
# uses: the test programs, boticel_pc_local (the program pointed at the
# stand-in on loopback) and boticel_pc_cierre (the same, driven to a close).
#   build-project.sh JOBS
set -euo pipefail
win=$(cd "$(dirname "$0")" && pwd)
here=$(cd "$win/../.." && pwd)
jobs=${1:-4}
prefix="${BOTICEL_WINDOWS_PREFIX:?}"
. "$win/deploy.sh"

build="$here/build-windows"
"$win/cmake-windows.sh" -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBOTICEL_BUILD_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$win/wine-test.sh" >/dev/null
echo "build-windows: building boticel_pc.exe and the Wine smoke program"
nice -n 19 cmake --build "$build" --parallel "$jobs" --target boticel_pc boticel_pc_local boticel_pc_cierre

# The package: the program as a pharmacy gets it (production addresses).
dist="$here/dist"
zip_name=boticel-pc-windows-x86_64.zip
staging="$build/staging/boticel-pc"
rm -rf "$build/staging" && mkdir -p "$staging"
desplegar "$build/src/boticel_pc.exe" "$staging"
mkdir -p "$dist"
rm -f "$dist/$zip_name"
(cd "$build/staging" && zip -q -r -9 "$dist/$zip_name" boticel-pc)
echo "build-windows: wrote dist/$zip_name ($(du -h "$dist/$zip_name" | cut -f1))"

# The same folder with the loopback program, for the smoke run.
rm -rf "$build/smoke" && mkdir -p "$build/smoke"
desplegar "$build/tools/wine_smoke/boticel_pc_local.exe" "$build/smoke"
rm -rf "$build/cierre" && mkdir -p "$build/cierre"
desplegar "$build/tools/wine_smoke/boticel_pc_cierre.exe" "$build/cierre"

echo "build-windows: building the tests"
nice -n 19 cmake --build "$build" --parallel "$jobs"
