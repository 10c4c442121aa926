# Thin wrapper over CMake. `make` builds, `make test` builds and runs every
# test (plus a second build under the address and undefined-behaviour
# sanitizers), `make demo` runs the programs on sample data made here.
PREFIX ?= /usr/local
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# WERROR=ON (or OFF) sets both build directories' KIVO_WERROR, which makes
# every compiler warning an error; CI turns it on. Left unset, a directory
# keeps what it has.
WERROR ?=
werror_option = $(if $(WERROR),-DKIVO_WERROR=$(WERROR))
werror_update = $(if $(WERROR),grep -qx 'KIVO_WERROR:BOOL=$(WERROR)' $(1)/CMakeCache.txt || \
  cmake -S . -B $(1) $(werror_option) >/dev/null)

.PHONY: all build test test-fast test-asan demo install bench bench-large fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(werror_option)

build: $(BUILD)/CMakeCache.txt
	$(call werror_update,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKIVO_SANITIZE=ON $(werror_option)

test-asan: $(ASAN_BUILD)/CMakeCache.txt
	$(call werror_update,$(ASAN_BUILD))
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE no-sanitizer

test: test-fast test-asan

demo: build
	bash scripts/demo.sh $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	bash bench/run.sh $(BUILD)

bench-large: build
	BENCH_LARGE=1 bash bench/run.sh $(BUILD)

fuzz:
	bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
