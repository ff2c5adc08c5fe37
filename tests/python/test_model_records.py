"""The records stored by every building method of Model and LoadCase, read back
through the test probe and compared with printed forms built independently
from the record grammar (printed_forms.py).  Loads, warping sections, the soil
records and the fibre bars have no printed form of their own; the probe renders
them in the same grammar, with each kind's fields in declaration order."""
import math

import pytest

import vantelorix as v
from printed_forms import (F, bar, boolean, cable_element, constant, lst, material, node, opt, opt6, props, rec,
                           section, support, text, var_lin, var_para)

INF = math.inf
NAME = 'a"b\nc\\\t\u0301\u200b\u00e9'  # escapes, a combining mark, an invisible format character, a plain letter


def load(_kind, **fields):
    return rec(_kind, **{k: (F(x) if isinstance(x, float) else x) for k, x in fields.items()})


def strain(values):
    return lst(F(float(x)) for x in values)


def build():
    """One model touching every building method, with defaults and explicit values."""
    m = v.Model("GRILL")
    assert m.add_material(2.1e11) == 1
    assert m.add_material(E=3, nu=0.3, rho=7850, g_dyn=10, alpha_temp=1.2e-5, name="steel") == 2
    assert m.add_section() == 1
    assert m.add_section(0.5, 0.4, 0.3, 0.01, 0.02, 0.3, 0.05, 0.1, 0.2, 0.3, 0.4, NAME) == 2
    assert m.add_section_var_lin({"sx": 1, "iy": 2.0, "SX": 9.0, "foo": 3.0}, {"sy": 0.5, "ipol": 1e-7}, "z",
                                 name="web") == 3
    assert m.add_section_var_para({"ix": 4.0}, {"iz": 5.0, "sz": 6.0}, {}) == 4
    assert [m.add_node(0, 0, 0), m.add_node(10, -2.5, 1e20), m.add_node(3.0, 4.0, -0.0)] == [1, 2, 3]
    assert m.add_bar(1, 2, 1, 1) == 1
    assert m.add_bar(2, 3, 2, 2, beta=0.25, ry_or=True, rz_ex=True, ecc_or=[0, 0, -0.25], ecc_ex=(1, 2, 3)) == 2
    assert m.add_bar(1, 3, 3, 1, 0.5, False, True, True, False, None, None) == 3
    m.bar_soil(1, kfz=5e7)
    m.bar_soil_zones(1, [])                                   # zones emptied, the uniform bed kept
    m.bar_soil_zones(2, [[1, 2, 3, 4, 5], (0.0, 0.0, 6e7, 0.0, 10.0)])
    m.bar_soil_zones(3, [[1, 1, 1, 1, 1]])
    m.bar_soil(3, 2.0, 0, 0, 0.125)                           # the uniform bed clears the zones
    assert m.add_cable_element(1, 3, 100, 2e9) == 1
    assert m.add_cable_element(2, 3, 50.5, 1e9, w=150.0) == 2
    m.support(1, "dx dy dz")
    m.support(2, " RZ\tdx ", rot_alpha=0.3)
    m.support(3, "", 0.0)
    m.elastic_support(2, kx=1e6, krz=5, rot_alpha=0.3)
    m.elastic_support(3)
    m.elastic_full_support(3, [float(k) for k in range(1, 22)])
    m.unilateral_support(1, "DZ  rx", sign=-1.0)
    m.unilateral_support(2, "")
    m.soil_spring(3)
    m.soil_spring(2, "Dx", -5, 7.5)
    c1 = m.load_case()
    c2 = m.load_case("live")
    m.bar_soil_plastic(1)
    m.bar_soil_plastic(2, "MX", 3.5, False, True)
    m.add_warping_section(1, 2e-6)
    m.add_warping_section(99, 1, beta_x=-0.1)
    # Fibre bars are stored as given: nothing is checked until a solve.
    steel = v.fiber_law_ec3_bilinear(2e11, 3.55e8, eps_u=0.05)
    m.add_fiber_bar(1, [(0.1, -0.2, 0.01, 0), (-0.0, 3, 1, 7)], [steel])
    m.add_fiber_bar(99, [], [], 8)
    m.add_fiber_hinge(2, [(0, 0, 1.0, 1)], [steel, v.fiber_law_ec3_bilinear(1, 2)], 0.3)
    m.add_fiber_hinge(2, [], [], -1, xi=2)

    c2.nodal_force(3, fz=-1.0)
    c1.nodal_force(1)
    c1.nodal_force(2, 1, 2, 3, 4, 5, 6)
    c1.bar_uniform(1, wz=-3.5)
    c1.bar_uniform(2, 1, 2, 3, local=True)
    c1.bar_uniform(3, wy=1.0, local=True, projected=True)
    c1.thermal(1)
    c1.thermal(2, 20, 0.5, -0.25)
    c1.add_tendon_loads(v.Tendon(1, 0.1, -0.4, 0.3, 2000.0), 8.0)
    c1.add_tendon_loads(v.Tendon(1, 0.0, -0.5, 0.0, 1000.0), 0.0)
    c1.add_cable_trace_loads(v.CableTrace(3, [(0, 0, 0), (4, 0, 0), (4, 0, 3), (8, 0, 3)], 1000.0), 8.0)
    c1.add_cable_trace_loads(v.CableTrace(3, [(0, 0, 0), (8, 0, 0)], 1000.0), 8.0)
    c1.self_weight()
    c1.self_weight(gx=1, gy=2, gz=3)
    c1.bar_concentrated(1, 0.5)
    c1.bar_concentrated(2, 1, fx=1, fy=2, fz=3, projected=True)
    c1.bar_linear(1)
    c1.bar_linear(2, 1, 2, 3, 4, 5, 6, True, False, 0.8, 0.2)
    c1.bar_parabolic(1, wzm=-2.0)
    c1.bar_parabolic(3, *range(1, 10), local=False, projected=True)
    c1.imposed_strain(1)
    c1.imposed_strain(2, 1e-4, 2e-4, 3e-4, 4e-4)
    c1.imposed_strain_linear(1, 0, 0.5, [1, 2, 3, 4], (5, 6, 7, 8))
    c1.imposed_strain_parabolic(2, [1, 0, 0, 0], (0, 1, 0, 0), [0, 0, 0, 1])
    c1.dislocation(3, 0.25, (1, 2, 3, 4))
    c1.shear_dislocation(3, 0.75)
    c1.shear_dislocation(1, 0.5, vy=0.01, vz=-0.02)
    c1.support_disp(1)
    c1.support_disp(2, dz=-0.01, rx=None, rz=0)
    return m


def expected():
    # with the order of the balancing-load formula: ((e_start + e_end) x -0.5 + e_mid) x (P x -8) / L^2
    w_tendon = ((0.1 + 0.3) * -0.5 + -0.4) * (2000.0 * -8) / (8.0 * 8.0)
    p_var_lin_or = props(sx=1.0, iy=2.0)
    p_var_lin_ex = props(sy=0.5, ipol=1e-7)
    no_flags = [False] * 6
    return {
        "option": "Grill",
        "nodes": lst([node(1, 0.0, 0.0, 0.0), node(2, 10.0, -2.5, 1e20), node(3, 3.0, 4.0, -0.0)]),
        "bars": lst([
            bar(1, 1, 2, 1, 1, soil=(0.0, 0.0, 5e7, 0.0)),
            bar(2, 2, 3, 2, 2, beta=0.25, releases=(True, False, False, True), ecc_or=(0.0, 0.0, -0.25),
                ecc_ex=(1.0, 2.0, 3.0), soil_zones=[(1.0, 2.0, 3.0, 4.0, 5.0), (0.0, 0.0, 6e7, 0.0, 10.0)]),
            bar(3, 1, 3, 3, 1, beta=0.5, releases=(False, True, True, False), soil=(2.0, 0.0, 0.0, 0.125)),
        ]),
        "sections": lst([
            section(1, constant(props())),
            section(2, constant(props(0.5, 0.01, 0.02, 0.3, sy=0.4, sz=0.3, ipol=0.05, vy=0.1, wy=0.2, vz=0.3,
                                      wz=0.4)), name=NAME),
            section(3, var_lin(p_var_lin_or, p_var_lin_ex, "z"), name="web"),
            section(4, var_para(props(ix=4.0), props(iz=5.0, sz=6.0), props())),
        ]),
        "materials": lst([
            material(1, 2.1e11),
            material(2, 3.0, nu=0.3, rho=7850.0, g_dyn=10.0, alpha_temp=1.2e-5, name="steel"),
        ]),
        "supports": lst([
            support(1, [True, True, True, False, False, False], "Rigid"),
            support(2, [True, False, False, False, False, True], "Rigid", rot_alpha=0.3),
            support(3, no_flags, "Rigid", rot_alpha=0.0),
            support(2, no_flags, f"ElasticDiag({opt6([1e6, None, None, None, None, 5.0])})", rot_alpha=0.3),
            support(3, no_flags, f"ElasticDiag({opt6([None] * 6)})"),
            support(3, no_flags, "ElasticFull(" + lst(F(float(k)) for k in range(1, 22)) + ")"),
            support(1, [False, False, True, True, False, False],
                    f"Unilateral({opt6([None, None, -1.0, -1.0, None, None])})"),
            support(2, no_flags, f"Unilateral({opt6([None] * 6)})"),
        ]),
        "cable_elements": lst([cable_element(1, 1, 3, 100.0, 2e9), cable_element(2, 2, 3, 50.5, 1e9, 150.0)]),
        "warping_sections": lst([
            load("WarpingSection", section=1, iw=2e-6, beta_x=0.0),
            load("WarpingSection", section=99, iw=1.0, beta_x=-0.1),
        ]),
        "load_cases": lst([
            rec("LoadCase", id=1, name="None", loads=lst([
                load("NodalForce", node=1, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0),
                load("NodalForce", node=2, fx=1.0, fy=2.0, fz=3.0, mx=4.0, my=5.0, mz=6.0),
                load("BarUniform", bar=1, wx=0.0, wy=0.0, wz=-3.5, frame="Global"),
                load("BarUniform", bar=2, wx=1.0, wy=2.0, wz=3.0, frame="Local"),
                load("BarUniform", bar=3, wx=0.0, wy=1.0, wz=0.0, frame="Projected"),
                load("Thermal", bar=1, dt=0.0, gy=0.0, gz=0.0),
                load("Thermal", bar=2, dt=20.0, gy=0.5, gz=-0.25),
                load("BarUniform", bar=1, wx=0.0, wy=w_tendon, wz=0.0, frame="Local"),
                load("BarUniform", bar=1, wx=0.0, wy=0.0, wz=0.0, frame="Local"),
                # unit directions (1,0,0) -> (0,0,1) -> (1,0,0): deviations P (u_out - u_in) at x = 4 and 4
                load("BarConcentrated", bar=3, at=0.5, fx=-1000.0, fy=0.0, fz=1000.0, frame="Local"),
                load("BarConcentrated", bar=3, at=0.5, fx=1000.0, fy=0.0, fz=-1000.0, frame="Local"),
                load("SelfWeight", gx=0.0, gy=0.0, gz=-9.81),
                load("SelfWeight", gx=1.0, gy=2.0, gz=3.0),
                load("BarConcentrated", bar=1, at=0.5, fx=0.0, fy=0.0, fz=0.0, frame="Global"),
                load("BarConcentrated", bar=2, at=1.0, fx=1.0, fy=2.0, fz=3.0, frame="Projected"),
                load("BarLinear", bar=1, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, x1=0.0, x2=1.0,
                     frame="Global"),
                load("BarLinear", bar=2, wx1=1.0, wy1=2.0, wz1=3.0, wx2=4.0, wy2=5.0, wz2=6.0, x1=0.8, x2=0.2,
                     frame="Local"),
                load("BarParabolic", bar=1, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=-2.0, wx1=0.0,
                     wy1=0.0, wz1=0.0, frame="Global"),
                load("BarParabolic", bar=3, wx0=1.0, wy0=2.0, wz0=3.0, wxm=4.0, wym=5.0, wzm=6.0, wx1=7.0,
                     wy1=8.0, wz1=9.0, frame="Projected"),
                load("ImposedStrain", bar=1, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0),
                load("ImposedStrain", bar=2, eps_x=1e-4, kappa_x=2e-4, kappa_y=3e-4, kappa_z=4e-4),
                load("ImposedStrainLinear", bar=1, x1=0.0, x2=0.5, e1=strain([1, 2, 3, 4]), e2=strain([5, 6, 7, 8])),
                load("ImposedStrainParabolic", bar=2, e0=strain([1, 0, 0, 0]), emid=strain([0, 1, 0, 0]),
                     e1=strain([0, 0, 0, 1])),
                load("Dislocation", bar=3, at=0.25, jump=strain([1, 2, 3, 4])),
                load("ShearDislocation", bar=3, at=0.75, vy=0.0, vz=0.0),
                load("ShearDislocation", bar=1, at=0.5, vy=0.01, vz=-0.02),
                load("SupportDisp", node=1, dx="None", dy="None", dz="None", rx="None", ry="None", rz="None"),
                load("SupportDisp", node=2, dx="None", dy="None", dz=opt(-0.01), rx="None", ry="None",
                     rz=opt(0.0)),
            ])),
            rec("LoadCase", id=2, name=opt("live", text), loads=lst([
                load("NodalForce", node=3, fx=0.0, fy=0.0, fz=-1.0, mx=0.0, my=0.0, mz=0.0),
            ])),
        ]),
        "soil_springs": lst([
            load("SoilSpring", node=3, dof=2, f_lo=0.0, f_hi=INF),
            load("SoilSpring", node=2, dof=0, f_lo=-5.0, f_hi=7.5),
        ]),
        "bar_soil_caps": lst([
            load("BarSoilCap", bar=1, axis="Fz", p_lim=0.0, pos=boolean(True), neg=boolean(True)),
            load("BarSoilCap", bar=2, axis="Mx", p_lim=3.5, pos=boolean(False), neg=boolean(True)),
        ]),
        "fiber_bars": lst([
            fiber_bar(1, rec("GaussLobatto", points=5), [(0.1, -0.2, 0.01, 0), (-0.0, 3.0, 1.0, 7)],
                      [law_epp(2e11, 3.55e8, 0.05)]),
            fiber_bar(99, rec("GaussLobatto", points=8), [], []),
            fiber_bar(2, load("Concentrated", xi=0.5, hinge_length=0.3), [(0.0, 0.0, 1.0, 1)],
                      [law_epp(2e11, 3.55e8, 0.05), law_epp(1.0, 2.0, None)]),
            fiber_bar(2, load("Concentrated", xi=2.0, hinge_length=-1.0), [], []),
        ]),
    }


def law_epp(e, fy, eps_u):
    return rec("AmbientLaw", shape="Bilinear", p=lst(F(x) for x in (e, fy, 0.0, 0.0, 0.0, 0.0, 0.0)),
               eps_u=opt(eps_u))


def fiber_bar(bar_id, rule, fibers, laws):
    return rec("FiberBarSpec", bar=bar_id, rule=rule,
               fibers=lst(load("SectionFiber", y=y, z=z, area=a, law=law) for y, z, a, law in fibers), laws=lst(laws))


def test_every_building_method_stores_the_described_records(model_text):
    got = model_text(build())
    want = expected()
    assert list(got) == list(want)
    for part in want:
        assert got[part] == want[part], part


def test_printed_forms_of_the_documented_examples(model_text):
    # The one-line examples given with the record grammar, rebuilt through the Python methods.
    m = v.Model()
    m.add_node(0, 0, 12.5)
    m.add_bar(1, 2, 1, 1, rz_or=True, ecc_ex=[0.0, 0.0, -0.25])
    m.bar_soil_zones(1, [[0.0, 0.0, 50000000.0, 0.0, 4.0]])
    m.add_section(sx=0.5, ix=0.01, iy=0.02, iz=0.3)
    m.add_section(sx=0.5, ix=0.01, iy=0.02, iz=0.3)
    m.add_section(sx=0.5, ix=0.01, iy=0.02, iz=0.3, name="deck")
    m.add_material(35000000000.0, rho=2500.0, alpha_temp=1e-5)
    m.support(1, "dx dy dz")
    m.unilateral_support(4, "dz", sign=1.0)
    got = model_text(m)
    assert got["nodes"] == "[Node { id: 1, pos: Vec3 { x: 0.0, y: 0.0, z: 12.5 } }]"
    assert got["bars"] == (
        "[Bar { id: 1, n1: 1, n2: 2, section: 1, material: 1, beta: 0.0, releases: EndReleases { ry_or: false, "
        "rz_or: true, ry_ex: false, rz_ex: false }, ecc_or: None, ecc_ex: Some(Vec3 { x: 0.0, y: 0.0, z: -0.25 }), "
        "soil: None, soil_zones: [(SoilProps { kfx: 0.0, kfy: 0.0, kfz: 50000000.0, kmx: 0.0 }, 4.0)] }]")
    assert got["sections"].endswith(
        ", Section { id: 3, name: Some(\"deck\"), kind: Constant(Props { sx: 0.5, sy: None, sz: None, ix: 0.01, "
        "iy: 0.02, iz: 0.3, ipol: None, vy: None, wy: None, vz: None, wz: None, exty: None, extz: None }) }]")
    assert got["materials"] == (
        "[Material { id: 1, name: None, e: 35000000000.0, nu: 0.2, rho: Some(2500.0), g_dyn: 9.81, "
        "alpha_temp: Some(1e-5) }]")
    assert got["supports"] == (
        "[Support { node: 1, blocked: [true, true, true, false, false, false], kind: Rigid, rot_alpha: None }, "
        "Support { node: 4, blocked: [false, false, true, false, false, false], "
        "kind: Unilateral([None, None, Some(1.0), None, None, None]), rot_alpha: None }]")
    assert got["cable_elements"] == "[]"
    assert got["load_cases"] == "[]"


@pytest.mark.parametrize(
    "call, exc",
    [
        (lambda m: m.add_node(1, 2, "3"), TypeError),
        (lambda m: m.add_bar(1, 2, 1, 1, ecc_ex=[1.0, 2.0]), ValueError),
        (lambda m: m.add_material(1.0, rho="x"), TypeError),
        (lambda m: m.add_section(1.0, name=3), TypeError),
        (lambda m: m.add_section_var_lin({}, {}, "yz"), ValueError),
        (lambda m: m.add_section_var_para({}, {"sx": None}, {}), TypeError),
        (lambda m: m.support(1, "dx uz"), ValueError),
        (lambda m: m.support(1, "dx", rot_alpha=0.5), ValueError),          # node 1 already skewed by 0.3
        (lambda m: m.elastic_support(1, kx=1.0, rot_alpha=-0.3), ValueError),
        (lambda m: m.elastic_full_support(2, [0.0] * 20), ValueError),
        (lambda m: m.elastic_full_support(2, [0.0] * 20 + ["x"]), TypeError),
        (lambda m: m.unilateral_support(2, "dz ux"), ValueError),
        (lambda m: m.soil_spring(2, "dzz"), ValueError),
        (lambda m: m.bar_soil(7), ValueError),
        (lambda m: m.bar_soil_zones(1, [[1, 2, 3, 4, 5], [1, 2, 3, 4]]), ValueError),
        (lambda m: m.bar_soil_zones(7, [[1, 2, 3, 4, 5]]), ValueError),
        (lambda m: m.bar_soil_plastic(1, "fzz"), ValueError),
        (lambda m: m.add_cable_element(1, 2, 3.0, None), TypeError),
        (lambda m: m.add_warping_section(1.0, 2.0), TypeError),
        (lambda m: m.load_case(5), TypeError),
    ],
)
def test_a_refused_call_changes_no_record(model_text, call, exc):
    m = v.Model()
    m.add_node(0, 0, 0)
    m.add_bar(1, 1, 1, 1)
    m.bar_soil(1, kfz=1.0)
    m.support(1, "dx", rot_alpha=0.3)
    m.load_case("dead").nodal_force(1, fx=1.0)
    before = model_text(m)
    with pytest.raises(exc):
        call(m)
    assert model_text(m) == before
    # nor any id: the next of each kind is the one that was due
    assert (m.add_node(0, 0, 0), m.add_bar(1, 1, 1, 1), m.add_section(), m.add_material(1.0),
            m.add_cable_element(1, 1, 1.0, 1.0), m.load_case().id) == (2, 2, 1, 1, 1, 2)


@pytest.mark.parametrize(
    "load, exc",
    [
        (lambda lc: lc.nodal_force(1, 1.0, 2.0, "3"), TypeError),
        (lambda lc: lc.bar_uniform(1, local=1), TypeError),
        (lambda lc: lc.dislocation(1, 0.5, [1.0, 2.0, 3.0]), ValueError),
        (lambda lc: lc.imposed_strain_linear(1, 0.0, 1.0, [0.0] * 4, [0.0] * 5), ValueError),
        (lambda lc: lc.support_disp(1, dx=0.1, rz="0"), TypeError),
        (lambda lc: lc.self_weight(gz=None), TypeError),
        (lambda lc: lc.add_tendon_loads(v.CableTrace(1, [], 1.0), 1.0), TypeError),
        (lambda lc: lc.add_cable_trace_loads(v.CableTrace(1, [(0, 0, 0), (1, 0, 1), (2, 0, 0)], 1.0), "1"),
         TypeError),
    ],
)
def test_a_refused_load_appends_nothing(model_text, load, exc):
    m = v.Model()
    lc = m.load_case()
    lc.nodal_force(1, fx=1.0)
    before = model_text(m)
    with pytest.raises(exc):
        load(lc)
    assert model_text(m) == before


def test_probe_refuses_other_objects(probe):
    with pytest.raises(TypeError):
        probe.model_text(v.Model().load_case())
    with pytest.raises(TypeError):
        probe.model_text(object())
