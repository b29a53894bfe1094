#!/usr/bin/env bash
# Lists every figure with a goal in the benchmarks' outputs and whether it is
# met, and fails when one is missed or has no figure. A goal of "at most 1"
# against a contender doing the same work may end "a tie": its median is over
# the limit but the median's 95 % interval holds it. A tie is listed and
# counted, and does not fail:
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
grep -h -E "\(goal: .*\) (met|NOT met|no figure|a tie)|linear in animals" "${outs[@]}" || true
ties=$(cat "${outs[@]}" | grep -c -E "\(goal: .*\) a tie")
if [ "$ties" -gt 0 ]; then
  echo "$ties goal(s) a tie with their contender: not shown to be over the limit, nor under it"
fi
missed=$(cat "${outs[@]}" | grep -c -E "\(goal: .*\) (NOT met|no figure)|linear in animals.* NOT met")
if [ "$missed" -gt 0 ]; then
  echo "$missed goal(s) missed or not measured: the bench fails"
  exit 1
fi
