"""Tendons on bars with rigid end offsets: the profile runs over the bar's
flexible part and its anchors act at the bar ends, so a tendon is
self-equilibrated and carries Mz = P e about the bar's own axis at one, both
or no offset ends and on a bar hung below its nodes, in plane and spatial
models (there also along a direction out of local y), through every way a
tendon is tensioned; and a three-span girder
whose pier diaphragms are rigid offsets matches the same girder with the
diaphragms drawn as stiff bars and a force-method solution of its own."""
import math

import numpy as np
import pytest

import vantelorix as v

P = 30.0e6
E, A, IZ = 3.5e10, 6.0, 4.0
PROFILE = (0.1, -0.5, 0.2)  # e at the flexible part's start, middle and end, along local +y


def parabola(e0, em, e1, xi):
    return e0 * (1 - xi) * (1 - 2 * xi) + 4 * em * xi * (1 - xi) + e1 * xi * (2 * xi - 1)


def tension_plain(tl, t):
    tl.prestress(t)


def tension_losses(tl, t):
    tl.prestress_losses(t, mu=0.18, alpha=0.1, k=0.002, s=5.0, delta=0.006, ep=1.95e11, ap=0.02)


def tension_strand(tl, t):
    tl.prestress_losses(t, pretension="lineaire", l_bt=1.5, origin_transfer=True, extremity_transfer=True,
                        ep=1.95e11, ap=0.02)


OFFSETS = {
    "none": (None, None),
    "origin": ((1.0, 0.0, 0.0), None),
    "extremity": (None, (-1.0, 0.0, 0.0)),
    "both": ((1.0, 0.0, 0.0), (-1.0, 0.0, 0.0)),
    "hung below": ((0.0, -0.6, 0.0), (0.0, -0.6, 0.0)),
    "below and along": ((0.8, -0.6, 0.0), (0.0, -0.6, 0.0)),
}


def simple_bar(option, beta, ecc_or, ecc_ex, tension, direction=None):
    m = v.Model(option)
    mat = m.add_material(E=E, nu=0.2)
    sec = m.add_section(sx=A, iz=IZ, iy=IZ, ix=1.0)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(20.0, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat, beta=beta, ecc_or=ecc_or, ecc_ex=ecc_ex)
    m.support(a, "dx dy" if option == "plane" else "dx dy dz rx")
    m.support(b, "dy" if option == "plane" else "dy dz")
    tl = v.Timeline()
    tl.activate([bar], [a, b])
    tension(tl, v.Tendon(bar, *PROFILE, P, direction=direction))
    tl.etat("tensioned")
    return m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results(), (a, b), bar


@pytest.mark.parametrize("offsets", list(OFFSETS))
@pytest.mark.parametrize("option, beta, direction", [("plane", 0.0, None), ("spatiale", 0.0, None),
                                                     ("spatiale", math.pi / 2, None), ("spatiale", 0.0, (0.0, 1.0)),
                                                     ("spatiale", 0.0, (0.6, -0.8))])
@pytest.mark.parametrize("tension", [tension_plain, tension_losses, tension_strand],
                         ids=["constant force", "loss chain", "pretensioned strand"])
def test_a_tendon_on_an_offset_bar_is_self_equilibrated(offsets, option, beta, direction, tension):
    r, nodes, bar = simple_bar(option, beta, *OFFSETS[offsets], tension, direction)
    cy, cz = direction or (1.0, 0.0)
    dofs = ("dx", "dy") if option == "plane" else ("dx", "dy", "dz", "rx", "ry", "rz")
    for d in dofs:
        total = sum(r.reaction(n, d, 0) for n in nodes)
        assert abs(total) <= 1e-9 * P, (d, total)
    if tension is tension_strand:
        return
    # The force left after the losses, which friction and draw-in make vary
    # along the bar: the bar carries it at the tendon's eccentricity there.
    for xi in (0.0, 0.25, 0.5, 0.8, 1.0):
        p = -r.bar_force_at(bar, "N", xi, 0)
        assert 0.5 * P < p <= P * (1 + 1e-12)
        got = r.bar_force_at(bar, "Mz", xi, 0)
        assert got == pytest.approx(cy * p * parabola(*PROFILE, xi), rel=1e-9, abs=1e-9 * P), (xi, got)
        if option == "spatiale":
            got = r.bar_force_at(bar, "My", xi, 0)
            assert got == pytest.approx(-cz * p * parabola(*PROFILE, xi), rel=1e-9, abs=1e-9 * P), (xi, got)


@pytest.mark.parametrize("ecc_or, ecc_ex, refused", [
    ((1.0, 0.0, 0.0), None, True),
    (None, (-1.0, 0.0, 0.0), True),
    ((0.0, -0.6, 0.0), (0.0, -0.6, 0.0), True),  # hung below: the anchors still turn about the nodes
    ((0.0, 0.0, 0.0), None, False),
    (None, None, False),
])
def test_a_load_case_refuses_tendon_loads_on_an_offset_bar(ecc_or, ecc_ex, refused):
    """The anchor forces a load case takes from the user go to the nodes; on
    an offset bar they would miss their moments about the nodes."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=E), m.add_section(sx=A, iz=IZ)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(20.0, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat, ecc_or=ecc_or, ecc_ex=ecc_ex)
    m.support(a, "dx dy")
    m.support(b, "dy")
    lc = m.load_case()
    t = v.Tendon(bar, *PROFILE, P)
    if refused:
        with pytest.raises(ValueError, match=rf"bar {bar}: add_tendon_loads refuses a bar with rigid offsets"):
            lc.add_tendon_loads(t, 19.0)
        assert m.solve().reaction(b, "dy", 0) == 0.0  # nothing was added
    else:
        lc.add_tendon_loads(t, 20.0)
        assert m.solve().reaction(b, "dy", 0) == pytest.approx(4 * P * t.sag() / 20.0, rel=1e-12)


# --- a three-span girder 40/55/40 m, pier diaphragms as 1 m rigid offsets ---

SPANS = (40.0, 55.0, 40.0)
ARM = 1.0
STIFF = 1.0e6


def girder_stations():
    """Node abscissae, three bars a span, and for each bar its flexible ends."""
    xs = [0.0]
    for s in SPANS:
        x0 = xs[-1]
        xs += [x0 + s / 3, x0 + 2 * s / 3, x0 + s]
    piers = (SPANS[0], SPANS[0] + SPANS[1])
    bars = []
    for i in range(len(xs) - 1):
        a, b = xs[i], xs[i + 1]
        bars.append((a, b, a + ARM if a in piers else a, b - ARM if b in piers else b))
    return xs, piers, bars


def bar_profile(i):
    return (0.1 * ((i % 3) - 1), -0.6 + 0.1 * (i % 2), 0.3 - 0.05 * i)


def girder(stiff_bars, route):
    """The girder with its diaphragms as offsets or as stiff bars, prestressed
    by one tendon a flexible bar, in a timeline or as a load case whose
    anchors are carried to the nodes through the offsets by hand; returns the
    reactions at the four supports and Mz at the ends and middle of every
    flexible bar."""
    xs, piers, bars = girder_stations()
    m = v.Model("plane")
    mat = m.add_material(E=E, nu=0.2)
    sec = m.add_section(sx=A, iz=IZ)
    rigid = m.add_section(sx=A * STIFF, iz=IZ * STIFF)
    node = {x: m.add_node(x, 0.0, 0.0) for x in xs}
    every, flexible, arms = [], [], []
    for a, b, fa, fb in bars:
        ecc_or = (fa - a, 0.0, 0.0) if fa != a else None
        ecc_ex = (fb - b, 0.0, 0.0) if fb != b else None
        if stiff_bars:
            for x in (fa, fb):
                if x not in node:
                    node[x] = m.add_node(x, 0.0, 0.0)
            if ecc_or:
                every.append(m.add_bar(node[a], node[fa], rigid, mat))
            flexible.append(m.add_bar(node[fa], node[fb], sec, mat))
            arms.append((node[fa], node[fb], None, None))
            if ecc_ex:
                every.append(m.add_bar(node[fb], node[b], rigid, mat))
        else:
            flexible.append(m.add_bar(node[a], node[b], sec, mat, ecc_or=ecc_or, ecc_ex=ecc_ex))
            arms.append((node[a], node[b], ecc_or, ecc_ex))
        every.append(flexible[-1])
    supports = [node[0.0], node[piers[0]], node[piers[1]], node[xs[-1]]]
    for k, n in enumerate(supports):
        m.support(n, "dy" if k else "dx dy")
    tendons = [v.Tendon(b, *bar_profile(i), P) for i, b in enumerate(flexible)]
    if route == "timeline":
        tl = v.Timeline()
        tl.activate(every, list(node.values()))
        for t in tendons:
            tl.prestress(t)
        tl.etat("tensioned")
        r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    else:
        pc = m.load_case("prestress")
        for t, n_bar, (a, b, fa, fb), (n1, n2, e1, e2) in zip(tendons, flexible, bars, arms):
            length = fb - fa  # the flexible part's
            pc.bar_uniform(n_bar, wy=t.balancing_udl(length), local=True)
            s0, s1 = t.anchor_tangents(length)
            m0, m1 = t.end_moments()
            f0, f1 = (P, P * s0), (-P, -P * s1)
            # the moment of each anchor force about its node: offset x force
            lever = lambda e, f: 0.0 if e is None else e[0] * f[1] - e[1] * f[0]
            pc.nodal_force(n1, fx=f0[0], fy=f0[1], mz=-m0 + lever(e1, f0))
            pc.nodal_force(n2, fx=f1[0], fy=f1[1], mz=m1 + lever(e2, f1))
        r = m.solve()
    reactions = np.array([r.reaction(n, "dy", 0) for n in supports])
    moments = np.array([[r.bar_force_at(b, "Mz", xi, 0) for xi in (0.0, 0.5, 1.0)] for b in flexible])
    return reactions, moments


def force_method():
    """Three simple spans made continuous by the moments X1, X2 at the piers:
    the tendons' own moment P e on every flexible part, the unit moments
    linear over their two spans, their work integrated over the flexible
    parts only (Simpson's rule, exact for the cubic products)."""
    xs, piers, bars = girder_stations()
    supports = (0.0, piers[0], piers[1], xs[-1])

    def unit(k, x):  # 1 at pier k, linear to 0 at the neighbouring supports
        lo, at, hi = supports[k], supports[k + 1], supports[k + 2]
        if lo <= x <= at:
            return (x - lo) / (at - lo)
        if at <= x <= hi:
            return (hi - x) / (hi - at)
        return 0.0

    flex = np.zeros((2, 2))
    rhs = np.zeros(2)
    for i, (a, b, fa, fb) in enumerate(bars):
        pts = (fa, 0.5 * (fa + fb), fb)
        w = np.array([1.0, 4.0, 1.0]) * (fb - fa) / 6.0
        m0 = np.array([P * parabola(*bar_profile(i), xi) for xi in (0.0, 0.5, 1.0)])
        mu = np.array([[unit(k, x) for x in pts] for k in range(2)])
        flex += (mu * w) @ mu.T
        rhs -= (mu * w) @ m0
    x = np.linalg.solve(flex, rhs)
    moments = np.array([[P * parabola(*bar_profile(i), xi) + sum(x[k] * unit(k, fa + xi * (fb - fa)) for k in range(2))
                         for xi in (0.0, 0.5, 1.0)] for i, (a, b, fa, fb) in enumerate(bars)])
    # The secondary moment is linear over each span, 0 at the abutments: a
    # span from A to B with end moments MA, MB (sagging positive) pushes A up
    # by (MB - MA) / l and B down as much.
    end_m = (0.0, x[0], x[1], 0.0)
    reactions = np.zeros(4)
    for k in range(3):
        shear = (end_m[k + 1] - end_m[k]) / (supports[k + 1] - supports[k])
        reactions[k] += shear
        reactions[k + 1] -= shear
    return reactions, moments


@pytest.fixture(scope="module")
def oracle():
    return force_method()


@pytest.mark.parametrize("route", ["timeline", "load case"])
def test_a_girder_on_offset_diaphragms_matches_stiff_bars_and_the_force_method(route, oracle):
    want_r, want_m = oracle
    scale_r, scale_m = np.abs(want_r).max(), P
    got_r, got_m = girder(False, route)
    stiff_r, stiff_m = girder(True, route)
    np.testing.assert_allclose(got_r, want_r, rtol=0, atol=1e-9 * scale_r)
    np.testing.assert_allclose(got_m, want_m, rtol=0, atol=1e-9 * scale_m)
    # The stiff bars bend and stretch a little: their own error.
    np.testing.assert_allclose(stiff_r, got_r, rtol=0, atol=1e-5 * scale_r)
    np.testing.assert_allclose(stiff_m, got_m, rtol=0, atol=1e-5 * scale_m)
    assert abs(got_r.sum()) <= 1e-9 * scale_r


OFFSET_DECK = """NOEUD 1 0 0
NOEUD 2 1 0
NOEUD 3 9 0
NOEUD 4 10 0
BARRE 1 1 2
BARRE 2 2 3
BARRE 3 3 4
EXC 2 OR X 0.5 EX X -1
CARA TOUT SX 0.5 IZ 0.05
APPUI 1 DX DY
APPUI 4 DY
MATERIAU 1
FCK 35 RH 70 H 200 FLUAGE RETRAIT
FIN
PREC 1
SECTION 0.0015 TENSION 1400 E 195000 RG 1860 R1000 2.5
FIN
CABLE 1
PREC 1
BARRE 1 A 3
TRACE
X 0 Y 0
X 5 Y -0.2
X 10 Y 0
FIN
PHASAGE 1 'p'
DATE 28
TENDRE CABLE 1
ETAT 1
FIN
"""


def test_a_converted_deck_tensions_a_cable_over_an_offset_bar_in_equilibrium(tmp_path):
    """The cable's trace is read at the flexible part's ends (x = 1.5 and 8
    on the middle bar), its low point at 5 is a profile point 3.5 from the
    flexible part's origin, and its prestress leaves no reaction."""
    from converted_scripts import run_script
    path = tmp_path / "deck.rk5"
    path.write_text(OFFSET_DECK)
    script = v.import_rk5_file(str(path))
    e = lambda x: -0.2 * x / 5 if x <= 5 else -0.2 * (10 - x) / 5
    ns, _ = run_script(script)
    middle = ns["tendons"][1][1]
    assert [middle.e_at(xi, 6.5) for xi in (0.0, 0.5, 3.5 / 6.5, 1.0)] == pytest.approx(
        [e(1.5), e(4.75), e(5.0), e(8.0)], abs=1e-15)
    r = ns["phs"].results()
    nodes = ns["nodes"]
    for d in ("dx", "dy"):
        assert abs(r.reaction(nodes[1], d, 0) + r.reaction(nodes[4], d, 0)) <= 1e-9 * 1400 * 0.0015


STRAND_DECK = """NOEUD 1 0 0
NOEUD 2 1 0
NOEUD 3 9 0
NOEUD 4 10 0
BARRE 1 1 2
BARRE 2 2 3
BARRE 3 3 4
{exc}
CARA TOUT SX 0.5 IZ 0.05
APPUI 1 DX DY
APPUI 4 DY
MATERIAU 1
FCK 35 RH 70 H 200
FIN
PREC 1
SECTION 0.0015 TENSION 1400 E 195000
PRETENSION LINEAIRE LG_SCEL 3
FIN
CABLE 1
PREC 1
BARRE 1 A 3
TRACE
X 0 Y 0
X 10 Y 0
FIN
PHASAGE 1 'p'
DATE 28
TENDRE CABLE 1
ETAT 1
FIN
"""


@pytest.mark.parametrize("exc, start, end", [
    ("", 1.0, 9.0),
    ("EXC 2 OR X 0.5 EX X -0.5", 1.5, 8.5),
    ("EXC 2 OR X 0.25", 1.25, 9.0),
])
def test_a_converted_strand_builds_its_bond_up_to_the_ends_of_an_offset_bar(tmp_path, exc, start, end):
    """A straight pretensioned strand cut at x = 0 and 10 and bonded over
    3 m: the middle bar's flexible part starts and ends where the strand
    carries (distance from the cut end) / 3 of its force."""
    from converted_scripts import run_script
    path = tmp_path / "deck.rk5"
    path.write_text(STRAND_DECK.format(exc=exc))
    ns, _ = run_script(v.import_rk5_file(str(path)))
    r, bars, p = ns["phs"].results(), ns["bars"], 1400 * 0.0015
    assert -r.bar_force_at(bars[2], "N", 0.0, 0) == pytest.approx(p * start / 3.0, rel=1e-9)
    assert -r.bar_force_at(bars[2], "N", 1.0, 0) == pytest.approx(p * (10.0 - end) / 3.0, rel=1e-9)
    nodes = ns["nodes"]
    assert abs(r.reaction(nodes[1], "dx", 0) + r.reaction(nodes[4], "dx", 0)) <= 1e-9 * p
