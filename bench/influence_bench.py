"""Influence lines and moving-load sweeps (what `make bench` runs of them).

1. The influence line of a mid-span girder moment over 10,000 load positions
   of a 34,000-node grillage deck (102,000 free DOFs): Model.influence_line's
   one solve for the effect, against the unit-load sweep (one case per load
   position, every ordinate compared, over 1,000 positions: the sweep's
   blocks at 10,000 would take 16 GB) and CHOLMOD alone factoring that
   stiffness and solving one column (times and peak memory).
2. The line of the moment at a pier face of a girder over 500 spans of 40 m
   in 20 bars each (10,000 bars), with the section's point and the shape
   inside the bars, with and without 1 m rigid offsets at the piers.
3. Tandem, convoy C1 and LM71 sweeps over lines of 10^4, 10^5 and 10^6
   points (steps = points) at 1, 2, 4 and 8 workers, against numpy on the
   same positions (np.interp and cumulative areas); the extremes of the two
   are compared.

Not a test: it prints figures and asserts nothing.

Usage: influence_bench.py PROGRAM [--girders N --lines N --positions N] [--points 10000,100000,1000000]
"""
import argparse
import json
import os
import subprocess
import time

import numpy as np

TANDEM = [(0.0, 300.0), (-1.2, 300.0)]
C1 = ([(0.0, 6.0), (2.75, 12.0), (4.1, 12.0)], [(8.325, 7.75, 64.0)])
LM71_OFFSETS = (0.0, 1.6, 3.2, 4.8)


def line(points):
    t = np.arange(points, dtype=float) / float(points - 1)
    return 100.0 * t, t * (1.0 - t) * (t - 0.3)


def il_at(x, v, q):
    out = np.interp(q, x, v)
    return np.where((q < x[0]) | (q > x[-1]), 0.0, out)


def positions(x, front, rear, steps):
    s = max(steps, 1)
    start = x[0] - front
    step = ((x[-1] - rear) - start) / s
    return np.arange(s + 1) * step + start


class Areas:
    """Cumulative signed and sign-split areas of the piecewise-linear line."""

    def __init__(self, x, v):
        self.x, self.v = x, v
        dx = x[1:] - x[:-1]
        self.signed = np.concatenate(([0.0], np.cumsum(dx * (v[1:] + v[:-1]) / 2)))
        pos, neg = self._split(x[:-1], v[:-1], x[1:], v[1:])
        self.pos = np.concatenate(([0.0], np.cumsum(pos)))
        self.neg = np.concatenate(([0.0], np.cumsum(neg)))

    @staticmethod
    def _split(xa, ya, xb, yb):
        """Positive and negative areas of the linear pieces (xa, ya)-(xb, yb)."""
        cross = ya * yb < 0
        slope = np.where(cross, yb - ya, 1.0)
        z = np.where(cross, xa - ya * (xb - xa) / slope, xb)
        first = (z - xa) * ya / 2
        second = np.where(cross, (xb - z) * yb / 2, 0.0)
        whole = (xb - xa) * (ya + yb) / 2
        pos = np.where(cross, np.where(ya > 0, first, second), np.where(ya + yb >= 0, whole, 0.0))
        neg = np.where(cross, np.where(ya > 0, second, first), np.where(ya + yb >= 0, 0.0, whole))
        return pos, neg

    def _locate(self, q):
        q = np.clip(q, self.x[0], self.x[-1])
        k = np.clip(np.searchsorted(self.x, q, side="right") - 1, 0, len(self.x) - 2)
        return q, k, np.interp(q, self.x, self.v)

    def signed_at(self, q):
        q, k, y = self._locate(q)
        return self.signed[k] + (q - self.x[k]) * (self.v[k] + y) / 2

    def split_at(self, q):
        q, k, y = self._locate(q)
        pos, neg = self._split(self.x[k], self.v[k], q, y)
        return self.pos[k] + pos, self.neg[k] + neg


def numpy_sweeps(x, v, steps):
    """The three sweeps in numpy: (seconds, max, min) each."""
    out = {}
    t0 = time.perf_counter()
    front = max([0.0] + [o for o, _ in TANDEM])
    rear = min([0.0] + [o for o, _ in TANDEM])
    r = positions(x, front, rear, steps)
    e = sum(p * il_at(x, v, r + o) for o, p in TANDEM)
    out["tandem"] = (time.perf_counter() - t0, e.max(), e.min())

    t0 = time.perf_counter()
    axles, segments = C1
    areas = Areas(x, v)
    front = max([0.0] + [o for o, _ in axles] + [s + l for s, l, _ in segments])
    rear = min([0.0] + [o for o, _ in axles] + [s for s, _, _ in segments])
    r = positions(x, front, rear, steps)
    e = sum(p * il_at(x, v, r + o) for o, p in axles)
    for s, l, total in segments:
        e = e + total / l * (areas.signed_at(r + s + l) - areas.signed_at(r + s))
    out["c1"] = (time.perf_counter() - t0, e.max(), e.min())

    t0 = time.perf_counter()
    big_q, q = 250.0, 80.0
    areas = Areas(x, v)
    r = positions(x, 4.8, 0.0, steps)
    whole_pos, whole_neg = areas.pos[-1], areas.neg[-1]
    lo_pos, lo_neg = areas.split_at(r - 0.8)
    hi_pos, hi_neg = areas.split_at(r + 5.6)
    hi = q * (whole_pos - (hi_pos - lo_pos))
    lo = q * (whole_neg - (hi_neg - lo_neg))
    for o in LM71_OFFSETS:
        term = big_q * il_at(x, v, r + o)
        hi = hi + np.where(term > 0, term, 0.0)
        lo = lo + np.where(term > 0, 0.0, term)
    out["lm71"] = (time.perf_counter() - t0, max(hi.max(), q * whole_pos), min(lo.min(), q * whole_neg))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--girders", default="20")
    ap.add_argument("--lines", default="1700")
    ap.add_argument("--positions", default="10000")
    ap.add_argument("--points", default="10000,100000,1000000")
    a = ap.parse_args()

    print("-- influence line: one solve against the unit-load sweep and CHOLMOD alone (8 workers)", flush=True)
    # The sweep holds two dense blocks of free DOFs x positions (16 GB at
    # 10,000 positions): it is compared over a tenth of them.
    env = {**os.environ, "VLX_NUM_THREADS": "8"}
    subprocess.run([a.program, "line", "--girders", a.girders, "--lines", a.lines, "--positions", a.positions,
                    "--sweep", "0"], check=True, env=env)
    subprocess.run([a.program, "line", "--girders", a.girders, "--lines", a.lines, "--positions",
                    str(max(1, int(a.positions) // 10))], check=True, env=env)

    print("-- the line of a pier face's moment on a girder of 500 spans x 20 bars, with and without 1 m pier offsets"
          " (8 workers)", flush=True)
    for offsets in ("0", "1"):
        subprocess.run([a.program, "girder", "--offsets", offsets], check=True, env=env)

    print("-- sweeps: seconds (ours at 1/2/4/8 workers, numpy), extremes agree to 1e-9", flush=True)
    print(f"{'points':>8} {'sweep':>7} {'w=1':>9} {'w=2':>9} {'w=4':>9} {'w=8':>9} {'numpy':>9}  {'numpy/w1':>8}  agree")
    for points in (int(p) for p in a.points.split(",")):
        ours = {}
        for workers in (1, 2, 4, 8):
            done = subprocess.run([a.program, "sweeps", "--points", str(points)], check=True, capture_output=True,
                                  text=True, env={**os.environ, "VLX_NUM_THREADS": str(workers)})
            ours[workers] = json.loads(done.stdout)
        x, v = line(points)
        best = None
        for _ in range(3):
            got = numpy_sweeps(x, v, points)
            best = got if best is None else {k: min(best[k], got[k]) for k in got}
        for name in ("tandem", "c1", "lm71"):
            ref = best[name]
            mine = ours[1][name]
            scale = max(1.0, abs(ref[1]), abs(ref[2]))
            agree = abs(mine[1] - ref[1]) <= 1e-9 * scale and abs(mine[2] - ref[2]) <= 1e-9 * scale
            times = " ".join(f"{ours[w][name][0]:9.5f}" for w in (1, 2, 4, 8))
            print(f"{points:>8} {name:>7} {times} {ref[0]:9.5f}  {ref[0] / mine[0]:8.1f}  {'yes' if agree else 'NO'}")


if __name__ == "__main__":
    main()
