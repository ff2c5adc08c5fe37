"""Times the fire analysis of a continuous RC member near its collapse load.

Two 6 m spans of a 0.3 x 0.5 m rib heated on its soffit by ISO 834 for 60
minutes (four bars of steel), under a uniform load at 0.98 of the load at
which the member fails (found by bisection at one bar a span, to 1e-4), cut
into 4 and 16 bars a span.  Prints the collapse load, the time and the
iteration count of each cut and the support moment (which must not depend
on the cut).  Not a test."""
import time

import vantelorix as vx

B, H, SPAN = 0.3, 0.5, 6.0
PER_SPAN = (4, 16)
BARS = [(-0.1, -0.2, 3.14e-4), (0.1, -0.2, 3.14e-4), (-0.1, 0.2, 2.01e-4), (0.1, 0.2, 2.01e-4)]


def setup():
    mesh = vx.fire_section_mesh([(-B / 2, -H / 2), (B / 2, -H / 2), (B / 2, H / 2), (-B / 2, H / 2)], 0.025)
    concrete = vx.fire_material("siliceous", 1.5, 2400.0, 3.0e10, 3.0e7)
    iso = vx.exposure_curve_standard()
    temps = vx.fire_thermal_history(mesh, concrete, [iso, None, None, None], [0.0] * 4, 0.7, 20.0, 60.0).final_temps()
    germs = mesh.germs()
    steel = vx.steel_fire_reinforcing(2.0e11, 5.0e8, "N_hot")

    def nearest(y, z):
        return temps[min(range(len(germs)), key=lambda j: (germs[j][0] - y) ** 2 + (germs[j][1] - z) ** 2)]
    rebar = [vx.rebar_fiber(y, z, a, steel, nearest(y, z)) for y, z, a in BARS]
    return mesh, concrete, temps, rebar


def solve(parts, load, per_span):
    mesh, concrete, temps, rebar = parts
    m = vx.Model()
    mat = m.add_material(E=3.0e10)
    sec = m.add_section(sx=mesh.area(), ix=3e-3, iy=B * H ** 3 / 12, iz=H * B ** 3 / 12)
    n = 2 * per_span
    nodes = [m.add_node(2 * SPAN * i / n, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[per_span], "dy dz")
    m.support(nodes[-1], "dy dz")
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wz=-load)
    r = vx.fire_solve(m, [vx.fire_bar(b, mesh, concrete, temps, rebar) for b in bars])
    return r, r.bar_force_at(bars[per_span - 1], "My", 1.0)


def main():
    import sys
    global PER_SPAN
    if len(sys.argv) > 1:
        PER_SPAN = tuple(int(x) for x in sys.argv[1].split(","))
    parts = setup()
    lo, hi = 10e3, 60e3
    while hi - lo > 1e-4 * hi:
        mid = 0.5 * (lo + hi)
        try:
            solve(parts, mid, 1)
            lo = mid
        except ValueError as e:
            if "the member fails" not in str(e):
                raise
            hi = mid
    print(f"collapse load {lo / 1e3:.3f} kN/m (one bar a span)")
    for per_span in PER_SPAN:
        t0 = time.perf_counter()
        r, support = solve(parts, 0.98 * lo, per_span)
        print(f"0.98 of collapse, {per_span:2d} bars a span: {time.perf_counter() - t0:6.2f} s, "
              f"{r.iterations} iterations, support moment {support / 1e3:.3f} kN m")


if __name__ == "__main__":
    main()
