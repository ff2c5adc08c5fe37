"""Coupled cable-frame statics from Python: a node hung on two cables against
an independent solve of the elastic-catenary equations, substeps and warm
starts, the cable-state tangent, the refusal texts, Ctrl-C and the same bits
for any worker count."""
import math
import os
import signal
import threading

import numpy as np
import pytest
from scipy.optimize import fsolve

import vantelorix as vx
from test_form_finding import mast_deck
from worker_runs import stdout_by_worker_count

FULL = "dx dy dz rx ry rz"


def hung_node(fx=1e3, fz=-2e4, site=(0.0, 0.0)):
    """Node c hung from the fixed anchors a and b by two cables, its
    rotations blocked; the plan coordinates shifted by `site`."""
    m = vx.Model("spatiale")
    here = [(0.0, 0.0, 10.0), (30.0, 4.0, 12.0), (13.0, 1.0, 0.0)]
    pts = [(x + site[0], y + site[1], z) for x, y, z in here]
    a, b, c = (m.add_node(*p) for p in pts)
    m.support(a, FULL)
    m.support(b, FULL)
    m.support(c, "rx ry rz")
    cables = [(a, c, 1.01 * math.dist(here[0], here[2]), 1e7, 50.0),
              (c, b, 1.005 * math.dist(here[2], here[1]), 2e7, 80.0)]
    for n1, n2, l0, ea, w in cables:
        m.add_cable_element(n1, n2, l0, ea, w)
    m.load_case("P").nodal_force(c, fx=fx, fz=fz)
    return m, pts, cables


def stayed_deck(span=10.0, panels=4):
    """A deck on a pin and a roller, a pylon at mid-span, stays to every free deck node."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    deck = [m.add_node(span * i, 0.0, 0.0) for i in range(panels + 1)]
    for i in range(panels):
        m.add_bar(deck[i], deck[i + 1], sec, mat)
    mid = panels // 2
    top = m.add_node(span * mid, 0.6, 25.0)
    m.add_bar(deck[mid], top, sec, mat)
    m.support(deck[0], "dx dy dz rx")
    m.support(deck[-1], "dy dz", rot_alpha=0.3)
    for i in range(panels + 1):
        if i == mid:
            continue
        chord = math.dist((span * i, 0.0, 0.0), (span * mid, 0.6, 25.0))
        m.add_cable_element(top, deck[i], 0.999 * chord, 2e9, 500.0)
    lc = m.load_case("traffic")
    for i in range(1, panels):
        lc.nodal_force(deck[i], fy=2e3, fz=-1e5)
    return m


def span_equations(h, v, l0, ea, w):
    lx = h * l0 / ea + h / w * (math.asinh((v + w * l0) / h) - math.asinh(v / h))
    lz = (v * l0 + 0.5 * w * l0 * l0) / ea + (math.hypot(h, v + w * l0) - math.hypot(h, v)) / w
    return lx, lz


def test_hung_node_matches_the_elastic_catenary():
    m, pts, cables = hung_node()
    r = m.solve_cable_static()
    assert r.iterations > 0
    u = r.u_full()
    assert len(u) == 18
    forces = r.cable_forces()
    assert [f[0] for f in forces] == [1, 2]
    pos = [np.array(p) + np.array(u[6 * k:6 * k + 3]) for k, p in enumerate(pts)]
    ends = [(0, 2), (2, 1)]
    for (cid, f1, f2, h, t1, t2, regime, series), (n1, n2, l0, ea, w), (i, j) in zip(forces, cables, ends):
        d = pos[j] - pos[i]
        dxh, dz = math.hypot(d[0], d[1]), d[2]
        scale = w * l0

        def eqs(x):
            lx, lz = span_equations(x[0] * scale, x[1] * scale, l0, ea, w)
            return [(lx - dxh) / l0, (lz - dz) / l0]

        hv = fsolve(eqs, [0.8 * h / scale, 1.2 * f1[2] / scale], xtol=1e-13) * scale
        assert h == pytest.approx(hv[0], rel=1e-9)
        assert f1[2] == pytest.approx(hv[1], rel=1e-9)
        assert (t1, t2) == (math.hypot(h, f1[2]), math.hypot(h, f1[2] + w * l0))
        assert regime == "exact" and isinstance(series, bool)
    # The hung node is in equilibrium under the load and both cable ends.
    load = np.array([1e3, 0.0, -2e4])
    np.testing.assert_allclose(np.array(forces[0][2]) + np.array(forces[1][1]) + load, 0.0, atol=1e-6)
    # Reactions carry the loads plus the cable weights.
    res = r.results()
    total = [sum(res.reaction(n, dof) for n in (1, 2, 3)) for dof in ("dx", "dy", "dz")]
    weight = sum(w * l0 for _, _, l0, _, w in cables)
    assert total == pytest.approx([-1e3, 0.0, 2e4 + weight], abs=1e-6)


@pytest.mark.parametrize("far, slack, w", [((100.0, 0.0, 0.0), 1.01, 100.0), ((80.0, 30.0, 12.0), 1.002, 250.0)])
def test_cable_between_fixed_anchors_hangs_in_its_catenary(far, slack, w):
    """Nothing is free: the state is the elastic catenary between the anchors
    and the anchors' reactions are the cable's end forces."""
    m = vx.Model("spatiale")
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(*far)
    m.support(a, FULL)
    m.support(b, FULL)
    l0, ea = slack * math.dist((0.0, 0.0, 0.0), far), 1e9
    m.add_cable_element(a, b, l0, ea, w)
    m.load_case("own weight")
    r = m.solve_cable_static()
    assert r.iterations == 0 and r.u_full() == [0.0] * 12
    (_, f1, f2, h, t1, t2, _, _), = r.cable_forces()
    # The end forces close the elastic catenary's span equations on the chord.
    lx, lz = span_equations(h, f1[2], l0, ea, w)
    assert lx == pytest.approx(math.hypot(far[0], far[1]), rel=1e-10)
    assert lz == pytest.approx(far[2], rel=1e-10, abs=1e-10 * l0)
    assert (f1[0], f1[1]) == pytest.approx((h * far[0] / lx, h * far[1] / lx), rel=1e-12)
    assert f2[2] == pytest.approx(-(f1[2] + w * l0), rel=1e-12)
    res = r.results()
    for node, f in ((a, f1), (b, f2)):
        assert [res.reaction(node, d) for d in ("dx", "dy", "dz")] == [-x for x in f]
    assert sum(res.reaction(n, "dz") for n in (a, b)) == pytest.approx(w * l0, rel=1e-12)


def test_substeps_warm_start_and_results_copies():
    m = stayed_deck()
    one = m.solve_cable_static()
    three = m.solve_cable_static(substeps=3)
    assert three.iterations > one.iterations
    np.testing.assert_allclose(three.u_full(), one.u_full(), rtol=0, atol=1e-9 * max(map(abs, one.u_full())))
    again = m.solve_cable_static_about(one.u_full())
    assert again.iterations == 0
    res = one.results()
    assert res is not one.results()
    with pytest.raises(ValueError):
        res.combine([(0, 1.0)])
    # Reactions (global axes, the skew roller included, the stay anchored at
    # the pin pulling on it) carry the loads and the stay weights.
    weight = sum(500.0 * 0.999 * math.dist((10.0 * i, 0.0, 0.0), (20.0, 0.6, 25.0)) for i in (0, 1, 3, 4))
    total = [sum(res.reaction(n, d) for n in range(1, 7)) for d in ("dx", "dy", "dz")]
    assert total == pytest.approx([0.0, -6e3, 3e5 + weight], abs=1e-6 * 3e5)


def test_cable_state_tangent():
    m = stayed_deck()
    r = m.solve_cable_static()
    t = m.tangent_of_cable_state(r)
    assert t.source == "cable_state:1"
    assert (t.converged, t.regularized, t.active_bars, t.active_supports, t.section_overrides) == (
        True, False, None, None, [])
    assert t.n_free == 6 * 6 - 4 - 2
    with pytest.raises(TypeError) as e:
        m.tangent_of_cable_state(r.results())
    assert "while processing 'results'" in str(e.value.__notes__)
    other = stayed_deck(span=11.0)
    other.add_node(0.0, 50.0, 0.0)
    with pytest.raises(ValueError) as e:
        other.tangent_of_cable_state(r)
    assert str(e.value).startswith("cable tangent failed: phasing snapshot field cable-state u_full has length 36")


ERRORS = [
    ("no cables", lambda: vx.Model("spatiale"), lambda m: m.solve_cable_static(),
     "cable-static analysis failed: model has no cable elements: solve it with Model.solve (the linear path) \u2014 the "
     "geometric-NL driver is not a silent linear fallback"),
    ("two cases", lambda: two_cases(), lambda m: m.solve_cable_static(),
     "cable-static analysis failed: cable statics is nonlinear: exactly one combined load case is required (got 2; "
     "no superposition)"),
    ("iterations", lambda: hung_node()[0], lambda m: m.solve_cable_static(max_iterations=0),
     "cable-static analysis failed: bad cable-static options: max_iterations must be >= 1"),
    ("substeps", lambda: hung_node()[0], lambda m: m.solve_cable_static(substeps=0),
     "cable-static analysis failed: bad cable-static options: substeps must be >= 1"),
    ("tolerance", lambda: hung_node()[0], lambda m: m.solve_cable_static(tol_rel=0),
     "cable-static analysis failed: bad cable-static options: tol_rel must be finite and > 0"),
    ("free rotation", lambda: free_rotation(), lambda m: m.solve_cable_static(),
     "cable-static analysis failed: node 3 component 3 is free but carries no stiffness source (no bar, no spring; "
     "cables carry no moment and no rotational stiffness) \u2014 block it with a support"),
    ("short start", lambda: hung_node()[0], lambda m: m.solve_cable_static_about([0.0] * 17),
     "cable-static (about state) failed: warm-start displacement vector has length 17 but the model has 18 full "
     "DOFs (6 per node) \u2014 the state does not belong to this model"),
    ("NaN start", lambda: hung_node()[0], lambda m: m.solve_cable_static_about([0.0] * 5 + [math.nan] + [0.0] * 12),
     "cable-static (about state) failed: bad cable-static options: warm-start displacement vector must be finite"),
]


def two_cases():
    m = hung_node()[0]
    m.load_case("empty")
    return m


def free_rotation():
    m = vx.Model("spatiale")
    a, b, c = m.add_node(0, 0, 10), m.add_node(30, 4, 12), m.add_node(13, 1, 0)
    m.support(a, FULL)
    m.support(b, FULL)
    m.add_cable_element(a, c, 17.0, 1e7, 50.0)
    m.add_cable_element(c, b, 21.5, 1e7, 50.0)
    m.load_case()
    return m


@pytest.mark.parametrize("name, build, call, text", ERRORS, ids=[e[0] for e in ERRORS])
def test_refusal_texts(name, build, call, text):
    m = build()
    with pytest.raises(ValueError) as e:
        call(m)
    assert str(e.value) == text


def test_no_convergence_text_and_conversions():
    m = hung_node()[0]
    with pytest.raises(ValueError) as e:
        m.solve_cable_static(max_iterations=1)
    msg = str(e.value)
    assert msg.startswith("cable-static analysis failed: cable-static Newton: no convergence in substep 1/1 after 1 "
                          "iterations (residual ")
    assert msg.endswith("); try more substeps or check for a slack-degenerate (e.g. weightless compressed) cable")
    with pytest.raises(OverflowError):
        m.solve_cable_static(max_iterations=-1)
    with pytest.raises(TypeError):
        m.solve_cable_static_about("0" * 18)


def planar_hung_node(site=(0.0, 0.0)):
    """The user guide's node hung in the X-Z plane from two anchors, its plan
    coordinates shifted by `site`."""
    m = vx.Model("spatiale")
    a, b, c = (m.add_node(x + site[0], site[1], z) for x, z in ((0.0, 10.0), (30.0, 12.0), (13.0, 0.0)))
    m.support(a, FULL)
    m.support(b, FULL)
    m.support(c, "dy rx ry rz")
    cables = [(a, c, 16.6, 1e7, 50.0), (c, b, 21.2, 2e7, 80.0)]
    for n1, n2, l0, ea, w in cables:
        m.add_cable_element(n1, n2, l0, ea, w)
    m.load_case("P").nodal_force(c, fz=-2e4)
    return m, None, cables


@pytest.mark.parametrize("build", [hung_node, planar_hung_node], ids=["hung node", "guide's node"])
@pytest.mark.parametrize("site", [(6e5, 0.0), (0.0, 5e6), (6e5, 5e6), (6e6, 0.0)],
                         ids=["easting 6e5", "northing 5e6", "both", "easting 6e6"])
def test_a_hung_node_far_from_the_origin_at_the_default_settings(build, site):
    """Grid coordinates resolve a cable's chord to an ulp of their size: at
    the default settings the state is the origin's to within that, the
    displacements to an ulp of the coordinates and each tension to its
    chord stiffness times that ulp."""
    far, _, cables = build(site=site)
    near = build()[0].solve_cable_static()
    got = far.solve_cable_static()
    ulp = math.ulp(max(abs(c) for c in site))
    np.testing.assert_allclose(got.u_full(), near.u_full(), rtol=0, atol=2 * ulp)
    for f, f0, (_, _, l0, ea, _) in zip(got.cable_forces(), near.cable_forces(), cables):
        assert abs(f[3] - f0[3]) <= 2 * ea / l0 * ulp


@pytest.mark.parametrize("ea, tol_rel", [(2e8, 1e-13), (2e9, 1e-13), (2e10, 1e-11)])
def test_a_tolerance_below_the_rounding_floor_is_met_at_the_floor(ea, tol_rel):
    # Stiff stays on a steel deck: the residual cannot be resolved below a
    # few ulps of the stays' stiffness times the coordinates.  A tolerance
    # asking for less is met there, well before the iteration budget, and the
    # state is where a looser solve puts it.
    m = mast_deck(ea)
    tight = m.solve_cable_static(tol_rel=tol_rel)
    assert tight.iterations < 60
    np.testing.assert_allclose(tight.u_full(), m.solve_cable_static().u_full(), rtol=0, atol=1e-9)


@pytest.mark.serial
def test_ctrl_c_stops_the_newton_loop():
    m = stayed_deck(panels=12)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            m.solve_cable_static(substeps=10 ** 7)
    finally:
        timer.cancel()
    assert m.solve_cable_static().iterations > 0


SCRIPT = """
import test_cable_static as t
m = t.stayed_deck(panels=8)
r = m.solve_cable_static(substeps=2)
print([x.hex() for x in r.u_full()])
print([[f[0], [x.hex() for x in f[1] + f[2]], f[3].hex(), f[4].hex(), f[5].hex()] for f in r.cable_forces()])
res = r.results()
print([res.reaction(1, d).hex() for d in ("dx", "dy", "dz", "rx", "ry", "rz")], r.iterations)
"""


def test_same_bits_for_any_worker_count():
    one, eight = stdout_by_worker_count(SCRIPT, [1, 8])
    assert one == eight and one.count("\n") == 3


def fan_stayed_deck(length=1.0, force=1.0, site=(0.0, 0.0)):
    """A 120 m steel box deck (0.6 m2, 0.3 m4) in 7.5 m panels carrying 120
    kN/m (0.9 MN at each deck node), held by eight fan stays (EA
    7.8e8 N, 308 N/m, 0.15 % shorter than their chords) from a concrete pylon
    rising 40 m above the deck, in the X-Z plane at `site`; `length` and
    `force` the units as multiples of the metre and the newton.  Returns the
    model, its node positions in metres and its stays (anchors, l0 in m)."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=2.1e11 * force / length ** 2, nu=0.3)
    deck_sec = m.add_section(sx=0.6 * length ** 2, ix=0.5 * length ** 4, iy=0.3 * length ** 4, iz=0.3 * length ** 4)
    pylon_sec = m.add_section(sx=2.0 * length ** 2, ix=2.0 * length ** 4, iy=1.5 * length ** 4, iz=1.5 * length ** 4)
    points, ids = [], []

    def node(x, z):
        points.append((x, 0.0, z))
        ids.append(m.add_node((x + site[0]) * length, site[1] * length, z * length))
        return len(ids) - 1

    deck = {x: node(x, 0.0) for x in np.arange(-60.0, 60.1, 7.5)}
    pylon = {z: node(0.0, z) for z in (-20.0, 10.0, 20.0, 30.0, 34.0, 36.0, 38.0, 40.0)}
    for chain, sec in ((list(deck.values()), deck_sec), (list(pylon.values()), pylon_sec)):
        for a, b in zip(chain, chain[1:]):
            m.add_bar(ids[a], ids[b], sec, mat)
    stays = []
    for x, z in ((15.0, 34.0), (30.0, 36.0), (45.0, 38.0), (60.0, 40.0)):
        for side in (-1.0, 1.0):
            a, b = pylon[z], deck[side * x]
            l0 = (1 - 1.5e-3) * math.dist(points[a], points[b])
            m.add_cable_element(ids[a], ids[b], l0 * length, ea=7.8e8 * force, w=308.0 * force / length)
            stays.append((a, b, l0))
    m.support(ids[pylon[-20.0]], FULL)
    m.support(ids[deck[0.0]], "dy dz rx rz")
    m.support(ids[deck[-60.0]], "dy dz rx rz")
    m.support(ids[deck[60.0]], "dx dy dz rx rz")
    for k, n in list(deck.items()) + list(pylon.items())[1:]:
        if n not in (deck[0.0], deck[-60.0], deck[60.0]):
            m.support(ids[n], "dy rx rz")
    lc = m.load_case("deck")
    for n in deck.values():
        lc.nodal_force(ids[n], fz=-9e5 * force)
    return m, points, stays


def catenary_end_forces(pa, pb, l0, ea, w):
    """The forces an elastic catenary of unstrained length l0 exerts on its
    anchors pa and pb (z up), from its two span equations in the horizontal
    pull h and the vertical pull v at pb."""
    d = np.subtract(pb, pa)
    lx, lz = math.hypot(d[0], d[1]), d[2]

    def gaps(x):
        h, v = x
        low = v - w * l0
        return [(h * l0 / ea + h / w * (math.asinh(v / h) - math.asinh(low / h)) - lx) / lx,
                (w * l0 * l0 / ea * (v / (w * l0) - 0.5) + (math.hypot(h, v) - math.hypot(h, low)) / w - lz) / lx]

    t = ea * (math.hypot(lx, lz) - l0) / l0
    # Solved to the rounding of its closing gaps (fsolve says so once it can gain no digit).
    h, v = fsolve(gaps, [t * lx / math.hypot(lx, lz), t * lz / math.hypot(lx, lz) + w * l0 / 2], xtol=1e-13,
                  full_output=True)[0]
    assert max(map(abs, gaps((h, v)))) < 1e-13
    across = np.array([d[0], d[1], 0.0]) / lx
    return h * across + [0.0, 0.0, v - w * l0], -h * across - [0.0, 0.0, v], h


STAY_SETTINGS = {"N.m": (1.0, 1.0, (0.0, 0.0)), "N.mm": (1e3, 1.0, (0.0, 0.0)), "kN.m": (1.0, 1e-3, (0.0, 0.0)),
                 "N.m on the grid": (1.0, 1.0, (6e5, 5e6)), "N.mm on the grid": (1e3, 1.0, (6e5, 5e6))}


@pytest.mark.parametrize("tol_rel", [1e-10, 1e-13])
@pytest.mark.parametrize("settings", list(STAY_SETTINGS))
def test_fan_stayed_deck_in_any_units_and_place(settings, tol_rel):
    """A real fan of stays at any tolerance, in N.m, N.mm and kN.m, at the
    origin and at grid coordinates: every stay exerts on its anchors the
    forces of its own elastic catenary between them, and the deck's state is
    the origin's to within what the coordinates resolve (at the origin a
    tolerance of 1e-13 was refused, the residual held some 2e-12 of the
    forces by the catenaries' own rounding; on the grid it was met)."""
    length, force, site = STAY_SETTINGS[settings]
    m, points, stays = fan_stayed_deck(length, force, site)
    got = m.solve_cable_static(tol_rel=tol_rel)
    u = np.array(got.u_full()).reshape(-1, 6)[:, :3] / length
    reference = np.array(fan_stayed_deck()[0].solve_cable_static().u_full()).reshape(-1, 6)[:, :3]
    coordinates = max(abs(c) for c in site) or 60.0
    np.testing.assert_allclose(u, reference, rtol=0, atol=max(1e-11, 4 * math.ulp(coordinates)))
    for (a, b, l0), (_, f1, f2, *_) in zip(stays, got.cable_forces()):
        fa, fb, h = catenary_end_forces(np.add(points[a], u[a]), np.add(points[b], u[b]), l0, 7.8e8, 308.0)
        # the chord is known to an ulp of the coordinates: each force to the stay's stiffness times that
        bound = max(1e-9 * h, 8 * 7.8e8 / l0 * math.ulp(coordinates))
        np.testing.assert_allclose(np.array(f1) / force, fa, rtol=0, atol=bound)
        np.testing.assert_allclose(np.array(f2) / force, fb, rtol=0, atol=bound)


def stayed_footbridge(lengths, live):
    """The guide's footbridge with a backstay and three forestays from a
    steel pylon to a 54 m steel deck, stays of unstrained lengths `lengths`
    (by deck abscissa); one case: dead load plus `live` (deck abscissa:
    vertical force)."""
    m = vx.Model("spatiale")
    steel = m.add_material(E=2.1e11, nu=0.3, rho=7850.0)
    deck_sec = m.add_section(sx=0.15, ix=0.004, iy=0.012, iz=0.30)
    deck = {x: m.add_node(x, 0.0, 0.0) for x in range(-18, 37, 3)}
    bars = [m.add_bar(deck[x], deck[x + 3], deck_sec, steel) for x in range(-18, 36, 3)]
    foot, head = m.add_node(0.0, 0.0, -6.0), m.add_node(0.0, 0.0, 20.0)
    m.add_bar(foot, head, m.add_section(sx=0.10, ix=0.02, iy=0.03, iz=0.03), steel)
    m.support(foot, FULL)
    m.support(deck[-18], "dx dy dz rx")
    m.support(deck[0], "dy dz")
    m.support(deck[36], "dy dz")
    stays = [m.add_cable_element(head, deck[x], l0, ea=3.51e8, w=178.6) for x, l0 in lengths.items()]
    case = m.load_case("G + Q")
    case.self_weight()
    for b in bars:
        case.bar_uniform(b, wz=-6e3)
    for x, fz in live.items():
        case.nodal_force(deck[x], fz=fz)
    return m, deck, head, stays


# The stays' unstrained lengths by deck abscissa, form-found
# (solve_initial_state) so that the four hung deck nodes sit at z = 0 under
# the dead load.
FORM_FOUND = {-9: 22.05984041863603, 9: 21.78261507001674, 18: 26.664934159244453, 27: 33.29894760957419}


@pytest.mark.parametrize("live", [{18: -3e5}, {x: -6e4 for x in (6, 15, 18, 21, 24)},
                                  {x: -3e5 / 11 for x in range(3, 36, 3)}], ids=["mid-span", "five", "spread"])
def test_a_form_found_footbridge_under_live_load_meets_a_tolerance_below_its_floor(live):
    # 300 kN on the main span of the form-found footbridge: a tolerance below
    # what its stays' catenaries resolve is met at that floor, in a few
    # iterations, where the looser solve puts the deck.
    m = stayed_footbridge(FORM_FOUND, live)[0]
    want = np.array(m.solve_cable_static(tol_rel=1e-9).u_full())
    for tol_rel in (1e-12, 1e-13):
        got = m.solve_cable_static(tol_rel=tol_rel)
        assert got.iterations < 15
        np.testing.assert_allclose(got.u_full(), want, rtol=0, atol=1e-9 * np.abs(want).max())
