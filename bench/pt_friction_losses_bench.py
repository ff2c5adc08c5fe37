"""Post-tensioned tendons with friction and draw-in whose deferred losses are
read along their bars: the time of Model.solve_phasage for a three-span
girder (3 x 40 m, C40, self weight) with 10 bonded tendons over its whole
length, one call per bar, drawn as `--bars` bars a span, crept over 20 dates
under the kernels of `--kernels`; with `--frictionless` the same tendons
without friction or draw-in (one force along each bar).
Not a test: it prints figures and asserts nothing.

Usage: pt_friction_losses_bench.py [--repeat N] [--bars 4] [--dates 20]
       [--kernels one_shot,volterra,kelvin_chain] [--frictionless]"""
import argparse
import statistics
import time

SPANS, EC, A, I = (40.0, 40.0, 40.0), 3.6e10, 6.0, 4.0
EP, SIG0, AP, MU, K = 1.95e11, 1.395e9, 3.6e-3, 0.19, 0.005
W = 150.0e3


def girder(n, tendons, dates, friction=True):
    import vantelorix as v

    m = v.Model("plane")
    mat, sec = m.add_material(EC, nu=0.2), m.add_section(sx=A, iz=I)
    total = sum(SPANS)
    xs = [40.0 * s + 40.0 * i / n for s in range(len(SPANS)) for i in range(n)] + [total]
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(nodes) - 1)]
    piers = [nodes[k * n] for k in range(len(SPANS) + 1)]
    m.support(piers[0], "dx dy")
    for p in piers[1:]:
        m.support(p, "dy")
    tl = v.Timeline()
    tl.activate(bars, nodes)
    pl = v.PhaseLoads()
    for b in bars:
        pl.bar_uniform(b, wy=-W)
    tl.charg(pl)
    for j in range(tendons):
        sag = 0.4 + 0.04 * j

        def ecc(x):
            t = (x % 40.0) / 40.0
            return -sag * 4.0 * t * (1.0 - t) + 0.3 * (1.0 - 4.0 * t * (1.0 - t))

        for i, b in enumerate(bars):
            a, c = xs[i], xs[i + 1]
            s = 0.5 * (a + c)
            tl.prestress_losses(v.Tendon(b, ecc(a), ecc(s), ecc(c), SIG0 * AP), mu=MU if friction else 0.0,
                                alpha=0.006 * s, k=K if friction else 0.0, s=s, delta=0.006 if friction else 0.0,
                                ep=EP, ap=AP, tendon_length=total, relaxation="2", fpk=1.86e9)
    tl.etat("tensioned")
    for d in range(dates):
        tl.date(28.0 + 10000.0 * (d + 1) / dates)
    tl.etat("late")
    return m, tl


def main():
    import vantelorix as v

    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--bars", type=int, default=4)
    ap.add_argument("--dates", type=int, default=20)
    ap.add_argument("--kernels", default="one_shot,volterra,kelvin_chain")
    ap.add_argument("--frictionless", action="store_true")
    args = ap.parse_args()
    print(f"{'bars':>5} {'dates':>5} {'kernel':>12} {'median ms':>10} {'min ms':>8}")
    for kernel in args.kernels.split(","):
        times = []
        for _ in range(args.repeat):
            m, tl = girder(args.bars, 10, args.dates, not args.frictionless)
            t0 = time.perf_counter()
            m.solve_phasage(v.Concrete("ec2", 40.0), 3.0, tl, kernel=kernel)
            times.append(time.perf_counter() - t0)
        med, lo = statistics.median(times), min(times)
        print(f"{args.bars:>5} {args.dates:>5} {kernel:>12} {med * 1e3:>10.1f} {lo * 1e3:>8.1f}", flush=True)


if __name__ == "__main__":
    main()
