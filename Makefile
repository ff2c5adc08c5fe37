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

# Each step of a run prints its time ("== step ... s") and appends the line to
# STEP_LOG, which .ci/run reads back at its end.
STEP_LOG ?= /dev/null
timed = t0=$$(date +%s); $(2); rc=$$?; t=$$(( $$(date +%s) - t0 )); \
	printf '== %-34s %5d s%s\n' "$(1)" $$t "$$( [ $$rc -eq 0 ] || echo '  FAILED')" | tee -a $(STEP_LOG); exit $$rc

VENV    ?= .venv
PY      := $(VENV)/bin/python
BUILD   := build/py
JOBS    ?= $(shell nproc)

.PHONY: test deps venv module build test-cpp test-py test-sanitize demo bench clean

test: test-cpp test-py

deps:
	@$(call timed,deps (Debian packages),bash scripts/install-deps.sh)

$(PY):
	python3 -m venv $(VENV)

venv: $(PY)
	@$(call timed,venv (pinned Python tools),$(PY) -m pip install -q --disable-pip-version-check -r requirements-dev.txt)

# pip runs verbose so that the compiler's progress lines ([12/480] ...) show;
# the filter keeps those, warnings and errors, and drops pip's own chatter.
# The module alone (make demo) or with the C++ suites (make test): the two
# share one build folder, so the second reuses every object of the first.
# UNITY=OFF compiles file by file (see CMakeLists.txt).
UNITY ?= ON
PIP_BUILD = CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PY) -m pip install -v --disable-pip-version-check \
	  --no-build-isolation --config-settings=build-dir=$(BUILD) --config-settings=cmake.define.VLX_UNITY=$(UNITY)
SHOW_PROGRESS = 2>&1 | tee $(BUILD_OUTPUT) | grep --line-buffered -vE '^ *(Using|Created|Stored|Successfully|Building wheel|Processing|Preparing|Installing|Attempting|Found existing|Uninstalling|Requirement|Collecting|Looking|Running|Getting requirements|Source in|Obtaining|Removed)' ; test $${PIPESTATUS[0]} -eq 0

# A build prints no compiler warning.  Under CI (CI set) a warning in a build's
# output fails its step, so that a new one does not go unseen; elsewhere the
# warnings are listed and the build goes on.  The compiler cache replays the
# warnings of the objects it serves, so a build from the cache is checked as a
# cold one.
BUILD_OUTPUT = $(abspath $(BUILD))/build-output.txt
NO_WARNINGS = { ! grep -q 'warning:' $(1) || { echo "== compiler warnings:"; grep -h -A2 'warning:' $(1); [ -z "$$CI" ]; }; }

module: SHELL := /bin/bash
module: deps venv
	@mkdir -p $(BUILD)
	@$(call timed,build (module),$(PIP_BUILD) --config-settings=cmake.define.VLX_BUILD_TESTS=OFF . $(SHOW_PROGRESS) \
	  && $(call NO_WARNINGS,$(BUILD_OUTPUT)))

build: SHELL := /bin/bash
build: deps venv
	@mkdir -p $(BUILD)
	@$(call timed,build (module and C++ suites),$(PIP_BUILD) --config-settings=cmake.define.VLX_BUILD_TESTS=ON . $(SHOW_PROGRESS) \
	  && $(call NO_WARNINGS,$(BUILD_OUTPUT)))

# Both suites need the build: with make -jN they start only once it is done.
# The C++ suites run side by side, one per core.  The Python suite runs on one
# worker per core (an idle worker takes tests queued for a busy one), except
# the tests marked `timing` or `serial` (Ctrl-C and the comparisons of runs):
# those run after the others, one at a time.
# Both record each test's time in $(TEST_TIMES), from which the sanitized run
# chooses its tests.
# One file or one test: cd tests/python && ../../.venv/bin/python -m pytest test_solve.py::test_name
PYTEST      = ../../$(PY) -m pytest -q -p no:cacheprovider
PY_APART    = timing or serial
TEST_TIMES  = $(abspath $(BUILD))/python-test-times.json

test-cpp: build
	@$(call timed,C++ suites,ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure)

test-py: build
	@$(call timed,Python suite,cd tests/python && VLX_TEST_TIMES_OUT=$(TEST_TIMES) \
	  $(PYTEST) -n $(JOBS) --dist worksteal -m "not ($(PY_APART))" .)
	@$(call timed,Python tests run apart,cd tests/python && VLX_TEST_TIMES_OUT=$(TEST_TIMES) \
	  $(PYTEST) -m "$(PY_APART)" .)

# Both suites built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of their own; any report fails the run.  CMake's VLX_SANITIZE
# says what is instrumented: the engine, the bindings and the text components,
# at -O1 with line tables (-g1, so the reports name function, file and line);
# the C++ suites' own checks are compiled as in the plain build.  Every C++
# suite runs whole.  The Python suite runs the module of that build with
# libasan and libstdc++ preloaded together (libasan alone aborts at the first
# C++ throw); CPython leaks at exit by design, so leak detection is off there.
# Tests marked `timing` (timings mean nothing there), `address_cap` (the
# shadow memory cannot live under an address-space cap) or `huge_allocation`
# (the sanitizers' allocator aborts instead of raising MemoryError) are left
# out; of the others, the run takes what tests/python/_test_times.py chooses
# from the times the plain run recorded (every test of 0.05 s or less, the
# quickest case of every test function, the quickest test of every file: the
# README states the rule).  Without a plain run before it, every test runs.
ASAN_BUILD := build/asan
SAN_ENV    := UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
SAN_PRELOAD = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libstdc++.so)
# The compiler of the plain build, so that the suites' checks compile to the
# same commands.
SAN_CXX = $(shell sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(BUILD)/CMakeCache.txt 2>/dev/null)
SAN_PYTEST = cd tests/python && $(SAN_ENV) ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$(SAN_PRELOAD)" \
	  PYTHONPATH=$(abspath $(ASAN_BUILD)) VLX_PROBE_DIR=$(abspath $(ASAN_BUILD)) VLX_SANITIZER_TIMES=$(TEST_TIMES) \
	  $(PYTEST)
SAN_LEFT_OUT = timing or address_cap or huge_allocation

test-sanitize: SHELL := /bin/bash
test-sanitize: deps venv
	@$(call timed,sanitizer build,cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVLX_BUILD_TESTS=ON -DVLX_SANITIZE=ON -DVLX_UNITY=$(UNITY) \
	  $(if $(SAN_CXX),-DCMAKE_CXX_COMPILER=$(SAN_CXX)) \
	  -DPython3_EXECUTABLE=$(abspath $(PY)) > /dev/null && { cmake --build $(ASAN_BUILD) -j $(JOBS) 2>&1 \
	  | tee $(ASAN_BUILD)/build-output.txt; test $${PIPESTATUS[0]} -eq 0; } && $(call NO_WARNINGS,$(ASAN_BUILD)/build-output.txt))
	@$(call timed,sanitized C++ suites,$(SAN_ENV) ASAN_OPTIONS=detect_leaks=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure)
	@$(call timed,sanitized Python suite,$(SAN_PYTEST) -n $(JOBS) --dist worksteal \
	  -m "not ($(PY_APART) or $(SAN_LEFT_OUT))" .)
	@$(call timed,sanitized Python tests run apart,$(SAN_PYTEST) -m "($(PY_APART)) and not ($(SAN_LEFT_OUT))" .)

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
