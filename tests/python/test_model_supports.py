"""Elastic, coupled and unilateral supports, soil springs and caps, soil zones and cable elements."""
import math

import pytest

import vantelorix as v
import members


def notes(exc_info):
    return getattr(exc_info.value, "__notes__", [])


def model_with_bar():
    m = v.Model()
    m.add_node(0, 0, 0)
    m.add_node(10, 0, 0)
    m.add_bar(1, 2, 1, 1)
    return m


K21 = [float(k) for k in range(1, 22)]


def test_every_builder_accepts_its_documented_calls():
    m = model_with_bar()
    assert m.elastic_support(1) is None
    assert m.elastic_support(2, kx=1e6, ky=None, kz=2e6, krx=0, kry=None, krz=3, rot_alpha=None) is None
    assert m.elastic_full_support(3, K21) is None
    assert m.elastic_full_support(4, tuple(range(21)), rot_alpha=0.1) is None
    assert m.unilateral_support(5, "DZ  rx") is None
    assert m.unilateral_support(5, "", sign=-1.0) is None
    assert m.unilateral_support(6, "dz dz", 2.0) is None  # a repeated name is harmless, the sign is stored as given
    assert m.soil_spring(1) is None
    assert m.soil_spring(2, "Dx", -5.0, 5.0) is None
    assert m.bar_soil_zones(1, [[1e6, 1e6, 1e6, 0.0, 4.0], (2e6, 2e6, 2e6, 0.0, 10.0)]) is None
    assert m.bar_soil_zones(1, []) is None
    assert m.bar_soil_plastic(1) is None
    assert m.bar_soil_plastic(1, "FZ", 50.0, pos=True, neg=False) is None
    assert m.bar_soil_plastic(1, axis="Mx") is None  # refused later by the soil-bar driver, not here


def test_cable_ids_are_their_own_sequence():
    m = model_with_bar()
    assert m.add_cable_element(1, 2, 10.0, 1e9) == 1
    with pytest.raises(TypeError) as e:
        m.add_cable_element(1, 2, None, 1e9)
    assert notes(e) == ["while processing 'l0'"]
    assert m.add_cable_element(n1=2, n2=1, l0=10, ea=1e9, w=0.5) == 2
    assert m.add_bar(1, 2, 1, 1) == 2


@pytest.mark.parametrize(
    "first, second, conflict",
    [
        (("elastic", 0.3), ("full", 0.5), (0.3, 0.5)),
        (("elastic", 0.3), ("full", 0.3), None),
        (("elastic", 0.3), ("full", 0.0), None),
        (("elastic", 0.3), ("full", None), None),
        (("rigid", 2.0), ("elastic", 1.0), (2, 1)),
        (("full", 0.25), ("elastic", -0.25), (0.25, -0.25)),
        (("elastic", None), ("elastic", 0.7), None),
        (("elastic", math.nan), ("elastic", 0.7), ("NaN", 0.7)),
    ],
)
def test_one_support_frame_per_node(first, second, conflict):
    m = v.Model()

    def add(kind, rot):
        if kind == "rigid":
            m.support(7, "dx", rot_alpha=rot)
        elif kind == "elastic":
            m.elastic_support(7, kz=1.0, rot_alpha=rot)
        else:
            m.elastic_full_support(7, K21, rot_alpha=rot)

    add(*first)
    if conflict is None:
        add(*second)
    else:
        with pytest.raises(ValueError) as e:
            add(*second)
        assert str(e.value) == (f"node 7: conflicting support rot_alpha ({conflict[0]} vs {conflict[1]}); "
                                "a node has a single support frame")
        # the refused support was not appended: repeating the first frame still passes
        if not math.isnan(first[1]):
            add(*first)


def test_unilateral_supports_carry_no_frame():
    m = v.Model()
    m.elastic_support(3, rot_alpha=0.4)
    m.unilateral_support(3, "dz")  # no angle, so no conflict
    # the node's frame is still the elastic support's: the same angle passes, another one is refused
    m.elastic_support(3, rot_alpha=0.4)
    with pytest.raises(ValueError) as e:
        m.elastic_support(3, rot_alpha=0.5)
    assert str(e.value) == "node 3: conflicting support rot_alpha (0.4 vs 0.5); a node has a single support frame"
    # and a unilateral support on a node without a frame leaves the node free to take any angle
    m.unilateral_support(4, "dz")
    m.elastic_support(4, rot_alpha=-0.2)


# (method, arguments, exception, exact message or None, argument named by the note or None)
ERRORS = [
    ("elastic_support", dict(node=1.5), TypeError, "'float' object cannot be interpreted as an integer", "node"),
    ("elastic_support", dict(node=1, krz="1"), TypeError, None, "krz"),
    ("elastic_support", dict(node=1, rot_alpha="0.1"), TypeError, None, "rot_alpha"),
    ("elastic_full_support", dict(node=1, k=K21[:20]), ValueError, "expected a sequence of length 21 (got 20)", "k"),
    ("elastic_full_support", dict(node=1, k=K21 + [0.0]), ValueError, "expected a sequence of length 21 (got 22)", "k"),
    ("elastic_full_support", dict(node=1, k=K21[:20] + ["x"]), TypeError, None, "k"),
    ("elastic_full_support", dict(node=1, k=5.0), TypeError, None, "k"),
    ("elastic_full_support", dict(node=1, k=K21, rot_alpha=[0.1]), TypeError, None, "rot_alpha"),
    ("unilateral_support", dict(node=1, dofs="dz uz"), ValueError, "unknown DOF 'uz'", None),
    ("unilateral_support", dict(node=1, dofs="DZ,RX"), ValueError, "unknown DOF 'dz,rx'", None),
    ("unilateral_support", dict(node=1, dofs=None), TypeError, None, "dofs"),
    ("unilateral_support", dict(node=1, dofs=["dz"]), TypeError, None, "dofs"),
    ("unilateral_support", dict(node=1, dofs="dz", sign=None), TypeError, None, "sign"),
    ("soil_spring", dict(node=1, dof="uz"), ValueError, "unknown DOF 'uz'", None),
    ("soil_spring", dict(node=1, dof=" dz"), ValueError, "unknown DOF ' dz'", None),
    ("soil_spring", dict(node=1, dof=None), TypeError, None, "dof"),
    ("soil_spring", dict(node=1, f_hi=None), TypeError, None, "f_hi"),
    ("soil_spring", dict(node=1, f_lo="0"), TypeError, None, "f_lo"),
    ("bar_soil_zones", dict(bar=1, zones=[[1.0, 1.0, 1.0, 0.0]]), ValueError,
     "expected a sequence of length 5 (got 4)", "zones"),
    ("bar_soil_zones", dict(bar=1, zones="abcde"), TypeError, "Can't extract `str` to `Vec`", "zones"),
    ("bar_soil_zones", dict(bar=1, zones=[[1.0, 1.0, "a", 0.0, 1.0]]), TypeError, None, "zones"),
    ("bar_soil_zones", dict(bar=1, zones=None), TypeError, None, "zones"),
    # every argument converts before the bar is looked up
    ("bar_soil_zones", dict(bar=99, zones=[[1.0]]), ValueError, "expected a sequence of length 5 (got 1)", "zones"),
    ("bar_soil_zones", dict(bar=99, zones=[]), ValueError, "unknown bar 99", None),
    ("bar_soil_plastic", dict(bar=1, axis="fzz"), ValueError, "unknown soil axis 'fzz' (expected fx/fy/fz/mx)", None),
    ("bar_soil_plastic", dict(bar=1, axis="FY "), ValueError, "unknown soil axis 'fy ' (expected fx/fy/fz/mx)", None),
    ("bar_soil_plastic", dict(bar=1, axis="dz"), ValueError, "unknown soil axis 'dz' (expected fx/fy/fz/mx)", None),
    ("bar_soil_plastic", dict(bar=1, pos=1), TypeError, None, "pos"),
    ("bar_soil_plastic", dict(bar=1, neg=None), TypeError, None, "neg"),
    ("bar_soil_plastic", dict(bar=1, p_lim=None), TypeError, None, "p_lim"),
    # conversions come before the axis word is judged
    ("bar_soil_plastic", dict(bar=1, axis="q", p_lim="x"), TypeError, None, "p_lim"),
    ("add_cable_element", dict(n1=1, n2=2.0, l0=1.0, ea=1.0), TypeError, None, "n2"),
    ("add_cable_element", dict(n1=1, n2=2, l0=1.0, ea=1.0, w=None), TypeError, None, "w"),
]


@pytest.mark.parametrize("method, kwargs, exc, message, arg", ERRORS)
def test_errors(method, kwargs, exc, message, arg):
    m = model_with_bar()
    with pytest.raises(exc) as e:
        getattr(m, method)(**kwargs)
    assert type(e.value) is exc
    if message is not None:
        assert str(e.value) == message
    assert notes(e) == ([f"while processing '{arg}'"] if arg else [])
    assert m.add_cable_element(1, 2, 1.0, 1.0) == 1


@pytest.mark.parametrize(
    "f_lo, f_hi, message",
    [
        (0.0, math.inf, None),
        (-math.inf, 0.0, None),
        (-math.inf, math.inf, None),
        (5.0, 5.0, None),
        (-100.0, -10.0, None),
        (math.nan, 10.0, "f_lo must not be NaN"),
        (0.0, math.nan, "f_hi must not be NaN"),
        (10.0, 5.0, "f_lo must be <= f_hi (got f_lo = 10, f_hi = 5)"),
        (0.0, -0.001, "f_lo must be <= f_hi (got f_lo = 0, f_hi = -0.001)"),
        (math.inf, 5.0, "f_lo must be <= f_hi (got f_lo = inf, f_hi = 5)"),
    ],
)
def test_soil_spring_caps_must_make_an_interval(f_lo, f_hi, message):
    # The soil driver clamps the reaction into [f_lo, f_hi]: a NaN or crossed
    # pair is refused where it is written, not discovered as a wrong clamp.
    m = v.Model()
    m.elastic_support(1, kz=1e6)
    if message is None:
        assert m.soil_spring(1, "dz", f_lo, f_hi) is None
    else:
        with pytest.raises(ValueError) as e:
            m.soil_spring(1, f_lo=f_lo, f_hi=f_hi)
        assert str(e.value) == message
        assert notes(e) == []


def test_unknown_dof_is_reported_before_the_caps():
    m = v.Model()
    with pytest.raises(ValueError, match="^unknown DOF 'q'$"):
        m.soil_spring(1, "q", 10.0, 5.0)


def test_reentrant_conversion_meets_the_writer_borrow():
    m = model_with_bar()

    class Sneaky:
        def __float__(self):
            m.add_cable_element(1, 2, 1.0, 1.0)
            return 1.0

    with pytest.raises(RuntimeError) as e:
        m.elastic_support(1, kz=Sneaky())
    assert str(e.value) == "Already borrowed"
    assert notes(e) == ["while processing 'kz'"]
    assert m.add_cable_element(1, 2, 1.0, 1.0) == 1


@pytest.mark.parametrize(
    "method, signature",
    [
        ("bar_soil_zones", "($self, bar, zones)"),
        ("add_cable_element", "($self, n1, n2, l0, ea, w=0.0)"),
        ("elastic_support", "($self, node, kx=None, ky=None, kz=None, krx=None, kry=None, krz=None, rot_alpha=None)"),
        ("elastic_full_support", "($self, node, k, rot_alpha=None)"),
        ("unilateral_support", "($self, node, dofs, sign=1.0)"),
        ("soil_spring", '($self, node, dof="dz", f_lo=0.0, f_hi=...)'),
        ("bar_soil_plastic", '($self, bar, axis="fz", p_lim=0.0, pos=True, neg=True)'),
    ],
)
def test_signatures(method, signature):
    assert getattr(v.Model, method).__text_signature__ == signature


# ---- the records reach the analysis -------------------------------------------

E, A, IY, IZ, L, P = 2e11, 0.01, 1e-4, 2e-4, 10.0, 1000.0


def cantilever():
    return members.cantilever(L, 1, dict(E=E), dict(sx=A, ix=1e-4, iy=IY, iz=IZ)).model


def packed(diagonal):
    # column-packed lower triangle of a diagonal 6x6 matrix: K(j, j) sits at 6j - j(j-1)/2
    k = [0.0] * 21
    for j, kj in enumerate(diagonal):
        k[6 * j - j * (j - 1) // 2] = kj
    return k


@pytest.mark.parametrize(
    "add_spring",
    [
        lambda m: m.elastic_support(2, kx=2e8, kz=5e4),
        lambda m: m.elastic_full_support(2, packed([2e8, 0, 5e4, 0, 0, 0])),
    ],
)
def test_tip_springs_share_the_load_with_the_cantilever(add_spring):
    m = cantilever()
    add_spring(m)
    m.load_case().nodal_force(2, fz=-P)
    m.load_case().nodal_force(2, fx=P)
    r = m.solve()
    assert r.node_disp(2, "dz", 0) == pytest.approx(-P / (5e4 + 3 * E * IY / L**3), rel=1e-9)
    assert r.node_disp(2, "dx", 1) == pytest.approx(P / (2e8 + E * A / L), rel=1e-9)


def test_soil_zones_carry_a_free_bar():
    # A free bar resting on a uniform Winkler bed (two zones of equal moduli) under a uniform load sinks
    # uniformly by w / k.
    m = v.Model()
    m.add_node(0, 0, 0)
    m.add_node(L, 0, 0)
    m.add_bar(1, 2, m.add_section(sx=A, ix=1e-4, iy=IY, iz=IZ), m.add_material(E))
    m.bar_soil_zones(1, [[1e5, 1e5, 2e5, 1e5, 4.0], [1e5, 1e5, 2e5, 1e5, L]])
    m.load_case().bar_uniform(1, wz=-50.0)
    r = m.solve()
    assert [r.node_disp(n, "dz") for n in (1, 2)] == pytest.approx([-50.0 / 2e5] * 2, rel=1e-9)
    # the zones' far edges are stored as given: a bed that stops short of the bar end is refused
    m.bar_soil_zones(1, [[1e5, 1e5, 2e5, 1e5, 4.0], [1e5, 1e5, 2e5, 1e5, 9.0]])
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == ("analysis failed: model error: unsupported feature: "
                            "bar 1 soil_zones last zone ends at 9 but must reach the bar length 10")


def test_cable_elements_are_held_for_the_cable_analyses():
    m = cantilever()
    m.add_cable_element(1, 2, 10.0, 1e9)
    m.load_case()
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value).startswith("analysis failed: model error: cable element 1: weightless (w = 0) and slack "
                                   "(chord 10 <= l0 10)")


@pytest.mark.parametrize("dofs", ["DZ  rx", " rx\u3000dz\t", "dz rx dz"])
def test_unilateral_support_blocks_exactly_its_words(dofs):
    # The linear solve holds every blocked DOF of a unilateral support; the
    # sign only matters to the uplift driver.
    m = cantilever()
    m.unilateral_support(2, dofs, -1.0)
    m.load_case().nodal_force(2, fy=P, fz=-P, mx=5.0)
    r = m.solve()
    assert [r.node_disp(2, d) for d in ("dz", "rx")] == [0.0, 0.0]
    assert [r.reaction(2, d) for d in ("dz", "rx")] == pytest.approx([P, -5.0], rel=1e-12)
    assert r.node_disp(2, "dy") == pytest.approx(P * L**3 / (3 * E * IZ), rel=1e-9)
