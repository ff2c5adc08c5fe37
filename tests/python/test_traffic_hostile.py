"""Hostile input to the traffic and influence functions: NaN and infinite
numbers refused by the argument's name, step counts no sweep can hold refused
(in a child interpreter, where a panic or a crash cannot take the suite
down), Ctrl-C during each long scan and build (KeyboardInterrupt within about
a second, the objects unchanged), the influence effects that have no answer
refused by name, and the lane numbering search against the full nested
search, bit for bit."""
import math

import numpy as np
import pytest

import vantelorix as vx
from hostile import LATE, child_raises, interrupted, interrupted_after_work, stops_before_its_end
from test_influence_line import beam
from test_influence_surface import EFFECT, grillage

NAN, INF = float("nan"), float("inf")


@pytest.fixture(scope="module")
def span():
    """A 20 m simple span: its mid-span moment line and a 12 m carriageway."""
    m, ids, bars, sup = beam([20.0], per_span=20)
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[9], xi=1.0, force_comp="mz")
    return m, ids, bars, sup, il, m.add_carriageway(bars, 12.0)


@pytest.fixture(scope="module")
def deck():
    """The two-span grillage with its grid and scattered surfaces."""
    m, grid, bar = grillage()
    grid_s = m.influence_surface(node_grid=grid, bar=bar, **EFFECT)
    scattered = m.scattered_influence_surface(node_ids=[n for row in grid for n in row], bar=bar, **EFFECT)
    return m, grid, bar, grid_s, scattered


# ---- NaN and infinite numbers ---------------------------------------------------

AX = [(0.0, 100.0), (1.2, 100.0)]
SEG = [(0.0, 3.0, 30.0)]

NUMBER_CASES = [
    ("moving_load_extreme offset", lambda il, cw: il.moving_load_extreme([(NAN, 100.0)]), "axles[0] offset"),
    ("moving_load_extreme load", lambda il, cw: il.moving_load_extreme([(0.0, 1.0), (1.0, NAN)]), "axles[1] load"),
    ("pattern_extreme offset", lambda il, cw: il.pattern_extreme([(INF, 1.0)], SEG), "axles[0] offset"),
    ("pattern_extreme block", lambda il, cw: il.pattern_extreme(AX, [(0.0, NAN, 30.0)]), "segments[0] length"),
    ("pattern_extreme total", lambda il, cw: il.pattern_extreme(AX, [(0.0, 3.0, -INF)]), "segments[0] total"),
    ("pattern_effect_at r", lambda il, cw: il.pattern_effect_at(AX, SEG, NAN), "r must be"),
    ("pattern_extreme_dynamic", lambda il, cw: il.pattern_extreme_dynamic([(NAN, 1.0)], [], 10.0), "axles[0]"),
    ("udl_extreme", lambda il, cw: il.udl_extreme(NAN), "q must be"),
    ("udl_outside q", lambda il, cw: il.udl_outside(INF, 2.0, 5.0), "q must be"),
    ("udl_outside window", lambda il, cw: il.udl_outside(1.0, NAN, 5.0), "[lo, hi]"),
    ("point_load_extreme", lambda il, cw: il.point_load_extreme(NAN), "p must be"),
    ("lm1 qk", lambda il, cw: il.lm1(NAN, 1.0, 300.0, 1.0, 1.2), "qk must be"),
    ("lm1 spacing", lambda il, cw: il.lm1(9.0, 1.0, 300.0, 1.0, NAN), "axle_spacing must be"),
    ("lm1 axle", lambda il, cw: il.lm1(9.0, 1.0, INF, 1.0, 1.2), "qk_axle must be"),
    ("lm2", lambda il, cw: il.lm2(400.0, NAN), "beta_q must be"),
    ("lm3", lambda il, cw: il.lm3([(0.0, NAN)]), "vehicle_axles[0] load"),
    ("lm4", lambda il, cw: il.lm4(NAN), "qfk must be"),
    ("lm3_with_lm1", lambda il, cw: il.lm3_with_lm1(AX, NAN, 3.0), "clearance must be"),
    ("lm3_vehicle_lane_extreme", lambda il, cw: il.lm3_vehicle_lane_extreme(AX, SEG, 1.0, NAN), "acc_udl must be"),
    ("worst_placement udl", lambda il, cw: il.worst_placement(cw, NAN, AX), "udl must be"),
    ("worst_placement weight", lambda il, cw: il.worst_placement(cw, 1.0, AX, weights=[1.0, NAN, 1.0, 1.0]),
     "weights[1] must be"),
    ("worst_placement block", lambda il, cw: il.worst_placement(cw, 1.0, AX, [(NAN, 1.0, 1.0)]), "segments[0] start"),
    ("worst_placement_per_lane",
     lambda il, cw: il.worst_placement_per_lane(cw, [(1.0, AX)] * 3 + [(1.0, [(0.0, NAN)])]),
     "lane_loads[3] axles[0] load"),
    ("worst_placement_per_lane udl", lambda il, cw: il.worst_placement_per_lane(cw, [(NAN, AX)] * 4),
     "lane_loads[0] udl"),
    ("lm1_worst_placement", lambda il, cw: il.lm1_worst_placement(cw, 1, [1.0, 1.0, INF, 1.0]), "weights[2] must be"),
    ("lm4_worst_placement", lambda il, cw: il.lm4_worst_placement(cw, [NAN] * 4), "weights[0] must be"),
    ("lm1_en_worst_placement", lambda il, cw: il.lm1_en_worst_placement(12.0, 1, [1.0, 1.0, 1.0, NAN]),
     "weights[3] must be"),
    ("carriageway lm3_custom", lambda il, cw: cw.lm3_custom(il, [(0.0, NAN)], [], [0]), "axles[0] load"),
    ("carriageway lm3 clearance", lambda il, cw: cw.lm3(il, "C1", [0], 1, NAN), "clearance must be"),
]


@pytest.mark.parametrize("call, named", [c[1:] for c in NUMBER_CASES], ids=[c[0] for c in NUMBER_CASES])
def test_a_number_that_is_not_finite_is_refused_by_its_name(span, call, named):
    *_, il, cw = span
    with pytest.raises(ValueError, match=r"must be finite|must not hold NaN") as e:
        call(il, cw)
    assert named in str(e.value)


@pytest.mark.parametrize("wheels, named", [([(NAN, 0.0, 10.0)], "wheels[0] dx"),
                                           ([(0.0, 0.0, 10.0), (0.0, INF, 10.0)], "wheels[1] dy"),
                                           ([(0.0, 0.0, NAN)], "wheels[0] load")])
def test_a_wheel_that_is_not_finite_is_refused_on_both_surfaces(deck, wheels, named):
    *_, grid_s, scattered = deck
    for surface in (grid_s, scattered):
        for call in (surface.place_pattern, surface.convoy):
            with pytest.raises(ValueError, match="must be finite") as e:
                call(wheels, 4, 4)
            assert named in str(e.value)


# The point queries of both surfaces: (surface, method, its other arguments).
POINT_QUERIES = [
    ("grid", "at", {}),
    ("scattered", "at", {}),
    ("scattered", "at_within_deck", dict(max_edge=100.0)),
    ("scattered", "at_idw", dict(power=2.0)),
]


@pytest.mark.parametrize("bad", [NAN, INF, -INF], ids=["nan", "inf", "-inf"])
@pytest.mark.parametrize("arg", ["x", "y"])
@pytest.mark.parametrize("which, method, extra", POINT_QUERIES, ids=[f"{w}-{m}" for w, m, _ in POINT_QUERIES])
def test_a_point_that_is_not_finite_is_refused_on_both_surfaces(deck, which, method, extra, arg, bad):
    """A NaN coordinate lies in no cell and once read as the 0.0 of a point beside the deck (`at`), the None of a
    point off it (`at_within_deck`) or a NaN ordinate (`at_idw`)."""
    *_, grid_s, scattered = deck
    surface = grid_s if which == "grid" else scattered
    shown = "NaN" if math.isnan(bad) else ("inf" if bad > 0 else "-inf")
    query = getattr(surface, method)
    inside = dict(x=5.0, y=1.0, **extra)
    assert query(**inside) not in (0.0, None)  # a point on the deck reads its ordinate
    with pytest.raises(ValueError) as e:
        query(**dict(inside, **{arg: bad}))
    assert str(e.value) == f"{type(surface).__name__}.{method}: {arg} = {shown} must be finite"


# ---- counts no sweep can hold -----------------------------------------------------

SETUP = """
import vantelorix as vx
from test_influence_line import beam
m, ids, bars, sup = beam([20.0], per_span=20)
il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[9], xi=1.0, force_comp="mz")
cw = m.add_carriageway(bars, 12.0)
"""

HUGE = [
    "il.moving_load_extreme([(0.0, 100.0)], {n})",
    "il.pattern_extreme([(0.0, 100.0)], [(0.0, 3.0, 30.0)], {n})",
    "il.pattern_extreme_dynamic([(0.0, 100.0)], [], 10.0, {n})",
    "il.lm1(9.0, 1.0, 300.0, 1.0, 1.2, {n})",
    "il.lm3([(0.0, 100.0)], {n})",
    "il.lm3_with_lm1([(0.0, 100.0)], 1.0, 3.0, {n})",
    "il.lm3_vehicle_lane_extreme([(0.0, 100.0)], [], 1.0, 3.0, {n})",
    "il.lm71(1.0, {n})",
    "il.lm71_dynamic(1.0, 10.0, {n})",
    "il.worst_placement(cw, 1.0, [(0.0, 100.0)], steps={n})",
    "il.lm1_worst_placement(cw, 1, None, {n}, 'numbering')",
    "il.lm1_en_worst_placement(12.0, 1, None, {n})",
    "cw.lm3(il, 'C1', [0], 1, 0.0, None, {n})",
]


@pytest.mark.parametrize("n", [2**63, 2**59])
@pytest.mark.parametrize("call", HUGE)
def test_a_step_count_no_sweep_can_hold_is_refused_not_a_panic(call, n):
    name, message = child_raises(SETUP + call.format(n=n))
    assert name in ("ValueError", "MemoryError"), (name, message)
    if name == "ValueError":
        assert f"steps = {n} is too large" in message


HUGE = pytest.mark.huge_allocation


@pytest.mark.parametrize("call", ["m.add_carriageway(bars, 1e300)",
                                  "il.lm1_en_worst_placement(1e20, 1)",
                                  "vx.en_lm1_loads(1e30, 1)",
                                  pytest.param("il.moving_load_extreme([(0.0, 100.0)], 2**58)", marks=HUGE),
                                  "vx.degressivity_weights('equal', 2**63)",
                                  "vx.degressivity_weights('en_class', 2**62)",
                                  "vx.Convoy.repeated(vx.Vehicle('t', [(0.0, [(0.0, 50.0)])]), 12.0, 2**63)",
                                  pytest.param("vx.Convoy.repeated(vx.Vehicle('t', [(0.0, [(0.0, 50.0)])]), "
                                               "12.0, 2**50)", marks=HUGE),
                                  "s.place_pattern([(0.0, 0.0, 1.0)], 2**40, 2**40)",
                                  "s.convoy([(0.0, 0.0, 1.0)], 2**63, 1)"])
def test_a_count_memory_cannot_hold_is_refused_before_any_work_not_a_panic(call):
    setup = SETUP + "from test_influence_surface import grillage, EFFECT\n" \
                    "gm, grid, bar = grillage()\ns = gm.influence_surface(node_grid=grid, bar=bar, **EFFECT)\n"
    name, message = child_raises(setup + call)
    assert name in ("ValueError", "MemoryError"), (name, message)


def test_a_width_no_carriageway_has_is_refused_and_the_widest_answers(span):
    """A hundred lanes (300 m) at most: a width typed in mm (10,500 for 10.5 m: 3,500 lanes), once searched for
    minutes by the default LM1 placement, and the million lanes whose tables once only the machine's memory
    refused, are refused by name when the carriageway is made; the widest carriageway answers in every lane
    mode, on a simple span with every lane's load at mid-span (abreast is every lane loaded, lanes 4 on with
    lane 4's uniform load; one lane is lane 1's)."""
    m, ids, bars, sup, il, _ = span
    for width, text in [(10_500.0, "10500"), (3e6, "3000000")]:
        with pytest.raises(ValueError, match=rf"^carriageway width = {text} m holds more than 100 lanes of 3 m, "):
            m.add_carriageway(bars, width)
    cw = m.add_carriageway(bars, 300.0)
    assert cw.lane_count == 100
    per = il.lm1_worst_placement(m.add_carriageway(bars, 12.0), 1, lane_mode="cumul").per_lane
    every = per[0][1] + per[1][1] + per[2][1] + (100 - 3) * per[3][1]
    for mode in (None, "cumul", "numbering", "front"):
        assert il.lm1_worst_placement(cw, 1, lane_mode=mode).min == pytest.approx(every, rel=1e-9)
    assert il.lm1_worst_placement(cw, 1, lane_mode="longitudinal").min == per[0][1]


# ---- Ctrl-C during the long loops --------------------------------------------------

MANY_AXLES = [(0.1 * k, 10.0) for k in range(2000)]


def long_calls(span, deck):
    sm, _, bars, _, il, cw = span
    m, grid, bar, grid_s, scattered = deck
    wheels = [(0.05 * k, 0.25 * (k % 8), 10.0) for k in range(400)]
    seventeen = sm.add_carriageway(bars, 51.0)
    return {
        "moving_load_extreme": lambda: il.moving_load_extreme(MANY_AXLES, 800_000),
        "pattern_extreme": lambda: il.pattern_extreme(MANY_AXLES[:500], [(0.0, 5.0, 10.0)] * 200, 1_000_000),
        "lm3": lambda: il.lm3(MANY_AXLES, 1_000_000),
        "lm3_vehicle_lane_extreme": lambda: il.lm3_vehicle_lane_extreme([(0.0, 1.0)], [], 1.0, 2.0, 10**10),
        "worst_placement": lambda: il.worst_placement(cw, 1.0, MANY_AXLES, steps=2_000_000),
        "numbering": lambda: il.worst_placement(cw, 1.0, MANY_AXLES, steps=2_000_000, lane_mode="numbering"),
        # The numbering of LM1 on lanes whose weights all differ: its time grows quickly with the lanes.
        "lm1 numbering": lambda: il.lm1_worst_placement(seventeen, 1, weights=[1.0 - 0.03 * k for k in range(17)]),
        "grid convoy": lambda: grid_s.convoy(wheels, 4000, 4000),
        "scattered convoy": lambda: scattered.convoy(wheels, 4000, 4000),
        # Four positions: the time goes to the searches that refine the best of them.
        "grid refinement": lambda: grid_s.place_pattern(wheels * 50, 1, 1),
        "scattered refinement": lambda: scattered.place_pattern(wheels * 10, 1, 1),
    }


# Scans of a few seconds, and scans that run for minutes (over 20 s each on a
# busy 8-core machine); see hostile.py for the two checks.
FINITE = ["moving_load_extreme", "pattern_extreme", "lm3", "lm1 numbering", "grid refinement",
          "scattered refinement"]
ENDLESS = ["lm3_vehicle_lane_extreme", "worst_placement", "numbering", "grid convoy", "scattered convoy"]


@pytest.mark.timing
@pytest.mark.parametrize("which", FINITE + ENDLESS)
def test_ctrl_c_ends_a_long_scan_early_and_leaves_the_objects(span, deck, which):
    *_, il, cw = span
    m, grid, bar, grid_s, scattered = deck
    def state():
        return (il.x, il.values, il.moving_load_extreme(AX, 50), cw.lm1_lane_loads(1),
                grid_s.convoy([(0.0, 0.0, 1.0)], 5, 5), scattered.convoy([(0.0, 0.0, 1.0)], 5, 5))

    before = state()
    if which in FINITE:
        caught, full, stopped = stops_before_its_end(long_calls(span, deck)[which])
        assert isinstance(caught, KeyboardInterrupt), (which, full)
        assert stopped < full / 2, (which, stopped, full)
    else:
        caught, seconds = interrupted(long_calls(span, deck)[which], after=0.3)
        assert isinstance(caught, KeyboardInterrupt), which
        assert seconds < LATE, (which, seconds)
    assert state() == before


@pytest.mark.timing
def test_ctrl_c_ends_the_lane_numbering_search_whatever_it_has_built(span):
    """LM1 numbered on 100 lanes of distinct weights, a search of many
    minutes whose tables of the sets of lanes already taken grow as it runs:
    interrupted after a few seconds of work, it must end within a small share
    of the work it did (those tables must not take as long to drop as to build).
    Both are processor time of this process, which a busy machine cannot stretch."""
    m, _, bars, _, il, cw = span
    wide = m.add_carriageway(bars, 300.0)
    w = [1.0 - 0.0137 * k for k in range(100)]
    assert len(wide.lane_centres) == len(w)
    before = (il.x, il.values, cw.lm1_lane_loads(1))
    ran = 4.0
    caught, used, sent = interrupted_after_work(lambda: il.lm1_worst_placement(wide, 1, w, 100, "numbering"), ran)
    assert isinstance(caught, KeyboardInterrupt)
    assert used - sent < sent / 5, (used, sent)
    assert (il.x, il.values, cw.lm1_lane_loads(1)) == before


@pytest.mark.timing
@pytest.mark.parametrize("kind", [dict(EFFECT), dict(kind="displacement", comp=2)])
def test_ctrl_c_ends_a_large_influence_surface_build(kind):
    # 62,500 nodes: a few seconds, the factorisation one step of them.
    xs = [float(i) for i in range(250)]
    m, grid, bar = grillage(xs, xs, supports_at=(0.0, 249.0))
    kind = dict(kind, **({"bar": bar} if kind["kind"] == "bar_force" else {"node": grid[125][125]}))
    before = m.model_fingerprint()
    caught, full, stopped = stops_before_its_end(lambda: m.influence_surface(node_grid=grid, **kind))
    assert isinstance(caught, KeyboardInterrupt), full
    assert stopped < full / 2, (stopped, full)
    assert m.model_fingerprint() == before


# ---- influence effects with no answer ------------------------------------------------

def test_influence_lines_name_what_the_caller_gave(span):
    m, ids, bars, sup, il, cw = span
    cases = [
        (lambda: m.influence_line("displacement", ids[:3] + [99999], load_comp=1, node=ids[5], comp=1),
         "influence line failed: load node 99999 (position 3 of the load nodes) is not a node of the model"),
        (lambda: m.influence_line("displacement", ids, load_comp=2, node=ids[5], comp=1),
         "influence line failed: load_comp=2 (dz) is inactive under Plane"),
        (lambda: m.influence_line("reaction", ids, load_comp=1, node=ids[5], comp=1),
         f"influence line failed: influence-line reaction at node {ids[5]}: the node has no support"),
        # Components the plane leaves out read zero under every load: refused as an inactive load_comp is.
        (lambda: m.influence_line("reaction", ids, load_comp=1, node=sup[0]),
         "influence line failed: comp=2 (dz) is inactive under Plane"),
        (lambda: m.influence_line("displacement", ids, load_comp=1, node=ids[5], comp=3),
         "influence line failed: comp=3 (rx) is inactive under Plane"),
        (lambda: m.influence_line("bar_force", ids, load_comp=1, bar=bars[3]),
         f"influence line failed: force component My of bar {bars[3]} is inactive under Plane: its axis has no "
         "part in the active DOFs"),
        (lambda: m.influence_surface(node_grid=[ids[:3], ids[3:6]], load_comp=1, kind="bar_force", bar=bars[3],
                                     force_comp="Tz"),
         f"influence surface failed: force component Tz of bar {bars[3]} is inactive under Plane: its axis has no "
         "part in the active DOFs"),
        (lambda: m.influence_surface(node_grid=[ids[:3], ids[3:6]], load_comp=1, kind="reaction", node=ids[7],
                                     comp=1),
         f"influence surface failed: influence-line reaction at node {ids[7]}: the node has no support"),
        (lambda: m.scattered_influence_surface(node_ids=ids, load_comp=1, kind="displacement", node=ids[5], comp=1),
         f"scattered_influence_surface: the {len(ids)} node_ids make no triangle (fewer than three distinct points, "
         "or all on one line)"),
    ]
    for call, text in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    # A supported node's reaction still reads: the pinned end's line falls from 1 to 0.
    r = m.influence_line("reaction", ids, load_comp=1, node=sup[0], comp=1)
    assert r.values[0] == pytest.approx(-1.0) and abs(r.values[-1]) < 1e-12


@pytest.mark.parametrize("comp, active", [("Ty", False), ("Mz", False), ("Tz", True), ("My", True)])
def test_a_plane_span_turned_about_its_axis_refuses_the_components_out_of_its_plane(comp, active):
    """A 20 m plane span whose bars are turned a right angle about their axis (beta 90 degrees): its local y
    stands out of the plane to rounding (cos 90 degrees), so Ty and Mz read nothing and are refused; Tz and My
    carry the span, V = 1 - s / L right of the section and M = s (L - a) / L left of it."""
    m = vx.Model("plane")
    ids = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(5)]
    mat, sec = m.add_material(E=210e9), m.add_section(sx=0.02, iy=4e-4, iz=4e-4)
    bars = [m.add_bar(a, b, sec, mat, beta=math.radians(90.0)) for a, b in zip(ids, ids[1:])]
    m.support(ids[0], "dx dy")
    m.support(ids[-1], "dy")
    call = lambda: m.influence_line("bar_force", ids, load_comp=1, bar=bars[1], xi=0.3, force_comp=comp)
    if not active:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == (f"influence line failed: force component {comp} of bar {bars[1]} is inactive under "
                                "Plane: its axis has no part in the active DOFs")
        return
    extreme = abs(np.asarray(call().point_load_extreme(1.0))).max()
    assert extreme == pytest.approx(1.0 - 6.5 / 20.0 if comp == "Tz" else 6.5 * 13.5 / 20.0, rel=1e-9)


@pytest.mark.parametrize("xi", [NAN, 1.5, -0.5, INF, -1e-12, 1.0 + 2**-52])
@pytest.mark.parametrize("method", ["influence_line", "influence_surface", "scattered_influence_surface"])
def test_a_bar_abscissa_outside_the_bar_is_refused_by_name(span, deck, method, xi):
    m, grid, bar, *_ = deck
    nodes = {"influence_line": dict(load_nodes=grid[0]), "influence_surface": dict(node_grid=grid),
             "scattered_influence_surface": dict(node_ids=[n for row in grid for n in row])}[method]
    with pytest.raises(ValueError) as e:
        getattr(m, method)(kind="bar_force", bar=bar, xi=xi, force_comp="My", **nodes)
    text = str(e.value)
    assert text.startswith(f"{method}(bar_force) xi=") and text.endswith(" must be a relative abscissa in [0, 1]")


def test_the_bar_ends_are_still_read(deck):
    m, grid, bar, *_ = deck
    for xi in (0.0, 1.0):
        assert all(math.isfinite(v) for v in
                   m.influence_line(kind="bar_force", bar=bar, xi=xi, force_comp="My", load_nodes=grid[1]).values)


@pytest.mark.parametrize("bar_index, xi, at", [(9, 1.0, 10.0), (10, 0.0, 10.0), (4, 1.0, 5.0), (0, 0.0, 0.0),
                                                (19, 1.0, 20.0)])
def test_a_bar_end_reads_the_simple_span_moment_line(span, bar_index, xi, at):
    # Unit load (+y) at a on a 20 m simple span: M(x) = -a (L - x) / L for a <= x, -x (L - a) / L beyond.
    m, ids, bars, *_ = span
    got = m.influence_line("bar_force", ids, load_comp=1, bar=bars[bar_index], xi=xi, force_comp="mz").values
    a = np.arange(21.0)
    want = -np.where(a <= at, a * (20.0 - at), at * (20.0 - a)) / 20.0
    assert np.max(np.abs(np.asarray(got) - want)) <= 1e-12 * 20.0


# ---- lane numbering: the pruned search is the full one ----------------------------------

def nested(m, maximise):
    """The nested search over every partial injective assignment: each level
    the best of the item off, then each free position in order, a later one
    kept only when strictly better, sums formed from the last item back."""
    items, positions = len(m), len(m[0]) if m else 0

    def best(depth, used):
        if depth == items:
            return 0.0
        value = best(depth + 1, used)
        for j in range(positions):
            if j in used:
                continue
            cand = best(depth + 1, used | {j}) + m[depth][j]
            if (cand > value) if maximise else (cand < value):
                value = cand
        return value

    return best(0, frozenset())


def weighted(e, w):
    a, b = w * e[0], w * e[1]
    return (a, b) if a > b else (b, a)


@pytest.mark.parametrize("seed", range(6))
def test_numbering_placement_equals_the_full_nested_search_bit_for_bit(seed):
    rng = np.random.default_rng(seed)
    xs = np.concatenate(([0.0], np.cumsum(rng.uniform(0.5, 1.5, 30))))
    m, ids, bars, sup = beam([xs[10], xs[20] - xs[10], xs[-1] - xs[20]], xs=list(xs))
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[int(rng.integers(2, 28))], xi=0.3,
                          force_comp="mz")
    width = [6.5, 9.5, 12.5, 15.5, 18.5, 18.5][seed]  # 2 to 6 lanes
    cw = m.add_carriageway(bars, width)
    n = len(cw.lm1_lane_loads(1))
    # Equal weights (ties everywhere), then weights of both signs.
    def matrices(per, w):
        adverse = [[weighted(e, wk)[0] if weighted(e, wk)[0] > 0.0 else 0.0 for wk in w] for e in per]
        relieving = [[weighted(e, wk)[1] if weighted(e, wk)[1] < 0.0 else 0.0 for wk in w] for e in per]
        return adverse, relieving

    # Equal weights (ties everywhere), a falling scheme, then weights of both signs.
    for w in ([1.0] * n, [1.0, 0.9] + [0.75] * (n - 2), [float(x) for x in rng.uniform(-0.5, 1.5, n)]):
        # LM1: a different load on each lane; one lane system: equal rows.
        for g in (il.lm1_worst_placement(cw, 1, w, 60, "numbering"),
                  il.worst_placement(cw, float(rng.uniform(-5, 9)), [(0.0, 200.0), (1.2, 150.0)], weights=w,
                                     steps=60, lane_mode="numbering")):
            adverse, relieving = matrices(g.per_lane, w)
            assert (g.max, g.min) == (nested(adverse, True), nested(relieving, False))


def test_twelve_lanes_are_placed_exactly(span):
    """Twelve lanes, one lane system, weights falling across the deck: every
    lane loaded, the heaviest weight first; the full search would take an hour."""
    m, ids, bars, sup, il, _ = span
    cw = m.add_carriageway(bars, 36.5)
    assert len(cw.lm1_lane_loads(1)) == 12
    w = [1.0 - 0.02 * k for k in range(12)]
    g = il.worst_placement(cw, 0.0, [(0.0, 100.0)], weights=w, steps=200, lane_mode="numbering")
    e = il.moving_load_extreme([(0.0, 100.0)], 200)
    assert g.max == pytest.approx(max(e[0], 0.0) * sum(w), rel=1e-13)
    assert g.min == pytest.approx(min(e[1], 0.0) * sum(w), rel=1e-13)
