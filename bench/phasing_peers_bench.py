"""The load increments of the phasing benchmark in OpenSeesPy, timed alongside
bench/phasing_bench: the same grillage deck (10 girders x 341 cross lines,
bearings every tenth line), the same increments (a uniform load on one girder
bar of the last span plus a point load at its far node), each one
`analyze(1)` of a static linear analysis that factors once.  Ours is the mean
time of a `charg` on the whole deck with an unchanged active set, printed by
phasing_bench; the peer figure printed here is its counterpart.  Not a test.

Run with the interpreter that has openseespy (make bench installs it in
bench/.venv)."""
import argparse
import json
import os
import subprocess
import sys
import time

E, NU = 35.0e9, 0.2
G = E / (2 * (1 + NU))
SECTIONS = {1: (0.9, 0.05, 0.35, 0.02), 2: (0.4, 0.01, 0.08, 0.01)}  # area, J, I vertical, I lateral


def deck(girders, lines):
    """Nodes, bars (n1, n2, section) and bearing nodes, numbered as phasing_bench numbers them."""
    node = lambda i, j: i * girders + j + 1
    nodes = [(i * 2.5 + 0.2 * j, j * 3.0, 0.0) for i in range(lines) for j in range(girders)]
    bars, girder_bars_of_span = [], {}
    spans = (lines - 1) // 10
    for i in range(lines):
        for j in range(girders):
            if i + 1 < lines:
                bars.append((node(i, j), node(i + 1, j), 1))
                girder_bars_of_span.setdefault(min(i // 10, spans - 1), []).append(len(bars))
            if j + 1 < girders:
                bars.append((node(i, j), node(i, j + 1), 2))
    bearings = {node(i, j) for i in range(0, lines, 10) for j in range(girders)}
    return nodes, bars, bearings, girder_bars_of_span[spans - 1]


def increments(bars, girder_bars, count):
    out = []
    for k in range(count):
        b = girder_bars[k * 7 % len(girder_bars)]
        out.append((b, -9.0e3, bars[b - 1][1], -150.0e3))
    return out


def run_opensees(girders, lines, count):
    import openseespy.opensees as ops
    nodes, bars, bearings, girder_bars = deck(girders, lines)
    ops.wipe()
    ops.model("basic", "-ndm", 3, "-ndf", 6)
    for n, (x, y, z) in enumerate(nodes, 1):
        ops.node(n, x, y, z)
    # In-plane DOFs carry no load on a flat deck loaded normal to its plane:
    # three restraints remove the in-plane rigid motion (as in peers_bench).
    in_plane = {1: (1, 1), girders: (1, 0)}
    for n in sorted(bearings | set(in_plane)):
        dx, dy = in_plane.get(n, (0, 0))
        held = 1 if n == 1 else 0
        ops.fix(n, dx, dy, 1 if n in bearings else 0, held, held, 0)
    ops.geomTransf("Linear", 1, 0.0, 0.0, 1.0)
    for b, (a, c, s) in enumerate(bars, 1):
        area, j, iv, il = SECTIONS[s]
        ops.element("elasticBeamColumn", b, a, c, area, E, G, j, iv, il, 1)
    ops.constraints("Plain")
    ops.numberer("RCM")
    ops.system("UmfPack")
    ops.algorithm("Linear", "-factorOnce")
    ops.integrator("LoadControl", 1.0)
    ops.analysis("Static")
    times = []
    for k, (bar, w, n, f) in enumerate(increments(bars, girder_bars, count), 1):
        ops.timeSeries("Constant", k)
        ops.pattern("Plain", k, k)
        ops.eleLoad("-ele", bar, "-type", "-beamUniform", 0.0, w)
        ops.load(n, 0.0, 0.0, f, 0.0, 0.0, 0.0)
        t = time.perf_counter()
        if ops.analyze(1) != 0:
            raise RuntimeError("OpenSees analysis failed")
        times.append(time.perf_counter() - t)
    ops.wipe()
    # The first analyze factors; the others reuse the factor.
    return {"engine": "opensees", "first_s": times[0], "mean_s": sum(times[1:]) / (len(times) - 1)}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--girders", type=int, default=10)
    ap.add_argument("--lines", type=int, default=341)
    ap.add_argument("--increments", type=int, default=40)
    ap.add_argument("--program", default=os.path.join(here, "..", "build", "bench", "phasing_bench"))
    ap.add_argument("--peer-python", default=os.path.join(here, ".venv", "bin", "python"))
    ap.add_argument("--engine", default=None, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.engine == "opensees":
        print(json.dumps(run_opensees(args.girders, args.lines, args.increments)))
        return
    ours = json.loads(subprocess.run([args.program, "--girders", str(args.girders), "--lines", str(args.lines),
                                      "--json"], capture_output=True, text=True, check=True).stdout)
    peer = subprocess.run([args.peer_python, os.path.abspath(__file__), "--engine", "opensees", "--girders",
                           str(args.girders), "--lines", str(args.lines), "--increments", str(args.increments)],
                          capture_output=True, text=True)
    print(f"deck: {ours['free_dofs']} free DOFs (ours)")
    print(f"vantelorix charg on the whole deck (unchanged set): {ours['charg_full_set_s'] * 1e3:.3f} ms "
          f"(floor {ours['floor_s'] * 1e3:.3f} ms)")
    if peer.returncode != 0:
        print("OpenSeesPy failed:", peer.stderr.strip()[-400:])
        return
    p = json.loads(peer.stdout.strip().splitlines()[-1])
    print(f"OpenSeesPy analyze(1), factor once: {p['mean_s'] * 1e3:.3f} ms per increment "
          f"(first, with the factorization: {p['first_s'] * 1e3:.1f} ms)")
    print(f"speed-up: {p['mean_s'] / ours['charg_full_set_s']:.1f}x")


if __name__ == "__main__":
    main()
