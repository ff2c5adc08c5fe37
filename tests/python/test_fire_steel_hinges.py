"""Steel members in fire whose sections reach the plateau of the hot steel
law: a welded I girder continuous over two 8 m spans hinges at its support
at the capacity of its hot section (an own fibre integration of the
EN 1993-1-2 law, its descent past 15 % strain included) whatever the bars the
spans are cut into, and fails as the member above its kinematic collapse
load; an HEB about its weak axis likewise; a simply supported girder near
its plastic moment converges on a coarse and a fine fibre mesh."""
import re

import numpy as np
import pytest
from scipy.optimize import minimize_scalar

import vantelorix as v
import members

E, FY, SPAN = 210e9, 355e6, 8.0
WEB = 0.5 - 2 * 0.016


def girder(flange=(8, 2), web=16):
    """The fibres (y, z, area) of a welded I 500 x 200, flanges 16 mm, web 10 mm."""
    (ny, nz) = flange
    fibres = [(-0.1 + 0.2 * (j + 0.5) / ny, s * (0.25 - 0.016 * (k + 0.5) / nz), 0.2 * 0.016 / (ny * nz))
              for s in (-1, 1) for k in range(nz) for j in range(ny)]
    return fibres + [(0.0, -WEB / 2 + WEB * (k + 0.5) / web, WEB * 0.010 / web) for k in range(web)]


def heb_weak_axis():
    """The fibres of an HEB 300 (flanges 19 mm, web 11 mm) bent about its weak
    axis: the flanges stand along z at y = +-0.14, the web lies along y at z = 0."""
    fibres = [(s * (0.15 - 0.019 * (k + 0.5) / 2), -0.15 + 0.3 * (j + 0.5) / 16, 0.3 * 0.019 / 32)
              for s in (-1, 1) for j in range(16) for k in range(2)]
    return fibres + [(-0.131 + 0.262 * (k + 0.5) / 8, 0.0, 0.262 * 0.011 / 8) for k in range(8)]


def capacity(fibres, theta):
    """The largest moment of the fibres at N = 0 (symmetric section, uniform
    temperature: planes through mid-depth) under the hot law."""
    steel = v.steel_fire_structural(E, FY)
    z = np.array([f[1] for f in fibres])
    a = np.array([f[2] for f in fibres])
    law = np.vectorize(lambda e: steel.stress(theta, e))

    def moment(kappa):
        return float(np.sum(law(kappa * z) * a * z))

    kappas = np.linspace(1e-3, 5.0, 5000)
    best = int(np.argmax([moment(k) for k in kappas]))
    r = minimize_scalar(lambda k: -moment(k), bounds=(kappas[max(best - 1, 0)], kappas[min(best + 1, 4999)]),
                        method="bounded", options={"xatol": 1e-13})
    return max(-r.fun, moment(kappas[best]))


def girder_beam(spans, per_span, theta, w=0.0, point=0.0, fibres=None, half=(0.1, 0.25)):
    """Equal spans of the girder, pinned at the start and on rollers at the
    other supports, under a uniform load w or a point load at each mid-span."""
    fibres = fibres or girder()
    section = dict(sx=sum(a for *_, a in fibres), ix=1e-6, iy=sum(z * z * a for _, z, a in fibres),
                   iz=sum(y * y * a for y, _, a in fibres))
    n = spans * per_span
    m, nodes, bars, _, _ = members.beam(SPAN * spans, n, dict(E=E), section, supports=tuple(range(0, n + 1, per_span)))
    lc = m.load_case()
    for b in bars:
        if w:
            lc.bar_uniform(b, wz=-w)
    for s in range(spans if point else 0):
        if per_span % 2 == 0:
            lc.nodal_force(nodes[s * per_span + per_span // 2], fz=-point)
        else:
            lc.bar_concentrated(bars[s * per_span + per_span // 2], 0.5, fz=-point)
    (hy, hz) = half
    outline = v.fire_section_mesh([(-hy, -hz), (hy, -hz), (hy, hz), (-hy, hz)], 0.1)
    air = v.fire_material("siliceous", 0.0, 2400.0, 1.0, 1e-6)
    steel = v.steel_fire_structural(E, FY)
    rebar = [v.rebar_fiber(y, z, a, steel, theta) for y, z, a in fibres]
    return m, nodes, bars, [v.fire_bar(b, outline, air, [theta] * len(outline), rebar) for b in bars]


@pytest.fixture(scope="module")
def capacities():
    return {theta: capacity(girder(), theta) for theta in (20.0, 550.0)}


@pytest.mark.parametrize("theta, factor, cuts", [(20.0, 0.8, (1, 2, 3, 4, 8, 16)), (20.0, 0.99, (1, 2, 3, 4)),
                                                 (550.0, 0.9, (1, 2, 3, 4, 8)), (550.0, 0.99, (1, 2))])
def test_two_span_girder_below_collapse_hinges_at_its_hot_capacity_whatever_the_cut(capacities, theta, factor, cuts):
    """Under a share of the two-span collapse load w_c = 11.657 M / L^2 (M the
    section's hot capacity) the support carries that capacity and the spans
    the rest by statics: every fibre of the support sections on the plateau
    of the law (all at 20 degC) used to leave the frame without rigidity."""
    cap = capacities[theta]
    w = factor * 11.657 * cap / SPAN ** 2
    for per_span in cuts:
        m, nodes, bars, fire = girder_beam(2, per_span, theta, w=w)
        r = v.fire_solve(m, fire)
        for b, xi in ((bars[per_span - 1], 1.0), (bars[per_span], 0.0)):
            assert r.bar_force_at(b, "My", xi) == pytest.approx(cap, rel=1e-8), (per_span, b)
        assert r.reaction(nodes[0], "dz") == pytest.approx(w * SPAN / 2 - cap / SPAN, rel=1e-8), per_span
        assert r.reaction(nodes[per_span], "dz") == pytest.approx(w * SPAN + 2 * cap / SPAN, rel=1e-8), per_span


@pytest.mark.parametrize("cuts", [(2, 3, 4)])
def test_two_span_girder_under_point_loads_hinges_at_its_support(capacities, cuts):
    """Mid-span point loads at 0.99 of the collapse load P_c = 6 M / L."""
    cap = capacities[20.0]
    p = 0.99 * 6 * cap / SPAN
    for per_span in cuts:
        m, nodes, bars, fire = girder_beam(2, per_span, 20.0, point=p)
        r = v.fire_solve(m, fire)
        assert r.bar_force_at(bars[per_span - 1], "My", 1.0) == pytest.approx(cap, rel=1e-8), per_span
        assert r.reaction(nodes[0], "dz") == pytest.approx(p / 2 - cap / SPAN, rel=1e-8), per_span


@pytest.mark.parametrize("factor, cuts", [(0.99, (1, 2)), (0.9, (4,))])
def test_weak_axis_heb_below_collapse_hinges_at_its_hot_capacity(factor, cuts):
    """An HEB 300 about its weak axis at 550 degC: the linear estimate of a
    station beside the support strained every flange fibre past the end of
    the law, whose secants then held nothing; it takes the secants of its
    capacity's plane, and the support carries that capacity."""
    fibres = heb_weak_axis()
    cap = capacity(fibres, 550.0)
    w = factor * 11.657 * cap / SPAN ** 2
    for per_span in cuts:
        m, nodes, bars, fire = girder_beam(2, per_span, 550.0, w=w, fibres=fibres, half=(0.15, 0.15))
        r = v.fire_solve(m, fire)
        assert r.bar_force_at(bars[per_span - 1], "My", 1.0) == pytest.approx(cap, rel=1e-8), per_span
        assert r.reaction(nodes[0], "dz") == pytest.approx(w * SPAN / 2 - cap / SPAN, rel=1e-8), per_span


FAILURE = re.compile(r"^fire bar (\d+): the member fails: ([0-9.]+) m along the bar its hot section carries at most "
                     r"([0-9.]+) N m of the ([0-9.]+) N m the loads need, and its plastic hinges form a mechanism$")


def test_two_span_girder_above_collapse_fails_at_its_span_hinge_alike_at_every_cut(capacities):
    """At 1.05 of the collapse load the member fails, naming its span hinge
    near 0.414 L from the end support with the same capacity and the same
    moment needed at every cut."""
    cap = capacities[20.0]
    w = 1.05 * 11.657 * cap / SPAN ** 2
    found = []
    for per_span in (1, 2, 3, 4, 8, 16):
        m, nodes, bars, fire = girder_beam(2, per_span, 20.0, w=w)
        with pytest.raises(ValueError) as e:
            v.fire_solve(m, fire)
        match = FAILURE.match(str(e.value))
        assert match, str(e.value)
        bar, at, carried, needed = int(match[1]), float(match[2]), float(match[3]), float(match[4])
        found.append(((bars.index(bar) + at / (SPAN / per_span)) * SPAN / per_span, carried, needed))
    for x, carried, needed in found:
        assert x == pytest.approx(found[0][0], abs=0.02) and x == pytest.approx(0.414 * SPAN, abs=0.05), found
        assert carried == pytest.approx(cap, rel=1e-8), found
        assert needed == pytest.approx(found[0][2], rel=1e-4) and needed > 1.04 * cap, found


@pytest.mark.parametrize("fibres", [girder(), girder(flange=(40, 8), web=200)], ids=["48 fibres", "840 fibres"])
@pytest.mark.parametrize("per_span", [1, 4])
def test_simply_supported_girder_near_its_plastic_moment_converges(fibres, per_span):
    """0.98 of 8 M / L^2 at 20 degC: the mid-span carries w L^2 / 8."""
    cap = capacity(fibres, 20.0)
    w = 0.98 * 8 * cap / SPAN ** 2
    m, nodes, bars, fire = girder_beam(1, per_span, 20.0, w=w, fibres=fibres)
    r = v.fire_solve(m, fire)
    mid = bars[per_span // 2 - 1] if per_span > 1 else bars[0]
    assert r.bar_force_at(mid, "My", 1.0 if per_span > 1 else 0.5) == pytest.approx(-w * SPAN ** 2 / 8, rel=1e-8)
