# SPDX-License-Identifier: MIT OR Apache-2.0
# The front door: each target configures and builds through the CMake
# presets in CMakePresets.json, then does its one job.
.PHONY: all run test plain-test gcc-test gcc-o3 deb-test valgrind fuzz bench bench-sanitized \
  speed-check chart chart-deps deps clean prove prove-release prove-sanitized

FUZZ_SECONDS ?= 60
BENCH_ARGS ?= --benchmark_min_time=0.05 --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true

all:
	cmake --preset default
	cmake --build --preset default

# Only what hello needs: the library's objects and the entry program.
run:
	cmake --preset default
	cmake --build --preset default --target hello
	./build/hello

test: all
	@if grep -q '^UTF8TEXT_GTEST_MISSING:INTERNAL=ON' build/CMakeCache.txt; then \
	  echo "make test: GoogleTest is missing; install the Debian package libgtest-dev (or run make deps)"; \
	  exit 1; fi
	ctest --preset default

# The class proof: every sequence of five class-end bytes at every lane
# edge of every kernel (tests/class_proof.cpp), in the release build
# (build-prove) and under AddressSanitizer and UndefinedBehaviorSanitizer
# (build); prints each kernel's totals and time, then one line of all:
# "N passed, M failed". PROVE_ARGS go to every kernel's proof, e.g.
# PROVE_ARGS="--every 5" (a stride that shares a factor with 24, the number
# of classes, is raised to one that does not). make test runs a fixed slice.
PROVE_ARGS ?=
prove:
	cmake --preset prove >/dev/null
	cmake --build --preset prove -j2 --target class_proofs
	cmake --preset default >/dev/null
	cmake --build --preset default -j2 --target class_proofs
	tests/prove.sh build-prove build -- $(PROVE_ARGS)

prove-release:
	cmake --preset prove >/dev/null
	cmake --build --preset prove -j2 --target class_proofs
	tests/prove.sh build-prove -- $(PROVE_ARGS)

prove-sanitized:
	cmake --preset default >/dev/null
	cmake --build --preset default -j2 --target class_proofs
	tests/prove.sh build -- $(PROVE_ARGS)

# The same tests built without instrumentation.
plain-test:
	cmake --preset plain
	cmake --build --preset plain
	ctest --preset plain

# The uninstrumented build with gcc, warnings as errors, and its tests.
gcc-test:
	cmake --preset gcc
	cmake --build --preset gcc
	ctest --preset gcc

# The same with CMake's own Release flags (-O3), whose deeper inlining lets
# gcc warn where -O2 does not: built with warnings as errors, not run.
gcc-o3:
	cmake --preset gcc-o3
	cmake --build --preset gcc-o3

# The Debian packages built with dpkg-buildpackage, unpacked into a scratch
# root and used by the example with pkg-config and with find_package.
deb-test:
	tests/packaging/debian.sh . build-deb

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
# shipped build with AddressSanitizer; each prints its ratio tables, the
# kernel that ran and the throughput over text sizes last, and writes its
# medians to bench.csv in its build directory. BENCH_ARGS also takes
# --scaling_max=N, the largest text size (64M unless given).
bench:
	cmake --preset bench
	cmake --build --preset bench
	build-bench/bench/utf8text_bench --csv=build-bench/bench.csv $(BENCH_ARGS)

bench-sanitized:
	cmake --preset bench-sanitized
	cmake --build --preset bench-sanitized
	build-bench-sanitized/bench/utf8text_bench --csv=build-bench-sanitized/bench.csv $(BENCH_ARGS)

# The guard against speed cliffs over the medians of the last make bench and
# make bench-sanitized: each of our jobs beside the byte-at-a-time loop of
# the same run, for each kind of text, against bench/cliffs.txt; a ratio
# grown five times or more fails (bench/cliffs.py).
speed-check:
	bench/cliffs.py build-bench/bench.csv build-bench-sanitized/bench.csv

# bench/speed.svg redrawn from the medians of the last make bench and make
# bench-sanitized, and the README's speed table printed from them. Needs
# python3-matplotlib, which make chart-deps installs (make deps does not).
# Everything anew: make bench bench-sanitized chart
chart:
	@if ! /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then \
	  echo "make chart: matplotlib is missing; install the Debian package python3-matplotlib (or run make chart-deps)"; \
	  exit 1; fi
	bench/plot.py build-bench/bench.csv build-bench-sanitized/bench.csv bench/speed.svg

chart-deps:
	apt-get update
	DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-matplotlib

# The Debian packages that building, testing and CI need: compilers and the
# sanitizer runtimes, CMake and Ninja, GoogleTest, Google Benchmark, the
# peers and oracles (glib, utf8proc), valgrind, pkg-config, the formatting
# and lint tools, groff and man for the manual page's test, python3 for
# make mutants, and what dpkg-buildpackage needs for the Debian packages.
# The chart's own dependency is make chart-deps.
deps:
	apt-get update
	DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
	  clang libclang-rt-14-dev clang-format clang-tidy gcc g++ cmake ninja-build make \
	  pkg-config libgtest-dev libbenchmark-dev libglib2.0-dev libutf8proc-dev valgrind \
	  groff-base man-db python3 build-essential dpkg-dev debhelper

clean:
	rm -rf build build-*
