#!/usr/bin/env bash
# The test runs of the shipped configuration (make ship-check), in a tree
# built by `make build-ship`:
#   ship-check.sh <tree>
# 1. the game's and the engine's test programs, each whole in one process with
#    its tests in a shuffled order (SHIP_SEED, 0 for a fresh seed; the seed is
#    printed, and SHIP_SEED=<n> repeats that order), both at once: a test that
#    leaves state behind for another, or that passes only in one order, fails
#    here;
# 2. the tests of the real program (the end-to-end tests and the headless runs
#    of GameProcess.*) against the shipped binary, a suite per process.
# Environment: QV_REQUIRE_ALL, SHIP_SEED, JOBS, TEST_TIMEOUT (seconds per
# whole program for 1, per suite for 2).
set -uo pipefail
tree=$(cd "${1:?usage: ship-check.sh <tree>}" && pwd)
seed=${SHIP_SEED:-0}
jobs=${JOBS:-2}
timeout=${TEST_TIMEOUT:-600}
export QV_REQUIRE_ALL=${QV_REQUIRE_ALL:-1} LP_NUM_THREADS=0 DBUS_SESSION_BUS_ADDRESS=disabled:
# What ctest gives every test (tests/CMakeLists.txt, TestEnvironment.cmake).
export SDL_AUDIODRIVER=dummy QV_SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd) QV_DATA_DIR=$tree/bin/Data

status=0
logs=$tree/ship-check
rm -rf "$logs" && mkdir -p "$logs"
pids=()
programs=(qv_game_tests qv_engine_tests)
for program in "${programs[@]}"; do
  # A whole program can take longer than one suite: twice the time-out.
  (cd "$tree/tests" && timeout $((timeout * 2)) xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$tree/bin/$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1) >"$logs/$program.log" 2>&1 &
  pids+=($!)
done
for i in "${!programs[@]}"; do
  program=${programs[$i]}
  wait "${pids[$i]}"
  code=$?
  grep -m1 "Randomizing tests' order with a seed of" "$logs/$program.log" | sed "s/^/$program: /"
  if [ $code -ne 0 ]; then
    echo "$program failed whole and shuffled (status $code):"
    cat "$logs/$program.log"
    status=1
  else
    tail -n 3 "$logs/$program.log" | sed "s/^/$program: /"
  fi
done

(cd "$tree" && xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure --no-tests=error --timeout "$timeout" -j "$jobs" -L '^(qv_e2e_tests|quorvin)$') || status=1
exit $status
