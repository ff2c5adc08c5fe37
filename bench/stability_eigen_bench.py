"""Times the dense buckling pencils against scipy: runs stability_bench
(buckling_modes on a frame of about 3,000 free DOFs, the lateral-torsional
pencil of a 20-bar member), which writes each pair it solved, then times
scipy.linalg.eigh on the same pair with one BLAS thread, as the engine uses.
Not a test: it prints figures and asserts nothing."""
import json
import os
import subprocess
import sys
import tempfile

from matrix_pairs import time_eigh


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--scipy":
        seconds, n, mu = time_eigh(sys.argv[2])
        first = min(1.0 / m for m in mu if m > 1e-9)
        print(json.dumps({"seconds": seconds, "n": n, "first": first}))
        return
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench", "stability_bench")
    env = {**os.environ, "VLX_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1",
           "MKL_NUM_THREADS": "1"}
    with tempfile.TemporaryDirectory() as tmp:
        done = subprocess.run([program, tmp], check=True, capture_output=True, text=True, env=env)
        ours = [json.loads(l) for l in done.stdout.splitlines() if l.startswith("{")]
        for r, name in zip(ours, ("frame_pencil.bin", "ltb_pencil.bin")):
            ref = subprocess.run([sys.executable, os.path.abspath(__file__), "--scipy", os.path.join(tmp, name)],
                                 check=True, capture_output=True, text=True, env=env)
            s = json.loads(ref.stdout.splitlines()[-1])
            print(f"{r['case']:28s} n = {r['free_dofs']:5d}   vantelorix {r['seconds']:8.3f} s   "
                  f"scipy.linalg.eigh {s['seconds']:8.3f} s   ratio {r['seconds'] / s['seconds']:5.2f} (target <= 1.5)"
                  f"   first multiplier {r['first']:.9e} / {s['first']:.9e}")


if __name__ == "__main__":
    main()
