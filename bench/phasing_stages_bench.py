"""Construction stages that each carry a load, a date and a recorded state
(charg + date + etat) on a ten-span girder of 400 bars, 20 to 640 stages,
under each creep kernel: wall time and peak memory per stage, which should
both stay flat as the stage count grows.  Each run is its own process, so its
peak resident size is its own; the baseline (the module and the model, no
stage) is subtracted.  Not a test: it prints figures.

Usage: phasing_stages_bench.py [kernel ...]   (default: all three kernels)"""
import resource
import subprocess
import sys
import time

SPANS, BARS_PER_SPAN, SPAN = 10, 40, 30.0
STAGES = (20, 40, 80, 160, 320, 640)


def run(kernel, stages):
    import vantelorix as v

    m = v.Model("plane")
    mat = m.add_material(3.5e10, nu=0.2)
    sec = m.add_section(sx=0.9, iz=0.25)
    h = SPAN / BARS_PER_SPAN
    nodes = [m.add_node(h * i, 0.0, 0.0) for i in range(SPANS * BARS_PER_SPAN + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(SPANS * BARS_PER_SPAN)]
    piers = nodes[::BARS_PER_SPAN]
    m.support(piers[0], "dx dy")
    for n in piers[1:]:
        m.support(n, "dy")
    tl = v.Timeline()
    tl.activate(bars, piers)
    for k in range(stages):
        w = v.PhaseLoads()
        span = k % SPANS
        for b in bars[span * BARS_PER_SPAN:(span + 1) * BARS_PER_SPAN]:
            w.bar_uniform(b, wy=-1.0e3)
        tl.charg(w)
        tl.date(28.0 + 7.0 * (k + 1))
        tl.etat(f"stage {k}")
    t0 = time.perf_counter()
    if stages:
        p = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl, kernel=kernel)
        p.results()
    return time.perf_counter() - t0


def child(kernel, stages):
    seconds = run(kernel, stages)
    peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{seconds} {peak_kib}")


def measure(kernel, stages):
    out = subprocess.run([sys.executable, __file__, "--child", kernel, str(stages)], check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[0]), int(out[1]) / 1024.0


def main(kernels):
    print(f"{SPANS} spans x {BARS_PER_SPAN} bars, charg + date (7 days) + etat per stage")
    print(f"{'kernel':13s} {'stages':>6s} {'time s':>8s} {'ms/stage':>9s} {'peak MB':>8s} {'MB/stage':>9s}")
    for kernel in kernels:
        _, base = measure(kernel, 0)
        for n in STAGES:
            seconds, peak = measure(kernel, n)
            print(f"{kernel:13s} {n:6d} {seconds:8.2f} {1e3 * seconds / n:9.2f} {peak:8.1f} {(peak - base) / n:9.3f}",
                  flush=True)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], int(sys.argv[3]))
    else:
        main(sys.argv[1:] or ["one_shot", "volterra", "kelvin_chain"])
