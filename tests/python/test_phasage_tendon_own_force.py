"""A member's own tendons never buckle it: the force of a tendon bonded to
its member, or guided in its duct, acts on no geometric stiffness, on every
route that forms one from a phasing state (second-order stages, their dates,
co-rotational stages, and the tangent of a save point for buckling and modes),
while external loads keep their P-Delta.  The oracles are the same members
without their tendons: a concentric tendon leaves a pier as stiff against a
push, and as far from buckling, as the pier without it."""
import json
import math

import numpy as np
import pytest

import vantelorix as v

E, A, I, H, N_BARS = 3.5e10, 4.0, 1.0, 20.0, 40
P_CR = math.pi ** 2 * E * I / (4 * H * H)  # the cantilever pier's Euler load
P = 0.5 * P_CR                              # its tendon, at half of it
PUSH = 1.0e4


def law():
    return v.Concrete("ec2", 40.0)


def pier():
    """A 20 m cantilever pier along Y in 40 bars, clamped at its foot."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=E), m.add_section(sx=A, iz=I)
    nodes = [m.add_node(0.0, H * i / N_BARS, 0.0) for i in range(N_BARS + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(N_BARS)]
    m.support(nodes[0], "dx dy rz")
    return m, nodes, bars


def tension(tl, bars, kind):
    """The pier's concentric tendon: one constant force per bar, or one
    strand bonded from a free end at the foot and at the top of the pier."""
    h = H / N_BARS
    for i, b in enumerate(bars):
        if kind == "constant":
            tl.prestress(v.Tendon(b, 0.0, 0.0, 0.0, P))
        else:
            tl.prestress_losses(v.Tendon(b, 0.0, 0.0, 0.0, P), pretension="lineaire", l_bt=1.2,
                                origin_transfer=True, origin_offset=h * i, extremity_transfer=True,
                                extremity_offset=H - h * (i + 1))


def nodal(node, fx=0.0, fy=0.0):
    loads = v.PhaseLoads()
    loads.nodal_force(node, fx=fx, fy=fy)
    return loads


def sway(kind, top=0.0, regime="second_order", date=None):
    """The pier (with its tendon, or without one for `kind` None) under a top
    load `top` (linear stage), then pushed sideways under `regime`, crept to
    `date` under it (kelvin_chain); the sway the push causes."""
    m, nodes, bars = pier()
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    if kind:
        tension(tl, bars, kind)
    if top:
        tl.charg(nodal(nodes[-1], fy=-top))
    tl.etat("before")
    tl.set_regime(regime)
    tl.charg(nodal(nodes[-1], fx=PUSH))
    if date:
        tl.date(date)
    r = m.solve_phasage(law(), 28.0, tl, kernel="kelvin_chain" if date else "one_shot").results()
    return r.node_disp(nodes[-1], "dx", 1) - r.node_disp(nodes[-1], "dx", 0)


@pytest.mark.parametrize("kind", ["constant", "strand"])
def test_a_pier_is_not_softened_by_its_own_tendon(kind):
    """Half the Euler load in its tendon, the pier sways as the pier without
    it (1.986 times as much when the tendon was taken as a load)."""
    assert sway(kind) == pytest.approx(sway(kind, regime="linear"), rel=1e-6)


def test_a_co_rotational_stage_of_a_prestressed_pier_sways_as_the_shortened_pier():
    """A co-rotational stage starts free of the held forces on the held shape:
    the pier its tendon shortened by P L / EA sways as a cantilever that much
    shorter, the tendon's force no load on it."""
    shorter = (1.0 - P / (E * A)) ** 3
    assert sway("constant", regime="corotational") == pytest.approx(shorter * sway(None, regime="linear"), rel=1e-6)


@pytest.mark.parametrize("kind", ["constant", "strand"])
def test_an_external_load_on_a_prestressed_pier_keeps_its_p_delta(kind):
    """A deck of a quarter of the Euler load on the tendon's pier: the push
    is amplified by the deck alone, as on the pier without the tendon, and
    as the beam-column's closed form says."""
    deck = 0.25 * P_CR
    got, plain = sway(kind, top=deck), sway(None, top=deck)
    assert got == pytest.approx(plain, rel=1e-6)
    k = math.sqrt(deck / (E * I))
    closed = PUSH / (k ** 3 * E * I) * (math.tan(k * H) - k * H)
    assert got == pytest.approx(closed, rel=1e-3)
    assert got > 1.3 * PUSH * H ** 3 / (3 * E * I)


def test_second_order_creep_of_a_prestressed_pier_is_that_of_the_pier_unprestressed_in_bending():
    """Crept for a year under second order, the sway of the push grows as
    under the linear regime: the tendon's compression does not drive it."""
    assert sway("constant", date=393.0) == pytest.approx(sway("constant", regime="linear", date=393.0), rel=1e-6)


def draped_span(switch, deck=True):
    """A 40 m simple span in 8 bars with a 40 MN tendon draped 1.2 m below
    the axis at mid-span, tensioned bar by bar; then (with `switch`) second
    order; then a deck load.  Mz at mid-span: tensioned, switched, loaded."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=6.0, iz=4.5)
    n = 8
    nodes = [m.add_node(40.0 * i / n, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    e = lambda x: -1.2 * 4.0 * x / 40.0 * (1.0 - x / 40.0)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    for i, b in enumerate(bars):
        a, c = 40.0 * i / n, 40.0 * (i + 1) / n
        tl.prestress(v.Tendon(b, e(a), e(0.5 * (a + c)), e(c), 40.0e6))
    tl.etat("tensioned")
    if switch:
        tl.set_regime("second_order")
    tl.etat("switched")
    loads = v.PhaseLoads()
    for b in bars:
        loads.bar_uniform(b, wy=-150.0e3)
    tl.charg(loads)
    tl.etat("loaded")
    run = m.solve_phasage(law(), 28.0, tl)
    r = run.results()
    return [r.bar_force_at(bars[n // 2], "Mz", 0.0, c) for c in range(3)], run.regime_stamps()


def test_the_switch_to_second_order_moves_no_moment_of_a_draped_span():
    """The tendon's compression leans on no sway of the span: the switch
    solves nothing, and the deck load's moment is its linear one."""
    (tensioned, switched, loaded), stamps = draped_span(True)
    (_, _, linear), _ = draped_span(False)
    assert switched == tensioned
    assert ("set-regime", "second_order") not in stamps
    assert loaded - tensioned == pytest.approx(linear - tensioned, rel=1e-9)
    assert loaded - tensioned == pytest.approx(150.0e3 * 40.0 ** 2 / 8, rel=1e-9)


def pier_tangent(m, nodes, bars, tendon):
    """The tangent of the pier's save point after a tendon over its 40 bars
    (friction, draw-in and elastic shortening along it), or without one."""
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    h = H / N_BARS
    if tendon:
        for i, b in enumerate(bars):
            s = h * (i + 0.5)
            tl.prestress_losses(v.Tendon(b, 0.0, 0.0, 0.0, P), mu=0.19, alpha=0.01 * s, k=0.002, s=s, delta=0.006,
                                ep=1.95e11, ap=P / 1.3e9, tendon_length=H)
    tl.sauver("stressed")
    run = m.solve_phasage(law(), 28.0, tl)
    snap = run.snapshot_json("stressed")
    if tendon:
        forces = [t["force"] for t in json.loads(snap)["live_tendons"]]
        assert max(forces) - min(forces) > 1e-3 * P  # friction and draw-in vary it along the pier
    return m.tangent_of_snapshot_json(snap)


def test_buckling_and_modes_about_a_prestressed_save_point_are_those_of_the_pier():
    """About the prestressed pier's save point, a top load buckles it at
    Pcr / Q (5.40 for 1 MN instead of 10.80 when the tendon counted), and its
    modes are those of the pier without tendon."""
    m, nodes, bars = pier()
    top = nodal(nodes[-1], fy=-1.0e6)
    stressed, bare = pier_tangent(m, nodes, bars, True), pier_tangent(m, nodes, bars, False)
    lam = m.buckling_on_state(stressed, top)
    assert lam[0] == pytest.approx(m.buckling_on_state(bare, top)[0], rel=1e-9)
    assert lam[0] == pytest.approx(P_CR / 1.0e6, rel=1e-3)
    masses = [(b, [2.0e4, 2.0e4, 0.0, 0.0, 0.0, 0.0]) for b in nodes[1:]]
    got = np.array(m.modal_analysis_on_state(stressed, masses).omegas()[:4])
    want = np.array(m.modal_analysis_on_state(bare, masses).omegas()[:4])
    assert np.max(np.abs(got / want - 1.0)) < 1e-9


def test_a_tendon_written_into_a_load_case_is_an_external_load():
    """Tendon loads written by hand into a plain load case are loads like any
    other: its anchor compression softens the pier under solve_second_order
    and buckles it at Pcr."""
    m, nodes, bars = pier()
    case = m.load_case("tendon by hand")
    for b in bars:
        case.add_tendon_loads(v.Tendon(b, 0.0, 0.0, 0.0, P), H / N_BARS)
    case.nodal_force(nodes[0], fy=P)  # the anchors, along the pier's local x (global Y)
    case.nodal_force(nodes[-1], fy=-P, fx=PUSH)
    so = m.solve_second_order(0).results().node_disp(nodes[-1], "dx")
    lin = m.solve().node_disp(nodes[-1], "dx", 0)
    assert so / lin == pytest.approx(1.0 / (1.0 - P / P_CR), rel=2e-2)
    assert m.buckling_loads(0)[0] == pytest.approx(P_CR / P, rel=1e-3)


def held_beam(share, regime):
    """A 20 m beam in 20 bars held against moving along it at both ends, a
    concentric tendon on the middle `share` of its bars, then `regime` and a
    mid-span point load: its deflection under the point load."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=E), m.add_section(sx=A, iz=I)
    nodes = [m.add_node(H * i / 20, 0.0, 0.0) for i in range(21)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(20)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dx dy")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    lo = round(10 * (1.0 - share))
    for b in bars[lo:20 - lo]:
        tl.prestress(v.Tendon(b, 0.0, 0.0, 0.0, P))
    tl.etat("tensioned")
    tl.set_regime(regime)
    tl.charg(nodal(nodes[10], fy=-PUSH))
    r = m.solve_phasage(law(), 28.0, tl).results()
    return r.node_disp(nodes[10], "dy", 1) - r.node_disp(nodes[10], "dy", 0)


@pytest.mark.parametrize("share", [1.0, 0.5])
def test_the_restraint_of_a_prestressed_member_keeps_its_p_delta(share):
    """Ends held against moving along it, the member cannot shorten under its
    tendon: the restraint pulls on it, member and tendon together in tension
    (P over the tendon's length beside the concrete's, P/2 all along when
    the tendon runs over half the span), and that tension stiffens it as
    the closed form of a tie under a point load says."""
    t = share * P
    k = math.sqrt(t / (E * I))
    tie = PUSH / (2 * t * k) * (k * H / 2 - math.tanh(k * H / 2))
    assert -held_beam(share, "second_order") == pytest.approx(tie, rel=1e-6)
    assert -held_beam(share, "linear") == pytest.approx(PUSH * H ** 3 / (48 * E * I), rel=1e-9)


def beam_column(n_axial, w, theta):
    """Own oracle: the pier in N_BARS cubic bars, axial force `n_axial`
    (tension positive) in each, its shape (w, theta at each node, local y
    across the pier) held: the second-order shape under the loads the held
    shape stands for."""
    h, n = H / N_BARS, N_BARS + 1
    ke = E * I / h ** 3 * np.array([[12, 6 * h, -12, 6 * h], [6 * h, 4 * h * h, -6 * h, 2 * h * h],
                                    [-12, -6 * h, 12, -6 * h], [6 * h, 2 * h * h, -6 * h, 4 * h * h]])
    kg = n_axial / (30 * h) * np.array([[36, 3 * h, -36, 3 * h], [3 * h, 4 * h * h, -3 * h, -h * h],
                                        [-36, -3 * h, 36, -3 * h], [3 * h, -h * h, -3 * h, 4 * h * h]])
    k, g = np.zeros((2 * n, 2 * n)), np.zeros((2 * n, 2 * n))
    for e in range(N_BARS):
        at = np.ix_(range(2 * e, 2 * e + 4), range(2 * e, 2 * e + 4))
        k[at] += ke
        g[at] += kg
    held = np.column_stack([w, theta]).ravel()
    free = np.arange(2, 2 * n)
    out = np.zeros(2 * n)
    out[free] = np.linalg.solve((k + g)[np.ix_(free, free)], (k @ held)[free])
    return out[0::2]


def test_a_deck_leans_on_the_shape_an_eccentric_strand_gives_the_pier():
    """A strand 0.4 m off the pier's axis, released from its bench, bends the
    pier; a deck of a fifth of the Euler load then leans on that shape: the
    switch to second order moves the top by the deck's P-Delta on it, as an
    own beam-column model of the pier under the deck alone gives (the
    strand's force no load on it)."""
    m, nodes, bars = pier()
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    h = H / N_BARS
    for i, b in enumerate(bars):
        tl.prestress_losses(v.Tendon(b, 0.4, 0.4, 0.4, P), pretension="parabol", l_bt=1.3, on_bench=True,
                            origin_transfer=True, origin_offset=h * i, extremity_transfer=True,
                            extremity_offset=H - h * (i + 1))
    tl.release_bench(bars)
    deck = 0.2 * P_CR
    tl.charg(nodal(nodes[-1], fy=-deck))
    tl.etat("built")
    tl.set_regime("second_order")
    tl.etat("switched")
    r = m.solve_phasage(law(), 28.0, tl).results()
    # The pier runs along +Y: across it, local y is -X.
    w = [-r.node_disp(n, "dx", 0) for n in nodes]
    theta = [r.node_disp(n, "rz", 0) for n in nodes]
    assert abs(w[-1]) > 0.1  # the strand bends the pier
    moved = -(r.node_disp(nodes[-1], "dx", 1) - r.node_disp(nodes[-1], "dx", 0))
    want = beam_column(-deck, w, theta)[-1] - w[-1]
    assert moved == pytest.approx(want, rel=1e-7)


@pytest.mark.parametrize("tendon", ["throughout", "de-tensioned", "tensioned between"])
def test_stages_in_and_out_of_second_order_are_those_of_the_pier_without_tendon(tendon):
    """A deck, a push under second order, back to linear, another push, then
    second order again and a third push: with the tendon live throughout,
    de-tensioned in the linear interval or tensioned only then, the pier
    ends where the pier without tendon does, its foot moment too."""
    def run(kind):
        m, nodes, bars = pier()
        tl = v.Timeline()
        tl.activate(bars, [nodes[0]])
        if kind in ("throughout", "de-tensioned"):
            tension(tl, bars, "constant")
        tl.charg(nodal(nodes[-1], fy=-0.3 * P_CR))
        tl.set_regime("second_order")
        tl.charg(nodal(nodes[-1], fx=PUSH))
        tl.set_regime("linear")
        if kind == "de-tensioned":
            tl.detension(bars[5:6])
        if kind == "tensioned between":
            tension(tl, bars, "constant")
        tl.charg(nodal(nodes[-1], fx=-2 * PUSH))
        tl.set_regime("second_order")
        tl.charg(nodal(nodes[-1], fx=3 * PUSH))
        tl.etat("end")
        r = m.solve_phasage(law(), 28.0, tl).results()
        return r.node_disp(nodes[-1], "dx", 0), r.bar_force_at(bars[0], "Mz", 0.0, 0)
    assert run(tendon) == pytest.approx(run(None), rel=1e-9)
