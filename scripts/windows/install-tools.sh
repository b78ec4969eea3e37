#!/usr/bin/env bash
# Installs the cross tools and Wine from Debian and lets apt fetch Debian's
# source packages. Does nothing when all of it is there.
set -euo pipefail
win=$(cd "$(dirname "$0")" && pwd)

# fonts-wine is only a recommendation of Wine's, so --no-install-recommends
# leaves it out: without it Wine has no Tahoma for its default dialog font and
# Qt falls back to whatever font matches, a serif math one here, whose
# metrics cut typed text at the top of the fields in the screenshots.
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  wine64 fonts-wine dpkg-dev tcl zip unzip xvfb xdotool imagemagick
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
apt_get=("${sudo_cmd[@]}" "$win/../apt-get-wait")

# Source entries beside the machine's own binary ones, same mirrors.
src_list=/etc/apt/sources.list.d/boticel-deb-src.sources
wanted=$(python3 "$win/deb-src-entry.py")
updated=0
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/ \
   || { [ -f "$src_list" ] && [ "$(cat "$src_list")" != "$wanted" ]; }; then
  echo "build-windows: adding Debian's source entries ($src_list)"
  printf '%s\n' "$wanted" | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
  "${apt_get[@]}" update -qq
  updated=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-windows: installing ${missing[*]}"
  [ "$updated" -eq 1 ] || "${apt_get[@]}" update -qq
  "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
