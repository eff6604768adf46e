# Front door: every target sets up the build packages first, then drives CMake.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# A CTest name pattern: `make test TESTS=Jobs` runs only the tests it matches.
TESTS ?=
# `make test` also builds the Windows exe and runs the end-to-end tests
# against it under wine, and the unit tests compiled as a Windows program
# (the tests named windows.*); WINDOWS_TESTS=no leaves them out.
WINDOWS_TESTS ?= yes
WINDOWS_BUILD ?= build-windows
VERSION = $(shell sed -n 's/.*"Paksmith version \([0-9.]*\) .*/\1/p' src/cli/usage.cc)

.PHONY: all setup build demo test bench bench-lsp hostile fuzz clean windows windows-tests dist

all: build

setup:
	@sh scripts/setup.sh $(if $(findstring PAKSMITH_LIBCXX=ON,$(CMAKE_FLAGS)),libc++)

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(TEST_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	$(BUILD)/paksmith QUIET CHECK examples/
	$(BUILD)/paksmith QUIET PAK $(BUILD)/demo/demo.pak examples/
	$(BUILD)/paksmith QUIET LIST $(BUILD)/demo/demo.pak
	@page=$$($(BUILD)/paksmith QUIET SHOW $(BUILD)/demo/demo.pak $(CURDIR)/$(BUILD)/demo/page/) && \
	  echo "The example pack's page, to open in a browser:" && echo "$$page"

ifeq ($(WINDOWS_TESTS),yes)
test: windows-tests
test: TEST_FLAGS = -DPAKSMITH_WINDOWS_EXE=$(CURDIR)/$(WINDOWS_BUILD)/paksmith.exe \
  -DPAKSMITH_WINDOWS_UNIT_TESTS_EXE=$(CURDIR)/$(WINDOWS_BUILD)/paksmith_unit_tests.exe
else
test: TEST_FLAGS = -DPAKSMITH_WINDOWS_EXE= -DPAKSMITH_WINDOWS_UNIT_TESTS_EXE=
endif
test: build
	@sh scripts/setup.sh browser $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(if $(TESTS),-R '$(TESTS)')

# The Windows exe, cross-compiled with mingw-w64 and linked statically, its
# libraries built from Debian's sources into $(WINDOWS_BUILD)/deps once.
windows:
	@sh scripts/setup.sh windows
	JOBS=$(JOBS) sh scripts/windows_deps.sh $(WINDOWS_BUILD)/deps
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DPAKSMITH_WINDOWS_DEPS=$(CURDIR)/$(WINDOWS_BUILD)/deps -DCMAKE_BUILD_TYPE=Release -DPAKSMITH_TESTS=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target paksmith

# The exe and the unit tests as a Windows program, which `make test` runs
# under wine (windows.unit.*).
windows-tests: windows
	cmake -S . -B $(WINDOWS_BUILD) -DPAKSMITH_WINDOWS_UNIT_TESTS=ON
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target paksmith_unit_tests

# The release archives: the Windows zip (the exe, README, the docs, the
# licence texts of the exe's libraries) and the Linux tarball, in dist/.
dist: windows
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DPAKSMITH_TESTS=OFF
	cmake --build build-release -j $(JOBS) --target paksmith
	sh scripts/dist.sh $(VERSION) build-release $(WINDOWS_BUILD) dist

# Release build, packs at scales 1 and 4 for tile sizes 64 and 128, PAK and the
# decoding floor run alternately; see bench/README.md. BENCH_ARGS adds options
# of bench/run_bench.py, such as --runs 9 or --tiles 64.
BENCH_BUILD ?= build-bench
BENCH_ARGS ?=
bench:
	@sh scripts/setup.sh bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPAKSMITH_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target paksmith decode_floor inflate_limit
	python3 bench/run_bench.py --build $(BENCH_BUILD) $(BENCH_ARGS)

# The language server's time from an edit to its diagnostics in a generated
# workspace of 2,000 objects; see bench/README.md. LSP_BENCH_ARGS adds options
# of bench/lsp_bench.py, such as --objects 10000 or --edits 500.
LSP_BENCH_ARGS ?=
bench-lsp:
	@sh scripts/setup.sh bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPAKSMITH_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target paksmith
	python3 bench/lsp_bench.py --build $(BENCH_BUILD) $(LSP_BENCH_ARGS)

# Time and peak memory of every hostile input (tests/hostile/make_input.py) on
# the release build, with the goal of each; see bench/README.md. HOSTILE_ARGS
# adds options of bench/hostile_report.py, such as --only dump,endless.
HOSTILE_ARGS ?=
hostile:
	@sh scripts/setup.sh bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPAKSMITH_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target paksmith
	python3 bench/hostile_report.py --build $(BENCH_BUILD) $(HOSTILE_ARGS)

# Runs every fuzz target for FUZZ_SECONDS, starting from the committed seeds;
# new inputs collect in build-fuzz/corpus, crashes in build-fuzz/crashes.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(shell cat fuzz/targets)
fuzz:
	@sh scripts/setup.sh fuzz
	CXX=clang++ cmake -S . -B build-fuzz -DPAKSMITH_FUZZ=ON -DPAKSMITH_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t build-fuzz/crashes/$$t; \
	  build-fuzz/$${t}_fuzzer -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 -close_fd_mask=3 \
	    -artifact_prefix=$(CURDIR)/build-fuzz/crashes/$$t/ $(CURDIR)/build-fuzz/corpus/$$t $(CURDIR)/fuzz/corpus/$$t; \
	done

clean:
	rm -rf $(BUILD)
