"""Restrained thermal bowing: a slab strip continuous over two spans, heated on
its soffit and carrying no load, bows down and the middle support holds it
back.  The support moment follows from compatibility alone: an own integration
of the hot section gives, at no axial force, the curvature about the bar's axis
for each moment (cracking, the steel yielding and all); with the moment linear
from the end supports, the slope over the middle support vanishes where the
curvatures weighted by the unit moment integrate to zero."""
import numpy as np
import pytest
from scipy.optimize import brentq

import vantelorix as v
from test_fire_axis import DEPTH, SLAB_AS, SLAB_BARS, WIDTH, Section, concrete, steel

SPAN = 4.0
TOP_BARS = [(y, -z) for y, z in SLAB_BARS]  # over the support: they yield under the bow


@pytest.fixture(scope="module")
def heated_strip():
    mesh = v.fire_section_mesh([(-WIDTH / 2, -DEPTH / 2), (WIDTH / 2, -DEPTH / 2), (WIDTH / 2, DEPTH / 2),
                                (-WIDTH / 2, DEPTH / 2)], 0.02)
    hist = v.fire_thermal_history(mesh, concrete(), [v.exposure_curve_standard(), None, None, None], [0.0] * 4,
                                  0.7, 20.0, 45.0, 3)
    germs = np.array(mesh.germs())
    fields = {}
    for k, t in enumerate(hist.sample_times_min()):
        temps = hist.sample_field(k)
        near = lambda y, z: temps[int(np.argmin((germs[:, 0] - y) ** 2 + (germs[:, 1] - z) ** 2))]
        fields[round(t)] = (temps, [(y, z, SLAB_AS, near(y, z)) for y, z in SLAB_BARS + TOP_BARS])
    return mesh, fields


def moment_at_curvature(section, k):
    """The moment about the axis of the plane of curvature k carrying no axial force."""
    reach = 0.03 + 0.1 * abs(k)
    grid = np.linspace(-reach, reach, 401)
    values = np.array([section.n(e, k) for e in grid])
    j = np.nonzero(np.diff(np.sign(values)) != 0)[0]
    j = j[np.argmin(np.abs(grid[j]))]
    eps = brentq(lambda x: section.n(x, k), grid[j], grid[j + 1], xtol=1e-15)
    return section.m(eps, k)


def support_moment(section):
    """Compatibility over the middle support: integral_0^1 k(M s) s ds = 0,
    k(M) read off the section's moment-curvature table up to its peak."""
    free = brentq(lambda k: moment_at_curvature(section, k), -0.1, 0.0, xtol=1e-12)
    ks = np.concatenate([np.linspace(free, 0.05, 150), np.geomspace(0.05, 5.0, 150)[1:]])
    ms = np.array([moment_at_curvature(section, k) for k in ks])
    top = int(np.argmax(ms))
    ks, ms = ks[:top + 1], ms[:top + 1]
    assert np.all(np.diff(ms) > 0)
    s = np.linspace(0.0, 1.0, 20001)
    w = np.full(s.size, 2.0)
    w[1::2] = 4.0
    w[0] = w[-1] = 1.0
    w /= 3.0 * (s.size - 1)
    slope = lambda moment: float(np.sum(w * s * np.interp(moment * s, ms, ks)))
    assert slope(ms[-1]) > 0.0  # the support holds the bow below its capacity
    return brentq(slope, 0.0, ms[-1], xtol=1e-6)


def two_spans(mesh, temps, rebar, per_span):
    m = v.Model()
    mat = m.add_material(E=3.0e10)
    sec = m.add_section(sx=WIDTH * DEPTH, ix=1e-3, iy=WIDTH * DEPTH ** 3 / 12, iz=DEPTH * WIDTH ** 3 / 12)
    nodes = [m.add_node(SPAN * i / per_span, 0, 0) for i in range(2 * per_span + 1)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[per_span], "dy dz")
    m.support(nodes[-1], "dy dz")
    m.load_case()
    fire = [v.fire_bar(b, mesh, concrete(), temps, [v.rebar_fiber(y, z, a, steel(), t) for y, z, a, t in rebar])
            for b in bars]
    return m, bars, fire


@pytest.mark.parametrize("minutes", [30, 45])
@pytest.mark.parametrize("top", [False, True], ids=["bottom bars", "top and bottom bars"])
def test_two_span_strip_under_its_restrained_bow_alone(heated_strip, minutes, top):
    """At every cut, with the default options: the hogging moment over the
    middle support equals the own compatibility within 2 %, the strip carries
    no axial force and the end moments vanish.  Without top steel the cracked
    support carries its moment on the hot bottom; with it, the top bars reach
    their plateau there, below the section's capacity."""
    mesh, fields = heated_strip
    temps, rebar = fields[minutes]
    rebar = rebar if top else rebar[:len(SLAB_BARS)]
    expected = support_moment(Section(mesh, temps, rebar))
    found = []
    for per_span in (1, 2, 3, 4, 8):
        m, bars, fire = two_spans(mesh, temps, rebar, per_span)
        r = v.fire_solve(m, fire)
        left, right = r.bar_force_at(bars[per_span - 1], "My", 1.0), r.bar_force_at(bars[per_span], "My", 0.0)
        assert left == pytest.approx(right, rel=1e-6)
        assert r.bar_force_at(bars[0], "My", 0.0) == pytest.approx(0.0, abs=1e-6 * expected)
        assert r.bar_force_at(bars[0], "N") == pytest.approx(0.0, abs=1e-3)
        found.append(left)
    assert found == pytest.approx([expected] * len(found), rel=2e-2)
