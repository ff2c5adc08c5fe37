"""Lane placements on long influence lines against a numpy floor.  Runs
traffic_bench (which times LM1 on three lanes, LM1 on the EN notional lanes of
10.5 m and LM3 with vehicle C1, steps = points, and writes its lines), then
times on the same lines the floor numpy needs for the same sweeps: per lane,
one vectorised np.interp per axle over every position (plus, for LM3, the
block and the areas outside the footprint from cumulative integrals).  Prints
figures, asserts nothing.
Usage: traffic_bench.py PATH/TO/traffic_bench"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np


def read_line(path):
    raw = np.fromfile(path, dtype=np.float64)
    n = int(raw[0])
    return raw[1:1 + n], raw[1 + n:1 + 2 * n]


def positions(x, front, rear, steps):
    start = x[0] - front
    return np.arange(steps + 1) * (((x[-1] - rear) - start) / steps) + start


def interp0(x, v, q):
    return np.interp(q, x, v, left=0.0, right=0.0)


def tandem_floor(x, v, steps):
    r = positions(x, 1.2, 0.0, steps)
    e = 300.0 * (interp0(x, v, r) + interp0(x, v, r + 1.2))
    return e.max(), e.min()


def lm3_floor(x, v, steps):
    axles = [(0.0, 58.86), (2.75, 117.72), (4.1, 117.72)]
    s, length, total = 8.325, 7.75, 627.84
    r = positions(x, s + length, 0.0, steps)
    seg = np.diff(x) * (v[1:] + v[:-1]) / 2
    cum = np.concatenate(([0.0], np.cumsum(seg)))
    pos = np.concatenate(([0.0], np.cumsum(np.where(seg > 0, seg, 0.0))))
    neg = np.concatenate(([0.0], np.cumsum(np.where(seg < 0, seg, 0.0))))
    e = sum(p * interp0(x, v, r + o) for o, p in axles)
    e += total / length * (np.interp(r + s + length, x, cum) - np.interp(r + s, x, cum))
    lo, hi = r, r + s + length
    out_p = np.interp(lo, x, pos) + pos[-1] - np.interp(hi, x, pos)
    out_n = np.interp(lo, x, neg) + neg[-1] - np.interp(hi, x, neg)
    return (e + 10.8 * out_p).max(), (e + 10.8 * out_n).min()


def timed(f):
    t0 = time.perf_counter()
    f()
    return time.perf_counter() - t0


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        for workers in ("1", "8"):
            print(f"-- traffic_bench, VLX_NUM_THREADS={workers}", flush=True)
            subprocess.run([program, tmp], check=True, env={**os.environ, "VLX_NUM_THREADS": workers})
        print(f"{'points':>10} {'floor lm1 3':>14} {'floor EN':>14} {'floor lm3':>14}   (numpy, one thread)")
        for n in (10_000, 100_000, 1_000_000):
            x, v = read_line(os.path.join(tmp, f"line_{n}.bin"))
            t3 = timed(lambda: [tandem_floor(x, v, n) for _ in range(3)])
            ten = timed(lambda: [tandem_floor(x, v, n) for _ in range(3)])
            tl3 = timed(lambda: (lm3_floor(x, v, n), [tandem_floor(x, v, n) for _ in range(2)]))
            print(f"{n:>10} {t3:>14.4f} {ten:>14.4f} {tl3:>14.4f}", flush=True)


if __name__ == "__main__":
    main()
