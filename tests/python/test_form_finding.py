"""Form finding, deck camber and the live increment about a cable state from
Python: found lengths and cambers written back into the model and re-solved
meet their targets, stage 1 of the suspension span against an independent
funicular, least squares against scipy on the same reduced map, the live
increment against two nonlinear solves, the refusal texts, Ctrl-C and the
same bits for any worker count."""
import math
import re
import os
import signal
import threading

import numpy as np
import pytest
from scipy.optimize import fsolve, least_squares

import vantelorix as vx
from hostile import LATE, interrupted
from worker_runs import stdout_by_worker_count

FULL = "dx dy dz rx ry rz"
HUNG = [(0.0, 0.0, 10.0), (30.0, 4.0, 12.0), (13.0, 1.0, 0.0)]
HUNG_CHORDS = (math.dist(HUNG[0], HUNG[2]), math.dist(HUNG[2], HUNG[1]))


def hung(l0s, drawn=None, site=0.0):
    """Node 3 hung from the fixed anchors 1 and 2 by cables of lengths l0s,
    drawn at `drawn` (default HUNG[2]), everything shifted by `site` along X."""
    m = vx.Model("spatiale")
    a, b, c = (m.add_node(p[0] + site, p[1], p[2]) for p in HUNG[:2] + [drawn or HUNG[2]])
    m.support(a, FULL)
    m.support(b, FULL)
    m.support(c, "rx ry rz")
    m.add_cable_element(a, c, l0s[0], 1e7, 50.0)
    m.add_cable_element(c, b, l0s[1], 2e7, 80.0)
    m.load_case("P").nodal_force(c, fx=1e3, fz=-2e4)
    return m


DECK = [(10.0 * i, 0.0, 0.0) for i in range(5)]
TOP = (20.0, 0.6, 25.0)
STAY_CHORDS = [math.dist(TOP, DECK[i]) for i in (0, 1, 3, 4)]
PYLON = math.dist(DECK[2], TOP)


def stayed(l0s=None, delta=0.0, live=0.0, raise_z=None):
    """Deck nodes 1..5 on a pin and a skew roller, pylon bar 5 from node 3 to
    node 6, stays 1..4 from the top to deck nodes 1, 2, 4, 5; the pylon
    shortened by `delta`, `live` times the live load added to the dead case,
    deck nodes raised by `raise_z` {node: dz}."""
    l0s = l0s or [0.999 * c for c in STAY_CHORDS]
    raise_z = raise_z or {}
    m = vx.Model("spatiale")
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    deck = [m.add_node(x, y, z + raise_z.get(i + 1, 0.0)) for i, (x, y, z) in enumerate(DECK)]
    for i in range(4):
        m.add_bar(deck[i], deck[i + 1], sec, mat)
    top = m.add_node(*TOP)
    pylon = m.add_bar(deck[2], top, sec, mat)
    m.support(deck[0], "dx dy dz rx")
    m.support(deck[-1], "dy dz", rot_alpha=0.3)
    for i, l0 in zip((0, 1, 3, 4), l0s):
        m.add_cable_element(top, deck[i], l0, 2e9, 500.0)
    lc = m.load_case("dead")
    for i in (1, 2, 3):
        lc.nodal_force(deck[i], fy=2e3, fz=-1e5)
    if delta:
        lc.imposed_strain(pylon, eps_x=-delta / PYLON)
    if live:
        lc.nodal_force(deck[2], **{k: live * v for k, v in LIVE.items()})
    return m


LIVE = dict(fx=2e2, fy=-1e2, fz=-5e3)


def coordinates(points, state, targets):
    u = state.u_full()
    return [points[n - 1][c] + u[6 * (n - 1) + c] for n, c, _ in targets]


# A 40 m steel box deck pinned at x = 0 and on a roller at x = 40, nodes every
# 5 m, held from a fixed mast top at (20, 0, 20) by stays of weight 600 N/m;
# a point load of -2e5 N at each loaded node.
MAST = (20.0, 0.0, 20.0)
BOX_XS = [5.0 * i for i in range(9)]
TWO_STAYS, FAN = (2, 6), (1, 3, 5, 7)  # deck node indices (0-based) holding a stay
LOADED = (2, 4, 6)


def mast_deck(ea, stays=TWO_STAYS, loaded=LOADED, l0=None, dz=None, site=0.0):
    """Deck nodes 1..9, the mast top node 10, one stay per index of `stays`
    (unstrained length `l0`, default the chord); deck elevations raised by
    dz {index: dz}; everything shifted by `site` along X."""
    dz = dz or {}
    m = vx.Model("spatiale")
    steel = m.add_material(E=2.1e11, nu=0.3)
    box = m.add_section(sx=0.12, ix=0.02, iy=0.035, iz=0.4)
    deck = [m.add_node(x + site, 0.0, dz.get(i, 0.0)) for i, x in enumerate(BOX_XS)]
    for a, b in zip(deck, deck[1:]):
        m.add_bar(a, b, box, steel)
    m.support(deck[0], "dx dy dz rx")
    m.support(deck[-1], "dy dz")
    top = m.add_node(MAST[0] + site, MAST[1], MAST[2])
    m.support(top, FULL)
    for i, length in zip(stays, l0 or stay_chords(stays)):
        m.add_cable_element(top, deck[i], length, ea, 600.0)
    lc = m.load_case("dead")
    for i in loaded:
        lc.nodal_force(deck[i], fz=-2e5)
    return m


def stay_chords(stays):
    return [math.dist(MAST, (BOX_XS[i], 0.0, 0.0)) for i in stays]


# --- initial state ---------------------------------------------------------------

def test_found_values_resolved_meet_every_target_bar_included():
    truth = [0.9995 * c for c in STAY_CHORDS] + [0.004]
    at = [(2, 2), (3, 2), (4, 2), (6, 0), (6, 2)]
    state = stayed(truth[:4], truth[4]).solve_cable_static(tol_rel=1e-12)
    targets = [(n, c, x) for (n, c), x in zip(at, coordinates(DECK + [TOP], state, [(n, c, 0) for n, c in at]))]
    unknowns = [("cable", k) for k in (1, 2, 3, 4)] + [("bar", 5)]
    init = [0.999 * c for c in STAY_CHORDS] + [0.0]
    r = stayed().solve_initial_state(unknowns, targets, init)
    tol = 1e-9 * r.span_scale
    assert r.max_deviation <= tol and r.iterations >= 1
    assert len(r.deviation_trace) == r.iterations + 1 and r.deviation_trace[-1] == r.max_deviation
    assert 0.0 < r.sigma_ratio <= 1.0
    np.testing.assert_allclose(r.values, truth, rtol=1e-6, atol=1e-8)

    again = stayed(r.values[:4], r.values[4]).solve_cable_static(tol_rel=1e-12)
    dev = np.array(coordinates(DECK + [TOP], again, targets)) - [t[2] for t in targets]
    assert np.all(np.abs(dev) <= tol)
    np.testing.assert_allclose(dev, r.deviations, atol=1e-3 * tol)
    # state() is a fresh copy of the converged equilibrium.
    s1, s2 = r.state(), r.state()
    assert s1 is not s2 and s1.u_full() == s2.u_full()
    np.testing.assert_allclose(s1.u_full(), again.u_full(), atol=1e-9)


def test_inconsistent_least_squares_ends_where_scipy_ends():
    l2 = 1.003 * HUNG_CHORDS[1]
    state = hung([1.012 * HUNG_CHORDS[0], l2]).solve_cable_static(tol_rel=1e-12)
    targets = [(3, c, x) for c, x in zip((0, 2), coordinates(HUNG, state, [(3, 0, 0), (3, 2, 0)]))]
    targets[0] = (3, 0, targets[0][2] + 0.05)  # x no longer agrees with z
    init = [1.02 * HUNG_CHORDS[0]]
    with pytest.raises(ValueError, match="over-determined"):
        hung([init[0], l2]).solve_initial_state([("cable", 1)], targets, init)
    r = hung([init[0], l2]).solve_initial_state([("cable", 1)], targets, init, least_squares=True)
    assert r.max_deviation > 1e-9 * r.span_scale

    def reduced(p):
        s = hung([p[0], l2]).solve_cable_static(tol_rel=1e-12)
        return np.array(coordinates(HUNG, s, targets)) - [t[2] for t in targets]

    ref = least_squares(reduced, init, xtol=1e-15, ftol=1e-15, gtol=1e-15, diff_step=1e-7)
    assert r.values[0] == pytest.approx(ref.x[0], rel=1e-7)
    assert np.linalg.norm(r.deviations) == pytest.approx(np.linalg.norm(ref.fun), rel=1e-9)


def test_start_within_tolerance_returns_at_once():
    truth = [1.012 * HUNG_CHORDS[0], 1.003 * HUNG_CHORDS[1]]
    state = hung(truth).solve_cable_static(tol_rel=1e-12)
    targets = [(3, c, x) for c, x in zip((0, 2), coordinates(HUNG, state, [(3, 0, 0), (3, 2, 0)]))]
    r = hung(truth).solve_initial_state([("cable", 1), ("cable", 2)], targets, truth)
    assert (r.iterations, len(r.deviation_trace), r.sigma_ratio, r.values) == (0, 1, 1.0, truth)


@pytest.mark.parametrize("start", [1.0, 1.01, 0.995])
def test_initial_state_from_a_node_drawn_14_m_away(start):
    """Node 3 drawn 10 m above and 10 m aside of where it hangs: Newton from
    that geometry does not reach the equilibrium in one load step, so the
    inner statics takes load substeps or a ramp of the lengths from their
    chords; the exact lengths as init return at once."""
    truth = [1.012 * HUNG_CHORDS[0], 1.003 * HUNG_CHORDS[1]]
    state = hung(truth).solve_cable_static(tol_rel=1e-12)
    targets = [(3, c, x) for c, x in zip((0, 2), coordinates(HUNG, state, [(3, 0, 0), (3, 2, 0)]))]
    drawn = (HUNG[2][0], HUNG[2][1] - 10.0, HUNG[2][2] + 10.0)
    with pytest.raises(ValueError, match="no convergence"):
        hung(truth, drawn).solve_cable_static()
    r = hung(truth, drawn).solve_initial_state([("cable", 1), ("cable", 2)], targets, [start * v for v in truth])
    assert r.max_deviation <= 1e-9 * r.span_scale
    # The hanging position does not depend on where the node was drawn.
    np.testing.assert_allclose(r.values, truth, rtol=1e-9)
    u = r.state().u_full()
    np.testing.assert_allclose([drawn[c] + u[12 + c] for c in range(3)], coordinates(HUNG, state, [(3, c, 0) for c in range(3)]),
                               atol=1e-8)


# (stays, loaded nodes, target z at the stay nodes, stay EA): the two-stay
# deck lowered to -0.02 m and a fan of four stays levelled at 0 and +5 mm,
# at the default tolerances, whose inner statics ask for less than rounding
# allows on stiff stays.
STAYED_TARGETS = [(TWO_STAYS, LOADED, -0.02, ea) for ea in (2e8, 2e9, 2e10)] + [
    (FAN, range(1, 8), z, ea) for z in (0.0, 0.005) for ea in (2e9, 2e10)]


@pytest.mark.parametrize("stays, loaded, z, ea", STAYED_TARGETS)
def test_initial_state_of_real_stays_at_the_defaults_resolves_on_target(stays, loaded, z, ea):
    targets = [(i + 1, 2, z) for i in stays]
    unknowns = [("cable", k + 1) for k in range(len(stays))]
    r = mast_deck(ea, stays, loaded).solve_initial_state(unknowns, targets, stay_chords(stays))
    tol = 1e-9 * r.span_scale
    assert r.max_deviation <= tol
    # The found lengths written into a fresh model and solved on their own.
    again = mast_deck(ea, stays, loaded, l0=r.values).solve_cable_static()
    got = [again.u_full()[6 * i + 2] for i in stays]
    np.testing.assert_allclose(got, [z] * len(stays), rtol=0, atol=tol)


def drawn_deck(stays, l0, lift, hinged):
    """The mast deck held vertically by its stays alone, drawn `lift` metres
    too high: floating (every deck node raised, only horizontal supports) or
    hinged at x = 0 with the far end raised (the deck drawn turned about the
    hinge).  Either start is a rigid motion of the deck away from where the
    stays hang it, so the lengths that hang the flat deck hang this one."""
    m = vx.Model("spatiale")
    steel = m.add_material(E=2.1e11, nu=0.3)
    box = m.add_section(sx=0.12, ix=0.02, iy=0.035, iz=0.4)
    deck = [m.add_node(x, 0.0, lift * (x / BOX_XS[-1] if hinged else 1.0)) for x in BOX_XS]
    for a, b in zip(deck, deck[1:]):
        m.add_bar(a, b, box, steel)
    m.support(deck[0], "dx dy dz rx" if hinged else "dx dy rx")
    m.support(deck[-1], "dy")
    top = m.add_node(*MAST)
    m.support(top, FULL)
    for i, length in zip(stays, l0):
        m.add_cable_element(top, deck[i], length, 2e9, 600.0)
    lc = m.load_case("dead")
    for i in range(1, 8):
        lc.nodal_force(deck[i], fz=-2e5)
    return m


@pytest.mark.parametrize("stays", [TWO_STAYS, FAN])
@pytest.mark.parametrize("hinged", [False, True])
@pytest.mark.parametrize("start", [1.0, 1.01])
def test_initial_state_of_a_deck_drawn_10_m_from_its_targets(stays, hinged, start):
    """Stay nodes drawn 10 m (floating) or up to 10 m (turned about the
    hinge) above where the exact lengths hang them: the inner statics reaches
    the hanging state from the drawn geometry at the defaults, so the exact
    lengths return at once and a start 1 % off converges onto them."""
    unknowns = [("cable", k + 1) for k in range(len(stays))]
    flat = [(i + 1, 2, -0.02) for i in stays]
    truth = drawn_deck(stays, stay_chords(stays), 0.0, hinged).solve_initial_state(
        unknowns, flat, stay_chords(stays), tol_dev_rel=1e-12).values
    drawn = drawn_deck(stays, truth, 10.0, hinged)
    u = drawn.solve_cable_static().u_full()
    rise = [10.0 * (BOX_XS[i] / BOX_XS[-1] if hinged else 1.0) for i in stays]
    assert max(-u[6 * i + 2] for i in stays) > 6.5  # the stays' nodes come down metres
    targets = [(i + 1, 2, z + u[6 * i + 2]) for i, z in zip(stays, rise)]
    if not hinged:  # a rigid drop: the flat deck's own targets
        np.testing.assert_allclose([t[2] for t in targets], [-0.02] * len(stays), atol=1e-9)
    r = drawn_deck(stays, stay_chords(stays), 10.0, hinged).solve_initial_state(unknowns, targets,
                                                                                 [start * v for v in truth])
    assert r.max_deviation <= 1e-9 * r.span_scale
    # The lengths agree as far as targets met within 1e-9 of the span resolve
    # them (on the hinged two-stay deck a 1e-7 change of a length moves its
    # node less than the tolerance).
    np.testing.assert_allclose(r.values, truth, rtol=1e-6)
    if start == 1.0:
        assert r.iterations == 0


INITIAL_STATE_TEXTS = [
    (dict(unknowns=[("Cable", 1)]), 'unknown kind "Cable": use "cable" or "bar"'),
    (dict(unknowns=[]), "form finding failed: form finding needs at least one unknown"),
    (dict(targets=[]), "form finding failed: form finding needs at least one target"),
    (dict(init=[30.0]), "form finding failed: init has 1 values for 2 unknowns (must match)"),
    (dict(max_iterations=0), "form finding failed: bad form-finding options: max_iterations must be >= 1"),
    (dict(tol_dev_rel=0.0), "form finding failed: bad form-finding options: tol_dev_rel must be finite and > 0"),
    (dict(targets=[(3, 0, 1.0)]),
     "form finding failed: 2 unknowns but only 1 targets: the unstrained-length set is indeterminate (no "
     "minimum-norm default; add targets or drop unknowns)"),
    (dict(targets=[(3, 0, 1.0), (3, 1, 1.0), (3, 2, 1.0)]),
     "form finding failed: 3 targets for 2 unknowns: over-determined \u2014 set least_squares = true to opt in"),
    (dict(unknowns=[("cable", 1), ("cable", 1)]), "form finding failed: duplicate unknown at index 1"),
    (dict(targets=[(3, 0, 1.0), (3, 5, 1.0)]),
     "form finding failed: target on node 3 component 5: only translations 0..3 are targetable"),
    (dict(targets=[(3, 2, 1.0), (3, 2, 2.0)]), "form finding failed: duplicate target at index 1"),
    (dict(unknowns=[("cable", 1), ("cable", 7)]), "form finding failed: unknown references missing cable element 7"),
    (dict(unknowns=[("cable", 1), ("bar", 7)]), "form finding failed: unknown references missing bar 7"),
    (dict(init=[30.0, -1.0]),
     "form finding failed: initial value -1 at unknown index 1 out of range (cable L0 must be finite and > 0; bar "
     "delta finite)"),
    (dict(targets=[(3, 0, 1.0), (9, 2, 1.0)]), "form finding failed: target references missing node 9"),
]


@pytest.mark.parametrize("change,text", INITIAL_STATE_TEXTS)
def test_initial_state_refusal_texts(change, text):
    args = dict(unknowns=[("cable", 1), ("cable", 2)], targets=[(3, 0, 13.0), (3, 2, 0.0)], init=[30.0, 20.0])
    args.update(change)
    with pytest.raises(ValueError) as e:
        hung(HUNG_CHORDS).solve_initial_state(**args)
    assert str(e.value) == text


def test_initial_state_needs_one_case_and_cables():
    m = hung(HUNG_CHORDS)
    m.load_case("other")
    with pytest.raises(ValueError) as e:
        m.solve_initial_state([("cable", 1)], [(3, 2, 0.0)], [30.0])
    assert str(e.value) == ("form finding failed: equilibrium solve failed: cable statics is nonlinear: exactly one "
                            "combined load case is required (got 2; no superposition)")
    frame = vx.Model("spatiale")
    mat = frame.add_material(E=2e11)
    sec = frame.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=1e-5)
    a, b = frame.add_node(0, 0, 0), frame.add_node(5, 0, 0)
    frame.add_bar(a, b, sec, mat)
    frame.support(a, FULL)
    frame.load_case("P").nodal_force(b, fz=-1.0)
    with pytest.raises(ValueError) as e:
        frame.solve_initial_state([("bar", 1)], [(2, 0, 5.0)], [0.0])
    assert str(e.value) == ("form finding failed: equilibrium solve failed: model has no cable elements: solve "
                            "it with Model.solve (the linear path) \u2014 the geometric-NL driver is not a silent "
                            "linear fallback")
    with pytest.raises(TypeError):
        frame.solve_initial_state("cable", [(2, 0, 5.0)], [0.0])


# --- the suspension span ---------------------------------------------------------

SPAN = dict(x_left=0.0, z_left=0.0, x_right=120.0, z_right=6.0, hanger_x=[20.0, 45.0, 70.0, 95.0],
            hanger_load=[2e5, 3e5, 2.5e5, 1.5e5], sag_node=1, sag=12.0, ea=2e9, w=0.0)


def test_weightless_stage_one_is_the_funicular_with_elastic_segments():
    h, z, l0 = vx.uelm_stage1(**SPAN)
    x, p, length = SPAN["hanger_x"], SPAN["hanger_load"], 120.0
    ra = sum(pi * (length - xi) / length for pi, xi in zip(p, x))
    moment = [ra * xi - sum(pk * (xi - xk) for pk, xk in zip(p[:i], x[:i])) for i, xi in enumerate(x)]
    href = moment[1] / 12.0
    assert h == pytest.approx(href, rel=1e-12)
    zref = [6.0 * xi / length - mi / href for xi, mi in zip(x, moment)]
    np.testing.assert_allclose(z, zref, rtol=0, atol=1e-12 * 12.0)
    px, pz = [0.0] + x + [length], [0.0] + zref + [6.0]
    for j in range(5):
        dx, dz = px[j + 1] - px[j], pz[j + 1] - pz[j]
        chord = math.hypot(dx, dz)
        t = href * chord / dx
        assert l0[j] == pytest.approx(chord * 2e9 / (2e9 + t), rel=1e-12)


def span_model(span=SPAN):
    """The span's model: anchors 1, 2; cable nodes 3.. on the stage-1 profile; cables 1.. left to right."""
    _, z, _ = vx.uelm_stage1(**span)
    m = vx.Model("spatiale")
    a = m.add_node(span["x_left"], 0.0, span["z_left"])
    b = m.add_node(span["x_right"], 0.0, span["z_right"])
    m.support(a, FULL)
    m.support(b, FULL)
    nodes = [m.add_node(x, 0.0, zi) for x, zi in zip(span["hanger_x"], z)]
    lc = m.load_case("hangers")
    for n, p in zip(nodes, span["hanger_load"]):
        m.support(n, "rx ry rz")
        lc.nodal_force(n, fz=-p)
    chain = [a] + nodes + [b]
    cables = [m.add_cable_element(chain[j], chain[j + 1], 30.0, span["ea"], span["w"]) for j in range(len(nodes) + 1)]
    return m, cables, nodes


def test_solved_span_meets_its_profile():
    m, cables, nodes = span_model()
    r = m.solve_uelm(**SPAN, segment_cables=cables, cable_nodes=nodes)
    tol = 1e-9 * r.span_scale
    assert r.max_deviation <= tol and len(r.deviations) == 5 and len(r.deviation_trace) == r.passes + 1
    h, z, l0 = vx.uelm_stage1(**SPAN)
    assert r.target_z == z
    u = r.state().u_full()
    for k, n in enumerate(nodes):
        assert abs(z[k] + u[6 * (n - 1) + 2] - z[k]) <= tol
    assert abs(45.0 + u[6 * (nodes[1] - 1)] - 45.0) <= tol


# A weighted span: 100 m, three hangers of 100 kN, a stiff cable with weight.
HEAVY = dict(x_left=0.0, z_left=0.0, x_right=100.0, z_right=0.0, hanger_x=[25.0, 50.0, 75.0],
             hanger_load=[1e5, 1e5, 1e5], sag_node=1, sag=10.0, ea=1e9, w=100.0)


def catenary_spans(h, v, l0, ea, w):
    """Horizontal and vertical spans of an elastic catenary of unstrained length
    l0 under the end force (h, v) the cable exerts on its first end."""
    lx = h * l0 / ea + h / w * (math.asinh((v + w * l0) / h) - math.asinh(v / h))
    lz = (v * l0 + 0.5 * w * l0 * l0) / ea + (math.hypot(h, v + w * l0) - math.hypot(h, v)) / w
    return lx, lz


def hand_built_span(span, target_z, sag_x, guess_h, guess_l0):
    """The lengths that hang the nodes at target_z with the sag node at sag_x,
    from the catenary equations of every segment and the vertical equilibrium
    of every node: unknowns H, the first segment's end force, the abscissae of
    the other nodes and the lengths."""
    n, s, w, ea = len(span["hanger_x"]), span["sag_node"], span["w"], span["ea"]
    free = [i for i in range(n) if i != s]
    z = [span["z_left"]] + list(target_z) + [span["z_right"]]

    def unpack(y):
        h, v0 = y[0] * guess_h, y[1] * guess_h
        x = list(span["hanger_x"])
        x[s] = sag_x
        for k, i in enumerate(free):
            x[i] = span["hanger_x"][i] + y[2 + k]
        l0 = [g * (1 + e) for g, e in zip(guess_l0, y[1 + n:])]
        return h, v0, [span["x_left"]] + x + [span["x_right"]], l0

    def eqs(y):
        h, v, x, l0 = unpack(y)
        out = []
        for j in range(n + 1):
            lx, lz = catenary_spans(h, v, l0[j], ea, w)
            out += [(lx - (x[j + 1] - x[j])) / l0[j], (lz - (z[j + 1] - z[j])) / l0[j]]
            if j < n:  # the next segment pulls the node up by the hanger load more
                v = v + w * l0[j] + span["hanger_load"][j]
        return out

    v0 = guess_h * (target_z[0] - span["z_left"]) / (span["hanger_x"][0] - span["x_left"])
    y = fsolve(eqs, [1.0, v0 / guess_h] + [0.0] * (n - 1) + [0.0] * (n + 1), xtol=1e-14)
    assert max(abs(e) for e in eqs(y)) < 1e-13
    h, _, _, l0 = unpack(y)
    return h, l0


def test_span_with_cable_weight_meets_the_hand_built_form():
    m, cables, nodes = span_model(HEAVY)
    r = m.solve_uelm(**HEAVY, segment_cables=cables, cable_nodes=nodes)
    assert r.max_deviation <= 1e-9 * r.span_scale and r.passes <= 10
    h, l0 = hand_built_span(HEAVY, r.target_z, 50.0, r.h, r.segment_l0)
    np.testing.assert_allclose(r.segment_l0, l0, rtol=1e-9)
    assert [f[3] for f in r.state().cable_forces()] == pytest.approx([h] * 4, rel=1e-8)


UELM_TEXTS = [
    (dict(hanger_x=[20.0, 45.0, 45.0, 95.0]),
     "UELM form finding failed: bad UELM layout: hanger abscissae must be strictly increasing"),
    (dict(sag_node=4), "UELM form finding failed: bad UELM layout: sag_node out of range"),
    (dict(x_right=0.0), "UELM form finding failed: bad UELM layout: x_right must exceed x_left"),
    (dict(max_passes=0), "UELM form finding failed: bad form-finding options: max_iterations must be >= 1"),
    (dict(segment_cables=[1, 2, 3, 4]),
     "UELM form finding failed: bad UELM layout: segment_cables must have hanger_x.len() + 1 entries"),
    (dict(segment_cables=[1, 2, 3, 4, 4]),
     "UELM form finding failed: bad UELM layout: duplicate cable id in segment_cables"),
    (dict(ea=0.0), "UELM form finding failed: UELM stage-1 segment 0: cable EA must be > 0 (got 0)"),
    (dict(hanger_load=[-1.0, -1.0, -1.0, -1.0]),
     "UELM form finding failed: bad UELM layout: simple-beam moment at the sag node must be > 0 (downward net "
     "load)"),
]


@pytest.mark.parametrize("change,text", UELM_TEXTS)
def test_uelm_layout_texts(change, text):
    m, cables, nodes = span_model()
    args = dict(SPAN, segment_cables=cables, cable_nodes=nodes)
    args.update(change)
    with pytest.raises(ValueError) as e:
        m.solve_uelm(**args)
    assert str(e.value) == text
    stage1 = {k: v for k, v in args.items() if k in SPAN}
    if stage1 != SPAN:
        with pytest.raises(ValueError) as e:
            vx.uelm_stage1(**stage1)
        assert str(e.value) == text.replace("UELM form finding failed", "UELM stage 1 failed")


@pytest.mark.serial
def test_ctrl_c_stops_the_outer_passes():
    m, cables, nodes = span_model(dict(SPAN, w=200.0))
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            m.solve_uelm(**dict(SPAN, w=200.0), segment_cables=cables, cable_nodes=nodes, max_passes=10 ** 9,
                         tol_dev_rel=1e-300, inner_tol_rel=1e-10)
    finally:
        timer.cancel()
    assert m.solve_uelm(**SPAN, segment_cables=cables, cable_nodes=nodes, max_passes=1,
                        tol_dev_rel=1e-3).passes <= 1


# --- deck camber -----------------------------------------------------------------

def simple_beam(q, dz=None, n=10, step=2.0):
    """A pin and a roller, EI = 2.1e11 x 3e-4, a uniform load q along -Z; node elevations raised by dz."""
    dz = dz or {}
    m = vx.Model("spatiale")
    mat = m.add_material(E=2.1e11, nu=0.3)
    sec = m.add_section(sx=0.02, ix=1e-4, iy=3e-4, iz=3e-4)
    nodes = [m.add_node(step * i, 0.0, dz.get(i + 1, 0.0)) for i in range(n + 1)]
    lc = m.load_case("dead")
    for i in range(n):
        bar = m.add_bar(nodes[i], nodes[i + 1], sec, mat)
        lc.bar_uniform(bar, wz=-q)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz")
    return m


def test_simple_beam_camber_is_its_deflection_and_resolves_on_target():
    q = 5e3
    targets = [(k, 0.0) for k in range(2, 11)]
    r = simple_beam(q).solve_deck_camber(targets)
    assert r.state_kind == "linear"
    assert r.camber[4] == pytest.approx(5 * q * 20.0 ** 4 / (384 * 2.1e11 * 3e-4), rel=1e-3)
    tol = 1e-9 * r.span_scale
    assert r.max_deviation <= tol and len(r.deviation_trace) == r.iterations + 1
    again = simple_beam(q, {n: c for (n, _), c in zip(targets, r.camber)}).solve()
    for (n, z), c in zip(targets, r.camber):
        assert abs(c + again.node_disp(n, "dz") - z) <= tol
    res1, res2 = r.results(), r.results()
    assert res1 is not res2


def test_cable_deck_camber_resolves_on_target():
    targets = [(2, 0.05), (3, 0.0), (4, -0.02)]
    r = stayed().solve_deck_camber(targets, tol_dev_rel=1e-8)
    assert r.state_kind == "cable"
    raised = {n: c for (n, _), c in zip(targets, r.camber)}
    state = stayed(raise_z=raised).solve_cable_static()
    got = [DECK[n - 1][2] + raised[n] + state.u_full()[6 * (n - 1) + 2] for n, _ in targets]
    np.testing.assert_allclose(got, [z for _, z in targets], rtol=0, atol=1e-8 * r.span_scale)


@pytest.mark.parametrize("ea", [2e6, 2e7, 2e8, 2e9, 2e10])
def test_camber_of_the_stayed_deck_converges_at_the_defaults_and_resolves_on_target(ea):
    # Stiff stays hold the deck where their length puts it: a camber barely
    # moves a stayed node, and a unit-gain fixed point crawls or diverges.
    targets = [(i + 1, 0.0) for i in LOADED]
    r = mast_deck(ea).solve_deck_camber(targets)
    tol = 1e-9 * r.span_scale
    assert r.max_deviation <= tol and r.iterations <= 6
    assert len(r.deviation_trace) == r.iterations + 1 and r.deviation_trace[-1] == r.max_deviation
    raised = {i: c for i, c in zip(LOADED, r.camber)}
    again = mast_deck(ea, dz=raised).solve_cable_static()
    got = [raised[i] + again.u_full()[6 * i + 2] for i in LOADED]
    np.testing.assert_allclose(got, [0.0] * 3, rtol=0, atol=tol)


@pytest.mark.parametrize("site", [6e5, 6e6])
def test_initial_state_and_camber_far_from_the_origin(site):
    """Grid coordinates are resolved to an ulp of their size: the lengths that
    put the hung node on its targets and the camber of the stayed deck are
    the origin's to within that."""
    targets = [(3, 0, 13.0), (3, 2, -0.2)]
    near = hung(HUNG_CHORDS).solve_initial_state([("cable", 1), ("cable", 2)], targets, init=list(HUNG_CHORDS))
    far = hung(HUNG_CHORDS, site=site).solve_initial_state(
        [("cable", 1), ("cable", 2)], [(n, c, x + site if c == 0 else x) for n, c, x in targets],
        init=list(HUNG_CHORDS))
    ulp = math.ulp(site)
    np.testing.assert_allclose(far.values, near.values, rtol=0, atol=4 * ulp)
    decks = [(i + 1, 0.0) for i in LOADED]
    near = mast_deck(2e9).solve_deck_camber(decks)
    far = mast_deck(2e9, site=site).solve_deck_camber(decks)
    np.testing.assert_allclose(far.camber, near.camber, rtol=0, atol=4 * ulp)


def test_camber_that_makes_the_geometry_invalid_reports_it_whole():
    # Lowering a stiff-stayed deck by a metre asks the stay for a 5 % stretch
    # and more: the camber pass breaks the stay's chord limit.
    with pytest.raises(ValueError) as e:
        mast_deck(2e10).solve_deck_camber([(i + 1, -1.0) for i in LOADED], max_iterations=1)
    msg = str(e.value)
    assert msg.startswith("camber failed: dead-load equilibrium failed at camber pass 1: analysis layer failed: "
                          "model error: cable element 1: chord ")
    assert msg.endswith(" the linear-elastic catenary admits (l0 = 22.360679774997898, max mean strain 0.05)")


def pretensioned_stays(ea):
    """The 40 m box deck loaded at every inner node and held at nodes 3 and 7
    by light stays 0.1 % shorter than their chords."""
    m = vx.Model("spatiale")
    steel = m.add_material(E=2.1e11, nu=0.3)
    box = m.add_section(sx=0.12, ix=0.02, iy=0.035, iz=0.4)
    deck = [m.add_node(x, 0.0, 0.0) for x in BOX_XS]
    for a, b in zip(deck, deck[1:]):
        m.add_bar(a, b, box, steel)
    m.support(deck[0], "dx dy dz rx")
    m.support(deck[-1], "dy dz")
    top = m.add_node(*MAST)
    m.support(top, FULL)
    for i, chord in zip(TWO_STAYS, stay_chords(TWO_STAYS)):
        m.add_cable_element(top, deck[i], 0.999 * chord, ea, 1.0)
    lc = m.load_case("dead")
    for i in range(1, 8):
        lc.nodal_force(deck[i], fz=-2e5)
    return m


def test_camber_of_nodes_the_stays_hold_names_them():
    targets = [(3, 0.0), (5, 0.0), (7, 0.0)]
    assert pretensioned_stays(2e9).solve_deck_camber(targets).max_deviation <= 1e-9 * span_scale_of_deck()
    with pytest.raises(ValueError) as e:
        pretensioned_stays(2e11).solve_deck_camber(targets)
    text = str(e.value)
    held = re.fullmatch(
        r"camber failed: camber: no convergence after 30 passes: the cables hold the deck at target nodes \[7\] "
        r"\u2014 a camber anywhere moves their deformed elevation by at most (\d\.\d{3}e-\d+) of itself \(the "
        r"sensitivity is singular or nearly so\), so the cables' unstrained lengths set those nodes, not the camber: "
        r"find the lengths with solve_initial_state \(initial state\) or leave these nodes out of the camber targets",
        text)
    assert held, text
    assert float(held.group(1)) < 0.1


def span_scale_of_deck():
    return math.dist((0.0, 0.0, 0.0), (40.0, 0.0, 20.0))


@pytest.mark.timing
def test_ctrl_c_stops_a_long_camber_promptly():
    # 400 deck nodes on 70 stays from two towers: every linearisation of the
    # camber takes a while; Ctrl-C ends it between its columns.
    m = vx.Model("spatiale")
    steel = m.add_material(E=2.1e11, nu=0.3)
    box = m.add_section(sx=0.3, ix=0.2, iy=0.5, iz=4.0)
    deck = [m.add_node(i, 0.0, 0.0) for i in range(401)]
    for a, b in zip(deck, deck[1:]):
        m.add_bar(a, b, box, steel)
    m.support(deck[0], "dx dy dz rx")
    m.support(deck[-1], "dy dz")
    towers = {100.0: m.add_node(100.0, 0.0, 60.0), 300.0: m.add_node(300.0, 0.0, 60.0)}
    for t in towers.values():
        m.support(t, FULL)
    dead = m.load_case("dead")
    for i in range(1, 400):
        dead.nodal_force(deck[i], fz=-7.5e4)
        tx = 100.0 if i < 200 else 300.0
        if i % 5 == 0 and abs(i - tx) >= 10:
            chord = math.hypot(i - tx, 60.0)
            m.add_cable_element(towers[tx], deck[i], chord * (1 - 3.75e5 / 60.0 * chord / 2e9), 2e9, 800.0)
    # Up to 10**6 passes against a tolerance no pass meets: hours of work uninterrupted.
    caught, late = interrupted(lambda: m.solve_deck_camber([(n, 0.0) for n in deck[1:-1]], max_iterations=10 ** 6,
                                                           tol_dev_rel=1e-300))
    assert isinstance(caught, KeyboardInterrupt) and late < LATE, (caught, late)


CAMBER_TEXTS = [
    (dict(targets=[]), "camber failed: camber needs at least one (node, target) pair"),
    (dict(targets=[(2, 0.0), (2, float("nan"))]), "camber failed: duplicate camber node at target index 1"),
    (dict(targets=[(2, float("inf"))]), "camber failed: bad suspension options: target value must be finite"),
    (dict(max_iterations=0), "camber failed: bad suspension options: max_iterations must be >= 1"),
    (dict(targets=[(99, 0.0)]), "camber failed: camber target references missing node 99"),
    (dict(targets=[(1, 0.0)]),
     "camber failed: camber target on node 1: its vertical translation is blocked by a support, so the profile "
     "there cannot respond to fabrication camber (zero sensitivity row \u2014 the target is out of reach)"),
]


@pytest.mark.parametrize("change,text", CAMBER_TEXTS)
def test_camber_texts(change, text):
    args = dict(targets=[(2, 0.0)])
    args.update(change)
    with pytest.raises(ValueError) as e:
        simple_beam(1e3, n=4).solve_deck_camber(**args)
    assert str(e.value) == text


# --- about a cable state ----------------------------------------------------------

def test_live_increment_is_the_first_order_change_of_the_nonlinear_state():
    m = stayed()
    t = m.tangent_of_cable_state(m.solve_cable_static(tol_rel=1e-12))
    m.load_case("live").nodal_force(3, **LIVE)
    du = np.array(m.linearized_increment_about(t, 1))
    assert du.shape == (36,)
    eps = 1e-2
    u = [np.array(stayed(live=s).solve_cable_static(tol_rel=1e-12).u_full()) for s in (eps, -eps)]
    np.testing.assert_allclose((u[0] - u[1]) / (2 * eps), du, rtol=0, atol=1e-5 * np.abs(du).max())
    with pytest.raises(ValueError) as e:
        m.linearized_increment_about(t, 2)
    assert str(e.value) == "case index 2 out of range (2 cases)"


def test_tangent_refusals():
    m = stayed()
    cable_t = m.tangent_of_cable_state(m.solve_cable_static())
    frame = simple_beam(1e3, n=4)
    static_t = frame.tangent_of_case(frame.solve(), 0)
    frame.add_node(1.0, 2.0, 3.0)  # the static tangent no longer fits either: its kind is refused first
    with pytest.raises(ValueError) as e:
        frame.linearized_increment_about(static_t, 0)
    assert str(e.value) == ("linearized increment failed: the tangent is not a cable-aware CableState snapshot "
                            "\u2014 build it with TangentState::of_cable_state (a frame tangent would silently drop "
                            "the cable coupling)")
    m.add_node(1.0, 1.0, 1.0)
    with pytest.raises(ValueError) as e:
        m.linearized_increment_about(cable_t, 0)
    assert str(e.value).startswith("linearized increment failed: tangent consumer failed: phasing snapshot / tangent "
                                   "belongs to a model with structural fingerprint 0x")
    with pytest.raises(TypeError):
        m.linearized_increment_about(m, 0)
    with pytest.raises(ValueError, match=r"^a case index must be >= 0 \(got -1\)"):
        m.linearized_increment_about(cable_t, -1)


SCRIPT = """
import test_form_finding as t
truth = [0.9995 * c for c in t.STAY_CHORDS] + [0.004]
at = [(2, 2), (3, 2), (4, 2), (6, 0), (6, 2)]
state = t.stayed(truth[:4], truth[4]).solve_cable_static(tol_rel=1e-12)
targets = [(n, c, x) for (n, c), x in zip(at, t.coordinates(t.DECK + [t.TOP], state, [(n, c, 0) for n, c in at]))]
r = t.stayed().solve_initial_state([("cable", k) for k in (1, 2, 3, 4)] + [("bar", 5)], targets,
                                   [0.999 * c for c in t.STAY_CHORDS] + [0.0])
print([x.hex() for x in r.values + r.deviations + r.deviation_trace], r.iterations, r.sigma_ratio.hex())
c = t.stayed().solve_deck_camber([(2, 0.05), (3, 0.0), (4, -0.02)])
print([x.hex() for x in c.camber + c.deviations], c.iterations)
m, cables, nodes = t.span_model()
u = m.solve_uelm(**t.SPAN, segment_cables=cables, cable_nodes=nodes)
print([x.hex() for x in u.segment_l0 + u.deviations], u.h.hex())
"""


def test_same_bits_for_any_worker_count():
    one, eight = stdout_by_worker_count(SCRIPT, [1, 8])
    assert one == eight and one.count("\n") == 3


def test_cable_influence_line_is_the_live_increment_of_unit_loads():
    m = stayed()
    t = m.tangent_of_cable_state(m.solve_cable_static(tol_rel=1e-12))
    load_nodes = [2, 3, 4]
    line = m.cable_influence_about(t, 3, 2, load_nodes)
    across = m.cable_influence_about(t, 6, 0, load_nodes, load_comp=1)
    for j, n in enumerate(load_nodes):
        m.load_case(f"unit {n}").nodal_force(n, fz=1.0)
        m.load_case(f"side {n}").nodal_force(n, fy=1.0)
        dz = m.linearized_increment_about(t, 1 + 2 * j)[6 * 2 + 2]
        dx = m.linearized_increment_about(t, 2 + 2 * j)[6 * 5 + 0]
        assert line.values[j] == pytest.approx(dz, rel=1e-9, abs=1e-15)
        assert across.values[j] == pytest.approx(dx, rel=1e-9, abs=1e-15)
    assert line.x == [DECK[n - 1][0] for n in load_nodes]
    assert line.values[1] > 0.0  # a unit upward force lifts the deck


@pytest.mark.parametrize("args, text", [
    ((3, 3, [2]), "cable influence failed: cable_influence_about: components must be translations 0..2"),
    ((3, 2, [2], 3), "cable influence failed: cable_influence_about: components must be translations 0..2"),
    ((3, 2, []), "cable influence failed: cable_influence_about: empty load-node sweep"),
])
def test_cable_influence_refusals(args, text):
    m = stayed()
    t = m.tangent_of_cable_state(m.solve_cable_static())
    with pytest.raises(ValueError) as e:
        m.cable_influence_about(t, *args)
    assert text.replace("cable influence failed: ", "") in str(e.value)
    assert str(e.value).startswith("cable influence failed: ")
    with pytest.raises(TypeError) as e:
        m.cable_influence_about(t, 3, 2, "234")
    assert "while processing 'load_nodes'" in "".join(getattr(e.value, "__notes__", []))


def test_runs_out_of_passes_carry_their_trace():
    """"trace attached": the deviation trace is the exception's `trace`."""
    with pytest.raises(ValueError) as e:
        mast_deck(2e10).solve_deck_camber([(i + 1, 0.0) for i in LOADED], max_iterations=1)
    assert str(e.value).startswith("camber failed: camber fixed point: no convergence after 1 passes")
    assert len(e.value.trace) == 2 and e.value.trace[1] < e.value.trace[0]
    targets = [(i + 1, 2, -0.02) for i in TWO_STAYS]
    with pytest.raises(ValueError) as e:
        mast_deck(2e9).solve_initial_state([("cable", 1), ("cable", 2)], targets, stay_chords(TWO_STAYS),
                                           max_iterations=1)
    assert str(e.value).startswith("form finding failed: form finding: no convergence after 1 iterations")
    assert len(e.value.trace) == 2 and e.value.trace[1] < e.value.trace[0]


@pytest.mark.parametrize("length, site", [(1.0, (0.0, 0.0)), (1.0, (6e6, 0.0)), (1e3, (6e5, 5e6))],
                         ids=["N.m at the origin", "N.m at an easting of 6e6 m", "N.mm on the grid"])
def test_fan_stay_lengths_for_a_level_deck_anywhere(length, site):
    """The lengths of six fan stays that bring their deck nodes level at z = 0,
    asked to 1e-12 of the span: a node's elevation comes out of stays whose
    chords are differences of grid coordinates, so it is resolved only to
    their ulps (the far decks were refused at 1.8e-10 m with that tolerance);
    written back, the lengths level the deck, and they are the origin's."""
    import test_cable_static as tcs
    m, points, stays = tcs.fan_stayed_deck(length, 1.0, site)
    deck = [1 + points.index((x, 0.0, 0.0)) for x in (-15.0, 15.0, -30.0, 30.0, -45.0, 45.0)]
    got = m.solve_initial_state([("cable", c) for c in range(1, 7)], [(n, 2, 0.0) for n in deck],
                                init=[stays[c][2] * length for c in range(6)], tol_dev_rel=1e-12)
    resolved = 8 * math.ulp(max(60.0, *site)) * length
    assert got.max_deviation <= max(1e-12 * got.span_scale, resolved)
    near = tcs.fan_stayed_deck()[0].solve_initial_state(
        [("cable", c) for c in range(1, 7)], [(n, 2, 0.0) for n in deck], init=[s[2] for s in stays[:6]],
        tol_dev_rel=1e-12)
    np.testing.assert_allclose(np.array(got.values) / length, near.values, rtol=0, atol=max(1e-10, resolved / length))


def test_the_found_states_results_are_written_on_their_model_only():
    """The state a form finding gives names the model it was found on: the writers of the same model shifted
    5 m along X (same ids) refuse its results by name."""
    l2 = 1.003 * HUNG_CHORDS[1]
    state = hung([1.012 * HUNG_CHORDS[0], l2]).solve_cable_static(tol_rel=1e-12)
    targets = [(3, 2, coordinates(HUNG, state, [(3, 2, 0)])[0])]
    m = hung([1.02 * HUNG_CHORDS[0], l2])
    found = m.solve_initial_state([("cable", 1)], targets, [1.02 * HUNG_CHORDS[0]]).state().results()
    assert m.vtu_string(found) and m.results_to_json(found)
    other = hung([1.02 * HUNG_CHORDS[0], l2], site=5.0)
    for writer in (other.vtu_string, other.results_to_json):
        with pytest.raises(ValueError, match=r"the results do not belong to this model \(node coordinates"):
            writer(found)
