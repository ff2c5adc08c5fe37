"""Times the influence-surface kernels (what `make bench` calls): the
Delaunay triangulation of 10^6 uniform random points by surface_bench and by
scipy.spatial.Delaunay on the same points in the same run (triangle counts
compared), a scattered surface over 10^5 deck nodes (build and a default
convoy scan), a scattered surface of a skew grillage (its ordinates between bars read
by the lever rule; build, point reads and a default tandem scan), grid-surface scans at 1 and 8 workers, and
Model.influence_surface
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
    skew_grillage()
    for workers in (1, 8):
        subprocess.run([program, "grid"], check=True, env={**os.environ, "VLX_NUM_THREADS": str(workers)})
    subprocess.run([program, "deck", "120"], check=True)


def skew_grillage(per=400, girders=6, skew_deg=30.0):
    """Two 800 m spans in `per` bars each, `girders` girders 2.5 m apart, cross beams skewed `skew_deg`."""
    import numpy as np
    import vantelorix as vx
    m = vx.Model("grill")
    mat = m.add_material(E=35e9)
    g, c = m.add_section(sx=0.8, ix=0.05, iy=0.4, iz=0.4), m.add_section(sx=0.2, ix=0.005, iy=0.03, iz=0.03)
    xs = np.linspace(0.0, 1600.0, 2 * per + 1)
    shift = 2.5 * np.tan(np.radians(skew_deg))
    rows = [[m.add_node(float(x + r * shift), 2.5 * r, 0.0) for x in xs] for r in range(girders)]
    gb = [[m.add_bar(a, b, g, mat) for a, b in zip(row, row[1:])] for row in rows]
    for k in range(len(xs)):
        for r in range(girders - 1):
            m.add_bar(rows[r][k], rows[r + 1][k], c, mat)
    for row in rows:
        for k in range(0, len(xs), per):
            m.support(row[k], "dz")
    t0 = time.perf_counter()
    s = m.scattered_influence_surface("bar_force", [n for row in rows for n in row], bar=gb[0][per - 1], xi=1.0)
    build = time.perf_counter() - t0
    pts = [(float(x), float(y)) for x in np.linspace(1.0, 1599.0, 1000) for y in (1.0, 6.0, 11.0)]
    t0 = time.perf_counter()
    for x, y in pts:
        s.at(x, y)
    read = (time.perf_counter() - t0) / len(pts)
    tandem = [(0.0, 0.0, 150.0), (0.0, 2.0, 150.0), (1.2, 0.0, 150.0), (1.2, 2.0, 150.0)]
    t0 = time.perf_counter()
    s.convoy(tandem)
    scan = time.perf_counter() - t0
    print(f"scattered surface of a {skew_deg:g} degree skew grillage, {len(rows) * len(xs)} nodes: "
          f"build {build:.3f} s, at {read * 1e6:.1f} us per point, default tandem convoy {scan:.3f} s", flush=True)


if __name__ == "__main__":
    main()
