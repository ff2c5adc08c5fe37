"""Stage-by-stage construction: Stage and Model.solve_staged_construction.
Oracles are the static solve of the same structure, the equivalent Timeline
run, and the refusal texts."""
import numpy as np
import pytest

import vantelorix as v
import members

Q = -1.0e4
DOFS = ["dx", "dy", "rz"]
COMPS = ["N", "Ty", "Mz"]
XIS = (0.0, 0.3, 0.5, 1.0)


def beam(n_bars=4, supports=(1, 3, 5)):
    """Plane beam along X, 2 m bars, pinned at the first support, rollers at the others."""
    return members.beam(2.0 * n_bars, n_bars, dict(E=2.1e11), dict(sx=0.01, iz=2e-5), [n - 1 for n in supports],
                        "plane")[:3]


def state(results, nodes, bars, case):
    """Nodal values, and forces and displacements along every bar (inside the bars too)."""
    vals = []
    for n in nodes:
        for d in DOFS:
            vals.append(results.node_disp(n, d, case))
            vals.append(results.reaction(n, d, case))
    for b in bars:
        for xi in XIS:
            vals += [results.bar_force_at(b, c, xi, case) for c in COMPS]
            vals += [results.bar_disp_at(b, d, xi, case) for d in ("dx", "dy", "rz")]
    return np.array(vals)


def close(got, ref, tol=1e-10):
    np.testing.assert_allclose(got, ref, rtol=0, atol=tol * np.abs(ref).max())


def load_everything(target, bars, nodes):
    for b in bars:
        target.bar_uniform(b, wy=Q)
    target.bar_concentrated(bars[1], 0.3, fy=-2e4)
    target.nodal_force(nodes[1], fy=-3e4, mz=2e3)


def solved_with_loads(supports=(1, 3, 5)):
    m, nodes, bars = beam(supports=supports)
    load_everything(m.load_case(), bars, nodes)
    return state(m.solve(), nodes, bars, 0)


def count_cases(results, node):
    n = 0
    while True:
        try:
            results.node_disp(node, "dx", n)
        except (ValueError, IndexError):
            return n
        n += 1


def test_one_stage_equals_the_static_solve_and_removing_a_support_equals_the_structure_without_it():
    m, nodes, bars = beam()
    s1 = v.Stage()
    s1.activate_bars(bars)
    s1.activate_supports((nodes[0], nodes[2], nodes[4]))
    load_everything(s1, bars, nodes)
    s2 = v.Stage()
    s2.deactivate_supports([nodes[2]])
    empty = v.Stage()  # no active bar: the previous state again
    empty.deactivate_bars(bars)
    r = m.solve_staged_construction([s1, s2, empty])
    assert count_cases(r, nodes[0]) == 3
    close(state(r, nodes, bars, 0), solved_with_loads())
    close(state(r, nodes, bars, 1), solved_with_loads(supports=(1, 5)))
    assert [r.reaction(nodes[2], d, 1) for d in DOFS] == [0.0, 0.0, 0.0]
    assert np.array_equal(state(r, nodes, bars, 2), state(r, nodes, bars, 1))
    assert count_cases(m.solve_staged_construction([]), nodes[0]) == 0
    # A load on that empty stage falls on nothing: refused, not skipped.
    empty.nodal_force(nodes[1], fy=1e9)
    with pytest.raises(ValueError, match=f"the loads of stage 2 reference node {nodes[1]}, which no active bar reaches$"):
        m.solve_staged_construction([s1, s2, empty])


def test_span_by_span_stages_equal_the_equivalent_timeline():
    m, nodes, bars = beam()
    stages, tl = [], v.Timeline()
    for part, sup in ((bars[:2], [nodes[0], nodes[2]]), (bars[2:], [nodes[4]])):
        s = v.Stage()
        s.activate_bars(part)
        s.activate_supports(sup)
        pl = v.PhaseLoads()
        for target in (s, pl):
            for b in part:
                target.bar_uniform(b, wy=Q)
        target_bar = part[0]
        s.bar_concentrated(target_bar, 0.3, fy=-2e4)
        pl.bar_concentrated(target_bar, 0.3, fy=-2e4)
        stages.append(s)
        tl.activate(part, sup)
        tl.charg(pl)
        tl.etat(f"after {len(stages)}")
    r = m.solve_staged_construction(stages)
    p = m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl).results()
    for case in range(2):
        # Forces read inside the bars come from the phasing run's ends, so only the ends are compared.
        ends = lambda res: np.array([res.bar_force_at(b, c, xi, case) for b in bars for c in COMPS for xi in (0, 1)]
                                    + [res.node_disp(n, d, case) for n in nodes for d in DOFS]
                                    + [res.reaction(n, d, case) for n in nodes for d in DOFS])
        close(ends(r), ends(p), 1e-12)
    # The pier moment locked in by casting span by span is half the one-shot value; inside the loaded
    # spans the moments follow the loads.
    mono_m, mono_n, mono_b = beam()
    lc = mono_m.load_case()
    for b in mono_b:
        lc.bar_uniform(b, wy=Q)
    mono = mono_m.solve()
    m2, n2, b2 = beam()
    s1, s2 = v.Stage(), v.Stage()
    s1.activate_bars(b2[:2])
    s1.activate_supports([n2[0], n2[2]])
    s2.activate_bars(b2[2:])
    s2.activate_supports([n2[4]])
    for s, part in ((s1, b2[:2]), (s2, b2[2:])):
        for b in part:
            s.bar_uniform(b, wy=Q)
    r2 = m2.solve_staged_construction([s1, s2])
    assert r2.bar_force_at(b2[1], "Mz", 1.0, 1) == pytest.approx(mono.bar_force_at(mono_b[1], "Mz", 1.0) / 2,
                                                                 rel=1e-10)
    # Span 1 alone is a simple span of 4 m: qL^2/8 at its middle (the end of bar 1).
    assert r2.bar_force_at(b2[0], "Mz", 1.0, 0) == pytest.approx(-Q * 16 / 8, rel=1e-10)
    # Midway along bar 0 (L/4 of the span): q x (L - x) / 2 with x = 1.
    assert abs(r2.bar_force_at(b2[0], "Mz", 0.5, 0)) == pytest.approx(abs(Q) * 1 * 3 / 2, rel=1e-10)


def test_refusals():
    m, nodes, bars = beam()
    s = v.Stage()
    s.activate_bars(bars[:1])
    s.activate_supports([nodes[0], nodes[2]])
    s.bar_uniform(bars[1], wy=Q)
    with pytest.raises(ValueError) as e:
        m.solve_staged_construction([s])
    assert str(e.value).startswith("staged construction failed: model error: ")
    # Active bars touching every node, no support: the translational-restraint text.
    s = v.Stage()
    s.activate_bars(bars)
    s.nodal_force(nodes[1], fy=-1.0)
    with pytest.raises(ValueError) as e:
        m.solve_staged_construction([s])
    assert str(e.value) == ("staged construction failed: model error: no support or Winkler foundation restrains "
                            "any translation: the structure has a rigid-body translation mode (singular stiffness)")
    mc, nc, bc = beam()
    mc.add_cable_element(nc[0], nc[4], 8.0, 1e8)
    with pytest.raises(ValueError) as e:
        mc.solve_staged_construction([])
    assert str(e.value) == (
        "staged construction failed: model carries cable elements, which staged construction "
        "(solve_staged_construction) does not take: write the stages as a Timeline and run it with "
        "Model.solve_phasage_cables, whose activate_cables event brings the cables in")
    with pytest.raises(TypeError) as e:
        m.solve_staged_construction([v.Stage(), v.Timeline()])
    assert "while processing 'stages'" in "".join(getattr(e.value, "__notes__", [])) + str(e.value)


def test_stage_conversions_store_nothing_on_failure_and_the_stage_is_copied_at_the_solve():
    m, nodes, bars = beam()
    s = v.Stage()
    s.activate_bars(bars)
    s.activate_supports([nodes[0], nodes[2], nodes[4]])
    s.nodal_force(nodes[1], fy=-1e4)
    before = m.solve_staged_construction([s])
    ref = state(before, nodes, bars, 0)
    with pytest.raises(ValueError) as e:
        s.dislocation(bars[0], 0.5, [1.0, 2.0, 3.0])
    assert "expected a sequence of length 4 (got 3)" in str(e.value)
    with pytest.raises(TypeError):
        s.self_weight(gz=None)
    for bad in ("12", {1, 2}, iter([1])):
        with pytest.raises(TypeError):
            s.activate_bars(bad)
    # Nothing was appended by the failing calls: the same stage solves to the same state.
    assert np.array_equal(state(m.solve_staged_construction([s]), nodes, bars, 0), ref)
    # Filling the stage after a solve leaves that solve's result as it was.
    s.nodal_force(nodes[1], fy=-5e4)
    assert np.array_equal(state(before, nodes, bars, 0), ref)
    s.deactivate_bars(bars)  # a bar named in both lists ends inactive: its loads fall on nothing
    with pytest.raises(ValueError, match=f"the loads of stage 0 reference node {nodes[1]}, which no active bar reaches$"):
        m.solve_staged_construction([s])


@pytest.mark.serial
def test_ctrl_c_stops_between_stages_and_leaves_the_model(model_text):
    import os
    import signal
    import threading
    m, nodes, bars = beam(n_bars=40, supports=(1, 21, 41))
    first = v.Stage()
    first.activate_bars(bars)
    first.activate_supports([nodes[0], nodes[40]])
    stages = [first]
    for k in range(100000):
        s = v.Stage()
        (s.deactivate_supports if k % 2 else s.activate_supports)([nodes[20]])
        s.nodal_force(nodes[10], fy=-1e3)
        stages.append(s)
    before = model_text(m)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            m.solve_staged_construction(stages)
    finally:
        timer.cancel()
    assert model_text(m) == before
