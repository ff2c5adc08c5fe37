"""Co-rotational Newton on real members: steel and concrete cantilevers
under a tip force, from stocky to very slender (EA L^2 / EI from 1e2 to
1e7), in plane and spatial models, against the elastica shot in the test,
and the same cantilever as a co-rotational construction stage."""
import math

import numpy as np
import pytest
from scipy.integrate import solve_ivp
from scipy.optimize import brentq

import vantelorix as vx
import members

# (E, nu, A, I about the bending axis, I about the other axis, J)
STEEL = (2.1e11, 0.3, 5.381e-3, 8.356e-5, 6.038e-6, 2.01e-7)       # IPE 300
CONCRETE = (3.5e10, 0.2, 0.5, 0.5 / 12, 0.5 ** 3 / 12, 0.0286)      # 0.5 x 1.0 m rectangle
N_BARS = 20


def elastica(alpha, ratio):
    """Tip (dx, dy, rotation) of a clamped bar of unit length, EI = 1,
    EA = ratio, under a tip force alpha of fixed direction normal to the
    undeformed axis: theta' = M, M = alpha (x_tip - x), stretch N / EA with
    N = alpha sin(theta).  The clamp curvature is shot until the tip carries
    no moment."""
    def rhs(s, y):
        th, k, x, v = y
        stretch = 1.0 + alpha * math.sin(th) / ratio
        return [k, -alpha * stretch * math.cos(th), stretch * math.cos(th), stretch * math.sin(th)]

    def tip(k0):
        return solve_ivp(rhs, (0.0, 1.0), [0.0, k0, 0.0, 0.0], rtol=1e-12, atol=1e-14).y[:, -1]

    k0 = brentq(lambda k: tip(k)[1], 1e-12, alpha * (1 + 1e-7), xtol=1e-15)
    th, _, x, v = tip(k0)
    return np.array([x - 1.0, v, th])


# Load steps of PL^2/EI <= 1 each.
SUBSTEPS = {0.05: 1, 1.0: 1, 2.0: 2, 5.0: 5, 10.0: 10}


def cantilever(material, ratio, alpha, option):
    E, nu, A, I, I2, J = material
    L = math.sqrt(ratio * I / A)
    P = alpha * E * I / L ** 2
    # Plane models bend about z; the spatial one is loaded along z and bends about y.
    spatial = option == "spatiale"
    m, nodes, bars, _, _ = members.cantilever(L, N_BARS, dict(E=E, nu=nu),
                                              dict(sx=A, ix=J, iy=I if spatial else I2, iz=I2 if spatial else I),
                                              option, clamp=members.CLAMP["spatiale"])
    return m, nodes, bars, L, P, spatial


def tip_state(read, tip, L, spatial):
    if spatial:
        return np.array([read(tip, "dx") / L, read(tip, "dz") / L, -read(tip, "ry")])
    return np.array([read(tip, "dx") / L, read(tip, "dy") / L, read(tip, "rz")])


MEMBERS = [("concrete", CONCRETE, 1e2), ("concrete", CONCRETE, 1e4), ("steel", STEEL, 1e3), ("steel", STEEL, 1e5),
           ("steel", STEEL, 1e7)]


@pytest.mark.parametrize("option", ["plane", "spatiale"])
@pytest.mark.parametrize("alpha", [0.05, 1.0, 2.0, 5.0, 10.0])
@pytest.mark.parametrize("name,material,ratio", MEMBERS, ids=[f"{n}-{r:.0e}" for n, _, r in MEMBERS])
def test_cantilever_follows_the_elastica(name, material, ratio, alpha, option):
    m, nodes, _, L, P, spatial = cantilever(material, ratio, alpha, option)
    m.load_case("P").nodal_force(nodes[-1], **({"fz": P} if spatial else {"fy": P}))
    r = m.solve_nonlinear(substeps=SUBSTEPS[alpha])
    got = tip_state(r.node_disp, nodes[-1], L, spatial)
    assert got == pytest.approx(elastica(alpha, ratio), rel=5e-3)
    # The clamp holds the load; the residual plunges at the end (quadratic steps).
    fixed = "dz" if spatial else "dy"
    assert r.reaction(nodes[0], fixed) == pytest.approx(-P, rel=1e-9)
    tail = r.residual_trace[-4:]
    assert any(b < 1e-3 * a for a, b in zip(tail, tail[1:]))


STAGE_CASES = [("concrete", CONCRETE, 1e2, 2.0), ("steel", STEEL, 1e3, 0.25), ("steel", STEEL, 1e5, 5.0),
               ("steel", STEEL, 1e7, 10.0)]


@pytest.mark.parametrize("name,material,ratio,alpha", STAGE_CASES, ids=[f"{c[0]}-{c[2]:.0e}-{c[3]}" for c in STAGE_CASES])
def test_cantilever_as_a_corotational_stage(name, material, ratio, alpha):
    """One stage: the increment runs the co-rotational Newton in ten load steps."""
    m, nodes, bars, L, P, spatial = cantilever(material, ratio, alpha, "spatiale")
    tl = vx.Timeline()
    tl.activate(bars, [nodes[0]])
    tl.set_regime("corotational")
    load = vx.PhaseLoads()
    load.nodal_force(nodes[-1], fz=P)
    tl.charg(load)
    r = m.solve_phasage(vx.Concrete("ec2", 30.0, material=999), 0.0, tl).results()
    got = tip_state(lambda n, d: r.node_disp(n, d, 0), nodes[-1], L, True)
    assert got == pytest.approx(elastica(alpha, ratio), rel=5e-3)
    assert r.reaction(nodes[0], "dz", 0) == pytest.approx(-P, rel=1e-9)


# A steel tube in kN and m (E, nu, A, I, I, J): stiff members whose light
# substeps ask for a bound below what the rounding of their axial forces
# allows, unless the bound stops at that rounding.
TUBE_KN = (2.1e8, 0.3, 1e-2, 1e-4, 1e-4, 2e-4)


@pytest.mark.parametrize("substeps", [1, 4, 16])
@pytest.mark.parametrize("ratio", [1e5, 1e6, 1e7])
@pytest.mark.parametrize("name,material", [("tube-kN", TUBE_KN), ("ipe300-N", STEEL)])
def test_skewed_cantilever_converges_for_any_substep_count(name, material, ratio, substeps):
    """Along (1, 1, 1), loaded along its local z (PL^2/EI = 0.05): more
    substeps never turn the converging case into a failure."""
    E, nu, A, I, I2, J = material
    L = math.sqrt(ratio * I / A)
    P = 0.05 * E * I / L ** 2
    d = np.ones(3) / math.sqrt(3.0)
    e = np.array([-1.0, -1.0, 2.0]) / math.sqrt(6.0)   # global Z made normal to the bar: its local z
    m = vx.Model("spatiale")
    mat = m.add_material(E=E, nu=nu)
    sec = m.add_section(sx=A, ix=J, iy=I, iz=I2)
    nodes = [m.add_node(*(L * i / N_BARS * d)) for i in range(N_BARS + 1)]
    for i in range(N_BARS):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    f = P * e
    m.load_case("P").nodal_force(nodes[-1], fx=f[0], fy=f[1], fz=f[2])
    r = m.solve_nonlinear(substeps=substeps)
    u = np.array([r.node_disp(nodes[-1], c) for c in ("dx", "dy", "dz")])
    th = np.array([r.node_disp(nodes[-1], c) for c in ("rx", "ry", "rz")])
    got = np.array([u @ d / L, u @ e / L, th @ np.cross(d, e)])
    assert got == pytest.approx(elastica(0.05, ratio), rel=5e-3)
    reaction = np.array([r.reaction(nodes[0], c) for c in ("dx", "dy", "dz")])
    assert reaction == pytest.approx(-f, rel=1e-9, abs=1e-9 * P)
