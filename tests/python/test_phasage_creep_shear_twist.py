"""Every deformation of the concrete creeps with the same coefficient: the
shear strains of a section with shear areas and the twist creep as the axial
strain and the curvatures do.  A homogeneous structure of one concrete cast
and loaded at once keeps its forces under creep and every deformation grows
by 1 + ratio * phi (the first creep theorem): on a two-span girder with shear
areas in its plane, on a spatial one loaded across both planes, on a tapered
one, and on a girder curved in plan whose torsion carries part of the load;
under every kernel, at 4 and 16 bars a span, and on every route that creeps
(Dates, the second-order rate form, save points, chains, the held-load
driver)."""
import math

import pytest

import vantelorix as v

LAW = v.Concrete("ec2", 40.0)
RATIO = LAW.creep_strain_ratio()
CHAIN = v.KelvinChain.fit_default(LAW)
T0, T_END = 28.0, 10000.0
SPAN, R = 30.0, 40.0


def kernel_phi(kernel, t, tau):
    if kernel == "kelvin_chain":
        s = CHAIN.state()
        s.add_stress(CHAIN.coeffs_at(tau), 1.0)
        s.advance(t - tau)
        return s.creep()
    return LAW.creep_coefficient(t, tau) - LAW.creep_coefficient(tau, tau)


# Each girder: its model option, section, load, the displacements that creep
# alone (the shrinkage moves the others freely) and those read inside its
# bars, in their own axes.
SHAPES = {
    # In its plane, with the shear area of that plane.
    "plane": ("plane", dict(sx=6.0, sy=2.5, iz=4.0), dict(wy=-1.5e5), ("dy", "rz"), ("dy",)),
    # Loaded across both planes, both shear areas, no torsion.
    "spatial": ("spatiale", dict(sx=6.0, sy=2.5, sz=1.5, ix=3.0, iy=4.0, iz=2.0), dict(wy=-0.5e5, wz=-1.5e5),
                ("dy", "dz", "ry", "rz"), ("dy", "dz")),
    # Curved in plan (radius 40 m) under a vertical load: bending, shear and torsion.
    "curved": ("spatiale", dict(sx=6.0, sy=2.5, sz=1.5, ix=3.0, iy=4.0, iz=6.0), dict(wz=-1.5e5),
               ("dz", "rx", "ry"), ("dz", "rx")),
    # The same curve without shear areas: the twist alone beside the curvatures.
    "curved_no_shear": ("spatiale", dict(sx=6.0, ix=3.0, iy=4.0, iz=6.0), dict(wz=-1.5e5), ("dz", "rx", "ry"),
                        ("dz", "rx")),
    # A plane girder deepening linearly along each bar: the rigidities
    # divide the creep strains along the bar.
    "tapered": ("plane", None, dict(wy=-1.5e5), ("dy", "rz"), ("dy",)),
}


def girder(shape, per_span):
    option, section, load, _, _ = SHAPES[shape]
    m = v.Model(option)
    mat = m.add_material(E=3.5e10, nu=0.2)
    if section is None:
        sec = m.add_section_var_lin(dict(sx=5.0, sy=2.0, ix=1.0, iy=1.0, iz=3.0),
                                    dict(sx=7.0, sy=3.0, ix=1.0, iy=1.0, iz=6.0), "y")
    else:
        sec = m.add_section(**section)
    n = 2 * per_span
    if shape.startswith("curved"):
        angle = 2 * SPAN / R
        nodes = [m.add_node(R * math.sin(angle * i / n), R * (1 - math.cos(angle * i / n)), 0.0) for i in range(n + 1)]
    else:
        nodes = [m.add_node(2 * SPAN * i / n, 0.0, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    ends = [nodes[0], nodes[per_span], nodes[-1]]
    if option == "plane":
        blocks = ["dx dy", "dy", "dy"]
    elif shape == "spatial":
        blocks = ["dx dy dz rx", "dy dz", "dy dz"]
    else:
        # Rotations held at the three supports, the plan held without
        # restraint (the middle in x and y, the first end in y).
        blocks = ["dy dz rx ry", "dx dy dz rx ry", "dz rx ry"]
    for node, b in zip(ends, blocks):
        m.support(node, b)
    w = v.PhaseLoads()
    for b in bars:
        w.bar_uniform(b, **load)
    return m, nodes, bars, ends, w


FORCES = ("N", "Ty", "Tz", "Mx", "My", "Mz")


def assert_crept_alike(r, shape, nodes, bars, growth, before=0, after=1, inside=True):
    """Forces kept and every creeping deformation `growth` times the elastic
    one, at the nodes and inside the bars (at their ends only, `inside`
    False), each to 1e-9 of its scale."""
    xs = (0.0, 0.3, 1.0) if inside else (0.0, 1.0)
    f0 = [r.bar_force_at(b, c, x, before) for b in bars for c in FORCES for x in xs]
    f1 = [r.bar_force_at(b, c, x, after) for b in bars for c in FORCES for x in xs]
    scale = max(abs(f) for f in f0)
    assert max(abs(a - b) for a, b in zip(f0, f1)) <= 1e-9 * scale
    _, _, _, at_nodes, local = SHAPES[shape]
    reads = [(dof, [lambda n, k, d=dof: r.node_disp(n, d, k)], nodes) for dof in at_nodes]
    reads += [(dof, [lambda b, k, d=dof: r.bar_disp_at(b, d, 0.3, k)], bars) for dof in local if inside]
    for dof, (read,), where in reads:
        d0 = [read(x, before) for x in where]
        d1 = [read(x, after) for x in where]
        size = max(abs(d) for d in d0)
        assert size > 0.0, dof
        assert max(abs(b - growth * a) for a, b in zip(d0, d1)) <= 1e-9 * growth * size, dof


@pytest.mark.parametrize("per_span", [4, 16])
@pytest.mark.parametrize("kernel", ["one_shot", "volterra", "kelvin_chain"])
@pytest.mark.parametrize("shape", ["plane", "spatial", "curved", "curved_no_shear", "tapered"])
def test_homogeneous_girder_keeps_its_forces_and_grows_by_one_plus_ratio_phi(shape, kernel, per_span):
    m, nodes, bars, ends, w = girder(shape, per_span)
    tl = v.Timeline()
    tl.activate(bars, ends)
    tl.charg(w)
    tl.etat("loaded")
    tl.date(T_END)
    r = m.solve_phasage(LAW, T0, tl, kernel=kernel).results()
    assert_crept_alike(r, shape, nodes, bars, 1 + RATIO * kernel_phi(kernel, T_END, T0))


def test_rate_form_under_second_order_creeps_shear_and_twist_alike():
    # No axial force: second order adds nothing, and the chain's rate form
    # creeps the girder as the linear kernels do (a second-order state is
    # read at the bars' ends).
    m, nodes, bars, ends, w = girder("curved", 4)
    tl = v.Timeline()
    tl.activate(bars, ends)
    tl.set_regime("second_order")
    tl.charg(w)
    tl.etat("loaded")
    tl.date(T_END)
    r = m.solve_phasage(LAW, T0, tl, kernel="kelvin_chain").results()
    assert_crept_alike(r, "curved", nodes, bars, 1 + RATIO * kernel_phi("kelvin_chain", T_END, T0), inside=False)


def test_save_point_and_chain_creep_shear_and_twist_as_one_run():
    m, nodes, bars, ends, w = girder("curved", 4)
    head = v.Timeline()
    head.activate(bars, ends)
    head.charg(w)
    head.etat("loaded")
    head.date(400.0)
    head.sauver("mid")
    tail = v.Timeline()
    tail.date(T_END)
    tail.etat("crept")
    text = m.solve_phasage(LAW, T0, head).snapshot_json("mid")
    assert '"shear_twist_strain"' in text          # the creep strains along the bars are saved
    resumed = m.resume_phasage(LAW, text, tail).results()
    chained = m.solve_phasage_chain(LAW, T0, [head, tail]).results()
    growth = 1 + RATIO * kernel_phi("one_shot", T_END, T0)
    for r in (resumed, chained):
        assert_crept_alike(r, "curved", nodes, bars, growth)
    for n in nodes:
        for dof in ("dz", "rx", "ry"):
            assert resumed.node_disp(n, dof, 1) == chained.node_disp(n, dof, 1)


@pytest.mark.parametrize("shape", ["spatial", "curved"])
def test_held_load_driver_creeps_shear_and_twist_alike(shape):
    m, nodes, bars, ends, w = girder(shape, 4)
    case = m.load_case()
    for b in bars:
        case.bar_uniform(b, **SHAPES[shape][2])
    r = m.solve_creep_phasing(LAW, T0, [365.0, T_END])
    elastic = m.solve()
    growth = 1 + RATIO * kernel_phi("one_shot", T_END, T0)
    for b in bars:
        for c in FORCES:
            assert r.bar_force_at(b, c, 0.3, 1) == pytest.approx(elastic.bar_force_at(b, c, 0.3), rel=1e-9, abs=1e-3)
    for n in nodes:
        for dof in SHAPES[shape][3]:
            assert r.node_disp(n, dof, 1) == pytest.approx(growth * elastic.node_disp(n, dof), rel=1e-9, abs=1e-15)
