"""Continuous members in fire through plastic hinges: the support moments of
a two-span rib, a propped cantilever and a three-span beam against the
hogging capacity of the hot section from an own fibre integration (numpy,
EN 1992-1-2 laws), whatever the bars the spans are cut into; the failure of
a simply supported rib reported alike at every cut; steel outside the
concrete refused."""
import math
import re

import numpy as np
import pytest
from scipy.optimize import brentq, minimize_scalar

import vantelorix as v
import members

B, H, SPAN = 0.3, 0.5, 6.0
BARS = [(-0.1, -0.2, 3.14e-4), (0.1, -0.2, 3.14e-4), (-0.1, 0.2, 2.01e-4), (0.1, 0.2, 2.01e-4)]


@pytest.fixture(scope="module")
def rib():
    """The rib heated from below by ISO 834, its fields at 0, 30, 60, 90 and 120 min."""
    mesh = v.fire_section_mesh([(-B / 2, -H / 2), (B / 2, -H / 2), (B / 2, H / 2), (-B / 2, H / 2)], 0.025)
    iso = v.exposure_curve_standard()
    hist = v.fire_thermal_history(mesh, concrete(), [iso, None, None, None], [0.0] * 4, 0.7, 20.0, 120.0, 4)
    assert hist.sample_times_min() == [0.0, 30.0, 60.0, 90.0, 120.0]
    return mesh, {int(t): hist.sample_field(k) for k, t in enumerate(hist.sample_times_min())}


def concrete():
    return v.fire_material("siliceous", 1.5, 2400.0, 3.0e10, 3.0e7)


def bar_temps(mesh, temps):
    """The temperature of each bar: that of the nearest fibre."""
    germs = np.array(mesh.germs())
    return [temps[int(np.argmin((germs[:, 0] - y) ** 2 + (germs[:, 1] - z) ** 2))] for y, z, _ in BARS]


def fire_bars(bars, mesh, temps):
    steel = v.steel_fire_reinforcing(2.0e11, 5.0e8, "N_hot")
    rebar = [v.rebar_fiber(y, z, a, steel, t) for (y, z, a), t in zip(BARS, bar_temps(mesh, temps))]
    return [v.fire_bar(b, mesh, concrete(), temps, rebar) for b in bars]


def continuous_beam(mesh, spans, per_span, load, clamped_start=False, clamped_end=False):
    """Equal spans of SPAN in per_span bars each under a uniform load,
    pinned at the first support (or clamped) and on rollers at the others
    (or the last clamped but for its sliding along the beam)."""
    section = dict(sx=mesh.area(), ix=3e-3, iy=B * H ** 3 / 12, iz=H * B ** 3 / 12)
    n = spans * per_span
    m, nodes, bars, _, _ = members.beam(SPAN * spans, n, dict(E=3.0e10), section,
                                        supports=tuple(range(0, n + 1, per_span)))
    if clamped_start:
        m.support(nodes[0], members.CLAMP["spatiale"])
    if clamped_end:
        m.support(nodes[-1], "dy dz rx ry rz")
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wz=-load)
    return m, nodes, bars


# ---- own fibre integration ---------------------------------------------------------------

def steel_law(theta, e20=2.0e11, fyk=5.0e8):
    """EN 1992-1-2 3.2.3 (class N hot rolled) with its descending branch from 15 to 20 %."""
    ks, kp, ke = v.fire_rebar_reduction_factors("N_hot", theta)
    e, fy, fp = ke * e20, ks * fyk, kp * fyk
    ep, ey, et, eu = fp / e, 0.02, 0.15, 0.20
    c = (fy - fp) ** 2 / ((ey - ep) * e - 2 * (fy - fp))
    a = math.sqrt((ey - ep) * (ey - ep + c / e))
    b = math.sqrt(c * (ey - ep) * e + c * c)

    def stress(eps):
        x = np.abs(eps)
        curve = fp - c + (b / a) * np.sqrt(np.maximum(a * a - (ey - x) ** 2, 0.0))
        s = np.where(x <= ep, e * x, np.where(x < ey, curve, np.where(x <= et, fy,
                     np.where(x < eu, fy * (1 - (x - et) / (eu - et)), 0.0))))
        return np.sign(eps) * s
    return stress


def hogging_capacity(mesh, temps, sign=1.0):
    """The largest hogging moment (top in tension; sagging with `sign` -1) of
    any strain plane of the hot section without axial force: for each
    curvature the plane of greatest mean strain that carries no axial force,
    then the best curvature."""
    g = np.array(mesh.germs())
    z, area, theta = g[:, 1], np.array(mesh.areas()), np.array(temps)
    kc = np.array([v.fire_concrete_kc("siliceous", t) for t in theta])
    e1, eu = np.array([v.fire_concrete_strains(t) for t in theta]).T
    eth = np.array([v.fire_concrete_thermal_strain("siliceous", t) for t in theta])
    fc = kc * 3.0e7
    bars = [(zb, a, steel_law(t), -2.416e-4 + 1.2e-5 * t + 0.4e-8 * t * t)
            for (_, zb, a), t in zip(BARS, bar_temps(mesh, temps))]

    def concrete_stress(eps):
        x = -eps
        u = x / e1
        return np.where(x <= 0, 0.0, np.where(x <= e1, -3 * x * fc / (e1 * (2 + u ** 3)),
                        np.where(x <= eu, -fc * (eu - x) / (eu - e1), 0.0)))

    def resultants(e0, k):  # e0 may be an array of mean strains
        e0 = np.atleast_1d(e0)
        sc = concrete_stress(e0[:, None] + k * z[None, :] - eth[None, :])
        n, m = sc @ area, sc @ (area * z)
        for zb, a, law, th in bars:
            s = law(e0 + k * zb - th) * a
            n, m = n + s, m + s * zb
        return n, m

    def moment(k):
        grid = np.linspace(0.3, -0.3, 601)
        n = resultants(grid, k)[0]
        j = np.nonzero((n[:-1] > 0) & (n[1:] <= 0))[0][0]
        e0 = brentq(lambda e: resultants(e, k)[0][0], grid[j + 1], grid[j], xtol=1e-16)
        return sign * resultants(e0, k)[1][0]

    ks = sign * np.geomspace(1e-3, 1.0, 40)
    ms = [moment(k) for k in ks]
    j = int(np.argmax(ms))
    best = minimize_scalar(lambda k: -moment(k), bounds=sorted((ks[j - 1], ks[j + 1])), method="bounded",
                           options=dict(xatol=1e-12))
    return max(-best.fun, ms[j])


@pytest.fixture(scope="module")
def capacities(rib):
    """The capacity at each time of the heating, found when first asked."""
    mesh, fields = rib

    class Lazy(dict):
        def __missing__(self, t):
            self[t] = hogging_capacity(mesh, fields[t]) if t > 0 else hogging_capacity(mesh, fields[-t], -1.0)
            return self[t]
    return Lazy()  # at -t the sagging capacity


# ---- hinges over supports --------------------------------------------------------------

@pytest.mark.parametrize("minutes, cuts", [(30, (1, 2, 3, 4, 6, 8)), (60, (1, 2, 3, 4, 5, 7, 8, 16)),
                                           (90, (1, 2, 3, 4, 8)), (120, (1, 2, 3, 4, 8))])
def test_two_span_rib_hinges_at_its_support_capacity_whatever_the_cut(rib, capacities, minutes, cuts):
    """Two 6 m spans under 15.6 kN/m: the load and the restrained bow of the
    fired soffit bring the support section to its hogging capacity on the
    steel's plateau while the spans stay far below theirs.  At every cut the
    support moment is that capacity, the spans carry the rest by statics,
    and the fibres at the support balance it; from 5 bars a span on,
    sections beside the hinge sit on the plateau a few per cent below the
    capacity, where the moment hardly grows with the curvature."""
    mesh, fields = rib
    q, cap = 15.6e3, capacities[minutes]
    mid = {}
    for per_span in cuts:
        m, nodes, bars = continuous_beam(mesh, 2, per_span, q)
        r = v.fire_solve(m, fire_bars(bars, mesh, fields[minutes]))
        left, right = bars[per_span - 1], bars[per_span]
        for b, xi in ((left, 1.0), (right, 0.0)):
            assert r.bar_force_at(b, "My", xi) == pytest.approx(cap, rel=1e-6), (per_span, b)
        assert r.reaction(nodes[0], "dz") == pytest.approx(q * SPAN / 2 - cap / SPAN, rel=1e-6)
        assert r.reaction(nodes[per_span], "dz") == pytest.approx(q * SPAN + 2 * cap / SPAN, rel=1e-6)
        if per_span % 2 == 0:
            mid[per_span] = r.node_disp(nodes[per_span // 2], "dz")
    if len(mid) > 1:  # the span's deflection does not depend on the cut either
        values = list(mid.values())
        assert max(values) == pytest.approx(min(values), rel=0.01), mid


@pytest.mark.parametrize("per_span", [1, 4])
@pytest.mark.parametrize("case", ["propped cantilever", "three spans"])
def test_propped_cantilever_and_three_span_beam_hinge_at_their_supports(rib, capacities, case, per_span):
    """25 kN/m at 60 min: the clamp of a propped cantilever (elastic moment
    qL^2/8) and both inner supports of three equal spans (0.1 qL^2) reach
    the capacity; the reactions follow from statics with it."""
    mesh, fields = rib
    q, cap = 25.0e3, capacities[60]
    spans = 1 if case == "propped cantilever" else 3
    m, nodes, bars = continuous_beam(mesh, spans, per_span, q, clamped_start=spans == 1)
    r = v.fire_solve(m, fire_bars(bars, mesh, fields[60]))
    if spans == 1:
        assert -r.reaction(nodes[0], "ry") == pytest.approx(cap, rel=1e-6)
        assert r.reaction(nodes[-1], "dz") == pytest.approx(q * SPAN / 2 - cap / SPAN, rel=1e-6)
    else:
        for k in (1, 2):
            assert r.bar_force_at(bars[k * per_span - 1], "My", 1.0) == pytest.approx(cap, rel=1e-6)
        assert r.reaction(nodes[0], "dz") == pytest.approx(q * SPAN / 2 - cap / SPAN, rel=1e-6)
        assert r.reaction(nodes[per_span], "dz") == pytest.approx(q * SPAN + cap / SPAN, rel=1e-6)


# ---- failure -----------------------------------------------------------------------------

FAILURE = re.compile(r"^fire bar (\d+): the member fails: ([0-9.]+) m along the bar its hot section carries at most "
                     r"([0-9.]+) N m of the ([0-9.]+) N m the loads need, and its plastic hinges form a mechanism$")


def test_simply_supported_rib_fails_alike_at_every_cut(rib):
    """Under 25 kN/m the simply supported rib's mid-span section falls below
    qL^2/8 = 112.5 kN m between 110 and 120 min of fire (samples every 10
    min): one bar or four
    report the same failure, by name, at the same sample of the heating,
    with the section's capacity and the bar and place where it is reached."""
    mesh = rib[0]
    iso = v.exposure_curve_standard()
    hist = v.fire_thermal_history(mesh, concrete(), [iso, None, None, None], [0.0] * 4, 0.7, 20.0, 120.0, 12)
    q = 25.0e3
    found = {}
    for n in (1, 4):
        for k, minutes in enumerate(hist.sample_times_min()):
            m, nodes, bars = continuous_beam(mesh, 1, n, q)
            try:
                v.fire_solve(m, fire_bars(bars, mesh, hist.sample_field(k)))
            except ValueError as e:
                found[n] = (minutes, FAILURE.match(str(e)))
                break
    assert found[1][0] == found[4][0] and 110.0 < found[1][0] <= 120.0
    one, four = found[1][1], found[4][1]
    assert one and four
    assert (one[1], float(one[2])) == ("1", 3.0)                    # the middle of the one bar
    assert (four[1], float(four[2])) == ("2", 1.5)                  # the end of the second bar
    assert float(one[3]) == pytest.approx(float(four[3]), rel=1e-9)
    assert float(one[3]) < q * SPAN ** 2 / 8
    for match in (one, four):
        assert float(match[4]) == pytest.approx(q * SPAN ** 2 / 8, rel=1e-9)


@pytest.mark.parametrize("per_span", [1, 2, 4])
def test_symmetric_three_span_rib_fails_in_its_first_span_at_every_cut(rib, capacities, per_span):
    """Three equal spans at 60 min under 40.2 kN/m, 3 % above the load at
    which an end span fails (its inner support and span both at their
    capacities): both end spans are mechanisms alike, a tie the first hinge
    in bar order settles, so the failure names the first span's sagging
    hinge, with its capacity, however the spans are cut."""
    mesh, fields = rib
    m, nodes, bars = continuous_beam(mesh, 3, per_span, 40.2e3)
    with pytest.raises(ValueError) as e:
        v.fire_solve(m, fire_bars(bars, mesh, fields[60]))
    found = FAILURE.match(str(e.value))
    assert found, str(e.value)
    position = bars.index(int(found[1]))
    at = position * SPAN / per_span + float(found[2])  # from the first support
    assert at == pytest.approx(2.64, abs=0.02)
    assert float(found[3]) == pytest.approx(capacities[-60], rel=1e-6)
    assert float(found[4]) > float(found[3])


@pytest.mark.parametrize("per_span", [1, 2, 3, 8])
def test_beam_clamped_at_both_ends_hinges_there_then_fails_at_mid_span_alike_at_every_cut(rib, capacities, per_span):
    """A 6 m rib clamped at both ends (one sliding along it), 60 min: under
    40 kN/m both clamps hinge at the hogging capacity and mid-span carries
    qL^2/8 less it; beyond 8 (hogging + sagging capacity)/L^2 = 49.0 kN/m the
    clamps and mid-span form a mechanism.  Its rotations are 1, 2, 1, so the
    loads' work beyond what the hinges dissipate puts 2/3 of qL^2/8 less
    both capacities on mid-span, the hinge named, at its place and capacity
    whatever the cut (a mid-span node is a hinge on both bars and at the
    peak station of each)."""
    mesh, fields = rib
    hog, sag = capacities[60], capacities[-60]
    q = 40.0e3
    m, nodes, bars = continuous_beam(mesh, 1, per_span, q, clamped_start=True, clamped_end=True)
    r = v.fire_solve(m, fire_bars(bars, mesh, fields[60]))
    for node in (nodes[0], nodes[-1]):
        assert abs(r.reaction(node, "ry")) == pytest.approx(hog, rel=1e-6)
    mid = r.bar_force_at(bars[(per_span - 1) // 2], "My", 0.5 if per_span % 2 else 1.0)
    assert -mid == pytest.approx(q * SPAN ** 2 / 8 - hog, rel=1e-6)

    q = 55.0e3
    m, nodes, bars = continuous_beam(mesh, 1, per_span, q, clamped_start=True, clamped_end=True)
    with pytest.raises(ValueError) as e:
        v.fire_solve(m, fire_bars(bars, mesh, fields[60]))
    found = FAILURE.match(str(e.value))
    assert found, str(e.value)
    bar = bars[(per_span - 1) // 2]
    at = SPAN / per_span * (0.5 if per_span % 2 else 1.0)
    assert (int(found[1]), float(found[2])) == (bar, pytest.approx(at, abs=1e-12))
    assert float(found[3]) == pytest.approx(sag, rel=1e-6)
    assert float(found[4]) == pytest.approx(sag + 2 / 3 * (q * SPAN ** 2 / 8 - hog - sag), rel=1e-6)


def test_steel_outside_the_concrete_is_refused(rib):
    """A bar placed 1.75 m below a 0.5 m deep section (an mm / m slip) is
    refused by name; one on the outline is taken."""
    mesh, fields = rib
    m, nodes, bars = continuous_beam(mesh, 1, 1, 1.0e3)
    steel = v.steel_fire_reinforcing(2.0e11, 5.0e8, "N_hot")
    for y, z, refused in ((0.1, -1.75, True), (0.2, 0.0, True), (0.15, -0.25, False), (0.0, 0.0, False)):
        bar = [v.rebar_fiber(-0.1, -0.2, 3.14e-4, steel, 20.0), v.rebar_fiber(y, z, 3.14e-4, steel, 20.0)]
        fire = [v.fire_bar(bars[0], mesh, concrete(), fields[0], bar)]
        if refused:
            with pytest.raises(ValueError) as e:
                v.fire_solve(m, fire)
            at = ", ".join(repr(c).removesuffix(".0") for c in (y, z))
            assert str(e.value) == (f"fire bar {bars[0]}: reinforcement fibre 1 at ({at}) lies outside the "
                                    "concrete outline of its section")
        else:
            v.fire_solve(m, fire)


@pytest.mark.parametrize("z, refused", [(0.0, True), (-0.1499, True), (-0.15, False), (-0.1501, False)])
def test_steel_in_the_notch_of_a_channel_is_refused(z, refused):
    """A channel's notch (between y = -0.2 and 0.2 above z = -0.15) is
    outside its outline: a bar there, even 0.1 mm above the notch's floor,
    is refused; one on the floor or in the web below it is taken."""
    channel = [(-0.3, -0.25), (0.3, -0.25), (0.3, 0.25), (0.2, 0.25), (0.2, -0.15), (-0.2, -0.15), (-0.2, 0.25),
               (-0.3, 0.25)]
    mesh = v.fire_section_mesh(channel, 0.025)
    m, nodes, bars, _, _ = members.beam(6.0, 1, dict(E=3.0e10), dict(sx=mesh.area(), ix=3e-3, iy=4e-3, iz=6e-3))
    m.load_case().bar_uniform(bars[0], wz=-1.0e3)
    steel = v.steel_fire_reinforcing(2.0e11, 5.0e8, "N_hot")
    rebar = [v.rebar_fiber(y, -0.2, 3.14e-4, steel, 20.0) for y in (-0.25, 0.25)]
    rebar.append(v.rebar_fiber(0.0, z, 1e-4, steel, 20.0))
    fire = [v.fire_bar(bars[0], mesh, concrete(), [20.0] * len(mesh), rebar)]
    if refused:
        with pytest.raises(ValueError, match=r"reinforcement fibre 2 at \(0, .*\) lies outside the concrete outline"):
            v.fire_solve(m, fire)
    else:
        v.fire_solve(m, fire)
