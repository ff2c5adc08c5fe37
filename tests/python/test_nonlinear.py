"""Model.solve_nonlinear and NonlinearResults: the elastica under a tip
moment, the residual trace, the exact refusal and failure texts, the result
queries, an untouched model after a failure, Ctrl-C between iterations and
results that do not depend on the number of worker threads."""
import math
import os
import re
import signal
import threading

import pytest

import vantelorix as vx
import members
from worker_runs import stdout_by_worker_count

E = 2.1e8
# A stocky section (EA L^2 / EI = 10); real members are in
# test_corot_cantilevers.py.
IZ = 1.0


def cantilever(n=20, L=10.0, option="spatiale"):
    return members.cantilever(L, n, dict(E=E, nu=0.3), dict(sx=0.1, ix=2.0, iy=1.0, iz=IZ), option,
                              clamp=members.CLAMP["spatiale"])


def test_elastica_under_a_tip_moment():
    L, theta = 10.0, 1.5
    m, nodes, bars, _, _ = cantilever(L=L, option="plane")
    m.load_case("M").nodal_force(nodes[-1], mz=theta * E * IZ / L)
    r = m.solve_nonlinear(substeps=3)
    tip = nodes[-1]
    assert r.node_disp(tip, "dx") == pytest.approx(L * math.sin(theta) / theta - L, abs=1e-3 * L)
    assert r.node_disp(tip, "dy") == pytest.approx(L * (1 - math.cos(theta)) / theta, abs=1e-3 * L)
    assert r.node_disp(tip, "rz") == pytest.approx(theta, abs=1e-3 * theta)
    assert r.node_disp(tip, "DX") == r.node_disp(tip, "dx")
    assert r.reaction(nodes[0], "rz") == pytest.approx(-theta * E * IZ / L, rel=1e-9)
    assert r.iterations >= 3
    assert len(r.residual_trace) == r.iterations + 3
    # Pure bending: no axial force, equal end rotations about z in every bar.
    f = r.bar_force_local(bars[0])
    assert len(f) == 12 and abs(f[6]) < 1e-6 * theta * E * IZ / L
    deformations = r.bar_deformations()
    assert [d[0] for d in deformations] == bars
    ubar, s1x, s1y, s1z, s2x, s2y, s2z = deformations[5][1]
    assert s1z == pytest.approx(-s2z, rel=1e-9) and s2z == pytest.approx(math.sin(theta / 40), rel=1e-3)


def test_zero_load_and_the_returned_copies():
    m, nodes, bars, _, _ = cantilever(n=3)
    m.load_case("empty")
    r = m.solve_nonlinear(substeps=4)
    assert r.iterations == 0
    assert r.residual_trace == [0.0] * 4
    trace = r.residual_trace
    trace.append(1.0)
    assert r.residual_trace == [0.0] * 4
    assert r.bar_force_local(bars[1]) == [0.0] * 12


def loaded(m, nodes):
    m.load_case("P").nodal_force(nodes[-1], fy=-5.0)
    return m


def with_bar(fn):
    def build():
        m, nodes, bars, sec, mat = cantilever(n=3)
        fn(m, nodes, bars, sec, mat)
        return m
    return build


NOT_CONVERGED = re.compile(
    r"nonlinear analysis failed: corot Newton: no convergence in substep 1/1 after 1 iterations "
    r"\(residual \d\.\d{3}e-?\d+ > tol \d\.\d{3}e-?\d+\); try more substeps")
# The residual met its bound after the one iteration allowed, the energy did not.
ENERGY_NOT_CONVERGED = re.compile(
    r"nonlinear analysis failed: corot Newton: no convergence in substep 1/1 after 1 iterations "
    r"\(Newton energy \|du \. r\| (\d\.\d{3}e-?\d+) > tol (\d\.\d{3}e-?\d+); the residual (\d\.\d{3}e-?\d+) met "
    r"its tol (\d\.\d{3}e-?\d+)\); try more substeps")
PREFIX = "nonlinear analysis failed: "


def case_count(k):
    def build():
        m, nodes, *_ = cantilever(n=3)
        for i in range(k):
            m.load_case(f"c{i}").nodal_force(nodes[-1], fy=-1.0)
        return m
    return build


def support(method, *args, **kw):
    def edit(m, nodes, bars, sec, mat):
        getattr(m, method)(nodes[-1], *args, **kw)
        loaded(m, nodes)
    return with_bar(edit)


def var_section(m, nodes, bars, sec, mat):
    station = {"sx": 0.01, "ix": 2e-5, "iy": 1e-5, "iz": 1e-5}
    var = m.add_section_var_lin(station, station, "y")
    m.add_bar(nodes[1], nodes[3], var, mat)
    loaded(m, nodes)


def cable(m, nodes, bars, sec, mat):
    m.add_cable_element(nodes[0], nodes[3], 10.0, 1e5)
    loaded(m, nodes)


def bar_load(m, nodes, bars, sec, mat):
    lc = m.load_case("P")
    lc.nodal_force(nodes[-1], fy=-5.0)
    lc.bar_uniform(bars[0], wy=-1.0)


def free_node(m, nodes, bars, sec, mat):
    lonely = m.add_node(0.0, 5.0, 0.0)
    m.support(lonely, "dx dy dz rx ry")
    loaded(m, nodes)


def bar_model():
    m, nodes, *_ = cantilever(n=3)
    return loaded(m, nodes)


def light_load():
    # Light enough that one step meets the residual test on the forces (the
    # bending stretches the bar by the square of the load): the energy test
    # is what fails.
    m, nodes, *_ = cantilever(n=6)
    m.load_case("P").nodal_force(nodes[-1], fy=-1e-4)
    return m


def big_load():
    m, nodes, *_ = cantilever(n=6)
    m.load_case("P").nodal_force(nodes[-1], fy=-40.0)
    return m


# (what, model builder, keyword arguments, expected text or pattern)
REFUSALS = [
    ("no load case", case_count(0), {},
     "co-rotational analysis is nonlinear: exactly one load case is required (got 0; no superposition)"),
    ("two load cases", case_count(2), {},
     "co-rotational analysis is nonlinear: exactly one load case is required (got 2; no superposition)"),
    ("cable", with_bar(cable), {},
     "model carries cable elements, which the co-rotational analysis does not take: cables are analysed by solve_cable_static"),
    ("variable section", with_bar(var_section), {},
     "bar 4 has a variable (VAR) section: the co-rotational analysis takes prismatic bars only"),
    ("elastic support", support("elastic_support", kz=1e3), {},
     "support at node 4: elastic (diagonal) support — the co-rotational analysis takes rigid supports only"),
    ("unilateral support", support("unilateral_support", "dz"), {},
     "support at node 4: DECOL unilateral support — the co-rotational analysis takes rigid supports only"),
    ("coupled elastic support", support("elastic_full_support", [1.0] + [0.0] * 20), {},
     "support at node 4: coupled elastic support — the co-rotational analysis takes rigid supports only"),
    ("turned support", support("support", "dz", rot_alpha=0.3), {},
     "support at node 4: ROT support frame (rot_alpha) — the co-rotational analysis takes rigid supports only"),
    ("bar load", with_bar(bar_load), {},
     "load class BarUniform is not supported by the co-rotational analysis (nodal forces only: the fixed-end forces of a load along a bar would have to turn with the element)"),
    ("free node", with_bar(free_node), {},
     "node 5 component 5 is free but no bar attaches to it — the tangent would be structurally singular; block it "
     "with a support"),
    ("options in order", bar_model, dict(max_iterations=0, substeps=0, max_backtracks=0),
     "bad nonlinear options: max_iterations must be >= 1"),
    ("substeps", bar_model, dict(substeps=0, max_backtracks=0, tol_rel=0.0), "bad nonlinear options: substeps must be >= 1"),
    ("backtracks", bar_model, dict(max_backtracks=0, tol_rel=-1.0), "bad nonlinear options: max_backtracks must be >= 1"),
    ("tol_rel", bar_model, dict(tol_rel=math.inf, tol_abs=-1.0), "bad nonlinear options: tol_rel must be finite and > 0"),
    ("tol_abs", bar_model, dict(tol_abs=math.nan, tol_energy_rel=0.0),
     "bad nonlinear options: tol_abs must be finite and >= 0"),
    ("tol_energy_rel", bar_model, dict(tol_energy_rel=0.0, tol_energy_abs=-1.0),
     "bad nonlinear options: tol_energy_rel must be finite and > 0"),
    ("tol_energy_abs", bar_model, dict(tol_energy_abs=math.inf),
     "bad nonlinear options: tol_energy_abs must be finite and >= 0"),
    ("Newton budget", big_load, dict(max_iterations=1), NOT_CONVERGED),
    ("energy test", light_load, dict(max_iterations=1), ENERGY_NOT_CONVERGED),
]


@pytest.mark.parametrize("what, build, kwargs, text", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals_and_failures_read_exactly(what, build, kwargs, text, model_text):
    m = build()
    before = model_text(m)
    with pytest.raises(ValueError) as e:
        m.solve_nonlinear(**kwargs)
    if isinstance(text, str):
        assert str(e.value) == PREFIX + text
    else:
        match = text.fullmatch(str(e.value))
        assert match, str(e.value)
        # Each test's value and bound: the failed one above its bound, the
        # passed one within it.
        if text is ENERGY_NOT_CONVERGED:
            energy, energy_tol, residual, tol = map(float, match.groups())
            assert energy > energy_tol and residual <= tol
    assert model_text(m) == before


def test_query_errors_and_argument_conversion():
    m, nodes, bars, _, _ = cantilever(n=2)
    loaded(m, nodes)
    r = m.solve_nonlinear()
    for call, text in [
        (lambda: r.node_disp(nodes[1], "ux"), "unknown DOF 'ux'"),
        (lambda: r.reaction(99, "dy"), "unknown node 99"),
        (lambda: r.node_disp(99, "dy"), "unknown node 99"),
        (lambda: r.bar_force_local(-4), "unknown bar -4"),
    ]:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    # The DOF name is parsed before the node is looked up.
    with pytest.raises(ValueError, match=r"^unknown DOF 'qq'$"):
        r.node_disp(99, "QQ")
    with pytest.raises(OverflowError) as e:
        m.solve_nonlinear(max_iterations=-1)
    assert "while processing 'max_iterations'" in getattr(e.value, "__notes__", [])[-1]
    with pytest.raises(TypeError):
        vx.NonlinearResults()


@pytest.mark.serial
def test_ctrl_c_stops_between_iterations_and_leaves_the_model(model_text):
    # A long run (many bars, many substeps) interrupted by SIGINT from another thread.
    m, nodes, *_ = cantilever(n=400)
    moment = 1.2 * E * IZ / 10.0
    m.load_case("M").nodal_force(nodes[-1], mz=moment)
    before = model_text(m)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            m.solve_nonlinear(substeps=100000, tol_abs=1e-6 * moment)
    finally:
        timer.cancel()
    assert model_text(m) == before


SCRIPT = """
import test_nonlinear as t
m, nodes, *_ = t.cantilever(n=12)
lc = m.load_case("P")
lc.nodal_force(nodes[-1], fy=-30.0, fz=12.0, mx=4.0)
lc.nodal_force(nodes[6], fx=8.0, my=-3.0)
r = m.solve_nonlinear(substeps=2)
print([r.node_disp(n, d).hex() for n in nodes for d in ("dx", "dy", "dz", "rx", "ry", "rz")])
print([x.hex() for x in r.residual_trace])
print([[x.hex() for x in r.bar_force_local(b)] for b in range(1, 13)])
"""


def test_same_bits_for_any_worker_count():
    one, eight = stdout_by_worker_count(SCRIPT, [1, 8])
    assert one == eight and one.count("\n") == 3


# (A full turn in 18 steps: with the bowing of each bar under its axial
# force, 16 steps of 22.5 degrees leave one step, where the coil closes
# past three quarters of a turn, short of its 30 Newton iterations.)
@pytest.mark.parametrize("turns, substeps", [(0.5, 4), (1.0, 18)])
def test_end_moment_rolls_the_cantilever_past_pi(turns, substeps):
    """An end moment 2 pi turns EI / L bends the cantilever to a radius
    L / (2 pi turns): nodes pass pi on their complement rotation vectors, and
    a full turn brings the tip back to the clamp (within the error of 18
    degrees per bar)."""
    L, n = 10.0, 20
    m, nodes, bars, _, _ = cantilever(n=n, L=L, option="plane")
    theta = 2 * math.pi * turns
    m.load_case("M").nodal_force(nodes[-1], mz=theta * E * IZ / L)
    r = m.solve_nonlinear(substeps=substeps)
    for i in range(1, n + 1):
        phi = theta * i / n   # the exact turn of node i on the circle
        x = L / theta * math.sin(phi) - L * i / n
        y = L / theta * (1 - math.cos(phi))
        assert r.node_disp(nodes[i], "dx") == pytest.approx(x, abs=0.02 * L)
        assert r.node_disp(nodes[i], "dy") == pytest.approx(y, abs=0.02 * L)
        rz = r.node_disp(nodes[i], "rz")
        assert abs(rz) <= math.pi + 0.25
        # The same rotation as phi: equal modulo a full turn.
        assert math.remainder(rz - phi, 2 * math.pi) == pytest.approx(0.0, abs=0.02 * theta)
    assert r.reaction(nodes[0], "rz") == pytest.approx(-theta * E * IZ / L, rel=1e-9)
    assert abs(r.bar_force_local(bars[n // 2])[6]) < 1e-6 * theta * E * IZ / L


# The same cantilever (10 m, PL^2/EI = 3) built in N and m, in N and mm, and
# in N and mm at national-grid coordinates.
UNIT_SYSTEMS = [("N.m", 1.0, (0.0, 0.0)), ("N.mm", 1e3, (0.0, 0.0)), ("N.mm at grid", 1e3, (6.5e8, 6.8e9))]


def cantilever_in(unit, origin, n=10):
    length, e, inertia, area = 10.0 * unit, 2.1e11 / unit ** 2, 1e-4 * unit ** 4, 1e-2 * unit ** 2
    m = vx.Model()
    mat = m.add_material(E=e, nu=0.3)
    sec = m.add_section(sx=area, ix=2 * inertia, iy=inertia, iz=inertia)
    nodes = [m.add_node(origin[0] + length * i / n, origin[1], 0.0) for i in range(n + 1)]
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.load_case("P").nodal_force(nodes[-1], fy=-3 * e * inertia / length ** 2)
    return m, nodes[-1], length


@pytest.mark.parametrize("tol_rel, substeps", [(1e-10, 1), (1e-5, 1), (1e-5, 10), (1e-3, 1), (1e-3, 10),
                                               (1e-3, 2000)])
def test_tolerance_means_the_same_in_every_unit_system_and_place(tol_rel, substeps):
    """Forces are measured against forces and moments against moments, a
    load level is accepted only after a step of its own, and the rounding
    floor of an entry comes from that entry's terms: the tip deflection at a
    given tol_rel (energy test out of the way) is within tol_rel of the
    tight answer, and the same in N.m, N.mm and N.mm far from the origin.
    (Before, in N.mm the moments set the force bound and whole load levels
    passed without a step: 84 % low at 1e-3 with 10 substeps.)"""
    m, tip, length = cantilever_in(1.0, (0.0, 0.0))
    tight = -m.solve_nonlinear(substeps=10).node_disp(tip, "dy") / length
    assert tight == pytest.approx(0.60325, rel=2.5e-3)   # the elastica at PL^2/EI = 3, within 10 bars' error
    answers = []
    for _, unit, origin in UNIT_SYSTEMS:
        m, tip, length = cantilever_in(unit, origin)
        r = m.solve_nonlinear(tol_rel=tol_rel, substeps=substeps, tol_energy_rel=0.5)
        answers.append(-r.node_disp(tip, "dy") / length)
        assert r.iterations >= substeps
    for w in answers:
        assert abs(w - tight) <= tol_rel * tight
        assert w == pytest.approx(answers[0], rel=1e-9)


# A clamped portal, 8 m columns and a 20 m beam on 0.5 m joint zones (rigid
# offsets), held out of its plane, under two column loads at a share of its
# sway buckling load with a side force of 1 % of them.
def clamped_portal(per_column, share=None, p_cr=None):
    m = vx.Model()
    mat = m.add_material(E=2.1e11, nu=0.3)
    col = m.add_section(sx=1.5e-2, ix=2e-6, iy=1.2e-4, iz=3.0e-4)
    beam = m.add_section(sx=2.0e-2, ix=3e-6, iy=2e-4, iz=6.0e-4)
    base = [m.add_node(0, 0, 0), m.add_node(20.0, 0, 0)]
    top = [m.add_node(0, 0, 8.0), m.add_node(20.0, 0, 8.0)]
    for foot, head in zip(base, top):
        x = 0.0 if foot == base[0] else 20.0
        chain = [foot] + [m.add_node(x, 0, 8.0 * i / per_column) for i in range(1, per_column)] + [head]
        for a, b in zip(chain, chain[1:]):
            m.add_bar(a, b, col, mat)
    deck = [top[0]] + [m.add_node(0.5 + 19.0 * i / 8, 0, 8.0) for i in range(1, 8)] + [top[1]]
    for k, (a, b) in enumerate(zip(deck, deck[1:])):
        m.add_bar(a, b, beam, mat, ecc_or=[0.5, 0, 0] if k == 0 else None, ecc_ex=[-0.5, 0, 0] if k == 7 else None)
    for n in base:
        m.support(n, "dx dy dz rx ry rz")
    for n in top:
        m.support(n, "dy")
    lc = m.load_case()
    if share is None:
        for n in top:
            lc.nodal_force(n, fz=-1.0)
    else:
        for n in top:
            lc.nodal_force(n, fz=-share * p_cr)
        lc.nodal_force(top[0], fx=0.02 * share * p_cr)
    return m, top[0]


@pytest.fixture(scope="module")
def portal_sway():
    p_cr = clamped_portal(32)[0].buckling_loads(0)[0]
    out = {}
    for share in (0.3, 0.6, 0.8, 0.9):
        for n in (4, 32):
            m, head = clamped_portal(n, share, p_cr)
            out[share, n, "corot"] = m.solve_nonlinear(substeps=10, max_iterations=50).node_disp(head, "dx")
            out[share, n, "p-delta"] = m.solve_second_order(0).results().node_disp(head, "dx")
    return out


@pytest.mark.parametrize("share, mesh_tol, p_delta_tol", [(0.3, 1e-4, 1e-3), (0.6, 5e-4, 2e-3),
                                                          (0.8, 1e-3, 5e-3), (0.9, 5e-3, 3e-2)])
def test_a_compressed_member_in_few_bars_sways_as_its_fine_mesh(portal_sway, share, mesh_tol, p_delta_tol):
    """Each bar bends about its chord under its axial force: 4 bars per
    column sway as 32 do (they were 10 % short at 0.8 of the buckling load
    while the bars bent as if unloaded), and as the P-Delta analysis of the
    same mesh, which parts from the large-displacement path only near the
    buckling load."""
    coarse, fine = portal_sway[share, 4, "corot"], portal_sway[share, 32, "corot"]
    assert coarse == pytest.approx(fine, rel=mesh_tol)
    assert portal_sway[share, 4, "p-delta"] == pytest.approx(coarse, rel=p_delta_tol)
    assert portal_sway[share, 32, "p-delta"] == pytest.approx(fine, rel=p_delta_tol)
