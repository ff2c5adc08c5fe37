"""Flutter: the critical speed of a deck whose only free DOFs are one node's
heave and twist, against an independent solver written here (same modal
projection, flat-plate derivatives from scipy's Bessel functions, numpy
eigenvalues, the same sweep and bisection); chain decks of many modes against
a multi-mode p-k written here (every mode followed up the speed by its mode
shape, the derivatives at each branch's own frequency); the flat plate
against scipy; and the exact texts of the refusals in their check order."""
import math

import numpy as np
import pytest
from scipy import special

import vantelorix as v
from worker_runs import stdout_by_worker_count

L = 20.0
B = 20.0
RHO = 1.225
ZETA = 0.005
MASS = 150000.0
INERTIA = 5.4e6
OMEGA_H = 2 * math.pi * 0.3
OMEGA_T = 2 * math.pi * 0.75
E = 3e10
NU = 0.2


def deck(extra_node=False):
    """Nodes 1 and 3 clamped, node 2 free in dz and rx only; bars along X."""
    m = v.Model()
    mat = m.add_material(E, nu=NU)
    i_bend = MASS * OMEGA_H ** 2 * L ** 3 / (24.0 * E)
    j_tors = INERTIA * OMEGA_T ** 2 * L / (2.0 * E / (2.0 * (1.0 + NU)))
    s = m.add_section(sx=1.0, ix=j_tors, iy=i_bend, iz=i_bend)
    a, b, c = m.add_node(0, 0, 10), m.add_node(L, 0, 10), m.add_node(2 * L, 0, 10)
    m.add_bar(a, b, s, mat)
    m.add_bar(b, c, s, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(c, "dx dy dz rx ry rz")
    m.support(b, "dx dy ry rz")
    nodes = [a, b, c]
    if extra_node:
        d = m.add_node(3 * L, 0, 10)  # no bar: free along X without stiffness
        m.support(d, "dy dz rx ry rz")
        nodes.append(d)
    return m, nodes


def field(aero=True):
    sec = v.aero_section_constant(B, 0.1, 0.0, 0.0) if aero else None
    return v.WindField(v.wind_profile_power(30.0, 10.0, 0.0), (0.0, 1.0, 0.0), default_aero=sec)


def plate(K):
    """Flat-plate derivatives with heave along the lift direction ex x D and
    twist about ex (Scanlan's frame with both reversed)."""
    k = K / 2.0
    j0, j1, y0, y1 = special.j0(k), special.j1(k), special.y0(k), special.y1(k)
    d = (j1 + y0) ** 2 + (j0 - y1) ** 2
    f = ((y1 - j0) * y1 + (j1 + y0) * j1) / d
    g = -(y1 * y0 + j0 * j1) / d
    p = math.pi
    return (-p * f / k, -p * (1 + f) / (4 * k) - p * g / (2 * k * k), -p * f / (2 * k * k) + p * g / (4 * k),
            p / 2 + p * g / k, p * f / (4 * k), p * (f - 1) / (16 * k) + p * g / (8 * k * k),
            p * f / (8 * k * k) + p / 64 - p * g / (16 * k), -p * g / (4 * k))


GAUSS_X, GAUSS_W = np.polynomial.legendre.leggauss(4)
GAUSS_X, GAUSS_W = 0.5 * (GAUSS_X + 1.0), 0.5 * GAUSS_W


def gauss_stations(shapes, p, q, pos_p, pos_q, lift, axis=None, e1=(0.0, 0.0, 0.0), e2=(0.0, 0.0, 0.0)):
    """Heave (along `lift`) and twist (about `axis`, the bar axis unless
    given) of every mode at four Gauss points of the bar from node p to
    node q, with rho times the length each stands for.  The ends of the
    flexible part move with the nodes as rigid bodies (u + r x e); along it
    the translation is cubic across the axis (Hermite, the slope at an end
    r x ex) and the twist linear.  `shapes`: per mode, nodes x 6."""
    e1, e2 = np.array(e1, float), np.array(e2, float)
    ex = np.array(pos_q, float) + e2 - np.array(pos_p, float) - e1
    length = np.linalg.norm(ex)
    ex /= length
    axis = ex if axis is None else np.array(axis, float)
    out = []
    for xi, w in zip(GAUSS_X, GAUSS_W):
        hm = [1 - 3 * xi ** 2 + 2 * xi ** 3, length * (xi - 2 * xi ** 2 + xi ** 3), 3 * xi ** 2 - 2 * xi ** 3,
              length * (xi ** 3 - xi ** 2)]
        heave, twist = [], []
        for s in shapes:
            t1, t2 = s[p, :3] + np.cross(s[p, 3:], e1), s[q, :3] + np.cross(s[q, 3:], e2)
            r1, r2 = s[p, 3:], s[q, 3:]
            t = ((1 - xi) * (t1 @ ex) + xi * (t2 @ ex)) * ex
            t = t + hm[0] * (t1 - (t1 @ ex) * ex) + hm[1] * np.cross(r1, ex) + hm[2] * (t2 - (t2 @ ex) * ex) \
                + hm[3] * np.cross(r2, ex)
            heave.append(t @ lift)
            twist.append(((1 - xi) * r1 + xi * r2) @ axis)
        out.append((np.array(heave), np.array(twist), RHO * length * w))
    return out


def deck_stations(modes, n_bars, span):
    """The stations of a straight deck of n_bars bars along X under a wind
    along +Y: heave along Z, twist about X."""
    shapes = [np.ravel(modes.mode_shape(i)).reshape(-1, 6) for i in range(modes.n_modes())]
    lb = span / n_bars
    out = []
    for p in range(n_bars):
        out += gauss_stations(shapes, p, p + 1, (lb * p, 0, 0), (lb * (p + 1), 0, 0), np.array([0.0, 0.0, 1.0]))
    return out


class Oracle:
    def __init__(self, modes, n_nodes, zeta=ZETA):
        self.zeta = zeta
        om = modes.omegas()
        self.active = [i for i, w in enumerate(om) if w > 1e-9]
        self.wmax = max(om[i] for i in self.active)
        self.what = np.array([om[i] / self.wmax for i in self.active])
        shapes = [np.ravel(modes.mode_shape(i)).reshape(-1, 6) for i in self.active]
        # Bars (0, 1) and (1, 2): lift along Z, twist about X.
        self.stations = []
        for p1, p2 in ((0, 1), (1, 2)):
            self.stations += gauss_stations(shapes, p1, p2, (L * p1, 0, 0), (L * p2, 0, 0), np.array([0.0, 0.0, 1.0]))

    def system(self, u, wh):
        n = len(self.what)
        k = np.diag(self.what ** 2)
        c = np.diag(2 * self.zeta * self.what)
        kr = self.wmax * wh * B / u
        h1, h2, h3, h4, a1, a2, a3, a4 = plate(kr)
        for h, a, w in self.stations:
            c = c - 0.5 * wh * w * (np.outer(h, h1 * B ** 2 * h + h2 * B ** 3 * a)
                                    + np.outer(a, a1 * B ** 3 * h + a2 * B ** 4 * a))
            k = k - 0.5 * wh ** 2 * w * (np.outer(h, h4 * B ** 2 * h + h3 * B ** 3 * a)
                                         + np.outer(a, a4 * B ** 3 * h + a3 * B ** 4 * a))
        return np.block([[np.zeros((n, n)), np.eye(n)], [-k, -c]])

    def probe(self, u):
        tracks = []
        for wm in self.what:
            w, re = wm, 0.0
            for _ in range(60):
                ev = np.linalg.eigvals(self.system(u, w))
                pos = [e for e in ev if e.imag > 0]
                r = min(pos, key=lambda e: abs(e.imag - w))
                re, new = r.real, r.imag
                done = abs(new - w) <= 1e-11 * (abs(w) + 1)
                w = new
                if done:
                    break
            tracks.append((-re / math.hypot(re, w), re, w))
        m = min(range(len(tracks)), key=lambda i: tracks[i][0])
        _, re, im = tracks[m]
        stable = max(np.linalg.eigvals(self.system(u, max(im, 0.0))).real) < 0
        return stable, m, re, im

    def speed(self, u_min, u_max, n):
        assert self.probe(u_min)[0]
        du = (u_max - u_min) / n
        lo = u_min
        for l in range(1, n + 1):
            ul = l * du + u_min
            if self.probe(ul)[0]:
                lo = ul
                continue
            hi = ul
            break
        else:
            raise AssertionError("no crossing")
        for _ in range(80):
            mid = (lo + hi) * 0.5
            if lo >= mid or mid >= hi:
                break
            if self.probe(mid)[0]:
                lo = mid
            else:
                hi = mid
        _, m, re, im = self.probe(hi)
        return hi, self.wmax * max(im, 0.0), self.active[m], -re / math.hypot(re, im)


def masses(node, eccentric):
    if eccentric:
        return v.eccentric_point_mass(MASS, (0.0, 1.5, 0.0), (INERTIA, INERTIA, INERTIA))
    return [MASS, MASS, MASS, INERTIA, INERTIA, INERTIA]


@pytest.mark.parametrize("eccentric", [False, True])
def test_critical_speed_matches_independent_solver(eccentric):
    m, nodes = deck()
    if eccentric:
        modes = m.modal_analysis_full([(nodes[1], masses(nodes[1], True))])
    else:
        modes = m.modal_analysis([(nodes[1], masses(nodes[1], False))])
    assert modes.n_modes() == 2
    shapes = [np.ravel(modes.mode_shape(i)) for i in range(2)]
    mixed = all(abs(s[8]) > 1e-9 and abs(s[9]) > 1e-9 for s in shapes)
    assert mixed == eccentric
    sweep = v.FlutterSweep(5.0, 300.0, 20)
    r = m.flutter_speed(modes, field(), v.AeroDerivatives.flat_plate(), ZETA, sweep)
    u_cr, omega, mode, damping = Oracle(modes, 3).speed(5.0, 300.0, 20)
    assert r.u_cr == pytest.approx(u_cr, rel=1e-6)
    assert r.omega == pytest.approx(omega, rel=1e-6)
    assert r.freq == r.omega / 6.283185307179586
    assert r.mode == mode
    assert r.damping_ratio == pytest.approx(damping, abs=1e-6)
    assert abs(r.damping_ratio) < 1e-3
    assert OMEGA_H < r.omega < OMEGA_T * 1.01


def test_mode_counts_a_skipped_rigid_mode_and_tabulated_data_fits():
    # A free node without stiffness adds a rigid-body mode ahead of the others.
    m, nodes = deck(extra_node=True)
    base = m.modal_analysis([(nodes[1], masses(nodes[1], False)), (nodes[3], [MASS] * 6)])
    assert base.omegas()[0] <= 1e-9 < base.omegas()[1]
    plate_rows = [(K,) + plate(K) for K in np.linspace(0.05, 6.0, 400)]
    tab = v.AeroDerivatives.tabulated(plate_rows)
    sweep = v.FlutterSweep(5.0, 300.0, 20)
    exact = m.flutter_speed(base, field(), v.AeroDerivatives.flat_plate(), ZETA, sweep)
    table = m.flutter_speed(base, field(), tab, ZETA, sweep)
    assert table.u_cr == pytest.approx(exact.u_cr, rel=1e-3)
    assert table.mode == exact.mode
    m3, n3 = deck()
    alone = m3.flutter_speed(m3.modal_analysis([(n3[1], masses(n3[1], False))]), field(),
                             v.AeroDerivatives.flat_plate(), ZETA, sweep)
    assert exact.mode == alone.mode + 1
    assert exact.u_cr == pytest.approx(alone.u_cr, rel=1e-9)


SPAN, MU, I_MU = 240.0, 25000.0, 4.0e6   # m, kg/m, kg m^2/m


def chain(n_bars, offsets=(0.0,)):
    """A steel box deck of SPAN in n_bars bars along X, clamped at both ends,
    heave and twist free at every inner node with the deck's mass and polar
    inertia lumped there; the bending stiffness goes with 1/n_bars^2 so that
    every chain has about the same heave frequencies.  One such deck stands
    at each of the Y `offsets`, sharing nothing with the others."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3)
    i_b = 1.2 / n_bars ** 2
    box = m.add_section(sx=0.8, ix=0.5, iy=i_b, iz=i_b)
    lb = SPAN / n_bars
    masses = []
    for y in offsets:
        nodes = [m.add_node(lb * i, y, 30.0) for i in range(n_bars + 1)]
        for a, b in zip(nodes, nodes[1:]):
            m.add_bar(a, b, box, steel)
        for end in (nodes[0], nodes[-1]):
            m.support(end, "dx dy dz rx ry rz")
        for inner in nodes[1:-1]:
            m.support(inner, "dx dy ry rz")
        masses += [(n, [0.0, 0.0, MU * lb, I_MU * lb, 0.0, 0.0]) for n in nodes[1:-1]]
    return m, m.modal_analysis(masses)


class MultiModePK:
    """p-k in dimensional units: each mode's root is iterated to the frequency
    at which the flat-plate derivatives are taken, the root picked by its
    modal assurance against the branch's shape at the previous speed; the
    speed is marched in steps of `step` and the first undamped branch
    bisected."""

    def __init__(self, modes, n_bars, span=SPAN, b=B, zeta=ZETA, stations=None):
        self.w = np.array(modes.omegas())
        self.b, self.zeta = b, zeta
        st = stations or deck_stations(modes, n_bars, span)
        h = np.array([x[0] for x in st])
        a = np.array([x[1] for x in st])
        w = np.array([x[2] for x in st])[:, None]
        self.hh, self.ha, self.ah, self.aa = h.T @ (w * h), h.T @ (w * a), a.T @ (w * h), a.T @ (w * a)

    def system(self, u, om):
        b = self.b
        h1, h2, h3, h4, a1, a2, a3, a4 = plate(om * b / u)
        n = len(self.w)
        c = np.diag(2 * self.zeta * self.w) - 0.5 * om * (h1 * b ** 2 * self.hh + h2 * b ** 3 * self.ha
                                                          + a1 * b ** 3 * self.ah + a2 * b ** 4 * self.aa)
        k = np.diag(self.w ** 2) - 0.5 * om ** 2 * (h4 * b ** 2 * self.hh + h3 * b ** 3 * self.ha
                                                    + a4 * b ** 3 * self.ah + a3 * b ** 4 * self.aa)
        return np.block([[np.zeros((n, n)), np.eye(n)], [-k, -c]])

    def branch(self, u, root, shape):
        n = len(self.w)
        om = root.imag
        for _ in range(100):
            ev, vec = np.linalg.eig(self.system(u, om))
            q = vec[:n]
            mac = np.abs(q.conj().T @ shape) ** 2 / np.sum(np.abs(q) ** 2, axis=0)
            mac[ev.imag <= 0] = -1.0
            j = int(np.argmax(mac))
            done = abs(ev[j].imag - om) <= 1e-12 * om
            om = ev[j].imag
            if done:
                break
        return ev[j], q[:, j] / np.linalg.norm(q[:, j])

    def speed(self, u_min, step=5.0):
        n = len(self.w)
        state = [self.branch(u_min, 1j * w, np.eye(n)[m].astype(complex)) for m, w in enumerate(self.w)]
        assert all(r.real < 0 for r, _ in state)
        lo = u_min
        while True:
            new = [self.branch(lo + step, *s) for s in state]
            if any(r.real >= 0 for r, _ in new):
                break
            lo, state = lo + step, new
        hi = lo + step
        while hi - lo > 1e-9 * hi:
            mid = 0.5 * (lo + hi)
            new = [self.branch(mid, *s) for s in state]
            if any(r.real >= 0 for r, _ in new):
                hi = mid
            else:
                lo, state = mid, new
        roots = [self.branch(hi, *s)[0] for s in state]
        m = int(np.argmin([-r.real / abs(r) for r in roots]))
        return hi, roots[m].imag, m


@pytest.mark.parametrize("n_bars", [2, 3, 4, 8, 16])
def test_chain_decks_match_a_multi_mode_pk(n_bars):
    m, modes = chain(n_bars)
    assert modes.n_modes() == 2 * (n_bars - 1)
    wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))
    r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 300.0, 20))
    u_cr, omega, mode = MultiModePK(modes, n_bars).speed(5.0)
    assert r.u_cr == pytest.approx(u_cr, rel=1e-6)
    assert r.omega == pytest.approx(omega, rel=1e-6)
    assert r.mode == mode and abs(r.damping_ratio) < 1e-6
    # Heave and twist of the first shape couple: the flutter frequency lies between theirs.
    assert min(modes.omegas()) < r.omega < sorted(modes.omegas())[1 if n_bars == 2 else 2]


ARCH_SWEEP = (5.0, 1000.0, 40)


def arch_footbridge(n_bars, span=90.0, rise=15.0, deck_z=19.0, columns=(30.0, 60.0)):
    """A 90 m arch footbridge (rise 15 m) whose deck, 19 m above the
    springings, stands on two columns at its thirds, each member (arch
    segment, deck span, column) in `n_bars` bars; the deck carries its mass
    and polar inertia, the wind (a 4 m flat plate) crosses the deck alone.
    Returns the model, its modes, the wind and the deck's node rows in the
    mode shapes."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3)
    deck_s = m.add_section(sx=0.25, ix=0.01, iy=0.03, iz=0.6)
    arch_s = m.add_section(sx=0.12, ix=0.02, iy=0.05, iz=0.08)
    col_s = m.add_section(sx=0.02, ix=2e-4, iy=1.5e-4, iz=1.5e-4)
    xs = [0.0, *columns, span]
    z_arch = lambda x: 4.0 * rise * x * (span - x) / span ** 2  # noqa: E731
    deck, arch = [], []
    for a, b in zip(xs, xs[1:]):
        for i in range(n_bars):
            x = a + (b - a) * i / n_bars
            deck.append(m.add_node(x, 0.0, deck_z))
            arch.append(m.add_node(x, 0.0, z_arch(x)))
    deck.append(m.add_node(span, 0.0, deck_z))
    arch.append(m.add_node(span, 0.0, 0.0))
    deck_bars = [m.add_bar(a, b, deck_s, steel) for a, b in zip(deck, deck[1:])]
    for a, b in zip(arch, arch[1:]):
        m.add_bar(a, b, arch_s, steel)
    for k in range(1, len(xs) - 1):
        top, below = deck[k * n_bars], arch[k * n_bars]
        z0 = z_arch(xs[k])
        for i in range(1, n_bars + 1):
            node = top if i == n_bars else m.add_node(xs[k], 0.0, z0 + (deck_z - z0) * i / n_bars)
            m.add_bar(below, node, col_s, steel)
            below = node
    for end in (arch[0], arch[-1]):
        m.support(end, "dx dy dz rx ry rz")
    for end in (deck[0], deck[-1]):
        m.support(end, "dx dy dz rx")
    lb = span / (n_bars * (len(xs) - 1))
    mu, i_mu = 600.0, 600.0 * 4.0 ** 2 / 4.0
    modes = m.modal_analysis([(n, [mu * lb, mu * lb, mu * lb, i_mu * lb, 0.0, 0.0]) for n in deck[1:-1]])
    wind = v.WindField(v.wind_profile_power(40.0, deck_z, 0.0), (0.0, 1.0, 0.0))
    for bar in deck_bars:
        wind.set_bar_aero(bar, v.aero_section_constant(4.0, 0.1, 0.0, 0.0))
    return m, modes, wind, [2 * i for i in range(len(deck))]


@pytest.mark.parametrize("n_bars, n_modes", [(2, 20), (3, 32)])
def test_a_deck_on_an_arch_matches_a_multi_mode_pk(n_bars, n_modes):
    """The modes of the arch and its deck, several of close frequencies,
    one damped out of oscillation before the crossing while the others are
    followed on.  At three bars a member a branch that stops oscillating
    comes to a real root that rounding splits into a pair with an imaginary
    part of 1e-17: taken for an oscillation, it passed for flutter at
    303.5 m/s, 3e-18 Hz, damping ratio -1."""
    m, modes, wind, deck = arch_footbridge(n_bars)
    assert modes.n_modes() == n_modes
    shapes = [np.ravel(modes.mode_shape(i)).reshape(-1, 6) for i in range(modes.n_modes())]
    lb = 90.0 / (len(deck) - 1)
    stations = []
    for k, (p, q) in enumerate(zip(deck, deck[1:])):
        stations += gauss_stations(shapes, p, q, (lb * k, 0, 19.0), (lb * (k + 1), 0, 19.0), np.array([0.0, 0.0, 1.0]))
    r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(*ARCH_SWEEP))
    u_cr, omega, mode = MultiModePK(modes, 0, b=4.0, stations=stations).speed(5.0, step=24.875)
    assert r.u_cr == pytest.approx(u_cr, rel=1e-6)
    assert r.omega == pytest.approx(omega, rel=1e-6)
    assert r.mode == mode and abs(r.damping_ratio) < 1e-6


def deck60(mirror=False, nudge=0.0, n_bars=9, decks=1, lean=(0.0, 0.0), polar=2.0e5, stiffer=0.0):
    """A 60 m deck in nine bars, heave and twist lumped at its inner nodes,
    torsion held at its ends. Its first heave branch is damped out as the wind
    rises (it stops oscillating above 160 m/s) while its first twist branch
    couples with the heave and flutters; a search that lost the damped branch
    took another branch's root and reported a grid-dependent speed, a damped
    mode or the wrong one.  With `decks` = 2, a copy of it stands 30 m
    downwind, sharing nothing with it.  `lean` makes the heave and twist
    masses grow along the deck by those fractions of their mean from end to
    end: the symmetric and antisymmetric modes mix and their branches veer.
    `polar` is the polar inertia per metre.  `stiffer` raises the torsion
    constant of the decks after the first by that fraction."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3)
    boxes = [m.add_section(sx=0.5, ix=0.05 * (1.0 + (stiffer if k else 0.0)), iy=0.02, iz=0.5)
             for k in range(2 if stiffer else 1)]
    lb = 60.0 / n_bars
    masses = []
    for k, y in enumerate([30.0 * k for k in range(decks)]):
        nodes = [m.add_node(lb * i + (nudge if i == 4 else 0.0), y, 20.0) for i in range(n_bars + 1)]
        for a, b in zip(nodes, nodes[1:]):
            m.add_bar(a, b, boxes[min(k, len(boxes) - 1)], steel)
        for end in (nodes[0], nodes[-1]):
            m.support(end, "dx dy dz rx")
        masses += [(n, [0.0, 0.0, 1.0e4 * lb * (1 + lean[0] * (i / n_bars - 0.5)),
                        polar * lb * (1 + lean[1] * (i / n_bars - 0.5)), 0.0, 0.0])
                   for i, n in enumerate(nodes[1:-1], start=1)]
    modes = m.modal_analysis(masses)
    wind = v.WindField(v.wind_profile_power(40.0, 20.0, 0.0), (0.0, -1.0 if mirror else 1.0, 0.0),
                       default_aero=v.aero_section_constant(20.0, 0.1, 0.0, 0.0))
    return m, modes, wind


@pytest.mark.parametrize("zeta", [ZETA, 0.0])
def test_one_branch_crossing_whatever_the_grid_the_wind_side_and_rounding(zeta):
    runs = []
    for n, mirror, nudge in [(30, False, 0.0), (46, False, 0.0), (59, True, 0.0), (66, False, 1.0e-14),
                             (30, True, 0.0)]:
        m, modes, wind = deck60(mirror, nudge)
        runs.append(m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), zeta, v.FlutterSweep(5.0, 600.0, n)))
    m, modes, _ = deck60()
    u_cr, omega, _ = MultiModePK(modes, 9, span=60.0, b=20.0, zeta=zeta).speed(5.0)
    for r in runs:
        assert r.u_cr == pytest.approx(u_cr, rel=1e-6) and r.omega == pytest.approx(omega, rel=1e-6)
        assert r.u_cr == pytest.approx(runs[0].u_cr, rel=1e-12)
        assert r.mode == runs[0].mode and abs(r.damping_ratio) < 1e-9
    # The branch that flutters is the first twist, coupled down towards the heave.
    shape = np.ravel(modes.mode_shape(runs[0].mode)).reshape(-1, 6)
    assert np.abs(shape[:, 2]).max() < 1e-9 * np.abs(shape[:, 3]).max()
    assert modes.omegas()[0] < runs[0].omega < modes.omegas()[runs[0].mode]


def neutral_speeds(modes, stations, b, zeta, k_range=(0.05, 5.0), n=600, derivs=None):
    """Every speed at which a root of the deck crosses the imaginary axis,
    found without following any branch (the k method): at a reduced
    frequency K the motion e^(p t) solves (W^2 + p C + p^2 (I + Q(K))) q = 0
    with Q the self-excited forces over p^2 (flat plate from the Hankel
    functions); a neutral root p = i omega there flies at U = omega b / K, and
    the count of roots with Re p > 0 changes across it.  `derivs`, when
    given, takes the place of the flat plate: K -> H1*..H4*, A1*..A4*."""
    w = np.array(modes.omegas())
    n_m = len(w)

    def q(K):
        k = K / 2.0
        c = special.hankel2(1, k) / (special.hankel2(1, k) + 1j * special.hankel2(0, k))
        f, g, p = c.real, c.imag, math.pi
        # Scanlan's signs (heave down, twist nose up), which the lift
        # direction and the twist about the axis, both reversed, keep.
        h1, h2 = -p * f / k, -p * (1 + f) / (4 * k) - p * g / (2 * k * k)
        h3, h4 = -p * f / (2 * k * k) + p * g / (4 * k), p / 2 + p * g / k
        a1, a2 = p * f / (4 * k), p * (f - 1) / (16 * k) + p * g / (8 * k * k)
        a3, a4 = p * f / (8 * k * k) + p / 64 - p * g / (16 * k), -p * g / (4 * k)
        if derivs:
            h1, h2, h3, h4, a1, a2, a3, a4 = derivs(K)
        out = np.zeros((n_m, n_m), complex)
        for h, a, weight in stations:   # stiffness terms + i damping terms, times omega^2 = -p^2
            out += 0.5 * weight * (np.outer(h, h4 * b ** 2 * h + h3 * b ** 3 * a) + np.outer(a, a4 * b ** 3 * h + a3 * b ** 4 * a)
                                   + 1j * (np.outer(h, h1 * b ** 2 * h + h2 * b ** 3 * a)
                                           + np.outer(a, a1 * b ** 3 * h + a2 * b ** 4 * a)))
        return out

    def roots(K):
        inv = np.linalg.inv(np.eye(n_m) + q(K))
        a = np.block([[np.zeros((n_m, n_m)), np.eye(n_m)], [-inv @ np.diag(w ** 2), -inv @ np.diag(2 * zeta * w)]])
        r = np.linalg.eigvals(a)
        return r[r.imag > 0]

    def rising(K):
        return int(np.sum(roots(K).real > 0))

    speeds = []
    ks = np.geomspace(*k_range, n)
    for k0, k1 in zip(ks, ks[1:]):
        if rising(k0) == rising(k1):
            continue
        for _ in range(100):
            mid = 0.5 * (k0 + k1)
            if rising(mid) == rising(k0):
                k0 = mid
            else:
                k1 = mid
        r = roots(k1)
        speeds.append(r[np.argmin(np.abs(r.real))].imag * b / k1)
    return sorted(speeds)


def deck60_stations(modes, n_bars=9):
    """Heave (dz) and twist (rx) of every mode at the Gauss points of each
    bar, and rho times the length each stands for."""
    return deck_stations(modes, n_bars, 60.0)


@pytest.mark.parametrize("zeta", [ZETA, 0.0])
@pytest.mark.parametrize("lean, mode", [((0.0, 0.0), 2), ((1.2, -1.0), 1)])
def test_coarse_sweeps_follow_the_branches_to_the_first_crossing(lean, mode, zeta):
    """One interval over the whole range, or a few: the heave branch that
    stops oscillating must not pass for a root that merely looks like it, and
    on the leaning deck, whose second and third modes (1.15 and 1.17 Hz) veer,
    two branches must not both land on the one that stays damped, leaving the
    crossing untracked (the sweep then found no flutter, or a speed twice
    too high).  Oracle: the first neutral speed found without tracking; the
    branch that flutters was identified by following every root in small
    steps (the twist of the plain deck, the second mode of the leaning one)."""
    m, modes, wind = deck60(lean=lean)
    first = neutral_speeds(modes, deck60_stations(modes), 20.0, zeta)[0]
    for u_min, u_max, n, mirror in [(5.0, 600.0, 30, False), (50.0, 250.0, 1, False), (100.0, 1000.0, 3, True),
                                    (1.0, 300.0, 7, False)]:
        m, modes, wind = deck60(mirror, lean=lean)
        r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), zeta, v.FlutterSweep(u_min, u_max, n))
        assert r.u_cr == pytest.approx(first, rel=1e-7) and r.mode == mode and abs(r.damping_ratio) < 1e-9


def test_a_coarse_step_that_jumps_between_roots_is_searched_again_in_finer_steps():
    """Derivatives from a coarse table (ten rows, linear between them) on a
    leaning four-bar deck, 5 % damping: over a long step a branch took
    another's root, and the bisection closed on that jump (damping -0.34 at
    151 m/s on one, two or four intervals) instead of a crossing.  Every
    interval count must find the first crossing, at zero damping.  Oracle:
    the first neutral speed found without tracking, the same rows
    interpolated by numpy."""
    rows = np.array([(K,) + plate(K) for K in 0.1 + 0.3 * np.arange(10)])
    table = v.AeroDerivatives.tabulated([tuple(r) for r in rows])
    m, modes, wind = deck60(n_bars=4, lean=(-1.397, 0.811), polar=6.074e4)
    first = neutral_speeds(modes, deck_stations(modes, 4, 60.0), 20.0, 0.05, k_range=(0.02, 10.0), n=2000,
                           derivs=lambda K: [np.interp(K, rows[:, 0], rows[:, j]) for j in range(1, 9)])[0]
    assert first == pytest.approx(190.181, abs=1e-3)
    runs = [m.flutter_speed(modes, wind, table, 0.05, v.FlutterSweep(1.0, 601.0, n)) for n in (1, 2, 3, 4, 6, 12)]
    for r in runs:
        assert r.u_cr == pytest.approx(first, rel=1e-7) and abs(r.damping_ratio) < 1e-9
        assert r.omega == pytest.approx(runs[0].omega, rel=1e-9) and r.mode == runs[0].mode


def test_a_jump_no_finer_step_resolves_is_refused_by_name():
    """Another ten-row table, on the same deck: a branch's damping jumps from
    positive to -0.17 at 58 m/s however fine the steps (its p-k frequency
    has no fixed point left nearby), while no root reaches zero damping
    before 110 m/s.  No flutter speed is reported at the jump."""
    table = v.AeroDerivatives.tabulated([(K,) + plate(K) for K in np.linspace(0.05, 6.0, 10)])
    m, modes, wind = deck60(n_bars=4, lean=(-1.397, 0.811), polar=6.074e4)
    for n in (1, 3):
        with pytest.raises(ValueError, match=r"^wind: the flutter branches could not be followed between 5\d\.\d+ and "
                                             r"5\d\.\d+ m/s - .* refine the sweep"):
            m.flutter_speed(modes, wind, table, 0.05, v.FlutterSweep(1.0, 601.0, n))


def test_a_heave_and_a_twist_mode_of_one_frequency_coupled_by_the_wind():
    """The polar inertia chosen so that the first twist mode and the second
    heave mode (the heave masses leaning, so the wind couples the two) have
    one frequency: in still air any mix of the two is a mode, and the wind
    splits that root in two whose shapes no still-air shape singles out.  Both
    branches must be followed, one root each, whatever the sweep: the first
    neutral speed (no tracking), never a later crossing or none at all.  The
    mode reported is the first of the two, whichever mix of heave and twist
    the rounding of the eigen-solve put in each (it reported the second under
    some CPUs' kernels)."""
    def heave_and_twist(modes):
        w, out = modes.omegas(), {}
        for i in range(modes.n_modes()):
            s = np.ravel(modes.mode_shape(i)).reshape(-1, 6)
            kind = "heave" if np.abs(s[:, 2]).max() > np.abs(s[:, 3]).max() else "twist"
            out.setdefault(kind, []).append(w[i])
        return out["heave"][1], out["twist"][0]
    _, modes, _ = deck60(lean=(1.8, 0.0))
    h2, t1 = heave_and_twist(modes)
    m, modes, wind = deck60(lean=(1.8, 0.0), polar=2.0e5 * (t1 / h2) ** 2)
    # The twist frequencies go as one over the root of the polar inertia, the
    # heave ones keep theirs: two modes now stand at h2, and their shapes are
    # any mix of the two (told by frequency, not by shape).
    w = np.array(modes.omegas())
    pair = np.flatnonzero(np.abs(w - h2) < 1e-9 * h2)
    assert len(pair) == 2 and abs(w[pair[1]] - w[pair[0]]) < 1e-12 * h2
    assert np.abs(w[pair[0] - 1] - h2) > 1e-3 * h2 and np.abs(w[pair[1] + 1] - h2) > 1e-3 * h2
    first = neutral_speeds(modes, deck60_stations(modes), 20.0, ZETA)[0]
    for u_min, u_max, n in [(5.0, 600.0, 30), (50.0, 250.0, 1), (1.0, 300.0, 7), (5.0, 600.0, 400)]:
        r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(u_min, u_max, n))
        assert r.u_cr == pytest.approx(first, rel=1e-7) and abs(r.damping_ratio) < 1e-9
        assert r.mode == pair[0] and r.omega < h2


@pytest.mark.parametrize("zeta", [ZETA, 0.0])
def test_twin_decks_report_one_mode_whatever_the_grid_and_the_wind_side(zeta):
    """Twin decks: every root comes twice, so two branches share the flutter
    root and must be told apart by their order, not by the rounding of their
    damping; a damped heave branch must not take over that repeated root when
    its own roots stop oscillating.  The twins flutter at one deck's speed."""
    runs = []
    for n, mirror in [(30, False), (46, False), (59, True), (66, False), (30, True), (12, False), (13, True)]:
        m, modes, wind = deck60(mirror, n_bars=5, decks=2)
        runs.append(m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), zeta, v.FlutterSweep(5.0, 600.0, n)))
    one, one_modes, wind = deck60(n_bars=5)
    alone = one.flutter_speed(one_modes, wind, v.AeroDerivatives.flat_plate(), zeta, v.FlutterSweep(5.0, 600.0, 30))
    w = modes.omegas()
    for r in runs:
        assert r.mode == runs[0].mode and abs(r.damping_ratio) < 1e-9
        assert r.u_cr == pytest.approx(alone.u_cr, rel=1e-12)
    # The first of the pair of twist modes (one per deck) at the single deck's twist frequency.
    assert w[runs[0].mode] == pytest.approx(one_modes.omegas()[alone.mode], rel=1e-12)
    assert w[runs[0].mode] - w[runs[0].mode - 1] > 1e-6 * w[runs[0].mode]
    shape = np.ravel(modes.mode_shape(runs[0].mode)).reshape(-1, 6)
    assert np.abs(shape[:, 2]).max() < 1e-9 * np.abs(shape[:, 3]).max()


@pytest.mark.parametrize("stiffer", [1e-6, 1e-3])
def test_nearly_twin_decks_report_the_twist_mode_of_the_softer_deck(stiffer):
    """Twin decks, the second a little stiffer in torsion (as the two decks of
    a dual carriageway are): their twist modes nearly repeat and their heave
    modes repeat, and as the wind rises it parts the heave roots by a little.
    The first deck flutters first, at the speed of that deck alone, and the
    mode reported is its twist mode whatever the sweep and the wind side (a
    heave mode of either deck was reported, and the search took some forty
    times as long as on exact twins)."""
    one, one_modes, wind = deck60(n_bars=6)
    alone = one.flutter_speed(one_modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 600.0, 30))
    runs = []
    for n, mirror in [(11, False), (30, False), (11, True), (30, True)]:
        m, modes, wind = deck60(mirror, n_bars=6, decks=2, stiffer=stiffer)
        runs.append(m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 600.0, n)))
    for r in runs:
        assert r.mode == runs[0].mode and abs(r.damping_ratio) < 1e-9
        assert r.u_cr == pytest.approx(alone.u_cr, rel=1e-12) and r.omega == pytest.approx(alone.omega, rel=1e-9)
    assert modes.omegas()[runs[0].mode] == pytest.approx(one_modes.omegas()[alone.mode], rel=1e-12)
    shape = np.ravel(modes.mode_shape(runs[0].mode)).reshape(2, -1, 6)   # first deck, second deck
    assert np.abs(shape[0, :, 2]).max() < 1e-9 * np.abs(shape[0, :, 3]).max()
    assert np.abs(shape[1]).max() < 1e-9 * np.abs(shape[0, :, 3]).max()


def spatial_deck(n_bars, restrained=False, mm=False, lift=0.0):
    """The steel box deck of SPAN in n_bars bars along X, every DOF free at
    its inner nodes, which carry the deck's mass in the three translations
    and its polar inertia; fixed at one end, sliding along X at the other:
    heave, twist, lateral and axial modes (4 n_bars - 3).  `restrained` holds
    the lateral and axial translations: the heave and twist modes alone.
    `mm` builds it in N, mm and t (wind speeds in mm/s).  `lift` raises the
    masses that far above the bar axis: every mode then moves the deck in
    heave or twist, the lateral and axial ones a little.  Returns the model,
    its modes and the wind across it."""
    lf, mf = (1000.0, 1e-3) if mm else (1.0, 1.0)
    m = v.Model()
    steel = m.add_material(2.1e11 / lf ** 2, nu=0.3)
    box = m.add_section(sx=0.8 * lf ** 2, ix=0.5 * lf ** 4, iy=1.2 * lf ** 4, iz=3.0 * lf ** 4)
    lb = SPAN / n_bars
    nodes = [m.add_node(lb * i * lf, 0.0, 30.0 * lf) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, box, steel)
    m.support(nodes[0], "dx dy dz rx ry rz")
    mass, polar = MU * lb * mf, I_MU * lb * mf * lf ** 2
    if restrained:
        m.support(nodes[-1], "dx dy dz rx ry rz")
        for n in nodes[1:-1]:
            m.support(n, "dx dy")
        modes = m.modal_analysis([(n, [0.0, 0.0, mass, polar, 0.0, 0.0]) for n in nodes[1:-1]])
    else:
        m.support(nodes[-1], "dy dz rx ry rz")
        blocks = [(nodes[-1], np.diag([0.5 * mass, 0, 0, 0, 0, 0]).tolist())]
        blocks += [(n, v.eccentric_point_mass(mass, (0.0, 0.0, lift * lf), (polar, 0.0, 0.0))) for n in nodes[1:-1]]
        modes = m.modal_analysis_full(blocks)
    wind = v.WindField(v.wind_profile_power(30.0 * lf, 30.0 * lf, 0.0), (0.0, 1.0, 0.0), rho=RHO * mf / lf ** 3,
                       default_aero=v.aero_section_constant(B * lf, 0.1, 0.0, 0.0))
    return m, modes, wind


def spatial_flutter(n_bars, **kw):
    m, modes, wind = spatial_deck(n_bars, **kw)
    lf = 1000.0 if kw.get("mm") else 1.0
    r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0 * lf, 300.0 * lf, 20))
    return modes, r


@pytest.mark.parametrize("n_bars, mm", [(12, False), (12, True), (24, False)])
def test_a_spatial_deck_flutters_as_the_deck_held_to_heave_and_twist(n_bars, mm):
    """The lateral and axial modes of a straight deck, which no self-excited
    force reaches (their heave and twist are the rounding of their other
    components), leave the flutter of its heave and twist modes as it is:
    the speed, frequency and mode of the deck restrained to heave and twist,
    in SI and in N, mm, t alike."""
    held, h = spatial_flutter(n_bars, restrained=True)
    free, f = spatial_flutter(n_bars, mm=mm)
    lf = 1000.0 if mm else 1.0
    assert held.n_modes() == 2 * (n_bars - 1) and free.n_modes() == 4 * (n_bars - 1) + 1
    assert f.u_cr / lf == pytest.approx(h.u_cr, rel=1e-9) and f.freq == pytest.approx(h.freq, rel=1e-9)
    assert free.omegas()[f.mode] == pytest.approx(held.omegas()[h.mode], rel=1e-9)


def test_modes_that_move_the_deck_a_little_take_part_in_flutter():
    """Masses 10 cm above the bar axis: every lateral and axial mode heaves or
    twists the deck, by a thousandth of the main modes' amplitude or more,
    and together they move the flutter speed by some 2e-6.  Against a k method
    over all the modes (no branch followed); the same method over the heave
    and twist modes alone shows what leaving them out would cost."""
    n_bars = 6
    modes, r = spatial_flutter(n_bars, lift=0.1)
    stations = deck_stations(modes, n_bars, SPAN)
    exposure = sum(B ** 2 * (h ** 2 + B ** 2 * a ** 2) for h, a, _ in stations)
    # The heave and twist modes: dz or rx the largest of their nodes' motion
    # (the axial modes turn the nodes about Y too, which heaves the bars
    # between them).
    main = np.array([i for i in range(modes.n_modes())
                     if np.argmax(np.abs(np.ravel(modes.mode_shape(i)).reshape(-1, 6)).max(axis=0)) in (2, 3)])
    assert len(main) == 2 * (n_bars - 1) and exposure.min() > 1e-8 * exposure.max()

    class Main:
        def omegas(self):
            return [modes.omegas()[i] for i in main]

    every = neutral_speeds(modes, stations, B, ZETA)[0]
    only_main = neutral_speeds(Main(), [(h[main], a[main], w) for h, a, w in stations], B, ZETA)[0]
    assert r.u_cr == pytest.approx(every, rel=1e-8)
    assert abs(only_main / every - 1.0) > 1e-6


def test_chain_flutter_is_the_same_bits_on_any_worker_count():
    script = ("import vantelorix as v\n"
              "from test_flutter import chain, B, ZETA\n"
              "m, modes = chain(8)\n"
              "wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), (0.0, 1.0, 0.0),\n"
              "                   default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))\n"
              "r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 300.0, 20))\n"
              "print(repr((r.u_cr, r.omega, r.mode, r.damping_ratio)))\n")
    one, eight = stdout_by_worker_count(script, [1, 8])
    assert one == eight and one.startswith("(")


def refusal_rows():
    m, nodes = deck()
    modes = m.modal_analysis([(nodes[1], masses(nodes[1], False))])
    big, big_nodes = deck(extra_node=True)
    big_modes = big.modal_analysis([(big_nodes[1], masses(big_nodes[1], False)), (big_nodes[3], [MASS] * 6)])
    fixed, fixed_nodes = deck()
    fixed.support(fixed_nodes[1], "dz rx")
    pl = v.AeroDerivatives.flat_plate()
    ok = v.FlutterSweep(5.0, 300.0, 20)
    wide = m.flutter_speed(modes, field(), pl, ZETA, ok)
    return [
        ("u_min", lambda: m.flutter_speed(modes, field(), pl, ZETA, v.FlutterSweep(0.0, -1.0, 0)),
         "wind: flutter wind-speed sweep invalid - u_min must be finite and > 0 (got 0)"),
        ("u_max", lambda: m.flutter_speed(modes, field(), pl, ZETA, v.FlutterSweep(10, 10, 5)),
         "wind: flutter wind-speed sweep invalid - u_max must be finite and > u_min (got u_max = 10, u_min = 10)"),
        ("n_intervals", lambda: m.flutter_speed(modes, field(), pl, ZETA, v.FlutterSweep(10, 20, 0)),
         "wind: flutter wind-speed sweep invalid - n_intervals must be >= 1"),
        ("zeta before basis", lambda: m.flutter_speed(big_modes, field(), pl, -0.01, ok),
         "wind: flutter parameter invalid - modal damping zeta must be finite and >= 0 (got -0.01)"),
        ("model", lambda: fixed.flutter_speed(modes, field(), pl, ZETA, ok),
         "wind: model could not be validated for flutter - no free DOFs after supports"),
        ("shape size", lambda: m.flutter_speed(big_modes, field(), pl, ZETA, ok),
         "wind: modal basis does not match the model - mode 0 shape has 24 DOFs but the model has n_full = 18"),
        ("no station", lambda: m.flutter_speed(modes, field(aero=False), pl, ZETA, ok),
         "wind: no bar carries an aerodynamic section - there are no self-excited forces to couple the modes in "
         "flutter (assign an AeroSection or set default_aero)"),
        ("unstable at u_min", lambda: m.flutter_speed(modes, field(), pl, ZETA,
                                                      v.FlutterSweep(wide.u_cr * 1.1, 400.0, 3)),
         f"wind: the structure is already aeroelastically unstable at the sweep lower bound u_min = "
         f"{wide.u_cr * 1.1!r} m/s - no stable->unstable crossing can be bracketed from below; lower u_min so "
         f"the sweep starts in the stable regime"),
        ("no crossing", lambda: m.flutter_speed(modes, field(), pl, ZETA, v.FlutterSweep(5, 10.5, 2)),
         "wind: no flutter (no modal-damping zero-crossing) in the swept range [5, 10.5] m/s - the structure is "
         "stable across the whole sweep; widen the sweep / raise u_max to bracket a crossing if a flutter speed "
         "is expected"),
    ]


@pytest.mark.parametrize("label,call,text", refusal_rows(), ids=lambda x: x if isinstance(x, str) else "")
def test_refusal_texts(label, call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_derivative_table_texts_and_conversion():
    rows = [(0.0,) + (0.0,) * 8]
    cases = [
        ([], "flutter-derivative table is empty"),
        (rows, "row 0 reduced frequency K = 0 must be > 0"),
        ([(1.0,) + (0.0,) * 8, (1.0,) + (0.0,) * 8],
         "reduced-frequency column must be strictly ascending (row 1 K = 1 <= previous 1)"),
        ([(1.0,) + (float("nan"),) + (0.0,) * 7], "row 0 has a non-finite value"),
    ]
    for rows, detail in cases:
        with pytest.raises(ValueError) as e:
            v.AeroDerivatives.tabulated(rows)
        assert str(e.value) == "wind: Scanlan flutter-derivative table invalid - " + detail
    with pytest.raises(TypeError):
        v.AeroDerivatives.tabulated([[1.0] + [0.0] * 8])
    with pytest.raises(ValueError):
        v.AeroDerivatives.tabulated([(1.0, 0.0)])
    with pytest.raises(TypeError):
        v.FlutterSweep(1.0, 2.0, 3.0)
    with pytest.raises(TypeError) as e:
        deck()[0].flutter_speed(None, field(), v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(1, 2, 1))
    assert "modes" in str(e.value.__notes__ if hasattr(e.value, "__notes__") else e.value)


def test_twin_decks_flutter_as_one():
    """Two copies of a chain deck side by side: every mode comes twice at one
    frequency, so two branches share each root; the decks share no force, so
    they flutter at the speed of one deck."""
    m, twin = chain(4, offsets=(0.0, 50.0))
    wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))
    sweep = v.FlutterSweep(5.0, 300.0, 20)
    one, modes = chain(4)
    alone = one.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, sweep)
    both = m.flutter_speed(twin, wind, v.AeroDerivatives.flat_plate(), ZETA, sweep)
    assert twin.n_modes() == 2 * modes.n_modes()
    assert both.u_cr == pytest.approx(alone.u_cr, rel=1e-12)
    assert both.omega == pytest.approx(alone.omega, rel=1e-9)


@pytest.mark.parametrize("plan_deg", [30.0, 90.0])
def test_a_deck_skewed_in_plan_with_its_torsional_inertia_as_a_block(plan_deg):
    """The chain deck turned in plan, its polar inertia given as the block
    J a a^T about the deck's axis a (rounding leaves a residue across it) and
    its bending rotations free without mass: the same modes, so the same
    flutter speed, as the deck along X with lumped masses."""
    n_bars, lb = 4, SPAN / 4
    t = math.radians(plan_deg)
    axis = np.array([math.cos(t), math.sin(t), 0.0])
    results = []
    for turned in (False, True):
        m = v.Model()
        steel = m.add_material(2.1e11, nu=0.3)
        box = m.add_section(sx=0.8, ix=0.5, iy=1.2 / n_bars ** 2, iz=1.2 / n_bars ** 2)
        along = axis if turned else np.array([1.0, 0.0, 0.0])
        nodes = [m.add_node(*(lb * i * along + [0.0, 0.0, 30.0])) for i in range(n_bars + 1)]
        for a, b in zip(nodes, nodes[1:]):
            m.add_bar(a, b, box, steel)
        for end in (nodes[0], nodes[-1]):
            m.support(end, "dx dy dz rx ry rz")
        for inner in nodes[1:-1]:
            m.support(inner, "dx dy")
        if turned:
            blk = I_MU * lb * np.outer(axis, axis)
            block = np.zeros((6, 6))
            block[2, 2] = MU * lb
            block[3:, 3:] = blk
            modes = m.modal_analysis_full([(n, block.tolist()) for n in nodes[1:-1]])
        else:
            modes = m.modal_analysis([(n, [0.0, 0.0, MU * lb, I_MU * lb, 0.0, 0.0]) for n in nodes[1:-1]])
        wind_dir = np.cross([0.0, 0.0, 1.0], along)
        wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), tuple(wind_dir),
                           default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))
        r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 300.0, 20))
        results.append((modes.n_modes(), modes.omegas(), r.u_cr))
    (n0, w0, u0), (n1, w1, u1) = results
    assert n1 == n0 == 2 * (n_bars - 1)
    assert w1 == pytest.approx(w0, rel=1e-10)
    assert u1 == pytest.approx(u0, rel=1e-9)


def offset_deck(n_bars, ecc_or, ecc_ex, drawn=False, mirror=False):
    """The spatial steel box deck, its bars drawn with the rigid end offsets
    `ecc_or` and `ecc_ex` (global, the same on every bar) from a line of
    nodes that carries the supports and the masses (placed on the deck's
    flexible part).  `drawn`: the same deck with the offsets drawn as
    stiff bars from the nodes to nodes at the offset ends, the wind on the
    deck bars between those.  Returns the flutter speed, frequency and the
    modes."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3)
    box = m.add_section(sx=0.8, ix=0.5, iy=1.2, iz=3.0)
    rigid = m.add_section(sx=8e5, ix=5e5, iy=1.2e6, iz=3.0e6)
    lb = SPAN / n_bars
    at = [np.array([lb * i, 0.0, 30.0]) for i in range(n_bars + 1)]
    nodes = [m.add_node(*p) for p in at]
    deck_bars = []
    for i, (a, b) in enumerate(zip(nodes, nodes[1:])):
        if drawn:
            ends = [m.add_node(*(at[i] + ecc_or)), m.add_node(*(at[i + 1] + ecc_ex))]
            m.add_bar(a, ends[0], rigid, steel)
            m.add_bar(b, ends[1], rigid, steel)
            deck_bars.append(m.add_bar(ends[0], ends[1], box, steel))
        else:
            deck_bars.append(m.add_bar(a, b, box, steel, ecc_or=ecc_or, ecc_ex=ecc_ex))
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], "dy dz rx ry rz")
    mass, polar = MU * lb, I_MU * lb
    # The deck's mass on its flexible part, halfway between the two offsets.
    mid = tuple(0.5 * (np.array(ecc_or) + ecc_ex))
    blocks = [(nodes[-1], np.diag([0.5 * mass, 0, 0, 0, 0, 0]).tolist())]
    blocks += [(n, v.eccentric_point_mass(mass, mid, (polar, 0.0, 0.0))) for n in nodes[1:-1]]
    modes = m.modal_analysis_full(blocks)
    wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), (0.0, -1.0 if mirror else 1.0, 0.0), rho=RHO)
    for bar in deck_bars:
        wind.set_bar_aero(bar, v.aero_section_constant(B, 0.1, 0.0, 0.0))
    r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 300.0, 20))
    return r, modes


def offset_stations(modes, n_bars, ecc_or, ecc_ex, mirror):
    """Heave and twist at the Gauss points of each flexible part (the ends
    move with the nodes as rigid bodies: u + r x e), and rho times the
    length each stands for."""
    e1, e2 = np.array(ecc_or), np.array(ecc_ex)
    lb = SPAN / n_bars
    axis = np.array([lb, 0.0, 0.0]) + e2 - e1
    axis /= np.linalg.norm(axis)
    lift = np.cross(axis, [0.0, -1.0 if mirror else 1.0, 0.0])
    shapes = [np.ravel(modes.mode_shape(i)).reshape(-1, 6) for i in range(modes.n_modes())]
    out = []
    for p in range(n_bars):
        out += gauss_stations(shapes, p, p + 1, (lb * p, 0, 0), (lb * (p + 1), 0, 0), lift, e1=e1, e2=e2)
    return out


@pytest.mark.parametrize("ecc_or, ecc_ex, mirror", [
    ((0.0, 3.0, 0.0), (0.0, 3.0, 0.0), False),      # deck beside its line of nodes: twist heaves it
    ((0.0, 3.0, 1.0), (0.0, 3.0, 1.0), True),
    ((2.0, 0.0, 0.5), (-2.0, 0.0, 0.5), False),     # the flexible part shorter than the nodes' spacing
    ((2.0, -2.5, 0.5), (-1.0, -2.5, -0.5), True),   # shorter, beside and tilted
])
def test_bars_with_rigid_offsets_flutter_as_the_offsets_drawn_as_stiff_bars(ecc_or, ecc_ex, mirror):
    """The stations of bars with rigid end offsets lie on the bars' flexible
    parts: their length is that part's, and their heave is the nodes'
    translation carried over the offsets (a deck 3 m beside its nodes
    fluttered at 32.4 m/s against 40.4)."""
    r, modes = offset_deck(6, ecc_or, ecc_ex, mirror=mirror)
    d, drawn_modes = offset_deck(6, ecc_or, ecc_ex, drawn=True, mirror=mirror)
    # Stiff, not rigid: the drawn offsets agree to some 4e-4.
    assert r.u_cr == pytest.approx(d.u_cr, rel=1e-3) and r.freq == pytest.approx(d.freq, rel=1e-4)
    # Exactly: the k method over every mode, the stations placed here.
    assert r.u_cr == pytest.approx(neutral_speeds(modes, offset_stations(modes, 6, ecc_or, ecc_ex, mirror), B,
                                                  ZETA)[0], rel=1e-7)
    if ecc_or == ecc_ex:
        # The deck drawn along its flexible part: the same deck, exactly.
        straight, _ = offset_deck(6, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0))
        assert r.u_cr == pytest.approx(straight.u_cr, rel=1e-9)


@pytest.mark.parametrize("heights, ecc, named, z", [
    ((-3.0, 1.0, 1.0), None, 0, "-3"),          # the first bar dips below the ground: its lower end is named
    ((1.0, 1.0, 1.0), (0.0, 0.0, -3.0), 1, "-2"),  # nodes above, flexible part below: its end at that node
])
def test_a_station_below_the_profile_names_the_bar_end_below_it(heights, ecc, named, z):
    """The deck of two bars, the first drawn from the middle node to the
    clamped end (two spare nodes ahead, so that no node shares a bar's
    number): the refusal names a node and that node's end height, never the
    bar's number nor its mid-height."""
    m = v.Model()
    mat = m.add_material(E, nu=NU)
    s = m.add_section(sx=1.0, ix=1.0, iy=1.0, iz=1.0)
    for x in (100.0, 200.0):
        m.support(m.add_node(x, 50.0, 10.0), "dx dy dz rx ry rz")
    a, b, c = (m.add_node(L * i, 0.0, h) for i, h in enumerate(heights))
    m.add_bar(b, a, s, mat, ecc_or=ecc, ecc_ex=ecc)
    m.add_bar(b, c, s, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(c, "dx dy dz rx ry rz")
    m.support(b, "dx dy ry rz")
    modes = m.modal_analysis([(b, [MASS, MASS, MASS, INERTIA, INERTIA, INERTIA])])
    with pytest.raises(ValueError) as e:
        m.flutter_speed(modes, field(), v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 300.0, 20))
    assert str(e.value) == (f"wind: node {(a, b)[named]} height z = {z} is out of the profile's valid range (must "
                            f"exceed 0); the mean-velocity profile cannot be evaluated there")


def arc_deck(radius, sway_offset, mirror, n_bars):
    """The spatial steel box deck of SPAN in n_bars bars on an arc of `radius`
    in plan (straight for inf), clamped at both ends, every DOF free at its
    inner nodes; its mass `sway_offset` off the axis across the deck and its
    polar inertia about the axis.  The curvature turns the heave's bending
    rotation into twist and mixes heave, twist and sway in every mode."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3)
    box = m.add_section(sx=0.8, ix=0.5, iy=1.2, iz=3.0)
    th = SPAN / radius
    ts = [th * (i / n_bars - 0.5) for i in range(n_bars + 1)]
    if radius == math.inf:
        pos = [np.array([SPAN * i / n_bars, 0.0, 30.0]) for i in range(n_bars + 1)]
        axes = [np.array([1.0, 0.0, 0.0])] * (n_bars + 1)
    else:
        pos = [np.array([radius * math.sin(t), radius * (1.0 - math.cos(t)), 30.0]) for t in ts]
        axes = [np.array([math.cos(t), math.sin(t), 0.0]) for t in ts]
    nodes = [m.add_node(*p) for p in pos]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, box, steel)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], "dx dy dz rx ry rz")
    lb = SPAN / n_bars
    blocks = []
    for n, a in zip(nodes[1:-1], axes[1:-1]):
        across = np.cross([0.0, 0.0, 1.0], a)
        blk = np.array(v.eccentric_point_mass(MU * lb, tuple(sway_offset * across), (0.0, 0.0, 0.0)))
        blk[3:, 3:] += I_MU * lb * np.outer(a, a)
        blocks.append((n, blk.tolist()))
    modes = m.modal_analysis_full(blocks)
    d = np.array([0.0, -1.0 if mirror else 1.0, 0.0])
    wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), tuple(d),
                       default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))
    shapes = [np.ravel(modes.mode_shape(i)).reshape(-1, 6) for i in range(modes.n_modes())]
    stations = []
    for p in range(n_bars):
        ex = pos[p + 1] - pos[p]
        length = np.linalg.norm(ex)
        ex /= length
        across = d - (d @ ex) * ex
        lift = np.cross(ex, across / np.linalg.norm(across))
        stations += gauss_stations(shapes, p, p + 1, pos[p], pos[p + 1], lift)
    return m, modes, wind, stations


@pytest.mark.parametrize("radius, sway_offset, n_bars", [(math.inf, 0.5, 8), (1e5, 0.0, 4), (1e5, 0.5, 8),
                                                         (3000.0, 0.0, 8)])
def test_decks_whose_modes_mix_heave_twist_and_sway_against_a_k_method(radius, sway_offset, n_bars):
    """Decks curved in plan or with their mass off the axis: no mode is pure,
    every one is followed, and the side the wind comes from matters (a
    curvature of 2.4e-3 rad over the span moves u_cr by 5 %, one way or the
    other with the side; on an arc of 3 km, 30 m/s against 470).  Against the
    k method over every mode, without tracking."""
    speeds = []
    for mirror in (False, True):
        m, modes, wind, stations = arc_deck(radius, sway_offset, mirror, n_bars)
        r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 600.0, 20))
        first = neutral_speeds(modes, stations, B, ZETA, k_range=(0.01, 5.0))[0]
        assert r.u_cr == pytest.approx(first, rel=1e-7) and abs(r.damping_ratio) < 1e-9
        speeds.append(r.u_cr)
    assert abs(speeds[1] / speeds[0] - 1.0) > 1e-2


def chain_in(option, n_bars=4):
    """The chain deck built with the model option `option`, its inner nodes
    free in what that option and the chain's restraints leave (a plane
    model: dx, dy, rz), with the deck's mass and polar inertia on them."""
    m = v.Model(option)
    steel = m.add_material(2.1e11, nu=0.3)
    i_b = 1.2 / n_bars ** 2
    box = m.add_section(sx=0.8, ix=0.5, iy=i_b, iz=i_b)
    lb = SPAN / n_bars
    nodes = [m.add_node(lb * i, 0.0, 30.0) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, box, steel)
    for end in (nodes[0], nodes[-1]):
        m.support(end, "dx dy dz rx ry rz")
    if option != "plane":
        for inner in nodes[1:-1]:
            m.support(inner, "dx dy ry rz")
    masses = [(n, [MU * lb, MU * lb, MU * lb, I_MU * lb, I_MU * lb, I_MU * lb]) for n in nodes[1:-1]]
    return m, m.modal_analysis(masses)


def flutter_of(m, modes, direction=(0.0, 1.0, 0.0)):
    wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), direction,
                       default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))
    return m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 300.0, 20))


@pytest.mark.parametrize("direction", [(0.0, 1.0, 0.0), (1.0, 1.0, 0.0)])
def test_a_plane_model_is_refused_where_it_answered_no_crossing(direction):
    """A plane model's nodes move in its plane: its deck can neither heave
    nor twist, so no sweep can find or rule out a flutter speed."""
    m, modes = chain_in("plane")
    assert modes.n_modes() > 0
    with pytest.raises(ValueError) as e:
        flutter_of(m, modes, direction)
    assert str(e.value) == (
        "wind: flutter needs the heave and the twist of the bars the wind reaches - the nodes of this 'plane' model "
        "give the bars with an aerodynamic section no heave and no twist (they move in dx, dy, rz only), so no "
        "flutter can be found or ruled out; build the model with option 'spatiale'")


def test_a_grillage_deck_flutters_as_the_same_spatial_deck():
    """A grillage carries the deck's heave and twist: it is checked, and
    flutters as the spatial deck restrained to them."""
    grill = flutter_of(*chain_in("grill"))
    spatial = flutter_of(*chain_in("spatiale"))
    assert grill.u_cr == pytest.approx(spatial.u_cr, rel=1e-9) and grill.freq == pytest.approx(spatial.freq, rel=1e-9)


def test_a_deck_of_two_widths_flutters_as_its_mirror_image():
    """The 60 m deck in eight bars, 20 m wide on one half and 30 m on the
    other, each bar given its section by the id add_bar returned: the deck is
    symmetric about mid-span, so the deck and its mirror image (the widths
    exchanged) flutter at one speed."""
    speeds = []
    for narrow_first in (True, False):
        m, modes, _ = deck60(n_bars=8)
        wind = v.WindField(v.wind_profile_power(40.0, 20.0, 0.0), (0.0, 1.0, 0.0))
        for k, bar in enumerate(range(1, 9)):
            width = 20.0 if (k < 4) == narrow_first else 30.0
            wind.set_bar_aero(bar, v.aero_section_constant(width, 0.1, 0.0, 0.0))
        speeds.append(m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA,
                                      v.FlutterSweep(5.0, 600.0, 40)).u_cr)
    assert speeds[0] == pytest.approx(speeds[1], rel=1e-9)
    # Ids counted from 0 are refused, not laid on the next bar.
    m, modes, _ = deck60(n_bars=8)
    wind = v.WindField(v.wind_profile_power(40.0, 20.0, 0.0), (0.0, 1.0, 0.0))
    for k in range(8):
        wind.set_bar_aero(k, v.aero_section_constant(20.0 if k < 4 else 30.0, 0.1, 0.0, 0.0))
    with pytest.raises(ValueError, match="^wind: set_bar_aero gave an aerodynamic section to bar 0, which is not a bar"):
        m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), ZETA, v.FlutterSweep(5.0, 600.0, 40))
