"""The 40 x 40 grillage deck (4 load cases) built, solved and read back (every
vertical displacement of every case) with vantelorix and with OpenSeesPy,
both timed from Python the same way: the imports are done before the clock
starts, each side runs several times in its own process and keeps its best
run, and every displacement of every case is compared with ours.

OpenSeesPy runs under the bench environment (bench/.venv, from
bench/requirements.txt) with each of its sparse systems (BandSPD, UmfPack,
SparseSYM), factored once for the four cases and factored for every case;
the fastest run whose displacements agree with ours is the reference.
Factored once and reset between cases, SparseSYM returns NaN after the first
case and BandSPD wrong values: those runs are shown and left out.  What the
two sides compute differs: OpenSees solves for the six DOFs of every node
with the in-plane ones left to the bars' stiffness (three restraints hold
the in-plane rigid motion); we solve the three grillage DOFs per node and
also recover every bar's end forces and the reactions, which OpenSees
leaves until asked.

Usage: grillage_peer_bench.py [--girders 40] [--lines 40] [--cases 4] [--reps 20]
Not a test: the figures depend on the machine (VLX_NUM_THREADS sets our
worker count)."""
import argparse
import json
import os
import subprocess
import sys
import time

# The deck, its materials and load cases are those of the peer comparison.
from peers_bench import E, NU, SECTIONS, deck, largest_difference, opensees_deck  # noqa: E402

# Each sparse system factored once for the four cases, and factored for
# every case; a run whose displacements disagree with ours is left out.
SYSTEMS = ("BandSPD", "BandSPD:each", "UmfPack", "UmfPack:each", "SparseSYM", "SparseSYM:each")
AGREEMENT = 1e-9


def ours(structure, vx):
    nodes, bars, supports, loads = structure
    t0 = time.perf_counter()
    m = vx.Model("grill")
    mat = m.add_material(E=E, nu=NU)
    sec = {name: m.add_section(sx=a, ix=j, iy=iv, iz=il) for name, (a, j, iv, il) in SECTIONS.items()}
    ids = [m.add_node(*xyz) for xyz in nodes]
    bar_ids = [m.add_bar(ids[a - 1], ids[b - 1], sec[s], mat) for a, b, s in bars]
    for n in supports:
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
    t3 = time.perf_counter()
    return dz, (t1 - t0, t2 - t1, t3 - t2)


def opensees(structure, ops, spec):
    system, _, each = spec.partition(":")
    nodes, bars, supports, loads = structure
    t0 = time.perf_counter()
    opensees_deck(ops, nodes, bars, supports)
    t1 = time.perf_counter()
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system(system)
    if each:
        ops.algorithm("Linear")
    else:
        ops.algorithm("Linear", "-factorOnce")
    ops.integrator("LoadControl", 1.0)
    ops.analysis("Static")
    dz, read = [], 0.0
    for k, case in enumerate(loads, 1):
        ops.timeSeries("Constant", k)
        ops.pattern("Plain", k, k)
        for n, fz in case["nodal"]:
            ops.load(n, 0.0, 0.0, fz, 0.0, 0.0, 0.0)
        for b, wz in case["uniform"]:
            ops.eleLoad("-ele", b, "-type", "-beamUniform", 0.0, wz)
        if ops.analyze(1) != 0:
            raise RuntimeError(f"OpenSees analysis failed with system {system}")
        tb = time.perf_counter()
        dz.append([ops.nodeDisp(n, 3) for n in range(1, len(nodes) + 1)])
        read += time.perf_counter() - tb
        ops.remove("loadPattern", k)
        ops.reset()
    t2 = time.perf_counter()
    ops.wipe()
    return dz, (t1 - t0, t2 - t1 - read, read)


def child(args):
    structure = deck(args.girders, args.lines, args.cases)
    if args.engine == "vantelorix":
        import vantelorix as vx
        run = lambda: ours(structure, vx)
    else:
        import openseespy.opensees as ops
        spec = args.engine.split(":", 1)[1]
        run = lambda: opensees(structure, ops, spec)
    best, dz = None, None
    for _ in range(args.reps):
        dz, times = run()
        if best is None or sum(times) < sum(best):
            best = times
    print(json.dumps({"engine": args.engine, "build": best[0], "solve": best[1], "read": best[2], "dz": dz}))


def spawn(python, engine, args):
    cmd = [python, os.path.abspath(__file__), "--engine", engine, "--girders", str(args.girders),
           "--lines", str(args.lines), "--cases", str(args.cases), "--reps", str(args.reps)]
    done = subprocess.run(cmd, capture_output=True, text=True)
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if done.returncode != 0 or not lines:
        print(f"  {engine}: failed {done.stderr.strip()[-400:]}")
        return None
    return json.loads(lines[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--girders", type=int, default=40)
    ap.add_argument("--lines", type=int, default=40)
    ap.add_argument("--cases", type=int, default=4)
    ap.add_argument("--reps", type=int, default=20, help="best of this many runs per engine")
    ap.add_argument("--peer-python", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".venv", "bin",
                                                          "python"))
    ap.add_argument("--engine", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.engine:
        return child(args)

    us = spawn(sys.executable, "vantelorix", args)
    if us is None:
        sys.exit(1)
    total = us["build"] + us["solve"] + us["read"]
    print(f"grillage {args.girders} x {args.lines}, {args.cases} cases, best of {args.reps} runs, "
          f"workers {os.environ.get('VLX_NUM_THREADS', 'all CPUs')}")
    print(f"  {'vantelorix':22s} build {us['build'] * 1e3:8.2f} ms  solve {us['solve'] * 1e3:8.2f} ms  "
          f"read {us['read'] * 1e3:7.2f} ms  total {total * 1e3:8.2f} ms")
    if not os.path.exists(args.peer_python):
        sys.exit(f"no peer interpreter at {args.peer_python}: run `make bench` or pass --peer-python")
    fastest = None
    for system in SYSTEMS:
        r = spawn(args.peer_python, f"opensees:{system}", args)
        if r is None:
            continue
        t = r["build"] + r["solve"] + r["read"]
        d = largest_difference(us["dz"], r["dz"])
        ok = d <= AGREEMENT
        print(f"  {'OpenSeesPy ' + system:22s} build {r['build'] * 1e3:8.2f} ms  solve {r['solve'] * 1e3:8.2f} ms  "
              f"read {r['read'] * 1e3:7.2f} ms  total {t * 1e3:8.2f} ms  largest difference {d:.1e}"
              f"{'' if ok else '  (disagrees: left out)'}")
        if ok and (fastest is None or t < fastest[1]):
            fastest = (system, t)
    if fastest:
        print(f"  OpenSeesPy fastest correct ({fastest[0]}) / ours: {fastest[1] / total:.1f} x (target 20)")


if __name__ == "__main__":
    main()
