"""Memory and time of long dynamic histories, each measured in a fresh
interpreter:

- Model.time_history of a 5,000-free-DOF deck over 3,000 steps: the peak
  resident memory above the level reached once the load rows exist, against
  the returned channels (counted both as the Python lists returned, 32 bytes
  a value, and as bare doubles, 8 bytes a value);
- Model.harmonic_force rows at 1,000, 2,000 and 3,000 steps (time and the
  ratio to the smallest, which is 3 for linear building);
- combine_directional_30pct of 10^6 values.

Not a test: it prints figures and asserts nothing."""
import os
import subprocess
import sys

STEPS = int(os.environ.get("VLX_BENCH_TH_STEPS", "3000"))

DECK = r"""
import vantelorix as v
def deck(n_free):
    # A straight steel deck, both ends pinned: 6 free DOFs per inner node.
    m = v.Model()
    mat = m.add_material(2.1e11, rho=7850.0)
    s = m.add_section(sx=0.05, ix=2e-3, iy=1e-2, iz=3e-2)
    n_nodes = n_free // 6 + 2
    nodes = [m.add_node(2.0 * i, 0.0, 0.0) for i in range(n_nodes)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, s, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], "dx dy dz rx ry rz")
    return m, nodes
"""

TIME_HISTORY = DECK + r"""
import resource, sys, time
def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()
m, nodes = deck(5000)
steps = int(sys.argv[1])
force = m.harmonic_force(nodes[len(nodes) // 2], 2, 1e4, 20.0, 0.002, steps)
n = len(force[0])
base = rss()
t0 = time.perf_counter()
u, vel, acc, energy = m.time_history(0.002, force, rayleigh=(0.1, 1e-4))
t1 = time.perf_counter()
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
values = 3 * len(u) * n
print(n, len(u), t1 - t0, base, peak, values)
"""

HARMONIC = DECK + r"""
import sys, time
m, nodes = deck(5000)
t0 = time.perf_counter()
rows = m.harmonic_force(nodes[len(nodes) // 2], 2, 1e4, 20.0, 0.002, int(sys.argv[1]))
print(time.perf_counter() - t0)
"""

THIRTY = r"""
import random, time, vantelorix as v
random.seed(1)
e = [random.uniform(-1.0, 1.0) for _ in range(10 ** 6)]
t0 = time.perf_counter()
r = v.combine_directional_30pct(e)
t1 = time.perf_counter()
a = sorted(abs(x) for x in e)
print(t1 - t0, r, a[-1] + 0.3 * sum(a[:-1]))
"""


def child(code, *args):
    out = subprocess.run([sys.executable, "-c", code, *map(str, args)], check=True, capture_output=True, text=True)
    return out.stdout.split()


def main():
    n, rows, secs, base, peak, values = child(TIME_HISTORY, STEPS)
    n, rows, base, peak, values = int(n), int(rows), int(base), int(peak), int(values)
    above = peak - base
    as_lists = 32 * values
    as_doubles = 8 * values
    print(f"time_history: {n} free DOFs, {rows} time points, {float(secs):.2f} s")
    print(f"  peak above the load rows: {above / 1e6:.0f} MB")
    print(f"  returned channels as Python lists: {as_lists / 1e6:.0f} MB -> peak / channels = {above / as_lists:.2f}")
    print(f"  returned channels as doubles:      {as_doubles / 1e6:.0f} MB -> peak / channels = {above / as_doubles:.2f}")
    times = [(k, float(child(HARMONIC, k)[0])) for k in (1000, 2000, 3000)]
    print("harmonic_force rows: " + ", ".join(f"{k} steps {t:.3f} s" for k, t in times) +
          f" (3000 / 1000 = {times[2][1] / times[0][1]:.2f}, linear is 3)")
    secs, got, ref = child(THIRTY)
    print(f"combine_directional_30pct of 10^6 values: {float(secs) * 1e3:.1f} ms "
          f"(value {float(got):.12g}, sorted-sum reference {float(ref):.12g})")


if __name__ == "__main__":
    main()
