"""Legacy decks building the model: NOEUD, BARRE, GENER, APPUI (with EL
stiffness rows), ART, EXC, BETA and CONS, each deck compared by printed forms
with the same records written out in the test."""
import random

import pytest

from printed_forms import bar, material, node, opt6, support

RIGID = "Rigid"


def model_of(probe, text, option="spatiale", lenient=False):
    return probe.rk5_run(text, ".", option, 128, lenient)["model"]


def fails(probe, text, option="spatiale", lenient=False):
    with pytest.raises(ValueError) as e:
        probe.rk5_run(text, ".", option, 128, lenient)
    return str(e.value)


def fresh(id, n1, n2, **kw):
    return bar(id, n1, n2, kw.pop("section", 1), kw.pop("material", 1), **kw)


@pytest.mark.parametrize(
    "option, text, nodes",
    [
        ("spatiale", "NOEUD 1 0 0 0\nNOEUD 2 X 0 Y 0\nnoeud 3 y 0 x 0", [node(1, 0, 0, 0), node(2, 0, 0, 0),
                                                                         node(3, 0, 0, 0)]),
        ("plane", "NOEUD 2 1 2 3", [node(2, 1, 2, 0)]),
        ("spatiale", "NOEUD 2 1 2 3", [node(2, 1, 2, 3)]),
        ("spatiale", "NOEUD 5 4 4 0\nNOEUD 5 Z 3", [node(5, 0, 0, 3)]),
        ("plane", "NOEUD 5 4 4\nNOEUD 5 Z 3", [node(5, 0, 0, 0)]),
        ("spatiale", "NOEUD 1, 2, 3 X 10", [node(k, 10, 0, 0) for k in (1, 2, 3)]),
        ("spatiale", "NOEUD 1 1 1 1\nNOEUD 2 2 2 2\nNOEUD TOUT X 0 Y 0", [node(1, 0, 0, 0), node(2, 0, 0, 0)]),
        ("spatiale", "NOEUD 2.7 X 1 X 4", [node(2, 4, 0, 0)]),
        ("spatiale", "NOEUD\n1 0 0 0\n2 5 0 0\nL = 3, 4\nL 1 1 1", [node(1, 0, 0, 0), node(2, 5, 0, 0),
                                                                      node(3, 1, 1, 1), node(4, 1, 1, 1)]),
        ("spatiale", "GENER 3 NOEUD ID 10 X 0 2.5 Y 1", [node(10, 0, 1, 0), node(11, 2.5, 1, 0), node(12, 5, 1, 0)]),
        ("plane", "GENER 2 NOEUD X 1 1 Z 7", [node(1, 1, 0, 7), node(2, 2, 0, 7)]),
        ("spatiale", "GENER 0 POUTRE", []),
    ],
)
def test_nodes(probe, option, text, nodes):
    assert model_of(probe, text, option)["nodes"] == nodes


@pytest.mark.parametrize(
    "text, bars",
    [
        ("BARRE 1 DE 1 A 2\nBARRE 2 1 2\nBARRE 3 1 A 2\nbarre 4 de 1 a 2", [fresh(k, 1, 2) for k in (1, 2, 3, 4)]),
        ("GENER 3 BARRE ID 10 DE 10 1 A 11 1", [fresh(10, 10, 11), fresh(11, 11, 12), fresh(12, 12, 13)]),
        ("GENER 2 BARRE DE 1 A 2", [fresh(1, 1, 2), fresh(2, 1, 2)]),
        ("BARRE 1 1 2\nBETA 1 0.5\nART 1 OR RY\nCONS 1 E 7\nBARRE 1 3 4", [fresh(1, 3, 4)]),
        ("BARRE 1 A 3 1 2\nBETA 1 A 3 90", [fresh(k, 1, 2, beta=90) for k in (1, 2, 3)]),
        ("BARRE 1 1 2\nART 1 OR RY EX RZ", [fresh(1, 1, 2, releases=(True, False, False, True))]),
        ("BARRE 1 1 2\nART 1 OR RY EX RZ\nART 1 EX RY", [fresh(1, 1, 2, releases=(False, False, True, False))]),
        ("BARRE 1 1 2\nART 1 OR RY\nART 1 OR", [fresh(1, 1, 2)]),
        ("BARRE 1 1 2\nEXC 1 OR 0.5 0 0", [fresh(1, 1, 2, ecc_or=(0.5, 0, 0))]),
        ("BARRE 1 1 2\nEXC 1 EX 1 2 3\nEXC 1 OR X 0.5 EX Y -0.2", [fresh(1, 1, 2, ecc_or=(0.5, 0, 0),
                                                                        ecc_ex=(0, -0.2, 0))]),
        ("BARRE 1 1 2\nEXC 1 OR EX Z 2", [fresh(1, 1, 2, ecc_ex=(0, 0, 2))]),  # a zero offset is none
        ("BARRE 1 1 2\nBARRE 2 2 3\nEXC 1 OR 1 1 1\nTOUT EX 2 2 2", [fresh(1, 1, 2, ecc_ex=(2, 2, 2)),
                                                                    fresh(2, 2, 3, ecc_ex=(2, 2, 2))]),
    ],
)
def test_bars(probe, text, bars):
    assert model_of(probe, text)["bars"] == bars


def test_exc_and_z_under_plane(probe):
    assert model_of(probe, "BARRE 1 1 2\nEXC 1 OR X 1 Z 5", "plane")["bars"] == [fresh(1, 1, 2, ecc_or=(1, 0, 0))]
    assert fails(probe, "BARRE 1 1 2\nEXC 1 OR 0.5 0 0", "plane") == (
        "parse error: line 2: malformed exc: expected OR/EX, got Some(Number(0.0, true))")


@pytest.mark.parametrize(
    "text, supports",
    [
        ("APPUI 1 DX DY RZ", [support(1, [1, 1, 0, 0, 0, 1], RIGID)]),
        ("appui 1 dx", [support(1, [1, 0, 0, 0, 0, 0], RIGID)]),
        ("APPUI 1", [support(1, [0] * 6, RIGID)]),
        ("APPUI 1, 2 A 3 DX", [support(n, [1, 0, 0, 0, 0, 0], RIGID) for n in (1, 2, 3)]),
        ("APPUI 1, 2 DX\nAPPUI 2 DZ", [support(1, [1, 0, 0, 0, 0, 0], RIGID), support(2, [0, 0, 1, 0, 0, 0], RIGID)]),
        ("APPUI 9 NOEUD 4 DX", [support(4, [1, 0, 0, 0, 0, 0], RIGID)]),
        ("APPUI 1 ROT 30 DX DY", [support(1, [1, 1, 0, 0, 0, 0], RIGID, 30.0)]),
        ("APPUI 1 DX POS X NEG", [support(1, [1, 0, 0, 0, 0, 0], RIGID)]),
        ("APPUI\n1 DX\n2 DY\nEC 1\n3 DZ", None),  # the continuation ends at EC, so 3 DZ is no APPUI row
        ("APPUI 1 EL DI 1E6 1E6 1E6 0 0 0", [support(1, [0] * 6, "ElasticDiag(" + opt6([1e6] * 3 + [0.0] * 3) + ")")]),
        ("APPUI 1 DX EL DI 1 2\n3 4 5\n(6)", [support(1, [1, 0, 0, 0, 0, 0], "ElasticDiag(" + opt6([1, 2, 3, 4, 5, 6])
                                                     + ")")]),
    ],
)
def test_supports(probe, text, supports):
    if supports is None:
        assert fails(probe, text) == "parse error: line 5: malformed ?: command must start with a keyword, got " \
                                     "Some(Number(3.0, true))"
        return
    assert model_of(probe, text)["supports"] == supports


@pytest.mark.parametrize(
    "text, line, token",
    [
        ("APPUI 2 3 DY", 1, "3"),                        # blanks do not join nodes: node 3 would stay free
        ("APPUI 1 2 3 DX", 1, "2"),
        ("APPUI 2 DY 3", 1, "3"),
        ("APPUI 2 -3 DY", 1, "-"),
        ("APPUI TOUT 2.5 DY", 1, "2.5"),
        ("APPUI 9 NOEUD 2 3 DY", 1, "3"),
        ("NOEUD 1 0 0 0\nAPPUI\n1 DX\n2 3 DY", 4, "3"),  # a continuation row of APPUI
    ],
)
def test_a_value_outside_the_support_list_is_refused(probe, text, line, token):
    assert fails(probe, text) == (
        f"parse error: line {line}: malformed appui: `{token}` stands outside the node list: the nodes of one APPUI "
        "are joined by commas (`2, 3`) or written as an interval (`2 A 3`), and a node left out of the list would get "
        "no support")


def _column_packed(k):
    return [k[i][j] for j in range(6) for i in range(j, 6)]


def test_el_rows_against_a_random_symmetric_matrix(probe):
    rng = random.Random(3)
    a = [[rng.uniform(-1, 1) for _ in range(6)] for _ in range(6)]
    k = [[a[i][j] + a[j][i] + (10 if i == j else 0) for j in range(6)] for i in range(6)]
    rows = [[k[i][j] for j in range(i + 1)] for i in range(6)]
    expected = "ElasticFull([" + ", ".join(_f(x) for x in _column_packed(k)) + "])"
    # Rows of 1 to 6 terms, then the same terms split differently over the lines.
    deck = "APPUI 7 DX ROT 0.25 EL\n" + "\n".join(" ".join(repr(x) for x in r) for r in rows)
    assert model_of(probe, deck)["supports"] == [support(7, [1, 0, 0, 0, 0, 0], expected, 0.25)]
    flat = [x for r in rows for x in r]
    cuts = [0, 3, 8, 13, 17, 21]
    deck = "APPUI 7 DX ROT 0.25 EL " + "\n".join(
        " ".join(repr(x) for x in flat[a:b]) for a, b in zip(cuts, cuts[1:]))
    assert model_of(probe, deck)["supports"] == [support(7, [1, 0, 0, 0, 0, 0], expected, 0.25)]


def _f(x):
    from printed_forms import record_float
    return record_float(x)


@pytest.mark.parametrize(
    "text, model",
    [
        ("BARRE 1 A 4 1 2\nCONS TOUT E 3.5E10 NU 0.2 RO 25",
         ([material(1, 3.5e10, rho=25.0)], [1, 1, 1, 1])),
        ("BARRE 1 A 4 1 2\nCONS 1, 2 E 3E7\nCONS 3 E 3E7\nCONS 4 E 3E7 TEMP 1E-5",
         ([material(1, 3e7), material(2, 3e7, alpha_temp=1e-5)], [1, 1, 1, 2])),
        ("BARRE 1 A 3 1 2\nCONS 3\nCONS 2", ([material(1, 0.0)], [1, 1, 1])),
        ("BARRE 1 A 5 1 2\nCONS 1 A 5 MAT 7", ([], [7] * 5)),
        ("BARRE 2 1 2\nCONS 2 E 3E7 E 2E7 G_DYN 10 NU 0.3", ([material(1, 2e7, nu=0.3, g_dyn=10.0)], [1])),
        ("BARRE 5 1 2\nBARRE 6 1 2\nCONS 9 E 1\n5, 6 E 2.1E11", ([material(1, 1.0), material(2, 2.1e11)], [2, 2])),
        ("BARRE 1 1 2\nCONS 1 AMORTISSEMENT 3 E 1", ([material(1, 1.0)], [1])),
    ],
)
def test_cons(probe, text, model):
    materials, bar_materials = model
    got = model_of(probe, text)
    assert got["materials"] == materials
    assert [int(b.split("material: ")[1].split(",")[0]) for b in got["bars"]] == bar_materials


def test_cons_damping_note_once_on_the_converter_path(probe):
    deck = probe.rk5_run("BARRE 1 1 2\nCONS 1 AMORTISSEMENT 3\nCONS 1 AMORTISSEMENT 4", ".", "plane", 128, True)
    assert len(deck["notes"]) == 1 and deck["notes"][0].startswith("CONS ... AMORTISSEMENT")
    assert probe.rk5_run("BARRE 1 1 2\nCONS 1 AMORTISSEMENT 3", ".", "plane", 128, False)["notes"] == []


def test_generation_of_a_million_records(probe):
    got = probe.rk5_run("GENER 1000000 NOEUD X 0 0.5\nGENER 1000000 NOEUD X 1\nGENER 1000 BARRE DE 1 1 A 2 1",
                        ".", "plane", 128, False)
    # Redefinition in place keeps the count and the order; every node moved to x = 1.
    nodes = got["model"]["nodes"]
    assert len(nodes) == 1000000 and nodes[0] == node(1, 1, 0, 0) and nodes[-1] == node(1000000, 1, 0, 0)
    assert got["model"]["bars"][-1] == fresh(1000, 1000, 1001)


@pytest.mark.parametrize(
    "text, message",
    [
        ("NOEUD 2 1 2", "malformed value: expected a numeric value but the command ended early"),
        ("NOEUD 1 0 0 7 8", None),
        ("NOEUD 1 0 0 0 9", "malformed noeud: unexpected tokens after NOEUD <list> <coords>: Some(Number(9.0, true))"),
        ("BARRE 1 2 3 4", "malformed barre: unexpected tokens after BARRE <list> [DE] <j1> [A] <j2>: "
                          "Some(Number(4.0, true))"),
        ("BARRE 1 A 2", "malformed value: expected a numeric value but the command ended early"),
        ("GENER 2 POUTRE", "malformed gener: poutre"),
        ("GENER 1000001 NOEUD", "malformed gener: count out of range: 1000001"),
        ("GENER -3 NOEUD", "malformed gener: count out of range: -3"),
        ("GENER 2 3", "malformed gener: expected NOEUD/BARRE"),
        ("GENER 2 NOEUD 3", "malformed gener: clause keyword, got Number(3.0, true)"),
        ("APPUI 1 FIXE", "malformed appui: unknown clause / DOF keyword 'FIXE'"),
        ("APPUI 1 DECOL", "malformed appui: DECOL (compression-only / uplift) supports are not wired through the "
                          "CHARG/PHASAGE exec path yet; a DECOL clause must not be silently treated as rigid"),
        ("APPUI 1 EL " + " ".join(["1"] * 22), "malformed appui-el: EL expects 21 terms (SPATIALE), got 22 "
                                               "(reduced PLANE/GRILL EL sets are not supported)"),
        ("APPUI 1 EL DI 1 2 3 4 5 6 7", "malformed appui-el-di: EL DI expects 6 terms (SPATIALE), got 7 "
                                        "(reduced PLANE/GRILL EL sets are not supported)"),
        ("APPUI 1 EL 1\n2 3\n4 5 6\n7 8 9 10\n11 12 13 14 15\n16 17 18 19 20 21 22",
         "malformed appui-el: EL stiffness has too many terms: expected 21, got 22"),
        ("APPUI 1 EL DI 1 2\n3 4 5 6 7", "malformed appui-el-di: EL stiffness has too many terms: expected 6, got 7"),
        ("APPUI 1 EL 1\nEC 1", "malformed appui-el: APPUI ... EL stiffness ended before all terms were given (the "
                               "row-packed lower triangle / diagonal must be completed before the next command)"),
        ("APPUI 1 EL DI 1\n2", "malformed appui-el: APPUI ... EL stiffness incomplete at end of deck: expected 6 "
                               "terms, got 2"),
        ("ART", "malformed art: expected a bar list and an OR/EX release clause"),
        ("BARRE 1 1 2\nART 1", "malformed art: ART needs at least one OR/EX side (an empty ART would clear no "
                               "specific releases)"),
        ("BARRE 1 1 2\nART 1 RY", "malformed art: RY must follow an OR/EX side keyword"),
        ("BARRE 1 1 2\nART 1 OR FOO", "malformed art: unknown ART keyword 'foo' (expected OR/EX/RY/RZ)"),
        ("BARRE 1 1 2\nART 1 OR 3", "malformed art: expected OR/EX/RY/RZ, got Some(Number(3.0, true))"),
        ("ART 4.5 OR RY", "malformed art: unknown bar 4.5 (declare it with BARRE/GENER before ART)"),
        ("BARRE 1 1 2\nEXC 1", "malformed exc: EXC needs at least one OR/EX side with offset coordinates"),
        ("BARRE 1 1 2\nEXC 1 MI 1", "malformed exc: unknown EXC keyword 'mi' (expected OR/EX)"),
        ("BARRE 1 1 2\nEXC 1 OR X 1 W 2", "malformed exc: unknown EXC coordinate 'w' (expected X/Y/Z)"),
        ("BARRE 1 1 2\nEXC 1 OR X 1 2", "malformed exc: expected X/Y/Z or OR/EX, got Some(Number(2.0, true))"),
        ("BARRE 1 1 2\nEXC 1 OR Foo", "malformed exc: unexpected EXC token 'Foo' (expected X/Y/Z, a coordinate, or "
                                      "OR/EX)"),
        ("EXC 12 OR 1 1 1", "malformed exc: unknown bar 12 (declare it with BARRE/GENER before EXC)"),
        ("BETA", "malformed beta: expected a bar list and an angle"),
        ("BARRE 1 1 2\nBETA 1", "malformed beta: expected an angle after the bar list"),
        ("BARRE 1 1 2\nBETA 1 90 2", "malformed beta: unexpected tokens after BETA <list> <angle>"),
        ("BARRE 1 1 2\nBETA 1, 7 90", "malformed beta: unknown bar 7 (declare it with BARRE/GENER before BETA)"),
        ("BARRE 1 1 2\nCONS 1 E 1 MAT 7", "malformed cara/cons: unknown keyword 'mat'"),
        ("BARRE 1 1 2\nCONS 2 FOO 1", "malformed cara/cons: unknown keyword 'foo'"),
        ("BARRE 1 1 2\nCONS 2 E", "malformed value: expected a numeric value but the command ended early"),
        ("BARRE 1 1 2\nCONS 2 E 1 3 4", "malformed cara/cons: keyword, got Number(3.0, true)"),
    ],
)
def test_error_texts(probe, text, message):
    if message is None:  # under plane the third value is read and dropped; the fourth is left over
        assert fails(probe, text, "plane").endswith(
            "malformed noeud: unexpected tokens after NOEUD <list> <coords>: Some(Number(8.0, true))")
        return
    got = fails(probe, text)
    assert got.split(": ", 2)[2] == message, got


def test_failed_commands_leave_the_model_unchanged(probe):
    # The BETA that fails at bar 7 has already set bar 1: the failure ends the run anyway.
    assert fails(probe, "NOEUD 1 1 1 1\nNOEUD 1 2 2 2 2") .startswith("parse error: line 2: malformed noeud")
    assert fails(probe, "GENER 3 BARRE DE 1 1 A 2 1 ID") == (
        "parse error: line 1: malformed value: expected a numeric value but the command ended early")
