#!/usr/bin/env bash
# Builds, once, the Windows libraries the program links into the cache folder:
# SQLite, Qt's qtbase, QCoro and QtKeychain, from Debian's source packages.
# Each part leaves a stamp file when done; a part with its stamp is skipped.
#   build-libraries.sh JOBS
set -euo pipefail
win=$(cd "$(dirname "$0")" && pwd)
jobs=${1:-4}
cache="${BOTICEL_WINDOWS_CACHE:?}"
prefix="${BOTICEL_WINDOWS_PREFIX:?}"
src="$cache/src"
work="$cache/work"
stamps="$cache/stamps"
mkdir -p "$src" "$work" "$stamps" "$prefix"
toolchain="$win/mingw-toolchain.cmake"
mingw=x86_64-w64-mingw32
low=(nice -n 19)

say() { echo "build-windows: $*"; }
done_already() { [ -f "$stamps/$1" ]; }
mark_done() { touch "$stamps/$1"; }

# Unpacks Debian's source package $1 into $src/$1, with Debian's patches.
fetch_source() {
  local pkg=$1
  if [ -d "$src/$pkg" ]; then return; fi
  say "fetching the Debian source of $pkg"
  (cd "$src" && apt-get source -qq --download-only "$pkg")
  local dsc
  dsc=$(ls "$src"/"${pkg}"_*.dsc | head -n1)
  (cd "$src" && dpkg-source -x "$dsc" "$pkg.tmp" >/dev/null && mv "$pkg.tmp" "$pkg")
}

# SQLite: Debian's source is the full tree; its amalgamation is made on the
# host (tclsh) and compiled with the cross compiler into a static library.
build_sqlite() {
  done_already sqlite && return
  fetch_source sqlite3
  say "building SQLite for Windows"
  local b="$work/sqlite"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$src/sqlite3/configure" --disable-tcl >/dev/null && "${low[@]}" make -s sqlite3.c >/dev/null)
  local defs=(-DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_OMIT_LOAD_EXTENSION
              -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE -DSQLITE_DEFAULT_FOREIGN_KEYS=0)
  "${low[@]}" $mingw-gcc-posix -O2 "${defs[@]}" -c "$b/sqlite3.c" -o "$b/sqlite3.o"
  mkdir -p "$prefix/include" "$prefix/lib"
  rm -f "$prefix/lib/libsqlite3.a"
  $mingw-gcc-ar-posix rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/"
  mark_done sqlite
}

# qtbase 6.4.2, host tools from the installed Qt of the same version.
build_qtbase() {
  done_already qtbase && return
  fetch_source qt6-base
  "$win/qtbase-sin-wintab.sh" "$src/qt6-base"
  "$win/qtbase-directwrite-con-direct2d.sh" "$src/qt6-base"
  local b="$work/qtbase"
  # A build cut short goes on where it stopped.
  if done_already qtbase-configured && [ -f "$b/build.ninja" ]; then
    say "going on with the Qt build in $b"
  else
    configure_qtbase "$b"
  fi
  say "building Qt for Windows"
  "${low[@]}" cmake --build "$b" --parallel "$jobs" > "$b.build.log" 2>&1 || { tail -n 40 "$b.build.log"; exit 1; }
  cmake --install "$b" > "$b.install.log" 2>&1
  mark_done qtbase
}

configure_qtbase() {
  local b=$1
  say "configuring Qt for Windows (cold build: this takes a while)"
  rm -rf "$b" && mkdir -p "$b"
  "${low[@]}" cmake -S "$src/qt6-base" -B "$b" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DINPUT_openssl=no \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_direct2d=OFF \
    -DFEATURE_concurrent=OFF \
    -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON \
    -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF \
    -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
    -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.a" \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF \
    > "$b.configure.log" 2>&1 || { tail -n 40 "$b.configure.log"; exit 1; }
  mark_done qtbase-configured
}

build_sqlite
build_qtbase
"$win/build-coro-keychain.sh" "$jobs"
