"""A tendon kinked at profile points, met with the other features it runs
beside: a direction out of local y on spatial decks along X, along Y and at
35 degrees, bars drawn backwards, one tendon over several bars with its
elastic and relaxation losses, creep to 10,000 days, a model release and a
phase hinge at the kinked bar's end, rigid end offsets and a pretensioned
strand whose transmission length crosses a kink.  Each is checked against the
same structure with nodes at the trace points (every tendon straight there).
A kink too close to a bar end or to another kink is refused (its forces
would not keep the results' precision), and the converter leaves such a
trace point out with a NOTE.  A converted cable with the elastic loss chain
is one tendon over its bars, whatever the cutting of its spans."""
import json
import math

import numpy as np
import pytest

import vantelorix as v
from test_rk5_tendon_traces import P as P_RK5
from test_rk5_tendon_traces import GIRDER_TRACE, SPANS, deck, girder_by_hand, notes, run

E, A, IY, IZ, J = 3.6e10, 6.5, 8.0, 60.0, 12.0     # box girder: vertical bending on IY of an unrolled bar
P = 14.0e6
TRACE = [(0.0, 0.1), (12.0, -0.8), (30.0, 0.6), (50.0, -0.9), (70.0, 0.2)]
PIERS = (0.0, 30.0, 70.0)
# Stations off the kinks (the shear jumps there).
STATIONS = (6.0, 11.0, 13.0, 21.0, 41.0, 49.0, 51.0, 60.0)


def tr(x):
    xs, es = zip(*TRACE)
    return float(np.interp(x, xs, es))


def cuts_per_span(n):
    return [a + (b - a) * i / n for a, b in zip(PIERS, PIERS[1:]) for i in range(n)] + [PIERS[-1]]


def with_nodes_at_points(cuts):
    return sorted(set(cuts) | {x for x, _ in TRACE})


def flexible(cuts, k, off):
    """The flexible part of bar k along the girder: `off` of rigid offset at the outer ends."""
    a, b = cuts[k], cuts[k + 1]
    return a + (off if a == PIERS[0] else 0.0), b - (off if b == PIERS[-1] else 0.0)


def tendons(cuts, bars, back, off=0.0, **kw):
    """One tendon per bar following the trace, its points those inside the bar, from the bar's origin."""
    out = []
    for k, bar in enumerate(bars):
        a, b = flexible(cuts, k, off)
        if back:
            pts = [(b - x, e) for x, e in reversed(TRACE) if a < x < b]
            ends = (tr(b), tr(0.5 * (a + b)), tr(a))
        else:
            pts = [(x - a, e) for x, e in TRACE if a < x < b]
            ends = (tr(a), tr(0.5 * (a + b)), tr(b))
        out.append(v.Tendon(bar, *ends, P, points=pts or None, **kw))
    return out


def readings(r, nodes, bars, cuts, comps, dofs, cases, back=False, off=0.0):
    out = []
    for case in cases:
        out += [r.reaction(nodes[cuts.index(x)], d, case) for x in PIERS for d in dofs]
        for x in STATIONS:
            k = min(max(int(np.searchsorted(cuts, x, side="right")) - 1, 0), len(bars) - 1)
            a, b = flexible(cuts, k, off)
            xi = (x - a) / (b - a)
            out += [r.bar_force_at(bars[k], c, 1.0 - xi if back else xi, case) for c in comps]
    return np.array(out)


# ---- points and a direction on a spatial deck ----------------------------------------------


def spatial(cuts, heading, back, direction, tension):
    m = v.Model("spatiale")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iy=IY, iz=IZ, ix=J)
    c, s = math.cos(heading), math.sin(heading)
    nodes = [m.add_node(x * c, x * s, 0.0) for x in cuts]
    bars = [m.add_bar(*((nodes[i + 1], nodes[i]) if back else (nodes[i], nodes[i + 1])), sec, mat)
            for i in range(len(cuts) - 1)]
    for k, x in enumerate(PIERS):
        m.support(nodes[cuts.index(x)], ("dx dy dz rx" if heading == 0.0 else "dx dy dz rx ry") if k == 0
                  else ("dy dz" if heading == 0.0 else "dx dy dz"))
    tl = v.Timeline()
    tl.activate(bars, [nodes[cuts.index(x)] for x in PIERS])
    for t, k in zip(tendons(cuts, bars, back, direction=direction), range(len(bars))):
        tension(tl, t, 0.5 * sum(flexible(cuts, k, 0.0)))
    tl.etat("tensioned")
    cases = [0]
    if tension is creeping:
        tl.date(100.0)
        tl.etat("100 days")
        tl.date(10000.0)
        tl.etat("10000 days")
        cases = [0, 1, 2]
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    return readings(r, nodes, bars, cuts, ("N", "Ty", "Tz", "Mx", "My", "Mz"), ("dx", "dy", "dz", "rx", "ry", "rz"),
                    cases, back)


def one_tendon(tl, t, s):
    # One 70 m tendon over all the bars, its elastic and relaxation losses.
    tl.prestress_losses(t, s=s, ep=1.95e11, ap=0.0105, relaxation="2", fpk=1.86e9, sigma_pi=1.3e9,
                        tendon_length=70.0)


def creeping(tl, t, s):
    tl.prestress(t)


@pytest.mark.parametrize("tension", [one_tendon, creeping], ids=["one tendon, losses", "creep to 10000 days"])
@pytest.mark.parametrize("heading", [0.0, 90.0, 35.0], ids=["along X", "along Y", "at 35 deg"])
@pytest.mark.parametrize("back", [False, True], ids=["drawn forward", "drawn back"])
@pytest.mark.parametrize("direction", [(0.0, 1.0), (0.6, -0.8)], ids=["up", "slanted"])
def test_points_with_a_direction_on_a_spatial_deck_equal_nodes_at_the_points(tension, heading, back, direction):
    """A two-span continuous deck (hyperstatic in both planes of a slanted
    tendon), one bar per span, against the deck with nodes at the points."""
    coarse = cuts_per_span(1)
    got = spatial(coarse, math.radians(heading), back, direction, tension)
    want = spatial(with_nodes_at_points(coarse), math.radians(heading), back, direction, tension)
    np.testing.assert_allclose(got, want, rtol=0.0, atol=1e-9 * P)
    assert np.abs(want).max() > 0.5 * P


# ---- releases, phase hinges, offsets and strands on a plane girder --------------------------


def plane(cuts, how, off=0.0):
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=IY)
    nodes = [m.add_node(x, 0.0, 0.0) for x in cuts]
    bars = []
    for i in range(len(cuts) - 1):
        kw = {"rz_or": True} if how == "model release" and cuts[i] == 30.0 else {}
        if off and cuts[i] == PIERS[0]:
            kw["ecc_or"] = (off, 0.0, 0.0)
        if off and cuts[i + 1] == PIERS[-1]:
            kw["ecc_ex"] = (-off, 0.0, 0.0)
        bars.append(m.add_bar(nodes[i], nodes[i + 1], sec, mat, **kw))
    for k, x in enumerate(PIERS):
        m.support(nodes[cuts.index(x)], "dy" if k else "dx dy")
    tl = v.Timeline()
    tl.activate(bars, [nodes[cuts.index(x)] for x in PIERS])
    hinged = bars[cuts.index(30.0)]
    if how == "phase hinge":
        tl.place_hinge(hinged, "origin", rz=True)
    for k, t in enumerate(tendons(cuts, bars, False, off)):
        if how == "strand":
            # Cut at both ends of the girder, its 15 m transmission length over the kink at 12 m.
            tl.prestress_losses(t, pretension="lineaire", l_bt=15.0, origin_transfer=True, origin_offset=cuts[k],
                                extremity_transfer=True, extremity_offset=PIERS[-1] - cuts[k + 1])
        else:
            tl.prestress(t)
    tl.etat("tensioned")
    cases = [0]
    if how == "phase hinge":
        tl.close_hinge(hinged, "origin")
        tl.date(3000.0)
        tl.etat("3000 days")
        cases = [0, 1]
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    return readings(r, nodes, bars, cuts, ("N", "Ty", "Mz"), ("dy",), cases, off=off)


@pytest.mark.parametrize("how, off", [("model release", 0.0), ("phase hinge", 0.0), ("strand", 0.0),
                                      ("offsets", 1.5), ("phase hinge", 1.5)])
@pytest.mark.parametrize("n", [1, 2])
def test_points_beside_releases_hinges_offsets_and_strands_equal_nodes_at_the_points(how, off, n):
    coarse = cuts_per_span(n)
    got = plane(coarse, how, off)
    want = plane(with_nodes_at_points(coarse), how, off)
    np.testing.assert_allclose(got, want, rtol=0.0, atol=1e-9 * P)
    assert np.abs(want).max() > 0.5 * P


# ---- a kink too close to a bar end or to another kink -----------------------------------------

L_SPAN = 30.0


def span_with(points):
    """A simply supported 30 m span, its tendon through (0, 0.1), the points and (30, 0.2)."""
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=IY)
    n1, n2 = m.add_node(0.0, 0.0, 0.0), m.add_node(L_SPAN, 0.0, 0.0)
    bar = m.add_bar(n1, n2, sec, mat)
    m.support(n1, "dx dy")
    m.support(n2, "dy")
    xs, es = zip(*([(0.0, 0.1)] + points + [(L_SPAN, 0.2)]))
    profile = lambda x: float(np.interp(x, xs, es))
    t = v.Tendon(bar, 0.1, profile(0.5 * L_SPAN), 0.2, P, points=points)
    tl = v.Timeline()
    tl.activate([bar], [n1, n2])
    tl.prestress(t)
    tl.etat("tensioned")
    return m, bar, (n1, n2), t, tl, profile


CLOSE = {
    "to the origin": ([(L_SPAN * 3e-7, -0.5), (12.0, -0.8)], r"profile point 0 \(x = 0\.000009\) lies 0\.000009 "
                                                               r"from the bar's origin \(x = 0\)"),
    "to the end": ([(12.0, -0.8), (L_SPAN - 3e-7, -0.5)], r"profile point 1 \(x = 29\.9999997\) lies [0-9.]+ from "
                                                           r"the bar's end \(x = 30\)"),
    "to another point": ([(12.0, -0.8), (12.0 + 1e-8, 0.3)], r"profile point 1 \(x = 12\.00000001\) lies [0-9.]+ "
                                                              r"from point 0 \(x = 12\)"),
}


@pytest.mark.parametrize("points, match", list(CLOSE.values()), ids=list(CLOSE))
def test_a_kink_too_close_to_an_end_or_another_is_refused(points, match):
    """Its forces P de/dx grow past what the rounding of where they act keeps
    to the results' precision (a point at 1e-15 of the length from the end
    gave 1 % of P in the reactions of a determinate span)."""
    m, bar, _, t, tl, _ = span_with(points)
    tail = r"less than 0\.000001 of the bar's length 30"
    with pytest.raises(ValueError, match=match + r", " + tail):
        m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    with pytest.raises(ValueError, match=match):
        m.load_case("prestress").add_tendon_loads(t, L_SPAN)


@pytest.mark.parametrize("points", [[(12.0, -0.8), (L_SPAN * (1.0 - 1e-5), -0.5)],
                                    [(L_SPAN * 1e-5, -0.5), (12.0, -0.8), (12.0 + L_SPAN * 1e-5, 0.3)]],
                         ids=["near the end", "near the origin and another point"])
def test_a_kink_just_beyond_the_limit_keeps_p_e(points):
    """Determinate span: Mz = P e all along and no reactions, to 1e-9 of P e."""
    m, bar, nodes, _, tl, profile = span_with(points)
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    for xi in np.linspace(0.0, 1.0, 31):
        assert r.bar_force_at(bar, "Mz", xi, 0) == pytest.approx(P * profile(xi * L_SPAN), abs=1e-9 * P)
    for n in nodes:
        assert abs(r.reaction(n, "dy", 0)) <= 1e-9 * P


def test_the_converter_leaves_a_trace_point_too_close_out_with_a_note():
    """A trace point 0.3 micrometres past a node, and a second point 0.1
    micrometres past the first inside a bar: each named in a NOTE and left
    out, the girder then the one with the trace on the node."""
    near_node = [(0, 0), (12.0000003, -0.8), (30, 0)]
    script, r, ns = run(deck([0, 12, 30], [(1, 2), (2, 3)], near_node))
    (note,) = notes(script)
    assert "trace point at x 12.0000003 (e -0.8) inside bar 2 lies within 0.000001 of the bar's length of the " \
           "bar's end" in note and "left out" in note
    _, r_on, ns_on = run(deck([0, 12, 30], [(1, 2), (2, 3)], [(0, 0), (12, -0.8), (30, 0)]))
    for k in (1, 2):
        for xi in (0.2, 0.5, 0.8):
            # The trace at the node is 1e-8 m above -0.8: its moment differs by P 1e-8 at most.
            assert r.bar_force_at(ns["bars"][k], "Mz", xi, 0) == pytest.approx(
                r_on.bar_force_at(ns_on["bars"][k], "Mz", xi, 0), abs=2e-8 * P_RK5)

    doubled = [(0, 0), (12.0, -0.8), (12.0000001, -0.8), (30, 0)]
    script, r, ns = run(deck([0, 30], [(1, 2)], doubled))
    (note,) = notes(script)
    assert "trace point at x 12.0000001 (e -0.8) inside bar 1 lies within 0.000001 of the bar's length of the " \
           "trace point before it" in note
    assert "points=[(12, -0.8)])" in script
    assert r.bar_force_at(ns["bars"][1], "Mz", 0.4, 0) == pytest.approx(-0.8 * P_RK5, rel=1e-12)


@pytest.mark.parametrize("per_span", [1, 2, 4, 7])
def test_a_converted_cable_with_its_steel_modulus_is_one_tendon(per_span):
    """The 30-40-30 girder's cable with E in its PREC (the elastic loss chain):
    one tendon over all the bars, stressed in one operation, so none of its
    pieces loses to the shortening of the others and the girder carries what
    the hand-built girder with nodes at the trace points and the plain force
    carries, however its spans are cut (written bar by bar, as separate
    tendons, the end reactions were 0.051035 / 0.051025 / 0.051055 MN at 1 / 2
    / 4 bars per span against 0.051022, and unequal at the two ends)."""
    xs = sorted({round(a + (z - a) * k / per_span, 12) for a, z in zip(SPANS, SPANS[1:]) for k in range(per_span + 1)})
    supports = ["APPUI 1 DX DY"] + [f"APPUI {xs.index(x) + 1} DY" for x in SPANS[1:]]
    script, r, ns = run(deck(xs, [(k, k + 1) for k in range(1, len(xs))], GIRDER_TRACE, supports=supports,
                             prec="SECTION 0.01 TENSION 1400 E 195000"))
    assert ", tendon_length=100)" in script
    got = [r.reaction(ns["nodes"][xs.index(x) + 1], "dy", 0) for x in SPANS]
    got += [r.node_disp(ns["nodes"][xs.index(x) + 1], "rz", 0) for x in SPANS]
    want, _ = girder_by_hand()
    np.testing.assert_allclose(got[:4], want[:4], rtol=0, atol=1e-9 * np.abs(want[:4]).max())
    np.testing.assert_allclose(got[4:], want[4:], rtol=0, atol=1e-9 * np.abs(want[4:]).max())


def test_a_save_point_keeps_points_and_direction_together():
    """A slanted kinked tendon on a deck at 35 degrees, saved once tensioned:
    the save point carries both keys and a run resumed from it ends, after
    creep and the tendon's deferred losses to 10,000 days, where the full run
    does, bit for bit."""
    cuts = cuts_per_span(1)
    m = v.Model("spatiale")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iy=IY, iz=IZ, ix=J)
    a = math.radians(35.0)
    nodes = [m.add_node(x * math.cos(a), x * math.sin(a), 0.0) for x in cuts]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(cuts) - 1)]
    for k, n in enumerate(nodes):
        m.support(n, "dx dy dz rx ry" if k == 0 else "dx dy dz")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    for k, t in enumerate(tendons(cuts, bars, False, direction=(0.6, -0.8))):
        one_tendon(tl, t, 0.5 * (cuts[k] + cuts[k + 1]))
    tl.etat("tensioned")
    tl.sauver("tensioned")
    tl.date(10000.0)
    tl.etat("10000 days")
    run_ = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    saved = json.loads(run_.snapshot_json("tensioned"))
    assert [(t["points"], t["direction"]) for t in saved["live_tendons"]] == [
        ([[12.0, -0.8]], [0.6, -0.8]), ([[20.0, -0.9]], [0.6, -0.8])]
    rest = v.Timeline()
    rest.date(10000.0)
    rest.etat("10000 days")
    resumed = m.resume_phasage(v.Concrete("ec2", 40.0), run_.snapshot_json("tensioned"), rest).results()
    full = run_.results()
    comps = ("N", "My", "Mz", "Mx", "Ty", "Tz")
    assert [resumed.bar_force_at(b, c, xi, 1) for b in bars for c in comps for xi in (0.2, 0.5)] == [
        full.bar_force_at(b, c, xi, 1) for b in bars for c in comps for xi in (0.2, 0.5)]
    assert full.bar_force_at(bars[0], "N", 0.5, 1) > full.bar_force_at(bars[0], "N", 0.5, 0)   # deferred losses
