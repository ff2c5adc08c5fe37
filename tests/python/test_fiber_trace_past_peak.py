"""Moment-curvature past the interaction curvature on sections and laws
besides the trace tests' (inclined-branch steel, a box pier with its hole,
an annulus, C90/105, an L of two concretes), skew curvatures and axial
forces up to 0.97 of the squash load: the plane of the rising crossing of
greatest eps0 against an exact piecewise search.  With crushing laws and
steel that never softens, N is continuous and never falls between the eps0
at which a fibre reaches its crushing strain, so the greatest interval
between those points over which N passes n_target from below holds the
root, closed there by bisection."""
import math

import numpy as np
import pytest

import vantelorix as vx
from test_fiber_trace_sections import bar, engine_law, grid, own_stress, table31

C35, C90, C70 = ("pr", 35e6, 35e6 / 1.5), ("pr", 90e6, 60e6), ("pr", 70e6, 70e6 / 1.5)
B500B = ("hard", 200e9, 500e6 / 1.15, 1.08, 0.05, 0.045)
BIL = ("bil", 200e9, 435e6, 0.0225)
REACH = 0.524288  # the widest bracket of the axial search


def hollow(y0, y1, z0, z1, ny, nz, hole):
    return [f for f in grid(y0, y1, z0, z1, ny, nz) if not (hole[0] < f[0] < hole[1] and hole[2] < f[1] < hole[3])]


def annulus(outer, inner, rings, sectors):
    return [((inner + (outer - inner) * (i + 0.5) / rings) * math.cos(2 * math.pi * (j + 0.5) / sectors),
             (inner + (outer - inner) * (i + 0.5) / rings) * math.sin(2 * math.pi * (j + 0.5) / sectors),
             math.pi * ((inner + (outer - inner) * (i + 1) / rings) ** 2 - (inner + (outer - inner) * i / rings) ** 2)
             / sectors, 0) for i in range(rings) for j in range(sectors)]


# (fibres (y, z, area, law), law specs), m and Pa.
SECTIONS = {
    "box_pier_b500b": (hollow(-1.0, 1.0, -0.75, 0.75, 40, 30, (-0.75, 0.75, -0.5, 0.5))
                       + [(y, z, bar(0.025), 1) for y in np.linspace(-0.93, 0.93, 12) for z in (-0.68, 0.68)],
                       [C35, B500B]),
    "annulus": (annulus(1.0, 0.7, 5, 48)
                + [(0.85 * math.cos(k * math.pi / 4 + 0.2), 0.85 * math.sin(k * math.pi / 4 + 0.2), bar(0.032), 1)
                   for k in range(8)], [C35, BIL]),
    "c90_b500b": (grid(-0.25, 0.25, -0.3, 0.3, 16, 20)
                  + [(y, z, bar(0.025), 1) for y in (-0.2, 0.2) for z in (-0.25, 0.0, 0.25)], [C90, B500B]),
    # The flange in C30, the leg in C70.
    "l_two_concretes": (grid(-0.4, 0.4, -0.3, -0.1, 24, 6)
                        + [(y, z, a, 2) for y, z, a, _ in grid(-0.4, -0.2, -0.1, 0.7, 6, 24)]
                        + [(y, -0.25, bar(0.025), 1) for y in (-0.35, 0.0, 0.35)] + [(-0.35, 0.65, bar(0.016), 1)],
                        [("pr", 30e6, 20e6), BIL, C70]),
}


class Crushing:
    def __init__(self, fibres, specs):
        self.y, self.z, self.a = (np.array([f[k] for f in fibres]) for k in range(3))
        self.law = np.array([f[3] for f in fibres])
        self.specs = specs

    def n(self, e0, ty, tz):
        eps = (e0 + tz * self.y) + ty * self.z
        sig = np.empty_like(eps)
        for k, spec in enumerate(self.specs):
            part = eps[self.law == k]
            s = own_stress(spec, part)
            sig[self.law == k] = np.where(part < -table31(spec[1])[1], 0.0, s) if spec[0] == "pr" else s
        return float(sig @ self.a)

    def squash(self):
        return sum(float(own_stress(self.specs[k], np.array(-0.0035)) * a) for k, a in zip(self.law, self.a))

    def greatest_rising(self, ty, tz, n_target):
        off = tz * self.y + ty * self.z
        cuts = [-table31(spec[1])[1] - off[self.law == k] for k, spec in enumerate(self.specs) if spec[0] == "pr"]
        cuts = np.unique(np.concatenate(cuts))
        edges = np.r_[-REACH, cuts[(cuts > -REACH) & (cuts < REACH)], REACH]
        # Room for the rounding of the strains next to a crushing point.
        pad = 64 * np.finfo(float).eps * (REACH + np.abs(off).max())
        for lo, hi in zip(edges[-2::-1], edges[:0:-1]):
            # N is continuous over [lo, hi): at lo the fibre there has just stopped crushing.
            lo_in, hi_in = lo + pad, (hi if hi == REACH else hi - pad)
            if lo_in < hi_in and self.n(lo_in, ty, tz) <= n_target <= self.n(hi_in, ty, tz):
                while (mid := 0.5 * (lo_in + hi_in)) not in (lo_in, hi_in):
                    lo_in, hi_in = (mid, hi_in) if self.n(mid, ty, tz) < n_target else (lo_in, mid)
                return lo_in
        return None


@pytest.mark.parametrize("name", list(SECTIONS))
@pytest.mark.parametrize("frac", [0.0, 0.4, 0.97])
def test_past_the_interaction_curvature_on_more_sections_and_laws(name, frac):
    fibres, specs = SECTIONS[name]
    own = Crushing(fibres, specs)
    n = frac * own.squash()
    laws = [engine_law(s) for s in specs]
    ratios = [1.0001, 1.001, 1.01, 1.05, 1.3, 2.0, 3.0]
    for alpha, kappa, *_ in vx.fiber_interaction(fibres, laws, n, [0.3, 2.5, 4.0]):
        s, c = math.sin(alpha), math.cos(alpha)
        curv = [(s * kappa * r, kappa * r * c) for r in ratios]
        want = [own.greatest_rising(ty, tz, n) for ty, tz in curv]
        carried = next((i for i, w in enumerate(want) if w is None), len(want))
        try:
            trace = vx.fiber_m_kappa(fibres, laws, n, curv)
        except ValueError as e:
            assert carried == 0 and "no plane carries n_target" in str(e), (alpha, e)
            continue
        assert len(trace) == carried, (alpha, want, [t[2] for t in trace])
        for (ty, tz), w, t in zip(curv, want, trace):
            assert t[2] == pytest.approx(w, rel=1e-12, abs=1e-15), (alpha, math.hypot(ty, tz) / kappa)
            assert vx.fiber_solve_axial(fibres, laws, ty, tz, n)[0] == t[2]
