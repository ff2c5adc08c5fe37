"""RcSection.capacity on odd sections (T-beam, hollow pier, circular pier,
L-section, one face reinforced, high-strength concrete) against an own
EN 1992-1-1 ULS domain (oracle_rc_domain: numpy over admissible strain
planes, the farthest crossing of the ray, no convexity assumed): general
rays, near the squash load, on the tension side, pure axial and pure
moments; the point exactly on the ray; and the same capacities in N and mm,
in kN and m, turned and moved."""
import math

import numpy as np
import pytest

import vantelorix as vx
from oracle_rc_domain import Domain

ES = 200e9


def grid(y0, y1, z0, z1, ny, nz):
    dy, dz = (y1 - y0) / ny, (z1 - z0) / nz
    return [(y0 + (i + 0.5) * dy, z0 + (j + 0.5) * dz, dy * dz) for i in range(ny) for j in range(nz)]


def area(d):
    return math.pi * d * d / 4


def circle(radius, rings, sectors):
    """(y, z, area) of a solid disc in ring sectors."""
    out = []
    for i in range(rings):
        r0, r1 = radius * i / rings, radius * (i + 1) / rings
        for j in range(sectors):
            t = 2 * math.pi * (j + 0.5) / sectors
            out.append((0.5 * (r0 + r1) * math.cos(t), 0.5 * (r0 + r1) * math.sin(t),
                        math.pi * (r1 * r1 - r0 * r0) / sectors))
    return out


# name: (concrete fibres (y, z, area), bars (y, z, area, fyk), (fcd, eps_c2, eps_cu2, n)), m and Pa.
C35 = (35e6 / 1.5, 0.002, 0.0035, 2.0)
SECTIONS = {
    # Flange 1.2 x 0.2 over a 0.4 x 0.8 web, the origin below the centroid.
    "t_beam": (grid(-0.6, 0.6, 0.3, 0.5, 24, 4) + grid(-0.2, 0.2, -0.5, 0.3, 8, 32),
               [(y, -0.45, area(0.025), 435e6) for y in (-0.15, -0.09, -0.03, 0.03, 0.09, 0.15)]
               + [(y, 0.45, area(0.012), 435e6) for y in (-0.5, -0.2, 0.2, 0.5)], C35),
    # A 2.0 x 1.5 box pier with 0.25 m walls.
    "hollow": ([p for p in grid(-1.0, 1.0, -0.75, 0.75, 40, 30) if not (abs(p[0]) < 0.75 and abs(p[1]) < 0.5)],
               [(y, z, area(0.025), 435e6) for y in np.linspace(-0.93, 0.93, 12) for z in (-0.68, 0.68)]
               + [(y, z, area(0.025), 435e6) for z in np.linspace(-0.5, 0.5, 5) for y in (-0.93, 0.93)], C35),
    # A 1.2 m circular pier with sixteen 25 mm bars.
    "circle": (circle(0.6, 12, 48),
               [(0.54 * math.cos(math.pi * k / 8), 0.54 * math.sin(math.pi * k / 8), area(0.025), 435e6)
                for k in range(16)], C35),
    # Legs 0.6 x 0.2 and 0.2 x 0.6, five bars.
    "l_section": (grid(-0.3, 0.3, -0.3, -0.1, 24, 8) + grid(-0.3, -0.1, -0.1, 0.5, 8, 24),
                  [(y, -0.25, area(0.025), 435e6) for y in (-0.25, 0.0, 0.25)]
                  + [(-0.25, z, area(0.025), 435e6) for z in (0.1, 0.45)], C35),
    # 0.3 x 0.5 with three bars on the +z face only.
    "one_face": (grid(-0.15, 0.15, -0.25, 0.25, 6, 10), [(y, 0.2, 5e-4, 435e6) for y in (-0.1, 0.0, 0.1)],
                 (20e6, 0.002, 0.0035, 2.0)),
    # C70/85 (Table 3.1 strains) with eight 32 mm bars of 1,400 MPa, which yield past eps_cu2.
    "c70": (grid(-0.25, 0.25, -0.25, 0.25, 20, 20),
            [(y, z, area(0.032), 1400e6 / 1.15) for y in (-0.2, 0.0, 0.2) for z in (-0.2, 0.2)]
            + [(y, 0.0, area(0.032), 1400e6 / 1.15) for y in (-0.2, 0.2)],
            (70e6 / 1.5, 0.00242, 0.00266, 1.44)),
}


def section(name, length=1.0, force=1.0, turn=0.0, shift=(0.0, 0.0)):
    """The section in other units (a length and a force unit, in m and N),
    turned by `turn` about the origin and then moved by `shift` (m)."""
    return build(SECTIONS[name], length, force, turn, shift)


def build(spec, length=1.0, force=1.0, turn=0.0, shift=(0.0, 0.0)):
    """An RcSection of (fibres, bars, law) given in m and Pa, as `section` places it."""
    fibres, bars, (fcd, c2, cu2, n) = spec
    c, s = math.cos(turn), math.sin(turn)
    place = lambda y, z: ((c * y - s * z + shift[0]) / length, (s * y + c * z + shift[1]) / length)
    stress = force / length ** 2
    r = vx.RcSection()
    r.set_concrete(fcd / stress, c2, cu2, n, ES / stress)
    for y, z, a in fibres:
        r.add_fiber(*place(y, z), a / length ** 2)
    for y, z, a, fyk in bars:
        r.add_rebar(*place(y, z), a / length ** 2, fyk / stress)
    return r


def domain(name):
    fibres, bars, law = SECTIONS[name]
    return Domain(fibres, bars, *law, ES)


def rays(name):
    """General rays, rays next to the squash load and on the tension side
    with small moments either way, pure axial and pure moment rays."""
    fibres, bars, (fcd, c2, *_) = SECTIONS[name]
    squash = -(fcd * sum(a for *_, a in fibres) + sum(min(fyk, ES * c2) * a for *_, a, fyk in bars))
    tension = sum(fyk * a for *_, a, fyk in bars)
    m = -squash * max(math.hypot(y, z) for y, z, _ in fibres)
    rng = np.random.default_rng(97)
    out = [(n, m * k * math.cos(p), m * k * math.sin(p))
           for n, k, p in zip(rng.uniform(0.8 * squash, 0.8 * tension, 4), rng.uniform(0.02, 0.3, 4),
                              rng.uniform(0.0, 2 * math.pi, 4))]
    return out + [(0.98 * squash, 1e-3 * m, 0.0), (0.98 * squash, -7e-4 * m, 6e-4 * m),
                  (0.9 * tension, 0.0, -5e-4 * m), (0.9 * tension, 3e-4 * m, 2e-4 * m),
                  (0.5 * tension, -0.02 * m, 0.01 * m), (-1.0, 0.0, 0.0), (1.0, 0.0, 0.0),
                  (0.0, 1.0, 0.0), (0.0, -0.6, 0.8)]


@pytest.mark.parametrize("name", list(SECTIONS))
def test_capacity_on_odd_sections_against_an_own_uls_domain(name):
    """Every ray's capacity is the own domain's, exactly on the ray; an
    action just beyond it is "NOT OK", just inside "OK"."""
    s, own = section(name), domain(name)
    wrong = []
    for action in rays(name):
        a = np.array(action)
        c = np.array(s.capacity(*action))
        want, miss = own.ray_capacity(action)
        tol = 1e-9 if miss is not None else 1e-6
        on_ray = np.linalg.norm(np.cross(a / np.linalg.norm(a), c / np.linalg.norm(c))) <= 1e-12 and a @ c > 0
        ok = (on_ray and abs(np.linalg.norm(c) / np.linalg.norm(want) - 1) <= tol
              and s.utilization(*action) == pytest.approx(np.linalg.norm(a) / np.linalg.norm(c), rel=1e-12)
              and s.verdict(*(want * (1 + 1e-6)))[0] == "NOT OK" and s.verdict(*(want * (1 - 1e-6)))[0] == "OK")
        if not ok:
            wrong.append((action, tuple(c), tuple(want)))
    assert not wrong


@pytest.mark.parametrize("name", ["t_beam", "l_section", "one_face"])
def test_capacity_does_not_depend_on_units_turn_or_place(name):
    """The section in N and mm, in kN and m, turned by 35 degrees and moved
    off the origin: each capacity is the one in N and m carried over (the
    moments turned with the section, and shifted by N times the move)."""
    turn, shift = math.radians(35.0), (0.37, -0.21)
    c, s = math.cos(turn), math.sin(turn)
    base = section(name)
    cases = [
        (section(name, length=1e-3), lambda a: (a[0], a[1] * 1e3, a[2] * 1e3)),
        (section(name, force=1e3), lambda a: (a[0] * 1e-3, a[1] * 1e-3, a[2] * 1e-3)),
        # (My, Mz) = sum of sigma A (z, -y) turns with the points.
        (section(name, turn=turn), lambda a: (a[0], c * a[1] - s * a[2], s * a[1] + c * a[2])),
        (section(name, shift=shift), lambda a: (a[0], a[1] + a[0] * shift[1], a[2] - a[0] * shift[0])),
    ]
    for action in rays(name)[::2]:
        want = base.capacity(*action)
        for other, carry in cases:
            got = other.capacity(*carry(action))
            assert np.allclose(got, carry(want), rtol=0, atol=1e-9 * np.linalg.norm(carry(want)))
