"""Spectral buffeting and temporal wind on deck bars drawn with rigid end
offsets: the wind acts on each bar's flexible part, which moves as the nodes
carried over the offsets.  The same deck drawn with its nodes at the offset
ends (equal offsets), or with the offsets drawn as stiff bars (any offsets),
is the oracle: it has no offsets at all."""
import math
import numpy as np
import pytest

import vantelorix as v

SPAN = 60.0
N_BARS = 6
B = 12.0
MU = 9000.0        # kg/m
I_MU = 2.0e5       # kg m^2/m
HEIGHT = 30.0



def below(n0, decades=12, per=24):
    """Nodes (ascending) and weights of the band (0, n0] below a grid: Gauss-Legendre in ln n, decade by decade,
    down to 1e-12 n0."""
    x, w = np.polynomial.legendre.leggauss(per)
    s = (np.arange(decades)[:, None] + 0.5 * (x + 1.0)[None, :]).ravel() * math.log(10.0)
    n = n0 * np.exp(-s)
    return n[::-1], (0.5 * math.log(10.0) * np.tile(w, decades) * n)[::-1]

def fields(deck_bars, direction=(0.0, 1.0, 0.0)):
    # The stiff bars of the offsets drawn take no wind.
    aero = v.WindField(v.wind_profile_power(30.0, 10.0, 0.16), direction,
                       default_aero=v.aero_section_constant(B, 0.0, 0.0, 0.0))
    for bar in deck_bars:
        aero.set_bar_aero(bar, v.aero_section_constant(B, 0.8, 0.3, 0.12))
    grid = v.FrequencyGrid(0.02, 3.0, 48)
    tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                           [(120.0, 1, 1), (1, 1, 1), (12.0, 1, 1)], "von karman", 10.0, 8.0, grid)
    return aero, tf


def deck(ecc_or, ecc_ex, how):
    """A steel box deck along X at 30 m, forked at both ends, its mass on
    the flexible part.  `how`: "offsets" (bars with the rigid offsets from a
    line of nodes), "stiff" (the offsets drawn as stiff bars to nodes at the
    offset ends) or "axis" (equal offsets only: the nodes placed at the
    offset ends).  Returns the model, its line of nodes (where the supports
    and masses are), the deck bars and the mass blocks."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    box = m.add_section(sx=0.8, ix=0.5, iy=1.2, iz=3.0)
    rigid = m.add_section(sx=8e5, ix=5e5, iy=1.2e6, iz=3.0e6)
    massless = m.add_material(2.1e11, nu=0.3)
    e1, e2 = np.array(ecc_or, float), np.array(ecc_ex, float)
    shift = e1 if how == "axis" else np.zeros(3)
    lb = SPAN / N_BARS
    at = [np.array([lb * i, 0.0, HEIGHT]) + shift for i in range(N_BARS + 1)]
    nodes = [m.add_node(*p) for p in at]
    deck_bars = []
    ends = []
    for i, (a, b) in enumerate(zip(nodes, nodes[1:])):
        if how == "stiff":
            ends.append((m.add_node(*(at[i] + e1)), m.add_node(*(at[i + 1] + e2))))
            deck_bars.append(m.add_bar(*ends[-1], box, steel))
        elif how == "offsets":
            deck_bars.append(m.add_bar(a, b, box, steel, ecc_or=tuple(e1), ecc_ex=tuple(e2)))
        else:
            deck_bars.append(m.add_bar(a, b, box, steel))
    # The stiff bars after the deck's, so that the wind's stations come
    # in the same order in every drawing.
    for a, b, (ea, eb) in zip(nodes, nodes[1:], ends):
        m.add_bar(a, ea, rigid, massless)
        m.add_bar(b, eb, rigid, massless)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], "dy dz rx ry rz")
    # The deck's mass halfway between the two offset ends.
    mid = (0.0, 0.0, 0.0) if how == "axis" else tuple(0.5 * (e1 + e2))
    blocks = [(n, v.eccentric_point_mass(MU * lb, mid, (I_MU * lb, 0.0, 0.0))) for n in nodes[1:-1]]
    return m, nodes, deck_bars, blocks


def spectral(ecc_or, ecc_ex, how, direction=(0.0, 1.0, 0.0)):
    m, nodes, deck_bars, blocks = deck(ecc_or, ecc_ex, how)
    aero, tf = fields(deck_bars, direction)
    modes = m.modal_analysis_full(blocks)
    return m.spectral_buffeting(modes, tf, aero, 0.01), nodes, modes.n_modes()


def temporal(ecc_or, ecc_ex, how, direction=(0.0, 1.0, 0.0)):
    m, nodes, deck_bars, blocks = deck(ecc_or, ecc_ex, how)
    aero, tf = fields(deck_bars, direction)
    opts = v.TemporalWindOptions(3.0, 64, 0.02, 0.002)
    return m.temporal_wind(tf, aero, 7, 0.05, 600, opts, nodal_masses=blocks), nodes


def carried(read, node, ecc):
    """The six components `read` gives at `node`, its translation carried
    over the offset `ecc` (u + r x e)."""
    u = np.array([read(node, c) for c in range(6)])
    if ecc is not None:
        u[:3] += np.cross(u[3:], ecc)
    return u


# Equal offsets: the same deck drawn on its axis, to rounding.  Beside the
# nodes (the twist then heaves the deck), beside and above (its height is
# the flexible part's), and along the wind's yaw.
EQUAL = [((0.0, 3.0, 0.0), (0.0, 1.0, 0.0)),
         ((0.0, -3.0, 1.5), (0.0, 1.0, 0.0)),
         ((0.0, 3.0, 0.0), (0.5, 1.0, 0.0))]


@pytest.mark.parametrize("ecc, direction", EQUAL)
def test_spectral_buffeting_of_a_deck_beside_its_nodes_is_that_of_the_deck_drawn_on_its_axis(ecc, direction):
    """A deck 3 m beside its line of nodes twisted 67 % more than the same
    deck drawn on its axis when its stations stood node to node."""
    off, nodes, n_off = spectral(ecc, ecc, "offsets", direction)
    axis, axis_nodes, n_axis = spectral(ecc, ecc, "axis", direction)
    assert n_off == n_axis
    for n, na in zip(nodes[1:-1], axis_nodes[1:-1]):
        # The rotations are the deck's in both drawings; the node's
        # translation is the deck's less the rotation's arm.
        for c in (3, 4, 5):
            assert off.rms_at(n, c) == pytest.approx(axis.rms_at(na, c), rel=1e-10, abs=1e-16)
        assert off.rms_at(n, 3) > 1e-6
        assert np.allclose(off.psd_at(n, 3), axis.psd_at(na, 3), rtol=1e-9, atol=1e-12 * max(axis.psd_at(na, 3)))
        assert carried(off.mean_at, n, ecc) == pytest.approx(carried(axis.mean_at, na, None), rel=1e-10, abs=1e-14)


@pytest.mark.parametrize("ecc, direction", EQUAL[:2])
def test_temporal_wind_of_a_deck_beside_its_nodes_is_that_of_the_deck_drawn_on_its_axis(ecc, direction):
    off, nodes = temporal(ecc, ecc, "offsets", direction)
    axis, axis_nodes = temporal(ecc, ecc, "axis", direction)
    for n, na in zip(nodes[1:-1], axis_nodes[1:-1]):
        for c in (3, 4, 5):
            assert off.rms_at(n, c) == pytest.approx(axis.rms_at(na, c), rel=1e-10, abs=1e-16)
            assert off.extremes_at(n, c) == pytest.approx(axis.extremes_at(na, c), rel=1e-10, abs=1e-15)
        assert off.rms_at(n, 3) > 1e-6
        assert carried(off.mean_at, n, ecc) == pytest.approx(carried(axis.mean_at, na, None), rel=1e-10, abs=1e-14)


# Unequal offsets: the flexible part shorter than the nodes' spacing, and
# beside, shorter and tilted; the offsets drawn as stiff bars, to what a
# stiff bar allows.
UNEQUAL = [((1.5, 0.0, 0.5), (-1.5, 0.0, 0.5)),
           ((1.5, -2.5, 0.5), (-1.0, -2.5, -0.5))]


@pytest.mark.parametrize("ecc_or, ecc_ex", UNEQUAL + [((0.0, 3.0, 0.0), (0.0, 3.0, 0.0))])
@pytest.mark.parametrize("route", ["spectral", "temporal"])
def test_bars_with_rigid_offsets_respond_as_the_offsets_drawn_as_stiff_bars(route, ecc_or, ecc_ex):
    run = spectral if route == "spectral" else temporal
    off, nodes = run(ecc_or, ecc_ex, "offsets")[:2]
    stiff, stiff_nodes = run(ecc_or, ecc_ex, "stiff")[:2]
    top = max(stiff.rms_at(n, 3) for n in stiff_nodes[1:-1])
    # Node by node on the line of nodes both drawings share.
    for c in (1, 2, 3):
        rms_scale = max(stiff.rms_at(k, c) for k in stiff_nodes[1:-1])
        mean_scale = max(abs(stiff.mean_at(k, c)) for k in stiff_nodes[1:-1])
        for n, ns in zip(nodes[1:-1], stiff_nodes[1:-1]):
            assert off.rms_at(n, c) == pytest.approx(stiff.rms_at(ns, c), rel=2e-4, abs=2e-4 * rms_scale)
            assert off.mean_at(n, c) == pytest.approx(stiff.mean_at(ns, c), rel=2e-4, abs=2e-4 * mean_scale)
    assert top > 1e-7


# ---------------------------------------------------------------------------
# Decks drawn on a line of nodes of any shape, each bar with its own offsets
# (None: no offset at that end), turned in plan, moved and in N.mm.t: the
# spectral response against a modal projection written here, the temporal
# response against the offsets drawn as stiff bars.

ARC = [(80.0 * np.sin(t), 80.0 * (1.0 - np.cos(t)), HEIGHT) for t in np.linspace(0.0, 0.75, 8)]
STRAIGHT = [(10.0 * i, 0.0, HEIGHT) for i in range(7)]
SECTION = (0.8, 0.3, 0.12)


def radial(k):
    t = np.linspace(0.0, 0.75, 8)[k]
    return (-3.0 * np.sin(t), 3.0 * np.cos(t), -1.0)


class Drawn:
    """A steel box deck on the line of nodes `line` (metres, before the
    turn); bar k runs from node k to node k + 1 (from k + 1 to k with
    `reverse`) with the offsets `offsets(k)` = (at node k, at node k + 1),
    None for none.  `how`: "offsets" or "stiff" (each offset a stiff
    massless bar to a node at its end, which the bars meeting there share).
    Turned by `turn` about Z, moved to `origin`, in N.mm.t with `mm`."""

    def __init__(self, line, offsets, how="offsets", beta=0.0, reverse=False, turn=0.0, origin=(0.0, 0.0, 0.0),
                 mm=False, direction=(0.0, 1.0, 0.0), section=SECTION):
        self.unit = 1000.0 if mm else 1.0
        u, kg = self.unit, (1e-3 if mm else 1.0)
        c, s = np.cos(turn), np.sin(turn)
        self.turn = np.array([[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]])
        self.at = [(self.turn @ np.array(p) + np.array(origin)) * u for p in line]
        self.offsets = [tuple(None if e is None else self.turn @ np.array(e, float) * u for e in offsets(k))
                        for k in range(len(line) - 1)]
        m = v.Model()
        steel = m.add_material(2.1e11 / u ** 2, nu=0.3, rho=7850.0 * kg / u ** 3)
        massless = m.add_material(2.1e11 / u ** 2, nu=0.3)
        box = m.add_section(sx=0.8 * u ** 2, ix=0.5 * u ** 4, iy=1.2 * u ** 4, iz=3.0 * u ** 4)
        rigid = m.add_section(sx=8e5 * u ** 2, ix=5e5 * u ** 4, iy=1.2e6 * u ** 4, iz=3.0e6 * u ** 4)
        self.nodes = [m.add_node(*p) for p in self.at]
        ends, self.deck = {}, []

        def end(k, e):
            key = (k,) + tuple(e)
            if key not in ends:
                ends[key] = (k, m.add_node(*(self.at[k] + e)))
            return ends[key][1]

        for k, (e1, e2) in enumerate(self.offsets):
            a, b = self.nodes[k], self.nodes[k + 1]
            if how == "stiff":
                a, b = (a if e1 is None else end(k, e1)), (b if e2 is None else end(k + 1, e2))
                e1 = e2 = None
            if reverse:
                a, b, e1, e2 = b, a, e2, e1
            kw = {key: tuple(e) for key, e in (("ecc_or", e1), ("ecc_ex", e2)) if e is not None}
            self.deck.append(m.add_bar(a, b, box, steel, beta=beta, **kw))
        # The stiff bars after the deck's: the wind's stations come in the
        # same order in both drawings.
        for k, tip in ends.values():
            m.add_bar(self.nodes[k], tip, rigid, massless)
        m.support(self.nodes[0], "dx dy dz rx ry rz")
        m.support(self.nodes[-1], "dy dz rx ry rz", rot_alpha=turn)
        # Polar inertia the same about every horizontal axis: the deck
        # turned in plan carries the same masses.
        j = (2e6 * kg * u ** 2, 2e6 * kg * u ** 2, 2e4 * kg * u ** 2)
        self.blocks = [(n, v.eccentric_point_mass(9e4 * kg, (0.0, 0.0, 0.0), j)) for n in self.nodes[1:-1]]
        self.direction = self.turn @ np.array(direction, float)
        self.rho = 1.225 * kg / u ** 3
        self.aero = v.WindField(v.wind_profile_power(30.0 * u, 10.0 * u, 0.16), tuple(self.direction), rho=self.rho,
                                default_aero=v.aero_section_constant(B * u, 0.0, 0.0, 0.0))
        for bar in self.deck:
            self.aero.set_bar_aero(bar, v.aero_section_constant(B * u, *section))
        self.section = section
        # Fine enough for the peaks of the modes at 5 % damping: the
        # response is integrated on the grid as it stands.
        self.grid = v.FrequencyGrid(0.02, 3.0, 480)
        self.tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                                    [(120.0 * u, u, u), (u, u, u), (12.0 * u, u, u)], "von karman", 10.0, 8.0,
                                    self.grid)
        self.m = m


GAUSS_X, GAUSS_W = np.polynomial.legendre.leggauss(4)
GAUSS_X, GAUSS_W = 0.5 * (GAUSS_X + 1.0), 0.5 * GAUSS_W
GAUSS_EDGES = np.r_[0.0, np.cumsum(GAUSS_W)[:-1], 1.0]


def along_bar(xi, length, ex, t1, r1, t2, r2):
    """The translation at xi of a bar whose flexible ends move by t1, t2 and
    turn by r1, r2: linear along its axis, cubic (Hermite) across it, the
    slope of the transverse motion at an end r x ex."""
    h = np.array([1 - 3 * xi ** 2 + 2 * xi ** 3, length * (xi - 2 * xi ** 2 + xi ** 3), 3 * xi ** 2 - 2 * xi ** 3,
                  length * (xi ** 3 - xi ** 2)])
    ax = ((1 - xi) * (t1 @ ex) + xi * (t2 @ ex)) * ex
    t1p, t2p = t1 - (t1 @ ex) * ex, t2 - (t2 @ ex) * ex
    return ax + h[0] * t1p + h[1] * np.cross(r1, ex) + h[2] * t2p + h[3] * np.cross(r2, ex)


def cell_coherence(a, lo1, hi1, lo2, hi2):
    """The mean of exp(-a |x - x'|) over x in [lo1, hi1], x' in [lo2, hi2]:
    closed for one cell with itself, or two apart."""
    h1, h2 = hi1 - lo1, hi2 - lo2
    if a == 0.0:
        return 1.0
    if lo1 == lo2:
        t = a * h1
        # t - 1 + exp(-t) cancels at the low frequencies below a grid: its series there.
        return 1.0 - t / 3.0 + t * t / 12.0 if t < 1e-4 else 2.0 * (t + np.expm1(-t)) / t ** 2
    if lo2 < lo1:
        lo1, hi1, lo2, hi2, h1, h2 = lo2, hi2, lo1, hi1, h2, h1
    return np.exp(-a * (lo2 - hi1)) * -np.expm1(-a * h1) * -np.expm1(-a * h2) / (a * a * h1 * h2)


def own_buffeting_rms(d, modes, zeta):
    """The rms of every DOF of the line of nodes: quasi-steady forces at
    four Gauss stations along each bar's flexible part, generalised with
    the modes carried over the offsets (u + r x e at each end) and read
    along the bar with its cubic shape, a von Karman u and a normalised
    Kaimal-type w spectrum, Davenport coherence across the wind (averaged
    over the stations' cells between stations of one bar), the cross-flow
    share cos^2 (u) and cos (w) of a yawed wind, w by its part in the
    section plane of a bar that rises; integrated on the grid,
    which resolves the modes' peaks.  Decks that are not vertical only."""
    from scipy import integrate
    w_norm = integrate.quad(lambda f: 3.36 / (1.0 + 10.0 * f ** (5.0 / 3.0)), 0.0, np.inf)[0]
    u = d.unit
    n_modes = modes.n_modes()
    phi = np.array([np.ravel(modes.mode_shape(i)) for i in range(n_modes)])
    omega = np.array(modes.omegas())
    wind = d.direction / np.linalg.norm(d.direction)
    h = np.array([-wind[1], wind[0], 0.0]) / np.hypot(wind[0], wind[1])
    vert = np.cross(wind, h)
    cd, cl, cm = d.section
    b = B * u
    pts, speeds, gen, bar_of, cells, rate = [], [], [], [], [], []
    for k, (e1, e2) in enumerate(d.offsets):
        e1 = np.zeros(3) if e1 is None else e1
        e2 = np.zeros(3) if e2 is None else e2
        p1, p2 = d.at[k] + e1, d.at[k + 1] + e2
        length = np.linalg.norm(p2 - p1)
        ex = (p2 - p1) / length
        across = wind - (wind @ ex) * ex
        yaw = np.linalg.norm(across)
        drag = across / yaw
        # The section is read from the side the wind comes from: its lift
        # upwards for cl > 0, its axis turned with it.
        side = 1.0 if np.cross(ex, drag)[2] > 0.0 else -1.0
        axis = side * ex
        lift = np.cross(axis, drag)
        for g, (xi, wg) in enumerate(zip(GAUSS_X, GAUSS_W)):
            at = p1 + xi * (p2 - p1)
            speed = 30.0 * u * (at[2] / (10.0 * u)) ** 0.16
            proj = np.zeros((n_modes, 3))
            for i in range(n_modes):
                s1, s2 = phi[i, 6 * k:6 * k + 6], phi[i, 6 * k + 6:6 * k + 12]
                t = along_bar(xi, length, ex, s1[:3] + np.cross(s1[3:], e1), s1[3:], s2[:3] + np.cross(s2[3:], e2),
                              s2[3:])
                twist = (1 - xi) * s1[3:] + xi * s2[3:]
                proj[i] = wg * length * np.array([drag @ t, lift @ t, axis @ twist])
            q = 0.5 * d.rho * speed ** 2 * b
            forces = np.array([[2.0 * cd, -cl], [2.0 * cl, cd], [2.0 * b * cm, 0.0]]) * q / speed
            # The vertical gust acts by its part in the section plane: across
            # the flow through the slopes' column, along it as u does.
            forces[:, 1] = forces[:, 1] * (vert @ lift) + forces[:, 0] * (vert @ drag)
            forces *= [yaw * yaw, yaw]
            pts.append(at)
            speeds.append(speed)
            gen.append(proj @ forces)
            bar_of.append(k)
            cells.append((length * GAUSS_EDGES[g], length * GAUSS_EDGES[g + 1]))
            rate.append(np.hypot(10.0 * (ex @ h), 8.0 * (ex @ vert)))
    pts, speeds, x = np.array(pts), np.array(speeds), np.hstack(gen)
    sep = pts[:, None, :] - pts[None, :, :]
    dist = np.hypot(10.0 * (sep @ h), 8.0 * (sep @ vert))
    umean = 0.5 * (speeds[:, None] + speeds[None, :])
    # The grid by the trapezoid, and below it down to (nearly) zero: the gusts slower than the grid count too.
    f = np.array(d.grid.frequencies())
    low_f, low_w = below(f[0])
    f, weights = np.r_[low_f, f], np.r_[low_w, np.gradient(f) * np.r_[0.5, np.ones(len(f) - 2), 0.5]]
    var = np.zeros(phi.shape[1])
    ns = len(pts)
    for n, wk in zip(f, weights):
        coh = np.exp(-n * dist / umean)
        for j in range(ns):
            for l in range(ns):
                if bar_of[j] == bar_of[l]:
                    coh[j, l] = cell_coherence(n * rate[j] / umean[j, l], *cells[j], *cells[l])
        fu = 120.0 * u * n / speeds
        fw = 12.0 * u * n / speeds
        su = (0.12 * speeds) ** 2 * 4.0 * fu / (1.0 + 70.8 * fu * fu) ** (5.0 / 6.0) / n
        sw = (0.06 * speeds) ** 2 * 3.36 * fw / (1.0 + 10.0 * fw ** (5.0 / 3.0)) / w_norm / n
        s_vv = np.zeros((2 * ns, 2 * ns))
        s_vv[0::2, 0::2] = np.sqrt(np.outer(su, su)) * coh
        s_vv[1::2, 1::2] = np.sqrt(np.outer(sw, sw)) * coh
        big_w = 2.0 * np.pi * n
        hh = 1.0 / (omega ** 2 - big_w ** 2 + 2j * zeta * big_w * omega)
        s_qq = np.real(np.outer(hh, np.conj(hh))) * (x @ s_vv @ x.T)
        var += wk * np.einsum("ad,ab,bd->d", phi, s_qq, phi)
    return np.sqrt(var).reshape(-1, 6)[: len(d.nodes)]


UNEVEN = lambda k: ((1.0, 2.0, -1.0), (-1.0, 2.0, 0.5))
OWN_PROJECTION = {
    "offset at one end only": dict(line=STRAIGHT, offsets=lambda k: ((0.0, 3.0, 0.0), None)),
    "deck hung below its nodes": dict(line=STRAIGHT, offsets=lambda k: ((0.0, 0.0, -2.5), (0.0, 0.0, -2.5))),
    "joint zones, rolled, drawn backwards": dict(line=STRAIGHT, offsets=UNEVEN, beta=0.3, reverse=True),
    "curved deck, offsets radial and below": dict(line=ARC, offsets=lambda k: (radial(k), radial(k + 1))),
    "turned, far off, N.mm.t, yawed from the other side": dict(
        line=STRAIGHT, offsets=UNEVEN, beta=0.3, turn=0.7, origin=(3e4, -5e4, 0.0), mm=True,
        direction=(-0.5, -1.0, 0.0)),
}


@pytest.mark.parametrize("case", OWN_PROJECTION)
def test_spectral_buffeting_of_offset_decks_against_a_modal_projection_written_here(case):
    d = Drawn(**OWN_PROJECTION[case])
    modes = d.m.modal_analysis_full(d.blocks)
    r = d.m.spectral_buffeting(modes, d.tf, d.aero, 0.05)
    own = own_buffeting_rms(d, modes, 0.05)
    got = np.array([[r.rms_at(n, c) for c in range(6)] for n in d.nodes])
    assert own[1:-1, 3:].max() > 1e-6
    for kind in (slice(0, 3), slice(3, 6)):
        scale = own[:, kind].max()
        assert np.allclose(got[:, kind], own[:, kind], rtol=1e-9, atol=1e-12 * scale)


@pytest.mark.parametrize("offsets, section", [
    (lambda k: ((0.0, 3.0, 0.0), None), SECTION),
    # Drag alone on a deck hung below its nodes: the only twist is the
    # drag's about the nodes, its sign read in the range of the history.
    (lambda k: ((0.0, 0.0, -2.5), (0.0, 0.0, -2.5)), (0.8, 0.0, 0.0)),
    (lambda k: (None, (-1.0, -2.0, -1.5)), SECTION),
], ids=["one end", "hung, drag alone", "other end, below and behind"])
def test_temporal_wind_on_offset_decks_as_the_offsets_drawn_as_stiff_bars(offsets, section):
    opts = v.TemporalWindOptions(3.0, 64, 0.02, 0.002)
    read = {}
    for how in ("offsets", "stiff"):
        d = Drawn(STRAIGHT, offsets, how=how, section=section)
        r = d.m.temporal_wind(d.tf, d.aero, 7, 0.05, 600, opts, nodal_masses=d.blocks)
        read[how] = np.array([[(r.rms_at(n, c),) + tuple(r.fluct_range_at(n, c)) for c in range(6)]
                              for n in d.nodes[1:-1]])
    off, stiff = read["offsets"], read["stiff"]
    assert np.abs(stiff[:, 3]).max() > 1e-6
    for kind in (slice(0, 3), slice(3, 6)):
        scale = np.abs(stiff[:, kind]).max()
        assert np.allclose(off[:, kind], stiff[:, kind], rtol=0.0, atol=1e-4 * scale)
