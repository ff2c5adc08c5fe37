"""The Model builder: ids, argument conversion, supports and borrows."""
import math
import os
import subprocess
import sys

import numpy as np
import pytest

import vantelorix as v
import members


def notes(exc_info):
    return getattr(exc_info.value, "__notes__", [])


@pytest.mark.parametrize("word, ok", [("PLANE", True), ("Plane", True), ("grill", True), ("spatiale", True),
                                      ("", False), ("plane ", False), ("3d", False)])
def test_option_words(word, ok):
    if ok:
        v.Model(word)
    else:
        with pytest.raises(ValueError) as e:
            v.Model(word)
        assert str(e.value) == f"unknown option '{word.lower()}'"


def test_option_none_is_a_type_error():
    with pytest.raises(TypeError) as e:
        v.Model(None)
    assert notes(e) == ["while processing 'option'"]


def test_ids_count_from_one_per_kind_and_failed_calls_consume_none():
    m = v.Model()
    assert m.add_bar(7, 8, 1, 1) == 1  # ids are not checked at build time
    assert [m.add_node(0, 0, 0), m.add_node(1.5, 0, 0)] == [1, 2]
    with pytest.raises(TypeError):
        m.add_node("x", 0, 0)
    assert m.add_node(np.float64(2.0), 0, 0) == 3
    with pytest.raises(ValueError):
        m.add_bar(1, 2, 1, 1, ecc_or=[0.0, 1.0])
    assert m.add_bar(1, 2, 1, 1, ecc_or=(0, 0, 1.0), ecc_ex=None) == 2


@pytest.mark.parametrize(
    "kwargs, exc, message, arg",
    [
        (dict(n1=1.0), TypeError, "'float' object cannot be interpreted as an integer", "n1"),
        (dict(n1=2**63), OverflowError, None, "n1"),
        (dict(ry_or=1), TypeError, None, "ry_or"),
        (dict(rz_ex=None), TypeError, None, "rz_ex"),
        (dict(beta="0"), TypeError, None, "beta"),
        (dict(ecc_or=[1.0, 2.0]), ValueError, "expected a sequence of length 3 (got 2)", "ecc_or"),
        (dict(ecc_ex=5.0), TypeError, None, "ecc_ex"),
        (dict(ecc_ex=[1.0, "a", 2.0]), TypeError, None, "ecc_ex"),
    ],
)
def test_add_bar_conversion_errors(kwargs, exc, message, arg):
    m = v.Model()
    args = dict(n1=1, n2=2, section=1, material=1)
    args.update(kwargs)
    with pytest.raises(exc) as e:
        m.add_bar(**args)
    assert type(e.value) is exc
    if message:
        assert str(e.value) == message
    assert notes(e) == [f"while processing '{arg}'"]


def test_numpy_bool_is_a_flag():
    m = v.Model()
    assert m.add_bar(1, 2, 1, 1, ry_or=np.bool_(True)) == 1


@pytest.mark.parametrize(
    "call, exc_text",
    [
        (lambda m: m.add_node(1, 2), "missing 1 required positional argument: 'z'"),
        (lambda m: m.add_node(1, 2, 3, 4), "takes 3 positional arguments but 4 were given"),
        (lambda m: m.add_node(1, 2, 3, w=4), "unexpected keyword argument 'w'"),
        (lambda m: m.add_node(1, 2, 3, x=4), "multiple values for argument 'x'"),
    ],
)
def test_binding_errors_come_before_conversion(call, exc_text):
    with pytest.raises(TypeError, match=exc_text):
        call(v.Model())


def test_support_dof_words_and_frames():
    m = v.Model()
    m.support(1, "dx  dy\tRZ")
    m.support(1, "")
    m.support(2, "dx", rot_alpha=0.3)
    m.support(2, "dy", rot_alpha=0.3)
    m.support(2, "dz", rot_alpha=0.0)
    m.support(2, "rx")
    with pytest.raises(ValueError) as e:
        m.support(2, "dx", rot_alpha=0.5)
    assert str(e.value) == "node 2: conflicting support rot_alpha (0.3 vs 0.5); a node has a single support frame"
    m.support(3, "dx", rot_alpha=2.0)
    with pytest.raises(ValueError) as e:
        m.support(3, "dx", rot_alpha=1.0)
    assert str(e.value) == "node 3: conflicting support rot_alpha (2 vs 1); a node has a single support frame"
    with pytest.raises(ValueError) as e:
        m.support(4, "dx Qq")
    assert str(e.value) == "unknown DOF 'qq'"
    with pytest.raises(ValueError, match=r"^unknown DOF 'dx,'$"):
        m.support(4, "dx, dy")


def test_bar_soil_unknown_bar():
    m = v.Model()
    with pytest.raises(ValueError) as e:
        m.bar_soil(12, kfz=1e6)
    assert str(e.value) == "unknown bar 12"
    m.add_bar(1, 2, 1, 1)
    m.bar_soil(1, kfz=1e6)


def test_reentrant_call_sees_the_writer_borrow():
    m = v.Model()

    class Sneaky:
        def __float__(self):
            m.add_node(0, 0, 0)
            return 1.0

    with pytest.raises(RuntimeError) as e:
        m.add_node(Sneaky(), 0, 0)
    assert str(e.value) == "Already borrowed"
    assert notes(e) == ["while processing 'x'"]
    # the failed call left the object free and consumed no id
    assert m.add_node(0, 0, 0) == 1


def test_dict_changed_by_a_value_conversion_is_read_safely():
    # A value whose float conversion empties the dict drops the last reference
    # to a key still to be read; under the debug allocator a read of that freed
    # key crashes the interpreter.
    code = """
import vantelorix as v
class Clearing:
    def __init__(self):
        self.d = None
    def __float__(self):
        self.d.clear()
        return 2.0
c = Clearing()
d = {"".join(["s", "x"]): c, "".join(["i", "x"]): c}
c.d = d
assert v.Model().add_section_var_lin(d, {}, "y") == 1
print("ok")
"""
    env = dict(os.environ, PYTHONMALLOC="debug")
    r = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "ok"


class ItemsOnly:
    """A sequence with item access but no length: taken by iteration."""

    def __getitem__(self, i):
        if i < 3:
            return 0.25 * (i + 1)
        raise IndexError(i)


@pytest.mark.parametrize(
    "call, exc, message, arg",
    [
        (lambda: v.SectionAbscissa.rel("0.5"), TypeError, "Can't extract `str` to `Vec`", "values"),
        (lambda: v.SectionAbscissa.rel(0.5), TypeError, "'float' object cannot be converted to 'Sequence'", "values"),
        (lambda: v.SectionAbscissa.rel({0.5: 1}), TypeError, "'dict' object cannot be converted to 'Sequence'",
         "values"),
        (lambda: v.Combination(1, [["case", 1, 1.0]]), TypeError, "'list' object cannot be converted to 'PyTuple'",
         "terms"),
        (lambda: v.Model().add_section_var_lin({1: 2.0}, {}, "y"), TypeError,
         "'int' object cannot be converted to 'PyString'", "origin"),
        (lambda: v.Model().add_section_var_lin({"sx": "2"}, {}, "y"), TypeError, None, "origin"),
        (lambda: v.Model().add_bar(1, 2, 1, 1, ecc_or="abc"), TypeError, None, "ecc_or"),
        (lambda: v.Model().add_bar(1, 2, 1, 1, ecc_or="ab"), ValueError, "expected a sequence of length 3 (got 2)",
         "ecc_or"),
    ],
)
def test_container_conversions(call, exc, message, arg):
    with pytest.raises(exc) as e:
        call()
    assert type(e.value) is exc
    if message:
        assert str(e.value) == message
    assert notes(e) == [f"while processing '{arg}'"]


def test_a_list_argument_is_taken_by_iteration():
    assert repr(v.SectionAbscissa.rel(ItemsOnly())) == repr(v.SectionAbscissa.rel([0.25, 0.5, 0.75]))


@pytest.mark.parametrize(
    "first, second, conflict",
    [
        (math.nan, 0.3, "(NaN vs 0.3)"),
        (0.3, math.nan, "(0.3 vs NaN)"),
        (math.nan, math.nan, "(NaN vs NaN)"),
        (math.nan, 0.0, None),
        (math.nan, None, None),
    ],
)
def test_nan_support_angles_conflict_with_any_other_non_zero_angle(first, second, conflict):
    m = v.Model()
    m.support(1, "dx", rot_alpha=first)
    if conflict is None:
        m.support(1, "dy", rot_alpha=second)
        return
    with pytest.raises(ValueError) as e:
        m.support(1, "dy", rot_alpha=second)
    assert str(e.value) == f"node 1: conflicting support rot_alpha {conflict}; a node has a single support frame"


def test_dof_words_split_at_unicode_white_space_only():
    m = v.Model()
    m.support(1, "\u3000dx\u00a0dy\u2029rz\u0085")
    with pytest.raises(ValueError) as e:
        m.support(1, "dx\u200bdy")  # a zero-width space is not white space
    assert str(e.value) == "unknown DOF 'dx\u200bdy'"


@pytest.fixture(scope="module")
def tip_loaded_cantilever():
    # A bar along X clamped at its origin and loaded at its tip by (1, 2, 3)
    # forces and (4, 5, 6) moments: at the tip the six internal forces are the
    # six load components in magnitude, local axes being the global ones.
    m, (_, n2), (bar,), _, _ = members.cantilever(3.0, 1, dict(E=2.1e11), dict(sx=0.01, ix=1e-5, iy=2e-5, iz=3e-5))
    m.load_case().nodal_force(n2, fx=1.0, fy=2.0, fz=3.0, mx=4.0, my=5.0, mz=6.0)
    return m.solve(), bar


@pytest.mark.parametrize("word, magnitude", [("N", 1), ("n", 1), ("TY", 2), ("tz", 3), ("Mx", 4), ("mY", 5),
                                             ("mZ", 6), ("MZ", 6)])
def test_component_words(tip_loaded_cantilever, word, magnitude):
    r, bar = tip_loaded_cantilever
    assert abs(r.bar_force_at(bar, word, 1.0)) == pytest.approx(magnitude, rel=1e-9)


@pytest.mark.parametrize("word, shown", [("Nx", "nx"), (" N", " n"), ("N ", "n "), ("", ""), ("T y", "t y"),
                                         ("\u0130", "\u0130")])
def test_unknown_component_words(tip_loaded_cantilever, word, shown):
    r, bar = tip_loaded_cantilever
    with pytest.raises(ValueError) as e:
        r.bar_force_at(bar, word, 1.0)
    assert str(e.value) == f"unknown component '{shown}'"
