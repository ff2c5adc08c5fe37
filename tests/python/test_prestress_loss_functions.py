"""Prestress losses in closed form: the edge cases as one table of exact
values, the EN 1992-1-1 3.3.2 relaxation expressions recomputed here from the
standard's own coefficients, the relaxation increment continued from its
equivalent time, the two-end set-back against the one-end result and a
hand-derived overlap, and the conversion and message order."""
import math

import pytest

import vantelorix as v

R600 = math.sqrt(600.0)
LENGTH_MSG = ("anchorage set-back: draw-in delta = {} requested on a tendon of non-positive length l = {} "
              "(no geometry to absorb the slip)")
ENDS_MSG = 'unknown tensioning ends {} (expected one of "or", "ex", "or_ex", "ex_or")'


def notes(exc_info):
    return getattr(exc_info.value, "__notes__", [])


@pytest.mark.parametrize("call, expected", [
    (lambda: v.friction_force(1000, 0.2, 0.5, 0.001, -5), 1000 * math.exp(-0.1)),
    (lambda: v.friction_force(1000, 0.2, -0.5, 0.001, -5), 1000 * math.exp(-0.1)),
    (lambda: v.friction_force(1000, 0.2, 0.5, 0.001, math.nan), "friction_force: s = NaN must be finite"),
    (lambda: v.friction_force(1000, 0.2, 0.5, 0.001, 30), 1000 * math.exp(-(0.001 * 30 + 0.2 * 0.5))),
    (lambda: v.anchorage_setback(200000, 0.006, 0), (0.0, 0.0)),
    (lambda: v.anchorage_setback(200000, 0.006, 2), (R600, 4 * R600)),
    (lambda: v.anchorage_setback(0, 0.006, 2), (0.0, 0.0)),
    (lambda: v.anchorage_setback_bounded(200000, 0.006, 2, 30), ("wedge", R600, 4 * R600)),
    (lambda: v.anchorage_setback_bounded(200000, 0.006, 2, 20), ("full_length", 20.0, 100.0)),
    (lambda: v.anchorage_setback_bounded(200000, 0.006, 0, 20), ("full_length", 20.0, 60.0)),
    (lambda: v.anchorage_setback_bounded(200000, 0.006, -3, 20), ("full_length", 20.0, 60.0)),
    (lambda: v.anchorage_setback_bounded(200000, 0, 2, 0), ("wedge", 0.0, 0.0)),
    (lambda: v.anchorage_setback_bounded(200000, 0.006, 2, 0), LENGTH_MSG.format(0.006, 0)),
    (lambda: v.anchorage_setback_bounded(200000, 0.006, 2, -4), LENGTH_MSG.format(0.006, -4)),
    (lambda: v.anchorage_setback_bounded(200000, 0.006, 2, math.nan), "anchorage_setback_bounded: l = NaN must be finite"),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, 100, "or"), (4 * R600, R600, 0.0, 0.0, False)),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, 100, "ex"), (0.0, 0.0, 4 * R600, R600, False)),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, 100, "or_ex"),
     (4 * R600, R600, 4 * R600, R600, False)),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, 100, "OR"), ENDS_MSG.format('"OR"')),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, 100, 'o"r\\\n'), ENDS_MSG.format('"o\\"r\\\\\\n"')),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, 100, "or\x01"), ENDS_MSG.format('"or\\u{1}"')),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, 0, "nope"), ENDS_MSG.format('"nope"')),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, math.nan, "or"),
     "anchorage_setback_double_end: l = NaN must be finite"),
    (lambda: v.anchorage_setback_double_end(200000, 0.0, 2, 0, "or_ex"), (0.0, 0.0, 0.0, 0.0, False)),
    (lambda: v.ec2_relaxation("2", 0, 1395, 1860), 0.0),
    (lambda: v.ec2_relaxation("2", 1000, 0, 1860), 0.0),
    (lambda: v.ec2_relaxation("2", 1000, 1395, 0), 0.0),
    (lambda: v.ec2_relaxation("Class2", 1000, 1395, 1860), v.ec2_relaxation("2", 1000, 1395, 1860)),
    (lambda: v.ec2_relaxation("3", 5e5, 2000, 1860), 7.92 * math.exp(8.0) * 1e-5 * 2000),  # mu = 1: no time term
    (lambda: v.ec2_relaxation("ordinary", 1000, 1000, 1600),
     v.relaxation_increment("1", 1000, 1600, 0, 1000)),
    (lambda: v.relaxation_increment("1", 1000, 1600, 1e6, 1000), 0.0),
    (lambda: v.relaxation_increment("1", 1000, 1600, 0, -5), 0.0),
    (lambda: v.relaxation_increment("1", 0, 1600, 0, 1000), 0.0),
    (lambda: v.relaxation_increment("1", 1000, 1600, 0, 1e12), v.ec2_relaxation("1", 1e9, 1000, 1600)),
    (lambda: v.relaxation_increment("1", 1000, 1600, 0, 1e12, 2000.0), v.ec2_relaxation("1", 2000, 1000, 1600)),
    (lambda: v.relaxation_increment("1", 1000, 1600, 0, 1e12, -1.0), v.ec2_relaxation("1", 5e5, 1000, 1600)),
    (lambda: v.relaxation_increment("1", 1000, 1600, 0, math.nan, 2000.0), "relaxation_increment: dt = NaN must be finite"),
    (lambda: v.elastic_shortening_loss(195000, 0, 10), 0.0),
    (lambda: v.elastic_shortening_loss(195000, 35000, -2), 195000 / 35000 * -2),
    (lambda: v.thermal_prestress_loss(200000, 1e-5, 20, 0), 40.0),
    (lambda: v.thermal_prestress_loss(200000, 1e-5, 20, 1), 0.0),
    (lambda: v.thermal_prestress_loss(200000, 1e-5, 20, **{"lambda": 0.25}), 0.75 * (200000 * 1e-5 * 20)),
    (lambda: v.deferred_loss(200000, 0, 3e-4, 2, 10, 50, 5 / 6), 50 * (5 / 6) + 3e-4 * 200000),
    (lambda: v.deferred_loss(200000, 35000, 3e-4, 2, 10, 50, 1.0), 50 + (3e-4 * 200000 + 200000 / 35000 * 2 * 10)),
    (lambda: v.ec2_relaxation("4", 1000, 1395, 1860), "unknown relaxation class '4' (expected 1/2/3)"),
    (lambda: v.relaxation_increment("Class 2", 1, 1, 0, 1), "unknown relaxation class 'class 2' (expected 1/2/3)"),
])
def test_closed_forms_and_messages(call, expected):
    if isinstance(expected, str):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == expected
    else:
        assert call() == expected


@pytest.mark.parametrize("word, rho1000, factor, a", [("1", 8.0, 5.39, 6.7), ("2", 2.5, 0.66, 9.1),
                                                      ("3", 4.0, 1.98, 8.0)])
@pytest.mark.parametrize("t_hours, sigma_pi, fpk", [(1000.0, 1395.0, 1860.0), (500000.0, 1200.0, 1770.0),
                                                    (24.0, 1488.0, 1860.0)])
def test_ec2_relaxation_is_the_standards_expression(word, rho1000, factor, a, t_hours, sigma_pi, fpk):
    mu = sigma_pi / fpk
    ratio = factor * rho1000 * math.exp(a * mu) * (t_hours / 1000.0) ** (0.75 * (1.0 - mu)) * 1e-5
    assert v.ec2_relaxation(word, t_hours, sigma_pi, fpk) == pytest.approx(ratio * sigma_pi, rel=1e-13)


@pytest.mark.parametrize("word", ["1", "2", "3"])
def test_relaxation_increment_continues_the_law(word):
    sigma_pi, fpk, t1, dt = 1300.0, 1860.0, 2000.0, 35000.0
    cum = v.ec2_relaxation(word, t1, sigma_pi, fpk)
    inc = v.relaxation_increment(word, sigma_pi, fpk, cum, dt)
    expected = v.ec2_relaxation(word, t1 + dt, sigma_pi, fpk) - cum
    assert inc == pytest.approx(expected, rel=1e-9)
    # increments chained over a split interval add up to the one-step increment
    half = v.relaxation_increment(word, sigma_pi, fpk, cum, dt / 2)
    rest = v.relaxation_increment(word, sigma_pi, fpk, cum + half, dt / 2)
    assert half + rest == pytest.approx(inc, rel=1e-9)


def test_two_end_stressing_of_a_short_tendon():
    ep, delta, p, l = 200000.0, 0.006, 2.0, 40.0  # omega = sqrt(600) ~ 24.5: the zones overlap
    w = math.sqrt(ep * delta / p)
    first = (2 * p * w, w)
    t = l - w  # the stretch the first anchor's slip did not reach
    second = ((ep * delta + 2 * p * t * l - p * t * t) / l, l)
    or_ex = v.anchorage_setback_double_end(ep, delta, p, l, "or_ex")
    ex_or = v.anchorage_setback_double_end(ep, delta, p, l, "ex_or")
    assert or_ex == pytest.approx((*first, *second, True), rel=1e-14)
    assert ex_or == pytest.approx((*second, *first, True), rel=1e-14)
    assert v.anchorage_setback_double_end(ep, delta, 0.0, l, "or_ex") == (ep * delta / l + 0.0, l, ep * delta / l, l,
                                                                           True)
    # one end alone is the bounded single-anchor result
    regime, omega, loss = v.anchorage_setback_bounded(ep, delta, p, 20.0)
    assert v.anchorage_setback_double_end(ep, delta, p, 20.0, "ex") == (0.0, 0.0, loss, omega, False)


@pytest.mark.parametrize("call, name", [
    (lambda: v.friction_force(1000, "0.2", 0.5, 0.001, 1), "mu"),
    (lambda: v.ec2_relaxation(2, 1000, 1395, 1860), "relax_class"),
    (lambda: v.ec2_relaxation("9", "1000", 1395, 1860), "t_hours"),  # the bad word waits for the conversions
    (lambda: v.relaxation_increment("1", 1000, 1600, 0, 10, "x"), "seuil_relax"),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, 100, ["or"]), "ends"),
    (lambda: v.anchorage_setback_double_end(200000, 0.006, 2, "l", "bad"), "l"),
    (lambda: v.thermal_prestress_loss(1, 1, 1, None), "lambda"),
    (lambda: v.deferred_loss(1, 1, 1, 1, 1, 1, "5/6"), "cf"),
])
def test_conversion_errors_come_first_and_name_the_argument(call, name):
    with pytest.raises(TypeError) as e:
        call()
    assert notes(e) == [f"while processing '{name}'"]


def test_lambda_keeps_its_name():
    assert v.thermal_prestress_loss.__text_signature__ == "(ep, alpha_b, dtheta, lambda)"
