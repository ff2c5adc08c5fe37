"""Runs every script of examples/ as a user would: a fresh interpreter (the
one running the tests) in an empty working directory.  A script passes when it
exits cleanly, having printed its figures; its own asserts are its checks.
New scripts in the folder are picked up without touching this file."""
import ast
import pathlib
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
SCRIPTS = sorted(EXAMPLES.glob("*.py"))


def test_examples_are_there():
    # A wrong path would leave the parametrized test below with nothing to run.
    assert (EXAMPLES / "continuous_girder.py") in SCRIPTS, f"no example scripts found in {EXAMPLES}"


@pytest.mark.parametrize("script", SCRIPTS, ids=[s.stem for s in SCRIPTS])
def test_example_runs(script, tmp_path):
    source = script.read_text(encoding="utf-8")
    doc = ast.get_docstring(ast.parse(source))
    assert doc and len(doc.splitlines()) >= 3, f"{script.name} must open with a docstring saying what it models"
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, f"{script.name} failed:\n{done.stdout}\n{done.stderr}"
    assert done.stdout.strip(), f"{script.name} printed nothing"
