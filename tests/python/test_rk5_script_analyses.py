"""Converted scripts past the static solve: ENV/COMB definitions rebuilt from
the static results and checked against the corner combinations formed by hand
from `Results` queries; deck texts in titles and the ECRIRE listing printed
exactly whatever they hold; a deck using every analysis section, run."""
import ast
import itertools
import sys

import pytest

import vantelorix as v
from converted_scripts import PORTAL_FRAME, run_script

FRAME = PORTAL_FRAME + """CHARG 1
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
    # bar end forces: the two envelope cases bracket them as a set (the origin end reads the sign-flipped
    # stored force), interior values are refused
    for b in bars.values():
        for comp in ("n", "ty", "mz"):
            for xi in (0.0, 1.0):
                for k, corners in zip((1, 2), corners_of(lambda c: res.bar_force_at(b, comp, xi, c))):
                    got = sorted(env[k].bar_force_at(b, comp, xi, c) for c in (0, 1))
                    assert got == pytest.approx([min(corners), max(corners)], rel=1e-12, abs=1e-9)
        with pytest.raises(ValueError, match="interior values of an envelope are not defined"):
            env[2].bar_force_at(b, "mz", 0.5, 0)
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


BEAM = """NOEUD -1 0 0
NOEUD 2 5 0
NOEUD 3 10 0
NOEUD 4 15 0
BARRE 1 -1 2
BARRE 2 2 3
BARRE 3 3 4
CARA TOUT SX 0.5 IZ 0.05
CONS TOUT E 3E10 NU 0.2 RO 25
APPUI -1 DX DY
APPUI 3 DY
APPUI 4 DY
CHARG 1 'dead'
BARRE TOUT UNI FY -10000
FIN
CHARG 2 'axial'
NOEUD 4 FX -100000
FIN
"""

EVERY_SECTION = BEAM + """ENV 1 COMB 'ULS'
CHARG 1 1 1.35
CHARG 2 0 1.5
FIN
EXEC FLAMBEMENT 2 CHARG 2
EXEC MODE 3
SPECTRE 1
EUROCODE
HORIZONTAL X AX 3 PERIODE 0.15 0.5 2
VERTICAL AX 3 PERIODE 0.05 0.15 1
FIN
SPECTRE 2 REPONSE
SRSS
POND X 1 Y 0.3
SPECTRE 1
FIN
EXEC SPECTRE REPONSE 2
AMORTISSEMENT 1
AUTOMATIQUE MASSE 0.1 RIGIDITE 0.001
FIN
ACCELEROGRAMME -5
PAS_TEMPS 0.01
ACCELERATION
AX 0.1 AY 0.05
AX -0.2
AX 0.1
FIN
EXEC HISTORIQUE -5
TABLIER
ZONE_TRANS
1 LARG 3.5
FIN
RESU CHARG 2
NOEUD 4
APPUI -1
BARRE 1
MODE TOUT
SPECTRE TOUT
HISTORIQUE
FLAMBEMENT
FIN
SORTIE 'fin'
ECRIRE 'done "quoted"'
"""


def test_deck_with_every_section_runs(tmp_path):
    script = script_of(tmp_path, EVERY_SECTION)
    for line in ("il_rm1 = m.influence_line(\"reaction\", load_nodes=_tload_nodes, load_comp=1, node=nodes[-1], comp=1)",
                 "lam = m.buckling_loads(1)", "spectrum_1_0 = vantelorix.Spectrum.ec8_elastic(ag=3, s=1, tb=0.15, "
                 "tc=0.5, td=2, eta=1)", "(u_m5, v_m5, a_m5, e_m5) = m.time_history(0.01, force_m5, [0.0]*_n, "
                 "[0.0]*_n, (0.1, 0.001), \"average\", 0)"):
        assert line + "\n" in script
    ns, printed = run_script(script)
    assert [t for t, _ in ns["__vlx_solves__"]] == ["static", "traffic", "traffic", "traffic", "modal", "time_history"]
    res, nodes, bars = ns["res"], ns["nodes"], ns["bars"]
    lines = printed.splitlines()
    assert lines[-1] == 'done "quoted"'
    assert "=== SORTIE: fin ===" in lines
    # the view reads case 2 (position 1) of the static results
    assert f"RESU CHARG 2 NOEUD 4 disp: dx {res.node_disp(nodes[4], 'dx', 1)!r} dy " \
           f"{res.node_disp(nodes[4], 'dy', 1)!r} rz {res.node_disp(nodes[4], 'rz', 1)!r}" in lines
    assert res.node_disp(nodes[4], "dx", 1) != 0
    assert f"RESU CHARG 2 BARRE 1 effort @end: n {res.bar_force_at(bars[1], 'n', 1.0, 1)!r} ty " \
           f"{res.bar_force_at(bars[1], 'ty', 1.0, 1)!r} mz {res.bar_force_at(bars[1], 'mz', 1.0, 1)!r}" in lines
    assert f"RESU FLAMBEMENT lambda: {ns['lam']!r}" in lines
    assert f"RESU HISTORIQUE peak |displacement| per accelerogram: {ns['th_results']!r}" in lines
    assert ns["th_results"][-5] > 0 and ns["resp_base"][2] > 0


def test_fire_scenario_resolves_cases_in_the_reduced_model(tmp_path):
    deck = BEAM + """CHARG 5 'fire'
NOEUD 2 FY -20000
FIN
ENV 1
CHARG 5 2
FIN
ENV 2
CHARG 1 1
FIN
EXEC FLAMBEMENT CHARG 2
RESU CHARG 1
NOEUD 2
FIN
RESU CHARG 5
NOEUD 2
FIN
FEU 1
DUREE 60
FIN
INCENDIE 1
FEU 1 CHARG 5
FIN
"""
    script = script_of(tmp_path, deck)
    assert "env_results[1] = res.envelope([[(0, 2)]])\n" in script
    assert "# NOTE: ENV 2 ('') references CHARG 1, which is not a solved load case -- skipped.\n" in script
    assert "# NOTE: EXEC FLAMBEMENT load case 2 is not in the fire-reduced model -- buckling not emitted.\n" in script
    assert "# NOTE: RESU NOEUD displacements for CHARG 1 needs a result" in script
    ns, printed = run_script(script)
    res, n2 = ns["res"], ns["nodes"][2]
    dy = res.node_disp(n2, "dy", 0)
    assert dy < 0 and ns["env_results"][1].node_disp(n2, "dy", 0) == pytest.approx(2 * dy, rel=1e-12)
    assert f"RESU CHARG 5 NOEUD 2 disp: dx {res.node_disp(n2, 'dx', 0)!r} dy {dy!r} rz " \
           f"{res.node_disp(n2, 'rz', 0)!r}" in printed.splitlines()


# Traffic on a TABLIER: each support's reaction line runs along the deck's bars, node after node.
GIRDER_OUT_OF_ORDER = """NOEUD 3 20 0
NOEUD 1 0 0
NOEUD 4 32 0
NOEUD 2 10 0
BARRE 1 2 1
BARRE 2 3 2
BARRE 3 3 4
CARA TOUT SX 0.5 IZ 0.05
CONS TOUT E 3E10 NU 0.2
APPUI 1 DX DY
APPUI 2 DY
APPUI 4 DY
"""
GRAVITY = "CHARG 1\nBARRE TOUT UNI FY -5000\nFIN\n"


def tablier(bars):
    return "TABLIER\n" + (f"BARRE {bars}\n" if bars else "") + "ZONE_TRANS\n1 LARG 3.5\nFIN\n"


@pytest.mark.parametrize("deck, listed, carried, deck_nodes", [
    (PORTAL_FRAME, "2", [2], [2, 3]),                          # the beam of a portal, its columns left off
    # nodes, bars and the deck's list out of order, bars drawn both ways
    (GIRDER_OUT_OF_ORDER, "3,1,2", [3, 1, 2], [1, 2, 3, 4]),
    (GIRDER_OUT_OF_ORDER, "", [1, 2, 3], [1, 2, 3, 4]),        # no list: every bar
])
def test_traffic_lines_run_along_the_deck(tmp_path, deck, listed, carried, deck_nodes):
    script = script_of(tmp_path, deck + GRAVITY + tablier(listed))
    assert "_tload_nodes = [" + ", ".join(f"nodes[{n}]" for n in deck_nodes) + "]\n" in script
    ns, printed = run_script(script)
    m, nodes = ns["m"], ns["nodes"]
    cw = m.add_carriageway([ns["bars"][b] for b in carried], 3.5, 1)
    supports = sorted(ns["traffic_results"])
    assert [s for s, _ in ns["__vlx_solves__"]].count("traffic") == len(supports) > 1
    for n in supports:
        line = m.influence_line("reaction", load_nodes=[nodes[k] for k in deck_nodes], load_comp=1, node=nodes[n],
                                comp=1)
        hand = line.lm1_worst_placement(cw, 1)
        got = ns["traffic_results"][n]
        assert (got.max, got.min) == (hand.max, hand.min)
        assert f"SURCH LM1 reaction worst-placement at node {n}: max={hand.max:g} min={hand.min:g}" in printed
        assert hand.min < 0


CONTINUOUS_ON_COLUMNS = """NOEUD 1 0 4
NOEUD 2 10 4
NOEUD 3 20 4
NOEUD 4 0 0
NOEUD 5 10 0
NOEUD 6 20 0
BARRE 1 1 2
BARRE 2 2 3
BARRE 3 4 1
BARRE 4 5 2
BARRE 5 6 3
CARA TOUT SX 0.5 IZ 0.05
CONS TOUT E 3E10 NU 0.2
APPUI 4 DX DY RZ
APPUI 5 DX DY RZ
APPUI 6 DX DY RZ
"""
CLOSED_FRAME = PORTAL_FRAME + "BARRE 4 4 1\n"
ZIGZAG = """NOEUD 1 0 0
NOEUD 2 10 0
NOEUD 3 4 2
BARRE 1 1 2
BARRE 2 2 3
CARA TOUT SX 0.5 IZ 0.05
CONS TOUT E 3E10 NU 0.2
APPUI 1 DX DY
APPUI 2 DY
APPUI 3 DY
"""


@pytest.mark.parametrize("deck, listed, why", [
    (CONTINUOUS_ON_COLUMNS, "", "they branch at node 2"),         # no list on a frame: deck and columns
    (CONTINUOUS_ON_COLUMNS, "1,2,4", "they branch at node 2"),
    (PORTAL_FRAME, "", "bar 1 stands along the load direction"),  # one path, up a column, along the beam, down
    (CLOSED_FRAME, "", "they close a loop"),
    (GIRDER_OUT_OF_ORDER, "1,3", "they fall in disjoint pieces"),
    (ZIGZAG, "", "influence line load nodes must follow each other along the deck: the path turns back at load "
                 "node 2 (position 1) towards load node 3 (position 2)"),
])
def test_a_deck_that_forms_no_path_gets_a_note_and_no_placement(tmp_path, deck, listed, why):
    script = script_of(tmp_path, deck + GRAVITY + tablier(listed))
    assert f"# NOTE: TABLIER deck bars do not form one path along the deck ({why}) -- no traffic placement " \
           "emitted; build each reaction line explicitly with m.influence_line(..., load_nodes=[...]) over the " \
           "deck's nodes in order along it + InfluenceLine.lm1_worst_placement(...).\n" in script
    assert "influence_line(" not in script.replace("m.influence_line(..., ", "")
    ns, _ = run_script(script)
    assert [s for s, _ in ns["__vlx_solves__"]] == ["static"]
