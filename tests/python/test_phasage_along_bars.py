"""Values inside the bars of construction-phasing states: span loads and
concentrated loads summed over the increments are read anywhere along a bar
(closed forms of the simply supported beam, the static solve as oracle, shear
deformation included); a bar whose increments were solved on different
sections, or a state restored from a text that does not keep what acts along
a bar, is read at its ends and refused inside."""
import json

import numpy as np
import pytest

import vantelorix as v
import members

E, IZ, A = 2.1e11, 2.0e-5, 0.01
L = 8.0
Q = -1.2e4
LAW = v.Concrete("ec2", 30.0, material=999)  # scoped away from the beams' material


def simple_beam(n_bars=1, iz=IZ):
    """A simply supported span of length L along X (plane), n equal bars."""
    return members.beam(L, n_bars, dict(E=E), dict(sx=A, iz=iz), option="plane")


def udl(bars, w):
    pl = v.PhaseLoads()
    for b in bars:
        pl.bar_uniform(b, wy=w)
    return pl


def test_simply_supported_beam_in_one_and_in_two_stages():
    m, nodes, bars, _, _ = simple_beam()
    one = v.Timeline()
    one.activate(bars, [nodes[0], nodes[1]])
    one.charg(udl(bars, Q))
    two = v.Timeline()
    two.activate(bars, [nodes[0], nodes[1]])
    two.charg(udl(bars, 0.25 * Q))
    two.etat("quarter")
    two.charg(udl(bars, 0.75 * Q))
    m_mid, w_mid = -Q * L * L / 8.0, 5.0 * Q * L**4 / (384.0 * E * IZ)
    for tl, fractions in ((one, [1.0]), (two, [0.25, 1.0])):
        p = m.solve_phasage(LAW, 0.0, tl)
        r, led = p.results(), p.ledgers()
        for case, f in enumerate(fractions):
            assert abs(r.bar_force_at(bars[0], "Mz", 0.5, case)) == pytest.approx(f * m_mid, rel=1e-12)
            assert r.bar_disp_at(bars[0], "dy", 0.5, case) == pytest.approx(f * w_mid, rel=1e-9)
            assert r.bar_force_at(bars[0], "Ty", 0.5, case) == pytest.approx(0.0, abs=1e-9 * abs(Q * L))
        # The dead-load ledger holds the whole state.
        assert abs(led.bar_force_at(bars[0], "Mz", 0.5, 0)) == pytest.approx(m_mid, rel=1e-12)
        assert led.bar_disp_at(bars[0], "dy", 0.5, 0) == pytest.approx(w_mid, rel=1e-9)


def test_states_equal_the_static_solve_along_the_bars():
    """Two spans, shear-flexible section, uniform and concentrated loads and
    self weight split over three increments: every value along every bar
    equals the one-shot static solve."""
    m = v.Model("plane")
    mat = m.add_material(E, rho=2500.0)
    sec = m.add_section(sx=A, sy=0.004, iz=IZ)
    nodes = [m.add_node(4.0 * i, 0.0, 0.0) for i in range(5)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(4)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[2], "dy")
    m.support(nodes[4], "dy")
    lc = m.load_case()
    lc.self_weight(gy=-9.81)
    first, second = v.PhaseLoads(), v.PhaseLoads()
    first.self_weight(gy=-9.81)
    for b, w in zip(bars, (-1e4, -2e4, 0.0, -5e3)):
        lc.bar_uniform(b, wy=w)
        second.bar_uniform(b, wy=w)
    lc.bar_concentrated(bars[2], 0.3, fy=-4e4)
    third = v.PhaseLoads()
    third.bar_concentrated(bars[2], 0.3, fy=-4e4)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[2], nodes[4]])
    for pl in (first, second, third):
        tl.charg(pl)
    ref = m.solve()
    p = m.solve_phasage(LAW, 0.0, tl)
    for got in (p.results(), p.ledgers()):
        for b in bars:
            for xi in (0.0, 0.1, 0.3, 0.5, 0.77, 1.0):
                for comp in ("N", "Ty", "Mz"):
                    want = ref.bar_force_at(b, comp, xi, 0)
                    assert got.bar_force_at(b, comp, xi, 0) == pytest.approx(want, rel=1e-9, abs=1e-6), (b, xi, comp)
                for dof in ("dx", "dy", "rz"):
                    want = ref.bar_disp_at(b, dof, xi, 0)
                    assert got.bar_disp_at(b, dof, xi, 0) == pytest.approx(want, rel=1e-9, abs=1e-15), (b, xi, dof)


INSIDE = ("values inside bar {} are not known in this state (xi = 0.5): the state holds increments its span "
          "recovery cannot sum (loaded increments solved on different sections of the bar, or a second-order or "
          "co-rotational increment), or it was restored from a saved file that does not keep what acts along the "
          "bar; read the bar at its ends (xi = 0 or 1)")


def along(r, bar, case=0, xis=(0.0, 0.25, 0.5, 0.8, 1.0)):
    return np.array([[r.bar_force_at(bar, c, xi, case) for c in ("Ty", "Mz")] +
                     [r.bar_disp_at(bar, d, xi, case) for d in ("dy", "rz")] for xi in xis])


def refused_inside(r, bar, case):
    with pytest.raises(ValueError) as e:
        r.bar_force_at(bar, "Mz", 0.5, case)
    assert str(e.value) == INSIDE.format(bar)
    with pytest.raises(ValueError, match="not known in this state"):
        r.bar_disp_at(bar, "dy", 0.3, case)


def test_a_section_change_between_loaded_increments_reads_the_bar_at_its_ends():
    m, nodes, bars, sec, mat = simple_beam(2)
    stiff = m.add_section(sx=A, iz=3 * IZ)
    nodal = v.PhaseLoads()
    nodal.nodal_force(nodes[1], fy=-3e4)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[2]])
    tl.charg(udl(bars, Q))
    tl.modify_section(bars[0], stiff)
    tl.modify_section(bars[1], stiff)
    tl.etat("swapped")
    tl.charg(nodal)
    tl.etat("nodal")
    tl.charg(udl(bars[1:], Q))
    r = m.solve_phasage(LAW, 0.0, tl).results()

    # Oracles: each increment solved alone on the sections it was solved on.
    def solved(iz, loads):
        mm, nn, bb, _, _ = simple_beam(2, iz)
        lc = mm.load_case()
        loads(lc, nn, bb)
        return mm.solve()
    first = solved(IZ, lambda lc, nn, bb: [lc.bar_uniform(b, wy=Q) for b in bb])
    second = solved(3 * IZ, lambda lc, nn, bb: lc.nodal_force(nn[1], fy=-3e4))
    third = solved(3 * IZ, lambda lc, nn, bb: lc.bar_uniform(bb[1], wy=Q))
    tol = dict(rtol=1e-9, atol=1e-12)
    for b in bars:
        np.testing.assert_allclose(along(r, b, 0), along(first, b), **tol)
        # A load at the nodes bends the bar as the cubic of its ends, whatever
        # the section: the sum stays exact inside.
        np.testing.assert_allclose(along(r, b, 1), along(first, b) + along(second, b), **tol)
    np.testing.assert_allclose(along(r, bars[0], 2),
                               along(first, bars[0]) + along(second, bars[0]) + along(third, bars[0]), **tol)
    # The second span load met the first one on another section: ends only.
    refused_inside(r, bars[1], 2)
    ends = (0.0, 1.0)
    np.testing.assert_allclose(along(r, bars[1], 2, ends),
                               along(first, bars[1], 0, ends) + along(second, bars[1], 0, ends) +
                               along(third, bars[1], 0, ends), **tol)


def test_save_points_keep_what_acts_along_the_bars():
    m, nodes, bars, _, _ = simple_beam(2)
    pl = udl(bars[:1], Q)
    pl.bar_concentrated(bars[1], 0.4, fy=-2e4)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[2]])
    tl.charg(pl)
    tl.etat("loaded")
    tl.sauver("s")
    p = m.solve_phasage(LAW, 0.0, tl)
    text = p.snapshot_json("s")
    resumed = m.resume_phasage(LAW, text, v.Timeline())
    for got, live in ((resumed.results(), p.results()), (resumed.ledgers(), p.ledgers())):
        for b in bars:
            for case in (0, 1):
                np.testing.assert_array_equal(along(got, b, case), along(live, b, case))
    # A text written before the bars' span data was kept (and before texts
    # carried a digest): every bar at its ends.
    doc = json.loads(text)
    del doc["digest"]
    for c in [doc["acc"], doc["ledger_g"], doc["ledger_po"], doc["ledger_dp"]] + [e["state"] for e in doc["etats"]]:
        del c["ends_only"], c["span_actions"]
    old = m.resume_phasage(LAW, json.dumps(doc), v.Timeline())
    ends = dict(rtol=1e-14, atol=1e-12)
    for got, live in ((old.results(), p.results()), (old.ledgers(), p.ledgers())):
        for b in bars:
            refused_inside(got, b, 0)
            np.testing.assert_allclose(along(got, b, 0, (0.0, 1.0)), along(live, b, 0, (0.0, 1.0)), **ends)


def test_haunched_self_weight_in_a_state_and_its_save_point():
    """The weight of a haunched bar follows its area law along the bar in a phasing state as in the static
    solve, and a save point keeps it."""
    from test_statics_edges import E_CONCRETE, G, RHO_CONCRETE, SPAN, haunch_stations
    m = v.Model("plane")
    mat = m.add_material(E=E_CONCRETE, nu=0.2, rho=RHO_CONCRETE)
    sec = m.add_section_var_para(*haunch_stations(10.0))
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(SPAN, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy")
    m.support(b, "dy")
    tl = v.Timeline()
    tl.activate([bar], [a, b])
    pl = v.PhaseLoads()
    pl.self_weight(gy=-G)
    tl.charg(pl)
    tl.sauver("s")
    p = m.solve_phasage(LAW, 0.0, tl)
    resumed = m.resume_phasage(LAW, p.snapshot_json("s"), v.Timeline())
    np.testing.assert_array_equal(along(resumed.results(), bar), along(p.results(), bar))
    m.load_case().self_weight(gy=-G)
    np.testing.assert_allclose(along(p.results(), bar), along(m.solve(), bar), rtol=1e-12, atol=1e-12)


def test_span_loads_on_a_cable_stayed_state_equal_the_cable_statics():
    from test_phasage_cables import TIP_LOAD, erected, stayed_cantilever
    m, d, bars, top, cable = stayed_cantilever()
    tl = erected(m, d, bars, top, cable)
    deck = v.PhaseLoads()
    for b in bars:
        deck.bar_uniform(b, wz=-2.0e4)
    tl.charg(deck)                                # solved coupled with the active stay
    p, _ = m.solve_phasage_cables(v.Concrete("ec2", 30.0), 0.0, tl)
    got = p.results()
    ref_model, rd, rbars, _, _ = stayed_cantilever()
    lc = ref_model.load_case()
    lc.nodal_force(rd[2], fz=TIP_LOAD)
    for b in rbars:
        lc.bar_uniform(b, wz=-2.0e4)
    ref = ref_model.solve_cable_static().results()
    for b, rb in zip(bars, rbars):
        for xi in (0.25, 0.5, 0.8):
            for comp in ("Tz", "My"):
                assert got.bar_force_at(b, comp, xi) == pytest.approx(ref.bar_force_at(rb, comp, xi), rel=1e-8)
            assert got.bar_disp_at(b, "dz", xi) == pytest.approx(ref.bar_disp_at(rb, "dz", xi), rel=1e-8)


# A 10 m bar pinned and rollered at its nodes, its flexible part on rigid arms: 2 m and 1 m along the bar, or
# 0.5 m across it at the origin.
OFFSETS = {"axial": ((2.0, 0.0, 0.0), (-1.0, 0.0, 0.0)), "transverse": ((0.0, 0.5, 0.0), None)}
RHO, ALPHA = 7850.0, 1.2e-5
SPAN_LOADS = {
    "uniform": lambda t, b: t.bar_uniform(b, wy=-1.0e4),
    "point": lambda t, b: t.bar_concentrated(b, 0.5, fy=-1.0e5),
    "partial linear": lambda t, b: t.bar_linear(b, wy1=-1.0e4, wy2=-3.0e4, x1=0.2, x2=0.7),
    "self weight": lambda t, b: t.self_weight(gy=-9.81),
    "thermal": lambda t, b: t.thermal(b, gy=20.0),
}
ALONG_OFFSET = (0.1, 0.3, 0.5, 0.75)


def offset_bar(offset):
    m = v.Model("plane")
    mat = m.add_material(E=E, rho=RHO, alpha_temp=ALPHA)
    sec = m.add_section(sx=A, iz=IZ)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(10.0, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat, ecc_or=OFFSETS[offset][0], ecc_ex=OFFSETS[offset][1])
    m.support(a, "dx dy")
    m.support(b, "dy")
    return m, (a, b), bar


def offset_values(r, bar, case=0):
    return np.array([[r.bar_force_at(bar, "Mz", xi, case), r.bar_force_at(bar, "Ty", xi, case),
                      r.bar_disp_at(bar, "dy", xi, case)] for xi in ALONG_OFFSET])


def axial_offset_closed_form(load):
    """The 10 m span pinned at x = 0 and rollered at x = 10, flexible over [2, 9] (straight rigid arms
    outside): Mz, Ty and dy at the flexible part's abscissae, by statics and the Green's function of
    y'' = M / EI + thermal curvature."""
    from scipy.integrate import quad
    S, p, q = 10.0, 2.0, 9.0
    g = RHO * A * 9.81
    dist = {"uniform": [(p, q, lambda x: 1.0e4)], "self weight": [(p, q, lambda x: g)],
            "partial linear": [(3.4, 6.9, lambda x: 1.0e4 + 2.0e4 * (x - 3.4) / 3.5)]}.get(load, [])
    points = [(5.5, 1.0e5)] if load == "point" else []
    total = sum(quad(w, lo, hi)[0] for lo, hi, w in dist) + sum(f for _, f in points)
    moment = sum(quad(lambda x, w=w: w(x) * x, lo, hi)[0] for lo, hi, w in dist) + sum(f * x for x, f in points)
    ra = total - moment / S                                    # downward loads: upward reactions

    def shear(x):                                               # upward force left of the cut
        return ra - sum(quad(w, lo, min(hi, x))[0] for lo, hi, w in dist if x > lo) - \
            sum(f for xf, f in points if xf < x)

    def bending(x):                                             # sagging positive
        return ra * x - sum(quad(lambda s, w=w: w(s) * (x - s), lo, min(hi, x))[0] for lo, hi, w in dist if x > lo) \
            - sum(f * (x - xf) for xf, f in points if xf < x)

    def curvature(s):
        if not p <= s <= q:
            return 0.0
        return bending(s) / (E * IZ) - (ALPHA * 20.0 if load == "thermal" else 0.0)

    def deflection(x):
        kinks = [k for k in (3.4, 5.5, 6.9) if p < k < q]
        left = quad(lambda s: s * curvature(s), p, max(p, x), points=[k for k in kinks if k < x] or None,
                    epsabs=0, epsrel=1e-13)[0]
        right = quad(lambda s: (S - s) * curvature(s), x, q, points=[k for k in kinks if k > x] or None,
                     epsabs=0, epsrel=1e-13)[0]
        return -((S - x) / S * left + x / S * right)

    out = []
    for xi in ALONG_OFFSET:
        x = p + (q - p) * xi
        out.append([0.0 if load == "thermal" else bending(x), -shear(x), deflection(x)])
    return np.array(out)


def assert_offset_values(got, want, load):
    scale = np.abs(want).max(axis=0)
    if load == "thermal":                                       # no force at all: the point load's scale
        scale[:2] = [2.5e5, 5.0e4]
    assert np.all(np.abs(got - want) <= 1e-9 * scale), (load, got, want)


@pytest.mark.parametrize("offset", OFFSETS)
@pytest.mark.parametrize("load", SPAN_LOADS)
def test_values_inside_an_offset_bar_read_over_its_flexible_part(offset, load):
    """In a stage, in a timeline increment, in its dead-load ledger and in a resumed save point, the values
    inside a bar on rigid arms equal the static solve's and, along the bar, the closed form of the span."""
    m, ends, bar = offset_bar(offset)
    SPAN_LOADS[load](m.load_case(), bar)
    ref = offset_values(m.solve(), bar)
    if offset == "axial":
        assert_offset_values(ref, axial_offset_closed_form(load), load)

    m, ends, bar = offset_bar(offset)
    stage = v.Stage()
    stage.activate_bars([bar])
    stage.activate_supports(list(ends))
    SPAN_LOADS[load](stage, bar)
    assert_offset_values(offset_values(m.solve_staged_construction([stage]), bar), ref, load)
    if load not in ("uniform", "point", "self weight"):
        return                                                  # a timeline increment has no such load
    loads = v.PhaseLoads()
    SPAN_LOADS[load](loads, bar)
    tl = v.Timeline()
    tl.activate([bar], list(ends))
    tl.charg(loads)
    tl.etat("loaded")
    tl.sauver("s")
    p = m.solve_phasage(LAW, 0.0, tl)
    text = p.snapshot_json("s")
    # A text written while the bar's values were read over the node-to-node
    # length, before texts carried a digest.
    doc = json.loads(text)
    del doc["digest"]
    for c in [doc["acc"], doc["ledger_g"], doc["ledger_po"], doc["ledger_dp"]] + [e["state"] for e in doc["etats"]]:
        c["bar_forces"][0]["length"] = 10.0
    for got in (p.results(), p.ledgers(), m.resume_phasage(LAW, text, v.Timeline()).results(),
                m.resume_phasage(LAW, json.dumps(doc), v.Timeline()).results()):
        assert_offset_values(offset_values(got, bar), ref, load)
