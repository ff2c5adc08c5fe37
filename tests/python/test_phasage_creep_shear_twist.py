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


def three_span_beam(loads, tapered=False):
    """A plane three-span beam of 10 m bars with a small shear area (deepening
    along each bar if `tapered`), its middle bar carrying
    `loads(phase_loads, bar)`: (model, nodes, bars, phase_loads)."""
    m = v.Model("plane")
    mat = m.add_material(E=3.5e10, nu=0.2)
    if tapered:
        sec = m.add_section_var_lin(dict(sx=5.0, sy=0.4, ix=1.0, iy=1.0, iz=3.0),
                                    dict(sx=7.0, sy=0.6, ix=1.0, iy=1.0, iz=6.0), "y")
    else:
        sec = m.add_section(sx=6.0, sy=0.5, iz=4.0)
    nodes = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(4)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(3)]
    for node, held in zip(nodes, ("dx dy", "dy", "dy", "dy")):
        m.support(node, held)
    w = v.PhaseLoads()
    loads(w, bars[1])
    return m, nodes, bars, w


# Where the shear force steps inside a bar (a concentrated force, at the bar's
# origin too; a tendon force varying along its bar carried piece by piece),
# the axis turns by the shear strain's step: the rotation read at the step
# itself is the origin side's, after creep as before it.
STEPS = {
    "point at 0.37": (lambda w, b: w.bar_concentrated(b, 0.37, fy=-3e6), (0.37,)),
    "point at the origin": (lambda w, b: (w.bar_concentrated(b, 0.0, fy=-3e6), w.bar_uniform(b, wy=-1e5)), (0.0,)),
    "two points": (lambda w, b: (w.bar_concentrated(b, 0.2, fy=-1e6), w.bar_concentrated(b, 0.7, fy=2e6)),
                   (0.2, 0.7)),
    # The rigidities along the bar divide the strains on either side.
    "points on a tapered bar": (
        lambda w, b: (w.bar_concentrated(b, 0.0, fy=-1e6), w.bar_concentrated(b, 0.37, fy=-3e6)), (0.0, 0.37), True),
}


@pytest.mark.parametrize("kernel", ["one_shot", "kelvin_chain"])
@pytest.mark.parametrize("case", sorted(STEPS))
def test_rotation_read_at_a_shear_step_grows_as_on_its_origin_side(case, kernel):
    loads, steps, *tapered = STEPS[case]
    m, nodes, bars, w = three_span_beam(loads, *tapered)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    tl.charg(w)
    tl.etat("loaded")
    tl.date(T_END)
    r = m.solve_phasage(LAW, T0, tl, kernel=kernel).results()
    growth = 1 + RATIO * kernel_phi(kernel, T_END, T0)
    for at in steps:
        for xi in (at, at + 1e-9):
            before = r.bar_disp_at(bars[1], "rz", xi, 0)
            assert r.bar_disp_at(bars[1], "rz", xi, 1) == pytest.approx(growth * before, rel=1e-9)
        # The origin side's value at the step itself.
        if at > 0.0:
            assert r.bar_disp_at(bars[1], "rz", at, 0) == pytest.approx(r.bar_disp_at(bars[1], "rz", at - 1e-9, 0),
                                                                         rel=1e-6)


def test_save_point_keeps_the_shear_step():
    # The step's strain is saved as its own action and read back so: a run
    # resumed from the save point reads the rotation at the step as the
    # chained run does.
    m, nodes, bars, w = three_span_beam(STEPS["point at 0.37"][0])
    head = v.Timeline()
    head.activate(bars, nodes)
    head.charg(w)
    head.etat("loaded")
    head.date(400.0)
    head.sauver("mid")
    tail = v.Timeline()
    tail.date(T_END)
    tail.etat("crept")
    text = m.solve_phasage(LAW, T0, head).snapshot_json("mid")
    assert '"shear_step_strain"' in text
    resumed = m.resume_phasage(LAW, text, tail).results()
    chained = m.solve_phasage_chain(LAW, T0, [head, tail]).results()
    growth = 1 + RATIO * kernel_phi("one_shot", T_END, T0)
    for xi in (0.0, 0.37, 0.37 + 1e-9, 0.5):
        at_step = resumed.bar_disp_at(bars[1], "rz", xi, 1)
        assert at_step == chained.bar_disp_at(bars[1], "rz", xi, 1)
        assert at_step == pytest.approx(growth * resumed.bar_disp_at(bars[1], "rz", xi, 0), rel=1e-9)


def test_rotation_read_at_the_knots_of_a_friction_tendon_grows_alike():
    # A tendon with friction over two 30 m bars, its force carried along each
    # bar piece by piece (knots at quarters): the rotation read anywhere,
    # knots included, grows by the creep factor.
    m = v.Model("plane")
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=6.0, sy=2.5, iz=4.0)
    nodes = [m.add_node(30.0 * i, 0.0, 0.0) for i in range(3)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(2)]
    for node, held in zip(nodes, ("dx dy", "dy", "dy")):
        m.support(node, held)
    tl = v.Timeline()
    tl.activate(bars, nodes)
    for i, b in enumerate(bars):
        s = 30.0 * i + 15.0
        # ap tiny: no loss, the tendon's force held as it was tensioned.
        tl.prestress_losses(v.Tendon(b, 0.0, -0.8, 0.0, 20e6), mu=0.2, alpha=0.055 * s, k=0.001, s=s, ep=1.95e11,
                            ap=1e-12, tendon_length=60.0)
    tl.etat("tensioned")
    tl.date(T_END)
    r = m.solve_phasage(LAW, T0, tl).results()
    growth = 1 + RATIO * kernel_phi("one_shot", T_END, T0)
    reads = [(b, xi / 8) for b in bars for xi in range(9)]
    before = [r.bar_disp_at(b, "rz", xi, 0) for b, xi in reads]
    after = [r.bar_disp_at(b, "rz", xi, 1) for b, xi in reads]
    scale = max(abs(x) for x in before)
    assert max(abs(a - growth * b) for a, b in zip(after, before)) <= 1e-8 * growth * scale
