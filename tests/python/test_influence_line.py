"""Influence lines from Python: closed forms through Model.influence_line, a
numpy evaluator (interpolation, exact sign-split areas, brute-force sweeps
over the same positions) against every query and sweep, the railway models
and functions, the refusal texts, lines listed right to left and lists out
of order, sweep counts that wrap, influence_line_about, and identity
across worker counts."""

import numpy as np
import pytest

import vantelorix as vx
from worker_runs import stdout_by_worker_count

E, A, I = 35e9, 0.5, 0.04


def beam(spans, per_span=10, xs=None, hinges=()):
    """A plane continuous beam over the given spans, pinned at the left and on
    rollers elsewhere, with a hinge at the nodes nearest the abscissae
    `hinges` (the bar ending there released); returns (model, node ids, bar
    ids, support node ids)."""
    m = vx.Model("plane")
    if xs is None:
        xs = [0.0]
        for L in spans:
            xs += list(xs[-1] + L * np.arange(1, per_span + 1) / per_span)
    ids = [m.add_node(float(x), 0.0, 0.0) for x in xs]
    mat, sec = m.add_material(E=E), m.add_section(sx=A, iz=I)
    hinged = {int(np.argmin(np.abs(np.asarray(xs) - h))) for h in hinges}
    bars = [m.add_bar(ids[i], ids[i + 1], sec, mat, rz_ex=i + 1 in hinged) for i in range(len(ids) - 1)]
    ends = np.cumsum([0.0] + list(spans))
    sup = [ids[int(np.argmin(np.abs(np.asarray(xs) - e)))] for e in ends]
    m.support(sup[0], "dx dy")
    for s in sup[1:]:
        m.support(s, "dy")
    return m, ids, bars, sup


# ---- numpy evaluator -----------------------------------------------------------

def np_thirds(il):
    """The line's `thirds` as an (n - 1, 2) array, NaN where it is straight."""
    return np.array([(np.nan, np.nan) if t is None else t for t in il.thirds], dtype=float).reshape(-1, 2)


def np_il_at(x, v, q, th=None):
    """The ordinate: linear between the points, or the cubic through a
    segment's end ordinates and its `thirds` (Lagrange) where it has them."""
    q = np.asarray(q, dtype=float)
    out = np.interp(q, x, v)
    if th is not None and np.isfinite(th).any():
        k = np.clip(np.searchsorted(x, q, side="left") - 1, 0, len(x) - 2)
        h = x[k + 1] - x[k]
        inside = (q > x[k]) & (q < x[k + 1]) & np.isfinite(th[k, 0]) & (h > 0)
        t = np.where(inside, (q - x[k]) / np.where(h > 0, h, 1.0), 0.0)
        a, b = th[k, 0], th[k, 1]
        cubic = (-4.5 * (t - 1 / 3) * (t - 2 / 3) * (t - 1) * v[k] + 13.5 * t * (t - 2 / 3) * (t - 1) * a
                 - 13.5 * t * (t - 1 / 3) * (t - 1) * b + 4.5 * t * (t - 1 / 3) * (t - 2 / 3) * v[k + 1])
        out = np.where(inside, cubic, out)
    return np.where((q < x[0]) | (q > x[-1]), 0.0, out)


def np_refined(f, cuts, samples=21):
    """Positions of the extremes of f inside each interval between cuts: the
    best of equal samples, refined by a bounded scalar search about it."""
    from scipy.optimize import minimize_scalar
    out = []
    for c0, c1 in zip(cuts[:-1], cuts[1:]):
        if not c1 > c0:
            continue
        r = np.linspace(c0, c1, samples)
        y = f(r)
        for sign in (1.0, -1.0):
            i = int(np.argmax(sign * y))
            lo, hi = r[max(i - 1, 0)], r[min(i + 1, samples - 1)]
            res = minimize_scalar(lambda t: -sign * f(np.array([t]))[0], bounds=(lo, hi), method="bounded",
                                  options={"xatol": 1e-12 * max(1.0, abs(c1))})
            out.append(res.x)
    return np.array(out)


def np_areas(x, v, lo=None, hi=None):
    """Exact sign-split areas of the piecewise-linear line outside [lo, hi]
    (lo <= hi; the whole line without a window), by splitting every segment
    at its zero and the window ends."""
    if lo is None:
        lo, hi = np.inf, np.inf
    pos = neg = 0.0
    for k in range(len(x) - 1):
        cuts = [x[k], x[k + 1]]
        if v[k] * v[k + 1] < 0:
            cuts.append(x[k] - v[k] * (x[k + 1] - x[k]) / (v[k + 1] - v[k]))
        cuts += [c for c in (lo, hi) if x[k] < c < x[k + 1]]
        cuts = sorted(cuts)
        for a, b in zip(cuts[:-1], cuts[1:]):
            if b <= a or (lo <= a and b <= hi and lo < hi):
                continue
            ya, yb = np.interp([a, b], x[k:k + 2], v[k:k + 2])
            area = (b - a) * (ya + yb) / 2
            if ya + yb >= 0:
                pos += area
            else:
                neg += area
    return pos, neg


def np_integral(x, v, a, b, th=None):
    if a >= b:
        return 0.0
    a, b = max(a, x[0]), min(b, x[-1])
    if a >= b:
        return 0.0
    knots = np.concatenate(([a], x[(x > a) & (x < b)], [b]))
    if th is not None and np.isfinite(th).any():
        # Three-point Gauss-Legendre on each piece: exact for a cubic.
        g = np.array([-np.sqrt(0.6), 0.0, np.sqrt(0.6)])
        w = np.array([5.0, 8.0, 5.0]) / 9.0
        lo, hi = knots[:-1], knots[1:]
        mid, half = (lo + hi) / 2, (hi - lo) / 2
        q = mid[:, None] + half[:, None] * g[None, :]
        return float(np.sum(half * (np_il_at(x, v, q.ravel(), th).reshape(q.shape) @ w)))
    y = np.interp(knots, x, v)
    return float(np.sum((knots[1:] - knots[:-1]) * (y[1:] + y[:-1]) / 2))


def np_positions(x, front, rear, steps):
    s = max(steps, 1)
    start = x[0] - front
    step = ((x[-1] - rear) - start) / s
    return np.arange(s + 1) * step + start


def np_node_positions(x, axles):
    """Every reference position that puts an axle on a node of the line."""
    return np.array([xk - o for o, _ in axles for xk in x])


def np_pattern(x, v, axles, segments, steps, th=None):
    """The sweep's equal steps plus an axle on every node (the lines here are
    0 at both ends, so no position needs a one-sided reading) and the
    extremes between two places where a load point stands on a node: on a
    piecewise-linear line a block's effect is a quadratic of the position
    there (its vertex), on a curved line (`th`) they are searched."""
    front = max([0.0] + [o for o, _ in axles] + [s + l for s, l, _ in segments])
    rear = min([0.0] + [o for o, _ in axles] + [s for s, _, _ in segments])
    curved = th is not None and np.isfinite(th).any()

    def effect(r):
        e = np.zeros_like(r)
        for o, p in axles:
            e += p * np_il_at(x, v, r + o, th)
        for s, l, t in segments:
            if l > 0:
                e += t / l * np.array([np_integral(x, v, ri + s, ri + s + l, th) for ri in r])
        return e

    r = np.concatenate((np_positions(x, front, rear, steps), np_node_positions(x, axles)))
    if segments or curved:
        first, last = x[0] - front, x[-1] - rear
        pts = [o for o, _ in axles] + [e for s, l, _ in segments if l > 0 for e in (s, s + l)]
        cuts = np.unique(np.concatenate(([first, last], [xk - o for o in pts for xk in x])))
        cuts = cuts[(cuts >= first) & (cuts <= last)]
        if curved:
            r = np.concatenate((r, np_refined(effect, cuts)))
        else:
            vertices = []
            for c0, c1 in zip(cuts[:-1], cuts[1:]):
                t = np.array([0.25, 0.5, 0.75])
                a, b, _ = np.polyfit(t, effect(c0 + t * (c1 - c0)), 2)
                if a != 0 and 0 < -b / (2 * a) < 1:
                    vertices.append(c0 + (-b / (2 * a)) * (c1 - c0))
            r = np.concatenate((r, vertices))
    e = effect(r)
    return e.max(), e.min()


def close(got, want, rel=1e-12):
    scale = max(1.0, *(abs(w) for w in np.atleast_1d(want)))
    assert np.allclose(got, want, rtol=0, atol=rel * scale), (got, want)


# ---- closed forms ----------------------------------------------------------

def test_closed_forms_of_a_simple_span_and_two_spans():
    L = 20.0
    m, ids, bars, sup = beam([L], per_span=20)
    x = np.linspace(0, L, 21)
    r = m.influence_line("reaction", ids, load_comp=1, node=ids[0], comp=1)
    assert r.x == list(x)
    close(r.values, -(1 - x / L), 1e-12)  # the support pushes back
    mid = m.influence_line("bar_force", ids, load_comp=1, bar=bars[9], xi=1.0, force_comp="Mz")
    close(-min(mid.values), L / 4)
    q, P = 10.0, 100.0
    close(mid.udl_extreme(-q)[1], q * L**2 / 8)  # all of the area is one sign
    close(mid.point_load_extreme(-P)[0], P * L / 4)
    # Two equal spans: the middle reaction under a unit load a from an end is
    # a(3L^2 - a^2)/(2L^3).
    m2, ids2, _, sup2 = beam([L, L], per_span=10)
    rb = m2.influence_line("reaction", ids2, load_comp=1, node=sup2[1], comp=1)
    a = np.minimum(np.asarray(rb.x), 2 * L - np.asarray(rb.x))
    close(rb.values, -(a * (3 * L**2 - a**2) / (2 * L**3)), 1e-12)


# ---- the numpy evaluator against every query and sweep ---------------------

@pytest.fixture(scope="module")
def random_lines():
    """Lines straight between their points, with both signs: force and
    reaction lines of a three-span beam made statically determinate by two
    hinges in its middle span, which numpy reads exactly as piecewise-linear
    functions."""
    rng = np.random.default_rng(3)
    lines = []
    for trial in range(3):
        xs = np.concatenate(([0.0], np.cumsum(rng.uniform(0.3, 2.0, 40))))
        spans = [xs[13], xs[27] - xs[13], xs[-1] - xs[27]]
        m, ids, bars, sup = beam(spans, xs=list(xs), hinges=(xs[17], xs[23]))
        lines.append(m.influence_line("bar_force", ids, load_comp=1, bar=bars[8 + 5 * trial], xi=0.3,
                                      force_comp="mz"))
        lines.append(m.influence_line("reaction", ids, load_comp=1, node=sup[1], comp=1))
    return lines


def test_queries_and_sweeps_against_numpy(random_lines):
    rng = np.random.default_rng(5)
    for il in random_lines:
        x, v = np.asarray(il.x), np.asarray(il.values)
        scale = np.abs(v).max()
        for q in rng.uniform(x[0] - 2, x[-1] + 2, 25):
            close(il.il_at(q) / scale, np_il_at(x, v, q) / scale)
        P, N = np_areas(x, v)
        close(np.divide(il.udl_extreme(2.5), scale), np.divide((2.5 * P, 2.5 * N), scale))
        lo, hi = sorted(rng.uniform(x[0], x[-1], 2))
        Po, No = np_areas(x, v, lo, hi)
        close(np.divide(il.udl_outside(-3.0, lo, hi), scale), np.divide((-3.0 * Po, -3.0 * No), scale))
        axles = [(float(o), float(p)) for o, p in zip(rng.uniform(-3, 3, 4), rng.uniform(-50, 200, 4))]
        segments = [(float(rng.uniform(-8, 8)), float(rng.uniform(0.5, 6)), float(rng.uniform(10, 300)))
                    for _ in range(2)]
        for steps in (0, 1, 7, 1000):
            want = np_pattern(x, v, axles, [], steps)
            close(np.divide(il.moving_load_extreme(axles, steps), scale), np.divide(want, scale))
        want = np_pattern(x, v, axles, segments, 300)
        close(np.divide(il.pattern_extreme(axles, segments, 300), scale), np.divide(want, scale), 1e-11)
        r = float(rng.uniform(x[0], x[-1]))
        want_at = sum(p * np_il_at(x, v, r + o) for o, p in axles) + sum(
            t / l * np_integral(x, v, r + s, r + s + l) for s, l, t in segments)
        close(il.pattern_effect_at(axles, segments, r) / scale, want_at / scale)


def test_lm71_on_a_20_m_beam_against_brute_force():
    m, ids, bars, _ = beam([20.0], per_span=40)
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[15], xi=0.5, force_comp="Mz")
    x, v = np.asarray(il.x), -np.asarray(il.values)
    Pall, Nall = np_areas(x, v)
    for alpha, steps in ((1.0, 2000), (1.21, 333)):
        Q, q = 250 * alpha, 80 * alpha
        r = np.concatenate((np_positions(x, 4.8, 0.0, steps),
                            np_node_positions(x, [(o, 1.0) for o in (0.0, 1.6, 3.2, 4.8)])))
        hi, lo = [q * Pall], [q * Nall]
        for ri in r:
            terms = Q * np_il_at(x, v, ri + np.array([0, 1.6, 3.2, 4.8]))
            P, N = np_areas(x, v, ri - 0.8, ri + 5.6)
            hi.append(q * P + terms[terms > 0].sum())
            lo.append(q * N + terms[terms <= 0].sum())
        neg = m.influence_line("bar_force", ids, load_comp=1, bar=bars[15], xi=0.5, force_comp="Mz")
        got = neg.lm71(alpha, steps)
        close(np.divide(got, 1e3), (-min(lo) / 1e3, -max(hi) / 1e3))
    # The dynamic variant: Φ3(100) is bounded to 1, so it equals lm71.
    assert neg.lm71_dynamic(1.0, 100.0) == neg.lm71(1.0)
    assert neg.lm71_dynamic(1.0, 0.04, maintenance="Careful") == tuple(1.67 * e for e in neg.lm71(1.0))
    close(np.divide(neg.unloaded_train(), 1e3), np.divide((-10 * Nall, -10 * Pall), 1e3))


# ---- railway functions -----------------------------------------------------

def test_railway_functions():
    a1, seg = vx.hslm_a(1)
    assert seg == [] and len(a1) == 50 and a1[-1][0] == pytest.approx(403.05, abs=1e-9)
    assert {p for _, p in a1} == {170.0}
    assert len(vx.hslm_a(10)[0]) == 36
    assert vx.hslm_a_params(1) == (18, 18.0, 2.0, 170.0)
    assert [vx.hslm_b_nd(s) for s in (1.15, 6.99)] == [(10, 3.5), (10, 3.5)]
    assert vx.hslm_b(1.0)[0] == [(3.5 * i, 170.0) for i in range(10)]
    assert vx.phi3(4.0) == pytest.approx(1.93, abs=1e-15) and vx.phi2(0.04) == 1.67
    assert vx.dynamic_factor(4.0) == vx.phi3(4.0) and vx.dynamic_factor(4.0, "CAREFUL") == vx.phi2(4.0)
    assert vx.sw0(1.0) == ([], [(0.0, 15.0, 1995.0), (20.3, 15.0, 1995.0)])
    assert vx.sw0(1.1)[1][0][2] == (1.1 * 133) * 15
    assert vx.sw2() == ([], [(0.0, 25.0, 3750.0), (32.0, 25.0, 3750.0)])
    assert vx.unloaded_train(12.0) == ([], [(0.0, 12.0, 120.0)])
    axles, segs = vx.lm71_pattern(1.0, 10.0)
    assert axles == [(0.0, 250.0), (1.6, 250.0), (3.2, 250.0), (4.8, 250.0)]
    assert segs == [(-10.8, 10.0, 800.0), (5.6, 10.0, 800.0)]


ALPHA = ("LM71/SW0 classification factor alpha = 0.8 is not one of the EN 1991-2 §6.3.2(3)P values "
         "0.75/0.83/0.91/1.00/1.10/1.21/1.33/1.46 (alpha is required, there is no default)")
SWEEP = ("hslm_resonance_sweep: a model-free HSLM resonance/dynamic sweep cannot define the dynamic system (M, C, K); "
         "use the model-aware time-history sweep hslm_resonance_sweep_dynamic, or static HSLM "
         "placement (hslm_a / hslm_b + pattern_extreme)")


@pytest.fixture(scope="module")
def span():
    m, ids, bars, _ = beam([10.0], per_span=10)
    return m, ids, bars, m.influence_line("bar_force", ids, load_comp=1, bar=bars[4], force_comp="mz")


def test_exact_texts(span):
    m, ids, bars, il = span
    cases = [
        (lambda: vx.sw0(0.8), ALPHA),
        (lambda: il.lm71(0.8), ALPHA),
        (lambda: il.lm71_dynamic(0.8, -1.0, maintenance="x"), ALPHA),
        (lambda: vx.unloaded_train(0.0), "length must be > 0 (got 0)"),
        (lambda: vx.unloaded_train(-5.0), "length must be > 0 (got -5)"),
        (lambda: vx.phi2(float("nan")), "length must be finite and > 0 (got NaN)"),
        (lambda: il.lm71_dynamic(1.0, float("inf")), "length must be finite and > 0 (got inf)"),
        (lambda: il.pattern_extreme_dynamic([(0, 1)], [], 0.0), "length must be > 0 (got 0)"),
        (lambda: vx.hslm_b(7.0), "HSLM-B is defined for spans 1 m <= L < 7 m (EN 1991-2 Figure 6.14, Table 6.4); "
                                 "got L = 7 m - for L >= 7 m use HSLM-A (hslm_a)"),
        (lambda: vx.hslm_a_params(0), "HSLM-A universal train index must be 1..=10 (got 0)"),
        (lambda: vx.hslm_a(11), "HSLM-A universal train index must be 1..=10 (got 11)"),
        (lambda: vx.dynamic_factor(-1.0, "Sloppy"), "maintenance must be 'standard' or 'careful', got 'sloppy'"),
        (lambda: vx.hslm_resonance_sweep([], [], []), SWEEP),
        (lambda: m.influence_line("Reaction", ids, node=ids[0]), "unknown IL kind 'Reaction'"),
        (lambda: m.influence_line("reaction", ids), "influence_line(reaction) needs 'node'"),
        (lambda: m.influence_line("bar_force", ids, force_comp="bad"), "influence_line(bar_force) needs 'bar'"),
        (lambda: m.influence_line("bar_force", ids, bar=bars[0], force_comp="M_y"), "unknown component 'm_y'"),
        (lambda: m.influence_line("displacement", ids, load_comp=6, node=ids[1]),
         "influence line failed: assembly error: unsupported: influence_line load_comp=6 must be a SPATIALE DOF "
         "index in 0..6"),
    ]
    for call, text in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    # The bar arguments are not read for a node effect.
    m.influence_line("reaction", ids, load_comp=1, node=ids[0], comp=1, bar=99, force_comp="??")
    with pytest.raises(TypeError) as e:
        m.influence_line("reaction", "12", node=ids[0])
    assert "while processing 'load_nodes'" in e.value.__notes__
    for kw in ("load_comp", "comp"):
        with pytest.raises(TypeError) as e:
            m.influence_line("reaction", ids, node=ids[0], **{kw: None})
        assert f"while processing '{kw}'" in e.value.__notes__
    assert m.influence_line("reaction", tuple(ids), load_comp=1, node=ids[0], comp=1).x == il.x
    with pytest.raises(TypeError):
        vx.InfluenceLine()


def test_cable_model_is_refused():
    m, ids, _, _ = beam([10.0], per_span=2)
    m.add_cable_element(ids[0], ids[2], 10.5, 1e8, 10.0)
    with pytest.raises(ValueError) as e:
        m.influence_line("displacement", ids, node=ids[1], load_comp=1, comp=1)
    assert str(e.value).startswith("influence line failed: model carries cable elements, which the "
                                   "influence-line/moving-load unit sweep cannot represent")


# ---- the mended faults -------------------------------------------------------

def turned_back(ids, k):
    """The text refusing a list whose path turns back at position k."""
    return (f"influence line load nodes must follow each other along the deck: the path turns back at load node "
            f"{ids[k]} (position {k}) towards load node {ids[k + 1]} (position {k + 1})")


def test_a_line_runs_along_its_load_nodes_and_an_unordered_list_is_refused_by_every_reading(span):
    m, ids, bars, il = span
    # Listed right to left, the abscissa still runs along the nodes from the first one's X (10 m): the same
    # symmetric mid-span line, read the other way.
    rev = m.influence_line("bar_force", ids[::-1], load_comp=1, bar=bars[4], force_comp="mz")
    assert rev.x == pytest.approx([10.0 + k for k in range(11)], rel=1e-15) and rev.values == il.values[::-1]
    for a in (0.0, 2.5, 5.0, 7.3, 10.0):
        assert rev.il_at(20.0 - a) == pytest.approx(il.il_at(a), rel=1e-12, abs=1e-15)
    tandem = [(0.0, 1.0), (1.2, 1.0)]
    for call in (lambda l: l.udl_extreme(1.0), lambda l: l.moving_load_extreme(tandem), lambda l: l.lm71(1.0),
                 lambda l: l.pattern_extreme(tandem, [(2.0, 3.0, 5.0)])):
        assert call(rev) == pytest.approx(call(il), rel=1e-12, abs=1e-12)
    # Two neighbours swapped: the path turns back, and every method that reads the abscissa refuses it,
    # the point-load extremes too (their peak could lie between the swapped nodes).
    order = ids[:3] + [ids[4], ids[3]] + ids[5:]
    bad = m.influence_line("bar_force", order, load_comp=1, bar=bars[4], force_comp="mz")
    assert len(bad.values) == 11  # still readable
    calls = [lambda: bad.il_at(5.0), lambda: bad.udl_extreme(1.0), lambda: bad.udl_outside(1.0, 2.0, 3.0),
             lambda: bad.point_load_extreme(2.0), lambda: bad.lm2(400.0, 0.8), lambda: bad.lm2_class(1),
             lambda: bad.moving_load_extreme([(0.0, 1.0)]), lambda: bad.pattern_extreme([], [(0, 2, 1)]),
             lambda: bad.pattern_effect_at([(0.0, 1.0)], [], 3.0),
             lambda: bad.pattern_extreme_dynamic([(0.0, 1.0)], [], 5.0), lambda: bad.lm71(1.0),
             lambda: bad.lm71_dynamic(1.0, 5.0), lambda: bad.unloaded_train()]
    for call in calls:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == turned_back(order, 3)


def spatial_girder(points, clamp_first=True):
    """A spatial girder through `points` (one bar between each two), clamped at the first point (or the last)
    and held vertically at the points given as supports; (model, node ids, bar ids)."""
    m = vx.Model()
    ids = [m.add_node(*map(float, p)) for p in points]
    mat, sec = m.add_material(E=35e9, nu=0.2), m.add_section(sx=0.5, ix=0.02, iy=0.04, iz=0.3)
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(ids, ids[1:])]
    m.support(ids[0] if clamp_first else ids[-1], "dx dy dz rx ry rz")
    return m, ids, bars


def deck_answers(il):
    tandem = [(0.0, 1.0), (1.2, 1.0)]
    en = il.lm1_en_worst_placement(10.5, 1)
    return [*il.udl_extreme(1.0), *il.moving_load_extreme(tandem), *il.lm71(1.0), en.max, en.min,
            *il.pattern_extreme(*vx.bc_convoy())]


@pytest.mark.parametrize("angle", [30.0, 90.0, 150.0])
def test_a_girder_turned_in_plan_gives_the_answers_drawn_along_x(angle):
    """Three spans of 20, 30 and 20 m in five bars each, drawn along X at 0 and turned about a point
    far from the origin: every placement reads the line along the girder."""
    s = np.concatenate(([0.0], np.cumsum(np.repeat([4.0, 6.0, 4.0], 5))))
    answers = []
    for a in (0.0, np.radians(angle)):
        m, ids, bars = spatial_girder(np.column_stack((1e5 + s * np.cos(a), -3e4 + s * np.sin(a), 0 * s)))
        for k in (5, 10, 15):
            m.support(ids[k], "dz")
        lines = [m.influence_line("bar_force", ids, bar=bars[7], xi=0.5, force_comp="My"),
                 m.influence_line("bar_force", ids, bar=bars[5], xi=0.0, force_comp="Tz"),
                 m.influence_line("reaction", ids, node=ids[10], comp=2)]
        assert lines[0].x[0] == 1e5  # the first node's X
        answers.append([deck_answers(il) for il in lines])
    np.testing.assert_allclose(answers[1], answers[0], rtol=1e-9, atol=1e-9 * np.abs(answers[0]).max())


@pytest.mark.parametrize("behind", [0.0, "one ulp", 1e-3])
def test_a_joint_placed_twice_far_from_the_origin_is_rounding_not_a_turn_back(behind):
    """Two spans of 20 m on their own supports, 600 km from the origin and turned 37 degrees, the second
    span's first node placed at the joint by another route: one unit in the last place behind the first
    span's end reads as the same point (the answers of the nodes at one point), a millimetre behind is a list
    out of order."""
    a = np.radians(37.0)
    u = np.array([np.cos(a), np.sin(a), 0.0])
    joint = np.array([6e5, 1e5, 0.0]) + 20.0 * u
    step = np.nextafter(joint, 0.0) - joint if behind == "one ulp" else -behind * u
    pts = [joint + s * u for s in (-20.0, -15.0, -10.0, -5.0, 0.0)] + [joint + step] + \
          [joint + s * u for s in (5.0, 10.0, 15.0, 20.0)]
    m, ids, _ = spatial_girder(pts[:5])
    m.support(ids[-1], "dz")
    second = [m.add_node(*map(float, p)) for p in pts[5:]]
    mat, sec = m.add_material(E=35e9, nu=0.2), m.add_section(sx=0.5, ix=0.02, iy=0.04, iz=0.3)
    for n1, n2 in zip(second, second[1:]):
        m.add_bar(n1, n2, sec, mat)
    m.support(second[0], "dx dy dz rx ry rz")
    m.support(second[-1], "dz")
    il = m.influence_line("reaction", ids + second, node=second[-1], comp=2)
    if behind == 1e-3:
        with pytest.raises(ValueError) as e:
            il.udl_extreme(1.0)
        assert str(e.value) == turned_back(ids + second, 4)
        return
    # The prop reaction of the second span, clamped at the joint: 0 on the first span, then
    # -s²(3L - s) / 2L³ at s from the joint, L = 20 m; a tandem peaks with its front axle on the prop.
    prop = lambda s: s * s * (60.0 - s) / 16000.0
    assert il.udl_extreme(1.0) == pytest.approx((0.0, -7.5), rel=1e-9)
    assert il.moving_load_extreme([(0.0, 1.0), (1.2, 1.0)]) == pytest.approx((0.0, -1.0 - prop(18.8)), rel=1e-9)


def test_a_curved_deck_is_measured_along_itself():
    """A cantilever curved in plan (a quarter circle of radius 30 m in 12 bars) against the straight
    cantilever of the same bar lengths: the shear and the reaction at the root do not depend on the plan."""
    t = np.linspace(0.0, np.pi / 2, 13)
    arc = np.column_stack((30.0 * np.sin(t), 30.0 - 30.0 * np.cos(t), 0 * t))
    chord = np.linalg.norm(np.diff(arc, axis=0), axis=1)
    straight = np.column_stack((np.concatenate(([0.0], np.cumsum(chord))), 0 * t, 0 * t))
    answers = []
    for pts in (arc, straight):
        m, ids, bars = spatial_girder(pts, clamp_first=False)
        lines = [m.influence_line("bar_force", ids, bar=bars[-1], xi=1.0, force_comp="Tz"),
                 m.influence_line("reaction", ids, node=ids[-1], comp=2)]
        assert lines[1].values[:-1] == pytest.approx([-1.0] * 12, rel=1e-10)
        answers.append([deck_answers(il) for il in lines])
    np.testing.assert_allclose(answers[0], answers[1], rtol=1e-9, atol=1e-9 * np.abs(answers[1]).max())
    # The whole area is the developed length (30 pi / 2 along the arc's chords), not its 30 m in X.
    assert answers[0][1][1] == pytest.approx(-chord.sum(), rel=1e-10)


def test_sweep_counts_that_wrap_are_refused(span):
    _, _, _, il = span
    top = 2**64 - 1
    text = f"steps = {top} is too large: a sweep evaluates steps + 1 positions"
    for call in (lambda: il.moving_load_extreme([(0.0, 1.0)], top), lambda: il.pattern_extreme([], [(0, 1, 1)], top),
                 lambda: il.pattern_extreme_dynamic([(0, 1)], [], 2.0, top), lambda: il.lm71(1.0, top),
                 lambda: il.lm71_dynamic(1.0, 2.0, top)):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    before = (il.x, il.values)
    assert il.lm71(1.0, 10) == il.lm71(1.0, 10) and (il.x, il.values) == before


# ---- influence_line_about ------------------------------------------------------

def test_influence_line_about_a_static_case(span):
    m, ids, bars, il = span
    lc = m.load_case("g")
    lc.nodal_force(ids[3], fy=-1e3)
    t = m.tangent_of_case(m.solve(), 0)
    for kw in (dict(kind="bar_force", bar=bars[4], force_comp="mz"), dict(kind="reaction", node=ids[0], comp=1)):
        about = m.influence_line_about(t, load_nodes=ids, load_comp=1, **kw)
        direct = m.influence_line(load_nodes=ids, load_comp=1, **kw)
        assert about.values == direct.values and about.x == direct.x
    other, oids, _, _ = beam([12.0], per_span=10)
    with pytest.raises(ValueError) as e:
        other.influence_line_about(t, "reaction", oids, node=oids[0])
    assert str(e.value).startswith("staged influence line failed: phasing snapshot / tangent belongs to a model "
                                   "with structural fingerprint 0x")
    with pytest.raises(ValueError) as e:
        m.influence_line_about(t, "reaction", ids)
    assert str(e.value) == "influence_line_about(reaction) needs 'node'"
    with pytest.raises(TypeError) as e:
        m.influence_line_about(il, "reaction", ids, node=ids[0])
    assert "while processing 'tangent'" in e.value.__notes__


# ---- identity across worker counts ------------------------------------------------

SCRIPT = r"""
import numpy as np, vantelorix as vx
m = vx.Model("plane")
xs = np.concatenate(([0.0], np.cumsum(np.random.default_rng(1).uniform(0.2, 1.0, 3000))))
ids = [m.add_node(float(x), 0, 0) for x in xs]
mat, sec = m.add_material(E=35e9), m.add_section(sx=0.5, iz=0.04)
bars = [m.add_bar(ids[i], ids[i + 1], sec, mat) for i in range(len(ids) - 1)]
m.support(ids[0], "dx dy"); m.support(ids[1500], "dy"); m.support(ids[-1], "dy")
il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[700], force_comp="mz")
out = [il.values, [t for t in il.thirds if t], il.moving_load_extreme([(0, 100), (1.2, 100), (-3, 50)], 20000),
       il.pattern_extreme(*vx.lm71_pattern(1.0, 30.0), 9000), il.lm71(1.0, 20000)]
print(repr([np.asarray(o).tobytes().hex() for o in out]))
"""


def test_bit_identical_for_one_and_eight_workers():
    outs = stdout_by_worker_count(SCRIPT, (1, 8))
    assert outs[0] == outs[1] and outs[0]
