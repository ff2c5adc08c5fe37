"""Times the direct Newmark/HHT integration against OpenSeesPy: runs
time_history_bench (a 3-D grillage deck of about 10,000 free DOFs, 10,000
steps of a harmonic vertical load, Newmark average and HHT alpha = -0.1, one
factorisation each), then OpenSeesPy on the same deck under the bench
environment (bench/.venv, made by `make bench`; skipped when absent): the same
consistent mass, scheme, dt and Rayleigh damping, `Linear` with -factorOnce
(OpenSees' HHT parameter is 1 + alpha).  Also times Model.time_history from
Python on the same deck over --py-steps steps (its lists hold steps x n_free
Python floats per channel: 10^8 entries need some 13 GB, so the default is
1,000 steps).  Prints times, the loaded node's final displacement and peak
memory.  Not a test: it asserts nothing; target: at least 3x faster than
OpenSeesPy."""
import argparse
import json
import math
import os
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run_opensees(path, scheme, steps, info, system):
    import openseespy.opensees as ops
    with open(path) as f:
        d = json.load(f)
    e, nu, rho = d["E"], d["nu"], d["rho"]
    g = e / (2 * (1 + nu))
    ops.wipe()
    ops.model("basic", "-ndm", 3, "-ndf", 6)
    xyz = {}
    for n, x, y, z in d["nodes"]:
        ops.node(n, x, y, z)
        xyz[n] = (x, y, z)
    for n, bx, by, bz in d["supports"]:
        ops.fix(n, bx, by, bz, 0, 0, 0)
    ops.geomTransf("Linear", 1, 0.0, 0.0, 1.0)  # horizontal bars: local z vertical, as the engine's axes
    for b, a, c in d["bars"]:
        ops.element("elasticBeamColumn", b, a, c, d["A"], e, g, d["J"], d["Iy"], d["Iz"], 1,
                    "-mass", rho * d["A"], "-cMass")
    dt, w, amp = info["dt"], info["omega"], info["amplitude"]
    ops.timeSeries("Trig", 1, 0.0, 1e9, 2 * math.pi / w, "-factor", amp)
    ops.pattern("Plain", 1, 1)
    ops.load(info["node"], 0.0, 0.0, 1.0, 0.0, 0.0, 0.0)
    ops.rayleigh(info["alpha_r"], info["beta_r"], 0.0, 0.0)
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system(system)
    ops.algorithm("Linear", "-factorOnce")
    if scheme == "average":
        ops.integrator("Newmark", 0.5, 0.25)
    else:
        ops.integrator("HHT", 0.9)
    ops.analysis("Transient")
    t0 = time.perf_counter()
    ok = ops.analyze(steps, dt)
    seconds = time.perf_counter() - t0
    final = ops.nodeDisp(info["node"], 3)
    ops.wipe()
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    return {"seconds": seconds, "final_dz": final, "ok": ok, "peak_mb": peak}


def run_python(path, info, steps):
    import vantelorix as vx
    with open(path) as f:
        d = json.load(f)
    m = vx.Model()
    mat = m.add_material(d["E"], nu=d["nu"], rho=d["rho"])
    s = m.add_section(sx=d["A"], ix=d["J"], iy=d["Iy"], iz=d["Iz"])
    for n, x, y, z in d["nodes"]:
        m.add_node(x, y, z)
    for _, a, c in d["bars"]:
        m.add_bar(a, c, s, mat)
    for n, bx, by, bz in d["supports"]:
        m.support(n, " ".join(w for w, on in zip(("dx", "dy", "dz"), (bx, by, bz)) if on))
    force = m.harmonic_force(info["node"], 2, info["amplitude"], info["omega"], info["dt"], steps)
    t0 = time.perf_counter()
    u, v, a, energy = m.time_history(info["dt"], force, rayleigh=(info["alpha_r"], info["beta_r"]))
    seconds = time.perf_counter() - t0
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    eq = next(k for k, x in enumerate(force[1]) if x != 0.0)
    return {"seconds": seconds, "final_dz": u[-1][eq], "peak_mb": peak, "entries": len(u) * len(u[0])}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program", nargs="?", default=os.path.join(HERE, "..", "build", "bench", "time_history_bench"))
    ap.add_argument("--peer-python", default=os.path.join(HERE, ".venv", "bin", "python"))
    ap.add_argument("--steps", type=int, default=10000)
    ap.add_argument("--py-steps", type=int, default=1000)
    ap.add_argument("--opensees", nargs=4)
    ap.add_argument("--python", nargs=3)
    args = ap.parse_args()
    if args.opensees:
        path, scheme, steps, info = args.opensees
        for system in ("UmfPack", "SparseSYM", "BandGeneral"):
            try:
                r = run_opensees(path, scheme, int(steps), json.loads(info), system)
                r["system"] = system
                print(json.dumps(r))
                return
            except Exception:  # a system this OpenSees build lacks: try the next
                continue
        raise SystemExit("no OpenSees system worked")
    if args.python:
        path, info, steps = args.python
        print(json.dumps(run_python(path, json.loads(info), int(steps))))
        return
    env = {**os.environ, "VLX_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
    with tempfile.TemporaryDirectory() as tmp:
        done = subprocess.run([args.program, tmp, str(args.steps)], check=True, capture_output=True, text=True,
                              env=env)
        ours = [json.loads(l) for l in done.stdout.splitlines() if l.startswith("{")]
        deck = os.path.join(tmp, "deck.json")
        for r in ours:
            line = (f"{r['scheme']:10s} n = {r['free_dofs']} steps = {r['steps']}   time_integrate "
                    f"{r['seconds']:8.2f} s  final dz {r['final_dz']:.9e}  peak {r['peak_mb']:.0f} MB")
            print(line, flush=True)
            if os.path.exists(args.peer_python):
                o = subprocess.run([args.peer_python, os.path.abspath(__file__), "--opensees", deck,
                                    r["scheme"].split("(")[0], str(r["steps"]), json.dumps(r)],
                                   capture_output=True, text=True, env=env)
                lines = [l for l in o.stdout.splitlines() if l.startswith("{")]
                if o.returncode == 0 and lines:
                    p = json.loads(lines[-1])
                    print(f"           OpenSeesPy ({p['system']}, Linear -factorOnce) {p['seconds']:8.2f} s  "
                          f"final dz {p['final_dz']:.9e}  peak {p['peak_mb']:.0f} MB  speed-up "
                          f"{p['seconds'] / r['seconds']:.2f}x (target >= 3)", flush=True)
                else:
                    print("           OpenSeesPy failed:", (o.stderr or o.stdout).strip().splitlines()[-1:])
        info = ours[0]
        o = subprocess.run([sys.executable, os.path.abspath(__file__), "--python", deck, json.dumps(info),
                            str(args.py_steps)], capture_output=True, text=True, env=env)
        lines = [l for l in o.stdout.splitlines() if l.startswith("{")]
        if o.returncode == 0 and lines:
            p = json.loads(lines[-1])
            print(f"Model.time_history from Python, {args.py_steps} steps ({p['entries']} entries per channel): "
                  f"{p['seconds']:.2f} s, final dz {p['final_dz']:.9e}, peak {p['peak_mb']:.0f} MB")
        else:
            print("Model.time_history failed:", (o.stderr or o.stdout).strip().splitlines()[-1:])


if __name__ == "__main__":
    main()
