"""A post-tensioned tendon over several bars, one call per bar: the calls share
one friction profile and one draw-in, checked against an own EN 1992-1-1
calculation (friction P0 exp(-mu (theta + k x)) with theta linear between the
abscissae the calls give, the draw-in by reversed friction, its slip equal to
the area between the two profiles), integrated numerically; the tendon's
save points resume bit for bit."""
import collections
import itertools
import json
import math
import re
import os
import subprocess
import sys

import numpy as np
import pytest
from scipy import integrate, optimize

import vantelorix as v
import members

EP, SIG0, AP, MU, K = 1.95e11, 1.395e9, 3.4e-3, 0.19, 0.00095


# alpha(x) on a tendon of length L: the true deviation the designer reads off
# the duct, evaluated at each call's s.
PROFILES = {
    "straight": lambda x, L: 0.0,
    "uniform": lambda x, L: 0.004 * x,
    "kink at the anchor": lambda x, L: 0.15 * min(x / 4.0, 1.0),
    "over the piers": lambda x, L: 0.2 * (np.clip((x - 0.27 * L) / (0.06 * L), 0.0, 1.0)
                                         + np.clip((x - 0.67 * L) / (0.06 * L), 0.0, 1.0)),
}


def hand_forces(stations, alphas, L, delta):
    """Force after friction and draw-in at each station, and the draw-in length."""
    xs = [0.0] + list(stations)
    ths = [0.0] + list(alphas)
    rate = (ths[-1] - ths[-2]) / (xs[-1] - xs[-2])
    xs.append(L)
    ths.append(ths[-1] + rate * (L - stations[-1]))
    theta = lambda x: np.interp(x, xs, ths)
    sigma = lambda x: SIG0 * math.exp(-MU * theta(x) - K * x)

    def quad(f, b):  # piece by piece: smooth between the given abscissae
        cuts = [0.0] + [p for p in xs if 0.0 < p < b] + [b]
        return sum(integrate.quad(f, lo, hi, epsabs=1e-3, epsrel=1e-10, limit=200)[0] for lo, hi in zip(cuts, cuts[1:]))

    slip = EP * delta

    def area(w):  # between the jacking profile and its mirror about w
        sw = sigma(w)
        return quad(lambda x: sigma(x) - sw * sw / sigma(x), w)

    if area(L) > slip:
        omega = optimize.brentq(lambda w: area(w) - slip, 1e-9, L, xtol=1e-12)
        after = lambda x: sigma(omega) ** 2 / sigma(x) if x < omega else sigma(x)
    else:  # the whole tendon slips back: c / sigma(x), its level set by the slip
        omega = L
        c = (quad(sigma, L) - slip) / quad(lambda x: 1.0 / sigma(x), L)
        after = lambda x: c / sigma(x)
    return [after(s) * AP for s in stations], omega


def run(beam, stations, alphas, L, delta, extra=None):
    m, bars, ends = beam
    tl = v.Timeline()
    tl.activate(bars, ends)
    for b, s, a in zip(bars, stations, alphas):
        tl.prestress_losses(v.Tendon(b, 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=a, k=K, s=s, delta=delta,
                            ep=EP, ap=AP, tendon_length=L)
    if extra:
        extra(tl)
    tl.etat("tensioned")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    return [-r.bar_force_at(b, "N", 0.5, 0) for b in bars]


def beam(L, n):
    m, nodes, bars, _, _ = members.beam(L, n, dict(E=3.5e10, nu=0.2), dict(sx=0.9, iz=0.25), option="plane")
    return m, bars, [nodes[0], nodes[-1]]


@pytest.mark.parametrize("name", list(PROFILES))
@pytest.mark.parametrize("L, delta, wedge", [(60.0, 0.006, True), (24.0, 0.03, False)])
@pytest.mark.parametrize("n", [4, 8, 20])
def test_every_bar_of_a_tendon_against_the_one_profile(name, L, delta, wedge, n):
    stations = [L / n * (i + 0.5) for i in range(n)]
    alphas = [float(PROFILES[name](s, L)) for s in stations]
    want, omega = hand_forces(stations, alphas, L, delta)
    assert (omega < L) == wedge
    got = run(beam(L, n), stations, alphas, L, delta)
    for g, w in zip(got, want):
        assert g == pytest.approx(w, rel=1e-6)


def tendon_calls(tl, bars, L, alphas, delta=0.006, p0=SIG0 * AP, h=None):
    h = h or L / len(bars)
    for i, b in enumerate(bars):
        tl.prestress_losses(v.Tendon(b, 0.0, 0.0, 0.0, p0), mu=MU, alpha=alphas[i], k=K, s=h * (i + 0.5),
                            delta=delta, ep=EP, ap=AP, tendon_length=L, relaxation="2", fpk=1.86e9)


def live_forces(beam, build):
    m, bars, ends = beam
    tl = v.Timeline()
    tl.activate(bars, ends)
    build(tl, bars)
    tl.sauver("x")
    p = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    return [t["force"] for t in json.loads(p.snapshot_json("x"))["live_tendons"]]


ALPHAS = [0.1, 0.12, 0.16, 0.2]  # most of the deviation at the anchor


def test_which_calls_form_one_tendon():
    b = beam(40.0, 4)
    alone = live_forces(b, lambda tl, bars: tendon_calls(tl, bars, 40.0, ALPHAS))
    # A second identical tendon starts again at the jack: two tendons, the
    # second one tensioned as if alone.
    twice = live_forces(b, lambda tl, bars: (tendon_calls(tl, bars, 40.0, ALPHAS),
                                              tendon_calls(tl, bars, 40.0, ALPHAS)))
    assert twice[4:] == alone
    # The second one written back towards its jack is the same tendon.
    def backwards(tl, bars):
        for i in (3, 2, 1, 0):
            tl.prestress_losses(v.Tendon(bars[i], 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=ALPHAS[i], k=K,
                                s=10.0 * (i + 0.5), delta=0.006, ep=EP, ap=AP, tendon_length=40.0,
                                relaxation="2", fpk=1.86e9)
    there_and_back = live_forces(b, lambda tl, bars: (tendon_calls(tl, bars, 40.0, ALPHAS), backwards(tl, bars)))
    assert there_and_back[4:] == alone[::-1]
    def split(tl, bars, between):
        for i, b2 in enumerate(bars):
            if i == 2:
                between(tl)
            tl.prestress_losses(v.Tendon(b2, 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=ALPHAS[i], k=K,
                                s=10.0 * (i + 0.5), delta=0.006, ep=EP, ap=AP, tendon_length=40.0,
                                relaxation="2", fpk=1.86e9)
    assert live_forces(b, lambda tl, bars: split(tl, bars, lambda t: t.etat("half"))) == alone
    # Anything else between the calls ends the tendon: each call is then a
    # tendon of its own, which loses differently.
    assert live_forces(b, lambda tl, bars: split(tl, bars, lambda t: t.date(28.0)))[:2] != alone[:2]


def test_a_tendon_over_several_bars_refuses_what_cannot_be_one_profile():
    m, bars, ends = beam(40.0, 4)

    def refused(build, text):
        tl = v.Timeline()
        tl.activate(bars, ends)
        build(tl)
        with pytest.raises(ValueError) as e:
            m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
        assert str(e.value) == "phasage failed: " + text

    refused(lambda tl: tendon_calls(tl, bars, 40.0, [0.04, 0.12, 0.1, 0.28]),
            "phasage PrestressLosses tendon on bar 3: alpha = 0.1 at s = 25 is below the alpha = 0.12 the same "
            "tendon reached at s = 15 on bar 2 (the angular deviation accumulates from the jack)")

    def save_inside(tl):
        tendon_calls(tl, bars[:2], 40.0, ALPHAS[:2], h=10.0)
        tl.sauver("half")
        tl.prestress_losses(v.Tendon(bars[2], 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=ALPHAS[2], k=K, s=25.0,
                            delta=0.006, ep=EP, ap=AP, tendon_length=40.0, relaxation="2", fpk=1.86e9)
    refused(save_inside,
            "phasage SAUVER 'half' lies between the calls of the tendon over several bars that runs on bars 2 and "
            "3: a run resumed from it would not know the tendon's first bars (save before or after the whole "
            "tendon)")

    def two_webs_bar_by_bar(tl):  # two identical tendons, their calls alternating
        for i, b2 in enumerate(bars):
            for _ in range(2):
                tl.prestress_losses(v.Tendon(b2, 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=ALPHAS[i], k=K,
                                    s=10.0 * (i + 0.5), delta=0.006, ep=EP, ap=AP, tendon_length=40.0)
    refused(two_webs_bar_by_bar,
            "phasage PrestressLosses tendon on bar 1: the calls of two tendons over several bars alternate (s = 5 "
            "twice on bar 1 with the same inputs, then s = 15 on bar 2): give each tendon's calls one after the "
            "other, in order along it")


def test_every_save_point_of_a_run_resumes_bit_for_bit():
    m, bars, ends = beam(40.0, 4)
    udl = v.PhaseLoads()
    for b in bars:
        udl.bar_uniform(b, wy=-2.0e4)
    steps = [
        lambda tl: tl.activate(bars, ends),
        lambda tl: tl.charg(udl),
        lambda tl: tl.sauver("loaded"),
        lambda tl: tendon_calls(tl, bars, 40.0, ALPHAS),
        lambda tl: tl.sauver("tensioned"),
        lambda tl: tl.date(60.0),
        lambda tl: tl.etat("60 days"),
        lambda tl: tl.sauver("60 days"),
        lambda tl: tl.prestress_loss_ratio([bars[0]], 0.3),
        lambda tl: tl.sauver("ratio"),
        lambda tl: tendon_calls(tl, bars[2:], 20.0, [0.05, 0.15], delta=0.012, p0=0.9 * SIG0 * AP),
        lambda tl: tl.date(400.0),
        lambda tl: tl.etat("400 days"),
        lambda tl: tl.sauver("end"),
    ]
    whole = v.Timeline()
    for st in steps:
        st(whole)
    law = v.Concrete("ec2", 40.0)
    full = m.solve_phasage(law, 28.0, whole)

    def values(p):
        r = p.results()
        return [r.bar_force_at(b, f, x, c) for c in range(len(p.etat_labels()) + 1) for b in bars
                for f in ("N", "Mz") for x in (0.0, 0.5, 1.0)]

    for label, k in (("loaded", 2), ("tensioned", 4), ("60 days", 7), ("ratio", 9)):
        suffix = v.Timeline()
        for st in steps[k + 1:]:
            st(suffix)
        res = m.resume_phasage(law, full.snapshot_json(label), suffix)
        assert values(res) == values(full), label
        assert res.snapshot_json("end") == full.snapshot_json("end"), label


def uneven_beam(lengths, scale=1.0):
    m = v.Model("plane")
    mat = m.add_material(3.5e10 / scale**2, nu=0.2)
    sec = m.add_section(sx=0.9 * scale**2, iz=0.25 * scale**4)
    ends = np.concatenate([[0.0], np.cumsum(lengths)]) * scale
    nodes = [m.add_node(float(x), 0.0, 0.0) for x in ends]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(lengths))]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    return m, bars, [nodes[0], nodes[-1]]


# Bars of unequal lengths; the jack at either end and the calls written from
# the jack or towards it; N·m and N·mm.  Whatever the order of the calls, the
# tendon is one tendon and every bar loses what its one profile gives.
@pytest.mark.parametrize("jack, calls, scale", [("left", "from the jack", 1.0), ("left", "towards the jack", 1.0),
                                                ("right", "left to right", 1.0), ("right", "right to left", 1e3)])
@pytest.mark.parametrize("name, delta", [("kink at the anchor", 0.006), ("over the piers", 0.006),
                                         ("over the piers", 0.03)])
def test_a_tendon_whatever_its_jack_end_and_call_order(jack, calls, scale, name, delta):
    lengths = [3.0, 5.0, 12.0, 7.0, 20.0, 13.0]
    L = sum(lengths)
    ends = np.concatenate([[0.0], np.cumsum(lengths)])
    mids = 0.5 * (ends[1:] + ends[:-1])
    s = mids if jack == "left" else L - mids
    alphas = [float(PROFILES[name](x, L)) for x in s]
    order = np.argsort(s) if calls == "from the jack" else np.argsort(-s)
    if calls in ("left to right", "right to left"):
        order = range(len(lengths)) if calls == "left to right" else range(len(lengths) - 1, -1, -1)
    up = np.argsort(s)
    want, _ = hand_forces([s[i] for i in up], [alphas[i] for i in up], L, delta)
    want = dict(zip(up, want))
    m, bars, supports = uneven_beam(lengths, scale)
    tl = v.Timeline()
    tl.activate(bars, supports)
    for i in order:
        tl.prestress_losses(v.Tendon(bars[i], 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=alphas[i], k=K / scale,
                            s=s[i] * scale, delta=delta * scale, ep=EP / scale**2, ap=AP * scale**2,
                            tendon_length=L * scale)
    tl.etat("tensioned")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    for i, b in enumerate(bars):
        assert -r.bar_force_at(b, "N", 0.5, 0) == pytest.approx(want[i], rel=1e-6), i


def test_a_tendon_cannot_run_on_into_the_next_timeline():
    m, bars, ends = beam(40.0, 4)
    law = v.Concrete("ec2", 40.0)
    first, rest = v.Timeline(), v.Timeline()
    first.activate(bars, ends)
    tendon_calls(first, bars[:2], 40.0, ALPHAS[:2], h=10.0)
    first.etat("half")
    for i in (2, 3):
        rest.prestress_losses(v.Tendon(bars[i], 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=ALPHAS[i], k=K,
                              s=10.0 * (i + 0.5), delta=0.006, ep=EP, ap=AP, tendon_length=40.0,
                              relaxation="2", fpk=1.86e9)
    text = ("phasage PrestressLosses tendon on bar 3 goes on with the tendon over several bars that the timeline "
            "before it left on bar 2: its draw-in would miss that timeline's bars (give the whole tendon in one "
            "timeline)")
    with pytest.raises(ValueError) as e:
        m.solve_phasage_chain(law, 28.0, [first, rest])
    assert str(e.value) == "phasage chain failed: " + text
    with pytest.raises(ValueError) as e:
        m.solve_phasage_variants(law, 28.0, first, [rest])
    assert str(e.value) == "phasage variants failed: " + text
    # A new tendon (its s starting again at the jack) is free to follow.
    again = v.Timeline()
    tendon_calls(again, bars, 40.0, ALPHAS)
    m.solve_phasage_chain(law, 28.0, [first, again])


@pytest.mark.parametrize("force, length, reverse, inside", [(1e-3, 1.0, False, 0.0), (1.0, 1e3, False, 0.0),
                                                            (1.0, 1.0, True, 0.0), (1e-3, 1.0, True, 0.0),
                                                            (1e-3, 1e3, True, 0.4), (1.0, 1e3, False, 0.4)])
def test_one_profile_alike_in_kn_in_mm_and_with_the_bars_drawn_back(force, length, reverse, inside):
    """The tendon over the piers in kN.m, in N.mm, and on bars drawn from
    their far ends (the jack still at x = 0), its anchors at the bars' ends
    or `inside` its end bars: every bar's force where N.m gives it."""
    L, n, delta = 60.0 - 2.0 * inside, 8, 0.006
    stations = [60.0 / n * (i + 0.5) - inside for i in range(n)]
    alphas = [float(PROFILES["over the piers"](s, L)) for s in stations]
    m = v.Model("plane")
    mat = m.add_material(3.5e10 * force / length**2, nu=0.2)
    sec = m.add_section(sx=0.9 * length**2, iz=0.25 * length**4)
    nodes = [m.add_node(60.0 * length / n * i, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i + 1], nodes[i], sec, mat) if reverse else m.add_bar(nodes[i], nodes[i + 1], sec, mat)
            for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    for b, s, a in zip(bars, stations, alphas):
        tl.prestress_losses(v.Tendon(b, 0.0, 0.0, 0.0, SIG0 * AP * force), mu=MU, alpha=a, k=K / length,
                            s=s * length, delta=delta * length, ep=EP * force / length**2, ap=AP * length**2,
                            tendon_length=L * length)
    tl.etat("tensioned")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    want, _ = hand_forces(stations, alphas, L, delta)
    for b, w in zip(bars, want):
        assert -r.bar_force_at(b, "N", 0.5, 0) / force == pytest.approx(w, rel=1e-6)


# Three 40 m spans of a box girder, one straight tendon 0.8 m below the axis
# over the whole 120 m, no friction: the 6 mm draw-in slips the whole tendon
# back, a uniform loss Ep delta / L.  Its pieces are stressed in one
# operation, so none loses to the others' hyperstatic effect, whatever the
# order of the calls and however the spans are cut.
def continuous_girder(spans, n, E=3.6e10):
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=6.0, iz=4.0)
    total = sum(spans)
    xs = np.concatenate([np.linspace(a, a + l, n + 1)[:-1] for a, l in zip(np.cumsum([0.0] + spans[:-1]), spans)])
    nodes = [m.add_node(float(x), 0.0, 0.0) for x in list(xs) + [total]]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(nodes) - 1)]
    piers = [nodes[k * n] for k in range(len(spans) + 1)]
    m.support(piers[0], "dx dy")
    for p in piers[1:]:
        m.support(p, "dy")
    return m, bars, piers, xs


def hyperstatic_moments(spans, prim, at):
    """Force method on the simple beam over the end supports: the moment is the
    primary P e(x) plus the redundant pier forces' moments (hat-shaped, zero at
    the ends), set by compatibility at the piers (EI constant)."""
    L = sum(spans)
    piers = np.cumsum(spans)[:-1]
    hat = lambda a: (lambda x: np.where(x < a, x * (L - a) / L, a * (L - x) / L))
    hats = [hat(a) for a in piers]
    cuts = [0.0] + list(piers) + [L]
    q = lambda f: sum(integrate.quad(f, lo, hi, epsrel=1e-13)[0] for lo, hi in zip(cuts, cuts[1:]))
    F = np.array([[q(lambda x: hi(x) * hj(x)) for hj in hats] for hi in hats])
    r = np.linalg.solve(F, [-q(lambda x: prim(x) * h(x)) for h in hats])
    return [prim(x) + sum(ri * h(x) for ri, h in zip(r, hats)) for x in at]


def tendon_forces_and_state(n, order, e=-0.8, p0=60e6, delta=0.006, ap=60e6 / 1.35e9, spans=(40.0, 40.0, 40.0)):
    spans = list(spans)
    m, bars, piers, xs = continuous_girder(spans, n)
    L = sum(spans)
    h = spans[0] / n
    calls = list(enumerate(bars)) if order == "from the jack" else list(enumerate(bars))[::-1]
    tl = v.Timeline()
    tl.activate(bars, piers)
    for i, b in calls:
        tl.prestress_losses(v.Tendon(b, e, e, e, p0), s=h * (i + 0.5), delta=delta, ep=EP, ap=ap,
                            tendon_length=L)
    tl.etat("tensioned")
    tl.sauver("x")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    forces = [t["force"] for t in json.loads(run.snapshot_json("x"))["live_tendons"]]
    if order != "from the jack":
        forces = forces[::-1]
    return forces, run.results(), m, bars, piers


@pytest.mark.parametrize("order", ["from the jack", "towards the jack"])
@pytest.mark.parametrize("n", [1, 2, 4])
def test_one_tendon_over_three_spans_is_stressed_in_one_operation(n, order):
    p0, delta, ap, e = 60e6, 0.006, 60e6 / 1.35e9, -0.8
    want = p0 - ap * EP * delta / 120.0  # 59,566,667 N
    forces, r, m, bars, piers = tendon_forces_and_state(n, order)
    assert forces == pytest.approx([want] * len(bars), rel=1e-12)
    # The girder carries that one force: N, and Mz = P e plus the hyperstatic
    # moment of the pier forces, at the piers and at mid-span.
    span_x = [40.0, 80.0, 20.0, 60.0, 100.0]
    oracle = hyperstatic_moments([40.0] * 3, lambda x: want * e, span_x)
    got = [r.bar_force_at(bars[n - 1], "Mz", 1.0), r.bar_force_at(bars[2 * n - 1], "Mz", 1.0)]
    got += [r.bar_force_at(bars[k * n + n // 2], "Mz", 0.0) if n > 1 else r.bar_force_at(bars[k], "Mz", 0.5)
            for k in range(3)]
    for g, o in zip(got, oracle):
        assert g == pytest.approx(o, rel=1e-7)
    for b in bars:
        assert r.bar_force_at(b, "N", 0.5) == pytest.approx(-want, rel=1e-9)
    # The pier forces are the jumps of the hyperstatic shear.
    shear = np.diff([0.0] + [o - want * e for o in oracle[:2]] + [0.0]) / 40.0
    assert sum(r.reaction(p, "dy") for p in piers) == pytest.approx(0.0, abs=1e-9 * want)
    for k in (1, 2):
        assert abs(r.reaction(piers[k], "dy")) == pytest.approx(abs(shear[k] - shear[k - 1]), rel=1e-7)


def test_separate_tendons_keep_their_sequential_elastic_loss():
    """A second tendon over the same simple beam, tensioned after the first:
    each piece of the first loses n Ap of the concrete stress the second
    puts at its level, the second keeps the force its own profile gives."""
    b = beam(40.0, 4)
    alone = live_forces(b, lambda tl, bars: tendon_calls(tl, bars, 40.0, ALPHAS))
    twice = live_forces(b, lambda tl, bars: (tendon_calls(tl, bars, 40.0, ALPHAS),
                                              tendon_calls(tl, bars, 40.0, ALPHAS)))
    assert twice[4:] == alone
    for first, second, p in zip(twice[:4], twice[4:], alone):
        assert first == pytest.approx(p - AP * EP / 3.5e10 * second / 0.9, rel=1e-9)


# Along each bar the tendon carries the force its friction and draw-in give
# there, not the force at the call's s: on a simple span N = -P(x) and
# Mz = P(x) e(x) wherever they are read, however the span is cut and
# whichever way its bars are drawn.
@pytest.mark.parametrize("L, delta", [(60.0, 0.006), (24.0, 0.03)])
@pytest.mark.parametrize("n, drawn_back", [(2, False), (3, True), (5, False), (8, True)])
def test_the_force_varies_along_each_bar_as_friction_and_draw_in_give(L, delta, n, drawn_back):
    h = L / n
    sag = lambda x: -0.5 * 4.0 * x / L * (1.0 - x / L)
    alpha = lambda x: 0.004 * x + 0.002 * x * x / L  # a duct curving more towards the dead end
    m = v.Model("plane")
    mat = m.add_material(3.5e10, nu=0.2)
    sec = m.add_section(sx=0.9, iz=0.25)
    nodes = [m.add_node(h * i, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i + 1], nodes[i], sec, mat) if drawn_back else m.add_bar(nodes[i], nodes[i + 1], sec, mat)
            for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    # Finely cut calls give the oracle the same duct the engine reads: the
    # deviation linear between the calls' s.
    stations = [h * (i + 0.5) for i in range(n)]
    for i, b in enumerate(bars):
        a, c = (h * (i + 1), h * i) if drawn_back else (h * i, h * (i + 1))
        tl.prestress_losses(v.Tendon(b, sag(a), sag(stations[i]), sag(c), SIG0 * AP), mu=MU,
                            alpha=alpha(stations[i]), k=K, s=stations[i], delta=delta, ep=EP, ap=AP,
                            tendon_length=L)
    tl.etat("tensioned")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    reads = [(i, xi) for i in range(n) for xi in (0.0, 0.2, 0.5, 0.9, 1.0)]
    xs = [h * (i + (1.0 - xi if drawn_back else xi)) for i, xi in reads]
    inner = [k for k, x in enumerate(xs) if 1e-9 < x < L - 1e-9]
    # The oracle's duct runs through the calls' (s, alpha) as the engine's does.
    theta = lambda x: np.interp(x, [0.0] + stations + [L], [0.0] + [alpha(s) for s in stations]
                                + [alpha(stations[-1]) + (alpha(stations[-1]) - alpha(stations[-2])) / h * h / 2])
    pts = sorted(set(round(xs[k], 12) for k in inner) | set(stations))
    want, _ = hand_forces(pts, [float(theta(x)) for x in pts], L, delta)
    force = dict(zip(pts, want))
    for k in inner:
        i, xi = reads[k]
        p = force[round(xs[k], 12)]
        assert -r.bar_force_at(bars[i], "N", xi, 0) == pytest.approx(p, rel=1e-6)
        assert r.bar_force_at(bars[i], "Mz", xi, 0) == pytest.approx(p * sag(xs[k]), rel=1e-6, abs=1e-9 * p)
    for node in (nodes[0], nodes[-1]):
        assert r.reaction(node, "dy", 0) == pytest.approx(0.0, abs=1e-9 * SIG0 * AP)


def two_span_tendon(n, creep, span=30.0, delta=0.006, mu=0.19, k=0.005):
    """Two 30 m spans cut into n bars each, one tendon from the jack at x = 0
    to the dead end: 0.45 m below the axis at mid-span, 0.35 m above it over
    the pier, the duct deviating 0.006 rad/m; the pier moment after
    tensioning, or after 100 years of creep, shrinkage and relaxation."""
    m, bars, piers, xs = continuous_girder([span, span], n, E=3.5e10)
    ecc = lambda x: (lambda t: -1.8 * t - 0.35 * t + 2.6 * t * t)(min(x, 2 * span - x) / span)
    ap = 4.0e6 / SIG0
    tl = v.Timeline()
    tl.activate(bars, piers)
    ends = list(xs) + [2 * span]
    for i, b in enumerate(bars):
        a, c = ends[i], ends[i + 1]
        s = 0.5 * (a + c)
        tl.prestress_losses(v.Tendon(b, ecc(a), ecc(s), ecc(c), 4.0e6), mu=mu, alpha=0.006 * s, k=k, s=s,
                            delta=delta, ep=EP, ap=ap, tendon_length=2 * span, relaxation="2", fpk=1.86e9)
    if creep:
        tl.date(36500.0)
    tl.etat("end")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    return r.bar_force_at(bars[n - 1], "Mz", 1.0, 0), ecc


@pytest.fixture(scope="module")
def two_span_oracle():
    """The pier moment of the closed-form force P(x) e(x) by the force method
    (the pier's redundant from compatibility, Simpson on a 2 cm grid)."""
    grid = np.linspace(0.0, 60.0, 3001)
    _, omega = hand_forces([30.0], [0.18], 60.0, 0.006)  # the duct's deviation is linear: one call gives it
    assert omega < 60.0
    sigma = np.exp(-MU * 0.006 * grid - K * grid)
    s_omega = math.exp(-(MU * 0.006 + K) * omega)
    force = 4.0e6 * np.where(grid < omega, s_omega**2 / sigma, sigma)
    _, ecc = two_span_tendon(1, creep=False, mu=MU, k=K)
    prim = force * np.array([ecc(x) for x in grid])
    hat = np.where(grid < 30.0, grid / 2.0, (60.0 - grid) / 2.0)
    x = -integrate.simpson(prim * hat, x=grid) / integrate.simpson(hat * hat, x=grid)
    return prim[1500] + 15.0 * x


@pytest.mark.parametrize("n", [1, 2, 4, 8, 16])
def test_pier_moment_of_a_tendon_with_friction_and_draw_in_however_the_spans_are_cut(n, two_span_oracle):
    got, _ = two_span_tendon(n, creep=False, mu=MU, k=K)
    assert got == pytest.approx(two_span_oracle, rel=1e-6)


# After a century of creep, shrinkage and relaxation the losses too vary
# along each bar as the concrete around the tendon creeps there: the pier
# moment does not follow the cut (it moved 2 % at 4 bars a span when each bar
# held one force and one loss, 2.3e-4 at one bar a span when each bar lost at
# its ends and middle only).  So does that of a tendon without friction, one
# force along each bar, read on the same grid along the tendon.
FRICTIONS = {"friction and draw-in": dict(), "no friction": dict(mu=0.0, k=0.0, delta=0.0)}


@pytest.fixture(scope="module")
def crept_pier_moments_at_16_bars():
    return {f: two_span_tendon(16, creep=True, **kw)[0] for f, kw in FRICTIONS.items()}


@pytest.mark.parametrize("friction", list(FRICTIONS))
@pytest.mark.parametrize("n", [1, 2, 3, 4, 8])
def test_pier_moment_after_creep_does_not_follow_the_cut(n, friction, crept_pier_moments_at_16_bars):
    got, _ = two_span_tendon(n, creep=True, **FRICTIONS[friction])
    elastic, _ = two_span_tendon(16, creep=False, **FRICTIONS[friction])
    assert abs(got - elastic) > 0.04 * elastic  # the losses are real
    assert got == pytest.approx(crept_pier_moments_at_16_bars[friction], abs=1e-5 * 4.0e6)  # 1e-5 P.m


# Without draw-in (delta 0) the calls are one tendon all the same: stressed
# in one operation, never above the jacking force, the order of the calls
# changing nothing, its force along every bar P0 exp(-(mu alpha(x) + k x)).
# Each piece used to take the hyperstatic shortening of the pieces written
# after it (up to 2 % above P0, 1 % apart between the two orders).
@pytest.mark.parametrize("order", ["from the jack", "towards the jack"])
@pytest.mark.parametrize("n, mu, k", [(1, 0.19, 0.001), (2, 0.19, 0.001), (3, 0.0, 0.0)])
def test_a_tendon_without_draw_in_is_one_tendon_too(n, mu, k, order):
    p0, e, ap, rate = 60e6, -0.8, 60e6 / 1.35e9, 0.004
    m, bars, piers, xs = continuous_girder([40.0] * 3, n)
    h = 40.0 / n
    calls = list(enumerate(bars)) if order == "from the jack" else list(enumerate(bars))[::-1]
    tl = v.Timeline()
    tl.activate(bars, piers)
    for i, b in calls:
        s = h * (i + 0.5)
        tl.prestress_losses(v.Tendon(b, e, e, e, p0), mu=mu, alpha=rate * s, k=k, s=s, ep=EP, ap=ap,
                            tendon_length=120.0)
    tl.etat("tensioned")
    tl.sauver("x")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    forces = [t["force"] for t in json.loads(run.snapshot_json("x"))["live_tendons"]]
    if order != "from the jack":
        forces = forces[::-1]
    closed = lambda x: p0 * math.exp(-(mu * rate * x + k * x))
    assert forces == pytest.approx([closed(h * (i + 0.5)) for i in range(3 * n)], rel=1e-12)
    r = run.results()
    for i, b in enumerate(bars):
        for xi in (0.0, 0.3, 1.0):
            assert -r.bar_force_at(b, "N", xi) == pytest.approx(closed(h * (i + xi)), rel=1e-6)


# A second tendon tensioned after the first on a simple span, both with
# friction and draw-in over several bars: the first loses along each bar
# n Ap of the concrete stress the second puts at its level there,
# n Ap P2(x) (1/A + e^2/I), not one loss per bar read at its middle (which
# left N 4e-4 off at the bar ends at 4 bars).
@pytest.mark.parametrize("n", [4, 8])
def test_a_later_tendon_costs_the_first_its_shortening_along_each_bar(n):
    E, A, I, e, L = 3.5e10, 0.9, 0.25, -0.4, 30.0
    h = L / n
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=I)
    nodes = [m.add_node(h * i, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    for state in ("first", "second"):
        for i, b in enumerate(bars):
            s = h * (i + 0.5)
            tl.prestress_losses(v.Tendon(b, e, e, e, SIG0 * AP), mu=MU, alpha=0.01 * s, k=0.005, s=s, delta=0.006,
                                ep=EP, ap=AP, tendon_length=L)
        tl.etat(state)
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    shortening = EP / E * AP * (1.0 / A + e * e / I)
    for b in bars:
        for xi in (0.0, 0.25, 0.5, 0.75, 1.0):
            p = -r.bar_force_at(b, "N", xi, 0)  # the first alone; the second has the same profile
            assert -r.bar_force_at(b, "N", xi, 1) == pytest.approx(2.0 * p - shortening * p, rel=5e-5)


@pytest.mark.parametrize("release", ["phase hinge", "model release"])
@pytest.mark.parametrize("n", [1, 2, 3])
def test_a_varying_force_keeps_its_anchor_couple_in_the_bar_at_a_released_end(release, n):
    """A 24 m precast span cut into n bars, released about z at its pier end (a phase hinge placed before the
    tensioning, or the model's release), its straight tendon 0.3 m off the axis over every bar with friction
    and draw-in: the span is determinate, so it carries the tendon's own force, Mz = P(x) e along every bar,
    P varying, the hinge's couple P e held by the bar; the next span and the supports carry nothing."""
    L, e = 24.0, 0.3
    h = L / n
    m = v.Model("plane")
    mat = m.add_material(3.5e10, nu=0.2)
    sec = m.add_section(sx=0.9, iz=0.25)
    nodes = [m.add_node(h * i, 0.0, 0.0) for i in range(n + 1)] + [m.add_node(2.0 * L, 0.0, 0.0)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat, **({"rz_ex": True} if release == "model release"
                                                          and i == n - 1 else {})) for i in range(n)]
    other = m.add_bar(nodes[n], nodes[-1], sec, mat)
    supports = [nodes[0], nodes[n], nodes[-1]]
    m.support(supports[0], "dx dy")
    m.support(supports[1], "dy")
    m.support(supports[2], "dy")
    tl = v.Timeline()
    tl.activate(bars + [other], supports)
    if release == "phase hinge":
        tl.place_hinge(bars[-1], "extremity", rz=True)
    for i, b in enumerate(bars):
        s = h * (i + 0.5)
        tl.prestress_losses(v.Tendon(b, e, e, e, SIG0 * AP), mu=MU, alpha=0.004 * s, k=K, s=s, delta=0.006,
                            ep=EP, ap=AP, tendon_length=L)
    tl.etat("tensioned")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    forces = [-r.bar_force_at(b, "N", xi, 0) for b in bars for xi in (0.0, 1.0)]
    assert max(forces) - min(forces) > 1e-3 * SIG0 * AP  # one call too: jacked at its bar's origin
    for b in bars:
        for xi in (0.0, 0.25, 0.5, 0.75, 1.0):
            p = -r.bar_force_at(b, "N", xi, 0)
            assert r.bar_force_at(b, "Mz", xi, 0) == pytest.approx(p * e, rel=1e-9)
    assert max(abs(r.bar_force_at(other, "Mz", xi, 0)) for xi in (0.0, 0.5, 1.0)) <= 1e-9 * SIG0 * AP
    assert max(abs(r.reaction(nd, c, 0)) for nd in supports for c in ("dx", "dy")) <= 1e-9 * SIG0 * AP


# A tendon of one call alone on its bar, jacked at the bar's origin: the
# deviation linear from the jack to its s (a parabola's own), its force along
# the bar from the one profile, draw-in included, as the same tendon drawn
# over 32 bars gives it and as the closed form does, P(t) = Ap sigma0
# exp(-r t) beyond the draw-in, Ap sigma0 exp(-2 r omega) exp(r t) within it.
def one_profile(t, L, delta, r):
    """Steel force at the distance t from the jack of a tendon whose friction
    exponent grows at the rate r: closed form of the draw-in by reversed
    friction on an exponential profile."""
    slip = EP * delta
    q = math.sqrt(slip * r / SIG0)
    omega = -math.log(1.0 - q) / r if q < 1.0 else math.inf
    if omega < L:
        return AP * (SIG0 * math.exp(-2.0 * r * omega + r * t) if t < omega else SIG0 * math.exp(-r * t)), omega
    c = (SIG0 * -math.expm1(-r * L) / r - slip) / (math.expm1(r * L) / r)
    return AP * c * math.exp(r * t), L


def draped_span(n, L, delta, tendon_length, scale=1.0, backward=False, offsets=False, k=0.005, force=1.0,
                then=None, kernel=None, strand=False, mu=MU, **losses):
    """A simple span of a 0.8 x 1.5 m concrete beam, its tendon draped from 0 at
    the anchors to 0.6 m below the axis at mid-span, jacked at x = 0 (at x = L
    with `backward`, the bars drawn from there), one call per bar in the
    designer's reading (s the middle of the bar from the jack, alpha the
    deviation to there); with `offsets` the flexible part runs between
    rigid arms of 1 m off the nodes.  Lengths are in units of 1/scale m,
    forces of 1/force N; `then(tl, bars)` writes what follows the tensioning
    (creep to day 400 by default), `losses` go to every call; with `strand`
    a straight pre-tensioned strand 0.5 m below the axis shares its bars.  Returns the
    results, the bars and the tendon's force in the snapshot."""
    ecc = lambda t: -0.6 * 4.0 * t / L * (1.0 - t / L)
    slope_change = 2.4 / L * 2.0 / L  # |e'(0) - e'(t)| = 0.012 t at L = 20 m
    m = v.Model("plane")
    mat = m.add_material(3.5e10 * force / scale**2, nu=0.2)
    sec = m.add_section(sx=1.2 * scale**2, iz=0.225 * scale**4)
    sign = -1.0 if backward else 1.0
    x0 = L if backward else 0.0
    at = lambda t: (x0 + sign * t) * scale
    h = L / n
    arm = 1.0 if offsets else 0.0
    nodes = [m.add_node(at(h * i - (arm if i == 0 else -arm if i == n else 0.0)), 0.0, 0.0) for i in range(n + 1)]
    bars = []
    for i in range(n):
        kw = {}
        if offsets and i == 0:
            kw["ecc_or"] = [sign * arm * scale, 0.0, 0.0]
        if offsets and i == n - 1:
            kw["ecc_ex"] = [-sign * arm * scale, 0.0, 0.0]
        bars.append(m.add_bar(nodes[i], nodes[i + 1], sec, mat, **kw))
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    for i, b in enumerate(bars):
        a, s, c = h * i, h * (i + 0.5), h * (i + 1)
        tl.prestress_losses(v.Tendon(b, ecc(a) * scale, ecc(s) * scale, ecc(c) * scale, SIG0 * AP * force), mu=mu,
                            alpha=slope_change * s, k=k / scale, s=s * scale, delta=delta * scale,
                            ep=EP * force / scale**2, ap=AP * scale**2,
                            tendon_length=None if tendon_length is None else tendon_length * scale, **losses)
        if strand:
            tl.prestress_losses(v.Tendon(b, -0.5 * scale, -0.5 * scale, -0.5 * scale, 1.0e6 * force),
                                ap=7.0e-4 * scale**2, ep=EP * force / scale**2, pretension="lineaire", l_bt=0.8 * scale,
                                origin_transfer=True, origin_offset=a * scale, extremity_transfer=True,
                                extremity_offset=(L - c) * scale)
    tl.etat("tensioned")
    if kernel is None:  # the hereditary kernels keep no save point
        tl.sauver("tensioned")
    then = then or (lambda tl, bars: creep_on(tl))
    words = {} if kernel is None else dict(kernel=kernel)
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, then(tl, bars), **words)
    live = json.loads(run.snapshot_json("tensioned"))["live_tendons"] if kernel is None else []
    return Drawn(m, run, bars, ecc, [t["force"] for t in live], mu * slope_change + k)


Drawn = collections.namedtuple("Drawn", "model run bars ecc forces rate")


def creep_on(tl):
    tl.date(400.0)
    tl.etat("crept")
    return tl


@pytest.mark.parametrize("delta, tendon_length, scale, backward, offsets", [
    (0.006, 20.0, 1.0, False, False),   # the draw-in dies out at 11.2 m, inside the bar
    (0.03, 20.0, 1.0, False, False),    # the draw-in shortens the whole tendon
    (0.006, None, 1.0, False, False),   # the tendon's length left to the bar's
    (0.006, 20.0, 1e3, False, False),   # N.mm
    (0.006, 20.0, 1.0, True, False),    # jacked at x = 20, the bar drawn from there
    (0.006, 20.0, 1.0, False, True),    # rigid arms at both ends
    (0.03, None, 1e3, True, True),      # all of them at once
    (0.0, 20.0, 1.0, False, False),     # no draw-in: friction alone
])
def test_a_tendon_of_one_call_carries_the_profile_of_the_same_tendon_over_32_bars(delta, tendon_length, scale,
                                                                                  backward, offsets):
    L = 20.0
    one = draped_span(1, L, delta, tendon_length, scale, backward, offsets)
    fine = draped_span(32, L, delta, L, scale, backward, offsets)
    one_bars, ecc, one_force, r, fine_bars, fine_forces = one.bars, one.ecc, one.forces, one.rate, fine.bars, fine.forces
    p_mid, omega = one_profile(10.0, L, delta, r)
    assert (omega < L) == (delta < 0.01)
    assert one_force == [pytest.approx(p_mid, rel=1e-9)]  # the force at its s
    assert fine_forces[15] == pytest.approx(one_profile(L / 32 * 15.5, L, delta, r)[0], rel=1e-9)
    a, b = one.run.results(), fine.run.results()
    h = L / 32
    for t in np.linspace(0.0, L, 41):
        want = one_profile(t, L, delta, r)[0]
        i = min(int(t / h), 31)
        for res, bar, xi in ((a, one_bars[0], t / L), (b, fine_bars[i], t / h - i)):
            assert -res.bar_force_at(bar, "N", xi, 0) == pytest.approx(want, rel=2e-6), t
            assert res.bar_force_at(bar, "Mz", xi, 0) / scale == pytest.approx(want * ecc(t), rel=2e-6,
                                                                               abs=1e-9 * want), t
        # The two drawings to each other: the profile's chords alike.
        assert abs(a.bar_force_at(one_bars[0], "N", t / L, 0) - b.bar_force_at(fine_bars[i], "N", t / h - i, 0)) \
            <= 1e-6 * SIG0 * AP
    # The save point holds the profile: the run resumed from it creeps alike.
    law = v.Concrete("ec2", 40.0)
    m, crept = one.model, one.run
    resumed = m.resume_phasage(law, crept.snapshot_json("tensioned"), creep_on(v.Timeline()))
    reads = lambda p: [p.results().bar_force_at(one_bars[0], f, xi, p.etat_labels().index("crept"))
                       for f in ("N", "Mz") for xi in (0.0, 0.3, 0.5, 1.0)]
    assert reads(resumed) == reads(crept)


# After 10,000 days of creep, shrinkage and relaxation a tendon with friction
# and draw-in has lost along each bar as the concrete around it crept and as
# its steel relaxed from the stress it was tensioned to there: what the span
# reads anywhere is that of the same tendon drawn over 32 bars (it read 4.7e-3
# of the force apart at one bar, 1.4e-3 at four, when each bar lost at its
# ends and middle only, linear between).  Each case against its own 32-bar
# drawing: the three creep kernels, a load laid after tensioning (its elastic
# loss along the bar), a tendon grouted later, N.mm and kN, a bar drawn from
# the dead end with rigid arms, one call for the whole tendon, a draw-in that
# reaches the dead end, and a pre-tensioned strand bonded into the same bars.
# An unbonded tendon loses alike all along by the mean over its length of
# the concrete's shortening at its level and of its steel's relaxation from
# the stress tensioned at each point: alone on one bar as over 32 (it read
# 2.7e-3 of the force apart, relaxed from the stress at its s, and 1.2e-3
# grouted after 100 days of it); grouted, it reads the creep of the concrete
# at its level at each point from that point's own history (under the
# hereditary kernels its middle kept that of the mean: 4.6e-3 apart there).
def crept_for_10000_days(load=False, grout=False):
    def then(tl, bars):
        if load:
            deck = v.PhaseLoads()
            for b in bars:
                deck.bar_uniform(b, wy=-60.0e3)
            tl.charg(deck)
        if grout is not False and grout is not True:  # its day
            tl.date(grout)
        if grout is not False:  # (at once: its losses unbonded are its whole length's, here none)
            tl.grout(bars)
        tl.date(10000.0)
        tl.etat("crept")
        return tl
    return then


CREPT_CASES = {
    "one_shot": dict(),
    "volterra": dict(kernel="volterra"),
    "kelvin_chain": dict(kernel="kelvin_chain"),
    "a later load": dict(load=True),
    "grouted later": dict(grout=True, bonded=False),
    "unbonded": dict(bonded=False),
    "grouted after 100 days": dict(grout=100.0, bonded=False),
    "grouted after 100 days, volterra": dict(grout=100.0, bonded=False, kernel="volterra"),
    "N.mm": dict(scale=1e3),
    "kN": dict(force=1e-3),
    "from the dead end, rigid arms": dict(backward=True, offsets=True),
    "one call": dict(tendon_length=None),
    "draw-in to the dead end": dict(delta=0.03),
    "a strand in the same bars": dict(strand=True),
}
CREPT_REFS = {}


def crept_span(n, case, cases=CREPT_CASES):
    kw = dict(cases[case])
    then = crept_for_10000_days(kw.pop("load", False), kw.pop("grout", False))
    scale, force = kw.get("scale", 1.0), kw.get("force", 1.0)
    kw.setdefault("delta", 0.006)
    kw.setdefault("tendon_length", 20.0)
    if n > 1 and kw["tendon_length"] is None:
        kw["tendon_length"] = 20.0  # several calls: one tendon of the span's length
    d = draped_span(n, 20.0, kw.pop("delta"), kw.pop("tendon_length"), then=then, relaxation="2",
                    fpk=1.86e9 * force / scale**2, **kw)
    r, e, h = d.run.results(), d.run.etat_labels().index("crept"), 20.0 / n
    reads = []
    for t in np.linspace(0.0, 20.0, 41):
        i = min(int(t / h), n - 1)
        reads.append([r.bar_force_at(d.bars[i], f, t / h - i, e) / force / (scale if f == "Mz" else 1.0)
                      for f in ("N", "Mz")])
    return np.array(reads)


@pytest.mark.parametrize("case, n", [(c, 1) for c in CREPT_CASES] + [("one_shot", 3), ("one_shot", 4),
                                                                      ("a later load", 3), ("volterra", 5)])
def test_the_losses_of_a_tendon_with_friction_do_not_follow_the_cut(case, n):
    if case not in CREPT_REFS:
        CREPT_REFS[case] = crept_span(32, case)
    ref, got = CREPT_REFS[case], crept_span(n, case)
    P = SIG0 * AP
    if "strand" not in CREPT_CASES[case]:
        assert np.all(-ref[:, 0] < 0.97 * P)  # the losses are real
    assert np.max(np.abs(got[:, 0] - ref[:, 0])) < 1e-5 * P
    assert np.max(np.abs(got[:, 1] - ref[:, 1])) < 1e-5 * P  # N.m


# A tendon without friction (one force along its bar, as every tendon of a
# converted deck) loses along its bar all the same, as its eccentricity and
# the concrete around it vary there: read on the grid measured along the
# tendon, a span reads after 10,000 days what the same tendon over 64 bars
# reads (N 4.5e-3 of the force apart at one bar, 1.4e-3 at four, when each
# bar lost at its ends and middle alone, and 3.1e-2 under a later load, whose
# elastic loss it read at the middle alone).  So does a tendon with friction
# whose initial stress is given, relaxing from that one stress all along
# (4.3e-3 apart at one bar when read at the bar's ends and middle).
PLAIN = dict(mu=0.0, k=0.0, delta=0.0)
ALONG_CASES = {
    "no friction": PLAIN,
    "no friction, volterra": dict(PLAIN, kernel="volterra"),
    "no friction, kelvin_chain": dict(PLAIN, kernel="kelvin_chain"),
    "no friction, a later load": dict(PLAIN, load=True),
    "no friction, grouted later": dict(PLAIN, grout=True, bonded=False),
    "no friction, grouted after 100 days": dict(PLAIN, grout=100.0, bonded=False),
    "no friction, N.mm": dict(PLAIN, scale=1e3),
    "no friction, kN": dict(PLAIN, force=1e-3),
    "no friction, from the dead end, rigid arms": dict(PLAIN, backward=True, offsets=True),
    "no friction, one call": dict(PLAIN, tendon_length=None),
    "no friction, a strand in the same bars": dict(PLAIN, strand=True),
    "sigma_pi given": dict(sigma_pi=SIG0),
    "sigma_pi given, kelvin_chain, a later load": dict(sigma_pi=SIG0, kernel="kelvin_chain", load=True),
}
ALONG_REFS = {}


@pytest.mark.parametrize("case, n", [(c, 1) for c in ALONG_CASES] + [
    ("no friction", 3), ("no friction, a later load", 4), ("no friction, volterra", 5), ("sigma_pi given", 3)])
def test_a_tendon_of_one_force_or_a_given_initial_stress_loses_along_the_tendon_whatever_the_cut(case, n):
    if case not in ALONG_REFS:
        ALONG_REFS[case] = crept_span(64, case, ALONG_CASES)
    ref, got = ALONG_REFS[case], crept_span(n, case, ALONG_CASES)
    P = SIG0 * AP
    if "strand" not in ALONG_CASES[case]:
        assert np.all(-ref[:, 0] < 0.97 * P)  # the losses are real
    assert np.max(np.abs(got[:, 0] - ref[:, 0])) < 1e-5 * P
    assert np.max(np.abs(got[:, 1] - ref[:, 1])) < 1e-5 * P  # N.m


def test_a_tendon_without_friction_resumes_from_its_save_point_as_one_run():
    d = draped_span(3, 20.0, 0.0, 20.0, mu=0.0, k=0.0, then=crept_for_10000_days(load=True), relaxation="2",
                    fpk=1.86e9)
    law = v.Concrete("ec2", 40.0)
    resumed = d.model.resume_phasage(law, d.run.snapshot_json("tensioned"), crept_for_10000_days(load=True)(
        v.Timeline(), d.bars))
    reads = lambda p: [p.results().bar_force_at(b, f, xi, p.etat_labels().index("crept"))
                       for b in d.bars for f in ("N", "Mz", "Ty") for xi in (0.0, 0.3, 0.5, 1.0)]
    assert reads(resumed) == reads(d.run)


# A converted deck: its CABLE over a 20 m span, draped to 0.6 m below the axis
# at mid-span, tensioned with its initial stress and no friction, then 10,000
# days of creep, shrinkage and relaxation; the span on one bar (the low point
# a trace point inside it), two and three bars (the low point inside the
# middle one) reads what it reads on 16; so does a trace kinked at 4 m and
# 16 m, points inside the bars on every drawing (without a knot at each point
# a 30 m span so kinked stood 1.9e-4 of the force apart at one bar).
CONVERTED_TRACES = {"V": [(0, 0), (10, -0.6), (20, 0)], "kinked": [(0, 0), (4, -0.8), (16, -0.8), (20, 0)]}


def converted_crept_span(n, trace):
    from converted_scripts import run_script
    import test_rk5_tendon_traces as traces
    xs = [20.0 * i / n for i in range(n + 1)]
    text = traces.deck(xs, [(i + 1, i + 2) for i in range(n)], CONVERTED_TRACES[trace],
                       prec="SECTION 0.01 TENSION 1400 E 195000 RG 1860 R1000 2.5")
    ns, _ = run_script(traces.convert(text.replace("ETAT 1\nFIN\n", "ETAT 1\nDATE 10000\nETAT 2\nFIN\n")))
    r, h = ns["phs"].results(), 20.0 / n
    crept = ns["phs"].etat_labels().index("2")
    reads = []
    for t in np.linspace(0.0, 20.0, 41):
        i = min(int(t / h), n - 1)
        reads.append([r.bar_force_at(ns["bars"][i + 1], f, t / h - i, crept) for f in ("N", "Mz")])
    return np.array(reads)


@pytest.mark.parametrize("trace", list(CONVERTED_TRACES))
@pytest.mark.parametrize("n", [1, 2, 3])
def test_a_converted_tendon_without_friction_loses_along_the_tendon_whatever_the_cut(n, trace):
    P = 1400 * 0.01  # MN
    ref = converted_crept_span(16, trace)
    assert np.all(-ref[:, 0] < 0.95 * P)  # the losses are real
    assert np.max(np.abs(converted_crept_span(n, trace) - ref)) < 1e-5 * P


# Relaxation alone (the concrete neither creeps nor shrinks): a simple span is
# determinate, so at each point the tendon keeps P(x) less the class 2
# relaxation, times 5/6, of the stress tensioned there, less the share the
# concrete gives back as it unloads there, free / (1 + Ep Ap (1/A + e^2/I) / E),
# with P(x) the closed form of friction and draw-in (P0 without friction);
# from the initial stress where it is given, the same all along.  (Read at
# the bar's ends and middle it stood 1.3e-3 of the force off at one bar.)
@pytest.mark.parametrize("n", [1, 4])
@pytest.mark.parametrize("delta, mu, k, sigma_pi", [
    (0.006, MU, 0.005, None),
    (0.03, MU, 0.005, None),
    (0.0, 0.0, 0.0, None),       # no friction: one force along the bar
    (0.006, MU, 0.005, 1.25e9),  # the initial stress given: relaxed from it all along
])
def test_the_relaxation_along_a_simple_span_against_its_closed_form(n, delta, mu, k, sigma_pi):
    L, E, A, I, fpk, days = 20.0, 3.5e10, 1.2, 0.225, 1.86e9, 10000.0
    m = v.Model("plane")
    mat, sec = m.add_material(E, nu=0.2), m.add_section(sx=A, iz=I)
    nodes = [m.add_node(L * i / n, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    ecc = lambda t: -0.6 * 4.0 * t / L * (1.0 - t / L)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    h = L / n
    for i, b in enumerate(bars):
        a, s, c = h * i, h * (i + 0.5), h * (i + 1)
        tl.prestress_losses(v.Tendon(b, ecc(a), ecc(s), ecc(c), SIG0 * AP), mu=mu, alpha=0.012 * s, k=k, s=s,
                            delta=delta, ep=EP, ap=AP, tendon_length=L, relaxation="2", fpk=fpk,
                            **({} if sigma_pi is None else dict(sigma_pi=sigma_pi)))
    tl.date(days)
    tl.etat("relaxed")
    r = m.solve_phasage(v.Concrete("ec2", 40.0, material=mat + 1), 28.0, tl).results()
    rate = mu * 0.012 + k
    for t in np.linspace(0.0, L, 41):
        p = one_profile(t, L, delta, rate)[0] if rate > 0.0 else SIG0 * AP
        stress = p / AP if sigma_pi is None else sigma_pi
        ratio = stress / fpk
        free = 5.0 / 6.0 * 0.66 * 2.5 * math.exp(9.1 * ratio) \
            * (24.0 * (days - 28.0) / 1000.0) ** (0.75 * (1.0 - ratio)) * 1e-5 * stress * AP
        back = EP * AP * (1.0 / A + ecc(t) ** 2 / I) / E
        i = min(int(t / h), n - 1)
        got = -r.bar_force_at(bars[i], "N", t / h - i, 0)
        assert got == pytest.approx(p - free / (1.0 + back), abs=2e-6 * SIG0 * AP), t


# A simple span is determinate: a tendon of one force (no friction) carries
# its own moment P e(x) alone, so at each point it loses, after 10,000 days,
# what a straight tendon at that point's eccentricity loses all along the
# same span.  Checked for a draped tendon and one kinked at profile points
# (4 m and 16 m, inside the bars), over one bar, over uneven bars of 0.3,
# 15 and 4.7 m written from the last one, the same between rigid arms, as
# stiff bars, and turned in space 1e5 m from the origin.  (Read at each bar's
# ends and middle the kinked tendon stood 3.5e-2 of its force off the
# straight ones over one bar, 1.4e-2 over four, the draped one 4.2e-3 and
# 8e-4.)
KINKED_TRACE = [(0.0, 0.0), (4.0, -0.8), (16.0, -0.8), (20.0, 0.0)]
UNEVEN_CUTS = [0.0, 0.3, 15.3, 20.0]


def plain_span(cuts, ecc, points=(), reverse=False, arms=None, turned=False, places=np.linspace(0.0, 20.0, 11),
               forces=("N", "Mz"), losses=None):
    """A 20 m span of the 0.8 x 1.5 m beam on nodes at `cuts` (with `arms`
    "rigid" or "stiff" its supports 1 m beyond both ends, on rigid offsets or
    on bars 1e4 times stiffer), its tendon of eccentricity ecc(x) kinked at
    `points`, without friction, one call per bar; the `forces` along it after
    10,000 days at the `places` (x = 0, 2, ..., 20 m by default); `losses`
    replaces or adds keywords of the calls' losses."""
    m = v.Model("spatiale" if turned else "plane")
    mat, stiff = m.add_material(3.5e10, nu=0.2), m.add_material(3.5e14, nu=0.2)
    sec = m.add_section(sx=1.2, iz=0.225, iy=0.225, ix=0.1)
    at = (lambda x: (1e5, 1e5 + x, 0.0)) if turned else (lambda x: (x, 0.0, 0.0))
    shift = 1.0 if arms == "rigid" else 0.0
    nodes = [m.add_node(*at(x - shift if i == 0 else x + shift if i == len(cuts) - 1 else x))
             for i, x in enumerate(cuts)]
    bars = []
    for i in range(len(cuts) - 1):
        kw = {}
        if arms == "rigid" and i == 0:
            kw["ecc_or"] = [0.0, 1.0, 0.0] if turned else [1.0, 0.0, 0.0]
        if arms == "rigid" and i == len(cuts) - 2:
            kw["ecc_ex"] = [0.0, -1.0, 0.0] if turned else [-1.0, 0.0, 0.0]
        bars.append(m.add_bar(nodes[i], nodes[i + 1], sec, mat, **kw))
    ends, extra = [nodes[0], nodes[-1]], []
    if arms == "stiff":
        ends = [m.add_node(*at(cuts[0] - 1.0)), m.add_node(*at(cuts[-1] + 1.0))]
        extra = [m.add_bar(ends[0], nodes[0], sec, stiff), m.add_bar(nodes[-1], ends[1], sec, stiff)]
    m.support(ends[0], "dx dy dz rx ry" if turned else "dx dy")
    m.support(ends[1], "dx dz" if turned else "dy")
    tl = v.Timeline()
    tl.activate(bars + extra, ends)
    for i in (reversed(range(len(bars))) if reverse else range(len(bars))):
        a, c = cuts[i], cuts[i + 1]
        inside = [(x - a, e) for x, e in points if a < x < c]
        tl.prestress_losses(v.Tendon(bars[i], ecc(a), ecc(0.5 * (a + c)), ecc(c), SIG0 * AP,
                                     **({"points": inside} if inside else {})),
                            **{**dict(s=0.5 * (a + c), ep=EP, ap=AP, tendon_length=20.0, relaxation="2", fpk=1.86e9),
                               **(losses or {})})
    tl.date(10000.0)
    tl.etat("crept")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    reads = []
    for t in places:
        i = min(int(np.searchsorted(cuts, t, side="right")) - 1, len(bars) - 1)
        reads.append([r.bar_force_at(bars[i], f, (t - cuts[i]) / (cuts[i + 1] - cuts[i]), 0) for f in forces])
    return np.array(reads)


ONE_FORCE_TRACES = {
    "draped": (lambda x: -0.6 * 4.0 * x / 20.0 * (1.0 - x / 20.0), ()),
    "kinked": (lambda x: float(np.interp(x, *zip(*KINKED_TRACE))), KINKED_TRACE[1:-1]),
}


@pytest.fixture(scope="module")
def straight_tendons_losses():
    """At x = 0, 2, ..., 20 m: N and Mz of a straight tendon at e(x) on one bar."""
    return {name: np.array([plain_span([0.0, 20.0], lambda _, e=ecc(t): e)[5] for t in np.linspace(0.0, 20.0, 11)])
            for name, (ecc, _) in ONE_FORCE_TRACES.items()}


@pytest.mark.parametrize("trace", list(ONE_FORCE_TRACES))
@pytest.mark.parametrize("cuts, drawing", [
    ([0.0, 20.0], {}),
    ([0.0, 5.0, 10.0, 15.0, 20.0], {}),
    (UNEVEN_CUTS, dict(reverse=True)),
    (UNEVEN_CUTS, dict(arms="rigid")),
    (UNEVEN_CUTS, dict(arms="stiff")),
    ([0.0, 20.0], dict(turned=True)),
])
def test_a_tendon_of_one_force_loses_at_each_point_what_a_straight_one_there_loses(trace, cuts, drawing,
                                                                                  straight_tendons_losses):
    ecc, points = ONE_FORCE_TRACES[trace]
    got, want = plain_span(cuts, ecc, points, **drawing), straight_tendons_losses[trace]
    assert np.all(-want[:, 0] < 0.95 * SIG0 * AP)  # the losses are real
    # (what the loss's linear reading between knots L/128 apart leaves on
    # the kinked tendon's quadratic stretches: some 1.5e-5 of the force)
    assert np.max(np.abs(got - want)) < 3e-5 * SIG0 * AP


# The kinked tendon on one bar reads inside it what it reads over 64 bars:
# N, Mz and the shear, whose loss follows the chords between the loss's
# knots.  (Its knots were spread evenly between the kinks at 4 and 16 m
# instead of lying on the tendon's grid with the kinks among them: N stood
# 3e-6 of the force apart, the chords' slopes 2.4e-4 of it per m, and the
# shear near the kinks 1.6e-4.)
@pytest.mark.parametrize("drawing", [{}, dict(arms="rigid"), dict(turned=True)])
def test_a_kinked_tendon_on_one_bar_reads_its_shear_as_over_64_bars(drawing):
    ecc, points = ONE_FORCE_TRACES["kinked"]
    reads = dict(places=np.linspace(0.13, 19.87, 80), forces=("N", "Mz", "Ty"))
    got = plain_span([0.0, 20.0], ecc, points, **drawing, **reads)
    want = plain_span(list(np.linspace(0.0, 20.0, 65)), ecc, points, **drawing, **reads)
    assert np.all(-want[:, 0] < 0.95 * SIG0 * AP)  # the losses are real
    assert np.max(np.abs(got - want)) < 1e-9 * SIG0 * AP  # (Mz in N.m)


# The same where a kink falls within a rounding or a millimetre of one of the
# grid's knots, of the bar's middle or of its end, or kinks crowd together;
# on a span whose tendon is its bar (no tendon length given: its knots are
# filled in evenly between the bar's ends and middle) as on one of 20 m.
# The 64 bars place each kink at its own x inside a 0.3125 m bar, or at the
# node that lies within a rounding of it.
KNOT = 20.0 * 51 / 256  # a knot of the tendon's grid, 0.078125 m apart
KINKS = {
    "1e-10 m past a knot": [(KNOT + 1e-10, -0.8), (16.0, -0.8)],
    "1 mm past a knot": [(KNOT + 1e-3, -0.8), (16.0, -0.8)],
    "1e-10 m past the middle": [(10.0 + 1e-10, -0.8)],
    "1 mm before the middle": [(10.0 - 1e-3, -0.8)],
    "three within 2 mm": [(4.0, -0.8), (4.0001, -0.8001), (4.002, -0.79), (16.0, -0.8)],
    "0.1 mm from each end": [(1e-4, -2e-5), (4.0, -0.8), (16.0, -0.8), (20.0 - 1e-4, -2e-5)],
}


@pytest.mark.parametrize("tendon_length", [20.0, None])
@pytest.mark.parametrize("kinks", list(KINKS))
def test_a_kinked_tendon_on_one_bar_reads_as_over_64_bars_wherever_its_kinks_lie(kinks, tendon_length):
    points = KINKS[kinks]
    trace = [(0.0, 0.0)] + points + [(20.0, 0.0)]
    ecc = lambda x: float(np.interp(x, *zip(*trace)))
    h = 20.0 / 64
    at_nodes = [(round(x / h) * h if abs(x - round(x / h) * h) < 1e-6 else x, e) for x, e in points]
    reads = dict(places=(np.arange(256) + 0.37) * 20.0 / 256, forces=("N", "Mz", "Ty"))  # between knots
    got = plain_span([0.0, 20.0], ecc, points, losses=dict(tendon_length=tendon_length), **reads)
    want = plain_span(list(np.linspace(0.0, 20.0, 65)), ecc, at_nodes, **reads)
    assert np.all(-want[:, 0] < 0.95 * SIG0 * AP)  # the losses are real
    assert np.max(np.abs(got - want)) < 1e-9 * SIG0 * AP


# Two spans of one tendon without friction (jacked as one, one call per
# bar): the pier moment after 10,000 days does not follow the cut when a
# phase hinge over the pier is closed 60 days after tensioning, when a
# second tendon is stressed 100 days after the first, and when the second
# span's pieces are de-tensioned after 1,000 days, the first span's left to
# feel their spring-back.  (It moved 1.6e-4, 5.7e-5 and 3.8e-5 at one bar a
# span when each bar lost at its ends and middle alone.)
def two_spans_without_friction(n, then):
    m, bars, piers, xs = continuous_girder([20.0, 20.0], n, E=3.5e10)
    ends = list(xs) + [40.0]
    ecc = lambda x: (lambda u: -2.4 * u * (1.0 - u) + 0.4 * u * u)(min(x, 40.0 - x) / 20.0)
    tl = v.Timeline()
    tl.activate(bars, piers)
    if then == "hinge":
        tl.place_hinge(bars[n - 1], "extremity", rz=True)
    deck = v.PhaseLoads()
    for b in bars:
        deck.bar_uniform(b, wy=-150.0e3)
    tl.charg(deck)

    def tension(force, ecc):
        for i, b in enumerate(bars):
            a, c = ends[i], ends[i + 1]
            tl.prestress_losses(v.Tendon(b, ecc(a), ecc(0.5 * (a + c)), ecc(c), force), s=0.5 * (a + c), ep=EP,
                                ap=force / SIG0, tendon_length=40.0, relaxation="2", fpk=1.86e9)
    tension(4.0e6, ecc)
    if then == "hinge":
        tl.date(88.0)
        tl.close_hinge(bars[n - 1], "extremity")
    elif then == "second tendon":
        tl.date(128.0)
        tension(2.0e6, lambda x: -0.5)
    elif then == "detension":
        tl.date(1028.0)
        tl.detension(bars[n:])
    tl.date(10000.0)
    tl.etat("crept")
    return m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results().bar_force_at(bars[n - 1], "Mz", 1.0, 0)


@pytest.mark.parametrize("then", ["hinge", "second tendon", "detension"])
def test_the_pier_moment_of_tendons_without_friction_does_not_follow_the_cut(then):
    fine = two_spans_without_friction(16, then)
    for n in (1, 3):
        assert two_spans_without_friction(n, then) == pytest.approx(fine, rel=1e-6)


# Six tendons without friction over a three-span girder (3 x 40 m), each
# stressed after the one before (its shortening costs them force along their
# bars), then crept to day 10,000: every drawing reads the losses on the one
# grid measured from the jack along the tendon, so the drawings read alike
# wherever none of them adds a knot (its bars' ends and middles) within a
# step, the piers among those places.  (At 1/3/4 bars a span against 16 they
# stood 3e-6 of the force apart along the deck, 4e-7 P.m in moment and 2e-6
# in the piers' shear when each bar spread its knots evenly between its ends
# and middle.)  Bars drawn against the tendon read as those drawn along it.
GIRDER_STEP = 120.0 / 256  # the tendon's length over the loss grid's steps


def girder_without_friction(n, kernel="one_shot", backward=False, count=6):
    m, bars, piers, xs = continuous_girder([40.0] * 3, n)
    if backward:  # the same girder, its bars pointing the other way
        m = v.Model("plane")
        mat, sec = m.add_material(3.6e10, nu=0.2), m.add_section(sx=6.0, iz=4.0)
        nodes = [m.add_node(float(x), 0.0, 0.0) for x in list(xs) + [120.0]]
        bars = [m.add_bar(nodes[i + 1], nodes[i], sec, mat) for i in range(len(nodes) - 1)]
        piers = [nodes[k * n] for k in range(4)]
        m.support(piers[0], "dx dy")
        for p in piers[1:]:
            m.support(p, "dy")
    ends = list(xs) + [120.0]
    tl = v.Timeline()
    tl.activate(bars, piers)
    deck = v.PhaseLoads()
    for b in bars:
        deck.bar_uniform(b, wy=150.0e3 if backward else -150.0e3)
    tl.charg(deck)
    for j in range(count):
        sag = 0.4 + 0.08 * j
        ecc = lambda x, span: (lambda t: -sag * 4.0 * t * (1.0 - t) + 0.3 * (1.0 - 4.0 * t * (1.0 - t)))(x / 40.0 - span)
        for i, b in enumerate(bars):
            a, c, span = ends[i], ends[i + 1], i // n
            e = [ecc(a, span), ecc(0.5 * (a + c), span), ecc(c, span)]
            tl.prestress_losses(v.Tendon(b, *(e[::-1] if backward else e), SIG0 * AP), s=0.5 * (a + c), ep=EP, ap=AP,
                                tendon_length=120.0, relaxation="2", fpk=1.86e9)
    tl.etat("tensioned")
    for day in (100.0, 1000.0, 10000.0):
        tl.date(day)
    tl.etat("crept")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl, kernel=kernel).results()
    # Read along the deck from x = 0: N, Mz and the shear (up, whichever way
    # the bar runs) at each place, in each state.
    grid = np.arange(1, 256) * GIRDER_STEP
    knots = np.arange(0, 6 * n + 1) * (20.0 / n)  # the bars' ends and middles
    h = 40.0 / n

    def at(x, comp, state):
        i = min(int(x / h), 3 * n - 1)
        xi = x / h - i
        sign = -1.0 if backward and comp == "Ty" else 1.0
        return sign * r.bar_force_at(bars[i], comp, 1.0 - xi if backward else xi, state)
    pier_reads = [at(40.0 * k - 1e-9, c, st) for k in (1, 2) for c in ("Mz", "Ty") for st in (0, 1)]
    return grid, knots, at, pier_reads


GIRDER_REFS = {}


@pytest.mark.parametrize("n, kernel, backward", [(1, "one_shot", False), (3, "one_shot", False),
                                                 (4, "one_shot", False), (4, "volterra", False),
                                                 (3, "one_shot", True)])
def test_tendons_without_friction_over_a_girder_read_their_losses_alike_however_cut(n, kernel, backward):
    if kernel not in GIRDER_REFS:
        GIRDER_REFS[kernel] = girder_without_friction(16, kernel)
    grid, fine_knots, fine, fine_piers = GIRDER_REFS[kernel]
    _, knots, got, piers = girder_without_friction(n, kernel, backward)
    added = np.concatenate([knots, fine_knots])
    far = [x for x in grid if np.min(np.abs(added - x)) > 1.0001 * GIRDER_STEP]
    assert len(far) > 25
    P = 6 * SIG0 * AP
    assert fine(far[len(far) // 2], "N", 1) > -0.95 * P  # the losses are real
    for st in (0, 1):
        assert max(abs(got(x, "N", st) - fine(x, "N", st)) for x in far) < 1e-9 * P
        assert max(abs(got(x, "Mz", st) - fine(x, "Mz", st)) for x in far) < 1e-7 * P  # N.m
    assert np.max(np.abs(np.array(piers) - fine_piers)) < 1e-7 * P


THREADS_RUN = """
import test_phasage_tendon_profile as t
for case in ("volterra", "kelvin_chain"):
    print([x.hex() for x in t.crept_span(3, case).ravel()])
print([x.hex() for x in t.crept_span(3, "no friction, kelvin_chain", t.ALONG_CASES).ravel()])
"""


def test_the_losses_along_the_tendon_are_the_same_bit_for_bit_on_one_thread_or_three():
    here = os.path.dirname(os.path.abspath(__file__))
    out = []
    for threads in ("1", "3"):
        env = dict(os.environ, VLX_NUM_THREADS=threads,
                   PYTHONPATH=os.pathsep.join(p for p in (here, os.environ.get("PYTHONPATH")) if p))
        run = subprocess.run([sys.executable, "-c", THREADS_RUN], env=env, capture_output=True, text=True,
                             timeout=600)
        assert run.returncode == 0, run.stderr
        out.append(run.stdout)
    assert out[0] == out[1]


# Two 30 m spans of a box girder, the first with a tendon of one call on its
# one bar, jacked at the girder's end: the pier moment of its varying force is
# hyperstatic, against the force method on the closed-form P(x) e(x) and
# against the same tendon drawn over 16 bars.
@pytest.mark.parametrize("n", [1, 16])
def test_a_tendon_of_one_call_on_a_continuous_girder_against_the_force_method(n):
    span, delta, k, sag = 30.0, 0.006, 0.005, -0.45
    ecc = lambda t: sag * 4.0 * t / span * (1.0 - t / span)
    rate_alpha = 4.0 * abs(sag) / span * 2.0 / span
    r = MU * rate_alpha + k
    m, bars, piers, xs = continuous_girder([span, span], n, E=3.5e10)
    tl = v.Timeline()
    tl.activate(bars, piers)
    h = span / n
    for i, b in enumerate(bars[:n]):
        t0, s = h * i, h * (i + 0.5)
        tl.prestress_losses(v.Tendon(b, ecc(t0), ecc(s), ecc(t0 + h), SIG0 * AP), mu=MU, alpha=rate_alpha * s, k=k,
                            s=s, delta=delta, ep=EP, ap=AP, tendon_length=span)
    tl.etat("tensioned")
    res = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    prim = lambda x: one_profile(x, span, delta, r)[0] * ecc(x) if x < span else 0.0
    at = [7.5, 15.0, 22.5, 30.0, 45.0]
    want = hyperstatic_moments([span, span], prim, at)
    for x, w in zip(at, want):
        i = min(int(x / h), 2 * n - 1)
        assert res.bar_force_at(bars[i], "Mz", x / h - i, 0) == pytest.approx(w, rel=2e-6), x
    assert abs(want[3]) > 0.1 * SIG0 * AP * abs(sag)  # the pier moment is the tendon's own hyperstatic one


# A call that does not place its tendon on its bar alone (a tendon longer
# than the bar, an s beyond it, profile points whose kinks would turn the
# friction inside the bar) or that has no friction keeps one force along its
# bar: the force at its s.
@pytest.mark.parametrize("tendon, losses", [
    (dict(), dict(tendon_length=40.0)),
    (dict(), dict(s=25.0, alpha=0.3)),
    (dict(points=[(5.0, -0.6), (15.0, -0.6)]), dict()),
    (dict(), dict(mu=0.0, k=0.0)),
])
def test_a_tendon_of_one_call_that_cannot_be_placed_keeps_one_force(tendon, losses):
    m, bars, ends = beam(20.0, 1)
    kw = dict(mu=MU, alpha=0.12, k=0.005, s=10.0, delta=0.006, ep=EP, ap=AP)
    kw.update(losses)
    geometry = dict(e_mid=-0.6, points=[])
    geometry.update(tendon)
    tl = v.Timeline()
    tl.activate(bars, ends)
    tl.prestress_losses(v.Tendon(bars[0], 0.0, geometry["e_mid"], 0.0, SIG0 * AP, points=geometry["points"]), **kw)
    tl.etat("tensioned")
    tl.sauver("x")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    force = json.loads(run.snapshot_json("x"))["live_tendons"][0]["force"]
    r = run.results()
    assert force < SIG0 * AP
    for xi in (0.0, 0.3, 0.5, 1.0):
        assert -r.bar_force_at(bars[0], "N", xi, 0) == pytest.approx(force, rel=1e-12)


# Two straight tendons over the three 40 m spans stressed on one date, their
# per-bar calls written alternately (tendon 1 bar i, tendon 2 bar i, ...):
# each is one tendon, stressed in one operation, the second after the first,
# exactly as when each tendon's calls are written together.  The second
# keeps its closed-form force; the first loses n Ap of the concrete stress
# the second leaves at its level, with the second's hyperstatic moment.
TWO = [dict(e=-0.8, p0=60e6, delta=0.006, ap=60e6 / 1.35e9), dict(e=-0.5, p0=40e6, delta=0.004, ap=40e6 / 1.35e9)]


def two_tendons(n, pattern, units):
    f, u = {"N.m": (1.0, 1.0), "kN.m": (1e-3, 1.0), "N.mm": (1.0, 1e3)}[units]
    E, A, I = 3.6e10, 6.0, 4.0
    m = v.Model("plane")
    mat = m.add_material(E * f / u**2, nu=0.2)
    sec = m.add_section(sx=A * u**2, iz=I * u**4)
    nodes = [m.add_node(120.0 * u * i / (3 * n), 0.0, 0.0) for i in range(3 * n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(3 * n)]
    piers = nodes[::n]
    m.support(piers[0], "dx dy")
    for p in piers[1:]:
        m.support(p, "dy")
    first, second = [(0, i) for i in range(3 * n)], [(1, i) for i in range(3 * n)]
    calls = {"tendon by tendon": first + second,
             "alternately": [c for pair in zip(first, second) for c in pair],
             "second back, tendon by tendon": first + second[::-1],
             "alternately, second back": [c for pair in zip(first, second[::-1]) for c in pair],
             "second begun first, alternately": [c for pair in zip(second, first) for c in pair],
             "second first, tendon by tendon": second + first}[pattern]
    tl = v.Timeline()
    tl.activate(bars, piers)
    h = 40.0 / n
    for t, i in calls:
        d = TWO[t]
        tl.prestress_losses(v.Tendon(bars[i], d["e"] * u, d["e"] * u, d["e"] * u, d["p0"] * f), s=h * (i + 0.5) * u,
                            delta=d["delta"] * u, ep=EP * f / u**2, ap=d["ap"] * u**2, tendon_length=120.0 * u)
    tl.etat("tensioned")
    tl.sauver("x")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    r = run.results()
    read = np.array([[r.bar_force_at(b, "N", xi, 0) / f, r.bar_force_at(b, "Mz", xi, 0) / (f * u)]
                     for b in bars for xi in (0.0, 0.5, 1.0)])
    return read, [t["force"] / f for t in json.loads(run.snapshot_json("x"))["live_tendons"]]


@pytest.mark.parametrize("units", ["N.m", "kN.m", "N.mm"])
@pytest.mark.parametrize("n", [4, 32])
@pytest.mark.parametrize("pattern, written_so", [
    ("alternately", "tendon by tendon"),
    ("alternately, second back", "second back, tendon by tendon"),
    ("second begun first, alternately", "second first, tendon by tendon"),
])
def test_two_tendons_written_alternately_are_stressed_one_after_the_other(pattern, written_so, n, units):
    got, live = two_tendons(n, pattern, units)
    want, live_so = two_tendons(n, written_so, units)
    assert np.array_equal(got, want)
    assert live == live_so
    E, A, I, ep = 3.6e10, 6.0, 4.0, EP
    P = [d["p0"] - d["ap"] * ep * d["delta"] / 120.0 for d in TWO]  # each alone: a uniform draw-in loss
    later, earlier = (1, 0) if pattern.startswith("alternately") else (0, 1)
    h = 40.0 / n
    xs = [h * (i + xi) for i in range(3 * n) for xi in (0.0, 0.5, 1.0)]
    m_later = np.array(hyperstatic_moments([40.0] * 3, lambda x: P[later] * TWO[later]["e"], xs))
    lost = TWO[earlier]["ap"] * ep / E * (P[later] / A + m_later * TWO[earlier]["e"] / I)
    n_oracle = -(P[later] + P[earlier] - lost)
    assert np.max(np.abs(got[:, 0] - n_oracle)) < 1e-12 * P[0]
    assert live[3 * n:] == pytest.approx([P[later]] * 3 * n, rel=1e-12)
    # The later tendon's moment is linear between the supports, and so is the
    # earlier one's loss: the moment of both on the continuous girder.
    at = [0.0, 40.0, 80.0, 120.0]
    m_at = hyperstatic_moments([40.0] * 3, lambda x: P[later] * TWO[later]["e"], at)
    loss = lambda x: TWO[earlier]["ap"] * ep / E * (P[later] / A + np.interp(x, at, m_at) * TWO[earlier]["e"] / I)
    m_oracle = hyperstatic_moments([40.0] * 3, lambda x: P[later] * TWO[later]["e"]
                                   + (P[earlier] - loss(x)) * TWO[earlier]["e"], xs)
    assert np.max(np.abs(got[:, 1] - np.array(m_oracle))) < 1e-9 * P[0]


@pytest.mark.parametrize("n", [4, 32])
def test_two_tendons_written_alternately_in_a_turned_spatial_girder(n):
    """The same girder in a spatial model along global Y from (500, -30, 12),
    the tendons below its axis along local z: written alternately it reads,
    bit for bit, what it reads written tendon by tendon, and the plane
    girder's N and M (-My there for Mz)."""
    def turned(pattern):
        m = v.Model("spatiale")
        mat = m.add_material(3.6e10, nu=0.2)
        sec = m.add_section(sx=6.0, iy=4.0, iz=9.0, ix=3.0)
        nodes = [m.add_node(500.0, -30.0 + 120.0 * i / (3 * n), 12.0) for i in range(3 * n + 1)]
        bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(3 * n)]
        piers = nodes[::n]
        m.support(piers[0], "dx dy dz ry")
        for p in piers[1:]:
            m.support(p, "dx dz")
        first, second = [(0, i) for i in range(3 * n)], [(1, i) for i in range(3 * n)]
        calls = first + second if pattern == "tendon by tendon" else [c for pr in zip(first, second) for c in pr]
        tl = v.Timeline()
        tl.activate(bars, piers)
        for t, i in calls:
            d = TWO[t]
            tl.prestress_losses(v.Tendon(bars[i], d["e"], d["e"], d["e"], d["p0"], direction=(0.0, 1.0)),
                                s=40.0 / n * (i + 0.5), delta=d["delta"], ep=EP, ap=d["ap"], tendon_length=120.0)
        tl.etat("tensioned")
        r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
        return np.array([[r.bar_force_at(b, "N", xi, 0), -r.bar_force_at(b, "My", xi, 0)]
                         for b in bars for xi in (0.0, 0.5, 1.0)])

    got = turned("alternately")
    assert np.array_equal(got, turned("tendon by tendon"))
    plane, _ = two_tendons(n, "alternately", "N.m")
    assert np.max(np.abs(got - plane)) < 1e-9 * 60e6


def girders(count, n=4, L=40.0):
    """`count` simply supported 40 m girders side by side, n bars each."""
    m = v.Model("plane")
    mat = m.add_material(3.5e10, nu=0.2)
    sec = m.add_section(sx=0.9, iz=0.25)
    lines, supports = [], []
    for g in range(count):
        nodes = [m.add_node(L * i / n, 10.0 * g, 0.0) for i in range(n + 1)]
        lines.append([m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)])
        m.support(nodes[0], "dx dy")
        m.support(nodes[-1], "dy")
        supports += [nodes[0], nodes[-1]]
    return m, lines, supports


def call(tl, bar, i, mu=MU):
    tl.prestress_losses(v.Tendon(bar, -0.3, -0.3, -0.3, SIG0 * AP), mu=mu, alpha=ALPHAS[i], k=K, s=10.0 * (i + 0.5),
                        delta=0.006, ep=EP, ap=AP, tendon_length=40.0)


def test_tendons_with_the_same_inputs_written_alternately_go_by_their_bars():
    """Two girders, each with a tendon of the same inputs, their calls written
    alternately: each call goes on with the tendon whose last bar its bar
    follows, so the run is the one of the tendons written one after the other."""
    m, (one, two), supports = girders(2)
    runs = []
    for alternate in (True, False):
        tl = v.Timeline()
        tl.activate(one + two, supports)
        order = [(g, i) for i in range(4) for g in (one, two)] if alternate else \
            [(g, i) for g in (one, two) for i in range(4)]
        for g, i in order:
            call(tl, g[i], i)
        tl.sauver("x")
        runs.append(m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).snapshot_json("x"))
    assert runs[0] == runs[1]
    alone = live_forces(beam(40.0, 4), lambda tl, bars: tendon_calls(tl, bars, 40.0, ALPHAS))
    assert [t["force"] for t in json.loads(runs[0])["live_tendons"]][4:] == pytest.approx(alone, rel=1e-12)


def test_calls_written_alternately_refuse_what_cannot_be_told_apart():
    m, lines, supports = girders(3)

    def refused(build, text):
        tl = v.Timeline()
        tl.activate([b for line in lines for b in line], supports)
        build(tl)
        with pytest.raises(ValueError) as e:
            m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
        assert str(e.value) == "phasage failed: " + text

    one, two, three = lines

    def state_inside(tl):  # the first tendon is stressed whole before the second
        for i in range(4):
            call(tl, one[i], i)
            call(tl, two[i], i, mu=0.0)
            if i == 1:
                tl.etat("half")
    refused(state_inside,
            "phasage ETAT 'half' lies between the calls on bars 2 and 3 of one tendon or strand written out of order "
            "(its calls in turn with another's, or a strand's pieces not along its chain): each tendon and strand is "
            "stressed whole, in one operation, so no state of the run stands there (record it before or after the calls, or give each tendon's calls one "
            "after the other, in order along it)")

    def save_inside(tl):
        for i in range(4):
            call(tl, one[i], i)
            call(tl, two[i], i, mu=0.0)
            if i == 2:
                tl.sauver("most")
    refused(save_inside,
            "phasage SAUVER 'most' lies between the calls on bars 3 and 4 of one tendon or strand: a run resumed "
            "from it would not know the first ones (save before or after the whole tendon)")

    def from_both_ends(tl):  # two identical tendons in one girder, the second's calls from its far end
        for i in range(4):
            call(tl, one[i], i)
            call(tl, one[3 - i], 3 - i)
    def girders_from_both_ends(tl):  # the second tendon on the second girder, from its far end
        for i in range(4):
            call(tl, one[i], i)
            call(tl, two[3 - i], 3 - i)
    refused(girders_from_both_ends,
            "phasage PrestressLosses tendon on bar 8: its call at s = 35 has the inputs of the tendon over several "
            "bars last at s = 5 on bar 1, but bar 8 is not next to that one and the calls are written in turn with "
            "those of other tendons or strands, so whether it goes on with that tendon is not known: give each "
            "tendon's calls one after the other, in order along it")

    def skips_a_bar(tl):  # a tendon whose calls skip bar 2, another tendon's calls between them
        call(tl, one[0], 0)
        call(tl, two[0], 0, mu=0.0)
        call(tl, one[2], 2)
        call(tl, two[1], 1, mu=0.0)
    refused(skips_a_bar,
            "phasage PrestressLosses tendon on bar 3: its call at s = 25 has the inputs of the tendon over several "
            "bars last at s = 5 on bar 1, but bar 3 is not next to that one and the calls are written in turn with "
            "those of other tendons or strands, so whether it goes on with that tendon is not known: give each "
            "tendon's calls one after the other, in order along it")
    refused(from_both_ends,
            "phasage PrestressLosses tendon on bar 3: its call at s = 25 could go on with either of two tendons over "
            "several bars with the same inputs (the one last at s = 15 on bar 2, the one last at s = 35 on bar 4): "
            "give each tendon's calls one after the other, in order along it")
    def pairs_backwards(tl):  # one tendon's calls two by two, each pair backwards
        for i in (1, 0, 3, 2):
            call(tl, one[i], i)
    refused(pairs_backwards,
            "phasage PrestressLosses tendon on bar 2: the calls on bars 2 to 1 and on bars 4 to 3 have the inputs of "
            "one tendon over several bars, their bars meet end to end and their s run on from one to the other, as "
            "those of one tendon of tendon_length 40 would: whether they are that tendon written out of order or two "
            "tendons is not known: give the tendon's calls one after the other along it")
    # Written tendon by tendon, the calls that skip a bar run as they are written.
    tl = v.Timeline()
    tl.activate(one + two, supports)
    for line, i, mu in ((one, 0, MU), (one, 2, MU), (two, 0, 0.0), (two, 1, 0.0)):
        call(tl, line[i], i, mu=mu)
    m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    # A state after both tendons stands where it is written.
    tl = v.Timeline()
    tl.activate(one + two, supports)
    for i in range(4):
        call(tl, one[i], i)
        call(tl, two[i], i, mu=0.0)
    tl.etat("both")
    m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)


def test_tendons_meeting_end_to_end_whose_s_cannot_run_on_are_two_tendons():
    """Two tendons with the same inputs on one girder, each stopping short of
    its 40 m where they meet at x = 20: one from a jack at x = 0 over bars 1-2,
    one from a jack 20 m beyond the girder's far end over bars 4-3, its s
    growing towards x = 20.  Their s do not run on across x = 20, so they are
    no tendon written out of order: both run, the second written last keeping
    the force it has alone, each placed along its own tendon."""
    m, (one,), supports = girders(1)

    def tendon(tl, on):
        for i, s in on:
            tl.prestress_losses(v.Tendon(one[i], -0.3, -0.3, -0.3, SIG0 * AP), mu=MU, alpha=ALPHAS[round(s // 10)], k=K,
                                s=s, delta=0.006, ep=EP, ap=AP, tendon_length=40.0)

    far, near = [(3, 25.0), (2, 35.0)], [(0, 5.0), (1, 15.0)]

    def run(*tendons):
        tl = v.Timeline()
        tl.activate(one, supports)
        for on in tendons:
            tendon(tl, on)
        tl.sauver("x")
        return json.loads(m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).snapshot_json("x"))["live_tendons"]

    both = run(far, near)
    alone = run(near)
    assert [t["force"] for t in both[2:]] == pytest.approx([t["force"] for t in alone], rel=1e-12)
    assert [x for t in both for x in sorted(t["along"])] == pytest.approx([20.0, 30.0, 30.0, 40.0, 0.0, 10.0, 10.0, 20.0])


# A tendon anchored inside its end bars: its tendon_length short of the bars
# it runs over (4 x 10 m, anchors 0.3 m in, s from the jack).  Every order of
# its calls is read as it is where the tendon runs the bars' whole length:
# the same orders refused (pieces out of order along it), every other one
# the tendon of the calls from its jack, bit for bit, whose force is the
# closed form at each s and the anchor's past it, to the end bar's end.
def test_a_tendon_anchored_inside_its_end_bars_whatever_the_order_of_its_calls():
    alphas = [float(PROFILES["over the piers"](10.0 * i + 5.0, 40.0)) for i in range(4)]

    def read(order, inside):
        L = 40.0 - 2.0 * inside
        m, bars, supports = uneven_beam([10.0] * 4)
        tl = v.Timeline()
        tl.activate(bars, supports)
        for i in order:
            tl.prestress_losses(v.Tendon(bars[i], 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=alphas[i], k=K,
                                s=10.0 * i + 5.0 - inside, delta=0.006, ep=EP, ap=AP, tendon_length=L)
        tl.etat("tensioned")
        try:
            r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
        except ValueError as e:
            return re.sub(r"[0-9.]+", "#", str(e))  # which refusal, whatever the s and lengths it names
        return [-r.bar_force_at(b, "N", xi, 0) for b in bars for xi in (0.0, 0.25, 0.5, 0.75, 1.0)]

    orders = list(itertools.permutations(range(4)))
    whole = {o: read(o, 0.0) for o in orders}
    inside = {o: read(o, 0.3) for o in orders}
    refused = {o: e for o, e in inside.items() if isinstance(e, str)}
    assert refused == {o: e for o, e in whole.items() if isinstance(e, str)}
    assert 0 < len(refused) < 24
    want = inside[(0, 1, 2, 3)]
    for o in orders:
        assert o in refused or inside[o] == want, o
    L = 39.4
    stations = [0.0] + [10.0 * i + 4.7 for i in range(4)] + [L]
    hand, _ = hand_forces(stations[:-1], [0.0] + alphas, L, 0.006)
    rate = (alphas[3] - alphas[2]) / 10.0  # the deviation runs on at the last calls' rate to the dead end
    dead, _ = hand_forces(stations[1:], alphas + [alphas[3] + rate * (L - 34.7)], L, 0.006)
    assert want[2::5] == pytest.approx(hand[1:], rel=1e-6)  # N at each call's s
    assert want[0] == pytest.approx(hand[0], rel=1e-6)  # the jack's force to the start of bar 1
    assert want[-1] == pytest.approx(dead[-1], rel=1e-6)  # the dead end's to the end of bar 4


# A tendon without friction over the three spans of 40 m, anchored 0.3 m
# inside its end bars: one tendon stressed in one operation, whether its
# calls are written from the jack or towards it, every piece at the uniform
# draw-in loss of its 119.4 m, and the girder carries that one force.
@pytest.mark.parametrize("order", ["from the jack", "towards the jack"])
@pytest.mark.parametrize("n", [1, 2, 4])
def test_a_tendon_anchored_inside_its_end_spans_is_stressed_in_one_operation(n, order):
    p0, delta, ap, e, inside = 60e6, 0.006, 60e6 / 1.35e9, -0.8, 0.3
    want = p0 - ap * EP * delta / (120.0 - 2.0 * inside)
    m, bars, piers, xs = continuous_girder([40.0] * 3, n)
    h = 40.0 / n
    tl = v.Timeline()
    tl.activate(bars, piers)
    for i in range(len(bars)) if order == "from the jack" else reversed(range(len(bars))):
        tl.prestress_losses(v.Tendon(bars[i], e, e, e, p0), s=h * (i + 0.5) - inside, delta=delta, ep=EP, ap=ap,
                            tendon_length=120.0 - 2.0 * inside)
    tl.etat("tensioned")
    tl.sauver("x")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    live = json.loads(run.snapshot_json("x"))["live_tendons"]
    assert [t["force"] for t in live] == pytest.approx([want] * len(bars), rel=1e-12)
    r = run.results()
    oracle = hyperstatic_moments([40.0] * 3, lambda x: want * e, [40.0, 80.0])
    assert [r.bar_force_at(bars[k * n - 1], "Mz", 1.0) for k in (1, 2)] == pytest.approx(oracle, rel=1e-7)
    for b in bars:
        assert r.bar_force_at(b, "N", 0.5) == pytest.approx(-want, rel=1e-9)


# Anchored 3 m inside one end bar and 0.3 m inside the other (10 m bars, a
# tendon 3.3 m short of them, its duct turning 0.004 rad a metre): the end
# bars' s given at the bars' middles or at the middles of the tendon's parts
# in them, or one end bar's one way and the other's the other, place it
# alike (over four bars the two between lie wholly on it; over two, the
# readings set the s apart by half the bars' length, by half the tendon's,
# or by what lies between), and every bar carries the closed form of the
# draw-in on an exponential profile, the anchor's force past each anchor.
@pytest.mark.parametrize("count", [2, 4])
@pytest.mark.parametrize("insets", [(3.0, 0.3), (0.3, 3.0)])
@pytest.mark.parametrize("end_s", ["bars' middles", "middles of the tendon's parts", "the jack's bar's middle",
                                   "the dead end's bar's middle"])
def test_a_tendon_anchored_at_different_depths_is_placed_alike_whatever_its_end_bars_s(count, insets, end_s):
    jack, dead = insets
    L, delta, rate = 10.0 * count - jack - dead, 0.006, MU * 0.004 + K
    s = [10.0 * i + 5.0 - jack for i in range(count)]
    if end_s in ("middles of the tendon's parts", "the dead end's bar's middle"):
        s[0] = 0.5 * (10.0 - jack)
    if end_s in ("middles of the tendon's parts", "the jack's bar's middle"):
        s[-1] = 0.5 * (10.0 * (count - 1) - jack + L)
    m, bars, supports = uneven_beam([10.0] * count)
    tl = v.Timeline()
    tl.activate(bars, supports)
    for i in range(count):
        tl.prestress_losses(v.Tendon(bars[i], 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=0.004 * s[i], k=K, s=s[i],
                            delta=delta, ep=EP, ap=AP, tendon_length=L)
    tl.etat("tensioned")
    tl.sauver("x")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    live = json.loads(run.snapshot_json("x"))["live_tendons"]
    assert [t["along"] for t in live] == [pytest.approx([10.0 * i - jack, 10.0 * i + 10.0 - jack])
                                          for i in range(count)]
    r = run.results()
    for i, b in enumerate(bars):
        for xi in (0.0, 0.25, 0.5, 0.75, 1.0):
            x = min(max(10.0 * (i + xi) - jack, 0.0), L)
            assert -r.bar_force_at(b, "N", xi, 0) == pytest.approx(one_profile(x, L, delta, rate)[0], rel=1e-6), (i, xi)


# An 18 m tendon over bars of 14 and 10 m with s = 5 and 15: jacked 2 m
# inside the first bar, its s at the first bar's middle and at the middle of
# its part in the second, or jacked 4 m inside, its s at the middle of its
# part in the first and at the second bar's middle.  Both fit: refused, in
# either order of the calls, rather than placed one way.
@pytest.mark.parametrize("towards_the_jack", [False, True])
def test_a_tendon_over_two_bars_that_its_s_place_two_ways_is_refused(towards_the_jack):
    m, bars, supports = uneven_beam([14.0, 10.0])
    tl = v.Timeline()
    tl.activate(bars, supports)
    for i in reversed(range(2)) if towards_the_jack else range(2):
        tl.prestress_losses(v.Tendon(bars[i], 0.0, 0.0, 0.0, SIG0 * AP), s=(5.0, 15.0)[i], delta=0.006, ep=EP, ap=AP,
                            tendon_length=18.0)
    tl.etat("tensioned")
    with pytest.raises(ValueError, match=f"its two bars run past its tendon_length 18, and its s = 5 on bar {bars[0]} "
                                         f"and s = 15 on bar {bars[1]}, read at the middles of the bars or of the "
                                         f"tendon's parts in them, place its jack 2 or 4 inside bar {bars[0]}"):
        m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)


# Where a tendon's bars run past its length, the cuts into tendons read from
# its first call and from its last must fall alike.  Bars of 5, 10, 10 and
# 5 m and a tendon of 12 m: from bar 1 one tendon over bars 1-3 and one on
# bar 4, from bar 4 the other way round: refused, the run not begun, in
# either order of the calls.
@pytest.mark.parametrize("towards_the_jack", [False, True])
def test_a_tendon_cut_by_its_length_otherwise_from_either_end_is_refused(towards_the_jack):
    lengths, L, s = [5.0, 10.0, 10.0, 5.0], 12.0, [1.0, 4.0, 8.0, 11.0]
    m, bars, supports = uneven_beam(lengths)
    tl = v.Timeline()
    tl.activate(bars, supports)
    for i in reversed(range(4)) if towards_the_jack else range(4):
        tl.prestress_losses(v.Tendon(bars[i], 0.0, 0.0, 0.0, SIG0 * AP), s=s[i], delta=0.006, ep=EP, ap=AP,
                            tendon_length=L)
    tl.etat("tensioned")
    first = bars[3] if towards_the_jack else bars[0]
    with pytest.raises(ValueError, match=f"tendon on bar {first}: the calls from s = {s[bars.index(first)]:g} on bar "
                                         f"{first} have the inputs of one tendon over several bars and run over 4 "
                                         "bars, 30 long in all against its tendon_length 12: where one tendon ends "
                                         "and the next begins is not the same read from either end of them"):
        m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)


# Short end bars (the girder's ends beyond its bearings) with the anchors
# inside them, 0.3 m from the girder's ends, deeper than the 0.2 m of the
# tendon in each; and 2, 18 and 20 m bars with the dead end 3 m inside the
# last: one tendon in every order of its calls, a straight one without
# friction at the uniform draw-in loss of its length in every bar.
@pytest.mark.parametrize("lengths, jack, L", [([0.5, 10.0, 10.0, 10.0, 0.5], 0.3, 30.4),
                                              ([2.0, 18.0, 20.0], 0.0, 37.0)])
def test_a_tendon_anchored_deep_in_short_end_bars_is_one_tendon(lengths, jack, L):
    p0, delta, ap = 4.0e6, 0.006, 3.0e-3
    ends = np.concatenate([[0.0], np.cumsum(lengths)])
    # each call's s at the middle of the tendon's part in its bar
    s = [0.5 * (max(a, jack) + min(c, jack + L)) - jack for a, c in zip(ends, ends[1:])]
    m, bars, supports = uneven_beam(lengths)
    want = p0 - ap * EP * delta / L
    seen = set()
    for order in itertools.permutations(range(len(bars))):
        tl = v.Timeline()
        tl.activate(bars, supports)
        for i in order:
            tl.prestress_losses(v.Tendon(bars[i], 0.0, 0.0, 0.0, p0), s=s[i], delta=delta, ep=EP, ap=ap,
                                tendon_length=L)
        tl.etat("tensioned")
        try:
            r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
        except ValueError as e:
            assert "calls one after the other" in str(e), order  # written out of order: refused
            continue
        seen.add(order)
        got = [-r.bar_force_at(b, "N", xi, 0) for b in bars for xi in (0.0, 0.5, 1.0)]
        assert got == pytest.approx([want] * len(got), rel=1e-12), order
    assert tuple(range(len(bars))) in seen and tuple(reversed(range(len(bars)))) in seen


# Two tendons of 39.4 m with the same inputs on a girder of eight 10 m bars,
# one over bars 1-4 jacked 0.3 m inside bar 1, its dead end 0.3 m inside
# bar 4, the other over bars 5-8 jacked at the girder's far end, its dead end
# 0.6 m inside bar 5; each end bar's s at the bar's middle (34.7 on bar 4,
# 35 on bar 5).  Written one tendon after the other, either first, each from
# its jack or towards it, in one run, resumed from a save point between the
# two or over the two timelines of a chain, they stay two tendons: every bar
# carries its own tendon's friction and draw-in profile (the beam is
# statically determinate and no bar holds both, so N is the tendon's force),
# its anchor's force past its anchor.
@pytest.mark.parametrize("route", ["one run", "resumed", "chain"])
@pytest.mark.parametrize("first_back, second_back", [(False, False), (False, True), (True, False), (True, True)])
@pytest.mark.parametrize("b_first", [False, True])
def test_two_tendons_anchored_inside_bars_that_meet_stay_two_whatever_their_order(first_back, second_back, b_first,
                                                                                  route):
    L, delta, slope = 39.4, 0.006, 0.004
    m, bars, supports = uneven_beam([10.0] * 8)
    a = [(i, 10.0 * i + 5.0 - 0.3) for i in range(4)]
    b = [(7 - j, 10.0 * j + 5.0) for j in range(4)]
    a, b = a[::-1] if first_back else a, b[::-1] if second_back else b
    first, second = (b, a) if b_first else (a, b)

    def stress(tl, calls):
        for i, s in calls:
            tl.prestress_losses(v.Tendon(bars[i], 0.0, 0.0, 0.0, SIG0 * AP), mu=MU, alpha=slope * s, k=K, s=s,
                                delta=delta, ep=EP, ap=AP, tendon_length=L)

    law = v.Concrete("ec2", 40.0)
    tl, then = v.Timeline(), v.Timeline()
    tl.activate(bars, supports)
    stress(tl, first)
    stress(then, second)
    then.etat("tensioned")
    if route == "chain":
        tl.etat("first")
        run = m.solve_phasage_chain(law, 28.0, [tl, then])
    else:
        tl.sauver("between")
        stress(tl, second)
        tl.etat("tensioned")
        run = m.solve_phasage(law, 28.0, tl)
        if route == "resumed":
            run = m.resume_phasage(law, run.snapshot_json("between"), then)
    r, last = run.results(), len(run.etat_labels()) - 1
    for i, bar in enumerate(bars):
        for xi in (0.0, 0.25, 0.5, 0.75, 1.0):
            t = 10.0 * (i + xi) - 0.3 if i < 4 else 80.0 - 10.0 * (i + xi)
            want = one_profile(min(max(t, 0.0), L), L, delta, MU * slope + K)[0]
            assert -r.bar_force_at(bar, "N", xi, last) == pytest.approx(want, rel=1e-6), (i, xi)


# Two 20 m bars end to end, each with a tendon of its own length given as
# `tendon_length`, the same inputs, jacked at its bar's origin, their s apart:
# two tendons, not one whose bars would be twice its length.  Each carries
# its own profile along its bar (the beam is statically determinate, so N
# and Mz are the tendon's own), in one run as over the two timelines of a
# chain.
@pytest.mark.parametrize("route", ["one run", "chain"])
@pytest.mark.parametrize("s2", [12.0, 7.0])
def test_tendons_of_one_call_on_consecutive_bars_each_keep_their_own_profile(route, s2):
    L, delta, k, sag = 20.0, 0.006, 0.005, -0.6
    rate_alpha = 8.0 * abs(sag) / L**2
    m, bars, ends = beam(2 * L, 2)
    stages = [v.Timeline(), v.Timeline()]
    stages[0].activate(bars, ends)
    for tl, b, s in zip(stages, bars, (10.0, s2)):
        tl.prestress_losses(v.Tendon(b, 0.0, sag, 0.0, SIG0 * AP), mu=MU, alpha=rate_alpha * s, k=k, s=s,
                            delta=delta, ep=EP, ap=AP, tendon_length=L)
        tl.etat(f"bar {b}")
    law = v.Concrete("ec2", 40.0)
    if route == "chain":
        run = m.solve_phasage_chain(law, 28.0, stages)
    else:
        stages[0].prestress_losses(v.Tendon(bars[1], 0.0, sag, 0.0, SIG0 * AP), mu=MU, alpha=rate_alpha * s2, k=k,
                                   s=s2, delta=delta, ep=EP, ap=AP, tendon_length=L)
        stages[0].etat("both")
        run = m.solve_phasage(law, 28.0, stages[0])
    r = run.results()
    last = len(run.etat_labels()) - 1
    for b in bars:
        for xi in np.linspace(0.0, 1.0, 11):
            want = one_profile(xi * L, L, delta, MU * rate_alpha + k)[0]
            assert -r.bar_force_at(b, "N", xi, last) == pytest.approx(want, rel=2e-6), (b, xi)
            assert r.bar_force_at(b, "Mz", xi, last) == pytest.approx(want * sag * 4.0 * xi * (1.0 - xi), rel=2e-6,
                                                                      abs=1e-9 * want), (b, xi)


@pytest.mark.parametrize("apart, second_back", [(True, False), (False, False), (False, True)])
def test_tendons_with_the_same_inputs_go_by_their_bars_and_their_line(apart, second_back):
    """Two tendons with the same losses inputs, their calls written alternately,
    the second's perhaps from its far end (bar 4 first): on two girders
    (`apart`) a call goes on only with the tendon whose last bar its bar
    follows; on one girder, the tendons at -0.3 and -0.6 m, with the one that
    passes where it does at the node they share.  Either way the run is the
    one of the tendons written one after the other, bit for bit; a tendon no
    other one shortens keeps the friction and draw-in force of the hand
    calculation.  (On two girders, the second from its far end, its first
    call has the first tendon's inputs on a bar apart from it: refused below.)"""
    m, (one, two), supports = girders(2)
    second = two if apart else one
    e = (-0.3, -0.3 if apart else -0.6)

    def read(alternate):
        first = [(0, one, i) for i in range(4)]
        other = [(1, second, i) for i in (range(3, -1, -1) if second_back else range(4))]
        tl = v.Timeline()
        tl.activate(one + two, supports)
        for t, line, i in ([c for pair in zip(first, other) for c in pair] if alternate else first + other):
            tl.prestress_losses(v.Tendon(line[i], e[t], e[t], e[t], SIG0 * AP), mu=MU, alpha=ALPHAS[i], k=K,
                                s=10.0 * (i + 0.5), delta=0.006, ep=EP, ap=AP, tendon_length=40.0)
        tl.sauver("x")
        run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
        r = run.results()
        forces = np.array([[r.bar_force_at(b, c, xi, 0) for c in ("N", "Mz") for xi in (0.0, 0.5, 1.0)]
                           for b in one + two])
        return forces, [t["force"] for t in json.loads(run.snapshot_json("x"))["live_tendons"]]

    got, live = read(True)
    want, live_so = read(False)
    assert np.array_equal(got, want)
    assert live == live_so
    hand, _ = hand_forces([10.0 * (i + 0.5) for i in range(4)], ALPHAS, 40.0, 0.006)
    later = hand[::-1] if second_back else hand  # its live records in the order of its calls
    alone = hand + later if apart else later
    assert live[8 - len(alone):] == pytest.approx(alone, rel=1e-6)
    if not apart:  # the later tendon, 0.3 m below the first, shortens it
        assert max(np.array(live[:4]) / hand) < 1.0 - 1e-4


# An unbonded tendon slides in its duct: its force changes alike all along
# it, by the mean over its whole length of the concrete's strain at its level
# (creep, shrinkage, the recovery of the concrete it unloads) and of the
# steel's relaxation from the stress friction and draw-in left at each point.
# Its pieces used to take each its own bar's mean: after creep N read 1.9e-2
# of the jacking force apart at one bar a span against 32.
def unbonded_two_spans(n, save=False, weight=False, span=30.0, p=4.0e6):
    """Two spans cut into n bars each, one unbonded tendon with friction and
    draw-in from the jack at x = 0 (with `weight`, a deck's weight laid on
    after it); N and Mz at the quarter points and over the pier when
    tensioned (and loaded) and after 10,000 days."""
    m, bars, piers, xs = continuous_girder([span, span], n, E=3.5e10)
    ecc = lambda x: (lambda t: -1.8 * t - 0.35 * t + 2.6 * t * t)(min(x, 2 * span - x) / span)
    ends = list(xs) + [2 * span]
    steps = [lambda tl: tl.activate(bars, piers)]
    for i, b in enumerate(bars):
        a, c = ends[i], ends[i + 1]
        s = 0.5 * (a + c)
        steps.append(lambda tl, b=b, a=a, c=c, s=s: tl.prestress_losses(
            v.Tendon(b, ecc(a), ecc(s), ecc(c), p), mu=MU, alpha=0.006 * s, k=0.005, s=s, delta=0.006, ep=EP,
            ap=p / SIG0, tendon_length=2 * span, relaxation="2", fpk=1.86e9, bonded=False))
    if weight:
        deck = v.PhaseLoads()
        for b in bars:
            deck.bar_uniform(b, wy=-1.5e5)
        steps.append(lambda tl: tl.charg(deck))
    steps += [lambda tl: tl.etat("tensioned"), lambda tl: tl.sauver("tensioned"), lambda tl: tl.date(10000.0),
              lambda tl: tl.etat("end")]
    law = v.Concrete("ec2", 40.0)
    tl = v.Timeline()
    for st in steps:
        st(tl)
    runs = [m.solve_phasage(law, 28.0, tl)] * 2
    if save:  # resumed from the save point after tensioning
        suffix = v.Timeline()
        for st in steps[-2:]:
            st(suffix)
        runs[1] = m.resume_phasage(law, runs[0].snapshot_json("tensioned"), suffix)

    def read(run, label, x, f):
        i = min(int(x // (span / n)), 2 * n - 1)
        return run.results().bar_force_at(bars[i], f, (x - ends[i]) / (ends[i + 1] - ends[i]),
                                          run.etat_labels().index(label))

    return np.array([[read(run, label, x, f) for x in (15.0, 30.0 - 1e-9, 45.0) for f in ("N", "Mz")]
                     for run, label in zip(runs, ("tensioned", "end"))])


@pytest.fixture(scope="module")
def unbonded_at_32_bars():
    return {weight: unbonded_two_spans(32, weight=weight) for weight in (False, True)}


@pytest.mark.parametrize("n, save, weight", [(1, False, False), (2, False, False), (4, False, False),
                                             (4, True, False), (1, False, True), (2, True, True)])
def test_an_unbonded_tendon_loses_by_its_whole_length_however_cut(n, save, weight, unbonded_at_32_bars):
    p = 4.0e6
    got = unbonded_two_spans(n, save, weight)
    ref = unbonded_at_32_bars[weight]
    lost = got[1] - got[0]
    assert np.all(lost[0::2] > 0.03 * p)  # the losses are real (N is negative)
    # One change of force for the whole tendon: N moves alike everywhere.
    assert np.ptp(lost[0::2]) < 1e-9 * p
    assert np.max(np.abs(got - ref)) < 1e-5 * p


# The loss a later load costs an unbonded tendon, against one mean strain over
# the whole tendon: ap Ep / Ec times the mean of e(x) M(x) / Iz over its 60 m,
# M the moment of the load on the two spans (the pier's -w L^2 / 8).
@pytest.mark.parametrize("n", [1, 2, 4])
def test_a_later_load_costs_an_unbonded_tendon_its_mean_strain(n, span=30.0, p=4.0e6, w=1.5e5):
    m, bars, piers, xs = continuous_girder([span, span], n, E=3.5e10)
    ecc = lambda t: -2.15 * t + 2.6 * t * t  # t: from the nearer end anchor to the pier, 0 to 1
    ends = list(xs) + [2 * span]
    tl = v.Timeline()
    tl.activate(bars, piers)
    for i, b in enumerate(bars):
        a, c = ends[i], ends[i + 1]
        s = 0.5 * (a + c)
        e = [ecc(min(x, 2 * span - x) / span) for x in (a, s, c)]
        tl.prestress_losses(v.Tendon(b, *e, p), mu=MU, alpha=0.006 * s, k=0.005, s=s, delta=0.006, ep=EP,
                            ap=p / SIG0, tendon_length=2 * span, bonded=False)
    tl.etat("tensioned")
    deck = v.PhaseLoads()
    for b in bars:
        deck.bar_uniform(b, wy=-w)
    tl.charg(deck)
    tl.etat("loaded")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    r, labels = run.results(), run.etat_labels()
    moved = [r.bar_force_at(b, "N", 0.5, labels.index("loaded")) - r.bar_force_at(b, "N", 0.5, labels.index("tensioned"))
             for b in bars]
    x = np.linspace(0.0, 2 * span, 6001)
    near = np.minimum(x, 2 * span - x)
    moment = w * near * (span - near) / 2.0 - w * span**2 / 8.0 * near / span
    mean = integrate.simpson(ecc(near / span) * moment / 4.0, x=x) / (2 * span)  # Iz = 4 m^4
    assert moved == pytest.approx([(p / SIG0) * EP / 3.5e10 * mean] * len(bars), rel=1e-9)


# Two unbonded tendons over the same bars, stressed at one date: each keeps
# its own mean whatever order their calls are written in (one tendon's calls
# then the other's, or taken turn about, towards the jack or away from it).
def two_unbonded_tendons(order, n=2, span=30.0):
    m, bars, piers, xs = continuous_girder([span, span], n, E=3.5e10)
    ends = list(xs) + [2 * span]
    ecc = lambda x: (lambda t: -2.15 * t + 2.6 * t * t)(min(x, 2 * span - x) / span)
    tl = v.Timeline()
    tl.activate(bars, piers)
    calls = []
    for scale, p in ((1.0, 4.0e6), (-0.6, 2.5e6)):
        calls.append([lambda b=b, a=a, c=c, scale=scale, p=p: tl.prestress_losses(
            v.Tendon(b, scale * ecc(a), scale * ecc(0.5 * (a + c)), scale * ecc(c), p), mu=MU,
            alpha=0.003 * (a + c), k=0.005, s=0.5 * (a + c), delta=0.006, ep=EP, ap=p / SIG0,
            tendon_length=2 * span, relaxation="2", fpk=1.86e9, bonded=False)
            for b, a, c in zip(bars, ends, ends[1:])])
    if order == "towards the jack":
        calls = [c[::-1] for c in calls]
    for f in ([f for pair in zip(*calls) for f in pair] if order != "one then the other" else calls[0] + calls[1]):
        f()
    tl.etat("tensioned")
    tl.date(10000.0)
    tl.etat("end")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    return np.array([[r.bar_force_at(b, f, x, k) for b in bars for f in ("N", "Mz") for x in (0.0, 0.5, 1.0)]
                     for k in range(2)])


def test_two_unbonded_tendons_on_the_same_bars_keep_their_own_means():
    ref = two_unbonded_tendons("one then the other")
    for order in ("turn about", "towards the jack"):
        assert np.max(np.abs(two_unbonded_tendons(order) - ref)) < 1e-9 * 4.0e6
    # The creep moves N by the two tendons' losses alike all along.
    lost = (ref[1] - ref[0])[0::6]
    assert np.ptp(lost) < 1e-9 * 4.0e6 and np.all(lost > 0.0)


@pytest.mark.parametrize("seed", range(4))
def test_a_tendon_written_in_shuffled_order_is_refused_naming_one_bar(seed):
    """One 120 m tendon over twelve 10 m bars, its calls shuffled: the
    refusal names one bar, the one whose call it quotes, and asks for the
    calls in order along the tendon."""
    import random
    m = v.Model("plane")
    mat, sec = m.add_material(3.6e10, nu=0.2), m.add_section(sx=6.0, iz=4.0)
    nodes = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(13)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(12)]
    m.support(nodes[0], "dx dy")
    for k in (4, 8, 12):
        m.support(nodes[k], "dy")
    order = list(range(12))
    random.Random(seed).shuffle(order)
    tl = v.Timeline()
    tl.activate(bars, nodes[::4])
    for i in order:
        tl.prestress_losses(v.Tendon(bars[i], -0.8, -0.8, -0.8, 60e6), s=10.0 * i + 5.0, delta=0.006, ep=EP,
                            ap=0.0444, tendon_length=120.0)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    text = str(e.value)
    named = re.match(r"phasage failed: phasage PrestressLosses tendon on bar (\d+): its call at s = ([\d.]+) ", text)
    assert named, text
    bar, s = int(named.group(1)), float(named.group(2))
    assert bars.index(bar) == int(s // 10.0), text
    assert text.endswith("give each tendon's calls one after the other, in order along it"), text
