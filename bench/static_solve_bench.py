"""Timing of the linear static solve on a large deck grillage: a skewed grid
of longitudinal girders and cross-beams (several thousand bars) with many
load cases (self weight plus a moving axle group per case).  Prints the
model size and the time of building, solving and reading the results.
Not a test: numbers depend on the machine (set VLX_NUM_THREADS to compare
worker counts)."""
import argparse
import os
import time

import vantelorix as vx


def build(n_long, n_cross, spacing_x, spacing_y, n_cases):
    m = vx.Model("grill")
    concrete = m.add_material(E=35.0e9, nu=0.2, rho=2500.0)
    girder = m.add_section(sx=0.9, ix=0.05, iy=0.35, iz=0.02, sz=0.6)
    cross = m.add_section(sx=0.4, ix=0.01, iy=0.08, iz=0.01, sz=0.3)
    grid = [[m.add_node(i * spacing_x + 0.2 * j, j * spacing_y, 0.0) for j in range(n_long)]
            for i in range(n_cross)]
    longitudinal, transverse = [], []
    for i in range(n_cross):
        for j in range(n_long):
            if i + 1 < n_cross:
                longitudinal.append(m.add_bar(grid[i][j], grid[i + 1][j], girder, concrete))
            if j + 1 < n_long:
                transverse.append(m.add_bar(grid[i][j], grid[i][j + 1], cross, concrete))
    # Bearings every tenth cross line: continuous deck over many spans.
    for i in range(0, n_cross, 10):
        for j in range(n_long):
            m.support(grid[i][j], "dz")
    m.support(grid[0][0], "rx ry")
    for k in range(n_cases):
        lc = m.load_case(f"axles {k}")
        lc.self_weight()
        i = 1 + (k * 7) % (n_cross - 2)
        j = k % n_long
        for di in (0, 1):
            lc.nodal_force(grid[i + di - (1 if i + di >= n_cross else 0)][j], fz=-150.0e3)
        lc.bar_uniform(longitudinal[(k * 13) % len(longitudinal)], wz=-9.0e3)
    return m, grid, longitudinal + transverse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--long", type=int, default=12, help="longitudinal girders")
    ap.add_argument("--cross", type=int, default=301, help="cross lines")
    ap.add_argument("--cases", type=int, default=200)
    args = ap.parse_args()

    t0 = time.perf_counter()
    m, grid, bars = build(args.long, args.cross, 2.5, 3.0, args.cases)
    t1 = time.perf_counter()
    r = m.solve()
    t2 = time.perf_counter()
    worst = 0.0
    for k in range(args.cases):
        for row in grid[5::10]:
            for node in row:
                worst = min(worst, r.node_disp(node, "dz", k))
        for bar in bars[:: max(1, len(bars) // 500)]:
            r.bar_force_at(bar, "My", 0.5, k)
    t3 = time.perf_counter()

    nodes = sum(len(row) for row in grid)
    print(f"grillage: {nodes} nodes, {len(bars)} bars, {args.cases} load cases, "
          f"workers {os.environ.get('VLX_NUM_THREADS', 'all CPUs')}")
    print(f"build model  {t1 - t0:8.3f} s")
    print(f"solve        {t2 - t1:8.3f} s")
    print(f"queries      {t3 - t2:8.3f} s")
    print(f"largest deflection {worst * 1e3:.2f} mm")


if __name__ == "__main__":
    main()
