"""Timing of `periodogram` on long records: 10^6 samples (2^6 5^6, mixed
radix), 2^20 (radix 4 and 2), 999 999 (3^3 7 11 13 37, odd passes) and the
prime 10^6 + 3 (Bluestein), each against numpy's rfft of the same record,
given the same Python list and given an array (values compared to rounding).
The target is 3x numpy's rfft on 10^6 and 2^20 samples, list input included.
Not a test: it prints figures."""
import time

import numpy as np

import vantelorix as v

DT = 0.01


def best_of(f, repeats):
    """Best time of f(); the results are kept until the end, so freeing one
    is not timed."""
    best, kept = float("inf"), []
    for _ in range(repeats):
        t0 = time.perf_counter()
        kept.append(f())
        best = min(best, time.perf_counter() - t0)
    return best, kept[-1]


def one(n, repeats=5):
    x = np.random.default_rng(n).normal(size=n)
    xs = x.tolist()
    t_ours, got = best_of(lambda: v.periodogram(xs, DT), repeats)
    t_list, _ = best_of(lambda: np.abs(np.fft.rfft(xs)) ** 2, repeats)
    t_arr, spec = best_of(lambda: np.abs(np.fft.rfft(x)) ** 2, repeats)
    spec = spec * (2 * DT) / n
    spec[0] /= 2
    if n % 2 == 0:
        spec[-1] /= 2
    vals = np.array([s for _, s in got])
    err = np.max(np.abs(vals - spec)) / spec.max()
    print(f"n = {n:>8}: periodogram {t_ours:.4f} s (list in, list of pairs out); numpy rfft {t_list:.4f} s "
          f"from the list ({t_ours / t_list:.2f}x), {t_arr:.4f} s from an array ({t_ours / t_arr:.2f}x); "
          f"max |diff| / max = {err:.1e}")


if __name__ == "__main__":
    for n in (10 ** 6, 2 ** 20, 999_999, 10 ** 6 + 3):
        one(n)
