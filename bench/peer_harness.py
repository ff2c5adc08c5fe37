"""What the peer benchmarks share: each engine runs in a child process of the
calling script (`--engine NAME` plus the script's own options) and prints one
JSON line; the parent keeps the best of several runs and prints the figures.
OpenSeesPy static pushes under load control are driven the same way by every
benchmark that compares against it."""
import argparse
import json
import os
import subprocess
import sys
import time

OPENSEES_SYSTEMS = ("UmfPack", "SparseSYM")


def spawn(script, python, engine, options, timeout=None):
    """Runs `script` under `python` for one engine; the JSON line it printed
    last, or None (reported) when it failed or ran out of time."""
    cmd = [python, script, "--engine", engine, *options]
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        print(f"  {engine}: no result within {timeout} s")
        return None
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if done.returncode != 0 or not lines:
        print(f"  {engine}: failed\n{done.stderr.strip()[-2000:]}")
        return None
    return json.loads(lines[-1])


def best(runs, key):
    """The run with the smallest `key` among those that gave a result."""
    runs = [r for r in runs if r]
    return min(runs, key=lambda r: r[key]) if runs else None


def option_args(args, names):
    """`--name value` pairs of the parsed options `names` (underscores as dashes)."""
    out = []
    for k in names:
        out += [f"--{k.replace('_', '-')}", str(getattr(args, k))]
    return out


def add_push_options(ap, reps):
    """The options every load-control push comparison reads besides its own:
    the runs per engine, the peer interpreter and the hidden child switch."""
    ap.add_argument("--reps", type=int, default=reps, help="best of this many runs per engine")
    ap.add_argument("--peer-python", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".venv", "bin",
                                                          "python"))
    ap.add_argument("--engine", help=argparse.SUPPRESS)


def push_comparison(args, spawn, heading, peak_digits, after_each=None):
    """The parent side of a load-control push comparison: the best of
    `args.reps` runs of vantelorix (`spawn(python, engine, args)`; exits when
    none gave a result), the line `heading(ours)` and its figures, then each
    OpenSeesPy system under `args.peer_python` against it; `after_each(r,
    ours)` runs after each OpenSeesPy line."""
    def best_of(python, engine):
        return best((spawn(python, engine, args) for _ in range(args.reps)), "analysis")

    ours = best_of(sys.executable, "vantelorix")
    if ours is None:
        sys.exit(1)
    print(heading(ours))
    show("vantelorix", ours, peak_digits)
    if not os.path.exists(args.peer_python):
        sys.exit(f"no peer interpreter at {args.peer_python}: run `make bench` or pass --peer-python")
    compare_opensees(lambda engine: best_of(args.peer_python, engine), ours, peak_digits,
                     after_each and (lambda r: after_each(r, ours)))


def opensees_nodes(ops, nodes, base, pinned=False):
    """A fresh 3-D, 6-DOF OpenSees model with `nodes` (tags from 1); the
    `base` nodes clamped, or held in translation only when `pinned`."""
    ops.wipe()
    ops.model("basic", "-ndm", 3, "-ndf", 6)
    for n, (x, y, z) in enumerate(nodes, 1):
        ops.node(n, x, y, z)
    for n in base:
        ops.fix(n, 1, 1, 1, 0 if pinned else 1, 0 if pinned else 1, 0 if pinned else 1)


def opensees_push(ops, node_count, loads, substeps, tol_rel, system, max_iterations, t0):
    """Applies nodal (fx, fz) loads in `substeps` load-control steps with full
    Newton on the model already built in `ops`; build and analysis times
    (from `t0`), iterations and the largest displacement."""
    ops.timeSeries("Linear", 1)
    ops.pattern("Plain", 1, 1)
    for n, fx, fz in loads:
        ops.load(n, fx, 0.0, fz, 0.0, 0.0, 0.0)
    scale = max(max(abs(fx), abs(fz)) for _, fx, fz in loads)
    return opensees_newton(ops, node_count, (1, 2, 3), scale, substeps, tol_rel, system, max_iterations, t0)


def opensees_newton(ops, node_count, dofs, scale, substeps, tol_rel, system, max_iterations, t0):
    """Full Newton in `substeps` load-control steps on the loads already in
    `ops`, with `system`; build and analysis times (from `t0`), iterations and
    the largest displacement over `dofs` of every node."""
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system(system)
    # Largest unbalanced force (max-norm) against tol_rel times the largest load.
    ops.test("NormUnbalance", tol_rel * scale, max_iterations, 0, 0)
    ops.algorithm("Newton")
    ops.integrator("LoadControl", 1.0 / substeps)
    ops.analysis("Static")
    t1 = time.perf_counter()
    iterations = 0
    for _ in range(substeps):
        if ops.analyze(1) != 0:
            raise RuntimeError(f"OpenSees analysis failed with system {system}")
        iterations += ops.testIter()
    t2 = time.perf_counter()
    peak = max(max(abs(ops.nodeDisp(n, d)) for d in dofs) for n in range(1, node_count + 1))
    ops.wipe()
    return {"build": t1 - t0, "analysis": t2 - t1, "iterations": iterations, "symbolic": None, "peak": peak,
            "system": system}


def show(label, r, peak_digits):
    """One line of build/analysis figures of a load-control run."""
    sym = f"{r['symbolic']}" if r["symbolic"] is not None else "-"
    print(f"  {label:22s} build {r['build']:7.3f} s   analysis {r['analysis']:8.3f} s   iterations {r['iterations']:3d}"
          f"   symbolic {sym:>2s}   largest displacement {r['peak']:.{peak_digits}e} m")


def compare_opensees(best_of, ours, peak_digits, after_each=None):
    """Runs OpenSeesPy with each sparse system (`best_of(engine)`), prints
    each and the ratios of the fastest to `ours`."""
    fastest = None
    for system in OPENSEES_SYSTEMS:
        r = best_of(f"opensees:{system}")
        if r:
            show(f"OpenSeesPy {system}", r, peak_digits)
            if after_each:
                after_each(r)
            if fastest is None or r["analysis"] < fastest["analysis"]:
                fastest = r
    if fastest:
        print(f"  OpenSeesPy fastest ({fastest['system']}): analysis ratio {fastest['analysis'] / ours['analysis']:.1f} x, "
              f"build + analysis ratio {(fastest['build'] + fastest['analysis']) / (ours['build'] + ours['analysis']):.1f} x"
              f" (target 3)")


def space_frame(nx, ny, nz, bay, storey):
    """Nodes floor by floor (1-based ids, floor 0 first), a column under every
    upper-floor node and beams along x and y; the floor-0 nodes as the base."""
    nodes = [(i * bay, j * bay, k * storey) for k in range(nz + 1) for j in range(ny + 1) for i in range(nx + 1)]
    node = lambda i, j, k: 1 + i + (nx + 1) * (j + (ny + 1) * k)
    bars = []
    for k in range(1, nz + 1):
        for j in range(ny + 1):
            for i in range(nx + 1):
                bars.append((node(i, j, k - 1), node(i, j, k), "column"))
                if i < nx:
                    bars.append((node(i, j, k), node(i + 1, j, k), "beam"))
                if j < ny:
                    bars.append((node(i, j, k), node(i, j + 1, k), "beam"))
    base = [node(i, j, 0) for j in range(ny + 1) for i in range(nx + 1)]
    return nodes, bars, base
