"""Legacy decks run whole: text and settings files, LIRE includes, line
limits and located errors, control flow, the dispatcher and ENV blocks."""
import math
import os

import pytest


def run(probe, text, lenient=False, base=".", option="plane", lmax=128):
    return probe.rk5_run(text, base, option, lmax, lenient)


def fails(probe, text, lenient=False, base=".", lmax=128):
    with pytest.raises(ValueError) as e:
        run(probe, text, lenient=lenient, base=base, lmax=lmax)
    return str(e.value)


def ecrire_lines(values):
    """The ECRIRE form of numbers: Python's .6e with the exponent normalised."""
    out = []
    for v in values:
        mant, exp = format(v, ".6e").split("e")
        out.append(f"{mant}e{int(exp)}")
    return out


# ---- files, settings and includes -------------------------------------------------

def test_bom_crlf_and_latin1_files(probe, tmp_path):
    plain = "TITRE 'Pont é'\nECRIRE 'x'\n"
    (tmp_path / "plain.rk5").write_bytes(plain.encode())
    (tmp_path / "bom.rk5").write_bytes(b"\xef\xbb\xbf" + plain.replace("\n", "\r\n").encode())
    latin = b"TITRE 'caf\xe9 \xb0'\n"
    (tmp_path / "latin.rk5").write_bytes(latin)
    a = probe.rk5_run_file(str(tmp_path / "plain.rk5"))
    b = probe.rk5_run_file(str(tmp_path / "bom.rk5"))
    assert a == b and a["title"] == "Pont é"
    assert probe.rk5_run_file(str(tmp_path / "latin.rk5"))["title"] == latin.decode("latin-1")[7:-2]
    # An invalid UTF-8 file starting with the BOM bytes keeps them as three characters.
    (tmp_path / "badbom.rk5").write_bytes(b"\xef\xbb\xbfX = 1 # \xff\n")
    with pytest.raises(ValueError, match="unexpected character `\u00ef`"):
        probe.rk5_run_file(str(tmp_path / "badbom.rk5"))


@pytest.mark.parametrize(
    "text, want",
    [
        ("LMAX = 0", (None, 1)), ("lmax 500", (None, 128)), ("lmax -5", (None, 128)), ("lmax 80 chars", (None, 128)),
        ("lmax +", (None, 128)), ("lmax +60", (None, 60)), ("Option = SPATIALE", ("spatiale", 128)),
        ("option poutre", (None, 128)), ("# lmax 5", (None, 128)), ("lmax 60\nlmax 90", (None, 90)),
        ("option grill extra\r\nlmax=7 # note", ("grill", 7)), ("lmax 99999999999999999999", (None, 128)),
    ],
)
def test_settings_text(probe, text, want):
    assert probe.rk5_par(text) == want


def test_settings_found_upwards_but_not_too_far(probe, tmp_path):
    (tmp_path / "a" / "b").mkdir(parents=True)
    (tmp_path / "a" / "rk5.par").write_text("option spatiale\nlmax 40\n")
    (tmp_path / "a" / "b" / "deck.rk5").write_text("ECRIRE 'x'\n")
    deck = probe.rk5_run_file(str(tmp_path / "a" / "b" / "deck.rk5"))
    assert deck["option"] == "Spatiale"
    assert probe.rk5_par_from_dir(str(tmp_path / "a" / "b")) == ("spatiale", 40)
    deep = tmp_path.joinpath(*["d"] * 20)
    deep.mkdir(parents=True)
    (tmp_path / "rk5.par").write_text("option grill\n")
    assert probe.rk5_par_from_dir(str(deep)) == (None, 128)
    assert probe.rk5_par_from_dir(str(tmp_path.joinpath(*["d"] * 16))) == ("grill", 128)
    # Without settings the converter path uses plane.
    (tmp_path / "rk5.par").unlink()
    (deep / "x.rk5").write_text("")
    assert probe.rk5_run_file(str(deep / "x.rk5"))["option"] == "Plane"


def test_settings_that_cannot_be_read(probe, tmp_path):
    (tmp_path / "rk5.par").mkdir()
    with pytest.raises(ValueError) as e:
        probe.rk5_par_from_dir(str(tmp_path))
    assert str(e.value).startswith(f"i/o error on {tmp_path}/rk5.par: ")


def test_lire_expands_and_locates_lines(probe, tmp_path):
    (tmp_path / "part.rk5").write_text("ECRIRE 'in part'\nECRIRE 2\n")
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "inner.rk5").write_text("ECRIRE 'inner'\nLIRE 'leaf.rk5'\n")
    (tmp_path / "sub" / "leaf.rk5").write_text("ECRIRE 'leaf'")
    deck = run(probe, "lire 'part.rk5' ; NOEUD 1\nLIRE CONSOLE please\nLIRE 'sub/inner.rk5'\nECRIRE 3\n",
               base=str(tmp_path))
    assert deck["listing"].splitlines() == ["in part", "2.000000e0", "inner", "leaf", "3.000000e0"]
    # Line 5 of the expanded deck: two lines of part, none for LIRE CONSOLE, one of inner, one of leaf.
    text = "LIRE 'part.rk5'\nlire console\nLIRE 'sub/inner.rk5'\nfoo 1\n"
    assert fails(probe, text, base=str(tmp_path)) == "parse error: line 5: unknown command `foo`"
    assert fails(probe, "\n\n\n\nfoo\n") == "parse error: line 5: unknown command `foo`"
    assert fails(probe, "foo") == "parse error: line 1: unknown command `foo`"
    # LIREX and a commented LIRE are ordinary lines.
    assert fails(probe, "LIREX 'x'") == "parse error: line 1: unknown command `lirex`"
    assert run(probe, "# LIRE 'nothing'\n")["listing"] == ""


def test_lire_errors(probe, tmp_path):
    (tmp_path / "self.rk5").write_text("LIRE 'self.rk5'\n")
    cycle = fails(probe, "LIRE 'self.rk5'", base=str(tmp_path))
    assert cycle == f"LIRE cycle through {tmp_path}/self.rk5"
    (tmp_path / "twice.rk5").write_text("ECRIRE 't'\n")
    assert run(probe, "LIRE 'twice.rk5'\nLIRE 'twice.rk5'", base=str(tmp_path))["listing"] == "t\nt\n"
    for k in range(17):
        (tmp_path / f"n{k}.rk5").write_text(f"LIRE 'n{k + 1}.rk5'\n" if k < 16 else "ECRIRE 'bottom'\n")
    (tmp_path / "n16.rk5").write_text("ECRIRE 'bottom'\n")
    assert run(probe, "LIRE 'n1.rk5'", base=str(tmp_path))["listing"] == "bottom\n"  # 16 levels
    assert fails(probe, "LIRE 'n0.rk5'", base=str(tmp_path)) == f"LIRE nested deeper than 16: {tmp_path}/n16.rk5"
    assert fails(probe, "LIRE") == "malformed LIRE: expected a quoted filename: LIRE"
    assert fails(probe, "  LIRE x.rk5") == "malformed LIRE: expected a quoted filename:   LIRE x.rk5"
    assert fails(probe, "LIRE 'open") == "malformed LIRE: expected a quoted filename: LIRE 'open"
    assert fails(probe, "LIRE ''") == "malformed LIRE: empty filename"
    missing = fails(probe, "LIRE 'nope.rk5'", base=str(tmp_path))
    assert missing.startswith(f"i/o error on {tmp_path}/nope.rk5: ")


def test_lire_refuses_what_is_not_a_regular_file(probe, tmp_path):
    assert fails(probe, "LIRE '/dev/zero'") == "i/o error on /dev/zero: not a regular file"
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    assert fails(probe, "LIRE 'pipe'", base=str(tmp_path)) == f"i/o error on {fifo}: not a regular file"


def test_empty_include_leaves_one_empty_line_only_first(probe, tmp_path):
    (tmp_path / "empty.rk5").write_text("")
    # First line: the expansion adds a LF so line 2 stays line 2.
    assert fails(probe, "LIRE 'empty.rk5'\nfoo", base=str(tmp_path)) == "parse error: line 2: unknown command `foo`"
    assert fails(probe, "ECRIRE 1\nLIRE 'empty.rk5'\nfoo", base=str(tmp_path)) == (
        "parse error: line 2: unknown command `foo`")


def test_line_limits(probe):
    assert run(probe, "X = 1" + " " * 35, lmax=40)["listing"] == ""
    assert fails(probe, "ECRIRE 1\nX = 1" + " " * 36, lmax=40) == "line 2 is 41 chars (rk5.par lmax = 40)"
    assert run(probe, "TITRE '" + "é" * 32 + "'\r", lmax=40)["title"] == "é" * 32


# ---- control flow ------------------------------------------------------------------

@pytest.mark.parametrize(
    "header, count",
    [("I = 0, 0.7, 0.1", 8), ("I = 0, 1, 0.3", 4), ("I = 5, 1", 0), ("I = 5, 1, -1", 5), ("I = 1, 3", 3)],
)
def test_faire_counts(probe, header, count):
    deck = run(probe, f"FAIRE {header} <<\nECRIRE I\n>>")
    assert len(deck["listing"].splitlines()) == count


def test_faire_values_and_loop_variable(probe):
    deck = run(probe, "FAIRE I = 1, 3 << EC I >>\nEC I\nFAIRE J = 5, 1 << EC J >>\nJ = 0")
    assert deck["listing"].splitlines() == ecrire_lines([1, 2, 3, 3])
    # A step that reads 0.1 three times: the values are k*pas + deb, not a running sum.
    deck = run(probe, "FAIRE X = 0, 0.3, 0.1 << EC X*1E7 >>")
    assert deck["listing"].splitlines() == ecrire_lines([k * 0.1 * 1e7 for k in range(4)])


def test_ecrire_against_python_format(probe):
    values = [1.5, -1.25e-3, 0.0, 123456789.0, 1e-300, 2.5e17, -7.0]
    text = "\n".join(f"V = {v!r}\nECRIRE V" for v in values)
    assert run(probe, text)["listing"].splitlines() == ecrire_lines(values)
    assert run(probe, "V = 3\nECRIRE 'v =' V ''\nECRIRE\nECRIRE '' 'a'")["listing"] == "v = 3.000000e0 \n\na\n"


def test_briser_passer_and_sinon_si(probe):
    text = """
FAIRE I = 1, 6 <<
  SI I = 2 << PASSER >>
  SI I > 4 << BRISER >>
  EC I
>>
POUR K = 3, 1, 2 <<
  SI K = 1 << EC 10 >> SINON SI K = 2 << EC 20 >> SINON << EC 30 >>
>>
SI 0 << EC 1 >>
SINON
SI 1 = 0 << EC 2 >>
"""
    listing = run(probe, text)["listing"].splitlines()
    assert listing == ecrire_lines([1, 3, 4, 30, 10, 20])
    # The chained condition is a real condition: a false one runs nothing.
    assert run(probe, "SI 0 << EC 1 >> SINON SI 0 << EC 2 >>")["listing"] == ""
    assert run(probe, "SI 0 << EC 1 >>\nSINON\n  SI 1 <<\n EC 2 >>\n")["listing"] == "2.000000e0\n"
    # A chained SI has its own else.
    assert run(probe, "SI 0 << >> SINON SI 0 << >> SINON << EC 3 >>")["listing"] == "3.000000e0\n"
    # BRISER at the top ends the deck quietly.
    assert run(probe, "EC 1\nBRISER\nfoo")["listing"] == "1.000000e0\n"


def test_pour_lists(probe):
    assert run(probe, "POUR V = 10 A 1 PAS 1 << EC V >>")["listing"] == ""
    assert run(probe, "L = 4, 5\nPOUR V = L, VIDE, 7 << EC V >>")["listing"].splitlines() == ecrire_lines([4, 5, 7])
    assert run(probe, "POUR V = TOUT << EC V >>")["listing"] == ""


def test_nested_blocks_on_one_line_and_conditions_across_lines(probe):
    deck = run(probe, "SI 1 << SI 1 << EC 1 >> EC 2 >> EC 3\nSI 2 > 1\n<<\nEC 4\n>>")
    assert deck["listing"].splitlines() == ecrire_lines([1, 2, 3, 4])


@pytest.mark.parametrize(
    "text, message",
    [
        ("FAIRE I = 1, 3, 0 << >>", "parse error: line 1: malformed faire: FAIRE step must be non-zero"),
        ("FAIRE I = 1 3 << >>", "parse error: line 1: malformed faire: FAIRE needs 'deb , fin' bounds"),
        ("FAIRE 1 = 1, 3 << >>", "parse error: line 1: malformed faire: expected a loop variable"),
        ("FAIRE I 1, 3 << >>", "parse error: line 1: malformed faire: expected '=' after the FAIRE variable"),
        ("FAIRE I = 1, 3, 1 2 << >>",
         "parse error: line 1: malformed faire: unexpected tokens after the FAIRE bounds: Some(Number(2.0, true))"),
        ("POUR 1 = 1 << >>", "parse error: line 1: malformed pour: expected a loop variable"),
        ("POUR I 1 << >>", "parse error: line 1: malformed pour: expected '='"),
        ("POUR I = 1 A 5 PAS 0 << >>", "parse error: line 1: interval `pas` step of zero"),
        ("SI 1\nEC 1", "parse error: line 1: malformed control: expected a `<<` block"),
        ("SI 1 << EC 1", "parse error: line 1: malformed control: unbalanced `<<` / `>>`"),
        ("SI 1 << EC 1 >> SINON EC 2", "parse error: line 1: malformed control: expected a `<<` block"),
        ("\nSI 1 << >> SINON << EC 1", "parse error: line 2: malformed control: unbalanced `<<` / `>>`"),
        (">>", "parse error: line 1: malformed ?: command must start with a keyword, got Some(BlockClose)"),
        ("SI 1 <<\nEC 1\nfoo\n>>", "parse error: line 3: unknown command `foo`"),
        ("DIM T(2)\nFAIRE T = 1, 2 << >>",
         "parse error: line 2: `T` is already defined as a different kind (type-once)"),
        ("SI 1/0 << >>", "parse error: line 1: expression evaluated to a non-finite value (division by zero, or "
                         "sqrt/log of a negative)"),
        ("FAIRE I = 1, 1E18 << >>", "parse error: line 1: malformed faire: more than 10000000 loop passes in one deck"),
        ("SI 1 <<\n" * 257 + ">>\n" * 257, "parse error: line 257: malformed control: blocks nested deeper than 256"),
    ],
)
def test_control_errors(probe, text, message):
    assert fails(probe, text) == message


def test_not_run_blocks_are_not_examined(probe):
    assert run(probe, "SI 0 << foo bar 1/0 >>\nFAIRE I = 5, 1 << ((( >>")["listing"] == ""
    assert run(probe, "SI 1 <<\n" * 256 + "EC 1\n" + ">>\n" * 256)["listing"] == "1.000000e0\n"


# ---- dispatcher, small commands and ENV ---------------------------------------------

def test_assignments_and_arrays(probe):
    deck = run(probe, "DIM T(3)\nT(2.5) = 4\nT(1) = 7\nL2 = 2\nX = L2 + 1\nEC T(3) T(3.4) T(1) T(2) X")
    assert deck["listing"] == " ".join(ecrire_lines([4, 4, 7, 0, 3])) + "\n"
    # DIM again resets to zeros with the new length.
    assert run(probe, "DIM T(3)\nT(3) = 1\nDIM T(4)\nEC T(3) T(4)")["listing"] == "0.000000e0 0.000000e0\n"


# What the strict path says of a block that only the conversion of a deck file reads.
FILE_ONLY = ("` is read only when a deck file is converted: import_rk5 reads a deck text strictly, without the blocks "
             "the file conversion carries into the script; write the deck to a file and call import_rk5_file, which "
             "converts the block or names in a NOTE what it leaves out")


@pytest.mark.parametrize(
    "text, message",
    [
        ("L = 1, 2\nL = 3", "line 2: `L` is already defined as a different kind (type-once)"),
        ("X = 1 2", "line 1: unexpected token in expression: Number(2.0, true)"),
        ("X = 1/0", "line 1: expression evaluated to a non-finite value (division by zero, or sqrt/log of a negative)"),
        ("DIM T(2)\nT(0) = 1", "line 2: array index 0 out of bounds for `T` (length 0)"),
        ("DIM T(2)\nT(3) = 1", "line 2: array index 3 out of bounds for `T` (length 2)"),
        ("DIM T(2)\nEC T(2.5)", "line 2: array index 3 out of bounds for `T` (length 2)"),
        ("DIM T(2)\nEC T", "line 2: undefined variable `T`"),
        ("DIM T(0)", "line 1: malformed dim: DIM T: dimension must be >= 1, got 0"),
        ("DIM T(2), U(3)", "line 1: malformed dim: expected an array name, got Some(Comma)"),
        ("DIM T", "line 1: malformed dim: DIM T must be followed by `(n)`"),
        ("DIM T(2", "line 1: malformed dim: DIM T: unbalanced `(`"),
        ("DIM T(1E7+1)", "line 1: malformed dim: DIM T: dimension must be <= 10000000, got 10000001"),
        ("DIM " + " ".join(f"T{k}(1E7)" for k in range(11)),
         "line 1: malformed variables: deck variables exceed 100000000 values"),
        ("L = " + ", ".join(["0 A 1999999"] * 6), "line 1: interval expands to too many points"),
        ("TITRE 1", "line 1: malformed titre: expected a quoted string"),
        ("OPTION 3", "line 1: malformed option: expected PLANE/GRILL/SPATIALE"),
        ("OPTION Poutre", "line 1: malformed option: poutre"),
        ("CONV EFFORT", "line 1: malformed conv: expected TRAC or COMP after CONV EFFORT, got None"),
        ("CONV X", "line 1: malformed conv: expected EFFORT, got Some(Ident(\"X\"))"),
        ("CONV EFFORT COMP 1", "line 1: malformed conv: unexpected trailing tokens after CONV EFFORT: "
                               "Number(1.0, true)"),
        ("EC 1, 2", "line 1: unexpected token in expression: Comma"),
        ("FIN", "line 1: unknown command `fin`"),
        ("ENV 1", "line 1: `ENV" + FILE_ONLY),
        ("MAT\nFIN", "line 1: `MAT" + FILE_ONLY),
        ("SPECTRE 1", "line 1: `SPECTRE" + FILE_ONLY),
        ("EC 1\n  (1) = 2", "line 2: malformed ?: command must start with a keyword, got Some(LParen)"),
    ],
)
def test_statement_errors(probe, text, message):
    assert fails(probe, text) == "parse error: " + message


def test_small_commands(probe):
    deck = run(probe, "TITRE 'a' 'b'\nTITRE 'Viaduc' 1\nOPTION Grill\nCONV effort comp\nCONV EFFORT TRAC",
               option=None)
    assert deck["title"] == "Viaduc" and deck["option"] == "Grill"
    assert run(probe, "", option="spatiale")["option"] == "Spatiale"
    assert run(probe, "")["option"] == "Plane"
    # A variable named A inside parentheses keeps the assignment scalar.
    assert run(probe, "A = 2\nX = (A)*3\nEC X")["listing"] == "6.000000e0\n"


def test_deferred_verbs_on_the_converter_path(probe):
    text = """
MAT
 RETRAIT 1
 anything at all (
FIN
MAT
FIN
LISTER 1 2
DESS GEOM
COUL 3
ECRIRE 'after dess'
ETUDE 1
FIN
ECRIRE 'end'
FIN
"""
    deck = run(probe, text, lenient=True)
    assert deck["listing"] == "after dess\nend\n"
    assert [n.split(" ")[0] for n in deck["notes"]] == ["MAT", "LISTER", "DESS", "ETUDE"]
    assert deck["notes"][0].startswith("MAT block (time-dependent material")


def test_env_blocks(probe):
    text = """
ENV 3 COMB 'ELU'
CHARG 1 A 3 1.35 1.0
4 1.5
CHARG TOUT
SURCH 2 1.5
CHARG
FIN
ENV 2.5
ETAT 1
"""
    envs = run(probe, text, lenient=True)["env_defs"]
    assert envs == [
        {"id": 3, "title": "ELU", "comb": True, "terms": [
            ("Charg", [1, 2, 3], 1.35, 1.0), ("Charg", [4], 1.5, 1.5), ("Unrecognised", [], 1.0, 1.0),
            ("Surch", [], 1.0, 1.0)]},
        {"id": 3, "title": None, "comb": False, "terms": [("Etat", [], 1.0, 1.0)]},
    ]
    assert fails(probe, "ENV 1\n4 1.5", lenient=True) == (
        "parse error: line 2: malformed env: a bare ENV term (<list> <coef>) needs a preceding source keyword "
        "(CHARG/ENV/SURCH/...) on an earlier line to inherit")
    assert fails(probe, "ENV 1 'a' 2", lenient=True) == (
        "parse error: line 1: malformed env: unexpected tokens after ENV header: Some(Number(2.0, true))")
    assert fails(probe, "ENV 1\n(1) 2", lenient=True) == (
        "parse error: line 2: malformed env: an ENV term line must start with a source keyword (CHARG/ENV/SURCH/...) "
        "or a bare <list> <coef> continuation")
