"""Converted decks with CABLE traces: the tendon on the side of the axis its
trace gives whichever way its bars are drawn, trace points inside bars,
spatial decks along X, along Y and turned, against closed forms of the
simply supported span and the same girder built through the Python API with
nodes at the trace points."""
import math
import pathlib
import re
import tempfile

import numpy as np
import pytest

import vantelorix as v
from converted_scripts import run_script

SX, IZ, P = 6.0, 4.0, 1400 * 0.01           # m2, m4, MN: TENSION (MPa) x SECTION (m2)
E = v.Concrete("ec2", 40.0).modulus(28)      # MPa = MN/m2, the concrete's modulus at the tensioning date
EI = E * IZ

STRAIGHT = [(0, -0.5), (30, -0.5)]           # 0.5 below the axis: a constant hogging moment P e
V_TRACE = [(0, 0), (15, -0.8), (30, 0)]      # low point at mid-span: an upward kick 2 P 0.8 / 15 there
KINKED = [(0, 0), (6, -0.8), (24, -0.8), (30, 0)]   # kinks inside the bars: upward kicks P 0.8 / 6 at 6 and 24
TRACES = {"straight": STRAIGHT, "V": V_TRACE, "kinked": KINKED}


def deck(xs, bars, trace, option="plane", angle=0.0, beta=None, supports=None, prec="SECTION 0.01 TENSION 1400",
         cara=None, at=(0.0, 0.0), listed=None):
    """A girder on the nodes at abscissae `xs` (turned by `angle` in plan in a
    spatial deck, then moved by `at`), its bars drawn as `bars` gives them,
    one cable along them all (its bars listed as `listed` gives them, or from
    the first) with `trace` as (x, y[, z]) points, in the order given,
    tensioned at 28 days; `cara` replaces the section's line."""
    spatial = option == "spatiale"
    c, s = math.cos(angle), math.sin(angle)
    out = ["OPTION SPATIALE"] if spatial else []
    for k, x in enumerate(xs, 1):
        out.append(f"NOEUD {k} {at[0] + x * c!r} {at[1] + x * s!r} 0" if spatial else f"NOEUD {k} {x!r} 0")
    out += [f"BARRE {k} {a} {b}" for k, (a, b) in enumerate(bars, 1)]
    # Rolled by pi/2 a spatial bar bends vertically on IZ, as a plane one does; IY is what it would bend on unrolled.
    out.append(cara or (f"CARA TOUT SX {SX} IY 9 IZ {IZ} IX 8" if spatial else f"CARA TOUT SX {SX} IZ {IZ}"))
    if beta is not None:
        out.append(f"BETA TOUT {beta}")
    last = len(xs)
    # In space the middle node holds the rotations, zero there by symmetry, so the span shortens and bends freely.
    out += supports or (["APPUI 1 DX DY DZ", "APPUI 2 RX RY RZ", f"APPUI {last} DZ"] if spatial
                        else ["APPUI 1 DX DY", f"APPUI {last} DY"])
    out += ["MATERIAU 1", "FCK 40", "FIN", "PREC 1", prec, "FIN",
            "CABLE 1", "PREC 1", f"BARRE {listed or f'1 A {len(bars)}'}", "TRACE"]
    out += [" ".join(f"{w} {u!r}" for w, u in zip("XYZ", p)) for p in trace]
    out += ["FIN", "PHASAGE 1 'p'", "DATE 28", "TENDRE CABLE 1", "ETAT 1", "FIN"]
    return "\n".join(out) + "\n"


def convert(text):
    """The script of the deck `text` converted from a file."""
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "deck.rk5"
        path.write_text(text)
        return v.import_rk5_file(str(path))


def run(text):
    script = convert(text)
    ns, _ = run_script(script)
    return script, ns["phs"].results(), ns


def notes(script):
    return [line for line in script.splitlines() if line.startswith("# NOTE: CABLE")]


# ---- the side of the axis, whichever way the bars are drawn ---------------------

# rz at the origin and the camber at mid-span of a simply supported 30 m span (closed forms).
CLOSED = {
    "straight": (P * 0.5 * 30 / (2 * EI), P * 0.5 * 30**2 / (8 * EI)),
    "V": (P * (1.6 / 15) * 30**2 / (16 * EI), P * (1.6 / 15) * 30**3 / (48 * EI)),
    "kinked": (P * 0.8 / 6 * 6 * 24 / (2 * EI), P * 0.8 / 6 * 6 * (3 * 30**2 - 4 * 6**2) / (24 * EI)),
}
LAYOUTS = {
    "one bar": ([0, 30], [(1, 2)]),
    "one bar reversed": ([0, 30], [(2, 1)]),
    "two bars": ([0, 15, 30], [(1, 2), (2, 3)]),
    "first reversed": ([0, 15, 30], [(2, 1), (2, 3)]),
    "second reversed": ([0, 15, 30], [(1, 2), (3, 2)]),
    "both reversed": ([0, 15, 30], [(2, 1), (3, 2)]),
}


# The V's low point needs a node: on one bar it is a trace point inside it (tests below).
@pytest.mark.parametrize("layout, trace", [(k, t) for k in LAYOUTS for t in ("straight", "kinked")]
                         + [(k, "V") for k, (xs, _) in LAYOUTS.items() if len(xs) == 3])
def test_a_tendon_lies_where_its_trace_says_whichever_way_its_bars_are_drawn(layout, trace):
    xs, bars = LAYOUTS[layout]
    script, r, ns = run(deck(xs, bars, TRACES[trace]))
    assert notes(script) == []
    rot, camber = CLOSED[trace]
    nodes = ns["nodes"]
    assert r.node_disp(nodes[1], "rz", 0) == pytest.approx(rot, rel=1e-9)
    assert r.node_disp(nodes[len(xs)], "rz", 0) == pytest.approx(-rot, rel=1e-9)
    if len(xs) == 3:
        assert r.node_disp(nodes[2], "dy", 0) == pytest.approx(camber, rel=1e-9)
    for n in (1, len(xs)):
        assert abs(r.reaction(nodes[n], "dy", 0)) <= 1e-9 * P


# ---- trace points inside bars ---------------------------------------------------

@pytest.mark.parametrize("drawn", [[(1, 2)], [(2, 1)]], ids=["forward", "reversed"])
def test_a_trace_point_inside_a_bar_is_followed(drawn):
    """One 30 m span, trace (0, 0), (12, -0.8), (30, 0): the point inside the
    bar is a point of its tendon, so the moment under it is P e, statically
    (11.2, where the parabola through the bar's ends and middle gave 8.96)."""
    trace = [(0, 0), (12, -0.8), (30, 0)]
    script, r, ns = run(deck([0, 30], drawn, trace))
    assert notes(script) == []
    forward = drawn == [(1, 2)]
    assert ("vantelorix.Tendon(bars[1], 0, -0.6666666666666667, 0, 14, points=[(12, -0.8)])" if forward else
            "vantelorix.Tendon(bars[1], 0, 0.6666666666666667, 0, 14, points=[(18, 0.8)])") in script
    bar = ns["bars"][1]
    for x in np.linspace(0.0, 30.0, 11):
        xi = x / 30 if forward else 1 - x / 30
        e = np.interp(x, *zip(*trace))
        assert r.bar_force_at(bar, "Mz", xi, 0) == pytest.approx((e if forward else -e) * P, abs=1e-9 * P)
    assert r.bar_force_at(bar, "Mz", 0.4 if forward else 0.6, 0) == pytest.approx((-0.8 if forward else 0.8) * P,
                                                                                   rel=1e-12)
    # A point on the chord of the trace is no kink: one straight tendon carries it.
    assert "points" not in convert(deck([0, 30], [(1, 2)], [(0, 0), (12, -0.32), (30, -0.8)]))
    # A step of the trace (a second row at the same x) is no tendon's, and which row comes first is written
    # nowhere once rows are read in any order: refused with its line.  A row written twice is one row.
    with pytest.raises(ValueError, match=re.escape(
            "line 19: malformed cable: CABLE 1: the trace row X 12 Y -0.5 shares its X with the row of line 17 "
            "(Y -0.8) -- a tendon cannot step")):
        convert(deck([0, 30], drawn, [(12, -0.8), (0, 0), (12, -0.5), (30, 0)]))
    assert convert(deck([0, 30], drawn, [(0, 0), (12, -0.8), (12, -0.8), (30, 0)])) == convert(deck([0, 30], drawn, trace))


GIRDER_TRACE = [(0, 0), (12, -0.8), (30, 0.6), (50, -0.8), (70, 0.6), (88, -0.8), (100, 0)]
SPANS = (0, 30, 70, 100)


def girder_by_hand():
    """The 30-40-30 girder through the API, one bar between consecutive trace
    points, each tendon straight on its bar: reactions and support rotations,
    and Mz at x = 12."""
    m = v.Model(option="plane")
    c = v.Concrete("ec2", 40.0, material=1)
    mat = m.add_material(E=c.modulus(28), nu=0.2)
    sec = m.add_section(sx=SX, iy=IZ, iz=IZ, ix=1e-6)
    xs = [p[0] for p in GIRDER_TRACE]
    n = {x: m.add_node(x, 0, 0) for x in xs}
    b = [m.add_bar(n[a], n[z], section=sec, material=mat) for a, z in zip(xs, xs[1:])]
    m.support(n[0], dofs="dx dy")
    for x in SPANS[1:]:
        m.support(n[x], dofs="dy")
    tl = v.Timeline()
    tl.activate(bars=b, supports=[n[x] for x in SPANS])
    for k, ((_, e0), (_, e1)) in enumerate(zip(GIRDER_TRACE, GIRDER_TRACE[1:])):
        tl.prestress(v.Tendon(b[k], e0, (e0 + e1) / 2, e1, P))
    tl.etat("1")
    r = m.solve_phasage(c, 28, tl).results()
    out = [r.reaction(n[x], "dy", 0) for x in SPANS] + [r.node_disp(n[x], "rz", 0) for x in SPANS]
    return np.array(out), r.bar_force_at(b[0], "Mz", 1.0, 0)


@pytest.mark.parametrize("per_span", range(1, 17))
def test_a_girder_follows_its_trace_however_its_spans_are_cut(per_span):
    """30-40-30 m, low points at 12, 50 and 88 m, cut into `per_span` bars per
    span: the script gives the hand-built girder's reactions and moments,
    its low points inside bars or on nodes."""
    xs = sorted({round(a + (z - a) * k / per_span, 12) for a, z in zip(SPANS, SPANS[1:]) for k in range(per_span + 1)})
    bars = [(k, k + 1) for k in range(1, len(xs))]
    supports = ["APPUI 1 DX DY"] + [f"APPUI {xs.index(x) + 1} DY" for x in SPANS[1:]]
    text = deck(xs, bars, GIRDER_TRACE, supports=supports)
    script, r, ns = run(text)
    assert notes(script) == []
    nodes, bars_ = ns["nodes"], ns["bars"]
    got = [r.reaction(nodes[xs.index(x) + 1], "dy", 0) for x in SPANS]
    got += [r.node_disp(nodes[xs.index(x) + 1], "rz", 0) for x in SPANS]
    want, m12 = girder_by_hand()
    scale = np.abs(want[:4]).max()
    np.testing.assert_allclose(got[:4], want[:4], rtol=0, atol=1e-9 * scale)
    np.testing.assert_allclose(got[4:], want[4:], rtol=0, atol=1e-9 * np.abs(want[4:]).max())
    assert abs(sum(got[:4])) <= 1e-9 * scale            # prestress leaves self-equilibrated reactions
    k = max(i for i, x in enumerate(xs[:-1]) if x <= 12)   # bar k + 1 runs from xs[k] to xs[k + 1]
    xi = (12 - xs[k]) / (xs[k + 1] - xs[k])
    assert r.bar_force_at(bars_[k + 1], "Mz", xi, 0) == pytest.approx(m12, rel=1e-9)


# ---- spatial decks ---------------------------------------------------------------

# How the bars are rolled, and the section that then bends vertically on IZ
# = 4 m4: rolled up (local y up), not rolled (local z up: the vertical
# inertia is IY) and leaning (a section with equal inertias, so that the
# vertical drape bends it vertically only), with the direction each tendon
# is written with.
ROLLS = {
    "rolled up": ("pi/2", f"CARA TOUT SX {SX} IY 9 IZ {IZ} IX 8", None),
    "not rolled": (None, f"CARA TOUT SX {SX} IY {IZ} IZ 9 IX 8", "direction=(0, 1)"),
    "leaning": ("0.3", f"CARA TOUT SX {SX} IY {IZ} IZ {IZ} IX 8", "direction=(0.29552020666133"),
}


@pytest.mark.parametrize("angle", [0.0, 90.0, 35.0, 180.0], ids=["along X", "along Y", "at 35", "along -X"])
@pytest.mark.parametrize("trace", ["straight", "V", "kinked"])
@pytest.mark.parametrize("layout", ["two bars", "first reversed"])
@pytest.mark.parametrize("roll", list(ROLLS))
def test_a_spatial_deck_drapes_its_tendon_vertically_along_x_along_y_and_turned(angle, trace, layout, roll):
    """However its bars are rolled, the deck sags and cambers as the plane
    span does, read along the cable from the origin, kinks inside its bars
    followed, and moves nothing sideways."""
    xs, bars = LAYOUTS[layout]
    beta, cara, direction = ROLLS[roll]
    text = deck(xs, bars, TRACES[trace], option="spatiale",
                angle=math.radians(angle), beta=beta, cara=cara)
    script, r, ns = run(text)
    assert notes(script) == []
    tendons = script.split("tendons[1] = [")[1].split("\n")[0]
    if direction is None:
        assert "direction" not in tendons
    else:
        assert tendons.count(direction) == 2
    rot, camber = CLOSED[trace]
    nodes = ns["nodes"]
    assert r.node_disp(nodes[2], "dz", 0) == pytest.approx(camber, rel=1e-9)
    a = math.radians(angle)
    sideways = -math.sin(a) * r.node_disp(nodes[2], "dx", 0) + math.cos(a) * r.node_disp(nodes[2], "dy", 0)
    assert abs(sideways) <= 1e-9 * camber
    # The rotation about the horizontal normal to the span, right-handed about (-sin, cos, 0).
    ry = -math.sin(a) * r.node_disp(nodes[1], "rx", 0) + math.cos(a) * r.node_disp(nodes[1], "ry", 0)
    assert ry == pytest.approx(-rot, rel=1e-9)


@pytest.mark.parametrize("trace", [[(0, -0.5, 0.2), (30, -0.5, 0.2)], [(0, -0.5, 0.2), (6, -0.9, 0.2), (30, -0.5, 0.2)]],
                         ids=["straight", "kink inside bar 1"])
def test_a_third_trace_value_is_named_and_the_second_drapes_an_unrolled_deck(trace):
    """Unrolled (local z up) in a deck at 35 degrees, the second value drapes
    the tendon vertically: the camber of the constant moment P e, nothing
    sideways; the third value is named as not read, and a kink inside a bar
    is followed as a profile point along the same direction."""
    script, r, ns = run(deck([0, 15, 30], [(1, 2), (2, 3)], trace, option="spatiale", angle=math.radians(35),
                             cara=ROLLS["not rolled"][1]))
    assert notes(script) == [
        "# NOTE: CABLE 1: the third value (Z) of its trace points is not read -- a tendon's eccentricity is the "
        "second value (Y), upward in the vertical plane through each bar; a drape out of that plane is not "
        "converted."]
    assert script.count(", direction=(0, 1))") == 2
    if len(trace) == 3:
        assert ", points=[(6, -0.9)], direction=(0, 1))" in script
        return
    assert "vantelorix.Tendon(bars[2], -0.5, -0.5, -0.5, 14, direction=(0, 1))]" in script
    n2, a = ns["nodes"][2], math.radians(35)
    sideways = -math.sin(a) * r.node_disp(n2, "dx", 0) + math.cos(a) * r.node_disp(n2, "dy", 0)
    assert r.node_disp(n2, "dz", 0) == pytest.approx(CLOSED["straight"][1], rel=1e-9)
    assert abs(sideways) <= 1e-9 * CLOSED["straight"][1]


def test_a_vertical_bar_keeps_its_trace_along_local_y_and_is_named():
    """A cable that climbs a vertical bar: no vertical plane runs through it,
    so its eccentricities are written along its local +y, with a NOTE."""
    text = deck([0, 30], [(1, 2)], [(0, -0.5), (30, -0.5)], option="spatiale").replace(
        "NOEUD 2 30.0 0.0 0", "NOEUD 2 0.0 0.0 30")
    script = convert(text)
    assert notes(script) == [
        "# NOTE: CABLE 1: bar 1 is vertical, so no vertical plane runs through it -- its tendon's eccentricities are "
        "written along its local +y as the trace gives them."]


# ---- rows in any order, and traces that do not cover their cable ---------------------

ORDERS = {"increasing": lambda t: t, "decreasing": lambda t: t[::-1], "shuffled": lambda t: t[1:] + t[:1]}
# (option, angle in plan, where the first node stands, where the trace starts), and the NOTE on its reading.
PLACES = {
    "plane": ("plane", 0.0, (0.0, 0.0), 0.0, None),
    "spatial, far and turned": ("spatiale", 35.0, (1000.0, 500.0), 0.0,
                                "# NOTE: CABLE 1: its trace (X 0 to 30) covers the cable read along it from its first "
                                "node (X 0 there), not read from that node's position along the first bar (X "),
    "spatial along X from 1000": ("spatiale", 0.0, (1000.0, 0.0), 1000.0, None),
}


@pytest.mark.parametrize("order", list(ORDERS))
@pytest.mark.parametrize("trace", ["V", "kinked"])
@pytest.mark.parametrize("place", list(PLACES))
def test_a_trace_is_read_by_its_x_whatever_the_order_of_its_rows(place, trace, order):
    """The V (a node at its low point) and the kinked trace (points inside
    the bars) written in any order give the tendons of the increasing rows,
    and the span cambers as the closed form says: in a plane deck, in a
    spatial one turned and placed far from the origin with its trace written
    from X 0 along the cable, and in one along X whose trace gives global X."""
    option, angle, at, start, reading = PLACES[place]
    rows = [(x + start, e) for x, e in TRACES[trace]]
    spatial = option == "spatiale"
    text = deck([0, 15, 30], [(1, 2), (2, 3)], ORDERS[order](rows), option=option, angle=math.radians(angle), at=at,
                cara=ROLLS["not rolled"][1] if spatial else None)
    script, r, ns = run(text)
    if reading is None:
        assert notes(script) == []
    else:
        assert len(notes(script)) == 1 and notes(script)[0].startswith(reading)
    increasing = convert(deck([0, 15, 30], [(1, 2), (2, 3)], rows, option=option, angle=math.radians(angle), at=at,
                              cara=ROLLS["not rolled"][1] if spatial else None))
    assert script.split("tendons[1] = ")[1].split("\n")[0] == increasing.split("tendons[1] = ")[1].split("\n")[0]
    camber = r.node_disp(ns["nodes"][2], "dz" if spatial else "dy", 0)
    assert camber == pytest.approx(CLOSED[trace][1], rel=1e-9)


LOW_AT_10 = [(0, 0), (10, -0.8), (30, 0)]
# Cables on nodes at 0, 10 and 30: the bars as drawn, each cable as (its bars as listed, its rows), and how the
# NOTE names the reading taken where the deck's own does not cover the cable.
AGAINST_THE_DECK = {
    "listed from its far end": ([(1, 2), (3, 2)], [("2, 1", LOW_AT_10)], "it is read from the last bar listed"),
    "pieces drawn against the deck": ([(2, 1), (3, 2)], [("1", LOW_AT_10[:2]), ("2", LOW_AT_10[1:])],
                                      "it is read from the last node back"),
    "partial, listed from its far end": ([(1, 2), (3, 2)], [("2, 1", [(0, 0), (10, -0.8), (20, -0.4)])],
                                         "it is read from the last bar listed"),
}


@pytest.mark.parametrize("layout", list(AGAINST_THE_DECK))
@pytest.mark.parametrize("angle, at, start", [(0.0, (0.0, 0.0), 0.0), (35.0, (0.0, 0.0), 0.0),
                                              (180.0, (0.0, 0.0), 0.0), (0.0, (1000.0, 0.0), 1000.0)],
                         ids=["along X", "at 35", "along -X", "along X from 1000"])
def test_a_spatial_cable_listed_or_drawn_against_the_deck_reads_its_trace_along_the_deck(angle, at, start, layout):
    """A span of 30 on nodes at 0, 10 and 30, its traces written along the
    deck from `start`: a cable listed from its far end, or cables of one bar
    drawn against the deck, keep the low point at 10 (a kick
    0.8 P (1/10 + 1/20) there, camber F a^2 b^2 / (3 EI L) under it), and a
    trace stopping at 20 is followed as far as it goes, as with the cable
    listed from its start."""
    drawn, cables, reading = AGAINST_THE_DECK[layout]
    a = math.radians(angle)
    held = [f"APPUI 1 DX DY DZ RX ROT {a!r}", f"APPUI 3 DY DZ ROT {a!r}"]

    def camber(bars, cables):
        text = deck([0, 10, 30], bars, [(x + start, e) for x, e in cables[0][1]], option="spatiale", angle=a, at=at,
                    supports=held, cara=ROLLS["not rolled"][1], listed=cables[0][0])
        for k, (listed, rows) in enumerate(cables[1:], 2):
            more = [f"CABLE {k}", "PREC 1", f"BARRE {listed}", "TRACE"] + [f"X {x + start!r} Y {e!r}" for x, e in rows]
            text = text.replace("PHASAGE 1 'p'\n", "\n".join(more + ["FIN", "PHASAGE 1 'p'", ""]))
            text = text.replace("TENDRE CABLE 1\n", f"TENDRE CABLE 1\nTENDRE CABLE {k}\n")
        script, r, ns = run(text)
        return script, r.node_disp(ns["nodes"][2], "dz", 0)

    script, got = camber(drawn, cables)
    assert any(n.endswith(reading + ".") for n in notes(script))
    if not layout.startswith("partial"):
        kick = P * 0.8 * (1 / 10 + 1 / 20)
        assert got == pytest.approx(kick * 10**2 * 20**2 / (3 * EI * 30), rel=1e-9)
    else:
        assert got == pytest.approx(camber([(1, 2), (2, 3)], [("1 A 2", cables[0][1])])[1], rel=1e-12)


def trace_lines(text):
    """Deck lines of the trace rows, in the deck's order."""
    return [k for k, line in enumerate(text.splitlines(), 1) if line.startswith("X ")]


def test_a_trace_that_does_not_cover_its_cable_is_carried_flat_and_named():
    """Three bars from X 0 to 30: the end rows' eccentricities are carried
    flat over what the trace does not reach, with a NOTE naming the row and
    the bars; the script runs."""
    xs, bars = [0, 10, 20, 30], [(1, 2), (2, 3), (3, 4)]
    partial = deck(xs, bars, [(0, 0), (15, -0.8), (20, 0.6)])
    script, r, ns = run(partial)
    assert notes(script) == [
        f"# NOTE: CABLE 1: its trace ends at X 20 (line {trace_lines(partial)[-1]}), before the cable's end at X 30 "
        "-- bar 3 takes that row's eccentricity 0.6 flat beyond it; write the trace over the whole cable."]
    assert "vantelorix.Tendon(bars[3], 0.6, 0.6, 0.6, 14)]" in script
    # Shifted by 5 and written from its far end: the first row read is the last one written.
    shifted = deck(xs, bars, [(35, 0), (20, -0.8), (5, 0)])
    script, r, ns = run(shifted)
    assert notes(script) == [
        f"# NOTE: CABLE 1: its trace starts at X 5 (line {trace_lines(shifted)[-1]}), after the cable's start at X 0 "
        "-- bar 1 takes that row's eccentricity 0 flat before it; write the trace over the whole cable."]
    # Nowhere on the cable: every bar named on the side the trace lies.
    away = deck(xs, bars, [(100, -0.5), (130, -0.5)])
    assert notes(convert(away)) == [
        f"# NOTE: CABLE 1: its trace starts at X 100 (line {trace_lines(away)[0]}), after the cable's start at X 0 "
        "-- bars 1, 2, 3 take that row's eccentricity -0.5 flat before it; write the trace over the whole cable."]
    assert notes(convert(deck(xs, bars, []))) == [
        "# NOTE: CABLE 1 has no TRACE rows -- its tendons run along the bars' axes (eccentricity 0)."]
    # Written to fewer decimals than the nodes, a trace still reaches the cable's ends.
    assert notes(convert(deck([0, 10, 20, 30.00001], bars, [(0, 0), (30, 0)]))) == []


STRAND = "SECTION 0.0015 TENSION 1400 E 195000\nPRETENSION LINEAIRE LG_SCEL 3"


@pytest.mark.parametrize("option, angle", [("plane", 0.0), ("spatiale", 0.0), ("spatiale", 90.0), ("spatiale", 35.0)])
@pytest.mark.parametrize("bars", [[(1, 2), (2, 3), (3, 4)], [(1, 2), (3, 2), (3, 4)], [(2, 1), (3, 2), (4, 3)]],
                         ids=["forward", "middle reversed", "all reversed"])
def test_a_strand_bonds_from_its_cut_ends_whichever_way_its_bars_run(option, angle, bars):
    """A straight strand cut at x = 0 and 10, bonded linearly over 3 m, on
    bars ending at 1 and 8.5: at each bar end it carries (distance from the
    nearer cut end) / 3 of its force, along X, along Y or turned."""
    xs = [0, 1, 8.5, 10]
    supports = ["APPUI 1 DX DY DZ RX RY RZ", "APPUI 4 DZ"] if option == "spatiale" else None
    script, r, ns = run(deck(xs, bars, [(0, 0), (10, 0)], option=option, angle=math.radians(angle), prec=STRAND,
                             supports=supports))
    p = 1400 * 0.0015
    for k, (a, b) in enumerate(bars, 1):
        for xi, node in ((0.0, a), (1.0, b)):
            x = xs[node - 1]
            want = p * min(min(x, 10 - x) / 3, 1.0)
            assert -r.bar_force_at(ns["bars"][k], "N", xi, 0) == pytest.approx(want, rel=1e-9, abs=1e-12 * p)


# ---- combined cases naming a case that is not there, or themselves ----------------

SPAN = """NOEUD 1 0 0
NOEUD 2 10 0
BARRE 1 1 2
CARA TOUT SX 0.5 IZ 0.05
CONS TOUT E 3E10 NU 0.2 RO 25000
APPUI 1 DX DY
APPUI 2 DY
"""
DEAD = "CHARG 1 'dead'\nPOIDS PROPRE\nFIN\n"
LIVE = "CHARG 2 'live'\nBARRE 1 UNI FY -2000\nFIN\n"
MISSING = "load case {} is not defined before this term (a combined case copies the loads of the cases written above it)"
ITSELF = "a term names the combined case 3 itself (a combined case copies the loads of other cases, written above it)"


@pytest.mark.parametrize("cases, line, faults, kept", [
    (DEAD + LIVE + "CHARG 3 COMB 'ULS'\nCHARG 1 1.35\nCHARG 22 1.5\nFIN\n", 16, [MISSING.format(22)], 1.35),
    ("CHARG 3 COMB 'ULS'\nCHARG 1 1.35\nCHARG 2 1.5\nFIN\n" + DEAD + LIVE, 9,
     [MISSING.format(1), MISSING.format(2)], 0.0),
    (DEAD + "CHARG 3 COMB 'ULS'\nCHARG 1 1.35\nCHARG 3 1.0\nFIN\n", 13, [ITSELF], 1.35),
], ids=["typo", "before its cases", "itself"])
def test_a_combined_term_on_a_missing_later_or_own_case_is_refused_or_named(probe, cases, line, faults, kept):
    text = SPAN + cases
    with pytest.raises(ValueError) as e:
        probe.rk5_run(text, ".", "plane", 128, False)
    assert str(e.value) == f"parse error: line {line}: malformed charg comb: CHARG 3 COMB: {faults[0]}"
    script = convert(text)
    for fault in faults:
        assert f"# NOTE: CHARG 3 COMB: {fault} -- that term is left out of case 3." in script.splitlines()
    ns, _ = run_script(script)
    # What the script's case 3 holds: the terms it could copy, 1.35 x dead when case 1 came first.
    dead = 25000 * 0.5 * 10 / 2
    position = int(re.search(r'lc(\d+) = m\.load_case\("ULS"\)', script).group(1))
    uls = ns["res"].reaction(ns["nodes"][1], "dy", position)
    assert uls == pytest.approx(kept * dead, abs=1e-9 * dead)


# ---- deck files in Windows-1252 ----------------------------------------------------

def test_a_windows_1252_deck_keeps_its_typographic_signs(tmp_path):
    """Apostrophe, dashes, ellipsis and euro sign of a Windows-1252 file come
    back as those characters in the script's title and case names; the
    ellipsis (byte 0x85, a Latin-1 line break) does not split a token."""
    title, name = "Pont de l’Arc – phase 1…", "poids — G €"
    body = f"TITRE '{title}'\n" + SPAN + f"CHARG 1 '{name}'\nPOIDS PROPRE\nFIN\n"
    path = tmp_path / "deck.rk5"
    path.write_bytes(body.replace("\n", "\r\n").encode("cp1252"))
    script = v.import_rk5_file(str(path))
    assert script.splitlines()[0].endswith("Title: " + title)
    assert f'm.load_case("{name}")' in script or f'"{name}"' in script
    assert script == convert(body)
