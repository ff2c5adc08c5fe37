"""Co-rotational nonlinear statics of one 3-D frame of over 20,000 free DOFs
under nodal loads large enough to need several Newton iterations per
substep, solved by vantelorix (Model.solve_nonlinear) and by OpenSeesPy
(elastic beam-columns, Corotational transformation, full Newton, the same
substeps, the same relative tolerance on the largest unbalanced force, each
of its sparse systems, the fastest compared).  Two frames: `building`, a
multi-storey space frame swaying under gravity and wind loads (a 3-D mesh:
the sparse factorisations dominate), and `deck`, a continuous grid of
girders and cross beams pinned every 25 m and sagging under vertical loads
(a long, narrow mesh: element work and iteration counts dominate), and
`cantilever`, a 20-bar steel cantilever (E 2.1e11, A 0.01, I 1e-4, 10 m)
under a tip force of PL^2/EI = 2 in 10 steps (a slender member: Newton's
first step of every load step stretches it), spatial or with `--plane` a
plane model (OpenSees: ndm 2, ndf 3).  OpenSeesPy runs each of its
systems for the size, banded and sparse (BandGeneral, BandSPD, UmfPack,
SparseSYM, Mumps where the build has it), the fastest compared.  Both engines get the same
absolute bound on the largest unbalanced force, tol_rel times the largest
load (vantelorix through tol_abs).  Prints
the model-building and analysis times apart, the iteration counts, the
number of symbolic factorisations and each engine's largest displacement.

Each engine runs in its own process: vantelorix under this interpreter,
OpenSeesPy under the bench environment (bench/.venv, made by `make bench`
from bench/requirements.txt).  Not a test: the figures depend on the machine."""
import argparse
import json
import os
import time

import peer_harness as ph

E, NU = 3.0e10, 0.2
# name: (area, torsion constant, inertia about local y, inertia about local z)
SECTIONS = {"column": (0.36, 0.0183, 0.0108, 0.0108), "beam": (0.32, 0.0117, 0.0171, 0.0043),
            "cross": (0.16, 0.004, 0.0033, 0.0013)}
STEEL_E, STEEL_NU = 2.1e11, 0.3
STEEL = {"beam": (0.01, 2e-4, 1e-4, 1e-4)}
BAY, STOREY = 5.0, 3.5


def frame(nx, ny, nz, gravity, lateral):
    """Nodes floor by floor (floor 0 clamped), columns and beams in both
    directions; every floor node carries a gravity load and a lateral load
    along x."""
    nodes, bars, base = ph.space_frame(nx, ny, nz, BAY, STOREY)
    loads = [(n, lateral, -gravity) for n in range(len(base) + 1, len(nodes) + 1)]
    return nodes, bars, base, loads


def deck(girders, lines, load):
    """A continuous deck of `girders` longitudinal girders (3 m apart) tied
    by cross beams every 2.5 m, pinned on every tenth cross line and the last
    (25 m spans whose girders also carry tension as they sag): every other
    node carries a vertical load."""
    nodes = [(i * 2.5, j * 3.0, 0.0) for i in range(lines) for j in range(girders)]
    node = lambda i, j: 1 + j + girders * i
    bars = []
    for i in range(lines):
        for j in range(girders):
            if i + 1 < lines:
                bars.append((node(i, j), node(i + 1, j), "beam"))
            if j + 1 < girders:
                bars.append((node(i, j), node(i, j + 1), "cross"))
    ends = [node(i, j) for i in range(lines) if i % 10 == 0 or i == lines - 1 for j in range(girders)]
    loads = [(n, 0.0, -load) for n in range(1, len(nodes) + 1) if n not in set(ends)]
    return nodes, bars, ends, loads


def cantilever(n, alpha, length=10.0):
    """`n` steel bars along x from a clamp, a tip force along z of alpha EI / L^2."""
    nodes = [(length * i / n, 0.0, 0.0) for i in range(n + 1)]
    bars = [(i, i + 1, "beam") for i in range(1, n + 1)]
    return nodes, bars, [1], [(n + 1, 0.0, alpha * STEEL_E * STEEL["beam"][2] / length ** 2)]


PINS = "dx dy dz"


def material(shape):
    return (STEEL_E, STEEL_NU, STEEL) if shape == "cantilever" else (E, NU, SECTIONS)


def run_vantelorix(nodes, bars, base, loads, substeps, tol_rel, pinned, shape, plane=False):
    import vantelorix as vx
    e, nu, sections = material(shape)
    scale = max(max(abs(fx), abs(fz)) for _, fx, fz in loads)
    t0 = time.perf_counter()
    m = vx.Model("plane" if plane else "spatiale")
    mat = m.add_material(E=e, nu=nu)
    sec = {name: m.add_section(sx=a, ix=j, iy=iy, iz=iz) for name, (a, j, iy, iz) in sections.items()}
    ids = [m.add_node(*xyz) for xyz in nodes]
    for a, b, s in bars:
        m.add_bar(ids[a - 1], ids[b - 1], sec[s], mat)
    for n in base:
        m.support(ids[n - 1], PINS if pinned else "dx dy dz rx ry rz")
    lc = m.load_case("P")
    for n, fx, fz in loads:
        # A plane model bends in x-y: the vertical load acts along y.
        lc.nodal_force(ids[n - 1], **({"fx": fx, "fy": fz} if plane else {"fx": fx, "fz": fz}))
    t1 = time.perf_counter()
    r = m.solve_nonlinear(substeps=substeps, tol_rel=1e-300, tol_abs=tol_rel * scale, max_iterations=50)
    t2 = time.perf_counter()
    peak = max(max(abs(r.node_disp(n, d)) for d in ("dx", "dy", "dz")) for n in ids)
    # Each substep starts with one residual; the rest are accepted steps.
    # One symbolic analysis per run: later tangents are refactored on it.
    return {"build": t1 - t0, "analysis": t2 - t1, "iterations": r.iterations, "symbolic": 1, "peak": peak}


def run_opensees(nodes, bars, base, loads, substeps, tol_rel, pinned, system, shape):
    import openseespy.opensees as ops
    e, nu, sections = material(shape)
    g = e / (2.0 * (1.0 + nu))
    t0 = time.perf_counter()
    ph.opensees_nodes(ops, nodes, base, pinned)
    ops.geomTransf("Corotational", 1, 1.0, 0.0, 0.0)  # columns: local z in the x-z plane
    ops.geomTransf("Corotational", 2, 0.0, 0.0, 1.0)  # beams: local z vertical
    for b, (a, c, s) in enumerate(bars, 1):
        area, j, iy, iz = sections[s]
        ops.element("elasticBeamColumn", b, a, c, area, e, g, j, iy, iz, 1 if s == "column" else 2)
    return ph.opensees_push(ops, len(nodes), loads, substeps, tol_rel, system, 50, t0)


def run_opensees_plane(nodes, bars, base, loads, substeps, tol_rel, system):
    """The plane cantilever in a 2-D, 3-DOF OpenSees model (bending in x-y)."""
    import openseespy.opensees as ops
    e, _, sections = material("cantilever")
    t0 = time.perf_counter()
    ops.wipe()
    ops.model("basic", "-ndm", 2, "-ndf", 3)
    for n, (x, y, _) in enumerate(nodes, 1):
        ops.node(n, x, y)
    for n in base:
        ops.fix(n, 1, 1, 1)
    ops.geomTransf("Corotational", 1)
    for b, (a, c, s) in enumerate(bars, 1):
        area, _, _, iz = sections[s]
        ops.element("elasticBeamColumn", b, a, c, area, e, iz, 1)
    ops.timeSeries("Linear", 1)
    ops.pattern("Plain", 1, 1)
    for n, fx, fz in loads:
        ops.load(n, fx, fz, 0.0)
    scale = max(max(abs(fx), abs(fz)) for _, fx, fz in loads)
    return ph.opensees_newton(ops, len(nodes), (1, 2), scale, substeps, tol_rel, system, 50, t0)


def structure_of(args):
    if args.shape == "cantilever":
        return cantilever(args.bars, args.alpha)
    if args.shape == "deck":
        return deck(args.girders, args.lines, args.deck_load)
    return frame(args.nx, args.ny, args.nz, args.gravity, args.lateral)


def run_engine(engine, args):
    structure = structure_of(args)
    pinned = args.shape == "deck"
    plane = args.shape == "cantilever" and args.plane
    if engine == "vantelorix":
        out = run_vantelorix(*structure, args.substeps, args.tol_rel, pinned, args.shape, plane)
    elif plane:
        out = run_opensees_plane(*structure, args.substeps, args.tol_rel, engine.split(":", 1)[1])
    else:
        out = run_opensees(*structure, args.substeps, args.tol_rel, pinned, engine.split(":", 1)[1], args.shape)
    out["free_dofs"] = (3 if plane else 6) * (len(structure[0]) - len(structure[2]))
    out["bars"] = len(structure[1])
    print(json.dumps({"engine": engine, **out}))


def spawn(python, engine, args):
    options = ph.option_args(args, ("shape", "nx", "ny", "nz", "girders", "lines", "deck_load", "bars", "alpha",
                                    "substeps", "gravity", "lateral", "tol_rel"))
    if args.plane:
        options.append("--plane")
    return ph.spawn(os.path.abspath(__file__), python, engine, options)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nx", type=int, default=12)
    ap.add_argument("--ny", type=int, default=12)
    ap.add_argument("--nz", type=int, default=20)
    ap.add_argument("--shape", choices=("building", "deck", "cantilever"), default="building")
    ap.add_argument("--bars", type=int, default=20)
    ap.add_argument("--alpha", type=float, default=2.0)
    ap.add_argument("--girders", type=int, default=20)
    ap.add_argument("--lines", type=int, default=190)
    ap.add_argument("--deck-load", type=float, default=2.0e5)
    ap.add_argument("--substeps", type=int, default=2)
    ap.add_argument("--gravity", type=float, default=2.0e6)
    ap.add_argument("--lateral", type=float, default=1.0e5)
    ap.add_argument("--tol-rel", type=float, default=1e-8)
    ap.add_argument("--plane", action="store_true", help="the cantilever in a plane model")
    ph.add_push_options(ap, reps=2)
    args = ap.parse_args()
    # Every system OpenSees offers for the size: banded ones for small
    # models, sparse ones for large (a system the build lacks is reported).
    ph.OPENSEES_SYSTEMS = (("BandGeneral", "BandSPD", "UmfPack", "SparseSYM", "Mumps") if args.shape == "cantilever"
                           else ("UmfPack", "SparseSYM", "Mumps"))
    if args.engine:
        run_engine(args.engine, args)
        return

    def heading(ours):
        what = {"deck": f"deck: {args.girders} girders x {args.lines} cross lines",
                "cantilever": f"{'plane' if args.plane else 'spatial'} steel cantilever: PL^2/EI = {args.alpha:g}",
                "building": f"space frame: {args.nx} x {args.ny} bays, {args.nz} storeys"}[args.shape]
        return (f"co-rotational {what}, {ours['bars']} bars, {ours['free_dofs']} free DOFs, {args.substeps} substeps, "
                f"tol_rel {args.tol_rel:g}")

    ph.push_comparison(args, spawn, heading, 6)


if __name__ == "__main__":
    main()
