"""Flutter and buffeting of a 100 m flat-plate deck that do not depend on
how coarsely its span is cut: the self-excited and buffeting forces
integrated along each bar with its own shape, the coherence of the
turbulence between points along a bar averaged over the length each stands
for, and the resonance of every mode resolved on a coarse frequency grid.
Oracles: the continuous deck's flutter speed by a p-k iteration written
here (the flat-plate derivatives of test_flutter's oracle), the same deck
cut finely, and the same analysis on a grid fine enough for the peaks."""
import math

import numpy as np
import pytest
from scipy import optimize

import vantelorix as v
from test_flutter import plate
from worker_runs import stdout_by_worker_count

SPAN, B, RHO = 100.0, 20.0, 1.225
MU, I_MU = 8000.0, 8000.0 * 20.0 ** 2 / 12.0 * 1.5  # kg/m, kg m^2/m
F_HEAVE, F_TWIST = 0.2, 0.5  # Hz, of the continuous deck
E, NU = 2.1e11, 0.3


def plate_deck(n_bars, clamped=False, ipol=False):
    """The deck in n_bars bars along X with its mass and polar inertia
    lumped at the nodes; heave (dz, with its bending rotation ry) and twist
    (rx) free.  Simply supported (heave 0.2 Hz, twist 0.5 Hz) or clamped.
    With `ipol` the bars carry the mass instead, as steel of the deck's area
    and the section's polar moment `ipol`."""
    m = v.Model()
    rho = 7850.0 if ipol else 0.0
    mat = m.add_material(E, nu=NU, rho=rho)
    beta = 4.730 if clamped else math.pi  # first bending mode, beta L
    ei = MU * (2 * math.pi * F_HEAVE) ** 2 * (SPAN / beta) ** 4
    gj = I_MU * (2 * math.pi * F_TWIST) ** 2 * (SPAN / math.pi) ** 2 / (4.0 if clamped else 1.0)
    if ipol:
        sec = m.add_section(sx=MU / rho, ix=gj / (E / (2 * (1 + NU))), iy=ei / E, iz=50 * ei / E, ipol=I_MU / rho)
    else:
        sec = m.add_section(sx=1.0, ix=gj / (E / (2 * (1 + NU))), iy=ei / E, iz=50 * ei / E)
    lb = SPAN / n_bars
    nodes = [m.add_node(lb * i, 0.0, 30.0) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    for end in (nodes[0], nodes[-1]):
        m.support(end, "dx dy dz rx ry rz" if clamped else "dx dy dz rx rz")
    for inner in nodes[1:-1]:
        m.support(inner, "dx dy rz")
    modes = m.modal_analysis([] if ipol else [(n, [0.0, 0.0, MU * lb, I_MU * lb, 0.0, 0.0]) for n in nodes[1:-1]])
    return m, modes, nodes


def continuous_flutter_speed(w_h, w_t):
    """The continuous deck: heave and twist modes of one sine shape, so the
    self-excited forces couple them as on a section of unit length with the
    deck's mass and inertia; the speed at which the twist branch (p-k, its
    root iterated to its own frequency) loses its damping."""
    hh, aa = np.diag([1 / MU, 0.0]), np.diag([0.0, 1 / I_MU])
    ha = np.array([[0.0, 1 / math.sqrt(MU * I_MU)], [0.0, 0.0]])

    def damping(u):
        w = w_t
        for _ in range(200):
            h1, h2, h3, h4, a1, a2, a3, a4 = plate(w * B / u)
            c = -0.5 * RHO * w * (B ** 2 * h1 * hh + B ** 3 * h2 * ha + B ** 3 * a1 * ha.T + B ** 4 * a2 * aa)
            k = np.diag([w_h ** 2, w_t ** 2]) - 0.5 * RHO * w * w * (
                B ** 2 * h4 * hh + B ** 3 * h3 * ha + B ** 3 * a4 * ha.T + B ** 4 * a3 * aa)
            ev, vec = np.linalg.eig(np.block([[np.zeros((2, 2)), np.eye(2)], [-k, -c]]))
            j = max((i for i in range(4) if ev[i].imag > 0), key=lambda i: abs(vec[1, i]) / np.linalg.norm(vec[:2, i]))
            done = abs(ev[j].imag - w) < 1e-13 * w
            w = ev[j].imag
            if done:
                break
        return -ev[j].real / abs(ev[j])

    return optimize.brentq(damping, 20.0, 400.0, xtol=1e-10)


def test_flutter_speed_converges_to_the_continuous_deck_from_four_bars():
    """The self-excited forces at one point per bar, the twist read linearly
    there, gave 4.8 % too high a speed at 4 bars (unsafe) and 1.0 % at 10."""
    exact = continuous_flutter_speed(2 * math.pi * F_HEAVE, 2 * math.pi * F_TWIST)
    wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))
    errors = []
    for n_bars in (4, 6, 10):
        m, modes, _ = plate_deck(n_bars)
        r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), 0.0, v.FlutterSweep(10.0, 300.0, 29))
        errors.append(r.u_cr / exact - 1.0)
    assert abs(errors[0]) < 0.01
    assert abs(errors[0]) > abs(errors[1]) > abs(errors[2])
    assert abs(errors[2]) < 1e-3


@pytest.mark.parametrize("ipol, n_bars, twist, u_cr", [
    (True, 4, 2.59, 3.07), (True, 8, 0.64, 0.76), (True, 16, 0.16, 0.19),
    (False, 4, -2.55, -0.34), (False, 8, -0.64, -0.08), (False, 16, -0.16, -0.02),
])
def test_the_guide_flutter_table_with_ipol_and_lumped_torsional_inertia(ipol, n_bars, twist, u_cr):
    """The deviations (per cent, with their sign) the wind guide states for the twist frequency and the flutter
    speed at 4, 8 and 16 bars against the continuous deck: the section's `ipol` gives each bar its torsional
    inertia with the twist linear along it and comes from above (the unsafe side), inertia lumped at the nodes
    from below."""
    m, modes, _ = plate_deck(n_bars, ipol=ipol)
    shapes = np.array([modes.mode_shape(i) for i in range(modes.n_modes())]).reshape(modes.n_modes(), -1, 6)
    twisting = [i for i in range(modes.n_modes()) if np.abs(shapes[i, :, 3]).max() > 0.5 * np.abs(shapes[i]).max()]
    got_twist = 100 * (modes.frequencies()[twisting[0]] / F_TWIST - 1)
    wind = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_constant(B, 0.1, 0.0, 0.0))
    r = m.flutter_speed(modes, wind, v.AeroDerivatives.flat_plate(), 0.0, v.FlutterSweep(10.0, 300.0, 29))
    got_u = 100 * (r.u_cr / continuous_flutter_speed(2 * math.pi * F_HEAVE, 2 * math.pi * F_TWIST) - 1)
    assert got_twist == pytest.approx(twist, abs=0.005)
    assert got_u == pytest.approx(u_cr, abs=0.005)


def buffeting(n_bars, n_points=128, clamped=False):
    """Mid-span heave and twist rms under the wind and turbulence of the
    guide's example (coherence c_y = 10, c_z = 8) on the grid 0.01 to 3 Hz."""
    m, modes, nodes = plate_deck(n_bars, clamped)
    aero = v.WindField(v.wind_profile_power(30.0, 30.0, 0.12), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_constant(b_ref=20.0, cd=0.8, cl=0.1, cm=0.02))
    turb = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                             [(150.0, 50.0, 30.0), (50.0, 50.0, 30.0), (15.0, 15.0, 10.0)], "von_karman", 10.0, 8.0,
                             v.FrequencyGrid(0.01, 3.0, n_points))
    r = m.spectral_buffeting(modes, turb, aero, zeta=0.01)
    mid = nodes[n_bars // 2]
    return np.array([r.rms_at(mid, 2), r.rms_at(mid, 3)])


def test_buffeting_of_coarse_decks_against_a_fine_one():
    """Each bar one fully coherent point gave, on a grid that resolves the
    resonance, a twist rms 29 % high at 4 bars and 9.5 % at 8 against 40
    bars (the heave 4 % and 1.3 %)."""
    fine = buffeting(24)
    for n_bars in (4, 8):
        assert buffeting(n_bars) == pytest.approx(fine, rel=0.02)


@pytest.mark.parametrize("n_bars", [4, 8])
def test_the_resonance_is_resolved_on_a_coarse_grid(n_bars):
    """The clamped deck twisting at 0.5 Hz with 1 % damping: the grid's step
    there is twice the peak's half-power width, which gave a twist rms 8.7 %
    low at 4 bars.  Against the same analysis on 40000 points."""
    coarse, fine = buffeting(n_bars, clamped=True), buffeting(n_bars, n_points=40000, clamped=True)
    assert coarse == pytest.approx(fine, rel=0.01)


def test_buffeting_and_temporal_wind_the_same_bits_with_one_and_eight_workers():
    """Points added about the resonances, the stations' coherence averaged
    within each bar and the synthesis at the stations, on a yawed wind."""
    script = (
        "import hashlib, struct, vantelorix as v\n"
        "from test_wind_mesh_convergence import plate_deck, MU, I_MU\n"
        "m, modes, nodes = plate_deck(6, clamped=True)\n"
        "aero = v.WindField(v.wind_profile_power(30.0, 30.0, 0.12), (0.3, 1.0, 0.0),\n"
        "                   default_aero=v.aero_section_constant(b_ref=20.0, cd=0.8, cl=0.1, cm=0.02))\n"
        "turb = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),\n"
        "    [(150.0, 50.0, 30.0), (50.0, 50.0, 30.0), (15.0, 15.0, 10.0)], 'von_karman', 10.0, 8.0,\n"
        "    v.FrequencyGrid(0.01, 3.0, 64))\n"
        "r = m.spectral_buffeting(modes, turb, aero, zeta=0.01)\n"
        "lb = 100.0 / 6\n"
        "h = m.temporal_wind(turb, aero, 3, 0.1, 300, v.TemporalWindOptions(3.0, 64, 0.02, 0.0),\n"
        "    nodal_masses=[(q, [MU * lb] * 3 + [I_MU * lb] * 3) for q in nodes[1:-1]])\n"
        "data = [r.rms_at(q, k) for q in nodes for k in range(6)]\n"
        "data += [x for q in nodes for k in range(6) for x in r.psd_at(q, k)]\n"
        "data += [h.rms_at(q, k) for q in nodes for k in range(6)]\n"
        "print(hashlib.sha256(struct.pack(f'{len(data)}d', *data)).hexdigest())\n")
    one, eight = stdout_by_worker_count(script, [1, 8])
    assert one == eight and len(one.strip()) == 64


def guide_deck_rms(n_points):
    """The mid-span heave and twist rms of the wind guide's 60 m deck in three bars (heave and twist lumped at
    its two inner nodes) on a grid of n_points from 0.01 to 3 Hz."""
    m = v.Model()
    conc = m.add_material(3.5e10, rho=2500.0)
    box = m.add_section(sx=6.0, ix=0.2, iy=0.05, iz=60.0)
    nodes = [m.add_node(20.0 * i, 0.0, 30.0) for i in range(4)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, box, conc)
    for end in (nodes[0], nodes[-1]):
        m.support(end, "dx dy dz rx ry rz")
    for inner in nodes[1:-1]:
        m.support(inner, "dx dy ry rz")
    modes = m.modal_analysis([(n, [0.0, 0.0, 2.0e5, 4.0e6, 0.0, 0.0]) for n in nodes[1:-1]])
    aero = v.WindField(v.wind_profile_power(30.0, 30.0, 0.12), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_constant(b_ref=20.0, cd=0.8, cl=0.1, cm=0.02))
    turb = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                             [(150.0, 50.0, 30.0), (50.0, 50.0, 30.0), (15.0, 15.0, 10.0)], "von_karman", 10.0, 8.0,
                             v.FrequencyGrid(0.01, 3.0, n_points))
    r = m.spectral_buffeting(modes, turb, aero, zeta=0.01)
    return np.array([r.rms_at(nodes[1], 2), r.rms_at(nodes[1], 3)])


def test_the_guide_buffeting_grid_figures():
    """What the wind guide states of its example: on 128 points the heave rms is 0.13 % above that of 8,000
    points (the twist 0.001 %), and every grid of 32 to 2,000 points stays within 0.16 % of it."""
    fine = guide_deck_rms(8000)
    assert 100 * (guide_deck_rms(128) / fine - 1) == pytest.approx([0.13, 0.0], abs=0.005)
    for n_points in (32, 64, 200, 256, 512, 1000, 2000):
        assert np.abs(guide_deck_rms(n_points) / fine - 1).max() <= 0.0016 + 1e-5, n_points


LONG_SPAN, LONG_MU = 200.0, 15000.0
LONG_I_MU = LONG_MU * 20.0 ** 2 / 12.0 * 1.5
LONG_F = {"lateral": (1, 0.35), "heave": (2, 0.2), "twist": (3, 0.5)}  # DOF and first frequency (Hz)


def long_deck(n_bars):
    """A 200 m span on forks, its mass and polar inertia lumped at the
    nodes; first lateral, heave and twist modes at 0.35, 0.2 and 0.5 Hz as a
    continuous beam.  A section with lift and moment slopes, wind along +Y;
    the grid from 0.002 Hz."""
    m = v.Model()
    mat = m.add_material(E, nu=NU)
    k = (LONG_SPAN / math.pi) ** 2
    ei = {c: LONG_MU * (2 * math.pi * f) ** 2 * k * k for c, (_, f) in LONG_F.items()}
    gj = LONG_I_MU * (2 * math.pi * LONG_F["twist"][1]) ** 2 * k
    sec = m.add_section(sx=1.0, ix=gj / (E / (2 * (1 + NU))), iy=ei["heave"] / E, iz=ei["lateral"] / E)
    lb = LONG_SPAN / n_bars
    nodes = [m.add_node(lb * i, 0.0, 30.0) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    masses = [(n, [0.0, LONG_MU * lb, LONG_MU * lb, LONG_I_MU * lb, 0.0, 0.0]) for n in nodes[1:-1]]
    aero = v.WindField(v.wind_profile_power(30.0, 30.0, 0.0), (0.0, 1.0, 0.0), default_aero=v.aero_section_table(
        20.0, [(-0.2, 0.8, 0.1, 0.02, 0.0, 4.0, 1.2), (0.2, 0.8, 0.1, 0.02, 0.0, 4.0, 1.2)]))
    turb = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                             [(150.0, 50.0, 30.0), (50.0, 50.0, 30.0), (15.0, 15.0, 10.0)], "von_karman", 10.0, 8.0,
                             v.FrequencyGrid(0.002, 3.0, 256))
    return m, nodes, masses, aero, turb


def test_temporal_wind_on_a_coarse_deck_as_the_spectral_analysis():
    """Four bars a span: each station of a bar stood for its whole cell as
    one fully coherent piece, and the mid-span twist read some 25 % above
    the spectral analysis (7 % the lateral).  Eight records of 600 s,
    Rayleigh damping of 5 % at the heave and twist modes, against the
    spectral rms with each direction's first-mode damping; the sampling
    error of the mean square is some 2 to 3 %."""
    m, nodes, masses, aero, turb = long_deck(4)
    modes = m.modal_analysis(masses)
    w_h, w_t = 2 * math.pi * LONG_F["heave"][1], 2 * math.pi * LONG_F["twist"][1]
    beta = 2 * 0.05 / (w_h + w_t)
    alpha = beta * w_h * w_t
    mid = nodes[2]
    shapes = np.array([modes.mode_shape(i) for i in range(modes.n_modes())]).reshape(modes.n_modes(), -1, 6)
    spectral, got = {}, {}
    for name, (c, _) in LONG_F.items():
        first = next(i for i in range(modes.n_modes()) if np.abs(shapes[i, :, c]).max() == np.abs(shapes[i]).max())
        w = modes.omegas()[first]
        spectral[name] = m.spectral_buffeting(modes, turb, aero, alpha / (2 * w) + beta * w / 2).rms_at(mid, c)
        got[name] = 0.0
    opts = v.TemporalWindOptions(2.5, 1500, alpha, beta)
    for seed in range(8):
        r = m.temporal_wind(turb, aero, seed, 0.1, 6000, opts, nodal_masses=masses)
        for name, (c, _) in LONG_F.items():
            got[name] += r.rms_at(mid, c) ** 2 / 8
    for name in LONG_F:
        assert math.sqrt(got[name]) == pytest.approx(spectral[name], rel=0.07), name
