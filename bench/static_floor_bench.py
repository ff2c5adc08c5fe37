"""The whole static solve against CHOLMOD alone, over the sizes and worker
counts of the speed targets: solve_static (validation to the results record)
divided by CHOLMOD's analyze + factorize + solve on the same matrix and
right-hand sides, at about 5k, 40k, 150k, 600k and 1M free DOFs, with 1 and
50 load cases, on 1 worker and on all of them, with the time of every stage
of the solve and the peak memory of each side run alone.

--decks picks the decks: "grill" (the default, the grillage with three DOFs
a node) and the spatial decks with six, whose solves may correct their
first answer: "held" (bearings dz, the first line dx dy dz, so the in-plane
sway is held at one abutment only), "guided" (bearings dy dz), "uneven"
(held, cross lines alternately 0.05 m and 3 m apart) and "stiff" (held,
cross-girders 1,000 times stiffer).  With "guided" among them, every row of
another deck also gives its time over the guided deck's of the same size,
cases and workers.  The "agree" column is the largest difference of the
displacements from CHOLMOD's, relative to the largest of the case; the
closing line says whether every row agrees within --agree (1e-8).  Each row
runs the two sides in turn --reps times and quotes the median pair's ratio
(the machine may be shared: a pair sees one state of it).

    static_floor_bench.py --decks held,guided,uneven,stiff --sizes 5000,40000,80000,150000,400000 \
        --workers 1 --no-memory

Runs bench/grillage_bench (built with -DVLX_BUILD_BENCH=ON) once per row.
Not a test: the figures depend on the machine and on what else it runs.

Usage: static_floor_bench.py [--program PATH] [--sizes 5000,40000,...]
       [--cases 1,50] [--workers 1,8] [--reps N] [--no-memory] [--decks grill,held,...]"""
import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GIRDERS = 40
PHASES = ("validation", "dof_map", "bar_records", "assembly", "ordering", "factor", "condition", "loads", "solve",
          "residual_gate", "recovery", "result_store")
SHORT = ("valid", "dofs", "bars", "asm", "order", "factor", "cond", "loads", "solve", "gate", "recov", "store")


SPATIAL = ("held", "guided", "uneven", "stiff")


def lines_for(dofs, deck):
    # Three free DOFs per node of the grillage, six in space; bearings on
    # every tenth line.
    per_line = 3 * GIRDERS - 0.1 * GIRDERS if deck == "grill" else 6 * GIRDERS - 0.15 * GIRDERS
    return max(3, round(dofs / per_line))


def run(program, args, workers):
    # Our workers; the floor program itself runs CHOLMOD and its BLAS on one thread, as our backend does.
    env = dict(os.environ, VLX_NUM_THREADS=str(workers), OPENBLAS_NUM_THREADS="1")
    out = subprocess.run([program] + args, check=True, capture_output=True, text=True, env=env).stdout
    return json.loads(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(HERE, "..", "build", "bench", "grillage_bench"))
    ap.add_argument("--sizes", default="5000,40000,150000,600000,1000000")
    ap.add_argument("--cases", default="1,50")
    ap.add_argument("--workers", default=f"1,{os.cpu_count()}")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--no-memory", action="store_true", help="skip the two peak-memory runs per row")
    ap.add_argument("--decks", default="grill", help="grill and/or the spatial decks " + ", ".join(SPATIAL))
    ap.add_argument("--agree", type=float, default=1e-8,
                    help="the largest difference from CHOLMOD's displacements, relative to the case's largest, "
                         "that the closing line accepts")
    a = ap.parse_args()
    decks = a.decks.split(",")
    for d in decks:
        if d != "grill" and d not in SPATIAL:
            sys.exit(f"unknown deck {d}")
    if not os.path.exists(a.program):
        sys.exit("grillage_bench not found: build it with -DVLX_BUILD_BENCH=ON and pass --program")

    guided_too = "guided" in decks and len(decks) > 1
    head = (f"{'deck':>6} {'DOFs':>8} {'cases':>5} {'wk':>3} {'ours s':>8} {'floor s':>8} {'ratio':>6} "
            + (f"{'x guid':>6} " if guided_too else "") + f"{'agree':>8} | " + " ".join(f"{s:>6}" for s in SHORT))
    if not a.no_memory:
        head += f" | {'peak MB':>8} {'floor MB':>8} {'res MB':>7} {'mem':>5}"
    print("solve_static (whole) against CHOLMOD alone, the two in turn", a.reps, "times; the median pair's ratio,",
          "times and stages (seconds)")
    print(head)
    # The guided deck first, so that the others can be set against it.
    order = sorted(decks, key=lambda d: d != "guided")
    apart = []
    for size in (int(s) for s in a.sizes.split(",")):
        for cases in (int(c) for c in a.cases.split(",")):
            for workers in (int(w) for w in a.workers.split(",")):
                guided = None
                for deck in order:
                    base = ["--girders", str(GIRDERS), "--lines", str(lines_for(size, deck)), "--cases", str(cases),
                            "--deck", deck]
                    c = run(a.program, base + ["--reps", str(a.reps), "--json"], workers)
                    floor = c["cholmod"]["total"]
                    if deck == "guided":
                        guided = c["whole"]
                    row = (f"{deck:>6} {c['free_dofs']:>8} {cases:>5} {c['workers']:>3} {c['whole']:>8.4f} "
                           f"{floor:>8.4f} {c['ratio']:>6.2f} ")
                    if not c["agree"] <= a.agree:
                        apart.append(f"{deck} {c['free_dofs']} DOFs {cases} cases")
                    if guided_too:
                        row += f"{c['whole'] / guided:>6.2f} " if guided else f"{'':>6} "
                    row += f"{c['agree']:>8.1e} | " + " ".join(f"{c['phases'][p]:>6.3f}" for p in PHASES)
                    if not a.no_memory:
                        ours = run(a.program, base + ["--side", "ours"], workers)
                        theirs = run(a.program, base + ["--side", "floor"], workers)
                        mem = ours["peak_mb"] / (theirs["peak_mb"] + ours["results_mb"])
                        row += (f" | {ours['peak_mb']:>8.0f} {theirs['peak_mb']:>8.0f} {ours['results_mb']:>7.0f} "
                                f"{mem:>5.2f}")
                    print(row, flush=True)
    print(f"displacements within {a.agree:.0e} of CHOLMOD's in every row: " +
          ("yes" if not apart else "no (" + "; ".join(apart) + ")"))
    if not a.no_memory:
        print("peak MB: solve_static run alone; floor MB: the matrix, right-hand sides and CHOLMOD run alone;")
        print("res MB: displacements, reactions and bar end forces held by the results; mem = peak / (floor + res)")


if __name__ == "__main__":
    main()
