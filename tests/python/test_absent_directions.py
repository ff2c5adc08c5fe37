"""Beds, thermal gradients and bar forces on a direction the model's option
does not have are refused by name, as nodal forces are (plane: z, rx, ry;
grillage: x, y, rz), on the Python, YAML, legacy-deck and staged routes; the
same inputs on the option's own directions are read."""
import pytest

import vantelorix as vx
from converted_scripts import PORTAL_FRAME, run_script


def frame(option, held=False):
    """Plane: a pile along -y under a deck along x.  Grillage: a girder along x
    and one across it.  `held` draws the same frame in the spatial model with
    the directions the option lacks held at every node.  Returns (model, pile
    or cross bar, deck bar, case)."""
    m = vx.Model("spatiale" if held else option)
    s = m.add_section(sx=0.5, ix=0.01, iy=0.04, iz=0.04)
    mat = m.add_material(E=30e9, nu=0.2, alpha_temp=1e-5)
    a, b = m.add_node(0, 0, 0), m.add_node(6, 0, 0)
    c = m.add_node(0, -4, 0)
    first = m.add_bar(c, a, s, mat)
    deck = m.add_bar(a, b, s, mat)
    lacks = ("" if not held else " dz rx ry" if option == "plane" else " dx dy rz")
    if option == "plane":
        m.support(c, "dx dy" + lacks)
        m.support(b, "dx dy" + lacks)
    else:
        m.support(c, "dz" + lacks)
        m.support(b, "dz rx ry" + lacks)
    if held:
        m.support(a, lacks.strip())
    return m, first, deck, m.load_case("load")


REFUSED = [
    ("plane", lambda m, p, d, lc: m.bar_soil(p, kfz=1e7),
     "bar 1: its Winkler bed has kfz = 10000000 along the bar's local z"),
    ("plane", lambda m, p, d, lc: m.bar_soil(p, kmx=1e5), "bar 1: its Winkler bed has kmx = 100000 about the bar's local x"),
    ("plane", lambda m, p, d, lc: m.bar_soil_zones(p, [[0, 1e7, 0, 0, 2.0], [0, 1e7, 3e6, 0, 4.0]]),
     "bar 1: its Winkler bed (zone 1) has kfz = 3000000 along the bar's local z"),
    ("plane", lambda m, p, d, lc: lc.thermal(d, gz=10.0), "thermal on bar 2 (case 1 'load') has a non-zero gradient gz (10), "
     "which bends the bar about its local y"),
    ("plane", lambda m, p, d, lc: lc.bar_uniform(d, wz=-1e4),
     "bar_uniform on bar 2 (case 1 'load') has a non-zero wz component (-10000), which is inactive under Plane"),
    ("plane", lambda m, p, d, lc: lc.bar_uniform(d, wz=-1e4, local=True),
     "bar_uniform on bar 2 (case 1 'load') has a non-zero wz component (-10000) along the bar's local z"),
    ("plane", lambda m, p, d, lc: lc.bar_concentrated(d, 0.5, fz=1e3),
     "bar_concentrated on bar 2 (case 1 'load') has a non-zero fz component (1000), which is inactive under Plane"),
    ("grill", lambda m, p, d, lc: m.bar_soil(d, kfy=1e7), "bar 2: its Winkler bed has kfy = 10000000 along the bar's local y"),
    ("grill", lambda m, p, d, lc: m.bar_soil(d, kfx=1e7), "bar 2: its Winkler bed has kfx = 10000000 along the bar's local x"),
    ("grill", lambda m, p, d, lc: lc.thermal(d, gy=10.0), "thermal on bar 2 (case 1 'load') has a non-zero gradient gy (10), "
     "which bends the bar about its local z"),
    ("grill", lambda m, p, d, lc: lc.bar_uniform(d, wx=5e3),
     "bar_uniform on bar 2 (case 1 'load') has a non-zero wx component (5000), which is inactive under Grill"),
    ("grill", lambda m, p, d, lc: lc.bar_linear(d, wy2=5e3, local=True),
     "bar_linear on bar 2 (case 1 'load') has a non-zero wy2 component (5000) along the bar's local y"),
]


@pytest.mark.parametrize("option, add, text", REFUSED)
def test_inputs_on_an_absent_direction_are_refused_by_name(option, add, text):
    m, pile, deck, lc = frame(option)
    lc.nodal_force(2, fy=-1e4) if option == "plane" else lc.nodal_force(2, fz=-1e4)
    add(m, pile, deck, lc)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert text in str(e.value)
    assert str(e.value).startswith("analysis failed: model error: unsupported feature: ")


@pytest.mark.parametrize("option, add", [
    ("plane", lambda m, p, d, lc: (m.bar_soil(p, kfx=1e6, kfy=1e7), lc.thermal(d, dt=20.0, gy=10.0),
                                   lc.bar_uniform(d, wy=-1e4), lc.bar_uniform(d, wy=-1e3, local=True),
                                   lc.bar_concentrated(d, 0.3, fx=2e3, fy=-5e3))),
    ("grill", lambda m, p, d, lc: (m.bar_soil(d, kfz=1e7, kmx=1e5), lc.thermal(d, dt=20.0, gz=10.0),
                                   lc.bar_uniform(d, wz=-1e4), lc.bar_uniform(d, wx=3e3, wz=-1e3, local=True),
                                   lc.bar_concentrated(d, 0.3, fz=-5e3))),
])
def test_the_same_inputs_on_the_options_own_directions_are_read(option, add):
    # As the spatial model reads them with the directions the option lacks held.
    runs = []
    for held in (False, True):
        m, pile, deck, lc = frame(option, held)
        add(m, pile, deck, lc)
        r = m.solve()
        dofs = ("dx", "dy", "rz") if option == "plane" else ("dz", "rx", "ry")
        runs.append([r.node_disp(n, c) for n in (1, 2, 3) for c in dofs])
    scale = max(abs(x) for x in runs[1])
    assert scale > 0.0
    assert runs[0] == pytest.approx(runs[1], rel=0, abs=1e-10 * scale)


def test_a_grillage_girder_on_a_gradient_is_refused_by_name():
    # A grillage holds its nodes fixed in plan: a girder rising 1 in 20 would prop the deck as an arch.
    m = vx.Model("grill")
    s = m.add_section(sx=0.5, ix=0.01, iy=0.04, iz=0.04)
    mat = m.add_material(E=30e9, nu=0.2)
    n = [m.add_node(5.0 * i, 0, 0.25 * i) for i in range(3)]
    bars = [m.add_bar(n[i], n[i + 1], s, mat) for i in range(2)]
    for b in bars:
        m.bar_soil(b, kfz=1e7)
    m.support(n[0], "dz")
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wz=-1e4, local=True)
    with pytest.raises(ValueError, match=r"bar 1: its ends lie 0\.25 apart in z, out of the grillage's plane: .*"
                                         r"draw the grid in its plane, or use the spatial model$"):
        m.solve()


def test_a_yaml_deck_and_a_stage_are_refused_as_a_script_is(tmp_path):
    deck = tmp_path / "plane.yaml"
    deck.write_text("""option: plane
materials:
  - {id: 1, E: 3.0e10, nu: 0.2}
sections:
  - {id: 1, kind: constant, props: {sx: 0.5, ix: 0.01, iy: 0.04, iz: 0.04}}
nodes:
  - {id: 1, x: 0, y: 0, z: 0}
  - {id: 2, x: 0, y: -4, z: 0}
bars:
  - {id: 1, n1: 2, n2: 1, section: 1, material: 1, soil: [0, 0, 1.0e7, 0]}
supports:
  - {node: 2, fixed: [dx, dy]}
load_cases:
  - id: 1
    loads:
      - {type: nodal_force, node: 1, fx: 1.0e4}
""")
    with pytest.raises(ValueError, match="its Winkler bed has kfz = 10000000 along the bar's local z"):
        vx.solve_yaml(str(deck))

    m, pile, deck_bar, lc = frame("plane")
    pl = vx.PhaseLoads()
    pl.bar_uniform(deck_bar, wz=-1e4)
    tl = vx.Timeline()
    tl.activate([pile, deck_bar], [2, 3])
    tl.charg(pl)
    with pytest.raises(ValueError, match="bar_uniform on bar 2 .* has a non-zero wz component .*inactive under Plane"):
        m.solve_phasage(vx.Concrete("ec2", 30.0), 0.0, tl)


@pytest.mark.parametrize("line, text", [
    ("BARRE 2 UNI FZ -5", "bar_uniform on bar 2 (case 1) has a non-zero wz component (-5), which is inactive under "
                          "Plane"),
    ("TEMP 2 GZ 3", "thermal on bar 2 (case 1) has a non-zero gradient gz (3), which bends the bar about its local y"),
    ("BARRE 2 UNI FY -5", None),
])
def test_a_legacy_deck_is_refused_on_its_run_and_its_conversion(probe, line, text):
    frame = PORTAL_FRAME.replace("NU 0.3", "NU 0.3 TEMP 1E-5")
    deck = frame + f"CHARG 1\n{line}\nFIN\nEXEC CHARG\n"
    if text is None:
        probe.rk5_run(deck, ".", "plane", 128, False)
        run_script(vx.import_rk5(deck))
        return
    for run in (lambda: probe.rk5_run(deck, ".", "plane", 128, False), lambda: vx.import_rk5(deck)):
        with pytest.raises(ValueError) as e:
            run()
        assert text in str(e.value)
