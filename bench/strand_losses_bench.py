"""Pretensioned strands whose losses are read along their bars: the time of
Model.solve_phasage for a 20 m precast beam (18 strands of 150 mm2 as one
strand, C40, self weight) drawn as 1 bar and as 32 bars, with one date and
with 20 dates, and for a deck of 40 such beams side by side (each in 4 bars)
with 20 dates.  The loss grid is measured from the strands' free ends, so
the cost of a beam should not grow much with how finely it is cut.  `bed1`
is the same beam as one bar lying on a soil bed (50 MN/m3 over 1 m, held
along X at its origin alone), its strand straight 0.55 m below the axis,
cast on the bench and released, then crept to 10,000 days in one date
under the hereditary kernels of `--kernels`: the bed's own solution reads
the strand's force at every loss knot, and closes every piece of its
loads, at each solve.
Not a test: it prints figures and asserts nothing.

Usage: strand_losses_bench.py [--repeat N] [--only beam1,beam32,deck,bed1]
       [--dates 1,20] [--kernels volterra,kelvin_chain]"""
import argparse
import statistics
import time

SPAN, LBT = 20.0, 0.8
EC, A, I = 3.6e10, 0.45, 0.09
AP, EP, P = 2.7e-3, 1.95e11, 3.6e6
W = 11.0e3


def draped(x):
    return -0.25 - 0.30 * x * (SPAN - x) / 100.0


BED = 5.0e7  # N/m2


def beams(count, n, dates, bed=False):
    """`count` simply supported beams of n bars each, in one plane model;
    with `bed`, lying on a soil bed, their strands released from the bench."""
    import vantelorix as v

    m = v.Model("plane")
    mat, sec = m.add_material(E=EC), m.add_section(sx=A, iz=I)
    tl = v.Timeline()
    h = SPAN / n
    pl = v.PhaseLoads()
    for b in range(count):
        x0 = b * (SPAN + 1.0)
        nodes = [m.add_node(x0 + h * i, 0.0, 0.0) for i in range(n + 1)]
        bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
        if bed:
            for bar in bars:
                m.bar_soil(bar, kfy=BED)
            m.support(nodes[0], "dx")
        else:
            m.support(nodes[0], "dx dy")
            m.support(nodes[-1], "dy")
        tl.activate(bars, nodes)
        for i, bar in enumerate(bars):
            a, c = i * h, (i + 1) * h
            e = (lambda x: -0.55) if bed else draped  # a ground beam's strand runs straight
            t = v.Tendon(bar, e(a), e(a + h / 2), e(c), P)
            tl.prestress_losses(t, ap=AP, ep=EP, relaxation="2", fpk=1.86e9, pretension="lineaire", l_bt=LBT,
                                origin_transfer=True, origin_offset=a,
                                extremity_transfer=True, extremity_offset=SPAN - c, on_bench=bed)
            pl.bar_uniform(bar, wy=-W)
        if bed:
            tl.release_bench(bars)
    tl.charg(pl)
    tl.etat("transfer")
    for d in range(dates):
        tl.date(10000.0 * (d + 1) / dates)
    tl.etat("late")
    return m, tl


def solve_time(count, n, dates, repeat, bed=False, kernel=None):
    import vantelorix as v

    times = []
    for _ in range(repeat):
        m, tl = beams(count, n, dates, bed)
        words = {} if kernel is None else dict(kernel=kernel)
        t0 = time.perf_counter()
        m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, **words)
        times.append(time.perf_counter() - t0)
    return statistics.median(times), min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--only", default="beam1,beam32,deck")
    ap.add_argument("--dates", default="1,20")
    ap.add_argument("--kernels", default="volterra,kelvin_chain")
    args = ap.parse_args()
    cases = {"beam1": (1, 1), "beam32": (1, 32), "deck": (40, 4)}
    print(f"{'case':>8} {'dates':>5} {'kernel':>12} {'median ms':>10} {'min ms':>8}")
    for name in args.only.split(","):
        if name == "bed1":
            # A minute or so a run: once, whatever --repeat says.
            for kernel in args.kernels.split(","):
                med, lo = solve_time(1, 1, 1, 1, bed=True, kernel=kernel)
                print(f"{name:>8} {1:>5} {kernel:>12} {med * 1e3:>10.1f} {lo * 1e3:>8.1f}", flush=True)
            continue
        count, n = cases[name]
        for dates in (int(d) for d in args.dates.split(",")):
            med, lo = solve_time(count, n, dates, args.repeat)
            print(f"{name:>8} {dates:>5} {'one_shot':>12} {med * 1e3:>10.1f} {lo * 1e3:>8.1f}", flush=True)


if __name__ == "__main__":
    main()
