"""The results store from Python: Model.results_to_json samples a Results
object exactly, StoredResults answers displacement queries, texts and files
round-trip, and the failures carry their exact texts."""
import json
import math
import os
import random

import pytest

import vantelorix as vx
import members

DOFS = ["dx", "dy", "dz", "rx", "ry", "rz"]
COMPS = ["N", "Ty", "Tz", "Mx", "My", "Mz"]


def random_frame(rng):
    """A spatial frame of 3-7 nodes in a chain plus a brace, clamped at node
    1 and pinned at the last, with 1-3 load cases of nodal and span loads."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=2.1e11, nu=0.3, rho=7850.0)
    sec = m.add_section(sx=1e-2, ix=3e-4, iy=1e-4, iz=2e-4)
    nodes = [m.add_node(rng.uniform(-5, 5), rng.uniform(-5, 5), rng.uniform(0, 8)) for _ in range(rng.randint(3, 7))]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    bars.append(m.add_bar(nodes[0], nodes[-1], sec, mat))
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], "dx dy dz")
    n_cases = rng.randint(1, 3)
    for c in range(n_cases):
        lc = m.load_case(f"c{c}")
        lc.nodal_force(rng.choice(nodes[1:-1]), fx=rng.uniform(-1e4, 1e4), fz=rng.uniform(-1e4, 1e4))
        lc.bar_uniform(rng.choice(bars), wy=rng.uniform(-2e3, 2e3))
    return m, nodes, bars, n_cases


@pytest.mark.parametrize("seed", range(6))
def test_store_samples_the_results_exactly(seed):
    rng = random.Random(seed)
    m, nodes, bars, n_cases = random_frame(rng)
    r = m.solve()
    text = m.results_to_json(r)
    doc = json.loads(text)
    assert doc["schema_version"] == vx.RESULTS_SCHEMA_VERSION
    assert doc["provenance"] == {"generator": "vantelorix", "note": ""}
    assert doc["sign_convention"] == vx.BAR_FORCE_SIGN_CONVENTION
    assert len(doc["cases"]) == n_cases
    s = vx.results_from_json(text)
    assert s.case_ids() == [c["case_id"] for c in doc["cases"]]
    for i, case in enumerate(doc["cases"]):
        assert [d["node"] for d in case["displacements"]] == nodes
        assert [d["node"] for d in case["reactions"]] == nodes
        assert [b["bar"] for b in case["bar_forces"]] == bars
        for d, q in zip(case["displacements"], case["reactions"]):
            assert d["values"] == [r.node_disp(d["node"], dof, i) for dof in DOFS]
            assert q["values"] == [r.reaction(q["node"], dof, i) for dof in DOFS]
            for dof, v in zip(DOFS, d["values"]):
                assert s.node_disp(case["case_id"], d["node"], dof) == v
        for b in case["bar_forces"]:
            assert b["origin"] == [r.bar_force_at(b["bar"], c, 0.0, i) for c in COMPS]
            assert b["extremity"] == [r.bar_force_at(b["bar"], c, 1.0, i) for c in COMPS]
    assert s.to_json() == text
    assert s.schema_version == 1


def cantilever():
    m, (a, b), (bar,), _, _ = members.cantilever(4.0, 1, dict(E=2.1e11, nu=0.3, rho=7850.0),
                                                 dict(sx=1e-2, ix=3e-4, iy=1e-4, iz=2e-4))
    m.load_case("tip").nodal_force(b, fz=-1000.0)
    return m, a, b, bar


def test_provenance_queries_and_their_failures():
    m, a, b, bar = cantilever()
    r = m.solve()
    text = m.results_to_json(r, note="line 1\nline \"2\"", generator="me")
    assert json.loads(text)["provenance"] == {"generator": "me", "note": "line 1\nline \"2\""}
    s = vx.results_from_json(text=text)
    (cid,) = s.case_ids()
    assert s.node_disp(cid, b, "DZ") == s.node_disp(case_id=cid, node=b, dof="dz") == r.node_disp(b, "dz")
    with pytest.raises(ValueError, match=r"^unknown DOF 'uz'$"):
        s.node_disp(99, b, "UZ")  # the DOF is checked before the lookup
    with pytest.raises(ValueError, match=r"^no stored result for node 2 case 99$"):
        s.node_disp(99, 2, "dz")
    with pytest.raises(ValueError, match=rf"^no stored result for node 77 case {cid}$"):
        s.node_disp(cid, 77, "dz")
    with pytest.raises(TypeError, match="while processing 'generator'"):
        m.results_to_json(r, generator=None)
    with pytest.raises(TypeError, match="while processing 'results'"):
        m.results_to_json(s)
    with pytest.raises(TypeError):
        vx.StoredResults()


def test_files_round_trip_and_fail_with_os_errors(tmp_path):
    m, a, b, bar = cantilever()
    text = m.results_to_json(m.solve())
    path = tmp_path / "r.json"
    vx.results_from_json(text).write(str(path))
    assert path.read_bytes() == text.encode()
    assert vx.read_results(path=str(path)).to_json() == text

    missing = "read error: No such file or directory (os error 2)"
    with pytest.raises(ValueError) as e:
        vx.read_results(str(tmp_path / "none.json"))
    assert str(e.value) == missing
    with pytest.raises(ValueError) as e:
        vx.results_from_json(text).write(str(tmp_path / "no_dir" / "r.json"))
    assert str(e.value) == missing.replace("read", "write")
    with pytest.raises(ValueError) as e:
        vx.read_results(str(tmp_path))
    assert str(e.value) == "read error: Is a directory (os error 21)"
    (tmp_path / "v2.json").write_text(text.replace('"schema_version": 1', '"schema_version": 2'))
    with pytest.raises(ValueError) as e:
        vx.read_results(str(tmp_path / "v2.json"))
    assert str(e.value) == "model error: results schema version 2 is newer than supported 1"
    with pytest.raises(TypeError, match="while processing 'path'"):
        vx.read_results(path)


def test_a_non_finite_result_never_reaches_the_store():
    m, a, b, bar = cantilever()
    r = m.solve()
    # Finite factors whose products overflow: the combination is refused by name before anything could
    # write it (the store refuses such a value all the same: its own suite checks that).
    once = r.combine([(0, 1e300)])
    with pytest.raises(ValueError, match=f"^combine: the combination overflows at the displacement dz of node {b} "
                                         "\\(-inf\\)"):
        once.combine([(0, 1e300)])
    assert "NaN" not in m.results_to_json(once) and "Infinity" not in m.results_to_json(once)


def test_random_doubles_survive_the_store_text_exactly():
    """10^5 finite doubles drawn over bit patterns, written by Python, read,
    re-written by the store and read back by json.loads: bit-identical."""
    import struct

    rng = random.Random(49)

    def draw():
        while True:
            v = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
            if math.isfinite(v):
                return v

    nodes = [{"node": k, "values": [draw() for _ in range(6)]} for k in range(8334)]
    nodes[0]["values"][:4] = [-0.0, 1e-6, 1e16, 5e-324]
    doc = {"schema_version": 1, "provenance": {"generator": "g", "note": ""}, "sign_convention": "s",
           "cases": [{"case_id": 1, "displacements": nodes, "reactions": nodes, "bar_forces": []}]}
    text = vx.results_from_json(json.dumps(doc)).to_json()
    back = json.loads(text)
    bits = lambda v: struct.pack("<d", float(v))
    for got, want in zip(back["cases"][0]["displacements"], nodes):
        assert [bits(v) for v in got["values"]] == [bits(v) for v in want["values"]]
    assert back == doc
    assert "            -0.0,\n            1e-6,\n            1e+16,\n            5e-324,\n" in text
    assert vx.results_from_json(text).to_json() == text


def test_a_row_repeated_in_a_case_is_refused_by_name(tmp_path):
    """Of two rows for one node a query could only ever read the first, and nothing tells which is right: the
    store is refused naming the case, the node (or bar) and the list, from a text and from a file alike.  A
    number list of the wrong length says its length."""
    m, a, b, bar = cantilever()
    doc = json.loads(m.results_to_json(m.solve()))
    (case,) = doc["cases"]
    cid = case["case_id"]
    row = lambda d: [dict(r, values=[v + 1.0 for v in r["values"]]) for r in d]
    spoiled = {
        "displacements": lambda c: c["displacements"].extend(row(c["displacements"][1:])),
        "reactions": lambda c: c["reactions"].insert(0, row(c["reactions"])[1]),
        "bar_forces": lambda c: c["bar_forces"].append(dict(c["bar_forces"][0])),
    }
    for key, spoil in spoiled.items():
        bad = json.loads(json.dumps(doc))
        spoil(bad["cases"][0])
        which = f"bar {bar}" if key == "bar_forces" else f"node {b}"
        expected = f"model error: case {cid} lists {which} twice in `{key}`"
        path = tmp_path / f"{key}.json"
        path.write_text(json.dumps(bad, indent=2))
        for read in (lambda: vx.results_from_json(json.dumps(bad)), lambda: vx.read_results(str(path))):
            with pytest.raises(ValueError) as e:
                read()
            assert str(e.value) == expected
    seven = json.dumps(doc, indent=2).replace("]", ", 0.5]", 1)  # the first values list
    with pytest.raises(ValueError, match=r"^JSON error: invalid length 7, expected an array of length 6 at line "):
        vx.results_from_json(seven)


def test_cases_sharing_an_id_read_back_and_a_query_of_that_id_is_refused():
    """An envelope stores its minimum and its maximum under one case id: the store reads back whole, and a query
    by that id is refused rather than answered with the minimum for both."""
    m, a, b, bar = cantilever()
    m.load_case("up").nodal_force(b, fz=2500.0)
    r = m.solve()
    env = r.envelope([[(0, 1.0)], [(1, 1.0)]])
    text = m.results_to_json(env)
    s = vx.results_from_json(text)
    ids = s.case_ids()
    assert len(ids) == 2 and ids[0] == ids[1] and s.to_json() == text
    cases = json.loads(text)["cases"]
    lo, hi = (next(d["values"][2] for d in c["displacements"] if d["node"] == b) for c in cases)
    assert (lo, hi) == (env.node_disp(b, "dz", 0), env.node_disp(b, "dz", 1)) and lo < 0.0 < hi
    with pytest.raises(ValueError) as e:
        s.node_disp(ids[0], b, "dz")
    assert str(e.value) == (f"case id {ids[0]} is held by 2 stored cases: node_disp cannot tell which one is meant "
                            "(to_json() holds them all)")
    with pytest.raises(ValueError, match=r"^unknown DOF 'uz'$"):
        s.node_disp(ids[0], b, "uz")  # the DOF is still checked first
    single = vx.results_from_json(m.results_to_json(r))
    assert [single.node_disp(c, b, "dz") for c in single.case_ids()] == [r.node_disp(b, "dz", k) for k in (0, 1)]
