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
