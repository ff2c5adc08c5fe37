"""Linear statics at its edges: the self weight of haunched bars, mechanisms the load does not excite, loads
beyond the range of numbers, and stage loads on what does not stand yet."""
import numpy as np
import pytest
from scipy.integrate import quad

import vantelorix as vx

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
    # The spring at node 1 and the soft one share the load by statics of the rigid turn about node 1...
    r0, r1 = res.reaction(n[0], "dy"), res.reaction(n[1], "dy")
    assert r0 + r1 == pytest.approx(1e4, rel=1e-6)
    # ... node 0 pushed as far as the load pulls node 2 (the bending is negligible next to the turn).
    assert r0 == pytest.approx(-1e4, rel=1e-3)


@pytest.mark.parametrize("force, shown", [(1e308, "1e308"), (-2e160, "2e160")])
def test_a_load_beyond_the_range_of_numbers_is_named_not_blamed_on_the_model(force, shown):
    """A well-restrained cantilever: its load's norm overflows, and the message says so, once per case, after the
    cases that solve."""
    m, n = spine(lateral_spring=1e7)
    m.load_case("fine").nodal_force(n[2], fy=-1e4)
    m.load_case("huge").nodal_force(n[2], fy=force)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == ("analysis failed: load case 2: the load overflows: its norm |F| exceeds the range of "
                            f"double-precision numbers (largest entry {shown}); give the loads in larger units")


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
    ((), ("bar_uniform", 1), "bar 1"),           # nothing stands yet: refused, not skipped
    ((2,), ("bar_uniform", 1), "bar 1"),
    ((), ("nodal_force", 2), "node 2"),          # an idle node: refused, not dropped
    ((1,), ("nodal_force", 3), "node 3"),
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
    with pytest.raises(ValueError, match=f"the loads of stage 0 reference missing {what}$"):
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
