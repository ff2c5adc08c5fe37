"""Creep with loss-tracked tendons: a 3-span 30 + 40 + 30 m girder built in 20
stages, one post-tensioned `prestress_losses` tendon a bar (friction, EN
relaxation class 2), 30 dates from day 30 to 10,000, under each creep kernel,
with 4, 12 and 24 bars (as many tendons).  The cost should grow as tendons x
dates: the exponent printed is that of the time from the smallest to the
largest tendon count.  Each run is its own process, so its peak resident size
is its own; the cpu time (all threads) is printed beside the wall time, as
the steadier figure on a shared machine.  Not a test: it prints figures and asserts nothing.

Usage: creep_tendons_bench.py [--kernels one_shot,kelvin_chain,volterra]
       [--tendons 4,12,24] [--repeat N] [--dump FILE.npy --compare FILE.npy]
`--dump` saves every state of every run (displacements, reactions, bar end
forces) so that two builds can be compared value by value (`--compare`)."""
import argparse
import math
import resource
import subprocess
import sys
import time

SPANS = (30.0, 40.0, 30.0)
STAGES, DATES = 20, 30
EC, A, I = 3.6e10, 6.5, 4.2
AP, EP, FPK = 4.2e-3, 1.95e11, 1.86e9
P0 = 0.75 * FPK * AP
DOFS = ("dx", "dy", "rz")
COMPS = ("N", "Ty", "Mz")


def per_span(tendons):
    if tendons == 4:
        return (1, 2, 1)
    return (tendons // 3,) * 3


def girder(tendons):
    import vantelorix as v

    m = v.Model("plane")
    mat, sec = m.add_material(E=EC), m.add_section(sx=A, iz=I)
    xs, x0 = [0.0], 0.0
    piers = [0]
    for span, count in zip(SPANS, per_span(tendons)):
        xs += [x0 + span * (i + 1) / count for i in range(count)]
        x0 += span
        piers.append(len(xs) - 1)
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(xs) - 1)]
    m.support(nodes[piers[0]], "dx dy")
    for k in piers[1:]:
        m.support(nodes[k], "dy")

    def ecc(x):  # a drape that sags in each span and rises over the piers
        s0 = max(p for p in (0.0, 30.0, 70.0) if p <= x + 1e-9)
        span = 40.0 if s0 == 30.0 else 30.0
        u = min((x - s0) / span, 1.0)
        return -0.9 * math.sin(math.pi * u) + 0.5 * (1.0 - math.sin(math.pi * u)) * (s0 > 0 or u > 0.5)

    tl = v.Timeline()
    tl.activate(bars, nodes)
    weight = v.PhaseLoads()
    for b in bars:
        weight.bar_uniform(b, wy=-A * 25.0e3)
    tl.charg(weight)
    days = [30.0 * (10000.0 / 30.0) ** (k / (DATES - 1)) for k in range(DATES)]
    for k in range(STAGES):
        for i, b in enumerate(bars):
            if i % STAGES == k:
                a, c = xs[i], xs[i + 1]
                t = v.Tendon(b, ecc(a), ecc(0.5 * (a + c)), ecc(c), P0)
                tl.prestress_losses(t, ap=AP, ep=EP, relaxation="2", fpk=FPK, mu=0.19, k=0.19 * 0.007,
                                    alpha=0.1, tendon_length=c - a)
        stage = v.PhaseLoads()
        span = k % 3
        for i, b in enumerate(bars):
            if sum(per_span(tendons)[:span]) <= i < sum(per_span(tendons)[:span + 1]):
                stage.bar_uniform(b, wy=-2.0e3)
        tl.charg(stage)
        tl.date(days[k])
        tl.etat(f"stage {k}")
    for d in days[STAGES:]:
        tl.date(d)
    tl.etat("late")
    return m, tl, nodes, bars


def values(m, p, nodes, bars):
    r = p.results()
    out = []
    for case in range(len(p.etat_labels())):
        for n in nodes:
            for d in DOFS:
                out.append(r.node_disp(n, d, case))
                out.append(r.reaction(n, d, case))
        for b in bars:
            for c in COMPS:
                for xi in (0.0, 0.5, 1.0):
                    out.append(r.bar_force_at(b, c, xi, case))
    return out


def child(kernel, tendons, dump):
    import vantelorix as v

    m, tl, nodes, bars = girder(tendons)
    t0, c0 = time.perf_counter(), time.process_time()
    p = m.solve_phasage(v.Concrete("ec2", 40.0), 7.0, tl, kernel=kernel)
    p.results()
    seconds, cpu = time.perf_counter() - t0, time.process_time() - c0
    peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    if dump:
        import numpy as np
        np.save(dump, np.array(values(m, p, nodes, bars)))
    print(f"{seconds} {peak_kib} {cpu}")


def measure(kernel, tendons, dump=""):
    out = subprocess.run([sys.executable, __file__, "--child", kernel, str(tendons), dump], check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[0]), int(out[1]) / 1024.0, float(out[2])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernels", default="one_shot,kelvin_chain,volterra")
    ap.add_argument("--tendons", default="4,12,24")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--dump", default="")
    ap.add_argument("--compare", default="")
    args = ap.parse_args()
    counts = [int(c) for c in args.tendons.split(",")]
    print(f"30 + 40 + 30 m girder, {STAGES} stages, {DATES} dates, one tendon a bar (best of {args.repeat})")
    print(f"{'kernel':13s} {'tendons':>7s} {'time s':>8s} {'cpu s':>8s} {'peak MB':>8s}")
    for kernel in args.kernels.split(","):
        times = {}
        for n in counts:
            name = f"/tmp/creep_tendons_{kernel}_{n}.npy" if args.dump or args.compare else ""
            runs = [measure(kernel, n, name) for _ in range(args.repeat)]
            seconds, peak, cpu = min(r[0] for r in runs), min(r[1] for r in runs), min(r[2] for r in runs)
            times[n] = cpu
            line = f"{kernel:13s} {n:7d} {seconds:8.3f} {cpu:8.3f} {peak:8.1f}"
            if name:
                import numpy as np
                if args.dump:
                    np.save(f"{args.dump}_{kernel}_{n}.npy", np.load(name))
                if args.compare:
                    ref, got = np.load(f"{args.compare}_{kernel}_{n}.npy"), np.load(name)
                    line += f"   max |diff| / max |value| {np.abs(got - ref).max() / np.abs(ref).max():.2e}"
            print(line, flush=True)
        if len(counts) > 1:
            lo, hi = counts[0], counts[-1]
            print(f"{kernel:13s} exponent of the cpu time {math.log(times[hi] / times[lo]) / math.log(hi / lo):.2f}")

if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], int(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else "")
    else:
        main()
