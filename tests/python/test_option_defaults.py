"""The defaults a binding's signature shows are those of the engine's options
struct it starts from: the probe reads each option table's struct, default
constructed, and every argument in a table must be a parameter of the
registered function or method, with the same default."""
import inspect
import math

import pytest

import vantelorix


def _registered(qualname):
    obj = vantelorix
    for part in qualname.split("."):
        obj = getattr(obj, part)
    return obj


def _same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    return a == b


def test_signature_defaults_are_the_struct_defaults(probe):
    tables = probe.option_defaults()
    assert tables
    wrong = []
    for qualname, fields in tables.items():
        params = inspect.signature(_registered(qualname)).parameters
        for name, struct_default in fields.items():
            if name not in params:
                wrong.append(f"{qualname}: no parameter {name!r}")
                continue
            shown = params[name].default
            if shown is inspect.Parameter.empty:
                wrong.append(f"{qualname}({name}): required in the signature")
            elif shown is Ellipsis:
                # A signature line writes a default with no literal (inf) as `...`.
                if not (isinstance(struct_default, float) and not math.isfinite(struct_default)):
                    wrong.append(f"{qualname}({name}): signature ..., struct {struct_default!r}")
            elif not _same(shown, struct_default):
                wrong.append(f"{qualname}({name}): signature {shown!r}, struct {struct_default!r}")
    assert not wrong, "\n".join(wrong)


def test_an_option_given_overrides_and_a_bad_one_names_itself():
    m = vantelorix.Model()
    with pytest.raises(TypeError) as e:
        m.solve_nonlinear(tol_rel="tight")
    assert any("while processing 'tol_rel'" in n for n in getattr(e.value, "__notes__", []))
