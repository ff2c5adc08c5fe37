"""Visual files: the VTU, XDMF and VTP documents parse as XML and carry
exactly the numbers the Results queries give; names are escaped; writing
roads refuse non-finite values and create no file."""
import math
import os
import random
import xml.etree.ElementTree as ET

import pytest

import vantelorix as vx
import members

COMPS = ["N", "Ty", "Tz", "Mx", "My", "Mz"]


def frame(rng):
    m = vx.Model("spatiale")
    mat = m.add_material(E=2.1e11, nu=0.3, rho=7850.0)
    sec = m.add_section(sx=1e-2, ix=3e-4, iy=1e-4, iz=2e-4)
    # A far-off origin: centimetres of a 600 km coordinate must survive.
    coords = [[6.0e5 + rng.uniform(-5, 5) + 0.01, rng.uniform(-5, 5), rng.uniform(0, 8)] for _ in range(5)]
    nodes = [m.add_node(*c) for c in coords]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx ry rz")
    for c in range(2):
        lc = m.load_case(f"c{c}")
        lc.nodal_force(nodes[-1], fy=rng.uniform(-1e4, 1e4), fz=rng.uniform(-1e4, 1e4))
        lc.bar_uniform(bars[1], wz=rng.uniform(-2e3, 2e3))
    return m, nodes, bars, coords


def numbers(text):
    return [float(t) for t in text.split()]


def rows(text, width):
    v = numbers(text)
    return [v[k : k + width] for k in range(0, len(v), width)]


@pytest.mark.parametrize("seed", range(3))
def test_vtu_and_xdmf_carry_the_results_exactly(tmp_path, seed):
    rng = random.Random(seed)
    m, nodes, bars, coords = frame(rng)
    r = m.solve()
    text = m.vtu_string(r)
    m.write_vtu(r, str(tmp_path / "m.vtu"))
    assert (tmp_path / "m.vtu").read_text() == text
    piece = ET.fromstring(text).find("UnstructuredGrid/Piece")
    assert piece.get("NumberOfPoints") == "5" and piece.get("NumberOfCells") == "4"
    points = rows(piece.find("Points/DataArray").text, 3)
    assert points == coords
    cells = {a.get("Name"): numbers(a.text) for a in piece.find("Cells")}
    assert cells == {"connectivity": [0, 1, 1, 2, 2, 3, 3, 4], "offsets": [2, 4, 6, 8], "types": [3] * 4}
    pdata = piece.find("PointData")
    arrays = pdata.findall("DataArray")
    assert pdata.get("Vectors") == arrays[0].get("Name")
    for case, arr in enumerate(arrays):
        assert arr.get("Name") == f"disp_case{case + 1}"
        assert rows(arr.text, 3) == [[r.node_disp(n, d, case) for d in ("dx", "dy", "dz")] for n in nodes]
    cdata = piece.find("CellData")
    assert cdata.get("Scalars") == "N_origin_case1"
    expected = [(f"{comp}_{end}_case{case + 1}", case, comp, xi)
                for case in range(2) for end, xi in (("origin", 0.0), ("extremity", 1.0)) for comp in COMPS]
    assert [arr.get("Name") for arr in cdata.findall("DataArray")] == [e[0] for e in expected]
    for (_, case, comp, xi), arr in zip(expected, cdata.findall("DataArray")):
        assert numbers(arr.text) == [r.bar_force_at(b, comp, xi, case) for b in bars]

    m.write_xdmf(r, str(tmp_path / "m.xdmf"))
    grid = ET.parse(tmp_path / "m.xdmf").getroot().find("Domain/Grid")
    geometry = grid.find("Geometry/DataItem")
    assert (geometry.get("NumberType"), geometry.get("Precision")) == ("Float", "8")
    assert rows(geometry.text, 3) == points
    assert numbers(grid.find("Topology/DataItem").text) == cells["connectivity"]
    attrs = grid.findall("Attribute")
    assert [a.get("Name") for a in attrs] == [a.get("Name") for a in arrays] + [e[0] for e in expected]
    for a, arr in zip(attrs, arrays):
        assert rows(a.find("DataItem").text, 3) == rows(arr.text, 3)
    for a, arr in zip(attrs[len(arrays) :], cdata.findall("DataArray")):
        assert numbers(a.find("DataItem").text) == numbers(arr.text)


def test_mesh_writers_refuse_non_finite_values_and_create_no_file(tmp_path):
    m, nodes, bars, coords = frame(random.Random(9))
    r = m.solve()
    # Finite factors whose products overflow: refused at the combination, before any writer (whose own
    # refusal of a non-finite value its suite checks) could see it.
    with pytest.raises(ValueError, match="^combine: the combination overflows at "):
        r.combine([(0, 1e308)]).combine([(0, 1e308)])
    with pytest.raises(ValueError) as e:
        m.write_vtu(r, str(tmp_path / "none" / "a.vtu"))
    assert str(e.value) == "write error: No such file or directory (os error 2)"
    with pytest.raises(TypeError, match="while processing 'path'"):
        m.write_xdmf(r, tmp_path / "a.xdmf")


WRITERS = {
    "write_vtu": lambda m, r, p: m.write_vtu(r, str(p / "a.vtu")),
    "vtu_string": lambda m, r, p: m.vtu_string(r),
    "write_xdmf": lambda m, r, p: m.write_xdmf(r, str(p / "a.xdmf")),
    "results_to_json": lambda m, r, p: m.results_to_json(r),
}


def twin(shift=0.0, extra_nodes=0):
    """The frame of seed 9 again, its nodes moved by `shift` along Y, with
    `extra_nodes` free nodes appended after the bars."""
    rng = random.Random(9)
    m, nodes, bars, coords = frame(rng)
    if shift:
        m = vx.Model("spatiale")
        mat = m.add_material(E=2.1e11, nu=0.3, rho=7850.0)
        sec = m.add_section(sx=1e-2, ix=3e-4, iy=1e-4, iz=2e-4)
        moved = [m.add_node(x, y + shift, z) for x, y, z in coords]
        for a, b in zip(moved, moved[1:]):
            m.add_bar(a, b, sec, mat)
        m.support(moved[0], "dx dy dz rx ry rz")
    for k in range(extra_nodes):
        m.add_node(0.0, 0.0, 100.0 + k)
    return m


@pytest.mark.parametrize("writer", WRITERS)
@pytest.mark.parametrize("other, why", [
    (lambda: twin(extra_nodes=15), "node or bar ids differ"),  # 20 nodes, the results hold 5
    (lambda: cantilever_of_3(), "node or bar ids differ"),
    (lambda: twin(shift=2.5), "node coordinates or bar ends differ"),  # same ids, other geometry
], ids=["more nodes", "fewer nodes", "same ids moved"])
def test_writers_refuse_the_results_of_another_model(tmp_path, writer, other, why):
    m, nodes, bars, coords = frame(random.Random(9))
    r = m.solve()
    combined = r.combine([(0, 1.0), (1, 0.5)])
    elsewhere = other()
    for results in (r, combined):
        with pytest.raises(ValueError) as e:
            WRITERS[writer](elsewhere, results, tmp_path)
        assert str(e.value).startswith(f"{writer}: the results do not belong to this model (")
        assert why in str(e.value)
        assert list(tmp_path.iterdir()) == []
    # Their own model writes them, and so does a model rebuilt alike (the same records).
    WRITERS[writer](m, combined, tmp_path)
    WRITERS[writer](twin(), r, tmp_path)


def cantilever_of_3():
    return members.cantilever(6.0, 2, dict(E=2.1e11, nu=0.3), dict(sx=1e-2, ix=3e-4, iy=1e-4, iz=2e-4)).model


def test_vtp_points_fields_and_names(tmp_path):
    pts = [(0, 0, 0), (0.1, -0.2, 0), (1e21, 2, 0), (0.30000000000000004, 1e-7, 0)]
    names = ['a"b', "T<1>", "x&y", "line\nbreak", "tab\there"]
    fields = [vx.PointScalar(n, [k * 1.5 - 2, 2, math.pi, -0.0]) for k, n in enumerate(names)]
    assert repr(vx.PointScalar("temp", [1.0] * 12)) == 'PointScalar(name="temp", n=12)'
    assert repr(vx.PointScalar('q"\n', [])) == 'PointScalar(name="q\\"\\n", n=0)'
    text = vx.vtp_string(pts, fields)
    vx.write_vtp(str(tmp_path / "s.vtp"), points=pts, scalars=fields)
    assert (tmp_path / "s.vtp").read_text() == text
    piece = ET.fromstring(text).find("PolyData/Piece")
    assert piece.get("NumberOfPoints") == piece.get("NumberOfVerts") == "4"
    assert rows(piece.find("Points/DataArray").text, 3) == [list(map(float, p)) for p in pts]
    verts = {a.get("Name"): numbers(a.text) for a in piece.find("Verts")}
    assert verts == {"connectivity": [0, 1, 2, 3], "offsets": [1, 2, 3, 4]}
    data = piece.find("PointData")
    assert data.get("Scalars") == 'a"b'
    arrays = data.findall("DataArray")
    assert [a.get("Name") for a in arrays] == names
    for f, a in zip(fields, arrays):
        assert numbers(a.text) == f.values
    empty = ET.fromstring(vx.vtp_string([], [])).find("PolyData/Piece")
    assert empty.find("PointData") is None and empty.get("NumberOfPoints") == "0"


@pytest.mark.parametrize(
    "points, fields, message",
    [
        ([(0, 0, 0), (1, math.nan, 0)], [("T", [math.nan])], "point 1 has a non-finite coordinate [1.0, NaN, 0.0]"),
        ([(0, 0, 0)] * 4, [("T", [1, 2, math.nan])], "scalar field 'T' has 3 values but there are 4 points"),
        ([(0, 0, 0)] * 2, [("T", [1, math.inf]), ("U", [1])], "scalar field 'T' has a non-finite value"),
        ([(0, 0, 0)] * 2, [("ok", [1, 2]), ("a\x01b", [1])], 'scalar field name "a\\u{1}b" cannot be written to XML'),
    ],
)
def test_write_vtp_refusals(tmp_path, points, fields, message):
    path = tmp_path / "s.vtp"
    with pytest.raises(ValueError) as e:
        vx.write_vtp(str(path), points, [vx.PointScalar(n, v) for n, v in fields])
    assert str(e.value) == "model error: " + message
    assert not path.exists()


def test_vtp_argument_conversion():
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`") as e:
        vx.vtp_string("abc", [])
    assert "while processing 'points'" in "".join(getattr(e.value, "__notes__", []))
    with pytest.raises(ValueError, match=r"expected a sequence of length 3 \(got 2\)"):
        vx.vtp_string([(1, 2)], [])
    with pytest.raises(TypeError):
        vx.vtp_string([], [1.0])
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        vx.PointScalar("T", "123")
    assert vx.vtp_string([(2, 0, 0)], [vx.PointScalar("i", [2])]).count("          2 0 0\n") == 1
