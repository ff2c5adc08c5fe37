"""Times the ULS check of a reinforced-concrete pier section: a 1.2 x 0.8 m
rectangle in 48 x 32 fibres (1,536) with 28 bars on its perimeter.  One
capacity search, then 200 actions each checked by `utilization` and then
`verdict`: on one section (the capacity searched once per action), and with
the verdict asked of a second, identical section object (searched twice).
Then 1,000 checks on rays all round the domain (from near the squash load
to near the bars' tension, moments of every size and direction): the mean,
the 99th percentile and the slowest check.  The same 1,000 checks on a
slender wall, 4 m x 0.25 m in 160 x 5 fibres with 40 bars, which bends
about its weak axis over a few degrees of neutral-axis directions only.
Last, `solve_state` on the pier: the actions at 0.5, 0.8, 0.95 and 0.99 of
the capacity on 300 of those rays (all answered), and at 1.3 times it (all
refused): the mean, 99th percentile and slowest solve of each group.
Not a test: it prints figures and asserts nothing."""
import math
import random
import time

import vantelorix as vx


def pier():
    s = vx.RcSection()
    s.set_concrete(fcd=23.3e6, eps_c2=0.002, eps_cu2=0.0035, n=2.0, steel_e=200e9)
    s.set_concrete_rectangle(1.2, 0.8, 48, 32)
    area = math.pi * 0.025 ** 2 / 4
    bars = [(-0.54 + 1.08 * i / 9, z) for i in range(10) for z in (-0.34, 0.34)]
    bars += [(y, -0.34 + 0.68 * j / 5) for j in range(1, 5) for y in (-0.54, 0.54)]
    for y, z in bars:
        s.add_rebar(y, z, area, 435e6)
    assert len(bars) == 28
    return s


def wall():
    s = vx.RcSection()
    s.set_concrete(fcd=23.3e6, eps_c2=0.002, eps_cu2=0.0035, n=2.0, steel_e=200e9)
    s.set_concrete_rectangle(4.0, 0.25, 160, 5)
    for k in range(20):
        for z in (-0.08, 0.08):
            s.add_rebar(-1.9 + 3.8 * k / 19, z, math.pi * 0.012 ** 2 / 4, 435e6)
    return s


def actions(count):
    out = []
    for k in range(count):
        a = 2 * math.pi * k / count
        out.append((-8e6 * (0.2 + 0.6 * (k % 5) / 4), 1.5e6 * math.cos(a), 2.5e6 * math.sin(a)))
    return out


def rays_all_round(count, squash=-(23.3e6 * 0.96 + 28 * 4.909e-4 * 400e6), tension=28 * 4.909e-4 * 435e6):
    """(N, My, Mz) from 0.98 of the squash load to 0.98 of the bars' tension."""
    rng = random.Random(97)
    out = []
    for _ in range(count):
        n = rng.uniform(0.98 * squash, 0.98 * tension)
        m = -squash * 0.72 * 10 ** rng.uniform(-4, 0)
        p = rng.uniform(0, 2 * math.pi)
        out.append((n, m * math.cos(p), m * math.sin(p)))
    return out


def main():
    s, other = pier(), pier()
    acts = actions(200)
    t0 = time.perf_counter()
    s.capacity(*acts[0])
    one = time.perf_counter() - t0
    t0 = time.perf_counter()
    for a in acts:
        s.utilization(*a)
        s.verdict(*a)
    kept = (time.perf_counter() - t0) / len(acts)
    # Each call on its own section object: the capacity searched by each.
    t0 = time.perf_counter()
    for a in acts:
        s.utilization(*a)
        other.verdict(*a)
    apart = (time.perf_counter() - t0) / len(acts)
    print(f"pier 1.2 x 0.8 m, 1,536 fibres, 28 bars: one capacity search {one * 1e3:.1f} ms")
    print(f"  utilization then verdict of one action, capacity kept: {kept * 1e3:.1f} ms per action")
    print(f"  the two calls searching apart (two searches):          {apart * 1e3:.1f} ms per action")
    all_round(s, rays_all_round(1000))
    area = math.pi * 0.012 ** 2 / 4
    print("wall 4 x 0.25 m, 800 fibres, 40 bars:")
    all_round(wall(), rays_all_round(1000, -(23.3e6 * 1.0 + 40 * area * 400e6), 40 * area * 435e6))
    states(s, rays_all_round(300))


def states(s, rays):
    caps = [s.capacity(*a) for a in rays]
    print("pier, solve_state per action:")
    for label, shares in (("0.5 to 0.99 of the capacity", (0.5, 0.8, 0.95, 0.99)), ("1.3 times the capacity", (1.3,))):
        times, refused = [], 0
        for c in caps:
            for k in shares:
                t0 = time.perf_counter()
                try:
                    s.solve_state(k * c[0], k * c[1], k * c[2])
                except ValueError:
                    refused += 1
                times.append(time.perf_counter() - t0)
        times.sort()
        print(f"  {len(times)} actions at {label}: mean {sum(times) / len(times) * 1e3:.2f} ms, 99th percentile "
              f"{times[int(0.99 * len(times))] * 1e3:.2f} ms, slowest {times[-1] * 1e3:.1f} ms; refused {refused}")


def all_round(s, rays):
    times, refused = [], 0
    for a in rays:
        t0 = time.perf_counter()
        try:
            s.utilization(*a)
        except ValueError:
            refused += 1
        times.append(time.perf_counter() - t0)
    times.sort()
    slow = sum(t > 5e-3 for t in times)
    print(f"  1,000 checks all round: mean {sum(times) / len(times) * 1e3:.2f} ms, 99th percentile "
          f"{times[989] * 1e3:.2f} ms, slowest {times[-1] * 1e3:.1f} ms; over 5 ms {slow}; refused {refused}")


if __name__ == "__main__":
    main()
