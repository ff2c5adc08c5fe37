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
    if not PLAIN:
        PLAIN["N.m"] = girder("N.m")
    ref, got = PLAIN["N.m"], girder(drawing)
    total = len(TENDONS) * P
    assert np.all(ref[1::2, 0] > ref[0::2, 0])  # the tendons lost force to creep
    assert np.max(np.abs(got - ref)) < 1e-9 * total  # N, Ty in N; Mz in N.m


# A simple span of 30 m, a straight tendon A of one force over it, one call
# per bar, the bars cut short beside the joints at 4 m and 17.3 m.
B0, B1 = 4.0, 17.3


def simple_span(cuts, then):
    """Tendon A (e = -0.5) over the span, then: a straight tendon B (e = -0.7)
    from the joint at 4 m to the one at 17.3 m, its calls from its jack at
    4 m ("B") or from its far end ("B, calls from the far end"); or a 2 MN
    force down at the joint at 17.3 m ("nodal").  Returns N(x) at the second
    state less N(x) at the first."""
    m = v.Model("plane")
    mat, sec = m.add_material(3.6e10, nu=0.2), m.add_section(sx=6.0, iz=4.0)
    nodes = [m.add_node(x, 0.0, 0.0) for x in cuts]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(cuts) - 1)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)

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
    if "16" not in PLAIN:
        PLAIN["16"] = girder_with_a_section_change([40.0 * i / 16 for i in range(49)])
    assert np.max(np.abs(girder_with_a_section_change(cuts) - PLAIN["16"])) < 1e-8 * 2 * P
