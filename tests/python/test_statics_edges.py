"""Linear statics at its edges: the self weight of haunched bars, mechanisms the load does not excite, loads
beyond the range of numbers, stage loads on what does not stand yet, fine meshes, struck props and bars clamped at
both ends."""
import numpy as np
import oracle_frame as of
import pytest
from scipy.integrate import quad

import vantelorix as vx
from worker_runs import stdout_by_worker_count

RHO_STEEL, G = 7850.0, 9.81


@pytest.mark.parametrize("a_end, a_mid", [(0.05, 0.01), (0.1, 0.01), (0.0105, 0.01)])
def test_haunched_self_weight_is_rho_g_times_the_sections_own_area(a_end, a_mid):
    """add_section_var_para makes 1/A a parabola: its weight is rho g times the integral of that area."""
    m = vx.Model("plane")
    mat = m.add_material(E=2.1e11, nu=0.3, rho=RHO_STEEL)
    props = lambda a: dict(sx=a, ix=1e-4, iy=1e-4, iz=40 * a * a)  # noqa: E731
    sec = m.add_section_var_para(props(a_end), props(a_mid), props(a_end))
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(10.0, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy")
    m.support(b, "dy")
    m.load_case().self_weight(gy=-G)
    res = m.solve()
    r0, rm = 1.0 / a_end, 1.0 / a_mid
    area = lambda x: 1.0 / (r0 + 4.0 * (rm - r0) * x * (1.0 - x))  # noqa: E731
    weight = RHO_STEEL * G * 10.0 * quad(area, 0.0, 1.0, epsabs=1e-16, epsrel=1e-13)[0]
    assert res.reaction(a, "dy") + res.reaction(b, "dy") == pytest.approx(weight, rel=1e-12)
    # Symmetric: each support carries half, and the shear at the ends says the same.
    assert res.reaction(a, "dy") == pytest.approx(weight / 2, rel=1e-12)
    assert res.bar_force_at(bar, "Ty", 0.0) == pytest.approx(-weight / 2, rel=1e-12)


RHO_CONCRETE, E_CONCRETE = 2500.0, 3.5e10
WEB, H_MID, SPAN = 0.4, 0.8, 20.0  # a concrete web 0.4 m wide, 0.8 m deep at mid-span, over 20 m


def web(a):
    """A rectangular web of area a: its inertia a^3 / (12 b^2)."""
    return dict(sx=a, ix=1e-3, iy=1e-3, iz=a**3 / (12.0 * WEB * WEB))


def gauss(a, b, panels=200, order=16):
    """Composite Gauss-Legendre nodes and weights on [a, b] (broadcast over the arrays a, b)."""
    t, w = np.polynomial.legendre.leggauss(order)
    u = (np.arange(panels)[:, None] + (t[None, :] + 1.0) / 2.0).ravel() / panels
    wu = np.tile(w / 2.0, panels) / panels
    a, b = np.asarray(a, float)[..., None], np.asarray(b, float)[..., None]
    return a + (b - a) * u, (b - a) * wu


def haunch_stations(ratio):
    """A deep haunch of `ratio` times the mid-span area at the origin, half as deep at the extremity."""
    a_mid = WEB * H_MID
    return [web(ratio * a_mid), web(a_mid), web((1.0 + ratio) / 2.0 * a_mid)]


def haunch_oracle(ratio, clamped, x):
    """-M', M and v at the abscissae x (m) of a haunched web under its own weight, by direct quadrature of
    w(x) = rho g A(x) with EI(x), both from the three-station law (1/A and 1/I parabolas): M'' = w, EI v'' = M,
    closed by the supports (M = 0 or v' = 0 at the ends, v = 0 there)."""
    stations = haunch_stations(ratio)

    def law(key, s):  # 1/P-parabolic: the reciprocal is the parabola through the three stations
        r0, rm, r1 = (1.0 / st[key] for st in stations)
        t = s / SPAN
        return 1.0 / (r0 + (4.0 * rm - 3.0 * r0 - r1) * t + 2.0 * (r0 + r1 - 2.0 * rm) * t * t)

    q = lambda s: -RHO_CONCRETE * G * law("sx", s)  # noqa: E731  along local y, gravity -Y
    ei = lambda s: E_CONCRETE * law("iz", s)  # noqa: E731

    def first_moments(xs):  # integrals of q and s q over [0, x]
        s, w = gauss(0.0, xs)
        return (w * q(s)).sum(-1), (w * s * q(s)).sum(-1)

    f0L, f1L = first_moments(SPAN)
    r0 = (SPAN * f0L - f1L) / SPAN  # the simply supported beam: M(0) = M(L) = 0

    def m_ss(xs):
        f0, f1 = first_moments(xs)
        return xs * f0 - f1 - xs * r0, f0 - r0

    s, w = gauss(0.0, SPAN)
    m0 = 0.0
    m1 = 0.0
    if clamped:  # end moments making the slope and the deflection at the far end vanish
        ms = m_ss(s)[0] / ei(s)
        lo, hi = (1.0 - s / SPAN) / ei(s), (s / SPAN) / ei(s)
        a = np.array([[w @ lo, w @ hi], [w @ ((SPAN - s) * lo), w @ ((SPAN - s) * hi)]])
        m0, m1 = np.linalg.solve(a, -np.array([w @ ms, w @ ((SPAN - s) * ms)]))

    def moment(xs):
        m, v = m_ss(xs)
        return m + m0 * (1.0 - xs / SPAN) + m1 * xs / SPAN, v + (m1 - m0) / SPAN

    curvature = lambda z: moment(z)[0] / ei(z)  # noqa: E731
    slope0 = 0.0 if clamped else -(w @ ((SPAN - s) * curvature(s))) / SPAN
    out = []
    for xc in x:
        z, wz = gauss(0.0, xc, panels=100)
        dy = wz @ ((xc - z) * curvature(z)) + slope0 * xc
        mz, ty = moment(np.array(xc))
        out.append((-float(ty), float(mz), float(dy)))
    return out


@pytest.mark.parametrize("clamped", [False, True], ids=["simply supported", "clamped"])
@pytest.mark.parametrize("ratio", [5.0, 10.0, 1.05])
def test_haunched_self_weight_along_the_bar_follows_the_area_law(ratio, clamped):
    """Shear, moment and deflection inside a haunched concrete web under its own weight, and the fixed-end
    moments of the clamped one, against direct quadrature of rho g A(x) with the varying EI."""
    m = vx.Model("plane")
    mat = m.add_material(E=E_CONCRETE, nu=0.2, rho=RHO_CONCRETE)
    sec = m.add_section_var_para(*haunch_stations(ratio))
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(SPAN, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy rz" if clamped else "dx dy")
    m.support(b, "dy rz" if clamped else "dy")
    m.load_case().self_weight(gy=-G)
    res = m.solve()
    xis = [0.25, 0.5, 0.75]
    oracle = haunch_oracle(ratio, clamped, [xi * SPAN for xi in xis] + [SPAN])
    for xi, (ty, mz, dy) in zip(xis, oracle):
        assert res.bar_force_at(bar, "Ty", xi) == pytest.approx(ty, rel=1e-9), xi
        assert res.bar_force_at(bar, "Mz", xi) == pytest.approx(mz, rel=1e-9), xi
        assert res.bar_disp_at(bar, "dy", xi) == pytest.approx(dy, rel=1e-9), xi
    if clamped:  # the fixed-end moments come from the bar's own flexibility and weight
        _, m_end, _ = oracle[-1]
        assert res.bar_force_at(bar, "Mz", 1.0) == pytest.approx(m_end, rel=1e-9)
        assert res.reaction(b, "rz") == pytest.approx(m_end, rel=1e-9)


def spine(lateral_spring=None):
    """A 3-node spatial steel beam whose only lateral restraint is a spring at the middle node: the beam can
    turn about the vertical through that node."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=2.1e11, nu=0.3)
    sec = m.add_section(sx=1.16e-2, ix=9.3e-7, iy=2.4e-5, iz=3.9e-4)  # IPE 500-like
    n = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(3)]
    for i in range(2):
        m.add_bar(n[i], n[i + 1], sec, mat)
    m.support(n[0], "dz rx")
    m.support(n[2], "dz")
    m.support(n[1], "dx")
    m.elastic_support(n[1], ky=1e7)
    if lateral_spring is not None:
        m.elastic_support(n[0], ky=lateral_spring)
    return m, n


@pytest.mark.parametrize("loaded", [1, 2])
def test_a_mechanism_is_refused_whether_or_not_the_load_excites_it(loaded):
    m, n = spine()
    m.load_case().nodal_force(n[loaded], fy=-1e4)
    with pytest.raises(ValueError, match="check for a mechanism / unrestrained DOF"):
        m.solve()


@pytest.mark.parametrize("fraction", [1e-6, 1e-9, 1e-11])
def test_a_soft_spring_on_the_same_mode_still_solves(fraction):
    """A lateral spring of a tiny fraction of the bending stiffness 12 EI / L^3 closes the mode."""
    k = fraction * 12 * 2.1e11 * 3.9e-4 / 5.0**3
    m, n = spine(lateral_spring=k)
    m.load_case().nodal_force(n[2], fy=-1e4)
    res = m.solve()
    # The spring at node 1 and the soft one share the load by statics of the rigid turn about node 1, to the
    # rounding of the pivot's displacement: a few ulps of the turn's largest motion, times the pivot's spring...
    r0, r1 = res.reaction(n[0], "dy"), res.reaction(n[1], "dy")
    turn = max(abs(res.node_disp(x, "dy")) for x in n)
    assert r0 + r1 == pytest.approx(1e4, rel=max(1e-6, 4 * np.spacing(turn) * 1e7 / 1e4))
    # ... node 0 pushed as far as the load pulls node 2 (the bending is negligible next to the turn).
    assert r0 == pytest.approx(-1e4, rel=1e-3)


@pytest.mark.parametrize("load, shown", [
    (lambda m, lc, n: lc.nodal_force(n[2], fy=1e308), "1e308"),
    (lambda m, lc, n: lc.nodal_force(n[2], fy=-2e160), "2e160"),
    # Settlements whose forces at the free DOFs, the bars' stiffness times 1e305 m, leave the range of numbers:
    # at the end (infinite) and between two bars, whose moments at the node meet as inf - inf.
    (lambda m, lc, n: lc.support_disp(n[2], dz=-1e305), "inf"),
    (lambda m, lc, n: (m.support(n[1], "dz"), lc.support_disp(n[1], dz=-1e305)), "inf"),
])
def test_a_load_beyond_the_range_of_numbers_is_named_not_blamed_on_the_model(load, shown):
    """A well-restrained cantilever: its load's norm overflows, and the message says so, once per case, after the
    cases that solve."""
    m, n = spine(lateral_spring=1e7)
    m.load_case("fine").nodal_force(n[2], fy=-1e4)
    load(m, m.load_case("huge"), n)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == ("analysis failed: load case 2: the load overflows: its norm |F| exceeds the range of "
                            f"double-precision numbers (largest entry {shown}); give the loads in larger units")


@pytest.mark.parametrize("fraction", [1e-13, 3e-13, 1e-12])
def test_a_spring_too_soft_for_the_bar_forces_to_survive_rounding_is_refused(fraction):
    """The load turns the beam about node 1 by some 1e10 m against the soft spring: the bending the forces are
    read from is lost in the rounding of that motion (reactions off by 2e-4 to 8e-4, where statics gives them
    exactly), so the case is refused rather than answered."""
    k = fraction * 12 * 2.1e11 * 3.9e-4 / 5.0**3
    m, n = spine(lateral_spring=k)
    m.load_case().nodal_force(n[2], fy=-1e4)
    with pytest.raises(ValueError, match="load case 1: .* the model is near-singular .* check for a near-mechanism"):
        m.solve()


def two_bays():
    m = vx.Model("plane")
    mat = m.add_material(E=3.4e10, nu=0.2, rho=2500.0)
    sec = m.add_section(sx=0.5, ix=1e-2, iy=1e-2, iz=0.0417)  # 0.5 x 1 m concrete
    n = [m.add_node(8.0 * i, 0.0, 0.0) for i in range(3)]
    bars = [m.add_bar(n[i], n[i + 1], sec, mat) for i in range(2)]
    m.support(n[0], "dx dy rz")
    m.support(n[2], "dy")
    return m, n, bars


@pytest.mark.parametrize("active, load, what", [
    ((), ("bar_uniform", 1), "inactive bar 1"),  # nothing stands yet: refused, not skipped
    ((2,), ("bar_uniform", 1), "inactive bar 1"),
    ((), ("bar_uniform", 9), "missing bar 9"),
    ((), ("nodal_force", 2), "node 2, which no active bar reaches"),  # an idle node: refused, not dropped
    ((1,), ("nodal_force", 3), "node 3, which no active bar reaches"),
    ((1,), ("nodal_force", 7), "missing node 7"),
])
def test_stage_loads_on_what_does_not_stand_are_refused(active, load, what):
    m, n, bars = two_bays()
    s = vx.Stage()
    if active:
        s.activate_bars(list(active))
        s.activate_supports([1, 3])
    kind, target = load
    if kind == "bar_uniform":
        s.bar_uniform(target, wy=-1e4)
    else:
        s.nodal_force(target, fy=-1e4)
    with pytest.raises(ValueError, match=f"the loads of stage 0 reference {what}$"):
        m.solve_staged_construction([s])


def test_stage_loads_on_the_standing_structure_are_solved():
    m, n, bars = two_bays()
    s0 = vx.Stage()
    s0.activate_bars([1])
    s0.activate_supports([1])
    s0.nodal_force(2, fy=-1e4)
    s1 = vx.Stage()
    s1.activate_bars([2])
    s1.activate_supports([3])
    s1.nodal_force(3, fy=-1e4)
    states = m.solve_staged_construction([s0, s1])
    # The cantilever of stage 0 carries its tip load alone.
    assert states.reaction(1, "dy", 0) == pytest.approx(1e4, rel=1e-12)
    assert states.reaction(1, "dy", 1) + states.reaction(3, "dy", 1) == pytest.approx(2e4, rel=1e-12)


E_STEEL = 2.1e11


def span(option, bars, length=100.0):
    """A simply supported steel span cut into `bars` equal bars along X."""
    m = vx.Model(option)
    mat = m.add_material(E=E_STEEL, nu=0.3)
    sec = m.add_section(sx=0.5, ix=0.1, iy=0.08, iz=0.08)
    nodes = [m.add_node(length * i / bars, 0.0, 0.0) for i in range(bars + 1)]
    ids = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(bars)]
    m.support(nodes[0], "dx dy" if option == "plane" else "dx dy dz rx")
    m.support(nodes[-1], "dy" if option == "plane" else "dy dz")
    return m, nodes, ids


@pytest.mark.parametrize("option", ["plane", "spatiale"])
@pytest.mark.parametrize("bars", [1000, 1500, 3000])
@pytest.mark.parametrize("load", ["uniform", "point"])
def test_a_finely_meshed_span_solves_to_the_closed_form(option, bars, load):
    """The nodal moments of a uniform load cancel on a fine mesh: the load vector is small beside K u, and the
    solve is as accurate as under a point load."""
    L, q, p = 100.0, -2.0e5, -1.0e6
    m, nodes, ids = span(option, bars, L)
    lc = m.load_case()
    if load == "uniform":
        for b in ids:
            lc.bar_uniform(b, wy=q)
    else:
        lc.nodal_force(nodes[bars // 2], fy=p)
    res = m.solve()
    ei = E_STEEL * 0.08
    dy, mz = (5 * q * L**4 / (384 * ei), -q * L**2 / 8) if load == "uniform" else (p * L**3 / (48 * ei), -p * L / 4)
    assert res.node_disp(nodes[bars // 2], "dy") == pytest.approx(dy, rel=1e-6)
    assert res.bar_force_at(ids[bars // 2 - 1], "Mz", 1.0) == pytest.approx(mz, rel=1e-6)


SPAN_CASES = """
import test_statics_edges as t
m, nodes, ids = t.span("plane", 3000)
for k in range(6):                                  # uniform loads, point loads along the span, pulls
    lc = m.load_case()
    if k % 3 == 0:
        for b in ids:
            lc.bar_uniform(b, wy=-1e5 * (k + 1))
    elif k % 3 == 1:
        lc.nodal_force(nodes[300 * k], fy=-1e6)
    else:
        lc.nodal_force(nodes[-1], fx=1e6 * k)
res = m.solve()
for c in range(6):
    print(" ".join(res.node_disp(n, d, c).hex() for n in nodes[::150] for d in ("dx", "dy", "rz")))
"""


def test_cases_corrected_together_keep_their_closed_forms_and_bits_at_any_worker_count():
    """Six cases on a span cut into 3,000 bars: the bending ones lose digits and are corrected together, the
    pulls keep theirs; the same bytes with one worker and with eight, each case on its closed form."""
    one, eight = stdout_by_worker_count(SPAN_CASES, [1, 8])
    assert one == eight
    rows = [[float.fromhex(v) for v in line.split()] for line in one.splitlines()]
    L, ei, ea = 100.0, E_STEEL * 0.08, E_STEEL * 0.5
    xs = [L * i / 3000 for i in range(0, 3001, 150)]
    for k, row in enumerate(rows):
        dx, dy = row[0::3], row[1::3]
        for x, u, v in zip(xs, dx, dy):
            if k % 3 == 0:      # uniform q: the elastic line of a simply supported span
                q = -1e5 * (k + 1)
                want = q * x * (L**3 - 2 * L * x**2 + x**3) / (24 * ei)
                assert v == pytest.approx(want, abs=1e-8 * abs(5 * q * L**4 / (384 * ei)))
                assert u == 0.0
            elif k % 3 == 1:    # point load P at a: the two arms of the elastic line
                a, p = L * 300 * k / 3000, -1e6
                b = L - a
                want = p * b * x * (L**2 - b**2 - x**2) / (6 * ei * L) if x <= a else \
                    p * a * (L - x) * (L**2 - a**2 - (L - x)**2) / (6 * ei * L)
                assert v == pytest.approx(want, abs=1e-8 * abs(p * L**3 / (48 * ei)))
            else:               # a pull N: u = N x / EA, no deflection
                assert u == pytest.approx(1e6 * k * x / ea, rel=1e-12, abs=1e-15)
                assert v == 0.0


def turned_grillage(girders=12, lines=121, turn=0.2):
    """Steel girders 2.5 m apart cut at every cross-girder and 50 mm after it, the cross-girders 1,000 times as
    stiff, on bearings every 10 lines, held at the first, the deck turned in plan: a uniform rise of temperature
    costs it digits."""
    m = vx.Model("spatiale")
    steel = m.add_material(E=E_STEEL, nu=0.3, alpha_temp=1.2e-5)
    stiff = m.add_material(E=E_STEEL * 1e3, nu=0.3, alpha_temp=1.2e-5)
    girder = m.add_section(sx=0.05, ix=0.03, iy=0.02, iz=0.02)
    cross = m.add_section(sx=0.02, ix=0.003, iy=0.002, iz=0.002)
    xs = sorted({2.0 * i for i in range(lines)} | {2.0 * i + 0.05 for i in range(lines - 1)})
    c, s = np.cos(turn), np.sin(turn)
    grid = [[m.add_node(c * x - s * 2.5 * g, s * x + c * 2.5 * g, 0.0) for x in xs] for g in range(girders)]
    bars = [m.add_bar(a, b, girder, steel) for row in grid for a, b in zip(row, row[1:])]
    for g in range(girders - 1):
        bars += [m.add_bar(grid[g][j], grid[g + 1][j], cross, stiff) for j in range(0, len(xs), 2)]
    for row in grid:
        for j in range(0, len(xs), 20):
            m.support(row[j], "dx dy dz" if j == 0 else "dz")
    return m, [n for row in grid for n in row], bars


def bent_span():
    m, nodes, ids = span("plane", 3000)
    return m, nodes, ids


@pytest.mark.parametrize("structure, load", [
    (bent_span, lambda lc, b, k: lc.bar_uniform(b, wy=-1e5 * k)),
    (turned_grillage, lambda lc, b, k: lc.thermal(b, dt=30.0 * k)),
])
def test_a_corrected_case_keeps_its_bits_whichever_cases_are_corrected_beside_it(structure, load):
    """A load that loses digits to the mesh is corrected; its displacements are the same bytes whether the cases
    beside it need no correction (empty ones), are corrected with it (more of the same loads) or are many, so
    that it is corrected alone, in a pair or in a block, first, in the middle or last of its block."""
    def bent(beside):
        m, nodes, ids = structure()
        for k, kind in enumerate(["loaded"] + beside):
            lc = m.load_case()
            if kind == "loaded":
                for b in ids:
                    load(lc, b, 1.0 + 0.1 * k)
        res = m.solve()
        return [res.node_disp(n, d, 0).hex() for n in nodes[::50] for d in ("dx", "dy", "dz", "rx", "ry", "rz")]

    alone = bent(["empty"] * 3)
    for beside in (["loaded", "empty", "empty"], ["empty", "loaded", "loaded", "empty", "loaded", "empty"],
                   ["loaded"] * 20 + ["empty"] * 19):
        assert bent(beside) == alone, beside


@pytest.mark.parametrize("bars, refusal", [
    (8000, None),
    (20000, "the rounding of the displacements leaves the forces of bar \\d+ uncertain by 8.\\d\\de-4 of the largest "
            "force: bar \\d+ is 0.005 long, 3.6e-3 of its section's depth \\(1.386\\); fewer, longer bars carry the "
            "same answer"),
    (30000, "the accuracy steps leave the bars' deformation uncertain by .* of itself: bar \\d+ is 0.003333 long"),
])
def test_a_span_cut_finer_than_the_accuracy_steps_can_carry(bars, refusal):
    """8,000 bars of 12.5 mm: the steps bring the deflection back and every shear holds within 1e-4 of the
    largest; 20,000 of 5 mm: the deflection and moments come back, but a bar this short reads its shear off
    end displacements whose rounding leaves 8e-4 of it unknown, and the case is refused naming such a bar;
    30,000: the steps stall with a quarter of the deformation unknown."""
    L, q = 100.0, -2.0e5
    m, nodes, ids = span("plane", bars, L)
    lc = m.load_case()
    for b in ids:
        lc.bar_uniform(b, wy=q)
    if refusal:
        with pytest.raises(ValueError, match="^analysis failed: load case 1: " + refusal):
            m.solve()
        return
    res = m.solve()
    assert res.node_disp(nodes[bars // 2], "dy") == pytest.approx(5 * q * L**4 / (384 * E_STEEL * 0.08), rel=1e-6)
    assert res.bar_force_at(ids[bars // 2 - 1], "Mz", 1.0) == pytest.approx(-q * L**2 / 8, rel=1e-6)
    for k in range(0, bars, 97):
        x = L * k / bars
        assert res.bar_force_at(ids[k], "Ty", 0.0) == pytest.approx(q * L / 2 - q * x, abs=1e-4 * abs(q) * L / 2)


DECK = dict(E=3.5e10, nu=0.2, A=0.8, J=0.05, I=0.1)
PROP = dict(E=2.1e11, nu=0.3, A=0.01, J=1e-5, I=5e-5)
Q1, Q2 = -5.0e4, -2.0e4


def propped_deck():
    """A 10 m deck on two end supports (dx dy, dy), propped at mid-span by a 4 m vertical strut from a ground
    node: deck nodes 1..5, ground node 6, deck bars 1..4, the prop bar 5."""
    m = vx.Model("plane")
    mats = [m.add_material(E=p["E"], nu=p["nu"]) for p in (DECK, PROP)]
    secs = [m.add_section(sx=p["A"], ix=p["J"], iy=p["I"], iz=p["I"]) for p in (DECK, PROP)]
    deck = [m.add_node(2.5 * i, 0.0, 0.0) for i in range(5)]
    ground = m.add_node(5.0, -4.0, 0.0)
    bars = [m.add_bar(deck[i], deck[i + 1], secs[0], mats[0]) for i in range(4)]
    prop = m.add_bar(ground, deck[2], secs[1], mats[1])
    m.support(deck[0], "dx dy")
    m.support(deck[4], "dy")
    return m, deck, ground, bars, prop


def deck_oracle(with_prop, ground_blocks, q):
    """The deck's end forces under a uniform q on its bars, by the oracle frame."""
    f = of.Frame("plane")
    for i in range(5):
        f.nodes[i + 1] = (2.5 * i, 0.0, 0.0)
    f.nodes[6] = (5.0, -4.0, 0.0)
    for k, p in enumerate((DECK, PROP)):
        f.materials[k + 1] = (p["E"], p["nu"], None)
        f.sections[k + 1] = dict(A=p["A"], J=p["J"], Iy=p["I"], Iz=p["I"])
    for i in range(4):
        f.bars.append(dict(id=i + 1, n1=i + 1, n2=i + 2, section=1, material=1))
    f.blocked = {1: {0, 1}, 5: {1}, 6: set(range(6))}
    if with_prop:
        f.bars.append(dict(id=5, n1=6, n2=3, section=2, material=2))
        f.blocked[6] = ground_blocks
    return of.solve(f, [("uniform", b, [0.0, q, 0.0], "global") for b in range(1, 5)])


GROUND = {"kept pinned": ("dx dy", {0, 1}), "kept fixed": ("dx dy rz", {0, 1, 5}), "released": ("dx dy", {0, 1})}


@pytest.mark.parametrize("ground", list(GROUND))
def test_a_struck_prop_leaves_its_foot_held_in_staged_construction(ground):
    """The prop's foot keeps its support but no bar reaches it: it is held, whatever its support leaves free.
    A struck bar keeps what it carried, so the deck ends with the propped state under Q1 plus the simply
    supported one under Q2."""
    m, deck, g, bars, prop = propped_deck()
    words, blocks = GROUND[ground]
    m.support(g, words)
    cast, strike, load = vx.Stage(), vx.Stage(), vx.Stage()
    cast.activate_bars(bars + [prop])
    cast.activate_supports([deck[0], deck[4], g])
    strike.deactivate_bars([prop])
    if ground == "released":
        strike.deactivate_supports([g])
    for st, q in ((cast, Q1), (load, Q2)):
        for b in bars:
            st.bar_uniform(b, wy=q)
    res = m.solve_staged_construction([cast, strike, load])
    propped, simple = deck_oracle(True, blocks, Q1), deck_oracle(False, blocks, Q2)
    for b in bars:
        for xi in (0.0, 0.5, 1.0):
            for comp in ("N", "Ty", "Mz"):
                want = propped.internal_forces(b, 2.5, xi) + simple.internal_forces(b, 2.5, xi)
                got = res.bar_force_at(b, comp, xi, 2)
                assert got == pytest.approx(want[{"N": 0, "Ty": 1, "Mz": 5}[comp]], rel=1e-9, abs=1e-6), (b, xi)
    want_dy = propped.u[3][1] + simple.u[3][1]
    assert res.node_disp(deck[2], "dy", 2) == pytest.approx(want_dy, rel=1e-9)


@pytest.mark.parametrize("ground", list(GROUND))
def test_a_struck_prop_springs_back_onto_the_deck_in_a_timeline(ground):
    """Striking the prop hands its force back to the deck: the deck ends simply supported under Q1 + Q2."""
    m, deck, g, bars, prop = propped_deck()
    m.support(g, GROUND[ground][0])
    loads = {}
    for q in (Q1, Q2):
        loads[q] = vx.PhaseLoads()
        for b in bars:
            loads[q].bar_uniform(b, wy=q)
    tl = vx.Timeline()
    tl.activate(bars + [prop], [deck[0], deck[4], g])
    tl.charg(loads[Q1])
    tl.deactivate(bars=[prop], supports=[g] if ground == "released" else [])
    tl.charg(loads[Q2])
    res = m.solve_phasage(vx.Concrete("ec2", 30.0), 0.0, tl).results()
    simple = deck_oracle(False, set(), Q1 + Q2)
    for b in bars:
        for xi in (0.0, 0.5, 1.0):
            want = simple.internal_forces(b, 2.5, xi)
            assert res.bar_force_at(b, "Mz", xi) == pytest.approx(want[5], rel=1e-9, abs=1e-6)
            assert res.bar_force_at(b, "Ty", xi) == pytest.approx(want[1], rel=1e-9, abs=1e-6)
    assert res.node_disp(deck[2], "dy") == pytest.approx(simple.u[3][1], rel=1e-9)
    # the foot carries no new load: a nodal force there is refused as in staged construction
    idle = vx.PhaseLoads()
    idle.nodal_force(g, fy=-1e4)
    tl.charg(idle)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(vx.Concrete("ec2", 30.0), 0.0, tl)
    assert str(e.value).endswith(f"the phasage increment loads reference node {g}, which no active bar reaches")
    stages = [vx.Stage(), vx.Stage()]
    stages[0].activate_bars(bars)
    stages[0].activate_supports([deck[0], deck[4], g])
    stages[1].nodal_force(g, fy=-1e4)
    with pytest.raises(ValueError) as e:
        m.solve_staged_construction(stages)
    assert str(e.value).endswith(f"the loads of stage 1 reference node {g}, which no active bar reaches")


ALPHA, H = 1.2e-5, 0.5


def clamped_bar(option="plane"):
    """A 6 m steel bar clamped at both ends: its supports leave no DOF free."""
    m = vx.Model(option)
    mat = m.add_material(E=E_STEEL, nu=0.3, alpha_temp=ALPHA)
    sec = m.add_section(sx=0.02, ix=1e-4, iy=3e-4, iz=4e-4)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(6.0, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat)
    for n in (a, b):
        m.support(n, "dx dy rz" if option == "plane" else "dx dy dz rx ry rz")
    return m, a, b, bar


@pytest.mark.parametrize("option", ["plane", "spatiale"])
def test_a_bar_clamped_at_both_ends_gives_its_fixed_end_forces(option):
    L, q, p, at, dt, grad = 6.0, -3.0e4, -8.0e4, 0.3, 25.0, 40.0
    m, a, b, bar = clamped_bar(option)
    m.load_case().bar_uniform(bar, wy=q)
    m.load_case().bar_concentrated(bar, at, fy=p)
    m.load_case().thermal(bar, dt=dt)
    m.load_case().thermal(bar, gy=grad)
    res = m.solve()
    ei, ea = E_STEEL * 4e-4, E_STEEL * 0.02
    # uniform: q L / 2 and q L^2 / 12 at each end, q L^2 / 24 at mid-span
    assert res.reaction(a, "dy", 0) == pytest.approx(-q * L / 2, rel=1e-12)
    assert res.reaction(a, "rz", 0) == pytest.approx(-q * L**2 / 12, rel=1e-12)
    assert res.reaction(b, "rz", 0) == pytest.approx(q * L**2 / 12, rel=1e-12)
    assert res.bar_force_at(bar, "Mz", 0.5, 0) == pytest.approx(-q * L**2 / 24, rel=1e-12)
    assert res.bar_force_at(bar, "Mz", 0.0, 0) == pytest.approx(q * L**2 / 12, rel=1e-12)
    # point load at a L from the origin: -P a b^2 / L^2, P b^2 (3a + b) / L^3
    x1, x2 = at * L, (1 - at) * L
    assert res.reaction(a, "dy", 1) == pytest.approx(-p * x2**2 * (3 * x1 + x2) / L**3, rel=1e-12)
    assert res.reaction(a, "rz", 1) == pytest.approx(-p * x1 * x2**2 / L**2, rel=1e-12)
    assert res.reaction(b, "rz", 1) == pytest.approx(p * x1**2 * x2 / L**2, rel=1e-12)
    assert res.bar_force_at(bar, "Mz", at, 1) == pytest.approx(-2 * p * x1**2 * x2**2 / L**3, rel=1e-12)
    # uniform heating: the bar is held at its length, N = -E A alpha dT
    assert res.bar_force_at(bar, "N", 0.5, 2) == pytest.approx(-ea * ALPHA * dt, rel=1e-12)
    assert res.reaction(a, "dx", 2) == pytest.approx(ea * ALPHA * dt, rel=1e-12)  # the wall pushes back
    # a gradient: the bar is held straight, a constant moment E I alpha dT/dy and no shear
    for xi in (0.0, 0.4, 1.0):
        assert abs(res.bar_force_at(bar, "Mz", xi, 3)) == pytest.approx(ei * ALPHA * grad, rel=1e-12)
        assert res.bar_force_at(bar, "Ty", xi, 3) == pytest.approx(0.0, abs=1e-9 * ei * ALPHA * grad)
    assert res.reaction(a, "rz", 3) == pytest.approx(-res.reaction(b, "rz", 3), rel=1e-12)
    for case in range(4):
        assert all(res.node_disp(n, d, case) == 0.0 for n in (a, b) for d in ("dx", "dy", "rz"))


def test_a_clamped_strip_in_stages_and_on_a_timeline():
    L, q = 6.0, -3.0e4
    m, a, b, bar = clamped_bar()
    stage = vx.Stage()
    stage.activate_bars([bar])
    stage.activate_supports([a, b])
    stage.bar_uniform(bar, wy=q)
    staged = m.solve_staged_construction([stage])
    loads = vx.PhaseLoads()
    loads.bar_uniform(bar, wy=q)
    tl = vx.Timeline()
    tl.activate([bar], [a, b])
    tl.charg(loads)
    timeline = m.solve_phasage(vx.Concrete("ec2", 30.0), 0.0, tl).results()
    for res in (staged, timeline):
        assert res.reaction(a, "dy", 0) == pytest.approx(-q * L / 2, rel=1e-12)
        assert res.reaction(b, "rz", 0) == pytest.approx(q * L**2 / 12, rel=1e-12)
        assert res.bar_force_at(bar, "Mz", 0.5, 0) == pytest.approx(-q * L**2 / 24, rel=1e-12)
