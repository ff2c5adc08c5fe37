"""Moment-curvature of a reinforced-concrete section of 2008 fibres (0.4 x
0.6 m, 40 x 50 concrete fibres, 8 bars) under a constant axial force:
`fiber_m_kappa` over 1000 curvatures in one call against OpenSeesPy's fibre
section (Concrete01 with the plateau held to the crushing strain = the EC2
parabola-rectangle up to that strain, Steel01 with b = 0 = the bilinear law)
driven by a zeroLengthSection under displacement control, 1000 steps in one
analyze call.  Then `fiber_interaction` over 360 directions on the same
section (target: under 2 s).

`--section ipe` runs an IPE 300 of 110 fibres (each flange 20 x 2, the web
30; EC3 bilinear S355, web along local z) instead, and `--axial` sets the
axial force (N, tension positive; default -1.5e6 on the RC section, 0 on
the IPE); the target is at least OpenSeesPy's speed at every axial force.

vantelorix runs under this interpreter, OpenSeesPy under bench/.venv (made by
`make bench` from bench/requirements.txt).  Not a test: the figures depend on
the machine."""
import argparse
import math
import os
import time

import peer_harness as ph

B, H, NY, NZ = 0.4, 0.6, 40, 50
FC, EPS_C2, EPS_CU2 = 30e6, 0.002, 0.0035
ES, FY = 2.0e11, 5.0e8
N_AXIAL = -1.5e6
KAPPA_MAX = 0.012  # 1/m about the strong axis: the top fibre stays below the crushing strain
BARS = [(y, z, 3.14e-4) for y in (-0.15, 0.15) for z in (-0.25, -0.0833, 0.0833, 0.25)]


IPE_E, IPE_FY = 2.1e11, 3.55e8
IPE_KAPPA_MAX = 0.1  # 1/m about the strong axis: well into the plastic range


def concrete_fibres():
    return [(-B / 2 + B * (i + 0.5) / NY, -H / 2 + H * (j + 0.5) / NZ, B * H / (NY * NZ))
            for i in range(NY) for j in range(NZ)]


def ipe_fibres():
    h, b, tw, tf = 0.3, 0.15, 0.0071, 0.0107
    f = [(-b / 2 + b * (i + 0.5) / 20, s * (h / 2 - tf * (j + 0.5) / 2), b * tf / 40)
         for s in (-1, 1) for i in range(20) for j in range(2)]
    hw = h - 2 * tf
    return f + [(0.0, -hw / 2 + hw * (k + 0.5) / 30, hw * tw / 30) for k in range(30)]


def case(section):
    """(fibres with law index, laws builder, curvature range) of a section."""
    if section == "ipe":
        return [(y, z, a, 0) for y, z, a in ipe_fibres()], IPE_KAPPA_MAX
    return [(y, z, a, 0) for y, z, a in concrete_fibres()] + [(y, z, a, 1) for y, z, a in BARS], KAPPA_MAX


def run_vantelorix(points, section, axial):
    import vantelorix as vx
    fibres, kmax = case(section)
    if section == "ipe":
        laws = [vx.fiber_law_ec3_bilinear(IPE_E, IPE_FY)]
    else:
        laws = [vx.fiber_law_ec2_parabola_rectangle(FC, FC), vx.fiber_law_ec3_bilinear(ES, FY)]
    curv = [(kmax * k / points, 0.0) for k in range(1, points + 1)]  # theta_y: bending about local y
    t0 = time.perf_counter()
    rows = vx.fiber_m_kappa(fibres, laws, axial, curv)
    t_mk = time.perf_counter() - t0
    out = {"m_kappa": t_mk, "moments": [r[5] for r in rows]}
    if section == "rc":
        alphas = [2 * math.pi * k / 360 for k in range(360)]
        t0 = time.perf_counter()
        pts = vx.fiber_interaction(fibres, laws, axial, alphas)
        out["interaction"] = time.perf_counter() - t0
        out["mz_max"] = max(abs(p[4]) for p in pts)
    return out


def run_opensees(points, section, axial):
    import openseespy.opensees as ops
    fibres, kmax = case(section)
    ops.wipe()
    ops.model("basic", "-ndm", 3, "-ndf", 6)
    if section == "ipe":
        ops.uniaxialMaterial("Steel01", 1, IPE_FY, IPE_E, 0.0)
    else:
        ops.uniaxialMaterial("Concrete01", 1, -FC, -EPS_C2, -FC, -EPS_CU2)
        ops.uniaxialMaterial("Steel01", 2, FY, ES, 0.0)
    ops.section("Fiber", 1, "-GJ", 1e12)
    for y, z, a, law in fibres:
        ops.fiber(y, z, a, law + 1)
    ops.node(1, 0.0, 0.0, 0.0)
    ops.node(2, 0.0, 0.0, 0.0)
    ops.fix(1, 1, 1, 1, 1, 1, 1)
    ops.fix(2, 0, 1, 1, 1, 0, 1)
    ops.element("zeroLengthSection", 1, 1, 2, 1)
    ops.timeSeries("Constant", 1)
    ops.pattern("Plain", 1, 1)
    ops.load(2, axial, 0.0, 0.0, 0.0, 0.0, 0.0)
    ops.system("BandGeneral")
    ops.numberer("Plain")
    ops.constraints("Plain")
    ops.test("NormUnbalance", 1e-6, 50)
    ops.algorithm("Newton")
    ops.integrator("LoadControl", 1.0)
    ops.analysis("Static")
    ops.analyze(1)
    ops.loadConst("-time", 0.0)
    ops.timeSeries("Linear", 2)
    ops.pattern("Plain", 2, 2)
    ops.load(2, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0)
    ops.integrator("DisplacementControl", 2, 5, kmax / points)
    ops.analysis("Static")
    moments = []
    t0 = time.perf_counter()
    ok = ops.analyze(points)
    t = time.perf_counter() - t0
    ops.reactions()
    moments.append(-ops.nodeReaction(1, 5))
    return {"m_kappa": t, "ok": ok, "last_moment": moments[-1]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--points", type=int, default=1000)
    ap.add_argument("--section", choices=("rc", "ipe"), default="rc")
    ap.add_argument("--axial", type=float, default=None)
    ph.add_push_options(ap, reps=3)
    args = ap.parse_args()
    axial = args.axial if args.axial is not None else (N_AXIAL if args.section == "rc" else 0.0)
    if args.engine:
        import json
        run = run_vantelorix if args.engine == "vantelorix" else run_opensees
        print(json.dumps(run(args.points, args.section, axial)))
        return
    opts = ["--points", str(args.points), "--section", args.section, f"--axial={axial!r}"]
    ours = ph.best([ph.spawn(os.path.abspath(__file__), os.sys.executable, "vantelorix", opts)
                    for _ in range(args.reps)], "m_kappa")
    theirs = ph.best([ph.spawn(os.path.abspath(__file__), args.peer_python, "opensees", opts)
                      for _ in range(args.reps)], "m_kappa")
    fibres = len(case(args.section)[0])
    print(f"moment-curvature, {args.section} section of {fibres} fibres, {args.points} points, N = {axial:g} N")
    if ours:
        print(f"  vantelorix fiber_m_kappa  {ours['m_kappa'] * 1e3:8.1f} ms "
              f"({ours['m_kappa'] / args.points * 1e6:.1f} us a point), last moment {ours['moments'][-1]:.6e} N m")
        if "interaction" in ours:
            print(f"  vantelorix fiber_interaction, 360 directions {ours['interaction']:.3f} s (target 2 s), "
                  f"largest Mz {ours['mz_max']:.6e} N m")
    if theirs:
        print(f"  OpenSeesPy zeroLengthSection {theirs['m_kappa'] * 1e3:8.1f} ms "
              f"({theirs['m_kappa'] / args.points * 1e6:.1f} us a point; analyze returned {theirs['ok']}), "
              f"last moment {theirs['last_moment']:.6e} N m")
    if ours and theirs:
        print(f"  ratio OpenSeesPy / vantelorix {theirs['m_kappa'] / ours['m_kappa']:.2f} (target >= 1); last moments "
              f"differ by {abs(abs(ours['moments'][-1]) - abs(theirs['last_moment'])) / abs(theirs['last_moment']):.2e}")


if __name__ == "__main__":
    main()
