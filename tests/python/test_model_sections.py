"""Sections, warping constants and materials of the Model builder: ids, conversions, borrows."""
import numpy as np
import pytest

import vantelorix as v


def notes(exc_info):
    return getattr(exc_info.value, "__notes__", [])


ST = {"sx": 1.0, "ix": 1.0, "iy": 1.0, "iz": 1.0}


def test_section_and_material_ids_are_separate_sequences():
    m = v.Model()
    assert m.add_section() == 1
    assert m.add_material(2.1e11) == 1
    assert m.add_material(E=30_000_000_000, nu=0.3, rho=None, g_dyn=9.80665, alpha_temp=1e-5, name="C30") == 2
    assert m.add_section_var_lin(ST, ST, "z") == 2
    assert m.add_section_var_para(origin=ST, mid=ST, extremity=ST, name="haunch") == 3
    assert m.add_section(1.0, 0.8, 0.8, 0.1, 0.2, 0.3, None, 0.5, 0.5, 0.4, 0.4, "box") == 4
    assert m.add_warping_section(4, 1e-3) is None
    # ids of other kinds are untouched
    assert m.add_node(0, 0, 0) == 1
    assert m.add_bar(1, 1, 1, 1) == 1


def test_values_are_stored_unchecked():
    # The model check judges values when an analysis runs, not the builder.
    m = v.Model()
    assert m.add_section(sx=-1.0, iy=0.0, sy=0.0) == 1
    assert m.add_section_var_lin({"SX": 2, "unrelated": 7.0}, {}, "x") == 2
    assert m.add_section_var_lin({}, {}, "é") == 3  # one byte can carry U+0000..U+00FF
    assert m.add_material(E=-5, nu=2.0, rho=-1.0, g_dyn=0.0) == 1
    assert m.add_material(np.float64(3e10), nu=np.float32(0.2)) == 2
    assert m.add_warping_section(section=99, iw=-1.0, beta_x=np.int64(2)) is None
    assert m.add_warping_section(99, 1.0) is None  # a second entry for the same section is appended


# (method, arguments, exception, exact message or None, argument named by the note)
CONVERSION_ERRORS = [
    ("add_section", dict(sx=None), TypeError, "must be real number, not NoneType", "sx"),
    ("add_section", dict(ix="1"), TypeError, None, "ix"),
    ("add_section", dict(iz=None), TypeError, None, "iz"),
    ("add_section", dict(sy="0.5"), TypeError, None, "sy"),
    ("add_section", dict(wz=[1.0]), TypeError, None, "wz"),
    ("add_section", dict(name=3), TypeError, "'int' object cannot be converted to 'PyString'", "name"),
    ("add_section_var_lin", dict(origin=[("sx", 1.0)], extremity={}, axis="y"), TypeError,
     "'list' object cannot be converted to 'PyDict'", "origin"),
    ("add_section_var_lin", dict(origin={}, extremity={"sx": "big"}, axis="y"), TypeError, None, "extremity"),
    ("add_section_var_lin", dict(origin={1: 2.0}, extremity={}, axis="y"), TypeError, None, "origin"),
    ("add_section_var_lin", dict(origin={}, extremity={}, axis="yz"), ValueError, "expected a string of length 1", "axis"),
    ("add_section_var_lin", dict(origin={}, extremity={}, axis=""), ValueError, "expected a string of length 1", "axis"),
    ("add_section_var_lin", dict(origin={}, extremity={}, axis=1), TypeError, None, "axis"),
    ("add_section_var_lin", dict(origin={}, extremity={}, axis="\u8f74"), ValueError,
     "section VAR LIN axis '\u8f74' (must be 'y' or 'z')", "axis"),
    ("add_section_var_lin", dict(origin={}, extremity={}, axis="y", name=b"n"), TypeError, None, "name"),
    ("add_section_var_para", dict(origin={}, mid=None, extremity={}), TypeError, None, "mid"),
    ("add_section_var_para", dict(origin={}, mid={}, extremity={"iy": None}), TypeError, None, "extremity"),
    ("add_warping_section", dict(section=1.0, iw=1.0), TypeError,
     "'float' object cannot be interpreted as an integer", "section"),
    ("add_warping_section", dict(section=2**63, iw=1.0), OverflowError, None, "section"),
    ("add_warping_section", dict(section=1, iw=None), TypeError, None, "iw"),
    ("add_warping_section", dict(section=1, iw=1.0, beta_x=None), TypeError, None, "beta_x"),
    ("add_material", dict(E=None), TypeError, None, "E"),
    ("add_material", dict(E=1.0, nu="0.2"), TypeError, None, "nu"),
    ("add_material", dict(E=1.0, g_dyn=None), TypeError, None, "g_dyn"),
    ("add_material", dict(E=1.0, alpha_temp="1e-5"), TypeError, None, "alpha_temp"),
    ("add_material", dict(E=1.0, name=1), TypeError, None, "name"),
]


@pytest.mark.parametrize("method, kwargs, exc, message, arg", CONVERSION_ERRORS)
def test_conversion_errors_name_the_argument_and_consume_no_id(method, kwargs, exc, message, arg):
    m = v.Model()
    with pytest.raises(exc) as e:
        getattr(m, method)(**kwargs)
    assert type(e.value) is exc
    if message is not None:
        assert str(e.value) == message
    assert notes(e) == [f"while processing '{arg}'"]
    # the failed call drew no id
    assert m.add_section() == 1
    assert m.add_material(1.0) == 1


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda m: m.add_material(), "missing 1 required positional argument: 'E'"),
        (lambda m: m.add_material(1.0, e=2.0), "unexpected keyword argument 'e'"),
        (lambda m: m.add_section_var_lin({}, {}), "missing 1 required positional argument: 'axis'"),
        (lambda m: m.add_section_var_para({}, {}), "missing 1 required positional argument: 'extremity'"),
        (lambda m: m.add_warping_section(1), "missing 1 required positional argument: 'iw'"),
        (lambda m: m.add_section(*range(15)), "takes 14 positional arguments but 15 were given"),
    ],
)
def test_binding_errors(call, text):
    with pytest.raises(TypeError, match=text):
        call(v.Model())


def test_reentrant_conversion_meets_the_writer_borrow():
    m = v.Model()

    class Sneaky:
        def __float__(self):
            m.add_material(1.0)
            return 1.0

    with pytest.raises(RuntimeError) as e:
        m.add_section(iy=Sneaky())
    assert str(e.value) == "Already borrowed"
    assert notes(e) == ["while processing 'iy'"]
    assert m.add_section() == 1
    assert m.add_material(1.0) == 1


@pytest.mark.parametrize(
    "method, signature",
    [
        ("add_material", "($self, E, nu=0.2, rho=None, g_dyn=9.81, alpha_temp=None, name=None)"),
        ("add_section", "($self, sx=0.0, sy=None, sz=None, ix=0.0, iy=0.0, iz=0.0, ipol=None, vy=None, wy=None, "
                        "vz=None, wz=None, name=None, exty=None, extz=None)"),
        ("add_section_var_lin", "($self, origin, extremity, axis, name=None)"),
        ("add_section_var_para", "($self, origin, mid, extremity, name=None)"),
        ("add_warping_section", "($self, section, iw, beta_x=0.0)"),
    ],
)
def test_signatures(method, signature):
    assert getattr(v.Model, method).__text_signature__ == signature


# ---- the records reach the analysis -------------------------------------------
# A cantilever along global X clamped at node 1 (local y = global Y, local z = global Z); the
# expectations are the Timoshenko cantilever's closed forms.

E, NU, A, IY, IZ, L, P = 2e11, 0.3, 0.01, 1e-4, 2e-4, 10.0, 1000.0


def cantilever(add_section, **material):
    m = v.Model()
    m.add_node(0, 0, 0)
    m.add_node(L, 0, 0)
    section = add_section(m)
    m.add_bar(1, 2, section, m.add_material(E, **material))
    m.support(1, "dx dy dz rx ry rz")
    for k in ({"fx": P}, {"fy": -P}, {"fz": -P}, {"mx": P}):
        m.load_case().nodal_force(2, **k)
    return m


def tip(m):
    r = m.solve()
    return [r.node_disp(2, dof, k) for k, dof in enumerate(("dx", "dy", "dz", "rx"))]


def test_section_and_material_values_reach_the_analysis():
    g = E / (2 * (1 + NU))
    m = cantilever(lambda m: m.add_section(sx=A, sy=0.005, sz=0.004, ix=3e-4, iy=IY, iz=IZ), nu=NU)
    assert tip(m) == pytest.approx([
        P * L / (E * A),
        -P * L**3 / (3 * E * IZ) - P * L / (g * 0.005),
        -P * L**3 / (3 * E * IY) - P * L / (g * 0.004),
        P * L / (g * 3e-4),
    ], rel=1e-9)


@pytest.mark.parametrize(
    "builder",
    [
        lambda m: m.add_section_var_lin({"sx": A, "ix": 3e-4, "iy": IY, "iz": IZ}, {"sx": A, "ix": 3e-4, "iy": IY,
                                                                                    "iz": IZ}, "Z"),
        lambda m: m.add_section_var_para(*[{"sx": A, "ix": 3e-4, "iy": IY, "iz": IZ}] * 3),
    ],
)
def test_varying_sections_with_equal_stations_act_as_constant(builder):
    constant = tip(cantilever(lambda m: m.add_section(sx=A, ix=3e-4, iy=IY, iz=IZ)))
    assert tip(cantilever(builder)) == pytest.approx(constant, rel=1e-9)


@pytest.mark.parametrize(
    "build, message",
    [
        (lambda m: m.add_section_var_lin({}, {}, "x"),
         "unsupported feature: section 2 VAR LIN axis 'x' (must be 'y' or 'z')"),
        (lambda m: m.add_section_var_lin({}, {}, "\u00e9"),
         "unsupported feature: section 2 VAR LIN axis '\u00e9' (must be 'y' or 'z')"),
        (lambda m: m.add_warping_section(1, -1.0), "section 1: warping constant iw must be finite and > 0 (got -1)"),
        # a shear area given as 0.0 is present (None would ignore shear) and judged as such
        (lambda m: m.add_section(sx=A, sy=0.0, ix=3e-4, iy=IY, iz=IZ), "section 2: sy must be finite and > 0 (got 0)"),
    ],
)
def test_stored_values_are_judged_by_the_model_check(build, message):
    m = cantilever(lambda m: m.add_section(sx=A, ix=3e-4, iy=IY, iz=IZ))
    build(m)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == "analysis failed: model error: " + message
