"""The Makefile's order of work: with any number of jobs the suites start only
after the build, and `make demo` builds the module without the C++ suites.
Read from make's own dry run of the repository's Makefile (nothing is built)."""
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.skipif(shutil.which("make") is None, reason="make is not installed")


def dry_run(*targets):
    # A fresh virtual-environment path, so that make plans every step of a clean tree.
    run = subprocess.run(["make", "-n", "-j8", "-C", str(ROOT), "VENV=/nonexistent/venv", *targets],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


def first(lines, needle):
    hits = [k for k, line in enumerate(lines) if needle in line]
    assert hits, f"{needle!r} not in the plan:\n" + "\n".join(lines)
    return hits[0]


def prerequisites(target):
    """The prerequisites make holds for `target` (from its printed rule database)."""
    lines = dry_run("-p", target)
    rules = [line for line in lines if line.startswith(target + ":") and ":=" not in line]
    assert rules, f"no rule for {target}"
    return {word for rule in rules for word in rule.split(":", 1)[1].split()}


def test_parallel_test_builds_before_either_suite_runs():
    # Under make -jN only a prerequisite orders two targets: each suite must
    # name the build itself, not rely on the order `test` lists them in.
    assert "build" in prerequisites("test-cpp")
    assert "build" in prerequisites("test-py")
    lines = dry_run("test")
    build = first(lines, "cmake.define.VLX_BUILD_TESTS=ON")
    assert build < first(lines, "ctest --test-dir")
    assert build < first(lines, "pytest")


def test_demo_builds_the_module_alone():
    lines = dry_run("demo")
    assert first(lines, "cmake.define.VLX_BUILD_TESTS=OFF") < first(lines, "examples/continuous_girder.py")
    assert not any("VLX_BUILD_TESTS=ON" in line for line in lines)
