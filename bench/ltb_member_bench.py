"""Times Model.lateral_torsional_buckling on a fork-supported 12 m girder
under a point load at 0.4 L given inside a bar, cut into 4 to 80 bars (the
reduced member is banded: the time should grow about linearly with the bars
up to 8 bars, then stay flat as the member keeps about 320 elements), and
prints each multiplier against the 4-bar one.  Not a test: it prints figures
and asserts nothing."""
import time

import vantelorix as vx


def girder(n_bars):
    m = vx.Model()
    steel = m.add_material(2.1e11, nu=0.3)
    ipe = m.add_section(sx=5.38e-3, ix=2.0e-7, iy=6.04e-6, iz=8.36e-5)
    m.add_warping_section(ipe, 1.26e-7)
    nodes = [m.add_node(12.0 * i / n_bars, 0.0, 0.0) for i in range(n_bars + 1)]
    bars = [m.add_bar(a, b, ipe, steel) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    k = int(0.4 * n_bars)
    m.load_case().bar_concentrated(bars[k], 0.4 * n_bars - k, fy=-1e4)
    return m, bars


def main():
    first = None
    for n in (4, 8, 16, 32, 80, 400):
        m, bars = girder(n)
        best = float("inf")
        for _ in range(3):
            t0 = time.perf_counter()
            r = m.lateral_torsional_buckling(bars)
            best = min(best, time.perf_counter() - t0)
        first = first or r.critical_multiplier
        print(f"{n:4d} bars   {best * 1e3:8.2f} ms   multiplier {r.critical_multiplier:.9e}"
              f"   against 4 bars {r.critical_multiplier / first - 1:+.2e}")


if __name__ == "__main__":
    main()
