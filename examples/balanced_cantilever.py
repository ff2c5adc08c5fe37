"""Segmental balanced-cantilever girder: two 26 m spans built out from one pier, then closed onto the abutments.

A prestressed-concrete box girder (constant depth, idealised as a plane beam, Y up) sits monolithic on a 12 m
pier clamped in its footing.  The 6 m pier segment is cast first; four pairs of 5 m segments follow, one
segment a day on alternate sides, each pair tied back by a cantilever tendon pair in the top slab.  Closure
segments cast on falsework join the cantilever tips to the abutments (sliding bearings at x = +-26 m);
continuity tendons in the bottom slab of both spans, the surfacing and 10,000 days of creep and shrinkage
follow.  SI units in the model (m, N, Pa); the concrete law and the hand loss formulas take their own units,
converted where they are called (noted there).

It computes the construction phasing with the tendons' immediate losses (friction and draw-in along the whole
tendon, by hand with the module's loss functions), their elastic shortening and their deferred losses
(creep, shrinkage, relaxation) in the run, and prints the pier moment and the girder moment over the pier
through the stages, the abutment reactions and the prestress forces after losses.

Figures to check: the unbalanced pier moment when one segment of a pair is cast (segment weight x lever arm),
the girder moment over the pier at the end of cantilevering (q L^2 / 2 less the prestress moment, the
cantilever being statically determinate), vertical equilibrium at every stage, and the loss of prestress force
over the pier from tensioning to 10,000 days.
"""
import vantelorix as vx

G = 9.81
E_C, RHO = 35.0e9, 2500.0                     # C40/50: Ecm in Pa, density in kg/m3
A_BOX, I_BOX = 5.5, 6.0                       # m2, m4: box girder 2.8 m deep
Q = RHO * A_BOX * G                           # N/m of girder
SURFACING = 40.0e3                            # N/m: surfacing, parapets, barriers
E_TOP, E_ANCHOR, E_BOTTOM = 1.1, 0.6, -1.0    # tendon eccentricities above the centroid, m
SEGMENTS = [3.0, 8.0, 13.0, 18.0, 23.0]       # pier-segment face, then the end of each segment pair
ABUTMENT = 26.0

# Prestressing steel Y1860S7: two 19T15 tendons per pair (one per web).
AP = 2 * 19 * 150e-6                          # m2
FPK, EP = 1860e6, 195e9                       # Pa
SIGMA_0 = 1440e6                              # Pa, stress at the jack (below 0.9 fp0.1k)
MU, WOBBLE, DRAW_IN = 0.19, 0.19 * 0.007, 0.006   # 1/rad, 1/m (mu times k), m

girder = vx.Model("plane")
concrete = girder.add_material(E=E_C, nu=0.2, rho=RHO, name="C40/50")
box = girder.add_section(sx=A_BOX, iz=I_BOX, name="box girder")
pier_sec = girder.add_section(sx=6.0, iz=4.0, name="pier")

xs = sorted({0.0, ABUTMENT} | set(SEGMENTS))
xs = [-x for x in reversed(xs[1:])] + xs
node = {x: girder.add_node(x, 0.0, 0.0) for x in xs}
bar = {(a, b): girder.add_bar(node[a], node[b], box, concrete) for a, b in zip(xs, xs[1:])}
foot = girder.add_node(0.0, -12.0, 0.0)
pier = girder.add_bar(foot, node[0.0], pier_sec, concrete)
girder.support(foot, "dx dy rz")
girder.support(node[-ABUTMENT], "dy")
girder.support(node[ABUTMENT], "dy")


def bars_between(x0, x1):
    """The girder bars from x0 to x1 (x0 < x1), west to east."""
    return [b for (a, e), b in bar.items() if x0 <= a and e <= x1]


def weight(bars, w=Q):
    loads = vx.PhaseLoads()
    for b in bars:
        loads.bar_uniform(b, wy=-w)
    return loads


def setback_loss(sigma0, alpha_total, half):
    """Draw-in loss (MPa) as a function of the distance s from the jack; `half` is the length from the jack
    to the point that does not slip (the middle of a tendon jacked at both ends, or its dead end).  The hand
    loss functions take MPa and m."""
    p = sigma0 * (MU * alpha_total + WOBBLE * half) / half           # friction slope, MPa/m
    _, _, at_anchor = vx.anchorage_setback_bounded(EP / 1e6, DRAW_IN, p, half)
    return lambda s: max(0.0, at_anchor - 2.0 * p * s)


def tension(tl, pieces, alpha_anchor, half):
    """Tension one tendon made of per-bar parabolic pieces [(bar, e_start, e_mid, e_end, s_mid, alpha_mid)]
    (s_mid and alpha_mid: distance and angular deviation from the nearest jack at the piece's middle).
    Friction and draw-in are evaluated along the whole tendon; elastic shortening, creep, shrinkage and
    relaxation are left to the run."""
    sigma0 = SIGMA_0 / 1e6
    loss = setback_loss(sigma0, alpha_anchor, half)
    forces = []
    for b, e0, em, e1, s, alpha in pieces:
        sigma = vx.friction_force(sigma0, MU, alpha, WOBBLE, s) - loss(s)   # MPa
        forces.append(sigma * 1e6 * AP)
        tl.prestress_losses(vx.Tendon(b, e0, em, e1, sigma * 1e6 * AP), ep=EP, ap=AP, relaxation="2",
                            sigma_pi=sigma * 1e6, fpk=FPK)
    return forces


def cantilever_tendon(k):
    """Pair k (1..4) anchored at the end faces x = +-SEGMENTS[k]: it leaves the anchor at E_ANCHOR and rises
    to E_TOP with a horizontal tangent over the anchor segment, then runs level through the pier."""
    reach = SEGMENTS[k]
    dip = E_TOP - E_ANCHOR
    alpha = 2.0 * dip / 5.0                                  # slope at the anchor, rad
    pieces = []
    for (a, b), bid in bar.items():
        if not (-reach <= a and b <= reach):
            continue
        s = reach - max(abs(a), abs(b)) + 0.5 * (b - a)      # from the nearer jack to the piece's middle
        if b == -reach + 5.0 and a == -reach:                # west anchor segment
            pieces.append((bid, E_ANCHOR, E_TOP - dip / 4, E_TOP, s, alpha / 2))
        elif a == reach - 5.0 and b == reach:                # east anchor segment
            pieces.append((bid, E_TOP, E_TOP - dip / 4, E_ANCHOR, s, alpha / 2))
        else:
            pieces.append((bid, E_TOP, E_TOP, E_TOP, s, alpha))
    return pieces, alpha, reach


def continuity_tendon(side):
    """Bottom tendon of one span, straight at E_BOTTOM from a blister at x = 8 m to the abutment's end block,
    where it is jacked (mirrored for the west span)."""
    pieces = []
    for a, b in [(8.0, 13.0), (13.0, 18.0), (18.0, 23.0), (23.0, ABUTMENT)]:
        bid = bar[(a, b)] if side > 0 else bar[(-b, -a)]
        pieces.append((bid, E_BOTTOM, E_BOTTOM, E_BOTTOM, ABUTMENT - 0.5 * (a + b), 0.0))
    return pieces, 0.0, ABUTMENT - 8.0      # the draw-in is bounded by the dead end, 18 m away


tl = vx.Timeline()                            # the clock counts days from casting the pier segment
pier_segment = bars_between(-3.0, 3.0)
tl.activate([pier] + pier_segment, [foot])
tl.date(7.0)                                  # formwork struck: the pier and its segment take their weight
tl.charg(weight(pier_segment))
tl.charg(weight([pier], 6.0 * RHO * G))       # the pier's own weight, along its axis (no moment)
jack_forces = {}
for k in (1, 2, 3, 4):
    x0, x1 = SEGMENTS[k - 1], SEGMENTS[k]
    day = 7.0 * (k + 1)                       # one pair a week, the east segment first
    tl.date(day)
    east = bars_between(x0, x1)
    tl.activate(east)
    tl.charg(weight(east))
    if k == 4:
        tl.etat("segment 4 east cast")        # the unbalanced stage of the last pair
    tl.date(day + 1.0)
    west = bars_between(-x1, -x0)
    tl.activate(west)
    tl.charg(weight(west))
    tl.date(day + 3.0)                        # tensioned when the east segment is three days old
    pieces, alpha, half = cantilever_tendon(k)
    jack_forces[k] = tension(tl, pieces, alpha, half)
tl.etat("cantilevers complete")

tl.date(45.0)                                 # closure segments on falsework, abutments in service
closures = bars_between(-ABUTMENT, -23.0) + bars_between(23.0, ABUTMENT)
tl.activate(closures, [node[-ABUTMENT], node[ABUTMENT]])
tl.charg(weight(closures))
tl.date(52.0)
for side in (-1, 1):
    pieces, alpha, half = continuity_tendon(side)
    tension(tl, pieces, alpha, half)
tl.date(60.0)
tl.charg(weight(list(bar.values()), SURFACING))
tl.etat("opened to traffic")
tl.date(10000.0)
tl.etat("10,000 days")

law = vx.Concrete("ec2", 40.0, rh=70.0, h0=450.0)   # fck in MPa, RH in %, notional size h0 in mm
run = girder.solve_phasage(law, 0.0, tl)
res = run.results()
labels = run.etat_labels()
east_of_pier = bar[(0.0, 3.0)]

print("Stage                      pier base M [MNm]   girder M over pier [MNm]   abutments R [kN]")
for c, label in enumerate(labels):
    m_base = res.bar_force_at(pier, "Mz", 0.0, c)
    m_girder = res.bar_force_at(east_of_pier, "Mz", 0.0, c)
    r_abut = res.reaction(node[-ABUTMENT], "dy", c) + res.reaction(node[ABUTMENT], "dy", c)
    print(f"{label:<26}{m_base / 1e6:18.2f}{m_girder / 1e6:27.2f}{r_abut / 1e3:19.1f}")

# The pier of a double cantilever carries the unbalance only: one 5 m segment 20.5 m out.
unbalance = Q * 5.0 * 20.5
assert abs(abs(res.bar_force_at(pier, "Mz", 0.0, 0)) - unbalance) < 1e-6 * unbalance
# The cantilever is determinate: over the pier, the weight q L^2 / 2 less the moment of the tendons,
# which all pass there at E_TOP (N is the prestress alone), whatever their losses after a month of creep.
c = labels.index("cantilevers complete")
n_pier = res.bar_force_at(east_of_pier, "N", 0.0, c)
m_hand = -Q * 23.0 ** 2 / 2 - E_TOP * n_pier
assert abs(res.bar_force_at(east_of_pier, "Mz", 0.0, c) - m_hand) < 1e-6 * Q * 23.0 ** 2 / 2

# Vertical equilibrium at every stage: the reactions carry the concrete cast and the surfacing placed.
for c, label in enumerate(labels):
    reach = 23.0 if c < labels.index("opened to traffic") else ABUTMENT
    load = Q * 2 * reach + 6.0 * RHO * G * 12.0
    if c < labels.index("cantilevers complete"):
        load -= Q * 5.0                       # the west segment 4 is not cast yet
    if c >= labels.index("opened to traffic"):
        load += SURFACING * 2 * ABUTMENT
    total = res.reaction(foot, "dy", c) + res.reaction(node[-ABUTMENT], "dy", c) + res.reaction(node[ABUTMENT], "dy", c)
    assert abs(total - load) < 1e-6 * load, (label, total, load)

# Prestress after losses: the girder's axial force is the prestress alone (the pier is its only horizontal
# restraint), so N over the pier is the force of the four cantilever pairs, and N in the last segment before
# the closure is that of pair 4 (the continuity tendons run through it afterwards).
tip = bar[(18.0, 23.0)]
built, opened, last = (labels.index(k) for k in ("cantilevers complete", "opened to traffic", "10,000 days"))
print("\nPrestress [MN]              jack  friction+draw-in  cantilevers built  at 60 days  at 10,000 days")
at_jack = 4 * SIGMA_0 * AP
immediate = sum(f[len(f) // 2] for f in jack_forces.values())     # the piece just east of the pier
over_pier = [-res.bar_force_at(east_of_pier, "N", 0.0, c) / 1e6 for c in (built, opened, last)]
print(f"{'over the pier, pairs 1-4':<24}{at_jack / 1e6:8.2f}{immediate / 1e6:18.2f}"
      + "".join(f"{v:{w}.2f}" for v, w in zip(over_pier, (19, 12, 16))))
pair4 = [f for (b, *_), f in zip(cantilever_tendon(4)[0], jack_forces[4]) if b == tip][0]
print(f"{'pair 4, in segment 4':<24}{SIGMA_0 * AP / 1e6:8.2f}{pair4 / 1e6:18.2f}"
      f"{-res.bar_force_at(tip, 'N', 0.5, built) / 1e6:19.2f}")
final = -res.bar_force_at(east_of_pier, "N", 0.0, last)
loss = 1.0 - final / immediate
print(f"Loss over the pier after the immediate losses: {100 * loss:.1f} % (elastic shortening, creep, shrinkage, "
      f"relaxation); phi(10000, 7) = {law.creep_coefficient(10000.0, 7.0):.2f}")
assert -res.bar_force_at(tip, 'N', 0.5, built) <= pair4 * (1 + 1e-12)   # nothing tensioned after pair 4
assert pair4 < SIGMA_0 * AP and 0.0 < loss < 0.35

# The final moment over the pier by origin: dead loads and creep S(G), initial prestress S(Po) and the
# deferred losses S(DeltaP); they add up to the final state.
ledgers = run.ledgers()
split = [ledgers.bar_force_at(east_of_pier, "Mz", 0.0, k) for k in range(3)]
print("Girder moment over the pier at 10,000 days [MNm]: " + ", ".join(
    f"{name} {v / 1e6:.2f}" for name, v in zip(run.ledger_labels(), split)))
m_final = res.bar_force_at(east_of_pier, "Mz", 0.0, last)
assert abs(sum(split) - m_final) < 1e-6 * Q * 23.0 ** 2 / 2
