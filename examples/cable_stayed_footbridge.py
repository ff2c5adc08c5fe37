"""Cable-stayed footbridge: one steel pylon, five stays in a fan, a 54 m steel-composite deck.

The deck runs from the anchor pier at x = -18 m over the pylon crossbeam (x = 0) to the east abutment at
x = 36 m; three fore-stays hang the main span at x = 9, 18 and 27 m, one back-stay holds the back span at
x = -9 m and the back-stay B2 ties the pylon head to the anchor pier. The model is a space frame in the X-Z
plane (Z up), SI units throughout (m, N, Pa, kg/m3).

It computes
1. form finding: the unstrained stay lengths for which the deck sits on its profile (z = 0 at the four hung
   nodes) and the pylon head stands vertical under the dead load;
2. reglage: stay F3 is delivered 15 mm too long; which shim changes of F2 and F3 put the deck back on its
   profile at 27 m (and within 5 mm at 18 m), at least effort;
3. a pedestrian crowd on the main span about the cable state: the first-order increment on the saved
   tangent, the same figure read from the influence line, and the exact cable statics beside it.

Figures to check: the stay lengths and tensions, the shims (both within their thread), the live deflection at
mid-span and the vertical equilibrium (all vertical reactions = deck + surfacing + stays' weight).
"""
import math

import vantelorix as vx

FULL = "dx dy dz rx ry rz"
DECK_X = [3.0 * i for i in range(-6, 13)]        # deck nodes every 3 m from -18 to 36 m
PYLON_TOP = (0.0, 0.0, 20.0)
STAY_X = {"B2": -18.0, "B1": -9.0, "F1": 9.0, "F2": 18.0, "F3": 27.0}
STEEL_E, STEEL_RHO, G = 2.10e11, 7850.0, 9.81
DECK_A = 0.15                                    # m2, steel equivalent of the composite deck
SURFACING = 6.0e3                                # N/m: slab topping, parapets, lighting
STAY_EA = 1.95e11 * 1.8e-3                       # N: 12 strands of 150 mm2
STAY_W = 1.8e-3 * STEEL_RHO * G + 40.0           # N/m per unstrained length: strands and sheath
CROWD = 5.0e3 * 3.0                              # N/m: 5 kPa over the 3 m walkway


def footbridge(lengths, live=False):
    """The bridge with stays of unstrained lengths `lengths` (dict by stay name); one load case: the dead
    load, plus the crowd on the main span when `live`."""
    m = vx.Model("spatiale")
    steel = m.add_material(E=STEEL_E, nu=0.3, rho=STEEL_RHO, name="S355")
    deck_sec = m.add_section(sx=DECK_A, ix=0.004, iy=0.012, iz=0.30, name="deck")
    pylon_sec = m.add_section(sx=0.10, ix=0.02, iy=0.03, iz=0.03, name="pylon")
    deck = {x: m.add_node(x, 0.0, 0.0) for x in DECK_X}
    bars = [m.add_bar(deck[a], deck[b], deck_sec, steel) for a, b in zip(DECK_X, DECK_X[1:])]
    foot, head = m.add_node(0.0, 0.0, -6.0), m.add_node(*PYLON_TOP)
    m.add_bar(foot, head, pylon_sec, steel)
    m.support(foot, FULL)                         # pylon clamped in its footing
    m.support(deck[-18.0], "dx dy dz rx")         # anchor pier: fixed bearing
    m.support(deck[0.0], "dy dz")                 # crossbeam of the pylon
    m.support(deck[36.0], "dy dz")                # east abutment
    stays = {name: m.add_cable_element(head, deck[x], lengths[name], ea=STAY_EA, w=STAY_W)
             for name, x in STAY_X.items()}
    dead = m.load_case("G: deck, surfacing")
    dead.self_weight()                            # gravity along -Z (space model)
    for b in bars:
        dead.bar_uniform(b, wz=-SURFACING)
    if live:                                      # the crowd of part 3 on 3 m of deck per node
        for x in DECK_X:
            if 0.0 < x < 36.0:
                dead.nodal_force(deck[x], fz=-CROWD * 3.0)
    return m, deck, head, foot, stays


chords = {name: math.dist(PYLON_TOP, (x, 0.0, 0.0)) for name, x in STAY_X.items()}
model, deck, head, foot, stays = footbridge({k: 0.999 * c for k, c in chords.items()})
names = list(STAY_X)

# 1. Form finding: five lengths for five targets (four deck levels, the pylon head's x).
targets = [(deck[x], 2, 0.0) for x in (-9.0, 9.0, 18.0, 27.0)] + [(head, 0, 0.0)]
found = model.solve_initial_state([("cable", stays[n]) for n in names], targets,
                                  init=[0.999 * chords[n] for n in names], max_iterations=60)
lengths = dict(zip(names, found.values))
print(f"Form finding: {found.iterations} iterations, largest deviation {found.max_deviation:.2e} m")

model, deck, head, foot, stays = footbridge(lengths)
state = model.solve_cable_static(tol_rel=1e-12)
u = state.u_full()
res = state.results()
print(f"{'stay':>6}{'chord [m]':>12}{'L0 [m]':>12}{'L0 - chord [mm]':>17}{'T top [kN]':>12}")
for name, (cid, f1, f2, h, t1, t2, *_) in zip(names, state.cable_forces()):
    print(f"{name:>6}{chords[name]:12.3f}{lengths[name]:12.4f}{(lengths[name] - chords[name]) * 1e3:17.1f}"
          f"{t1 / 1e3:12.1f}")
for x in (-9.0, 9.0, 18.0, 27.0):
    assert abs(u[6 * (deck[x] - 1) + 2]) < 1e-6      # the hung deck nodes sit on the profile
assert abs(u[6 * (head - 1)]) < 1e-6                  # the pylon head stands vertical

# Vertical equilibrium: the supports carry the deck, its surfacing and the weight of the stays.
span = DECK_X[-1] - DECK_X[0]
load = (STEEL_RHO * DECK_A * G + SURFACING) * span + STEEL_RHO * 0.10 * 26.0 * G \
    + STAY_W * sum(lengths.values())
carried = sum(res.reaction(n, "dz") for n in (foot, deck[-18.0], deck[0.0], deck[36.0]))
print(f"Vertical reactions {carried / 1e3:.1f} kN for a dead load of {load / 1e3:.1f} kN")
assert abs(carried - load) < 1e-6 * load

# 2. Reglage: F3 arrives 15 mm long.  Shims on F2 (its anchor thread allows +-50 mm) and F3 (+-10 mm) put
# the deck at 27 m back on its profile and keep the deck at 18 m within 5 mm of it, at least effort (l2):
# the stiff deck spreads the error, so both stays share the correction.
site = dict(lengths, F3=lengths["F3"] + 0.015)
model, deck, head, foot, stays = footbridge(site)
sag = model.solve_cable_static().u_full()[6 * (deck[27.0] - 1) + 2]
tuned = model.solve_reglage([("cable_l0", stays["F2"], 1.0, -0.05, 0.05), ("cable_l0", stays["F3"], 1.0, -0.01, 0.01)],
                            [("disp", deck[27.0], 2, 0, 0.0, 0.0), ("disp", deck[18.0], 2, 0, -0.005, 0.005)])
shim_f2, shim_f3 = tuned.factors
print(f"Reglage: deck at 27 m sits {-sag * 1e3:.1f} mm low; shims F2 {shim_f2 * 1e3:+.2f} mm, "
      f"F3 {shim_f3 * 1e3:+.2f} mm ({tuned.iterations} passes); deck at 18 m "
      f"{tuned.observables[1] * 1e3:+.2f} mm")
check = footbridge(dict(site, F2=site["F2"] + shim_f2, F3=site["F3"] + shim_f3))
ck = check[0].solve_cable_static().u_full()
assert abs(ck[6 * (check[1][27.0] - 1) + 2]) < 1e-5                   # written back, the shims hold
assert abs(ck[6 * (check[1][18.0] - 1) + 2]) < 0.005 + 1e-5
assert -0.01 - 1e-12 <= shim_f3 <= 0.01 + 1e-12

# 3. Crowd on the main span about the form-found state: nodal forces on a 3 m tributary length.
model, deck, head, foot, stays = footbridge(lengths)
tangent = model.tangent_of_cable_state(model.solve_cable_static(tol_rel=1e-12))
crowd = model.load_case("Q: crowd on the main span")
main = [x for x in DECK_X if 0.0 < x < 36.0]
for x in main:
    crowd.nodal_force(deck[x], fz=-CROWD * 3.0)
du = model.linearized_increment_about(tangent, 1)
mid = deck[18.0]
live = du[6 * (mid - 1) + 2]
line = model.cable_influence_about(tangent, mid, 2, [deck[x] for x in DECK_X], load_comp=2)
from_line = sum(-CROWD * 3.0 * line.il_at(x) for x in main)
print(f"Crowd: deflection at mid-span {live * 1e3:.2f} mm (influence line: {from_line * 1e3:.2f} mm)")
assert math.isclose(from_line, live, rel_tol=1e-9)  # the line and the increment are the same operator

exact = footbridge(lengths, live=True)           # exact cable statics under dead load plus crowd
full = exact[0].solve_cable_static(tol_rel=1e-12).u_full()[6 * (exact[1][18.0] - 1) + 2]
print(f"       exact cable statics under G + Q: {full * 1e3:.2f} mm")
assert abs(full / live - 1.0) < 0.05              # first order is close for a crowd this size
