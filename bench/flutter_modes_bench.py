"""Timing of flutter_speed against the number of modes, on one worker: the
chain deck of the flutter tests (heave and twist free at every inner node)
with 22, 26, 28 and 30 modes, and twin decks side by side, whose modes come
in pairs of equal frequency so that two branches share every root.  The
target: 30 modes within a few times 22 modes (a p-k iteration per mode at
each probe, on its own root by Newton steps of size n + 1, on the 2n x 2n
eigenproblem where that landing is in doubt), the critical speed steady as
modes are added.  Twin decks, whose every root is repeated, take the
eigenproblem throughout: they cost what every deck did before its own roots
were followed alone, some five to seven times one deck of as many modes.

Then paired runs (each case and its reference in turn, medians of three):
spatial decks of 12, 16 and 24 bars, whose lateral and axial modes no
self-excited force reaches, against the same decks held to heave and twist
(target: about the time of the held deck, the same u_cr); and nearly twin
decks, the second stiffer in torsion by 1e-6 or 1e-3, against exact twins
(target: about the time of exact twins, the same mode whatever the sweep
and the wind side).

Then the deck of an ordinary bridge: a 90 m arch footbridge (rise 15 m) whose
deck, 19 m above the springings, stands on two columns at its thirds, each
member (arch segment, deck span, column) in 4, 6, 8 and 12 bars; the deck
carries its mass and polar inertia (44 to 140 modes), the wind crosses the
deck alone.  Each run is set beside the time of as many dense eigenproblems
of its 2n x 2n first-order system as its sweep has speeds (numpy, one BLAS
thread): the ratio is what the search costs over the sweep it must at least
make, and the growth with the modes is fitted over the runs.  Arguments
`arch 4 6 8` run only those arch meshes (12 bars takes some minutes).  Not a
test: it prints figures."""
import os
import statistics
import sys
import math
import time

os.environ.setdefault("VLX_NUM_THREADS", "1")
# Before numpy loads its BLAS: the reference eigenproblems on one thread too.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import vantelorix as v  # noqa: E402
from test_flutter import ARCH_SWEEP, B, I_MU, MU, SPAN, ZETA, arch_footbridge, chain, deck60, spatial_deck  # noqa: E402


def twin(n_bars, gap=50.0):
    """Two copies of the chain deck, `gap` apart across the wind."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3)
    i_b = 1.2 / n_bars ** 2
    box = m.add_section(sx=0.8, ix=0.5, iy=i_b, iz=i_b)
    lb = SPAN / n_bars
    masses = []
    for y in (0.0, gap):
        nodes = [m.add_node(lb * i, y, 30.0) for i in range(n_bars + 1)]
        for a, b in zip(nodes, nodes[1:]):
            m.add_bar(a, b, box, steel)
        for end in (nodes[0], nodes[-1]):
            m.support(end, "dx dy dz rx ry rz")
        for inner in nodes[1:-1]:
            m.support(inner, "dx dy ry rz")
        masses += [(n, [0.0, 0.0, MU * lb, I_MU * lb, 0.0, 0.0]) for n in nodes[1:-1]]
    return m, m.modal_analysis(masses)


def timed(m, modes, wind=None, sweep=(5.0, 300.0, 20)):
    wind = wind or v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), (0.0, 1.0, 0.0),
                               default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))
    t0 = time.perf_counter()
    r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(*sweep))
    return time.perf_counter() - t0, r


def paired(cases, repeats=3):
    """Each of `cases` (label, run) in turn, `repeats` times: the median
    time of each and the results of its last run."""
    times = {label: [] for label, _ in cases}
    last = {}
    for _ in range(repeats):
        for label, run in cases:
            t, r = run()
            times[label].append(t)
            last[label] = r
    return {label: statistics.median(ts) for label, ts in times.items()}, last


def spatial(n_bars):
    held, held_modes, wind = spatial_deck(n_bars, restrained=True)
    free, free_modes, _ = spatial_deck(n_bars)
    med, last = paired([("held", lambda: timed(held, held_modes, wind)),
                        ("free", lambda: timed(free, free_modes, wind))])
    h, f = last["held"], last["free"]
    print(f"  spatial deck {n_bars:2d} bars: {free_modes.n_modes():3d} modes {med['free']:7.3f} s, held to heave and "
          f"twist {held_modes.n_modes():3d} modes {med['held']:7.3f} s (x{med['free'] / med['held']:.2f}); "
          f"u_cr {f.u_cr:.9f} / {h.u_cr:.9f} m/s, {f.freq:.6f} / {h.freq:.6f} Hz", flush=True)


def near_twins(stiffer):
    runs = []
    for n, mirror in [(11, False), (30, False), (11, True), (30, True)]:
        exact, exact_modes, wind = deck60(mirror, n_bars=6, decks=2)
        near, near_modes, _ = deck60(mirror, n_bars=6, decks=2, stiffer=stiffer)
        sweep = (5.0, 600.0, n)
        runs.append(paired([("exact", lambda: timed(exact, exact_modes, wind, sweep)),
                            ("near", lambda: timed(near, near_modes, wind, sweep))]))
    t_exact = statistics.median(med["exact"] for med, _ in runs)
    t_near = statistics.median(med["near"] for med, _ in runs)
    modes = sorted({last["near"].mode for _, last in runs})
    speeds = sorted({f"{last['near'].u_cr:.9f}" for _, last in runs})
    print(f"  twin decks, the second stiffer in torsion by {stiffer:g}: {t_near:6.3f} s against exact twins "
          f"{t_exact:6.3f} s (x{t_near / t_exact:.2f}); mode {modes} at 11 and 30 intervals, wind from either side, "
          f"u_cr {speeds} m/s", flush=True)



def sweep_eigenproblems(modes, speeds):
    """The best of three times of `speeds` dense eigenproblems (values and
    vectors) of a 2n x 2n first-order system of the modes' frequencies."""
    w = np.asarray(modes.omegas())
    n = len(w)
    rng = np.random.default_rng(1)
    k = np.diag(w ** 2) + 1e-3 * w.max() ** 2 * rng.standard_normal((n, n))
    c = np.diag(0.01 * w) + 1e-3 * w.max() * rng.standard_normal((n, n))
    a = np.block([[np.zeros((n, n)), np.eye(n)], [-k, -c]])
    best = math.inf
    for _ in range(3):
        t0 = time.perf_counter()
        for _ in range(speeds):
            np.linalg.eig(a)
        best = min(best, time.perf_counter() - t0)
    return best


def arch(bars=(4, 6, 8, 12)):
    runs = []
    for n_bars in bars:
        m, modes, wind, _ = arch_footbridge(n_bars)
        t, r = timed(m, modes, wind, ARCH_SWEEP)
        ref = sweep_eigenproblems(modes, ARCH_SWEEP[2] + 1)
        runs.append((modes.n_modes(), t))
        print(f"  arch footbridge {n_bars:2d} bars a member: {modes.n_modes():3d} modes {t:8.2f} s, "
              f"{ARCH_SWEEP[2] + 1} eigenproblems of its sweep {ref:6.3f} s (x{t / ref:.0f}); "
              f"u_cr = {r.u_cr:.9f} m/s, {r.freq:.9f} Hz, mode {r.mode}", flush=True)
    if len(runs) > 1:
        (n0, t0), (n1, t1) = runs[0], runs[-1]
        print(f"  growth from {n0} to {n1} modes: exponent {math.log(t1 / t0) / math.log(n1 / n0):.2f}", flush=True)


def main():
    if sys.argv[1:2] == ["arch"]:
        arch(tuple(int(x) for x in sys.argv[2:]) or (4, 6, 8, 12))
        return
    print(f"flutter_speed, {os.environ['VLX_NUM_THREADS']} worker(s)")
    times = {}
    for label, build, n_bars in [("chain", chain, 12), ("chain", chain, 14), ("chain", chain, 15),
                                 ("chain", chain, 16), ("twin decks", twin, 6), ("twin decks", twin, 8)]:
        m, modes = build(n_bars)
        t, r = timed(m, modes)
        times[(label, modes.n_modes())] = t
        print(f"  {label:10s} {modes.n_modes():3d} modes: {t:7.3f} s   u_cr = {r.u_cr:.6f} m/s, "
              f"{r.freq:.5f} Hz", flush=True)
    ratio = times[("chain", 30)] / times[("chain", 22)]
    print(f"  chain, 30 modes against 22: x{ratio:.2f} (modes^3 would give x{(30 / 22) ** 3:.2f}, "
          f"modes^4 x{(30 / 22) ** 4:.2f})")
    for n_bars in (12, 16, 24):
        spatial(n_bars)
    for stiffer in (1e-6, 1e-3):
        near_twins(stiffer)
    arch()


if __name__ == "__main__":
    main()
