"""A bar's mass follows its end releases as its stiffness does: a released
end rotation is the bar's own (its static shape), not the node's, so the
rotary and bending mass of that end does not ride the node.  Checked against
the closed form of a simply supported span with rotary inertia, drawn pinned
and drawn with released ends held by the supports, on a Gerber hinge, and
against an own condensation of the consistent mass in numpy."""
import math

import numpy as np
import pytest
import scipy.linalg

import vantelorix as v
import oracle_frame as of
import oracle_modal as om

E, NU, RHO = 3.5e10, 0.2, 2500.0
A, IZ = 6.0, 4.0          # a concrete box girder
SPAN = 30.0


def rayleigh_beam(n):
    """The n-th angular frequency of a simply supported span with rotary inertia."""
    k = n * math.pi / SPAN
    return math.sqrt(E * IZ * k ** 4 / (RHO * A + RHO * IZ * k * k))


def plane_spans(n_bars, spans=1, drawing="pinned", hinge=False):
    """`spans` equal spans in a plane, `n_bars` bars each.  "pinned": the
    supports leave the end rotations free; "released": the outer bars release
    their end rotation and the outer supports hold rz.  With `hinge`, the bar
    reaching the first pier releases its end there (a Gerber hinge)."""
    m = v.Model("plane")
    mat = m.add_material(E, nu=NU, rho=RHO)
    sec = m.add_section(sx=A, ix=1.0, iy=IZ, iz=IZ)
    total = n_bars * spans
    nodes = [m.add_node(SPAN * i / n_bars, 0.0, 0.0) for i in range(total + 1)]
    released = drawing == "released"
    for i in range(total):
        kw = {}
        if released and i == 0:
            kw["rz_or"] = True
        if released and i == total - 1:
            kw["rz_ex"] = True
        if hinge and i == n_bars - 1:
            kw["rz_ex"] = True
        m.add_bar(nodes[i], nodes[i + 1], sec, mat, **kw)
    hold = " rz" if released else ""
    m.support(nodes[0], "dx dy" + hold)
    for s in range(1, spans):
        m.support(nodes[s * n_bars], "dy")
    m.support(nodes[-1], "dy" + hold)
    return m


@pytest.mark.parametrize("n_bars", [2, 4, 6, 12])
def test_a_span_drawn_with_released_ends_converges_like_the_pinned_drawing(n_bars):
    w_pin = plane_spans(n_bars, drawing="pinned").modal_frequencies()
    w_rel = plane_spans(n_bars, drawing="released").modal_frequencies()
    err_pin = w_pin[0] / rayleigh_beam(1) - 1.0
    err_rel = w_rel[0] / rayleigh_beam(1) - 1.0
    # The consistent mass approaches from above; a released drawing is the
    # pinned one with its end rotations condensed, as stiff or stiffer.
    assert 0.0 <= err_pin <= err_rel
    # Released ends used to add up to +15 % at 2 bars and +0.69 % at 6 (the
    # pinned drawing: +0.51 % and +0.021 %); the second mode +2.4 % at 6.
    assert err_rel <= {2: 1e-2, 4: 7e-4, 6: 2.5e-4, 12: 5e-5}[n_bars]
    if n_bars >= 6:
        assert err_rel <= 1.1 * err_pin
        err2_pin = w_pin[1] / rayleigh_beam(2) - 1.0
        err2_rel = w_rel[1] / rayleigh_beam(2) - 1.0
        assert 0.0 <= err2_pin <= err2_rel <= 1.1 * err2_pin


def test_a_gerber_hinge_gives_its_two_equal_spans_equal_frequencies():
    n = 6
    w = plane_spans(n, spans=2, hinge=True).modal_frequencies()
    # The span beyond the hinge turns the pier node alone: it is the single
    # span drawn pinned; the span released there is its released twin.
    alone_pin = plane_spans(n).modal_frequencies()[0]
    assert min(abs(w[0] / alone_pin - 1.0), abs(w[1] / alone_pin - 1.0)) <= 1e-9
    for wi in w[:2]:
        assert 0.0 <= wi / rayleigh_beam(1) - 1.0 <= 3e-4
    # Before, 33.295 and 33.757 rad/s against 33.401 for each span alone.
    assert w[1] / w[0] - 1.0 <= 1e-5


def own_condensed_mass(fr):
    """The free-DOF K and M of an oracle frame, each bar's consistent mass
    condensed with the static shape of its released ends."""
    ids = list(fr.nodes)
    pos = {n: i for i, n in enumerate(ids)}
    n = len(ids)
    k = np.zeros((6 * n, 6 * n))
    mm = np.zeros((6 * n, 6 * n))
    for b in fr.bars:
        bk = of.Bar(fr, b)
        s = fr.sections[b["section"]]
        me = om.bar_mass_local(bk.rho, s["A"], s["Iy"], s["Iz"], s.get("Ipol"), bk.length)
        t = np.eye(12)
        if bk.rel:
            kf = bk.k_full
            t = np.zeros((12, 12))
            t[bk.keep, bk.keep] = 1.0
            t[np.ix_(bk.rel, bk.keep)] = -np.linalg.solve(kf[np.ix_(bk.rel, bk.rel)], kf[np.ix_(bk.rel, bk.keep)])
        mc = t.T @ me @ t
        tr = bk.T_R @ bk.T_e
        d = list(range(6 * pos[b["n1"]], 6 * pos[b["n1"]] + 6)) + list(range(6 * pos[b["n2"]], 6 * pos[b["n2"]] + 6))
        k[np.ix_(d, d)] += bk.k_global
        mm[np.ix_(d, d)] += tr.T @ mc @ tr
    fixed = np.zeros(6 * n, bool)
    for node, comps in fr.blocked.items():
        for c in comps:
            fixed[6 * pos[node] + c] = True
    free = ~fixed
    return k[np.ix_(free, free)], mm[np.ix_(free, free)]


@pytest.mark.parametrize("offsets", [False, True], ids=["on axis", "on offsets"])
def test_a_spatial_frame_with_hinged_bars_matches_an_own_condensed_mass(offsets):
    """A spatial portal of steel members whose beam is hinged at both columns
    (about both axes at one end, about one at the other), a tie hinged at one
    end, with rigid offsets at the beam's ends or not."""
    m = v.Model()
    fr = of.Frame()
    mat = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    fr.materials[mat] = (2.1e11, 0.3, 7850.0)
    col = dict(A=0.02, J=1e-5, Iy=2.5e-4, Iz=8e-5, Ipol=None)
    beam = dict(A=0.015, J=5e-6, Iy=3e-4, Iz=5e-5, Ipol=None)
    secs = {}
    for name, s in (("col", col), ("beam", beam)):
        sid = m.add_section(sx=s["A"], ix=s["J"], iy=s["Iy"], iz=s["Iz"])
        fr.sections[sid] = s
        secs[name] = sid
    pts = [(0.0, 0.0, 0.0), (9.0, 0.0, 0.0), (0.0, 0.0, 6.0), (9.0, 0.0, 6.0), (9.0, 5.0, 6.0)]
    ids = []
    for p in pts:
        nid = m.add_node(*p)
        fr.nodes[nid] = p
        ids.append(nid)

    def bar(a, b, s, releases=(), **ecc):
        bid = m.add_bar(ids[a], ids[b], secs[s], mat, **{r: True for r in releases}, **ecc)
        fr.bars.append(dict(id=bid, n1=ids[a], n2=ids[b], section=secs[s], material=mat,
                            releases=releases, **ecc))

    ecc = dict(ecc_or=[0.15, 0.0, 0.0], ecc_ex=[-0.15, 0.0, 0.0]) if offsets else {}
    bar(0, 2, "col")
    bar(1, 3, "col")
    bar(2, 3, "beam", ("ry_or", "rz_or", "ry_ex"), **ecc)
    bar(3, 4, "beam", ("rz_or",))
    for k in (0, 1):
        m.support(ids[k], "dx dy dz rx ry rz")
        fr.blocked[ids[k]] = set(range(6))
    m.support(ids[4], "dz")
    fr.blocked[ids[4]] = {2}
    kk, mm = own_condensed_mass(fr)
    lam = scipy.linalg.eigh(kk, mm, eigvals_only=True)
    got = np.array(m.modal_frequencies()) ** 2
    assert np.allclose(got, lam, rtol=1e-9, atol=1e-9 * lam.max())


# --- The same released span in other units, turned in space ----------------
UNITS = {"N m": (1.0, 1.0), "kN m": (1.0, 1e-3), "N mm": (1e3, 1.0)}   # (per metre, per newton)


def released_span(units, turned, n_bars=6):
    """The span of `plane_spans` drawn with released ends in `units`; turned,
    a spatial bar chain along (2, -1, 2)/3 released about both bending axes,
    its ends held in place and in every rotation."""
    lf, ff = UNITS[units]
    m = v.Model("spatiale" if turned else "plane")
    mat = m.add_material(E * ff / lf ** 2, nu=NU, rho=RHO * ff / lf ** 4)
    sec = m.add_section(sx=A * lf ** 2, ix=1.0 * lf ** 4, iy=IZ * lf ** 4, iz=IZ * lf ** 4)
    axis = np.array([2.0, -1.0, 2.0]) / 3.0 if turned else np.array([1.0, 0.0, 0.0])
    nodes = [m.add_node(*(lf * SPAN * i / n_bars * axis)) for i in range(n_bars + 1)]
    ends = ("ry", "rz") if turned else ("rz",)
    for i in range(n_bars):
        kw = {}
        if i == 0:
            kw.update({r + "_or": True for r in ends})
        if i == n_bars - 1:
            kw.update({r + "_ex": True for r in ends})
        m.add_bar(nodes[i], nodes[i + 1], sec, mat, **kw)
    m.support(nodes[0], "dx dy dz rx ry rz" if turned else "dx dy rz")
    m.support(nodes[-1], "dx dy dz rx ry rz" if turned else "dy rz")
    return m


@pytest.mark.parametrize("units", list(UNITS))
@pytest.mark.parametrize("turned", [False, True], ids=["plane", "turned in space"])
def test_a_released_span_vibrates_alike_in_any_units_and_orientation(units, turned):
    w = released_span(units, turned).modal_frequencies()
    reference = plane_spans(6, drawing="released").modal_frequencies()[0]
    # The section is round in bending: the turned span sways alike about its
    # two axes, each the plane span.
    for wi in w[:2 if turned else 1]:
        assert wi == pytest.approx(reference, rel=1e-9)
        assert 0.0 <= wi / rayleigh_beam(1) - 1.0 <= 2.5e-4


def turned_hinged_girder(n_bars):
    """A concrete girder along (2, -1, 2)/3 hinged about both bending axes
    where it meets the pier head (the pier head holding its own rotations),
    pinned at the far end, its mid bar on rigid offsets."""
    m, ids = v.Model(), []
    mat = m.add_material(E, nu=NU, rho=RHO)
    sec = m.add_section(sx=A, ix=5.0, iy=IZ, iz=9.0)
    axis = np.array([2.0, -1.0, 2.0]) / 3.0
    for i in range(n_bars + 1):
        ids.append(m.add_node(*(SPAN * i / n_bars * axis)))
    for i in range(n_bars):
        kw = {"ry_or": True, "rz_or": True} if i == 0 else {}
        if i == n_bars // 2:
            kw.update(ecc_or=list(0.3 * axis), ecc_ex=list(-0.2 * axis))
        m.add_bar(ids[i], ids[i + 1], sec, mat, **kw)
    m.support(ids[0], "dx dy dz rx ry rz")
    m.support(ids[-1], "dx dy dz rx")
    return m, ids


@pytest.mark.parametrize("d", [0, 1, 2], ids=["x", "y", "z"])
def test_a_held_ground_acceleration_on_a_turned_hinged_girder_stays_on_its_static_deflection(d):
    from test_time_history import _static_free, G
    m, ids = turned_hinged_girder(4)
    m.load_case("ground").self_weight(**{"gx": 0.0, "gy": 0.0, "gz": 0.0, "g" + "xyz"[d]: -G})
    u0 = _static_free(m, ids, m.solve(), d)
    u, _, _, _ = m.time_history(0.005, m.seismic_force(d, [G] * 6), u0=u0)
    scale = max(abs(x) for x in u0)
    assert scale > 0.0
    for step in u:
        assert np.allclose(step, u0, rtol=0, atol=1e-9 * scale)


def test_modal_superposition_of_a_gerber_deck_equals_its_direct_history():
    """Two spans with a Gerber hinge, in kN and m, shaken horizontally and
    vertically: every mode superposed with its Rayleigh ratio equals the
    direct integration with the same damping."""
    lf, ff = UNITS["kN m"]
    m = v.Model("plane")
    mat = m.add_material(E * ff, nu=NU, rho=RHO * ff)
    sec = m.add_section(sx=A, ix=1.0, iy=IZ, iz=IZ)
    n = 6
    nodes = [m.add_node(SPAN * i / n, 0.0, 0.0) for i in range(2 * n + 1)]
    for i in range(2 * n):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat, **({"rz_ex": True} if i == n - 2 else {}))
    m.support(nodes[0], "dx dy")
    m.support(nodes[n], "dy")
    m.support(nodes[-1], "dy")
    dt, steps, alpha, beta = 0.002, 300, 0.3, 2e-4
    pulse = [math.sin(math.pi * k * dt / 0.12) if k * dt < 0.12 else 0.0 for k in range(steps)]
    force = np.array(m.seismic_force(1, [3.0 * p for p in pulse])) + np.array(m.seismic_force(0, [2.0 * p for p in pulse]))
    direct = np.array(m.free_to_full(m.time_history(dt, force.tolist(), rayleigh=(alpha, beta))[0]))
    modes = m.modal_analysis()
    xis = [alpha / (2 * w) + beta * w / 2 for w in modes.omegas()]
    modal = np.array(modes.time_history_modal(dt, m.free_to_full(force.tolist()), xis)[0])
    assert np.abs(direct).max() > 0.0
    assert np.abs(modal - direct).max() <= 1e-6 * np.abs(direct).max()


@pytest.mark.parametrize("drawing, hinge", [("pinned", False), ("pinned", True), ("released", True)],
                         ids=["continuous", "gerber hinge", "released ends and hinge"])
def test_releases_keep_the_whole_mass_and_its_rotary_inertia(drawing, hinge):
    # A rigid motion strains nothing, so a released end follows it exactly:
    # the whole mass of two 30 m spans and its inertia about the origin's
    # z axis, rho A L^3 / 3 + rho Iz L, are those of the bars.
    m = plane_spans(6, spans=2, hinge=hinge, drawing=drawing)
    r = m.modal_analysis()
    length = 2 * SPAN
    assert r.total_mass_with_supports(1) == pytest.approx(RHO * A * length, rel=1e-12)
    assert r.total_mass_with_supports(5) == pytest.approx(RHO * A * length ** 3 / 3 + RHO * IZ * length, rel=1e-12)
