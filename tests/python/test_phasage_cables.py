"""Cables in construction phasing: a stayed cantilever against the cable
statics of the same structure and an independent catenary solve, the
weightless closed forms of the tension orders and the thermal factor, a
resume from a save point bit for bit, the refusal texts, and the Timeline
cable methods' conversions."""
import math
import os
import signal
import threading

import numpy as np
import pytest
from scipy.optimize import fsolve

import vantelorix as v
from test_cable_static import span_equations

FULL = "dx dy dz rx ry rz"
DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
COMPS = ("N", "Ty", "Tz", "Mx", "My", "Mz")
TOP = (0.0, 0.0, 15.0)
TIP_LOAD = -1.0e5


def stayed_cantilever(w=500.0, load_case=False):
    """A two-bar cantilever along X clamped at d0, its tip d2 held by one stay from the fixed anchor top."""
    m = v.Model("spatiale")
    mat = m.add_material(3.5e10)
    sec = m.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    d = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(3)]
    bars = [m.add_bar(d[0], d[1], sec, mat), m.add_bar(d[1], d[2], sec, mat)]
    top = m.add_node(*TOP)
    m.support(d[0], FULL)
    m.support(top, FULL)
    chord = math.dist(TOP, (20.0, 0.0, 0.0))
    cable = m.add_cable_element(top, d[2], 0.999 * chord, 2e9, w)
    if load_case:
        m.load_case().nodal_force(d[2], fz=TIP_LOAD)
    return m, d, bars, top, cable


def law():
    return v.Concrete("ec2", 30.0)


def tip_load(node):
    pl = v.PhaseLoads()
    pl.nodal_force(node, fz=TIP_LOAD)
    return pl


def erected(m, d, bars, top, cable):
    tl = v.Timeline()
    tl.activate(bars, [d[0], top])
    tl.charg(tip_load(d[2]))
    tl.activate_cables([cable])
    return tl


def final_case(p):
    return p.results(), len(p.etat_labels())


def state_bits(p, nodes, bars):
    res, k = final_case(p)
    vals = [res.node_disp(n, dof, k) for n in nodes for dof in DOFS]
    vals += [res.reaction(n, dof, k) for n in nodes for dof in DOFS]
    vals += [res.bar_force_at(b, c, xi, k) for b in bars for c in COMPS for xi in (0.0, 1.0)]
    return [x.hex() for x in vals]


def cable_bits(states):
    return [(s.cable, s.l0.hex(), s.h.hex(), s.t1.hex(), s.t2.hex(), [x.hex() for x in s.force_anchor1()],
             [x.hex() for x in s.force_anchor2()]) for s in states]


def test_activated_stay_matches_the_cable_statics_and_the_catenary():
    m, d, bars, top, cable = stayed_cantilever()
    p, states = m.solve_phasage_cables(law(), 0.0, erected(m, d, bars, top, cable))
    assert [s.cable for s in states] == [cable]
    s = states[0]
    res, k = final_case(p)
    # The same structure with the stay in from the start: one equilibrium, whatever the path.
    ref_model, *_ = stayed_cantilever(load_case=True)
    ref = ref_model.solve_cable_static().results()
    for n in d:
        for dof in DOFS:
            assert res.node_disp(n, dof, k) == pytest.approx(ref.node_disp(n, dof), rel=1e-9, abs=1e-15)
    # The reported state is the cable element at the deformed anchors...
    p1 = np.array(TOP)
    p2 = np.array([20.0, 0.0, 0.0]) + [res.node_disp(d[2], dof, k) for dof in ("dx", "dy", "dz")]
    e = v.solve_cable_element(tuple(p1), tuple(p2), s.l0, 2e9, 500.0)
    assert s.force_anchor1() == e.f1 and s.force_anchor2() == e.f2
    h, v1, v2, t1, t2 = e.plane()
    assert (s.h, s.t1, s.t2) == (h, t1, t2)
    # ... and the elastic catenary solved independently.
    dxh, dz = math.hypot(*(p2 - p1)[:2]), (p2 - p1)[2]
    scale = 500.0 * s.l0

    def eqs(x):
        lx, lz = span_equations(x[0] * scale, x[1] * scale, s.l0, 2e9, 500.0)
        return [(lx - dxh) / s.l0, (lz - dz) / s.l0]

    hv = fsolve(eqs, [0.9 * s.h / scale, 0.9 * v1 / scale], xtol=1e-14) * scale
    assert s.h == pytest.approx(hv[0], rel=1e-9) and v1 == pytest.approx(hv[1], rel=1e-9)
    assert s.t2 == pytest.approx(math.hypot(hv[0], hv[1] + 500.0 * s.l0), rel=1e-9)
    # The supports carry the tip load plus the stay's weight.
    for dof, expect in (("dx", 0.0), ("dy", 0.0), ("dz", -TIP_LOAD + 500.0 * s.l0)):
        total = sum(res.reaction(n, dof, k) for n in (d[0], top))
        assert total == pytest.approx(expect, abs=1e-6 * abs(TIP_LOAD))
    assert [w for w, _ in p.regime_stamps()] == ["charg", "cable-activate"]


def test_a_timeline_that_activates_no_cable_runs_like_the_plain_driver():
    m, d, bars, top, cable = stayed_cantilever()
    plain = v.Model("spatiale")
    mat = plain.add_material(3.5e10)
    sec = plain.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    n = [plain.add_node(10.0 * i, 0.0, 0.0) for i in range(3)]
    pbars = [plain.add_bar(n[0], n[1], sec, mat), plain.add_bar(n[1], n[2], sec, mat)]
    ptop = plain.add_node(*TOP)
    plain.support(n[0], FULL)
    plain.support(ptop, FULL)
    tl = v.Timeline()
    tl.activate(bars, [d[0], top])
    tl.charg(tip_load(d[2]))
    tl.deactivate(supports=[top])
    tl.sauver("s")
    p, states = m.solve_phasage_cables(law(), 0.0, tl)
    ref = plain.solve_phasage(law(), 0.0, tl)
    assert states == [] and state_bits(p, d + [top], bars) == state_bits(ref, n + [ptop], pbars)
    assert p.regime_stamps() == ref.regime_stamps()


def anchored(n_cables=1, w=0.0):
    """Weightless cables between fully fixed anchors (no bar): nothing moves, the lengths decide."""
    m = v.Model("spatiale")
    a = m.add_node(0.0, 0.0, 0.0)
    b = m.add_node(30.0, 4.0, 12.0)
    m.support(a, FULL)
    m.support(b, FULL)
    cables = [m.add_cable_element(a, b, 32.0 - 0.1 * k, 1e7, w) for k in range(n_cables)]
    return m, [a, b], cables


def test_weightless_closed_forms_thermal_factor_and_order():
    lh = math.hypot(30.0, 4.0)
    chord = math.hypot(lh, 12.0)
    ea = 1e7
    m, nodes, (c1, c2) = anchored(2)
    for order, expect in ((("t1", 2e5), chord * ea / (2e5 + ea)),
                          (("t2", 2e5), chord * ea / (2e5 + ea)),
                          (("h", 1.5e5), chord * ea / (1.5e5 * chord / lh + ea))):
        tl = v.Timeline()
        tl.activate(supports=nodes)
        tl.activate_cables([c2])
        tl.activate_cables([c1])
        tl.tension_cables([(c2, order[0], order[1])])
        p, states = m.solve_phasage_cables(law(), 0.0, tl)
        assert [s.cable for s in states] == [c1, c2]  # ascending id whatever the activation order
        s = states[1]
        assert s.l0 == pytest.approx(expect, rel=1e-15)
        assert s.t1 == s.t2
        target = order[1] if order[0] != "h" else order[1] * chord / lh
        assert s.t1 == pytest.approx(target, rel=1e-9)
        assert states[0].l0 == 32.0
    # Two thermal events compound on the current length.
    tl = v.Timeline()
    tl.activate(supports=nodes)
    tl.activate_cables([c1, c2])
    tl.cable_thermal([c1], -20.0, 1.2e-5)
    tl.cable_thermal([c1, c2], 35.0, 1.2e-5)
    p, states = m.solve_phasage_cables(law(), 0.0, tl)
    assert states[0].l0 == 32.0 * (-20.0 * 1.2e-5 + 1.0) * (35.0 * 1.2e-5 + 1.0)
    assert states[1].l0 == 31.9 * (35.0 * 1.2e-5 + 1.0)


def test_l0_orders_repeating_the_lengths_solve_nothing_but_stamp():
    m, d, bars, top, cable = stayed_cantilever()
    tl = erected(m, d, bars, top, cable)
    before, states = m.solve_phasage_cables(law(), 0.0, tl)
    tl.tension_cables([(cable, "l0", states[0].l0)])
    after, again = m.solve_phasage_cables(law(), 0.0, tl)
    assert state_bits(after, d + [top], bars) == state_bits(before, d + [top], bars)
    assert cable_bits(again) == cable_bits(states)
    assert [w for w, _ in after.regime_stamps()] == ["charg", "cable-activate", "cable-tension"]


def test_every_later_increment_is_coupled_while_the_stay_is_active():
    """A load after activation moves the tip less than the bare cantilever would: the stay carries part."""
    m, d, bars, top, cable = stayed_cantilever()
    tl = erected(m, d, bars, top, cable)
    tl.etat("stayed")
    tl.charg(tip_load(d[2]))
    p, states = m.solve_phasage_cables(law(), 0.0, tl)
    res = p.results()
    # Cable statics take one combined case: the second tip load is the same load twice.
    combined, *_ = stayed_cantilever()
    combined.load_case().nodal_force(d[2], fz=2 * TIP_LOAD)
    ref = combined.solve_cable_static().results()
    assert res.node_disp(d[2], "dz", 1) == pytest.approx(ref.node_disp(d[2], "dz"), rel=1e-9)
    assert res.node_disp(d[2], "dz", 1) - res.node_disp(d[2], "dz", 0) > TIP_LOAD * 20.0 ** 3 / (3 * 3.5e10 * 0.06)


@pytest.mark.parametrize("dt", [-1.0, 0.1, 25.0])
def test_small_and_large_thermal_changes_of_a_stiff_stay_reach_the_cable_statics(dt):
    """A tenth of a degree on the stay moves the tip by micrometres; the coupled increment still converges."""
    m, d, bars, top, cable = stayed_cantilever()
    tl = erected(m, d, bars, top, cable)
    tl.cable_thermal([cable], dt, 1.2e-5)
    p, (s,) = m.solve_phasage_cables(law(), 0.0, tl)
    pool = 0.999 * math.dist(TOP, (20.0, 0.0, 0.0))
    assert s.l0 == pool * (dt * 1.2e-5 + 1.0)
    ref_model = v.Model("spatiale")
    mat = ref_model.add_material(3.5e10)
    sec = ref_model.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    n = [ref_model.add_node(10.0 * i, 0.0, 0.0) for i in range(3)]
    ref_model.add_bar(n[0], n[1], sec, mat)
    ref_model.add_bar(n[1], n[2], sec, mat)
    t = ref_model.add_node(*TOP)
    ref_model.support(n[0], FULL)
    ref_model.support(t, FULL)
    ref_model.add_cable_element(t, n[2], s.l0, 2e9, 500.0)
    ref_model.load_case().nodal_force(n[2], fz=TIP_LOAD)
    ref = ref_model.solve_cable_static().results()
    res, k = final_case(p)
    b_res, b_k = final_case(m.solve_phasage_cables(law(), 0.0, erected(m, d, bars, top, cable))[0])
    tip_before = b_res.node_disp(d[2], "dz", b_k)
    assert res.node_disp(d[2], "dz", k) == pytest.approx(ref.node_disp(n[2], "dz"), rel=1e-10)
    # The movement itself, however small, is right too.
    assert res.node_disp(d[2], "dz", k) - tip_before == pytest.approx(ref.node_disp(n[2], "dz") - tip_before,
                                                                      rel=1e-6)


def test_resume_from_a_save_point_is_bit_identical():
    m, d, bars, top, cable = stayed_cantilever()
    tl = erected(m, d, bars, top, cable)
    tl.sauver("stayed")
    suffix = v.Timeline()
    suffix.tension_cables([(cable, "h", 1.2e6)])
    suffix.cable_thermal([cable], 15.0, 1.2e-5)
    suffix.charg(tip_load(d[1]))
    suffix.etat("end")
    tl.splice(suffix)
    whole, whole_states = m.solve_phasage_cables(law(), 0.0, tl)
    resumed, resumed_states = m.resume_phasage_cables(law(), whole.snapshot_json("stayed"), suffix)
    assert resumed.resumed_from() == ("stayed", 0.0)
    assert state_bits(resumed, d + [top], bars) == state_bits(whole, d + [top], bars)
    assert cable_bits(resumed_states) == cable_bits(whole_states)
    assert whole_states[0].l0 != 0.999 * math.dist(TOP, (20.0, 0.0, 0.0))


def run_error(m, build):
    tl = v.Timeline()
    build(tl)
    with pytest.raises(ValueError) as e:
        m.solve_phasage_cables(law(), 0.0, tl)
    return str(e.value)


REJ = "cable phasage failed: phasage cable event rejected: "
NO_CABLES = ("the model has no cable elements: add them with Model.add_cable_element and run the timeline with "
             "Model.solve_phasage_cables")


def test_refusal_texts():
    m, d, bars, top, c = stayed_cantilever()
    up = lambda tl: tl.activate(bars, [d[0], top])  # noqa: E731
    on = lambda tl: (up(tl), tl.activate_cables([c]))  # noqa: E731
    cases = [
        (lambda tl: (up(tl), tl.activate_cables([])),
         REJ + "the event names no cable (empty list) \u2014 a cable event must order something"),
        (lambda tl: (up(tl), tl.activate_cables([c, 99])), REJ + "cable element 99 does not exist in the model"),
        (lambda tl: (up(tl), tl.tension_cables([(c, "l0", 5.0), (c, "h", 1.0)])),
         REJ + f"cable element {c} appears twice in one event \u2014 two simultaneous orders for one cable are "
               "ambiguous; split into ordered events"),
        (lambda tl: (on(tl), tl.activate_cables([c])),
         REJ + f"cable element {c} is already active \u2014 re-activation has no re-cast semantics (use "
               "TensionCables to change its tension/length)"),
        (lambda tl: (up(tl), tl.cable_thermal([c], 1.0, 1.0)),
         REJ + f"cable element {c} is not active at this point of the timeline \u2014 ActivateCables first (tensioning a cable does not activate it)"),
        (lambda tl: (tl.activate(supports=[top]), tl.activate_cables([c])),
         REJ + f"cable element {c}: anchor node {d[2]} is not part of the active structure (no active bar reaches "
               "it and it carries no active support) \u2014 the staged auto-clamp would park the cable pull in a "
               "phantom reaction; activate the carrying bar/support first"),
        (lambda tl: (on(tl), tl.deactivate([bars[1]]), tl.charg(v.PhaseLoads())),
         REJ + f"cable element {c}: anchor node {d[2]} is not part of the active structure (no active bar reaches "
               "it and it carries no active support) \u2014 the staged auto-clamp would park the cable pull in a "
               "phantom reaction; activate the carrying bar/support first"),
        (lambda tl: (on(tl), tl.tension_cables([(c, "l0", -1.0)])),
         REJ + f"cable element {c}: the ordered/resulting unstrained length -1 must be finite and > 0"),
        (lambda tl: (on(tl), tl.cable_thermal([c], -2.0, 0.5)),
         REJ + f"cable element {c}: the ordered/resulting unstrained length 0 must be finite and > 0"),
        (lambda tl: (on(tl), tl.cable_thermal([c], float("nan"), float("nan"))),
         REJ + "CableThermal input dt is not finite"),
        (lambda tl: (on(tl), tl.cable_thermal([c], 1.0, float("inf"))), REJ + "CableThermal input alpha is not finite"),
        (lambda tl: (on(tl), tl.date(5.0)),
         REJ + "Date(5) with ACTIVE cable elements: the cable-creep coupling of the interval is not implemented \u2014 advance the clock before activating cables, or keep the cable stages "
               "date-free"),
        (lambda tl: (on(tl), tl.jack_reaction_to_zero(d[0], "dz")),
         REJ + f"JackToZero(Reaction) on support node {d[0]} while cables are active: the unit-influence "
               "reaction-zeroing algebra is linear-only and a catenary-coupled structure violates it \u2014 use Jack "
               "with an explicit displacement, or JackToZero(Displacement)"),
    ]
    for build, text in cases:
        assert run_error(m, build) == text

    # The kernel's own failures: a tension target that is not positive, a slack weightless cable.
    w0, nodes, (wc,) = anchored()
    assert run_error(w0, lambda tl: (tl.activate(supports=nodes), tl.activate_cables([wc]),
                                     tl.tension_cables([(wc, "t1", -5.0)]))) == (
        f"cable phasage failed: phasage coupled increment: cable element {wc}: tension-control target must be > 0 "
        "(got -5)")
    slack = run_error(w0, lambda tl: (tl.activate(supports=nodes), tl.activate_cables([wc]),
                                      tl.tension_cables([(wc, "l0", 40.0)])))
    assert slack == (f"cable phasage failed: phasage coupled increment: cable element {wc}: weightless cable with "
                     f"chord {math.hypot(math.hypot(30.0, 4.0), 12.0)!r} <= L0 40: zero tension, indeterminate geometry")
    # A node held only by cables in translation, its rotations free.
    hung = v.Model("spatiale")
    a, b, n = hung.add_node(0.0, 0.0, 10.0), hung.add_node(30.0, 0.0, 10.0), hung.add_node(15.0, 0.0, 0.0)
    hung.support(a, FULL)
    hung.support(b, FULL)
    hung.support(n, "dy")
    ids = [hung.add_cable_element(a, n, 18.5, 1e7, 50.0), hung.add_cable_element(n, b, 18.5, 1e7, 50.0)]
    assert run_error(hung, lambda tl: (tl.activate(supports=[a, b, n]), tl.activate_cables(ids))) == (
        REJ + f"node {n} component 3 is free but carries no stiffness source (no bar, no spring; cables carry no "
              "moment and no rotational stiffness) \u2014 block it with a support")

    # Each driver refuses the other kind of model.
    plain = v.Model("spatiale")
    plain.support(plain.add_node(0.0, 0.0, 0.0), FULL)
    assert run_error(plain, lambda tl: None) == REJ + NO_CABLES
    with pytest.raises(ValueError) as e:
        m.solve_phasage(law(), 0.0, v.Timeline())
    assert str(e.value) == (
        "phasage failed: " + "model carries cable elements, which the phasing of solve_phasage, solve_phasage_variants and solve_phasage_chain "
        "does not take: run a phasing with cables through Model.solve_phasage_cables, whose timeline brings them "
        "in and tensions them (activate_cables, tension_cables, cable_thermal); for variants or a chain, run the "
        "common part once with a save point (Timeline.sauver) and continue each branch from it with "
        "Model.resume_phasage_cables")
    # The cable-aware resume checks for cables before the fingerprints.
    tl = erected(m, d, bars, top, c)
    tl.sauver("s")
    snap = m.solve_phasage_cables(law(), 0.0, tl)[0].snapshot_json("s")
    with pytest.raises(ValueError) as e:
        plain.resume_phasage_cables(law(), snap, v.Timeline())
    assert str(e.value) == "resume failed: phasage cable event rejected: " + NO_CABLES
    other, *_ = stayed_cantilever(w=400.0)
    with pytest.raises(ValueError) as e:
        other.resume_phasage_cables(law(), snap, v.Timeline())
    assert str(e.value).startswith("resume failed: phasing snapshot / tangent belongs to a model with structural "
                                   "fingerprint 0x")
    with pytest.raises(ValueError) as e:
        m.resume_phasage_cables(v.Concrete("ec2", 40.0), snap, v.Timeline())
    assert str(e.value).startswith("resume failed: phasing snapshot was saved under a concrete law with "
                                   "fingerprint 0x")
    with pytest.raises(ValueError) as e:
        m.resume_phasage_cables(law(), "{", v.Timeline())
    assert str(e.value).startswith("snapshot parse failed: ")
    bad = v.Timeline()
    bad.tension_cables([(c, "l0", -1.0)])
    with pytest.raises(ValueError) as e:
        m.resume_phasage_cables(law(), snap, bad)
    assert str(e.value) == REJ + f"cable element {c}: the ordered/resulting unstrained length -1 must be finite and > 0"


def test_timeline_cable_methods_convert_and_append_one_event():
    tl = v.Timeline()
    tl.tension_cables([])
    tl.activate_cables([])
    tl.cable_thermal([3], -20, 1e-5)
    tl.tension_cables([(1, "h", 2.0), (1, "t2", 3)])
    assert tl.event_count() == 4
    for orders, exc, text in (
            ([[1, "l0", 5.0]], TypeError, "'list' object cannot be converted to 'PyTuple'"),
            ([(1, "l0")], TypeError, "expected tuple of length 3, but got tuple of length 2"),
            ([(1, 2, 5.0)], TypeError, None),
            ("l0", TypeError, None),
            ([(1, "H", 1.0)], ValueError, "unknown tension order kind 'H' (expected 'l0', 'h', 't1' or 't2')"),
            ([(1, "l0", 1.0), (1, "t3", 1.0)], ValueError,
             "unknown tension order kind 't3' (expected 'l0', 'h', 't1' or 't2')")):
        with pytest.raises(exc) as e:
            tl.tension_cables(orders)
        if text is not None:
            assert str(e.value) == text
        if exc is TypeError:
            assert "while processing 'orders'" in "".join(e.value.__notes__)
    with pytest.raises(TypeError):
        tl.activate_cables("12")
    assert tl.event_count() == 4


def test_cable_phase_state_is_read_only():
    m, nodes, (c,) = anchored()
    tl = v.Timeline()
    tl.activate(supports=nodes)
    tl.activate_cables([c])
    _, (s,) = m.solve_phasage_cables(law(), 0.0, tl)
    assert isinstance(s.force_anchor1(), tuple) and len(s.force_anchor2()) == 3
    with pytest.raises(AttributeError):
        s.l0 = 1.0
    with pytest.raises(TypeError):
        v.CablePhaseState()


@pytest.mark.serial
def test_ctrl_c_stops_a_cable_run_between_events(model_text):
    m, d, bars, top, cable = stayed_cantilever()
    tl = erected(m, d, bars, top, cable)
    for k in range(200000):
        tl.cable_thermal([cable], 1.0 if k % 2 else -1.0, 1e-5)
    count, before = tl.event_count(), model_text(m)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            m.solve_phasage_cables(law(), 0.0, tl)
    finally:
        timer.cancel()
    assert tl.event_count() == count and model_text(m) == before
