"""Fire inputs refused by the name the engineer gave them: a steel fibre's
own numbers named as that reinforcement fibre (not by its place among all
the section's fibres), and a member without steel failing as the member
whose plain concrete carries no tension."""
import math

import pytest

import vantelorix as v

RIB = [(-0.15, -0.25), (0.15, -0.25), (0.15, 0.25), (-0.15, 0.25)]


def rib_beam(n_bars=2, load="udl"):
    m = v.Model()
    mat = m.add_material(E=3.0e10)
    sec = m.add_section(sx=0.15, ix=3e-3, iy=0.3 * 0.5 ** 3 / 12, iz=0.5 * 0.3 ** 3 / 12)
    nodes = [m.add_node(6.0 * k / n_bars, 0.0, 0.0) for k in range(n_bars + 1)]
    bars = [m.add_bar(nodes[k], nodes[k + 1], sec, mat) for k in range(n_bars)]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz")
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wz=-1.0e4)
    return m, bars


@pytest.mark.parametrize("y, z, area, what", [
    (0.1, -0.2, -3.1e-4, "an area of -0.00031 m2: it must be finite and >= 0"),
    (0.1, -0.2, math.nan, "an area of NaN m2: it must be finite and >= 0"),
    (math.nan, -0.2, 3.1e-4, "a non-finite position (NaN, -0.2)"),
])
def test_steel_fibre_numbers_refused_naming_the_reinforcement_fibre(y, z, area, what):
    mesh = v.fire_section_mesh(RIB, 0.05)
    c30 = v.fire_material("siliceous", 1.5, 2400.0, 3.0e10, 3.0e7)
    b500 = v.steel_fire_reinforcing(2.0e11, 5.0e8, "N_hot")
    cage = [v.rebar_fiber(-0.1, -0.2, 3.1e-4, b500, 350.0), v.rebar_fiber(y, z, area, b500, 350.0)]
    m, bars = rib_beam()
    with pytest.raises(ValueError) as e:
        v.fire_solve(m, [v.fire_bar(b, mesh, c30, [20.0] * len(mesh), cage) for b in bars])
    assert str(e.value) == f"fire bar {bars[0]}: reinforcement fibre 1 has {what}"


@pytest.mark.parametrize("n_bars", [1, 2, 4])
def test_plain_concrete_beam_fails_as_the_member(n_bars):
    """No steel: the soffit cracks, and no strain plane of the hot section
    carries a sagging moment: the member's failure, not a singular rigidity
    or a capacity of 1e-27 N m."""
    mesh = v.fire_section_mesh(RIB, 0.05)
    c30 = v.fire_material("siliceous", 1.5, 2400.0, 3.0e10, 3.0e7)
    m, bars = rib_beam(n_bars)
    with pytest.raises(ValueError) as e:
        v.fire_solve(m, [v.fire_bar(b, mesh, c30, [20.0] * len(mesh)) for b in bars])
    assert str(e.value).endswith(
        ": the member fails: its section holds no steel fibre and its hot concrete carries no tension, so no strain "
        "plane carries the moment the loads need without more axial compression")
    assert str(e.value).startswith("fire bar ")
