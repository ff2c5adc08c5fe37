"""Construction phasing under the co-rotational regime: the elastica of a
cantilever under a tip moment, in one stage or in several stages each
solved on the shape the previous ones left, and the loads and supports the
co-rotational increment refuses."""
import math

import pytest

import vantelorix as v
import members

E, IY = 2.1e8, 1.0  # a stocky section: A = 0.1, I = 1
L, N_BARS = 10.0, 20
LAW = v.Concrete("ec2", 30.0, material=999)  # scoped away from the cantilever's material


def cantilever():
    """20 bars along X from a clamp at the origin (spatial model)."""
    return members.cantilever(L, N_BARS, dict(E=E, nu=0.3), dict(sx=0.1, ix=2.0, iy=IY, iz=IY))[:3]


def corotational_timeline(nodes, bars, stages):
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    tl.set_regime("corotational")
    for loads in stages:
        tl.charg(loads)
    return tl


def tip_moment(node, my):
    pl = v.PhaseLoads()
    pl.nodal_force(node, my=my)
    return pl


@pytest.mark.parametrize("theta, stages", [(0.5, 1), (1.0, 1), (1.5, 1), (1.5, 3)])
def test_elastica_under_a_tip_moment(theta, stages):
    """A moment M about -Y curls the cantilever up: the tip goes to
    x = L sin(t)/t, z = L (1 - cos(t))/t with t = ML/EI; split over stages,
    each stage starts stress-free on the bent shape and the tip lands on the
    same curve."""
    m, nodes, bars = cantilever()
    moment = theta * E * IY / L
    tl = corotational_timeline(nodes, bars, [tip_moment(nodes[-1], -moment / stages)] * stages)
    p = m.solve_phasage(LAW, 0.0, tl)
    r = p.results()
    tip = nodes[-1]
    assert L + r.node_disp(tip, "dx", 0) == pytest.approx(L * math.sin(theta) / theta, abs=1e-3 * L)
    assert r.node_disp(tip, "dz", 0) == pytest.approx(L * (1 - math.cos(theta)) / theta, abs=1e-3 * L)
    assert r.node_disp(tip, "ry", 0) == pytest.approx(-theta, abs=1e-3 * theta)
    assert r.reaction(nodes[0], "ry", 0) == pytest.approx(moment, rel=1e-8)
    assert p.regime_stamps() == [("charg", "corotational")] * stages
    # Each bar turns by a finite angle: its ends are known, its inside is not.
    assert abs(r.bar_force_at(bars[3], "My", 1.0, 0)) == pytest.approx(moment, rel=2e-3)
    with pytest.raises(ValueError, match="not known in this state"):
        r.bar_force_at(bars[3], "My", 0.5, 0)


def test_loads_and_supports_the_increment_refuses():
    m, nodes, bars = cantilever()
    on_bar = v.PhaseLoads()
    on_bar.bar_uniform(bars[4], wz=-1.0)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(LAW, 0.0, corotational_timeline(nodes, bars, [on_bar]))
    assert str(e.value) == (
        "phasage failed: phasage Corotational stage increment [load_unsupported]: load class BarUniform is not supported by the co-rotational analysis (nodal forces only: the fixed-end forces of a load along a bar would have to turn with the element)")

    m.elastic_support(nodes[-1], kz=1e3)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    tl.set_regime("corotational")
    tl.charg(tip_moment(nodes[-1], -1.0))
    with pytest.raises(ValueError) as e:
        m.solve_phasage(LAW, 0.0, tl)
    assert str(e.value) == (
        f"phasage failed: phasage Corotational stage increment [support_unsupported]: support at node {nodes[-1]}: elastic "
        "(diagonal) support \u2014 the co-rotational analysis takes rigid supports only")


GUARD = "phasage failed: phasage analysis-regime guard: "


def guard_text(m, build, kernel="one_shot"):
    with pytest.raises(ValueError) as e:
        tl = v.Timeline()
        build(tl)
        m.solve_phasage(LAW, 0.0, tl, kernel=kernel)
    assert str(e.value).startswith(GUARD)
    return str(e.value)[len(GUARD):]


def test_what_a_corotational_run_refuses():
    m, nodes, bars = cantilever()

    def hinged_switch(tl):
        tl.activate(bars, [nodes[0]])
        tl.place_hinge(bars[3], "extremity", ry=True)
        tl.set_regime("corotational")

    # The switch: a hereditary kernel first (each with its own reason), then open hinges.
    assert guard_text(m, hinged_switch, kernel="volterra") == (
        "SetRegime(corotational) on a volterra-kernel run: that kernel integrates the whole stress history at each "
        "step and does not run inside a non-linear stage; for creep in a second-order stage use "
        "kernel=\"kelvin_chain\" with SetRegime(second_order)")
    assert guard_text(m, hinged_switch, kernel="kelvin_chain") == (
        "SetRegime(corotational) on a kelvin_chain-kernel run: a co-rotational increment starts free of stress "
        "from the accumulated shape, so the compression locked in before it, which drives and amplifies the creep "
        "of the stage, would be missing without a word — use SecondOrder")
    assert guard_text(m, hinged_switch) == (
        "SetRegime(corotational) with open phase hinges: a geometrically nonlinear stage cannot carry an end "
        "release opened by a phase hinge — close the hinges (CloseHinge) first")

    # After the switch: events of linear algebra, a date among them, and a save point.
    def after_switch(add):
        def build(tl):
            tl.activate(bars, [nodes[0]])
            tl.set_regime("corotational")
            add(tl)
        return build

    for name, add in (("Date", lambda tl: tl.date(28.0)), ("Jack", lambda tl: tl.jack(nodes[0], "dz", 0.01))):
        assert guard_text(m, after_switch(add)) == (
            f"event {name} under the corotational regime: it is solved by adding linear increments, which a "
            "non-linear stage does not allow — switch back with SetRegime(Linear) first, or keep the stage linear")

    def saved_after_a_stage(tl):
        after_switch(lambda t: t.charg(tip_moment(nodes[-1], -1.0e3)))(tl)
        tl.set_regime("linear")
        tl.sauver("s")

    assert guard_text(m, saved_after_a_stage) == (
        "SAUVER 's' on a timeline with a non-linear stage (a corotational-regime increment was solved (charg)): a "
        "save point does not record which increments were solved non-linearly, and a run resumed from it would "
        "take every one as linear — save before the first non-linear stage")
