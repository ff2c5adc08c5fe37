"""Builds one 3-D building frame (over 20,000 free DOFs) under gravity and
lateral loads and runs its second-order (P-Delta) analysis once with
vantelorix (Model.solve_second_order), with PyNite (analyze_PDelta) and with
OpenSeesPy (PDelta transformation, Newton, each of BandSPD, UmfPack and
SparseSYM; the fastest whose drifts agree is compared).  Prints the times
(model building, the analysis and reading the drifts back, from Python, the
engine's module imported before the clock starts, best of --reps runs for
every engine) and the ratios.

Every drift (dx of every loaded node) is compared with ours, relative to our
largest.  The three do not solve the same equations, so the drifts agree only
as far as the formulations do (on the default frame about 1e-5 for PyNite and
3e-4 for OpenSeesPy):
- vantelorix: the consistent geometric stiffness of each bar (chord rotation
  and bending along the bar), its axial forces iterated to a fixed point;
- PyNite: the same consistent geometric stiffness, formed once from the
  first-order axial forces (a linear solve, then one solve with K + Kg), not
  iterated;
- OpenSeesPy: the PDelta coordinate transformation, the chord rotation only
  (no bending along the bar), Newton iterations to a displacement increment
  of 1e-12.
An engine whose drifts differ from ours by more than 1e-3 is reported as
wrong and left out of the ratios.  What ours computes besides: the end forces
of every bar and the reactions at the converged state.

Each engine runs in its own process: vantelorix under this interpreter, the
peers under the bench environment (bench/.venv, made by `make bench`).  Not a
test: the figures depend on the machine."""
import argparse
import json
import os
import sys
import time

import peer_harness as ph

E, NU = 30.0e9, 0.2
G = E / (2.0 * (1.0 + NU))
# name: (area, torsion constant, Iy, Iz)
SECTIONS = {"column": (0.36, 0.018, 0.0108, 0.0108), "beam": (0.24, 0.006, 0.0072, 0.0032)}
BAY, STOREY = 6.0, 3.5


def building(nx, ny, storeys):
    """Nodes numbered from 1, level by level; bars (n1, n2, section, kind);
    fixed base nodes; loads per node (fx, fz)."""
    node = lambda i, j, k: 1 + i + (nx + 1) * (j + (ny + 1) * k)
    nodes = [(BAY * i, BAY * j, STOREY * k) for k in range(storeys + 1) for j in range(ny + 1) for i in range(nx + 1)]
    bars = []
    for k in range(storeys):
        for j in range(ny + 1):
            for i in range(nx + 1):
                bars.append((node(i, j, k), node(i, j, k + 1), "column", "v"))
                if i < nx:
                    bars.append((node(i, j, k + 1), node(i + 1, j, k + 1), "beam", "x"))
                if j < ny:
                    bars.append((node(i, j, k + 1), node(i, j + 1, k + 1), "beam", "y"))
    base = [node(i, j, 0) for j in range(ny + 1) for i in range(nx + 1)]
    loads = [(node(i, j, k), 2.0e3 * k / storeys, -1.5e5) for k in range(1, storeys + 1)
             for j in range(ny + 1) for i in range(nx + 1)]
    return nodes, bars, base, loads


def run_vantelorix(nodes, bars, base, loads):
    import vantelorix as vx
    m = vx.Model()
    mat = m.add_material(E=E, nu=NU)
    sec = {name: m.add_section(sx=a, ix=j, iy=iy, iz=iz) for name, (a, j, iy, iz) in SECTIONS.items()}
    ids = [m.add_node(*xyz) for xyz in nodes]
    for a, b, s, _ in bars:
        m.add_bar(ids[a - 1], ids[b - 1], sec[s], mat)
    for n in base:
        m.support(ids[n - 1], "dx dy dz rx ry rz")
    lc = m.load_case()
    for n, fx, fz in loads:
        lc.nodal_force(ids[n - 1], fx=fx, fz=fz)
    so = m.solve_second_order()
    r = so.results()
    return [r.node_disp(ids[n - 1], "dx") for n, _, _ in loads], {"iterations": so.iterations}


def run_pynite(nodes, bars, base, loads):
    from Pynite import FEModel3D
    m = FEModel3D()
    m.add_material("concrete", E, G, NU, 0.0)
    for name, (a, j, iy, iz) in SECTIONS.items():
        m.add_section(name, a, iy, iz, j)
    for n, (x, y, z) in enumerate(nodes, 1):
        m.add_node(f"N{n}", x, y, z)
    for n in base:
        m.def_support(f"N{n}", True, True, True, True, True, True)
    for b, (a, c, s, _) in enumerate(bars, 1):
        m.add_member(f"M{b}", f"N{a}", f"N{c}", "concrete", s)
    for n, fx, fz in loads:
        m.add_node_load(f"N{n}", "FX", fx, case="C")
        m.add_node_load(f"N{n}", "FZ", fz, case="C")
    m.add_load_combo("C", {"C": 1.0})
    m.analyze_PDelta(check_stability=False, sparse=True)
    return [m.nodes[f"N{n}"].DX["C"] for n, _, _ in loads], {}


def run_opensees(nodes, bars, base, loads, system):
    import openseespy.opensees as ops
    ph.opensees_nodes(ops, nodes, base)
    ops.geomTransf("PDelta", 1, 1.0, 0.0, 0.0)  # columns (along Z)
    ops.geomTransf("PDelta", 2, 0.0, 0.0, 1.0)  # beams
    for b, (a, c, s, kind) in enumerate(bars, 1):
        area, j, iy, iz = SECTIONS[s]
        ops.element("elasticBeamColumn", b, a, c, area, E, G, j, iy, iz, 1 if kind == "v" else 2)
    ops.timeSeries("Constant", 1)
    ops.pattern("Plain", 1, 1)
    for n, fx, fz in loads:
        ops.load(n, fx, 0.0, fz, 0.0, 0.0, 0.0)
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system(system)
    ops.test("NormDispIncr", 1e-12, 30)
    ops.algorithm("Newton")
    ops.integrator("LoadControl", 1.0)
    ops.analysis("Static")
    if ops.analyze(1) != 0:
        raise RuntimeError(f"OpenSees analysis failed with system {system}")
    out = [ops.nodeDisp(n, 1) for n, _, _ in loads]
    ops.wipe()
    return out, {"system": system}


OPENSEES_SYSTEMS = ("BandSPD", "UmfPack", "SparseSYM")
# The formulations differ (see above); beyond this the drifts are not the same structure's.
AGREEMENT = 1e-3


def run_engine(engine, args):
    structure = building(args.nx, args.ny, args.storeys)
    if engine == "vantelorix":
        import vantelorix  # noqa: F401
    elif engine == "pynite":
        import Pynite  # noqa: F401
    else:
        import openseespy.opensees  # noqa: F401
    t0 = time.perf_counter()
    if engine == "vantelorix":
        dx, extra = run_vantelorix(*structure)
    elif engine == "pynite":
        dx, extra = run_pynite(*structure)
    else:
        dx, extra = run_opensees(*structure, engine.split(":", 1)[1])
    elapsed = time.perf_counter() - t0
    dofs = 6 * (len(structure[0]) - len(structure[2]))
    print(json.dumps({"engine": engine, "seconds": elapsed, "free_dofs": dofs, "max_drift": max(abs(v) for v in dx),
                      "drifts": dx, **extra}))


def spawn(python, engine, args):
    options = ["--nx", str(args.nx), "--ny", str(args.ny), "--storeys", str(args.storeys)]
    return ph.spawn(os.path.abspath(__file__), python, engine, options, args.timeout)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--nx", type=int, default=9)
    ap.add_argument("--ny", type=int, default=9)
    ap.add_argument("--storeys", type=int, default=35)
    ap.add_argument("--reps", type=int, default=3, help="best of this many runs of every engine")
    ap.add_argument("--timeout", type=float, default=3600.0, help="seconds allowed to one peer run")
    ap.add_argument("--peer-python", default=os.path.join(here, ".venv", "bin", "python"),
                    help="interpreter with PyNiteFEA and openseespy installed")
    ap.add_argument("--engine", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.engine:
        run_engine(args.engine, args)
        return

    def best(python, engine, reps):
        return ph.best((spawn(python, engine, args) for _ in range(reps)), "seconds")

    ours = best(sys.executable, "vantelorix", args.reps)
    if ours is None:
        sys.exit(1)
    print(f"P-Delta building frame: {args.nx} x {args.ny} bays, {args.storeys} storeys, {ours['free_dofs']} free DOFs, "
          f"gravity and lateral loads; times include model building and reading the drifts, best of {args.reps}")
    print(f"  vantelorix            {ours['seconds']:9.3f} s   largest drift {ours['max_drift']:.6e} m   "
          f"({ours['iterations']} iterations, one symbolic analysis)")
    if not os.path.exists(args.peer_python):
        sys.exit(f"no peer interpreter at {args.peer_python}: run `make bench` or pass --peer-python")
    scale = max(abs(v) for v in ours["drifts"])

    def compared(label, r):
        diff = max(abs(a - b) for a, b in zip(ours["drifts"], r["drifts"])) / scale
        if len(r["drifts"]) != len(ours["drifts"]) or not diff <= AGREEMENT:
            print(f"  {label:21s} {r['seconds']:9.3f} s   every drift within {diff:.1e} of ours: WRONG, left out")
            return False
        print(f"  {label:21s} {r['seconds']:9.3f} s   every drift within {diff:.1e} of ours   "
              f"ratio {r['seconds'] / ours['seconds']:8.1f} x")
        return True

    pynite = best(args.peer_python, "pynite", args.reps)
    if pynite:
        compared("PyNite", pynite)
    fastest = None
    for system in OPENSEES_SYSTEMS:
        r = best(args.peer_python, f"opensees:{system}", args.reps)
        if r and compared(f"OpenSeesPy {system}", r) and (fastest is None or r["seconds"] < fastest["seconds"]):
            fastest = r
    if fastest:
        print(f"  OpenSeesPy fastest agreeing ({fastest['system']}): ratio {fastest['seconds'] / ours['seconds']:.1f} x "
              f"(target 2)")


if __name__ == "__main__":
    main()
