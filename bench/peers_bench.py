"""Builds and solves one grillage deck (about 10,000 DOFs, 4 load cases) with
vantelorix, with PyNite and with OpenSeesPy, and prints the three times and
the ratios.  Model building and reading every vertical displacement back are
included in each time.

Each engine runs in its own process: vantelorix under this interpreter, the
two peers under the bench environment (bench/.venv, made by `make bench` from
bench/requirements.txt), so they never enter the test path.  The peers are
not oracles: their largest deflections are printed only to show that the
three solved the same structure.  OpenSeesPy runs with each of its sparse
systems and its fastest one is the one compared.  Not a test: the figures
depend on the machine."""
import argparse
import json
import os
import subprocess
import sys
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


def run_opensees(nodes, bars, supports, loads, system):
    import openseespy.opensees as ops
    ops.wipe()
    ops.model("basic", "-ndm", 3, "-ndf", 6)
    for n, (x, y, z) in enumerate(nodes, 1):
        ops.node(n, x, y, z)
        ops.fix(n, 1, 1, 1 if n in supports else 0, 0, 0, 1)
    ops.geomTransf("Linear", 1, 0.0, 0.0, 1.0)  # local z vertical
    for b, (a, c, s) in enumerate(bars, 1):
        area, j, iv, il = SECTIONS[s]
        ops.element("elasticBeamColumn", b, a, c, area, E, G, j, iv, il, 1)
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system(system)
    ops.algorithm("Linear", "-factorOnce")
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


# Its sparse systems for a serial build; SuperLU stops on a zero pivot of
# this model, so it is left out.
OPENSEES_SYSTEMS = ("UmfPack", "SparseSYM")


def run_engine(engine, args):
    structure = deck(args.girders, args.lines, args.cases)
    t0 = time.perf_counter()
    if engine == "vantelorix":
        dz, extra = run_vantelorix(*structure)
    elif engine == "pynite":
        dz, extra = run_pynite(*structure)
    else:
        dz, extra = run_opensees(*structure, engine.split(":", 1)[1])
    elapsed = time.perf_counter() - t0
    dofs = 3 * len(structure[0]) - len(structure[2])
    print(json.dumps({"engine": engine, "seconds": elapsed, "free_dofs": dofs,
                      "max_deflection": [max(abs(v) for v in col) for col in dz], **extra}))


def spawn(python, engine, args):
    cmd = [python, os.path.abspath(__file__), "--engine", engine, "--girders", str(args.girders),
           "--lines", str(args.lines), "--cases", str(args.cases)]
    done = subprocess.run(cmd, capture_output=True, text=True)
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if done.returncode != 0 or not lines:
        print(f"  {engine}: failed\n{done.stderr.strip()[-2000:]}")
        return None
    return json.loads(lines[-1])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--girders", type=int, default=20)
    ap.add_argument("--lines", type=int, default=170)
    ap.add_argument("--cases", type=int, default=4)
    ap.add_argument("--reps", type=int, default=3, help="best of this many runs of vantelorix and OpenSees")
    ap.add_argument("--peer-python", default=os.path.join(here, ".venv", "bin", "python"),
                    help="interpreter with PyNiteFEA and openseespy installed")
    ap.add_argument("--engine", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.engine:
        run_engine(args.engine, args)
        return

    def best(python, engine, reps):
        runs = [r for r in (spawn(python, engine, args) for _ in range(reps)) if r]
        return min(runs, key=lambda r: r["seconds"]) if runs else None

    ours = best(sys.executable, "vantelorix", args.reps)
    if ours is None:
        sys.exit(1)
    print(f"grillage deck: {args.girders} girders x {args.lines} cross lines, {ours['free_dofs']} free DOFs, "
          f"{args.cases} load cases; times include model building and reading the displacements")
    print(f"  vantelorix            {ours['seconds']:9.3f} s   largest deflection {ours['max_deflection'][0]:.6e} m")
    if not os.path.exists(args.peer_python):
        sys.exit(f"no peer interpreter at {args.peer_python}: run `make bench` or pass --peer-python")
    pynite = best(args.peer_python, "pynite", 1)
    if pynite:
        print(f"  PyNite                {pynite['seconds']:9.3f} s   largest deflection "
              f"{pynite['max_deflection'][0]:.6e} m   ratio {pynite['seconds'] / ours['seconds']:8.1f} x (target 100)")
    fastest = None
    for system in OPENSEES_SYSTEMS:
        r = best(args.peer_python, f"opensees:{system}", args.reps)
        if r:
            print(f"  OpenSeesPy {system:10s} {r['seconds']:9.3f} s   largest deflection {r['max_deflection'][0]:.6e} m")
            if fastest is None or r["seconds"] < fastest["seconds"]:
                fastest = r
    if fastest:
        print(f"  OpenSeesPy fastest ({fastest['system']}): ratio {fastest['seconds'] / ours['seconds']:.1f} x "
              f"(target 3)")


if __name__ == "__main__":
    main()
