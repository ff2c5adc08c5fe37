"""Legacy-deck load cases: CHARG lines and their sub-block modes, the opposite
abscissa defaults of BARRE ... LIN and DEFOR, self weight, and combined cases
copied and scaled when read; each record compared field by field through its
printed form."""
import pytest

from printed_forms import lst, opt, rec, record_float as F, text

# Bar 2 runs 8 along x, bar 3 too (nodes 1, 2, 3).
GEOM = "NOEUD 1 0 0 0\nNOEUD 2 8 0 0\nNOEUD 3 16 0 0\nBARRE 1 1 2\nBARRE 2 1 2\nBARRE 3 2 3\n"


def load(_kind, **fields):
    return rec(_kind, **{k: (F(x) if isinstance(x, float) else x) for k, x in fields.items()})


def nodal(node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0):
    return load("NodalForce", node=node, fx=fx, fy=fy, fz=fz, mx=mx, my=my, mz=mz)


def strain(values):
    return lst(F(float(x)) for x in values)


def case(id, loads, name=None):
    return rec("LoadCase", id=id, name=opt(name, text), loads=lst(loads))


def cases_of(probe, body, option="spatiale", lenient=False, geom=GEOM):
    return probe.rk5_run(geom + body, ".", option, 128, lenient)["model"]["load_cases"]


def loads_of(probe, lines, **kw):
    (only,) = cases_of(probe, "CHARG 1\n" + lines + "\nFIN", **kw)
    return only


@pytest.mark.parametrize(
    "lines, loads",
    [
        ("NOEUD 3 0 0 -10", [nodal(3, fz=-10.0)]),
        ("NOEUD TOUT FZ -1", [nodal(k, fz=-1.0) for k in (1, 2, 3)]),
        ("NOEUD 1 0 0 -10 0 0 0 99", [nodal(1, fz=-10.0)]),
        ("NOEUD 1 FZ -2 FZ -3 MX 4", [nodal(1, fz=-3.0, mx=4.0)]),
        ("NOEUD 2", [nodal(2)]),
        ("APPUI 4 DZ -0.01", [load("SupportDisp", node=4, dx="None", dy="None", dz="Some(-0.01)", rx="None",
                                   ry="None", rz="None")]),
        ("BARRE\n1 A 3 UNI FZ -5 LOC\nNOEUD 1 FZ 1",
         [load("BarUniform", bar=b, wx=0.0, wy=0.0, wz=-5.0, frame="Local") for b in (1, 2, 3)] + [nodal(1, fz=1.0)]),
        ("BARRE 2 CON 0.5 FZ -100", [load("BarConcentrated", bar=2, at=0.5, fx=0.0, fy=0.0, fz=-100.0,
                                          frame="Global")]),
        ("BARRE 2 UNI FY 3 PRO GLO LOC", [load("BarUniform", bar=2, wx=0.0, wy=3.0, wz=0.0, frame="Local")]),
        ("BARRE 2 LIN XL 2 4 FZ -1 -3 ABS", [load("BarLinear", bar=2, wx1=0.0, wy1=0.0, wz1=-1.0, wx2=0.0, wy2=0.0,
                                                  wz2=-3.0, x1=0.25, x2=0.5, frame="Global")]),
        ("BARRE 2 LIN XL 0.25 0.5 FZ -1 -3", [load("BarLinear", bar=2, wx1=0.0, wy1=0.0, wz1=-1.0, wx2=0.0, wy2=0.0,
                                                   wz2=-3.0, x1=0.25, x2=0.5, frame="Global")]),
        ("BARRE 2 LIN FZ 1 2", [load("BarLinear", bar=2, wx1=0.0, wy1=0.0, wz1=1.0, wx2=0.0, wy2=0.0, wz2=2.0, x1=0.0,
                                     x2=1.0, frame="Global")]),
        ("BARRE 2 PAR FZ 0 -10 0", [load("BarParabolic", bar=2, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0,
                                         wzm=-10.0, wx1=0.0, wy1=0.0, wz1=0.0, frame="Global")]),
        ("DEFOR 3 CON XL 2 RY 0.001 DY 0.002", [load("Dislocation", bar=3, at=0.25, jump=strain([0, 0, 0.001, 0])),
                                               load("ShearDislocation", bar=3, at=0.25, vy=0.002, vz=0.0)]),
        ("DEFOR 3 CON XL 0.5 REL DX 1", [load("Dislocation", bar=3, at=0.5, jump=strain([1, 0, 0, 0]))]),
        ("DEFOR\n3 UNI DX 1E-4 RZ 2E-5 LOC", [load("ImposedStrain", bar=3, eps_x=1e-4, kappa_x=0.0, kappa_y=0.0,
                                                   kappa_z=2e-5)]),
        ("DEFOR 3 LIN DX 1 2", [load("ImposedStrainLinear", bar=3, x1=0.0, x2=1.0, e1=strain([1, 0, 0, 0]),
                                     e2=strain([2, 0, 0, 0]))]),
        ("DEFOR 3 LIN XL 2 4 DX 1 2", [load("ImposedStrainLinear", bar=3, x1=0.25, x2=0.5, e1=strain([1, 0, 0, 0]),
                                            e2=strain([2, 0, 0, 0]))]),
        ("DEFOR 3 LIN XL 2 4 DX 1 2 REL", [load("ImposedStrainLinear", bar=3, x1=2.0, x2=4.0, e1=strain([1, 0, 0, 0]),
                                                e2=strain([2, 0, 0, 0]))]),
        ("TEMP 1 A 3 UNI 20", [load("Thermal", bar=b, dt=20.0, gy=0.0, gz=0.0) for b in (1, 2, 3)]),
        ("TEMP\n1 GZ 3\n2 5 1", [load("Thermal", bar=1, dt=0.0, gy=0.0, gz=3.0),
                                  load("Thermal", bar=2, dt=5.0, gy=1.0, gz=0.0)]),
        ("POIDS PROPRE\nPOIDS", [load("SelfWeight", gx=0.0, gy=0.0, gz=-9.81)]),
        ("X = 4\nNOEUD 1 FX X", [nodal(1, fx=4.0)]),
    ],
)
def test_load_lines(probe, lines, loads):
    assert loads_of(probe, lines) == case(1, loads)


def test_headers_gravity_and_lenient_differences(probe):
    # Only FIN closes a case: a second header inside it is a load line.
    with pytest.raises(ValueError, match="unexpected load line Some"):
        cases_of(probe, "CHARG 1\nCHARG 2")
    got = cases_of(probe, "CHARG 1 'dead'\nNOEUD 3 0 0 -10\nFIN\nCHARG 2.5\nFIN\nCHARG -1.5\nFIN\nCHARG 4 COMB 'env'\nFIN")
    assert got == [case(1, [nodal(3, fz=-10.0)], "dead"), case(3, []), case(-2, []), case(4, [], "env")]
    assert loads_of(probe, "POIDS", option="plane") == case(1, [load("SelfWeight", gx=0.0, gy=-9.81, gz=0.0)])
    deck = probe.rk5_run(GEOM + "CHARG 1\nPOIDS 1 A 3\nPOIDS 2\nCABLE 1 TENSION 3\nFIN", ".", "plane", 128, True)
    assert deck["model"]["load_cases"] == [case(1, [load("SelfWeight", gx=0.0, gy=-9.81, gz=0.0)])]
    assert [n.split(" ")[0] for n in deck["notes"]] == ["POIDS", "CHARG"]


def test_combined_cases_are_copied_when_read(probe):
    body = ("CHARG 1\nNOEUD 1 FZ -10\nAPPUI 2 DY 0.5\nFIN\nCHARG 2\nBARRE 2 LIN XL 0.25 0.5 FZ 2 4\nTEMP 3 10 1 2\nFIN\n"
            "CHARG 3 COMB\nCHARG 1 1.35\n2 1.5\n1\nFIN\nCHARG 1\nFIN")
    got = cases_of(probe, body)
    assert got[2] == case(3, [
        nodal(1, fz=-13.5),
        # The settlement of the bare "1" below adds to this one: one record per settled DOF.
        load("SupportDisp", node=2, dx="None", dy="Some(1.175)", dz="None", rx="None", ry="None", rz="None"),
        load("BarLinear", bar=2, wx1=0.0, wy1=0.0, wz1=3.0, wx2=0.0, wy2=0.0, wz2=6.0, x1=0.25, x2=0.5,
             frame="Global"),
        load("Thermal", bar=3, dt=15.0, gy=1.5, gz=3.0),
        # A bare "1" copies case 1 with coefficient 1.
        nodal(1, fz=-10.0),
    ])


@pytest.mark.parametrize(
    "lines, message",
    [
        ("CHARG 1 'T' COMB", "malformed charg: unexpected tokens after CHARG header: Some(Ident(\"COMB\"))"),
        ("CHARG 1\nEXEC CHARG 1", "malformed charg: unexpected load line Some(Ident(\"EXEC\"))"),
        ("CHARG 1\n3 UNI FZ 1", "malformed charg: unexpected load line Some(Number(3.0, true))"),
        ("CHARG 1\nTEMP 1 20 5 0 7", "malformed charg: unexpected tokens after CHARG TEMP <list> <dt> <gy> <gz>: "
                                     "Some(Number(7.0, true))"),
        ("CHARG 1\nNOEUD 1 FZ 1 2", "malformed cara/cons: keyword, got Number(2.0, true)"),
        ("CHARG 1\nTEMP 1 DT 1 QQ 2", "malformed cara/cons: unknown keyword 'qq'"),
        ("CHARG 1\nAPPUI 4", "malformed charg appui: expected at least one DX..RZ imposed-displacement component"),
        ("CHARG 1\nAPPUI 4 DZ 1 2", "malformed charg appui: expected a DX..RZ keyword, got Some(Number(2.0, true))"),
        ("CHARG 1\nAPPUI 4 FZ 1", "malformed charg appui: unknown component 'fz' (expected DX/DY/DZ/RX/RY/RZ)"),
        ("CHARG 1\nBARRE 2", "malformed barre-load: expected UNI/CON/LIN"),
        ("CHARG 1\nBARRE 2 XYZ", "malformed barre-load: xyz"),
        ("CHARG 1\nBARRE 2 UNI 3", "malformed barre-load: Number(3.0, true)"),
        ("CHARG 1\nBARRE 2 UNI FQ 3", "malformed barre-load: unknown keyword 'fq'"),
        ("CHARG 1\nBARRE 2 LIN XL 0.6 0.4 FZ 1 1", "malformed lin: XL 0.6 0.4 (relative) on bar 2 must satisfy "
                                                   "0 ≤ x1 ≤ x2 ≤ 1"),
        ("CHARG 1\nBARRE 2 LIN XL 2 10 ABS FZ 1 1", "malformed lin: XL 0.25 1.25 (relative) on bar 2 must satisfy "
                                                    "0 ≤ x1 ≤ x2 ≤ 1"),
        ("CHARG 1\nBARRE 9 LIN XL 2 4 ABS FZ 1 1", "malformed defor: unknown bar 9"),
        ("CHARG 1\nBARRE 2 PAR XL 0 1", "malformed par: unknown keyword 'xl'"),
        ("CHARG 1\nDEFOR 3", "malformed defor: expected CON/UNI/LIN"),
        ("CHARG 1\nDEFOR 3 PAR", "malformed defor: expected CON/UNI/LIN, got par"),
        ("CHARG 1\nDEFOR 3 CON XL 9 DX 1", "malformed defor con: XL 9 (ABS) must be in [0,8] for bar 3"),
        ("CHARG 1\nDEFOR 3 CON XL 2 REL DX 1", "malformed defor con: XL 2 (REL) must be in [0,1]"),
        ("CHARG 1\nDEFOR 3 CON XL 2", "malformed defor: CON specifies no jump (need at least one of DX/DY/DZ/RX/RY/RZ)"),
        ("CHARG 1\nDEFOR 3 CON XL 2 FOO 1", "malformed defor con: unknown keyword 'foo'"),
        ("CHARG 1\nDEFOR 3 CON 2", "malformed defor: Number(2.0, true)"),
        ("CHARG 1\nDEFOR 3 UNI DY 1", "malformed defor uni: dy (uniform transverse shear strain) is not representable "
                                      "in the initial-strain model"),
        ("CHARG 1\nDEFOR 3 UNI", "malformed defor uni: UNI specifies no strain (need DX/RX/RY/RZ)"),
        ("CHARG 1\nDEFOR 3 UNI GLO DX 1", "malformed defor: GLO frame not supported for imposed deformations (local "
                                          "frame only)"),
        ("CHARG 1\nDEFOR 3 UNI XL 1", "malformed defor uni: unknown keyword 'xl'"),
        ("CHARG 1\nDEFOR 3 LIN DZ 1 1", "malformed defor lin: dz (transverse shear strain) is not representable in "
                                        "the initial-strain model"),
        ("CHARG 1\nDEFOR 3 LIN XL 1 2", "malformed defor lin: LIN specifies no strain (need at least one of "
                                        "DX/RX/RY/RZ)"),
        ("CHARG 1\nPOIDS 1 A 4", "malformed poids propre: a specific bar list is not representable (self-weight is "
                                 "global in the IR); use TOUT or omit the list"),
        ("CHARG 1\nCABLE 1", "malformed charg: unexpected load line Some(Ident(\"CABLE\"))"),
        ("CHARG 2 COMB\nTOUT", "malformed charg comb: TOUT is not allowed as a combined-load term (list the case "
                               "numbers explicitly)"),
        ("CHARG 2 COMB\nCHARG VIDE", "malformed charg comb: a combined-load term needs at least one case number"),
        ("CHARG 2 COMB\n1 1.5 2", "malformed charg comb: unexpected tokens after CHARG <list> <coef>"),
    ],
)
def test_error_texts(probe, lines, message):
    with pytest.raises(ValueError) as e:
        probe.rk5_run(GEOM + lines, ".", "spatiale", 128, False)
    assert str(e.value).split(": ", 2)[2] == message


def test_relative_range_rejected_by_validation_is_written_as_given(probe):
    # DEFOR ... LIN XL 2 4 REL is written as (2, 4): the model validation judges it when an analysis runs.
    got = loads_of(probe, "DEFOR 3 LIN XL 2 4 DX 1 1 REL")
    assert "x1: 2.0, x2: 4.0" in got
