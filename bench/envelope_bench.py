"""Results.envelope over many three-case combinations on the grillage deck of
the solve benchmarks (about 100,000 free DOFs and 50 load cases by default),
at each worker count, against a plain numpy loop over arrays of the same
shape as what the envelope reads: per case the node displacements and the
reactions (6 per node), the bar end forces and the bar end displacements (12
per bar); each combination summed term by term, then folded into the
running minimum and maximum.  Results.combine of every case is timed too.

Each worker count runs in its own process (the pool takes its size from
VLX_NUM_THREADS at start); numpy runs on one thread (its elementwise
operations are serial).  Median of --reps runs of each.  Not a test: the
figures depend on the machine.

Usage: envelope_bench.py [--dofs 100000] [--cases 50] [--combos 1000] [--workers 1,4] [--reps 3]"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

GIRDERS = 40


def lines_for(dofs):
    # As static_floor_bench: three free DOFs per node, bearings on every tenth line.
    return max(3, round(dofs / (3 * GIRDERS - 0.1 * GIRDERS)))


def combos(count, cases):
    return [[(c % cases, 1.35), ((3 * c + 1) % cases, 1.5), ((7 * c + 2) % cases, -0.4 + 0.01 * (c % 9))]
            for c in range(count)]


def child(a):
    # The deck of bench/grillage_deck.hpp through the Python API.
    from solve_grillage_bench import build
    m, _ = build(GIRDERS, lines_for(a.dofs), a.cases)
    r = m.solve()
    cs = combos(a.combos, a.cases)
    env, comb = [], []
    for _ in range(a.reps):
        t0 = time.perf_counter()
        r.envelope(cs)
        env.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        r.combine([(k, 1.0 + 0.01 * k) for k in range(a.cases)])
        comb.append(time.perf_counter() - t0)
    print(json.dumps({"envelope": env, "combine": comb}))


def numpy_loop(nodes, bars, a):
    import numpy as np
    rng = np.random.default_rng(1)
    parts = [rng.standard_normal((a.cases, 6 * nodes)), rng.standard_normal((a.cases, 6 * nodes)),
             rng.standard_normal((a.cases, 12 * bars)), rng.standard_normal((a.cases, 12 * bars))]
    cs = combos(a.combos, a.cases)
    times = []
    for _ in range(a.reps):
        t0 = time.perf_counter()
        for p in parts:
            lo = hi = None
            for terms in cs:
                acc = np.zeros(p.shape[1])
                for k, f in terms:
                    acc += f * p[k]
                if lo is None:
                    lo, hi = acc.copy(), acc.copy()
                else:
                    np.minimum(lo, acc, out=lo)
                    np.maximum(hi, acc, out=hi)
        times.append(time.perf_counter() - t0)
    return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dofs", type=int, default=100000)
    ap.add_argument("--cases", type=int, default=50)
    ap.add_argument("--combos", type=int, default=1000)
    ap.add_argument("--workers", default="1,4")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.child:
        return child(a)
    lines = lines_for(a.dofs)
    nodes = lines * GIRDERS
    bars = GIRDERS * (lines - 1) + (GIRDERS - 1) * lines
    print(f"grillage {GIRDERS} x {lines}: {nodes} nodes, {bars} bars, {a.cases} cases; "
          f"{a.combos} three-case combinations; median of {a.reps} runs (seconds)")
    for w in (int(x) for x in a.workers.split(",")):
        env = dict(os.environ, VLX_NUM_THREADS=str(w), OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
        cmd = [sys.executable, os.path.abspath(__file__), "--child", "--dofs", str(a.dofs), "--cases", str(a.cases),
               "--combos", str(a.combos), "--reps", str(a.reps)]
        out = subprocess.run(cmd, env=env, check=True, capture_output=True, text=True).stdout
        r = json.loads(out.strip().splitlines()[-1])
        print(f"  Results.envelope, {w} worker(s): {statistics.median(r['envelope']):8.3f}   "
              f"Results.combine of {a.cases} cases: {statistics.median(r['combine']):8.4f}", flush=True)
    t = numpy_loop(nodes, bars, a)
    print(f"  numpy loop over the same shapes, 1 thread: {statistics.median(t):8.3f}")


if __name__ == "__main__":
    main()
