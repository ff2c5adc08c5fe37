"""Compression-only supports on the linear routes that hold them both ways.

A phasing stage whose accumulated state pulls on a unilateral prop, and a
buckling analysis whose reference load does not press a unilateral stop,
are refused by name; where the support holds, the answer is that of the
support blocked (solve_uplift and the closed forms are the oracles).
"""
import math
import re

import pytest
import vantelorix as v

E = 35e9
A, I = 0.5, 0.04
SPAN = 30.0
W = -25e3  # N/m, down


def propped_beam():
    """Two 15 m bars on end pins, a compression-only prop at mid-span."""
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=I)
    n = [m.add_node(x, 0.0, 0.0) for x in (0.0, SPAN / 2, SPAN)]
    bars = [m.add_bar(n[0], n[1], sec, mat), m.add_bar(n[1], n[2], sec, mat)]
    m.support(n[0], "dx dy")
    m.support(n[2], "dy")
    m.unilateral_support(n[1], "dy")
    return m, n, bars


def lift(route, m, n, bars, up):
    """Weight on both bars, then an upward pull `up` at mid-span, by `route`."""
    law = v.Concrete("ec2", 30.0)
    if route == "solve_phasage":
        tl = v.Timeline()
        tl.activate(bars, n)
        g = v.PhaseLoads()
        for b in bars:
            g.bar_uniform(b, wy=W)
        tl.charg(g)
        p = v.PhaseLoads()
        p.nodal_force(n[1], fy=up)
        tl.charg(p)
        res = m.solve_phasage(law, 0.0, tl).results()
        return res, 0  # no etat: the final state alone
    if route == "solve_staged_construction":
        s1, s2 = v.Stage(), v.Stage()
        s1.activate_bars(bars)
        s1.activate_supports(n)
        for b in bars:
            s1.bar_uniform(b, wy=W)
        s2.nodal_force(n[1], fy=up)
        return m.solve_staged_construction([s1, s2]), 1
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wy=W)
    lc.nodal_force(n[1], fy=up)
    return m.solve_creep_phasing(law, 28.0, [100.0]), 0


ROUTES = ["solve_phasage", "solve_staged_construction", "solve_creep_phasing"]
# The weight puts 5/8 w L on the prop: 468.75 kN.
PROP_WEIGHT = 5.0 / 8.0 * -W * SPAN


@pytest.mark.parametrize("route", ROUTES)
def test_a_stage_that_pulls_on_a_prop_is_refused_by_name(route):
    m, n, bars = propped_beam()
    with pytest.raises(ValueError) as e:
        lift(route, m, n, bars, up=PROP_WEIGHT + 100e3)
    text = str(e.value)
    assert f"unilateral (compression-only) support at node {n[1]} takes a reaction -" in text, text
    assert "on dy" in text and "solve_uplift" in text and "deactivate the prop" in text
    where = {"solve_phasage": "phasage event 2 (Charg at day 0)", "solve_staged_construction": "stage 1",
             "solve_creep_phasing": "the elastic state of load case 0"}[route]
    assert where in text


def test_the_refused_pull_is_the_one_solve_uplift_lifts_off():
    # The oracle of the refusal: the same loads by the active set leave the
    # prop unloaded, while the linear stage would have pulled 100 kN on it.
    m, n, bars = propped_beam()
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wy=W)
    lc.nodal_force(n[1], fy=PROP_WEIGHT + 100e3)
    assert m.solve().reaction(n[1], "dy") == pytest.approx(-100e3, rel=1e-9)
    assert abs(m.solve_uplift().reaction(n[1], "dy")) < 1e-9 * PROP_WEIGHT


@pytest.mark.parametrize("route", ROUTES)
def test_a_prop_that_stays_pressed_gives_the_linear_answer(route):
    m, n, bars = propped_beam()
    res, case = lift(route, m, n, bars, up=PROP_WEIGHT - 100e3)
    ref = propped_beam()
    lc = ref[0].load_case()
    for b in ref[2]:
        lc.bar_uniform(b, wy=W)
    lc.nodal_force(ref[1][1], fy=PROP_WEIGHT - 100e3)
    assert ref[0].solve_uplift().reaction(ref[1][1], "dy") == pytest.approx(100e3, rel=1e-9)
    # A homogeneous structure creeps without redistributing its reactions.
    assert res.reaction(n[1], "dy", case) == pytest.approx(100e3, rel=1e-6)


def test_deactivating_the_prop_before_the_lift_is_the_mend():
    m, n, bars = propped_beam()
    tl = v.Timeline()
    tl.activate(bars, n)
    g = v.PhaseLoads()
    for b in bars:
        g.bar_uniform(b, wy=W)
    tl.charg(g)
    tl.deactivate(supports=[n[1]])
    p = v.PhaseLoads()
    p.nodal_force(n[1], fy=100e3)
    tl.charg(p)
    r = m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl).results()
    assert abs(r.reaction(n[1], "dy")) < 1e-9 * PROP_WEIGHT


# An 8 m pinned column, a one-sided lateral stop at mid-height; its section
# gives the whole height an Euler load of 2.59 MN.
H = 8.0
E_S = 2.1e11
I_COL = 2.59e6 * H**2 / math.pi**2 / E_S
N_BARS = 8
P = 1e6


def column(stop=True, push=0.0):
    m = v.Model("plane")
    mat = m.add_material(E_S, 0.3)
    sec = m.add_section(sx=0.01, iz=I_COL)
    nodes = [m.add_node(0.0, H * k / N_BARS, 0.0) for k in range(N_BARS + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dx")
    mid = nodes[N_BARS // 2]
    if stop:
        m.unilateral_support(mid, "dx", sign=1.0)  # it can only push the column towards +x
    axial = m.load_case()
    axial.nodal_force(nodes[-1], fy=-P)
    if push:
        axial.nodal_force(mid, fx=push)
    return m, nodes, mid


def first_multiplier(route, m, nodes, push=0.0):
    if route == "buckling_loads":
        return m.buckling_loads(0)[0]
    if route == "buckling_modes":
        return m.buckling_modes(0)[0].factor
    if route == "buckling_lambda_bisection":
        return m.buckling_lambda_bisection(0)
    if route == "buckling_modes_two_state":
        return m.buckling_modes_two_state(0, 0)[0].factor + 1.0
    add = v.PhaseLoads()
    add.nodal_force(nodes[-1], fy=-P)
    if route == "buckling_on_state":
        tangent = m.tangent_of_case(m.solve(), 0)
    else:  # about a save point of a phasing that builds the column and loads it as case 0 does
        tl = v.Timeline()
        tl.activate(list(range(1, N_BARS + 1)), nodes)
        tl.charg(case_loads(nodes, push))
        tl.sauver("built")
        run = m.solve_phasage(v.Concrete("ec2", 30.0), 28.0, tl)
        tangent = m.tangent_of_snapshot_json(run.snapshot_json("built"))
    return m.buckling_on_state(tangent, add)[0] + 1.0


def case_loads(nodes, push):
    """Load case 0 of `column` as phase loads."""
    pl = v.PhaseLoads()
    pl.nodal_force(nodes[-1], fy=-P)
    if push:
        pl.nodal_force(nodes[N_BARS // 2], fx=push)
    return pl


BUCKLING = ["buckling_loads", "buckling_modes", "buckling_lambda_bisection", "buckling_modes_two_state",
            "buckling_on_state", "buckling_on_state about a save point"]


@pytest.mark.parametrize("route", BUCKLING)
def test_an_unloaded_stop_is_refused_where_the_pencil_would_hold_it_both_ways(route):
    m, nodes, mid = column()
    with pytest.raises(ValueError) as e:
        first_multiplier(route, m, nodes)
    text = str(e.value)
    assert f"unilateral (compression-only) support at node {mid} does not hold dx" in text, text
    assert "take it away" in text and "solve_uplift" in text


@pytest.mark.parametrize("route", BUCKLING)
def test_without_the_stop_the_column_buckles_at_its_euler_load(route):
    # The mend the refusal names: the column free to leave the stop buckles
    # in one half-wave over the whole height, a quarter of what the stop
    # held both ways would give.
    m, nodes, _ = column(stop=False)
    assert first_multiplier(route, m, nodes) * P == pytest.approx(2.59e6, rel=2e-4)


@pytest.mark.parametrize("route", BUCKLING)
def test_a_stop_pressed_by_the_load_holds(route):
    # A lateral push onto the stop that stays well above what the axial
    # load's growth takes off it: two half-waves, as with a rigid stop.
    m, nodes, _ = column(push=-1e3)
    assert first_multiplier(route, m, nodes, push=-1e3) * P == pytest.approx(4 * 2.59e6, rel=2e-3)


@pytest.mark.parametrize("route", ["buckling_loads", "buckling_lambda_bisection"])
def test_a_stop_the_load_pulls_is_refused_with_its_reaction(route):
    m, nodes, mid = column(push=1e3)
    with pytest.raises(ValueError) as e:
        first_multiplier(route, m, nodes, push=1e3)
    text = str(e.value)
    assert f"support at node {mid} does not hold dx under the reference load (reaction -" in text, text
    assert "it admits only R >= 0" in text


def turned_prop(alpha):
    """A 30 m spatial beam whose mid-span node has its axes turned by `alpha`
    in plan; a prop there carries only R >= 0 along the node's own x."""
    m = v.Model("spatiale")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, ix=I, iy=I, iz=I)
    n = [m.add_node(x, 0.0, 0.0) for x in (0.0, SPAN / 2, SPAN)]
    bars = [m.add_bar(n[0], n[1], sec, mat), m.add_bar(n[1], n[2], sec, mat)]
    m.support(n[0], "dx dy dz rx")
    m.support(n[2], "dy dz")
    m.support(n[1], "dz", rot_alpha=alpha)
    m.unilateral_support(n[1], "dx")
    return m, n, bars


@pytest.mark.parametrize("alpha", [math.pi / 2, 2 * math.pi / 3])
@pytest.mark.parametrize("fy", [-100e3, 100e3])
def test_a_prop_on_turned_axes_is_judged_along_them(alpha, fy):
    # The prop's reaction is the global one projected on the node's own x;
    # at 90 degrees the global dx is rounding, at 120 degrees it has the
    # opposite sign of the prop's.
    m, n, bars = turned_prop(alpha)
    m.load_case().nodal_force(n[1], fy=fy)
    lin = m.solve()
    along = math.cos(alpha) * lin.reaction(n[1], "dx") + math.sin(alpha) * lin.reaction(n[1], "dy")
    assert abs(along) > 0.9 * abs(fy)
    uplift = m.solve_uplift()
    stage = v.Stage()
    stage.activate_bars(bars)
    stage.activate_supports(n)
    stage.nodal_force(n[1], fy=fy)
    if along > 0:  # pressed: the prop holds, the linear answer stands
        for comp in ("dx", "dy"):
            assert uplift.reaction(n[1], comp) == pytest.approx(lin.reaction(n[1], comp), rel=1e-9)
        staged = m.solve_staged_construction([stage])
        assert staged.reaction(n[1], "dy") == pytest.approx(lin.reaction(n[1], "dy"), rel=1e-9)
    else:  # pulled: the prop lifts off, the stage is refused with the prop's own reaction
        assert abs(uplift.reaction(n[1], "dx")) + abs(uplift.reaction(n[1], "dy")) < 1e-9 * abs(fy)
        with pytest.raises(ValueError) as e:
            m.solve_staged_construction([stage])
        said = re.search(r"takes a reaction (\S+) on dx \(along the node's turned support axes\)", str(e.value))
        assert said, str(e.value)
        assert float(said.group(1)) == pytest.approx(along, rel=1e-9)


def turned_column(alpha, push):
    """The column in space, its mid-height node's axes turned by `alpha` in
    plan: held rigidly along the node's y, by a one-sided stop along its x,
    `push` along the node's x."""
    m = v.Model("spatiale")
    mat = m.add_material(E_S, 0.3)
    sec = m.add_section(sx=0.01, ix=I_COL, iy=I_COL, iz=I_COL)
    nodes = [m.add_node(0.0, 0.0, H * k / N_BARS) for k in range(N_BARS + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy dz rz")
    m.support(nodes[-1], "dx dy")
    mid = nodes[N_BARS // 2]
    m.support(mid, "dy", rot_alpha=alpha)
    m.unilateral_support(mid, "dx")
    lc = m.load_case()
    lc.nodal_force(nodes[-1], fz=-P)
    lc.nodal_force(mid, fx=push * math.cos(alpha), fy=push * math.sin(alpha))
    return m, mid


@pytest.mark.parametrize("route", ["buckling_loads", "buckling_lambda_bisection"])
@pytest.mark.parametrize("alpha", [math.pi / 2, 2 * math.pi / 3])
def test_a_stop_on_turned_axes_holds_only_when_pressed_along_them(route, alpha):
    # Pushed against the stop: two half-waves both ways; pushed away from it:
    # refused, though the global dx of the reaction is rounding (90 degrees)
    # or of the stop's own sign (120 degrees).
    m, _ = turned_column(alpha, push=-1e3)
    assert first_multiplier(route, m, None) * P == pytest.approx(4 * 2.59e6, rel=2e-3)
    m, mid = turned_column(alpha, push=1e3)
    with pytest.raises(ValueError) as e:
        first_multiplier(route, m, None)
    assert f"support at node {mid} does not hold dx (along the node's turned support axes)" in str(e.value)


@pytest.mark.parametrize("push, holds", [(-1e3, True), (2e3, False)])
def test_buckling_about_an_uplift_state_sees_a_stop_it_lifted_off(push, holds):
    # Pushed away from the stop, solve_uplift leaves the column standing
    # 1.27 mm off it with no reaction; a later push back towards it would
    # close that gap only after the column has buckled away at its Euler
    # load, so the pencil that holds the stop where the column stands is
    # refused. Pushed onto it, the stop holds: two half-waves.
    m, nodes, mid = column(push=push)
    state = m.solve_uplift()
    add = v.PhaseLoads()
    add.nodal_force(nodes[-1], fy=-P)
    add.nodal_force(mid, fx=-1e3)
    tangent = m.tangent_of_case(state, 0)
    if holds:
        assert (m.buckling_on_state(tangent, add)[0] + 1.0) * P == pytest.approx(4 * 2.59e6, rel=2e-3)
        return
    with pytest.raises(ValueError) as e:
        m.buckling_on_state(tangent, add)
    assert f"support at node {mid} does not hold dx" in str(e.value)
    assert "off the support's seat (lifted off)" in str(e.value), str(e.value)


def test_a_stop_set_against_a_column_already_deflected_holds_about_the_save_point():
    # The column pushed 1.27 mm towards +x first, the stop set against it there: the stop stands where the
    # node does, so the state's displacement is no gap, and a later push onto it holds (two half-waves).
    m, nodes, mid = column()
    tl = v.Timeline()
    tl.activate(list(range(1, N_BARS + 1)), [n for n in nodes if n != mid])
    push = v.PhaseLoads()
    push.nodal_force(mid, fx=2e3)
    tl.charg(push)
    tl.activate([], [mid])
    tl.sauver("set")
    tangent = m.tangent_of_snapshot_json(m.solve_phasage(v.Concrete("ec2", 30.0), 28.0, tl).snapshot_json("set"))
    add = v.PhaseLoads()
    add.nodal_force(nodes[-1], fy=-P)
    add.nodal_force(mid, fx=-1e3)
    assert m.buckling_on_state(tangent, add)[0] * P == pytest.approx(4 * 2.59e6, rel=2e-3)
