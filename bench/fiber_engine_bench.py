"""Times the fibre section engine against a numpy floor (what `make bench`
calls): fiber_engine_bench times resultants, tangent_resultants_raw and
solve_resultants in C++ and writes its fibre sets; this script evaluates the
same resultants and tangent with numpy, times the Python call of
fiber_tangent_resultants (and the share spent converting its arguments), and
times fiber_interaction over 36 directions on a reinforced rectangle of
about 1,000 fibres.  Not a test: it prints figures and asserts nothing."""
import json
import math
import os
import subprocess
import sys
import tempfile
import time


def best(f, reps=5):
    t = float("inf")
    for _ in range(reps):
        t0 = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - t0)
    return t


def numpy_floor(np, fib, plane):
    fcd, n = 4e7, 1.4 + 23.4 * ((90 - 60) / 100) ** 4
    eps_c2 = (2.0 + 0.085 * (60 - 50) ** 0.53) / 1000
    eps_cu2 = (2.6 + 35 * ((90 - 60) / 100) ** 4) / 1000
    y, z, a, law = fib[:, 0], fib[:, 1], fib[:, 2], fib[:, 3]
    eps0, ty, tz = plane

    def run():
        eps = (eps0 + tz * y) + ty * z
        c = -eps
        u = np.clip(1 + eps / eps_c2, 0, None)
        sc = np.where(eps >= 0, 0.0, np.where(c <= eps_c2, -fcd * (1 - u ** n), np.where(c <= eps_cu2, -fcd, 0.0)))
        tc = np.where((eps < 0) & (c <= eps_c2), fcd * n / eps_c2 * u ** (n - 1), 0.0)
        ss = np.clip(2e11 * eps, -5e8, 5e8)
        ts = np.where(np.abs(eps) < 5e8 / 2e11, 2e11, 0.0)
        sig = np.where(law == 0, sc, ss) * a
        et = np.where(law == 0, tc, ts) * a
        return (sig.sum(), (sig * y).sum(), (sig * z).sum(), et.sum(), (et * y).sum(), (et * z).sum(),
                (et * y * y).sum(), (et * y * z).sum(), (et * z * z).sum())
    return run


def main():
    import numpy as np
    import vantelorix as vx
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench", "fiber_engine_bench")
    laws = [vx.fiber_law_ec2_parabola_rectangle(6e7, 4e7), vx.fiber_law_ec3_bilinear(2e11, 5e8, 0.01)]
    with tempfile.TemporaryDirectory() as tmp:
        done = subprocess.run([program, tmp], check=True, capture_output=True, text=True)
        for line in done.stdout.splitlines():
            r = json.loads(line)
            fib = np.fromfile(os.path.join(tmp, f"fibres_{r['fibres']}.bin"), dtype=np.float64).reshape(-1, 4)
            t_np = best(numpy_floor(np, fib, r["plane"]), 10)
            fibers = [(float(a), float(b), float(c), int(d)) for a, b, c, d in fib]
            t_py = best(lambda: vx.fiber_tangent_resultants(fibers, laws, tuple(r["plane"])), 5)
            print(f"{r['fibres']} fibres: resultants {r['resultants'] * 1e3:.3f} ms, tangent {r['tangent'] * 1e3:.3f} ms, "
                  f"solve {r['solve'] * 1e3:.3f} ms ({r['iterations']} iterations); numpy resultants+tangent "
                  f"{t_np * 1e3:.3f} ms, ratio numpy/ours {t_np / r['tangent']:.2f}; Python fiber_tangent_resultants "
                  f"{t_py * 1e3:.3f} ms, conversion share {max(0.0, 1 - r['tangent'] / t_py) * 100:.0f} %", flush=True)
    # Interaction: 0.4 x 0.6 m, 30 x 32 concrete fibres plus 8 bars (968 fibres).
    fibers = [(-0.3 + 0.6 * (j + 0.5) / 32, -0.2 + 0.4 * (i + 0.5) / 30, 0.24 / 960, 0)
              for j in range(32) for i in range(30)]
    fibers += [(y, z, 3.14e-4, 1) for y in (-0.25, 0.25) for z in (-0.15, -0.05, 0.05, 0.15)]
    ilaws = [vx.fiber_law_ec2_parabola_rectangle(3e7, 2e7), vx.fiber_law_ec3_bilinear(2e11, 4.35e8)]
    alphas = [2 * math.pi * k / 36 for k in range(36)]
    t_int = best(lambda: vx.fiber_interaction(fibers, ilaws, -1.5e6, alphas), 3)
    pts = vx.fiber_interaction(fibers, ilaws, -1.5e6, alphas)
    print(f"fiber_interaction, {len(fibers)} fibres, 36 directions: {t_int:.3f} s", flush=True)
    peer_python = os.environ.get("VLX_PEER_PYTHON", os.path.join(os.path.dirname(os.path.abspath(__file__)), ".venv",
                                                                 "bin", "python"))
    done = subprocess.run([peer_python, os.path.abspath(__file__), "--peer"], capture_output=True, text=True)
    if done.returncode != 0:
        print("concreteproperties run failed:\n" + done.stderr[-2000:])
        return
    theirs = json.loads(done.stdout.strip().splitlines()[-1])
    # Pure bending about each axis and the largest moment over the diagram.
    ours = {"Mz": max(abs(p[4]) for p in pts), "My": max(abs(p[5]) for p in pts),
            "|M| max": max(math.hypot(p[4], p[5]) for p in pts)}
    for k, v in ours.items():
        print(f"   {k:8s} vantelorix {v:.6e} N m, concreteproperties {theirs[k]:.6e} N m, "
              f"rel diff {abs(v - theirs[k]) / theirs[k]:.3%}", flush=True)
    print(f"   concreteproperties biaxial_bending_diagram {theirs['time']:.3f} s, ratio {theirs['time'] / t_int:.1f}x",
          flush=True)


def peer():
    from concreteproperties.concrete_section import ConcreteSection
    from concreteproperties.material import Concrete, SteelBar
    from concreteproperties.pre import add_bar
    import concreteproperties.stress_strain_profile as ssp
    from sectionproperties.pre.library import rectangular_section
    conc = Concrete("C", 2.4e-6, ssp.ConcreteLinear(elastic_modulus=30e3), "lightgrey",
                    ssp.EurocodeParabolicUltimate(compressive_strength=20.0, compressive_strain=0.002,
                                                  ultimate_strain=0.0035, n=2.0), 0.0)
    steel = SteelBar("S", 7.85e-6, ssp.SteelElasticPlastic(yield_strength=435.0, elastic_modulus=2e5,
                                                           fracture_strain=1.0), "grey")
    geom = rectangular_section(d=600.0, b=400.0, material=conc)
    for y in (-0.25, 0.25):
        for z in (-0.15, -0.05, 0.05, 0.15):
            geom = add_bar(geom, area=314.0, material=steel, x=z * 1000 + 200, y=y * 1000 + 300)
    cs = ConcreteSection(geom)
    t0 = time.perf_counter()
    res = cs.biaxial_bending_diagram(n=1.5e6, n_points=36, progress_bar=False)
    t = time.perf_counter() - t0
    mx = [r.m_x / 1e3 for r in res.results]
    my = [r.m_y / 1e3 for r in res.results]
    return dict(time=t, Mz=max(abs(v) for v in mx), My=max(abs(v) for v in my),
                **{"|M| max": max(math.hypot(a, b) for a, b in zip(mx, my))})


if __name__ == "__main__" and "--peer" in sys.argv:
    print(json.dumps(peer()))
    sys.exit(0)


if __name__ == "__main__":
    main()
