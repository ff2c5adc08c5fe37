"""Tendons and dates in construction phasing from Python: the bond and loss
value classes (their edge-case numbers as one table), the Timeline prestress
builders' conversions and word order, a parabolic tendon's camber against its
closed form, creep of a cantilever, and dates bit-identical whatever the
worker count."""
import json
import math
import re

import numpy as np
import pytest

import vantelorix as v
import members
from worker_runs import stdout_by_worker_count

E, A, IZ = 2.1e11, 0.01, 2e-5


def beam(n_bars, supports):
    return members.beam(2.0 * n_bars, n_bars, dict(E=E), dict(sx=A, iz=IZ), supports, "plane")[:3]


LIN, PAR, BIL = v.BondLaw.lineaire(), v.BondLaw.parabol(), v.BondLaw.bilineaire(0.2, 0.6)
BOTH_FREE = v.PretensionBond(v.BondLaw.lineaire(), 0.5, origin_transfer=True, extremity_transfer=True)
OFFSET = v.PretensionBond(v.BondLaw.lineaire(), 0.5, origin_transfer=True, origin_offset=0.2)
PLAIN = v.PretensionBond(v.BondLaw.lineaire(), 0.5)


@pytest.mark.parametrize("expr, expected", [
    (lambda: LIN.developed_fraction(0.25, 0.5), 0.5),
    (lambda: LIN.shear_density(0.25, 0.5), 2.0),
    (lambda: PAR.developed_fraction(0.25, 0.5), 0.75),
    (lambda: PAR.shear_density(0.25, 0.5), 2.0),
    (lambda: LIN.shear_density(0.0, 0.5), 0.0),
    (lambda: LIN.shear_density(0.5, 0.5), 0.0),
    (lambda: LIN.developed_fraction(0.7, 0.5), 1.0),
    (lambda: BIL.developed_fraction(0.1, 0.5), 0.3),
    (lambda: BIL.developed_fraction(0.35, 0.5), 0.8),
    (lambda: BIL.developed_fraction(0.6, 0.5), 1.0),
    (lambda: BIL.shear_density(0.1, 0.5), 3.0),
    (lambda: BIL.shear_density(0.35, 0.5), 4.0 / 3.0),
    (lambda: BOTH_FREE.fraction_at(0.3, 0.6), 0.6),
    (lambda: BOTH_FREE.shear_density_at(0.3, 0.6), 2.0),
    (lambda: BOTH_FREE.fraction_at(0.35, 0.6), 0.5),
    (lambda: BOTH_FREE.shear_density_at(0.35, 0.6), -2.0),
    (lambda: BOTH_FREE.fraction_at(0.0, 0.6), 0.0),
    (lambda: OFFSET.fraction_at(0.05, 2.0), 0.5),
    (lambda: PLAIN.fraction_at(0.1, 2.0), 1.0),
    (lambda: PLAIN.shear_density_at(0.1, 2.0), 0.0),
    (lambda: v.TendonLosses(mu=0.2, alpha=-0.3, k=0.001, s=20.0).anchor_stress_slope(1000.0), 4.0),
    (lambda: v.TendonLosses().anchor_stress_slope(1000.0), 0.0),
    (lambda: v.TendonLosses().jacking_force(1.5e6), 1.5e6),
    (lambda: v.TendonLosses(p0=-1.0).jacking_force(7.0), 7.0),
    (lambda: v.TendonLosses(p0=2.0).jacking_force(7.0), 2.0),
    (lambda: v.TendonLosses(relaxation="LOW").relaxation, "2"),
    (lambda: v.TendonLosses(relaxation="ordinary").relaxation, "1"),
    (lambda: v.TendonLosses(relaxation="Bars").relaxation, "3"),
    (lambda: v.TendonLosses().relaxation, None),
    (lambda: v.TendonLosses().bonded, True),
    (lambda: v.TendonLosses().pretension, None),
    (lambda: v.BenchState.on_bench().name(), "on_bench"),
    (lambda: repr(v.BenchState.on_bench()), "BenchState.on_bench"),
    (lambda: v.BenchState.on_bench().is_on_bench(), True),
    (lambda: repr(v.BenchState.transferred()), "BenchState.transferred"),
    (lambda: PLAIN.state.name(), "transferred"),
    (lambda: (PLAIN.origin_transfer, PLAIN.extremity_transfer), (False, False)),
    (lambda: BIL.name(), "bilineaire"),
])
def test_value_classes(expr, expected):
    got = expr()
    if isinstance(expected, float):
        assert got == pytest.approx(expected, rel=1e-14, abs=1e-15)
    else:
        assert got == expected


@pytest.mark.parametrize("call, exc, text", [
    (lambda: v.BondLaw.lineaire().validate(0.0), ValueError,
     "pretension transmission length l_bt = 0 is not strictly positive"),
    (lambda: v.BondLaw.bilineaire(0.6, 0.5).validate(0.5), ValueError,
     "bilinear bond breakpoint lg1 = 0.6 must lie in (0, l_bt = 0.5)"),
    (lambda: v.BondLaw.bilineaire(0.2, 1.2).validate(0.5), ValueError,
     "bilinear bond ratio alpha = 1.2 must lie in [0, 1]"),
    (lambda: v.TendonLosses(relaxation="Class 2"), ValueError, "unknown relaxation class 'class 2' (expected 1/2/3)"),
    (lambda: v.TendonLosses(relaxation=""), ValueError, "unknown relaxation class '' (expected 1/2/3)"),
    (lambda: v.TendonLosses(relaxation=" 1"), ValueError, "unknown relaxation class ' 1' (expected 1/2/3)"),
    (lambda: v.TendonLosses(relaxation=2), TypeError, None),
    # a bad pretension type is reported before a bad relaxation word
    (lambda: v.TendonLosses(relaxation="9", pretension=1.0), TypeError, None),
    (lambda: v.BenchState(), TypeError, None),
    (lambda: v.BondLaw(), TypeError, None),
])
def test_value_class_refusals(call, exc, text):
    with pytest.raises(exc) as e:
        call()
    if text is not None:
        assert str(e.value) == text


def test_timeline_prestress_builders():
    t = v.Tendon(1, 0.0, 0.1, 0.0, 1e6)
    tl = v.Timeline()
    # relaxation is parsed before the bond word
    with pytest.raises(ValueError, match=r"^unknown relaxation class 'x' \(expected 1/2/3\)$"):
        tl.prestress_losses(t, relaxation="X", pretension="nope")
    with pytest.raises(ValueError) as e:
        tl.prestress_losses(t, pretension="Lineair")
    assert str(e.value) == "unknown pretension bond law 'lineair' (expected lineaire / parabol / bilineaire)"
    with pytest.raises(ValueError, match="law ''"):
        tl.prestress_losses(t, pretension="")
    with pytest.raises(TypeError):
        tl.prestress_losses(t, l_bt="long")  # converted even without a bond
    with pytest.raises(TypeError) as e:
        tl.prestress_with_losses(v.TendonLosses(), t)
    assert "tendon" in str(e.value.__notes__)
    with pytest.raises(TypeError):
        tl.detension("12")
    assert tl.event_count() == 0
    for word in ("LINEAIRE", "Parabolic", "bilin"):
        tl.prestress_losses(t, pretension=word, l_bt=0.5, bond_lg1=0.2, bond_alpha=0.5)
    tl.prestress(t)
    tl.prestress_with_losses(t, v.TendonLosses(ap=1e-3))
    tl.prestress_loss_ratio([1], 1.5)
    tl.detension([])
    tl.grout([])
    tl.release_bench([])
    tl.date(10.0)
    assert tl.event_count() == 10


def test_parabolic_tendon_camber_and_refusals_through_a_run():
    m, nodes, bars = beam(2, (0, 2))
    P, f, L = 1.0e6, 0.2, 4.0
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[2]])
    tl.prestress(v.Tendon(bars[0], 0.0, 0.75 * f, f, P))
    tl.prestress(v.Tendon(bars[1], f, 0.75 * f, 0.0, P))
    tl.etat("tensioned")
    p = m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl)
    r = p.results()
    camber = 5.0 * P * f * L * L / (48.0 * E * IZ)
    assert r.node_disp(nodes[1], "dy", 0) == pytest.approx(-camber, rel=1e-9)
    assert r.node_disp(nodes[2], "dx", 0) - r.node_disp(nodes[0], "dx", 0) == pytest.approx(-P * L / (E * A), rel=1e-9)
    assert p.regime_stamps() == [("prestress", "linear"), ("prestress", "linear")]
    for bad, shown in ((float("nan"), "NaN"), (float("inf"), "inf")):
        tl2 = v.Timeline()
        tl2.date(bad)
        with pytest.raises(ValueError) as e:
            m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl2)
        assert str(e.value) == f"phasage failed: phasage timeline date {shown} is not a finite day"
    tl2 = v.Timeline()
    tl2.date(-1.0)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl2)
    assert str(e.value) == ("phasage failed: phasage timeline date -1 goes backward from the current clock 0 "
                            "(creep/shrinkage dates must be non-decreasing)")


def test_cantilever_creeps_by_the_creep_coefficient():
    m = v.Model("plane")
    mat = m.add_material(E)
    sec = m.add_section(sx=A, iz=IZ)
    nodes = [m.add_node(2.0 * i, 0.0, 0.0) for i in range(4)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(3)]
    m.support(nodes[0], "dx dy rz")
    law = v.Concrete("ec2", 40.0)
    pl = v.PhaseLoads()
    pl.nodal_force(nodes[3], fy=-1e4)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    tl.charg(pl)
    tl.etat("elastic")
    tl.date(365.0)
    tl.etat("one year")
    for kernel in ("one_shot", "volterra"):
        r = m.solve_phasage(law, 28.0, tl, kernel).results()
        el = r.node_disp(nodes[3], "dy", 0)
        assert el == pytest.approx(-1e4 * 216.0 / (3.0 * E * IZ), rel=1e-12)
        # EN 1992 family: creep strains scale by Ecm / (1.05 Ecm)
        expected = 1.0 + law.creep_coefficient(365.0, 28.0) / 1.05
        assert r.node_disp(nodes[3], "dy", 1) / el == pytest.approx(expected, rel=1e-10)



def test_kelvin_chain_creeps_a_load_history_by_its_own_chain():
    """A cantilever loaded in 40 steps, a date after each: no redistribution,
    so the tip creeps by each step's chain coefficient from its own date,
    phi(t, tau) = sum a_i(tau) (1 - exp(-(t - tau) / tau_i)), summed by
    hand; the run steps the chain's units and keeps no history."""
    m = v.Model("plane")
    mat = m.add_material(3.3e10)
    sec = m.add_section(sx=0.3, iz=0.02)
    nodes = [m.add_node(2.5 * i, 0.0, 0.0) for i in range(5)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(4)]
    m.support(nodes[0], "dx dy rz")
    law = v.Concrete("ec2", 40.0)
    chain = v.KelvinChain.fit_default(law)
    thetas = np.array(chain.taus())
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    steps = [(28.0 + 9.0 * k, -1e4 * (1.0 + 0.5 * math.sin(k))) for k in range(40)]
    for k, (tau, f) in enumerate(steps):
        pl = v.PhaseLoads()
        pl.nodal_force(nodes[4], fy=f)
        tl.charg(pl)
        tl.date(tau + 9.0)
    tl.date(5000.0)
    tl.etat("end")
    r = m.solve_phasage(law, 28.0, tl, kernel="kelvin_chain").results()
    unit = 10.0 ** 3 / (3.0 * 3.3e10 * 0.02)
    hand = sum(f * unit * (1.0 + float(np.dot(chain.coeffs_at(tau), 1.0 - np.exp(-(5000.0 - tau) / thetas))) / 1.05)
               for tau, f in steps)
    assert r.node_disp(nodes[4], "dy", 0) == pytest.approx(hand, rel=1e-10)


SCRIPT = """
import hashlib
import vantelorix as v
m = v.Model("plane")
mat = m.add_material(3.0e10)
sec = m.add_section(sx=0.5, iz=0.04)
nodes = [m.add_node(1.0 * i, 0.0, 0.0) for i in range(241)]
bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(240)]
sup = nodes[::40]
for k, n in enumerate(sup):
    m.support(n, "dx dy" if k == 0 else "dy")
tl = v.Timeline()
tl.activate(bars, sup)
pl = v.PhaseLoads()
for b in bars:
    pl.bar_uniform(b, wy=-2.0e4)
tl.charg(pl)
for b in bars[::7]:
    tl.prestress_losses(v.Tendon(b, 0.0, 0.05, 0.0, 1.0e6), ap=1e-3, ep=1.95e11, relaxation="2",
                        fpk=1.86e9, sigma_pi=1.3e9)
for t in (60.0, 120.0, 400.0, 2000.0):
    tl.date(t)
for kernel in ("one_shot", "volterra", "kelvin_chain"):
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl, kernel).results()
    vals = [r.node_disp(n, d, 0) for n in nodes for d in ("dx", "dy", "rz")]
    vals += [r.bar_force_at(b, "Mz", 0.5, 0) for b in bars]
    print(kernel, hashlib.sha256(repr(vals).encode()).hexdigest())
"""


def test_dates_do_not_depend_on_the_worker_count():
    outs = stdout_by_worker_count(SCRIPT, (1, 8))
    assert outs[0] == outs[1] and outs[0].count("\n") == 3


@pytest.mark.parametrize("kernel", ["one_shot", "volterra"])
def test_loss_ratio_then_date_ends_where_the_date_alone_would(kernel):
    """Two 20 m concrete spans, each with a parabolic tendon losing by creep,
    shrinkage and relaxation: a manual 30 % share followed by the date ends,
    deflections and tendon forces, where the date alone does."""
    Ec, Ac, Ic = 3.5e10, 0.8, 0.12
    m = v.Model("plane")
    mat = m.add_material(Ec, nu=0.2)
    sec = m.add_section(sx=Ac, iz=Ic)
    nodes = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(5)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(4)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[2], "dy")
    m.support(nodes[4], "dy")
    law = v.Concrete("ec2", 40.0)

    def run(ratio):
        tl = v.Timeline()
        tl.activate(bars, [nodes[0], nodes[2], nodes[4]])
        w = v.PhaseLoads()
        for b in bars:
            w.bar_uniform(b, wy=-2.0e4)
        tl.charg(w)
        for b, (e0, em, e1) in zip(bars, [(0.0, 0.3, 0.35), (0.35, 0.1, -0.3), (-0.3, 0.1, 0.35), (0.35, 0.3, 0.0)]):
            tl.prestress_losses(v.Tendon(b, e0, em, e1, 4.0e6), ap=3.0e-3, ep=1.95e11, relaxation="2",
                                sigma_pi=1.33e9, fpk=1.86e9)
        if ratio:
            tl.prestress_loss_ratio([bars[0], bars[1]], ratio)
        tl.date(20000.0)
        tl.etat("end")
        if kernel == "one_shot":
            tl.sauver("end")
        p = m.solve_phasage(law, 28.0, tl, kernel=kernel)
        r = p.results()
        sag = [r.node_disp(n, "dy", 0) for n in (nodes[1], nodes[3])]
        forces = ([t["force"] for t in json.loads(p.snapshot_json("end"))["live_tendons"]]
                  if kernel == "one_shot" else [])
        return sag, forces

    alone, with_ratio = run(0.0), run(0.3)
    for a, b in zip(alone[0], with_ratio[0]):
        assert b == pytest.approx(a, rel=1e-9)
    for a, b in zip(alone[1], with_ratio[1]):
        assert 4.0e6 - a > 1e5
        assert b == pytest.approx(a, rel=1e-12)


# A straight tendon (k = 0.001 /m, draw-in 6 mm, 1395 MPa jacking stress,
# Ep 195 GPa) modelled as one `Tendon` per bar, each at its own distance s
# from the jack, on a concrete beam.
EP, SIG0, AP, WOBBLE, DRAW_IN = 1.95e11, 1.395e9, 3.4e-3, 0.001, 0.006


def tendon_over_bars(length, n, **kw):
    m = v.Model("plane")
    mat = m.add_material(3.5e10, nu=0.2)
    sec = m.add_section(sx=0.9, iz=0.25)
    h = length / n
    nodes = [m.add_node(h * i, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    for i, b in enumerate(bars):
        tl.prestress_losses(v.Tendon(b, 0.0, 0.0, 0.0, SIG0 * AP), k=WOBBLE, s=h * (i + 0.5), delta=DRAW_IN,
                            ep=EP, ap=AP, **kw)
    tl.etat("tensioned")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    return [-r.bar_force_at(b, "N", 0.5, 0) for b in bars], [h * (i + 0.5) for i in range(n)]


def hand_force(length, s):
    """EN 1992-1-1 friction sigma0 exp(-k x) and the draw-in by reversed
    friction, the slip Ep delta equal to the area between the two profiles."""
    slip = EP * DRAW_IN
    omega = -math.log(1.0 - math.sqrt(slip * WOBBLE / SIG0)) / WOBBLE
    if omega < length:  # wedge: sigma0 exp(-k (2 omega - x)) up to omega
        sigma = SIG0 * math.exp(-WOBBLE * (2.0 * omega - s)) if s < omega else SIG0 * math.exp(-WOBBLE * s)
    else:  # the draw-in reaches the dead end: c exp(k x) along the whole tendon
        kl = WOBBLE * length
        c = (SIG0 * (1.0 - math.exp(-kl)) - WOBBLE * slip) / (math.exp(kl) - 1.0)
        sigma = c * math.exp(WOBBLE * s)
    return sigma * AP, omega


@pytest.mark.parametrize("length", [40.0, 20.0])   # omega = 29 m: inside the 40 m tendon, beyond the 20 m one
@pytest.mark.parametrize("n", [1, 2, 4, 8])
def test_tendon_over_several_bars_loses_along_the_whole_tendon(length, n):
    forces, stations = tendon_over_bars(length, n, tendon_length=length)
    for f, s in zip(forces, stations):
        want, omega = hand_force(length, s)
        assert f == pytest.approx(want, rel=1e-3)
    assert (omega < length) == (length == 40.0)
    if n == 1:  # the bar's own length is the default, bit for bit
        assert tendon_over_bars(length, n)[0] == forces
    elif n == 8 and length == 40.0:  # taken bar by bar, each bar would lose as if the whole slip fell on it
        assert all(a < 0.9 * f for a, f in zip(tendon_over_bars(length, n)[0], forces))


@pytest.mark.parametrize("tendon, kw, text", [
    (v.Tendon(1, 0.0, 0.0, 0.0, SIG0 * AP), dict(k=WOBBLE, s=5.0, delta=6.0, ep=EP, ap=AP),
     "phasage tendon on bar 1: the immediate losses {} (friction and anchorage draw-in) reach the jacking "
     "force P0 = 4743000: no prestress would remain (check mu, k, alpha, delta and their units)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, -1.0e6), {},
     "phasage PrestressLosses tendon on bar 1: force = -1000000 is negative (the force is the compression the "
     "tendon delivers)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(ap=-1e-3),
     "phasage PrestressLosses tendon on bar 1: ap = -0.001 is negative (a steel area)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(delta=-0.006, ep=EP, ap=AP),
     "phasage PrestressLosses tendon on bar 1: delta = -0.006 is negative (an anchorage draw-in)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(ap=AP, relaxation="2", sigma_pi=1.9e9, fpk=1.86e9),
     "phasage PrestressLosses tendon on bar 1: sigma_pi = 1900000000 is above the steel's strength "
     "fpk = 1860000000"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(tendon_length=0.0),
     "phasage PrestressLosses tendon on bar 1: tendon_length = 0 must be a positive length"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(tendon_length=float("nan")),
     "phasage PrestressLosses tendon on bar 1: tendon_length = NaN must be a positive length"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(s=12.0, tendon_length=10.0),
     "phasage PrestressLosses tendon on bar 1: s = 12 lies beyond the end of the tendon (tendon_length = 10)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(s=5.0, tendon_length=8.0),
     "phasage PrestressLosses tendon on bar 1: tendon_length = 8 is shorter than the bar it runs over (length 10)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(delta=0.006, ep=EP),
     "phasage PrestressLosses tendon on bar 1: delta = 0.006 needs the steel area ap (ap = 0)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(delta=0.006, ap=AP),
     "phasage PrestressLosses tendon on bar 1: delta = 0.006 needs the steel modulus ep (ep = 0)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 4.0e6), dict(ap=2e-3, fpk=1.86e9),
     "phasage PrestressLosses tendon on bar 1: the jacking stress force / ap = 2000000000 is above the steel's "
     "strength fpk = 1860000000"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(p0=4.0e6, ap=2e-3, fpk=1.86e9),
     "phasage PrestressLosses tendon on bar 1: the jacking stress p0 / ap = 2000000000 is above the steel's "
     "strength fpk = 1860000000"),
    # A sigma_pi within fpk does not make the force the steel carries.
    (v.Tendon(1, 0.0, 0.0, 0.0, 4.0e6), dict(ap=2e-3, relaxation="2", sigma_pi=1.4e9, fpk=1.86e9),
     "phasage PrestressLosses tendon on bar 1: the jacking stress force / ap = 2000000000 is above the steel's "
     "strength fpk = 1860000000"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(s=-1.0),
     "phasage PrestressLosses tendon on bar 1: s = -1 is negative (a distance from the jack)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(mu=-0.19, alpha=0.1, s=5.0),
     "phasage PrestressLosses tendon on bar 1: mu = -0.19 is negative (a friction coefficient)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(k=-0.001, s=5.0),
     "phasage PrestressLosses tendon on bar 1: k = -0.001 is negative (a wobble coefficient)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(mu=0.19, alpha=-0.1, s=5.0),
     "phasage PrestressLosses tendon on bar 1: alpha = -0.1 is negative (an angular deviation accumulated from "
     "the jack)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(ep=-EP, ap=AP),
     "phasage PrestressLosses tendon on bar 1: ep = -195000000000 is negative (a steel modulus)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(ap=AP, sigma_pi=-1.0e9),
     "phasage PrestressLosses tendon on bar 1: sigma_pi = -1000000000 is negative (a steel stress)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(ap=AP, fpk=-1.86e9),
     "phasage PrestressLosses tendon on bar 1: fpk = -1860000000 is negative (a steel strength)"),
    # A relaxation class the deferred losses could not apply.
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(ap=AP, ep=EP, relaxation="2", sigma_pi=1.0e9),
     "phasage PrestressLosses tendon on bar 1: relaxation class 2 needs the steel's strength fpk (fpk = 0)"),
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(ep=EP, relaxation="1", sigma_pi=1.0e9, fpk=1.86e9),
     "phasage PrestressLosses tendon on bar 1: relaxation class 1 needs the steel area ap (ap = 0)"),
    # A modulus whose elastic-shortening and deferred losses the area would carry.
    (v.Tendon(1, 0.0, 0.0, 0.0, 1.0e6), dict(ep=EP),
     "phasage PrestressLosses tendon on bar 1: ep = 195000000000 needs the steel area ap (ap = 0)"),
])
def test_impossible_prestress_is_refused_by_name(tendon, kw, text):
    m = v.Model("plane")
    mat = m.add_material(3.5e10, nu=0.2)
    sec = m.add_section(sx=0.9, iz=0.25)
    n = [m.add_node(0.0, 0.0, 0.0), m.add_node(10.0, 0.0, 0.0)]
    b = m.add_bar(n[0], n[1], sec, mat)
    assert b == 1
    m.support(n[0], "dx dy")
    m.support(n[1], "dy")
    for how in ("keywords", "object"):
        tl = v.Timeline()
        tl.activate([b], n)
        if how == "keywords":
            tl.prestress_losses(tendon, **kw)
        else:
            tl.prestress_with_losses(tendon, v.TendonLosses(**kw))
        tl.etat("tensioned")
        with pytest.raises(ValueError) as e:
            m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
        got = str(e.value)
        if "{}" in text:  # the loss itself: what the linearised draw-in takes
            head, tail = text.split("{}")
            assert got.startswith("phasage failed: " + head) and got.endswith(tail)
            assert float(got[len("phasage failed: " + head):-len(tail)]) > SIG0 * AP
        else:
            assert got == "phasage failed: " + text
    if not kw:  # the constant-force form too
        tl = v.Timeline()
        tl.activate([b], n)
        tl.prestress(tendon)
        with pytest.raises(ValueError, match="phasage Prestress tendon on bar 1: force = -1000000 is negative"):
            m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)


def two_spans_with_tendons(beta, reverse, strand):
    """Two 10 m spans (two bars each) in a plane model, every bar drawn left
    to right or right to left and rolled by `beta`, each with a parabolic
    tendon whose eccentricities, measured along +Y, are the same whatever
    way the bar is drawn; post-tensioned, or strands bonded from free ends."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=0.8, iz=0.12)
    nodes = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(5)]
    ends = [(nodes[i + 1], nodes[i]) if reverse else (nodes[i], nodes[i + 1]) for i in range(4)]
    bars = [m.add_bar(a, b, sec, mat, beta=beta) for a, b in ends]
    for k, i in enumerate((0, 2, 4)):
        m.support(nodes[i], "dy" if k else "dx dy")
    # local y is +Y or -Y within rounding, and the profile runs along the bar
    up = math.copysign(1.0, math.cos(beta)) * (-1.0 if reverse else 1.0)
    profile = [(0.0, -0.3, -0.4), (-0.4, -0.1, 0.5), (0.5, -0.1, -0.4), (-0.4, -0.3, 0.0)]
    tl = v.Timeline()
    tl.activate(bars, nodes)
    for bar, (e0, em, e1) in zip(bars, profile):
        if reverse:
            e0, e1 = e1, e0
        tendon = v.Tendon(bar, up * e0, up * em, up * e1, 4.0e6)
        if strand:
            tl.prestress_losses(tendon, pretension="lineaire", l_bt=1.5, origin_transfer=True,
                                extremity_transfer=True)
        else:
            tl.prestress(tendon)
    tl.etat("tensioned")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    return np.array([[r.node_disp(n, c, 0) for c in ("dx", "dy", "rz")] for n in nodes])


@pytest.mark.parametrize("strand", [False, True])
def test_tendons_on_bars_rolled_by_beta_in_a_plane_model(strand):
    """beta = pi (y kept up on bars drawn right to left) and beta = 1e-12 put
    only rounding out of the plane: the tendons camber the beam as on bars
    with beta = 0; a roll that turns y out of the plane is refused."""
    want = two_spans_with_tendons(0.0, False, strand)
    for beta in (0.0, math.pi, 1e-12):
        for reverse in (False, True):
            got = two_spans_with_tendons(beta, reverse, strand)
            np.testing.assert_allclose(got, want, rtol=0, atol=1e-12 * np.abs(want).max())
    # Refused on the first load the roll turns out of the plane: an anchor's force along z, or the balancing
    # load along a local y that leans off it.
    with pytest.raises(ValueError, match=r"has a non-zero dz component \(.*\), which is inactive under Plane|"
                                         r"along the bar's local y, which lies off the directions Plane has"):
        two_spans_with_tendons(0.3, False, strand)


def deck_of_two_bars(option, beta):
    """A 4 m simple span of two bars along X rolled by `beta`."""
    m = v.Model(option)
    mat, sec = m.add_material(E=E, nu=0.3), m.add_section(sx=A, iz=IZ, iy=IZ, ix=1e-5)
    nodes = [m.add_node(2.0 * i, 0.0, 0.0) for i in range(3)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat, beta=beta) for i in range(2)]
    pin, roller = {"grill": ("dz rx", "dz"), "spatiale": ("dx dy dz rx", "dy dz")}[option]
    m.support(nodes[0], pin)
    m.support(nodes[2], roller)
    return m, nodes, bars


@pytest.mark.parametrize("beta", [0.0, math.pi / 2])
@pytest.mark.parametrize("tension", [
    lambda tl, t: tl.prestress(t),
    lambda tl, t: tl.prestress_losses(t, mu=0.2, alpha=0.1, s=2.0, ap=1e-3, ep=1.95e11),
    lambda tl, t: tl.prestress_losses(t, pretension="lineaire", l_bt=0.5, on_bench=True, origin_transfer=True),
], ids=["constant force", "loss chain", "strand on the bench"])
def test_a_tendon_in_a_grillage_is_refused_by_name(tension, beta):
    """A grillage has no axial DOF for a tendon's anchor force, however the bar
    is rolled and even while a strand waits on its bench: the tendon itself is
    refused, not a nodal force the engineer never wrote."""
    P, f, L = 1.0e6, 0.2, 4.0
    m, nodes, bars = deck_of_two_bars("grill", beta)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    tension(tl, v.Tendon(bars[1], f, 0.75 * f, 0.0, P))
    with pytest.raises(ValueError) as e:
        m.solve_phasage(v.Concrete("ec2", 30.0), 28.0, tl)
    got = str(e.value)
    head = "phasage failed: phasage tendon on bar 2: a grillage has no axial DOF for its anchor force P = "
    assert got.startswith(head) and got.endswith(
        " (it carries dz, rx and ry only, so the tendon's compression of the deck would be dropped); model the "
        "deck as a spatial frame (Model(\"spatiale\"))")
    assert 0.0 < float(got[len(head):].split(" ")[0]) <= P


def test_the_deck_as_a_spatial_frame_takes_the_tendons():
    """What the grillage's refusal advises: the same deck as a spatial frame,
    its bars rolled so that local y is up, cambers by the closed form."""
    P, f, L = 1.0e6, 0.2, 4.0
    m, nodes, bars = deck_of_two_bars("spatiale", math.pi / 2)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    tl.prestress(v.Tendon(bars[0], 0.0, 0.75 * f, f, P))
    tl.prestress(v.Tendon(bars[1], f, 0.75 * f, 0.0, P))
    r = m.solve_phasage(v.Concrete("ec2", 30.0), 28.0, tl).results()
    assert r.node_disp(nodes[1], "dz", 0) == pytest.approx(-5.0 * P * f * L * L / (48.0 * E * IZ), rel=1e-9)


def tendon_under_load(factor, then, fpk=1.86e9, profile=(0.0, -0.3, 0.0)):
    """Two 10 m spans, a loss-tracked tendon on the first (eccentricities
    `profile`), then a uniform load `factor` times 20 kN/m downwards (upwards
    when negative) on both, `then` (a ten-year date, the whole deferred loss
    by hand, or None: nothing) and a save point."""
    m = v.Model("plane")
    mat, sec = m.add_material(3.5e10, nu=0.2), m.add_section(sx=0.5, iz=0.04)
    nodes = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(3)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(2)]
    for k, n in enumerate(nodes):
        m.support(n, "dy" if k else "dx dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    tl.prestress_losses(v.Tendon(bars[0], *profile, 3.0e6), ap=2e-3, ep=1.95e11, relaxation="2", fpk=fpk)
    load = v.PhaseLoads()
    for b in bars:
        load.bar_uniform(b, wy=-2.0e4 * factor)
    tl.charg(load)
    if then == "date":
        tl.date(3650.0)
    elif then == "ratio":
        tl.prestress_loss_ratio([bars[0]], 1.0)
    tl.sauver("s")
    return m, tl


def test_a_gain_beyond_the_steels_strength_off_the_middle_of_the_bar_is_refused():
    """A straight tendon low in the first of two 10 m spans gains most where
    the sagging moment peaks, three eighths of the span from the end support,
    not at the bar's middle: 65 times the deck's load takes it beyond fpk * ap
    there (12.5 % more gain than at the middle, which stays within) and the
    run stops at the load, naming a force above what the steel carries; 60
    times stays within everywhere."""
    def run(factor):
        m, tl = tendon_under_load(factor, None, profile=(-0.3, -0.3, -0.3))
        return m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)

    run(60.0)
    with pytest.raises(ValueError) as e:
        run(65.0)
    found = re.search(r"would gain (\S+) from the elastic strain of the concrete at its level, from a force of (\S+) "
                      r"to (\S+?), above what its steel carries \(fpk \* ap = 3720000\)", str(e.value))
    assert found, str(e.value)
    gain, before, after = (float(x) for x in found.groups())
    assert before == 3.0e6 and after == pytest.approx(before + gain, rel=1e-12) and after > 3.72e6


# (300 times the deck's load: the tendon gains beyond its steel's strength at
# mid-span while the hogging moment near the pier, read along the bar, still
# leaves it prestress there.  200 times the deck's load upwards takes the
# middle's prestress away over ten years while near the bar's ends the tendon
# gains: a stronger steel there lets the run reach the date.)
@pytest.mark.parametrize("factor, then, event, change, cause, end", [
    (300.0, "date", "Charg at day 28", "gain", "the elastic strain of the concrete at its level",
     ", above what its steel carries (fpk * ap = 3720000)"),
    (-1000.0, "date", "Charg at day 28", "lose", "the elastic strain of the concrete at its level",
     ": no prestress would remain"),
    (-200.0, "date", "Date(3650)", "lose", "creep, shrinkage and relaxation", ": no prestress would remain"),
    (-150.0, "ratio", "PrestressLossRatio at day 28", "lose", "the manual fraction of its deferred loss",
     ": no prestress would remain"),
    (-100.0, "date", None, None, None, None),
    (-100.0, "ratio", None, None, None, None),
])
def test_a_tendon_force_a_run_cannot_hold_is_refused_where_it_happens(factor, then, event, change, cause, end):
    """A load far beyond the deck's, a date or a manual loss that would take
    a tendon's force below zero (or its steel beyond fpk * ap) stops the run
    at that event, naming the tendon and the force; a run that goes through
    writes a save point that resumes."""
    m, tl = tendon_under_load(factor, then, fpk=2.5e9 if event == "Date(3650)" else 1.86e9)
    law = v.Concrete("ec2", 40.0)
    if event is None:
        text = m.solve_phasage(law, 28.0, tl).snapshot_json("s")
        assert m.resume_phasage(law, text, v.Timeline()).resumed_from() is not None
        return
    with pytest.raises(ValueError) as e:
        m.solve_phasage(law, 28.0, tl)
    got = str(e.value)
    pattern = (rf"phasage failed: phasage {re.escape(event)}: the tendon on bar 1 tensioned at day 28 \(live tendon "
               rf"0\) would {change} (\S+) (?:to|from) {re.escape(cause)}, from a force of (\S+) to (\S+?)"
               rf"{re.escape(end)}[:;] check the loads against the tendon's force \(their size and their units\) "
               r"and its ap and ep against the model's units$")
    found = re.match(pattern, got)
    assert found, got
    amount, before, after = (float(x) for x in found.groups())
    assert after == pytest.approx(before - amount if change == "lose" else before + amount, rel=1e-12)
    assert after <= 0.0 if change == "lose" else after > 1.86e9 * 2e-3


# A 12 m simply supported pretensioned beam, strands bonded from both cut ends.
PT_P, PT_LBT, PT_SPAN, PT_E, PT_A, PT_I = 2.0e6, 0.9, 12.0, 3.5e10, 0.5, 0.05


def bond_fraction(law, s):
    """The developed fraction at s from the nearer cut end, written from the laws."""
    if law == "lineaire":
        return min(s / PT_LBT, 1.0)
    if law == "parabol":
        u = min(s / PT_LBT, 1.0)
        return 2.0 * u - u * u
    lg1, alpha = 0.3, 0.4  # bilineaire
    if s <= lg1:
        return alpha * s / lg1
    return min(alpha + (s - lg1) * (1.0 - alpha) / (PT_LBT - lg1), 1.0)


def pretensioned_beam(n_bars, law, profile):
    """The beam cut into `n_bars` bars, each holding the strand of the whole
    beam (eccentricity profile(x) along +Y, a parabola or a line) with its
    offsets from the two cut ends."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=PT_E), m.add_section(sx=PT_A, iz=PT_I)
    nodes = [m.add_node(PT_SPAN * i / n_bars, 0.0, 0.0) for i in range(n_bars + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n_bars)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    step = PT_SPAN / n_bars
    words = dict(bond_lg1=0.3, bond_alpha=0.4) if law == "bilineaire" else {}
    for i, bar in enumerate(bars):
        x0 = i * step
        tendon = v.Tendon(bar, profile(x0), profile(x0 + step / 2), profile(x0 + step), PT_P)
        tl.prestress_losses(tendon, pretension=law, l_bt=PT_LBT, origin_transfer=True, origin_offset=x0,
                            extremity_transfer=True, extremity_offset=PT_SPAN - x0 - step, **words)
    tl.etat("released")
    return m, nodes, bars, m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()


STRAIGHT = lambda x: -0.25  # noqa: E731
DRAPED = lambda x: -0.1 - 0.2 * x * (PT_SPAN - x) / 36.0  # noqa: E731


@pytest.mark.parametrize("law, profile, n_bars", [
    ("lineaire", STRAIGHT, 1), ("lineaire", STRAIGHT, 3), ("lineaire", STRAIGHT, 12), ("lineaire", STRAIGHT, 120),
    ("parabol", STRAIGHT, 1), ("parabol", STRAIGHT, 3), ("parabol", STRAIGHT, 12), ("parabol", STRAIGHT, 120),
    ("lineaire", DRAPED, 1), ("lineaire", DRAPED, 4), ("bilineaire", DRAPED, 1), ("bilineaire", DRAPED, 3),
])
def test_pretension_forces_inside_bars_follow_the_bond_law(law, profile, n_bars):
    """The simple span carries exactly N = -P f(x) and Mz = P f(x) e(x)
    wherever it is read, in or past the transmission zones, however the span
    is cut (one bar: -P at mid-span), and cambers by the integral of that
    moment."""
    _, nodes, bars, r = pretensioned_beam(n_bars, law, profile)
    step = PT_SPAN / n_bars
    for x in (0.15, 0.3, 0.6, 0.75, 6.0, 11.4):
        k = min(int(x / step), n_bars - 1)
        xi = (x - k * step) / step
        f = bond_fraction(law, min(x, PT_SPAN - x))
        assert r.bar_force_at(bars[k], "N", xi) == pytest.approx(-PT_P * f, rel=1e-9)
        assert r.bar_force_at(bars[k], "Mz", xi) == pytest.approx(PT_P * f * profile(x), rel=1e-8)
    # Mid-span deflection by the unit-load method on the moment above.
    xs = np.linspace(0.0, PT_SPAN / 2, 20001)
    m = np.array([PT_P * bond_fraction(law, x) * profile(x) for x in xs])
    ramp = xs <= PT_LBT
    camber = 0.0
    for part in (ramp, ~ramp | (xs == xs[ramp][-1])):  # Simpson on each smooth stretch
        x, y = xs[part], m[part] * xs[part] / 2.0
        camber += (x[1] - x[0]) / 3.0 * (y[0] + y[-1] + 4.0 * y[1:-1:2].sum() + 2.0 * y[2:-1:2].sum())
    camber *= -2.0 / (PT_E * PT_I)
    if n_bars % 2 == 0:
        got = r.node_disp(nodes[n_bars // 2], "dy")
    else:
        got = r.bar_disp_at(bars[n_bars // 2], "dy", 0.5)
    assert got == pytest.approx(camber, rel=1e-7)


def test_a_parabolic_bond_law_on_a_curved_strand_is_refused_with_what_to_do():
    with pytest.raises(ValueError) as e:
        pretensioned_beam(1, "parabol", DRAPED)
    assert "tendon on bar 1 has an invalid pretension bond profile: a parabolic bond law on a curved strand" in str(e.value)
    assert "put a node at the end of the transmission length" in str(e.value)


@pytest.mark.parametrize("arms, n_bars, law, cut", [
    ("axial", 1, "lineaire", 0.0),        # 0.3 m rigid arms along the axis at both ends
    ("axial", 3, "parabol", 0.0),
    ("transverse", 1, "lineaire", 0.0),   # the bar's axis 0.5 m above its nodes
    ("transverse", 2, "lineaire", 3.0),   # the member cut 3 m in: the strand is developed at the bar's ends
    ("transverse", 1, "post", 0.0),       # a post-tensioned tendon anchored at the arms' ends
])
def test_strands_on_bars_with_rigid_offsets_load_the_flexible_part(arms, n_bars, law, cut):
    """A 12 m member on rigid end offsets: its strand lives in the flexible
    part, so N = -P f and Mz = P f e along it as on a bar without offsets
    (its length, not the node-to-node one, and its end forces acting at the
    bar ends, not at the nodes)."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=PT_E), m.add_section(sx=PT_A, iz=PT_I)
    pad, lift = (0.3, 0.0) if arms == "axial" else (0.0, 0.5)
    xs = [cut + PT_SPAN * i / n_bars for i in range(n_bars + 1)]
    xs[0] -= pad
    xs[-1] += pad
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = []
    for i in range(n_bars):
        ends = {}
        if i == 0 or arms == "transverse":
            ends["ecc_or"] = [pad, lift, 0.0]
        if i == n_bars - 1 or arms == "transverse":
            ends["ecc_ex"] = [-pad, lift, 0.0]
        bars.append(m.add_bar(nodes[i], nodes[i + 1], sec, mat, **ends))
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    step = PT_SPAN / n_bars
    for i, bar in enumerate(bars):
        tendon = v.Tendon(bar, -0.25, -0.25, -0.25, PT_P)
        if law == "post":
            tl.prestress(tendon)
        else:
            tl.prestress_losses(tendon, pretension=law, l_bt=PT_LBT, origin_transfer=True, origin_offset=cut + i * step,
                                extremity_transfer=True, extremity_offset=PT_SPAN + cut - (i + 1) * step)
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    for x in (0.15, 0.6, 5.0, 6.0, 11.7):
        k = min(int(x / step), n_bars - 1)
        f = 1.0 if law == "post" else bond_fraction(law, min(cut + x, PT_SPAN + 2 * cut - cut - x))
        assert r.bar_force_at(bars[k], "N", x / step - k) == pytest.approx(-PT_P * f, rel=1e-9)
        assert r.bar_force_at(bars[k], "Mz", x / step - k) == pytest.approx(-0.25 * PT_P * f, rel=1e-9)


@pytest.mark.parametrize("law, e_end, origin_offset", [
    ("lineaire", -0.25, 0.0),       # strands from both free ends: no couple at the released ends
    ("parabol", -0.25, 0.0),
    ("bilineaire", -0.25, 0.0),
    ("post", 0.0, 0.0),             # a draped tendon anchored on the axis
    ("post", -0.25, 0.0),           # anchored off the axis at released ends
    ("lineaire", -0.25, 3.0),       # the bar cut inside the strand: its force is developed there
])
def test_a_tendon_couple_at_a_released_bar_end_stays_in_the_bar(law, e_end, origin_offset):
    """A 12 m beam released about z at both ends on supports that block the
    node rotations: a tendon's couple at a released end belongs to the bar,
    not to the node: the bar carries P e(x) to its ends, the supports no
    moment."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=PT_E), m.add_section(sx=PT_A, iz=PT_I)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(PT_SPAN, 0.0, 0.0)
    beam = m.add_bar(a, b, sec, mat, rz_or=True, rz_ex=True)
    m.support(a, "dx dy rz")
    m.support(b, "dy rz")
    tl = v.Timeline()
    tl.activate([beam], [a, b])
    tendon = v.Tendon(beam, e_end, -0.25, e_end, PT_P)
    if law == "post":
        tl.prestress(tendon)
    else:
        words = dict(bond_lg1=0.3, bond_alpha=0.4) if law == "bilineaire" else {}
        tl.prestress_losses(tendon, pretension=law, l_bt=PT_LBT, origin_transfer=True, origin_offset=origin_offset,
                            extremity_transfer=True, **words)
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    developed = {0.0: 1.0, 0.5: 1.0, 1.0: 1.0} if law == "post" else \
        {0.0: bond_fraction(law, origin_offset) if origin_offset > 0.0 else 0.0, 0.5: 1.0, 1.0: 0.0}
    for xi, e in ((0.0, e_end), (0.5, -0.25), (1.0, e_end)):
        assert r.bar_force_at(beam, "Mz", xi) == pytest.approx(PT_P * developed[xi] * e, rel=1e-12, abs=1e-9 * PT_P)
    assert abs(r.reaction(a, "rz")) + abs(r.reaction(b, "rz")) <= 1e-9 * PT_P



HINGE_P, HINGE_SPAN, HINGE_E = 2.0e6, 10.0, (0.0, -0.2, 0.3)


def hinged_spans(how, reversed_bar=False, link=None, save=False):
    """Two 10 m precast spans on three supports, a tendon of 2 MN in the first
    at e = 0 / -0.2 / 0.3 m (its far end at the pier), the first span's pier
    end released about z: by a phase hinge placed before tensioning (and
    closed at 28 days), or by the model (`how`).  `reversed_bar`: the first
    span drawn from the pier.  `link`: the release instead on a bar `link` m
    long between the first span and the pier, the tendon's bar ending that
    much short of it.  The timeline creeps to 10,000 days after the
    tensioning (state 0) and the closure (state 1)."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=PT_E), m.add_section(sx=PT_A, iz=PT_I)
    a, pier, mid, c = (m.add_node(x, 0.0, 0.0) for x in (0.0, HINGE_SPAN, 1.5 * HINGE_SPAN, 2 * HINGE_SPAN))
    end = m.add_node(HINGE_SPAN - link, 0.0, 0.0) if link else pier
    model_release = how == "model release"
    release = {}
    if model_release and not link:
        release = {"rz_or": True} if reversed_bar else {"rz_ex": True}
    first = m.add_bar(*((end, a) if reversed_bar else (a, end)), sec, mat, **release)
    hinge = (first, "origin" if reversed_bar else "extremity")
    bars = [first]
    if link:
        bars.append(m.add_bar(end, pier, sec, mat, **({"rz_or": True} if model_release else {})))
        hinge = (bars[-1], "origin")
    second = [m.add_bar(pier, mid, sec, mat), m.add_bar(mid, c, sec, mat)]
    m.support(a, "dx dy")
    m.support(pier, "dy")
    m.support(c, "dy")
    e0, em, e1 = HINGE_E
    tl = v.Timeline()
    tl.activate(bars + second, [a, pier, c])
    if not model_release:
        tl.place_hinge(*hinge, rz=True)
    tl.prestress(v.Tendon(first, e1, em, e0, HINGE_P) if reversed_bar else v.Tendon(first, e0, em, e1, HINGE_P))
    tl.etat("tensioned")
    rest = v.Timeline() if save else tl
    if save:
        tl.sauver("tensioned")
    rest.date(28.0)
    if not model_release:
        rest.close_hinge(*hinge)
    rest.date(10000.0)
    rest.etat("crept")
    if save:
        return m, tl, rest
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 7.0, tl).results()
    return r, (a, pier, c), first, second, reversed_bar


@pytest.mark.parametrize("reversed_bar", [False, True], ids=["drawn to the pier", "drawn from the pier"])
@pytest.mark.parametrize("how", ["phase hinge", "model release"])
def test_an_anchor_couple_at_a_hinged_end_stays_in_its_span(how, reversed_bar):
    """At tensioning the first span is simply supported: the tendon is
    self-equilibrated in it, Mz = P e along it up to the hinged end (600 kN m
    there, e in the bar's own axes), the second span and the supports carry
    nothing.  After creep, the joint closed, the state is the one of the same
    structure whose release sits on a 1 mm link bar beside the tendon's bar
    (the couple reaching the tendon's bar through a rigid end there)."""
    r, nodes, first, second, rev = hinged_spans(how, reversed_bar)
    for xi, e in zip((0.0, 0.5, 1.0), HINGE_E):
        at = 1.0 - xi if rev else xi
        assert r.bar_force_at(first, "Mz", at, 0) == pytest.approx(HINGE_P * e, rel=1e-12, abs=1e-9 * HINGE_P)
        assert r.bar_force_at(first, "N", at, 0) == pytest.approx(-HINGE_P, rel=1e-12)
    for b in second:
        for xi in (0.0, 0.5, 1.0):
            assert abs(r.bar_force_at(b, "Mz", xi, 0)) <= 1e-9 * HINGE_P
    for n in nodes:
        assert abs(r.reaction(n, "dy", 0)) <= 1e-9 * HINGE_P

    linked, link_nodes, link_first, link_second, _ = hinged_spans(how, reversed_bar, link=1e-3)
    scale = HINGE_P * 0.3
    got = [r.reaction(n, "dy", 1) * HINGE_SPAN for n in nodes] + \
        [r.bar_force_at(b, "Mz", xi, 1) for b in second for xi in (0.0, 0.5)]
    want = [linked.reaction(n, "dy", 1) * HINGE_SPAN for n in link_nodes] + \
        [linked.bar_force_at(b, "Mz", xi, 1) for b in link_second for xi in (0.0, 0.5)]
    # The link's millimetre moves them by some 4e-4 of the largest.
    assert got == pytest.approx(want, abs=1e-3 * max(map(abs, want)) + 1e-9 * scale)
    if how == "phase hinge":  # the closed joint takes the creep's moment
        assert abs(r.bar_force_at(second[0], "Mz", 0.0, 1)) > 0.01 * scale


def test_a_save_point_keeps_the_couple_in_the_bar():
    """Saved just after tensioning against the open hinge, the state holds the
    couple on the tensioned span; resumed, the run closes the joint and creeps
    to the end state of the uninterrupted run, bit for bit."""
    m, pre, rest = hinged_spans("phase hinge", save=True)
    law = v.Concrete("ec2", 40.0)
    saved = m.solve_phasage(law, 7.0, pre)
    text = saved.snapshot_json("tensioned")
    assert '"kind":"couple"' in text.replace(" ", "")
    resumed = m.resume_phasage(law, text, rest).results()
    whole = hinged_spans("phase hinge")
    r, nodes, first, second = whole[:4]
    got = [resumed.reaction(n, "dy", 1) for n in nodes] + \
        [resumed.bar_force_at(b, "Mz", xi, 1) for b in [first] + second for xi in (0.0, 0.5, 1.0)]
    want = [r.reaction(n, "dy", 1) for n in nodes] + \
        [r.bar_force_at(b, "Mz", xi, 1) for b in [first] + second for xi in (0.0, 0.5, 1.0)]
    assert got == want


def tensioned_span_beside_a_hinge(length_unit=1.0, force_unit=1.0, spatial=False, angle=0.0, cut=1,
                                  how="phase hinge", arm=None):
    """The two 10 m spans of `hinged_spans`, drawn in other ways: lengths in
    `length_unit` metres and forces in `force_unit` newtons, in a spatial
    model turned by `angle` about Z, the tensioned span cut into `cut` bars
    (the tendon straight from e = 0 to 0.3 m then, written piece by piece),
    the last of them hung 0.5 m below the pier node on a rigid arm (`arm`)."""
    lu, fu = length_unit, force_unit
    span, p = HINGE_SPAN / lu, HINGE_P / fu
    e0, em, e1 = (e / lu for e in HINGE_E)
    m = v.Model("spatiale" if spatial else "plane")
    mat = m.add_material(E=PT_E / fu * lu ** 2, nu=0.2)
    i = PT_I / lu ** 4
    sec = m.add_section(sx=PT_A / lu ** 2, iz=i, **(dict(iy=i, ix=2.0 * i) if spatial else {}))
    xs = [span * k / cut for k in range(cut + 1)] + [1.5 * span, 2.0 * span]
    nodes = [m.add_node(x * math.cos(angle), x * math.sin(angle), 0.0) for x in xs]
    bars = []
    for k in range(len(nodes) - 1):
        words = {}
        if k == cut - 1:
            words = dict(**({"rz_ex": True} if how == "model release" else {}),
                         **({"ecc_ex": [0.0, -0.5 / lu, 0.0]} if arm else {}))
        bars.append(m.add_bar(nodes[k], nodes[k + 1], sec, mat, **words))
    ends = [nodes[0], nodes[cut], nodes[-1]]
    m.support(ends[0], "dx dy dz rx" if spatial else "dx dy")
    for n in ends[1:]:
        m.support(n, "dy dz" if spatial else "dy")
    tl = v.Timeline()
    tl.activate(bars, ends)
    if how == "phase hinge":
        tl.place_hinge(bars[cut - 1], "extremity", rz=True)
    if cut == 1:
        profile = [(e0, em, e1)]
    else:
        e = lambda x: e0 + (e1 - e0) * x / span  # noqa: E731
        profile = [(e(span * k / cut), e(span * (k + 0.5) / cut), e(span * (k + 1) / cut)) for k in range(cut)]
    for bar, ecc in zip(bars, profile):
        tl.prestress(v.Tendon(bar, *ecc, p))
    tl.etat("tensioned")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    return r, bars[:cut], bars[cut:], profile, ends, p, ("dx", "dy", "dz", "rx", "ry", "rz") if spatial else \
        ("dx", "dy", "rz")


@pytest.mark.parametrize("words", [
    dict(length_unit=1e-3), dict(force_unit=1e3), dict(length_unit=1e-3, how="model release"),
    dict(spatial=True, angle=0.5), dict(spatial=True, angle=2.0, how="model release"),
    dict(cut=2), dict(cut=3, how="model release"),
    dict(arm=True), dict(arm=True, how="model release"),
], ids=["N mm", "kN m", "N mm, release", "spatial, turned", "spatial, turned back, release", "2 bars",
        "3 bars, release", "hung on an arm", "hung on an arm, release"])
def test_an_anchor_couple_at_a_hinged_end_however_the_spans_are_drawn(words):
    """Whatever the units, the orientation, the cut or a rigid arm at the
    hinged end: the tensioned span reads P e at every bar end and middle
    (e in the model's units), the other span and the supports nothing."""
    r, tensioned, other, profile, ends, p, comps = tensioned_span_beside_a_hinge(**words)
    for bar, ecc in zip(tensioned, profile):
        for xi, e in zip((0.0, 0.5, 1.0), ecc):
            assert r.bar_force_at(bar, "Mz", xi, 0) == pytest.approx(p * e, rel=1e-12, abs=1e-12 * p * max(ecc))
            assert r.bar_force_at(bar, "N", xi, 0) == pytest.approx(-p, rel=1e-12)
    scale = p * max(map(abs, profile[-1]))
    assert max(abs(r.bar_force_at(b, "Mz", xi, 0)) for b in other for xi in (0.0, 0.5, 1.0)) <= 1e-12 * scale
    assert max(abs(r.reaction(n, c, 0)) for n in ends for c in comps) <= 1e-12 * p


def hinge_left_open(then, strand=False):
    """The spans of `hinged_spans` with the joint left open, the tendon given
    its steel (class 2 strands at 1,300 MPa), post-tensioned or a strand
    bonded from its free end and developed at the pier, then `then`."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=PT_E), m.add_section(sx=PT_A, iz=PT_I)
    nodes = [m.add_node(x, 0.0, 0.0) for x in (0.0, HINGE_SPAN, 1.5 * HINGE_SPAN, 2.0 * HINGE_SPAN)]
    bars = [m.add_bar(nodes[k], nodes[k + 1], sec, mat) for k in range(3)]
    ends = [nodes[0], nodes[1], nodes[3]]
    m.support(ends[0], "dx dy")
    m.support(ends[1], "dy")
    m.support(ends[2], "dy")
    tl = v.Timeline()
    tl.activate(bars, ends)
    tl.place_hinge(bars[0], "extremity", rz=True)
    steel = dict(ep=1.95e11, ap=HINGE_P / 1.3e9)
    tendon = v.Tendon(bars[0], *HINGE_E, HINGE_P)
    if strand:
        tl.prestress_losses(tendon, pretension="lineaire", l_bt=0.9, origin_transfer=True, extremity_transfer=True,
                            extremity_offset=2.0, **steel)
    else:
        tl.prestress_losses(tendon, relaxation="2", sigma_pi=1.3e9, fpk=1.86e9, **steel)
    then(tl, bars)
    tl.etat("then")
    return m.solve_phasage(v.Concrete("ec2", 40.0), 7.0, tl).results(), bars, ends


@pytest.mark.parametrize("then, strand", [
    (lambda tl, bars: tl.date(1000.0), False),
    (lambda tl, bars: tl.prestress_loss_ratio([bars[0]], 0.1), False),
    (lambda tl, bars: tl.date(1000.0), True),
], ids=["creep and relaxation", "a loss ratio", "a developed strand creeping"])
def test_force_changes_while_the_joint_is_open_stay_in_the_tensioned_span(then, strand):
    """The joint still open, the tendon's force changes (its losses over a
    date, a loss ratio) load its span as its tensioning did: the span stays
    self-equilibrated, Mz = P e with P read from its N where it is read (the
    losses vary along the bar with the concrete's stress at the tendon),
    nothing elsewhere."""
    r, bars, ends = hinge_left_open(then, strand)
    assert -r.bar_force_at(bars[0], "N", 0.5, 0) < 0.995 * HINGE_P
    for xi, e in zip((0.0, 0.5, 1.0), HINGE_E):
        n = r.bar_force_at(bars[0], "N", xi, 0)
        assert r.bar_force_at(bars[0], "Mz", xi, 0) == pytest.approx(-n * e, rel=1e-9, abs=1e-12 * HINGE_P)
    assert max(abs(r.bar_force_at(b, "Mz", xi, 0)) for b in bars[1:] for xi in (0.0, 0.5, 1.0)) <= 1e-9 * HINGE_P
    assert max(abs(r.reaction(nd, c, 0)) for nd in ends for c in ("dx", "dy", "rz")) <= 1e-12 * HINGE_P


@pytest.mark.parametrize("how", ["phase hinge", "model release"])
def test_a_couple_held_in_the_bar_bends_it_as_on_a_lone_span(how):
    """A straight tendon 0.3 m off the axis, the span's pier end hinged: the
    span bends under the constant P e, its deflection P e x (L - x) / (2 EI)
    and its end rotations P e L / (2 EI), as the same span alone on two
    supports; the span beyond stays straight."""
    e = 0.3
    m = v.Model("plane")
    mat, sec = m.add_material(E=PT_E), m.add_section(sx=PT_A, iz=PT_I)
    nodes = [m.add_node(x, 0.0, 0.0) for x in (0.0, HINGE_SPAN, 2.0 * HINGE_SPAN)]
    first = m.add_bar(nodes[0], nodes[1], sec, mat, **({"rz_ex": True} if how == "model release" else {}))
    second = m.add_bar(nodes[1], nodes[2], sec, mat)
    m.support(nodes[0], "dx dy")
    m.support(nodes[1], "dy")
    m.support(nodes[2], "dy")
    tl = v.Timeline()
    tl.activate([first, second], nodes)
    if how == "phase hinge":
        tl.place_hinge(first, "extremity", rz=True)
    tl.prestress(v.Tendon(first, e, e, e, HINGE_P))
    tl.etat("tensioned")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
    curvature = HINGE_P * e / (PT_E * PT_I)
    for xi in (0.25, 0.5, 0.9):
        x = xi * HINGE_SPAN
        assert r.bar_disp_at(first, "dy", xi, 0) == pytest.approx(-0.5 * curvature * x * (HINGE_SPAN - x), rel=1e-9)
    for xi, sign in ((0.0, -1.0), (1.0, 1.0)):
        assert r.bar_disp_at(first, "rz", xi, 0) == pytest.approx(sign * 0.5 * curvature * HINGE_SPAN, rel=1e-9)
    assert max(abs(r.bar_disp_at(second, c, xi, 0)) for c in ("dy", "rz") for xi in (0.0, 0.5, 1.0)) <= \
        1e-12 * curvature * HINGE_SPAN
