"""Signature introspection of every registered callable: module functions,
constructors, methods and static methods.  The interpreter must recognise the
signature line at the head of each docstring (so `__doc__` no longer holds it)
and `inspect.signature` must give back exactly the parameters of that line:
the expected text is rebuilt here by parsing the line with `ast`."""
import ast
import inspect
import keyword
import types

import pytest

import vantelorix as v

# The classes that have a Python constructor; every other class refuses to be called.
CTOR_CLASSES = {
    "Model", "Combination", "Envelope", "GeneralizedStress", "StudySpec", "Report", "Section", "ReportRow",
    "SupportYieldCap", "Timeline", "Stage", "PhaseLoads", "Concrete", "Tendon", "TendonLosses", "PretensionBond",
    "PassageProfile", "CableTrace", "Convoy", "Vehicle", "WindField", "WindPoint", "TurbulenceField",
    "StochasticWindField", "TemporalWindOptions", "BuffetingStation", "FlutterSweep", "FrequencyGrid", "RcSection",
    "RebarLayout", "PolygonSection", "ThinWallSection", "BpelElsLimits", "PointScalar",
}

CLASSES = [n for n in v.__all__ if isinstance(getattr(v, n), type)]
FUNCTIONS = [n for n in v.__all__ if isinstance(getattr(v, n), types.BuiltinFunctionType)]


def callables():
    """(label, object, name in its signature line) of every registered callable."""
    out = [(f, getattr(v, f), f) for f in FUNCTIONS]
    for c in CLASSES:
        cls = getattr(v, c)
        if "__new__" in vars(cls):
            out.append((c, cls, c))
        for name, member in vars(cls).items():
            if name.startswith("__"):
                continue  # interpreter slots (__repr__, __str__, __len__) carry the interpreter's signatures
            if isinstance(member, (types.MethodDescriptorType, staticmethod)):
                out.append((f"{c}.{name}", getattr(cls, name), name))
    return out


CALLABLES = callables()


def expected_signature(text_signature):
    """The text inspect.signature should print for a signature line's parameter list."""
    params = text_signature[1:-1].split(", ") if text_signature != "()" else []
    has_self = bool(params) and params[0] == "$self"
    tree = ast.parse("def f(" + ", ".join(params[1:] if has_self else params) + "): pass")
    args = tree.body[0].args
    assert not args.vararg and not args.kwarg and not args.posonlyargs
    parts = ["self", "/"] if has_self else []
    first_default = len(args.args) - len(args.defaults)
    for k, a in enumerate(args.args):
        default = "" if k < first_default else "=" + repr(ast.literal_eval(args.defaults[k - first_default]))
        parts.append(a.arg + default)
    if args.kwonlyargs:
        parts.append("*")
        for a, d in zip(args.kwonlyargs, args.kw_defaults):
            parts.append(a.arg + ("" if d is None else "=" + repr(ast.literal_eval(d))))
    return "(" + ", ".join(parts) + ")"


def test_every_registered_kind_is_covered():
    assert FUNCTIONS and CLASSES
    assert len(FUNCTIONS) + len(CLASSES) + sum(not callable(getattr(v, n)) for n in v.__all__) == len(v.__all__)
    labels = {label for label, _, _ in CALLABLES}
    assert {"Model", "Model.add_node", "Model.solve", "SectionAbscissa.rel", "require_citation"} <= labels


@pytest.mark.parametrize("name", CLASSES)
def test_constructors_exactly_where_listed(name):
    cls = getattr(v, name)
    assert ("__new__" in vars(cls)) == (name in CTOR_CLASSES)
    if name not in CTOR_CLASSES:
        assert cls.__text_signature__ is None
        with pytest.raises(TypeError) as e:
            cls()
        assert str(e.value) == f"cannot create 'builtins.{name}' instances"


@pytest.mark.parametrize("label, obj, name", CALLABLES, ids=[c[0] for c in CALLABLES])
def test_signature_line_is_introspectable(label, obj, name):
    text_signature = obj.__text_signature__
    assert isinstance(text_signature, str), "no signature line recognised"
    # the signature line and its "--" separator are not part of the documentation
    assert obj.__doc__ and not obj.__doc__.startswith(name + "(") and "\n--\n" not in obj.__doc__
    params = [p.split("=")[0] for p in text_signature[1:-1].split(", ")]
    if any(keyword.iskeyword(p) for p in params):
        # A parameter named by a Python keyword (thermal_prestress_loss's `lambda`) has no Signature form.
        with pytest.raises(ValueError):
            inspect.signature(obj)
        return
    sig = inspect.signature(obj)
    assert str(sig) == expected_signature(text_signature)
    # methods are described with their instance, static methods and functions without
    is_method = isinstance(obj, types.MethodDescriptorType)
    assert text_signature.startswith("($self") == is_method


@pytest.mark.parametrize(
    "obj, text",
    [
        (v.Model, "(option='spatiale')"),
        (v.Model.solve, "(self, /)"),
        (v.Model.soil_spring, "(self, /, node, dof='dz', f_lo=0.0, f_hi=Ellipsis)"),
        (v.LoadCase.self_weight, "(self, /, gx=0.0, gy=0.0, gz=Ellipsis)"),
        (v.ReportRow, "(quantity, value, unit='', entity='', citation=None, verdict=None, margin=0.0)"),
        (v.SectionAbscissa.rel, "(values)"),
        (v.Model.add_carriageway, "(self, /, bars, chargeable_width, bridge_class=1)"),
        (v.dynamic_factor, "(l_phi, maintenance=Ellipsis)"),
        (v.InfluenceLine.lm71_dynamic, "(self, /, alpha, l_phi, steps=2000, maintenance=Ellipsis)"),
        (v.InfluenceLine.pattern_extreme_dynamic,
         "(self, /, axles, segments, l_phi, steps=1000, maintenance=Ellipsis)"),
    ],
)
def test_signature_texts(obj, text):
    assert str(inspect.signature(obj)) == text


def test_bound_methods_drop_the_instance():
    m = v.Model()
    assert str(inspect.signature(m.add_bar)) == (
        "(n1, n2, section, material, beta=0.0, ry_or=False, rz_or=False, ry_ex=False, rz_ex=False, ecc_or=None, "
        "ecc_ex=None)")
    bound = inspect.signature(m.load_case).bind(name="dead")
    assert bound.arguments == {"name": "dead"}
