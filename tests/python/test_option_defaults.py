"""The defaults a binding's signature shows are those of the engine's options
struct it starts from: the probe reads each option table's struct, default
constructed, and every argument in a table must be a parameter of the
registered function or method, with the same default."""
import ast
import inspect
import keyword
import math
import re

import pytest

import vantelorix


def _registered(qualname):
    obj = vantelorix
    for part in qualname.split("."):
        obj = getattr(obj, part)
    return obj


def _defaults(obj):
    """Each parameter of a registered callable and its default (`empty` when
    required).  A parameter named after a Python keyword (`class`) defeats
    `inspect.signature`: the signature line is then read with that name
    renamed for the parser."""
    try:
        return {n: p.default for n, p in inspect.signature(obj).parameters.items()}
    except ValueError:
        pass
    text = obj.__text_signature__.replace("$self, ", "").replace("$self", "")
    renamed = {f"{k}_": k for k in keyword.kwlist}
    for k in keyword.kwlist:
        text = re.sub(rf"(?<=[(,])(\s*){k}(?=\s*[=,)])", rf"\g<1>{k}_", text)
    args = ast.parse(f"def f{text}: pass").body[0].args
    names = [a.arg for a in args.args]
    given = [ast.literal_eval(d) for d in args.defaults]
    values = [inspect.Parameter.empty] * (len(names) - len(given)) + given
    return {renamed.get(n, n): v for n, v in zip(names, values)}


def _same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    return a == b


def _written_as_ellipsis(value):
    if isinstance(value, float):
        return not math.isfinite(value)
    return isinstance(value, (str, list, tuple))


def test_signature_defaults_are_the_struct_defaults(probe):
    tables = probe.option_defaults()
    assert tables
    wrong = []
    for qualname, fields in tables.items():
        params = _defaults(_registered(qualname))
        for name, struct_default in fields.items():
            if name not in params:
                wrong.append(f"{qualname}: no parameter {name!r}")
                continue
            shown = params[name]
            if shown is inspect.Parameter.empty:
                wrong.append(f"{qualname}({name}): required in the signature")
            elif shown is Ellipsis:
                # A signature line writes as `...` a default with no literal (inf) and
                # the words and sequences it leaves to the docstring.
                if not _written_as_ellipsis(struct_default):
                    wrong.append(f"{qualname}({name}): signature ..., struct {struct_default!r}")
            elif not _same(shown, struct_default):
                wrong.append(f"{qualname}({name}): signature {shown!r}, struct {struct_default!r}")
    assert not wrong, "\n".join(wrong)


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda: vantelorix.Model().solve_nonlinear(tol_rel="tight"), "tol_rel"),
        (lambda: vantelorix.Model().solve_deck_camber([], inner_tol_rel="tight"), "inner_tol_rel"),
        (lambda: vantelorix.Model().solve_reglage([], [], inner_newton_tol_rel=[1]), "inner_newton_tol_rel"),
        (lambda: vantelorix.Concrete("ec2", 30.0, material="one"), "material"),
        (lambda: vantelorix.TendonLosses(bonded="yes"), "bonded"),
        (lambda: vantelorix.Model().add_section(ix=None), "ix"),
        (lambda: vantelorix.Model().time_history(0.01, [[0.0]], alpha="x"), "alpha"),
        (lambda: vantelorix.rayleigh_modal_ratio(0.1, 0.01, 2.0, pond="x"), "pond"),
        (lambda: vantelorix.Model().influence_line("reaction", [1], xi="end"), "xi"),
        (lambda: vantelorix.degressivity_weights("none", 2, eurocode_class="two"), "eurocode_class"),
        (lambda: vantelorix.ReportRow("M", 1.0, margin="wide"), "margin"),
        (lambda: vantelorix.Model().soil_spring(0, f_lo="firm"), "f_lo"),
        (lambda: vantelorix.Model().load_case().bar_uniform(0, wz=-1e4, projected="yes"), "projected"),
        (lambda: vantelorix.edge_bc_gas(800.0, 25.0, 0.7, resistance="thick"), "resistance"),
        (lambda: vantelorix.BpelElsLimits(2.1, 30.0, k="reduced"), "k"),
        (lambda: vantelorix.Model().buckling_lambda_bisection(var_case="live"), "var_case"),
        (lambda: vantelorix.Timeline().activate_placed([1], carrier="deck"), "carrier"),
        (lambda: vantelorix.Timeline().jack(0, "dz", 0.01, mode=1), "mode"),
    ],
)
def test_a_bad_option_names_itself(call, name):
    with pytest.raises(TypeError) as e:
        call()
    assert f"while processing '{name}'" in "".join(getattr(e.value, "__notes__", []))


def test_options_given_reach_the_struct_and_the_others_keep_its_defaults(model_text):
    """Only the given arguments move: the record keeps the struct's value for
    every other one, nested members included."""
    m = vantelorix.Model()
    mat = m.add_material(210e9, g_dyn=10.0)
    n1, n2 = m.add_node(0, 0, 0), m.add_node(5, 0, 0)
    s = m.add_section(sx=0.01, iz=2e-5)
    m.add_bar(n1, n2, s, mat, rz_ex=True)
    text = model_text(m)
    for part, shown in [
        ("materials", ["nu: 0.2", "rho: None", "g_dyn: 10.0"]),
        ("sections", ["sx: 0.01", "sy: None", "ix: 0.0", "iz: 2e-5"]),
        ("bars", ["beta: 0.0", "ry_or: false", "rz_ex: true"]),
    ]:
        for field in shown:
            assert field in text[part], (part, field)
