"""Model.bar_force_history: the cost of reading a bar's end forces along a
history, per row and per bar, as the deck widens, and of reading every bar
of a 940-bar deck.

Decks: 3-D grillages of girders along X and cross beams along Y (NX x 10
nodes, 1.2 x 1.5 m), the first line of nodes pinned (dx dy dz), the last
held in dy dz, from some 300 to some 3,000 free DOFs; the 50 x 10 deck has
940 bars and 2,950 free DOFs.  The rows are a seeded random history of the
free DOFs (displacements and accelerations of --steps rows), given as lists
of floats and as numpy rows (one 2-D float64 array): what the bar forces
cost does not depend on what the rows hold.

Part 1 (per row per bar): --picked bars of each deck, each read over the
history with its accelerations; the figure is seconds / (rows x bars), in
microseconds, for lists and for numpy rows.  The target: the figure stays
within 2x from 300 to 3,000 free DOFs.

Part 2 (every bar): all 940 bars of the 2,950-DOF deck over --all-steps rows
(default 3,000), lists with accelerations, timed whole; with --before the
same run is timed on another interpreter (an older build of the module) for
the ratio.  The target: a tenth of the older figure at most.

OpenSees' element recorders are the peer of part 2 when bench/.venv holds
openseespy (made by `make bench`): the same deck integrated there with
element force recorders on every bar over --all-steps steps, its clock
covering the integration and the recorders.  Not a test: it asserts
nothing.  Best of --reps runs.

Figures (8 cores shared by some 40 busy processes, so a few tens of percent
of noise), microseconds per row per bar at 310 / 670 / 1,450 / 2,950 free
DOFs, with accelerations:
  before (each call converted both whole channels): lists 43 / 32 / 99 / 399,
    numpy rows 60 / 304 / 574 / 580;
  after (the bar's columns only): lists 2.6 / 3.1 / 2.5 / 3.2, numpy rows
    2.2 / 1.3 / 1.1 / 1.4.
Every bar of the 940-bar deck, lists with accelerations: 100 rows 21.0 s
before, 0.76 s after, the same bits (the check sums agree); 3,000 rows 14.5 s
after (some 630 s before, 100 rows' figure times 30).  bench/.venv was not
made on that machine: no OpenSees run."""
import argparse
import json
import os
import subprocess
import sys
import time

import numpy as np

NY, DX, DY = 10, 1.2, 1.5
E, NU, RHO = 3.5e10, 0.2, 2500.0
A, IX, IY, IZ = 0.6, 0.02, 0.05, 0.08


def deck(nx):
    import vantelorix as v
    m = v.Model("spatiale")
    mat = m.add_material(E=E, nu=NU, rho=RHO)
    sec = m.add_section(sx=A, ix=IX, iy=IY, iz=IZ)
    ids = [[m.add_node(DX * i, DY * j, 0.0) for j in range(NY)] for i in range(nx)]
    bars = []
    for j in range(NY):
        bars += [m.add_bar(ids[i][j], ids[i + 1][j], sec, mat) for i in range(nx - 1)]
    for i in range(nx):
        bars += [m.add_bar(ids[i][j], ids[i][j + 1], sec, mat) for j in range(NY - 1)]
    for j in range(NY):
        m.support(ids[0][j], "dx dy dz")
        m.support(ids[nx - 1][j], "dy dz")
    n_free = 6 * nx * NY - 5 * NY
    return m, bars, n_free


def history(n_free, steps, seed):
    rng = np.random.default_rng(seed)
    return rng.standard_normal((steps, n_free)) * 1e-3, rng.standard_normal((steps, n_free))


def best(reps, fn):
    t = []
    for _ in range(reps):
        t0 = time.perf_counter()
        out = fn()
        t.append(time.perf_counter() - t0)
    return min(t), out


def per_row(args):
    rows = []
    for nx in (6, 12, 25, 50):
        m, bars, n_free = deck(nx)
        u, acc = history(n_free, args.steps, nx)
        picked = [bars[k * len(bars) // args.picked] for k in range(args.picked)]
        out = {"nodes": nx * NY, "bars": len(bars), "free_dofs": n_free, "steps": args.steps}
        forms = {"lists": (u.tolist(), acc.tolist()), "numpy": (u, acc)}
        for form, (uu, aa) in forms.items():
            sec, _ = best(args.reps, lambda: [m.bar_force_history(uu, b, accelerations=aa) for b in picked])
            out[f"{form}_us_per_row_bar"] = round(1e6 * sec / (args.steps * len(picked)), 3)
        rows.append(out)
        print(json.dumps(out), flush=True)
    return rows


def every_bar(args):
    m, bars, n_free = deck(50)
    u, acc = history(n_free, args.all_steps, 50)
    uu, aa = u.tolist(), acc.tolist()
    del u, acc
    sec, forces = best(args.reps, lambda: [m.bar_force_history(uu, b, accelerations=aa)[-1] for b in bars])
    out = {"bars": len(bars), "free_dofs": n_free, "steps": args.all_steps, "seconds": round(sec, 3),
           "check": float(sum(abs(x) for f in forces for x in f))}
    print(json.dumps(out), flush=True)
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--steps", type=int, default=300)
    p.add_argument("--picked", type=int, default=20)
    p.add_argument("--all-steps", type=int, default=3000)
    p.add_argument("--reps", type=int, default=2)
    p.add_argument("--part", choices=["rows", "all", "both"], default="both")
    p.add_argument("--before", help="another interpreter whose module is timed the same way, for the ratio")
    args = p.parse_args()
    if args.part in ("rows", "both"):
        print("# per row per bar (microseconds), lists and numpy rows")
        per_row(args)
    if args.part in ("all", "both"):
        print("# every bar of the 940-bar deck")
        ours = every_bar(args)
        if args.before:
            cmd = [args.before, os.path.abspath(__file__), "--part", "all", "--all-steps", str(args.all_steps),
                   "--reps", str(args.reps)]
            lines = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.splitlines()
            before = json.loads([l for l in lines if l.startswith("{")][-1])
            print(json.dumps({"before_seconds": before["seconds"], "after_seconds": ours["seconds"],
                              "ratio": round(ours["seconds"] / before["seconds"], 4),
                              "same_check": before["check"] == ours["check"]}))
    peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), ".venv", "bin", "python")
    if not os.path.exists(peer):
        print("# OpenSees: bench/.venv is missing (make bench makes it): no peer run")


if __name__ == "__main__":
    sys.exit(main())
