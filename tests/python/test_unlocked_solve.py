"""Model.solve computes without the interpreter lock: other Python threads
run meanwhile, borrow conflicts from them are reported as from re-entrant
code, and Ctrl-C stops a long solve between its stages, leaving the model as
it was."""
import json
import os
import subprocess
import sys
import threading

import pytest

import vantelorix as vx
from decks import fingerprint, grillage
from hostile import longest_stall

HERE = os.path.dirname(os.path.abspath(__file__))

# Child processes get a fixed pool size, so the stages (and their checks)
# are the same on every machine.
CHILD_ENV = dict(os.environ, VLX_NUM_THREADS="2",
                 PYTHONPATH=os.pathsep.join(p for p in (HERE, os.environ.get("PYTHONPATH")) if p))


@pytest.fixture(scope="module")
def deck():
    m, nodes = grillage(20, 600, 12)
    return m, nodes, 12


def solve_in_thread(m):
    out = {}

    def run():
        try:
            out["results"] = m.solve()
        except BaseException as e:  # noqa: BLE001 - reported to the test
            out["error"] = e

    t = threading.Thread(target=run)
    t.start()
    return t, out


@pytest.mark.timing
def test_other_threads_run_while_a_solve_computes(deck):
    m, nodes, cases = deck
    # Holding the lock, the solve would stall this thread for its whole length
    # (the clock starts before the solving thread does).
    stall, took = longest_stall(m.solve)
    assert stall < took / 3, (stall, took)


def test_a_second_thread_meets_the_borrow_of_a_running_solve():
    cases = 12
    m, nodes = grillage(20, 600, cases)
    reference = fingerprint(m.solve(), nodes, cases)
    lc = m.load_case("late")
    writes = [
        (lambda: m.add_node(0.0, 0.0, 1.0), "Already borrowed"),
        (lambda: lc.nodal_force(nodes[0], fz=1.0), "Already borrowed"),
        (lambda: m.load_case("later"), "Already borrowed"),
    ]
    t, out = solve_in_thread(m)
    try:
        seen = set()
        while t.is_alive() and len(seen) < len(writes):
            for k, (write, text) in enumerate(writes):
                try:
                    write()
                except RuntimeError as e:
                    # A conflict with another thread is an ordinary error, not a panic.
                    assert str(e) == text
                    seen.add(k)
                else:
                    pytest.fail("a write went through while the model was being solved")
        # Reading is allowed: a second solve runs beside the first.
        if t.is_alive():
            assert fingerprint(m.solve(), nodes, cases + 1)[: len(reference)] == reference
    finally:
        t.join()
    assert "error" not in out
    assert fingerprint(out["results"], nodes, cases) == reference
    assert seen, "the solve ended before any write was tried"


INTERRUPT_CHILD = r"""
import json, sys
from decks import fingerprint, grillage
from hostile import stops_before_its_end
m, nodes = grillage(20, 1000, 12)
reference = fingerprint(m.solve(), nodes, 12)
caught, full, stopped = stops_before_its_end(m.solve)
again = fingerprint(m.solve(), nodes, 12)
print(json.dumps({"outcome": "interrupted" if caught is not None else "finished", "full": full, "stopped": stopped,
                  "same": again == reference}))
"""


@pytest.mark.timing
def test_ctrl_c_stops_a_long_solve_and_the_model_solves_again_to_the_same_bits():
    done = subprocess.run([sys.executable, "-c", INTERRUPT_CHILD], env=CHILD_ENV, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    assert report["outcome"] == "interrupted"
    # Sent a twentieth into the solve's work, the interrupt ends it well before its end.
    assert report["stopped"] < report["full"] / 2, report
    assert report["same"]
