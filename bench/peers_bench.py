"""Builds and solves one grillage deck (4 load cases) with vantelorix, with
PyNite and with OpenSeesPy at about 10,000 and 100,000 free DOFs (400,000 on
request), and prints for each engine the model building, the solve and the
reading of every vertical displacement apart, and the ratios of the solves.
Every engine is timed the same way: from Python, after its module is
imported, best of --reps runs, each run in its own process with the same
thread count (--threads: our workers, and OpenMP and OpenBLAS threads for the
peers' solvers).

Every engine solves the same unknowns, the three grillage DOFs of each node:
OpenSeesPy gets a 6-DOF model with the in-plane DOFs held at every node,
PyNite the same restraints (see run_opensees for how OpenSees is given them
without timing its constraint scans with the solve).  OpenSeesPy runs each
of its systems for this matrix (BandSPD, UmfPack, SparseSYM, Mumps), factored
once for the four cases and factored for each; the fastest whose answers
agree with ours is compared.

What the solve includes: ours is `Model.solve`, which also recovers, for
every case, every bar's end forces, the span actions of the loaded bars and
every reaction, and stores them; OpenSeesPy's is its analysis set-up and
every case's analyze (it forms its elements' resisting forces as it updates
the domain); PyNite's is analyze_linear (member forces on demand, not here).

Each engine runs in its own process: vantelorix under this interpreter, the
two peers under the bench environment (bench/.venv, made by `make bench` from
bench/requirements.txt), so they never enter the test path.  Every case of
every engine is checked against ours: the largest difference of a vertical
displacement, relative to our largest one, is printed, and a configuration
whose results differ (beyond 1e-6) or hold a NaN is reported as failed and
left out of the ratios.  A peer that does not finish within --timeout is
reported as such.  Not a test: the figures depend on the machine."""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time

E, NU = 35.0e9, 0.2
G = E / (2.0 * (1.0 + NU))
# name: (area, torsion constant, bending inertia for vertical loads, lateral inertia)
SECTIONS = {"girder": (0.9, 0.05, 0.35, 0.02), "cross": (0.4, 0.01, 0.08, 0.01)}


def deck(girders, lines, cases):
    """The structure as plain lists, shared by the three engines.  Nodes are
    numbered from 1 in line order; bars carry their section name; each case is
    an axle pair and a patch load on one girder bar."""
    nodes = [(i * 2.5 + 0.2 * j, j * 3.0, 0.0) for i in range(lines) for j in range(girders)]
    node = lambda i, j: i * girders + j + 1
    bars, longitudinal = [], []
    for i in range(lines):
        for j in range(girders):
            if i + 1 < lines:
                bars.append((node(i, j), node(i + 1, j), "girder"))
                longitudinal.append(len(bars))
            if j + 1 < girders:
                bars.append((node(i, j), node(i, j + 1), "cross"))
    supports = {node(i, j) for i in range(0, lines, 10) for j in range(girders)}
    loads = []
    for k in range(cases):
        i, j = 1 + (k * 7) % (lines - 2), k % girders
        loads.append({"nodal": [(node(i, j), -150.0e3), (node(i + 1, j), -150.0e3)],
                      "uniform": [(longitudinal[(k * 13) % len(longitudinal)], -9.0e3)]})
    return nodes, bars, supports, loads


def run_vantelorix(nodes, bars, supports, loads):
    """(displacements, (build, solve, read) seconds)."""
    import vantelorix as vx
    t0 = time.perf_counter()
    m = vx.Model("grill")
    mat = m.add_material(E=E, nu=NU)
    sec = {name: m.add_section(sx=a, ix=j, iy=iv, iz=il) for name, (a, j, iv, il) in SECTIONS.items()}
    ids = [m.add_node(*xyz) for xyz in nodes]
    bar_ids = [m.add_bar(ids[a - 1], ids[b - 1], sec[s], mat) for a, b, s in bars]
    for n in sorted(supports):
        m.support(ids[n - 1], "dz")
    for case in loads:
        lc = m.load_case()
        for n, fz in case["nodal"]:
            lc.nodal_force(ids[n - 1], fz=fz)
        for b, wz in case["uniform"]:
            lc.bar_uniform(bar_ids[b - 1], wz=wz)
    t1 = time.perf_counter()
    r = m.solve()
    t2 = time.perf_counter()
    dz = [[r.node_disp(n, "dz", k) for n in ids] for k in range(len(loads))]
    return dz, (t1 - t0, t2 - t1, time.perf_counter() - t2)


def run_pynite(nodes, bars, supports, loads):
    from Pynite import FEModel3D
    t0 = time.perf_counter()
    m = FEModel3D()
    m.add_material("concrete", E, G, NU, 0.0)
    for name, (a, j, iv, il) in SECTIONS.items():
        # Iy is the vertical-bending inertia here too (checked: the three
        # engines agree on the deflections).
        m.add_section(name, a, iv, il, j)
    for n, (x, y, z) in enumerate(nodes, 1):
        m.add_node(f"N{n}", x, y, z)
        # Grillage: in-plane translations and drilling rotation held.
        m.def_support(f"N{n}", True, True, n in supports, False, False, True)
    for b, (a, c, s) in enumerate(bars, 1):
        m.add_member(f"M{b}", f"N{a}", f"N{c}", "concrete", s)
    for k, case in enumerate(loads):
        for n, fz in case["nodal"]:
            m.add_node_load(f"N{n}", "FZ", fz, case=f"C{k}")
        for b, wz in case["uniform"]:
            m.add_member_dist_load(f"M{b}", "FZ", wz, wz, case=f"C{k}")
        m.add_load_combo(f"C{k}", {f"C{k}": 1.0})
    t1 = time.perf_counter()
    m.analyze_linear(check_stability=False, check_statics=False, sparse=True)
    t2 = time.perf_counter()
    dz = [[m.nodes[f"N{n}"].DZ[f"C{k}"] for n in range(1, len(nodes) + 1)] for k in range(len(loads))]
    return dz, (t1 - t0, t2 - t1, time.perf_counter() - t2)


def run_opensees(nodes, bars, supports, loads, system, factor_once=True):
    """OpenSees with our unknowns: a 6-DOF model whose in-plane DOFs (dx, dy,
    rz) are held at every node, so that it solves the three grillage DOFs per
    node as we do.  Its `fix` scans every constraint already defined, so the
    bearings go first (a short list) and the in-plane DOFs of the flat deck
    follow in one `fixZ`; that time, quadratic in the node count, belongs to
    model building and is timed with it, not with the solve.

    Case k is load pattern k on a series that is 1 at time k only: every
    pattern is defined once, and step k (load control, one unit of time a
    step) solves case k alone.  Nothing is removed or reset between cases,
    so a system factored once (`Linear -factorOnce`) keeps its factor: a
    removed pattern or a `reset` makes OpenSees rebuild its system, which a
    system factored once then solves unfactored (wrong answers or NaN).  The
    bars are linear, so the state of step k is case k's whatever came before.
    (displacements, (build, solve, read) seconds)."""
    import openseespy.opensees as ops
    t0 = time.perf_counter()
    ops.wipe()
    ops.model("basic", "-ndm", 3, "-ndf", 6)
    for n, (x, y, z) in enumerate(nodes, 1):
        ops.node(n, x, y, z)
    for n in sorted(supports):
        ops.fix(n, 0, 0, 1, 0, 0, 0)
    ops.fixZ(0.0, 1, 1, 0, 0, 0, 1)
    ops.geomTransf("Linear", 1, 0.0, 0.0, 1.0)  # local z vertical
    for b, (a, c, s) in enumerate(bars, 1):
        area, j, iv, il = SECTIONS[s]
        ops.element("elasticBeamColumn", b, a, c, area, E, G, j, iv, il, 1)
    for k, case in enumerate(loads, 1):
        ops.timeSeries("Rectangular", k, k - 0.5, k + 0.5)
        ops.pattern("Plain", k, k)
        for n, fz in case["nodal"]:
            ops.load(n, 0.0, 0.0, fz, 0.0, 0.0, 0.0)
        for b, wz in case["uniform"]:
            ops.eleLoad("-ele", b, "-type", "-beamUniform", 0.0, wz)
    t1 = time.perf_counter()
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system(system)
    ops.algorithm(*(("Linear", "-factorOnce") if factor_once else ("Linear",)))
    ops.integrator("LoadControl", 1.0)
    ops.analysis("Static")
    dz, read = [], 0.0
    for _ in loads:
        if ops.analyze(1) != 0:
            raise RuntimeError(f"OpenSees analysis failed with system {system}")
        tb = time.perf_counter()
        dz.append([ops.nodeDisp(n, 3) for n in range(1, len(nodes) + 1)])
        read += time.perf_counter() - tb
    t2 = time.perf_counter()
    ops.wipe()
    return dz, (t1 - t0, t2 - t1 - read, read)


# Its systems for a symmetric positive definite stiffness; each is run
# factored once for every case and factored for each case.  SuperLU stops on
# a zero pivot of this model and is left out.
OPENSEES_SYSTEMS = ("BandSPD", "UmfPack", "SparseSYM", "Mumps")
# Allowed difference of any vertical displacement from ours, relative to our
# largest one: the three engines use the same Euler-Bernoulli bar.
AGREEMENT = 1e-6


def import_engine(engine):
    """The engine's module, imported before the clock starts."""
    if engine == "vantelorix":
        import vantelorix  # noqa: F401
    elif engine == "pynite":
        import Pynite  # noqa: F401
    else:
        import openseespy.opensees  # noqa: F401


def run_engine(engine, args):
    structure = deck(args.girders, args.lines, args.cases)
    import_engine(engine)
    if engine == "vantelorix":
        dz, times = run_vantelorix(*structure)
    elif engine == "pynite":
        dz, times = run_pynite(*structure)
    else:
        _, system, mode = (engine.split(":") + ["once"])[:3]
        dz, times = run_opensees(*structure, system, factor_once=mode == "once")
    dofs = 3 * len(structure[0]) - len(structure[2])
    with open(args.out, "w") as fh:
        json.dump(dz, fh)
    print(json.dumps({"engine": engine, "build": times[0], "seconds": times[1], "read": times[2],
                      "free_dofs": dofs}))


def spawn(python, engine, args, timeout):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as tmp:
        path = tmp.name
    cmd = [python, os.path.abspath(__file__), "--engine", engine, "--girders", str(args.girders),
           "--lines", str(args.lines), "--cases", str(args.cases), "--out", path]
    try:
        threads = str(args.threads)
        env = dict(os.environ, VLX_NUM_THREADS=threads, OMP_NUM_THREADS=threads, OPENBLAS_NUM_THREADS=threads)
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        os.unlink(path)
        return {"engine": engine, "failed": f"did not finish within {timeout:.0f} s"}
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if done.returncode != 0 or not lines:
        os.unlink(path)
        return {"engine": engine, "failed": "error: " + done.stderr.strip()[-600:]}
    r = json.loads(lines[-1])
    with open(path) as fh:
        r["dz"] = json.load(fh)
    os.unlink(path)
    return r


def largest_difference(ours, theirs):
    """Largest |difference| of a vertical displacement over every case and
    node, relative to our largest |displacement|; NaN anywhere gives NaN."""
    scale = max(abs(v) for case in ours for v in case)
    worst = 0.0
    if len(theirs) != len(ours):
        return math.nan
    for a, b in zip(ours, theirs):
        if len(a) != len(b):
            return math.nan
        for x, y in zip(a, b):
            d = abs(x - y)
            if not d <= worst:  # NaN stays
                worst = d
    return worst / scale


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="20x170,20x1700",
                    help="girders x cross lines of each deck (default: about 10k and 100k DOFs; 40x3400 is 400k, "
                         "where OpenSees's restraints alone take minutes to define)")
    ap.add_argument("--cases", type=int, default=4)
    ap.add_argument("--reps", type=int, default=3, help="best of this many runs of every engine")
    ap.add_argument("--threads", type=int, default=1, help="threads of every engine (ours and BLAS/OpenMP)")
    ap.add_argument("--timeout", type=float, default=900.0, help="seconds a peer run may take")
    ap.add_argument("--peer-python", default=os.path.join(here, ".venv", "bin", "python"),
                    help="interpreter with PyNiteFEA and openseespy installed")
    ap.add_argument("--engine", help=argparse.SUPPRESS)
    ap.add_argument("--girders", type=int, help=argparse.SUPPRESS)
    ap.add_argument("--lines", type=int, help=argparse.SUPPRESS)
    ap.add_argument("--out", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.engine:
        run_engine(args.engine, args)
        return
    if not os.path.exists(args.peer_python):
        sys.exit(f"no peer interpreter at {args.peer_python}: run `make bench` or pass --peer-python")

    for size in args.sizes.split(","):
        args.girders, args.lines = (int(v) for v in size.split("x"))

        def best(python, engine, reps):
            runs = []
            for _ in range(reps):
                r = spawn(python, engine, args, args.timeout)
                runs.append(r)
                if "failed" in r:
                    break
            ok = [r for r in runs if "failed" not in r]
            return min(ok, key=lambda r: r["seconds"]) if ok else runs[-1]

        ours = best(sys.executable, "vantelorix", args.reps)
        if "failed" in ours:
            sys.exit(f"vantelorix {ours['failed']}")
        print(f"grillage deck: {args.girders} girders x {args.lines} cross lines, {ours['free_dofs']} free DOFs on "
              f"every side, {args.cases} load cases, {args.threads} thread(s) each; best of {args.reps} (seconds)")
        print(f"  {'vantelorix':30s} build {ours['build']:8.3f}  solve {ours['seconds']:8.3f}  read {ours['read']:7.3f}")
        peers = [("PyNite", "pynite")] + [
            (f"OpenSeesPy {s} {'factored once' if m == 'once' else 'each case'}", f"opensees:{s}:{m}")
            for s in OPENSEES_SYSTEMS for m in ("once", "each")]
        fastest = None
        for label, engine in peers:
            r = best(args.peer_python, engine, args.reps)
            if "failed" in r:
                print(f"  {label:30s} failed: {r['failed']}")
                continue
            diff = largest_difference(ours["dz"], r["dz"])
            agrees = diff <= AGREEMENT
            print(f"  {label:30s} build {r['build']:8.3f}  solve {r['seconds']:8.3f}  read {r['read']:7.3f}  "
                  f"largest difference {diff:.1e}" +
                  (f"  solve ratio {r['seconds'] / ours['seconds']:8.1f} x" if agrees
                   else "  WRONG RESULTS: dropped from the comparison"))
            if agrees and engine.startswith("opensees") and (fastest is None or r["seconds"] < fastest[1]["seconds"]):
                fastest = (label, r)
        if fastest:
            print(f"  fastest correct OpenSeesPy ({fastest[0]}): solve ratio "
                  f"{fastest[1]['seconds'] / ours['seconds']:.2f} x")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
