#!/usr/bin/env bash
# Lists every figure with a goal in the benchmarks' outputs and whether it is
# met, and fails when one is missed or has no figure:
#   bench-goals.sh <folder with the benchmarks' .out files>
set -uo pipefail
dir=${1:?usage: bench-goals.sh <folder with the .out files>}
shopt -s nullglob
outs=("$dir"/*.out)
if [ ${#outs[@]} -eq 0 ]; then
  echo "no benchmark output in $dir: the bench fails"
  exit 1
fi
echo "Goals (every bench's figures with a goal):"
grep -h -E "\(goal: .*\) (met|NOT met|no figure)|linear in animals" "${outs[@]}" || true
missed=$(cat "${outs[@]}" | grep -c -E "\(goal: .*\) (NOT met|no figure)|linear in animals.* NOT met")
if [ "$missed" -gt 0 ]; then
  echo "$missed goal(s) missed or not measured: the bench fails"
  exit 1
fi
