"""Legacy-deck reading speed: generated decks of 4, 16 and 64 MB
(assignments, expressions, lists, conditions and FAIRE loops) timed by
bench/rk5_bench (plain read, lex, whole strict run; best of three), beside
Python's tokenize on a Python file of the same statements and size (best of
three).  Prints MB/s and ratios.  Not a test: it asserts nothing.

Targets: lexing >= 150 MB/s; the run >= 25 MB/s and >= 10x Python's
tokenizer; time per MB at 64 MB within 1.2x of 4 MB.

Usage: rk5_bench.py PROGRAM"""
import io
import json
import os
import subprocess
import sys
import tempfile
import time
import tokenize

SIZES_MB = (4, 16, 64)


def blocks(k):
    """One block of statements in both languages (RK5, Python)."""
    v = k % 997
    rk5 = (f"X{v} = 3.5*{k % 13 + 1} + 2.0/7 - (1.25E-2*{v})**2\n"
           f"L{v} = 1 A 20, 30, 40 PAS 5 # list of ids\n"
           f"FAIRE K = 1, 3 << Y{v} = K*2 + X{v} ; T = sqrt(abs(Y{v})) >>\n"
           f"SI X{v} > 2 ET NON X{v} = 7 << Z = X{v}/3 >> SINON << Z = 0 >>\n")
    py = (f"X{v} = 3.5*{k % 13 + 1} + 2.0/7 - (1.25E-2*{v})**2\n"
          f"L{v} = list(range(1, 21)) + [30, 40]  # list of ids\n"
          f"for K in range(1, 4): Y{v} = K*2 + X{v} ; T = math.sqrt(abs(Y{v}))\n"
          f"Z = X{v}/3 if X{v} > 2 and not X{v} == 7 else 0\n")
    return rk5, py


def write_decks(directory, megabytes):
    target = megabytes << 20
    rk5_parts, py_parts, size, k = [], [], 0, 0
    while size < target:
        r, p = blocks(k)
        rk5_parts.append(r)
        py_parts.append(p)
        size += len(r)
        k += 1
    rk5 = "".join(rk5_parts)
    py = "".join(py_parts)
    py += "#" * max(0, len(rk5) - len(py) - 1) + "\n" if len(py) < len(rk5) else ""
    deck = os.path.join(directory, f"deck{megabytes}.rk5")
    script = os.path.join(directory, f"deck{megabytes}.py")
    with open(deck, "w") as f:
        f.write(rk5)
    with open(script, "w") as f:
        f.write(py)
    return deck, script


def tokenize_seconds(path):
    data = open(path, "rb").read()
    best = float("inf")
    for _ in range(3):
        t0 = time.perf_counter()
        for _tok in tokenize.tokenize(io.BytesIO(data).readline):
            pass
        best = min(best, time.perf_counter() - t0)
    return best, len(data)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "bench",
                                                                  "rk5_bench")
    per_mb = {}
    with tempfile.TemporaryDirectory() as tmp:
        print(f"{'MB':>4} {'read MB/s':>10} {'lex MB/s':>9} {'run MB/s':>9} {'tokenize MB/s':>14} "
              f"{'run/tokenize':>13} {'run s/MB':>9}")
        for mb in SIZES_MB:
            deck, script = write_decks(tmp, mb)
            out = subprocess.run([program, deck], check=True, capture_output=True, text=True).stdout
            r = json.loads(out)
            tok_s, tok_bytes = tokenize_seconds(script)
            mbytes = r["bytes"] / 2**20
            per_mb[mb] = r["run"] / mbytes
            print(f"{mb:>4} {mbytes / r['read']:>10.0f} {mbytes / r['lex']:>9.0f} {mbytes / r['run']:>9.1f} "
                  f"{tok_bytes / 2**20 / tok_s:>14.1f} {tok_s / r['run'] * r['bytes'] / tok_bytes:>12.1f}x "
                  f"{per_mb[mb]:>9.4f}")
            os.remove(deck)
            os.remove(script)
    print(f"time per MB, 64 MB against 4 MB: {per_mb[64] / per_mb[4]:.2f}x")


if __name__ == "__main__":
    main()
