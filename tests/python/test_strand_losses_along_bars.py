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
                mm=False, turn=None):
    """The beam cut into n bars (drawn from the far end with `reverse`),
    each holding the strand of the whole beam with its distances from the two
    cut ends, the beam's ends on rigid arms `arms` long along it, drawn from
    `shift` along X; transfer, then self weight, an etat, the years, an etat.
    With `later`, a slab's weight at day 30 and a second strand family (half
    the first, straight) stressed at day 90 come before the years; each of
    `families`, (date, share of P, eccentricity), is a straight family
    stressed at its date after them.  With `mm`, every length in mm (forces
    in N); with `turn`, the beam in a spatial model, its axis turned by that
    angle from X towards Z (Y still up)."""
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
    m.support(nodes[0], "dx dy" if turn is None else "dx dy dz rx ry")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    h = SPAN / n
    words = dict(bond_lg1=0.3 * u, bond_alpha=0.4) if law == "bilineaire" else {}
    # A bar drawn against the beam's way (reversed, or turned past a right
    # angle) has its local y pointing down.
    side = -1.0 if reverse != (c < 0.0) else 1.0

    def family(share, profile, on_bench):
        for i, bar in enumerate(bars):
            x0, x1 = i * h, (i + 1) * h
            first, last = (x1, x0) if reverse else (x0, x1)
            tendon = v.Tendon(bar, side * profile(first) * u, side * profile(x0 + h / 2) * u,
                              side * profile(last) * u, share * P)
            tl.prestress_losses(tendon, ap=share * AP * u**2, ep=EP / u**2, relaxation="2", fpk=1.86e9 / u**2,
                                pretension=law, l_bt=LBT * u,
                                origin_transfer=True, origin_offset=min(first, SPAN - first) * u,
                                extremity_transfer=True, extremity_offset=min(last, SPAN - last) * u,
                                on_bench=on_bench, **words)

    def weigh(w):
        pl = v.PhaseLoads()
        for bar in bars:
            pl.bar_uniform(bar, wy=-w / u)  # global components: down whichever way the bar is drawn
        tl.charg(pl)

    family(1.0, profile, bench)
    if bench:
        tl.release_bench(bars)
    if self_weight:
        weigh(W)
    tl.etat("transfer")
    if later:
        tl.date(30.0)
        weigh(0.7 * W)
        tl.date(90.0)
        family(0.5, lambda x: -0.45, False)
    for date, share, e in families:
        tl.date(date)
        family(share, lambda x, e=e: e, False)
    if save:
        tl.date(days / 10.0)
        tl.sauver("s")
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
                                origin_offset=min(first, SPAN - first) * u, extremity_transfer=True,
                                extremity_offset=min(last, SPAN - last) * u, on_bench=on_bench,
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


@pytest.mark.parametrize("drawn", [dict(reverse=True), dict(mm=True), dict(reverse=True, mm=True)])
def test_the_kelvin_chain_keeps_families_in_three_planes_apart_however_the_beam_is_drawn(drawn):
    """Strand families along local y, along local z and leaning, with
    different bond laws and transmission lengths, stressed on the bench,
    between the early dates and among the years, beside a post-tensioned
    tendon with friction: the Kelvin chain's units hold their force records
    per plane, so the beam drawn backwards (local y and the bending about z
    turned over) or in N and mm reads N, My and Mz after 10,000 days as
    drawn forwards in m, within 1e-9 of P; and it has crept (the years
    moved N by more than a twentieth)."""
    ref = families_in_three_planes(4)
    got = families_in_three_planes(4, **drawn)
    assert np.max(np.abs(got - ref)) < 1e-9 * P
    mid = 6  # x = 10 m
    assert abs(ref[mid, 1, 0] - ref[mid, 0, 0]) > 0.05 * abs(ref[mid, 0, 0])
