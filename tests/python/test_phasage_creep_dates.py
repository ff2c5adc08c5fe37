"""Creep over a construction timeline does not depend on how many dates a
script writes: two 30 m spans cast apart and made continuous at 28 days carry,
at 10,000 days, the same pier moment after one date as after 300, under each
kernel; the volterra answer against an independent numpy solution of the
integral equation, one_shot against Dischinger's closed form.  Recorded states
keep one action per kind and stretch of a bar, so their size does not grow with
the number of increments before them."""
import json
import math

import numpy as np
import pytest

import vantelorix as v
import members
from worker_runs import stdout_by_worker_count

E, A, IZ, L, Q = 3.5e10, 0.9, 0.25, 30.0, -2.5e4
T_CAST, T_CLOSE, T_END = 7.0, 28.0, 10000.0
N_PER_SPAN = 6


def two_spans():
    m, nodes, bars, _, _ = members.beam(2 * L, 2 * N_PER_SPAN, dict(E=E, nu=0.2), dict(sx=A, iz=IZ),
                                        (0, N_PER_SPAN, 2 * N_PER_SPAN), "plane")
    return m, nodes, bars, [nodes[0], nodes[N_PER_SPAN], nodes[-1]]


def law():
    return v.Concrete("ec2", 40.0)


def timeline(bars, ends, dates):
    pl = v.PhaseLoads()
    for b in bars:
        pl.bar_uniform(b, wy=Q)
    tl = v.Timeline()
    tl.activate(bars, ends)
    tl.place_hinge(bars[N_PER_SPAN - 1], "extremity", rz=True)
    tl.charg(pl)
    tl.date(T_CLOSE)
    tl.close_hinge(bars[N_PER_SPAN - 1], "extremity")
    for d in dates:
        tl.date(d)
    tl.etat("end")
    return tl


def pier_ratio(kernel, dates):
    m, nodes, bars, ends = two_spans()
    r = m.solve_phasage(law(), T_CAST, timeline(bars, ends, dates), kernel=kernel).results()
    return r.bar_force_at(bars[N_PER_SPAN - 1], "Mz", 1.0, 0) / (Q * L * L / 8)


def log_dates(n):
    return list(np.geomspace(T_CLOSE + 1.0, T_END, n))


def volterra_oracle(c, n=4000):
    """M(t)/M_mono from M(t) + int_{t1}^t c(t, s) dM(s) = c(t, t_cast) - c(t1, t_cast), by the
    trapezoidal rule on a log grid in t - t1 (c = ratio * phi)."""
    t = T_CLOSE + np.concatenate([[0.0], np.geomspace(1e-4, T_END - T_CLOSE, n)])
    m = np.zeros_like(t)
    for k in range(1, len(t)):
        rhs = c(t[k], T_CAST) - c(T_CLOSE, T_CAST)
        # sum over the intervals before k of the trapezoid of c(t_k, s) dM
        dm = np.diff(m[:k])
        ck = np.array([c(t[k], s) for s in t[:k]])
        known = np.sum(0.5 * (ck[1:] + ck[:-1]) * dm[: k - 1]) if k > 1 else 0.0
        # M_k + known + 0.5 (c(t_k, t_{k-1}) + c(t_k, t_k)) (M_k - M_{k-1}) = rhs
        a = 0.5 * (ck[-1] + 0.0)
        m[k] = (rhs - known + a * m[k - 1]) / (1.0 + a)
    return m[-1]


@pytest.fixture(scope="module")
def ratios():
    out = {}
    for kernel in ("one_shot", "volterra", "kelvin_chain"):
        out[kernel] = (pier_ratio(kernel, [T_END]), pier_ratio(kernel, log_dates(300)))
    print("\npier moment at 10,000 days / monolithic -qL^2/8: kernel, one date, 300 dates")
    for k, (one, many) in out.items():
        print(f"  {k:13s} {one:.4f} {many:.4f}")
    return out


@pytest.mark.parametrize("kernel", ["one_shot", "volterra", "kelvin_chain"])
def test_one_date_equals_three_hundred(ratios, kernel):
    one, many = ratios[kernel]
    assert 0.3 < many < 1.0
    assert abs(one - many) < 0.01 * abs(many)


def test_kernels_against_independent_solutions(ratios):
    lw = law()
    ratio = 1.0 / 1.05

    def c(t, s):
        return ratio * lw.creep_coefficient(t, s)

    # Volterra: the integral equation, solved in numpy.
    ref = volterra_oracle(c)
    assert abs(ratios["volterra"][0] - ref) < 0.01 * ref
    # one_shot: Dischinger's rate of creep with phi counted from casting,
    # M / M_mono = 1 - exp(-(c(t) - c(t1))).
    dis = 1.0 - math.exp(-(c(T_END, T_CAST) - c(T_CLOSE, T_CAST)))
    assert abs(ratios["one_shot"][0] - dis) < 0.01 * dis
    # The Kelvin chain fits the same law: its answer is the volterra one.
    assert abs(ratios["kelvin_chain"][0] - ref) < 0.02 * ref


# Every concrete law (its strength), the two spans above crept to 100 years,
# cast alike (loaded at 7 days, made continuous at 28) or precast (placed and
# loaded at day 0 aged 2 and 730 days, made continuous at day 30).
STRENGTH = {"ec2": 40.0, "ceb90": 40.0, "fib2010": 40.0, "bhp1": 60.0, "ec2_bhp1": 60.0, "bpel91": 40.0,
            "aci_b3": 40.0, "bpel_bl": 40.0, "bhp2": 60.0, "ec2_bhp2": 60.0}
T_LONG = 36500.0
SPLITS = {"one date": [], "a date at 1,000": [1000.0], "a date at 3,650": [3650.0],
          "200 dates": list(np.geomspace(31.0, T_LONG, 200))[:-1]}


def long_share(code, precast, dates, kernel):
    """The pier moment at T_LONG as a share of -qL^2/8."""
    m, nodes, bars, ends = two_spans()
    pl = v.PhaseLoads()
    for b in bars:
        pl.bar_uniform(b, wy=Q)
    tl = v.Timeline()
    if precast:
        tl.activate(bars[:N_PER_SPAN], ends[:2], age=2.0)
        tl.activate(bars[N_PER_SPAN:], ends[2:], age=730.0)
    else:
        tl.activate(bars, ends)
    tl.place_hinge(bars[N_PER_SPAN - 1], "extremity", rz=True)
    tl.charg(pl)
    tl.date(30.0 if precast else T_CLOSE)
    tl.close_hinge(bars[N_PER_SPAN - 1], "extremity")
    for d in dates + [T_LONG]:
        tl.date(d)
    r = m.solve_phasage(v.Concrete(code, STRENGTH[code]), 0.0 if precast else T_CAST, tl, kernel=kernel).results()
    return r.bar_force_at(bars[N_PER_SPAN - 1], "Mz", 1.0, 0) / (Q * L * L / 8)


def long_share_oracle(code, precast, n=400):
    """The same by the trapezoidal rule on the law's own creep coefficient:
    the kink over the pier held from the closure t1, the two spans' creep
    averaged (equal spans), m(t) + int_{t1}^t c(t, s) dm(s) = c(t, t_l) -
    c(t1, t_l), c = ratio (phi_1 + phi_2) / 2 at each span's age."""
    law = v.Concrete(code, STRENGTH[code])
    ratio = law.creep_strain_ratio()
    ages, t_load, t_close = ((2.0, 730.0), 0.0, 30.0) if precast else ((0.0, 0.0), T_CAST, T_CLOSE)

    def c(t, s):
        return ratio * 0.5 * sum(law.creep_coefficient(t + a, s + a) for a in ages)

    t = t_close + np.concatenate([[0.0], np.geomspace(1e-3, T_LONG - t_close, n)])
    m = np.zeros_like(t)
    for k in range(1, len(t)):
        ck = np.array([c(t[k], s) for s in t[:k]])
        known = np.sum(0.5 * (ck[1:] + ck[:-1]) * np.diff(m[:k]))
        a = 0.5 * ck[-1]
        m[k] = (c(t[k], t_load) - c(t_close, t_load) - known + a * m[k - 1]) / (1.0 + a)
    return m[-1]


@pytest.mark.parametrize("precast", [False, True])
@pytest.mark.parametrize("code", list(STRENGTH))
def test_every_law_creeps_alike_however_its_dates_are_split(code, precast):
    """A date's changes creep within it as the law's young creep runs: under
    bhp1, whose creep of a load ten days on is 0.37 at any age, one date, a
    date at 1,000 or 3,650 added and 200 dates moved the pier moment by 3.4 %
    (changes creeping only from the sub-step after the one that made them)."""
    want = long_share_oracle(code, precast)
    for split, dates in SPLITS.items():
        got = long_share(code, precast, dates, "volterra")
        assert got == pytest.approx(want, rel=1.5e-3), split
    # The chain follows the law from 7 days on under aci_b3: a span loaded
    # at 2 days is refused there (the refusal is tested with the chain).
    if code == "aci_b3" and precast:
        return
    chain = {split: long_share(code, precast, dates, "kelvin_chain") for split, dates in SPLITS.items()}
    many = chain["200 dates"]
    for split, got in chain.items():
        assert got == pytest.approx(many, rel=1e-3), split
    assert many == pytest.approx(want, rel=1e-2)


# Splits of the century after the closure whose later dates find every
# loading settled (its creep coefficient moves by less than a sub-step's
# bound over the whole date).
def settled_splits(t_close):
    return {"one date": [], "a date at 20,500": [20500.0], "a date at 10,000": [10000.0],
            "a date at 30,000": [30000.0], "a date at 365": [365.0],
            "20 geometric dates": list(np.geomspace(t_close + 1.0, T_LONG, 20))[:-1]}


@pytest.mark.parametrize("precast", [False, True])
@pytest.mark.parametrize("code", ["bhp1", "bhp2", "ec2_bhp2", "ec2"])
def test_a_date_whose_loadings_have_settled_still_creeps_in_short_steps(code, precast):
    """The two spans made continuous and crept to a century: a date from
    20,500 or 30,000 days finds every load settled, yet the pier moment still
    grows over it from what each of its steps changes, creeping young.  As
    one step of 16,000 days it moved the pier moment of the spans cast alike
    by 0.5 % under bhp1; steps of up to a quarter of the time since loading
    left the precast spans (2 and 730 days old) 0.12 % off under bhp1 and
    0.11 % under ec2_bhp2 with a date added at 30,000 days."""
    want = long_share_oracle(code, precast, n=1600)
    for split, dates in settled_splits(30.0 if precast else T_CLOSE).items():
        got = long_share(code, precast, dates, "volterra")
        assert got == pytest.approx(want, rel=1e-3), split


def test_legacy_driver_does_not_depend_on_the_dates():
    """A bar clamped at both ends shrinks and creeps from 28 days: the axial
    restraint force at day 3000 is the same whether the driver is asked for
    one date or sixty."""
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=IZ)
    k = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(3)]
    m.add_bar(k[0], k[1], sec, mat)
    m.add_bar(k[1], k[2], sec, mat)
    m.support(k[0], "dx dy rz")
    m.support(k[2], "dx dy")
    m.load_case("held").nodal_force(k[1], fy=-1e3)
    one = m.solve_creep_phasing(law(), 28.0, [3000.0]).reaction(k[2], "dx", 0)
    many = m.solve_creep_phasing(law(), 28.0, list(np.geomspace(29.0, 3000.0, 60))).reaction(k[2], "dx", 59)
    assert abs(one) > 1e3
    assert abs(one - many) < 0.01 * abs(many)


def span_action_count(state):
    return sum(len(sb["actions"]) for sb in state.get("span_actions", []))


def test_recorded_states_do_not_carry_every_increment_before_them():
    """charg + date + etat per stage: the actions stored in the recorded states
    grow linearly with the number of stages."""
    m, nodes, bars, ends = two_spans()

    def stored(stages):
        tl = v.Timeline()
        tl.activate(bars, ends)
        for k in range(stages):
            pl = v.PhaseLoads()
            pl.bar_uniform(bars[k % len(bars)], wy=-1e3)
            tl.charg(pl)
            tl.date(T_CAST + 3.0 * (k + 1))
            tl.etat(f"s{k}")
        tl.sauver("end")
        snap = json.loads(m.solve_phasage(law(), T_CAST, tl).snapshot_json("end"))
        return sum(span_action_count(e["state"]) for e in snap["etats"])

    n20, n40 = stored(20), stored(40)
    assert n20 > 0
    assert n40 <= 2.3 * n20


# A deck cast span by span, a week apart, enough bars and dates for the
# hereditary kernels' tables, sums and Kelvin bank to be split across workers.
SPANS_BY_WORKERS = r"""
import vantelorix as v
m = v.Model("plane")
mat = m.add_material(3.5e10, nu=0.2)
sec = m.add_section(sx=0.9, iz=0.25)
per, spans = 30, 4
nodes = [m.add_node(1.0 * i, 0.0, 0.0) for i in range(per * spans + 1)]
bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(per * spans)]
for k in range(spans + 1):
    m.support(nodes[per * k], "dx dy" if k == 0 else "dy")
tl = v.Timeline()
for k in range(spans):
    span = bars[per * k:per * (k + 1)]
    tl.activate(span, [nodes[0], nodes[per]] if k == 0 else [nodes[per * (k + 1)]])
    pl = v.PhaseLoads()
    for b in span:
        pl.bar_uniform(b, wy=-2.5e4)
    tl.charg(pl)
    tl.date(28.0 + 7.0 * (k + 1))
tl.date(1000.0)
for kernel in ("volterra", "kelvin_chain"):
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl, kernel=kernel).results()
    print(kernel, [r.node_disp(n, "dy").hex() for n in nodes], [r.bar_force_at(b, "Mz", 0.5).hex() for b in bars])
"""


def test_hereditary_dates_do_not_depend_on_the_worker_count():
    outs = stdout_by_worker_count(SPANS_BY_WORKERS, (1, 8))
    assert outs[0] == outs[1] and outs[0].count("0x") > 0


def cast_span_by_span(code, kernel, first_dates):
    """Three 20 m spans of a continuous girder cast a week apart, each under
    its weight from the day it is cast (age 0), the last one followed by the
    `first_dates` after its casting and a date 10,000 days on: the pier
    moments then."""
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=IZ)
    per, spans = 4, 3
    nodes = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(per * spans + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(per * spans)]
    for k in range(spans + 1):
        m.support(nodes[per * k], "dx dy" if k == 0 else "dy")
    tl = v.Timeline()
    for k in range(spans):
        span = bars[per * k:per * (k + 1)]
        tl.activate(span, [nodes[0], nodes[per]] if k == 0 else [nodes[per * (k + 1)]])
        pl = v.PhaseLoads()
        for b in span:
            pl.bar_uniform(b, wy=Q)
        tl.charg(pl)
        if k + 1 < spans:
            tl.date(T_CLOSE + 7.0 * (k + 1))
    cast = T_CLOSE + 7.0 * (spans - 1)
    for d in first_dates + [T_END]:
        tl.date(cast + d)
    r = m.solve_phasage(v.Concrete(code, 40.0), T_CLOSE, tl, kernel=kernel).results()
    return np.array([r.bar_force_at(bars[per * k], "Mz", 0.0) for k in range(1, spans)])


@pytest.mark.parametrize("code, kernel", [("ceb90", "volterra"), ("fib2010", "one_shot")])
def test_a_long_date_after_a_casting_creeps_as_the_same_date_cut_short_at_its_start(code, kernel):
    """The creep of a load at age 0 rises steeply over its first hours: a date
    of 10,000 days there is cut as finely at its start as one of a day (its
    first sub-steps moved phi by up to 1.1 under ceb90, 0.6 under fib2010,
    and the pier moments by 2.9 % and 0.45 %)."""
    one = cast_span_by_span(code, kernel, [])
    cut = cast_span_by_span(code, kernel, [1e-4, 1e-3, 0.01, 0.1, 1.0])
    assert np.max(np.abs(one - cut) / np.abs(cut)) < 2e-4


# A portal frame pinned at its feet (8 m columns, a 24 m beam under a uniform
# load), its columns and beam of very different ages: the horizontal thrust
# redistributes as the two concretes creep apart (by -16 % to +8 % over 100
# years under ec2) and as the beam shrinks.
FH, FL, FE, FA, FI, FQ = 8.0, 24.0, 3.5e10, 0.8, 0.12, -3.0e4


def frame_thrust(code, beam_age, column_age, dates, kernel, scale=1.0):
    """The thrust at T_LONG, read as the column head moment over the height."""
    m = v.Model("plane")
    mat = m.add_material(E=FE * scale, nu=0.2)
    sec = m.add_section(sx=FA, iz=FI)
    pts = ([(0.0, FH * i / 4) for i in range(5)] + [(FL * i / 8, FH) for i in range(1, 9)]
           + [(FL, FH - FH * i / 4) for i in range(1, 5)])
    nodes = [m.add_node(x, y, 0.0) for x, y in pts]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    for n in (nodes[0], nodes[-1]):
        m.support(n, members.PIN["plane"])
    tl = v.Timeline()
    tl.activate(bars[:4] + bars[12:], [nodes[0], nodes[-1]], age=column_age)
    tl.activate(bars[4:12], [], age=beam_age)
    pl = v.PhaseLoads()
    for b in bars[4:12]:
        pl.bar_uniform(b, wy=FQ * scale)
    tl.charg(pl)
    for d in dates + [T_LONG]:
        tl.date(d)
    r = m.solve_phasage(v.Concrete(code, STRENGTH[code]), 0.0, tl, kernel=kernel).results()
    return abs(r.bar_force_at(bars[3], "Mz", 1.0, 0)) / FH / scale


def frame_thrust_oracle(code, beam_age, column_age, n=300):
    """Force method, the thrust H the redundant: the spread of the feet is
    sum over members of int J_m(t, s) d(spread_m(s)) minus the beam's free
    shrinkage times its length, and stays 0; J_m = 1 + ratio phi at the
    member's age, the integral by the trapezoidal rule in time."""
    law = v.Concrete(code, STRENGTH[code])
    ratio = law.creep_strain_ratio()
    ei, ea = FE * FI, FE * FA
    # (age, spread per unit thrust, spread of the load with no thrust): the
    # beam's end rotations under the load turn the columns.
    parts = [(beam_age, FL * FH ** 2 / ei + FL / ea, -FQ * 2 * FH * FL ** 3 / (24 * ei)),
             (column_age, 2 * FH ** 3 / (3 * ei), 0.0)]
    t = np.concatenate([[0.0], np.geomspace(1e-3, T_LONG, n)])
    spread = [[0.0] for _ in parts]                  # each member's elastic spread, 0 before the load
    h = 0.0
    for k in range(len(t)):
        num = FL * (law.shrinkage(t[k] + beam_age) - law.shrinkage(beam_age))
        den = 0.0
        for (age, f, load), p in zip(parts, spread):
            j = np.array([1.0 + ratio * law.creep_coefficient(t[k] + age, s + age) if s < t[k] else 1.0
                          for s in t[:k + 1]])
            # the load's jump at t[0] weighs J(t_k, t_0), each later interval the mean of its ends
            wts = np.concatenate([[j[0]], 0.5 * (j[1:] + j[:-1])])
            num -= np.dot(wts[:k], np.diff(p)) + wts[k] * (load - p[-1])
            den -= wts[k] * f
        h = num / den
        for (age, f, load), p in zip(parts, spread):
            p.append(load - h * f)
    return h


FRAME_SPLITS = {"one date": [], "a date at 3,650": [3650.0], "a first date at 0.01 day": [0.01],
                "200 dates": list(np.geomspace(1.0, T_LONG, 200))[:-1]}


@pytest.mark.parametrize("beam_age, column_age", [(3.0, 3000.0), (3000.0, 3.0)])
@pytest.mark.parametrize("code", ["bhp1", "ec2", "ec2_bhp2"])
def test_members_of_very_different_ages_share_a_redistribution(code, beam_age, column_age):
    """A sub-step's own creep is solved about one mean factor of the bars'
    ages: concretes 3 and 3,000 days old in one frame, however the dates are
    split, give the thrust of the integral equation, in N and m or kN and m."""
    want = frame_thrust_oracle(code, beam_age, column_age)
    for split, dates in FRAME_SPLITS.items():
        got = frame_thrust(code, beam_age, column_age, dates, "volterra")
        assert got == pytest.approx(want, rel=1e-3), split
    assert frame_thrust(code, beam_age, column_age, [], "volterra", scale=1e-3) == pytest.approx(
        frame_thrust(code, beam_age, column_age, [], "volterra"), rel=1e-9)
    chain = {split: frame_thrust(code, beam_age, column_age, dates, "kelvin_chain")
             for split, dates in FRAME_SPLITS.items()}
    for split, got in chain.items():
        assert got == pytest.approx(chain["200 dates"], rel=1e-3), split
    assert chain["200 dates"] == pytest.approx(want, rel=1e-2)
