"""A deck cast span by span, as a script writes it: per stage one 25 m span of a
twin-girder grillage (two girders and ten cross-beams, 30 bars) activated on its
bearings, its weight applied, and a date a week later.  For each creep kernel,
the time per stage of Model.solve_phasage and the peak memory of the process,
at 10, 40 and 160 stages ("volterra" at 10, 20 and 40: its date re-reads every
record of the history).  A stage should cost what the part of the deck cast so
far costs: from 40 to 160 stages the mean active deck grows fourfold, so the
time per stage should grow about fourfold, not more ("x4 at 40" is the time per
stage over four times that at 40 stages).  Each run is its own process, so its
peak resident size is its own; "extra" is that peak less the peak of the same
script stopped before the solve (the module, the model and the timeline).
Not a test: it prints figures and asserts nothing.

Usage: phasing_timeline_bench.py [--kernels one_shot,kelvin_chain,volterra]
       [--stages 10,40,160] [--volterra-stages 10,20,40] [--repeat N]
       phasing_timeline_bench.py --child KERNEL STAGES [--no-solve]"""
import argparse
import resource
import statistics
import subprocess
import sys
import time

GIRDERS, LINES_PER_SPAN, BAY, SPACING = 2, 10, 2.5, 3.0


def deck(stages):
    """The model, and per span its bars, its bearings and its weight."""
    import vantelorix as v

    m = v.Model("grill")
    mat = m.add_material(3.5e10, nu=0.2)
    girder = m.add_section(sx=0.9, ix=0.05, iy=0.35, iz=0.02)
    cross = m.add_section(sx=0.4, ix=0.01, iy=0.08, iz=0.01)
    lines = LINES_PER_SPAN * stages + 1
    node = [[m.add_node(BAY * i + 0.2 * j, SPACING * j, 0.0) for j in range(GIRDERS)] for i in range(lines)]
    spans = [([], [], v.PhaseLoads()) for _ in range(stages)]
    for i in range(lines):
        span = min(i // LINES_PER_SPAN, stages - 1)
        for j in range(GIRDERS):
            if i + 1 < lines:
                b = m.add_bar(node[i][j], node[i + 1][j], girder, mat)
                spans[span][0].append(b)
                spans[span][2].bar_uniform(b, wz=-25.0e3)
            if j + 1 < GIRDERS:
                spans[0 if i == 0 else min((i - 1) // LINES_PER_SPAN, stages - 1)][0].append(
                    m.add_bar(node[i][j], node[i][j + 1], cross, mat))
    for i in range(0, lines, LINES_PER_SPAN):
        for j in range(GIRDERS):
            m.support(node[i][j], "dz rx ry" if i == 0 and j == 0 else "dz")
            spans[0 if i == 0 else i // LINES_PER_SPAN - 1][1].append(node[i][j])
    return m, spans


def child(kernel, stages, solve):
    import vantelorix as v

    m, spans = deck(stages)
    tl = v.Timeline()
    for k, (bars, bearings, weight) in enumerate(spans):
        tl.activate(bars, bearings)
        tl.charg(weight)
        tl.date(28.0 + 7.0 * (k + 1))
    seconds = 0.0
    if solve:
        t0 = time.perf_counter()
        m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl, kernel=kernel)
        seconds = time.perf_counter() - t0
    print(f"{seconds} {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}")


def measure(kernel, stages, solve=True):
    args = [sys.executable, __file__, "--child", kernel, str(stages)] + ([] if solve else ["--no-solve"])
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), int(out[1]) / 1024.0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kernels", default="one_shot,kelvin_chain,volterra")
    p.add_argument("--stages", default="10,40,160")
    p.add_argument("--volterra-stages", default="10,20,40")
    p.add_argument("--repeat", type=int, default=1)
    a = p.parse_args()
    print(f"span by span: a {GIRDERS}-girder span of {GIRDERS * LINES_PER_SPAN + LINES_PER_SPAN} bars per stage, "
          f"activate + charg + date a week later; median of {a.repeat} run(s), each its own process")
    print(f"{'kernel':13s} {'stages':>6s} {'total s':>9s} {'ms/stage':>9s} {'x4 at 40':>9s} {'peak MB':>8s} "
          f"{'extra MB':>9s} {'kB/stage':>9s}")
    for kernel in a.kernels.split(","):
        counts = [int(x) for x in (a.volterra_stages if kernel == "volterra" else a.stages).split(",")]
        per40 = None
        for n in counts:
            runs = [measure(kernel, n) for _ in range(a.repeat)]
            seconds = statistics.median(r[0] for r in runs)
            peak = statistics.median(r[1] for r in runs)
            _, base = measure(kernel, n, solve=False)
            per = seconds / n
            if n == 40:
                per40 = per
            x4 = f"{per / (4.0 * per40):9.2f}" if per40 and n > 40 else f"{'':9s}"
            print(f"{kernel:13s} {n:6d} {seconds:9.2f} {1e3 * per:9.1f} {x4} {peak:8.1f} {peak - base:9.1f} "
                  f"{1024.0 * (peak - base) / n:9.1f}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], int(sys.argv[3]), "--no-solve" not in sys.argv)
    else:
        main()
