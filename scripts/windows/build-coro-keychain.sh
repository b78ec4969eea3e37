#!/usr/bin/env bash
# Builds QCoro's compiled parts and QtKeychain's Windows backend into the
# cache prefix, against the headers of Debian's qcoro-qt6-dev and
# qtkeychain-qt6-dev (see the CMakeLists.txt of each for why not from
# their source packages); puts Debian's nlohmann-json (headers only) there.
#   build-coro-keychain.sh JOBS
set -euo pipefail
win=$(cd "$(dirname "$0")" && pwd)
jobs=${1:-4}
cache="${BOTICEL_WINDOWS_CACHE:?}"
prefix="${BOTICEL_WINDOWS_PREFIX:?}"
"$win/cmake-windows.sh" --version >/dev/null

build_one() {
  local name=$1 dir=$2; shift 2
  # The stamp names the source it was built from, so a cache built from an
  # older source of these files builds the library again.
  local stamp
  stamp="$name-$(find "$dir" -type f | LC_ALL=C sort | xargs cat | sha256sum | cut -c1-16)"
  [ -f "$cache/stamps/$stamp" ] && return
  echo "build-windows: building $name for Windows"
  local b="$cache/work/$name"
  rm -rf "$b"
  "$win/cmake-windows.sh" -S "$dir" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" > "$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
  nice -n 19 cmake --build "$b" --parallel "$jobs" >> "$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
  cmake --install "$b" >> "$b.log" 2>&1
  rm -f "$cache/stamps/$name" "$cache/stamps/$name"-*
  touch "$cache/stamps/$stamp"
}

build_one qcoro "$win/qcoro" -DQCORO_HEADERS=/usr/include/qcoro6
build_one qtkeychain "$win/qtkeychain" -DQTKEYCHAIN_HEADERS=/usr/include/qt6keychain

if [ ! -f "$cache/stamps/nlohmann-json" ]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  touch "$cache/stamps/nlohmann-json"
fi
