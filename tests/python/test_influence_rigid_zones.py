"""Influence lines across bars on rigid offsets along the deck (pier
diaphragms): a concrete girder over spans of 30, 40 and 30 m in 1, 2 or 3
bars per span, each pier's bars hung on 1 m offsets that stop the flexible
part at the diaphragm's faces.  Every line against direct solves of the unit
load standing every 0.05 m: on the flexible part as a load on the bar, on a
rigid zone as the force it hands its node with the force's moment about the
node.  Ordinates at the faces and mid-spans (moment and shear) and at a
pier's reaction, both sides of each jump, and the areas a uniform load
takes, integrated from the direct solves."""
import numpy as np
import pytest
from numpy.polynomial import legendre
from numpy.polynomial import polynomial as P

import vantelorix as vx

SPANS = (30.0, 40.0, 30.0)
ZONE = 1.0  # the diaphragm's half width
GAUSS_T, _ = legendre.leggauss(4)
SECTIONS = [15.0, 30.0 - ZONE, 30.0 + ZONE, 50.0]  # mid-span 1, the faces of pier 1, mid-span 2
HAIR = 1e-7


def girder(per, slope=0.0, grade=0.0, hang=0.0):
    """The girder and where a unit load at horizontal abscissa s stands on
    it; `slope` drops each offset's end below the deck (the arm runs down to
    it); `grade` raises the deck nodes by grade x, and `hang` hangs every bar
    that far straight below its nodes (a vertical load bears on the bar
    beneath it)."""
    m = vx.Model("plane")
    xs = np.concatenate([[0.0]] + [np.cumsum(SPANS)[k] - SPANS[k] + SPANS[k] * np.arange(1, per + 1) / per
                                   for k in range(3)])
    ids = [m.add_node(float(x), float(grade * x), 0.0) for x in xs]
    concrete = m.add_material(E=36e9, nu=0.2)
    box = m.add_section(sx=6.2, iz=3.9, sy=2.4)
    piers = (per, 2 * per)
    zones = [(ZONE if i in piers else 0.0, ZONE if i + 1 in piers else 0.0) for i in range(len(xs) - 1)]
    bars = [m.add_bar(ids[i], ids[i + 1], box, concrete,
                      ecc_or=[z0, -slope * z0 - hang, 0.0] if z0 or hang else None,
                      ecc_ex=[-z1, -slope * z1 - hang, 0.0] if z1 or hang else None)
            for i, (z0, z1) in enumerate(zones)]
    m.support(ids[0], "dx dy")
    for p in (per, 2 * per, 3 * per):
        m.support(ids[p], "dy")

    def flexible(i):
        return xs[i] + zones[i][0], xs[i + 1] - zones[i][1]

    def stand(lc, s):
        i = min(int(np.searchsorted(xs, s, side="right")) - 1, len(bars) - 1)
        a, b = flexible(i)
        if s < a or s > b:  # on a rigid arm: the force on the node and its moment about it
            node = i if s < a else i + 1
            lc.nodal_force(ids[node], 0.0, 1.0, 0.0, 0.0, 0.0, s - xs[node])
        else:
            lc.bar_concentrated(bars[i], (s - a) / (b - a), 0.0, 1.0, 0.0)

    def section(x):
        """(bar, xi) of the point of the flexible part at abscissa x (a bar's end at a node)."""
        i = min(int(np.searchsorted(xs, x - 1e-9, side="right")) - 1, len(bars) - 1)
        a, b = flexible(i)
        return i, (x - a) / (b - a)

    breaks = np.unique(np.concatenate([xs, SECTIONS] + [flexible(i) for i in range(len(bars))]))
    return m, ids, bars, stand, section, breaks


def effects(per, bars, section, ids):
    """(name, influence_line keywords, direct reading) of each effect."""
    out = [("reaction at pier 1", dict(kind="reaction", node=ids[per], comp=1),
            lambda r, c: r.reaction(ids[per], "dy", c))]
    places = {"left face of pier 1": (per - 1, 1.0), "right face of pier 1": (per, 0.0),
              "mid-span 1": section(15.0), "mid-span 2": section(50.0)}
    for name, (b, xi) in places.items():
        for comp in ("Mz", "Ty"):
            out.append((f"{comp} at {name}", dict(kind="bar_force", bar=bars[b], xi=xi, force_comp=comp),
                        lambda r, c, b=b, xi=xi, comp=comp: r.bar_force_at(bars[b], comp, xi, c)))
    return out


CASES = {
    "1 bar per span": (1, False, 0.0, 0.0, 0.0),
    "2 bars per span": (2, False, 0.0, 0.0, 0.0),
    "3 bars per span": (3, False, 0.0, 0.0, 0.0),
    "2 bars per span, listed right to left": (2, True, 0.0, 0.0, 0.0),
    "3 bars per span, offsets dropping to the girder's axis": (3, False, 0.6, 0.0, 0.0),
    "3 bars per span on a 4 % gradient, hung 1.2 m below the deck": (3, False, 0.0, 0.04, 1.2),
    "2 bars per span on a -3 % gradient, hung 0.8 m below, right to left": (2, True, 0.0, -0.03, 0.8),
}


@pytest.mark.parametrize("case", list(CASES))
def test_lines_across_pier_diaphragms_are_the_direct_solves(case):
    per, backwards, slope, grade, hang = CASES[case]
    m, ids, bars, stand, section, breaks = girder(per, slope, grade, hang)
    stretch = np.hypot(1.0, grade)  # the line's abscissa runs along the deck
    grid = np.round(np.arange(0.0, 100.0 + 1e-9, 0.05), 10)
    # A hair each side of the sections, where a shear jumps.
    sides = [s + d for s in SECTIONS for d in (-HAIR, HAIR)]
    # The areas: four Gauss points on every piece of at most 0.5 m between the nodes, the zones' ends and
    # the sections, where the direct line is smooth.
    pieces = []
    for a, b in zip(breaks[:-1], breaks[1:]):
        cuts = np.linspace(a, b, int(np.ceil((b - a) / 0.5)) + 1)
        pieces += list(zip(cuts[:-1], cuts[1:]))
    gauss = [float(s) for a, b in pieces for s in (a + b) / 2 + (b - a) / 2 * GAUSS_T]
    spots = list(grid) + sides + gauss
    for s in spots:
        stand(m.load_case(), s)
    res = m.solve()
    order = ids[::-1] if backwards else ids
    for name, kw, read in effects(per, bars, section, ids):
        il = m.influence_line(load_nodes=order, load_comp=1, **kw)
        direct = np.array([read(res, j) for j in range(len(spots))])
        peak = np.abs(direct).max()
        x, v = np.asarray(il.x), np.asarray(il.values)
        along = (lambda s: x[0] + (100.0 - s) * stretch) if backwards else (lambda s: s * stretch)
        # Ordinates every 0.05 m, away from a jump.
        jumps = [k for k in range(len(x) - 1) if x[k + 1] == x[k]]
        away = np.ones(len(grid), dtype=bool)
        for k in jumps:
            away &= np.abs(along(grid) - x[k]) > 1e-9
        got = np.array([il.il_at(float(along(s))) for s in grid[away]])
        np.testing.assert_allclose(got, direct[: len(grid)][away], rtol=0, atol=1e-9 * peak, err_msg=name)
        # Both sides of a jump, in the order of the line.
        for k in jumps:
            j = len(grid) + 2 * int(np.argmin([abs(along(s) - x[k]) for s in SECTIONS]))
            want = direct[[j + 1, j]] if backwards else direct[[j, j + 1]]
            np.testing.assert_allclose(v[k: k + 2], want, rtol=0, atol=1e-6 * peak, err_msg=name)
        # The areas of each sign: the direct line integrated piece by piece, through the cubic of its four
        # Gauss values (exact on these pieces) split at its roots.
        vals = direct[len(grid) + len(sides):].reshape(len(pieces), 4)
        pos = neg = 0.0
        for (a, b), f in zip(pieces, vals):
            c = P.polyfit(GAUSS_T, f, 3)
            roots = sorted(r.real for r in P.polyroots(c) if abs(r.imag) < 1e-12 and -1.0 < r.real < 1.0)
            prim = P.polyint(c)
            for t0, t1 in zip([-1.0] + roots, roots + [1.0]):
                area = (P.polyval(t1, prim) - P.polyval(t0, prim)) * (b - a) / 2 * stretch
                pos, neg = pos + max(area, 0.0), neg + min(area, 0.0)
        assert il.udl_extreme(1.0) == pytest.approx((pos, neg), abs=1e-9 * peak * 100.0), name


# ---- bars hung beside their deck nodes --------------------------------------------------------------

def hung_girder(hang):
    """A steel box girder over spans of 20 and 25 m in 5 m bars along X, each bar hung on the offset `hang`
    from both its nodes (a girder beside, or below, the line of its deck nodes)."""
    m = vx.Model("spatiale")
    xs = np.arange(0.0, 45.0 + 1e-9, 5.0)
    ids = [m.add_node(float(x), 0.0, 0.0) for x in xs]
    steel = m.add_material(E=210e9, nu=0.3)
    box = m.add_section(sx=0.12, ix=0.1, iy=0.05, iz=0.09)
    bars = [m.add_bar(ids[i], ids[i + 1], box, steel, ecc_or=list(hang), ecc_ex=list(hang)) for i in range(len(xs) - 1)]
    m.support(ids[0], "dx dy dz rx")
    for i in (4, 9):
        m.support(ids[i], "dy dz rx")
    return m, xs, ids, bars


@pytest.mark.parametrize("hang, load_comp", [((0.0, 0.5, 0.0), 2), ((0.0, 0.0, -0.8), 1), ((0.0, 0.3, -0.8), 2)],
                         ids=["beside, vertical load", "below, lateral load", "beside and below, vertical load"])
def test_a_bar_hung_beside_its_nodes_takes_the_load_on_itself_between_them(hang, load_comp):
    """The unit load on a node stands on the node, between two nodes on the bar: where the offset gives the
    load a lever about the node, the line jumps at the node from the one to the other.  Ordinates on both
    sides of every node and inside the bars, and the areas, against direct solves; the torsion of a girder
    beside its nodes is 0 under a load on the girder and not under one on a node."""
    m, xs, ids, bars = hung_girder(hang)
    dof = "dx dy dz".split()[load_comp]
    inside = [x + d for x in xs[:-1] for d in (HAIR, 5.0 / 3.0, 2.5, 10.0 / 3.0, 5.0 - HAIR)]
    halves = np.arange(0.0, 45.0, 2.5)  # the direct line is a cubic on each half bar (a section at mid-bar)
    gauss = [float(x + 1.25 + 1.25 * t) for x in halves for t in GAUSS_T]
    force = dict(zip(("fx", "fy", "fz"), np.eye(3)[load_comp]))
    for x in inside + gauss:
        i = min(int(x // 5.0), len(bars) - 1)
        m.load_case().bar_concentrated(bars[i], (x - xs[i]) / 5.0, **force)
    for node in ids:
        m.load_case().nodal_force(node, **force)
    res = m.solve()
    effects = [(dict(kind="bar_force", bar=bars[b], xi=xi, force_comp=c),
                lambda r, k, b=b, xi=xi, c=c: r.bar_force_at(bars[b], c, xi, k))
               for b, xi in ((1, 0.5), (3, 1.0), (4, 0.0)) for c in ("Mx", "Mz" if load_comp == 1 else "My")]
    effects += [(dict(kind="displacement", node=ids[6], comp=load_comp), lambda r, k: r.node_disp(ids[6], dof, k)),
                (dict(kind="reaction", node=ids[4], comp=load_comp), lambda r, k: r.reaction(ids[4], dof, k))]
    n_in, n_g = len(inside), len(gauss)
    for kw, read in effects:
        il = m.influence_line(load_nodes=ids, load_comp=load_comp, **kw)
        direct = np.array([read(res, k) for k in range(n_in + n_g + len(ids))])
        peak = np.abs(direct).max()
        got = [il.il_at(x) for x in inside]
        np.testing.assert_allclose(got, direct[:n_in], rtol=0, atol=1e-9 * peak, err_msg=str(kw))
        # Each node's own ordinate, the load standing on it.
        x, v = np.asarray(il.x), np.asarray(il.values)
        nodes = np.delete(np.arange(len(x)), il.section_points)
        np.testing.assert_allclose(x[nodes], xs, rtol=0, atol=1e-12)
        np.testing.assert_allclose(v[nodes], direct[n_in + n_g:], rtol=0, atol=1e-9 * peak, err_msg=str(kw))
        # The areas, each half bar's cubic integrated through its four Gauss points.
        vals = direct[n_in: n_in + n_g].reshape(len(halves), 4)
        pos = neg = 0.0
        for f in vals:
            c = P.polyfit(GAUSS_T, f, 3)
            roots = sorted(r.real for r in P.polyroots(c) if abs(r.imag) < 1e-12 and -1.0 < r.real < 1.0)
            prim = P.polyint(c)
            for t0, t1 in zip([-1.0] + roots, roots + [1.0]):
                area = (P.polyval(t1, prim) - P.polyval(t0, prim)) * 1.25
                pos, neg = pos + max(area, 0.0), neg + min(area, 0.0)
        assert il.udl_extreme(1.0) == pytest.approx((pos, neg), abs=1e-9 * peak * 45.0), kw


def test_a_girder_hung_straight_below_its_nodes_keeps_its_line_under_a_vertical_load():
    """No lever about the node: the load on the node and on the bar's end act alike, the line runs from node to
    node without points of its own."""
    m, xs, ids, bars = hung_girder((0.0, 0.0, -0.8))
    for kw in (dict(kind="reaction", node=ids[4], comp=2), dict(kind="displacement", node=ids[6], comp=2),
               dict(kind="bar_force", bar=bars[1], xi=0.5, force_comp="My")):
        il = m.influence_line(load_nodes=ids, load_comp=2, **kw)
        assert len(il.x) - len(il.section_points) == len(ids) and len(il.section_points) <= 2
        assert all(t is not None for t in il.thirds[:3])


def girder_below_on_a_gradient(per, gradient):
    """A girder hung 1.5 m below its deck nodes over two 20 m spans, `per` bars per span, the deck rising
    `gradient`; (model, node ids, bar ids, segment length)."""
    import vantelorix as vx
    m = vx.Model("spatiale")
    mat, sec = m.add_material(E=35e9), m.add_section(sx=0.8, ix=0.05, iy=0.4, iz=0.3)
    xs = np.linspace(0.0, 40.0, 2 * per + 1)
    ids = [m.add_node(float(x), 0.0, float(gradient * x)) for x in xs]
    bars = [m.add_bar(a, b, sec, mat, ecc_or=[0.0, 0.0, -1.5], ecc_ex=[0.0, 0.0, -1.5]) for a, b in zip(ids, ids[1:])]
    m.support(ids[0], "dx dy dz rx")
    m.support(ids[per], "dy dz")
    m.support(ids[-1], "dy dz")
    return m, ids, bars, np.hypot(1.0, gradient) * 20.0 / per


@pytest.mark.parametrize("per", [1, 4])
@pytest.mark.parametrize("gradient", [0.0, 1e-4, 0.04])
def test_a_girder_hung_below_its_nodes_reads_every_load_direction_at_any_gradient(per, gradient):
    """The load bears on the girder plumb below its point: under a lateral and a longitudinal load the pier's
    Mz and My follow direct solves with the load on the girder (a gradient of 1e-4 had turned the exact line into
    zeros, and My had the wrong sign)."""
    m, ids, bars, seg = girder_below_on_a_gradient(per, gradient)
    spots = [(k, float(a)) for k in range(len(bars)) for a in (0.05, 0.3, 0.5, 0.8, 0.97)]
    cases = [(1, "Mz"), (0, "My"), (2, "My")]
    for load_comp, _ in cases:
        for k, a in spots:
            unit = [0.0, 0.0, 0.0]
            unit[load_comp] = 1.0
            m.load_case().bar_concentrated(bars[k], a, *unit)
    res = m.solve()
    for c, (load_comp, force) in enumerate(cases):
        il = m.influence_line("bar_force", ids, load_comp=load_comp, bar=bars[per - 1], xi=1.0, force_comp=force)
        direct = np.array([res.bar_force_at(bars[per - 1], force, 1.0, c * len(spots) + j) for j in range(len(spots))])
        got = np.array([il.il_at(seg * (k + a)) for k, a in spots])
        assert np.abs(direct).max() > 0.3
        np.testing.assert_allclose(got, direct, rtol=0, atol=1e-9 * np.abs(direct).max(), err_msg=f"{load_comp} {force}")
