"""RcSection.capacity on deck, pier and wall sections the other capacity
tests do not try (a box girder and an I-girder under their top slabs, a pier
with bars on two faces only, a T turned a quarter turn, an L of unequal
legs, a 4 m x 0.25 m wall, an annulus with three bars, C90/105 with its own
strains and exponent, zero-area fibres and bars given twice) against a
second ULS domain (oracle_rc_pivots), and next to the bars' tension against
a root along the one meridian a doubly symmetric section bends on; the
verdict at 1 +- 1e-9 of the capacity; and the same capacities in other
units, turned by odd angles and moved far off the origin."""
import functools
import math

import numpy as np
import pytest
from scipy.optimize import brentq

from oracle_rc_pivots import PivotDomain
from test_rc_capacity_domain import ES, area, build, grid

C35 = (35e6 / 1.5, 0.002, 0.0035, 2.0)


def annulus(outer, inner, rings, sectors):
    out = []
    for i in range(rings):
        r0, r1 = inner + (outer - inner) * i / rings, inner + (outer - inner) * (i + 1) / rings
        for j in range(sectors):
            t = 2 * math.pi * (j + 0.5) / sectors
            out.append((0.5 * (r0 + r1) * math.cos(t), 0.5 * (r0 + r1) * math.sin(t),
                        math.pi * (r1 * r1 - r0 * r0) / sectors))
    return out


PIER = (grid(-0.6, 0.6, -0.4, 0.4, 30, 20),
        [(y, z, area(0.025), 435e6) for y in (-0.54, 0.54) for z in np.linspace(-0.34, 0.34, 6)], C35)
# name: (fibres (y, z, area), bars (y, z, area, fyk), (fcd, eps_c2, eps_cu2, n)), m and Pa.
SECTIONS = {
    # An 8 m top slab on two 0.4 m webs and a 4 m bottom slab, the origin at the soffit.
    "box_girder": (grid(-4, 4, 1.75, 2.0, 80, 3) + grid(-2.0, -1.6, 0.2, 1.75, 4, 16)
                   + grid(1.6, 2.0, 0.2, 1.75, 4, 16) + grid(-2.0, 2.0, 0.0, 0.2, 40, 2),
                   [(y, z, area(0.016), 435e6) for y in np.linspace(-3.9, 3.9, 27) for z in (1.93, 1.82)]
                   + [(y, 0.06, area(0.032), 435e6) for y in np.linspace(-1.9, 1.9, 20)]
                   + [(y, z, area(0.02), 435e6) for y in (-1.93, -1.67, 1.67, 1.93) for z in (0.5, 1.0, 1.5)], C35),
    # A 2.5 m slab over an I-girder (0.2 m web, 0.6 x 0.3 m bottom flange).
    "i_girder_slab": (grid(-1.25, 1.25, 1.6, 1.8, 50, 4) + grid(-0.1, 0.1, 0.3, 1.6, 4, 26)
                      + grid(-0.3, 0.3, 0.0, 0.3, 12, 6),
                      [(y, z, area(0.032), 435e6) for y in (-0.24, -0.12, 0.0, 0.12, 0.24) for z in (0.06, 0.14)]
                      + [(y, 1.74, area(0.012), 435e6) for y in np.linspace(-1.2, 1.2, 11)], C35),
    # 1.2 x 0.8 m, six 25 mm bars on each 0.8 m face, none on the others.
    "pier_two_faces": PIER,
    # The T-beam turned: the flange along z at the +y side.
    "t_turned": (grid(0.3, 0.5, -0.6, 0.6, 4, 24) + grid(-0.5, 0.3, -0.2, 0.2, 32, 8),
                 [(-0.45, z, area(0.025), 435e6) for z in (-0.15, -0.09, -0.03, 0.03, 0.09, 0.15)]
                 + [(0.45, z, area(0.012), 435e6) for z in (-0.5, -0.2, 0.2, 0.5)], C35),
    "l_unequal": (grid(-0.4, 0.4, -0.3, -0.1, 32, 8) + grid(-0.4, -0.2, -0.1, 0.7, 8, 32),
                  [(y, -0.25, area(0.025), 435e6) for y in (-0.35, 0.0, 0.35)] + [(-0.35, 0.65, area(0.016), 435e6)],
                  C35),
    "wall": (grid(-2, 2, -0.125, 0.125, 160, 5),
             [(y, z, area(0.012), 435e6) for y in np.linspace(-1.9, 1.9, 20) for z in (-0.08, 0.08)], C35),
    "annulus_3_bars": (annulus(1.0, 0.7, 6, 72),
                       [(0.85 * math.cos(2 * math.pi * k / 3), 0.85 * math.sin(2 * math.pi * k / 3), area(0.032),
                         435e6) for k in range(3)], C35),
    # Table 3.1 rounds C90/105 to eps_c2 = eps_cu2 = 2.6 per mille, n = 1.4.
    "c90": (grid(-0.25, 0.25, -0.3, 0.3, 20, 24),
            [(y, z, area(0.025), 435e6) for y in (-0.2, 0.2) for z in (-0.25, 0.0, 0.25)], (60e6, 0.0026, 0.0026, 1.4)),
    # The pier with a zero-area fibre beside each fibre and every bar given as two halves.
    "pier_zero_and_halves": ([g for f in PIER[0] for g in (f, (0.5 * f[0], 0.5 * f[1], 0.0))],
                             [h for y, z, a, fyk in PIER[1] for h in [(y, z, a / 2, fyk)] * 2], C35),
}


@functools.lru_cache(maxsize=None)
def domain(name):
    fibres, bars, law = SECTIONS[name]
    return PivotDomain(fibres, bars, *law, ES)


def squash_and_tension(name):
    fibres, bars, (fcd, c2, *_) = SECTIONS[name]
    squash = -(fcd * sum(a for *_, a in fibres) + sum(min(fyk, ES * c2) * a for *_, a, fyk in bars))
    return squash, sum(fyk * a for *_, a, fyk in bars)


def rays(name):
    """General rays; next to the squash load (just above it too); exactly
    along an axis and 1e-9 off it; a tiny moment with a large force and the
    other way round."""
    fibres = SECTIONS[name][0]
    squash, tension = squash_and_tension(name)
    m = -squash * max(math.hypot(y, z) for y, z, _ in fibres)
    rng = np.random.default_rng(11)
    out = [(n, m * k * math.cos(p), m * k * math.sin(p))
           for n, k, p in zip(rng.uniform(0.9 * squash, 0.6 * tension, 4), 10 ** rng.uniform(-3, -0.5, 4),
                              rng.uniform(0, 2 * math.pi, 4))]
    return out + [(0.95 * squash, 1e-3 * m, 0.0), (0.999 * squash, -7e-4 * m, 4e-4 * m),
                  (1.001 * squash, 0.0, 1e-6 * m), (0.0, 1.0, 0.0), (0.0, 0.0, -1.0), (0.0, 1.0, 1e-9),
                  (1e-9 * squash / m, -1.0, 0.0), (0.3 * squash, 1e-8 * m, 0.0), (1e-6 * squash, 0.4 * m, 0.3 * m)]


# Skew rays on the wall that the nested root finds do not close: the fine
# grid search behind them answers.
WALL_SKEW = [(-19.2e6, -2.62e6, -3.99e6), (-14.6e6, 0.739e6, 0.457e6), (-3.59e6, -28.2e6, -3.61e6),
             (-9.1e6, 0.232e6, -0.539e6)]


@pytest.mark.parametrize("name", list(SECTIONS))
def test_capacity_against_a_second_uls_domain(name):
    """Each capacity is the second domain's, on the ray; 1e-9 beyond it is
    "NOT OK" and 1e-9 inside "OK"."""
    s, own = build(SECTIONS[name]), domain(name)
    wrong = []
    for action in rays(name) + (WALL_SKEW if name == "wall" else []):
        a, c = np.array(action), np.array(s.capacity(*action))
        want, _ = own.capacity(action)
        across = np.linalg.norm(np.cross(a / own.scale, c / own.scale)) / (np.linalg.norm(a / own.scale)
                                                                           * np.linalg.norm(c / own.scale))
        ok = (abs(np.linalg.norm(c) / np.linalg.norm(want) - 1) <= 1e-10 and across <= 1e-12 and a @ c > 0
              and s.verdict(*(want * (1 + 1e-9)))[0] == "NOT OK" and s.verdict(*(want * (1 - 1e-9)))[0] == "OK"
              and s.utilization(*(want * (1 + 1e-9))) == pytest.approx(1 + 1e-9, abs=1e-10))
        if not ok:
            wrong.append((action, tuple(c), tuple(want)))
    assert not wrong


def meridian_capacity(name, n, m, about):
    """For a section symmetric about both axes and a ray (n, m) in the plane
    of N and one moment, the capacity lies on the one meridian whose neutral
    axis is parallel to that moment's axis: the first profile, from the
    side of the ray's force, where the ray crosses it."""
    own = domain(name)
    k = 1 if about == "My" else 2
    # The compressed side of a positive My is -z, of a positive Mz +y.
    phi = (1.5 * math.pi if m > 0 else 0.5 * math.pi) if about == "My" else (0.0 if m > 0 else math.pi)
    at = lambda psi: own.resultants(*own.planes(phi, psi))
    cross = lambda psi: float(n * at(psi)[0, k] - m * at(psi)[0, 0])
    psis = np.linspace(math.pi / 4, 5 * math.pi / 4, 4001)
    if n < 0:
        psis = psis[::-1]
    c = at(psis)
    values = n * c[:, k] - m * c[:, 0]
    i = int(np.nonzero(values[:-1] * values[1:] <= 0)[0][0])
    return at(brentq(cross, psis[i], psis[i + 1], xtol=1e-15, rtol=1e-15))[0]


@pytest.mark.parametrize("name", ["pier_two_faces", "wall", "c90"])
def test_capacity_next_to_the_bars_tension_and_the_squash_load(name):
    """Where every bar yields over a range of profiles the domain is flat:
    rays 0.95 and 0.999 of the bars' tension (and of the squash load) with
    moments 1e-4 of the section's and 1e-9 off the N axis, about either
    axis, either way."""
    s = build(SECTIONS[name])
    squash, tension = squash_and_tension(name)
    m = -squash * 0.5
    for n in (0.95 * tension, 0.999 * tension, 0.95 * squash, 0.999 * squash):
        for about, mm in [("My", 1e-4 * m), ("Mz", -1e-4 * m), ("Mz", 1e-9 * m), ("My", -1e-9 * m)]:
            action = (n, mm, 0.0) if about == "My" else (n, 0.0, mm)
            want = meridian_capacity(name, n, mm, about)
            got = s.capacity(*action)
            assert got == pytest.approx(want, rel=1e-10, abs=1e-10 * abs(want[0])), (n, about, mm)


def test_zero_area_fibres_and_bars_given_twice_change_nothing():
    plain, padded = build(SECTIONS["pier_two_faces"]), build(SECTIONS["pier_zero_and_halves"])
    for action in rays("pier_two_faces"):
        assert padded.capacity(*action) == pytest.approx(plain.capacity(*action), rel=1e-12, abs=1e-3)


def turn(t):
    """(N, My, Mz) turned with the section by t: (My, Mz) = sum of sigma A (z, -y) turns with the points."""
    c, s = math.cos(t), math.sin(t)
    return lambda a: (a[0], c * a[1] - s * a[2], s * a[1] + c * a[2])


def move(d):
    return lambda a: (a[0], a[1] + a[0] * d[1], a[2] - a[0] * d[0])


# (how the section is given, the action carried there, and carried back).
MOVES = [
    ("N, mm", dict(length=1e-3), lambda a: (a[0], a[1] * 1e3, a[2] * 1e3),
     lambda a: (a[0], a[1] * 1e-3, a[2] * 1e-3)),
    ("kN, mm", dict(length=1e-3, force=1e3), lambda a: (a[0] * 1e-3, a[1], a[2]),
     lambda a: (a[0] * 1e3, a[1], a[2])),
    ("MN, m", dict(force=1e6), lambda a: (a[0] * 1e-6, a[1] * 1e-6, a[2] * 1e-6),
     lambda a: (a[0] * 1e6, a[1] * 1e6, a[2] * 1e6)),
] + [(f"turned {t} rad", dict(turn=t), turn(t), turn(-t)) for t in (0.7371, 2.9, -1.234567)] \
  + [(f"moved {d} m", dict(shift=d), move(d), move((-d[0], -d[1]))) for d in ((50.0, -30.0), (1e3, 7e2), (2e4, -1.5e4))]


@pytest.mark.parametrize("name", ["box_girder", "l_unequal", "wall", "annulus_3_bars"])
@pytest.mark.parametrize("how, place, there, back", MOVES, ids=[m[0] for m in MOVES])
def test_capacity_in_other_units_turned_and_far_from_the_origin(name, how, place, there, back):
    """The capacity found with the section given in other units, turned or
    moved 50 m to 25 km off the origin, carried back, is the one found in N
    and m at the origin, to 1e-9 of the section's own force and moment."""
    base, other = build(SECTIONS[name]), build(SECTIONS[name], **place)
    scale = domain(name).scale
    for action in rays(name):
        want = np.array(base.capacity(*action))
        got = np.array(back(other.capacity(*there(action))))
        assert np.abs((got - want) / scale).max() <= 1e-9, (action, tuple(got), tuple(want))
