"""Result algebra against independent constructions on a solved random space
frame: combinations equal the numpy weighted sums of the cases (term order,
so the stored components agree to the bit), per-component envelopes equal the
numpy min and max over the combinations, and typed envelopes with concomitant
values equal a brute-force search over every factor corner (comb kind) or every
scaled source (env kind); all of it identical whatever the worker count."""
import itertools
import textwrap

import numpy as np
import pytest

import vantelorix as vx
from test_solve_oracle import COMPS, DOFS, random_frame, to_model
from worker_runs import stdout_by_worker_count


@pytest.fixture(scope="module")
def solved():
    f, cases = random_frame(5, 2, 1, 2)
    return to_model(f, cases).solve(), f, len(cases)


def node_values(r, f, case, reader):
    read = r.node_disp if reader == "depla" else r.reaction
    return np.array([[read(n, d, case) for d in DOFS] for n in f.nodes])


def end_forces(r, f, case):
    """Per bar the internal forces at the origin and at the extremity (xi 0 and 1)."""
    return np.array([[[r.bar_force_at(b["id"], c, xi, case) for c in COMPS] for xi in (0.0, 1.0)] for b in f.bars])


def term_order_sum(arrays, coefs):
    acc = np.zeros_like(arrays[0])
    for a, c in zip(arrays, coefs):
        acc = acc + c * a
    return acc


def random_terms(rng, n_cases, n_terms):
    return [(int(rng.integers(0, n_cases)), float(rng.uniform(-2.0, 2.0))) for _ in range(n_terms)]


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_combination_is_the_term_order_weighted_sum(solved, seed):
    r, f, n_cases = solved
    rng = np.random.default_rng(seed)
    terms = random_terms(rng, n_cases, int(rng.integers(1, 7)))
    terms.append(terms[0])  # a repeated case adds up
    comb = r.combine(terms)
    idx, coefs = zip(*terms)
    for reader in ("depla", "reaction"):
        expected = term_order_sum([node_values(r, f, i, reader) for i in idx], coefs)
        assert np.array_equal(node_values(comb, f, 0, reader), expected)
    # Along the bars the recovery is linear in the stored end forces and span loads.
    xis = (0.0, 0.37, 0.5, 1.0)
    along = lambda res, c: np.array([[[res.bar_force_at(b["id"], k, xi, c) for k in COMPS] for xi in xis]
                                     for b in f.bars])
    disp = lambda res, c: np.array([[[res.bar_disp_at(b["id"], d, xi, c) for d in DOFS] for xi in xis]
                                    for b in f.bars])
    for reader in (along, disp):
        expected = term_order_sum([reader(r, i) for i in idx], coefs)
        got = reader(comb, 0)
        for sl in (slice(0, 3), slice(3, 6)):
            assert np.max(np.abs(got[..., sl] - expected[..., sl])) <= 1e-12 * np.max(np.abs(expected[..., sl]))


@pytest.mark.parametrize("seed, count", [(4, 6), (5, 50)])
def test_envelope_is_the_componentwise_extreme_of_its_combinations(solved, seed, count):
    r, f, n_cases = solved
    rng = np.random.default_rng(seed)
    combos = [random_terms(rng, n_cases, int(rng.integers(1, 4))) for _ in range(count)]
    env = r.envelope(combos)
    combined = [r.combine(c) for c in combos]
    for reader in ("depla", "reaction"):
        stack = np.array([node_values(c, f, 0, reader) for c in combined])
        assert np.array_equal(node_values(env, f, 0, reader), stack.min(axis=0))
        assert np.array_equal(node_values(env, f, 1, reader), stack.max(axis=0))
    # End forces are enveloped on the stored end forces; read as internal forces the
    # two cases bracket the combinations as a set.
    stack = np.array([end_forces(c, f, 0) for c in combined])
    lo, hi = stack.min(axis=0), stack.max(axis=0)
    a, b = end_forces(env, f, 0), end_forces(env, f, 1)
    assert np.array_equal(np.minimum(a, b), lo) and np.array_equal(np.maximum(a, b), hi)
    with pytest.raises(ValueError):
        env.combine([(0, 1.0)])


def corner_extremes(sources, cfmin, cfmax, k):
    """Brute force over every choice of factor per term: the max and min privileged
    value and the full vectors of every corner that reaches them."""
    corners = []
    for pick in itertools.product((0, 1), repeat=len(sources)):
        coefs = [cfmax[i] if p else cfmin[i] for i, p in enumerate(pick)]
        corners.append(term_order_sum(sources, coefs))
    values = [c[k] for c in corners]
    hi, lo = max(values), min(values)
    return ([c for c in corners if c[k] == hi], hi), ([c for c in corners if c[k] == lo], lo)


def candidate_extremes(sources, cfmin, k):
    cands = [c * s for c, s in zip(cfmin, sources)]
    best_hi = best_lo = cands[0]
    for c in cands[1:]:
        if c[k] > best_hi[k]:
            best_hi = c
        if c[k] < best_lo[k]:
            best_lo = c
    return best_hi, best_lo


def random_envelope_terms(rng, n_cases):
    """(case index, cfmin, cfmax) with mixed signs, cfmin above cfmax, zero and equal factors."""
    picks = rng.choice(n_cases, size=int(rng.integers(2, n_cases + 1)), replace=False)
    terms = []
    for i, idx in enumerate(picks):
        lo, hi = (float(v) for v in rng.uniform(-1.5, 1.5, 2))
        if i == 1:
            lo = 0.0
        if i == 2:
            hi = lo
        terms.append((int(idx), lo, hi))
    return terms


def check_vector(actual, corners, what):
    assert any(np.array_equal(np.asarray(actual), c) for c in corners), (what, actual, corners[:2])


@pytest.mark.parametrize("kind", ["comb", "env"])
@pytest.mark.parametrize("reader", ["depla", "reaction"])
@pytest.mark.parametrize("seed", [7, 8])
def test_node_envelopes_against_every_corner(solved, kind, reader, seed):
    r, f, n_cases = solved
    rng = np.random.default_rng(seed)
    terms = random_envelope_terms(rng, n_cases)
    idx, cfmin, cfmax = zip(*terms)
    per_case = [node_values(r, f, i, reader) for i in idx]
    for k, dof in enumerate(DOFS):
        # Sources are named by load-case id: the cases count from 1.
        env = vx.Envelope(10 + k, kind, [("case", i + 1, lo, hi) for i, lo, hi in terms], f"{reader}:{dof}")
        ne = r.eval_node_envelope(env)
        assert ne.node_ids() == list(f.nodes)
        for p, node in enumerate(f.nodes):
            got_min, got_max = ne.at(node)
            sources = [c[p] for c in per_case]
            if kind == "comb":
                (hi_set, hi), (lo_set, lo) = corner_extremes(sources, cfmin, cfmax, k)
                assert got_max[k] == hi and got_min[k] == lo
                check_vector(got_max, hi_set, (node, dof, "max"))
                check_vector(got_min, lo_set, (node, dof, "min"))
            else:
                hi, lo = candidate_extremes(sources, cfmin, k)
                assert np.array_equal(got_max, hi) and np.array_equal(got_min, lo), (node, dof)


@pytest.mark.parametrize("kind", ["comb", "env"])
@pytest.mark.parametrize("seed", [9, 10])
def test_effort_envelopes_against_every_corner_at_each_end(solved, kind, seed):
    r, f, n_cases = solved
    rng = np.random.default_rng(seed)
    terms = random_envelope_terms(rng, n_cases)
    idx, cfmin, cfmax = zip(*terms)
    per_case = [end_forces(r, f, i) for i in idx]
    differ = 0
    for k, comp in enumerate(COMPS):
        env = vx.Envelope(20 + k, kind, [("case", i + 1, lo, hi) for i, lo, hi in terms], f"effort:{comp}")
        ee = r.eval_effort_envelope(env)
        assert ee.bar_ids() == [b["id"] for b in f.bars]
        for p, b in enumerate(f.bars):
            (min_or, min_ex), (max_or, max_ex) = ee.at(b["id"])
            for end, got_min, got_max in ((0, min_or, max_or), (1, min_ex, max_ex)):
                sources = [c[p, end] for c in per_case]
                if kind == "comb":
                    (hi_set, hi), (lo_set, lo) = corner_extremes(sources, cfmin, cfmax, k)
                    check_vector(got_max, hi_set, (b["id"], comp, end, "max"))
                    check_vector(got_min, lo_set, (b["id"], comp, end, "min"))
                else:
                    hi, lo = candidate_extremes(sources, cfmin, k)
                    assert np.array_equal(got_max, hi) and np.array_equal(got_min, lo), (b["id"], comp, end)
            differ += not np.array_equal(max_or, max_ex)
    assert differ > 0


def test_factor_corners_reach_past_every_plain_combination(solved):
    # A comb envelope's extremes bound every combination with factors inside the intervals.
    r, f, n_cases = solved
    rng = np.random.default_rng(11)
    terms = random_envelope_terms(rng, n_cases)
    ne = r.eval_node_envelope(vx.Envelope(1, "comb", [("case", i + 1, lo, hi) for i, lo, hi in terms], "depla:dz"))
    for _ in range(5):
        coefs = [float(rng.uniform(min(lo, hi), max(lo, hi))) for _, lo, hi in terms]
        comb = r.combine([(i, c) for (i, _, _), c in zip(terms, coefs)])
        for node in f.nodes:
            lo, hi = ne.at(node)
            value = comb.node_disp(node, "dz")
            scale = max(abs(lo[2]), abs(hi[2]), 1e-300)
            assert lo[2] - 1e-12 * scale <= value <= hi[2] + 1e-12 * scale


DETERMINISM_SCRIPT = textwrap.dedent(
    """
    import vantelorix as vx
    from test_solve_oracle import random_frame, to_model, DOFS, COMPS
    f, cases = random_frame(17, 4, 3, 3)
    r = to_model(f, cases * 3).solve()
    n = len(cases) * 3
    terms = [(i, 1.0 + 0.1 * i) for i in range(n)]
    combos = [[(i, 1.35), ((i + 1) % n, -0.8)] for i in range(n)]
    vals = []
    # an envelope is read at the bar ends, a combination anywhere
    for res, n_res, xis in ((r.combine(terms), 1, (0.3,)), (r.envelope(combos), 2, (0.0, 1.0))):
        for c in range(n_res):
            vals += [res.node_disp(nd, d, c) for nd in f.nodes for d in DOFS]
            vals += [res.reaction(nd, d, c) for nd in f.nodes for d in DOFS]
            vals += [res.bar_force_at(b["id"], k, xi, c) for b in f.bars for k in COMPS for xi in xis]
    typed = [("case", i + 1, -0.5 + 0.2 * i, 1.5 - 0.1 * i) for i in range(n)]
    for kind in ("comb", "env"):
        for dof in DOFS:
            ne = r.eval_node_envelope(vx.Envelope(1, kind, typed, "reaction:" + dof))
            vals += [ne.at(nd) for nd in f.nodes]
        for comp in COMPS:
            ee = r.eval_effort_envelope(vx.Envelope(2, kind, typed, "effort:" + comp))
            vals += [ee.at(b["id"]) for b in f.bars]
    print(repr(vals))
    """
)


def test_result_algebra_is_bit_identical_for_any_worker_count():
    outputs = stdout_by_worker_count(DETERMINISM_SCRIPT, (1, 8))
    assert len(outputs[0]) > 10000
    assert outputs[0] == outputs[1]
