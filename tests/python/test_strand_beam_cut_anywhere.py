"""A pretensioned strand beam cut anywhere: bars shorter than a grid step,
bars holding part of a transmission zone, a continuous beam over a pier, in
N·m, kN·m or N·mm, turned in space and on rigid arms, against the same beam
cut into uniform short bars in N·m in the plane, just after transfer and
after years of creep."""
import json
import math
import os
import subprocess
import sys

import numpy as np
import pytest

import vantelorix as v

# A precast C40 beam with 18 strands of 150 mm2 (as the single-span tests).
SPAN, LBT = 20.0, 0.8
EC, A, I = 3.6e10, 0.45, 0.09
AP, EP, P = 2.7e-3, 1.95e11, 3.6e6
W = 11.0e3


def draped(x):
    return -0.25 - 0.30 * x * (SPAN - x) / 100.0


def straight(x):
    return -0.55


def strand_beam(cuts, law, profile, *, piers=(), kernel="one_shot", u=1.0, fu=1.0, turn=None, arms=0.0,
                reverse=False, bench=False, hinge=False, built_in=False, taper=None, clavage=False, shear=False,
                direction=None, anchored=False, strands=None):
    """The beam cut at `cuts` (ascending, from 0 to its length), supported at
    its ends and at `piers`; lengths times `u`, forces times `fu`; `turn` the
    angle of its axis from X towards Z in a spatial model; its ends on rigid
    arms `arms` long; `reverse` draws every bar from its far end.  One strand
    over the whole length, both ends free; transfer with the self weight,
    then 10,000 days; `clavage` opens a phase hinge over each pier before
    transfer and closes it just after; `shear` gives the section its shear
    areas; `direction` lays the strand along it in the bars' y-z plane, in
    space; `anchored` bonds the strand's far end into what lies beyond the
    beam (its one free end at x = 0); `strands`, when given, lays several
    strands on the bars in place of the one: (profile, l_bt, law, a, b,
    share) each, free at x = a and x = b (on the bars between them alone),
    holding `share` of the force and steel.  Returns read(x, what, case) in N and m (what: a force component,
    "dy" the deflection along local y, "rz" the rotation, or "dz" and "ry"
    as the model reads them)."""
    length = cuts[-1]
    m = v.Model("plane" if turn is None else "spatiale")
    mat = m.add_material(E=EC * fu / u ** 2)
    kw = {} if turn is None else dict(iy=0.05 * u ** 4, ix=0.02 * u ** 4)
    if shear:
        kw.update(sy=A * u ** 2 / 1.2, **({} if turn is None else dict(sz=A * u ** 2 / 1.2)))
    sec = m.add_section(sx=A * u ** 2, iz=I * u ** 4, **kw)
    c, s = (1.0, 0.0) if turn is None else (math.cos(turn), math.sin(turn))
    xs = list(cuts)
    xs[0], xs[-1] = -arms, length + arms
    nodes = [m.add_node(x * c * u, 0.0, x * s * u) for x in xs]
    n = len(cuts) - 1
    ends = [(nodes[i + 1], nodes[i]) if reverse else (nodes[i], nodes[i + 1]) for i in range(n)]
    offsets = [{} for _ in range(n)]
    if arms:
        offsets[0]["ecc_ex" if reverse else "ecc_or"] = [arms * c * u, 0.0, arms * s * u]
        offsets[-1]["ecc_or" if reverse else "ecc_ex"] = [-arms * c * u, 0.0, -arms * s * u]
    if hinge:
        for x in piers:
            offsets[cuts.index(x) - 1]["rz_or" if reverse else "rz_ex"] = True
    secs = [sec] * n
    if taper:
        def rect(x):
            h = (taper[0] + (taper[1] - taper[0]) * x / length) * u
            return dict(sx=0.5 * u * h, iz=0.5 * u * h ** 3 / 12.0, iy=h * (0.5 * u) ** 3 / 12.0, ix=0.02 * u ** 4)
        secs = [m.add_section_var_lin(rect(cuts[i + 1] if reverse else cuts[i]),
                                      rect(cuts[i] if reverse else cuts[i + 1]), "y") for i in range(n)]
    bars = [m.add_bar(a, b, sc, mat, **o) for (a, b), o, sc in zip(ends, offsets, secs)]
    fixed = "dx dy" if turn is None else "dx dy dz rx ry"
    if built_in:
        fixed += " rz"
    across = "dy"
    if direction is not None:
        # held across both planes, built in about both axes
        fixed, across = "dx dy dz rx" + (" ry rz" if built_in else ""), "dy dz"
    m.support(nodes[0], fixed)
    for x in piers:
        m.support(nodes[cuts.index(x)], across)
    m.support(nodes[-1], across)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    joints = [(bars[cuts.index(x) - 1], "origin" if reverse else "extremity") for x in piers] if clavage else []
    for bar, end in joints:
        tl.place_hinge(bar, end, rz=True)
    side = -1.0 if reverse != (c < 0.0) else 1.0  # where the bars' local y points down
    for shape, l_bt, kind, a, b, share in strands or [(profile, LBT, law, 0.0, length, 1.0)]:
        words = dict(bond_lg1=0.3 * u, bond_alpha=0.4) if kind == "bilineaire" else {}
        for i, bar in enumerate(bars):
            x0, x1 = cuts[i], cuts[i + 1]
            if x0 < a or x1 > b:
                continue
            first, last = (x1, x0) if reverse else (x0, x1)
            t = v.Tendon(bar, side * shape(first) * u, side * shape((x0 + x1) / 2) * u,
                         side * shape(last) * u, P * share * fu, **({} if direction is None else dict(direction=direction)))
            tl.prestress_losses(t, ap=AP * share * u ** 2, ep=EP * fu / u ** 2, relaxation="2",
                                fpk=1.86e9 * fu / u ** 2, pretension=kind, l_bt=l_bt * u,
                                origin_transfer=not (anchored and reverse),
                                origin_offset=(b - first if reverse else first - a) * u,
                                extremity_transfer=not (anchored and not reverse),
                                extremity_offset=(last - a if reverse else b - last) * u, on_bench=bench, **words)
    if bench:
        tl.release_bench(bars)
    pl = v.PhaseLoads()
    for bar in bars:
        pl.bar_uniform(bar, wy=-W * fu / u)
    tl.charg(pl)
    tl.etat("transfer")
    for bar, end in joints:
        tl.close_hinge(bar, end)
    tl.date(10000.0)
    tl.etat("late")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel=kernel).results()

    def read(x, what, case):
        k = next(i for i in range(n) if x < cuts[i + 1] or i == n - 1)
        xi = (x - cuts[k]) / (cuts[k + 1] - cuts[k])
        if what in ("dz", "ry"):
            return r.bar_disp_at(bars[k], what, 1.0 - xi if reverse else xi, case) / (u if what == "dz" else 1.0)
        if what == "rz":
            return r.bar_disp_at(bars[k], "rz", 1.0 - xi if reverse else xi, case) * side * (-1.0 if reverse else 1.0)
        got = 0.0 if what == "dy" else r.bar_force_at(bars[k], what, 1.0 - xi if reverse else xi, case)
        if what == "dy":
            return r.bar_disp_at(bars[k], "dy", 1.0 - xi if reverse else xi, case) * side / u
        if what == "Mz":
            return got * side / (fu * u)
        if what == "My":
            return got / (fu * u)
        return got * (side * (-1.0 if reverse else 1.0) if what == "Ty" else 1.0) / fu

    return read


def uniform(length, n):
    return [length * i / n for i in range(n + 1)]


# Points in and at the ends of the zones, at the pier and along the spans;
# the shear a hair before each (so a node reads as inside a bar).
POINTS = (0.02, 0.05, 0.3, 0.33, 0.6, 0.8, 1.1, 2.5, 7.3, 10.0, 13.3, 19.2, 19.7, 19.98)
REF = {}


def values(read, points):
    return np.array([[[read(x, "N", c), read(x, "Mz", c), read(x - 1e-6, "Ty", c)] for x in points]
                     for c in (0, 1)])


IRREGULAR = [0.0, 0.02, 0.37, 1.1, 6.0, 13.3, 19.93, 19.97, 20.0]
SHORT_ENDS = [0.0, 0.013, 0.8, 10.0, 19.2, 19.21, 20.0]


@pytest.mark.parametrize("law, profile, cuts, kw", [
    # bars shorter than a grid step (l_bt / 16) at both ends, bars holding
    # part of a zone and a zone's end, a bar end just past a zone
    ("lineaire", draped, IRREGULAR, {}),
    ("parabol", straight, IRREGULAR, dict(kernel="volterra")),
    ("bilineaire", draped, SHORT_ENDS, dict(kernel="kelvin_chain")),
    # in kN·m, turned in space, on rigid arms
    ("lineaire", draped, IRREGULAR, dict(fu=1e-3, turn=0.7)),
    ("bilineaire", draped, uniform(SPAN, 3), dict(arms=0.25, kernel="volterra")),
    # in N·mm, drawn backwards
    ("parabol", straight, SHORT_ENDS, dict(u=1e3, reverse=True)),
    ("lineaire", draped, uniform(SPAN, 5), dict(u=1e3, turn=0.4, kernel="kelvin_chain")),
])
def test_a_simple_span_cut_anywhere_reads_as_cut_in_32(law, profile, cuts, kw):
    """Within 1e-6 of P just after transfer and 1e-4 after 10,000 days."""
    plain = {k: w for k, w in kw.items() if k in ("kernel", "arms")}
    key = (law, profile.__name__, tuple(sorted(plain.items())))
    if key not in REF:
        REF[key] = values(strand_beam(uniform(SPAN, 32), law, profile, **plain), POINTS)
    got = values(strand_beam(cuts, law, profile, **kw), POINTS)
    assert np.max(np.abs(got[0] - REF[key][0])) < 1e-6 * P
    assert np.max(np.abs(got[1] - REF[key][1])) < 1e-4 * P


TWO, PIER = 40.0, 18.1  # the pier off the strand's loss grid
PIER_POINTS = (0.3, 0.6, 5.0, 12.0, 17.6, 18.07, 18.1, 18.13, 18.6, 27.0, 39.4, 39.9)
PIER_REF = {}


@pytest.mark.parametrize("law, cuts, kw", [
    ("lineaire", [0.0, PIER, TWO], {}),
    ("parabol", [0.0, 0.37, 0.8, 7.0, 14.0, PIER, 26.5, 33.0, 39.2, 39.95, TWO], dict(kernel="volterra")),
    # a long bar holding the end of a parabolic transmission zone
    ("parabol", [0.0, PIER, TWO], dict(kernel="volterra")),
    ("bilineaire", [0.0, 5.0, 18.09, PIER, 18.11, TWO], dict(u=1e3, kernel="kelvin_chain")),
    ("lineaire", [0.0, 10.0, PIER, 25.0, 30.0, 35.0, TWO], dict(fu=1e-3, turn=2.0, reverse=True)),
    # the first span's moment released at the pier: the strand's couple
    # stays in that bar, a short bar beyond it
    ("bilineaire", [0.0, 9.0, PIER, 18.13, 30.0, TWO], dict(u=1e3, reverse=True, hinge=True)),
])
def test_a_strand_continuous_over_a_pier_reads_the_same_however_the_beam_is_cut(law, cuts, kw):
    """Spans of 18.1 m and 21.9 m, one straight strand from end to end
    released from its bench onto both at once: the continuity moment kinks
    at the pier, so a loss carried on past a bar end there from one span
    would be wrong on the other; N, Mz and Ty (a hair before each point)
    within 1e-6 of P at transfer and 1e-4 after creep, against the beam cut
    into 64 bars in N·m."""
    plain = {k: w for k, w in kw.items() if k in ("kernel", "hinge")}
    key = (law, tuple(sorted(plain.items())))
    if key not in PIER_REF:
        fine = sorted(set(uniform(TWO, 64)) | {PIER})
        PIER_REF[key] = values(strand_beam(fine, law, straight, piers=(PIER,), bench=True, **plain), PIER_POINTS)
    ref = PIER_REF[key]
    got = values(strand_beam(cuts, law, straight, piers=(PIER,), bench=True, **kw), PIER_POINTS)
    assert np.max(np.abs(got[0] - ref[0])) < 1e-6 * P
    assert np.max(np.abs(got[1] - ref[1])) < 1e-4 * P


BUILT_POINTS = (0.02, 0.3, 1.1, 5.0, 10.0, 15.0, 19.2, 19.9)
SPANS_POINTS = (0.3, 2.0, 7.3, 10.0, 15.0, 19.9, 20.0, 25.0, 33.0, 39.7)


@pytest.mark.parametrize("setup, law, profile, cuts, kw", [
    # a beam built into an abutment at one end, in one bar, in four on rigid
    # arms, in N·mm drawn backwards with bars shorter than a grid step,
    # tapered (each bar a varying section)
    ("built_in", "lineaire", straight, uniform(SPAN, 1), {}),
    ("built_in", "parabol", straight, uniform(SPAN, 4), dict(arms=0.25, kernel="volterra")),
    ("built_in", "bilineaire", draped, SHORT_ENDS, dict(u=1e3, reverse=True, kernel="kelvin_chain")),
    ("built_in", "lineaire", straight, uniform(SPAN, 2), dict(taper=(1.3, 1.1), kernel="kelvin_chain")),
    # two spans of 20 m, one strand from end to end released at once: four
    # bars a span, one bar a span (draped, turned in space, in kN·m)
    ("two_spans", "lineaire", straight, uniform(2 * SPAN, 8), dict(kernel="volterra")),
    ("two_spans", "parabol", straight, uniform(2 * SPAN, 4), dict(kernel="kelvin_chain")),
    ("two_spans", "lineaire", draped, uniform(2 * SPAN, 2), dict(fu=1e-3, turn=0.7)),
    ("two_spans", "bilineaire", draped, uniform(2 * SPAN, 2), dict(kernel="volterra")),
])
def test_a_strand_beam_that_is_not_statically_determinate_creeps_the_same_however_it_is_cut(
        setup, law, profile, cuts, kw):
    """Where the member is not statically determinate its ends take the
    creep strain of every bar, so the strain must follow the strand's force
    all along each bar (its bond ramps, its losses read along it), not only
    its parabola through the bar's ends and middle: N, Mz and Ty within 1e-6
    of P at transfer, N and Mz within 1e-5 after 10,000 days, and the
    deflection within 1e-5 of the largest, against the beam cut into 64 bars
    in N·m."""
    plain = {k: w for k, w in kw.items() if k in ("kernel", "arms", "taper")}
    built = setup == "built_in"
    shape = dict(built_in=True) if built else dict(piers=(SPAN,))
    points = BUILT_POINTS if built else SPANS_POINTS
    key = (setup, law, profile.__name__, tuple(sorted(plain.items())))
    if key not in REF:
        read = strand_beam(uniform(cuts[-1], 64), law, profile, **shape, **plain)
        REF[key] = values(read, points), np.array([read(x, "dy", 1) for x in points])
    ref, ref_dy = REF[key]
    read = strand_beam(cuts, law, profile, **shape, **kw)
    got = values(read, points)
    assert np.max(np.abs(got[0] - ref[0])) < 1e-6 * P
    assert np.max(np.abs(got[1, :, :2] - ref[1, :, :2])) < 1e-5 * P
    if "turn" not in kw:
        dy = np.array([read(x, "dy", 1) for x in points])
        assert np.max(np.abs(dy - ref_dy)) < 1e-5 * np.max(np.abs(ref_dy))


THREADS_RUN = """
import sys
import test_strand_beam_cut_anywhere as t
for kernel in ("volterra", "kelvin_chain"):
    read = t.strand_beam(t.uniform(2 * t.SPAN, 96), "bilineaire", t.draped, piers=(t.SPAN,), kernel=kernel)
    print([read(x, w, 1).hex() for x in t.SPANS_POINTS for w in ("N", "Mz", "dy")])
"""


def test_the_creep_of_a_strand_beam_over_two_spans_is_the_same_bit_for_bit_on_one_thread_or_three():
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


@pytest.mark.parametrize("law, profile, cuts, kw", [
    # two spans made continuous over the pier just after transfer: creep
    # builds the pier moment; one bar a span, three uneven bars a span with
    # shear areas, in kN·m
    ("lineaire", straight, [0.0, SPAN, 2 * SPAN], dict(piers=(SPAN,), clavage=True)),
    ("bilineaire", draped, [0.0, 3.1, 11.0, SPAN, 26.0, 37.5, 2 * SPAN],
     dict(piers=(SPAN,), clavage=True, shear=True, kernel="kelvin_chain")),
    ("parabol", straight, [0.0, SPAN, 2 * SPAN], dict(piers=(SPAN,), clavage=True, kernel="volterra", fu=1e-3)),
    # in space, the strand along the bars' local z or leaning
    ("lineaire", straight, [0.0, SPAN], dict(built_in=True, turn=0.0, direction=(0.0, 1.0))),
    ("bilineaire", draped, [0.0, 3.1, 11.0, SPAN, 26.0, 37.5, 2 * SPAN],
     dict(piers=(SPAN,), turn=0.3, direction=(0.0, 1.0), kernel="volterra")),
    ("parabol", straight, [0.0, SPAN, 2 * SPAN], dict(piers=(SPAN,), turn=0.0, direction=(1.0, 0.7), kernel="kelvin_chain")),
])
def test_a_strand_beam_made_continuous_after_transfer_or_bent_out_of_its_plane_creeps_the_same_however_cut(
        law, profile, cuts, kw):
    """The forces within 1e-6 of P at transfer and 1e-5 after 10,000 days,
    the deflections and rotations within 1e-5 of the largest, read inside
    the bars, against the same beam cut into 64 bars in N·m."""
    plain = {k: w for k, w in kw.items() if k != "fu"}
    space = "turn" in kw
    forces = ("N", "Mz", "My") if space else ("N", "Mz")
    moves = ("dy", "rz", "dz", "ry") if space else ("dy", "rz")
    points = [x for x in SPANS_POINTS if x < cuts[-1]]
    # With shear areas the rotation takes the shear strain, and the shear
    # after creep inside a transmission zone still follows the cut (below).
    turns = [x for x in points if not kw.get("shear") or LBT < x < cuts[-1] - LBT]

    def table(read):
        return (np.array([[[read(x, w, c) for w in forces] for x in points] for c in (0, 1)]),
                np.array([[[read(x - 1e-6, w, c) for w in moves] for x in turns] for c in (0, 1)]))

    ref_f, ref_m = table(strand_beam(uniform(cuts[-1], 64), law, profile, **plain))
    got_f, got_m = table(strand_beam(cuts, law, profile, **kw))
    assert np.max(np.abs(got_f[0] - ref_f[0])) < 1e-6 * P
    assert np.max(np.abs(got_f[1] - ref_f[1])) < 1e-5 * P
    scale = np.maximum(np.max(np.abs(ref_m), axis=1, keepdims=True), 1e-12)
    assert np.max(np.abs(got_m - ref_m) / scale) < 1e-5


# Around the bar ends of 64 bars over 40 m: 0.625 m and 39.375 m inside the
# transmission zones and 1.25 m and 38.75 m just past them, none on the
# strand's loss grid; the middle of the last bar, 39.6875 m, off it too.
ZONE_POINTS = (0.3, 0.6, 0.64, 1.2, 1.3, 38.7, 38.8, 39.36, 39.4, 39.69)


@pytest.mark.parametrize("law, profile, kw", [
    ("lineaire", draped, {}),
    ("parabol", straight, dict(kernel="volterra")),
    ("bilineaire", draped, dict(kernel="kelvin_chain")),
    # a pier off the grid, the strand released from its bench onto both spans
    ("lineaire", straight, dict(piers=(PIER,), bench=True)),
    # against 128 bars (each end a short way from the places either side),
    # and against bar ends a hair from a place, in and past the zones
    ("lineaire", draped, dict(cuts=uniform(2 * SPAN, 128), kernel="volterra")),
    ("bilineaire", draped, dict(cuts=[0.0, 0.602, 1.205, SPAN, 38.795, 39.398, 2 * SPAN])),
])
def test_the_force_and_shear_after_creep_in_the_transmission_zones_read_the_same_however_the_beam_is_cut(
        law, profile, kw):
    """A strand over two spans, cut into 64 bars whose ends lie off the
    strand's loss grid inside and just past its transmission zones, against
    one bar a span (or `cuts`): N within 1e-6 of P and the shear (a hair
    before each point) within 1e-5, just after transfer and after 10,000
    days."""
    kw = dict(kw)
    piers = kw.pop("piers", (SPAN,))
    cuts = kw.pop("cuts", [0.0, *piers, 2 * SPAN])
    fine = sorted(set(uniform(2 * SPAN, 64)) | set(piers))
    ref = strand_beam(fine, law, profile, piers=piers, **kw)
    got = strand_beam(cuts, law, profile, piers=piers, **kw)
    for case in (0, 1):
        assert max(abs(got(x - 1e-6, "N", case) - ref(x - 1e-6, "N", case)) for x in ZONE_POINTS) < 1e-6 * P
        assert max(abs(got(x - 1e-6, "Ty", case) - ref(x - 1e-6, "Ty", case)) for x in ZONE_POINTS) < 1e-5 * P


LONG = 60.0
LONG_POINTS = (0.02, 0.3, 0.6, 1.3, 5.0, 13.3, 29.9, 30.0, 45.0, 59.0, 59.9)


def draped_long(x):
    return -0.25 - 0.30 * x * (LONG - x) / 900.0


@pytest.mark.parametrize("law, profile, cuts, kw", [
    ("lineaire", draped_long, [0.0, 30.0, LONG], {}),
    ("bilineaire", draped_long, [0.0, 0.37, 1.1, 6.0, 30.0, 59.93, LONG], dict(kernel="volterra", reverse=True)),
    ("parabol", straight, [0.0, 30.0, LONG], dict(kernel="kelvin_chain", u=1e3)),
])
def test_a_strand_with_one_free_end_reads_the_same_on_long_bars_as_on_short_ones(law, profile, cuts, kw):
    """Two spans of 30 m, the strand free at x = 0 only (bonded on into an
    abutment at the far end): bars longer than 32 transmission lengths must
    lay the strand's loss as the same spans cut into 1 m bars do.  N, Mz
    and Ty (a hair before each point) within 1e-6 of P at transfer and 1e-5
    after 10,000 days."""
    plain = {k: w for k, w in kw.items() if k == "kernel"}
    ref = values(strand_beam(uniform(LONG, 60), law, profile, piers=(30.0,), anchored=True, **plain), LONG_POINTS)
    got = values(strand_beam(cuts, law, profile, piers=(30.0,), anchored=True, **kw), LONG_POINTS)
    assert np.max(np.abs(got[0] - ref[0])) < 1e-6 * P
    assert np.max(np.abs(got[1] - ref[1])) < 1e-5 * P


def low(x):
    return -0.55


def high(x):
    return -0.35


def middle(x):
    return -0.15


def draped_spans(x):
    return draped(x % SPAN)


# Two strands of half the force each whose transmission zones end apart: by
# their lengths, by their laws, or by where their free ends lie (the second
# debonded over its first 1.21 m and last 1.4 m).
APART = [(low, 0.6, "lineaire", 0.0, 2 * SPAN, 0.5), (high, 0.8, "lineaire", 0.0, 2 * SPAN, 0.5)]
DRAPED = [(low, 0.6, "lineaire", 0.0, 2 * SPAN, 0.5), (draped_spans, 0.8, "lineaire", 0.0, 2 * SPAN, 0.5)]
DEBONDED = [(low, 0.6, "lineaire", 0.0, 2 * SPAN, 0.5), (high, 0.8, "lineaire", 1.21, 38.6, 0.5)]
LAWS = [(low, 0.8, "bilineaire", 0.0, TWO, 0.5), (high, 0.6, "parabol", 0.0, TWO, 0.5)]
# Three strands, three lengths and three laws: each turns where both others do.
THREE = [(low, 0.6, "lineaire", 0.0, 2 * SPAN, 0.3), (high, 0.8, "parabol", 0.0, 2 * SPAN, 0.3),
         (middle, 1.0, "bilineaire", 0.0, 2 * SPAN, 0.4)]
APART_POINTS = (0.3, 0.5, 0.59, 0.7, 0.79, 1.5, 2.0, 2.05, 10.0, 18.1, 19.5, 20.5, 38.2, 39.3, 39.7)


@pytest.mark.parametrize("strands, cuts, kw", [
    (APART, [0.0, SPAN, 2 * SPAN], {}),
    (DRAPED, [0.0, SPAN, 2 * SPAN], dict(kernel="kelvin_chain")),
    (DEBONDED, [0.0, 1.21, SPAN, 38.6, 2 * SPAN], {}),
    # released from the bench onto a pier off the grid, in N·mm drawn backwards
    (LAWS, [0.0, PIER, TWO], dict(piers=(PIER,), bench=True, u=1e3, reverse=True, kernel="volterra")),
    # made continuous over the pier just after transfer, turned in space, in kN·m
    (DRAPED, [0.0, 7.0, SPAN, 2 * SPAN], dict(clavage=True, turn=0.7, fu=1e-3)),
    # free at x = 0 alone, bonded on into an abutment at the far end
    (APART, [0.0, 0.37, SPAN, 2 * SPAN], dict(anchored=True, kernel="kelvin_chain")),
    (THREE, [0.0, SPAN, 2 * SPAN], dict(kernel="volterra")),
], ids=["l_bt_apart", "one_draped", "debonded", "laws_apart_bench", "made_continuous", "one_free_end", "three_laws"])
def test_two_strands_whose_zones_end_apart_read_the_same_however_the_beam_is_cut(strands, cuts, kw):
    """Where one strand's zone ends the concrete's stress bends under the
    other: each strand's loss must turn there too, or a beam that is not
    statically determinate reads what its cut makes of it.  Two or three
    strands over two spans (one of 18.1 m and 21.9 m for the bench), against the
    same beam cut into 100 bars (with nodes at the free ends) in N·m in the
    plane: N and Mz within 1e-6 of P at transfer and 1e-5 after 10,000
    days, the shear (a hair before each point) within 1e-5."""
    kw = dict(kw)
    piers = kw.pop("piers", (SPAN,))
    plain = {k: w for k, w in kw.items() if k in ("kernel", "bench", "clavage", "anchored")}
    ends = {x for *_, a, b, _ in strands for x in (a, b)}
    fine = sorted(set(uniform(cuts[-1], 100)) | ends | set(piers))
    ref = values(strand_beam(fine, None, None, piers=piers, strands=strands, **plain), APART_POINTS)
    got = values(strand_beam(cuts, None, None, piers=piers, strands=strands, **kw), APART_POINTS)
    assert np.max(np.abs(got[0, :, :2] - ref[0, :, :2])) < 1e-6 * P
    assert np.max(np.abs(got[1, :, :2] - ref[1, :, :2])) < 1e-5 * P
    assert np.max(np.abs(got[:, :, 2] - ref[:, :, 2])) < 1e-5 * P


def two_weighted_spans(cuts, backward=()):
    """Two spans of 20 m on nodes at `cuts` (the piers among them; the bars
    numbered in `backward` drawn from their far end), the concrete's own
    weight laid at once: the model, its bars and the timeline."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=EC), m.add_section(sx=A, iz=I)
    nodes = [m.add_node(x, 0.0, 0.0) for x in cuts]
    bars = [m.add_bar(*((nodes[i + 1], nodes[i]) if i in backward else (nodes[i], nodes[i + 1])), sec, mat)
            for i in range(len(cuts) - 1)]
    for x, fixed in ((0.0, "dx dy"), (SPAN, "dy"), (2 * SPAN, "dy")):
        m.support(nodes[cuts.index(x)], fixed)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    weight = v.PhaseLoads()
    for bar in bars:
        weight.bar_uniform(bar, wy=-W)
    tl.charg(weight)
    return m, bars, tl


def test_a_date_that_moves_the_clock_by_nothing_after_a_second_strand_changes_nothing():
    """A strand released over two spans cut into 100 bars, a week of creep,
    then a second strand debonded over its first 1.21 m (its zones ending
    elsewhere) and a date at the same day: under the Kelvin chain that date
    leaves losses of the rounding of the forces alone, which must neither
    stop the run nor move what it reads after 100 days (against the same
    run without it)."""
    cuts = sorted(set(uniform(2 * SPAN, 100)) | {1.21})

    def run(again):
        m, bars, tl = two_weighted_spans(cuts)
        for e, l_bt, a in ((-0.55, 0.6, 0.0), (-0.15, 0.8, 1.21)):
            if a:
                tl.date(7.0)
            for i, bar in enumerate(bars):
                if cuts[i] >= a:
                    tl.prestress_losses(v.Tendon(bar, e, e, e, P / 2), ap=AP / 2, ep=EP, relaxation="2",
                                        fpk=1.86e9, pretension="lineaire", l_bt=l_bt, origin_transfer=True,
                                        origin_offset=cuts[i] - a, extremity_transfer=True,
                                        extremity_offset=2 * SPAN - cuts[i + 1])
        if again:
            tl.date(7.0)
        tl.date(100.0)
        r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel="kelvin_chain").results()
        return np.array([[r.bar_force_at(bars[k], w, 0.3) for w in ("N", "Mz")] for k in (0, 2, 30, 50, 99)])

    assert np.max(np.abs(run(True) - run(False))) < 1e-9 * P


@pytest.mark.parametrize("bench, kernel", [(False, "one_shot"), (False, "volterra"), (True, "kelvin_chain")])
def test_a_strand_transferred_onto_bars_that_carry_a_post_tensioned_tendon_reads_the_same_however_cut(bench, kernel):
    """Two spans of 20 m with a bonded post-tensioned tendon 0.4 m below the
    axis, then a strand 0.15 m below it transferred at once (or cast on the
    bench, left there over four days and released): the tendon shortens with
    the concrete where the strand's zones turn it, inside a long bar too.
    One bar a span against 100: N and Mz within 1e-6 of the strand's force
    at transfer and 1e-5 after 10,000 days, the shear (a hair before each
    point) within 1e-5 at transfer."""
    points = (0.3, 0.59, 0.79, 1.5, 3.3, 10.0, 17.9, 19.5, 20.5, 30.0, 39.3, 39.7)

    def run(cuts):
        m, bars, tl = two_weighted_spans(cuts)
        n = len(bars)
        for i, bar in enumerate(bars):
            x0, x1 = cuts[i], cuts[i + 1]
            tl.prestress_losses(v.Tendon(bar, -0.4, -0.4, -0.4, 2.0e6), ap=1.5e-3, ep=EP, relaxation="2",
                                fpk=1.86e9, s=0.5 * (x0 + x1), tendon_length=2 * SPAN)
        for i, bar in enumerate(bars):
            tl.prestress_losses(v.Tendon(bar, -0.15, -0.15, -0.15, P), ap=AP, ep=EP, relaxation="2", fpk=1.86e9,
                                pretension="lineaire", l_bt=LBT, origin_transfer=True, origin_offset=cuts[i],
                                extremity_transfer=True, extremity_offset=2 * SPAN - cuts[i + 1], on_bench=bench)
        if bench:
            tl.date(7.0)
            tl.release_bench(bars)
        tl.etat("transfer")
        tl.date(10000.0)
        tl.etat("late")
        r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel=kernel).results()

        def read(x, what, case):
            k = next(i for i in range(n) if x < cuts[i + 1] or i == n - 1)
            return r.bar_force_at(bars[k], what, (x - cuts[k]) / (cuts[k + 1] - cuts[k]), case)
        return values(read, points)

    ref, got = run(uniform(2 * SPAN, 100)), run([0.0, SPAN, 2 * SPAN])
    assert np.max(np.abs(got[0, :, :2] - ref[0, :, :2])) < 1e-6 * P
    assert np.max(np.abs(got[1, :, :2] - ref[1, :, :2])) < 1e-5 * P
    assert np.max(np.abs(got[0, :, 2] - ref[0, :, 2])) < 1e-5 * P


def benched_beam(cuts, profile, dates, *, kernel="one_shot", piers=(SPAN,), fu=1.0, free=(0.0, 2 * SPAN),
                 resume=False):
    """Two spans under their self weight from day 3, one strand (`low`,
    l_bt 0.6, half the force) released at once, then a second (`profile`,
    l_bt 0.8, the other half, free at `free`) tensioned on its bench, held
    there through `dates`, and released; then 10,000 days.  Forces times
    `fu`; `resume` resumes the run from a save point written on the bench
    after the dates.  Returns read(x, what, case) in N and m, case 0 just
    after the release, 1 after 10,000 days."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=EC * fu), m.add_section(sx=A, iz=I)
    nodes = [m.add_node(x, 0.0, 0.0) for x in cuts]
    n = len(cuts) - 1
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    for x in piers:
        m.support(nodes[cuts.index(x)], "dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    weight = v.PhaseLoads()
    for bar in bars:
        weight.bar_uniform(bar, wy=-W * fu)
    tl.charg(weight)
    for shape, l_bt, (a, b), bench in ((low, 0.6, (0.0, 2 * SPAN), False), (profile, 0.8, free, True)):
        for i, bar in enumerate(bars):
            x0, x1 = cuts[i], cuts[i + 1]
            if x0 < a or x1 > b:
                continue
            t = v.Tendon(bar, shape(x0), shape((x0 + x1) / 2), shape(x1), P / 2 * fu)
            tl.prestress_losses(t, ap=AP / 2, ep=EP * fu, relaxation="2", fpk=1.86e9 * fu, pretension="lineaire",
                                l_bt=l_bt, origin_transfer=True, origin_offset=x0 - a, extremity_transfer=True,
                                extremity_offset=b - x1, on_bench=bench)
    for d in dates:
        tl.date(d)
    if resume:
        tl.sauver("bench")
    rest = v.Timeline()
    rest.release_bench([bar for i, bar in enumerate(bars) if cuts[i] >= free[0] and cuts[i + 1] <= free[1]])
    rest.etat("released")
    rest.date(10000.0)
    rest.etat("late")
    tl.splice(rest)
    p = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel=kernel)
    if resume:
        p = m.resume_phasage(v.Concrete("ec2", 40.0), p.snapshot_json("bench"), rest)
    r = p.results()

    def read(x, what, case):
        k = next(i for i in range(n) if x < cuts[i + 1] or i == n - 1)
        return r.bar_force_at(bars[k], what, (x - cuts[k]) / (cuts[k + 1] - cuts[k]), case) / fu

    return read


@pytest.mark.parametrize("profile, dates, cuts, kw", [
    (middle, (7.0,), [0.0, SPAN, 2 * SPAN], {}),
    (middle, (3.5, 7.0), [0.0, SPAN, 2 * SPAN], dict(kernel="volterra")),
    (draped_spans, (7.0,), [0.0, 7.0, SPAN, 2 * SPAN], dict(kernel="volterra")),
    # in kN·m
    (draped_spans, (3.5, 7.0), [0.0, SPAN, 2 * SPAN], dict(fu=1e-3)),
    # released onto a pier off the grid
    (middle, (7.0,), [0.0, 7.3, PIER, 26.1, TWO], dict(piers=(PIER,), kernel="volterra")),
    # debonded over its first 1.21 m and last 1.4 m
    (high, (7.0,), [0.0, 1.21, SPAN, 38.6, 2 * SPAN], dict(free=(1.21, 38.6))),
], ids=["one_date", "two_dates", "draped", "draped_kNm", "pier_off_grid", "debonded"])
def test_a_strand_held_on_its_bench_through_dates_reads_the_same_however_the_beam_is_cut(profile, dates, cuts, kw):
    """A strand on its bench loses by relaxation and by the creep and
    shrinkage of the concrete at its level through the dates before its
    release: read along the bar at its own places, the force its release
    lays is the same however the beam is cut.  Beside a strand released
    already, against the same beam cut into 100 bars (with nodes at the free
    ends and the pier): N and Mz within 1e-6 of P after the release and 1e-5
    after 10,000 days, the shear (a hair before each point) within 1e-5."""
    plain = {k: w for k, w in kw.items() if k != "fu"}
    ends = set(kw.get("free", ())) | set(kw.get("piers", (SPAN,)))
    fine = sorted(set(uniform(2 * SPAN, 100)) | ends)
    ref = values(benched_beam(fine, profile, dates, **plain), APART_POINTS)
    got = values(benched_beam(cuts, profile, dates, **kw), APART_POINTS)
    assert np.max(np.abs(got[0, :, :2] - ref[0, :, :2])) < 1e-6 * P
    assert np.max(np.abs(got[1, :, :2] - ref[1, :, :2])) < 1e-5 * P
    assert np.max(np.abs(got[:, :, 2] - ref[:, :, 2])) < 1e-5 * P


def test_a_run_resumed_from_a_save_point_on_the_bench_reads_as_the_whole_run_bit_for_bit():
    """The losses a strand took along its bars on its bench go into the save
    point: released after the resume, it lays the same force as in the whole
    run, bit for bit (straight on a bar a span, draped on bars that hold
    part of a zone)."""
    for profile, cuts in ((middle, [0.0, SPAN, 2 * SPAN]), (draped_spans, [0.0, 0.37, 7.0, SPAN, 39.5, 2 * SPAN])):
        whole = values(benched_beam(cuts, profile, (3.5, 7.0)), APART_POINTS)
        resumed = values(benched_beam(cuts, profile, (3.5, 7.0), resume=True), APART_POINTS)
        assert np.array_equal(resumed, whole)


def bonded_in_beam(cuts, profile, *, bench, kernel="one_shot", backward=(), resume=False, edit=None):
    """Two spans of 20 m under their self weight from day 3, one strand
    (`profile`, the whole force) bonded into both abutments: no free end in
    the member, its force P all along, one call per bar (the bars numbered in
    `backward` drawn from their far end).  Cast on its bench,
    held there over days 5 and 7 and released (`resume`: resumed from a save
    point on the bench), or transferred at once and left to day 7.  Returns
    read(x, what, case) in N and m, case 0 at day 7 after the release or the
    transfer's creep, 1 after 10,000 days."""
    m, bars, tl = two_weighted_spans(cuts, backward)
    n = len(bars)
    for i, bar in enumerate(bars):
        x0, x1, side = (cuts[i + 1], cuts[i], -1.0) if i in backward else (cuts[i], cuts[i + 1], 1.0)
        t = v.Tendon(bar, side * profile(x0), side * profile((x0 + x1) / 2), side * profile(x1), P)
        tl.prestress_losses(t, ap=AP, ep=EP, relaxation="2", fpk=1.86e9, pretension="lineaire", l_bt=LBT,
                            on_bench=bench)
    tl.date(5.0)
    tl.date(7.0)
    if resume:
        tl.sauver("bench")
    rest = v.Timeline()
    if bench:
        rest.release_bench(bars)
    rest.etat("day 7")
    rest.date(10000.0)
    rest.etat("late")
    tl.splice(rest)
    p = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel=kernel)
    if resume:
        saved = p.snapshot_json("bench")
        if edit:
            doc = json.loads(saved)
            edit(doc)
            saved = json.dumps(doc)
        p = m.resume_phasage(v.Concrete("ec2", 40.0), saved, rest)
    r = p.results()

    def read(x, what, case):
        k = next(i for i in range(n) if x < cuts[i + 1] or i == n - 1)
        xi = (x - cuts[k]) / (cuts[k + 1] - cuts[k])
        if k in backward:
            return r.bar_force_at(bars[k], what, 1.0 - xi, case) * (-1.0 if what == "Mz" else 1.0)
        return r.bar_force_at(bars[k], what, xi, case)

    return read


BONDED_IN_POINTS = (0.3, 0.59, 1.5, 3.3, 10.0, 17.9, 19.5, 20.5, 30.0, 39.3, 39.7)


@pytest.mark.parametrize("bench, kernel, profile, cuts, backward, shear", [
    (True, "one_shot", middle, [0.0, SPAN, 2 * SPAN], (), 1e-5),
    (True, "volterra", draped_spans, [0.0, 7.0, SPAN, 2 * SPAN], (), 3e-5),
    (False, "one_shot", draped_spans, [0.0, SPAN, 2 * SPAN], (), 3e-5),
    (False, "volterra", middle, [0.0, 7.0, SPAN, 2 * SPAN], (), 1e-5),
    # the middle bar drawn against the others, or all of them backwards
    (True, "volterra", draped_spans, [0.0, 7.0, SPAN, 2 * SPAN], (1,), 3e-5),
    (False, "one_shot", middle, [0.0, 7.0, SPAN, 2 * SPAN], (0, 1, 2), 1e-5),
])
def test_a_strand_bonded_into_both_abutments_reads_the_same_however_the_beam_is_cut(bench, kernel, profile, cuts,
                                                                                    backward, shear):
    """A strand with no free end in the member carries one force all along
    its bars: its losses at release and after creep must be read at the
    same places along it whether it runs over one bar a span or 100.  N and
    Mz within 1e-6 of P at day 7 and 1e-5 after 10,000 days, the shear (a
    hair before each point) within 1e-5 of P on a straight strand.  On a
    draped one the shear takes the slope of the loss (linear between its
    knots, each bar's ends and middle among them) times the eccentricity:
    within 3e-5 of P."""
    ref = values(bonded_in_beam(uniform(2 * SPAN, 100), profile, bench=bench, kernel=kernel), BONDED_IN_POINTS)
    got = values(bonded_in_beam(cuts, profile, bench=bench, kernel=kernel, backward=backward), BONDED_IN_POINTS)
    assert np.max(np.abs(got[0, :, :2] - ref[0, :, :2])) < 1e-6 * P
    assert np.max(np.abs(got[1, :, :2] - ref[1, :, :2])) < 1e-5 * P
    assert np.max(np.abs(got[:, :, 2] - ref[:, :, 2])) < shear * P


def test_a_strand_bonded_into_both_abutments_resumed_on_its_bench_reads_as_the_whole_run_bit_for_bit():
    """Where its bars lie along the strand goes into the save point: the
    run resumed on the bench releases it as the whole run does."""
    cuts = [0.0, 7.0, SPAN, 2 * SPAN]
    whole = values(bonded_in_beam(cuts, draped_spans, bench=True), BONDED_IN_POINTS)
    resumed = values(bonded_in_beam(cuts, draped_spans, bench=True, resume=True), BONDED_IN_POINTS)
    assert np.array_equal(resumed, whole)

    # A strand with a free end has no place along a chain (a save point
    # made by hand: no digest).
    def free_end(doc):
        del doc["digest"]
        doc["live_tendons"][0]["losses"]["pretension"]["origin_transfer"] = True

    with pytest.raises(Exception, match=r"live_tendons \[0\]\.along = \(0, 7\) does not place its bar"):
        bonded_in_beam(cuts, draped_spans, bench=True, resume=True, edit=free_end)
