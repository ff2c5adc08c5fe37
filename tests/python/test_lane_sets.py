"""Lane placements that load only what is adverse: front abreast against every
set of lanes side by side (with the coefficient of its count), the
longitudinal modes against the worst single weighted lane, LM1 numbered onto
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


def subsets_abreast(il, loads, w, coef):
    """Every non-empty set of lanes side by side, each loaded lane's axles
    and udl times its weight and the coefficient of the set's size."""
    x, v = np.asarray(il.x), np.asarray(il.values)
    P, N = np_areas(x, v)
    hi, lo = -np.inf, np.inf
    for k in range(1, len(w) + 1):
        for lanes in itertools.combinations(range(len(w)), k):
            axles = [(o, p * w[i] * coef[k]) for i in lanes for o, p in loads[i][1]]
            cmax, cmin = np_pattern(x, v, axles, [], STEPS) if axles else (0.0, 0.0)
            U = sum(w[i] * coef[k] * loads[i][0] for i in lanes)
            hi, lo = max(hi, cmax + max(P * U, N * U)), min(lo, cmin + min(P * U, N * U))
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
        # LM1: a different load on each lane, every set of lanes.
        lm1 = il.lm1_worst_placement(cw, 1, w, STEPS, "front", degressivity=degressivity)
        want = subsets_abreast(il, cw.lm1_lane_loads(1), w, BC[degressivity])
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
            g = il.lm1_worst_placement(cw, 1, w, STEPS, mode)
            ws = [weighted(e, wk) for e, wk in zip(per, w)]
            want = (max(0.0, max(a for a, _ in ws)), min(0.0, min(b for _, b in ws)))
            np.testing.assert_allclose(g.extremes(), want, rtol=1e-12, atol=1e-9)
            assert g.lane_weights == w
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
    # The per-lane cumul in physical order stays available by name: lane 1 lands on the far side here.
    w0 = [vx.courbon_coefficient(girders, c, 3) for c in cw.lane_centres]
    assert -il.lm1_worst_placement(cw, 1, w0, lane_mode="cumul").min < got[3]
