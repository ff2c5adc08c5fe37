"""The structural fire analysis: closed forms of a restrained bar, a bowed
simply supported member and a cold column, the refusals in check order, the
result queries, Ctrl-C and independence from the worker count."""
import math
import os
import signal
import threading

import numpy as np
import pytest

import vantelorix as v
import members
from worker_runs import stdout_by_worker_count

H, B = 0.5, 0.3  # section depth (local z) and width (local y)


def rect_mesh(pitch=0.05):
    return v.fire_section_mesh([(-B / 2, -H / 2), (B / 2, -H / 2), (B / 2, H / 2), (-B / 2, H / 2)], pitch)


def concrete():
    return v.fire_material("siliceous", 1.5, 2400.0, 3.0e10, 3.0e7)


def rebar_steel():
    return v.steel_fire_reinforcing(2.0e11, 5.0e8, "N_hot")


def secant():
    """Secant updates only: tangent updates settle only while the fibres stay
    nearly linear, which a cracked or self-stressed hot section is not."""
    return v.newton_options(periode=1)


def beam(mesh, n_bars=2, length=6.0, fixed=False, axial=0.0, lateral=0.0):
    """A straight member along global X in bars of equal length: fixed at both
    ends, or simply supported (torsion and axial held at the origin); an axial
    force at the far end, a lateral one at the middle node."""
    material, section = dict(E=3.0e10), dict(sx=mesh.area(), ix=0.01, iy=B * H ** 3 / 12, iz=H * B ** 3 / 12)
    if fixed:
        m, nodes, bars, _, _ = members.member(length, n_bars, material, section)
        for end in (nodes[0], nodes[-1]):
            m.support(end, members.CLAMP["spatiale"])
    else:
        m, nodes, bars, _, _ = members.beam(length, n_bars, material, section)
    lc = m.load_case()
    if axial:
        lc.nodal_force(nodes[-1], fx=axial)
    if lateral:
        lc.nodal_force(nodes[len(nodes) // 2], fz=lateral)
    return m, nodes, bars


# ---- independent hot laws (numpy) -------------------------------------------------------

def concrete_stress(eps, theta, fck=3.0e7):
    return concrete_law(theta, fck)(eps)


def concrete_law(theta, fck=3.0e7):
    """The stress of each fibre at its temperature as a function of its strains."""
    kc = np.array([v.fire_concrete_kc("siliceous", t) for t in theta])
    e1 = np.array([v.fire_concrete_strains(t)[0] for t in theta])
    return lambda eps: _concrete_stress(eps, kc, e1, fck)


def _concrete_stress(eps, kc, e1, fck):
    x = -eps
    u = x / e1
    return np.where(x > 0, -3.0 * x * kc * fck / (e1 * (2.0 + u ** 3)), 0.0)


def rebar_thermal_strain(theta):
    return -2.416e-4 + 1.2e-5 * theta + 0.4e-8 * theta ** 2  # 20..750 degC


def steel_stress(eps, theta, e20=2.0e11, fyk=5.0e8):
    ks, kp, ke = v.fire_rebar_reduction_factors("N_hot", theta)
    e, fy, fp = ke * e20, ks * fyk, kp * fyk
    ep, ey = fp / e, 0.02
    c = (fy - fp) ** 2 / ((ey - ep) * e - 2 * (fy - fp))
    a = math.sqrt((ey - ep) * (ey - ep + c / e))
    b = math.sqrt(c * (ey - ep) * e + c * c)
    x = abs(eps)
    if x <= ep:
        s = e * x
    elif x < ey:
        s = fp - c + (b / a) * math.sqrt(a * a - (ey - x) ** 2)
    else:
        s = fy
    return math.copysign(s, eps)


# ---- closed forms -----------------------------------------------------------------------

def test_uniformly_heated_restrained_member_carries_the_blocked_thermal_force():
    mesh = rect_mesh()
    theta = 500.0
    # 2 m long: over 6 m the blocked thermal force would reach half the
    # member's elastic critical load, which a first-order solve refuses.
    m, nodes, bars = beam(mesh, fixed=True, length=2.0)
    bars_ = [(0.1, 0.2), (-0.1, 0.2), (0.1, -0.2), (-0.1, -0.2)]
    rebar = [v.rebar_fiber(y, z, 5e-4, rebar_steel(), theta) for y, z in bars_]
    fire = [v.fire_bar(b, mesh, concrete(), [theta] * len(mesh), rebar) for b in bars]
    r = v.fire_solve(m, fire)
    for dof in ("dx", "dy", "dz", "rx", "ry", "rz"):
        assert abs(r.node_disp(nodes[1], dof)) < 1e-12
    areas = np.array(mesh.areas())
    eps_c = v.fire_concrete_thermal_strain("siliceous", theta)
    n_concrete = float(np.sum(areas * concrete_stress(np.full(len(mesh), -eps_c), np.full(len(mesh), theta))))
    n_steel = 4 * 5e-4 * steel_stress(-rebar_thermal_strain(theta), theta)
    expected = n_concrete + n_steel
    assert expected < 0
    for b in bars:
        assert r.bar_force_at(b, "N") == pytest.approx(expected, rel=1e-9)
        s = r.bar_state(b)
        assert s.n == pytest.approx(expected, rel=1e-9)
        assert s.steel_stress()[0] == pytest.approx(steel_stress(-rebar_thermal_strain(theta), theta), rel=1e-9)
    assert r.reaction(nodes[0], "dx") == pytest.approx(-expected, rel=1e-9)  # the support holds the push


def test_member_heated_on_one_face_bows_freely():
    mesh = rect_mesh()
    length = 6.0
    m, nodes, bars = beam(mesh, n_bars=2, length=length)
    heat = lambda z: 20.0 + 600.0 * math.exp(-(z + H / 2) / 0.05)  # noqa: E731  the soffit is fired
    temps = [heat(z) for _, z in mesh.germs()]
    spots = [(y, z) for z in (-0.2, 0.2) for y in (-0.1, 0.1)]
    rebar = [v.rebar_fiber(y, z, 5e-4, rebar_steel(), heat(z)) for y, z in spots]
    fire = [v.fire_bar(b, mesh, concrete(), temps, rebar) for b in bars]
    r = v.fire_solve(m, fire, secant())
    s = r.bar_state(bars[0])
    scale = s.es * 1e-3
    for b in bars:
        for comp in ("N", "Ty", "Tz", "Mx", "My", "Mz"):
            assert abs(r.bar_force_at(b, comp)) < 1e-9 * scale
    # The fibres are self-equilibrated: concrete compression against steel tension.
    germs = np.array(mesh.germs() + spots)
    forces = np.concatenate([np.array(s.fiber_stress()) * np.array(mesh.areas()), np.array(s.steel_stress()) * 5e-4])
    assert np.min(forces) < -1e3 and np.max(forces) > 1e3
    assert abs(np.sum(forces)) < 1e-9 * scale
    assert abs(np.sum(forces * (germs[:, 1] - s.zc))) < 1e-9 * scale * H
    assert abs(np.sum(forces * (germs[:, 0] - s.yc))) < 1e-9 * scale * B
    assert s.n == pytest.approx(np.sum(forces), abs=1e-9 * scale)
    assert s.theta_y < 0  # the fired soffit lengthens: the member sags
    deflection = r.node_disp(nodes[1], "dz")
    assert deflection == pytest.approx(s.theta_y * length ** 2 / 8, rel=1e-9)
    # Fibre strains lie on the reported plane, whose strain at the bar's axis
    # is the member's elongation per length (the hot centroid stands off it).
    strain = np.array(s.fiber_strain() + s.steel_strain())
    plane = s.eps_xx + s.theta_z * germs[:, 0] + s.theta_y * germs[:, 1]
    assert np.max(np.abs(strain - plane)) < 1e-15
    assert abs(s.zc) > 0.01
    assert r.node_disp(nodes[-1], "dx") == pytest.approx(s.eps_xx * length, rel=1e-9)


def test_cold_column_in_small_compression_is_the_linear_solve():
    mesh = rect_mesh()
    length, load = 4.0, -300.0  # a strain of about 1e-7: the secant is E_0 to 1e-13
    m, nodes, bars = beam(mesh, n_bars=2, length=length, axial=load)
    fire = [v.fire_bar(b, mesh, concrete(), [20.0] * len(mesh)) for b in bars]
    r = v.fire_solve(m, fire)
    cold_model = v.Model()
    e0 = 3 * 3.0e7 / (2 * 0.0025)
    mat = cold_model.add_material(E=e0)
    sec = cold_model.add_section(sx=mesh.area(), ix=0.01, iy=1.0, iz=1.0)
    n0, n1, n2 = (cold_model.add_node(x, 0, 0) for x in (0.0, length / 2, length))
    cold_model.add_bar(n0, n1, sec, mat)
    cold_model.add_bar(n1, n2, sec, mat)
    cold_model.support(n0, "dx dy dz rx ry rz")
    cold_model.support(n1, "dy dz rx ry rz")
    cold_model.support(n2, "dy dz rx ry rz")
    cold_model.load_case().nodal_force(n2, fx=load)
    ref = cold_model.solve()
    eps_th = v.fire_concrete_thermal_strain("siliceous", 20.0)
    for b in bars:
        assert r.bar_force_at(b, "N") == pytest.approx(load, rel=1e-9)
    assert r.reaction(nodes[0], "dx") == pytest.approx(ref.reaction(n0, "dx"), rel=1e-9)
    expected = ref.node_disp(n2, "dx") + eps_th * length  # plus the small free strain at 20 degC
    assert r.node_disp(nodes[-1], "dx") == pytest.approx(expected, rel=1e-9)
    assert r.bar_state(bars[0]).fiber_modulus()[0] == pytest.approx(e0, rel=1e-9)


def test_determinate_beam_reads_the_statics_along_both_bars(setup):
    """Simply supported, loaded at mid-span: shear and moment along each bar
    follow from equilibrium alone, whatever the hot or cold stiffness."""
    mesh, m, nodes, bars, rebar = setup
    length, load = 6.0, 1e3
    fire = [v.fire_bar(bars[0], mesh, concrete(), [20.0] * len(mesh), rebar)]
    r = v.fire_solve(m, fire)
    for k, b in enumerate(bars):
        for xi in (0.0, 0.25, 0.5, 1.0):
            x = (k + xi) * length / 2
            sagging = load / 2 * min(x, length - x)
            assert r.bar_force_at(b, "My", xi) == pytest.approx(-sagging, abs=1e-9 * load * length)
            assert r.bar_force_at(b, "Tz", xi) == pytest.approx(load / 2 if k else -load / 2, rel=1e-9)
            assert abs(r.bar_force_at(b, "N", xi)) < 1e-9 * load
    assert r.bar_state(bars[0]).my == pytest.approx(-load * length / 8, rel=1e-6)
    for n in (nodes[0], nodes[-1]):
        assert r.reaction(n, "dz") == pytest.approx(load / 2, rel=1e-9)


# ---- the guide's beam against a section-by-section solve ---------------------------------

@pytest.fixture(scope="module")
def guide_beam():
    """The guide's rib after 60 min of ISO fire on three faces, with two bottom bars at 350 degC."""
    rib = v.fire_section_mesh([(-0.15, -0.25), (0.15, -0.25), (0.15, 0.25), (-0.15, 0.25)], 0.025)
    iso = v.exposure_curve_standard()
    heat = v.fire_thermal_history(rib, concrete(), [iso, iso, None, iso], [0.0] * 4, 0.7, 20.0, 60.0)
    return rib, heat.final_temps()


def guide_beam_solve(rib, temps, per_half, clamped=False, uniform=0.0):
    """The guide's beam (or the same clamped at both ends) in 2 per_half bars,
    or the same under a uniform load `uniform` (N/m) in place of the point
    load: the solve, its nodes and bars."""
    section = dict(sx=rib.area(), ix=3e-3, iy=0.3 * 0.5 ** 3 / 12, iz=0.5 * 0.3 ** 3 / 12)
    if clamped:
        m, nodes, bars, _, _ = members.member(6.0, 2 * per_half, dict(E=3.0e10), section)
        m.support(nodes[0], members.CLAMP["spatiale"])
        m.support(nodes[-1], "dy dz rx ry rz")
    else:
        m, nodes, bars, _, _ = members.beam(6.0, 2 * per_half, dict(E=3.0e10), section)
    lc = m.load_case()
    if uniform:
        for b in bars:
            lc.bar_uniform(b, wz=-uniform)
    else:
        lc.nodal_force(nodes[per_half], fz=-2.0e4)
    bottom = [v.rebar_fiber(y, -0.2, 3.1e-4, rebar_steel(), 350.0) for y in (-0.1, 0.1)]
    return v.fire_solve(m, [v.fire_bar(b, rib, concrete(), temps, bottom) for b in bars]), nodes, bars


def guide_beam_deflection(rib, temps, per_half):
    r, nodes, _ = guide_beam_solve(rib, temps, per_half)
    return -r.node_disp(nodes[per_half], "dz")


def oracle_deflection(rib, temps, stations=61, moment=lambda x: 2.0e4 * x / 2):
    """Mid-span deflection by virtual work: the curvature of the section plane
    with N = 0 and M = moment(x) (by default P x / 2) at each station (numpy
    laws above), times the unit-load moment x / 2, by Simpson's rule over the
    half-span."""
    from scipy.optimize import brentq
    z = np.array(rib.germs())[:, 1]
    areas, theta = np.array(rib.areas()), np.array(temps)
    eps_th = np.array([v.fire_concrete_thermal_strain("siliceous", t) for t in theta])
    zs, As, ts = -0.2, 2 * 3.1e-4, 350.0

    law = concrete_law(theta)

    def resultants(e0, k):
        sc = law(e0 + k * z - eps_th)
        ss = steel_stress(e0 + k * zs - rebar_thermal_strain(ts), ts)
        return np.sum(sc * areas) + ss * As, np.sum(sc * areas * z) + ss * As * zs

    def curvature(sagging):
        e0 = lambda k: brentq(lambda e: resultants(e, k)[0], -0.3, 0.3, xtol=1e-16)  # noqa: E731
        return brentq(lambda k: resultants(e0(k), k)[1] + sagging, -0.2, 0.05, xtol=1e-14)

    xs = np.linspace(0.0, 3.0, stations)
    f = np.array([-curvature(moment(x)) * x / 2 for x in xs])
    h = xs[1] - xs[0]
    return 2 * h / 3 * (f[0] + f[-1] + 4 * f[1:-1:2].sum() + 2 * f[2:-1:2].sum())


def test_guide_beam_deflection_does_not_depend_on_the_bar_split(guide_beam):
    """The curvature runs from +0.032 to -0.008 1/m along each half-span: each
    bar integrates it over stations of its own, so one or two bars per
    half-span give the deflection of sixteen and of the section-by-section
    solve."""
    rib, temps = guide_beam
    oracle = oracle_deflection(rib, temps)
    assert oracle == pytest.approx(1.8595e-3, rel=2e-3)
    fine = guide_beam_deflection(rib, temps, 16)
    assert fine == pytest.approx(oracle, rel=5e-3)
    for per_half in (1, 2):
        d = guide_beam_deflection(rib, temps, per_half)
        assert d == pytest.approx(fine, rel=0.015), per_half
        assert d == pytest.approx(oracle, rel=0.015), per_half


def test_uniformly_loaded_guide_beam_integrates_the_moment_along_each_bar(guide_beam):
    """Under a load along the bars the moment inside each is no longer linear
    between its ends: their end behaviour takes the stations' flexibility
    against the whole moment, not only against its linear part (one bar per
    half-span was 8 % too stiff)."""
    rib, temps = guide_beam
    q = 1.0e4
    oracle = oracle_deflection(rib, temps, moment=lambda x: q * x * (6.0 - x) / 2)
    for per_half in (1, 2):
        r, nodes, _ = guide_beam_solve(rib, temps, per_half, uniform=q)
        assert -r.node_disp(nodes[per_half], "dz") == pytest.approx(oracle, rel=3e-3), per_half


def test_beam_heated_at_a_corner_bends_both_planes_as_its_sections_do():
    """Heated on its soffit and one side, the rib's hot fibres are symmetric
    about neither axis: each section bends sideways under the vertical moment
    and is more flexible in its plane than 1 / EI_yy.  Against the strain
    planes with N = 0, My = P x / 2 and Mz = 0 solved in numpy (both
    curvatures), by virtual work (the vertical deflection was 6 % short at
    every bar split)."""
    from scipy.optimize import fsolve
    rib = v.fire_section_mesh([(-0.15, -0.25), (0.15, -0.25), (0.15, 0.25), (-0.15, 0.25)], 0.025)
    iso = v.exposure_curve_standard()
    temps = v.fire_thermal_history(rib, concrete(), [iso, None, None, iso], [0.0] * 4, 0.7, 20.0, 60.0).final_temps()
    germs, areas = np.array(rib.germs()), np.array(rib.areas())
    eps_th = np.array([v.fire_concrete_thermal_strain("siliceous", t) for t in temps])
    law = concrete_law(np.array(temps))
    bars_yz, As, ts = np.array([(-0.1, -0.2), (0.1, -0.2)]), 3.1e-4, 350.0

    def residual(plane, moment):
        e0, kz, ky = plane
        sc = law(e0 + kz * germs[:, 1] + ky * germs[:, 0] - eps_th)
        ss = np.array([steel_stress(e0 + kz * z + ky * y - rebar_thermal_strain(ts), ts) for y, z in bars_yz])
        n = np.sum(sc * areas) + np.sum(ss) * As
        mz = np.sum(sc * areas * germs[:, 1]) + np.sum(ss * bars_yz[:, 1]) * As
        my = np.sum(sc * areas * germs[:, 0]) + np.sum(ss * bars_yz[:, 0]) * As
        return [n * 1e-5, (mz + moment) * 1e-4, my * 1e-4]

    xs = np.linspace(0.0, 3.0, 61)
    plane, vertical, lateral = np.zeros(3), [], []
    for x in xs:
        plane, _, ok, msg = fsolve(residual, plane, args=(2.0e4 * x / 2,), full_output=True, xtol=1e-13)
        assert ok == 1, msg
        vertical.append(plane[1] * x / 2)
        lateral.append(plane[2] * x / 2)
    h = xs[1] - xs[0]
    simpson = [2 * h / 3 * (f[0] + f[-1] + 4 * sum(f[1:-1:2]) + 2 * sum(f[2:-1:2])) for f in (vertical, lateral)]
    assert abs(simpson[1]) > 0.5 * abs(simpson[0])  # the fixture bends sideways
    for per_half in (1, 2):
        r, nodes, _ = guide_beam_solve(rib, temps, per_half)
        got = (r.node_disp(nodes[per_half], "dz"), r.node_disp(nodes[per_half], "dy"))
        for g, want in zip(got, simpson):
            assert g == pytest.approx(want, rel=3e-3), (per_half, got, simpson)


@pytest.mark.parametrize("option, supports, load, dof", [
    ("plane", ("dx dy", "dy"), "fy", "dy"),          # bending about the rib's weak axis, bowing out of plane
    ("grill", ("dz rx", "dz"), "fz", "dz"),          # no axial DOF: the hot member lengthens freely
])
def test_plane_frame_and_grillage_carry_only_their_own_free_strains(guide_beam, option, supports, load, dof):
    """A plane frame or a grillage has no DOF for the thermal strains out of
    its plane: restrained there, they came back as forces on the hot sections
    (the plane frame's mid-span deflection 3 % off, the grillage's of the
    wrong sign).  The same beam
    solved as a space frame, simply supported in both planes, is the oracle."""
    rib, temps = guide_beam
    section = dict(sx=rib.area(), ix=3e-3, iy=0.3 * 0.5 ** 3 / 12, iz=0.5 * 0.3 ** 3 / 12)
    bottom = [v.rebar_fiber(y, -0.2, 3.1e-4, rebar_steel(), 350.0) for y in (-0.1, 0.1)]
    got = []
    for opt, (first, last) in ((option, supports), ("spatiale", ("dx dy dz rx", "dy dz"))):
        m, nodes, bars, _, _ = members.member(6.0, 2, dict(E=3.0e10), section, option=opt)
        m.support(nodes[0], first)
        m.support(nodes[-1], last)
        m.load_case().nodal_force(nodes[1], **{load: -1.0e4})
        r = v.fire_solve(m, [v.fire_bar(b, rib, concrete(), temps, bottom) for b in bars])
        got.append(r.node_disp(nodes[1], dof))
    assert got[0] == pytest.approx(got[1], rel=1e-9)


def test_clamped_guide_beam_shares_its_moments_whatever_the_bar_split(guide_beam):
    """Clamped at both ends, the beam's support moment follows from the
    stiffness along it: one or two bars per half-span carry the support moment
    and the deflection of sixteen."""
    rib, temps = guide_beam
    results = {}
    for per_half in (1, 2, 16):
        r, nodes, _ = guide_beam_solve(rib, temps, per_half, clamped=True)
        results[per_half] = (r.reaction(nodes[0], "ry"), r.node_disp(nodes[per_half], "dz"))
    for per_half in (1, 2):
        for got, fine in zip(results[per_half], results[16]):
            assert got == pytest.approx(fine, rel=0.01), per_half


# ---- failure of a heated steel beam ------------------------------------------------------

STEEL_E, STEEL_FY, SPAN = 2.1e11, 3.55e8, 6.0


def i_beam_fibres():
    """An IPE 300-like I section in point fibres: 4 x 6 in each flange, 20 in the web."""
    h, bf, tf, tw = 0.30, 0.15, 0.0107, 0.0071
    fibres = [(-bf / 2 + bf * (j + 0.5) / 6, s * (h / 2 - tf * (k + 0.5) / 4), bf * tf / 24)
              for s in (-1, 1) for k in range(4) for j in range(6)]
    hw = h - 2 * tf
    return fibres + [(0.0, -hw / 2 + hw * (k + 0.5) / 20, hw * tw / 20) for k in range(20)]


def steel_beam_at(theta, mu0, n_bars, load="point", axial=0.0):
    """A simply supported steel beam at a uniform temperature whose largest
    moment is mu0 times the cold plastic moment of its fibres: a point load
    at mid-span or a uniform load, the span split into n_bars equal fire bars
    (a list of node abscissae over the span: bars between them), and a
    compression `axial` at the far end.  The concrete mesh is the section's
    box of a strengthless concrete."""
    cuts = n_bars if isinstance(n_bars, list) else [k / n_bars for k in range(n_bars + 1)]
    n_bars = len(cuts) - 1
    fibres = i_beam_fibres()
    mpl = STEEL_FY * sum(abs(z) * a for _, z, a in fibres)
    m = v.Model()
    mat = m.add_material(E=STEEL_E)
    sec = m.add_section(sx=sum(a for *_, a in fibres), ix=1e-7, iy=sum(z * z * a for _, z, a in fibres),
                        iz=sum(y * y * a for y, _, a in fibres) + 1e-7)
    nodes = [m.add_node(SPAN * x, 0.0, 0.0) for x in cuts]
    bars = [m.add_bar(nodes[k], nodes[k + 1], sec, mat) for k in range(n_bars)]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz")
    lc = m.load_case()
    if load == "point":
        lc.nodal_force(nodes[n_bars // 2], fz=-4 * mu0 * mpl / SPAN)
    else:
        for b in bars:
            lc.bar_uniform(b, wz=-8 * mu0 * mpl / SPAN ** 2)
    if axial:
        lc.nodal_force(nodes[-1], fx=-axial)
    # The steel fibres must lie inside the concrete outline: the section's
    # bounding box, of a strengthless concrete.
    speck = v.fire_section_mesh([(-0.075, -0.15), (0.075, -0.15), (0.075, 0.15), (-0.075, 0.15)], 0.075)
    air = v.fire_material("siliceous", 0.0, 2400.0, 1.0, 1e-6)
    steel = v.steel_fire_structural(STEEL_E, STEEL_FY)
    rebar = [v.rebar_fiber(y, z, a, steel, theta) for y, z, a in fibres]
    fire = [v.fire_bar(b, speck, air, [theta] * len(speck), rebar) for b in bars]
    return m, fire, bars, mpl


def failure_temperature(mu0, n_bars, load="point", step=5.0):
    """The first temperature of a scan in steps of `step` at which fire_solve
    (default options) refuses, and the largest converged mid-span moment over
    the hot plastic moment."""
    theta, worst = 450.0, 0.0
    while theta < 900.0:
        m, fire, bars, mpl = steel_beam_at(theta, mu0, n_bars, load)
        try:
            r = v.fire_solve(m, fire)
        except ValueError as e:
            assert ("hot bending rigidity is singular" in str(e) or "no convergence" in str(e)
                    or "every fiber is dead" in str(e) or "mechanism" in str(e)), str(e)
            return theta, worst
        ky = v.fire_carbon_reduction_factors(theta)[0]
        moment = max(abs(r.bar_force_at(b, "My", k / 16)) for b in bars for k in range(17))
        worst = max(worst, moment / (ky * mpl))
        theta += step
    return None, worst


@pytest.mark.parametrize("mu0", [0.3, 0.5, 0.7])
def test_steel_beam_fails_at_the_critical_temperature_whatever_the_bar_split(mu0):
    """EN 1993-1-2 4.2.4: theta_cr = 39.19 ln(1 / (0.9674 mu0^3.833) - 1) + 482.
    Every station along each bar carries its own hot state, so the beam fails
    where its most loaded section does, wherever the bars end."""
    theta_cr = 39.19 * math.log(1.0 / (0.9674 * mu0 ** 3.833) - 1.0) + 482.0
    found = {}
    # Under the uniform load the unequal split puts the largest moment inside
    # the longer bar, away from its ends and its middle.
    for n_bars, load in ((2, "point"), (4, "point"), (8, "point"), (1, "uniform"), ([0.0, 0.4, 1.0], "uniform")):
        theta, worst = failure_temperature(mu0, n_bars, load)
        assert theta is not None and abs(theta - theta_cr) <= 20.0, (n_bars, load, theta, theta_cr)
        assert worst <= 1.0, (n_bars, load, worst)  # no converged moment beyond the hot plastic moment
        found[(str(n_bars), load)] = theta
    points = [t for (n, load), t in found.items() if load == "point"]
    assert max(points) - min(points) <= 5.0, found


def carbon_steel_stress(eps, theta):
    """EN 1993-1-2 3.2 stress of the structural steel of steel_beam_at, vectorised over eps."""
    ky, kp, ke = v.fire_carbon_reduction_factors(theta)
    e, fy, fp = ke * STEEL_E, ky * STEEL_FY, kp * STEEL_FY
    ep, ey = fp / e, 0.02
    c = (fy - fp) ** 2 / ((ey - ep) * e - 2 * (fy - fp))
    a = math.sqrt((ey - ep) * (ey - ep + c / e))
    b = math.sqrt(c * (ey - ep) * e + c * c)
    x = np.abs(eps)
    curve = fp - c + (b / a) * np.sqrt(np.maximum(a * a - (ey - x) ** 2, 0.0))
    return np.sign(eps) * np.where(x <= ep, e * x, np.where(x < ey, curve, fy))


def test_plastic_zone_inside_one_bar_is_integrated_along_it():
    """A uniformly loaded steel beam in one fire bar, close to failure: the
    yielding zone around mid-span makes the flexibility along the bar far
    from any parabola, so the bar carries its mean flexibility and the rest
    as a free curvature at the moments of the last solve.  Its end rotation is
    that of sixteen bars and of the moment-curvature law integrated along the
    span (uniform temperature: the plane turns about the mid-depth)."""
    from scipy.optimize import brentq
    theta, mu0 = 515.0, 0.7
    fibres = np.array(i_beam_fibres())
    z, areas = fibres[:, 1], fibres[:, 2]
    mpl = STEEL_FY * np.sum(np.abs(z) * areas)
    w = 8 * mu0 * mpl / SPAN ** 2

    def curvature(moment):
        if moment <= 0.0:
            return 0.0
        return brentq(lambda k: np.sum(carbon_steel_stress(k * z, theta) * areas * z) - moment, 0.0, 0.5, xtol=1e-15)

    xs = np.linspace(0.0, SPAN / 2, 201)
    ks = np.array([curvature(w * x * (SPAN - x) / 2) for x in xs])
    h = xs[1] - xs[0]
    oracle = h / 3 * (ks[0] + ks[-1] + 4 * ks[1:-1:2].sum() + 2 * ks[2:-1:2].sum())  # half the integral of kappa
    rotations = {}
    for n_bars in (1, 16):
        m, fire, bars, _ = steel_beam_at(theta, mu0, n_bars, load="uniform")
        rotations[n_bars] = v.fire_solve(m, fire).node_disp(1, "ry")
    assert rotations[1] == pytest.approx(oracle, rel=2e-3)
    assert rotations[16] == pytest.approx(oracle, rel=2e-3)


def test_yielding_beam_column_converges_on_the_default_schedule_whatever_the_bar_split():
    """A steel beam-column at 500 degC, half yielded under 100 kN of
    compression: linearised updates close in on a station too slowly to get
    close between the periodic secant updates, which threw two stations back
    every cycle for ever at 32 bars.  Such a station goes on with secants, so
    the default schedule reaches the secant schedule's answer, that of two
    bars."""
    rotation = {}
    for n_bars, opts in ((2, None), (32, None), (32, v.newton_options(periode=1))):
        m, fire, _, _ = steel_beam_at(500.0, 0.5, n_bars, axial=1.0e5)
        # Braced sideways at every inner node (a slab would): unbraced, 100 kN
        # is half the weak-axis critical load, which a first-order solve refuses.
        for node in range(2, n_bars + 1):
            m.support(node, "dy rz")
        rotation[(n_bars, opts is None)] = v.fire_solve(m, fire, opts).node_disp(1, "ry")
    assert rotation[(32, True)] == pytest.approx(rotation[(32, False)], rel=1e-8)
    assert rotation[(32, True)] == pytest.approx(rotation[(2, True)], rel=1e-4)


# ---- refusals, options and queries -------------------------------------------------------

@pytest.fixture
def setup():
    mesh = rect_mesh(0.1)
    m, nodes, bars = beam(mesh, lateral=-1e3)
    rebar = [v.rebar_fiber(0.0, z, 1e-3, rebar_steel(), 20.0) for z in (-0.2, 0.2)]
    return mesh, m, nodes, bars, rebar


def test_refusals_in_check_order(setup):
    mesh, m, nodes, bars, rebar = setup
    n = len(mesh)
    fb = lambda b, temps, reb=rebar: v.fire_bar(b, mesh, concrete(), temps, reb)  # noqa: E731
    short = fb(99, [20.0] * (n - 1))
    cold = [20.0] * n
    cases = [
        ([short], v.newton_options(periode=0), "bad Newton options: periode must be >= 1"),
        ([short], v.newton_options(recovery_xi=1.5), "bad Newton options: recovery_xi must lie in [0, 1]"),
        ([short], v.newton_options(eps_dead=float("nan")), "bad Newton options: eps_dead must be finite and >= 0"),
        ([short], None, f"fire bar 99: temperature field has {n - 1} entries for a mesh of {n} fibers"),
        ([fb(99, [20.0] * (n - 1) + [-273.0])], None,
         f"fire bar 99: fiber {n - 1} temperature is non-finite or below absolute zero"),
        ([fb(99, cold)], None, "fire bar 99 does not exist in the model"),
        ([fb(bars[0], cold), fb(bars[0], cold)], None, f"bar {bars[0]} appears twice in the fire set"),
        ([fb(bars[0], cold, [v.rebar_fiber(0.0, 0.0, 1e-4, rebar_steel(), float("inf"))])], None,
         f"fire bar {bars[0]}: reinforcement fibre 0 temperature is non-finite or below absolute zero"),
        ([fb(bars[0], cold)], v.newton_options(max_iterations=3), "fire Newton loop: no convergence in 3 iterations"),
    ]
    for fire, opts, text in cases:
        with pytest.raises(ValueError) as e:
            v.fire_solve(m, fire, opts)
        assert str(e.value) == text
    # A whole recovery range is accepted.
    for xi in (0.0, 1.0):
        v.fire_solve(m, [fb(bars[0], cold)], v.newton_options(recovery_xi=xi))

    m.load_case()
    with pytest.raises(ValueError, match=r"exactly one combined load case is required \(got 2\)"):
        v.fire_solve(m, [])
    m.add_cable_element(nodes[0], nodes[-1], 6.1, 1e8)
    with pytest.raises(ValueError, match=r"^model carries 1 cable element\(s\)"):
        v.fire_solve(m, [])


def test_thermal_load_on_a_fire_bar_is_refused_and_stays_on_a_cold_one(setup):
    mesh, _, _, _, rebar = setup
    m3 = v.Model()
    mat = m3.add_material(E=3.0e10, alpha_temp=1e-5)
    sec = m3.add_section(sx=mesh.area(), ix=0.01, iy=B * H ** 3 / 12, iz=H * B ** 3 / 12)
    n = [m3.add_node(x, 0, 0) for x in (0.0, 3.0, 6.0)]
    b = [m3.add_bar(n[0], n[1], sec, mat), m3.add_bar(n[1], n[2], sec, mat)]
    m3.support(n[0], "dx dy dz rx ry rz")
    m3.support(n[2], "dx dy dz rx ry rz")
    case = m3.load_case()
    case.nodal_force(n[1], fz=-1e3)
    case.thermal(b[1], dt=30.0)
    fire = [v.fire_bar(b[1], mesh, concrete(), [20.0] * len(mesh), rebar)]
    with pytest.raises(ValueError) as e:
        v.fire_solve(m3, fire)
    assert str(e.value).startswith(f"fire bar {b[1]}: a Load::Thermal in the combined case targets this fire bar;")
    # On the cold bar it acts: the restrained heated bar pushes.
    fire = [v.fire_bar(b[0], mesh, concrete(), [20.0] * len(mesh), rebar)]
    r = v.fire_solve(m3, fire, secant())
    assert r.bar_force_at(b[1], "N") < -1e3


def test_result_queries(setup):
    mesh, m, nodes, bars, rebar = setup
    fire = [v.fire_bar(bars[0], mesh, concrete(), [20.0] * len(mesh), rebar)]
    r = v.fire_solve(m, fire)
    assert r.num_bars == 1 and r.iterations >= 1
    again = v.fire_solve(m, fire, v.newton_options())
    assert again.iterations == r.iterations
    assert again.node_disp(nodes[1], "dz") == r.node_disp(nodes[1], "dz")
    assert r.bar_force_at(bars[1], "my") == r.bar_force_at(bars[1], "My", 0.5)
    assert r.node_disp(nodes[1], "DZ") == r.node_disp(nodes[1], "dz")
    s = r.bar_state(bars[0])
    assert s.bar == bars[0] and len(s.fiber_strain()) == len(mesh) and len(s.steel_modulus()) == 2
    assert s.my == pytest.approx(r.bar_force_at(bars[0], "My"), rel=1e-6)
    failures = [
        (lambda: r.bar_state(bars[1]), f"no fire bar {bars[1]} in results"),
        (lambda: r.node_disp(999, "ux"), "unknown DOF 'ux'"),
        (lambda: r.node_disp(999, "dx"), "no result for node 999"),
        (lambda: r.reaction(999, "dx"), "no result for node 999"),
        (lambda: r.bar_force_at(bars[0], "Q"), "unknown component 'q'"),
        (lambda: r.bar_force_at(999, "N"), "no bar 999 in results"),
    ]
    for call, text in failures:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    plain = v.fire_solve(m, [])
    assert plain.iterations == 1 and plain.num_bars == 0
    assert plain.node_disp(nodes[1], "dz") == m.solve().node_disp(nodes[1], "dz")
    o = v.newton_options(periode=0, max_iterations=7, recovery_xi=0.25)
    assert (o.periode, o.max_iterations, o.recovery_xi) == (0, 7, 0.25)


def test_argument_types(setup):
    mesh, m, nodes, bars, rebar = setup
    with pytest.raises(TypeError):
        v.fire_bar(bars[0], mesh, concrete(), "hot")
    with pytest.raises(TypeError):
        v.fire_bar(bars[0], concrete(), concrete(), [20.0])
    with pytest.raises(TypeError):
        v.fire_bar(bars[0], mesh, concrete(), [20.0] * len(mesh), [(0.0, 0.0)])
    with pytest.raises(TypeError):
        v.fire_solve(m, [mesh])
    with pytest.raises(TypeError):
        v.fire_solve(m, [], "opts")
    with pytest.raises(OverflowError):
        v.newton_options(periode=-1)


@pytest.mark.serial
def test_ctrl_c_stops_the_loop_and_keeps_the_model(setup):
    mesh, m, nodes, bars, rebar = setup
    fire = [v.fire_bar(b, mesh, concrete(), [20.0] * len(mesh), rebar) for b in bars]
    never = v.newton_options(max_iterations=10 ** 9, tol_modulus=1e-300, tol_force=1e-300)
    before = m.solve().node_disp(nodes[1], "dz")
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            v.fire_solve(m, fire, never)
    finally:
        timer.cancel()
    assert m.solve().node_disp(nodes[1], "dz") == before


SCRIPT = """
import test_fire_solve as t, vantelorix as v
mesh = t.rect_mesh()
m, nodes, bars = t.beam(mesh, n_bars=3, lateral=-2e4)
temps = [300.0 + 900.0 * max(0.0, -z) for _, z in mesh.germs()]
reb = [v.rebar_fiber(0.0, z, 1e-3, t.rebar_steel(), 150.0) for z in (-0.2, 0.2)]
r = v.fire_solve(m, [v.fire_bar(b, mesh, t.concrete(), temps, reb) for b in bars], t.secant())
print(r.iterations, [r.node_disp(n, d).hex() for n in nodes for d in ("dx", "dz", "ry")])
print([x.hex() for b in bars for x in r.bar_state(b).fiber_stress()])
"""


def test_results_do_not_depend_on_the_worker_count():
    one, eight = stdout_by_worker_count(SCRIPT, (1, 8))
    assert one == eight
