"""Road traffic on influence lines: carriageways and their lanes, the EN road
load models on one lane, the lane placements against a numpy brute force
(per-lane sweeps, then cumul, longitudinal, numbering over every partial
assignment, front abreast, EN notional-lane numbering), hand sums on a simple
span, LM3 with its accompanying frequent LM1, the refusal texts and the
parsers, and identity across worker counts."""
import itertools

import numpy as np
import pytest

import vantelorix as vx
from test_influence_line import beam, np_areas, np_pattern
from worker_runs import stdout_by_worker_count


L = 20.0


@pytest.fixture(scope="module")
def mid():
    """The mid-span moment line of a 20 m simple span (negative, peak -5 at 10 m)."""
    m, ids, bars, _ = beam([L], per_span=20)
    return m, bars, m.influence_line("bar_force", ids, load_comp=1, bar=bars[9], xi=1.0, force_comp="mz")


@pytest.fixture(scope="module")
def lines():
    """Lines with both signs, straight between their points: moments and a
    reaction of a random three-span beam with two hinges in its middle span."""
    rng = np.random.default_rng(5)
    xs = np.concatenate(([0.0], np.cumsum(rng.uniform(0.4, 1.6, 36))))
    m, ids, bars, sup = beam([xs[12], xs[24] - xs[12], xs[-1] - xs[24]], xs=list(xs), hinges=(xs[15], xs[21]))
    out = [m.influence_line("bar_force", ids, load_comp=1, bar=bars[k], xi=0.4, force_comp="mz") for k in (5, 17)]
    out.append(m.influence_line("reaction", ids, load_comp=1, node=sup[1], comp=1))
    return m, out


def close(got, want, rel=1e-12):
    got, want = np.ravel(np.asarray(got, dtype=float)), np.ravel(np.asarray(want, dtype=float))
    scale = max(1.0, float(np.max(np.abs(want)))) if want.size else 1.0
    assert got.shape == want.shape and np.allclose(got, want, rtol=0, atol=rel * scale), (got, want)


def xv(il):
    return np.asarray(il.x), np.asarray(il.values)


def lane_extremes(il, udl, axles, segments=(), steps=200):
    x, v = xv(il)
    p, n = np_areas(x, v)
    cmax, cmin = np_pattern(x, v, axles, list(segments), steps) if (axles or segments) else (0.0, 0.0)
    # an upward udl (< 0) raises the effect on the negative area
    return cmax + max(udl * p, udl * n), cmin + min(udl * p, udl * n)


def weighted(e, w):
    a, b = w * e[0], w * e[1]
    return max(a, b), min(a, b)


def best_assignment(gain, maximise):
    """Every partial injective assignment of rows to columns."""
    rows, cols = len(gain), len(gain[0]) if gain else 0
    best, arg = 0.0, [None] * rows
    for choice in itertools.product([None] + list(range(cols)), repeat=rows):
        used = [c for c in choice if c is not None]
        if len(used) != len(set(used)):
            continue
        val = sum(gain[i][c] for i, c in enumerate(choice) if c is not None)
        if (val > best + 1e-12) if maximise else (val < best - 1e-12):
            best, arg = val, list(choice)
    return best, arg


# ---- carriageways ------------------------------------------------------------

def test_carriageway_lanes_and_refusals(mid):
    m, bars, _ = mid
    for w, n, width, centres in [(5.5, 2, 2.75, [-1.375, 1.375]), (6.0, 2, 3.0, [-1.5, 1.5]),
                                 (9.5, 3, 9.5 / 3, [-9.5 / 3, 0.0, 9.5 / 3]), (2.5, 0, None, [])]:
        cw = m.add_carriageway(bars[:3], w, 2)
        assert (cw.lane_count, cw.lane_centres, cw.chargeable_width, cw.carried_bars) == (n, centres, w, bars[:3])
        assert cw.lane_widths == [width] * n
        cw.check_lane_count(n)
        with pytest.raises(ValueError) as e:
            cw.check_lane_count(n + 1)
        assert str(e.value) == (f"lane count {n + 1} contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of "
                                f"{vx_num(w)} m yields {n} lane(s) (n = floor(width/3), with 5..6 m -> 2); the count "
                                "is derived, not chosen")
    assert m.add_carriageway(bars, 2.5).lm1_lane_loads(1) == []
    for w, shown in [(0.0, "0"), (-1.0, "-1"), (float("inf"), "inf"), (float("nan"), "NaN")]:
        with pytest.raises(ValueError) as e:
            m.add_carriageway([1], w)
        assert str(e.value) == (f"carriageway chargeable width = {shown} m must be finite and > 0 (Fascicule 61 "
                                "Titre II Art. 2.1)")
    for c in (0, 4):
        with pytest.raises(ValueError, match=rf"^bridge class must be 1, 2 or 3 \(got {c}\)$"):
            m.add_carriageway([1], 7.0, c)
    with pytest.raises(OverflowError) as e:
        m.add_carriageway([1], 7.0, bridge_class=256)  # the class is named as inspect.signature shows it
    assert "while processing 'bridge_class'" in e.value.__notes__
    with pytest.raises(ValueError, match=r"^bridge class must be 1, 2 or 3 \(got 4\)$"):
        m.add_carriageway(bars=[1], chargeable_width=7.0, bridge_class=4)
    with pytest.raises(TypeError) as e:
        m.add_carriageway("12", 7.0)
    assert "while processing 'bars'" in e.value.__notes__
    with pytest.raises(TypeError):
        vx.Carriageway()


def vx_num(w):
    return repr(w)[:-2] if repr(w).endswith(".0") else repr(w)


def test_class_factors_and_lm1_lane_loads(mid):
    m, bars, _ = mid
    cw = m.add_carriageway(bars, 12.0)
    assert cw.lm_alphas(2) == (0.9, 0.8, 0.7, 1.0, 1.0, 0.8)
    loads = cw.lm1_lane_loads(1)
    assert [u for u, _ in loads] == [27.0, 9.0, 9.0, 9.0]
    assert [a for _, a in loads] == [[(0.0, 300.0), (1.2, 300.0)], [(0.0, 200.0), (1.2, 200.0)],
                                     [(0.0, 100.0), (1.2, 100.0)], []]
    assert [a[0][1] for _, a in cw.lm1_lane_loads(2)[:3]] == [270.0, 160.0, 80.0]
    # Class 4 on 7.5 m: two lanes, t = 2 / 7.5 x 3 = 0.8.
    t = (2 / 7.5) * 3.0
    assert t == 0.8
    got = m.add_carriageway(bars, 7.5).lm1_lane_loads(4)
    assert [u for u, _ in got] == [3.75 * (0.58 * 9.0 * t), 3.75 * (t * (2.09 * 2.5))]
    # The module functions hold the same table; their tonnage factor is 3.n/w.
    assert vx.lm1_lane_loads(4, [3.75, 3.75], 7.5) == [(3.75 * (0.58 * 9.0 * (3.0 * 2 / 7.5)), got[0][1]),
                                                      (3.75 * ((3.0 * 2 / 7.5) * (2.09 * 2.5)), got[1][1])]
    assert vx.lm1_lane_loads(1, [3.0] * 4, 12.0) == loads
    assert vx.lm1_lane_loads(4, [3.0, 3.0], 0.0) == vx.lm1_lane_loads(4, [3.0, 3.0], 6.0)
    assert vx.lm1_lane_loads_from_alphas((1.0, 0.0, 1.0, 1.0, 1.0, 0.0), [3.0, 2.0], 2.0) == [
        (54.0, [(0.0, 300.0), (1.2, 300.0)]), (10.0, [])]
    with pytest.raises(TypeError):
        vx.lm1_lane_loads_from_alphas([1.0] * 6, [3.0], 1.0)
    assert vx.psi_frequent() == (0.4, 0.75, 0.75)
    assert vx.combine_lanes([1.0, 2.0, 3.0], [0.5, 0.5]) == 1.5 and vx.combine_lanes([], [1.0]) == 0.0


def test_en_notional_lanes_and_loads():
    for w, want in [(3.0, (1, 3.0, 0.0)), (5.0, (1, 3.0, 2.0)), (5.4, (2, 2.7, 0.0)), (5.9, (2, 2.95, 0.0)),
                    (6.0, (2, 3.0, 0.0)), (10.5, (3, 3.0, 1.5))]:
        got = vx.en_notional_lanes(w)
        assert got[0] == want[0] and got[1] == want[1] and abs(got[2] - want[2]) < 1e-15
    for w, shown in [(2.99, "2.99"), (float("inf"), "inf"), (float("nan"), "NaN")]:
        with pytest.raises(ValueError) as e:
            vx.en_notional_lanes(w)
        assert str(e.value) == (f"EN 1991-2 carriageway roulable width = {shown} m is below the smallest notional "
                                "lane (3 m): outside the EC1-2 Table 4.1 / Setra Tableau 1-1 domain (a road "
                                "carriageway is >= 3 m)")
    loads = vx.en_lm1_loads(13.5, 2)
    assert len(loads.lanes) == 4 and loads.lanes[3][1] == [] and loads.residual == (1.0 * 2.5 * 1.5, [])
    assert [a[0][1] for _, a in loads.lanes[:3]] == [270.0, 160.0, 80.0]
    assert all([o for o, _ in a] == [0.0, 1.2] for _, a in loads.lanes[:3])
    assert vx.en_lm1_loads(6.0, 1).residual == (0.0, [])
    got = loads.lanes
    got[0] = None
    assert loads.lanes[0] is not None  # a fresh list each time


# ---- one-lane road models ------------------------------------------------------

def test_road_models_on_one_lane(lines):
    _, ils = lines
    il = ils[0]
    x, v = xv(il)
    p, n = np_areas(x, v)
    close(il.lm1(9.0, 1.0, 300.0, 1.0, 1.2, steps=150),
          np.add((9.0 * p, 9.0 * n), np_pattern(x, v, [(0.0, 300.0), (1.2, 300.0)], [], 150)), 1e-10)
    assert il.lm1(9.0, 1.0, 0.0, 1.0, 1.2) == il.udl_extreme(9.0)
    assert il.lm1(0.0, 1.0, 150.0, 2.0, 0.0) == il.moving_load_extreme([(0.0, 300.0), (0.0, 300.0)])
    assert il.lm2(400.0, -0.8) == il.point_load_extreme(-320.0)
    assert il.lm2_class(4)[0] == 224.00000000000003 * max(v)
    assert il.lm2_class(4, True)[0] == 112.00000000000001 * max(v)
    assert il.lm2_class(*[5], **{"one_wheel": False}) == il.point_load_extreme(144.0)
    assert il.lm3([(0.0, 100.0), (1.5, 80.0)], 300) == il.moving_load_extreme([(0.0, 100.0), (1.5, 80.0)], 300)
    assert il.lm4(5.0) == (5.0 * p, 5.0 * n) or close(il.lm4(5.0), (5.0 * p, 5.0 * n))
    # An upward load takes its maximum on the negative zones: (max, min) stays ordered.
    close(il.lm4(-5.0), (-5.0 * n, -5.0 * p), 1e-12)
    close(il.lm1(-9.0, 1.0, 300.0, 1.0, 1.2, steps=150),
          np.add((-9.0 * n, -9.0 * p), np_pattern(x, v, [(0.0, 300.0), (1.2, 300.0)], [], 150)), 1e-10)
    assert il.lm3_with_lm1([(0.0, 100.0)], 2.0, 3.0, 50) == il.lm3_with_lm1([(0.0, 100.0)], 2.0, 3.0, steps=50)
    # The lane term of LM3 with no accompanying load is the pattern sweep.
    ax, sg = [(0.0, 100.0), (1.5, 150.0)], [(3.0, 4.0, 200.0)]
    close(il.lm3_vehicle_lane_extreme(ax, sg, 1.0, 0.0, 300), il.pattern_extreme(ax, sg, 300), 1e-11)
    assert il.lm3_vehicle_lane_extreme([], [], 2.0, 50.0) == (0.0, 0.0)
    for c in (0, 7):
        with pytest.raises(ValueError, match=r"^EN 1991-2 traffic class must be 1, 2, 3 \(EN/Setra\) or 4, 5, 6 "
                                             rf"\(tonnage class 19t/12t/3.5t\) \(got {c}\); the class is required - "
                                             r"there is no default$"):
            il.lm2_class(c)
    for one in (False, True):
        with pytest.raises(ValueError, match="^traffic load system 'EN 1991-2 LM1 class 3' has no bundled"):
            il.lm2_class(3, one)


# ---- placements against the brute force ----------------------------------------

STEPS = 120


def test_lane_placements_against_brute_force(lines):
    m, ils = lines
    rng = np.random.default_rng(17)
    cw = m.add_carriageway([1], 9.5)  # three lanes
    for il in ils:
        lane_sys = [(rng.uniform(-3, 9), [(0.0, rng.uniform(50, 300)), (1.2, rng.uniform(50, 300))])
                    for _ in range(3)]
        per = [lane_extremes(il, u, ax, steps=STEPS) for u, ax in lane_sys]
        for w in ([1.0, 1.0, 1.0], list(rng.uniform(-0.5, 1.5, 3))):
            g = il.worst_placement_per_lane(cw, lane_sys, w, STEPS)
            close([list(e) for e in g.per_lane], per, 1e-10)
            ws = [weighted(e, wk) for e, wk in zip(per, w)]
            close(g.extremes(), (sum(a for a, _ in ws if a > 0), sum(b for _, b in ws if b < 0)), 1e-10)
            assert g.lane_weights == w and g.extremes() == (g.max, g.min)
            # Numbering over every partial assignment of the LM1 lane loads to positions.
            lm1 = il.lm1_worst_placement(cw, 1, w, STEPS, "numbering")
            lm1_loads = cw.lm1_lane_loads(1)
            lper = [lane_extremes(il, u, ax, steps=STEPS) for u, ax in lm1_loads]
            ladv = [[max(weighted(e, wk)[0], 0.0) for wk in w] for e in lper]
            lrel = [[min(weighted(e, wk)[1], 0.0) for wk in w] for e in lper]
            close(lm1.extremes(), (best_assignment(ladv, True)[0], best_assignment(lrel, False)[0]), 1e-10)
        # Longitudinal and front abreast with one system on every lane.
        u, ax = lane_sys[0]
        seg = [(2.0, 3.0, 90.0)]
        e1 = lane_extremes(il, u, ax, seg, steps=STEPS)
        # The worst single lane with its weight, the maximum and the minimum each on its own lane.
        w = [1.0, -0.4, 0.7]
        lon = il.worst_placement(cw, u, ax, seg, w, STEPS, "Convoy-Longitudinal")
        ws = [weighted(e1, wk) for wk in w]
        close(lon.extremes(), (max(max(a for a, _ in ws), 0.0), min(min(b for _, b in ws), 0.0)), 1e-10)
        assert lon.lane_weights == w
        # Front abreast: every set of lanes side by side, each extreme from its own set.
        fa = il.worst_placement(cw, u, ax, seg, w, STEPS, "front abreast")
        x, v = xv(il)
        P, N = np_areas(x, v)
        hi, lo = -np.inf, np.inf
        for k in (1, 2, 3):
            for lanes in itertools.combinations(range(3), k):
                merged = [(o, p * w[i]) for i in lanes for o, p in ax]
                msegs = [(s, l, t * w[i]) for i in lanes for s, l, t in seg]
                cmax, cmin = np_pattern(x, v, merged, msegs, STEPS)
                # Each lane's udl on the zones adverse for its own weight.
                hi = max(hi, cmax + sum(max(P * w[i] * u, N * w[i] * u) for i in lanes))
                lo = min(lo, cmin + sum(min(P * w[i] * u, N * w[i] * u) for i in lanes))
        close(fa.extremes(), (hi, lo), 1e-10)


def test_front_abreast_with_a_relieving_weighted_udl(mid):
    """A negative weighted uniform load must not lower the maximum it is added to."""
    m, bars, il = mid  # all ordinates <= 0: P = 0, N = -50
    cw = m.add_carriageway(bars, 6.0)
    g = il.worst_placement(cw, 10.0, [], [], [-1.0, 0.5], 10, "front")
    # Each extreme loads only the lane adverse to it: U = -10 on the negative area adds 10 x 50 to the
    # maximum, U = 5 on it gives the minimum.
    close(g.extremes(), (500.0, -250.0), 1e-11)
    g = il.worst_placement(cw, 10.0, [], [], [1.0, 1.0], 10, "front")
    close(g.extremes(), (0.0, -1000.0), 1e-11)


def test_two_lane_cumul_example():
    """Per-lane extremes (10, -2) and (6, -1) sum to (16, -3) with unit weights."""
    bm, ids, bb, _ = beam([2.0], per_span=2)
    il = bm.influence_line("bar_force", ids, load_comp=1, bar=bb[0], xi=1.0, force_comp="mz")
    close(il.values, [0.0, -0.5, 0.0])
    g = il.worst_placement_per_lane(bm.add_carriageway(bb, 6.0), [(4.0, [(0.0, -20.0)]), (2.0, [(0.0, -12.0)])],
                                    None, 4)
    close(g.per_lane, [(10.0, -2.0), (6.0, -1.0)])
    close(g.extremes(), (16.0, -3.0))


def too_wide(width):
    return (f"carriageway width = {width} m holds more than 100 lanes of 3 m, which no carriageway has: widths, like "
            "every length of the traffic load models, are in metres (a width typed in mm gives thousands of lanes)")


def test_placement_refusals(mid, lines):
    m, bars, il = mid
    cw = m.add_carriageway(bars, 9.5)
    cases = [
        (lambda: il.worst_placement_per_lane(cw, [(1.0, [])] * 2),
         "transverse weight vector has 2 entries but the carriageway has 3 lane(s)"),
        (lambda: il.worst_placement(cw, 1.0, weights=[1.0]),
         "transverse weight vector has 1 entries but the carriageway has 3 lane(s)"),
        (lambda: il.worst_placement(cw, 1.0, weights=[1.0], lane_mode="numbering"),
         "transverse weight vector has 1 entries but the carriageway has 3 lane(s)"),
        (lambda: il.worst_placement(cw, 1.0, lane_mode="damier"),
         "lane mode 'ConvoyDamier' needs a genuine 2-D transverse load path (chargement en damier, GRILL/SPATIALE "
         "torsion study (legacy reference)) that the longitudinal-IL + supplied-transverse-weight substrate "
         "cannot place; drive a 2-D InfluenceSurface directly (diagnostics, not silence)"),
        (lambda: il.worst_placement(cw, 1.0, lane_mode="dist_damier"),
         "lane mode 'DistributedDamier' needs a genuine 2-D transverse load path (chargement en damier de A(l), "
         "GRILL/SPATIALE torsion (legacy reference)) that the longitudinal-IL + supplied-transverse-weight "
         "substrate cannot place; drive a 2-D InfluenceSurface directly (diagnostics, not silence)"),
        (lambda: il.worst_placement(cw, 1.0, lane_mode="convoy_longitudinale"),
         "unknown lane mode 'convoylongitudinale'; expected one of convoy_longitudinal / convoy_file_cumul / "
         "convoy_file_numbering / convoy_front_abreast / convoy_damier / distributed_longitudinal / "
         "distributed_voie_cumul / distributed_damier"),
        (lambda: il.worst_placement(cw, 1.0, lane_mode=""),
         "unknown lane mode ''; expected one of convoy_longitudinal / convoy_file_cumul / convoy_file_numbering / "
         "convoy_front_abreast / convoy_damier / distributed_longitudinal / distributed_voie_cumul / "
         "distributed_damier"),
        (lambda: il.worst_placement(cw, 1.0, degressivity="EN_Class"),
         "degressivity 'en_class' needs an EN traffic class; use lm1_worst_placement(...) (its `class` argument "
         "supplies it) or the module function vantelorix.degressivity_weights(scheme, lanes, eurocode_class=...)"),
        (lambda: il.worst_placement(cw, 1.0, degressivity="Fasc 61-C"),
         "unknown degressivity scheme 'fasc61c'; expected one of none / equal / fasc61_a / fasc61_b / en_class"),
        (lambda: il.worst_placement(m.add_carriageway(bars, 9.5, 2), 1.0, degressivity="a1"),
         "transverse-degressivity scheme 'Fascicule61 System A (a1)' has no held coefficient for 3 loaded file(s) "
         "(Fascicule 61 Titre II art. 4.21 a1 table): the table cell is empty (excluded by the class definition) - "
         "no number from memory"),
        (lambda: il.worst_placement(cw, 1.0, degressivity="fasc61_a"),
         "degressivity 'fasc61_a' on a uniform load: System A's lane intensity max(a1·A(l), 0.4 - 0.0002·l) is not "
         "a1 times one udl once its floor governs (the floor depends on the number of loaded lanes and on the "
         "loaded length); pass the intensity of each count instead: udl = vantelorix.system_a_intensity(class, "
         "loaded_lanes, loaded_length, lane_width) times the lane width, with weights 0 on the lanes left unloaded "
         "and no degressivity"),
        (lambda: il.worst_placement(cw, 1.0, weights=[1.0], lane_mode="longitudinal"),
         "transverse weight vector has 1 entries but the carriageway has 3 lane(s)"),
        (lambda: il.worst_placement(cw, 1.0, weights=[1.0, 2.0], degressivity="equal"),
         "supplied weights length 2 does not match the lane count 3"),
        (lambda: il.lm1_worst_placement(cw, 3),
         "traffic load system 'EN 1991-2 LM1 class 3' has no bundled primary data; supply it explicitly per the "
         "legacy reference lists class-3 alpha factors only as 'per the legacy .par file' (not in the held primary "
         "source); give the factors yourself: lm1_lane_loads_from_alphas((aQ1, aQi, aq1, aqi, aqr, betaQ), "
         "lane_widths, udl_density_correction) (no numbers from memory)"),
        (lambda: il.lm1_en_worst_placement(2.9, 1),
         "EN 1991-2 carriageway roulable width = 2.9 m is below the smallest notional lane (3 m): outside the EC1-2 "
         "Table 4.1 / Setra Tableau 1-1 domain (a road carriageway is >= 3 m)"),
        (lambda: il.lm1_en_worst_placement(10.5, 1, [1.0]),
         "transverse weight vector has 1 entries but the carriageway has 3 lane(s)"),
        # A width no carriageway has, whichever way its lanes are counted (a hundred at most): a width typed in
        # mm, once searched for minutes, or one beyond all counting.
        (lambda: il.lm1_en_worst_placement(1e308, 1), too_wide("1e308")),
        (lambda: vx.en_lm1_loads(303.0, 1), too_wide("303")),
        (lambda: vx.en_notional_lanes(10_500.0), too_wide("10500")),
        (lambda: m.add_carriageway(bars, 10_500.0), too_wide("10500")),
        (lambda: m.add_carriageway(bars, 1e308), too_wide("1e308")),
    ]
    for call, text in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    with pytest.raises(ValueError, match="^EN 1991-2 traffic class must be"):
        il.lm1_en_worst_placement(2.0, 0)  # the class is checked before the width
    with pytest.raises(TypeError) as e:
        il.worst_placement(il, 1.0)
    assert "while processing 'carriageway'" in e.value.__notes__
    # Word forms and weights that resolve.
    ref = il.worst_placement(cw, 2.0, [(0.0, 10.0)], lane_mode="cumul", steps=20)
    for word in ("Convoy-File-Cumul", "convoy file cumul", "CUMUL", "voie_cumul"):
        assert il.worst_placement(cw, 2.0, [(0.0, 10.0)], lane_mode=word, steps=20).extremes() == ref.extremes()
    got = il.worst_placement(cw, 0.0, [(0.0, 10.0)], weights=[2.0, 1.0, 1.0], degressivity="Fasc61_A", steps=20)
    assert got.lane_weights == [2.0 * 0.9, 0.9, 0.9]
    # The LM1 lane loads carry the class's alpha factors: the EN scheme adds nothing.
    c1 = m.add_carriageway(bars, 9.5, 1)
    got = il.lm1_worst_placement(c1, 4, degressivity="EN-Class", steps=20)
    assert got.lane_weights == [1.0] * 3 and got.extremes() == il.lm1_worst_placement(c1, 4, steps=20).extremes()
    b7 = m.add_carriageway(bars, 21.0)  # seven files of the bc table, class 1
    assert il.worst_placement(b7, 1.0, degressivity="system b").lane_weights == [0.7] * 7


def test_lm4_and_lanes_of_a_carriageway_without_lanes(mid):
    m, bars, il = mid
    cw = m.add_carriageway(bars, 7.0)
    g = il.lm4_worst_placement(cw)
    close(g.per_lane, [(0.0, 5.0 * 3.5 * -50.0)] * 2, 1e-11)
    close(g.extremes(), (0.0, -1750.0), 1e-11)
    # A carriageway without a lane loads nothing: its placements are refused rather than read as no effect.
    none = m.add_carriageway(bars, 2.0)
    for place in (lambda: il.worst_placement(none, 5.0), lambda: il.lm1_worst_placement(none, 1, lane_mode="numbering"),
                  lambda: il.lm4_worst_placement(none), lambda: il.worst_placement_per_lane(none, [(5.0, [])])):
        with pytest.raises(ValueError, match="^the carriageway of chargeable width 2 m holds no traffic lane"):
            place()
    assert il.worst_placement(cw, 0.0).extremes() == (0.0, 0.0)
    # Class 4 on 7 m: two lanes and the factor 2 / 7 x 3.
    t = (2 / 7.0) * 3.0
    g = il.lm1_worst_placement(cw, 4, steps=10)
    want_udl = [3.5 * (0.58 * 9.0 * t), 3.5 * (t * (2.09 * 2.5))]
    assert [p[1] for p in g.per_lane][0] < 0
    close([p[1] for p in il.worst_placement_per_lane(cw, [(u, []) for u in want_udl]).per_lane],
          [u * -50.0 for u in want_udl])


def test_en_lm1_hand_sums_on_a_simple_span(mid):
    _, _, il = mid
    # Tandem at the peak: 2 x (5 - 0.3) per kN of axle; area 50.
    g = il.lm1_en_worst_placement(10.5, 1)
    assert g.max == 0.0 and g.max_numbering == [0, 0, 0] and g.residual[0] == 0.0
    close(g.residual, (0.0, -4.5 * 50), 1e-11)
    assert sorted(g.min_numbering) == [1, 2, 3]
    close(g.min, -((300 + 200 + 100) * 9.4 + (27 + 9 + 9) * 50 + 4.5 * 50), 1e-12)
    assert g.lane_weights == [1.0, 1.0, 1.0] and g.extremes() == (g.max, g.min)
    one = il.lm1_en_worst_placement(3.0, 2)
    assert one.min_numbering == [1] and one.residual == (0.0, 0.0)
    close(one.min, -(270 * 9.4 + 0.7 * 9 * 3 * 50), 1e-12)


def test_en_lm1_numbering_against_brute_force(lines):
    _, ils = lines
    rng = np.random.default_rng(23)
    dens = {1: 3.0, 2: 2.5, 4: 5.225, 5: 3.25, 6: 1.9}
    for il, (width, cls) in zip(ils, [(13.5, 1), (10.5, 4), (7.0, 2)]):
        n, lw, rw = vx.en_notional_lanes(width)
        loads = vx.en_lm1_loads(width, cls)
        w = list(rng.uniform(-0.6, 1.4, n))
        per = [lane_extremes(il, u, ax, steps=STEPS) for u, ax in loads.lanes[:3]]
        o = lane_extremes(il, dens[cls] * lw, [])
        r = lane_extremes(il, loads.residual[0], [])
        A = lambda e, wk: max(0.0, wk * e[0], wk * e[1])
        R = lambda e, wk: min(0.0, wk * e[0], wk * e[1])
        gmax = [[A(e, wk) - A(o, wk) for wk in w] for e in per]
        gmin = [[R(e, wk) - R(o, wk) for wk in w] for e in per]
        bmax, amax = best_assignment(gmax, True)
        bmin, amin = best_assignment(gmin, False)
        want_max = sum(A(o, wk) for wk in w) + max(A(r, wk) for wk in w) + bmax
        want_min = sum(R(o, wk) for wk in w) + min(R(r, wk) for wk in w) + bmin
        g = il.lm1_en_worst_placement(width, cls, w, STEPS)
        close(g.extremes(), (want_max, want_min), 1e-10)
        numbering = [0] * n
        for lane, pos in enumerate(amax):
            if pos is not None:
                numbering[pos] = lane + 1
        assert g.max_numbering == numbering
        assert all(g.max_numbering.count(k) <= 1 for k in (1, 2, 3))


# ---- LM3 on a carriageway --------------------------------------------------------

def test_lm3_on_a_carriageway(mid, lines):
    m, bars, il = mid
    cw = m.add_carriageway(bars, 9.0)  # three lanes of 3 m
    p = cw.lm3(il, "vs 48 grue", [1], 4, 2.0, None, 200)
    assert p.per_lane[1] == p.vehicle_term and p.extremes() == (p.max, p.min)
    # Class 4 on 9 m with three lanes: density factor 3 x 3 / 9 = 1; frequent 0.4 and 0.75.
    loads = cw.lm1_lane_loads(4)
    for k in (0, 2):
        u, ax = loads[k]
        want = il.lm1(u * 0.4, 1.0, ax[0][1] * 0.75, 1.0, 1.2, 200) if ax else il.udl_extreme(u * 0.4)
        close(p.per_lane[k], want, 1e-12)
    acc = max(loads[1][0] * 0.4, 0.0)
    axles_kn = [(o, t * 9.81) for o, t in [(0, 24), (1.65, 24), (3.68, 24), (5.33, 24)]]
    assert p.vehicle_term == il.lm3_vehicle_lane_extreme(axles_kn, [], 2.0, acc, 200)
    close(p.min, sum(e[1] for e in p.per_lane), 1e-12)
    # lm3_custom converts tonnes to kN; with no accompanying load it is the pattern sweep.
    q = cw.lm3_custom(il, [(1.5, 10.0)], [(2.0, 4.0, 20.0)], steps=100, **{"class": 1})
    assert q.vehicle_term[1] <= il.pattern_extreme([(1.5, 98.10000000000001)], [(2.0, 4.0, 196.20000000000002)],
                                                   100)[1]
    errors = [
        ([], "traffic load system 'EN 1991-2 LM3' has no bundled primary data; supply it explicitly per at least "
             "one designated VS lane (vs_lanes is empty); the special vehicle must run on a named carriageway lane "
             "(no numbers from memory)"),
        ([5], "lane count 6 contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of 9 m yields 3 lane(s) "
              "(n = floor(width/3), with 5..6 m -> 2); the count is derived, not chosen"),
        ([0, 1], "EN 1991-2 LM3 was given 2 designated VS lanes on the longitudinal-IL path"),
        ([0, 7], "lane count 8 contradicts Fascicule 61 Titre II Art. 2.2"),
    ]
    for lanes, text in errors:
        with pytest.raises(ValueError) as e:
            cw.lm3_custom(il, [(0.0, 1.0)], [], lanes)
        assert str(e.value).startswith(text)
    with pytest.raises(ValueError, match=r"^unknown LM3 special vehicle 'D2-F1'; expected one of "
                                         r"C1/C2/D2F1/D3F1/D3F2/E2F1/E3F1/E3F2/VS_48_GRUE \(the vehicle is required - "
                                         r"there is no default\)$"):
        cw.lm3(il, "d2-f1", **{"class": 9})  # the vehicle is parsed before the class
    for word in ("vs_48_grue", "VS 48 GRUE", "grue48"):
        assert cw.lm3(il, word, steps=50).extremes() == cw.lm3(il, "VS48", steps=50).extremes()
    with pytest.raises(TypeError) as e:
        cw.lm3(bars, "C1")
    assert "while processing 'il'" in e.value.__notes__


def test_every_refusal_leaves_objects_unchanged_and_unordered_lines_are_refused(mid):
    m, bars, il = mid
    cw = m.add_carriageway(bars, 9.5)
    before = (cw.lane_widths, cw.lane_centres, cw.carried_bars, il.x, il.values)
    for call in (lambda: il.worst_placement(cw, 1.0, weights=[1.0]), lambda: cw.lm3(il, "C1", [4]),
                 lambda: il.lm1_worst_placement(cw, 3)):
        with pytest.raises(ValueError):
            call()
    assert (cw.lane_widths, cw.lane_centres, cw.carried_bars, il.x, il.values) == before
    ids = [i for i in range(1, 22)]
    rev = m.influence_line("bar_force", ids[::-1], load_comp=1, bar=bars[9], xi=1.0, force_comp="mz")
    # Right to left is read along the nodes: the same placements as the line drawn left to right.
    for call in (lambda l: l.lm1_worst_placement(cw, 1).extremes(), lambda l: l.lm1_en_worst_placement(10.5, 1).min,
                 lambda l: cw.lm3(l, "C1").extremes()):
        assert call(rev) == pytest.approx(call(il), rel=1e-12)
    order = ids[:5] + [ids[6], ids[5]] + ids[7:]
    rev = m.influence_line("bar_force", order, load_comp=1, bar=bars[9], xi=1.0, force_comp="mz")
    text = (f"influence line load nodes must follow each other along the deck: the path turns back at load node "
            f"{ids[6]} (position 5) towards load node {ids[5]} (position 6)")
    for call in (lambda: rev.lm1(1, 1, 1, 1, 1), lambda: rev.lm3([(0, 1)]), lambda: rev.lm4(1.0),
                 lambda: rev.lm3_with_lm1([(0, 1)], 0, 1), lambda: rev.lm3_vehicle_lane_extreme([(0, 1)], [], 0, 1),
                 lambda: rev.worst_placement(cw, 1.0), lambda: rev.worst_placement_per_lane(cw, [(1, [])] * 3),
                 lambda: rev.lm1_worst_placement(cw, 1), lambda: rev.lm4_worst_placement(cw),
                 lambda: rev.lm1_en_worst_placement(10.5, 1), lambda: cw.lm3(rev, "C1"),
                 lambda: cw.lm3_custom(rev, [(0, 1)], [])):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    with pytest.raises(ValueError, match="^steps = 18446744073709551615 is too large"):
        il.lm1_en_worst_placement(10.5, 1, steps=2**64 - 1)


SCRIPT = r"""
import numpy as np, vantelorix as vx
from test_influence_line import beam
xs = np.concatenate(([0.0], np.cumsum(np.random.default_rng(2).uniform(0.2, 0.9, 1500))))
m, ids, bars, _ = beam([xs[500], xs[1000] - xs[500], xs[-1] - xs[1000]], xs=list(xs))
il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[700], xi=0.5, force_comp="mz")
cw = m.add_carriageway(bars, 10.0)
out = [il.lm1_worst_placement(cw, 1, [1.0, -0.3, 0.8], 3000, "front").extremes(),
       il.lm1_worst_placement(cw, 2, None, 3000, "numbering").extremes(),
       il.lm1_en_worst_placement(10.5, 1, None, 3000).extremes(), cw.lm3(il, "C1", [1], steps=3000).extremes()]
print(repr([np.asarray(o).tobytes().hex() for o in out]))
"""


def test_bit_identical_for_one_and_eight_workers():
    outs = stdout_by_worker_count(SCRIPT, (1, 8))
    assert outs[0] == outs[1] and outs[0]


# ---- Fascicule 61 degressivity by the files loaded ------------------------------

BC = {1: 1.2, 2: 1.1, 3: 0.95}  # class 1


def files_brute(per, w, coef, maximise):
    """Every non-empty set of loaded files, each loaded lane weighing w_i times
    the coefficient of the set's size; the adverse (relieving) value of a
    loaded lane counts when it is adverse (relieving)."""
    best = 0.0
    for k in range(1, len(per) + 1):
        for files in itertools.combinations(range(len(per)), k):
            vals = [weighted(per[i], w[i] * coef[k])[0 if maximise else 1] for i in files]
            val = sum(v for v in vals if (v > 0.0 if maximise else v < 0.0))
            best = max(best, val) if maximise else min(best, val)
    return best


def test_fascicule61_coefficient_is_that_of_the_files_loaded(mid):
    """20 m span, 10.5 m carriageway (3 lanes, class 1): weights that leave 0,
    1 or 2 lanes relieving, the Bc file as a lane load, every lane procedure
    that loads files, against every set of loaded files."""
    m, bars, il = mid
    cw = m.add_carriageway(bars, 10.5)
    bc = [(o, -9.81 * p) for o, p in vx.bc_convoy()[0]]  # downwards: the sagging moment is the max
    one = il.pattern_extreme(bc, [], 200)
    for w in ([1.0, 0.8, 0.6], [1.0, 0.3, -0.2], [1.0, 0.5, 0.05], [1.0, -0.3, -0.2], [-1.0, 0.4, 0.2]):
        g = il.worst_placement(cw, 0.0, bc, weights=w, steps=200, degressivity="fasc61_b")
        per = [one] * 3
        close(g.extremes(), (files_brute(per, w, BC, True), files_brute(per, w, BC, False)), 1e-12)
        assert g.lane_weights == [wk * BC[3] for wk in w]
        # Front abreast: the same sets of files, the trucks side by side.
        fa = il.worst_placement(cw, 0.0, bc, weights=w, steps=200, lane_mode="front", degressivity="fasc61_b")
        want_hi, want_lo = 0.0, 0.0
        for k in (1, 2, 3):
            for files in itertools.combinations(range(3), k):
                scaled = il.pattern_extreme([(o, p * w[i] * BC[k]) for i in files for o, p in bc], [], 200)
                want_hi, want_lo = max(want_hi, scaled[0]), min(want_lo, scaled[1])
        close(fa.extremes(), (want_hi, want_lo), 1e-12)
    # The figures: two files govern, at 1.1 x 1.3 and 1.1 x 1.5 one file's moment.
    for w, factor in (([1.0, 0.3, -0.2], 1.1 * 1.3), ([1.0, 0.5, 0.05], 1.1 * 1.5)):
        g = il.worst_placement(cw, 0.0, bc, weights=w, steps=200, degressivity="fasc61_b")
        assert g.max == pytest.approx(factor * one[0], rel=1e-14)
    # Unit weights: every file loaded, as the table's cell for all the lanes.
    g = il.worst_placement(cw, 0.0, bc, steps=200, degressivity="fasc61_b")
    assert g.max == pytest.approx(3 * 0.95 * one[0], rel=1e-14) and g.lane_weights == [0.95] * 3
    # One file on its own lane (longitudinal): the coefficient of one file.
    lon = il.worst_placement(cw, 0.0, bc, weights=[1.0, 0.3, -0.2], steps=200, lane_mode="longitudinal",
                             degressivity="fasc61_b")
    assert lon.max == 1.2 * one[0] and lon.lane_weights == [wk * 1.2 for wk in [1.0, 0.3, -0.2]]


def test_numbered_files_take_the_coefficient_of_their_count(lines):
    """LM1 lane loads (three different lanes) numbered onto positions with
    bc degressivity: every count of loads placed, against every assignment."""
    m, ils = lines
    cw = m.add_carriageway([1], 10.5)
    for il in ils:
        for w in ([1.0, 0.3, -0.2], [1.0, 0.9, 0.05], [0.2, -1.0, 0.5]):
            g = il.lm1_worst_placement(cw, 1, w, 80, "numbering", "fasc61_b")
            per = g.per_lane
            want = []
            for maximise in (True, False):
                best = 0.0
                for k in (1, 2, 3):
                    gain = [[max(0.0, weighted(e, wj * BC[k])[0]) if maximise else
                             min(0.0, weighted(e, wj * BC[k])[1]) for wj in w] for e in per]
                    for loads in itertools.permutations(range(3), k):
                        for spots in itertools.permutations(range(3), k):
                            val = sum(gain[i][j] for i, j in zip(loads, spots))
                            best = max(best, val) if maximise else min(best, val)
                want.append(best)
            close(g.extremes(), want, 1e-12)


def test_loads_that_would_vanish_and_carriageways_on_no_bars_are_refused(mid):
    m, bars, il = mid
    cw = m.add_carriageway(bars, 9.0)
    cases = [
        (lambda: il.pattern_extreme([(0.0, 10.0)], [(0.0, -4.0, 50.0)]), "segments[0] length must be >= 0 (got -4)"),
        (lambda: il.pattern_effect_at([], [(1.0, 2.0, 5.0), (0.0, -1e-9, 5.0)], 3.0),
         "segments[1] length must be >= 0 (got -0.000000001)"),
        (lambda: cw.lm3_custom(il, [], []), "axles and blocks carry no load: the special vehicle of lm3_custom needs "
         "at least one non-zero axle or block of length > 0"),
        (lambda: cw.lm3_custom(il, [(0.0, 0.0)], [(0.0, 0.0, 20.0)]), "axles and blocks carry no load: the special "
         "vehicle of lm3_custom needs at least one non-zero axle or block of length > 0"),
        (lambda: m.add_carriageway([], 9.0), "bars is empty: a carriageway runs over at least one deck-line bar"),
        (lambda: m.add_carriageway([bars[0], 999], 9.0), "bars[1] = 999 is not a bar of the model"),
    ]
    for call, text in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    assert il.pattern_extreme([(0.0, 10.0)], [(0.0, 0.0, 50.0)]) == il.pattern_extreme([(0.0, 10.0)], [])
    assert cw.lm3_custom(il, [(0.0, 10.0)], []).max == cw.lm3_custom(il, [(0.0, 10.0)], []).max
