"""Mean wind: the EN 1991-1-4 profile, intensity and peak pressure against the
code's formulas written here, the wind frame, the load case against the
closed-form resultants of a bar across the wind, the load-case counter, and
the exact texts of every refusal."""
import math

import pytest

import vantelorix as v

RHO = 1.225


def en_vm(z, v_b=26.0, z0=0.3, z_min=5.0, c_o=1.0, z0_ii=0.05):
    k_r = 0.19 * (z0 / z0_ii) ** 0.07
    return k_r * math.log(max(z, z_min) / z0) * c_o * v_b


def en_iv(z, k_i=1.0, c_o=1.0, z0=0.3, z_min=5.0):
    return k_i / (c_o * math.log(max(z, z_min) / z0))


@pytest.mark.parametrize("z", [2.0, 10.0, 50.0])
def test_en1991_mean_speed_intensity_and_peak_pressure(z):
    prof = v.wind_profile_en1991(26.0, 0.3, 5.0)
    turb = v.turbulence_en1991(1.0, 1.0, 0.3, 5.0)
    field = v.WindField(prof, (1.0, 0.0, 0.0), peak=True, turbulence=turb)
    vm, iv = en_vm(z), en_iv(z)
    assert prof.mean_velocity(z) == pytest.approx(vm, rel=1e-14)
    assert turb.intensity(z) == pytest.approx(iv, rel=1e-14)
    assert field.velocity_pressure(z) == pytest.approx((1.0 + 7.0 * iv) * 0.5 * RHO * vm * vm, rel=1e-14)
    mean = v.WindField(prof, (1.0, 0.0, 0.0), turbulence=turb)  # peak False drops the model
    assert mean.velocity_pressure(z) == pytest.approx(0.5 * RHO * vm * vm, rel=1e-14)


def test_profile_ranges_and_held_values():
    log = v.wind_profile_log(2.0, 0.05)
    assert log.mean_velocity(0.05) is None and log.mean_velocity(0.0) is None
    assert log.mean_velocity(10.0) == pytest.approx(2.0 / 0.40 * math.log(10.0 / 0.05), rel=1e-15)
    assert log.min_height() == 0.05
    pw = v.wind_profile_power(30.0, 10.0, 0.0)
    assert pw.mean_velocity(3.0) == 30.0 and pw.mean_velocity(0.0) == 30.0 and pw.min_height() == 0.0
    # The ground is on the power profile (a pier founded there); below it the profile is not.
    rising = v.wind_profile_power(30.0, 10.0, 0.16)
    assert rising.mean_velocity(0.0) == 0.0 and rising.mean_velocity(-0.0) == 0.0
    assert rising.mean_velocity(-1e-9) is None
    en = v.wind_profile_en1991(26.0, 0.3, 5.0)
    assert en.mean_velocity(1.0) == en.mean_velocity(5.0)
    with pytest.raises(ValueError, match="z must be finite"):
        en.mean_velocity(float("nan"))
    assert en.min_height() == -math.inf
    assert v.turbulence_en1991(1.0, 1.0, 0.3, 5.0).intensity(1.0) == v.turbulence_en1991(1.0, 1.0, 0.3, 5.0).intensity(5.0)
    const = v.WindField(pw, (1, 0, 0), peak=True, turbulence=v.turbulence_constant(0.2))
    assert const.velocity_pressure(5.0) == pytest.approx(2.4 * 0.5 * RHO * 900.0, rel=1e-15)
    zero = v.WindField(pw, (1, 0, 0), peak=True, turbulence=v.turbulence_constant(0.0))
    assert zero.velocity_pressure(5.0) == v.WindField(pw, (1, 0, 0)).velocity_pressure(5.0)


def test_coefficient_table_interpolates_and_holds_its_ends():
    sec = v.aero_section_table(10.0, [(-0.1, 1.0, -0.5, 0.1, 1.0, 2.0, 3.0), (0.1, 2.0, 0.5, 0.3, 4.0, 5.0, 6.0)])
    assert sec.coeffs_at(-1.0) == (1.0, -0.5, 0.1, 1.0, 2.0, 3.0)
    assert sec.coeffs_at(1.0) == (2.0, 0.5, 0.3, 4.0, 5.0, 6.0)
    with pytest.raises(ValueError, match="alpha must be finite"):
        sec.coeffs_at(float("nan"))
    assert sec.coeffs_at(0.0) == pytest.approx((1.5, 0.0, 0.2, 2.5, 3.5, 4.5), abs=1e-15)
    assert sec.b_ref == 10.0
    assert v.aero_section_constant(10.0, 1.3, 0.0, 0.0).coeffs_at(7.0) == (1.3, 0.0, 0.0, 0.0, 0.0, 0.0)


def test_wind_frame():
    ex, oy, oz = (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)
    assert v.wind_frame(ex, oy, oz, (3.0, 0.0, 0.0)) is None
    assert v.wind_frame(ex, oy, oz, (0.0, 1.0, 0.0)) == (0.0, 1.0, (0.0, 1.0, 0.0), (0.0, 0.0, 1.0), ex)
    alpha, yaw, drag, lift, axis = v.wind_frame(ex, oy, oz, (0.0, 0.0, 2.0))
    assert alpha == math.pi / 2 and yaw == 2.0 and drag == (0.0, 0.0, 1.0) and lift == (0.0, -1.0, 0.0)


def deck(L=12.0, h=10.0):
    m = v.Model()
    mat = m.add_material(3e10)
    sec = m.add_section(sx=1.0, ix=0.1, iy=0.1, iz=0.1)
    a, b = m.add_node(0.0, 0.0, h), m.add_node(L, 0.0, h)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(b, "dy dz rx")
    return m, a, b, bar


def test_load_case_resultants_on_a_bar_across_the_wind():
    B, L, U = 4.0, 12.0, 30.0
    q = 0.5 * RHO * U * U
    prof = v.wind_profile_power(U, 10.0, 0.0)
    m, a, b, _ = deck(L)
    m.wind_loadcase(v.WindField(prof, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(B, 1.3, 0.0, 0.0)))
    m.wind_loadcase(v.WindField(prof, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(B, 0.0, 0.0, 0.2)))
    m.wind_loadcase(v.WindField(prof, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(B, 0.0, 0.7, 0.0)))
    r = m.solve()
    # Drag along the wind (+Y): the supports carry cd q B L.
    assert r.reaction(a, "dy", 0) + r.reaction(b, "dy", 0) == pytest.approx(-1.3 * q * B * L, rel=1e-12)
    assert r.reaction(a, "dz", 0) + r.reaction(b, "dz", 0) == pytest.approx(0.0, abs=1e-9)
    # Uniform torque m = cm q B^2: consistent end moments m L / 2 at each node.
    mt = 0.2 * q * B * B
    assert r.reaction(a, "rx", 1) == pytest.approx(-mt * L / 2, rel=1e-12)
    assert r.reaction(b, "rx", 1) == pytest.approx(-mt * L / 2, rel=1e-12)
    # Lift along ex x drag = +Z.
    assert r.reaction(a, "dz", 2) + r.reaction(b, "dz", 2) == pytest.approx(-0.7 * q * B * L, rel=1e-12)


def profile_integrals(profile, zb, zt):
    """(integral of q, integral of q (z - zb)) over [zb, zt], in closed form: a power law from the ground
    (q = K z^p), a logarithmic law (q = K ln^2(z/z0)), and the EN law with its peak factor, held below z_min
    (q = K (l^2 + a l), l = ln(max(z, z_min)/z0))."""
    kind, *par = profile
    if kind == "power":
        u_ref, z_ref, alpha = par
        p, k = 2 * alpha, 0.5 * RHO * u_ref ** 2 / z_ref ** (2 * alpha)
        i0 = k * (zt ** (p + 1) - zb ** (p + 1)) / (p + 1)
        iz = k * (zt ** (p + 2) - zb ** (p + 2)) / (p + 2)
        return i0, iz - zb * i0
    if kind == "log":
        u_star, z0 = par
        k = 0.5 * RHO * (u_star / 0.40) ** 2
        f0 = lambda z: z * (math.log(z / z0) ** 2 - 2 * math.log(z / z0) + 2)
        f1 = lambda z: z * z / 2 * (math.log(z / z0) ** 2 - math.log(z / z0) + 0.5)
        i0 = k * (f0(zt) - f0(zb))
        return i0, k * (f1(zt) - f1(zb)) - zb * i0
    v_b, z0, z_min, k_i = par
    k = 0.5 * RHO * (0.19 * (z0 / 0.05) ** 0.07 * v_b) ** 2
    a = 7 * k_i
    lm = math.log(z_min / z0)
    qm = k * (lm * lm + a * lm)
    lo = min(max(zb, 0.0), z_min)
    i0 = qm * (z_min - lo)
    iz = qm * (z_min * z_min - lo * lo) / 2
    l = lambda z: math.log(z / z0)
    f0 = lambda z: z * (l(z) ** 2 - 2 * l(z) + 2) + a * z * (l(z) - 1)
    f1 = lambda z: z * z / 2 * (l(z) ** 2 - l(z) + 0.5) + a * z * z / 2 * (l(z) - 0.5)
    i0 += k * (f0(zt) - f0(z_min))
    iz += k * (f1(zt) - f1(z_min))
    return i0, iz - zb * i0


PROFILES = {
    "power from the ground": (("power", 30.0, 10.0, 0.16), 0.0),
    "log near its roughness length": (("log", 2.0, 0.05), 0.06),
    "EN peak, held below z_min": (("en", 26.0, 0.3, 5.0, 1.0), 0.0),
}


def field_of(profile, direction, section):
    kind, *par = profile
    if kind == "power":
        return v.WindField(v.wind_profile_power(*par), direction, default_aero=section)
    if kind == "log":
        return v.WindField(v.wind_profile_log(*par), direction, default_aero=section)
    v_b, z0, z_min, k_i = par
    return v.WindField(v.wind_profile_en1991(v_b, z0, z_min), direction, default_aero=section, peak=True,
                       turbulence=v.turbulence_en1991(k_i, 1.0, z0, z_min))


def pier(n_bars, profile, zb, H=40.0):
    """A 40 m concrete pier clamped at its foot (z = zb), in n_bars bars, under wind along X."""
    m = v.Model()
    mat = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    sec = m.add_section(sx=4.0, ix=2.0, iy=1.5, iz=1.5)
    nodes = [m.add_node(0.0, 0.0, zb + H * i / n_bars) for i in range(n_bars + 1)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.wind_loadcase(field_of(profile, (1.0, 0.0, 0.0), v.aero_section_constant(2.0, 1.3, 0.4, 0.1)))
    return m, nodes, bars


@pytest.mark.parametrize("n_bars", [1, 4, 40])
@pytest.mark.parametrize("name", PROFILES)
def test_a_pier_carries_the_resultant_and_the_moment_of_the_profile_whatever_its_mesh(name, n_bars):
    # Drag along the wind, lift across it (ex x drag = +Y) and the torque, each the profile's pressure
    # integrated up the pier: a load linear between the end pressures lost 34 % of the base shear of one bar
    # under the power law.
    profile, zb = PROFILES[name]
    m, nodes, _ = pier(n_bars, profile, zb)
    r = m.solve()
    i0, i1 = profile_integrals(profile, zb, zb + 40.0)
    B = 2.0
    want = {"dx": -1.3 * B * i0, "dy": -0.4 * B * i0, "rx": 0.4 * B * i1, "ry": -1.3 * B * i1,
            "rz": -0.1 * B * B * i0}
    for dof, value in want.items():
        assert r.reaction(nodes[0], dof) == pytest.approx(value, rel=1e-9), dof


@pytest.mark.parametrize("xi", [0.02, 0.3, 0.7])
def test_values_read_along_a_pier_follow_the_profile(xi):
    # One bar from the ground under the power law: shear, moment, torque, deflection and twist inside it
    # against the cantilever's closed forms (q = k z^p, M'' = q, EI w'' = M, Mx' = -cm B^2 q, GJ rx' = Mx).
    profile, _ = PROFILES["power from the ground"]
    m, nodes, (bar,) = pier(1, profile, 0.0)
    r = m.solve()
    _, u_ref, z_ref, alpha = profile
    H, p, ei, gj = 40.0, 2 * alpha, 3.5e10 * 1.5, 3.5e10 / 2.4 * 2.0
    q_ref = 0.5 * RHO * u_ref ** 2 / z_ref ** p
    k = 1.3 * 2.0 * q_ref
    t = 0.1 * 2.0 ** 2 * q_ref / (p + 1)
    assert abs(r.bar_force_at(bar, "Mx", xi)) == pytest.approx(t * (H ** (p + 1) - (H * xi) ** (p + 1)), rel=1e-12)
    twist = t / gj * (H ** (p + 1) * H * xi - (H * xi) ** (p + 2) / (p + 2))
    assert abs(r.bar_disp_at(bar, "rx", xi)) == pytest.approx(twist, rel=1e-12)
    a, b, c = H ** (p + 2) / (p + 2), H ** (p + 1) / (p + 1), 1 / (p + 1) - 1 / (p + 2)
    z = H * xi
    shear = k * (H ** (p + 1) - z ** (p + 1)) / (p + 1)
    moment = k * (a - b * z + c * z ** (p + 2))
    deflection = k / ei * (a * z * z / 2 - b * z ** 3 / 6 + c * z ** (p + 4) / ((p + 3) * (p + 4)))
    read = {c: r.bar_force_at(bar, c, xi) for c in ("Ty", "Tz", "My", "Mz")}
    assert abs(read["Ty"] if abs(read["Ty"]) > abs(read["Tz"]) else read["Tz"]) == pytest.approx(shear, rel=1e-12)
    assert abs(read["My"] if abs(read["My"]) > abs(read["Mz"]) else read["Mz"]) == pytest.approx(moment, rel=1e-12)
    assert m.solve().node_disp(nodes[1], "dx") == pytest.approx(
        k / ei * (a * H * H / 2 - b * H ** 3 / 6 + c * H ** (p + 4) / ((p + 3) * (p + 4))), rel=1e-12)
    along = max((r.bar_disp_at(bar, d, xi) for d in ("dx", "dy", "dz")), key=abs)
    assert abs(along) == pytest.approx(deflection, rel=1e-12)


def test_an_inclined_strut_takes_the_profile_along_its_length():
    # A strut from the ground to (30, 0, 40), clamped at its foot, under the power law blowing along Y
    # (across the strut's plane): the pressure at height 0.8 s along its length s.
    profile, _ = PROFILES["power from the ground"]
    m = v.Model()
    foot, head = m.add_node(0.0, 0.0, 0.0), m.add_node(30.0, 0.0, 40.0)
    m.add_bar(foot, head, m.add_section(sx=0.5, ix=0.1, iy=0.05, iz=0.05), m.add_material(2.1e11, nu=0.3))
    m.support(foot, "dx dy dz rx ry rz")
    m.wind_loadcase(field_of(profile, (0.0, 1.0, 0.0), v.aero_section_constant(1.5, 1.2, 0.0, 0.0)))
    r = m.solve()
    i0, i1 = profile_integrals(profile, 0.0, 40.0)        # over the height; ds = dz / 0.8
    force, arm_z = 1.2 * 1.5 * i0 / 0.8, 1.2 * 1.5 * i1 / 0.8
    assert r.reaction(foot, "dy") == pytest.approx(-force, rel=1e-12)
    assert r.reaction(foot, "rx") == pytest.approx(arm_z, rel=1e-12)            # r x F = (-z F, 0, x F)
    assert r.reaction(foot, "rz") == pytest.approx(-arm_z * 30.0 / 40.0, rel=1e-12)


@pytest.mark.parametrize("name", ["power from the ground", "EN peak, held below z_min"])
def test_a_pier_on_a_bed_takes_the_same_wind_in_one_bar_as_in_sixteen(name):
    # A 20 m pier on a lateral bed along its height, held only against settling and twisting at its foot:
    # its head and foot move alike however it is divided, the profile's branch point at the foot (power law)
    # or its kink at z_min (EN) inside the one bar.
    profile, _ = PROFILES[name]

    def pier_on_bed(n_bars):
        m = v.Model()
        mat, sec = m.add_material(3.5e10, nu=0.2), m.add_section(sx=1.0, ix=0.1, iy=0.08, iz=0.08)
        nodes = [m.add_node(0.0, 0.0, 20.0 * i / n_bars) for i in range(n_bars + 1)]
        for a, b in zip(nodes, nodes[1:]):
            m.bar_soil(m.add_bar(a, b, sec, mat), kfx=2e6, kfy=2e6, kfz=2e6)
        m.support(nodes[0], "dz rz")
        m.wind_loadcase(field_of(profile, (1.0, 0.0, 0.0), v.aero_section_constant(2.0, 1.3, 0.0, 0.0)))
        r = m.solve()
        return r.node_disp(nodes[-1], "dx"), r.node_disp(nodes[0], "dx")

    for one, sixteen in zip(pier_on_bed(1), pier_on_bed(16)):
        assert one == pytest.approx(sixteen, rel=1e-8)


@pytest.mark.parametrize("member", ["deck at one height", "haunched pier"])
def test_the_torque_and_twist_inside_a_bar_are_those_of_its_distributed_torque(member):
    # A deck bar twisted by a uniform torque m and held against twisting at both ends carries m L / 2 at each
    # end falling linearly through zero, not a torque constant along it; a pier whose torsional rigidity
    # falls from its foot to its head twists at its head by the integral of Mx / GJ, which end moments on
    # the bar's nodes miss even there.
    B, cm = 12.0, 0.05
    if member == "deck at one height":
        m, a, b, bar = deck(L=40.0, h=17.0)
        field = v.WindField(v.wind_profile_power(30.0, 10.0, 0.16), (0.0, 1.0, 0.0),
                            default_aero=v.aero_section_constant(B, 1.3, 0.2, cm))
        m.wind_loadcase(field)
        r = m.solve()
        torque, gj = cm * field.velocity_pressure(17.0) * B * B, 3e10 / 2.4 * 0.1
        for xi in (0.0, 0.3, 0.5, 1.0):
            assert r.bar_force_at(bar, "Mx", xi) == pytest.approx(torque * 40.0 * (0.5 - xi), rel=1e-12, abs=1e-6)
            assert r.bar_disp_at(bar, "rx", xi) == pytest.approx(
                torque * 40.0 ** 2 * xi * (1 - xi) / (2 * gj), rel=1e-12, abs=1e-18)
        return
    from scipy.integrate import quad
    H, G = 40.0, 3.5e10 / 2.4
    m = v.Model()
    foot, head = m.add_node(0.0, 0.0, 0.0), m.add_node(0.0, 0.0, H)
    sec = m.add_section_var_lin(dict(sx=8.0, ix=6.0, iy=10.0, iz=4.0), dict(sx=4.0, ix=2.0, iy=1.5, iz=2.0), "z")
    bar = m.add_bar(foot, head, sec, m.add_material(3.5e10, nu=0.2))
    m.support(foot, "dx dy dz rx ry rz")
    field = v.WindField(v.wind_profile_power(30.0, 10.0, 0.16), (1.0, 0.0, 0.0),
                        default_aero=v.aero_section_constant(B, 1.3, 0.0, cm))
    m.wind_loadcase(field)
    r = m.solve()
    k = cm * B * B * field.velocity_pressure(H) / H ** 0.32 / 1.32        # Mx(z) = k (H^1.32 - z^1.32)
    twist = quad(lambda z: k * (H ** 1.32 - z ** 1.32) / (G * (6.0 - 4.0 * z / H)), 0.0, H, epsabs=0, epsrel=1e-13)[0]
    assert abs(r.node_disp(head, "rz")) == pytest.approx(twist, rel=1e-12)
    assert abs(r.bar_force_at(bar, "Mx", 0.5)) == pytest.approx(k * (H ** 1.32 - (H / 2) ** 1.32), rel=1e-12)


OFFSET_BARS = {
    # name: (node heights, offsets at origin and extremity, heights of the flexible part)
    "pier head on a rigid arm to the deck": ((0.0, 42.0), (None, (0.0, 0.0, -2.0)), (0.0, 40.0)),
    "pier foot on a rigid arm from the pile cap": ((0.0, 40.0), ((0.0, 0.0, 1.5), None), (1.5, 40.0)),
    "pier drawn downward, arms at both ends": ((41.0, 0.5), ((0.0, 0.0, -1.0), (0.0, 0.0, 0.5)), (40.0, 1.0)),
}


@pytest.mark.parametrize("name", OFFSET_BARS)
def test_a_bar_on_rigid_offsets_takes_the_wind_where_its_flexible_part_stands(name):
    # The arms are rigid links: the wind acts on the bar between its ends, at their heights and over their
    # length, as every other bar load does, so the pier takes the same wind however the joint is drawn.
    (z1, z2), (e1, e2), (f1, f2) = OFFSET_BARS[name]
    profile, _ = PROFILES["power from the ground"]
    m = v.Model()
    n1, n2 = m.add_node(0.0, 0.0, z1), m.add_node(0.0, 0.0, z2)
    m.add_bar(n1, n2, m.add_section(sx=4.0, ix=2.0, iy=1.5, iz=1.5), m.add_material(3.5e10), ecc_or=e1, ecc_ex=e2)
    foot = n1 if z1 < z2 else n2
    m.support(foot, "dx dy dz rx ry rz")
    m.wind_loadcase(field_of(profile, (1.0, 0.0, 0.0), v.aero_section_constant(2.0, 1.3, 0.0, 0.1)))
    r = m.solve()
    lo, hi = min(f1, f2), max(f1, f2)
    i0, i1 = profile_integrals(profile, lo, hi)
    node_z = min(z1, z2)
    assert r.reaction(foot, "dx") == pytest.approx(-1.3 * 2.0 * i0, rel=1e-12)
    assert r.reaction(foot, "ry") == pytest.approx(-1.3 * 2.0 * (i1 + (lo - node_z) * i0), rel=1e-12)
    assert r.reaction(foot, "rz") == pytest.approx(-0.1 * 2.0 ** 2 * i0, rel=1e-12)


def test_a_deck_at_one_height_keeps_its_uniform_load():
    # A bar at one height takes the load a uniform pressure gives, to the bit: the same case written by hand.
    B, L = 4.0, 12.0
    prof = v.wind_profile_power(30.0, 10.0, 0.16)
    m, a, b, bar = deck(L, h=17.0)
    m.wind_loadcase(v.WindField(prof, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(B, 1.3, 0.2, 0.0)))
    q = v.WindField(prof, (0.0, 1.0, 0.0)).velocity_pressure(17.0)
    fd, fl = 1.3 * q * B, 0.2 * q * B
    m.load_case().bar_linear(bar, wy1=fd, wz1=fl, wy2=fd, wz2=fl)
    r = m.solve()
    for node in (a, b):
        for dof in ("dy", "dz", "rx", "ry", "rz"):
            assert r.reaction(node, dof, 0) == r.reaction(node, dof, 1)


def test_unnormalised_direction_gives_the_same_case():
    prof = v.wind_profile_en1991(26.0, 0.3, 5.0)
    sec = v.aero_section_table(3.0, [(-0.2, 1.0, -0.3, 0.05, 0, 0, 0), (0.2, 1.4, 0.3, -0.05, 0, 0, 0)])
    m, a, b, _ = deck()
    m.wind_loadcase(v.WindField(prof, (0.0, 1.0, 0.1), default_aero=sec))
    m.wind_loadcase(v.WindField(prof, (0.0, 2.0, 0.2), default_aero=sec))
    r = m.solve()
    for node in (a, b):
        for dof in ("dy", "dz", "rx"):
            assert r.reaction(node, dof, 0) == r.reaction(node, dof, 1)


def test_ids_follow_the_case_counter_and_a_failure_consumes_none():
    prof = v.wind_profile_power(30.0, 10.0, 0.16)
    m, *_ = deck()
    field = v.WindField(prof, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(2.0, 1.0, 0.0, 0.0))
    first = m.wind_loadcase(field, "w1")
    second = m.wind_loadcase(field)
    assert (first.id, second.id) == (1, 2)
    bare = v.WindField(prof, (0.0, 1.0, 0.0))
    with pytest.raises(ValueError, match="has no aerodynamic section"):
        m.wind_loadcase(bare)
    assert m.load_case().id == 3


def test_parallel_bar_needs_a_section_but_takes_no_load():
    prof = v.wind_profile_log(2.0, 0.05)
    m, a, b, bar = deck(h=0.0)  # nodes at z = 0: below the log profile
    along = v.WindField(prof, (1.0, 0.0, 0.0))
    with pytest.raises(ValueError, match=f"bar {bar} has no aerodynamic section"):
        m.wind_loadcase(along)
    along.set_bar_aero(bar, v.aero_section_constant(2.0, 1.0, 0.0, 0.0))
    m.wind_loadcase(along)  # parallel: heights never checked
    across = v.WindField(prof, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(2.0, 1.0, 0.0, 0.0))
    with pytest.raises(ValueError) as e:
        m.wind_loadcase(across)
    assert str(e.value) == (f"wind: node {a} height z = 0 is out of the profile's valid range (must exceed 0.05); "
                            "the mean-velocity profile cannot be evaluated there")


def test_missing_node_and_zero_length_bar():
    prof = v.wind_profile_power(30.0, 10.0, 0.16)
    sec = v.aero_section_constant(2.0, 1.0, 0.0, 0.0)
    m = v.Model()
    mat, s = m.add_material(3e10), m.add_section(sx=1.0, ix=0.1, iy=0.1, iz=0.1)
    a, b = m.add_node(0, 0, 5), m.add_node(0, 0, 5)
    bar = m.add_bar(a, b, s, mat)
    with pytest.raises(ValueError) as e:
        m.wind_loadcase(v.WindField(prof, (0, 1, 0), default_aero=sec))
    assert str(e.value) == f"wind: bar {bar} has zero length - no wind incidence can be formed"
    m2 = v.Model()
    mat, s = m2.add_material(3e10), m2.add_section(sx=1.0, ix=0.1, iy=0.1, iz=0.1)
    n = m2.add_node(0, 0, 5)
    bar = m2.add_bar(n, 99, s, mat)
    with pytest.raises(ValueError) as e:
        m2.wind_loadcase(v.WindField(prof, (0, 1, 0), default_aero=sec))
    assert str(e.value) == f"wind: bar {bar} references missing node 99"


PROFILE = "wind: profile parameter '{}' is non-physical (got {}); it must be finite and positive"
TURB = "wind: turbulence-intensity model invalid - "
SECT = "wind: aerodynamic section invalid - "
P0 = v.wind_profile_power(30.0, 10.0, 0.0)

FAILURES = [
    (lambda: v.wind_profile_log(0.0, 0.05), PROFILE.format("u_star", 0)),
    (lambda: v.wind_profile_log(2.0, 0.05, -0.0), PROFILE.format("kappa", "-0")),
    (lambda: v.wind_profile_power(30.0, float("inf"), 0.1), PROFILE.format("z_ref", "inf")),
    (lambda: v.wind_profile_power(30.0, 10.0, float("nan")), PROFILE.format("alpha", "NaN")),
    (lambda: v.wind_profile_en1991(26.0, 0.3, 5.0, z0_ii=0.0), PROFILE.format("z0_ii", 0)),
    (lambda: v.wind_profile_en1991(26.0, 0.3, 0.3), PROFILE.format("z_min (must exceed z0)", 0.3)),
    (lambda: v.turbulence_constant(-0.1), TURB + "constant intensity must be finite and >= 0 (got -0.1)"),
    (lambda: v.turbulence_en1991(-1.0, 1.0, 0.3, 5.0), TURB + "k_I must be finite and >= 0 (got -1)"),
    (lambda: v.turbulence_en1991(1.0, 0.0, 0.3, 5.0), TURB + "c_o must be finite and > 0 (got 0)"),
    (lambda: v.turbulence_en1991(1.0, 1.0, 0.0, 5.0), TURB + "z0 must be finite and > 0 (got 0)"),
    (lambda: v.turbulence_en1991(1.0, 1.0, 0.3, 0.2), TURB + "z_min must be finite and exceed z0 (got 0.2)"),
    # A percent typed for a fraction; lengths in another unit than z0_ii's; an intensity beside a profile of
    # another terrain or unit.
    (lambda: v.turbulence_constant(12.0),
     TURB + "constant intensity 12 is above 1: the intensity sigma_v / v_m is a fraction, not a percent "
            "(12 % is 0.12)"),
    (lambda: v.turbulence_en1991(1.0, 1.0, 300.0, 5000.0),
     TURB + "z_min = 5000 lies above the range of the code's intensity: it holds up to z_max = 200 m, 4000 times "
            "z0_ii = 0.05 m, here 200 with z0_ii = 0.05; give z_min in the model's length unit, that of z0 and "
            "z0_ii (5 m is 5000 in mm)"),
    (lambda: v.turbulence_en1991(1.0, 1.0, 0.3, 5.0, z0_ii=0.0), TURB + "z0_ii must be finite and > 0 (got 0)"),
    (lambda: v.WindField(v.wind_profile_en1991(26.0, 300.0, 5000.0, z0_ii=50.0), (1, 0, 0), peak=True,
                         turbulence=v.turbulence_en1991(1.0, 1.0, 0.3, 5.0)),
     TURB + "z0 = 0.3 differs from the profile's z0 = 300: the intensity and the profile describe one terrain in "
            "one length unit; give both the same z0"),
    (lambda: v.WindField(v.wind_profile_en1991(26.0, 0.3, 5.0), (1, 0, 0), peak=True,
                         turbulence=v.turbulence_en1991(1.0, 1.0, 0.05, 5.0)),
     TURB + "z0 = 0.05 differs from the profile's z0 = 0.3: the intensity and the profile describe one terrain in "
            "one length unit; give both the same z0"),
    (lambda: v.WindField(v.wind_profile_en1991(26.0, 0.3, 5.0), (1, 0, 0), peak=True,
                         turbulence=v.turbulence_en1991(1.0, 1.0, 0.3, 8.0)),
     TURB + "z_min = 8 differs from the profile's z_min = 5: the intensity and the profile describe one terrain "
            "in one length unit; give both the same z_min"),
    (lambda: v.WindField(v.wind_profile_log(2.0, 0.3), (1, 0, 0), peak=True,
                         turbulence=v.turbulence_en1991(1.0, 1.0, 0.05, 5.0)),
     TURB + "z0 = 0.05 differs from the profile's z0 = 0.3: the intensity and the profile describe one terrain in "
            "one length unit; give both the same z0"),
    (lambda: v.aero_section_constant(0.0, 1.0, 0, 0), SECT + "b_ref must be finite and > 0 (got 0)"),
    (lambda: v.aero_section_table(1.0, []), SECT + "coefficient table is empty"),
    (lambda: v.aero_section_table(1.0, [(0, 1, 0, 0, 0, 0, 0), (0.1, 1, float("nan"), 0, 0, 0, 0)]),
     SECT + "row 1 has a non-finite value"),
    (lambda: v.aero_section_table(1.0, [(0.5, 1, 0, 0, 0, 0, 0), (0.5, 1, 0, 0, 0, 0, 0)]),
     SECT + "incidence column must be strictly ascending (row 1 alpha 0.5 <= previous 0.5)"),
    (lambda: v.WindField(P0, (0, 0, 0)),
     "wind: mean-wind direction vector is degenerate (norm 0); supply a non-zero direction"),
    (lambda: v.WindField(P0, (0, 0, 1e-13)),
     "wind: mean-wind direction vector is degenerate (norm 1e-13); supply a non-zero direction"),
    (lambda: v.WindField(P0, (1, 0, 0), rho=0.0),
     "wind: air density rho must be finite and > 0 (got 0); q = 1/2 rho v^2 is otherwise meaningless"),
    (lambda: v.WindField(P0, (1, 0, 0), peak=True),
     "peak velocity pressure (peak=True) requires a turbulence model (pass turbulence=...)"),
]


@pytest.mark.parametrize("call, text", FAILURES)
def test_refusal_texts(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_a_terrain_in_millimetres_reads_as_in_metres():
    # The same terrain in mm: z0_ii = 50 tells the unit to the profile and to the intensity alike.
    metres = v.WindField(v.wind_profile_en1991(26.0, 0.3, 5.0), (1, 0, 0), peak=True,
                         turbulence=v.turbulence_en1991(1.0, 1.0, 0.3, 5.0))
    mm = v.WindField(v.wind_profile_en1991(26000.0, 300.0, 5000.0, z0_ii=50.0), (1, 0, 0), rho=1.225e-12, peak=True,
                     turbulence=v.turbulence_en1991(1.0, 1.0, 300.0, 5000.0, z0_ii=50.0))
    assert mm.velocity_pressure(40000.0) * 1e6 == pytest.approx(metres.velocity_pressure(40.0), rel=1e-12)


def test_the_turbulence_field_is_read_on_the_profiles_terrain():
    m = v.Model()
    a, b = m.add_node(0.0, 0.0, 20.0), m.add_node(30.0, 0.0, 20.0)
    m.add_bar(a, b, m.add_section(sx=1.0, ix=1.0, iy=1.0, iz=1.0), m.add_material(3e10, rho=2500.0))
    m.support(a, "dx dy dz rx ry rz")
    aero = v.WindField(v.wind_profile_en1991(26.0, 0.3, 5.0), (0.0, 1.0, 0.0),
                       default_aero=v.aero_section_constant(4.0, 1.0, 0.0, 0.0))
    tf = v.TurbulenceField(v.turbulence_en1991(1.0, 1.0, 0.05, 2.0), v.turbulence_constant(0.05),
                           [(100.0, 1, 1), (1, 1, 1), (10.0, 1, 1)], "kaimal", 10.0, 8.0, v.FrequencyGrid(0.01, 2.0, 16))
    text = (TURB + "I_u: z0 = 0.05 differs from the profile's z0 = 0.3: the intensity and the profile describe one "
            "terrain in one length unit; give both the same z0")
    with pytest.raises(ValueError) as e:
        m.spectral_buffeting(m.modal_analysis(), tf, aero, 0.02)
    assert str(e.value) == text
    with pytest.raises(ValueError) as e:
        m.temporal_wind(tf, aero, 1, 0.1, 10, v.TemporalWindOptions(2.0, 16, 0.0, 0.0))
    assert str(e.value) == text


def test_conversion_notes():
    with pytest.raises(TypeError) as e:
        v.WindField(P0, [1, 0, 0])
    assert "while processing 'direction'" in e.value.__notes__
    with pytest.raises(ValueError, match="expected tuple of length 3, but got tuple of length 2") as e:
        v.wind_frame((1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 0))
    assert "while processing 'wind_dir'" in e.value.__notes__
    with pytest.raises(TypeError) as e:
        v.aero_section_table(1.0, [[0, 1, 0, 0, 0, 0, 0]])
    assert "while processing 'rows'" in e.value.__notes__
    with pytest.raises(TypeError) as e:
        v.Model().wind_loadcase(P0)
    assert "while processing 'field'" in e.value.__notes__
    with pytest.raises(TypeError):
        v.WindProfile()


@pytest.mark.parametrize("z0", [0.003, 0.01, 0.05, 0.3, 1.0])
def test_the_en_profile_in_mm_is_the_profile_in_m_with_every_length_scaled(z0):
    """Terrain categories 0 to IV: drawn in mm, with z0, z_min and z0_ii in mm and
    speeds in mm/s, the profile gives a thousand times the speed in m/s."""
    in_m = v.wind_profile_en1991(26.0, z0, 5.0)
    in_mm = v.wind_profile_en1991(26.0e3, z0 * 1e3, 5.0e3, z0_ii=50.0)
    for z in (2.0, 10.0, 60.0):
        assert in_m.mean_velocity(z) == pytest.approx(en_vm(z, z0=z0), rel=1e-14)
        assert in_mm.mean_velocity(z * 1e3) == pytest.approx(1e3 * en_vm(z, z0=z0), rel=1e-13)


def shown(x):
    """A number as the messages write it."""
    return repr(float(x)).removesuffix(".0")


def z0_ii_blamed(z0, z_min, z0_ii):
    return (f"wind: EN 1991-1-4 profile with z0 = {shown(z0)} and z0_ii = {shown(z0_ii)}: their ratio "
            f"{shown(z0 / z0_ii)} lies outside the 0.06 to 20 of the code's terrain categories (z0 from 0.003 m to "
            "1.0 m against z0_ii = 0.05 m), which only lengths in two units give; scale z0_ii with the model's length "
            "unit (0.05 m is 50 in mm)")


def z0_blamed(z0, z_min, z0_ii):
    return (f"wind: EN 1991-1-4 profile with z0 = {shown(z0)}: {shown(z0 / z0_ii)} times z0_ii = {shown(z0_ii)} lies "
            "outside the 0.06 to 20 of the code's terrain categories (z0 from 0.003 m to 1.0 m against z0_ii = 0.05 m), "
            f"while z_min = {shown(z_min)} reads in the unit of z0_ii; give z0 in the model's length unit, that of z0_ii "
            "and z_min (0.3 m is 300 in mm)")


def z_min_blamed(z0, z_min, z0_ii):
    return (f"wind: EN 1991-1-4 profile with z_min = {shown(z_min)} above the profile's range: the code's profile "
            f"holds up to z_max = 200 m, 4000 times z0_ii = 0.05 m, here {shown(4000.0 * z0_ii)} with z0_ii = "
            f"{shown(z0_ii)}; give z_min in the model's length unit, that of z0 and z0_ii (5 m is 5000 in mm)")


@pytest.mark.parametrize("z0, z_min, z0_ii, text", [
    (300.0, 5000.0, 0.05, z0_ii_blamed),   # a model in mm, z0_ii left in metres: 2.63 times the pressure
    (0.3, 5.0, 50.0, z0_ii_blamed),        # z0_ii scaled to mm, z0 and z_min left in metres
    (300.0, 5.0, 0.05, z0_blamed),         # z0 in mm in a model in metres: was blamed on a valid z_min
    (0.3, 5000.0, 50.0, z0_blamed),        # z0 left in metres in a model in mm
    (0.002, 5.0, 0.05, z0_blamed),         # smoother than the open sea
    (1.5, 5.0, 0.05, z0_blamed),           # rougher than a city centre
    (0.3, 5000.0, 0.05, z_min_blamed),     # z_min in mm in a model in metres: 7.7 times the pressure at 10 m
    (0.3, 200.0 * (1 + 1e-9), 0.05, z_min_blamed),
    (300.0, 5.0e6, 50.0, z_min_blamed),    # a model in mm, z_min in micrometres
])
def test_an_en_profile_with_a_length_in_another_unit_is_refused_naming_it(z0, z_min, z0_ii, text):
    with pytest.raises(ValueError) as e:
        v.wind_profile_en1991(26.0, z0, z_min, z0_ii=z0_ii)
    assert str(e.value) == text(z0, z_min, z0_ii)


def test_the_en_profile_up_to_its_range():
    """z_min up to z_max = 200 m, in metres and in mm, is taken."""
    for z0, z_min, z0_ii in ((0.3, 200.0, 0.05), (300.0, 2.0e5, 50.0), (1.0, 1.0 + 1e-9, 0.05)):
        assert v.wind_profile_en1991(26.0, z0, z_min, z0_ii=z0_ii).mean_velocity(0.0) > 0.0


@pytest.mark.parametrize("length, force", [(1.0, 1.0), (1e3, 1.0), (1.0, 1e-3), (1e3, 1e-3)])
def test_a_pier_under_the_en_wind_carries_one_base_moment_in_every_unit(length, force):
    """A hollow concrete pier 60 m high (D = 4 m, walls 0.4 m) in 24 bars, the
    EN profile of terrain III with every length (z0, z_min, z0_ii, b_ref,
    heights) and the density given in the model's units (m or mm, N or kN):
    the base shear and moment are the integrals of q(z) b cd over the height,
    held at z_min below it, in every unit."""
    from scipy.integrate import quad
    H, D, t, cd = 60.0, 4.0, 0.4, 0.7
    area = math.pi / 4 * (D ** 2 - (D - 2 * t) ** 2)
    inertia = math.pi / 64 * (D ** 4 - (D - 2 * t) ** 4)
    L, F = length, force
    m = v.Model("spatiale")
    mat = m.add_material(3.5e10 * F / L ** 2, nu=0.2)
    sec = m.add_section(sx=area * L ** 2, ix=2 * inertia * L ** 4, iy=inertia * L ** 4, iz=inertia * L ** 4)
    nodes = [m.add_node(0.0, 0.0, H * L * k / 24) for k in range(25)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    profile = v.wind_profile_en1991(26.0 * L, 0.3 * L, 5.0 * L, z0_ii=0.05 * L)
    m.wind_loadcase(v.WindField(profile, (1.0, 0.0, 0.0), rho=RHO * F / L ** 4,
                                default_aero=v.aero_section_constant(D * L, cd, 0.0, 0.0)))
    r = m.solve()

    def q(z):
        return 0.5 * RHO * en_vm(z, z0=0.3) ** 2 * D * cd

    shear = quad(q, 0.0, H, points=[5.0])[0]
    moment = quad(lambda z: q(z) * z, 0.0, H, points=[5.0])[0]
    # The reactions round with the solve: over the BLAS kernels of five CPUs
    # (Haswell, Prescott, Nehalem, Sandy Bridge, Core 2) they stand within
    # 2.1e-11 (shear) and 2.6e-11 (moment) of the integrals, in kN and m.
    assert -r.reaction(nodes[0], "dx") / F == pytest.approx(shear, rel=5e-11)
    assert -r.reaction(nodes[0], "ry") / (F * L) == pytest.approx(moment, rel=5e-11)
