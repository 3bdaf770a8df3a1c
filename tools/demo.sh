#!/usr/bin/env bash
# tools/demo.sh BUILD_DIR: starts the simulated slave with moving values on
# loopback and polls it with the master library until Ctrl-C.
set -euo pipefail
BUILD=${1:?usage: tools/demo.sh BUILD_DIR}
SIM=$BUILD/sim/kvsim
DEMO=$BUILD/sim/kvdemo
for exe in "$SIM" "$DEMO"; do
  [ -x "$exe" ] || { echo "demo: $exe is missing (build first)" >&2; exit 1; }
done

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

"$SIM" --tcp 127.0.0.1:0 --demo --quiet >"$OUT" &
SIM_PID=$!

PORT=
for _ in $(seq 100); do
  if grep -q '^ready$' "$OUT"; then
    PORT=$(awk '$1 == "listening" && $2 == "tcp" { print $4; exit }' "$OUT")
    break
  fi
  kill -0 "$SIM_PID" 2>/dev/null || break
  sleep 0.05
done
[ -n "$PORT" ] || { echo "demo: kvsim did not start" >&2; exit 1; }

echo "kvsim: Modbus/TCP slave on 127.0.0.1:$PORT (register 1 ramp, 2 sine, 3 counter)"
"$DEMO" "$PORT"
