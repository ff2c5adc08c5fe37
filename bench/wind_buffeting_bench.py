"""Timing of spectral buffeting on a deck of 100 bars (four stations on each,
400) with about 300 modes and 200 grid frequencies, on one worker, against
numpy doing the frequency loop by matrix products with one station per bar
(a quarter of the engine's stations; the force map and velocity spectra
prepared beforehand, outside its timing); then the temporal wind response of
the same deck.  Not a test: it prints figures."""
import math
import os
import sys
import time

os.environ.setdefault("VLX_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

import vantelorix as v  # noqa: E402

N_BARS, N_FREQ = 100, 200


def deck():
    m = v.Model()
    mat = m.add_material(3.5e10, rho=2500.0)
    sec = m.add_section(sx=6.0, ix=9.0, iy=4.0, iz=60.0)
    nodes = [m.add_node(5.0 * i, 0.0, 30.0) for i in range(N_BARS + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], "dx dy dz rx ry rz")
    for n in nodes[1:-1]:
        m.support(n, "dx ry rz")
    return m, nodes


def main():
    m, nodes = deck()
    modes = m.modal_analysis()
    wind = v.wind_profile_power(30.0, 30.0, 0.12)
    aero = v.WindField(wind, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(20.0, 0.8, 0.1, 0.02))
    grid = v.FrequencyGrid(0.01, 3.0, N_FREQ)
    turb = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                             [(150.0, 50.0, 30.0), (50.0, 50.0, 30.0), (15.0, 15.0, 10.0)], "von_karman", 10.0,
                             8.0, grid)
    print(f"spectral buffeting: {N_BARS} bars, {4 * N_BARS} stations, {modes.n_modes()} modes, {N_FREQ} frequencies, one worker")
    t0 = time.perf_counter()
    r = m.spectral_buffeting(modes, turb, aero, 0.01)
    t_engine = time.perf_counter() - t0
    print(f"  engine: {t_engine:8.3f} s  (rms dz at mid-span {r.rms_at(nodes[N_BARS // 2], 2):.4e} m)")

    # numpy: the same products per frequency from the same inputs.
    n_modes = modes.n_modes()
    shapes = np.array([np.ravel(modes.mode_shape(i)) for i in range(n_modes)])  # M x n_full
    omegas = np.array(modes.omegas())
    phi = np.zeros((3 * N_BARS, n_modes))
    for s in range(N_BARS):
        t = 0.5 * (shapes[:, 6 * s:6 * s + 3] + shapes[:, 6 * (s + 1):6 * (s + 1) + 3])
        rr = 0.5 * (shapes[:, 6 * s + 3:6 * s + 6] + shapes[:, 6 * (s + 1) + 3:6 * (s + 1) + 6])
        phi[3 * s] = 5.0 * t[:, 1]
        phi[3 * s + 1] = 5.0 * t[:, 2]
        phi[3 * s + 2] = 5.0 * rr[:, 0]
    points = [turb.wind_point(wind, (5.0 * s + 2.5, 0.0, 30.0)) for s in range(N_BARS)]
    stations = [v.BuffetingStation(p, (0.8, 0.1, 0.02, 0.0, 0.0, 0.0), 20.0) for p in points]
    freqs = np.array(grid.frequencies())
    b_a = [np.array(v.buffeting_force_map(stations, n)) for n in freqs]
    s_vv = [np.array(v.cross_spectral_velocity(points, "von_karman", 10.0, 8.0, n)) for n in freqs]
    t0 = time.perf_counter()
    w_k = np.zeros(N_FREQ)
    w_k[:-1] += 0.5 * np.diff(freqs)
    w_k[1:] += 0.5 * np.diff(freqs)
    sig0 = np.zeros((n_modes, n_modes))
    psd = np.empty((N_FREQ, shapes.shape[1]))
    for k, n in enumerate(freqs):
        x = phi.T @ b_a[k]
        s_qq = (x @ s_vv[k]) @ x.T
        w = 2 * math.pi * n
        h = 1.0 / (omegas ** 2 - w ** 2 + 2j * 0.01 * omegas * w)
        s_qq = np.real(np.outer(h, np.conj(h))) * s_qq
        sig0 += w_k[k] * s_qq
        psd[k] = np.einsum("ad,ab,bd->d", shapes, s_qq, shapes, optimize=True)
    t_numpy = time.perf_counter() - t0
    print(f"  numpy products: {t_numpy:8.3f} s  ratio engine/numpy {t_engine / t_numpy:5.2f}")

    opts = v.TemporalWindOptions(3.0, 512, 0.02, 0.0)
    t0 = time.perf_counter()
    h = m.temporal_wind(turb, aero, 1, 0.1, 2000, opts)
    print(f"temporal wind: 2000 steps, 512 intervals: {time.perf_counter() - t0:8.3f} s "
          f"(rms dz at mid-span {h.rms_at(nodes[N_BARS // 2], 2):.4e} m)")


if __name__ == "__main__":
    sys.exit(main())
