#!/usr/bin/env bash
# Runs named phases one after another, stops at the first that fails, and
# prints how long each took (and the total) at the end, also into a file:
#   timed-phases.sh <times file> <name> <command> [<name> <command> ...]
set -uo pipefail
out=${1:?usage: timed-phases.sh <times file> <name> <command> ...}
shift
mkdir -p "$(dirname "$out")"
: >"$out"
start=$(date +%s)
status=0
report() {
  local total=$(( $(date +%s) - start ))
  printf '%-32s %5d s  (%d min %02d s)\n' "total" "$total" $((total / 60)) $((total % 60)) >>"$out"
  echo "== time per phase"
  cat "$out"
}
while [ $# -ge 2 ]; do
  name=$1 command=$2
  shift 2
  t0=$(date +%s)
  bash -c "$command"
  status=$?
  t=$(( $(date +%s) - t0 ))
  printf '%-32s %5d s  (%d min %02d s)%s\n' "$name" "$t" $((t / 60)) $((t % 60)) \
    "$([ $status -eq 0 ] || echo "  FAILED (status $status)")" >>"$out"
  [ $status -eq 0 ] || break
done
report
exit $status
