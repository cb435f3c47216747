#!/usr/bin/env bash
# discovery-timing: times one discovery through the Win32 backend under Wine.
# COM1 and COM2 carry a civsim radio that is switched off (echo only), COM3 an
# IC-7600 at 7A; discovery_timing.exe runs TestComP and prints the elapsed
# time. Exit code 0 only when the IC7600 is found on COM3; the time is
# printed, never judged.
#
#   tests/wine/discovery-timing.sh [DISCOVERY_TIMING_EXE [CIVSIM]]
#
# Defaults: build/windows/tests/win32/discovery_timing.exe and
# build/native/tools/civsim/civsim. Every process it starts is ended by its
# id and the private prefix removed, also when a step fails.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
exe=${1:-$root/build/windows/tests/win32/discovery_timing.exe}
civsim=${2:-$root/build/native/tools/civsim/civsim}
wine_env=$root/scripts/wine-env

for file in "$exe" "$civsim"; do
  if [ ! -e "$file" ]; then
    echo "discovery-timing: $file is missing; build the windows and native presets first" >&2
    exit 2
  fi
done

work=$(mktemp -d)
prefix=$work/prefix
civsim_pids=()
cleanup() {
  for pid in "${civsim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  "$wine_env" destroy "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT

"$wine_env" boot "$prefix"

# start_radio N ARGS..: a civsim linked as COMn of the prefix.
start_radio() {
  local port=$1
  shift
  "$civsim" --link "$prefix/dosdevices/com$port" "$@" >"$work/civsim$port.out" 2>"$work/civsim$port.err" &
  civsim_pids+=($!)
}
start_radio 1 --off
start_radio 2 --off
start_radio 3 --model IC7600

# The links appear once each civsim has its pty.
for _ in $(seq 50); do
  [ -L "$prefix/dosdevices/com1" ] && [ -L "$prefix/dosdevices/com2" ] && [ -L "$prefix/dosdevices/com3" ] && break
  sleep 0.1
done
for port in 1 2 3; do
  if [ ! -L "$prefix/dosdevices/com$port" ]; then
    echo "discovery-timing: civsim did not link COM$port" >&2
    cat "$work/civsim$port.err" >&2
    exit 1
  fi
done

# One discovery takes seconds; a hung Wine ends here, and the trap clears up after it. The
# worst case of the whole test: the boot (wine-env gives up after 165 s) + the links (5 s) + this
# (45 s) + the clean-up (wine-env destroy's kill, 25 s, then the removal) = 240 s and a few; ctest
# allows 300 s (tests/CMakeLists.txt).
status=0
timeout -k 5 40 "$wine_env" run "$prefix" wine "$exe" | tr -d '\r' | tee "$work/run.out" || status=$?
[ "$status" -ne 124 ] && [ "$status" -ne 137 ] || echo "discovery-timing: no result within 40 s" >&2

if [ "$status" -ne 0 ] || ! grep -qx 'outcome: found IC7600 on COM3' "$work/run.out"; then
  echo "discovery-timing: FAIL: expected the IC7600 on COM3" >&2
  exit 1
fi
echo "discovery-timing: ok"
