"""Material-nonlinear statics of one 3-D steel frame whose every bar is a
force-based fibre bar (about 60 fibres per section, elastic-perfectly
plastic, 5 Gauss-Lobatto stations, shear-rigid), solved by vantelorix
(Model.add_fiber_bar + Model.solve_material_nl) and by OpenSeesPy (ElasticPP
fibres, forceBeamColumn with Lobatto(5), Linear transformation, full Newton,
LoadControl, each of its sparse systems, the fastest compared).  The load is
gravity plus a push along x to about 80 % of the first-storey sway
mechanism, applied in 10 substeps.  Prints the model-building and analysis
times apart, the iteration counts, the number of symbolic factorisations and
the relative difference of the largest displacements.

Each engine runs in its own process: vantelorix under this interpreter,
OpenSeesPy under the bench environment (bench/.venv, made by `make bench`
from bench/requirements.txt).  Not a test: the figures depend on the machine."""
import argparse
import json
import os
import time

import peer_harness as ph

E, NU, FY = 2.0e11, 0.3, 3.55e8
G = E / (2.0 * (1.0 + NU))
BAY, STOREY = 6.0, 3.5
# name: (width along local y, depth along local z, fibres along y, fibres along z)
SECTIONS = {"column": (0.4, 0.4, 8, 8), "beam": (0.3, 0.6, 6, 10)}


def fibers(name):
    b, h, ny, nz = SECTIONS[name]
    return [(-b / 2 + b * (i + 0.5) / ny, -h / 2 + h * (j + 0.5) / nz, b * h / (ny * nz))
            for i in range(ny) for j in range(nz)]


def torsion(name):
    """St-Venant constant of a solid rectangle (series to three terms is plenty here)."""
    b, h, _, _ = SECTIONS[name]
    a, c = max(b, h), min(b, h)
    return a * c**3 * (1.0 / 3.0 - 0.21 * c / a * (1.0 - c**4 / (12.0 * a**4)))


def frame(nx, ny, nz, gravity, push_ratio):
    """Nodes floor by floor (floor 0 clamped), columns and beams in both
    directions; every floor node carries `gravity` downwards and an equal
    share of the push along x."""
    nodes, bars, base = ph.space_frame(nx, ny, nz, BAY, STOREY)
    columns = len(base)
    # First-storey sway: plastic hinges at both ends of every column, the
    # plastic moment reduced by the gravity axial force of the base storey.
    b, h, _, _ = SECTIONS["column"]
    n_ratio = nz * gravity / (FY * b * h)
    mp = FY * b * h**2 / 4 * (1.0 - n_ratio**2)
    push = push_ratio * 2.0 * columns * mp / STOREY
    floor_nodes = range(len(base) + 1, len(nodes) + 1)
    loads = [(n, push / len(floor_nodes), -gravity) for n in floor_nodes]
    return nodes, bars, base, loads


def run_vantelorix(nodes, bars, base, loads, substeps, tol_rel):
    import vantelorix as vx
    t0 = time.perf_counter()
    m = vx.Model("spatiale")
    mat = m.add_material(E=E, nu=NU)
    law = [vx.fiber_law_ec3_bilinear(E, FY)]
    fib, sec = {}, {}
    for name, (b, h, _, _) in SECTIONS.items():
        fib[name] = [(y, z, a, 0) for y, z, a in fibers(name)]
        sec[name] = m.add_section(sx=b * h, ix=torsion(name), iy=b * h**3 / 12, iz=h * b**3 / 12)
    ids = [m.add_node(*xyz) for xyz in nodes]
    for a, c, s in bars:
        bar = m.add_bar(ids[a - 1], ids[c - 1], sec[s], mat)
        m.add_fiber_bar(bar, fib[s], law, 5)
    for n in base:
        m.support(ids[n - 1], "dx dy dz rx ry rz")
    lc = m.load_case("P")
    for n, fx, fz in loads:
        lc.nodal_force(ids[n - 1], fx=fx, fz=fz)
    t1 = time.perf_counter()
    r = m.solve_material_nl(substeps=substeps, tol_rel=tol_rel, max_iterations=60)
    t2 = time.perf_counter()
    peak = max(max(abs(r.node_disp(n, d)) for d in ("dx", "dy", "dz")) for n in ids)
    # One symbolic analysis per solve: every later tangent is refactored on it.
    return {"build": t1 - t0, "analysis": t2 - t1, "iterations": r.iterations, "symbolic": 1, "peak": peak}


def run_opensees(nodes, bars, base, loads, substeps, tol_rel, system):
    import openseespy.opensees as ops
    t0 = time.perf_counter()
    ph.opensees_nodes(ops, nodes, base)
    ops.uniaxialMaterial("ElasticPP", 1, E, FY / E)
    for tag, name in enumerate(SECTIONS, 1):
        ops.section("Fiber", tag, "-GJ", G * torsion(name))
        for y, z, a in fibers(name):
            ops.fiber(y, z, a, 1)
        ops.beamIntegration("Lobatto", tag, tag, 5)
    ops.geomTransf("Linear", 1, 0.0, 1.0, 0.0)  # columns: square, any local z across the bar
    ops.geomTransf("Linear", 2, 0.0, 0.0, 1.0)  # beams: local z vertical
    for b, (a, c, s) in enumerate(bars, 1):
        tag = 1 if s == "column" else 2
        ops.element("forceBeamColumn", b, a, c, tag, tag, "-iter", 100, 1e-12)
    return ph.opensees_push(ops, len(nodes), loads, substeps, tol_rel, system, 60, t0)


def run_engine(engine, args):
    structure = frame(args.nx, args.ny, args.nz, args.gravity, args.push_ratio)
    if engine == "vantelorix":
        out = run_vantelorix(*structure, args.substeps, args.tol_rel)
    else:
        out = run_opensees(*structure, args.substeps, args.tol_rel, engine.split(":", 1)[1])
    out["free_dofs"] = 6 * (len(structure[0]) - len(structure[2]))
    out["bars"] = len(structure[1])
    print(json.dumps({"engine": engine, **out}))


def spawn(python, engine, args):
    options = ph.option_args(args, ("nx", "ny", "nz", "substeps", "gravity", "push_ratio", "tol_rel"))
    return ph.spawn(os.path.abspath(__file__), python, engine, options)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nx", type=int, default=10)
    ap.add_argument("--ny", type=int, default=10)
    ap.add_argument("--nz", type=int, default=6)
    ap.add_argument("--substeps", type=int, default=10)
    ap.add_argument("--gravity", type=float, default=4.0e5)
    ap.add_argument("--push-ratio", type=float, default=0.8)
    ap.add_argument("--tol-rel", type=float, default=1e-10)
    ph.add_push_options(ap, reps=1)
    args = ap.parse_args()
    if args.engine:
        run_engine(args.engine, args)
        return

    def heading(ours):
        return (f"material-NL space frame: {args.nx} x {args.ny} bays, {args.nz} storeys, {ours['bars']} fibre bars, "
                f"{ours['free_dofs']} free DOFs, {args.substeps} substeps, push {args.push_ratio:g} x storey mechanism, "
                f"tol_rel {args.tol_rel:g}")

    def differ(r, ours):
        print(f"    largest displacements differ by {abs(r['peak'] - ours['peak']) / ours['peak']:.2e} "
              f"(relative; target 1e-6)")

    ph.push_comparison(args, spawn, heading, 9, differ)


if __name__ == "__main__":
    main()
