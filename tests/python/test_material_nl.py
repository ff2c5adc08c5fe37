"""Fibre bars and Model.solve_material_nl: elastic fibre bars against the
linear solve, the plastic moment of a rectangular cantilever, the station
layouts, full Newton steps of a yielding frame, the refusal and query texts,
the registration surface (stored as
given, nothing appended on a failed conversion, the write borrow held while
converting), a model left unchanged by a failed or interrupted solve, and
results that do not depend on the number of worker threads."""
import os
import signal
import threading

import numpy as np
import pytest

import vantelorix as vx
import members
from worker_runs import stdout_by_worker_count

E, NU = 2.0e11, 0.3
FY = 3.55e8
DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")


def rect_fibers(b, h, ny, nz, law=0):
    """A b x h rectangle (h along local y) cut into ny x nz equal fibres."""
    return [(-h / 2 + h * (i + 0.5) / ny, -b / 2 + b * (j + 0.5) / nz, b * h / (ny * nz), law)
            for i in range(ny) for j in range(nz)]


def section_props(fibers):
    """The properties of a linear section with the fibres' own area and second moments."""
    return dict(sx=sum(f[2] for f in fibers), ix=1e-3, iy=sum(f[1] ** 2 * f[2] for f in fibers),
                iz=sum(f[0] ** 2 * f[2] for f in fibers))


def section_of(m, fibers, **extra):
    return m.add_section(**section_props(fibers), **extra)


def cantilever(n_bars=1, L=3.0, b=0.2, h=0.4, ny=8, nz=2, law=None, points=5):
    """A cantilever along x clamped at its first node, every bar a fibre bar."""
    fibers = rect_fibers(b, h, ny, nz)
    m, nodes, bars, _, _ = members.cantilever(L, n_bars, dict(E=E, nu=NU), section_props(fibers))
    laws = [law or vx.fiber_law_ec3_bilinear(E, FY)]
    for bar in bars:
        m.add_fiber_bar(bar, fibers, laws, points)
    return m, nodes, bars, fibers


def portal(fiber_points=(3, 5, 7)):
    """A 3-D portal (four clamped columns, four top beams) loaded in every
    direction at its top; the first bars become elastic fibre bars with the
    given point counts."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=E, nu=NU)
    fibers = rect_fibers(0.3, 0.5, 6, 4)
    sec = section_of(m, fibers)
    base = [m.add_node(x, y, 0.0) for x, y in ((0, 0), (4, 0), (4, 3), (0, 3))]
    top = [m.add_node(x, y, 5.0) for x, y in ((0, 0), (4, 0), (4, 3), (0, 3))]
    bars = [m.add_bar(a, t, sec, mat) for a, t in zip(base, top)]
    bars += [m.add_bar(top[i], top[(i + 1) % 4], sec, mat) for i in range(4)]
    for n in base:
        m.support(n, "dx dy dz rx ry rz")
    lc = m.load_case("P")
    lc.nodal_force(top[0], fx=40e3, fy=-25e3, fz=-300e3, mx=5e3)
    lc.nodal_force(top[2], fx=10e3, fz=-200e3, my=-8e3, mz=12e3)
    lc.nodal_force(base[1], fz=1e3)  # on a blocked node: taken by the support
    elastic = [vx.fiber_law_ec3_bilinear(E, 1e12)]
    for bar, points in zip(bars, fiber_points):
        m.add_fiber_bar(bar, fibers, elastic, points)
    return m, base + top, bars


@pytest.mark.parametrize("points", [(3, 5, 7), ()], ids=["fiber-bars", "no-fiber-bars"])
def test_elastic_fiber_bars_reproduce_the_linear_solve(points):
    m, nodes, bars = portal(points)
    lin = m.solve()
    r = m.solve_material_nl()
    scale = max(abs(lin.node_disp(n, d)) for n in nodes for d in DOFS)
    for n in nodes:
        for d in DOFS:
            assert r.node_disp(n, d) == pytest.approx(lin.node_disp(n, d), abs=1e-9 * scale), (n, d)
    # The reactions balance the applied forces.
    for d, total in (("dx", 50e3), ("dy", -25e3), ("dz", -499e3)):
        assert sum(r.reaction(n, d) for n in nodes[:4]) == pytest.approx(-total, rel=1e-9)
    for bar, p in zip(bars, points):
        states = r.bar_section_states(bar)
        assert len(states) == p and states[0][0] == 0.0 and states[-1][0] == 1.0
        assert [s[0] for s in states] == sorted(s[0] for s in states)
        # The stations are the Gauss-Lobatto abscissae mapped onto 0..1.
        inner = np.polynomial.legendre.Legendre.basis(p - 1).deriv().roots()
        lobatto = (1.0 + np.concatenate(([-1.0], np.sort(inner), [1.0]))) / 2
        assert [s[0] for s in states] == pytest.approx(lobatto, abs=1e-14)


def test_cantilever_deflection_and_the_fixed_end_moment():
    L, P = 3.0, 20e3
    m, nodes, bars, fibers = cantilever(n_bars=2, L=L, law=vx.fiber_law_ec3_bilinear(E, 1e12))
    m.load_case("tip").nodal_force(nodes[-1], fy=-P)
    r = m.solve_material_nl()
    ei = E * sum(f[0] ** 2 * f[2] for f in fibers)
    assert r.node_disp(nodes[-1], "dy") == pytest.approx(-P * L**3 / (3 * ei), rel=1e-9)
    assert r.node_disp(nodes[-1], "DY") == r.node_disp(nodes[-1], "dy")
    assert r.reaction(nodes[0], "dy") == pytest.approx(P, rel=1e-9)
    assert r.reaction(nodes[0], "RZ") == r.reaction(nodes[0], "rz") == pytest.approx(P * L, rel=1e-9)
    n, t, mz1, mz2, my1, my2 = r.bar_basic_force(bars[0])
    # Moment diagram -Mz1 (1 - xi) + Mz2 xi: P L at the clamp, P L / 2 at the joint.
    assert abs(-mz1) == pytest.approx(P * L, rel=1e-9) and abs(mz2) == pytest.approx(P * L / 2, rel=1e-9)
    assert max(abs(n), abs(t), abs(my1), abs(my2)) < 1e-6 * P
    # The station resultants follow the same diagram; their curvatures are M / EI.
    for xi, (eps0, theta_y, theta_z), (sn, smz, smy) in r.bar_section_states(bars[0]):
        moment = -mz1 * (1 - xi) + mz2 * xi
        assert abs(smz) == pytest.approx(abs(moment), rel=1e-9)
        assert abs(smz) == pytest.approx(P * (L - xi * L / 2), rel=1e-9)  # the statics at x = xi L / 2
        assert abs(theta_z) == pytest.approx(abs(moment) / ei, rel=1e-9)


def test_plastic_cantilever_reaches_095_mp_with_a_yielded_root():
    L, b, h = 2.0, 0.1, 0.2
    mp = FY * b * h**2 / 4  # the midpoint fibre layers carry it exactly
    m, nodes, bars, fibers = cantilever(L=L, b=b, h=h, ny=10, nz=2)
    m.load_case("tip").nodal_force(nodes[-1], fy=-0.95 * mp / L)
    r = m.solve_material_nl(substeps=4)
    assert abs(r.bar_basic_force(bars[0])[2]) == pytest.approx(0.95 * mp, rel=1e-8)
    assert r.reaction(nodes[0], "rz") == pytest.approx(0.95 * mp, rel=1e-8)
    xi, plane, _ = r.bar_section_states(bars[0])[0]
    assert xi == 0.0 and abs(plane[2]) * h / 2 > FY / E  # the clamp's outer fibres have yielded
    # Elastic tip deflection would be P L^3 / 3EI; yielding makes it larger.
    ei = E * sum(f[0] ** 2 * f[2] for f in fibers)
    assert abs(r.node_disp(nodes[-1], "dy")) > 0.95 * mp / L * L**3 / (3 * ei) * 1.01
    assert r.iterations > 4 and len(r.residual_trace) == r.iterations + 4


def test_beyond_collapse_names_the_failing_substep():
    L, b, h = 2.0, 0.1, 0.2
    mp = FY * b * h**2 / 4
    m, nodes, *_ = cantilever(L=L, b=b, h=h, ny=4, nz=2)
    m.load_case("tip").nodal_force(nodes[-1], fy=-1.1 * mp / L)
    with pytest.raises(ValueError) as e:
        m.solve_material_nl(substeps=4, max_iterations=6, max_backtracks=4)
    assert str(e.value).startswith("material-NL analysis failed: material-NL Newton: no convergence in substep 4/4")
    assert str(e.value).endswith("the load may exceed the collapse mechanism \u2014 try more substeps")


def sway_frame(push_ratio, bays=2, storeys=2, gravity=4e5, bay=6.0, storey=3.5):
    """A steel space frame of square columns (0.4 m) and deep beams (0.3 x
    0.6 m), every bar a fibre bar, clamped at its base; each upper node
    carries `gravity` downwards and a share of a push along x of
    `push_ratio` times the first-storey sway mechanism."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=E, nu=NU)
    steel = [vx.fiber_law_ec3_bilinear(E, FY)]
    column, beam = rect_fibers(0.4, 0.4, 8, 8), rect_fibers(0.6, 0.3, 6, 10)
    sec_column, sec_beam = section_of(m, column), section_of(m, beam)
    grid = {(i, j, k): m.add_node(i * bay, j * bay, k * storey)
            for k in range(storeys + 1) for j in range(bays + 1) for i in range(bays + 1)}
    for (i, j, k), n in grid.items():
        if k == 0:
            m.support(n, "dx dy dz rx ry rz")
            continue
        m.add_fiber_bar(m.add_bar(grid[i, j, k - 1], n, sec_column, mat), column, steel, 5)
        for other in (grid.get((i + 1, j, k)), grid.get((i, j + 1, k))):
            if other is not None:
                m.add_fiber_bar(m.add_bar(n, other, sec_beam, mat), beam, steel, 5)
    mp = FY * 0.4**3 / 4 * (1 - (storeys * gravity / (FY * 0.4**2)) ** 2)  # reduced by the base axial force
    push = push_ratio * 2 * (bays + 1) ** 2 * mp / storey
    upper = [n for (i, j, k), n in grid.items() if k > 0]
    lc = m.load_case("P")
    for n in upper:
        lc.nodal_force(n, fx=push / len(upper), fz=-gravity)
    base = [n for (i, j, k), n in grid.items() if k == 0]
    return m, upper, base, push


def test_yielding_frame_takes_full_newton_steps():
    """Near the sway mechanism a full Newton step can raise the largest
    residual while the next steps still fall fast: it is taken, the solve
    converges in few iterations, and the answer (a holonomic law) does not
    depend on the substeps."""
    answers = []
    for substeps in (1, 3, 5):
        m, upper, base, push = sway_frame(0.9)
        r = m.solve_material_nl(substeps=substeps)
        assert r.iterations <= substeps + 5
        trace = r.residual_trace
        if substeps == 3:  # the last substep's trace rises before it falls
            last = trace[max(i for i, x in enumerate(trace[:-1]) if x < 1e-3) + 1:]
            assert any(b > a for a, b in zip(last, last[1:]))
        assert sum(r.reaction(n, "dx") for n in base) == pytest.approx(-push, rel=1e-9)
        answers.append([r.node_disp(n, d) for n in upper for d in DOFS])
    scale = max(abs(x) for x in answers[0])
    for other in answers[1:]:
        assert max(abs(a - b) for a, b in zip(answers[0], other)) < 1e-9 * scale


def collapse_model(kind, ratio):
    """A cantilever (tip load, collapse at Mp / L) or a propped cantilever
    (mid-span load, collapse at 6 Mp / L), 80 elastic-perfectly plastic
    fibres, the load `ratio` times the collapse load."""
    L, b, h = 2.0, 0.1, 0.2
    n_bars = 1 if kind == "cantilever" else 2
    m, nodes, bars, fibers = cantilever(n_bars=n_bars, L=L, b=b, h=h, ny=40, nz=2)
    mp = FY * sum(abs(f[0]) * f[2] for f in fibers)
    if kind == "cantilever":
        m.load_case("P").nodal_force(nodes[-1], fy=-ratio * mp / L)
    else:
        m.support(nodes[-1], "dy")
        m.load_case("P").nodal_force(nodes[1], fy=-ratio * 6 * mp / L)
    return m, nodes, mp, L


@pytest.mark.parametrize("kind", ["cantilever", "propped"])
def test_collapse_load_converges_below_and_is_refused_above(kind):
    for ratio in (0.95, 0.99, 0.999):
        m, nodes, mp, L = collapse_model(kind, ratio)
        r = m.solve_material_nl()
        load = ratio * mp / L * (1 if kind == "cantilever" else 6)
        assert r.reaction(nodes[0], "dy") + r.reaction(nodes[-1], "dy") == pytest.approx(load, rel=1e-8)
        clamp = abs(r.reaction(nodes[0], "rz"))
        assert clamp <= mp * (1 + 1e-12)
        if kind == "cantilever":
            assert clamp == pytest.approx(ratio * mp, rel=1e-8)
        else:  # both hinges near Mp: load L / 4 = clamp / 2 + mid-span moment
            assert clamp > 0.97 * mp
        assert r.iterations <= 12
    for ratio in (1.01, 1.05, 1.5):
        m, *_ = collapse_model(kind, ratio)
        with pytest.raises(ValueError) as e:
            m.solve_material_nl()
        text = str(e.value)
        assert text.startswith("material-NL analysis failed: material-NL Newton: no convergence in substep 1/1 after ")
        # The line search runs out well before the iteration cap: no state
        # near the collapse load lowers the residual any more.
        assert int(text.split(" after ")[1].split()[0]) < 60


def test_zero_load_hinge_station_and_fresh_residual_lists():
    m, nodes, bars, fibers = cantilever(n_bars=2)
    # The first bar becomes a hinge instead: a model of hinges needs the shear areas.
    m2 = vx.Model("spatiale")
    mat = m2.add_material(E=E, nu=NU)
    sec = section_of(m2, fibers, sy=0.06, sz=0.06)
    a, b = m2.add_node(0, 0, 0), m2.add_node(2, 0, 0)
    bar = m2.add_bar(a, b, sec, mat)
    m2.support(a, "dx dy dz rx ry rz")
    m2.add_fiber_hinge(bar, fibers, [vx.fiber_law_ec3_bilinear(E, FY)], 0.25, xi=0.0)
    for model, substeps in ((m, 3), (m2, 2)):
        model.load_case("empty")
        r = model.solve_material_nl(substeps=substeps)
        assert r.iterations == 0 and r.residual_trace == [0.0] * substeps
        trace = r.residual_trace
        trace.append(1.0)
        assert r.residual_trace == [0.0] * substeps
    states = r.bar_section_states(bar)
    assert len(states) == 1 and states[0] == (0.0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0))
    assert r.bar_basic_force(bar) == [0.0] * 6


def ipe300_fibers():
    """IPE 300 (h 300, b 150, tw 7.1, tf 10.7 mm), web along local y: each
    flange 20 fibres across by 2 through its thickness, the web 30 fibres."""
    h, b, tw, tf = 0.3, 0.15, 0.0071, 0.0107
    f = [(s * (h / 2 - tf * (j + 0.5) / 2), -b / 2 + b * (i + 0.5) / 20, b * tf / 40, 0)
         for s in (-1, 1) for i in range(20) for j in range(2)]
    hw = h - 2 * tf
    return f + [(-hw / 2 + hw * (k + 0.5) / 30, 0.0, hw * tw / 30, 0) for k in range(30)]


IPE = ipe300_fibers()
IPE_MP = FY * sum(abs(f[0]) * f[2] for f in IPE)


@pytest.mark.parametrize("ratio", [0.93, 0.95, 0.99, 0.999])
def test_ipe_section_solves_up_to_its_plastic_moment(ratio):
    """Few strong fibres far from the axis: once the flanges yield the
    tangent loses the weak-axis stiffness, and the plane is still found."""
    target = (0.0, ratio * IPE_MP, 0.0)
    eps0, ty, tz, s, it = vx.fiber_solve_resultants(IPE, [STEEL], target)
    assert s == pytest.approx(list(target), abs=1e-9 * IPE_MP) and it <= 20
    assert vx.fiber_resultants(IPE, [STEEL], eps0, ty, tz) == tuple(s)
    # Combined with axial force and weak-axis bending, inside the plastic
    # domain: a fully plastic plane's resultants scaled down.
    n, mz, my = vx.fiber_resultants(IPE, [STEEL], -0.1, 0.4, 1.0)
    got = vx.fiber_solve_resultants(IPE, [STEEL], (ratio * n, ratio * mz, ratio * my))[3]
    assert got == pytest.approx([ratio * n, ratio * mz, ratio * my], abs=1e-9 * IPE_MP)


def ipe_cantilever(ratio, L=3.0):
    m, (a, b), (bar,), _, _ = members.cantilever(L, 1, dict(E=E, nu=NU), section_props(IPE))
    m.add_fiber_bar(bar, IPE, [STEEL], 5)
    m.load_case("tip").nodal_force(b, fy=-ratio * IPE_MP / L)
    return m, a, b


def test_ipe_cantilever_up_to_its_collapse_load():
    for ratio in (0.93, 0.95, 0.99):
        m, a, b = ipe_cantilever(ratio)
        r = m.solve_material_nl()
        assert r.reaction(a, "rz") == pytest.approx(ratio * IPE_MP, rel=1e-8)
        assert r.iterations <= 40
    m, a, b = ipe_cantilever(1.02)
    with pytest.raises(ValueError) as e:
        m.solve_material_nl()
    text = str(e.value)
    assert text.startswith("material-NL analysis failed: material-NL Newton: no convergence in substep 1/1 after ")
    assert int(text.split(" after ")[1].split()[0]) < 60


def test_ipe_portal_against_opensees_force_based_elements():
    """A plane portal of IPE 300 fibre bars (columns 4 m, beam 6 m, clamped
    feet) pushed to 0.9 of its sway mechanism load 4 Mp / h, against
    OpenSeesPy forceBeamColumn elements on the same fibres (Lobatto 5,
    Steel01 b = 0, linear transformation; bench/fiber_portal_peers_bench.py
    gives these figures), then 0.99 converges and 1.02 is refused."""
    e, fy = 2.1e11, 3.55e8
    fibers = [(y, z, a, 0) for y, z, a, _ in IPE]
    mp = fy * sum(abs(f[0]) * f[2] for f in fibers)

    def portal_push(ratio):
        m = vx.Model("plane")
        mat = m.add_material(E=e, nu=NU)
        sec = m.add_section(sx=sum(f[2] for f in fibers), ix=2e-7, iy=sum(f[1] ** 2 * f[2] for f in fibers),
                            iz=sum(f[0] ** 2 * f[2] for f in fibers))
        n = [m.add_node(0, 0, 0), m.add_node(0, 4, 0), m.add_node(6, 4, 0), m.add_node(6, 0, 0)]
        for a, b in ((n[0], n[1]), (n[1], n[2]), (n[3], n[2])):
            m.add_fiber_bar(m.add_bar(a, b, sec, mat), fibers, [vx.fiber_law_ec3_bilinear(e, fy)], 5)
        m.support(n[0], "dx dy rz")
        m.support(n[3], "dx dy rz")
        m.load_case("push").nodal_force(n[1], fx=ratio * 4 * mp / 4.0)
        return m, n

    m, n = portal_push(0.9)
    r = m.solve_material_nl(substeps=10)
    assert r.node_disp(n[1], "dx") == pytest.approx(0.06301283696642039, rel=1e-9)
    assert r.reaction(n[0], "rz") == pytest.approx(212008.440037983, rel=1e-9)
    assert r.reaction(n[3], "rz") == pytest.approx(211954.91819406062, rel=1e-9)
    m, n = portal_push(0.99)
    m.solve_material_nl(substeps=10)
    m, n = portal_push(1.02)
    with pytest.raises(ValueError, match="no convergence in substep"):
        m.solve_material_nl(substeps=10)


def test_fiber_bar_without_torsion_constant():
    """A plane frame needs no torsion constant; a spatial one is refused by
    validation, naming it."""
    for option in ("plane", "spatiale"):
        m = vx.Model(option)
        mat = m.add_material(E=E, nu=NU)
        sec = m.add_section(sx=sum(f[2] for f in FIB), iz=sum(f[0] ** 2 * f[2] for f in FIB),
                            iy=sum(f[1] ** 2 * f[2] for f in FIB))
        a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(2.0, 0.0, 0.0)
        bar = m.add_bar(a, b, sec, mat)
        m.support(a, "dx dy dz rx ry rz")
        m.add_fiber_bar(bar, FIB, [STEEL])
        m.load_case("P").nodal_force(b, fy=-10e3)
        if option == "plane":
            ei = E * sum(f[0] ** 2 * f[2] for f in FIB)
            assert m.solve_material_nl().node_disp(b, "dy") == pytest.approx(-10e3 * 8 / (3 * ei), rel=1e-9)
        else:
            with pytest.raises(ValueError, match=r"section \d+: ix must be > 0 for this option \(got 0\)"):
                m.solve_material_nl()


def refusal_model():
    """Two bars along x, the first a fibre bar, a tip force in case "P"."""
    m = vx.Model("spatiale")
    mat = m.add_material(E=E, nu=NU)
    sec = section_of(m, FIB)
    nodes = [m.add_node(float(i), 0.0, 0.0) for i in range(3)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(2)]
    m.support(nodes[0], "dx dy dz rx ry rz")
    lc = m.load_case("P")
    lc.nodal_force(nodes[2], fy=-1e3)
    m.add_fiber_bar(bars[0], FIB, [STEEL])
    return m, nodes, bars, lc


FIB = rect_fibers(0.2, 0.4, 8, 2)
STEEL = vx.fiber_law_ec3_bilinear(E, FY)
SUPPORT_TAIL = " \u2014 the material-nonlinear solve takes rigid supports only (yielding supports are " \
               "solve_uplift_plastic's)"
FEATURE_TAIL = " is not taken by the force-based fibre element (keep the bar linear)"
ONE_CASE = "material-NL analysis is nonlinear: exactly one load case is required (got {}; no superposition)"
REFUSALS = [
    # (change to the model, solve arguments, text after the prefix); each change also breaks a later check
    (lambda m, n, b, lc: m.add_fiber_bar(99, FIB, [STEEL], 8), {"substeps": 0},
     "bad material-NL options: substeps must be >= 1"),
    (None, {"max_backtracks": 0}, "bad material-NL options: max_backtracks must be >= 1"),
    (None, {"tol_abs": -1.0}, "bad material-NL options: tol_abs must be finite and >= 0"),
    (lambda m, n, b, lc: (m.load_case("Q"), m.add_cable_element(n[0], n[2], 1.0, 1e9)), {}, ONE_CASE.format(2)),
    (lambda m, n, b, lc: (m.add_cable_element(n[0], n[2], 1.0, 1e9), m.add_fiber_bar(99, FIB, [STEEL])), {},
     "model carries cable elements, which the material-nonlinear solve does not take: cables are analysed by solve_cable_static"),
    (lambda m, n, b, lc: (m.add_fiber_bar(99, FIB, [STEEL]), m.add_fiber_bar(b[0], FIB, [STEEL])), {},
     "fiber spec references unknown bar 99"),
    (lambda m, n, b, lc: (m.add_fiber_bar(b[0], FIB, [STEEL]), m.elastic_support(n[2], kx=1.0)), {},
     "bar 1 carries two fiber specs (one per bar)"),
    (lambda m, n, b, lc: (m.bar_soil(b[0], kfz=1e6), m.elastic_support(n[2], kx=1.0)), {},
     "fiber bar 1: Winkler soil" + FEATURE_TAIL),
    (lambda m, n, b, lc: (m.elastic_support(n[2], kx=1.0), lc.self_weight()), {},
     "support at node 3: elastic (diagonal) support" + SUPPORT_TAIL),
    (lambda m, n, b, lc: (m.support(n[2], "dz", rot_alpha=float("nan")), lc.self_weight()), {},
     "support at node 3: ROT support frame (rot_alpha)" + SUPPORT_TAIL),
    (lambda m, n, b, lc: (lc.bar_uniform(b[1], wz=-1.0), m.add_node(5, 5, 5)), {},
     "load class BarUniform is not supported by the material-nonlinear solve (nodal forces only)"),
    (lambda m, n, b, lc: (lc.nodal_force(n[1], fx=float("nan")), m.add_node(5, 5, 5)), {},
     "nodal force 1 of the load case (node 2) is not finite: fx = NaN"),
    (lambda m, n, b, lc: m.add_node(5, 5, 5), {},
     "node 4 component 0 is free but no bar attaches to it \u2014 block it with a support"),
    (lambda m, n, b, lc: m.add_fiber_bar(b[1], FIB, [STEEL], 8), {},
     "fiber bar 2: bad frame-element input: GaussLobatto points must be in 1..=7"),
    (lambda m, n, b, lc: m.add_fiber_hinge(b[1], FIB, [STEEL], 0.3), {},
     "fiber bar 2: elastic basic flexibility is singular: a deformation mode has no flexibility source (a "
     "concentrated/hinge rule needs BOTH shear rigidities gasy and gasz \u2014 the complementary bending mode is "
     "otherwise rigid)"),
]


@pytest.mark.parametrize("change, kwargs, text", REFUSALS, ids=[t[:40] for *_, t in REFUSALS])
def test_refusals_in_order_leave_the_model_unchanged(model_text, change, kwargs, text):
    m, nodes, bars, lc = refusal_model()
    if change:
        change(m, nodes, bars, lc)
    before = model_text(m)
    with pytest.raises(ValueError) as e:
        m.solve_material_nl(**kwargs)
    assert str(e.value) == "material-NL analysis failed: " + text
    assert model_text(m) == before


def test_queries_and_their_texts():
    m, nodes, bars, lc = refusal_model()
    r = m.solve_material_nl()
    assert r.node_disp(nodes[2], "DX") == r.node_disp(nodes[2], "dx")
    assert r.reaction(nodes[0], "Rz") == r.reaction(nodes[0], "rz") != 0.0
    for call, text in [
        (lambda: r.node_disp(nodes[1], "UX"), "unknown DOF 'ux'"),
        (lambda: r.reaction(99, "dy"), "unknown node 99"),
        (lambda: r.node_disp(99, "QQ"), "unknown DOF 'qq'"),  # the word is read before the node
        (lambda: r.bar_basic_force(bars[1]), f"unknown fiber bar {bars[1]}"),  # a linear bar
        (lambda: r.bar_section_states(3), "unknown fiber bar 3"),
    ]:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    with pytest.raises(TypeError):
        vx.MaterialNlResults()
    # The results own their data: later model changes do not reach them.
    before = r.node_disp(nodes[2], "dy")
    lc.nodal_force(nodes[2], fy=-5e3)
    assert r.node_disp(nodes[2], "dy") == before
    assert m.solve_material_nl().node_disp(nodes[2], "dy") == pytest.approx(6 * before, rel=1e-9)


@pytest.mark.parametrize("args, name", [
    ((1, "fibers", [STEEL]), "fibers"),
    ((1, [(0.0, 0.0, 1.0)], [STEEL]), "fibers"),
    ((1, FIB, [STEEL, "steel"]), "laws"),
    (("1", FIB, [STEEL]), "bar"),
    ((1, FIB, [STEEL], 2.5), "points"),
])
def test_a_failed_conversion_appends_nothing(model_text, args, name):
    m, nodes, bars, _ = refusal_model()
    before = model_text(m)
    with pytest.raises((TypeError, ValueError)) as e:
        m.add_fiber_bar(*args)
    assert f"while processing '{name}'" in getattr(e.value, "__notes__", [""])[-1]
    with pytest.raises(TypeError):
        m.add_fiber_hinge(1, FIB, [STEEL], "long")
    assert model_text(m) == before


def test_registration_holds_the_write_borrow_while_converting(probe):
    m, nodes, bars, _ = refusal_model()
    seen = []

    class Sneaky:
        def __float__(self):
            try:
                probe.model_text(m)
            except RuntimeError as e:
                seen.append(str(e))
            return 0.0

    m.add_fiber_bar(bars[1], [(Sneaky(), 0.0, 1.0, 0)], [STEEL])
    assert seen == ["Already mutably borrowed"]


@pytest.mark.serial
def test_ctrl_c_stops_the_solve_and_leaves_the_model(model_text):
    # Many fibre bars and many substeps, interrupted by SIGINT from another thread.
    m, nodes, bars, _ = cantilever(n_bars=60, L=6.0, ny=20, nz=4, points=7)
    m.load_case("tip").nodal_force(nodes[-1], fy=-1e4, fz=2e3)
    before = model_text(m)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            m.solve_material_nl(substeps=100000, tol_rel=1e-6)
    finally:
        timer.cancel()
    assert model_text(m) == before


SCRIPT = """
import vantelorix as vx
import test_material_nl as t
m, nodes, bars = t.portal((3, 5, 7, 2))
steel = vx.fiber_law_ec3_bilinear(t.E, t.FY)
m.add_fiber_bar(bars[5], t.rect_fibers(0.3, 0.5, 6, 4), [steel], 4)
r = m.solve_material_nl(substeps=2)
print([r.node_disp(n, d).hex() for n in nodes for d in t.DOFS])
print([r.reaction(n, d).hex() for n in nodes for d in t.DOFS])
print([x.hex() for x in r.residual_trace], r.iterations)
print([[x.hex() for x in r.bar_basic_force(b)] for b in bars[:4] + bars[5:6]])
print([[(s[0].hex(), [x.hex() for x in s[1] + s[2]]) for s in r.bar_section_states(b)] for b in bars[:4]])
"""


def test_same_bits_for_any_worker_count():
    one, eight = stdout_by_worker_count(SCRIPT, [1, 8])
    assert one == eight and one.count("\n") == 5


def test_the_ruin_load_refuses_a_model_with_fibre_bars():
    """The ruin load brackets the elastic co-rotational frame: with fibre bars
    it would read their sections elastic, above their plastic collapse."""
    m, nodes, bars, _ = cantilever(n_bars=2)
    m.load_case("P").nodal_force(nodes[-1], fx=-1e5, fy=1e3)
    with pytest.raises(ValueError) as e:
        m.ruin_load()
    assert str(e.value) == (
        f"ruin-load failed: bar {bars[0]} has fibre sections (add_fiber_bar / add_fiber_hinge), which the ruin load "
        "does not read: its bracket is that of the elastic co-rotational frame; solve_material_nl gives the response "
        "with the fibre sections")
    assert "corot v1" not in str(e.value)
