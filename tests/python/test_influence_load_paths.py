"""The load path of a bar-force influence line over the section's bar: a list of load nodes that leaves out an
end node of the section's bar (or both), so that the loads standing on the bar would be read as loads on the
nodes and the section's own point lost, is refused by name on a deck of any shape (cambered, curved in plan, far
from the origin, a curved grillage), while a path that skips nodes elsewhere, or runs beside the section's bar,
keeps its line.  Once the refusal held only where the skipped node lay exactly on the bar's straight line: a
crest of 10 mm let it through, and the tandem minimum read -40 %."""
import math

import pytest

import vantelorix as vx


def girder(shape, origin=(0.0, 0.0, 0.0), n=50, L=100.0):
    """A 2 x 50 m continuous girder in 50 bars along a deck line: straight, with a parabolic crest of rise f
    ("crest", f) or on a plan curve of radius R ("curve", R); returns (model, node ids, bar ids)."""
    m = vx.Model("spatiale")
    mat, sec = m.add_material(E=35e9, nu=0.2), m.add_section(sx=1.0, ix=0.1, iy=0.5, iz=0.5)
    ids = []
    for i in range(n + 1):
        s = L * i / n
        x, y, z = s, 0.0, 0.0
        if shape[0] == "crest":
            z = 4 * shape[1] * s * (L - s) / L**2
        elif shape[0] == "curve":
            x, y = shape[1] * math.sin(s / shape[1]), shape[1] * (1 - math.cos(s / shape[1]))
        ids.append(m.add_node(origin[0] + x, origin[1] + y, origin[2] + z))
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(ids, ids[1:])]
    m.support(ids[0], "dx dy dz rx")
    m.support(ids[n // 2], "dy dz")
    m.support(ids[-1], "dy dz")
    return m, ids, bars


def refusal(bar, a, b, e1, e2):
    return (f"influence line failed: the load path runs along bar {bar} (the section's bar) from load node {a} to "
            f"load node {b} without its end nodes {e1} and {e2} following each other: list them one after the "
            "other, so that the line reads the load standing on the bar")


K = 20  # the section's bar: nodes K and K + 1, at 40 and 42 m


@pytest.mark.parametrize("shape, origin", [
    (("straight",), (0.0, 0.0, 0.0)),
    (("crest", 0.01), (0.0, 0.0, 0.0)),
    (("crest", 2.0), (3e7, -3e7, 0.0)),
    (("curve", 100.0), (0.0, 0.0, 0.0)),
    (("curve", 1e5), (3e7, 3e7, 50.0)),
])
@pytest.mark.parametrize("left_out, a, b", [([K + 1], K, K + 2), ([K], K - 1, K + 1), ([K, K + 1], K - 1, K + 2)])
def test_a_path_that_leaves_out_an_end_of_the_sections_bar_is_refused_on_any_deck(shape, origin, left_out, a, b):
    m, ids, bars = girder(shape, origin)
    path = [n for i, n in enumerate(ids) if i not in left_out]
    # Every component, at either end of the bar as inside it (a moment at a bar end, continuous there, was let
    # through and read straight across the missing node: a UDL maximum 25 % low).
    for xi, force in [(0.5, "My")] + [(xi, f) for xi in (0.0, 1.0) for f in ("N", "Ty", "Tz", "Mx", "My", "Mz")]:
        with pytest.raises(ValueError) as e:
            m.influence_line("bar_force", path, load_comp=2, bar=bars[K], xi=xi, force_comp=force)
        assert str(e.value) == refusal(bars[K], ids[a], ids[b], ids[K], ids[K + 1])
    # Listed whole, the line holds the section's own point.
    assert m.influence_line("bar_force", ids, load_comp=2, bar=bars[K], xi=0.5, force_comp="My").section_points


def curved_grillage(R=100.0, n=24, ys=(0.0, 3.0, 6.0)):
    """Three girders on concentric arcs of a deck curved in plan (radius R at the first), 1.5 m bars, cross
    beams on the radii, supported at both ends and at mid-length; returns (model, node grid, girder bars by
    row, cross beams by column)."""
    g = vx.Model("grill")
    mat = g.add_material(E=35e9)
    girder, slab = g.add_section(sx=0.6, ix=0.05, iy=0.25, iz=0.3), g.add_section(sx=0.3, ix=0.01, iy=0.02, iz=0.05)
    grid = [[g.add_node((R - y) * math.sin(1.5 * i / R), R - (R - y) * math.cos(1.5 * i / R), 0.0)
             for i in range(n + 1)] for y in ys]
    rows = [[g.add_bar(a, b, girder, mat) for a, b in zip(row, row[1:])] for row in grid]
    cross = [[g.add_bar(grid[r][c], grid[r + 1][c], slab, mat) for r in range(len(ys) - 1)] for c in range(n + 1)]
    for row in grid:
        for c in (0, n // 2, n):
            g.support(row[c], "dz")
    return g, grid, rows, cross


def test_a_curved_grillage_refuses_a_path_over_the_sections_bar_and_keeps_paths_beside_it():
    g, grid, rows, cross = curved_grillage()
    k = 5
    skipping = grid[1][:k + 1] + grid[1][k + 2:]           # the middle girder without node k + 1
    with pytest.raises(ValueError) as e:
        g.influence_line("bar_force", skipping, bar=rows[1][k], xi=0.5, force_comp="My")
    assert str(e.value) == refusal(rows[1][k], grid[1][k], grid[1][k + 2], grid[1][k], grid[1][k + 1])
    # The same path for a bar it does not run along: the edge girder's bar beside it, the cross beam at the
    # skipped node (the path crosses it there, it does not run along it): the line is that of the nodes listed.
    for bar in (rows[0][k], cross[k + 1][0]):
        il = g.influence_line("bar_force", skipping, bar=bar, xi=0.5, force_comp="My")
        full = g.influence_line("bar_force", grid[1], bar=bar, xi=0.5, force_comp="My")
        assert il.section_points == [] and full.section_points == []
        assert il.values == pytest.approx(full.values[:k + 1] + full.values[k + 2:], rel=1e-12, abs=1e-15)
    # A path across the deck from girder to girder: the shorter chain between each pair of its nodes runs
    # along a cross beam and the inner girder, not along the edge girder's bar, which is not refused.
    across = [grid[0][0], grid[1][1], grid[2][2]]
    assert g.influence_line("bar_force", across, bar=rows[0][0], xi=0.5, force_comp="My").section_points == []


def braced_twin_girder():
    """Two steel girders 3 m apart in 12 bars of 2.5 m, cross frames at every node and a plan bracing of
    crossed diagonals in every bay: from each node two chains of two bars reach the next but one along the
    girder, one along it and one over the diagonals; returns (model, girder nodes, girder bars)."""
    m = vx.Model("spatiale")
    steel = m.add_material(E=210e9)
    girder, brace = m.add_section(sx=0.05, ix=1e-4, iy=0.02, iz=0.002), m.add_section(sx=0.003, ix=1e-7, iy=1e-6,
                                                                                      iz=1e-6)
    grid = [[m.add_node(2.5 * i, 3.0 * r, 0.0) for i in range(13)] for r in range(2)]
    bars = [m.add_bar(a, b, girder, steel) for a, b in zip(grid[0], grid[0][1:])]
    for row in grid[1:]:
        for a, b in zip(row, row[1:]):
            m.add_bar(a, b, girder, steel)
    for i in range(13):
        m.add_bar(grid[0][i], grid[1][i], brace, steel)
    for i in range(12):
        m.add_bar(grid[0][i], grid[1][i + 1], brace, steel)
        m.add_bar(grid[1][i], grid[0][i + 1], brace, steel)
    for row in grid:
        m.support(row[0], "dx dy dz")
        m.support(row[6], "dz")
        m.support(row[12], "dy dz")
    m.support(grid[0][0], "rx")
    return m, grid[0], bars


def fan_stayed_deck():
    """A 100 m deck in 5 m bars on a pylon at mid-length, every other deck node stayed to the pylon's top: from
    each stayed node two bars reach every other one; returns (model, deck nodes, deck bars)."""
    m = vx.Model("spatiale")
    concrete, strand = m.add_material(E=35e9), m.add_material(E=195e9)
    deck, stay, pylon = (m.add_section(sx=5.0, ix=2.0, iy=3.0, iz=20.0), m.add_section(sx=0.005, ix=1e-8, iy=1e-8,
                         iz=1e-8), m.add_section(sx=8.0, ix=5.0, iy=5.0, iz=5.0))
    ids = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(21)]
    bars = [m.add_bar(a, b, deck, concrete) for a, b in zip(ids, ids[1:])]
    foot, top = m.add_node(50.0, 0.0, -30.0), m.add_node(50.0, 0.0, 40.0)
    m.add_bar(foot, ids[10], pylon, concrete)
    m.add_bar(ids[10], top, pylon, concrete)
    m.support(foot, "dx dy dz rx ry rz")
    for i in [1, 3, 5, 7, 13, 15, 17, 19]:
        m.add_bar(ids[i], top, stay, strand, ry_or=True, rz_or=True, ry_ex=True, rz_ex=True)
    m.support(ids[0], "dy dz rx")
    m.support(ids[20], "dy dz")
    return m, ids, bars


@pytest.mark.parametrize("make, k, left_out, a, b", [
    (braced_twin_girder, 3, [4], 3, 5),
    (braced_twin_girder, 3, [3], 2, 4),
    (fan_stayed_deck, 4, [4], 3, 5),        # nodes 3 and 5 stayed: two stays are as few bars as the deck
    (fan_stayed_deck, 4, [4, 5, 6], 3, 7),  # two stays are fewer bars than the deck's four
])
def test_a_path_over_the_sections_bar_is_refused_whatever_else_joins_its_nodes(make, k, left_out, a, b):
    """The path between two load nodes no bar joins runs along the shortest chain of bars between them: the
    girder's, shorter than the diagonals of a plan bracing or two stays to a pylon.  Counted in bars, the chains
    over the bracing or the stays are as short or shorter, and the path was let through with the section's
    point lost: the twin girder's mid-bar moment peak read 2.10 for 2.80 (-25 %), the stayed deck's 4.99 for 8.22
    (-39 %)."""
    m, ids, bars = make()
    path = [n for i, n in enumerate(ids) if i not in left_out]
    with pytest.raises(ValueError) as e:
        m.influence_line("bar_force", path, load_comp=2, bar=bars[k], xi=0.5, force_comp="My")
    assert str(e.value) == refusal(bars[k], ids[a], ids[b], ids[k], ids[k + 1])
    assert m.influence_line("bar_force", ids, load_comp=2, bar=bars[k], xi=0.5, force_comp="My").section_points


@pytest.mark.parametrize("turn, origin", [(0.0, (0.0, 0.0)), (33.0, (3e7, -3e7))])
def test_a_path_across_a_cell_runs_along_neither_of_its_equal_chains(turn, origin):
    """Across a rectangular cell of a grillage, from a corner to the opposite one, the chain over the section's
    bar and the one over the other girder are equally long: the path runs along neither, also where the
    coordinates of a deck at a bearing far from the origin make them differ by their rounding."""
    c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))
    g = vx.Model("grill")
    mat = g.add_material(E=35e9)
    girder, slab = g.add_section(sx=0.6, ix=0.05, iy=0.25, iz=0.3), g.add_section(sx=0.3, ix=0.01, iy=0.02, iz=0.05)
    grid = [[g.add_node(origin[0] + 2.5 * i * c - y * s, origin[1] + 2.5 * i * s + y * c, 0.0) for i in range(9)]
            for y in (0.0, 2.7, 5.4)]
    rows = [[g.add_bar(a, b, girder, mat) for a, b in zip(row, row[1:])] for row in grid]
    for c_ in range(9):
        for r in range(2):
            g.add_bar(grid[r][c_], grid[r + 1][c_], slab, mat)
    for row in grid:
        for c_ in (0, 4, 8):
            g.support(row[c_], "dz")
    for path, bar in [([grid[0][2], grid[1][3], grid[2][4]], rows[0][2]), ([grid[2][2], grid[1][3], grid[0][4]],
                                                                           rows[2][2])]:
        assert g.influence_line("bar_force", path, bar=bar, xi=0.5, force_comp="My").section_points == []
    with pytest.raises(ValueError, match="the load path runs along bar"):
        g.influence_line("bar_force", grid[0][:3] + grid[0][4:], bar=rows[0][2], xi=0.5, force_comp="My")
