"""Timing of Model.solve on a large grillage deck (over 100,000 free DOFs, 50
load cases) against the floor CHOLMOD alone sets on the same matrix and
right-hand sides.

The deck is built through the Python API and solved; then the grillage_bench
program (bench/grillage_bench.cpp, built with -DVLX_BUILD_BENCH=ON) builds
the same deck in C++, prints the per-phase times of the static pipeline and
times CHOLMOD by itself (analyze + factorize + solve from the ready matrix).
The sums of vertical displacements it prints are compared with those read
back from Results, so both sides are known to have solved the same deck.
The peak resident memory of the Python process is printed.  Not a test: the
figures depend on the machine (VLX_NUM_THREADS sets the worker count)."""
import argparse
import json
import os
import resource
import subprocess
import sys
import time

import vantelorix as vx


def build(girders, lines, cases):
    """The deck of grillage_bench.cpp, call for call (same ids, same order)."""
    m = vx.Model("grill")
    concrete = m.add_material(E=35.0e9, nu=0.2, rho=2500.0)
    girder = m.add_section(sx=0.9, ix=0.05, iy=0.35, iz=0.02)
    cross = m.add_section(sx=0.4, ix=0.01, iy=0.08, iz=0.01)
    grid = [[m.add_node(i * 2.5 + 0.2 * j, j * 3.0, 0.0) for j in range(girders)] for i in range(lines)]
    longitudinal = []
    for i in range(lines):
        for j in range(girders):
            if i + 1 < lines:
                longitudinal.append(m.add_bar(grid[i][j], grid[i + 1][j], girder, concrete))
            if j + 1 < girders:
                m.add_bar(grid[i][j], grid[i][j + 1], cross, concrete)
    for i in range(0, lines, 10):
        for j in range(girders):
            m.support(grid[i][j], "dz")
    for k in range(cases):
        lc = m.load_case(f"axles {k}")
        lc.self_weight()
        i = 1 + (k * 7) % (lines - 2)
        j = k % girders
        for di in (0, 1):
            lc.nodal_force(grid[i + di][j], fz=-150.0e3)
        lc.bar_uniform(longitudinal[(k * 13) % len(longitudinal)], wz=-9.0e3)
    return m, [node for row in grid for node in row]


def dz_sum(results, nodes, case):
    s = 0.0
    for n in nodes:
        s += results.node_disp(n, "dz", case)
    return s


def find_program(given):
    if given:
        return given
    here = os.path.dirname(os.path.abspath(__file__))
    for candidate in (os.environ.get("VLX_GRILLAGE_BENCH", ""),
                      os.path.join(here, "..", "build", "bench", "grillage_bench")):
        if candidate and os.path.exists(candidate):
            return candidate
    sys.exit("grillage_bench not found: build it with -DVLX_BUILD_BENCH=ON and pass --program")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--girders", type=int, default=40)
    ap.add_argument("--lines", type=int, default=880)
    ap.add_argument("--cases", type=int, default=50)
    ap.add_argument("--reps", type=int, default=3, help="best of this many solves")
    ap.add_argument("--program", help="path of the grillage_bench program")
    args = ap.parse_args()
    program = find_program(args.program)

    t0 = time.perf_counter()
    m, nodes = build(args.girders, args.lines, args.cases)
    t_build = time.perf_counter() - t0
    t_solve = None
    for _ in range(args.reps):
        r = None
        t0 = time.perf_counter()
        r = m.solve()
        dt = time.perf_counter() - t0
        t_solve = dt if t_solve is None else min(t_solve, dt)
    sums = (dz_sum(r, nodes, 0), dz_sum(r, nodes, args.cases - 1))

    out = subprocess.run([program, "--girders", str(args.girders), "--lines", str(args.lines),
                          "--cases", str(args.cases), "--reps", str(args.reps), "--json"],
                         check=True, capture_output=True, text=True).stdout
    c = json.loads(out)
    same_deck = sums == (c["dz_sum_first"], c["dz_sum_last"])
    floor = c["cholmod"]["total"]
    p = c["phases"]

    print(f"grillage deck: {c['nodes']} nodes, {c['bars']} bars, {c['free_dofs']} free DOFs, "
          f"{c['cases']} load cases, {c['workers']} workers")
    print(f"  build the model from Python      {t_build:8.3f} s")
    print(f"  Model.solve (best of {args.reps})          {t_solve:8.3f} s")
    print("  its stages (solve_static in C++ on the same deck, whole "
          f"{c['whole']:.3f} s = {c['ratio']:.2f} x CHOLMOD alone):")
    print("    " + "  ".join(f"{k.replace('_', ' ')} {v:.3f}" for k, v in p.items()))
    print(f"  CHOLMOD alone, same matrix and right-hand sides: analyze {c['cholmod']['analyze']:.3f}  "
          f"factorize {c['cholmod']['factorize']:.3f}  solve {c['cholmod']['solve']:.3f}  = {floor:.3f} s")
    print(f"  ratio Model.solve / CHOLMOD alone: {t_solve / floor:.2f} (target 1.5)")
    print(f"  model building / Model.solve: {t_build / t_solve:.2f}")
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0 ** 2
    print(f"  peak memory of this process (model, results of the last solve): {peak:.2f} GB")
    print(f"  same deck on both sides (displacement sums bit-identical): {'yes' if same_deck else 'NO'}")
    if not same_deck:
        print(f"    python {sums!r}  C++ {(c['dz_sum_first'], c['dz_sum_last'])!r}")
        sys.exit(1)


if __name__ == "__main__":
    main()
