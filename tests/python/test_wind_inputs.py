"""Non-finite and degenerate inputs across the wind functions: each one is a
ValueError whose text names the argument, raised before any work, never a
result of 0.0, None or NaN made from it."""
import functools

import pytest

import vantelorix as v

NAN, INF = float("nan"), float("inf")
PROFILE = v.wind_profile_power(30.0, 30.0, 0.12)
SECTION = v.aero_section_constant(20.0, 0.8, 0.1, 0.02)
POINTS = [v.WindPoint((0.0, 0.0, 20.0), 30.0, 3.0, 1.5, 150.0, 15.0),
          v.WindPoint((0.0, 10.0, 20.0), 30.0, 3.0, 1.5, 150.0, 15.0)]
STATION = v.BuffetingStation(POINTS[0], (0.8, 0.1, 0.02, 0.0, 5.0, 1.0), 20.0)


def field(**kw):
    return v.WindField(PROFILE, kw.pop("direction", (0.0, 1.0, 0.0)), default_aero=SECTION, **kw)


def stoch(**kw):
    a = dict(c_y=10.0, c_z=8.0, n_up=2.0, n_freq=16)
    a.update(kw)
    return v.StochasticWindField(POINTS, "kaimal", a["c_y"], a["c_z"], a["n_up"], a["n_freq"])


def turbulence(c_y=10.0):
    return v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                             [(150.0, 50.0, 30.0), (50.0, 50.0, 30.0), (15.0, 15.0, 10.0)], "von_karman", c_y, 8.0,
                             v.FrequencyGrid(0.01, 1.0, 16))


@functools.cache
def deck():
    """A steel deck in three bars, heave and twist free at the two inner nodes."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    box = m.add_section(sx=0.8, ix=0.5, iy=0.13, iz=0.13)
    nodes = [m.add_node(80.0 * i, 0.0, 30.0) for i in range(4)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, box, steel)
    for end in (nodes[0], nodes[-1]):
        m.support(end, "dx dy dz rx ry rz")
    for inner in nodes[1:-1]:
        m.support(inner, "dx dy ry rz")
    return m, m.modal_analysis([(n, [0.0, 0.0, 2.0e6, 3.2e8, 0.0, 0.0]) for n in nodes[1:-1]])


def flutter(zeta=0.005, sweep=(5.0, 300.0, 10)):
    m, modes = deck()
    return m.flutter_speed(modes, field(), v.AeroDerivatives.flat_plate(), zeta, v.FlutterSweep(*sweep))


def temporal(dt=0.1, n_steps=10, opts=None):
    m, _ = deck()
    return m.temporal_wind(turbulence(), field(), 1, dt, n_steps, opts or v.TemporalWindOptions(1.0, 16, 0.02, 0.0))


def spectral(zeta=0.01, gust_period=600.0):
    m, modes = deck()
    return m.spectral_buffeting(modes, turbulence(), field(), zeta=zeta, gust_period=gust_period)


CASES = [
    # mean wind: heights, incidence, profile and field parameters
    ("profile z", lambda: PROFILE.mean_velocity(NAN), "z must be finite"),
    ("field z", lambda: field().mean_velocity(INF), "z must be finite"),
    ("pressure z", lambda: field().velocity_pressure(NAN), "z must be finite"),
    ("intensity z", lambda: v.turbulence_constant(0.1).intensity(NAN), "z must be finite"),
    ("incidence", lambda: SECTION.coeffs_at(NAN), "alpha must be finite"),
    ("frame", lambda: v.wind_frame((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0), (0.0, NAN, 0.0)),
     "d[1] must be finite"),
    ("profile speed", lambda: deck()[0].wind_loadcase(v.WindField(v.wind_profile_power(NAN, 30.0, 0.12),
                                                                 (0.0, 1.0, 0.0), default_aero=SECTION)), "u_ref"),
    ("air density", lambda: deck()[0].wind_loadcase(field(rho=NAN)), "air density rho"),
    ("direction", lambda: deck()[0].wind_loadcase(field(direction=(0.0, NAN, 0.0))), "direction vector"),
    # spectra
    ("spectrum speed", lambda: v.auto_spectrum("kaimal", "u", 0.5, NAN, 3.0, 150.0), "velocity u"),
    ("spectrum sigma", lambda: v.auto_spectrum("kaimal", "u", 0.5, 30.0, INF, 150.0), "sigma"),
    ("coherence frequency", lambda: v.davenport_coherence(NAN, 5.0, 1.0, 30.0, 30.0, 10.0, 8.0), "frequency n must be finite"),
    ("coherence dy", lambda: v.davenport_coherence(0.5, NAN, 1.0, 30.0, 30.0, 10.0, 8.0), "dy must be finite"),
    ("coherence dz", lambda: v.davenport_coherence(0.5, 5.0, INF, 30.0, 30.0, 10.0, 8.0), "dz must be finite"),
    ("force map", lambda: v.force_cross_psd([[NAN, 0.0], [0.0, 1.0]], [[1.0, 0.0], [0.0, 1.0]]), "b_a[0][0]"),
    ("velocity psd", lambda: v.force_cross_psd([[1.0, 0.0], [0.0, 1.0]], [[1.0, 0.0], [0.0, NAN]]), "s_vv[1][1]"),
    ("buffeting frequency", lambda: v.buffeting_force_map([STATION], NAN), "frequency n must be finite"),
    # spectral buffeting
    ("buffeting damping", lambda: spectral(zeta=NAN), "zeta must be finite"),
    ("gust period", lambda: spectral(gust_period=0.0), "gust reference period"),
    # synthesis and its checks
    ("synthesis dt", lambda: v.synthesize_wind(stoch(), 1, 0.0, 10), "time step dt"),
    ("synthesis dt < 0", lambda: v.synthesize_wind(stoch(), 1, -0.1, 10), "time step dt"),
    ("synthesis steps", lambda: v.synthesize_wind(stoch(), 1, 0.1, 0), "n_steps"),
    ("synthesis cutoff", lambda: v.synthesize_wind(stoch(n_up=NAN), 1, 0.1, 10), "n_up"),
    ("synthesis decay", lambda: v.synthesize_wind(stoch(c_y=NAN), 1, 0.1, 10), "C_y"),
    ("check floor", lambda: v.check_synthesized_psd(v.synthesize_wind(stoch(), 1, 0.1, 10), stoch())
     .max_rel_error_w(0, NAN), "floor must be finite"),
    ("periodogram sample", lambda: v.periodogram([1.0, NAN, 2.0], 0.1), "x[1] must be finite"),
    ("periodogram dt", lambda: v.periodogram([1.0, 2.0], 0.0), "dt must be finite and > 0"),
    ("periodogram dt nan", lambda: v.periodogram([1.0, 2.0], NAN), "dt must be finite and > 0"),
    # temporal response
    ("temporal dt", lambda: temporal(dt=-0.1), "time step dt"),
    ("temporal steps", lambda: temporal(n_steps=0), "n_steps"),
    ("temporal cutoff", lambda: temporal(opts=v.TemporalWindOptions(NAN, 16, 0.02, 0.0)), "n_up"),
    ("rayleigh alpha", lambda: v.TemporalWindOptions(1.0, 16, NAN, 0.0), "rayleigh_alpha = NaN must be finite and >= 0"),
    ("rayleigh beta", lambda: v.TemporalWindOptions(1.0, 16, 0.02, INF), "rayleigh_beta = inf must be finite and >= 0"),
    ("hht alpha", lambda: v.TemporalWindOptions(1.0, 16, 0.02, 0.0, "hht:nan"), "bad hht alpha 'nan'"),
    # flutter
    ("flutter damping", lambda: flutter(zeta=NAN), "zeta must be finite"),
    ("flutter u_min", lambda: flutter(sweep=(NAN, 300.0, 10)), "u_min must be finite"),
    ("flutter u_max", lambda: flutter(sweep=(5.0, INF, 10)), "u_max must be finite"),
    ("flutter intervals", lambda: flutter(sweep=(5.0, 300.0, 0)), "n_intervals"),
]


@pytest.mark.parametrize("label,call,name", CASES, ids=[c[0] for c in CASES])
def test_refused_with_the_argument_named(label, call, name):
    with pytest.raises(ValueError) as e:
        call()
    assert name in str(e.value)
