"""Inputs and requests that used to be answered without meaning, or refused with a message that pointed at
something the module does not have, are refused naming what happened and what exists."""
import math

import pytest
import vantelorix as v

FULL = "dx dy dz rx ry rz"


def ltb_member(moment=0.2, axial=-2e4, extz=-0.3036):
    """A monosymmetric plate girder bending about y on fork supports, 12 m in 4 bars."""
    m = v.Model()
    mat = m.add_material(2.1e11, nu=0.3)
    sec = m.add_section(sx=0.0354, ix=5.99e-6, iy=8.76e-3, iz=3.577e-4, extz=extz)
    m.add_warping_section(sec, 5.9e-5, 0.839)
    nodes = [m.add_node(3.0 * k, 0.0, 0.0) for k in range(5)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    lc = m.load_case()
    lc.nodal_force(nodes[0], my=moment)
    lc.nodal_force(nodes[-1], my=-moment, fx=axial)
    return m, bars


def hung_node():
    m = v.Model("spatiale")
    a, b, c = m.add_node(0.0, 0.0, 10.0), m.add_node(30.0, 4.0, 12.0), m.add_node(13.0, 1.0, 0.0)
    m.support(a, FULL)
    m.support(b, FULL)
    m.support(c, "rx ry rz")
    m.add_cable_element(a, c, 1.01 * math.dist((0, 0, 10), (13, 1, 0)), 1e7, 50.0)
    m.add_cable_element(c, b, 1.005 * math.dist((13, 1, 0), (30, 4, 12)), 2e7, 80.0)
    m.load_case("P").nodal_force(c, fx=1e3, fz=-2e4)
    return m, c


def cable_state_buckling():
    m, c = hung_node()
    t = m.tangent_of_cable_state(m.solve_cable_static())
    add = v.PhaseLoads()
    add.nodal_force(c, fz=-1e3)
    return m.buckling_on_state(t, add)


def plane_parabolic_without_ix():
    m = v.Model("plane")
    mat = m.add_material(3e10)
    station = dict(sx=1.0, iy=0.1, iz=0.1)
    sec = m.add_section_var_para(station, station, station)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(10.0, 0.0, 0.0)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy rz")
    m.load_case().nodal_force(b, fy=-1e3)
    return m.solve()


def narrow_carriageway_placement(call):
    m = v.Model("plane")
    nodes = [m.add_node(2.0 * i, 0.0, 0.0) for i in range(11)]
    mat, sec = m.add_material(2.1e11), m.add_section(sx=0.05, iz=0.02)
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    line = m.influence_line("bar_force", nodes, load_comp=1, bar=bars[4], xi=1.0, force_comp="Mz")
    deck = m.add_carriageway(bars, 2.8)            # a single-lane bridge, 3.8 m between its barriers
    assert deck.lane_count == 0
    return call(line, deck)


CASES = [
    ("unilateral sign 0", lambda: v.Model().unilateral_support(1, "dz", sign=0.0),
     "unilateral_support: sign = 0 names no side of the reaction: give +1 (the support carries R >= 0) or -1 "
     "(R <= 0)"),
    ("soil spring caps at inf", lambda: v.Model().soil_spring(1, "dz", f_lo=math.inf, f_hi=math.inf),
     "soil_spring: the caps [f_lo, f_hi] = [inf, inf] hold no finite reaction"),
    ("concrete drying before casting", lambda: v.Concrete("ec2", 30.0, ts=-3.0),
     "concrete law: ts = -3 must be the age at the onset of drying, in days >= 0"),
    ("concrete modulus factor", lambda: v.Concrete("ec2", 30.0, km=2.0**70),
     "concrete law: km = 1.1805916207174113e21 must be a multiplier of the law's moduli for the aggregate"),
    ("lrb xi_eff", lambda: v.bilinear_lrb(2e7, 2e6, 1e5).xi_eff(-0.1),
     "D (cyclic amplitude) for xi_eff must be finite and > 0"),
    ("cable statics without cables", lambda: v.Model().solve_cable_static(),
     "model has no cable elements: solve it with Model.solve (the linear path)"),
    ("ltb tension and end moments", lambda: ltb_member(moment=0.2, axial=2e7)[0].lateral_torsional_buckling(
        ltb_member(moment=0.2, axial=2e7)[1]),
     "LTB: no positive critical multiplier — the reference state does not buckle laterally-torsionally"),
    ("ltb shear centre far out", lambda: ltb_member(extz=-1e155)[0].lateral_torsional_buckling(
        ltb_member(extz=-1e155)[1]),
     "puts its shear centre extz = -1"),
    ("parabolic section without ix", plane_parabolic_without_ix,
     "or ix must be > 0 at each of the three stations of a parabolic section, under every option"),
    ("buckling about a cable state", cable_state_buckling,
     "buckling-on-state: buckling about a cable state (tangent_of_cable_state) is not supported"),
    ("lm1 without a lane", lambda: narrow_carriageway_placement(lambda il, cw: il.lm1_worst_placement(cw, 1)),
     "the carriageway of chargeable width 2.8 m holds no traffic lane"),
    ("lm4 without a lane", lambda: narrow_carriageway_placement(lambda il, cw: il.lm4_worst_placement(cw)),
     "holds no traffic lane"),
    ("bc without a lane",
     lambda: narrow_carriageway_placement(lambda il, cw: il.worst_placement(cw, axles=[(0.0, 120.0)])),
     "holds no traffic lane"),
]


@pytest.mark.parametrize("call, text", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_refused_by_name(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert text in str(e.value), str(e.value)


# Where the grid is drawn: at the origin; in survey coordinates at its real
# level with the last bits of its levels astray; all of it 100 m up.
PLACES = {"flat": (0.0, 0.0, 0.0, 0.0), "surveyed": (7.5e5, 6.2e6, 312.0, 1e-12), "level 100": (0.0, 0.0, 100.0, 0.0)}


@pytest.mark.parametrize("place", PLACES.values(), ids=PLACES.keys())
def test_a_grillage_drawn_flat_matches_the_spatial_model(place):
    # The mend the refusal names: the grid in its plane gives the span moment of the spatial model, at any
    # level and place, its levels equal within rounding.
    x0, y0, z0, noise = place

    def grid(option, x0=0.0, y0=0.0, z0=0.0, noise=0.0):
        m = v.Model(option)
        mat, sec = m.add_material(3.5e10, nu=0.2), m.add_section(sx=0.8, ix=0.05, iy=0.3, iz=0.2)
        rows = [[m.add_node(x0 + 5.0 * i, y0 + 3.0 * j, z0 + noise * (-1) ** (i + j)) for i in range(9)]
                for j in range(3)]
        bars = []
        for row in rows:
            bars += [m.add_bar(a, b, sec, mat) for a, b in zip(row, row[1:])]
            for k in (0, 4, 8):
                m.support(row[k], ("dz rx" if k == 0 else "dz") if option == "grill" else
                          ("dx dy dz rx" if k == 0 else "dy dz"))
        m.load_case().nodal_force(rows[1][2], fz=-1e5)
        return m.solve().bar_force_at(bars[8 + 1], "My", 1.0)
    assert grid("grill", x0, y0, z0, noise) == pytest.approx(grid("spatiale"), rel=1e-9)


def test_a_carriageway_of_three_metres_holds_one_lane():
    # The narrowest carriageway with a lane: LM4's 5 kN/m2 over its 3 m, on the mid-span moment line of a
    # 20 m simple span (area L^2/8).
    def lm4(line, deck):
        assert deck.lane_count == 1
        return line.lm4_worst_placement(deck).extremes()
    m = v.Model("plane")
    nodes = [m.add_node(2.0 * i, 0.0, 0.0) for i in range(11)]
    mat, sec = m.add_material(2.1e11), m.add_section(sx=0.05, iz=0.02)
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    line = m.influence_line("bar_force", nodes, load_comp=1, bar=bars[4], xi=1.0, force_comp="Mz")
    assert lm4(line, m.add_carriageway(bars, 3.0)) == (0.0, pytest.approx(-5.0 * 3.0 * 20.0**2 / 8.0, rel=1e-12))


@pytest.mark.parametrize("code", ["ec2", "ceb90", "bpel91", "fib2010", "aci_b3"])
@pytest.mark.parametrize("given", [dict(km=0.7), dict(km=1.2), dict(ts=0.0)], ids=["sandstone", "basalt", "ts 0"])
def test_legitimate_concrete_inputs_pass_the_refusals(code, given):
    # The aggregate factors of EN 1992-1-1 3.1.3(2) and drying from casting are laws' own inputs.
    assert v.Concrete(code, 40.0, **given).modulus(28.0) > 0.0


def test_drying_from_casting_follows_the_drying_law():
    # EN 1992-1-1 (3.10): the drying share grows as (t - ts) / (t - ts + 0.04 h0^1.5); the autogenous share does
    # not see ts, so the difference of two onsets at two ages is in the ratio of the two laws' differences.
    h0 = 200.0

    def beta(t, ts):
        return (t - ts) / (t - ts + 0.04 * h0**1.5)
    now, later = v.Concrete("ec2", 30.0, ts=0.0, h0=h0), v.Concrete("ec2", 30.0, ts=7.0, h0=h0)
    gap = [now.shrinkage(t) - later.shrinkage(t) for t in (10.0, 100.0)]
    assert gap[0] / gap[1] == pytest.approx((beta(10, 0) - beta(10, 7)) / (beta(100, 0) - beta(100, 7)), rel=1e-9)
