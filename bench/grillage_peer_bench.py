"""The grillage deck (40 x 40 and 100 x 100 nodes, 4 load cases) solved by
vantelorix and by OpenSeesPy with the same unknowns, the same thread count
and the model building timed apart from the solve.

- Same unknowns: ours solves the three grillage DOFs of every node (dz, rx,
  ry); OpenSees gets a 6-DOF model whose in-plane DOFs (dx, dy, rz) are held
  at every node, so it solves the same three per node.  Holding them costs
  OpenSees time quadratic in the node count (its `fix` scans every constraint
  already defined), which is model building: timed with the build, not with
  the solve.
- Same threads: ours runs with VLX_NUM_THREADS=--threads; OpenSees (serial
  itself) gets OMP_NUM_THREADS and OPENBLAS_NUM_THREADS=--threads for Mumps
  and the BLAS behind UmfPack.
- Its fastest system: BandSPD, UmfPack, SparseSYM and Mumps, each factored
  once for the four cases (`Linear -factorOnce`) and factored for every
  case; a run whose vertical displacements disagree with ours (relative
  1e-9) is shown and left out, and the fastest of the others is the
  reference.
- Timed the same way on both sides, from Python after the imports: build
  (model, sections, nodes, restraints, bars and load cases), solve (ours:
  `Model.solve`, which also recovers every bar's end forces and every
  reaction; OpenSees: analysis set-up and every case's analyze), read (every
  vertical displacement of every case).  Each side runs --reps times in its
  own process; the median and the minimum of the solve are printed.

Usage: grillage_peer_bench.py [--sizes 40x40,100x100] [--cases 4] [--reps 11] [--threads 1]
Not a test: the figures depend on the machine."""
import argparse
import json
import os
import statistics
import subprocess
import sys

from peers_bench import OPENSEES_SYSTEMS as SYSTEMS, deck, largest_difference, run_opensees, run_vantelorix

AGREEMENT = 1e-9


def child(args):
    structure = deck(args.girders, args.lines, args.cases)
    if args.engine == "vantelorix":
        import vantelorix  # noqa: F401
        run = lambda: run_vantelorix(*structure)
    else:
        import openseespy.opensees  # noqa: F401
        _, system, mode = args.engine.split(":")
        run = lambda: run_opensees(*structure, system, factor_once=mode == "once")
    runs = []
    for _ in range(args.reps):
        dz, times = run()
        runs.append(times)
    print(json.dumps({"engine": args.engine, "runs": runs, "dz": dz}))


def spawn(python, engine, args):
    cmd = [python, os.path.abspath(__file__), "--engine", engine, "--girders", str(args.girders),
           "--lines", str(args.lines), "--cases", str(args.cases), "--reps", str(args.reps)]
    env = dict(os.environ, VLX_NUM_THREADS=str(args.threads), OMP_NUM_THREADS=str(args.threads),
               OPENBLAS_NUM_THREADS=str(args.threads))
    done = subprocess.run(cmd, capture_output=True, text=True, env=env)
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if done.returncode != 0 or not lines:
        print(f"  {engine}: failed {done.stderr.strip()[-400:]}")
        return None
    return json.loads(lines[-1])


def figures(r):
    build = statistics.median(t[0] for t in r["runs"])
    solve = [t[1] for t in r["runs"]]
    read = statistics.median(t[2] for t in r["runs"])
    return build, statistics.median(solve), min(solve), read


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="40x40,100x100", help="girders x cross lines of each deck")
    ap.add_argument("--cases", type=int, default=4)
    ap.add_argument("--reps", type=int, default=11, help="runs per engine; the median is quoted")
    ap.add_argument("--threads", type=int, default=1, help="threads of both sides")
    ap.add_argument("--peer-python", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".venv", "bin",
                                                          "python"))
    ap.add_argument("--engine", help=argparse.SUPPRESS)
    ap.add_argument("--girders", type=int, help=argparse.SUPPRESS)
    ap.add_argument("--lines", type=int, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.engine:
        return child(args)
    if not os.path.exists(args.peer_python):
        sys.exit(f"no peer interpreter at {args.peer_python}: run `make bench` or pass --peer-python")

    for size in args.sizes.split(","):
        args.girders, args.lines = (int(v) for v in size.split("x"))
        us = spawn(sys.executable, "vantelorix", args)
        if us is None:
            sys.exit(1)
        ub, us_med, us_min, ur = figures(us)
        free = 3 * args.girders * args.lines - len(range(0, args.lines, 10)) * args.girders
        print(f"grillage {args.girders} x {args.lines} ({free} free DOFs on both sides), {args.cases} cases, "
              f"{args.reps} runs per engine, {args.threads} thread(s) each; ms, solve as median (min)")
        print(f"  {'vantelorix':34s} build {ub * 1e3:9.2f}  solve {us_med * 1e3:8.2f} ({us_min * 1e3:8.2f})  "
              f"read {ur * 1e3:7.2f}")
        fastest = None
        for system in SYSTEMS:
            for mode in ("once", "each"):
                engine = f"opensees:{system}:{mode}"
                r = spawn(args.peer_python, engine, args)
                if r is None:
                    continue
                b, med, low, rd = figures(r)
                d = largest_difference(us["dz"], r["dz"])
                ok = d <= AGREEMENT
                label = f"OpenSeesPy {system} {'factored once' if mode == 'once' else 'each case'}"
                print(f"  {label:34s} build {b * 1e3:9.2f}  solve {med * 1e3:8.2f} ({low * 1e3:8.2f})  "
                      f"read {rd * 1e3:7.2f}  largest difference {d:.1e}{'' if ok else '  (disagrees: left out)'}")
                if ok and (fastest is None or med < fastest[1]):
                    fastest = (label, med)
        if fastest:
            print(f"  solve, OpenSeesPy's fastest ({fastest[0]}) / ours: {fastest[1] / us_med:.2f} x")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
