"""Times modal analysis of an ordinary deck whose short bearing bars spread
its eigenvalues: the 40 + 60 + 40 m steel deck on HEB piers of
tests/python/test_modal_stiff_parts.py (0.3 m bearing bars with density),
spans and piers cut into 1 m bars (942 free DOFs, the first solve holds its
low modes) and 0.5 m bars (1,878 free DOFs, the first solve leaves them some
4e-8 off and they are refined).  Both calls, Model.modal_analysis (every mode
with its shape) and Model.modal_frequencies (the values alone), each case in
a process of its own, the module imported and the deck built before the clock
starts, best of --reps runs, one BLAS thread, one worker.  The lowest six
frequencies are printed so that two builds can be compared.

    python bench/modal_stiff_parts_bench.py            # every case
    python bench/modal_stiff_parts_bench.py --one 0.5 frequencies --reps 1
                                                       # one case, this process

Not a test: it prints figures and asserts nothing."""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ENV = {"VLX_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
CASES = [(1.0, "analysis"), (1.0, "frequencies"), (0.5, "analysis"), (0.5, "frequencies")]


def run_one(bar, call, reps):
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
    from test_modal_stiff_parts import steel_deck
    best, omegas = float("inf"), None
    for _ in range(reps):
        m = steel_deck(bar)
        t0 = time.perf_counter()
        omegas = m.modal_analysis([]).omegas() if call == "analysis" else m.modal_frequencies()
        best = min(best, time.perf_counter() - t0)
    hz = " ".join(f"{w / 6.283185307179586:.12g}" for w in omegas[:6])
    print(f"{bar:4.1f} m bars  modal_{call:<12} {len(omegas):5d} modes  {best:7.3f} s   lowest Hz: {hz}", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--one", nargs=2, metavar=("BAR", "CALL"), help="one case in this process")
    args = ap.parse_args()
    if args.one:
        run_one(float(args.one[0]), args.one[1], args.reps)
        return
    for bar, call in CASES:
        subprocess.run([sys.executable, os.path.abspath(__file__), "--one", str(bar), call, "--reps", str(args.reps)],
                       check=True, env={**os.environ, **ENV})


if __name__ == "__main__":
    main()
