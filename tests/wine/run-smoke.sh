#!/usr/bin/env bash
# Wine smoke test of the real serial path: in a private Wine prefix, civsim
# is COM3 and wine_smoke.exe makes one read-frequency exchange on it through
# the Win32 serial backend. Everything started here is stopped by its id, and
# the prefix is deleted, also when a check fails.
#
#   run-smoke.sh CIVSIM WINE_SMOKE_EXE
set -euo pipefail
. "$(dirname "$0")/../support/civsim-start.sh"

[ $# -eq 2 ] || { echo "usage: $0 CIVSIM WINE_SMOKE_EXE" >&2; exit 2; }
civsim=$1
exe=$2
wine_env="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-env"
frequency=7074000
address=7A

fail() {
  echo "run-smoke: $*" >&2
  exit 1
}

[ -f "$exe" ] || fail "$exe is missing: build the Windows test programs first" \
  "(cmake --preset windows && cmake --build --preset windows, or make build)"
[ -x "$civsim" ] || fail "$civsim is missing: build the native preset first"

work=$(mktemp -d "${TMPDIR:-/tmp}/pcat-smoke.XXXXXX")
prefix="$work/prefix"
civsim_pid=
cleanup() {
  if [ -n "$civsim_pid" ]; then
    kill "$civsim_pid" 2>/dev/null || true
    wait "$civsim_pid" 2>/dev/null || true
  fi
  "$wine_env" destroy "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

started=$SECONDS
"$wine_env" boot "$prefix"
echo "run-smoke: prefix booted in $((SECONDS - started)) s"

"$civsim" --freq "$frequency" --address "$address" --link "$prefix/dosdevices/com3" \
  >"$work/civsim.out" 2>"$work/civsim.err" &
civsim_pid=$!
wait_for_civsim "$civsim_pid" "$work/civsim.out" || fail "civsim did not start: $(cat "$work/civsim.err")"
echo "run-smoke: civsim on $(head -n 1 "$work/civsim.out") as COM3"

# The exchange takes a second or two. The worst case of the whole test: the boot (wine-env
# gives up after 165 s) + civsim's start (5 s) + this (35 s) + the clean-up (wine-env destroy's
# kill, 25 s, then the removal) = 230 s and a few; ctest allows 300 s (tests/wine/CMakeLists.txt).
status=0
timeout -k 5 30 "$wine_env" run "$prefix" wine "$exe" "$frequency" "$address" || status=$?
[ "$status" -eq 0 ] || fail "wine_smoke.exe failed (exit status $status)"

# Wine opened and closed the port; civsim must still serve it, and end cleanly.
kill -0 "$civsim_pid" 2>/dev/null || fail "civsim ended when Wine closed the port"
kill "$civsim_pid"
civsim_status=0
wait "$civsim_pid" || civsim_status=$?
civsim_pid=
[ "$civsim_status" -eq 0 ] || fail "civsim ended with status $civsim_status on SIGTERM"
[ ! -e "$prefix/dosdevices/com3" ] && [ ! -L "$prefix/dosdevices/com3" ] ||
  fail "civsim left its COM3 link behind"
echo "run-smoke: passed in $((SECONDS - started)) s"
