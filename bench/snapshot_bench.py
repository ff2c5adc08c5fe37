"""The phasing snapshot writer and reader (bench/snapshot_bench.cpp) against
Python's json.dumps(obj, indent=2) and json.loads on the same text (best of
three, processor time: the wall clock of a shared machine also counts the
other processes).  Targets: the writer at least 10x faster than json.dumps, the reader
at least 3x faster than json.loads.  Not a test: it prints figures.

Usage: snapshot_bench.py PROGRAM"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time


def best(f, runs=3):
    out, t = None, float("inf")
    for _ in range(runs):
        t0 = time.process_time()
        out = f()
        t = min(t, time.process_time() - t0)
    return out, t


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "snapshot.json")
        out = subprocess.run([program, path], check=True, capture_output=True, text=True).stdout
        print(out, end="")
        with open(path, encoding="utf-8") as f:
            text = f.read()
    tw = float(re.search(r"writer_seconds (\S+)", out).group(1))
    tr = float(re.search(r"reader_seconds (\S+)", out).group(1))
    obj, tl = best(lambda: json.loads(text))
    _, td = best(lambda: json.dumps(obj, indent=2))
    mb = len(text.encode()) / 1e6
    print(f"json.dumps(indent=2) {td:8.3f} s  {mb / td:7.1f} MB/s   writer speed-up {td / tw:5.1f}x (target 10x)")
    print(f"json.loads           {tl:8.3f} s  {mb / tl:7.1f} MB/s   reader speed-up {tl / tr:5.1f}x (target 3x)")


if __name__ == "__main__":
    main()
