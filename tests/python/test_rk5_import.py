"""Legacy decks turned into Python scripts: a portal frame converted from text
and from a file, its script run and its results compared with the same frame
built by hand; deck texts that try to break out of their literals; the
failure texts; a saved phasing state read back; and mutated decks."""
import ast
import random
import sys
import types

import pytest

import vantelorix as v
from converted_scripts import PORTAL_FRAME, run_script
from hostile import LATE, interrupted

PORTAL = """TITRE 'Portique'
""" + PORTAL_FRAME + """CHARG 1 'wind + roof'
NOEUD 2 FX 10000
BARRE 2 UNI FY -5000
FIN
CHARG 2
BARRE 1 CON 0.5 FX 2000
FIN
"""


def by_hand():
    """The portal frame of PORTAL through the API, solved."""
    m = v.Model(option="plane")
    mat = m.add_material(E=2.1e11, nu=0.3)
    sec = m.add_section(sx=0.02, iy=8e-5, iz=8e-5, ix=1e-6)  # the interpreter fills iy and ix in plane
    n = {k: m.add_node(x, y, 0.0) for k, (x, y) in {1: (0, 0), 2: (0, 4), 3: (6, 4), 4: (6, 0)}.items()}
    b = {k: m.add_bar(n[i], n[j], section=sec, material=mat) for k, (i, j) in {1: (1, 2), 2: (2, 3), 3: (3, 4)}.items()}
    m.support(n[1], dofs="dx dy rz")
    m.support(n[4], dofs="dx dy")
    lc = m.load_case("wind + roof")
    lc.nodal_force(n[2], fx=10000.0)
    lc.bar_uniform(b[2], wy=-5000.0)
    m.load_case("case 2").bar_concentrated(b[1], at=0.5, fx=2000.0)
    return m.solve(), n


def test_portal_frame_script_solves_as_the_frame_built_by_hand(tmp_path):
    script = v.import_rk5(PORTAL)
    (tmp_path / "portal.dat").write_text(PORTAL)
    assert v.import_rk5_file(str(tmp_path / "portal.dat")) == script
    assert script.startswith('"""Auto-generated from a legacy deck by vlx-rk5::emit. Title: Portique\n')
    ns, printed = run_script(script)
    res, n = by_hand()
    assert ns["__vlx_solves__"] == [("static", ns["res"])]
    for case in (0, 1):
        for k in n:
            for dof in ("dx", "dy", "rz"):
                assert ns["res"].node_disp(ns["nodes"][k], dof, case) == res.node_disp(n[k], dof, case)
                assert ns["res"].reaction(ns["nodes"][k], dof, case) == res.reaction(n[k], dof, case)
    expected = ["solved 2 load case(s) over 4 node(s), 3 bar(s)"]
    expected += [f"  node {k} dy=" + repr(res.node_disp(n[k], "dy", 0)) for k in n]
    assert printed.splitlines() == expected
    assert res.node_disp(n[2], "dx", 0) != 0  # the frame sways: the comparison is not vacuous
    # Statics: the script's reactions balance the applied loads (FX, FY, moment about node 1).
    applied = {0: (10000.0, -5000.0 * 6, -10000.0 * 4 - 5000.0 * 6 * 3), 1: (2000.0, 0.0, -2000.0 * 2)}
    for case, (fx, fy, mz) in applied.items():
        r = {(k, dof): ns["res"].reaction(ns["nodes"][k], dof, case) for k in (1, 4) for dof in ("dx", "dy", "rz")}
        assert r[1, "dx"] + r[4, "dx"] == pytest.approx(-fx, rel=1e-9, abs=1e-6)
        assert r[1, "dy"] + r[4, "dy"] == pytest.approx(-fy, rel=1e-9, abs=1e-6)
        assert r[1, "rz"] + 6 * r[4, "dy"] + r[4, "rz"] == pytest.approx(-mz, rel=1e-9, abs=1e-6)


def test_includes_resolve_against_base_dir_and_files_keep_their_directory(tmp_path, monkeypatch):
    (tmp_path / "geom.rk5").write_text(PORTAL.split("CHARG")[0])
    deck = "LIRE 'geom.rk5'\nCHARG 1\nNOEUD 3 FY -1\nFIN\n"
    script = v.import_rk5(deck, str(tmp_path))
    assert "bars[3] = m.add_bar(nodes[3], nodes[4]" in script
    monkeypatch.chdir(tmp_path)
    assert v.import_rk5(deck) == v.import_rk5(deck, None) == script
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "geom.rk5").write_text("NOEUD 7 1 1\n")
    (tmp_path / "sub" / "deck.rk5").write_text(deck.replace("NOEUD 3", "NOEUD 7"))
    assert "nodes[7] = m.add_node(1, 1, 0)" in v.import_rk5_file(str(tmp_path / "sub" / "deck.rk5"))


def test_settings_files_bind_the_file_deck_only(tmp_path, monkeypatch):
    (tmp_path / "rk5.par").write_text("option spatiale\nlmax 40\n")
    (tmp_path / "deck.rk5").write_text("NOEUD 1 0 0 0\n")
    monkeypatch.chdir(tmp_path)
    assert 'm = vantelorix.Model(option="spatiale")' in v.import_rk5_file("deck.rk5").splitlines()
    text = "X = 1" + " " * 120 + "\nNOEUD 1 0 0\n"
    assert 'm = vantelorix.Model(option="plane")' in v.import_rk5(text, str(tmp_path)).splitlines()
    with pytest.raises(ValueError) as e:
        v.import_rk5("X = 1" + " " * 124 + "\n")
    assert str(e.value) == "RK5 parse failed: line 1 is 129 chars (rk5.par lmax = 128)"


def test_failure_texts(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    cases = [
        (lambda: v.import_rk5("NOEUD 1 0 0\nFROBNICATE 3\n"), "RK5 parse failed: parse error: line 2: "),
        (lambda: v.import_rk5("LIRE 'missing.rk5'\n"), "RK5 parse failed: i/o error on "),
        (lambda: v.import_rk5_file("missing.dat"), "RK5 parse failed for missing.dat: i/o error on missing.dat: "),
    ]
    for call, start in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value).startswith(start), str(e.value)
    for call, arg in [(lambda: v.import_rk5(3), "src"), (lambda: v.import_rk5("", b"."), "base_dir"),
                      (lambda: v.import_rk5_file(tmp_path), "path")]:
        with pytest.raises(TypeError) as e:
            call()
        assert getattr(e.value, "__notes__", None) == [f"while processing '{arg}'"]


# ---- deck texts that try to leave their literal ----------------------------------

class Recorder:
    """Stands in for the module: records the labels of the load cases."""

    def __init__(self):
        self.labels = []
        rec = self

        class Model:
            def __init__(self, option):
                pass

            def load_case(self, name):
                rec.labels.append(name)

            def solve(self):
                return None

        self.module = types.SimpleNamespace(Model=Model)


TITLES = ['a"""b', "x\\", "\\N{", "C:\\Users", 'q"', "tab\there", "\u00e9t\u00e9 \u2014 \U0001F309", "\x7f\x01"]
NOTES = ["line\nimport os", "cr\rimport sys", "nul\x00end", "trailing \\"]
NAMES = ["a\\b", "two\nlines", "nul\x00x", 'He said "go"', "\\N{BULLET}", "end\\"]


@pytest.mark.parametrize("title", TITLES + [None])
def test_deck_texts_stay_inside_their_literals(probe, title):
    script = probe.rk5_text_script(title, NOTES, NAMES)
    tree = ast.parse(script)
    assert ast.get_docstring(tree, clean=False) == (
        "Auto-generated from a legacy deck by vlx-rk5::emit. Title: " + ("(untitled)" if title is None else title)
        + "\nRun: PYTHONPATH=<dir-with-vantelorix.so> python3 model.py")
    imports = [n for n in ast.walk(tree) if isinstance(n, (ast.Import, ast.ImportFrom))]
    assert [a.name for n in imports for a in n.names] == ["vantelorix"]
    names = set()
    for n in tree.body:
        assert isinstance(n, (ast.Expr, ast.Import, ast.Assign, ast.For)), ast.dump(n)
        for t in [n.target] if isinstance(n, ast.For) else getattr(n, "targets", []):
            names.add(t.id if isinstance(t, ast.Name) else t.value.id)
    assert names == {"__vlx_solves__", "m", "mats", "secs", "nodes", "bars", "res", "nid"} | {
        f"lc{k}" for k in range(len(NAMES))}
    # Each note is one comment line, its line breaks written out.
    lines = script.split("\n")
    for note in NOTES:
        shown = note.replace("\r", "\\r").replace("\n", "\\n").replace("\x00", "\\x00")
        assert "# NOTE: " + shown in lines
    rec = Recorder()
    sys.modules["vantelorix"], saved = rec.module, sys.modules["vantelorix"]
    try:
        ns, _ = run_script(script.split("res = m.solve()")[0])
    finally:
        sys.modules["vantelorix"] = saved
    assert rec.labels == NAMES


# ---- snapshots --------------------------------------------------------------------

def test_read_snapshot_refuses_a_newer_schema(tmp_path):
    from test_phasage_snapshots import deck, saved
    m, nodes, bars, _, _ = deck()
    text = saved(m, nodes, bars)
    path = tmp_path / "s.json"
    path.write_text(text)
    assert v.read_snapshot(str(path)) == text
    path.write_text(text.replace('"schema_version": 2', '"schema_version": 3', 1))
    with pytest.raises(ValueError) as e:
        v.read_snapshot(str(path))
    assert str(e.value).startswith(f"read_snapshot failed for {path}: model error: ")
    assert "3" in str(e.value)


# ---- mutated decks ----------------------------------------------------------------

def mutate(text, rng):
    pieces = ["\n", "'", "''", "FIN\n", "CHARG 9 '", "TITRE '", "NOEUD ", "BARRE ", "\\", '"""', "\x00", "\u2014",
              "\r", "SI 1 << ", ">>", "1E308", "-", "TOUT"]
    for _ in range(rng.randint(1, 4)):
        at = rng.randint(0, len(text))
        op = rng.randrange(5)
        if op == 0:
            text = text[:at]  # truncation
        elif op == 1 and text:
            k = rng.randrange(len(text))
            text = text[:k] + chr(ord(text[k]) ^ (1 << rng.randrange(7))) + text[k + 1:]
        elif op == 2:
            text = text[:at] + rng.choice(pieces) + text[at:]
        elif op == 3:
            word = "".join(chr(rng.choice([rng.randint(32, 126), rng.randint(0, 31), rng.randint(160, 0x2FFF)]))
                           for _ in range(rng.randint(0, 12))).replace("'", "''")
            text = f"TITRE '{word}'\n" + text.replace("'wind + roof'", f"'{word}'")
        else:
            text = text[:at] + text[at + rng.randint(1, 8):]
    return text


def test_mutated_decks_give_a_script_or_the_parse_failure():
    rng = random.Random(20261214)
    scripts = failures = 0
    for _ in range(400):
        text = mutate(PORTAL, rng)
        try:
            script = v.import_rk5(text)
        except ValueError as e:
            assert str(e).startswith("RK5 parse failed: "), str(e)
            failures += 1
            continue
        ast.parse(script)
        scripts += 1
    assert scripts > 50 and failures > 50


def test_converter_blocks_of_a_file_deck_run_or_are_named(tmp_path):
    """MATERIAU, PREC, CABLE, PHASAGE, ENV and the ECRIRE listing become
    calls that run."""
    deck = PORTAL.split("CHARG")[0].replace("CONS TOUT E 2.1E11 NU 0.3", "CONS TOUT E 3.5E10 NU 0.2 RO 25") + (
        "MATERIAU 1 'B35'\nFCK 35 FLUAGE\nFIN\nPREC 1\nSECTION 0.0015 TENSION 1395\nFIN\nCABLE 1\nPREC 1\nBARRE 2\nFIN\n"
        "PHASAGE 1\nACTIVER BARRE 1 A 3\nDATE 28\nETAT 1\nFIN\n"
        "CHARG 1 'poids'\nPOIDS\nFIN\nENV 1\nCHARG 1 1.35\nFIN\nECRIRE 'fin'\n")
    (tmp_path / "deck.dat").write_text(deck)
    script = v.import_rk5_file(str(tmp_path / "deck.dat"))
    lines = script.splitlines()
    assert 'concretes[1] = vantelorix.Concrete("ec2", 35, cement="normal", material=1)' in lines
    assert "mats[1] = m.add_material(E=concretes[1].modulus(28), nu=0.2)" in lines
    assert f"tendons[1] = [vantelorix.Tendon(bars[2], 0, 0, 0, {1395 * 0.0015!r})]" in lines  # TENSION x SECTION
    # The concrete's modulus is in MPa, as the deck takes it: said once, before the material it makes.
    units = [i for i, l in enumerate(lines) if l.startswith("# NOTE")]
    assert [lines[i] for i in units] == [
        "# NOTE: E of a MATERIAU concrete, concretes[k].modulus(28), is in MPa (N/mm2) like its FCK, as the deck "
        "took it: the deck's forces and lengths must be in N and mm (or MN and m); for N and m multiply E by 1e6.",
        "# NOTE: CABLE 1 has no TRACE rows -- its tendons run along the bars' axes (eccentricity 0)."]
    assert lines[units[0] + 1] == "mats[1] = m.add_material(E=concretes[1].modulus(28), nu=0.2)"
    ns, printed = run_script(script)
    assert ns["phs_labels"] == ["1"]
    assert isinstance(ns["tendons"][1][0], v.Tendon)
    assert printed.startswith("solved 1 load case(s) over 4 node(s), 3 bar(s)\n")
    assert printed.endswith("ENV 1 ('') defined (min,max over 1 sources)\nPHASAGE 1 solved; etats: ['1']\nfin\n")
    assert ns["env_results"][1].reaction(ns["nodes"][1], "dy", 1) == \
        pytest.approx(1.35 * ns["res"].reaction(ns["nodes"][1], "dy", 0), rel=1e-12)
    # The weight of RO 25 per unit volume: the script's mass density times the gravity it applies.
    assert ns["res"].reaction(ns["nodes"][1], "dy", 0) + ns["res"].reaction(ns["nodes"][4], "dy", 0) == \
        pytest.approx(25 * 0.02 * (4 + 6 + 4), rel=1e-12)


@pytest.mark.parametrize("block, verb", [
    ("PREC 1\nSECTION 0.0015 TENSION 1395\nFIN\n", "PREC"),
    ("ENV 1\nCHARG 1 1.35\nFIN\n", "ENV"),
    ("TABLIER\nBARRE 2\nZONE_TRANS\n1 LARG 3.5\nFIN\n", "TABLIER"),
    ("Materiau 1 'B35'\nFCK 35 FLUAGE\nFIN\n", "Materiau"),
    # A staging block, open or closed, with dates, loads and states: read as a plain case on the whole
    # structure once, or refused on its inner lines as unknown commands.
    ("PHASAGE 1\n", "PHASAGE"),
    ("PHASAGE 1\nFIN\n", "PHASAGE"),
    ("Phasage 2 'deck'\nACTIVER BARRE 1 A 3\nDATE 28\nETAT 1\nFIN\n", "Phasage"),
    ("PHASAGE 1\nCHARG\nNOEUD 2 FX 1000\nFIN\nFIN\n", "PHASAGE"),
    ("PHASAGE 1\nDATE 28\nCHARG\nNOEUD 2 FX 1000\nFIN\nDATE 90\nFIN\n", "PHASAGE"),
])
def test_a_block_of_the_file_conversion_in_a_deck_text_names_the_file_route(tmp_path, block, verb):
    deck = PORTAL + block
    line = PORTAL.count("\n") + 1
    with pytest.raises(ValueError) as e:
        v.import_rk5(deck)
    assert str(e.value) == (
        f"RK5 parse failed: parse error: line {line}: `{verb}` is read only when a deck file is converted: import_rk5 "
        "reads a deck text strictly, without the blocks the file conversion carries into the script; write the deck "
        "to a file and call import_rk5_file, which converts the block or names in a NOTE what it leaves out")
    # The route it names converts the same text, and the script runs.
    (tmp_path / "deck.dat").write_text(deck)
    ns, _ = run_script(v.import_rk5_file(str(tmp_path / "deck.dat")))
    assert ns["res"].node_disp(ns["nodes"][2], "dx", 0) > 0


def test_references_to_what_the_deck_never_defines_become_notes_and_the_script_runs():
    """A bar on an undefined node, a support and loads on undefined ids: each
    call is left out with a NOTE in its place, and the script solves what it
    builds (the portal without bar 4)."""
    deck = PORTAL.replace("CHARG 1", "BARRE 4 3 99\nAPPUI 77 DX\nCHARG 1") + \
        "CHARG 3\nNOEUD 88 FX 1\nBARRE 4 UNI FY -1\nBARRE 2 UNI FY -1000\nFIN\n"
    script = v.import_rk5(deck)
    notes = [line for line in script.splitlines() if line.startswith("# NOTE")]
    assert notes == [
        "# NOTE: bar 4 is not built: its extremity node 99 is never defined (NOEUD); every call on it is left out too.",
        "# NOTE: support (APPUI) on node 77 left out: the script builds no node 77.",
        "# NOTE: a load of lc2 on node 88 left out: the script builds no node 88.",
        "# NOTE: a load of lc2 on bar 4 left out: the script builds no bar 4.",
    ]
    ns, printed = run_script(script)
    # The count is of the bars the script built: bar 4 is not one of them.
    assert printed.startswith("solved 3 load case(s) over 4 node(s), 3 bar(s)\n")
    assert len(ns["bars"]) == 3
    res, n = by_hand()
    for k in n:
        assert ns["res"].node_disp(ns["nodes"][k], "dx", 0) == res.node_disp(n[k], "dx", 0)
    assert ns["res"].reaction(ns["nodes"][1], "dy", 2) + ns["res"].reaction(ns["nodes"][4], "dy", 2) == \
        pytest.approx(6000.0, rel=1e-12)


@pytest.mark.parametrize("deck,line,text", [
    ("NOEUD 1 0 0\nGENER 3 NOEUD ID 5 X 0 1E308\n", 2, "malformed gener: node coordinate x must be finite (got inf)"),
    ("NOEUD 1 0 0\n\nGENER 2 NOEUD Z -1E308 -1E308\n", 3, "malformed gener: node coordinate z must be finite (got -inf)"),
])
def test_a_node_at_infinity_refuses_the_conversion_at_its_line(deck, line, text):
    with pytest.raises(ValueError) as e:
        v.import_rk5(deck)
    assert str(e.value).startswith(f"RK5 parse failed: parse error: line {line}: {text}")


@pytest.mark.timing
@pytest.mark.parametrize("from_file", [False, True])
def test_ctrl_c_stops_a_deck_whose_loops_run_for_hours(tmp_path, from_file):
    deck = "FAIRE J = 1, 100000 <<\nGENER 1000000 NOEUD X 0 1\n>>\n"  # 10^11 node definitions
    (tmp_path / "long.dat").write_text(deck)
    call = (lambda: v.import_rk5_file(str(tmp_path / "long.dat"))) if from_file else (lambda: v.import_rk5(deck))
    exc, seconds = interrupted(call, after=0.3)
    assert isinstance(exc, KeyboardInterrupt)
    assert seconds < LATE, seconds


SPAN_DECK = """NOEUD 1 0 0
NOEUD 2 5 0
NOEUD 3 10 0
BARRE 1 1 2
BARRE 2 2 3
CARA TOUT SX 0.5 IZ 0.05
CONS TOUT E 3E10 NU 0.2 RO 25000
APPUI 1 DX DY
APPUI 3 DY
CHARG 1 'g'
POIDS PROPRE
FIN
CHARG 2 'q'
BARRE 1 UNI FY -2000
FIN
CHARG 3 'p'
BARRE 2 CON 0.25 FY -10000
FIN
CHARG 4 COMB 'ULS'
CHARG 1 {f}
CHARG 2 {f}
CHARG 3 {f}
FIN
EXEC CHARG
RESU CHARG 4
NOEUD TOUT
APPUI TOUT
FIN
"""


def listing_rows(listing, title):
    """The value cells of the RESU table titled `title`, by node id."""
    block = listing.split(title + "\n", 1)[1].split("\n\n", 1)[0].splitlines()[1:]
    return {int(r.split()[0]): r.split()[1:] for r in block}


@pytest.mark.parametrize("f", [1.35, 0.9, -0.5])
def test_combined_case_keeps_its_factor_on_self_weight(probe, f):
    """A COMB case over self weight, a uniform and a point load, on a simply
    supported span of 10: the converted script's case equals f times the sum
    of the three cases, its reactions the closed forms, and every reaction and
    deflection the strict interpreter's own table."""
    deck = SPAN_DECK.format(f=f)
    ns, _ = run_script(v.import_rk5(deck))
    res, nodes = ns["res"], ns["nodes"]
    # Closed-form reactions at node 1: weight 25000 x 0.5 x 10 over two, 2000 on [0, 5], 10000 at x = 6.25.
    r1 = f * (25000 * 0.5 * 10 / 2 + 2000 * 5 * 7.5 / 10 + 10000 * 3.75 / 10)
    r3 = f * (25000 * 0.5 * 10 + 2000 * 5 + 10000) - r1
    assert res.reaction(nodes[1], "dy", 3) == pytest.approx(r1, rel=1e-12)
    assert res.reaction(nodes[3], "dy", 3) == pytest.approx(r3, rel=1e-12)
    strict = probe.rk5_run(deck, ".", "plane", 128, False)["listing"]
    disp, reac = listing_rows(strict, "NOEUD CHARG 4"), listing_rows(strict, "APPUI CHARG 4 (global)")
    for n in (1, 2, 3):
        for k, dof in enumerate(("dx", "dy", "rz")):
            u = res.node_disp(nodes[n], dof, 3)
            assert u == pytest.approx(f * sum(res.node_disp(nodes[n], dof, c) for c in range(3)), rel=1e-12, abs=1e-18)
            assert float(disp[n][k]) == pytest.approx(u, rel=6e-5, abs=1e-15)
    for n, r in ((1, r1), (3, r3)):
        assert float(reac[n][1]) == pytest.approx(r, rel=6e-5)


BEAM = {"plane": "NOEUD 1 0 0\nNOEUD 2 5 0\nNOEUD 3 10 0\nBARRE 1 1 2\nBARRE 2 2 3\nCARA TOUT SX 0.5 IZ 0.05\n"
                 "APPUI 1 DX DY\nAPPUI 3 DY\n",
        "spatiale": "OPTION SPATIALE\nNOEUD 1 0 0 0\nNOEUD 2 5 0 0\nNOEUD 3 10 0 0\nBARRE 1 1 2\nBARRE 2 2 3\n"
                    "CARA TOUT SX 0.5 IY 0.05 IZ 0.05 IX 0.01\nAPPUI 1 DX DY DZ RX\nAPPUI 3 DY DZ\n"}
G1 = "CHARG 1 'g1'\nPOIDS PROPRE\nFIN\n"
G2 = "CHARG 2 'g2'\nPOIDS PROPRE\nNOEUD 2 F{ax} -10000\nFIN\n"


@pytest.mark.parametrize("option, cases, last, weight, point", [
    # Two self-weight cases, each with its own factor, and one listed twice with opposite signs.
    ("plane", G1 + G2 + "CHARG 3 COMB\nCHARG 1 1.35\nCHARG 2 0.9\nFIN\n", 3, 2.25, 0.9),
    ("plane", G1 + "CHARG 3 COMB\nCHARG 1 1.35\nCHARG 1 -0.5\nFIN\n", 3, 0.85, 0.0),
    # A combination of a combination: the factors multiply.
    ("plane", G1 + G2 + "CHARG 3 COMB\nCHARG 2 1.35\nFIN\nCHARG 4 COMB\nCHARG 3 0.9\nCHARG 1 -0.5\nFIN\n", 4,
     1.35 * 0.9 - 0.5, 1.35 * 0.9),
    ("plane", G1 + "CHARG 3 COMB\nCHARG 1 0\nFIN\n", 3, 0.0, 0.0),
    # Gravity along -z in space.
    ("spatiale", G1 + G2 + "CHARG 3 COMB\nCHARG 1 A 2 1.35\nFIN\n", 3, 2.7, 1.35),
], ids=["two-cases", "one-case-twice", "nested", "zero", "space"])
def test_combined_cases_of_self_weight_cases_keep_every_factor(probe, option, cases, last, weight, point):
    """Beside a single case over self weight: the reaction at node 1 of the last case (id `last`) in the converted
    script is the closed form (weight 25000 x 0.5 x 10 over two, 10000 at mid-span over two, each times its
    factor) and the strict interpreter's own table."""
    ax, dof = ("Y", "dy") if option == "plane" else ("Z", "dz")
    deck = (BEAM[option] + "CONS TOUT E 3E10 NU 0.2 RO 25000\n" + cases.format(ax=ax)
            + f"EXEC CHARG\nRESU CHARG {last}\nAPPUI TOUT\nFIN\n")
    script = v.import_rk5(deck)
    ns, _ = run_script(script)
    r1 = weight * 25000 * 0.5 * 10 / 2 + point * 10000 / 2
    position = script.count(" = m.load_case(") - 1
    assert ns["res"].reaction(ns["nodes"][1], dof, position) == pytest.approx(r1, rel=1e-12, abs=1e-6)
    row = listing_rows(probe.rk5_run(deck, ".", option, 128, False)["listing"], f"APPUI CHARG {last} (global)")[1]
    assert float(row[1 if option == "plane" else 2]) == pytest.approx(r1, rel=6e-5, abs=1e-6)
