"""Linear buckling, the critical-multiplier bisection and lateral-torsional
buckling from Python: multipliers of random small frames against an
independent numpy pencil, mode layout, the bisection against the eigen solve,
the error forms of each method, LtbResult and its repr."""
import math
import random

import pytest

import vantelorix as v
import members
import oracle_buckling as ob
import oracle_frame as of
from worker_runs import stdout_by_worker_count

E, NU = 3.0e10, 0.2


# Force and length units as multiples of N and m.
UNITS = {"N.m": (1.0, 1.0), "kN.m": (1e-3, 1.0), "N.mm": (1.0, 1e3)}


def random_frame(seed, weighed=False, units="N.m"):
    """A one-bay, two-storey spatial frame with jittered nodes, random
    sections and a gravity-plus-sway case; both the model and its oracle.
    `weighed`: concrete members drawn either way at random under a skew
    self weight as well, so that the axial force varies along every bar."""
    rng = random.Random(seed)
    flips = random.Random(seed + 1000)
    fu, lu = UNITS[units]
    e, rho = E * fu / lu ** 2, (2500.0 * fu / lu ** 3 if weighed else None)
    m = v.Model()
    fr = of.Frame()
    mat = m.add_material(e, nu=NU, rho=rho) if weighed else m.add_material(e, nu=NU)
    fr.materials[mat] = (e, NU, rho)
    secs = []
    for _ in range(2):
        a, iy, iz, ix = 0.05 + 0.1 * rng.random(), 1e-4 * (1 + rng.random()), 1e-4 * (1 + rng.random()), 2e-4
        a, iy, iz, ix = a * lu ** 2, iy * lu ** 4, iz * lu ** 4, ix * lu ** 4
        s = m.add_section(sx=a, ix=ix, iy=iy, iz=iz)
        fr.sections[s] = dict(A=a, J=ix, Iy=iy, Iz=iz)
        secs.append(s)
    pts = {}
    for level in range(3):
        for (x, y) in ((0, 0), (5, 0), (5, 4), (0, 4)):
            jx, jy = (0.3 * rng.uniform(-1, 1), 0.3 * rng.uniform(-1, 1)) if level else (0.0, 0.0)
            p = ((x + jx) * lu, (y + jy) * lu, 3.0 * level * lu)
            nid = m.add_node(*p)
            fr.nodes[nid] = p
            pts[(level, x, y)] = nid
    corners = ((0, 0), (5, 0), (5, 4), (0, 4))

    def bar(a, b, s):
        if weighed and flips.random() < 0.5:
            a, b = b, a
        bid = m.add_bar(a, b, s, mat)
        fr.bars.append(dict(id=bid, n1=a, n2=b, section=s, material=mat))

    for level in range(2):
        for c in corners:
            bar(pts[(level, *c)], pts[(level + 1, *c)], secs[0])
        for i in range(4):
            bar(pts[(level + 1, *corners[i])], pts[(level + 1, *corners[(i + 1) % 4])], secs[1])
    for c in corners:
        m.support(pts[(0, *c)], "dx dy dz rx ry rz")
        fr.blocked[pts[(0, *c)]] = set(range(6))
    lc = m.load_case("gravity")
    loads = []
    for c in corners:
        f = [fu * rng.uniform(-1e4, 1e4), fu * rng.uniform(-1e4, 1e4), -fu * 1e6 * (1 + rng.random()), 0, 0, 0]
        lc.nodal_force(pts[(2, *c)], *f)
        loads.append(("nodal", pts[(2, *c)], f))
    if weighed:
        lc.self_weight(gx=2.0, gy=-1.5, gz=-9.81)
        loads.append(("self_weight", [2.0, -1.5, -9.81]))
    return m, fr, loads


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_multipliers_of_random_frames_match_an_independent_pencil(seed):
    m, fr, loads = random_frame(seed)
    ours = m.buckling_loads(0)
    ref = ob.buckling_multipliers(fr, loads)
    assert len(ours) == len(ref)
    for a, b in zip(ours, ref):
        assert a == pytest.approx(b, rel=1e-8)
    # The bisection finds the first one, with or without an explicit None.
    lam = m.buckling_lambda_bisection(0)
    assert lam == pytest.approx(ours[0], rel=1e-10)
    assert m.buckling_lambda_bisection(0, None) == lam


@pytest.mark.parametrize("units", list(UNITS))
@pytest.mark.parametrize("seed", [4, 5])
def test_self_weight_multipliers_of_frames_drawn_either_way_match_the_pencil(seed, units):
    """Columns and beams under their own (skew) weight carry an axial force
    that varies along them: every bar's geometric stiffness takes the mean
    of its end values, whichever way it was drawn and in any unit system."""
    m, fr, loads = random_frame(seed, weighed=True, units=units)
    ours = m.buckling_loads(0)
    ref = ob.buckling_multipliers(fr, loads)
    assert len(ours) == len(ref)
    for a, b in zip(ours, ref):
        assert a == pytest.approx(b, rel=1e-8)
    assert ours[0] == pytest.approx(random_frame(seed, weighed=True)[0].buckling_loads(0)[0], rel=1e-9)
    assert m.buckling_lambda_bisection(0) == pytest.approx(ours[0], rel=1e-10)


def test_modes_layout_unit_crest_and_two_state_shift():
    m, _, loads = random_frame(4)
    modes = m.buckling_modes()
    factors = m.buckling_loads()
    assert [md.factor for md in modes] == pytest.approx(factors, rel=1e-10)
    n_nodes = 12
    for md in modes[:5]:
        s = md.shape
        assert len(s) == 6 * n_nodes
        assert max(abs(x) for x in s) == 1.0 and 1.0 in s
        assert all(x == 0.0 for x in s[:24])  # the four clamped base nodes come first
        assert md.warping_admitted is False
        s.append(99.0)
        assert len(md.shape) == 6 * n_nodes  # getters copy
    # A case locked in against itself: every multiplier less one (the case
    # scaled so that its first multiplier is 4).
    quarter = m.load_case("quarter")
    for _, node, f in loads:
        quarter.nodal_force(node, *[x * factors[0] / 4 for x in f])
    one = m.buckling_loads(1)
    two = m.buckling_modes_two_state(1, 1)
    assert one[0] == pytest.approx(4.0, rel=1e-10)
    assert [md.factor for md in two[:5]] == pytest.approx([f - 1.0 for f in one[:5]], rel=1e-8)


def test_a_pull_does_not_buckle():
    m = v.Model("plane")
    mat = m.add_material(2.1e11)
    sec = m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=2e-5)
    nodes = [m.add_node(0.0, 1.5 * k, 0.0) for k in range(5)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy rz")
    m.load_case("pull").nodal_force(nodes[-1], fy=1e5, fx=1e3)
    assert m.buckling_loads() == []
    assert m.buckling_modes_two_state(0, 0) == []
    with pytest.raises(ValueError) as e:
        m.buckling_lambda_bisection()
    assert str(e.value) == (
        "lambda-bisection failed: lambda-bisection: no inertia flip below lambda_max = 1.000e12 — this load "
        "direction does not buckle (e.g. an all-tension variable state)")


def test_error_forms_of_the_buckling_methods():
    m, _, _ = random_frame(5)
    n = m.add_node(20.0, 0.0, 0.0)
    m.support(n, "dx dy dz rx ry rz")
    m.add_cable_element(1, n, 25.0, 1e8)
    rejection = ("model carries cable elements, which the linear buckling pencil (K, KG) cannot represent (an exact "
                 "catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need a cable-aware geometric stiffness on a converged solve_cable_static state")
    with pytest.raises(ValueError) as e:
        m.buckling_loads()
    assert str(e.value) == "buckling analysis failed: " + rejection
    with pytest.raises(ValueError) as e:
        m.buckling_modes()
    assert str(e.value) == rejection
    m2, _, _ = random_frame(6)
    with pytest.raises(ValueError) as e:
        m2.buckling_modes_two_state(0, 7)
    assert str(e.value) == "assembly error: unsupported: buckling: variable load case 7 out of range"
    with pytest.raises(ValueError) as e:
        m2.buckling_lambda_bisection(0, 9)
    assert str(e.value) == "lambda-bisection failed: second-order: constant load case 9 out of range (model has 1)"
    with pytest.raises(ValueError, match=r"^a case index must be >= 0 \(got -1\)") as e:
        m2.buckling_modes(-1)
    assert "while processing 'ref_case'" in str(e.value.__notes__)


def ltb_member(n_bars=2, tip="dy dz rx", axis=(1.0, 0.0, 0.0), root="dx dy dz rx"):
    m = v.Model()
    mat = m.add_material(2.1e11, nu=0.3)
    sec = m.add_section(sx=5e-3, ix=2e-7, iy=1.2e-5, iz=2.3e-4)
    m.add_warping_section(sec, 3e-7)
    nodes = [m.add_node(*(8.0 * i / n_bars * a for a in axis)) for i in range(n_bars + 1)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], root)
    if tip:
        m.support(nodes[-1], tip)
    lc = m.load_case()
    lc.nodal_force(nodes[0], mz=1e4)
    lc.nodal_force(nodes[-1], mz=-1e4)
    return m, bars


def test_lateral_torsional_buckling_of_a_member_and_the_reference_case():
    m, bars = ltb_member(2)
    r = m.lateral_torsional_buckling(bars)
    g = 2.1e11 / 2.6
    ref = v.ltb_critical_uniform_moment(2.1e11 * 1.2e-5, g * 2e-7, 2.1e11 * 3e-7, 0.0, 8.0, 80)
    assert r.critical_multiplier * 1e4 == pytest.approx(ref.mcr, rel=1e-9)
    assert r.mcr == r.critical_multiplier and ref.mcr == ref.critical_multiplier
    assert len(r.mode) == 4 * 81 and r.warping_admitted is True
    assert repr(ref) == f"LtbResult(critical_multiplier={ref.mcr:.6e}, n_dof=324, warping_admitted=true)".replace(
        "e+0", "e").replace("e+", "e")
    # The closed form at beta_x = 0, approached as the elements grow.
    ei, gj, eiw, L = 2.1e11 * 1.2e-5, g * 2e-7, 2.1e11 * 3e-7, 8.0
    exact = math.pi / L * math.sqrt(ei * gj) * math.sqrt(1 + math.pi ** 2 * eiw / (L * L * gj))
    assert v.ltb_critical_uniform_moment(ei, gj, eiw, 0.0, L).mcr == pytest.approx(exact, rel=1e-3)
    with pytest.raises(ValueError) as e:
        v.ltb_critical_uniform_moment(ei, gj, eiw, 0.0, L, 0)
    assert str(e.value) == "LTB analysis failed: assembly error: unsupported: LTB: n_elem must be >= 1"
    with pytest.raises(ValueError) as e:
        m.lateral_torsional_buckling([])
    assert str(e.value) == "LTB analysis failed: assembly error: unsupported: LTB: the member has no bars"
    with pytest.raises(TypeError) as e:
        m.lateral_torsional_buckling("12")
    assert "while processing 'member_bars'" in str(e.value.__notes__)


# (member axis, root support, tip support, the end refused and what it lacks);
# the member bends about its local z (iz > iy), so its lateral direction is
# its local z, global Z for a horizontal member.
LTB_ENDS = [
    ((1, 0, 0), "dx dy dz rx ry rz", None, 3, "its lateral displacement nor its twist"),
    ((1, 0, 0), "dx dy dz rx ry rz", "dx", 3, "its lateral displacement nor its twist"),
    ((1, 0, 0), "dx dy dz rx", "dy dz", 3, "its twist"),
    ((1, 0, 0), "dx dy dz rx", "dy rx", 3, "its lateral displacement"),
    ((1, 0, 0), "dx dy rx", "dy dz rx", 1, "its lateral displacement"),
    ((0, 1, 0), "dx dy dz rx", "dx dz rx", 1, "its twist"),
]


@pytest.mark.parametrize("axis, root, tip, node, lacks", LTB_ENDS)
def test_ltb_refuses_an_end_that_is_not_a_fork(axis, root, tip, node, lacks):
    """A cantilever tip, or a token support there, is not silently made a
    fork (that would overstate Mcr)."""
    m, bars = ltb_member(2, tip=tip, axis=axis, root=root)
    with pytest.raises(ValueError) as e:
        m.lateral_torsional_buckling(bars)
    assert str(e.value) == (
        f"LTB analysis failed: assembly error: unsupported: LTB: member end node {node} does not restrain {lacks} "
        "\u2014 the reduced model has fork supports (lateral displacement and twist held by rigid supports at both "
        "member ends); a free or partly held end, such as a cantilever tip, is not supported")


@pytest.mark.parametrize("axis, root, tip", [((0, 1, 0), "dx dy dz ry", "dx dz ry"),
                                             ((1, 0, 0), "dx dy dz rx ry", "dy dz rx ry")])
def test_ltb_of_a_fork_member_along_any_axis_is_the_closed_form(axis, root, tip):
    """Forks held along the member's own lateral axis and twist: the same Mcr
    whichever global axis the member follows; ends that also hold the lateral
    rotation are held as forks (warping and lateral rotation free, on the safe
    side)."""
    m, bars = ltb_member(2, tip=tip, axis=axis, root=root)
    g = 2.1e11 / 2.6
    ei, gj, eiw, L = 2.1e11 * 1.2e-5, g * 2e-7, 2.1e11 * 3e-7, 8.0
    exact = math.pi / L * math.sqrt(ei * gj) * math.sqrt(1 + math.pi ** 2 * eiw / (L * L * gj))
    r = m.lateral_torsional_buckling(bars)
    assert r.critical_multiplier * 1e4 == pytest.approx(exact, rel=2e-3)


# A fork-supported 12 m girder (an IPE 300 about its strong axis) under one
# point load at 0.4 L or a uniform load on [0.2 L, 0.7 L], cut into bars.
GIRDER = dict(L=12.0, E=2.1e11, NU=0.3, SX=5.38e-3, IX=2.0e-7, IY=6.04e-6, IZ=8.36e-5, IW=1.26e-7)


def girder(n_bars, load, node_at=None):
    g = GIRDER
    m = v.Model()
    mat = m.add_material(g["E"], nu=g["NU"])
    sec = m.add_section(sx=g["SX"], ix=g["IX"], iy=g["IY"], iz=g["IZ"])
    m.add_warping_section(sec, g["IW"])
    xs = sorted({round(g["L"] * i / n_bars, 12) for i in range(n_bars + 1)} | ({node_at} if node_at else set()))
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    load(m.load_case(), xs, nodes, bars)
    return m, bars


def point_in_bar(lc, xs, nodes, bars, at=0.4 * GIRDER["L"]):
    k = max(i for i in range(len(bars)) if xs[i] <= at + 1e-12)
    lc.bar_concentrated(bars[k], (at - xs[k]) / (xs[k + 1] - xs[k]), fy=-1e4)


def point_at_node(lc, xs, nodes, bars, at=0.4 * GIRDER["L"]):
    lc.nodal_force(nodes[min(range(len(xs)), key=lambda i: abs(xs[i] - at))], fy=-1e4)


def partial(lc, xs, nodes, bars, lo=0.2 * GIRDER["L"], hi=0.7 * GIRDER["L"], q=-1e4 / GIRDER["L"]):
    for k, b in enumerate(bars):
        a, c = max(xs[k], lo), min(xs[k + 1], hi)
        if c > a:
            span = xs[k + 1] - xs[k]
            lc.bar_linear(b, wy1=q, wy2=q, x1=(a - xs[k]) / span, x2=(c - xs[k]) / span)


def uniform(lc, xs, nodes, bars, q=-1e4 / GIRDER["L"]):
    for b in bars:
        lc.bar_uniform(b, wy=q)


def vlasov_multiplier(moment, n=200):
    """An own Vlasov member under a major-axis moment M(x) alone, fork ends:
    the beam-column oracle below without axial force."""
    return beam_column(moment, 0.0, n=n)


@pytest.fixture(scope="module")
def girder_oracles():
    L, P = GIRDER["L"], 1e4
    a, lo, hi, q = 0.4 * L, 0.2 * L, 0.7 * L, 1e4 / L
    r1 = q * (hi - lo) * (L - (lo + hi) / 2) / L

    def point(x):
        return P * (L - a) * x / L if x <= a else P * a * (L - x) / L

    def spread(x):
        c = min(max(x, lo), hi)
        return r1 * x - q * (c - lo) * (x - (lo + c) / 2)

    return {"point": vlasov_multiplier(point), "partial": vlasov_multiplier(spread),
            "uniform": vlasov_multiplier(lambda x: q * x * (L - x) / 2)}


@pytest.mark.parametrize("label, n_bars, load, tol", [
    ("point load inside 1 bar", 1, point_in_bar, 1e-6),
    ("point load inside 2 bars", 2, point_in_bar, 1e-6),
    ("point load inside 4 bars", 4, point_in_bar, 1e-6),
    ("point load at the origin of a bar of 5", 5, point_in_bar, 1e-6),
    ("point load inside 7 bars", 7, point_in_bar, 1e-6),
    ("point load inside 10 bars", 10, point_in_bar, 1e-6),
    # A distributed load bends the moment inside each element (read as a
    # chord, the girder was 4.6e-4 high on 1 bar under a uniform load).
    ("partial load on 1 bar", 1, partial, 1e-6),
    ("partial load on 2 bars", 2, partial, 1e-6),
    ("partial load on 3 bars", 3, partial, 1e-6),
    ("partial load on 4 bars", 4, partial, 1e-6),
    ("partial load on 80 bars", 80, partial, 1e-6),
    ("uniform load on 1 bar", 1, uniform, 1e-6),
    ("uniform load on 3 bars", 3, uniform, 1e-6),
])
def test_ltb_reads_the_moment_a_load_makes_inside_a_bar(girder_oracles, label, n_bars, load, tol):
    """The moment diagram of a load inside a bar kinks (point load) or bends
    (partial load) where the load acts: the multiplier does not depend on
    how the girder is cut, and equals that of an own Vlasov member."""
    m, bars = girder(n_bars, load)
    r = m.lateral_torsional_buckling(bars)
    ref = girder_oracles[load.__name__ if load in (partial, uniform) else "point"]
    assert r.critical_multiplier == pytest.approx(ref, rel=tol), label
    assert len(r.mode) == 4 * (40 * n_bars + 1 if n_bars <= 8 else 321) and max(r.mode) == 1.0


def test_ltb_of_a_point_load_equals_the_same_load_at_a_node(girder_oracles):
    m, bars = girder(4, point_at_node, node_at=0.4 * GIRDER["L"])
    nodal = m.lateral_torsional_buckling(bars).critical_multiplier
    assert nodal == pytest.approx(girder_oracles["point"], rel=1e-6)
    for n_bars in (1, 3, 80):   # 80 bars: about 320 elements over the member, each bar by its length
        m, bars = girder(n_bars, point_in_bar)
        assert m.lateral_torsional_buckling(bars).critical_multiplier == pytest.approx(nodal, rel=1e-6)


def test_results_do_not_depend_on_the_worker_count():
    script = (
        "import test_stability as t\n"
        "m, _, _ = t.random_frame(7)\n"
        "print([x.hex() for x in m.buckling_loads()])\n"
        "print([x.hex() for md in m.buckling_modes()[:3] for x in md.shape])\n"
        "print(m.buckling_lambda_bisection().hex())\n"
        "r = m.solve_second_order(0).results()\n"
        "print([r.node_disp(n, d).hex() for n in range(1, 13) for d in ('dx', 'dy', 'dz')])\n"
    )
    one, eight = stdout_by_worker_count(script, [1, 8])
    assert one == eight


# A 30 m steel tube pylon, 1.2 m across and 25 mm thick, under its own weight.
PYLON_H, PYLON_D, PYLON_T, STEEL_E, STEEL_RHO = 30.0, 1.2, 0.025, 2.1e11, 7850.0


def pylon(n, drawn_up):
    d_in = PYLON_D - 2 * PYLON_T
    area = math.pi * (PYLON_D ** 2 - d_in ** 2) / 4
    inertia = math.pi * (PYLON_D ** 4 - d_in ** 4) / 64
    built = members.pylon(PYLON_H, n, dict(E=STEEL_E, nu=0.3, rho=STEEL_RHO),
                          dict(sx=area, ix=2 * inertia, iy=inertia, iz=inertia), drawn_up)
    built.model.load_case("own weight").self_weight(gx=0.0, gy=0.0, gz=-9.81)
    return built.model, area, inertia


@pytest.mark.parametrize("n, below", [(10, 0.006), (30, 0.0006)])
def test_self_weight_buckling_is_greenhills_whichever_way_the_bars_are_drawn(n, below):
    """The axial force of a member under its own weight grows down the
    member: each bar's geometric stiffness takes its mean, so the drawing
    direction does not matter and the load converges to Greenhill's
    q L^3 = 7.837 EI from below as 1/n^2."""
    up, area, inertia = pylon(n, True)
    down, _, _ = pylon(n, False)
    greenhill = 7.837 * STEEL_E * inertia / PYLON_H ** 3 / (STEEL_RHO * 9.81 * area)
    lam_up, lam_down = up.buckling_loads()[0], down.buckling_loads()[0]
    assert lam_up == pytest.approx(lam_down, rel=1e-12)
    assert 0.0 < 1.0 - lam_up / greenhill < below
    for m in (up, down):
        # The bisection on the inertia of K - lambda KG reads the same field.
        assert m.buckling_lambda_bisection(lambda_tol_rel=1e-10) == pytest.approx(lam_up, rel=1e-8)


# ---- lateral-torsional buckling under axial force -----------------------------------------------------
# The IPE 300 girder on forks with an axial force P (compression positive) at its sliding end: the
# reduced member's geometric matrix carries the coupling M v'' phi and P (v'^2 + i0^2 phi'^2).

def beam_column(moment, compression, section=GIRDER, n=160):
    """An own Vlasov member under a major-axis moment M(x) and a compression P (or P(x)), both scaled by the
    multiplier: Hermite cubics for v and phi, fork ends, K against M v'' phi + P (v'^2 + i0^2 phi'^2) with
    i0^2 = (Iy + Iz) / A; the smallest positive multiplier."""
    import numpy as np
    import scipy.linalg
    g = section
    L, ei, eiw, gj = g["L"], g["E"] * g["IY"], g["E"] * g["IW"], g["E"] / (2 * (1 + g["NU"])) * g["IX"]
    i0 = (g["IY"] + g["IZ"]) / g["SX"]
    h, nd = L / n, 4 * (n + 1)
    K, Gm = np.zeros((nd, nd)), np.zeros((nd, nd))
    pts, wts = np.polynomial.legendre.leggauss(6)
    bend, tors = [0, 1, 4, 5], [2, 3, 6, 7]
    for e in range(n):
        ke, ge = np.zeros((8, 8)), np.zeros((8, 8))
        for t, w in zip(pts, wts):
            s, dx = (t + 1) / 2, w / 2 * h
            f0 = np.array([1 - 3 * s * s + 2 * s ** 3, h * (s - 2 * s * s + s ** 3), 3 * s * s - 2 * s ** 3,
                           h * (s ** 3 - s * s)])
            f1 = np.array([(6 * s * s - 6 * s) / h, 1 - 4 * s + 3 * s * s, (6 * s - 6 * s * s) / h, 3 * s * s - 2 * s])
            f2 = np.array([(12 * s - 6) / h ** 2, (6 * s - 4) / h, (6 - 12 * s) / h ** 2, (6 * s - 2) / h])
            ke[np.ix_(bend, bend)] += ei * np.outer(f2, f2) * dx
            ke[np.ix_(tors, tors)] += (eiw * np.outer(f2, f2) + gj * np.outer(f1, f1)) * dx
            c = moment(e * h + s * h) * np.outer(f2, f0) * dx
            ge[np.ix_(bend, tors)] += c
            ge[np.ix_(tors, bend)] += c.T
            p = compression(e * h + s * h) if callable(compression) else compression
            ge[np.ix_(bend, bend)] += p * np.outer(f1, f1) * dx
            ge[np.ix_(tors, tors)] += p * i0 * np.outer(f1, f1) * dx
        K[4 * e:4 * e + 8, 4 * e:4 * e + 8] += ke
        Gm[4 * e:4 * e + 8, 4 * e:4 * e + 8] += ge
    free = [i for i in range(nd) if i not in (0, 2, nd - 4, nd - 2)]
    mu = scipy.linalg.eigh(Gm[np.ix_(free, free)], K[np.ix_(free, free)], eigvals_only=True)
    return 1.0 / mu.max()


def fork_loads(section=GIRDER):
    """Pz (weak-axis Euler load), PT (torsional load) and i0^2 of a fork member."""
    g = section
    L, gj = g["L"], g["E"] / (2 * (1 + g["NU"])) * g["IX"]
    i0 = (g["IY"] + g["IZ"]) / g["SX"]
    pz = math.pi ** 2 * g["E"] * g["IY"] / L ** 2
    pt = (gj + math.pi ** 2 * g["E"] * g["IW"] / L ** 2) / i0
    return pz, pt, i0


def closed_form_multiplier(m0, p0, section=GIRDER):
    """Trahair's fork beam-column, M^2 = i0^2 (Pz - P)(PT - P), with M = lam m0 and P = lam p0: the smallest
    positive root of lam^2 (m0^2 - i0^2 p0^2) + lam i0^2 p0 (Pz + PT) - i0^2 Pz PT = 0."""
    pz, pt, i0 = fork_loads(section)
    a, b, c = m0 ** 2 - i0 * p0 ** 2, i0 * p0 * (pz + pt), -i0 * pz * pt
    if a == 0.0:
        return -c / b
    roots = [(-b + s * math.sqrt(b * b - 4 * a * c)) / (2 * a) for s in (1.0, -1.0)]
    return min(r for r in roots if r > 0)


def beam_column_member(n_bars, shape, m0, p0, section=GIRDER):
    """The girder on forks in `n_bars` bars, compressed by p0 at its sliding end, with the major-axis moment
    peaking near m0: end moments m0 and psi m0 ("psi=1", "psi=0", "psi=-1"), a uniform load, or a point load
    at 0.4 L inside a bar."""
    g = section
    m = v.Model()
    mat = m.add_material(g["E"], nu=g["NU"])
    sec = m.add_section(sx=g["SX"], ix=g["IX"], iy=g["IY"], iz=g["IZ"])
    m.add_warping_section(sec, g["IW"])
    L = g["L"]
    xs = [L * i / n_bars for i in range(n_bars + 1)]
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    lc = m.load_case()
    if p0:
        lc.nodal_force(nodes[-1], fx=-p0)
    if shape.startswith("psi"):
        psi = float(shape[4:])
        lc.nodal_force(nodes[0], mz=m0)
        lc.nodal_force(nodes[-1], mz=-psi * m0)
        moment = lambda x: m0 * (1 - x / L) + psi * m0 * x / L
    elif shape == "uniform":
        q = 8 * m0 / L ** 2
        for b in bars:
            lc.bar_uniform(b, wy=-q)
        moment = lambda x: q * x * (L - x) / 2
    else:
        a, f = 0.4 * L, m0 / (0.24 * L)
        k = max(i for i in range(n_bars) if xs[i] <= a + 1e-12)
        lc.bar_concentrated(bars[k], (a - xs[k]) / (xs[k + 1] - xs[k]), fy=-f)
        moment = lambda x: f * (L - a) * x / L if x <= a else f * a * (L - x) / L
    return m, bars, moment


# P/Pz at the reference state, with the moment the closed form pairs with it for psi = 1 (so that the
# multiplier of a uniform moment is 1); tension below zero.
RATIOS = [-0.3, 0.0, 0.5, 0.9]
SHAPES = ["psi=1", "psi=0", "psi=-1", "uniform", "point"]


def reference_state(ratio, section=GIRDER):
    pz, pt, i0 = fork_loads(section)
    p0 = ratio * pz
    return math.sqrt(i0 * (pz - p0) * (pt - p0)), p0


@pytest.mark.parametrize("n_bars", [4, 40])
@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("ratio", RATIOS)
def test_ltb_of_a_beam_column_is_the_closed_form_and_own_elements(ratio, shape, n_bars):
    """The axial force's lateral bending term P v'^2 enters with the Wagner term: a fork member under moment
    and compression (or tension) equals Trahair's closed form under a uniform moment and own Vlasov elements
    under any moment; without it an IPE 300 under 10 kN m and 20 kN read 3.81 against 2.51, and under
    tension 38 % low."""
    m0, p0 = reference_state(ratio)
    m, bars, moment = beam_column_member(n_bars, shape, m0, p0)
    got = m.lateral_torsional_buckling(bars).critical_multiplier
    assert got == pytest.approx(beam_column(moment, p0), rel=1e-6)
    if shape == "psi=1":
        assert got == pytest.approx(1.0, rel=1e-6)
        assert got == pytest.approx(closed_form_multiplier(m0, p0), rel=1e-6)


# A short member of a section with little torsional stiffness buckles in torsion first.
TORSIONAL = dict(GIRDER, L=3.0, IX=2.0e-8, IW=1.26e-9)


@pytest.mark.parametrize("section", [GIRDER, TORSIONAL], ids=["flexural", "torsional"])
def test_ltb_under_compression_alone_is_the_lower_of_the_flexural_and_torsional_loads(section):
    """Pure compression: min(Pz, PT), 86.9 kN for the 12 m IPE 300 (it read PT = 1,078 kN); pure tension
    does not buckle."""
    pz, pt, _ = fork_loads(section)
    m, bars, _ = beam_column_member(4, "psi=1", 0.0, 1e3, section)
    got = m.lateral_torsional_buckling(bars).critical_multiplier * 1e3
    assert got == pytest.approx(min(pz, pt), rel=1e-6)
    assert (pz < pt) == (section is GIRDER)
    m, bars, _ = beam_column_member(4, "psi=1", 0.0, -1e3, section)
    with pytest.raises(ValueError, match="no positive critical multiplier"):
        m.lateral_torsional_buckling(bars)


# An HEB 300 over 8 m, its weak axis the bars' local y.
HEB = dict(L=8.0, E=2.1e11, NU=0.3, SX=1.491e-2, IX=1.855e-6, IY=8.563e-5, IZ=2.517e-4, IW=1.688e-6)
UNITS = {"N.m": (1.0, 1.0), "kN.m": (1e-3, 1.0), "N.mm": (1.0, 1e3)}


def fork_member(unit, along, n_bars, m0, axial, far=0.0, section=HEB):
    """The fork member in `unit`, drawn from (far, -far) along `along` (+X, +Y or -X), under end moments
    m0 and -m0 and `axial`: ("end", P) a compression P at the sliding end, ("spread", q) an axial load q
    per metre along the bars towards the held end."""
    g, (fo, le) = section, UNITS[unit]
    m = v.Model()
    mat = m.add_material(g["E"] * fo / le ** 2, nu=g["NU"])
    sec = m.add_section(sx=g["SX"] * le ** 2, ix=g["IX"] * le ** 4, iy=g["IY"] * le ** 4, iz=g["IZ"] * le ** 4)
    m.add_warping_section(sec, g["IW"] * le ** 6)
    dx, dy = {"+X": (1, 0), "+Y": (0, 1), "-X": (-1, 0)}[along]
    nodes = [m.add_node((far + dx * g["L"] * k / n_bars) * le, (-far + dy * g["L"] * k / n_bars) * le, 3.0 * le)
             for k in range(n_bars + 1)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    push, side, twist = ("dx", "dy", "rx") if dx else ("dy", "dx", "ry")
    m.support(nodes[0], f"{push} {side} dz {twist}")
    m.support(nodes[-1], f"{side} dz {twist}")
    lc = m.load_case()
    kind, p = axial
    if kind == "end" and p:
        lc.nodal_force(nodes[-1], **{"f" + push[1]: -p * fo * (dx + dy)})
    if kind == "spread":
        for b in bars:
            lc.bar_uniform(b, wx=-p * fo / le)
    lc.nodal_force(nodes[0], mz=m0 * fo * le)
    lc.nodal_force(nodes[-1], mz=-m0 * fo * le)
    return m, bars


@pytest.mark.parametrize("along, far", [("+X", 0.0), ("+Y", 1e4), ("-X", 1e4)])
@pytest.mark.parametrize("unit", list(UNITS))
def test_beam_column_ltb_reads_the_same_in_any_unit_bearing_and_place(unit, along, far):
    """Trahair's fork beam-column, half the uniform moment at P = 0.3 Pz, in N m, kN m and N mm, along X, Y
    and backwards, 10 km from the origin."""
    pz, pt, i0 = fork_loads(HEB)
    p0 = 0.3 * pz
    m0 = 0.5 * math.sqrt(i0 * (pz - p0) * (pt - p0))
    m, bars = fork_member(unit, along, 4, m0, ("end", p0), far)
    got = m.lateral_torsional_buckling(bars).critical_multiplier
    assert got == pytest.approx(closed_form_multiplier(m0, p0, HEB), rel=1e-6)


@pytest.mark.parametrize("n_bars", [1, 3])
@pytest.mark.parametrize("q, m0", [(1e5, 0.0), (1e5, 2e5), (-1e5, 2e5)], ids=["column", "compressed", "stretched"])
def test_ltb_under_an_axial_load_spread_along_the_member_does_not_depend_on_its_bars(q, m0, n_bars):
    """An axial load along the bars makes the axial force vary within each: it is integrated as it varies,
    not at each element's middle (one bar read the column 1.1e-4 above own elements, three bars 1.2e-5). The
    column alone is the pinned strut under a uniform axial load, q L = 18.57 EI / L^2."""
    L = HEB["L"]
    m, bars = fork_member("N.m", "+X", n_bars, m0, ("spread", q))
    got = m.lateral_torsional_buckling(bars).critical_multiplier
    assert got == pytest.approx(beam_column(lambda x: m0, lambda x: q * (L - x), HEB, n=200), rel=1e-6)
    if not m0:
        assert got * q * L / (HEB["E"] * HEB["IY"] / L ** 2) == pytest.approx(18.569, abs=1e-3)


# ---- struts with both ends released -------------------------------------------------------------------
# A 10 m pin-ended strut, EI = 2.1e7 N m^2 (Euler load 2.07 MN), drawn as one bar whose end rotations are
# released: the bar has no bending DOF of its own, so no matrix on the nodes holds its buckling.

STRUT_L, STRUT_E, STRUT_I = 10.0, 2.1e11, 1.0e-4


def strut(option, n_bars, push=1.0, released=True):
    m = v.Model(option)
    mat = m.add_material(STRUT_E, nu=0.3)
    sec = m.add_section(sx=8e-3, ix=2e-4, iy=STRUT_I, iz=STRUT_I)
    nodes = [m.add_node(STRUT_L * k / n_bars, 0.0, 0.0) for k in range(n_bars + 1)]
    pins = {"plane": dict(rz_or=True, rz_ex=True), "spatiale": dict(ry_or=True, ry_ex=True)}
    bars = []
    for k, (a, b) in enumerate(zip(nodes, nodes[1:])):
        ends = pins[option] if released else {}
        # Cut into bars, the strut keeps its pins at its two ends only.
        if n_bars > 1:
            ends = {key: flag for key, flag in ends.items() if key.endswith("_or") == (k == 0)
                    and (k == 0 or k == n_bars - 1)}
        bars.append(m.add_bar(a, b, sec, mat, **ends))
    # The pins free the bar ends, not the nodes: the supports hold the nodes' rotations.
    if option == "plane":
        m.support(nodes[0], "dx dy rz")
        m.support(nodes[-1], "dy rz")
    else:
        m.support(nodes[0], "dx dy dz rx ry rz")
        m.support(nodes[-1], "dy dz ry rz")
    m.load_case().nodal_force(nodes[-1], fx=-push)
    return m, bars


@pytest.mark.parametrize("option, axis", [("plane", "z"), ("spatiale", "y")])
def test_a_compressed_strut_released_at_both_ends_is_refused_by_name(option, axis):
    """It read [] (the answer for all in tension) though it buckles at pi^2 EI / L^2; every route that forms
    the pencil refuses it, naming the bar; cut into two bars it buckles within 1.5 % of Euler's load."""
    m, (bar,) = strut(option, 1)
    what = (rf"buckling: bar {bar} is compressed \(N = -1[.0-9]*\) with both end rotations about its local "
            rf"{axis} axis released: .*cut it into two bars")
    for call in (m.buckling_loads, m.buckling_modes, lambda: m.buckling_modes_two_state(0, 0),
                 m.buckling_lambda_bisection):
        with pytest.raises(ValueError, match=what):
            call()
    euler = math.pi ** 2 * STRUT_E * STRUT_I / STRUT_L ** 2
    two, _ = strut(option, 2)
    assert 1.0 < two.buckling_loads()[0] / euler < 1.015
    assert two.buckling_lambda_bisection() == pytest.approx(two.buckling_loads()[0], rel=1e-8)


def test_a_released_strut_in_tension_still_reads_all_in_tension():
    m, _ = strut("plane", 1, push=-1.0)
    assert m.buckling_loads() == [] and m.buckling_modes() == []


# A braced portal in a plane model: HEB 300 columns 5 m high, 6 m apart, under 100 kN each and a 1 kN push,
# braced by a diagonal pinned at both ends (A 6.6e-3 m2), drawn as one bar or as eight.
def braced_portal(brace_i, n_brace, unit):
    fo, le = UNITS[unit]
    m = v.Model("plane")
    mat = m.add_material(2.1e11 * fo / le ** 2, nu=0.3)
    col = m.add_section(sx=1.491e-2 * le ** 2, ix=1.855e-6 * le ** 4, iy=8.563e-5 * le ** 4, iz=1.94e-5 * le ** 4)
    br = m.add_section(sx=6.6e-3 * le ** 2, ix=2 * brace_i * le ** 4, iy=brace_i * le ** 4, iz=brace_i * le ** 4)
    a, b, c, d = [m.add_node(x * le, y * le, 0.0) for x, y in ((0, 0), (6, 0), (0, 5), (6, 5))]
    for p, q in ((a, c), (b, d), (c, d)):
        m.add_bar(p, q, col, mat)
    chain = [c] + [m.add_node(6 * k / n_brace * le, (5 - 5 * k / n_brace) * le, 0.0) for k in range(1, n_brace)] + [b]
    brace = [m.add_bar(p, q, br, mat, rz_or=k == 0, rz_ex=k == n_brace - 1)
             for k, (p, q) in enumerate(zip(chain, chain[1:]))]
    for n in (a, b):
        m.support(n, "dx dy rz")
    lc = m.load_case()
    lc.nodal_force(c, fx=1e3 * fo, fy=-1e5 * fo)
    lc.nodal_force(d, fy=-1e5 * fo)
    m.load_case().nodal_force(c, fx=1e3 * fo)
    return m, brace


@pytest.mark.parametrize("unit", ["kN.m", "N.mm"])
@pytest.mark.parametrize("share", [0.98, 1.02])
def test_a_pinned_brace_is_refused_exactly_when_its_own_buckling_comes_first(share, unit):
    """The brace's own multiplier pi^2 EI / (L^2 |N|) at `share` of the portal's first mode: below it, every
    route refuses the one-bar brace by id (drawn in eight bars the first mode is the brace's own); above it,
    each answers as the eight-bar drawing, one state or two."""
    stocky, (bar,) = braced_portal(3.6e-5, 1, unit)
    fo, le = UNITS[unit]
    n = -stocky.solve().bar_force_at(bar, "N", 0.5) / fo
    portal = stocky.buckling_loads()[0]
    lb2 = 61.0
    brace_i = share * portal * n * lb2 / (math.pi ** 2 * 2.1e11)
    one, (bar,) = braced_portal(brace_i, 1, unit)
    eight, _ = braced_portal(brace_i, 8, unit)
    routes = [lambda s: s.buckling_loads()[0], lambda s: s.buckling_modes_two_state(1, 0)[0].factor,
              lambda s: s.buckling_lambda_bisection(0, 1)]
    if share < 1:
        assert eight.buckling_loads()[0] == pytest.approx(share * portal, rel=1e-4)
        for route in routes:
            with pytest.raises(ValueError, match=rf"bar {bar} is compressed .*cut it into two bars"):
                route(one)
    else:
        for route in routes:
            assert route(one) == pytest.approx(route(eight), rel=1e-9)
