"""Reading and lowering a YAML model deck against PyYAML's C loader on the
same text: decks of 10^4 to 10^5 bars (three load cases, one load per bar),
timed by bench/deck_bench (C++, best of five) and by
yaml.load(text, Loader=yaml.CSafeLoader) (best of three).  Not a test: it
prints figures and asserts nothing.

Usage: deck_bench.py PROGRAM"""
import json
import os
import subprocess
import sys
import tempfile
import time

import yaml


def deck_text(n_bars):
    out = ["option: spatiale", "materials:", "  - {id: 1, E: 2.1e11, nu: 0.3, rho: 7850.0}", "sections:",
           "  - {id: 1, kind: constant, props: {sx: 0.01, ix: 2.0e-5, iy: 1.0e-5, iz: 3.0e-5}}", "nodes:"]
    for k in range(1, n_bars + 2):
        out.append(f"  - {{id: {k}, x: {k * 2.5}, y: 0.0, z: {0.001 * k:.6f}}}")
    out.append("bars:")
    for k in range(1, n_bars + 1):
        out.append(f"  - {{id: {k}, n1: {k}, n2: {k + 1}, section: 1, material: 1}}")
    out.append("supports:\n  - {node: 1, fixed: [dx, dy, dz, rx, ry, rz]}")
    out.append("load_cases:")
    for c, (word, key) in enumerate((("bar_uniform", "fz"), ("bar_concentrated", "fy"), ("thermal", "dt")), 1):
        out.append(f"  - id: {c}\n    name: case {c}\n    loads:")
        extra = ", at: 0.5" if word == "bar_concentrated" else ""
        for k in range(1, n_bars + 1):
            out.append(f"      - {{type: {word}, bar: {k}, {key}: -{1000 + k}.5{extra}}}")
    return "\n".join(out) + "\n"


def main():
    program = sys.argv[1]
    print(f"{'bars':>8} {'MB':>7} {'read+lower MB/s':>16} {'CSafeLoader MB/s':>17} {'ratio':>6}")
    for n in (10_000, 30_000, 100_000):
        text = deck_text(n)
        with tempfile.NamedTemporaryFile("w", suffix=".yaml", delete=False) as f:
            f.write(text)
            path = f.name
        try:
            ours = json.loads(subprocess.run([program, path], check=True, capture_output=True, text=True).stdout)
        finally:
            os.unlink(path)
        best = float("inf")
        for _ in range(3):
            t0 = time.perf_counter()
            yaml.load(text, Loader=yaml.CSafeLoader)
            best = min(best, time.perf_counter() - t0)
        mb = len(text.encode()) / 1e6
        print(f"{n:>8} {mb:>7.2f} {ours['mb_per_s']:>16.1f} {mb / best:>17.1f} {best / ours['seconds']:>6.1f}x",
              flush=True)


if __name__ == "__main__":
    main()
