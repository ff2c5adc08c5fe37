"""Module frame: registration order, constants, class objects and re-import."""
import importlib
import importlib.util
import re
import sys

import pytest

import vantelorix as v


def test_module_docstring_and_all_order():
    assert v.__doc__ == "The `vantelorix` Python module."
    names = v.__all__
    assert isinstance(names, list)
    assert len(names) == len(set(names))
    for n in names:
        assert hasattr(v, n)
    # Constants keep their relative places in the registration sequence.
    consts = [n for n in names if n.isupper() or n == "__version__"]
    assert consts == [
        "LM71_ALPHA_CLASSES", "EXCEPTIONAL_CONVOY_FACTOR", "DELTA_CAP_THIRD_CLASS_DECK",
        "__version__", "RESULTS_SCHEMA_VERSION", "SNAPSHOT_SCHEMA_VERSION", "BAR_FORCE_SIGN_CONVENTION",
        "THETA_REF", "MATURITY_BASE_CREEP", "MATURITY_BASE_RELAXATION",
    ]
    assert names[0] == "Model"


@pytest.mark.parametrize(
    "name, value, typ",
    [
        ("LM71_ALPHA_CLASSES", [0.75, 0.83, 0.91, 1.0, 1.1, 1.21, 1.33, 1.46], list),
        ("EXCEPTIONAL_CONVOY_FACTOR", 1.1, float),
        ("DELTA_CAP_THIRD_CLASS_DECK", 1.4, float),
        ("__version__", "1.2.1", str),
        ("RESULTS_SCHEMA_VERSION", 1, int),
        ("SNAPSHOT_SCHEMA_VERSION", 2, int),
        ("BAR_FORCE_SIGN_CONVENTION",
         "N tension-positive (internal FE); legacy RESU/LISTER output flips N to compression-positive", str),
        ("THETA_REF", 20.0, float),
        ("MATURITY_BASE_CREEP", 1.08, float),
        ("MATURITY_BASE_RELAXATION", 1.14, float),
    ],
)
def test_constants(name, value, typ):
    got = getattr(v, name)
    assert type(got) is typ and got == value
    if typ is list:
        assert all(type(x) is float for x in got)


def test_reimport_reuses_class_objects_and_renews_constants():
    model_cls = v.Model
    alphas = v.LM71_ALPHA_CLASSES
    saved = sys.modules.pop("vantelorix")
    try:
        again = importlib.import_module("vantelorix")
        assert again is not saved
        assert again.Model is model_cls
        assert again.LM71_ALPHA_CLASSES == alphas and again.LM71_ALPHA_CLASSES is not alphas
        assert again.__all__ == saved.__all__
    finally:
        sys.modules["vantelorix"] = saved


def test_class_objects_are_final_dictless_and_identity_compared():
    assert v.Model.__module__ == "builtins"
    assert v.Model.__text_signature__ == '(option="spatiale")'
    assert v.Model.__doc__ == "A structural model built incrementally from Python (`vantelorix.Model`)."
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (v.Model,), {})
    m = v.Model()
    with pytest.raises(AttributeError):
        m.anything = 1
    other = v.Model()
    assert m != other and m == m
    assert hash(m) != hash(other)
    with pytest.raises(TypeError):
        len(m)


def test_method_text_signatures():
    assert v.Model.add_node.__text_signature__ == "($self, x, y, z)"
    assert v.Model.support.__text_signature__ == "($self, node, dofs, rot_alpha=None)"
    assert v.Model.add_node.__doc__ == "Add a node at `(x, y, z)`; returns its id."


def fresh_module():
    spec = importlib.util.find_spec("vantelorix")
    return spec, importlib.util.module_from_spec(spec)


def test_registration_needs_all_to_be_a_list():
    spec, mod = fresh_module()
    mod.__all__ = ("x",)
    with pytest.raises(TypeError):
        spec.loader.exec_module(mod)
    # the sequence stopped at its first step
    assert not hasattr(mod, "Model")
    spec, mod = fresh_module()
    mod.__all__ = ["x"]
    spec.loader.exec_module(mod)
    assert mod.__all__ == ["x"] + v.__all__


def test_module_defines_no_exception_class():
    assert not [n for n, o in vars(v).items() if isinstance(o, type) and issubclass(o, BaseException)]


LEN_CLASSES = {"ArcTrace", "FiberMesh"}
FORBIDDEN_SLOTS = ["__eq__", "__lt__", "__hash__", "__call__", "__iter__", "__getitem__", "__setitem__",
                   "__init__", "__dict__", "__weakref__"]
BASETYPE = 1 << 10


@pytest.mark.parametrize("name", [n for n in v.__all__ if isinstance(getattr(v, n), type)])
def test_every_class_object_is_final_dictless_and_plain(name):
    cls = getattr(v, name)
    assert cls.__bases__ == (object,)
    assert cls.__module__ == ("vantelorix" if name == "SupportYieldCap" else "builtins")
    assert not cls.__flags__ & BASETYPE
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (cls,), {})
    assert cls.__dictoffset__ == 0 and cls.__weakrefoffset__ == 0
    assert [s for s in FORBIDDEN_SLOTS if s in cls.__dict__] == []
    assert ("__len__" in cls.__dict__) == (name in LEN_CLASSES)
    with pytest.raises((TypeError, AttributeError)):
        cls.extra = 1


# Names of the developers' own documents and plans, which mean nothing to an
# engineer reading a docstring: "ADR-013", "D-7", "docs/24 §7.4", "NL-2.x",
# "REF-3", "(E2; ...)", "a later commit", "MVP".
INTERNAL_WORDS = re.compile(r"\bADR-?\d|\bD-\d|\bdocs/\d|\bNL-\d|\bREF-\d|\(E\d+[a-z]?[;)]|later commit|\bMVP\b")


def test_no_docstring_names_an_internal_document():
    found = []
    for name in v.__all__:
        obj = getattr(v, name)
        members = vars(obj).items() if isinstance(obj, type) else ()
        for where, doc in [(name, getattr(obj, "__doc__", None))] + [
                (f"{name}.{k}", getattr(m, "__doc__", None)) for k, m in members]:
            if isinstance(doc, str):
                found += [(where, w.group(0)) for w in INTERNAL_WORDS.finditer(doc)]
    assert found == []
