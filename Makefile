# make test: installs what is missing, builds the module and the C++ suites,
# runs every test.  make demo: runs the main example.
VENV    ?= .venv
PY      := $(VENV)/bin/python
BUILD   := build/py
JOBS    ?= $(shell nproc)

.PHONY: test deps venv build test-cpp test-py test-sanitize demo bench clean

test: build test-cpp test-py

deps:
	bash scripts/install-deps.sh

$(PY):
	python3 -m venv $(VENV)

venv: $(PY)
	$(PY) -m pip install -q --disable-pip-version-check -r requirements-dev.txt

build: deps venv
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PY) -m pip install -q --disable-pip-version-check \
	  --no-build-isolation --config-settings=build-dir=$(BUILD) \
	  --config-settings=cmake.define.VLX_BUILD_TESTS=ON .

test-cpp:
	ctest --test-dir $(BUILD) --output-on-failure

test-py:
	cd tests/python && ../../$(PY) -m pytest -q -p no:cacheprovider .

# Both suites built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of their own; any report fails the run.  The Python suite runs
# the module of that build with libasan and libstdc++ preloaded together
# (libasan alone aborts at the first C++ throw); CPython leaks at exit by
# design, so leak detection is off there.  Tests marked `timing` or
# `address_cap` need the plain build and are left out.  The build is -O1 with
# line tables only (-g1): half the compile time of -O2 -g, and the reports
# still name function, file and line.
ASAN_BUILD := build/asan
SAN_FLAGS  := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SAN_OPT    := -O1 -g1 -DNDEBUG
SAN_ENV    := UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
SAN_PRELOAD = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libstdc++.so)

test-sanitize: deps venv
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLX_BUILD_TESTS=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SAN_OPT)" \
	  -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$(SAN_FLAGS)" -DCMAKE_MODULE_LINKER_FLAGS="$(SAN_FLAGS)" \
	  -DPython3_EXECUTABLE=$(abspath $(PY)) > /dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(SAN_ENV) ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure
	cd tests/python && $(SAN_ENV) ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$(SAN_PRELOAD)" \
	  PYTHONPATH=$(abspath $(ASAN_BUILD)) VLX_PROBE_DIR=$(abspath $(ASAN_BUILD)) \
	  ../../$(PY) -m pytest -q -p no:cacheprovider -m "not timing and not address_cap" .

demo: build
	$(PY) examples/continuous_girder.py

# Timing programs and peers live apart from the test build and environment.
BENCH_BUILD := build/bench
BENCH_VENV  := bench/.venv

bench: build
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVLX_BUILD_BENCH=ON \
	  -DPython3_EXECUTABLE=$(abspath $(PY)) > /dev/null
	cmake --build $(BENCH_BUILD) --target grillage_bench assembly_bench deck_bench cable_bench phasing_bench phasing_variants_bench phasing_gnl_bench stability_bench modal_bench time_history_bench plastic_soil_bench traffic_bench influence_bench surface_bench fiber_mesh_bench snapshot_bench fiber_engine_bench -j $(JOBS)
	test -x $(BENCH_VENV)/bin/python || python3 -m venv $(BENCH_VENV)
	$(BENCH_VENV)/bin/python -m pip install -q --disable-pip-version-check -r bench/requirements.txt
	cmake --build $(BENCH_BUILD) --target rk5_bench rk5_model_bench rk5_strict_bench emit_bench -j $(JOBS)
	$(PY) bench/run.py $(BENCH_BUILD)/grillage_bench

clean:
	rm -rf build $(VENV)
