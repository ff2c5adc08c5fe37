"""Influence surfaces of skew grillages read like direct solves: on every bar the ordinate of a model solved
with the unit load standing on that bar, between the bars the lever rule across the deck between the nearest
bar on each side (both from direct solves, the crossings found by an own numpy geometry), the same deck turned
and moved reading the same, the scans' extremes at their default steps against an own fine scan of `at`, and
cells with their four corners on one circle triangulated the same way at any bearing."""
import itertools

import numpy as np
import pytest

import vantelorix as vx

SPACING, GIRDERS = 2.5, 6
TANDEM = [(0.0, 0.0, 150.0), (0.0, 2.0, 150.0), (1.2, 0.0, 150.0), (1.2, 2.0, 150.0)]


def skew_deck(per, skew_deg=30.0, spans=(25.0, 25.0), turn=0.0, origin=(0.0, 0.0)):
    """Girders along the deck's x, `per` bars per span, cross beams skewed `skew_deg` from square, supports on
    the skew lines; the deck turned `turn` degrees in plan and moved to `origin`.  Returns the model, the node
    rows, the girder bars {(row, k)}, the cross beams {(k, row)}, the deck-frame node places and a
    deck-to-site map."""
    m = vx.Model("grill")
    mat = m.add_material(E=35e9)
    g = m.add_section(sx=0.8, ix=0.05, iy=0.4, iz=0.4)
    c = m.add_section(sx=0.2, ix=0.005, iy=0.03, iz=0.03)
    shift = SPACING * np.tan(np.radians(skew_deg))
    xs = [0.0]
    for L in spans:
        xs += list(xs[-1] + L * np.arange(1, per + 1) / per)
    ct, st = np.cos(np.radians(turn)), np.sin(np.radians(turn))
    site = lambda x, y: (origin[0] + x * ct - y * st, origin[1] + x * st + y * ct)
    place = {}
    rows = []
    for r in range(GIRDERS):
        row = []
        for x in xs:
            p = (x + r * shift, r * SPACING)
            n = m.add_node(*site(*p), 0.0)
            place[n] = p
            row.append(n)
        rows.append(row)
    girders = {(r, k): m.add_bar(rows[r][k], rows[r][k + 1], g, mat)
               for r in range(GIRDERS) for k in range(len(xs) - 1)}
    cross = {(k, r): m.add_bar(rows[r][k], rows[r + 1][k], c, mat)
             for k in range(len(xs)) for r in range(GIRDERS - 1)}
    for r in range(GIRDERS):
        for k in range(0, len(xs), per):
            m.support(rows[r][k], "dz")
    return m, rows, girders, cross, place, site


def effect(per, girders, where):
    """The edge girder's My at 0.4 L of the first span ("span") or at the pier ("pier")."""
    if where == "span":
        k = int(0.4 * per)
        return dict(kind="bar_force", bar=girders[(0, k)], xi=0.4 * per - k, force_comp="My")
    return dict(kind="bar_force", bar=girders[(0, per - 1)], xi=1.0, force_comp="My")


def surface(per, where, turn=0.0, origin=(0.0, 0.0)):
    m, rows, girders, cross, place, site = skew_deck(per, turn=turn, origin=origin)
    along = (np.cos(np.radians(turn)), np.sin(np.radians(turn)))
    s = m.scattered_influence_surface(node_ids=[n for row in rows for n in row], along=along,
                                      **effect(per, girders, where))
    return s, site


def ends(girders, cross, rows):
    """The end nodes of every bar, from how the deck was built."""
    out = {}
    for (r, k), b in girders.items():
        out[b] = (rows[r][k], rows[r][k + 1])
    for (k, r), b in cross.items():
        out[b] = (rows[r][k], rows[r + 1][k])
    return out


def lever_rule(place, bar_ends, p):
    """Where the line across the deck (deck y) through p meets the nearest bar on each side: [(bar, t, weight)]
    (one entry when p is on a bar), or None when a side has no bar."""
    x, y = p
    below, above = None, None
    for b, (n1, n2) in bar_ends.items():
        (x1, y1), (x2, y2) = place[n1], place[n2]
        if abs(x2 - x1) < 1e-12:
            continue
        t = (x - x1) / (x2 - x1)
        if not 0.0 <= t <= 1.0:
            continue
        yc = y1 + t * (y2 - y1)
        if abs(yc - y) < 1e-12:
            return [(b, t, 1.0)]
        if yc < y and (below is None or yc > below[0]):
            below = (yc, b, t)
        if yc > y and (above is None or yc < above[0]):
            above = (yc, b, t)
    if below is None or above is None:
        return None
    w = (y - below[0]) / (above[0] - below[0])
    return [(below[1], below[2], 1.0 - w), (above[1], above[2], w)]


@pytest.mark.parametrize("per, where", [(3, "span"), (3, "pier"), (10, "span")])
def test_ordinates_on_the_bars_and_between_them_are_direct_solves(per, where):
    """Every 0.5 m along every bar and at random points between them: the scattered surface against direct
    solves of the unit load standing on the bars (1e-9 of the peak); read between the nodes it was off by 25 %
    of the peak along the edge girder at 3 bars per span."""
    m, rows, girders, cross, place, site = skew_deck(per)
    eff = effect(per, girders, where)
    s = m.scattered_influence_surface(node_ids=[n for row in rows for n in row], **eff)
    bar_ends = ends(girders, cross, rows)
    loads, reads = [], []
    for b, (n1, n2) in bar_ends.items():
        (x1, y1), (x2, y2) = place[n1], place[n2]
        for t in np.arange(0.0, 1.0, 0.5 / np.hypot(x2 - x1, y2 - y1))[1:]:
            reads.append(((x1 + t * (x2 - x1), y1 + t * (y2 - y1)), [(len(loads), 1.0)]))
            loads.append((b, t))
    rng = np.random.default_rng(per)
    for x, y in zip(rng.uniform(0.0, 58.0, 150), rng.uniform(0.0, 12.5, 150)):
        shares = lever_rule(place, bar_ends, (x, y))
        if shares is None:
            continue
        reads.append(((x, y), [(len(loads) + j, w) for j, (_, _, w) in enumerate(shares)]))
        loads += [(b, t) for b, t, _ in shares]
    for b, t in loads:
        m.load_case().bar_concentrated(b, float(t), 0.0, 0.0, 1.0)
    res = m.solve()
    direct = np.array([res.bar_force_at(eff["bar"], "My", eff["xi"], k) for k in range(len(loads))])
    want = np.array([sum(w * direct[k] for k, w in shares) for _, shares in reads])
    got = np.array([s.at(x, y) for (x, y), _ in reads])
    np.testing.assert_allclose(got, want, rtol=0, atol=1e-9 * np.abs(direct).max())


@pytest.fixture(scope="module")
def turned_decks():
    return {(turn, origin): surface(3, "pier", turn, origin)
            for turn, origin in [(0.0, (0.0, 0.0)), (35.0, (0.0, 0.0)), (90.0, (0.0, 0.0)), (180.0, (0.0, 0.0)),
                                 (35.0, (2000.0, -1500.0))]}


def test_the_same_deck_at_any_bearing_and_place_reads_the_same(turned_decks):
    """Given the deck's direction, points and pattern extremes agree to 1e-9 of the peak at every bearing and
    2 km away; the wheels run along and across the deck (laid along X and Y, the tandem read 4 % low on a deck
    at a bearing of 90 degrees)."""
    base, _ = turned_decks[(0.0, (0.0, 0.0))]
    rng = np.random.default_rng(4)
    pts = list(zip(rng.uniform(0.0, 58.0, 40), rng.uniform(0.0, 12.5, 40)))
    want = [base.at(x, y) for x, y in pts]
    peak = max(map(abs, want))
    extremes = base.convoy(TANDEM)
    for (turn, origin), (s, site) in turned_decks.items():
        assert [s.at(x, y) for x, y in s.points] == s.values  # the nodes keep their bits
        got = [s.at(*site(x, y)) for x, y in pts]
        np.testing.assert_allclose(got, want, rtol=0, atol=1e-9 * peak, err_msg=str((turn, origin)))
        assert s.convoy(TANDEM) == pytest.approx(extremes, abs=1e-9 * abs(extremes[1]) * 10)


@pytest.mark.parametrize("per", [3, 10])
def test_default_steps_reach_a_fine_scan_of_at(per):
    """At 100 x 20 steps the tandem at the pier was 15 % under the peak; now within 0.5 % of an own 0.1 m scan of
    `at` (the refined extreme may lie between the scan's positions, never beyond the surface)."""
    s, _ = surface(per, "pier")
    x0, x1, y0, y1 = s.bbox()
    for wheels in (TANDEM, [(0.0, 0.0, 1.0)]):
        dx = [w[0] for w in wheels] + [0.0]
        dy = [w[1] for w in wheels] + [0.0]
        X = np.arange(x0 - max(dx), x1 - min(dx) + 1e-9, 0.1)
        Y = np.arange(y0 - max(dy), y1 - min(dy) + 1e-9, 0.1)
        scan = [sum(p * s.at(x + a, y + b) for a, b, p in wheels) for x in X for y in Y]
        got = s.place_pattern(wheels)
        for g, f in zip(got, (max(scan), min(scan))):
            assert abs(g - f) <= 5e-3 * abs(f)
        assert got[0] >= max(scan) - 1e-9 * abs(max(scan)) - 1e-3 * abs(max(scan))


def spring_lattice(turn, origin=(0.0, 0.0), cell=(2.0, 1.5), order=lambda ids: ids):
    """A 5 x 4 lattice of `cell` rectangles, every node on its own springs and no bar (the triangles alone read
    between the nodes), turned `turn` degrees and moved to `origin`.  Returns the model, the node ids row by
    row, the ids in the order `order` lists them, and a deck-to-site map."""
    m = vx.Model("grill")
    ct, st = np.cos(np.radians(turn)), np.sin(np.radians(turn))
    site = lambda x, y: (origin[0] + x * ct - y * st, origin[1] + x * st + y * ct)
    ids = []
    rng = np.random.default_rng(1)
    for j in range(4):
        for i in range(5):
            n = m.add_node(*site(cell[0] * i, cell[1] * j), 0.0)
            m.elastic_support(n, kz=float(rng.uniform(1e5, 1e6)), krx=1e5, kry=1e5)
            ids.append(n)
    return m, ids, order(list(ids)), site


ORDERS = {
    "rows": lambda ids: ids,
    "reversed": lambda ids: ids[::-1],
    "columns": lambda ids: [ids[5 * j + i] for i in range(5) for j in range(4)],
    "shuffled": lambda ids: [ids[k] for k in np.random.default_rng(7).permutation(len(ids))],
}


@pytest.mark.parametrize("cell", [(2.0, 1.5), (2.0, 2.0)], ids=["rectangles", "squares"])
def test_cells_on_one_circle_take_the_same_diagonal_in_any_order_bearing_and_place(cell):
    """A rectangle's diagonal was left to the rounding of the in-circle test (the cell centre read 0.46 at 0
    degrees and 0.87 at 90), then to the order of the listed nodes (up to 59 % of the peak between two orders).
    In 4 orders, at 3 bearings and 2 places, `along` turned with the deck: every cell takes the diagonal from
    its lower-left to its upper-right corner in the deck's axes, so its centre reads the mean of those two
    nodes, and the same to 1e-12 everywhere."""
    want = None
    for (name, order), turn, origin in itertools.product(ORDERS.items(), (0.0, 35.0, 90.0),
                                                         ((0.0, 0.0), (2000.0, 700.0))):
        m, ids, listed, site = spring_lattice(turn, origin, cell, order)
        along = (np.cos(np.radians(turn)), np.sin(np.radians(turn)))
        s = m.scattered_influence_surface("displacement", listed, node=ids[6], comp=2, along=along)
        node = {(i, j): s.at(*site(cell[0] * i, cell[1] * j)) for j in range(4) for i in range(5)}
        got = [s.at(*site(cell[0] * (i + 0.5), cell[1] * (j + 0.5))) for j in range(3) for i in range(4)]
        corners = [0.5 * (node[(i, j)] + node[(i + 1, j + 1)]) for j in range(3) for i in range(4)]
        if want is None:
            want = got
            scale = max(map(abs, got))
            assert scale > 0.0
        where = (name, turn, origin)
        np.testing.assert_allclose(got, corners, rtol=0, atol=1e-12 * scale, err_msg=str(where))
        np.testing.assert_allclose(got, want, rtol=0, atol=1e-12 * scale, err_msg=str(where))


def test_a_direction_of_no_length_is_refused():
    m, rows, girders, cross, place, site = skew_deck(3)
    for along, text in [((0.0, 0.0), "non-zero length"), ((1.0, float("nan")), "non-zero length"),
                        ((1.0, 0.0, 0.0), "two numbers")]:
        with pytest.raises(ValueError, match=text):
            m.scattered_influence_surface("displacement", rows[0], node=rows[0][1], along=along)


@pytest.mark.parametrize("hang", [(0.0, 0.0, -0.8), (0.0, 0.5, 0.0)], ids=["below", "beside"])
def test_girders_hung_off_their_nodes_are_read_exactly_or_refused_by_name(hang):
    """A girder hung straight below its nodes takes a vertical load as a bar between them: read as direct solves
    (in a spatial model: a grillage has no DOFs in the deck's plane for a vertical arm, and refuses it).
    Hung beside them, a load on the girder acts on the node with a moment the surface has no shape for: refused
    naming the bar, rather than read as a load on the node."""
    m = vx.Model("spatiale" if hang[2] else "grill")
    mat, sec = m.add_material(E=35e9), m.add_section(sx=0.8, ix=0.05, iy=0.4, iz=0.4)
    xs, ys = [0.0, 4.0, 8.0, 12.0], [0.0, 3.0]
    grid = [[m.add_node(x, y, 0.0) for x in xs] for y in ys]
    bars = [[m.add_bar(a, b, sec, mat, ecc_or=list(hang), ecc_ex=list(hang)) for a, b in zip(r, r[1:])] for r in grid]
    for c in range(len(xs)):
        m.add_bar(grid[0][c], grid[1][c], sec, mat)
    for r in grid:
        m.support(r[0], "dz")
        m.support(r[-1], "dz")
    if hang[2]:
        m.support(grid[0][0], "dx dy")
        m.support(grid[0][-1], "dy")
    eff = dict(kind="bar_force", bar=bars[0][1], xi=0.5, force_comp="My")
    flat = [n for r in grid for n in r]
    if hang[1] != 0.0:
        for make in (lambda: m.influence_surface(node_grid=grid, **eff),
                     lambda: m.scattered_influence_surface(node_ids=flat, **eff)):
            with pytest.raises(ValueError, match=rf"bar {bars[0][0]} joins the surface's nodes {grid[0][0]} and "
                                                 rf"{grid[0][1]} on rigid offsets .* read that bar with an influence"):
                make()
        return
    spots = [(b, t, xs[k] + 4.0 * t, ys[r]) for r in range(2) for k, b in enumerate(bars[r]) for t in (0.2, 0.5, 0.9)]
    for b, t, _, _ in spots:
        m.load_case().bar_concentrated(b, t, 0.0, 0.0, 1.0)
    res = m.solve()
    direct = np.array([res.bar_force_at(eff["bar"], "My", 0.5, j) for j in range(len(spots))])
    for s in (m.influence_surface(node_grid=grid, **eff), m.scattered_influence_surface(node_ids=flat, **eff)):
        got = np.array([s.at(x, y) for _, _, x, y in spots])
        np.testing.assert_allclose(got, direct, rtol=0, atol=1e-9 * np.abs(direct).max())


# A three-span deck of three girders whose pier diaphragms are 1 m rigid zones along the girders on each side
# of the piers (a box girder's usual model): spans 20, 26 and 20 m, two bars per span, cross beams at every
# column of nodes.
DIAPHRAGM, GIRDER_X = 1.0, (0.0, 10.0, 20.0, 33.0, 46.0, 56.0, 66.0)
PIERS = (2, 4)


def diaphragm_deck(turn=0.0, origin=(0.0, 0.0)):
    """The deck turned `turn` degrees in plan and moved to `origin`; returns the model, the node rows, the
    girder bars {(row, k)}, a deck-to-site map and `stand(lc, row, x)`, which puts a unit vertical load on
    girder `row` at deck abscissa x: on the flexible part as a load on the bar, on a rigid zone as the force it
    hands the pier node with its moment about the node."""
    m = vx.Model("grill")
    mat = m.add_material(E=35e9)
    g = m.add_section(sx=0.8, ix=0.05, iy=0.4, iz=0.4)
    c = m.add_section(sx=0.2, ix=0.005, iy=0.03, iz=0.03)
    ct, st = np.cos(np.radians(turn)), np.sin(np.radians(turn))
    site = lambda x, y: (origin[0] + x * ct - y * st, origin[1] + x * st + y * ct)
    rows = [[m.add_node(*site(x, r * SPACING), 0.0) for x in GIRDER_X] for r in range(3)]
    zone = [(DIAPHRAGM if k in PIERS else 0.0, DIAPHRAGM if k + 1 in PIERS else 0.0) for k in range(len(GIRDER_X) - 1)]
    girders = {(r, k): m.add_bar(rows[r][k], rows[r][k + 1], g, mat,
                                 ecc_or=[z0 * ct, z0 * st, 0.0] if z0 else None,
                                 ecc_ex=[-z1 * ct, -z1 * st, 0.0] if z1 else None)
               for r in range(3) for k, (z0, z1) in enumerate(zone)}
    for k in range(len(GIRDER_X)):
        for r in range(2):
            m.add_bar(rows[r][k], rows[r + 1][k], c, mat)
    for r in range(3):
        for k in (0, 2, 4, 6):
            m.support(rows[r][k], "dz")

    def stand(lc, row, x):
        k = min(int(np.searchsorted(GIRDER_X, x, side="right")) - 1, len(GIRDER_X) - 2)
        a, b = GIRDER_X[k] + zone[k][0], GIRDER_X[k + 1] - zone[k][1]
        if x in GIRDER_X or x < a or x > b:
            node = k if x - GIRDER_X[k] < GIRDER_X[k + 1] - x else k + 1
            arm = x - GIRDER_X[node]  # along the deck; F = (0, 0, 1), M = arm x F
            lc.nodal_force(rows[row][node], 0.0, 0.0, 1.0, arm * st, -arm * ct, 0.0)
        else:
            lc.bar_concentrated(girders[(row, k)], (x - a) / (b - a), 0.0, 0.0, 1.0)

    return m, rows, girders, site, stand


DIAPHRAGM_EFFECTS = {  # (girder bar of the middle girder, xi, component): xi on the flexible part
    "My mid-bar beside pier 1": ((1, 1), 0.5, "My"),
    "My left face of pier 1": ((1, 1), 1.0, "My"),
    "Tz right face of pier 1": ((1, 2), 0.0, "Tz"),
    "My mid-span 2": ((1, 3), 0.0, "My"),
}


@pytest.fixture(scope="module")
def diaphragm_direct():
    """Every 0.25 m along every girder (the section's own point left out), the direct solve of each effect."""
    m, rows, girders, site, stand = diaphragm_deck()
    spots = [(r, float(x)) for r in range(3) for x in np.arange(0.0, 66.0 + 1e-9, 0.25)]
    for r, x in spots:
        stand(m.load_case(), r, x)
    res = m.solve()
    out = {}
    for name, (bar, xi, comp) in DIAPHRAGM_EFFECTS.items():
        out[name] = np.array([res.bar_force_at(girders[bar], comp, xi, j) for j in range(len(spots))])
    return spots, out


@pytest.mark.parametrize("turn, origin", [(0.0, (0.0, 0.0)), (35.0, (0.0, 0.0)), (35.0, (2000.0, -1500.0))])
@pytest.mark.parametrize("name", list(DIAPHRAGM_EFFECTS))
def test_surfaces_read_pier_diaphragms_as_direct_solves(diaphragm_direct, name, turn, origin):
    """Grid and scattered surfaces over a deck whose pier diaphragms are rigid zones along the girders: every
    0.25 m along every girder, on the rigid zones and on the flexible parts, against direct solves of the unit
    load there (1e-9 of the peak), at 0 and 35 degrees and 2 km away.  The surface was refused outright."""
    spots, direct = diaphragm_direct
    m, rows, girders, site, stand = diaphragm_deck(turn, origin)
    bar, xi, comp = DIAPHRAGM_EFFECTS[name]
    eff = dict(kind="bar_force", bar=girders[bar], xi=xi, force_comp=comp)
    zone0 = DIAPHRAGM if bar[1] in PIERS else 0.0
    zone1 = DIAPHRAGM if bar[1] + 1 in PIERS else 0.0
    a, b = GIRDER_X[bar[1]] + zone0, GIRDER_X[bar[1] + 1] - zone1
    section = (bar[0], a + xi * (b - a))
    keep = [j for j, spot in enumerate(spots) if spot != section]
    want = direct[name][keep]
    peak = np.abs(direct[name]).max()
    along = (np.cos(np.radians(turn)), np.sin(np.radians(turn)))
    for s in (m.influence_surface(node_grid=rows, **eff),
              m.scattered_influence_surface(node_ids=[n for row in rows for n in row], along=along, **eff)):
        got = np.array([s.at(*site(spots[j][1], spots[j][0] * SPACING)) for j in keep])
        np.testing.assert_allclose(got, want, rtol=0, atol=1e-9 * peak, err_msg=type(s).__name__)
