"""Post-tensioned tendons of one force over the three-span girder of
test_tendon_losses_drawn_otherwise, crept to day 10,000, drawn with rows of
bars far shorter than a tendon's loss step, a bar's middle on a knot of
that step, tendons that stop short of their length or end at a joint where
another one starts: N, Mz and Ty next to every bar end and middle stand
where the same girder in 2.5 m bars has them."""
import numpy as np
import pytest

import vantelorix as v
from test_tendon_losses_drawn_otherwise import (AP, EP, FPK, P, SPAN, ecc, girder_under_its_deck, next_to_every_cut,
                                               read_along, simple_span_model)


def girder(cuts, tendons, kernel="one_shot"):
    """`tendons`: (lo, hi, tendon_length, sag, jack at lo), one call per bar
    from the jack on."""
    cuts = [float(x) for x in cuts]
    m, bars, tl = girder_under_its_deck(cuts)
    for lo, hi, length, sag, jack_at_lo in tendons:
        on = [i for i in range(len(bars)) if cuts[i] >= lo - 1e-9 and cuts[i + 1] <= hi + 1e-9]
        for i in on if jack_at_lo else reversed(on):
            a, c = cuts[i], cuts[i + 1]
            s = 0.5 * (a + c) - lo if jack_at_lo else hi - 0.5 * (a + c)
            tl.prestress_losses(v.Tendon(bars[i], *[ecc(x, sag) for x in (a, 0.5 * (a + c), c)], P), s=s,
                                tendon_length=length, ep=EP, ap=AP, relaxation="2", fpk=FPK)
    tl.etat("tensioned")
    for day in np.geomspace(100.0, 10000.0, 5):
        tl.date(float(day))
    tl.etat("crept")
    return read_along(m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel=kernel).results(), cuts, bars)


STEP = 120.0 / 256  # the loss step of a 120 m tendon
TENDONS = {
    "over the girder, jacked from either end": [(0.0, 120.0, 120.0, 0.45, True), (0.0, 120.0, 120.0, 0.6, False)],
    "stopping short of their length": [(0.0, 117.3, 125.0, 0.45, True), (0.0, 120.0, 130.0, 0.6, False)],
    "two meeting at 60 m beside one over all": [(0.0, 60.0, 60.0, 0.45, True), (60.0, 120.0, 60.0, 0.6, False),
                                                (0.0, 120.0, 120.0, 0.5, True)],
}
FINE = [2.5 * i for i in range(49)]


def rows(*starts, bars=(0.3, 0.05, 0.05, 0.3, 0.05, 0.3)):
    return [a + float(np.sum(bars[:k])) for a in starts for k in range(len(bars) + 1)]


DRAWINGS = {
    "one 0.05 m bar off the step": FINE + [45.1, 45.15],
    "rows of 0.3 and 0.05 m bars": FINE + rows(10.2, 44.9, 79.4),
    "middles on the step": [0.0, 2 * STEP, 4 * STEP, 20.0, 40.0, 40.0 + 2 * STEP, 60.0, 80.0, 100.0,
                            120.0 - 2 * STEP, 120.0],
}


@pytest.mark.parametrize("tendons, drawing, kernel", [
    ("over the girder, jacked from either end", "one 0.05 m bar off the step", "one_shot"),
    ("over the girder, jacked from either end", "rows of 0.3 and 0.05 m bars", "volterra"),
    ("over the girder, jacked from either end", "middles on the step", "one_shot"),
    ("stopping short of their length", "rows of 0.3 and 0.05 m bars", "kelvin_chain"),
    ("two meeting at 60 m beside one over all", "rows of 0.3 and 0.05 m bars", "one_shot"),
])
def test_short_bars_and_tendon_ends_read_as_the_girder_in_even_bars(tendons, drawing, kernel):
    ends = {x for t in TENDONS[tendons] for x in t[:2]}
    cuts = sorted(set(DRAWINGS[drawing]) | ends)
    fine = girder(sorted(set(FINE) | ends), TENDONS[tendons], kernel)
    got = girder(cuts, TENDONS[tendons], kernel)
    total = len(TENDONS[tendons]) * P
    places = [x for x in next_to_every_cut(cuts) if 0.0 < x < 120.0]
    assert fine(60.5, "N", 1) - fine(60.5, "N", 0) > 0.05 * total  # creep took force
    # Mz holds the rounding of the creep solves: over the BLAS kernels of
    # Haswell, Prescott and Nehalem the worst gap moves from 3.1e-8 to 5.1e-8
    # of the total force (volterra) and from 1.0e-8 to 9.5e-8 (kelvin_chain).
    for comp, tol in (("N", 5e-8), ("Mz", 2e-7), ("Ty", 2e-7)):  # N, N.m
        worst = max(abs(got(x, comp, st) - fine(x, comp, st)) for x in places for st in (0, 1))
        assert worst < tol * total, (comp, worst / total)


# A straight tendon A (e = -0.5) over a simple span of 30 m, one call per
# bar; then a straight tendon B (e = -0.7) whose calls stop at the joint at
# 11 m, short of its length along it: B is anchored there, and A loses
# n Ap (P/A + P eA eB / I) between B's anchors and nothing beyond, a step
# at each (the joint at 11 m is off A's loss step).  B's calls from its
# jack at 4 m or from the far end; its chain ending there as drawn, or
# broken off there by a date before the rest of its calls.
@pytest.mark.parametrize("calls, tendon_length, broken_off", [
    ([(4.0, 7.5), (7.5, 11.0)], 13.3, False),
    ([(7.5, 11.0), (4.0, 7.5)], 13.3, False),
    ([(4.0, 7.5), (7.5, 11.0)], 13.3, True),
])
@pytest.mark.parametrize("cuts", [[0.0, 2.0, 4.0, 7.5, 11.0, 14.0, 17.3, 30.0],
                                  [0.0, 4.0, 5.0, 7.5, 10.9, 11.0, 11.05, 14.0, 17.3, 30.0]])
def test_a_tendon_whose_calls_stop_short_of_its_length_is_anchored_where_they_stop(calls, tendon_length,
                                                                                 broken_off, cuts):
    E, A, I = 3.6e10, 6.0, 4.0
    m, bars, _, tl = simple_span_model(cuts, A, I)

    def tendon(e, lo, hi, jack, length):  # its calls from the jack's side on
        on = [i for i in range(len(bars)) if cuts[i] >= lo - 1e-9 and cuts[i + 1] <= hi + 1e-9]
        for i in sorted(on, key=lambda i: abs(0.5 * (cuts[i] + cuts[i + 1]) - jack)):
            tl.prestress_losses(v.Tendon(bars[i], e, e, e, P), ep=EP, ap=AP, s=abs(0.5 * (cuts[i] + cuts[i + 1]) - jack),
                                tendon_length=length)
    tendon(-0.5, 0.0, 30.0, 0.0, 30.0)
    tl.etat("A")
    backwards = calls[0][0] > calls[-1][0]
    jack = 11.0 if backwards else 4.0
    for lo, hi in calls:
        tendon(-0.7, lo, hi, jack, tendon_length)
    if broken_off:
        tl.date(10.0)  # nothing creeps: the bars' concrete is none the law covers
    tl.etat("B")
    if broken_off:
        tendon(-0.7, 11.0, 17.3, jack, tendon_length)  # goes on as a tendon of its own
    r = m.solve_phasage(v.Concrete("ec2", 40.0, material=999), 3.0, tl).results()
    xs = np.linspace(0.05, 29.95, 300)
    k = [min(np.searchsorted(cuts, x) - 1, len(bars) - 1) for x in xs]
    got = np.array([r.bar_force_at(bars[i], "N", (x - cuts[i]) / (cuts[i + 1] - cuts[i]), 1)
                    - r.bar_force_at(bars[i], "N", (x - cuts[i]) / (cuts[i + 1] - cuts[i]), 0)
                    for x, i in zip(xs, k)])
    want = np.where((xs > 4.0) & (xs < 11.0), -P + EP / E * AP * P * (1.0 / A + 0.5 * 0.7 / I), 0.0)
    assert np.max(np.abs(got - want)) < 1e-10 * P
