"""Legacy decks that run their analyses on the strict path: the RESU listing
of a cantilever against closed forms, the exact texts of the analysis, query,
result-request and staging commands, and what the converter path keeps of
them."""
import pytest


def run(probe, text, lenient=False):
    return probe.rk5_run(text, ".", "plane", 128, lenient)


def fails(probe, text, lenient=False):
    with pytest.raises(ValueError) as e:
        run(probe, text, lenient=lenient)
    return str(e.value)


def e4(v):
    """A value cell: Python's .4e with the exponent normalised, -0 as +0."""
    mant, exp = format(v + 0.0 if v != 0 else 0.0, ".4e").split("e")
    return f"{mant}e{int(exp)}"


def table(title, headers, widths, rows):
    lines = [title, " ".join(h.rjust(w) for h, w in zip(headers, widths))]
    lines += [" ".join(c.rjust(w) for c, w in zip(row, widths)) for row in rows]
    return "\n".join(lines) + "\n"


E, I, A, L, P = 2.1e11, 8e-5, 0.01, 5.0, 1200.0

CANTILEVER = f"""NOEUD 1 0 0
NOEUD 2 {L / 2} 0
NOEUD 3 {L} 0
BARRE 1 1 2
BARRE 2 2 3
CARA TOUT SX {A} IZ {I}
CONS TOUT E {E}
APPUI 1 DX DY RZ
CHARG 1
NOEUD 3 FY -{P}
FIN
EXEC CHARG
"""


def test_cantilever_listing_matches_closed_forms(probe):
    deck = run(probe, CANTILEVER + "RESU CHARG 1\nNOEUD TOUT\nAPPUI TOUT\nBARRE TOUT\nFIN\n")
    xs = {1: 0.0, 2: L / 2, 3: L}

    def v(x):
        return -P * x * x * (3 * L - x) / (6 * E * I)

    def rz(x):
        return -P * x * (2 * L - x) / (2 * E * I)

    nodes = [[str(n), e4(0), e4(v(x)), e4(rz(x))] for n, x in xs.items()]
    reactions = [["1", e4(0), e4(P), e4(P * L)]]
    # Internal forces: shear -P throughout, hogging moment -P (L - x), no axial force.
    ends = {1: (0.0, L / 2), 2: (L / 2, L)}
    forces = [[str(b), str(k), e4(0), e4(-P), e4(-P * (L - x))] for b, xe in ends.items() for k, x in enumerate(xe)]
    want = (
        table("NOEUD CHARG 1", ["NOEUD", "DX", "DY", "RZ"], [6, 11, 11, 11], nodes) + "\n"
        + table("APPUI CHARG 1 (global)", ["APPUI", "DX", "DY", "RZ"], [6, 11, 11, 11], reactions) + "\n"
        + table("EFFORT CHARG 1 (N+ = tension)", ["BARRE", "END", "N", "Ty", "Mz"], [6, 4, 11, 11, 11], forces) + "\n"
    )
    listing = deck["listing"]
    # APPUI TOUT lists every node; at the free ones the reactions are the
    # equilibrium residual of the solve (round-off), not closed forms.
    free = [line for line in listing.split("\n") if line.startswith("     2 ") or line.startswith("     3 ")]
    free = [line for line in free if len(line.split()) == 4]  # the APPUI rows (the NOEUD rows come first)
    assert [line.split()[0] for line in free[2:]] == ["2", "3"]
    assert all(abs(float(x)) < 1e-9 * P for line in free[2:] for x in line.split()[1:])
    for line in free[2:]:
        listing = listing.replace(line + "\n", "", 1)
    # So is the moment at the free tip, zero in closed form: some 1e-15 of
    # P L, of either sign or none as the BLAS kernels round (7.2760e-12 under
    # Haswell's); it is read as a number, the rest of the row as text.
    tip = [line for line in listing.split("\n") if len(line.split()) == 5 and line.split()[:2] == ["2", "1"]]
    assert len(tip) == 1 and abs(float(tip[0].split()[-1])) < 1e-12 * P * L, tip
    listing = listing.replace(tip[0], tip[0][:-11] + e4(0).rjust(11), 1)
    assert listing == want


def test_dynamic_tables_follow_the_static_ones(probe):
    deck = run(probe, CANTILEVER.replace("CONS TOUT E", "CONS TOUT RO 78.5 E")
               + "EXEC MODE\nRESU CHARG 1\nMODE 1\nSPECTRE TOUT\nNOEUD 3\nFIN\n")
    lines = deck["listing"].split("\n")
    assert lines[0] == "NOEUD CHARG 1"
    assert lines[4] == "MODE"
    assert lines[5] == "  MODE        FREQ      PERIOD      MRAT_X      MRAT_Y      MRAT_Z"
    assert lines[6].startswith("     1 ") and lines[7:] == ["", ""]  # no spectrum ran: no SPECTRE table


@pytest.mark.parametrize(
    "tail, message",
    [
        ("EXEC CHAR", "malformed exec: unknown EXEC verb 'char' (expected CHARG, FLAMBEMENT, DYNAM/MASSE or SPECTRE)"),
        ("EXEC PHASAGE", "malformed exec: unknown EXEC verb 'phasage' (expected CHARG, FLAMBEMENT, DYNAM/MASSE or "
                         "SPECTRE)"),
        ("EXEC 3", "malformed exec: expected an analysis verb keyword, got Number(3.0, true)"),
        ("EXEC HISTORIQUE", "malformed exec: EXEC HISTORIQUE (direct time integration) is not wired on the strict "
                            "interpreter path; reach it via the legacy-deck converter"),
        ("EXEC DECOL", "malformed exec: EXEC DECOL (uplift / compression-only supports) is not wired: the builder "
                       "cannot emit Unilateral supports yet; refusing to fall back to a static solve"),
        ("EXEC SPECTRE REPONSE 1", "malformed exec spectre: EXEC SPECTRE REPONSE references SPECTRE/AMORTISSEMENT block "
                                   "definitions not parsed on the strict interpreter path; only EXEC SPECTRE DIR ... "
                                   "(EC8 design) is wired"),
        ("EXEC SPECTRE DIR W", "malformed exec spectre: DIR must be X, Y or Z, got 'w'"),
        ("EXEC SPECTRE DIR", "malformed exec spectre: DIR needs X, Y or Z"),
        ("EXEC SPECTRE AG 1 TB 1 TC 1 TD 1", "malformed exec spectre: missing DIR <X|Y|Z>"),
        ("EXEC SPECTRE DIR Y AG 1 TB 1 TD 1", "malformed exec spectre: missing TC <value>"),
        ("EXEC SPECTRE DIR Z FOO 1", "malformed exec spectre: unknown keyword 'foo'"),
        ("EXEC SPECTRE DIR Z 2", "malformed exec spectre: expected a keyword, got Some(Number(2.0, true))"),
        ("EXEC MODE BIDON 1", "malformed exec mode: unexpected token 'bidon' in EXEC MODE"),
        ("EXEC MODE 2 'x'", "malformed exec mode: expected METHODE/FREQUENCE/RATIO/AVANCE, got Some(QuotedString(\"x\"))"),
        ("EXEC DYNAM 5", "malformed exec dynam: unexpected token Number(5.0, true) (only MASSE/PROPRE may follow)"),
        ("EXEC FLAMBEMENT CHARG 7", "malformed exec flambement: unknown reference load case 7"),
        ("EXEC FLAMBEMENT CTE COMB 2 VAR CHARG 1", "malformed exec flambement: EXEC FLAMBEMENT COMB reference (id 2) "
                                                   "deferred -- only a CHARG buckling reference is converted today; "
                                                   "supply the component via the vantelorix buckling API."),
        ("EXEC FLAMBEMENT VAR NOEUD 1", "malformed exec flambement: unknown FLAMBEMENT source 'noeud'"),
        ("EXEC FLAMBEMENT VAR", "malformed exec flambement: expected a CHARG/COMB/ETAT/PHASAGE source, got None"),
        ("EXEC FLAMBEMENT BIDON", "malformed exec flambement: unexpected token 'bidon' in EXEC FLAMBEMENT"),
        ("GET DEPLA BARRE 4", "malformed get: entity 'barre' does not match kind 'depla' (DEPLA→NOEUD, "
                              "REAC→APPUI/NOEUD, EFFORT→BARRE)"),
        ("GET 1", "malformed get: expected DEPLA/REAC/EFFORT"),
        ("GET DEPLA", "malformed get: expected an entity (NOEUD/APPUI/BARRE)"),
        ("RESU SURCH 1", "malformed resu: surch"),
        ("RESU 1", "malformed resu: expected a source keyword"),
        ("RESU CHARG 1\nAPPUI 2 GLOBAL", "malformed resu appui: unexpected token Ident(\"GLOBAL\") (expected LOC)"),
        ("RESU CHARG 1\nFOO 1", "malformed resu: foo"),
        ("RESU CHARG 1\n3 1", "malformed resu: Some(Number(3.0, true))"),
        ("RESU CHARG 1\nHISTORIQUE 1", "malformed resu historique: RESU HISTORIQUE (direct time integration) has no "
                                       "accelerogram input syntax yet (EXEC HISTORIQUE is rejected); refusing to "
                                       "accept an item that can never render"),
        ("ETAT 1", "malformed etat: phase 1 out of range (1..=0)"),
        ("ACTIVER NOEUD 1", "malformed activer: unknown entity noeud (expected BARRE/APPUI)"),
        ("DESACTIVER 1", "malformed activer: expected BARRE or APPUI"),
    ],
)
def test_exact_texts(probe, tail, message):
    text = "NOEUD 1 0 0\nNOEUD 2 1 0\nBARRE 1 1 2\nCHARG 1\nNOEUD 2 FY 1\nFIN\n" + tail + "\n"
    assert fails(probe, text) == f"parse error: line {text.count(chr(10))}: {message}"


@pytest.mark.parametrize(
    "tail, message",
    [
        ("RESU CHARG 1\nMODE 1\nFIN", "malformed resu: no EXEC before RESU"),
        ("EXEC MODE\nRESU CHARG 1\nMODE 1\nNOEUD 1\nFIN",
         "malformed resu: RESU has static items (NOEUD/APPUI/BARRE/CABLE) but no static solve ran (EXEC CHARG)"),
    ],
)
def test_resu_without_results(probe, tail, message):
    text = CANTILEVER.replace("EXEC CHARG\n", "").replace("CONS TOUT E", "CONS TOUT RO 78.5 E") + tail + "\n"
    assert fails(probe, text) == f"parse error: line {text.count(chr(10))}: {message}"


def test_converter_path_records_requests_and_one_note_each(probe):
    text = (CANTILEVER.replace("EXEC CHARG\n", "") + "EXEC FOO\nexec foo\nEXEC SURCH\nEXEC INCENDIE\nEXEC PHASAGE\n"
            + "GET DEPLA BARRE 4\n" * 20 + "ECRIRE $dx $fz $err\n"
            + "ACTIVER BARRE 1\nPHASAGE\nETAT 1\nDESACTIVER NOEUD 3\nEXEC MODE 2.5\nEXEC FLAMBEMENT CTE ETAT 1 CHARG 1\n")
    deck = run(probe, text, lenient=True)
    assert deck["listing"] == "0.000000e0 0.000000e0 1.000000e0\n"
    firsts = [n.split(" -- ")[0] for n in deck["notes"]]
    assert firsts == [
        "EXEC FOO deferred",
        "EXEC SURCH deferred",
        "EXEC INCENDIE deferred",
        firsts[3],
        "PHASAGE / ETAT / ACTIVER (construction phasing) deferred",
        "EXEC FLAMBEMENT ETAT reference (id 1) deferred",
    ]
    assert firsts[3].startswith("GET reads a solved result")
