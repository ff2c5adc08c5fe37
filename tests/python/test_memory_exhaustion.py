"""A solve that runs out of memory raises MemoryError and leaves the model
usable: children under address-space caps from small to generous each end
within their time limit with MemoryError or success, never a hang (the BLAS
retrying its buffer forever), an exit or the panic exception."""
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))

CHILD = r"""
import sys
from decks import grillage
try:
    m, nodes = grillage(20, 600, 12)
except MemoryError:
    print("build:MemoryError"); sys.exit(0)
outcomes = []
for attempt in range(2):
    try:
        m.solve()
        outcomes.append("ok")
    except MemoryError:
        outcomes.append("MemoryError")
# The model is still usable after the failure.
try:
    m.add_node(0.0, 0.0, 1.0)
    outcomes.append("usable")
except MemoryError:
    outcomes.append("usable")
print(" ".join(outcomes))
"""


# With several workers the pool starts its threads on import and no more of
# them than the cap leaves room for: a thread refused later would end the
# process.
CASES = [("1", cap) for cap in (200_000, 250_000, 300_000, 350_000, 450_000, 3_000_000)] + [
    ("8", cap) for cap in (120_000, 180_000, 225_000, 300_000, 3_000_000)] + [("16", 150_000)]


@pytest.mark.address_cap
@pytest.mark.parametrize("workers,cap_kib", CASES)
def test_a_capped_solve_ends_with_memory_error_or_success(workers, cap_kib):
    env = dict(os.environ, VLX_NUM_THREADS=workers,
               PYTHONPATH=os.pathsep.join(p for p in (HERE, os.environ.get("PYTHONPATH")) if p))
    done = subprocess.run(["bash", "-c", f"ulimit -v {cap_kib}; exec {sys.executable} -c \"$0\"", CHILD],
                          env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, (cap_kib, done.returncode, done.stderr[-2000:])
    words = done.stdout.split()
    assert words == ["build:MemoryError"] or (
        len(words) == 3 and set(words[:2]) <= {"ok", "MemoryError"} and words[2] == "usable"), done.stdout
    if cap_kib >= 3_000_000:
        assert words == ["ok", "ok", "usable"]


MODAL_CHILD = r"""
import vantelorix as v
m = v.Model()
mat = m.add_material(2.1e11, rho=7850.0)
s = m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=2e-5)
nodes = [m.add_node(float(i), 0.0, 0.0) for i in range(1335)]
for a, b in zip(nodes, nodes[1:]):
    m.add_bar(a, b, s, mat)
m.support(nodes[0], "dx dy dz rx ry rz")
m.support(nodes[-1], "dx dy dz rx ry rz")
big_cqc = lambda: v.cqc([1.0] * 20000, [1.0 + k for k in range(20000)], 0.05)
for call in (m.modal_analysis, m.modal_frequencies, big_cqc):
    try:
        call()
        print("ok")
    except Exception as e:
        print(type(e).__name__ + ": " + str(e))
"""


@pytest.mark.address_cap
def test_dense_modal_work_too_large_for_the_cap_says_what_it_needs():
    # 1333 free nodes: 7998 free DOFs, K and M alone 2 x 512 MB; CQC of
    # 20,000 modes: a 3.2 GB correlation matrix.
    done = subprocess.run(["bash", "-c", f"ulimit -v 1000000; exec {sys.executable} -c \"$0\"", MODAL_CHILD],
                          env=dict(os.environ, VLX_NUM_THREADS="1"), capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    full, freq, cqc = done.stdout.splitlines()
    assert full == ("MemoryError: modal analysis of 7998 free DOFs does not fit in memory: the complete dense "
                    "solution needs 2.0 GB (K, which becomes the eigenvectors, M and the eigensolver's workspace of "
                    "2 x 8n²: 4 x 8n² bytes; time grows as n³)")
    assert freq == ("MemoryError: modal analysis of 7998 free DOFs does not fit in memory: the complete dense "
                    "solution needs 1.0 GB (K and M: 2 x 8n² bytes; time grows as n³)")
    assert cqc == ("MemoryError: cqc of 20000 values does not fit in memory: the correlation matrix needs 3.2 GB "
                   "(8 x n² bytes)")
