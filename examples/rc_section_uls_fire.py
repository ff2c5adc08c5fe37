"""Reinforced-concrete pier column, 0.5 m x 0.5 m, at ULS and after 60 and 90 minutes of ISO 834 fire.

A square column of a bridge over a road (a lorry fire engulfs it on its four faces): C30/37 concrete,
eight 25 mm B500 bars (three on each face, 50 mm from the faces to their axes).  SI units throughout (m, N,
Pa); the fire functions read temperatures in degrees C and times in minutes, the hot concrete its moisture
in %.

It computes
1. the cold ULS capacity (EN 1992-1-1 parabola-rectangle concrete, fcd = 20 MPa, fyd = 435 MPa): pure
   compression, pure bending and the N-M interaction, and the verdict of one design action;
2. the heating of the section under the standard fire on all four faces (temperature field of the section
   after 60 and 90 minutes) and the hot capacity by the 500 degree isotherm method: concrete hotter than
   500 C is left out, the rest keeps its cold strength, each bar keeps k_s(theta) of its strength
   (fire partial factors 1.0).

Figures to check: the pure-compression capacity fcd Ac + As x 400 MPa (the steel at the 0.2 % strain of
the concrete plateau), the pure-bending moment against a hand solution of the stress block (resultant
0.810 fcd b x at 0.416 x from the compressed face), the bar temperatures and the loss of capacity in fire.
"""
import math

import vantelorix as vx

B = H = 0.5
COVER = 0.05                                   # face to bar axis, m
BAR = math.pi * 0.025 ** 2 / 4                 # m2
FCK, FYK, ES = 30e6, 500e6, 200e9              # Pa
FCD, FYD = FCK / 1.5, FYK / 1.15               # ULS (alpha_cc = 1)
EPS_C2, EPS_CU2 = 0.002, 0.0035
C = B / 2 - COVER
BARS = [(y, z) for y in (-C, 0.0, C) for z in (-C, 0.0, C) if (y, z) != (0.0, 0.0)]


def column(fcd, fibres, bars):
    """An RcSection of concrete `fibres` [(y, z, area)] (or the full grid when None) and `bars`
    [(y, z, area, fy)]."""
    s = vx.RcSection()
    s.set_concrete(fcd=fcd, eps_c2=EPS_C2, eps_cu2=EPS_CU2, n=2.0, steel_e=ES)
    if fibres is None:
        s.set_concrete_rectangle(B, H, 1, 500)            # 500 layers across the depth (along z)
    else:
        for y, z, a in fibres:
            s.add_fiber(y, z, a)
    for y, z, a, fy in bars:
        s.add_rebar(y, z, a, fy)
    return s


def pure_bending_by_hand(fcd, width, rows):
    """Pure bending about y, compressed face at z = -H/2 at eps_cu2: the neutral-axis depth x balancing the
    stress block (0.810 fcd b x at 0.416 x) and the bars `rows` [(z, area, fy)] by bisection."""
    k = EPS_C2 / EPS_CU2
    alpha, beta = 1.0 - k / 3.0, 1.0 - (0.5 - k * k / 12.0) / (1.0 - k / 3.0)

    def forces(x):
        steel = []
        for z, a, fy in rows:
            eps = EPS_CU2 * ((z + H / 2) - x) / x           # tension positive
            steel.append((z, a * max(-fy, min(fy, ES * eps))))
        return -alpha * fcd * width * x, steel

    lo, hi = 1e-4, H
    for _ in range(200):
        x = 0.5 * (lo + hi)
        block, steel = forces(x)
        if block + sum(f for _, f in steel) > 0.0:
            lo = x                                        # too much tension: a deeper block
        else:
            hi = x
    block, steel = forces(x)
    return block * (-H / 2 + beta * x) + sum(z * f for z, f in steel)


# 1. Cold ULS.
cold = column(FCD, None, [(y, z, BAR, FYD) for y, z in BARS])
n_c, _, _ = cold.capacity(-1.0, 0.0, 0.0)
n_hand = -(FCD * B * H + len(BARS) * BAR * min(FYD, ES * EPS_C2))
_, m_c, _ = cold.capacity(0.0, 1.0, 0.0)
m_hand = pure_bending_by_hand(FCD, B, [(z, BAR, FYD) for _, z in BARS])
print(f"Cold: N_Rd = {n_c / 1e6:.3f} MN (hand {n_hand / 1e6:.3f}), M_Rd = {m_c / 1e3:.1f} kNm "
      f"(hand {m_hand / 1e3:.1f})")
assert abs(n_c / n_hand - 1.0) < 2e-3 and abs(m_c / m_hand - 1.0) < 2e-3

print("Interaction (N [MN], M_Rd [kNm]): ", end="")
for t in range(1, 8):                                  # rays from pure bending towards compression
    n_r, m_r, _ = cold.capacity(-math.sin(t * math.pi / 16) * 5e6, math.cos(t * math.pi / 16) * 5e5, 0.0)
    print(f"({n_r / 1e6:.2f}, {m_r / 1e3:.0f})", end=" ")
print()
n_ed, m_ed = -2.5e6, 250e3                             # design action: 2.5 MN with 250 kNm
print("Design action N = -2.5 MN, M = 250 kNm:", cold.verdict(n_ed, m_ed, 0.0),
      f"utilization {cold.utilization(n_ed, m_ed, 0.0):.3f}")

# 2. Fire on the four faces.
polygon = [(-B / 2, -H / 2), (B / 2, -H / 2), (B / 2, H / 2), (-B / 2, H / 2)]
mesh = vx.fire_section_mesh(polygon, 0.0125)
hot_concrete = vx.fire_material("siliceous", 1.5, 2400.0, 33e9, FCK)   # moisture in %, rho in kg/m3
iso = vx.exposure_curve_standard()
germs, areas = mesh.germs(), mesh.areas()
# The reference for the loss in fire: the cold section with the fire partial factors (fck, fyk).
cold_fi = column(FCK, None, [(y, z, BAR, FYK) for y, z in BARS])
n_0, m_0 = cold_fi.capacity(-1.0, 0.0, 0.0)[0], cold_fi.capacity(0.0, 1.0, 0.0)[1]
print(f"\nFire: {len(mesh)} fibres; ISO 834 gas at 60 / 90 min: {iso.gas_temperature_c(60):.0f} / "
      f"{iso.gas_temperature_c(90):.0f} C")
for minutes in (60.0, 90.0):
    heat = vx.fire_thermal_history(mesh, hot_concrete, [iso] * 4, [0.0] * 4, 0.7, 20.0, minutes)
    temps = heat.final_temps()

    def temperature(y, z):                              # the fibre the bar's axis falls in
        return temps[min(range(len(germs)), key=lambda k: (germs[k][0] - y) ** 2 + (germs[k][1] - z) ** 2)]

    bars = []
    for y, z in BARS:
        theta = temperature(y, z)
        k_s = vx.fire_rebar_reduction_factors("N_hot", theta)[0]
        bars.append((y, z, BAR, k_s * FYK, theta, k_s))
    kept = [(y, z, a) for (y, z), a, t in zip(germs, areas, temps) if t <= 500.0]
    hot = column(FCK, kept, [(y, z, a, fy) for y, z, a, fy, _, _ in bars])
    n_f, _, _ = hot.capacity(-1.0, 0.0, 0.0)
    _, m_f, _ = hot.capacity(0.0, 1.0, 0.0)
    a_kept = sum(a for _, _, a in kept)
    corner, middle = bars[0], bars[1]
    print(f"{minutes:.0f} min: corner bar {corner[4]:.0f} C (k_s {corner[5]:.2f}), mid-face bar {middle[4]:.0f} C "
          f"(k_s {middle[5]:.2f}); concrete below 500 C {a_kept / (B * H) * 100:.0f} % of the section")
    print(f"        N_Rd,fi = {n_f / 1e6:.3f} MN ({100 * n_f / n_0:.0f} % of the cold section, same factors), "
          f"M_Rd,fi = {m_f / 1e3:.1f} kNm ({100 * m_f / m_0:.0f} %)")
    # The uniform squash load bounds the capacity on the pure-compression ray;
    # it is that capacity while the bars are alike.  Once a hot bar's yield
    # stress falls below E eps_c2 the bars differ, the uniform profile bends
    # the section, and the capacity without moment lies a little below it.
    n_fi_hand = -(FCK * a_kept + sum(a * min(fy, ES * EPS_C2) for _, _, a, fy, _, _ in bars))
    alike = len({min(fy, ES * EPS_C2) for _, _, _, fy, _, _ in bars}) == 1
    assert abs(n_f / n_fi_hand - 1.0) < 2e-3 if alike else 0.98 < n_f / n_fi_hand <= 1.0 + 1e-12
    assert corner[4] > middle[4] and 0.0 < a_kept < B * H and n_0 < n_f < 0.0 and 0.0 < m_f < m_0
    # A fire load of 60 % of the cold design action (EN 1992-1-2 eta_fi = 0.6).
    print("        fire action 0.6 x (N, M):", hot.verdict(0.6 * n_ed, 0.6 * m_ed, 0.0)[0],
          f"utilization {hot.utilization(0.6 * n_ed, 0.6 * m_ed, 0.0):.3f}")
