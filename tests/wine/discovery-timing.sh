#!/usr/bin/env bash
# discovery-timing: times two discoveries through the Win32 backend under Wine.
# COM1 and COM2 carry a civsim radio that is switched off (echo only), COM3 an
# IC-7600 at 7A, found in the first pass; then COM3 carries an IC-7300 at 94
# instead, found in the second pass after COM1 and COM2 have had theirs.
# discovery_timing.exe runs TestComP and prints the elapsed time and the time
# of each pass on each port; the script then prints what the second pass cost
# on a port whose radio is off. Exit code 0 only when each radio is found on
# COM3; the times are printed, never judged.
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

# start_radio N ARGS..: a civsim linked as COMn of the prefix; its pid in radio_pid[N].
declare -A radio_pid
start_radio() {
  local port=$1
  shift
  "$civsim" --link "$prefix/dosdevices/com$port" "$@" >"$work/civsim$port.out" 2>"$work/civsim$port.err" &
  civsim_pids+=($!)
  radio_pid[$port]=$!
}

# wait_for_links N..: the links appear once each civsim has its pty (5 s at most).
all_linked() {
  local port
  for port in "$@"; do
    [ -L "$prefix/dosdevices/com$port" ] || return 1
  done
}
wait_for_links() {
  local port
  for _ in $(seq 50); do
    all_linked "$@" && return 0
    sleep 0.1
  done
  for port in "$@"; do
    if [ ! -L "$prefix/dosdevices/com$port" ]; then
      echo "discovery-timing: civsim did not link COM$port" >&2
      cat "$work/civsim$port.err" >&2
    fi
  done
  exit 1
}

# discover NAME EXPECTED: one discovery, its output in $work/NAME.out; fails unless it
# printed EXPECTED as its outcome. A discovery takes seconds; a hung Wine ends after 30 s,
# and the trap clears up after it.
discover() {
  local status=0
  timeout -k 5 30 "$wine_env" run "$prefix" wine "$exe" | tr -d '\r' | tee "$work/$1.out" || status=$?
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || echo "discovery-timing: no result within 30 s" >&2
  if [ "$status" -ne 0 ] || ! grep -qx "outcome: $2" "$work/$1.out"; then
    echo "discovery-timing: FAIL: expected $2" >&2
    exit 1
  fi
}

# The worst case of the whole test: the boot (wine-env gives up after 165 s) + the links
# (5 s) + the first discovery (35 s) + the change of radio on COM3 (5 s for the old one to
# go, 5 s for the link) + the second discovery (35 s) + the clean-up (wine-env destroy's
# kill, 25 s, then the removal) = 275 s and a few; ctest allows 300 s (tests/CMakeLists.txt).
# The first discovery usually takes about 2 s, the second about 5 s.
start_radio 1 --off
start_radio 2 --off
start_radio 3 --model IC7600
wait_for_links 1 2 3
discover first-pass 'found IC7600 on COM3'
if grep -q '^pass 2 ' "$work/first-pass.out"; then
  echo "discovery-timing: FAIL: a second pass ran although the first found the IC7600" >&2
  exit 1
fi

# The IC-7600 goes, an IC-7300 takes its place: civsim removes its link as it ends.
kill "${radio_pid[3]}"
timeout 5 tail --pid="${radio_pid[3]}" -f /dev/null || true
start_radio 3 --model IC7300
wait_for_links 3
discover second-pass 'found IC7300 on COM3'

# What the second pass cost on each port whose radio is off: nineteen tries that bring
# the echo alone.
for port in 1 2; do
  line=$(grep "^pass 2 on COM$port: " "$work/second-pass.out" || true)
  if [ -z "$line" ]; then
    echo "discovery-timing: FAIL: no second pass on COM$port, whose interface echoes" >&2
    exit 1
  fi
  echo "discovery-timing: the second pass on COM$port (radio off) cost ${line#*: }"
done
echo "discovery-timing: ok"
