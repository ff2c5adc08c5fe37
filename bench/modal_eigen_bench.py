"""Times the complete modal analysis against scipy and OpenSeesPy: runs
modal_bench (modal_analysis and a CQC response spectrum on spatial frames of
about 3,000 and 6,000 free DOFs), which writes each K and M it solved and the
frame itself; times scipy.linalg.eigh(K, M) on the same pair with one BLAS
thread, as the engine uses, and OpenSeesPy's eigen (consistent mass, 20
modes) on the same frame under the bench environment (bench/.venv, made by
`make bench`; skipped when absent).  Each prints its first ten frequencies.
Not a test: it prints figures and asserts nothing."""
import json
import math
import os
import subprocess
import sys
import tempfile
import time

from matrix_pairs import time_eigh

HERE = os.path.dirname(os.path.abspath(__file__))


def time_scipy(path):
    seconds, n, lam = time_eigh(path)
    return {"seconds": seconds, "n": n, "first": [math.sqrt(max(x, 0.0)) / (2 * math.pi) for x in lam[:10]]}


def time_opensees(path):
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
    lam = ops.eigen(20)
    seconds = time.perf_counter() - t0
    ops.wipe()
    return {"seconds": seconds, "first": [math.sqrt(max(x, 0.0)) / (2 * math.pi) for x in lam[:10]]}


def main():
    if len(sys.argv) > 2 and sys.argv[1] in ("--scipy", "--opensees"):
        print(json.dumps(time_scipy(sys.argv[2]) if sys.argv[1] == "--scipy" else time_opensees(sys.argv[2])))
        return
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bench", "modal_bench")
    peer = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, ".venv", "bin", "python")
    env = {**os.environ, "VLX_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1",
           "MKL_NUM_THREADS": "1"}
    with tempfile.TemporaryDirectory() as tmp:
        done = subprocess.run([program, tmp], check=True, capture_output=True, text=True, env=env)
        for line in done.stdout.splitlines():
            if not line.startswith("{"):
                continue
            r = json.loads(line)
            base = os.path.join(tmp, r["case"])
            ref = subprocess.run([sys.executable, os.path.abspath(__file__), "--scipy", base + ".bin"],
                                 check=True, capture_output=True, text=True, env=env)
            s = json.loads(ref.stdout.splitlines()[-1])
            print(f"{r['case']:10s} n = {r['free_dofs']:5d}   modal_analysis {r['modal_seconds']:8.2f} s   "
                  f"scipy.linalg.eigh {s['seconds']:8.2f} s   ratio {r['modal_seconds'] / s['seconds']:5.2f} "
                  f"(target <= 1.3)   CQC response_spectrum {r['cqc_seconds']:6.2f} s   "
                  f"peak memory {r['peak_mb_after_modal']:.0f} MB")
            print("   vantelorix f1..10 (Hz):", " ".join(f"{x:.6f}" for x in r["first"]))
            print("   scipy      f1..10 (Hz):", " ".join(f"{x:.6f}" for x in s["first"]))
            if os.path.exists(peer):
                o = subprocess.run([peer, os.path.abspath(__file__), "--opensees", base + ".json"],
                                   capture_output=True, text=True, env=env)
                lines = [l for l in o.stdout.splitlines() if l.startswith("{")]
                if o.returncode == 0 and lines:
                    p = json.loads(lines[-1])
                    print(f"   OpenSeesPy eigen(20) {p['seconds']:8.2f} s; f1..10 (Hz):",
                          " ".join(f"{x:.6f}" for x in p["first"]))
                else:
                    print("   OpenSeesPy failed:", (o.stderr or o.stdout).strip().splitlines()[-1:])


if __name__ == "__main__":
    main()
