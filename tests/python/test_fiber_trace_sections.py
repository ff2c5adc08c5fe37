"""Moment-curvature traces of unsymmetric and high-strength sections from the
unloaded plane up to the interaction curvature, against an own numpy
integration of the EN 1992-1-1 laws (Table 3.1 strains, parabola-rectangle,
bilinear and inclined-branch steel) and an own admissible axial root; the
same traces, past that curvature too, in N and mm; and past it, the plane
of the rising crossing of greatest eps0 against an own scan with crushing."""
import math

import numpy as np
import pytest

import vantelorix as vx
from test_rc_capacity_domain import circle


def table31(fck):
    f = fck / 1e6
    if f <= 50:
        return 0.002, 0.0035, 2.0
    q = ((90 - f) / 100) ** 4
    return (2.0 + 0.085 * (f - 50) ** 0.53) / 1000, (2.6 + 35 * q) / 1000, 1.4 + 23.4 * q


def own_stress(spec, eps):
    """Stress of a law spec; the compression plateau is continued past
    eps_cu2 (the own root is sought inside the admissible strains only)."""
    kind = spec[0]
    if kind == "pr":
        c2, _, n = table31(spec[1])
        c = -eps
        return np.where(eps >= 0, 0.0, np.where(c <= c2, -spec[2] * (1 - np.clip(1 - c / c2, 0, None) ** n),
                                                 -spec[2]))
    if kind == "bil":
        return np.clip(spec[1] * eps, -spec[2], spec[2])
    e, fy, k, euk, eud = spec[1:]
    ey = fy / e
    h = (k * fy - fy) / (euk - ey)
    a = np.abs(eps)
    return np.sign(eps) * np.where(a <= ey, e * a, fy + h * (np.minimum(a, eud) - ey))


def own_limits(spec):
    if spec[0] == "pr":
        return -table31(spec[1])[1], np.inf
    if spec[0] == "bil":
        return -spec[3], spec[3]
    return -spec[5], spec[5]


def engine_law(spec, stress_unit=1.0):
    if spec[0] == "pr":
        return vx.fiber_law_ec2_parabola_rectangle(spec[1], spec[2] * stress_unit)
    if spec[0] == "bil":
        return vx.fiber_law_ec3_bilinear(spec[1] * stress_unit, spec[2] * stress_unit, eps_u=spec[3])
    return vx.fiber_law_ec2_strain_hardening(spec[1] * stress_unit, spec[2] * stress_unit, *spec[3:])


def grid(y0, y1, z0, z1, ny, nz):
    dy, dz = (y1 - y0) / ny, (z1 - z0) / nz
    return [(y0 + (i + 0.5) * dy, z0 + (j + 0.5) * dz, dy * dz, 0) for i in range(ny) for j in range(nz)]


def bar(d):
    return math.pi * d * d / 4


# (fibres, law specs) in m and Pa.
SECTIONS = {
    # Flange 1.2 x 0.2 over a 0.4 x 0.8 web, six 25 mm bars low, four 12 mm high.
    "t_beam": (grid(-0.6, 0.6, 0.3, 0.5, 24, 4) + grid(-0.2, 0.2, -0.5, 0.3, 8, 32)
               + [(y, -0.45, bar(0.025), 1) for y in (-0.15, -0.09, -0.03, 0.03, 0.09, 0.15)]
               + [(y, 0.45, bar(0.012), 1) for y in (-0.5, -0.2, 0.2, 0.5)],
               [("pr", 35e6, 35e6 / 1.5), ("bil", 200e9, 435e6, 0.0225)]),
    # 0.4 x 0.6 with four 20 mm bars on the -z face only.
    "one_face": (grid(-0.2, 0.2, -0.3, 0.3, 8, 30) + [(y, -0.25, bar(0.02), 1) for y in (-0.15, -0.05, 0.05, 0.15)],
                 [("pr", 30e6, 20e6), ("bil", 200e9, 435e6, 0.01)]),
    # C70/85 (eps_cu2 2.66 per mille) with eight 32 mm bars of 1,400 MPa (they yield past eps_cu2).
    "c70_hs": (grid(-0.25, 0.25, -0.25, 0.25, 20, 20)
               + [(y, z, bar(0.032), 1) for y in (-0.2, 0.0, 0.2) for z in (-0.2, 0.2)]
               + [(y, 0.0, bar(0.032), 1) for y in (-0.2, 0.2)],
               [("pr", 70e6, 70e6 / 1.5), ("bil", 200e9, 1400e6 / 1.15, 0.02)]),
    # The same concrete with B500 class B inclined-branch bars.
    "c70_hardening": (None, [("pr", 70e6, 70e6 / 1.5), ("hard", 200e9, 500e6 / 1.15, 1.08, 0.05, 0.045)]),
}
SECTIONS["c70_hardening"] = (SECTIONS["c70_hs"][0], SECTIONS["c70_hardening"][1])


class Own:
    def __init__(self, fibres, specs):
        self.y, self.z, self.a = (np.array([f[k] for f in fibres]) for k in range(3))
        self.law = np.array([f[3] for f in fibres])
        self.specs = specs
        lims = np.array([own_limits(specs[k]) for k in self.law])
        self.lo, self.hi = lims[:, 0], lims[:, 1]

    def resultants(self, e0, ty, tz):
        eps = (e0 + tz * self.y) + ty * self.z
        sig = np.empty_like(eps)
        for k, spec in enumerate(self.specs):
            sig[self.law == k] = own_stress(spec, eps[self.law == k])
        sa = sig * self.a
        return sa.sum(), (sa * self.y).sum(), (sa * self.z).sum()

    def squash(self):
        c2 = table31(self.specs[0][1])[0]
        return float(sum(own_stress(self.specs[k], np.array(-c2)) * a for k, a in zip(self.law, self.a)))

    def tension(self):
        return float(sum(self.specs[k][2] * a for k, a in zip(self.law, self.a) if k != 0))

    def admissible(self, ty, tz, n, slack=1e-12):
        """(Mz, My) of the root of N = n over the admissible eps0 (widened by
        `slack` so that a root on its end survives rounding), or None."""
        off = tz * self.y + ty * self.z
        lo, hi = np.max(self.lo - off) - slack, np.min(self.hi - off) + slack
        f = lambda e: self.resultants(e, ty, tz)[0] - n
        flo, fhi = f(lo), f(hi)
        if not (lo < hi and flo <= 0 <= fhi):
            return None
        for _ in range(200):
            mid = 0.5 * (lo + hi)
            if mid in (lo, hi):
                break
            fm = f(mid)
            lo, flo, hi, fhi = (mid, fm, hi, fhi) if fm < 0 else (lo, flo, mid, fm)
        return self.resultants(lo if abs(flo) <= abs(fhi) else hi, ty, tz)[1:]


ALPHAS = [0.0, math.pi / 2, -math.pi / 2, 0.6]


@pytest.mark.parametrize("name", list(SECTIONS))
@pytest.mark.parametrize("frac", ["tension", 0.0, 0.3, 0.7])
def test_trace_up_to_the_interaction_curvature_keeps_the_admissible_planes(name, frac):
    """Every point from zero curvature up to the one the interaction returns
    is the admissible plane (the own root inside the strain limits), about
    y, z, both ways and skew, at the interaction curvature too."""
    fibres, specs = SECTIONS[name]
    own = Own(fibres, specs)
    n = 0.5 * own.tension() if frac == "tension" else frac * own.squash()
    laws = [engine_law(s) for s in specs]
    for alpha, kappa, eps0, nn, mz, my in vx.fiber_interaction(fibres, laws, n, ALPHAS):
        s, c = math.sin(alpha), math.cos(alpha)
        kappas = [kappa * i / 12 for i in range(12)] + [kappa]
        trace = vx.fiber_m_kappa(fibres, laws, n, [(s * k, k * c) for k in kappas])
        assert len(trace) == len(kappas)
        scale = max(abs(mz), abs(my))
        for ty, tz, e0, nt, mzt, myt in trace:
            expected = own.admissible(ty, tz, n)
            assert expected is not None
            assert (mzt, myt) == pytest.approx(expected, abs=1e-9 * scale)
        assert (trace[-1][2], trace[-1][4], trace[-1][5]) == pytest.approx((eps0, mz, my), rel=1e-9,
                                                                           abs=1e-9 * scale)
        # Just past it no admissible plane carries n (the curvature is the largest).
        assert own.admissible(s * kappa * (1 + 1e-9), kappa * (1 + 1e-9) * c, n, slack=0.0) is None


@pytest.mark.parametrize("name, frac, alpha", [("t_beam", 0.3, math.pi + 0.4), ("c70_hs", 0.7, 0.6),
                                               ("one_face", 0.3, 0.0)])
def test_traces_in_newtons_and_millimetres(name, frac, alpha):
    """The same section in N, mm and N/mm2: the interaction curvature, every
    trace point (the crushed planes past it included) and where the trace
    ends are those in N, m and Pa scaled, to rounding."""
    fibres, specs = SECTIONS[name]
    n = frac * Own(fibres, specs).squash()
    out = []
    for length, stress in ((1.0, 1.0), (1e3, 1e-6)):
        fib = [(y * length, z * length, a * length * length, k) for y, z, a, k in fibres]
        laws = [engine_law(s, stress) for s in specs]
        kappa = vx.fiber_interaction(fib, laws, n, [alpha])[0][1]
        s, c = math.sin(alpha), math.cos(alpha)
        ks = [kappa * i / 8 for i in range(8)] + [kappa] + [kappa * (1 + i / 8) for i in range(1, 17)]
        trace = vx.fiber_m_kappa(fib, laws, n, [(s * k, k * c) for k in ks])
        out.append((kappa * length, [(t[4] / length, t[5] / length) for t in trace]))
    (k_m, t_m), (k_mm, t_mm) = out
    assert k_mm == pytest.approx(k_m, rel=1e-12)
    assert len(t_mm) == len(t_m) > 9
    scale = max(abs(m) for p in t_m for m in p)
    assert np.allclose(t_mm, t_m, rtol=0, atol=1e-12 * scale)


def circular(radius, rings, sectors, bars, d):
    """A solid circular pier in ring sectors, `bars` bars of diameter d at 60 mm cover."""
    out = [(y, z, a, 0) for y, z, a in circle(radius, rings, sectors)]
    rb = radius - 0.06
    return out + [(rb * math.cos(2 * math.pi * k / bars), rb * math.sin(2 * math.pi * k / bars), bar(d), 1)
                  for k in range(bars)]


# Sections for the planes past the interaction curvature: the guide's
# 0.3 x 0.5 beam with four 20 mm bars, the T-beam, a 1.2 m circular pier.
PAST = {
    "rectangle": (grid(-0.25, 0.25, -0.15, 0.15, 20, 6) + [(y, z, 3.14e-4, 1) for y in (-0.2, 0.2) for z in (-0.1, 0.1)],
                  [("pr", 30e6, 20e6), ("bil", 200e9, 435e6, 0.01)]),
    "t_beam": SECTIONS["t_beam"],
    "circle": (circular(0.6, 10, 36, 16, 0.025), [("pr", 35e6, 35e6 / 1.5), ("bil", 200e9, 435e6, 0.0225)]),
}


def crushing_axial(own, e, ty, tz):
    """N at each eps0 of `e`, the concrete carrying nothing past eps_cu2."""
    eps = (np.asarray(e, dtype=float)[:, None] + tz * own.y[None, :]) + ty * own.z[None, :]
    sig = np.empty_like(eps)
    for k, spec in enumerate(own.specs):
        part = eps[:, own.law == k]
        s = own_stress(spec, part)
        if spec[0] == "pr":
            s = np.where(part < -table31(spec[1])[1], 0.0, s)
        sig[:, own.law == k] = s
    return sig @ own.a


def greatest_rising_root(own, ty, tz, n):
    """The eps0 of greatest value at which N - n passes from below zero to
    above it continuously, or None: a scan over +-0.5 that takes, besides a
    uniform grid, both sides of every eps0 at which a concrete fibre reaches
    eps_cu2 (N jumps only there), then bisection inside the last cell."""
    off = tz * own.y + ty * own.z
    crush = np.array([-table31(own.specs[k][1])[1] if own.specs[k][0] == "pr" else np.nan for k in own.law]) - off
    crush = crush[np.isfinite(crush)]
    pad = 1e-13 * (np.abs(crush) + np.abs(off).max())
    e = np.unique(np.r_[np.linspace(-0.5, 0.5, 10001), crush - pad, crush + pad])
    f = crushing_axial(own, e, ty, tz) - n
    rising = np.nonzero((f[:-1] < 0) & (f[1:] > 0))[0]
    if len(rising) == 0:
        return None
    lo, hi = e[rising[-1]], e[rising[-1] + 1]
    while (mid := 0.5 * (lo + hi)) not in (lo, hi):
        if crushing_axial(own, [mid], ty, tz)[0] < n:
            lo = mid
        else:
            hi = mid
    return lo


@pytest.mark.parametrize("name", list(PAST))
@pytest.mark.parametrize("frac", [0.0, 0.3, 0.7])
def test_past_the_interaction_curvature_the_greatest_rising_crossing(name, frac):
    """Just past the interaction curvature the admissible root is gone; the
    trace and the axial solve take the crossing of greatest eps0 (the one
    nearest the unloaded plane), not whichever one the bracket from zero
    meets first, and the trace ends where no crossing is left."""
    fibres, specs = PAST[name]
    own = Own(fibres, specs)
    n = frac * own.squash()
    laws = [engine_law(s) for s in specs]
    ratios = [1.0005, 1.001, 1.01, 1.03, 1.05]
    for alpha, kappa, *_ in vx.fiber_interaction(fibres, laws, n, [0.0, math.pi + 0.4, 0.6]):
        s, c = math.sin(alpha), math.cos(alpha)
        curv = [(s * kappa * r, kappa * r * c) for r in ratios]
        trace = vx.fiber_m_kappa(fibres, laws, n, curv)
        want = [greatest_rising_root(own, ty, tz, n) for ty, tz in curv]
        carried = next((i for i, w in enumerate(want) if w is None), len(want))
        assert len(trace) == carried
        for (ty, tz), w, t in zip(curv, want, trace):
            lone = vx.fiber_solve_axial(fibres, laws, ty, tz, n)
            assert (t[2], lone[0]) == pytest.approx((w, w), rel=1e-12, abs=1e-15)
            assert t[3] == pytest.approx(n, abs=1e-9 * abs(own.squash()))
