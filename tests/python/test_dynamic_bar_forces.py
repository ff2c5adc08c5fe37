"""Bar forces along a dynamic history count what acts along the bar: the axles and segments of a convoy standing
on it and its own inertia (its consistent mass times the absolute acceleration of its ends, the ground's share
included).  Oracles: `solve` of the same state where the history settles into a static limit, the influence
line's extremes for a slow crossing, and the same route on a mesh of 32 bars per span where it does not."""
import math

import numpy as np
import pytest

import vantelorix as v

COMPS = ("N", "Ty", "Tz", "Mx", "My", "Mz")


def solved_ends(res, bar, case=0):
    """The end forces `solve` gives, in the convention of bar_force_history (forces on the bar's ends)."""
    return np.array([-res.bar_force_at(bar, c, 0.0, case) for c in COMPS] +
                    [res.bar_force_at(bar, c, 1.0, case) for c in COMPS])


def worst(m, res, bars, history, case=0, **along):
    """The largest gap between bar_force_history at the last row and solve, over the bars, relative to the bar's
    largest end force."""
    gaps = []
    for b in bars:
        got = np.array(m.bar_force_history(history[0], b, accelerations=history[2], **along)[-1])
        want = solved_ends(res, b, case)
        gaps.append(np.abs(got - want).max() / np.abs(want).max())
    return max(gaps)


def settled(m, rows, nodal_masses=()):
    """The history under constant rows, settled: every mode damped at the first frequency's rate and the highest
    ones by the HHT step, so that its last row is the static state to rounding."""
    w1 = m.modal_analysis(list(nodal_masses)).omegas()[0]
    return m.time_history(2 * math.pi / w1 / 20, rows, rayleigh=(2 * w1, 0.0), scheme="hht", alpha=-1 / 3,
                          nodal_masses=list(nodal_masses))


def girder(n, spans=(25.0,), option="plane"):
    """A concrete box girder over `spans`, `n` bars per span, pinned at the start and on rollers at each pier."""
    m = v.Model(option)
    mat = m.add_material(3.5e10, rho=2500.0)
    sec = m.add_section(sx=6.0, ix=3.0, iy=4.0, iz=4.0)
    xs = [0.0]
    for length in spans:
        xs += [xs[-1] + length * (k + 1) / n for k in range(n)]
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy")
    for k in range(1, len(spans) + 1):
        m.support(nodes[k * n], "dy")
    return m, nodes, bars, [(nd, x) for nd, x in zip(nodes, xs)]


N_SETTLE = 300


def parked_axle(n):
    """100 kN parked 1 m from the support of a 25 m span."""
    m, nodes, bars, path = girder(n)
    convoy = (path, [(0.0, -1.0e5)], [], 0.0, 1, 1.0, 0.01)
    history = settled(m, m.moving_convoy_force(*convoy, N_SETTLE))
    m.load_case().bar_concentrated(bars[0], n / 25.0, fy=-1.0e5)
    return m, bars[:2] + bars[-1:], history, dict(convoy=convoy)


def standing_segment(n):
    """10 kN/m standing over the first of two 25 m spans."""
    m, nodes, bars, path = girder(n, spans=(25.0, 25.0))
    convoy = (path, [], [(0.0, 25.0, -2.5e5)], 0.0, 1, 0.0, 0.01)
    history = settled(m, m.moving_convoy_force(*convoy, N_SETTLE))
    lc = m.load_case()
    for b in bars[:n]:
        lc.bar_uniform(b, wy=-1.0e4)
    return m, [bars[0], bars[n - 1], bars[n]], history, dict(convoy=convoy)


def held_vertical(n):
    """1 g upwards held under a 20 m girder: the static limit is its self weight."""
    m, nodes, bars, path = girder(n, spans=(20.0,))
    ground = [9.81] * (N_SETTLE + 1)
    history = settled(m, m.seismic_force(1, ground))
    m.load_case().self_weight(gy=-9.81, gz=0.0)
    return m, [bars[0], bars[-1]], history, dict(ground=[(1, ground)])


def held_horizontal(n):
    """3 m/s2 held along X under a 12 m pier carrying 400 t at its head."""
    m = v.Model()
    mat = m.add_material(3.5e10, rho=2500.0)
    sec = m.add_section(sx=4.0, ix=1.5, iy=1.2, iz=2.0)
    nodes = [m.add_node(0.0, 0.0, 12.0 * k / n) for k in range(n + 1)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx ry rz")
    deck = [(nodes[-1], [4.0e5, 4.0e5, 4.0e5, 0.0, 0.0, 0.0])]
    ground = [3.0] * (N_SETTLE + 1)
    history = settled(m, m.seismic_force(0, ground, nodal_masses=deck), deck)
    lc = m.load_case()
    lc.self_weight(gx=-3.0, gz=0.0)
    lc.nodal_force(nodes[-1], fx=-3.0 * 4.0e5)
    return m, [bars[0], bars[-1]], history, dict(ground=[(0, ground)])


@pytest.mark.parametrize("n", [1, 4, 16])
@pytest.mark.parametrize("route", [parked_axle, standing_segment, held_vertical, held_horizontal])
def test_a_settled_history_gives_the_bar_forces_of_solve(route, n):
    m, bars, history, along = route(n)
    assert worst(m, m.solve(), bars, history, **along) < 1e-6


def viaduct(n):
    """30 + 40 + 30 m in space, `n` bars per span: a Gerber hinge in the middle span, two piers reaching the deck
    through 1.5 m rigid caps, abutments on supports turned about Z."""
    m = v.Model()
    conc = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    deck = m.add_section(sx=6.0, ix=3.0, iy=4.0, iz=40.0)
    pier = m.add_section(sx=4.0, ix=1.5, iy=1.2, iz=2.0)
    xs = [0.0]
    for length in (30.0, 40.0, 30.0):
        xs += [xs[-1] + length * (k + 1) / n for k in range(n)]
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    hinge = n + max(n // 2, 1) - 1
    bars = [m.add_bar(a, b, deck, conc, ry_ex=(k == hinge), rz_ex=(k == hinge))
            for k, (a, b) in enumerate(zip(nodes, nodes[1:]))]
    piers = []
    for k in (n, 2 * n):
        foot = m.add_node(xs[k], 0.0, -13.5)
        piers.append(m.add_bar(foot, nodes[k], pier, conc, ecc_ex=[0.0, 0.0, -1.5]))
        m.support(foot, "dx dy dz rx ry rz")
    m.support(nodes[0], "dy dz rx", rot_alpha=0.5)
    m.support(nodes[-1], "dx dy dz rx", rot_alpha=-0.35)
    return m, bars[:2] + bars[hinge:hinge + 2] + piers


def grillage(n):
    """Two 25 m girders 4 m apart, their axes 0.6 m beside their nodes on rigid offsets, joined by cross beams at
    some nodes only; the far supports turned."""
    m = v.Model("grill")
    c = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    g = m.add_section(sx=2.0, ix=0.5, iy=1.2, iz=0.8)
    cross = m.add_section(sx=0.5, ix=0.05, iy=0.1, iz=0.1)
    xs = [25.0 * k / n for k in range(n + 1)]
    lines, girders = [], []
    for y in (0.0, 4.0):
        ns = [m.add_node(x, y, 0.0) for x in xs]
        girders += [m.add_bar(a, b, g, c, ecc_or=[0.0, 0.6, 0.0], ecc_ex=[0.0, 0.6, 0.0]) for a, b in zip(ns, ns[1:])]
        lines.append(ns)
        m.support(ns[0], "dz rx")
        m.support(ns[-1], "dz", rot_alpha=0.3)
    for k in range(0, n + 1, max(n // 2, 1)):
        m.add_bar(lines[0][k], lines[1][k], cross, c)
    return m, girders[:n + 1], [(nd, x) for nd, x in zip(lines[0], xs)]


def massless_piers(n):
    """Two 30 m spans on a 12 m pier of three bars without density under a 200 t lumped mass: the pier's
    DOFs carry no mass and are condensed."""
    m = v.Model()
    dm = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    pm = m.add_material(3.5e10, nu=0.2, rho=0.0)
    ds = m.add_section(sx=6.0, ix=3.0, iy=4.0, iz=40.0)
    ps = m.add_section(sx=4.0, ix=1.5, iy=1.2, iz=2.0)
    dn = [m.add_node(30.0 * k / n, 0.0, 0.0) for k in range(2 * n + 1)]
    deck = [m.add_bar(a, b, ds, dm) for a, b in zip(dn, dn[1:])]
    pn = [m.add_node(30.0, 0.0, -12.0 + 4.0 * k) for k in range(3)] + [dn[n]]
    pier = [m.add_bar(a, b, ps, pm) for a, b in zip(pn, pn[1:])]
    m.support(pn[0], "dx dy dz rx ry rz")
    m.support(dn[0], "dy dz rx")
    m.support(dn[-1], "dx dy dz rx")
    return m, deck[:2] + pier, [(dn[n], [2.0e5, 2.0e5, 2.0e5, 0.0, 0.0, 0.0])]


@pytest.mark.parametrize("n", [1, 4])
@pytest.mark.parametrize("direction", [0, 1, 2])
def test_held_ground_acceleration_through_hinges_offsets_and_turned_supports(n, direction):
    m, bars = viaduct(n)
    ground = [9.81] * (N_SETTLE + 1)
    history = settled(m, m.seismic_force(direction, ground))
    g = [0.0, 0.0, 0.0]
    g[direction] = -9.81
    m.load_case().self_weight(gx=g[0], gy=g[1], gz=g[2])
    assert worst(m, m.solve(), bars, history, ground=[(direction, ground)]) < 1e-6


@pytest.mark.parametrize("n", [1, 4])
def test_a_grillage_on_offsets_under_a_parked_convoy_and_a_held_acceleration(n):
    m, girders, path = grillage(n)
    convoy = (path, [(0.0, -1.0e5)], [(-3.0, 8.0, -8.0e4)], 0.0, 2, 7.0, 0.01)
    parked = settled(m, m.moving_convoy_force(*convoy, N_SETTLE))
    ground = [9.81] * (N_SETTLE + 1)
    held = settled(m, m.seismic_force(2, ground))
    standing = m.load_case()
    length = 25.0 / n
    k = int(7.0 // length)
    standing.bar_concentrated(girders[k], (7.0 - k * length) / length, fz=-1.0e5)
    for k, b in enumerate(girders[:n]):
        lo, hi = max(4.0, k * length), min(12.0, (k + 1) * length)
        if hi > lo:
            standing.bar_linear(b, wz1=-1.0e4, wz2=-1.0e4, x1=lo / length - k, x2=hi / length - k)
    m.load_case().self_weight(gz=-9.81)
    res = m.solve()
    assert worst(m, res, girders, parked, 0, convoy=convoy) < 1e-6
    assert worst(m, res, girders, held, 1, ground=[(2, ground)]) < 1e-6


@pytest.mark.parametrize("direction", [1, 2])
def test_bars_without_mass_beside_condensed_dofs(direction):
    m, bars, lumped = massless_piers(4)
    ground = [4.0] * (N_SETTLE + 1)
    history = settled(m, m.seismic_force(direction, ground, nodal_masses=lumped), lumped)
    g, f = [0.0] * 3, [0.0] * 3
    g[direction], f[direction] = -4.0, -4.0 * lumped[0][1][direction]
    lc = m.load_case()
    lc.self_weight(gx=g[0], gy=g[1], gz=g[2])
    lc.nodal_force(lumped[0][0], *f)
    assert worst(m, m.solve(), bars, history, ground=[(direction, ground)]) < 1e-6


AXLES = [(0.0, -2.5e5), (1.5, -2.5e5), (3.0, -2.5e5), (4.5, -2.5e5)]


@pytest.mark.parametrize("n", [1, 4, 16])
def test_a_slow_crossing_reaches_the_influence_lines_extremes(n):
    """Four 250 kN axles crossing 2 x 25 m at 2 m/s with 5 % damping: the support shears and the moments over the
    pier and at mid-span within 1 % of the influence line's extremes."""
    m, nodes, bars, path = girder(n, spans=(25.0, 25.0))
    w1 = m.modal_frequencies()[0]
    dt = 0.02
    convoy = (path, AXLES, [], 2.0, 1, -4.5, dt)
    u, _, acc, _ = m.time_history(dt, m.moving_convoy_force(*convoy, 1400), rayleigh=(0.1 * w1, 0.0))
    # (bar, xi, component, index of the end force, sign turning it into the internal force)
    effects = [(bars[0], 0.0, "Ty", 1, -1.0), (bars[n - 1], 1.0, "Ty", 7, 1.0), (bars[n - 1], 1.0, "Mz", 11, 1.0)]
    if n % 2 == 0:
        effects.append((bars[n // 2 - 1], 1.0, "Mz", 11, 1.0))
    for bar, xi, comp, k, sign in effects:
        line = m.influence_line("bar_force", nodes, load_comp=1, bar=bar, xi=xi, force_comp=comp)
        hi, lo = line.moving_load_extreme(AXLES, steps=4000)
        got = sign * np.array(m.bar_force_history(u, bar, accelerations=acc, convoy=convoy))[:, k]
        scale = max(abs(hi), abs(lo))
        assert abs(got.max() - hi) < 0.01 * scale and abs(got.min() - lo) < 0.01 * scale, (comp, xi)


def resonance(n, route):
    """A 25 m girder pushed at mid-span at its first frequency, 2 % damping: the peak support shear and mid-span
    moment over the last periods, integrated directly or by modal superposition."""
    m, nodes, bars, _ = girder(n)
    w1 = m.modal_frequencies()[0]
    dt, nsteps = 2 * math.pi / w1 / 50, 50 * 40
    rows = m.harmonic_force(nodes[n // 2], 1, -1.0e5, w1, dt, nsteps)
    if route == "direct":
        u, _, acc, _ = m.time_history(dt, rows, rayleigh=(0.04 * w1, 0.0))
    else:
        modes = m.modal_analysis()
        full = m.free_to_full(rows)
        free = [j for j, x in enumerate(m.free_to_full([list(range(1, len(rows[0]) + 1))])[0]) if x]
        xis = [0.02 * w1 / w for w in modes.omegas()]
        ud, _, ad = modes.time_history_modal(dt, full, xis)
        u = [[r[j] for j in free] for r in ud]
        acc = [[r[j] for j in free] for r in ad]
    tail = slice(-150, None)
    shear = np.array(m.bar_force_history(u, bars[0], accelerations=acc))[tail, 1]
    moment = np.array(m.bar_force_history(u, bars[n // 2 - 1], accelerations=acc))[tail, 11]
    return np.abs(shear).max(), np.abs(moment).max()


def spectrum_recipe(n):
    """The guide's recipe under a vertical spectrum: each mode's peak displacements with their accelerations
    -w^2 u, combined by CQC: the support shear and mid-span moment."""
    m, nodes, bars, _ = girder(n)
    modes = m.modal_analysis()
    sp = v.Spectrum.ec8_elastic(ag=3.0, s=1.0, tb=0.05, tc=0.25, td=1.2, eta=1.0)
    w, period, gamma = modes.omegas(), modes.periods(), modes.participation(1)
    free = [j for j, x in enumerate(m.free_to_full([[1.0] * len(m.seismic_force(1, [1.0])[0])])[0]) if x]
    rows = [[gamma[i] * sp.sa(period[i]) / w[i] ** 2 * modes.mode_shape(i)[j] for j in free]
            for i in range(modes.n_modes())]
    accs = [[-w[i] ** 2 * x for x in row] for i, row in enumerate(rows)]
    shear = v.cqc([f[1] for f in m.bar_force_history(rows, bars[0], accelerations=accs)], w, 0.05)
    moment = v.cqc([f[11] for f in m.bar_force_history(rows, bars[n // 2 - 1], accelerations=accs)], w, 0.05)
    return shear, moment


@pytest.fixture(scope="module")
def fine():
    return {"direct": resonance(32, "direct"), "modal": resonance(32, "modal"), "spectrum": spectrum_recipe(32)}


@pytest.mark.parametrize("n, tolerance", [(4, 0.01), (16, 1e-3)])
@pytest.mark.parametrize("route", ["direct", "modal", "spectrum"])
def test_dynamic_routes_converge_with_the_mesh(fine, route, n, tolerance):
    got = spectrum_recipe(n) if route == "spectrum" else resonance(n, route)
    for a, b in zip(got, fine[route]):
        assert a == pytest.approx(b, rel=tolerance)


def test_displacements_alone_leave_out_the_inertia_and_the_standing_loads():
    """Without accelerations and convoy the end forces are those of the end displacements alone, as before."""
    m, bars, history, along = parked_axle(4)
    alone = np.array(m.bar_force_history(history[0], bars[0]))
    with_mass = np.array(m.bar_force_history(history[0], bars[0], accelerations=history[2]))
    full = np.array(m.bar_force_history(history[0], bars[0], accelerations=history[2], **along))
    assert np.abs(with_mass[-1] - alone[-1]).max() < 1e-9 * np.abs(alone[-1]).max()   # settled: no acceleration
    assert np.abs(with_mass[1] - alone[1]).max() > 1e3                    # the first steps accelerate the bar
    assert full[-1][1] - alone[-1][1] == pytest.approx(93139.2, rel=1e-9)  # 1 - 3t^2 + 2t^3 of it, t = 0.16


@pytest.mark.parametrize("kwargs, text", [
    (dict(accelerations=[[0.0]]), r"1 acceleration rows for 2 displacement rows"),
    (dict(accelerations=[[0.0], [0.0, 1.0]]), r"acceleration row 1 has 2 entries, but the model has 1 free DOFs"),
    (dict(ground=[(2, [1.0, 1.0])]), r"a ground acceleration moves the bar's mass only with the relative "),
    (dict(accelerations=[[0.0], [0.0]], ground=[(6, [1.0, 1.0])]), r"ground\[0\] direction 6 must be a global "),
    (dict(accelerations=[[0.0], [0.0]], ground=[(0, [1.0])]), r"ground\[0\] has 1 samples for 2 displacement rows"),
    (dict(accelerations=[[0.0], [0.0]], ground=[(0, [1.0, float("nan")])]), r"ground\[0\]\[1\]\[1\] = NaN must be"),
    (dict(convoy=([], [], [], 1.0, 7, 0.0, 0.1)), r"comp 7 must be a DOF in 0..5"),
])
def test_what_does_not_fit_the_history_is_refused(kwargs, text):
    m = v.Model()
    mat = m.add_material(2.1e11, rho=7850.0)
    sec = m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=2e-5)
    a, b = m.add_node(0, 0, 0), m.add_node(3.0, 0, 0)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(b, "dy dz rx ry rz")
    with pytest.raises(ValueError, match=text):
        m.bar_force_history([[0.0], [0.0]], bar, **kwargs)


def crossing_in(length, force):
    """Three axles and a segment crossing 2 x 20 m (4 bars a span, a hinge, a bar on offsets, bars drawn against
    the path) in units `length` per metre and `force` per newton: the end forces of every bar, in N and m. An
    axle lands on a node every 50 steps, a few ulps to one side of it or the other as the units round."""
    m = v.Model("plane")
    mat = m.add_material(3.5e10 * force / length ** 2, rho=2500.0 * force / length ** 4)
    sec = m.add_section(sx=6.0 * length ** 2, ix=3.0 * length ** 4, iy=4.0 * length ** 4, iz=4.0 * length ** 4)
    xs = [5.0 * k for k in range(9)]
    nodes = [m.add_node(x * length, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(nodes[k + 1], nodes[k], sec, mat) if k in (1, 4) else
            m.add_bar(nodes[k], nodes[k + 1], sec, mat, rz_or=(k == 6),
                      **({"ecc_or": [0.0, -0.4 * length, 0.0], "ecc_ex": [0.0, -0.4 * length, 0.0]} if k == 2 else {}))
            for k in range(8)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[4], "dy")
    m.support(nodes[8], "dy")
    axles = [(0.0, -2.0e5 * force), (2.2 * length, -1.5e5 * force), (7.3 * length, -1.0e5 * force)]
    convoy = ([(n, x * length) for n, x in zip(nodes, xs)], axles, [(-3.7 * length, 6.1 * length, -1.2e5 * force)],
              25.0 * length, 1, -3.0 * length, 0.004)
    u, _, acc, _ = m.time_history(0.004, m.moving_convoy_force(*convoy, 400), rayleigh=(1.0, 1e-4))
    scale = np.array([1.0, 1.0, 1.0, 1.0, 1.0 / length, 1.0 / length] * 2) / force
    return np.array([np.array(m.bar_force_history(u, b, accelerations=acc, convoy=convoy)) * scale for b in bars])


def test_an_axle_on_a_node_reads_alike_in_every_unit():
    reference = crossing_in(1.0, 1.0)
    for length, force in ((1.0e3, 1.0), (1.0, 1.0e-3)):   # N.mm, kN.m
        assert np.abs(crossing_in(length, force) - reference).max() < 1e-9 * np.abs(reference).max()


def test_rows_in_every_form_read_the_same_bits_and_only_the_bars_columns():
    """Lists, tuples, numpy rows and a 2-D array give the same bits; the row's other entries are not read, the
    bar's own are checked; a row of the wrong length is refused wherever the bar lies."""
    m, nodes, bars, _ = girder(6, spans=(25.0, 30.0))
    n_free = 3 * len(nodes) - 4                          # dx dy held at the start, dy at both piers
    rng = np.random.default_rng(7)
    u, a = rng.standard_normal((9, n_free)) * 1e-3, rng.standard_normal((9, n_free))
    bar = bars[7]
    ref = m.bar_force_history(u.tolist(), bar, accelerations=a.tolist())
    for uu, aa in [(u, a), (list(u), list(a)), ([tuple(r) for r in u], [tuple(r) for r in a]),
                   (np.asfortranarray(u), np.repeat(a, 2, axis=1)[:, ::2])]:
        assert m.bar_force_history(uu, bar, accelerations=aa) == ref
    # Bar 7 reads the columns of its end nodes only: a NaN at another node leaves its forces as they were.
    far = u.copy()
    far[:, 0] = np.nan                                  # the first node's rz: far from bar 7
    assert m.bar_force_history(far, bar, accelerations=a) == ref
    with pytest.raises(ValueError, match=r"^Model.bar_force_history: u\[0\]\[0\] = NaN must be finite$"):
        m.bar_force_history(far.tolist(), bars[0])
    short = u.tolist()
    short[4] = short[4][:-1]
    for b in (bars[0], bar):
        with pytest.raises(ValueError, match=rf"bar_force_history: row 4 has {n_free - 1} entries, but the model has "
                                             rf"{n_free} free DOFs"):
            m.bar_force_history(short, b)
    with pytest.raises(TypeError):
        m.bar_force_history([["x"] * n_free], bars[0])


@pytest.mark.parametrize("shortened", ["its row", "the rows"])
def test_a_value_whose_conversion_shortens_the_rows_is_read_safely(shortened):
    """A number whose __float__ empties its row or the list of rows while the bar's columns are read: the row
    is refused by its new length, or the rows held as they were given; never a read past a list's end."""
    m, nodes, bars, _ = girder(3)
    n_free = 3 * len(nodes) - 3
    rows = [[0.0] * n_free for _ in range(20)]

    class Shrinking:
        def __float__(self):
            (rows[0] if shortened == "its row" else rows).clear()
            return 1.0

    rows[0][:3] = [Shrinking(), Shrinking(), Shrinking()]          # the first bar's columns
    if shortened == "its row":
        with pytest.raises(ValueError, match=r"bar_force_history: row 0 has 0 entries, but the model has"):
            m.bar_force_history(rows, bars[0])
    else:
        held = m.bar_force_history(rows, bars[0])
        assert len(held) == 20 and held[1:] == [[0.0] * 12] * 19
