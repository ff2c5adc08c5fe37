"""Times the modal combination of ModalResult.response_spectrum, SRSS and
CQC, on a spatial frame with many modes: a 4 x 4 bay building of square
columns (its plan symmetric, so its sways come in pairs of equal frequency,
which SRSS sums before the square) and the same building with one bay line
moved 0.3 m (no pair).  The modal analysis runs before the clock starts; each
combination is timed best of --reps, one BLAS thread, one worker.  The base
shears are printed so that two builds can be compared.

    python bench/spectrum_srss_bench.py [--storeys 12] [--reps 5]

Not a test: it prints figures and asserts nothing."""
import argparse
import os
import time

os.environ.setdefault("VLX_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import vantelorix as vx


def building(storeys, skew):
    m = vx.Model()
    concrete = m.add_material(3.0e10, nu=0.2, rho=2500.0)
    column = m.add_section(sx=0.25, ix=8.8e-3, iy=5.2e-3, iz=5.2e-3)
    beam = m.add_section(sx=0.18, ix=3.0e-3, iy=5.4e-3, iz=1.5e-3)
    xs = [0.0, 6.0, 12.0 + skew, 18.0, 24.0]
    grid = [[[m.add_node(x, y, 3.5 * k) for y in (0.0, 6.0, 12.0, 18.0, 24.0)] for x in xs]
            for k in range(storeys + 1)]
    for k in range(storeys):
        for i in range(5):
            for j in range(5):
                m.add_bar(grid[k][i][j], grid[k + 1][i][j], column, concrete)
        top = grid[k + 1]
        for i in range(5):
            for j in range(4):
                m.add_bar(top[i][j], top[i][j + 1], beam, concrete)
                m.add_bar(top[j][i], top[j + 1][i], beam, concrete)
    for row in grid[0]:
        for n in row:
            m.support(n, "dx dy dz rx ry rz")
    return m


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--storeys", type=int, default=12)
    ap.add_argument("--reps", type=int, default=5)
    args = ap.parse_args()
    spectrum = vx.Spectrum.ec8_elastic(ag=2.0, s=1.2, tb=0.15, tc=0.5, td=2.0, eta=1.0)
    for label, skew in (("symmetric plan", 0.0), ("one bay line moved", 0.3)):
        modes = building(args.storeys, skew).modal_analysis()
        w = modes.omegas()
        pairs = sum(1 for a, b in zip(w, w[1:]) if b - a <= 1e-4 * b)
        for rule in ("srss", "cqc"):
            best, shear = float("inf"), None
            for _ in range(args.reps):
                t0 = time.perf_counter()
                shear = modes.response_spectrum(0, spectrum, xi=0.05, rule=rule)[0]
                best = min(best, time.perf_counter() - t0)
            print(f"{label:<20} {modes.n_modes():5d} modes ({pairs:4d} equal neighbours)  {rule}  {best:8.4f} s  "
                  f"base shear {shear:.12e} N", flush=True)


if __name__ == "__main__":
    main()
