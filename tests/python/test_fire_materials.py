"""Hot concrete and hot steel from Python: every property against an
independent evaluation of the EN 1992-1-2 / EN 1993-1-2 formulas at 10, 20,
150, 650, 1200 and 1500 °C, the steel law's constants and branches against
numpy, the words and the order of the checks with their exact texts, and
the classes without constructors."""
import math
import re

import numpy as np
import pytest

import vantelorix as vx

THETAS = [10.0, 20.0, 150.0, 650.0, 1200.0, 1500.0]
TT = np.array([20, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200], dtype=float)

# EN 1992-1-2 Table 3.1 and EN 1993-1-2 Table 3.1, and the reinforcing class
# N hot-rolled of Table 3.2a, transcribed here.
KC_SIL = [1, 1, .95, .85, .75, .6, .45, .3, .15, .08, .04, .01, 0]
KC_CAL = [1, 1, .97, .91, .85, .74, .6, .43, .27, .15, .06, .02, 0]
EPS_C1 = [.0025, .004, .0055, .007, .01, .015, .025, .025, .025, .025, .025, .025, .025]
EPS_CU1 = [.02, .0225, .025, .0275, .03, .0325, .035, .0375, .04, .0425, .045, .0475, .0475]
CARBON = ([1, 1, 1, 1, 1, .78, .47, .23, .11, .06, .04, .02, 0],
          [1, 1, .807, .613, .42, .36, .18, .075, .05, .0375, .025, .0125, 0],
          [1, 1, .9, .8, .7, .6, .31, .13, .09, .0675, .045, .0225, 0])
REBAR_X = ([1, 1, 1, 1, .9, .7, .47, .23, .11, .06, .04, .02, 0],
           [1, 1, .87, .74, .7, .51, .18, .07, .05, .04, .02, .01, 0],
           [1, 1, .95, .9, .75, .6, .31, .13, .09, .07, .04, .02, 0])


def clamp(t):
    return min(max(t, 20.0), 1200.0)


def table(col, t):
    return float(np.interp(clamp(t), TT, col))


def thermal_concrete(calcareous, t):
    t = clamp(t)
    if calcareous:
        return -1.2e-4 + 6e-6 * t + 1.4e-11 * t ** 3 if t <= 805 else 0.012
    return -1.8e-4 + 9e-6 * t + 2.3e-11 * t ** 3 if t <= 700 else 0.014


def specific_heat(u, t):
    t = clamp(t)
    if t <= 100:
        return 900.0
    if t <= 200:
        if u == 0:
            return t - 100 + 900
        peak = 900 + 570 * u / 1.5 if u <= 1.5 else 1470 + 550 * (u - 1.5) / 1.5
        return peak if t <= 115 else peak + (t - 115) * (1000 - peak) / 85
    return 1000 + 0.5 * (t - 200) if t <= 400 else 1100.0


def density(rho, t):
    t = clamp(t)
    if t <= 115:
        return rho
    if t <= 200:
        return rho * (1 - 0.02 * (t - 115) / 85)
    if t <= 400:
        return rho * (0.98 - 0.03 * (t - 200) / 200)
    return rho * (0.95 - 0.07 * (t - 400) / 800)


def thermal_steel(prestressing, t):
    t = clamp(t)
    if prestressing:
        return -2.016e-4 + 1e-5 * t + 4e-9 * t * t
    if t <= 750:
        return -2.416e-4 + 1.2e-5 * t + 4e-9 * t * t
    return 0.011 if t <= 860 else 2e-5 * t - 0.0062


@pytest.mark.parametrize("theta", THETAS)
def test_concrete_properties_against_the_en_formulas(theta):
    for word, cols, cal in (("Siliceous", KC_SIL, False), ("CAL", KC_CAL, True)):
        m = vx.fire_material(word, 1.5, 2400.0, 3.3e10, 3.5e7)
        kc, e1, eu = table(cols, theta), table(EPS_C1, theta), table(EPS_CU1, theta)
        approx = lambda x: pytest.approx(x, rel=1e-13, abs=1e-15)
        assert m.fck(theta) == approx(kc * 3.5e7)
        assert m.e_modulus(theta) == approx(kc * 0.0025 / e1 * 3.3e10)
        assert (m.eps_c1(theta), m.eps_cu1(theta)) == (approx(e1), approx(eu))
        assert m.thermal_strain(theta) == approx(thermal_concrete(cal, theta))
        assert m.conductivity(theta) == approx(1.36 - 0.136 * clamp(theta) / 100 + 0.0057 * (clamp(theta) / 100) ** 2)
        assert m.specific_heat(theta) == approx(specific_heat(1.5, theta))
        assert m.density(theta) == approx(density(2400.0, theta))
        aggregate = "calcareous" if cal else "siliceous"
        assert vx.fire_concrete_kc(aggregate, theta) == approx(kc)
        assert vx.fire_concrete_ke(aggregate.upper(), theta) == approx(kc * 0.0025 / e1)
        assert vx.fire_concrete_thermal_strain(aggregate, theta) == approx(thermal_concrete(cal, theta))
    assert vx.fire_concrete_strains(theta) == (pytest.approx(table(EPS_C1, theta)), pytest.approx(table(EPS_CU1, theta)))
    for u in (0.0, 1.0, 1.5, 3.0):
        assert vx.fire_concrete_specific_heat(u, theta) == pytest.approx(specific_heat(u, theta), rel=1e-14)
    assert vx.fire_carbon_reduction_factors(theta) == pytest.approx(tuple(table(c, theta) for c in CARBON), abs=1e-15)
    assert vx.fire_rebar_reduction_factors("X", theta) == pytest.approx(tuple(table(c, theta) for c in REBAR_X),
                                                                       abs=1e-15)


def test_named_values():
    m = vx.fire_material("sil", 1.5, 2400.0, 3.3e10, 3.5e7)
    assert m.specific_heat(150.0) == pytest.approx(1276.4705882352941, rel=1e-15)
    assert vx.fire_material("sil", 0.0, 2400.0, 3.3e10, 3.5e7).specific_heat(150.0) == 950.0
    assert vx.fire_concrete_strains(650.0) == pytest.approx((0.025, 0.03625), rel=1e-15)
    assert vx.fire_concrete_strains(1200.0) == (0.025, 0.0475)
    for name in ("fck", "e_modulus", "eps_c1", "thermal_strain", "conductivity", "specific_heat", "density"):
        f = getattr(m, name)
        assert f(10.0) == f(20.0) and f(1500.0) == f(1200.0)


def hot_params(e20, fref, factors, eps_t, eps_u):
    """EN 1993-1-2 Table 3.1 constants, written from the standard."""
    ky, kp, ke = factors
    E, fy, fp = ke * e20, ky * fref, kp * fref
    if E <= 0:
        return dict(E=E, fy=fy, fp=fp, ep=0.02, a=0.0, b=0.0, c=0.0, et=eps_t, eu=eps_u)
    ep, ey = fp / E, 0.02
    c = (fy - fp) ** 2 / ((ey - ep) * E - 2 * (fy - fp)) if fy > fp else 0.0
    a = math.sqrt((ey - ep) * (ey - ep + c / E))
    b = math.sqrt(c * (ey - ep) * E + c * c)
    return dict(E=E, fy=fy, fp=fp, ep=ep, a=a, b=b, c=c, et=eps_t, eu=eps_u)


def np_stress(p, eps):
    x = abs(eps)
    if x <= p["ep"]:
        s = p["E"] * x
    elif x < 0.02:
        s = p["fp"] - p["c"] + p["b"] / p["a"] * math.sqrt(p["a"] ** 2 - (0.02 - x) ** 2) if p["a"] > 0 else p["fy"]
    elif x <= p["et"]:
        s = p["fy"]
    elif x < p["eu"]:
        s = p["fy"] * (1 - (x - p["et"]) / (p["eu"] - p["et"]))
    else:
        s = 0.0
    return math.copysign(s, eps) if s else 0.0


@pytest.mark.parametrize("theta", [20.0, 150.0, 450.0, 650.0, 950.0])
def test_steel_law_against_the_standard(theta):
    s = vx.steel_fire_structural(2.1e11, 3.55e8)
    p = hot_params(2.1e11, 3.55e8, tuple(table(c, theta) for c in CARBON), 0.15, 0.2)
    assert s.reduction_factors(theta) == pytest.approx(tuple(table(c, theta) for c in CARBON), abs=1e-15)
    assert (s.e_modulus(theta), s.f_y(theta), s.f_p(theta)) == pytest.approx((p["E"], p["fy"], p["fp"]), rel=1e-14)
    assert s.thermal_strain(theta) == pytest.approx(thermal_steel(False, theta), rel=1e-13)
    for eps in [0.2 * p["ep"], p["ep"], 0.5 * (p["ep"] + 0.02), 0.0199, 0.02, 0.1, 0.15, 0.17, 0.2, 0.3]:
        for e in (eps, -eps):
            want = np_stress(p, e)
            assert s.stress(theta, e) == pytest.approx(want, rel=1e-12, abs=1e-6)
            assert s.secant(theta, e) == pytest.approx(p["E"] if abs(e) <= p["ep"] else abs(want / e), rel=1e-12,
                                                       abs=1e-3)
        assert s.tangent(theta, eps) == s.tangent(theta, -eps)
    # The prestressing steel: beta * f_pk, tabulated strain limits, its own expansion.
    q = vx.steel_fire_prestressing(1.95e11, 1.86e9, 0.9, "qt")
    assert q.f_y(20.0) == pytest.approx(0.9 * 1.86e9)
    assert q.thermal_strain(theta) == pytest.approx(thermal_steel(True, theta), rel=1e-13)
    assert q.stress(theta, 0.04) == pytest.approx(q.f_y(theta), rel=1e-12)  # on the plateau from 0.02 to eps_t >= 0.05


def test_words_and_the_order_of_checks():
    assert vx.fire_material("Calcareous", 0.0, 2300.0, 3e10, 3e7).fck(700.0) == pytest.approx(0.43 * 3e7)
    with pytest.raises(ValueError, match=r"^unknown aggregate 'granite' \(use 'siliceous' or 'calcareous'\)$"):
        vx.fire_material("Granite", 1.0, 2400.0, 3e10, 3e7)
    with pytest.raises(ValueError, match=r"^unknown aggregate 'cal' "):
        vx.fire_concrete_kc("cal", 300.0)
    moisture = r"^moisture_pct must be finite and in \[0, 3\] % \(EN 1992-1-2 section 3.3.2\(2\)\); got "
    for bad, text in ((3.01, "3.01"), (-0.1, "-0.1"), (float("nan"), "NaN")):
        with pytest.raises(ValueError, match=moisture + re.escape(text) + "$"):
            vx.fire_material("Granite", bad, 2400.0, 3e10, 3e7)
    vx.fire_material("sil", 3.0, 2400.0, 3e10, 3e7)
    with pytest.raises(ValueError, match=r"^moisture_pct must be in 0..=3$"):
        vx.fire_concrete_specific_heat(3.5, 100.0)
    with pytest.raises(ValueError, match=r"^unknown rebar kind 'n_hot' \(use 'N_hot', 'N_cold', or 'X'\)$"):
        vx.steel_fire_reinforcing(-1.0, 5e8, "n_hot")  # the word before the numbers
    a = vx.steel_fire_reinforcing(2e11, 5e8, "N_hot_rolled")
    b = vx.steel_fire_reinforcing(2e11, 5e8, "N_hot")
    assert [a.stress(t, 0.01) for t in THETAS] == [b.stress(t, 0.01) for t in THETAS]
    with pytest.raises(ValueError, match=r"^unknown prestress kind 'QT' \(use 'cw_A', 'cw_B', or 'qt'\)$"):
        vx.steel_fire_prestressing(2e11, 1.8e9, 2.0, "QT")
    vx.steel_fire_prestressing(2e11, 1.8e9, 1.0, "cold_worked_B")
    for beta, text in ((0.0, "prestressing beta = 0 must lie in (0, 1]"),
                       (1.2, "prestressing beta = 1.2 must lie in (0, 1]"),
                       (float("nan"), "beta must be finite")):
        with pytest.raises(ValueError) as e:
            vx.steel_fire_prestressing(2e11, 1.8e9, beta, "cw_A")
        assert str(e.value) == text
    for args, text in (((float("inf"), 3e8), "e_20 must be finite"), ((2e11, 0.0), "f_y must be > 0"),
                       ((-2e11, float("nan")), "e_20 must be > 0")):
        with pytest.raises(ValueError) as e:
            vx.steel_fire_structural(*args)
        assert str(e.value) == text
    with pytest.raises(ValueError, match="^f_yk must be finite$"):
        vx.steel_fire_reinforcing(2e11, float("nan"), "X")
    # A temperature that is not a number is refused by every hot-steel query.
    hot = vx.steel_fire_structural(2.1e11, 3.55e8)
    for query in (hot.f_y, hot.f_p, hot.e_modulus, hot.thermal_strain, hot.reduction_factors,
                  lambda t: hot.stress(t, 0.01)):
        with pytest.raises(ValueError, match=r"^SteelFireMaterial\.\w+: theta_c = NaN must be finite$"):
            query(float("nan"))
    for cls in (vx.FireMaterial, vx.SteelFireMaterial):
        with pytest.raises(TypeError):
            cls()
    with pytest.raises(TypeError):
        vx.fire_material(1, 1.0, 2400.0, 3e10, 3e7)



@pytest.mark.parametrize("rho, e, fck, text", [
    (-2400.0, 3.3e10, 3e7, "rho_20 = -2400 kg/m3 must be > 0"),
    (2.4, 3.3e10, 3e7, "rho_20 = 2.4 kg/m3 is no concrete: the density is in kg/m3 whatever the model's units "
                       "(2.4 t/m3 is 2400 kg/m3)"),
    (2400.0, -3.3e10, 3e7, "e_20 = -33000000000 must be > 0"),
    (2400.0, 3.3e10, -3e7, "fck_20 = -30000000 must be >= 0 (a compressive strength)"),
    # The unit of stresses in force is read from the modulus beside the strength.
    (2400.0, 3.3e10, 30.0, "fck_20 = 30 is 0.00003 MPa beside e_20 = 33000000000, a modulus in Pa: a strength "
                           "typed in MPa? 30 MPa is 30000000 in Pa"),
    (2400.0, 3.3e7, 30.0, "fck_20 = 30 is 0.03 MPa beside e_20 = 33000000, a modulus in kPa: a strength typed "
                          "in MPa? 30 MPa is 30000 in kPa"),
    (2400.0, 33000.0, 3e7, "fck_20 = 30000000 is 30000000 MPa beside e_20 = 33000, a modulus in MPa: a strength "
                           "typed in Pa? 30 MPa is 30 in MPa"),
])
def test_fire_material_refuses_numbers_no_concrete_has(rho, e, fck, text):
    with pytest.raises(ValueError) as err:
        vx.fire_material("siliceous", 1.5, rho, e, fck)
    assert str(err.value) == "fire_material: " + text


@pytest.mark.parametrize("e, fck", [
    (3.3e10, 3e7), (3.3e7, 3e4), (33000.0, 30.0),   # Pa, kN and m, N and mm: the same C30
    (1.8e10, 90e6), (1.0e10, 1.2e7),                 # high strength, lightweight
    (1.0, 1e-6), (3.3e10, 1e-6), (3.3e10, 0.0),      # strengthless fillers of a steel section
])
def test_fire_material_accepts_every_consistent_unit(e, fck):
    assert vx.fire_material("siliceous", 1.5, 2400.0, e, fck).fck(20.0) == fck


@pytest.mark.parametrize("maker, args, text", [
    (vx.steel_fire_structural, (2.1e11, 355.0), "steel_fire_structural: f_y = 355 is 0.000355 MPa beside e_20 = "
     "210000000000, a modulus in Pa: a strength typed in MPa? 355 MPa is 355000000 in Pa"),
    (vx.steel_fire_reinforcing, (2e5, 5e8, "N_hot"), "steel_fire_reinforcing: f_yk = 500000000 is 500000000 MPa "
     "beside e_20 = 200000, a modulus in MPa: a strength typed in Pa? 500 MPa is 500 in MPa"),
    (vx.steel_fire_prestressing, (1.95e8, 1860.0, 0.9, "cw_A"), "steel_fire_prestressing: f_pk = 1860 is 1.86 "
     "MPa beside e_20 = 195000000, a modulus in kPa: a strength typed in MPa? 1860 MPa is 1860000 in kPa"),
])
def test_hot_steel_refuses_a_strength_typed_in_another_unit(maker, args, text):
    """The unit of stresses read from the modulus, as for hot concrete."""
    with pytest.raises(ValueError) as err:
        maker(*args)
    assert str(err.value) == text


@pytest.mark.parametrize("e, f", [(2e11, 5e8), (2e8, 5e5), (2e5, 500.0), (2e5, 1860.0), (1.0, 1.0)])
def test_hot_steel_accepts_every_consistent_unit(e, f):
    """Pa, kN and m, N and mm; a modulus no steel has leaves the strength unchecked."""
    assert vx.steel_fire_reinforcing(e, f, "N_hot").f_y(20.0) == pytest.approx(f, rel=1e-12)
    assert vx.steel_fire_structural(e, f).f_y(20.0) == pytest.approx(f, rel=1e-12)
