"""Fibre laws, fibre meshes, the fibre section engine and the composite
section from Python: engine texts and argument conversions as tables, the
resultants and tangent against numpy sums at random planes, the mesh cells
against scipy's Voronoi regions, the germ grid, and the composite
evaluators against numpy."""
import math

import numpy as np
import pytest
from scipy.spatial import Voronoi

import vantelorix as vx

CONCRETE = vx.fiber_law_ec2_parabola_rectangle(6e7, 4e7)
STEEL = vx.fiber_law_ec3_bilinear(2e11, 5e8, 0.01)
LAWS = [CONCRETE, STEEL]


def rc_fibers(nb=8, nh=12):
    f = [(-0.3 + 0.6 * (j + 0.5) / nh, -0.2 + 0.4 * (i + 0.5) / nb, 0.24 / (nb * nh), 0)
         for j in range(nh) for i in range(nb)]
    f += [(y, z, 8e-4, 1) for y in (-0.25, 0.25) for z in (-0.15, 0.15)]
    return f


FIBERS = rc_fibers()


def numpy_sums(fibers, laws, plane):
    eps0, ty, tz = plane
    y, z, a = (np.array([f[k] for f in fibers]) for k in range(3))
    eps = (eps0 + tz * y) + ty * z
    sig = np.array([laws[f[3]].stress(e) for f, e in zip(fibers, eps)])
    et = np.array([laws[f[3]].tangent(e) for f, e in zip(fibers, eps)]) * a
    s = [np.sum(sig * a), np.sum(sig * a * y), np.sum(sig * a * z)]
    k = [[et.sum(), (et * y).sum(), (et * z).sum()],
         [(et * y).sum(), (et * y * y).sum(), (et * y * z).sum()],
         [(et * z).sum(), (et * y * z).sum(), (et * z * z).sum()]]
    return np.array(s), np.array(k)


def test_resultants_and_tangent_match_numpy_at_random_planes():
    rng = np.random.default_rng(3)
    for _ in range(10):
        plane = (rng.uniform(-1.5e-3, 5e-4), rng.uniform(-6e-3, 6e-3), rng.uniform(-6e-3, 6e-3))
        s, k = vx.fiber_tangent_resultants(FIBERS, LAWS, plane)
        s_ref, k_ref = numpy_sums(FIBERS, LAWS, plane)
        scale_s = np.abs(s_ref).max()
        assert np.allclose(s, s_ref, rtol=0, atol=1e-12 * scale_s)
        assert np.allclose(k, k_ref, rtol=0, atol=1e-12 * np.abs(k_ref).max())
        assert vx.fiber_resultants(FIBERS, LAWS, *plane) == tuple(s)
    # One elastic fibre at the origin: only k[0][0].
    s, k = vx.fiber_tangent_resultants([(0.0, 0.0, 2.0, 0)], [vx.fiber_law_ec3_bilinear(3.0, 1e9)], (0.0, 0.0, 0.0))
    assert k == [[6.0, 0.0, 0.0], [0.0, 0.0, 0.0], [0.0, 0.0, 0.0]]


def test_solves_round_trip_and_curves():
    plane = (-4e-4, 1.5e-3, -2.5e-3)
    soft = [vx.fiber_law_tension_softening(4e7, 0.002, 0.0035, 2.0, 3.3e10, 3e6, 100.0, 0.1), STEEL]
    n, mz, my = vx.fiber_resultants(FIBERS, soft, *plane)
    eps0, ty, tz, s, it = vx.fiber_solve_resultants(FIBERS, soft, (n, mz, my))
    assert (eps0, ty, tz) == pytest.approx(plane, abs=1e-9)
    assert it > 0 and s == pytest.approx([n, mz, my], rel=1e-10)

    n = vx.fiber_resultants(FIBERS, LAWS, *plane)[0]
    e_ax, n_ax, _, _, _ = vx.fiber_solve_axial(FIBERS, LAWS, plane[1], plane[2], n)
    assert e_ax == pytest.approx(plane[0], abs=1e-12) and n_ax == pytest.approx(n, rel=1e-9)

    curv = [(0.0, k * 1e-3) for k in range(5)]
    trace = vx.fiber_m_kappa(FIBERS, LAWS, -2e6, curv)
    assert [t[:2] for t in trace] == curv
    assert all(t[3] == pytest.approx(-2e6, rel=1e-9) for t in trace)
    assert [t[4] for t in trace] == sorted(t[4] for t in trace)  # Mz grows with theta_z
    assert vx.fiber_m_kappa([], [], 0.0, []) == []

    pts = vx.fiber_interaction(FIBERS, LAWS, -2e6, [0.0, math.pi / 2, math.pi])
    assert [p[0] for p in pts] == [0.0, math.pi / 2, math.pi]
    assert pts[0][4] == pytest.approx(-pts[2][4], rel=1e-6)  # symmetric section
    assert pts[1][5] > 0 and pts[0][4] > pts[1][5]  # deeper about z


def test_curves_started_from_the_previous_point_match_lone_solves():
    """A moment-curvature trace solves each point from the previous one and
    an interaction curve each probe from the last: the same axial equilibrium
    as a lone solve, and each direction's curvature on the strain limit."""
    fibers = rc_fibers(20, 30)
    n = -2.5e6
    curv = [(k * 2e-4, -k * 1e-4) for k in range(1, 61)]
    trace = vx.fiber_m_kappa(fibers, LAWS, n, curv)
    for t, c in zip(trace, curv):
        lone = vx.fiber_m_kappa(fibers, LAWS, n, [c])[0]
        assert t[2] == pytest.approx(lone[2], rel=1e-12, abs=1e-18)
        assert t[3:] == pytest.approx(lone[3:], rel=1e-9, abs=1e-6)
        assert t[3] == pytest.approx(n, rel=1e-9)

    y, z, a = (np.array([f[k] for f in fibers]) for k in range(3))
    steel = np.array([f[3] == 1 for f in fibers])

    def worst(plane):  # the largest excess of a fibre strain over its law's limits
        eps = (plane[0] + plane[2] * y) + plane[1] * z
        return float(np.max(np.where(steel, np.abs(eps) - STEEL.eps_max(), CONCRETE.eps_min() - eps)))

    alphas = [2 * math.pi * k / 24 for k in range(24)]
    for alpha, kappa, eps0, nn, mz, my in vx.fiber_interaction(fibers, LAWS, n, alphas):
        assert nn == pytest.approx(n, rel=1e-9)
        assert worst((eps0, math.sin(alpha) * kappa, kappa * math.cos(alpha))) <= 0.0
        beyond = kappa * (1 + 1e-9)
        e_b = vx.fiber_m_kappa(fibers, LAWS, n, [(math.sin(alpha) * beyond, beyond * math.cos(alpha))])[0][2]
        assert worst((e_b, math.sin(alpha) * beyond, beyond * math.cos(alpha))) > 0.0


# The guide's section: 300 x 500 concrete (fcd 20 MPa) in 20 x 6 fibres, four
# 20 mm bars with an ultimate strain of 1 %.
GUIDE_LAWS = [vx.fiber_law_ec2_parabola_rectangle(30e6, 20e6), vx.fiber_law_ec3_bilinear(200e9, 435e6, eps_u=0.01)]
GUIDE = ([(-0.25 + 0.5 * (j + 0.5) / 20, -0.15 + 0.3 * (i + 0.5) / 6, 0.15 / 120, 0) for j in range(20)
          for i in range(6)] + [(y, z, 3.14e-4, 1) for y in (-0.2, 0.2) for z in (-0.1, 0.1)])


def admissible_axial(fibers, n_target, theta_y, theta_z, slack=0.0):
    """The eps0 carrying n_target at these curvatures with every fibre within
    its strain limits (concrete down to -eps_cu2, steel within +-eps_u), by
    bisection over that admissible range, and its moments; None when N does
    not reach n_target there.  `slack` widens the limits (the plateau goes on
    past them here, so a root on a limit is not lost to rounding)."""
    y, z, a = (np.array([f[k] for f in fibers]) for k in range(3))
    steel = np.array([f[3] == 1 for f in fibers])
    off = theta_z * y + theta_y * z

    def sigma(eps):
        conc = np.where(eps >= 0, 0.0, np.where(-eps <= 0.002, -20e6 * (1 - (1 + eps / 0.002) ** 2), -20e6))
        return np.where(steel, np.clip(200e9 * eps, -435e6, 435e6), conc)

    lo = np.max(np.where(steel, -0.01, -0.0035) - off) - slack
    hi = np.min(np.where(steel, 0.01 - off, np.inf)) + slack
    f = lambda e: float(np.sum(sigma(e + off) * a)) - n_target
    if not (lo < hi) or f(lo) > 0 or f(hi) < 0:
        return None
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if f(mid) < 0:
            lo = mid
        else:
            hi = mid
    sa = sigma(hi + off) * a
    return hi, float(np.sum(sa * y)), float(np.sum(sa * z))


@pytest.mark.parametrize("n_target", [0.0, -500e3, -2000e3])
@pytest.mark.parametrize("axis", ["weak", "strong"])
def test_moment_curvature_keeps_the_admissible_root(n_target, axis):
    """Where a crushed plane carries the same N as an admissible one, the
    trace stays on the admissible plane up to the section's last admissible
    curvature."""
    kmax = 0.07 if axis == "weak" else 0.04
    ks = [kmax * k / 70 for k in range(1, 71)]
    curv = [(k, 0.0) if axis == "weak" else (0.0, k) for k in ks]
    own = [admissible_axial(GUIDE, n_target, *c) for c in curv]
    last = max(i for i, o in enumerate(own) if o is not None)
    assert last > 10 and all(o is not None for o in own[:last + 1])
    trace = vx.fiber_m_kappa(GUIDE, GUIDE_LAWS, n_target, curv[:last + 1])
    scale = 200e3
    for t, o in zip(trace, own):
        assert t[2] == pytest.approx(o[0], abs=1e-12)
        assert (t[4], t[5]) == pytest.approx(o[1:], abs=1e-6 * scale)
        lone = vx.fiber_solve_axial(GUIDE, GUIDE_LAWS, t[0], t[1], n_target)
        assert lone[0] == pytest.approx(o[0], abs=1e-12)
    if axis == "weak" and n_target == -500e3:
        at = vx.fiber_solve_axial(GUIDE, GUIDE_LAWS, 0.04, 0.0, -500e3)
        assert at[0] == pytest.approx(0.002752, abs=1e-6) and at[3] == pytest.approx(114.2e3, abs=0.1e3)


@pytest.mark.parametrize("n_target", [-500e3, -2000e3])
def test_interaction_under_compression_against_an_own_sweep(n_target):
    alphas = [math.pi * k / 8 for k in range(9)]
    pts = vx.fiber_interaction(GUIDE, GUIDE_LAWS, n_target, alphas)
    for alpha, kappa, eps0, n, mz, my in pts:
        s, c = math.sin(alpha), math.cos(alpha)
        lo, hi = 0.0, 1.0
        for _ in range(60):
            mid = 0.5 * (lo + hi)
            if admissible_axial(GUIDE, n_target, s * mid, c * mid) is None:
                hi = mid
            else:
                lo = mid
        assert kappa == pytest.approx(lo, rel=1e-6)
        _, mz_own, my_own = admissible_axial(GUIDE, n_target, s * lo, c * lo)
        assert (mz, my) == pytest.approx((mz_own, my_own), abs=1e-4 * 200e3)


# A 0.6 x 0.4 column (y along 0.6) in 30 x 20 fibres with eight 20 mm bars,
# the guide's laws; its squash load with the bars at eps_c2.
COLUMN = ([(-0.3 + 0.6 * (i + 0.5) / 30, -0.2 + 0.4 * (j + 0.5) / 20, 0.24 / 600, 0) for i in range(30)
           for j in range(20)] + [(y, z, 3.14e-4, 1) for y in (-0.25, 0.0, 0.25) for z in (-0.15, 0.15)]
          + [(-0.25, 0.0, 3.14e-4, 1), (0.25, 0.0, 3.14e-4, 1)])
COLUMN_SQUASH = -(20e6 * 0.24 + 8 * 3.14e-4 * 200e9 * 0.002)


@pytest.mark.parametrize("frac", [0.0, 0.2, 0.5, 0.8])
def test_axial_solves_at_the_interaction_curvature_give_its_plane(frac):
    """At the curvature the interaction returns, the admissible root sits on
    the end of the admissible eps0 (the most compressed fibre on eps_cu2):
    the trace, a lone trace point and the axial solve all keep it."""
    n = frac * COLUMN_SQUASH
    scale = 500e3
    for alpha, kappa, eps0, nn, mz, my in vx.fiber_interaction(COLUMN, GUIDE_LAWS, n, [0.0, math.pi / 4,
                                                                                        math.pi / 2]):
        ty, tz = math.sin(alpha) * kappa, kappa * math.cos(alpha)
        own = admissible_axial(COLUMN, n, ty, tz, slack=1e-12)
        assert own is not None
        assert (mz, my) == pytest.approx(own[1:], rel=1e-9, abs=1e-9 * scale)
        lone = vx.fiber_m_kappa(COLUMN, GUIDE_LAWS, n, [(ty, tz)])[0]
        ax = vx.fiber_solve_axial(COLUMN, GUIDE_LAWS, ty, tz, n)
        trace = vx.fiber_m_kappa(COLUMN, GUIDE_LAWS, n, [(ty * k / 8, tz * k / 8) for k in range(1, 9)])
        for e, m in ((lone[2], lone[4:]), (ax[0], ax[2:4]), (trace[-1][2], trace[-1][4:])):
            assert e == pytest.approx(eps0, rel=1e-9, abs=1e-15)
            assert m == pytest.approx((mz, my), rel=1e-9, abs=1e-9 * scale)


def test_axial_solves_keep_a_root_on_the_steel_limit():
    """A curvature that ends on the tension bars' ultimate strain (1 %): the
    admissible root is the closed upper end of the admissible eps0, N there
    within rounding of n_target; the axial solves keep it, not the crushed
    root the search from zero finds."""
    fibers, n = rc_fibers(10, 16), -1.12e6
    for alpha, kappa, eps0, nn, mz, my in vx.fiber_interaction(fibers, LAWS, n, [0.0, math.pi]):
        tz = kappa * math.cos(alpha)
        assert eps0 + 0.25 * kappa == pytest.approx(0.01, abs=1e-12)  # the tension bars on eps_u
        ax = vx.fiber_solve_axial(fibers, LAWS, 0.0, tz, n)
        lone = vx.fiber_m_kappa(fibers, LAWS, n, [(0.0, tz)])[0]
        assert (ax[0], lone[2]) == pytest.approx((eps0, eps0), rel=1e-12)
        assert (ax[2], lone[4]) == pytest.approx((mz, mz), rel=1e-9)


def own_axial_range(fibers, theta_y, theta_z):
    """The least and greatest N any eps0 gives at these curvatures, concrete
    crushing past eps_cu2: N rises with eps0 except where a fibre stops being
    crushed, so the extremes lie next to those eps0 (taken exactly) or on a
    fine scan of the range where any concrete strain is in (-eps_cu2, 0)."""
    y, z, a = (np.array([f[k] for f in fibers]) for k in range(3))
    steel = np.array([f[3] == 1 for f in fibers])
    off = theta_z * y + theta_y * z
    drops = np.unique(-0.0035 - off[~steel])
    grid = np.r_[np.linspace(-0.02, 0.02, 20001), drops * (1 - 1e-13), drops * (1 + 1e-13), -1.0, 1.0]
    lo, hi = np.inf, -np.inf
    for e in np.array_split(grid, 20):
        eps = e[:, None] + off[None, :]
        conc = np.where(eps >= 0, 0.0, np.where(-eps <= 0.002, -20e6 * (1 - (1 + eps / 0.002) ** 2),
                                                np.where(-eps <= 0.0035, -20e6, 0.0)))
        n = (np.where(steel, np.clip(200e9 * eps, -435e6, 435e6), conc) * a).sum(axis=1)
        lo, hi = min(lo, n.min()), max(hi, n.max())
    return lo, hi


def test_trace_ends_at_the_last_curvature_that_carries_n():
    """Past the interaction curvature the trace shows the crushed planes'
    drop; past the last curvature at which any plane carries N it ends, the
    points before kept; a trace that starts there is refused by name."""
    n = 0.5 * COLUMN_SQUASH
    kappa_int = vx.fiber_interaction(COLUMN, GUIDE_LAWS, n, [0.0])[0][1]
    curv = [(0.0, 0.02 * k / 80) for k in range(1, 81)]
    trace = vx.fiber_m_kappa(COLUMN, GUIDE_LAWS, n, curv)
    assert 0 < len(trace) < len(curv) and [t[:2] for t in trace] == curv[:len(trace)]
    assert all(t[3] == pytest.approx(n, rel=1e-9) for t in trace)
    after = [t[4] for t in trace if t[1] > kappa_int]
    assert after and after[-1] < 0.7 * max(t[4] for t in trace)  # the drop is shown
    # The own scan: the last point returned still carries n, the next does not.
    assert own_axial_range(COLUMN, *curv[len(trace) - 1])[0] < n < own_axial_range(COLUMN, *curv[len(trace)])[0]
    with pytest.raises(ValueError) as e:
        vx.fiber_m_kappa(COLUMN, GUIDE_LAWS, n, curv[len(trace):])
    ty, tz = curv[len(trace)]
    assert str(e.value).startswith(f"strain plane unreachable: no plane carries n_target = {n:.0f} N at curvature "
                                   f"(theta_y, theta_z) = (0, {tz!r}): N lies between ")
    assert str(e.value).endswith("N for every eps0 within -0.524288 and 0.524288: more compression than the "
                                 "section carries at this curvature")


@pytest.mark.parametrize("call, text", [
    (lambda: vx.fiber_resultants([], LAWS, 0, 0, 0), "fiber engine needs at least one fiber"),
    (lambda: vx.fiber_resultants([(0, math.nan, 1, 0)], LAWS, 0, 0, 0),
     "fiber 0 has a non-finite coordinate or area"),
    (lambda: vx.fiber_resultants([(0, 0, 1, 0), (0, 0, -1, 0)], LAWS, 0, 0, 0), "fiber 1 has a negative area"),
    (lambda: vx.fiber_tangent_resultants([(0, 0, 1, 2)], LAWS, (0, 0, 0)),
     "fiber 0 references law 2, but only 2 laws were supplied"),
    (lambda: vx.fiber_tangent_resultants(FIBERS, LAWS, (0, math.inf, 0)), "strain plane must be finite"),
    (lambda: vx.fiber_solve_resultants(FIBERS, LAWS, (math.nan, 0, 0)), "targets must be finite"),
    (lambda: vx.fiber_solve_axial(FIBERS, LAWS, math.nan, 0, 0), "curvature must be finite"),
    (lambda: vx.fiber_solve_axial(FIBERS, LAWS, 0, 0, math.inf), "n_target must be finite"),
    (lambda: vx.fiber_interaction(FIBERS, LAWS, 0, [math.nan]), "alpha must be finite"),
    (lambda: vx.fiber_solve_resultants(FIBERS, LAWS, (0, 0, 0), 0),
     "bad engine options: max_iterations must be >= 1"),
    (lambda: vx.fiber_solve_resultants(FIBERS, LAWS, (-1e9, 0, 0)),
     "strain plane unreachable: section state determination failed after 400 iterations"),
    (lambda: vx.fiber_solve_axial(FIBERS, LAWS, 0, 0, -1e9),
     "strain plane unreachable: axial bracket failed after 20 iterations"),
    (lambda: vx.fiber_interaction(FIBERS, LAWS, -1.2e7, [0.0]),
     "strain plane unreachable: interaction at kappa = 0 failed after 0 iterations"),
    (lambda: vx.fiber_interaction([(y, z, 0.0, a) for y, z, _, a in FIBERS], LAWS, 0, [0.0]),
     "fiber section has no area: every fiber area is 0"),
    (lambda: vx.fiber_interaction([(0, 0, 1, 0)], [vx.fiber_law_ec3_bilinear(2e11, 5e8)], 0, [0.0]),
     "interaction capacity needs at least one fiber with a strain-limited law"),
    (lambda: vx.fiber_solve_resultants([(0, 0, 1, 0), (1, 0, 1, 0)], LAWS, (0, 0, 0)),
     "sup-tangent section matrix is singular: the fiber layout cannot resist one of (N, Mz, My) — spread the "
     "fibers in both y and z"),
])
def test_engine_error_texts(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_a_numpy_fibre_array_is_told_what_a_fibre_is():
    """A 2-D array, the form numpy users hold, is refused saying what a fibre is; done as said, the rows give the
    resultants of the fibre tuples."""
    rows = np.array(FIBERS, dtype=float)
    plane = (2e-4, 1e-4, -3e-4)
    for given, k, name in ((rows, 0, "ndarray"), ([FIBERS[0], list(FIBERS[1])], 1, "list")):
        with pytest.raises(TypeError) as e:
            vx.fiber_resultants(given, LAWS, *plane)
        assert str(e.value) == f"fibers[{k}] must be a tuple (y, z, area, law_index) with an int law_index, not '{name}'"
        assert "while processing 'fibers'" in e.value.__notes__
    fixed = [(y, z, area, int(law)) for y, z, area, law in rows]
    assert vx.fiber_resultants(fixed, LAWS, *plane) == vx.fiber_resultants(FIBERS, LAWS, *plane)


@pytest.mark.parametrize("call, exc, arg", [
    (lambda: vx.fiber_resultants([[0, 0, 1, 0]], LAWS, 0, 0, 0), TypeError, "fibers"),
    (lambda: vx.fiber_resultants([(0, 0, 1, 0.0)], LAWS, 0, 0, 0), TypeError, "fibers"),
    (lambda: vx.fiber_resultants([(0, 0, 1, -1)], LAWS, 0, 0, 0), OverflowError, "fibers"),
    (lambda: vx.fiber_resultants([(0, 0, 1)], LAWS, 0, 0, 0), ValueError, "fibers"),
    (lambda: vx.fiber_resultants(FIBERS, "ab", 0, 0, 0), TypeError, "laws"),
    (lambda: vx.fiber_resultants(FIBERS, [STEEL, 1.0], 0, 0, 0), TypeError, "laws"),
    (lambda: vx.fiber_tangent_resultants(FIBERS, LAWS, [0, 0, 0]), TypeError, "plane"),
    (lambda: vx.fiber_law_ec3_bilinear(2e11, None), TypeError, "fy"),
    (lambda: vx.fiber_solve_resultants(FIBERS, LAWS, (0, 0, 0), None), TypeError, "max_iterations"),
    (lambda: vx.fiber_stress(vx.fiber_law_ec3_bilinear(2e11, 5e8), 20.0, 0.0), TypeError, "material"),
    (lambda: vx.grid_germs([[0, 0], [1, 0], [0, 1]], 0.1), TypeError, "polygon"),
    (lambda: vx.composite_section([[0, 0, 1, 1, 0]]), TypeError, "fibers"),
])
def test_conversion_failures_name_the_argument(call, exc, arg):
    with pytest.raises(exc) as e:
        call()
    assert f"while processing '{arg}'" in getattr(e.value, "__notes__", [])
    # laws as a tuple, eps_u=None and ints for floats are accepted
    assert vx.fiber_resultants([(0, 0, 1, 0)], (STEEL,), 0, 0, 0) == (0.0, 0.0, 0.0)
    assert vx.fiber_law_ec3_bilinear(200000000000, 500000000, eps_u=None).eps_max() is None


def test_law_factories_and_hysteretic_laws():
    with pytest.raises(ValueError, match=r"^f_ck = 95000000 Pa is outside"):
        vx.fiber_law_ec2_parabola_rectangle(9.5e7, 2e7)
    with pytest.raises(ValueError, match=r"^eps_u must exceed the yield strain f_y/E$"):
        vx.fiber_law_ec2_sargin(3.8e7, 3.3e10, 0.0023, 0.002)
    ts = vx.fiber_law_tension_softening(3e7, 0.002, 0.0035, 2.0, 3e10, 3e6, 100.0, 0.1)
    eps_tu = 3e6 / 3e10 + 2 * 100.0 / (3e6 * 0.1)
    assert ts.stress(eps_tu) == 0.0 and ts.tangent(0.0) == 3e10 and ts.eps_min() == -0.0035
    sh = vx.fiber_law_ec2_strain_hardening(2e11, 5e8, 1.08, 0.05, 0.05)
    assert sh.tangent_sup() == 2e11 and sh.eps_max() == 0.05
    for cls in (vx.AmbientLaw, vx.HystereticFiberLaw, vx.HereditaryFiberState, vx.FiberMesh,
                vx.CompositeSection, vx.RebarFiber):
        with pytest.raises(TypeError):
            cls()

    steel = vx.HystereticFiberLaw.steel_kinematic(2e11, 4e8, 0.0)
    s0 = steel.initial_state()
    sig, tan, s1 = steel.update(s0, 0.004)
    assert (sig, tan) == (4e8, 0.0) and s1.plastic_strain == pytest.approx(0.002)
    sig, tan, _ = steel.update(s1, 0.003)  # elastic unloading from the shifted state
    assert sig == pytest.approx(2e8) and tan == 2e11
    concrete = vx.HystereticFiberLaw.ec2_concrete_no_tension(3e7, 2e7, 3e10)
    with pytest.raises(ValueError, match="does not match the law"):
        steel.update(concrete.initial_state(), 0.001)
    assert (s0.eps, s0.sigma, s0.tangent) == (0.0, 0.0, 2e11)
    with pytest.raises(ValueError, match="^eps must be finite$"):
        steel.update(s0, math.nan)

    hot = vx.fire_material("siliceous", 1.5, 2400.0, 3e10, 3e7)
    assert vx.fiber_stress(hot, 20.0, 0.001) == 0.0
    eps = -0.001
    assert vx.fiber_secant_modulus(hot, 400.0, eps) == pytest.approx(vx.fiber_stress(hot, 400.0, eps) / eps)
    h = 1e-9
    fd = (vx.fiber_stress(hot, 400.0, eps + h) - vx.fiber_stress(hot, 400.0, eps - h)) / (2 * h)
    assert vx.fiber_tangent_modulus(hot, 400.0, eps) == pytest.approx(fd, rel=1e-5)


SQUARE = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]


def test_grid_germs():
    g = vx.grid_germs(SQUARE, 0.3)
    c = [0.125, 0.375, 0.625, 0.875]
    assert g == [(y, z) for z in c for y in c]
    assert vx.grid_germs(SQUARE, 5.0) == [(0.5, 0.5)]
    for spacing, shown in [(0.0, "0"), (-1.0, "-1"), (math.inf, "inf"), (math.nan, "NaN")]:
        with pytest.raises(ValueError) as e:
            vx.grid_germs(SQUARE, spacing)
        assert str(e.value) == f"germ spacing must be finite and > 0, got {shown}"


def test_fiber_mesh_cells_are_voronoi_regions():
    poly = [(0.0, 0.0), (2.0, 0.0), (2.5, 1.0), (1.0, 1.8), (-0.3, 1.0)]
    rng = np.random.default_rng(11)
    p = np.array(poly)

    def inside(pt, margin=0.0):
        for i in range(5):
            e, d = p[(i + 1) % 5] - p[i], pt - p[i]
            if (e[0] * d[1] - e[1] * d[0]) / np.hypot(*e) <= margin:
                return False
        return True

    germs = [(y + rng.uniform(-0.05, 0.05), z + rng.uniform(-0.05, 0.05)) for y, z in vx.grid_germs(poly, 0.35)]
    germs = [g for g in germs if inside(np.array(g), 0.01)]
    mesh = vx.fiber_mesh(poly, germs)
    assert len(mesh) == len(mesh.germs()) == len(mesh.areas()) == len(germs)
    assert mesh.num_edges() == 5
    shoelace = 0.5 * abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(poly, poly[1:] + poly[:1])))
    assert mesh.area() == pytest.approx(shoelace, rel=1e-10)

    vor = Voronoi(np.array(germs))
    checked = 0
    for i, reg in enumerate(vor.point_region):
        verts = vor.regions[reg]
        if -1 in verts or not verts:
            continue
        v = vor.vertices[verts]
        if not all(inside(x) for x in v):
            continue
        area = 0.5 * abs(np.dot(v[:, 0], np.roll(v[:, 1], -1)) - np.dot(v[:, 1], np.roll(v[:, 0], -1)))
        assert mesh.areas()[i] == pytest.approx(area, abs=1e-10)
        checked += 1
    assert checked >= 5
    with pytest.raises(ValueError, match="^section polygon must be counter-clockwise$"):
        vx.fiber_mesh(poly[::-1], germs)
    with pytest.raises(ValueError, match=r"^germ 0 is outside or on the boundary of the section polygon$"):
        vx.fiber_mesh(SQUARE, [(0.5, 0.0)])


def test_composite_section():
    rng = np.random.default_rng(5)
    fibers = [tuple(float(x) for x in (rng.uniform(-1, 1), rng.uniform(-0.5, 0.7), rng.uniform(0.01, 0.1),
                                       rng.uniform(1e10, 4e10), rng.uniform(-1e-3, 1e-3))) for _ in range(40)]
    cs = vx.composite_section(fibers)
    assert vx.composite_section_integrate(fibers) == cs.as_tuple()
    y, z, a, e, th = (np.array(c) for c in zip(*fibers))
    ea = e * a
    yc, zc = (ea * y).sum() / ea.sum(), (ea * z).sum() / ea.sum()
    assert (cs.yc, cs.zc) == pytest.approx((yc, zc), rel=1e-12)
    ty, tz, exx = 2e-4, -3e-4, 1e-4
    eps = exx + ty * (z - zc) + tz * (y - yc)
    sig = e * (eps - th)
    assert cs.normal_force(exx) == pytest.approx((sig * a).sum(), rel=1e-9)
    assert cs.moment_z(ty, tz) == pytest.approx((sig * a * (y - yc)).sum(), rel=1e-9)
    assert cs.moment_y(ty, tz) == pytest.approx((sig * a * (z - zc)).sum(), rel=1e-9)
    assert cs.strain(0.3, 0.2, exx, ty, tz) == exx + ty * (0.2 - cs.zc) + tz * (0.3 - cs.yc)

    mesh = vx.fiber_mesh(SQUARE, vx.grid_germs(SQUARE, 0.25))
    hot = vx.fire_material("calcareous", 1.5, 2400.0, 3e10, 3e7)
    temps = [20.0 + 50.0 * k for k in range(len(mesh))]
    cm = vx.composite_section_from_mesh(mesh, hot, temps)
    assert cm.es == pytest.approx(sum(hot.e_modulus(t) * a for t, a in zip(temps, mesh.areas())), rel=1e-12)
    with pytest.raises(ValueError, match=r"^temperature field has 15 entries for a mesh of 16 fibers$"):
        vx.composite_section_from_mesh(mesh, hot, temps[:-1])
    with pytest.raises(ValueError, match="^fiber 1 has a negative modulus$"):
        vx.composite_section([(0, 0, 1.0, 1.0, 0.0), (1, 0, 1.0, -1.0, 0.0)])


def test_rebar_fiber_copies_its_material():
    steel = vx.steel_fire_reinforcing(2e11, 5e8, "N_hot")
    assert isinstance(vx.rebar_fiber(0.1, -0.2, 3e-4, steel, 350), vx.RebarFiber)
