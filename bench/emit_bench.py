"""Script writing of converted decks: bench/emit_bench times deck_to_python
on generated decks of 10^4, 10^5 and 3*10^5 bars; this script times a Python
loop writing the same lines (f-strings and repr) from the same records, best
of three, and prints both with their ratio and the time per bar.  Not a test:
it asserts nothing.

Target: deck_to_python at least 5x faster than the Python loop, and linear in
size (time per bar at 3*10^5 within 1.2x of 10^4).

Usage: emit_bench.py PROGRAM"""
import json
import subprocess
import sys
import time


def python_script(n):
    """The lines deck_to_python writes for the generated deck, by f-strings."""
    out = ['"""Auto-generated from a legacy deck by vlx-rk5::emit. Title: (untitled)',
           'Run: PYTHONPATH=<dir-with-vantelorix.so> python3 model.py"""', "import vantelorix", "",
           "__vlx_solves__ = []  # (analysis_type, result_object) per analysis run", "",
           'm = vantelorix.Model(option="spatiale")', "", "mats = {}",
           f"mats[1] = m.add_material(E={repr(3.5e10)}, nu={repr(0.2)}, rho={repr(25 / 9.81)})", "", "secs = {}"]
    for s in range(1, 4):
        out.append(f"secs[{s}] = m.add_section(sx={repr(0.5 * s)}, iy={repr(0.02 * s)}, iz={repr(0.03)}, "
                   f"ix={repr(0.01)})")
    out += ["", "nodes = {}"]
    for i in range(n + 1):
        out.append(f"nodes[{i + 1}] = m.add_node({repr(i * 1.37)}, {repr(0.0)}, {repr((i % 7) * 0.113)})")
    out += ["", "bars = {}"]
    for i in range(n):
        out.append(f"bars[{i + 1}] = m.add_bar(nodes[{i + 1}], nodes[{i + 2}], section=secs[{1 + i % 3}], "
                   f"material=mats[1], beta={repr(0.0)})")
    out += ["", "tendons = {}"]
    for i in range(0, n - 9, 1000):
        x0, x1 = i * 1.37, (i + 10) * 1.37
        pts = [(x0, 0.2), ((x0 + x1) / 2, -0.45), (x1, 0.2)]

        def e(x):
            if x <= pts[0][0]:
                return pts[0][1]
            if x >= pts[-1][0]:
                return pts[-1][1]
            for a, b in zip(pts, pts[1:]):
                if a[0] <= x <= b[0]:
                    return a[1] if abs(b[0] - a[0]) < 1e-12 else a[1] + (x - a[0]) * (b[1] - a[1]) / (b[0] - a[0])
            return pts[-1][1]

        items = []
        for k in range(10):
            xa, xb = (i + k) * 1.37, (i + k + 1) * 1.37
            items.append(f"vantelorix.Tendon(bars[{i + k + 1}], {repr(e(xa))}, {repr(e((xa + xb) * 0.5))}, "
                         f"{repr(e(xb))}, {repr(1395.0)})")
        out.append(f"tendons[{i // 1000 + 1}] = [{', '.join(items)}]")
    out.append("")
    for i in range(0, n + 1, 50):
        out.append(f'm.support(nodes[{i + 1}], dofs="dx dy dz")')
    out += ["", 'lc0 = m.load_case("dead")']
    for i in range(n):
        out.append(f"lc0.bar_uniform(bars[{i + 1}], wx={repr(0.0)}, wy={repr(0.0)}, "
                   f"wz={repr(-(10 + (i % 13) * 0.25))}, local=False, projected=False)")
    out += ["", "res = m.solve()"]
    return "\n".join(out) + "\n"


def best_of_three(f):
    best = float("inf")
    for _ in range(3):
        t0 = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t0)
    return best


def main():
    lines = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout.splitlines()
    print(f"{'bars':>8} {'C++ s':>9} {'Python s':>9} {'ratio':>7} {'C++ us/bar':>11} {'MB':>6}")
    for line in lines:
        r = json.loads(line)
        n = r["bars"]
        py = best_of_three(lambda: python_script(n))
        print(f"{n:>8} {r['seconds']:>9.4f} {py:>9.4f} {py / r['seconds']:>7.1f} "
              f"{1e6 * r['seconds'] / n:>11.3f} {r['bytes'] / 1e6:>6.1f}", flush=True)


if __name__ == "__main__":
    main()
