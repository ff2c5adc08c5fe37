"""Influence lines on a stiffness too ill-conditioned for one solve to vouch for: a three-span girder whose bars
beside the piers (diaphragms) are 1e4 to 1e12 times as stiff as the rest.  Every ordinate, at the load nodes and
inside the bars (the thirds the line's shape runs through), is right to the bound a direct solve of the same unit
load keeps (1e-4 of the line's peak), against an extended-precision solve of the girder's exact stiffness; or the
line is refused naming the stiff bar, as `Model.solve` names it; the same decision in N.m, kN.m and N.mm.  A
girder stiff throughout but well-conditioned keeps its exact line."""
import functools
import re
from fractions import Fraction

import numpy as np
import pytest

import test_offset_sweep as offset_sweep
import vantelorix as vx

UNITS = {"N.m": (1.0, 1.0), "kN.m": (1e3, 1.0), "N.mm": (1.0, 1e-3)}
SPANS, PER_SPAN = (20.0, 25.0, 20.0), 10
E, A, I = 2.1e11, 0.5, 2.0
BOUND = 1e-4
SPRING = 1e9  # N/m: the vertical spring of the first pier where it stands on one


def girder_geometry():
    """Node abscissae, the support node positions and the positions of the stiff bars (both sides of each
    pier)."""
    xs, supports = [0.0], [0]
    for span in SPANS:
        xs += [xs[-1] + span * (k + 1) / PER_SPAN for k in range(PER_SPAN)]
        supports.append(len(xs) - 1)
    stiff = {b for s in supports[1:-1] for b in (s - 1, s)}
    return xs, supports, stiff


def girder(factor, unit="N.m", everywhere=1.0, spring=False):
    """The girder in `unit`, its diaphragm bars `factor` times as stiff and every bar `everywhere` times; the
    first pier on a vertical spring if `spring`."""
    f, l = UNITS[unit]
    fo, le = 1.0 / f, 1.0 / l
    xs, supports, stiff = girder_geometry()
    m = vx.Model("plane")
    nodes = [m.add_node(x * le, 0.0, 0.0) for x in xs]
    sec = m.add_section(sx=A * le**2, iz=I * le**4)
    soft = m.add_material(E=E * everywhere * fo / le**2)
    hard = m.add_material(E=E * everywhere * factor * fo / le**2)
    bars = [m.add_bar(nodes[k], nodes[k + 1], sec, hard if k in stiff else soft) for k in range(len(xs) - 1)]
    m.support(nodes[supports[0]], "dx dy")
    for s in supports[1:]:
        if spring and s == supports[1]:
            m.elastic_support(nodes[s], ky=SPRING * fo / le)
        else:
            m.support(nodes[s], "dy")
    return m, nodes, bars, supports


def bar_matrix(length, e):
    """The exact plane beam stiffness of a bar along +X: axial, shear, bending."""
    ea, ei = e * Fraction(A) / length, e * Fraction(I)
    a, b, c, d = 12 * ei / length**3, 6 * ei / length**2, 4 * ei / length, 2 * ei / length
    return [[ea, 0, 0, -ea, 0, 0], [0, a, b, 0, -a, b], [0, b, c, 0, -b, d],
            [-ea, 0, 0, ea, 0, 0], [0, -a, -b, 0, a, -b], [0, b, d, 0, -b, c]]


@functools.lru_cache(maxsize=None)
def exact_girder(factor, spring=False):
    """The girder's stiffness in exact arithmetic (3 DOFs a node), its free DOFs, and a solver: long-double
    elimination refined on residuals formed exactly, until the correction is 1e-24 of the solution."""
    xs, supports, stiff = girder_geometry()
    n = 3 * len(xs)
    k = [dict() for _ in range(n)]
    mats = []
    for b in range(len(xs) - 1):
        length = Fraction(xs[b + 1]) - Fraction(xs[b])
        km = bar_matrix(length, Fraction(E) * Fraction(factor if b in stiff else 1.0))
        mats.append((length, km))
        dofs = [3 * b + j for j in range(6)]
        for r in range(6):
            for c in range(6):
                if km[r][c]:
                    k[dofs[r]][dofs[c]] = k[dofs[r]].get(dofs[c], 0) + km[r][c]
    fixed = {0, 1} | {3 * s + 1 for s in supports[1:] if not (spring and s == supports[1])}
    if spring:
        t = 3 * supports[1] + 1
        k[t][t] = k[t].get(t, 0) + Fraction(SPRING)
    free = [d for d in range(n) if d not in fixed]
    where = {d: i for i, d in enumerate(free)}
    rows = [{where[c]: v for c, v in k[d].items() if c in where} for d in free]
    m = len(free)
    lu = np.zeros((m, m), np.longdouble)
    for r, row in enumerate(rows):
        for c, v in row.items():
            lu[r, c] = np.longdouble(v.numerator) / np.longdouble(v.denominator)
    for c in range(m):  # K is positive definite: no pivoting
        lu[c + 1:, c] /= lu[c, c]
        lu[c + 1:, c + 1:] -= np.outer(lu[c + 1:, c], lu[c, c + 1:])

    def substitute(b):
        y = b.copy()
        for c in range(m):
            y[c + 1:] -= lu[c + 1:, c] * y[c]
        for c in reversed(range(m)):
            y[c] = (y[c] - lu[c, c + 1:] @ y[c + 1:]) / lu[c, c]
        return y

    def solve(load):
        """u (free DOFs, Fractions) under the load {free position: Fraction}."""
        u = [Fraction(0)] * m
        for _ in range(30):
            r = [load.get(i, 0) - sum(v * u[c] for c, v in rows[i].items()) for i in range(m)]
            step = substitute(np.array([np.longdouble(x.numerator) / np.longdouble(x.denominator) for x in r]))
            u = [u[i] + Fraction(float(step[i])) + Fraction(float(step[i] - np.longdouble(float(step[i]))))
                 for i in range(m)]
            if np.abs(step).max() <= 1e-24 * max(abs(float(x)) for x in u):
                return u
        raise AssertionError("the extended-precision refinement did not converge")

    return k, free, where, mats, solve


def point_load_on_bar(length, a):
    """The equivalent nodal loads (local plane DOFs) of a unit upward load at `a` along a bar."""
    b = length - a
    return [0, b * b * (3 * a + b) / length**3, a * b * b / length**2,
            0, a * a * (a + 3 * b) / length**3, -a * a * b / length**2]


@functools.lru_cache(maxsize=None)
def exact_line(factor, effect, spring=False):
    """The effect under a unit upward load at each node, then at a third and two thirds of each bar:
    ("reaction", support position) or ("Mz", bar position) at the bar's extremity."""
    k, free, where, mats, solve = exact_girder(factor, spring)
    xs, supports, stiff = girder_geometry()
    loads = [(q, None) for q in range(len(xs))] + [(b, t) for b in range(len(xs) - 1) for t in (1, 2)]
    out = []
    for q, third in loads:
        full = {}
        if third is None:
            full[3 * q + 1] = Fraction(1)
        else:
            length, _ = mats[q]
            for j, v in enumerate(point_load_on_bar(length, length * third / 3)):
                full[3 * q + j] = full.get(3 * q + j, 0) + v
        u = solve({where[d]: v for d, v in full.items() if d in where})
        disp = {d: u[i] for d, i in where.items()}
        if effect[0] == "reaction" and spring and effect[1] == 1:  # the spring's force
            value = -Fraction(SPRING) * disp[3 * supports[1] + 1]
        elif effect[0] == "reaction":
            t = 3 * supports[effect[1]] + 1
            value = sum(v * disp.get(c, 0) for c, v in k[t].items()) - full.get(t, 0)
        else:
            b = effect[1]
            _, km = mats[b]
            d = [disp.get(3 * b + j, 0) for j in range(6)]
            value = sum(km[5][j] * d[j] for j in range(6))
            if third is not None and q == b:  # the loaded bar clamped under its own load
                value -= full.get(3 * b + 5, 0)
        out.append(float(value))
    n = len(xs)
    return np.array(out[:n]), np.array(out[n:]).reshape(-1, 2)


def read_line(factor, unit, effect, spring=False):
    """The module's line per unit load, in m: its values at the load nodes and at each bar's thirds, or the
    refusal."""
    _, l = UNITS[unit]
    m, nodes, bars, supports = girder(factor, unit, spring=spring)
    if effect[0] == "reaction":
        args, scale = dict(node=nodes[supports[effect[1]]], comp=1), 1.0
    else:
        args, scale = dict(bar=bars[effect[1]], xi=1.0, force_comp="Mz"), l
    try:
        line = m.influence_line(effect[0] if effect[0] == "reaction" else "bar_force", nodes, load_comp=1, **args)
    except ValueError as e:
        return str(e)
    xs, _, _ = girder_geometry()
    at_nodes = np.array([line.il_at(x / l) for x in xs]) * scale
    thirds = np.array([[line.il_at((xs[b] + (xs[b + 1] - xs[b]) * t / 3) / l) for t in (1, 2)]
                       for b in range(len(xs) - 1)]) * scale
    return at_nodes, thirds


@pytest.mark.parametrize("effect", [("reaction", 1), ("reaction", 2), ("Mz", 9), ("Mz", 14)])
@pytest.mark.parametrize("factor", [1e4, 1e6, 1e8, 1e10, 1e12])
def test_a_line_beside_stiff_bars_is_right_or_refused_in_every_unit(factor, effect):
    """Reactions of the two piers, the moment at the first pier's face (a stiff bar's end) and at mid-span 2:
    accepted, within 1e-4 of the peak at every node and third, in every unit; refused, in every unit, naming a
    diaphragm bar and its contrast, as the solve of a case that loads the same girder is."""
    want_nodes, want_thirds = exact_line(factor, effect)
    peak = np.abs(want_nodes).max()
    outcomes = {unit: read_line(factor, unit, effect) for unit in UNITS}
    refused = [isinstance(o, str) for o in outcomes.values()]
    assert len(set(refused)) == 1, outcomes
    _, _, stiff = girder_geometry()
    if refused[0]:
        assert factor >= 1e8
        for text in outcomes.values():
            assert text.startswith("influence line failed: "), text
            assert any(f"bar {b + 1} is " in text for b in stiff) and " times as stiff as bar " in text, text
        return
    assert factor <= 1e10
    for got_nodes, got_thirds in outcomes.values():
        assert np.abs(got_nodes - want_nodes).max() <= BOUND * peak
        assert np.abs(got_thirds - want_thirds).max() <= BOUND * peak


def test_the_solve_refuses_where_the_line_is_refused():
    """At 1e12 the line is refused on a unit load's solve, as Model.solve refuses a unit load beside a pier."""
    m, nodes, bars, supports = girder(1e12)
    with pytest.raises(ValueError, match="influence line failed: the unit load .* times as stiff as bar"):
        m.influence_line("reaction", nodes, load_comp=1, node=nodes[supports[1]], comp=1)
    m.load_case().nodal_force(nodes[1], fy=1.0)
    with pytest.raises(ValueError, match="analysis failed: load case 1: .* times as stiff as bar"):
        m.solve()


@pytest.mark.parametrize("unit", list(UNITS))
def test_a_girder_stiff_throughout_keeps_its_exact_line(unit):
    """Every bar 1e8 times as stiff: the condition is the plain girder's, and so is the line, within 1e-10 of
    the exact one at the nodes and thirds (the one solve's shape inside the bars), in every unit."""
    _, l = UNITS[unit]
    m, nodes, bars, supports = girder(1.0, unit, everywhere=1e8)
    line = m.influence_line("bar_force", nodes, load_comp=1, bar=bars[14], xi=1.0, force_comp="Mz")
    xs, _, _ = girder_geometry()
    want_nodes, want_thirds = exact_line(1.0, ("Mz", 14))
    got_nodes = np.array([line.il_at(x / l) for x in xs]) * l
    got_thirds = np.array([[line.il_at((xs[b] + (xs[b + 1] - xs[b]) * t / 3) / l) for t in (1, 2)]
                           for b in range(len(xs) - 1)]) * l
    peak = np.abs(want_nodes).max()
    assert np.abs(got_nodes - want_nodes).max() <= 1e-10 * peak
    assert np.abs(got_thirds - want_thirds).max() <= 1e-10 * peak


@pytest.mark.parametrize("effect", [("reaction", 1), ("Mz", 9), ("reaction", 2)])
@pytest.mark.parametrize("factor", [1e6, 1e7, 1e8])
def test_a_line_beside_stiff_bars_on_a_spring_pier_is_answered_and_right(factor, effect):
    """The first pier on a spring of 1e9 N/m, where Model.solve answers every unit load: the spring's force, the
    moment at the pier's face and the next pier's reaction are answered in every unit, within 1e-4 of the peak
    at every node and third.  (Read against the unit loads' own solves, whose displacements are right for their
    forces but not to the digits the stiff bars' coefficients read from them, these lines were refused as
    uncertain by 10 % to 34 % at 1e6.)"""
    want_nodes, want_thirds = exact_line(factor, effect, spring=True)
    peak = np.abs(want_nodes).max()
    for unit in UNITS:
        got = read_line(factor, unit, effect, spring=True)
        assert not isinstance(got, str), got
        got_nodes, got_thirds = got
        assert np.abs(got_nodes - want_nodes).max() <= BOUND * peak
        assert np.abs(got_thirds - want_thirds).max() <= BOUND * peak


@pytest.mark.parametrize("end", [(0, 0.0), (-1, 1.0)], ids=["first pin", "last pin"])
@pytest.mark.parametrize("factor", [1e4, 1e6, 1e8, 1e10, 1e12])
def test_a_line_held_at_zero_by_statics_is_answered_or_refused_with_a_sane_share(factor, end):
    """The moment at a pinned end is zero under every load: its ordinates are rounding.  Judged against its own
    largest ordinate, 1e-43 against a rounding of 1e-15, the line was refused "uncertain by 1.5e40 of the
    largest ordinate" at 1e6 and 1e8 (a different figure in each unit).  Now answered wherever Model.solve answers
    the unit loads, equal to those solves within 1e-6 of the peak of the moment at mid-span 2; refused, in every
    unit, only where they are, with a share the size of theirs, naming the stiff bar."""
    bar, xi = end
    decisions = set()
    for unit in UNITS:
        m, nodes, bars, supports = girder(factor, unit)
        for n in nodes:
            m.load_case().nodal_force(n, fy=1.0)
        try:
            r = m.solve()
        except ValueError:
            r = None
        try:
            line = m.influence_line("bar_force", nodes, load_comp=1, bar=bars[bar], xi=xi, force_comp="Mz")
        except ValueError as e:
            decisions.add("refused")
            assert r is None, str(e)
            share = float(re.search(r"uncertain by (\S+) of the largest", str(e)).group(1))
            assert 1e-4 < share < 0.1, str(e)
            assert re.search(r"bar \d+ is \S+ times as stiff as bar", str(e)), str(e)
            continue
        decisions.add("answered")
        assert r is not None
        values = np.asarray(line.values)
        got = np.delete(values, line.section_points)
        want = np.array([r.bar_force_at(bars[bar], "Mz", xi, k) for k in range(len(nodes))])
        peak = max(abs(r.bar_force_at(bars[14], "Mz", 1.0, k)) for k in range(len(nodes)))
        assert np.abs(got - want).max() <= 1e-6 * peak
    assert decisions == ({"answered"} if factor <= 1e8 else {"refused"}), decisions


def test_every_line_of_offsets_drawn_as_stiff_bars_is_answered_and_equals_direct_solves():
    """The offset sweep's frame with each rigid offset drawn as a bar 1e6 times as stiff (a pinned end, bars
    rolled, hung below, drawn backwards), the load nodes run along the chain of bars: every force and moment of
    every flexible bar at both ends and mid-length, under unit loads along X, Y and Z, equals Model.solve of
    those unit loads within 1e-6 of the largest ordinate of its kind.  The moments at the pinned end were
    refused "uncertain by 4.58e27 of the largest ordinate"."""
    f = offset_sweep.Frame("spatiale", True)
    m = f.model
    # The five nodes and the ends of the stiff bars (ids as the frame makes them), in order along the chain.
    chain = [1, 6, 2, 7, 8, 3, 10, 9, 4, 11, 12, 5]
    for comp in "xyz":
        for n in chain:
            m.load_case().nodal_force(n, **{"f" + comp: 1.0})
    r = m.solve()
    errors, peaks = [], {}
    for bar in f.flex:
        for comp in ("N", "Ty", "Tz", "Mx", "My", "Mz"):
            for xi in (0.0, 0.5, 1.0):
                for lc in range(3):
                    line = m.influence_line("bar_force", chain, lc, bar=bar, xi=xi, force_comp=comp)
                    got = np.delete(np.asarray(line.values), line.section_points)
                    want = np.array([r.bar_force_at(bar, comp, xi, lc * len(chain) + k) for k in range(len(chain))])
                    kind = comp[0] == "M"
                    peaks[kind] = max(peaks.get(kind, 0.0), np.abs(want).max())
                    errors.append((kind, np.abs(got - want).max(), (bar, comp, xi, lc)))
    for kind, err, where in errors:
        assert err <= 1e-6 * peaks[kind], (where, err)
