"""Builds and solves one grillage deck (4 load cases) with vantelorix, with
PyNite and with OpenSeesPy at about 10,000, 100,000 and 400,000 free DOFs,
and prints the times and the ratios.  Model building, the solve and reading
every vertical displacement back are included in each time, taken the same
way for every engine: from Python, after the engine's module is imported
(the imports are outside the timed part), best of --reps runs for each.

OpenSeesPy runs with each of its systems that solve this deck right
(BandSPD, UmfPack, SparseSYM) and the fastest is compared: UmfPack factors
once for the four cases (`Linear -factorOnce`); BandSPD and SparseSYM factor
every case, as factored once they answer wrong after `reset` (BandSPD finds
a zero pivot and returns the load itself, SparseSYM returns zeros or NaN).
SuperLU stops on a zero pivot of this model and is left out.

What each engine computes: vantelorix's solve also recovers, for every case,
every bar's end forces, the span actions of the loaded bar and every reaction,
and stores them as results; OpenSeesPy and PyNite are asked for the
displacements only (OpenSees forms its elements' resisting forces as it
updates the domain; PyNite computes member forces on demand, not here).
OpenSeesPy leaves the in-plane DOFs to the bars' stiffness (see run_opensees),
so it solves twice our unknowns.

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
    import vantelorix as vx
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
    r = m.solve()
    return [[r.node_disp(n, "dz", k) for n in ids] for k in range(len(loads))], {}


def run_pynite(nodes, bars, supports, loads):
    from Pynite import FEModel3D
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
    m.analyze_linear(check_stability=False, check_statics=False, sparse=True)
    return [[m.nodes[f"N{n}"].DZ[f"C{k}"] for n in range(1, len(nodes) + 1)] for k in range(len(loads))], {}


def opensees_deck(ops, nodes, bars, supports):
    """The deck as a fresh OpenSees model: nodes, restraints (see
    run_opensees) and bars; no analysis set up."""
    ops.wipe()
    ops.model("basic", "-ndm", 3, "-ndf", 6)
    for n, (x, y, z) in enumerate(nodes, 1):
        ops.node(n, x, y, z)
    girders = len({y for x, y, z in nodes})
    in_plane = {1: (1, 1), girders: (1, 0)}
    held = set(supports)
    for n in sorted(held | set(in_plane)):
        dx, dy = in_plane.get(n, (0, 0))
        ops.fix(n, dx, dy, 1 if n in held else 0, 0, 0, 0)
    ops.geomTransf("Linear", 1, 0.0, 0.0, 1.0)  # local z vertical
    for b, (a, c, s) in enumerate(bars, 1):
        area, j, iv, il = SECTIONS[s]
        ops.element("elasticBeamColumn", b, a, c, area, E, G, j, iv, il, 1)


def run_opensees(nodes, bars, supports, loads, system):
    """OpenSees holds a single-point constraint per fixed DOF in a list it
    scans on every `fix`, so fixing the in-plane DOFs of every node costs time
    quadratic in the node count (about 70 s for 34,000 nodes).  The deck is
    flat and loaded normal to its plane, so its in-plane DOFs carry no load:
    they are left to the bars' axial and lateral stiffness, and three
    restraints (dx, dy at the first node, dx at the last node of the first
    cross line) remove the in-plane rigid motion.  The displacements normal
    to the plane are the same as with every in-plane DOF held."""
    import openseespy.opensees as ops
    opensees_deck(ops, nodes, bars, supports)
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system(system)
    if system in FACTOR_ONCE:
        ops.algorithm("Linear", "-factorOnce")
    else:
        ops.algorithm("Linear")
    ops.integrator("LoadControl", 1.0)
    ops.analysis("Static")
    out = []
    for k, case in enumerate(loads, 1):
        ops.timeSeries("Constant", k)
        ops.pattern("Plain", k, k)
        for n, fz in case["nodal"]:
            ops.load(n, 0.0, 0.0, fz, 0.0, 0.0, 0.0)
        for b, wz in case["uniform"]:
            ops.eleLoad("-ele", b, "-type", "-beamUniform", 0.0, wz)
        if ops.analyze(1) != 0:
            raise RuntimeError(f"OpenSees analysis failed with system {system}")
        out.append([ops.nodeDisp(n, 3) for n in range(1, len(nodes) + 1)])
        ops.remove("loadPattern", k)
        ops.reset()
    ops.wipe()
    return out, {"system": system}


# Its systems that solve this deck right in a serial build.  SuperLU stops on
# a zero pivot of this model; BandSPD and SparseSYM factored once answer wrong
# for every case after the first (`reset` between cases), so they factor
# every case.
OPENSEES_SYSTEMS = ("BandSPD", "UmfPack", "SparseSYM")
FACTOR_ONCE = ("UmfPack",)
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
    t0 = time.perf_counter()
    if engine == "vantelorix":
        dz, extra = run_vantelorix(*structure)
    elif engine == "pynite":
        dz, extra = run_pynite(*structure)
    else:
        dz, extra = run_opensees(*structure, engine.split(":", 1)[1])
    elapsed = time.perf_counter() - t0
    dofs = 3 * len(structure[0]) - len(structure[2])
    with open(args.out, "w") as fh:
        json.dump(dz, fh)
    print(json.dumps({"engine": engine, "seconds": elapsed, "free_dofs": dofs, **extra}))


def spawn(python, engine, args, timeout):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as tmp:
        path = tmp.name
    cmd = [python, os.path.abspath(__file__), "--engine", engine, "--girders", str(args.girders),
           "--lines", str(args.lines), "--cases", str(args.cases), "--out", path]
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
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
    ap.add_argument("--sizes", default="20x170,20x1700,40x3400",
                    help="girders x cross lines of each deck (default: about 10k, 100k and 400k DOFs)")
    ap.add_argument("--cases", type=int, default=4)
    ap.add_argument("--reps", type=int, default=3, help="best of this many runs of every engine")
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
        print(f"grillage deck: {args.girders} girders x {args.lines} cross lines, {ours['free_dofs']} free DOFs, "
              f"{args.cases} load cases; times include model building and reading the displacements")
        print(f"  vantelorix            {ours['seconds']:9.3f} s")
        peers = [("PyNite", "pynite", 100)] + [(f"OpenSeesPy {s}", f"opensees:{s}", 3) for s in OPENSEES_SYSTEMS]
        fastest = None
        for label, engine, target in peers:
            r = best(args.peer_python, engine, args.reps)
            if "failed" in r:
                print(f"  {label:21s} failed: {r['failed']}")
                continue
            diff = largest_difference(ours["dz"], r["dz"])
            agrees = diff <= AGREEMENT
            print(f"  {label:21s} {r['seconds']:9.3f} s   largest difference over {args.cases} cases x "
                  f"{len(ours['dz'][0])} nodes {diff:.1e}" +
                  (f"   ratio {r['seconds'] / ours['seconds']:8.1f} x" if agrees
                   else "   WRONG RESULTS: dropped from the comparison"))
            if agrees and engine.startswith("opensees") and (fastest is None or r["seconds"] < fastest[1]["seconds"]):
                fastest = (label, r)
        if fastest:
            print(f"  fastest correct OpenSeesPy ({fastest[0]}): ratio {fastest[1]['seconds'] / ours['seconds']:.1f} x "
                  f"(target 3)")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
