"""A tendon whose eccentricities run along a direction of the bar's local y-z
plane: its loads act in the plane of the bar's axis and that direction.
Checked against closed forms on a simply supported box girder, against the
same girder with its bars rolled by beta so that local y lies along the
direction (inertias swapped with it), which the default direction already
handles, through every way a tendon is tensioned (one tendon over two bars
included), at a release or phase hinge about local y and through a save
point; and against the superposition of the direction's y and z parts.  A
plane model refuses a direction out of local y, a grillage a slanted one."""
import json
import math

import pytest

import vantelorix as v

# A post-tensioned concrete box girder: vertical bending about local y of an
# unrolled bar along X (local z is up), lateral bending about local z.
E, NU = 36.0e9, 0.2
A, I_VERT, I_LAT, J = 6.5, 8.0, 60.0, 12.0
P = 14.0e6
PROFILE = (0.1, -0.6, 0.25)


def parabola(e0, em, e1, xi):
    return e0 * (1 - xi) * (1 - 2 * xi) + 4 * em * xi * (1 - xi) + e1 * xi * (2 * xi - 1)


def plain(tl, t, k=0):
    tl.prestress(t)


def losses(tl, t, k=0):
    tl.prestress_losses(t, mu=0.18, alpha=0.12, k=0.002, s=6.0, delta=0.006, ep=1.95e11, ap=0.0105)


def strand(tl, t, k=0):
    tl.prestress_losses(t, pretension="lineaire", l_bt=1.5, origin_transfer=True, extremity_transfer=True,
                        ep=1.95e11, ap=0.0105)


def creep(tl, t, k=0):
    tl.prestress_losses(t, mu=0.18, alpha=0.12, k=0.002, s=6.0, delta=0.006, ep=1.95e11, ap=0.0105,
                        relaxation="2", fpk=1.86e9)
    tl.date(400.0)


def over_both_spans(tl, t, k=0):
    # One 72 m tendon jacked from the girder's origin over both bars, call k
    # on bar k: its friction and draw-in make its force vary along each bar.
    s, alpha = ((0.0, 0.0), (32.0, 0.21))[k]
    tl.prestress_losses(t, mu=0.18, alpha=alpha, k=0.002, s=s, delta=0.006, ep=1.95e11, ap=0.0105,
                        tendon_length=72.0)


TENSIONS = {"constant force": plain, "friction and draw-in": losses, "pretensioned strand": strand,
            "creep and relaxation": creep, "one tendon over both spans": over_both_spans}


def girder(spans, heading=0.0, beta=0.0, swap=False, release=None):
    """A girder of the given spans along `heading` (radians from X in plan),
    its bars rolled by `beta`; `swap` puts the vertical inertia on local z.
    `release` = (bar index, "ry_ex"-like key) adds a moment release."""
    m = v.Model("spatiale")
    mat = m.add_material(E=E, nu=NU)
    iy, iz = (I_LAT, I_VERT) if swap else (I_VERT, I_LAT)
    sec = m.add_section(sx=A, iy=iy, iz=iz, ix=J)
    c, s = math.cos(heading), math.sin(heading)
    xs = [0.0]
    for L in spans:
        xs.append(xs[-1] + L)
    nodes = [m.add_node(x * c, x * s, 0.0) for x in xs]
    bars = []
    for k in range(len(spans)):
        kw = {release[1]: True} if release and release[0] == k else {}
        bars.append(m.add_bar(nodes[k], nodes[k + 1], sec, mat, beta=beta, **kw))
    # Along X the girder rests on simple supports in plan too; turned, it is
    # held in plan at its first node only (a cantilever in plan, simply
    # supported in elevation): determinate either way.
    m.support(nodes[0], "dx dy dz rx" if heading == 0.0 else "dx dy dz rx rz")
    for n in nodes[1:]:
        m.support(n, "dy dz" if heading == 0.0 else "dz")
    return m, nodes, bars


def tensioned(m, nodes, bars, tension, direction, profiles, second=None, hinge=None):
    """Each of the first len(profiles) bars gets a tendon of its profile;
    `hinge` = (bar, end, axis) places a phase hinge first."""
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]] + nodes[1:-1])
    if hinge:
        tl.place_hinge(hinge[0], hinge[1], **{hinge[2]: True})
    for k, (b, e) in enumerate(zip(bars, profiles)):
        tension(tl, v.Tendon(b, *e, P, direction=direction), k)
    if second:
        # A later tendon shortens the concrete at the first one's level.
        second(tl, v.Tendon(bars[0], -0.3, 0.5, -0.2, 0.8 * P, direction=direction))
    tl.etat("end")
    return m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()


DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")


def same_response(r1, r2, nodes, bars_pairs, scale):
    for n in nodes:
        for d in DOFS:
            a, b = r1.node_disp(n, d, 0), r2.node_disp(n, d, 0)
            assert a == pytest.approx(b, rel=1e-9, abs=1e-12), (n, d, a, b)
            a, b = r1.reaction(n, d, 0), r2.reaction(n, d, 0)
            assert a == pytest.approx(b, rel=1e-9, abs=1e-9 * scale), (n, d, a, b)
    for b1, b2, pairs in bars_pairs:
        for xi in (0.0, 0.3, 0.5, 1.0):
            for c1, c2, sign in pairs:
                a, b = r1.bar_force_at(b1, c1, xi, 0), sign * r2.bar_force_at(b2, c2, xi, 0)
                assert a == pytest.approx(b, rel=1e-9, abs=1e-9 * scale), (c1, xi, a, b)


# With local y = +z (beta = pi/2) the moment about the new z is minus the
# moment about the old y; with y = -z (beta = -pi/2) it is plus.
ROLLS = [((0.0, 1.0), math.pi / 2, -1.0), ((0.0, -1.0), -math.pi / 2, 1.0)]


@pytest.mark.parametrize("tension", list(TENSIONS.values()), ids=list(TENSIONS))
@pytest.mark.parametrize("direction, beta, my_sign", ROLLS, ids=["+z", "-z"])
def test_a_direction_out_of_y_acts_as_the_bar_rolled_onto_it(tension, direction, beta, my_sign):
    spans = (32.0, 40.0)
    profiles = [PROFILE, (0.25, -0.7, 0.0)]
    second = losses if tension is not plain else None
    m1, n1, b1 = girder(spans)
    r1 = tensioned(m1, n1, b1, tension, direction, profiles, second=second)
    m2, n2, b2 = girder(spans, beta=beta, swap=True)
    r2 = tensioned(m2, n2, b2, tension, None, profiles, second=second)
    pairs = [("N", "N", 1.0), ("My", "Mz", my_sign), ("Mz", "My", -my_sign)]
    same_response(r1, r2, n1, [(x, y, pairs) for x, y in zip(b1, b2)], P)
    # The drape acts in the vertical plane: the girder stays straight in plan.
    for n in n1:
        assert abs(r1.node_disp(n, "dy", 0)) <= 1e-15 and abs(r1.node_disp(n, "rz", 0)) <= 1e-15


@pytest.mark.parametrize("end", ["origin", "extremity"])
@pytest.mark.parametrize("how", ["model release", "phase hinge"])
def test_an_anchor_couple_at_a_release_about_y_acts_inside_it(end, how):
    # A z-direction tendon anchored off the axis at an end released about
    # local y: the couple P e must act on the bar inside the hinge, so the
    # bar reads My = -P e right at that end.
    spans = (30.0, 30.0)
    profiles = [(0.3, -0.5, 0.4), (0.4, -0.5, 0.3)]
    bar_index = 0 if end == "extremity" else 1
    key = ("ry_or" if end == "origin" else "ry_ex")
    runs = []
    for direction, beta, swap, axis in (((0.0, 1.0), 0.0, False, "ry"), (None, math.pi / 2, True, "rz")):
        release = (bar_index, key.replace("ry", axis)) if how == "model release" else None
        m, n, b = girder(spans, beta=beta, swap=swap, release=release)
        hinge = (b[bar_index], end, axis) if how == "phase hinge" else None
        runs.append((tensioned(m, n, b, losses, direction, profiles, hinge=hinge), n, b))
    (r1, n1, b1), (r2, _, b2) = runs
    same_response(r1, r2, n1, [(x, y, [("N", "N", 1.0), ("My", "Mz", -1.0)]) for x, y in zip(b1, b2)], P)
    xi = 1.0 if end == "extremity" else 0.0
    bar = b1[bar_index]
    p = -r1.bar_force_at(bar, "N", xi, 0)
    e = profiles[bar_index][2 if end == "extremity" else 0]
    assert r1.bar_force_at(bar, "My", xi, 0) == pytest.approx(-p * e, rel=1e-9)


def simply_supported(direction, e, heading=0.0, tension=plain):
    L = 36.0
    m, nodes, bars = girder((L,), heading=heading)
    r = tensioned(m, nodes, bars, tension, direction, [e])
    return r, bars[0], L


@pytest.mark.parametrize("direction", [(0.0, 1.0), (0.0, -1.0), (0.6, 0.8), (-3.0, 4.0), (1.0, 0.0)])
@pytest.mark.parametrize("heading", [0.0, math.radians(35.0)])
def test_moments_and_camber_follow_the_closed_forms(direction, heading):
    cy, cz = (c / math.hypot(*direction) for c in direction)
    r, bar, L = simply_supported(direction, PROFILE, heading)
    for xi in (0.0, 0.2, 0.5, 0.85, 1.0):
        pe = P * parabola(*PROFILE, xi)
        # The force -P at the level y = e cy, z = e cz.
        assert r.bar_force_at(bar, "Mz", xi, 0) == pytest.approx(pe * cy, rel=1e-9, abs=1e-9 * P)
        assert r.bar_force_at(bar, "My", xi, 0) == pytest.approx(-pe * cz, rel=1e-9, abs=1e-9 * P)
        assert r.bar_force_at(bar, "N", xi, 0) == pytest.approx(-P, rel=1e-12)
    # A straight eccentric tendon bends the span under a constant moment P e:
    # mid-span camber P e L^2 / (8 E I) against the eccentricity (in plan
    # only where the girder is simply supported in plan).
    e = -0.45
    r, bar, L = simply_supported(direction, (e, e, e), heading)
    if heading == 0.0:
        assert r.bar_disp_at(bar, "dy", 0.5, 0) == pytest.approx(-P * e * cy * L**2 / (8 * E * I_LAT), rel=1e-9,
                                                                  abs=1e-15)
    assert r.bar_disp_at(bar, "dz", 0.5, 0) == pytest.approx(-P * e * cz * L**2 / (8 * E * I_VERT), rel=1e-9,
                                                              abs=1e-15)


@pytest.mark.parametrize("tension", [plain, losses], ids=["constant force", "friction and draw-in"])
def test_a_slanted_direction_is_the_sum_of_its_y_and_z_parts(tension):
    # Linear response: a tendon along (cy, cz) equals a tendon along +y with
    # the eccentricities times cy plus one along +z with them times cz, all
    # at the same force (a zero-eccentricity force counted once).  One
    # tendon over a span of a continuous girder: two would lose force to each
    # other in proportion to both eccentricities, which is not linear.
    cy, cz = 0.6, 0.8
    spans = (40.0, 32.0)
    profiles = [PROFILE]
    m1, n1, b1 = girder(spans)
    r1 = tensioned(m1, n1, b1, tension, (cy, cz), profiles)
    parts = []
    for d, c in (((1.0, 0.0), cy), ((0.0, 1.0), cz), ((1.0, 0.0), 0.0)):
        m, n, b = girder(spans)
        parts.append(tensioned(m, n, b, tension, d, [tuple(c * x for x in e) for e in profiles]))
    for n in n1:
        for d in DOFS:
            got = r1.node_disp(n, d, 0)
            want = parts[0].node_disp(n, d, 0) + parts[1].node_disp(n, d, 0) - parts[2].node_disp(n, d, 0)
            assert got == pytest.approx(want, rel=1e-9, abs=1e-12), (n, d)
    for b in b1:
        for c in ("My", "Mz", "N"):
            got = r1.bar_force_at(b, c, 0.4, 0)
            want = sum(k * p.bar_force_at(b, c, 0.4, 0) for k, p in zip((1, 1, -1), parts))
            assert got == pytest.approx(want, rel=1e-9, abs=1e-9 * P), (b, c)


@pytest.mark.parametrize("option, direction", [("spatiale", (3.0, -4.0)), ("spatiale", (0.0, 1.0)),
                                               ("grill", (0.0, 1.0)), ("grill", (0.0, -2.0))])
def test_static_balancing_load_acts_along_the_direction(option, direction):
    # Only the balancing line load -8 P sag / L^2 along (cy, cz): mid-span
    # moments w L^2 / 8 about the matching axes of the simply supported bar
    # (a grillage carries the part along local z).
    L = 36.0
    m = v.Model(option)
    mat = m.add_material(E=E, nu=NU)
    sec = m.add_section(sx=A, iy=I_VERT, iz=I_LAT, ix=J)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(L, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx" if option == "spatiale" else "dz rx")
    m.support(b, "dy dz" if option == "spatiale" else "dz")
    t = v.Tendon(bar, *PROFILE, P, direction=direction)
    cy, cz = (c / math.hypot(*direction) for c in direction)
    w = t.balancing_udl(L)
    m.load_case().add_tendon_loads(t, L)
    r = m.solve()
    assert r.bar_force_at(bar, "Mz", 0.5, 0) == pytest.approx(-cy * w * L**2 / 8, rel=1e-9, abs=1e-9 * P)
    assert r.bar_force_at(bar, "My", 0.5, 0) == pytest.approx(cz * w * L**2 / 8, rel=1e-9)
    assert r.reaction(a, "dz", 0) + r.reaction(b, "dz", 0) == pytest.approx(-cz * w * L, rel=1e-9)


def plane_girder():
    m = v.Model("plane")
    mat = m.add_material(E=E, nu=NU)
    sec = m.add_section(sx=A, iz=I_VERT)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(30.0, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy")
    m.support(b, "dy")
    return m, (a, b), bar


def test_a_grillage_refuses_a_slanted_direction():
    m = v.Model("grill")
    mat = m.add_material(E=E, nu=NU)
    sec = m.add_section(sx=A, iy=I_VERT, iz=I_LAT, ix=J)
    bar = m.add_bar(m.add_node(0.0, 0.0, 0.0), m.add_node(30.0, 0.0, 0.0), sec, mat)
    with pytest.raises(ValueError, match=rf"bar {bar}: direction = \(0.6, 0.8\) leans out of local z, and a "
                                         "grillage carries only"):
        m.load_case().add_tendon_loads(v.Tendon(bar, *PROFILE, P, direction=(0.6, 0.8)), 30.0)


@pytest.mark.parametrize("route", ["prestress", "prestress_losses", "add_tendon_loads"])
def test_a_plane_model_refuses_a_direction_out_of_local_y(route):
    m, nodes, bar = plane_girder()
    t = v.Tendon(bar, *PROFILE, P, direction=(0.6, 0.8))
    with pytest.raises(ValueError, match=rf"bar {bar}: direction = \(0.6, 0.8\) leaves the bar's local x-y plane"):
        if route == "add_tendon_loads":
            m.load_case().add_tendon_loads(t, 30.0)
        else:
            tl = v.Timeline()
            tl.activate([bar], list(nodes))
            getattr(tl, route)(t)
            tl.etat("end")
            m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)


def test_a_plane_model_takes_minus_y_as_the_eccentricities_reversed():
    results = []
    for direction, profile in (((-1.0, 0.0), PROFILE), (None, tuple(-e for e in PROFILE))):
        m, nodes, bar = plane_girder()
        tl = v.Timeline()
        tl.activate([bar], list(nodes))
        tl.prestress_losses(v.Tendon(bar, *profile, P, direction=direction), mu=0.18, alpha=0.12, delta=0.006,
                            ep=1.95e11, ap=0.0105)
        tl.etat("end")
        r = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl).results()
        results.append([r.bar_force_at(bar, c, xi, 0) for c in ("N", "Mz") for xi in (0.0, 0.5, 1.0)])
    assert results[0] == results[1]


@pytest.mark.parametrize("direction", [(0.0, 0.0), (math.nan, 1.0), (1.0, math.inf), (1e-320, 0.0)])
def test_a_direction_that_is_none_is_refused(direction):
    if direction == (1e-320, 0.0):
        # A subnormal direction still has a unit direction.
        v.Tendon(1, *PROFILE, P, direction=direction)
        return
    with pytest.raises(ValueError, match=r"Tendon on bar 1: direction = .* must be finite and not zero"):
        v.Tendon(1, *PROFILE, P, direction=direction)


def test_a_save_point_keeps_the_direction():
    # Resumed from a save point, the tendon still loses and is read along its
    # direction: the resumed run equals the run straight on, bit for bit.
    law = v.Concrete("ec2", 40.0)

    def timeline(prefix, suffix):
        tl = v.Timeline()
        if prefix:
            tl.activate(bars, nodes)
            for b in bars:
                creep(tl, v.Tendon(b, *PROFILE, P, direction=(0.0, 1.0)))
            tl.sauver("s")
        if suffix:
            tl.date(900.0)
            tl.etat("end")
        return tl

    m, nodes, bars = girder((32.0, 40.0))
    full = m.solve_phasage(law, 28.0, timeline(True, True))
    text = full.snapshot_json("s")
    assert [t["direction"] for t in json.loads(text)["live_tendons"]] == [[0.0, 1.0]] * 2
    resumed = m.resume_phasage(law, text, timeline(False, True))
    case = len(full.etat_labels()) - 1
    for b in bars:
        for c in ("N", "My", "Mz"):
            for xi in (0.0, 0.5, 1.0):
                assert resumed.results().bar_force_at(b, c, xi, case) == full.results().bar_force_at(b, c, xi, case)
