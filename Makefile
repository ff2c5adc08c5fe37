# make test: installs what is missing, builds the module and the C++ suites,
# runs every test.  make demo: builds the module alone and runs the main
# example.  JOBS sets the number of compile jobs (default: every core).
# The compiler cache (ccache, which `make deps` installs) is shared by every
# clone on the machine: paths inside the clone are hashed relative to it, so a
# fresh clone reuses what an earlier one compiled.
export CCACHE_BASEDIR  := $(CURDIR)
export CCACHE_NOHASHDIR := 1

# OpenBLAS picks its kernels by the CPU when it loads, and kernels of other
# CPUs round dense factorisations and eigen-solves differently: the tests
# record exact values (bytes, listings, digits of modes), so every test run
# pins the kernels of one CPU, Haswell's (AVX2), where the CPU has AVX2.  A
# CPU without AVX2 keeps its own kernels (and a core type set beforehand in the
# environment is kept).  tests/python/conftest.py does the same for pytest run
# by hand.
ifneq ($(shell grep -qw avx2 /proc/cpuinfo 2>/dev/null && echo avx2),)
export OPENBLAS_CORETYPE ?= Haswell
endif

VENV    ?= .venv
PY      := $(VENV)/bin/python
BUILD   := build/py
JOBS    ?= $(shell nproc)

.PHONY: test deps venv module build test-cpp test-py test-sanitize demo bench clean

test: test-cpp test-py

deps:
	bash scripts/install-deps.sh

$(PY):
	python3 -m venv $(VENV)

venv: $(PY)
	$(PY) -m pip install -q --disable-pip-version-check -r requirements-dev.txt

# pip runs verbose so that the compiler's progress lines ([12/480] ...) show;
# the filter keeps those, warnings and errors, and drops pip's own chatter.
# The module alone (make demo) or with the C++ suites (make test): the two
# share one build folder, so the second reuses every object of the first.
PIP_BUILD = CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PY) -m pip install -v --disable-pip-version-check \
	  --no-build-isolation --config-settings=build-dir=$(BUILD)
SHOW_PROGRESS = 2>&1 | grep --line-buffered -vE '^ *(Using|Created|Stored|Successfully|Building wheel|Processing|Preparing|Installing|Attempting|Found existing|Uninstalling|Requirement|Collecting|Looking|Running|Getting requirements|Source in|Obtaining|Removed)' ; test $${PIPESTATUS[0]} -eq 0

module: SHELL := /bin/bash
module: deps venv
	$(PIP_BUILD) --config-settings=cmake.define.VLX_BUILD_TESTS=OFF . $(SHOW_PROGRESS)

build: SHELL := /bin/bash
build: deps venv
	$(PIP_BUILD) --config-settings=cmake.define.VLX_BUILD_TESTS=ON . $(SHOW_PROGRESS)

# Both suites need the build: with make -jN they start only once it is done.
# The C++ suites run side by side, one per core.  The Python suite runs on one
# worker per core (an idle worker takes tests queued for a busy one), except
# the tests marked `timing` or `serial` (Ctrl-C and the comparisons of runs):
# those run after the others, one at a time.
# One file or one test: cd tests/python && ../../.venv/bin/python -m pytest test_solve.py::test_name
PYTEST      = ../../$(PY) -m pytest -q -p no:cacheprovider
PY_APART    = timing or serial

test-cpp: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-py: build
	cd tests/python && $(PYTEST) -n $(JOBS) --dist worksteal -m "not ($(PY_APART))" .
	cd tests/python && $(PYTEST) -m "$(PY_APART)" .

# Both suites built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of their own; any report fails the run.  The Python suite runs
# the module of that build with libasan and libstdc++ preloaded together
# (libasan alone aborts at the first C++ throw); CPython leaks at exit by
# design, so leak detection is off there.  Tests marked `timing` or
# `address_cap` need the plain build and are left out; so are the deck-scale
# flutter sweeps and the strand members crept against their finest cut marked
# `slow_under_sanitizers` (minutes each there, their code run by the smaller
# flutter and strand cases).  CMake's VLX_SANITIZE
# says what is instrumented (the engine, the bindings and the text
# components, at -O1 with line tables, -g1, so the reports name function, file
# and line); the C++ suites' own checks are compiled as in the plain build,
# which the compiler cache then serves.
ASAN_BUILD := build/asan
SAN_ENV    := UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
SAN_PRELOAD = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libstdc++.so)
# The compiler of the plain build, so that the suites' checks compile to the
# same commands and the cache serves them.
SAN_CXX = $(shell sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(BUILD)/CMakeCache.txt 2>/dev/null)

test-sanitize: deps venv
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLX_BUILD_TESTS=ON -DVLX_SANITIZE=ON \
	  $(if $(SAN_CXX),-DCMAKE_CXX_COMPILER=$(SAN_CXX)) \
	  -DPython3_EXECUTABLE=$(abspath $(PY)) > /dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(SAN_ENV) ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure
	cd tests/python && $(SAN_ENV) ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$(SAN_PRELOAD)" \
	  PYTHONPATH=$(abspath $(ASAN_BUILD)) VLX_PROBE_DIR=$(abspath $(ASAN_BUILD)) \
	  $(PYTEST) -n $(JOBS) --dist worksteal -m "not timing and not serial and not address_cap and not huge_allocation and not slow_under_sanitizers" .
	cd tests/python && $(SAN_ENV) ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$(SAN_PRELOAD)" \
	  PYTHONPATH=$(abspath $(ASAN_BUILD)) VLX_PROBE_DIR=$(abspath $(ASAN_BUILD)) \
	  $(PYTEST) -m "serial and not timing and not address_cap and not huge_allocation" .

demo: module
	$(PY) examples/continuous_girder.py

# Timing programs and peers live apart from the test build and environment.
BENCH_BUILD := build/bench
BENCH_VENV  := bench/.venv

bench: build
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVLX_BUILD_BENCH=ON \
	  -DPython3_EXECUTABLE=$(abspath $(PY)) > /dev/null
	cmake --build $(BENCH_BUILD) --target benches -j $(JOBS)
	test -x $(BENCH_VENV)/bin/python || python3 -m venv $(BENCH_VENV)
	$(BENCH_VENV)/bin/python -m pip install -q --disable-pip-version-check -r bench/requirements.txt
	$(PY) bench/run.py $(BENCH_BUILD)/grillage_bench

clean:
	rm -rf build $(VENV)
