"""A pretensioned strand bonded on all along its bars, no free end among
them: what it loses as the beam is loaded against the closed form of a
simple span, and the same beam cut anyhow, beside strands with free ends
and post-tensioned tendons, in other units and drawn backwards."""
import math
import os
import subprocess
import sys

import numpy as np
import pytest

import vantelorix as v

# A precast C40 beam, 40 m, with 18 strands of 150 mm2 (half of them in `s`).
LENGTH = 40.0
EC, A, I = 3.6e10, 0.45, 0.09
AP, EP, P = 2.7e-3, 1.95e11, 3.6e6
W = 11.0e3
POINTS = (0.3, 0.79, 1.5, 3.3, 10.0, 12.7, 17.9, 19.5, 20.5, 27.1, 30.0, 39.3, 39.7)


def drape(x):
    return -0.25 - 0.3 * (x % 20.0) * (20.0 - x % 20.0) / 100.0


def beam(cuts, strands, script, *, piers=(20.0,), kernel="one_shot", u=1.0, fu=1.0, turn=None, reverse=False,
         weight=True):
    """The beam cut at `cuts`, supported at its ends and `piers`; lengths
    times `u`, forces times `fu`; `turn` turns it in space; `reverse` draws
    every bar from its far end.  `strands`: name -> (profile, on, free):
    laid on the bars within `on` (lo, hi), free at lo and hi when `free`,
    else bonded on past both.  `script` runs in order: ("tension", names),
    ("release", (lo, hi)), ("date", d), ("etat", name), ("load", factor),
    ("pt", profile).  Returns read(x, what, case) in N and m."""
    length = cuts[-1]
    m = v.Model("plane" if turn is None else "spatiale")
    mat = m.add_material(E=EC * fu / u ** 2)
    kw = {} if turn is None else dict(iy=0.05 * u ** 4, ix=0.02 * u ** 4)
    sec = m.add_section(sx=A * u ** 2, iz=I * u ** 4, **kw)
    c, s = (1.0, 0.0) if turn is None else (math.cos(turn), math.sin(turn))
    nodes = [m.add_node(x * c * u, 0.0, x * s * u) for x in cuts]
    n = len(cuts) - 1
    bars = [m.add_bar(*((nodes[i + 1], nodes[i]) if reverse else (nodes[i], nodes[i + 1])), sec, mat)
            for i in range(n)]
    m.support(nodes[0], "dx dy" if turn is None else "dx dy dz rx ry")
    for x in piers + (length,):
        m.support(nodes[cuts.index(x)], "dy")
    side = -1.0 if reverse != (c < 0.0) else 1.0
    sg = -1.0 if reverse else 1.0
    tl = v.Timeline()
    tl.activate(bars, nodes)

    def load(factor):
        pl = v.PhaseLoads()
        for bar in bars:
            pl.bar_uniform(bar, wy=-factor * W * fu / u)
        tl.charg(pl)

    def within(lo, hi):
        return [i for i in range(n) if cuts[i] >= lo - 1e-12 and cuts[i + 1] <= hi + 1e-12]

    if weight:
        load(1.0)
    for step in script:
        kind = step[0]
        if kind == "tension":
            for name in step[1]:
                e, (lo, hi), free = strands[name]
                for i in within(lo, hi):
                    x0, x1 = cuts[i], cuts[i + 1]
                    f, l = (x1, x0) if reverse else (x0, x1)
                    t = v.Tendon(bars[i], side * e(f) * u, side * e((x0 + x1) / 2) * u, side * e(l) * u, 0.5 * P * fu)
                    k = dict(ap=0.5 * AP * u ** 2, ep=EP * fu / u ** 2, relaxation="2", fpk=1.86e9 * fu / u ** 2,
                             pretension="lineaire", l_bt=0.6 * u, on_bench=True)
                    if free:
                        behind, beyond = (hi, lo) if reverse else (lo, hi)
                        k.update(origin_transfer=True, origin_offset=sg * (f - behind) * u,
                                 extremity_transfer=True, extremity_offset=sg * (beyond - l) * u)
                    tl.prestress_losses(t, **k)
        elif kind == "release":
            tl.release_bench([bars[i] for i in within(*(step[1] or (0.0, length)))])
        elif kind == "date":
            tl.date(step[1])
        elif kind == "etat":
            tl.etat(step[1])
        elif kind == "load":
            load(step[1])
        elif kind == "pt":
            for i, bar in enumerate(bars):
                x0, x1 = cuts[i], cuts[i + 1]
                f, l = (x1, x0) if reverse else (x0, x1)
                t = v.Tendon(bar, side * step[1](f) * u, side * step[1]((x0 + x1) / 2) * u, side * step[1](l) * u,
                             2.0e6 * fu)
                tl.prestress_losses(t, ap=1.5e-3 * u ** 2, ep=EP * fu / u ** 2, relaxation="2",
                                    fpk=1.86e9 * fu / u ** 2, tendon_length=length * u,
                                    s=(((length - x1) if reverse else x0) + 0.5 * (x1 - x0)) * u)
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel=kernel).results()

    def read(x, what, case):
        k = next(i for i in range(n) if x < cuts[i + 1] or i == n - 1)
        xi = (x - cuts[k]) / (cuts[k + 1] - cuts[k])
        got = r.bar_force_at(bars[k], what, 1.0 - xi if reverse else xi, case)
        return got * side / (fu * u) if what == "Mz" else got / fu
    return read


def uniform(length, n):
    return [length * i / n for i in range(n + 1)]


@pytest.mark.parametrize("cuts", [[0.0, 40.0], [0.0, 7.3, 40.0], uniform(40.0, 40)])
def test_a_strand_without_free_ends_gains_as_the_closed_form_of_a_simple_span(cuts):
    # Released with nothing else on the span, then the self weight: the
    # strand loses n Ap (P/A + P e^2/I) all along, then gains n Ap M(x) e/I.
    e = -0.15
    st = dict(s=(lambda x: e, (0.0, LENGTH), False))
    read = beam(cuts, st, [("tension", ["s"]), ("release", None), ("etat", "A"), ("load", 1.0), ("etat", "B")],
                piers=(), weight=False)
    xs = np.array(POINTS)
    n_ap = EP / EC * 0.5 * AP
    n0 = np.array([read(x, "N", 0) for x in xs])
    n1 = np.array([read(x, "N", 1) for x in xs])
    assert np.abs(n0 + 0.5 * P - n_ap * (0.5 * P / A + 0.5 * P * e * e / I)).max() < 1e-9 * P
    gain = n_ap * W * xs * (LENGTH - xs) / 2.0 * -e / I
    assert np.abs((n1 - n0) + gain).max() < 1e-6 * P


BENCH = [("tension", ["s", "t"]), ("date", 5.0), ("date", 7.0), ("release", None), ("etat", "B"),
         ("date", 10000.0), ("etat", "late")]
NO_FREE = (lambda x: -0.15, (0.0, LENGTH), False)


@pytest.mark.parametrize("strands, script, cuts, kw", [
    # beside a strand with both ends free, a second with none, draped
    (dict(s=NO_FREE, t=(lambda x: -0.55, (0.0, LENGTH), True)), BENCH, [0, 20, 40], {}),
    (dict(s=(drape, (0.0, LENGTH), False), t=(lambda x: -0.55, (0.0, LENGTH), True)), BENCH, [0, 3.1, 20, 26, 40],
     dict(reverse=True)),
    # on some bars only, beside one with free ends; and a pier off the grid
    (dict(s=(lambda x: -0.15, (8.0, 32.0), False), t=(lambda x: -0.55, (0.0, LENGTH), True)), BENCH,
     [0, 8, 20, 32, 40], {}),
    (dict(s=NO_FREE), BENCH[:1] + [("release", None), ("etat", "B"), ("date", 10000.0), ("etat", "late")],
     [0, 18.1, 40], dict(piers=(18.1,), kernel="volterra")),
    # beside a draped post-tensioned tendon; released through the bars of one half, which releases it whole
    (dict(s=NO_FREE), [("pt", drape)] + BENCH, [0, 7, 20, 31, 40], dict(kernel="kelvin_chain")),
    (dict(s=NO_FREE), [("tension", ["s"]), ("date", 5.0), ("release", (0.0, 20.0)), ("etat", "half"),
                       ("date", 7.0), ("etat", "B"), ("date", 10000.0), ("etat", "late")],
     [0, 20, 40], {}),
    # kN·m turned in space, N·mm drawn backwards
    (dict(s=NO_FREE), BENCH, [0, 20, 40], dict(fu=1e-3, turn=0.7)),
    (dict(s=NO_FREE), BENCH, [0, 0.37, 20, 39.2, 40], dict(u=1e3, reverse=True)),
])
def test_a_strand_without_free_ends_reads_the_same_however_the_beam_is_cut(strands, script, cuts, kw):
    script = [st if st[0] != "tension" else ("tension", [k for k in st[1] if k in strands]) for st in script]
    piers = kw.get("piers", (20.0,))
    fine = sorted(set(uniform(LENGTH, 100)) | set(cuts))
    ref = beam(fine, strands, script, piers=piers, kernel=kw.get("kernel", "one_shot"))
    got = beam(cuts, strands, script, **kw)
    for case, tol in ((0, 1e-6), (1, 1e-5)):
        for x in POINTS:
            for what in ("N", "Mz"):
                assert abs(got(x, what, case) - ref(x, what, case)) < tol * P, (case, x, what)
