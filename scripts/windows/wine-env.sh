# Sourced: what every Wine run of the build shares. Wine's own programs,
# quiet, without offering to install Mono or Gecko.
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

# A Unix path as the Windows program sees it (Wine maps Z: to /).
ruta_windows() {
  local p
  p=$(readlink -f "$1")
  printf 'Z:%s' "${p//\//\\}"
}

# A prefix made once per run, copied (hard links, registry files copied for
# real) for each program, so no program sees what another left.
nuevo_prefijo_plantilla() {
  local dir=$1
  rm -rf "$dir"
  WINEPREFIX="$dir" "$WINE64" wineboot -i >/dev/null 2>&1
  WINEPREFIX="$dir" "$WINESERVER" -w
  # Wine's own fonts (fonts-wine), where Windows keeps its fonts: this Wine
  # looks for them beside its build tree, not where Debian puts them, and
  # without Tahoma its default dialog font ("MS Shell Dlg") is no family Qt
  # knows, so Qt took the first family it had, a serif math font.
  cp /usr/share/wine/fonts/*.ttf "$dir/drive_c/windows/Fonts/"
}

copiar_prefijo() {
  local plantilla=$1 destino=$2
  cp -al "$plantilla" "$destino"
  local reg
  for reg in "$destino"/*.reg; do
    cp --remove-destination "$plantilla/$(basename "$reg")" "$reg"
  done
  # Wine links the profile's Documents, Desktop and the rest to the Unix
  # home: folders of the prefix's own instead, so no program reaches it.
  local enlace
  find "$destino/drive_c/users" -type l -print0 |
    while IFS= read -r -d '' enlace; do rm "$enlace" && mkdir "$enlace"; done
}
