"""Times the Voronoi fibre mesher against scipy.spatial.Voronoi on the same
germs (what `make bench` calls): fiber_mesh_bench meshes about 10^4 and 10^5
grid germs of a convex section (Delaunay, clipping and link stages apart)
and of an I section by build_section, and writes the convex germ sets; this
script then times scipy.spatial.Voronoi on them.  Not a test: it prints
figures and asserts nothing."""
import json
import os
import subprocess
import sys
import tempfile
import time


def main():
    import numpy as np
    from scipy.spatial import Voronoi
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench", "fiber_mesh_bench")
    with tempfile.TemporaryDirectory() as tmp:
        done = subprocess.run([program, tmp], check=True, capture_output=True, text=True)
        for line in done.stdout.splitlines():
            r = json.loads(line)
            if r["case"] != "convex":
                print(f"I section, {r['fibres']} fibres: build_section {r['build_section']:.3f} s", flush=True)
                continue
            pts = np.fromfile(os.path.join(tmp, f"germs_{r['fibres']}.bin"), dtype=np.float64).reshape(-1, 2)
            best = float("inf")
            for _ in range(3):
                t0 = time.perf_counter()
                Voronoi(pts)
                best = min(best, time.perf_counter() - t0)
            print(f"convex section, {r['fibres']} fibres: build {r['build']:.3f} s (Delaunay {r['delaunay']:.3f}, "
                  f"clipping {r['clipping']:.3f}, links {r['links']:.3f}); scipy.spatial.Voronoi {best:.3f} s; "
                  f"ratio scipy/ours {best / r['build']:.2f}", flush=True)


if __name__ == "__main__":
    main()
