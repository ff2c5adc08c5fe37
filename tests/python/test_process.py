"""What importing the module does to the process: one exported symbol, no
threads started by the import, linear algebra on the calling thread (a
solve adds only the pool's workers), and an import under a small address
space cap that exits."""
import os
import subprocess
import sys

import pytest

import vantelorix

HERE = os.path.dirname(os.path.abspath(__file__))


def test_the_module_exports_only_its_init_function():
    listing = subprocess.run(["nm", "-D", "--defined-only", vantelorix.__file__], capture_output=True, text=True,
                             check=True).stdout
    assert [line.split()[-1] for line in listing.splitlines() if line.strip()] == ["PyInit_vantelorix"]


THREADS_CHILD = r"""
import os, sys
count = lambda: len(os.listdir("/proc/self/task"))
before = count()
import vantelorix
after_import = count()
from decks import grillage
m, nodes = grillage(10, 120, 6)
m.solve()
print(before, after_import, count())
"""


def test_import_starts_no_thread_and_a_solve_only_the_pool_workers():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in (HERE, os.environ.get("PYTHONPATH")) if p))
    # The thread cap the suite sets for numpy would hide a threaded BLAS.
    env.pop("OPENBLAS_NUM_THREADS", None)
    for workers in (1, 3):
        done = subprocess.run([sys.executable, "-c", THREADS_CHILD], env=dict(env, VLX_NUM_THREADS=str(workers)),
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        before, after_import, after_solve = map(int, done.stdout.split())
        assert after_import == before
        # No BLAS or OpenMP threads: at most the pool's workers besides the caller.
        assert after_solve <= before + workers - 1, (workers, before, after_solve)


@pytest.mark.address_cap
def test_an_import_under_a_small_address_space_cap_exits():
    done = subprocess.run(["bash", "-c", f"ulimit -v 900000; exec {sys.executable} -c 'import vantelorix'"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
