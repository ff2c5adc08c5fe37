"""Envelopes over many combinations and combinations of many terms on a
concrete grillage deck, large enough for the work to be shared by the
workers: every value equals a plain reference loop over the cases' own reads
(weighted sums in term order from 0.0, extremes over the combinations; bit
for bit where a read is a stored value, to rounding where it goes through
the bar's deflection), and the values are the same bits with one worker and
with eight."""
import numpy as np

from worker_runs import stdout_by_worker_count

GIRDERS, LINES, CASES = 12, 40, 8
FORCES = ("N", "Ty", "Tz", "Mx", "My", "Mz")


def deck(v):
    """A skewed grillage of concrete girders and cross beams on line
    bearings, self weight in every case plus an axle pair and a patch load."""
    m = v.Model("grill")
    concrete = m.add_material(E=35.0e9, nu=0.2, rho=2500.0)
    girder = m.add_section(sx=0.9, ix=0.05, iy=0.35, iz=0.02)
    cross = m.add_section(sx=0.4, ix=0.01, iy=0.08, iz=0.01)
    node = [[m.add_node(2.5 * i + 0.2 * j, 3.0 * j, 0.0) for j in range(GIRDERS)] for i in range(LINES)]
    bars, girders = [], []
    for i in range(LINES):
        for j in range(GIRDERS):
            if i + 1 < LINES:
                girders.append(m.add_bar(node[i][j], node[i + 1][j], girder, concrete))
                bars.append(girders[-1])
            if j + 1 < GIRDERS:
                bars.append(m.add_bar(node[i][j], node[i][j + 1], cross, concrete))
    for i in range(0, LINES, 10):
        for j in range(GIRDERS):
            m.support(node[i][j], "dz")
    for k in range(CASES):
        lc = m.load_case()
        lc.self_weight()
        i, j = 1 + (7 * k) % (LINES - 2), k % GIRDERS
        lc.nodal_force(node[i][j], fz=-150.0e3)
        lc.nodal_force(node[i + 1][j], fz=-150.0e3)
        lc.bar_uniform(girders[(13 * k) % len(girders)], wz=-9.0e3)
    return m, [n for row in node for n in row], bars


def combos(count):
    """Three-term combinations with partial factors, every case in turn."""
    out = []
    for c in range(count):
        a, b, d = c % CASES, (3 * c + 1) % CASES, (5 * c + 2) % CASES
        out.append([(a, 1.35), (b, 1.5 - 0.01 * (c % 7)), (d, -0.4 + 0.05 * (c % 3))])
    return out


def reads(r, nodes, bars, case):
    """Node displacements, reactions and end forces of a case: stored values
    or their negatives, so a combination of reads is the read of the
    combination, bit for bit."""
    out = [r.node_disp(n, d, case) for n in nodes for d in ("dz", "rx", "ry")]
    out += [r.reaction(n, "dz", case) for n in nodes]
    out += [r.bar_force_at(b, c, xi, case) for b in bars for c in FORCES for xi in (0.0, 1.0)]
    return np.array(out)


def end_displacements(r, bars, case):
    """Bar end displacements, read through the deflection of the bar: a
    combination of reads is the read of the combination to rounding."""
    return np.array([r.bar_disp_at(b, d, xi, case) for b in bars for d in ("dz", "ry") for xi in (0.0, 1.0)])


def weighted(per_case, terms):
    acc = np.zeros_like(per_case[0])
    for k, f in terms:
        acc = acc + f * per_case[k]
    return acc


SCRIPT = """
import numpy as np
import vantelorix as v
from test_many_combinations import CASES, combos, deck, end_displacements, reads, weighted
m, nodes, bars = deck(v)
r = m.solve()
per_case = [reads(r, nodes, bars, k) for k in range(CASES)]
cs = combos(300)
states = np.array([weighted(per_case, t) for t in cs])
e = r.envelope(cs)
lo, hi = reads(e, nodes, bars, 0), reads(e, nodes, bars, 1)
n_nodes = 4 * len(nodes)
# node displacements and reactions: case 0 the minimum, case 1 the maximum
assert np.array_equal(lo[:n_nodes], states[:, :n_nodes].min(axis=0))
assert np.array_equal(hi[:n_nodes], states[:, :n_nodes].max(axis=0))
# bar end values read through sign-changing accessors: the two cases bracket them
both = np.stack([lo, hi])
assert np.array_equal(both.min(axis=0)[n_nodes:], states[:, n_nodes:].min(axis=0))
assert np.array_equal(both.max(axis=0)[n_nodes:], states[:, n_nodes:].max(axis=0))
ends = [end_displacements(r, bars, k) for k in range(CASES)]
end_states = np.array([weighted(ends, t) for t in cs])
end_both = np.stack([end_displacements(e, bars, 0), end_displacements(e, bars, 1)])
scale = np.abs(end_states).max()
assert np.abs(end_both.min(axis=0) - end_states.min(axis=0)).max() <= 1e-14 * scale
assert np.abs(end_both.max(axis=0) - end_states.max(axis=0)).max() <= 1e-14 * scale
# one combination of every case, some twice
terms = [(k % 8, 0.7 + 0.11 * k) for k in range(13)]
combined = r.combine(terms)
c = reads(combined, nodes, bars, 0)
assert np.array_equal(c, weighted(per_case, terms))
c_ends = end_displacements(combined, bars, 0)
assert np.abs(c_ends - weighted(ends, terms)).max() <= 1e-14 * np.abs(c_ends).max()
print(repr((lo.tolist(), hi.tolist(), end_both.tolist(), c.tolist(), c_ends.tolist())))
"""


def test_envelopes_and_combinations_equal_the_reference_loop_for_one_and_eight_workers():
    one, eight = stdout_by_worker_count(SCRIPT, (1, 8))
    assert one == eight and len(one) > 10000
