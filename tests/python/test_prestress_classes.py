"""Tendon geometry classes: parabolic tendons, passage-point profiles and polyline cable traces.

Expected values come from independent constructions: numpy polynomial fits for the parabola,
fine sampling of the profile for its deviation angle, and numpy vector algebra for the kinks.
"""
import math

import numpy as np
import pytest

import vantelorix as v


def notes(exc_info):
    return getattr(exc_info.value, "__notes__", [])


# ---- Tendon -----------------------------------------------------------------

def test_tendon_closed_forms_of_a_symmetric_drape():
    t = v.Tendon(1, 0.0, 0.3, 0.0, 1000.0)
    assert t.sag() == pytest.approx(0.3, abs=1e-15)
    assert t.e_at(0.5) == pytest.approx(0.3, abs=1e-15)
    assert t.balancing_udl(10.0) == pytest.approx(-24.0, rel=1e-15)  # -8 P f / L^2
    assert t.anchor_tangents(10.0) == pytest.approx((0.12, -0.12), rel=1e-15)
    assert t.end_moments() == (0.0, 0.0)
    assert t.axial_force() == 1000.0
    assert t.balancing_udl(0.0) == 0.0
    assert t.anchor_tangents(-1.0) == (0.0, 0.0)
    assert math.isnan(t.balancing_udl(math.nan))  # a NaN length must not pass as "no load"


@pytest.mark.parametrize("seed", range(5))
def test_tendon_against_a_fitted_parabola(seed):
    rng = np.random.default_rng(seed)
    e0, em, e1 = rng.uniform(-0.8, 0.8, 3)
    p_force = rng.uniform(1e5, 5e6)
    length = rng.uniform(5.0, 60.0)
    t = v.Tendon(7, e0, em, e1, p_force)
    coeffs = np.polyfit([0.0, 0.5, 1.0], [e0, em, e1], 2)  # e(xi)
    d1 = np.polyder(coeffs)
    for xi in (-0.25, 0.0, 0.1, 0.5, 0.77, 1.0, 1.3):
        assert t.e_at(xi) == pytest.approx(np.polyval(coeffs, xi), abs=1e-12)
    assert t.anchor_tangents(length) == pytest.approx(
        (np.polyval(d1, 0.0) / length, np.polyval(d1, 1.0) / length), rel=1e-9, abs=1e-14)
    # the transverse load the tendon puts on the concrete is P e''(x), e'' along the bar
    assert t.balancing_udl(length) == pytest.approx(p_force * 2.0 * coeffs[0] / length**2, rel=1e-9)
    # with the anchor kicks +P e'(0) and -P e'(L), the balancing load is in equilibrium
    ta, tb = t.anchor_tangents(length)
    assert p_force * ta - p_force * tb + t.balancing_udl(length) * length == pytest.approx(0.0, abs=1e-6 * p_force)
    assert t.end_moments() == pytest.approx((p_force * e0, p_force * e1), rel=1e-15)


def test_tendon_exposes_methods_only():
    t = v.Tendon(bar=3, e_start=0.1, e_mid=-0.2, e_end=0.1, force=2.0)
    assert not hasattr(t, "bar") and not hasattr(t, "force")
    with pytest.raises(AttributeError):
        t.force = 1.0
    assert [k for k in vars(v.Tendon) if not k.startswith("_")] == [
        "sag", "e_at", "axial_force", "end_moments", "balancing_udl", "anchor_tangents", "from_passage_points"]
    assert v.Tendon.__text_signature__ == "(bar, e_start, e_mid, e_end, force, points=None, direction=None)"
    assert v.Tendon.from_passage_points.__text_signature__ == "(bar, points, force)"


# ---- PassageProfile ---------------------------------------------------------

PTS = [(0.0, 0.0), (5.0, -0.5), (10.0, 0.0), (15.0, 0.25)]


def test_profile_of_two_pieces():
    p = v.PassageProfile(PTS)
    assert p.x_range() == (0.0, 15.0)
    assert p.slope(0.0) == pytest.approx(-0.2, rel=1e-12)
    assert p.slope(10.0 - 1e-9) == pytest.approx(0.2, rel=1e-6)
    assert p.slope(10.0 + 1e-9) == pytest.approx(0.2, rel=1e-6)
    assert p.e(7.5) == pytest.approx(-0.375, rel=1e-12)
    for x, expected in [(5.0, 0.2), (10.0, 0.4), (15.0, 0.7), (20.0, 0.7), (-1.0, 0.04)]:
        assert p.alpha(x) == pytest.approx(expected, rel=1e-12), x
    t = p.to_tendon(3, 1000.0)
    assert (t.e_at(0.0), t.e_at(0.5), t.e_at(1.0)) == pytest.approx((0.0, -0.375, 0.25), abs=1e-12)
    # the static sampler gives the same tendon
    u = v.Tendon.from_passage_points(3, PTS, 1000.0)
    assert [u.e_at(x) for x in (0.0, 0.5, 1.0)] == [t.e_at(x) for x in (0.0, 0.5, 1.0)]
    assert u.axial_force() == 1000.0


@pytest.mark.parametrize("seed", range(4))
def test_profile_is_a_c1_chain_through_the_points(seed):
    rng = np.random.default_rng(100 + seed)
    xs = np.cumsum(rng.uniform(2.0, 6.0, 7))
    es = rng.uniform(-0.08, 0.08, 7)  # gentle enough for these seeds to stay below the slope limit
    pts = list(zip(xs.tolist(), es.tolist()))
    p = v.PassageProfile(pts)
    for x, e in pts:
        assert p.e(x) == pytest.approx(e, abs=1e-12)
    h = 1e-7
    for x in xs[2:-1]:  # joints between pieces: continuous slope, and e'' piecewise constant
        left = (p.e(x) - p.e(x - h)) / h
        right = (p.e(x + h) - p.e(x)) / h
        assert left == pytest.approx(right, abs=1e-5)
    # alpha is the total variation of the slope: sample it (joints included) and sum the jumps
    grid = np.union1d(np.linspace(xs[0], xs[-1], 2001), xs)
    slopes = np.array([p.slope(x) for x in grid])
    assert p.alpha(xs[-1]) == pytest.approx(np.abs(np.diff(slopes)).sum(), rel=1e-9)
    assert max(abs(s) for s in slopes) <= 0.4


@pytest.mark.parametrize(
    "points, message",
    [
        ([(0, 0), (1, 0)], "a passage-point profile needs at least 3 points (a parabola)"),
        ([], "a passage-point profile needs at least 3 points (a parabola)"),
        ([(0, 0), (5, 0), (5, 1)], "passage-point abscissae must be strictly increasing along the bar"),
        ([(0, 0), (5, -0.5), (4, 0)], "passage-point abscissae must be strictly increasing along the bar"),
        ([(0, 0), (1, -1), (2, 0)], "passage-point profile slope |e'| = 2 exceeds the small-slope limit (0.4); "
                                    "use a full curvilinear CableTrace for a steep duct"),
    ],
)
def test_profile_failures(points, message):
    with pytest.raises(ValueError) as e:
        v.PassageProfile(points)
    assert str(e.value) == message
    with pytest.raises(ValueError) as e:
        v.Tendon.from_passage_points(1, points, 1.0)
    assert str(e.value) == message


def test_the_first_steep_piece_end_is_reported():
    # second piece: from (10, 0) with slope 0.2 to (11, 1): e'' = 1.6, end slope 1.8
    with pytest.raises(ValueError) as e:
        v.PassageProfile([(0, 0), (5, -0.5), (10, 0), (11, 1), (12, 50)])
    head, tail = str(e.value).split(" exceeds ")
    assert head.startswith("passage-point profile slope |e'| = ")
    assert float(head.rsplit(" ", 1)[1]) == pytest.approx(1.8, rel=1e-12)
    assert tail == "the small-slope limit (0.4); use a full curvilinear CableTrace for a steep duct"


def test_slope_exactly_at_the_limit_is_accepted():
    p = v.PassageProfile([(0, 0), (1, 0.2), (2, 0)])
    assert (p.slope(0), p.slope(2)) == (0.4, -0.4)


CONVERSION_ERRORS = [
    (lambda: v.PassageProfile("abc"), TypeError, "Can't extract `str` to `Vec`", "points"),
    (lambda: v.PassageProfile([[0, 0], [1, 0], [2, 0]]), TypeError, None, "points"),
    (lambda: v.PassageProfile([(0, 0, 0), (1, 0), (2, 0)]), ValueError,
     "expected tuple of length 2, but got tuple of length 3", "points"),
    (lambda: v.PassageProfile(5), TypeError, None, "points"),
    (lambda: v.Tendon(1.0, 0, 0, 0, 1), TypeError, "'float' object cannot be interpreted as an integer", "bar"),
    (lambda: v.Tendon(1, 0, None, 0, 1), TypeError, None, "e_mid"),
    (lambda: v.Tendon.from_passage_points(1, PTS, None), TypeError, None, "force"),
    (lambda: v.Tendon.from_passage_points(1, "xy", 1.0), TypeError, None, "points"),
    (lambda: v.PassageProfile(PTS).e(None), TypeError, None, "x"),
    (lambda: v.PassageProfile(PTS).to_tendon(1.5, 1.0), TypeError, None, "bar"),
    (lambda: v.Tendon(1, 0, 0, 0, 1).e_at("0.5"), TypeError, None, "xi"),
    (lambda: v.CableTrace(1, [(0, 0)], 1.0), ValueError, "expected tuple of length 3, but got tuple of length 2",
     "points"),
    (lambda: v.CableTrace(1, [[0, 0, 0]], 1.0), TypeError, None, "points"),
    (lambda: v.CableTrace(1, "xyz", 1.0), TypeError, None, "points"),
    (lambda: v.CableTrace(1, [], None), TypeError, None, "force"),
]


@pytest.mark.parametrize("call, exc, message, arg", CONVERSION_ERRORS)
def test_conversion_errors(call, exc, message, arg):
    with pytest.raises(exc) as e:
        call()
    assert type(e.value) is exc
    if message is not None:
        assert str(e.value) == message
    assert notes(e) == [f"while processing '{arg}'"]


# ---- CableTrace -------------------------------------------------------------

def test_trace_with_one_kink():
    tr = v.CableTrace(1, [(0, 0, 0), (5, -0.5, 0), (10, 0, 0)], 1000.0)
    ((pos, force),) = tr.deviation_forces()
    assert pos == (5.0, -0.5, 0.0)
    # two segments at slope 0.1 meet: the kink pushes with 2 P sin(atan 0.1) toward +y
    expected = 2000.0 * 0.1 / math.sqrt(1.01)
    assert force == pytest.approx((0.0, expected, 0.0), rel=1e-14, abs=1e-12)
    assert tr.total_deviation() == pytest.approx(force, rel=1e-14, abs=1e-12)
    short = v.CableTrace(1, [(0, 0, 0), (10, 1, 1)], 1000.0)
    assert short.deviation_forces() == []
    assert short.total_deviation() == (0.0, 0.0, 0.0)
    assert v.CableTrace(1, [], 5.0).total_deviation() == (0.0, 0.0, 0.0)


@pytest.mark.parametrize("seed", range(4))
def test_trace_kinks_against_vector_algebra(seed):
    rng = np.random.default_rng(200 + seed)
    n = 6
    pts = np.column_stack([np.cumsum(rng.uniform(1.0, 4.0, n)), rng.uniform(-1, 1, n), rng.uniform(-1, 1, n)])
    p_force = rng.uniform(1e5, 1e6)
    tr = v.CableTrace(2, [tuple(p) for p in pts.tolist()], p_force)
    seg = np.diff(pts, axis=0)
    unit = seg / np.linalg.norm(seg, axis=1)[:, None]
    forces = tr.deviation_forces()
    assert len(forces) == n - 2
    for k, (pos, f) in enumerate(forces):
        assert pos == tuple(pts[k + 1])
        assert f == pytest.approx(tuple(p_force * (unit[k + 1] - unit[k])), rel=1e-12, abs=1e-9)
    # with the anchor forces the kinks are self-equilibrated
    total = np.sum([f for _, f in forces], axis=0)
    assert tr.total_deviation() == pytest.approx(tuple(total), rel=1e-9, abs=1e-6)
    assert tr.total_deviation() == pytest.approx(tuple(p_force * (unit[-1] - unit[0])), rel=1e-12, abs=1e-9)


def test_coincident_points_add_no_kink():
    tr = v.CableTrace(1, [(0, 0, 0), (5, 0, -0.5), (5, 0, -0.5), (10, 0, 0)], 100.0)
    forces = tr.deviation_forces()
    # the zero segment gives zero direction: each end of it sees one of the two real segments
    assert [p for p, _ in forces] == [(5.0, 0.0, -0.5), (5.0, 0.0, -0.5)]
    assert forces[0][1] == pytest.approx(tuple(-100.0 / math.sqrt(1.01) * np.array([1.0, 0.0, -0.1])), rel=1e-14)
    assert forces[1][1] == pytest.approx(tuple(100.0 / math.sqrt(1.01) * np.array([1.0, 0.0, 0.1])), rel=1e-14)
    assert np.sum([f for _, f in forces], axis=0) == pytest.approx((0.0, 0.0, 2 * 100.0 * 0.1 / math.sqrt(1.01)))


def test_classes_are_registered_in_their_places():
    names = v.__all__
    assert names.index("PassageProfile") == names.index("Tendon") + 1
    assert names.index("Tendon") < names.index("CableTrace") < names.index("THETA_REF")
    assert [k for k in vars(v.PassageProfile) if not k.startswith("_")] == ["e", "slope", "alpha", "x_range",
                                                                             "to_tendon"]
    assert [k for k in vars(v.CableTrace) if not k.startswith("_")] == ["total_deviation", "deviation_forces"]
    assert v.CableTrace.__text_signature__ == "(bar, points, force)"
    assert v.PassageProfile.__text_signature__ == "(points)"


def tendon_case(m, lc, tendon, bar, n1, n2, length):
    """The balancing load plus the anchor forces of the tendon, bar along +X."""
    lc.add_tendon_loads(tendon, length)
    p = tendon.axial_force()
    s0, s1 = tendon.anchor_tangents(length)
    m0, m1 = tendon.end_moments()
    lc.nodal_force(n1, fx=p, fy=p * s0, mz=-m0)
    lc.nodal_force(n2, fx=-p, fy=-p * s1, mz=m1)


@pytest.mark.parametrize("layout", ["simple", "continuous", "clamped-propped"])
def test_a_prestress_case_from_add_tendon_loads_and_the_anchor_forces_is_self_equilibrated(layout):
    """Concrete girder, 2.5 MN tendons: the reactions sum to zero whatever the
    supports; on a simply supported span Mz = P e(x) and N = -P all along."""
    P, L = 2.5e6, 25.0
    m = v.Model("plane")
    mat = m.add_material(3.5e10, nu=0.2)
    sec = m.add_section(sx=0.9, iz=0.2)
    spans = 1 if layout == "simple" else 2
    nodes = [m.add_node(L * i, 0.0, 0.0) for i in range(spans + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(spans)]
    if layout == "clamped-propped":
        m.support(nodes[0], "dx dy rz")
    else:
        m.support(nodes[0], "dx dy")
    for n in nodes[1:]:
        m.support(n, "dy")
    lc = m.load_case("prestress")
    profiles = [(0.05, -0.45, 0.35), (0.35, -0.4, 0.0)]
    tendons = [v.Tendon(b, *profiles[k], P) for k, b in enumerate(bars)]
    for k, (t, b) in enumerate(zip(tendons, bars)):
        tendon_case(m, lc, t, b, nodes[k], nodes[k + 1], L)
    r = m.solve()
    # Moments about the origin: a reaction moment plus the vertical reactions' levers.
    sums = [sum(r.reaction(n, d) for n in nodes) for d in ("dx", "dy")]
    sums.append(sum(r.reaction(n, "rz") + L * i * r.reaction(n, "dy") for i, n in enumerate(nodes)))
    for s in sums:
        assert abs(s) < 1e-7 * P * L
    if layout == "simple":
        t, b = tendons[0], bars[0]
        assert max(abs(r.reaction(nodes[0], d)) for d in ("dx", "dy")) < 1e-7 * P
        for xi in np.linspace(0.0, 1.0, 9):
            assert r.bar_force_at(b, "Mz", xi) == pytest.approx(P * t.e_at(xi), abs=1e-7 * P)
            assert r.bar_force_at(b, "N", xi) == pytest.approx(-P, rel=1e-12)
    else:
        assert max(abs(r.reaction(n, "dy")) for n in nodes) > 1e-3 * P   # hyperstatic reactions
