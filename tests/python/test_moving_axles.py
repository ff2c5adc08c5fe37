"""Moving axles and loaded segments stand on the bars under them: a static axle anywhere along a path gives the displacements of a
direct solve with the same force on the bar (releases, a bar drawn against the path, rigid offsets beside the
nodes and along the bar, a turned support; haunched, bedded and hinged bars in any units, far from the origin,
at and beside the stations), the rows on offset bars do not depend on units, place or bearing, the mid-span deflection of a two-bar span follows the closed form
whatever bar the axle stands on, and the resonant acceleration of a ballasted railway span under HSLM-A1 on a
coarse mesh matches a modal solution of the continuous beam."""
import math

import numpy as np
import pytest
import scipy.linalg as sl

import vantelorix as v

DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")


def deck(drawn):
    """Three 10 m spans along x, z up: bar 0 hinged at its origin, bar 1 drawn from its far node and hung 0.4 m
    below its nodes, bar 2 with 0.5 m rigid zones at both ends (drawn as stiff bars when `drawn`) and a hinge at
    the end of its flexible part (their nodes held in that rotation); the last support turned in plan."""
    m = v.Model()
    mat = m.add_material(3.0e10, nu=0.2, rho=2500.0)
    stiff = m.add_material(3.0e15, nu=0.2)
    s = m.add_section(sx=0.8, ix=0.05, iy=0.12, iz=0.3)
    ns = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(4)]
    on = {0: (m.add_bar(ns[0], ns[1], s, mat, ry_or=True), False)}
    on[1] = (m.add_bar(ns[2], ns[1], s, mat, ecc_or=(0.0, 0.0, -0.4), ecc_ex=(0.0, 0.0, -0.4)), True)
    if drawn:
        a, b = m.add_node(20.5, 0.0, 0.0), m.add_node(29.5, 0.0, 0.0)
        pieces = [(m.add_bar(ns[2], a, s, stiff), 20.0, 20.5), (m.add_bar(a, b, s, mat, ry_ex=True), 20.5, 29.5),
                  (m.add_bar(b, ns[3], s, stiff), 29.5, 30.0)]
    else:
        pieces = [(m.add_bar(ns[2], ns[3], s, mat, ry_ex=True, ecc_or=(0.5, 0.0, 0.0), ecc_ex=(-0.5, 0.0, 0.0)),
                   None, None)]
    m.support(ns[0], "dx dy dz rx ry")
    m.support(ns[1], "dy dz")
    m.support(ns[2], "dy dz")
    m.support(ns[3], "dy dz rx ry", rot_alpha=0.3)
    return m, ns, on, pieces


PLACES = [10.0 * g + t * 10.0 for g in range(3) for t in (0.1, 0.3, 0.5, 0.75, 0.9)] + [0.0, 20.2, 29.8, 30.0]


@pytest.fixture(scope="module")
def static_axles():
    m, ns, _, _ = deck(False)
    path = [(n, 10.0 * i) for i, n in enumerate(ns)]
    rows = {(comp, x): m.moving_convoy_force(path, [(0.0, -7.5e4)], [], 0.0, comp, x, 0.1, 0)[0]
            for comp in (1, 2) for x in PLACES}
    keys = list(rows)
    for key in keys:
        full = m.free_to_full([rows[key]])[0]
        lc = m.load_case()
        for i, n in enumerate(ns):
            lc.nodal_force(n, *full[6 * i:6 * i + 6])
    via_rows = m.solve()
    d, dns, on, pieces = deck(True)
    for comp, x in keys:
        lc = d.load_case()
        force = {("fy" if comp == 1 else "fz"): -7.5e4}
        if x <= 20.0:
            g = 0 if x < 10.0 else 1
            bar, reversed_ = on[g]
            t = (x - 10.0 * g) / 10.0
            lc.bar_concentrated(bar, 1.0 - t if reversed_ else t, **force)
        else:
            bar, a, b = next(p for p in pieces if p[1] <= x <= p[2])
            lc.bar_concentrated(bar, (x - a) / (b - a), **force)
    direct = d.solve()
    return keys, ns, dns, via_rows, direct


@pytest.mark.parametrize("comp", [1, 2])
def test_a_static_axle_gives_the_direct_solve_of_its_force_on_the_bar(static_axles, comp):
    keys, ns, dns, via_rows, direct = static_axles
    cases = [k for k, key in enumerate(keys) if key[0] == comp]
    got = np.array([[via_rows.node_disp(n, dof, case=k) for n in ns for dof in DOFS] for k in cases])
    want = np.array([[direct.node_disp(n, dof, case=k) for n in dns[:4] for dof in DOFS] for k in cases])
    scale = np.abs(want).max()
    for row, k in enumerate(cases):
        assert np.abs(got[row] - want[row]).max() <= 1e-6 * scale, keys[k]



def plane_deck(length, force, x0):
    """A plane deck running along -X from x0, in the units given (metre per length unit, newton per force unit):
    a bar with the path, one drawn against it on a Winkler bed, one hinged at its origin and a haunched one drawn
    against the path; its interior support turned. Returns the model, its nodes, the (bar, reversed) under each
    stretch and the path stations."""
    s_m = [0.0, 4.0, 7.0, 12.0, 16.0]
    m = v.Model("plane")
    mat = m.add_material(3.0e10 * force / length ** 2)
    props = {"sx": 0.8 * length ** 2, "ix": 0.05 * length ** 4, "iy": 0.12 * length ** 4, "iz": 0.3 * length ** 4}
    s = m.add_section(**props)
    deep = m.add_section_var_lin(props, {k: 3.0 * p for k, p in props.items()}, "z")
    ns = [m.add_node((x0 - x) * length, 0.0, 0.0) for x in s_m]
    bars = [(m.add_bar(ns[0], ns[1], s, mat), False), (m.add_bar(ns[2], ns[1], s, mat), True),
            (m.add_bar(ns[2], ns[3], s, mat, rz_or=True), False), (m.add_bar(ns[4], ns[3], deep, mat), True)]
    m.bar_soil(bars[1][0], kfy=2.0e7 * force / length ** 2)
    m.support(ns[0], "dx dy")
    m.support(ns[2], "dy", rot_alpha=0.4)
    m.support(ns[4], "dy", rot_alpha=-0.3)
    return m, ns, bars, [x * length for x in s_m]


@pytest.mark.parametrize("length, force, x0", [(1.0, 1.0, 5.0e4), (1.0, 1.0e-3, 0.0), (1.0e3, 1.0, -3.0e3)],
                         ids=["N m far off", "kN m", "N mm"])
@pytest.mark.parametrize("comp", [0, 1])
def test_axles_on_haunched_bedded_and_hinged_bars_give_the_direct_solve(length, force, x0, comp):
    m, ns, bars, s = plane_deck(length, force, x0)
    path = list(zip(ns, s))
    # Inside each bar, at and just beside every station, and at the path's two ends.
    eps = 1e-12 * s[-1]
    places = sorted({x for k in range(4) for x in (s[k] + f * (s[k + 1] - s[k]) for f in (0.1, 0.5, 0.85))}
                    | {x for x in s} | {x + d for x in s[1:-1] for d in (-eps, eps)} | {s[0] + eps, s[-1] - eps})
    load = -1.0e5 * force
    for x in places:
        full = m.free_to_full(m.moving_convoy_force(path, [(0.0, load)], [], 0.0, comp, x, 0.1, 0))[0]
        lc = m.load_case()
        for i, n in enumerate(ns):
            lc.nodal_force(n, *full[6 * i:6 * i + 6])
    for x in places:
        g = min(k for k in range(4) if x <= s[k + 1])
        t = (x - s[g]) / (s[g + 1] - s[g])
        bar, reversed_ = bars[g]
        m.load_case().bar_concentrated(bar, 1.0 - t if reversed_ else t, **{("fx", "fy")[comp]: load})
    r = m.solve()
    n = len(places)
    got = np.array([[r.node_disp(nd, d, case=k) for nd in ns for d in DOFS] for k in range(n)])
    want = np.array([[r.node_disp(nd, d, case=n + k) for nd in ns for d in DOFS] for k in range(n)])
    assert np.abs(got - want).max() <= 1e-8 * np.abs(want).max()



@pytest.mark.parametrize("length, force, x0", [(1.0, 1.0, 5.0e4), (1.0, 1.0e-3, 0.0), (1.0e3, 1.0, -3.0e3)],
                         ids=["N m far off", "kN m", "N mm"])
@pytest.mark.parametrize("comp", [0, 1])
def test_segments_on_haunched_bedded_and_hinged_bars_give_the_direct_solve(length, force, x0, comp):
    """Segments of 1.5, 3 and 6 m inside a bar, across stations and partly off the path equal the same deck with
    partial uniform loads on the bars under them, in any units and far from the origin."""
    m, ns, bars, s = plane_deck(length, force, x0)
    path = list(zip(ns, s))
    cases = [(g * length, x * length) for g in (1.5, 3.0, 6.0) for x in (-1.0, 0.5, 3.2, 6.1, 11.0, 15.0)]
    total = -6.0e4 * force
    for g, x in cases:
        full = m.free_to_full(m.moving_convoy_force(path, [], [(0.0, g, total)], 0.0, comp, x, 0.1, 0))[0]
        lc = m.load_case()
        for i, n in enumerate(ns):
            lc.nodal_force(n, *full[6 * i:6 * i + 6])
    key = ("wx1", "wx2") if comp == 0 else ("wy1", "wy2")
    for g, x in cases:
        lc = m.load_case()
        for x1, x2, bar, reversed_ in segment_pieces(x, x + g, [(s[k], s[k + 1], *bars[k]) for k in range(4)]):
            x1, x2 = (1.0 - x2, 1.0 - x1) if reversed_ else (x1, x2)
            lc.bar_linear(bar, x1=x1, x2=x2, **{key[0]: total / g, key[1]: total / g})
    r = m.solve()
    n = len(cases)
    got = np.array([[r.node_disp(nd, d, case=k) for nd in ns for d in DOFS] for k in range(n)])
    want = np.array([[r.node_disp(nd, d, case=n + k) for nd in ns for d in DOFS] for k in range(n)])
    assert np.abs(got - want).max() <= 1e-8 * np.abs(want).max()


def offset_deck(length, x0, turn):
    """Three 10 m bars with a hinged origin and a rigid zone along it, one hung below and drawn against the path,
    one with a sloping zone at its origin and a level one at its extremity; all supports turned with the deck.
    The deck is laid from (x0, x0 / 2) at angle `turn` in plan, in metres per length unit `length`."""
    c, s = math.cos(turn), math.sin(turn)

    def at(x, y, z):
        return ((x0 + c * x - s * y) * length, (x0 / 2 + s * x + c * y) * length, z * length)

    def arm(x, y, z):
        return tuple((c * x - s * y, s * x + c * y, z)[i] * length for i in range(3))

    m = v.Model()
    mat = m.add_material(3.0e10 / length ** 2, nu=0.2)
    sec = m.add_section(sx=0.8 * length ** 2, ix=0.05 * length ** 4, iy=0.12 * length ** 4, iz=0.3 * length ** 4)
    ns = [m.add_node(*at(10.0 * i, 0.0, 0.0)) for i in range(4)]
    m.add_bar(ns[0], ns[1], sec, mat, ry_or=True, ecc_or=arm(0.5, 0.0, 0.0))
    m.add_bar(ns[2], ns[1], sec, mat, ecc_or=arm(0.0, 0.0, -0.4), ecc_ex=arm(0.0, 0.0, -0.4))
    m.add_bar(ns[2], ns[3], sec, mat, rz_ex=True, ecc_or=arm(0.5, 0.2, -0.3), ecc_ex=arm(-0.5, 0.0, 0.0))
    m.support(ns[0], "dx dy dz rx ry", rot_alpha=turn)
    m.support(ns[1], "dy dz", rot_alpha=turn)
    m.support(ns[2], "dy dz", rot_alpha=turn)
    m.support(ns[3], "dy dz rx ry", rot_alpha=turn + 0.3)
    return m, ns


def deck_rows(length, x0, turn, comp):
    """The convoy rows of offset_deck in its own frame (forces along the deck, across it and up; moments about
    them), in newton and newton metre, for a force axle along the deck's own direction `comp`."""
    m, ns = offset_deck(length, x0, turn)
    c, s = math.cos(turn), math.sin(turn)
    turned = np.array([[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]])
    direction = turned[:, comp]
    path = [(n, 10.0 * i * length) for i, n in enumerate(ns)]
    axles = [(0.0, -7.5e4), (3.1 * length, -5.0e4), (7.77 * length, -2.0e4)]
    out = 0.0
    # A force along a turned direction is the sum of its global components.
    for g in range(3):
        if direction[g] == 0.0:
            continue
        rows = np.array(m.free_to_full(m.moving_convoy_force(path, axles, [], 3.3 * length, g, -8.0 * length, 0.1,
                                                              140)))
        out = out + direction[g] * rows
    out = out.reshape(len(out), len(ns), 2, 3) @ turned
    out[:, :, 1, :] /= length
    return out


@pytest.mark.parametrize("comp", [0, 1, 2])
def test_convoy_rows_on_offset_bars_hold_whatever_the_units_place_and_bearing(comp):
    base = deck_rows(1.0, 0.0, 0.0, comp)
    scale = np.abs(base).max()
    for length, x0, turn, tol in [(1.0e3, 0.0, 0.0, 1e-13), (1.0, 2.0e5, 0.0, 1e-10), (1.0, 0.0, 0.7, 1e-13),
                                  (1.0e3, -3.0e3, 2.5, 1e-12)]:
        assert np.abs(deck_rows(length, x0, turn, comp) - base).max() <= tol * scale, (length, x0, turn)


def test_the_mid_span_of_a_two_bar_span_follows_the_closed_form():
    ei, span, p = 3.0e10 * 0.0528, 10.0, -1.0e4
    m = v.Model("plane")
    mat = m.add_material(3.0e10, rho=2500.0)
    s = m.add_section(sx=1.0, ix=0.1, iy=0.05, iz=0.0528)
    ns = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(3)]
    for a, b in zip(ns, ns[1:]):
        m.add_bar(a, b, s, mat)
    m.support(ns[0], "dx dy")
    m.support(ns[2], "dy")
    places = [0.5, 1.25, 2.5, 4.0, 5.0, 6.5, 8.75]
    path = [(n, 5.0 * i) for i, n in enumerate(ns)]
    for x in places:
        full = m.free_to_full(m.moving_convoy_force(path, [(0.0, p)], [], 0.0, 1, x, 0.1, 0))[0]
        lc = m.load_case()
        for i, n in enumerate(ns):
            lc.nodal_force(n, *full[6 * i:6 * i + 6])
    r = m.solve()
    for k, x in enumerate(places):
        a = min(x, span - x)
        assert r.node_disp(ns[1], "dy", case=k) == pytest.approx(p * a * (3 * span ** 2 - 4 * a * a) / (48 * ei),
                                                                  rel=1e-9), x


SEGMENTS = [(3.0, -2.0e4), (6.0, -6.0e4), (12.0, -1.2e5)]   # (length, total load)


def segment_pieces(a, b, stretches):
    """The parts of [a, b] on each stretch (s0, s1, *what): (x1, x2, what) in fractions of the stretch."""
    out = []
    for s0, s1, *what in stretches:
        lo, hi = max(a, s0), min(b, s1)
        if hi > lo:
            out.append(((lo - s0) / (s1 - s0), (hi - s0) / (s1 - s0), *what))
    return out


@pytest.mark.parametrize("comp", [1, 2])
def test_a_static_segment_gives_the_direct_solve_of_its_load_on_the_bars(comp):
    """A segment inside a bar, across nodes, over a hinge, a bar hung below its nodes and drawn against the path,
    over rigid zones along a bar, and partly off the deck: the solve of its rows equals that of the deck drawn
    with its rigid zones as stiff bars and the segment as partial uniform loads on the bars under it."""
    m, ns, on, _ = deck(False)
    d, dns, don, pieces = deck(True)
    path = [(n, 10.0 * i) for i, n in enumerate(ns)]
    w = ("wy1", "wz1")[comp - 1], ("wy2", "wz2")[comp - 1]
    stretches = [(0.0, 10.0, *on[0]), (10.0, 20.0, *on[1])] + [(a, b, bar, False) for bar, a, b in pieces]
    cases = [(length, total, x) for length, total in SEGMENTS
             for x in (-0.5 * length, 0.3, 4.2, 8.5, 13.0, 19.1, 20.1, 24.0, 29.6, 30.0 - 0.5 * length)]
    for length, total, x in cases:
        full = m.free_to_full(m.moving_convoy_force(path, [], [(0.0, length, total)], 0.0, comp, x, 0.1, 0))[0]
        lc = m.load_case()
        for i, n in enumerate(ns):
            lc.nodal_force(n, *full[6 * i:6 * i + 6])
        lc = d.load_case()
        for x1, x2, bar, reversed_ in segment_pieces(x, x + length, stretches):
            x1, x2 = (1.0 - x2, 1.0 - x1) if reversed_ else (x1, x2)
            lc.bar_linear(bar, x1=x1, x2=x2, **{w[0]: total / length, w[1]: total / length})
    via_rows, direct = m.solve(), d.solve()
    got = np.array([[via_rows.node_disp(n, dof, case=k) for n in ns for dof in DOFS] for k in range(len(cases))])
    want = np.array([[direct.node_disp(n, dof, case=k) for n in dns[:4] for dof in DOFS] for k in range(len(cases))])
    # The stiff bars drawn for the rigid zones bend a little (1e-5 of the deck's flexibility): some 1e-6 apart.
    scale = np.abs(want).max()
    for k, case in enumerate(cases):
        assert np.abs(got[k] - want[k]).max() <= 3e-6 * scale, case


def hermite_loads(q, x1, x2, length):
    """Consistent end loads (F1, M1, F2, M2) of a uniform q on [x1, x2] (fractions) of a bar of `length`,
    integrated here from the cubic shape functions."""
    shapes = [[1, 0, -3, 2], [0, length, -2 * length, length], [0, 0, 3, -2], [0, 0, -length, length]]
    out = []
    for c in shapes:
        antiderivative = np.polynomial.polynomial.polyint(c)
        out.append(q * length * (np.polynomial.polynomial.polyval(x2, antiderivative)
                                 - np.polynomial.polynomial.polyval(x1, antiderivative)))
    return out


@pytest.mark.parametrize("bar_length", [2.5, 5.0, 10.0])
def test_segment_rows_carry_the_whole_load_and_its_moment(bar_length):
    """A 30 m plane deck on springs (every node free across it): at every place a segment of 3, 6 or 12 m puts
    on the nodes its resultant and its moment about the origin, each bar its own consistent end loads."""
    n = round(30.0 / bar_length)
    m = v.Model("plane")
    steel = m.add_material(2.1e11, rho=7850.0)
    girder = m.add_section(sx=0.05, ix=2.0e-4, iy=4.0e-4, iz=8.0e-3)
    ns = [m.add_node(bar_length * i, 0.0, 0.0) for i in range(n + 1)]
    for a, b in zip(ns, ns[1:]):
        m.add_bar(a, b, girder, steel)
    m.support(ns[0], "dx")
    for end in (ns[0], ns[-1]):
        m.elastic_support(end, ky=1e9)
    path = [(nd, bar_length * i) for i, nd in enumerate(ns)]
    for length, total in SEGMENTS:
        starts = np.arange(-length - 0.75, 30.75, 0.75)
        rows = np.array(m.free_to_full(m.moving_convoy_force(path, [], [(0.0, length, total)], 0.75, 1, starts[0],
                                                             1.0, len(starts) - 1)))
        fy, mz = rows[:, 1::6], rows[:, 5::6]
        for k, x in enumerate(starts):
            a, b = max(x, 0.0), min(x + length, 30.0)
            q = total / length
            on = q * max(b - a, 0.0)
            assert fy[k].sum() == pytest.approx(on, rel=1e-12, abs=1e-9 * abs(total)), (length, x)
            about_origin = (np.array(path)[:, 1] * fy[k]).sum() + mz[k].sum()
            assert about_origin == pytest.approx(q * max(b * b - a * a, 0.0) / 2.0 if b > a else 0.0, rel=1e-11,
                                                 abs=1e-9 * abs(total) * 30.0), (length, x)
            own = np.zeros((n + 1, 2))
            for x1, x2, g in segment_pieces(x, x + length, [(bar_length * i, bar_length * (i + 1), i)
                                                             for i in range(n)]):
                f1, m1, f2, m2 = hermite_loads(q, x1, x2, bar_length)
                own[g] += (f1, m1)
                own[g + 1] += (f2, m2)
            assert np.allclose(fy[k], own[:, 0], rtol=0, atol=1e-12 * abs(total)), (length, x)
            assert np.allclose(mz[k], own[:, 1], rtol=0, atol=1e-12 * abs(total) * 30.0), (length, x)
        # A segment of moment is shared between the two nodes of each stretch by the distances: its resultant
        # and its centre kept.
        moments = np.array(m.free_to_full(m.moving_convoy_force(path, [], [(0.0, length, total)], 0.75, 5,
                                                                starts[0], 1.0, len(starts) - 1)))[:, 5::6]
        for k, x in enumerate(starts):
            a, b = max(x, 0.0), min(x + length, 30.0)
            on = total / length * max(b - a, 0.0)
            assert moments[k].sum() == pytest.approx(on, rel=1e-12, abs=1e-9 * abs(total)), (length, x)
            assert (np.array(path)[:, 1] * moments[k]).sum() == pytest.approx(on * (a + b) / 2, rel=1e-11,
                                                                              abs=1e-9 * abs(total)), (length, x)


def simply_supported_deflection(x, span, a1, a2, q, ei):
    """Deflection at x of a simply supported span under q on [a1, a2]: the point load's closed form
    P b x (L^2 - b^2 - x^2) / (6 E I L) integrated over the loaded length (cubic in the load's place on each side
    of x, so three Gauss points are exact)."""
    def point(a):
        near, far = (span - a, x) if a > x else (a, span - x)
        return near * far * (span ** 2 - near ** 2 - far ** 2) / (6 * span)
    gx, gw = np.polynomial.legendre.leggauss(3)
    total = 0.0
    for lo, hi in ((a1, min(a2, x)), (max(a1, x), a2)):
        if hi > lo:
            total += sum(w * 0.5 * (hi - lo) * point(lo + 0.5 * (hi - lo) * (g + 1)) for g, w in zip(gx, gw))
    return q * total / ei


@pytest.mark.parametrize("length, force, turn, backwards, released", [
    (1.0, 1.0, 0.0, False, False), (1.0, 1.0e-3, 0.7, True, False), (1.0e3, 1.0, 2.3, False, True),
    (1.0, 1.0, -1.2, True, True)], ids=["N m", "kN m turned, path drawn back", "N mm turned, ends released",
                                         "N m turned, path drawn back, ends released"])
def test_segments_on_a_span_cut_unequally_give_the_closed_form_deflections(length, force, turn, backwards, released):
    """A 24 m IPE 600 span cut at 5, 11 and 13.5 m, turned in plan and far from the origin, its path listed from
    either end, its end rotations held by the supports or released on the bars: segments of 3, 6 and 12 m at
    places inside a bar, across nodes and partly off the span give the deflections of the continuous beam."""
    span, ei = 24.0, 2.1e11 * 9.212e-4
    cuts = [0.0, 5.0, 11.0, 13.5, 24.0]
    m = v.Model()
    steel = m.add_material(2.1e11 * force / length ** 2, nu=0.3, rho=7850.0 * force / length ** 4)
    ipe = m.add_section(sx=1.56e-2 * length ** 2, ix=1.65e-6 * length ** 4, iy=9.212e-4 * length ** 4,
                        iz=3.387e-5 * length ** 4)
    axis = np.array([math.cos(turn), math.sin(turn), 0.0])
    ns = [m.add_node(*((np.array([2.0e4, -3.0e3, 120.0]) + x * axis) * length)) for x in cuts]
    for i, (a, b) in enumerate(zip(ns, ns[1:])):
        m.add_bar(a, b, ipe, steel, ry_or=released and i == 0, ry_ex=released and i == len(cuts) - 2)
    held = " ry" if released else ""
    m.support(ns[0], "dx dy dz rx rz" + held, rot_alpha=turn)
    m.support(ns[-1], "dy dz rx rz" + held, rot_alpha=turn)
    for n in ns[1:-1]:
        m.support(n, "dy rx rz", rot_alpha=turn)
    path = [(n, (span - x if backwards else x) * length) for n, x in zip(ns, cuts)]
    if backwards:
        path.reverse()
    cases = [(g, x) for g in (3.0, 6.0, 12.0) for x in (-2.0, 0.7, 5.3, 9.9, 15.0, 21.5)]
    for g, x in cases:
        full = m.free_to_full(m.moving_convoy_force(path, [], [(0.0, g * length, -6.0e4 * force)], 0.0, 2,
                                                    x * length, 0.1, 0))[0]
        lc = m.load_case()
        for i, n in enumerate(ns):
            lc.nodal_force(n, *full[6 * i:6 * i + 6])
    r = m.solve()
    for k, (g, x) in enumerate(cases):
        a1, a2 = max(x, 0.0), min(x + g, span)
        if backwards:
            a1, a2 = span - a2, span - a1
        want = [simply_supported_deflection(c, span, a1, a2, -6.0e4 / g, ei) for c in cuts[1:-1]]
        got = [r.node_disp(n, "dz", case=k) / length for n in ns[1:-1]]
        assert got == pytest.approx(want, rel=1e-9, abs=1e-12), (g, x)


def test_a_two_span_deck_under_axles_and_a_segment_reads_the_same_at_any_cut():
    """Two 25 m spans of a steel girder, two axles 1.5 m apart and a 6 m segment 4 m behind them at three places:
    the mid-span deflection and the pier rotation of the solved rows are those of 4, 8, 16 and 32 bars per span
    alike (consistent loads give the exact nodal response of a prismatic beam)."""
    axles, segments = [(0.0, -1.5e5), (1.5, -1.5e5)], [(-10.0, 6.0, -1.8e5)]
    reads = []
    for per_span in (4, 8, 16, 32):
        m = v.Model("plane")
        steel = m.add_material(2.1e11, rho=7850.0)
        girder = m.add_section(sx=0.06, ix=3.0e-4, iy=5.0e-4, iz=2.4e-2)
        ns = [m.add_node(50.0 * i / (2 * per_span), 0.0, 0.0) for i in range(2 * per_span + 1)]
        for a, b in zip(ns, ns[1:]):
            m.add_bar(a, b, girder, steel)
        m.support(ns[0], "dx dy")
        m.support(ns[per_span], "dy")
        m.support(ns[-1], "dy")
        path = [(nd, 50.0 * i / (2 * per_span)) for i, nd in enumerate(ns)]
        full = m.free_to_full(m.moving_convoy_force(path, axles, segments, 9.25, 1, 11.0, 1.0, 2))
        for row in full:
            lc = m.load_case()
            for i, nd in enumerate(ns):
                lc.nodal_force(nd, *row[6 * i:6 * i + 6])
        r = m.solve()
        reads.append([(r.node_disp(ns[per_span // 2], "dy", case=k), r.node_disp(ns[per_span], "rz", case=k))
                      for k in range(3)])
    reads = np.array(reads)
    assert np.all(np.abs(reads - reads[-1]).max(axis=(0, 1)) <= 1e-9 * np.abs(reads[-1]).max(axis=0))


def test_a_path_must_run_along_bars():
    m, ns, on, _ = deck(False)
    far = m.add_node(40.0, 0.0, 0.0)
    m.support(far, "dx dy dz rx ry rz")
    s = m.add_section(sx=0.8, ix=0.05, iy=0.12, iz=0.3)
    mat = m.add_material(3.0e10, nu=0.2, rho=2500.0)
    twin = m.add_bar(ns[0], ns[1], s, mat)
    pre = "moving convoy force failed: assembly error: unsupported: moving_convoy_force_history: "
    with pytest.raises(ValueError) as e:
        m.moving_convoy_force([(ns[3], 0.0), (far, 10.0)], [(0.0, -1.0)], [], 1.0, 2, 0.0, 0.1, 2)
    no_bar = (f"no bar joins path nodes {ns[3]} and {far}: an axle or a segment between them has no bar to stand "
              "on; list the deck's nodes one after the other along its bars")
    assert str(e.value) == pre + no_bar
    # A loaded segment stands on the bars as an axle does.
    with pytest.raises(ValueError) as e:
        m.moving_convoy_force([(ns[3], 0.0), (far, 10.0)], [], [(0.0, 5.0, -1.0)], 1.0, 2, 0.0, 0.1, 2)
    assert str(e.value) == pre + no_bar
    with pytest.raises(ValueError) as e:
        m.moving_convoy_force([(ns[0], 0.0), (ns[1], 10.0)], [(0.0, -1.0)], [], 1.0, 2, 0.0, 0.1, 2)
    assert str(e.value).startswith(pre + f"bars {on[0][0]} and {twin} both join path nodes {ns[0]} and {ns[1]}")
    # With a moment the stations alone are read.
    assert len(m.moving_convoy_force([(ns[3], 0.0), (far, 10.0)], [(0.0, -1.0)], [(0.0, 5.0, -1.0)], 1.0, 4, 0.0,
                                     0.1, 2)) == 3


# A 25 m railway span (E I = 1.05e11 N m2, 12.5 t/m of concrete, 10 t/m of ballast as nodal masses) under
# HSLM-A1 at its resonance speed 18 f1, Rayleigh damping with 1 % at f1.
E, I, A, RHO, BALLAST, SPAN, BETA = 3.5e10, 3.0, 5.0, 2500.0, 1.0e4, 25.0, 2e-4
MBAR = RHO * A + BALLAST


def omega(n):
    return (n * math.pi / SPAN) ** 2 * math.sqrt(E * I / MBAR)


ALPHA = 2 * omega(1) * (0.01 - BETA * omega(1) / 2)
SPEED = 18.0 * omega(1) / (2 * math.pi)


def hslm():
    axles, _ = v.hslm_a(1)
    axles = [(o, -p * 1e3) for o, p in axles]
    train = max(o for o, _ in axles)
    return axles, train, (train + SPAN) / SPEED


def modal_peak(modes=9, h=2.5e-4):
    """Peak mid-span acceleration of the continuous beam: sine modes, each integrated exactly under its modal
    force read every h and taken linear between. Each mode's mass carries the rotary inertia rho I of the section
    as the bars' consistent mass does (it lowers f1 by 0.26 % and the resonant peak by 1.6 %)."""
    axles, train, duration = hslm()
    n = np.arange(1, modes + 1)
    k = n * np.pi / SPAN
    modal_mass = MBAR + RHO * I * k * k
    w = k * k * np.sqrt(E * I / modal_mass)
    z = ALPHA / (2 * w) + BETA * w / 2
    steps = int(math.ceil(duration / h))
    x = np.array([o for o, _ in axles])[None, :] + (-train + SPEED * h * np.arange(steps + 1))[:, None]
    load = np.where((x >= 0) & (x <= SPAN), np.array([p for _, p in axles])[None, :], 0.0)
    f = np.einsum("ta,tan->tn", load, np.sin(np.pi * np.clip(x, 0, SPAN)[:, :, None] * n / SPAN)) / (modal_mass * SPAN / 2)
    step, b0, b1 = [], [], []
    for wk, zk in zip(w, z):
        aug = np.zeros((4, 4))
        aug[:2, :2] = [[0.0, 1.0], [-wk * wk, -2 * zk * wk]]
        aug[1, 2] = 1.0
        aug[2, 3] = 1.0 / h
        e = sl.expm(aug * h)
        step.append(e[:2, :2])
        b0.append(e[:2, 2] - e[:2, 3])
        b1.append(e[:2, 3])
    step, b0, b1 = np.array(step), np.array(b0), np.array(b1)
    q, qd, mid, peak = np.zeros(modes), np.zeros(modes), np.sin(n * np.pi / 2), 0.0
    for k in range(steps):
        q, qd = (step[:, 0, 0] * q + step[:, 0, 1] * qd + b0[:, 0] * f[k] + b1[:, 0] * f[k + 1],
                 step[:, 1, 0] * q + step[:, 1, 1] * qd + b0[:, 1] * f[k] + b1[:, 1] * f[k + 1])
        peak = max(peak, abs((f[k + 1] - 2 * z * w * qd - w * w * q) @ mid))
    return peak


def fe_peak(bars, dt=1e-3):
    axles, train, duration = hslm()
    m = v.Model("plane")
    mat = m.add_material(E, rho=RHO)
    s = m.add_section(sx=A, ix=1.0, iy=1.0, iz=I)
    ns = [m.add_node(SPAN * i / bars, 0.0, 0.0) for i in range(bars + 1)]
    for a, b in zip(ns, ns[1:]):
        m.add_bar(a, b, s, mat)
    m.support(ns[0], "dx dy")
    m.support(ns[-1], "dy")
    h = SPAN / bars
    ballast = [(n, [BALLAST * h * (0.5 if i in (0, bars) else 1.0)] * 2 + [0.0] * 4) for i, n in enumerate(ns)]
    steps = int(round(duration / dt))
    dt = duration / steps
    force = m.moving_convoy_force([(n, h * i) for i, n in enumerate(ns)], axles, [], SPEED, 1, -train, dt, steps)
    _, _, acc, _ = m.time_history(dt, force, rayleigh=(ALPHA, BETA), nodal_masses=ballast)
    return max(abs(row[6 * (bars // 2) + 1]) for row in m.free_to_full(acc))


def test_resonant_acceleration_of_a_railway_span_does_not_need_a_fine_mesh():
    oracle = modal_peak()
    assert modal_peak(modes=5) == pytest.approx(oracle, rel=2e-3)  # the oracle has converged in its modes
    four, twenty = fe_peak(4), fe_peak(20)
    # Shared between the two nodes of a bar, the axles gave 4.27 at 4 bars and 4.41 at 20.
    assert four == pytest.approx(oracle, rel=0.005)
    assert twenty == pytest.approx(oracle, rel=0.005)


def two_bar_span(points):
    """A steel girder (HEB 600: A = 2.7e-2 m2, I = 1.71e-3 m4) on the polyline `points`, simply supported."""
    m = v.Model()
    mat = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    s = m.add_section(sx=2.7e-2, ix=6.7e-6, iy=1.35e-4, iz=1.71e-3)
    ns = [m.add_node(*p) for p in points]
    for a, b in zip(ns, ns[1:]):
        m.add_bar(a, b, s, mat)
    m.support(ns[0], "dx dy dz rx")
    m.support(ns[-1], "dy dz")
    return m, ns


CONVOY_FAILED = "moving convoy force failed: assembly error: unsupported: moving_convoy_force_history: "


@pytest.mark.parametrize("stations, pair", [
    ([0.0, 10.0, 20.0], 0),          # stations of 10 m on bars of 5 m
    ([0.0, 5.0, 10.05], 1),          # one step 1 % long
    ([100.0, 104.95, 110.0], 0),     # 1 % short, the path starting at s = 100
])
def test_stations_that_are_not_the_lengths_of_their_bars_are_refused(stations, pair):
    m, ns = two_bar_span([(0.0, 0.0, 0.0), (5.0, 0.0, 0.0), (10.0, 0.0, 0.0)])
    path = list(zip(ns, stations))
    step = stations[pair + 1] - stations[pair]
    shown = [repr(x).removesuffix(".0") for x in (stations[pair], stations[pair + 1], step)]
    text = (f"path stations {pair} and {pair + 1} (nodes {ns[pair]} and {ns[pair + 1]}, s = {shown[0]} and "
            f"{shown[1]}) step {shown[2]} along a deck 5 long between their nodes: a station is the length along "
            "the deck, so every axle would stand where it is not; give the stations the lengths of the bars between "
            "them (within 0.1 %)")
    with pytest.raises(ValueError) as e:
        m.moving_convoy_force(path, [(0.0, -1.0e5)], [], 10.0, 2, 0.0, 0.01, 10)
    assert str(e.value) == CONVOY_FAILED + text
    with pytest.raises(ValueError) as e:
        m.hslm_resonance_sweep(path, [(0.0, -1.0e5)], [], 2, 0, [20.0])
    assert str(e.value) == "HSLM resonance sweep failed: assembly error: unsupported: moving_convoy_force_history: " + text


def test_stations_along_the_arc_of_a_curved_deck_drawn_in_chords_are_accepted():
    """A deck curved in plan on a radius of 60 m, drawn in chords of 8 degrees
    (the arc 0.08 % longer than its chord) with stations rounded to the
    millimetre along the arc: accepted, and an axle at mid-chord loads both
    ends of its bar half and half as it stands at mid-bar."""
    radius, step = 60.0, math.radians(8.0)
    points = [(radius * math.sin(k * step), radius * (1.0 - math.cos(k * step)), 0.0) for k in range(4)]
    m, ns = two_bar_span(points)
    arc = [round(radius * step * k, 3) for k in range(4)]
    rows = m.moving_convoy_force(list(zip(ns, arc)), [(0.0, -1.0e5)], [], 0.0, 2, 0.5 * (arc[1] + arc[2]), 0.1, 0)
    lc = m.load_case()
    for i, n in enumerate(ns):
        lc.nodal_force(n, *m.free_to_full(rows)[0][6 * i:6 * i + 6])
    m.load_case().bar_concentrated(2, 0.5, fz=-1.0e5)
    r = m.solve()
    for n in ns:
        assert r.node_disp(n, "dz", 0) == pytest.approx(r.node_disp(n, "dz", 1), rel=1e-9, abs=1e-15)


@pytest.mark.parametrize("unit", [1.0, 1e3])
@pytest.mark.parametrize("backwards", [False, True])
@pytest.mark.parametrize("steps, taken", [
    ((5.0, 5.0), True),            # node to node
    ((4.0, 5.0), True),            # the first bar's flexible part, between offsets of 0.4 m and 0.6 m
    ((4.5, 5.0), False),           # neither
    ((5.0, 5.0 * 1.0015), False),  # 0.15 % long on the plain bar
    ((4.0 * 1.0008, 5.0), True),   # rounded within 0.1 %
])
def test_stations_are_held_to_the_bars_in_any_unit_and_either_drawing(unit, backwards, steps, taken):
    """The girder of two 5 m bars, the first with rigid offsets at both ends,
    drawn in m or mm and with its bars running either way."""
    m = v.Model()
    mat = m.add_material(2.1e11 / unit ** 2, nu=0.3)
    s = m.add_section(sx=2.7e-2 * unit ** 2, ix=6.7e-6 * unit ** 4, iy=1.35e-4 * unit ** 4, iz=1.71e-3 * unit ** 4)
    ns = [m.add_node(x * unit, 0.0, 0.0) for x in (0.0, 5.0, 10.0)]
    sign = -1.0 if backwards else 1.0
    ends = [(ns[0], ns[1]), (ns[1], ns[2])]
    if backwards:
        ends = [(b, a) for a, b in ends]
    m.add_bar(*ends[0], s, mat, ecc_or=(sign * (0.6 if backwards else 0.4) * unit, 0.0, 0.0),
              ecc_ex=(-sign * (0.4 if backwards else 0.6) * unit, 0.0, 0.0))
    m.add_bar(*ends[1], s, mat)
    m.support(ns[0], "dx dy dz rx")
    m.support(ns[-1], "dy dz")
    path = list(zip(ns, (0.0, steps[0] * unit, (steps[0] + steps[1]) * unit)))
    call = lambda: m.moving_convoy_force(path, [(0.0, -1.0e5)], [], 10.0 * unit, 2, 0.0, 0.01, 5)
    if taken:
        assert len(call()) == 6
    else:
        with pytest.raises(ValueError, match="^moving convoy force failed: .* path stations "):
            call()
