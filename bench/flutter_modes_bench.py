"""Timing of flutter_speed against the number of modes, on one worker: the
chain deck of the flutter tests (heave and twist free at every inner node)
with 22, 26, 28 and 30 modes, and twin decks side by side, whose modes come
in pairs of equal frequency so that two branches share every root.  The
target: 30 modes within a few times 22 modes (the work per probe grows as
modes^4: a p-k iteration per mode on the 2n x 2n system), the critical speed
steady as modes are added, twin decks no slower than one deck of as many
modes.  Not a test: it prints figures."""
import os
import sys
import time

os.environ.setdefault("VLX_NUM_THREADS", "1")

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import vantelorix as v  # noqa: E402
from test_flutter import B, I_MU, MU, SPAN, ZETA, chain  # noqa: E402


def twin(n_bars, gap=50.0):
    """Two copies of the chain deck, `gap` apart across the wind."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3)
    i_b = 1.2 / n_bars ** 2
    box = m.add_section(sx=0.8, ix=0.5, iy=i_b, iz=i_b)
    lb = SPAN / n_bars
    masses = []
    for y in (0.0, gap):
        nodes = [m.add_node(lb * i, y, 30.0) for i in range(n_bars + 1)]
        for a, b in zip(nodes, nodes[1:]):
            m.add_bar(a, b, box, steel)
        for end in (nodes[0], nodes[-1]):
            m.support(end, "dx dy dz rx ry rz")
        for inner in nodes[1:-1]:
            m.support(inner, "dx dy ry rz")
        masses += [(n, [0.0, 0.0, MU * lb, I_MU * lb, 0.0, 0.0]) for n in nodes[1:-1]]
    return m, m.modal_analysis(masses)


def timed(m, modes):
    wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))
    t0 = time.perf_counter()
    r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 300.0, 20))
    return time.perf_counter() - t0, r


def main():
    print(f"flutter_speed, {os.environ['VLX_NUM_THREADS']} worker(s)")
    times = {}
    for label, build, n_bars in [("chain", chain, 12), ("chain", chain, 14), ("chain", chain, 15),
                                 ("chain", chain, 16), ("twin decks", twin, 6), ("twin decks", twin, 8)]:
        m, modes = build(n_bars)
        t, r = timed(m, modes)
        times[(label, modes.n_modes())] = t
        print(f"  {label:10s} {modes.n_modes():3d} modes: {t:7.3f} s   u_cr = {r.u_cr:.6f} m/s, "
              f"{r.freq:.5f} Hz", flush=True)
    ratio = times[("chain", 30)] / times[("chain", 22)]
    print(f"  chain, 30 modes against 22: x{ratio:.2f} (modes^4 would give x{(30 / 22) ** 4:.2f})")


if __name__ == "__main__":
    main()
