"""What the strict listing prints and what the converted script solves,
from the same deck text and from a deck file: spring supports that keep
their blocked directions (EL, EL DI, over one line or several, plane and
spatial, turned in plan with ROT) against the closed form of a girder pinned
at one end and held at the other by a rotational spring, and against an
own stiffness model of a portal whose foot is settled beside a coupled
spring; self weight
whatever G_DYN; case names holding quotes of every kind."""
import ast
import math
import pathlib
import tempfile

import numpy as np
import pytest

import vantelorix as v
from converted_scripts import run_script

L, A, I, E, RO, K = 20.0, 2.0, 0.5, 3e10, 25000.0, 5e6
W = RO * A                                        # self weight per metre: RO is a weight per volume


def closed_form():
    """Reactions at the pinned end and at the spring end, and the deflection
    at mid-span: the spring's moment M closes the end rotation of the simply
    supported span, w L^3 / 24 EI = M / K + M L / 3 EI."""
    m = K * W * L**3 / (24 * E * I) / (1 + K * L / (3 * E * I))
    mid = 5 * W * L**4 / (384 * E * I) - m * L**2 / (16 * E * I)
    return W * L / 2 - m / L, W * L / 2 + m / L, -mid


# The spring on the girder's vertical bending: rz in a plane deck, ry of the
# support frame (turned along the girder by ROT) in a spatial one.  EL gives
# the row-packed lower triangle, here over six rows, its last term the
# rotation's diagonal.
SPRINGS = {
    "EL DI": lambda k_at: "EL DI " + " ".join(str(K) if j == k_at else "0" for j in range(6)),
    "EL": lambda k_at: "EL " + "\n".join(" ".join(str(K) if (r, j) == (k_at, k_at) else "0" for j in range(r + 1))
                                        for r in range(6)),
}


def converted_file(text):
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "deck.rk5"
        path.write_text(text)
        return v.import_rk5_file(str(path))


def gaps(printed):
    """The values of the listing's "gap" lines."""
    return [float(line.split()[1]) for line in printed.splitlines() if line.startswith("gap ")]


# ---- spring supports with blocked directions ------------------------------------------

def deck(spring, option, angle):
    spatial = option == "spatiale"
    c, s = math.cos(angle), math.sin(angle)
    rot = f" ROT {angle!r}" if angle else ""
    lines = ["OPTION SPATIALE"] if spatial else []
    lines += [f"NOEUD {k} {x * c!r} {x * s!r} 0" if spatial else f"NOEUD {k} {x!r} 0"
              for k, x in ((1, 0.0), (2, L / 2), (3, L))]
    lines += ["BARRE 1 1 2", "BARRE 2 2 3",
              f"CARA TOUT SX {A} IY {I} IZ {I} IX 1" if spatial else f"CARA TOUT SX {A} IZ {I}",
              f"CONS TOUT E {E} NU 0.2 RO {RO}"]
    if spatial:   # held along, across and vertically at 1, across and vertically at 3, in the girder's frame
        lines += [f"APPUI 1 DX DY DZ RX{rot}", f"APPUI 3 DY DZ{rot} " + SPRINGS[spring](4)]
    else:
        lines += ["APPUI 1 DX DY", "APPUI 3 DY " + SPRINGS[spring](5)]
    lines += ["CHARG 1 'self'", "POIDS PROPRE", "FIN"]
    return "\n".join(lines) + "\n"


def by_hand(option, angle):
    """The girder through the API: a rigid support and a spring on one node."""
    spatial = option == "spatiale"
    c, s = math.cos(angle), math.sin(angle)
    m = v.Model(option=option)
    mat = m.add_material(E=E, nu=0.2, rho=RO / 9.81)
    sec = m.add_section(sx=A, iy=I, iz=I, ix=1.0)
    n = [m.add_node(x * c, x * s, 0) for x in (0.0, L / 2, L)]
    for a, b in zip(n, n[1:]):
        m.add_bar(a, b, section=sec, material=mat)
    skew = {"rot_alpha": angle} if angle else {}
    if spatial:
        m.support(n[0], dofs="dx dy dz rx", **skew)
        m.support(n[2], dofs="dy dz", **skew)
        m.elastic_support(n[2], kry=K, **skew)
    else:
        m.support(n[0], dofs="dx dy")
        m.support(n[2], dofs="dy")
        m.elastic_support(n[2], krz=K)
    lc = m.load_case("self")
    lc.self_weight(gz=-9.81) if spatial else lc.self_weight(gx=0, gy=-9.81, gz=0)
    r = m.solve()
    up = "dz" if spatial else "dy"
    return r.reaction(n[0], up, 0), r.reaction(n[2], up, 0), r.node_disp(n[1], up, 0)


CASES = [(spring, "plane", 0.0) for spring in SPRINGS] + [
    (spring, "spatiale", angle) for spring in SPRINGS for angle in (0.0, math.radians(35), math.radians(-120))]


@pytest.mark.parametrize("spring, option, angle", CASES)
def test_a_spring_support_keeps_its_blocked_directions_on_every_route(spring, option, angle):
    text = deck(spring, option, angle)
    want = closed_form()
    hand = by_hand(option, angle)
    assert hand == pytest.approx(want, rel=1e-10)
    up = "dz" if option == "spatiale" else "dy"
    # The strict listing: the deck reads its own results and prints how far
    # they stand from the API model's, relative to the reactions.
    probes = "".join(f"GET {kind} NOEUD {node}\nECRIRE 'gap' (${up}-({value!r}))/{W * L!r}\n"
                     for kind, node, value in (("REAC", 1, hand[0]), ("REAC", 3, hand[1]), ("DEPLA", 2, hand[2])))
    script = v.import_rk5(text + "EXEC CHARG\n" + probes)
    ns, printed = run_script(script)
    got = gaps(printed)
    assert len(got) == 3 and max(map(abs, got[:2])) < 1e-12 and abs(got[2]) < 1e-12 * abs(hand[2]) / (W * L)
    for converted in (script, converted_file(text)):
        ns, _ = run_script(converted)
        r, nodes = ns["res"], ns["nodes"]
        got = (r.reaction(nodes[1], up, 0), r.reaction(nodes[3], up, 0), r.node_disp(nodes[2], up, 0))
        assert got == pytest.approx(hand, rel=1e-12)
        assert r.node_disp(nodes[3], up, 0) == 0.0


def test_a_deck_held_only_through_spring_supports_is_solved():
    """Every APPUI with a spring beside its blocked directions: the model is
    restrained, on the strict route as in the script."""
    text = deck("EL DI", "plane", 0.0).replace("APPUI 1 DX DY", "APPUI 1 DX DY EL DI 0 0 0 0 0 1E3")
    script = v.import_rk5(text + "EXEC CHARG\nGET REAC NOEUD 3\nECRIRE 'R3' $dy\n")
    ns, printed = run_script(script)
    r3 = ns["res"].reaction(ns["nodes"][3], "dy", 0)
    assert f"R3 {float(printed.split('R3 ')[1].split()[0]):.6e}" == f"R3 {r3:.6e}"
    assert r3 > W * L / 2


# A portal fixed at node 1, its foot 4 on a turned support: some directions blocked, a full EL spring coupling dx
# and rz beside them, the first blocked direction settled in a second case.
PORTAL = {1: (0.0, 0.0), 2: (0.0, 4.0), 3: (6.0, 4.0), 4: (6.0, 0.0)}
PORTAL_BARS = [(1, 2), (2, 3), (3, 4)]
SPRING = np.array([[2e7, 0.0, 5e6], [0.0, 3e7, 0.0], [5e6, 0.0, 4e7]])   # dx, dy, rz of the support frame


def portal_by_stiffness(blocked, alpha, loads, settled):
    """Own plane frame model: displacements and reactions (bar end forces
    less the loads, global) of nodes 3 and 4, the foot's directions in its
    support frame turned by `alpha`."""
    pos = {n: k for k, n in enumerate(PORTAL)}
    K, F = np.zeros((12, 12)), np.zeros(12)
    for a, b in PORTAL_BARS:
        (x1, y1), (x2, y2) = PORTAL[a], PORTAL[b]
        length = math.hypot(x2 - x1, y2 - y1)
        c, s = (x2 - x1) / length, (y2 - y1) / length
        ea, ei = E * 0.3 / length, E * 0.02 / length
        k = np.zeros((6, 6))
        k[np.ix_([0, 3], [0, 3])] = [[ea, -ea], [-ea, ea]]
        g = np.array([[12 / length**2, 6 / length, -12 / length**2, 6 / length], [6 / length, 4, -6 / length, 2],
                      [-12 / length**2, -6 / length, 12 / length**2, -6 / length], [6 / length, 2, -6 / length, 4]])
        k[np.ix_([1, 2, 4, 5], [1, 2, 4, 5])] = ei * g
        t = np.kron(np.eye(2), [[c, s, 0], [-s, c, 0], [0, 0, 1]])
        dofs = [3 * pos[a] + j for j in range(3)] + [3 * pos[b] + j for j in range(3)]
        K[np.ix_(dofs, dofs)] += t.T @ k @ t
    for n, fx, fy in loads:
        F[3 * pos[n]:3 * pos[n] + 2] += (fx, fy)
    turn = np.eye(12)
    turn[9:12, 9:12] = [[math.cos(alpha), -math.sin(alpha), 0], [math.sin(alpha), math.cos(alpha), 0], [0, 0, 1]]
    held = {0: 0.0, 1: 0.0, 2: 0.0} | {9 + d: 0.0 for d in blocked} | {9 + d: value for d, value in settled}
    stiff = turn.T @ K @ turn
    stiff[9:12, 9:12] += SPRING
    free, fixed = [j for j in range(12) if j not in held], sorted(held)
    u = np.zeros(12)
    u[fixed] = [held[j] for j in fixed]
    u[free] = np.linalg.solve(stiff[np.ix_(free, free)], (turn.T @ F)[free] - stiff[np.ix_(free, fixed)] @ u[fixed])
    u = turn @ u
    r = K @ u - F
    return [float(x) for x in (*u[6:12], *r[6:12])]


@pytest.mark.parametrize("blocked", [(1,), (0, 2), (0, 1, 2)], ids=["DY", "DX RZ", "all"])
@pytest.mark.parametrize("alpha", [0.0, math.radians(30)], ids=["square", "turned"])
def test_a_settled_foot_beside_a_coupled_spring_is_solved_alike_on_every_route(blocked, alpha):
    """Listing, text script and file script against an own stiffness model,
    for the loads and for a settlement of the first blocked direction (the
    spring's coupling carries it to the free ones)."""
    words = ["DX", "DY", "RZ"]
    full = np.zeros((6, 6))
    full[np.ix_([0, 1, 5], [0, 1, 5])] = SPRING
    el = "EL " + "\n".join(" ".join(repr(float(full[r, c])) for c in range(r + 1)) for r in range(6))
    settled = [(blocked[0], 0.01 if blocked[0] < 2 else 0.002)]
    text = "\n".join([f"NOEUD {n} {x} {y}" for n, (x, y) in PORTAL.items()]
                     + [f"BARRE {k} {a} {b}" for k, (a, b) in enumerate(PORTAL_BARS, 1)]
                     + ["CARA TOUT SX 0.3 IZ 0.02", f"CONS TOUT E {E}", "APPUI 1 DX DY RZ",
                        f"APPUI 4 {' '.join(words[d] for d in blocked)} ROT {alpha!r} {el}",
                        "CHARG 1", "NOEUD 2 FX 1E5", "NOEUD 3 FY -2E5", "FIN",
                        "CHARG 2", f"APPUI 4 {words[settled[0][0]]} {settled[0][1]!r}", "FIN"]) + "\n"
    want = [portal_by_stiffness(blocked, alpha, [(2, 1e5, 0.0), (3, 0.0, -2e5)], []),
            portal_by_stiffness(blocked, alpha, [], settled)]
    places = [(kind, node, comp) for kind in ("DEPLA", "REAC") for node in (3, 4) for comp in ("dx", "dy", "rz")]
    probes = "EXEC CHARG\n"
    for case, values in enumerate(want, 1):
        scale = {"DEPLA": max(map(abs, values[:6])), "REAC": max(map(abs, values[6:]))}
        for (kind, node, comp), value in zip(places, values):
            probes += (f"GET {kind} NOEUD {node} CHARG {case}\n"
                       f"ECRIRE 'gap' (${comp}-({value!r}))/{scale[kind]!r}\n")
    script = v.import_rk5(text + probes)
    ns, printed = run_script(script)
    assert len(gaps(printed)) == 24 and max(map(abs, gaps(printed))) < 1e-9
    for converted in (script, converted_file(text)):
        ns, _ = run_script(converted)
        r, nodes = ns["res"], ns["nodes"]
        for case, values in enumerate(want):
            got = [(r.node_disp if kind == "DEPLA" else r.reaction)(nodes[node], comp, case)
                   for kind, node, comp in places]
            assert got == pytest.approx(values, rel=1e-9, abs=1e-9 * max(map(abs, values)))


# ---- self weight whatever G_DYN --------------------------------------------------------

def e4(x):
    """A value cell of the listing's tables."""
    mant, exp = format(x, ".4e").split("e")
    return f"{mant}e{int(exp)}"


@pytest.mark.parametrize("g_dyn", [None, 9.81, 10, 1, 1000])
def test_self_weight_is_ro_times_volume_whatever_g_dyn(g_dyn):
    """A 10 m girder of 2 m2 with RO 25000 weighs 500000 on the strict
    listing and in the script of both routes; G_DYN only turns RO into the
    mass of the modal analyses, RO A L / G_DYN, on both routes."""
    text = ("NOEUD 1 0 0\nNOEUD 2 5 0\nNOEUD 3 10 0\nBARRE 1 1 2\nBARRE 2 2 3\nCARA TOUT SX 2 IZ 0.5\n"
            f"CONS TOUT E 3E10 NU 0.2 RO 25000{'' if g_dyn is None else f' G_DYN {g_dyn}'}\n"
            "APPUI 1 DX DY\nAPPUI 3 DY\nCHARG 1\nPOIDS PROPRE\nFIN\nEXEC MODE\n")
    weight = 25000 * 2 * 10
    listed = text + ("EXEC CHARG\nRESU CHARG 1\nMODE 1\nFIN\n"
                     f"GET REAC NOEUD 1\nR1 = $dy\nGET REAC NOEUD 3\nECRIRE 'gap' (R1+$dy-{weight})/{weight}\n")
    script = v.import_rk5(listed)
    ns, printed = run_script(script)
    assert len(gaps(printed)) == 1 and abs(gaps(printed)[0]) < 1e-12
    total = sum(ns["res"].reaction(ns["nodes"][k], "dy", 0) for k in (1, 3))
    assert total == pytest.approx(weight, rel=1e-12)
    ns, _ = run_script(converted_file(text))
    total = sum(ns["res"].reaction(ns["nodes"][k], "dy", 0) for k in (1, 3))
    assert total == pytest.approx(weight, rel=1e-12)
    modal = ns["modal"]
    assert modal.total_mass_with_supports(1) == pytest.approx(weight / (g_dyn or 9.81), rel=1e-12)
    first = [line for line in printed.splitlines() if line.startswith("     1 ")]
    assert first[0].split()[1] == e4(modal.frequencies()[0])


# ---- case names with quotes ------------------------------------------------------------

def test_a_case_name_with_quotes_of_every_kind_round_trips():
    name = 'it\'s "quoted", """three""", \'\'\' and a \\ too'
    text = ("NOEUD 1 0 0\nNOEUD 2 10 0\nBARRE 1 1 2\nCARA TOUT SX 2 IZ 0.5\nCONS TOUT E 3E10 RO 25000\n"
            f"APPUI 1 DX DY\nAPPUI 2 DY\nCHARG 1 '{name.replace(chr(39), chr(39) * 2)}'\nPOIDS PROPRE\nFIN\n")
    for script in (v.import_rk5(text), converted_file(text)):
        calls = [c for c in ast.walk(ast.parse(script))
                 if isinstance(c, ast.Call) and getattr(c.func, "attr", None) == "load_case"]
        assert [c.args[0].value for c in calls] == [name]
        run_script(script)


# ---- combined cases superpose their terms ------------------------------------------------

BEAM = ("NOEUD 1 0 0\nNOEUD 2 10 0\nNOEUD 3 20 0\nBARRE 1 1 2\nBARRE 2 2 3\nCARA TOUT SX 0.5 IZ 0.05\n"
        "CONS TOUT E 3E10 RO 25000 TEMP 1E-5\nAPPUI 1 DX DY\nAPPUI 2 DY\nAPPUI 3 DY RZ\n"
        # Case 1 settles node 2 twice: the later value replaces the earlier one in its own case.
        "CHARG 1\nAPPUI 2 DY -0.02\nNOEUD 2 FX 1E4\nAPPUI 2 DY -0.01\nAPPUI 3 RZ 0.001\nBARRE 1 UNI FY -2E4\nFIN\n"
        "CHARG 2\nAPPUI 2 DY -0.005\nAPPUI 3 RZ 0.002\nTEMP 2 10 1\nPOIDS PROPRE\nBARRE 2 CON 0.3 FY -5E4\nFIN\n")


@pytest.mark.parametrize("terms", [[(1, 1.0), (2, 1.0)], [(1, 1.35), (2, 1.5)], [(1, 1.0), (1, 1.0)],
                                   [(2, -0.5), (1, 2.0), (2, 1.25)]],
                         ids=["sum", "factored", "repeated", "mixed"])
def test_a_combined_case_equals_the_combination_of_its_terms_on_every_route(terms):
    """Settlements of one DOF from several terms (or one term written twice)
    add up, scaled, as every other load does: the combined case solves to
    Results.combine of its terms on the listing and on both scripts."""
    comb = "CHARG 3 COMB\n" + "".join(f"{case} {coef!r}\n" for case, coef in terms) + "FIN\n"
    places = [("DEPLA", 2, "dx"), ("DEPLA", 3, "dx"), ("DEPLA", 1, "rz"), ("REAC", 1, "dy"), ("REAC", 2, "dy"),
              ("REAC", 3, "dy"), ("REAC", 3, "rz")]
    hand_script = v.import_rk5(BEAM + comb)          # the terms combined by the API
    ns, _ = run_script(hand_script)
    r, nodes = ns["res"], ns["nodes"]
    combo = r.combine([(case - 1, coef) for case, coef in terms])
    want = [(combo.node_disp if kind == "DEPLA" else combo.reaction)(nodes[n], comp, 0) for kind, n, comp in places]
    # Node 2 is settled by the sum of its terms' settlements.
    settled = {1: -0.01, 2: -0.005}
    assert r.node_disp(nodes[2], "dy", 2) == pytest.approx(sum(c * settled[k] for k, c in terms), rel=1e-14)
    probes = "EXEC CHARG\n" + "".join(f"GET {kind} NOEUD {n} CHARG 3\nECRIRE 'gap' (${comp}-({value!r}))/{abs(value) + 1e-3!r}\n"
                                      for (kind, n, comp), value in zip(places, want))
    ns, printed = run_script(v.import_rk5(BEAM + comb + probes))
    assert len(gaps(printed)) == len(places) and max(map(abs, gaps(printed))) < 1e-9
    for converted in (hand_script, converted_file(BEAM + comb)):
        ns, _ = run_script(converted)
        r, nodes = ns["res"], ns["nodes"]
        got = [(r.node_disp if kind == "DEPLA" else r.reaction)(nodes[n], comp, 2) for kind, n, comp in places]
        assert got == pytest.approx(want, rel=1e-9, abs=1e-12)


# Three spans: settlements of two supports (DY) and of a clamped end (RZ) in two cases, a force in a third.
SPANS = ("NOEUD 1 0 0\nNOEUD 2 10 0\nNOEUD 3 20 0\nNOEUD 4 30 0\nBARRE 1 1 2\nBARRE 2 2 3\nBARRE 3 3 4\n"
         "CARA TOUT SX 0.5 IZ 0.05\nCONS TOUT E 3E10\nAPPUI 1 DX DY\nAPPUI 2 DY\nAPPUI 3 DY\nAPPUI 4 DY RZ\n"
         "CHARG 1\nAPPUI 2 DY -0.01\nAPPUI 4 RZ 0.002\nFIN\nCHARG 2\nAPPUI 3 DY -0.02\nAPPUI 2 DY 0.004\nFIN\n"
         "CHARG 3\nNOEUD 2 FY -1E5\nFIN\n"
         "CHARG 4 COMB\n1 1.35\n2 -0.5\n3 1.5\nFIN\n"
         "CHARG 5 COMB\n4 1.0\n1 -1.0\n2 2.0\nFIN\n")        # a combined case among the terms of another


def spans_by_hand():
    m = v.Model(option="plane")
    mat, sec = m.add_material(E=3e10, nu=0.2), m.add_section(sx=0.5, iy=0.05, iz=0.05, ix=1e-6)
    n = {k: m.add_node(10.0 * (k - 1), 0, 0) for k in (1, 2, 3, 4)}
    for k in (1, 2, 3):
        m.add_bar(n[k], n[k + 1], section=sec, material=mat)
    for k, dofs in ((1, "dx dy"), (2, "dy"), (3, "dy"), (4, "dy rz")):
        m.support(n[k], dofs=dofs)
    a, b, c = m.load_case("a"), m.load_case("b"), m.load_case("c")
    a.support_disp(n[2], dy=-0.01)
    a.support_disp(n[4], rz=0.002)
    b.support_disp(n[3], dy=-0.02)
    b.support_disp(n[2], dy=0.004)
    c.nodal_force(n[2], fy=-1e5)
    return m.solve(), n


def test_a_combined_case_of_combined_cases_superposes_settlements_of_several_supports_and_directions():
    """Case 5 = case 4 - case 1 + 2 case 2, case 4 itself combined: each
    settled DOF takes the sum of its terms' settlements, scaled, and the
    combined cases equal Results.combine on the API model (own build) on
    both scripts and on the listing."""
    res, n = spans_by_hand()
    terms = {4: [(0, 1.35), (1, -0.5), (2, 1.5)], 5: [(0, 0.35), (1, 1.5), (2, 1.5)]}
    places = [("DEPLA", 2, "dy"), ("DEPLA", 3, "dy"), ("DEPLA", 4, "rz"), ("DEPLA", 3, "rz"), ("REAC", 1, "dy"),
              ("REAC", 2, "dy"), ("REAC", 3, "dy"), ("REAC", 4, "dy"), ("REAC", 4, "rz")]
    want = {}
    for case, combination in terms.items():
        combo = res.combine(combination)
        want[case] = [(combo.node_disp if kind == "DEPLA" else combo.reaction)(n[k], comp, 0)
                      for kind, k, comp in places]
    assert want[5][:3] == pytest.approx([0.0025, -0.03, 0.0007], rel=1e-12)   # settlements summed by hand
    for script in (v.import_rk5(SPANS), converted_file(SPANS)):
        ns, _ = run_script(script)
        r, nodes = ns["res"], ns["nodes"]
        for case in (4, 5):
            got = [(r.node_disp if kind == "DEPLA" else r.reaction)(nodes[k], comp, case - 1)
                   for kind, k, comp in places]
            assert got == pytest.approx(want[case], rel=1e-9, abs=1e-12)
    probes = "EXEC CHARG\n" + "".join(
        f"GET {kind} NOEUD {k} CHARG {case}\nECRIRE 'gap' (${comp}-({w!r}))/{abs(w) + 1e-3!r}\n"
        for case in (4, 5) for (kind, k, comp), w in zip(places, want[case]))
    _, printed = run_script(v.import_rk5(SPANS + probes))
    assert len(gaps(printed)) == 2 * len(places) and max(map(abs, gaps(printed))) < 1e-9
