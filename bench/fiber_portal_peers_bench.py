"""A plane steel portal of IPE 300 fibre bars (each flange 20 x 2 fibres, the
web 30; EC3 bilinear S355, E 210 GPa; columns 4 m clamped at their feet,
beam 6 m) pushed sideways at the beam's level to a share of its sway
mechanism load 4 Mp / h: `Model.solve_material_nl` with five Gauss-Lobatto
stations a bar against OpenSeesPy forceBeamColumn elements (Lobatto, 5
points, Steel01 with b = 0, linear transformation) on the same fibres.
Prints the sway and the base moments of both and the time of each solve.

vantelorix runs under this interpreter, OpenSeesPy under bench/.venv.  Not a
test: the figures depend on the machine; the sway at 0.9 is stored in
tests/python/test_material_nl.py as the peer's reference."""
import argparse
import json
import os
import time

import peer_harness as ph

E, NU, FY = 2.1e11, 0.3, 3.55e8
H_COL, SPAN = 4.0, 6.0


def ipe300():
    h, b, tw, tf = 0.3, 0.15, 0.0071, 0.0107
    f = [(s * (h / 2 - tf * (j + 0.5) / 2), -b / 2 + b * (i + 0.5) / 20, b * tf / 40)
         for s in (-1, 1) for i in range(20) for j in range(2)]
    hw = h - 2 * tf
    return f + [(-hw / 2 + hw * (k + 0.5) / 30, 0.0, hw * tw / 30) for k in range(30)]


def mechanism_load():
    mp = FY * sum(abs(y) * a for y, _, a in ipe300())
    return 4 * mp / H_COL, mp


def run_vantelorix(ratio, substeps):
    import vantelorix as vx
    fibres = [(y, z, a, 0) for y, z, a in ipe300()]
    m = vx.Model("plane")
    mat = m.add_material(E=E, nu=NU)
    area = sum(a for *_, a in ipe300())
    sec = m.add_section(sx=area, ix=2e-7, iy=sum(z * z * a for _, z, a in ipe300()),
                        iz=sum(y * y * a for y, _, a in ipe300()))
    n = [m.add_node(0, 0, 0), m.add_node(0, H_COL, 0), m.add_node(SPAN, H_COL, 0), m.add_node(SPAN, 0, 0)]
    law = [vx.fiber_law_ec3_bilinear(E, FY)]
    for a, b in ((n[0], n[1]), (n[1], n[2]), (n[3], n[2])):
        m.add_fiber_bar(m.add_bar(a, b, sec, mat), fibres, law, 5)
    m.support(n[0], "dx dy rz")
    m.support(n[3], "dx dy rz")
    h, _ = mechanism_load()
    m.load_case("push").nodal_force(n[1], fx=ratio * h)
    t0 = time.perf_counter()
    r = m.solve_material_nl(substeps=substeps)
    t = time.perf_counter() - t0
    return {"time": t, "sway": r.node_disp(n[1], "dx"), "iterations": r.iterations,
            "base_moments": [r.reaction(n[0], "rz"), r.reaction(n[3], "rz")]}


def run_opensees(ratio, substeps):
    import openseespy.opensees as ops
    ops.wipe()
    ops.model("basic", "-ndm", 2, "-ndf", 3)
    for tag, (x, y) in enumerate(((0, 0), (0, H_COL), (SPAN, H_COL), (SPAN, 0)), 1):
        ops.node(tag, x, y)
    ops.fix(1, 1, 1, 1)
    ops.fix(4, 1, 1, 1)
    ops.uniaxialMaterial("Steel01", 1, FY, E, 0.0)
    ops.section("Fiber", 1)
    for y, _, a in ipe300():
        ops.fiber(y, 0.0, a, 1)
    ops.geomTransf("Linear", 1)
    ops.beamIntegration("Lobatto", 1, 1, 5)
    for tag, (a, b) in enumerate(((1, 2), (2, 3), (4, 3)), 1):
        ops.element("forceBeamColumn", tag, a, b, 1, 1)
    h, _ = mechanism_load()
    ops.timeSeries("Linear", 1)
    ops.pattern("Plain", 1, 1)
    ops.load(2, ratio * h, 0.0, 0.0)
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system("BandGeneral")
    ops.test("NormUnbalance", 1e-6 * h, 100, 0)
    ops.algorithm("Newton")
    ops.integrator("LoadControl", 1.0 / substeps)
    ops.analysis("Static")
    t0 = time.perf_counter()
    ok = 0
    for _ in range(substeps):
        ok = ops.analyze(1)
        if ok != 0:
            break
    t = time.perf_counter() - t0
    ops.reactions()
    return {"time": t, "ok": ok, "sway": ops.nodeDisp(2, 1), "base_moments": [ops.nodeReaction(1, 3),
                                                                            ops.nodeReaction(4, 3)]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ratio", type=float, default=0.9)
    ap.add_argument("--substeps", type=int, default=10)
    ph.add_push_options(ap, reps=3)
    args = ap.parse_args()
    if args.engine:
        run = run_vantelorix if args.engine == "vantelorix" else run_opensees
        print(json.dumps(run(args.ratio, args.substeps)))
        return
    opts = [f"--ratio={args.ratio!r}", "--substeps", str(args.substeps)]
    ours = ph.best([ph.spawn(os.path.abspath(__file__), os.sys.executable, "vantelorix", opts)
                    for _ in range(args.reps)], "time")
    theirs = ph.best([ph.spawn(os.path.abspath(__file__), args.peer_python, "opensees", opts)
                      for _ in range(args.reps)], "time")
    h, mp = mechanism_load()
    print(f"IPE 300 portal, push {args.ratio:g} x 4 Mp / h = {args.ratio * h:.6e} N, {args.substeps} substeps")
    for name, r in (("vantelorix", ours), ("OpenSeesPy", theirs)):
        if r:
            print(f"  {name:11s} {r['time'] * 1e3:8.1f} ms  sway {r['sway']:.9e} m  base moments "
                  f"{r['base_moments'][0]:.6e}, {r['base_moments'][1]:.6e} N m")
    if ours and theirs:
        print(f"  sways differ by {abs(ours['sway'] - theirs['sway']) / abs(theirs['sway']):.2e}")


if __name__ == "__main__":
    main()
