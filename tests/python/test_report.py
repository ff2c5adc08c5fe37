"""Calculation report: byte-exact text and markdown renderings, copy-on-add,
verdict words, the citation guard, and the table number text checked against
an independent Python formatter."""
import math
import struct

import pytest

import vantelorix as v


def py_fmt(x):
    """Independent rendering of the table number rule with Python's own
    correctly rounded fixed formatting."""
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "+inf" if x > 0 else "-inf"
    if x == 0.0:
        x = 0.0
    s = f"{x:.6f}".rstrip("0").rstrip(".")
    return s if "." in s else s + ".0"


def value_text(x, unit=""):
    r = v.Report("t")
    s = v.Section("s")
    s.add_row(v.ReportRow("q", x, unit))
    r.add_section(s)
    line = r.render().splitlines()[-1]
    assert line.startswith("  q = ") and line.endswith("  []")
    return line[len("  q = "):-len("  []")]


FMT_VALUES = [
    0.0, -0.0, 1.0, 2.0, 2.5, -1.25, 0.1234567, 1e-7, -1e-7, 5e-7, -5e-7, 4.9999995e-7,
    0.0000005, 1e12, 1e13, 1e20, -1e20, 1.7976931348623157e308, -1.7976931348623157e308,
    5e-324, 123456.7890125, 0.1 + 0.2, 2.0**53 + 2, -3.0000004999, 1e-6, 9.9999995e-1,
    float("nan"), float("inf"), float("-inf"), 12.5, -0.15,
]


@pytest.mark.parametrize("x", FMT_VALUES, ids=[repr(x) for x in FMT_VALUES])
def test_number_text_matches_independent_formatter(x):
    assert value_text(x) == py_fmt(x)


def test_number_text_fixed_examples():
    expect = {0.0: "0.0", -0.0: "0.0", 2.0: "2.0", 1e-7: "0.0", -1e-7: "-0.0",
              0.1234567: "0.123457", 1e20: "1" + "0" * 20 + ".0"}
    for x, t in expect.items():
        assert value_text(x) == t
    assert value_text(float("nan")) == "NaN"
    assert value_text(float("-inf")) == "-inf"
    assert value_text(2.0, "kN") == "2.0 kN"


def sample_report():
    r = v.Report("Pier P2 \u2014 ULS")
    s1 = v.Section("Bending")
    s1.add_row(v.ReportRow("sigma", 12.5, "MPa", "bar 3", "EN 1992-1-1 6.1", "pass", 0.2))
    s1.add_row(v.ReportRow("N", -0.0, entity="bar 4"))
    s1.add_row(v.ReportRow("w", 2, "mm", "", "", "NOT OK", -0.15))
    r.add_section(s1)
    r.add_section(v.Section("Empty"))
    return r


GOLDEN_TEXT = (
    "===== Pier P2 \u2014 ULS =====\n"
    "\n"
    "## Bending\n"
    "  sigma = 12.5 MPa  [bar 3]  (EN 1992-1-1 6.1)  -> OK (margin 0.2)\n"
    "  N = 0.0  [bar 4]\n"
    "  w = 2.0 mm  []  ()  -> NOT OK (margin -0.15)\n"
    "\n"
    "## Empty\n"
)

GOLDEN_MARKDOWN = (
    "# Pier P2 \u2014 ULS\n"
    "\n"
    "## Bending\n"
    "\n"
    "| Quantity | Value | Entity | Clause | Verdict |\n"
    "|---|---|---|---|---|\n"
    "| sigma | 12.5 MPa | bar 3 | EN 1992-1-1 6.1 | OK (margin 0.2) |\n"
    "| N | 0.0 | bar 4 | - | - |\n"
    "| w | 2.0 mm |  |  | NOT OK (margin -0.15) |\n"
    "\n"
    "## Empty\n"
    "\n"
    "| Quantity | Value | Entity | Clause | Verdict |\n"
    "|---|---|---|---|---|\n"
)


def test_golden_renderings():
    r = sample_report()
    assert r.render() == GOLDEN_TEXT
    assert r.render_markdown() == GOLDEN_MARKDOWN
    # Byte-stable on re-render; str() is the text render.
    assert r.render() == GOLDEN_TEXT and str(r) == GOLDEN_TEXT
    assert r.render_markdown() == GOLDEN_MARKDOWN


def test_report_without_sections():
    r = v.Report("Only title")
    assert r.render() == "===== Only title =====\n"
    assert r.render_markdown() == "# Only title\n"


def test_markdown_escapes_pipes_and_line_breaks_in_cells():
    r = v.Report("t")
    s = v.Section("s")
    s.add_row(v.ReportRow("M|y", 1.0, "kN|m", "bar 1\nbar 2", "a\r\nb\rc|d", "ok"))
    r.add_section(s)
    last = r.render_markdown().splitlines()[-1]
    assert last == "| M\\|y | 1.0 kN\\|m | bar 1<br>bar 2 | a<br>b<br>c\\|d | OK (margin 0.0) |"
    # The plain text keeps the texts as given.
    assert "  M|y = 1.0 kN|m  [bar 1\nbar 2]  (a\r\nb\rc|d)  -> OK (margin 0.0)\n" in r.render()


def test_sections_and_rows_are_copied_when_added():
    row = v.ReportRow("a", 1.0)
    s = v.Section("S")
    s.add_row(row)
    s.add_row(row)
    r = v.Report("R")
    r.add_section(s)
    s.add_row(v.ReportRow("b", 2.0))
    r.add_section(s)
    assert r.render() == (
        "===== R =====\n"
        "\n## S\n  a = 1.0  []\n  a = 1.0  []\n"
        "\n## S\n  a = 1.0  []\n  a = 1.0  []\n  b = 2.0  []\n"
    )


@pytest.mark.parametrize("word,expect", [
    ("pass", "OK"), ("PASS", "OK"), ("Ok", "OK"), ("fail", "NOT OK"), ("KO", "NOT OK"),
    ("notok", "NOT OK"), ("NOT OK", "NOT OK"), ("Not Ok", "NOT OK"),
])
def test_verdict_words(word, expect):
    r = v.Report("t")
    s = v.Section("s")
    s.add_row(v.ReportRow("q", 1.0, verdict=word, margin=0.5))
    r.add_section(s)
    assert r.render().endswith(f"  -> {expect} (margin 0.5)\n")


@pytest.mark.parametrize("word,shown", [
    ("maybe", "maybe"), ("MAYBE", "maybe"), ("", ""), (" ok", " ok"), ("not  ok", "not  ok"), ("PAß", "paß"),
])
def test_verdict_refused(word, shown):
    with pytest.raises(ValueError) as e:
        v.ReportRow("q", 1.0, verdict=word)
    assert str(e.value) == f"verdict must be 'pass'/'ok' or 'fail' (got '{shown}')"


def test_margin_shown_only_with_verdict():
    r = v.Report("t")
    s = v.Section("s")
    s.add_row(v.ReportRow("q", 1.0, margin=3.0))
    r.add_section(s)
    assert r.render().endswith("  q = 1.0  []\n")


REFUSAL = ("REPORT: refusing to cite '{}' \u2014 no held clause text was supplied "
           "(a report presents held citations only; it does not mint clause numbers)")


@pytest.mark.parametrize("held", [None, "", "   ", " \t\n", "\u3000\u00a0\u2028"])
def test_require_citation_refuses_blank(held):
    with pytest.raises(ValueError) as e:
        v.require_citation("EN 1992-1-1 6.2.2", held)
    assert str(e.value) == REFUSAL.format("EN 1992-1-1 6.2.2")


@pytest.mark.parametrize("held", ["x", "  6.2.2 (1)  ", "\u200b"])
def test_require_citation_returns_held_untrimmed(held):
    assert v.require_citation("any code", held) == held
    assert v.require_citation(code="", held=held) == held


def test_require_citation_default_held_is_none():
    with pytest.raises(ValueError):
        v.require_citation("c")


def test_wrong_argument_classes_are_refused():
    r = v.Report("R")
    s = v.Section("S")
    with pytest.raises(TypeError) as e:
        r.add_section(v.ReportRow("q", 1.0))
    assert "while processing 'section'" in e.value.__notes__
    with pytest.raises(TypeError) as e:
        s.add_row(s)
    assert "while processing 'row'" in e.value.__notes__
    r.add_section(s)
    with pytest.raises(TypeError):
        v.ReportRow("q", "1.0")
    with pytest.raises(TypeError):
        v.ReportRow("q", 1.0, unit=None)
    assert r.render() == "===== R =====\n\n## S\n"


def test_class_objects():
    assert v.Report.__text_signature__ == "(title)"
    assert v.Report.add_section.__text_signature__ == "($self, section)"
    assert v.Section.__text_signature__ == "(heading)"
    assert v.require_citation.__text_signature__ == "(code, held=None)"
    assert v.Report.__str__ is not object.__str__
    assert v.Section.__str__ is object.__str__ and v.ReportRow.__str__ is object.__str__
    with pytest.raises(TypeError):
        class Sub(v.Report):
            pass
    with pytest.raises(AttributeError):
        v.Report("t").title = "x"
    names = v.__all__
    assert names.index("Report") + 1 == names.index("Section") == names.index("ReportRow") - 1
