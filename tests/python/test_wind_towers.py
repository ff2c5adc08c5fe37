"""Buffeting of towers and inclined members: the vertical gust w blows
along the across-wind vertical axis, so a bar feels only its part in the
bar's section plane (none on a vertical tower, a share by the angle on an
inclined member, all of it on a deck).  Oracle: a modal projection written
here, each gust component projected on the section plane of each bar."""
import math

import numpy as np
import pytest

import vantelorix as v
from test_wind_buffeting_offsets import GAUSS_EDGES, GAUSS_W, GAUSS_X, along_bar

HEIGHT, N_BARS, B, U = 60.0, 8, 4.0, 30.0
C_Y, C_Z = 10.0, 8.0
DRAG_ONLY = (1.2, 0.0, 0.0, 0.0, 0.0, 0.0)
SLOPES = (1.2, 0.3, 0.05, 0.4, 4.0, 0.8)  # cd, cl, cm, cd', cl', cm'
# The tower's top from its foot: vertical, leaning 30 degrees across the
# wind (w half across the flow), and leaning 30 degrees along it (w half
# along the flow, none across).
LEAN = {"vertical": (0.0, 0.0, 1.0), "across": (0.0, 0.5, math.sqrt(0.75)), "along": (0.5, 0.0, math.sqrt(0.75))}



def below(n0, decades=12, per=24):
    """Nodes (ascending) and weights of the band (0, n0] below a grid: Gauss-Legendre in ln n, decade by decade,
    down to 1e-12 n0."""
    x, w = np.polynomial.legendre.leggauss(per)
    s = (np.arange(decades)[:, None] + 0.5 * (x + 1.0)[None, :]).ravel() * math.log(10.0)
    n = n0 * np.exp(-s)
    return n[::-1], (0.5 * math.log(10.0) * np.tile(w, decades) * n)[::-1]

def tower(lean="vertical", coeffs=SLOPES, i_w=0.06):
    """A concrete cantilever 60 m long in 8 bars from (0, 0, 1), its own
    mass; wind 30 m/s along +X; a grid from 0.002 Hz (a third of the
    along-wind variance lies below 0.02 Hz) fine enough for the peaks at
    2 % damping."""
    m = v.Model()
    conc = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    sec = m.add_section(sx=8.0, ix=30.0, iy=15.0, iz=15.0)
    top = np.array(LEAN[lean])
    at = [np.array([0.0, 0.0, 1.0]) + top * HEIGHT * i / N_BARS for i in range(N_BARS + 1)]
    nodes = [m.add_node(*p) for p in at]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, conc)
    m.support(nodes[0], "dx dy dz rx ry rz")
    cd, cl, cm, cds, cls, cms = coeffs
    aero = v.WindField(v.wind_profile_power(U, 10.0, 0.0), (1.0, 0.0, 0.0),
                       default_aero=v.aero_section_table(B, [(0.0, cd, cl, cm, cds, cls, cms)]))
    tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(i_w),
                           [(120.0, 1, 1), (1, 1, 1), (12.0, 1, 1)], "von karman", C_Y, C_Z,
                           v.FrequencyGrid(0.002, 6.0, 900))
    return m, nodes, at, aero, tf


def section_frame(ex, wind):
    """Drag along the wind across the bar, lift = axis x drag towards the
    section's upper side (a vertical bar read with its axis up; an inclined
    member in the wind's plane from its axis' largest component)."""
    across = wind - (wind @ ex) * ex
    yaw = np.linalg.norm(across)
    drag = across / yaw
    axis = ex if ex[2] >= 0.0 else -ex
    lift = np.cross(axis, drag)
    if abs(lift[2]) > 1e-12 and lift[2] < 0.0:
        axis, lift = -axis, -lift
    return drag, lift, axis, yaw


def own_rms(m, at, coeffs, zeta, bars=None, wind=(1.0, 0.0, 0.0), i_w=0.06):
    """The rms of every DOF from the module's modes: quasi-steady forces at
    four Gauss stations along each bar (node positions k1, k2 of `bars`,
    else a chain), u along the horizontal wind and w vertical, each
    projected on the bar's section plane (across the flow it turns the
    incidence, along it it changes the speed as u does), Davenport
    coherence across the wind (horizontally and vertically), averaged over
    the cells of one bar, von Karman u and normalised Kaimal-type w."""
    from scipy import integrate
    modes = m.modal_analysis()
    w_norm = integrate.quad(lambda f: 3.36 / (1.0 + 10.0 * f ** (5.0 / 3.0)), 0.0, np.inf)[0]
    n_modes = modes.n_modes()
    phi = np.array([np.ravel(modes.mode_shape(i)) for i in range(n_modes)])
    omega = np.array(modes.omegas())
    cd, cl, cm, cds, cls, cms = coeffs
    q = 0.5 * 1.225 * U * U * B
    vert = np.array([0.0, 0.0, 1.0])
    wind = np.array(wind, float)
    horizontal = np.cross(vert, wind)
    bars = bars or [(k, k + 1) for k in range(len(at) - 1)]
    pts, gen, bar_of, cells, rate = [], [], [], [], []
    for k, (k1, k2) in enumerate(bars):
        p1, p2 = at[k1], at[k2]
        length = np.linalg.norm(p2 - p1)
        ex = (p2 - p1) / length
        drag, lift, axis, yaw = section_frame(ex, wind)
        per_u = np.array([2.0 * cd, 2.0 * cl, 2.0 * B * cm]) * q / U
        slopes = np.array([cds - cl, cls + cd, B * cms]) * q / U
        forces = np.column_stack([per_u * yaw * yaw, (slopes * (vert @ lift) + per_u * (vert @ drag)) * yaw])
        for g, (xi, wg) in enumerate(zip(GAUSS_X, GAUSS_W)):
            proj = np.zeros((n_modes, 3))
            for i in range(n_modes):
                s1, s2 = phi[i, 6 * k1:6 * k1 + 6], phi[i, 6 * k2:6 * k2 + 6]
                t = along_bar(xi, length, ex, s1[:3], s1[3:], s2[:3], s2[3:])
                twist = (1 - xi) * s1[3:] + xi * s2[3:]
                proj[i] = wg * length * np.array([drag @ t, lift @ t, axis @ twist])
            pts.append(p1 + xi * (p2 - p1))
            gen.append(proj @ forces)
            bar_of.append(k)
            cells.append((length * GAUSS_EDGES[g], length * GAUSS_EDGES[g + 1]))
            rate.append(np.hypot(C_Y * (ex @ horizontal), C_Z * ex[2]))
    pts, x = np.array(pts), np.hstack(gen)
    sep = pts[:, None, :] - pts[None, :, :]
    dist = np.hypot(C_Y * (sep @ horizontal), C_Z * sep[..., 2])
    # Two stations of one bar: exp(-a |s - s'|) averaged over their cells.
    same = np.equal.outer(bar_of, bar_of)
    lo, hi = np.array(cells).T
    first = lo[:, None] <= lo[None, :]
    lo1, hi1 = np.where(first, lo[:, None], lo[None, :]), np.where(first, hi[:, None], hi[None, :])
    lo2, hi2 = np.where(first, lo[None, :], lo[:, None]), np.where(first, hi[None, :], hi[:, None])
    self_cell = lo[:, None] == lo[None, :]
    # The grid by the trapezoid, and below it down to (nearly) zero: the gusts slower than the grid count too.
    f = np.array(v.FrequencyGrid(0.002, 6.0, 900).frequencies())
    low_f, low_w = below(f[0])
    f, weights = np.r_[low_f, f], np.r_[low_w, np.gradient(f) * np.r_[0.5, np.ones(len(f) - 2), 0.5]]
    var = np.zeros(phi.shape[1])
    ns = len(pts)
    for n, wk in zip(f, weights):
        coh = np.exp(-n * dist / U)
        a = n * np.array(rate)[:, None] / U
        t1, t2 = a * (hi1 - lo1), a * (hi2 - lo2)
        apart = np.exp(-a * (lo2 - hi1)) * -np.expm1(-t1) * -np.expm1(-t2) / (t1 * t2)
        itself = 2.0 * (t1 + np.expm1(-t1)) / t1 ** 2
        coh = np.where(same, np.where(self_cell, itself, apart), coh)
        fu, fw = 120.0 * n / U, 12.0 * n / U
        su = (0.12 * U) ** 2 * 4.0 * fu / (1.0 + 70.8 * fu * fu) ** (5.0 / 6.0) / n
        sw = (i_w * U) ** 2 * 3.36 * fw / (1.0 + 10.0 * fw ** (5.0 / 3.0)) / w_norm / n
        s_vv = np.zeros((2 * ns, 2 * ns))
        s_vv[0::2, 0::2] = su * coh
        s_vv[1::2, 1::2] = sw * coh
        big_w = 2.0 * np.pi * n
        hh = 1.0 / (omega ** 2 - big_w ** 2 + 2j * zeta * big_w * omega)
        s_qq = np.real(np.outer(hh, np.conj(hh))) * (x @ s_vv @ x.T)
        var += wk * np.einsum("ad,ab,bd->d", phi, s_qq, phi)
    return np.sqrt(np.maximum(var, 0.0)).reshape(-1, 6)


@pytest.mark.parametrize("lean", LEAN)
@pytest.mark.parametrize("coeffs", [DRAG_ONLY, SLOPES], ids=["drag only", "cl and slopes"])
def test_spectral_buffeting_of_towers_against_the_gust_projected_on_each_section(lean, coeffs):
    """The vertical gust was put across every bar whatever its direction:
    the drag-only vertical tower swayed across the wind at 41 % of its
    along-wind rms, driven by sigma_w along its own axis."""
    m, nodes, at, aero, tf = tower(lean, coeffs)
    r = m.spectral_buffeting(m.modal_analysis(), tf, aero, 0.02)
    got = np.array([[r.rms_at(n, c) for c in range(6)] for n in nodes])
    own = own_rms(m, at, coeffs, 0.02)
    for kind in (slice(0, 3), slice(3, 6)):
        assert np.allclose(got[:, kind], own[:, kind], rtol=1e-9, atol=1e-10 * own[:, kind].max())
    if lean == "vertical" and coeffs == DRAG_ONLY:
        assert got[-1, 0] > 1e-3
        assert got[:, (1, 3, 5)].max() <= 1e-12 * got[-1, 0]


def test_the_drag_only_tower_reads_no_across_wind_response_by_every_route():
    m, nodes, at, aero, tf = tower("vertical", DRAG_ONLY)
    modes = m.modal_analysis()
    top = nodes[-1]
    spectral = m.spectral_buffeting(modes, tf, aero, 0.02)
    aeroelastic = m.spectral_buffeting_aeroelastic(modes, tf, aero, 0.02)
    temporal = m.temporal_wind(tf, aero, 5, 0.05, 400, v.TemporalWindOptions(5.0, 64, 0.2, 0.0))
    for r in (spectral, aeroelastic, temporal):
        assert r.rms_at(top, 0) > 1e-4
        assert max(r.rms_at(top, c) for c in (1, 3, 5)) <= 1e-12 * r.rms_at(top, 0)
    lo, hi = temporal.fluct_range_at(top, 1)
    assert max(-lo, hi) <= 1e-12 * temporal.rms_at(top, 0)


def test_temporal_wind_on_a_vertical_tower_takes_nothing_of_the_vertical_gust():
    """The same record of u with and without a vertical gust: the tower with
    lift and slopes reads the same bits."""
    opts = v.TemporalWindOptions(5.0, 64, 0.2, 0.0)
    runs = []
    for i_w in (0.06, 0.0):
        m, nodes, at, aero, tf = tower("vertical", SLOPES, i_w=i_w)
        r = m.temporal_wind(tf, aero, 5, 0.05, 400, opts)
        runs.append([(r.rms_at(n, c), r.fluct_range_at(n, c)) for n in nodes for c in range(6)])
    assert runs[0] == runs[1]
    assert runs[0][-6 + 1][0] > 0.0   # the lift sways it across the wind


def test_temporal_wind_on_a_tower_leaning_across_the_wind_against_the_projection():
    """Eight records of 300 s at 2 % damping on the first modes (0.8 Hz):
    the top's rms in the three directions against the projection above.
    With w across every bar the mast read some twice its across-wind rms."""
    m, nodes, at, aero, tf = tower("across", SLOPES)
    modes = m.modal_analysis()
    omega = modes.omegas()[0]
    own = own_rms(m, at, SLOPES, 0.02)
    opts = v.TemporalWindOptions(4.0, 2000, 2.0 * 0.02 * omega, 0.0)
    top = nodes[-1]
    got = np.zeros(3)
    for seed in range(8):
        r = m.temporal_wind(tf, aero, seed, 0.05, 6000, opts)
        got += np.array([r.rms_at(top, c) ** 2 for c in range(3)])
    got = np.sqrt(got / 8)
    assert got == pytest.approx(own[-1, :3], rel=0.1)


def test_a_deck_on_piers_takes_the_vertical_gust_on_the_deck_alone():
    """A 60 m deck in 6 bars on two piers 20 m high (4 bars each) at its
    thirds, every bar with one section with lift and slopes, wind across the
    deck: the deck takes the whole of w across the flow, the piers none."""
    m = v.Model()
    conc = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    deck = m.add_section(sx=6.0, ix=4.0, iy=3.0, iz=60.0)
    pier = m.add_section(sx=6.0, ix=10.0, iy=5.0, iz=5.0)
    at = [np.array([10.0 * i, 0.0, 21.0]) for i in range(7)]
    at += [np.array([x, 0.0, 1.0 + 5.0 * i]) for x in (20.0, 40.0) for i in range(4)]
    nodes = [m.add_node(*p) for p in at]
    bars = [(k, k + 1) for k in range(6)]
    for foot, top in ((7, 2), (11, 4)):
        bars += [(foot + i, foot + i + 1) for i in range(3)] + [(foot + 3, top)]
    for k1, k2 in bars:
        m.add_bar(nodes[k1], nodes[k2], pier if k1 >= 7 else deck, conc)
    for foot in (7, 11):
        m.support(nodes[foot], "dx dy dz rx ry rz")
    for end in (0, 6):
        m.support(nodes[end], "dy dz rx")
    aero = v.WindField(v.wind_profile_power(U, 10.0, 0.0), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_table(B, [(0.0,) + SLOPES]))
    tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                           [(120.0, 1, 1), (1, 1, 1), (12.0, 1, 1)], "von karman", C_Y, C_Z,
                           v.FrequencyGrid(0.002, 6.0, 900))
    r = m.spectral_buffeting(m.modal_analysis(), tf, aero, 0.02)
    got = np.array([[r.rms_at(n, c) for c in range(6)] for n in nodes])
    own = own_rms(m, at, SLOPES, 0.02, bars=bars, wind=(0.0, 1.0, 0.0))
    for kind in (slice(0, 3), slice(3, 6)):
        assert np.allclose(got[:, kind], own[:, kind], rtol=1e-9, atol=1e-10 * own[:, kind].max())
    assert got[3, 2] > 1e-6   # the deck heaves under w
