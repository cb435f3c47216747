#!/usr/bin/env bash
# Runs libFuzzer targets from their seed corpora and prints, per target, the
# runs made, the time taken, the coverage reached and the crashes found.
#
#   run-fuzz.sh [--runs N] [--seed S] [--fresh] [--work DIR] TARGET...
#
# Seeds come from tests/fuzz/corpus/<target>/ and are only read. What the
# fuzzer adds and the crash artifacts go to DIR/<target>/ (default: work/
# beside the target binary, inside build/). --fresh starts from the seeds
# alone. The targets write their program files thousands of times a second,
# so those live in memory (/dev/shm) where it exists, removed afterwards.
# Exits 1 when a target found a crash.
set -uo pipefail

runs=10000000
seed=
fresh=0
work=
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --work) work=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: $0 [--runs N] [--seed S] [--fresh] [--work DIR] TARGET..." >&2
  exit 2
fi

seeds_root=$(cd "$(dirname "$0")" && pwd)/corpus
scratch=$(mktemp -d /dev/shm/pcat-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rows=()
failed=0
for target in "$@"; do
  name=$(basename "$target")
  dir=${work:-$(dirname "$target")/work}/$name
  [ "$fresh" -eq 1 ] && rm -rf "$dir/corpus"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  marker=$dir/started
  touch "$marker"
  log=$dir/last-run.log
  started=$(date +%s)
  # -timeout: an input that hangs for 10 s counts as a crash; -max_len leaves
  # room past the 3200-byte configuration file.
  TMPDIR=$scratch "$target" -runs="$runs" ${seed:+-seed="$seed"} -max_len=4096 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$seeds_root/$name" >"$log" 2>&1
  rc=$?
  seconds=$(( $(date +%s) - started ))

  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  crashes=$(find "$dir/artifacts" -type f -newer "$marker" | wc -l)
  if [ "$rc" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi  # died without leaving an input
  if [ "$crashes" -ne 0 ]; then
    failed=1
    echo "== $name: crash (exit $rc); the end of $log:"
    tail -n 40 "$log"
    find "$dir/artifacts" -type f -newer "$marker" -printf 'artifact: %p\n'
  fi
  rows+=("$(printf '%-22s %12s %8s %9s %9s %8s %8s' "$name" "${executed:-?}" "$seconds" \
            "${cov:-?}" "${ft:-?}" "$corpus" "$crashes")")
done

printf '%-22s %12s %8s %9s %9s %8s %8s\n' target runs seconds coverage features corpus crashes
printf '%s\n' "${rows[@]}"
exit "$failed"
