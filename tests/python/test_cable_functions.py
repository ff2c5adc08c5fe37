"""The cable kernel without a model: the planar catenary against an
independent solve of the elastic-catenary equations, its flexibility and
length rates against finite differences, tension control, the Ernst chord
stiffness, the 3-D element tangent and the vertical-hanger closed form."""
import math

import numpy as np
import pytest
from scipy.optimize import fsolve

import vantelorix as vx


def span(h, v, l0, ea, w):
    """Projections (lx, lz) of an elastic catenary pulled by (h, v) at end 1."""
    lx = h * l0 / ea + h / w * (math.asinh((v + w * l0) / h) - math.asinh(v / h))
    lz = (v * l0 + 0.5 * w * l0 * l0) / ea + (math.hypot(h, v + w * l0) - math.hypot(h, v)) / w
    return lx, lz


def solve_hv(dx, dz, l0, ea, w, guess):
    """(H, V1) spanning (dx, dz), solved in units of the cable weight."""
    s = w * l0

    def eqs(x):
        lx, lz = span(x[0] * s, x[1] * s, l0, ea, w)
        return [(lx - dx) / l0, (lz - dz) / l0]

    sol, info, ok, msg = fsolve(eqs, [g / s for g in guess], xtol=1e-13, full_output=True)
    assert ok == 1 or max(abs(r) for r in eqs(sol)) < 1e-15, msg
    return sol * s


CHORDS = [  # dx, dz, l0, ea, w
    (100.0, 0.0, 101.0, 1e8, 100.0),
    (80.0, 30.0, 86.0, 5e7, 250.0),
    (50.0, -20.0, 53.9, 2e9, 30.0),
    (200.0, 60.0, 209.0, 3e9, 600.0),  # taut stay
]


@pytest.mark.parametrize("dx, dz, l0, ea, w", CHORDS)
def test_catenary_against_independent_solve(dx, dz, l0, ea, w):
    c = vx.cable_catenary(dx, dz, l0, ea, w)
    h, v1 = solve_hv(dx, dz, l0, ea, w, [0.7 * c.h, 1.3 * c.v1 - 1.0])
    assert c.h == pytest.approx(h, rel=1e-9)
    assert c.v1 == pytest.approx(v1, rel=1e-9, abs=1e-9 * h)
    assert c.regime == "exact" and c.l0 == l0
    assert c.v2 == pytest.approx(c.v1 + w * l0, rel=1e-15)
    assert c.force_end1() == (c.h, c.v1)
    assert c.force_end2() == (-c.h, -c.v2)
    assert c.t1 == math.hypot(c.h, c.v1) and c.t2 == math.hypot(c.h, c.v2)
    x, z = c.position_at(l0)
    assert x == pytest.approx(dx, abs=1e-11 * l0) and z == pytest.approx(dz, abs=1e-11 * l0)
    assert c.position_at(0.0) == (0.0, 0.0)
    np.testing.assert_allclose(np.array(c.stiffness()) @ np.array(c.flexibility()), np.eye(2), atol=1e-12)
    # Length rates at held anchors against central differences of re-solves.
    d = 1e-6 * l0
    up, dn = vx.cable_catenary(dx, dz, l0 + d, ea, w), vx.cable_catenary(dx, dz, l0 - d, ea, w)
    dh, dv = c.d_dl0()
    assert dh == pytest.approx((up.h - dn.h) / (2 * d), rel=1e-5)
    assert dv == pytest.approx((up.v1 - dn.v1) / (2 * d), rel=1e-5, abs=1e-5 * abs(dh))
    # The stretched length exceeds the unstrained one by the elastic elongation.
    assert l0 < c.stretched_length() < l0 * (1 + max(c.t1, c.t2) / ea)


def test_tension_control_round_trips():
    dx, dz, ea, w = 120.0, 25.0, 4e8, 180.0
    for key, target in (("h", 2.5e5), ("t1", 2.6e5), ("t2", 2.7e5)):
        l0, c = vx.cable_tension_control(dx, dz, ea, w, **{key: target})
        assert c.l0 == l0
        assert getattr(c, key) == pytest.approx(target, rel=1e-9)
        again = vx.cable_catenary(dx, dz, l0, ea, w)
        assert getattr(again, key) == pytest.approx(target, rel=1e-9)
    text = "give exactly one tension target: h=, t1= or t2="
    for kwargs in ({}, {"t1": 1e5, "t2": 1e5}, {"h": None}, {"h": 1e5, "t1": 1e5, "t2": 1e5}):
        with pytest.raises(ValueError) as e:
            vx.cable_tension_control(dx, dz, ea, w, **kwargs)
        assert str(e.value) == text
    l0, _ = vx.cable_tension_control(dx, dz, ea, w, h=2.5e5, t1=None)
    assert l0 > 0


@pytest.mark.parametrize("ea, lc, w, h", [(1e9, 150.0, 50.0, 1e6), (1e9, 150.0, 800.0, 3e5), (2e8, 40.0, 0.0, 1e4)])
def test_k_comb(ea, lc, w, h):
    k, chi, note = vx.cable_k_comb(ea, lc, w, h)
    if w == 0.0:
        assert (k, chi, note) == (ea / lc, 0.0, None)
        return
    assert k == pytest.approx(1.0 / (lc / ea + w * w * lc ** 3 / (12 * h ** 3)), rel=1e-14)
    assert chi == pytest.approx(w * lc / h, rel=1e-15)
    if chi > 0.1:
        assert note == (
            f"NOTE: cable sag parameter w*Lc/H = {chi:.6f} exceeds 0.1: the linear (Ernst) surrogate stiffness "
            f"error bound chi^2/10 = {chi * chi / 10:.3e} exceeds 1e-3 relative; use the exact catenary regime"
        ).replace("e-0", "e-")
    else:
        assert note is None


def test_cable_element_tangent_against_differences():
    p1, p2 = (1.0, 2.0, 30.0), (41.0, 17.0, 2.0)
    l0, ea, w = 53.0, 8e8, 300.0
    c = vx.solve_cable_element(p1, p2, l0, ea, w)
    H, V1, V2, T1, T2 = c.plane()
    assert c.f1 == pytest.approx((H * 40 / c.dxh, H * 15 / c.dxh, V1), rel=1e-15)
    assert c.f2 == pytest.approx((-H * 40 / c.dxh, -H * 15 / c.dxh, -V2), rel=1e-15)
    assert c.dxh == math.hypot(40.0, 15.0)
    assert (T1, T2) == (math.hypot(H, V1), math.hypot(H, V2))
    k = np.array(c.k_node())
    np.testing.assert_array_equal(k, k.T)
    d = 1e-5
    for j in range(3):
        up, dn = list(p2), list(p2)
        up[j] += d
        dn[j] -= d
        col = (np.array(vx.solve_cable_element(p1, tuple(up), l0, ea, w).f1)
               - np.array(vx.solve_cable_element(p1, tuple(dn), l0, ea, w).f1)) / (2 * d)
        np.testing.assert_allclose(k[:, j], col, rtol=1e-6, atol=1e-6 * abs(k).max())
    pair = np.array(c.k_pair())
    np.testing.assert_array_equal(pair, np.block([[k, -k], [-k, k]]))


def test_kernel_errors_are_bare():
    cases = [
        (lambda: vx.cable_catenary(10.0, 0.0, 10.5, -1.0, 0.0), "cable EA must be > 0 (got -1)"),
        (lambda: vx.cable_catenary(10.0, float("nan"), 10.5, 1e6, 0.0), "non-finite cable input: dz"),
        (lambda: vx.solve_cable_element((0.0, 0.0, 0.0), (0.0, 0.0, 10.0), 10.5, 1e6, 1.0),
         "vertical cable chord (horizontal projection 0 vs scale 10.5): the (H,V) catenary parameterization "
         "degenerates; vertical hangers are not supported by this kernel"),
        (lambda: vx.cable_k_comb(1e6, 10.0, -1.0, 1e3), "cable weight per length must be >= 0 (got -1)"),
    ]
    for call, text in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    with pytest.raises(TypeError):
        vx.solve_cable_element([0.0, 0.0, 0.0], (10.0, 0.0, 0.0), 10.5, 1e6, 1.0)


HANGERS = [  # lg, t_bot, w, ea
    (10.0, 1e5, 1e-6, 1e10),
    (10.0, 1e5, 1e-9, 1e10),
    (10.0, 0.0, 1e-9, 1e10),
    (10.0, 1e5, 0.0, 1e10),
    (10.0, 1e5, -0.0, 1e10),
    (25.0, 3e6, 900.0, 4e8),
    (3.0, -2e5, 50.0, 1e7),
    (1e-3, 1e4, 1e3, 1e6),
]


@pytest.mark.parametrize("lg, t_bot, w, ea", HANGERS)
def test_hanger_l0_satisfies_its_equation(lg, t_bot, w, ea):
    l0 = vx.hanger_l0(lg, t_bot, w, ea)
    assert l0 + (t_bot * l0 + w * l0 * l0 / 2) / ea == pytest.approx(lg, rel=1e-12)
    if w == 0.0:
        assert l0 == lg / (t_bot / ea + 1)


def test_hanger_l0_refusals():
    cases = [
        ((0.0, 1e5, 1.0, -1.0), "hanger geometric length must be finite and > 0"),
        ((float("inf"), 1e5, 1.0, 1e6), "hanger geometric length must be finite and > 0"),
        ((10.0, 1e5, 1.0, 0.0), "hanger EA must be > 0"),
        ((10.0, float("nan"), 1.0, 1e6), "hanger tension/weight out of range"),
        ((10.0, 1e5, -1.0, 1e6), "hanger tension/weight out of range"),
        ((10.0, -1e6, 0.0, 1e6), "hanger tension/weight out of range"),
        ((10.0, -2e6, 0.0, 1e6), "hanger tension/weight out of range"),
        ((10.0, -2e6, 5.0, 1e6), "hanger tension/weight out of range"),
    ]
    for args, text in cases:
        with pytest.raises(ValueError) as e:
            vx.hanger_l0(*args)
        assert str(e.value) == "bad UELM layout: " + text, args
