"""Post-tensioned tendons over a three-span concrete girder (3 x 40 m, 4 bars a
span), one call per bar, crept to day 10,000: drawn in N.mm or kN.m, in a
spatial model far from the origin along global Z, or with every bar pointing
the other way and the calls from the far end, the girder reads what the plain
drawing in N.m reads (the loss grid laid along each tendon from its jack
follows the tendon, not the units, the place or the way the bars point)."""
import math

import numpy as np
import pytest

import vantelorix as v

EP, SIG0, AP, FPK = 1.95e11, 1.395e9, 3.6e-3, 1.86e9
P = SIG0 * AP
SPAN, N = 40.0, 4
TENDONS = [(0.45, 0.0), (0.55, 0.0), (0.65, 0.0), (0.5, 0.19)]  # (sag, mu): three without friction, one with


def ecc(x, sag):
    t = (x % SPAN) / SPAN if x < 3 * SPAN else 1.0
    return -sag * 4.0 * t * (1.0 - t) + 0.3 * (1.0 - 4.0 * t * (1.0 - t))


def girder(drawing):
    u = 1e3 if drawing == "N.mm" else 1.0       # length unit per m
    f = 1e-3 if drawing == "kN.m" else 1.0      # force unit per N
    spatial, back = drawing == "spatial, far along Z", drawing == "bars reversed, calls from the far end"
    cuts = [SPAN * i / N for i in range(3 * N + 1)]
    m = v.Model("spatiale" if spatial else "plane")
    mat = m.add_material(3.6e10 * f / u ** 2, nu=0.2)
    sec = m.add_section(sx=6.0 * u ** 2, iz=4.0 * u ** 4, **(dict(iy=2.0 * u ** 4, ix=1.0 * u ** 4) if spatial else {}))
    nodes = [m.add_node(3.0e4 * u, 2.0e3 * u, (5.0e4 + x) * u) if spatial else m.add_node(x * u, 0.0, 0.0)
             for x in cuts]
    bars = [m.add_bar(nodes[i + 1], nodes[i], sec, mat) if back else m.add_bar(nodes[i], nodes[i + 1], sec, mat)
            for i in range(3 * N)]
    piers = [nodes[k * N] for k in range(4)]
    m.support(piers[0], "dx dy dz ry rz" if spatial else "dx dy")
    for p in piers[1:]:
        m.support(p, "dx dy" if spatial else "dy")
    tl = v.Timeline()
    tl.activate(bars, piers)
    deck = v.PhaseLoads()
    for b in bars:
        deck.bar_uniform(b, wy=-150.0e3 * f / u)
    tl.charg(deck)
    side = -1.0 if back else 1.0  # a bar drawn backwards has its local y downwards
    for sag, mu in TENDONS:
        for i in (reversed(range(3 * N)) if back else range(3 * N)):
            a, c = cuts[i], cuts[i + 1]
            e = [side * ecc(x, sag) * u for x in ((c, 0.5 * (a + c), a) if back else (a, 0.5 * (a + c), c))]
            s = 0.5 * (a + c)
            tl.prestress_losses(v.Tendon(bars[i], *e, P * f), mu=mu, alpha=0.006 * s if mu else 0.0,
                                k=0.005 / u if mu else 0.0, delta=0.006 * u if mu else 0.0, s=s * u,
                                tendon_length=3 * SPAN * u, ep=EP * f / u ** 2, ap=AP * u ** 2, relaxation="2",
                                fpk=FPK * f / u ** 2)
    tl.etat("tensioned")
    for day in (100.0, 1000.0, 10000.0):
        tl.date(day)
    tl.etat("crept")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl).results()
    out = []
    for x in np.arange(0.37, 3 * SPAN, 2.9):
        i = min(int(x * N / SPAN), 3 * N - 1)
        xi = (x - cuts[i]) / (cuts[i + 1] - cuts[i])
        xi = 1.0 - xi if back else xi
        for st in (0, 1):
            out.append([r.bar_force_at(bars[i], "N", xi, st) / f,
                        side * r.bar_force_at(bars[i], "Mz", xi, st) / (f * u),
                        r.bar_force_at(bars[i], "Ty", xi, st) / f])
    return np.array(out)


PLAIN = {}


@pytest.mark.parametrize("drawing", ["N.mm", "kN.m", "spatial, far along Z", "bars reversed, calls from the far end"])
def test_tendons_over_a_girder_lose_alike_however_drawn(drawing):
    if "N.m" not in PLAIN:
        PLAIN["N.m"] = girder("N.m")
    ref, got = PLAIN["N.m"], girder(drawing)
    total = len(TENDONS) * P
    assert np.all(ref[1::2, 0] > ref[0::2, 0])  # the tendons lost force to creep
    assert np.max(np.abs(got - ref)) < 1e-9 * total  # N, Ty in N; Mz in N.m


# The girder cut otherwise: one bar a span, bars of 0.3, 15 and 4.7 m, four
# bars a span with the tendons' profile points at their ends; three tendons
# of one force (no friction) each, crept to day 10,000.  Read everywhere
# along the deck, next to every bar end and middle either drawing has, N,
# Mz and the shear stand where the same girder in 16 bars a span has them:
# a tendon reads its losses on its own grid from the jack, and a bar's end
# or middle that only one drawing puts there takes the loss of the line
# between the places around it.  Phase hinges over the piers, closed after
# tensioning, and the profile kinked inside the bars change nothing.
UNEVEN = np.cumsum([0.0] + [0.3, 15.0, 4.7, 0.3, 15.0, 4.7] * 3)
KINKS = [10.0, 13.3, 20.0, 26.7, 30.0, 47.1, 50.0, 60.0, 66.6, 70.0, 73.9, 90.0, 95.2, 100.0, 110.0, 117.0]


def kinked(x, j):
    """A polyline through the piers at 0.3 m above the axis and KINKS below it."""
    xs = [0.0] + sorted(KINKS + [40.0, 80.0]) + [120.0]
    es = [0.3 if q % SPAN == 0.0 else -(0.4 + 0.05 * j) * (0.6 + 0.4 * math.sin(q)) for q in xs]
    return float(np.interp(x, xs, es))


def girder_under_its_deck(cuts, before_the_deck=lambda tl, bars: None):
    """The three-span girder (A = 6 m2, I = 4 m4) with nodes at `cuts`, its
    bars active, then (after `before_the_deck`) 150 kN/m of deck on it."""
    m = v.Model("plane")
    mat, sec = m.add_material(3.6e10, nu=0.2), m.add_section(sx=6.0, iz=4.0)
    nodes = [m.add_node(x, 0.0, 0.0) for x in cuts]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(cuts) - 1)]
    piers = [nodes[cuts.index(SPAN * k)] for k in range(4)]
    m.support(piers[0], "dx dy")
    for p in piers[1:]:
        m.support(p, "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    before_the_deck(tl, bars)
    deck = v.PhaseLoads()
    for b in bars:
        deck.bar_uniform(b, wy=-150.0e3)
    tl.charg(deck)
    return m, bars, tl


def read_along(r, cuts, bars):
    """A reader of the results `r` at x along the girder cut at `cuts`."""
    def at(x, comp, state):
        i = min(int(np.searchsorted(cuts, x, side="right")) - 1, len(bars) - 1)
        return r.bar_force_at(bars[i], comp, (x - cuts[i]) / (cuts[i + 1] - cuts[i]), state)
    return at


def cut_girder(cuts, profile="parabolic", hinges=False, kernel="one_shot", inside=0.0):
    """The girder's three tendons, their anchors `inside` its end bars."""
    cuts = [float(x) for x in cuts]
    over = []

    def hinged(tl, bars):
        over.extend(b for b, c in zip(bars, cuts[1:]) if c in (SPAN, 2 * SPAN) and hinges)
        for b in over:
            tl.place_hinge(b, "extremity", rz=True)
    m, bars, tl = girder_under_its_deck(cuts, hinged)
    for j in range(3):
        e = (lambda x: kinked(x, j)) if profile == "kinked" else (lambda x: ecc(x, 0.45 + 0.1 * j))
        for i, b in enumerate(bars):
            a, c = cuts[i], cuts[i + 1]
            inner = [(k - a, e(k)) for k in KINKS if a + 1e-9 < k < c - 1e-9] if profile == "kinked" else []
            tl.prestress_losses(v.Tendon(b, e(a), e(0.5 * (a + c)), e(c), P, points=inner or None),
                                s=0.5 * (a + c) - inside, tendon_length=3 * SPAN - 2.0 * inside, ep=EP, ap=AP,
                                relaxation="2", fpk=FPK)
    for b in over:
        tl.close_hinge(b, "extremity")
    tl.etat("tensioned")
    for day in np.geomspace(100.0, 10000.0, 8):
        tl.date(float(day))
    tl.etat("crept")
    return read_along(m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel=kernel).results(), cuts, bars)


def next_to_every_cut(*drawings):
    places = {0.37 + 0.5 * k for k in range(240)}
    for cuts in drawings:
        for a, c in zip(cuts, cuts[1:]):
            places |= {a + 1e-6, 0.5 * (a + c) + 1e-6, c - 1e-6}  # a side of each, where the shear may turn
    return sorted(places)


FINE = {}
CUTS = {"1 a span": [SPAN * i for i in range(4)], "uneven": UNEVEN, "4 a span": [10.0 * i for i in range(13)]}


# Tendons anchored 0.3 m inside the end bars (their tendon_length 119.4 m)
# read alike too, past their anchors as well.
@pytest.mark.parametrize("cuts, profile, hinges, kernel, inside", [
    ("1 a span", "parabolic", False, "one_shot", 0.0),
    ("uneven", "parabolic", False, "one_shot", 0.0),
    ("uneven", "parabolic", True, "volterra", 0.0),
    ("4 a span", "kinked", False, "one_shot", 0.0),
    ("uneven", "kinked", False, "kelvin_chain", 0.0),
    ("4 a span", "parabolic", False, "one_shot", 0.3),
    ("1 a span", "kinked", True, "one_shot", 0.3),
])
def test_tendons_of_one_force_read_alike_next_to_every_cut(cuts, profile, hinges, kernel, inside):
    key = (profile, hinges, kernel, inside)
    if key not in FINE:
        FINE[key] = cut_girder([2.5 * i for i in range(49)], profile, hinges, kernel, inside)
    fine, got = FINE[key], cut_girder(CUTS[cuts], profile, hinges, kernel, inside)
    total = 3 * P
    places = next_to_every_cut(CUTS[cuts], [2.5 * i for i in range(49)])
    assert fine(60.0, "N", 1) > -0.95 * total  # the losses are real
    for comp, tol in (("N", 5e-8), ("Mz", 5e-8), ("Ty", 2e-7)):  # N, N.m
        worst = max(abs(got(x, comp, st) - fine(x, comp, st)) for x in places for st in (0, 1))
        assert worst < tol * total, (comp, worst / total)


# A joint where something acts stays a place the tendon reads its loss at,
# off its grid (10 m and 20 m along a 30 m tendon): a straight tendon on the
# axis of a simple span in three bars loses to a second one anchored at
# those joints exactly n Ap P2 / A between them and nothing outside, and so
# to a load P2 pushing a joint towards the fixed end: a step at the joint.
@pytest.mark.parametrize("then", ["a tendon anchored at the joints", "a load on a joint"])
def test_a_joint_where_something_acts_keeps_the_step_of_the_loss(then):
    E, A, I, ap = 3.6e10, 0.8, 0.1, 2.0e-3
    p1, p2 = 2.5e6, 1.5e6
    m, bars, nodes, tl = simple_span_model([0.0, 10.0, 20.0, 30.0], A, I)
    for i, b in enumerate(bars):
        tl.prestress_losses(v.Tendon(b, 0.0, 0.0, 0.0, p1), s=10.0 * i + 5.0, tendon_length=30.0, ep=EP, ap=ap)
    if then == "a load on a joint":
        push = v.PhaseLoads()
        push.nodal_force(nodes[1], fx=-p2)
        tl.charg(push)
    else:
        tl.prestress_losses(v.Tendon(bars[1], 0.0, 0.0, 0.0, p2), ep=EP, ap=ap)
    tl.etat("after")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    step = EP / E * ap * p2 / A
    if then == "a load on a joint":  # the node pushed towards the fixed end: the first bar compressed
        want = [-(p1 - step) - p2] * 3 + [-p1] * 6
    else:
        want = [-p1] * 3 + [-(p1 - step) - p2] * 3 + [-p1] * 3
    got = [r.bar_force_at(b, "N", xi, 0) for b in bars for xi in (0.0, 0.5, 1.0)]
    assert got == pytest.approx(want, rel=1e-12, abs=1e-9 * p1)


# A simple span of 30 m, a straight tendon A of one force over it, one call
# per bar, the bars cut short beside the joints at 4 m and 17.3 m.
B0, B1 = 4.0, 17.3


def simple_span_model(cuts, A=6.0, I=4.0):
    """A simple span (E = 36 GPa) with nodes at `cuts`, its bars active."""
    m = v.Model("plane")
    mat, sec = m.add_material(3.6e10, nu=0.2), m.add_section(sx=A, iz=I)
    nodes = [m.add_node(x, 0.0, 0.0) for x in cuts]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(cuts) - 1)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    return m, bars, nodes, tl


def simple_span(cuts, then):
    """Tendon A (e = -0.5) over the span, then: a straight tendon B (e = -0.7)
    from the joint at 4 m to the one at 17.3 m, its calls from its jack at
    4 m ("B") or from its far end ("B, calls from the far end"); or a 2 MN
    force down at the joint at 17.3 m ("nodal").  Returns N(x) at the second
    state less N(x) at the first."""
    m, bars, nodes, tl = simple_span_model(cuts)

    def tendon(e, lo, hi, back=False):
        on = [i for i in range(len(bars)) if cuts[i] >= lo - 1e-9 and cuts[i + 1] <= hi + 1e-9]
        for i in reversed(on) if back else on:
            tl.prestress_losses(v.Tendon(bars[i], e, e, e, P), ep=EP, ap=AP, s=0.5 * (cuts[i] + cuts[i + 1]) - lo,
                                tendon_length=hi - lo, delta=0.006)
    tendon(-0.5, 0.0, 30.0)
    tl.etat("A")
    if then == "nodal":
        load = v.PhaseLoads()
        load.nodal_force(nodes[cuts.index(B1)], fy=-2.0e6)
        tl.charg(load)
    else:
        tendon(-0.7, B0, B1, back=then != "B")
    tl.etat("then")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    xs = np.linspace(0.05, 29.95, 300)
    k = [min(np.searchsorted(cuts, x) - 1, len(bars) - 1) for x in xs]
    return xs, np.array([r.bar_force_at(bars[i], "N", (x - cuts[i]) / (cuts[i + 1] - cuts[i]), 1)
                         - r.bar_force_at(bars[i], "N", (x - cuts[i]) / (cuts[i + 1] - cuts[i]), 0)
                         for x, i in zip(xs, k)])


@pytest.mark.parametrize("then", ["B", "B, calls from the far end", "nodal"])
@pytest.mark.parametrize("cuts", [[0.0, B0, B1, 30.0], [0.0, B0, 11.0, B1, 22.0, 30.0],
                                  [0.0, 3.95, B0, 4.05, 9.0, 17.25, B1, 17.36, 30.0],
                                  [0.0, B0, 4.02, 17.28, B1, 17.33, 22.0, 30.0]])
def test_a_tendon_anchored_at_joints_or_a_load_at_one_costs_tendon_a_its_loss_on_each_side(cuts, then):
    """Statically determinate, so tendon A loses n Ap of the concrete stress
    the second increment leaves at its level: B's P/A + P eA eB / I between
    its anchorages and nothing beyond (a step at each); the force's moment
    M(x) eA / I, kinked at its joint.  Short bars beside those joints, B's
    first and last pieces shorter than A's loss step (30 m / 256) among
    them, tensioned call by call either way, do not blur them."""
    xs, got = simple_span(cuts, then)
    n_ap = EP / 3.6e10 * AP
    if then == "nodal":
        moment = np.where(xs < B1, 2.0e6 * xs * (30.0 - B1) / 30.0, 2.0e6 * B1 * (30.0 - xs) / 30.0)
        want = -n_ap * moment * 0.5 / 4.0  # A at the tension side gains force
    else:
        pb = P - AP * EP * 0.006 / (B1 - B0)  # B after its draw-in
        want = np.where((xs > B0) & (xs < B1), -pb + n_ap * pb * (1.0 / 6.0 + 0.5 * 0.7 / 4.0), 0.0)
    assert np.max(np.abs(got - want)) < 1e-10 * P


def girder_with_a_section_change(cuts):
    """The three-span girder with the box of 7 m2 / 5 m4 from 60 m on, two
    tendons without friction, crept to day 10,000: N, Mz, Ty at fixed points."""
    m = v.Model("plane")
    mat = m.add_material(3.6e10, nu=0.2)
    box, thicker = m.add_section(sx=6.0, iz=4.0), m.add_section(sx=7.0, iz=5.0)
    nodes = [m.add_node(x, 0.0, 0.0) for x in cuts]
    bars = [m.add_bar(nodes[i], nodes[i + 1], thicker if cuts[i] >= 60.0 else box, mat) for i in range(len(cuts) - 1)]
    m.support(nodes[0], "dx dy")
    for x in (40.0, 80.0, 120.0):
        m.support(nodes[cuts.index(x)], "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    deck = v.PhaseLoads()
    for b in bars:
        deck.bar_uniform(b, wy=-150.0e3)
    tl.charg(deck)
    for sag in (0.45, 0.6):
        for i, b in enumerate(bars):
            e = [ecc(x, sag) for x in (cuts[i], 0.5 * (cuts[i] + cuts[i + 1]), cuts[i + 1])]
            tl.prestress_losses(v.Tendon(b, *e, P), s=0.5 * (cuts[i] + cuts[i + 1]), tendon_length=120.0, ep=EP,
                                ap=AP, relaxation="2", fpk=FPK, delta=0.006)
    tl.etat("tensioned")
    for day in (100.0, 1000.0, 10000.0):
        tl.date(day)
    tl.etat("crept")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl).results()
    xs = np.arange(0.37, 120.0, 0.5)
    k = [min(np.searchsorted(cuts, x) - 1, len(bars) - 1) for x in xs]
    return np.array([[r.bar_force_at(bars[i], c, (x - cuts[i]) / (cuts[i + 1] - cuts[i]), st)
                      for c in ("N", "Mz", "Ty") for st in (0, 1)] for x, i in zip(xs, k)])


@pytest.mark.parametrize("cuts", [[0.0, 40.0, 59.7, 60.0, 80.0, 120.0], [0.0, 40.0, 60.0, 60.3, 80.0, 120.0],
                                  [0.0, 20.0, 40.0, 59.9, 60.0, 60.1, 80.0, 120.0]])
def test_each_side_of_a_section_change_keeps_its_own_loss_however_cut(cuts):
    """Against the same girder cut into 16 bars a span: a short bar beside
    the change of section reads the losses of its own side."""
    if "section change, 16 a span" not in PLAIN:
        PLAIN["section change, 16 a span"] = girder_with_a_section_change([40.0 * i / 16 for i in range(49)])
    fine = PLAIN["section change, 16 a span"]
    assert np.max(np.abs(girder_with_a_section_change(cuts) - fine)) < 1e-8 * 2 * P
