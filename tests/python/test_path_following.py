"""Model.arc_length_trace and Model.ruin_load: the von Mises truss on its
closed-form path through the limit point, a column's ruin load against its
first buckling multiplier, the option and oracle texts, the result queries,
Ctrl-C between steps and results independent of the number of workers."""
import math
import re

import numpy as np
import pytest
from scipy.optimize import minimize_scalar

import vantelorix as vx
from hostile import LATE, interrupted, stops_before_its_end
from worker_runs import stdout_by_worker_count

A, H, F = 1.0, 0.2, 1e4
E, SX = 2.1e8, 0.02
EA = E * SX


def von_mises(loaded=True):
    """Two pin-ended bars to the apex, which moves only along Z under -F."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=E, nu=0.3)
    sec = m.add_section(sx=SX, ix=3e-5, iy=2e-5, iz=4e-5)
    n1, apex, n3 = m.add_node(-A, 0, 0), m.add_node(0, 0, H), m.add_node(A, 0, 0)
    for a, b in ((n1, apex), (apex, n3)):
        m.add_bar(a, b, sec, mat, ry_or=True, rz_or=True, ry_ex=True, rz_ex=True)
    m.support(n1, "dx dy dz rx ry rz")
    m.support(n3, "dx dy dz rx ry rz")
    m.support(apex, "dx dy rx ry rz")
    if loaded:
        m.load_case("F").nodal_force(apex, fz=-F)
    return m, apex


def truss_load(w):
    l0, l = math.hypot(A, H), math.hypot(A, H - w)
    return 2.0 * (EA / l0) * (l0 - l) * (H - w) / l


def column(fx, n=20, length=10.0):
    m = vx.Model("spatiale")
    mat = m.add_material(E=E, nu=0.3)
    sec = m.add_section(sx=SX, ix=3e-5, iy=2e-5, iz=4e-5)
    nodes = [m.add_node(length * i / n, 0, 0) for i in range(n + 1)]
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.load_case("P").nodal_force(nodes[-1], fx=fx)
    return m, nodes


def test_von_mises_path_through_the_limit_point():
    m, apex = von_mises()
    t = m.arc_length_trace(0.01, max_steps=40)
    assert len(t) == 41
    lam = t.lambdas()
    peak = max(truss_load(-t.node_disp(i, apex, "dz")) for i in range(len(t)))
    for i in range(len(t)):
        assert lam[i] * F == pytest.approx(truss_load(-t.node_disp(i, apex, "DZ")), abs=1e-6 * peak)
    top = max(range(len(t)), key=lam.__getitem__)
    assert 0 < top < len(t) - 2 and lam[top + 2] < lam[top + 1]
    n_neg, crossings = t.n_neg(), t.crossings()
    assert crossings and n_neg[crossings[0]] == 1 and n_neg[crossings[0] - 1] == 0
    assert crossings == [i for i in range(1, len(t)) if n_neg[i] != n_neg[i - 1]]
    assert t.total_iterations > 0
    assert len(m.arc_length_trace(0.01, max_steps=1)) <= 2
    with pytest.raises(ValueError, match=r"^unknown node 2 or point 41$"):
        t.node_disp(41, apex, "dz")
    with pytest.raises(ValueError, match=r"^unknown node 99 or point 0$"):
        t.node_disp(0, 99, "dz")
    with pytest.raises(ValueError, match=r"^unknown DOF 'uz'$"):
        t.node_disp(0, apex, "uz")


def test_von_mises_through_zero_load_to_the_negative_minimum():
    """With the default tolerances the trace passes the flat position, where
    the load and the apex force both vanish, and goes on down to the
    negative-load minimum of the closed form (the mirror of the limit load)
    and past it."""
    m, apex = von_mises()
    t = m.arc_length_trace(0.01, max_steps=60)
    lam, n_neg = t.lambdas(), t.n_neg()
    w = [-t.node_disp(i, apex, "dz") for i in range(len(t))]
    low = minimize_scalar(truss_load, bounds=(H, 2 * H), method="bounded", options={"xatol": 1e-12})
    for wi, li in zip(w, lam):
        assert li * F == pytest.approx(truss_load(wi), abs=1e-6 * abs(low.fun))
    assert len(t) == 61 and t.total_cuts == 0
    bottom = min(range(len(t)), key=lam.__getitem__)
    assert lam[bottom] * F == pytest.approx(low.fun, rel=5e-3)
    assert w[bottom] == pytest.approx(low.x, abs=0.01) and lam[bottom + 1] > lam[bottom]
    # Unstable from the limit point to the minimum, stable again beyond.
    assert n_neg[bottom - 1] == 1 and n_neg[-1] == 0 and len(t.crossings()) == 2


def test_snap_back_through_a_soft_hanger():
    """The load hangs from the apex on a soft bar: past the limit point the
    loaded node moves back up while the load falls (snap-back), which a
    displacement control could not follow; every point keeps the truss and
    the hanger in equilibrium."""
    m, apex = von_mises(loaded=False)
    k = 5e4  # softer than the truss is steep at its flat position
    top = m.add_node(0, 0, H + 1.0)
    hanger = m.add_section(sx=k / E, ix=3e-5, iy=2e-5, iz=4e-5)
    m.add_bar(apex, top, hanger, m.add_material(E=E, nu=0.3), ry_or=True, rz_or=True, ry_ex=True, rz_ex=True)
    m.support(top, "dx dy rx ry rz")
    m.load_case("F").nodal_force(top, fz=-F)
    t = m.arc_length_trace(0.01, max_steps=120)
    lam = t.lambdas()
    w = [-t.node_disp(i, apex, "dz") for i in range(len(t))]
    v = [-t.node_disp(i, top, "dz") for i in range(len(t))]
    for li, wi, vi in zip(lam, w, v):
        assert li * F == pytest.approx(truss_load(wi), abs=1e-6 * F)
        assert vi - wi == pytest.approx(li * F / k, abs=1e-9 + 1e-6 * abs(vi - wi))
    back = [i for i in range(1, len(t)) if v[i] < v[i - 1]]
    assert back and lam[back[0]] < max(lam)
    assert w[-1] > 2 * H


def test_a_crawling_trace_is_refused():
    """Cuts at the limit point kept without step-length adaptation leave the
    steps crawling: the trace says so instead of passing for complete, and
    hands back the points it reached."""
    m, _ = von_mises()
    with pytest.raises(ValueError, match=r"^arc-length trace failed: arc-length trace: stopped short after 10 steps: "
                                         r"\d+ cuts left Delta l = .* 11 converged points retained") as e:
        m.arc_length_trace(0.15, max_steps=10)
    assert len(e.value.trace) == 11 and e.value.trace.lambdas()[0] == 0.0
    assert len(m.arc_length_trace(0.15, max_steps=10, desired_iterations=4)) == 11


def sidebent():
    """A cantilever of 20 bars along X pushed sideways at its tip: it bends
    into a curve that Newton reaches only in a few iterations."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=E, nu=0.3)
    sec = m.add_section(sx=SX, ix=3e-5, iy=2e-5, iz=4e-5)
    nodes = [m.add_node(0.5 * i, 0, 0) for i in range(21)]
    for i in range(20):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.load_case("Q").nodal_force(nodes[-1], fy=1.0)
    return m


@pytest.mark.parametrize("build, kwargs, step, cause", [
    # One iteration cannot reach the bent state of a long first step.
    (sidebent, dict(arc_length=0.5, max_iterations=1, max_cuts=0), 1,
     r"1 iterations, residual \S+ > tol \S+\)"),
    # The predictor flattens the bars, turning them further than the element represents.
    (lambda: von_mises()[0], dict(arc_length=1.0, max_iterations=1, max_cuts=0), 1,
     r"0 iterations, an element refused the trial state, bar 1: local deformational rotation"),
    # Past the limit point, after 17 converged steps.
    (lambda: von_mises()[0], dict(arc_length=0.05, max_iterations=2, max_cuts=1, max_steps=200), 18,
     r"0 iterations, an element refused the trial state, bar 1: local deformational rotation"),
])
def test_a_failed_step_names_its_check_and_hands_back_its_points(build, kwargs, step, cause):
    m = build()
    with pytest.raises(ValueError) as e:
        m.arc_length_trace(**kwargs)
    text = str(e.value)
    assert re.match(rf"^arc-length trace failed: arc-length trace: step {step} failed after \d+ cuts \(last attempt: "
                    rf"Delta l = \S+, {cause}", text), text
    assert text.endswith(f"; {step} converged points retained (the exception's trace)")
    # The points are those the same trace reaches when it stops just before the failing step.
    partial = e.value.trace
    assert len(partial) == step
    if step > 1:
        reached = m.arc_length_trace(**dict(kwargs, max_steps=step - 1))
        assert partial.lambdas() == reached.lambdas() and partial.n_neg() == reached.n_neg()
        assert [partial.node_disp(i, 2, "dz") for i in range(step)] == \
            [reached.node_disp(i, 2, "dz") for i in range(step)]
    else:
        assert partial.lambdas() == [0.0] and partial.crossings() == []


@pytest.mark.parametrize("kwargs, text", [
    (dict(arc_length=0.0), "arc_length must be finite and > 0"),
    (dict(arc_length=math.inf), "arc_length must be finite and > 0"),
    (dict(arc_length=0.01, max_steps=0), "max_steps must be >= 1"),
    (dict(arc_length=0.01, max_iterations=0), "max_iterations must be >= 1"),
    (dict(arc_length=0.01, tol_rel=0.0), "tol_rel must be finite and > 0"),
    (dict(arc_length=0.01, tol_abs=-1.0), "tol_abs must be finite and >= 0"),
    (dict(arc_length=0.01, stop_lambda=0.0), "stop_lambda must be > 0 (or +inf)"),
    (dict(arc_length=0.01, stop_disp_inf=math.nan), "stop_disp_inf must be > 0 (or +inf)"),
])
def test_arc_option_texts(kwargs, text, model_text):
    m, _ = von_mises()
    before = model_text(m)
    with pytest.raises(ValueError) as e:
        m.arc_length_trace(**kwargs)
    assert str(e.value) == "arc-length trace failed: bad arc-length options: " + text
    assert model_text(m) == before


@pytest.mark.parametrize("kwargs, text", [
    (dict(substeps=0), "substeps must be >= 1"),
    (dict(max_iterations=0), "max_iterations must be >= 1"),
    (dict(max_backtracks=0), "max_backtracks must be >= 1"),
    (dict(tol_rel=0.0), "tol_rel must be finite and > 0"),
    (dict(lambda_init=0.0), "lambda_init must be finite and > 0"),
    (dict(growth=1.0), "growth must be finite and > 1"),
    (dict(lambda_init=2.0, lambda_max=1.0), "lambda_max must be finite and >= lambda_init"),
    (dict(lambda_tol_rel=1.0), "lambda_tol_rel must be finite, > 0 and < 1"),
])
def test_ruin_option_texts(kwargs, text):
    m, _ = column(-1.0)
    with pytest.raises(ValueError) as e:
        m.ruin_load(**kwargs)
    assert str(e.value) == "ruin-load failed: bad ruin-load options: " + text


NON_FINITE = [("fx", math.nan, "NaN"), ("fy", math.inf, "inf"), ("mz", -math.inf, "-inf")]


@pytest.mark.parametrize("component, value, shown", NON_FINITE)
def test_non_finite_loads_are_refused_by_name(component, value, shown, model_text):
    """A NaN or infinite load has no direction: refused before any probe
    instead of answering stable up to the cap."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=E, nu=0.3)
    sec = m.add_section(sx=SX, ix=3e-5, iy=2e-5, iz=4e-5)
    a, b = m.add_node(0, 0, 0), m.add_node(10, 0, 0)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    lc = m.load_case("P")
    lc.nodal_force(b, fx=-1.0)
    lc.nodal_force(b, **{component: value})
    before = model_text(m)
    where = f"load case {lc.id} has a non-finite nodal force {component} = {shown} at node {b}"
    with pytest.raises(ValueError) as e:
        m.ruin_load()
    assert str(e.value) == (f"ruin-load failed: ruin-load: {where} \u2014 a NaN or infinite load has no direction "
                            "to scale")
    with pytest.raises(ValueError) as e:
        m.arc_length_trace(0.01)
    assert str(e.value) == (f"arc-length trace failed: arc-length trace: {where} \u2014 a NaN or infinite load has "
                            "no direction to scale")
    assert model_text(m) == before


def test_ruin_load_brackets_the_first_buckling_multiplier():
    m, nodes = column(-1.0)
    first = m.buckling_loads()[0]
    r = m.ruin_load()
    assert r.lambda_lower == pytest.approx(first, rel=1e-3)
    assert r.lambda_upper == pytest.approx(first, rel=1e-3)
    assert r.lambda_upper - r.lambda_lower <= 1e-6 * r.lambda_upper
    match = re.fullmatch(r"tangent_indefinite\(lambda=(\d\.\d{12}e\d+), n_neg=1\)", r.oracle)
    assert match and float(match.group(1)) == pytest.approx(r.lambda_upper, rel=1e-12)
    assert r.probes > 2
    assert r.node_disp(nodes[-1], "dx") == pytest.approx(-r.lambda_lower * 10.0 / EA, rel=1e-6)
    with pytest.raises(ValueError, match=r"^unknown node 99$"):
        r.node_disp(99, "dx")


# Probe sequences that start or grow past the truss's limit load (a long
# increment can land on the inverted truss, stable again and stiffening,
# whose secant compliance is that of the tangent at its start), and loose
# bracket tolerances (a failure in steps of a few percent is no evidence).
@pytest.mark.parametrize("lambda_init, growth, tol", [(1.0, 2.0, 1e-6), (37.0, 1.3, 1e-6), (3.0, 2.0, 1e-6),
                                                      (0.01, 5.0, 1e-6), (1.2, 10.0, 1e-6), (1.0, 2.0, 0.1),
                                                      (0.05, 1.2, 0.03)])
def test_the_truss_snaps_at_its_limit_load_wherever_the_probes_fall(lambda_init, growth, tol):
    """The von Mises truss collapses at the peak of its closed-form path,
    whatever lambda_init, growth and lambda_tol_rel: never refused as a path
    that still rises, never bounded on the snapped-through truss."""
    peak = -minimize_scalar(lambda w: -truss_load(w), bounds=(0.0, H), method="bounded",
                            options={"xatol": 1e-12}).fun / F
    r = von_mises()[0].ruin_load(lambda_init=lambda_init, growth=growth, lambda_tol_rel=tol)
    assert r.lambda_lower <= peak * (1 + 1e-9) and peak <= r.lambda_upper * (1 + 1e-9)
    assert r.lambda_upper - r.lambda_lower <= tol * r.lambda_upper


def test_a_loose_bracket_does_not_stop_on_a_flat_rising_path():
    """A plane portal with a small sway force rises slowly, far past its sway
    buckling load, to the limit point of its large drift: a loose bracket
    tolerance still encloses the limit the default one finds, where Newton
    failing in steps of a few percent of the load used to bound it just past
    the buckling load (13 % low)."""
    def portal():
        m = vx.Model("plane")
        mat = m.add_material(E=2.1e11, nu=0.3)
        col = m.add_section(sx=0.02, ix=1e-6, iy=4e-4, iz=4e-4)
        beam = m.add_section(sx=0.03, ix=1e-6, iy=1.2e-3, iz=1.2e-3)
        legs = [[m.add_node(x, 8.0 * k / 4, 0) for k in range(5)] for x in (0.0, 12.0)]
        deck = [legs[0][-1]] + [m.add_node(12.0 * k / 6, 8.0, 0) for k in range(1, 6)] + [legs[1][-1]]
        for chain, sec in ((legs[0], col), (legs[1], col), (deck, beam)):
            for a, b in zip(chain, chain[1:]):
                m.add_bar(a, b, sec, mat)
        for leg in legs:
            m.support(leg[0], "dx dy rz")
        lc = m.load_case("P")
        lc.nodal_force(legs[0][-1], fx=1e3, fy=-1e6)
        lc.nodal_force(legs[1][-1], fy=-1e6)
        return m
    tight = portal().ruin_load()
    # (1.097 times it since the columns' 4 bars bend under their axial force
    # as a fine mesh does; 1.2 times it while they bent as if unloaded.)
    assert tight.lambda_upper > 1.05 * portal().buckling_loads()[0]
    for tol in (0.1, 0.03):
        r = portal().ruin_load(lambda_tol_rel=tol)
        assert r.lambda_lower <= tight.lambda_upper and tight.lambda_lower <= r.lambda_upper


def test_a_stable_direction_ends_at_the_cap():
    m, _ = column(1e-9)
    with pytest.raises(ValueError) as e:
        m.ruin_load()
    assert str(e.value) == ("ruin-load failed: ruin-load: stable at every certified multiplier up to lambda_max = "
                            "1.000e12 \u2014 this load direction does not fail below the cap")
    m2, _ = column(0.0)
    with pytest.raises(ValueError, match="zero free-DOF vector"):
        m2.ruin_load()


@pytest.mark.timing
def test_ctrl_c_stops_an_endless_trace_between_steps_and_leaves_the_model(model_text):
    # 10**9 arc-length steps of 1e-9: days of work uninterrupted.
    m, nodes = column(-1.0, n=400)
    before = model_text(m)
    caught, seconds = interrupted(lambda: m.arc_length_trace(1e-9, max_steps=10**9), after=0.3)
    assert isinstance(caught, KeyboardInterrupt) and seconds < LATE, (caught, seconds)
    assert model_text(m) == before


@pytest.mark.timing
def test_ctrl_c_stops_the_ruin_probes_well_before_their_end_and_leaves_the_model(model_text):
    # A stable direction: a couple of seconds of probes up to the cap.
    m, nodes = column(1e-9, n=800)
    before = model_text(m)
    def probes():
        with pytest.raises(ValueError, match="stable at every certified multiplier"):
            m.ruin_load()

    caught, full, stopped = stops_before_its_end(probes)
    assert isinstance(caught, KeyboardInterrupt), (caught, full)
    assert stopped < full / 2, (stopped, full)
    assert model_text(m) == before


SCRIPT = """
import test_path_following as t
m, apex = t.von_mises()
tr = m.arc_length_trace(0.01, max_steps=20)
print([x.hex() for x in tr.lambdas()], [tr.node_disp(i, apex, "dz").hex() for i in range(len(tr))])
c, nodes = t.column(-1.0)
r = c.ruin_load()
print(r.lambda_lower.hex(), r.lambda_upper.hex(), r.oracle, [r.node_disp(n, "dx").hex() for n in nodes])
"""


def test_same_bits_for_any_worker_count():
    one, eight = stdout_by_worker_count(SCRIPT, [1, 8])
    assert one == eight and one.count("\n") == 2


def test_arc_length_rolls_a_cantilever_into_a_full_circle():
    """The path of an end moment up to 2 pi EI / L: nodes pass pi on their
    complement rotation vectors and the trace goes on at full steps."""
    L, n = 10.0, 20
    m = vx.Model("plane")
    mat = m.add_material(E=E, nu=0.3)
    sec = m.add_section(sx=0.1, ix=2.0, iy=1.0, iz=1.0)
    nodes = [m.add_node(L * i / n, 0, 0) for i in range(n + 1)]
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.load_case("M").nodal_force(nodes[-1], mz=2 * math.pi * E / L)
    t = m.arc_length_trace(0.5, max_steps=400, desired_iterations=4, stop_lambda=1.0)
    assert 1.0 <= t.lambdas()[-1] < 1.05 and t.total_cuts == 0
    # The point nearest the full turn (the last one may overshoot it by a step).
    near = min(range(len(t)), key=lambda p: abs(t.lambdas()[p] - 1.0))
    assert abs(t.lambdas()[near] - 1.0) < 0.01
    tip = (L + t.node_disp(near, nodes[-1], "dx"), t.node_disp(near, nodes[-1], "dy"))
    assert math.hypot(*tip) < 0.03 * L   # back at the clamp, within the mesh error
    assert all(abs(t.node_disp(p, nodes[-1], "rz")) <= math.pi + 0.25 for p in range(len(t)))


def imperfect_column(n=10):
    """A 10 m cantilever column under its Euler load (lambda = 1 at Euler)
    with a lateral tip force of 1e-3 of it."""
    length, inertia = 10.0, 1e-4
    e = 2.1e11
    pe = math.pi ** 2 * e * inertia / (4 * length ** 2)
    m = vx.Model()
    mat = m.add_material(E=e, nu=0.3)
    sec = m.add_section(sx=1e-2, ix=2 * inertia, iy=inertia, iz=inertia)
    nodes = [m.add_node(0, 0, length * i / n) for i in range(n + 1)]
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.load_case("P").nodal_force(nodes[-1], fz=-pe, fx=1e-3 * pe)
    return m


def test_the_ruin_bracket_does_not_depend_on_where_the_probes_fall():
    """An imperfect column bows out and stays stable past its Euler load: a
    probe that fails there (Newton wandering off on a long increment, or
    landing on the straight, unstable shape) bounds nothing until smaller
    steps from the last converged state fail too.  Three probe sequences
    give one bracket, where the path itself loses stability (an
    arc-length trace through the same path gains its negative pivot there)."""
    brackets = []
    for lambda_init, growth in ((1.0, 2.0), (0.3, 1.5), (0.9, 3.0)):
        r = imperfect_column().ruin_load(lambda_init=lambda_init, growth=growth, lambda_max=50.0)
        assert r.lambda_upper - r.lambda_lower <= 1e-6 * r.lambda_upper
        brackets.append((r.lambda_lower, r.lambda_upper))
    assert max(lo for lo, _ in brackets) <= min(hi for _, hi in brackets) * (1 + 1e-6)
    assert brackets[0][0] > 4.0   # well past Euler: the bowed column is stable there
    t = imperfect_column().arc_length_trace(0.5, max_steps=400, desired_iterations=4, stop_lambda=6.0)
    first = t.crossings()[0]
    assert t.lambdas()[first - 1] <= brackets[0][0] and brackets[0][1] <= t.lambdas()[first]


def shallow_arch(unit, origin, n=20, factor=1.0):
    """A clamped circular arch (radius 10 m, 40 degrees) under `factor` times
    EI / R^2 at its apex, in N and m (unit 1) or N and mm (unit 1000), moved
    to `origin` (x, z)."""
    radius, half = 10.0 * unit, math.radians(20)
    e, inertia, area = 2.1e11 / unit ** 2, 1e-5 * unit ** 4, 1e-2 * unit ** 2
    m = vx.Model()
    mat = m.add_material(E=e, nu=0.3)
    sec = m.add_section(sx=area, ix=2 * inertia, iy=inertia, iz=inertia)
    nodes = []
    for i in range(n + 1):
        a = -half + 2 * half * i / n
        nodes.append(m.add_node(origin[0] + radius * math.sin(a), 0,
                                origin[1] + radius * (math.cos(a) - math.cos(half))))
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    for end in (nodes[0], nodes[-1]):
        m.support(end, "dx dy dz rx ry rz")
    for nd in nodes[1:-1]:
        m.support(nd, "dy rx rz")
    m.load_case("P").nodal_force(nodes[n // 2], fz=-factor * e * inertia / radius ** 2)
    return m, nodes[n // 2]


ARCH_PLACES = [(1.0, (0.0, 0.0)), (1e3, (0.0, 0.0)), (1e3, (6.5e8, 6.8e9))]


@pytest.mark.parametrize("tol_rel", [1e-10, 1e-5, 1e-3])
@pytest.mark.parametrize("unit, origin", ARCH_PLACES, ids=["N.m", "N.mm", "N.mm at grid"])
def test_the_arch_snaps_at_the_same_load_in_every_unit_system_and_place(unit, origin, tol_rel):
    """The snap-through load of a clamped arch within 1.5 tol_rel of the
    tight answer (1.16e-3 at 1e-3: the residual bound is not a bound on the
    load factor), the same in N.m, N.mm and N.mm far from the origin, in one
    probe per increment or in four, never on the inverted arch far above it."""
    tight = shallow_arch(1.0, (0.0, 0.0))[0].ruin_load().lambda_upper
    for substeps in (1, 4):
        r = shallow_arch(unit, origin)[0].ruin_load(tol_rel=tol_rel, substeps=substeps)
        assert abs(r.lambda_upper - tight) <= max(1.5 * tol_rel, 1e-6) * tight
        here = shallow_arch(1.0, (0.0, 0.0))[0].ruin_load(tol_rel=tol_rel, substeps=substeps)
        assert r.lambda_upper == pytest.approx(here.lambda_upper, rel=1e-12)


@pytest.mark.parametrize("unit, origin", ARCH_PLACES[1:], ids=["N.mm", "N.mm at grid"])
def test_arc_length_points_lie_on_the_path_at_a_loose_tolerance(unit, origin):
    """Each point of a trace converged at tol_rel = 1e-3 in N.mm lies on the
    path of the arch: its apex deflection is that of a tight load-controlled
    solve in N.m at its load factor, to the tolerance.  (Before, the
    moments in N.mm set the force bound and predictors passed uncorrected.)"""
    m, apex = shallow_arch(unit, origin)
    t = m.arc_length_trace(0.01 * unit, max_steps=12, tol_rel=1e-3)
    for p in range(2, len(t), 3):
        ref, ref_apex = shallow_arch(1.0, (0.0, 0.0), factor=t.lambdas()[p])
        w_ref = -ref.solve_nonlinear(substeps=4).node_disp(ref_apex, "dz")
        assert -t.node_disp(p, apex, "dz") / unit == pytest.approx(w_ref, rel=1e-3)


def straight_member(ends, n, length=10.0, inertia=1e-4):
    """A member along Z in n bars under its Euler load (for a cantilever,
    pinned ends or fixed ends), axially stiff so that only the bending mesh
    counts."""
    e = 2.1e11
    k = {"cantilever": 2.0, "pinned": 1.0, "fixed": 0.5}[ends]
    m = vx.Model()
    mat = m.add_material(E=e, nu=0.3)
    sec = m.add_section(sx=10.0, ix=2 * inertia, iy=inertia, iz=inertia)
    nodes = [m.add_node(0, 0, length * i / n) for i in range(n + 1)]
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    foot, top = {"cantilever": ("dx dy dz rx ry rz", None), "pinned": ("dx dy dz rz", "dx dy"),
                 "fixed": ("dx dy dz rx ry rz", "dx dy rx ry rz")}[ends]
    m.support(nodes[0], foot)
    if top:
        m.support(nodes[-1], top)
    m.load_case("P").nodal_force(nodes[-1], fz=-math.pi ** 2 * e * inertia / (k * length) ** 2)
    return m


# The guide's table: the ruin bound above the Euler load (percent) with 5 and
# 10 elements per member.  Each bar bends under its axial force's geometric
# stiffness, so the excess falls as the fourth power of the elements per
# buckled half-wave (it fell as the square, 13.7 % for a fixed member in 5
# bars, while the bars bent as if unloaded).
@pytest.mark.parametrize("ends, n, percent", [("cantilever", 5, 0.0014), ("cantilever", 10, 0.0001),
                                              ("pinned", 5, 0.0213), ("pinned", 10, 0.0015),
                                              ("fixed", 5, 0.321), ("fixed", 10, 0.0216)])
def test_the_ruin_bound_above_euler_goes_with_elements_per_half_wave(ends, n, percent):
    excess = 100.0 * (straight_member(ends, n).ruin_load().lambda_upper - 1.0)
    assert excess == pytest.approx(percent, rel=0.03, abs=1e-4)


def test_a_path_that_keeps_rising_is_not_certified_as_a_collapse():
    """A plane imperfect column bows out into the elastica, stable at every
    load: Newton fails far up the path only where the elements turn nearly
    half a turn, with a regular tangent below the failure.  That is said,
    not returned as a ruin load."""
    length, inertia, e, n = 10.0, 1e-4, 2.1e11, 10
    pe = math.pi ** 2 * e * inertia / (4 * length ** 2)
    m = vx.Model("plane")
    mat = m.add_material(E=e, nu=0.3)
    sec = m.add_section(sx=1e-2, ix=2 * inertia, iy=inertia, iz=inertia)
    nodes = [m.add_node(length * i / n, 0, 0) for i in range(n + 1)]
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy rz")
    m.load_case("P").nodal_force(nodes[-1], fx=-pe, fy=1e-3 * pe)
    with pytest.raises(ValueError) as e:
        m.ruin_load()
    assert re.fullmatch(r"ruin-load failed: ruin-load: the path still rises at lambda = (\S+) \(its tangent there is "
                        r"positive-definite and far from singular, along the load and in every other mode\), yet "
                        r"Newton found no equilibrium (\S+) beyond it "
                        "\u2014 no collapse is certified: the elements may be turning further than they can "
                        "represent, or the path may have passed a bifurcation below that the load does not excite; "
                        "refine the mesh, raise max_iterations or follow the path with arc_length_trace, whose "
                        "crossings mark where its tangent turns indefinite",
                        str(e.value)), str(e.value)
    assert float(re.search(r"lambda = (\S+) ", str(e.value)).group(1)) > 5.0


def deep_arch(turn, place=(0.0, 0.0, 0.0), n=20, opening=120.0):
    """A clamped circular arch (radius 10 m) under EI / R^2 at its crown, free
    to buckle out of its plane (round tube: Iy = Iz), turned by the rotation
    matrix `turn` and moved to `place`."""
    radius, half, e, inertia = 10.0, math.radians(opening / 2), 2.1e11, 1e-5
    m = vx.Model()
    mat = m.add_material(E=e, nu=0.3)
    sec = m.add_section(sx=1e-2, ix=2 * inertia, iy=inertia, iz=inertia)
    nodes = []
    for i in range(n + 1):
        a = -half + 2 * half * i / n
        p = turn @ np.array([radius * math.sin(a), 0.0, radius * (math.cos(a) - math.cos(half))]) + np.array(place)
        nodes.append(m.add_node(*p))
    for i in range(n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    for end in (nodes[0], nodes[-1]):
        m.support(end, "dx dy dz rx ry rz")
    f = turn @ np.array([0.0, 0.0, -e * inertia / radius ** 2])
    m.load_case("P").nodal_force(nodes[n // 2], fx=f[0], fy=f[1], fz=f[2])
    return m


@pytest.fixture(scope="module")
def aligned_deep_arch_ruin():
    return {(n, opening): deep_arch(np.eye(3), n=n, opening=opening).ruin_load() for n, opening in ((24, 90.0),
                                                                                                     (20, 120.0))}


@pytest.mark.parametrize("n, opening, axis, angle", [(24, 90.0, (2, -1, 1), 0.5), (24, 90.0, (2, -1, 1), 1.3),
                                                      (24, 90.0, (2, -1, 1), 1.6), (24, 90.0, (2, -1, 1), 2.0),
                                                      (24, 90.0, (1, 2, 3), 1.3), (20, 120.0, (1, 2, 3), 0.7),
                                                      (20, 120.0, (2, -1, 1), 1.3)])
def test_a_turned_arch_is_stopped_at_the_bifurcation_it_swings_past(aligned_deep_arch_ruin, n, opening, axis, angle):
    """Turned in space, rounding seeds the arch's lateral mode and the path
    swings onto its stable buckled branch at the bifurcation where the
    aligned arch's tangent turns indefinite, gradually or in one increment;
    it climbed that branch to a divergence at twice the bifurcation
    (certified there at 1.3 rad) or on to a refusal at 800 times the load
    (0.5 rad).  Where the path turns into the nearly singular mode the search
    stops, at any rotation, within the band where the tangent is nearly
    singular (a few 1e-4) below the aligned arch's bifurcation: it bounds
    the ruin of the imperfect real arch."""
    aligned = aligned_deep_arch_ruin[n, opening]
    assert aligned.oracle.startswith("tangent_indefinite(")
    try:
        r = deep_arch(turned(axis, angle), (8e4, -3e4, 5e4), n=n, opening=opening).ruin_load()
    except ValueError as e:
        assert "nearly singular in a mode the load does not excite" in str(e), str(e)
        at = float(re.search(r"beyond lambda = (\S+), where", str(e)).group(1))
        assert aligned.lambda_upper * (1 - 3e-4) <= at <= aligned.lambda_upper
        return
    assert aligned.lambda_upper * (1 - 3e-4) <= r.lambda_upper <= aligned.lambda_upper * (1 + 1e-6)


def turned(axis, angle):
    a = np.array(axis, float) / np.linalg.norm(axis)
    k = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) + math.sin(angle) * k + (1 - math.cos(angle)) * k @ k


@pytest.mark.parametrize("n, opening, axis, angle, refusal", [
    # The path swings at the lateral bifurcation onto the buckled branch
    # in one increment (it climbed that branch to a refusal at 160 times the
    # load): the smaller steps that resolve the swing stop there.
    (20, 120.0, (1, 2, 3), 0.7, "Newton found no equilibrium "),
    # It meets a bifurcation the load does not excite, far above the first.
    (24, 90.0, (2, -1, 1), 1.3, "Newton found no equilibrium "),
])
def test_a_turned_arch_is_certified_where_the_aligned_one_is_or_refused_saying_why(n, opening, axis, angle, refusal):
    """In its own plane the arch's lateral bifurcation turns the tangent
    indefinite and bounds the ruin load; turned in space, far from the
    origin, rounding seeds the lateral mode and the load-controlled path may
    take or pass the bifurcation without an indefinite tangent.  No other
    multiplier is then certified: the refusal says which case it is, and a
    tangent called far from singular is far from singular in every mode."""
    r = deep_arch(np.eye(3), n=n, opening=opening).ruin_load()
    assert r.oracle.startswith("tangent_indefinite(")
    assert r.lambda_upper < 11.0
    with pytest.raises(ValueError) as e:
        deep_arch(turned(axis, angle), (8e4, -3e4, 5e4), n=n, opening=opening).ruin_load()
    assert str(e.value).startswith("ruin-load failed: ruin-load: " + refusal), str(e.value)
    assert "arc_length_trace, whose crossings mark where its tangent turns indefinite" in str(e.value)
    if refusal.startswith("Newton"):
        mode = float(re.search(r"its stiffness there (\S+) of the unloaded one", str(e.value)).group(1))
        assert mode < 1e-4


def _pinned_arch(force, length, x0=0.0, holds=""):
    """A spatial arch pinned at both springings: nothing holds its spin about the chord unless
    `holds` adds the rotation about x to the pins."""
    m = vx.Model("spatiale")
    mat = m.add_material(2.1e11 * force / length**2, nu=0.3)
    sec = m.add_section(sx=0.01 * length**2, iy=1e-4 * length**4, iz=1e-4 * length**4, ix=2e-4 * length**4)
    nodes = [m.add_node((x0 + 2.5 * i) * length, 0.0, 6.0 * length * math.sin(math.pi * i / 8)) for i in range(9)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy dz " + holds)
    m.support(nodes[-1], "dx dy dz " + holds)
    m.load_case("p").nodal_force(nodes[4], fz=-1e5 * force)
    return m


UNITS_AND_PLACES = [(1.0, 1.0, 0.0), (1e-3, 1.0, 0.0), (1.0, 1e3, 0.0), (1.0, 1.0, 6e5)]


@pytest.mark.parametrize("force,length,x0", UNITS_AND_PLACES)
def test_ruin_load_of_a_mechanism_is_one_refusal_in_every_unit_and_place(force, length, x0):
    m = _pinned_arch(force, length, x0)
    with pytest.raises(ValueError) as e:
        m.ruin_load()
    assert str(e.value).endswith("the unloaded structure is already unstable")
    with pytest.raises(ValueError, match="not positive-definite"):   # the static solve agrees
        m.solve()
    with pytest.raises(ValueError, match="path-following needs a stable start$"):   # and the arc-length trace
        m.arc_length_trace(0.05 * length, max_steps=3)


def test_ruin_load_of_the_held_arch_is_one_answer_in_every_unit_and_place():
    # The zero-load pivot test must not refuse a sound structure in any unit:
    # the same bracket everywhere, as a dimensionless load factor.
    got = {(r.lambda_lower, r.lambda_upper) for r in (_pinned_arch(*p, holds="rx").ruin_load() for p in UNITS_AND_PLACES)}
    assert len(got) == 1, got
    (lo, hi), = got
    assert 0.0 < lo <= hi <= lo * (1 + 1e-5), got
    assert len(_pinned_arch(*UNITS_AND_PLACES[-1], holds="rx").arc_length_trace(0.05, max_steps=3).lambdas()) == 4
