"""Legacy-deck lexer, expressions, conditions and numeric lists, checked
against Python's own float reader, repr and eval."""
import math
import random

import pytest


def _repr_debug(x):
    """The token debug form of a number: repr with the exponent normalised."""
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    r = repr(x)
    if "e" in r:
        mant, exp = r.split("e")
        return f"{mant}e{int(exp)}"
    return r


@pytest.mark.parametrize(
    "text, expected",
    [
        ("1+2", [("Number(1.0, true)", False), ("Plus", False), ("Number(2.0, true)", False)]),
        ("1 + 2", [("Number(1.0, true)", False), ("Plus", True), ("Number(2.0, true)", True)]),
        ("1.5D3", [("Number(1500.0, false)", False)]),
        ("2E", [("Number(2.0, true)", False), ('Ident("E")', False)]),
        ("3DX", [("Number(3.0, true)", False), ('Ident("DX")', False)]),
        (".5", [("Number(0.5, false)", False)]),
        ("5.", [("Number(5.0, false)", False)]),
        ("1e400", [("Number(inf, false)", False)]),
        ("1e-400", [("Number(0.0, false)", False)]),
        ("'it''s'", [('QuotedString("it\'s")', False)]),
        ("'a;#\nb'", [('QuotedString("a;#\\nb")', False)]),
        ("x$y", [('Ident("x")', False), ('Ident("$y")', False)]),
        ("a<<b", [('Ident("a")', False), ("BlockOpen", False), ('Ident("b")', False)]),
        ("a==b a=b", [('Ident("a")', False), ("Eq", False), ('Ident("b")', False),
                      ('Ident("a")', True), ("Eq", False), ('Ident("b")', False)]),
        ("<> <= >= >> < > ** *", [(k, i > 0) for i, k in enumerate(
            ["Ne", "Le", "Ge", "BlockClose", "Lt", "Gt", "Power", "Star"])]),
        ("A;B # c\nC", [('Ident("A")', False), ("Sep", False), ('Ident("B")', False), ("Sep", True),
                        ('Ident("C")', False)]),
        ("\tX\r", [('Ident("X")', False)]),  # the first token is never blank-preceded
    ],
)
def test_token_table(probe, text, expected):
    got = [(debug, blank) for debug, _value, blank in probe.rk5_lex(text)]
    assert got == expected


@pytest.mark.parametrize(
    "text, message",
    [
        ("1.2.3", "malformed number `1.2.3`"),
        ("1e5e3", "malformed number `1e5e3`"),
        ("NOEUD é", "unexpected character `é`"),
        ("A\fB", "unexpected character `\f`"),
        ("A\u00a0B", "unexpected character `\u00a0`"),
        ("A . B", "unexpected character `.`"),
        ("'open ; still", "unterminated quoted string (missing closing `'`)"),
        ("X" * 129, "source line 1 is 129 characters (rk5.par limit 128)"),
    ],
)
def test_lex_errors(probe, text, message):
    with pytest.raises(ValueError) as e:
        probe.rk5_lex(text)
    assert str(e.value) == message


GIRDER = ["NOEUD 1 0 0", "NOEUD 2 10 0", "BARRE 1 1 2", "CARA TOUT SX 1 IZ 1", "CONS TOUT E 1E10",
          "APPUI 1 DX DY", "APPUI 2 DY"]
LEFT_OPEN = ("unterminated quoted string (missing closing `'`): the quotes from this line on pair up over several "
             "lines (a quoted text may run over lines) and leave the quote opened on line {} without its closing one")
PLAIN = "unterminated quoted string (missing closing `'`)"


@pytest.mark.parametrize("lines, line, message", [
    # The quote of line 9 pairs with the first one of line 11; the last one there is left open.
    (GIRDER + ["TITRE 'girder", "CHARG 1 'dead'", "FIN"], 8, LEFT_OPEN.format(9)),
    (GIRDER + ["CHARG 1 'dead", "FIN", "CHARG 2 'a'", "FIN", "CHARG 3 'b'"], 8, LEFT_OPEN.format(12)),
    # A quoted text over two lines closes where it should: the quote left open later is its own.
    (["TITRE 'two", "lines'"] + GIRDER + ["CHARG 1 'dead"], 10, PLAIN),
    (GIRDER + ["CHARG 1 'dead'", "FIN", "CHARG 2 'live"], 10, PLAIN),
], ids=["next line", "two quoted lines later", "after a quoted text over lines", "last"])
def test_an_unterminated_quote_is_reported_at_the_line_that_opens_it(tmp_path, lines, line, message):
    import vantelorix as v
    text = "\n".join(lines) + "\n"
    with pytest.raises(ValueError) as e:
        v.import_rk5(text)
    assert str(e.value) == f"RK5 parse failed: parse error: line {line}: {message}"
    path = tmp_path / "deck.rk5"
    path.write_text(text)
    with pytest.raises(ValueError) as e:
        v.import_rk5_file(str(path))
    assert str(e.value) == f"RK5 parse failed for {path}: parse error: line {line}: {message}"


def test_line_limit_counts_characters_not_bytes(probe):
    assert len(probe.rk5_lex("X" * 128)) == 1
    assert len(probe.rk5_lex("X" * 120 + "\r\r")) == 1  # trailing CRs do not count
    assert len(probe.rk5_lex("'" + "é" * 126 + "'")) == 1  # 128 characters, 254 bytes


def test_number_literals_against_float_and_repr(probe):
    rng = random.Random(7)
    texts = ["0.1", "1e16", "1e-5", "123456789012345678", "4.9e-324", "2.4e-324", "2.5e-324", "1.7976931348623157e308",
             "1.8e308", "2.2250738585072011e-308", "9007199254740993", "0.30000000000000004"]
    for _ in range(300):
        mant = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 20)))
        cut = rng.randint(0, len(mant))
        text = mant[:cut] + "." + mant[cut:] if rng.random() < 0.7 and (mant[:cut] or mant[cut:]) else mant
        if rng.random() < 0.6:
            text += rng.choice("eEdD") + rng.choice(["", "+", "-"]) + str(rng.randint(0, 330))
        texts.append(text)
    for text in texts:
        if text.startswith("."):
            text = "0" + text
        want = float(text.replace("d", "e").replace("D", "e"))
        (debug, value, _), = probe.rk5_lex(text)
        integer = all(c.isdigit() for c in text)
        assert value == want or (value == 0 and want == 0), text
        assert math.copysign(1, value) == math.copysign(1, want)
        assert debug == f"Number({_repr_debug(want)}, {'true' if integer else 'false'})", text


# ---- expressions ---------------------------------------------------------------

def _random_expr(rng, depth=0):
    """A random expression over float literals, valid both here and in Python."""
    if depth > 4 or rng.random() < 0.3:
        return rng.choice(["1.5", "2.0", "0.25", "3.75", "7.0", "0.125", "1e-3", "12.5"])
    kind = rng.randrange(6)
    a = _random_expr(rng, depth + 1)
    b = _random_expr(rng, depth + 1)
    if kind == 0:
        return f"{a}+{b}"
    if kind == 1:
        return f"{a}-{b}"
    if kind == 2:
        return f"{a}*{b}"
    if kind == 3:
        return f"({a})/({b})" if "-" not in b else f"({a})*({b})"
    if kind == 4:
        return f"-({a})"
    return f"({a})"


def test_expressions_bit_equal_to_python_eval(probe):
    rng = random.Random(11)
    seen = 0
    while seen < 400:
        text = _random_expr(rng)
        try:
            want = eval(text)
        except ZeroDivisionError:
            continue
        if not math.isfinite(want):
            continue
        got = probe.rk5_eval(text)
        assert got == want and math.copysign(1, got) == math.copysign(1, want), text
        seen += 1


@pytest.mark.parametrize(
    "text, want",
    [
        ("2+3*4", 14.0), ("(2+3)*4", 20.0), ("2**3**2", 512.0), ("-2**2", -4.0), ("+-+3", -3.0), ("--3", 3.0),
        ("10/4", 2.5), ("int(-2.7)", -2.0), ("2**-1", 0.5), ("sqrt(4)", 2.0), ("atan(1/0)", math.pi / 2),
        ("pi", math.pi), ("abs(-3)+exp(0)+log(1)+cos(0)", 5.0), ("sinh(0)+tanh(0)+cosh(0)", 1.0),
        ("asin(1)-acos(0)", 0.0), ("tan(0)+sin(0)", 0.0), ("(" * 19 + "1" + ")" * 19, 1.0),
        ("X*2+x", 7.0), ("sin", 9.0), ("sin(0)", 0.0),
    ],
)
def test_expression_values(probe, text, want):
    assert probe.rk5_eval(text, {"X": 3.0, "x": 1.0, "sin": 9.0}) == want


@pytest.mark.parametrize(
    "text, message",
    [
        ("1/0", "expression evaluated to a non-finite value (division by zero, or sqrt/log of a negative)"),
        ("sqrt(-1)", "expression evaluated to a non-finite value (division by zero, or sqrt/log of a negative)"),
        ("log(0)", "expression evaluated to a non-finite value (division by zero, or sqrt/log of a negative)"),
        ("1e308*10", "expression evaluated to a non-finite value (division by zero, or sqrt/log of a negative)"),
        ("SQRT(4)", "unknown function or array `SQRT`"),
        ("sqrt(4,1)", "unexpected token in expression: expected RParen, found Some(Comma)"),
        ("(1", "unexpected token in expression: expected RParen, found None"),
        ("PI", "undefined variable `PI`"),
        ("L", "undefined variable `L`"),
        ("1 2", "unexpected token in expression: Number(2.0, true)"),
        ("1+", "unexpected end of expression"),
        (",", "unexpected token in expression: Comma"),
        ("(" * 20 + "1" + ")" * 20, "expression nesting too deep"),
        ("+" * 99 + "1", "expression nesting too deep"),
    ],
)
def test_expression_errors(probe, text, message):
    with pytest.raises(ValueError) as e:
        probe.rk5_eval(text, {"L": [1.0, 2.0]})
    assert str(e.value) == message


@pytest.mark.parametrize(
    "text, want",
    [
        ("A > 1 ET B < 2", True), ("NON (A = 1 OU B = 2)", True), ("NON (A = 2 OU B = 2)", False), ("(A + 1) > 2", True), ("A", True),
        ("B - 1", False), ("a >= 2 ou A <> 2", True), ("A == 2 Et NON B", False), ("1 < 2 < 3", True),
        ("((A > 1) ET (B < 0)) OU A = 2", True),
    ],
)
def test_conditions(probe, text, want):
    assert probe.rk5_condition(text, {"A": 2.0, "B": 1.0, "a": 5.0}) is want


@pytest.mark.parametrize(
    "text, message",
    [
        ("(A > 1", "unexpected token in expression: expected ')' closing a parenthesized boolean sub-condition"),
        # No short-circuit: the later operand is read and fails although the first holds.
        ("A = 2 OU 1/0 > 1", "expression evaluated to a non-finite value (division by zero, or sqrt/log of a negative)"),
        ("A = 1 ET Z > 1", "undefined variable `Z`"),
    ],
)
def test_condition_errors(probe, text, message):
    with pytest.raises(ValueError) as e:
        probe.rk5_condition(text, {"A": 2.0})
    assert str(e.value) == message


# ---- lists ---------------------------------------------------------------------

@pytest.mark.parametrize(
    "text, want",
    [
        ("1, 3, 5", [1, 3, 5]), ("1 A 5", [1, 2, 3, 4, 5]), ("5 A 1", [5, 4, 3, 2, 1]),
        ("0 A 1 PAS 0.25", [0, 0.25, 0.5, 0.75, 1]), ("3 A 3", [3]), ("VIDE", []), ("1, VIDE, 2", [1, 2]),
        ("L, 9", [7, 8, 9]), ("1, 2,", [1, 2]), ("N+1", [5]), ("N + 1", [4]), ("TOUT", "TOUT"), ("tout, 3", "TOUT"),
        ("1 a 3 pas 1, 10", [1, 2, 3, 10]),
    ],
)
def test_lists(probe, text, want):
    assert probe.rk5_list(text, {"L": [7.0, 8.0], "N": 4.0}) == want


def test_interval_within_tolerance_has_its_end(probe):
    assert len(probe.rk5_list("0 A 0.7 PAS 0.1")) == 8


@pytest.mark.parametrize(
    "text, message",
    [
        ("0 A 1 PAS 0.3", "interval `pas` step does not evenly divide the range"),
        ("1 A 5 PAS -1", "interval `pas` step points away from the range end"),
        ("1 A 5 PAS 0", "interval `pas` step of zero"),
        ("0 A 1E8", "interval expands to too many points"),
        ("VIDE,", "empty list element (a doubled or trailing comma)"),
        ("1 A", "empty list element (a doubled or trailing comma)"),
        ("1,,2", "unexpected token in expression: Comma"),
        # Ten intervals that each fit but together exceed one list's cap.
        (", ".join(["0 A 1999999"] * 6), "interval expands to too many points"),
    ],
)
def test_list_errors(probe, text, message):
    with pytest.raises(ValueError) as e:
        probe.rk5_list(text)
    assert str(e.value) == message


def test_random_intervals_against_python_expansion(probe):
    rng = random.Random(5)
    for _ in range(200):
        s = rng.randint(-50, 50) * rng.choice([1, 0.5, 0.1])
        p = rng.choice([1, 2, 0.5, 0.25, 0.1, -1, -0.5, -0.2])
        k = rng.randint(0, 40)
        e = s + k * p
        text = f"{s!r} A {e!r} PAS {p!r}"
        got = probe.rk5_list(text)
        want = [s + i * p for i in range(k + 1)]
        assert len(got) == len(want), text
        assert all(abs(g - w) <= 1e-9 for g, w in zip(got, want)), text
