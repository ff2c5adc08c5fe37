"""Results.table and Results.contrg_table: builder choice, bar-end words,
failure texts, LISTER selections, closed-form values of a cantilever, and the
ResuTable class."""
import math

import pytest

import vantelorix as v

L, EA, P, Q = 4.0, 2.1e11 * 0.01, 1000.0, -500.0
E, SX, IY, IZ = 2.1e11, 0.01, 2e-5, 3e-5


def cantilever():
    """Bar 1 along x from node 1 (clamped) to node 2, bar 2 from node 2 to
    node 3 along y; an axial pull P and a vertical load Q at node 2 in case
    0, nothing in case 1."""
    m = v.Model()
    n1, n2, n3 = m.add_node(0, 0, 0), m.add_node(L, 0, 0), m.add_node(L, 3, 0)
    s = m.add_section(sx=SX, ix=1e-5, iy=IY, iz=IZ)
    mat = m.add_material(E)
    m.add_bar(n1, n2, s, mat)
    m.add_bar(n2, n3, s, mat)
    m.support(n1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(n2, fx=P, fz=Q)
    m.load_case()
    return m.solve()


@pytest.fixture(scope="module")
def res():
    return cantilever()


def test_closed_form_values(res):
    d = res.table("depla").rows()
    assert [e for e, _ in d] == ["node 1", "node 2", "node 3"]
    assert d[1][1][0] == pytest.approx(P * L / EA, rel=1e-9)
    assert d[1][1][2] == pytest.approx(Q * L**3 / (3 * E * IY), rel=1e-9)
    # Tension-positive N at both ends of the pulled bar; My at the clamp.
    for end in ("origin", "extremity"):
        row = res.table("contr", end=end).rows()[0]
        assert row[0] == "bar 1"
        assert row[1][0] == pytest.approx(P, rel=1e-9)
    assert res.table("contr").rows()[0][1][4] == pytest.approx(-Q * L, rel=1e-9)
    assert abs(res.table("contr", end="e").rows()[0][1][4]) < 1e-6
    # Every node has a PRESS row; only the clamp carries reactions.
    p = res.table("press").rows()
    assert len(p) == 3
    assert p[0][1][0] == pytest.approx(-P, rel=1e-9)
    assert p[0][1][2] == pytest.approx(-Q, rel=1e-9)
    assert all(abs(x) < 1e-6 for _, vals in p[1:] for x in vals)


def test_render_agrees_with_rows(res):
    t = res.table("contr", case=0)
    text = t.render()
    assert text == str(t) == t.render()
    lines = text.split("\n")
    assert lines[0] == "# RESU CONTR (case 0)"
    assert lines[1] == "      entity" + "".join(c.rjust(16) for c in ["N", "Ty", "Tz", "Mx", "My", "Mz"])
    assert len(lines) == 2 + 2 + 1 and lines[-1] == ""
    assert lines[2].startswith("       bar 1") and len(lines[2]) == 12 + 6 * 16
    assert t.keyword() == "CONTR"
    assert t.columns() == ["N", "Ty", "Tz", "Mx", "My", "Mz"]


@pytest.mark.parametrize("family,keyword", [
    ("depla", "DEPLA"), ("DEPLA", "DEPLA"), ("Depla", "DEPLA"), ("press", "PRESS"), ("PrEsS", "PRESS"),
    ("contr", "CONTR"), ("CONTR", "CONTR"),
])
def test_family_words(res, family, keyword):
    t = res.table(family)
    assert t.keyword() == keyword
    assert t.render() == res.table(keyword.lower()).render()


@pytest.mark.parametrize("end,same_as", [
    ("o", "origin"), ("OR", "origin"), ("Origin", "origin"),
    ("e", "extremity"), ("E", "extremity"), ("ex", "extremity"), ("EXTREMITY", "extremity"),
])
def test_end_words(res, end, same_as):
    assert res.table("contr", end=end).rows() == res.table("contr", end=same_as).rows()


def test_lister_selections(res):
    assert res.table("depla", nodes=[3, 1, 3]).rows() == [res.table("depla").rows()[i] for i in (0, 2)]
    assert res.table("press", nodes=[2]).rows() == [res.table("press").rows()[1]]
    assert res.table("contr", bars=[2, 2]).rows() == [res.table("contr").rows()[1]]
    empty = res.table("depla", nodes=[])
    assert empty.rows() == []
    assert empty.render().count("\n") == 2
    # A selection of the other kind is ignored; None counts as absent.
    assert res.table("depla", bars=[99]).rows() == res.table("depla").rows()
    assert res.table("contr", nodes=[99]).rows() == res.table("contr").rows()
    assert res.table("contr", bars=None).rows() == res.table("contr").rows()


@pytest.mark.parametrize("kwargs,message", [
    (dict(family="contrg"),
     "table: unknown RESU family 'contrg' (use 'depla', 'contr', 'press', or contrg_table for fibre stresses)"),
    (dict(family="DEPLACEMENT"),
     "table: unknown RESU family 'deplacement' (use 'depla', 'contr', 'press', or contrg_table for fibre stresses)"),
    (dict(family="depla", end="middle"), "end must be 'origin' or 'extremity' (got 'middle')"),
    (dict(family="press", end="Origin "), "end must be 'origin' or 'extremity' (got 'origin ')"),
    (dict(family="nope", end="x"), "end must be 'origin' or 'extremity' (got 'x')"),
    (dict(family="press", case=5), "RESU: load case 5 out of range (have 2 case(s))"),
    (dict(family="contr", case=2, bars=[99]), "RESU: load case 2 out of range (have 2 case(s))"),
    (dict(family="depla", nodes=[1, 7, 8]), "RESU: unknown node 7"),
    (dict(family="press", nodes=[-4]), "RESU: unknown node -4"),
    (dict(family="contr", bars=[2, 99]), "RESU: unknown bar 99"),
])
def test_table_failures(res, kwargs, message):
    with pytest.raises(ValueError) as e:
        res.table(**kwargs)
    assert str(e.value) == message


@pytest.mark.parametrize("call,exc,arg", [
    (lambda r: r.table(), TypeError, None),
    (lambda r: r.table("depla", nodes="12"), TypeError, "nodes"),
    (lambda r: r.table("depla", case=-1), ValueError, "case"),
    (lambda r: r.contrg_table([("a", 0.0, 0.0)], {1: (1.0, 1.0, 1.0)}, case=-2), ValueError, "case"),
    (lambda r: r.contrg_table([("a", 0.0)], {1: (1.0, 1.0, 1.0)}), ValueError, "fibres"),
    (lambda r: r.contrg_table([("a", 0.0, 0.0)], [(1, (1.0, 1.0, 1.0))]), TypeError, "props_by_bar"),
    (lambda r: r.contrg_table([("a", 0.0, 0.0)], {"1": (1.0, 1.0, 1.0)}), TypeError, "props_by_bar"),
    (lambda r: r.contrg_table([("a", 0.0, 0.0)], {1: (1.0, 1.0)}), ValueError, "props_by_bar"),
])
def test_argument_conversion_failures(res, call, exc, arg):
    with pytest.raises(exc) as e:
        call(res)
    if arg is not None:
        assert f"while processing '{arg}'" in getattr(e.value, "__notes__", [])


def stress(forces, sx, iy, iz, y, z):
    n, my, mz = forces[0], forces[4], forces[5]
    s = n / sx + 0.0 if sx != 0 else 0.0
    if iy != 0:
        s = (my * z) / iy + s
    if iz != 0:
        s = s - (mz * y) / iz
    return s


def test_contrg_bits_and_layout(res):
    fibres = [("top", 0.1, 0.25), ("bot", -0.1, -0.25), ("web", 0, 0)]
    props = {1: (SX, IY, IZ), 2: (0.02, 4e-5, 0.0), 77: (1.0, 1.0, 1.0)}
    for end in ("origin", "extremity"):
        t = res.contrg_table(fibres, props, 0, end)
        assert t.keyword() == "CONTRG"
        assert t.columns() == ["top", "bot", "web"]
        forces = dict(res.table("contr", end=end).rows())
        rows = t.rows()
        assert [e for e, _ in rows] == ["bar 1", "bar 2"]
        for entity, values in rows:
            bar = int(entity.split()[1])
            expect = [stress(forces[entity], *props[bar], y, z) for _, y, z in fibres]
            assert values == expect  # bit for bit
    # Pure tension: N/Sx at both ends.
    axial = {1: (SX, 0.0, 0.0), 2: (SX, 0.0, 0.0)}
    for end in ("o", "e"):
        assert res.contrg_table([("c", 0.0, 0.0)], axial, end=end).rows()[0][1][0] == pytest.approx(P / SX)


def test_contrg_failures_and_edges(res):
    with pytest.raises(ValueError) as e:
        res.contrg_table([("a", 0.0, 0.0)], {1: (1.0, 1.0, 1.0)})
    assert str(e.value) == "RESU: unknown bar 2"
    with pytest.raises(ValueError) as e:
        res.contrg_table([], {})
    assert str(e.value) == "RESU: unknown bar 1"
    with pytest.raises(ValueError) as e:
        res.contrg_table([], {}, case=2)
    assert str(e.value) == "RESU: load case 2 out of range (have 2 case(s))"
    with pytest.raises(ValueError) as e:
        res.contrg_table([], {}, case=9, end="x")
    assert str(e.value) == "end must be 'origin' or 'extremity' (got 'x')"
    zero = {1: (0.0, 0.0, 0.0), 2: (0.0, 0.0, 0.0)}
    vals = res.contrg_table([("a", 1.0, 1.0)], zero).rows()
    assert all(x == 0.0 and math.copysign(1.0, x) == 1.0 for _, r in vals for x in r)
    t = res.contrg_table([], {1: (1, 1, 1), 2: (1, 1, 1)})
    assert t.render() == "# RESU CONTRG (case 0)\n      entity\n       bar 1\n       bar 2\n"
    assert t.rows() == [("bar 1", []), ("bar 2", [])]


def test_resu_table_class(res):
    with pytest.raises(TypeError) as e:
        v.ResuTable()
    assert "builtins.ResuTable" in str(e.value)
    t = res.table("depla")
    with pytest.raises(AttributeError):
        t.extra = 1
    cols = t.columns()
    cols.append("x")
    assert t.columns() == ["dx", "dy", "dz", "rx", "ry", "rz"]
    assert v.ResuTable.render.__text_signature__ == "($self)"
    assert v.Results.table.__text_signature__ == '($self, family, case=0, end="origin", nodes=None, bars=None)'
    names = v.__all__
    assert names.index("ResuTable") == names.index("Results") + 1 == names.index("Report") - 1
