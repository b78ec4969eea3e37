#!/usr/bin/env bash
# cmake for a Windows target: the MinGW toolchain, the libraries of the
# cache prefix, Qt's host tools from the installed Qt of the same version.
set -euo pipefail
win=$(cd "$(dirname "$0")" && pwd)
prefix="${BOTICEL_WINDOWS_PREFIX:?}"
if [ "${1:-}" = "--version" ]; then exec cmake --version; fi
exec cmake "$@" \
  -DCMAKE_TOOLCHAIN_FILE="$win/mingw-toolchain.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
