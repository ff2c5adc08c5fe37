"""End values of one bar with shear areas or a section varying along it, loaded between its ends: node
displacements, end forces and values between the ends against closed forms (curvature, shear and axial strain
integrated along the bar; a load along a constant bar too), and one bar against the same span divided in sixteen, in space, with a release and
moved off its nodes by rigid offsets."""
import numpy as np
import pytest
from scipy.integrate import quad

import vantelorix as vx

E, NU, ALPHA, RHO = 2.1e11, 0.3, 1.2e-5, 7850.0
G = E / (2 * (1 + NU))
L = 10.0


def integral(f, a, b, points=None):
    return quad(f, a, b, points=points, epsabs=1e-30, epsrel=1e-13, limit=200)[0]


def deflection(kappa, x, gamma=lambda s: 0.0, points=None):
    """v(x) of a bar clamped at its origin: the curvature twice integrated plus the shear strain."""
    pts = [p for p in (points or []) if 0.0 < p < x] or None
    return integral(lambda s: (x - s) * kappa(s), 0.0, x, pts) + integral(gamma, 0.0, x, pts)


def plane_bar(section, supports, lc_fill, rho=None):
    m = vx.Model("plane")
    m.add_material(E=E, nu=NU, alpha_temp=ALPHA, **({"rho": rho} if rho else {}))
    s = section(m)
    n1, n2 = m.add_node(0.0, 0.0, 0.0), m.add_node(L, 0.0, 0.0)
    bar = m.add_bar(n1, n2, s, 1)
    m.support(n1, supports[0])
    if supports[1]:
        m.support(n2, supports[1])
    lc_fill(m.load_case(), bar)
    return m.solve(), bar, n1, n2


# A height varying linearly (inertia as its cube) and the reciprocal parabola of a VarPara section.
LIN_O, LIN_E = dict(sx=0.03, ix=2e-5, iy=1e-5, iz=3.375e-4), dict(sx=0.02, ix=1e-5, iy=1e-5, iz=1e-4)


def iz_lin(x):
    c0, c1 = np.cbrt(LIN_O["iz"]), np.cbrt(LIN_E["iz"])
    return (c0 + (c1 - c0) * x / L) ** 3


def sx_lin(x):
    return LIN_O["sx"] + (LIN_E["sx"] - LIN_O["sx"]) * x / L


PARA = [dict(sx=0.02, ix=1e-5, iy=1e-5, iz=2e-4), dict(sx=0.012, ix=1e-5, iy=1e-5, iz=0.6e-4),
        dict(sx=0.018, ix=1e-5, iy=1e-5, iz=1.5e-4)]


def iz_para(x):
    r0, rm, r1 = (1.0 / p["iz"] for p in PARA)
    xi = x / L
    return 1.0 / ((r1 + r0 - 2 * rm) * 2 * xi * xi + ((-3 * r0 + 4 * rm - r1) * xi + r0))


def var_lin(m):
    return m.add_section_var_lin(LIN_O, LIN_E, "y")


def var_para(m):
    return m.add_section_var_para(*PARA)


IZ, SY = 1e-4, 2e-4
GAS, EI = G * SY, E * IZ


def timoshenko(m):
    return m.add_section(sx=0.01, sy=SY, ix=1e-5, iy=1e-5, iz=IZ)


def tapered_cantilever_point_load():
    a, fy = 0.63 * L, -1000.0
    r, bar, _, n2 = plane_bar(var_lin, ("dx dy rz", None), lambda lc, b: lc.bar_concentrated(b, 0.63, fy=fy))
    kappa = lambda s: fy * (a - s) / (E * iz_lin(s)) if s < a else 0.0
    out = [(r.node_disp(n2, "dy"), deflection(kappa, L, points=[a])),
           (r.node_disp(n2, "rz"), integral(kappa, 0.0, L, [a])),
           (r.bar_force_at(bar, "Mz", 0.0), fy * a), (r.bar_force_at(bar, "Mz", 0.3), fy * (a - 3.0))]
    out += [(r.bar_disp_at(bar, "dy", x / L), deflection(kappa, x, points=[a])) for x in (2.0, a, 8.0)]
    return out


def parabolic_cantilever_partial_trapezoid():
    s1, s2, q1, q2 = 2.0, 7.0, -3e3, -1e3

    def fill(lc, b):
        lc.bar_linear(b, wy1=q1, wy2=q2, x1=s1 / L, x2=s2 / L)

    r, bar, _, n2 = plane_bar(var_para, ("dx dy rz", None), fill)
    q = lambda t: q1 + (q2 - q1) * (t - s1) / (s2 - s1)
    moment = lambda s: integral(lambda t: q(t) * (t - s), max(s, s1), s2) if s < s2 else 0.0
    kappa = lambda s: moment(s) / (E * iz_para(s))
    out = [(r.node_disp(n2, "dy"), deflection(kappa, L, points=[s1, s2])),
           (r.node_disp(n2, "rz"), integral(kappa, 0.0, L, [s1, s2])), (r.bar_force_at(bar, "Mz", 0.0), moment(0.0))]
    out += [(r.bar_disp_at(bar, "dy", x / L), deflection(kappa, x, points=[s1, s2])) for x in (1.5, 4.0, 9.0)]
    return out


def tapered_cantilever_self_weight_across_and_along():
    """Weight across a cantilever (bending) and along a bar held at both ends (axial)."""
    g = -9.81
    r, bar, _, n2 = plane_bar(var_lin, ("dx dy rz", None), lambda lc, b: lc.self_weight(gx=0.0, gy=g, gz=0.0),
                              rho=RHO)
    q = lambda t: RHO * sx_lin(t) * g
    moment = lambda s: integral(lambda t: q(t) * (t - s), s, L)
    kappa = lambda s: moment(s) / (E * iz_lin(s))
    out = [(r.node_disp(n2, "dy"), deflection(kappa, L)), (r.bar_force_at(bar, "Mz", 0.0), moment(0.0)),
           (r.bar_disp_at(bar, "dy", 0.4), deflection(kappa, 4.0))]
    # Along the bar, both ends held: N(x) = N0 - integral of q, with no elongation over the bar.
    r, bar, _, _ = plane_bar(var_lin, ("dx dy rz", "dx dy"), lambda lc, b: lc.self_weight(gx=g, gy=0.0, gz=0.0),
                             rho=RHO)
    load_to = lambda x: integral(q, 0.0, x)
    n0 = integral(lambda x: load_to(x) / sx_lin(x), 0.0, L) / integral(lambda x: 1.0 / sx_lin(x), 0.0, L)
    u = lambda x: integral(lambda s: (n0 - load_to(s)) / (E * sx_lin(s)), 0.0, x)
    out += [(r.bar_force_at(bar, "N", 0.0), n0), (r.bar_force_at(bar, "N", 1.0), n0 - load_to(L)),
            (r.bar_disp_at(bar, "dx", 0.35), u(3.5))]
    return out


def timoshenko_simple_span_point_load():
    a, fy = 3.0, -1e5
    b = L - a
    r, bar, n1, _ = plane_bar(timoshenko, ("dx dy", "dy"), lambda lc, bb: lc.bar_concentrated(bb, a / L, fy=fy))

    def v(x):
        if x <= a:
            return fy * b * x * (L * L - b * b - x * x) / (6 * EI * L) + fy * b * x / (GAS * L)
        y = L - x
        return fy * a * y * (L * L - a * a - y * y) / (6 * EI * L) + fy * a * y / (GAS * L)

    out = [(r.node_disp(n1, "rz"), fy * a * b * (L + b) / (6 * EI * L)), (r.bar_force_at(bar, "Mz", a / L), -fy * a * b / L)]
    out += [(r.bar_disp_at(bar, "dy", x / L), v(x)) for x in (1.5, a, 6.0, 8.5)]
    return out


def timoshenko_clamped_point_load():
    """Both ends clamped: M = m0 + r x + fy <x - a>, no end rotation (integral of M) and no end deflection
    (integral of the section rotation plus the shear strain -M'/GAs)."""
    a, fy = 3.0, -1e5
    b = L - a
    r, bar, _, _ = plane_bar(timoshenko, ("dx dy rz", "dy rz"), lambda lc, bb: lc.bar_concentrated(bb, a / L, fy=fy))
    lhs = np.array([[L, L * L / 2], [L * L / (2 * EI), L**3 / (6 * EI) - L / GAS]])
    rhs = -np.array([fy * b * b / 2, fy * b**3 / (6 * EI) - fy * b / GAS])
    m0, rr = np.linalg.solve(lhs, rhs)
    va = (m0 * a * a / 2 + rr * a**3 / 6) / EI - rr * a / GAS
    return [(r.bar_force_at(bar, "Mz", 0.0), m0), (r.bar_force_at(bar, "Mz", 1.0), m0 + rr * L + fy * b),
            (r.bar_disp_at(bar, "dy", a / L), va)]


def timoshenko_clamped_triangular_load():
    """A load growing from 0 to q over the whole clamped span: M = m0 + r x + q x^3 / (6 L)."""
    q = -2e4
    r, bar, _, _ = plane_bar(timoshenko, ("dx dy rz", "dy rz"), lambda lc, bb: lc.bar_linear(bb, wy1=0.0, wy2=q))
    # No end rotation (integral of M / EI) and no end deflection (integral of the rotation less M' / GAs).
    lhs = np.array([[L, L * L / 2], [L * L / (2 * EI), L**3 / (6 * EI) - L / GAS]])
    rhs = -np.array([q * L**3 / 24, q * L**4 / (120 * EI) - q * L * L / (6 * GAS)])
    m0, rr = np.linalg.solve(lhs, rhs)

    def v(x):
        return (m0 * x * x / 2 + rr * x**3 / 6 + q * x**5 / (120 * L)) / EI - (rr * x + q * x**3 / (6 * L)) / GAS

    out = [(r.bar_force_at(bar, "Mz", 0.0), m0), (r.bar_force_at(bar, "Mz", 1.0), m0 + rr * L + q * L * L / 6)]
    return out + [(r.bar_disp_at(bar, "dy", x / L), v(x)) for x in (2.0, 5.0, 7.5)]


def timoshenko_simple_span_parabolic_load():
    """A parabolic load on a simple span: the shear deflection is -M / GAs (M vanishing at both ends)."""
    q0, qm, q1 = -1e4, -4e4, -2e4
    r, bar, _, _ = plane_bar(timoshenko, ("dx dy", "dy"), lambda lc, bb: lc.bar_parabolic(bb, wy0=q0, wym=qm, wy1=q1))
    xi_ = lambda t: t / L
    q = lambda t: 2 * (xi_(t) - 0.5) * (xi_(t) - 1) * q0 - 4 * xi_(t) * (xi_(t) - 1) * qm + 2 * xi_(t) * (xi_(t) - 0.5) * q1
    ra = -integral(lambda t: q(t) * (L - t), 0.0, L) / L
    moment = lambda x: ra * x + integral(lambda t: q(t) * (x - t), 0.0, x)
    kappa = lambda s: moment(s) / EI
    v = lambda x: deflection(kappa, x) - x / L * deflection(kappa, L) - moment(x) / GAS
    return [(r.bar_force_at(bar, "Mz", x / L), moment(x)) for x in (3.0, 6.5)] + \
        [(r.bar_disp_at(bar, "dy", x / L), v(x)) for x in (1.0, 4.0, 8.0)]


def prismatic_bar_held_at_both_ends_under_a_load_along_it():
    """A parabolic load along a constant bar held axially at both ends: N = N0 - integral of q, no elongation."""
    q0, qm, q1 = 3e3, -2e3, 5e3
    r, bar, _, _ = plane_bar(lambda m: m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=1e-4), ("dx dy rz", "dx dy"),
                             lambda lc, bb: lc.bar_parabolic(bb, wx0=q0, wxm=qm, wx1=q1))
    q = np.polynomial.Polynomial([q0, (4 * qm - 3 * q0 - q1) / L, (2 * (q0 + q1) - 4 * qm) / L**2])
    load_to = q.integ()
    n0 = load_to.integ()(L) / L
    u = (n0 - load_to).integ() / (E * 0.01)
    return [(r.bar_force_at(bar, "N", 0.0), n0)] + [(r.bar_disp_at(bar, "dx", x / L), u(x)) for x in (2.5, 5.0, 9.0)]


def tapered_clamped_thermal_gradient():
    """A gradient across a clamped tapered bar: M = m0 + r x with no end rotation nor deflection."""
    gy = 40.0
    k0 = -ALPHA * gy
    r, bar, _, _ = plane_bar(var_lin, ("dx dy rz", "dy rz"), lambda lc, b: lc.thermal(b, gy=gy))
    f = [integral(lambda x, k=k: x**k / (E * iz_lin(x)), 0.0, L) for k in (0, 1, 2)]
    lhs = np.array([[f[0], f[1]], [L * f[0] - f[1], L * f[1] - f[2]]])
    m0, rr = np.linalg.solve(lhs, -k0 * np.array([L, L * L / 2]))
    kappa = lambda s: (m0 + rr * s) / (E * iz_lin(s)) + k0
    return [(r.bar_force_at(bar, "Mz", 0.0), m0), (r.bar_force_at(bar, "Mz", 1.0), m0 + rr * L),
            (r.bar_disp_at(bar, "dy", 0.5), deflection(kappa, L / 2)),
            (r.bar_disp_at(bar, "rz", 0.3), integral(kappa, 0.0, 3.0))]


CASES = {f.__name__: f for f in (tapered_cantilever_point_load, parabolic_cantilever_partial_trapezoid,
                                  tapered_cantilever_self_weight_across_and_along, timoshenko_simple_span_point_load,
                                  timoshenko_clamped_point_load, timoshenko_clamped_triangular_load,
                                  timoshenko_simple_span_parabolic_load, prismatic_bar_held_at_both_ends_under_a_load_along_it,
                                  tapered_clamped_thermal_gradient)}


@pytest.mark.parametrize("name", CASES)
def test_one_bar_meets_the_closed_form(name):
    for k, (got, want) in enumerate(CASES[name]()):
        assert got == pytest.approx(want, rel=1e-9, abs=1e-14), (name, k, got, want)


# --- one bar against sixteen, in space ------------------------------------------------------------------------

SP_O = dict(sx=0.03, sy=0.012, sz=0.01, ix=4e-5, iy=3.375e-4, iz=2e-4)
SP_E = dict(sx=0.02, sy=0.008, sz=0.006, ix=2e-5, iy=1e-4, iz=1.2e-4)


def sp_props(xi):
    """The VarLin section (axis z: the height runs along local z) at xi."""
    p = {k: SP_O[k] + (SP_E[k] - SP_O[k]) * xi for k in ("sx", "sy", "sz", "ix", "iz")}
    c0, c1 = np.cbrt(SP_O["iy"]), np.cbrt(SP_E["iy"])
    p["iy"] = (c0 + (c1 - c0) * xi) ** 3
    return p


def spatial(n, variant):
    m = vx.Model()
    m.add_material(E=E, nu=NU, alpha_temp=ALPHA, rho=RHO)
    p0, p1 = np.array([1.0, -2.0, 0.5]), np.array([7.0, 5.0, 3.5])
    nodes = [m.add_node(*(p0 + (p1 - p0) * i / n)) for i in range(n + 1)]
    bars = []
    for i in range(n):
        s = m.add_section_var_lin(sp_props(i / n), sp_props((i + 1) / n), "z")
        extra = {}
        if variant == "released" and i == 0:
            extra = dict(ry_or=True, rz_or=True)
        if variant == "offset":  # the whole bar moved off its nodes
            extra = dict(ecc_or=[0.0, 0.4, -0.3], ecc_ex=[0.0, 0.4, -0.3])
        bars.append(m.add_bar(nodes[i], nodes[i + 1], s, 1, beta=0.4, **extra))
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], "dx dy dz rx")
    lc = m.load_case()

    def where(s):
        k = min(int(s * n), n - 1)
        return bars[k], s * n - k

    lc.self_weight(gx=2.0, gy=-3.0, gz=-9.81)
    for b in bars:
        lc.thermal(b, dt=12.0, gy=30.0, gz=-45.0)
    bar, xi = where(0.31)
    lc.bar_concentrated(bar, xi, fx=3e4, fy=-2e4, fz=-5e4)
    bar, xi = where(0.77)
    lc.bar_concentrated(bar, xi, fx=-1e4, fy=4e4, fz=2e4, local=True)
    bar, xi = where(0.58)
    lc.dislocation(bar, xi, [1e-4, -2e-3, 1.5e-3, -1e-3])
    bar, xi = where(0.44)
    lc.shear_dislocation(bar, xi, vy=2e-3, vz=-1e-3)
    s1, s2, q1, q2 = 0.12, 0.69, np.array([2e3, -6e3, -9e3]), np.array([-1e3, 3e3, -2e3])
    k1, k2 = np.array([2e-5, 1e-5, -3e-5, 2e-5]), np.array([-1e-5, 3e-5, 1e-5, -2e-5])
    for k in range(n):
        lo, hi = max(s1, k / n), min(s2, (k + 1) / n)
        if hi > lo:
            qa, qb = (q1 + (q2 - q1) * (s - s1) / (s2 - s1) for s in (lo, hi))
            lc.bar_linear(bars[k], *qa, *qb, x1=lo * n - k, x2=hi * n - k)
            ka, kb = (k1 + (k2 - k1) * (s - s1) / (s2 - s1) for s in (lo, hi))
            lc.imposed_strain_linear(bars[k], lo * n - k, hi * n - k, list(ka), list(kb))
    return m.solve(), nodes, bars


@pytest.mark.parametrize("variant", ["plain", "released", "offset"])
def test_one_bar_reads_as_the_span_divided_in_sixteen(variant):
    """Node displacements, end forces and values between the ends of one tapered bar with shear areas, under
    every load that acts between the ends, equal those of sixteen bars (whose values are exact)."""
    one, n_one, (bar,) = spatial(1, variant)
    many, n_many, bars = spatial(16, variant)
    dofs = ("dx", "dy", "dz", "rx", "ry", "rz")
    comps = ("N", "Ty", "Tz", "Mx", "My", "Mz")
    disp = [(one.node_disp(n_one[-1], d), many.node_disp(n_many[-1], d)) for d in dofs]
    force = [(one.reaction(n_one[0], d), many.reaction(n_many[0], d)) for d in dofs]
    for s in [k / 16 for k in range(17)] + [0.05, 0.37, 0.66, 0.93]:
        k = min(int(s * 16), 15)
        xi = s * 16 - k
        force += [(one.bar_force_at(bar, c, s), many.bar_force_at(bars[k], c, xi)) for c in comps]
        disp += [(one.bar_disp_at(bar, d, s), many.bar_disp_at(bars[k], d, xi)) for d in dofs]
    for values in (force, disp):
        scale = max(abs(b) for _, b in values)
        for k, (a, b) in enumerate(values):
            assert a == pytest.approx(b, rel=1e-8, abs=1e-10 * scale), (k, a, b)


# ---- point and partial loads on a haunched bar, against the flexibility integral -----


def _haunch_fixed_end_moments(reverse, load, depths=(1.0, 1.8)):
    """Clamped 12 m bar whose depth grows linearly from depths[0] to depths[1] (drawn either way)."""
    def st(h):
        return dict(sx=0.5 * h, ix=0.5 * h**3 / 3, iy=h * 0.5**3 / 12, iz=0.5 * h**3 / 12)
    m = vx.Model("plane")
    mat = m.add_material(3.0e10, nu=0.2)
    h0, h1 = depths
    sec = m.add_section_var_lin(st(h1), st(h0), "y") if reverse else m.add_section_var_lin(st(h0), st(h1), "y")
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(12.0, 0.0, 0.0)
    bar = m.add_bar(b, a, sec, mat) if reverse else m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy rz")
    m.support(b, "dx dy rz")
    case = m.load_case("load")
    flip = (lambda x: 1.0 - x) if reverse else (lambda x: x)
    if load[0] == "point":
        case.bar_concentrated(bar, flip(load[1]), fy=-1.0e5)
    else:
        (x1, w1), (x2, w2) = sorted(((flip(load[1]), -1.0e4), (flip(load[2]), load[3] if len(load) > 3 else -1.0e4)))
        case.bar_linear(bar, wy1=w1, wy2=w2, x1=x1, x2=x2)
    r = m.solve()
    return np.array([r.reaction(a, "rz", 0), r.reaction(b, "rz", 0)])


def _haunch_oracle(load, depths=(1.0, 1.8)):
    """End moments by the force method on the cantilever, scipy quad on 1/EI(x)."""
    L, E = 12.0, 3.0e10
    ei = lambda x: E * 0.5 * (depths[0] + (depths[1] - depths[0]) * x / L) ** 3 / 12
    if load[0] == "point":
        p, at = -1.0e5, load[1] * L
        m0, cuts = (lambda x: p * (at - x) if x < at else 0.0), [at]
    else:
        q1, q2, x1, x2 = -1.0e4, load[3] if len(load) > 3 else -1.0e4, load[1] * L, load[2] * L
        slope = (q2 - q1) / (x2 - x1)

        def m0(x):   # moment at x of the load beyond it: the integral of q(s) (s - x) over [max(x, x1), x2]
            lo = max(x, x1)
            if lo >= x2:
                return 0.0
            a, b = lo - x, x2 - x
            c0 = q1 + slope * (x - x1)   # q at s = x, so that q(s) = c0 + slope (s - x)
            return c0 * (b**2 - a**2) / 2 + slope * (b**3 - a**3) / 3
        cuts = [x1, x2]
    f = lambda g: quad(lambda x: g(x) / ei(x), 0, L, points=cuts, epsabs=0, epsrel=1e-13, limit=200)[0]
    flex = np.array([[f(lambda x: L - x), f(lambda x: 1.0)], [f(lambda x: (L - x) ** 2), f(lambda x: L - x)]])
    shear, tip = np.linalg.solve(flex, -np.array([f(m0), f(lambda x: m0(x) * (L - x))]))
    return np.array([-(m0(0.0) + shear * L + tip), tip])   # the clamps' reactions


@pytest.mark.parametrize("depths", [(1.0, 1.8), (0.5, 3.0)])   # a steep haunch too: an inertia 216 times the other
@pytest.mark.parametrize("load", [("point", 0.8), ("point", 0.3), ("partial", 0.2, 0.7), ("partial", 0.6, 0.95),
                                  ("partial", 0.33, 0.9, 2.0e4)])   # the last a trapezoid changing sign
def test_point_and_partial_loads_on_a_haunch_are_clamped_exactly_either_way(load, depths):
    oracle = _haunch_oracle(load, depths)
    for reverse in (False, True):
        got = _haunch_fixed_end_moments(reverse, load, depths)
        assert np.allclose(got, oracle, rtol=1e-9, atol=0.0), (reverse, got, oracle)
