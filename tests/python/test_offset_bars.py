"""Bars on rigid end offsets at one end or unequal at both: the flexible part runs
between the offset ends, so statics hold in moment as well as in force and the
results match the independent numpy frame solver."""
import numpy as np
import pytest

import oracle_frame as of
import vantelorix as vx

DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
L = 4.0


def cantilever(ecc_or=None, ecc_ex=None):
    f = of.Frame()
    f.materials = {1: (2.1e11, 0.3, None)}
    f.sections = {1: dict(A=0.012, J=3.0e-5, Iy=8.0e-5, Iz=1.5e-4, Asy=None, Asz=None)}
    f.nodes = {1: (0.0, 0.0, 0.0), 2: (L, 0.0, 0.0)}
    f.bars = [dict(id=1, n1=1, n2=2, section=1, material=1, beta=0.0, ecc_or=ecc_or, ecc_ex=ecc_ex)]
    f.blocked = {1: {0, 1, 2, 3, 4, 5}}
    m = vx.Model()
    m.add_material(E=2.1e11, nu=0.3)
    s = f.sections[1]
    m.add_section(sx=s["A"], ix=s["J"], iy=s["Iy"], iz=s["Iz"])
    for p in f.nodes.values():
        m.add_node(*p)
    m.add_bar(1, 2, 1, 1, ecc_or=ecc_or, ecc_ex=ecc_ex)
    m.support(1, "dx dy dz rx ry rz")
    return f, m


@pytest.mark.parametrize("ecc_or, ecc_ex", [
    (None, (0.0, 0.5, 0.0)),            # the offset at the tip only
    ((0.0, -0.3, 0.2), None),           # at the support only
    ((0.1, 0.2, -0.4), (-0.2, 0.5, 0.3)),  # unequal at both ends
])
def test_tip_load_on_an_offset_cantilever_is_balanced_by_statics(ecc_or, ecc_ex):
    f, m = cantilever(ecc_or, ecc_ex)
    load = [0.0, 0.0, -1000.0, 0.0, 0.0, 0.0]
    m.load_case().nodal_force(2, *load)
    r = m.solve()
    got = np.array([r.reaction(1, d) for d in DOFS])
    # The support at the origin carries the load and its moment L x F: Mx = 0, My = -1000 L.
    want = np.array([0.0, 0.0, 1000.0, 0.0, -1000.0 * L, 0.0])
    assert np.max(np.abs(got - want)) <= 1e-9 * 1000.0 * L, got
    ref = of.solve(f, [("nodal", 2, load)])
    tip = np.array([r.node_disp(2, d) for d in DOFS])
    assert np.max(np.abs(tip - ref.u[2])) <= 1e-9 * np.max(np.abs(ref.u[2]))
    # End forces on the flexible part, against the oracle, at both ends.
    for xi in (0.0, 1.0):
        forces = np.array([r.bar_force_at(1, c, xi) for c in ("N", "Ty", "Tz", "Mx", "My", "Mz")])
        length = of.Bar(f, f.bars[0]).length
        assert np.max(np.abs(forces - ref.internal_forces(1, length, xi))) <= 1e-9 * 1000.0 * L


def test_offsets_that_bring_the_bar_ends_together_are_refused():
    _, m = cantilever(None, (-L, 0.0, 0.0))
    m.load_case().nodal_force(2, 0.0, 0.0, -1000.0, 0.0, 0.0, 0.0)
    with pytest.raises(ValueError, match="bar 1: its rigid offsets bring its two ends together"):
        m.solve()


def one_metre_bar(forwards, ecc_or, ecc_ex):
    m = vx.Model()
    m.add_material(E=2.1e11, nu=0.3)
    m.add_section(sx=0.012, ix=3.0e-5, iy=8.0e-5, iz=1.5e-4)
    ends = [m.add_node(0.0, 0.0, 0.0), m.add_node(1.0, 0.0, 0.0)]
    if not forwards:
        ends.reverse()
    m.add_bar(*ends, 1, 1, ecc_or=ecc_or, ecc_ex=ecc_ex)
    m.support(ends[0], "dx dy dz rx ry rz")
    m.load_case().nodal_force(ends[1], fz=-1000.0)
    return m


@pytest.mark.parametrize("forwards, ecc_or, ecc_ex, taken", [
    (True, (1.5, 0.0, 0.0), None, "1.5"),              # an origin offset beyond the extremity
    (True, None, (-1.25, 0.0, 0.0), "1.25"),           # an extremity offset beyond the origin
    (True, (0.75, 0.2, 0.0), (-0.75, 0.0, 0.3), "1.5"),  # the two together, with some across the bar
    (False, (-1.5, 0.0, 0.0), None, "1.5"),            # a bar drawn backwards
])
def test_offsets_that_reverse_the_flexible_part_are_refused(forwards, ecc_or, ecc_ex, taken):
    with pytest.raises(ValueError, match=rf"bar 1: its rigid offsets reverse its flexible part \(they take up "
                                         rf"{taken} along the bar, which is 1 long between its nodes\)"):
        one_metre_bar(forwards, ecc_or, ecc_ex).solve()


@pytest.mark.parametrize("ecc_or, ecc_ex", [
    ((0.0, 0.0, -5.0), (0.0, 0.0, -5.0)),  # a girder hung far below its nodes
    ((0.0, 3.0, 0.0), None),               # across at one end only
    ((0.9, 0.0, -2.0), None),              # most of the bar taken up, the rest still ahead
    ((1.0, 0.0, 0.5), None),               # all of it taken up: the part stands across the node line
])
def test_offsets_across_the_bar_stay_accepted_whatever_their_length(ecc_or, ecc_ex):
    r = one_metre_bar(True, ecc_or, ecc_ex).solve()
    assert r.reaction(1, "dz") == pytest.approx(1000.0, rel=1e-12)
