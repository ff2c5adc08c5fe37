"""Internal forces and displacements read between the ends of a bar against
closed forms: point, partial and trapezoidal loads, an end moment, imposed
curvatures (a thermal gradient), dislocations and a release, each read on a span
modelled as one bar and as eight bars; a beam on an elastic bed; combinations."""
import numpy as np
import pytest
from scipy.integrate import quad

import vantelorix as vx
import members

E, NU, IZ, AREA, ALPHA = 2.1e11, 0.3, 1.0e-4, 1.0e-2, 1.2e-5
EI = E * IZ
L = 10.0
XS = (0.7, 2.5, 3.0, 4.1, 5.0, 6.25, 8.8)


def span_model(n, supports, loads, release_ex=False):
    """A span of length L along X as n equal bars (plane model).  Loads, positions in metres from the left:
    ("point", a, Py), ("moment", Mz at the left node), ("partial", s1, s2, q1, q2), ("thermal", gy),
    ("jump", a, rotation about z), ("slip", a, vy), ("strain", s1, s2, k1, k2) a linear imposed v''."""
    m = vx.Model("plane")
    m.add_material(E=E, nu=NU, alpha_temp=ALPHA)
    m.add_section(sx=AREA, ix=1e-5, iy=1e-5, iz=IZ)
    h = L / n
    nodes = [m.add_node(i * h, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], 1, 1, rz_ex=release_ex and i == n - 1) for i in range(n)]
    m.support(nodes[0], supports[0])
    if supports[1]:
        m.support(nodes[-1], supports[1])
    lc = m.load_case()

    def where(s):
        k = min(int(s / h), n - 1)
        return bars[k], (s - k * h) / h

    def pieces(s1, s2):
        for k in range(n):
            lo, hi = max(s1, k * h), min(s2, (k + 1) * h)
            if hi > lo:
                yield bars[k], lo, hi, (lo - k * h) / h, (hi - k * h) / h

    for load in loads:
        kind = load[0]
        if kind == "point":
            bar, xi = where(load[1])
            lc.bar_concentrated(bar, xi, fy=load[2])
        elif kind == "moment":
            lc.nodal_force(nodes[0], mz=load[1])
        elif kind == "partial":
            _, s1, s2, q1, q2 = load
            for bar, lo, hi, x1, x2 in pieces(s1, s2):
                qa, qb = (q1 + (q2 - q1) * (s - s1) / (s2 - s1) for s in (lo, hi))
                lc.bar_linear(bar, wy1=qa, wy2=qb, x1=x1, x2=x2)
        elif kind == "strain":
            _, s1, s2, k1, k2 = load
            for bar, lo, hi, x1, x2 in pieces(s1, s2):
                ka, kb = (k1 + (k2 - k1) * (s - s1) / (s2 - s1) for s in (lo, hi))
                lc.imposed_strain_linear(bar, x1, x2, [0, 0, 0, ka], [0, 0, 0, kb])
        elif kind == "thermal":
            for bar in bars:
                lc.thermal(bar, gy=load[1])
        elif kind == "jump":
            bar, xi = where(load[1])
            lc.dislocation(bar, xi, [0.0, 0.0, 0.0, load[2]])
        elif kind == "slip":
            bar, xi = where(load[1])
            lc.shear_dislocation(bar, xi, vy=load[2])
    return m, bars, h


def read(n, supports, loads, release_ex=False):
    """Mz, Ty, dy and rz at XS on the span made of n bars."""
    m, bars, h = span_model(n, supports, loads, release_ex)
    r = m.solve()
    out = []
    for x in XS:
        k = min(int(x / h), n - 1)
        xi = (x - k * h) / h
        out.append([r.bar_force_at(bars[k], "Mz", xi), r.bar_force_at(bars[k], "Ty", xi),
                    r.bar_disp_at(bars[k], "dy", xi), r.bar_disp_at(bars[k], "rz", xi)])
    return np.array(out)


# Closed forms, from the equilibrium of the part right of the cut (f7 the support force at the right end,
# f11 its moment) and v'' = Mz/EI + imposed curvature with the span's own boundary conditions.
def loads_right(loads, x):
    """Shear and moment at x of the loads between x and the right end."""
    t = mz = 0.0
    for load in loads:
        if load[0] == "point" and load[1] > x:
            t += load[2]
            mz += (load[1] - x) * load[2]
        elif load[0] == "partial":
            _, s1, s2, q1, q2 = load
            q = lambda s: q1 + (q2 - q1) * (s - s1) / (s2 - s1)
            lo = max(s1, x)
            if s2 > lo:
                t += quad(q, lo, s2)[0]
                mz += quad(lambda s: (s - x) * q(s), lo, s2)[0]
    return t, mz


def imposed(loads, s):
    k = 0.0
    for load in loads:
        if load[0] == "thermal":
            k += -ALPHA * load[1]
        elif load[0] == "strain" and load[1] <= s <= load[2]:
            k += load[3] + (load[4] - load[3]) * (s - load[1]) / (load[2] - load[1])
    return k


def simply_supported(loads):
    # Moments about the left support: R_B L + applied moments = 0.
    applied = loads_right(loads, 0.0)[1] + sum(load[1] for load in loads if load[0] == "moment")
    rb = -applied / L

    def mz(x):
        return (L - x) * rb + loads_right(loads, x)[1]

    def ty(x):
        return rb + loads_right(loads, x)[0]

    def kappa(s):
        return mz(s) / EI + imposed(loads, s)

    def v(x):
        g = lambda s: s * (L - x) / L if s <= x else x * (L - s) / L
        brk = sorted({x} | {ld[1] for ld in loads if ld[0] in ("point", "partial", "strain", "jump")} |
                     {ld[2] for ld in loads if ld[0] in ("partial", "strain")})
        val = -quad(lambda s: g(s) * kappa(s), 0.0, L, points=[p for p in brk if 0 < p < L], limit=200,
                    epsabs=1e-30, epsrel=1e-12)[0]
        for ld in loads:
            if ld[0] == "jump":
                a = ld[1]
                val += ld[2] * (max(x - a, 0.0) - x * (L - a) / L)
        return val

    return mz, ty, v


def cantilever(loads, rb=0.0):
    """Clamped at the left end; rb is the force of a prop at the right end."""
    def mz(x):
        return (L - x) * rb + loads_right(loads, x)[1]

    def ty(x):
        return rb + loads_right(loads, x)[0]

    def v(x):
        brk = [ld[1] for ld in loads if ld[0] in ("point", "partial", "strain") and 0 < ld[1] < x]
        val = quad(lambda s: (x - s) * (mz(s) / EI + imposed(loads, s)), 0.0, x, points=brk or None, limit=200,
                   epsabs=1e-30, epsrel=1e-12)[0] if x > 0 else 0.0
        for ld in loads:
            if ld[0] == "jump" and x > ld[1]:
                val += ld[2] * (x - ld[1])
            if ld[0] == "slip" and x > ld[1]:
                val -= ld[2]  # a slip vy lifts the origin side against the extremity side
        return val

    return mz, ty, v


def fixed_fixed_thermal(gy):
    return (lambda x: EI * ALPHA * gy), (lambda x: 0.0), (lambda x: 0.0)


P, A_ = -1000.0, 3.0
CASES = [
    # name, supports (left, right), loads, closed forms, release at the right end
    ("point load", ("dx dy", "dy"), [("point", A_, P)], None, False),
    ("end moment", ("dx dy", "dy"), [("moment", 2.0e4)], None, False),
    ("partial uniform load", ("dx dy", "dy"), [("partial", 2.5, 7.5, -6.4, -6.4)], None, False),
    ("partial trapezoidal load", ("dx dy", "dy"), [("partial", 1.2, 6.6, -3.0, -11.0)], None, False),
    ("point and trapezoidal loads", ("dx dy", "dy"), [("point", 8.1, 700.0), ("partial", 0.0, 4.4, 5.0, -2.0)],
     None, False),
    ("partial imposed curvature", ("dx dy", "dy"), [("strain", 1.5, 6.0, 2e-4, -1e-4)], None, False),
    ("thermal gradient, cantilever", ("dx dy rz", None), [("thermal", 40.0)], "cantilever", False),
    ("thermal gradient, restrained", ("dx dy rz", "dy rz"), [("thermal", 40.0)], "restrained", False),
    ("dislocation, cantilever", ("dx dy rz", None), [("jump", 4.1 - 0.35, 2e-3)], "cantilever", False),
    ("dislocation, simple span", ("dx dy", "dy"), [("jump", 6.0, -1e-3)], None, False),
    ("slip, cantilever", ("dx dy rz", None), [("slip", 5.6, 3e-3)], "cantilever", False),
    ("point load, propped by a released end", ("dx dy rz", "dy rz"), [("point", A_, P)], "propped", True),
]


def closed_forms(kind, loads):
    if kind is None:
        return simply_supported(loads)
    if kind == "cantilever":
        return cantilever(loads)
    if kind == "restrained":
        return fixed_fixed_thermal(loads[0][1])
    a = loads[0][1]
    return cantilever(loads, rb=-loads[0][2] * a * a * (3 * L - a) / (2 * L**3))


@pytest.mark.parametrize("name, supports, loads, kind, release", CASES, ids=[c[0] for c in CASES])
def test_values_between_the_ends_match_closed_forms_on_one_bar_and_on_eight(name, supports, loads, kind, release):
    one = read(1, supports, loads, release)
    eight = read(8, supports, loads, release)
    mz, ty, v = closed_forms(kind, loads)
    points = {ld[1] for ld in loads if ld[0] in ("point", "jump", "slip")}
    expected = np.array([[mz(x), ty(x), v(x)] for x in XS])
    # A component that vanishes is measured against what the others make of it.
    peak = np.max(np.abs(expected), axis=0)
    m_scale = max(peak[0], EI * peak[2] / L**2, 1e-6)
    scale = [m_scale, max(peak[1], m_scale / L), max(peak[2], 1e-15)]
    for got, label in ((one, "one bar"), (eight, "eight bars")):
        for j, comp in enumerate(("Mz", "Ty", "dy")):
            for i, x in enumerate(XS):
                if comp == "Ty" and x in points:
                    continue
                assert abs(got[i, j] - expected[i, j]) <= 1e-9 * scale[j], (label, comp, x, got[i, j], expected[i, j])
    # The slopes need no closed form: one bar and eight agree.
    rscale = max(np.max(np.abs(eight[:, 3])), scale[2] / L)
    assert np.all(np.abs(one[:, 3] - eight[:, 3]) <= 1e-9 * rscale), (one[:, 3], eight[:, 3])


def test_figures_of_a_simple_span():
    """P = 1000 at mid-span of 10 m: PL/4 under it and half the load as shear; a uniform load on the middle half."""
    r = span_model(1, ("dx dy", "dy"), [("point", 5.0, -1000.0)])[0].solve()
    assert r.bar_force_at(1, "Mz", 0.5) == pytest.approx(2500.0, rel=1e-12)
    assert r.bar_force_at(1, "Ty", 0.25) == pytest.approx(-500.0, rel=1e-12)
    assert r.bar_disp_at(1, "dy", 0.5) == pytest.approx(-1000.0 * L**3 / (48 * EI), rel=1e-12)
    r = span_model(1, ("dx dy", "dy"), [("partial", 2.5, 7.5, -6.4, -6.4)])[0].solve()
    assert r.bar_force_at(1, "Mz", 0.5) == pytest.approx(60.0, rel=1e-12)


def test_a_combination_reads_the_combination_of_its_terms_between_the_ends():
    m, bars, h = span_model(2, ("dx dy", "dy"), [("point", 3.0, -800.0)])
    lc = m.load_case()
    lc.bar_linear(bars[1], wy1=-5.0, wy2=-9.0, x1=0.2, x2=0.7)
    lc.thermal(bars[0], gy=25.0)
    lc.dislocation(bars[1], 0.4, [0.0, 0.0, 0.0, 1e-3])
    lc = m.load_case()
    lc.bar_uniform(bars[0], wy=-3.0)
    r = m.solve()
    terms = [(0, 1.35), (1, -0.7), (2, 1.5), (1, 0.25)]
    c = r.combine(terms)
    for bar in bars:
        for xi in (0.1, 0.37, 0.5, 0.81):
            for comp in ("N", "Ty", "Mz"):
                want = sum(f * r.bar_force_at(bar, comp, xi, i) for i, f in terms)
                assert c.bar_force_at(bar, comp, xi) == pytest.approx(want, rel=1e-10, abs=1e-8)
            for dof in ("dx", "dy", "rz"):
                want = sum(f * r.bar_disp_at(bar, dof, xi, i) for i, f in terms)
                assert c.bar_disp_at(bar, dof, xi) == pytest.approx(want, rel=1e-10, abs=1e-16)


def test_study_sections_and_generalized_stresses_read_the_exact_values():
    m, bars, h = span_model(1, ("dx dy", "dy"), [("point", 3.0, -1000.0)])
    r = m.solve()
    mz, ty, v = simply_supported([("point", 3.0, -1000.0)])
    got = r.generalized_stress_at(bars[0], [0, 0, 0, 0, 0, 2.0], constant=1.0, xi=0.3)
    assert got == pytest.approx(2 * mz(3.0) + 1.0, rel=1e-12)


# Beam on an elastic bed.
K_BED = 1.0e6


def bed_beam(n, loads):
    m, nodes, bars, _, _ = members.member(L, n, dict(E=E, nu=NU), dict(sx=AREA, ix=1e-5, iy=1e-5, iz=IZ), "plane")
    h = L / n
    for b in bars:
        m.bar_soil(b, kfy=K_BED)
    m.support(nodes[0], "dx")
    lc = m.load_case()
    for load in loads:
        if load[0] == "uniform":
            for b in bars:
                lc.bar_uniform(b, wy=load[1])
        elif n % 2:
            lc.bar_concentrated(bars[n // 2], 0.5, fy=load[1])
        else:
            lc.nodal_force(nodes[n // 2], fy=load[1])
    return m.solve(), bars, h


def test_a_bar_settling_uniformly_on_its_bed_reads_the_settlement_everywhere():
    r, bars, _ = bed_beam(1, [("uniform", -500.0)])
    for xi in (0.0, 0.2, 0.5, 0.9, 1.0):
        assert r.bar_disp_at(bars[0], "dy", xi) == pytest.approx(-5e-4, rel=1e-12)
        assert abs(r.bar_disp_at(bars[0], "rz", xi)) <= 1e-15


def free_beam_on_bed(P, x):
    """Exact deflection of a free beam of length L on a bed k under a point load P at mid-span."""
    beta = (K_BED / (4 * EI)) ** 0.25
    # Half beam, s from the load to the free end: v = e^bs (c1 cos + c2 sin) + e^-bs (c3 cos + c4 sin),
    # v'(0) = 0 by symmetry, the shear -EI v''' = -P/2 beside the load, a free end (v'' = v''' = 0).
    def basis(s, d):
        out = []
        for sign in (1.0, -1.0):
            for trig in (0, 1):
                z = (sign + 1j) * beta
                f = np.exp(z * s) * z**d
                out.append(f.real if trig == 0 else f.imag)
        return np.array(out)
    half = L / 2
    rows = [basis(0.0, 1), basis(0.0, 3), basis(half, 2), basis(half, 3)]
    rhs = [0.0, P / (2 * EI), 0.0, 0.0]
    c = np.linalg.solve(np.array(rows), np.array(rhs))
    return float(basis(abs(x - half), 0) @ c)


def test_a_beam_on_a_bed_matches_the_closed_form_whatever_it_is_divided_into():
    P = -2.0e5
    scale = abs(free_beam_on_bed(P, L / 2))
    for n in (1, 2, 4, 8):
        r, bars, h = bed_beam(n, [("point", P)])
        worst = 0.0
        for x in (0.9, 1.7, 3.3, 4.4, 5.9, 7.25):
            k = min(int(x / h), n - 1)
            worst = max(worst, abs(r.bar_disp_at(bars[k], "dy", (x - k * h) / h) - free_beam_on_bed(P, x)))
        assert worst <= 1e-9 * scale, (n, worst, scale)


def test_a_tapered_cantilever_bends_with_its_own_inertia_along_the_bar():
    """Inertia growing as the cube of a linearly varying height: the deflection between the ends follows it."""
    o, e = dict(sx=0.02, ix=1e-5, iy=1e-5, iz=2e-4), dict(sx=0.01, ix=1e-5, iy=1e-5, iz=0.5e-4)
    m = vx.Model("plane")
    m.add_material(E=E, nu=NU)
    s = m.add_section_var_lin(o, e, "y")
    n1, n2 = m.add_node(0.0, 0.0, 0.0), m.add_node(L, 0.0, 0.0)
    bar = m.add_bar(n1, n2, s, 1)
    m.support(n1, "dx dy rz")
    m.load_case().nodal_force(n2, fy=-1000.0)
    r = m.solve()

    def iz(x):
        c = np.cbrt(o["iz"])
        return (c + (np.cbrt(e["iz"]) - c) * x / L) ** 3

    for x in (2.0, 5.0, 8.0):
        v = quad(lambda s: (x - s) * -1000.0 * (L - s) / (E * iz(s)), 0.0, x, epsabs=1e-30, epsrel=1e-13)[0]
        assert r.bar_disp_at(bar, "dy", x / L) == pytest.approx(v, rel=1e-9)


def spatial_span(n):
    """A span leaning in space, clamped at one end and pinned at the other, as n bars, under every kind of
    load that acts between the ends: forces and moments of both bending planes, axial force and torque."""
    m = vx.Model()
    m.add_material(E=E, nu=NU, alpha_temp=ALPHA)
    m.add_section(sx=AREA, ix=3e-5, iy=6e-5, iz=IZ)
    p0, p1 = np.array([1.0, -2.0, 0.5]), np.array([7.0, 5.0, 3.5])
    nodes = [m.add_node(*(p0 + (p1 - p0) * i / n)) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], 1, 1, beta=0.4) for i in range(n)]
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], "dx dy dz rx")
    lc = m.load_case()

    def where(s):
        k = min(int(s * n), n - 1)
        return bars[k], s * n - k

    for b in bars:
        lc.thermal(b, dt=12.0, gy=30.0, gz=-45.0)
        lc.imposed_strain(b, eps_x=2e-5, kappa_x=1e-5, kappa_y=-3e-5, kappa_z=2e-5)
    bar, xi = where(0.31)
    lc.bar_concentrated(bar, xi, fx=3e4, fy=-2e4, fz=-5e4)
    bar, xi = where(0.77)
    lc.bar_concentrated(bar, xi, fx=-1e4, fy=4e4, fz=2e4, local=True)
    bar, xi = where(0.58)
    lc.dislocation(bar, xi, [1e-4, -2e-3, 1.5e-3, -1e-3])
    bar, xi = where(0.44)
    lc.shear_dislocation(bar, xi, vy=2e-3, vz=-1e-3)
    s1, s2, q1, q2 = 0.12, 0.69, np.array([2e3, -6e3, -9e3]), np.array([-1e3, 3e3, -2e3])
    for k in range(n):
        lo, hi = max(s1, k / n), min(s2, (k + 1) / n)
        if hi > lo:
            qa, qb = (q1 + (q2 - q1) * (s - s1) / (s2 - s1) for s in (lo, hi))
            lc.bar_linear(bars[k], *qa, *qb, x1=lo * n - k, x2=hi * n - k)
    return m.solve(), bars


def test_a_span_in_space_reads_the_same_as_one_bar_and_as_eight():
    """Both bending planes, axial force and torque: every force and displacement component of one bar between
    its ends equals the same span divided in eight, whose node values are exact, at its nodes and between them."""
    one, (bar,) = spatial_span(1)
    eight, bars = spatial_span(8)
    at = [k / 8 for k in range(9)] + [0.05, 0.2, 0.37, 0.66, 0.93]
    comps = ("N", "Ty", "Tz", "Mx", "My", "Mz")
    got = np.array([[one.bar_force_at(bar, c, s) for c in comps] + [one.bar_disp_at(bar, d, s) for d in
                    ("dx", "dy", "dz", "rx", "ry", "rz")] for s in at])
    ref = []
    for s in at:
        k = min(int(s * 8), 7)
        xi = s * 8 - k
        ref.append([eight.bar_force_at(bars[k], c, xi) for c in comps] +
                   [eight.bar_disp_at(bars[k], d, xi) for d in ("dx", "dy", "dz", "rx", "ry", "rz")])
    ref = np.array(ref)
    forces, moments = np.max(np.abs(ref[:, 0:3])), np.max(np.abs(ref[:, 3:6]))
    moves, turns = np.max(np.abs(ref[:, 6:9])), np.max(np.abs(ref[:, 9:12]))
    for cols, scale in ((slice(0, 3), forces), (slice(3, 6), moments), (slice(6, 9), moves), (slice(9, 12), turns)):
        assert np.all(np.abs(got[:, cols] - ref[:, cols]) <= 1e-9 * scale), (got[:, cols] - ref[:, cols]) / scale
