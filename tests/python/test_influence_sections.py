"""The section's own point of a bar-force influence line: a moment or a shear
inside a bar, its ordinate under the unit load standing on the section (on
both sides where the force jumps), against the closed forms of a simple span
and a dense unit-load sweep of an own numpy model of a continuous beam
(Euler-Bernoulli direct stiffness with a node at the load and the section)."""
import numpy as np
import pytest

from test_influence_line import beam, np_areas, np_il_at

EI = 35e9 * 0.04  # the E and I of `beam`


def own_moment(supports, s, a):
    """Sagging moment at abscissa s of a beam on simple supports at
    `supports` under a unit upward force at a."""
    xs = np.unique(np.concatenate((supports, [s, a])))
    n = len(xs)
    K = np.zeros((2 * n, 2 * n))
    for e in range(n - 1):
        L = xs[e + 1] - xs[e]
        k = EI / L**3 * np.array([[12, 6 * L, -12, 6 * L], [6 * L, 4 * L**2, -6 * L, 2 * L**2],
                                  [-12, -6 * L, 12, -6 * L], [6 * L, 2 * L**2, -6 * L, 4 * L**2]])
        K[2 * e:2 * e + 4, 2 * e:2 * e + 4] += k
    F = np.zeros(2 * n)
    F[2 * int(np.searchsorted(xs, a))] = 1.0
    free = [i for i in range(2 * n) if not (i % 2 == 0 and np.any(np.isclose(xs[i // 2], supports)))]
    d = np.zeros(2 * n)
    d[free] = np.linalg.solve(K[np.ix_(free, free)], F[free])
    j = int(np.searchsorted(xs, s))
    if j + 1 < n:  # the element starting at the section: minus its left end moment
        L = xs[j + 1] - xs[j]
        return -(EI / L**3 * np.array([6 * L, 4 * L**2, -6 * L, 2 * L**2]) @ d[2 * j:2 * j + 4])
    L = xs[j] - xs[j - 1]
    return EI / L**3 * np.array([6 * L, 2 * L**2, -6 * L, 4 * L**2]) @ d[2 * j - 2:2 * j + 2]


STRUCTURES = {"simple": [10.0], "two spans": [10.0, 14.0], "continuous": [8.0, 12.0, 10.0]}


@pytest.mark.parametrize("structure", list(STRUCTURES))
@pytest.mark.parametrize("bar", [1, 3])
@pytest.mark.parametrize("xi", [0.25, 0.5])
def test_the_section_is_an_ordinate_of_its_moment_line(structure, bar, xi):
    spans = STRUCTURES[structure]
    m, ids, bars, _ = beam(spans, per_span=4)
    supports = np.cumsum([0.0] + spans)
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[bar], xi=xi, force_comp="Mz")
    x, v = np.asarray(il.x), np.asarray(il.values)
    h = spans[0] / 4
    s = (bar + xi) * h
    assert il.section_points == [bar + 1] and x[bar + 1] == pytest.approx(s, rel=1e-15)
    scale = max(spans) / 4
    # Every ordinate, at the nodes and at the section, is that of the own model.
    own = np.array([own_moment(supports, s, a) for a in x])
    np.testing.assert_allclose(v, own, rtol=0, atol=1e-9 * scale)
    f = own_line(lambda a: own_moment(supports, s, a), np.concatenate((supports, [s])))
    P = 150.0
    # The peak under the section itself (the sagging sign) is exact.
    assert il.point_load_extreme(P)[1] == pytest.approx(P * own_extremes(f)[1], rel=1e-9)
    if structure == "simple":
        L = spans[0]
        peak = s * (L - s) / L
        assert il.point_load_extreme(P) == pytest.approx((0.0, -P * peak), rel=1e-12, abs=1e-9)
        assert il.udl_extreme(10.0) == pytest.approx((0.0, -10.0 * L * peak / 2), rel=1e-12, abs=1e-9)
        # A tandem over the closed form, an axle on every kink (0, s, L) and a dense grid.
        tandem = [(0.0, 200.0), (1.2, 200.0)]

        def closed(a):
            a = np.asarray(a)
            return np.where((a < 0) | (a > L), 0.0, np.where(a <= s, -a * (L - s) / L, -s * (L - a) / L))

        r = np.concatenate(([k - o for k in (0.0, s, L) for o in (0.0, 1.2)], np.linspace(-1.2, L, 4001)))
        effect = sum(p * closed(r + o) for o, p in tandem)
        assert il.moving_load_extreme(tandem, 7) == pytest.approx((effect.max(), effect.min()), rel=1e-12, abs=1e-9)
        # A determinate line is straight between its points: no shape, the bits of the chords.
        assert all(t is None for t in il.thirds)
    else:
        # Inside the bars of an indeterminate beam the line is the own model's piecewise cubic.
        check_against_own(il, f, scale)


def own_line(effect, breaks):
    """The own model's line as a piecewise cubic: between consecutive breaks
    (supports, the section) the effect of a unit load is a cubic of its
    abscissa, fitted exactly through four own solves inside the piece."""
    breaks = np.unique(breaks)
    pieces = []
    for lo, hi in zip(breaks[:-1], breaks[1:]):
        t = lo + (hi - lo) * np.array([0.1, 0.4, 0.6, 0.9])
        pieces.append((lo, hi, np.poly1d(np.polyfit(t - lo, [effect(a) for a in t], 3))))

    def at(a):
        a = np.atleast_1d(np.asarray(a, dtype=float))
        out = np.zeros_like(a)
        for lo, hi, p in pieces:
            inside = (a >= lo) & (a <= hi)
            out[inside] = p(a[inside] - lo)
        return out

    at.pieces = pieces
    return at


def own_extremes(f):
    """(max, min) of the own line: its values at the breaks and at the zeros
    of each cubic's derivative inside its piece."""
    vals = []
    for lo, hi, p in f.pieces:
        ts = [0.0, hi - lo] + [r.real for r in p.deriv().roots if abs(r.imag) < 1e-12 and 0 < r.real < hi - lo]
        vals += [p(t) for t in ts]
    return max(vals), min(vals)


def own_areas(f, w0=np.inf, w1=np.inf):
    """The positive and negative areas of the own line outside the window
    [w0, w1], each cubic split at its zeros and the window's ends."""
    pos = neg = 0.0
    for lo, hi, p in f.pieces:
        cuts = sorted([0.0, hi - lo] + [r.real for r in p.roots if abs(r.imag) < 1e-12 and 0 < r.real < hi - lo]
                      + [c - lo for c in (w0, w1) if lo < c < hi])
        P = p.integ()
        for a, b in zip(cuts[:-1], cuts[1:]):
            if w0 <= a + lo and b + lo <= w1:
                continue
            area = P(b) - P(a)
            if p((a + b) / 2) >= 0:
                pos += area
            else:
                neg += area
    return pos, neg


def own_sweep(f, axles, blocks=()):
    """(max, min) of axles and uniform blocks [(start, length, total)] over a
    dense grid of positions, each best one refined by a bounded search."""
    from test_influence_line import np_refined

    x0, x1 = f.pieces[0][0], f.pieces[-1][1]
    g = np.array([-np.sqrt(0.6), 0.0, np.sqrt(0.6)])
    w = np.array([5.0, 8.0, 5.0]) / 9.0
    knots = np.array([lo for lo, _, _ in f.pieces] + [x1])

    def integral(a, b):
        a, b = max(a, x0), min(b, x1)
        if a >= b:
            return 0.0
        k = np.concatenate(([a], knots[(knots > a) & (knots < b)], [b]))
        mid, half = (k[1:] + k[:-1]) / 2, (k[1:] - k[:-1]) / 2
        return float(np.sum(half * (f((mid[:, None] + half[:, None] * g).ravel()).reshape(-1, 3) @ w)))

    def effect(r):
        r = np.atleast_1d(r)
        e = sum(p * np.where((r + o >= x0) & (r + o <= x1), f(r + o), 0.0) for o, p in axles)
        for s0, l, t in blocks:
            e = e + np.array([t / l * integral(ri + s0, ri + s0 + l) for ri in r])
        return e

    offs = [o for o, _ in axles] + [e for s0, l, _ in blocks for e in (s0, s0 + l)]
    front, rear = max([0.0] + offs), min([0.0] + offs)
    cuts = np.unique(np.concatenate(([x0 - front, x1 - rear], [k - o for o in offs for k in knots])))
    cuts = cuts[(cuts >= x0 - front) & (cuts <= x1 - rear)]
    e = effect(np.concatenate((cuts, np_refined(effect, cuts))))
    return e.max(), e.min()


def check_against_own(il, f, scale):
    """Ordinates between the points, a point load, a uniform load, a tandem
    and a block of the line against the own model's piecewise cubic."""
    rng = np.random.default_rng(7)
    x = np.asarray(il.x)
    q = rng.uniform(x[0], x[-1], 60)
    np.testing.assert_allclose([il.il_at(a) for a in q], f(q), rtol=0, atol=1e-10 * scale)
    P = 150.0
    hi, lo = own_extremes(f)
    assert il.point_load_extreme(P) == pytest.approx((P * hi, P * lo), rel=1e-10)
    pos, neg = own_areas(f)
    assert il.udl_extreme(10.0) == pytest.approx((10.0 * pos, 10.0 * neg), rel=1e-10)
    w0, w1 = sorted(rng.uniform(x[0], x[-1], 2))
    pos, neg = own_areas(f, w0, w1)
    assert il.udl_outside(10.0, w0, w1) == pytest.approx((10.0 * pos, 10.0 * neg), rel=1e-10, abs=1e-12 * scale)
    tandem = [(0.0, 200.0), (1.2, 200.0)]
    assert il.moving_load_extreme(tandem, 7) == pytest.approx(own_sweep(f, tandem), rel=1e-9)
    block = [(0.0, 3.0, 90.0)]
    assert il.pattern_extreme([], block, 7) == pytest.approx(own_sweep(f, [], block), rel=1e-9)


def own_deflection(supports, s, a):
    """Upward deflection at s of the beam of own_moment under a unit upward force at a."""
    xs = np.unique(np.concatenate((supports, [s, a])))
    n = len(xs)
    K = np.zeros((2 * n, 2 * n))
    for e in range(n - 1):
        L = xs[e + 1] - xs[e]
        K[2 * e:2 * e + 4, 2 * e:2 * e + 4] += EI / L**3 * np.array(
            [[12, 6 * L, -12, 6 * L], [6 * L, 4 * L**2, -6 * L, 2 * L**2],
             [-12, -6 * L, 12, -6 * L], [6 * L, 2 * L**2, -6 * L, 4 * L**2]])
    F = np.zeros(2 * n)
    F[2 * int(np.searchsorted(xs, a))] = 1.0
    free = [i for i in range(2 * n) if not (i % 2 == 0 and np.any(np.isclose(xs[i // 2], supports)))]
    d = np.zeros(2 * n)
    d[free] = np.linalg.solve(K[np.ix_(free, free)], F[free])
    return d[2 * int(np.searchsorted(xs, s))]


@pytest.mark.parametrize("spans", [[10.0, 14.0], [8.0, 12.0, 10.0]])
def test_the_deflection_line_follows_the_bars_between_nodes(spans):
    """The mid-span deflection of the first span of a continuous beam in two
    bars per span: between the nodes the line is the deflected shape of the
    unit-load response, cubic in each bar."""
    m, ids, bars, _ = beam(spans, per_span=2)
    supports = np.cumsum([0.0] + spans)
    s = spans[0] / 2
    il = m.influence_line("displacement", ids, load_comp=1, node=ids[1], comp=1)
    assert all(t is not None for t in il.thirds)
    f = own_line(lambda a: own_deflection(supports, s, a), np.concatenate((supports, [s])))
    check_against_own(il, f, max(abs(f(np.linspace(0, supports[-1], 101)))))


@pytest.mark.parametrize("xi", [0.25, 0.5])
def test_a_shear_line_jumps_at_its_section(xi):
    L = 10.0
    m, ids, bars, _ = beam([L], per_span=4)
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[1], xi=xi, force_comp="Ty")
    s = (1 + xi) * L / 4
    assert il.section_points == [2, 3] and il.x[2] == il.x[3] == pytest.approx(s, rel=1e-15)
    # The load just before the section, then just past it.
    np.testing.assert_allclose(il.values[2:4], [-s / L, 1 - s / L], rtol=0, atol=1e-12)
    assert il.point_load_extreme(1.0) == pytest.approx((1 - s / L, -s / L), abs=1e-12)
    q = 4.0
    assert il.udl_extreme(q) == pytest.approx((q * (L - s) ** 2 / (2 * L), -q * s**2 / (2 * L)), rel=1e-12)
    # Reversed, the same line from the other end meets the far side first.
    rev = m.influence_line("bar_force", ids[::-1], load_comp=1, bar=bars[1], xi=xi, force_comp="Ty")
    assert rev.section_points == [3, 4] and rev.values[3:5] == [il.values[3], il.values[2]]
    # A unit moment: no section point.
    assert m.influence_line("bar_force", ids, load_comp=5, bar=bars[1], xi=xi, force_comp="Ty").section_points == []
    # End nodes apart in the list, the path along the bar: refused by name, not read without the section.
    with pytest.raises(ValueError) as e:
        m.influence_line("bar_force", ids[::2], load_comp=1, bar=bars[1], xi=xi, force_comp="Ty")
    assert str(e.value) == (
        f"influence line failed: the load path runs along bar {bars[1]} (the section's bar) from load node {ids[0]} "
        f"to load node {ids[2]} without its end nodes {ids[1]} and {ids[2]} following each other: list them one "
        "after the other, so that the line reads the load standing on the bar")
    assert np_il_at(np.asarray(il.x), np.asarray(il.values), 0.0) == 0.0


@pytest.mark.parametrize("case", ["released end", "spatial, inclined", "grill torsion"])
def test_the_section_point_is_a_direct_solve_of_the_load_there(case):
    """The section's own ordinate against a static solve with the unit load
    on the bar at the section, and the line between its points against the
    load anywhere on a bar: a bar released at its origin, an inclined bar of
    a space frame read in My under a vertical load, and a grillage bar read
    in its torque (continuous) under a vertical load."""
    import vantelorix as vx
    option = {"released end": "plane", "spatial, inclined": "spatiale", "grill torsion": "grill"}[case]
    m = vx.Model(option)
    mat = m.add_material(E=30e9)
    sec = m.add_section(sx=0.3, ix=0.01, iy=0.02, iz=0.03)
    if option == "plane":
        ids = [m.add_node(2.0 * i, 0.0, 0.0) for i in range(7)]
        bars = [m.add_bar(a, b, sec, mat, rz_or=(k == 2)) for k, (a, b) in enumerate(zip(ids, ids[1:]))]
        m.support(ids[0], "dx dy rz")
        m.support(ids[-1], "dy")
        m.support(ids[3], "dy")
        bar, load_comp, force = bars[2], 1, "Mz"
    else:
        ids = [m.add_node(2.0 * i, 0.3 * i * (option == "spatiale"), 0.1 * i * (option == "spatiale"))
               for i in range(6)]
        bars = [m.add_bar(a, b, sec, mat) for a, b in zip(ids, ids[1:])]
        side = m.add_node(4.0, 3.0, 0.0)
        m.add_bar(ids[2], side, sec, mat)
        m.support(ids[0], "dx dy dz rx ry rz" if option == "spatiale" else "dz rx ry")
        m.support(ids[-1], "dy dz" if option == "spatiale" else "dz")
        m.support(side, "dz")
        bar, load_comp, force = bars[1], 2, "My" if option == "spatiale" else "Mx"
    for case_index, xi in enumerate((0.3, 0.5)):
        il = m.influence_line("bar_force", ids, load_comp=load_comp, bar=bar, xi=xi, force_comp=force)
        k = il.section_points
        assert len(k) == 1
        unit = [0.0, 0.0, 0.0]
        unit[load_comp] = 1.0
        m.load_case().bar_concentrated(bar, xi, *unit)
        res = m.solve()
        direct = res.bar_force_at(bar, force, xi, case_index)
        assert il.values[k[0]] == pytest.approx(direct, rel=1e-9, abs=1e-12 * max(map(abs, il.values)))
    # Between the points, the last line (xi 0.5) follows a direct solve with the load anywhere on a bar.
    # The abscissa runs along the load nodes: 2 m per bar, more on the inclined bars.
    step = np.hypot(2.0, np.hypot(0.3, 0.1)) if option == "spatiale" else 2.0
    spots = [(b, at, step * (i + at)) for i, b in enumerate(bars) for at in (0.2, 0.7)]
    for b, at, _ in spots:
        m.load_case().bar_concentrated(b, at, *unit)
    res = m.solve()
    for j, (b, at, x) in enumerate(spots):
        direct = res.bar_force_at(bar, force, 0.5, 2 + j)
        assert il.il_at(x) == pytest.approx(direct, rel=1e-9, abs=1e-12 * max(map(abs, il.values))), (b, at)


def cantilever(L, per):
    """A plane cantilever over [0, L] clamped at its right end; (model, node ids, bar ids)."""
    import vantelorix as vx
    m = vx.Model("plane")
    ids = [m.add_node(L * k / per, 0.0, 0.0) for k in range(per + 1)]
    mat, sec = m.add_material(E=35e9), m.add_section(sx=0.5, iz=0.04)
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(ids, ids[1:])]
    m.support(ids[-1], "dx dy rz")
    return m, ids, bars


# Shears and a moment at bar-end sections, under a unit upward load at x: (structure, bar of the section, xi,
# component, closed form inside the bars, (max, min) of a point load, (positive, negative) areas).  The node at
# the section carries its load straight into the support: its ordinate (0) is the other side of the jump.
END_SECTIONS = {
    "simple span, origin": ("simple", 0, 0.0, "Ty", lambda x: 1 - x / 20, (1.0, 0.0), (10.0, 0.0)),
    "simple span, extremity": ("simple", -1, 1.0, "Ty", lambda x: -x / 20, (0.0, -1.0), (0.0, -10.0)),
    "two spans, right of the middle support": (
        "two spans", "span 2", 0.0, "Ty",
        lambda x: np.where(x <= 20, (x / 20) * (1 - (x / 20) ** 2) / 4,
                           (1 - (x - 20) / 20) + ((x - 20) / 20) * (1 - (x - 20) / 20) * (2 - (x - 20) / 20) / 4),
        (1.0, 0.0), (12.5, 0.0)),
    "cantilever root shear": ("cantilever", -1, 1.0, "Ty", lambda x: -1.0 + 0 * x, (0.0, -1.0), (0.0, -6.0)),
    "cantilever root moment": ("cantilever", -1, 1.0, "Mz", lambda x: 6.0 - x, (6.0, 0.0), (18.0, 0.0)),
}


@pytest.mark.parametrize("per", [1, 3])
@pytest.mark.parametrize("case", list(END_SECTIONS))
def test_a_bar_end_section_reads_the_load_inside_its_bar(case, per):
    structure, which, xi, force, closed, extremes, areas = END_SECTIONS[case]
    if structure == "cantilever":
        m, ids, bars = cantilever(6.0, per)
        breaks = [0.0, 6.0]
    else:
        spans = [20.0] if structure == "simple" else [20.0, 20.0]
        m, ids, bars, _ = beam(spans, per_span=per)
        breaks = np.cumsum([0.0] + spans)
    bar = bars[per] if which == "span 2" else bars[which]
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bar, xi=xi, force_comp=force)
    x, v = np.asarray(il.x), np.asarray(il.values)
    hi, lo = own_sweep(own_line(closed, breaks), [(0.0, 200.0), (1.2, 200.0)])
    if force == "Ty":  # one point inside the bar, at the end node's abscissa, beside the node's own ordinate
        assert len(il.section_points) == 1
        k = il.section_points[0]
        node = k - 1 if xi == 0.0 else k + 1
        inside = x[k] + (1e-9 if xi == 0.0 else -1e-9)
        assert x[k] == x[node] and abs(v[k] - closed(inside)) < 1e-8
        # A tandem with an axle on the node itself, the other on the line or beyond its end.
        for other in (x[node] - 1.2, x[node] + 1.2):
            e = 200.0 * v[node] + (200.0 * closed(other) if breaks[0] <= other <= breaks[-1] else 0.0)
            hi, lo = max(hi, e), min(lo, e)
    q = np.linspace(breaks[0], breaks[-1], 241)[1:-1]
    np.testing.assert_allclose([il.il_at(a) for a in q], closed(q), rtol=0, atol=1e-12)
    assert il.point_load_extreme(1.0) == pytest.approx(extremes, abs=1e-12)
    assert il.udl_extreme(1.0) == pytest.approx(areas, rel=1e-12, abs=1e-12)
    assert il.moving_load_extreme([(0.0, 200.0), (1.2, 200.0)], 7) == pytest.approx((hi, lo), rel=1e-9, abs=1e-9)
    # Statically determinate lines are straight: no shape, the bits of their chords.
    assert all(t is None for t in il.thirds) == (structure != "two spans")


def girder_on_offsets(ecc):
    """A plane girder over spans of 10 and 16 m in bars of 5, 5, 8 and 8 m, hung on equal rigid offsets `ecc`
    below its nodes (the load path)."""
    import vantelorix as vx
    m = vx.Model("plane")
    xs = [0.0, 5.0, 10.0, 18.0, 26.0]
    ids = [m.add_node(x, 0.0, 0.0) for x in xs]
    mat, sec = m.add_material(E=35e9), m.add_section(sx=0.5, iz=0.04)
    bars = [m.add_bar(a, b, sec, mat, ecc_or=ecc, ecc_ex=ecc) for a, b in zip(ids, ids[1:])]
    m.support(ids[0], "dx dy")
    m.support(ids[2], "dy")
    m.support(ids[4], "dy")
    return m, ids, bars, xs


def grillage_girder():
    """The middle girder of a grillage of three girders 3 m apart over two 12 m spans in 3 m bars, with
    cross beams at every node; (model, its node ids, its bar ids, their abscissae)."""
    import vantelorix as vx
    g = vx.Model("grill")
    mat = g.add_material(E=35e9)
    girder, slab = g.add_section(sx=0.6, ix=0.05, iy=0.25, iz=0.3), g.add_section(sx=0.3, ix=0.01, iy=0.02, iz=0.05)
    xs = [3.0 * i for i in range(9)]
    grid = [[g.add_node(x, y, 0.0) for x in xs] for y in (0.0, 3.0, 6.0)]
    bars = []
    for r, row in enumerate(grid):
        made = [g.add_bar(a, b, girder, mat) for a, b in zip(row, row[1:])]
        bars = made if r == 1 else bars
    for c in range(len(xs)):
        g.add_bar(grid[0][c], grid[1][c], slab, mat)
        g.add_bar(grid[1][c], grid[2][c], slab, mat)
    for row in grid:
        for c in (0, 4, 8):
            g.support(row[c], "dz")
    return g, grid[1], bars, xs


# Sections the load path runs along, against static solves with the unit load on the bar: (structure, bar,
# xi, component, load component).
DIRECT = {
    "grillage girder, Tz right of the middle support": ("grillage", 4, 0.0, "Tz", 2),
    "grillage girder, Tz left of the middle support": ("grillage", 3, 1.0, "Tz", 2),
    "girder on offsets, Ty inside a bar": ("offsets", 1, 0.5, "Ty", 1),
    "girder on offsets, Ty at a bar's extremity": ("offsets", 1, 1.0, "Ty", 1),
    "girder on offsets, Ty at a bar's origin": ("offsets", 3, 0.0, "Ty", 1),
    "girder on offsets, Mz inside a bar": ("offsets", 2, 0.3, "Mz", 1),
}


@pytest.mark.parametrize("case", list(DIRECT))
def test_end_and_offset_sections_against_direct_solves(case):
    structure, b, xi, force, lc = DIRECT[case]
    m, ids, bars, xs = grillage_girder() if structure == "grillage" else girder_on_offsets([0.0, -0.5, 0.0])
    il = m.influence_line("bar_force", ids, load_comp=lc, bar=bars[b], xi=xi, force_comp=force)
    assert len(il.section_points) in (1, 2)
    # The unit load inside every bar, a hair from the section on each side, and on a fine grid.
    grid = np.linspace(0.0, 1.0, 1001)[1:-1]
    spots = [(k, at) for k in range(len(bars)) for at in (0.1, 0.5, 0.9) if (k, at) != (b, xi)]
    spots += [(b, a) for a in (xi - 1e-9, xi + 1e-9) if 0.0 < a < 1.0]
    spots += [(k, at) for k in range(len(bars)) for at in grid]
    unit = [0.0, 0.0, 0.0]
    unit[lc] = 1.0
    for k, at in spots:
        m.load_case().bar_concentrated(bars[k], at, *unit)
    res = m.solve()
    direct = np.array([res.bar_force_at(bars[b], force, xi, j) for j in range(len(spots))])
    scale = np.abs(direct).max()
    named = len(spots) - len(bars) * len(grid)
    got = [il.il_at(xs[k] + at * (xs[k + 1] - xs[k])) for k, at in spots[:named]]
    np.testing.assert_allclose(got, direct[:named], rtol=0, atol=1e-7 * scale)
    # The extremes of a point load: those of the grid and the nodes, to the grid's fineness.
    v = np.asarray(il.values)
    hi, lo = max(direct.max(), v.max()), min(direct.min(), v.min())
    assert il.point_load_extreme(1.0) == pytest.approx((hi, lo), abs=1e-5 * scale)
