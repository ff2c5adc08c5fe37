"""Temporal wind: reproducibility across runs and worker counts, the seed,
the statistics' rules, a long record against the spectral rms of a one-mode
model, skew support axes, the integrator words and the refusal texts."""
import math

import pytest

import vantelorix as v
from worker_runs import stdout_by_worker_count

E = 3e10
B = 4.0
COMPS = range(6)


def beam(skew=None):
    """Three bars along X, pinned ends free to rotate about X and Y; wind along +Y."""
    m = v.Model()
    mat = m.add_material(E, rho=2500.0)
    s = m.add_section(sx=2.0, ix=0.5, iy=0.4, iz=0.6)
    nodes = [m.add_node(10.0 * i, 0, 10) for i in range(4)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, s, mat)
    m.support(nodes[0], "dx dy dz rx rz")
    if skew is None:
        m.support(nodes[3], "dx dy dz rz")
    else:
        m.support(nodes[3], "dx dy dz rz", rot_alpha=skew)
    return m, nodes


def fields(n_points=64):
    prof = v.wind_profile_power(30.0, 10.0, 0.0)
    aero = v.WindField(prof, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(B, 1.3, 0.2, 0.05))
    grid = v.FrequencyGrid(0.005, 5.0, n_points)
    tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                           [(120.0, 1, 1), (1, 1, 1), (12.0, 1, 1)], "von karman", 10.0, 8.0, grid)
    return aero, tf


def run(m, seed=3, n_steps=400, dt=0.05, opts=None):
    aero, tf = fields()
    opts = opts or v.TemporalWindOptions(5.0, 64, 0.05, 0.001)
    return m.temporal_wind(tf, aero, seed, dt, n_steps, opts)


def table(r, nodes):
    return [(r.mean_at(n, c), r.rms_at(n, c), r.fluct_range_at(n, c)) for n in nodes for c in COMPS]


def test_reproducible_seeded_and_statistics_rules():
    m, nodes = beam()
    a, b = run(m), run(m)
    assert table(a, nodes) == table(b, nodes)
    c = run(m, seed=4)
    assert [c.mean_at(n, k) for n in nodes for k in COMPS] == [a.mean_at(n, k) for n in nodes for k in COMPS]
    assert c.rms_at(nodes[1], 1) != a.rms_at(nodes[1], 1)
    for n in nodes:
        for k in COMPS:
            lo, hi = a.fluct_range_at(n, k)
            assert hi >= 0.0 >= lo
            assert a.extremes_at(n, k) == (a.mean_at(n, k) + lo, a.mean_at(n, k) + hi)
    assert a.rms_at(nodes[1], 1) > 0.0 and a.rms_at(nodes[0], 0) == 0.0
    assert a.dt == 0.05 and a.n_steps == 400
    assert a.rms_at(nodes[1], 6) is None and a.mean_at(999, 0) is None
    one = run(m, n_steps=1)
    for n in nodes:
        for k in COMPS:
            assert one.rms_at(n, k) == 0.0 and one.fluct_range_at(n, k) == (0.0, 0.0)
            assert one.extremes_at(n, k) == (one.mean_at(n, k),) * 2


def test_worker_count_independent():
    script = (
        "import vantelorix as v\n"
        "from test_wind_temporal import beam, run, table\n"
        "m, nodes = beam()\n"
        "print(repr(table(run(m), nodes)))\n")
    one, eight = stdout_by_worker_count(script, [1, 8])
    assert one == eight and len(one) > 100


def test_skew_support_freeing_the_same_dofs_gives_the_same_response():
    m, nodes = beam()
    s, snodes = beam(skew=0.3)
    a, b = run(m), run(s)
    for n, sn in zip(nodes, snodes):
        for k in COMPS:
            assert b.mean_at(sn, k) == pytest.approx(a.mean_at(n, k), rel=1e-7, abs=1e-15)
            assert b.rms_at(sn, k) == pytest.approx(a.rms_at(n, k), rel=1e-7, abs=1e-15)
            assert b.fluct_range_at(sn, k) == pytest.approx(a.fluct_range_at(n, k), rel=1e-7, abs=1e-15)


@pytest.mark.parametrize("mass", ["bars", "lumped"])
def test_long_record_rms_near_the_spectral_rms_on_one_mode(mass):
    # A cantilever whose only free DOF is the tip's dz: one mode, whose
    # mass-proportional damping alpha = 2 zeta omega gives the ratio zeta.
    # Its mass is the bar's, or lumped at the tip and given to both routes.
    m = v.Model()
    mat = m.add_material(E, rho=2000.0 / 12.0 if mass == "bars" else None)
    sec = m.add_section(sx=1.0, ix=1.0, iy=2e-4, iz=2e-4)
    a, b = m.add_node(0, 0, 10), m.add_node(12.0, 0, 10)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(b, "dx dy rx ry rz")
    lumped = [(b, [0.0, 0.0, 750.0, 0.0, 0.0, 0.0])] if mass == "lumped" else []
    modes = m.modal_analysis(lumped)
    assert modes.n_modes() == 1
    omega, zeta = modes.omegas()[0], 0.02
    prof = v.wind_profile_power(30.0, 10.0, 0.0)
    aero = v.WindField(prof, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(B, 1.3, 0.2, 0.05))
    grid = v.FrequencyGrid(1e-3, 5.0, 800)
    tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                           [(120.0, 1, 1), (1, 1, 1), (12.0, 1, 1)], "von karman", 10.0, 8.0, grid)
    spectral = m.spectral_buffeting(modes, tf, aero, zeta)
    opts = v.TemporalWindOptions(5.0, 2048, 2.0 * zeta * omega, 0.0)
    dt = 2 * math.pi / omega / 20.0
    t = m.temporal_wind(tf, aero, 11, dt, int(3000.0 / dt), opts, nodal_masses=lumped)
    assert t.rms_at(b, 2) == pytest.approx(spectral.rms_at(b, 2), rel=0.10)
    assert t.mean_at(b, 2) == spectral.mean_at(b, 2)


def test_integrator_words():
    m, nodes = beam()
    base = table(run(m), nodes)
    for word in ("average", "Average_Acceleration", "hht:0", "HHT:0.0"):
        assert table(run(m, opts=v.TemporalWindOptions(5.0, 64, 0.05, 0.001, word)), nodes) == base
    # The linear-acceleration scheme is stable below dt omega_max = sqrt(12):
    # the beam's axial modes (652 rad/s) need dt < 5.3 ms.
    lin = table(run(m, dt=0.004, opts=v.TemporalWindOptions(5.0, 64, 0.05, 0.001, "linear")), nodes)
    assert table(run(m, dt=0.004, opts=v.TemporalWindOptions(5.0, 64, 0.05, 0.001, "LINEAR_acceleration")),
                 nodes) == lin
    assert all(math.isfinite(x) for row in lin for x in (row[0], row[1], *row[2]))
    with pytest.raises(ValueError, match=r'^wind: temporal-wind Newmark integration failed - .*the "linear" scheme '
                       r'is only conditionally stable and dt = 0.05 s is beyond its limit'):
        run(m, opts=v.TemporalWindOptions(5.0, 64, 0.05, 0.001, "linear"))
    hht = table(run(m, opts=v.TemporalWindOptions(5.0, 64, 0.05, 0.001, "HHT:-0.2")), nodes)
    assert hht != base and hht == table(run(m, opts=v.TemporalWindOptions(5.0, 64, 0.05, 0.001, "hht:-2e-1")), nodes)
    for word, text in (("hht:", "bad hht alpha ''"), ("hht: -0.2", "bad hht alpha ' -0.2'"),
                       ("hht:0x1p3", "bad hht alpha '0x1p3'"),
                       ("Newmark", "unknown integrator 'newmark' (use 'average', 'linear' or 'hht:<alpha>')"),
                       (" average", "unknown integrator ' average' (use 'average', 'linear' or 'hht:<alpha>')")):
        with pytest.raises(ValueError) as e:
            v.TemporalWindOptions(5.0, 64, 0.0, 0.0, word)
        assert str(e.value) == text


def test_refusal_texts():
    m, nodes = beam()
    aero, tf = fields()
    opts = v.TemporalWindOptions(5.0, 64, 0.05, 0.001)
    prof = v.wind_profile_power(30.0, 10.0, 0.0)
    rows = [
        (lambda: m.temporal_wind(tf, aero, 1, 0.0, 10, opts),
         "wind: temporal-synthesis grid invalid - time step dt must be finite and > 0 (got 0)"),
        (lambda: m.temporal_wind(tf, aero, 1, 0.1, 0, opts),
         "wind: temporal-synthesis grid invalid - n_steps must be >= 1"),
        (lambda: m.temporal_wind(tf, v.WindField(prof, (1.0, 0.0, 0.0), default_aero=v.aero_section_constant(B, 1, 0, 0)),
                                 1, 0.1, 10, opts),
         "wind: no bar carries an aerodynamic section - there is no buffeting excitation to project onto the "
         "modes (assign an AeroSection or set default_aero)"),
        (lambda: m.temporal_wind(tf, aero, 1, 0.1, 10, v.TemporalWindOptions(-1.0, 64, 0.0, 0.0)),
         "wind: temporal-synthesis grid invalid - cutoff n_up must be finite and > 0 (got -1)"),
    ]
    for call, text in rows:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
