#!/usr/bin/env bash
# Runs one test program with a fresh HOME, a private D-Bus session and a
# throwaway gnome-keyring, so no test touches a real user's keyring,
# preferences or files.
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/boticel-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"

export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
unset DBUS_SESSION_BUS_ADDRESS

exec dbus-run-session -- bash -c '
  printf "%s" "throwaway-$RANDOM" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"
' bash "$@"
