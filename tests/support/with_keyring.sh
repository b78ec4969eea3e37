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

# Not exec'd: this shell stays to remove the scratch folder once the session
# ends. The session runs in the background so a signal sent here is passed
# on at once (bash would hold a trap until a foreground child ends), to the
# program itself: dbus-run-session would end without passing it on, and leave
# the program running. The program keeps this shell's standard input.
programa="$scratch/programa.pid"
exec 3<&0
dbus-run-session -- bash -c '
  printf "%s" "throwaway-$RANDOM" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  echo $$ >"$0"
  exec "$@"
' "$programa" "$@" <&3 3<&- &
sesion=$!
exec 3<&-

pasar() {
  recibida=$1
  if [ -s "$programa" ]; then
    kill -s "$1" "$(cat "$programa")" 2>/dev/null || true
  else
    kill -s "$1" "$sesion" 2>/dev/null || true
  fi
}
recibida=""
for senal in TERM INT HUP QUIT; do
  trap "pasar $senal" "$senal"
done

# A trapped signal ends a wait early: wait again until the session has ended.
estado=0
while true; do
  wait "$sesion" && estado=0 || estado=$?
  kill -0 "$sesion" 2>/dev/null || break
done

# The keyring daemon notices the session's end on its own time and may still
# be writing its files: it is stopped and waited for before they go.
parar_llavero() {
  local proceso pids=()
  for proceso in /proc/[0-9]*; do
    [ "$(cat "$proceso/comm" 2>/dev/null)" = gnome-keyring-d ] || continue
    { tr '\0' '\n' <"$proceso/environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$scratch/runtime" || continue
    pids+=("${proceso#/proc/}")
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -s TERM "${pids[@]}" 2>/dev/null || true
  local vivo p
  for _ in $(seq 200); do
    vivo=0
    for p in "${pids[@]}"; do
      kill -0 "$p" 2>/dev/null && vivo=1
    done
    [ "$vivo" = 1 ] || return 0
    sleep 0.05
  done
  kill -s KILL "${pids[@]}" 2>/dev/null || true
}
parar_llavero
rm -rf "$scratch"
trap - EXIT
if [ -n "$recibida" ]; then
  # Ended by a signal, as the program was: the caller sees that signal.
  trap - "$recibida"
  kill -s "$recibida" $$
fi
exit "$estado"
