"""Times the influence-surface kernels (what `make bench` calls): the
Delaunay triangulation of 10^6 uniform random points by surface_bench and by
scipy.spatial.Delaunay on the same points in the same run (triangle counts
compared), a scattered surface over 10^5 deck nodes (build and a default
convoy scan), grid-surface scans at 1 and 8 workers, and Model.influence_surface
over the 14,400 nodes of a 120 x 120 grillage deck against the unit-load sweep
over the same nodes (times; every ordinate compared).  Not a test: it prints
figures and asserts nothing."""
import json
import os
import subprocess
import sys
import tempfile
import time


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench", "surface_bench")
    import numpy as np
    from scipy.spatial import Delaunay
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    pts = np.random.default_rng(2026).uniform(0.0, 1.0, size=(n, 2))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "points.bin")
        pts.astype(np.float64).tofile(path)
        done = subprocess.run([program, "delaunay", path], check=True, capture_output=True, text=True)
        ours = json.loads(done.stdout)
    best = float("inf")
    for _ in range(3):
        t0 = time.perf_counter()
        d = Delaunay(pts)
        best = min(best, time.perf_counter() - t0)
    print(f"delaunay_hilbert, {n} uniform points: {ours['seconds']:.3f} s, {ours['triangles']} triangles; "
          f"scipy.spatial.Delaunay: {best:.3f} s, {len(d.simplices)} triangles; "
          f"ratio scipy/ours {best / ours['seconds']:.2f}", flush=True)
    subprocess.run([program, "scattered"], check=True)
    for workers in (1, 8):
        subprocess.run([program, "grid"], check=True, env={**os.environ, "VLX_NUM_THREADS": str(workers)})
    subprocess.run([program, "deck", "120"], check=True)


if __name__ == "__main__":
    main()
