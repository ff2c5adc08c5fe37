"""A deck and its wind turned together give the same response: coherence
decays with the separations across the mean wind (not along global Y and Z
alone), and the lift and pitching moment follow the wind and the section,
not the order of a bar's nodes.  Checked on a 120 m steel box deck against a
frequency-domain buffeting calculation written here with spanwise coherence,
and on the reactions of the mean-wind case."""
import math

import numpy as np
import pytest

import vantelorix as v

SPAN, N_BARS, H = 120.0, 8, 20.0
B, U, RHO_AIR = 12.0, 30.0, 1.225
CD, CL, CM = 0.8, 0.2, 0.05
C_Y, C_Z = 10.0, 8.0
IU, IW, LU, LW = 0.12, 0.06, 120.0, 12.0



def below(n0, decades=12, per=24):
    """Nodes (ascending) and weights of the band (0, n0] below a grid: Gauss-Legendre in ln n, decade by decade,
    down to 1e-12 n0."""
    x, w = np.polynomial.legendre.leggauss(per)
    s = (np.arange(decades)[:, None] + 0.5 * (x + 1.0)[None, :]).ravel() * math.log(10.0)
    n = n0 * np.exp(-s)
    return n[::-1], (0.5 * math.log(10.0) * np.tile(w, decades) * n)[::-1]

def deck(along):
    """Steel box deck, along global X (along = 0) or Y (along = 1), ends
    held in translation and torsion."""
    m = v.Model()
    mat = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    s = m.add_section(sx=0.9, ix=2.5, iy=1.2, iz=14.0)
    nodes = []
    for i in range(N_BARS + 1):
        p = [0.0, 0.0, H]
        p[along] = SPAN * i / N_BARS
        nodes.append(m.add_node(*p))
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, s, mat)
    torsion = "rx" if along == 0 else "ry"
    for n in (nodes[0], nodes[-1]):
        m.support(n, "dx dy dz " + torsion)
    return m, nodes


def fields(direction, n_points=64):
    prof = v.wind_profile_power(U, 10.0, 0.0)
    aero = v.WindField(prof, direction, default_aero=v.aero_section_constant(B, CD, CL, CM))
    grid = v.FrequencyGrid(0.01, 3.0, n_points)
    tf = v.TurbulenceField(v.turbulence_constant(IU), v.turbulence_constant(IW),
                           [(LU, 1, 1), (1, 1, 1), (LW, 1, 1)], "von karman", C_Y, C_Z, grid)
    return aero, tf, grid


def own_heave_rms(modes, node_pos, grid, zeta, coherent=False):
    """Mid-span heave rms of the deck along X under a wind along +Y, written
    from the quasi-steady forces at four Gauss points along each bar (the
    modes read there with the bar's cubic heave, linear sway and twist),
    Davenport coherence over the spanwise separation (between points of one
    bar averaged over the parts of the bar nearest to them), and the modal
    transfer functions; integrated on the grid, fine enough for the peaks,
    and below it down to (nearly) zero."""
    grid_f = np.array(grid.frequencies())
    low_f, low_w = below(grid_f[0])
    f = np.r_[low_f, grid_f]
    n_modes = modes.n_modes()
    shapes = np.array([modes.mode_shape(i) for i in range(n_modes)])  # [mode, full DOF]
    omega = np.array(modes.omegas())
    L = SPAN / N_BARS
    gx, gw = np.polynomial.legendre.leggauss(4)
    gx, gw = 0.5 * (gx + 1.0), 0.5 * gw
    edges = np.r_[0.0, np.cumsum(gw)[:-1], 1.0]
    xs = np.array([(j + x) * L for j in range(N_BARS) for x in gx])
    lo = np.array([(j + e) * L for j in range(N_BARS) for e in edges[:-1]])
    hi = np.array([(j + e) * L for j in range(N_BARS) for e in edges[1:]])
    bar = np.repeat(np.arange(N_BARS), 4)
    # Generalized-force weights (drag along Y, lift along Z, moment about X).
    proj = np.zeros((n_modes, 4 * N_BARS, 3))
    for j in range(N_BARS):
        i1, i2 = 6 * j, 6 * (j + 1)
        for g, (x, w) in enumerate(zip(gx, gw)):
            h = [1 - 3 * x * x + 2 * x ** 3, L * (x - 2 * x * x + x ** 3), 3 * x * x - 2 * x ** 3, L * (x ** 3 - x * x)]
            sway = h[0] * shapes[:, i1 + 1] + h[1] * shapes[:, i1 + 5] + h[2] * shapes[:, i2 + 1] + h[3] * shapes[:, i2 + 5]
            heave = h[0] * shapes[:, i1 + 2] - h[1] * shapes[:, i1 + 4] + h[2] * shapes[:, i2 + 2] - h[3] * shapes[:, i2 + 4]
            twist = (1 - x) * shapes[:, i1 + 3] + x * shapes[:, i2 + 3]
            proj[:, 4 * j + g] = w * L * np.stack([sway, heave, twist], axis=1)
    q = RHO_AIR * 0.5 * U * U * B
    block_u = np.array([2 * q * CD / U, 2 * q * CL / U, 2 * q * B * CM / U])
    block_w = np.array([q * (0.0 - CL) / U, q * (0.0 + CD) / U, 0.0])
    xu = proj @ block_u  # [mode, station]
    xw = proj @ block_w
    mid = 6 * node_pos + 2
    dx = np.abs(xs[:, None] - xs[None, :])
    same = bar[:, None] == bar[None, :]
    psd = []
    for n in f:
        su = v.auto_spectrum("von karman", "u", n, U, IU * U, LU)
        sw = v.auto_spectrum("von karman", "w", n, U, IW * U, LW)
        a = n * C_Y / U
        coh = np.exp(-a * dx)
        # Within a bar: the mean of exp(-a |x - x'|) over the two cells.
        h1, h2 = (hi - lo)[:, None], (hi - lo)[None, :]
        gap = np.maximum(lo[None, :] - hi[:, None], lo[:, None] - hi[None, :])
        apart = np.exp(-a * gap) * -np.expm1(-a * h1) * -np.expm1(-a * h2) / (a * a * h1 * h2)
        t = a * h1  # t - 1 + exp(-t) cancels at the low frequencies below the grid: its series there
        self_mean = np.where(t < 1e-4, 1 - t / 3 + t * t / 12, 2 * (t + np.expm1(-t)) / np.maximum(t, 1e-300) ** 2)
        coh = np.where(same, np.where(dx == 0.0, self_mean, apart), coh)
        if coherent:
            coh = np.ones_like(dx)
        sqq = su * xu @ coh @ xu.T + sw * xw @ coh @ xw.T
        w = 2 * math.pi * n
        h = 1.0 / (omega ** 2 - w ** 2 + 2j * zeta * omega * w)
        hh = np.real(h[:, None] * np.conj(h[None, :]))
        phi = shapes[:, mid]
        psd.append(phi @ (hh * sqq) @ phi)
    psd = np.array(psd)
    return math.sqrt(low_w @ psd[:len(low_f)] + np.trapezoid(psd[len(low_f):], grid_f))


def test_spectral_buffeting_of_a_deck_turned_with_its_wind_and_against_spanwise_coherence():
    zeta = 0.01
    mx, nx = deck(0)
    my, ny = deck(1)
    # A grid fine enough for the modes' peaks: the response is integrated on
    # it as it stands.
    aero_x, tf, grid = fields((0.0, 1.0, 0.0), n_points=2400)
    aero_y, _, _ = fields((-1.0, 0.0, 0.0), n_points=2400)
    modes_x = mx.modal_analysis()
    rx = mx.spectral_buffeting(modes_x, tf, aero_x, zeta)
    ry = my.spectral_buffeting(my.modal_analysis(), tf, aero_y, zeta)
    mid = N_BARS // 2
    # Heave and its extremes: the same deck, the same wind seen from the deck.
    for r_a, r_b in ((rx.rms_at(nx[mid], 2), ry.rms_at(ny[mid], 2)),
                     (rx.mean_at(nx[mid], 2), ry.mean_at(ny[mid], 2)),
                     (rx.peak_at(nx[mid], 2), ry.peak_at(ny[mid], 2))):
        assert r_a == pytest.approx(r_b, rel=1e-9)
    # Sway across the deck: along Y for the first, along X for the second.
    assert rx.rms_at(nx[2], 1) == pytest.approx(ry.rms_at(ny[2], 0), rel=1e-9)
    own = own_heave_rms(modes_x, mid, grid, zeta)
    assert rx.rms_at(nx[mid], 2) == pytest.approx(own, rel=1e-9)
    # A fully coherent span (what the separations along Y and Z alone gave
    # this deck) is far from it.
    assert own_heave_rms(modes_x, mid, grid, zeta, coherent=True) > 1.5 * own


def test_temporal_wind_of_a_deck_turned_with_its_wind():
    mx, nx = deck(0)
    my, ny = deck(1)
    aero_x, tf, _ = fields((0.0, 1.0, 0.0))
    aero_y, _, _ = fields((-1.0, 0.0, 0.0))
    opts = v.TemporalWindOptions(2.0, 64, 0.02, 0.002)
    rx = mx.temporal_wind(tf, aero_x, 7, 0.1, 500, opts)
    ry = my.temporal_wind(tf, aero_y, 7, 0.1, 500, opts)
    for k in (2, 4, 6):
        assert rx.rms_at(nx[k], 2) == pytest.approx(ry.rms_at(ny[k], 2), rel=1e-8)
        assert rx.rms_at(nx[k], 1) == pytest.approx(ry.rms_at(ny[k], 0), rel=1e-8)
        assert rx.extremes_at(nx[k], 2) == pytest.approx(ry.extremes_at(ny[k], 2), rel=1e-8)


def test_wind_along_x_keeps_the_coherence_over_y_and_z():
    """The field's own frame: points apart along X are fully coherent, along
    Y they decay with c_y."""
    pts = [v.WindPoint((0.0, 0.0, 10.0), U, 3.0, 1.5, LU, LW), v.WindPoint((20.0, 0.0, 10.0), U, 3.0, 1.5, LU, LW),
           v.WindPoint((0.0, 20.0, 10.0), U, 3.0, 1.5, LU, LW)]
    s = np.array(v.cross_spectral_velocity(pts, "von karman", C_Y, C_Z, 0.2))
    assert s[0, 3] == s[0, 0]
    assert s[0, 6] == pytest.approx(s[0, 0] * math.exp(-2 * 0.2 * C_Y * 20.0 / (2 * U)), rel=1e-14)


def two_bars(points, reverse):
    """Two bars through the three points a, c, b, fixed at both ends, drawn
    a -> c -> b or b -> c -> a."""
    m = v.Model()
    mat = m.add_material(3e10)
    s = m.add_section(sx=1.0, ix=0.5, iy=0.4, iz=0.6)
    a, c, b = (m.add_node(*p) for p in points)
    for n1, n2 in ((a, c), (c, b)):
        m.add_bar(n2, n1, s, mat) if reverse else m.add_bar(n1, n2, s, mat)
    for n in (a, b):
        m.support(n, "dx dy dz rx ry rz")
    return m, a, b


def bar_deck(reverse):
    """Two bars along X at 10 m."""
    return two_bars(((0.0, 0.0, 10.0), (12.0, 0.0, 10.0), (24.0, 0.0, 10.0)), reverse)


def reactions(m, a, b, direction, section):
    m.wind_loadcase(v.WindField(v.wind_profile_power(U, 10.0, 0.0), direction, default_aero=section))
    r = m.solve()
    return np.array([[r.reaction(n, c, 0) for c in ("dx", "dy", "dz", "rx", "ry", "rz")] for n in (a, b)])


# A section read at its incidence: coefficients and slopes that differ from
# one end of the table to the other, so a wrong incidence shows.
SECTION = v.aero_section_table(B, [(-0.3, 0.9, -0.2, -0.04, 0.1, 4.0, 0.8),
                                   (0.3, 1.1, 0.6, 0.08, 0.2, 5.0, 1.1),
                                   (math.pi, 3.0, -5.0, -1.0, 0.0, 0.0, 0.0)])


@pytest.mark.parametrize("direction", [(0.0, 1.0, 0.0), (0.0, -1.0, 0.0), (0.0, 1.0, 0.2), (0.3, -1.0, -0.1)])
def test_lift_and_torque_do_not_depend_on_the_node_order(direction):
    ab = reactions(*bar_deck(False), direction, SECTION)
    ba = reactions(*bar_deck(True), direction, SECTION)
    assert ab == pytest.approx(ba, rel=1e-12, abs=1e-9 * np.abs(ab).max())


def test_a_positive_lift_coefficient_lifts_the_deck_from_either_side():
    """Constant cd, cl > 0, cm: the wind from +Y or -Y gives the same uplift
    (the reactions pull down), a mirrored drag and a mirrored torque (the
    section meets the wind from the other edge)."""
    q = 0.5 * RHO_AIR * U * U
    L = 24.0
    sec = v.aero_section_constant(B, CD, CL, CM)
    for reverse in (False, True):
        m, a, b = bar_deck(reverse)
        from_left = reactions(m, a, b, (0.0, 1.0, 0.0), sec)
        m, a, b = bar_deck(reverse)
        from_right = reactions(m, a, b, (0.0, -1.0, 0.0), sec)
        assert from_left[:, 2].sum() == pytest.approx(-CL * q * B * L, rel=1e-12)
        assert from_right[:, 2] == pytest.approx(from_left[:, 2], rel=1e-12)
        assert from_right[:, 1] == pytest.approx(-from_left[:, 1], rel=1e-12)
        assert from_right[:, 3] == pytest.approx(-from_left[:, 3], rel=1e-12)
        assert abs(from_left[:, 3].sum()) == pytest.approx(CM * q * B * B * L, rel=1e-12)


def test_wind_frame_reads_the_section_from_the_side_the_wind_comes_from():
    ex, oy, oz = (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)
    alpha, yaw, drag, lift, axis = v.wind_frame(ex, oy, oz, (0.0, -1.0, 0.0))
    assert (alpha, yaw, drag, lift, axis) == (0.0, 1.0, (0.0, -1.0, 0.0), (0.0, 0.0, 1.0), (-1.0, 0.0, 0.0))
    # Wind blowing slightly upward onto the section from -Y: a positive incidence.
    alpha, *_ = v.wind_frame(ex, oy, oz, (0.0, -1.0, 0.1))
    assert alpha == pytest.approx(math.atan2(0.1, 1.0), rel=1e-15)
    # The same bar drawn the other way (ex and oy reversed) gives the same frame.
    assert v.wind_frame((-1.0, 0.0, 0.0), (0.0, -1.0, 0.0), oz, (0.0, -1.0, 0.1)) == \
        v.wind_frame(ex, oy, oz, (0.0, -1.0, 0.1))


def pier(reverse):
    """A 20 m pier in two vertical bars, clamped at both ends, drawn upward or
    downward (its local z flips with its axis)."""
    return two_bars(((0.0, 0.0, 5.0), (0.0, 0.0, 15.0), (0.0, 0.0, 25.0)), reverse)


@pytest.mark.parametrize("direction", [(0.0, 1.0, 0.0), (1.0, 0.0, 0.0), (-0.6, 0.8, 0.0), (0.3, -1.0, 0.2)])
def test_a_vertical_pier_takes_the_same_loads_drawn_either_way(direction):
    up = reactions(*pier(False), direction, SECTION)
    down = reactions(*pier(True), direction, SECTION)
    assert down == pytest.approx(up, rel=1e-12, abs=1e-9 * np.abs(up).max())
    assert np.abs(up[:, 3:]).max() > 0.0  # the moment coefficient acts: a torque about the pier's axis


@pytest.mark.parametrize("psi_deg", [30.0, 70.0])
def test_yawed_wind_takes_the_cross_flow_part_in_the_mean_and_the_fluctuation(psi_deg):
    """A deck along X under wind yawed psi off its normal: the mean load takes
    cos^2 psi, the forces of the along-wind fluctuation cos^2 psi and those
    of the vertical one cos psi.  With fully coherent turbulence (C = 0) the
    stations see the same histories whatever the direction, so the ratios
    are exact, spectral and temporal alike."""
    psi = math.radians(psi_deg)
    m, nodes = deck(0)
    modes = m.modal_analysis()
    mid = nodes[N_BARS // 2]
    grid = v.FrequencyGrid(0.01, 3.0, 64)
    prof = v.wind_profile_power(U, 10.0, 0.0)
    opts = v.TemporalWindOptions(3.0, 64, 0.02, 0.0)
    for iu, iw, dof, power in ((IU, 0.0, 1, 2), (0.0, IW, 2, 1)):
        tf = v.TurbulenceField(v.turbulence_constant(iu), v.turbulence_constant(iw),
                               [(LU, 1, 1), (1, 1, 1), (LW, 1, 1)], "von karman", 0.0, 0.0, grid)
        got = {}
        for key, direction in (("normal", (0.0, 1.0, 0.0)), ("yawed", (math.sin(psi), math.cos(psi), 0.0))):
            aero = v.WindField(prof, direction, default_aero=v.aero_section_constant(B, CD, CL, CM))
            spec = m.spectral_buffeting(modes, tf, aero, zeta=0.01)
            temp = m.temporal_wind(tf, aero, 5, 0.05, 400, opts)
            got[key] = (spec.mean_at(mid, dof), spec.rms_at(mid, dof), temp.rms_at(mid, dof))
        mean_n, rms_n, trms_n = got["normal"]
        mean_y, rms_y, trms_y = got["yawed"]
        assert mean_y == pytest.approx(math.cos(psi) ** 2 * mean_n, rel=1e-12)
        assert rms_y == pytest.approx(math.cos(psi) ** power * rms_n, rel=1e-12)
        assert trms_y == pytest.approx(math.cos(psi) ** power * trms_n, rel=1e-9)


def strut(reverse, plan_deg):
    """A strut inclined 30 deg off the vertical in the vertical plane at
    plan_deg from X, clamped at both ends, drawn upward or downward."""
    m = v.Model()
    mat = m.add_material(3e10)
    s = m.add_section(sx=1.0, ix=0.5, iy=0.4, iz=0.6)
    c, sn, t = math.cos(math.radians(plan_deg)), math.sin(math.radians(plan_deg)), math.tan(math.radians(30.0))
    pts = [m.add_node(t * z * c, t * z * sn, z) for z in (5.0, 15.0, 25.0)]
    for n1, n2 in zip(pts, pts[1:]):
        m.add_bar(n2, n1, s, mat) if reverse else m.add_bar(n1, n2, s, mat)
    for n in (pts[0], pts[-1]):
        m.support(n, "dx dy dz rx ry rz")
    return m, pts[0], pts[-1]


@pytest.mark.parametrize("plan_deg", [0.0, 90.0, 37.0])
def test_an_inclined_strut_in_the_plane_of_the_wind_takes_the_same_loads_drawn_either_way(plan_deg):
    """The wind along the strut's vertical plane meets the section exactly
    along its z axis (incidence at the end of the table), from neither side:
    the lateral lift must not take its sign from the node order."""
    p = math.radians(plan_deg)
    direction = (math.cos(p), math.sin(p), 0.0)
    section = v.aero_section_constant(B, 1.2, 0.3, 0.1)
    up = reactions(*strut(False, plan_deg), direction, section)
    down = reactions(*strut(True, plan_deg), direction, section)
    assert down == pytest.approx(up, rel=1e-9, abs=1e-9 * np.abs(up).max())
    lateral = np.array([-math.sin(p), math.cos(p), 0.0])
    assert abs(up[0, :3] @ lateral) > 1e-3 * np.abs(up).max()  # the lift acts across the plane
