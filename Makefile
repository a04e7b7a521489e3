# Scrivlet: `make run` builds and starts the editor, `make test` runs the whole suite.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Sanitizer builds run every test (the sanitizer options, suppressions and longer
# timeouts come with each test from tests/CMakeLists.txt); their GUI tests run fewer at a
# time, as each one is several times slower and heavier there.
SAN_JOBS ?= 2

.PHONY: all run build test test-plain test-asan test-tsan deps deps-test bench clean
.PHONY: install uninstall package test-install
.PHONY: fuzz test-fuzz

all: build

deps:
	@tools/install-packages run

deps-test:
	@tools/install-packages test

build/CMakeCache.txt:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps build/CMakeCache.txt
	cmake --build build -j $(JOBS)

# The editor alone; make test builds the rest.
run: deps build/CMakeCache.txt
	cmake --build build -j $(JOBS) --target scrivlet
	./build/scrivlet

# The whole suite: the plain build (unit and GUI tests, each GUI test on its own Xvfb),
# then all of it again under ASan+UBSan and under TSan.
test: deps-test
	$(MAKE) build
	$(MAKE) test-plain test-install test-asan test-tsan
	$(MAKE) test-fuzz

test-plain:
	cd build && ctest --output-on-failure -j $(JOBS)

build-asan/CMakeCache.txt:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSCRIVLET_SANITIZE=address

test-asan: build-asan/CMakeCache.txt
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -L unit -j $(JOBS)
	cd build-asan && ctest --output-on-failure -L gui -j $(SAN_JOBS)

build-tsan/CMakeCache.txt:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIVLET_SANITIZE=thread

test-tsan: build-tsan/CMakeCache.txt
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -L unit -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -L gui -j $(SAN_JOBS)

# The libFuzzer harnesses (fuzz/): about 20 seconds each in the suite, FUZZ_SECONDS each
# with `make fuzz`.
FUZZ_SECONDS ?= 300
build-fuzz/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSCRIVLET_GUI=OFF -DSCRIVLET_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined

test-fuzz: build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS) --target fuzz_harnesses
	fuzz/run build-fuzz 20

fuzz: deps-test build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS) --target fuzz_harnesses
	fuzz/run build-fuzz $(FUZZ_SECONDS)

# Benchmarks print their figures; they are measurements, not tests. IDLE is installed
# only for the start-up comparison.
bench: deps-test
	@tools/install-packages bench
	$(MAKE) build
	build/bench/startup/bench_startup build
	build/bench/screen/bench_screen build
	tests/with-xvfb build/bench/run/bench_run_command
	tests/with-xvfb build/bench/find/bench_find_window
	tests/with-xvfb build/bench/textview/bench_textview_ops
	tests/with-xvfb build/bench/textview/bench_files build
	tests/with-xvfb build/bench/pane/bench_pane build
	tests/with-xvfb build/bench/exit/bench_exit build
	build/bench/recovery/bench_recovery build
	tests/with-xvfb build/bench/colour/bench_colour_jumps
	@for b in build/bench/getline/bench_getline build/bench/run/bench_run build/bench/find/bench_find build/bench/lexer/bench_lexer; do \
	  if [ -x "$$b" ]; then "$$b" || exit 1; else echo "benchmark not built: $$b" >&2; exit 1; fi; done

# make install [PREFIX=/usr/local] [DESTDIR=/some/stage]; make uninstall takes the same.
PREFIX ?= /usr/local

install: deps build/CMakeCache.txt
	cmake --build build -j $(JOBS) --target scrivlet scrivlet_data
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall: deps build/CMakeCache.txt
	cmake --build build -j $(JOBS) --target scrivlet scrivlet_data
	tools/uninstall build "$(PREFIX)" "$(DESTDIR)"

# The Debian package, written into build/.
package: deps build/CMakeCache.txt
	@tools/install-packages package
	cmake --build build -j $(JOBS) --target scrivlet scrivlet_data
	cd build && cpack -G DEB

# What a user installs: make install into a scratch DESTDIR, the validators, the manual
# page, the package and lintian, and the installed program started under Xvfb.
test-install: deps-test
	tests/install/check-install

clean:
	rm -rf build build-asan build-tsan build-fuzz
