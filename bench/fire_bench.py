"""Times the fire analysis (what `make bench` calls).

1. `fire_thermal_history` on a 0.5 x 1.0 m rectangle at 5 mm (20,000 fibres),
   ISO 834 on three faces, 120 min, against a numpy version of the same
   explicit scheme on the equivalent grid (rectangular cells, 4-neighbour
   links, half-pitch facets); the final fields must agree to 1e-10.  The
   march is explicit: no factorisation anywhere.
2. `fire_solve` on a three-span girder with 30 fire bars of 2,000 fibres.

Not a test: it prints figures and asserts only the field agreement."""
import math
import sys
import time

import numpy as np

import vantelorix as vx

B, H, P = 0.5, 1.0, 0.005
EMISSIVITY = 0.7


def conductivity(t):
    x = np.clip(t, 20, 1200) / 100
    return 1.36 - 0.136 * x + 0.0057 * x * x  # lower limit (siliceous default)


def density(t, rho20):
    t = np.clip(t, 20, 1200)
    r = np.where(t <= 115, 1.0, np.where(t <= 200, 1 - 0.02 * (t - 115) / 85,
                 np.where(t <= 400, 0.98 - 0.03 * (t - 200) / 200, 0.95 - 0.07 * (t - 400) / 800)))
    return rho20 * r


def specific_heat(t, u):
    t = np.clip(t, 20, 1200)
    peak = 900 + 570 * u / 1.5
    return np.where(t <= 100, 900.0, np.where(t <= 115, peak, np.where(
        t <= 200, peak + (t - 115) * (1000 - peak) / 85, np.where(t <= 400, 1000 + (t - 200) / 2, 1100.0))))


def surface_temperature(tg, tf, alpha, es, p):
    """alpha (Tg - Ts) + es (Tg^4 - Ts^4) = (Ts - Tf) / P by Newton, in kelvin,
    each facet stopping on its own."""
    tgk, tfk = tg + 273.0, tf + 273.0
    r = alpha * tgk + es * tgk ** 4 + tfk / p
    s = alpha + 1.0 / p
    ts = r / s
    active = np.ones_like(ts, dtype=bool)
    for _ in range(200):
        if not active.any():
            break
        f = s[active] * ts[active] + es * ts[active] ** 4 - r[active]
        corr = f / (4.0 * es * ts[active] ** 3 + s[active])
        ts[active] -= corr
        done = np.abs(corr) <= 1e-15 * np.maximum(np.abs(ts[active]), 1e-300)
        idx = np.flatnonzero(active)
        active[idx[done]] = False
    return ts - 273.0


def numpy_history(n_steps, dt, curves, u=1.5, rho20=2400.0):
    """Edges 0 (z = 0), 1 (y = B), 2 (z = H), 3 (y = 0); a curve or None each."""
    ny, nz = round(B / P), round(H / P)
    T = np.full((nz, ny), 20.0)
    sides = {0: (0, slice(None)), 1: (slice(None), -1), 2: (-1, slice(None)), 3: (slice(None), 0)}
    substeps = 0
    for j in range(n_steps):
        t_min = dt * j / 60.0
        gas = {e: (c.gas_temperature_c(t_min), c.alpha_conv()) for e, c in enumerate(curves) if c is not None}
        remaining = dt
        while True:
            lam = conductivity(T)
            cap = density(T, rho20) * specific_heat(T, u) * P * P
            gx = P / (P / 2 / lam[:, :-1] + P / 2 / lam[:, 1:])
            gz = P / (P / 2 / lam[:-1, :] + P / 2 / lam[1:, :])
            q = np.zeros_like(T)
            G = np.zeros_like(T)
            fx = (T[:, 1:] - T[:, :-1]) * gx
            q[:, :-1] += fx
            q[:, 1:] -= fx
            G[:, :-1] += gx
            G[:, 1:] += gx
            fz = (T[1:, :] - T[:-1, :]) * gz
            q[:-1, :] += fz
            q[1:, :] -= fz
            G[:-1, :] += gz
            G[1:, :] += gz
            for edge, (tg, alpha) in gas.items():
                idx = sides[edge]
                p = (P / 2) / lam[idx]
                ts = surface_temperature(np.full(p.shape, tg), T[idx], alpha, EMISSIVITY * 5.67e-8, p)
                q[idx] += (ts - T[idx]) * P / p
                G[idx] += P / p
            dts = 0.9 * np.min(cap / G)
            h = remaining if remaining <= dts else dts
            T = T + q * h / cap
            remaining -= h
            substeps += 1
            if remaining <= 0:
                break
    return T.ravel(), substeps


def heating():
    rect = [(0.0, 0.0), (B, 0.0), (B, H), (0.0, H)]
    t0 = time.perf_counter()
    mesh = vx.fire_section_mesh(rect, P)
    t_mesh = time.perf_counter() - t0
    c = vx.fire_material("siliceous", 1.5, 2400.0, 3.0e10, 3.0e7)
    iso = vx.exposure_curve_standard()
    curves = [iso, iso, None, iso]
    t_vx = float("inf")
    for _ in range(3):  # best of three: the machine may be shared
        t0 = time.perf_counter()
        hist = vx.fire_thermal_history(mesh, c, curves, [0.0] * 4, EMISSIVITY, 20.0, 120.0, 4)
        t_vx = min(t_vx, time.perf_counter() - t0)
    print(f"fibres {len(mesh)}, mesh {t_mesh:.2f} s; {hist.n_steps} steps of {hist.dt:.3f} s, "
          f"{hist.total_substeps} sub-steps")
    print(f"fire_thermal_history : {t_vx:.3f} s, {1e6 * t_vx / hist.total_substeps:.1f} us per sub-step")
    t_np = float("inf")
    for _ in range(3):
        t0 = time.perf_counter()
        field, substeps = numpy_history(hist.n_steps, hist.dt, curves)
        t_np = min(t_np, time.perf_counter() - t0)
    print(f"numpy, same scheme   : {t_np:.3f} s, {1e6 * t_np / substeps:.1f} us per sub-step ({substeps} sub-steps)")
    diff = float(np.max(np.abs(np.array(hist.final_temps()) - field)))
    print(f"max field difference {diff:.2e} degC (target 1e-10); speed-up {t_np / t_vx:.1f}x (target >= 5x)")
    assert substeps == hist.total_substeps and diff <= 1e-10, "the two schemes disagree"
    return hist


def girder():
    """Three spans 20 + 25 + 20 m, ten bars each, a 0.5 x 1.6 m rib meshed at
    20 mm (2,000 fibres), heated 60 min by ISO 834 on its soffit and sides,
    with four bottom and four top bars of 20 cm2; self weight and 20 kN/m."""
    rib = [(-0.25, -0.8), (0.25, -0.8), (0.25, 0.8), (-0.25, 0.8)]
    mesh = vx.fire_section_mesh(rib, 0.02)
    c = vx.fire_material("siliceous", 1.5, 2400.0, 3.0e10, 3.0e7)
    iso = vx.exposure_curve_standard()
    hist = vx.fire_thermal_history(mesh, c, [iso, iso, None, iso], [0.0] * 4, EMISSIVITY, 20.0, 60.0, 2)
    temps = hist.final_temps()
    germs = mesh.germs()

    def temp_at(y, z):
        k = min(range(len(germs)), key=lambda i: (germs[i][0] - y) ** 2 + (germs[i][1] - z) ** 2)
        return temps[k]

    steel = vx.steel_fire_reinforcing(2.0e11, 5.0e8, "N_hot")
    rebar = [vx.rebar_fiber(y, z, 2.0e-3, steel, temp_at(y, z)) for z in (-0.74, 0.74) for y in (-0.18, -0.06, 0.06, 0.18)]
    m = vx.Model()
    mat = m.add_material(E=3.0e10)
    sec = m.add_section(sx=mesh.area(), ix=0.05, iy=0.5 * 1.6 ** 3 / 12, iz=1.6 * 0.5 ** 3 / 12)
    xs = [0.0]
    for span in (20.0, 25.0, 20.0):
        xs += [xs[-1] + span * k / 10 for k in range(1, 11)]
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(nodes[k], nodes[k + 1], sec, mat) for k in range(30)]
    m.support(nodes[0], "dx dy dz rx")
    for k in (10, 20, 30):
        m.support(nodes[k], "dy dz")
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wz=-(2400.0 * 9.81 * mesh.area() + 2.0e4))
    fire = [vx.fire_bar(b, mesh, c, temps, rebar) for b in bars]
    t0 = time.perf_counter()
    try:
        vx.fire_solve(m, fire)
        print("fire_solve with the default schedule (periode 5) converged")
    except ValueError as e:
        print(f"fire_solve with the default schedule (periode 5): {e} ({time.perf_counter() - t0:.3f} s)")
    t0 = time.perf_counter()
    r = vx.fire_solve(m, fire, vx.newton_options(periode=1))
    t = time.perf_counter() - t0
    mid = nodes[15]
    print(f"fire_solve, secant updates (periode 1): 30 fire bars x {len(mesh)} fibres + {len(rebar)} bars: {r.iterations} iterations, "
          f"{t:.3f} s, {1e3 * t / r.iterations:.2f} ms per iteration; mid-span deflection "
          f"{1e3 * r.node_disp(mid, 'dz'):.1f} mm, hogging moment {r.bar_force_at(bars[9], 'My', 1.0) / 1e6:.2f} MN m")


def main():
    heating()
    girder()


if __name__ == "__main__":
    sys.exit(main())
