# Scrivlet: `make run` builds and starts the editor, `make test` runs the whole suite.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
          TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

.PHONY: all run build test test-plain test-asan test-tsan deps deps-test bench clean

all: build

deps:
	@tools/install-packages run

deps-test:
	@tools/install-packages test

build/CMakeCache.txt:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps build/CMakeCache.txt
	cmake --build build -j $(JOBS)

run: build
	./build/scrivlet

# The whole suite: the plain build (unit and GUI tests, each GUI test on its own Xvfb),
# then the unit tests again under ASan+UBSan and under TSan.
test: deps-test
	$(MAKE) build
	$(MAKE) test-plain test-asan test-tsan

test-plain:
	cd build && ctest --output-on-failure -j $(JOBS)

build-asan/CMakeCache.txt:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSCRIVLET_SANITIZE=address -DSCRIVLET_GUI=OFF

test-asan: build-asan/CMakeCache.txt
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV) ctest --output-on-failure -L unit -j $(JOBS)

build-tsan/CMakeCache.txt:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIVLET_SANITIZE=thread -DSCRIVLET_GUI=OFF

test-tsan: build-tsan/CMakeCache.txt
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && $(SAN_ENV) ctest --output-on-failure -L unit -j $(JOBS)

# Benchmarks print their figures; they are measurements, not tests. IDLE is installed
# only for the start-up comparison.
bench: deps-test
	@tools/install-packages bench
	$(MAKE) build
	tests/with-xvfb build/bench/startup/bench_startup build
	tests/with-xvfb build/bench/run/bench_run_command
	tests/with-xvfb build/bench/textview/bench_textview_ops
	tests/with-xvfb build/bench/textview/bench_files build
	@for b in build/bench/getline/bench_getline build/bench/run/bench_run; do \
	  if [ -x "$$b" ]; then "$$b" || exit 1; else echo "benchmark not built: $$b" >&2; exit 1; fi; done

clean:
	rm -rf build build-asan build-tsan
