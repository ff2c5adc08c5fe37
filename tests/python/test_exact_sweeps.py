"""Point-load sweeps are exact: besides its equal steps every sweep of axles
puts each axle on each node of the line (and, where the line jumps, just
beside it, within the sweep's range), so the extreme of point loads does not
depend on `steps`.  Checked
against a numpy brute force written apart (the effect at every such position,
the one-sided values by linear extrapolation from two nearby positions) for
the Fascicule 61 and railway vehicles on simple and continuous spans; and Φ2 /
Φ3 below the range of their formula."""
import numpy as np
import pytest

import vantelorix as vx
from test_influence_line import beam, np_il_at, np_positions, np_refined, np_thirds

H = 1e-6  # m: far below every node spacing here


def np_point_extremes(x, v, axles, steps, th=None):
    """(max, min) of the axles over the equal steps, every axle-on-node
    position, and the two one-sided values there; on a line curved between
    its points (`th`) also the extremes searched between those positions."""
    x, v = np.asarray(x), np.asarray(v)
    offs = np.array([o for o, _ in axles])
    loads = np.array([p for _, p in axles])

    def f(r):
        r = np.atleast_1d(r)
        return (loads[None, :] * np_il_at(x, v, r[:, None] + offs[None, :], th)).sum(axis=1)

    front, rear = max(0.0, offs.max()), min(0.0, offs.min())
    r = np_positions(x, front, rear, steps)
    nodes = (x[None, :] - offs[:, None]).ravel()
    below, above = nodes[nodes > x[0] - front], nodes[nodes < x[-1] - rear]  # the sweep stays in its range
    values = [f(r), f(nodes), 2 * f(below - H) - f(below - 2 * H), 2 * f(above + H) - f(above + 2 * H)]
    if th is not None and np.isfinite(th).any():
        cuts = np.unique(np.concatenate(([x[0] - front, x[-1] - rear], nodes)))
        values.append(f(np_refined(f, cuts[(cuts >= x[0] - front) & (cuts <= x[-1] - rear)])))
    every = np.concatenate(values)
    return every.max(), every.min()


@pytest.fixture(scope="module")
def lines():
    """Moments and end reactions (which jump at their support) of a 20 m span,
    a 100 m girder and a 30 + 40 + 30 m continuous beam."""
    out = []
    m, ids, bars, sup = beam([20.0], per_span=40)
    out.append(m.influence_line("bar_force", ids, load_comp=1, bar=bars[15], xi=0.5, force_comp="Mz"))
    out.append(m.influence_line("reaction", ids, load_comp=1, node=sup[0], comp=1))
    m, ids, bars, sup = beam([100.0], per_span=100)
    out.append(m.influence_line("reaction", ids, load_comp=1, node=sup[0], comp=1))
    m, ids, bars, sup = beam([30.0, 40.0, 30.0], per_span=15)
    out.append(m.influence_line("bar_force", ids, load_comp=1, bar=bars[14], xi=1.0, force_comp="Mz"))
    out.append(m.influence_line("bar_force", ids, load_comp=1, bar=bars[22], xi=0.3, force_comp="Mz"))
    out.append(m.influence_line("reaction", ids, load_comp=1, node=sup[0], comp=1))
    return out


VEHICLES = {
    "Bc": vx.bc_convoy()[0],
    "Bt": vx.bt_tandem()[0],
    "Me120": vx.me120()[0],
    "LM71 axles": [(o, 250.0) for o in (0.0, 1.6, 3.2, 4.8)],
    "HSLM-A1": vx.hslm_a(1)[0],
}


@pytest.mark.parametrize("name", VEHICLES)
def test_point_load_extremes_against_an_axle_on_every_node(lines, name):
    axles = [(o, -p) for o, p in VEHICLES[name]]  # downwards, against the unit load
    for il in lines:
        scale = max(abs(p) for _, p in axles) * max(abs(np.asarray(il.values)))
        got = {steps: il.moving_load_extreme(axles, steps) for steps in (10, 100, 1000)}
        want = np_point_extremes(il.x, il.values, axles, 1000, np_thirds(il))
        for steps, e in got.items():
            assert np.allclose(e, want, rtol=0, atol=1e-10 * scale), (name, steps, e, want)
            assert np.allclose(e, got[1000], rtol=0, atol=1e-12 * scale), (name, steps)
        assert il.pattern_extreme(axles, []) == got[1000] == il.lm3(axles)


def test_bc_on_the_end_reaction_of_a_100_m_girder(lines):
    """The sampled sweep alone missed 0.6 % here: the most onerous position has
    the front axle on the bearing (a node) and the file on the span behind it."""
    il = lines[2]
    bc = [(o, 9.81 * p) for o, p in vx.bc_convoy()[0]]
    mx, mn = il.moving_load_extreme(bc)
    assert mn == pytest.approx(-sum(p * (1 - o / 100.0) for o, p in bc), rel=1e-9)  # the FE line to 1e-10
    assert mx == 0.0
    assert il.moving_load_extreme(bc, 10) == pytest.approx((mx, mn), rel=1e-13)


def test_blocks_keep_their_exact_integral_beside_the_axles(lines):
    """C1: three axles and a block; on a continuous line the block is
    integrated exactly at each sampled position and the axles also stand on
    every node."""
    from test_influence_line import np_pattern
    axles, blocks = vx.special_vehicle_pattern("C1")[:2]
    for il in (lines[0], lines[3], lines[4]):
        scale = 200.0 * max(abs(np.asarray(il.values)))
        got = il.pattern_extreme(axles, blocks, 300)
        assert np.allclose(got, np_pattern(np.asarray(il.x), np.asarray(il.values), axles, blocks, 300, np_thirds(il)), rtol=0,
                           atol=1e-11 * scale)


@pytest.mark.parametrize("steps", [1, 7, 1000])
def test_blocks_with_an_edge_on_a_jump(lines, steps):
    """Where the line jumps (the end reaction of a span at its bearing, a shear
    at its section) a block's effect has a kink as an edge crosses the jump:
    those positions are taken whatever `steps`.  A block of q over l on the
    reaction line 1 - x/L of a 20 m span peaks with its rear edge on the
    bearing, q (l - l^2 / 2L); SW/2 (150 kN/m over 25 m) on a 100 m girder."""
    L, q, l = 20.0, -30.0, 7.3
    reaction = lines[1]  # -(1 - x/L): the support pushes back
    assert reaction.pattern_extreme([], [(0.0, l, q * l)], steps) == pytest.approx(
        (q * -(l - l**2 / (2 * L)), 0.0), rel=1e-12, abs=1e-9)
    axles, blocks = vx.sw2()
    down = [(s, b, -t) for s, b, t in blocks]
    want = 150.0 * sum(b - ((s + b) ** 2 - s**2) / 200.0 for s, b, _ in blocks if s >= 0.0)
    assert lines[2].pattern_extreme([], down, steps)[0] == pytest.approx(want, rel=1e-9)
    # A block across the jump of a shear line at its section (x = 2.5 m here): its effect
    # is largest with its rear edge just past the section, where the line is 1 - s/L.
    m, ids, bars, _ = beam([L], per_span=4)
    ty = m.influence_line("bar_force", ids, load_comp=1, bar=bars[0], xi=0.5, force_comp="Ty")
    s = 2.5
    assert ty.pattern_extreme([], [(0.0, l, l)], steps)[0] == pytest.approx(
        (1 - s / L) * l - l**2 / (2 * L), rel=1e-12)


def test_lm71_and_lm3_sweeps_take_the_node_positions(lines):
    """Both hold the same point-load extreme however few the steps: the
    accompanying loads are the same at steps = 10 and 1000 where it governs."""
    il = lines[0]
    assert il.lm71(1.0, 10) == pytest.approx(il.lm71(1.0, 4000), rel=1e-3)
    vehicle = [(0.0, 240.0), (1.5, 240.0)]
    a = il.lm3_with_lm1(vehicle, 2.0, 0.0, 10)
    assert a == pytest.approx(il.moving_load_extreme(vehicle, 1000), rel=1e-12)
    b = il.lm3_vehicle_lane_extreme(vehicle, [], 2.0, 0.0, 10)
    assert b == pytest.approx(a, rel=1e-12)


def test_phi_below_the_range_of_its_formula():
    """√L − 0.2 reaches 0 at L = 0.04 m: from above the factors run up to their
    caps, and at and below it they keep them (the floor 1.0 was returned)."""
    for phi, cap, floor_at in ((vx.phi2, 1.67, 100.0), (vx.phi3, 2.0, 1000.0)):
        for l in (1e-12, 0.001, 0.01, 0.039, 0.04, 0.0400001, 0.05, 0.5):
            assert phi(l) == cap, (phi, l)
        assert phi(floor_at) == 1.0
    assert vx.dynamic_factor(0.01) == 2.0 and vx.dynamic_factor(0.01, "careful") == 1.67
    m, ids, bars, _ = beam([20.0], per_span=20)
    il = m.influence_line("bar_force", ids, load_comp=1, bar=bars[9], xi=1.0, force_comp="Mz")
    assert il.lm71_dynamic(1.0, 0.02) == tuple(2.0 * e for e in il.lm71(1.0))
    assert il.pattern_extreme_dynamic([(0.0, 100.0)], [], 0.02, maintenance="careful") == tuple(
        1.67 * e for e in il.pattern_extreme([(0.0, 100.0)], []))
