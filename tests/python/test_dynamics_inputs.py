"""Non-finite and degenerate numbers given to the dynamics functions are
refused with a ValueError naming the argument, before any work: no result is
ever 0.0 or NaN because an input was NaN.  One table across the combination
rules, the spectra, the response spectrum, the load builders, the direct and
modal time histories, the modal analyses and the mass and damping helpers."""
import math

import pytest

import vantelorix as v
from test_modal import cantilever
from test_time_history import deck, one_dof

NAN, INF = float("nan"), float("inf")
TH, MT, UNS = "time history failed: ", "modal time history failed: ", "assembly error: unsupported: "
EC8 = (3.0, 1.2, 0.15, 0.5, 2.0)


def cases():
    m, tip, _, _ = one_dof()
    r = m.modal_analysis()
    frame, _, b = cantilever()
    modes = frame.modal_analysis()
    n = modes.n_modes()
    spec = v.Spectrum.ec8_elastic(*EC8, 1.0)
    dm, nodes = deck()
    path = [(nd, 10.0 * i / 6) for i, nd in enumerate(nodes)]
    rows = [[0.0], [1.0], [0.0]]
    return [
        # combination rules
        ("cqc xi", lambda: v.cqc([1.0, 2.0], [5.0, 6.0], NAN), "cqc: xi = NaN must be finite and >= 0"),
        ("cqc xi negative", lambda: v.cqc([1.0, 2.0], [5.0, 6.0], -0.05), "cqc: xi = -0.05 must be finite and >= 0"),
        ("cqc vals", lambda: v.cqc([1.0, NAN], [5.0, 6.0], 0.05), "cqc: vals[1] = NaN must be finite"),
        ("cqc omegas", lambda: v.cqc([1.0, 2.0], [INF, 6.0], 0.05), "cqc: omegas[0] = inf must be finite and >= 0"),
        ("srss", lambda: v.srss([3.0, NAN]), "srss: vals[1] = NaN must be finite"),
        ("double sum xis", lambda: v.combine_double_sum([1.0, 2.0], [5.0, 6.0], [0.05, NAN], 10.0),
         "combine_double_sum: xis[1] = NaN must be finite and >= 0"),
        ("double sum t_d", lambda: v.combine_double_sum([1.0], [5.0], [0.05], NAN),
         "combine_double_sum: t_d = NaN must be a number"),
        ("ten percent vals", lambda: v.combine_ten_percent([1.0, NAN], [10.0, 11.0]),
         "combine_ten_percent: vals[1] = NaN must be finite"),
        ("ten percent omegas", lambda: v.combine_ten_percent([1.0, -1.0], [10.0, NAN]),
         "combine_ten_percent: omegas[1] = NaN must be finite and >= 0"),
        ("directional srss", lambda: v.combine_directional_srss([INF]),
         "combine_directional_srss: per_direction[0] = inf must be finite"),
        ("directional 30pct", lambda: v.combine_directional_30pct([1.0, 2.0, NAN]),
         "combine_directional_30pct: per_direction[2] = NaN must be finite"),
        # spectra
        ("ec8 tb zero", lambda: v.Spectrum.ec8_elastic(3.0, 1.2, 0.0, 0.5, 2.0, 1.0),
         "Spectrum.ec8_elastic: tb = 0 must be finite and > 0"),
        ("ec8 corners", lambda: v.Spectrum.ec8_elastic(3.0, 1.2, 0.6, 0.5, 2.0, 1.0),
         "Spectrum.ec8_elastic: tc = 0.5 must be >= tb = 0.6"),
        ("ec8 ag", lambda: v.Spectrum.ec8_elastic(NAN, 1.2, 0.15, 0.5, 2.0, 1.0),
         "Spectrum.ec8_elastic: ag = NaN must be finite and >= 0"),
        ("ec8 eta", lambda: v.Spectrum.ec8_elastic(*EC8, 0.0), "Spectrum.ec8_elastic: eta = 0 must be finite and > 0"),
        ("ec8 design q", lambda: v.Spectrum.ec8_design(*EC8, 0.0), "Spectrum.ec8_design: q = 0 must be finite and > 0"),
        ("ec8 design td", lambda: v.Spectrum.ec8_design(3.0, 1.2, 0.15, 0.5, INF, 3.0),
         "Spectrum.ec8_design: td = inf must be finite and > 0"),
        ("ps92 q", lambda: v.Spectrum.ps92(3.0, "S1", NAN), "Spectrum.ps92: q = NaN must be finite and > 0"),
        ("table", lambda: v.Spectrum.table([(0.1, 1.0), (0.5, NAN)]),
         "Spectrum.table: points[1] acceleration = NaN must be finite and >= 0"),
        ("sa", lambda: spec.sa(NAN), "sa: t = NaN must be a number"),
        # response spectrum
        ("rs xi", lambda: modes.response_spectrum(1, spec, NAN, "cqc"),
         "response_spectrum: xi = NaN must be finite and >= 0"),
        ("rs modal xis", lambda: modes.response_spectrum_modal_damping(1, spec, [0.05] * (n - 1) + [-0.01]),
         f"response_spectrum_modal_damping: xis[{n - 1}] = -0.01 must be finite and >= 0"),
        # load builders
        ("seismic accel", lambda: m.seismic_force(0, [0.0, NAN]),
         "seismic force failed: " + UNS + "seismic_force_history: accel[1] = NaN must be finite"),
        ("harmonic dt", lambda: m.harmonic_force(tip, 0, 1.0, 5.0, 0.0, 3),
         "harmonic force failed: " + UNS + "harmonic_force_history: dt = 0 must be finite and > 0"),
        ("harmonic amplitude", lambda: m.harmonic_force(tip, 0, NAN, 5.0, 0.1, 3),
         "harmonic force failed: " + UNS + "harmonic_force_history: amplitude = NaN must be finite"),
        ("convoy axle", lambda: dm.moving_convoy_force(path, [(0.0, NAN)], [], 1.0, 1, 0.0, 0.1, 2),
         "moving convoy force failed: " + UNS + "moving_convoy_force_history: axles[0] = (0, NaN) must be finite"),
        ("convoy dt", lambda: dm.moving_convoy_force(path, [(0.0, 1.0)], [], 1.0, 1, 0.0, -0.1, 2),
         "moving convoy force failed: " + UNS + "moving_convoy_force_history: dt = -0.1 must be finite and > 0"),
        ("sweep rayleigh", lambda: dm.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 0, [10.0], (NAN, 0.0)),
         "HSLM resonance sweep failed: " + UNS + "hslm_resonance_sweep_dynamic: rayleigh[0] = NaN must be finite and >= 0"),
        # direct time history
        ("th dt zero", lambda: m.time_history(0.0, rows), TH + UNS + "time_integrate: dt = 0 must be finite and > 0"),
        ("th dt negative", lambda: m.time_history(-0.01, rows),
         TH + UNS + "time_integrate: dt = -0.01 must be finite and > 0"),
        ("th force", lambda: m.time_history(0.01, [[0.0], [NAN]]),
         TH + UNS + "time_integrate: force[1][0] = NaN must be finite"),
        ("th u0", lambda: m.time_history(0.01, rows, [INF]), TH + UNS + "time_integrate: u0[0] = inf must be finite"),
        ("th rayleigh", lambda: m.time_history(0.01, rows, rayleigh=(0.0, NAN)),
         TH + UNS + "time_integrate: rayleigh[1] = NaN must be finite and >= 0"),
        ("th alpha", lambda: m.time_history(0.01, rows, scheme="hht", alpha=NAN),
         TH + UNS + "time_integrate: alpha = NaN must be finite"),
        # modal time history
        ("modal dt zero", lambda: r.time_history_modal(0.0, [], [0.05]),
         MT + UNS + "time_history_modal: dt = 0 must be > 0"),
        ("modal xi negative", lambda: r.time_history_modal(0.01, [], [-0.05]),
         MT + UNS + "time_history_modal: xis[0] = -0.05 must be >= 0"),
        ("modal alpha", lambda: r.time_history_modal(0.01, [], [0.05], "hht", NAN),
         MT + UNS + "time_history_modal: alpha = NaN must be finite"),
        # modal analyses and their results
        ("nodal mass", lambda: frame.modal_analysis([(b, [1.0, 1.0, NAN, 0.0, 0.0, 0.0])]),
         "modal_analysis: nodal_masses[0][1][2] = NaN must be finite"),
        ("nodal block", lambda: frame.modal_analysis_full([(b, [[0.0] * 6] * 5 + [[0.0] * 5 + [INF]])]),
         "modal_analysis_full: nodal_blocks[0][1][5][5] = inf must be finite"),
        ("frequency cut", lambda: modes.select_modes_by_frequency(NAN),
         "select_modes_by_frequency: f_max = NaN must be a number"),
        ("ratio target", lambda: modes.select_modes_by_ratio(NAN), "select_modes_by_ratio: target = NaN must be a number"),
        ("average damping", lambda: modes.average_modal_damping([0.05, NAN]),
         "average_modal_damping: ratios[1] = NaN must be finite and >= 0"),
        # mass and damping helpers
        ("rayleigh fit", lambda: v.rayleigh_from_damping(0.02, NAN, 0.02, 30.0),
         "rayleigh_from_damping: w1 = NaN must be finite and > 0"),
        ("rayleigh ratio", lambda: v.rayleigh_modal_ratio(0.1, 1e-3, NAN), "rayleigh_modal_ratio: omega = NaN must be finite"),
        ("lumped line mass", lambda: v.line_mass_lumped("uni", [100.0], NAN), "line_mass_lumped: l = NaN must be finite"),
        ("composite damping", lambda: v.strain_energy_damping([(0.05, 1.0), (0.02, NAN)]),
         "strain_energy_damping: contributions[1][1] = NaN must be finite"),
    ] + refusals_by_name(m, rows, dm, path)


def refusals_by_name(m, rows, dm, path):
    """Inputs that used to give an answer without meaning (no damping, a
    wrong interpolation, NaN forces, a zero peak, an unbounded profile,
    negative damping) and are now refused by name."""
    lrb = v.bilinear_lrb(2e7, 2e6, 1e5)
    sweep = "HSLM resonance sweep failed: " + UNS + "hslm_resonance_sweep_dynamic: "
    table = "Spectrum.table: points[1] period = {} must exceed the previous period {} (periods strictly ascending)"
    return [
        ("rayleigh equal frequencies", lambda: v.rayleigh_from_damping(0.05, 1.0, 0.02, 1.0),
         "rayleigh_from_damping: w1 = w2 = 1: two distinct frequencies are needed to fix alpha and beta"),
        ("rayleigh negative ratio", lambda: v.rayleigh_from_damping(0.05, 1.0, -0.02, 3.0),
         "rayleigh_from_damping: z2 = -0.02 must be finite and >= 0"),
        ("rayleigh negative frequency", lambda: v.rayleigh_from_damping(0.05, -1.0, 0.02, 3.0),
         "rayleigh_from_damping: w1 = -1 must be finite and > 0"),
        ("table unsorted", lambda: v.Spectrum.table([(1.0, 2.0), (0.5, 1.0), (2.0, 3.0)]), table.format(0.5, 1)),
        ("table repeated", lambda: v.Spectrum.table([(0.5, 2.0), (0.5, 1.0)]), table.format(0.5, 0.5)),
        ("table negative period", lambda: v.Spectrum.table([(-0.1, 2.0), (0.5, 1.0)]),
         "Spectrum.table: points[0] period = -0.1 must be finite and >= 0"),
        ("table negative acceleration", lambda: v.Spectrum.table([(0.0, 2.0), (0.5, -1.0)]),
         "Spectrum.table: points[1] acceleration = -1 must be finite and >= 0"),
        ("sa negative period", lambda: v.Spectrum.table([(0.0, 2.0), (0.5, 1.0)]).sa(-1.0),
         "sa: t = -1 must be >= 0 (a period)"),
        ("bearing path", lambda: lrb.history([0.0, NAN, 0.1]), "BilinearLrb.history: disp[1] = NaN must be finite"),
        ("bearing q0", lambda: lrb.history([0.0, 0.1], NAN), "BilinearLrb.history: q0 = NaN must be a number"),
        ("sweep zero steps", lambda: dm.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 0, [10.0],
                                                             nsteps_per_crossing=0),
         sweep + "nsteps_per_crossing must be >= 1"),
        ("sweep negative damping", lambda: dm.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 0, [10.0],
                                                                   (0.0, -1e-3)),
         sweep + "rayleigh[1] = -0.001 must be finite and >= 0"),
        ("th negative damping", lambda: m.time_history(0.01, rows, rayleigh=(-0.1, 0.0)),
         TH + UNS + "time_integrate: rayleigh[0] = -0.1 must be finite and >= 0"),
        ("wind negative damping", lambda: v.TemporalWindOptions(1.0, 16, 0.02, -1e-3),
         "TemporalWindOptions: rayleigh_beta = -0.001 must be finite and >= 0"),
        ("power exponent", lambda: v.wind_profile_power(30.0, 30.0, -0.5),
         "wind: profile parameter 'alpha (must be >= 0)' is non-physical (got -0.5); it must be finite and positive"),
    ]


def test_rayleigh_calibration_that_needs_a_negative_coefficient_is_refused():
    """5 % at 1 rad/s and 0.1 % at 10 rad/s need beta < 0: every mode above
    about 4.5 rad/s would be damped negatively."""
    with pytest.raises(ValueError, match=r"^rayleigh_from_damping: z1 = 0\.05 at w1 = 1 and z2 = 0\.001 at w2 = 10 "
                                         r"need a negative coefficient \(alpha = .*, beta = -.*\): Rayleigh damping "
                                         r"would be negative for some modes$"):
        v.rayleigh_from_damping(0.05, 1.0, 0.001, 10.0)
    a, b = v.rayleigh_from_damping(0.0, 1.0, 0.0, 10.0)  # no damping at all is a valid ask
    assert (a, b) == (0.0, 0.0)


@pytest.mark.parametrize("row", cases(), ids=lambda row: row[0])
def test_non_finite_and_degenerate_numbers_are_refused_by_name(row):
    _, call, text = row
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == text


def test_valid_neighbours_of_the_refused_inputs_give_results():
    """The faults the table guards against, on the valid neighbours of its
    rows: a finite input gives the closed form, so the refusal is not a
    blanket one."""
    assert v.cqc([3.0, 4.0], [5.0, 500.0], 0.0) == pytest.approx(5.0, rel=1e-12)  # xi = 0: SRSS apart
    assert v.Spectrum.ec8_elastic(3.0, 1.2, 0.5, 0.5, 0.5, 1.0).sa(0.0) == pytest.approx(3.6)  # equal corners
    assert v.Spectrum.ec8_elastic(3.0, 1.2, 0.15, 0.5, 2.0, 1.0).sa(INF) == 0.0  # an infinite period is a period
    assert v.combine_double_sum([1.0, 1.0], [5.0, 6.0], [0.05, 0.05], -1.0) == pytest.approx(math.sqrt(2.0))
    # A sorted table interpolates between its neighbours; period 0 and the
    # valid neighbours of the refused bearing, sweep and profile inputs.
    assert v.Spectrum.table([(0.5, 1.0), (1.0, 2.0), (2.0, 3.0)]).sa(0.75) == pytest.approx(1.5, rel=1e-15)
    assert v.Spectrum.table([(0.0, 2.0), (0.5, 1.0)]).sa(0.0) == 2.0
    assert v.bilinear_lrb(2e7, 2e6, 1e5).history([0.0, 1e-3])[0] == pytest.approx([0.0, 2e7 * 1e-3], rel=1e-15)
    assert v.wind_profile_power(30.0, 30.0, 0.0).mean_velocity(1.0) == 30.0
