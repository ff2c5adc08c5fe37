"""The argument-conversion rules, one row per refusal of each declared kind,
exercised through registered methods that take that kind: the exception keeps
the conversion's own type and text and carries exactly one note naming the
argument.  A second table shows what each kind accepts and reads the stored
value back."""
import collections
import fractions

import numpy as np
import pytest

import vantelorix as v
from printed_forms import F, bar, constant, lst, node, props, rec, section, support, var_lin


def model():
    return v.Model()


def case():
    return v.Model().load_case()


Term = collections.namedtuple("Term", "kind id factor")

# (kind, call, exception type, exact text or None for the interpreter's own, argument named by the note)
REFUSED = [
    # float
    ("float", lambda: model().add_node("1", 0, 0), TypeError, "must be real number, not str", "x"),
    ("float", lambda: model().add_material(1.0, nu=None), TypeError, "must be real number, not NoneType", "nu"),
    ("float", lambda: model().add_node(0, 0, 1j), TypeError, "must be real number, not complex", "z"),
    # signed 64-bit integer
    ("signed", lambda: model().add_bar(1.0, 2, 1, 1), TypeError,
     "'float' object cannot be interpreted as an integer", "n1"),
    ("signed", lambda: model().add_bar(1, "2", 1, 1), TypeError, "'str' object cannot be interpreted as an integer",
     "n2"),
    ("signed", lambda: model().add_bar(1, 2, 2**63, 1), OverflowError, None, "section"),
    ("signed", lambda: model().add_bar(1, 2, 1, -2**63 - 1), OverflowError, None, "material"),
    # unsigned 64-bit integer
    ("unsigned", lambda: v.SectionAbscissa.divisions(-1), OverflowError, "can't convert negative int to unsigned",
     "n"),
    ("unsigned", lambda: v.SectionAbscissa.divisions(2**64), OverflowError, None, "n"),
    ("unsigned", lambda: v.SectionAbscissa.divisions(4.0), TypeError,
     "'float' object cannot be interpreted as an integer", "n"),
    # flag
    ("flag", lambda: model().add_bar(1, 2, 1, 1, ry_or=1), TypeError, "'int' object cannot be converted to 'PyBool'",
     "ry_or"),
    ("flag", lambda: case().bar_uniform(1, projected=None), TypeError,
     "'NoneType' object cannot be converted to 'PyBool'", "projected"),
    ("flag", lambda: model().bar_soil_plastic(1, neg=np.int64(0)), TypeError, None, "neg"),
    # text
    ("text", lambda: v.Model(3), TypeError, "'int' object cannot be converted to 'PyString'", "option"),
    ("text", lambda: model().support(1, None), TypeError, "'NoneType' object cannot be converted to 'PyString'",
     "dofs"),
    ("text", lambda: model().support(1, b"dx"), TypeError, "'bytes' object cannot be converted to 'PyString'",
     "dofs"),
    # single character
    ("char", lambda: model().add_section_var_lin({}, {}, "yz"), ValueError, "expected a string of length 1", "axis"),
    ("char", lambda: model().add_section_var_lin({}, {}, ""), ValueError, "expected a string of length 1", "axis"),
    ("char", lambda: model().add_section_var_lin({}, {}, ord("y")), TypeError,
     "'int' object cannot be converted to 'PyString'", "axis"),
    # fixed-length vector
    ("vector", lambda: model().add_bar(1, 2, 1, 1, ecc_or=[1, 2]), ValueError,
     "expected a sequence of length 3 (got 2)", "ecc_or"),
    ("vector", lambda: case().dislocation(1, 0.5, (0.0,) * 5), ValueError, "expected a sequence of length 4 (got 5)",
     "jump"),
    ("vector", lambda: model().elastic_full_support(1, [0.0] * 20), ValueError,
     "expected a sequence of length 21 (got 20)", "k"),
    ("vector", lambda: model().add_bar(1, 2, 1, 1, ecc_ex=5.0), TypeError,
     "'float' object cannot be converted to 'Sequence'", "ecc_ex"),
    ("vector", lambda: model().add_bar(1, 2, 1, 1, ecc_or="abc"), TypeError, "must be real number, not str", "ecc_or"),
    ("vector", lambda: case().imposed_strain_parabolic(1, [0] * 4, [0, 0, None, 0], [0] * 4), TypeError,
     "must be real number, not NoneType", "emid"),
    # list of any length
    ("list", lambda: v.SectionAbscissa.rel("0.5"), TypeError, "Can't extract `str` to `Vec`", "values"),
    ("list", lambda: v.SectionAbscissa.rel(0.5), TypeError, "'float' object cannot be converted to 'Sequence'",
     "values"),
    ("list", lambda: v.SectionAbscissa.rel({0.5}), TypeError, "'set' object cannot be converted to 'Sequence'",
     "values"),
    ("list", lambda: v.SectionAbscissa.rel([0.5, "x"]), TypeError, "must be real number, not str", "values"),
    ("list", lambda: model().bar_soil_zones(1, "abcde"), TypeError, "Can't extract `str` to `Vec`", "zones"),
    ("list", lambda: model().bar_soil_zones(1, [[1, 2, 3, 4, 5], [1, 2]]), ValueError,
     "expected a sequence of length 5 (got 2)", "zones"),
    # tuple of k items
    ("tuple", lambda: v.Combination(1, [["case", 1, 1.0]]), TypeError,
     "'list' object cannot be converted to 'PyTuple'", "terms"),
    ("tuple", lambda: v.Combination(1, [("case", 1)]), ValueError,
     "expected tuple of length 3, but got tuple of length 2", "terms"),
    ("tuple", lambda: v.Combination(1, [("case", 1.5, 1.0)]), TypeError,
     "'float' object cannot be interpreted as an integer", "terms"),
    # map from text to float
    ("map", lambda: model().add_section_var_lin([("sx", 1.0)], {}, "y"), TypeError,
     "'list' object cannot be converted to 'PyDict'", "origin"),
    ("map", lambda: model().add_section_var_lin({}, {1: 1.0}, "y"), TypeError,
     "'int' object cannot be converted to 'PyString'", "extremity"),
    ("map", lambda: model().add_section_var_para({}, {"sx": "1"}, {}), TypeError, "must be real number, not str",
     "mid"),
    # instance of a class of the system
    ("instance", lambda: case().add_tendon_loads(5, 1.0), TypeError, "'int' object cannot be converted to 'Tendon'",
     "tendon"),
    ("instance", lambda: case().add_cable_trace_loads(v.Tendon(1, 0, 0, 0, 1), 1.0), TypeError,
     "'Tendon' object cannot be converted to 'CableTrace'", "trace"),
    ("instance", lambda: v.Report("t").add_section(v.ReportRow("q", 1.0)), TypeError,
     "'ReportRow' object cannot be converted to 'Section'", "section"),
    ("instance", lambda: v.StudySpec(1, None), TypeError, "'NoneType' object cannot be converted to 'SectionAbscissa'",
     "abscissa"),
    # optional
    ("optional", lambda: model().add_section(sy="0.1"), TypeError, "must be real number, not str", "sy"),
    ("optional", lambda: model().support(1, "dx", rot_alpha=[0.3]), TypeError, "must be real number, not list",
     "rot_alpha"),
    ("optional", lambda: model().load_case(name=5), TypeError, "'int' object cannot be converted to 'PyString'",
     "name"),
    ("optional", lambda: case().support_disp(1, dz=[0.1]), TypeError, "must be real number, not list", "dz"),
    ("optional", lambda: model().add_bar(1, 2, 1, 1, ecc_ex=[0.0]), ValueError,
     "expected a sequence of length 3 (got 1)", "ecc_ex"),
]


@pytest.mark.parametrize("kind, call, exc, text, arg", REFUSED,
                         ids=[f"{r[0]}-{r[4]}-{k}" for k, r in enumerate(REFUSED)])
def test_refused_conversions(kind, call, exc, text, arg):
    with pytest.raises(exc) as e:
        call()
    assert type(e.value) is exc
    if text is not None:
        assert str(e.value) == text
    assert getattr(e.value, "__notes__", None) == [f"while processing '{arg}'"]


class Indexable:
    def __index__(self):
        return 3


class Floatable:
    def __float__(self):
        return 2.5


class ItemsOnly:
    def __getitem__(self, i):
        if i < 2:
            return 0.5 * (i + 1)
        raise IndexError(i)


def built(call):
    """A fresh model after `call(model)`."""
    m = v.Model()
    call(m)
    return m


def loaded(call):
    """A fresh model after `call(case)` on its one load case."""
    m = v.Model()
    call(m.load_case())
    return m


# A tendon's balancing load in the order the engine forms it: ((e_start + e_end) x -0.5 + e_mid) x (P x -8) / L^2.
W_TENDON = ((0.0 + 0.0) * -0.5 + 0.0) * (1.0 * -8) / (1.0 * 1.0)

# (kind, call, what is read back: a part of the model's printed form or a function of the result, expected)
ACCEPTED = [
    ("float", lambda: built(lambda m: m.add_node(1, Indexable(), Floatable())), "nodes",
     lst([node(1, 1.0, 3.0, 2.5)])),
    ("float", lambda: built(lambda m: m.add_node(np.float32(0.5), fractions.Fraction(1, 3), True)), "nodes",
     lst([node(1, 0.5, 1 / 3, 1.0)])),
    ("signed", lambda: built(lambda m: m.add_bar(np.int64(1), Indexable(), 2**63 - 1, -2**63)), "bars",
     lst([bar(1, 1, 3, 2**63 - 1, -2**63)])),
    ("unsigned", lambda: v.SectionAbscissa.divisions(np.uint64(2**63)), repr,
     "SectionAbscissa.divisions(9223372036854775808)"),
    ("flag", lambda: built(lambda m: m.add_bar(1, 2, 1, 1, ry_or=np.bool_(True), rz_or=False)), "bars",
     lst([bar(1, 1, 2, 1, 1, releases=(True, False, False, False))])),
    ("text", lambda: built(lambda m: m.support(1, "")), "supports", lst([support(1, [False] * 6, "Rigid")])),
    ("char", lambda: built(lambda m: m.add_section_var_lin({}, {}, "\u00e9")), "sections",
     lst([section(1, var_lin(props(), props(), "\u00e9"))])),
    ("vector", lambda: built(lambda m: m.add_bar(1, 2, 1, 1, ecc_or=(0, 0, 1), ecc_ex=np.array([1.0, 2.0, 3.0]))),
     "bars", lst([bar(1, 1, 2, 1, 1, ecc_or=(0.0, 0.0, 1.0), ecc_ex=(1.0, 2.0, 3.0))])),
    ("list", lambda: v.SectionAbscissa.rel(ItemsOnly()), repr, "SectionAbscissa.rel([0.5, 1.0])"),
    ("list", lambda: built(lambda m: (m.add_bar(1, 2, 1, 1), m.bar_soil_zones(1, ()))), "bars",
     lst([bar(1, 1, 2, 1, 1)])),
    # A combination shows nothing of its terms: its id is what it gives back.
    ("tuple", lambda: v.Combination(1, [Term("case", 1, 2)]), lambda c: c.id, 1),
    ("map", lambda: built(lambda m: m.add_section_var_lin(collections.OrderedDict(sx=1), {}, "y")), "sections",
     lst([section(1, var_lin(props(sx=1.0), props(), "y"))])),
    ("instance", lambda: loaded(lambda c: c.add_tendon_loads(v.Tendon(1, 0, 0, 0, 1), 1)), "load_cases",
     lst([rec("LoadCase", id=1, name="None", loads=lst([
         rec("BarUniform", bar=1, wx=F(0.0), wy=F(W_TENDON), wz=F(0.0), frame="Local")]))])),
    ("optional", lambda: built(lambda m: m.add_section(sy=None, sz=1)), "sections",
     lst([section(1, constant(props(sz=1.0)))])),
]


@pytest.mark.parametrize("kind, call, read, expected", ACCEPTED, ids=[f"{r[0]}-{k}" for k, r in enumerate(ACCEPTED)])
def test_accepted_conversions(kind, call, read, expected, request):
    """Each accepted value is stored as the number, flag or text it stands for."""
    made = call()
    if isinstance(read, str):
        assert request.getfixturevalue("model_text")(made)[read] == expected
    else:
        assert read(made) == expected
