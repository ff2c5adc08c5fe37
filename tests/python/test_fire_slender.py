"""The limit of a first-order fire solve: a fire bar whose axial force
reaches a tenth of the elastic critical load of the hot frame is refused by
name, against Euler's load with the hot modulus of EN 1993-1-2 worked by
hand; below it the solve answers, whatever the bars the column is cut
into."""
import math
import re

import pytest

import vantelorix as v

E, FY, L = 210e9, 355e6, 4.0
H, B, TW, TF = 0.2, 0.2, 0.009, 0.015   # a HEB 200 in point fibres


def heb_fibres():
    flanges = [(-B / 2 + B * (j + 0.5) / 8, s * (H / 2 - TF * (k + 0.5) / 2), B * TF / 16)
               for s in (-1, 1) for k in range(2) for j in range(8)]
    hw = H - 2 * TF
    return flanges + [(0.0, -hw / 2 + hw * (k + 0.5) / 10, hw * TW / 10) for k in range(10)]


FIBRES = heb_fibres()
AREA = sum(a for *_, a in FIBRES)
I_MIN = sum(y * y * a for y, _, a in FIBRES)   # about the web: the weak axis


def column(theta, n, n_bars=4, top="dy dz rx"):
    """A 4 m steel column along x at a uniform theta, pinned at its foot,
    under an axial force n at its head (held laterally by `top`)."""
    m = v.Model()
    mat = m.add_material(E=E)
    sec = m.add_section(sx=AREA, ix=1e-6, iy=sum(z * z * a for _, z, a in FIBRES), iz=I_MIN)
    nodes = [m.add_node(L * k / n_bars, 0.0, 0.0) for k in range(n_bars + 1)]
    bars = [m.add_bar(nodes[k], nodes[k + 1], sec, mat) for k in range(n_bars)]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], top)
    m.load_case().nodal_force(nodes[-1], fx=-n)
    box = v.fire_section_mesh([(-B / 2, -H / 2), (B / 2, -H / 2), (B / 2, H / 2), (-B / 2, H / 2)], 0.1)
    air = v.fire_material("siliceous", 0.0, 2400.0, 1.0, 1e-6)        # a strengthless filler
    steel = v.steel_fire_structural(E, FY)
    rebar = [v.rebar_fiber(y, z, a, steel, theta) for y, z, a in FIBRES]
    return m, [v.fire_bar(b, box, air, [theta] * len(box), rebar) for b in bars], bars


def euler_hot(theta, l_eff=L):
    k_e = v.fire_carbon_reduction_factors(theta)[2]
    return math.pi ** 2 * k_e * E * I_MIN / l_eff ** 2


SLENDER = re.compile(r"^fire bar (\d+): the axial force (-?[0-9.]+) N is ([0-9.]+) % of the elastic critical load "
                     r"of the hot frame \((-?[0-9.]+) N\): a first-order fire solve answers only up to 10 % of it")


@pytest.mark.parametrize("theta", [20.0, 500.0])
@pytest.mark.parametrize("n_bars", [1, 2, 4])
def test_column_refused_beyond_a_tenth_of_its_hot_euler_load(theta, n_bars):
    ncr = euler_hot(theta)
    v.fire_solve(*column(theta, 0.098 * ncr, n_bars)[:2])       # answered first-order
    for share in (0.102, 0.3):                                    # 0.3 N_cr: 43 % more deflection than first-order
        m, fire, bars = column(theta, share * ncr, n_bars)
        with pytest.raises(ValueError) as e:
            v.fire_solve(m, fire)
        got = SLENDER.match(str(e.value))
        assert got, str(e.value)
        assert int(got[1]) == bars[0]
        assert float(got[2]) == pytest.approx(-share * ncr, rel=1e-9)
        assert float(got[4]) == pytest.approx(-ncr, rel=2e-3)    # the hot Euler load, four pieces a bar


def test_worked_column_of_en_1993_1_2():
    """The pinned 4 m HEB 200 at 500 degC: the load the first-order solve used
    to accept at 97 % of its hot squash load, 1.5 times its buckling
    resistance, is refused; the limit sits well below that resistance."""
    ky, _, ke = v.fire_carbon_reduction_factors(500.0)
    n_pl = AREA * ky * FY
    ncr = euler_hot(500.0)
    lam = math.sqrt(n_pl / ncr)
    alpha = 0.65 * math.sqrt(235.0 / 355.0)
    phi = 0.5 * (1 + alpha * lam + lam ** 2)
    chi = 1 / (phi + math.sqrt(phi ** 2 - lam ** 2))
    n_b = chi * n_pl
    assert 0.1 * ncr < n_b < 0.97 * n_pl
    with pytest.raises(ValueError, match=SLENDER):
        v.fire_solve(*column(500.0, 0.97 * n_pl)[:2])


def test_restrained_head_halves_the_effective_length():
    """Held in rotation at its head about both axes, the column buckles as a
    pinned-fixed strut (effective length 0.699 L): the limit follows the
    frame's supports, not the bar's length."""
    ncr = euler_hot(500.0, 0.6992 * L)
    v.fire_solve(*column(500.0, 0.098 * ncr, top="dy dz rx ry rz")[:2])
    with pytest.raises(ValueError, match=SLENDER):
        v.fire_solve(*column(500.0, 0.102 * ncr, top="dy dz rx ry rz")[:2])


def test_tension_and_unloaded_members_are_not_checked():
    ncr = euler_hot(500.0)
    v.fire_solve(*column(500.0, -0.5 * ncr)[:2])   # a tie


@pytest.mark.parametrize("foot, top, l_eff", [("dx dy dz rx ry rz", "", 2.0),
                                              ("dx dy dz rx ry rz", "dy dz rx ry rz", 0.5)],
                         ids=["cantilever", "fixed at both ends"])
@pytest.mark.parametrize("n_bars", [1, 2, 4])
def test_limit_follows_the_end_fixity_whatever_the_cut(foot, top, l_eff, n_bars):
    """A cantilever and a column fixed at both ends, off the origin, in one,
    two (drawn from head to foot) or four bars: the limit sits at a tenth of
    Euler's hot load for their effective length (one bar fixed at both ends
    reads it 0.75 % high from its four pieces)."""
    ncr = euler_hot(500.0, l_eff * L)
    drawn_back = n_bars == 2

    def model(n):
        m = v.Model()
        mat = m.add_material(E=E)
        sec = m.add_section(sx=AREA, ix=1e-6, iy=sum(z * z * a for _, z, a in FIBRES), iz=I_MIN)
        nodes = [m.add_node(100.0 + L * k / n_bars, -50.0, 20.0) for k in range(n_bars + 1)]
        ends = [(nodes[k + 1], nodes[k]) if drawn_back else (nodes[k], nodes[k + 1]) for k in range(n_bars)]
        bars = [m.add_bar(a, b, sec, mat) for a, b in ends]
        m.support(nodes[0], foot)
        if top:
            m.support(nodes[-1], top)
        m.load_case().nodal_force(nodes[-1], fx=-n)
        box = v.fire_section_mesh([(-B / 2, -H / 2), (B / 2, -H / 2), (B / 2, H / 2), (-B / 2, H / 2)], 0.1)
        air = v.fire_material("siliceous", 0.0, 2400.0, 1.0, 1e-6)
        steel = v.steel_fire_structural(E, FY)
        rebar = [v.rebar_fiber(y, z, a, steel, 500.0) for y, z, a in FIBRES]
        return m, [v.fire_bar(b, box, air, [500.0] * len(box), rebar) for b in bars]

    v.fire_solve(*model(0.098 * ncr))
    with pytest.raises(ValueError) as e:
        v.fire_solve(*model(0.102 * ncr))
    got = SLENDER.match(str(e.value))
    assert got, str(e.value)
    assert float(got[4]) == pytest.approx(-ncr, rel=1e-2)
