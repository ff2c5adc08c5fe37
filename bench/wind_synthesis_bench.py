"""Timing of the wind synthesis on a long deck: 200 stations, 1000 frequency
intervals and 36000 time steps, at 1, 2, 4 and 8 workers (each in a fresh
interpreter, the pool sizes itself once), with a hash of all histories per
run (they must all be equal), and numpy evaluating the same cosine sums from
trigonometric tables and matrix products.  Not a test: it prints figures."""
import hashlib
import math
import os
import subprocess
import sys
import time

N_STATIONS, N_FREQ, N_STEPS, DT, N_UP = 200, 1000, 36000, 0.05, 2.0

CHILD = f"""
import hashlib, time, numpy as np, vantelorix as v
pts = [v.WindPoint((0.0, 5.0 * j, 40.0), 35.0, 4.0, 2.0, 180.0, 18.0) for j in range({N_STATIONS})]
field = v.StochasticWindField(pts, "von_karman", 10.0, 8.0, {N_UP}, {N_FREQ})
t0 = time.perf_counter()
h = v.synthesize_wind(field, 2026, {DT}, {N_STEPS})
t1 = time.perf_counter()
digest = hashlib.sha256(np.array(h.u).tobytes() + np.array(h.w).tobytes()).hexdigest()[:16]
print(t1 - t0, digest)
"""


def numpy_sums():
    """The history sums as numpy would do them: cos/sin tables over (step,
    frequency) and two matrix products per component against amplitudes of
    the same shape as the engine's (station x frequency)."""
    rng = np.random.default_rng(0)
    a = rng.normal(size=(N_FREQ, N_STATIONS))
    b = rng.normal(size=(N_FREQ, N_STATIONS))
    f = np.arange(1, N_FREQ + 1) * (N_UP / N_FREQ)
    t0 = time.perf_counter()
    arg = np.outer(np.arange(N_STEPS) * DT, 2 * math.pi * f)
    c, s = np.cos(arg), np.sin(arg)
    u = c @ a - s @ b
    w = c @ b - s @ a
    return time.perf_counter() - t0, u.shape, w.shape


if __name__ == "__main__":
    import numpy as np

    print(f"wind synthesis: {N_STATIONS} stations, n_freq {N_FREQ}, {N_STEPS} steps")
    base = None
    hashes = set()
    for workers in (1, 2, 4, 8):
        env = dict(os.environ, VLX_NUM_THREADS=str(workers))
        out = subprocess.run([sys.executable, "-c", CHILD], env=env, check=True, capture_output=True, text=True)
        secs, digest = out.stdout.split()
        secs = float(secs)
        base = base or secs
        hashes.add(digest)
        print(f"  {workers} workers: {secs:8.3f} s  speed-up {base / secs:5.2f}  hash {digest}", flush=True)
    print(f"  histories identical across worker counts: {len(hashes) == 1}")
    secs, _, _ = numpy_sums()
    print(f"  numpy tables + matrix products (same sums, both components): {secs:8.3f} s")
