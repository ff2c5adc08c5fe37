"""Converted decks with construction staging, tendons and fire: a staged deck
with a post- and a pre-tensioned cable run as a script and compared with the
same timeline built by hand; a slab fire deck run to the end; and a deck
filling every one of these sections, whose script must parse and carry its
deck texts exactly."""
import ast
import json
import math

import numpy as np
import pytest

import vantelorix as v
from converted_scripts import run_script

FRAME = """NOEUD 1 0 0
NOEUD 2 1 0
NOEUD 3 9 0
NOEUD 4 10 0
BARRE 1 1 2
BARRE 2 2 3
BARRE 3 3 4
CARA TOUT SX 0.5 IZ 0.05
APPUI 1 DX DY
APPUI 4 DY
"""

STAGED = FRAME + """MATERIAU 1
FCK 35 RH 70 H 200 FLUAGE RETRAIT
FIN
PREC 1
SECTION 0.0015 TENSION 1400 E 195000 RG 1860 R1000 2.5
FIN
PREC 2
SECTION 0.001 TENSION 1300 E 195000 RG 1860 R1000 2.5
PRETENSION LINEAIRE LG_SCEL 0.8
FIN
CABLE 1
PREC 1
BARRE 1 A 3
TRACE
X 0 Y 0
X 5 Y -0.2
X 10 Y 0
FIN
CABLE 2
PREC 2
BARRE 1 A 3
TRACE
X 0 Y -0.1
X 10 Y -0.1
FIN
PHASAGE 1 'deck "A" \\ pour'
DATE 7
TENDRE_BANC CABLE 2
RELACHER_BANC CABLE 2
ETAT 1
DATE 28
TENDRE CABLE 1
CHARG
BARRE 1 A 3 UNI FY -0.01
FIN
ETAT SERVICE
DATE 365
ETAT 3
FIN
"""


def convert(tmp_path, text):
    path = tmp_path / "deck.rk5"
    path.write_text(text)
    return v.import_rk5_file(str(path))


def staged_by_hand():
    """STAGED through the API: the pre-tensioned strand cast on the bench and
    released at 7 days, the post-tensioned cable and the deck load at 28."""
    m = v.Model(option="plane")
    c = v.Concrete("ec2", 35, cement="normal", rh=70, h0=200, material=1)
    mat = m.add_material(E=c.modulus(28), nu=0.2)
    sec = m.add_section(sx=0.5, iy=0.05, iz=0.05, ix=1e-6)
    n = [m.add_node(x, 0, 0) for x in (0, 1, 9, 10)]
    b = [m.add_bar(n[k], n[k + 1], section=sec, material=mat) for k in range(3)]
    m.support(n[0], dofs="dx dy")
    m.support(n[3], dofs="dy")

    def e1(x):  # cable 1's trace, linear between (0, 0), (5, -0.2) and (10, 0)
        (ax, ae), (bx, be) = ((0, 0), (5, -0.2)) if x <= 5 else ((5, -0.2), (10, 0))
        return ae + (x - ax) * (be - ae) / (bx - ax)

    xs = [(0, 1), (1, 9), (9, 10)]
    # The force of a tendon is its PREC's TENSION, a stress, times its SECTION.
    # The trace's low point at 5 lies inside bar 2, 4 m from its origin: a point of its tendon.
    post = [v.Tendon(b[k], e1(a), e1((a + z) * 0.5), e1(z), 1400 * 0.0015, points=[(4, -0.2)] if k == 1 else None)
            for k, (a, z) in enumerate(xs)]
    pre = [v.Tendon(b[k], -0.1, -0.1, -0.1, 1300 * 0.001) for k in range(3)]
    tl = v.Timeline()
    tl.activate(bars=b, supports=[n[0], n[3]])
    common = dict(ep=195000, relaxation="2", fpk=1860)
    transfer = [dict(origin_transfer=True), {}, dict(extremity_transfer=True)]
    for k in range(3):
        tl.prestress_losses(pre[k], ap=0.001, sigma_pi=1300, pretension="lineaire", l_bt=0.8, on_bench=True,
                            **common, **transfer[k])
    tl.release_bench(b)
    tl.etat("1")
    tl.date(28)
    # Cable 1 is one tendon over the three bars, stressed in one operation: each call at its bar's middle.
    for k, (a, z) in enumerate(xs):
        tl.prestress_losses(post[k], ap=0.0015, sigma_pi=1400, s=(a + z) * 0.5, tendon_length=10, **common)
    ld = v.PhaseLoads()
    for k in range(3):
        ld.bar_uniform(b[k], wy=-0.01)
    tl.charg(ld)
    tl.etat("SERVICE")
    tl.date(365)
    tl.etat("3")
    return m.solve_phasage(c, 7, tl), n


def test_staged_deck_matches_the_timeline_built_by_hand(tmp_path):
    script = convert(tmp_path, STAGED)
    # The block name with its quote and backslash stays a one-line comment.
    assert '# ===== PHASAGE 1 ("deck \\"A\\" \\\\ pour") construction staging (manual ch.9) =====\n' in script
    assert "staged activation" not in script
    ns, out = run_script(script)
    assert "PHASAGE 1 solved; etats: ['1', 'SERVICE', '3']" in out
    got, nodes = ns["phs"], ns["nodes"]
    ref, n = staged_by_hand()
    assert got.etat_labels() == ref.etat_labels() == ["1", "SERVICE", "3"]
    r_got, r_ref = got.results(), ref.results()
    moved = 0.0
    for case in range(3):
        for k, nid in enumerate((1, 2, 3, 4)):
            for dof in ("dx", "dy", "rz"):
                a = r_got.node_disp(nodes[nid], dof, case)
                assert a == r_ref.node_disp(n[k], dof, case)
                moved = max(moved, abs(a))
    assert moved > 0  # the prestress and the load did move the beam


LOADED = FRAME + """CONS TOUT E 3.5E10 NU 0.2 RO 25
MATERIAU 1
FCK 35 RH 70 H 200 FLUAGE RETRAIT
FIN
PHASAGE 1 'loads'
DATE 7
CHARG
POIDS PROPRE
POIDS
BARRE 2 CON 0.25 FY -500 LOC
BARRE 1, 3 UNI FY -10
NOEUD 2, 3 FY -100
BARRE 2 LIN FY -10 -20
TEMP 2 10
FIN
ETAT 1
DATE 365
ETAT 2
FIN
"""


def test_a_stage_carries_self_weight_and_point_loads_and_names_what_it_cannot(tmp_path):
    script = convert(tmp_path, LOADED)
    assert script.count(".self_weight(") == 1            # POIDS twice in one increment weighs once
    assert "ld_0.bar_concentrated(bars[2], at=0.25, fy=-500, local=True)\n" in script
    for row in ("BARRE ... LIN", "TEMP"):
        assert (f"# NOTE: PHASAGE inner CHARG: the load row {row} cannot be converted and was dropped -- a phasing "
                "increment (vantelorix PhaseLoads) holds nodal forces (NOEUD), uniform (BARRE ... UNI) and "
                "concentrated (BARRE ... CON) bar loads and self weight (POIDS); apply it on the vantelorix Timeline "
                "by hand.") in script
    assert "unrecognized" not in script
    ns, out = run_script(script)
    assert "PHASAGE 1 solved; etats: ['1', '2']" in out
    # A beam on two supports: the reactions follow from statics alone, whatever the creep. Weight RO A L at
    # mid-span, the point load at 1 + 0.25 x 8 m, the uniform loads on the 1 m end bars, the nodal loads.
    forces = [(25 * 0.5 * 10, 5.0), (500, 3.0), (10, 0.5), (10, 9.5), (100, 1.0), (100, 9.0)]
    total = sum(f for f, _ in forces)
    far = sum(f * x for f, x in forces) / 10
    res, nodes = ns["phs"].results(), ns["nodes"]
    for case in range(2):
        assert res.reaction(nodes[4], "dy", case) == pytest.approx(far, rel=1e-12)
        assert res.reaction(nodes[1], "dy", case) == pytest.approx(total - far, rel=1e-12)


ONE_CABLE = FRAME + """MATERIAU 1
FCK 35 RH 70 H 200 FLUAGE RETRAIT
FIN
PREC 1
{prec}
FIN
CABLE 1
PREC 1
BARRE 1 A 3
TRACE
X 0 Y -0.1
X 10 Y -0.1
FIN
PHASAGE 1 'p'
DATE 7
TENDRE CABLE 1
ETAT 1
DATE 365
ETAT 2
FIN
"""


FORCE = 1400 * 0.0015  # TENSION x SECTION of the PRECs below that give both
NO_AREA = ("# NOTE: TENDRE of CABLE 1 left out: PREC 1 gives no SECTION (tendon area), and a tendon's force is "
           "its TENSION 1400 (a stress of the steel) times that area; to tension it, call "
           "tl.prestress_losses(_t, p0=1400 * <tendon area>, ap=<tendon area>")
NO_STRENGTH = "# NOTE: PREC 1 gives no RG (tensile strength fpk) -- "


def relaxation_loss(ap, sigma_pi, fpk, days):
    """The class 2 relaxation loss of force after `days` (rho1000 = 2.5 %),
    5/6 of the EN 1992-1-1 expression."""
    mu = sigma_pi / fpk
    rho = 0.66 * 2.5 * math.exp(9.1 * mu) * (24.0 * days / 1000.0) ** (0.75 * (1.0 - mu)) * 1e-5
    return ap * sigma_pi * rho * 5.0 / 6.0


@pytest.mark.parametrize("prec, note, loses", [
    ("TENSION 1400 E 195000 RG 1860 R1000 2.5", NO_AREA + ", ep=195000, relaxation=\"2\", sigma_pi=1400, fpk=1860)",
     "untensioned"),
    ("TENSION 1400 RG 1860 R1000 4.0", NO_AREA + ", relaxation=\"3\", sigma_pi=1400, fpk=1860)", "untensioned"),
    ("TENSION 1400 R1000 2.5", NO_AREA + ", relaxation=\"2\", sigma_pi=1400, fpk=<tensile strength>)",
     "untensioned"),
    ("TENSION 1400 E 195000\nPRETENSION LINEAIRE LG_SCEL 0.8",
     NO_AREA + ", ep=195000, sigma_pi=1400) for _t in tendons[1], with the PRETENSION bond law.", "untensioned"),
    ("SECTION 0.0015 TENSION 1400 R1000 2.5",
     NO_STRENGTH + "relaxation loss (R1000 2.5) not lowered for its tendons; to add ", None),
    ("SECTION 0.0015 TENSION 1400 E 195000 R1000 2.5",
     NO_STRENGTH + "relaxation loss (R1000 2.5) not lowered for its tendons; to add ", "creep"),
    ("SECTION 0.0015 TENSION 1400 E 195000 RG 1860 R1000 2.5", None, "creep"),
    ("SECTION 0.0015 TENSION 1400 RG 1860 R1000 2.5", None, "relaxation"),
], ids=["no-area", "no-area-class", "no-area-no-strength", "no-area-pretension", "no-strength", "no-strength-modulus",
        "full", "class-only"])
def test_a_prec_runs_without_the_losses_it_gives_no_data_for(tmp_path, prec, note, loses):
    """The modulus and the relaxation class act through the tendon area, and
    the class needs the tensile strength too: a PREC without RG for its class
    is tensioned without it, with a NOTE, and the script runs.  A PREC without
    SECTION gives its TENSION, a stress, no force: its cable is not tensioned,
    a NOTE giving the call that would, and the script runs on.  On the
    statically determinate beam the tendon keeps its TENSION x SECTION at
    every state unless the data it has makes it lose; by relaxation alone it
    loses the closed form over the 358 days."""
    script = convert(tmp_path, ONE_CABLE.format(prec=prec))
    if note:
        assert note in script
    else:
        assert "# NOTE: PREC 1 gives no" not in script and "# NOTE: TENDRE" not in script
    ns, out = run_script(script)
    assert "PHASAGE 1 solved; etats: ['1', '2']" in out
    r, bars = ns["phs"].results(), ns["bars"]
    n = [r.bar_force_at(bars[2], "N", 0.5, case) for case in range(3)]
    if loses == "untensioned":
        assert "tl.prestress" not in script.replace("tl.prestress_losses(_t, p0=", "")
        assert max(map(abs, n)) < 1e-12 * FORCE  # no prestress: shrinkage moves the free beam only
        return
    assert n[0] == pytest.approx(-FORCE, rel=1e-14)
    if loses is None:
        assert n == pytest.approx([-FORCE] * 3, rel=1e-14)
    elif loses == "relaxation":
        assert n[2] == pytest.approx(-FORCE + relaxation_loss(0.0015, 1400.0, 1860.0, 365.0 - 7.0), rel=1e-14)
    else:
        assert -0.99 * FORCE < n[2] < 0.0


def test_a_converted_tendon_carries_its_stress_times_area_and_its_save_point_resumes(tmp_path):
    """A PREC's TENSION is a stress of the steel: the converted tendon's
    force is TENSION x SECTION, within what the steel carries (RG x SECTION),
    so a save point of the converted run resumes.  At tensioning the straight
    tendon (e = -0.1) compresses the simply supported beam by the force and
    turns its ends by P e L / 2EI."""
    deck = ONE_CABLE.format(prec="SECTION 0.0015 TENSION 1400 E 195000 RG 1860 R1000 2.5")
    script = convert(tmp_path, deck)
    assert "tendons[1] = [" + ", ".join(f"vantelorix.Tendon(bars[{b}], -0.1, -0.1, -0.1, {FORCE!r})"
                                         for b in (1, 2, 3)) + "]\n" in script
    ns, _ = run_script(script)
    m, nodes, bars, concrete = ns["m"], ns["nodes"], ns["bars"], ns["concretes"][1]
    r = ns["phs"].results()
    for b in (1, 2, 3):
        assert r.bar_force_at(bars[b], "N", 0.5, 0) == pytest.approx(-FORCE, rel=1e-14)
        assert r.bar_force_at(bars[b], "Mz", 0.5, 0) == pytest.approx(-0.1 * FORCE, rel=1e-12)
    ei = concrete.modulus(28) * 0.05
    assert r.node_disp(nodes[1], "rz", 0) == pytest.approx(FORCE * 0.1 * 10.0 / (2.0 * ei), rel=1e-12)

    tl = ns["tl"]
    tl.sauver("end")
    saved = m.solve_phasage(concrete, 7, tl)
    live = json.loads(saved.snapshot_json("end"))["live_tendons"]
    assert [t["losses"]["sigma_pi"] for t in live] == [1400.0] * 3
    assert all(0.9 * FORCE < t["force"] < FORCE for t in live)  # after a year of losses
    resumed = m.resume_phasage(concrete, saved.snapshot_json("end"), v.Timeline())
    assert resumed.resumed_from() == ("end", 365.0)
    assert resumed.results().node_disp(nodes[4], "dx", 2) == saved.results().node_disp(nodes[4], "dx", 2)


FIRE = FRAME + """MATERIAU 1
FCK 35
FIN
CHARG 1
NOEUD 4 FX -0.08
BARRE 2 UNI FY -0.0001
FIN
FEU 1
DUREE 30
FIN
INCENDIE 1
FEU 1 CHARG 1
FIN
EXPOSITION 1 CN
SECTION 5
DALLE EPAISSEUR 0.2 LARGEUR 1 MAILLE 0.05 INF 1 MATERIAU 1
FIN
CARA 2 SECTION 5
"""


def test_slab_fire_deck_runs_to_the_end(tmp_path):
    script = convert(tmp_path, FIRE)
    assert "_firebars.append(vantelorix.fire_bar(bars[2], _mesh_5, _fmat_1, _temps_5, _reb_5))" in script
    ns, out = run_script(script)
    assert [kind for kind, _ in ns["__vlx_solves__"]] == ["static", "thermal_history", "fire"]
    assert "section 5 thermal: " in out and "fire_solve: " in out
    temps = ns["_temps_5"]
    assert max(temps) > 100 > min(temps)  # heated from below for 30 minutes
    # A reinforcing bar at depth y takes the temperature of the fibre nearest in depth.
    gy = np.array([g[0] for g in ns["_mesh_5"].germs()])
    for y in (-0.1, -0.07, -0.0126, 0.0, 0.031, 0.07, 0.1):
        assert ns["_temp_at_y"](ns["_mesh_5"].germs(), temps, y) == temps[int(np.argmin(np.abs(gy - y)))]
    assert ns["fire_res"].num_bars == 1 and ns["fire_res"].iterations > 0


@pytest.mark.parametrize("name,label,shown", [
    ('a "b" \\ c\nimport os', 'say "hi" \\ there', '"a \\"b\\" \\\\ c\\nimport os"'),
    ("\u00e9t\u00e9\x01\t", "x'''y\"\"\"z\n", '"\u00e9t\u00e9\\u{1}\\t"'),
])
def test_every_section_parses_and_keeps_its_texts(probe, name, label, shown):
    script = probe.rk5_staged_script(name, label)
    tree = ast.parse(script)
    etats = [node.args[0].value for node in ast.walk(tree)
             if isinstance(node, ast.Call) and getattr(node.func, "attr", "") == "etat"]
    assert etats == [label]
    header = [line for line in script.split("\n") if line.startswith("# ===== PHASAGE 1 (")]
    assert header == ["# ===== PHASAGE 1 (" + shown + ") construction staging (manual ch.9) ====="]
    for text in ("# NOTE: PHASAGE 1 activates bars or supports during the sequence",
                 "# NOTE: TENDRE references CABLE 9, which the deck does not define",
                 "# NOTE: heated bar 3 uses fire SECTION 8, which the deck does not define",
                 "for _i in range(2):\n    tl.prestress_losses(tendons[1][0], ep=195000, ap=0.0015, sigma_pi=1400, "
                 "s=0.25, tendon_length=5)",
                 "# NOTE: RELACHER_BANC cables [3] -- not PRE-tensioned",
                 # the clockwise outline turned round, each edge keeping its exposure
                 "_poly_m7 = [(1, 1), (0, 1), (0, 0)]\n_mesh_m7 = vantelorix.fire_section_mesh(_poly_m7, ",
                 "_curv_m7 = [vantelorix.exposure_curve_table([(0, 20), (30, 800)], 25), "
                 "vantelorix.exposure_curve_standard(), None]\n"):
        assert text in script
    # Section words reach their calls as the same texts.
    def words(call, arg):
        return [node.args[arg].value for node in ast.walk(tree)
                if isinstance(node, ast.Call) and getattr(node.func, "attr", "") == call]
    assert words("fire_material", 0) == ['calc"areous\\', "siliceous"]  # MATERIAU 4 is not defined
    assert words("steel_fire_reinforcing", 2) == ['X"_hot']
