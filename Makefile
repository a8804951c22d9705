# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings are errors here as in CI, so both compile with the same flags and share ccache entries.
WERROR ?= ON
# Cache hits across clones in different directories: paths are hashed relative to the clone.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: setup configure build run test bench clean

setup:
	@tools/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DKORVID_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/Korvid

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The benchmark programs (not part of `build`: no test runs them).
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

clean:
	rm -rf $(BUILD)
