"""Load cases: handles, ids, the load methods' conversions and the borrows a handle takes."""
import gc
import math
import sys

import numpy as np
import pytest

import vantelorix as v
import members


def notes(exc_info):
    return getattr(exc_info.value, "__notes__", [])


def is_panic(exc):
    return type(exc).__name__ == "PanicException" and not isinstance(exc, Exception)


def test_case_ids_count_from_one_and_names_are_optional_text():
    m = v.Model()
    assert [m.load_case().id, m.load_case("G").id, m.load_case(name=None).id] == [1, 2, 3]
    with pytest.raises(TypeError) as e:
        m.load_case(7)
    assert notes(e) == ["while processing 'name'"]
    assert m.load_case("Q").id == 4  # the failed call drew no id
    # counters of other kinds are untouched
    assert m.add_node(0, 0, 0) == 1


def test_handles_keep_their_model_alive():
    m = v.Model()
    base = sys.getrefcount(m)
    lc = m.load_case()
    assert sys.getrefcount(m) == base + 1
    lc2 = m.load_case()
    del lc2
    gc.collect()
    assert sys.getrefcount(m) == base + 1
    del m
    gc.collect()
    # the script dropped the model; the handle still reaches it
    assert lc.nodal_force(1, fz=-10.0) is None
    assert lc.id == 1


def test_load_case_cannot_be_constructed_or_changed():
    with pytest.raises(TypeError, match=r"^cannot create 'builtins\.LoadCase' instances$"):
        v.LoadCase()
    lc = v.Model().load_case()
    with pytest.raises(AttributeError):
        lc.id = 5
    with pytest.raises(AttributeError):
        lc.extra = 1


def test_every_load_method_accepts_its_documented_calls():
    m = v.Model()
    lc = m.load_case()
    t = v.Tendon(1, 0.0, -0.5, 0.0, 1000.0)
    tr = v.CableTrace(1, [(0, 0, 0), (5, 0, -0.5), (10, 0, 0)], 1000.0)
    calls = [
        lambda: lc.nodal_force(1),
        lambda: lc.nodal_force(node=np.int64(1), fx=1, fy=2.0, fz=np.float64(3), mx=4, my=5, mz=6),
        lambda: lc.bar_uniform(1, wz=-10.0, local=True, projected=True),
        lambda: lc.bar_uniform(1, 0, 0, -1, np.bool_(False), False),
        lambda: lc.thermal(1, dt=20.0, gy=1.0, gz=-1.0),
        lambda: lc.add_tendon_loads(t, 10.0),
        lambda: lc.add_tendon_loads(tendon=t, length=0),
        lambda: lc.add_cable_trace_loads(tr, 10.0),
        lambda: lc.add_cable_trace_loads(trace=tr, length=-1.0),
        lambda: lc.self_weight(),
        lambda: lc.self_weight(0.0, 0.0, -9.80665),
        lambda: lc.bar_concentrated(1, 0.5, fz=-100.0, local=True),
        lambda: lc.bar_linear(1),
        lambda: lc.bar_linear(1, wz1=-1.0, wz2=-2.0, x1=0.8, x2=0.2),  # x1 > x2 is judged at analysis time
        lambda: lc.bar_parabolic(1, 0, 0, -1, 0, 0, -2, 0, 0, -1, False, True),
        lambda: lc.imposed_strain(1, eps_x=1e-4, kappa_z=1e-5),
        lambda: lc.imposed_strain_linear(1, 0.0, 1.0, [1e-4, 0, 0, 0], (0, 0, 0, 1e-5)),
        lambda: lc.imposed_strain_parabolic(1, [0] * 4, [1, 2, 3, 4], (0, 0, 0, 0)),
        lambda: lc.dislocation(1, 0.5, (0, 0, 0, 1)),
        lambda: lc.shear_dislocation(1, 0.25, vy=1.0),
        lambda: lc.support_disp(1),
        lambda: lc.support_disp(1, dz=-0.01),
        lambda: lc.support_disp(1, 0.0, None, -0.01, None, None, 0.001),
    ]
    for call in calls:
        assert call() is None
    # loads go into the case and never take ids
    assert m.load_case().id == 2


# (method, arguments, exception, exact message or None, argument named by the note)
CONVERSION_ERRORS = [
    ("nodal_force", dict(node=1.0), TypeError, "'float' object cannot be interpreted as an integer", "node"),
    ("nodal_force", dict(node=2**63), OverflowError, None, "node"),
    ("nodal_force", dict(node=1, mz=None), TypeError, None, "mz"),
    ("bar_uniform", dict(bar=1, local=1), TypeError, "'int' object cannot be converted to 'PyBool'", "local"),
    ("bar_uniform", dict(bar=1, projected=None), TypeError, None, "projected"),
    ("bar_uniform", dict(bar=1, wy="1"), TypeError, None, "wy"),
    ("thermal", dict(bar=1, dt=None), TypeError, None, "dt"),
    ("self_weight", dict(gz=None), TypeError, None, "gz"),
    ("bar_concentrated", dict(bar=1, at=None), TypeError, None, "at"),
    ("bar_concentrated", dict(bar=1, at=0.5, local=0), TypeError, None, "local"),
    ("bar_linear", dict(bar=1, x2=None), TypeError, None, "x2"),
    ("bar_linear", dict(bar=1, projected="yes"), TypeError, None, "projected"),
    ("bar_parabolic", dict(bar=1, wzm=[1.0]), TypeError, None, "wzm"),
    ("imposed_strain", dict(bar=1, kappa_y="0"), TypeError, None, "kappa_y"),
    ("imposed_strain_linear", dict(bar=1, x1=0.0, x2=1.0, e1=[0, 0, 0], e2=[0, 0, 0, 0]), ValueError,
     "expected a sequence of length 4 (got 3)", "e1"),
    ("imposed_strain_linear", dict(bar=1, x1=0.0, x2=1.0, e1=[0] * 4, e2="abcd"), TypeError, None, "e2"),
    ("imposed_strain_linear", dict(bar=1, x1=None, x2=1.0, e1=[0] * 4, e2=[0] * 4), TypeError, None, "x1"),
    ("imposed_strain_parabolic", dict(bar=1, e0=[0] * 4, emid=[0] * 5, e1=[0] * 4), ValueError,
     "expected a sequence of length 4 (got 5)", "emid"),
    ("imposed_strain_parabolic", dict(bar=1, e0=[0] * 4, emid=[0] * 4, e1=3.0), TypeError, None, "e1"),
    ("dislocation", dict(bar=1, at=0.5, jump=[0, 0, 1]), ValueError, "expected a sequence of length 4 (got 3)", "jump"),
    ("shear_dislocation", dict(bar=1, at=0.5, vz=None), TypeError, None, "vz"),
    ("support_disp", dict(node=1, rx="0"), TypeError, None, "rx"),
    ("add_tendon_loads", dict(tendon=object(), length=1.0), TypeError, None, "tendon"),
    ("add_tendon_loads", dict(tendon=v.CableTrace(1, [], 0.0), length=1.0), TypeError,
     "'CableTrace' object cannot be converted to 'Tendon'", "tendon"),
    ("add_tendon_loads", dict(tendon=v.Tendon(1, 0, 0, 0, 1), length=None), TypeError, None, "length"),
    ("add_cable_trace_loads", dict(trace=v.Tendon(1, 0, 0, 0, 1), length=1.0), TypeError,
     "'Tendon' object cannot be converted to 'CableTrace'", "trace"),
    ("add_cable_trace_loads", dict(trace=v.CableTrace(1, [], 0.0), length="1"), TypeError, None, "length"),
]


@pytest.mark.parametrize("method, kwargs, exc, message, arg", CONVERSION_ERRORS)
def test_conversion_errors_name_the_argument(method, kwargs, exc, message, arg):
    lc = v.Model().load_case()
    with pytest.raises(exc) as e:
        getattr(lc, method)(**kwargs)
    assert type(e.value) is exc
    if message is not None:
        assert str(e.value) == message
    assert notes(e) == [f"while processing '{arg}'"]


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda lc: lc.bar_concentrated(1), "missing 1 required positional argument: 'at'"),
        (lambda lc: lc.dislocation(1, 0.5), "missing 1 required positional argument: 'jump'"),
        (lambda lc: lc.imposed_strain_linear(1, 0.0), "missing 3 required positional arguments: 'x2', 'e1', and 'e2'"),
        (lambda lc: lc.self_weight(0, 0, -9.81, 1), "takes 3 positional arguments but 4 were given"),
        (lambda lc: lc.nodal_force(1, f=1.0), "unexpected keyword argument 'f'"),
        (lambda lc: lc.add_tendon_loads(length=1.0), "missing 1 required positional argument: 'tendon'"),
    ],
)
def test_binding_errors(call, text):
    with pytest.raises(TypeError, match=text):
        call(v.Model().load_case())


@pytest.mark.parametrize(
    "reenter, message",
    [
        (lambda m, lc: lc.nodal_force(1), "Already borrowed"),
        (lambda m, lc: lc.add_tendon_loads(v.Tendon(1, 0, 0, 0, 1), 1.0), "Already borrowed"),
        (lambda m, lc: m.load_case(), "Already borrowed"),
        (lambda m, lc: lc.id, "Already mutably borrowed"),
    ],
)
def test_a_handle_meeting_its_busy_model_is_a_panic(reenter, message):
    # Only a conversion that re-enters the model can make the model busy
    # while a handle needs it; that is a broken invariant, not a user error.
    m = v.Model()
    lc = m.load_case()

    class Sneaky:
        def __float__(self):
            reenter(m, lc)
            return 0.0

    with pytest.raises(BaseException) as e:
        m.add_node(Sneaky(), 0.0, 0.0)
    assert is_panic(e.value)
    assert str(e.value).startswith(message)
    # the model is free again and consumed no id
    assert m.add_node(0, 0, 0) == 1
    assert m.load_case().id == 2


@pytest.mark.parametrize(
    "method, signature",
    [
        ("nodal_force", "($self, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)"),
        ("bar_uniform", "($self, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)"),
        ("thermal", "($self, bar, dt=0.0, gy=0.0, gz=0.0)"),
        ("add_tendon_loads", "($self, tendon, length)"),
        ("add_cable_trace_loads", "($self, trace, length)"),
        ("self_weight", "($self, gx=0.0, gy=0.0, gz=...)"),
        ("bar_concentrated", "($self, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)"),
        ("bar_linear", "($self, bar, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, local=False, "
                       "projected=False, x1=0.0, x2=1.0)"),
        ("bar_parabolic", "($self, bar, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=0.0, wx1=0.0, wy1=0.0, "
                          "wz1=0.0, local=False, projected=False)"),
        ("imposed_strain", "($self, bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0)"),
        ("imposed_strain_linear", "($self, bar, x1, x2, e1, e2)"),
        ("imposed_strain_parabolic", "($self, bar, e0, emid, e1)"),
        ("dislocation", "($self, bar, at, jump)"),
        ("shear_dislocation", "($self, bar, at, vy=0.0, vz=0.0)"),
        ("support_disp", "($self, node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None)"),
    ],
)
def test_member_table(method, signature):
    assert getattr(v.LoadCase, method).__text_signature__ == signature


def test_member_order_and_registration():
    members = [k for k in vars(v.LoadCase) if not k.startswith("_")]
    assert members == [
        "nodal_force", "bar_uniform", "thermal", "add_tendon_loads", "add_cable_trace_loads", "self_weight",
        "bar_concentrated", "bar_linear", "bar_parabolic", "imposed_strain", "imposed_strain_linear",
        "imposed_strain_parabolic", "dislocation", "shear_dislocation", "support_disp", "id",
    ]
    assert v.__all__.index("LoadCase") == v.__all__.index("Model") + 1
    assert v.LoadCase.__doc__ == "A handle to a load case (`vantelorix.LoadCase`), used to attach loads."


# ---- the records reach the analysis -------------------------------------------
# A cantilever along global X, clamped at node 1 (local y = global Y, local z = global Z), solved
# once with one case per load; each expectation is a textbook closed form of beam theory.

E, A, IY, IZ, L = 2e11, 0.01, 1e-4, 2e-4, 10.0
RHO, ALPHA = 7850.0, 1.2e-5
P, W, EPS = 1000.0, 3.0, 1e-4
KINK = 2000.0 * 0.1 / math.sqrt(1.01)  # deviation force of two segments at slope 0.1 under 1000


def cantilever():
    return members.cantilever(L, 1, dict(E=E, rho=RHO, alpha_temp=ALPHA), dict(sx=A, iy=IY, iz=IZ, ix=1e-4)).model


# (load, quantity ("disp" at the tip or "reaction" at the clamp), dof, expected value)
ANALYSED = [
    (lambda lc: lc.nodal_force(2, fz=-P), "disp", "dz", -P * L**3 / (3 * E * IY)),
    (lambda lc: lc.nodal_force(2, fy=P), "disp", "dy", P * L**3 / (3 * E * IZ)),
    (lambda lc: lc.nodal_force(2, fx=P), "disp", "dx", P * L / (E * A)),
    (lambda lc: lc.nodal_force(2, mz=P), "disp", "rz", P * L / (E * IZ)),
    (lambda lc: lc.bar_uniform(1, wz=-W), "disp", "dz", -W * L**4 / (8 * E * IY)),
    (lambda lc: lc.bar_uniform(1, wy=W, local=True), "disp", "dy", W * L**4 / (8 * E * IZ)),
    (lambda lc: lc.bar_concentrated(1, 0.5, fz=-P), "disp", "dz", -P * (L / 2) ** 2 * (3 * L - L / 2) / (6 * E * IY)),
    (lambda lc: lc.bar_linear(1, wz2=-W), "disp", "dz", -11 * W * L**4 / (120 * E * IY)),
    (lambda lc: lc.bar_linear(1, wz1=-W, wz2=-W, x1=0.2, x2=0.8), "reaction", "dz", 0.6 * W * L),
    (lambda lc: lc.bar_parabolic(1, wzm=-W), "reaction", "dz", 2 * W * L / 3),
    (lambda lc: lc.bar_parabolic(1, wy0=-W, wym=-W, wy1=-W), "reaction", "dy", W * L),
    (lambda lc: lc.thermal(1, dt=20.0), "disp", "dx", ALPHA * 20.0 * L),
    (lambda lc: lc.self_weight(), "reaction", "dz", RHO * A * L * 9.81),
    (lambda lc: lc.self_weight(gx=-2.0, gz=0.0), "reaction", "dx", RHO * A * L * 2.0),
    (lambda lc: lc.imposed_strain(1, eps_x=EPS), "disp", "dx", EPS * L),
    (lambda lc: lc.imposed_strain_linear(1, 0.0, 0.5, [EPS, 0, 0, 0], [EPS, 0, 0, 0]), "disp", "dx", EPS * L / 2),
    (lambda lc: lc.imposed_strain_parabolic(1, [0] * 4, [EPS, 0, 0, 0], [0] * 4), "disp", "dx", 2 * EPS * L / 3),
    (lambda lc: lc.dislocation(1, 0.5, (0.01, 0, 0, 0)), "disp", "dx", 0.01),
    (lambda lc: lc.support_disp(1, dz=-0.01), "disp", "dz", -0.01),
    # the parabolic tendon's balancing load 8 P f / L^2 (f = 0.5 below the chord) lifts along local +y
    (lambda lc: lc.add_tendon_loads(v.Tendon(1, 0.0, -0.5, 0.0, P), L), "disp", "dy",
     (8 * P * 0.5 / L**2) * L**4 / (8 * E * IZ)),
    (lambda lc: lc.add_tendon_loads(v.Tendon(1, 0.0, -0.5, 0.0, P), 0.0), "disp", "dy", 0.0),
    (lambda lc: lc.add_cable_trace_loads(v.CableTrace(1, [(0, 0, 0), (5, 0, -0.5), (10, 0, 0)], P), L), "reaction",
     "dz", -KINK),
    (lambda lc: lc.add_cable_trace_loads(v.CableTrace(1, [(0, 0, 0), (5, 0, -0.5), (10, 0, 0)], P), L), "disp", "dz",
     KINK * (L / 2) ** 2 * (3 * L - L / 2) / (6 * E * IY)),
    (lambda lc: lc.add_cable_trace_loads(v.CableTrace(1, [(0, 0, 0), (10, 0, 0)], P), L), "reaction", "dz", 0.0),
]


def test_every_load_record_reaches_the_analysis():
    m = cantilever()
    for load, *_ in ANALYSED:
        load(m.load_case())
    r = m.solve()
    for k, (_, what, dof, expected) in enumerate(ANALYSED):
        got = r.node_disp(2, dof, k) if what == "disp" else r.reaction(1, dof, k)
        assert got == pytest.approx(expected, rel=1e-9, abs=1e-12), k


def test_shear_dislocations_slip_along_their_own_axes():
    m = cantilever()
    m.load_case().shear_dislocation(1, 0.5, vy=0.01)
    m.load_case().shear_dislocation(1, 0.25, vz=0.02)
    r = m.solve()
    assert abs(r.node_disp(2, "dy", 0)) == pytest.approx(0.01, rel=1e-9)
    assert r.node_disp(2, "dz", 0) == pytest.approx(0.0, abs=1e-15)
    assert abs(r.node_disp(2, "dz", 1)) == pytest.approx(0.02, rel=1e-9)
    assert r.node_disp(2, "dy", 1) == pytest.approx(0.0, abs=1e-15)


def test_loads_accumulate_in_call_order_on_their_own_case():
    m = cantilever()
    a = m.load_case()
    b = m.load_case()
    a.nodal_force(2, fz=-P)
    b.nodal_force(2, fz=-2 * P)
    a.nodal_force(2, fz=-P)
    r = m.solve()
    assert r.reaction(1, "dz", 0) == pytest.approx(2 * P, rel=1e-12)
    assert r.reaction(1, "dz", 1) == pytest.approx(2 * P, rel=1e-12)


def test_ids_are_checked_only_at_analysis_time():
    m = cantilever()
    m.load_case().nodal_force(99, fz=1.0)
    with pytest.raises(ValueError, match=r"^analysis failed: model error: load case 1 references missing node 99"):
        m.solve()


# (load with the frame flags as keywords; a cantilever inclined 3:4 in the XZ plane, L = 5)
FRAMED = [
    lambda lc, **f: lc.bar_uniform(1, wz=-2.0, **f),
    lambda lc, **f: lc.bar_concentrated(1, 0.5, fz=-2.0, **f),
    lambda lc, **f: lc.bar_linear(1, wz1=-2.0, wz2=-1.0, **f),
    lambda lc, **f: lc.bar_parabolic(1, wz0=-2.0, wzm=-1.0, wz1=-2.0, **f),
]


@pytest.mark.parametrize("load", FRAMED)
def test_projected_wins_over_local(load):
    m = v.Model()
    m.add_node(0, 0, 0)
    m.add_node(3, 0, 4)
    m.add_bar(1, 2, m.add_section(sx=A, iy=IY, iz=IZ, ix=1e-4), m.add_material(E))
    m.support(1, "dx dy dz rx ry rz")
    flags = [{}, {"local": True}, {"projected": True}, {"local": True, "projected": True}]
    for f in flags:
        load(m.load_case(), **f)
    r = m.solve()
    dx = [r.reaction(1, "dx", k) for k in range(4)]
    dz = [r.reaction(1, "dz", k) for k in range(4)]
    # a local load along local z (normal to the bar, (-0.8, 0, 0.6) here) has a horizontal resultant;
    # global and projected vertical densities have none
    assert dx[0] == pytest.approx(0.0, abs=1e-9) and dx[2] == pytest.approx(0.0, abs=1e-9)
    assert abs(dx[1]) > 0.5
    assert (dx[3], dz[3]) == (dx[2], dz[2])
    # the projected density acts over the horizontal length 3 instead of the bar length 5
    assert dz[2] == pytest.approx(0.6 * dz[0], rel=1e-12)
