"""Each bar's concrete ages from its own casting: a member cast on day 100 and
loaded 7 days later creeps as one cast on day 0 and loaded at 7, under every
kernel, with phi(t - 100, 7) as a hand calculation reads it; bars in place at
the clock's start keep the clock as their age.  A bar whose section varies
along it creeps with its own rigidities along it: a haunched or linearly
varying cantilever under a held load creeps by the same factor as a prismatic
one at every abscissa, in a timeline and in the creep-over-dates driver."""
import json
import re

import numpy as np
import pytest

import vantelorix as v

E, A, IZ, L = 3.0e10, 0.1, 2.0e-3, 8.0
Q = -1.2e4
LAW = v.Concrete("ec2", 30.0)
RATIO = LAW.creep_strain_ratio()
CHAIN = v.KelvinChain.fit_default(LAW)
KERNELS = ["one_shot", "volterra", "kelvin_chain"]
SAG = 5.0 * Q * L**4 / (384.0 * E * IZ)  # mid-span sag of a simple span under Q


def phi(kernel, t, tau):
    """Creep coefficient gained from tau to t by a load applied at age tau."""
    if kernel == "kelvin_chain":
        s = CHAIN.state()
        s.add_stress(CHAIN.coeffs_at(tau), 1.0)
        s.advance(t - tau)
        return s.creep()
    return LAW.creep_coefficient(t, tau) - LAW.creep_coefficient(tau, tau)


def two_spans_apart():
    """Two identical simple spans, one bar each, on their own supports."""
    m = v.Model("plane")
    mat = m.add_material(E=E)
    sec = m.add_section(sx=A, iz=IZ)
    nodes = [m.add_node(x, 0.0, 0.0) for x in (0.0, L, 2 * L, 3 * L)]
    first = m.add_bar(nodes[0], nodes[1], sec, mat)
    second = m.add_bar(nodes[2], nodes[3], sec, mat)
    m.support(nodes[0], "dx dy")
    m.support(nodes[1], "dy")
    m.support(nodes[2], "dx dy")
    m.support(nodes[3], "dy")
    return m, nodes, first, second


def weight(bar):
    pl = v.PhaseLoads()
    pl.bar_uniform(bar, wy=Q)
    return pl


@pytest.mark.parametrize("kernel", KERNELS)
def test_members_cast_apart_and_loaded_at_the_same_age_creep_alike(kernel):
    m, nodes, first, second = two_spans_apart()
    tl = v.Timeline()
    tl.activate([first], nodes[:2])                   # cast at the clock's start, day 0
    tl.date(7.0)
    tl.charg(weight(first))
    tl.date(100.0)
    tl.activate([second], nodes[2:])                  # cast on day 100
    tl.date(107.0)
    tl.charg(weight(second))
    tl.date(1007.0)
    tl.etat("first at 1007")
    tl.date(1107.0)
    tl.etat("second at 1107")
    tl.date(10107.0)
    tl.etat("second at 10107")
    r = m.solve_phasage(LAW, 0.0, tl, kernel=kernel).results()
    first_creep = r.bar_disp_at(first, "dy", 0.5, 0) - SAG
    second_creep = r.bar_disp_at(second, "dy", 0.5, 1) - SAG
    assert second_creep == pytest.approx(first_creep, rel=1e-9)
    # By hand from the second span's own age: cast on day 100, loaded at 7.
    if kernel == "one_shot":
        # The one-shot kernel reads the creep from the casting age.
        factor = LAW.creep_coefficient(10007.0, 0.0) - LAW.creep_coefficient(7.0, 0.0)
    else:
        factor = phi(kernel, 10007.0, 7.0)
    assert r.bar_disp_at(second, "dy", 0.5, 2) - SAG == pytest.approx(RATIO * factor * SAG, rel=1e-9)
    assert phi("volterra", 10007.0, 7.0) > 1.6 * phi("volterra", 10107.0, 107.0)   # what the clock's ages gave


def _cast_apart(first, second, nodes):
    """The first span cast and loaded at once, the second cast on day 100 and
    loaded at 107."""
    tl = v.Timeline()
    tl.activate([first], nodes[:2])
    tl.charg(weight(first))
    tl.date(100.0)
    tl.activate([second], nodes[2:])
    tl.date(107.0)
    tl.charg(weight(second))
    return tl


def _prefix_and_suffix(first, second, nodes):
    prefix = _cast_apart(first, second, nodes)
    prefix.sauver("s")
    suffix = v.Timeline()
    suffix.date(5000.0)
    suffix.etat("late")
    return prefix, suffix


def test_a_resumed_run_keeps_each_bar_s_age():
    m, nodes, first, second = two_spans_apart()
    prefix, suffix = _prefix_and_suffix(first, second, nodes)
    whole = _cast_apart(first, second, nodes)
    whole.date(5000.0)
    whole.etat("late")
    straight = m.solve_phasage(LAW, 28.0, whole).results()
    snap = m.solve_phasage(LAW, 28.0, prefix).snapshot_json("s")
    resumed = m.resume_phasage(LAW, snap, suffix).results()
    for b in (first, second):
        assert resumed.bar_disp_at(b, "dy", 0.5, 0) == straight.bar_disp_at(b, "dy", 0.5, 0)
    # The bar in place at the clock's start (28 days old then) creeps from 28,
    # the bar cast on day 100 from its own casting.
    assert straight.bar_disp_at(first, "dy", 0.5, 0) - SAG == pytest.approx(
        RATIO * phi("one_shot", 5000.0, 28.0) * SAG, rel=1e-9)
    own = LAW.creep_coefficient(4900.0, 0.0) - LAW.creep_coefficient(7.0, 0.0)
    assert straight.bar_disp_at(second, "dy", 0.5, 0) - SAG == pytest.approx(RATIO * own * SAG, rel=1e-9)
    # Save points whose bar is activated before the clock starts, or given a
    # negative age, are refused by name; one without ages (an older run's) resumes.
    assert all(set(c) == {"bar", "t0"} for c in json.loads(snap)["bar_t0"])
    for edit, named in (
            ({"bar": first, "t0": 27.0},
             f"bar_t0 gives bar {first} the activation date 27, before the clock start t0_start = 28"),
            ({"bar": first, "t0": 28.0, "age": -3.0}, f"bar_t0 gives bar {first} the age -3")):
        doc = json.loads(snap)
        del doc["digest"]  # edited by hand: only its content is checked
        doc["bar_t0"] = [edit if c["bar"] == edit["bar"] else c for c in doc["bar_t0"]]
        with pytest.raises(ValueError, match=named):
            m.resume_phasage(LAW, json.dumps(doc), suffix)


def test_a_save_point_without_ages_reads_each_bar_as_cast_at_its_activation():
    """What a file of a build that kept no ages means: a bar activated after
    the clock's start is cast then (age 0), one in place at the start has the
    clock as its age.  Its resumed run is, bit for bit, the run of the
    timeline that activates the precast span without an age."""
    m, nodes, first, second = two_spans_apart()

    def prefix(age):
        tl = v.Timeline()
        tl.activate([first], nodes[:2])
        tl.charg(weight(first))
        tl.date(100.0)
        if age is None:
            tl.activate([second], nodes[2:])
        else:
            tl.activate([second], nodes[2:], age=age)
        tl.charg(weight(second))
        tl.sauver("s")
        return tl

    suffix = v.Timeline()
    suffix.date(5000.0)
    suffix.etat("late")
    doc = json.loads(m.solve_phasage(LAW, 28.0, prefix(60.0)).snapshot_json("s"))
    assert [c.get("age") for c in doc["bar_t0"]] == [None, 60.0]
    for c in doc["bar_t0"]:
        c.pop("age", None)
    del doc["digest"]  # nor did such a build write a digest
    resumed = m.resume_phasage(LAW, json.dumps(doc), suffix).results()
    cast_then = prefix(None)
    cast_then.splice(suffix)
    straight = m.solve_phasage(LAW, 28.0, cast_then).results()
    for b in (first, second):
        assert resumed.bar_disp_at(b, "dy", 0.5, 0) == straight.bar_disp_at(b, "dy", 0.5, 0)
    # The second span then creeps from its casting on day 100, loaded at once.
    own = LAW.creep_coefficient(4900.0, 0.0)
    assert resumed.bar_disp_at(second, "dy", 0.5, 0) - SAG == pytest.approx(RATIO * own * SAG, rel=1e-9)


@pytest.mark.parametrize("kernel", KERNELS)
@pytest.mark.parametrize("placed", [False, True])
def test_a_precast_segment_creeps_at_the_age_it_is_placed_at(kernel, placed):
    m, nodes, first, second = two_spans_apart()
    tl = v.Timeline()
    tl.activate([first], nodes[:2])
    tl.date(100.0)
    if placed:
        tl.activate_placed([second], nodes[2:], age=30.0)
    else:
        tl.activate([second], nodes[2:], age=30.0)     # precast 30 days before, placed on day 100
    tl.date(107.0)
    tl.charg(weight(second))                          # loaded at 37 days
    if kernel == "one_shot":
        tl.sauver("loaded")                           # save points are one_shot's
    tl.date(5000.0)
    p = m.solve_phasage(LAW, 0.0, tl, kernel=kernel)
    got = p.results().bar_disp_at(second, "dy", 0.5, 0) - SAG
    if kernel == "one_shot":
        factor = LAW.creep_coefficient(4930.0, 30.0) - LAW.creep_coefficient(37.0, 30.0)
    else:
        factor = phi(kernel, 4930.0, 37.0)
    assert got == pytest.approx(RATIO * factor * SAG, rel=1e-9)
    if kernel == "one_shot":
        # The save point carries the given age: the resumed run ends alike.
        snap = p.snapshot_json("loaded")
        assert [c for c in json.loads(snap)["bar_t0"] if "age" in c] == [{"bar": second, "t0": 100.0, "age": 30.0}]
        rest = v.Timeline()
        rest.date(5000.0)
        resumed = m.resume_phasage(LAW, snap, rest).results()
        assert resumed.bar_disp_at(second, "dy", 0.5, 0) == p.results().bar_disp_at(second, "dy", 0.5, 0)


def closure_moment(dates):
    """Two cantilevers clamped at their far ends, cast at 7 days, joined on day
    28 by a closure of 3-day-old concrete under its own weight, under the
    "ec2_bhp2" law and the Kelvin chain: the closure's end moment after
    `dates`."""
    m = v.Model("plane")
    mat = m.add_material(E=3.5e10)
    sec = m.add_section(sx=6.0, iz=4.0)
    n = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(10)]
    b = [m.add_bar(n[i], n[i + 1], sec, mat) for i in range(9)]
    m.support(n[0], "dx dy rz")
    m.support(n[9], "dx dy rz")
    arms, closure = b[:4] + b[5:], b[4]
    own = {x: v.PhaseLoads() for x in (0, 1)}
    for x in b:
        own[x == closure].bar_uniform(x, wy=-1.5e5)
    tl = v.Timeline()
    tl.activate(arms, [n[0], n[9]], age=7.0)
    tl.charg(own[False])
    tl.date(28.0)
    tl.activate([closure], [], age=3.0)
    tl.charg(own[True])
    for d in dates:
        tl.date(d)
    p = m.solve_phasage(v.Concrete("ec2_bhp2", 60.0), 0.0, tl, kernel="kelvin_chain")
    return p.results().bar_force_at(closure, "Mz", 0.0)


def test_a_closure_cast_later_creeps_alike_after_one_date_or_forty():
    """The events before the closure was cast are no loading dates of its
    concrete: read at its age they would be loads at a negative age, where the
    chain gives its youngest row's steep creep and a date was cut into its
    smallest sub-steps until their cap, then crossed the rest in one step."""
    one = closure_moment([100.0])
    many = closure_moment(list(np.geomspace(28.5, 100.0, 40)))
    assert abs(one - many) < 0.005 * abs(many)


def propped_at_age(age):
    """A 20 m cantilever propped at its tip (two bars), its weight on it from
    the day it is cast at concrete age `age`, then a date a week later."""
    m = v.Model("plane")
    mat = m.add_material(E=E)
    sec = m.add_section(sx=0.9, iz=IZ)
    n = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(3)]
    b = [m.add_bar(n[0], n[1], sec, mat), m.add_bar(n[1], n[2], sec, mat)]
    m.support(n[0], "dx dy rz")
    m.support(n[2], "dy")
    w = v.PhaseLoads()
    for x in b:
        w.bar_uniform(x, wy=Q)
    tl = v.Timeline()
    tl.activate(b, [n[0], n[2]], age=age)
    tl.charg(w)
    tl.date(7.0)
    return m, tl, b


@pytest.mark.parametrize("driver", KERNELS + ["creep_over_dates"])
def test_a_date_its_sub_steps_cannot_cross_is_refused_by_name(driver):
    """Under "ec2_bhp2" a load at 0.002 days creeps some 34,000 times its
    strain within a week: 100,000 sub-steps of at most 0.02 do not cover its
    first hour, and the rest of the date would be one step (on this propped
    cantilever it blew up to an overflow of the loads)."""
    m, tl, b = propped_at_age(0.002)
    law = v.Concrete("ec2_bhp2", 60.0)
    with pytest.raises(ValueError) as e:
        if driver == "creep_over_dates":
            case = m.load_case("weight")
            for x in b:
                case.bar_uniform(x, wy=Q)
            m.solve_creep_phasing(law, 0.002, [7.002])
        else:
            m.solve_phasage(law, 0.0, tl, kernel=driver)
    text = str(e.value)
    head = ("creep phasing failed: creep phasing date 7.002: " if driver == "creep_over_dates"
            else "phasage failed: phasage Date(7): ")
    assert text.startswith(head + "100000 sub-steps, each moving the creep coefficient")
    reached, rest = re.search(r"by at most 0\.02, reach only day ([^:]+):.* still creeps by phi = ([^ ]+) ", text).groups()
    assert float(reached) < 1.0 / 24.0 and float(rest) > 3e4
    assert ("the load applied at age 0.002 days still creeps" if driver == "creep_over_dates"
            else f"the concrete of bar {b[0]}, loaded on day 0 at age 0.002 days, still creeps") in text
    assert text.endswith("give a later loading age t0" if driver == "creep_over_dates"
                         else "give that concrete a later loading age (activate(..., age=...))")


def propped_later(stub):
    """The cantilever of propped_at_age cast at 7 days under "ec2_bhp2", its
    weight on it, propped on day 10; with `stub`, an unloaded cantilever stub
    cast on day 10 at its free end (its concrete 0 days old, younger than the
    Kelvin chain follows the law at).  The prop's reaction on day 100."""
    m = v.Model("plane")
    mat = m.add_material(E=E)
    sec = m.add_section(sx=0.9, iz=IZ)
    n = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(3)]
    b = [m.add_bar(n[0], n[1], sec, mat), m.add_bar(n[1], n[2], sec, mat)]
    m.support(n[0], "dx dy rz")
    m.support(n[2], "dy")
    w = v.PhaseLoads()
    for x in b:
        w.bar_uniform(x, wy=Q)
    tl = v.Timeline()
    tl.activate(b, [n[0]], age=7.0)
    tl.charg(w)
    tl.date(10.0)
    tl.activate([m.add_bar(n[2], m.add_node(22.0, 0.0, 0.0), sec, mat)] if stub else [], [n[2]])
    tl.date(100.0)
    p = m.solve_phasage(v.Concrete("ec2_bhp2", 60.0), 0.0, tl, kernel="kelvin_chain")
    return p.results().reaction(n[2], "dy", 0)


def test_concrete_the_chain_does_not_serve_that_carries_nothing_neither_cuts_nor_stops_a_date():
    """The chain's youngest row there would creep some 10^6 times a strain: it
    cut the date into 100,000 sub-steps; the stub carries only the rounding
    of the solves, whose creep is none, and the prop creeps as without it."""
    alone = propped_later(False)
    assert alone > 0.1 * 3.0 * -Q * 20.0 / 8.0
    assert propped_later(True) == pytest.approx(alone, rel=1e-12)


@pytest.mark.parametrize("age", [-1.0, float("nan"), float("inf")])
def test_an_activation_age_must_be_a_finite_number_of_days(age):
    m, nodes, first, second = two_spans_apart()
    tl = v.Timeline()
    tl.activate([first], nodes[:2], age=age)
    with pytest.raises(ValueError, match="phasage activation age .* is not a finite number of days >= 0"):
        m.solve_phasage(LAW, 0.0, tl)


# --- bars whose section varies ---------------------------------------------

LC, P, W = 12.0, -1.0e6, -5.0e4
HAUNCH = ({"sx": 8.0, "ix": 40.0, "iy": 30.0, "iz": 30.0}, {"sx": 6.0, "ix": 20.0, "iy": 12.0, "iz": 12.0},
          {"sx": 4.0, "ix": 10.0, "iy": 6.0, "iz": 6.0})
TAPER = ({"sx": 8.0, "ix": 40.0, "iy": 30.0, "iz": 30.0}, {"sx": 4.0, "ix": 10.0, "iy": 6.0, "iz": 6.0})
PRISM = {"sx": 6.0, "ix": 20.0, "iy": 12.0, "iz": 12.0}
T0, T1, T2 = 28.0, 400.0, 10000.0
# End forces, uniform and concentrated loads and the self weight creep
# exactly, the quadrature of the varying rigidities aside.
TOL = {"tip": 1e-6, "uniform": 1e-6, "point": 1e-6, "weight": 1e-6}


def cantilever(shape):
    m = v.Model("plane")
    mat = m.add_material(E=3.5e10, rho=2500.0)
    if shape == "haunch":
        sec = m.add_section_var_para(*HAUNCH)
    elif shape == "taper":
        sec = m.add_section_var_lin(*TAPER, "z")
    else:
        sec = m.add_section(**PRISM)
    n0, n1 = m.add_node(0.0, 0.0, 0.0), m.add_node(LC, 0.0, 0.0)
    b = m.add_bar(n0, n1, sec, mat)
    m.support(n0, "dx dy rz")
    return m, n0, n1, b


def held(pl, n1, b, load):
    if load == "tip":
        pl.nodal_force(n1, fy=P)
    elif load == "uniform":
        pl.bar_uniform(b, wy=W)
    elif load == "point":
        pl.bar_concentrated(b, 0.5, fy=P)
    else:
        pl.self_weight(gy=-9.81)


@pytest.mark.parametrize("shape", ["haunch", "taper", "prism"])
@pytest.mark.parametrize("load", ["tip", "uniform", "point", "weight"])
@pytest.mark.parametrize("kernel", KERNELS)
def test_a_varying_cantilever_creeps_by_the_prismatic_factor_everywhere(kernel, load, shape):
    m, n0, n1, b = cantilever(shape)
    pl = v.PhaseLoads()
    held(pl, n1, b, load)
    tl = v.Timeline()
    tl.activate([b], [n0])
    tl.charg(pl)
    tl.etat("loaded")
    tl.date(T1)
    tl.etat("T1")
    tl.date(T2)
    r = m.solve_phasage(LAW, T0, tl, kernel=kernel).results()
    for case, t in ((1, T1), (2, T2)):
        factor = 1.0 + RATIO * phi(kernel, t, T0)
        for xi in (0.25, 0.5, 1.0):
            elastic = r.bar_disp_at(b, "dy", xi, 0)
            assert r.bar_disp_at(b, "dy", xi, case) / elastic == pytest.approx(factor, rel=TOL[load]), (case, xi)


@pytest.mark.parametrize("shape", ["haunch", "taper"])
@pytest.mark.parametrize("load", ["tip", "uniform"])
def test_the_creep_over_dates_driver_reads_the_varying_rigidities(load, shape):
    m, n0, n1, b = cantilever(shape)
    if load == "tip":
        m.load_case().nodal_force(n1, fy=P)
    else:
        m.load_case().bar_uniform(b, wy=W)
    r = m.solve_creep_phasing(LAW, T0, [T1, T2])
    elastic = m.solve()
    for case, t in ((0, T1), (1, T2)):
        factor = 1.0 + RATIO * phi("one_shot", t, T0)
        assert r.node_disp(n1, "dy", case) / elastic.node_disp(n1, "dy") == pytest.approx(factor, rel=1e-6), case
        for xi in (0.25, 0.5):
            assert r.bar_disp_at(b, "dy", xi, case) / elastic.bar_disp_at(b, "dy", xi) == pytest.approx(
                factor, rel=1e-6), (case, xi)


def own_weight_deflection(shape, xis, n=40001):
    """Elastic deflection of the cantilever under its own weight at xis, by
    trapezoid quadrature of its moment over its own inertia along it."""
    x = np.linspace(0.0, 1.0, n)
    if shape == "haunch":
        def para(o, m, e):
            r0, rm, r1 = 1.0 / o, 1.0 / m, 1.0 / e
            return 1.0 / (2.0 * (r0 + r1 - 2.0 * rm) * x * x + (4.0 * rm - 3.0 * r0 - r1) * x + r0)
        area = para(*(p["sx"] for p in HAUNCH))
        inertia = para(*(p["iz"] for p in HAUNCH))
    else:
        area = TAPER[0]["sx"] + (TAPER[1]["sx"] - TAPER[0]["sx"]) * x
        inertia = TAPER[0]["iz"] + (TAPER[1]["iz"] - TAPER[0]["iz"]) * x
    s = x * LC
    q = -2500.0 * 9.81 * area
    cum = lambda f: np.concatenate([[0.0], np.cumsum(0.5 * (f[1:] + f[:-1]) * np.diff(s))])
    # M(s) = int_s^L (t - s) q(t) dt from the free end.
    shear, first = cum(q), cum(q * s)
    moment = (first[-1] - first) - s * (shear[-1] - shear)
    v = cum(cum(moment / (3.5e10 * inertia)))
    return [float(np.interp(xi, x, v)) for xi in xis]


@pytest.mark.parametrize("shape", ["haunch", "taper"])
@pytest.mark.parametrize("driver", KERNELS + ["creep_over_dates"])
def test_a_varying_cantilever_creeps_under_its_own_weight_by_the_prismatic_factor(driver, shape):
    """The self weight follows the section (a linear load on the taper): its
    moment is no parabola, yet every section creeps by 1 + phi/1.05."""
    m, n0, n1, b = cantilever(shape)
    xis = (0.25, 0.5, 1.0)
    own = own_weight_deflection(shape, xis)
    if driver == "creep_over_dates":
        m.load_case().self_weight(gy=-9.81)
        r, cases, kernel = m.solve_creep_phasing(LAW, T0, [T1, T2]), ((0, T1), (1, T2)), "one_shot"
        elastic = m.solve()
        assert [elastic.bar_disp_at(b, "dy", xi) for xi in xis] == pytest.approx(own, rel=1e-6)
    else:
        pl = v.PhaseLoads()
        held(pl, n1, b, "weight")
        tl = v.Timeline()
        tl.activate([b], [n0])
        tl.charg(pl)
        tl.etat("loaded")
        tl.date(T1)
        tl.etat("T1")
        tl.date(T2)
        r, cases, kernel = m.solve_phasage(LAW, T0, tl, kernel=driver).results(), ((1, T1), (2, T2)), driver
        assert [r.bar_disp_at(b, "dy", xi, 0) for xi in xis] == pytest.approx(own, rel=1e-6)
    for case, t in cases:
        factor = 1.0 + RATIO * phi(kernel, t, T0)
        crept = [r.bar_disp_at(b, "dy", xi, case) for xi in xis]
        assert crept == pytest.approx([factor * w for w in own], rel=1e-5), case


def test_a_save_point_of_a_haunch_creeping_under_its_own_weight_resumes_bit_identically():
    m, n0, n1, b = cantilever("haunch")

    def until_save(tl):
        pl = v.PhaseLoads()
        held(pl, n1, b, "weight")
        tl.activate([b], [n0])
        tl.charg(pl)
        tl.date(T1)
        tl.sauver("s")
        return tl

    def after(tl):
        tl.date(T2)
        tl.etat("end")
        return tl

    straight = m.solve_phasage(LAW, T0, after(until_save(v.Timeline()))).results()
    snap = m.solve_phasage(LAW, T0, until_save(v.Timeline())).snapshot_json("s")
    resumed = m.resume_phasage(LAW, snap, after(v.Timeline())).results()
    for xi in (0.25, 0.5, 1.0):
        assert resumed.bar_disp_at(b, "dy", xi, 0) == straight.bar_disp_at(b, "dy", xi, 0)


def test_elastic_shortening_reads_the_varying_section_along_an_unbonded_tendon():
    """A second tendon tensioned on a tapered simple span shortens the concrete
    at the first (unbonded) tendon's level by -P (1/A + e e'/I) along the bar:
    the first loses ap Ep/Ec times its mean, not the mid-length value."""
    from scipy.integrate import quad
    Ec, span, ap, ep, pa, pb, ea, eb = 3.5e10, 10.0, 3.0e-3, 1.95e11, 3.0e6, 4.0e6, -0.25, -0.3
    o, e = {"sx": 1.2, "ix": 0.5, "iy": 0.4, "iz": 0.5}, {"sx": 0.6, "ix": 0.2, "iy": 0.1, "iz": 0.2}
    m = v.Model("plane")
    mat = m.add_material(E=Ec)
    sec = m.add_section_var_lin(o, e, "z")
    n0, n1 = m.add_node(0.0, 0.0, 0.0), m.add_node(span, 0.0, 0.0)
    b = m.add_bar(n0, n1, sec, mat)
    m.support(n0, "dx dy")
    m.support(n1, "dy")
    tl = v.Timeline()
    tl.activate([b], [n0, n1])
    tl.prestress_losses(v.Tendon(b, ea, ea, ea, pa), ap=ap, ep=ep, bonded=False)
    tl.etat("first")
    tl.prestress_losses(v.Tendon(b, eb, eb, eb, pb), ap=ap, ep=ep, bonded=False)
    tl.etat("second")
    tl.sauver("s")
    p = m.solve_phasage(LAW, 28.0, tl)
    forces = [t["force"] for t in json.loads(p.snapshot_json("s"))["live_tendons"]]
    area = lambda xi: o["sx"] + (e["sx"] - o["sx"]) * xi
    inertia = lambda xi: o["iz"] + (e["iz"] - o["iz"]) * xi
    mean_stress = -pb * quad(lambda xi: 1.0 / area(xi) + ea * eb / inertia(xi), 0.0, 1.0)[0]
    loss = ap * ep / Ec * -mean_stress
    assert pa - forces[0] == pytest.approx(loss, rel=1e-4)
    assert forces[1] == pb
    mid = ap * ep / Ec * pb * (1.0 / area(0.5) + ea * eb / inertia(0.5))
    assert abs(mid / loss - 1.0) > 0.02                 # what the mid-length rigidities gave


def haunched_girder_under_its_weight(kernel, pieces=0):
    """Two 30 m spans haunched over their pier (area and inertia 1/x
    parabolas), hinged over the pier, loaded by their own weight at 7 days,
    made continuous at 28: the pier moment at 1000 and 10000 days.  With
    `pieces`, each span is split into that many prismatic bars taking the
    section at their middle."""
    span = 30.0
    props = [{"sx": 5.0 + i, "ix": 2.0, "iy": 2.0, "iz": iz} for i, iz in enumerate((1.2, 1.6, 4.5))]
    m = v.Model("plane")
    mat = m.add_material(E=3.5e10, rho=2500.0)
    if pieces == 0:
        xs = [0.0, span, 2 * span]
        secs = [m.add_section_var_para(*props), m.add_section_var_para(*props[::-1])]
    else:
        xs = list(np.linspace(0.0, 2 * span, 2 * pieces + 1))

        def at(key, u):
            r0, rm, r1 = (1.0 / p[key] for p in props)
            return 1.0 / (2.0 * (r0 + r1 - 2.0 * rm) * u * u + (4.0 * rm - 3.0 * r0 - r1) * u + r0)

        secs = []
        for a, b in zip(xs[:-1], xs[1:]):
            u = min(a + b, 4 * span - a - b) / (2 * span)
            secs.append(m.add_section(sx=at("sx", u), ix=2.0, iy=2.0, iz=at("iz", u)))
    nodes = [m.add_node(float(x), 0.0, 0.0) for x in xs]
    bars = [m.add_bar(nodes[i], nodes[i + 1], s, mat) for i, s in enumerate(secs)]
    pier_bar = bars[len(bars) // 2 - 1]
    m.support(nodes[0], "dx dy")
    m.support(nodes[len(nodes) // 2], "dy")
    m.support(nodes[-1], "dy")
    own = v.PhaseLoads()
    own.self_weight(gy=-9.81)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    tl.place_hinge(pier_bar, "extremity", rz=True)
    tl.date(7.0)
    tl.charg(own)
    tl.date(28.0)
    tl.close_hinge(pier_bar, "extremity")
    tl.date(1000.0)
    tl.etat("1000")
    tl.date(10000.0)
    tl.etat("10000")
    r = m.solve_phasage(LAW, 0.0, tl, kernel=kernel).results()
    return np.array([r.bar_force_at(pier_bar, "Mz", 1.0, k) for k in (0, 1)])


@pytest.mark.parametrize("kernel", KERNELS)
def test_a_haunched_girder_made_continuous_later_redistributes_its_own_weight_as_fine_prismatic_bars(kernel):
    """Statically indeterminate: the weight of a varying section redistributes
    by creep as the limit of the girder split into prismatic bars (20 and 40
    per span, extrapolated); the parabola of its moment alone was 0.6 % off."""
    coarse, fine = (haunched_girder_under_its_weight(kernel, n) for n in (20, 40))
    limit = (4.0 * fine - coarse) / 3.0
    got = haunched_girder_under_its_weight(kernel)
    assert got == pytest.approx(limit, rel=2e-5)


# ---- The Kelvin chain at every loading age ----------------------------------

def girder_loaded_at(age, code="ec2", regime="linear", kernel="kelvin_chain", dates=(10000.0,)):
    """A 20 m simple span of a C40 deck girder (A = 0.9 m², I = 0.25 m⁴)
    under 25 kN/m applied at concrete age `age` (None: in place at the
    clock's start, t0 = 0) and held 10,000 days: the "kelvin_chain" run's
    mid-span sag then over the elastic one, and the law."""
    span = 20.0
    m = v.Model("plane")
    mat = m.add_material(E=3.5e10)
    sec = m.add_section(sx=0.9, iz=0.25)
    nodes = [m.add_node(span / 2 * i, 0.0, 0.0) for i in range(3)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(2)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[2], "dy")
    law = v.Concrete(code, 40.0)
    pl = v.PhaseLoads()
    for b in bars:
        pl.bar_uniform(b, wy=-2.5e4)
    tl = v.Timeline()
    if age is None:
        tl.activate(bars, [nodes[0], nodes[2]])
    else:
        tl.activate(bars, [nodes[0], nodes[2]], age=age)
    tl.charg(pl)
    tl.etat("loaded")
    tl.set_regime(regime)
    for d in dates:
        tl.date(d)
    r = m.solve_phasage(law, 0.0, tl, kernel=kernel).results()
    return r.node_disp(nodes[1], "dy", 1) / r.node_disp(nodes[1], "dy", 0), law


@pytest.mark.parametrize("regime", ["linear", "second_order"])
@pytest.mark.parametrize("age", [None, 0.0, 0.5, 0.75, 1.0, 28.0, 3650.0, 7300.0, 14600.0, 20000.0])
def test_the_kelvin_chain_creeps_as_the_law_at_every_loading_age(age, regime):
    """A load applied once on a statically determinate span creeps by
    1 + ratio phi(a + 10000, a), whatever the age a: young concrete loaded at
    the clock's start, a precast segment, a widening on a 40-year-old deck.
    The chain's creep is the law's within 0.1 % (second order: the span
    carries no axial force)."""
    amplifier, law = girder_loaded_at(age, regime=regime)
    a = 0.0 if age is None else age
    creep = law.creep_strain_ratio() * law.creep_coefficient(a + 10000.0, a)
    assert amplifier - 1.0 == pytest.approx(creep, rel=1e-3)


# What the refusal tells the user to do: under second order no other kernel
# runs a date, so "volterra" alone is no way out there.
WAY_OUT = {
    "linear": "use the \"volterra\" kernel",
    "second_order": "under the second_order regime no other kernel runs a date: keep that concrete's force changes "
                    "within the ages served (activate(..., age=...) gives a bar its age), or run the timeline in the "
                    "linear regime with the \"volterra\" kernel",
}


# A timeline of 41 dates, longer than "volterra" serves: a refusal points to
# the kernel whose dates cost the same however many come before them.
LONG = [250.0 * (k + 1) for k in range(40)] + [10000.0]
NOT_VOLTERRA = ("\"volterra\" takes {} too, but each of its dates re-reads the whole history before it, and this "
                "timeline has 41 dates)")


@pytest.mark.parametrize("code, kernel, regime, way_out, runs", [
    ("ceb90", "kelvin_chain", "linear",
     "; use the \"one_shot\" kernel (" + NOT_VOLTERRA.format("any age"), ("ceb90", None, "one_shot")),
    ("ceb90", "kelvin_chain", "second_order",
     "or run the timeline in the linear regime with the \"one_shot\" kernel (" + NOT_VOLTERRA.format("any age"),
     ("ceb90", None, "one_shot")),
    ("bhp2", "one_shot", "linear",
     " or, for a load applied later, use the \"kelvin_chain\" kernel (" + NOT_VOLTERRA.format("it"),
     ("bhp2", 28.0, "kelvin_chain")),
])
def test_on_a_long_timeline_a_refusal_points_to_the_kernel_that_serves_its_length(code, kernel, regime, way_out,
                                                                                   runs):
    with pytest.raises(ValueError) as e:
        girder_loaded_at(None, code, regime=regime, kernel=kernel, dates=LONG)
    assert str(e.value).startswith("phasage failed: phasage Date(250): ")
    assert str(e.value).endswith(way_out)
    # The kernel it names runs the timeline, and creeps as the law.
    code, age, other = runs
    amplifier, law = girder_loaded_at(age, code, kernel=other, dates=LONG)
    a = age or 0.0
    assert amplifier - 1.0 == pytest.approx(law.creep_strain_ratio() * law.creep_coefficient(a + 10000.0, a),
                                            rel=1e-3)


@pytest.mark.parametrize("regime", ["linear", "second_order"])
@pytest.mark.parametrize("code, age, served", [
    ("ceb90", 0.0, "from 0.0009765625 to 116800 days"),   # MC90's creep grows without bound towards age 0
    ("ceb90", None, "from 0.0009765625 to 116800 days"),
    ("ec2", 117000.0, "from 0 to 116800 days"),             # beyond the chain's oldest age
    ("aci_b3", 2.0, "from 7 to 116800 days"),               # B3's early creep: no series within 5 % of it
])
def test_the_kelvin_chain_refuses_an_age_it_cannot_follow_the_law_at(code, age, served, regime):
    with pytest.raises(ValueError) as e:
        girder_loaded_at(age, code, regime=regime)
    a = 0 if not age else int(age)
    assert str(e.value) == (
        "phasage failed: phasage Date(10000): the kelvin_chain creep kernel follows the concrete law for loads "
        f"applied at concrete ages {served}, but bar 1 takes a force change at age {a} days — the chain cannot give "
        f"its creep; {WAY_OUT[regime]}")
    # The way out it names runs, and creeps as the law.
    amplifier, law = girder_loaded_at(age, code, kernel="volterra")
    creep = law.creep_strain_ratio() * law.creep_coefficient(a + 10000.0, a)
    assert amplifier - 1.0 == pytest.approx(creep, rel=1e-3)
    if regime == "second_order":
        with pytest.raises(ValueError, match="SetRegime\\(second_order\\) on a volterra-kernel run"):
            girder_loaded_at(age, code, regime=regime, kernel="volterra")


def span_with_a_young_overhang(code, overhang_age, tip_force=0.0, kernel="kelvin_chain"):
    """A 20 m span of old concrete (448 days, an age the chain is fitted at) under 25 kN/m with a 10 m
    overhang of two bars cast at the clock's start (`overhang_age` None: age
    0), unloaded but for `tip_force` at its tip; held 1000 days.  Returns the tip's deflection after over before, and the law."""
    m = v.Model("plane")
    mat = m.add_material(E=3.5e10)
    sec = m.add_section(sx=0.9, iz=0.25)
    n = [m.add_node(x, 0.0, 0.0) for x in (0.0, 10.0, 20.0, 25.0, 30.0)]
    bars = [m.add_bar(n[i], n[i + 1], sec, mat) for i in range(4)]
    m.support(n[0], "dx dy")
    m.support(n[2], "dy")
    law = v.Concrete(code, 40.0)
    w = v.PhaseLoads()
    for b in bars[:2]:
        w.bar_uniform(b, wy=-2.5e4)
    if tip_force:
        w.nodal_force(n[4], fy=tip_force)
    tl = v.Timeline()
    tl.activate(bars[:2], [n[0], n[2]], age=448.0)
    if overhang_age is None:
        tl.activate(bars[2:], [])
    else:
        tl.activate(bars[2:], [], age=overhang_age)
    tl.charg(w)
    tl.etat("loaded")
    tl.date(1000.0)
    r = m.solve_phasage(law, 0.0, tl, kernel=kernel).results()
    return r.node_disp(n[4], "dy", 1) / r.node_disp(n[4], "dy", 0), law


@pytest.mark.parametrize("code, overhang_age, kernel", [
    ("ceb90", None, "kelvin_chain"),     # ages the chain does not serve
    ("aci_b3", 2.0, "kelvin_chain"),
    ("bhp2", None, "volterra"),          # an age where the law's creep is not finite
    ("aci_b3", None, "volterra"),
    ("ec2_bhp2", None, "one_shot"),
])
def test_young_concrete_that_carries_only_rounding_is_not_refused(code, overhang_age, kernel):
    """The overhang turns with the span's end and carries only the last bits
    of the solves: concrete of an age the kernel cannot creep, whose creep
    is nothing.  Its tip follows the span's end rotation, which creeps as
    the old concrete does: 1 + ratio phi(1448, 448).  A real load on it, a
    millionth of the span's, is still refused."""
    amplifier, law = span_with_a_young_overhang(code, overhang_age, kernel=kernel)
    creep = law.creep_strain_ratio() * law.creep_coefficient(1448.0, 448.0)
    assert amplifier - 1.0 == pytest.approx(creep, rel=1e-3)
    with pytest.raises(ValueError, match=r"but bar 3 (takes a force change|carries forces)"):
        span_with_a_young_overhang(code, overhang_age, tip_force=-0.5, kernel=kernel)


@pytest.mark.parametrize("code, law, phi", [("bhp2", "Bhp2", "inf"), ("ec2_bhp2", "Ec2Bhp2", "inf"),
                                            ("aci_b3", "AciB3", "NaN")])
@pytest.mark.parametrize("kernel", ["volterra", "one_shot"])
def test_a_load_where_the_law_gives_no_finite_creep_is_refused_by_name(code, law, phi, kernel):
    """These laws' creep coefficient of a load applied at age 0 is not finite:
    the girder loaded at the clock's start is refused naming the law, the age
    and the bar; loaded at 28 days the same concrete creeps by the law."""
    with pytest.raises(ValueError) as e:
        girder_loaded_at(None, code, kernel=kernel)
    taken = ("carries forces, which the \"one_shot\" kernel creeps from its activation at that age"
             if kernel == "one_shot" else "takes a force change at that age")
    assert str(e.value).startswith(
        f"phasage failed: phasage Date(10000): the concrete law {law} gives no finite creep coefficient for a load "
        f"applied at concrete age 0 days (phi = {phi}), but bar 1 {taken} — its creep is not defined; give that "
        "concrete an age the law serves (activate(..., age=...))")
    amplifier, concrete = girder_loaded_at(28.0, code, kernel=kernel)
    creep = concrete.creep_strain_ratio() * concrete.creep_coefficient(10028.0, 28.0)
    assert amplifier - 1.0 == pytest.approx(creep, rel=1e-9)
