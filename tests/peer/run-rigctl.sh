#!/usr/bin/env bash
# Peer check: Hamlib's rigctl, an independent CI-V client, reads frequency and
# mode from civsim as from an IC-7600 (model 3063) at 9600 baud, before and
# after a change made through civsim's control FIFO. civsim is stopped by
# its id, and its files are removed, also when a check fails.
#
#   run-rigctl.sh CIVSIM
set -euo pipefail
. "$(dirname "$0")/../support/civsim-start.sh"

[ $# -eq 1 ] || { echo "usage: $0 CIVSIM" >&2; exit 2; }
civsim=$1
ic7600=3063

fail() {
  echo "run-rigctl: $*" >&2
  exit 1
}

command -v rigctl >/dev/null || fail "rigctl is missing: run scripts/setup-deps (package libhamlib-utils)"
[ -x "$civsim" ] || fail "$civsim is missing: build the native preset first"

work=$(mktemp -d "${TMPDIR:-/tmp}/pcat-peer.XXXXXX")
control="$work/control"
civsim_pid=

# ended_within SECONDS: true once civsim has ended, false if it still runs at the deadline.
ended_within() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$civsim_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

cleanup() {
  if [ -n "$civsim_pid" ]; then
    kill "$civsim_pid" 2>/dev/null || true
    ended_within 10 || kill -KILL "$civsim_pid" 2>/dev/null || true
    wait "$civsim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

started=$SECONDS
"$civsim" --freq 7074000 --mode 1 --filter 1 --control "$control" >"$work/civsim.out" 2>"$work/civsim.err" &
civsim_pid=$!
wait_for_civsim "$civsim_pid" "$work/civsim.out" || fail "civsim did not start: $(cat "$work/civsim.err")"
pty=$(head -n 1 "$work/civsim.out")

# Frequency and mode name as rigctl prints them (the passband that follows is Hamlib's own).
# civsim applies control lines as they come, so rigctl reads again until it sees the values
# or 10 s have passed.
expect_rig() {
  local want_freq=$1 want_mode=$2 output got_freq got_mode
  local deadline=$((SECONDS + 10))
  while :; do
    output=$(timeout 60 rigctl -m "$ic7600" -r "$pty" -s 9600 f m 2>"$work/rigctl.err") ||
      fail "rigctl failed: $(tail -n 5 "$work/rigctl.err")"
    got_freq=$(sed -n 1p <<<"$output")
    got_mode=$(sed -n 2p <<<"$output")
    [ "$got_freq" = "$want_freq" ] && [ "$got_mode" = "$want_mode" ] && break
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "rigctl read '$got_freq' '$got_mode', expected '$want_freq' '$want_mode'"
    sleep 0.1
  done
  echo "run-rigctl: rigctl read $got_freq Hz $got_mode"
}

# A FIFO without a reader blocks its writer: a civsim that died must not hang the check.
send_control() {
  timeout 10 sh -c 'echo "$1" >"$2"' sh "$1" "$control" ||
    fail "civsim took no control line '$1' within 10 s: $(cat "$work/civsim.err")"
}

expect_rig 7074000 USB

send_control "freq 14074000"
send_control "mode 3 2"
expect_rig 14074000 CW

send_control "quit"
ended_within 10 || fail "civsim still runs 10 s after quit"
civsim_status=0
wait "$civsim_pid" || civsim_status=$?
civsim_pid=
[ "$civsim_status" -eq 0 ] || fail "civsim ended with status $civsim_status on quit"
[ ! -e "$control" ] || fail "civsim left its control FIFO behind"
echo "run-rigctl: passed in $((SECONDS - started)) s"
