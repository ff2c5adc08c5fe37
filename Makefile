# make test: installs what is missing, builds the module and the C++ suites,
# runs every test.  make demo: runs the main example.
VENV    ?= .venv
PY      := $(VENV)/bin/python
BUILD   := build/py
JOBS    ?= $(shell nproc)

.PHONY: test deps venv build test-cpp test-py demo bench clean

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

demo: build
	$(PY) examples/continuous_girder.py

# Timing programs and peers live apart from the test build and environment.
BENCH_BUILD := build/bench
BENCH_VENV  := bench/.venv

bench: build
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVLX_BUILD_BENCH=ON \
	  -DPython3_EXECUTABLE=$(abspath $(PY)) > /dev/null
	cmake --build $(BENCH_BUILD) --target grillage_bench assembly_bench deck_bench cable_bench phasing_bench stability_bench plastic_soil_bench -j $(JOBS)
	test -x $(BENCH_VENV)/bin/python || python3 -m venv $(BENCH_VENV)
	$(BENCH_VENV)/bin/python -m pip install -q --disable-pip-version-check -r bench/requirements.txt
	$(PY) bench/run.py $(BENCH_BUILD)/grillage_bench

clean:
	rm -rf build $(VENV)
