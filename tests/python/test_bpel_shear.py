"""BPEL 91 serviceability shear: tau_max against the two bounds of the
resistance domain written here, the margin within +/- k tau_max, the
out-of-domain results, the calculation-note row and the constructor texts."""
import math

import pytest

import vantelorix as v


def rendered(row):
    section = v.Section("shear")
    section.add_row(row)
    report = v.Report("BPEL")
    report.add_section(section)
    return report.render()


def report_md(row):
    section = v.Section("shear")
    section.add_row(row)
    report = v.Report("BPEL")
    report.add_section(section)
    return report.render_markdown()


def tau_max(ftj, fcj, sx, st=0.0):
    if sx < 0:
        t = (st * 2 / 3 + ftj) * 0.4 * ftj
    else:
        s = sx + st
        a, b = 2 / 3 * s + ftj, 0.6 * fcj - s
        if a < 0 or b < 0:
            return None
        t = min(0.4 * ftj * a + sx * st, 2 * ftj / fcj * b * a + sx * st)
    return math.sqrt(t) if t >= 0 else None


@pytest.mark.parametrize("sx, st", [(0.0, 0.0), (5.0, 0.0), (12.0, 1.5), (-1.0, 0.0), (-1.0, 2.0), (3.0, -1.0),
                                    (17.0, 1.0), (-4.0, -5.0)])
def test_tau_admissible_against_the_domain_bounds(sx, st):
    lim = v.BpelElsLimits(2.1, 30.0)
    expect = tau_max(2.1, 30.0, sx, st)
    got = lim.tau_admissible(sx, st)
    if expect is None:
        assert got is None
    else:
        assert got == pytest.approx(expect, rel=1e-14)


def test_reference_values_and_tension():
    lim = v.BpelElsLimits(2.1, 30.0)
    assert lim.tau_admissible(0.0) == pytest.approx(1.3281566172707193, rel=1e-14)
    assert lim.tau_admissible(-1.0) == lim.tau_admissible(0.0) == pytest.approx(math.sqrt(0.4) * 2.1, rel=1e-14)
    assert lim.tau_admissible(18.5) is None and lim.tau_admissible(-0.0, -3.2) is None


def test_shear_check_margins_and_row():
    lim = v.BpelElsLimits(2.1, 30.0, k=0.8)
    tm = lim.tau_admissible(4.0, 0.5)
    at = lim.shear_check(0.8 * tm, 4.0, 0.5)
    assert at.delta_tau == 0.0 and at.passed and at.tau_admissible == tm and at.tau == 0.8 * tm
    neg = lim.shear_check(-0.9 * tm, 4.0, 0.5)
    assert neg.delta_tau == pytest.approx(-0.1 * tm, rel=1e-12) and not neg.passed
    out = lim.shear_check(0.1, 40.0)
    assert (out.tau_admissible, out.delta_tau, out.passed) == (None, -1e40, False)
    assert math.isnan(lim.shear_check(math.nan, 4.0).delta_tau)
    d = lim.shear_check(0.5, 4.0).delta_tau
    assert rendered(lim.shear_check(0.5, 4.0).report_row("P2 web")) == rendered(
        v.ReportRow("delta_tau (BPEL ELS adm. shear)", d, "MPa", "P2 web", "BPEL 91 art. 7.2.2", "pass", d))
    # Outside the domain the note says so in words, never with the sentinel number.
    words = "outside the BPEL resistance domain, no admissible shear"
    text = rendered(out.report_row("x", "kPa"))
    assert text.endswith(f"delta_tau (BPEL ELS adm. shear) = {words}  [x]  (BPEL 91 art. 7.2.2)  -> NOT OK "
                         f"(no margin: {words})\n")
    assert "10000000000000000" not in text and "e40" not in text
    md = report_md(out.report_row("x", "kPa"))
    assert f"| delta_tau (BPEL ELS adm. shear) | {words} | x | BPEL 91 art. 7.2.2 | NOT OK (no margin: {words}) |" in md


@pytest.mark.parametrize("args, text", [
    ((0.0, 30.0), "TAULIMITE BPELELS: tension strength f_tj = 0 must be > 0"),
    ((math.nan, 30.0), "TAULIMITE BPELELS: tension strength f_tj = NaN must be > 0"),
    ((2.1, 8.4), "TAULIMITE BPELELS: compression strength f_cj = 8.4 must exceed 4*f_tj = 8.4 "
                 "(manual §12.9: v2 > 4*v1)"),
    ((2.1, 30.0, 0.0), "TAULIMITE BPELELS: reduction coefficient k = 0 must be > 0"),
])
def test_constructor_texts(args, text):
    with pytest.raises(ValueError) as e:
        v.BpelElsLimits(*args)
    assert str(e.value) == text
