"""Timing of Model.solve on a grillage whose every bar lies on a Winkler bed
and carries, in each load case, a line load in its local axes, one in global
axes and a thermal gradient: validation reads a bar's axes once for its bed
and once for each load given along them, to refuse what acts on a direction
the grillage does not have.  Not a test: the figures depend on the machine.

Usage: bar_load_directions_bench.py [--girders N] [--lines N] [--cases N]"""
import argparse
import time

import vantelorix as vx


def build(girders, lines, cases):
    m = vx.Model("grill")
    mat = m.add_material(E=35.0e9, nu=0.2, rho=2500.0, alpha_temp=1e-5)
    girder = m.add_section(sx=0.9, ix=0.05, iy=0.35, iz=0.02)
    grid = [[m.add_node(i * 2.5, j * 3.0, 0.0) for j in range(girders)] for i in range(lines)]
    bars = []
    for i in range(lines):
        for j in range(girders):
            if i + 1 < lines:
                bars.append(m.add_bar(grid[i][j], grid[i + 1][j], girder, mat))
            if j + 1 < girders:
                bars.append(m.add_bar(grid[i][j], grid[i][j + 1], girder, mat))
    for b in bars:
        m.bar_soil(b, kfz=1e6, kmx=1e4)
    for j in range(girders):
        m.support(grid[0][j], "dz")
    for k in range(cases):
        lc = m.load_case(f"c{k}")
        for b in bars:
            lc.bar_uniform(b, wz=-1e3 * (k + 1), local=True)
            lc.bar_uniform(b, wz=-5e2)
            lc.thermal(b, dt=5.0, gz=2.0)
    return m, len(bars)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--girders", type=int, default=40)
    p.add_argument("--lines", type=int, default=250)
    p.add_argument("--cases", type=int, default=5)
    a = p.parse_args()
    m, nbars = build(a.girders, a.lines, a.cases)
    times = []
    for _ in range(5):
        t0 = time.perf_counter()
        m.solve()
        times.append(time.perf_counter() - t0)
    print(f"{nbars} bars on a bed, {3 * nbars * a.cases} bar loads in {a.cases} cases: Model.solve "
          f"{min(times) * 1e3:.1f} ms (best of 5)")


if __name__ == "__main__":
    main()
