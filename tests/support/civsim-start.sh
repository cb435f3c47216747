# Sourced by the test scripts. wait_for_civsim PID OUT: waits up to 5 s for a
# civsim started in the background to print its first line, the pty path, into
# OUT. Fails when civsim ends first or stays silent.
wait_for_civsim() {
  local pid=$1 out=$2
  for _ in $(seq 50); do
    [ -s "$out" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$out" ]
}
