"""Dates of a "kelvin_chain" run under the second-order regime: the Kelvin
bank's creep of each window solved to second order.  A beam without axial
force creeps exactly as under the linear regime, locked compression amplifies
the creep of a column, and the first Date that creeps notes why the ledgers
can no longer be weighted."""
import math

import pytest

import vantelorix as v
import members

E, A, IZ = 3.0e10, 0.1, 2.0e-3
LAW = v.Concrete("ec2", 30.0)
T0 = 28.0
NOTE = ("Date creep solved under the second_order regime at date {} (weighting the ledgers by origin holds for "
        "linearly solved increments only; the raw ledgers stay readable and their sum still reproduces "
        "the master state)")


def beam():
    """Two simply supported 8 m spans over three bars each (plane)."""
    return members.beam(16.0, 6, dict(E=E), dict(sx=A, iz=IZ), (0, 3, 6), "plane")[:3]


def loads(bars, q, p):
    pl = v.PhaseLoads()
    for b in bars:
        pl.bar_uniform(b, wy=q)
    pl.bar_concentrated(bars[1], 0.4, fy=p)
    return pl


def test_a_beam_without_axial_force_creeps_as_under_the_linear_regime():
    m, nodes, bars = beam()
    runs = []
    for second_order in (False, True):
        tl = v.Timeline()
        tl.activate(bars, [nodes[0], nodes[3], nodes[6]])
        tl.charg(loads(bars, -1.0e4, 0.0))
        tl.etat("loaded")
        if second_order:
            tl.set_regime("second_order")
        for t, extra in ((60.0, None), (90.0, loads(bars[3:], -5.0e3, -4.0e4)), (400.0, None), (5000.0, None)):
            if extra is not None:
                tl.charg(extra)
            tl.date(t)
            tl.etat(f"d{t:g}")
        runs.append(m.solve_phasage(LAW, T0, tl, kernel="kelvin_chain").results())
    linear, gnl = runs
    scale = max(abs(linear.node_disp(n, "dy", 4)) for n in nodes)
    fscale = max(abs(linear.bar_force_at(b, "Mz", x, 4)) for b in bars for x in (0.0, 1.0))
    for case in range(5):
        for n in nodes:
            for dof in ("dx", "dy", "rz"):
                assert gnl.node_disp(n, dof, case) == pytest.approx(linear.node_disp(n, dof, case),
                                                                    abs=1e-10 * scale), (case, n, dof)
        for b in bars:
            for x in (0.0, 1.0):
                assert gnl.bar_force_at(b, "Mz", x, case) == pytest.approx(linear.bar_force_at(b, "Mz", x, case),
                                                                           abs=1e-10 * fscale), (case, b, x)
    # The creep did act: the first Date adds to the elastic sag.
    assert abs(gnl.node_disp(nodes[1], "dy", 1)) > 1.2 * abs(gnl.node_disp(nodes[1], "dy", 0))


def test_the_first_creeping_date_sets_the_ledger_note_and_stamps():
    m, nodes, bars = beam()
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[3], nodes[6]])
    tl.charg(loads(bars, -1.0e4, 0.0))
    tl.etat("loaded")
    tl.set_regime("second_order")
    tl.date(T0)  # at the clock: nothing creeps, nothing is noted
    tl.etat("at clock")
    tl.date(100.0)
    tl.date(400.0)
    tl.charg(loads(bars, -1.0e3, 0.0))
    p = m.solve_phasage(LAW, T0, tl, kernel="kelvin_chain")
    assert p.ledger_note() == NOTE.format(100)
    assert p.regime_stamps() == [("charg", "linear"), ("date-creep", "second_order"),
                                 ("date-creep", "second_order"), ("charg", "second_order")]
    r = p.results()
    for n in nodes:
        assert r.node_disp(n, "dy", 1) == r.node_disp(n, "dy", 0)


def test_locked_compression_amplifies_the_creep_of_a_column():
    """A cantilever column compressed to 30 % of its buckling load, then
    pushed sideways: under second order the creep of the top grows beyond the
    elastic factor 1 / (1 - a), a = P / Pcr, as the sway it adds creeps in its
    turn; at least as much as Dischinger's rate of creep gives in one mode,
    (exp(x) - 1) / (x (1 - a)) with x = a phi / (1 - a), and the same after one
    date as after fifty."""
    L, n_bars = 10.0, 20
    p_cr = math.pi ** 2 * E * IZ / (4 * L ** 2)

    def creep(regime, dates):
        m = v.Model("plane")
        mat = m.add_material(E)
        sec = m.add_section(sx=A, iz=IZ)
        nodes = [m.add_node(L * i / n_bars, 0.0, 0.0) for i in range(n_bars + 1)]
        bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n_bars)]
        m.support(nodes[0], "dx dy rz")
        axial, lateral = v.PhaseLoads(), v.PhaseLoads()
        axial.nodal_force(nodes[-1], fx=-0.3 * p_cr)
        lateral.nodal_force(nodes[-1], fy=1.0e4)
        tl = v.Timeline()
        tl.activate(bars, [nodes[0]])
        tl.charg(axial)
        tl.charg(lateral)
        tl.etat("loaded")
        tl.set_regime(regime)
        for d in dates:
            tl.date(d)
        r = m.solve_phasage(LAW, T0, tl, kernel="kelvin_chain").results()
        return r.node_disp(nodes[-1], "dy", 1) - r.node_disp(nodes[-1], "dy", 0)

    linear, second = creep("linear", [100.0]), creep("second_order", [100.0])
    many = [T0 + (100.0 - T0) * (k / 50) ** 2 for k in range(1, 51)]
    assert linear > 0.0
    a, phi = 0.3, LAW.creep_coefficient(100.0, T0) / 1.05
    x = a * phi / (1 - a)
    assert second / linear > (math.exp(x) - 1) / (x * (1 - a)) > 1.0 / (1 - a)
    assert creep("second_order", many) == pytest.approx(second, rel=0.01)


SIGMA_PI, FPK, AP, EP = 1.4e9, 1.86e9, 2.0e-3, 1.95e11
P0, PUSH, DAYS = SIGMA_PI * AP, 1.0e6, 10000.0


def relaxation_loss(days):
    """The class 2 relaxation loss of force after `days` (rho1000 = 2.5 %),
    5/6 of the EN 1992-1-1 expression, for a tendon stressed to SIGMA_PI."""
    mu = SIGMA_PI / FPK
    rho = 0.66 * 2.5 * math.exp(9.1 * mu) * (24.0 * days / 1000.0) ** (0.75 * (1.0 - mu)) * 1e-5
    return AP * SIGMA_PI * rho * 5.0 / 6.0


LIVE_TENDONS = ("phasage failed: phasage analysis-regime guard: SetRegime(second_order) with live loss-tracked "
                "tendons (ap > 0): the force each later increment costs them by elastic shortening is found by "
                "adding linear increments, which a non-linear stage does not allow — tension them after the "
                "non-linear stage, or use constant-force tendons")
RELAXES = ("phasage failed: phasage analysis-regime guard: Date({}) under the second_order regime with a live "
           "tendon on bar {} that relaxes (relaxation class 2): the tendon losses of a date are solved as linear "
           "increments, which a non-linear stage does not allow, so its relaxation loss over the interval would be "
           "dropped — switch back with SetRegime(Linear) before the Date, or tension the tendon after the "
           "non-linear stage")


@pytest.mark.parametrize("loses_by, data, refused", [
    ("nothing", dict(ap=AP), None),
    ("relaxation", dict(ap=AP, relaxation="2", fpk=FPK), RELAXES),
    ("elastic shortening, creep and shrinkage", dict(ap=AP, ep=EP), LIVE_TENDONS),
    ("all four", dict(ap=AP, ep=EP, relaxation="2", fpk=FPK), LIVE_TENDONS),
], ids=["nothing", "relaxation", "modulus", "all"])
def test_no_tendon_loss_is_dropped_under_second_order(loses_by, data, refused):
    """A 20 m simply supported beam with a centred tendon in each of its four
    bars, pushed along its axis and left for 10,000 days.  The tendon losses
    of a date are solved under the linear regime only: a second-order stage
    keeps a tendon that loses nothing as the linear one does, and refuses by
    name a tendon that would lose, at the switch (a steel modulus: elastic
    shortening, creep, shrinkage) or at the first date it relaxes over; the
    way out it names, dates back in the linear regime, loses exactly the
    relaxation."""
    def run(regime, linear_dates=False):
        m, nodes, bars = members.beam(20.0, 4, dict(E=3.5e10), dict(sx=0.5, iz=0.05), None, "plane")[:3]
        push = v.PhaseLoads()
        push.nodal_force(nodes[-1], fx=-PUSH)
        tl = v.Timeline()
        tl.activate(bars, [nodes[0], nodes[-1]])
        for b in bars:
            tl.prestress_losses(v.Tendon(b, 0.0, 0.0, 0.0, P0), sigma_pi=SIGMA_PI, **data)
        tl.etat("tensioned")
        tl.set_regime(regime)
        tl.charg(push)
        tl.date(T0)  # at the clock nothing relaxes: never refused
        if linear_dates:
            tl.set_regime("linear")
        tl.date(T0 + DAYS)
        r = m.solve_phasage(LAW, T0, tl, kernel="kelvin_chain").results()
        return [-r.bar_force_at(b, "N", x, 1) - PUSH for b in bars for x in (0.0, 1.0)], bars

    linear, bars = run("linear")
    if loses_by == "nothing":
        assert linear == pytest.approx([P0] * 8, rel=1e-12)
    elif loses_by == "relaxation":
        assert linear == pytest.approx([P0 - relaxation_loss(DAYS)] * 8, rel=1e-12)
        assert run("second_order", linear_dates=True)[0] == pytest.approx(linear, rel=1e-12)
    else:  # the push shortens the tendons, the concrete creeps and shrinks
        assert all(p < P0 - relaxation_loss(DAYS) - 1e4 for p in linear)
    if refused is None:
        assert run("second_order")[0] == pytest.approx(linear, rel=1e-12)
    else:
        with pytest.raises(ValueError) as e:
            run("second_order")
        assert str(e.value) == refused.format(f"{T0 + DAYS:g}", bars[0])


def crept_pier(n, inside=None):
    """A 40 m cantilever pier in n bars, compressed to a quarter of its
    buckling load, pushed sideways at its head in a second-order stage, then
    crept to 10,000 days; its head's sway and its base moment.  `inside`: what
    acts inside its bars besides (see the test below)."""
    height, e_pier, i_pier = 40.0, 3.0e10, 2.0
    m = v.Model("plane")
    mat, sec = m.add_material(e_pier), m.add_section(sx=4.0, iz=i_pier)
    nodes = [m.add_node(height * i / n, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy rz")
    axial, push = v.PhaseLoads(), v.PhaseLoads()
    axial.nodal_force(nodes[-1], fx=-0.25 * math.pi ** 2 * e_pier * i_pier / (4 * height ** 2))
    push.nodal_force(nodes[-1], fy=2.0e5)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    h = height / n
    for k, b in enumerate(bars):
        if inside == "collinear tendon":  # profile points on its own line: no kink anywhere
            tl.prestress(v.Tendon(b, 0.0, 0.0, 0.0, 1.0, points=[(0.3 * h, 0.0), (0.7 * h, 0.0)]))
        elif inside == "tiny point load":
            axial.bar_concentrated(b, 0.5, fy=1e-6)
        elif inside in ("concentric strand", "eccentric strand"):  # one strand drawn bar by bar, 5 MN
            e = 0.0 if inside == "concentric strand" else 0.4
            tl.prestress_losses(v.Tendon(b, e, e, e, 5.0e6), ap=4e-3, pretension="lineaire", l_bt=0.8,
                                origin_transfer=True, origin_offset=k * h, extremity_transfer=True,
                                extremity_offset=height - (k + 1) * h)
    if inside == "point loads":  # 22.5 m and 35 m up, whatever bar holds them
        for x, fx, fy in ((22.5, -1.0e6, 0.0), (35.0, -5.0e5, 5.0e4)):
            k = min(int(x / h), n - 1)
            axial.bar_concentrated(bars[k], x / h - k, fx=fx, fy=fy)
    tl.charg(axial)
    tl.set_regime("second_order")
    tl.charg(push)
    tl.etat("pushed")
    tl.date(10000.0)
    tl.etat("crept")
    r = m.solve_phasage(LAW, T0, tl, kernel="kelvin_chain").results()
    return r.node_disp(nodes[-1], "dy", 1), r.bar_force_at(bars[0], "Mz", 0.0, 1)


@pytest.mark.parametrize("inside", ["collinear tendon", "tiny point load", "concentric strand", "point loads",
                                    "eccentric strand"])
def test_second_order_creep_of_a_pier_does_not_follow_what_acts_inside_its_bars(inside):
    """Actions inside a bar change nothing of how it creeps under second
    order: those that act on nothing (a 1 N tendon whose profile points lie
    on its line, a 1e-6 N point load, a concentric strand) leave the crept
    state as it is without them, and real point loads and an eccentric
    strand give at 4 bars what 40 give, within 1 % (before, the stations of a bar
    carrying any of them took in the head load's moment over the bar's
    turn: +5 % at 4 bars, falling as 1/n)."""
    if inside in ("collinear tendon", "tiny point load", "concentric strand"):
        assert crept_pier(4, inside) == pytest.approx(crept_pier(4), rel=1e-9)
    else:
        coarse, fine = crept_pier(4, inside), crept_pier(40, inside)
        assert coarse == pytest.approx(fine, rel=0.01)


def drawn_pier(inside, down=False, spatial=False, linear_date=False):
    """The pier of `crept_pier` in 4 bars, drawn from its base or from its
    head, plane or spatial; `inside`: how its head push and a 1 MN sideways
    load 27.5 m up are given.  Its head's sway after 10,000 days, in both
    directions across it when spatial."""
    n, height, e_pier, i_pier = 4, 40.0, 3.0e10, 2.0
    m = v.Model("spatiale" if spatial else "plane")
    mat = m.add_material(e_pier)
    sec = m.add_section(sx=4.0, iz=i_pier, iy=3 * i_pier, ix=3.0) if spatial else m.add_section(sx=4.0, iz=i_pier)
    nodes = [m.add_node(0.0, 0.0, height * i / n) if spatial else m.add_node(height * i / n, 0.0, 0.0)
             for i in range(n + 1)]
    bars = [m.add_bar(nodes[i + 1], nodes[i], sec, mat) if down else m.add_bar(nodes[i], nodes[i + 1], sec, mat)
            for i in range(n)]
    m.support(nodes[0], "dx dy dz rx ry rz" if spatial else "dx dy rz")
    axial, push = v.PhaseLoads(), v.PhaseLoads()
    p = 0.25 * math.pi ** 2 * e_pier * i_pier / (4 * height ** 2)
    along = lambda bar, xi: 1.0 - xi if down else xi  # noqa: E731
    side = dict(fx=5.0e5, fy=1.0e6) if spatial else dict(fy=1.0e6)  # global components
    if spatial:
        axial.nodal_force(nodes[-1], fz=-p)
    else:
        axial.nodal_force(nodes[-1], fx=-p)
    if inside == "at the nodes":
        push.nodal_force(nodes[-1], **{k: 0.2 * f for k, f in side.items()})
        push.nodal_force(nodes[2], **side)
    else:  # the same loads as point loads at the ends of the bars beside
        push.bar_concentrated(bars[-1], along(bars[-1], 1.0), **{k: 0.2 * f for k, f in side.items()})
        push.bar_concentrated(bars[2], along(bars[2], 0.0), **side)
    if inside == "inside":  # and a sideways load in the middle of a bar
        push.bar_concentrated(bars[2], along(bars[2], 0.75), **side)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    tl.charg(axial)
    tl.set_regime("second_order")
    tl.charg(push)
    if linear_date:
        tl.set_regime("linear")
    tl.date(10000.0)
    tl.etat("crept")
    r = m.solve_phasage(LAW, T0, tl, kernel="kelvin_chain").results()
    return [r.node_disp(nodes[-1], c, 0) for c in (("dx", "dy") if spatial else ("dy",))]


@pytest.mark.parametrize("spatial", [False, True])
@pytest.mark.parametrize("linear_date", [False, True])
def test_second_order_creep_of_a_pier_does_not_follow_how_its_loads_and_bars_are_drawn(spatial, linear_date):
    """A load at a bar's end is the load at its node, a bar drawn from its
    head creeps as one drawn from its base, and so on a date solved to first
    order after the second-order stage (before, the same loads given at the
    bars' ends moved the crept sway by 2.3 %, and reversing the bars moved
    it)."""
    at_nodes = drawn_pier("at the nodes", spatial=spatial, linear_date=linear_date)
    inside = drawn_pier("inside", spatial=spatial, linear_date=linear_date)
    for down in (False, True):
        ends = drawn_pier("at the ends", down, spatial, linear_date)
        assert ends == pytest.approx(at_nodes, rel=1e-9, abs=1e-12)
        assert drawn_pier("inside", down, spatial, linear_date) == pytest.approx(inside, rel=1e-9, abs=1e-12)
