"""Analysis regimes of a phasing run: second-order stage increments of a
beam-column against its closed forms, the events a non-linear regime refuses,
the order of the checks of a regime switch, and what a non-linear increment
leaves behind (no save point, no weighted state)."""
import math

import numpy as np
import pytest

import vantelorix as v

E, SX, IZ = 2.1e11, 0.01, 2e-5
EI = E * IZ
L, N_BARS = 10.0, 20
P_CR = math.pi ** 2 * EI / (4 * L ** 2)  # cantilever column
H = 1.0e3

GUARD = "phasage failed: phasage analysis-regime guard: "


def column():
    """A plane cantilever along X in 20 bars (no shear areas), clamped at x = 0."""
    m = v.Model("plane")
    mat = m.add_material(E)
    sec = m.add_section(sx=SX, iz=IZ)
    nodes = [m.add_node(L * i / N_BARS, 0.0, 0.0) for i in range(N_BARS + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(N_BARS)]
    m.support(nodes[0], "dx dy rz")
    return m, nodes, bars


def law():
    return v.Concrete("ec2", 30.0)


def tip(node, fx=0.0, fy=0.0):
    pl = v.PhaseLoads()
    pl.nodal_force(node, fx=fx, fy=fy)
    return pl


def locked_then_lateral(axial, regime="second_order"):
    """Axial tip force applied linearly, then the lateral tip load H under `regime`."""
    m, nodes, bars = column()
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    tl.charg(tip(nodes[-1], fx=axial))
    tl.etat("locked")
    tl.set_regime(regime)
    tl.charg(tip(nodes[-1], fy=H))
    return m, nodes, bars, tl


def tip_increment(m, nodes, tl):
    res = m.solve_phasage(law(), 0.0, tl).results()
    return res.node_disp(nodes[-1], "dy", 1) - res.node_disp(nodes[-1], "dy", 0)


@pytest.mark.parametrize("ratio", [0.3, 0.8, -0.5, -2.0])
def test_beam_column_tip_deflection_matches_the_closed_form(ratio):
    """ratio > 0: compression ratio * P_cr locked in; < 0: tension."""
    p = ratio * P_CR
    m, nodes, _, tl = locked_then_lateral(-p)
    k = math.sqrt(abs(p) / EI)
    if p > 0:
        exact = H / (k ** 3 * EI) * (math.tan(k * L) - k * L)
    else:
        exact = H / (k ** 3 * EI) * (k * L - math.tanh(k * L))
    got = tip_increment(m, nodes, tl)
    assert got == pytest.approx(exact, rel=1e-4)
    linear = H * L ** 3 / (3 * EI)
    assert (got > linear) if p > 0 else (got < linear)


def test_stage_beyond_the_critical_load_is_refused_at_the_first_pass():
    m, nodes, _, tl = locked_then_lateral(-1.5 * P_CR)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(law(), 0.0, tl)
    assert str(e.value) == (
        "phasage failed: phasage SecondOrder stage increment [beyond_critical]: tangent K_e - KG(N_acc + N(du)) "
        "went indefinite at iteration 1 (1 negative pivots): the stage load exceeds the critical load of the "
        "accumulated + increment axial state; reduce the stage load or run a buckling analysis for the critical "
        "multiplier")


def test_without_axial_force_the_increment_is_the_linear_one():
    m, nodes, bars, tl = locked_then_lateral(0.0)
    lin = locked_then_lateral(0.0, regime="linear")[3]
    a = m.solve_phasage(law(), 0.0, tl)
    b = m.solve_phasage(law(), 0.0, lin)
    ra, rb = a.results(), b.results()
    for n in nodes:
        for d in ("dx", "dy", "rz"):
            for case in (0, 1):
                assert ra.node_disp(n, d, case) == pytest.approx(rb.node_disp(n, d, case), rel=1e-14, abs=1e-300)
                assert ra.reaction(n, d, case) == pytest.approx(rb.reaction(n, d, case), rel=1e-14, abs=1e-9)
    for bar in bars:
        for c in ("N", "Ty", "Mz"):
            assert ra.bar_force_at(bar, c, 0.0, 1) == pytest.approx(rb.bar_force_at(bar, c, 0.0, 1), rel=1e-14,
                                                                   abs=1e-9)
    assert a.regime_stamps() == [("charg", "linear"), ("charg", "second_order")]
    assert b.regime_stamps() == [("charg", "linear"), ("charg", "linear")]


def offset_top_bar_column(end, stiff=None):
    """The column with its top bar on a 0.3 m transverse rigid link at one
    end (`end`), or, with `stiff` = a stiffness factor, with that link drawn
    as a bar that much stiffer than the column."""
    m = v.Model("plane")
    mat = m.add_material(E)
    sec = m.add_section(sx=SX, iz=IZ)
    nodes = [m.add_node(L * i / N_BARS, 0.0, 0.0) for i in range(N_BARS + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(N_BARS - 1)]
    a, b = nodes[-2], nodes[-1]
    if stiff is None:
        bars.append(m.add_bar(a, b, sec, mat, **{end: [0.0, 0.3, 0.0]}))
    else:
        link = m.add_section(sx=SX * stiff, iz=IZ * stiff)
        held = a if end == "ecc_or" else b
        x = L * (N_BARS - 1) / N_BARS if end == "ecc_or" else L
        bent = m.add_node(x, 0.3, 0.0)
        bars.append(m.add_bar(*((bent, b) if end == "ecc_or" else (a, bent)), sec, mat))
        bars.append(m.add_bar(held, bent, link, mat))
    m.support(nodes[0], "dx dy rz")
    return m, nodes, bars


@pytest.mark.parametrize("lateral_first", [False, True])
@pytest.mark.parametrize("end", ["ecc_or", "ecc_ex"])
def test_offset_bars_under_second_order_equal_the_link_drawn_as_a_stiff_bar(end, lateral_first):
    """A transverse rigid link on the top bar of the compressed column, either
    end: the second-order stage moves the tip, loads the clamp and the top
    bar as the same column whose link is a bar ten thousand times stiffer
    (the link carries the column's end force, its shear and the share of
    its geometric stiffness included).  Pushed sideways first, the later
    compression acts on the arms' held turn as well."""
    out = []
    for stiff in (None, 1e4):
        m, nodes, bars = offset_top_bar_column(end, stiff)
        tl = v.Timeline()
        tl.activate(bars, [nodes[0]])
        stages = [tip(nodes[-1], fx=-0.3 * P_CR), tip(nodes[-1], fy=H)]
        if lateral_first:
            tl.set_regime("second_order")
            stages.reverse()
        tl.charg(stages[0])
        tl.set_regime("second_order")
        tl.charg(stages[1])
        res = m.solve_phasage(law(), 0.0, tl).results()
        top = bars[N_BARS - 1]
        out.append(([res.node_disp(nodes[-1], d) for d in ("dx", "dy", "rz")],
                    [res.reaction(nodes[0], d) for d in ("dx", "dy", "rz")],
                    [res.bar_force_at(top, c, xi) for xi in (0.0, 1.0) for c in ("N", "Ty", "Mz")]))
    (u, r, f), (u_s, r_s, f_s) = out
    assert u == pytest.approx(u_s, rel=2e-6, abs=2e-6 * max(map(abs, u_s)))
    scale = max(map(abs, r_s + f_s))
    assert r == pytest.approx(r_s, abs=2e-6 * scale) and f == pytest.approx(f_s, abs=2e-6 * scale)


def staged_column_top(stages, bars_count=N_BARS, length=L, ei=EI):
    """A plane cantilever along X under second order from the start, its top
    node loaded by `stages` (one dict of fx, fy, mz per stage), each stage
    closed by a state; the top's (dy, clamp moment, base bar Mz) of every
    state."""
    m = v.Model("plane")
    mat = m.add_material(E)
    sec = m.add_section(sx=SX, iz=ei / E)
    nodes = [m.add_node(length * i / bars_count, 0.0, 0.0) for i in range(bars_count + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(bars_count)]
    m.support(nodes[0], "dx dy rz")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    tl.set_regime("second_order")
    for i, st in enumerate(stages):
        pl = v.PhaseLoads()
        pl.nodal_force(nodes[-1], **st)
        tl.charg(pl)
        tl.etat(f"s{i}")
    res = m.solve_phasage(law(), 0.0, tl).results()
    return [(res.node_disp(nodes[-1], "dy", k), res.reaction(nodes[0], "rz", k),
             res.bar_force_at(bars[0], "Mz", 0.0, k)) for k in range(len(stages))]


@pytest.mark.parametrize("order", ["together", "lateral_first", "axial_first"])
def test_the_second_order_state_does_not_depend_on_the_order_of_the_stages(order):
    """The column at 0.4 P_cr: pushed sideways before, after or with its
    compression, it ends at the beam-column deflection, its clamp balancing
    H L + P u on the deformed shape."""
    p = 0.4 * P_CR
    axial, lateral = {"fx": -p}, {"fy": H}
    stages = {"together": [{"fx": -p, "fy": H}], "lateral_first": [lateral, axial],
              "axial_first": [axial, lateral]}[order]
    u, reaction, mz = staged_column_top(stages)[-1]
    k = math.sqrt(p / EI)
    assert u == pytest.approx(H / (k ** 3 * EI) * (math.tan(k * L) - k * L), rel=1e-6)
    assert -reaction == pytest.approx(H * L + p * u, rel=1e-9)
    assert mz == pytest.approx(H * L + p * u, rel=1e-9)
    one = staged_column_top([{"fx": -p, "fy": H}])[-1]
    assert (u, reaction, mz) == pytest.approx(one, rel=1e-9)


def test_a_pier_given_its_top_moment_before_the_deck_weight():
    """A 40 m pier in 8 bars with a 40 MN m moment at its top in one stage and
    30 MN of deck in the other, either order or both at once: the top sways by the
    beam-column closed form M / P (sec kL - 1) and the base carries
    M + P u."""
    length, ei, moment, p = 40.0, 2.1e11, 40.0e6, 30.0e6
    k = math.sqrt(p / ei)
    exact = moment / p * (1.0 / math.cos(k * length) - 1.0)
    ends = []
    for stages in ([{"mz": moment}, {"fx": -p}], [{"fx": -p}, {"mz": moment}], [{"mz": moment, "fx": -p}]):
        u, reaction, mz = staged_column_top(stages, bars_count=8, length=length, ei=ei)[-1]
        assert u == pytest.approx(exact, rel=1e-3)
        assert -reaction == pytest.approx(moment + p * u, rel=1e-9)
        assert mz == pytest.approx(moment + p * u, rel=1e-9)
        ends.append((u, reaction))
    assert ends[0] == pytest.approx(ends[2], rel=1e-9) and ends[1] == pytest.approx(ends[2], rel=1e-9)


def test_reactions_balance_the_loads_on_the_deformed_column():
    """The clamp's moment includes P times the tip deflection (the geometric stiffness's share)."""
    p = 0.5 * P_CR
    m, nodes, bars, tl = locked_then_lateral(-p)
    res = m.solve_phasage(law(), 0.0, tl).results()
    delta = res.node_disp(nodes[-1], "dy", 1)
    assert res.reaction(nodes[0], "dy", 1) == pytest.approx(-H, rel=1e-9)
    assert res.reaction(nodes[0], "dx", 1) == pytest.approx(p, rel=1e-9)
    assert res.reaction(nodes[0], "rz", 1) == pytest.approx(-(H * L + p * delta), rel=1e-4)
    # Beam-column closed forms, k = sqrt(P / EI): tip drift H (tan kL - kL) / (P k)
    # and clamp moment H tan(kL) / k; the clamp bar's end forces, geometric
    # share included, are the clamp's reactions.
    k = math.sqrt(p / EI)
    m0 = H * math.tan(k * L) / k
    assert delta == pytest.approx(H * (math.tan(k * L) - k * L) / (p * k), rel=1e-6)
    assert res.reaction(nodes[0], "rz", 1) == pytest.approx(-m0, rel=1e-6)
    assert res.bar_force_at(bars[0], "Mz", 0.0, 1) == pytest.approx(-res.reaction(nodes[0], "rz", 1), rel=1e-12)
    assert res.bar_force_at(bars[0], "Ty", 0.0, 1) == pytest.approx(-res.reaction(nodes[0], "dy", 1), rel=1e-12)
    for a, b in zip(bars, bars[1:]):  # every node in equilibrium with its bars
        assert res.bar_force_at(a, "Mz", 1.0, 1) == pytest.approx(res.bar_force_at(b, "Mz", 0.0, 1), abs=1e-9 * m0)
        assert res.bar_force_at(a, "Ty", 1.0, 1) == pytest.approx(res.bar_force_at(b, "Ty", 0.0, 1), abs=1e-9 * H)
    # Inside a bar under axial force the moment is not the line between its
    # ends: it is read at the ends only.
    with pytest.raises(ValueError, match=rf"values inside bar {bars[0]} are not known in this state \(xi = 0.5\)"):
        res.bar_force_at(bars[0], "Mz", 0.5, 1)


# Each refused event, built after a switch to second order on the column.
REFUSED = [
    ("Deactivate", lambda tl, n, b: tl.deactivate([b[0]])),
    ("Prestress", lambda tl, n, b: tl.prestress(v.Tendon(b[0], 0.0, 0.0, 0.0, 1e5))),
    ("PrestressLosses", lambda tl, n, b: tl.prestress_losses(v.Tendon(b[0], 0.0, 0.0, 0.0, 1e5))),
    ("PrestressLossRatio", lambda tl, n, b: tl.prestress_loss_ratio([b[0]], 0.5)),
    ("Detension", lambda tl, n, b: tl.detension([b[0]])),
    ("Grout", lambda tl, n, b: tl.grout([b[0]])),
    ("ReleaseBench", lambda tl, n, b: tl.release_bench([b[0]])),
    ("Date", lambda tl, n, b: tl.date(28.0)),
    ("Jack", lambda tl, n, b: tl.jack(n[0], "dy", 0.01)),
    ("JackToZero", lambda tl, n, b: tl.jack_to_zero(n[0])),
    ("ReplaceSupport", lambda tl, n, b: tl.replace_support(n[0], "dx dy")),
    ("PlaceHinge", lambda tl, n, b: tl.place_hinge(b[0], "origin", rz=True)),
    ("CloseHinge", lambda tl, n, b: tl.close_hinge(b[0], "origin")),
    ("ReplaceHinge", lambda tl, n, b: tl.replace_hinge(b[0], "origin", rz=True)),
    ("ActivateCables", lambda tl, n, b: tl.activate_cables([1])),
    ("TensionCables", lambda tl, n, b: tl.tension_cables([(1, "l0", 10.0)])),
    ("CableThermal", lambda tl, n, b: tl.cable_thermal([1], 10.0, 1e-5)),
]


def test_events_refused_under_second_order_name_themselves():
    m, nodes, bars = column()
    for kernel in ("one_shot", "kelvin_chain"):
        for name, add in REFUSED:
            if name == "Date" and kernel == "kelvin_chain":
                continue
            tl = v.Timeline()
            tl.activate(bars, [nodes[0]])
            tl.set_regime("second_order")
            tl.etat("kept")
            add(tl, nodes, bars)
            tl.charg(tip(nodes[-1], fy=H))
            with pytest.raises(ValueError) as e:
                m.solve_phasage(law(), 0.0, tl, kernel=kernel)
            expected = (
                "event Date under the second_order regime on this kernel: creep in a second-order stage runs with "
                "kernel=\"kelvin_chain\" only (solve_phasage(..., kernel=\"kelvin_chain\")); or switch back with "
                "SetRegime(Linear) before the Date" if name == "Date" else
                f"event {name} under the second_order regime: it is solved by adding linear increments, which a "
                "non-linear stage does not allow — switch back with SetRegime(Linear) first, or keep the stage linear")
            assert str(e.value) == GUARD + expected, (kernel, name)
    # Back to linear, every event runs again.
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    tl.set_regime("second_order")
    tl.set_regime("linear")
    tl.place_hinge(bars[3], "extremity", rz=True)
    tl.close_hinge(bars[3], "extremity")
    tl.date(28.0)
    tl.charg(tip(nodes[-1], fy=H))
    assert m.solve_phasage(law(), 0.0, tl).regime_stamps() == [("date-creep", "linear"), ("charg", "linear")]


def switch_error(m, build, kernel="one_shot", cables=False):
    tl = v.Timeline()
    build(tl)
    tl.set_regime("second_order")
    with pytest.raises(ValueError) as e:
        if cables:
            m.solve_phasage_cables(law(), 0.0, tl)
        else:
            m.solve_phasage(law(), 0.0, tl, kernel=kernel)
    prefix = ("cable " if cables else "") + GUARD
    assert str(e.value).startswith(prefix)
    return str(e.value)[len(prefix):]


def test_regime_switch_checks_in_order():
    m, nodes, bars = column()
    m.support(nodes[-1], "dy")  # propped, so that the open hinge leaves no mechanism
    tendon = v.Tendon(bars[0], 0.0, 0.0, 0.0, 1e5)

    def hinged(tl):
        tl.activate(bars, [nodes[0], nodes[-1]])
        tl.place_hinge(bars[3], "extremity", rz=True)

    def hinged_and_tensioned(tl):
        hinged(tl)
        tl.prestress_losses(tendon, ep=1.95e11, ap=1e-4)

    # The volterra kernel is refused before the open hinge.
    assert switch_error(m, hinged, kernel="volterra") == (
        "SetRegime(second_order) on a volterra-kernel run: that kernel integrates the whole stress history at each "
        "step and does not run inside a non-linear stage; for creep in a second-order stage use "
        "kernel=\"kelvin_chain\" with SetRegime(second_order)")
    # Open hinges before live loss-tracked tendons.
    assert switch_error(m, hinged_and_tensioned, kernel="kelvin_chain") == (
        "SetRegime(second_order) with open phase hinges: a geometrically nonlinear stage cannot carry an end "
        "release opened by a phase hinge — close the hinges (CloseHinge) first")

    def tensioned(tl):
        tl.activate(bars, [nodes[0]])
        tl.prestress_losses(tendon, ep=1.95e11, ap=1e-4)

    assert switch_error(m, tensioned) == (
        "SetRegime(second_order) with live loss-tracked tendons (ap > 0): the force each later increment costs "
        "them by elastic shortening is found by adding linear increments, which a non-linear stage does not allow "
        "— tension them after the non-linear stage, or use constant-force tendons")

    # A closed hinge and a constant-force tendon do not stop the switch.
    tl = v.Timeline()
    hinged(tl)
    tl.close_hinge(bars[3], "extremity")
    tl.prestress(tendon)
    tl.set_regime("second_order")
    tl.charg(tip(nodes[-1], fy=H))
    p = m.solve_phasage(law(), 0.0, tl)
    assert p.regime_stamps()[-1] == ("charg", "second_order")


def test_active_cables_refuse_the_switch_before_live_tendons():
    m = v.Model("spatiale")
    mat = m.add_material(3.5e10)
    sec = m.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    d = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(3)]
    bars = [m.add_bar(d[0], d[1], sec, mat), m.add_bar(d[1], d[2], sec, mat)]
    top = m.add_node(0.0, 0.0, 15.0)
    full = "dx dy dz rx ry rz"
    m.support(d[0], full)
    m.support(top, full)
    cable = m.add_cable_element(top, d[2], 0.999 * math.dist((0, 0, 15), (20, 0, 0)), 2e9, 500.0)

    def stayed(tl):
        tl.activate(bars, [d[0], top])
        tl.prestress_losses(v.Tendon(bars[0], 0.0, 0.0, 0.0, 1e5), ep=1.95e11, ap=1e-4)
        tl.activate_cables([cable])

    assert switch_error(m, stayed, cables=True) == (
        "SetRegime(second_order) with active cable elements: cables are solved together with a linear frame; a "
        "geometrically nonlinear frame with cables is not supported")


def test_switches_that_change_nothing_always_pass():
    m, nodes, bars = column()
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    tl.place_hinge(bars[3], "extremity", rz=True)
    tl.set_regime("linear")
    p = m.solve_phasage(law(), 0.0, tl, kernel="volterra")
    assert p.regime_stamps() == []
    tl = v.Timeline()
    tl.set_regime("second_order")
    tl.set_regime("second_order")
    tl.set_regime("linear")
    tl.set_regime("linear")
    m.solve_phasage(law(), 0.0, tl)


def test_a_non_linear_increment_forbids_save_points_and_weighting():
    m, nodes, bars, tl = locked_then_lateral(-0.3 * P_CR)
    note = ("Charg solved under the second_order regime at date 28 (weighting the ledgers by origin holds for "
            "linearly solved increments only; the raw ledgers stay readable and their sum still "
            "reproduces the master state)")
    tl.charg(tip(nodes[-1], fy=H))  # a second one keeps the first note
    p = m.solve_phasage(law(), 28.0, tl)
    assert p.ledger_note() == note
    with pytest.raises(ValueError) as e:
        p.weighted(1, 1, 1)
    assert note in str(e.value)
    led, res = p.ledgers(), p.results()
    for n in nodes:
        assert led.node_disp(n, "dy", 0) + led.node_disp(n, "dy", 1) + led.node_disp(n, "dy", 2) == \
            pytest.approx(res.node_disp(n, "dy", 1), rel=1e-12)

    sauver_text = ("SAUVER 's' on a timeline with a non-linear stage ({}): a save point does not record which "
                   "increments were solved non-linearly, and a run resumed from it would take every one as linear "
                   "— save before the first non-linear stage")
    for back_to_linear, reason in ((False, "regime second_order active"),
                                   (True, "a second_order-regime increment was solved (charg)")):
        tl = locked_then_lateral(-0.3 * P_CR)[3]
        if back_to_linear:
            tl.set_regime("linear")
        tl.sauver("s")
        with pytest.raises(ValueError) as e:
            m.solve_phasage(law(), 0.0, tl)
        assert str(e.value) == GUARD + sauver_text.format(reason)


def test_set_regime_words():
    tl = v.Timeline()
    for bad in ("Linear", "second order", "", "corotational_"):
        with pytest.raises(ValueError) as e:
            tl.set_regime(bad)
        assert str(e.value) == f"unknown analysis regime '{bad}' (expected 'linear', 'second_order' or 'corotational')"
    with pytest.raises(TypeError):
        tl.set_regime(None)
    assert tl.event_count() == 0
    tl.set_regime("second_order")
    assert tl.event_count() == 1


@pytest.mark.parametrize("drawn_up", [True, False])
def test_a_stage_over_a_locked_self_weight_takes_each_bars_mean_axial_force(drawn_up):
    """A column under its own weight (locked in by a linear stage) carries a
    compression growing towards its foot; the second-order stage that pushes
    it sideways softens each bar by the mean of its end forces, whichever way
    the bar was drawn: the tip moves as in the beam-column matrices with the
    mean axial force of each bar."""
    import oracle_buckling as ob

    rho, g = 7850.0, 9.81 * 20   # about half the load that buckles it
    m = v.Model("plane")
    mat = m.add_material(E, rho=rho)
    sec = m.add_section(sx=SX, iz=IZ)
    nodes = [m.add_node(L * i / N_BARS, 0.0, 0.0) for i in range(N_BARS + 1)]
    ends = [(nodes[i], nodes[i + 1]) if drawn_up else (nodes[i + 1], nodes[i]) for i in range(N_BARS)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in ends]
    m.support(nodes[0], "dx dy rz")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    weight = v.PhaseLoads()
    weight.self_weight(gx=-g, gy=0.0, gz=0.0)
    tl.charg(weight)
    tl.etat("weight")
    tl.set_regime("second_order")
    tl.charg(tip(nodes[-1], fy=H))
    oracle = ob.self_weight_column_drift(L, N_BARS, EI, rho * g * SX, H)
    assert tip_increment(m, nodes, tl) == pytest.approx(oracle, rel=1e-8)


# A concrete pier 12 m high, 1.2 m square, in 6 bars: 15 MN of deck and a
# 12 MN m unbalanced moment on its head, 200 kN sideways.
PIER_E, PIER_B, PIER_H, PIER_BARS = 3.5e10, 1.2, 12.0, 6
DECK, UNBALANCED, SIDEWAYS = 15.0e6, 12.0e6, 2.0e5


def pier(spatial):
    """The pier clamped at its foot.  Spatial: vertical, its last bar
    reaching the head of a cap 0.8 m aside and 1.0 m above its top through
    a rigid offset, loaded there.  Plane: along X, loaded at its top."""
    a, i = PIER_B ** 2, PIER_B ** 4 / 12.0
    m = v.Model("spatiale" if spatial else "plane")
    mat = m.add_material(E=PIER_E, nu=0.2)
    if spatial:
        sec = m.add_section(sx=a, ix=0.141 * PIER_B ** 4, iy=i, iz=i)
        nodes = [m.add_node(0.0, 0.0, PIER_H * k / PIER_BARS) for k in range(PIER_BARS)]
        head = m.add_node(0.8, 0.0, PIER_H + 1.0)
        ends = nodes + [head]
        bars = [m.add_bar(ends[k], ends[k + 1], sec, mat,
                          **(dict(ecc_ex=[-0.8, 0.0, -1.0]) if k == PIER_BARS - 1 else {}))
                for k in range(PIER_BARS)]
        m.support(nodes[0], "dx dy dz rx ry rz")
        stages = [dict(fz=-DECK, my=UNBALANCED, mx=0.25 * UNBALANCED), dict(fx=SIDEWAYS, fy=-0.5 * SIDEWAYS)]
    else:
        sec = m.add_section(sx=a, iz=i)
        ends = [m.add_node(PIER_H * k / PIER_BARS, 0.0, 0.0) for k in range(PIER_BARS + 1)]
        head = ends[-1]
        bars = [m.add_bar(ends[k], ends[k + 1], sec, mat) for k in range(PIER_BARS)]
        m.support(ends[0], "dx dy rz")
        stages = [dict(fx=-DECK, mz=UNBALANCED), dict(fy=SIDEWAYS)]
    return m, ends[0], head, bars, stages


def pier_state(spatial, foot, head, bars, r):
    """The head's displacements, the foot's reactions and the end forces of
    the foot and head bars."""
    comps = ("dx", "dy", "dz", "rx", "ry", "rz") if spatial else ("dx", "dy", "rz")
    forces = ("N", "Ty", "Tz", "Mx", "My", "Mz") if spatial else ("N", "Ty", "Mz")
    return ([r.node_disp(head, c, 0) for c in comps], [r.reaction(foot, c, 0) for c in comps],
            [r.bar_force_at(b, f, xi, 0) for b in (bars[0], bars[-1]) for xi in (0.0, 1.0) for f in forces])


@pytest.mark.parametrize("spatial, order", [
    (False, "linear then second order"), (False, "lateral first"), (False, "linear, second, linear, second"),
    (True, "linear then second order"), (True, "linear, second, linear, second")])
def test_a_linear_stage_then_second_order_stages_give_the_loads_together(spatial, order):
    """The deck and its unbalanced moment in a linear stage, then the switch
    to second order and the push sideways: the switch brings the held deck
    weight to act on the sway the moment held, so the pier ends where
    `solve_second_order` of all the loads puts it (and where the loads put it
    in the other order, or with a return to the linear regime between).
    Plane, the head sways and the foot holds M + H L + P u of the
    beam-column closed form."""
    m, foot, head, bars, (held, push) = pier(spatial)
    case = m.load_case("all")
    case.nodal_force(head, **{k: held.get(k, 0.0) + push.get(k, 0.0) for k in set(held) | set(push)})
    want = pier_state(spatial, foot, head, bars, m.solve_second_order().results())

    def loads(d):
        pl = v.PhaseLoads()
        pl.nodal_force(head, **d)
        return pl

    tl = v.Timeline()
    tl.activate(bars, [foot])
    if order == "lateral first":
        tl.set_regime("second_order")
        tl.charg(loads(push))
        tl.charg(loads(held))
    elif order == "linear then second order":
        tl.charg(loads(held))
        tl.set_regime("second_order")
        tl.charg(loads(push))
    else:  # half of each load in each regime
        half = lambda d: {k: 0.5 * x for k, x in d.items()}
        tl.charg(loads(half(held)))
        tl.set_regime("second_order")
        tl.charg(loads(half(push)))
        tl.set_regime("linear")
        tl.charg(loads(half(held)))
        tl.set_regime("second_order")
        tl.charg(loads(half(push)))
    run = m.solve_phasage(law(), 0.0, tl)
    got = pier_state(spatial, foot, head, bars, run.results())
    for g, w in zip(got, want):
        assert g == pytest.approx(w, rel=1e-6, abs=1e-6 * max(map(abs, w)))
    if order != "lateral first":
        assert ("set-regime", "second_order") in run.regime_stamps()
    if not spatial:
        ei = PIER_E * PIER_B ** 4 / 12.0
        k = math.sqrt(DECK / ei)
        sway = (UNBALANCED / DECK * (1.0 / math.cos(k * PIER_H) - 1.0)
                + SIDEWAYS / (DECK * k) * (math.tan(k * PIER_H) - k * PIER_H))
        assert got[0][1] == pytest.approx(sway, rel=2e-3)
        assert -got[1][2] == pytest.approx(UNBALANCED + SIDEWAYS * PIER_H + DECK * got[0][1], rel=1e-9)


def test_a_switch_over_a_held_state_without_sway_solves_nothing():
    """A pier held straight (its deck only) owes no P-Delta at the switch: no
    increment, no stamp, the ledgers still weigh."""
    m, foot, head, bars, (held, push) = pier(False)
    pl = v.PhaseLoads()
    pl.nodal_force(head, fx=-DECK)
    tl = v.Timeline()
    tl.activate(bars, [foot])
    tl.charg(pl)
    tl.set_regime("second_order")
    tl.etat("switched")
    run = m.solve_phasage(law(), 0.0, tl)
    assert run.regime_stamps() == [("charg", "linear")]
    assert run.ledger_note() is None
    r = run.results()
    assert r.node_disp(head, "dx", 0) == r.node_disp(head, "dx", 1)


def portal(force_unit, spatial, top_down):
    """A concrete portal 16 m wide and 10 m high, columns of 1 m square in 4
    bars (drawn from the top down if `top_down`), a 2 m^2 beam in 2 bars,
    clamped at its feet; forces in `force_unit` newtons.  Held: 8 and 4 MN on
    the column heads and 300 kN/m on half the beam; the push: 300 kN sideways
    (and 100 kN across, spatial).  Spatial: the columns along Z."""
    f = 1.0 / force_unit
    m = v.Model("spatiale" if spatial else "plane")
    mat = m.add_material(E=3.5e10 * f, nu=0.2)
    col_sec = m.add_section(sx=1.0, iz=1.0 / 12, **(dict(iy=1.0 / 12, ix=0.141) if spatial else {}))
    beam_sec = m.add_section(sx=2.0, iz=1.0, **(dict(iy=1.0, ix=0.5) if spatial else {}))
    at = (lambda x, h: (x, 0.0, h)) if spatial else (lambda x, h: (x, h, 0.0))
    cols = [[m.add_node(*at(x, 2.5 * k)) for k in range(5)] for x in (0.0, 16.0)]
    bars = [m.add_bar(*((c[k + 1], c[k]) if top_down else (c[k], c[k + 1])), col_sec, mat)
            for c in cols for k in range(4)]
    mid = m.add_node(*at(8.0, 10.0))
    beam = [m.add_bar(cols[0][-1], mid, beam_sec, mat), m.add_bar(mid, cols[1][-1], beam_sec, mat)]
    feet = [c[0] for c in cols]
    for n in feet:
        m.support(n, "dx dy dz rx ry rz" if spatial else "dx dy rz")
    down, across = ("fz", "wz") if spatial else ("fy", "wy")
    held = [("node", cols[0][-1], {down: -8.0e6 * f}), ("node", cols[1][-1], {down: -4.0e6 * f}),
            ("bar", beam[0], {across: -3.0e5 * f})]
    push = [("node", cols[0][-1], {"fx": 3.0e5 * f, **({"fy": 1.0e5 * f} if spatial else {})})]
    return m, bars + beam, feet, cols[0][-1], held, push


def portal_loads(target, loads):
    for kind, where, words in loads:
        (target.nodal_force if kind == "node" else target.bar_uniform)(where, **words)
    return target


@pytest.mark.parametrize("force_unit, spatial, top_down, order", [
    (1.0, False, False, "held linear, push second order"),
    (1e3, False, True, "held linear, push second order"),
    (1.0, True, True, "held linear, push second order"),
    (1e3, True, False, "both linear, then the switch"),
    (1.0, False, False, "both linear, then the switch"),
], ids=["N", "kN, drawn down", "spatial, drawn down", "spatial kN, switch last", "switch last"])
def test_a_portal_loaded_linearly_then_switched_ends_as_its_loads_together(force_unit, spatial, top_down, order):
    """Column loads and a beam load held linearly, the push before or after
    the switch: the frame ends where `solve_second_order` of all the loads
    puts it, in N or kN, plane or spatial, whichever way the columns are
    drawn."""
    m, bars, feet, head, held, push = portal(force_unit, spatial, top_down)
    portal_loads(m.load_case("all"), held + push)
    want = m.solve_second_order().results()
    tl = v.Timeline()
    tl.activate(bars, feet)
    tl.charg(portal_loads(v.PhaseLoads(), held))
    if order == "both linear, then the switch":
        tl.charg(portal_loads(v.PhaseLoads(), push))
        tl.set_regime("second_order")
    else:
        tl.set_regime("second_order")
        tl.charg(portal_loads(v.PhaseLoads(), push))
    got = m.solve_phasage(law(), 0.0, tl).results()
    comps = ("dx", "dy", "dz", "rx", "ry", "rz") if spatial else ("dx", "dy", "rz")
    w = [want.node_disp(head, c) for c in comps]
    assert [got.node_disp(head, c, 0) for c in comps] == pytest.approx(w, rel=1e-9, abs=1e-9 * max(map(abs, w)))
    w = [want.reaction(n, c) for n in feet for c in comps]
    assert [got.reaction(n, c, 0) for n in feet for c in comps] == \
        pytest.approx(w, rel=1e-9, abs=1e-9 * max(map(abs, w)))


@pytest.mark.parametrize("path", [
    ["corotational", "held", "linear", "second_order", "push"],
    ["corotational", "half", "linear", "half", "second_order", "push"],
], ids=["through linear", "half in each"])
def test_a_switch_after_a_corotational_stage_counts_only_the_linear_stages_after_it(path):
    """A co-rotational stage holds its own P-Delta: a return to linear and a
    switch to second order owe only what the linear stages between added.
    The pier ends as the same loads straight from co-rotational to second
    order put it, and within the co-rotational stage's own large-rotation
    share (1e-3) of `solve_second_order`; counting the co-rotational stage
    again put its foot moment 17 % (4 % with half the load) high."""
    m, foot, head, bars, (held, push) = pier(False)
    loads = {"held": held, "half": {k: 0.5 * x for k, x in held.items()}, "push": push}

    def run(steps):
        tl = v.Timeline()
        tl.activate(bars, [foot])
        for s in steps:
            if s in loads:
                pl = v.PhaseLoads()
                pl.nodal_force(head, **loads[s])
                tl.charg(pl)
            else:
                tl.set_regime(s)
        r = m.solve_phasage(law(), 0.0, tl).results()
        return [r.reaction(foot, "rz", 0), r.node_disp(head, "dy", 0)]

    got = run(path)
    if "half" not in path:
        assert got == pytest.approx(run(["corotational", "held", "second_order", "push"]), rel=1e-9)
    m.load_case("all").nodal_force(head, **{k: held.get(k, 0.0) + push.get(k, 0.0) for k in set(held) | set(push)})
    r = m.solve_second_order().results()
    assert got == pytest.approx([r.reaction(foot, "rz"), r.node_disp(head, "dy")], rel=1e-3)
