"""Exposure curves, edge conditions and protection layers from Python."""
import math

import pytest

import vantelorix as v


def test_curve_values_and_convection():
    std = v.exposure_curve_standard()
    for t in (0, -5):
        assert std.gas_temperature_c(t) == 20.0
    with pytest.raises(ValueError, match=r"^ExposureCurve\.gas_temperature_c: t_min = NaN must be finite$"):
        std.gas_temperature_c(float("nan"))  # refused, not the 20 degC of time 0
    assert std.gas_temperature_c(60) == pytest.approx(20 + 345 * math.log10(481), rel=1e-15)
    assert std.gas_temperature_c(30) == pytest.approx(841.8, abs=0.01)
    hcm = v.exposure_curve_modified_hydrocarbon()
    assert hcm.gas_temperature_c(1e4) == pytest.approx(1300.0, abs=1e-9)
    t = 7.5
    ext = 660 * (1 - 0.687 * math.exp(-0.32 * t) - 0.313 * math.exp(-3.8 * t)) + 20
    assert v.exposure_curve_external().gas_temperature_c(t) == pytest.approx(ext, rel=1e-14)
    hc = 1080 * (1 - 0.325 * math.exp(-0.167 * t) - 0.675 * math.exp(-2.5 * t)) + 20
    assert v.exposure_curve_hydrocarbon().gas_temperature_c(t) == pytest.approx(hc, rel=1e-14)

    table = v.exposure_curve_table([(0, 20), (10, 500)], 35)
    assert [table.gas_temperature_c(x) for x in (-1, 0, 5, 10, 20)] == [20, 20, 260, 500, 500]
    alphas = [c.alpha_conv() for c in (std, v.exposure_curve_external(), v.exposure_curve_constant(500),
                                       v.exposure_curve_hydrocarbon(), hcm, table)]
    assert alphas == [25.0, 25.0, 25.0, 50.0, 50.0, 35.0]
    for c in (std, hcm, table, v.exposure_curve_constant(-272.5)):
        assert c.edge_bc(30, 0.7, 0.0) == (c.gas_temperature_c(30), c.alpha_conv(), 0.7, 0.0)
    assert v.exposure_curve_constant(-272.5).gas_temperature_c(3) == -272.5


@pytest.mark.parametrize("call, text", [
    (lambda: v.exposure_curve_table([], -1), "a user exposure table needs at least one knot"),
    (lambda: v.exposure_curve_table([(0, 20)], -1), "convection coefficient -1 must be finite and >= 0"),
    (lambda: v.exposure_curve_table([(0, 20), (10, 30), (10, 40)], 25),
     "exposure table time at knot 2 is not strictly increasing"),
    (lambda: v.exposure_curve_table([(0, 20), (5, -273)], 25), "exposure table knot 1 is non-finite"),
    (lambda: v.exposure_curve_table([(0, 20), (5, float("inf"))], 25), "exposure table knot 1 is non-finite"),
    (lambda: v.exposure_curve_constant(-273), "constant temperature -273 must be finite and above absolute zero"),
    (lambda: v.exposure_curve_constant(float("nan")),
     "constant temperature NaN must be finite and above absolute zero"),
    (lambda: v.protection_layer_resistance(-0.01, -1), "protection layer thickness -0.01 must be finite and >= 0"),
    (lambda: v.protection_layer_resistance(0.01, 0), "protection layer conductivity 0 must be finite and > 0"),
    (lambda: v.protection_layer_resistance(0.01, float("inf")),
     "protection layer conductivity inf must be finite and > 0"),
])
def test_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_argument_conversion():
    with pytest.raises(TypeError) as e:
        v.exposure_curve_table([[0, 20]], 25)
    assert "while processing 'knots'" in "".join(getattr(e.value, "__notes__", []))
    with pytest.raises(TypeError):
        v.exposure_curve_table("ab", 25)
    with pytest.raises(TypeError):
        v.edge_bc_gas(800, 25, None)


def test_protection_and_edge_conditions():
    assert v.protection_layer_resistance(0.05, 0.25) == 0.05 / 0.25
    assert v.protection_layer_resistance(0, 0.25) == 0.0
    # Stored as given: an emissivity out of range is refused by the solver only.
    for bc in (v.edge_bc_adiabatic(), v.edge_bc_wall(300), v.edge_bc_wall(300, 0.2),
               v.edge_bc_gas(800, 25, 1.5), v.edge_bc_gas(*v.exposure_curve_standard().edge_bc(30, 0.7, 0.1))):
        assert type(bc) is v.EdgeBc
    with pytest.raises(TypeError):
        v.EdgeBc()
    with pytest.raises(TypeError):
        v.ExposureCurve()
