"""Converted scripts past the static solve: ENV/COMB definitions rebuilt from
the static results and checked against the corner combinations formed by hand
from `Results` queries; deck texts in titles and the ECRIRE listing printed
exactly whatever they hold; a deck using every analysis section, run."""
import ast
import contextlib
import io
import itertools
import sys

import pytest

import vantelorix as v

FRAME = """NOEUD 1 0 0
NOEUD 2 0 4
NOEUD 3 6 4
NOEUD 4 6 0
BARRE 1 1 2
BARRE 2 2 3
BARRE 3 3 4
CARA TOUT SX 0.02 IZ 8E-5
CONS TOUT E 2.1E11 NU 0.3
APPUI 1 DX DY RZ
APPUI 4 DX DY
CHARG 1
NOEUD 2 FX 10000
BARRE 2 UNI FY -5000
FIN
CHARG 2
BARRE 1 CON 0.5 FX 2000
NOEUD 3 FY 3000
FIN
"""

COMBINATIONS = """ENV 1 'envelope'
CHARG 1 1
CHARG 2 0.9 1.1
FIN
ENV 2 COMB 'ULS'
CHARG 1 1 1.35
CHARG 2 0 1.5
FIN
"""


def script_of(tmp_path, text):
    path = tmp_path / "deck.dat"
    path.write_text(text)
    return v.import_rk5_file(str(path))


def run_script(script):
    out = io.StringIO()
    ns = {}
    with contextlib.redirect_stdout(out):
        exec(compile(script, "model.py", "exec"), ns)
    return ns, out.getvalue()


def test_envelope_and_combination_equal_the_corners_built_by_hand(tmp_path):
    script = script_of(tmp_path, FRAME + COMBINATIONS)
    assert "env_results[1] = res.envelope([[(0, 1)], [(1, 0.9)], [(1, 1.1)]])\n" in script
    assert "env_results[2] = res.envelope([[(0, 1), (1, 0)], [(0, 1.35), (1, 0)], [(0, 1), (1, 1.5)], " \
           "[(0, 1.35), (1, 1.5)]])\n" in script
    ns, printed = run_script(script)
    assert "ENV 1 ('envelope') defined (min,max over 3 sources)" in printed
    assert "ENV COMB 2 ('ULS') defined (min,max over 4 corners)" in printed
    res, nodes, bars, env = ns["res"], ns["nodes"], ns["bars"], ns["env_results"]

    def corners_of(get):
        u0, u1 = get(0), get(1)
        return ([u0, 0.9 * u1, 1.1 * u1],
                [a * u0 + b * u1 for b, a in itertools.product((0, 1.5), (1, 1.35))])

    checked = 0
    for n in nodes.values():
        for dof in ("dx", "dy", "rz"):
            for k, corners in zip((1, 2), corners_of(lambda c: res.node_disp(n, dof, c))):
                assert env[k].node_disp(n, dof, 0) == pytest.approx(min(corners), rel=1e-12, abs=1e-18)
                assert env[k].node_disp(n, dof, 1) == pytest.approx(max(corners), rel=1e-12, abs=1e-18)
                checked += min(corners) != max(corners)
    for b in bars.values():
        for comp in ("n", "ty", "mz"):
            for xi in (0.0, 0.5, 1.0):
                for k, corners in zip((1, 2), corners_of(lambda c: res.bar_force_at(b, comp, xi, c))):
                    assert env[k].bar_force_at(b, comp, xi, 0) == pytest.approx(min(corners), rel=1e-12, abs=1e-9)
                    assert env[k].bar_force_at(b, comp, xi, 1) == pytest.approx(max(corners), rel=1e-12, abs=1e-9)
    assert checked > 10  # the envelopes are not flat


def printed_texts(script):
    """What each `print` of constant arguments prints, in script order."""
    out = []
    for node in ast.parse(script).body:
        if isinstance(node, ast.Expr) and isinstance(node.value, ast.Call) and \
                getattr(node.value.func, "id", None) == "print" and \
                all(isinstance(a, ast.Constant) for a in node.value.args):
            out.append(" ".join(str(a.value) for a in node.value.args))
    return out


UNICODE_BLANKS = " \t\n\r\x0b\x0c\x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006" \
                 "\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000"


@pytest.mark.parametrize("listing", [
    'ends in a quote "',
    'ends in two ""',
    'ends in three """',
    'four """"',
    'five """""\n\n',
    '"""starts with three',
    'backslash at the end \\',
    'C:\\Users\\N{x} \\x41 \\U0001 \\',
    'nul \0 and cr \r inside\r',
    "  leading blanks stay\n  second line\u00a0\u2003\n",
    "apostrophes ''' and 'quoted'",
])
def test_listing_prints_exactly_the_trimmed_text(probe, listing):
    script = probe.rk5_views_script("t", listing)
    texts = printed_texts(script)
    assert texts[-1] == listing.rstrip(UNICODE_BLANKS)


@pytest.mark.parametrize("title", ['a"b', 'a\\', 'x\\N{y', 'line\nbreak', "it's", '"""', 'cr\rnul\0'])
def test_titles_stay_texts_of_their_comments_and_prints(probe, title):
    script = probe.rk5_views_script(title, "")
    tree = ast.parse(script)
    assert [t for t in printed_texts(script) if "SORTIE" in t or "ENV" in t] == [
        f"ENV 1 ('{title}') defined (min,max over 1 sources)", f"=== SORTIE: {title} ==="]
    names = {n.id for n in ast.walk(tree) if isinstance(n, ast.Name) and isinstance(n.ctx, ast.Store)}
    assert names <= {"__vlx_solves__", "m", "mats", "secs", "nodes", "bars", "lc0", "res", "nid", "env_results"}
    assert not any(isinstance(n, (ast.Import, ast.ImportFrom)) and n.names[0].name != "vantelorix"
                   for n in ast.walk(tree))


def test_blank_listing_writes_no_listing_section(probe):
    assert "ECRIRE" not in probe.rk5_views_script("t", " \n\u2003\r\n\t")
