"""Reglage from Python: L1 and Linf against scipy's linprog on the same
problem built from unit responses of solve(), L2 against the weighted
least-norm formula, the pass counts of the linear path, the cable path
checked by re-solving the cable statics with the adjusted length, the
refusal texts in check order, and the same bits for any worker count."""
import math
import os
import signal
import threading

import numpy as np
import pytest
from scipy.optimize import linprog, minimize

import vantelorix as vx
from test_cable_static import stayed_deck
from worker_runs import stdout_by_worker_count

INF = math.inf


def girder(seed=0):
    """A plane girder of six 5 m bars on supports at nodes 1, 4 and 7; a base
    case 1 and three template cases 2..4 of random nodal forces."""
    rng = np.random.default_rng(seed)
    m = vx.Model("plane")
    mat = m.add_material(E=3.5e10)
    sec = m.add_section(sx=0.6, iz=0.08)
    nodes = [m.add_node(5.0 * i, 0, 0) for i in range(7)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(6)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[3], "dy")
    m.support(nodes[6], "dy")
    g = m.load_case("G")
    for b in bars:
        g.bar_uniform(b, wy=-2e4)
    for _ in range(3):
        lc = m.load_case("jack")
        for n in rng.choice(nodes[1:], size=2, replace=False):
            lc.nodal_force(int(n), fy=float(rng.uniform(-1e5, 1e5)), mz=float(rng.uniform(-1e4, 1e4)))
    return m, nodes, bars


OBSERVABLES = [("disp", 2, 1, 0), ("disp", 5, 1, 0), ("reaction", 4, 1, 0), ("bar_force", 2, 1, 5),
               ("disp", 3, 5, 0), ("reaction", 1, 1, 0)]


def observe(res, case, kind, a, b, c):
    if kind == "disp":
        return res.node_disp(a, ["dx", "dy", "dz", "rx", "ry", "rz"][b], case)
    if kind == "reaction":
        return res.reaction(a, ["dx", "dy", "dz", "rx", "ry", "rz"][b], case)
    comp = ["N", "Ty", "Tz", "Mx", "My", "Mz"][c]
    return res.bar_force_at(a, comp, 1.0, case) if b == 1 else -res.bar_force_at(a, comp, 0.0, case)


def unit_responses(m):
    """y0 (base case) and the columns of the three template cases."""
    res = m.solve()
    y0 = np.array([observe(res, 0, *o) for o in OBSERVABLES])
    a = np.array([[observe(res, k, *o) for k in (1, 2, 3)] for o in OBSERVABLES])
    return y0, a


def base_without(y0, a, unknown_columns):
    """The linear path's base: every case that is not an unknown, factor 1."""
    rest = [k for k in range(a.shape[1]) if k not in unknown_columns]
    return y0 + a[:, rest].sum(axis=1)


def random_problem(rng, y0, a):
    """Weights, bounds and goals around a random point x*: one or two
    equalities, ranges one- and two-sided; sometimes made contradictory."""
    n = 3
    w = rng.uniform(0.5, 3.0, n)
    xs = rng.uniform(-2.0, 2.0, n)
    lo = np.where(rng.random(n) < 0.5, -INF, -3.0)
    hi = np.where(rng.random(n) < 0.5, INF, 3.0)
    ys = y0 + a @ xs
    goals = []
    kinds = ["eq"] * int(rng.integers(1, 3)) + ["lo", "hi", "both"]
    for i, kind in enumerate(kinds):
        v, s = ys[i], abs(ys[i]) + 1e-6
        if kind == "eq":
            goals.append((v, v))
        elif kind == "lo":
            goals.append((v - rng.uniform(0, 0.5) * s, INF))
        elif kind == "hi":
            goals.append((-INF, v + rng.uniform(0, 0.5) * s))
        else:
            goals.append((v - 0.3 * s, v + 0.3 * s))
    if rng.random() < 0.25:  # a range that excludes what the equalities force
        i = len(kinds) - 1
        goals[i] = (ys[i] + 10 * (abs(ys[i]) + 1.0), ys[i] + 20 * (abs(ys[i]) + 1.0))
        lo[:], hi[:] = -1e-3, 1e-3
    return w, lo, hi, goals


def scipy_norm(kind, w, lo, hi, goals, y0, a):
    """min sum w|x| or max w|x| by linprog (HiGHS): variables x then s (L1,
    one per unknown) or t (Linf)."""
    n = len(w)
    extra = n if kind == "l1" else 1
    c = np.concatenate([np.zeros(n), w if kind == "l1" else [1.0]])
    a_ub, b_ub, a_eq, b_eq = [], [], [], []
    for k in range(n):
        for sgn in (1.0, -1.0):
            row = np.zeros(n + extra)
            row[k] = sgn * (1.0 if kind == "l1" else w[k])
            row[n + (k if kind == "l1" else 0)] = -1.0
            a_ub.append(row)
            b_ub.append(0.0)
    for i, (gl, gu) in enumerate(goals):
        row = np.concatenate([a[i], np.zeros(extra)])
        if gl == gu:
            a_eq.append(row)
            b_eq.append(gl - y0[i])
            continue
        if gu < INF:
            a_ub.append(row)
            b_ub.append(gu - y0[i])
        if gl > -INF:
            a_ub.append(-row)
            b_ub.append(-(gl - y0[i]))
    bounds = [(None if l == -INF else l, None if h == INF else h) for l, h in zip(lo, hi)] + [(0, None)] * extra
    return linprog(c, A_ub=np.array(a_ub), b_ub=b_ub, A_eq=np.array(a_eq) if a_eq else None,
                   b_eq=b_eq or None, bounds=bounds, method="highs")


@pytest.mark.parametrize("objective", ["l1", "linf"])
def test_lp_objectives_equal_linprog_on_random_girders(objective):
    solved = infeasible = 0
    for seed in range(12):
        m, _, _ = girder(seed)
        y0, a = unit_responses(m)
        rng = np.random.default_rng(100 + seed)
        w, lo, hi, goals = random_problem(rng, y0, a)
        unknowns = [("case", k + 2, w[k], lo[k], hi[k]) for k in range(3)]
        targets = [(*OBSERVABLES[i], gl, gu) for i, (gl, gu) in enumerate(goals)]
        ref = scipy_norm(objective, w, lo, hi, goals, y0, a)
        if ref.status == 2:
            with pytest.raises(ValueError, match="^reglage failed: infeasible constraint set; offending: "):
                m.solve_reglage(unknowns, targets, objective)
            infeasible += 1
            continue
        assert ref.status == 0
        r = m.solve_reglage(unknowns, targets, objective.upper())
        assert r.objective == pytest.approx(ref.fun, rel=1e-9, abs=1e-12)
        assert r.max_violation <= 1e-9 and all(k <= 1e-9 for k in r.kkt)
        y = y0 + a @ np.array(r.factors)
        for (gl, gu), v, s in zip(goals, y, r.observables):
            assert s == pytest.approx(v, rel=1e-9, abs=1e-12)
            tol = 1e-9 * max(1.0, *(abs(g) for g in (gl, gu) if abs(g) < INF))
            assert gl - tol <= v <= gu + tol
        solved += 1
    assert solved >= 6 and infeasible >= 1


def test_l2_with_equalities_is_the_weighted_least_norm():
    m, _, _ = girder(3)
    y0, a = unit_responses(m)
    w = np.array([1.0, 2.5, 0.7])
    goal = np.array([-4e-3, 2e5])
    rows = [0, 2]
    r = m.solve_reglage([("case", k + 2, w[k], -INF, INF) for k in range(3)],
                        [(*OBSERVABLES[i], g, g) for i, g in zip(rows, goal)])
    aa, b = a[rows], goal - y0[rows]
    winv2 = np.diag(1.0 / w**2)
    x = winv2 @ aa.T @ np.linalg.solve(aa @ winv2 @ aa.T, b)
    np.testing.assert_allclose(r.factors, x, rtol=1e-9)
    assert r.objective == pytest.approx(np.sum((w * x) ** 2), rel=1e-9)
    # Stationarity in the caller's weights: 2 w^2 x + A^T lambda = 0.
    np.testing.assert_allclose(2 * w**2 * x + aa.T @ np.array(r.target_multipliers), 0.0,
                               atol=1e-9 * np.max(np.abs(2 * w**2 * x)))
    assert r.bound_multipliers == [0.0, 0.0, 0.0]
    # Linear path: one equality set finishes in two passes, the second without drift.
    assert r.iterations == 2 and len(r.violation_trace) == 2 and r.state() is None
    assert r.violation_trace[-1] <= 1e-9


def test_active_bound_and_range_multipliers_carry_their_side():
    m, _, _ = girder(5)
    y0, a = unit_responses(m)
    y0 = base_without(y0, a, [0, 1])
    # The cheap unknown 0 alone would take 1.5; its bound 1.0 stops it and the dear one makes up the rest.
    goal = y0[0] + a[0, 0] * 1.5
    r = m.solve_reglage([("case", 2, 0.1, -INF, 1.0), ("case", 3, 10.0, -INF, INF)],
                        [(*OBSERVABLES[0], goal, goal)])
    assert r.factors[0] == pytest.approx(1.0, abs=1e-12)
    assert r.factors[1] == pytest.approx(0.5 * a[0, 0] / a[0, 1], rel=1e-9)
    assert r.bound_multipliers[0] > 0.0 and r.bound_multipliers[1] == 0.0
    # A lower range side that binds reports a negative net multiplier.
    lower = y0[1] + 0.5 * abs(y0[1]) + 1e-3
    r = m.solve_reglage([("case", k, 1.0, -INF, INF) for k in (2, 3)], [(*OBSERVABLES[1], lower, INF)])
    assert r.observables[0] == pytest.approx(lower, rel=1e-9)
    assert r.target_multipliers[0] < 0.0


def test_goals_met_at_zero_finish_in_one_pass():
    m, _, _ = girder(1)
    y0, a = unit_responses(m)
    y0 = base_without(y0, a, [0])
    r = m.solve_reglage([("case", 2, 1.0, -INF, INF)], [(*OBSERVABLES[0], y0[0] - 1.0, y0[0] + 1.0)], "l1")
    assert (r.iterations, r.factors, r.objective, r.violation_trace) == (1, [0.0], 0.0, [0.0])


def test_max_outer_one_fails_with_the_drift_of_that_pass():
    m, _, _ = girder(2)
    y0, a = unit_responses(m)
    y0 = base_without(y0, a, [0])
    with pytest.raises(ValueError) as e:
        m.solve_reglage([("case", 2, 1.0, -INF, INF)], [(*OBSERVABLES[0], y0[0] + a[0, 0], y0[0] + a[0, 0])],
                        max_outer=1)
    assert str(e.value).startswith("reglage failed: reglage: no convergence after 1 outer passes "
                                   "(max scaled violation ")
    assert str(e.value).endswith(", factor drift 1.000e0; trace attached)")


@pytest.mark.parametrize("objective", ["l1", "l2", "linf"])
def test_equal_bounds_fix_the_factor(objective):
    m, _, _ = girder(0)
    y0, a = unit_responses(m)
    y0 = base_without(y0, a, [0, 1])
    goal = y0[0] + 3.0 * a[0, 0] + 0.25 * a[0, 1]
    r = m.solve_reglage([("case", 2, 1.0, 3.0, 3.0), ("case", 3, 2.0, -INF, INF)],
                        [(*OBSERVABLES[0], goal, goal)], objective)
    assert r.factors[0] == 3.0 and r.factors[1] == pytest.approx(0.25, rel=1e-9)
    assert r.bound_multipliers[0] != 0.0 and r.bound_multipliers[1] == 0.0


@pytest.mark.serial
def test_ctrl_c_stops_the_passes_and_leaves_the_model():
    # Every stay of an eight-panel deck asked to lift the second deck node by
    # half its deflection: the passes creep towards the goal by about 1e-11 a
    # pass, so a run without a pass limit goes on for hours.
    m = stayed_deck(span=2.0, panels=8)
    before = m.solve_cable_static().u_full()
    goal = 0.5 * before[6 * 2 + 2]
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            m.solve_reglage([("cable_l0", c, 1.0, -1.0, 1.0) for c in range(1, 9)], [("disp", 3, 2, 0, goal, goal)],
                            max_outer=10 ** 9)
    finally:
        timer.cancel()
    assert m.solve_cable_static().u_full() == before


# --- the cable path ------------------------------------------------------------------

DECK = [(10.0 * i, 0.0, 0.0) for i in range(5)]
TOP = (20.0, 0.6, 25.0)


def stayed(l0_scale=0.999, jack=True):
    """A deck on a pin and a roller, a pylon bar from deck node 3 to node 6,
    stays 1..3 from the top to deck nodes 1, 2 and 4; a dead case and a
    jacking template case (nodal forces only)."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    deck = [m.add_node(*p) for p in DECK]
    for i in range(4):
        m.add_bar(deck[i], deck[i + 1], sec, mat)
    top = m.add_node(*TOP)
    m.add_bar(deck[2], top, sec, mat)
    m.support(deck[0], "dx dy dz rx")
    m.support(deck[-1], "dy dz")
    for i in (0, 1, 3):
        m.add_cable_element(top, deck[i], l0_scale * math.dist(TOP, DECK[i]), 2e9, 500.0)
    dead = m.load_case("dead")
    for i in (1, 2, 3):
        dead.nodal_force(deck[i], fy=2e3, fz=-1e5)
    if jack:
        m.load_case("jack").nodal_force(deck[2], fz=1.0)
    return m


def stayed_with(l0=None, jack_factor=0.0):
    """The stayed structure with one case: the dead loads, plus the jack
    times `jack_factor`, stay 2 of unstrained length `l0`."""
    m = stayed(jack=False)
    if l0 is not None or jack_factor:
        m = vx.Model("spatiale")
        mat = m.add_material(E=3.5e10, nu=0.2)
        sec = m.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
        deck = [m.add_node(*p) for p in DECK]
        for i in range(4):
            m.add_bar(deck[i], deck[i + 1], sec, mat)
        top = m.add_node(*TOP)
        m.add_bar(deck[2], top, sec, mat)
        m.support(deck[0], "dx dy dz rx")
        m.support(deck[-1], "dy dz")
        for k, i in enumerate((0, 1, 3)):
            length = 0.999 * math.dist(TOP, DECK[i])
            m.add_cable_element(top, deck[i], l0 if k == 1 and l0 is not None else length, 2e9, 500.0)
        dead = m.load_case("dead")
        for i in (1, 2, 3):
            dead.nodal_force(deck[i], fy=2e3, fz=-1e5)
        dead.nodal_force(deck[2], fz=jack_factor)
    return m


STAY2 = 0.999 * math.dist(TOP, DECK[1])


def test_cable_length_adjustment_meets_its_target_when_resolved():
    m = stayed(jack=False)
    before = m.solve_cable_static(tol_rel=1e-12).u_full()[6 * 1 + 2]
    goal = before - 0.002
    r = m.solve_reglage([("cable_l0", 2, 1.0, -0.5, 0.5)], [("disp", 2, 2, 0, goal, goal),
                                                              ("cable_tension", 3, 0, 0, 0.0, INF)],
                        inner_tol_rel=1e-12)
    assert r.max_violation <= 1e-9 and r.iterations >= 2
    state = r.state()
    assert isinstance(state, vx.CableStaticResults) and state.u_full()[6 * 1 + 2] == pytest.approx(goal, abs=1e-9)
    again = stayed_with(STAY2 + r.factors[0]).solve_cable_static(tol_rel=1e-12)
    assert again.u_full()[6 * 1 + 2] == pytest.approx(goal, abs=1e-9)
    assert r.observables[1] == pytest.approx(again.cable_forces()[2][3], rel=1e-9)
    assert m.solve_cable_static(tol_rel=1e-12).u_full()[6 * 1 + 2] == before  # the model is unchanged


def test_jacking_case_and_length_together_on_the_cable_path():
    m = stayed()
    base = m.solve_reglage([("case", 2, 1.0, -INF, INF)], [("disp", 3, 2, 0, -1.0, 1.0)])
    assert base.iterations == 1 and base.factors == [0.0]
    goal = 0.5 * base.observables[0]
    r = m.solve_reglage([("case", 2, 1e-5, -INF, INF), ("cable_l0", 2, 1.0, -0.05, 0.05)],
                        [("disp", 3, 2, 0, goal, goal), ("reaction", 1, 2, 0, -INF, 1e7)], "linf",
                        inner_tol_rel=1e-12)
    assert all(k <= 1e-9 for k in r.kkt) and r.max_violation <= 1e-9
    again = stayed_with(STAY2 + r.factors[1], r.factors[0]).solve_cable_static(tol_rel=1e-12)
    assert again.u_full()[6 * 2 + 2] == pytest.approx(goal, abs=1e-9)
    assert r.observables[1] == pytest.approx(again.results().reaction(1, "dz"), rel=1e-9)


# --- texts -------------------------------------------------------------------------

U = [("case", 2, 1.0, -INF, INF)]
T = [("disp", 2, 1, 0, 0.0, 0.0)]

LINEAR_TEXTS = [
    (dict(max_outer=0), "bad reglage options: max_outer must be >= 1"),
    (dict(tol_drift_rel=0.0), "bad reglage options: tol_drift_rel must be finite and > 0"),
    (dict(tol_feas_rel=INF), "bad reglage options: tol_feas_rel must be finite and > 0"),
    (dict(unknowns=[]), "reglage needs at least one unknown"),
    (dict(targets=[]), "reglage needs at least one target"),
    (dict(unknowns=[("case", 2, 1.0, -INF, INF)] * 257), "257 unknowns x 1 targets exceeds the dense caps (256 x 1024)"),
    (dict(targets=T * 1025), "1 unknowns x 1025 targets exceeds the dense caps (256 x 1024)"),
    (dict(unknowns=U + [("cable_l0", 2, 1.0, -INF, INF), ("case", 2, 1.0, -INF, INF)]), "duplicate unknown at index 2"),
    (dict(unknowns=[("case", 2, -0.001, -INF, INF)]), "weight -0.001 at unknown 0: must be finite and > 0"),
    (dict(unknowns=[("case", 2, 0.0, -INF, INF)]), "weight 0 at unknown 0: must be finite and > 0"),
    (dict(unknowns=[("case", 2, math.nan, -INF, INF)]), "weight NaN at unknown 0: must be finite and > 0"),
    (dict(unknowns=[("case", 2, INF, -INF, INF)]), "weight inf at unknown 0: must be finite and > 0"),
    (dict(unknowns=[("case", 2, 1.0, 1.0, 0.5)]), "unknown 0: lower bound exceeds upper bound"),
    (dict(unknowns=[("case", 2, 1.0, math.nan, 0.5)]), "unknown 0: lower bound exceeds upper bound"),
    (dict(unknowns=[("case", 9, 1.0, -INF, INF)]), "unknown references missing load case 9"),
    (dict(unknowns=[("cable_l0", 9, 1.0, -INF, INF)]), "unknown references missing cable element 9"),
    (dict(targets=[("disp", 2, 1, 0, 1.0, 0.0)]), "target 0: range needs lower <= upper (NaN rejected)"),
    (dict(targets=[("disp", 2, 1, 0, math.nan, 0.0)]), "target 0: range needs lower <= upper (NaN rejected)"),
    (dict(targets=[("disp", 2, 1, 0, -INF, INF)]), "target 0: range needs at least one finite side"),
    (dict(targets=[("disp", 2, 1, 0, INF, INF)]), "target 0: equality value must be finite"),
    (dict(targets=[("disp", 99, 1, 0, 0.0, 0.0)]), "target references missing node 99"),
    (dict(targets=T + [("disp", 2, 6, 0, 0.0, 0.0)]), "target 1: displacement dof must be 0..6"),
    (dict(targets=[("reaction", 2, 7, 0, 0.0, 0.0)]), "target 0: reaction dof must be 0..6"),
    (dict(targets=[("reaction", 2, 1, 0, 0.0, 0.0)]),
     "reaction target on node 2 dof 1: the DOF is not rigidly blocked — the reaction there is the equilibrium residual"),
    (dict(targets=[("bar_force", 42, 0, 0, 0.0, 0.0)]), "target references missing bar 42"),
    (dict(targets=[("bar_force", 1, 2, 0, 0.0, 0.0)]), "target 0: bar end must be 0 (origin) or 1 (extremity)"),
    (dict(targets=[("bar_force", 1, 0, 6, 0.0, 0.0)]), "target 0: bar force component must be 0..6"),
    (dict(targets=[("cable_tension", 1, 0, 0, 0.0, 0.0)]), "target references missing cable element 1"),
    (dict(targets=[("disp", 2, 1, 0, 0.0, 0.0), ("disp", 3, 1, 0, 5.0, 5.0)]),
     "2 equality targets for 1 unknowns: over-determined — use ranges or drop targets"),
    (dict(unknowns=U + [("case", 3, 1.0, -INF, INF)],
          targets=[("disp", 2, 1, 0, 0.0, 0.0), ("disp", 2, 1, 0, 1e-3, 1e-3)]),
     "equality targets [0, 1] contradict each other (dependent rows, inconsistent values)"),
    (dict(unknowns=U + [("case", 3, 1.0, -INF, INF)],
          targets=[("disp", 2, 1, 0, 1e-3, 1e-3), ("disp", 4, 1, 0, 0.0, 0.0), ("disp", 2, 1, 0, 1e-3, 1e-3)]),
     "3 equality targets for 2 unknowns: over-determined — use ranges or drop targets"),
    (dict(unknowns=U + [("case", 3, 1.0, -INF, INF)],
          targets=[("disp", 2, 1, 0, 1e-3, 1e-3), ("disp", 2, 1, 0, 1e-3, 1e-3)]),
     "equality targets [0, 1] are linearly dependent (redundant): drop one or replace with ranges"),
    (dict(unknowns=[("case", 2, 1.0, 0.0, 0.0)], targets=[("disp", 2, 1, 0, 1.0, INF)]),
     "infeasible constraint set; offending: target 0 lower range side on Displacement { node: 2, dof: 1 }"),
]


@pytest.mark.parametrize("change, text", LINEAR_TEXTS)
def test_linear_refusal_texts(change, text):
    m, _, _ = girder(0)
    args = dict(unknowns=U, targets=T)
    args.update(change)
    with pytest.raises(ValueError) as e:
        m.solve_reglage(**args)
    assert str(e.value) == "reglage failed: " + text


def test_model_checks_and_cable_only_refusals():
    m, nodes, _ = girder(0)
    m.unilateral_support(nodes[1], "dy")
    with pytest.raises(ValueError) as e:
        m.solve_reglage(U, [("disp", 3, 1, 0, 0.0, 0.0)])
    assert str(e.value) == ("reglage failed: unilateral (DECOL) support on node 2: reglage rejects — the response is "
                            "not a linearizable function of the unknowns")
    # A blocked displacement keeps a zero row on the linear path...
    m, _, _ = girder(0)
    r = m.solve_reglage(U, [("disp", 1, 1, 0, -1.0, 1.0)])
    assert r.iterations == 1
    # ...and is refused on the cable path, like reactions at skew nodes.
    c = stayed()
    cases = [
        ([("disp", 1, 2, 0, 0.0, 0.0)], U,
         "displacement target on node 1 dof 2: blocked DOF — zero sensitivity row on the cable path"),
        ([("reaction", 3, 2, 0, 0.0, 0.0)], U,
         "reaction target on node 3 dof 2: the DOF is not rigidly blocked — the reaction there is the equilibrium "
         "residual"),
    ]
    for targets, unknowns, text in cases:
        with pytest.raises(ValueError) as e:
            c.solve_reglage(unknowns, targets)
        assert str(e.value) == "reglage failed: " + text
    with pytest.raises(ValueError) as e:
        c.solve_reglage([("cable_l0", 1, 1.0, -INF, INF)], [("disp", 3, 2, 0, 0.0, 0.0)])
    assert str(e.value) == ("reglage failed: cable path: 2 non-unknown load cases remain — cable statics is "
                            "nonlinear, combine them into one base case")
    c.load_case("bar").bar_uniform(1, wz=-1.0)
    with pytest.raises(ValueError) as e:
        c.solve_reglage([("case", 3, 1.0, -INF, INF)], [("disp", 3, 2, 0, 0.0, 0.0)])
    assert str(e.value) == ("reglage failed: cable path: unknown case 3 carries a distributed (BarUniform) load — "
                            "unknown template cases are restricted to nodal forces there")
    skew = vx.Model("spatiale")
    a, b, c = skew.add_node(0, 0, 10), skew.add_node(20, 0, 10), skew.add_node(10, 0, 0)
    skew.support(a, "dx dy dz rx ry rz")
    skew.support(b, "dx dy dz rx ry rz", rot_alpha=0.2)
    skew.support(c, "rx ry rz")
    skew.add_cable_element(a, c, 14.2, 1e8, 10.0)
    skew.add_cable_element(c, b, 14.2, 1e8, 10.0)
    skew.load_case("w").nodal_force(c, fz=-1e3)
    with pytest.raises(ValueError) as e:
        skew.solve_reglage([("cable_l0", 1, 1.0, -INF, INF)], [("reaction", 2, 2, 0, 0.0, 0.0)])
    assert str(e.value) == ("reglage failed: reaction target on ROT-rotated support node 2 is not supported on the "
                            "cable path")


def test_binding_parse_errors_in_their_order():
    m, _, _ = girder(0)
    cases = [
        (dict(unknowns=[("Case", 2, 1.0, -INF, INF)], targets=[("displacement", 2, 1, 0, 0.0, 0.0)]),
         'unknown kind "Case": use "case" or "cable_l0"'),
        (dict(unknowns=U, targets=[("displacement", 2, 1, 0, 0.0, 0.0)], objective="l3"),
         'unknown target kind "displacement": use "disp", "reaction", "bar_force" or "cable_tension"'),
        (dict(unknowns=U, targets=T, objective="L3"), 'unknown objective "l3": use "l1", "l2" or "linf"'),
    ]
    for args, text in cases:
        with pytest.raises(ValueError) as e:
            m.solve_reglage(**args)
        assert str(e.value) == text
    with pytest.raises(TypeError) as e:
        m.solve_reglage("case", T)
    assert "while processing 'unknowns'" in getattr(e.value, "__notes__", [""])[0]
    with pytest.raises(ValueError):
        m.solve_reglage([("case", 2, 1.0, -INF)], T)
    with pytest.raises(OverflowError):
        m.solve_reglage(U, [("disp", 2, -1, 0, 0.0, 0.0)])


SCRIPT = """
import math
import test_reglage as t
m, _, _ = t.girder(4)
y0, a = t.unit_responses(m)
r = m.solve_reglage([("case", k, 1.0 + k, -5.0, 5.0) for k in (2, 3, 4)],
                    [(*t.OBSERVABLES[0], y0[0] + 1e-3, y0[0] + 1e-3), (*t.OBSERVABLES[2], -math.inf, y0[2])], "l1")
print([x.hex() for x in r.factors + r.observables + r.target_multipliers + list(r.kkt)])
c = t.stayed(jack=False)
goal = c.solve_cable_static().u_full()[6 * 1 + 2] - 0.002
r = c.solve_reglage([("cable_l0", 2, 1.0, -1.0, 1.0)], [("disp", 2, 2, 0, goal, goal)])
print([x.hex() for x in r.factors + r.observables + r.violation_trace], r.iterations)
"""


def test_same_bits_for_any_worker_count():
    one, eight = stdout_by_worker_count(SCRIPT, [1, 8])
    assert one == eight and one.count("\n") == 2


# --- four stays on a mast: the cable path against scipy --------------------------

MAST = (20.0, 0.0, 20.0)
BOX = [5.0 * i for i in range(9)]
FAN = (1, 3, 5, 7)  # deck indices holding a stay (node ids 2, 4, 6, 8)
FAN_CHORDS = [math.dist(MAST, (BOX[i], 0.0, 0.0)) for i in FAN]
# Two deck elevations at 0, two within +-2 cm; shims bounded to +-0.5 m.
FAN_TARGETS = [("disp", 2, 2, 0, 0.0, 0.0), ("disp", 8, 2, 0, 0.0, 0.0), ("disp", 4, 2, 0, -0.02, 0.02),
               ("disp", 6, 2, 0, -0.02, 0.02)]
FAN_UNKNOWNS = [("cable_l0", k, 1.0, -0.5, 0.5) for k in (1, 2, 3, 4)]


def box_deck(m):
    """The 40 m steel box of the stayed decks below: nine nodes along X, pinned
    at its first node and sliding at its last; returns the deck's node ids."""
    steel = m.add_material(E=2.1e11, nu=0.3)
    box = m.add_section(sx=0.12, ix=0.02, iy=0.035, iz=0.4)
    deck = [m.add_node(x, 0.0, 0.0) for x in BOX]
    for a, b in zip(deck, deck[1:]):
        m.add_bar(a, b, box, steel)
    m.support(deck[0], "dx dy dz rx")
    m.support(deck[-1], "dy dz")
    return deck


def l1_about(elevations, s1):
    """The least-L1 shims of the four-stay decks' targets (the first two
    elevations at 0, the last two within +-2 cm, shims within +-0.5 m) on the
    responses linearised about `s1` by central differences, by linprog over
    (s, t) with |s_k| <= t_k, minimising the sum of t."""
    h = 1e-6
    jac = np.array([(elevations(s1 + h * e) - elevations(s1 - h * e)) / (2 * h) for e in np.eye(4)]).T
    y1 = elevations(s1)
    a_ub = np.block([[np.eye(4), -np.eye(4)], [-np.eye(4), -np.eye(4)], [jac[2:], np.zeros((2, 4))],
                     [-jac[2:], np.zeros((2, 4))]])
    b_ub = np.concatenate([np.zeros(8), 0.02 - y1[2:] + jac[2:] @ s1, 0.02 + y1[2:] - jac[2:] @ s1])
    return linprog(np.r_[np.zeros(4), np.ones(4)], A_ub=a_ub, b_ub=b_ub,
                   A_eq=np.c_[jac[:2], np.zeros((2, 4))], b_eq=-y1[:2] + jac[:2] @ s1,
                   bounds=[(-0.5, 0.5)] * 4 + [(0, None)] * 4, method="highs")


def fan_deck(shims=(0.0, 0.0, 0.0, 0.0)):
    m = vx.Model("spatiale")
    deck = box_deck(m)
    top = m.add_node(*MAST)
    m.support(top, "dx dy dz rx ry rz")
    for i, chord, s in zip(FAN, FAN_CHORDS, shims):
        m.add_cable_element(top, deck[i], chord + s, 2e9, 600.0)
    dead = m.load_case("dead")
    for i in range(1, 8):
        dead.nodal_force(deck[i], fz=-2e5)
    return m


def fan_elevations(shims):
    u = fan_deck(shims).solve_cable_static().u_full()
    return np.array([u[6 * (n - 1) + 2] for n in (2, 8, 4, 6)])


def assert_targets_met(solved, elevations):
    """Each objective's shims, written into the model and re-solved, hold the
    first two deck nodes level, the other two within 20 mm, and stay within
    their 0.5 m bounds."""
    for objective, r in solved.items():
        z = elevations(r.factors)
        assert np.all(np.abs(z[:2]) <= 1e-7), objective
        assert np.all(np.abs(z[2:]) <= 0.02 + 1e-7), objective
        assert all(abs(s) <= 0.5 for s in r.factors)


def test_fan_reglage_l1_l2_linf_meet_the_targets_and_l2_is_scipys_optimum():
    solved = {o: fan_deck().solve_reglage(FAN_UNKNOWNS, FAN_TARGETS, o)
              for o in ("l1", "l2", "linf")}
    assert_targets_met(solved, fan_elevations)
    # SLSQP on the re-solved responses (finite differences by scipy).
    ref = minimize(lambda s: float(np.dot(s, s)), np.zeros(4), method="SLSQP", bounds=[(-0.5, 0.5)] * 4,
                   constraints=[{"type": "eq", "fun": lambda s: fan_elevations(s)[:2] * 1e3},
                                {"type": "ineq", "fun": lambda s: (0.02 - fan_elevations(s)[2:]) * 1e3},
                                {"type": "ineq", "fun": lambda s: (0.02 + fan_elevations(s)[2:]) * 1e3}],
                   options={"ftol": 1e-10, "maxiter": 200})
    assert ref.success
    np.testing.assert_allclose(solved["l2"].factors, ref.x, rtol=1e-5)
    # L1 and Linf minimise their own norms: none is above the L2 optimum's.
    l1 = lambda s: float(np.sum(np.abs(s)))
    linf = lambda s: float(np.max(np.abs(s)))
    assert l1(solved["l1"].factors) <= l1(ref.x) + 1e-9
    assert linf(solved["linf"].factors) <= linf(ref.x) + 1e-9


def test_a_run_out_of_passes_carries_its_trace():
    with pytest.raises(ValueError) as e:
        fan_deck().solve_reglage(FAN_UNKNOWNS, FAN_TARGETS, "l2", max_outer=2)
    assert str(e.value).startswith("reglage failed: reglage: no convergence after 2 outer passes")
    assert str(e.value).endswith("trace attached)")
    trace = e.value.trace
    assert isinstance(trace, list) and len(trace) == 2 and trace[1] < trace[0]


# --- a harp of four stays from two pylon legs ------------------------------------
# Stiff stays (EA 2e10) from four anchors at two heights: the full step of the
# first linearisation once landed L1 and L2 on lengths where the statics
# stalled at the rounding floor; the outer step control shortens such a step
# (and the statics meets its tolerance at the floor), so L1 and L2 converge
# wherever Linf does.

HARP_ANCHORS = [(17.0, 0.0, 8.0), (17.0, 0.0, 16.0), (23.0, 0.0, 8.0), (23.0, 0.0, 16.0)]
HARP = (3, 1, 5, 7)  # deck index of the stay from each anchor (node ids 4, 2, 6, 8)
HARP_TARGETS = [("disp", 4, 2, 0, 0.0, 0.0), ("disp", 2, 2, 0, 0.0, 0.0), ("disp", 6, 2, 0, -0.02, 0.02),
                ("disp", 8, 2, 0, -0.02, 0.02)]


def harp_deck(shims=(0.0, 0.0, 0.0, 0.0)):
    m = vx.Model("spatiale")
    deck = box_deck(m)
    for anchor, i, s in zip(HARP_ANCHORS, HARP, shims):
        top = m.add_node(*anchor)
        m.support(top, "dx dy dz rx ry rz")
        m.add_cable_element(top, deck[i], math.dist(anchor, (BOX[i], 0.0, 0.0)) + s, 2e10, 600.0)
    dead = m.load_case("dead")
    for i in range(1, 8):
        dead.nodal_force(deck[i], fz=-2e5)
    return m


def harp_elevations(shims):
    # The stiff stays' forces round at about 1e-10 of themselves: the default
    # 1e-10 of the statics is below what this model can resolve.
    u = harp_deck(shims).solve_cable_static(tol_rel=1e-9).u_full()
    return np.array([u[6 * (n - 1) + 2] for n in (4, 2, 6, 8)])


def test_harp_reglage_l1_l2_linf_against_scipy():
    solved = {o: harp_deck().solve_reglage(FAN_UNKNOWNS, HARP_TARGETS, o) for o in ("l1", "l2", "linf")}
    assert_targets_met(solved, harp_elevations)
    # L2: SLSQP on the re-solved responses (finite differences by scipy), the
    # shims in millimetres.
    ref = minimize(lambda s: float(np.dot(s, s)), np.zeros(4), method="SLSQP", bounds=[(-500.0, 500.0)] * 4,
                   constraints=[{"type": "eq", "fun": lambda s: harp_elevations(s * 1e-3)[:2] * 1e3},
                                {"type": "ineq", "fun": lambda s: (0.02 - harp_elevations(s * 1e-3)[2:]) * 1e3},
                                {"type": "ineq", "fun": lambda s: (0.02 + harp_elevations(s * 1e-3)[2:]) * 1e3}],
                   options={"ftol": 1e-12, "maxiter": 200})
    # SLSQP stops on its iteration limit on the differences' noise, at the
    # optimum all the same.
    assert ref.status in (0, 9) and np.all(np.abs(harp_elevations(ref.x * 1e-3)[:2]) <= 1e-7)
    # The shims agree to a micrometre (the norm is flat along the last two);
    # no feasible point SLSQP found has a smaller norm.
    np.testing.assert_allclose(solved["l2"].factors, ref.x * 1e-3, rtol=0, atol=1e-6)
    assert float(np.dot(solved["l2"].factors, solved["l2"].factors)) <= ref.fun * 1e-6 * (1 + 1e-6)
    # L1 and Linf: linprog on the responses linearised by central differences
    # about the found shims, whose optimum must be those shims again.
    s1 = np.array(solved["l1"].factors)
    lp = l1_about(harp_elevations, s1)
    assert lp.status == 0
    np.testing.assert_allclose(lp.x[:4], s1, atol=1e-9)
    linf = lambda s: float(np.max(np.abs(s)))
    l1 = lambda s: float(np.sum(np.abs(s)))
    assert l1(s1) <= l1(ref.x * 1e-3) + 1e-9
    assert linf(solved["linf"].factors) <= linf(ref.x * 1e-3) + 1e-9


# --- the deck: four pretensioned stays, spatial loads ---------------------
# The fan of four stays 0.1 % shorter than their chords, every inner deck node
# loaded sideways as well as down; two stayed nodes levelled at 0, two within
# +-2 cm.  Full steps of the linearised problem cycled here between two
# states with a constant drift (L1 and L2 ended "no convergence after 300
# outer passes (max scaled violation 1.437e-2 ...)" while Linf converged in 5);
# the trust region judged by the penalty merit converges all three.

PRE_TARGETS = [("disp", 2, 2, 0, 0.0, 0.0), ("disp", 4, 2, 0, 0.0, 0.0), ("disp", 6, 2, 0, -0.02, 0.02),
               ("disp", 8, 2, 0, -0.02, 0.02)]


def pretensioned_fan(shims=(0.0, 0.0, 0.0, 0.0)):
    m = vx.Model("spatiale")
    deck = box_deck(m)
    top = m.add_node(*MAST)
    m.support(top, "dx dy dz rx ry rz")
    for i, chord, s in zip(FAN, FAN_CHORDS, shims):
        m.add_cable_element(top, deck[i], 0.999 * chord + s, 2e9, 600.0)
    dead = m.load_case("dead")
    for i in range(1, 8):
        dead.nodal_force(deck[i], fy=2e4, fz=-2e5)
    return m


def pretensioned_elevations(shims):
    u = pretensioned_fan(shims).solve_cable_static().u_full()
    return np.array([u[6 * (n - 1) + 2] for n in (2, 4, 6, 8)])


def test_pretensioned_fan_l1_l2_linf_converge_and_match_scipy():
    solved = {o: pretensioned_fan().solve_reglage(FAN_UNKNOWNS, PRE_TARGETS, o, max_outer=100)
              for o in ("l1", "l2", "linf")}
    assert_targets_met(solved, pretensioned_elevations)
    for objective, r in solved.items():
        assert r.violation_trace[-1] == r.max_violation <= 1e-9, objective
    # L2: SLSQP on the re-solved responses (finite differences by scipy), the
    # shims in millimetres.  The norm is flat along the last shim, where the
    # differences' noise stops SLSQP on its iteration limit: from zero it
    # ends no lower than the found shims, and from them it finds nothing
    # lower either.
    def slsqp(start):
        return minimize(lambda s: float(np.dot(s, s)), start, method="SLSQP", bounds=[(-500.0, 500.0)] * 4,
                        constraints=[{"type": "eq", "fun": lambda s: pretensioned_elevations(s * 1e-3)[:2] * 1e3},
                                     {"type": "ineq",
                                      "fun": lambda s: (0.02 - pretensioned_elevations(s * 1e-3)[2:]) * 1e3},
                                     {"type": "ineq",
                                      "fun": lambda s: (0.02 + pretensioned_elevations(s * 1e-3)[2:]) * 1e3}],
                        options={"ftol": 1e-14, "maxiter": 200})
    s2 = np.array(solved["l2"].factors)
    ref = slsqp(np.zeros(4))
    assert np.all(np.abs(pretensioned_elevations(ref.x * 1e-3)[:2]) <= 1e-7)
    np.testing.assert_allclose(s2, ref.x * 1e-3, rtol=0, atol=1e-4)
    assert s2 @ s2 <= ref.fun * 1e-6 * (1 + 1e-9)
    assert slsqp(s2 * 1e3).fun * 1e-6 >= (s2 @ s2) * (1 - 1e-9)
    # L1: linprog on the responses linearised by central differences about
    # the found shims, whose optimum norm is theirs.  The optimum is not a
    # vertex here: the linear programme picks a far vertex of (nearly) the
    # same norm, which its differences' error (about 1e-6 of the slopes over
    # a 2 cm step) leaves within 1e-5 of it.
    s1 = np.array(solved["l1"].factors)
    lp = l1_about(pretensioned_elevations, s1)
    assert lp.status == 0
    assert np.sum(np.abs(s1)) == pytest.approx(lp.fun, rel=1e-5)
    l1 = lambda s: float(np.sum(np.abs(s)))
    linf = lambda s: float(np.max(np.abs(s)))
    assert l1(s1) <= l1(ref.x * 1e-3) + 1e-9
    assert linf(solved["linf"].factors) <= min(linf(s1), linf(ref.x * 1e-3)) + 1e-9


def guyed_pole(site=0.0, lu=1.0):
    """The user guide's pole held by a back stay, under wind at its top; its
    plan coordinates shifted by `site` metres, lengths in units of lu metres."""
    c = vx.Model("spatiale")
    base, top, anchor = (c.add_node(x * lu, 0, z * lu) for x, z in ((site, 0.0), (site, 20.0), (site - 15.0, 0.0)))
    c.add_bar(base, top, c.add_section(sx=0.05 * lu ** 2, ix=2e-4 * lu ** 4, iy=1e-4 * lu ** 4, iz=1e-4 * lu ** 4),
              c.add_material(E=2.1e11 / lu ** 2, nu=0.3))
    c.support(base, "dx dy dz rx ry rz")
    c.support(anchor, "dx dy dz rx ry rz")
    stay = c.add_cable_element(top, anchor, 0.998 * 25.0 * lu, ea=2e8, w=20.0 / lu)
    c.load_case("wind").nodal_force(top, fx=2e4, fy=1e3)
    return c, stay, top


@pytest.mark.parametrize("site", [0.0, 1e5, 6e5])
@pytest.mark.parametrize("lu", [1.0, 1e3], ids=["N.m", "N.mm"])
def test_pole_reglage_far_from_the_origin_in_any_units(lu, site):
    """The change of the stay that brings the pole top back over its base:
    every measured state is resolved only as finely as its grid coordinates
    allow, and the passes stop there, with the origin's answer in N.m."""
    origin, stay, top = guyed_pole()
    ref = origin.solve_reglage([("cable_l0", stay, 1.0, -1.0, 1.0)], [("disp", top, 0, 0, 0.0, 0.0)])
    m, stay, top = guyed_pole(site, lu)
    r = m.solve_reglage([("cable_l0", stay, 1.0, -lu, lu)], [("disp", top, 0, 0, 0.0, 0.0)])
    assert r.iterations <= 6
    assert r.factors[0] / lu == pytest.approx(ref.factors[0], rel=2e-9)
    assert abs(r.observables[0] / lu) < 1e-9
    assert r.state().cable_forces()[0][3] == pytest.approx(ref.state().cable_forces()[0][3], rel=1e-8)
