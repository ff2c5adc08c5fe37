"""Section heating from Python: the explicit solver against a numpy version of
the same scheme on a grid, the history schedule, and the refusals."""
import math

import numpy as np
import pytest

import vantelorix as v

B, H, S = 0.3, 0.2, 0.05
RECT = [(0.0, 0.0), (B, 0.0), (B, H), (0.0, H)]


@pytest.fixture(scope="module")
def mesh():
    return v.fire_section_mesh(RECT, S)


@pytest.fixture(scope="module")
def wet():
    return v.fire_material("calcareous", 1.5, 2300.0, 30e9, 30e6)


def conductivity(t):
    x = np.clip(t, 20, 1200) / 100
    return 1.36 - 0.136 * x + 0.0057 * x * x


def density(t, rho20=2300.0):
    t = np.clip(t, 20, 1200)
    r = np.where(t <= 115, 1.0, np.where(t <= 200, 1 - 0.02 * (t - 115) / 85,
                 np.where(t <= 400, 0.98 - 0.03 * (t - 200) / 200, 0.95 - 0.07 * (t - 400) / 800)))
    return rho20 * r


def specific_heat(t, u=1.5):
    t = np.clip(t, 20, 1200)
    peak = 900 + 570 * u / 1.5
    return np.where(t <= 100, 900.0, np.where(t <= 115, peak, np.where(
        t <= 200, peak + (t - 115) * (1000 - peak) / 85, np.where(t <= 400, 1000 + (t - 200) / 2, 1100.0))))


def grid_step(temps, dt, walls, gas):
    """The explicit scheme on an ny x nz grid of pitch p, rows of increasing z.
    walls: {edge: T}; gas: {edge: (Tg, alpha)} without radiation."""
    ny, nz = round(B / S), round(H / S)
    p = S
    T = np.array(temps, dtype=float).reshape(nz, ny)
    remaining = dt
    while True:
        lam = conductivity(T)
        cap = density(T) * specific_heat(T) * p * p
        gx = p / (p / 2 / lam[:, :-1] + p / 2 / lam[:, 1:])
        gz = p / (p / 2 / lam[:-1, :] + p / 2 / lam[1:, :])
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
        sides = {0: (0, slice(None)), 1: (slice(None), -1), 2: (-1, slice(None)), 3: (slice(None), 0)}
        for edge, idx in sides.items():
            P = (p / 2) / lam[idx]
            if edge in walls:
                q[idx] += (walls[edge] - T[idx]) * p / P
                G[idx] += p / P
            elif edge in gas:
                tg, alpha = gas[edge]
                tgk, tf = tg + 273, T[idx] + 273
                ts = (alpha * tgk + tf / P) / (alpha + 1 / P)
                q[idx] += (ts - 273 - T[idx]) * p / P
                G[idx] += p / P
        dts = 0.9 * np.min(cap / G)
        h = remaining if remaining <= dts else dts
        T = T + q * h / cap
        remaining -= h
        if remaining <= 0:
            return T.ravel()


def test_step_matches_numpy_grid_scheme(mesh, wet):
    assert len(mesh) == 24 and mesh.num_edges() == 4
    germs = np.array(mesh.germs())
    assert np.allclose(germs[:6, 0], S / 2 + S * np.arange(6)) and np.allclose(germs[::6, 1], S / 2 + S * np.arange(4))
    temps = list(20.0 + 3.0 * np.arange(24) % 50)
    bcs = [v.edge_bc_wall(650.0), v.edge_bc_gas(900.0, 25.0, 0.0), v.edge_bc_adiabatic(), v.edge_bc_wall(120.0)]
    field, n = v.fire_thermal_step(mesh, wet, bcs, temps, 900.0)
    want = grid_step(temps, 900.0, {0: 650.0, 3: 120.0}, {1: (900.0, 25.0)})
    assert n > 1
    np.testing.assert_allclose(field, want, rtol=0, atol=1e-10)
    assert temps[0] == 20.0  # the caller's list is unchanged


def test_uniform_adiabatic_field_stays(mesh, wet):
    field, n = v.fire_thermal_step(mesh, wet, [v.edge_bc_adiabatic()] * 4, [75.0] * 24, 3600.0)
    assert field == [75.0] * 24 and n >= 1


def test_step_refusals(mesh, wet):
    gas = v.edge_bc_gas(800, 25, 0.7)
    cases = [
        (([gas] * 3, [20.0] * 24, 1.0), "expected one boundary condition per polygon edge (4), got 3"),
        (([gas, gas, v.edge_bc_gas(800, 25, 1.2), gas], [20.0] * 24, 1.0),
         "invalid boundary condition on edge 2: resultant emissivity must be in [0, 1]"),
        (([gas] * 4, [20.0] * 23, 0.0), "time step must be finite and > 0"),
        (([gas] * 4, [20.0] * 23, 1.0), "temperature field has 23 entries for a mesh of 24 fibers"),
        (([gas] * 4, [20.0] * 5 + [-273.0] + [20.0] * 18, 1.0),
         "temperature of fiber 5 is non-finite or below absolute zero"),
        # About 3e7 stable sub-steps: refused from the stable step of the field, before stepping.
        (([gas] * 4, [20.0] * 24, 1e9), "CFL sub-stepping exceeded max_substeps = 1000000"),
    ]
    for (bcs, temps, dt), text in cases:
        with pytest.raises(ValueError) as e:
            v.fire_thermal_step(mesh, wet, bcs, temps, dt)
        assert str(e.value) == text
    with pytest.raises(TypeError) as e:
        v.fire_thermal_step(mesh, wet, [gas, gas, gas, v.exposure_curve_standard()], [20.0] * 24, 1.0)
    assert "while processing 'edge_bcs'" in "".join(e.value.__notes__)
    with pytest.raises(ValueError) as e:
        v.fire_section_mesh([(0, 0), (0, 1), (1, 1), (1, 0)], 0.1)
    assert str(e.value) == "section polygon must be counter-clockwise"


def test_history_schedule_and_samples(wet):
    coarse = v.fire_section_mesh([(0, 0), (0.4, 0), (0.4, 0.4), (0, 0.4)], 0.2)
    iso = v.exposure_curve_standard()
    h = v.fire_thermal_history(coarse, wet, [iso, iso, None, iso], [0.0, 0.0, 0.0, 0.01], 0.7, 20.0, 60.0)
    assert (h.n_steps, h.dt, h.num_samples) == (400, 9.0, 68)
    times = h.sample_times_min()
    assert times[:3] == [0.0, 6 * 9.0 / 60, 12 * 9.0 / 60] and times[-1] == 60.0
    assert h.sample_field(0) == [20.0] * 4 and h.sample_field(67) == h.final_temps()
    f = h.final_temps()
    assert h.total_substeps >= 400 and min(f) > 50.0
    assert max(f[2:]) < min(f[:2])  # the top row lies under the adiabatic edge
    f[0] = -1.0
    assert h.final_temps()[0] > 100.0  # copies
    with pytest.raises(ValueError) as e:
        h.sample_field(68)
    assert str(e.value) == "sample 68 out of range"
    with pytest.raises(OverflowError):
        h.sample_field(-1)
    assert v.fire_thermal_history(coarse, wet, [iso] * 4, [0.0] * 4, 0.7, 20.0, 29.0, 0).n_steps == 401
    for minutes in (0.0,):
        z = v.fire_thermal_history(coarse, wet, [iso] * 4, [0.0] * 4, 0.7, 35.0, minutes)
        assert (z.n_steps, z.dt, z.total_substeps, z.num_samples) == (0, 0.0, 0, 1)
        assert z.sample_times_min() == [0.0] and z.sample_field(0) == z.final_temps() == [35.0] * 4


def test_history_refusals(mesh, wet):
    iso = v.exposure_curve_standard()
    cases = [
        (([iso] * 5, [0.0] * 4, 0.7, 20.0), "edge_curves and edge_resistances must have the same length"),
        (([iso] * 3, [0.0] * 3, 0.7, 20.0), "expected one boundary condition per polygon edge (4), got 3"),
        (([iso] * 4, [0.0] * 4, 1.5, 20.0),
         "invalid boundary condition on edge 0: resultant emissivity must be in [0, 1]"),
        (([iso] * 4, [0.0, -1.0, 0.0, 0.0], 0.7, 20.0),
         "invalid boundary condition on edge 1: protection resistance must be finite and >= 0"),
        (([iso] * 4, [0.0] * 4, 0.7, -300.0), "temperature of fiber 0 is non-finite or below absolute zero"),
    ]
    for (curves, res, eps, t0), text in cases:
        with pytest.raises(ValueError) as e:
            v.fire_thermal_history(mesh, wet, curves, res, eps, t0, 0.0)
        assert str(e.value) == text
    # A duration that is not a time would march nothing and return the
    # unheated field as if the fire had run.
    for minutes, text in ((float("nan"), "NaN"), (-30.0, "-30"), (float("inf"), "inf")):
        with pytest.raises(ValueError) as e:
            v.fire_thermal_history(mesh, wet, [iso] * 4, [0.0] * 4, 0.7, 20.0, minutes)
        assert str(e.value) == f"heating duration_min = {text} must be finite and >= 0"
    # 8000 outer steps of a fire lasting 1e12 minutes each need far more than a
    # million stable sub-steps: refused before the march.
    with pytest.raises(ValueError) as e:
        v.fire_thermal_history(mesh, wet, [iso] * 4, [0.0] * 4, 0.7, 20.0, 1e12)
    assert str(e.value) == "CFL sub-stepping exceeded max_substeps = 1000000"
