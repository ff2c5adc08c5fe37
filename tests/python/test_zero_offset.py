"""A zero rigid offset (ecc_or/ecc_ex = [0, 0, 0]) is no offset: beside a
Winkler bed, in a moving convoy, in lateral-torsional buckling, under the
mean wind and through the YAML deck, the bar reads bit for bit as the bar
drawn without one."""
import pytest

import vantelorix as vx

ZERO = [0.0, 0.0, 0.0]
NEG_ZERO = [-0.0, 0.0, -0.0]


def beam(ecc, bed):
    """Four bars on a pin and a roller, optionally on a Winkler bed, under a line load."""
    m = vx.Model("spatiale")
    n = [m.add_node(2.0 * i, 0, 0) for i in range(5)]
    s = m.add_section(sx=0.1, iy=1e-3, iz=2e-3, ix=1e-3)
    mat = m.add_material(E=30e9, nu=0.2)
    bars = [m.add_bar(n[i], n[i + 1], s, mat, ecc_or=ecc, ecc_ex=ecc) for i in range(4)]
    if bed:
        for b in bars:
            m.bar_soil(b, kfy=2e6, kfz=1e7)
    m.support(n[0], "dx dy dz rx")
    m.support(n[-1], "dy dz")
    lc = m.load_case("q")
    for b in bars:
        lc.bar_uniform(b, wz=-1e4, wy=2e3)
    return m, n, bars


def state(m, n, bars):
    r = m.solve()
    return ([r.node_disp(k, d) for k in n for d in ("dx", "dy", "dz", "rx", "ry", "rz")],
            [r.bar_force_at(b, c, xi) for b in bars for c in ("N", "Ty", "Tz", "Mx", "My", "Mz")
             for xi in (0.0, 0.3, 1.0)])


@pytest.mark.parametrize("zero", [ZERO, NEG_ZERO], ids=["zero", "negative zero"])
def test_zero_offset_beside_a_bed_is_the_bar_without_one(zero):
    plain = beam(None, True)
    zeroed = beam(zero, True)
    assert zeroed[0].model_fingerprint() == plain[0].model_fingerprint()
    assert state(*zeroed) == state(*plain)


def test_zero_offset_in_a_convoy_and_in_lateral_torsional_buckling():
    path = lambda n: [(k, 2.0 * i) for i, k in enumerate(n)]
    rows = []
    for ecc in (None, ZERO):
        m, n, bars = beam(ecc, False)
        rows.append(m.moving_convoy_force(path(n), [(0.0, -100.0), (1.5, -50.0)], [(0.5, 2.0, -30.0)], 10.0, 2,
                                          0.0, 0.05, 12))
    assert rows[0] == rows[1]

    mcr = []
    for ecc in (None, ZERO):
        m = vx.Model("spatiale")
        n = [m.add_node(2.0 * i, 0, 0) for i in range(5)]
        s = m.add_section(sx=5e-3, ix=2e-7, iy=1.2e-5, iz=2.3e-4)
        m.add_warping_section(s, 3e-7)
        mat = m.add_material(E=2.1e11, nu=0.3)
        bars = [m.add_bar(n[i], n[i + 1], s, mat, ecc_or=ecc, ecc_ex=ecc) for i in range(4)]
        m.support(n[0], "dx dy dz rx")
        m.support(n[-1], "dy dz rx")
        lc = m.load_case("M")
        lc.nodal_force(n[0], mz=1e4)
        lc.nodal_force(n[-1], mz=-1e4)
        mcr.append(m.lateral_torsional_buckling(bars).critical_multiplier)
    assert mcr[0] == mcr[1]


def test_zero_offset_under_the_mean_wind():
    # A girder rising 1 in 10 on a pier: drag, lift and torque at each bar's own height.
    readings = []
    for ecc in (None, ZERO):
        m = vx.Model("spatiale")
        n = [m.add_node(0, 0, 0)] + [m.add_node(5.0 * i, 0, 10.0 + 0.5 * i) for i in range(4)]
        s = m.add_section(sx=0.5, iy=0.1, iz=0.4, ix=0.05)
        mat = m.add_material(E=3e10, nu=0.2)
        bars = [m.add_bar(n[i], n[i + 1], s, mat, ecc_or=ecc, ecc_ex=ecc) for i in range(4)]
        m.support(n[0], "dx dy dz rx ry rz")
        m.support(n[-1], "dy dz rx")
        field = vx.WindField(vx.wind_profile_power(30.0, 10.0, 0.16), (0.3, 1.0, 0.0))
        for b in bars:
            field.set_bar_aero(b, vx.aero_section_constant(2.0, 1.3, 0.4, 0.1))
        m.wind_loadcase(field)
        readings.append(state(m, n, bars))
    assert readings[0] == readings[1]
    assert any(x != 0.0 for x in readings[0][1])


DECK = """option: spatiale
materials:
  - {{id: 1, E: 3.0e10, nu: 0.2}}
sections:
  - {{id: 1, kind: constant, props: {{sx: 0.1, ix: 1.0e-3, iy: 1.0e-3, iz: 2.0e-3}}}}
nodes:
  - {{id: 1, x: 0, y: 0, z: 0}}
  - {{id: 2, x: 3, y: 0, z: 0}}
  - {{id: 3, x: 6, y: 0, z: 0}}
bars:
  - {{id: 1, n1: 1, n2: 2, section: 1, material: 1{ecc}, soil: [0, 0, 1.0e7, 0]}}
  - {{id: 2, n1: 2, n2: 3, section: 1, material: 1{ecc}, soil: [0, 0, 1.0e7, 0]}}
supports:
  - {{node: 1, fixed: [dx, dy, dz, rx]}}
  - {{node: 3, fixed: [dy, dz]}}
load_cases:
  - id: 1
    loads:
      - {{type: nodal_force, node: 2, fz: -1.0e5}}
"""


def test_zero_offset_in_a_yaml_deck(tmp_path):
    results = []
    for ecc in ("", ", ecc_or: [0, 0, 0], ecc_ex: [0.0, -0.0, 0.0]"):
        path = tmp_path / "deck.yaml"
        path.write_text(DECK.format(ecc=ecc))
        r = vx.solve_yaml(str(path))
        results.append([r.node_disp(2, d) for d in ("dz", "ry")] + [r.bar_force_at(1, "My", xi) for xi in (0, 0.5, 1)])
    assert results[0] == results[1]
