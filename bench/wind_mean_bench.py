"""Timing of the mean-wind load case on a viaduct whose piers are founded on
the ground under a power law (the pressure follows the profile up every pier
bar, the foot bars meeting the profile's branch point at z = 0): building the
case, solving it and reading the internal forces at five points along every
pier bar, against the same model carrying, on every pier bar, the linear load
between its end pressures (what the case was before it followed the profile),
written by hand.  With --cm the section has a moment coefficient: the case
then carries every bar's torque as a load along it, where the hand-written
case puts the consistent end moments of the old case on the bars' nodes, and
the torque is read along the deck bars too.  The two runs alternate; medians and their ratio are
printed.  Not a test: numbers depend on the machine."""
import argparse
import os
import statistics
import time

os.environ.setdefault("VLX_NUM_THREADS", "1")

import vantelorix as vx  # noqa: E402

B, CD, CL = 4.0, 1.3, 0.0


def viaduct(n_spans, pier_bars, height=40.0, span=50.0, deck_bars=10):
    m = vx.Model()
    concrete = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    column = m.add_section(sx=6.0, ix=8.0, iy=4.0, iz=4.0)
    deck = m.add_section(sx=7.0, ix=9.0, iy=5.0, iz=60.0)
    piers, tops, decks, ends = [], [], [], {}
    for p in range(n_spans + 1):
        x = span * p
        nodes = [m.add_node(x, 0.0, height * i / pier_bars) for i in range(pier_bars + 1)]
        for a, b in zip(nodes, nodes[1:]):
            piers.append(m.add_bar(a, b, column, concrete))
            ends[piers[-1]] = (a, b)
        m.support(nodes[0], "dx dy dz rx ry rz")
        tops.append(nodes[-1])
    for p, (a, b) in enumerate(zip(tops, tops[1:])):
        inner = [m.add_node(span * p + span * i / deck_bars, 0.0, height) for i in range(1, deck_bars)]
        chain = [a] + inner + [b]
        for n1, n2 in zip(chain, chain[1:]):
            decks.append(m.add_bar(n1, n2, deck, concrete))
            ends[decks[-1]] = (n1, n2)
    return m, piers, decks, ends


def field(cm):
    return vx.WindField(vx.wind_profile_power(30.0, 10.0, 0.16), (0.0, 1.0, 0.0),
                        default_aero=vx.aero_section_constant(B, CD, CL, cm))


def run(n_spans, pier_bars, linear, cm):
    m, piers, decks, ends = viaduct(n_spans, pier_bars)
    f = field(cm)
    t0 = time.perf_counter()
    if linear:
        # The load the case made before: linear between the pressures at the ends of each pier bar; the deck,
        # at one height, takes the uniform load either way.
        lc = m.load_case("linear")
        q_deck = f.velocity_pressure(40.0)
        for bar in decks:
            lc.bar_linear(bar, wy1=CD * q_deck * B, wy2=CD * q_deck * B)
            if cm:
                # A deck bar along +X, the wind along +Y: its torque about +X, half at each node.
                t = cm * q_deck * B * B * 5.0 / 2
                lc.nodal_force(ends[bar][0], mx=t)
                lc.nodal_force(ends[bar][1], mx=t)
        height = 40.0 / pier_bars
        for k, bar in enumerate(piers):
            z1, z2 = height * (k % pier_bars), height * (k % pier_bars + 1)
            q1, q2 = f.velocity_pressure(z1), f.velocity_pressure(z2)
            lc.bar_linear(bar, wy1=CD * q1 * B, wy2=CD * q2 * B)
            if cm:
                m1, m2 = cm * q1 * B * B, cm * q2 * B * B
                lc.nodal_force(ends[bar][0], mz=height * (m1 / 3 + m2 / 6))
                lc.nodal_force(ends[bar][1], mz=height * (m1 / 6 + m2 / 3))
    else:
        m.wind_loadcase(f)
    t1 = time.perf_counter()
    r = m.solve()
    t2 = time.perf_counter()
    total = 0.0
    for bar in piers:
        for xi in (0.0, 0.25, 0.5, 0.75, 1.0):
            total += r.bar_force_at(bar, "Mz", xi) + r.bar_force_at(bar, "My", xi)
    if cm:
        for bar in decks:
            for xi in (0.0, 0.25, 0.5, 0.75, 1.0):
                total += r.bar_force_at(bar, "Mx", xi)
    t3 = time.perf_counter()
    return t1 - t0, t2 - t1, t3 - t2


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--spans", type=int, default=40)
    ap.add_argument("--pier-bars", type=int, default=8)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--cm", type=float, default=0.0, help="moment coefficient of the section (0: none)")
    args = ap.parse_args()
    n_piers = args.spans + 1
    print(f"viaduct: {args.spans} spans, {n_piers} piers of {args.pier_bars} bars founded at z = 0, one worker"
          + (f", cm = {args.cm}" if args.cm else ""))
    runs = {False: [], True: []}
    for _ in range(args.repeat):
        for linear in (True, False):
            runs[linear].append(run(args.spans, args.pier_bars, linear, args.cm))
    read = f"{n_piers * args.pier_bars} pier bars" + (f" + {args.spans * 10} deck bars" if args.cm else "")
    names = ("build the case", "solve", f"read 5 points x {read}")
    for k, name in enumerate(names):
        old = statistics.median(r[k] for r in runs[True])
        new = statistics.median(r[k] for r in runs[False])
        print(f"  {name:32s} linear {old * 1e3:9.2f} ms   profile {new * 1e3:9.2f} ms   ratio {new / old:6.2f}")


if __name__ == "__main__":
    main()
