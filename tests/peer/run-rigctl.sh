#!/usr/bin/env bash
# Peer check: Hamlib's rigctl, an independent CI-V client, reads frequency and
# mode from civsim at 9600 baud, before and after a change made through
# civsim's control FIFO: as from an IC-7600 (model 3063) whose interface
# echoes, and as from an IC-7300 (model 3073) on its USB port's factory
# settings, no echo and Transceive on, whose broadcasts of a turned dial come
# while rigctl holds the port. Every process is stopped by its id, and the
# files are removed, also when a check fails.
#
#   run-rigctl.sh CIVSIM
set -euo pipefail
. "$(dirname "$0")/../support/civsim-start.sh"

[ $# -eq 1 ] || { echo "usage: $0 CIVSIM" >&2; exit 2; }
civsim=$1
ic7600=3063
ic7300=3073

fail() {
  echo "run-rigctl: $*" >&2
  exit 1
}

command -v rigctl >/dev/null || fail "rigctl is missing: run scripts/setup-deps (package libhamlib-utils)"
[ -x "$civsim" ] || fail "$civsim is missing: build the native preset first"

work=$(mktemp -d "${TMPDIR:-/tmp}/pcat-peer.XXXXXX")
control="$work/control"
civsim_pid=
rigctl_pid=

# ended_within PID SECONDS: true once the process has ended, false if it still runs at the deadline.
ended_within() {
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# stop PID: TERM, then KILL if it is still there after 10 s.
stop() {
  kill "$1" 2>/dev/null || true
  ended_within "$1" 10 || kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -z "$rigctl_pid" ] || stop "$rigctl_pid"
  [ -z "$civsim_pid" ] || stop "$civsim_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# start_civsim ARGS...: a civsim radio reading control lines from $control; sets $pty.
start_civsim() {
  "$civsim" --control "$control" --verbose "$@" >"$work/civsim.out" 2>"$work/civsim.err" &
  civsim_pid=$!
  wait_for_civsim "$civsim_pid" "$work/civsim.out" || fail "civsim $* did not start: $(cat "$work/civsim.err")"
  pty=$(head -n 1 "$work/civsim.out")
}

# quit_civsim: the radio ends on the control line quit, with status 0, its FIFO removed.
quit_civsim() {
  send_control "quit"
  ended_within "$civsim_pid" 10 || fail "civsim still runs 10 s after quit"
  local status=0
  wait "$civsim_pid" || status=$?
  civsim_pid=
  [ "$status" -eq 0 ] || fail "civsim ended with status $status on quit"
  [ ! -e "$control" ] || fail "civsim left its control FIFO behind"
}

# Frequency and mode name as rigctl prints them (the passband that follows is Hamlib's own).
# civsim applies control lines as they come, so rigctl reads again until it sees the values
# or 10 s have passed.
expect_rig() {
  local model=$1 want_freq=$2 want_mode=$3 output got_freq got_mode
  local deadline=$((SECONDS + 10))
  while :; do
    output=$(timeout 60 rigctl -m "$model" -r "$pty" -s 9600 f m 2>"$work/rigctl.err") ||
      fail "rigctl failed: $(tail -n 5 "$work/rigctl.err")"
    got_freq=$(sed -n 1p <<<"$output")
    got_mode=$(sed -n 2p <<<"$output")
    [ "$got_freq" = "$want_freq" ] && [ "$got_mode" = "$want_mode" ] && break
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "rigctl read '$got_freq' '$got_mode', expected '$want_freq' '$want_mode'"
    sleep 0.1
  done
  echo "run-rigctl: rigctl -m $model read $got_freq Hz $got_mode"
}

# A FIFO without a reader blocks its writer: a civsim that died must not hang the check.
send_control() {
  timeout 10 sh -c 'echo "$1" >"$2"' sh "$1" "$control" ||
    fail "civsim took no control line '$1' within 10 s: $(cat "$work/civsim.err")"
}

# wait_for PATTERN FILE WHAT: up to 10 s for a line matching PATTERN in FILE.
wait_for() {
  local deadline=$((SECONDS + 10))
  until grep -q -- "$1" "$2" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $3 within 10 s: $(tail -n 5 "$2")"
    sleep 0.05
  done
}

started=$SECONDS

start_civsim --freq 7074000 --mode 1 --filter 1
expect_rig "$ic7600" 7074000 USB
send_control "freq 14074000"
send_control "mode 3 2"
expect_rig "$ic7600" 14074000 CW
quit_civsim

start_civsim --model IC7300 --usb --freq 7074000 --mode 1 --filter 1
expect_rig "$ic7300" 7074000 USB
# One rigctl session reads, the dial turns five steps and the mode changes, each
# broadcast while rigctl holds the port, then the same session reads again: from the
# radio, not from what Hamlib keeps of its last read for half a second.
mkfifo "$work/rigctl.in"
timeout 60 rigctl -m "$ic7300" -r "$pty" -s 9600 -C cache_timeout=0 <"$work/rigctl.in" >"$work/rigctl.out" \
  2>"$work/rigctl.err" &
rigctl_pid=$!
exec 3>"$work/rigctl.in"
printf 'f\nm\n' >&3
wait_for "Mode: " "$work/rigctl.out" "first mode read of the rigctl session"
for hz in 14074000 14074100 14074200 14074300 14074400; do send_control "freq $hz"; done
send_control "mode 3 2"
wait_for "ctl mode 3 2" "$work/civsim.err" "mode change in civsim's log"
sleep 0.2  # the mode broadcast's 8 bytes on the line
printf 'f\nm\n' >&3
exec 3>&-
ended_within "$rigctl_pid" 30 || fail "the rigctl session did not end"
rigctl_status=0
wait "$rigctl_pid" || rigctl_status=$?
rigctl_pid=
[ "$rigctl_status" -eq 0 ] || fail "the rigctl session ended with status $rigctl_status: $(tail -n 5 "$work/rigctl.err")"
# Each answer follows rigctl's prompt "Rig command: ".
got_freq=$(sed -n 's/.*Frequency: //p' "$work/rigctl.out" | tail -n 1)
got_mode=$(sed -n 's/.*Mode: //p' "$work/rigctl.out" | tail -n 1)
[ "$got_freq" = 14074400 ] && [ "$got_mode" = CW ] ||
  fail "after the broadcasts rigctl read '$got_freq' '$got_mode', expected '14074400' 'CW'"
echo "run-rigctl: rigctl -m $ic7300 read $got_freq Hz $got_mode after the radio's broadcasts"
quit_civsim

echo "run-rigctl: passed in $((SECONDS - started)) s"
