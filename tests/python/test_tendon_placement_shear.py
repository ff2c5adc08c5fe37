"""A tendon over several bars gives one answer wherever the deck sits and
however its length rounds against its bars; the concrete's shear under a
tendon whose force varies along it (friction, draw-in, losses) is the
tendon's force times its slope, -P(x) e'(x), not the slope of P e; and the
events after tensioning act on whole tendons and strands."""
import json
import math

import pytest
import vantelorix as vx

L, P0, K = 40.0, 12.0e6, 0.001
AP, EP = P0 / 1.4e9, 1.95e11


def e_of(x):
    return -3.2 * x / L * (1.0 - x / L) + 0.1


def slope_of(x):
    return -3.2 / L * (1.0 - 2.0 * x / L)


def girder(origin=(0.0, 0.0), turn=0.0, tapered=False, short=0.0, n=4, mu=0.0, alpha_rate=0.0, delta=0.0,
           creep=None, kernel="one_shot"):
    """A 40 m simple span along a line turned `turn` from X through `origin`,
    one tendon over its n bars (k = 0.001 /m), its end bars tapered or not;
    the phasing results and the bars."""
    m = vx.Model("plane")
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=6.0, iz=4.0)
    end = m.add_section_var_lin(dict(sx=6.0, iz=4.0), dict(sx=8.0, iz=6.5), "y") if tapered else sec
    c, s = math.cos(turn), math.sin(turn)
    nodes = [m.add_node(origin[0] + c * L * i / n, origin[1] + s * L * i / n, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], end if i in (0, n - 1) else sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = vx.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    h = L / n
    for i, b in enumerate(bars):
        a, mid, z = h * i, h * (i + 0.5), h * (i + 1)
        tl.prestress_losses(vx.Tendon(b, e_of(a), e_of(mid), e_of(z), P0), mu=mu, alpha=alpha_rate * mid, k=K,
                            s=mid, delta=delta, ep=EP, ap=AP, tendon_length=L - short, relaxation="2", fpk=1.86e9)
    tl.etat("tensioned")
    if creep:
        tl.date(creep)
    r = m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl, kernel=kernel).results()
    return r, nodes, bars


def readings(r, bars, case=0):
    return [r.bar_force_at(b, w, xi, case) for b in bars for xi in (0.0, 0.25, 0.5, 0.75, 1.0)
            for w in ("N", "Ty", "Mz")]


@pytest.mark.parametrize("tapered", [False, True])
def test_a_tendon_reads_the_same_wherever_the_girder_sits_and_however_its_length_rounds(tapered):
    base, _, bars = girder(tapered=tapered)
    want = readings(base, bars)
    for where in (dict(origin=(1000.0, 0.0), turn=0.7), dict(origin=(6e5, 6.2e6), turn=0.3), dict(short=1e-12),
                  dict(origin=(1000.0, 0.0), turn=0.7, short=1e-12)):
        r, nodes, bars = girder(tapered=tapered, **where)
        got = readings(r, bars)
        assert max(abs(a - b) for a, b in zip(got, want)) < 1e-7 * P0, where
        # Prestress alone on a determinate span: no reaction.
        for n in (nodes[0], nodes[-1]):
            for d in ("dx", "dy"):
                assert abs(r.reaction(n, d, 0)) < 1e-9 * P0, (where, n, d)


@pytest.mark.parametrize("friction, creep, kernel", [
    (dict(), None, "one_shot"),
    (dict(mu=0.19, alpha_rate=0.008, delta=0.006), None, "one_shot"),
    (dict(mu=0.19, alpha_rate=0.008, delta=0.006), 10000.0, "one_shot"),
    (dict(mu=0.19, alpha_rate=0.008, delta=0.006), 10000.0, "volterra"),
    (dict(mu=0.19, alpha_rate=0.008, delta=0.006), 10000.0, "kelvin_chain"),
])
@pytest.mark.parametrize("n", [1, 4])
def test_the_shear_under_a_friction_tendon_is_its_force_times_its_slope(friction, creep, kernel, n):
    """Free body of the span cut at x under prestress alone: the concrete
    carries the tendon's force P(x) = -N(x) along its slope, so Ty = -P e',
    along every bar and at the jack end too, before and after creep."""
    r, _, bars = girder(n=n, creep=creep, kernel=kernel, **friction)
    case = 1 if creep else 0
    h = L / n
    worst = 0.0
    for i, b in enumerate(bars):
        for xi in (0.0, 0.1, 0.37, 0.5, 0.9, 1.0):
            x = h * (i + xi)
            p = -r.bar_force_at(b, "N", xi, case)
            worst = max(worst, abs(r.bar_force_at(b, "Ty", xi, case) + p * slope_of(x)))
            assert abs(r.bar_force_at(b, "Mz", xi, case) - p * e_of(x)) < 1e-6 * P0
    assert worst < 1e-6 * P0


def strand_beam(release_named=None, n=4, span=12.0, P=2.0e6):
    m = vx.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=0.5, iz=0.05)
    h = span / n
    nodes = [m.add_node(h * i, 0, 0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = vx.Timeline()
    tl.activate(bars, nodes)
    for i, b in enumerate(bars):
        tl.prestress_losses(vx.Tendon(b, -0.25, -0.25, -0.25, P), ap=1.4e-3, ep=1.95e11, pretension="lineaire",
                            l_bt=0.9, origin_transfer=True, origin_offset=h * i, extremity_transfer=True,
                            extremity_offset=span - h * (i + 1), on_bench=True)
    tl.release_bench([bars[k] for k in release_named] if release_named is not None else bars)
    r = m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl).results()
    return [r.bar_force_at(b, w, 0.5) for b in bars for w in ("N", "Mz")]


def unbonded_tendon(events, n=4):
    """A draped 30 m unbonded tendon over n bars with its steel; `events`
    adds what follows its tensioning."""
    m = vx.Model("plane")
    mat, sec = m.add_material(E=3.5e10, nu=0.2), m.add_section(sx=1.2, iz=0.4)
    span = 30.0
    h = span / n
    nodes = [m.add_node(h * i, 0, 0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    e = lambda x: -0.5 * 4 * x / span * (1 - x / span)
    tl = vx.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    for i, b in enumerate(bars):
        tl.prestress_losses(vx.Tendon(b, e(h * i), e(h * (i + 0.5)), e(h * (i + 1)), 8.0e6), s=h * (i + 0.5),
                            ep=1.95e11, ap=0.0058, relaxation="2", fpk=1.86e9, tendon_length=span, bonded=False)
    events(tl, bars)
    tl.date(3000.0)
    r = m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl).results()
    return [r.bar_force_at(b, w, xi) for b in bars for xi in (0.0, 0.5, 1.0) for w in ("N", "Mz")]


def test_events_after_tensioning_reach_whole_tendons_and_strands():
    # The bench cut through one bar releases the whole strand.
    whole = strand_beam()
    for named in ([1], [3, 0]):
        assert strand_beam(named) == pytest.approx(whole, rel=1e-12, abs=1e-6)
    # Grout and a share of the deferred loss named through one bar act on the whole tendon.
    for one, every in ((lambda tl, b: tl.grout([b[1]]), lambda tl, b: tl.grout(b)),
                       (lambda tl, b: tl.prestress_loss_ratio([b[0]], 0.5),
                        lambda tl, b: tl.prestress_loss_ratio(b, 0.5))):
        assert unbonded_tendon(one) == pytest.approx(unbonded_tendon(every), rel=1e-12, abs=1e-6)
    # The unbonded tendon slides in its duct: one share all along, no step at
    # the nodes between its pieces, where it has no anchor.
    got = unbonded_tendon(lambda tl, b: tl.prestress_loss_ratio([b[0]], 0.5))
    at_nodes = [(got[6 * i + 4], got[6 * (i + 1)]) for i in range(3)]
    assert all(abs(x - y) < 1e-6 * 8.0e6 for x, y in at_nodes), at_nodes
    # A grouted tendon grouted again through another of its bars is refused by name.
    with pytest.raises(ValueError, match=r"Grout: every live tendon on bar \d+ is already bonded"):
        unbonded_tendon(lambda tl, b: (tl.grout([b[0]]), tl.grout([b[2]])))


def test_the_manual_route_refuses_a_tendon_eccentric_at_a_released_end():
    """Two 10 m spans hinged over the pier: nodal anchor moments would pass
    into the next span; a tendon on the axis at the hinge is taken."""
    m = vx.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=0.8, iz=0.12)
    a, b, c = (m.add_node(10.0 * i, 0, 0) for i in range(3))
    first = m.add_bar(a, b, sec, mat, rz_ex=True)
    m.add_bar(b, c, sec, mat)
    case = m.load_case("prestress")
    with pytest.raises(ValueError) as e:
        case.add_tendon_loads(vx.Tendon(first, 0.0, -0.4, -0.3, 5.0e6), 10.0)
    text = str(e.value)
    assert f"bar {first}" in text and "extremity end" in text and "local z" in text and "Timeline" in text, text
    case.add_tendon_loads(vx.Tendon(first, -0.3, -0.4, 0.0, 5.0e6), 10.0)


def haunched_girder(origin, turn):
    """30 + 40 + 30 m, four bars a span, tapered into the piers, one friction
    tendon with draw-in over all twelve bars, its supports turned with the
    girder; the pier reactions and the shear beside the first pier, at
    tensioning and 10,000 days on."""
    spans, L3 = (30.0, 40.0, 30.0), 100.0
    m = vx.Model("plane")
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=6.0, iz=4.0)
    into = m.add_section_var_lin(dict(sx=6.0, iz=4.0), dict(sx=8.0, iz=7.0), "y")
    out = m.add_section_var_lin(dict(sx=8.0, iz=7.0), dict(sx=6.0, iz=4.0), "y")
    xs = [0.0]
    for sp in spans:
        xs += [xs[-1] + sp * q / 4 for q in range(1, 5)]
    c, s = math.cos(turn), math.sin(turn)
    nodes = [m.add_node(origin[0] + c * x, origin[1] + s * x, 0.0) for x in xs]
    bars = [m.add_bar(nodes[i], nodes[i + 1], into if i + 1 in (4, 8) else out if i in (4, 8) else sec, mat)
            for i in range(12)]
    m.support(nodes[0], "dx dy", rot_alpha=turn)
    for q in (4, 8, 12):
        m.support(nodes[q], "dy", rot_alpha=turn)
    e = lambda x: -0.6 * math.sin(math.pi * x / 25.0)
    tl = vx.Timeline()
    tl.activate(bars, [nodes[q] for q in (0, 4, 8, 12)])
    for i, b in enumerate(bars):
        a, z = xs[i], xs[i + 1]
        tl.prestress_losses(vx.Tendon(b, e(a), e(0.5 * (a + z)), e(z), P0), mu=0.19, alpha=0.005 * (a + z), k=K,
                            s=0.5 * (a + z), delta=0.006, ep=EP, ap=AP, tendon_length=L3)
    tl.etat("tensioned")
    tl.date(10000.0)
    r = m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl).results()
    across = lambda n, k: r.reaction(n, "dy", k) * c - r.reaction(n, "dx", k) * s
    return [across(nodes[q], k) for q in (4, 8) for k in (0, 1)] + [r.bar_force_at(bars[3], "Ty", 1.0, k)
                                                                   for k in (0, 1)]


def test_a_continuous_haunched_girder_reads_the_same_wherever_it_sits():
    base = haunched_girder((0.0, 0.0), 0.0)
    for origin, turn in (((1000.0, 0.0), 0.7), ((1e5, -2e5), 0.7)):
        assert haunched_girder(origin, turn) == pytest.approx(base, abs=1e-8 * P0)


def parabola(es, em, ee, xi):
    """The parabola through (0, es), (1/2, em), (1, ee) and its slope in xi."""
    c = 2.0 * (es + ee) - 4.0 * em
    b = ee - es - c
    return es + b * xi + c * xi * xi, b + 2.0 * c * xi


@pytest.mark.parametrize("drawn", [
    dict(reverse_calls=True),
    dict(reversed_bars=(0, 2)),
    dict(reversed_bars=(2,), reverse_calls=True),
    dict(offset=-0.5),
    dict(hinge="release"),
    dict(hinge="phase", creep="kelvin_chain"),
    dict(hinge="phase", creep="one_shot"),
    dict(unit=1000.0),
    dict(direction=(0.6, 0.8)),
    dict(direction=(0.6, 0.8), turn=0.7, origin=(6e5, 6.2e6)),
    # On a soil bed of 1e-6 N/m2 the answers are the free bars'.
    dict(bed=True),
    dict(bed=True, reversed_bars=(2,), reverse_calls=True),
    dict(bed=True, unit=1000.0),
    dict(bed=True, direction=(0.6, 0.8), turn=0.7, origin=(6e5, 6.2e6)),
    dict(bed=True, creep="kelvin_chain"),
    dict(bed=True, creep="one_shot"),
])
def test_a_friction_tendon_shears_by_its_slope_however_drawn(drawn):
    """Two 40 m spans, one friction tendon with draw-in over both (four
    bars a span), made determinate by a hinge over the pier or drawn over
    one span: bars drawn either way, calls given either way, rigid offsets
    off the axis, a released or phase hinge the tendon passes eccentric,
    N-mm units, a tendon leaning out of the bars' plane, bars on a bed too
    weak to matter (across them both ways in space).  Cut anywhere
    under prestress alone, the concrete carries N = -P, M = P e and the
    shear -P e' in the tendon's plane; no reaction."""
    u = drawn.get("unit", 1.0)
    spans = 2 if "hinge" in drawn else 1
    n, h = 4 * spans, L / 4
    space = "direction" in drawn
    m = vx.Model("spatiale" if space else "plane")
    mat = m.add_material(E=3.5e10 / u ** 2, nu=0.2)
    sec = m.add_section(sx=6.0 * u * u, iy=5.0 * u ** 4, iz=4.0 * u ** 4, ix=3.0 * u ** 4)
    turn, origin = drawn.get("turn", 0.0), drawn.get("origin", (0.0, 0.0))
    c, s = math.cos(turn), math.sin(turn)
    nodes = [m.add_node(origin[0] + c * u * h * i, origin[1] + s * u * h * i, 0.0) for i in range(n + 1)]
    e = lambda x: e_of(x % L if x < spans * L else L)
    rev = drawn.get("reversed_bars", ())
    bars, profile = [], []
    for i in range(n):
        kw = {}
        if "offset" in drawn:
            kw = dict(ecc_or=[0.0, drawn["offset"] * u, 0.0], ecc_ex=[0.0, drawn["offset"] * u, 0.0])
        if drawn.get("hinge") == "release" and i == 3:
            kw["rz_ex"] = True
        a, z = h * i, h * (i + 1)
        if i in rev:   # drawn from its far node: local y is -Y, e the other way
            bars.append(m.add_bar(nodes[i + 1], nodes[i], sec, mat, **kw))
            profile.append((-e(z), -e(a + 0.5 * h), -e(a)))
        else:
            bars.append(m.add_bar(nodes[i], nodes[i + 1], sec, mat, **kw))
            profile.append((e(a), e(a + 0.5 * h), e(z)))
    if drawn.get("bed"):
        for b in bars:
            m.bar_soil(b, kfy=1e-6 / u ** 2, kfz=1e-6 / u ** 2 if space else 0.0)
    held = [nodes[0], nodes[-1]] + ([nodes[4]] if spans == 2 else [])
    m.support(nodes[0], "dx dy dz rx" if space else "dx dy", rot_alpha=turn or None)
    for q in held[1:]:
        m.support(q, "dy dz" if space else "dy", rot_alpha=turn or None)
    tl = vx.Timeline()
    tl.activate(bars, held)
    if drawn.get("hinge") == "phase":
        tl.place_hinge(bars[3], "extremity", rz=True)
    d = drawn.get("direction", (1.0, 0.0))
    order = range(n - 1, -1, -1) if drawn.get("reverse_calls") else range(n)
    for i in order:
        mid = h * (i + 0.5)
        t = vx.Tendon(bars[i], *(x * u for x in profile[i]), P0, direction=d if space else None)
        tl.prestress_losses(t, mu=0.19, alpha=0.008 * mid, k=K / u, s=mid * u, delta=0.006 * u, ep=EP / u ** 2,
                            ap=AP * u * u, tendon_length=spans * L * u, relaxation="2", fpk=1.86e9 / u ** 2)
    tl.etat("tensioned")
    if "creep" in drawn:
        tl.date(3000.0)
    kernel = drawn.get("creep", "one_shot")
    r = m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl, kernel=kernel).results()
    case = 1 if "creep" in drawn else 0
    cy, cz = d[0] / math.hypot(*d), d[1] / math.hypot(*d)
    worst = 0.0
    for b, prof in zip(bars, profile):
        for xi in (0.0, 0.1, 0.37, 0.5, 0.9, 1.0):
            p = -r.bar_force_at(b, "N", xi, case)
            ecc, slope = parabola(*(x * u for x in prof), xi)
            slope /= h * u
            got = [r.bar_force_at(b, "Ty", xi, case) + p * slope * cy,
                   (r.bar_force_at(b, "Mz", xi, case) - p * ecc * cy) / u]
            if space:
                got += [r.bar_force_at(b, "Tz", xi, case) + p * slope * cz,
                        (r.bar_force_at(b, "My", xi, case) + p * ecc * cz) / u]
            worst = max(worst, *map(abs, got))
    assert worst < 1e-9 * P0
    dofs = ("dx", "dy", "dz") if space else ("dx", "dy")
    assert max(abs(r.reaction(q, dof, case)) for q in held for dof in dofs) < 1e-9 * P0


@pytest.mark.parametrize("named, on_a, on_b", [([0], True, False), ([3], True, True), ([2, 3], True, True)])
def test_a_loss_ratio_reaches_the_tendons_of_the_named_bars_each_whole(named, on_a, on_b):
    """Tendon A unbonded over four bars, tendon B bonded over the last two:
    naming a bar of A alone takes the share on A only; naming a bar they
    share takes it on both, each whole (read on the save point's live
    tendons: the force at each call's s and the share credited)."""
    import json
    m = vx.Model("plane")
    mat, sec = m.add_material(E=3.5e10, nu=0.2), m.add_section(sx=1.2, iz=0.4)
    span, n = 30.0, 4
    h = span / n
    nodes = [m.add_node(h * i, 0, 0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    e = lambda x: -2.0 * x / span * (1 - x / span)
    tl = vx.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    for i, b in enumerate(bars):
        tl.prestress_losses(vx.Tendon(b, e(h * i), e(h * (i + 0.5)), e(h * (i + 1)), 8.0e6), s=h * (i + 0.5),
                            ep=1.95e11, ap=0.0058, relaxation="2", fpk=1.86e9, tendon_length=span, bonded=False)
    tl.etat("A")
    for i in (2, 3):
        tl.prestress_losses(vx.Tendon(bars[i], -0.2, -0.2, -0.2, 3.0e6), s=h * (i - 1.5), ep=1.95e11, ap=0.002,
                            relaxation="2", fpk=1.86e9, tendon_length=2 * h)
    tl.prestress_loss_ratio([bars[k] for k in named], 0.5)
    tl.sauver("after")
    live = json.loads(m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl).snapshot_json("after"))["live_tendons"]
    a, b = live[:4], live[4:]
    assert [t["manual_loss_credit"] > 0.0 for t in a] == [on_a] * 4
    assert [t["manual_loss_credit"] > 0.0 for t in b] == [on_b] * 2
    assert len({t["force"] for t in a}) == 1                  # unbonded: one share all along
    assert all(t["force"] == 3.0e6 for t in b) or on_b


def test_the_shear_on_a_soil_bed_is_the_force_times_the_slope():
    """A straight strand on a simply supported beam whose bed is 1e-6 N/m2:
    in the transmission zone the concrete carries no shear."""
    m = vx.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=0.5, iz=0.05)
    nodes = [m.add_node(3.0 * i, 0, 0) for i in range(5)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(4)]
    for b in bars:
        m.bar_soil(b, kfy=1e-6)
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = vx.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    for i, b in enumerate(bars):
        tl.prestress_losses(vx.Tendon(b, -0.25, -0.25, -0.25, 2.0e6), ap=1.4e-3, ep=1.95e11, pretension="lineaire",
                            l_bt=0.9, origin_transfer=True, origin_offset=3.0 * i, extremity_transfer=True,
                            extremity_offset=9.0 - 3.0 * i)
    r = m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl).results()
    assert abs(r.bar_force_at(bars[0], "Ty", 0.1)) < 1e-6 * 2.0e6


def short_strand_beam(origin, turn):
    """A 2 m pre-tensioned beam drawn in sixteen bars, one strand over them
    all cut from the bench through one bar; N, Ty, Mz along every bar."""
    m = vx.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=0.5, iz=0.05)
    span, n = 2.0, 16
    h = span / n
    c, s = math.cos(turn), math.sin(turn)
    nodes = [m.add_node(origin[0] + c * h * i, origin[1] + s * h * i, 0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy", rot_alpha=turn)
    m.support(nodes[-1], "dy", rot_alpha=turn)
    tl = vx.Timeline()
    tl.activate(bars, nodes)
    for i, b in enumerate(bars):
        tl.prestress_losses(vx.Tendon(b, -0.05, -0.05, -0.05, 2.0e6), ap=1.4e-3, ep=1.95e11, pretension="lineaire",
                            l_bt=0.5, origin_transfer=True, origin_offset=h * i, extremity_transfer=True,
                            extremity_offset=span - h * (i + 1), on_bench=True)
    tl.release_bench([bars[1]])
    r = m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl).results()
    return [r.bar_force_at(b, w, xi) for b in bars for xi in (0.0, 0.5, 1.0) for w in ("N", "Ty", "Mz")]


def test_a_strand_in_short_bars_is_one_strand_wherever_the_beam_sits():
    """At site coordinates the pieces meet at each node to the rounding of
    those coordinates, within the model's length tolerance: the strand is
    still one, and cutting the bench through one bar releases it whole."""
    base = short_strand_beam((0.0, 0.0), 0.0)
    assert max(abs(x) for x in base[::3]) > 1.9e6
    for origin, turn in (((6e5, 6.2e6), 0.3), ((1000.0, 0.0), 0.7)):
        got = short_strand_beam(origin, turn)
        assert max(abs(a - b) for a, b in zip(got, base)) < 1e-8 * 2.0e6, (origin, turn)


def flagged_strand_beam(l_bt, flags):
    """A 12 m strand beam in four bars: `flags` "every" gives each bar both
    free ends and its distances to them, "ends" flags only the two end bars'
    outer ends (the middle bars claim the bond fully developed)."""
    m = vx.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=0.5, iz=0.05)
    span, n = 12.0, 4
    h = span / n
    nodes = [m.add_node(h * i, 0, 0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = vx.Timeline()
    tl.activate(bars, nodes)
    for i, b in enumerate(bars):
        if flags == "every":
            kw = dict(origin_transfer=True, origin_offset=h * i, extremity_transfer=True,
                      extremity_offset=span - h * (i + 1))
        else:
            kw = dict(origin_transfer=i == 0, extremity_transfer=i == n - 1)
        tl.prestress_losses(vx.Tendon(b, -0.25, -0.25, -0.25, 2.0e6), ap=1.4e-3, ep=1.95e11, pretension="lineaire",
                            l_bt=l_bt, **kw)
    r = m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl).results()
    return [r.bar_force_at(b, w, xi) for b in bars for xi in (0.0, 0.5, 1.0) for w in ("N", "Ty", "Mz")]


def test_strand_pieces_that_place_its_free_ends_apart_are_refused():
    """Flags left off where the bond does not reach read as the strand with
    every flag; a transmission length that reaches a bar left unflagged (4 m
    past a 3 m end bar, or 900 typed in millimetres) would make the force
    step at a node without an anchor: refused by name."""
    assert flagged_strand_beam(0.9, "ends") == pytest.approx(flagged_strand_beam(0.9, "every"), rel=1e-9, abs=1e-3)
    for l_bt in (4.0, 900.0):
        with pytest.raises(ValueError, match=r"free ends apart.*l_bt = " + str(int(l_bt))):
            flagged_strand_beam(l_bt, "ends")


def bedded_beam(tendon, n=4, span=40.0, k=2.0e7, creep=None, kernel="one_shot", run=None):
    """A free beam of `span` in n bars on a bed k (N/m2) held along its axis
    at its origin only, under a friction tendon ("friction") or a straight
    strand with transmission zones ("strand") over its bars; the phasing
    results, the bars and the tendon's eccentricity and slope at x."""
    m = vx.Model("plane")
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=6.0, iz=4.0)
    h = span / n
    nodes = [m.add_node(h * i, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    for b in bars:
        m.bar_soil(b, kfy=k)
    m.support(nodes[0], "dx")
    tl = vx.Timeline()
    tl.activate(bars, [nodes[0]])
    if tendon == "friction":
        ecc = lambda x: -3.2 * x / span * (1.0 - x / span) + 0.1
        slope = lambda x: -3.2 / span * (1.0 - 2.0 * x / span)
    else:
        ecc, slope = (lambda x: -0.6), (lambda x: 0.0)
    for i, b in enumerate(bars):
        a, mid, z = h * i, h * (i + 0.5), h * (i + 1)
        if tendon == "friction":
            tl.prestress_losses(vx.Tendon(b, ecc(a), ecc(mid), ecc(z), P0), mu=0.19, alpha=0.008 * mid, k=K, s=mid,
                                delta=0.006, ep=EP, ap=AP, tendon_length=span, relaxation="2", fpk=1.86e9)
        else:
            tl.prestress_losses(vx.Tendon(b, -0.6, -0.6, -0.6, 2.0e6), ap=1.4e-3, ep=1.95e11, pretension="lineaire",
                                l_bt=3.5, origin_transfer=True, origin_offset=a, extremity_transfer=True,
                                extremity_offset=span - z)
    tl.etat("stressed")
    if run is not None:
        tl.sauver("stressed")
    if creep:
        tl.date(creep)
    full = m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl, kernel=kernel)
    if run is not None:
        run.update(model=m, full=full)
    return full.results(), bars, ecc, slope


@pytest.mark.parametrize("tendon, creep, kernel", [
    ("friction", None, "one_shot"),
    ("strand", None, "one_shot"),
    ("friction", 3000.0, "kelvin_chain"),
    ("strand", 3000.0, "one_shot"),
])
def test_a_tendon_on_a_soil_bed_balances_its_force_and_the_bed_pressure(tendon, creep, kernel):
    """Free body of a free beam on a bed cut at x, from its free origin end:
    the concrete carries the tendon's force P(x) at its eccentricity and the
    bed's pressure -k v summed (own Simpson integration) over [0, x], so
    Ty = -P e' + int k v and Mz = P e - int (x - s) k v; the bed's force on
    a bar is that pressure summed over it."""
    np = pytest.importorskip("numpy")
    k, span, n = 2.0e7, 40.0, 4
    r, bars, ecc, slope = bedded_beam(tendon, n=n, span=span, k=k, creep=creep, kernel=kernel)
    case = 1 if creep else 0
    h = span / n
    # v along the beam, 64 Simpson intervals a bar.
    xs, vs = [], []
    for i, b in enumerate(bars):
        for xi in np.linspace(0.0, 1.0, 65)[(1 if i else 0):]:
            xs.append(h * (i + xi))
            vs.append(r.bar_disp_at(b, "dy", xi, case))
    xs, p = np.array(xs), -k * np.array(vs)     # the bed's push along y
    scale = max(abs(r.bar_force_at(b, "N", 0.5, case)) for b in bars)
    worst = 0.0
    for j in range(2, len(xs), 2):              # cuts on the Simpson grid
        x, w = xs[j], np.zeros(j + 1)
        w[0::2], w[1::2] = 2.0, 4.0
        w[0] = w[-1] = 1.0
        w *= (xs[1] - xs[0]) / 3.0
        force, moment = w @ p[:j + 1], w @ ((x - xs[:j + 1]) * p[:j + 1])
        i = min(int(x // h), n - 1)
        xi = (x - h * i) / h
        P = -r.bar_force_at(bars[i], "N", xi, case)
        got = (r.bar_force_at(bars[i], "Ty", xi, case) - (-P * slope(x) - force),
               r.bar_force_at(bars[i], "Mz", xi, case) - (P * ecc(x) + moment))
        worst = max(worst, *map(abs, got))
    assert worst < 1e-6 * scale
    # The bed's force on each bar is its pressure summed over the bar.
    w = np.where(np.arange(65) % 2 == 1, 4.0, 2.0)
    w[0] = w[-1] = 1.0
    w *= (xs[1] - xs[0]) / 3.0
    for i, b in enumerate(bars):
        assert abs(r.bed_reaction(b, case)[1] - w @ p[64 * i:64 * i + 65]) < 1e-6 * scale


def test_a_save_point_of_a_tendon_on_a_soil_bed_resumes_bit_identically():
    """...and one edited to hold the tendon's force itself as one record on
    a bedded bar, which the bed's lines cannot take, is refused by name."""
    run = {}
    r, bars, _, _ = bedded_beam("friction", creep=3000.0, run=run)
    suffix = vx.Timeline()
    suffix.date(3000.0)
    law, text = vx.Concrete("ec2", 40.0), run["full"].snapshot_json("stressed")
    res = run["model"].resume_phasage(law, text, suffix).results()
    for b in bars:
        for xi in (0.0, 0.3, 0.5, 1.0):
            for w in ("N", "Ty", "Mz"):
                assert res.bar_force_at(b, w, xi, 1) == r.bar_force_at(b, w, xi, 1), (b, xi, w)
    doc = json.loads(text)
    del doc["digest"]
    actions = doc["acc"]["span_actions"][0]["actions"]
    flow = next(a for a in actions if a["kind"] == "flow")
    flow["flow"]["pieces"][0]["f"][0] = 1.0
    with pytest.raises(ValueError, match="lies on a soil bed"):
        run["model"].resume_phasage(law, json.dumps(doc), suffix)
