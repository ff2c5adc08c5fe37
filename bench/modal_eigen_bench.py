"""Times the complete modal analysis against scipy and OpenSeesPy on spatial
building frames of about 3,000 and 6,000 free DOFs (consistent mass).
modal_bench builds each frame, times the engine alone in C++ (modal_analysis
and a CQC response spectrum) and writes the K and M it solved and the frame
itself.  Then, each in a process of its own, its module imported before the
clock starts, best of --reps runs, one BLAS thread everywhere:

- Model.modal_analysis from Python on the frame rebuilt through the Python
  API: every mode of the pencil, each with its shape, participation factors
  and effective masses;
- scipy.linalg.eigh(K, M) on the pair modal_bench wrote: every eigenvalue and
  eigenvector, nothing more;
- OpenSeesPy's eigen on the same frame (elasticBeamColumn, consistent mass),
  20 modes by its default ARPACK solver, frequencies only (its shapes stay in
  the domain).

What is compared is therefore not the same work: the complete set (n modes,
n of the order of thousands) against 20.  Every frequency both sides give is
compared: ours against scipy over all n modes (same K and M, agreement to
1e-8 expected); ours against OpenSeesPy over its 20.  The OpenSeesPy mass
matrix differs from ours (its torsional mass is rho J, ours rho (Iy + Iz)
for a section without ipol, and it carries no rotary inertia of the bending
rotations): its frequencies differ from ours by a few 1e-4 on these
frames, printed, not a failure.  Not a test: it prints figures and asserts nothing."""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ENV = {"VLX_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}
PEER_MODES = 20


def hz(lams):
    return [math.sqrt(max(x, 0.0)) / (2 * math.pi) for x in lams]


def run_vantelorix(path):
    import vantelorix as vx
    with open(path) as f:
        fr = json.load(f)
    m = vx.Model()
    mat = m.add_material(fr["E"], nu=fr["nu"], rho=fr["rho"])
    s = m.add_section(sx=fr["A"], ix=fr["J"], iy=fr["Iy"], iz=fr["Iz"])
    for n, x, y, z in fr["nodes"]:
        assert m.add_node(x, y, z) == n
    for _, a, c in fr["bars"]:
        m.add_bar(a, c, s, mat)
    for n in fr["fixed"]:
        m.support(n, "dx dy dz rx ry rz")
    t0 = time.perf_counter()
    r = m.modal_analysis()
    f = r.frequencies()
    seconds = time.perf_counter() - t0
    return {"seconds": seconds, "f": f}


def run_scipy(path):
    from matrix_pairs import time_eigh
    seconds, n, lam = time_eigh(path)
    return {"seconds": seconds, "f": hz(lam)}


def run_opensees(path):
    import openseespy.opensees as ops
    with open(path) as f:
        fr = json.load(f)
    e, nu, rho = fr["E"], fr["nu"], fr["rho"]
    g = e / (2 * (1 + nu))
    ops.wipe()
    ops.model("basic", "-ndm", 3, "-ndf", 6)
    xyz = {}
    for n, x, y, z in fr["nodes"]:
        ops.node(n, x, y, z)
        xyz[n] = (x, y, z)
    for n in fr["fixed"]:
        ops.fix(n, 1, 1, 1, 1, 1, 1)
    ops.geomTransf("Linear", 1, 1.0, 0.0, 0.0)  # vertical members: local z in the x-z plane
    ops.geomTransf("Linear", 2, 0.0, 0.0, 1.0)  # horizontal members: local z vertical
    for b, a, c in fr["bars"]:
        vertical = abs(xyz[a][2] - xyz[c][2]) > 1e-9
        # The engine's local y is global-Z x local x for horizontal bars, its z vertical: same axes here.
        ops.element("elasticBeamColumn", b, a, c, fr["A"], e, g, fr["J"], fr["Iy"], fr["Iz"],
                    1 if vertical else 2, "-mass", rho * fr["A"], "-cMass")
    t0 = time.perf_counter()
    lam = ops.eigen(PEER_MODES)
    seconds = time.perf_counter() - t0
    ops.wipe()
    return {"seconds": seconds, "f": hz(lam)}


RUNNERS = {"vantelorix": run_vantelorix, "scipy": run_scipy, "opensees": run_opensees}


def largest_relative(a, b):
    n = min(len(a), len(b))
    return max(abs(x - y) / abs(y) for x, y in zip(a[:n], b[:n]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program", nargs="?", default=os.path.join(HERE, "..", "build", "bench", "modal_bench"))
    ap.add_argument("peer", nargs="?", default=os.path.join(HERE, ".venv", "bin", "python"))
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--engine", nargs=2, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.engine:
        engine, path = args.engine
        __import__({"vantelorix": "vantelorix", "scipy": "scipy.linalg", "opensees": "openseespy.opensees"}[engine])
        print(json.dumps(RUNNERS[engine](path)))
        return
    env = {**os.environ, **ENV}

    def best(python, engine, path):
        runs = []
        for _ in range(args.reps):
            done = subprocess.run([python, os.path.abspath(__file__), "--engine", engine, path],
                                  capture_output=True, text=True, env=env)
            lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
            if done.returncode != 0 or not lines:
                print(f"   {engine} failed:", (done.stderr or done.stdout).strip().splitlines()[-1:])
                return None
            runs.append(json.loads(lines[-1]))
        return min(runs, key=lambda r: r["seconds"])

    with tempfile.TemporaryDirectory() as tmp:
        done = subprocess.run([args.program, tmp], check=True, capture_output=True, text=True, env=env)
        for line in done.stdout.splitlines():
            if not line.startswith("{"):
                continue
            r = json.loads(line)
            base = os.path.join(tmp, r["case"])
            ours = best(sys.executable, "vantelorix", base + ".json")
            ref = best(sys.executable, "scipy", base + ".bin")
            if ours is None or ref is None:
                continue
            n = len(ours["f"])
            print(f"{r['case']:10s} n = {r['free_dofs']:5d}   engine alone (C++) modal_analysis "
                  f"{r['modal_seconds']:.2f} s, CQC response_spectrum {r['cqc_seconds']:.2f} s, "
                  f"peak memory {r['peak_mb_after_modal']:.0f} MB")
            print(f"   from Python, best of {args.reps}: Model.modal_analysis ({n} modes with shapes, participations, "
                  f"effective masses) {ours['seconds']:.2f} s; scipy.linalg.eigh ({len(ref['f'])} eigenpairs) "
                  f"{ref['seconds']:.2f} s; ratio {ours['seconds'] / ref['seconds']:.2f} (target <= 1.3); "
                  f"every frequency against scipy's: largest relative difference "
                  f"{largest_relative(ours['f'], ref['f']):.1e}")
            if os.path.exists(args.peer):
                p = best(args.peer, "opensees", base + ".json")
                if p:
                    print(f"   OpenSeesPy eigen({PEER_MODES}): {p['seconds']:.2f} s for {PEER_MODES} frequencies "
                          f"against our {n} modes (it takes {p['seconds'] / ours['seconds']:.2f} x our time); its {PEER_MODES} "
                          f"frequencies against ours: largest relative difference "
                          f"{largest_relative(p['f'], ours['f']):.1e} (another mass matrix, see above)")
            print("   vantelorix f1..10 (Hz):", " ".join(f"{x:.6f}" for x in ours["f"][:10]))
            if os.path.exists(args.peer) and p:
                print("   OpenSeesPy f1..10 (Hz):", " ".join(f"{x:.6f}" for x in p["f"][:10]), flush=True)


if __name__ == "__main__":
    main()
