"""Second-order (P-Delta) analysis from Python: the beam-column closed form,
the corrected base moment, the linear shortcut without axial force, the
result object (independent copies, trace, non-superposable case) and the
error and conversion forms."""
import math

import pytest

import vantelorix as v
import members
import oracle_buckling as ob
import oracle_pdelta as opd

E, IZ, L, H = 2.1e11, 2e-5, 5.0, 1e3


def cantilever(p, h=H, n=10):
    """Plane cantilever along X in n bars, clamped at node 1, tip force
    (-p, h): p > 0 compresses."""
    m, nodes, _, _, _ = members.cantilever(L, n, dict(E=E), dict(sx=0.01, ix=1e-5, iy=1e-5, iz=IZ), "plane")
    m.load_case().nodal_force(nodes[-1], fx=-p, fy=h)
    return m, nodes


@pytest.mark.parametrize("ratio", [0.6, -0.6])
def test_tip_deflection_and_base_moment_of_the_beam_column(ratio):
    pcr = math.pi ** 2 * E * IZ / (4 * L * L)
    p = ratio * pcr
    m, nodes = cantilever(p)
    so = m.solve_second_order()
    r = so.results()
    k = math.sqrt(abs(p) / (E * IZ))
    kl = k * L
    delta = H * (math.tan(kl) - kl) / (p * k) if p > 0 else H * (kl - math.tanh(kl)) / (-p * k)
    tip = r.node_disp(nodes[-1], "dy")
    assert tip == pytest.approx(delta, rel=1e-4)
    assert abs(r.reaction(nodes[0], "rz")) == pytest.approx(H * L + p * tip, rel=1e-8)
    assert so.iterations >= 2 and len(so.trace()) == so.iterations
    assert all(isinstance(du, float) and isinstance(res, float) for du, res in so.trace())
    # Each call hands out a new, independent Results of one non-superposable case.
    assert so.results() is not r


def test_no_axial_force_is_the_linear_solution():
    m, nodes = cantilever(0.0)
    so = m.solve_second_order()
    assert so.iterations == 0 and so.trace() == []
    lin = m.solve()
    for n in nodes:
        for d in ("dx", "dy", "rz"):
            assert so.results().node_disp(n, d) == lin.node_disp(n, d)


def test_errors_and_conversions():
    m, _ = cantilever(1.5 * math.pi ** 2 * E * IZ / (4 * L * L))
    with pytest.raises(ValueError) as e:
        m.solve_second_order()
    assert str(e.value).startswith(
        "second-order analysis failed: second-order: tangent K_e − KG(N) went indefinite at iteration 1 (1 negative "
        "pivots)")
    with pytest.raises(ValueError) as e:
        m.solve_second_order(0, 0)
    assert str(e.value) == "second-order analysis failed: bad second-order options: max_iterations must be >= 1"
    with pytest.raises(ValueError) as e:
        m.solve_second_order(case=1)
    assert str(e.value) == "second-order analysis failed: second-order: solved load case 1 out of range (model has 1)"
    with pytest.raises(OverflowError) as e:
        m.solve_second_order(max_iterations=-1)
    assert "while processing 'max_iterations'" in str(e.value.__notes__)
    with pytest.raises(TypeError):
        v.SecondOrderResults()


# AISC 360-16 benchmark columns, W14x48 (A 14.1 in2, I 484 in4), 28 ft, E 29000 ksi, in SI units.
IN, KIP = 0.0254, 4448.2216152605
E_W, A_W, I_W, L_W = 29000.0 * KIP / IN ** 2, 14.1 * IN ** 2, 484.0 * IN ** 4, 28.0 * 12.0 * IN
W_AISC = 0.2 * KIP / (12.0 * IN)  # case 1 side load, 0.2 kip/ft
H_AISC = 1.0 * KIP                # case 2 tip side force


def aisc_column(case, p, n=16):
    """Vertical column along Y in n bars, side loads along X, axial force p
    at the top: case 1 pinned at both ends under a uniform side load, case 2
    a flag pole clamped at the base with a side force at the top."""
    m = v.Model("plane")
    mat = m.add_material(E_W)
    sec = m.add_section(sx=A_W, ix=1e-6, iy=1e-6, iz=I_W)
    nodes = [m.add_node(0.0, L_W * i / n, 0.0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n)]
    lc = m.load_case("benchmark")
    if case == 1:
        m.support(nodes[0], "dx dy")
        m.support(nodes[-1], "dx")
        for b in bars:
            lc.bar_uniform(b, wx=W_AISC)
        lc.nodal_force(nodes[-1], fy=-p)
    else:
        m.support(nodes[0], "dx dy rz")
        lc.nodal_force(nodes[-1], fx=H_AISC, fy=-p)
    return m, nodes, bars


@pytest.mark.parametrize("case, p_kips", [(1, 150.0), (1, 300.0), (1, 450.0), (2, 100.0), (2, 150.0), (2, 200.0)])
def test_aisc_benchmark_bar_end_moments(case, p_kips):
    p = p_kips * KIP
    m, nodes, bars = aisc_column(case, p)
    r = m.solve_second_order().results()
    k = math.sqrt(p / (E_W * I_W))
    if case == 1:
        u = k * L_W / 2
        m_exact = W_AISC * E_W * I_W / p * (1 / math.cos(u) - 1)
        d_exact = 5 * W_AISC * L_W ** 4 / (384 * E_W * I_W) * 12 * (2 / math.cos(u) - 2 - u * u) / (5 * u ** 4)
        mid = len(bars) // 2
        drift = r.node_disp(nodes[mid], "dx")
        moment = r.bar_force_at(bars[mid], "Mz", 0.0)
        # The moment of the forces below mid-height about the deflected node.
        rx, ry = r.reaction(nodes[0], "dx"), r.reaction(nodes[0], "dy")
        assert moment == pytest.approx(-rx * L_W / 2 - W_AISC * L_W ** 2 / 8 + ry * drift, rel=1e-9)
    else:
        m_exact = H_AISC * math.tan(k * L_W) / k
        d_exact = H_AISC * (math.tan(k * L_W) - k * L_W) / (p * k)
        drift = r.node_disp(nodes[-1], "dx")
        moment = -r.bar_force_at(bars[0], "Mz", 0.0)
        assert moment == pytest.approx(r.reaction(nodes[0], "rz"), rel=1e-12)
        assert moment == pytest.approx(H_AISC * L_W + p * drift, rel=1e-9)
    assert drift == pytest.approx(d_exact, rel=1e-5)
    assert moment == pytest.approx(m_exact, rel=1e-5)
    # Inside a bar under axial force the moment is not the line between its
    # ends: it is read at the ends only.
    with pytest.raises(ValueError, match=rf"values inside bar {bars[0]} are not known in this state"):
        r.bar_force_at(bars[0], "Mz", 0.5)
    # Each node is in equilibrium with the end forces of the bars it joins.
    scale = max(abs(m_exact), H_AISC * L_W)
    for a, b in zip(bars, bars[1:]):
        for c, s in (("N", p), ("Ty", scale / L_W), ("Mz", scale)):
            assert r.bar_force_at(a, c, 1.0) == pytest.approx(r.bar_force_at(b, c, 0.0), abs=1e-10 * s)


@pytest.mark.parametrize("n", [10, 30])
def test_pylon_drift_under_its_own_weight_whichever_way_the_bars_are_drawn(n):
    """A 30 m steel tube pylon under 100 times its own weight and 10 kN at
    the top: the drift is that of the beam-column matrices with each bar's
    mean axial force, the same drawn up or down."""
    height, d_out, t, rho = 30.0, 1.2, 0.025, 7850.0
    d_in = d_out - 2 * t
    area = math.pi * (d_out ** 2 - d_in ** 2) / 4
    inertia = math.pi * (d_out ** 4 - d_in ** 4) / 64
    drifts = []
    for drawn_up in (True, False):
        built = members.pylon(height, n, dict(E=E, nu=0.3, rho=rho), dict(sx=area, ix=2 * inertia, iy=inertia,
                                                                        iz=inertia), drawn_up)
        case = built.model.load_case()
        case.self_weight(gx=0.0, gy=0.0, gz=-100 * 9.81)
        case.nodal_force(built.nodes[-1], fx=10e3)
        drifts.append(built.model.solve_second_order().results().node_disp(built.nodes[-1], "dx"))
    oracle = ob.self_weight_column_drift(height, n, E * inertia, 100 * 9.81 * rho * area, 10e3)
    assert drifts[0] == pytest.approx(oracle, rel=1e-8)
    assert drifts[1] == pytest.approx(oracle, rel=1e-8)


# Force and length units as multiples of N and m.
PORTAL_UNITS = {"N.m": (1.0, 1.0), "kN.m": (1e-3, 1.0), "N.mm": (1.0, 1e3)}


@pytest.mark.parametrize("drawn_up", [True, False], ids=["drawn up", "drawn down"])
@pytest.mark.parametrize("units", list(PORTAL_UNITS))
def test_portal_drift_with_heavy_columns_against_an_own_p_delta(units, drawn_up):
    """A clamped portal (8 m columns in 6 bars, 12 m beam in 4) under column
    loads, a sway force and a heavy distributed load down its columns: the
    drift and the first sway multiplier whichever way the columns and beam
    are drawn, in N.m, kN.m and N.mm, against a plane P-Delta frame taking
    each bar's mean axial force."""
    fu, lu = PORTAL_UNITS[units]
    e, h, b, n_col, n_beam = 2.1e11 * fu / lu ** 2, 8.0 * lu, 12.0 * lu, 6, 4
    col, beam = (0.02 * lu ** 2, 4e-4 * lu ** 4), (0.03 * lu ** 2, 1.2e-3 * lu ** 4)
    q, p, sway = 7.7e4 * fu / lu, 1.5e6 * fu, 2e4 * fu
    m = v.Model("plane")
    mat = m.add_material(E=e)
    secs = {id(s): m.add_section(sx=s[0], ix=s[1], iy=s[1], iz=s[1]) for s in (col, beam)}
    points = [(x, h * k / n_col) for x in (0.0, b) for k in range(n_col + 1)]
    points += [(b * k / n_beam, h) for k in range(1, n_beam)]
    nodes = [m.add_node(x, y, 0.0) for x, y in points]
    left_top, right_top = n_col, 2 * n_col + 1
    spans = [(c * (n_col + 1) + k, c * (n_col + 1) + k + 1, col, (0.0, -q)) for c in (0, 1) for k in range(n_col)]
    chain = [left_top] + list(range(2 * n_col + 2, len(points))) + [right_top]
    spans += [(i, j, beam, (0.0, 0.0)) for i, j in zip(chain, chain[1:])]
    lc = m.load_case("gravity and sway")
    for i, j, s, (wx, wy) in spans:
        bar = m.add_bar(*((nodes[i], nodes[j]) if drawn_up else (nodes[j], nodes[i])), secs[id(s)], mat)
        if wy:
            lc.bar_uniform(bar, wy=wy)
    lc.nodal_force(nodes[left_top], fx=sway, fy=-p)
    lc.nodal_force(nodes[right_top], fy=-p)
    for foot in (0, n_col + 1):
        m.support(nodes[foot], "dx dy rz")
    u = opd.second_order(points, [(i, j, e, s[0], s[1], w) for i, j, s, w in spans],
                         {0, 1, 2, 3 * (n_col + 1), 3 * (n_col + 1) + 1, 3 * (n_col + 1) + 2},
                         {3 * left_top: sway, 3 * left_top + 1: -p, 3 * right_top + 1: -p})
    drift = m.solve_second_order().results().node_disp(nodes[left_top], "dx")
    assert drift == pytest.approx(u[3 * left_top], rel=1e-9)
    assert drift > 1.15 * m.solve().node_disp(nodes[left_top], "dx", 0)   # the second-order share is felt


def stage_second_order(m, bars, support, loads):
    """The loads as one second-order construction stage on the whole model;
    its results."""
    tl = v.Timeline()
    tl.activate(bars, [support])
    tl.set_regime("second_order")
    tl.charg(loads)
    return m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl).results()


# Length units as multiples of the metre; forces stay in N.
LENGTH_UNITS = {"N.m": 1.0, "N.mm": 1e3}


@pytest.mark.parametrize("route", ["solve_second_order", "second-order stage"])
@pytest.mark.parametrize("units", list(LENGTH_UNITS))
@pytest.mark.parametrize("n", [10, 30, 120])
def test_pier_drift_in_any_units_and_mesh(n, units, route):
    """A 30 m concrete pier (4 m2, 1.33 m4) under its own weight, 8 MN and
    150 kN at its head: the fixed point stops where its residual is rounding,
    so the drift is that of the mean-axial beam-column matrices in N.m and
    N.mm and in 10 to 120 bars, and converges with the mesh."""
    lu = LENGTH_UNITS[units]
    height, e, area, inertia, rho = 30.0, 3.5e10, 4.0, 1.33, 2500.0
    m = v.Model("spatiale")
    mat = m.add_material(E=e / lu ** 2, nu=0.2, rho=rho / lu ** 3)
    sec = m.add_section(sx=area * lu ** 2, ix=2.0 * lu ** 4, iy=inertia * lu ** 4, iz=inertia * lu ** 4)
    nodes = [m.add_node(0.0, 0.0, height * lu * k / n) for k in range(n + 1)]
    bars = [m.add_bar(nodes[k], nodes[k + 1], sec, mat) for k in range(n)]
    m.support(nodes[0], "dx dy dz rx ry rz")
    if route == "solve_second_order":
        lc = m.load_case("weight and head")
        lc.self_weight()
        lc.nodal_force(nodes[-1], fx=1.5e5, fz=-8e6)
        drift = m.solve_second_order().results().node_disp(nodes[-1], "dx") / lu
    else:
        loads = v.PhaseLoads()
        loads.self_weight()
        loads.nodal_force(nodes[-1], fx=1.5e5, fz=-8e6)
        drift = stage_second_order(m, bars, nodes[0], loads).node_disp(nodes[-1], "dx", 0) / lu
    q = rho * 9.81 * area
    assert drift == pytest.approx(ob.self_weight_column_drift(height, n, e * inertia, q, 1.5e5, 8e6), rel=2e-8)
    assert drift == pytest.approx(ob.self_weight_column_drift(height, 120, e * inertia, q, 1.5e5, 8e6), rel=5e-5)


@pytest.mark.parametrize("route", ["solve_second_order", "second-order stage"])
@pytest.mark.parametrize("units", list(LENGTH_UNITS))
@pytest.mark.parametrize("n", [20, 50, 200])
def test_beam_column_tip_in_any_units_and_mesh(n, units, route):
    """The user guide's 10 m column at half its buckling load pushed sideways
    at its top: the tip moves by (H / k^3 EI)(tan kL - kL) in N.m and N.mm,
    in 20 to 200 bars."""
    lu = LENGTH_UNITS[units]
    ei, length, h = 2.1e11 * 2e-5, 10.0, 1.0e3
    p = 0.5 * math.pi ** 2 * ei / (4 * length ** 2)
    m = v.Model("plane")
    mat = m.add_material(E=2.1e11 / lu ** 2)
    sec = m.add_section(sx=0.01 * lu ** 2, iz=2e-5 * lu ** 4)
    col = [m.add_node(length * lu * i / n, 0, 0) for i in range(n + 1)]
    bars = [m.add_bar(col[i], col[i + 1], sec, mat) for i in range(n)]
    m.support(col[0], "dx dy rz")
    if route == "solve_second_order":
        m.load_case().nodal_force(col[-1], fx=-p, fy=h)
        tip = m.solve_second_order().results().node_disp(col[-1], "dy") / lu
    else:
        loads = v.PhaseLoads()
        loads.nodal_force(col[-1], fx=-p, fy=h)
        tip = stage_second_order(m, bars, col[0], loads).node_disp(col[-1], "dy", 0) / lu
    k = math.sqrt(p / ei)
    assert tip == pytest.approx(h / (k ** 3 * ei) * (math.tan(k * length) - k * length), rel=1e-7)


# Force and length units as multiples of N and m, and the easting of the frame.
STIFF_ZONE_SETTINGS = {"N.m": (1.0, 1.0, 0.0), "kN.m": (1e-3, 1.0, 0.0), "N.mm": (1.0, 1e3, 0.0),
                       "N.mm at 600 km": (1.0, 1e3, 6e5)}


@pytest.mark.parametrize("route", ["solve_second_order", "second-order stage"])
@pytest.mark.parametrize("settings", list(STIFF_ZONE_SETTINGS))
@pytest.mark.parametrize("stiff", [30.0, 100.0, 1000.0])
def test_portal_with_joint_zones_drawn_as_stiff_bars_converges_in_any_units(stiff, settings, route):
    """A clamped steel portal at about 0.37 of its sway load whose joint zones
    (0.5 m down the columns, 0.6 m into the beam) are bars `stiff` times
    stiffer than the members: the axial forces of the zones are small
    differences of large products, so rounding alone moves the iterate by far
    more than tol_rel_du; the fixed point stops once it moves within what
    rounding resolves, and the drift is that of a plane P-Delta frame in every
    unit system and far from the origin (the zones 30 times stiffer were
    refused in N.mm and kN.m by a stage, 100 times in N.m by both routes)."""
    fu, lu, x0 = STIFF_ZONE_SETTINGS[settings]
    h, b, dz, dx, n = 8.0, 12.0, 0.5, 0.6, 4
    e = 2.1e11
    col, beam, zone = (1.49e-2, 2.517e-4), (1.16e-2, 4.82e-4), (1.5e-2 * stiff, 5e-4 * stiff)
    w, p, sway = -5e4, 2.5e6, 2e5
    points, spans = [], []

    def point(x, y):
        points.append((x, y))
        return len(points) - 1

    corner = {x: point(x, h) for x in (0.0, b)}
    feet = []
    for x in (0.0, b):
        chain = [point(x, (h - dz) * k / n) for k in range(n + 1)]
        feet.append(chain[0])
        spans += [(i, j, col, (0.0, 0.0)) for i, j in zip(chain, chain[1:])] + [(chain[-1], corner[x], zone, (0.0, 0.0))]
    chain = [point(dx + (b - 2 * dx) * k / n, h) for k in range(n + 1)]
    spans += [(corner[0.0], chain[0], zone, (0.0, 0.0)), (chain[-1], corner[b], zone, (0.0, 0.0))]
    spans += [(i, j, beam, (0.0, w)) for i, j in zip(chain, chain[1:])]

    m = v.Model("plane")
    mat = m.add_material(E=e * fu / lu ** 2, nu=0.3)
    secs = {s: m.add_section(sx=s[0] * lu ** 2, ix=1e-6 * lu ** 4, iy=1e-6 * lu ** 4, iz=s[1] * lu ** 4)
            for s in (col, beam, zone)}
    nodes = [m.add_node((x + x0) * lu, y * lu, 0.0) for x, y in points]
    bars = [m.add_bar(nodes[i], nodes[j], secs[s], mat) for i, j, s, _ in spans]
    for foot in feet:
        m.support(nodes[foot], "dx dy rz")
    if route == "solve_second_order":
        loads = m.load_case("gravity and sway")
    else:
        loads = v.PhaseLoads()
    for bar, (_, _, _, (_, wy)) in zip(bars, spans):
        if wy:
            loads.bar_uniform(bar, wy=wy * fu / lu)
    loads.nodal_force(nodes[corner[0.0]], fx=sway * fu, fy=-p * fu)
    loads.nodal_force(nodes[corner[b]], fy=-p * fu)
    if route == "solve_second_order":
        drift = m.solve_second_order().results().node_disp(nodes[corner[0.0]], "dx") / lu
    else:
        tl = v.Timeline()
        tl.activate(bars, [nodes[f] for f in feet])
        tl.set_regime("second_order")
        tl.charg(loads)
        drift = m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl).results().node_disp(nodes[corner[0.0]], "dx", 0) / lu
    fixed = {3 * f + c for f in feet for c in range(3)}
    u = opd.second_order(points, [(i, j, e, s[0], s[1], wl) for i, j, s, wl in spans], fixed,
                         {3 * corner[0.0]: sway, 3 * corner[0.0] + 1: -p, 3 * corner[b] + 1: -p})
    # What rounding resolves of the drift grows with the zones' stiffness (some 1e-8 at 1000 times).
    assert drift == pytest.approx(u[3 * corner[0.0]], rel=2e-9 if stiff < 1000.0 else 1e-8)
