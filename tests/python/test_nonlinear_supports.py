"""Unilateral supports, support yield caps and plastic soil from Python:
closed forms of a capped prop, lift-off against the model without the
support, the exact texts behind each method's prefix, argument conversion,
an untouched model after a failure and results independent of the number
of worker threads."""
import math

import pytest

import vantelorix as vx
import members
from worker_runs import stdout_by_worker_count

E, IZ = 2.1e11, 2e-5
EI = E * IZ


def beam(n, supports, option="plane"):
    """Plane beam along x, 2 m bars, nodes 1..n+1; `supports` maps node -> dofs."""
    m, nodes, bars, _, _ = members.member(2.0 * n, n, dict(E=E), dict(sx=0.01, ix=1e-5, iy=1e-5, iz=IZ), option)
    for node, dofs in supports.items():
        m.support(node, dofs)
    return m, nodes, bars


def propped_cantilever(p):
    m, nodes, _ = beam(4, {1: "dx dy rz", 5: "dy"})
    m.load_case("load").nodal_force(5, fy=-p)
    m.load_case("unloaded")
    return m


def test_support_yield_cap_object():
    c = vx.SupportYieldCap(3, "DZ", 1000.0)
    assert (c.node, c.dof, c.f_y) == (3, 2, 1000.0)
    assert repr(c) == "SupportYieldCap(node=3, dof=2, f_y=1000)"
    assert repr(vx.SupportYieldCap(-4, "rx", 0.5)) == "SupportYieldCap(node=-4, dof=3, f_y=0.5)"
    assert type(c).__module__ == "vantelorix"
    with pytest.raises(ValueError, match=r"^unknown DOF 'uz'$"):
        vx.SupportYieldCap(3, "uz", 1.0)
    with pytest.raises(TypeError) as e:
        vx.SupportYieldCap(3, "dz", "x")
    assert "while processing 'f_y'" in e.value.__notes__[-1]
    with pytest.raises(AttributeError):
        c.f_y = 2.0


def test_capped_prop_reports_fy_and_keeps_its_offset():
    p, fy, length = 1500.0, 1000.0, 8.0
    m = propped_cantilever(p)
    res, offsets = m.solve_uplift_plastic([vx.SupportYieldCap(5, "dy", fy)])
    tip = -(p - fy) * length**3 / (3.0 * EI)
    assert res.reaction(5, "dy", case=0) == fy
    assert res.node_disp(5, "dy", case=0) == pytest.approx(tip, rel=1e-9)
    assert offsets == [pytest.approx(tip, rel=1e-9)]
    assert res.node_disp(5, "dy", case=1) == pytest.approx(tip, rel=1e-9)
    assert res.reaction(5, "dy", case=1) == pytest.approx(-(p - fy), rel=1e-9)
    with pytest.raises(ValueError):  # non-superposable cases refuse combination
        res.combine([(0, 1.0), (1, 1.0)])
    # The same with an explicit, ample iteration cap; a cap of 1 is too few.
    res2, _ = m.solve_uplift_plastic_capped([vx.SupportYieldCap(5, "dy", fy)], cap=5)
    assert res2.node_disp(5, "dy", case=1) == res.node_disp(5, "dy", case=1)
    with pytest.raises(ValueError, match=r"^plastic-uplift \(capped\) analysis failed: DECOL active-set did not "
                                         r"converge within 1 iterations$"):
        m.solve_uplift_plastic_capped([vx.SupportYieldCap(5, "dy", fy)], cap=1)


def test_lifted_support_equals_the_model_without_it():
    m, nodes, bars = beam(3, {1: "dx dy", 2: "dy", 4: "dy"})
    m.unilateral_support(3, "dy")
    m.load_case("span 1").bar_uniform(bars[0], wy=-10.0)
    ref, *_ = beam(3, {1: "dx dy", 2: "dy", 4: "dy"})
    ref.load_case("span 1").bar_uniform(bars[0], wy=-10.0)
    free = ref.solve()
    for res in (m.solve_uplift(), m.solve_uplift_capped(), m.solve_uplift_capped(cap=None),
                m.solve_uplift_plastic([])[0]):
        for n in nodes:
            for d in ("dx", "dy", "rz"):
                assert res.node_disp(n, d) == pytest.approx(free.node_disp(n, d), rel=1e-9, abs=1e-15)
        assert res.reaction(3, "dy") == pytest.approx(0.0, abs=1e-9)
    assert m.solve_uplift_plastic([])[1] == []
    with pytest.raises(ValueError, match=r"^uplift \(capped\) analysis failed: DECOL active-set did not converge "
                                         r"within 0 iterations$"):
        m.solve_uplift_capped(cap=0)


def test_nothing_nonlinear_gives_the_linear_solve():
    m, nodes, bars = beam(3, {1: "dx dy", 2: "dy", 3: "dy", 4: "dy"})
    m.load_case("a").bar_uniform(bars[0], wy=-10.0)
    m.load_case("b").nodal_force(2, fy=5.0)
    lin = m.solve()
    runs = [m.solve_uplift(), m.solve_uplift_capped(cap=0), m.solve_uplift_plastic([])[0],
            m.solve_uplift_plastic_capped([], cap=0)[0], m.solve_plastic_soil(), m.solve_plastic_soil_capped(cap=0),
            m.solve_plastic_soil_bars(), m.solve_plastic_soil_bars_capped(cap=0)]
    for res in runs:
        for case in (0, 1):
            for n in nodes:
                assert res.node_disp(n, "dy", case=case) == lin.node_disp(n, "dy", case=case)
                assert res.reaction(n, "dy", case=case) == lin.reaction(n, "dy", case=case)
        res.combine([(0, 1.0), (1, 2.0)])  # the linear flags: superposable


def sprung_beam(load):
    m, nodes, bars = beam(2, {1: "dx dy", 3: "dy"})
    m.elastic_support(2, ky=1e6)
    m.load_case("P").nodal_force(2, fy=load)
    return m


@pytest.mark.parametrize("load, f_lo, f_hi, delivered", [
    (-5000.0, 0.0, 1000.0, 1000.0),          # bearing cap reached
    (5000.0, 0.0, math.inf, 0.0),            # no-tension spring under uplift
    (-5000.0, -math.inf, math.inf, None),    # inside the band: the linear solution
])
def test_soil_spring_equals_its_delivered_force(load, f_lo, f_hi, delivered):
    m = sprung_beam(load)
    m.soil_spring(2, "DY", f_lo, f_hi)
    res = m.solve_plastic_soil()
    if delivered is None:
        ref = sprung_beam(load)
    else:
        ref, *_ = beam(2, {1: "dx dy", 3: "dy"})
        ref.load_case("P").nodal_force(2, fy=load + delivered)
    assert res.node_disp(2, "dy") == pytest.approx(ref.solve().node_disp(2, "dy"), rel=1e-9)


def test_yielded_bar_bed_carries_its_limit():
    w, p_lim, length = 100.0, 30.0, 2.0
    m, nodes, bars = beam(3, {1: "dx dy", 4: "dy"})
    m.bar_soil(bars[1], kfy=1e7)
    m.bar_soil_plastic(bars[1], "fy", p_lim)
    m.load_case("w").bar_uniform(bars[1], wy=-w)
    res = m.solve_plastic_soil_bars()
    assert res.reaction(1, "dy") + res.reaction(4, "dy") == pytest.approx((w - p_lim) * length, rel=1e-9)


def strip_on_soil(kind):
    """A 12 m concrete strip footing (0.5 m deep, 1 m wide) on soil that takes
    no tension and bears at most a cap, under a column load that lifts its far
    end; only a horizontal restraint besides the soil."""
    m = vx.Model("plane")
    mat = m.add_material(E=3.0e10)
    sec = m.add_section(sx=0.5, ix=1e-2, iy=1e-2, iz=0.5**3 / 12.0)
    nodes = [m.add_node(float(i), 0.0, 0.0) for i in range(13)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(12)]
    m.support(nodes[0], "dx")
    if kind == "springs":
        for nd in nodes:
            m.elastic_support(nd, ky=2e7)
            m.soil_spring(nd, "dy", 0.0, 30000.0)
    else:
        for b in bars:
            m.bar_soil(b, kfy=2e7)
            m.bar_soil_plastic(b, "fy", 40000.0, pos=True, neg=False)
    lc = m.load_case("column")
    lc.nodal_force(nodes[4], fy=-200000.0)
    lc.nodal_force(nodes[11], fy=30000.0)
    return m, nodes


@pytest.mark.parametrize("kind, solve", [("springs", vx.Model.solve_plastic_soil),
                                         ("bars", vx.Model.solve_plastic_soil_bars)])
def test_soil_reactions_are_the_clamped_soil_forces(kind, solve):
    m, nodes = strip_on_soil(kind)
    res = solve(m)
    r = [res.reaction(n, "dy") for n in nodes]
    v = [res.node_disp(n, "dy") for n in nodes]
    if kind == "springs":
        # Each spring reports the force it can carry at its displacement (to
        # the rounding of the solve: 1e-12 of the load).
        delivered = [min(max(-2e7 * vi, 0.0), 30000.0) for vi in v]
        assert r == pytest.approx(delivered, rel=1e-12, abs=2e-7)
        assert sum(1 for f in delivered if f == 0.0) >= 3 and sum(1 for f in delivered if f == 30000.0) >= 2
    else:
        # The mean elastic pressure of each bar's bed, clamped to [0, p_lim].
        mean = [res.bed_reaction(b)[1] / 1.0 for b in range(1, 13)]
        assert min(mean) < 0.0 and max(mean) < 40000.0  # lifted bars
        assert sum(r) == pytest.approx(sum(min(max(p, 0.0), 40000.0) for p in mean), rel=1e-9)
    # Reactions balance the applied forces and their moments about the origin.
    assert sum(r) == pytest.approx(170000.0, rel=1e-9)
    moment = sum(res.reaction(n, "rz") + float(i) * r[i] for i, n in enumerate(nodes))
    assert moment == pytest.approx(200000.0 * 4 - 30000.0 * 11, rel=1e-9)


def soil_model():
    m = sprung_beam(-5000.0)
    m.soil_spring(2, "dy", 0.0, 1000.0)
    m.bar_soil(1, kfy=1e7)
    m.bar_soil_plastic(1, "fy", 30.0)
    return m


@pytest.mark.parametrize("call, text", [
    (lambda m: m.solve_uplift_capped(cap=0), None),
    (lambda m: m.solve_plastic_soil_capped(cap=0),
     "plastic-soil (capped) analysis failed: nonlinear Winkler soil did not converge within 0 iterations"),
    (lambda m: m.solve_plastic_soil_bars_capped(cap=0),
     "distributed plastic-soil (capped) analysis failed: distributed plastic soil did not converge within 0 "
     "iterations"),
    (lambda m: m.solve_uplift_plastic_capped([vx.SupportYieldCap(1, "dy", 1.0)], cap=0),
     "plastic-uplift (capped) analysis failed: DECOL active-set did not converge within 0 iterations"),
    (lambda m: m.solve_uplift_plastic([vx.SupportYieldCap(1, "dy", -1.0)]),
     "plastic-uplift analysis failed: model error: unsupported feature: support yield cap 0 (node 1, dof 1): "
     "f_y = -1 must be finite and > 0"),
    (lambda m: m.solve_uplift_plastic([vx.SupportYieldCap(1, "dy", 1.0), vx.SupportYieldCap(1, "DY", 2.0)]),
     "plastic-uplift analysis failed: model error: unsupported feature: support yield cap 1: duplicate cap on "
     "node 1 dof 1 (no silent overwrite)"),
    (lambda m: m.solve_uplift_plastic([vx.SupportYieldCap(2, "dy", 1.0)]),
     "plastic-uplift analysis failed: model error: unsupported feature: support yield cap 0 (node 2): caps apply "
     "to Rigid or DECOL unilateral supports only (elastic supports cap through SoilSpring f_lo/f_hi)"),
])
def test_failure_texts_and_an_untouched_model(call, text, model_text):
    m = soil_model()
    before = model_text(m)
    if text is None:  # nothing nonlinear to iterate on: the linear result whatever the cap
        call(m)
        return
    with pytest.raises(ValueError) as e:
        call(m)
    assert str(e.value) == text
    assert model_text(m) == before
    assert m.solve_plastic_soil().node_disp(2, "dy") == soil_model().solve_plastic_soil().node_disp(2, "dy")


def test_skew_soil_spring_is_refused():
    m, nodes, bars = beam(2, {1: "dx dy", 3: "dy"})
    m.elastic_support(2, ky=1e6, krz=1e6, rot_alpha=0.3)
    m.load_case("P").nodal_force(2, fy=-5000.0)
    m.soil_spring(2, "dy", 0.0, 1000.0)
    with pytest.raises(ValueError) as e:
        m.solve_plastic_soil()
    assert str(e.value) == ("plastic-soil analysis failed: model error: unsupported feature: soil spring 0 (node 2): "
                            "ROT support frames are not in the soil-spring surface")


def test_caps_argument_conversion():
    m = propped_cantilever(1500.0)
    for bad, kind in (("dy", TypeError), ([vx.SupportYieldCap(5, "dy", 1.0), 3], TypeError), (5, TypeError)):
        with pytest.raises(kind) as e:
            m.solve_uplift_plastic(bad)
        assert "while processing 'caps'" in e.value.__notes__[-1]
    with pytest.raises(OverflowError) as e:
        m.solve_uplift_capped(cap=-1)
    assert "while processing 'cap'" in e.value.__notes__[-1]
    caps = (vx.SupportYieldCap(5, "dy", 1000.0),)  # any sequence
    assert m.solve_uplift_plastic(caps)[1] == m.solve_uplift_plastic(list(caps))[1]


SCRIPT = """
import test_nonlinear_supports as t, vantelorix as vx
m = t.propped_cantilever(1500.0)
r, off = m.solve_uplift_plastic([vx.SupportYieldCap(5, "dy", 1000.0)])
print([r.node_disp(n, d, case=c).hex() for c in (0, 1) for n in range(1, 6) for d in ("dx", "dy", "rz")], off[0].hex())
s = t.soil_model()
print([s.solve_plastic_soil().node_disp(n, "dy").hex() for n in (1, 2, 3)],
      [s.solve_plastic_soil_bars().node_disp(n, "dy").hex() for n in (1, 2, 3)])
"""


def test_same_bits_for_any_worker_count():
    one, eight = stdout_by_worker_count(SCRIPT, [1, 8])
    assert one == eight and one.count("\n") == 2
