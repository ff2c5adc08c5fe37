"""Three-span continuous girder: 30 m + 40 m + 30 m, prestressed-concrete box
idealised as a plane beam.  Load cases: dead load (self weight plus
surfacing) and a 600 kN point load at mid-span of the central span.  Prints
the support reactions, the moments over the piers and at mid-spans, and the
mid-span deflections."""
import vantelorix as vx

SPANS = [30.0, 40.0, 30.0]  # m
ELEMENTS_PER_SPAN = 10
SURFACING = 25.0e3  # N/m, asphalt + barriers + kerbs
POINT_LOAD = 600.0e3  # N

girder = vx.Model("plane")
concrete = girder.add_material(E=36.0e9, nu=0.2, rho=2500.0, name="C40/50")
box = girder.add_section(sx=6.2, ix=9.0, iy=12.0, iz=4.8, name="box girder")

# Nodes along the deck, supports at the span ends.
x, nodes, supports = 0.0, [girder.add_node(0.0, 0.0, 0.0)], []
supports.append(nodes[0])
for span in SPANS:
    for k in range(1, ELEMENTS_PER_SPAN + 1):
        nodes.append(girder.add_node(x + span * k / ELEMENTS_PER_SPAN, 0.0, 0.0))
    x += span
    supports.append(nodes[-1])
bars = [girder.add_bar(a, b, box, concrete) for a, b in zip(nodes, nodes[1:])]

girder.support(supports[0], "dx dy")  # fixed bearing on the west abutment
for node in supports[1:]:
    girder.support(node, "dy")  # sliding bearings on the piers and the east abutment

dead = girder.load_case("G: self weight + surfacing")
dead.self_weight(gy=-9.81, gz=0.0)
for bar in bars:
    dead.bar_uniform(bar, wy=-SURFACING)

point = girder.load_case("Q: point load, mid-span 2")
mid_span_2 = nodes[ELEMENTS_PER_SPAN + ELEMENTS_PER_SPAN // 2]
point.nodal_force(mid_span_2, fy=-POINT_LOAD)

results = girder.solve()
cases = ["G", "Q"]

print("Support reactions [kN]")
print(f"{'support':>10}" + "".join(f"{c:>12}" for c in cases))
for k, node in enumerate(supports):
    row = "".join(f"{results.reaction(node, 'dy', case=c) / 1e3:12.1f}" for c in range(len(cases)))
    print(f"{'S' + str(k + 1):>10}{row}")

print("\nBending moments Mz [kNm] (sagging positive)")
print(f"{'section':>16}" + "".join(f"{c:>12}" for c in cases))
for p in (1, 2):  # over the piers: end of the last bar of the span
    bar = bars[p * ELEMENTS_PER_SPAN - 1]
    row = "".join(f"{results.bar_force_at(bar, 'Mz', 1.0, c) / 1e3:12.1f}" for c in range(len(cases)))
    print(f"{'pier P' + str(p):>16}{row}")
for s in range(3):  # mid-spans: start of the bar that begins at mid-span
    bar = bars[s * ELEMENTS_PER_SPAN + ELEMENTS_PER_SPAN // 2]
    row = "".join(f"{results.bar_force_at(bar, 'Mz', 0.0, c) / 1e3:12.1f}" for c in range(len(cases)))
    print(f"{'mid-span ' + str(s + 1):>16}{row}")

print("\nMid-span deflections [mm]")
for s in range(3):
    node = nodes[s * ELEMENTS_PER_SPAN + ELEMENTS_PER_SPAN // 2]
    row = "".join(f"{results.node_disp(node, 'dy', c) * 1e3:12.2f}" for c in range(len(cases)))
    print(f"{'span ' + str(s + 1):>16}{row}")

total_dead = sum(results.reaction(n, "dy", case=0) for n in supports)
print(f"\nCheck: dead-load reactions sum to {total_dead / 1e3:.1f} kN")
