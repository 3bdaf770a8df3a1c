#!/usr/bin/env bash
# tools/demo.sh BUILD_DIR: starts the simulated slave with moving values and
# shows them live in the program (a scan window on holding registers 1-20).
# Without a display it polls them on the console instead.
set -euo pipefail
BUILD=${1:?usage: tools/demo.sh BUILD_DIR}
shift || true
SIM="$BUILD/sim/kvsim"
[ -x "$SIM" ] || { echo "demo: $SIM not built" >&2; exit 1; }

OUT=$(mktemp)
SIM_PID=
cleanup() {
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -f "$OUT"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$SIM" --tcp 127.0.0.1:0 --demo --byte-orders --quiet >"$OUT" &
SIM_PID=$!

# kvsim prints "listening tcp HOST PORT" and then "ready".
PORT=
for _ in $(seq 1 100); do
  if grep -q '^ready' "$OUT" 2>/dev/null; then
    PORT=$(awk '$1 == "listening" && $2 == "tcp" { print $4; exit }' "$OUT")
    break
  fi
  kill -0 "$SIM_PID" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$PORT" ]; then
  echo "demo: kvsim did not start" >&2
  cat "$OUT" >&2 || true
  exit 1
fi
echo "demo: simulated slave on 127.0.0.1:$PORT"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display; polling on the console (Ctrl-C ends)"
  [ -x "$BUILD/sim/kvdemo" ] || { echo "demo: $BUILD/sim/kvdemo is missing (build first)" >&2; exit 1; }
  "$BUILD/sim/kvdemo" "$PORT"
else
  [ -x "$BUILD/kestrov64" ] || { echo "demo: $BUILD/kestrov64 is missing (build first)" >&2; exit 1; }
  "$BUILD/kestrov64" --demo-connect "127.0.0.1:$PORT" "$@"
fi
