#!/usr/bin/env bash
# A short run of every fuzz target on its seed corpus: a crash, a leak, a
# sanitizer report or a slow input fails it. The targets and their seeds come
# from <build>/fuzz-targets.txt, which the fuzz build writes (see
# fuzz/CMakeLists.txt), so a new target joins without an edit here; so do a
# target's own options (a tighter time or memory limit), after the defaults.
#   fuzz-smoke.sh <fuzz build folder>
# FUZZ_RUNS (default 20000) inputs, at most FUZZ_SECONDS (default 20) seconds
# per target, FUZZ_JOBS (default 1) targets at once. New inputs go to a
# scratch folder, never into the seeds.
set -euo pipefail
build=${1:?usage: fuzz-smoke.sh <fuzz build folder>}
runs=${FUZZ_RUNS:-20000}
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-1}
manifest=$build/fuzz-targets.txt
[ -s "$manifest" ] || { echo "fuzz-smoke: no fuzz targets listed in $manifest" >&2; exit 1; }

has_files() { [ -d "$1" ] && [ -n "$(find "$1" -type f ! -name '.*' -print -quit)" ]; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# One target's run; its output goes to the log only when it fails.
run_target() {
  local name=$1 program=$2 options=$3
  shift 3
  local seeds=("$@") start own=()
  [ -z "$options" ] || IFS=';' read -r -a own <<<"$options"
  mkdir -p "$scratch/$name"
  start=$(date +%s)
  if "$program" -runs="$runs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${own[@]}" \
       -print_final_stats=1 -artifact_prefix="$scratch/$name-" "$scratch/$name" "${seeds[@]}" \
       >"$scratch/$name.log" 2>&1; then
    echo "fuzz-smoke: $name passed in $(( $(date +%s) - start )) s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$name.log" | grep -o '[0-9]*$' || echo '?') inputs, seeds: ${seeds[*]})"
  else
    echo "fuzz-smoke: $name FAILED; its output:" >&2
    tail -n 60 "$scratch/$name.log" >&2
    for crash in "$scratch/$name"-*; do
      [ -e "$crash" ] && echo "input that failed ($crash): $(od -An -tx1 -N256 "$crash" | tr -d '\n')" >&2
    done
    echo 1 >"$scratch/$name.status"
    return
  fi
  echo 0 >"$scratch/$name.status"
}

failed=0 count=0 launched=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  # Split by hand: read would merge the two tabs around an empty field.
  program=${line%%$'\t'*}
  rest=${line#*$'\t'}
  named=${rest%%$'\t'*}
  rest=${rest#*$'\t'}
  candidates=${rest%%$'\t'*}
  # The target's own options (an older manifest has none).
  options=
  [ "$rest" = "$candidates" ] || options=${rest#*$'\t'}
  name=$(basename "$program")
  count=$((count + 1))
  seeds=()
  if [ -n "$named" ]; then
    IFS=';' read -r -a seeds <<<"$named"
  else
    IFS=';' read -r -a list <<<"$candidates"
    for dir in "${list[@]}"; do
      if has_files "$dir"; then seeds=("$dir"); break; fi
    done
  fi
  if [ ${#seeds[@]} -eq 0 ]; then
    echo "fuzz-smoke: $name has no seed corpus (looked in: ${candidates//;/ })" >&2
    failed=1
    continue
  fi
  if [ ! -x "$program" ]; then
    echo "fuzz-smoke: $name is not built ($program)" >&2
    failed=1
    continue
  fi
  # At most $jobs targets at once; a finished one's status is collected below.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$name" "$program" "$options" "${seeds[@]}" </dev/null &
  launched=$((launched + 1))
done <"$manifest"
wait
# A run that ended without its status (killed) fails too.
finished=0
for status in "$scratch"/*.status; do
  [ -e "$status" ] || continue
  finished=$((finished + 1))
  [ "$(cat "$status")" = 0 ] || failed=1
done
[ "$finished" -eq "$launched" ] || { echo "fuzz-smoke: $((launched - finished)) runs ended without a status" >&2; failed=1; }
[ "$count" -gt 0 ] || { echo "fuzz-smoke: the manifest lists no target" >&2; exit 1; }
exit $failed
