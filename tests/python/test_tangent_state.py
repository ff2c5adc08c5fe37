"""Saved tangents from Python: the model fingerprint against an FNV-1a computed
here over the printed forms, Model.tangent_of_case and the TangentState it
returns, and the refusals (index, results of another model, conversions)."""
import pytest

import vantelorix as v
import test_model_records as records

PARTS = ("option", "nodes", "bars", "sections", "materials", "supports", "cable_elements")


def fnv1a64(data, h=0xCBF29CE484222325):
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def expected_fingerprint(parts):
    return fnv1a64(b"".join(parts[p].encode("utf-8") + b"\x1f" for p in PARTS))


def test_fnv1a_reference_vectors():
    assert fnv1a64(b"") == 0xCBF29CE484222325
    assert fnv1a64(b"a") == 0xAF63DC4C8601EC8C


def test_fingerprint_hashes_the_printed_structure():
    m = records.build()
    fp = m.model_fingerprint()
    assert fp == expected_fingerprint(records.expected())
    # Loads, load cases and warping sections are not part of the structure.
    m.load_case("more").nodal_force(1, fz=5.0)
    m.add_warping_section(2, 1e-6)
    assert m.model_fingerprint() == fp
    m.add_node(0.0, 0.0, 1.0)
    assert m.model_fingerprint() != fp


def test_fingerprint_of_an_empty_model():
    # Every part is hashed, the empty lists and the last separator included.
    parts = {p: "[]" for p in PARTS}
    parts["option"] = "Plane"
    assert v.Model("plane").model_fingerprint() == expected_fingerprint(parts)


def portal(x_shift=0.0, first_id_offset=0):
    """Three nodes, two bars: node 1 clamped, node 3 pinned; one load case."""
    m = v.Model()
    mat = m.add_material(2.1e11)
    sec = m.add_section(sx=1e-2, ix=2e-5, iy=1e-5, iz=3e-5)
    for _ in range(first_id_offset):
        m.add_node(100.0, 100.0, 100.0)
    a, b, c = m.add_node(x_shift, 0, 0), m.add_node(x_shift, 0, 3), m.add_node(x_shift + 4, 0, 3)
    if first_id_offset:
        for k in range(1, first_id_offset + 1):
            m.support(k, "dx dy dz rx ry rz")
    m.add_bar(a, b, sec, mat)
    m.add_bar(b, c, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(c, "dx dy dz")
    m.load_case("live").nodal_force(b, fx=1e4, fz=-2e4)
    return m


def test_tangent_of_case_on_solved_results():
    m = portal()
    r = m.solve()
    t = m.tangent_of_case(r, 0)
    assert type(t) is v.TangentState
    assert t.source == "static_case:1"
    assert t.converged is True
    assert t.regularized is False
    assert t.active_bars is None
    assert t.active_supports is None
    assert t.section_overrides == []
    assert t.n_free == 3 * 6 - 6 - 3
    # The tangent keeps no tie to the model it was made on.
    m.add_node(9, 9, 9)
    assert t.n_free == 9 and t.source == "static_case:1"


def test_source_names_the_case_id_not_the_index():
    m = portal()
    m.load_case()
    m.load_case("third").nodal_force(2, fy=1.0)
    r = m.solve()
    assert m.tangent_of_case(r, 2).source == "static_case:3"


def test_tangent_state_cannot_be_created():
    with pytest.raises(TypeError) as e:
        v.TangentState()
    assert str(e.value) == "cannot create 'builtins.TangentState' instances"


def test_case_index_out_of_range():
    m = portal()
    r = m.solve()
    with pytest.raises(ValueError) as e:
        m.tangent_of_case(r, 1)
    assert str(e.value) == (
        "tangent snapshot failed: assembly error: unsupported: tangent: case index 1 out of range (1 cases)")


def with_braced_corner():
    """The same nodes with a third bar: one more bar record per case."""
    m = portal()
    m.add_bar(1, 3, 1, 1)
    return m


@pytest.mark.parametrize("other", [
    lambda: portal(first_id_offset=1),  # the same two bars, node ids shifted by a fixed dummy node
    with_braced_corner,
])
def test_results_of_another_model_are_refused(other):
    m = portal()
    r = other().solve()
    with pytest.raises(ValueError) as e:
        m.tangent_of_case(r, 0)
    assert str(e.value) == ("tangent snapshot failed: assembly error: unsupported: tangent: the results do not belong "
                            "to this model (node or bar ids differ)")
    # Results of the same structure under other loads are this model's.
    reloaded = portal()
    reloaded.load_case("wind").nodal_force(2, fy=3e3)
    assert m.tangent_of_case(reloaded.solve(), 1).source == "static_case:2"


def test_argument_conversions():
    m = portal()
    r = m.solve()
    with pytest.raises(TypeError) as e:
        m.tangent_of_case(m, 0)
    assert getattr(e.value, "__notes__", []) == ["while processing 'results'"]
    with pytest.raises(ValueError) as e:
        m.tangent_of_case(r, -1)
    assert str(e.value) == "a case index must be >= 0 (got -1)"
    assert getattr(e.value, "__notes__", []) == ["while processing 'case'"]
    with pytest.raises(TypeError) as e:
        m.tangent_of_case(r, None)
    assert getattr(e.value, "__notes__", []) == ["while processing 'case'"]
