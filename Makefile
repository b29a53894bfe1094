# The two set-up commands:
#   make run    installs what is missing, builds the game and starts it
#   make test   installs what is missing, builds with ASan+UBSan, runs the
#               suite, then the thread tests under ThreadSanitizer (tsan-ci),
#               every fuzz target briefly on its seeds (fuzz-smoke), and the
#               shipped configuration (ship-check): the game's flags of
#               `make run` with the tests, warnings as errors, the game's
#               test program shuffled, many tests to a process, and the
#               tests of the real program against the shipped binary
#   make fuzz   the fuzz targets in a tree of their own, where the libraries
#               they read with report coverage: for long fuzzing runs
#   make bench  builds the benchmarks (Release) and runs each under a virtual
#               display, then lists every figure with a goal and whether it
#               is met; fails when any of them fails or crashes, or when a
#               goal is missed or has no figure
#   make sweep-full  the sweep of the player's files with every trouble at
#               every call, in the shipped tree (make test runs each
#               call's natural one)
#   make tsan   the whole suite under ThreadSanitizer; TSAN_TESTS=<regex> runs
#               only the tests whose names match (e.g. TSAN_TESTS=ResourceLoader)
# In `make test` nothing may pass by skipping: QV_REQUIRE_ALL=1 turns a test
# that finds no display, no OpenGL or no demo data into a failure with the
# reason (QV_REQUIRE_ALL=0 make test lets such tests skip). Every test has a
# time-out: its own, or TEST_TIMEOUT seconds.
JOBS ?= $(shell nproc)
RUN_DIR := build/run
TEST_DIR := build/test
TSAN_DIR := build/tsan
FUZZ_DIR := build/fuzz
SHIP_DIR := build/ship
BENCH_DIR := build/bench
QV_REQUIRE_ALL ?= 1
TEST_TIMEOUT ?= 600
# The tests whose code runs on the loader's worker and the main thread at
# once (the loader, the resource manager and the file manager), in a program
# of their own: the only test program tsan-ci builds.
TSAN_CI_TESTS := ^thread\.
TSAN_CI_TARGETS := qv_thread_tests
# The fuzz smoke run: inputs and seconds per target, whichever ends first.
FUZZ_RUNS ?= 20000
FUZZ_SECONDS ?= 5

# A compiler cache outside the tree (ccache's own folder, ~/.cache/ccache):
# a fresh clone in another folder hits what an earlier clone compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# The precompiled headers of the clang trees (cmake/BuildSpeed.cmake): ccache
# keeps a compile that uses one only with these.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
# The sanitizer, thread and fuzz trees: clang (it compiles this code about
# twice as fast as gcc, and libFuzzer needs it), the code under test at -O1
# with line tables only (enough for every sanitizer's stack), the tests' own
# code at -O0, all of it in unity batches (cmake/BuildSpeed.cmake).
SAN_CMAKE := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQV_TEST_CODE_O0=ON \
  -DQV_UNITY=ON -DQV_TEST_UNITY=ON

.PHONY: run test suite suite-costs tsan tsan-ci bench deps build-run build-test build-ship ship-check fuzz fuzz-smoke \
  shots sweep-full clean

deps:
	@scripts/install-deps.sh

# The game's libraries in unity batches (cmake/BuildSpeed.cmake), as in every
# tree of `make test`.
build-run: deps
	@cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_UNITY=ON >/dev/null
	@cmake --build $(RUN_DIR) -j $(JOBS)

run: build-run
	cd $(RUN_DIR)/bin && ./quorvin

# The test programs are linked as position-dependent executables: a test
# process starts in half the time without the dynamic loader relocating a
# hundred megabytes, and the suite starts a process per test suite. The fuzz
# targets are built here too, for their smoke run; the end-to-end test
# program is not (its tests run in ship-check). So is every header of the
# checkout on its own (QV_HEADER_CHECK): a header that does not compile alone
# fails the build.
build-test: deps
	@cmake -S . -B $(TEST_DIR) -G Ninja $(SAN_CMAKE) -DQV_SANITIZE=ON -DCMAKE_EXE_LINKER_FLAGS=-no-pie \
	  -DQV_FUZZ=ON -DQV_FUZZ_COVERAGE=OFF -DQV_HEADER_CHECK=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

# The configuration players run (gcc, the flags of build-run) with the tests,
# in a tree of its own: optimised frames are fast, addresses are reused
# another way, and no sanitizer slows the loader's worker down. Only the
# programs its run needs; a compiler warning fails the build (QV_WERROR). The
# game's code is compiled as build-run compiles it (in unity batches) less the
# debug information (-g0: gcc makes the same code with or without it, and a
# third of the compile time goes to it); the tests' own code at -O0, in unity
# batches and with the common headers precompiled, as in the sanitizer tree.
SHIP_TARGETS := quorvin qv_data qv_game_tests qv_e2e_tests
build-ship: deps
	@cmake -S . -B $(SHIP_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=ON -DQV_WERROR=ON \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG" \
	  -DQV_UNITY=ON -DQV_TEST_CODE_O0=ON -DQV_TEST_UNITY=ON -DQV_PCH_GCC=ON >/dev/null
	@cmake --build $(SHIP_DIR) -j $(JOBS) --target $(SHIP_TARGETS)

# In the shipped tree: the game's test program dealt to JOBS processes
# (SHIP_SHARDS=<n> to choose), each running its share of the tests one after
# another in a shuffled order (the seed is printed, and SHIP_SEED=<n> repeats
# one), so state one test leaves for another shows; beside them, the tests of
# the real program (the end-to-end tests and the headless runs) against the
# shipped binary, a suite per process as in the suite (scripts/ship-check.sh).
SHIP_SEED ?= 0
SHIP_SHARDS ?= $(JOBS)
ship-check: build-ship
	@QV_REQUIRE_ALL=$(QV_REQUIRE_ALL) SHIP_SEED=$(SHIP_SEED) SHIP_SHARDS=$(SHIP_SHARDS) JOBS=$(JOBS) \
	  TEST_TIMEOUT=$(TEST_TIMEOUT) scripts/ship-check.sh $(SHIP_DIR)

# The whole suite in the sanitizer tree (built by build-test). The test
# processes that open windows on Mesa's software rasteriser end before
# LeakSanitizer's exit check, whose tracer now and then crashes on the
# driver's threads (see tests/support/OwnDisplay.cpp). Each test suite runs in
# a process of its own, short ones in bundles (cmake/SuiteTests.cmake);
# nothing is rerun. The
# end-to-end tests (real input into the real program, label qv_e2e_tests) run
# against the binary players run, in ship-check, not here; so does the sweep
# of the player's files (the suites */EveryCallFailed), whose rows are whole
# runs of the game.
suite:
	cd $(TEST_DIR) && QV_REQUIRE_ALL=$(QV_REQUIRE_ALL) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LP_NUM_THREADS=0 DBUS_SESSION_BUS_ADDRESS=disabled: \
	  xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --output-on-failure --no-tests=error --timeout $(TEST_TIMEOUT) -j $(JOBS) -LE '^qv_e2e_tests$$' \
	    -E '/EveryCallFailed$$'

# The sweep of the player's files (tests/Game/level/EveryCallFailedTests.cpp)
# with every trouble that passes at every call it fails in turn, on every
# files in every scenario (QV_SWEEP=full; ship-check runs a part of it). Not
# part of make test: JOBS shards of the test program side by side in the
# shipped tree (the configuration players run), each within SWEEP_TIMEOUT
# seconds; their logs and the failing rows land in
# build/ship/sweep-full-<shard>.log.
SWEEP_TIMEOUT ?= 36000
sweep-full: build-ship
	@cd $(SHIP_DIR)/tests && export QV_SWEEP=full QV_REQUIRE_ALL=$(QV_REQUIRE_ALL) SDL_AUDIODRIVER=dummy \
	  QV_SOURCE_DIR=$(CURDIR) QV_DATA_DIR=$(CURDIR)/$(SHIP_DIR)/bin/Data GTEST_TOTAL_SHARDS=$(JOBS); pids=; \
	for shard in $$(seq 0 $$(($(JOBS) - 1))); do \
	  GTEST_SHARD_INDEX=$$shard timeout $(SWEEP_TIMEOUT) ../bin/qv_game_tests --gtest_filter='*EveryCallFailed*' \
	    > ../sweep-full-$$shard.log 2>&1 & pids="$$pids $$!"; \
	done; status=0; for pid in $$pids; do wait $$pid || status=1; done; \
	grep -h '^\[ sweep' ../sweep-full-*.log; grep -h '^ROW' ../sweep-full-*.log | sort; exit $$status

# ctest's record of each suite's time (from the last `make suite`) becomes the
# checked-in starting order of a fresh tree: the longest suites first. The
# suites run in bundles keep their recorded costs, by which they are bundled
# (cmake/SuiteTests.cmake).
suite-costs:
	cd $(TEST_DIR) && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p' > Testing/names.txt
	awk 'NR==FNR { keep[$$1] = 1; next } /^---/ { exit } ($$1 in keep)' $(TEST_DIR)/Testing/names.txt \
	  $(TEST_DIR)/Testing/Temporary/CTestCostData.txt > $(TEST_DIR)/Testing/costs.txt
	cat $(TEST_DIR)/tests/*_bundled.txt > $(TEST_DIR)/Testing/bundled.txt
	awk 'NR==FNR { keep[$$1] = 1; next } ($$1 in keep)' $(TEST_DIR)/Testing/bundled.txt tests/SuiteCosts.txt \
	  >> $(TEST_DIR)/Testing/costs.txt
	sort $(TEST_DIR)/Testing/costs.txt > tests/SuiteCosts.txt

# Each phase is timed; the figures land in build/ci-times.txt and are printed
# at the end.
test: deps
	@scripts/timed-phases.sh build/ci-times.txt \
	  "sanitizer build" "$(MAKE) --no-print-directory build-test" \
	  "suite" "$(MAKE) --no-print-directory suite" \
	  "thread tests (build and run)" "$(MAKE) --no-print-directory tsan-ci" \
	  "fuzz smoke" "$(MAKE) --no-print-directory fuzz-smoke" \
	  "shipped build" "$(MAKE) --no-print-directory build-ship" \
	  "shipped tests (shuffled)" "$(MAKE) --no-print-directory ship-check"

tsan: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja $(SAN_CMAKE) -DQV_TSAN=ON >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && LP_NUM_THREADS=0 DBUS_SESSION_BUS_ADDRESS=disabled: xvfb-run -a ctest --output-on-failure --no-tests=error \
	  --timeout $(TEST_TIMEOUT) -j $(JOBS) $(if $(TSAN_TESTS),-R '$(TSAN_TESTS)')

# The thread tests under ThreadSanitizer, in a tree that builds only their
# programs. A race report fails the test (TSan's exit code).
tsan-ci: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja $(SAN_CMAKE) -DQV_TSAN=ON >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_CI_TARGETS)
	cd $(TSAN_DIR) && QV_REQUIRE_ALL=$(QV_REQUIRE_ALL) TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  LP_NUM_THREADS=0 DBUS_SESSION_BUS_ADDRESS=disabled: \
	  ctest --output-on-failure --no-tests=error --timeout $(TEST_TIMEOUT) -j $(JOBS) -R '$(TSAN_CI_TESTS)'

bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@status=0; rm -f $(BENCH_DIR)/*.out; for b in $(BENCH_DIR)/bin/bench_*; do \
	  [ -x "$$b" ] || continue; \
	  case "$$b" in *_floor) continue;; esac; \
	  xvfb-run -a -s "-screen 0 1280x1024x24" "$$b" > "$(BENCH_DIR)/$$(basename $$b).out" 2>&1; code=$$?; \
	  cat "$(BENCH_DIR)/$$(basename $$b).out"; \
	  [ $$code -eq 0 ] || { echo "$$b failed (status $$code)"; status=1; }; \
	done; \
	echo; scripts/bench-goals.sh $(BENCH_DIR) || status=1; \
	exit $$status

# The fuzz targets and their seed corpora (and nothing else).
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja $(SAN_CMAKE) -DQV_TESTS=OFF -DQV_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target qv_fuzz_all

# Every fuzz target briefly on its seed corpus, JOBS at a time, as built in
# the sanitizer tree (build-test).
fuzz-smoke:
	FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) scripts/fuzz-smoke.sh $(TEST_DIR)

# The gallery: every screen and panel of both modes, drawn by the OpenGL
# device under a virtual display, one PNG each and a contact sheet of them
# (contact-sheet.png; the hover tips on tips-sheet.png) in build/shots. Walks the same screens as the layout
# check of the suite; not part of make test. Beside them the animals' goal icons and buy buttons side by side
# at the size they are shown (animals-sheet.png).
shots: build-test
	@cmake --build $(TEST_DIR) -j $(JOBS) --target qv_shots
	@rm -rf build/shots && mkdir -p build/shots
	cd $(TEST_DIR)/tests && QV_SOURCE_DIR=$(CURDIR) QV_DATA_DIR=$(CURDIR)/$(TEST_DIR)/bin/Data QV_SHEET_DIR=$(CURDIR)/build/shots \
	  ../bin/qv_tools_tests --gtest_filter=GeneratedDataTest.AnimalsAndServiceBuildingsEachHaveAShapeOfTheirOwn >/dev/null
	cd $(TEST_DIR)/tests && QV_SOURCE_DIR=$(CURDIR) QV_DATA_DIR=$(CURDIR)/$(TEST_DIR)/bin/Data SDL_AUDIODRIVER=dummy \
	  ASAN_OPTIONS=detect_leaks=0 LP_NUM_THREADS=0 DBUS_SESSION_BUS_ADDRESS=disabled: \
	  xvfb-run -a -s "-screen 0 1280x1024x24" ../bin/qv_shots $(CURDIR)/build/shots

clean:
	rm -rf build
