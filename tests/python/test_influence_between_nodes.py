"""Influence lines between load nodes against an own plane frame that solves
the unit load where it stands: a hinge inside a continuous beam, a span drawn
right to left, the girder of a portal (its axial force too) and kN units.
Ordinates anywhere, the point-load and uniform-load extremes and a tandem."""
import numpy as np
import pytest
from scipy.integrate import quad
from scipy.optimize import brentq, minimize_scalar

import vantelorix as vx
from oracle_plane_line import Frame

E, A, I = 35e9, 0.5, 0.04
SPANS = [8.0, 12.0, 10.0]


def girder(per, flip=(), hinge=None, portal=False, units=1.0):
    xs = [0.0]
    for L in SPANS:
        xs += list(xs[-1] + L * np.arange(1, per + 1) / per)
    xs = np.array(xs)
    m = vx.Model("plane")
    ids = [m.add_node(float(x), 0.0, 0.0) for x in xs]
    mat, sec = m.add_material(E=E * units), m.add_section(sx=A, iz=I)
    nodes, own, bars = [(x, 0.0) for x in xs], [], []
    for i in range(len(xs) - 1):
        r2 = hinge == i  # the right end released
        if i in flip:
            bars.append(m.add_bar(ids[i + 1], ids[i], sec, mat, rz_or=r2))
            own.append((i + 1, i, r2, False))
        else:
            bars.append(m.add_bar(ids[i], ids[i + 1], sec, mat, rz_ex=r2))
            own.append((i, i + 1, False, r2))
    sup = [per * k for k in range(len(SPANS) + 1)]
    held = {s: [1] for s in sup}
    if portal:  # columns 5 m high, clamped at their feet, under the girder's ends
        for s in (sup[0], sup[-1]):
            foot = m.add_node(float(xs[s]), -5.0, 0.0)
            nodes.append((xs[s], -5.0))
            m.add_bar(foot, ids[s], sec, mat)
            own.append((len(nodes) - 1, s, False, False))
            m.support(foot, "dx dy rz")
            held[len(nodes) - 1] = [0, 1, 2]
            del held[s]
    else:
        held[sup[0]] = [0, 1]
    for s in sup:
        if s in held:
            m.support(ids[s], "dx dy" if held[s] == [0, 1] else "dy")
    return m, ids, bars, xs, Frame(nodes, own, held, E * units, A, I)


CASES = {  # name: (girder arguments, effect, bar index, xi)
    "hinged bar Mz": (dict(per=2, hinge=2), "Mz", 2, 0.25),
    "beyond the hinge Mz": (dict(per=2, hinge=2), "Mz", 3, 0.9),
    "hinged bar Ty": (dict(per=2, hinge=2), "Ty", 2, 0.9),
    "right to left Mz": (dict(per=2, flip=(2, 3)), "Mz", 2, 0.1),
    "right to left Ty": (dict(per=2, flip=(2, 3)), "Ty", 3, 0.25),
    "portal N": (dict(per=1, portal=True), "N", 1, 0.25),
    "portal Mz": (dict(per=2, portal=True), "Mz", 2, 0.5),
    "kN deflection": (dict(per=2, units=1e-3), "dy", 3, None),
}


@pytest.mark.parametrize("case", list(CASES))
def test_the_line_between_nodes_is_the_own_frames(case):
    kw, effect, b, xi = CASES[case]
    m, ids, bars, xs, own = girder(**kw)
    if effect == "dy":
        il = m.influence_line("displacement", ids, load_comp=1, node=ids[b], comp=1)
    else:
        il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[b], xi=xi, force_comp=effect)
    comp = {"N": 0, "Ty": 1, "Mz": 2}.get(effect)

    def f(x):
        if x < xs[0] or x > xs[-1]:
            return 0.0
        i = min(int(np.searchsorted(xs, x, side="right")) - 1, len(xs) - 2)
        n1, n2 = own.bars[i][:2]
        t = float(np.clip((x - xs[n1]) / (xs[n2] - xs[n1]), 0.0, 1.0))
        if comp is None:
            return own.solve(load=(i, t))[0][3 * b + 1]
        return own.solve(load=(i, t), section=(b, xi))[1][comp]

    v, x = np.asarray(il.values), np.asarray(il.x)
    scale = np.abs(v).max()
    # Ordinates inside every bar, away from the section's jump.
    q = np.linspace(xs[0], xs[-1], 601)[1:-1]
    got, want = np.array([il.il_at(float(p)) for p in q]), np.array([f(p) for p in q])
    if effect == "Ty":
        sx = x[il.section_points[0]]
        got, want = got[np.abs(q - sx) > 1e-9], want[np.abs(q - sx) > 1e-9]
    np.testing.assert_allclose(got, want, rtol=0, atol=1e-10 * scale)
    # Extremes searched on the own frame: a grid, then refined between kinks.
    kinks = np.unique(np.concatenate((xs, x[il.section_points])))

    def search(g, lo_hi_list):
        best = [-np.inf, np.inf]
        for lo, hi in lo_hi_list:
            for p in np.linspace(lo, hi, 41):
                best = [max(best[0], g(p)), min(best[1], g(p))]
            for s in (1, -1):
                r = minimize_scalar(lambda p: -s * g(p), bounds=(lo, hi), method="bounded",
                                    options={"xatol": 1e-10})
                best[0 if s > 0 else 1] = (max if s > 0 else min)(best[0 if s > 0 else 1], g(r.x))
        return best

    g1 = f
    pieces = [(a + 1e-12, c - 1e-12) for a, c in zip(kinks[:-1], kinks[1:])]
    hi, lo = search(g1, pieces)
    hi, lo = max(hi, v.max()), min(lo, v.min())
    assert il.point_load_extreme(1.0) == pytest.approx((max(hi, 0.0), min(lo, 0.0)), abs=1e-9 * scale)
    # The areas of each sign: the own line integrated between its kinks and its roots.
    pos = neg = 0.0
    for a, c in pieces:
        p = np.linspace(a, c, 201)
        gp = np.array([g1(t) for t in p])
        cuts = [a] + [brentq(g1, p[k], p[k + 1]) for k in range(200) if gp[k] * gp[k + 1] < 0] + [c]
        for u, w in zip(cuts[:-1], cuts[1:]):
            area = quad(g1, u, w, epsabs=1e-14 * scale)[0]
            pos, neg = pos + max(area, 0.0), neg + min(area, 0.0)
    assert il.udl_extreme(1.0) == pytest.approx((pos, neg), abs=1e-8 * scale * xs[-1])
    # A tandem of two axles 1.2 m apart.
    g2 = lambda r: g1(r) + g1(r + 1.2)
    rk = np.unique(np.concatenate((kinks, kinks - 1.2)))
    th, tl = search(g2, [(a + 1e-12, c - 1e-12) for a, c in zip(rk[:-1], rk[1:])])
    if effect == "Ty":  # an axle on either side of the jump
        for k in il.section_points:
            for o in (0.0, 1.2):
                other = g1(x[k] - o + 1.2) if o == 0.0 else g1(x[k] - 1.2)
                th, tl = max(th, v[k] + other), min(tl, v[k] + other)
    assert il.moving_load_extreme([(0.0, 1.0), (1.2, 1.0)]) == pytest.approx((max(th, 0.0), min(tl, 0.0)),
                                                                               abs=1e-9 * scale)
