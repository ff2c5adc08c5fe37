"""Pier-deck frame under a longitudinal earthquake: a 30 + 40 + 30 m box girder on two 10 m piers.

The deck slides on the abutments (vertical bearings only) and sits on the two piers through pinned bearings
that are fixed longitudinally (a moment release at the pier heads); the piers, 2 m circular columns, are
clamped in their footings.  The longitudinal earthquake is then carried by the two piers alone.  Plane model
(X along the deck, Y up), SI units (m, N, Pa, kg, s); the masses come from the densities of the deck and
the piers.

It computes the natural modes, the response to the EN 1998-1 elastic spectrum (type 1, ground C,
ag = 0.2 g) and the time history under an accelerogram synthesized here (sinusoids of random phase
under a rise-hold-decay envelope, scaled to the spectrum's peak ground acceleration).

Figures to check: the first period against the hand value 2 pi sqrt(M / K) with K = 2 x 3 E I / h^3 and
M the deck plus 33/140 of each pier (Rayleigh's quotient with the static shape); the base shear of each
mode, M_eff Se(T), and the spectral deck displacement Gamma phi Se(T1) / w1^2; the peak deck displacement
of the direct integration against the first mode integrated alone as a single-degree-of-freedom
oscillator.
"""
import math
import random

import vantelorix as vx

SPANS, H = [30.0, 40.0, 30.0], 10.0
E, RHO = 35e9, 2500.0
A_DECK, I_DECK = 6.5, 5.0
D_PIER = 2.0
A_PIER, I_PIER = math.pi * D_PIER ** 2 / 4, math.pi * D_PIER ** 4 / 64
AG, S_SOIL, TB, TC, TD = 0.2 * 9.81, 1.15, 0.2, 0.6, 2.0      # EN 1998-1 type 1, ground C, m/s2 and s
XI = 0.05

frame = vx.Model("plane")
concrete = frame.add_material(E=E, nu=0.2, rho=RHO, name="C35/45")
deck_sec = frame.add_section(sx=A_DECK, iz=I_DECK, name="box girder")
pier_sec = frame.add_section(sx=A_PIER, iz=I_PIER, name="pier, 2 m circular")
xs = [5.0 * i for i in range(21)]
deck = [frame.add_node(x, 0.0, 0.0) for x in xs]
for a, b in zip(deck, deck[1:]):
    frame.add_bar(a, b, deck_sec, concrete)
feet, pier_bars = [], []
for x_pier in (30.0, 70.0):
    column = [frame.add_node(x_pier, -H + 2.5 * k, 0.0) for k in range(4)] + [deck[xs.index(x_pier)]]
    bars = [frame.add_bar(a, b, pier_sec, concrete, rz_ex=(b == column[-1])) for a, b in zip(column, column[1:])]
    frame.support(column[0], "dx dy rz")
    feet.append(column[0])
    pier_bars.append(bars[0])                 # the foot bar: its origin forces are the base reactions
frame.support(deck[0], "dy")
frame.support(deck[-1], "dy")

modes = frame.modal_analysis()
periods = modes.periods()
m_eff = modes.effective_mass(0)
total = sum(m_eff)
first = max(range(len(m_eff)), key=lambda i: m_eff[i])
print("Mode  period [s]  effective mass X [t]  cumulative")
for i in range(6):
    print(f"{i + 1:4d}{periods[i]:12.4f}{m_eff[i] / 1e3:22.1f}{modes.cumulative_ratio(0)[i]:12.3f}")

# Hand period: the deck moves as one block on two cantilevers pinned at their heads.
k_piers = 2 * 3 * E * I_PIER / H ** 3
m_deck = RHO * A_DECK * sum(SPANS)
m_piers = 2 * (33.0 / 140.0) * RHO * A_PIER * H
t_hand = 2 * math.pi * math.sqrt((m_deck + m_piers) / k_piers)
print(f"Longitudinal mode {first + 1}: T = {periods[first]:.4f} s, by hand {t_hand:.4f} s, "
      f"{100 * m_eff[first] / total:.1f} % of the mass")
assert abs(periods[first] / t_hand - 1.0) < 0.005

# Response spectrum: each mode's base shear is M_eff Se(T); SRSS and CQC of the modes.
spectrum = vx.Spectrum.ec8_elastic(AG, S_SOIL, TB, TC, TD, 1.0)
v_srss, per_mode, disp_srss = modes.response_spectrum(0, spectrum, xi=XI, rule="srss")
v_cqc, _, disp_cqc = modes.response_spectrum(0, spectrum, xi=XI, rule="cqc")
for i in range(len(per_mode)):
    assert abs(abs(per_mode[i]) - m_eff[i] * spectrum.sa(periods[i])) < 1e-6 * total * spectrum.sa(0.0) + 1e-9
assert abs(v_srss - math.sqrt(sum(v * v for v in per_mode))) < 1e-9 * v_srss
top = deck[xs.index(30.0)]
gamma_phi = modes.participation(0)[first] * modes.mode_shape(first)[6 * (top - 1)]
sd = gamma_phi * spectrum.sa(periods[first]) * (periods[first] / (2 * math.pi)) ** 2
print(f"Spectrum: Se(T1) = {spectrum.sa(periods[first]):.3f} m/s2; base shear SRSS {v_srss / 1e6:.3f} MN, "
      f"CQC {v_cqc / 1e6:.3f} MN; deck displacement {1e3 * disp_cqc[6 * (top - 1)]:.1f} mm "
      f"(Gamma phi Se / w1^2 = {1e3 * sd:.1f} mm)")
assert abs(disp_srss[6 * (top - 1)] / sd - 1.0) < 0.01   # the other modes hardly move the deck along X

# An accelerogram of 20 s at 100 Hz: sinusoids of 0.5 to 10 Hz with random phases, a 2 s rise, 8 s of
# strong motion and an exponential decay, scaled to the peak ground acceleration ag S.
random.seed(1998)
dt, n = 0.01, 2001
waves = [(2 * math.pi * (0.5 + 0.25 * k), random.uniform(0, 2 * math.pi)) for k in range(39)]


def envelope(t):
    return (t / 2.0) ** 2 if t < 2.0 else 1.0 if t < 10.0 else math.exp(-0.3 * (t - 10.0))


raw = [envelope(k * dt) * sum(math.sin(w * k * dt + p) / math.sqrt(w) for w, p in waves) for k in range(n)]
peak_raw = max(abs(a) for a in raw)
accel = [AG * S_SOIL * a / peak_raw for a in raw]

w1 = 2 * math.pi / periods[first]
rayleigh = (2 * XI * w1, 0.0)                # mass-proportional: exactly 5 % in the longitudinal mode
u, _, _, _ = frame.time_history(dt, frame.seismic_force(0, accel), rayleigh=rayleigh)
free_dx = 0                                  # free-DOF position of the dx of deck node 1 (its dy is blocked)
for node in range(1, top):                   # count the free DOFs of the nodes before the pier head
    free_dx += 2 if node in (deck[0], deck[-1]) else 0 if node in feet else 3
peak = max(abs(row[free_dx]) for row in u)
foot_forces = [frame.bar_force_history(u, b) for b in pier_bars]
shear = [abs(sum(f[step][1] for f in foot_forces)) for step in range(n)]
print(f"Time history: peak deck displacement {1e3 * peak:.1f} mm, peak base shear {max(shear) / 1e6:.3f} MN")

# The longitudinal mode alone: q'' + 2 xi w q' + w^2 q = -a_g, Newmark average acceleration, same dt;
# the deck's displacement is Gamma phi q (Gamma phi a little above 1: the piers' own mass takes part).
q, qd, qdd, worst = 0.0, 0.0, -accel[0], 0.0
k_hat = w1 ** 2 + 2 * XI * w1 * 2 / dt + 4 / dt ** 2
for k in range(1, n):
    rhs = -accel[k] + (4 / dt ** 2) * q + (4 / dt) * qd + qdd + 2 * XI * w1 * (2 / dt * q + qd)
    q_new = rhs / k_hat
    qd_new = 2 / dt * (q_new - q) - qd
    qdd = 4 / dt ** 2 * (q_new - q) - 4 / dt * qd - qdd
    q, qd = q_new, qd_new
    worst = max(worst, abs(gamma_phi * q))
print(f"Single-mode oscillator: {1e3 * worst:.1f} mm (Gamma phi = {gamma_phi:.4f})")
assert abs(peak / worst - 1.0) < 0.02
