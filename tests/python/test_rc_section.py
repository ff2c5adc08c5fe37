"""Reinforced-concrete sections: uniform resultants at the pivots, the
capacity point on the action's ray, the rectangular stress block of a singly
reinforced beam, the strain plane against an independent numpy integration,
the rebar layout and minimum steel figures, and every text."""
import math

import numpy as np
import pytest

import vantelorix as v

FCD, C2, CU2, N_EXP, ES, FYD = 20e6, 0.002, 0.0035, 2.0, 200e9, 435e6


def beam(b=0.3, h=0.5, ny=1, nz=500, bars=((0.0, 0.2, 1.5e-3),)):
    s = v.RcSection()
    s.set_concrete(FCD, C2, CU2, N_EXP, ES)
    s.set_concrete_rectangle(b, h, ny, nz)
    for y, z, a in bars:
        s.add_rebar(y, z, a, FYD)
    return s


def pr_stress(eps):
    eps = np.asarray(eps, dtype=float)
    c = -eps
    out = np.where(c <= 0, 0.0, np.where(c <= C2, -FCD * (1 - (1 + eps / C2) ** N_EXP),
                                         np.where(c <= CU2 * (1 + 1e-12), -FCD, 0.0)))
    return out


def steel_stress(eps):
    return np.clip(ES * np.asarray(eps, dtype=float), -FYD, FYD)


def resultants(fibres, bars, eps0, ky, kz):
    """(N, My, Mz) of a plane eps = eps0 + ky z - kz y, integrated here."""
    fy, fz, fa = (np.array(c) for c in zip(*fibres))
    sc = pr_stress(eps0 + ky * fz - kz * fy) * fa
    by, bz, ba = (np.array(c) for c in zip(*bars))
    ss = steel_stress(eps0 + ky * bz - kz * by) * ba
    return (sc.sum() + ss.sum(), (fz * sc).sum() + (bz * ss).sum(), -(fy * sc).sum() - (by * ss).sum())


def rect_fibres(b, h, ny, nz):
    dy, dz = b / ny, h / nz
    return [((i + 0.5) * dy - b / 2, (j + 0.5) * dz - h / 2, dy * dz) for i in range(ny) for j in range(nz)]


def test_uniform_resultants_in_pure_compression_and_tension():
    # Bars symmetric about the section's centre: the uniform profiles carry no
    # moment, so they are the capacities on the pure axial rays.
    s = beam(ny=2, nz=4, bars=((0.1, 0.2, 1e-3), (-0.1, -0.2, 1e-3), (-0.1, 0.2, 1e-3), (0.1, -0.2, 1e-3)))
    n, my, mz = s.capacity(-1.0, 0.0, 0.0)
    assert n == pytest.approx(-FCD * 0.15 - min(FYD, ES * C2) * 4e-3, rel=1e-12)
    assert (my, mz) == (0.0, 0.0)
    t = s.capacity(5.0, 0.0, 0.0)
    assert t[0] == pytest.approx(min(FYD, ES * 0.045) * 4e-3, rel=1e-12)
    assert s.capacity(0.0, 0.0, 0.0)[0] == pytest.approx(t[0], rel=1e-15)


# The one-face-reinforced section: 300 x 500, three 5 cm2 bars near +z.
ONE_FACE = ((-0.1, 0.2, 5e-4), (0.0, 0.2, 5e-4), (0.1, 0.2, 5e-4))
W = C2 / CU2


def admissible_boundary(fibres, bars, nphi=300, ntheta=120):
    """Resultants (N, My, Mz) of strain planes on the edge of the EN 1992-1-1
    domain: every direction of a grid in plane space, scaled until a concrete
    fibre reaches eps_cu2, a bar 0.045 or the point C eps_c2."""
    c, b = np.array(fibres), np.array(bars)
    reach = np.max(np.hypot(np.r_[c[:, 0], b[:, 0]], np.r_[c[:, 1], b[:, 1]]))
    phi, th = np.meshgrid(np.linspace(0, np.pi, nphi), np.linspace(0, 2 * np.pi, ntheta, endpoint=False),
                          indexing="ij")
    e0 = np.cos(phi).ravel()
    ky, kz = (np.sin(phi) * np.cos(th)).ravel() / reach, (np.sin(phi) * np.sin(th)).ravel() / reach
    ec = e0[:, None] + ky[:, None] * c[None, :, 1] - kz[:, None] * c[None, :, 0]
    es = e0[:, None] + ky[:, None] * b[None, :, 1] - kz[:, None] * b[None, :, 0]
    with np.errstate(divide="ignore"):
        lo, hi = ec.min(1), ec.max(1)
        pc = W * lo + (1 - W) * hi
        scale = np.minimum.reduce([np.where(lo < 0, CU2 / -lo, np.inf), np.where(es.max(1) > 0, 0.045 / es.max(1),
                                   np.inf), np.where(pc < 0, C2 / -pc, np.inf)]) * (1 - 1e-12)
    ec, es = ec * scale[:, None], es * scale[:, None]
    sc, ss = pr_stress(ec) * c[None, :, 2], steel_stress(es) * b[None, :, 2]
    return np.c_[sc.sum(1) + ss.sum(1), (sc * c[None, :, 1]).sum(1) + (ss * b[None, :, 1]).sum(1),
                 -(sc * c[None, :, 0]).sum(1) - (ss * b[None, :, 0]).sum(1)]


def hull_ray_capacity(points, action, scales):
    """The point of the convex hull of `points` (and the origin) on the ray of
    `action`: below the true capacity by the sampling error only."""
    from scipy.spatial import ConvexHull
    x = points / scales
    hull = ConvexHull(np.vstack([x, np.zeros(3)]))
    a = np.array(action) / scales
    a /= np.linalg.norm(a)
    d = hull.equations[:, :3] @ a
    ahead = d > 1e-15
    return np.min(-hull.equations[ahead, 3] / d[ahead]) * a * scales


@pytest.fixture(scope="module")
def one_face():
    s = beam(b=0.3, h=0.5, ny=6, nz=10, bars=ONE_FACE)
    pts = admissible_boundary(rect_fibres(0.3, 0.5, 6, 10), ONE_FACE)
    ns = FCD * 0.15 + 3 * 5e-4 * FYD
    return s, pts, np.array([ns, 0.3 * ns, 0.3 * ns])


@pytest.mark.parametrize("action", [
    (-1.0, 0.0, 0.0), (-3.4e6, 0.0, 0.0), (3e5, 0.0, 0.0),          # pure axial rays
    (-3.0e6, -10e3, 0.0), (-3.0e6, 10e3, 0.0), (-2.5e6, 0.0, 8e3),  # near the N axis, either side
    (50e3, 2e3, 0.0), (50e3, -2e3, 0.0),
    (600e3, 120e3, 0.0), (0.0, 1.0, 0.0), (0.0, -1.0, 0.0),         # general rays
    (-1e6, 50e3, 30e3), (-2e6, 0.0, 50e3), (-4e5, -150e3, -40e3),
])
def test_capacity_on_the_ray_against_an_own_search_over_strain_planes(one_face, action):
    s, pts, scales = one_face
    own = hull_ray_capacity(pts, action, scales)
    cap = np.array(s.capacity(*action))
    a = np.array(action)
    # On the action's own ray, pure axial rays included.
    assert np.linalg.norm(np.cross(a / np.linalg.norm(a), cap / np.linalg.norm(cap))) < 1e-9
    assert np.dot(a, cap) > 0
    # Not below what admissible planes carry, not above by more than the
    # sampling of the own search.
    ratio = np.linalg.norm(cap) / np.linalg.norm(own)
    assert 1.0 - 1e-9 < ratio < 1.0 + 2e-3
    u = s.utilization(*action)
    assert u == pytest.approx(np.linalg.norm(a) / np.linalg.norm(cap), rel=1e-12)
    # Never "OK" above the own capacity.
    beyond = own * 1.003 * np.sign(np.dot(own, a))
    assert s.verdict(*beyond)[0] == "NOT OK"
    assert s.verdict(*(0.99 * own))[0] == "OK"


def test_one_face_section_figures(one_face):
    s = one_face[0]
    n, my, mz = s.capacity(-1.0, 0.0, 0.0)
    assert (my, mz) == (0.0, 0.0) and -2.99e6 < n < -2.95e6
    assert s.utilization(-3.4e6, 0.0, 0.0) == pytest.approx(3.4e6 / -n, rel=1e-12) and 3.4e6 / -n > 1.13
    assert s.verdict(-3.4e6, 0.0, 0.0)[0] == "NOT OK"
    assert s.verdict(3e5, 0.0, 0.0)[0] == "NOT OK"
    assert s.utilization(-3.0e6, -10e3, 0.0) == pytest.approx(0.99, abs=0.005)


ASYM = ((-0.1, 0.2, 1e-3), (0.1, 0.2, 1e-3), (-0.1, -0.2, 5e-4), (0.1, -0.2, 5e-4))
SQUARE = ((-0.15, -0.15, 8e-4), (0.15, -0.15, 8e-4), (-0.15, 0.15, 8e-4), (0.15, 0.15, 8e-4))


@pytest.mark.parametrize("geom, action", [
    ((0.3, 0.5, 12, 40, ASYM), (0.0, 150e3, 0.0)),
    ((0.3, 0.5, 12, 40, ASYM), (-800e3, 120e3, 0.0)),
    ((0.3, 0.5, 12, 40, ASYM), (200e3, -60e3, 0.0)),
    ((0.3, 0.5, 12, 40, ASYM), (-1.5e6, 30e3, 60e3)),
    ((0.4, 0.4, 30, 30, SQUARE), (-1.2e6, 90e3, 90e3)),
    ((0.4, 0.4, 30, 30, SQUARE), (-3e6, 0.0, -80e3)),
])
def test_capacity_point_has_utilization_one_and_scales(geom, action):
    b, h, ny, nz, bars = geom
    s = beam(b=b, h=h, ny=ny, nz=nz, bars=bars)
    cap = s.capacity(*action)
    assert s.utilization(*cap) == pytest.approx(1.0, abs=1e-9)
    # The capacity lies on the action's ray.
    a, c = np.array(action), np.array(cap)
    assert np.linalg.norm(np.cross(a / np.linalg.norm(a), c / np.linalg.norm(c))) < 1e-9
    u = s.utilization(*action)
    assert s.utilization(*(2.5 * a)) == pytest.approx(2.5 * u, rel=1e-12)
    marker, quantity, value, unit, margin, citation = s.verdict(*action)
    assert (marker, quantity, unit, citation) == ("OK" if u <= 1 else "NOT OK",
                                                  "ULS interaction utilization (N,My,Mz)", "", "EN 1992-1-1 §6.1")
    assert value == u and margin == 1.0 - u


def test_singly_reinforced_beam_matches_the_stress_block():
    b, h, d, As = 0.3, 0.5, 0.45, 1.5e-3
    s = beam(b=b, h=h, ny=1, nz=2000, bars=((0.0, d - h / 2, As),))
    x = As * FYD / (0.8095 * FCD * b)
    m_block = As * FYD * (d - 0.416 * x)
    n, my, mz = s.capacity(0.0, 1.0, 0.0)
    assert abs(n) < 1e-6 * As * FYD and mz == 0.0
    assert my == pytest.approx(m_block, rel=5e-3)


@pytest.mark.parametrize("target", [(-500e3, 80e3, 20e3), (100e3, 40e3, -5e3), (-1.5e6, -30e3, 0.0)])
def test_strain_plane_against_numpy_integration(target):
    bars = ((-0.1, 0.2, 1e-3), (0.1, 0.2, 1e-3), (-0.1, -0.2, 1e-3), (0.1, -0.2, 1e-3))
    s = beam(ny=10, nz=20, bars=bars)
    eps0, ky, kz, ok = s.solve_state(*target)
    assert ok
    got = resultants(rect_fibres(0.3, 0.5, 10, 20), [(y, z, a) for y, z, a in bars], eps0, ky, kz)
    scale = max(abs(t) for t in target)
    np.testing.assert_allclose(got, target, rtol=0, atol=1e-9 * scale)
    assert s.solve_state(0.0, 0.0, 0.0) == (0.0, 0.0, 0.0, True)


def test_sections_of_bars_only_and_empty():
    s = v.RcSection()
    s.set_concrete(FCD, C2, CU2, N_EXP, ES)
    with pytest.raises(ValueError, match="degenerate section"):
        s.capacity(0.0, 1.0, 0.0)
    with pytest.raises(ValueError, match="degenerate section"):
        s.solve_state(1.0, 0.0, 0.0)
    for y, z in ((-0.1, -0.2), (0.1, -0.2), (-0.1, 0.2), (0.1, 0.2)):
        s.add_rebar(y, z, 1e-3, FYD)
    n, my, mz = s.capacity(0.0, 1.0, 0.0)
    assert my > 0 and s.utilization(n, my, mz) == pytest.approx(1.0, abs=1e-9)
    assert s.verdict(0.0, 0.0, 0.0) == ("OK", "ULS interaction utilization (N,My,Mz)", 0.0, "", 1.0,
                                        "EN 1992-1-1 §6.1")


# A plain 300 x 500 rectangle: its concrete only compresses, so an action is
# carried only with N < 0 and its load point (-Mz/N, My/N) within the
# outermost fibres (6 x 20 fibres: |y| <= 0.125, |z| <= 0.2375).
@pytest.mark.parametrize("action", [(0.0, 50e3, 0.0), (0.0, 0.0, -20e3), (100e3, 0.0, 0.0), (1e3, 20e3, 5e3),
                                    (-1e6, 240e3, 0.0), (-1e6, 0.0, -130e3)])
def test_plain_concrete_out_of_reach_is_not_ok(action):
    s = beam(ny=6, nz=20, bars=())
    assert s.capacity(*action) == (0.0, 0.0, 0.0)
    assert s.utilization(*action) == math.inf
    assert s.verdict(*action) == ("NOT OK", "ULS interaction utilization (N,My,Mz)", math.inf, "", -math.inf,
                                  "EN 1992-1-1 §6.1")


@pytest.mark.parametrize("action, depth", [((-1e6, 100e3, 0.0), 0.5), ((-1e6, 0.0, 60e3), 0.3)])
def test_plain_concrete_eccentric_compression_matches_the_stress_block(action, depth):
    """Load point at e from the centre: the parabola-rectangle block of depth
    x = (depth / 2 - e) / beta with the top at eps_cu2 carries it, N =
    -alpha fcd width x (alpha = 1 - r/3, beta = 1 - (1/2 - r^2/12) / alpha,
    r = eps_c2 / eps_cu2)."""
    s = beam(ny=60, nz=100, bars=())
    n, my, mz = s.capacity(*action)
    r = C2 / CU2
    alpha = 1 - r / 3
    beta = 1 - (0.5 - r * r / 12) / alpha
    e = math.hypot(action[1], action[2]) / -action[0]
    x = (depth / 2 - e) / beta
    assert n == pytest.approx(-alpha * FCD * (0.15 / depth) * x, rel=2e-3)
    assert (my, mz) == pytest.approx((n * action[1] / action[0], n * action[2] / action[0]), rel=1e-9)
    assert s.utilization(*action) == pytest.approx(action[0] / n, rel=1e-9)


@pytest.mark.parametrize("change", [
    ("set_concrete", (25e6, C2, CU2, N_EXP, ES)), ("set_concrete_rectangle", (0.3, 0.6, 4, 30)),
    ("add_fiber", (0.0, -0.3, 0.01)), ("add_rebar", (0.1, 0.2, 1e-3, FYD)),
])
def test_a_changed_section_searches_its_capacity_again(change):
    """The capacity of the last action is reused only while the section is
    unchanged: after any setter the answers are a fresh section's.  (The
    fibre added sits on the compressed side: on the tension side it would
    leave the capacity as it was.)"""
    action = (-500e3, 120e3, 30e3)
    s = beam(ny=4, nz=30, bars=ONE_FACE)
    first = (s.capacity(*action), s.utilization(*action), s.verdict(*action))
    assert first[1] == first[2][2]
    getattr(s, change[0])(*change[1])
    fresh = beam(ny=4, nz=30, bars=ONE_FACE)
    getattr(fresh, change[0])(*change[1])
    again = (s.utilization(*action), s.capacity(*action), s.verdict(*action))
    assert again == (fresh.utilization(*action), fresh.capacity(*action), fresh.verdict(*action))
    assert again[0] != first[1]
    with pytest.raises(ValueError, match="no ultimate strain"):
        s.set_concrete_bilinear(30e9, 20e6, ES)
        s.utilization(*action)


def test_plain_concrete_load_point_on_the_outermost_fibres():
    """On the line of the outermost row the row alone carries the action (at
    most its squash load fcd A_row); just outside nothing does."""
    s = beam(ny=6, nz=20, bars=())
    z_edge = 19.5 * (0.5 / 20) - 0.25  # the outermost row's z, as the grid places it
    for n in (-1e5, -1e6):
        c = s.capacity(n, n * z_edge, 0.0)
        assert -FCD * 0.3 * 0.5 / 20 * (1 + 1e-12) <= c[0] < 0.0
        assert c[1] == pytest.approx(c[0] * z_edge, rel=1e-12)
        z_out = math.nextafter(z_edge, 1.0)
        while not (n * z_out) / n > z_edge:  # the load point My / N the section sees, just outside
            z_out = math.nextafter(z_out, 1.0)
        out = (n, n * z_out, 0.0)
        assert (s.capacity(*out), s.utilization(*out), s.verdict(*out)[0]) == ((0.0, 0.0, 0.0), math.inf, "NOT OK")


def plain_capacity_oracle(py, pz, ny=6, nz=20, b=0.3, h=0.5):
    """N of the ultimate plane of a plain b x h rectangle whose compression
    resultant sits at (py, pz), or None where none does: the compressed
    side's normal phi and the neutral-axis depth x below the outermost fibre,
    the top at -eps_cu2 (or 0.045 at the bottom fibre) while x <= h, and
    -eps_c2 at (1 - eps_c2/eps_cu2) h below the top beyond."""
    from scipy.optimize import brentq
    fy, fz = (g.ravel() for g in np.meshgrid(b * ((np.arange(ny) + 0.5) / ny - 0.5),
                                             h * ((np.arange(nz) + 0.5) / nz - 0.5)))
    area = b * h / (ny * nz)

    def plane(phi, x):
        s = math.cos(phi) * fy + math.sin(phi) * fz
        top, depth = s.max(), s.max() - s.min()
        k = min(CU2 / x, 0.045 / (depth - x)) if x < depth else C2 / (x - (1 - C2 / CU2) * depth)
        sig = pr_stress(-k * (s - (top - x))) * area
        n = sig.sum()
        return n, (sig * fy).sum() / n, (sig * fz).sum() / n

    def fit_depth(phi):  # (N, load point's offset along the neutral axis) at the depth of (py, pz)
        c, sn = math.cos(phi), math.sin(phi)
        depth = np.ptp(c * fy + sn * fz)
        miss = lambda x: np.dot((c, sn), plane(phi, x)[1:]) - (c * py + sn * pz)
        if miss(1e3 * depth) > 0:
            return None
        n, ly, lz = plane(phi, brentq(miss, 1e-9 * depth, 1e3 * depth, xtol=1e-15, rtol=1e-14))
        return n, -sn * (ly - py) + c * (lz - pz)

    phis = np.linspace(0.0, 2 * math.pi, 73)
    fits = [fit_depth(p) for p in phis]
    for p0, p1, f0, f1 in zip(phis, phis[1:], fits, fits[1:]):
        if f0 is not None and f0[1] == 0:
            return f0[0]
        if f0 is not None and f1 is not None and f0[1] * f1[1] < 0:
            return fit_depth(brentq(lambda p: fit_depth(p)[1], p0, p1, xtol=1e-15))[0]
    return None


def near_edge_load_points(kind):
    if kind == "line":  # towards the outermost row, ever closer to it
        z_edge = 19.5 * (0.5 / 20) - 0.25
        fractions = np.concatenate([np.linspace(0.9, 0.999, 200), 1 - np.logspace(-3.5, -8.5, 41)])
        return [(0.0, f * z_edge) for f in fractions]
    # towards the hull of the fibres in twelve skew directions
    pts = []
    for psi in np.radians(np.arange(15.0, 360.0, 30.0)):
        reach = min(0.125 / abs(math.cos(psi)), 0.2375 / abs(math.sin(psi)))
        pts += [(f * reach * math.cos(psi), f * reach * math.sin(psi)) for f in np.linspace(0.97, 0.99999, 36)]
    return pts


@pytest.mark.parametrize("kind", ["line", "skew"])
def test_plain_concrete_load_point_close_to_the_outermost_fibres(kind):
    """While the outermost fibres alone are compressed the load point stays
    on them; load points just inside are carried by profiles in a narrow band
    and each still gets its capacity, on its own ray."""
    s = beam(ny=6, nz=20, bars=())
    wrong = []
    for py, pz in near_edge_load_points(kind):
        n = -1e6
        action = (n, n * pz, -n * py)
        want = plain_capacity_oracle(py, pz)
        c = s.capacity(*action)
        if want is None:
            ok = c == (0.0, 0.0, 0.0) and s.verdict(*action)[0] == "NOT OK"
        else:
            on_ray = (c[1], c[2]) == pytest.approx((c[0] * pz, -c[0] * py), rel=1e-9, abs=1e-9 * abs(c[0]))
            ok = (c[0] == pytest.approx(want, rel=2e-3) and on_ray
                  and s.utilization(*action) == pytest.approx(n / c[0], rel=1e-12))
        if not ok:
            wrong.append((py, pz, c, want))
    assert not wrong


def test_the_kept_capacity_answers_only_its_own_action():
    """Actions one rounding step apart, a signed zero and an action on the
    same ray are each searched for themselves: in any order of calls the
    answers are those of a section that never saw the others."""
    a = (-500e3, 120e3, 30e3)
    others = [(math.nextafter(a[0], 0.0), a[1], a[2]), (a[0], a[1], math.nextafter(a[2], 0.0)),
              (2 * a[0], 2 * a[1], 2 * a[2]), (-1e6, 240e3, 0.0)]
    plain = [(0.0, 50e3, 0.0), (-0.0, 50e3, 0.0), (-1e6, 100e3, 0.0)]
    for bars, acts in ((ONE_FACE, [a] + others), ((), plain)):
        s = beam(ny=4, nz=30, bars=bars)
        for first, second in zip(acts, acts[1:] + acts[:1]):
            got = (s.utilization(*first), s.capacity(*second), s.verdict(*first), s.utilization(*second))
            fresh = beam(ny=4, nz=30, bars=bars)
            want = (fresh.utilization(*first), beam(ny=4, nz=30, bars=bars).capacity(*second), fresh.verdict(*first),
                    beam(ny=4, nz=30, bars=bars).utilization(*second))
            assert got == want


def test_other_laws_solve_but_have_no_capacity():
    s = v.RcSection()
    s.set_concrete_bilinear(30e9, 20e6, ES)
    s.set_concrete_rectangle(0.3, 0.5, 3, 5)
    assert s.solve_state(-100e3, 0.0, 0.0)[3]
    with pytest.raises(ValueError, match="no ultimate strain"):
        s.capacity(-100e3, 0.0, 0.0)
    s.set_concrete_linear_elastic(30e9, ES)
    eps0, ky, kz, _ = s.solve_state(-300e3, 0.0, 0.0)
    assert eps0 == pytest.approx(-300e3 / (30e9 * 0.15), rel=1e-12)


def test_rectangle_grid_layout_and_min_steel():
    s = v.RcSection()
    s.set_concrete(FCD, C2, CU2, N_EXP, ES)
    s.set_concrete_rectangle(0.3, 0.5, 2, 3)
    assert s.min_steel(2.9e6, 500e6) == pytest.approx(0.26 * 2.9 / 500 * 0.15, rel=1e-12)
    assert s.min_steel(2.9e6, 500e6) == pytest.approx(2.262e-4, rel=1e-12)
    assert s.min_steel(2.0e6, 500e6) == pytest.approx(1.95e-4, rel=1e-12)
    # Fibre order y outer, z inner: a single fibre in compression shows where it sits.
    probe = v.RcSection()
    probe.set_concrete_linear_elastic(1.0, 1.0)
    probe.set_concrete_rectangle(0.3, 0.5, 2, 3)
    eps0, ky, kz, _ = probe.solve_state(-0.15, 0.0, 0.0)   # uniform: areas add to 0.15
    assert eps0 == pytest.approx(-1.0, rel=1e-12)
    lay = v.RebarLayout()
    lay.row(1, 0.0, 1.0, 0.2, 1e-4, FYD)
    lay.row(3, -0.1, 0.1, -0.2, 2e-4, FYD)
    lay.row(0, 0.0, 1.0, 0.0, 1.0, 1.0)
    assert lay.bar_count() == 4 and repr(lay) == "RebarLayout(bars=4)"
    p = lay.properties()
    assert p.total_area == pytest.approx(7e-4) and p.bar_count == 4
    assert p.centroid_y == pytest.approx(0.5e-4 / 7e-4) and p.centroid_z == pytest.approx((0.2e-4 - 1.2e-4) / 7e-4)
    assert repr(p) == "LayoutProperties(total_area=0.000700, centroid_y=0.071429, centroid_z=-0.142857, bar_count=4)"
    lay.mirror("y")
    assert lay.bar_count() == 8 and lay.properties().centroid_z == pytest.approx(0.0, abs=1e-15)
    lay.mirror("Z")
    assert lay.properties().centroid_y == pytest.approx(0.0, abs=1e-15) and lay.bar_count() == 16


UNSET = "call set_concrete(...) before computing the section capacity"


def fresh():
    return v.RcSection()


def pr(**kw):
    s = v.RcSection()
    s.set_concrete(FCD, C2, CU2, N_EXP, ES)
    s.set_concrete_rectangle(0.3, 0.5, 2, 2)
    for k, val in kw.items():
        getattr(s, k)(*val)
    return s


@pytest.mark.parametrize("call, text", [
    (lambda: fresh().solve_state(0, 0, 0), UNSET),
    (lambda: fresh().capacity(0, 0, 0), UNSET),
    (lambda: fresh().utilization(0, 0, 0), UNSET),
    (lambda: fresh().verdict(0, 0, 0), UNSET),
    (lambda: fresh().min_steel(2.9e6, 500e6), UNSET),
    (lambda: fresh().set_concrete(0.0, C2, CU2, 2, ES), "sigma-epsilon law parameter fcd must be finite and > 0"),
    (lambda: fresh().set_concrete(FCD, C2, 0.0015, 2, ES), "sigma-epsilon law parameter eps_cu2 must be finite and > 0"),
    (lambda: fresh().set_concrete(FCD, C2, CU2, math.nan, ES), "sigma-epsilon law parameter n must be finite and > 0"),
    (lambda: fresh().set_concrete_bilinear(1.0, -1.0, ES), "sigma-epsilon law parameter fy must be finite and > 0"),
    (lambda: fresh().set_concrete_linear_elastic(math.inf, ES), "sigma-epsilon law parameter e must be finite and > 0"),
    (lambda: pr().min_steel(0.0, 500e6), "sigma-epsilon law parameter fctm must be finite and > 0"),
    (lambda: pr().min_steel(2.9e6, -1.0), "sigma-epsilon law parameter fyk must be finite and > 0"),
    (lambda: pr(add_fiber=(0, 0, -1.0)).min_steel(2.9e6, 500e6), "concrete fibre 4 is malformed: negative area"),
    (lambda: pr(set_concrete_rectangle=(0.3, 0.5, 0, 2)).min_steel(2.9e6, 500e6),
     "interaction-surface radial search could not bracket the capacity (empty section, or no depth along the "
     "loading direction)"),
    (lambda: pr(set_concrete_rectangle=(0.0, 0.5, 2, 2)).capacity(-1.0, 0, 0),
     "degenerate section: the sup-tangent matrix is singular (cannot resist one of N/My/Mz)"),
    (lambda: pr().capacity(math.nan, 0, 0), "non-finite section action component: N"),
    (lambda: pr().solve_state(0, 0, math.inf), "non-finite section action component: Mz"),
    (lambda: pr(set_concrete=(FCD, C2, CU2, 2, -1.0)).solve_state(1, 0, 0),
     "sigma-epsilon law parameter steel_e must be finite and > 0"),
    (lambda: pr(add_fiber=(0, math.nan, 1.0)).solve_state(1, 0, 0), "concrete fibre 4 is malformed: non-finite"),
    (lambda: pr(add_rebar=(0, 0, math.nan, 1.0)).capacity(1, 0, 0), "non-finite rebar input: rebar"),
    (lambda: pr(add_rebar=(0, 0, 0.0, 1.0)).capacity(1, 0, 0), "rebar 0 has non-positive area"),
    (lambda: pr(add_rebar=(0, 0, 1.0, 0.0)).capacity(1, 0, 0), "rebar 0 has non-positive fyk"),
    (lambda: pr().solve_state(-1e9, 0, 0),
     "section-state solve did not converge after 400 iterations (target outside the section capacity)"),
    (lambda: v.RebarLayout().properties(), "rebar layout has no bars"),
    (lambda: v.RebarLayout().mirror("X"), "unknown reflection axis 'X' (use 'Y' to flip z, or 'Z' to flip y)"),
    (lambda: v.RebarLayout().mirror("YZ"), "unknown reflection axis 'YZ' (use 'Y' to flip z, or 'Z' to flip y)"),
])
def test_texts(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_layout_property_texts():
    for field, idx in (("y", 0), ("z", 1), ("area", 2), ("fyk", 3)):
        lay = v.RebarLayout()
        vals = [0.0, 0.0, 1.0, 1.0]
        vals[idx] = math.nan
        lay.add_bar(*vals)
        with pytest.raises(ValueError) as e:
            lay.properties()
        assert str(e.value) == f"non-finite rebar input: rebar.{field}"
    lay = v.RebarLayout()
    lay.add_bar(0, 0, 1, 1)
    lay.add_bar(0, 0, 1, -1)
    with pytest.raises(ValueError, match=r"^rebar 1 has non-positive fyk$"):
        lay.properties()


def test_failed_setter_keeps_the_old_law():
    s = pr()
    with pytest.raises(ValueError):
        s.set_concrete_linear_elastic(-1.0, ES)
    assert s.capacity(-1.0, 0.0, 0.0)[0] == pytest.approx(-FCD * 0.15, rel=1e-12)
