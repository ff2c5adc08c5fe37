"""Road deck as a grillage: a 20 m simply supported span of five prestressed beams under a cast slab.

Five longitudinal beams 2.5 m apart (y = 0 .. 10 m) carry a 9 m carriageway (y = 0.5 .. 9.5 m, three lanes
of 3 m); the slab is represented by transverse bars every metre.  Every beam sits on bearings at both ends.
The model is in SI units (m, N, Pa); the traffic load models are given in their own units and converted
where they are placed: LM1 of EN 1991-2 in kN and kN/m per lane, Fascicule 61 Bc trucks in tonnes
(1 t = 9.81 kN).

It computes the influence surface of the mid-span bending moment My of each beam, then places on it
- LM1: one tandem and one uniform load per lane, lanes numbered in every order over the three positions,
  with the recommended factors (alpha = 1) and with the module's traffic class 1 (the French annex
  factors, alpha_q = 1.2 on lanes 2 and 3);
- Fascicule 61 Bc: one to three files of two trucks, slid along and across the carriageway, with the
  coefficient bc of the number of files and the dynamic amplification delta;
and prints the governing sagging moments of the edge beam and the middle beam.

Figures to check: the five surfaces add up to the simple-span influence line x (L - a) / L at every point
of the deck (the slab only shares the load out), the tandem of lane 1 alone against the module's free
placement, and the LM1 / Bc moments of the edge beam against those of the middle beam.
"""
import itertools

import vantelorix as vx

SPAN, BEAMS = 20.0, [0.0, 2.5, 5.0, 7.5, 10.0]
KERB_W, KERB_E = 0.5, 9.5                      # edges of the carriageway, m
G_T = 9.81                                     # kN per tonne
STEP = 0.25                                    # m, the placement step along and across the deck

deck = vx.Model("grill")
concrete = deck.add_material(E=35e9, nu=0.2, rho=2500.0, name="C40/50")
beam = deck.add_section(sx=0.9, ix=0.02, iy=0.35, iz=0.3, name="beam + slab")
slab = deck.add_section(sx=0.22, ix=2 * 0.22 ** 3 / 12, iy=0.22 ** 3 / 12, iz=0.02, name="slab, 1 m strip")
xs = [1.0 * i for i in range(21)]
grid = [[deck.add_node(x, y, 0.0) for x in xs] for y in BEAMS]
beam_bars = [[deck.add_bar(a, b, beam, concrete) for a, b in zip(row, row[1:])] for row in grid]
for c in range(len(xs)):
    for a, b in zip(BEAMS, BEAMS[1:]):
        deck.add_bar(grid[BEAMS.index(a)][c], grid[BEAMS.index(b)][c], slab, concrete)
for row in grid:
    deck.support(row[0], "dz")
    deck.support(row[-1], "dz")

# My at mid-span of each beam: the end of its 10th bar.  A unit load along +Z (upwards) gives hogging,
# so the ordinates where downward traffic sags the beam are positive (My is hogging-positive).
surfaces = [deck.influence_surface("bar_force", grid, load_comp=2, bar=row[9], xi=1.0, force_comp="My")
            for row in beam_bars]

# The slab shares the load out between the beams, but the mid-span cut carries the simple-span moment.
for x, y in [(3.0, 0.0), (10.0, 5.0), (6.3, 1.7), (14.5, 8.8), (19.2, 3.1)]:
    total = sum(s.at(x, y) for s in surfaces)
    simple = x * (SPAN - 10.0) / SPAN if x <= 10.0 else (SPAN - x) * 10.0 / SPAN
    assert abs(total - simple) < 1e-9 * SPAN, (x, y, total, simple)


def effect(surface, wheels, x0, y0):
    return sum(p * surface.at(x0 + dx, y0 + dy) for dx, dy, p in wheels)


def worst_along(surface, wheels, y0):
    """The most sagging (lowest) effect of `wheels` [(dx, dy, kN)] slid along the span at a fixed offset
    y0, both ways round."""
    out = 0.0
    for pattern in (wheels, [(-dx, dy, p) for dx, dy, p in wheels]):
        lo, hi = min(dx for dx, _, _ in pattern), max(dx for dx, _, _ in pattern)
        for k in range(int((SPAN - lo + hi) / STEP) + 1):
            out = min(out, effect(surface, pattern, -hi + k * STEP, y0))
    return out


def udl_effect(surface, q, y_lo, y_hi):
    """A uniform load q (kN/m2, downwards) over the adverse part of the strip y_lo .. y_hi (midpoint rule)."""
    cells = [(STEP * (i + 0.5), y_lo + STEP * (j + 0.5)) for i in range(int(SPAN / STEP))
             for j in range(int(round((y_hi - y_lo) / STEP)))]
    return sum(min(0.0, -q * surface.at(x, y)) for x, y in cells) * STEP * STEP


def tandem(axle_kn, lane_lo):
    """An LM1 tandem centred in its 3 m lane: wheels 2 m apart, axles 1.2 m apart, half an axle per wheel."""
    return [(dx, lane_lo + 0.5 + dy, -axle_kn / 2) for dx in (0.0, 1.2) for dy in (0.0, 2.0)]


lanes_lo = [KERB_W + 3.0 * k for k in range(3)]
recommended = vx.lm1_lane_loads_from_alphas((1.0, 1.0, 1.0, 1.0, 1.0, 1.0), [3.0] * 3, 1.0)
french = vx.lm1_lane_loads(1, [3.0] * 3, KERB_E - KERB_W)    # class 1: alpha_q = 1.2 on lanes 2 and 3
print("LM1 per lane (udl kN/m, axle kN): recommended", [(u, a[0][1]) for u, a in recommended],
      "; class 1", [(u, a[0][1]) for u, a in french])


def lm1(surface, loads):
    """Worst LM1 over every numbering of the three lane positions; each lane's loads only where adverse."""
    best = 0.0
    for order in itertools.permutations(range(3)):
        total = 0.0
        for number, pos in enumerate(order):
            udl, axles = loads[number]
            total += min(0.0, worst_along(surface, tandem(axles[0][1], 0.0), lanes_lo[pos]))
            total += udl_effect(surface, udl / 3.0, lanes_lo[pos], lanes_lo[pos] + 3.0)
        best = min(best, total)
    return best


def bc_files(n):
    """n files of two Bc trucks (wheels in t, 1 m either side of the file axis), files 2.5 m apart and
    the trucks of a file 4.5 m apart (10.5 m from front axle to front axle)."""
    truck = vx.bc_truck_wheels()
    return [(dx + 10.5 * t, 2.5 * f + dy, -p * G_T) for f in range(n) for t in range(2) for dx, dy, p in truck]


def bc(surface):
    """Worst Bc over one to three files slid across the carriageway (wheel axes 0.25 m inside the kerbs),
    with the coefficient bc of the number of files (class 1)."""
    best, files = 0.0, 0
    for n in (1, 2, 3):
        wheels = bc_files(n)
        width = 2.5 * (n - 1) + 2.0
        shifts = int((KERB_E - KERB_W - 0.5 - width) / STEP + 1e-9)
        for k in range(shifts + 1):
            y0 = KERB_W + 0.25 + 1.0 + k * STEP               # axis of the first file
            value = vx.coef_bc(1, n) * worst_along(surface, wheels, y0)
            if value < best:
                best, files = value, n
    return best, files


# The dynamic amplification of Bc needs the span's permanent load G and the heaviest Bc load S, in tonnes.
g_t = (5 * 0.9 * SPAN * 2500.0 * 9.81 / 1e3 + 2.5 * 9.0 * SPAN) / G_T    # beams with their slab, surfacing
s_t = 3 * 2 * 30.0 * vx.coef_bc(1, 3)
delta = vx.coef_majoration_dynamique(SPAN, g_t, s_t)
print(f"Bc: G = {g_t:.0f} t, S = {s_t:.1f} t, delta = {delta:.3f}; bc = {vx.coef_bc(1, 1)}, {vx.coef_bc(1, 2)}, "
      f"{vx.coef_bc(1, 3)} for 1, 2, 3 files")

print("\nSagging moment at mid-span [kNm]   LM1 (alpha = 1)   LM1 class 1   Bc x bc x delta (files)")
for name, k in (("edge beam (y = 0)", 0), ("middle beam (y = 5 m)", 2)):
    s = surfaces[k]
    en, fr = lm1(s, recommended), lm1(s, french)
    bc_value, files = bc(s)
    print(f"{name:<34}{-en:16.0f}{-fr:14.0f}{-bc_value * delta:16.0f} ({files})")
    assert fr <= en < 0.0                       # the annex factors only add load

# The module's free placement of one tandem may put it anywhere, across lanes and kerbs: it bounds
# the placement held inside lane 1.
free = surfaces[0].place_pattern(tandem(300.0, 0.0), steps_x=160, steps_y=40)[1]
in_lane = worst_along(surfaces[0], tandem(300.0, 0.0), lanes_lo[0])
print(f"\nEdge beam, tandem of lane 1 alone: {-in_lane:.0f} kNm in its lane, {-free:.0f} kNm placed freely")
assert free <= in_lane + 1e-9
