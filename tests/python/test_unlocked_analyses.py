"""Analyses that used to hold the interpreter lock or ignore Ctrl-C: buckling
about a saved state, influence lines about a saved state, the fibre-stress
table of a large model.  Each runs without the lock (another thread keeps
running throughout) and the long ones stop on Ctrl-C well before their end,
leaving their objects as they were.  The Ctrl-C checks compare the
interrupted run with the same run uninterrupted (see hostile.py), so they
hold on a busy machine."""
import math

import pytest

import vantelorix as vx
from decks import grillage
from hostile import longest_stall, stops_before_its_end

E, I = 2.1e11, 2e-5  # a steel column, I of an HEB 200 about its weak axis


def column(n):
    """A pinned steel column of 6 m in n bars, compressed to a quarter of its
    Euler load; returns (model, nodes, the tangent of that state, the phase
    loads of a unit push)."""
    m = vx.Model("plane")
    mat = m.add_material(E)
    sec = m.add_section(sx=0.01, iz=I)
    nodes = [m.add_node(6.0 * i / n, 0.0, 0.0) for i in range(n + 1)]
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    m.load_case().nodal_force(nodes[-1], fx=-0.25 * math.pi ** 2 * E * I / 36.0)
    tangent = m.tangent_of_case(m.solve(), 0)
    push = vx.PhaseLoads()
    push.nodal_force(nodes[-1], fx=-1.0)
    return m, nodes, tangent, push


@pytest.fixture(scope="module")
def big_column():
    return column(600)  # about 1,800 free DOFs: the dense pencil takes a good part of a second


@pytest.mark.timing
@pytest.mark.parametrize("call", [
    lambda m, t, push: m.buckling_on_state(t, push),
    lambda m, t, push: m.buckling_modes_on_state(t, push),
], ids=["buckling_on_state", "buckling_modes_on_state"])
def test_buckling_about_a_state_lets_other_threads_run(big_column, call):
    m, nodes, t, push = big_column
    before = m.model_fingerprint()
    stall, took = longest_stall(lambda: call(m, t, push))
    # Holding the lock, the analysis would stall this thread for its whole length.
    assert stall < took / 3, (stall, took)
    assert m.model_fingerprint() == before
    # Still the right answer: 3/4 of pi^2 EI / L^2 is added on the quarter already there.
    first = m.buckling_on_state(t, push)[0]
    assert first == pytest.approx(0.75 * math.pi ** 2 * E * I / 36.0, rel=1e-4)


@pytest.fixture(scope="module")
def long_girder():
    """A continuous steel girder of 3,000 bars over four spans, solved."""
    m = vx.Model("plane")
    mat = m.add_material(E, nu=0.3)
    sec = m.add_section(sx=2.0e-2, iz=1.2e-3)
    nodes = [m.add_node(0.05 * i, 0.0, 0.0) for i in range(3001)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy")
    for k in (750, 1500, 2250, 3000):
        m.support(nodes[k], "dy")
    dead = m.load_case("dead")
    for b in bars:
        dead.bar_uniform(b, wy=-1.5e4)
    return m, nodes, bars, m.solve()


@pytest.mark.timing
def test_an_influence_line_about_a_state_stops_on_ctrl_c():
    # A grillage deck of 150 girders over 600 cross lines (90,000 nodes): the
    # line about its self-weight state takes a couple of seconds, most of it
    # in factorising the working model, which asks the stop check between
    # its stages.
    m, nodes = grillage(150, 600, 1)
    t = m.tangent_of_case(m.solve(), 0)
    before = m.model_fingerprint()
    mid = nodes[len(nodes) // 2]
    caught, full, stopped = stops_before_its_end(
        lambda: m.influence_line_about(t, "displacement", nodes, load_comp=2, node=mid, comp=2))
    assert isinstance(caught, KeyboardInterrupt), (caught, full)
    assert stopped < full / 2, (stopped, full)
    assert m.model_fingerprint() == before


@pytest.mark.timing
def test_the_fibre_table_of_a_large_model_lets_other_threads_run(long_girder):
    m, nodes, bars, r = long_girder
    # 3,000 bars and 4,000 fibre points over an IPE-like depth: 12 million stresses.
    fibres = [(f"f{k}", 0.3 * math.sin(k), 0.15 * math.cos(k)) for k in range(4000)]
    props = {b: (2.0e-2, 1.0e-4, 1.2e-3) for b in bars}
    stall, took = longest_stall(lambda: r.contrg_table(fibres, props))
    assert stall < took / 3, (stall, took)
    rows = r.contrg_table(fibres[:2], props).rows()
    n, mz = r.bar_force_at(bars[0], "N", 0.0), r.bar_force_at(bars[0], "Mz", 0.0)
    assert rows[0][1][0] == pytest.approx(n / 2.0e-2 - mz * 0.0 / 1.2e-3, abs=1e-6)


@pytest.mark.timing
def test_a_solve_of_many_cases_stops_on_ctrl_c_well_before_its_end():
    """A steel girder of 10,000 bars over ten spans with 400 load cases: every
    stage of the solve (loads, solve, gate, recovery) runs over all the cases,
    and each asks the stop check between tiles of them; the model is left as
    it was."""
    m = vx.Model("plane")
    mat = m.add_material(E, nu=0.3, rho=7850.0)
    sec = m.add_section(sx=1.2e-2, iz=5.0e-4)
    nodes = [m.add_node(0.02 * i, 0.0, 0.0) for i in range(10001)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    for k in range(0, 10001, 1000):
        m.support(nodes[k], "dx dy" if k == 0 else "dy")
    for c in range(400):
        lc = m.load_case()
        lc.nodal_force(nodes[(37 * c) % 10000 + 1], fy=-1e5)
        lc.bar_uniform(bars[(53 * c) % 10000], wy=-1e4)
    before = m.model_fingerprint()
    caught, full, stopped = stops_before_its_end(m.solve)
    assert isinstance(caught, KeyboardInterrupt), (caught, full)
    assert stopped < full / 2, (stopped, full)
    assert m.model_fingerprint() == before
