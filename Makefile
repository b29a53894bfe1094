# The two set-up commands:
#   make run    installs what is missing, builds the game and starts it
#   make test   installs what is missing, builds with ASan+UBSan, runs the suite
#   make bench  builds the benchmarks (Release) and runs each under a virtual
#               display; fails when any of them fails or crashes
#   make tsan   the same under ThreadSanitizer; TSAN_TESTS=<regex> runs only
#               the tests whose names match (e.g. TSAN_TESTS=ResourceLoader)
JOBS ?= $(shell nproc)
RUN_DIR := build/run
TEST_DIR := build/test
TSAN_DIR := build/tsan
BENCH_DIR := build/bench

.PHONY: run test tsan bench deps build-run build-test fuzz clean

deps:
	@scripts/install-deps.sh

build-run: deps
	@cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF >/dev/null
	@cmake --build $(RUN_DIR) -j $(JOBS)

run: build-run
	cd $(RUN_DIR)/bin && ./quorvin

build-test: deps
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" -DQV_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LP_NUM_THREADS=0 DBUS_SESSION_BUS_ADDRESS=disabled: \
	  xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --output-on-failure --no-tests=error -j $(JOBS)

tsan: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" -DQV_TSAN=ON >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && LP_NUM_THREADS=0 DBUS_SESSION_BUS_ADDRESS=disabled: xvfb-run -a ctest --output-on-failure --no-tests=error -j $(JOBS) \
	  $(if $(TSAN_TESTS),-R '$(TSAN_TESTS)')

bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@status=0; for b in $(BENCH_DIR)/bin/bench_*; do \
	  [ -x "$$b" ] || continue; \
	  xvfb-run -a -s "-screen 0 1280x1024x24" "$$b" || { echo "$$b failed (status $$?)"; status=1; }; \
	done; exit $$status

fuzz: deps
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQV_TESTS=OFF -DQV_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS)

clean:
	rm -rf build
