"""Timing of `periodogram` on long records: 10^6 samples (Bluestein), 2^20
(radix-2) and the prime 10^6 + 3, each against numpy's rfft of the same
record (values compared to rounding).  The list conversion of the samples is
timed apart.  Not a test: it prints figures."""
import time

import numpy as np

import vantelorix as v

DT = 0.01


def one(n, repeats=3):
    x = np.random.default_rng(n).normal(size=n)
    xs = x.tolist()
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        got = v.periodogram(xs, DT)
        best = min(best, time.perf_counter() - t0)
    t0 = time.perf_counter()
    spec = np.abs(np.fft.rfft(x)) ** 2 * (2 * DT) / n
    t_np = time.perf_counter() - t0
    spec[0] /= 2
    if n % 2 == 0:
        spec[-1] /= 2
    vals = np.array([s for _, s in got])
    err = np.max(np.abs(vals - spec)) / spec.max()
    print(f"n = {n:>8}: periodogram {best:.3f} s (best of {repeats}, list in and out included), "
          f"numpy rfft {t_np:.3f} s, max |diff| / max = {err:.1e}")


if __name__ == "__main__":
    for n in (10 ** 6, 2 ** 20, 10 ** 6 + 3):
        one(n)
