#!/usr/bin/env bash
# The test runs of the shipped configuration (make ship-check), in a tree
# built by `make build-ship`:
#   ship-check.sh <tree>
# 1. the game's test program with its tests in a shuffled order (SHIP_SEED,
#    0 for a fresh seed; the seed is printed, and SHIP_SEED=<n> repeats that
#    order), many tests to a process: a test that leaves state behind for
#    another, or that passes only in one order, fails here. The program's
#    tests are dealt to SHIP_SHARDS processes (gtest's sharding, one share
#    each, JOBS of them unless given), each running its share shuffled with
#    the same seed: every test still runs after a random choice of others in
#    a process they share, so state left behind still shows, and the cores
#    share the run instead of one of them playing it all. The sweep of the
#    player's files (the suites */EveryCallFailed, which fail every call into
#    the per-user folder in turn through the tests' fault-injecting file
#    system, each row two whole runs of the game) runs here only, in the
#    configuration players run, where it costs a quarter of its time under
#    the sanitizers; the cases of it that players met
#    (EveryCallFailedCases) run in the sanitizer suite too;
# 2. the tests of the real program (the end-to-end tests and the headless runs
#    of GameProcess.*) against the shipped binary, a test per process.
# The game's program runs beside the rest. The tests of the real program
# spend most of their time waiting on the game they drive (each takes about
# a third of a core), so more of them run at once than there are cores:
# E2E_JOBS of them, one more than JOBS unless given.
# Environment: QV_REQUIRE_ALL, SHIP_SEED, SHIP_SHARDS, JOBS, E2E_JOBS,
# TEST_TIMEOUT (three times it per process of 1, per test for 2).
set -uo pipefail
tree=$(cd "${1:?usage: ship-check.sh <tree>}" && pwd)
seed=${SHIP_SEED:-0}
# A fresh seed is drawn here, so that it can be printed (the brief output
# leaves gtest's own note out).
[ "$seed" -ne 0 ] || seed=$((RANDOM % 99999 + 1))
echo "shuffle seed $seed (SHIP_SEED=$seed repeats the order)"
jobs=${JOBS:-2}
e2e_jobs=${E2E_JOBS:-$((jobs + 1))}
shards=${SHIP_SHARDS:-$jobs}
timeout=${TEST_TIMEOUT:-600}
export QV_REQUIRE_ALL=${QV_REQUIRE_ALL:-1} LP_NUM_THREADS=0 DBUS_SESSION_BUS_ADDRESS=disabled:
# What ctest gives every test (tests/CMakeLists.txt, TestEnvironment.cmake).
export SDL_AUDIODRIVER=dummy QV_SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd) QV_DATA_DIR=$tree/bin/Data

status=0
logs=$tree/ship-check
rm -rf "$logs" && mkdir -p "$logs"
# One shuffled run of a share of the program's tests: <log name> <program>
# <share> <shares>.
run() {
  local name=$1 program=$2 share=$3 shares=$4
  (cd "$tree/tests" && GTEST_SHARD_INDEX=$share GTEST_TOTAL_SHARDS=$shares timeout $((timeout * 3)) \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$tree/bin/$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1) \
    >"$logs/$name.log" 2>&1
}
report() {
  local name=$1 code=$2
  if [ "$code" -ne 0 ]; then
    echo "$name failed shuffled (status $code):"
    cat "$logs/$name.log"
    status=1
  else
    grep -E "^\[==========\] .* ran|^\[  PASSED  \]" "$logs/$name.log" | sed "s/^/$name: /"
  fi
}
games=()
for ((share = 0; share < shards; ++share)); do
  run "qv_game_tests-$((share + 1))-of-$shards" qv_game_tests "$share" "$shards" &
  games+=($!)
done
(cd "$tree" && xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure --no-tests=error --timeout "$timeout" -j "$e2e_jobs" \
    -L '^(qv_e2e_tests|quorvin)$') || status=1
for ((share = 0; share < shards; ++share)); do
  wait "${games[share]}"
  report "qv_game_tests-$((share + 1))-of-$shards" $?
done
exit $status
