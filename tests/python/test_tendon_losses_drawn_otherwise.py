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
