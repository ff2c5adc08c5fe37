"""Structural events of construction phasing: jacks and support replacement
against the closed forms of a two-span beam, a hinge over the pier (simple
spans, then continuity after clavage), section swaps, placed activation
against numpy's lever arms, the refusal texts as one table, save points
that carry all of it, and the spring-back of props and supports under plane
bars rolled by beta as under unrolled ones."""
import json
import math
import re

import numpy as np
import pytest

import vantelorix as v
import members

E, A, IZ = 3.0e10, 0.4, 0.05
L = 10.0
LAW = v.Concrete("ec2", 30.0, material=999)  # scoped away from the beams' material


def two_spans(option="plane"):
    """Two 10 m spans of two bars each: nodes n0..n4, bars b0..b3, pier n2."""
    return members.beam(2 * L, 4, dict(E=E), dict(sx=A, iz=IZ, iy=IZ, ix=0.01), (0, 2, 4), option)


def udl(bars, w):
    pl = v.PhaseLoads()
    for bar in bars:
        pl.bar_uniform(bar, wy=w)
    return pl


def built(n, b):
    tl = v.Timeline()
    tl.activate(b, [n[0], n[2], n[4]])
    return tl


def test_jacks_against_the_closed_forms():
    m, n, b, _, _ = two_spans()
    delta = 0.01
    tl = built(n, b)
    tl.charg(udl(b, -1.0e4))
    tl.etat("loaded")
    tl.jack(n[2], "dy", delta)
    tl.etat("jacked")
    p = m.solve_phasage(LAW, 0.0, tl)
    r = p.results()
    d_r = r.reaction(n[2], "dy", 1) - r.reaction(n[2], "dy", 0)
    assert abs(d_r) == pytest.approx(6 * E * IZ * delta / L**3, rel=1e-9)
    assert r.node_disp(n[2], "dy", 1) - r.node_disp(n[2], "dy", 0) == pytest.approx(delta, rel=1e-12)
    assert [s for s, _ in p.regime_stamps()] == ["charg", "jack"]

    tl.jack(n[2], "dy", -0.004, "absolu")
    p = m.solve_phasage(LAW, 0.0, tl)
    u = p.results().node_disp(n[2], "dy", 2)
    assert abs(u + 0.004) <= 1e-12
    # Jacks that move nothing solve nothing and stamp nothing.
    for args in ((n[2], "dy", 0.0), (n[2], "dy", u, "absolu"), (n[2], "dy", 1.0, "fois")):
        tl2 = v.Timeline()
        tl2.splice(tl)
        tl2.jack(*args)
        q = m.solve_phasage(LAW, 0.0, tl2)
        assert q.regime_stamps() == p.regime_stamps()
        assert q.results().node_disp(n[2], "dy", 2) == u
    tl.jack(n[2], "dy", 2.0, "fois")
    assert m.solve_phasage(LAW, 0.0, tl).results().node_disp(n[2], "dy", 2) == pytest.approx(2 * u, rel=1e-12)


def test_reaction_to_zero_and_support_replacement():
    m, n, b, _, _ = two_spans()
    tl = built(n, b)
    tl.charg(udl(b, -1.0e4))
    tl.etat("loaded")
    zero = v.Timeline()
    zero.splice(tl)
    zero.jack_reaction_to_zero(n[2], "DY")
    p = m.solve_phasage(LAW, 0.0, zero)
    r0 = p.results().reaction(n[2], "dy", 0)
    assert abs(p.results().reaction(n[2], "dy", 1)) <= 1e-9 * abs(r0)
    assert [s for s, _ in p.regime_stamps()] == ["charg", "jack"]

    # Releasing every DOF of the pier is its removal.
    freed, removed = v.Timeline(), v.Timeline()
    freed.splice(tl)
    freed.replace_support(n[2], "")
    removed.splice(tl)
    removed.deactivate(supports=[n[2]])
    a = m.solve_phasage(LAW, 0.0, freed).results()
    c = m.solve_phasage(LAW, 0.0, removed).results()
    for node in n:
        assert a.node_disp(node, "dy", 1) == pytest.approx(c.node_disp(node, "dy", 1), rel=1e-10, abs=1e-15)
        assert a.reaction(node, "dy", 1) == pytest.approx(c.reaction(node, "dy", 1), rel=1e-10, abs=1e-6)
    assert a.reaction(n[2], "dy", 1) == 0.0

    # A newly blocked DOF grips the deformed position; jack_to_zero undoes it.
    grip = v.Timeline()
    grip.splice(tl)
    grip.replace_support(n[0], "dx\tDY  dx rz")
    grip.etat("gripped")
    grip.charg(udl(b, -1.0e4))
    grip.etat("reloaded")
    grip.jack_to_zero(n[0])
    p = m.solve_phasage(LAW, 0.0, grip)
    r = p.results()
    theta = r.node_disp(n[0], "rz", 0)
    assert theta != 0.0 and r.node_disp(n[0], "rz", 2) == theta   # held while loaded again
    assert abs(r.node_disp(n[0], "rz", 3)) <= 1e-12 * abs(theta)
    assert r.reaction(n[0], "rz", 2) != 0.0


def test_hinge_over_the_pier_then_clavage():
    m, n, b, _, _ = two_spans()
    q, q2 = -1.0e4, -3.0e3
    tl = built(n, b)
    tl.place_hinge(b[1], "extremity", rz=True)
    tl.charg(udl(b, q))
    tl.etat("simple spans")
    tl.close_hinge(b[1], "extremity")
    tl.charg(udl(b, q2))
    tl.etat("continuous")
    r = m.solve_phasage(LAW, 0.0, tl).results()
    assert abs(r.bar_force_at(b[0], "Mz", 1.0, 0)) == pytest.approx(abs(q) * L**2 / 8, rel=1e-9)
    assert abs(r.bar_force_at(b[2], "Mz", 1.0, 0)) == pytest.approx(abs(q) * L**2 / 8, rel=1e-9)
    assert abs(r.bar_force_at(b[1], "Mz", 1.0, 0)) <= 1e-9 * abs(q) * L**2
    added = r.bar_force_at(b[1], "Mz", 1.0, 1) - r.bar_force_at(b[1], "Mz", 1.0, 0)
    assert abs(added) == pytest.approx(abs(q2) * L**2 / 8, rel=1e-9)

    # {ry} -> {ry, rz} tests the z moment only; {ry, rz} -> {rz} tests nothing.
    tl = built(n, b)
    tl.place_hinge(b[1], "extremity", ry=True)
    tl.charg(udl(b, q))
    good = v.Timeline()
    good.splice(tl)
    tl.replace_hinge(b[1], "extremity", ry=True, rz=True)
    with pytest.raises(ValueError, match=r"at rz is non-zero"):
        m.solve_phasage(LAW, 0.0, tl)
    good.replace_hinge(b[1], "extremity", ry=True)
    m.solve_phasage(LAW, 0.0, good)


def precast_spans(per_span, unit):
    """Two 30 m precast spans of a C40 deck girder (A = 0.9 m², I = 0.25 m⁴),
    `per_span` bars each, in N and m (unit 1) or kN and m (unit 1e-3)."""
    span = 30.0
    m = v.Model("plane")
    mat = m.add_material(E=3.5e10 * unit)
    sec = m.add_section(sx=0.9, iz=0.25)
    nodes = [m.add_node(span / per_span * i, 0.0, 0.0) for i in range(2 * per_span + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(2 * per_span)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[per_span], "dy")
    m.support(nodes[-1], "dy")
    return m, nodes, bars[:per_span], bars[per_span:], span


@pytest.mark.parametrize("unit", [1.0, 1e-3])
@pytest.mark.parametrize("per_span", [1, 2])
@pytest.mark.parametrize("q", [-1.0, -2.5e4])
def test_precast_spans_made_continuous_with_the_hinge_at_either_side_of_the_pier(q, per_span, unit):
    """Span 1 placed, loaded and creeping as a simple span leaves only rounding
    at its pier end: a hinge there is accepted like one at the fresh span's
    origin, and the continuity both lock in is the two-span moment of the
    later load alone, qL²/8 (the simple-span stage adds none at the pier)."""
    m, nodes, first, second, span = precast_spans(per_span, unit)
    q1, q2 = q * unit, 0.4 * q * unit
    results = []
    for bar, end in ((first[-1], "extremity"), (second[0], "origin")):
        tl = v.Timeline()
        tl.activate(first, [nodes[0], nodes[per_span]])
        tl.charg(udl(first, q1))
        tl.date(28.0)
        tl.activate(second, [nodes[-1]])
        tl.place_hinge(bar, end, rz=True)
        tl.date(60.0)
        tl.close_hinge(bar, end)
        tl.charg(udl(first + second, q2))
        tl.etat("continuous")
        results.append(m.solve_phasage(v.Concrete("ec2", 40.0), 7.0, tl).results())
    pier = [r.bar_force_at(first[-1], "Mz", 1.0, 0) / unit for r in results]
    assert pier[0] == pytest.approx(pier[1], rel=1e-12)
    assert abs(pier[0]) == pytest.approx(abs(q2 / unit) * span**2 / 8, rel=1e-9)


@pytest.mark.parametrize("share", [1e-6, 1e-9])
def test_a_hinge_on_a_joint_carrying_a_small_real_moment_is_refused(share):
    """A moment far below the structure's but far above the last bits of its
    solves: a pier couple of share * qL²/8 on the simple spans."""
    m, nodes, first, second, span = precast_spans(2, 1.0)
    q = -2.5e4
    couple = v.PhaseLoads()
    couple.nodal_force(nodes[2], mz=share * abs(q) * span**2 / 8)
    tl = v.Timeline()
    tl.activate(first, [nodes[0], nodes[2]])
    tl.charg(udl(first, q))
    tl.charg(couple)
    tl.activate(second, [nodes[-1]])
    tl.place_hinge(first[-1], "extremity", rz=True)
    with pytest.raises(ValueError, match=r"the accumulated end force at rz is non-zero"):
        m.solve_phasage(LAW, 7.0, tl)


def test_section_swaps():
    m, n, b, sec, mat = two_spans()
    stiff = m.add_section(sx=A, iz=2 * IZ)
    tip = v.PhaseLoads()
    tip.nodal_force(n[1], fy=-1.0e5)
    tl = v.Timeline()
    tl.activate(b[:2], [n[0], n[2]])
    tl.charg(tip)
    tl.etat("I")
    tl.modify_section(b[0], stiff)
    tl.modify_section(b[1], stiff)
    tl.charg(tip)
    tl.etat("2I")
    tl.modify_section(b[0], sec)
    tl.modify_section(b[0], sec)          # already the current section: nothing
    tl.sauver("s")
    p = m.solve_phasage(LAW, 0.0, tl)
    r = p.results()
    first = r.node_disp(n[1], "dy", 0)
    assert r.node_disp(n[1], "dy", 1) - first == pytest.approx(first / 2, rel=1e-9)
    stages = p.section_stages()
    assert [(s[0], s[1], s[2]) for s in stages] == [(b[0], sec, stiff), (b[1], sec, stiff), (b[0], stiff, sec)]
    assert list(stages[2][4]) == json.loads(p.snapshot_json("s"))["section_stages"][2]["locked_f_local"]
    assert json.loads(p.snapshot_json("s"))["section_overrides"] == [{"bar": b[1], "section": stiff}]

    covered = v.Timeline()
    covered.date(14.0)
    covered.activate(b[:2], [n[0], n[2]])
    covered.date(40.0)
    covered.modify_section(b[0], stiff)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, covered)
    assert str(e.value).startswith(
        f"phasage failed: phasage ModifySection on bar {b[0]} rejected: the bar is subject to the run's "
        "time-dependent law (live creep clock t0 = 14 days spans the swap)")


def test_placed_activation():
    m = v.Model("spatiale")
    mat = m.add_material(E)
    sec = m.add_section(sx=A, iy=IZ, iz=IZ, ix=0.02)
    x = [(0, 0, 0), (4, 1, 0), (7, 3, 1), (9, 6, 2)]
    n = [m.add_node(*p) for p in x]
    b = [m.add_bar(n[i], n[i + 1], sec, mat) for i in range(3)]
    m.support(n[0], "dx dy dz rx ry rz")
    tip = v.PhaseLoads()
    tip.nodal_force(n[1], fx=1e4, fy=-2e5, fz=1.5e5, mx=3e4)

    plain, placed = v.Timeline(), v.Timeline()
    for tl in (plain, placed):
        tl.activate([b[0]], [n[0]])
        tl.charg(tip)
    plain.activate(b[1:])
    placed.activate_placed(b[1:])
    for tl in (plain, placed):
        tl.charg(tip)
    p, q = m.solve_phasage(LAW, 0.0, plain), m.solve_phasage(LAW, 0.0, placed)
    rp, rq = p.results(), q.results()
    assert [rp.node_disp(k, d) for k in n for d in ("dx", "dy", "dz", "rx", "ry", "rz")] == \
        [rq.node_disp(k, d) for k in n for d in ("dx", "dy", "dz", "rx", "ry", "rz")]
    lp, lq = p.ledgers(), q.ledgers()
    assert [lp.node_disp(k, "dy", c) for k in n for c in range(3)] == [lq.node_disp(k, "dy", c) for k in n for c in range(3)]
    assert p.placements() == []

    first = v.Timeline()
    first.activate([b[0]], [n[0]])
    first.charg(tip)
    w1 = np.array([m.solve_phasage(LAW, 0.0, first).results().node_disp(n[1], d)
                   for d in ("dx", "dy", "dz", "rx", "ry", "rz")])
    r12, r23 = np.subtract(x[2], x[1]), np.subtract(x[3], x[2])
    off2 = np.concatenate([w1[:3] + np.cross(w1[3:], r12), w1[3:]])
    off3 = np.concatenate([off2[:3] + np.cross(off2[3:], r23), off2[3:]])
    recs = q.placements()
    assert [(r[0], r[1], r[2], r[4]) for r in recs] == [(n[2], "rel", "rigid_lever", n[1]),
                                                        (n[3], "rel", "rigid_lever", n[2])]
    assert list(recs[0][3]) == pytest.approx(list(off2), rel=1e-14, abs=1e-18)
    assert list(recs[1][3]) == pytest.approx(list(off3), rel=1e-14, abs=1e-18)

    copy = v.Timeline()
    copy.splice(first)
    copy.activate_placed(b[1:], rule="qvd_compat", carrier=n[1])
    recs = m.solve_phasage(LAW, 0.0, copy).placements()
    assert [list(r[3]) for r in recs] == [list(w1), list(w1)]

    # Two placed nodes at equal distance from a fresh one: a tie in "rel" only.
    t = v.Model("plane")
    mat = t.add_material(E)
    sec = t.add_section(sx=A, iz=IZ)
    k = [t.add_node(0, 0, 0), t.add_node(5, 0, 0), t.add_node(10, 0, 0)]
    bb = [t.add_bar(k[0], k[1], sec, mat), t.add_bar(k[1], k[2], sec, mat)]
    t.support(k[0], "dx dy rz")
    t.support(k[2], "dy")
    for mode, ok in (("rel", False), ("abs", True)):
        tl = v.Timeline()
        tl.activate([], [k[0], k[2]])
        tl.activate_placed(bb, mode=mode)
        if ok:
            recs = t.solve_phasage(LAW, 0.0, tl).placements()
            assert [(r[0], r[1], r[2], list(r[3]), r[4]) for r in recs] == [(k[1], "abs", "rigid_lever", [0.0] * 6,
                                                                            None)]
        else:
            with pytest.raises(ValueError) as e:
                t.solve_phasage(LAW, 0.0, tl)
            assert str(e.value) == (
                f"phasage failed: phasage ActivatePlaced rejected: node {k[1]} would be placed from two distinct "
                f"equidistant carriers ({k[0]} and {k[2]}) whose repercussions disagree in general — split the "
                "activation into ordered events or name an explicit carrier")


def refusals():
    """(timeline builder, expected text after "phasage failed: ") on the two-span beam."""
    m, n, b, _, mat = two_spans()
    elastic = m.add_node(30.0, 0.0, 0.0)
    m.elastic_support(elastic, ky=1e6)
    hinge_at = m.add_node(40.0, 0.0, 0.0)
    sec2 = m.add_section(sx=A, iz=IZ)
    loose = m.add_bar(n[4], hinge_at, sec2, mat, rz_ex=True)
    m.support(hinge_at, "dx dy rz")

    def tl(*steps, load=True, extra_supports=()):
        t = built(n, b)
        if extra_supports:
            t.activate([], list(extra_supports))
        if load:
            t.charg(udl(b, -1.0e4))
        for name, *args in steps:
            getattr(t, name)(*args)
        return t

    hinge = "phasage hinge event on bar {} ({} end) rejected: "
    section = "phasage ModifySection on bar {} rejected: "
    place = "phasage ActivatePlaced rejected: "
    moment = v.PhaseLoads()
    moment.nodal_force(hinge_at, mz=5e4)
    jack_unit = built(n, b)
    jack_unit.activate([loose], [hinge_at])
    jack_unit.charg(moment)
    jack_unit.jack_reaction_to_zero(hinge_at, "rz")
    return m, [
        (tl(("jack", 99, "dy", 0.01)),
         "phasage jack/support event targets support node 99, which is not an active support at this point of the "
         "timeline (never activated, deactivated, or absent from the support pool) — activate the support before "
         "jacking or replacing it"),
        (tl(("jack", n[2], "dx", 0.01)),
         f"phasage jack on support node {n[2]} SPATIALE component 0: the support does not rigidly block that DOF (a "
         "jack imposes a displacement, which only a rigid Dirichlet DOF can carry)"),
        (tl(("jack", n[0], "dy", 2.0, "fois")),
         f"phasage jack FOIS on support node {n[0]} component 1: the current accumulated displacement is exactly "
         "zero, so scaling it is meaningless — use ABSOLU or RELATIF to impose a value"),
        (tl(("jack", elastic, "dy", 0.01), load=False, extra_supports=[elastic]),
         f"assembly error: unsupported: phasage Jack on support node {elastic}: the support is elastic (spring "
         "stiffnesses), and jacks and support replacement act on rigid supports only (a jack imposes a "
         "displacement, which only a rigidly blocked DOF holds) — give the node a rigid support to jack or replace "
         "it, or load the node with a nodal force instead"),
        (jack_unit,
         f"assembly error: unsupported: phasage JackToZero(Reaction) on support node {hinge_at} component 5: the "
         "unit-jack reaction influence is exactly zero (the structure offers no resistance at that DOF — a "
         "mechanism direction), so no finite jack can move the reaction"),
        (tl(("place_hinge", b[0], "origin")),
         hinge.format(b[0], "Origin") + "the hinge releases no DOF (set ry and/or rz; to remove a hinge use "
                                        "CloseHinge)"),
        (tl(("place_hinge", loose, "origin", False, True)),
         hinge.format(loose, "Origin") + "the bar is not an active bar of the model at this event (activate it "
                                         "first)"),
        (tl(("place_hinge", b[1], "extremity", False, True), ("place_hinge", b[1], "extremity", False, True),
            load=False),
         hinge.format(b[1], "Extremity") + "an OPEN phase hinge already exists at this bar end (use ReplaceHinge "
                                           "to swap its released DOF set)"),
        (tl(("close_hinge", b[1], "extremity")),
         hinge.format(b[1], "Extremity") + "no OPEN phase hinge exists at this bar end (nothing to close / "
                                           "replace)"),
        (tl(("place_hinge", b[1], "extremity", False, True), ("close_hinge", b[1], "extremity"),
            ("place_hinge", b[1], "extremity", False, True), load=False),
         hinge.format(b[1], "Extremity") + "the hinge here was closed (clavage); re-opening would have to spring "
                                           "back the moment locked in since closure, which is not implemented"),
        (tl(("activate", [loose], [hinge_at]), ("place_hinge", loose, "extremity", False, True), load=False),
         hinge.format(loose, "Extremity") + "the DOF is already released by the bar's own static end releases (ART); "
                                         "a later clavage would stiffen a model-declared permanent release"),
        (tl(("place_hinge", b[1], "extremity", False, True)),
         hinge.format(b[1], "Extremity") + joint_moment_text(m, tl(), b[1], b[2], n[2])),
        (tl(("modify_section", loose, sec2)),
         section.format(loose) + "the bar is not an active bar of the model at this event (activate it first)"),
        (tl(("modify_section", b[0], 77)),
         section.format(b[0]) + "section 77 does not exist in the model's section pool"),
        (tl(("activate_placed", [b[0], 555])),
         place + "bar 555 is not a bar of the model (the placement ledger needs the bar's geometry; unlike plain "
                 "Activate, ActivatePlaced rejects unknown ids)"),
        (tl(("activate_placed", [], [], "rel", "rigid_lever", 444)), place + "carrier node 444 is not a node of "
                                                                            "the model"),
        (tl(("activate_placed", [], [], "abs", "rigid_lever", hinge_at)),
         place + f"carrier node {hinge_at} is not part of the placed structure at this event (not incident to an "
                 "active bar, not an active support) — there is no deformed state to lever the placement from"),
    ]


def number(x):
    """A number as the messages print it: whole values without a point."""
    return str(int(x)) if x == int(x) else repr(x)


def joint_moment_text(m, tl, bar, other, node, free=None):
    """The refusal of a hinge at `bar`'s extremity (rz) at `node`, where
    `other` starts: the moments read from the run without the hinge."""
    r = m.solve_phasage(LAW, 0.0, tl).results()
    here, there = r.bar_force_at(bar, "Mz", 1.0), -r.bar_force_at(other, "Mz", 0.0)
    text = (f"the accumulated end force at rz is non-zero ({number(here)} at this end about the bar's local z; the "
            f"other active bars at node {node} carry {number(there)} about that axis and the node itself "
            f"{number(here + there)}: a moment applied at the node, such as a tendon's eccentric anchorage or a "
            "nodal moment, or a support's reaction); placing a hinge there must release it (spring-back), which is "
            "not implemented — place hinges on moment-free joints or before loading")
    return text + (f"; the Origin end of bar {other} at this node carries no moment about that axis and takes the "
                   "hinge there (rz=True)" if free else "")


def test_a_hinge_beside_an_eccentric_anchorage_is_refused_where_the_moment_is_the_node_s():
    """A tendon anchored 0.3 m off the axis at the pier puts its couple on
    the node: span 1's end carries it, span 2's origin carries nothing.  A
    hinge on span 1's end is refused saying so and naming span 2's origin,
    which takes it."""
    m, n, b, _, _ = two_spans()

    def cast(*hinge):
        tl = v.Timeline()
        tl.activate(b[:2], [n[0], n[2]])
        tl.charg(udl(b[:2], -1e4))
        tl.prestress(v.Tendon(b[1], 0.0, -0.2, -0.3, 2.0e6))
        tl.activate(b[2:], [n[4]])
        if hinge:
            tl.place_hinge(*hinge, rz=True)
        return tl

    with pytest.raises(ValueError) as e:
        m.solve_phasage(LAW, 0.0, cast(b[1], "extremity"))
    assert str(e.value) == (f"phasage failed: phasage hinge event on bar {b[1]} (Extremity end) rejected: "
                            + joint_moment_text(m, cast(), b[1], b[2], n[2], free=True))
    assert "at this end about the bar's local z; the other active bars at node 3 carry 0 about" in str(e.value)
    m.solve_phasage(LAW, 0.0, cast(b[2], "origin"))


@pytest.mark.parametrize("beyond, across, named", [
    ({}, False, "rz"),
    # Turned a quarter about its axis and bent across the spans' plane: it
    # carries a moment about its own z, none about the spans' z, its own y.
    ({"beta": np.pi / 2}, True, "ry"),
    # Released there by the model: a phase hinge on it is refused.
    ({"rz_or": True}, False, None),
])
def test_the_bar_end_a_hinge_refusal_names_takes_that_hinge(beyond, across, named):
    """Span 1 ends at the pier beside a tendon's eccentric anchorage, span 2
    starts there: the refusal of a hinge on span 1's end names span 2's
    origin only where the hinge it names there, about the same axis, is
    accepted."""
    m = v.Model("spatiale")
    mat = m.add_material(E)
    sec = m.add_section(sx=A, ix=0.01, iy=IZ, iz=IZ)
    n = [m.add_node(L * i, 0.0, 0.0) for i in range(5)]
    b = [m.add_bar(n[i], n[i + 1], sec, mat, **(beyond if i == 2 else {})) for i in range(4)]
    for k in (0, 2, 4):
        m.support(n[k], "dx dy dz rx")

    def cast(hinge_bar, end, **dof):
        tl = v.Timeline()
        tl.activate(b[:2], [n[0], n[2]])
        tl.charg(udl(b[:2], -1e4))
        tl.prestress(v.Tendon(b[1], 0.0, -0.2, -0.3, 2.0e6))
        tl.activate(b[2:], [n[4]])
        if across:
            pl = v.PhaseLoads()
            for bar in b[2:]:
                pl.bar_uniform(bar, wz=-1e4)
            tl.charg(pl)
        tl.place_hinge(hinge_bar, end, **dof)
        return tl

    with pytest.raises(ValueError) as e:
        m.solve_phasage(LAW, 0.0, cast(b[1], "extremity", rz=True))
    text = str(e.value)
    if named is None:
        assert text.endswith("place hinges on moment-free joints or before loading"), text
        with pytest.raises(ValueError, match="already released by the bar's own static end releases"):
            m.solve_phasage(LAW, 0.0, cast(b[2], "origin", rz=True))
        return
    assert text.endswith(f"; the Origin end of bar {b[2]} at this node carries no moment about that axis and takes "
                         f"the hinge there ({named}=True)"), text
    m.solve_phasage(LAW, 0.0, cast(b[2], "origin", **{named: True}))


def test_a_hinge_refusal_gives_the_node_its_own_moment_beside_a_rigid_link():
    """Span 1 reaches the pier through a 0.5 m rigid link and carries an
    axial force: what the node itself takes is the 300 kN m applied to it,
    the link's arm counted."""
    m = v.Model("plane")
    mat = m.add_material(E)
    sec = m.add_section(sx=A, iz=IZ)
    n = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(5)]
    b = [m.add_bar(n[i], n[i + 1], sec, mat, ecc_ex=(0.0, -0.5, 0.0) if i == 1 else None) for i in range(4)]
    for k in (0, 2, 4):
        m.support(n[k], "dx dy" if k == 0 else "dy")
    pl = v.PhaseLoads()
    pl.nodal_force(n[2], mz=3.0e5)
    pl.nodal_force(n[3], fx=1.0e6)
    tl = v.Timeline()
    tl.activate(b, [n[0], n[2], n[4]])
    tl.charg(pl)
    tl.place_hinge(b[1], "extremity", rz=True)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(LAW, 0.0, tl)
    node = float(re.search(r"and the node itself (\S+):", str(e.value)).group(1))
    assert node == pytest.approx(3.0e5, rel=1e-12), str(e.value)


def test_refusal_texts():
    m, cases = refusals()
    for tl, text in cases:
        with pytest.raises(ValueError) as e:
            m.solve_phasage(LAW, 0.0, tl)
        assert str(e.value) == "phasage failed: " + text


@pytest.mark.parametrize("call, exc, text", [
    (lambda t: t.jack(1, "DX", 0.1, "Relatif"), ValueError,
     "unknown jack mode 'Relatif' (expected absolu / relatif / fois)"),
    (lambda t: t.jack(1, "dw", 0.1, "Relatif"), ValueError, "unknown DOF 'dw'"),
    (lambda t: t.jack_reaction_to_zero(1, "Rq"), ValueError, "unknown DOF 'rq'"),
    (lambda t: t.replace_support(1, "dz\tRX  dq"), ValueError, "unknown DOF 'dq'"),
    (lambda t: t.place_hinge(1, "Origin"), ValueError, "unknown bar end 'Origin' (expected 'origin' or 'extremity')"),
    (lambda t: t.place_hinge(1, "Origin", ry=1), TypeError, None),
    (lambda t: t.close_hinge(1, "end"), ValueError, "unknown bar end 'end' (expected 'origin' or 'extremity')"),
    (lambda t: t.activate_placed([1], mode="Rel", rule="lever"), ValueError,
     "unknown placement mode 'Rel' (expected 'rel' or 'abs')"),
    (lambda t: t.activate_placed([1], rule="lever"), ValueError,
     "unknown repercussion rule 'lever' (expected 'rigid_lever' or 'qvd_compat')"),
    (lambda t: t.activate_placed([1], mode="x", carrier="n"), TypeError, None),
    (lambda t: t.modify_section(1, "s"), TypeError, None),
])
def test_builders_refuse_and_append_nothing(call, exc, text):
    t = v.Timeline()
    t.activate([1])
    with pytest.raises(exc) as e:
        call(t)
    if text is not None:
        assert str(e.value) == text
    assert t.event_count() == 1


def test_builder_words():
    m, n, b, _, _ = two_spans("spatiale")
    # dz, RX and dz again, split at a tab, a no-break space and blanks.
    tl = built(n, b)
    tl.replace_support(n[2], " dz\tRX\u00a0 dz ")
    tl.jack(n[2], "DZ", 0.001)
    tl.sauver("s")
    doc = json.loads(m.solve_phasage(LAW, 0.0, tl).snapshot_json("s"))
    assert doc["support_overrides"] == [{"node": n[2], "blocked": [False, False, True, True, False, False]}]
    # A character that Python's str.split takes for white space is a DOF name here.
    with pytest.raises(ValueError, match="unknown DOF 'dz\x1crx'"):
        v.Timeline().replace_support(1, "dz\x1crx")


def test_save_point_with_structural_records_resumes_bit_identically():
    m, n, b, sec, mat = two_spans()
    stiff = m.add_section(sx=A, iz=2 * IZ)
    pre = v.Timeline()
    pre.activate(b[:2], [n[0], n[2]])
    pre.charg(udl(b[:2], -1.0e4))
    pre.replace_support(n[0], "dx dy rz")
    pre.modify_section(b[0], stiff)
    pre.activate_placed(b[2:], [n[4]], mode="abs")
    pre.place_hinge(b[2], "extremity", rz=True)   # mid-span of the new span, not loaded yet
    pre.charg(udl(b[2:], -5.0e3))
    suf = v.Timeline()
    suf.close_hinge(b[2], "extremity")
    suf.charg(udl(b, -2.0e3))
    suf.jack(n[2], "dy", 0.002)
    suf.jack_to_zero(n[0])
    suf.etat("end")
    suf.sauver("end")
    whole = v.Timeline()
    whole.splice(pre)
    whole.sauver("s")
    whole.splice(suf)
    full = m.solve_phasage(LAW, 0.0, whole)
    text = full.snapshot_json("s")
    doc = json.loads(text)
    assert doc["hinges"] and doc["support_overrides"] and doc["placements"] and doc["section_stages"]
    res = m.resume_phasage(LAW, text, suf)
    assert res.snapshot_json("end") == full.snapshot_json("end")
    assert res.placements() == full.placements() and res.section_stages() == full.section_stages()

    # An override on a node the model lacks is refused on resume (a text
    # edited by hand, its digest removed).
    del doc["digest"]
    doc["active_supports"].append(99)
    doc["support_overrides"].append({"node": 99, "blocked": [True] * 6})
    jack = v.Timeline()
    jack.jack(99, "dy", 0.01)
    with pytest.raises(ValueError) as e:
        m.resume_phasage(LAW, json.dumps(doc), jack)
    assert "support_overrides names node 99, which the model does not hold" in str(e.value)
    # So is an open hinge on a bar the model lacks.
    doc = json.loads(text)
    del doc["digest"]
    doc["hinges"].append({"bar": 99, "end": "origin", "ry": False, "rz": True, "closed": False})
    swap = v.Timeline()
    swap.replace_hinge(99, "origin", ry=True, rz=True)
    with pytest.raises(ValueError) as e:
        m.resume_phasage(LAW, json.dumps(doc), swap)
    assert "hinges name bar 99, which the model does not hold" in str(e.value)


def propped_spans(beta, reverse):
    """The two spans with every bar drawn left to right or right to left and
    rolled by `beta`, and a steel prop 3 m long under n1 (pinned at its foot
    n5, drawn up or down); the beams' supports are not yet active."""
    m = v.Model("plane")
    concrete, steel = m.add_material(E=E), m.add_material(E=2.1e11)
    sec = m.add_section(sx=A, iz=IZ, iy=0.3 * IZ, ix=0.01)
    n = [m.add_node(L / 2 * i, 0.0, 0.0) for i in range(5)] + [m.add_node(L / 2, -3.0, 0.0)]
    ends = [(n[i], n[i + 1]) for i in range(4)] + [(n[5], n[1])]
    b = [m.add_bar(*(e[::-1] if reverse else e), sec, steel if i == 4 else concrete, beta=beta)
         for i, e in enumerate(ends)]
    for i, dofs in ((0, "dx dy"), (2, "dy"), (4, "dy"), (5, "dx dy")):
        m.support(n[i], dofs)
    return m, n, b


def spring_back(event, beta, reverse):
    m, n, b = propped_spans(beta, reverse)
    load = udl(b[:4], -20e3)
    load.nodal_force(n[3], fx=1e5, fy=-3e5)
    if event == "stage":
        first, second = v.Stage(), v.Stage()
        first.activate_bars(b)
        first.activate_supports([n[0], n[2], n[4], n[5]])
        for bar in b[:4]:
            first.bar_uniform(bar, wy=-20e3)
        second.deactivate_supports([n[2]])
        r = m.solve_staged_construction([first, second])
    else:
        tl = v.Timeline()
        tl.activate(b, [n[0], n[2], n[4], n[5]])
        tl.charg(load)
        if event == "prop removed":
            tl.deactivate(bars=[b[4]])
        elif event == "pier removed":
            tl.deactivate(supports=[n[2]])
        else:  # a support redefined with the six dofs of a spatial deck, then back
            tl.replace_support(n[0], "dx dy dz rx ry rz")
            tl.charg(load)
            tl.replace_support(n[0], "dx dy")
        tl.etat("end")
        r = m.solve_phasage(LAW, 28.0, tl).results()
    return np.array([[r.node_disp(k, c, 0), r.reaction(k, c, 0)] for k in n for c in ("dx", "dy", "rz")])


@pytest.mark.parametrize("event", ["prop removed", "pier removed", "support redefined", "stage"])
def test_plane_bars_rolled_by_beta_spring_back_as_unrolled_ones(event):
    # A plane bar rolled by beta = pi (y kept up on a bar drawn right to left)
    # or by 1e-12 carries rounding on the components the model does not
    # have: the reactions and end forces handed back when a prop or a
    # support goes are the model's own, on its own components.
    want = spring_back(event, 0.0, False)
    for beta in (math.pi, 1e-12):
        for reverse in (False, True):
            got = spring_back(event, beta, reverse)
            np.testing.assert_allclose(got, want, rtol=0, atol=1e-12 * np.abs(want).max())


DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")


def state_rows(res, nodes, case, dofs=DOFS):
    return np.array([[res.node_disp(x, c, case) for c in dofs] + [res.reaction(x, c, case) for c in dofs]
                     for x in nodes])


def propped_girder(alpha):
    """Four 10 m spans (two bars each) with a temporary prop under mid-span of
    the second, given `alpha` as its rot_alpha."""
    m, n, b, _, _ = members.beam(4 * L, 8, dict(E=E), dict(sx=A, iz=IZ), (0, 2, 4, 6, 8), "plane")
    prop = n[3]
    m.support(prop, "dy", rot_alpha=alpha)
    tl = v.Timeline()
    tl.activate(b, [n[0], n[2], n[4], n[6], n[8], prop])
    tl.charg(udl(b, -2.0e4))
    tl.etat("cast")
    for name, *args in (("jack", "dy", 0.01), ("jack", "dy", -0.002, "absolu"), ("jack_reaction_to_zero", "dy"),
                        ("jack_to_zero",), ("replace_support", "")):
        getattr(tl, name)(prop, *args)
        tl.etat(name)
    p = m.solve_phasage(LAW, 0.0, tl)
    return [state_rows(p.results(), n, k, ("dx", "dy", "rz")) for k in range(6)], p.regime_stamps()


def test_a_prop_given_rot_alpha_zero_is_jacked_and_struck_like_an_unturned_one():
    """rot_alpha = 0.0 leaves the prop's axes the global ones: every jack and
    the striking give the unturned prop's numbers, bit for bit."""
    plain, stamps = propped_girder(None)
    turned, turned_stamps = propped_girder(0.0)
    assert turned_stamps == stamps
    for a, b in zip(plain, turned):
        np.testing.assert_array_equal(a, b)
    assert abs(plain[2][3][1] + 0.002) < 1e-15          # the absolute jack reached its target
    assert plain[5][3][4] == 0.0                          # struck: no reaction left at the prop


def turned_deck(alpha, middle="dx dy dz"):
    """A spatial two-span deck along X, its middle bearing turned by `alpha`
    about the vertical, loaded vertically and sideways."""
    m = v.Model("spatiale")
    mat, sec = m.add_material(E=E, nu=0.2), m.add_section(sx=A, iz=IZ, iy=IZ, ix=0.01)
    n = [m.add_node(L * i, 0.0, 0.0) for i in range(5)]
    b = [m.add_bar(n[i], n[i + 1], sec, mat) for i in range(4)]
    m.support(n[0], "dx dy dz rx")
    m.support(n[4], "dy dz")
    m.support(n[2], middle, rot_alpha=alpha)
    return m, n, b


def deck_load(b):
    pl = v.PhaseLoads()
    for bar in b:
        pl.bar_uniform(bar, wy=2.0e3, wz=-1.0e4)
    return pl


def staged_deck(alpha, events, save=False):
    m, n, b = turned_deck(alpha)
    tl = v.Timeline()
    tl.activate(b, [n[0], n[2], n[4]])
    tl.charg(deck_load(b))
    tl.etat("loaded")
    for i, (name, *args) in enumerate(events):
        getattr(tl, name)(n[2], *args)
        tl.etat(f"event {i}")
    if save:
        tl.sauver("after")
    p = m.solve_phasage(LAW, 0.0, tl)
    return m, n, b, p, [state_rows(p.results(), n, k) for k in range(len(events) + 1)]


def static_deck(alpha, middle, settlement=None):
    """The same deck and loads solved at once on the bearing `middle`."""
    m, n, b = turned_deck(alpha, middle)
    lc = m.load_case()
    for bar in b:
        lc.bar_uniform(bar, wy=2.0e3, wz=-1.0e4)
    if settlement:
        lc.support_disp(n[2], **settlement)
    return state_rows(m.solve(), n, 0)


def test_a_bearing_turned_about_the_vertical_is_jacked_and_replaced_like_an_unturned_one():
    events = [("jack", "dz", 0.01), ("jack_reaction_to_zero", "dz"), ("jack_to_zero",), ("replace_support", "dz")]
    *_, plain = staged_deck(None, events)
    *_, turned = staged_deck(0.6, events)
    for a, b in zip(plain, turned):
        np.testing.assert_allclose(b, a, rtol=0, atol=1e-13 * np.abs(a).max())
    assert abs(turned[2][2][8]) <= 1e-9 * abs(turned[1][2][8] - turned[0][2][8])  # reaction jacked to zero


@pytest.mark.parametrize("event, middle, settlement", [
    (("replace_support", "dy dz"), "dy dz", None),               # released along its own x
    (("jack", "dx", 0.002), "dx dy dz", {"dx": 0.002}),           # jacked along its own x
])
def test_a_turned_bearing_is_jacked_and_released_along_its_own_axes(event, middle, settlement):
    """The staged state equals the deck solved at once on the bearing left
    after the event, or with the jack as a settlement of the turned bearing."""
    *_, staged = staged_deck(0.6, [event])
    want = static_deck(0.6, middle, settlement)
    np.testing.assert_allclose(staged[1], want, rtol=0, atol=1e-12 * np.abs(want).max())


def test_a_save_point_keeps_a_turned_bearing_s_replacement():
    m, n, b, p, _ = staged_deck(0.6, [("replace_support", "dy dz")], save=True)
    go_on = v.Timeline()
    go_on.jack(n[2], "dz", 0.005)
    go_on.etat("jacked")
    resumed = m.resume_phasage(LAW, p.snapshot_json("after"), go_on).results()
    *_, whole = staged_deck(0.6, [("replace_support", "dy dz"), ("jack", "dz", 0.005)])
    np.testing.assert_array_equal(state_rows(resumed, n, 2), whole[2])  # after the two saved states


@pytest.mark.parametrize("alpha", [None, 0.5, 0.6, 2.2])
def test_jacks_on_a_turned_support_see_no_rounding_of_its_turn(alpha):
    """A support turned in plane, jacked along its own y: its own x, never
    moved, reads exactly zero (a jack to zero there or a jack back to where
    the support already is solves and stamps nothing, scaling it is refused),
    and jack_to_zero leaves the node exactly where it started, as unturned."""
    m, n, b, _, _ = members.beam(2 * L, 4, dict(E=E), dict(sx=A, iz=IZ), (0, 4), "plane")
    m.support(n[2], "dx dy", rot_alpha=alpha)
    tl = built(n, b)
    tl.charg(udl(b, -1.0e4))
    tl.jack(n[2], "dy", 0.01)
    tl.jack(n[2], "dx", 0.0, "absolu")
    tl.jack(n[2], "dy", 0.01, "absolu")
    tl.jack_to_zero(n[2])
    tl.etat("back")
    p = m.solve_phasage(LAW, 0.0, tl)
    assert [s for s, _ in p.regime_stamps()] == ["charg", "jack", "jack"]
    assert [p.results().node_disp(n[2], d) for d in ("dx", "dy")] == [0.0, 0.0]
    scaled = built(n, b)
    scaled.charg(udl(b, -1.0e4))
    scaled.jack(n[2], "dy", 0.01)
    scaled.jack(n[2], "dx", 2.0, "fois")
    with pytest.raises(ValueError, match="the current accumulated displacement is exactly zero"):
        m.solve_phasage(LAW, 0.0, scaled)
