"""A deck file's converter blocks read every line whole or refuse it with its
line, as the core commands do: unknown words, decimal commas and misspelt
block ends never pass in silence.  EXEC SPECTRE DIR of a deck file is carried
into the script and gives what the same analysis gives on a model built by
hand and on the strict listing."""
import math
import pathlib
import re
import tempfile

import pytest

import vantelorix as v
from converted_scripts import run_script

GIRDER = ("NOEUD 1 0 0\nNOEUD 2 15 0\nNOEUD 3 30 0\nBARRE 1 1 2\nBARRE 2 2 3\nCARA TOUT SX 0.5 IZ 0.05\n"
          "CONS TOUT E 3E10\nAPPUI 1 DX DY\nAPPUI 3 DY\n")
PREC = "PREC 1\nSECTION 0.0015 TENSION 1400 E 195000 RG 1860\nFIN\n"
MATERIAU = "MATERIAU 2\nFCK 35 RH 70 H 200 CIMENT R\nFIN\n"
CABLE = "CABLE 1\nPREC 1\nBARRE 1 A 2\nTRACE\nX 0 Y 0\nX 15 Y -0.8\nX 30 Y 0\nFIN\n"
PHASAGE = "PHASAGE 1\nDATE 28\nTENDRE CABLE 1\nETAT 1\nFIN\n"
BASE = GIRDER + MATERIAU + PREC + CABLE + PHASAGE


def converted(text):
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "deck.rk5"
        path.write_text(text)
        return v.import_rk5_file(str(path))


def line_of(text, row):
    """The 1-based line of the first line equal to `row`."""
    return text.splitlines().index(row) + 1


def test_the_deck_converts_and_rows_read_in_any_order_of_their_words():
    script = converted(BASE)
    assert "tendons[1] = [" in script and "m.solve_phasage(" in script and "# NOTE: CABLE" not in script
    assert converted(BASE.replace("X 15 Y -0.8", "Y -0.8 X 15")) == script


@pytest.mark.parametrize("old, new, message", [
    # TRACE rows
    ("X 15 Y -0.8", "X 15 Y -0,8", r"malformed cable: CABLE 1: Y -0,\.\.\. -- a decimal comma"),
    ("X 15 Y -0.8", "XX 15 Y -0.8", r"'XX' is no word of a CABLE line"),
    ("X 15 Y -0.8", "X15 Y -0.8", r"'X15' is no word of a CABLE line"),
    ("X 15 Y -0.8", "X 15 -0.8", r"CABLE 1: the value -0.8 stands without its word"),
    ("X 15 Y -0.8", "Y -0.8", r"CABLE 1: a trace row without its X"),
    ("X 15 Y -0.8", "X 15 Y -0.8 Y -0.7", r"CABLE 1: a trace row gives Y twice"),
    ("TRACE\nX 0 Y 0", "X 0 Y 0\nTRACE", r"CABLE 1: a trace row before the line TRACE"),
    # misspelt ends: the rest of the deck is not swallowed
    ("X 30 Y 0\nFIN", "X 30 Y 0\nFN", r"CABLE 1: 'FN' is no word of a CABLE block -- a block ends with a line FIN"),
    ("X 30 Y 0\nFIN", "X 30 Y 0\nEND", r"CABLE 1: 'END' is no word of a CABLE block"),
    ("ETAT 1\nFIN", "ETAT 1\nFN", r"PHASAGE 1: 'FN' is no word of a PHASAGE block"),
    ("TENDRE CABLE 1", "TENDRE CABLE 1 2,5", r"malformed phasage: PHASAGE 1: the value 2 stands without its word"),
    ("DATE 28", "DATE 28,5", r"PHASAGE 1: DATE 28,\.\.\. -- a decimal comma"),
    # PREC and MATERIAU words and values
    ("RG 1860", "RG 1860 R1OOO 2.5", r"PREC 1: 'R1OOO' is no word of a PREC line"),
    ("E 195000", "EP 195000", r"PREC 1: 'EP' is no word of a PREC line"),
    ("TENSION 1400", "TENSION 1400,5", r"PREC 1: TENSION 1400,\.\.\. -- a decimal comma"),
    ("SECTION 0.0015", "SECTION 0,0015", r"PREC 1: SECTION 0,\.\.\. -- a decimal comma"),
    ("RH 70", "HR 70", r"MATERIAU 2: 'HR' is no word of a MATERIAU line"),
    ("CIMENT R", "CIMENT RAPIDE", r"MATERIAU 2: CIMENT takes R \(rapid\), N \(normal\) or L \(slow\), not 'RAPIDE'"),
    ("FCK 35", "FCK 35,5", r"MATERIAU 2: FCK 35,\.\.\. -- a decimal comma"),
])
def test_a_line_that_does_not_read_whole_is_refused_with_its_line(old, new, message):
    assert old in BASE
    text = BASE.replace(old, new, 1)
    line = next(k for k, (a, b) in enumerate(zip(text.splitlines(), BASE.splitlines()), 1) if a != b)
    with pytest.raises(ValueError) as e:
        converted(text)
    got = str(e.value)
    assert f": line {line}: " in got, got
    assert re.search(message, got), got


@pytest.mark.parametrize("block, row, message", [
    ("TABLIER\nZONE_TRANS\n1 LARG 3,5\nFIN\n", "1 LARG 3,5", r"TABLIER: the width after LARG is not one value"),
    ("TABLIER\nCLASSE 2\nLARGEUR 7\nFIN\n", "LARGEUR 7", r"'LARGEUR' is no word of a TABLIER line"),
    ("SPECTRE 1\nPOND 1,5\nFIN\n", "POND 1,5", r"malformed spectre: POND: a comma right after its value"),
    ("AMORTISSEMENT 1\nMODE 1 KSI 0,02\nFIN\n", "MODE 1 KSI 0,02", r"KSI: a comma right after its value"),
    ("ACIER 1\nFYK 500 DIAM 0.02\nFIN\n", "FYK 500 DIAM 0.02", r"ACIER 1: 'DIAM' is no word of a ACIER line"),
    ("EXPOSITION 2 LOI_GAZ\n0 20\n30 800,5\nFIN\n", "30 800,5", r"EXPOSITION 2: TEMPERATURE 800,\.\.\."),
    ("RESU CHARG 1\nNOEUDS 1\nFIN\n", "NOEUDS 1", r"RESU: 'NOEUDS' is no item of a RESU block"),
])
def test_the_other_blocks_refuse_what_they_cannot_read(block, row, message):
    text = GIRDER + "CHARG 1\nNOEUD 2 FY -1\nFIN\n" + block
    with pytest.raises(ValueError) as e:
        converted(text)
    got = str(e.value)
    assert f": line {line_of(text, row)}: " in got and re.search(message, got), got


# ---- a legitimate deck of every block kind, however it is typed --------------------------

LEGIT = (GIRDER + "CHARG 1 'traffic'\nNOEUD 2 FY -1E5\nFIN\nCHARG 2\nBARRE 1 A 2 UNI FY -2.5E4\nFIN\n" + MATERIAU + PREC
         + CABLE + "PHASAGE 1 'deck'\nDATE 7\nCHARG\nPOIDS\nNOEUD 2 FY -1000.5\nBARRE 1 CON 0.25 FY -0.5E3 LOC\nFIN\n"
         "DATE 28\nTENDRE CABLE 1\nETAT 1\nFIN\nENV 1 COMB 'ULS'\nCHARG 1 1 1.35\nCHARG 2 0 1.5\nFIN\n"
         "TABLIER\nBARRE 1 A 2\nZONE_TRANS\n1 LARG 3.5\nFIN\nRESU CHARG 1\nNOEUD 2\nFIN\n")
DYNAMICS = ("SPECTRE 1\nEUROCODE\nHORIZONTAL X AX 3 PERIODE 0.15 0.5 2\nVERTICAL AX 3 PERIODE 0.05 0.15 1\nFIN\n"
            "SPECTRE 2 REPONSE\nSRSS\nPOND X 1 Y 0.3\nSPECTRE 1\nFIN\nEXEC SPECTRE REPONSE 2\n"
            "AMORTISSEMENT 1\nAUTOMATIQUE MASSE 0.1 RIGIDITE 0.001\nFIN\n"
            "ACCELEROGRAMME 5\nPAS_TEMPS 0.01\nACCELERATION\nAX 0.1 AY 0.05\nAX -0.2\nAX 0.1\nFIN\nEXEC HISTORIQUE 5\n")
FIRE = (GIRDER.replace("CONS TOUT E 3E10\n", "") + "MATERIAU 1\nFCK 35\nFIN\nCHARG 1\nNOEUD 3 FX -1\n"
        "BARRE 2 UNI FY -0.001\nFIN\nFEU 1\nDUREE 30\nFIN\nINCENDIE 1\nFEU 1 CHARG 1\nFIN\nEXPOSITION 1 CN\nFIN\n"
        "SECTION 5\nDALLE EPAISSEUR 0.2 LARGEUR 1 MAILLE 0.05 INF 1 MATERIAU 1\nFIN\nCARA 2 SECTION 5\n")


def outside_quotes(text, change):
    """`change` applied to the deck text between its quoted texts."""
    return "".join(p if p.startswith("'") else change(p) for p in re.split(r"('[^']*')", text))


def numbers(text, form):
    return outside_quotes(text, lambda s: re.sub(r"(?<![\w.])\d+(\.\d+)?(E-?\d+)?(?![\w.])",
                                                 lambda m: form(m.group(0)), s))


TYPED = {
    "tabs": lambda t: outside_quotes(t, lambda s: s.replace(" ", "\t")),
    "comments": lambda t: "".join(f"{line}   # note 1,5 m\n" for line in t.splitlines()),
    "lower case": lambda t: outside_quotes(t, str.lower),
    "1.": lambda t: numbers(t, lambda x: x + "." if x.isdigit() else x),
    ".5": lambda t: numbers(t, lambda x: x[1:] if x.startswith("0.") else x),
    "1E-3": lambda t: numbers(t, lambda x: repr(float(x) * 1e3) + "E-3"),
    "CRLF, blank and comment lines": lambda t: t.replace("TRACE\n", "TRACE\n\n# the drape\n").replace("\n", "\r\n"),
}


@pytest.mark.parametrize("deck", [LEGIT + DYNAMICS, FIRE], ids=["staging-combination-traffic-dynamics", "fire"])
@pytest.mark.parametrize("typed", TYPED, ids=list(TYPED))
def test_a_legitimate_deck_converts_the_same_however_it_is_typed(deck, typed):
    """Tabs, trailing comments, lower-case words and every way of writing a
    number (1., .5, scientific) are no slips: the script is the same."""
    text = TYPED[typed](deck)
    assert text != deck
    assert converted(text) == converted(deck)


@pytest.mark.parametrize("old, new, message", [
    # a stage's CHARG rows: a word no load row has is refused, not dropped with a NOTE
    ("BARRE 1 CON 0.25", "BORRE 1 CON 0.25", r"PHASAGE 1: 'BORRE' is no load row of its CHARG"),
    ("POIDS\nNOEUD", "POID\nNOEUD", r"PHASAGE 1: 'POID' is no load row of its CHARG"),
    # ENV terms: a decimal comma in a coefficient
    ("CHARG 1 1 1.35", "CHARG 1 1 1,35", r"malformed env: ENV 1 term 0: a comma right after a CHARG coefficient"),
    ("CHARG 2 0 1.5", "CHARG 2 0,5 1.5", r"malformed env: ENV 1 term 1: a comma right after a CHARG coefficient"),
    # ENV ends: a misspelt or missing FIN would take the blocks below as terms
    ("CHARG 2 0 1.5\nFIN", "CHARG 2 0 1.5\nFN", r"malformed env: ENV 1: 'FN' is no word of an ENV block"),
    ("CHARG 2 0 1.5\nFIN\nTABLIER", "CHARG 2 0 1.5\nTABLIER",
     r"ENV 1: TABLIER is a command of the deck, not a term of an ENV block -- the block above it is not closed"),
])
def test_a_slip_in_a_stage_load_or_a_combination_is_refused_with_its_line(old, new, message):
    assert old in LEGIT
    text = LEGIT.replace(old, new, 1)
    line = next(k for k, (a, b) in enumerate(zip(text.splitlines(), LEGIT.splitlines()), 1) if a != b)
    with pytest.raises(ValueError) as e:
        converted(text)
    assert f": line {line}: " in str(e.value) and re.search(message, str(e.value)), str(e.value)


# ---- EXEC SPECTRE DIR --------------------------------------------------------------------

H, A, IZ, E, RO = 8.0, 0.8, 0.05, 3e10, 25000.0
SPECTRUM = dict(ag=2.5, s=1.2, tb=0.15, tc=0.5, td=2.0, q=1.5, beta=0.2)


def by_hand():
    """A cantilever pier in four bars, its mass from RO / 9.81, along X."""
    m = v.Model("plane")
    nodes = [m.add_node(0, H * k / 4, 0) for k in range(5)]
    mat = m.add_material(E=E, nu=0.2, rho=RO / 9.81)
    sec = m.add_section(sx=A, iz=IZ)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy rz")
    modal = m.modal_analysis()
    return modal.response_spectrum(0, v.Spectrum.ec8_design(**SPECTRUM), xi=0.05, rule="srss")


def test_exec_spectre_dir_of_a_deck_file_is_carried_into_the_script():
    deck = ("".join(f"NOEUD {k + 1} 0 {H * k / 4!r}\n" for k in range(5))
            + "".join(f"BARRE {k + 1} {k + 1} {k + 2}\n" for k in range(4))
            + f"CARA TOUT SX {A} IZ {IZ}\nCONS TOUT E {E} NU 0.2 RO {RO}\nAPPUI 1 DX DY RZ\n"
            + "EXEC SPECTRE DIR X AG 2.5 S 1.2 TB 0.15 TC 0.5 TD 2 Q 1.5\n")
    want = by_hand()
    assert want[0] > 0
    for script in (converted(deck), v.import_rk5(deck)):
        assert "vantelorix.Spectrum.ec8_design(ag=2.5, s=1.2, tb=0.15, tc=0.5, td=2, q=1.5, beta=0.2)" in script
        ns, printed = run_script(script)
        (got,) = ns["spectre_dir"]
        assert got[0] == pytest.approx(want[0], rel=1e-9)
        assert got[2] == pytest.approx(want[2], rel=1e-9, abs=1e-12 * max(map(abs, want[2])))
        assert "EXEC SPECTRE DIR X base shear:" in printed


@pytest.mark.parametrize("rows, near", [
    ([(0, 0), (15 + 1e-9, -0.8), (30, 0)], "its end at x 15"),
    ([(0, 0), (15 - 1e-9, -0.8), (30, 0)], "its end at x 15"),
    ([(0, 0), (7, -0.5), (7 + 1e-9, -0.5), (30, 0)], "the trace point before it"),
])
def test_every_trace_row_that_is_no_point_of_a_tendon_gets_its_note(rows, near):
    trace = "".join(f"X {x!r} Y {y!r}\n" for x, y in rows)
    text = BASE.replace("X 0 Y 0\nX 15 Y -0.8\nX 30 Y 0\n", trace)
    notes = [line for line in converted(text).splitlines() if line.startswith("# NOTE: CABLE 1: its trace point")]
    assert len(notes) == 1 and near in notes[0], notes


FRAME_3D = [(0, 0, 0), (0, 0, 6), (8, 0, 6), (8, 0, 0), (8, 5, 6), (8, 5, 0)]
FRAME_BARS = [(1, 2), (2, 3), (3, 4), (3, 5), (5, 6)]


@pytest.mark.parametrize("direction", ["Y", "Z"])
def test_exec_spectre_dir_of_a_spatial_frame_of_two_materials_matches_the_frame_built_by_hand(direction):
    """Concrete (G_DYN 10) and steel (G_DYN 9.81) bars: each bar's mass is
    its own RO / G_DYN on both routes, as on the model built by hand."""
    deck = ("OPTION SPATIALE\n" + "".join(f"NOEUD {k} {x} {y} {z}\n" for k, (x, y, z) in enumerate(FRAME_3D, 1))
            + "".join(f"BARRE {k} {a} {b}\n" for k, (a, b) in enumerate(FRAME_BARS, 1))
            + "CARA TOUT SX 0.3 IY 0.01 IZ 0.02 IX 0.005\nCONS TOUT E 3E10 NU 0.2 RO 25000 G_DYN 10\n"
            + "CONS 4, 5 E 2.1E11 NU 0.3 RO 78500 G_DYN 9.81\nAPPUI 1, 4, 6 DX DY DZ RX RY RZ\n"
            + f"EXEC SPECTRE DIR {direction} AG 3 S 1.15 TB 0.2 TC 0.6 TD 2.5 Q 2\n")
    m = v.Model("spatiale")
    nodes = [m.add_node(*p) for p in FRAME_3D]
    concrete = m.add_material(E=3e10, nu=0.2, rho=25000 / 10)
    steel = m.add_material(E=2.1e11, nu=0.3, rho=78500 / 9.81)
    sec = m.add_section(sx=0.3, iy=0.01, iz=0.02, ix=0.005)
    for k, (a, b) in enumerate(FRAME_BARS, 1):
        m.add_bar(nodes[a - 1], nodes[b - 1], sec, steel if k > 3 else concrete)
    for k in (0, 3, 5):
        m.support(nodes[k], "dx dy dz rx ry rz")
    spectrum = v.Spectrum.ec8_design(ag=3, s=1.15, tb=0.2, tc=0.6, td=2.5, q=2, beta=0.2)
    want = m.modal_analysis().response_spectrum("XYZ".index(direction), spectrum, xi=0.05, rule="srss")
    at_node_5 = 6 * 4 + "XYZ".index(direction)                    # node 5 along the ground motion
    assert want[0] > 0 and want[2][at_node_5] != 0
    for script in (converted(deck), v.import_rk5(deck)):
        (got,) = run_script(script)[0]["spectre_dir"]
        assert got[0] == pytest.approx(want[0], rel=1e-9)
        assert got[2][at_node_5] == pytest.approx(want[2][at_node_5], rel=1e-9)
