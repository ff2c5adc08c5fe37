"""Pretensioned strands lose force along their bars: a 20 m precast beam
on two supports (statically determinate, so its section forces are the
strand's force and the loads' moment alone) against closed forms of its
elastic shortening, and after 10,000 days of creep, shrinkage and
relaxation the same at every point however the beam is cut into bars,
drawn backwards or released from its casting bench, under each creep
kernel; and a save point keeps what a strand has lost along its bar."""
import json
import math

import numpy as np
import pytest

import vantelorix as v

# A precast I beam in C40 concrete (E at transfer), 18 strands of 150 mm2.
SPAN, LBT = 20.0, 0.8
EC, A, I = 3.6e10, 0.45, 0.09
AP, EP, P = 2.7e-3, 1.95e11, 3.6e6
W = 11.0e3  # self weight, N/m
K = AP * EP / EC


def straight(x):
    return -0.55


def draped(x):
    return -0.25 - 0.30 * x * (SPAN - x) / 100.0


def fraction(law, s):
    """The developed fraction at s from the nearer cut end, from the laws."""
    u = min(s / LBT, 1.0)
    if law == "lineaire":
        return u
    if law == "parabol":
        return 2.0 * u - u * u
    lg1, alpha = 0.3, 0.4
    return alpha * s / lg1 if s <= lg1 else min(alpha + (s - lg1) * (1.0 - alpha) / (LBT - lg1), 1.0)


def strand_beam(n, law, profile, *, reverse=False, bench=False, self_weight=True, days=10000.0,
                kernel="one_shot", save=False, arms=0.0, shift=0.0, later=False, families=(), concrete="ec2",
                mm=False, turn=None, bed=None, l_bt=LBT, post=None, strands_to=None):
    """The beam cut into n bars (drawn from the far end with `reverse`),
    each holding the strand of the whole beam with the distances of its
    origin and extremity from the cut ends behind them, the beam's ends on rigid arms `arms` long along it, drawn from
    `shift` along X; transfer, then self weight, an etat, the years (none
    with `days` None), an etat.
    With `later`, a slab's weight at day 30 and a second strand family (half
    the first, straight) stressed at day 90 come before the years; each of
    `families`, (date, share of P, eccentricity), is a straight family
    stressed at its date after them.  With `mm`, every length in mm (forces
    in N); with `turn`, the beam in a spatial model, its axis turned by that
    angle from X towards Z (Y still up).  With `bed`, a bed modulus (N/m2)
    or (modulus, modulus, x where the first gives way to the second), the
    beam lies on that soil all along, held along X at its first node alone.
    `l_bt` is the transmission length.  With `post`, a date: a draped
    post-tensioned tendon of half P with friction and draw-in, jacked at the
    beam's origin, is stressed then, one call per bar, before the years
    (the families and the tendon in the order of their dates).  With
    `strands_to`, the strands run from the beam's origin to that x only."""
    u = 1e3 if mm else 1.0  # the model's length unit, in m
    m = v.Model("plane" if turn is None else "spatiale")
    mat = m.add_material(E=EC / u**2)
    sec = m.add_section(sx=A * u**2, iz=I * u**4) if turn is None else \
        m.add_section(sx=A * u**2, iz=I * u**4, iy=0.05 * u**4, ix=0.02 * u**4)
    c, s = (1.0, 0.0) if turn is None else (math.cos(turn), math.sin(turn))
    xs = [SPAN * i / n for i in range(n + 1)]
    xs[0], xs[-1] = -arms, SPAN + arms
    nodes = [m.add_node((x + shift) * c * u, 0.0, (x + shift) * s * u) for x in xs]
    ends = [(nodes[i + 1], nodes[i]) if reverse else (nodes[i], nodes[i + 1]) for i in range(n)]
    offsets = [{} for _ in range(n)]
    if arms:
        offsets[0]["ecc_or"] = [arms * c * u, 0.0, arms * s * u]
        offsets[-1]["ecc_ex"] = [-arms * c * u, 0.0, -arms * s * u]
    bars = [m.add_bar(a, b, sec, mat, **o) for (a, b), o in zip(ends, offsets)]
    if bed is None:
        m.support(nodes[0], "dx dy" if turn is None else "dx dy dz rx ry")
        m.support(nodes[-1], "dy")
    else:
        for i, bar in enumerate(bars):
            if isinstance(bed, tuple):  # (k before, k after, where it changes along the beam)
                k0, k1, xc = bed
                f = min(max((xc - xs[i]) / (xs[i + 1] - xs[i]), 0.0), 1.0)
                zones = [(k1, 1.0 - f), (k0, 1.0)] if reverse else [(k0, f), (k1, 1.0)]
                if f in (0.0, 1.0):
                    zones = [(k1 if f == 0.0 else k0, 1.0)]
                m.bar_soil_zones(bar, [[0.0, k, 0.0, 0.0, x * (xs[i + 1] - xs[i])] for k, x in zones])
            else:
                m.bar_soil(bar, kfy=bed)
        m.support(nodes[0], "dx")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    h = SPAN / n
    words = dict(bond_lg1=0.3 * u, bond_alpha=0.4) if law == "bilineaire" else {}
    # A bar drawn against the beam's way (reversed, or turned past a right
    # angle) has its local y pointing down.
    side = -1.0 if reverse != (c < 0.0) else 1.0

    stop = SPAN if strands_to is None else strands_to  # the strands' far free end
    stranded = [bar for i, bar in enumerate(bars) if (i + 1) * h <= stop + 1e-9]

    def family(share, profile, on_bench):
        for i, bar in enumerate(stranded):
            x0, x1 = i * h, (i + 1) * h
            first, last = (x1, x0) if reverse else (x0, x1)
            tendon = v.Tendon(bar, side * profile(first) * u, side * profile(x0 + h / 2) * u,
                              side * profile(last) * u, share * P)
            tl.prestress_losses(tendon, ap=share * AP * u**2, ep=EP / u**2, relaxation="2", fpk=1.86e9 / u**2,
                                pretension=law, l_bt=l_bt * u, origin_transfer=True,
                                origin_offset=(stop - first if reverse else first) * u, extremity_transfer=True,
                                extremity_offset=(last if reverse else stop - last) * u,
                                on_bench=on_bench, **words)

    def weigh(w):
        pl = v.PhaseLoads()
        for bar in bars:
            pl.bar_uniform(bar, wy=-w / u)  # global components: down whichever way the bar is drawn
        tl.charg(pl)

    family(1.0, profile, bench)
    if bench:
        tl.release_bench(stranded)
    if self_weight:
        weigh(W)
    tl.etat("transfer")
    if later:
        tl.date(30.0)
        weigh(0.7 * W)
        tl.date(90.0)
        family(0.5, lambda x: -0.45, False)
    def post_tension():
        for i, bar in enumerate(bars):
            x0, x1 = i * h, (i + 1) * h
            first, last = (x1, x0) if reverse else (x0, x1)
            tendon = v.Tendon(bar, side * draped(first) * u, side * draped(x0 + h / 2) * u, side * draped(last) * u,
                              0.5 * P)
            tl.prestress_losses(tendon, ap=0.5 * AP * u**2, ep=EP / u**2, mu=0.19, k=0.001 / u,
                                alpha=0.12 * (x0 + h / 2) / SPAN, s=(x0 + h / 2) * u, delta=0.006 * u,
                                relaxation="2", fpk=1.86e9 / u**2, tendon_length=SPAN * u)

    # The families and the tendon in the order of their dates.
    events = [(date, lambda share=share, e=e: family(share, lambda x, e=e: e, False)) for date, share, e in families]
    if post is not None:
        events.append((post, post_tension))
    for date, stress in sorted(events, key=lambda ev: ev[0]):
        tl.date(date)
        stress()
    if save:
        tl.date(days / 10.0)
        tl.sauver("s")
    if days is not None:
        tl.date(days)
        tl.etat("late")
    p = m.solve_phasage(v.Concrete(concrete, 40.0), 3.0, tl, kernel=kernel)

    def read(x, what, case):
        k = min(int(x / h), n - 1)
        xi = (x - k * h) / h
        got = p.results().bar_force_at(bars[k], what, 1.0 - xi if reverse else xi, case)
        return got * side / u if what == "Mz" else got

    return m, tl, p, read


@pytest.mark.parametrize("law, profile, bench", [
    ("lineaire", straight, False),
    ("parabol", straight, False),
    ("bilineaire", draped, False),
    ("lineaire", draped, True),
    ("parabol", straight, True),
])
@pytest.mark.parametrize("n", [1, 2, 4, 8])
def test_elastic_shortening_along_the_strand_against_its_closed_form(law, profile, bench, n):
    """Just after transfer: N = -Ps and Mz = Ps e + M_sw, the strand force
    Ps = f (P - dP) with the loss dP read where the strand is, from the
    concrete stress its own release (off the bench) and the self weight put
    at its level there: K (Ps_release (1/A + e^2/I) + e M_sw/I)."""
    *_, read = strand_beam(n, law, profile, bench=bench)
    for x in (0.3, 0.45, 3.7, 10.0, 19.7):
        f = fraction(law, min(x, SPAN - x))
        e = profile(x)
        m_sw = W * x * (SPAN - x) / 2.0
        d_release = K * P * f * (1.0 / A + e * e / I) if bench else 0.0
        ps = f * (P - d_release - K * e * m_sw / I)
        assert read(x, "N", 0) == pytest.approx(-ps, rel=1e-6), x
        assert read(x, "Mz", 0) == pytest.approx(ps * e + m_sw, rel=1e-6), x


@pytest.mark.parametrize("law, profile", [("parabol", straight), ("lineaire", draped), ("bilineaire", draped)])
def test_between_its_loss_points_the_strand_force_follows_its_bond(law, profile):
    """After 10,000 days, between two of the points a transmission zone's
    losses are read at (sixteenths of l_bt from the free end), the strand's
    force f (P - dP) has dP follow the developed fraction f from one point's
    to the other's: read N at the two points, the force at a quarter, half
    and three quarters of the way is then known, and Mz = Ps e + M_sw with
    it (the beam is statically determinate).  Within 1e-8 of P, however the
    equivalent loads of a curved flow are carried piece by piece."""
    *_, read = strand_beam(1, law, profile)
    for x0 in (0.05, 0.25, 0.45, 0.75, SPAN - 0.8, SPAN - 0.15):
        x1 = x0 + LBT / 16.0
        ends = [(fraction(law, min(x, SPAN - x)), -read(x, "N", 1)) for x in (x0, x1)]
        (fa, pa), (fb, pb) = ends
        ga, gb = pa / fa, pb / fb  # the force over f at each point
        for u in (0.25, 0.5, 0.75):
            x = x0 + u * (x1 - x0)
            f = fraction(law, min(x, SPAN - x))
            ps = f * (ga + (gb - ga) * (f - fa) / (fb - fa))
            assert -read(x, "N", 1) == pytest.approx(ps, abs=1e-8 * P), x
            assert read(x, "Mz", 1) == pytest.approx(ps * profile(x) + W * x * (SPAN - x) / 2.0, abs=1e-8 * P), x


@pytest.mark.parametrize("law, profile, n, shift", [
    ("lineaire", draped, 4, 0.1),
    ("bilineaire", straight, 8, 0.3),
    ("parabol", straight, 2, 0.1),
])
def test_a_bar_end_reads_what_the_bar_reads_just_inside_it_wherever_the_beam_sits(law, profile, n, shift):
    """The beam drawn from 0.1 m or 0.3 m along X, so that a bar's length and
    its ends' distances from the cut ends do not round alike: at every bar
    end N, Ty and Mz are those a hair (1e-9 of the bar) inside it, and those
    of the beam drawn from the origin, at transfer and after the years."""
    *_, ref = strand_beam(n, law, profile)
    *_, read = strand_beam(n, law, profile, shift=shift)
    h = SPAN / n
    for k in range(n + 1):
        x, inside = (k * h, k * h + 1e-9 * h) if k < n else (SPAN, SPAN - 1e-9 * h)
        for what in ("N", "Ty", "Mz"):
            for case in (0, 1):
                got = read(x, what, case)
                assert got == pytest.approx(read(inside, what, case), abs=1e-6 * P), (x, what, case)
                assert got == pytest.approx(ref(x, what, case), abs=1e-9 * P), (x, what, case)


POINTS = (0.3, 0.33, 0.6, 4.1, 7.3, 10.0, 19.7)


def along(n, law, profile, case, **kw):
    *_, read = strand_beam(n, law, profile, **kw)
    return np.array([[read(x, what, c) for what in ("N", "Mz")] for x in POINTS for c in case])


@pytest.mark.parametrize("law, profile, kw", [
    ("lineaire", straight, {}),
    ("parabol", straight, dict(kernel="volterra")),
    ("lineaire", draped, dict(kernel="kelvin_chain")),
    ("bilineaire", draped, dict(reverse=True)),
    ("lineaire", straight, dict(bench=True, reverse=True)),
    ("parabol", straight, dict(arms=0.3)),
])
def test_after_creep_every_point_reads_the_same_however_the_beam_is_cut(law, profile, kw):
    """N and Mz after 10,000 days, in the transmission zone (on and off the
    points where the losses are read) and along the span (the strand on the
    bars' flexible parts where the beam sits on rigid arms), at 1 to 16 bars
    against 32 (the strand's losses were read at each bar's middle: 3.5 % at
    2 bars, 0.9 % at 4).  The losses are real: a tenth of the force or more."""
    ref = along(32, law, profile, (0, 1), **kw)
    mid = 2 * POINTS.index(10.0)
    assert -ref[mid + 1, 0] < 0.9 * -ref[mid, 0]
    for n in (1, 2, 4, 8, 16):
        got = along(n, law, profile, (0, 1), **kw)
        assert np.max(np.abs(got / ref - 1.0)) < 1e-4, n


LATER = {}


@pytest.mark.parametrize("kernel, law, profile, bench", [
    ("volterra", "lineaire", straight, True),
    ("kelvin_chain", "bilineaire", draped, True),
    ("volterra", "parabol", straight, False),
    ("one_shot", "lineaire", draped, True),
])
@pytest.mark.parametrize("n", [2, 4, 8, 16])
def test_a_later_strand_family_reads_the_same_however_the_beam_is_cut(kernel, law, profile, bench, n):
    """A slab's weight at day 30 and a second strand family at day 90, after
    the concrete has begun to creep: the later strands' losses follow what
    the concrete at their level carried at each earlier date, read at their
    loss points inside the transmission zones as the bar carried it there.
    N and Mz along the beam (in and off the zones, at bar ends) and Ty off
    the zones after 10,000 days within 1e-4 of the force of the 32-bar
    answer (they were up to 2e-3 apart, read from the parabola through each
    bar's ends and middle)."""
    key = (kernel, law, profile.__name__, bench)
    points = (0.05, 0.3, 0.33, 0.6, 0.625, 2.5, 7.3, 10.0, 19.2, 19.7, 20.0)

    def values(bars):
        *_, read = strand_beam(bars, law, profile, kernel=kernel, bench=bench, later=True)
        return np.array([[read(x, what, 1) if what != "Ty" or LBT <= x <= SPAN - LBT else 0.0
                          for what in ("N", "Mz", "Ty")] for x in points])

    if key not in LATER:
        LATER[key] = values(32)
    ref = LATER[key]
    assert np.max(np.abs(values(n) - ref)) < 1e-4 * P


@pytest.mark.parametrize("kernel, law, profile, kw", [
    # a third family at day 400, after the slab and the second
    ("volterra", "lineaire", draped, dict(later=True, families=((400.0, 0.3, -0.55),))),
    # one later family, alone inside the years, under another concrete law
    ("kelvin_chain", "bilineaire", draped, dict(families=((500.0, 0.5, -0.40),), concrete="fib2010")),
    # the beam in N and mm, turned in space past a right angle, drawn backwards
    ("kelvin_chain", "lineaire", straight, dict(later=True, mm=True, turn=2.5, reverse=True)),
    # on rigid arms, under a high-strength concrete's law
    ("volterra", "bilineaire", draped, dict(later=True, arms=0.3, concrete="bhp1")),
])
def test_later_families_read_the_same_however_the_beam_is_cut_or_drawn(kernel, law, profile, kw):
    """Families stressed after creep has begun, beside the slab-and-second-
    family timeline: N and Mz after 10,000 days at 1 and 4 bars against the
    beam cut into 32 bars in the plane, in m, drawn forwards, within 1e-4 of
    P (they were 1e-3 to 8e-3 apart)."""
    points = (0.05, 0.3, 0.33, 0.625, 0.9, 2.5, 10.0, 19.2, 19.7, 20.0)
    plain = {k: w for k, w in kw.items() if k not in ("mm", "turn", "reverse")}

    def values(bars, **drawn):
        *_, read = strand_beam(bars, law, profile, kernel=kernel, bench=True, **drawn)
        return np.array([[read(x, what, 1) for what in ("N", "Mz")] for x in points])

    ref = values(32, **plain)
    for n in (1, 4):
        assert np.max(np.abs(values(n, **kw) - ref)) < 1e-4 * P, n


@pytest.mark.parametrize("law, profile, n", [("lineaire", straight, 3), ("bilineaire", draped, 3), ("lineaire", draped, 5)])
def test_the_middle_of_a_bar_between_the_cut_ends_reads_a_side_of_the_strand(law, profile, n):
    """The middle bar of an odd number: its middle is both where the nearer
    cut end changes and where the strand's losses are read, two places that
    need not round alike.  After the years, N, Ty and Mz read there lie
    between those a hair either side (the strand's force kinks there), never
    a shear of the rounding noise between the two places times the force."""
    _, _, p, _ = strand_beam(n, law, profile)
    r = p.results()
    bar = n // 2 + 1
    for what in ("N", "Ty", "Mz"):
        for case in (0, 1):
            got = r.bar_force_at(bar, what, 0.5, case)
            lo, hi = sorted(r.bar_force_at(bar, what, 0.5 + d, case) for d in (-1e-7, 1e-7))
            assert lo - 1e-8 * P <= got <= hi + 1e-8 * P, (what, case, got, lo, hi)


@pytest.mark.parametrize("kernel, kw", [
    ("one_shot", {}),
    ("one_shot", dict(turn=0.3)),
    ("kelvin_chain", {}),
    ("kelvin_chain", dict(turn=0.3)),
    ("volterra", dict(reverse=True, mm=True)),
    ("kelvin_chain", dict(turn=2.5)),  # turned past a right angle: local y down
    # a strand family released after the tendon: loss points new to it mid-run
    ("one_shot", dict(families=((90.0, 0.4, -0.5),))),
    ("kelvin_chain", dict(later=True, families=((300.0, 0.3, -0.4),), arms=0.4)),
    # strands on the first half only: the tendon's bars with and without them
    ("one_shot", dict(strands_to=10.0)),
    ("volterra", dict(strands_to=10.0, reverse=True)),
])
def test_a_post_tensioned_tendon_beside_the_strands_reads_the_same_however_the_beam_is_cut(kernel, kw):
    """The strands released from the bench, then a draped tendon with
    friction and draw-in (at day 60, or at day 120 after the slab and the
    family of `later`): the concrete at the tendon's level turns in the
    strands' transmission zones, and the tendon's creep loss and its
    recovery read there on a 5 m bar as on a 0.625 m one, drawn backwards,
    in N and mm, turned in space, with strands released after the tendon.
    N and Mz inside and just past the zones after 10,000 days agree within
    1e-5 of P (read at the bars' ends and middle alone, the 5 m bars were up
    to 1 % of P off), and the years moved N there by more than a twentieth.
    With strands on half the beam, the tendon past them within 1e-4 of P."""
    stop = kw.get("strands_to", SPAN)
    points = (0.05, 0.33, 0.55, 0.9, 1.1, stop / 2, stop - 0.8, stop - 0.55, stop - 0.1)
    if stop < SPAN:  # and on the tendon past the strands
        points += (stop + 0.1, stop + 0.6, 15.0)
    post = 120.0 if kw.get("later") else 60.0
    got = {}
    for n in (4, 32):
        _, _, _, read = strand_beam(n, "lineaire", straight, bench=True, kernel=kernel, post=post, **kw)
        got[n] = np.array([[read(x, what, case) for what in ("N", "Mz") for case in (0, 1)] for x in points])
    inside = slice(0, 9)  # on the strands; past them the tendon alone reads its loss at its bars' ends and middle
    assert np.max(np.abs(got[4][inside] - got[32][inside])) < 1e-5 * P
    assert np.max(np.abs(got[4] - got[32])) < 1e-4 * P
    at_transfer, late = got[32][inside, 0:2].T
    assert np.min(np.abs(late - at_transfer) / np.abs(at_transfer)) > 0.05


def test_a_save_point_keeps_the_losses_along_the_strand():
    """A run resumed after the first date ends where the whole run does, bit
    for bit; the save point holds each strand's loss along its bar, and a
    save point without it (as written before strands kept one) still
    resumes, its strands at the force of their bar's middle."""
    m, tl, full, _ = strand_beam(2, "lineaire", draped, save=True)
    text = full.snapshot_json("s")
    strands = json.loads(text)["live_tendons"]
    assert all(len(t["profile"]) > 10 and t["profile"][0][0] == 0.0 and t["profile"][-1][0] == 1.0 for t in strands)
    rest = v.Timeline()
    rest.date(10000.0)
    rest.etat("late")
    res = m.resume_phasage(v.Concrete("ec2", 40.0), text, rest)
    bars = [1, 2]
    at = [(b, x) for b in bars for x in (0.0, 0.015, 0.3, 0.5, 1.0)]
    assert [res.results().bar_force_at(b, "N", x, 1) for b, x in at] == \
        [full.results().bar_force_at(b, "N", x, 2) for b, x in at]
    doc = json.loads(text)
    del doc["digest"]  # a text of an older build, read without its digest
    for t in doc["live_tendons"]:
        del t["profile"]
    old = m.resume_phasage(v.Concrete("ec2", 40.0), json.dumps(doc), rest)
    mid = [full.results().bar_force_at(b, "N", 0.5, 2) for b in bars]
    assert [old.results().bar_force_at(b, "N", 0.5, 1) for b in bars] == pytest.approx(mid, rel=2e-3)


BED = 5.0e7  # N/m2: a 1 m wide strip on a medium dense sand (50 MN/m3)


def on_the_bed(n, law, profile, bed, **kw):
    """N, Ty and Mz at POINTS and the settlement along the beam, just after transfer."""
    m, _, p, read = strand_beam(n, law, profile, bed=bed, days=None, **kw)
    r, h = p.results(), SPAN / n
    rev = kw.get("reverse", False)

    def dy(x):
        k = min(int(x / h), n - 1)
        xi = (x - k * h) / h
        return r.bar_disp_at(k + 1, "dy", 1.0 - xi if rev else xi, 0)

    forces = np.array([[read(x, what, 0) for what in ("N", "Ty", "Mz")] for x in POINTS])
    return forces, np.array([dy(x) for x in POINTS])


@pytest.mark.parametrize("law, profile, bed, kw, shear", [
    ("lineaire", straight, BED, {}, 1e-6),
    ("bilineaire", straight, BED, dict(reverse=True), 1e-6),
    # A strand force that varies along a bedded bar other than linearly
    # (a draped strand, or the losses the self weight's moments on a stepped
    # bed cost it) reaches the bed's solution as sub-pieces of a linear
    # flow: the shear reads up to 1e-5 of P apart.
    ("parabol", straight, (BED, 3.0 * BED, 7.0), {}, 2e-5),
    ("bilineaire", draped, BED, dict(reverse=True), 2e-5),
])
@pytest.mark.parametrize("n", [2, 4, 8])
def test_a_strand_beam_on_a_soil_bed_reads_the_same_however_it_is_cut(law, profile, bed, kw, shear, n):
    """The beam as a ground beam on a Winkler bed (its strand drawn bar by
    bar is one strand, released at once: no piece loses force to the others'
    release): just after transfer N, Ty, Mz and the settlement at 2 to 8 bars
    within 1e-6 of P (of the largest settlement) of the beam cut into 32 bars;
    on a uniform bed the self weight only settles the free beam, so the
    strand keeps its developed force and N = -f P (the pieces read 2 % of P
    apart before, each losing to the bending the later ones' release put into
    it through the bed)."""
    ref, ref_dy = on_the_bed(32, law, profile, bed, **kw)
    got, got_dy = on_the_bed(n, law, profile, bed, **kw)
    assert np.max(np.abs(got[:, [0, 2]] - ref[:, [0, 2]])) < 1e-6 * P
    assert np.max(np.abs(got[:, 1] - ref[:, 1])) < shear * P
    assert np.max(np.abs(got_dy - ref_dy)) < 1e-6 * np.max(np.abs(ref_dy))
    if not isinstance(bed, tuple):
        closed = [-P * fraction(law, min(x, SPAN - x)) for x in POINTS]
        assert got[:, 0] == pytest.approx(closed, abs=1e-6 * P)


@pytest.mark.parametrize("law, profile, n, kw", [
    ("lineaire", straight, 8, dict(mm=True)),
    ("parabol", straight, 2, dict(mm=True)),
    ("bilineaire", draped, 4, dict(mm=True, kernel="volterra")),
    ("lineaire", draped, 8, dict(shift=0.3)),
    ("lineaire", straight, 4, dict(mm=True, shift=0.1, later=True, kernel="kelvin_chain")),
])
def test_a_read_on_a_knot_of_the_strand_force_is_the_same_in_every_unit_and_placement(law, profile, n, kw):
    """The strand's force kinks where its transmission zone ends (the shear
    there jumps by about P e / l_bt) and where its loss is read (sixteenths
    of l_bt from the free end): a read on such a knot gives the side before
    it (as at a point load), not the side the rounding of the unit or of
    where the beam sits picks.  N, Mz and Ty on the knots, a hair (1e-10 of
    a bar) either side of them and off them, in N·mm or drawn 0.1 m to 0.3 m
    along X against the beam in N·m at the origin, at transfer and after the
    years (the shear at a zone's end was up to 0.7 P apart)."""
    h = SPAN / n
    knots = (0.05, 0.3, 0.6, LBT, 10.0, SPAN - LBT, SPAN - 0.35)
    points = [x + d * h for x in knots for d in (0.0, 1e-10, -1e-10)] + [0.33, 4.1, 7.3]
    *_, ref = strand_beam(n, law, profile, later=kw.get("later", False), kernel=kw.get("kernel", "one_shot"))
    *_, read = strand_beam(n, law, profile, **kw)
    for x in points:
        for what in ("N", "Mz", "Ty"):
            for case in (0, 1):
                assert read(x, what, case) == pytest.approx(ref(x, what, case), abs=1e-9 * P), (x, what, case)
    # A read a hair past a knot is the knot's own, the side before it.
    for x in knots:
        for case in (0, 1):
            assert read(x + 1e-10 * h, "Ty", case) == pytest.approx(read(x, "Ty", case), abs=1e-8 * P)


ZONE_POINTS = (0.05, 0.3, 0.33, 0.6, 0.625, 0.8, 1.25, 2.5, 7.3, 10.0, 19.2, 19.4, 19.7, 20.0)
ZONES = {}


@pytest.mark.parametrize("law, profile, kw", [
    ("lineaire", straight, {}),
    ("parabol", straight, dict(kernel="volterra")),
    ("bilineaire", draped, dict(reverse=True)),
    ("lineaire", straight, dict(later=True, kernel="volterra")),
    ("parabol", straight, dict(later=True, kernel="kelvin_chain", bench=True)),
])
@pytest.mark.parametrize("n, mm", [(2, False), (4, False), (8, False),
                                   (16, False), (8, True)])
def test_the_shear_inside_the_transmission_zones_reads_the_same_however_the_beam_is_cut(law, profile, kw, n, mm):
    """The strand's loss is read at places measured from its free ends; at a
    bar end or middle that is none of them it is taken from the places
    around it, so the loss, hence the slope of the strand's force, runs
    between the same places however the beam is cut.  N, Mz and Ty (a hair
    before each point, so that a node reads the side it reads inside a bar)
    in the zones, at their ends, at bar ends and along the span, at 2 to 16
    bars and in N·mm against 32 bars in N·m: within 1e-6 of P at transfer
    and 1e-4 after 10,000 days, one strand family or a later second one
    (the shear inside the zones was up to 3e-3 of P apart, the forces at
    transfer 4e-6)."""
    def values(bars, **more):
        *_, read = strand_beam(bars, law, profile, **kw, **more)
        return np.array([[[read(x, "N", c), read(x, "Mz", c), read(x - 1e-6, "Ty", c)] for x in ZONE_POINTS]
                         for c in (0, 1)])

    key = (law, profile.__name__, tuple(sorted(kw.items())))
    if key not in ZONES:
        ZONES[key] = values(32)
    ref, got = ZONES[key], values(n, mm=mm)
    assert np.max(np.abs(got[0] - ref[0])) < 1e-6 * P
    assert np.max(np.abs(got[1] - ref[1])) < 1e-4 * P


@pytest.mark.parametrize("n", [1, 2, 4])
def test_a_short_transmission_length_on_long_bars_reads_the_same_however_the_beam_is_cut(n):
    """A 0.05 m transmission length: a bar of 1.6 m or more would hold more
    than 256 of its loss grid's eighths, and the grid widens, by the
    strand's length between its free ends, not the bar's, so that it is the
    same on every bar.  N, Mz and Ty (a hair before each point) at 1, 2 and
    4 bars against 16 (grids of 0.08 m and 0.006 m before: the shear at
    transfer was 4e-6 of P apart)."""
    points = (0.03, 0.3, 2.5, 5.05, 7.3, 10.0, 15.3, 19.9)

    def values(bars):
        *_, read = strand_beam(bars, "lineaire", draped, l_bt=0.05)
        return np.array([[[read(x, "N", c), read(x, "Mz", c), read(x - 1e-6, "Ty", c)] for x in points]
                         for c in (0, 1)])

    ref, got = values(16), values(n)
    assert np.max(np.abs(got[0] - ref[0])) < 1e-6 * P
    assert np.max(np.abs(got[1] - ref[1])) < 1e-4 * P


def simpson(y, h):
    return h / 3.0 * (y[0] + y[-1] + 4.0 * y[1:-1:2].sum() + 2.0 * y[2:-1:2].sum())


def continuous_oracle(lo, hi, xs):
    """N and Mz of the two-span beam (supports at 0, SPAN, 2 SPAN) just after
    a straight strand (e = -0.55) from lo to hi is released at once, off the
    bench: its force is f P (no loss to its own release), N = -f P and
    Mz = f P e - R m with the pier's reaction R from the pier's deflection
    (the beam's own integral of M m / EI, exact on a grid through every kink)."""
    h = 0.005
    x = np.linspace(0.0, 2.0 * SPAN, int(round(2.0 * SPAN / h)) + 1)

    def force(x):
        inside = (x >= lo) & (x <= hi)
        return np.where(inside, P * np.array([fraction("lineaire", max(min(u - lo, hi - u), 0.0)) for u in x]), 0.0)

    def m(x):  # sagging moment of a unit upward force at the pier, on the two end supports
        return -0.5 * np.minimum(x, 2.0 * SPAN - x)

    e = straight(0.0)
    r = -simpson(force(x) * e * m(x), h) / simpson(m(x) ** 2, h)
    xs = np.asarray(xs)
    return np.stack([-force(xs), force(xs) * e + r * m(xs)], axis=1)


def continuous_beam(n, lo, hi, *, order="forward", flip=(), unit=1.0, save=False, drop=0.0, reach=False):
    """The two-span beam cut into n bars a span, the strand from lo to hi
    given one call per bar: in chain order, backwards, or shuffled; bars in
    `flip` drawn from their right end (their local y points down, so the
    strand's eccentricity flips sign); lengths in metres times `unit`
    (1000: N and mm); the second span's axis `drop` lower, on rigid offsets
    at its bars' ends, the strand at the same height (its eccentricity there
    `drop` smaller).  With `reach`, a bar gives a free end only where it lies
    within the transmission length of the bar's end (a bar the bond does not
    reach gives neither: fully bonded)."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=EC / unit**2), m.add_section(sx=A * unit**2, iz=I * unit**4)
    xs = [2.0 * SPAN * i / (2 * n) for i in range(2 * n + 1)]
    nodes = [m.add_node(x * unit, 0.0, 0.0) for x in xs]
    ends = [(i + 1, i) if i in flip else (i, i + 1) for i in range(2 * n)]
    low = dict(ecc_or=[0.0, -drop * unit, 0.0], ecc_ex=[0.0, -drop * unit, 0.0]) if drop else {}
    bars = [m.add_bar(nodes[a], nodes[b], sec, mat, **(low if i >= n else {})) for i, (a, b) in enumerate(ends)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[n], "dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    pieces = [i for i in range(2 * n) if xs[i] >= lo - 1e-9 and xs[i + 1] <= hi + 1e-9]
    if order == "backward":
        pieces.reverse()
    elif order != "forward":  # the positions along the strand, in the order written
        pieces = [pieces[k] for k in order]
    for k, i in enumerate(pieces):
        if save and k == len(pieces) // 2:
            tl.sauver("half")
        first, last = (xs[i + 1], xs[i]) if i in flip else (xs[i], xs[i + 1])
        e = (-1.0 if i in flip else 1.0) * (straight(0.0) + (drop if i >= n else 0.0)) * unit
        behind, beyond = (hi - first, last - lo) if i in flip else (first - lo, hi - last)
        ends = {}
        if not reach or behind < LBT:
            ends.update(origin_transfer=True, origin_offset=behind * unit)
        if not reach or beyond < LBT:
            ends.update(extremity_transfer=True, extremity_offset=beyond * unit)
        tl.prestress_losses(v.Tendon(bars[i], e, e, e, P), ap=AP * unit**2, ep=EP / unit**2, pretension="lineaire",
                            l_bt=LBT * unit, **ends)
    tl.etat("transfer")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl).results()
    h = SPAN / n

    def read(x):
        k = min(int(x / h), 2 * n - 1)
        xi = (x - k * h) / h
        if k in flip:
            return [r.bar_force_at(bars[k], "N", 1.0 - xi, 0), -r.bar_force_at(bars[k], "Mz", 1.0 - xi, 0) / unit]
        return [r.bar_force_at(bars[k], "N", xi, 0), r.bar_force_at(bars[k], "Mz", xi, 0) / unit]

    return read


SPANS_POINTS = (0.3, 0.45, 3.7, 10.0, 19.5, 19.9, 20.3, 25.0, 33.3, 39.7)


@pytest.mark.parametrize("lo, hi", [(0.0, 2.0 * SPAN), (0.0, SPAN)])
@pytest.mark.parametrize("n, kw", [
    (2, {}),
    (4, dict(order="backward")),
    (4, dict(flip=(1, 2, 5))),
    (2, dict(unit=1000.0, order="backward", flip=(0, 3))),
    (4, dict(reach=True)),
    (4, dict(reach=True, order="backward", flip=(0, 2, 7))),
])
def test_a_strand_over_a_continuous_beam_is_released_at_once(lo, hi, n, kw):
    """A continuous beam of two 20 m spans, its strand over both spans or the
    first alone (a free end at the pier's node: the second span's bars carry
    none), drawn bar by bar in chain order or backwards, some bars drawn from
    their far end, in N and m or N and mm: N and Mz just after transfer are
    those of the strand released at once on the indeterminate beam, within
    1e-6 of P (the pieces read 1.4 % of P apart before, each losing force to
    the pier reaction the others' release set up)."""
    read = continuous_beam(n, lo, hi, **kw)
    got = np.array([read(x) for x in SPANS_POINTS])
    assert np.max(np.abs(got - continuous_oracle(lo, hi, SPANS_POINTS))) < 1e-6 * P


# The pieces in any order are the chain they form, released at once: as
# when written from the end of theirs written first, bit for bit.
@pytest.mark.parametrize("order, same_as", [((2, 0, 1, 3), "forward"), ((1, 3, 0, 2), "backward"),
                                            ((3, 1, 2, 0), "backward"), ((0, 2, 3, 1), "forward")])
@pytest.mark.parametrize("kw", [{}, dict(flip=(1, 2), unit=1000.0), dict(reach=True, drop=0.1)])
def test_a_strand_given_in_any_order_is_one_strand(order, same_as, kw):
    got = np.array([continuous_beam(2, 0.0, 2.0 * SPAN, order=order, **kw)(x) for x in SPANS_POINTS])
    want = np.array([continuous_beam(2, 0.0, 2.0 * SPAN, order=same_as, **kw)(x) for x in SPANS_POINTS])
    assert np.array_equal(got, want)
    if "drop" not in kw:
        assert np.max(np.abs(got - continuous_oracle(0.0, 2.0 * SPAN, SPANS_POINTS))) < 1e-6 * P


def test_a_strand_over_a_step_in_the_axis_is_one_strand():
    """The second span's axis 0.1 m lower on rigid offsets, the strand at one
    height over both spans (its eccentricity from each bar's own axis): its
    pieces meet at the pier's node, so it is one strand released at once,
    keeping f P all along, and given forwards or backwards it reads the same
    (as two strands, the one released first read 3 % of P off)."""
    pts = [x for x in SPANS_POINTS]
    fwd = np.array([continuous_beam(2, 0.0, 2.0 * SPAN, drop=0.1)(x) for x in pts])
    bwd = np.array([continuous_beam(2, 0.0, 2.0 * SPAN, drop=0.1, order="backward", flip=(3,))(x) for x in pts])
    closed = continuous_oracle(0.0, 2.0 * SPAN, pts)[:, 0]
    assert np.max(np.abs(fwd[:, 0] - closed)) < 1e-9 * P
    assert np.max(np.abs(bwd - fwd)) < 1e-9 * P


@pytest.mark.parametrize("lo, hi", [(0.0, 2.0 * SPAN), (0.0, SPAN)])
@pytest.mark.parametrize("n, flip, order", [(2, (), "forward"), (4, (1, 2, 5), "backward")])
def test_a_strand_over_a_continuous_beam_turned_in_space(lo, hi, n, flip, order):
    """The two-span beam in a spatial model, along global Y from
    (500, -30, 12), its strand below the axis along local z, some bars drawn
    from their far end (their local y turned over, local z still up): N and
    My just after transfer are the plane beam's (My = -Mz: bending about
    local y), within 1e-9 of P."""
    m = v.Model("spatiale")
    mat, sec = m.add_material(E=EC), m.add_section(sx=A, iy=I, iz=I, ix=0.05)
    xs = [2.0 * SPAN * i / (2 * n) for i in range(2 * n + 1)]
    nodes = [m.add_node(500.0, -30.0 + x, 12.0) for x in xs]
    bars = [m.add_bar(nodes[b], nodes[a], sec, mat) if i in flip else m.add_bar(nodes[a], nodes[b], sec, mat)
            for i, (a, b) in enumerate(zip(range(2 * n), range(1, 2 * n + 1)))]
    m.support(nodes[0], "dx dy dz ry")
    m.support(nodes[n], "dx dz")
    m.support(nodes[-1], "dx dz")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    pieces = [i for i in range(2 * n) if xs[i] >= lo - 1e-9 and xs[i + 1] <= hi + 1e-9]
    for i in reversed(pieces) if order == "backward" else pieces:
        first, last = (xs[i + 1], xs[i]) if i in flip else (xs[i], xs[i + 1])
        e = straight(0.0)
        tl.prestress_losses(v.Tendon(bars[i], e, e, e, P, direction=(0.0, 1.0)), ap=AP, ep=EP,
                            pretension="lineaire", l_bt=LBT, origin_transfer=True,
                            origin_offset=hi - first if i in flip else first - lo, extremity_transfer=True,
                            extremity_offset=last - lo if i in flip else hi - last)
    tl.etat("transfer")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl).results()
    h = SPAN / n
    got = []
    for x in SPANS_POINTS:
        k = min(int(x / h), 2 * n - 1)
        xi = (x - k * h) / h
        xi = 1.0 - xi if k in flip else xi
        got.append([r.bar_force_at(bars[k], "N", xi, 0), -r.bar_force_at(bars[k], "My", xi, 0)])
    assert np.max(np.abs(np.array(got) - continuous_oracle(lo, hi, SPANS_POINTS))) < 1e-9 * P


def test_strands_that_are_not_one_are_released_one_after_the_other():
    """Two strands of the same inputs on the same bars, one below the axis and
    one above, are two strands.  Drawn bar by bar each in turn on a simply
    supported beam, the upper one's release costs the lower one force
    (sequential elastic loss), however the beam is cut.  Given alternating
    (lower, upper on each bar) on the two-span beam, no lower piece joins the
    upper piece of the bar before (the same inputs and distances at the node
    they share, but they do not meet there): the pieces gather into their
    two strands, released as when written strand by strand, bit for bit;
    with an empty load event between each two calls every piece is released
    on its own."""
    def two(n, spans, alternate, apart=False):
        m = v.Model("plane")
        mat, sec = m.add_material(E=EC), m.add_section(sx=A, iz=I)
        length, bars_n = spans * SPAN, spans * n
        nodes = [m.add_node(length * i / bars_n, 0.0, 0.0) for i in range(bars_n + 1)]
        bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(bars_n)]
        m.support(nodes[0], "dx dy")
        for s in range(1, spans + 1):
            m.support(nodes[s * n], "dy")
        tl = v.Timeline()
        tl.activate(bars, nodes)
        h = SPAN / n
        calls = [(i, e) for i in range(bars_n) for e in (-0.55, 0.55)] if alternate else \
            [(i, e) for e in (-0.55, 0.55) for i in range(bars_n)]
        for i, e in calls:
            if apart:
                tl.charg(v.PhaseLoads())
            tl.prestress_losses(v.Tendon(bars[i], e, e, e, P), ap=AP, ep=EP, pretension="lineaire", l_bt=LBT,
                                origin_transfer=True, origin_offset=i * h,
                                extremity_transfer=True, extremity_offset=length - (i + 1) * h)
        tl.etat("transfer")
        r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl).results()
        return np.array([[r.bar_force_at(b, what, x, 0) for what in ("N", "Mz")] for b in bars for x in (0.1, 0.5, 0.9)])

    # The upper strand's release at mid-span: the lower strand loses
    # K P (1/A - e^2/I), the upper strand nothing.
    closed = -(2.0 * P - K * P * (1.0 / A - 0.55**2 / I))
    for n in (2, 4):
        assert two(n, 1, False)[3 * n // 2, 0] == pytest.approx(closed, rel=1e-9)
    for n in (2, 4):
        got, apart = two(n, 2, True), two(n, 2, True, apart=True)
        assert np.array_equal(got, two(n, 2, False)), n
        assert np.max(np.abs(got - apart)) > 1e-4 * P, n


def test_a_save_point_between_the_pieces_of_one_strand_is_refused():
    """A run resumed from a save point half way along a strand would release
    its last pieces on their own: refused, naming the save point and bars;
    one after the whole strand is kept."""
    with pytest.raises(Exception) as e:
        continuous_beam(2, 0.0, 2.0 * SPAN, save=True)
    assert str(e.value) == (
        "phasage failed: phasage SAUVER 'half' lies between the pieces of the pre-tensioned strand that runs on bars "
        "2 and 3: a run resumed from it would release the strand's last pieces on their own (save before or after "
        "the whole strand)")


@pytest.mark.parametrize("split", [1, 2, 3])
def test_a_strand_whose_pieces_run_over_two_stages_is_one_strand(split):
    """The two-span beam's strand given bar by bar, its first pieces in one
    stage, the others in the next (a state between): the chain of stages and
    a variant branching after the first stage read, bit for bit, what the
    whole timeline in one run reads (the pieces of the second stage read
    2.8 % of P apart before, released as a strand of their own)."""
    n = 2
    m = v.Model("plane")
    mat, sec = m.add_material(E=EC), m.add_section(sx=A, iz=I)
    xs = [SPAN * i / n for i in range(2 * n + 1)]
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(2 * n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[n], "dy")
    m.support(nodes[-1], "dy")

    def pieces(tl, idx):
        for i in idx:
            tl.prestress_losses(v.Tendon(bars[i], -0.55, -0.55, -0.55, P), ap=AP, ep=EP, pretension="lineaire",
                                l_bt=LBT, origin_transfer=True, origin_offset=xs[i],
                                extremity_transfer=True, extremity_offset=2 * SPAN - xs[i + 1])

    def stage(idx, first):
        tl = v.Timeline()
        if first:
            tl.activate(bars, nodes)
        pieces(tl, idx)
        tl.etat("after" if first else "transfer")
        return tl

    concrete = v.Concrete("ec2", 40.0)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    pieces(tl, range(split))
    tl.etat("after")
    pieces(tl, range(split, 2 * n))
    tl.etat("transfer")
    whole = m.solve_phasage(concrete, 3.0, tl)
    chain = m.solve_phasage_chain(concrete, 3.0, [stage(range(split), True), stage(range(split, 2 * n), False)])
    branch, = m.solve_phasage_variants(concrete, 3.0, stage(range(split), True), [stage(range(split, 2 * n), False)])
    at = [(b, x, what) for b in bars for x in (0.0, 0.02, 0.5, 1.0) for what in ("N", "Mz")]
    ref = [whole.results().bar_force_at(b, what, x, 1) for b, x, what in at]
    assert [chain.results().bar_force_at(b, what, x, 1) for b, x, what in at] == ref
    assert [branch.results().bar_force_at(b, what, x, 1) for b, x, what in at] == ref


def families_in_three_planes(n, *, reverse=False, mm=False, dates=30):
    """The beam in space, its axis turned 0.3 rad from X towards Z, on two
    supports (neither bending plane held): two strand families on the bench
    (along local y and local z, different bond laws and l_bt), the slab's
    weight, a leaning bilinear family at day 45, a post-tensioned tendon
    with friction and draw-in along the whole beam at day 60, a family along
    z at day 73.5, then `dates` dates to 10,000 days with a last family
    stressed among them; N, My and Mz at transfer and after the years."""
    u = 1e3 if mm else 1.0
    m = v.Model("spatiale")
    mat = m.add_material(E=EC / u**2)
    sec = m.add_section(sx=A * u**2, iz=I * u**4, iy=0.05 * u**4, ix=0.02 * u**4)
    c, s = math.cos(0.3), math.sin(0.3)
    h = SPAN / n
    nodes = [m.add_node(i * h * c * u, 0.0, i * h * s * u) for i in range(n + 1)]
    bars = [m.add_bar(*((nodes[i + 1], nodes[i]) if reverse else (nodes[i], nodes[i + 1])), sec, mat)
            for i in range(n)]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    sy = -1.0 if reverse else 1.0  # a bar drawn backwards has its local y down, its local z unchanged

    def family(share, law, lbt, e, direction, on_bench=False, **words):
        for i, bar in enumerate(bars):
            first, last = ((i + 1) * h, i * h) if reverse else (i * h, (i + 1) * h)
            tendon = v.Tendon(bar, e * u, e * u, e * u, share * P, direction=(direction[0] * sy, direction[1]))
            tl.prestress_losses(tendon, ap=share * AP * u**2, ep=EP / u**2, relaxation="2", fpk=1.86e9 / u**2,
                                pretension=law, l_bt=lbt * u, origin_transfer=True,
                                origin_offset=(SPAN - first if reverse else first) * u, extremity_transfer=True,
                                extremity_offset=(last if reverse else SPAN - last) * u, on_bench=on_bench,
                                **{k: w * u if k == "bond_lg1" else w for k, w in words.items()})

    def drape(x):
        return -0.2 - 0.3 * x * (SPAN - x) / 100.0

    family(1.0, "lineaire", 0.8, -0.50, (1.0, 0.0), on_bench=True)
    family(0.4, "parabol", 0.6, 0.20, (0.0, 1.0), on_bench=True)
    tl.release_bench(bars)
    pl = v.PhaseLoads()
    for bar in bars:
        pl.bar_uniform(bar, wy=-W / u)
    tl.charg(pl)
    tl.etat("transfer")
    tl.date(45.0)
    family(0.3, "bilineaire", 1.0, 0.30, (0.6, -0.8), bond_lg1=0.35, bond_alpha=0.4)
    tl.date(60.0)
    for i, bar in enumerate(bars):  # jacked at the beam's origin
        x0, x1 = i * h, (i + 1) * h
        first, last = (x1, x0) if reverse else (x0, x1)
        tendon = v.Tendon(bar, drape(first) * sy * u, drape(x0 + h / 2) * sy * u, drape(last) * sy * u, 0.5 * P)
        tl.prestress_losses(tendon, ap=0.5 * AP * u**2, ep=EP / u**2, mu=0.19, k=0.001 / u,
                            alpha=0.12 * (x0 + h / 2) / SPAN, s=(x0 + h / 2) * u, delta=0.006 * u,
                            relaxation="2", fpk=1.86e9 / u**2, tendon_length=SPAN * u)
    tl.date(73.5)
    family(0.25, "lineaire", 1.2, -0.35, (0.0, 1.0))
    for k, date in enumerate(np.geomspace(100.0, 10000.0, dates)):
        tl.date(float(date))
        if k == dates // 3:
            family(0.2, "parabol", 0.5, 0.45, (1.0, 0.0))
    tl.etat("late")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel="kelvin_chain").results()
    out = []
    for x in (0.05, 0.33, 0.55, 0.9, 1.1, 2.5, 10.0, 13.0, 19.2, 19.45, 19.95):
        k = min(int(x / h), n - 1)
        xi = (x - k * h) / h
        xi = 1.0 - xi if reverse else xi
        out.append([[r.bar_force_at(bars[k], "N", xi, case), r.bar_force_at(bars[k], "My", xi, case) / u,
                     r.bar_force_at(bars[k], "Mz", xi, case) * sy / u] for case in (0, 1)])
    return np.array(out)


@pytest.fixture(scope="module")
def three_planes_in_4():
    """The 4-bar beam drawn forwards in m, solved once for the tests that
    compare against it (read-only, so that no test can change another's)."""
    out = families_in_three_planes(4)
    out.flags.writeable = False
    return out


@pytest.mark.parametrize("drawn", [dict(reverse=True), dict(mm=True), dict(reverse=True, mm=True)])
def test_the_kelvin_chain_keeps_families_in_three_planes_apart_however_the_beam_is_drawn(drawn, three_planes_in_4):
    """Strand families along local y, along local z and leaning, with
    different bond laws and transmission lengths, stressed on the bench,
    between the early dates and among the years, beside a post-tensioned
    tendon with friction: the Kelvin chain's units hold their force records
    per plane, so the beam drawn backwards (local y and the bending about z
    turned over) or in N and mm reads N, My and Mz after 10,000 days as
    drawn forwards in m, within 1e-9 of P; and it has crept (the years
    moved N by more than a twentieth)."""
    ref = three_planes_in_4
    got = families_in_three_planes(4, **drawn)
    assert np.max(np.abs(got - ref)) < 1e-9 * P
    mid = 6  # x = 10 m
    assert abs(ref[mid, 1, 0] - ref[mid, 0, 0]) > 0.05 * abs(ref[mid, 0, 0])


def test_the_tendon_beside_families_in_three_planes_reads_the_same_however_the_beam_is_cut(three_planes_in_4):
    """The same beam cut into 4 bars and into 32: the post-tensioned tendon
    reads its losses where the strands of every plane read theirs, also
    where a family stressed after it bonds into its bars, so N, My and Mz
    after 10,000 days agree within 1e-5 of P (the tendon read at its bars'
    ends and middle alone, N was 1.6 % of P off)."""
    assert np.max(np.abs(three_planes_in_4 - families_in_three_planes(32))) < 1e-5 * P
