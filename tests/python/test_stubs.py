"""The installed type stub matches the module: it is what scripts/gen_stubs.py
writes from the registered signatures and docstrings (so an edited signature
without a regenerated stub fails here), and mypy's stubtest finds no
difference between the stub and the module it describes."""
import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUB = ROOT / "src" / "py" / "vantelorix.pyi"


def test_committed_stub_is_the_generated_one():
    spec = importlib.util.spec_from_file_location("gen_stubs", ROOT / "scripts" / "gen_stubs.py")
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    assert STUB.read_text(encoding="utf-8") == gen.stub_text(), (
        "src/py/vantelorix.pyi is stale: run scripts/gen_stubs.py src/py/vantelorix.pyi on a fresh build")


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="stubtest compares interfaces; the sanitizer build adds nothing to that")
def test_stubtest_finds_no_difference(tmp_path):
    import vantelorix

    # stubtest reads the stub where type checkers find it: the stub-only
    # package installed beside the module, else (a module run from a build
    # folder) the committed stub put on MYPYPATH.
    env = dict(os.environ)
    if not (pathlib.Path(vantelorix.__file__).parent / "vantelorix-stubs" / "__init__.pyi").exists():
        (tmp_path / "vantelorix.pyi").write_text(STUB.read_text(encoding="utf-8"), encoding="utf-8")
        env["MYPYPATH"] = str(tmp_path)
    run = subprocess.run([sys.executable, "-m", "mypy.stubtest", "vantelorix", "--mypy-config-file", os.devnull],
                         cwd=tmp_path, env=env, capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "Success" in run.stdout
