"""Concrete creep by hand: Kelvin-chain fits against scipy's NNLS on the same
system, the rate-type state against its closed form, the date grids as one
table of values and exact messages, Volterra sums against the law's own
creep coefficient, and the maturity closed forms."""
import math

import numpy as np
import pytest
from scipy.optimize import nnls

import vantelorix as v

LAW = v.Concrete("ec2", 40.0)
AGES = [1, 3, 7, 14, 28, 56, 112, 224, 448, 896, 1792, 3650]
TAUS = [10.0 ** (-2 + k / 2) for k in range(15)]


def default_durations():
    big, small = math.log(30000 / 0.01), math.log(0.01)
    return [math.exp(float(k) * big / 63 + small) for k in range(64)]


@pytest.fixture(scope="module")
def chain():
    return v.KelvinChain.fit_default(LAW)


def notes(exc_info):
    return getattr(exc_info.value, "__notes__", [])


# ---- KelvinChain -------------------------------------------------------------

def test_default_fit_is_the_nnls_solution_on_the_default_grids(chain):
    durations = np.array(default_durations())
    basis = 1.0 - np.exp(-durations[:, None] / np.array(TAUS)[None, :])  # 64 x 15
    for t0 in AGES:
        target = np.array([LAW.creep_coefficient(t0 + d, t0) for d in durations])
        expected, _ = nnls(basis, target)
        got = chain.coeffs_at(t0)
        assert len(got) == 15 and min(got) >= 0.0
        assert np.allclose(got, expected, rtol=0, atol=1e-10), t0
    taus = chain.taus()
    assert len(taus) == 15 and taus[0] == pytest.approx(0.01, rel=1e-15) and taus[-1] == pytest.approx(1e5, rel=1e-15)
    taus.append(1.0)
    assert len(chain.taus()) == 15  # a copy


def test_default_durations_are_bit_equal_to_the_documented_grid(chain):
    explicit = v.KelvinChain.fit(LAW, AGES, chain.taus(), default_durations())
    for t0 in AGES + [0.5, 20.0, 5000.0]:
        assert explicit.coeffs_at(t0) == chain.coeffs_at(t0)


def test_coeffs_at_clamps_and_interpolates_in_log_age(chain):
    assert chain.coeffs_at(0.1) == chain.coeffs_at(1.0)
    assert chain.coeffs_at(1e5) == chain.coeffs_at(3650.0)
    lo, hi = np.array(chain.coeffs_at(14.0)), np.array(chain.coeffs_at(28.0))
    w = (math.log(20.0) - math.log(14.0)) / (math.log(28.0) - math.log(14.0))
    assert np.allclose(chain.coeffs_at(20.0), lo + (hi - lo) * w, rtol=1e-14, atol=0)
    # the chain reproduces the law it was fitted to
    a = np.array(chain.coeffs_at(28.0))
    for t in (30.0, 100.0, 1000.0, 10000.0):
        phi = float(np.sum(a * (1.0 - np.exp(-(t - 28.0) / np.array(chain.taus())))))
        assert phi == pytest.approx(LAW.creep_coefficient(t, 28.0), rel=2e-2)
    with pytest.raises(ValueError, match=r"^loading age t0 must be finite, got NaN$"):
        chain.coeffs_at(math.nan)


@pytest.mark.parametrize("ages, taus, durations, message", [
    ([28, 7], TAUS, [1.0, 2.0], "ages grid must be non-empty and strictly ascending"),
    ([0, 1], TAUS, [1.0, 2.0], "ages must be strictly positive, got 0"),
    ([7, 28], [], [1.0, 2.0], "taus grid must be non-empty and strictly ascending"),
    ([7, 28], TAUS, [0, 1], "durations must be strictly positive, got 0"),
    ([7, 28], [1.0, 1.0], [1.0, 2.0], "taus grid must be non-empty and strictly ascending"),
])
def test_fit_refuses_malformed_grids_with_the_bare_message(ages, taus, durations, message):
    with pytest.raises(ValueError) as e:
        v.KelvinChain.fit(LAW, ages, taus, durations)
    assert str(e.value) == message


@pytest.mark.parametrize("args, name", [
    (("law", AGES, TAUS, [1.0]), "concrete"),
    ((LAW, "1 3 7", TAUS, [1.0]), "ages"),
    ((LAW, AGES, TAUS, ["x"]), "durations"),
])
def test_fit_conversion_errors_name_the_argument(args, name):
    with pytest.raises(TypeError) as e:
        v.KelvinChain.fit(*args)
    assert notes(e) == [f"while processing '{name}'"]


# ---- KelvinState -------------------------------------------------------------

def test_state_steps_by_the_closed_form(chain):
    taus = np.array(chain.taus())
    c = np.linspace(0.05, 0.4, 15)
    st = chain.state()
    st.add_stress(list(c) + [9.0, 9.0], -3.0)  # extra coefficients are ignored
    assert st.creep() == 0.0                   # nothing shows before an advance
    st.advance(0.0)
    st.advance(-1.0)
    assert st.creep() == 0.0
    st.advance(40.0)
    expected = -3.0 * float(np.sum(c * (1.0 - np.exp(-40.0 / taus))))
    assert st.creep() == pytest.approx(expected, rel=1e-14)
    st.advance(1e9)
    assert st.creep() == pytest.approx(-3.0 * c.sum(), rel=1e-14)

    fresh = chain.state()
    fresh.advance(100.0)
    fresh.add_stress([], 5.0)
    fresh.advance(100.0)
    assert fresh.creep() == 0.0


def test_two_advances_equal_one(chain):
    a, b = chain.state(), chain.state()
    for s in (a, b):
        s.add_stress(chain.coeffs_at(28.0), 10.0)
        s.advance(3.0)
        s.add_stress(chain.coeffs_at(31.0), -4.0)
    a.advance(17.5)
    a.advance(250.25)
    b.advance(17.5 + 250.25)
    assert a.creep() == pytest.approx(b.creep(), rel=1e-14, abs=0)


def test_state_history_follows_the_law_it_was_fitted_to(chain):
    # Loaded at 28 days, unloaded by half at 60: the state against the Volterra sum of the law.
    st = chain.state()
    st.add_stress(chain.coeffs_at(28.0), 10.0)
    st.advance(32.0)
    st.add_stress(chain.coeffs_at(60.0), -5.0)
    st.advance(940.0)
    reference = v.volterra_creep(LAW, [(28.0, 10.0), (60.0, -5.0)], 1000.0)
    assert st.creep() == pytest.approx(reference, rel=2e-2)


def test_classes_have_no_constructor_and_state_arguments_convert(chain):
    for cls in (v.KelvinChain, v.KelvinState):
        with pytest.raises(TypeError):
            cls()
    st = chain.state()
    with pytest.raises(TypeError) as e:
        st.add_stress("abc", 1.0)
    assert notes(e) == ["while processing 'coeffs'"]
    with pytest.raises(TypeError) as e:
        st.advance("1")
    assert notes(e) == ["while processing 'dt'"]


# ---- date grids --------------------------------------------------------------

SPAN = "date generator span goes backward: end {} < start {} (days)"
SEED = "aging seed increment d0 must be strictly positive, got {}"


@pytest.mark.parametrize("call, expected", [
    (lambda: v.aging_dates(0, 10, 1), [1, 2, 3, 4, 6, 8, 10]),
    (lambda: v.aging_dates(5, 5, 1), []),
    (lambda: v.aging_dates(0, 10.5, 1), [1, 2, 3, 4, 6, 8, 10, 10.5]),
    (lambda: v.construction_dates(0, 0), []),
    (lambda: v.construction_dates(0, 3), [3]),
    (lambda: v.construction_dates(0, 6), [6]),
    (lambda: v.construction_dates(0, 20), [20 / 3, 40 / 3, 20]),
    (lambda: v.construction_dates(10, 26), [18, 26]),
    (lambda: v.aging_dates(10, 0, 1), SPAN.format(0, 10)),
    (lambda: v.aging_dates(0, 10, 0), SEED.format(0)),
    (lambda: v.aging_dates(0, 10, -0.5), SEED.format(-0.5)),
    (lambda: v.aging_dates(0, 1e9, 1e-9),
     "aging seed increment d0 (span/d0 ratio overflows the generator) must be strictly positive, got 0.000000001"),
    (lambda: v.construction_dates(3, 1), SPAN.format(1, 3)),
    (lambda: v.aging_dates(0, math.nan, 1), "date generator end must be finite, got NaN"),
    (lambda: v.aging_dates(-math.inf, 0, 1), "date generator start must be finite, got -inf"),
    (lambda: v.construction_dates(0, math.inf), "date generator end must be finite, got inf"),
])
def test_date_grids(call, expected):
    if isinstance(expected, str):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == expected
    else:
        got = call()
        assert got == pytest.approx(expected, rel=1e-15, abs=0) and got[-1:] == expected[-1:]


def test_construction_steps_stay_between_four_and_eight_days():
    for span in (4.5, 8.0, 8.01, 33.3, 1000.0):
        d = np.diff([0.0] + v.construction_dates(0.0, span))
        assert d.min() >= 4.0 and d.max() <= 8.0 + 1e-12


# ---- Volterra sums and maturity ----------------------------------------------

def test_volterra_sums_superpose_the_law():
    steps = [(28.0, 5.0), (90.0, -2.0), (400.0, 1.5)]
    assert v.volterra_creep(LAW, [(28, 5)], 100) == 5 * LAW.creep_coefficient(100, 28)
    assert v.volterra_creep(LAW, [(28, 5)], 28) == 0.0
    assert v.volterra_creep(LAW, [], 100.0) == 0.0
    expected = sum(ds * LAW.creep_coefficient(365.0, t) for t, ds in steps)  # the jump at 400 is later
    assert v.volterra_creep(LAW, steps, 365.0) == pytest.approx(expected, rel=1e-15)
    inc = v.volterra_creep_increment(LAW, steps, 100.0, 1000.0)
    diff = v.volterra_creep(LAW, steps, 1000.0) - v.volterra_creep(LAW, steps, 100.0)
    assert inc == pytest.approx(diff, rel=1e-13)
    assert v.volterra_creep_increment(LAW, steps, 1000.0, 100.0) == pytest.approx(-diff, rel=1e-13)


@pytest.mark.parametrize("call, name", [
    (lambda: v.volterra_creep(LAW, [[28.0, 5.0]], 100.0), "steps"),
    (lambda: v.volterra_creep(LAW, "28 5", 100.0), "steps"),
    (lambda: v.volterra_creep_increment(LAW, [(28.0, 5.0)], "a", 2.0), "t1"),
    (lambda: v.volterra_creep(None, [], 1.0), "concrete"),
    (lambda: v.arrhenius_equiv_age([[20.0, 1.0]]), "profile"),
    (lambda: v.aging_dates("0", 10, 1), "t_start"),
])
def test_conversion_errors_name_the_argument(call, name):
    with pytest.raises(TypeError) as e:
        call()
    assert notes(e) == [f"while processing '{name}'"]


def test_maturity_closed_forms():
    assert v.arrhenius_equiv_age([(20, 10), (50, -3)]) == 10 * math.exp(13.65 - 4000 / 293)
    assert v.arrhenius_equiv_age([]) == 0.0
    hot = v.arrhenius_equiv_age([(60.0, 1.0)])
    assert hot == pytest.approx(math.exp(-(4000 / 333 - 13.65)), rel=1e-15) and hot > 4.0
    assert v.equivalent_maturity(1, 60, v.MATURITY_BASE_CREEP) == 1.08 ** 40
    assert v.equivalent_maturity(2, v.THETA_REF, 1.08) == 2.0
    assert v.equivalent_maturity(3, 70, v.MATURITY_BASE_RELAXATION) == 3 * 1.14 ** 50


@pytest.mark.parametrize("call, fn, arg, value", [
    (lambda c: c.creep_coefficient(100.0, -5.0), "creep_coefficient", "t0", "-5"),
    (lambda c: c.creep_coefficient(math.nan, 28.0), "creep_coefficient", "t", "NaN"),
    (lambda c: c.creep_coefficient(100.0, math.nan), "creep_coefficient", "t0", "NaN"),
    (lambda c: c.modulus(math.nan), "modulus", "t", "NaN"),
    (lambda c: c.strength(-1.0), "strength", "t", "-1"),
    (lambda c: c.shrinkage(math.inf), "shrinkage", "t", "inf"),
    (lambda c: c.compliance(100.0, -0.5), "compliance", "t0", "-0.5"),
    (lambda c: c.creep_coefficient_nl(math.inf, 28.0, 10.0), "creep_coefficient_nl", "t", "inf"),
    (lambda c: c.creep_strain_increment(28.0, -math.inf, 7.0, 10.0), "creep_strain_increment", "t2", "-inf"),
])
def test_law_functions_refuse_ages_that_are_negative_or_not_finite(call, fn, arg, value):
    with pytest.raises(ValueError) as e:
        call(v.Concrete("ec2", 40.0))
    assert str(e.value) == f"{fn}: {arg} = {value} must be finite and >= 0"


@pytest.mark.parametrize("call, fn, arg, value", [
    (lambda c: c.creep_coefficient_nl(100.0, 28.0, math.nan), "creep_coefficient_nl", "sigma_c", "NaN"),
    (lambda c: c.creep_coefficient_nl(100.0, 28.0, -math.inf), "creep_coefficient_nl", "sigma_c", "-inf"),
    (lambda c: c.creep_strain_increment(50.0, 40.0, 28.0, math.nan), "creep_strain_increment", "sigma_c", "NaN"),
    (lambda c: c.creep_strain_increment(50.0, 40.0, 28.0, math.inf), "creep_strain_increment", "sigma_c", "inf"),
    (lambda c: c.nonlinear_creep_factor(math.nan, 48.0), "nonlinear_creep_factor", "sigma_c", "NaN"),
    (lambda c: c.nonlinear_creep_factor(20.0, math.inf), "nonlinear_creep_factor", "fcm_t0", "inf"),
])
@pytest.mark.parametrize("linear", [True, False])
def test_law_functions_refuse_stresses_that_are_not_finite(call, fn, arg, value, linear):
    """A NaN stress once gave the linear coefficient (0.707 at 100 days) or a NaN strain; a finite one still reads."""
    c = v.Concrete("ec2", 40.0, linear_creep=linear)
    with pytest.raises(ValueError) as e:
        call(c)
    assert str(e.value) == f"{fn}: {arg} = {value} must be finite"
    # 20 MPa on a C40 at 28 days stays below 0.45 fcm: the linear coefficient, nonlinear law or not.
    assert c.creep_coefficient_nl(100.0, 28.0, 20.0) == c.creep_coefficient(100.0, 28.0)


def test_age_zero_stays_where_the_law_allows_it():
    ec2, bhp2 = v.Concrete("ec2", 40.0), v.Concrete("bhp2", 40.0)
    assert ec2.shrinkage(0.0) == 0.0 and math.isfinite(ec2.creep_coefficient(100.0, 0.0))
    assert ec2.creep_coefficient(0.0, 0.0) == 0.0
    assert math.isinf(bhp2.creep_coefficient(100.0, 0.0))   # the law itself has no creep for a load at age 0
    # B3's terms diverge against each other at a loading age of 0: no value, refused rather than NaN.
    b3 = v.Concrete("aci_b3", 40.0)
    for call in (lambda: b3.creep_coefficient(100.0, 0.0), lambda: b3.compliance(100.0, 0.0),
                 lambda: b3.creep_coefficient_nl(100.0, 0.0, 5.0), lambda: b3.creep_strain_increment(10.0, 100.0, 0.0, 5.0)):
        with pytest.raises(ValueError, match=r"the concrete law AciB3 gives no creep coefficient for a load applied at "
                                             r"age t0 = 0$"):
            call()
    assert b3.creep_coefficient(0.0, 0.0) == 0.0 and math.isfinite(b3.modulus(0.0))
