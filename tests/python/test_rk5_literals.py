"""Literal texts of the converted deck script, checked against Python itself:
numbers read back bit for bit in plain positional digits, and no deck text can
end a string or a comment early."""
import ast
import math
import random
import struct
from decimal import Decimal


def test_random_doubles_read_back_in_positional_shortest_digits(probe):
    rng = random.Random(5050)
    checked = 0
    while checked < 100_000:
        x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if not math.isfinite(x) or x == 0.0:
            continue
        checked += 1
        text = probe.rk5_py_float(x)
        assert struct.pack("<d", float(text)) == struct.pack("<d", x), text
        expected = format(Decimal(repr(x)), "f")
        if expected.endswith(".0"):
            expected = expected[:-2]
        assert text == expected


def test_non_finite_and_signed_zero(probe):
    for x in (math.nan, -math.nan, math.inf, -math.inf):
        assert probe.rk5_py_float(x) == "float('nan')"
    assert probe.rk5_py_float(-0.0) == "-0"
    assert probe.rk5_py_float(0.0) == "0"


INJECTIONS = [
    'a"""b',
    "x\\",
    "\\N{",
    "C:\\Users",
    "note\nimport os",
    "case\\name",
    "line\nfeed",
    "nul\x00here",
    "cr\rtab\tdel\x7fbell\x07",
    "b\u00e9ton \u2014 'quoted' \"double\"",
    "'''",
    "\\",
]


def test_deck_texts_only_ever_become_literal_values_or_comments(probe):
    for text in INJECTIONS:
        body, quoted, comment = probe.rk5_py_texts(text)
        script = f'"""{body}"""\n# {comment}\nlabel = {quoted}\n'
        tree = ast.parse(script)
        assert ast.get_docstring(tree, clean=False) == text
        names = {n.id for n in ast.walk(tree) if isinstance(n, ast.Name)}
        assert names == {"label"}, text
        assert len(tree.body) == 2, text
        ns = {}
        exec(compile(tree, "<deck>", "exec"), ns)
        assert ns["label"] == text
        # The comment stays one line and keeps the text otherwise readable.
        assert "\n" not in comment and "\r" not in comment and "\x00" not in comment
