"""Creep of girders built in stages against an own step-by-step solution of
the Volterra integral equation (oracle_creep): a 30 + 40 + 30 m girder built
span by span, each span creeping from its own casting, and a two-span girder
of haunched spans made continuous later.  The run ends alike in kN.m and N.m,
with its bars drawn either way, and a resume from the middle of it is bit for
bit the straight run."""
import json

import pytest

import vantelorix as v
from oracle_creep import staged_girder

LAW = v.Concrete("ec2", 40.0)
RATIO = LAW.creep_strain_ratio()
E, IZ, AREA, Q = 3.5e10, 0.9, 6.0, 1.5e5      # Q: weight per metre, downwards
LENGTHS, CAST = (30.0, 40.0, 30.0), (0.0, 30.0, 60.0)
T_END = 10000.0


def span_by_span(kernel, unit=1.0, reverse=False, stop=None, precast=None):
    """The girder cast span by span (each span continuous with the one before
    from its casting), each loaded by its weight 7 days after its casting.
    `unit` scales forces (1e-3: kN); `reverse` draws every bar from its right
    end; `stop` saves at that date, in the whole timeline and at the end of a
    prefix that a suffix resumes."""
    m = v.Model("plane")
    mat = m.add_material(E=E * unit)
    sec = m.add_section(sx=AREA, iz=IZ)
    xs = [0.0, 30.0, 70.0, 100.0]
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(nodes[i + 1], nodes[i], sec, mat) if reverse else m.add_bar(nodes[i], nodes[i + 1], sec, mat)
            for i in range(3)]
    m.support(nodes[0], "dx dy")
    for n in nodes[1:]:
        m.support(n, "dy")
    whole, head, tail = v.Timeline(), v.Timeline(), v.Timeline()
    events = []
    for k in range(3):
        events.append((CAST[k], "cast", k))
        events.append((CAST[k] + 7.0, "load", k))
    if stop is not None:
        events.append((stop, "save", None))
    events.sort(key=lambda e: e[0])
    split = head
    for date, what, k in events:
        for tl in (whole, split):
            if date > 0.0:
                tl.date(date)
            if what == "cast":
                if k == 2 and precast is not None:
                    tl.activate([bars[k]], [nodes[k + 1]], age=precast)
                else:
                    tl.activate([bars[k]], [nodes[0], nodes[1]] if k == 0 else [nodes[k + 1]])
            elif what == "load":
                w = v.PhaseLoads()
                w.bar_uniform(bars[k], wy=-Q * unit)
                tl.charg(w)
            else:
                tl.sauver("mid")
        if what == "save":
            split = tail
    for tl in (whole, split):
        tl.date(T_END)
        tl.etat("end")
    return m, bars, whole, head, tail


def moments(r, bars, reverse, unit):
    """Pier 1, pier 2 and mid-span 2 moments, sagging positive, in N.m."""
    if reverse:
        at = lambda b, xi: -r.bar_force_at(b, "Mz", 1.0 - xi, 0) / unit
    else:
        at = lambda b, xi: r.bar_force_at(b, "Mz", xi, 0) / unit
    return [at(bars[0], 1.0), at(bars[1], 1.0), at(bars[1], 0.5)]


def girder_oracle(precast):
    cast = (CAST[0], CAST[1], CAST[2] - (precast or 0.0))
    spans = [(L, lambda u: 1.0 / IZ, c) for L, c in zip(LENGTHS, cast)]
    loads = [(c + 7.0, k, Q) for k, c in enumerate(CAST)]
    x, q = staged_girder(spans, loads, [CAST[1], CAST[2]], LAW.creep_coefficient, RATIO, E, T_END)
    return [x[0], x[1], q[1] * LENGTHS[1] ** 2 / 8.0 + 0.5 * (x[0] + x[1])]


@pytest.mark.parametrize("precast", [None, 30.0])
def test_a_girder_built_span_by_span_against_the_integral_equation(precast):
    m, bars, tl, _, _ = span_by_span("volterra", precast=precast)
    got = moments(m.solve_phasage(LAW, 0.0, tl, kernel="volterra").results(), bars, False, 1.0)
    for g, want in zip(got, girder_oracle(precast)):
        assert g == pytest.approx(want, rel=1e-2)


@pytest.mark.parametrize("kernel", ["one_shot", "volterra", "kelvin_chain"])
def test_the_girder_reads_alike_in_kn_and_drawn_the_other_way(kernel):
    m, bars, tl, _, _ = span_by_span(kernel, precast=30.0)
    base = moments(m.solve_phasage(LAW, 0.0, tl, kernel=kernel).results(), bars, False, 1.0)
    for unit, reverse in ((1e-3, False), (1.0, True), (1e-3, True)):
        m2, bars2, tl2, _, _ = span_by_span(kernel, unit, reverse, precast=30.0)
        got = moments(m2.solve_phasage(LAW, 0.0, tl2, kernel=kernel).results(), bars2, reverse, unit)
        for g, b in zip(got, base):
            assert g == pytest.approx(b, rel=1e-9, abs=1e-9 * abs(base[1])), (unit, reverse)


@pytest.mark.parametrize("stop, precast", [(35.0, None), (64.0, None), (64.0, 30.0), (200.0, 30.0)])
def test_a_resume_in_the_middle_of_the_girder_is_the_straight_run(stop, precast):
    m, bars, whole, prefix, suffix = span_by_span("one_shot", stop=stop, precast=precast)
    straight = m.solve_phasage(LAW, 0.0, whole).results()
    snap = m.solve_phasage(LAW, 0.0, prefix).snapshot_json("mid")
    resumed = m.resume_phasage(LAW, snap, suffix).results()
    for b in bars:
        for xi in (0.0, 0.5, 1.0):
            assert resumed.bar_force_at(b, "Mz", xi, 0) == straight.bar_force_at(b, "Mz", xi, 0)


# Two 30 m spans haunched over their common pier (the inertia a 1/I parabola
# through 1.2, 1.6 and 4.5 m^4 from the abutment to the pier), cast on day 0
# with a hinge over the pier, loaded at 7 days, made continuous at 28.
HAUNCH_IZ, SPAN, W = (1.2, 1.6, 4.5), 30.0, 1.2e5


def haunched_two_spans(kernel, unit=1.0, reverse=False):
    """The pier moment at T_END, sagging positive in N.m; `unit` scales
    forces (1e-3: kN), `reverse` draws both bars from their right ends."""
    m = v.Model("plane")
    mat = m.add_material(E=E * unit)
    props = [{"sx": 5.0 + i, "ix": 2.0, "iy": 2.0, "iz": iz} for i, iz in enumerate(HAUNCH_IZ)]
    to_pier = m.add_section_var_para(*props)
    from_pier = m.add_section_var_para(*props[::-1])
    nodes = [m.add_node(SPAN * i, 0.0, 0.0) for i in range(3)]
    if reverse:
        bars = [m.add_bar(nodes[1], nodes[0], from_pier, mat), m.add_bar(nodes[2], nodes[1], to_pier, mat)]
    else:
        bars = [m.add_bar(nodes[0], nodes[1], to_pier, mat), m.add_bar(nodes[1], nodes[2], from_pier, mat)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[1], "dy")
    m.support(nodes[2], "dy")
    w = v.PhaseLoads()
    for b in bars:
        w.bar_uniform(b, wy=-W * unit)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    pier_end = "origin" if reverse else "extremity"
    tl.place_hinge(bars[0], pier_end, rz=True)
    tl.date(7.0)
    tl.charg(w)
    tl.date(28.0)
    tl.close_hinge(bars[0], pier_end)
    tl.date(T_END)
    tl.etat("end")
    r = m.solve_phasage(LAW, 0.0, tl, kernel=kernel).results()
    return (-r.bar_force_at(bars[0], "Mz", 0.0, 0) if reverse else r.bar_force_at(bars[0], "Mz", 1.0, 0)) / unit


def test_a_haunched_girder_made_continuous_later_against_the_integral_equation():
    r0, rm, r1 = (1.0 / i for i in HAUNCH_IZ)
    towards = lambda u: r0 + (4.0 * rm - 3.0 * r0 - r1) * u + 2.0 * (r0 + r1 - 2.0 * rm) * u * u
    spans = [(SPAN, towards, 0.0), (SPAN, lambda u: towards(1.0 - u), 0.0)]
    x, _ = staged_girder(spans, [(7.0, 0, W), (7.0, 1, W)], [28.0], LAW.creep_coefficient, RATIO, E, T_END)
    got = haunched_two_spans("volterra")
    assert got == pytest.approx(x[0], rel=1e-2)
    for kernel in ("one_shot", "volterra", "kelvin_chain"):
        here = haunched_two_spans(kernel)
        for unit, reverse in ((1e-3, False), (1.0, True)):
            assert haunched_two_spans(kernel, unit, reverse) == pytest.approx(here, rel=1e-9), (kernel, unit, reverse)
