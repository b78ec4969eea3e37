#!/usr/bin/env bash
# The Windows program under Wine and Xvfb against the sample pharmacy: the
# login page opens, "admin" signs in, the dashboard loads, the window closes.
# Checked on the wire (the stand-in's request log) and by a screenshot.
set -euo pipefail
win=$(cd "$(dirname "$0")" && pwd)
here=$(cd "$win/../.." && pwd)
. "$win/wine-env.sh"
pruebas="$here/build-windows"
: "${BOTICEL_WINE_TEMPLATE:?}"
port=8765

# The stand-in is a Linux program, built as scripts/run builds it (or one
# given in BOTICEL_DEMO_SERVER, built from this same checkout).
servidor=${BOTICEL_DEMO_SERVER:-}
if [ -z "$servidor" ]; then
  demo="$here/build-demo"
  cmake -S "$here" -B "$demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBOTICEL_BUILD_TESTS=OFF \
    -DBOTICEL_BUILD_DEMO_SERVER=ON -DBOTICEL_BASE_URL="http://127.0.0.1:$port" \
    -DBOTICEL_UPDATE_MANIFEST_URL="" -DBOTICEL_MAP_TILES_URL="http://127.0.0.1:$port/tiles/{z}/{x}/{y}.png" \
    -DBOTICEL_GEOCODING_URL="http://127.0.0.1:$port/geo" >/dev/null
  echo "build-windows: building the Linux stand-in server (build-demo)"
  nice -n 19 cmake --build "$demo" --parallel "${BOTICEL_WINDOWS_JOBS:-4}" --target boticel_demo_server >/dev/null
  servidor="$demo/tools/demo_server/boticel_demo_server"
fi

salida="$pruebas/smoke-run"
rm -rf "$salida" && mkdir -p "$salida"
registro="$salida/requests.log"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/boticel-smoke.XXXXXX")
xvfb_pid="" server_pid="" app_pid=""
export WINEPREFIX="$scratch/prefix"
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fallo() { echo "build-windows: smoke run: $*" >&2; exit 1; }

# Waits up to $1 seconds for the command that follows to succeed.
esperar() {
  local limite=$1; shift
  local fin=$((SECONDS + limite))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $fin ] && return 1
    sleep 0.5
  done
}
en_registro() { grep -q -- "$1" "$registro"; }

copiar_prefijo "$BOTICEL_WINE_TEMPLATE" "$WINEPREFIX"

exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp > "$salida/xvfb.log" 2>&1 &
xvfb_pid=$!
esperar 20 test -s "$scratch/display" || fallo "Xvfb did not start"
export DISPLAY=":$(head -n1 "$scratch/display")"

"$servidor" "$port" --registro "$registro" > "$salida/server.log" 2>&1 &
server_pid=$!
esperar 20 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" || fallo "the stand-in did not listen on $port"

(cd "$pruebas/smoke" && exec "$WINE64" ./boticel_pc_local.exe) > "$salida/program.log" 2>&1 &
app_pid=$!
ventana=""
buscar_ventana() { ventana=$(xdotool search --onlyvisible --name '^Boticel PC$' | head -n1); [ -n "$ventana" ]; }
esperar 180 buscar_ventana || fallo "the window did not open"
sleep 3
import -window root "$salida/1-login.png"

# The login page: user, Enter (to the password), password, Enter.
xdotool windowactivate --sync "$ventana" 2>/dev/null || xdotool windowfocus --sync "$ventana"
geometria=$(xdotool getwindowgeometry --shell "$ventana")
eval "$geometria"
echo "window $WIDTH x $HEIGHT at $X,$Y" > "$salida/window.txt"
# The user field, where the login card centred in the window puts it: at
# 74% of the width and 36% of the height of the 1280x800 window.
xdotool mousemove --window "$ventana" "${BOTICEL_SMOKE_CAMPO_X:-$((WIDTH * 74 / 100))}" \
  "${BOTICEL_SMOKE_CAMPO_Y:-$((HEIGHT * 36 / 100))}" click 1
sleep 0.5
xdotool type --delay 60 admin
# The typed name, for the font's sake: whole in its field, not cut at the top.
sleep 0.5
import -window root "$salida/1-usuario.png"
xdotool key Return
xdotool type --delay 60 admin123
xdotool key Return

esperar 60 en_registro "^POST /api/login" || { import -window root "$salida/2-fallo.png"; fallo "no sign-in reached the stand-in"; }
esperar 120 en_registro "${BOTICEL_SMOKE_DASHBOARD:-^GET /api/inicio/resumen-completo/}" || {
  import -window root "$salida/2-fallo.png"; fallo "the dashboard's loads did not reach the stand-in"; }
sleep 5
import -window root "$salida/2-dashboard.png"

# Closed as Windows closes a window (WM_CLOSE), not killed.
WINEDEBUG=-all "$WINE64" taskkill /IM boticel_pc_local.exe > "$salida/taskkill.log" 2>&1 || true
esperar 60 bash -c "! kill -0 $app_pid" || fallo "the program did not close"
wait "$app_pid" && codigo=0 || codigo=$?
app_pid=""
[ "$codigo" -eq 0 ] || fallo "the program exited with $codigo after its window closed"
echo "build-windows: smoke run: signed in, dashboard loaded, closed (exit 0);" \
     "$(wc -l < "$registro") requests in $registro, screenshot $salida/2-dashboard.png"

# Closes: the program driven from inside (boticel_pc_cierre.exe) through a
# sign-in, a sale, a sign-out and the user's PIN, its window closed a random
# 0-1.5 s into the full load that follows, BOTICEL_WINE_CIERRES times (5
# unless set). Each must end by itself with exit 0 and leave no process of
# the prefix behind, its sale on the wire.
cierres=${BOTICEL_WINE_CIERRES:-5}
"$WINESERVER" -w
for n in $(seq 1 "$cierres"); do
  ventas_antes=$(grep -c "^POST /api/ventas/registrar" "$registro" || true)
  tras=$((RANDOM % 1500))
  diario="$salida/cierre-$n.log"
  inicio_cierre=$SECONDS
  (cd "$pruebas/cierre" && BOTICEL_CIERRE_MS=$tras exec timeout -k 10 300 "$WINE64" ./boticel_pc_cierre.exe) \
    > "$diario" 2>&1 && codigo=0 || codigo=$?
  grep -q "^cierre: dashboard again" "$diario" || fallo "close $n: the session did not reach its second dashboard (see $diario)"
  [ "$codigo" -eq 0 ] || fallo "close $n (${tras} ms into the load): the program exited with $codigo (see $diario)"
  [ "$(grep -c "^POST /api/ventas/registrar" "$registro" || true)" -gt "$ventas_antes" ] || fallo "close $n: no sale reached the stand-in"
  # The prefix's server ends only once no process of it is left.
  timeout 30 "$WINESERVER" -w || fallo "close $n: a process of the program was still running 30 s after it exited"
  echo "build-windows: close $n of $cierres: ${tras} ms into the load, exit 0, nothing left running ($((SECONDS - inicio_cierre)) s)"
done
