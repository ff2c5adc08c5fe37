"""Every load kind and every analysis that reads a bar's geometry, on bars with
rigid end offsets (at one end, at both, along, across and below the bar,
rolled, drawn backwards), against the same structure with each offset drawn
as a bar 1e6 times as stiff between the node and the bar end.  One table:
each row runs the offset model and the stiff-bar model the same way and
compares what it reads (node displacements, reactions, forces and
displacements along the flexible bars, eigenvalues, histories) to the stiff
bars' own error."""
import math

import numpy as np
import pytest

import vantelorix as v

DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
COMPS = ("N", "Ty", "Tz", "Mx", "My", "Mz")
XI = (0.0, 0.3, 0.5, 1.0)
STIFF = 1.0e6

# Four bars over five nodes 6 m apart along X: (origin, extremity, ecc_or, ecc_ex, beta).
GEOMETRY = {
    "spatiale": [
        (0, 1, None, (-0.8, 0.0, 0.0), 0.0),               # along, at one end
        (1, 2, (0.7, 0.0, 0.3), (-0.5, 0.2, 0.0), 0.4),    # both ends, along and across, rolled
        (3, 2, (-0.6, 0.0, 0.0), (0.4, 0.0, -0.2), 0.0),   # drawn backwards
        (3, 4, (0.0, 0.0, -0.6), (0.0, 0.0, -0.6), 0.3),   # hung below, rolled
    ],
    # Arms along their bars only (see the note on second order below).
    "spatiale along": [
        (0, 1, None, (-0.8, 0.0, 0.0), 0.0),
        (1, 2, (0.7, 0.0, 0.0), (-0.5, 0.0, 0.0), 0.4),
        (3, 2, (-0.6, 0.0, 0.0), (0.4, 0.0, 0.0), 0.0),
        (3, 4, (0.5, 0.0, 0.0), None, 0.3),
    ],
    "plane": [
        (0, 1, None, (-0.8, 0.0, 0.0), 0.0),
        (1, 2, (0.7, 0.3, 0.0), (-0.5, 0.0, 0.0), 0.0),
        (3, 2, (-0.6, 0.0, 0.0), (0.4, -0.2, 0.0), math.pi),  # backwards, y kept up
        (3, 4, (0.0, -0.6, 0.0), (0.0, -0.6, 0.0), 0.0),
    ],
    "grill": [
        (0, 1, None, (-0.8, 0.0, 0.0), 0.0),
        (1, 2, (0.7, 0.0, 0.0), (-0.5, 0.2, 0.0), 0.0),
        (3, 2, (-0.6, 0.3, 0.0), (0.4, 0.0, 0.0), 0.0),
        (3, 4, (0.0, -0.6, 0.0), (0.0, -0.6, 0.0), 0.0),
    ],
}
# The same bars 10 m up, where a wind profile reaches every flexible part.
GEOMETRY["spatiale high"] = GEOMETRY["spatiale"]
LIFT = {"spatiale high": 10.0}
SUPPORTS = {
    "spatiale": {0: "dx dy dz rx", 2: "dy dz", 4: "dy dz rx"},
    "plane": {0: "dx dy", 2: "dy", 4: "dy"},
    "grill": {0: "dz rx", 2: "dz", 4: "dz rx"},
}


class Frame:
    """The structure with offsets, or with stiff bars in their place: the
    first five nodes and the four flexible bars are the same in both."""

    def __init__(self, geometry, stiff):
        option = geometry.split()[0]
        self.option = option
        m = self.model = v.Model(option)
        mat = m.add_material(E=3.5e10, nu=0.2, rho=2500.0, alpha_temp=1e-5)
        # The arms carry no mass, weight or creep, as offsets do not.
        rigid = m.add_material(E=3.5e10 * STIFF, nu=0.2)
        sec = m.add_section(sx=0.5, ix=0.02, iy=0.04, iz=0.06)
        xs = [6.0 * i for i in range(5)]
        z = LIFT.get(geometry, 0.0)
        self.nodes = [m.add_node(x, 0.0, z) for x in xs]
        self.flex, self.bars = [], []
        # Per flexible bar, the stiff bar drawn for each end's offset (None without).
        self.arms = []
        for a, b, eo, ee, beta in GEOMETRY[geometry]:
            if not stiff:
                self.flex.append(m.add_bar(self.nodes[a], self.nodes[b], sec, mat, beta=beta, ecc_or=eo, ecc_ex=ee))
                self.bars.append(self.flex[-1])
                continue
            ends, arms = [], []
            for k, e in ((a, eo), (b, ee)):
                if e is None:
                    ends.append(self.nodes[k])
                    arms.append(None)
                    continue
                end = m.add_node(xs[k] + e[0], e[1], z + e[2])
                self.bars.append(m.add_bar(self.nodes[k], end, sec, rigid))
                arms.append(self.bars[-1])
                ends.append(end)
            self.flex.append(m.add_bar(ends[0], ends[1], sec, mat, beta=beta))
            self.bars.append(self.flex[-1])
            self.arms.append(arms)
        self.supports = SUPPORTS[option]
        for k, d in self.supports.items():
            m.support(self.nodes[k], d)

    def dofs(self):
        return [d for d in DOFS if not (self.option == "plane" and d in ("dz", "rx", "ry"))
                and not (self.option == "grill" and d in ("dx", "dy", "rz"))]

    def comps(self):
        keep = {"plane": ("N", "Ty", "Mz"), "grill": ("Tz", "Mx", "My")}.get(self.option, COMPS)
        return keep

    def readings(self, r, case=0, along=XI):
        dofs = self.dofs()
        u = [r.node_disp(n, d, case) for n in self.nodes for d in dofs]
        re = [r.reaction(self.nodes[k], d, case) for k in self.supports for d in dofs]
        f = [r.bar_force_at(b, c, xi, case) for b in self.flex for c in self.comps() for xi in along]
        out = [u, re, f]
        if along is XI:
            out.append([r.bar_disp_at(b, d, xi, case) for b in self.flex for d in dofs for xi in along])
        return out


def static(add):
    def run(f):
        add(f.model.load_case(), f.flex)
        return f.readings(f.model.solve())
    return run


def each(call):
    return lambda lc, flex: [call(lc, b) for b in flex]


def bar_loads(lc, flex):
    for b in flex:
        lc.bar_uniform(b, wx=-5e4, wy=-2e3, wz=-5e3)
        lc.bar_concentrated(b, 0.3, fy=1e3, fz=-8e3)


def second_order(f):
    lc = f.model.load_case()
    if f.option == "plane":
        for b in f.flex:
            lc.bar_uniform(b, wx=-5e4, wy=-2e3)
            lc.bar_concentrated(b, 0.3, fy=-8e3)
    else:
        bar_loads(lc, f.flex)
    lc.nodal_force(f.nodes[4], fx=-3e6)
    # Values inside the bars are not kept by a second-order state: the ends.
    return f.readings(f.model.solve_second_order(0).results(), along=(0.0, 1.0))


def buckling(f):
    lc = f.model.load_case()
    lc.nodal_force(f.nodes[4], fx=-1e6)
    for b in f.flex:
        lc.bar_uniform(b, wz=-1e3) if f.option != "plane" else lc.bar_uniform(b, wy=-1e3)
    return [f.model.buckling_loads(0)[:6]]


def modal(f):
    return [f.model.modal_frequencies()[:8]]


def time_history(f):
    m = f.model
    rows = m.harmonic_force(f.nodes[1], 2, 1e5, 30.0, 0.002, 200)
    u = m.time_history(0.002, rows)[0]
    return [np.array(m.free_to_full(u))[::10, :30].ravel()]


def corotational(f):
    lc = f.model.load_case()
    lc.nodal_force(f.nodes[1], fz=-2e6, fy=3e5)
    lc.nodal_force(f.nodes[3], fz=-1e6, mx=2e5)
    lc.nodal_force(f.nodes[4], fx=-5e6)
    r = f.model.solve_nonlinear()
    return [[r.node_disp(n, d) for n in f.nodes for d in DOFS],
            [r.reaction(f.nodes[k], d) for k in f.supports for d in DOFS],
            [x for b in f.flex for x in r.bar_force_local(b)]]


def timeline_of(f, events, states=2):
    tl = v.Timeline()
    tl.activate(f.bars, [f.nodes[k] for k in f.supports])
    events(tl, f.flex)
    r = f.model.solve_phasage(v.Concrete("ec2", 40.0, material=1), 28.0, tl).results()
    return [x for k in range(states) for x in f.readings(r, k)]


def loads_then_creep(tl, flex):
    pl = v.PhaseLoads()
    pl.self_weight()
    for b in flex:
        pl.bar_uniform(b, wz=-5e3, wy=1e3)
        pl.bar_concentrated(b, 0.3, fz=-8e3, fx=2e3)
    tl.charg(pl)
    tl.etat("loaded")
    tl.date(400.0)
    tl.etat("crept")


def tendons(tension):
    def events(tl, flex):
        for b in flex:
            tension(tl, v.Tendon(b, 0.1, -0.2, 0.05, 2e6))
        tl.etat("tensioned")
        tl.date(300.0)
        tl.etat("crept")
    return events


def hinge_and_jack(tl, flex, nodes):
    pl = v.PhaseLoads()
    for b in flex:
        pl.bar_uniform(b, wz=-5e3, wy=1e3)
    tl.place_hinge(flex[1], "extremity", ry=True)
    tl.charg(pl)
    tl.etat("hinged")
    tl.jack(nodes[2], "dz", -0.01)
    tl.etat("jacked")
    tl.close_hinge(flex[1], "extremity")
    tl.charg(pl)
    tl.etat("closed")


def staged(f):
    st = v.Stage()
    st.activate_bars(f.bars)
    st.activate_supports([f.nodes[k] for k in f.supports])
    st.self_weight()
    for b in f.flex:
        st.bar_uniform(b, wz=-5e3)
        st.bar_concentrated(b, 0.3, fz=-8e3)
        st.thermal(b, 10.0, 3.0, -2.0)
    return f.readings(f.model.solve_staged_construction([st]))


def creep_phasing(f):
    bar_loads(f.model.load_case(), f.flex)
    r = f.model.solve_creep_phasing(v.Concrete("ec2", 40.0, material=1), 28.0, [100.0, 1000.0])
    return f.readings(r, 0) + f.readings(r, 1)


def influence_line(f):
    """Mz of every flexible bar under a unit load at each node: the line on
    the offset model, each ordinate a static solve on the stiff-bar model (the
    lines of the stiff-bar model itself are held to these solves beside the
    ill-conditioned influence-line tests)."""
    m = f.model
    if not f.stiff:
        return [[m.influence_line("bar_force", f.nodes, 2, bar=b, xi=xi, force_comp="mz").il_at(6.0 * k)
                 for b in f.flex for xi in (0.0, 0.5, 1.0) for k in range(5)]]
    for n in f.nodes:
        m.load_case().nodal_force(n, fz=1.0)
    r = m.solve()
    return [[r.bar_force_at(b, "Mz", xi, k) for b in f.flex for xi in (0.0, 0.5, 1.0) for k in range(5)]]


# Points along the row of nodes, on the rigid zones and on the flexible
# parts, none at a section read below (the flexible parts' ends and middles).
SURFACE_XS = [0.35 + 0.5 * i for i in range(48)]


def influence_surface(f):
    """My of every flexible bar under a unit load at each node and every
    0.5 m between them, read off a surface over the row of nodes on the
    offset model and by static solves on the stiff-bar model, the load
    standing on the stiff bar or the flexible bar beneath its point."""
    m = f.model
    if not f.stiff:
        return [[m.influence_surface("bar_force", [f.nodes], 2, bar=b, xi=xi, force_comp="my").at(6.0 * k, 0.0)
                 for b in f.flex for xi in (0.0, 0.5, 1.0) for k in range(5)],
                [m.influence_surface("bar_force", [f.nodes], 2, bar=b, xi=xi, force_comp="my").at(x, 0.0)
                 for b in f.flex for xi in (0.0, 0.5, 1.0) for x in SURFACE_XS]]
    for n in f.nodes:
        m.load_case().nodal_force(n, fz=1.0)
    for x in SURFACE_XS:
        lc = m.load_case()
        for (a, b, eo, ee, _), arms, flex in zip(GEOMETRY["spatiale"], f.arms, f.flex):
            if not min(6.0 * a, 6.0 * b) < x < max(6.0 * a, 6.0 * b):
                continue
            xa, xb = 6.0 * a + (eo[0] if eo else 0.0), 6.0 * b + (ee[0] if ee else 0.0)
            if min(xa, xb) <= x <= max(xa, xb):
                lc.bar_concentrated(flex, (x - xa) / (xb - xa), fz=1.0)
            else:
                k, end, arm = (a, xa, arms[0]) if abs(x - 6.0 * a) < abs(x - 6.0 * b) else (b, xb, arms[1])
                lc.bar_concentrated(arm, (x - 6.0 * k) / (end - 6.0 * k), fz=1.0)
    r = m.solve()
    return [[r.bar_force_at(b, "My", xi, k) for b in f.flex for xi in (0.0, 0.5, 1.0) for k in range(5)],
            [r.bar_force_at(b, "My", xi, 5 + j) for b in f.flex for xi in (0.0, 0.5, 1.0)
             for j in range(len(SURFACE_XS))]]


def mean_wind(f):
    """Drag, lift and torque on the flexible parts, at their own heights and
    over their own lengths; the arms (and the stiff bars drawn for them)
    take none."""
    field = v.WindField(v.wind_profile_power(30.0, 10.0, 0.16), (0.3, 1.0, 0.0))
    for b in f.bars:
        field.set_bar_aero(b, v.aero_section_constant(2.0, *((1.3, 0.4, 0.1) if b in f.flex else (0.0, 0.0, 0.0))))
    f.model.wind_loadcase(field)
    return f.readings(f.model.solve())


def uplift(f):
    """Compression-only supports under two inner nodes, one pressed and one
    lifting off."""
    m = f.model
    m.unilateral_support(f.nodes[1], "dz")
    m.unilateral_support(f.nodes[3], "dz")
    lc = m.load_case()
    bar_loads(lc, f.flex)
    lc.nodal_force(f.nodes[3], fz=2e5)
    r = m.solve_uplift()
    return f.readings(r)[:3] + [[r.reaction(f.nodes[k], "dz") for k in (1, 3)]]


def about_a_state(f):
    """Frequencies and buckling multipliers about a loaded state, and the
    multiplier of one case over another locked in, by bisection."""
    m = f.model
    bar_loads(m.load_case(), f.flex)
    m.load_case().nodal_force(f.nodes[4], fx=-1e6)
    state = m.tangent_of_case(m.solve(), 0)
    more = v.PhaseLoads()
    more.nodal_force(f.nodes[4], fx=-1e6)
    return [m.modal_frequencies_on_state(state)[:6], m.buckling_on_state(state, more)[:4],
            [m.buckling_lambda_bisection(1, 0)]]


def ruin(f):
    lc = f.model.load_case()
    lc.nodal_force(f.nodes[1], fz=-2e6)
    lc.nodal_force(f.nodes[4], fx=-5e6)
    r = f.model.ruin_load()
    return [[r.lambda_lower, r.lambda_upper]]


def cables(f):
    """Two catenary cables from a mast head anchored at the joints of the
    offset bars."""
    m = f.model
    top = m.add_node(12.0, 0.0, 8.0)
    m.support(top, "dx dy dz rx ry rz")
    for n in (f.nodes[1], f.nodes[3]):
        m.add_cable_element(top, n, 10.0, 2e9, 50.0)
    lc = m.load_case()
    lc.nodal_force(f.nodes[1], fz=-3e5)
    lc.nodal_force(f.nodes[3], fy=1e4, fz=-2e5)
    return f.readings(m.solve_cable_static().results(), along=(0.0, 1.0))


ROWS = [
    # loads, linear statics and the readings along the bars
    ("uniform", "spatiale", static(each(lambda lc, b: lc.bar_uniform(b, wx=1e3, wy=-2e3, wz=-5e3)))),
    ("uniform local", "spatiale", static(each(lambda lc, b: lc.bar_uniform(b, wx=1e3, wy=-2e3, wz=-5e3,
                                                                           local=True)))),
    ("uniform projected", "spatiale", static(each(lambda lc, b: lc.bar_uniform(b, wy=-2e3, wz=-5e3,
                                                                               projected=True)))),
    ("concentrated", "spatiale", static(each(lambda lc, b: lc.bar_concentrated(b, 0.3, fx=1e3, fy=2e3, fz=-8e3)))),
    ("concentrated local", "spatiale", static(each(lambda lc, b: lc.bar_concentrated(b, 0.3, fx=1e3, fy=2e3,
                                                                                     fz=-8e3, local=True)))),
    ("trapezoidal part", "spatiale", static(each(lambda lc, b: lc.bar_linear(b, wy1=1e3, wz1=-2e3, wz2=-6e3,
                                                                             x1=0.2, x2=0.7)))),
    ("parabolic", "spatiale", static(each(lambda lc, b: lc.bar_parabolic(b, wz0=-1e3, wym=1e3, wzm=-4e3,
                                                                         wz1=-2e3)))),
    ("strain", "spatiale", static(each(lambda lc, b: lc.imposed_strain(b, 1e-4, 1e-5, 2e-5, -3e-5)))),
    ("strain linear", "spatiale", static(each(lambda lc, b: lc.imposed_strain_linear(
        b, 0.1, 0.8, [1e-4, 0, 2e-5, 0], [0, 1e-5, 0, -3e-5])))),
    ("strain parabolic", "spatiale", static(each(lambda lc, b: lc.imposed_strain_parabolic(
        b, [1e-4, 0, 2e-5, 0], [0, 1e-5, 0, -3e-5], [2e-5, 0, 1e-5, 1e-5])))),
    ("thermal and gradients", "spatiale", static(each(lambda lc, b: lc.thermal(b, 20.0, 5.0, -8.0)))),
    ("self weight", "spatiale", static(lambda lc, flex: lc.self_weight())),
    ("self weight sideways", "spatiale", static(lambda lc, flex: lc.self_weight(3.0, 2.0, -9.81))),
    ("dislocation", "spatiale", static(each(lambda lc, b: lc.dislocation(b, 0.4, [1e-3, 1e-4, 2e-4, -3e-4])))),
    ("shear dislocation", "spatiale", static(each(lambda lc, b: lc.shear_dislocation(b, 0.4, 1e-3, -2e-3)))),
    ("plane uniform and point", "plane", static(each(lambda lc, b: (lc.bar_uniform(b, wx=1e3, wy=-2e3),
                                                                    lc.bar_concentrated(b, 0.3, fy=-5e3,
                                                                                        local=True))))),
    ("plane trapezoidal and parabolic", "plane", static(each(lambda lc, b: (
        lc.bar_linear(b, wy1=-1e3, wy2=-3e3, x1=0.1, x2=0.6), lc.bar_parabolic(b, wx0=1e3, wym=-2e3))))),
    ("plane strain and thermal", "plane", static(each(lambda lc, b: (lc.imposed_strain(b, 1e-4, 0, 0, 2e-5),
                                                                     lc.thermal(b, 15.0, 4.0, 0.0))))),
    ("plane self weight", "plane", static(lambda lc, flex: lc.self_weight(1.0, -9.81, 0.0))),
    ("plane dislocations", "plane", static(each(lambda lc, b: (lc.dislocation(b, 0.4, [1e-3, 0, 0, 2e-4]),
                                                               lc.shear_dislocation(b, 0.6, vy=1e-3))))),
    ("grillage loads", "grill", static(each(lambda lc, b: (lc.bar_uniform(b, wz=-5e3),
                                                           lc.bar_concentrated(b, 0.3, fz=-8e3),
                                                           lc.thermal(b, 0.0, 0.0, 5.0))))),
    ("grillage self weight", "grill", static(lambda lc, flex: lc.self_weight())),
    # stages and the timeline
    ("staged construction", "spatiale", staged),
    ("timeline loads and creep", "spatiale", lambda f: timeline_of(f, loads_then_creep)),
    ("timeline tendons", "spatiale", lambda f: timeline_of(f, tendons(lambda tl, t: tl.prestress(t)))),
    ("timeline tendons with losses", "spatiale", lambda f: timeline_of(f, tendons(
        lambda tl, t: tl.prestress_losses(t, mu=0.2, alpha=0.1, delta=0.005, ep=1.95e11, ap=2e-3, relaxation="2",
                                          fpk=1.86e9)))),
    ("timeline pretensioned strands", "spatiale", lambda f: timeline_of(f, tendons(
        lambda tl, t: tl.prestress_losses(t, pretension="lineaire", l_bt=1.5, origin_transfer=True,
                                          extremity_transfer=True, ep=1.95e11, ap=2e-3)))),
    ("plane timeline tendons", "plane", lambda f: timeline_of(f, tendons(lambda tl, t: tl.prestress(t)))),
    ("timeline hinge and jack", "spatiale", lambda f: timeline_of(f, lambda tl, flex: hinge_and_jack(tl, flex, f.nodes),
                                                                   states=3)),
    ("creep of a held case", "spatiale", creep_phasing),
    # second order, buckling, modal, time integration, nonlinear
    ("second order", "spatiale along", second_order),
    ("plane second order", "plane", second_order),
    ("buckling", "spatiale along", buckling),
    ("plane buckling", "plane", buckling),
    ("modal", "spatiale", modal),
    ("plane modal", "plane", modal),
    ("grillage modal", "grill", modal),
    ("time integration", "spatiale", time_history),
    ("co-rotational", "spatiale", corotational),
    ("unilateral supports", "spatiale", uplift),
    ("about a loaded state", "spatiale along", about_a_state),
    ("ruin load", "spatiale", ruin),
    ("cables on the joints", "spatiale", cables),
    ("influence line", "spatiale", influence_line),
    ("influence surface", "spatiale", influence_surface),
    ("mean wind", "spatiale high", mean_wind),
]


@pytest.mark.parametrize("name, geometry, run", ROWS, ids=[r[0] for r in ROWS])
def test_offsets_read_as_stiff_bars(name, geometry, run):
    got, want = [], []
    for stiff, out in ((False, got), (True, want)):
        f = Frame(geometry, stiff)
        f.stiff = stiff
        out += [np.asarray(x, dtype=float) for x in run(f)]
    assert len(got) == len(want)
    for k, (g, w) in enumerate(zip(got, want)):
        scale = np.abs(w).max()
        assert scale > 0.0, (name, k)
        err = np.abs(g - w).max() / scale
        # The stiff bars bend and stretch by 1e-6 of the rest; rounding of a
        # model six decades apart in stiffness takes a few more.
        assert err <= 2e-5, (name, k, err, np.argmax(np.abs(g - w)))


# A 12 m simply supported girder in four bars, each hung 1.5 m below (or beside, in the plane model's
# vertical) its nodes by equal offsets at both ends, a unit load at the mid-span node.
HUNG = {
    "spatiale": ((0.0, 0.0, -1.5), "dx dy dz rx", "dy dz", dict(fz=-1.0), "My"),
    "plane": ((0.0, -1.5, 0.0), "dx dy", "dy", dict(fy=-1.0), "Mz"),
}


def hung_girder(option, hang):
    m = v.Model(option)
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=0.5, ix=0.02, iy=0.04, iz=0.06)
    nodes = [m.add_node(3.0 * k, 0.0, 0.0) for k in range(5)]
    bars = [m.add_bar(a, b, sec, mat, ecc_or=list(hang), ecc_ex=list(hang)) for a, b in zip(nodes, nodes[1:])]
    return m, nodes, bars


@pytest.mark.parametrize("option", list(HUNG))
def test_a_girder_hung_below_its_nodes_carries_pl_over_4(option):
    hang, root, tip, load, comp = HUNG[option]
    m, nodes, bars = hung_girder(option, hang)
    m.support(nodes[0], root)
    m.support(nodes[-1], tip)
    m.load_case().nodal_force(nodes[2], **load)
    res = m.solve()
    assert abs(res.bar_force_at(bars[1], comp, 1.0)) == pytest.approx(3.0, rel=1e-9)
    assert abs(res.bar_force_at(bars[1], "N", 1.0)) < 1e-9


@pytest.mark.parametrize("at, hang", [("ecc_or", (0.0, 0.0, -1.5)), ("ecc_ex", (0.4, 0.2, 0.3))])
def test_a_grillage_refuses_an_offset_with_a_vertical_part(at, hang):
    """A grillage has no DOFs in the deck's plane: a vertical arm turned the node rotations into motions held
    fixed, and the hung girder read -1.73 with N = 0.84 against PL/4 = 3 and N = 0, silently."""
    m = v.Model("grill")
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=0.5, ix=0.02, iy=0.04, iz=0.06)
    nodes = [m.add_node(3.0 * k, 0.0, 0.0) for k in range(3)]
    m.add_bar(nodes[0], nodes[1], sec, mat, ecc_or=[0.5, 0.3, 0.0])     # in the deck's plane: accepted
    bar = m.add_bar(nodes[1], nodes[2], sec, mat, **{at: list(hang)})
    m.support(nodes[0], "dz rx ry")
    m.support(nodes[2], "dz")
    m.load_case().nodal_force(nodes[1], fz=-1.0)
    end = "origin" if at == "ecc_or" else "extremity"
    refusal = (rf"^analysis failed: model error: bar {bar}: its rigid offset at the {end} has a vertical part "
               rf"\(z = {hang[2]:g}\).*use the spatial model$")
    with pytest.raises(ValueError, match=refusal):
        m.solve()


def girder_on_arms(option, across, rise, n_bars, q=10e3, span=20.0):
    """A simply supported girder carried on rigid arms (0, across, rise) from its node line at every bar end,
    under q along it: what it reads at mid-span, or the refusal."""
    m = v.Model(option)
    mat = m.add_material(E=3.5e10, nu=0.2)
    sec = m.add_section(sx=0.5, ix=0.02, iy=0.05, iz=0.08)
    nodes = [m.add_node(span * k / n_bars, 0.0, 0.0) for k in range(n_bars + 1)]
    arm = [0.0, across, rise]
    bars = [m.add_bar(a, b, sec, mat, ecc_or=arm, ecc_ex=arm) for a, b in zip(nodes, nodes[1:])]
    if option == "grill":
        m.support(nodes[0], "dz rx")
        m.support(nodes[-1], "dz rx")
    else:
        m.support(nodes[0], "dx dy dz rx")
        m.support(nodes[-1], "dy dz rx")
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wz=-q)
    res = m.solve()
    mid = bars[n_bars // 2 - 1]
    return res.bar_force_at(mid, "My", 1.0), res.bar_force_at(mid, "N", 0.5), mid


@pytest.mark.parametrize("across", [0.0, 3.0])
@pytest.mark.parametrize("rise, n_bars", [(0.0, 2), (0.0, 8), (0.075, 2), (0.075, 8), (0.3, 4), (-1e-3, 4)])
def test_a_grillage_carries_arms_in_its_plane_and_refuses_any_that_rise(across, rise, n_bars):
    """Arms across the deck that rose with a 2.5 % crossfall were taken and turned the girder into a tied arch
    (-493.9 against qL^2/8 = 500 kN m, N = -71 kN, worse as the girder was cut finer): a grillage holds its
    nodes fixed in plan.  The vertical part is judged by itself: the spatial model carries every arm at
    qL^2/8 with no axial force, the grillage equals it on flat arms and refuses the others by bar."""
    my, n, _ = girder_on_arms("spatiale", across, rise, n_bars)
    assert my == pytest.approx(-500e3, rel=1e-9) and abs(n) < 1e-9 * 500e3
    if rise == 0.0:
        g_my, g_n, _ = girder_on_arms("grill", across, rise, n_bars)
        assert g_my == pytest.approx(my, rel=1e-9) and abs(g_n) < 1e-9 * 500e3
        return
    with pytest.raises(ValueError, match=rf"model error: bar 1: its rigid offset at the origin has a vertical part "
                                         rf"\(z = {rise:g}\).*draw the arm in the deck's plane.*spatial model$"):
        girder_on_arms("grill", across, rise, n_bars)
