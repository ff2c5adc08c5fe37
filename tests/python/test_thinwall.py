"""Thin-walled and polygon sections: open and closed sections against their
closed forms (I section, channel shear centre, strip, Bredt tube and its
warping constant), an unsymmetric box against a numpy integration of its
shear flows, invariance to the order of branches and to splitting a wall,
the properties straight into Model.add_section, polygons against shoelace
sums, the Mohr angle, the Resal correction and the texts."""
import math

import numpy as np
import pytest

import vantelorix as v


def wall(nodes, branches, cells=()):
    s = v.ThinWallSection()
    for p in nodes:
        s.add_node(*p)
    for a, b, t in branches:
        s.add_branch(a, b, t)
    for c in cells:
        s.add_cell(c)
    return s


def i_section(b=0.3, h=0.6, tf=0.02, tw=0.012):
    nodes = [(-b / 2, -h / 2), (0, -h / 2), (b / 2, -h / 2), (-b / 2, h / 2), (0, h / 2), (b / 2, h / 2)]
    return wall(nodes, [(0, 1, tf), (1, 2, tf), (3, 4, tf), (4, 5, tf), (1, 4, tw)])


def test_i_section_open_torsion_and_centred_shear_centre():
    b, h, tf, tw = 0.3, 0.6, 0.02, 0.012
    p = i_section(b, h, tf, tw).compute()
    assert p.j == pytest.approx(2 * b * tf ** 3 / 3 + h * tw ** 3 / 3, rel=1e-14)
    assert p.shear_centre == pytest.approx((0.0, 0.0), abs=1e-14)
    assert p.iy == pytest.approx(2 * b * tf * (h / 2) ** 2 + tw * h ** 3 / 12, rel=1e-14)
    # Flange warping of a doubly symmetric I: tf b^3 h^2 / 24.
    assert p.warping_constant == pytest.approx(tf * b ** 3 * h ** 2 / 24, rel=1e-12)


def test_channel_shear_centre():
    b, h, tf, tw = 0.1, 0.3, 0.01, 0.008
    s = wall([(b, -h / 2), (0, -h / 2), (0, h / 2), (b, h / 2)], [(0, 1, tf), (1, 2, tw), (2, 3, tf)])
    p = s.compute()
    e = 3 * b * b * tf / (6 * b * tf + h * tw)
    # Measured from the web (y = 0) away from the flanges.
    assert p.centroid[0] + p.shear_centre[0] == pytest.approx(-e, rel=1e-12)
    assert p.shear_centre[1] == pytest.approx(0.0, abs=1e-15)


def test_strip_shear_areas():
    L, t = 0.8, 0.02
    p = wall([(0, 0), (L, 0)], [(0, 1, t)]).compute()
    assert p.a_sz is None
    assert p.a_sy == pytest.approx(5 / 6 * t * L, rel=1e-14)
    assert p.shear_centre == (0.0, 0.0) and p.warping_constant == 0.0


TUBE = [(-1.0, -0.5), (1.0, -0.5), (1.0, 0.5), (-1.0, 0.5)]


@pytest.mark.parametrize("order", [(0, 1, 2, 3), (2, 3, 0, 1), (3, 1, 0, 2), (1, 3, 2, 0)])
def test_tube_is_the_same_whatever_the_branch_order(order):
    b, h, t = 2.0, 1.0, 0.01
    edges = [(0, 1), (1, 2), (2, 3), (3, 0)]
    branches = [(edges[k][0], edges[k][1], t) for k in order]
    cell = [(order.index(k), 1) for k in range(4)]
    p = wall(TUBE, branches, [cell]).compute()
    assert p.j == pytest.approx(4 * (b * h) ** 2 / (2 * (b + h) / t), rel=1e-14)
    assert p.shear_centre == pytest.approx((0.0, 0.0), abs=1e-12)
    assert p.warping_constant == pytest.approx(t * b * b * h * h * (b - h) ** 2 / (24 * (b + h)), rel=1e-12)


def test_tube_without_a_cell_is_open():
    t = 0.01
    p = wall(TUBE, [(0, 1, t), (1, 2, t), (2, 3, t), (3, 0, t)]).compute()
    assert p.j == pytest.approx(6.0 * t ** 3 / 3, rel=1e-14)


def box_flow_shear_centre(b, h, tf, t_left, t_right, n=4000):
    """y of the shear centre of a rectangular box under a vertical shear, from
    its shear flow: the open flow of a cut box plus the circulatory flow that
    makes the twist zero, integrated on a fine mid-line."""
    corners = [(-b / 2, -h / 2), (b / 2, -h / 2), (b / 2, h / 2), (-b / 2, h / 2)]
    thick = [tf, t_right, tf, t_left]
    ys, zs, ts, ds = [], [], [], []
    for k in range(4):
        (y0, z0), (y1, z1) = corners[k], corners[(k + 1) % 4]
        f = (np.arange(n) + 0.5) / n
        ys.append(y0 + f * (y1 - y0))
        zs.append(z0 + f * (z1 - z0))
        ts.append(np.full(n, thick[k]))
        ds.append(np.full(n, math.hypot(y1 - y0, z1 - z0) / n))
    y, z, t, d = (np.concatenate(x) for x in (ys, zs, ts, ds))
    dy = np.concatenate([np.full(n, (corners[(k + 1) % 4][0] - corners[k][0]) / n) for k in range(4)])
    dz = np.concatenate([np.full(n, (corners[(k + 1) % 4][1] - corners[k][1]) / n) for k in range(4)])
    zc = np.sum(t * d * z) / np.sum(t * d)
    q0 = np.cumsum(t * (z - zc) * d) - 0.5 * t * (z - zc) * d
    qc = -np.sum(q0 * d / t) / np.sum(d / t)
    q = q0 + qc
    yc = np.sum(t * d * y) / np.sum(t * d)
    fz = np.sum(q * dz)
    mx = np.sum(q * ((y - yc) * dz - (z - zc) * dy))
    return mx / fz


def test_unsymmetric_box_shear_centre_from_its_shear_flows():
    b, h, tf = 2.0, 1.0, 0.015
    s = wall(TUBE, [(0, 1, tf), (1, 2, 0.01), (2, 3, tf), (3, 0, 0.02)], [[(0, 1), (1, 1), (2, 1), (3, 1)]])
    p = s.compute()
    assert p.shear_centre[0] == pytest.approx(box_flow_shear_centre(b, h, tf, 0.02, 0.01), rel=1e-6)
    assert p.shear_centre[1] == pytest.approx(0.0, abs=1e-12)


def trapezoid_box(split):
    # Top 6 m, bottom 3 m, 2 m deep, with cantilevers; the bottom flange in one or two pieces.
    nodes = [(-4.0, 1.0), (-3.0, 1.0), (3.0, 1.0), (4.0, 1.0), (1.5, -1.0), (-1.5, -1.0), (0.3, -1.0)]
    br = [(0, 1, 0.25), (1, 2, 0.25), (2, 3, 0.25), (5, 1, 0.4), (2, 4, 0.4)]
    if split:
        br += [(4, 6, 0.3), (6, 5, 0.3)]
        cell = [(1, -1), (3, -1), (6, -1), (5, -1), (4, -1)]
    else:
        br += [(4, 5, 0.3)]
        cell = [(1, -1), (3, -1), (5, -1), (4, -1)]
        nodes = nodes[:6]
    return wall(nodes, br, [cell])


def test_splitting_a_wall_changes_nothing():
    one, two = trapezoid_box(False).compute(), trapezoid_box(True).compute()
    for name in ("area", "iy", "iz", "iyz", "j", "warping_constant", "a_sy", "a_sz"):
        assert getattr(two, name) == pytest.approx(getattr(one, name), rel=1e-12), name
    assert two.shear_centre == pytest.approx(one.shear_centre, rel=1e-12, abs=1e-12)


def test_properties_into_a_cantilever():
    p = i_section().compute()
    props = p.to_props()
    assert len(props) == 11 and props[6] == p.iy + p.iz and props[7:] == p.extreme_fibres
    assert p.extreme_fibres == pytest.approx((0.15, 0.15, 0.3, 0.3), rel=1e-14)  # mid-line, no half thickness
    assert props[:6] == (p.area, p.a_sy, p.a_sz, p.j, p.iy, p.iz)
    m = v.Model()
    E, P, L = 2.1e11, 1e4, 8.0
    mat = m.add_material(E, nu=0.3)
    sec = m.add_section(*props)
    a, b = m.add_node(0, 0, 0), m.add_node(L, 0, 0)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.load_case().nodal_force(b, fz=-P)
    w = m.solve().node_disp(b, "dz")
    G = E / (2 * 1.3)
    assert -w == pytest.approx(P * L ** 3 / (3 * E * p.iy) + P * L / (G * p.a_sz), rel=1e-9)


def polygon(vertices, voids=()):
    s = v.PolygonSection()
    for p in vertices:
        s.add_vertex(*p)
    for h in voids:
        s.add_void(h)
    return s.compute()


@pytest.mark.parametrize("rect", [[(0, 0), (1, 0), (1, 2), (0, 2)], [(0, 0), (0, 2), (1, 2), (1, 0)]])
def test_rectangle_in_both_windings(rect):
    p = polygon(rect)
    assert (p.area, *p.centroid, p.iy, p.iz, p.iyz) == pytest.approx((2.0, 0.5, 1.0, 2 / 3, 1 / 6, 0.0), abs=1e-15)


def test_void_subtracts_its_own_inertia():
    outer = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
    hole = [(-0.5, -0.25), (-0.5, 0.25), (0.5, 0.25), (0.5, -0.25)]
    p = polygon(outer, [hole])
    assert p.area == pytest.approx(4 - 0.5)
    assert p.iy == pytest.approx(2 * 8 / 12 - 1 * 0.5 ** 3 / 12, rel=1e-14)
    assert p.iz == pytest.approx(2 * 8 / 12 - 0.5 * 1 / 12, rel=1e-14)


def test_random_polygons_against_shoelace_sums():
    rng = np.random.default_rng(42)
    for _ in range(20):
        n = int(rng.integers(3, 12))
        ang = np.sort(rng.uniform(0, 2 * np.pi, n))
        r = rng.uniform(0.5, 2.0, n)
        y, z = r * np.cos(ang) + 0.3, r * np.sin(ang) - 0.7
        p = polygon(list(zip(y, z)))
        y1, z1 = np.roll(y, -1), np.roll(z, -1)
        e = y * z1 - y1 * z
        a = e.sum() / 2
        yc, zc = ((y + y1) * e).sum() / (6 * a), ((z + z1) * e).sum() / (6 * a)
        iz = ((y * y + y * y1 + y1 * y1) * e).sum() / 12 - a * yc * yc
        iy = ((z * z + z * z1 + z1 * z1) * e).sum() / 12 - a * zc * zc
        iyz = ((2 * y * z + y * z1 + y1 * z + 2 * y1 * z1) * e).sum() / 24 - a * yc * zc
        assert (p.area, p.iy, p.iz, p.iyz) == pytest.approx((a, iy, iz, iyz), rel=1e-12, abs=1e-13)
        angle, i1, i2 = p.principal
        assert angle == pytest.approx(0.5 * math.atan2(2 * iyz, iz - iy), abs=1e-12)
        assert i1 + i2 == pytest.approx(iy + iz, rel=1e-12) and i1 >= i2


def test_mohr_angle_and_resal():
    assert v.principal_axis_angle(1.0, 0.0, 2.0) == 0.0
    assert v.principal_axis_angle(2.0, 1.0, 2.0) == math.pi / 4
    assert v.principal_axis_angle(2.0, -1.0, 2.0) == -math.pi / 4
    assert v.principal_axis_angle(1.0, 0.5, 3.0) == 0.5 * math.atan(1.0 / 2.0)
    assert v.thinwall_resal(100.0, [(0.01, 0.1, 2.0e5)]) == pytest.approx((200.0, -100.0, 2.0))
    assert v.thinwall_resal(0.0, []) == (0.0, 0.0, None)
    assert v.thinwall_resal(5.0, []) == (0.0, 5.0, 0.0)


def test_builders_count_per_list():
    s = v.ThinWallSection()
    assert [s.add_node(0, 0), s.add_node(1, 0), s.add_node(2, 0)] == [0, 1, 2]
    assert s.add_branch(0, 5, 0.1) == 0 and s.add_cell([(0, 1), (0, -1)]) == 0
    with pytest.raises(TypeError) as e:
        s.add_cell([(0, 1), [0, 1]])
    assert "while processing 'edges'" in e.value.__notes__
    with pytest.raises(TypeError):
        s.add_cell("ab")
    with pytest.raises(ValueError, match=r"^branch 0 references missing node 5$"):
        s.compute()
    p = v.PolygonSection()
    assert [p.add_vertex(0, 0), p.add_vertex(1, 0)] == [0, 1] and p.add_void([(0, 0)]) == 0


SQ = [(0, 0), (1, 0), (1, 1), (0, 1)]


@pytest.mark.parametrize("build, text", [
    (lambda: wall([], []), "wall graph has no branches"),
    (lambda: wall([(0, math.nan), (1, 0)], [(0, 1, 0.1)]), "non-finite input: node.z"),
    (lambda: wall([(0, 0), (1, 0)], [(0, 1, math.inf)]), "non-finite input: branch.thickness"),
    (lambda: wall([(0, 0), (1, 0)], [(0, 1, -0.5)]), "branch 0 has non-positive thickness -0.5"),
    (lambda: wall([(0, 0), (0, 0)], [(0, 1, 0.1)]), "branch 0 has zero length"),
    (lambda: wall(SQ, [(0, 1, 0.1)], [[(3, 1), (0, 1)]]), "cell 0 references missing branch 3"),
    (lambda: wall(SQ, [(0, 1, 0.1), (1, 2, 0.1)], [[(0, 1), (1, 1)]]), "cell 0 does not close"),
    (lambda: wall(SQ, [(0, 1, 0.1)], [[(0, 1)]]), "cell 0 does not close"),
    (lambda: wall(SQ, [(0, 1, 0.1), (1, 2, 0.1), (2, 3, 0.1), (3, 0, 0.1)], [[(3, -1), (2, -1), (1, -1), (0, -1)]]),
     "cell 0 has non-positive enclosed area -1"),
    (lambda: wall([(0, 0), (1, 0), (5, 5), (6, 5)], [(0, 1, 0.1), (2, 3, 0.1)]),
     "non-finite input: sectorial omega (disconnected graph)"),
])
def test_wall_texts(build, text):
    with pytest.raises(ValueError) as e:
        build().compute()
    assert str(e.value) == text


@pytest.mark.parametrize("verts, voids, text", [
    ([(0, 0), (1, 0)], [], "polygon exterior has fewer than three vertices"),
    ([(0, 0), (1, 0), (1, math.nan)], [], "non-finite input: polygon vertex"),
    ([(0, 0), (1, 0), (2, 0)], [], "polygon encloses non-positive net area 0"),
    (SQ, [[(0.2, 0.2), (1.5, 0.2), (0.2, 0.8)]], "polygon void 0 is not strictly inside the exterior"),
    (SQ, [[(0.0, 0.0), (0.5, 0.2), (0.2, 0.5)]], "polygon void 0 is not strictly inside the exterior"),
    (SQ, [[(0.2, 0.2), (0.4, 0.4)]], "polygon void 0 is not strictly inside the exterior"),
])
def test_polygon_texts(verts, voids, text):
    with pytest.raises(ValueError) as e:
        polygon(verts, voids)
    assert str(e.value) == text


def test_resal_texts():
    for args, name in (((math.inf, []), "v_applied"), ((1.0, [(math.nan, 0, 0)]), "flange area"),
                       ((1.0, [(1, math.inf, 0)]), "flange tan_alpha"), ((1.0, [(1, 0, math.nan)]), "flange sigma"),
                       ((1.0, [(1e308, 10.0, 1e308)]), "delta_v")):
        with pytest.raises(ValueError) as e:
            v.thinwall_resal(*args)
        assert str(e.value) == f"non-finite Resal quantity: {name}"
