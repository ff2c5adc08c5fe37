"""Shared fixtures: the test-only `_vlx_probe` module that reads the record
held by a Model object.  It comes from the CMake build with the test suites
(build/py under the repository, or the directory named by VLX_PROBE_DIR); the
tests that need it are skipped when it has not been built."""
import importlib.util
import os
import pathlib
import signal
import sysconfig

import pytest

import _test_times

REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]

# numpy's own OpenBLAS starts a thread per core and spins them on every small
# solve of the oracles: on a busy machine a 200 x 200 solve then takes
# seconds instead of a millisecond.  One thread is all these sizes want; it
# must be said before numpy is first imported.  (The module links the serial
# OpenBLAS, which does not read this.)
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

# OpenBLAS picks its kernels by the CPU when it loads, and each CPU's kernels
# round factorisations and eigen-solves their own way; the recorded bytes,
# listings and digits here are those of Haswell's kernels (AVX2), pinned
# wherever the CPU has AVX2 (as the Makefile does) before the module loads.
# A CPU without AVX2 keeps its own kernels.
def _cpu_has_avx2():
    try:
        with open("/proc/cpuinfo") as f:
            return any(line.startswith("flags") and "avx2" in line.split() for line in f)
    except OSError:
        return False


if _cpu_has_avx2():
    os.environ.setdefault("OPENBLAS_CORETYPE", "Haswell")

# The Ctrl-C tests send SIGINT to this process and expect KeyboardInterrupt.
# A shell that starts the suite in the background has Python start with
# SIGINT ignored, and those runs would go on to their end instead: restore
# the interpreter's handler.
if signal.getsignal(signal.SIGINT) in (signal.SIG_IGN, None):
    signal.signal(signal.SIGINT, signal.default_int_handler)


def _load_probe():
    where = os.environ.get("VLX_PROBE_DIR") or str(REPO_ROOT / "build" / "py")
    path = pathlib.Path(where) / ("_vlx_probe" + sysconfig.get_config_var("EXT_SUFFIX"))
    if not path.is_file():
        return None, f"test probe not built ({path})"
    # Loaded by path so that the build directory does not shadow the
    # installed vantelorix on sys.path.
    spec = importlib.util.spec_from_file_location("_vlx_probe", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module, None


@pytest.fixture(scope="session")
def probe():
    module, why = _load_probe()
    if module is None:
        pytest.skip(why)
    return module


@pytest.fixture(scope="session")
def model_text(probe):
    """The probe's text of a model as a dict from part name to printed form."""

    def read(model):
        parts = {}
        for line in probe.model_text(model).splitlines():
            name, _, text = line.partition(": ")
            parts[name] = text
        return parts

    return read


# The plain run records each test's time; the sanitized run chooses its tests
# from those times (the rule is in _test_times.py and the README).
_TIMES_OUT = os.environ.get("VLX_TEST_TIMES_OUT")
_SANITIZER_TIMES = os.environ.get("VLX_SANITIZER_TIMES")


def pytest_configure(config):
    if _TIMES_OUT:
        config.pluginmanager.register(_test_times.TimeRecorder(_TIMES_OUT), "vlx_test_times")
        if not hasattr(config, "workerinput"):
            _test_times.clear_sanitizer_choice(_TIMES_OUT)


@pytest.hookimpl(trylast=True)  # after -m and -k have chosen
def pytest_collection_modifyitems(config, items):
    if _SANITIZER_TIMES:
        _test_times.apply_sanitizer_choice(config, items, _SANITIZER_TIMES)


def pytest_terminal_summary(terminalreporter):
    if _SANITIZER_TIMES:
        _test_times.print_sanitizer_choice(terminalreporter, _SANITIZER_TIMES)
