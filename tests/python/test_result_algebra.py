"""Combinations, envelopes and typed envelopes with concomitant values on a
two-span continuous beam, checked against direct solves and against the
governing cases picked by hand."""
import gc
import math

import numpy as np
import pytest

import vantelorix as v
import members
from worker_runs import stdout_by_worker_count

DOFS = ["dx", "dy", "dz", "rx", "ry", "rz"]
Q = -10e3  # N/m along Y


def notes(exc_info):
    return getattr(exc_info.value, "__notes__", [])


def beam(cases):
    """Plane beam, nodes 1..5 at x = 0, 2, .., 8, supports at 1, 3, 5; `cases`
    lists per case the (kind, target, value) loads."""
    m, nodes, bars, _, _ = members.beam(8.0, 4, dict(E=2.1e11), dict(sx=0.01, ix=1e-5, iy=1e-5, iz=2e-5), (0, 2, 4),
                                        "plane")
    for loads in cases:
        lc = m.load_case()
        for kind, target, value in loads:
            if kind == "udl":
                lc.bar_uniform(target, wy=value)
            else:
                lc.nodal_force(target, fy=value)
    return m, nodes, bars


SPAN1 = [("udl", 1, Q), ("udl", 2, Q)]
SPAN2 = [("udl", 3, Q), ("udl", 4, Q)]
POINT = [("node", 4, -25e3)]


@pytest.fixture(scope="module")
def solved():
    m, nodes, bars = beam([SPAN1, SPAN2, POINT])
    return m.solve(), nodes, bars


def scaled(loads, f):
    return [(k, t, f * x) for k, t, x in loads]


def readings(r, nodes, bars, case=0):
    out = [r.node_disp(n, d, case) for n in nodes for d in ("dx", "dy", "rz")]
    out += [r.reaction(n, d, case) for n in nodes for d in ("dx", "dy", "rz")]
    out += [r.bar_force_at(b, c, xi, case) for b in bars for c in ("N", "Ty", "Mz") for xi in (0.0, 0.3, 1.0)]
    return np.array(out)


def test_combination_equals_a_direct_solve_of_the_combined_loads(solved):
    r, nodes, bars = solved
    c = r.combine([(0, 1.35), (2, 1.5), (1, -0.4)])
    direct, _, _ = beam([scaled(SPAN1, 1.35) + scaled(POINT, 1.5) + scaled(SPAN2, -0.4)])
    want = readings(direct.solve(), nodes, bars)
    got = readings(c, nodes, bars)
    np.testing.assert_allclose(got, want, rtol=0, atol=1e-9 * np.abs(want).max())
    # exactly the weighted sum of the stored values
    for n in nodes:
        assert c.node_disp(n, "dy") == 0.0 + 1.35 * r.node_disp(n, "dy", 0) + 1.5 * r.node_disp(n, "dy", 2) \
            + -0.4 * r.node_disp(n, "dy", 1)
    with pytest.raises(ValueError):
        c.node_disp(1, "dy", 1)  # the combination is the only case


def test_envelope_is_the_componentwise_min_and_max(solved):
    r, nodes, bars = solved
    combos = [[(0, 1.0)], [(1, 1.0)], [(0, 1.0), (1, 1.0), (2, 1.0)]]
    e = r.envelope(combos)
    states = [readings(r.combine(c), nodes, []) for c in combos]
    np.testing.assert_array_equal(readings(e, nodes, [], 0), np.min(states, axis=0))
    np.testing.assert_array_equal(readings(e, nodes, [], 1), np.max(states, axis=0))
    # a bar end force read through the sign-changing accessor is bracketed by the two cases
    for b in bars:
        vals = [e.bar_force_at(b, "Mz", 0.0, k) for k in (0, 1)]
        each = [r.combine(c).bar_force_at(b, "Mz", 0.0) for c in combos]
        assert min(vals) == min(each) and max(vals) == max(each)
    # case 0 is the minimum and case 1 the maximum at both ends, the origin included, in every component
    for b in bars:
        for comp in ("N", "Ty", "Mz"):
            for xi in (0.0, 1.0):
                each = [r.combine(c).bar_force_at(b, comp, xi) for c in combos]
                assert [e.bar_force_at(b, comp, xi, k) for k in (0, 1)] == [min(each), max(each)], (b, comp, xi)


def test_node_envelope_keeps_the_governing_case_concomitants(solved):
    r, nodes, bars = solved
    env = v.Envelope(1, "ENV", [("case", 1, 1.0, 9.0), ("CASE", 2, 1.0, 0.0), ("case", 3, 1.0, 0.0)], "depla:dy")
    ne = r.eval_node_envelope(env)
    assert ne.node_ids() == nodes
    # mid-span 1 (node 2): span-1 load gives the largest sag, span-2 load the largest lift
    lo, hi = ne.at(2)
    assert lo == [r.node_disp(2, d, 0) for d in DOFS]
    assert hi == [r.node_disp(2, d, 1) for d in DOFS]
    # mid-span 2 (node 4): the point load governs the sag, span-1 load the lift
    lo, hi = ne.at(4)
    assert lo == [r.node_disp(4, d, 2) for d in DOFS]
    assert hi == [r.node_disp(4, d, 0) for d in DOFS]
    assert ne.at(4) == ne.at(4) and ne.at(4)[0] is not ne.at(4)[0]

    # reactions at the interior support: the sum of all positive contributions
    comb = v.Envelope(2, "comb", [("case", 1, 1.0, 1.35), ("case", 2, 1.0, 1.35), ("case", 3, 0.0, 1.5)],
                      "reaction:1")
    lo, hi = r.eval_node_envelope(comb).at(3)
    assert hi[1] == pytest.approx(1.35 * r.reaction(3, "dy", 0) + 1.35 * r.reaction(3, "dy", 1)
                                  + 1.5 * r.reaction(3, "dy", 2), rel=1e-14)
    assert lo[1] == pytest.approx(r.reaction(3, "dy", 0) + r.reaction(3, "dy", 1), rel=1e-14)


def test_effort_envelope_each_end_has_its_own_extremes(solved):
    r, nodes, bars = solved
    env = v.Envelope(3, "env", [("case", 1, 1.0, 0.0), ("case", 2, 1.0, 0.0), ("case", 3, 1.0, 0.0)], "effort:MZ")
    ee = r.eval_effort_envelope(env)
    assert ee.bar_ids() == bars
    comps = ["N", "Ty", "Tz", "Mx", "My", "Mz"]

    def forces(case, bar, xi):
        return [r.bar_force_at(bar, c, xi, case) for c in comps]

    # bar 2 runs from mid-span 1 to the interior support
    (min_or, min_ex), (max_or, max_ex) = ee.at(2)
    assert max_or == forces(0, 2, 0.0)  # sagging at mid-span 1: span-1 load (+15 kNm)
    assert min_or == forces(1, 2, 0.0)  # hogging there: span-2 load (-5 kNm)
    # at the interior support, -qL^2/16 = -10 kNm for either span load (the first
    # wins a tie, here broken by rounding) and -3PL/32 = -9.375 kNm for the point load
    assert min_ex == forces(0, 2, 1.0)
    assert max_ex == forces(2, 2, 1.0)
    assert min_ex[5] == pytest.approx(-10e3) and max_ex[5] == pytest.approx(-9375.0)


def continuous_girder(option):
    """A steel box girder continuous over 2 x 20 m in four bars, the last drawn
    from its extremity back, on a concrete pier 8 m high (spatial frame: the
    girder held to the pier head by rigid offsets of 0.5 m either side) or on a
    support (plane: a hinge after the pier; grillage: a released end); load
    cases of each span, a point load with a side load and a torque, and a
    settlement of the far abutment."""
    m = v.Model(option)
    steel, concrete = m.add_material(2.1e11, nu=0.3), m.add_material(3.5e10, nu=0.2)
    box = m.add_section(sx=0.12, ix=0.08, iy=0.6, iz=0.25, sy=0.05, sz=0.06)
    n = [m.add_node(x, 0.0, 0.0) for x in (0.0, 10.0, 20.0, 30.0, 40.0)]
    spatial = option == "spatiale"
    release = {"plane": {"rz_or": True}, "grill": {"ry_or": True}, "spatiale": {}}[option]
    bars = [m.add_bar(n[0], n[1], box, steel),
            m.add_bar(n[1], n[2], box, steel, ecc_ex=(-0.5, 0.0, 0.0) if spatial else None),
            m.add_bar(n[2], n[3], box, steel, ecc_or=(0.5, 0.0, 0.0) if spatial else None, **release),
            m.add_bar(n[4], n[3], box, steel)]
    up = "dz" if option == "grill" else "dy"
    if spatial:
        foot = m.add_node(20.0, -8.0, 0.0)
        bars.append(m.add_bar(foot, n[2], m.add_section(sx=4.0, ix=2.0, iy=1.3, iz=1.3), concrete))
        m.support(foot, "dx dy dz rx ry rz")
        m.support(n[0], "dy dz rx")
        m.support(n[4], "dx dy dz")
    else:
        m.support(n[0], "dz rx" if option == "grill" else "dx dy")
        for k in (2, 4):
            m.support(n[k], up)
    w = "wz" if option == "grill" else "wy"
    for span in (bars[:2], bars[2:4]):
        lc = m.load_case()
        for b in span:
            lc.bar_uniform(b, **{w: -30e3})
    lc = m.load_case()
    lc.bar_concentrated(bars[1], 0.3, **{"f" + up[1]: -2e5})
    if spatial:
        lc.bar_uniform(bars[0], wz=5e3)
        lc.nodal_force(n[3], fx=1e5, mx=3e5)
    m.load_case().support_disp(n[4], **{up: -0.01})
    return m, bars


@pytest.mark.parametrize("option", ["plane", "grill", "spatiale"])
def test_an_envelope_reads_the_least_force_from_case_0_at_both_ends_of_every_bar(option):
    """Every component at both ends of every bar, against each combination
    formed and read on its own: case 0 the least, case 1 the greatest, hinges,
    offsets and a bar drawn backwards included; the RESU tables read the same."""
    m, bars = continuous_girder(option)
    r = m.solve()
    combos = [[(0, 1.35), (1, 1.35)], [(0, 1.0), (2, 1.5)], [(1, 1.35), (2, 1.5), (3, 1.0)], [(3, 1.0)]]
    e = r.envelope(combos)
    each = [r.combine(c) for c in combos]
    comps = ["N", "Ty", "Tz", "Mx", "My", "Mz"]
    for end, xi in (("origin", 0.0), ("extremity", 1.0)):
        tables = [dict(e.table("contr", case=k, end=end).rows()) for k in (0, 1)]
        for b in bars:
            for j, comp in enumerate(comps):
                values = [c.bar_force_at(b, comp, xi) for c in each]
                got = [e.bar_force_at(b, comp, xi, k) for k in (0, 1)]
                assert got == [min(values), max(values)], (b, comp, end)
                for k in (0, 1):
                    assert tables[k][f"bar {b}"][j] == pytest.approx(got[k], rel=1e-12, abs=1e-9), (b, comp, end, k)


def test_combining_an_envelope_is_refused(solved):
    r, _, _ = solved
    e = r.envelope([[(0, 1.0)], [(1, 1.0)]])
    for k in (0, 1):
        with pytest.raises(ValueError) as err:
            e.combine([(k, 1.0)])
        assert str(err.value) == (
            f"combine: case {k} is the minimum or maximum of an envelope, which is not superposable: a combination "
            "sums states linearly, and the extremes of an envelope come from different states \u2014 combine the "
            "cases first, then envelope the combinations")
    with pytest.raises(ValueError, match="^combine: a case index is out of range$"):
        e.combine([(0, 1.0), (2, 1.0)])  # an index out of range is named before a non-superposable case
    # Its minimum and maximum both hold case id -1: a typed envelope cannot tell which one is meant.
    with pytest.raises(ValueError) as err:
        e.eval_node_envelope(v.Envelope(1, "env", [("case", -1, 1.0, 0.0)], "depla:dy"))
    assert str(err.value) == (
        "node envelope evaluation failed: case id -1 is held by 2 cases of these results: the envelope cannot tell "
        "which one is meant (read each state by its case index with node_disp, reaction or bar_force_at)")


def staged(stages):
    """The beam cast in `stages` (1 or 3) stages: span 1, span 2, then the pier struck."""
    m, nodes, bars = beam([])
    s = [v.Stage() for _ in range(3)]
    s[0].activate_bars(bars[:2])
    s[0].activate_supports([nodes[0], nodes[2]])
    s[1].activate_bars(bars[2:])
    s[1].activate_supports([nodes[4]])
    for stage, part in ((s[0], bars[:2]), (s[1], bars[2:])):
        for b in part:
            stage.bar_uniform(b, wy=Q)
    s[2].deactivate_supports([nodes[2]])
    return m.solve_staged_construction(s[:stages])


def test_stage_states_are_read_one_by_one():
    """Each stage's state holds the whole history up to it: it is neither
    summed with another nor taken for another by a shared case id."""
    r = staged(3)
    with pytest.raises(ValueError) as err:
        r.combine([(2, 1.0), (0, -1.0)])
    assert str(err.value) == (
        "combine: case 2 is a non-superposable state (a nonlinear or staged state, or a ledger of one), which cannot "
        "be linearly summed: each such state holds the whole history that led to it \u2014 read each state as it is "
        "by its case index, envelope the etat states of a phasing run with Phasage.envelope, which takes them as "
        "they are, and apply a further load to a staged state as one more stage or timeline increment")
    for call, who in ((r.eval_node_envelope, "node"), (r.eval_effort_envelope, "effort")):
        with pytest.raises(ValueError) as err:
            call(v.Envelope(1, "env", [("case", -1, 1.0, 0.0)], "depla:dy" if who == "node" else "effort:mz"))
        assert str(err.value) == (
            f"{who} envelope evaluation failed: case id -1 is held by 3 cases of these results: the envelope cannot "
            "tell which one is meant (read each state by its case index with node_disp, reaction or bar_force_at)")
    # A state alone under its id is an admissible ENV source, as it is (factor 1.0) only.
    one = staged(1)
    env = one.eval_node_envelope(v.Envelope(1, "env", [("case", -1, 1.0, 0.0)], "depla:dy"))
    assert env.node_ids() == [1, 2, 3, 4, 5]
    with pytest.raises(ValueError, match="^node envelope evaluation failed \\(a referenced case id is absent"):
        one.eval_node_envelope(v.Envelope(1, "env", [("case", -1, 1.1, 0.0)], "depla:dy"))


COMBINE = "combine: a case index is out of range"
EMPTY = "combine: no terms given (a combination needs at least one (case index, coefficient) pair)"
NODE_ENV = ("node envelope evaluation failed (a referenced case id is absent or the privileged component is "
            "not a displacement/reaction)")
EFFORT_ENV = ("effort envelope evaluation failed (a referenced case id is absent or the privileged component is "
              "not an effort)")


@pytest.mark.parametrize("call, text", [
    (lambda r: r.combine([(0, 1.0), (3, 1.0)]), COMBINE),
    (lambda r: r.combine([]), EMPTY),
    (lambda r: r.envelope([]), "envelope: no combinations given"),
    (lambda r: r.envelope([[]]), "envelope: combination 0 has no term"),
    (lambda r: r.envelope([[(0, 1.0)], [(7, 1.0)]]), "envelope: combination 1: a case index is out of range"),
    (lambda r: r.eval_node_envelope(v.Envelope(1, "env", [("case", 4, 1.0, 1.0)], "depla:dy")), NODE_ENV),
    (lambda r: r.eval_node_envelope(v.Envelope(1, "env", [("case", 1, 1.0, 1.0)], "effort:N")), NODE_ENV),
    (lambda r: r.eval_node_envelope(v.Envelope(1, "env", [("case", 1, 1.0, 1.0)])), NODE_ENV),
    (lambda r: r.eval_node_envelope(v.Envelope(1, "env", [], "depla:dy")), NODE_ENV),
    (lambda r: r.eval_node_envelope(v.Envelope(1, "env", [("comb", 1, 1.0, 1.0)], "depla:dy")), NODE_ENV),
    (lambda r: r.eval_effort_envelope(v.Envelope(1, "comb", [("case", 1, 1.0, 1.0)], "depla:dy")), EFFORT_ENV),
    (lambda r: r.eval_effort_envelope(v.Envelope(1, "env", [("env", 1, 1.0, 1.0)], "effort:my")), EFFORT_ENV),
])
def test_refusal_texts(solved, call, text):
    r, _, _ = solved
    with pytest.raises(ValueError) as e:
        call(r)
    assert str(e.value) == text


def test_results_without_cases_refuse_combinations():
    m, _, _ = beam([])
    r = m.solve()
    with pytest.raises(ValueError, match="^combine: a case index is out of range$"):
        r.combine([(0, 1.0)])
    with pytest.raises(ValueError) as e:
        r.combine([])
    assert str(e.value) == EMPTY
    with pytest.raises(ValueError):
        r.envelope([[]])


@pytest.mark.parametrize("kind, terms, priv, text", [
    ("envelope", [], None, "unknown envelope kind 'envelope' (use 'env' or 'comb')"),
    (" env", [], None, "unknown envelope kind ' env' (use 'env' or 'comb')"),
    ("BAD", [("load", 1, 1.0, 1.0)], None, "unknown envelope kind 'bad' (use 'env' or 'comb')"),
    ("env", [("case", 1, 1, 1), ("Cases", 1, 1.0, 1.0)], None,
     "unknown result-ref kind 'cases' (case/comb/env/etat/phasage/spectre/historique)"),
    ("env", [("phase", 1, 1.0, 1.0)], None,
     "unknown result-ref kind 'phase' (case/comb/env/etat/phasage/spectre/historique)"),
    ("env", [], "reaction", "privileged must be 'effort:<comp>'/'depla:<dof>'/'reaction:<dof>'"),
    ("env", [], "Force:N", "unknown privileged kind 'force'"),
    ("env", [], "effort:Nx", "unknown component 'nx'"),
    ("env", [], "depla:7", "unknown DOF '7'"),
    ("env", [], "depla:-1", "unknown DOF '-1'"),
    ("env", [], "depla: dx", "unknown DOF ' dx'"),
    ("env", [], "depla:+", "unknown DOF '+'"),
    ("env", [], "reaction:", "unknown DOF ''"),
    ("env", [], "depla:1:2", "unknown DOF '1:2'"),
])
def test_envelope_declaration_errors(kind, terms, priv, text):
    with pytest.raises(ValueError) as e:
        v.Envelope(1, kind, terms, priv)
    assert str(e.value) == text


@pytest.mark.parametrize("priv", ["Effort:mz", "depla:3", "depla:+3", "depla:rx", "DEPLA:03", "reaction:DZ", None])
def test_envelope_declarations_accepted(priv):
    e = v.Envelope(7, "Comb", [("Historique", 2, 0, 1), ("etat", 1, 2.5, -3.0)], priv, name="x")
    assert e.id == 7


def test_declaration_conversion_errors():
    with pytest.raises(ValueError) as e:
        v.Envelope(1, "env", [("case", 1, 1.0)])
    assert str(e.value) == "expected tuple of length 4, but got tuple of length 3"
    assert notes(e) == ["while processing 'terms'"]
    with pytest.raises(ValueError) as e:
        v.Combination(1, [("case", 1, 1.0, 2.0)])
    assert str(e.value) == "expected tuple of length 3, but got tuple of length 4"
    with pytest.raises(TypeError) as e:
        v.Combination(1, "case")
    assert notes(e) == ["while processing 'terms'"]
    with pytest.raises(TypeError):
        v.Envelope(1, "env", [["case", 1, 1.0, 1.0]])
    with pytest.raises(ValueError, match="unknown result-ref kind 'load'"):
        v.Combination(5, [("comb", 4, 1.35), ("load", 1, 1.5)])
    c = v.Combination(5, [("comb", 4, 1.35), ("case", 1, 1.5)])
    assert c.id == 5
    with pytest.raises(AttributeError):
        c.id = 6
    assert v.Envelope.id.__doc__ is None and v.Combination.id.__doc__ is None


def test_envelope_result_lookups(solved):
    r, _, _ = solved
    ne = r.eval_node_envelope(v.Envelope(1, "env", [("case", 1, 1.0, 1.0)], "depla:dy"))
    with pytest.raises(ValueError, match=r"^node 9 not in envelope$"):
        ne.at(9)
    ee = r.eval_effort_envelope(v.Envelope(1, "env", [("case", 1, 1.0, 1.0)], "effort:ty"))
    with pytest.raises(ValueError, match=r"^bar -2 not in envelope$"):
        ee.at(-2)
    with pytest.raises(OverflowError) as e:
        ee.at(2 ** 63)
    assert notes(e) == ["while processing 'bar_id'"]
    with pytest.raises(TypeError) as e:
        r.eval_node_envelope(v.Combination(1, []))
    assert notes(e) == ["while processing 'env'"]
    # a single source at factor 1: min and max are that source
    (a, b), (c, d) = ee.at(3)
    assert (a, b) == (c, d)
    for cls in (v.NodeEnvelope, v.EffortEnvelope):
        with pytest.raises(TypeError):
            cls()


SCRIPT = """
import vantelorix as v
from test_result_algebra import beam, SPAN1, SPAN2, POINT
m, nodes, bars = beam([SPAN1, SPAN2, POINT] * 4)
r = m.solve()
terms = [("case", k, 0.9 + 0.05 * k, 1.1 + 0.1 * k) for k in range(1, 13)]
out = []
for kind in ("env", "comb"):
    ne = r.eval_node_envelope(v.Envelope(1, kind, terms, "depla:rz"))
    ee = r.eval_effort_envelope(v.Envelope(2, kind, terms, "effort:Ty"))
    out += [ne.at(n) for n in nodes] + [ee.at(b) for b in bars]
print(repr(out))
"""


def test_typed_envelopes_do_not_depend_on_the_worker_count():
    texts = stdout_by_worker_count(SCRIPT, (1, 3, 8))
    assert texts[0] == texts[1] == texts[2] and len(texts[0]) > 100


@pytest.mark.parametrize("call, exc, text, note", [
    (lambda r: r.combine([[0, 1.0]]), TypeError, None, "terms"),
    (lambda r: r.combine("01"), TypeError, None, "terms"),
    (lambda r: r.combine([(-1, 1.0)]), ValueError, "a case index must be >= 0 (got -1)", "terms"),
    (lambda r: r.envelope([[(0, 1.0)], [(-3, 1.0)]]), ValueError, "a case index must be >= 0 (got -3)", "combos"),
    (lambda r: r.bar_force_at(1, "N", 0.5, -1), ValueError, "a case index must be >= 0 (got -1)", "case"),
    (lambda r: r.combine([(0, 1.0, 2.0)]), ValueError, "expected tuple of length 2, but got tuple of length 3", "terms"),
    (lambda r: r.combine(None), TypeError, None, "terms"),
    (lambda r: r.envelope([[[0, 1.0]]]), TypeError, None, "combos"),
    (lambda r: r.envelope("0"), TypeError, None, "combos"),
    (lambda r: r.eval_effort_envelope(None), TypeError, None, "env"),
])
def test_result_algebra_argument_refusals(solved, call, exc, text, note):
    r, _, _ = solved
    with pytest.raises(exc) as e:
        call(r)
    if text is not None:
        assert str(e.value) == text
    assert notes(e) == [f"while processing '{note}'"]


def test_an_envelope_cannot_be_enveloped_again(solved):
    r, _, _ = solved
    e = r.envelope([[(0, 1.0)], [(1, 1.0)]])
    with pytest.raises(ValueError) as exc:
        e.envelope([[(1, 1.0)]])
    assert str(exc.value) == (
        "envelope: combination 0: case 1 is the minimum or maximum of an envelope, which is not superposable: a "
        "combination sums states linearly, and the extremes of an envelope come from different states \u2014 "
        "combine the cases first, then envelope the combinations")
    twice = r.combine([(0, 2.0)])
    assert all(twice.node_disp(n, "dy") == 2.0 * r.node_disp(n, "dy", 0) for n in range(1, 6))


NOT_FINITE = {"nan": float("nan"), "inf": float("inf"), "-inf": -float("inf")}


@pytest.mark.parametrize("word", NOT_FINITE)
@pytest.mark.parametrize("call, text", [
    (lambda r, f: r.combine([(0, 1.0), (1, f)]), "combine: term 1 (case 1): factor = {} is not finite"),
    (lambda r, f: r.envelope([[(0, 1.0)], [(1, 1.5), (2, f)]]),
     "envelope: combination 1: term 1 (case 2): factor = {} is not finite"),
    (lambda r, f: v.Envelope(1, "comb", [("case", 1, 1.0, 1.35), ("case", 2, f, 1.5)], "depla:dy"),
     "Envelope: term 1 (case 2): cfmin = {} is not finite"),
    (lambda r, f: v.Envelope(1, "env", [("case", 1, 1.0, f)], "effort:N"),
     "Envelope: term 0 (case 1): cfmax = {} is not finite"),
    (lambda r, f: v.Combination(4, [("case", 1, 1.0), ("comb", 3, f)]),
     "Combination: term 1 (comb 3): coef = {} is not finite"),
])
def test_factors_that_are_not_finite_are_refused_by_name(solved, word, call, text):
    """A NaN factor would make its combination NaN, which an envelope passes over as if it were not there."""
    r, _, _ = solved
    with pytest.raises(ValueError) as e:
        call(r, NOT_FINITE[word])
    assert str(e.value) == text.format({"nan": "NaN"}.get(word, word))


@pytest.mark.parametrize("coef", ["1E999", "-1E308*10", "0/0"])
def test_a_legacy_deck_envelope_coefficient_that_is_not_finite_is_refused(tmp_path, coef):
    """The deck reader names the ENV and its term instead of passing the definition over."""
    deck = """NOEUD 1 0 0
NOEUD 2 4 0
BARRE 1 1 2
CARA TOUT SX 0.02 IZ 8E-5
CONS TOUT E 2.1E11 NU 0.3
APPUI 1 DX DY RZ
CHARG 1
NOEUD 2 FY -1000
FIN
ENV 2 COMB 'ULS'
CHARG 1 1 1.35
CHARG 1 0 {}
FIN
""".format(coef)
    path = tmp_path / "deck.dat"
    path.write_text(deck)
    with pytest.raises(ValueError) as e:
        v.import_rk5_file(str(path))
    assert str(e.value).endswith("malformed env: ENV 2 term 1: a CHARG coefficient is not finite")


OVER = "the combination overflows at {}: its factors bring values beyond the range of double-precision numbers " \
       "(give the factors or the loads in other units)"


@pytest.mark.parametrize("call, text", [
    # One factor: the reactions of 1e4 N leave the range, the displacements of some 1e-3 m stay within it.
    (lambda r: r.combine([(0, 1e305)]), "combine: " + OVER.format("the reaction dy at node 1 (inf)")),
    # Two: inf - inf.
    (lambda r: r.combine([(0, 1e305), (1, -1e305)]), "combine: " + OVER.format("the reaction dy at node 1 (inf)")),
    (lambda r: r.combine([(0, 1e305), (0, 1e305)]), "combine: " + OVER.format("the reaction dy at node 1 (inf)")),
    # The point load of span 2 holds node 1 down: its reaction there is negative.
    (lambda r: r.envelope([[(0, 1.0)], [(2, 1e306)]]),
     "envelope: combination 1: " + OVER.format("the reaction dy at node 1 (-inf)")),
    (lambda r: r.envelope([[(1, -1e306)], [(0, 1.0)]]),
     "envelope: combination 0: " + OVER.format("the reaction dy at node 1 (inf)")),
    # Typed envelopes name the case by id (1, 2, 3) and an ENV COMB takes every corner of its factors.
    (lambda r: r.eval_node_envelope(v.Envelope(1, "comb", [("case", 2, 1.0, 1e307), ("case", 3, 1.0, 1e307)],
                                               "reaction:dy")),
     "node envelope: " + OVER.format("node 1, min dy (-inf)")),
    (lambda r: r.eval_effort_envelope(v.Envelope(1, "comb", [("case", 1, 1.0, 1e305), ("case", 3, 1.0, 1e305)],
                                                 "effort:mz")),
     "effort envelope: " + OVER.format("bar 1, min at the origin Ty (NaN)")),
])
def test_combinations_that_overflow_are_refused_by_name(solved, call, text):
    """Finite factors whose products leave the range of numbers give inf or NaN: refused, naming the first
    place, instead of surfacing only when written."""
    r, _, _ = solved
    with pytest.raises(ValueError) as e:
        call(r)
    assert str(e.value) == text
    # The same factors within range are answered.
    assert r.combine([(0, 1e300), (1, 1e300)]).reaction(1, "dy") == pytest.approx(
        1e300 * (r.reaction(1, "dy", 0) + r.reaction(1, "dy", 1)), rel=1e-12)


def test_a_value_read_along_a_bar_that_overflows_is_refused_by_name():
    """Every stored value of the combination is finite (reactions of 5e305 N, end rotations), so it is formed;
    a value read inside the bar can still leave the range of numbers (the mid-span moment 2.5e308 N.m), or only
    its reading can (the deflection, 1.55e300 m, read through L^4 / EI): named, not handed out as an infinity.
    A weight that is not finite is the caller's, and its NaN is carried."""
    m, (a, _), (bar,), _, _ = members.beam(100.0, 1, dict(E=2.1e11), dict(sx=0.05, iz=0.04), option="plane")
    m.load_case().bar_uniform(bar, wy=-1e4)
    r = m.solve()
    big = r.combine([(0, 1e300)])
    assert big.bar_force_at(bar, "Mz", 0.5) == pytest.approx(1.25e307, rel=1e-12)
    huge = r.combine([(0, 2e301)])
    assert huge.reaction(a, "dy") == pytest.approx(1e307, rel=1e-12)
    text = "the {} of bar 1 at xi = 0.5 leaves the range of double-precision numbers ({}), though every value the " \
           "case holds for the bar is finite: its loads or its combination's factors are too large (give them in " \
           "other units)"
    for read, what, value in [(lambda: big.bar_disp_at(bar, "dy", 0.5), "dy", "-inf"),
                              (lambda: huge.bar_force_at(bar, "Mz", 0.5), "Mz", "inf"),
                              (lambda: huge.generalized_stress_at(bar, [0, 0, 0, 0, 0, 1.0], 0.0, 0.5),
                               "generalized stress", "inf")]:
        with pytest.raises(ValueError) as e:
            read()
        assert str(e.value) == text.format(what, value)
    assert math.isnan(r.generalized_stress_at(bar, [0, 0, 0, 0, 0, float("nan")], 0.0, 0.5))


def test_results_outlive_their_model_and_a_combination_outlives_its_results():
    """The cases of one solve read their bar ends from what that solve left them: a reading does not move when
    the model is changed and dropped, nor does a combination's when the results it was taken from are dropped
    (plain bars, an offset, a release, a skew support and a settlement in the second case only)."""
    m = v.Model("spatiale")
    mat = m.add_material(E=3.3e10, nu=0.2, rho=2500.0)
    sec = m.add_section(sx=0.5, ix=0.05, iy=0.04, iz=0.2)
    n = [m.add_node(*p) for p in ((0, 0, 0), (6, 0.5, 0), (12, 1.0, 0.3), (18, 0.5, 0), (24, 0, 0))]
    bars = [m.add_bar(n[0], n[1], sec, mat, beta=0.3), m.add_bar(n[1], n[2], sec, mat, ecc_or=[0.0, 0.0, -0.4]),
            m.add_bar(n[2], n[3], sec, mat, ry_ex=True), m.add_bar(n[3], n[4], sec, mat)]
    m.support(n[0], "dx dy dz rx ry rz")
    m.support(n[2], "dz", rot_alpha=0.6)
    m.support(n[4], "dy dz rx", rot_alpha=-0.4)
    m.load_case().self_weight()
    settled = m.load_case()
    settled.support_disp(n[0], dz=-0.01, ry=2e-4)
    settled.bar_uniform(bars[3], wz=-2e4)
    r = m.solve()

    def readings(res, case):
        return [res.bar_disp_at(b, d, xi, case) for b in bars for d in DOFS for xi in (0.0, 0.4, 1.0)] + \
            [res.bar_force_at(b, c, xi, case) for b in bars for c in ("N", "Tz", "My", "Mz") for xi in (0.0, 1.0)]

    before = [readings(r, c) for c in (0, 1)]
    assert any(x != 0.0 for x in before[1][: 3 * 6])  # the settlement moves the first bar's origin
    comb = r.combine([(0, 1.35), (1, 1.5)])
    comb_before = readings(comb, 0)
    m.add_node(50.0, 0.0, 0.0)
    m.load_case().nodal_force(n[1], fz=-1e5)
    del m
    gc.collect()
    assert [readings(r, c) for c in (0, 1)] == before
    del r
    gc.collect()
    assert readings(comb, 0) == comb_before
