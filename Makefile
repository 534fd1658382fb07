# The front door: each target configures and builds through the CMake
# presets in CMakePresets.json, then does its one job.
.PHONY: all run test plain-test valgrind fuzz deps clean

FUZZ_SECONDS ?= 60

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

# Debian packages for the optional peers and oracles (glib, utf8proc).
deps:
	apt-get install -y --no-install-recommends libglib2.0-dev libutf8proc-dev

clean:
	rm -rf build build-*
