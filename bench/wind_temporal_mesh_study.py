"""How temporal wind converges with the mesh: a 200 m span (first lateral,
heave and twist modes at 0.35, 0.2 and 0.5 Hz, mass lumped at the nodes,
mass-proportional damping of 1 % on the heave mode) cut into 2, 4, 8 and 16
bars; the mid-span rms of eight records of an hour (`temporal_wind`) against
the spectral analysis with each direction's first-mode damping and against
an integral written here over the continuous span (sine modes 1, 3, 5 per
direction, quasi-steady strip forces on 300 strips, Davenport coherence).
Not a test: it prints the figures the wind guide states (some 10 minutes
on 8 cores; seeds and records as arguments: n_seeds [hours])."""
import math
import sys
import time

import numpy as np
from scipy import integrate

import vantelorix as v

SPAN, B, MU, U = 200.0, 20.0, 15000.0, 30.0
I_MU = MU * B ** 2 / 12.0 * 1.5
E, NU = 2.1e11, 0.3
FIRST = {"lateral": (1, 0.35), "heave": (2, 0.2), "twist": (3, 0.5)}  # DOF, first frequency (Hz)
ROWS = [(-0.2, 0.8, 0.1, 0.02, 0.0, 4.0, 1.2), (0.2, 0.8, 0.1, 0.02, 0.0, 4.0, 1.2)]
ALPHA = 2 * 0.01 * 2 * math.pi * FIRST["heave"][1]


def zeta_of(omega):
    return ALPHA / (2 * omega)


def deck(n_bars):
    m = v.Model()
    mat = m.add_material(E, nu=NU)
    k = (SPAN / math.pi) ** 2
    ei = {c: MU * (2 * math.pi * f) ** 2 * k * k for c, (_, f) in FIRST.items()}
    gj = I_MU * (2 * math.pi * FIRST["twist"][1]) ** 2 * k
    sec = m.add_section(sx=1.0, ix=gj / (E / (2 * (1 + NU))), iy=ei["heave"] / E, iz=ei["lateral"] / E)
    lb = SPAN / n_bars
    nodes = [m.add_node(lb * i, 0.0, 30.0) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    masses = [(n, [0.0, MU * lb, MU * lb, I_MU * lb, 0.0, 0.0]) for n in nodes[1:-1]]
    aero = v.WindField(v.wind_profile_power(U, 30.0, 0.0), (0.0, 1.0, 0.0), default_aero=v.aero_section_table(B, ROWS))
    turb = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                             [(150.0, 50.0, 30.0), (50.0, 50.0, 30.0), (15.0, 15.0, 10.0)], "von_karman", 10.0, 8.0,
                             v.FrequencyGrid(0.002, 3.0, 256))
    return m, nodes, masses, aero, turb


def routes(n_bars, n_seeds, hours):
    m, nodes, masses, aero, turb = deck(n_bars)
    modes = m.modal_analysis(masses)
    mid = nodes[n_bars // 2]
    shapes = np.array([modes.mode_shape(i) for i in range(modes.n_modes())]).reshape(modes.n_modes(), -1, 6)
    spectral = {}
    for name, (c, _) in FIRST.items():
        first = next(i for i in range(modes.n_modes()) if np.abs(shapes[i, :, c]).max() == np.abs(shapes[i]).max())
        r = m.spectral_buffeting(modes, turb, aero, zeta_of(modes.omegas()[first]))
        spectral[name] = r.rms_at(mid, c)
    dt, n_up = 0.1, 2.0
    steps = int(3600.0 * hours / dt)
    n_freq = 1 << math.ceil(math.log2(n_up * steps * dt))  # a period of the lines longer than the record
    opts = v.TemporalWindOptions(n_up, n_freq, ALPHA, 0.0)
    ms = {name: [] for name in FIRST}
    t0 = time.perf_counter()
    for seed in range(1, n_seeds + 1):
        h = m.temporal_wind(turb, aero, seed, dt, steps, opts, nodal_masses=masses)
        for name, (c, _) in FIRST.items():
            ms[name].append(h.rms_at(mid, c) ** 2)
    temporal = {name: (math.sqrt(np.mean(x)), np.std(x, ddof=1) / math.sqrt(len(x)) / (2 * np.mean(x)))
                for name, x in ms.items()}
    return spectral, temporal, time.perf_counter() - t0


def continuous(n_strips=300, orders=(1, 3, 5)):
    """Mid-span rms of the continuous span, each mode with the damping the
    mass-proportional coefficient gives it (`own`) or with its direction's
    first-mode damping (`first`, as the spectral analysis takes it)."""
    k = SPAN / math.pi
    w_norm = integrate.quad(lambda f: 3.36 / (1.0 + 10.0 * f ** (5.0 / 3.0)), 0.0, np.inf)[0]
    x = (np.arange(n_strips) + 0.5) * SPAN / n_strips
    dx = SPAN / n_strips
    q = 0.5 * 1.225 * U * U * B
    cd, cl, cm, cds, cls, cms = ROWS[0][1:]
    per_u = {"lateral": 2 * q * cd / U, "heave": 2 * q * cl / U, "twist": 2 * q * B * cm / U}
    per_w = {"lateral": q * (cds - cl) / U, "heave": q * (cls + cd) / U, "twist": q * B * cms / U}
    f = np.unique(np.r_[np.geomspace(0.002, 3.0, 1500),
                        *[np.linspace(0.9 * f1, 1.1 * f1, 800) for _, f1 in FIRST.values()]])
    weights = np.gradient(f) * np.r_[0.5, np.ones(len(f) - 2), 0.5]
    sep = np.abs(x[:, None] - x[None, :]) * 10.0
    out = {"own": {}, "first": {}}
    for name, (_, f1) in FIRST.items():
        mass = I_MU if name == "twist" else MU
        phis = np.array([np.sin(n * x / k) for n in orders]) / math.sqrt(mass * SPAN / 2)
        at_mid = np.array([math.sin(n * math.pi / 2) for n in orders]) / math.sqrt(mass * SPAN / 2)
        power = 1 if name == "twist" else 2
        omegas = np.array([2 * math.pi * f1 * n ** power for n in orders])
        for key, zetas in (("own", zeta_of(omegas)), ("first", np.full(len(orders), zeta_of(omegas[0])))):
            var = 0.0
            for n, wk in zip(f, weights):
                fu, fw = 150.0 * n / U, 15.0 * n / U
                su = (0.12 * U) ** 2 * 4.0 * fu / (1.0 + 70.8 * fu * fu) ** (5.0 / 6.0) / n
                sw = (0.06 * U) ** 2 * 3.36 * fw / (1.0 + 10.0 * fw ** (5.0 / 3.0)) / w_norm / n
                s_ff = (per_u[name] ** 2 * su + per_w[name] ** 2 * sw) * np.exp(-n * sep / U) * dx * dx
                w = 2 * math.pi * n
                h = at_mid / (omegas ** 2 - w ** 2 + 2j * zetas * w * omegas)
                var += wk * np.real(np.conj(h) @ (phis @ s_ff @ phis.T) @ h)
            out[key][name] = math.sqrt(var)
    return out


def main():
    n_seeds = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    hours = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    cont = continuous()
    print(f"continuous span, mid-span rms: {cont['first']} (first-mode damping), {cont['own']} (each mode's)")
    print("bars  direction  spectral vs continuous  temporal vs continuous  temporal vs spectral  (sampling error)")
    for n_bars in (2, 4, 8, 16):
        spectral, temporal, seconds = routes(n_bars, n_seeds, hours)
        for name in FIRST:
            t, err = temporal[name]
            print(f"{n_bars:4d}  {name:9s}  {100 * (spectral[name] / cont['first'][name] - 1):+6.2f} %"
                  f"  {100 * (t / cont['own'][name] - 1):+6.2f} %  {100 * (t / spectral[name] - 1):+6.2f} %"
                  f"  ({100 * err:.1f} %)")
        print(f"      {n_seeds} records of {hours} h: {seconds:.0f} s", flush=True)


if __name__ == "__main__":
    main()
