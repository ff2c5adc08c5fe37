"""Times the ULS check of a reinforced-concrete pier section: a 1.2 x 0.8 m
rectangle in 48 x 32 fibres (1,536) with 28 bars on its perimeter.  One
capacity search, then 200 actions each checked by `utilization` and then
`verdict`: on one section (the capacity searched once per action), and with
the verdict asked of a second, identical section object (searched twice).
Not a test: it prints figures and asserts nothing."""
import math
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


def actions(count):
    out = []
    for k in range(count):
        a = 2 * math.pi * k / count
        out.append((-8e6 * (0.2 + 0.6 * (k % 5) / 4), 1.5e6 * math.cos(a), 2.5e6 * math.sin(a)))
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


if __name__ == "__main__":
    main()
