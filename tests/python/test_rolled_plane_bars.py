"""Bars of a plane model or a grillage rolled by a beta whose sine or cosine is rounding (pi keeps y up on a bar
drawn right to left; 1e-12 is the rounding of an angle): the model carries nothing on the components its option
does not have, as at beta = 0, and reads the same numbers on its own."""
import math

import numpy as np
import pytest

import vantelorix as vx

COMPONENTS = ("dx", "dy", "dz", "rx", "ry", "rz")
FORCES = ("N", "Ty", "Tz", "Mx", "My", "Mz")
# The sign a roll by pi gives each local end force: y and z turn over.
TURNED = np.array([1, -1, -1, 1, -1, -1] * 2)


def two_spans(option, beta):
    """Two 10 m spans of two bars each along X, on three supports, under a distributed load across the deck, a
    point load and a moment at mid-span of the first span: reactions (every component at every node),
    displacements and the local end forces of every bar."""
    m = vx.Model(option)
    mat = m.add_material(E=2.1e11, nu=0.3)
    sec = m.add_section(sx=0.05, iy=1.5e-3, iz=2e-3, ix=1e-3)
    nodes = [m.add_node(5.0 * k, 0.0, 0.0) for k in range(5)]
    bars = [m.add_bar(a, b, sec, mat, beta=beta) for a, b in zip(nodes, nodes[1:])]
    plane = option == "plane"
    for k, node in enumerate(nodes[::2]):
        m.support(node, ("dx dy" if k == 0 else "dy") if plane else ("dz rx" if k == 0 else "dz"))
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, **({"wy": -2e4} if plane else {"wz": -2e4}))
    lc.nodal_force(nodes[1], **({"fy": -5e4, "mz": 3e4, "fx": 1e4} if plane else {"fz": -5e4, "mx": 3e4, "my": 2e4}))
    r = m.solve()
    reactions = np.array([[r.reaction(n, c) for c in COMPONENTS] for n in nodes])
    disp = np.array([[r.node_disp(n, c) for c in COMPONENTS] for n in nodes])
    ends = np.array([[r.bar_force_at(b, f, xi) for xi in (0.0, 1.0) for f in FORCES] for b in bars])
    return reactions, disp, ends


@pytest.mark.parametrize("option", ["plane", "grill"])
@pytest.mark.parametrize("beta", [math.pi, -math.pi, 1e-12, -1e-13, 2.0 * math.pi])
def test_a_roll_of_rounding_carries_nothing_off_the_plane(option, beta):
    """Before, a roll by pi left 5e-12 N.m of reaction and 1.3e-11 N of end force on components a plane model
    does not have, and a roll by 1e-12 left 4e-8 and 1e-7, where beta = 0 reads exactly 0."""
    want_r, want_d, want_f = two_spans(option, 0.0)
    got_r, got_d, got_f = two_spans(option, beta)
    if math.cos(beta) < 0.0:
        want_f = want_f * TURNED
    zero_r, zero_f = want_r == 0.0, want_f == 0.0
    assert np.all(got_r[zero_r] == 0.0) and np.all(got_f[zero_f] == 0.0), (got_r[zero_r], got_f[zero_f])
    assert np.all(got_d[want_d == 0.0] == 0.0)
    for got, want in ((got_r, want_r), (got_d, want_d), (got_f, want_f)):
        np.testing.assert_allclose(got, want, rtol=0, atol=1e-13 * np.abs(want).max())


def test_a_roll_out_of_the_plane_keeps_its_axes():
    """A roll by pi/2 turns the in-plane bending onto the section's other inertia: the plane model bends the deck by
    iy, exactly as a deck whose iz is that iy, and its out-of-plane components read 0."""
    def deflection(beta, iy, iz):
        m = vx.Model("plane")
        mat, sec = m.add_material(E=2.1e11, nu=0.3), m.add_section(sx=0.05, iy=iy, iz=iz, ix=1e-3)
        nodes = [m.add_node(5.0 * k, 0.0, 0.0) for k in range(3)]
        bars = [m.add_bar(a, b, sec, mat, beta=beta) for a, b in zip(nodes, nodes[1:])]
        m.support(nodes[0], "dx dy")
        m.support(nodes[-1], "dy")
        lc = m.load_case()
        for b in bars:
            lc.bar_uniform(b, wy=-2e4)
        r = m.solve()
        assert all(r.reaction(n, c) == 0.0 for n in nodes for c in ("dz", "rx", "ry"))
        return r.node_disp(nodes[1], "dy")
    # 5 w L^4 / 384 E I over the 10 m span.
    want = -5 * 2e4 * 10.0**4 / (384 * 2.1e11 * 1.5e-3)
    assert deflection(math.pi / 2, 1.5e-3, 2e-3) == pytest.approx(want, rel=1e-12)
    assert deflection(0.0, 2e-3, 1.5e-3) == pytest.approx(want, rel=1e-12)


@pytest.mark.parametrize("beta", [math.pi, 1e-12])
def test_a_rolled_bar_with_unequal_offsets_carries_nothing_off_the_plane_in_large_displacements(beta):
    """The co-rotational solve builds the axes of a bar whose offsets differ from its own chord: a roll of
    rounding is exact there as in the linear solve.  Before, a plane model read 3.7e-12 N (beta = pi) and 3e-8 N
    (beta = 1e-12) of reaction on components it does not have, where beta = 0 reads 0."""
    def solve(roll):
        m = vx.Model("plane")
        mat = m.add_material(E=2.1e11, nu=0.3)
        sec = m.add_section(sx=0.05, iy=1.5e-3, iz=2e-3, ix=1e-3)
        nodes = [m.add_node(5.0 * k, 0.0, 0.0) for k in range(5)]
        for k, (a, b) in enumerate(zip(nodes, nodes[1:])):
            offsets = {"ecc_or": (0.0, 0.3, 0.0), "ecc_ex": (0.0, 0.1, 0.0)} if k == 1 else {}
            m.add_bar(a, b, sec, mat, beta=roll, **offsets)
        for node, dofs in zip(nodes[::2], ("dx dy", "dy", "dy")):
            m.support(node, dofs)
        lc = m.load_case()
        lc.nodal_force(nodes[1], fy=-5e4, mz=3e4, fx=1e4)
        lc.nodal_force(nodes[3], fy=-8e4)
        r = m.solve_nonlinear()
        return (np.array([[r.reaction(n, c) for c in COMPONENTS] for n in nodes]),
                np.array([[r.node_disp(n, c) for c in COMPONENTS] for n in nodes]))
    want_r, want_d = solve(0.0)
    got_r, got_d = solve(beta)
    assert np.all(got_r[:, 2:5] == 0.0) and np.all(want_r[:, 2:5] == 0.0), got_r[:, 2:5]
    np.testing.assert_array_equal(got_d, want_d)
    np.testing.assert_allclose(got_r, want_r, rtol=0, atol=1e-13 * np.abs(want_r).max())
