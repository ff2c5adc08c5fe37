"""Influence surfaces from Python: the grid surface against the influence line
over the same nodes and a numpy bilinear evaluator, its scans against a numpy
brute force over the same positions, the scattered surface against the grid
one and scipy's Delaunay, the deck-restricted and inverse-distance ordinates,
the refusal texts (with the two mended faults: scan counts that wrap and grids
laid against the axes), and identity across worker counts."""
import re

import numpy as np
import pytest
from scipy.spatial import Delaunay

import vantelorix as vx
from worker_runs import stdout_by_worker_count

XS = [0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0, 16.0]
YS = [0.0, 2.5, 5.0, 7.5]


def site(x, y, turn=0.0, origin=(0.0, 0.0)):
    """The site point of the deck point (x, y) of a deck turned `turn` degrees in plan about `origin`."""
    c, s = np.cos(np.radians(turn)), np.sin(np.radians(turn))
    return origin[0] + x * c - y * s, origin[1] + x * s + y * c


def grillage(xs=XS, ys=YS, supports_at=(0.0, 8.0, 16.0), shift=0.0, turn=0.0, origin=(0.0, 0.0)):
    """A two-span grillage deck: girders along its x (one per y, row r moved by
    r * shift along x), cross beams along y, vertical supports on three
    lines, the deck turned `turn` degrees in plan and moved to `origin`;
    returns (model, node grid, a girder bar at mid first span)."""
    m = vx.Model("grill")
    mat = m.add_material(E=35e9)
    girder = m.add_section(sx=0.5, ix=0.02, iy=0.3, iz=0.3)
    cross = m.add_section(sx=0.2, ix=0.005, iy=0.05, iz=0.05)
    place = (lambda x, y: (x, y)) if turn == 0.0 and origin == (0.0, 0.0) else (lambda x, y: site(x, y, turn, origin))
    grid = [[m.add_node(*place(x + r * shift, y), 0.0) for x in xs] for r, y in enumerate(ys)]
    bars = {}
    for r, row in enumerate(grid):
        for c in range(len(xs) - 1):
            bars[(r, c)] = m.add_bar(row[c], row[c + 1], girder, mat)
    for c in range(len(xs)):
        for r in range(len(ys) - 1):
            m.add_bar(grid[r][c], grid[r + 1][c], cross, mat)
    for r in range(len(ys)):
        for c, x in enumerate(xs):
            if x in supports_at:
                m.support(grid[r][c], "dz")
    return m, grid, bars[(1, 1)]


EFFECT = dict(kind="bar_force", xi=0.5, force_comp="My")


@pytest.fixture(scope="module")
def deck():
    m, grid, bar = grillage()
    s = m.influence_surface(node_grid=grid, bar=bar, **EFFECT)
    flat = [n for row in grid for n in row]
    il = m.influence_line(load_nodes=flat, bar=bar, **EFFECT)
    values = np.delete(il.values, il.section_points).reshape(len(YS), len(XS))  # the nodes' ordinates
    return m, grid, bar, s, values


# ---- numpy evaluator -------------------------------------------------------------

def np_at(xs, ys, v, x, y):
    """Bilinear ordinate, 0 outside, the cell found as the number of grid
    lines strictly below the point, minus one."""
    xs, ys = np.asarray(xs), np.asarray(ys)
    if not (xs[0] <= x <= xs[-1] and ys[0] <= y <= ys[-1]):
        return 0.0

    def cell(g, q):
        if len(g) == 1:
            return 0, 0, 0.0
        i = min(max(int(np.searchsorted(g, q, side="left")) - 1, 0), len(g) - 2)
        h = g[i + 1] - g[i]
        return i, i + 1, 0.0 if abs(h) < 2.0 ** -52 else (q - g[i]) / h

    i, i1, tx = cell(xs, x)
    j, j1, ty = cell(ys, y)
    return (1 - ty) * ((1 - tx) * v[j, i] + tx * v[j, i1]) + ty * ((1 - tx) * v[j1, i] + tx * v[j1, i1])


def np_scan(at, box, wheels, sx, sy):
    """(max, min) over the scan positions, every position evaluated."""
    x0, x1, y0, y1 = box
    dx = [w[0] for w in wheels] + [0.0]
    dy = [w[1] for w in wheels] + [0.0]
    sx, sy = max(sx, 1), max(sy, 1)
    xstart, ystart = x0 - max(dx), y0 - max(dy)
    hx, hy = ((x1 - min(dx)) - xstart) / sx, ((y1 - min(dy)) - ystart) / sy
    effects = [sum(load * at(ix * hx + xstart + wdx, iy * hy + ystart + wdy) for wdx, wdy, load in wheels)
               for ix in range(sx + 1) for iy in range(sy + 1)]
    return max(effects), min(effects)


TRUCK = [(0.0, 0.0, 60.0), (0.0, 2.0, 60.0), (1.5, 0.0, 120.0), (1.5, 2.0, 120.0), (6.0, 1.0, 30.0)]


# ---- grid surface ----------------------------------------------------------------

def side_bars(xs=XS, ys=YS):
    """The bar ids of grillage(): girder (r, c) between columns c and c + 1 of row r, then cross beam (c, r)
    between rows r and r + 1 of column c, numbered from 1 in the order they were added."""
    along = {(r, c): 1 + r * (len(xs) - 1) + c for r in range(len(ys)) for c in range(len(xs) - 1)}
    first = 1 + len(ys) * (len(xs) - 1)
    across = {(c, r): first + c * (len(ys) - 1) + r for c in range(len(xs)) for r in range(len(ys) - 1)}
    return along, across


def direct_blend(m, bar, points, xs=XS, ys=YS, effect=EFFECT):
    """(On a model without load cases.)  The surface's rule from direct solves: in a cell, each side read as a direct solve of the unit load
    standing on its bar there, the girders' blended linearly across, the cross beams' linearly along, less
    the bilinear blend of the corners (so on every bar the direct solve of a load on it)."""
    along, across = side_bars(xs, ys)
    xs, ys = np.asarray(xs), np.asarray(ys)
    loads, cells = [], []
    for x, y in points:
        i = min(max(int(np.searchsorted(xs, x, side="left")) - 1, 0), len(xs) - 2)
        j = min(max(int(np.searchsorted(ys, y, side="left")) - 1, 0), len(ys) - 2)
        u, v = (x - xs[i]) / (xs[i + 1] - xs[i]), (y - ys[j]) / (ys[j + 1] - ys[j])
        cells.append((u, v, len(loads)))
        # bottom, top, left, right sides at the point's projection; then the four corners as loads on bars
        loads += [(along[(j, i)], u), (along[(j + 1, i)], u), (across[(i, j)], v), (across[(i + 1, j)], v),
                  (along[(j, i)], 0.0), (along[(j, i)], 1.0), (along[(j + 1, i)], 0.0), (along[(j + 1, i)], 1.0)]
    for b, at in loads:
        m.load_case().bar_concentrated(b, at, 0.0, 0.0, 1.0)
    res = m.solve()
    read = lambda k: res.bar_force_at(bar, effect["force_comp"], effect["xi"], k)
    out = []
    for u, v, k in cells:
        B, T, L, R, c00, c10, c01, c11 = (read(k + q) for q in range(8))
        bil = (1 - v) * ((1 - u) * c00 + u * c10) + v * ((1 - u) * c01 + u * c11)
        out.append((1 - v) * B + v * T + (1 - u) * L + u * R - bil)
    return np.array(out)


def test_nodes_read_the_influence_line_and_cells_blend_their_bars(deck):
    """The nodes keep the line's ordinates bit for bit; on every bar, the section's own bar included, the
    ordinate is a direct solve of the unit load standing there (the bilinear reading was 0.88 against 1.52 at
    the section of a 3 m girder bar); inside a cell the sides are blended linearly."""
    m, grid, bar, s, values = deck
    for r, y in enumerate(YS):
        for c, x in enumerate(XS):
            assert s.at(x, y) == values[r, c]
    assert values.max() > 0 > values.min()
    rng = np.random.default_rng(3)
    pts = list(zip(rng.uniform(0, 16, 60), rng.uniform(0, 7.5, 60)))
    pts += [(x, y) for y in YS for x in np.arange(0.05, 16, 0.35)]          # on the girders
    pts += [(x, y) for x in XS for y in np.arange(0.05, 7.5, 0.4)]          # on the cross beams
    pts += [(3.0, 2.5), (2.999, 2.5), (3.001, 2.5)]                          # at and beside the section
    mm, gg, bb = grillage()
    want = direct_blend(mm, bb, pts)
    got = np.array([s.at(x, y) for x, y in pts])
    np.testing.assert_allclose(got, want, rtol=0, atol=1e-9 * np.abs(want).max())
    assert s.at(3.0, 2.5) > 1.4 * np_at(XS, YS, values, 3.0, 2.5)
    assert s.at(16.0 + 1e-9, 1.0) == 0.0 and s.at(4.0, -1e-9) == 0.0


@pytest.mark.parametrize("turn, origin", [(35.0, (0.0, 0.0)), (120.0, (0.0, 0.0)), (35.0, (2000.0, 700.0))])
def test_a_force_jumping_at_a_bar_end_reads_the_bars_on_a_turned_grid(turn, origin):
    """Tz at an end of a girder bar and of a cross beam jumps across the grid line through that end: a point of
    a bar on a turned deck lands a rounding off its line and had read the cell beside it, off by the whole jump
    (-0.82 against 0.05 of a direct solve, 1.3 to 1.7 times the peak); every point on the bars now reads the
    direct solve of the unit load standing there."""
    along, across = side_bars()
    spots = [(b, t, XS[c] + t * (XS[c + 1] - XS[c]), YS[r]) for (r, c), b in along.items() for t in (0.13, 0.5, 0.87)]
    spots += [(b, t, XS[c], YS[r] + t * (YS[r + 1] - YS[r])) for (c, r), b in across.items() for t in (0.3, 0.7)]
    m, grid, _ = grillage(turn=turn, origin=origin)
    for b, t, _, _ in spots:
        m.load_case().bar_concentrated(b, t, 0.0, 0.0, 1.0)
    res = m.solve()
    for bar in (along[(1, 3)], across[(4, 1)]):
        for xi in (0.0, 1.0):
            s = m.influence_surface(node_grid=grid, kind="bar_force", bar=bar, xi=xi, force_comp="Tz")
            direct = np.array([res.bar_force_at(bar, "Tz", xi, k) for k in range(len(spots))])
            got = np.array([s.at(*site(x, y, turn, origin)) for _, _, x, y in spots])
            np.testing.assert_allclose(got, direct, rtol=0, atol=1e-9, err_msg=f"bar {bar} at {xi}")


def fine_scan(at, box, wheels, step=0.05):
    """(max, min) of an own scan of `at` with the reference point every `step` m."""
    dx = [w[0] for w in wheels] + [0.0]
    dy = [w[1] for w in wheels] + [0.0]
    sx = int(np.ceil((box[1] - box[0] + max(dx) - min(dx)) / step))
    sy = int(np.ceil((box[3] - box[2] + max(dy) - min(dy)) / step))
    return np_scan(at, box, wheels, sx, sy)


TANDEM = [(0.0, 0.0, 150.0), (0.0, 2.0, 150.0), (1.2, 0.0, 150.0), (1.2, 2.0, 150.0)]


@pytest.mark.parametrize("wheels, sx, sy", [
    (TRUCK, 40, 10),
    ([(0.0, 0.0, 1.0)], 8, 3),
    (TRUCK, 0, 0),
    ([(-3.0, 1.0, 10.0), (2.0, -1.0, -4.0)], 17, 5),
])
def test_scans_are_never_below_their_positions_and_reach_the_peak_at_default_steps(deck, wheels, sx, sy):
    """A scan refines its best positions: never below a brute force over the counted positions, and at the
    default steps (100 x 20) within 0.5 % of an own 0.05 m scan of `at` (a unit wheel on the nodes read the
    largest node ordinate, 1.09 where the section's own point carries 1.13)."""
    m, grid, bar, s, values = deck
    box = (XS[0], XS[-1], YS[0], YS[-1])
    got = s.place_pattern(wheels, sx, sy)
    sampled = np_scan(s.at, box, wheels, sx, sy)
    assert got[0] >= sampled[0] - 1e-12 * abs(sampled[0]) and got[1] <= sampled[1] + 1e-12 * abs(sampled[1])
    fine = fine_scan(s.at, box, wheels)
    for g, f in zip(s.place_pattern(wheels), fine):
        assert abs(g - f) <= 5e-3 * abs(f)
    mirror = [(-dx, dy, p) for dx, dy, p in wheels]
    other = s.place_pattern(mirror, sx, sy)
    assert s.convoy(wheels, sx, sy) == (max(got[0], other[0]), min(got[1], other[1]))
    assert s.convoy(wheels, sx, sy, both_sens=False) == got
    if wheels == [(0.0, 0.0, 1.0)]:
        peak = s.place_pattern(wheels)[0]
        assert peak == pytest.approx(s.at(3.0, 2.5), rel=1e-6) and peak > 1.03 * values.max()


def test_pattern_symmetric_in_dx_and_load_needs_no_mirror(deck):
    s = deck[3]
    sym = [(-1.5, 0.0, 50.0), (1.5, 0.0, 50.0), (-1.5, 2.0, 80.0), (1.5, 2.0, 80.0)]
    assert s.convoy(sym, 60, 12, True) == pytest.approx(s.convoy(sym, 60, 12, False), rel=1e-12)
    assert s.place_pattern([]) == (0.0, 0.0)


@pytest.mark.parametrize("origin", [(0.0, 0.0), (2000.0, 500.0), (3e7, -2e7)])
@pytest.mark.parametrize("turn", [0.0, 10.0, 40.0, 90.0, 200.0])
def test_a_deck_at_any_bearing_reads_as_the_same_deck_along_x(deck, turn, origin):
    """The grid is read in its own axes: at every node's own site X, Y the node's ordinate (as the scattered
    surface reads it), between the nodes the deck along X at the same deck point, and the wheel patterns,
    placed along and across the deck, give its extremes.  Once read on the X and Y projections: 10 degrees
    off by a quarter at mid-span, 40 degrees 0, 90 degrees (0, 0) for every pattern.  Far from the origin
    the coordinates themselves carry 4e-9 m of rounding."""
    m, grid, bar, along_x, values = deck
    tm, tgrid, tbar = grillage(turn=turn, origin=origin)
    s = tm.influence_surface(node_grid=tgrid, bar=tbar, **EFFECT)
    flat = [n for row in tgrid for n in row]
    sc = tm.scattered_influence_surface(node_ids=flat, bar=tbar, **EFFECT)
    peak = np.abs(values).max()
    tol = (1e-8 if origin[0] > 1e6 else 1e-12) * peak
    assert sc.values == pytest.approx(list(values.ravel()), abs=tol)
    for (x, y), v in zip(sc.points, sc.values):
        assert abs(s.at(x, y) - v) <= tol and abs(sc.at(x, y) - v) <= tol
    rng = np.random.default_rng(8)
    for x, y in zip(rng.uniform(-1, 17, 200), rng.uniform(-0.5, 8, 200)):
        assert abs(s.at(*site(x, y, turn, origin)) - along_x.at(x, y)) <= tol
    # A wheel on every girder: at the middle position across, the last stands on the far edge girder.
    for wheels, sx, sy in [(TRUCK, 40, 10), ([(-3.0, 1.0, 10.0), (2.0, -1.0, -4.0)], 17, 5),
                           ([(0.0, y, 1.0) for y in YS], 100, 20)]:
        assert s.place_pattern(wheels, sx, sy) == pytest.approx(along_x.place_pattern(wheels, sx, sy), abs=tol * 400)
        assert s.convoy(wheels, sx, sy) == pytest.approx(along_x.convoy(wheels, sx, sy), abs=tol * 400)


def test_a_grid_along_x_keeps_its_bits_and_a_grid_turned_half_round_is_the_same_deck(deck):
    m, grid, bar, s, values = deck
    again = m.influence_surface(node_grid=grid, bar=bar, **EFFECT)
    for x, y in [(3.1, 1.7), (0.0, 0.0), (16.0, 7.5), (9.99, 4.2)]:
        assert again.at(x, y) == s.at(x, y)
    assert s.at(0.0, 0.0) == values[0, 0] and s.at(16.0, 7.5) == values[-1, -1]
    # Both lists reversed: the first row runs along -X, the rows follow it to its left (-Y); the pattern
    # placed in the deck's own axes is the pattern turned half round, and the truck both ways gives the same.
    back = m.influence_surface(node_grid=[row[::-1] for row in grid[::-1]], bar=bar, **EFFECT)
    for x, y in [(3.1, 1.7), (16.0, 7.5)]:
        assert back.at(x, y) == pytest.approx(s.at(x, y), rel=1e-13)
    turned = [(-dx, -dy, p) for dx, dy, p in TRUCK]
    assert back.convoy(turned, 40, 10) == pytest.approx(s.convoy(TRUCK, 40, 10), rel=1e-12)


def swap(grid, r, c):
    """The grid with nodes c and c + 1 of row r swapped (a row listed out of order)."""
    row = list(grid[r])
    row[c], row[c + 1] = row[c + 1], row[c]
    return grid[:r] + [row] + grid[r + 1:]


@pytest.mark.parametrize("build, make_grid, row, distance", [
    (dict(shift=0.4), None, 3, 1.2),                     # skew: each girder 0.4 m further along the deck
    (dict(shift=1e-9, turn=10.0), None, 3, 3e-9),        # a skew of 1e-9 m per girder, turned
    (dict(), lambda g: swap(g, 1, 4), 1, 2.0),           # a girder listed out of order
])
def test_grids_off_their_places_are_refused_by_name(build, make_grid, row, distance):
    """A grid read as a tensor grid must be one: a node off the place its column and its row give it by more
    than the rounding of the coordinates is refused, naming the node furthest off and its distance (once the
    later rows' own coordinates were ignored, a skew deck read as square); rows and columns unevenly spaced,
    straight and square to each other, are a grid at any bearing."""
    m, grid, bar = grillage(**build)
    grid = make_grid(grid) if make_grid else grid
    with pytest.raises(ValueError) as e:
        m.influence_surface(node_grid=grid, bar=bar, **EFFECT)
    text = str(e.value)
    assert text.startswith(PREFIX + "node ") and text.endswith(
        "off the place the grid's first row and first column give it: a grid surface needs straight rows and "
        "columns square to each other (at any bearing); for a skew, uneven or curved grid use "
        "Model.scattered_influence_surface")
    node, r, c, off = re.match(r"node (\d+) \(row (\d+), column (\d+)\) stands (\S+) off", text[len(PREFIX):]).groups()
    assert int(r) == row and int(node) == grid[row][int(c)] and float(off) == pytest.approx(distance, rel=1e-6)
    m, grid, bar = grillage(xs=[0.0, 1.0, 4.0, 8.0, 9.5, 16.0], ys=[0.0, 0.5, 7.5], turn=40.0, origin=(5e5, 7e6))
    m.influence_surface(node_grid=grid, bar=bar, **EFFECT)


def test_a_curved_grid_is_refused_and_the_scattered_surface_reads_it():
    m = vx.Model("grill")
    mat, sec = m.add_material(E=35e9), m.add_section(sx=0.5, ix=0.02, iy=0.3, iz=0.3)
    R = 100.0   # rows on concentric arcs, columns on radii
    grid = [[m.add_node((R - y) * np.sin(x / R), R - (R - y) * np.cos(x / R), 0.0) for x in XS] for y in YS]
    for row in grid:
        for a, b in zip(row, row[1:]):
            m.add_bar(a, b, sec, mat)
        m.support(row[0], "dz")
        m.support(row[-1], "dz")
    for c in range(len(XS)):
        for a, b in zip(grid, grid[1:]):
            m.add_bar(a[c], b[c], sec, mat)
    with pytest.raises(ValueError, match=r"stands [0-9.]+ off the place .* use Model.scattered_influence_surface$"):
        m.influence_surface("displacement", grid, node=grid[1][4])
    sc = m.scattered_influence_surface("displacement", [n for row in grid for n in row], node=grid[1][4])
    assert max(sc.values) > 0.0


# ---- cross beams at some node columns only -----------------------------------------------

def sparse_beams(cut, beams_at=(0.0, 6.0, 12.0, 18.0, 24.0), turn=0.0, origin=(0.0, 0.0)):
    """Three girders 3 m apart over two 12 m spans, cut into bars of `cut` metres, cross beams at `beams_at`
    only, the deck turned `turn` degrees in plan about `origin`; returns (model, node grid, node columns xs,
    girder bars {(row, x0)}, cross beams {(x, row)}, the middle girder's bar and xi of its My at 4.5 m)."""
    m = vx.Model("grill")
    concrete = m.add_material(E=35e9)
    girder = m.add_section(sx=0.6, ix=0.05, iy=0.25, iz=0.3)
    slab = m.add_section(sx=0.3, ix=0.01, iy=0.02, iz=0.05)
    xs = [cut * i for i in range(int(round(24.0 / cut)) + 1)]
    grid = [[m.add_node(*site(x, y, turn, origin), 0.0) for x in xs] for y in (0.0, 3.0, 6.0)]
    girders = {(r, xs[c]): m.add_bar(grid[r][c], grid[r][c + 1], girder, concrete)
               for r in range(3) for c in range(len(xs) - 1)}
    beams = {(x, r): m.add_bar(grid[r][xs.index(x)], grid[r + 1][xs.index(x)], slab, concrete)
             for x in beams_at for r in range(2)}
    for row in grid:
        for x in (0.0, 12.0, 24.0):
            m.support(row[xs.index(x)], "dz")
    x0 = max(x for x in xs if x < 4.5)
    return m, grid, xs, girders, beams, girders[(1, x0)], (4.5 - x0) / cut


def sparse_beams_direct(cut, beams_at, points):
    """The one rule from direct solves, written apart: across between the girders either side of the point
    (the unit load standing on each at the point's x), plus each of the nearest cross beams' departure from
    its chord (the load standing on it at the point's y, less the girders' nodes blended across), linearly
    between them along the deck, the one alone beyond the last."""
    m, grid, xs, girders, beams, bar, xi = sparse_beams(cut, beams_at)
    loads = []

    def on_girder(r, x):
        x0 = max([g for g in xs[:-1] if g <= x])
        loads.append((girders[(r, x0)], (x - x0) / cut))
        return len(loads) - 1

    plan = []
    for x, y in points:
        j = min(int(y // 3.0), 1)
        w = (y - 3.0 * j) / 3.0
        across = [(on_girder(j, x), 1 - w), (on_girder(j + 1, x), w)]
        sides = []
        left = [b for b in beams_at if b <= x]
        right = [b for b in beams_at if b >= x]
        for xb in ([max(left)] if left else []) + ([min(right)] if right else []):
            loads.append((beams[(xb, j)], w))
            sides.append((xb, [(len(loads) - 1, 1.0), (on_girder(j, xb), -(1 - w)), (on_girder(j + 1, xb), -w)]))
        plan.append((x, across, sides))
    for b, t in loads:
        m.load_case().bar_concentrated(b, float(t), 0.0, 0.0, 1.0)
    res = m.solve()
    direct = [res.bar_force_at(bar, "My", xi, k) for k in range(len(loads))]
    value = lambda terms: sum(wt * direct[k] for k, wt in terms)
    out = []
    for x, across, sides in plan:
        deps = [(xb, value(terms)) for xb, terms in sides]
        if len(deps) == 2 and deps[1][0] > deps[0][0]:
            r = (x - deps[0][0]) / (deps[1][0] - deps[0][0])
            along = (1 - r) * deps[0][1] + r * deps[1][1]
        else:
            along = deps[0][1] if deps else 0.0
        out.append(value(across) + along)
    return np.array(out)


TANDEM = [(0.0, 0.0, 150.0), (0.0, 2.0, 150.0), (1.2, 0.0, 150.0), (1.2, 2.0, 150.0)]


@pytest.mark.parametrize("beams_at", [(0.0, 6.0, 12.0, 18.0, 24.0), (0.0, 6.0, 12.0, 24.0)],
                         ids=["every 6 m", "none at 18 m"])
@pytest.mark.parametrize("cut", [6.0, 3.0, 1.5])
def test_cross_beams_at_some_columns_carry_their_departure_to_the_next_cross_beam(cut, beams_at):
    """Girders cut finer than the cross beams: the grid surface carries a cross beam's departure along to the
    next cross beam, as the scattered surface and direct solves do, however finely the girders are cut (at 3 m
    bars it carried it to the next node column: at(7.5, 1.5) read 0.7417 against 0.7902 and the tandem's
    minimum -353.07 against -359.13)."""
    m, grid, xs, girders, beams, bar, xi = sparse_beams(cut, beams_at)
    eff = dict(kind="bar_force", bar=bar, xi=xi, force_comp="My")
    s = m.influence_surface(node_grid=grid, **eff)
    sc = m.scattered_influence_surface(node_ids=[n for row in grid for n in row], **eff)
    rng = np.random.default_rng(11)
    pts = [(7.5, 1.5), (4.5, 1.5), (20.0, 4.0)] + list(zip(rng.uniform(0.0, 24.0, 40), rng.uniform(0.0, 6.0, 40)))
    want = sparse_beams_direct(cut, beams_at, pts)
    peak = np.abs(want).max()
    np.testing.assert_allclose([s.at(x, y) for x, y in pts], want, rtol=0, atol=1e-9 * peak)
    np.testing.assert_allclose([sc.at(x, y) for x, y in pts], want, rtol=0, atol=1e-9 * peak)
    assert s.convoy(TANDEM) == pytest.approx(sc.convoy(TANDEM), rel=1e-9)


def test_sparse_cross_beams_read_the_same_at_any_bearing_and_place():
    """The deck with no cross beam at 18 m, girders in 3 m bars, turned 35 degrees 2 km away: the same
    ordinates and tandem extremes as drawn along X."""
    beams_at = (0.0, 6.0, 12.0, 24.0)
    rng = np.random.default_rng(12)
    pts = list(zip(rng.uniform(0.0, 24.0, 30), rng.uniform(0.0, 6.0, 30)))
    read = {}
    for turn, origin in [(0.0, (0.0, 0.0)), (35.0, (2000.0, -1500.0))]:
        m, grid, xs, girders, beams, bar, xi = sparse_beams(3.0, beams_at, turn, origin)
        s = m.influence_surface(node_grid=grid, kind="bar_force", bar=bar, xi=xi, force_comp="My")
        read[turn] = ([s.at(*site(x, y, turn, origin)) for x, y in pts], s.convoy(TANDEM))
    peak = np.abs(read[0.0][0]).max()
    np.testing.assert_allclose(read[35.0][0], read[0.0][0], rtol=0, atol=1e-9 * peak)
    assert read[35.0][1] == pytest.approx(read[0.0][1], rel=1e-9)


def uneven_deck(xs, le, hinged):
    """The three-girder deck of `sparse_beams` with its girder nodes at `xs` (metres), cross beams at 0, 6, 12
    and 24 m, in units of `le` to the metre, the cross beams pinned to the girders or not."""
    m = vx.Model("grill")
    concrete = m.add_material(E=35e9 / le ** 2)
    girder = m.add_section(sx=0.6 * le ** 2, ix=0.05 * le ** 4, iy=0.25 * le ** 4, iz=0.3 * le ** 4)
    slab = m.add_section(sx=0.3 * le ** 2, ix=0.01 * le ** 4, iy=0.02 * le ** 4, iz=0.05 * le ** 4)
    grid = [[m.add_node(x * le, y * le, 0.0) for x in xs] for y in (0.0, 3.0, 6.0)]
    for row in grid:
        for a, b in zip(row, row[1:]):
            m.add_bar(a, b, girder, concrete)
    pins = dict(ry_or=True, ry_ex=True) if hinged else {}
    for x in (0.0, 6.0, 12.0, 24.0):
        for r in range(2):
            m.add_bar(grid[r][xs.index(x)], grid[r + 1][xs.index(x)], slab, concrete, **pins)
    for row in grid:
        for x in (0.0, 12.0, 24.0):
            m.support(row[xs.index(x)], "dz rx" if x == 0.0 else "dz")
    return m, grid


@pytest.mark.parametrize("le, hinged", [(1.0, True), (1e3, False)], ids=["pinned cross beams", "mm"])
@pytest.mark.parametrize("kind, row, at", [("displacement", 1, 6.0), ("reaction", 2, 12.0)])
def test_girders_cut_unevenly_read_as_girders_cut_at_the_cross_beams(kind, row, at, le, hinged):
    """Girder nodes 0.5 to 2 m apart, unevenly, between cross beams 6 and 12 m apart: a deflection and a
    reaction read as on the girders cut only at the cross beams, by the grid and the scattered surface."""
    uneven = [0.0, 1.0, 2.5, 3.0, 4.5, 6.0, 7.0, 9.0, 10.5, 12.0, 13.0, 15.0, 16.5, 18.0, 20.0, 21.0, 22.5, 24.0]
    rng = np.random.default_rng(13)
    pts = [(7.5, 1.5), (20.0, 4.0)] + list(zip(rng.uniform(0.0, 24.0, 40), rng.uniform(0.0, 6.0, 40)))
    read = []
    for xs in ([0.0, 6.0, 12.0, 24.0], uneven):
        m, grid = uneven_deck(xs, le, hinged)
        eff = dict(kind=kind, node=grid[row][xs.index(at)], comp=2)
        s = m.influence_surface(node_grid=grid, **eff)
        sc = m.scattered_influence_surface(node_ids=[n for r in grid for n in r], **eff)
        read += [[s.at(x * le, y * le) for x, y in pts], [sc.at(x * le, y * le) for x, y in pts]]
    peak = np.abs(read[0]).max()
    for other in read[1:]:
        np.testing.assert_allclose(other, read[0], rtol=0, atol=1e-9 * peak)


# ---- scattered surface -----------------------------------------------------------

def test_scattered_agrees_with_the_grid_at_the_nodes(deck):
    m, grid, bar, s, values = deck
    flat = [n for row in grid for n in row]
    sc = m.scattered_influence_surface(node_ids=flat, bar=bar, **EFFECT)
    assert sc.values == list(values.ravel())
    assert sc.points == [(x, y) for y in YS for x in XS]
    for (x, y), v in zip(sc.points, sc.values):
        assert sc.at(x, y) == pytest.approx(v, rel=1e-12, abs=1e-12)
    assert sc.bbox() == (0.0, 16.0, 0.0, 7.5)
    assert sc.median_edge() == pytest.approx(np.hypot(2.0, 2.5))
    # Both read the bars with their own shapes: a unit wheel peaks at the section's own point on either.
    assert sc.place_pattern([(0.0, 0.0, 1.0)], 8, 3) == pytest.approx(s.place_pattern([(0.0, 0.0, 1.0)], 8, 3),
                                                                      rel=1e-6)
    rng = np.random.default_rng(5)
    for x, y in zip(rng.uniform(0, 16, 50), rng.uniform(0, 7.5, 50)):
        on_girder = (x, YS[int(np.argmin(np.abs(np.array(YS) - y)))])
        assert sc.at(*on_girder) == pytest.approx(s.at(*on_girder), rel=1e-12, abs=1e-12)
    assert sc.convoy(TRUCK, 20, 6, both_sens=False) == sc.place_pattern(TRUCK, 20, 6)
    sc.points.append((0.0, 0.0))
    assert len(sc.points) == len(flat)


@pytest.mark.parametrize("turn, origin", [(0.0, (0.0, 0.0)), (35.0, (2000.0, -1500.0))])
def test_scattered_cells_of_a_rectangular_grillage_blend_their_bars_like_direct_solves(turn, origin):
    """Between the bars the scattered surface shares the load across between the girders and adds the cross
    beams' shapes blended along, the grid surface's rule: inside the cells, against direct solves of the loads on
    the four sides, the deck turned and moved and read along its own direction."""
    m, grid, bar = grillage(turn=turn, origin=origin)
    sc = m.scattered_influence_surface(node_ids=[n for row in grid for n in row], bar=bar,
                                       along=(np.cos(np.radians(turn)), np.sin(np.radians(turn))), **EFFECT)
    rng = np.random.default_rng(8)
    pts = list(zip(rng.uniform(0.01, 15.99, 60), rng.uniform(0.01, 7.49, 60)))
    want = direct_blend(m, bar, pts)
    got = np.array([sc.at(*site(x, y, turn, origin)) for x, y in pts])
    np.testing.assert_allclose(got, want, rtol=0, atol=1e-9 * np.abs(want).max())


def spring_deck(points):
    """Nodes on their own springs, tied by nothing: a unit load at a node
    moves that node only."""
    m = vx.Model("grill")
    ids = [m.add_node(x, y, 0.0) for x, y in points]
    for n in ids:
        m.elastic_support(n, kz=1e6, krx=1e6, kry=1e6)
    return m, ids


def test_scattered_triangles_are_scipys_delaunay():
    rng = np.random.default_rng(21)
    pts = rng.uniform(0.0, 100.0, size=(300, 2))
    m, ids = spring_deck(pts)
    sc = m.scattered_influence_surface("displacement", ids, node=ids[0], comp=2)
    tris = sc.triangles
    p = np.asarray(sc.points)
    for a, b, c in tris:
        assert (p[b, 0] - p[a, 0]) * (p[c, 1] - p[a, 1]) - (p[b, 1] - p[a, 1]) * (p[c, 0] - p[a, 0]) > 0
    assert {tuple(sorted(t)) for t in tris} == {tuple(sorted(map(int, t))) for t in Delaunay(pts).simplices}
    assert sc.values[0] == pytest.approx(1e-6) and sc.values[1] == 0.0


def l_deck():
    """An L-shaped grillage on a unit lattice (the square [2, 4] x [2, 4]
    missing), every node on soft springs, bars along the lattice lines."""
    pts = [(i, j) for j in range(5) for i in range(5) if i < 2 or j < 2]
    m = vx.Model("grill")
    mat, sec = m.add_material(E=35e9), m.add_section(sx=0.5, ix=0.01, iy=0.02, iz=0.02)
    ids = {p: m.add_node(float(p[0]), float(p[1]), 0.0) for p in pts}
    for (i, j), n in ids.items():
        m.elastic_support(n, kz=1e5, krx=1e5, kry=1e5)
        for nb in ((i + 1, j), (i, j + 1)):
            if nb in ids:
                m.add_bar(n, ids[nb], sec, mat)
    return m, ids


def test_deck_restricted_and_inverse_distance_ordinates():
    m, ids = l_deck()
    sc = m.scattered_influence_surface("displacement", list(ids.values()), node=ids[(1, 1)], comp=2)
    h = sc.median_edge()
    assert h == pytest.approx(np.sqrt(2.0))
    # Over the gap the hull is spanned by a long triangle: at reads it,
    # at_within_deck refuses it.
    assert sc.at(2.2, 2.2) != 0.0
    assert sc.at_within_deck(2.2, 2.2, 1.01 * h) is None
    assert sc.at_within_deck(2.2, 2.2, 100.0) == sc.at(2.2, 2.2)
    for x, y in [(0.5, 3.5), (3.5, 0.5), (1.0, 1.0)]:
        assert sc.at_within_deck(x, y, 1.01 * h) == sc.at(x, y)
    assert sc.at_within_deck(1.0, 1.0, h) == sc.at(1.0, 1.0)  # equal to the longest edge still reads
    assert sc.at_within_deck(5.0, 5.0, 100.0) is None and sc.at(5.0, 5.0) == 0.0
    assert sc.at_within_deck(0.5, 0.5, float("nan")) is None
    # Inverse distance: power 0 is the mean, a sample reads its value.
    vals = np.array(sc.values)
    assert sc.at_idw(2.7, 3.9, 0.0) == pytest.approx(vals.mean(), rel=1e-14)
    k = list(ids).index((1, 3))
    assert sc.at_idw(1.0, 3.0, 2.0) == sc.values[k]
    d = np.hypot(np.array(sc.points)[:, 0] - 2.7, np.array(sc.points)[:, 1] - 3.9)
    assert sc.at_idw(2.7, 3.9, 2.0) == pytest.approx(np.sum(vals / d ** 2) / np.sum(1 / d ** 2), rel=1e-13)


@pytest.mark.parametrize("power", [2.0, 200.0, 2000.0, np.inf, -3.0, -400.0])
@pytest.mark.parametrize("x, y", [(2.7, 3.9), (200.0, 300.0), (-5e3, 40.0)])
def test_inverse_distance_at_high_powers_and_far_points(power, x, y):
    """A high power or a far point once underflowed every weight and read the 0.0 of an empty sum (power 200 at
    (200, 300), power 2000 anywhere off a sample): the ordinate stays the weighted mean, within the samples'
    range, and tends to the nearest sample (the farthest for a negative power)."""
    m, ids = l_deck()
    sc = m.scattered_influence_surface("displacement", list(ids.values()), node=ids[(1, 1)], comp=2)
    vals = np.array(sc.values)
    d = np.hypot(np.array(sc.points)[:, 0] - x, np.array(sc.points)[:, 1] - y)
    # log-weights shifted by their largest: exp never overflows and the heaviest sample weighs 1
    if np.isinf(power):
        expected = vals[d == d.min()].mean()
    else:
        lw = -power * np.log(d)
        w = np.exp(lw - lw.max())
        expected = np.sum(w * vals) / np.sum(w)
    got = sc.at_idw(x, y, power)
    assert vals.min() <= got <= vals.max()
    assert got == pytest.approx(expected, rel=1e-10, abs=0)


# ---- refusals ----------------------------------------------------------------------

PREFIX = "influence surface failed: assembly error: unsupported: influence_surface: "
BACKWARDS = ("node grid must run forward along its first row, and its rows must follow each other to the left of it "
             "(counter-clockwise in plan, as rows of increasing Y follow a first row along X)")


@pytest.mark.parametrize("make_grid, text", [
    (lambda g: [], "empty node grid"),
    (lambda g: [[]], "empty node grid"),
    (lambda g: [g[0], g[1][:-1]], "node grid must be rectangular"),
    (lambda g: [row[::-1] for row in g], BACKWARDS),
    (lambda g: g[::-1], BACKWARDS),
    (lambda g: [g[0][:3] + [g[0][4], g[0][3]] + g[0][5:]] + [row for row in g[1:]], BACKWARDS),
])
def test_grid_refusals(make_grid, text):
    m, grid, bar = grillage()
    with pytest.raises(ValueError) as e:
        m.influence_surface(node_grid=make_grid(grid), bar=bar, **EFFECT)
    assert str(e.value) == PREFIX + text


def test_cable_models_and_effect_arguments_are_refused():
    m, grid, bar = grillage()
    m.add_cable_element(grid[0][0], grid[0][2], 4.1, 1e8, 10.0)
    cable = ("model carries cable elements, which the influence-line/moving-load unit sweep cannot represent")
    with pytest.raises(ValueError) as e:
        m.influence_surface(node_grid=grid, bar=bar, **EFFECT)
    assert str(e.value).startswith("influence surface failed: " + cable)
    with pytest.raises(ValueError) as e:
        m.scattered_influence_surface(node_ids=grid[0], bar=bar, **EFFECT)
    assert str(e.value).startswith(cable)
    with pytest.raises(ValueError, match=r"^scattered_influence_surface\(displacement\) needs 'node'$"):
        m.scattered_influence_surface("displacement", grid[0])
    with pytest.raises(ValueError, match=r"^influence_surface\(bar_force\) needs 'bar'$"):
        m.influence_surface("bar_force", grid, force_comp="m_y")
    for bad in ("abc", ["abc"]):
        with pytest.raises(TypeError) as e:
            m.influence_surface("reaction", bad, node=grid[0][0])
        assert "while processing 'node_grid'" in getattr(e.value, "__notes__", [])


def test_scan_arguments_and_counts_that_wrap(deck):
    s = deck[3]
    big = 2 ** 64 - 1
    # Wrapping counts, and a million by a million positions (8 TB of slots): refused, not a MemoryError.
    for sx, sy in [(big, 1), (1, big), (2 ** 32, 2 ** 32), (10 ** 6, 10 ** 6)]:
        with pytest.raises(ValueError, match=rf"^steps_x = {sx} and steps_y = {sy} are too large"):
            s.convoy(TRUCK, sx, sy)
    with pytest.raises(TypeError) as e:
        s.place_pattern([[0.0, 0.0, 1.0]])
    assert "while processing 'wheels'" in e.value.__notes__
    with pytest.raises(ValueError):
        s.place_pattern([(0.0, 0.0)])
    with pytest.raises(OverflowError):
        s.place_pattern(TRUCK, -1)
    for cls in (vx.InfluenceSurface, vx.ScatteredInfluenceSurface):
        with pytest.raises(TypeError):
            cls()


def test_scans_are_identical_across_worker_counts():
    script = (
        "from test_influence_surface import grillage, EFFECT, TRUCK\n"
        "m, grid, bar = grillage()\n"
        "s = m.influence_surface(node_grid=grid, bar=bar, **EFFECT)\n"
        "sc = m.scattered_influence_surface(node_ids=[n for r in grid for n in r], bar=bar, along=(1.0, 1e-3),"
        " **EFFECT)\n"
        "for sx, sy in [(100, 20), (1000, 37), (3, 700)]:\n"
        "    print([v.hex() for v in s.convoy(TRUCK, sx, sy) + sc.convoy(TRUCK, sx, sy)])\n"
    )
    one, eight = stdout_by_worker_count(script, [1, 8])
    assert one == eight and one.count("\n") == 3
