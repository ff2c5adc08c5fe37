"""A tendon with interior profile points (`Tendon(..., points=...)`): the
polyline through them, kinked at each, on a concrete box girder.  Checked
against the same girder with nodes at the points (each bar's tendon then
straight), against P e on determinate spans, and, for a force that varies
along the bars (friction, draw-in, bond ramps, deferred losses), against the
statics of a determinate span: Mz = -N e wherever it is read."""
import json
import math

import numpy as np
import pytest

import vantelorix as v

E, A, IZ = 3.6e10, 6.5, 4.2        # a box girder, E 36 GPa
P = 14.0e6
EP, AP = 1.95e11, 9.0e-3
# A 30-40-30 m girder: low points at 12, 50 and 88 m, high over the piers.
TRACE = [(0.0, 0.0), (12.0, -0.8), (30.0, 0.6), (50.0, -0.9), (70.0, 0.6), (88.0, -0.8), (100.0, 0.0)]
PIERS = (0.0, 30.0, 70.0, 100.0)


def tr(x, trace=TRACE):
    xs, es = zip(*trace)
    return float(np.interp(x, xs, es))


def girder(cuts, supports=PIERS):
    """A plane girder with nodes at `cuts`, pinned at the first support, on rollers at the others."""
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=IZ)
    cuts = sorted(set(cuts))
    nodes = [m.add_node(x, 0.0, 0.0) for x in cuts]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(cuts) - 1)]
    at = dict(zip(cuts, nodes))
    for k, x in enumerate(supports):
        m.support(at[x], "dy" if k else "dx dy")
    return m, cuts, nodes, bars


def tendons(cuts, bars, trace=TRACE, force=P):
    """One tendon per bar following the trace: its points those strictly inside the bar."""
    out = []
    for a, b, bar in zip(cuts, cuts[1:], bars):
        inside = [(x - a, e) for x, e in trace if a < x < b]
        out.append(v.Tendon(bar, tr(a, trace), tr(0.5 * (a + b), trace), tr(b, trace), force,
                            points=inside or None))
    return out


def cuts_per_span(n, spans=PIERS):
    return [a + (b - a) * i / n for a, b in zip(spans, spans[1:]) for i in range(n)] + [spans[-1]]


def read_mz(r, cuts, bars, x, case=0):
    k = min(max(np.searchsorted(cuts, x, side="right") - 1, 0), len(bars) - 1)
    return r.bar_force_at(bars[k], "Mz", (x - cuts[k]) / (cuts[k + 1] - cuts[k]), case)


def read(r, cuts, bars, comp, x, case=0):
    k = min(max(np.searchsorted(cuts, x, side="right") - 1, 0), len(bars) - 1)
    return r.bar_force_at(bars[k], comp, (x - cuts[k]) / (cuts[k + 1] - cuts[k]), case)


def static_case(m, cuts, nodes, bars, ts):
    """The documented prestress case: the tendon's loads and its anchor forces at the nodes."""
    lc = m.load_case("prestress")
    for t, a, b, n1, n2 in zip(ts, cuts, cuts[1:], nodes, nodes[1:]):
        L = b - a
        lc.add_tendon_loads(t, L)
        s0, s1 = t.anchor_tangents(L)
        m0, m1 = t.end_moments()
        lc.nodal_force(n1, fx=P, fy=P * s0, mz=-m0)
        lc.nodal_force(n2, fx=-P, fy=-P * s1, mz=m1)
    return m.solve()


def phased(m, cuts, nodes, bars, ts, supports=PIERS):
    tl = v.Timeline()
    tl.activate(bars, [nodes[cuts.index(x)] for x in supports])
    for t in ts:
        tl.prestress(t)
    tl.etat("P")
    return m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()


STATIONS = [0.0, 6.0, 12.0, 21.0, 30.0, 41.0, 50.0, 58.0, 70.0, 88.0, 95.0, 100.0]


@pytest.mark.parametrize("route", [static_case, phased])
@pytest.mark.parametrize("n", [1, 2, 3, 4, 16])
def test_a_girder_of_three_spans_equals_the_one_with_nodes_at_its_points(route, n):
    """Moments all along and the reactions, at 1-16 bars per span, against the
    girder with nodes at the trace points as well (straight tendons there)."""
    coarse = cuts_per_span(n)
    fine = sorted(set(coarse) | {x for x, _ in TRACE})
    got, want = [], []
    for cuts, out in ((coarse, got), (fine, want)):
        m, cuts, nodes, bars = girder(cuts)
        r = route(m, cuts, nodes, bars, tendons(cuts, bars))
        out.append([read_mz(r, cuts, bars, x) for x in STATIONS])
        out.append([r.reaction(nodes[cuts.index(x)], "dy") for x in PIERS])
    assert np.allclose(got[0], want[0], rtol=0.0, atol=1e-9 * P)
    assert np.allclose(got[1], want[1], rtol=0.0, atol=1e-9 * P / 30.0)
    assert max(abs(x) for x in want[1]) > 1e-3 * P / 30.0   # hyperstatic reactions from prestress


@pytest.mark.parametrize("route", [static_case, phased])
def test_one_span_carries_p_e_under_each_point(route):
    """The issue's 30 m bar, trace (0, 0), (12, -0.8), (30, 0): Mz(12 m) = P e = -11.2 MN m
    (the parabola through the bar's ends and middle gave 8.96)."""
    trace = [(0.0, 0.0), (12.0, -0.8), (30.0, 0.0)]
    m, cuts, nodes, bars = girder([0.0, 30.0], supports=(0.0, 30.0))
    (t,) = tendons(cuts, bars, trace)
    if route is phased:
        tl = v.Timeline()
        tl.activate(bars, nodes)
        tl.prestress(t)
        tl.etat("P")
        r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    else:
        r = static_case(m, cuts, nodes, bars, [t])
    assert r.bar_force_at(bars[0], "Mz", 0.4, 0) == pytest.approx(-11.2e6, rel=1e-12)
    for x in np.linspace(0.0, 30.0, 31):
        assert r.bar_force_at(bars[0], "Mz", x / 30.0, 0) == pytest.approx(P * tr(x, trace), abs=1e-9 * P)
    assert t.e_at(0.4, 30.0) == pytest.approx(-0.8, rel=1e-15)
    assert t.anchor_tangents(30.0) == pytest.approx((-0.8 / 12.0, 0.8 / 18.0), rel=1e-15)


@pytest.mark.parametrize("mm", [False, True], ids=["N m", "N mm"])
@pytest.mark.parametrize("drawn_back", [False, True])
def test_the_same_span_in_millimetres_and_drawn_back(mm, drawn_back):
    """The span above in N and mm, and with its bar drawn from 30 m to 0 (local
    +y down, its point 18 from the origin): the same moment under the point."""
    u = 1000.0 if mm else 1.0
    m = v.Model("plane")
    mat = m.add_material(E / u**2, nu=0.2)
    sec = m.add_section(sx=A * u**2, iz=IZ * u**4)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(30.0 * u, 0.0, 0.0)
    bar = m.add_bar(b, a, sec, mat) if drawn_back else m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy")
    m.support(b, "dy")
    s = -1.0 if drawn_back else 1.0
    t = v.Tendon(bar, 0.0, s * -2.0 / 3.0 * u, 0.0, P, points=[((18.0 if drawn_back else 12.0) * u, s * -0.8 * u)])
    tl = v.Timeline()
    tl.activate([bar], [a, b])
    tl.prestress(t)
    tl.etat("P")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    assert r.bar_force_at(bar, "Mz", 0.6 if drawn_back else 0.4, 0) == pytest.approx(s * -11.2e6 * u, rel=1e-12)
    assert r.reaction(a, "dy", 0) == pytest.approx(0.0, abs=1e-9 * P)


def test_points_are_refused_where_they_cannot_be_a_profile():
    with pytest.raises(ValueError, match=r"tendon on bar 1: profile point 1 lies at x = 4, not beyond point 0"):
        v.Tendon(1, 0.0, 0.0, 0.0, P, points=[(5.0, -0.2), (4.0, -0.3)])
    with pytest.raises(ValueError, match=r"profile point 0 lies at x = 0, not beyond the bar's origin"):
        v.Tendon(1, 0.0, 0.0, 0.0, P, points=[(0.0, -0.2)])
    with pytest.raises(ValueError, match=r"profile point 0 \(NaN, -0.2\) is not finite"):
        v.Tendon(1, 0.0, 0.0, 0.0, P, points=[(math.nan, -0.2)])
    m, cuts, nodes, bars = girder([0.0, 30.0], supports=(0.0, 30.0))
    lc = m.load_case("p")
    outside = v.Tendon(bars[0], 0.0, -0.4, 0.0, P, points=[(12.0, -0.8), (30.0, 0.0)])
    with pytest.raises(ValueError, match=r"profile point 1 lies at x = 30, not inside the bar \(its flexible length is 30\)"):
        lc.add_tendon_loads(outside, 30.0)
    off_mid = v.Tendon(bars[0], 0.0, -0.5, 0.0, P, points=[(12.0, -0.8)])   # the polyline gives -2/3 at 15 m
    with pytest.raises(ValueError, match=r"e_mid = -0.5 is not the value -0.666666666666666\d its profile points give "
                                         r"at mid-length \(x = 15\)"):
        lc.add_tendon_loads(off_mid, 30.0)
    with pytest.raises(ValueError, match=r"no balancing line load"):
        off_mid.balancing_udl(30.0)
    with pytest.raises(ValueError, match=r"e_at needs the bar's length"):
        off_mid.e_at(0.5)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    tl.prestress(off_mid)
    with pytest.raises(ValueError, match=r"phasage tendon on bar 1: e_mid = -0.5 is not the value -0.666"):
        m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)


# ---- a force varying along the bars: the statics of a determinate span ----------

SPAN_TRACE = [(0.0, 0.0), (9.0, -0.7), (21.0, -0.75), (30.0, 0.0)]


def simple_span(n):
    return girder([30.0 * i / n for i in range(n + 1)], supports=(0.0, 30.0))


def assert_m_is_minus_n_e(r, cuts, bars, trace, case, varies=True):
    """Mz = -N e along a determinate span, at the points, beside them and between."""
    xs = sorted(set(np.linspace(0.0, 30.0, 41)) | {x + d for x, _ in trace[1:-1] for d in (-1e-3, 0.0, 1e-3)})
    ns = [read(r, cuts, bars, "N", x, case) for x in xs]
    for x, n in zip(xs, ns):
        assert read(r, cuts, bars, "Mz", x, case) == pytest.approx(-n * tr(x, trace), abs=1e-9 * P)
    if varies:
        assert max(ns) - min(ns) > 1e-3 * P


@pytest.mark.parametrize("n", [1, 3])
def test_friction_draw_in_and_deferred_losses_keep_the_polyline(n):
    """A tendon over the span's bars (k wobble and a draw-in, one profile along
    them), then creep, shrinkage and relaxation: the span's moment stays -N e."""
    m, cuts, nodes, bars = simple_span(n)
    tl = v.Timeline()
    tl.activate(bars, nodes[::len(nodes) - 1])
    for t, a, b in zip(tendons(cuts, bars, SPAN_TRACE), cuts, cuts[1:]):
        tl.prestress_losses(t, k=0.004, s=0.5 * (a + b), delta=0.006, ep=EP, ap=AP, tendon_length=30.0,
                            relaxation="2", sigma_pi=1.4e9, fpk=1.86e9)
    tl.etat("tensioned")
    tl.sauver("tensioned")
    tl.date(10000.0)
    tl.etat("late")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    r = run.results()
    for case in (0, 1):
        assert_m_is_minus_n_e(r, cuts, bars, SPAN_TRACE, case, varies=n > 1)
    assert -read(r, cuts, bars, "N", 15.0, 1) < -read(r, cuts, bars, "N", 15.0, 0)   # the deferred losses
    # The save point keeps the points: a run resumed from it ends where the full run does.
    saved = json.loads(run.snapshot_json("tensioned"))
    assert [t.get("points") for t in saved["live_tendons"]] == [
        [[x - a, e] for x, e in SPAN_TRACE if a < x < b] or None for a, b in zip(cuts, cuts[1:])]
    rest = v.Timeline()
    rest.date(10000.0)
    rest.etat("late")
    resumed = m.resume_phasage(v.Concrete("ec2", 40.0), run.snapshot_json("tensioned"), rest).results()
    assert [resumed.bar_force_at(b, c, 0.3, 1) for b in bars for c in ("N", "Mz")] == [
        r.bar_force_at(b, c, 0.3, 1) for b in bars for c in ("N", "Mz")]


@pytest.mark.parametrize("law", ["lineaire", "parabol", "bilineaire"])
def test_a_strand_with_points_ramps_up_along_its_polyline(law):
    """A pretensioned strand cut at both ends, its transmission length over a kink."""
    m, cuts, nodes, bars = simple_span(1)
    (t,) = tendons(cuts, bars, SPAN_TRACE)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    tl.prestress_losses(t, ep=EP, ap=AP, pretension=law, l_bt=11.0, bond_lg1=4.0, bond_alpha=0.6,
                        origin_transfer=True, extremity_transfer=True)
    tl.etat("transferred")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    assert_m_is_minus_n_e(r, cuts, bars, SPAN_TRACE, 0)
    assert r.bar_force_at(bars[0], "N", 0.0, 0) == pytest.approx(0.0, abs=1e-9 * P)


@pytest.mark.parametrize("bonded", [True, False])
def test_the_elastic_loss_reads_the_concrete_at_the_polyline(bonded):
    """Two tendons of one profile on one bar, tensioned one after the other:
    the first loses ap (ep/E) sigma to the second's shortening, sigma the
    concrete stress at its level, at mid-span when bonded, its mean over the
    bar when not (own closed form of the mean of e^2 over the polyline)."""
    m, cuts, nodes, bars = simple_span(1)
    (t,) = tendons(cuts, bars, SPAN_TRACE)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    tl.prestress_losses(t, ep=EP, ap=AP, bonded=bonded)
    tl.prestress(t)
    tl.etat("P")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    if bonded:
        e2 = tr(15.0, SPAN_TRACE) ** 2
    else:
        e2 = sum((b - a) * (ea * ea + ea * eb + eb * eb) / 3.0
                 for (a, ea), (b, eb) in zip(SPAN_TRACE, SPAN_TRACE[1:])) / 30.0
    loss = AP * EP / E * P * (1.0 / A + e2 / IZ)
    assert -r.bar_force_at(bars[0], "N", 0.5, 0) == pytest.approx(2.0 * P - loss, rel=1e-12)


def test_friction_over_a_kink_inside_a_bar_of_a_tendon_of_several_bars_is_refused():
    m, cuts, nodes, bars = simple_span(2)
    tl = v.Timeline()
    tl.activate(bars, nodes[::2])
    for t, a, b in zip(tendons(cuts, bars, SPAN_TRACE), cuts, cuts[1:]):
        tl.prestress_losses(t, mu=0.19, alpha=0.01 * b, k=0.004, s=0.5 * (a + b), delta=0.006, ep=EP, ap=AP,
                            tendon_length=30.0)
    with pytest.raises(ValueError, match=r"phasage PrestressLosses tendon on bar 1: the tendon runs over several "
                                         r"bars and has profile points inside bar 1 \(x = 9\)"):
        m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)


def test_a_bar_on_a_soil_bed_equals_the_one_with_nodes_at_its_points():
    """The bed's own span solution takes the point forces at the kinks."""
    got = []
    for cuts in ([0.0, 30.0], [x for x, _ in SPAN_TRACE]):
        m, cuts, nodes, bars = girder(cuts, supports=(0.0, 30.0))
        for b in bars:
            m.bar_soil(b, kfy=5.0e7)
        r = phased(m, cuts, nodes, bars, tendons(cuts, bars, SPAN_TRACE), supports=(0.0, 30.0))
        got.append([read_mz(r, cuts, bars, x) for x in (3.0, 9.0, 15.0, 25.0)] + [r.reaction(nodes[0], "dy", 0)])
    assert np.allclose(got[0], got[1], rtol=0.0, atol=1e-9 * P)
    assert abs(got[1][-1]) > 1e-3 * P / 30.0   # the bed takes part
