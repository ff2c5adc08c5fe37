"""Timing of reading results back, on the grillage deck of
solve_grillage_bench.py at about 10,000 and 100,000 free DOFs: five study
sections on every bar (the six internal forces and the six displacements at
xi = 0, 0.25, 0.5, 0.75, 1), every entry of a typed node envelope and every
entry of a typed effort envelope.  Each reader finds its node or bar by id,
so the time per entry must not grow with the model: the two sizes are
printed side by side with the ratio of their times per entry.  Not a test:
the figures depend on the machine."""
import argparse
import os
import sys
import time

import vantelorix as vx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from solve_grillage_bench import build  # noqa: E402

COMPS = ("N", "Ty", "Tz", "Mx", "My", "Mz")
DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
XIS = (0.0, 0.25, 0.5, 0.75, 1.0)


def timed(fn):
    t0 = time.perf_counter()
    n = fn()
    return time.perf_counter() - t0, n


def read_all(girders, lines, cases):
    m, nodes = build(girders, lines, cases)
    r = m.solve()
    n_bars = (lines - 1) * girders + lines * (girders - 1)
    bars = range(1, n_bars + 1)

    def sections():
        for b in bars:
            for xi in XIS:
                for c in COMPS:
                    r.bar_force_at(b, c, xi, cases - 1)
                for d in DOFS:
                    r.bar_disp_at(b, d, xi, cases - 1)
        return len(bars) * len(XIS)

    terms = [("case", k + 1, 1.0, 1.35) for k in range(cases)]
    node_env = r.eval_node_envelope(vx.Envelope(1, "comb", terms, "depla:dz"))
    effort_env = r.eval_effort_envelope(vx.Envelope(2, "comb", terms, "effort:My"))

    def node_entries():
        ids = node_env.node_ids()
        for n in ids:
            node_env.at(n)
        return len(ids)

    def effort_entries():
        ids = effort_env.bar_ids()
        for b in ids:
            effort_env.at(b)
        return len(ids)

    dofs = 3 * len(nodes) - girders * len(range(0, lines, 10))
    return dofs, {"study sections": timed(sections), "node envelope entries": timed(node_entries),
                  "effort envelope entries": timed(effort_entries)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cases", type=int, default=4)
    args = ap.parse_args()
    small = read_all(20, 170, args.cases)
    large = read_all(40, 880, args.cases)
    print(f"reading results back: {small[0]} and {large[0]} free DOFs, {args.cases} cases")
    for what in small[1]:
        (ts, ns), (tl, nl) = small[1][what], large[1][what]
        print(f"  {what:24s} {ns:7d} in {ts:7.3f} s   {nl:7d} in {tl:7.3f} s   "
              f"time per entry large/small {(tl / nl) / (ts / ns):5.2f} (linear: 1)")


if __name__ == "__main__":
    main()
