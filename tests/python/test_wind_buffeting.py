"""Spectral buffeting: one station and one mode against a trapezoid of
|H|^2 S_QQ written here from the force cross-spectrum, the peak factor rule,
the aeroelastic switch, the mean against the mean-wind case solved on its
own, the queries, and the refusal texts in check order."""
import math

import numpy as np
import pytest

import vantelorix as v

L = 12.0
B = 4.0
MASS = 2000.0
E = 3e10



def below(n0, decades=12, per=24):
    """Nodes (ascending) and weights of the band (0, n0] below a grid: Gauss-Legendre in ln n, decade by decade,
    down to 1e-12 n0."""
    x, w = np.polynomial.legendre.leggauss(per)
    s = (np.arange(decades)[:, None] + 0.5 * (x + 1.0)[None, :]).ravel() * math.log(10.0)
    n = n0 * np.exp(-s)
    return n[::-1], (0.5 * math.log(10.0) * np.tile(w, decades) * n)[::-1]

def one_mode_model():
    """A cantilever along X whose only free DOF is the tip's dz (the lift
    direction of a wind along +Y)."""
    m = v.Model()
    mat = m.add_material(E)
    s = m.add_section(sx=1.0, ix=1.0, iy=2e-4, iz=2e-4)
    a, b = m.add_node(0, 0, 10), m.add_node(L, 0, 10)
    bar = m.add_bar(a, b, s, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(b, "dx dy rx ry rz")
    return m, a, b, bar


def fields(n_points=64, cd=1.3, cl=0.2, cm=0.05, slopes=(0.0, 0.0, 0.0)):
    prof = v.wind_profile_power(30.0, 10.0, 0.0)
    if slopes == (0.0, 0.0, 0.0):
        sec = v.aero_section_constant(B, cd, cl, cm)
    else:
        row = (cd, cl, cm) + tuple(slopes)
        sec = v.aero_section_table(B, [(-0.5,) + row, (0.5,) + row])
    aero = v.WindField(prof, (0.0, 1.0, 0.0), default_aero=sec)
    grid = v.FrequencyGrid(0.01, 5.0, n_points)
    tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                           [(120.0, 1, 1), (1, 1, 1), (12.0, 1, 1)], "von karman", 10.0, 8.0, grid)
    return prof, aero, tf, grid


GAUSS_X, GAUSS_W = np.polynomial.legendre.leggauss(4)
GAUSS_X, GAUSS_W = 0.5 * (GAUSS_X + 1.0), 0.5 * GAUSS_W


def cell_coherence(a, lo, hi):
    """The mean of exp(-a |x - x'|) over each pair of cells [lo, hi]."""
    h = hi - lo
    if a == 0.0:
        return np.ones((len(h), len(h)))
    gap = np.maximum(lo[None, :] - hi[:, None], lo[:, None] - hi[None, :])
    out = np.exp(-a * gap) * -np.expm1(-a * h[:, None]) * -np.expm1(-a * h[None, :]) / (a * a * np.outer(h, h))
    t = a * h
    # t - 1 + exp(-t) cancels at the low frequencies below a grid: its series there.
    np.fill_diagonal(out, np.where(t < 1e-4, 1 - t / 3 + t * t / 12, 2 * (t + np.expm1(-t)) / np.maximum(t, 1e-300) ** 2))
    return out


def test_cell_coherence_is_the_mean_over_the_cells():
    lo, hi = np.array([0.0, 1.0, 4.0]), np.array([1.0, 4.0, 4.5])
    pts = [np.linspace(a, b, 2001)[:-1] + (b - a) / 4000 for a, b in zip(lo, hi)]
    brute = [[np.exp(-0.7 * np.abs(x[:, None] - y[None, :])).mean() for y in pts] for x in pts]
    assert cell_coherence(0.7, lo, hi) == pytest.approx(np.array(brute), rel=1e-6)


def cantilever_psd(prof, tf, f, omega, phi, zeta):
    """The tip heave PSD of the cantilever: the lift at four Gauss points
    along the bar, the mode read there with the bar's cubic shape (the tip
    held against turning), the coherence of two points averaged over the
    parts of the bar nearest to them."""
    point = tf.wind_point(prof, (L / 2, 0.0, 10.0))  # the wind is the same along the bar
    station = v.BuffetingStation(point, (1.3, 0.2, 0.05, 0.0, 0.0, 0.0), B)
    proj = L * GAUSS_W * phi * (3 * GAUSS_X ** 2 - 2 * GAUSS_X ** 3)
    edges = L * np.r_[0.0, np.cumsum(GAUSS_W)[:-1], 1.0]
    lo, hi = edges[:-1], edges[1:]
    u = prof.mean_velocity(10.0)
    out = []
    for n in f:
        a = n * 10.0 / u  # c_y over the separation along X, across the wind
        coh = cell_coherence(a, lo, hi)
        s_qq = proj @ coh @ proj * v.buffeting_force_psd([station], "von karman", 10.0, 8.0, n)[1][1]
        w = 2 * math.pi * n
        out.append(phi * phi * s_qq / ((omega ** 2 - w ** 2) ** 2 + (2 * zeta * omega * w) ** 2))
    return np.array(out)


def test_one_station_one_mode_against_trapezoid():
    m, a, b, _ = one_mode_model()
    modes = m.modal_analysis([(b, [MASS] * 6)])
    assert modes.n_modes() == 1
    prof, aero, tf, grid = fields()
    zeta = 0.02
    r = m.spectral_buffeting(modes, tf, aero, zeta)
    omega = modes.omegas()[0]
    phi = np.ravel(modes.mode_shape(0))[6 + 2]
    f = np.array(grid.frequencies())
    s_r = cantilever_psd(prof, tf, f, omega, phi, zeta)
    assert r.psd_at(b, 2) == pytest.approx(list(s_r), rel=1e-12)
    # The variance and the crossing rate resolve the peak, which this grid
    # of 64 points steps over, and keep the gusts below its first frequency:
    # those of a grid fine enough for the peak, from (nearly) zero.
    _, _, fine_tf, fine = fields(n_points=3000)
    ff = np.array(fine.frequencies())
    fine_r = cantilever_psd(prof, fine_tf, ff, omega, phi, zeta)
    low_f, low_w = below(ff[0])
    low_r = cantilever_psd(prof, fine_tf, low_f, omega, phi, zeta)
    m0 = np.trapezoid(fine_r, ff) + low_w @ low_r
    m2 = np.trapezoid(ff * ff * fine_r, ff) + low_w @ (low_f * low_f * low_r)
    assert abs(np.trapezoid(s_r, f) / m0 - 1.0) > 0.02  # the grid alone
    assert low_w @ low_r > 0.005 * m0  # the gusts below the grid's first frequency
    assert r.rms_at(b, 2) ** 2 == pytest.approx(m0, rel=1e-3)
    nu = math.sqrt(m2 / m0)
    g = math.sqrt(2 * math.log(600 * nu)) + 0.5772156649015329 / math.sqrt(2 * math.log(600 * nu))
    assert r.peak_factor_at(b, 2) == pytest.approx(g, rel=1e-3)
    assert r.peak_at(b, 2) == r.peak_factor_at(b, 2) * r.rms_at(b, 2)
    lo, hi = r.extremes_at(b, 2)
    assert (lo, hi) == (r.mean_at(b, 2) - r.peak_at(b, 2), r.mean_at(b, 2) + r.peak_at(b, 2))
    # A restrained DOF: nothing fluctuates.
    assert r.rms_at(b, 1) == 0.0 and r.peak_factor_at(b, 1) == 0.0 and r.extremes_at(b, 1) == (r.mean_at(b, 1),) * 2
    assert r.frequencies == grid.frequencies()
    # A gust period so short that nu T <= 1: rms and no peak.
    short = m.spectral_buffeting(modes, tf, aero, zeta, gust_period=0.5 / nu)
    assert short.rms_at(b, 2) == r.rms_at(b, 2) and short.peak_factor_at(b, 2) == 0.0 and short.peak_at(b, 2) == 0.0


def test_mean_is_the_mean_wind_case_solved_alone_and_queries():
    m, a, b, _ = one_mode_model()
    modes = m.modal_analysis([(b, [MASS] * 6)])
    _, aero, tf, _ = fields()
    r = m.spectral_buffeting(modes, tf, aero, 0.02)
    m.wind_loadcase(aero)
    s = m.solve()
    for comp, name in enumerate(("dx", "dy", "dz", "rx", "ry", "rz")):
        assert r.mean_at(b, comp) == s.node_disp(b, name)
    assert r.mean_at(b, 2) != 0.0
    assert r.rms_at(b, 6) is None and r.psd_at(99, 0) is None and r.extremes_at(99, 2) is None
    assert len(r.psd_at(a, 0)) == 64


@pytest.mark.parametrize("route", ["spectral", "temporal"])
def test_the_mean_of_a_pier_follows_the_profile(route):
    # A 40 m pier of one bar founded at z = 0 under a power law (alpha 0.16), wind along X: the mean head
    # deflection is the cantilever's under q = k z^p (EI w'' = M), which a load linear between the end
    # pressures misses by a fifth.
    m = v.Model()
    foot, head = m.add_node(0.0, 0.0, 0.0), m.add_node(0.0, 0.0, 40.0)
    m.add_bar(foot, head, m.add_section(sx=4.0, ix=2.0, iy=1.5, iz=1.5), m.add_material(E, rho=2500.0))
    m.support(foot, "dx dy dz rx ry rz")
    aero = v.WindField(v.wind_profile_power(30.0, 10.0, 0.16), (1.0, 0.0, 0.0),
                       default_aero=v.aero_section_constant(B, 1.3, 0.0, 0.0))
    _, _, tf, _ = fields()
    if route == "spectral":
        mean = m.spectral_buffeting(m.modal_analysis([(head, [1e5] * 6)]), tf, aero, 0.02).mean_at(head, 0)
    else:
        mean = m.temporal_wind(tf, aero, 1, 0.05, 20, v.TemporalWindOptions(5.0, 64, 0.05, 0.001)).mean_at(head, 0)
    p, H = 0.32, 40.0
    k = 1.3 * B * 0.5 * 1.225 * 30.0 ** 2 / 10.0 ** p
    w = k / (E * 1.5) * (H ** (p + 4) / (p + 2) / 2 - H ** (p + 4) / (p + 1) / 6
                         + (1 / (p + 1) - 1 / (p + 2)) * H ** (p + 4) / ((p + 3) * (p + 4)))
    assert mean == pytest.approx(w, rel=1e-12)


@pytest.mark.parametrize("route", ["spectral", "temporal"])
def test_a_peak_field_buffets_about_the_mean_wind(route):
    # A field of peak pressures (1 + 7 I_v) q already holds the gust: the analyses add the gust to the mean
    # wind's response, whatever the field's peak flag.
    m, a, b, _ = one_mode_model()
    modes = m.modal_analysis([(b, [MASS] * 6)])
    prof, aero, tf, _ = fields()
    peak = v.WindField(prof, (0.0, 1.0, 0.0), peak=True, turbulence=v.turbulence_constant(0.2),
                       default_aero=v.aero_section_constant(B, 1.3, 0.2, 0.05))
    if route == "spectral":
        run = lambda field: m.spectral_buffeting(modes, tf, field, 0.02)
    else:
        run = lambda field: m.temporal_wind(tf, field, 1, 0.05, 200, v.TemporalWindOptions(5.0, 64, 0.05, 0.001),
                                            nodal_masses=[(b, [MASS] * 6)])
    mean, of_peak = run(aero), run(peak)
    assert of_peak.mean_at(b, 2) == mean.mean_at(b, 2) != 0.0
    assert of_peak.rms_at(b, 2) == mean.rms_at(b, 2)
    if route == "spectral":
        assert of_peak.extremes_at(b, 2) == (mean.mean_at(b, 2) - mean.peak_at(b, 2),
                                             mean.mean_at(b, 2) + mean.peak_at(b, 2))
    m.wind_loadcase(aero)
    m.wind_loadcase(peak)
    s = m.solve()
    assert mean.mean_at(b, 2) == s.node_disp(b, "dz", 0) != s.node_disp(b, "dz", 1)


def long_deck(n_min):
    """A 200 m span in eight bars (first lateral, heave and twist modes at
    0.35, 0.2 and 0.5 Hz), U = 40 m/s, L_u = 150 m."""
    span, width, mu = 200.0, 20.0, 15000.0
    i_mu = mu * width ** 2 / 12.0 * 1.5
    m = v.Model()
    mat = m.add_material(2.1e11, nu=0.3)
    k = (span / math.pi) ** 2
    ei = {c: mu * (2 * math.pi * f) ** 2 * k * k for c, f in (("lateral", 0.35), ("heave", 0.2))}
    gj = i_mu * (2 * math.pi * 0.5) ** 2 * k
    sec = m.add_section(sx=1.0, ix=gj / (2.1e11 / 2.6), iy=ei["heave"] / 2.1e11, iz=ei["lateral"] / 2.1e11)
    nodes = [m.add_node(25.0 * i, 0.0, 30.0) for i in range(9)]
    for p, q in zip(nodes, nodes[1:]):
        m.add_bar(p, q, sec, mat)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    modes = m.modal_analysis([(n, [0.0, mu * 25.0, mu * 25.0, i_mu * 25.0, 0.0, 0.0]) for n in nodes[1:-1]])
    rows = [(-0.2, 0.8, 0.1, 0.02, 0.0, 4.0, 1.2), (0.2, 0.8, 0.1, 0.02, 0.0, 4.0, 1.2)]
    aero = v.WindField(v.wind_profile_power(40.0, 30.0, 0.0), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_table(width, rows))
    tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                           [(150.0, 50.0, 30.0), (50.0, 50.0, 30.0), (15.0, 15.0, 10.0)], "von_karman", 10.0, 8.0,
                           v.FrequencyGrid(n_min, 3.0, 128))
    return m, nodes[4], modes, aero, tf


def test_the_gusts_below_the_grid_are_kept():
    # Grids starting from 0.3 and 0.6 Hz leave the heave (0.2 Hz), sway (0.35) and twist (0.5) resonances below
    # them: those peaks too are resolved below the grid.
    rms = {}
    for n_min in (1e-5, 0.002, 0.01, 0.05, 0.3, 0.6):
        m, mid, modes, aero, tf = long_deck(n_min)
        r = m.spectral_buffeting(modes, tf, aero, 0.01)
        rms[n_min] = [r.rms_at(mid, c) for c in (1, 2, 3)]
        assert len(r.frequencies) == len(r.psd_at(mid, 1)) == 128 and r.frequencies[0] == n_min
    for n_min in (0.002, 0.01, 0.05, 0.3, 0.6):
        assert rms[n_min] == pytest.approx(rms[1e-5], rel=0.01)


def test_aeroelastic_switch():
    m, a, b, _ = one_mode_model()
    modes = m.modal_analysis([(b, [MASS] * 6)])
    _, aero, tf, _ = fields()
    off = m.spectral_buffeting(modes, tf, aero, 0.02)
    for on in (m.spectral_buffeting_aeroelastic(modes, tf, aero, 0.02),
               m.spectral_buffeting_aeroelastic(modes, tf, aero, 0.02, aeroelastic=False)):
        assert on.psd_at(b, 2) == off.psd_at(b, 2) and on.rms_at(b, 2) == off.rms_at(b, 2)
    # A lift slope adds damping (cl' > 0 in heave): the response falls.
    _, aero_s, _, _ = fields(slopes=(0.0, 5.0, 0.0))
    damped = m.spectral_buffeting_aeroelastic(modes, tf, aero_s, 0.02)
    plain = m.spectral_buffeting(modes, tf, aero_s, 0.02)
    assert damped.rms_at(b, 2) < plain.rms_at(b, 2)
    _, aero_n, _, _ = fields(slopes=(0.0, -50.0, 0.0))
    with pytest.raises(ValueError) as e:
        m.spectral_buffeting_aeroelastic(modes, tf, aero_n, 0.02)
    assert str(e.value).startswith("wind: quasi-steady aerodynamic damping drove mode 0's total damping ratio to -")


def test_refusal_texts_in_check_order():
    m, a, b, bar = one_mode_model()
    modes = m.modal_analysis([(b, [MASS] * 6)])
    prof, aero, tf, grid = fields()
    _, _, tf1, _ = fields(n_points=1)
    P = "wind: spectral-buffeting parameter invalid - "
    rows = [
        (lambda: m.spectral_buffeting(modes, tf1, aero, 0.0),
         P + "modal damping zeta must be finite and > 0 (got 0)"),
        (lambda: m.spectral_buffeting(modes, tf1, aero, 0.02, gust_period=-1.0),
         P + "gust reference period T must be finite and > 0 (got -1)"),
        (lambda: m.spectral_buffeting(modes, tf1, aero, 0.02),
         P + "frequency grid needs >= 2 points to integrate the response PSD (got 1)"),
    ]
    other, _, ob, _ = one_mode_model()
    other.add_node(2 * L, 0, 10)
    rows.append((lambda: other.spectral_buffeting(modes, tf, aero, 0.02),
                 "wind: modal basis does not match the model - mode 0 shape has 12 DOFs but the model has n_full = 18"))
    rows.append((lambda: m.spectral_buffeting(modes, tf, v.WindField(prof, (1.0, 0.0, 0.0), default_aero=v.aero_section_constant(B, 1, 0, 0)), 0.02),
                 "wind: no bar carries an aerodynamic section - there is no buffeting excitation to project onto the "
                 "modes (assign an AeroSection or set default_aero)"))
    # A second bar without a section: no station there, but the mean step refuses it.
    two, ta, tb, tbar = one_mode_model()
    mat = two.add_material(E)
    sec = two.add_section(sx=1.0, ix=1.0, iy=2e-4, iz=2e-4)
    tc = two.add_node(L, 5.0, 10)
    bar2 = two.add_bar(tb, tc, sec, mat)
    two.support(tc, "dx dy dz rx ry rz")
    only = v.WindField(prof, (0.0, 1.0, 0.0))
    only.set_bar_aero(tbar, v.aero_section_constant(B, 1.3, 0.0, 0.0))
    tmodes = two.modal_analysis([(tb, [MASS] * 6)])
    rows.append((lambda: two.spectral_buffeting(tmodes, tf, only, 0.02),
                 f"wind: bar {bar2} has no aerodynamic section and no default was provided - its wind force is "
                 "undefined (assign an AeroSection or set default_aero)"))
    for call, text in rows:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text


@pytest.mark.parametrize("bar_id", [0, -1, 99])
def test_a_section_for_a_bar_the_model_lacks_is_refused_by_every_wind_analysis(bar_id):
    """An override on an id that is no bar was skipped without a word (ids
    counted from 0 put each on the next bar); every analysis that reads the
    field names it."""
    m, a, b, bar = one_mode_model()
    modes = m.modal_analysis([(b, [MASS] * 6)])
    _, aero, tf, _ = fields()
    aero.set_bar_aero(bar_id, v.aero_section_constant(B, 1.3, 0.0, 0.0))
    text = (f"wind: set_bar_aero gave an aerodynamic section to bar {bar_id}, which is not a bar of the model - no bar "
            "would take it; use the ids add_bar returned (they count from 1)")
    for call in (lambda: m.wind_loadcase(aero),
                 lambda: m.spectral_buffeting(modes, tf, aero, 0.02),
                 lambda: m.temporal_wind(tf, aero, 1, 0.05, 20, v.TemporalWindOptions(5.0, 64, 0.05, 0.001)),
                 lambda: m.flutter_speed(modes, aero, v.AeroDerivatives.flat_plate(), 0.005,
                                         v.FlutterSweep(5.0, 300.0, 20))):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    # The id add_bar returned is taken.
    aero_ok = fields()[1]
    aero_ok.set_bar_aero(bar, v.aero_section_constant(B, 1.3, 0.0, 0.0))
    m.wind_loadcase(aero_ok)
