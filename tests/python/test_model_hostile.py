"""Hostile input to the model builder, the result readers and the phasing
wrappers: non-finite coordinates refused by name, abscissae outside the bar
refused by every reader, messages that name the user's load case or stage,
and Ctrl-C during long combinations."""
import math
import re
import textwrap

import pytest

import vantelorix as v
import members
from hostile import LATE, interrupted

# IPE 300 in S355: a steel cantilever 4 m long under a 10 kN tip load.
E, A, IZ = 2.1e11, 5.38e-3, 8.356e-5
L, P = 4.0, 1.0e4


def cantilever():
    m, (root, tip), (bar,), _, _ = members.cantilever(L, 1, dict(E=E, nu=0.3), dict(sx=A, iz=IZ), "plane")
    return m, bar, root, tip


@pytest.mark.parametrize("xyz,name,shown", [
    ((math.nan, 0.0, 0.0), "x", "NaN"),
    ((0.0, math.inf, 0.0), "y", "inf"),
    ((0.0, 0.0, -math.inf), "z", "-inf"),
])
def test_a_non_finite_coordinate_is_refused_by_name_and_takes_no_id(xyz, name, shown):
    m = v.Model("spatiale")
    with pytest.raises(ValueError) as e:
        m.add_node(*xyz)
    assert str(e.value) == f"{name} must be finite (got {shown})"
    assert m.add_node(0.0, 0.0, 0.0) == 1  # the refused node took no id


@pytest.fixture(scope="module")
def solved():
    m, bar, root, tip = cantilever()
    m.load_case("tip").nodal_force(tip, fy=-P)
    return m.solve(), bar


READERS = {
    "bar_force_at": lambda r, bar, xi: r.bar_force_at(bar, "Mz", xi),
    "bar_disp_at": lambda r, bar, xi: r.bar_disp_at(bar, "dy", xi),
    "generalized_stress_at": lambda r, bar, xi: r.generalized_stress_at(bar, [0, 0, 0, 0, 0, 1], 0.0, xi),
}


@pytest.mark.parametrize("reader", READERS)
@pytest.mark.parametrize("xi,shown", [(1.5, "1.5"), (-0.5, "-0.5"), (math.nan, "NaN"), (math.inf, "inf"),
                                      (1.0 + 2.0 ** -52, "1.0000000000000002")])
def test_every_reader_refuses_an_abscissa_outside_the_bar(solved, reader, xi, shown):
    r, bar = solved
    with pytest.raises(ValueError) as e:
        READERS[reader](r, bar, xi)
    assert str(e.value) == f"xi must be in [0, 1] on bar {bar} (got {shown}): 0 is its origin, 1 its extremity"


def test_the_readers_still_answer_on_the_whole_bar_ends_included(solved):
    r, bar = solved
    for xi in (0.0, 0.25, 1.0):
        # Cantilever closed forms: M = P (L - x), v = P x^2 (3L - x) / (6 E I).
        x = xi * L
        assert abs(r.bar_force_at(bar, "Mz", xi)) == pytest.approx(P * (L - x), rel=1e-9, abs=1e-6)
        assert r.generalized_stress_at(bar, [0, 0, 0, 0, 0, 1], 0.0, xi) == r.bar_force_at(bar, "Mz", xi)
        assert abs(r.bar_disp_at(bar, "dy", xi)) == pytest.approx(P * x * x * (3 * L - x) / (6 * E * IZ), rel=1e-9)


def phased(m, tip):
    pl = v.PhaseLoads()
    pl.nodal_force(tip, fz=5.0)
    tl = v.Timeline()
    tl.activate([1], [1])
    tl.charg(pl)
    return lambda: m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl)


def staged(m, tip):
    s0, s1 = v.Stage(), v.Stage()
    s0.activate_bars([1])
    s0.activate_supports([1])
    s0.nodal_force(tip, fy=-1.0)
    s1.nodal_force(tip, mx=2.0)
    return lambda: m.solve_staged_construction([s0, s1])


def staged_infinite(m, tip):
    s0, s1 = v.Stage(), v.Stage()
    s0.activate_bars([1])
    s0.activate_supports([1])
    s0.nodal_force(tip, fy=-1.0)
    s1.bar_uniform(1, wy=math.inf)
    return lambda: m.solve_staged_construction([s0, s1])


def plain(m, tip):
    m.load_case("dead").nodal_force(tip, fy=-1.0)
    m.load_case("wind").nodal_force(tip, fz=3.0)
    return m.solve


@pytest.mark.parametrize("build,expected", [
    (plain, "analysis failed: model error: unsupported feature: nodal force on node 2 (case 2 'wind') has a "
            "non-zero dz component (3), which is inactive under Plane"),
    (phased, "phasage failed: model error: unsupported feature: nodal force on node 2 (the phasage increment "
             "loads) has a non-zero dz component (5), which is inactive under Plane"),
    (staged, "staged construction failed: model error: unsupported feature: nodal force on node 2 (the loads of "
             "stage 1) has a non-zero rx component (2), which is inactive under Plane"),
    (staged_infinite, "staged construction failed: stage 1 load 0 (bar_uniform): wy = inf is not finite"),
])
def test_a_faulty_load_names_the_users_case_or_stage(build, expected):
    m, bar, root, tip = cantilever()
    with pytest.raises(ValueError) as e:
        build(m, tip)()
    assert str(e.value) == expected


def test_phase_loads_on_a_missing_node_name_the_increment_not_an_internal_case():
    m, bar, root, tip = cantilever()
    pl = v.PhaseLoads()
    pl.nodal_force(99, fy=-1.0)
    tl = v.Timeline()
    tl.activate([bar], [root])
    tl.charg(pl)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl)
    assert str(e.value) == "phasage failed: model error: the phasage increment loads reference missing node 99"


# ---- non-finite numbers named by the solve, not taken for a mechanism ---------------

# A steel portal in space: two HEB 300 columns 6 m high and an IPE 500 beam of
# 10 m, clamped feet.  Each entry types one NaN or infinity into the builder
# that takes it; the solve names the value where it entered.


def portal():
    m = v.Model("spatiale")
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0, alpha_temp=1.2e-5)
    col = m.add_section(sx=1.49e-2, ix=1.85e-6, iy=8.56e-5, iz=2.52e-4)
    beam = m.add_section(sx=1.16e-2, ix=8.93e-7, iy=2.14e-5, iz=4.82e-4)
    a, b = m.add_node(0, 0, 0), m.add_node(0, 0, 6)
    c, d = m.add_node(10, 0, 6), m.add_node(10, 0, 0)
    bars = [m.add_bar(a, b, col, steel), m.add_bar(b, c, beam, steel), m.add_bar(c, d, col, steel)]
    m.support(a, "dx dy dz rx ry rz")
    m.support(d, "dx dy dz rx ry rz")
    dead = m.load_case("dead")
    dead.self_weight()
    live = m.load_case("live")
    live.bar_uniform(bars[1], wz=-2e4)  # load 0 of case index 1
    return m, (a, b, c, d), bars, live


NAN, INF = math.nan, math.inf
LIVE = "load case 2 'live' (index 1) load 1"
NON_FINITE = [
    (lambda m, n, b, lc: lc.nodal_force(n[1], fx=1e4, fz=NAN), f"{LIVE} (nodal_force): fz = NaN is not finite"),
    (lambda m, n, b, lc: lc.bar_uniform(b[1], wy=INF), f"{LIVE} (bar_uniform): wy = inf is not finite"),
    (lambda m, n, b, lc: lc.bar_linear(b[1], wz1=-1e4, wz2=-INF), f"{LIVE} (bar_linear): wz2 = -inf is not finite"),
    (lambda m, n, b, lc: lc.bar_parabolic(b[1], wym=NAN), f"{LIVE} (bar_parabolic): wym = NaN is not finite"),
    (lambda m, n, b, lc: lc.bar_concentrated(b[1], 0.5, fz=NAN), f"{LIVE} (bar_concentrated): fz = NaN is not finite"),
    (lambda m, n, b, lc: lc.imposed_strain(b[1], kappa_z=INF), f"{LIVE} (imposed_strain): kappa_z = inf is not finite"),
    (lambda m, n, b, lc: lc.imposed_strain_linear(b[1], 0.0, 1.0, [0, 0, 0, 0], [0, 0, NAN, 0]),
     f"{LIVE} (imposed_strain_linear): e2[2] = NaN is not finite"),
    (lambda m, n, b, lc: lc.imposed_strain_parabolic(b[1], [0] * 4, [NAN, 0, 0, 0], [0] * 4),
     f"{LIVE} (imposed_strain_parabolic): emid[0] = NaN is not finite"),
    (lambda m, n, b, lc: lc.dislocation(b[1], 0.5, [0, INF, 0, 0]), f"{LIVE} (dislocation): jump[1] = inf is not finite"),
    (lambda m, n, b, lc: lc.shear_dislocation(b[1], 0.5, vz=NAN), f"{LIVE} (shear_dislocation): vz = NaN is not finite"),
    (lambda m, n, b, lc: lc.support_disp(n[0], dz=NAN), f"{LIVE} (support_disp): dz = NaN is not finite"),
    (lambda m, n, b, lc: lc.thermal(b[1], dt=NAN), f"{LIVE} (thermal): dt = NaN is not finite"),
    (lambda m, n, b, lc: lc.self_weight(gz=-INF), f"{LIVE} (self_weight): gz = -inf is not finite"),
    (lambda m, n, b, lc: m.elastic_support(n[2], kx=1e8, kz=NAN), "support at node 3: spring constant kz must be "
                                                                  "finite (got NaN)"),
    (lambda m, n, b, lc: m.elastic_full_support(n[2], [1e8] + [0.0] * 5 + [1e8, INF] + [0.0] * 13),
     "support at node 3: stiffness term k[7] (row dz, column dy) must be finite (got inf)"),
    (lambda m, n, b, lc: m.support(n[2], "dz", rot_alpha=NAN), "support at node 3: rot_alpha must be finite (got NaN)"),
    (lambda m, n, b, lc: m.unilateral_support(n[2], "dz", sign=NAN), "support at node 3: the sign of the dz reaction "
                                                                      "must be finite (got NaN)"),
    (lambda m, n, b, lc: m.bar_soil(b[1], kfz=INF), "bar 2: soil kfz must be finite (got inf)"),
    (lambda m, n, b, lc: m.bar_soil_zones(b[1], [[0, 0, 1e6, 0, 4.0], [0, 0, NAN, 0, 10.0]]),
     "bar 2: soil zone 1 kfz must be finite (got NaN)"),
    (lambda m, n, b, lc: m.add_bar(n[0], n[2], 2, 1, beta=NAN), "bar 4: beta must be finite (got NaN)"),
    (lambda m, n, b, lc: m.add_bar(n[0], n[2], 2, 1, ecc_ex=[0.0, INF, 0.0]),
     "bar 4: ecc_ex must be finite (got [0, inf, 0])"),
    (lambda m, n, b, lc: m.add_bar(n[0], n[2], m.add_section(sx=1e-2, ix=1e-6, iy=NAN, iz=1e-4), 1),
     "section 3: iy must be finite (got NaN)"),
    (lambda m, n, b, lc: m.add_bar(n[0], n[2], 2, m.add_material(INF)), "material 2: E must be finite and > 0 "
                                                                         "(got inf)"),
]


@pytest.mark.parametrize("typo, named", NON_FINITE, ids=[t[1].split(" = ")[0].split(" must")[0] for t in NON_FINITE])
def test_a_non_finite_number_is_named_by_the_solve_not_taken_for_a_mechanism(typo, named):
    m, nodes, bars, live = portal()
    m.solve()  # the portal itself is sound
    typo(m, nodes, bars, live)
    with pytest.raises(ValueError) as e:
        m.solve()
    text = str(e.value)
    assert text == "analysis failed: model error: " + named
    assert "singular" not in text and "positive-definite" not in text and "mechanism" not in text


def test_the_mechanism_texts_stay_for_a_real_mechanism():
    # The beam's ends hinged about both axes on pinned columns: the portal sways.
    m = v.Model("spatiale")
    steel = m.add_material(2.1e11, nu=0.3)
    sec = m.add_section(sx=1.49e-2, ix=1.85e-6, iy=8.56e-5, iz=2.52e-4)
    a, b, c, d = (m.add_node(0, 0, 0), m.add_node(0, 0, 6), m.add_node(10, 0, 6), m.add_node(10, 0, 0))
    m.add_bar(a, b, sec, steel)
    m.add_bar(b, c, sec, steel, ry_or=True, rz_or=True, ry_ex=True, rz_ex=True)
    m.add_bar(c, d, sec, steel)
    for n in (a, d):
        m.support(n, "dx dy dz rx")
    m.load_case("wind").nodal_force(b, fx=1e4)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert "mechanism" in str(e.value) and "is not finite" not in str(e.value)


@pytest.fixture(scope="module")
def long_beam():
    """2000 steel bars and ten cases: 40,000 combinations or 200,000 sources run for minutes."""
    m, nodes, _, _, _ = members.beam(2000.0, 2000, dict(E=E, nu=0.3), dict(sx=A, iz=IZ), option="plane")
    for k in range(10):
        m.load_case().nodal_force(nodes[100 * k + 50], fy=-1e3 * (k + 1))
    return m.solve(), nodes


def sources(n):
    return [("case", k % 10 + 1, 1.0, 0.0) for k in range(n)]


# Each entry prepares its arguments, then returns the long call.
@pytest.mark.parametrize("prepare", [
    lambda r: (lambda c: lambda: r.envelope(c))(
        [[(k % 10, 1.0 + j), ((k + 1) % 10, 0.5)] for j in range(2) for k in range(20000)]),
    lambda r: (lambda t: lambda: r.combine(t))([(k % 10, 1.0) for k in range(400000)]),
    lambda r: (lambda e: lambda: r.eval_effort_envelope(e))(v.Envelope(1, "env", sources(200000), "effort:MZ")),
    lambda r: (lambda e: lambda: r.eval_node_envelope(e))(v.Envelope(2, "env", sources(600000), "depla:dy")),
], ids=["envelope", "combine", "effort envelope", "node envelope"])
@pytest.mark.timing
def test_ctrl_c_stops_a_long_combination_and_leaves_the_results_as_they_were(long_beam, prepare):
    r, nodes = long_beam
    before = [r.node_disp(n, "dy", k) for n in nodes[::200] for k in range(10)]
    # Each runs for minutes uninterrupted (over 20 s on a busy 8-core machine).
    exc, seconds = interrupted(prepare(r), after=0.3)
    assert isinstance(exc, KeyboardInterrupt)
    assert seconds < LATE, seconds
    assert [r.node_disp(n, "dy", k) for n in nodes[::200] for k in range(10)] == before
    small = r.envelope([[(0, 1.0)], [(1, 1.0)]])  # still usable afterwards
    assert small.node_disp(nodes[150], "dy", 0) == min(r.node_disp(nodes[150], "dy", 0),
                                                        r.node_disp(nodes[150], "dy", 1))


def hinged(m):
    """A second bar pinned onto the cantilever's tip: the cantilever alone is a
    mechanism once its root support holds no rotation."""
    far = m.add_node(2 * L, 0.0, 0.0)
    m.add_bar(2, far, 1, 1, rz_or=True)
    m.support(far, "dy")


@pytest.mark.parametrize("run,who,prefix", [
    (lambda m, tip: m.solve_staged_construction([stage_on_pin(tip)]), "the loads of stage 0",
     "staged construction failed"),
    (lambda m, tip: m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, timeline_on_pin(tip)),
     "the phasage increment loads", "phasage failed"),
])
def test_a_stage_left_as_a_mechanism_is_refused_naming_no_internal_case(run, who, prefix):
    # A light strut: the pivot of the free rotation is what rounding leaves of
    # zero, a tiny positive figure or none at all as the BLAS kernels round
    # (Haswell's leave none), and the factorisation refuses the mechanism
    # either way, naming its nodes and no case.
    m = v.Model("plane")
    mat = m.add_material(2.1e11)
    sec = m.add_section(sx=0.01, iz=2e-5)
    root, tip = m.add_node(0.0, 0.0, 0.0), m.add_node(L, 0.0, 0.0)
    m.add_bar(root, tip, sec, mat)
    m.support(root, "dx dy")  # a pin: bar 1 alone turns about it
    hinged(m)
    with pytest.raises(ValueError) as e:
        run(m, tip)
    # Bar 1 turns about its pin, the hinge at its tip letting bar 2 (idle in the stage) alone.
    assert re.fullmatch(
        re.escape(f"{prefix}: solve error: matrix not positive-definite (pivot at position ") +
        r"\d+ in elimination order is (not strictly positive and finite|\d\.\d\de-\d+ of its diagonal: a "
        r"zero-energy mode left by rounding)" +
        re.escape(f"; nodes {root}, {tip} move together in dy, rz without straining any bar or spring); check for "
                  "a mechanism / unrestrained DOF"), str(e.value)), str(e.value)
    assert "load case -1" not in str(e.value)


def stage_on_pin(tip):
    s = v.Stage()
    s.activate_bars([1])
    s.activate_supports([1])
    s.nodal_force(tip, fy=-1.0)
    return s


def timeline_on_pin(tip):
    pl = v.PhaseLoads()
    pl.nodal_force(tip, fy=-1.0)
    tl = v.Timeline()
    tl.activate([1], [1])
    tl.charg(pl)
    return tl


@pytest.mark.parametrize("value,shown", [(".inf", "inf"), ("-.inf", "-inf"), (".nan", "NaN")])
def test_a_deck_node_at_infinity_is_named_not_an_unrelated_zero_length_bar(tmp_path, value, shown):
    deck = f"""\
option: plane
materials: [{{id: 1, E: {E!r}, nu: 0.3}}]
sections: [{{id: 1, kind: constant, props: {{sx: {A!r}, iz: {IZ!r}}}}}]
nodes: [{{id: 1, x: 0, y: 0, z: 0}}, {{id: 2, x: 4.0, y: 0, z: 0}}, {{id: 3, x: {value}, y: 0, z: 0}}]
bars: [{{id: 1, n1: 1, n2: 2, section: 1, material: 1}}]
supports: [{{node: 1, fixed: [dx, dy, rz]}}]
load_cases: [{{id: 1, loads: [{{type: nodal_force, node: 2, fy: -1000.0}}]}}]
"""
    path = tmp_path / "deck.yaml"
    path.write_text(deck, encoding="utf-8")
    with pytest.raises(ValueError) as e:
        v.solve_yaml(str(path))
    assert str(e.value).endswith(f"model error: node 3: x must be finite (got {shown})")


# ---- a settlement along a component the model does not have -------------------------


def two_span(option):
    """Two 12 m spans on three supports, in the plane (x, y) or as a grillage (x, z up)."""
    m = v.Model(option)
    mat = m.add_material(3.0e10, nu=0.2)
    sec = m.add_section(sx=0.5, iy=0.04, iz=0.04, ix=0.01)
    n = [m.add_node(12.0 * i, 0.0, 0.0) for i in range(3)]
    for a, b in zip(n, n[1:]):
        m.add_bar(a, b, sec, mat)
    for k, node in enumerate(n):
        m.support(node, ("dx dy" if k == 0 else "dy") if option == "plane" else "dz rx" if k == 1 else "dz")
    return m, n


@pytest.mark.parametrize("option,comp,under", [
    ("plane", "dz", "Plane"), ("plane", "rx", "Plane"), ("grill", "dy", "Grill"), ("grill", "rz", "Grill"),
])
def test_a_settlement_on_a_component_the_option_leaves_out_is_refused_by_name(option, comp, under):
    m, n = two_span(option)
    m.load_case("settle").support_disp(n[1], **{comp: -0.02})
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value).endswith(f"support displacement on node {n[1]} (case 1 'settle') has a non-zero {comp} "
                                 f"component (-0.02), which is inactive under {under}")


@pytest.mark.parametrize("option,comp,dof", [("plane", "dy", "Fy"), ("grill", "dz", "Fz")])
def test_a_settlement_on_an_active_component_still_bends_the_girder(option, comp, dof):
    # Mid support settled by d on a two-span beam: pier moment 3 E I d / L^2.
    m, n = two_span(option)
    m.load_case("settle").support_disp(n[1], **{comp: -0.02})
    r = m.solve()
    assert abs(r.bar_force_at(1, "Mz" if option == "plane" else "My", 1.0, 0)) == \
        pytest.approx(3 * 3.0e10 * 0.04 * 0.02 / 12.0**2, rel=1e-9)


# ---- a mechanism is named as one, not blamed on a stiffness contrast ----------------


def _deck_with_handrail(per_span, bearings="rigid"):
    """Two 30 m girder spans; handrail posts with both bending releases at the top, so the rail
    spins about its own axis (a mechanism), its bars some 1e4 times lighter than the girder's.
    The girder sits on rigid supports or on elastic bearings."""
    m = v.Model("spatiale")
    mat = m.add_material(3.5e10, nu=0.2)
    girder = m.add_section(sx=6.0, ix=8.0, iy=4.0, iz=60.0)
    post = m.add_section(sx=2e-3, ix=1e-6, iy=2e-6, iz=2e-6)
    rail = m.add_section(sx=1.5e-3, ix=5e-7, iy=8e-7, iz=8e-7)
    g = [m.add_node(30.0 / per_span * i, 0.0, 0.0) for i in range(2 * per_span + 1)]
    t = [m.add_node(30.0 / per_span * i, 5.0, 1.1) for i in range(2 * per_span + 1)]
    for a, b in zip(g, g[1:]):
        m.add_bar(a, b, girder, mat)
    for a, b in zip(g, t):
        m.add_bar(a, b, post, mat, ry_ex=True, rz_ex=True)
    for a, b in zip(t, t[1:]):
        m.add_bar(a, b, rail, mat)
    for k, n in enumerate((g[0], g[per_span], g[-1])):
        if bearings == "rigid":
            m.support(n, "dx dy dz rx" if k == 0 else "dy dz rx")
        else:
            m.elastic_support(n, kx=1e9 if k == 0 else None, ky=1e9, kz=1e9, krx=1e11)
    m.load_case("w").nodal_force(g[per_span // 2], fz=-1e5)
    return m


@pytest.mark.parametrize("per_span,bearings", [(3, "rigid"), (10, "rigid"), (10, "elastic"), (20, "elastic")])
def test_a_mechanism_is_refused_as_one_however_finely_the_deck_is_cut(per_span, bearings):
    with pytest.raises(ValueError) as e:
        _deck_with_handrail(per_span, bearings).solve()
    assert "check for a mechanism / unrestrained DOF" in str(e.value)
    assert "times as stiff" not in str(e.value)


@pytest.mark.parametrize("bearings", ["rigid", "elastic"])
def test_a_genuine_stiffness_contrast_is_still_named(bearings):
    # Two girders joined by cross beams 1e12 times as stiff: no mechanism, on
    # supports or on bearing springs alike, so the contrast is the cause.
    m = v.Model("spatiale")
    mat, rigid = m.add_material(3.5e10, nu=0.2), m.add_material(3.5e22, nu=0.2)
    girder, cross = m.add_section(sx=3.0, ix=2.0, iy=1.5, iz=6.0), m.add_section(sx=1.0, ix=0.1, iy=0.2, iz=0.1)
    rows = [[m.add_node(4.0 * i, y, 0.0) for i in range(11)] for y in (0.0, 6.0)]
    for r in rows:
        for a, b in zip(r, r[1:]):
            m.add_bar(a, b, girder, mat)
        for i in (0, 10):
            if bearings == "rigid":
                m.support(r[i], "dx dy dz" if i == 0 else "dy dz")
            else:
                m.elastic_support(r[i], kx=1e9 if i == 0 else None, ky=1e9, kz=1e9)
    for i in (0, 5, 10):
        m.add_bar(rows[0][i], rows[1][i], cross, rigid)
    m.load_case("w").nodal_force(rows[0][5], fz=-1e5)
    with pytest.raises(ValueError, match="times as stiff as bar"):
        m.solve()


# ---- what a singular stiffness leaves loose is named ------------------------------


def t_pier(base="dx dy dz rx ry rz", stray=None):
    """A T-cantilever pier: an 8 m concrete column and a box deck cantilevering 20 m each way, in two
    bars a side; `stray` adds a node 30 m out that no bar joins, supported in those components."""
    m = v.Model("spatiale")
    c35 = m.add_material(3.4e10, nu=0.2, rho=2500.0)
    pier = m.add_section(sx=8.0, ix=7.3, iy=2.67, iz=10.67)
    box = m.add_section(sx=6.0, ix=8.0, iy=4.0, iz=60.0)
    foot, mid, head = m.add_node(0, 0, 0), m.add_node(0, 0, 4), m.add_node(0, 0, 8)
    left = [m.add_node(-10.0 * k, 0, 8) for k in (1, 2)]
    right = [m.add_node(10.0 * k, 0, 8) for k in (1, 2)]
    m.add_bar(foot, mid, pier, c35)
    m.add_bar(mid, head, pier, c35)
    for arm in (left, right):
        m.add_bar(head, arm[0], box, c35)
        m.add_bar(arm[0], arm[1], box, c35)
    m.support(foot, base)
    if stray is not None:
        extra = m.add_node(30.0, 0, 8)
        if stray:
            m.support(extra, stray)
    m.load_case("tip").nodal_force(right[1], fz=-1e6)
    return m


def grillage_hinge(skew):
    """A grillage girder over two 12 m spans in four bars, on its axis or turned `skew` degrees in plan,
    torsion held at the first bearing; both bars at the middle bearing release their bending there."""
    m = v.Model("grill")
    c35 = m.add_material(3.4e10, nu=0.2)
    girder = m.add_section(sx=0.9, ix=0.05, iy=0.35, iz=0.02)
    c, s = math.cos(math.radians(skew)), math.sin(math.radians(skew))
    n = [m.add_node(6.0 * k * c, 6.0 * k * s, 0.0) for k in range(5)]
    for k, (a, b) in enumerate(zip(n, n[1:])):
        m.add_bar(a, b, girder, c35, ry_ex=k == 1, ry_or=k == 2)
    m.support(n[0], "dz rx")
    for k in (2, 4):
        m.support(n[k], "dz")
    m.load_case("p").nodal_force(n[1], fz=-1e5)
    return m


SWEPT = "every node moves along dx without straining any bar or spring: no support holds the structure in dx"


@pytest.mark.parametrize("build,named,mended", [
    # The foot's dx forgotten: the whole pier slides.
    (lambda: t_pier("dy dz rx ry rz"), SWEPT, lambda: t_pier()),
    # A node left over from an edit: no bar reaches it.
    (lambda: t_pier(stray=""), "node 8 is joined by no bar and held by nothing in dx, dy, dz, rx, ry, rz",
     lambda: t_pier(stray="dx dy dz rx ry rz")),
    (lambda: t_pier(stray="dz rx"), "node 8 is joined by no bar and held by nothing in dx, dy, ry, rz",
     lambda: t_pier(stray="dx dy dz rx ry rz")),
    # A grillage node whose two girder bars both release bending: on the node's axes the rotation is
    # held by nothing; turned in plan, it mixes rx and ry and the girder's torsion holds the other mix.
    (lambda: grillage_hinge(0.0), "node 3 ry is held by no bar, spring or support", None),
    (lambda: grillage_hinge(30.0), "node 3 moves in rx, ry without straining any bar or spring", None),
])
def test_a_singular_stiffness_names_what_is_loose(build, named, mended):
    with pytest.raises(ValueError) as e:
        build().solve()
    text = str(e.value)
    assert text.startswith("analysis failed: solve error: matrix not positive-definite (")
    assert text.endswith(f"; {named}); check for a mechanism / unrestrained DOF"), text
    if mended is not None:  # holding what was named is the whole repair
        assert mended().solve().node_disp(7, "dz", 0) < 0.0


def test_the_loose_part_is_named_on_the_other_routes(tmp_path):
    # The pier without its foot's dx, staged through a timeline, and the stray node read from a deck.
    m = t_pier("dy dz rx ry rz")
    pl = v.PhaseLoads()
    pl.nodal_force(7, fz=-1e6)
    tl = v.Timeline()
    tl.activate(list(range(1, 7)), [1])
    tl.charg(pl)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(v.Concrete("ec2", 35.0), 0.0, tl)
    assert str(e.value).endswith(f"; {SWEPT}); check for a mechanism / unrestrained DOF"), str(e.value)
    # The path-following drivers refuse the same unstable start by its tangent.
    for run, tail in ((lambda p: p.ruin_load(), "the unloaded structure is already unstable"),
                      (lambda p: p.arc_length_trace(1.0, max_steps=3), "path-following needs a stable start")):
        with pytest.raises(ValueError) as e:
            run(t_pier("dy dz rx ry rz"))
        assert str(e.value).endswith(f"(0 negative pivots; {SWEPT}) \u2014 {tail}"), str(e.value)
    deck = tmp_path / "stray.yaml"
    deck.write_text(textwrap.dedent(f"""\
        option: plane
        materials: [{{id: 1, E: {E!r}, nu: 0.3}}]
        sections: [{{id: 1, kind: constant, props: {{sx: {A!r}, iz: {IZ!r}}}}}]
        nodes: [{{id: 10, x: 0, y: 0, z: 0}}, {{id: 20, x: 4.0, y: 0, z: 0}}, {{id: 30, x: 8.0, y: 1.0, z: 0}}]
        bars: [{{id: 1, n1: 10, n2: 20, section: 1, material: 1}}]
        supports: [{{node: 10, fixed: [dx, dy, rz]}}]
        load_cases: [{{id: 1, loads: [{{type: nodal_force, node: 20, fy: -1000.0}}]}}]
        """))
    with pytest.raises(ValueError) as e:
        v.solve_yaml(str(deck))
    assert str(e.value).endswith("; node 30 is joined by no bar and held by nothing in dx, dy, rz); check for a "
                                 "mechanism / unrestrained DOF"), str(e.value)


def gerber_girder(mm, hold=False):
    """An IPE 300 girder in the plane over two 20 m spans in 5 m bars, hinged at 25 m and 35 m: the piece
    from the first hinge to the end bearing turns about that bearing (nodes 7, 8 drop, 9 rotates).  In N, m
    or N, mm; `hold` props the second hinge."""
    u = 1000.0 if mm else 1.0
    m = v.Model("plane")
    s355 = m.add_material(2.1e11 / u**2, nu=0.3)
    ipe = m.add_section(sx=5.38e-3 * u**2, iz=8.356e-5 * u**4, iy=6.04e-6 * u**4, ix=2.01e-7 * u**4)
    n = [m.add_node(5.0 * k * u, 0, 0) for k in range(9)]
    for k in range(8):
        m.add_bar(n[k], n[k + 1], ipe, s355, rz_or=k in (5, 7))
    m.support(n[0], "dx dy")
    for k in (4, 8) + ((7,) if hold else ()):
        m.support(n[k], "dy")
    m.load_case("p").nodal_force(n[6], fy=-1e5)
    return m


def mast_beside_a_mechanism(bars):
    """A 200 m steel tube mast clamped at its foot, in `bars` bars, beside an IPE 300 beam on two pins whose
    first bar is pinned to the midspan node: that node drops (and its bar turns about the far pin) while the
    mast strains in every motion, however softly its fine bars let it sway."""
    m = v.Model("spatiale")
    s355 = m.add_material(2.1e11, nu=0.3)
    tube = m.add_section(sx=0.0741, ix=0.02714, iy=0.01357, iz=0.01357)
    ipe = m.add_section(sx=5.38e-3, ix=2.01e-7, iy=8.356e-5, iz=6.04e-6)
    n = [m.add_node(0, 0, 200.0 * k / bars) for k in range(bars + 1)]
    for a, b in zip(n, n[1:]):
        m.add_bar(a, b, tube, s355)
    m.support(n[0], "dx dy dz rx ry rz")
    p = [m.add_node(50.0 + 5.0 * k, 0, 0) for k in range(3)]
    m.add_bar(p[0], p[1], ipe, s355, ry_ex=True, rz_ex=True)
    m.add_bar(p[1], p[2], ipe, s355)
    for q in (p[0], p[2]):
        m.support(q, "dx dy dz rx")
    m.support(p[1], "dy")
    m.load_case("w").nodal_force(n[-1], fx=1e4)
    return m


@pytest.mark.parametrize("build,named", [
    # A Gerber girder's suspended piece, the same in N, m and N, mm.
    (lambda: gerber_girder(False), "nodes 7, 8, 9 move together in dy, rz without straining any bar or spring"),
    (lambda: gerber_girder(True), "nodes 7, 8, 9 move together in dy, rz without straining any bar or spring"),
    # The mast's soft sway in 2 m, 0.5 m and 0.2 m bars is not part of the mechanism.
    (lambda: mast_beside_a_mechanism(100), "nodes 102, 103, 104 move together in dz, ry without straining any bar"),
    (lambda: mast_beside_a_mechanism(400), "nodes 402, 403, 404 move together in dz, ry without straining any bar"),
    (lambda: mast_beside_a_mechanism(1000), "nodes 1002, 1003, 1004 move together in dz, ry without straining any bar"),
])
def test_a_mechanism_is_named_by_the_nodes_it_moves_alone(build, named):
    with pytest.raises(ValueError) as e:
        build().solve()
    assert f"; {named}" in str(e.value), str(e.value)


def test_holding_the_named_hinge_makes_the_gerber_girder_solve():
    # Propped at the second hinge, the piece between the hinges spans 10 m simply supported: PL/4 at its middle.
    res = gerber_girder(False, hold=True).solve()
    assert abs(res.bar_force_at(6, "mz", 1.0)) == pytest.approx(1e5 * 10.0 / 4.0, rel=1e-9)
    assert abs(res.bar_force_at(6, "mz", 0.0)) < 1e-6 * 1e5  # the first hinge


@pytest.mark.parametrize("run,prefix", [
    (lambda m: m.buckling_loads(), "buckling analysis failed"),
    (lambda m: m.solve_second_order(), "second-order analysis failed"),
    # The Newton drivers refuse the singular tangent of the unloaded pier.
    (lambda m: m.solve_nonlinear(), "nonlinear analysis failed"),
    (lambda m: m.solve_material_nl(), "material-NL analysis failed"),
])
def test_the_loose_part_is_named_by_the_other_analyses(run, prefix):
    with pytest.raises(ValueError) as e:
        run(t_pier("dy dz rx ry rz"))
    assert str(e.value).startswith(prefix) and f"; {SWEPT})" in str(e.value), str(e.value)


def test_a_legacy_deck_that_forgot_every_dx_is_named():
    from converted_scripts import PORTAL_FRAME, run_script
    deck = ("TITRE 'Portique'\n" + PORTAL_FRAME.replace("APPUI 1 DX DY RZ", "APPUI 1 DY RZ")
            .replace("APPUI 4 DX DY", "APPUI 4 DY") + "CHARG 1 'roof'\nBARRE 2 UNI FY -5000\nFIN\n")
    with pytest.raises(ValueError) as e:
        run_script(v.import_rk5(deck))
    assert str(e.value).endswith(f"; {SWEPT}); check for a mechanism / unrestrained DOF"), str(e.value)
