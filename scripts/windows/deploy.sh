# Sourced. desplegar EXE DIR: copies the program into DIR with the Qt plugins
# it loads and every DLL those need that Windows does not ship (Qt's and the
# MinGW runtime's), found by reading their import tables; the copies are
# stripped.
mingw=x86_64-w64-mingw32
prefix="${BOTICEL_WINDOWS_PREFIX:?}"

# Plugins the program loads: the window system, TLS (Schannel), the SQLite
# driver, the native style, JPEG pictures. Qt 6 has the Windows printers
# inside Qt6PrintSupport.dll itself.
plugins_programa=(
  platforms/qwindows.dll
  tls/qschannelbackend.dll
  sqldrivers/qsqlite.dll
  styles/qwindowsvistastyle.dll
  imageformats/qjpeg.dll
)

dll_dirs() {
  echo "$prefix/bin"
  dirname "$($mingw-g++-posix -print-file-name=libstdc++-6.dll)"
  dirname "$($mingw-gcc-posix -print-file-name=libgcc_s_seh-1.dll)"
  echo "/usr/$mingw/lib"
}

importa() {
  $mingw-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'
}

desplegar() {
  local exe=$1 dir=$2
  mkdir -p "$dir"
  cp "$exe" "$dir/"
  local pendientes=("$dir/$(basename "$exe")")
  local p
  for p in "${plugins_programa[@]}"; do
    if [ ! -f "$prefix/plugins/$p" ]; then
      echo "build-windows: the Qt plugin $p is missing from $prefix/plugins" >&2
      return 1
    fi
    mkdir -p "$dir/$(dirname "$p")"
    cp "$prefix/plugins/$p" "$dir/$p"
    pendientes+=("$dir/$p")
  done
  local dirs
  mapfile -t dirs < <(dll_dirs)
  declare -A vistos=()
  while [ ${#pendientes[@]} -gt 0 ]; do
    local f=${pendientes[0]}
    pendientes=("${pendientes[@]:1}")
    local dll
    while read -r dll; do
      local clave=${dll,,}
      [ -n "${vistos[$clave]:-}" ] && continue
      vistos[$clave]=1
      local d encontrado=""
      for d in "${dirs[@]}"; do
        local c
        c=$(find "$d" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)
        if [ -n "$c" ]; then encontrado=$c; break; fi
      done
      # Not found beside Qt or MinGW: a DLL of Windows itself.
      [ -z "$encontrado" ] && continue
      cp "$encontrado" "$dir/"
      pendientes+=("$dir/$(basename "$encontrado")")
    done < <(importa "$f")
  done
  # The copies only, without symbols: MinGW's runtime DLLs ship with theirs.
  find "$dir" -type f \( -iname '*.dll' -o -iname '*.exe' \) -exec $mingw-strip --strip-unneeded {} +
}
