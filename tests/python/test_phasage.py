"""Construction phasing from Python: Timeline, PhaseLoads, Concrete,
Model.solve_phasage and Phasage.  Closed forms (locked-in pier moments), the
static solve as oracle, the origin ledgers summed with numpy over random
timelines, the refusal texts, and the concrete law's formulas."""
import math
import os

import numpy as np
import pytest

import vantelorix as v
import members
from worker_runs import stdout_by_worker_count

Q = -1.0e4
DOFS = ["dx", "dy", "rz"]
COMPS = ["N", "Ty", "Mz"]


def beam(n_bars=4, supports=(1, 3, 5), prop=False):
    """Plane beam along X, 2 m bars, pinned at the first support, rollers at the others."""
    m, nodes, bars, sec, mat = members.beam(2.0 * n_bars, n_bars, dict(E=2.1e11), dict(sx=0.01, iz=2e-5),
                                            [n - 1 for n in supports], "plane")
    if prop:
        ground = m.add_node(4.0, -2.0, 0.0)
        m.support(ground, "dx dy rz")
        bars.append(m.add_bar(ground, nodes[2], sec, mat))
    return m, nodes, bars


def law():
    return v.Concrete("ec2", 30.0)


def loads_on(bars, q=Q):
    pl = v.PhaseLoads()
    for b in bars:
        pl.bar_uniform(b, wy=q)
    return pl


def state(results, model_nodes, model_bars, case):
    """Every nodal value and every bar end force of one case, as one vector."""
    vals = []
    for n in model_nodes:
        for d in DOFS:
            vals.append(results.node_disp(n, d, case))
            vals.append(results.reaction(n, d, case))
    for b in model_bars:
        for c in COMPS:
            for xi in (0.0, 1.0):
                vals.append(results.bar_force_at(b, c, xi, case))
    return np.array(vals)


def test_everything_at_once_equals_the_static_solve_and_its_ledger():
    m, nodes, bars = beam()
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wy=Q)
    lc.nodal_force(nodes[1], fy=-3e4, mz=2e3)
    pl = loads_on(bars)
    pl.nodal_force(nodes[1], fy=-3e4, mz=2e3)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[2], nodes[4]])
    tl.charg(pl)
    p = m.solve_phasage(law(), 0.0, tl)
    ref = state(m.solve(), nodes, bars, 0)
    res = p.results()
    got = state(res, nodes, bars, 0)
    np.testing.assert_allclose(got, ref, rtol=0, atol=1e-12 * np.abs(ref).max())
    led = p.ledgers()
    assert p.ledger_labels() == ["S(G)", "S(Po)", "S(DeltaP)"]
    assert np.array_equal(state(led, nodes, bars, 0), got)
    assert not state(led, nodes, bars, 1).any() and not state(led, nodes, bars, 2).any()
    assert np.array_equal(state(p.weighted(1, 1, 1), nodes, bars, 0), got)
    assert p.regime_stamps() == [("charg", "linear")]
    assert p.ledger_note() is None and p.resumed_from() is None
    assert p.placements() == [] and p.section_stages() == []


def test_span_by_span_locks_in_minus_ql2_over_16():
    m, nodes, bars = beam()
    tl = v.Timeline()
    tl.activate(bars[:2], [nodes[0], nodes[2]])
    tl.charg(loads_on(bars[:2]))
    tl.etat("span 1")
    tl.activate(bars[2:], [nodes[4]])
    tl.charg(loads_on(bars[2:]))
    p = m.solve_phasage(law(), 0.0, tl)
    L = 4.0
    phased = p.results().bar_force_at(bars[1], "Mz", 1.0, 1)
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wy=Q)
    mono = m.solve().bar_force_at(bars[1], "Mz", 1.0, 0)
    assert abs(mono) == pytest.approx(abs(Q) * L * L / 8, rel=1e-10)
    assert phased == pytest.approx(mono / 2, rel=1e-10)
    # After the first span alone the pier carries no moment.
    assert abs(p.results().bar_force_at(bars[1], "Mz", 1.0, 0)) < 1e-9 * abs(mono)
    assert p.etat_labels() == ["span 1"]


@pytest.mark.parametrize("removed", ["support", "prop"])
def test_removing_a_loaded_member_equals_the_structure_without_it(removed):
    prop = removed == "prop"
    m, nodes, bars = beam(supports=(1, 5) if prop else (1, 3, 5), prop=prop)
    beam_bars = bars[:4]
    supports = [nodes[0], nodes[4]] + ([nodes[-1] + 1] if prop else [nodes[2]])
    tl = v.Timeline()
    tl.activate(bars, supports)
    tl.charg(loads_on(beam_bars))
    if prop:
        tl.deactivate([bars[4]])
    else:
        tl.deactivate(supports=[nodes[2]])
    p = m.solve_phasage(law(), 0.0, tl)

    ref_model, ref_nodes, ref_bars = beam(supports=(1, 5))
    lc = ref_model.load_case()
    for b in ref_bars:
        lc.bar_uniform(b, wy=Q)
    ref = state(ref_model.solve(), ref_nodes, ref_bars, 0)
    got = state(p.results(), nodes, beam_bars, 0)
    np.testing.assert_allclose(got, ref, rtol=0, atol=1e-10 * np.abs(ref).max())
    if prop:
        assert p.ledger_note().startswith(f"Deactivate of force-carrying bars [{bars[4]}] at date 0 (")
    else:
        led = p.ledgers()
        for case in range(3):
            assert [led.reaction(nodes[2], d, case) for d in DOFS] == [0.0, 0.0, 0.0]
        assert p.ledger_note() is None
        assert p.regime_stamps() == [("charg", "linear"), ("deactivate-release", "linear")]


def test_master_state_is_the_sum_of_the_ledgers_after_every_event():
    """Random timelines on a beam grown and shortened at its tip, every prefix
    run on its own: after each event S(G) + S(Po) + S(DeltaP) is the master
    state, and the master state is the etat recorded at that point."""
    rng = np.random.default_rng(23)
    m, nodes, bars = beam(n_bars=6, supports=(1, 3, 5, 7))
    supported = {nodes[0], nodes[2], nodes[4], nodes[6]}
    for trial in range(3):
        events = [("activate", (bars[:2], [nodes[0], nodes[2]]))]
        n_active = 2
        for step in range(12):
            kind = rng.integers(0, 3)
            if kind == 0 and n_active < 6:
                n_active += 1
                tip = nodes[n_active]
                events.append(("activate", ([bars[n_active - 1]], [tip] if tip in supported else [])))
            elif kind == 2 and n_active > 2:
                tip = nodes[n_active]
                events.append(("deactivate", ([bars[n_active - 1]], [tip] if tip in supported else [])))
                n_active -= 1
            else:
                chosen = [b for b in bars[:n_active] if rng.random() < 0.6] or bars[:1]
                pl = loads_on(chosen, q=float(rng.uniform(-2e4, 2e4)))
                pl.nodal_force(nodes[int(rng.integers(0, n_active + 1))], fy=float(rng.uniform(-1e4, 1e4)))
                events.append(("charg", (pl,)))
        full = v.Timeline()
        for name, args in events:
            getattr(full, name)(*args)
            full.etat("")
        etats = m.solve_phasage(law(), 0.0, full).results()
        for k in range(1, len(events) + 1):
            tl = v.Timeline()
            for name, args in events[:k]:
                getattr(tl, name)(*args)
            p = m.solve_phasage(law(), 0.0, tl)
            final = state(p.results(), nodes, bars, 0)
            led = p.ledgers()
            s_sum = state(led, nodes, bars, 0) + state(led, nodes, bars, 1) + state(led, nodes, bars, 2)
            np.testing.assert_allclose(s_sum, final, rtol=0, atol=1e-12 * max(1.0, np.abs(final).max()))
            assert not state(led, nodes, bars, 1).any() and not state(led, nodes, bars, 2).any()
            assert np.array_equal(state(etats, nodes, bars, k - 1), final)


def test_refusal_texts():
    m, nodes, bars = beam()
    # A load on an inactive bar.
    tl = v.Timeline()
    tl.activate(bars[:1], [nodes[0], nodes[2]])
    tl.charg(loads_on(bars[1:2]))
    with pytest.raises(ValueError) as e:
        m.solve_phasage(law(), 0.0, tl)
    assert str(e.value) == (
        f"phasage failed: phasage increment load targets bar {bars[1]}, which is not active at this point of the "
        "timeline (a load on an inactive bar would take no effect; activate the bar before loading it)")
    # No translational restraint: the working model's own check.
    tl = v.Timeline()
    tl.activate(bars, [])
    tl.charg(loads_on(bars[:1]))
    with pytest.raises(ValueError) as e:
        m.solve_phasage(law(), 0.0, tl)
    assert str(e.value) == ("phasage failed: model error: no support or Winkler foundation restrains any translation: "
                            "the structure has a rigid-body translation mode (singular stiffness)")
    # A model with a cable element.
    mc, nc, bc = beam()
    mc.add_cable_element(nc[0], nc[4], 8.0, 1e8)
    with pytest.raises(ValueError) as e:
        mc.solve_phasage(law(), 0.0, v.Timeline())
    assert str(e.value) == (
        "phasage failed: " + "model carries cable elements, which the phasing of solve_phasage, solve_phasage_variants and solve_phasage_chain "
        "does not take: run a phasing with cables through Model.solve_phasage_cables, whose timeline brings them "
        "in and tensions them (activate_cables, tension_cables, cable_thermal); for variants or a chain, run the "
        "common part once with a save point (Timeline.sauver) and continue each branch from it with "
        "Model.resume_phasage_cables")
    # Weights and invalidated ledgers.
    m4, n4, b4 = beam(n_bars=8, supports=())
    for n in n4:
        m4.support(n, "dx dy")  # every piece left by the removals stays held
    tl = v.Timeline()
    tl.activate(b4, n4)
    tl.charg(loads_on(b4))
    p = m4.solve_phasage(law(), 0.0, tl)
    with pytest.raises(ValueError) as e:
        p.weighted(float("nan"), 1, 1)
    assert str(e.value) == ("weighted state failed: weighted phasing state: weight w_g = NaN is not finite — a "
                            "NaN/Inf weight would poison every component of the combined state")
    # A finite weight whose products leave the range of numbers is refused by name as well.
    with pytest.raises(ValueError) as e:
        p.weighted(1e306, 1, 1)
    assert str(e.value) == ("weighted state failed: the weights overflow at the reaction dy at node 1 (inf): they bring "
                            "values beyond the range of double-precision numbers (give the weights or the loads in "
                            "other units)")
    tl.deactivate([b4[2], b4[6]])
    p = m4.solve_phasage(law(), 28.0, tl)
    note = ("Deactivate of force-carrying bars [3, 7] at date 28 (bar removal releases a mixed-origin locked-in "
            "state in one un-decomposable increment)")
    assert p.ledger_note() == note
    with pytest.raises(ValueError) as e:
        p.weighted(1, 1.02, 0.8)
    assert str(e.value) == (
        f"weighted state failed: the S(G)/S(Po)/S(DeltaP) origin ledgers were invalidated by: {note} — a weighted (ETAT PONDERE) state after this event would mis-attribute the released mixed-origin forces, so the "
        "request is rejected")
    p.ledgers()  # still readable
    # Unknown kernel and concrete words.
    with pytest.raises(ValueError) as e:
        m.solve_phasage(law(), 0.0, v.Timeline(), kernel="Kelvin-Chain")
    assert str(e.value) == "unknown creep kernel 'kelvin-chain' (expected one_shot / volterra / kelvin_chain)"
    with pytest.raises(ValueError) as e:
        v.Concrete("EC3", 30)
    assert str(e.value) == ("unknown concrete code 'ec3' (expected ec2/bpel91/ceb90/bpel_bl/fib2010/aci_b3/bhp1/bhp2/"
                            "ec2_bhp1/ec2_bhp2)")
    with pytest.raises(ValueError) as e:
        v.Concrete("ec2", 30, cement="Quick")
    assert str(e.value) == "unknown cement class 'quick' (expected slow/normal/rapid)"


def test_builder_conversions_and_self_splice_leave_the_timeline_unchanged():
    tl = v.Timeline()
    tl.activate([1, 2], [1])
    pl = v.PhaseLoads()
    pl.bar_uniform(1, wy=-1.0)
    tl.charg(pl)
    failing = [
        (lambda: tl.activate("12"), TypeError, "bars"),
        (lambda: tl.activate(None), TypeError, "bars"),
        (lambda: tl.deactivate([1], "3"), TypeError, "supports"),
        (lambda: tl.charg([pl]), TypeError, "loads"),
        (lambda: tl.splice(pl), TypeError, "group"),
        (lambda: tl.splice(tl), RuntimeError, "group"),
        (lambda: pl.bar_uniform(1, local=1), TypeError, "local"),
        (lambda: pl.bar_concentrated(1), TypeError, None),
    ]
    for call, exc, arg in failing:
        with pytest.raises(exc) as e:
            call()
        if exc is RuntimeError:
            assert str(e.value) == "Already mutably borrowed"
        if arg and exc is TypeError:
            assert f"while processing '{arg}'" in "".join(getattr(e.value, "__notes__", []))
        assert tl.event_count() == 2
    pl.bar_uniform(2, wy=-5.0)  # reaches no event already appended
    group = v.Timeline()
    group.etat("a")
    tl.splice(group)
    tl.splice(group)
    tl.splice(v.Timeline())
    assert (tl.event_count(), group.event_count()) == (4, 1)
    with pytest.raises(TypeError):
        v.Timeline(1)


def test_failing_run_leaves_model_and_timeline_unchanged():
    m, nodes, bars = beam()
    tl = v.Timeline()
    tl.activate(bars[:1], [nodes[0]])
    tl.charg(loads_on(bars[1:2]))
    fp = m.model_fingerprint()
    with pytest.raises(ValueError):
        m.solve_phasage(law(), 0.0, tl)
    assert tl.event_count() == 2 and m.model_fingerprint() == fp
    with pytest.raises(TypeError) as e:
        m.solve_phasage("ec2", 0.0, tl)
    assert "while processing 'concrete'" in "".join(e.value.__notes__)


def test_envelope_over_etats():
    m, nodes, bars = beam()
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[2], nodes[4]])
    for k, q in enumerate([-1e4, 3e4, -2e4]):
        tl.charg(loads_on(bars[k:k + 2], q))
        tl.etat(f"e{k}")
    p = m.solve_phasage(law(), 0.0, tl)
    res = p.results()
    states = np.array([state(res, nodes, bars, k) for k in range(3)])
    # Case 0 is the minimum and case 1 the maximum of every value read, the
    # internal forces at the bars' origins included.
    for labels, idx in ([], [0, 1, 2]), (["e2", "e0"], [2, 0]), (("e1", "e1"), [1]):
        env = p.envelope(labels)
        lo, hi = np.fmin.reduce(states[idx]), np.fmax.reduce(states[idx])
        np.testing.assert_array_equal(state(env, nodes, bars, 0), lo)
        np.testing.assert_array_equal(state(env, nodes, bars, 1), hi)
    with pytest.raises(ValueError) as e:
        p.envelope(["e0", "nope", "other"])
    assert str(e.value) == "no ETAT labelled 'nope' in this phasage run"
    with pytest.raises(ValueError) as e:
        p.envelope(comb=True)
    assert str(e.value).startswith("ENV COMB over phasing states is rejected: a non-superposable")
    with pytest.raises(TypeError):
        p.envelope("e0")
    # Results.combine on the states, their ledgers and their envelope says why it cannot sum them.
    staged = "which cannot be linearly summed: each such state holds the whole history that led to it \u2014 read each"
    for res_of, k, why in [(p.results, 1, staged), (p.ledgers, 2, staged),
                           (p.envelope, 0, "is the minimum or maximum of an envelope, which is not superposable")]:
        with pytest.raises(ValueError) as e:
            res_of().combine([(k, 1.0)])
        assert str(e.value).startswith(f"combine: case {k} ") and why in str(e.value)
    empty = m.solve_phasage(law(), 0.0, v.Timeline())
    with pytest.raises(ValueError) as e:
        empty.envelope()
    assert str(e.value) == ("phasage envelope failed: phasage envelope selection is empty: no ETAT state to envelope "
                            "(an envelope of zero states has no extreme)")


def test_concrete_law():
    c = v.Concrete("EC2", 30)
    assert c.fcm() == 38
    assert c.strength(28) == pytest.approx(38, rel=1e-15)
    assert v.Concrete("bpel91", 30).strength(28) == pytest.approx(30, rel=1e-15)
    assert c.strength(0) == c.strength(1e-6)
    with pytest.raises(ValueError, match=r"^strength: t = -1 must be finite and >= 0$"):   # not an age
        c.strength(-1)
    assert c.creep_strain_ratio() == pytest.approx(1 / 1.05, rel=1e-15)
    for code in ("bpel91", "ceb90", "aci_b3"):
        assert v.Concrete(code, 30).creep_strain_ratio() == 1.0
    assert v.Concrete.nonlinear_creep_factor(18, 30) == pytest.approx(math.exp(0.225), rel=1e-15)
    assert c.nonlinear_creep_factor(10, 30) == 1.0 and v.Concrete.nonlinear_creep_factor(18, 0) == 1.0
    ecm = 22000 * (38 / 10) ** 0.3
    assert c.compliance(10, 28) == pytest.approx(1 / c.modulus(28), rel=1e-15)
    assert c.compliance(100, 28) == pytest.approx(1 / c.modulus(28) + c.creep_coefficient(100, 28) / (1.05 * ecm),
                                                  rel=1e-13)
    # EN 1992-1-1 Annex B at t = 10000, t0 = 28, RH 80, h0 = 200, fcm = 38, class N.
    t, t0, rh, h0, fcm = 10000.0, 28.0, 80.0, 200.0, 38.0
    a1, a2, a3 = (35 / fcm) ** 0.7, (35 / fcm) ** 0.2, (35 / fcm) ** 0.5
    phi_rh = (1 + (1 - rh / 100) / (0.1 * h0 ** (1 / 3)) * a1) * a2
    phi_0 = phi_rh * 16.8 / math.sqrt(fcm) / (0.1 + t0 ** 0.2)
    beta_h = min(1.5 * (1 + (0.012 * rh) ** 18) * h0 + 250 * a3, 1500 * a3)
    beta_c = ((t - t0) / (beta_h + t - t0)) ** 0.3
    assert c.creep_coefficient(t, t0) == pytest.approx(phi_0 * beta_c, rel=1e-12)
    nl = v.Concrete("ec2", 30, linear_creep=False)
    assert nl.creep_coefficient_nl(100, 28, 20) == pytest.approx(
        nl.creep_coefficient(100, 28) * math.exp(1.5 * (20 / nl.strength(28) - 0.45)), rel=1e-14)
    assert c.creep_coefficient_nl(100, 28, 30) == c.creep_coefficient(100, 28)
    assert v.Concrete("ec2", 30, tensile_creep=False).creep_strain_increment(28, 100, 28, -2) == 0.0
    assert c.creep_strain_increment(28, 100, 28, -2) == pytest.approx(
        -2 * (c.creep_coefficient(100, 28) - c.creep_coefficient(28, 28)) / (1.05 * ecm), rel=1e-13)
    assert v.Concrete("MC90", 30, cement="R").modulus(28) > 0
    with pytest.raises(TypeError):
        v.Concrete("ec2", 30, material="3")


SCRIPT = r"""
import test_phasage as t
import vantelorix as v
m, nodes, bars = t.beam(n_bars=8, supports=(1, 3, 5, 7, 9))
tl = v.Timeline()
sup = [nodes[0], nodes[2], nodes[4], nodes[6], nodes[8]]
for k in range(4):
    tl.activate(bars[2 * k:2 * k + 2], sup[k:k + 2])
    tl.charg(t.loads_on(bars[2 * k:2 * k + 2]))
    tl.etat(str(k))
tl.deactivate(supports=[sup[2]])
p = m.solve_phasage(t.law(), 0.0, tl)
res = p.results()
print(repr([float(x) for x in t.state(res, nodes, bars, 4)]))
"""


def test_results_do_not_depend_on_the_worker_count():
    outs = stdout_by_worker_count(SCRIPT, (1, 8))
    assert outs[0] == outs[1] and outs[0]


def test_buckling_about_a_saved_state_under_phase_loads():
    """A pinned column already compressed to a quarter of its Euler load: the
    added compression that buckles it is three quarters of pi^2 EI / L^2."""
    E, I, L, n = 2.1e11, 2e-5, 6.0, 16
    m = v.Model("plane")
    mat = m.add_material(E)
    sec = m.add_section(sx=0.01, iz=I)
    nodes = [m.add_node(L * i / n, 0.0, 0.0) for i in range(n + 1)]
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    p_cr = math.pi ** 2 * E * I / L ** 2
    m.load_case().nodal_force(nodes[-1], fx=-0.25 * p_cr)
    tangent = m.tangent_of_case(m.solve(), 0)
    push = v.PhaseLoads()
    push.nodal_force(nodes[-1], fx=-1.0)
    lambdas = m.buckling_on_state(tangent, push)
    assert lambdas[0] == pytest.approx(0.75 * p_cr, rel=1e-4)
    modes = m.buckling_modes_on_state(tangent, push)
    assert [md.factor for md in modes] == lambdas
    pull = v.PhaseLoads()
    pull.nodal_force(nodes[-1], fx=1.0)
    assert m.buckling_on_state(tangent, pull) == [] and m.buckling_modes_on_state(tangent, pull) == []
    with pytest.raises(TypeError) as e:
        m.buckling_on_state(tangent, [push])
    assert "while processing 'add_loads'" in "".join(e.value.__notes__)


@pytest.mark.serial
def test_ctrl_c_stops_between_events_and_leaves_model_and_timeline(model_text):
    import signal
    import threading
    m, nodes, bars = beam(n_bars=400, supports=(1, 201, 401))
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    pl = loads_on(bars[:1])
    for k in range(20000):
        # Every other increment on another active set: each one rebuilds.
        tl.deactivate(supports=[nodes[200]]) if k % 2 else tl.activate(supports=[nodes[200]])
        tl.charg(pl)
    count, before = tl.event_count(), model_text(m)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            m.solve_phasage(law(), 0.0, tl)
    finally:
        timer.cancel()
    assert tl.event_count() == count and model_text(m) == before


NAN, INF = float("nan"), float("inf")


def _date(tl, bars, nodes):
    tl.date(NAN)


def _load(tl, bars, nodes):
    pl = v.PhaseLoads()
    pl.bar_uniform(bars[0], wy=-1e3)
    pl.bar_uniform(bars[1], wy=NAN)
    tl.charg(pl)


def _jack(tl, bars, nodes):
    tl.jack(3, "dy", INF)


def _tendon(tl, bars, nodes):
    tl.prestress(v.Tendon(bars[0], 0.0, 0.1, 0.0, INF))


def _losses(tl, bars, nodes):
    tl.prestress_losses(v.Tendon(bars[0], 0.0, 0.1, 0.0, 1e6), ap=NAN, ep=1.95e11)


@pytest.mark.parametrize("event, text", [
    (_date, "phasage timeline date NaN is not a finite day"),
    (_load, "phasage Charg load 1 (bar_uniform): wy = NaN is not finite"),
    (_jack, "phasage Jack on node 3: value = inf is not finite"),
    (_tendon, "phasage Prestress tendon on bar 1: force = inf is not finite"),
    (_losses, "phasage PrestressLosses tendon on bar 1: ap = NaN is not finite"),
])
def test_non_finite_inputs_are_refused_by_name(event, text):
    m, nodes, bars = beam()
    tl = v.Timeline()
    tl.activate(bars, [1, 3, 5])
    event(tl, bars, nodes)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(law(), 28.0, tl)
    assert str(e.value) == "phasage failed: " + text


EC2_RANGE = ("is outside 12 to 90 MPa, the range of the EN 1992 law (strength classes C12/15 to C90/105); "
             "fck is in MPa")


@pytest.mark.parametrize("kwargs, text", [
    ({"fck": NAN}, "fck = NaN is not finite"),
    ({"fck": -50.0}, "fck = -50 %s" % EC2_RANGE),
    ({"fck": 35e6}, "fck = 35000000 %s" % EC2_RANGE),
    ({"fck": 11.9}, "fck = 11.9 %s" % EC2_RANGE),
    ({"code": "fib2010", "fck": 200.0},
     "fck = 200 is outside 12 to 120 MPa, the range of the fib Model Code 2010 law (C12 to C120); fck is in MPa"),
    ({"code": "aci_b3", "fck": 65.0}, "fck = 65 is outside 8.7 to 61.7 MPa, the range of the B3 law (a mean "
     "strength fck + 8.3 from 17 to 70 MPa); fck is in MPa"),
    ({"code": "bpel91", "fck": 0.0}, "fck = 0 is outside 12 to 80 MPa, the range of the BPEL laws (fc28 up to 80 "
     "MPa); fck is in MPa"),
    ({"code": "bhp1", "fck": 15.0}, "fck = 15 is outside 20 to 80 MPa, the range of the BPEL high-strength laws (fc28 "
     "up to 80 MPa; their autogenous shrinkage is (fck - 20) times a growth); fck is in MPa"),
    ({"km": 0.0}, "km = 0 must be > 0"),
    ({"h0": 0.0}, "h0 = 0 must be the notional size 2A/u in mm, at least 10 mm"),
    ({"h0": 0.25}, "h0 = 0.25 must be the notional size 2A/u in mm, at least 10 mm"),
    ({"rh": 120.0}, "rh = 120 must be a relative humidity in percent, from 40 to 100 (the laws' range)"),
    ({"rh": 0.8}, "rh = 0.8 must be a relative humidity in percent, from 40 to 100 (the laws' range)"),
])
def test_concrete_laws_that_cannot_be_right_are_refused_by_name(kwargs, text):
    """Refused when built, with the text every driver gives at run time,
    instead of a law whose own methods return 0, NaN or infinite values."""
    args = {"fck": 30.0, **kwargs}
    with pytest.raises(ValueError) as e:
        v.Concrete(args.pop("code", "ec2"), args.pop("fck"), **args)
    assert str(e.value) == "concrete law: " + text
