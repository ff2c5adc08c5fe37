"""A ground beam on a soil bed read along its bars one place at a time: the
time of Model.solve and of bar_force_at / bar_disp_at at five places of each
bar in each case, for a 100 m beam of 200 bars (half on a uniform bed of
varying modulus, half on two zones of bed, the first and last 0.1 m bare),
held along X at its origin, under 20 load cases of uniform, point and
partial linear loads.  Every read is a place read alone, the way a report
or a check reads a bar; the digest of the values is printed beside the
times so that two builds can be compared.
Not a test: it prints figures and asserts nothing.

Usage: bed_reads_bench.py [--repeat N]"""
import argparse
import hashlib
import statistics
import time


def ground_beam():
    import vantelorix as v

    m = v.Model("plane")
    mat, sec = m.add_material(E=30e9), m.add_section(sx=1.0, iz=1.0 / 12.0)
    n = 200
    nodes = [m.add_node(0.5 * i, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    for i, bar in enumerate(bars):
        if i % 50 < 25:
            m.bar_soil(bar, kfx=1e6, kfy=2e7 * (1 + i % 7))
        else:
            m.bar_soil_zones(bar, [[0.0, 0.0, 0.0, 0.0, 0.1], [1e6, 5e7, 0.0, 0.0, 0.4], [0.0, 0.0, 0.0, 0.0, 0.5]])
    m.support(nodes[0], "dx")
    for c in range(20):
        lc = m.load_case()
        for i, bar in enumerate(bars):
            if (i + c) % 3 == 0:
                lc.bar_uniform(bar, wy=-1e4 * (1 + c))
            if (i + c) % 7 == 0:
                lc.bar_concentrated(bar, 0.3 + 0.02 * c, fy=-5e4)
            if (i * c) % 11 == 1:
                lc.bar_linear(bar, wy1=-1e4, wy2=-3e4, x1=0.1, x2=0.8)
    return m, bars


def once():
    m, bars = ground_beam()
    t0 = time.perf_counter()
    r = m.solve()
    t1 = time.perf_counter()
    digest = hashlib.sha256()
    for case in range(20):
        for bar in bars:
            for xi in (0.0, 0.25, 0.5, 0.75, 1.0):
                digest.update(repr(r.bar_force_at(bar, "Mz", xi, case)).encode())
                digest.update(repr(r.bar_disp_at(bar, "dy", xi, case)).encode())
    return t1 - t0, time.perf_counter() - t1, digest.hexdigest()[:16]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    runs = [once() for _ in range(args.repeat)]
    solve = [s for s, _, _ in runs]
    reads = [r for _, r, _ in runs]
    print(f"{'what':>6} {'median ms':>10} {'min ms':>8}  digest")
    print(f"{'solve':>6} {statistics.median(solve) * 1e3:>10.1f} {min(solve) * 1e3:>8.1f}  {runs[0][2]}")
    print(f"{'reads':>6} {statistics.median(reads) * 1e3:>10.1f} {min(reads) * 1e3:>8.1f}")


if __name__ == "__main__":
    main()
