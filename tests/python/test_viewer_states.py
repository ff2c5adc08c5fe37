"""Every state of a staged run, both sides of an envelope and every load case
reach the viewer files and the results store under their own names: read
back with meshio (VTU, XDMF) and json (store), each field equals the Results
query of its state.  Results of another model are refused by name, and a
deck's results can be written through its model (load_yaml)."""
import json
import math

import meshio
import numpy as np
import pytest

import vantelorix as v
from test_phasage_cables import erected, law, stayed_cantilever

DOFS = ("dx", "dy", "dz")
COMPS = ("N", "Ty", "Tz", "Mx", "My", "Mz")
FULL = "dx dy dz rx ry rz"


def cantilever(spacing=7.0, n=4):
    m = v.Model("spatiale")
    mat = m.add_material(3.5e10)
    sec = m.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    nodes = [m.add_node(spacing * i, 0.0, 0.0) for i in range(n)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], FULL)
    return m, nodes, bars


def staged(m, nodes, bars):
    """Segments cast one by one, each weighed at its tip; an etat after each, two sharing one label."""
    tl = v.Timeline()
    for k, b in enumerate(bars):
        tl.activate([b], [nodes[0]] if k == 0 else [])
        pl = v.PhaseLoads()
        pl.nodal_force(nodes[k + 1], fz=-1.0e5 * (k + 1), fy=2.0e4)
        tl.charg(pl)
        tl.etat("segment" if k < 2 else f"segment {k} <tip>")
    return m.solve_phasage(law(), 0.0, tl)


def written(m, r, tmp_path):
    """The three files of one Results, read back as engineers read them."""
    m.write_vtu(r, str(tmp_path / "r.vtu"))
    m.write_xdmf(r, str(tmp_path / "r.xdmf"))
    return (meshio.read(tmp_path / "r.vtu"), meshio.read(tmp_path / "r.xdmf"),
            json.loads(m.results_to_json(r)))


def check_states(m, r, keys, nodes, bars, tmp_path):
    """Each case i under key keys[i] in all three files, equal to the queries of case i."""
    vtu, xdmf, store = written(m, r, tmp_path)
    assert len(store["cases"]) == len(keys)
    for mesh in (vtu, xdmf):
        assert list(mesh.point_data) == [f"disp_{k}" for k in keys]
        names = [f"{c}_{end}_{k}" for k in keys for end in ("origin", "extremity") for c in COMPS]
        assert list(mesh.cell_data) == names
    for i, key in enumerate(keys):
        disp = np.array([[r.node_disp(n, d, i) for d in DOFS] for n in nodes])
        for mesh in (vtu, xdmf):
            np.testing.assert_array_equal(mesh.point_data[f"disp_{key}"], disp)
            for end, xi in (("origin", 0.0), ("extremity", 1.0)):
                for c in COMPS:
                    got = mesh.cell_data[f"{c}_{end}_{key}"][0]
                    np.testing.assert_array_equal(got, [r.bar_force_at(b, c, xi, i) for b in bars])
        case = store["cases"][i]
        assert [row["node"] for row in case["displacements"]] == nodes
        assert [row["values"][:3] for row in case["displacements"]] == disp.tolist()
        assert [row["bar"] for row in case["bar_forces"]] == bars
        for row, b in zip(case["bar_forces"], bars):
            assert row["origin"] == [r.bar_force_at(b, c, 0.0, i) for c in COMPS]
            assert row["extremity"] == [r.bar_force_at(b, c, 1.0, i) for c in COMPS]
    return store


def test_every_state_of_a_staged_run_keeps_its_own_name(tmp_path):
    m, nodes, bars = cantilever()
    p = staged(m, nodes, bars)
    r = p.results()
    labels = p.etat_labels()
    assert labels == ["segment", "segment", "segment 2 <tip>"]
    keys = ["segment", "segment#1", "segment 2 <tip>", "final"]
    store = check_states(m, r, keys, nodes, bars, tmp_path)
    assert [c.get("label") for c in store["cases"]] == labels + ["final"]
    back = v.results_from_json(m.results_to_json(r))
    assert back.case_labels() == labels + ["final"]
    assert back.case_names() == [None] * 4
    # The states differ: a viewer that kept one would lose the others.
    states = [tuple(r.node_disp(n, "dz", i) for n in nodes) for i in range(3)]
    assert len(set(states)) == 3


def test_a_suffixed_key_that_is_an_etat_label_too_hides_no_state(tmp_path):
    """Etats "a", "a#2", "a", "final" and an empty label: the third "a" cannot take "a#2", already the second's."""
    m, nodes, bars = cantilever()
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    for k, label in enumerate(["a", "a#2", "a", "final", ""]):
        pl = v.PhaseLoads()
        pl.nodal_force(nodes[-1], fz=-1.0e4 * (k + 1), fy=1.0e3 * k)
        tl.charg(pl)
        tl.etat(label)
    r = m.solve_phasage(law(), 0.0, tl).results()
    check_states(m, r, ["a", "a#2", "a#2#2", "final", "state4", "final#5"], nodes, bars, tmp_path)


@pytest.mark.parametrize("route", ["results", "envelope"])
def test_a_stayed_cantilever_erection_with_cables(tmp_path, route):
    m, d, bars, top, cable = stayed_cantilever()
    tl = v.Timeline()
    tl.activate(bars, [d[0], top])
    tl.etat("cast")
    pl = v.PhaseLoads()
    pl.nodal_force(d[2], fz=-1.0e5)
    tl.charg(pl)
    tl.etat("loaded")
    tl.activate_cables([cable])
    tl.etat("stayed")
    p, _ = m.solve_phasage_cables(law(), 0.0, tl)
    nodes = [d[0], d[1], d[2], top]
    if route == "results":
        r, keys = p.results(), ["cast", "loaded", "stayed", "final"]
    else:
        r, keys = p.envelope(), ["min", "max"]
    store = check_states(m, r, keys, nodes, bars, tmp_path)
    assert [c["label"] for c in store["cases"]] == keys


def test_both_sides_of_an_envelope_and_every_load_case(tmp_path):
    m, nodes, bars = cantilever()
    m.load_case("dead").nodal_force(nodes[-1], fz=-2.0e5)
    m.load_case().nodal_force(nodes[-1], fz=1.0e5, fy=3.0e4)
    r = m.solve()
    store = check_states(m, r, ["case1", "case2"], nodes, bars, tmp_path)
    assert [c.get("name") for c in store["cases"]] == ["dead", None]
    assert "label" not in store["cases"][0]
    env = r.envelope([[(0, 1.0)], [(1, 1.0)], [(0, 1.0), (1, 1.0)]])
    store = check_states(m, env, ["min", "max"], nodes, bars, tmp_path)
    assert [c["label"] for c in store["cases"]] == ["min", "max"]
    lo, hi = env.node_disp(nodes[-1], "dz", 0), env.node_disp(nodes[-1], "dz", 1)
    assert lo == min(r.node_disp(nodes[-1], "dz", c) for c in (0, 1)) < 0 < hi
    # A combination is one state with no load case: named by its position.
    comb = r.combine([(0, 1.35), (1, 1.5)])
    check_states(m, comb, ["state0"], nodes, bars, tmp_path)


def test_a_store_written_before_names_reads_and_old_readers_skip_them():
    m, nodes, bars = cantilever()
    m.load_case("dead").nodal_force(nodes[-1], fz=-2.0e5)
    text = m.results_to_json(m.solve())
    doc = json.loads(text)
    assert doc["schema_version"] == 1 and doc["cases"][0]["name"] == "dead"
    del doc["cases"][0]["name"]
    old = v.results_from_json(json.dumps(doc))
    assert old.case_names() == [None] and old.case_labels() == [None]
    assert v.results_from_json(text).to_json() == text


@pytest.mark.parametrize("writer", ["results_to_json", "vtu_string", "write_vtu", "write_xdmf"])
def test_results_of_another_model_are_refused_by_name(tmp_path, writer):
    m7, nodes, bars = cantilever(7.0)
    m5, _, _ = cantilever(5.0)                    # the same ids, nodes 5 m apart
    staged_results = staged(m7, nodes, bars).results()
    for r in (staged_results, staged(m7, nodes, bars).envelope()):
        args = (r, str(tmp_path / "x")) if writer.startswith("write") else (r,)
        with pytest.raises(ValueError, match=f"^{writer}: the results do not belong to this model"):
            getattr(m5, writer)(*args)
        getattr(m7, writer)(*args)
    # The same model drawn again, with a signed zero where the first had 0.0, is the same mesh: not refused.
    again = v.Model("spatiale")
    mat = again.add_material(3.5e10)
    sec = again.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    drawn = [again.add_node(7.0 * i, -0.0, 0.0 * -1.0) for i in range(4)]
    for a, b in zip(drawn, drawn[1:]):
        again.add_bar(a, b, sec, mat)
    args = (staged_results, str(tmp_path / "x")) if writer.startswith("write") else (staged_results,)
    getattr(again, writer)(*args)


def loaded_cantilever(spacing, route):
    """A cantilever whose tip is pushed along and across, solved by a route that keeps the model's geometry."""
    m, nodes, _ = cantilever(spacing)
    if route == "uplift":
        m.unilateral_support(nodes[-1], "dz")
    m.load_case().nodal_force(nodes[-1], fx=-1.0e5, fz=-1.0e4)
    return m, {"second_order": lambda: m.solve_second_order(0).results(), "uplift": m.solve_uplift}[route]()


def stayed(top, monkeypatch):
    import test_phasage_cables as cables
    monkeypatch.setattr(cables, "TOP", top)
    m = stayed_cantilever(load_case=True)[0]
    return m, m.solve_cable_static().results()


@pytest.mark.parametrize("route", ["second_order", "uplift", "cable_static"])
def test_results_of_nonlinear_routes_are_refused_by_another_models_writers(tmp_path, monkeypatch, route):
    """Same ids, other coordinates: the nonlinear routes name their model as Model.solve does."""
    if route == "cable_static":
        (m, r), (other, _) = stayed((10.0, 0.0, 8.0), monkeypatch), stayed((10.0, 0.0, 9.0), monkeypatch)
    else:
        (m, r), (other, _) = loaded_cantilever(7.0, route), loaded_cantilever(5.0, route)
    for writer in ("results_to_json", "vtu_string", "write_vtu", "write_xdmf"):
        args = (r, str(tmp_path / "x")) if writer.startswith("write") else (r,)
        with pytest.raises(ValueError, match=f"^{writer}: the results do not belong to this model"):
            getattr(other, writer)(*args)
        getattr(m, writer)(*args)


DECK = """\
option: spatiale
materials:
  - {id: 1, E: 3.5e10, nu: 0.2, rho: 2500.0}
sections:
  - {id: 1, kind: constant, props: {sx: 0.8, ix: 0.05, iy: 0.06, iz: 0.9}}
nodes:
  - {id: 1, x: 0, y: 0, z: 0}
  - {id: 2, x: 12.0, y: 0, z: 0}
  - {id: 3, x: 24.0, y: 0, z: 0}
bars:
  - {id: 1, n1: 1, n2: 2, section: 1, material: 1}
  - {id: 2, n1: 2, n2: 3, section: 1, material: 1}
supports:
  - {node: 1, fixed: [dx, dy, dz, rx, ry, rz]}
load_cases:
  - id: 4
    name: weight
    loads:
      - {type: self_weight}
  - id: 9
    loads:
      - {type: nodal_force, node: 3, fz: -1.0e5}
"""


def test_a_decks_results_are_written_through_its_model(tmp_path):
    path = tmp_path / "deck.yaml"
    path.write_text(DECK)
    m = v.load_yaml(str(path))
    r = m.solve()
    solved = v.solve_yaml(str(path))
    assert [solved.node_disp(3, d, c) for d in DOFS for c in (0, 1)] == \
        [r.node_disp(3, d, c) for d in DOFS for c in (0, 1)]
    store = check_states(m, solved, ["case4", "case9"], [1, 2, 3], [1, 2], tmp_path)
    assert [c.get("name") for c in store["cases"]] == ["weight", None]
    # Ids of new records follow the deck's.
    assert m.add_node(0.0, 1.0, 0.0) == 4 and m.load_case().id == 10
    # The deck's self weight without components weighs as self_weight() does: gz = -9.81.
    assert math.isclose(solved.reaction(1, "dz", 0), 0.8 * 24.0 * 2500.0 * 9.81, rel_tol=1e-12)
    ref = v.Model("spatiale")
    mat = ref.add_material(E=3.5e10, nu=0.2, rho=2500.0)
    sec = ref.add_section(sx=0.8, ix=0.05, iy=0.06, iz=0.9)
    n = [ref.add_node(12.0 * i, 0.0, 0.0) for i in range(3)]
    for a, b in zip(n, n[1:]):
        ref.add_bar(a, b, sec, mat)
    ref.support(n[0], FULL)
    ref.load_case().self_weight()
    assert ref.solve().reaction(n[0], "dz") == solved.reaction(1, "dz", 0)
