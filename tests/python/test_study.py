"""Study-section declarations, CONTRG weights and generalized stresses."""
import math

import pytest

import vantelorix as v

A = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0]
B = [0.5, -1.0, 0.0, 2.0, 10.0, -3.0, 1.5]
C = [-2.0, 4.0, 1.0, 0.0, 1.0, 1.0, 0.25]


def notes(exc_info):
    return getattr(exc_info.value, "__notes__", [])


@pytest.mark.parametrize("make, length, want", [
    (lambda: v.SectionAbscissa.rel([1.0, 0.0, 0.5]), 10.0, [(0.0, 0.0), (5.0, 0.5), (10.0, 1.0)]),
    (lambda: v.SectionAbscissa.rel([-0.2, 0.5, 0.5, 3]), 2.0, [(0.0, 0.0), (1.0, 0.5), (1.0, 0.5), (2.0, 1.0)]),
    (lambda: v.SectionAbscissa.abs([2.5, 7.0]), 5.0, [(2.5, 0.5), (5.0, 1.0)]),
    (lambda: v.SectionAbscissa.abs([2.5, 7.0]), 0.0, [(0.0, 0.0), (0.0, 0.0)]),
    (lambda: v.SectionAbscissa.divisions(0), 4.0, [(0.0, 0.0), (4.0, 1.0)]),
    (lambda: v.SectionAbscissa.divisions(4), 2.0, [(0.0, 0.0), (0.5, 0.25), (1.0, 0.5), (1.5, 0.75), (2.0, 1.0)]),
    (lambda: v.SectionAbscissa.rel([]), 3.0, []),
])
def test_abscissa_resolution(make, length, want):
    a = make()
    assert a.resolve(length) == want
    assert v.StudySpec(1, a).resolve(length) == want


@pytest.mark.parametrize("make, kind, text", [
    (lambda: v.SectionAbscissa.rel([]), "rel", "SectionAbscissa.rel([])"),
    (lambda: v.SectionAbscissa.rel([0.25, 1]), "rel", "SectionAbscissa.rel([0.25, 1.0])"),
    (lambda: v.SectionAbscissa.abs([1e-5, 2.5e16, -0.0]), "abs", "SectionAbscissa.abs([1e-5, 2.5e16, -0.0])"),
    (lambda: v.SectionAbscissa.divisions(4), "divisions", "SectionAbscissa.divisions(4)"),
])
def test_abscissa_kind_and_repr(make, kind, text):
    a = make()
    assert a.kind() == kind
    assert repr(a) == text


def test_abscissa_refusals():
    with pytest.raises(ValueError, match=r"^study abscissa at position 1 is NaN$"):
        v.SectionAbscissa.rel([0.1, math.nan]).resolve(1.0)
    huge = v.SectionAbscissa.divisions(2 ** 64 - 1)  # accepted, refused when laid out
    assert repr(huge) == "SectionAbscissa.divisions(18446744073709551615)"
    with pytest.raises(ValueError, match="exceeds the limit"):
        huge.resolve(1.0)
    with pytest.raises(OverflowError) as e:
        v.SectionAbscissa.divisions(-1)
    assert notes(e) == ["while processing 'n'"]
    with pytest.raises(TypeError) as e:
        v.SectionAbscissa.rel("0.5")
    assert notes(e) == ["while processing 'values'"]
    with pytest.raises(TypeError):
        v.SectionAbscissa()
    assert v.SectionAbscissa.rel.__text_signature__ == "(values)"


def test_study_spec_copies_and_reprs():
    a = v.SectionAbscissa.rel([0.5])
    s = v.StudySpec(3, a)
    assert repr(s) == "StudySpec(bar=3, name=None, abscissa=SectionAbscissa.rel([0.5]))"
    named = v.StudySpec(bar=3, abscissa=v.SectionAbscissa.rel([0.0, 0.5]), name="mid")
    assert repr(named) == 'StudySpec(bar=3, name=Some("mid"), abscissa=SectionAbscissa.rel([0.0, 0.5]))'
    odd = v.StudySpec(1, a, 'a"b\\c\n\t\0\x07')
    assert repr(odd) == ('StudySpec(bar=1, name=Some("a\\"b\\\\c\\n\\t\\0\\u{7}"), '
                         'abscissa=SectionAbscissa.rel([0.5]))')
    assert (named.bar, named.name, s.name) == (3, "mid", None)
    x, y = named.abscissa, named.abscissa
    assert x is not y and repr(x) == repr(y) == "SectionAbscissa.rel([0.0, 0.5])"
    with pytest.raises(TypeError) as e:
        v.StudySpec(1, [0.5])
    assert notes(e) == ["while processing 'abscissa'"]
    with pytest.raises(AttributeError):
        named.bar = 4


def lin(a, b, x):
    return [p + (q - p) * x for p, q in zip(a, b)]


def test_contrg_variations():
    cte = v.ContrgVariation.cte(A)
    assert cte.kind() == "cte" and repr(cte) == "ContrgVariation.cte(...)"
    for x in (-3.0, 0.0, 0.4, 7.0):
        assert cte.at(x) == A
    li = v.ContrgVariation.lin(A, B)
    assert li.at(2.0) == li.at(1.0) == pytest.approx(B)
    assert li.at(-1.0) == A
    assert li.at(0.3) == pytest.approx(lin(A, B, 0.3), rel=1e-15)
    pa = v.ContrgVariation.para(A, B, C)
    assert pa.kind() == "para"
    assert pa.at(0.5) == pytest.approx(B, abs=1e-15)
    assert pa.at(0.25) == pytest.approx([0.375 * a + 0.75 * b - 0.125 * c for a, b, c in zip(A, B, C)], abs=1e-14)
    with pytest.raises(ValueError) as e:
        v.ContrgVariation.cte([1.0, 2.0, 3.0])
    assert str(e.value) == "expected a sequence of length 7 (got 3)"
    assert notes(e) == ["while processing 'station'"]
    with pytest.raises(ValueError) as e:
        v.ContrgVariation.para(A, B, C[:6])
    assert notes(e) == ["while processing 'ex'"]


def test_contrg_coeffs_function():
    assert v.contrg_coeffs(0.3, A) == A
    assert v.contrg_coeffs(0.3, A, None, None) == A
    assert v.contrg_coeffs(0.3, A, ex=B) == v.ContrgVariation.lin(A, B).at(0.3)
    assert v.contrg_coeffs(0.7, A, B, C) == v.ContrgVariation.para(A, C, B).at(0.7)
    with pytest.raises(ValueError) as e:
        v.contrg_coeffs(0.5, A, mi=C)
    assert str(e.value) == "contrg_coeffs: PARA needs both 'mi' and 'ex'"
    with pytest.raises(TypeError) as e:
        v.contrg_coeffs("x", A)
    assert notes(e) == ["while processing 'xi'"]


def test_generalized_stress_declaration():
    g = v.GeneralizedStress(1, 4, v.ContrgVariation.cte(A))
    assert g.kind() == "cte"
    assert repr(g) == "GeneralizedStress(id=1, bar=4, name=None, variation=cte)"
    p = v.GeneralizedStress(7, 12, v.ContrgVariation.para(A, B, C), name="sigma top")
    assert repr(p) == 'GeneralizedStress(id=7, bar=12, name=Some("sigma top"), variation=para)'
    assert (p.id, p.bar, p.name) == (7, 12, "sigma top")
    assert p.coeffs_at(0.25) == p.variation.at(0.25)
    assert p.variation is not p.variation and repr(p.variation) == "ContrgVariation.para(...)"
    with pytest.raises(TypeError) as e:
        v.GeneralizedStress(1, 4, A)
    assert notes(e) == ["while processing 'variation'"]


def test_generalized_stress_on_a_solved_beam():
    m = v.Model("plane")
    mat = m.add_material(2.1e11)
    sec = m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=2e-5)
    n1, n2 = m.add_node(0, 0, 0), m.add_node(6, 0, 0)
    bar = m.add_bar(n1, n2, sec, mat)
    m.support(n1, "dx dy")
    m.support(n2, "dy")
    m.load_case().bar_uniform(bar, wy=-12e3)
    lc = m.load_case()
    lc.bar_uniform(bar, wy=-12e3)
    lc.nodal_force(n2, fx=5e3)
    r = m.solve()
    # sigma = N/S + Mz*y/I at y = 0.2: weights (1/S, 0, 0, 0, 0, 0.2/I), constant 0
    s_, i_ = 0.01, 2e-5
    w = v.GeneralizedStress(1, bar, v.ContrgVariation.cte([1 / s_, 0, 0, 0, 0, 0.2 / i_, 1e5])).coeffs_at(0.5)
    got = r.generalized_stress_at(bar, w[:6], w[6], 0.5, 1)
    assert got == pytest.approx(5e3 / s_ + 12e3 * 36 / 8 * 0.2 / i_ + 1e5, rel=1e-12)
    assert r.generalized_stress_at(bar, [1, 0, 0, 0, 0, 0], case=1) == r.bar_force_at(bar, "N", 0.0, 1)
    assert r.generalized_stress_at(bar, [1, 0, 0, 0, 0, 0], 5.0, case=1) == r.bar_force_at(bar, "N", 0.0, 1) + 5.0
    with pytest.raises(ValueError) as e:
        r.generalized_stress_at(bar, [1, 0, 0, 0, 0])
    assert str(e.value) == "expected a sequence of length 6 (got 5)"
    assert notes(e) == ["while processing 'coeffs'"]
    with pytest.raises(ValueError, match=r"^case 2 out of range$"):
        r.generalized_stress_at(bar, [1, 0, 0, 0, 0, 0], case=2)
    with pytest.raises(ValueError, match=r"^no bar 9 in results$"):
        r.generalized_stress_at(9, [1, 0, 0, 0, 0, 0])


def test_study_section_class_cannot_be_built():
    with pytest.raises(TypeError, match="cannot create 'builtins.StudySection' instances"):
        v.StudySection()
    assert {"bar_id", "name", "xi", "s_abs", "forces", "disp_local"} <= set(dir(v.StudySection))
