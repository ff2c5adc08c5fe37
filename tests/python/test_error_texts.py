"""A word holding a NUL character is reported whole: messages are built from
the full text, never cut at the first NUL, and a keyword name holding one
matches no parameter (it used to pass for the name before the NUL)."""
import pytest

import vantelorix as v


def model_with_node():
    m = v.Model()
    return m, m.add_node(0.0, 0.0, 0.0)


@pytest.mark.parametrize(
    "call, kind, text",
    [
        (lambda m, n: v.Model("plane\x00x"), ValueError, "unknown option 'plane\x00x'"),
        (lambda m, n: m.support(n, "dx\x00dy"), ValueError, "unknown DOF 'dx\x00dy'"),
        (lambda m, n: v.Envelope(1, "env\x00x", []), ValueError,
         "unknown envelope kind 'env\x00x' (use 'env' or 'comb')"),
        (lambda m, n: v.Combination(1, [("case\x00x", 1, 1.0)]), ValueError,
         "unknown result-ref kind 'case\x00x' (case/comb/env/etat/phasage/spectre/historique)"),
        (lambda m, n: v.Envelope(1, "env", [], privileged="effort:N\x00x"), ValueError, "unknown component 'n\x00x'"),
        (lambda m, n: m.add_node(**{"x\x00y": 1.0}), TypeError,
         "Model.add_node() got an unexpected keyword argument 'x\x00y'"),
        (lambda m, n: m.load_case().nodal_force(n, **{"fx\x00": 1.0}), TypeError,
         "LoadCase.nodal_force() got an unexpected keyword argument 'fx\x00'"),
    ],
)
def test_a_word_with_a_nul_is_kept_whole(call, kind, text):
    m, n = model_with_node()
    with pytest.raises(kind) as e:
        call(m, n)
    assert str(e.value) == text
