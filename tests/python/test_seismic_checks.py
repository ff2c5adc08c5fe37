"""Seismic ductility and residual-displacement checks: worked cases, check
order (first failure wins), exact message texts, and the calculation-note
rows compared with rows built by hand through the ReportRow constructor."""
import math

import pytest

import vantelorix as v

NAN, INF = float("nan"), float("inf")
NOTE = ("NOTE: JRA Part V capacity (ductility mu_a = delta_ls2/(alpha*delta_y); residual allowable delta_Ra) - the module holds no value for it; user-supplied, with no default. Demand is computed from the time-history response.")


def empty(q):
    return (f"seismic check: empty {q} history - not a time-history result (a per-step check needs at least one "
            "response step)")


def yield_text(q, val):
    return (f"seismic check: {q} yield datum must be > 0 (got {val}); mu = response/yield is undefined for a "
            "non-positive yield")


def capacity(name, val):
    return (f"seismic check: capacity '{name}' must be a finite positive value (got {val}) - the JRA Part V "
            "capacity value is not held by the module; supply it explicitly (there is no default)")


def non_finite(q, step):
    return f"seismic check: non-finite {q} sample at step {step} - a poisoned response cannot be checked"


def not_settled(ratio, tol):
    return (f"seismic check: residual displacement not settled - final speed is {ratio} of the peak (> tol {tol}); "
            "the history was truncated mid-oscillation, so the final offset is not the permanent residual (extend "
            "the history or relax tol)")


def lengths(a, b):
    return (f"seismic check: displacement history ({a}) and velocity history ({b}) differ in length - they must "
            "be the paired output of one time integration")


@pytest.mark.parametrize(
    "call, expect",
    [
        (lambda: v.ductility_demand([0.01, -0.03, 0.03, 0.02], 0.01), (3.0, 0.03, 1)),
        (lambda: v.ductility_demand([0.0, 0.0], 0.01), (0.0, 0.0, 0)),
        (lambda: v.ductility_demand([0.2, -0.4], 0.1, "Curvature"), (4.0, 0.4, 1)),
        (lambda: v.displacement_ductility_demand([0.1, -0.5], 0.25), (2.0, 0.5, 1)),
        (lambda: v.curvature_ductility_demand([0.003], 0.001), (3.0, 0.003, 0)),
        (lambda: v.residual_displacement([0.1, 0.2, -0.05]), -0.05),
        (lambda: v.residual_displacement([NAN, 0.2, -0.05]), -0.05),
        (lambda: v.residual_displacement_settled([0.1, 0.3, 0.25], [0.0, 1.0, 0.02]), 0.25),
        (lambda: v.residual_displacement_settled([0.1, 0.3, 0.25], [0.0, 0.0, 0.0], 0.0), 0.25),
        (lambda: v.residual_displacement_settled([0.1, 0.3, 0.25], [0.0, 1.0, 0.0], -0.0), 0.25),
    ],
)
def test_worked_cases(call, expect):
    got = call()
    if isinstance(expect, tuple):
        assert got[0] == pytest.approx(expect[0], rel=1e-15) and got[1:] == expect[1:]
        assert isinstance(got[2], int)
    else:
        assert got == expect


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: v.ductility_demand([], 0.01), empty("displacement")),
        (lambda: v.ductility_demand([], 0.01, "phi"), empty("curvature")),
        (lambda: v.ductility_demand([1.0], 0.0), yield_text("displacement", 0)),
        (lambda: v.ductility_demand([], -2.5, "phi"), yield_text("curvature", -2.5)),  # yield before history
        (lambda: v.curvature_ductility_demand([1.0], NAN), yield_text("curvature", "NaN")),
        (lambda: v.ductility_demand([0.0, 0.1, NAN, 5.0], 0.01), non_finite("displacement", 2)),
        (lambda: v.ductility_demand([0.0, -INF], 0.01), non_finite("displacement", 1)),
        (lambda: v.ductility_demand([1.0], 0.01, "rotation"),
         "quantity must be 'displacement' or 'curvature' (got 'rotation')"),
        (lambda: v.ductility_demand([1.0], 0.0, "ROTATION"),  # the quantity is checked first
         "quantity must be 'displacement' or 'curvature' (got 'rotation')"),
        (lambda: v.ductility_check([], 0.0, 0.0), capacity("mu_a", 0)),  # capacity before yield and history
        (lambda: v.ductility_check([1.0], 0.01, INF), capacity("mu_a", "inf")),
        (lambda: v.ductility_check([], 0.0, 2.0), yield_text("displacement", 0)),
        (lambda: v.residual_displacement([]), empty("displacement")),
        (lambda: v.residual_displacement([0.1, 0.2, NAN]), non_finite("displacement", 2)),
        (lambda: v.residual_displacement_check([], -0.1), capacity("delta_Ra", -0.1)),
        (lambda: v.residual_displacement_check([], 0.1), empty("displacement")),
        (lambda: v.residual_displacement_check([INF], 0.1), non_finite("displacement", 0)),
        # settled: empty, lengths, tol, velocity scan, final displacement, ratio.
        (lambda: v.residual_displacement_settled([], [1.0], -1.0), empty("displacement")),
        (lambda: v.residual_displacement_settled([0.1, 0.2, 0.3], [0.0, 1.0], -1.0), lengths(3, 2)),
        (lambda: v.residual_displacement_settled([0.1], [NAN], -0.01), capacity("tol", -0.01)),
        (lambda: v.residual_displacement_settled([0.1], [0.0], NAN), capacity("tol", "NaN")),
        (lambda: v.residual_displacement_settled([NAN, NAN], [0.0, INF]), non_finite("velocity", 1)),
        (lambda: v.residual_displacement_settled([0.0, NAN], [0.0, 1.0]), non_finite("displacement", 1)),
        (lambda: v.residual_displacement_settled([0.0, 0.1, 0.2], [0.0, 1.0, 0.05], 0.02), not_settled("0.050", 0.02)),
        (lambda: v.residual_displacement_settled([0.0, 0.1], [2.0, -3.0], 0.0), not_settled("1.000", 0)),
    ],
)
def test_failures_in_check_order(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def rendered(rows):
    s = v.Section("s")
    for r in rows:
        s.add_row(r)
    rep = v.Report("t")
    rep.add_section(s)
    return rep.render()


def test_ductility_check_record_and_rows():
    c = v.ductility_check([0.01, -0.03, 0.03, 0.02], 0.01, 4.0)
    assert (c.mu, c.peak_abs, c.peak_step, c.mu_capacity, c.ok) == (pytest.approx(3.0), 0.03, 1, 4.0, True)
    assert c.margin == pytest.approx(0.25)
    assert rendered(c.report_rows("pier P3")) == rendered([
        v.ReportRow("mu (ductility demand)", c.mu, "", "pier P3, peak |delta| = 0.03 @ step 1"),
        v.ReportRow("mu_a (capacity)", 4.0, "", "pier P3", NOTE, "pass", c.margin),
    ])
    # A peak of 0.5 at step 42, failing.
    h = [0.0] * 42 + [-0.5, 0.5]
    f = v.ductility_check(h, 0.1, 4.0, "delta")
    assert (f.peak_step, f.ok) == (42, False) and f.margin == pytest.approx(1 - 5.0 / 4.0)
    assert rendered(f.report_rows("P3")) == rendered([
        v.ReportRow("mu (ductility demand)", f.mu, "", "P3, peak |delta| = 0.5 @ step 42"),
        v.ReportRow("mu_a (capacity)", 4.0, "", "P3", NOTE, "fail", f.margin),
    ])
    assert ", peak |delta| = 0.5 @ step 42" in rendered(f.report_rows(""))
    # mu equal to the capacity passes with margin 0.
    eq = v.ductility_check([0.02], 0.01, 2.0)
    assert eq.ok and eq.margin == 0.0


def test_residual_check_record_and_rows():
    c = v.residual_displacement_check([0.3, 0.2, -0.1], 0.1)
    assert (c.residual, c.allowable, c.margin, c.ok) == (-0.1, 0.1, 0.0, True)
    assert rendered(c.report_rows("P1", "m")) == rendered([
        v.ReportRow("delta_R (residual displacement)", -0.1, "m", "P1"),
        v.ReportRow("delta_Ra (allowable)", 0.1, "m", "P1", NOTE, "pass", 0.0),
    ])
    f = v.residual_displacement_check([-0.11], 0.1)
    assert not f.ok and f.margin < 0.0
    assert "-> NOT OK" in rendered(f.report_rows("", ""))


def test_note_text():
    assert v.jra_note() == NOTE and len(v.jra_note()) == 218


def test_conversions():
    with pytest.raises(TypeError) as e:
        v.residual_displacement_settled("0.1", [0.0])
    assert "while processing 'disp'" in e.value.__notes__
    with pytest.raises(TypeError) as e:
        v.ductility_demand([0.1, "x"], 0.01)
    assert "while processing 'history'" in e.value.__notes__
    with pytest.raises(TypeError) as e:
        v.ductility_check([0.1], 0.01, 2.0, quantity=1)
    assert "while processing 'quantity'" in e.value.__notes__
    c = v.ductility_check([0.1], 0.01, 20)
    with pytest.raises(TypeError) as e:
        c.report_rows(3)
    assert "while processing 'entity'" in e.value.__notes__
    for cls in (v.DuctilityCheck, v.ResidualCheck):
        with pytest.raises(TypeError):
            cls()
