"""Direct Newmark/HHT integration against OpenSeesPy, both timed from Python on
the same 3-D grillage deck (the deck of time_history_bench: about 10,000 free
DOFs, girders along X, cross beams along Y, end lines pinned, piers every 40 m
holding dz): a harmonic vertical load at one node, consistent mass, Rayleigh
damping, Newmark average acceleration and HHT alpha = -0.1 (OpenSees' HHT
parameter is 1 + alpha), one factorisation each, --steps steps.

Each engine runs in a child process of its own (vantelorix under this
interpreter, OpenSeesPy under the bench environment, bench/.venv, made by
`make bench`), its module imported before the clock starts; the clock covers
the integration and, for ours, the Python lists it returns; best of --reps
runs per engine.  OpenSeesPy runs with BandSPD, UmfPack and SparseSYM
(`Linear -factorOnce`: the matrix of a linear transient never changes) and
its fastest system whose answers agree is compared.

Every value is compared: the loaded DOF at every step and every free DOF at
the last step, each relative to our largest of the same set.  The two mass
matrices are not the same, so neither are the answers: our section is given
ipol = J, so that the torsional mass is rho J in both, but our consistent mass
also carries the rotary inertia of the bending rotations (rho Iy, rho Iz as a
linear pair along the bar), which OpenSees' elasticBeamColumn -cMass leaves
out; on this deck (bars of 1.2 and 1.5 m, I/A of 0.08 and 0.13 m^2) that
moves the loaded DOF by about 1e-3 of its largest value over 300 steps and
3e-3 over 1,000, and the whole state at the last step by 6e-3 and 2e-2 (with
a hundredfold smaller I, 300 steps: 7e-5 and 2e-4); the difference grows with
the history as the two sets of frequencies drift apart.  A system whose
answers differ by more than 5e-2 is reported as wrong and left out.

What each computes: Model.time_history returns the displacements, velocities
and accelerations of every free DOF at every step and the energy balance, as
Python lists (--steps x free DOFs floats per channel, so the default is 1,000
steps: 10,000 steps would hold some 3 x 10^8 floats); OpenSeesPy keeps only
the current state, and records the loaded DOF at every step through a Node
recorder (its file written inside the clock).  time_history_bench times our
engine alone in C++ over 10,000 steps.  Not a test: it asserts nothing;
target: at least 3x faster than OpenSeesPy's fastest system."""
import argparse
import json
import math
import os
import sys
import tempfile
import time

import peer_harness as ph

NX, NY, DX, DY = 167, 10, 1.2, 1.5
E, NU, RHO = 3.5e10, 0.2, 2500.0
A, IX, IY, IZ = 0.6, 0.02, 0.05, 0.08
DT, OMEGA, AMP = 0.002, 2.0 * math.pi * 3.0, -1e5
ALPHA_R, BETA_R = 0.2, 1e-4
SCHEMES = {"average": None, "hht": -0.1}
# The rotary inertia ours carries and OpenSees' does not (see above).
AGREEMENT = 5e-2


def node_id(i, j):
    return 1 + i + NX * j


def deck():
    """Nodes (id, x, y, z) in id order, bars (id, n1, n2), supports {node: (dx, dy, dz) blocked}, loaded node."""
    nodes = [(node_id(i, j), DX * i, DY * j, 0.0) for j in range(NY) for i in range(NX)]
    bars = [(node_id(i, j), node_id(i + 1, j)) for j in range(NY) for i in range(NX - 1)]
    bars += [(node_id(i, j), node_id(i, j + 1)) for i in range(NX) for j in range(NY - 1)]
    supports = {}
    for j in range(NY):
        for i in range(0, NX, 33):
            end = i == 0 or i + 33 >= NX
            supports[node_id(i, j)] = (end, end, True)
    return nodes, [(b, n1, n2) for b, (n1, n2) in enumerate(bars, 1)], supports, node_id(NX // 2, NY // 2)


def free_dofs(nodes, supports):
    """(node, component) of each free DOF in the engine's order: node order, then component."""
    return [(n, c) for n, *_ in nodes for c in range(6) if not (c < 3 and supports.get(n, (0, 0, 0))[c])]


def run_vantelorix(scheme, steps):
    import vantelorix as vx
    nodes, bars, supports, loaded = deck()
    m = vx.Model()
    mat = m.add_material(E, nu=NU, rho=RHO)
    s = m.add_section(sx=A, ix=IX, iy=IY, iz=IZ, ipol=IX)  # torsional mass rho J, as OpenSees' -cMass
    for _, x, y, z in nodes:
        m.add_node(x, y, z)
    for _, a, c in bars:
        m.add_bar(a, c, s, mat)
    for n, held in supports.items():
        m.support(n, " ".join(w for w, on in zip(("dx", "dy", "dz"), held) if on))
    force = m.harmonic_force(loaded, 2, AMP, OMEGA, DT, steps)
    alpha = SCHEMES[scheme]
    t0 = time.perf_counter()
    if alpha is None:
        u, v, a, energy = m.time_history(DT, force, rayleigh=(ALPHA_R, BETA_R))
    else:
        u, v, a, energy = m.time_history(DT, force, rayleigh=(ALPHA_R, BETA_R), scheme="hht", alpha=alpha)
    seconds = time.perf_counter() - t0
    eq = free_dofs(nodes, supports).index((loaded, 2))
    return {"seconds": seconds, "history": [row[eq] for row in u], "final": list(u[-1])}


def run_opensees(scheme, steps, system):
    import openseespy.opensees as ops
    nodes, bars, supports, loaded = deck()
    g = E / (2 * (1 + NU))
    ops.wipe()
    ops.model("basic", "-ndm", 3, "-ndf", 6)
    for n, x, y, z in nodes:
        ops.node(n, x, y, z)
    for n, held in supports.items():
        ops.fix(n, *(1 if h else 0 for h in held), 0, 0, 0)
    ops.geomTransf("Linear", 1, 0.0, 0.0, 1.0)  # horizontal bars: local z vertical, as the engine's axes
    for b, a, c in bars:
        ops.element("elasticBeamColumn", b, a, c, A, E, g, IX, IY, IZ, 1, "-mass", RHO * A, "-cMass")
    ops.timeSeries("Trig", 1, 0.0, 1e9, 2 * math.pi / OMEGA, "-factor", AMP)
    ops.pattern("Plain", 1, 1)
    ops.load(loaded, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0)
    ops.rayleigh(ALPHA_R, BETA_R, 0.0, 0.0)
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system(system)
    ops.algorithm("Linear", "-factorOnce")
    alpha = SCHEMES[scheme]
    if alpha is None:
        ops.integrator("Newmark", 0.5, 0.25)
    else:
        ops.integrator("HHT", 1.0 + alpha)
    ops.analysis("Transient")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "loaded.txt")
        ops.recorder("Node", "-file", path, "-node", loaded, "-dof", 3, "disp")
        t0 = time.perf_counter()
        ok = ops.analyze(steps, DT)
        ops.remove("recorders")  # flushes the file
        seconds = time.perf_counter() - t0
        if ok != 0:
            raise RuntimeError(f"OpenSees analysis failed with system {system}")
        with open(path) as f:
            history = [0.0] + [float(line) for line in f if line.strip()]
    final = [ops.nodeDisp(n, c + 1) for n, c in free_dofs(nodes, supports)]
    ops.wipe()
    return {"seconds": seconds, "history": history, "final": final, "system": system}


def run_engine(engine, args):
    if engine == "vantelorix":
        import vantelorix  # noqa: F401
        r = run_vantelorix(args.scheme, args.steps)
    else:
        import openseespy.opensees  # noqa: F401
        r = run_opensees(args.scheme, args.steps, engine.split(":", 1)[1])
    with open(args.out, "w") as fh:
        json.dump({"history": r.pop("history"), "final": r.pop("final")}, fh)
    print(json.dumps(r))


def relative_difference(ours, theirs):
    """Largest |difference| relative to our largest |value|; NaN when the lengths differ or a NaN appears."""
    if len(ours) != len(theirs):
        return math.nan
    worst = 0.0
    for x, y in zip(ours, theirs):
        d = abs(x - y)
        if not d <= worst:
            worst = d
    return worst / max(abs(x) for x in ours)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--steps", type=int, default=1000)
    ap.add_argument("--reps", type=int, default=3, help="best of this many runs of every engine")
    ap.add_argument("--timeout", type=float, default=1800.0)
    ap.add_argument("--peer-python", default=os.path.join(here, ".venv", "bin", "python"))
    ap.add_argument("--engine", help=argparse.SUPPRESS)
    ap.add_argument("--scheme", default="average", help=argparse.SUPPRESS)
    ap.add_argument("--out", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.engine:
        run_engine(args.engine, args)
        return
    if not os.path.exists(args.peer_python):
        sys.exit(f"no peer interpreter at {args.peer_python}: run `make bench` or pass --peer-python")
    env_one = {"VLX_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
    os.environ.update(env_one)
    n_free = len(free_dofs(*[deck()[k] for k in (0, 2)]))
    with tempfile.TemporaryDirectory() as tmp:
        def best(python, engine, scheme):
            runs = []
            for rep in range(args.reps):
                out = os.path.join(tmp, f"{engine.replace(':', '_')}_{scheme}_{rep}.json")
                r = ph.spawn(os.path.abspath(__file__), python, engine,
                             ["--scheme", scheme, "--steps", str(args.steps), "--out", out], args.timeout)
                if r is None:
                    break
                with open(out) as fh:
                    r.update(json.load(fh))
                runs.append(r)
            return min(runs, key=lambda r: r["seconds"]) if runs else None

        print(f"grillage deck, {n_free} free DOFs, {args.steps} steps of dt = {DT} s, harmonic vertical load, "
              f"Rayleigh damping, one worker; times from Python, best of {args.reps}")
        for scheme in SCHEMES:
            ours = best(sys.executable, "vantelorix", scheme)
            if ours is None:
                sys.exit(1)
            print(f"  {scheme:8s} vantelorix Model.time_history {ours['seconds']:8.3f} s", flush=True)
            fastest = None
            for system in ("BandSPD", "UmfPack", "SparseSYM"):
                r = best(args.peer_python, f"opensees:{system}", scheme)
                if r is None:
                    continue
                dh = relative_difference(ours["history"], r["history"])
                df = relative_difference(ours["final"], r["final"])
                right = dh <= AGREEMENT and df <= AGREEMENT
                print(f"           OpenSeesPy {system:9s} {r['seconds']:8.3f} s   loaded DOF over {len(ours['history'])} "
                      f"steps {dh:.1e}, {n_free} DOFs at the last step {df:.1e}" +
                      (f"   ratio {r['seconds'] / ours['seconds']:.2f} x" if right else "   WRONG: left out"),
                      flush=True)
                if right and (fastest is None or r["seconds"] < fastest["seconds"]):
                    fastest = r
            if fastest:
                print(f"           fastest agreeing OpenSeesPy ({fastest['system']}): "
                      f"{fastest['seconds'] / ours['seconds']:.2f} x (target >= 3)", flush=True)


if __name__ == "__main__":
    main()
