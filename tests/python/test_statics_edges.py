"""Linear statics at its edges: the self weight of haunched bars, mechanisms the load does not excite, and
stage loads on what does not stand yet."""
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
