"""Lane placements that load only what is adverse: front abreast against every
set of lanes side by side and every numbering of the lane loads on it (with
the coefficient of its count), the longitudinal modes against the worst lane
load on the worst weighted lane, LM1 numbered onto
the lanes by default (mirror girders of a symmetric deck alike), LM1 with the
EN class scheme equal to plain LM1.  Oracles: a numpy sweep of the line's own
ordinates and every subset or assignment tried in turn."""
import itertools

import numpy as np
import pytest

import vantelorix as vx
from test_influence_line import beam, np_areas, np_pattern
from test_traffic_lanes import best_assignment, weighted

STEPS = 150
BC = {None: {1: 1.0, 2: 1.0, 3: 1.0}, "equal": {1: 1.0, 2: 1.0, 3: 1.0}, "fasc61_b": {1: 1.2, 2: 1.1, 3: 0.95}}


@pytest.fixture(scope="module")
def lines():
    """A 20 m simple span (mid-span moment) and a two-span beam with a hinge
    (a moment with both signs, straight between its points), each under a
    carriageway of three lanes."""
    out = []
    m, ids, bars, _ = beam([20.0], per_span=20)
    out.append((m, bars, m.influence_line("bar_force", ids, load_comp=1, bar=bars[9], xi=1.0, force_comp="mz")))
    m, ids, bars, _ = beam([12.0, 16.0], per_span=12, hinges=(16.0,))
    out.append((m, bars, m.influence_line("bar_force", ids, load_comp=1, bar=bars[4], xi=0.5, force_comp="mz")))
    return out


def own_zones(P, N, products):
    """What the lanes' weighted uniform loads w_i udl_i add to the maximum
    and to the minimum, each lane's on the zones adverse for its own."""
    return sum(max(P * u, N * u) for u in products), sum(min(P * u, N * u) for u in products)


def tandem_sets(lanes, numbered, loads):
    """Every set of the placed lanes' axle systems: a lane with a udl of its own (an LM1 tandem lane) takes its
    axles or not, whatever its udl does; a lane without one takes them (off, it is a lane left unloaded)."""
    optional = [j for j, l in enumerate(numbered) if loads[l][0] != 0.0]
    for flags in itertools.product((False, True), repeat=len(optional)):
        off = {j for j, f in zip(optional, flags) if not f}
        yield [(i, l) for j, (i, l) in enumerate(zip(lanes, numbered)) if j not in off]


def subsets_abreast(il, loads, w, coef):
    """Every non-empty set of lanes side by side with every numbering of the
    lane loads onto it (each load on one lane at most), each loaded lane's
    udl and every set of the lanes' axles (tandem_sets) times its weight and
    the coefficient of the set's size, each lane's udl on the zones adverse
    for its own."""
    x, v = np.asarray(il.x), np.asarray(il.values)
    P, N = np_areas(x, v)
    hi, lo = -np.inf, np.inf
    for k in range(1, len(w) + 1):
        for lanes in itertools.combinations(range(len(w)), k):
            for numbered in itertools.permutations(range(len(loads)), k):
                umax, umin = own_zones(P, N, [w[i] * coef[k] * loads[l][0] for i, l in zip(lanes, numbered)])
                for carried in tandem_sets(lanes, numbered, loads):
                    axles = [(o, p * w[i] * coef[k]) for i, l in carried for o, p in loads[l][1]]
                    cmax, cmin = np_pattern(x, v, axles, [], STEPS) if axles else (0.0, 0.0)
                    hi, lo = max(hi, cmax + umax), min(lo, cmin + umin)
    return hi, lo


@pytest.mark.parametrize("degressivity", [None, "equal", "fasc61_b"])
@pytest.mark.parametrize("w", [[0.6, 0.2, -0.3], [-0.5, 1.0, 0.4]])
def test_front_abreast_loads_the_lanes_adverse_to_each_extreme(lines, w, degressivity):
    bc = [(o, 9.81 * p) for o, p in vx.bc_convoy()[0]]
    for m, bars, il in lines:
        cw = m.add_carriageway(bars, 9.5)
        g = il.worst_placement(cw, 0.0, bc, weights=w, steps=STEPS, lane_mode="front", degressivity=degressivity)
        want = subsets_abreast(il, [(0.0, bc)] * 3, w, BC[degressivity])
        np.testing.assert_allclose(g.extremes(), want, rtol=1e-12, atol=1e-9)
        # LM1: a different load on each lane, every set of lanes and every numbering of the loads on it, so
        # that the mirrored weights give the same extremes.
        want = subsets_abreast(il, cw.lm1_lane_loads(1), w, BC[degressivity])
        for weights in (w, w[::-1]):
            lm1 = il.lm1_worst_placement(cw, 1, weights, STEPS, "front", degressivity=degressivity)
            np.testing.assert_allclose(lm1.extremes(), want, rtol=1e-12, atol=1e-9)


def test_front_abreast_leaves_the_relieving_lane_off():
    """A 20 m span, an edge girder's weights [0.6, 0.2, -0.3]: Bc on lanes 1
    and 2 only governs, 1.6 times the three trucks abreast."""
    m, ids, bars, _ = beam([20.0], per_span=40)
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[19], xi=1.0, force_comp="Mz")
    bc = vx.bc_convoy()[0]
    g = il.worst_placement(m.add_carriageway(bars, 9.5), 0.0, bc, weights=[0.6, 0.2, -0.3], lane_mode="front")
    two = il.pattern_extreme([(o, p * wk) for wk in (0.6, 0.2) for o, p in bc], [])
    three = il.pattern_extreme([(o, p * wk) for wk in (0.6, 0.2, -0.3) for o, p in bc], [])
    assert g.min == two[1] and g.min == pytest.approx(1.6 * three[1], rel=1e-12)


@pytest.mark.parametrize("mode", ["longitudinal", "distributed_longitudinal"])
def test_longitudinal_modes_weigh_the_worst_single_lane(lines, mode):
    for m, bars, il in lines:
        cw = m.add_carriageway(bars, 9.5)
        x, v = np.asarray(il.x), np.asarray(il.values)
        P, N = np_areas(x, v)
        loads = cw.lm1_lane_loads(1)
        per = []
        for udl, axles in loads:
            cmax, cmin = np_pattern(x, v, axles, [], STEPS)
            per.append((udl * P + cmax, udl * N + cmin))
        for w in ([0.6, 0.2, -0.3], [-1.0, 0.1, 0.5]):
            # One lane loaded: any lane's load on any lane position (lane 1 where it does most harm).
            ws = [weighted(e, wk) for e in per for wk in w]
            want = (max(0.0, max(a for a, _ in ws)), min(0.0, min(b for _, b in ws)))
            for weights in (w, w[::-1]):
                g = il.lm1_worst_placement(cw, 1, weights, STEPS, mode)
                np.testing.assert_allclose(g.extremes(), want, rtol=1e-12, atol=1e-9)
                assert g.lane_weights == weights
            # A relieving lane alone, weighted, is the other extreme.
            one = il.worst_placement(cw, 0.0, loads[0][1], weights=w, steps=STEPS, lane_mode=mode)
            assert one.max > 0.0 and one.min < 0.0


@pytest.mark.parametrize("cls", [1, 2, 4])
def test_lm1_with_the_en_class_scheme_is_plain_lm1(lines, cls):
    for m, bars, il in lines:
        cw = m.add_carriageway(bars, 9.5)
        for mode in (None, "cumul", "numbering"):
            for w in (None, [0.6, 0.2, -0.3]):
                plain = il.lm1_worst_placement(cw, cls, w, STEPS, mode)
                en = il.lm1_worst_placement(cw, cls, w, STEPS, mode, "en_class")
                assert en.extremes() == plain.extremes() and en.lane_weights == plain.lane_weights


def test_mirror_girders_of_a_symmetric_deck_get_equal_lm1():
    """A 9 m carriageway (lanes at -3, 0, 3 m) on girders at -4.5, -1.5, 1.5
    and 4.5 m, 30 m span, class 1, Courbon weights: by default the lane loads
    are numbered where they do most harm, so the two edge girders agree, with
    each other and with every assignment of the numbered loads."""
    L = 30.0
    m, ids, bars, _ = beam([L], per_span=30)
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[14], xi=1.0, force_comp="Mz")
    cw = m.add_carriageway(bars, 9.0)
    girders = [-4.5, -1.5, 1.5, 4.5]
    x, v = np.asarray(il.x), -np.asarray(il.values)  # gravity loads: the sagging moment is -min
    P, N = np_areas(x, v)
    per = []
    for udl, axles in cw.lm1_lane_loads(1):
        cmax, cmin = np_pattern(x, v, axles, [], 1000)
        per.append((udl * P + cmax, udl * N + cmin))
    got = {}
    for k in (0, 3):
        w = [vx.courbon_coefficient(girders, c, k) for c in cw.lane_centres]
        g = il.lm1_worst_placement(cw, 1, w)
        gain = [[max(0.0, weighted(e, wk)[0]) for wk in w] for e in per]
        assert -g.min == pytest.approx(best_assignment(gain, True)[0], rel=1e-12)
        got[k] = -g.min
    assert got[0] == pytest.approx(got[3], rel=1e-13)
    assert got[0] == pytest.approx(5019.75, rel=1e-10)
    # The cumul of the numbered lanes is their numbering; the per-lane cumul in physical order goes through the
    # generic route, where lane 1 lands on the far side here.
    w0 = [vx.courbon_coefficient(girders, c, 3) for c in cw.lane_centres]
    assert -il.lm1_worst_placement(cw, 1, w0, lane_mode="cumul").min == pytest.approx(got[3], rel=1e-13)
    physical = il.worst_placement_per_lane(cw, cw.lm1_lane_loads(1), w0)
    assert -physical.min == pytest.approx(sum(max(0.0, weighted(e, wk)[0]) for e, wk in zip(per, w0)), rel=1e-12)
    assert -physical.min < got[3] - 100.0


# ---- 2, 4 and 5 lanes, every sign of weight, against every set of lanes ---------

def own_sweep(x, v, axles):
    """(max, min) of point axles over every position, exact: the effect is
    linear between the positions that put an axle on a node of the line (0
    off the line), so those and the ends of the sweep are all it needs."""
    offs = [o for o, _ in axles]
    r = np.concatenate([x - o for o in offs] + [[x[0] - max(offs + [0.0]), x[-1] - min(offs + [0.0])]])
    e = sum(p * np.where((r + o < x[0]) | (r + o > x[-1]), 0.0, np.interp(r + o, x, v)) for o, p in axles)
    return e.max(), e.min()


def own_sets(il, udl, axles, w, coef, abreast):
    """Every set of lanes, the empty one included, with the coefficient of its
    size: side by side at one position (abreast) or each lane at its own worst
    position; each lane's udl on the area of the sign that serves each bound."""
    x, v = np.asarray(il.x), np.asarray(il.values)
    seg = np.diff(x) * (v[1:] + v[:-1]) / 2  # no sign change inside a segment on these lines
    P, N = seg[seg > 0].sum(), seg[seg < 0].sum()
    one = own_sweep(x, v, axles)
    hi = lo = 0.0
    for k in range(1, len(w) + 1):
        for lanes in itertools.combinations(range(len(w)), k):
            ws = [w[i] * coef[k] for i in lanes]
            if abreast:
                cmax, cmin = own_sweep(x, v, [(o, p * sum(ws)) for o, p in axles])
                umax, umin = own_zones(P, N, [udl * wk for wk in ws])
                hi, lo = max(hi, cmax + umax), min(lo, cmin + umin)
            else:
                each = [weighted((one[0] + max(P * udl, N * udl), one[1] + min(P * udl, N * udl)), wk) for wk in ws]
                hi, lo = max(hi, sum(a for a, _ in each)), min(lo, sum(b for _, b in each))
    return hi, lo


F61B = {k: c for k, c in enumerate([None, 1.2, 1.1, 0.95, 0.8, 0.7])}
UNIT = {k: 1.0 for k in range(6)}


@pytest.mark.parametrize("width, w", [
    (6.0, [-0.6, -0.4]),
    (12.0, [0.6, 0.0, -0.3, 0.0]),
    (12.0, [-0.4, -0.3, -0.2, -0.1]),
    (15.0, [0.6, 0.3, 0.0, -0.1, -0.5]),
    (15.0, [0.4, 0.3, 0.2, 0.1, 0.05]),
])
@pytest.mark.parametrize("udl, tonnes", [(0.0, vx.bt_tandem()[0]), (-12.0, vx.bc_convoy()[0])])
def test_lane_modes_against_every_set_of_lanes(width, w, udl, tonnes):
    """Bt, and Bc under an upward udl (each bound from its own area), on 2, 4
    and 5 lanes with weights all negative or mixed with zeros: front abreast,
    longitudinal and cumul, with and without the bc coefficients."""
    m, ids, bars, _ = beam([12.0, 16.0], per_span=12, hinges=(16.0,))
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[4], xi=1.0, force_comp="mz")
    cw = m.add_carriageway(bars, width)
    axles = [(o, 9.81 * p) for o, p in tonnes]
    for degressivity, coef in ((None, UNIT), ("fasc61_b", F61B)):
        for mode in ("front", "longitudinal", "cumul"):
            g = il.worst_placement(cw, udl, axles, weights=w, lane_mode=mode, degressivity=degressivity)
            if mode == "longitudinal":
                want = max([0.0] + [own_sets(il, udl, axles, [wk], coef, False)[0] for wk in w]), \
                    min([0.0] + [own_sets(il, udl, axles, [wk], coef, False)[1] for wk in w])
            else:
                want = own_sets(il, udl, axles, w, coef, mode == "front")
            np.testing.assert_allclose(g.extremes(), want, rtol=1e-12, atol=1e-9, err_msg=f"{mode} {degressivity}")


@pytest.mark.parametrize("width, girders", [(15.0, [-7.0, -4.0, -0.5, 2.0, 5.0, 7.5]), (18.5, [-8.0, -4.0, 0.0, 3.0, 9.0])])
def test_lm1_default_numbering_against_every_numbering(width, girders):
    """5 and 6 lanes on girders set off the axis: for every girder, the
    default LM1 placement equals the best of every way to put the lane loads
    (each on at most one lane, any left off) on the lanes."""
    m, ids, bars, _ = beam([12.0, 16.0], per_span=12, hinges=(16.0,))
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[11], xi=1.0, force_comp="mz")
    cw = m.add_carriageway(bars, width)
    x, v = np.asarray(il.x), np.asarray(il.values)
    seg = np.diff(x) * (v[1:] + v[:-1]) / 2
    P, N = seg[seg > 0].sum(), seg[seg < 0].sum()
    per = []
    for udl, axles in cw.lm1_lane_loads(2):
        cmax, cmin = own_sweep(x, v, axles) if axles else (0.0, 0.0)
        per.append((cmax + udl * P, cmin + udl * N))
    n = cw.lane_count
    for k in range(len(girders)):
        w = [vx.courbon_coefficient(girders, c, k) for c in cw.lane_centres]
        hi = lo = 0.0
        for j in range(1, n + 1):
            for loads in itertools.combinations(range(n), j):
                for lanes in itertools.permutations(range(n), j):
                    each = [weighted(per[i], w[p]) for i, p in zip(loads, lanes)]
                    hi, lo = max(hi, sum(a for a, _ in each)), min(lo, sum(b for _, b in each))
        np.testing.assert_allclose(il.lm1_worst_placement(cw, 2, w).extremes(), (hi, lo), rtol=1e-12)


def own_per_lane(il, loads):
    """(max, min) of each (udl, axles) lane load alone on the line: its udl on the areas of matching sign plus
    the sweep of its axles."""
    x, v = np.asarray(il.x), np.asarray(il.values)
    P, N = np_areas(x, v)
    return [(udl * P + c[0], udl * N + c[1]) for udl, axles in loads
            for c in [np_pattern(x, v, axles, [], STEPS) if axles else (0.0, 0.0)]]


@pytest.mark.parametrize("mode", ["front", "longitudinal", "numbering"])
def test_lm1_lanes_go_where_they_do_most_harm_in_every_lane_mode(lines, mode):
    """A 14 m carriageway (4 lanes), weights falling across it to a relieving
    edge lane and their mirror: every lane mode that places the lane loads
    gives the best of every numbering of them, the same for both."""
    w = [0.62, 0.3, 0.08, -0.1]
    for m, bars, il in lines:
        cw = m.add_carriageway(bars, 14.0)
        loads = cw.lm1_lane_loads(1)
        per = own_per_lane(il, loads)
        if mode == "front":
            want = subsets_abreast(il, loads, w, UNIT)
        elif mode == "longitudinal":
            ws = [weighted(e, wk) for e in per for wk in w]
            want = (max(0.0, max(a for a, _ in ws)), min(0.0, min(b for _, b in ws)))
        else:
            want = (best_assignment([[max(0.0, weighted(e, wk)[0]) for wk in w] for e in per], True)[0],
                    best_assignment([[min(0.0, weighted(e, wk)[1]) for wk in w] for e in per], False)[0])
        for weights in (w, w[::-1]):
            g = il.lm1_worst_placement(cw, 1, weights, STEPS, mode)
            np.testing.assert_allclose(g.extremes(), want, rtol=1e-12, atol=1e-9, err_msg=str(weights))


@pytest.mark.parametrize("mode, degressivity", [("cumul", None), ("voie_cumul", "fasc61_b")])
def test_lm1_cumul_is_the_cumul_of_the_lanes_numbered_where_they_do_most_harm(lines, mode, degressivity):
    """A 14 m carriageway (4 lanes), weights falling across it to a relieving
    edge lane and their mirror: the per-lane cumul of LM1 is the best over
    every numbering of the four lane loads onto the four lanes (and over every
    count of loaded files with its coefficient), the same both ways; the
    per-lane sum in the order given stays with worst_placement_per_lane."""
    w = [0.62, 0.3, 0.08, -0.1]
    coef = {None: [1.0] * 4, "fasc61_b": [1.2, 1.1, 0.95, 0.8]}[degressivity]
    for m, bars, il in lines:
        cw = m.add_carriageway(bars, 14.0)
        loads = cw.lm1_lane_loads(1)
        per = own_per_lane(il, loads)
        hi, lo = 0.0, 0.0
        for k in range(1, 5):  # k files loaded at most, each at the coefficient of k
            for order in itertools.permutations(range(4)):
                for lanes in itertools.combinations(range(4), k):
                    each = [weighted(per[order[i]], coef[k - 1] * w[i]) for i in lanes]
                    hi = max(hi, sum(max(0.0, a) for a, _ in each))
                    lo = min(lo, sum(min(0.0, b) for _, b in each))
        for weights in (w, w[::-1]):
            g = il.lm1_worst_placement(cw, 1, weights, STEPS, mode, degressivity)
            np.testing.assert_allclose(g.extremes(), (hi, lo), rtol=1e-12, atol=1e-9, err_msg=str(weights))
        if degressivity is None:  # lane 1 on the first lane: one of the two orders is not the worst
            own = [il.worst_placement_per_lane(cw, loads, weights, STEPS) for weights in (w, w[::-1])]
            for g, weights in zip(own, (w, w[::-1])):
                want = (sum(max(0.0, weighted(e, wk)[0]) for e, wk in zip(per, weights)),
                        sum(min(0.0, weighted(e, wk)[1]) for e, wk in zip(per, weights)))
                np.testing.assert_allclose(g.extremes(), want, rtol=1e-12, atol=1e-9)
            assert max(g.min for g in own) > lo + 1.0 or min(g.max for g in own) < hi - 1.0


# Fascicule 61 coefficients of class 1 per count of loaded files (5 or more share the last).
F61 = {None: [1.0] * 5, "fasc61_a": [1.0, 1.0, 0.9, 0.75, 0.7], "fasc61_b": [1.2, 1.1, 0.95, 0.8, 0.7]}


@pytest.mark.parametrize("width, w, degressivity", [
    (18.0, [-0.4, -0.4, -0.4, 0.1, 0.1, 0.1], "fasc61_a"),
    (21.0, [0.5, 0.5, 0.2, 0.2, -0.1, -0.1, 0.5], "fasc61_b"),
    (24.0, [0.9, -0.3, 0.4, 0.4, 0.1, -0.3, 0.9, 0.0], None),
])
def test_lm1_front_abreast_on_many_lanes_of_repeated_weights(lines, width, w, degressivity):
    """6 to 8 lanes, weights repeated and of both signs, with and without a
    degressivity: front abreast against every numbering of the three tandem
    lanes onto the lanes (or off) and every set of the other lanes loaded with
    the uniform load of lanes 4 on, each set with the coefficient of its count,
    each lane's udl on its own adverse zones; the mirrored weights alike."""
    coef = lambda k: F61[degressivity][min(k, 5) - 1]
    for m, bars, il in lines:
        cw = m.add_carriageway(bars, width)
        n, loads = cw.lane_count, cw.lm1_lane_loads(1)
        assert n == len(w) and all(not axles for _, axles in loads[3:])
        x, v = np.asarray(il.x), np.asarray(il.values)
        P, N = np_areas(x, v)
        hi, lo = -np.inf, np.inf
        for j in range(4):
            for tandems in itertools.permutations(range(3), j):
                for lanes in itertools.permutations(range(n), j):
                    axles = [(o, p * w[i]) for i, t in zip(lanes, tandems) for o, p in loads[t][1]]
                    cmax, cmin = np_pattern(x, v, axles, [], STEPS) if axles else (0.0, 0.0)
                    u = [w[i] * loads[t][0] for i, t in zip(lanes, tandems)]
                    rest = [i for i in range(n) if i not in lanes]
                    for r in range(min(n - 3, len(rest)) + 1):
                        for others in itertools.combinations(rest, r):
                            if j + r == 0:
                                continue
                            umax, umin = own_zones(P, N, u + [loads[3][0] * w[i] for i in others])
                            c = coef(j + r)
                            hi = max(hi, c * (cmax + umax))
                            lo = min(lo, c * (cmin + umin))
        for weights in (w, w[::-1]):
            g = il.lm1_worst_placement(cw, 1, weights, STEPS, "front", degressivity)
            np.testing.assert_allclose(g.extremes(), (hi, lo), rtol=1e-12, atol=1e-9, err_msg=str(weights))


@pytest.mark.parametrize("bar", [12, 16])
def test_front_abreast_of_one_load_on_weights_of_both_signs_with_a_degressivity(bar):
    """Bt and an upward udl on three lanes weighing [0.6, 0.25, -0.4] (and the
    mirror), the bc coefficients: two files can govern on the lanes of
    largest and of most negative weight (neither the two largest nor the two
    smallest weights), each lane's udl on its own adverse zones."""
    m, ids, bars, _ = beam([12.0, 16.0], per_span=12, hinges=(16.0,))
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[bar], xi=1.0, force_comp="mz")
    cw = m.add_carriageway(bars, 9.0)
    axles = [(o, 9.81 * p) for o, p in vx.bt_tandem()[0]]
    for w in ([0.6, 0.25, -0.4], [-0.4, 0.25, 0.6]):
        g = il.worst_placement(cw, -20.0, axles, weights=w, lane_mode="front", degressivity="fasc61_b")
        np.testing.assert_allclose(g.extremes(), own_sets(il, -20.0, axles, w, F61B, True), rtol=1e-12, atol=1e-9)


@pytest.fixture(scope="module")
def three_spans():
    """A girder over spans of 30, 40 and 30 m in 3 m bars and the 10.5 m
    carriageway above it (three lanes); the moment lines over pier 1 and at
    mid-spans 1 and 2 (curved: the girder is continuous)."""
    m, ids, bars, _ = beam([30.0, 40.0, 30.0], per_span=10)
    lines = {name: m.influence_line("bar_force", ids, load_comp=1, bar=bars[b], xi=1.0, force_comp="Mz")
             for name, b in (("pier 1", 9), ("mid-span 1", 4), ("mid-span 2", 14))}
    return m.add_carriageway(bars, 10.5), lines


@pytest.mark.parametrize("effect", ["pier 1", "mid-span 1", "mid-span 2"])
def test_lm1_front_abreast_on_an_edge_girder_against_every_lane_set(three_spans, effect):
    """Four girders 3 m apart, the edge girder's Courbon weights [0.6, 0.25,
    -0.1] and their mirror, LM1 downwards: front abreast equals the best of
    every set of lanes with every numbering of the lane loads on it and every
    set of their tandems, side by side (swept by pattern_extreme), each lane's
    udl on the zones adverse for its own weight (areas from udl_extreme)
    whatever its tandem does (a lane's udl had been applied only with its
    tandem: the pier's minimum -809.4 against -824.8).  Over the pier the
    relieving lane's udl on the zones of the other sign governs: the sets
    whose udls all take one area fall 16 % short."""
    cw, lines = three_spans
    il = lines[effect]
    courbon = [vx.courbon_coefficient([-4.5, -1.5, 1.5, 4.5], c, 0) for c in cw.lane_centres]
    assert courbon == pytest.approx([0.6, 0.25, -0.1], abs=1e-12)
    loads = cw.lm1_lane_loads(1)
    P, N = il.udl_extreme(1.0)
    for w in ([-c for c in courbon], [-c for c in courbon[::-1]]):  # the unit load acts upwards
        hi, lo, one_area = -np.inf, np.inf, (-np.inf, np.inf)
        for k in (1, 2, 3):
            for lanes in itertools.permutations(range(3), k):
                for numbered in itertools.permutations(range(3), k):
                    u = [w[i] * loads[l][0] for i, l in zip(lanes, numbered)]
                    umax, umin = own_zones(P, N, u)
                    U = sum(u)
                    for carried in tandem_sets(lanes, numbered, loads):
                        axles = [(o, p * w[i]) for i, l in carried for o, p in loads[l][1]]
                        cmax, cmin = il.pattern_extreme(axles, [], STEPS) if axles else (0.0, 0.0)
                        hi, lo = max(hi, cmax + umax), min(lo, cmin + umin)
                        one_area = (max(one_area[0], cmax + max(P * U, N * U)),
                                    min(one_area[1], cmin + min(P * U, N * U)))
        g = il.lm1_worst_placement(cw, 1, w, STEPS, "front")
        np.testing.assert_allclose(g.extremes(), (hi, lo), rtol=1e-12, atol=1e-9)
        if effect == "pier 1":
            assert hi > 1.19 * one_area[0]
