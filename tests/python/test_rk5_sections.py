"""Legacy decks giving bars their sections: plain CARA rows interned by value
with the option fill-ins, CARA VAR stations, CARA PSE soil zones and the
fire-section link, compared by printed forms."""
import pytest

from printed_forms import constant, props, section, soil_props, var_lin, var_para

BARS3 = "NOEUD 1 0 0 0\nNOEUD 2 10 0 0\nBARRE 1 A 3 1 2\n"


def run(probe, text, option="spatiale", lenient=False):
    return probe.rk5_run(text, ".", option, 128, lenient)


def sections_and_bars(probe, text, option="spatiale", lenient=False):
    m = run(probe, text, option, lenient)["model"]
    return m["sections"], [int(b.split("section: ")[1].split(",")[0]) for b in m["bars"]]


def fails(probe, text, option="spatiale"):
    with pytest.raises(ValueError) as e:
        run(probe, text, option)
    return str(e.value).split(": ", 2)[2]


@pytest.mark.parametrize(
    "option, text, sections, bar_sections",
    [
        ("spatiale", BARS3 + "CARA\n1 A 3 SX 0.5 IZ 0.02\nIY 0.01",
         [section(1, constant(props(sx=0.5, iy=0.01, iz=0.02)))], [1, 1, 1]),
        ("spatiale", BARS3 + "CARA 1 SX 1\n2 SX 1\n3 SX 1 VY 2",
         [section(1, constant(props(sx=1.0))), section(2, constant(props(sx=1.0, vy=2.0)))], [1, 1, 2]),
        ("plane", BARS3 + "CARA 1 SX 1 IZ 2\n2 SX 1 IY 2 IZ 2",
         [section(1, constant(props(sx=1.0, ix=1e-6, iy=2.0, iz=2.0)))], [1, 1, 1]),
        ("spatiale", BARS3 + "CARA 1 SX 1 IZ 2\n2 SX 1 IY 2 IZ 2",
         [section(1, constant(props(sx=1.0, iz=2.0))), section(2, constant(props(sx=1.0, iy=2.0, iz=2.0)))],
         [1, 2, 1]),
        ("grill", BARS3 + "CARA 1 SX 1 IY 3\n2 SX 1", [section(1, constant(props(sx=1.0, iy=3.0, iz=3.0))),
                                                        section(2, constant(props(sx=1.0, iz=1e-6)))], [1, 2, 1]),
        ("spatiale", BARS3 + "CARA 2.7 SX 1", [section(1, constant(props(sx=1.0)))], [1, 1, 1]),
        ("spatiale", BARS3 + "CARA VAR LIN Z 1, 2\nOR SX 1 IZ 1\nEX SX 1 IZ 8",
         [section(1, var_lin(props(sx=1.0, iz=1.0), props(sx=1.0, iz=8.0), "z"))], [1, 1, 1]),
        ("plane", BARS3 + "CARA VAR PARA 3\nOR SX 1\nMI SX 2\nEX SX 3\nCARA 1 SX 1",
         [section(1, var_para(props(sx=1.0), props(sx=2.0), props(sx=3.0))),
          section(2, constant(props(sx=1.0, ix=1e-6)))], [2, 1, 1]),
        ("spatiale", BARS3 + "CARA 1 SX 9\nCARA PSE 2 SX 2 ZONE 1 KFX 100 XL 3 ZONE 2 KFY 50",
         [section(1, constant(props(sx=9.0))), section(2, constant(props(sx=2.0)))], [1, 2, 1]),
    ],
)
def test_sections(probe, option, text, sections, bar_sections):
    assert sections_and_bars(probe, text, option) == (sections, bar_sections)


def test_pse_zones_on_a_bar_of_length_10(probe):
    bars = run(probe, BARS3 + "CARA PSE 1 SX 2 ZONE 1 KFX 100 XL 3\nZONE 2 KFY 50\nKFX 5 SX 9")["model"]["bars"]
    zones = f"soil_zones: [({soil_props(kfx=100.0)}, 3.0), ({soil_props(kfx=5.0, kfy=50.0)}, 10.0)]"
    assert zones in bars[0]
    # Without a zone the list is emptied; KFX before ZONE and SX after it are ignored.
    bars = run(probe, BARS3 + "CARA PSE 1 ZONE KFX 1\nCARA PSE 1 KFX 7 SX 2")["model"]["bars"]
    assert "soil_zones: []" in bars[0]
    assert "soil: None" in bars[0]


def test_flush_is_seen_by_the_closing_statement_and_fire_links(probe):
    # An assignment leaves the definition open; the statement that closes it is located by its own line.
    deck = run(probe, BARS3 + "CARA 1 SX 1\nX = 2\nSX 3\nEC X")
    assert deck["model"]["sections"] == [section(1, constant(props(sx=3.0)))]
    with pytest.raises(ValueError, match="^parse error: line 5: malformed defor: unknown bar 99$"):
        run(probe, BARS3 + "CARA PSE 99 SX 1\nEC 1")
    # A fire link names the section id directly; no model section is made.
    assert sections_and_bars(probe, BARS3 + "CARA 4 SECTION 7 ARMA 2\nCARA 1 SECTION 7") == ([], [7, 1, 1])


def test_plastique_note(probe):
    text = BARS3 + "CARA PSE 1 SX 1 ZONE KFX 1\nPLASTIQUE POS KFX 100\nPLASTIQUE NEG KFX 100 KFY 3"
    assert len(run(probe, text, lenient=True)["notes"]) == 1
    assert run(probe, text)["notes"] == []


@pytest.mark.parametrize(
    "text, message",
    [
        ("CARA SX 1", "malformed cara: CARA continuation properties with no preceding bar-list row (a wrapped "
                      "section row must follow its `liste SX ..` header)"),
        ("CARA 1 FOO 1", "malformed cara/cons: unknown keyword 'foo'"),
        ("CARA 1 SX 1 2", "malformed cara/cons: keyword, got Number(2.0, true)"),
        ("CARA VAR", "malformed cara var: expected LIN or PARA after CARA VAR, got None"),
        ("CARA VAR 1", "malformed cara var: expected LIN or PARA after CARA VAR, got Some(Number(1.0, true))"),
        ("CARA VAR LIN", "malformed cara var: CARA VAR LIN needs an axis Y or Z"),
        ("CARA VAR LIN X 1", "malformed cara var: CARA VAR LIN axis must be Y or Z, got 'x'"),
        ("CARA VAR PARA", "malformed cara var: CARA VAR needs a bar list"),
        ("CARA VAR PARA 1 OR", "malformed cara var: CARA VAR header carries unexpected tokens after the bar list "
                               "(OR/MI/EX props go on the following lines)"),
        ("CARA VAR LIN Z 1\nOR SX 1\nMI SX 2", "malformed cara var: MI station is only valid for CARA VAR PARA (not "
                                               "VAR LIN)"),
        ("CARA VAR LIN Z 1\nOR SX 1\nOR SX 2", "malformed cara var: station OR declared twice in one CARA VAR block"),
        ("CARA VAR LIN Z 1\nOR SX 1\nEC 1", "malformed cara var: CARA VAR LIN is missing its EX station"),
        ("CARA VAR PARA 5, 6\nEC 1", "malformed cara var: CARA VAR PARA is missing its OR station"),
        ("CARA VAR PARA 5\nOR SX 1\nEX SX 1", "malformed cara var: CARA VAR PARA is missing its MI station"),
        ("CARA PSE KFX 1", "malformed cara pse: props/ZONE continuation row with no open CARA PSE entity (a CARA PSE "
                           "row must start with a bar list)"),
        ("CARA PSE 1 ZONE KFX 1 ZONE KFX 2", "malformed cara pse: soil zone 1 must specify XL (only the last zone "
                                             "may omit it)"),
        ("CARA PSE 1 ZONE XL 0", "malformed cara pse: soil zone 1 far edge XL=0 on bar 1 must exceed the previous "
                                 "edge 0"),
        ("CARA PSE 1 ZONE XL 4 ZONE XL 3.5", "malformed cara pse: soil zone 2 far edge XL=3.5 on bar 1 must exceed "
                                             "the previous edge 4"),
        ("CARA PSE 99 SX 1", "malformed defor: unknown bar 99"),
    ],
)
def test_error_texts(probe, text, message):
    assert fails(probe, BARS3 + text) == message
