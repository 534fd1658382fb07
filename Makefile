# SPDX-License-Identifier: MIT OR Apache-2.0
# The front door: each target configures and builds through the CMake
# presets in CMakePresets.json, then does its one job.
.PHONY: all run test plain-test valgrind fuzz bench bench-sanitized deps clean

FUZZ_SECONDS ?= 60
BENCH_ARGS ?= --benchmark_min_time=0.05 --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true

all:
	cmake --preset default
	cmake --build --preset default

run: all
	./build/hello

test: all
	ctest --preset default

# The same tests built without instrumentation.
plain-test:
	cmake --preset plain
	cmake --build --preset plain
	ctest --preset plain

# The uninstrumented tests under valgrind.
valgrind:
	cmake --preset plain
	cmake --build --preset plain
	tests/valgrind.sh build-plain

# Each fuzz target under libFuzzer for FUZZ_SECONDS, with its executions per second.
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# Planted faults: one single-token fault at a time in the library's sources,
# each built and tested in a copy of the tree; prints the faults the tests
# let through. CI runs a fixed sample: make mutants MUTANTS_ARGS="--sample 40".
.PHONY: mutants
MUTANTS_ARGS ?=
mutants:
	tests/mutants/mutants.py $(MUTANTS_ARGS)

# The benchmark of the release build (-O2, no instrumentation), and of the
# shipped build with AddressSanitizer; each prints its ratio tables last.
bench:
	cmake --preset bench
	cmake --build --preset bench
	build-bench/bench/utf8text_bench $(BENCH_ARGS)

bench-sanitized:
	cmake --preset bench-sanitized
	cmake --build --preset bench-sanitized
	build-bench-sanitized/bench/utf8text_bench $(BENCH_ARGS)

# Debian packages for the optional peers and oracles (glib, utf8proc).
deps:
	apt-get install -y --no-install-recommends libglib2.0-dev libutf8proc-dev

clean:
	rm -rf build build-*
