"""The mass of bars whose section varies along them and of bars that reach
their nodes through rigid arms, as every dynamic analysis reads it: the whole
mass against the integral of rho A written here (scipy) and the self-weight
reactions, the frequencies of haunched girders against a fine model of
prismatic pieces whose sections are sampled from the laws written here, and
offset members against the same flexible members drawn without arms."""
import math

import numpy as np
import pytest
from scipy import integrate

import vantelorix as v

E, RHO, G = 3.5e10, 2500.0, 9.81
SPAN = 40.0


def recip_parabola(o, mid, e):
    """The 1/P law: the area whose reciprocal is the parabola through the stations."""
    r0, rm, r1 = 1.0 / o, 1.0 / mid, 1.0 / e
    return lambda s: 1.0 / (r0 + (4.0 * rm - 3.0 * r0 - r1) * s + 2.0 * (r0 + r1 - 2.0 * rm) * s * s)


# Along each span the area goes 8 -> 4 -> 8 m^2 (deep over the supports).
SPAN_AREA = recip_parabola(8.0, 4.0, 8.0)


def props(a):
    return {"sx": a, "ix": 0.4 * a * a, "iy": 0.15 * a * a, "iz": 0.6 * a * a}


def bar_laws(law, xa, xb):
    """The laws of sx, ix, iy and iz along a bar from xa to xb (span
    abscissae) as the model interpolates its stations, the section of the
    span at the bar's ends (and middle): 1/P through the three stations, or
    straight between the end stations with iz (the height's axis) the cube
    of a straight height."""
    st = [props(SPAN_AREA(x / SPAN)) for x in (xa, 0.5 * (xa + xb), xb)]
    if law == "para":
        return {k: recip_parabola(st[0][k], st[1][k], st[2][k]) for k in st[0]}, st
    lin = lambda u, w: (lambda s: u + (w - u) * s)
    out = {k: lin(st[0][k], st[2][k]) for k in st[0]}
    h0, h1 = st[0]["iz"] ** (1 / 3), st[2]["iz"] ** (1 / 3)
    out["iz"] = lambda s: (h0 + (h1 - h0) * s) ** 3
    return out, st


def girder(law, per_span, pieces=0):
    """Two 40 m spans in `per_span` haunched bars each, or, with `pieces`,
    each such bar drawn as that many prismatic bars sampled at their middles."""
    m = v.Model()
    c = m.add_material(E, rho=RHO)
    xs = np.linspace(0.0, SPAN, per_span + 1)
    nodes = [m.add_node(0.0, 0.0, 0.0)]
    for span in range(2):
        for xa, xb in zip(xs, xs[1:]):
            laws, st = bar_laws(law, xa, xb)
            x0 = span * SPAN + xa
            if pieces:
                for k in range(pieces):
                    s = (k + 0.5) / pieces
                    sec = m.add_section(**{p: f(s) for p, f in laws.items()})
                    n = m.add_node(x0 + (xb - xa) * (k + 1) / pieces, 0.0, 0.0)
                    m.add_bar(nodes[-1], n, sec, c)
                    nodes.append(n)
                continue
            sec = m.add_section_var_para(*st) if law == "para" else m.add_section_var_lin(st[0], st[2], "y")
            n = m.add_node(x0 + xb - xa, 0.0, 0.0)
            m.add_bar(nodes[-1], n, sec, c)
            nodes.append(n)
    m.support(nodes[0], "dx dy dz rx")
    for n in (nodes[len(nodes) // 2], nodes[-1]):
        m.support(n, "dy dz")
    return m, nodes


@pytest.mark.parametrize("law", ["para", "lin"])
@pytest.mark.parametrize("per_span", [1, 2, 3, 4])
def test_whole_mass_is_the_self_weight_and_the_integral_of_rho_a(law, per_span):
    m, nodes = girder(law, per_span)
    xs = np.linspace(0.0, SPAN, per_span + 1)
    rho_a = 2 * sum(RHO * (xb - xa) * integrate.quad(bar_laws(law, xa, xb)[0]["sx"], 0.0, 1.0, epsabs=0, epsrel=1e-13)[0]
                    for xa, xb in zip(xs, xs[1:]))
    m.load_case("self weight").self_weight(gz=-G)
    res = m.solve()
    carried = sum(res.reaction(n, "dz") for n in nodes) / G
    modes = m.modal_analysis()
    for d in (0, 1, 2):
        assert modes.total_mass_with_supports(d) == pytest.approx(rho_a, rel=1e-12)
    assert carried == pytest.approx(rho_a, rel=1e-12)
    if law == "para" and per_span == 1:
        assert rho_a > 1.2 * 2 * SPAN * 4.0 * RHO   # 498.6 t, where the mid-span section weighs 400 t


@pytest.mark.parametrize("law", ["para", "lin"])
def test_frequencies_match_a_fine_model_of_prismatic_pieces(law):
    coarse = np.array(girder(law, 4)[0].modal_frequencies()[:6])
    fine = np.array(girder(law, 4, pieces=48)[0].modal_frequencies()[:6])
    assert np.allclose(coarse, fine, rtol=4e-3, atol=0.0)


def column(arm):
    """A 6 m steel cantilever in 10 bars; its last bar reaches the top node
    directly or through a 1.5 m rigid arm along or across the column."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    sec = m.add_section(sx=0.01, ix=2e-5, iy=1.2e-5, iz=3e-5)
    nodes = [m.add_node(0.0, 0.0, 0.6 * i) for i in range(10)]
    tip, ecc = {"none": ((0.0, 0.0, 6.0), None),
                "axial": ((0.0, 0.0, 7.5), [0.0, 0.0, -1.5]),
                "transverse": ((1.2, -0.9, 6.0), [-1.2, 0.9, 0.0])}[arm]
    nodes.append(m.add_node(*tip))
    for i, (a, b) in enumerate(zip(nodes, nodes[1:])):
        m.add_bar(a, b, sec, steel, ecc_ex=ecc if i == 9 else None)
    m.support(nodes[0], "dx dy dz rx ry rz")
    return m


@pytest.mark.parametrize("arm", ["axial", "transverse"])
def test_offset_bars_vibrate_as_the_members_drawn_without_arms(arm):
    plain = np.array(column("none").modal_frequencies())
    offset = np.array(column(arm).modal_frequencies())
    assert np.allclose(offset, plain, rtol=1e-9, atol=0.0)
    # The plain column against the cantilever's closed form (10 elements).
    w1 = 1.875104068711961 ** 2 * math.sqrt(2.1e11 * 1.2e-5 / (7850.0 * 0.01 * 6.0 ** 4))
    assert plain[0] == pytest.approx(w1, rel=1e-4)
