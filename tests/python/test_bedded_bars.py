"""Bars on a Winkler bed (`bar_soil`, `bar_soil_zones`) against the beam on an elastic foundation.

The oracle solves EI v'''' + k v = 0 stretch by stretch with Hetenyi's functions e^(+-lx)(cos lx, sin lx)
(numpy, written apart from the engine): continuity of v, v', M across stretch ends, the jump of the shear
under a point force, and the end conditions.  One bar of the engine, with no node inside, must give the same
moments, shears and deflections along it, free ends free, and its bed with the supports balancing the load.
"""
import math

import numpy as np
import pytest

import vantelorix as vx

# A 1 m x 1 m concrete footing strip, 10 m long (lambda L about 2.1 on 2e7 N/m2).
E, NU, IZ, L = 30e9, 0.2, 1.0 / 12.0, 10.0
EI = E * IZ


def hetenyi(cuts, ks, loads, start, end, ei=EI):
    """Deflection, moment and shear (v, Mz = EI v'', Ty = -EI v''') of a beam on stretches [cuts[i], cuts[i+1]]
    of bed moduli ks, point forces {x: P} (+y) at stretch ends, and end conditions `start`/`end`: dicts
    naming two of 'v', 't' (slope), 'M', 'T' with their values."""
    n = len(ks)
    lam = [(k / (4 * ei)) ** 0.25 for k in ks]

    def basis(i, x):
        rows = np.zeros((4, 4))  # derivatives 0..3 of the four functions of stretch i at x
        for j, (sign, anchor) in enumerate([(1, cuts[i + 1]), (1, cuts[i + 1]), (-1, cuts[i]), (-1, cuts[i])]):
            z = complex(sign * lam[i], lam[i])
            for d in range(4):
                val = z**d * np.exp(z * (x - anchor))
                rows[d, j] = val.real if j % 2 == 0 else val.imag
        return rows

    def state(i, x):  # v, v', M, T as rows over the stretch's four coefficients
        b = basis(i, x)
        return np.array([b[0], b[1], ei * b[2], -ei * b[3]])

    names = {"v": 0, "t": 1, "M": 2, "T": 3}
    a = np.zeros((4 * n, 4 * n))
    rhs = np.zeros(4 * n)
    row = 0
    for cond, i, x in ((start, 0, cuts[0]), (end, n - 1, cuts[-1])):
        s = state(i, x)
        for name, value in cond.items():
            a[row, 4 * i:4 * i + 4] = s[names[name]]
            rhs[row] = value
            row += 1
    for i in range(n - 1):
        x = cuts[i + 1]
        left, right = state(i, x), state(i + 1, x)
        for q in range(4):
            a[row, 4 * i:4 * i + 4] = left[q]
            a[row, 4 * i + 4:4 * i + 8] = -right[q]
            rhs[row] = loads.get(x, 0.0) if q == 3 else 0.0  # T(x+) = T(x-) - P
            row += 1
    c = np.linalg.solve(a, rhs)

    def at(x):
        i = next(j for j in range(n) if x <= cuts[j + 1] + 1e-12) if x < cuts[-1] else n - 1
        return state(i, x) @ c[4 * i:4 * i + 4]
    return at


def footing(zones, ry=False, support="dx"):
    m = vx.Model("plane")
    mat = m.add_material(E=E, nu=NU)
    sec = m.add_section(sx=1.0, ix=0.14, iy=IZ, iz=IZ)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(L, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat, rz_or=ry)
    if len(zones) == 1:
        m.bar_soil(bar, kfy=zones[0][0])
    else:
        m.bar_soil_zones(bar, [[0.0, k, 0.0, 0.0, x] for k, x in zones])
    m.support(a, support)
    return m, a, b, bar


P = -1.0e6
CASES = {
    # name: (zones [(k, x_end)], point forces along the bar {x: P}, node forces (origin, extremity),
    #        released origin, support of the origin node, oracle end conditions)
    "free-free, central load": ([(2e7, L)], {5.0: P}, (0.0, 0.0), False, "dx",
                                dict(M=0.0, T=0.0), dict(M=0.0, T=0.0)),
    "free-free, end loads": ([(2e7, L)], {}, (P, 0.5 * P), False, "dx",
                             dict(M=0.0, T=-P), dict(M=0.0, T=0.5 * P)),
    "cantilever, tip load": ([(2e7, L)], {}, (0.0, P), False, "dx dy rz",
                             dict(v=0.0, t=0.0), dict(M=0.0, T=P)),
    "released origin, tip load": ([(2e7, L)], {}, (0.0, P), True, "dx dy rz",
                                  dict(v=0.0, M=0.0), dict(M=0.0, T=P)),
    "two zones, central and end loads": ([(5e6, 4.0), (4e7, L)], {5.0: P}, (0.3 * P, 0.0), False, "dx",
                                         dict(M=0.0, T=-0.3 * P), dict(M=0.0, T=0.0)),
}


@pytest.mark.parametrize("name", list(CASES))
def test_one_bar_on_a_bed_is_the_beam_on_an_elastic_foundation(name):
    zones, points, (p0, p1), released, support, start, end = CASES[name]
    m, a, b, bar = footing(zones, released, support)
    lc = m.load_case()
    for x, p in points.items():
        lc.bar_concentrated(bar, x / L, fy=p)
    if p0:
        lc.nodal_force(a, fy=p0)
    if p1:
        lc.nodal_force(b, fy=p1)
    res = m.solve()

    cuts = sorted({0.0, *points, *(x for _, x in zones)})
    ks = [next(k for k, x in zones if (a + b) / 2 < x) for a, b in zip(cuts, cuts[1:])]
    ref = hetenyi(cuts, ks, points, start, end)
    scale_m = max(abs(ref(x)[2]) for x in np.linspace(0, L, 41))
    scale_t = max(abs(ref(x)[3]) for x in np.linspace(0, L, 41))
    scale_v = max(abs(ref(x)[0]) for x in np.linspace(0, L, 41))
    for xi in (0.0, 0.25, 0.5, 1.0):
        v, slope, mz, ty = ref(xi * L)
        assert res.bar_force_at(bar, "Mz", xi) == pytest.approx(mz, abs=1e-6 * scale_m), xi
        assert res.bar_force_at(bar, "Ty", xi) == pytest.approx(ty, abs=1e-6 * scale_t), xi
        assert res.bar_disp_at(bar, "dy", xi) == pytest.approx(v, abs=1e-6 * scale_v), xi
    # Tighter than the Checks ask: the solution is the closed form to rounding.
    v, slope, mz, ty = ref(0.37 * L)
    assert res.bar_force_at(bar, "Mz", 0.37) == pytest.approx(mz, abs=1e-9 * scale_m)
    assert res.bar_disp_at(bar, "dy", 0.37) == pytest.approx(v, abs=1e-9 * scale_v)
    if released:
        # The bar end turns by its own rotation, the released one, not the clamped node's.
        assert res.bar_disp_at(bar, "rz", 0.0) == pytest.approx(ref(0.0)[1], rel=1e-9)
        assert res.node_disp(a, "rz") == 0.0
    # The bed and the supports balance the load; a node without support reacts nothing.
    load = sum(points.values()) + p0 + p1
    fx, fy, fz = res.bed_reaction(bar)
    assert fy + res.reaction(a, "dy") + res.reaction(b, "dy") + load == pytest.approx(0.0, abs=1e-9 * abs(load))
    assert res.reaction(b, "dy") == pytest.approx(0.0, abs=1e-9 * abs(load))
    if "dy" not in support:
        assert res.reaction(a, "dy") == pytest.approx(0.0, abs=1e-9 * abs(load))
        assert fy == pytest.approx(-load, rel=1e-9)


def test_the_issue_footing_free_ends_carry_nothing():
    """The 10 m free-free footing under 1 MN at mid-span: Mz 1,130 kN m under the load (Hetenyi), none at the ends."""
    m, a, b, bar = footing([(2e7, L)])
    m.load_case().bar_concentrated(bar, 0.5, fy=-1e6)
    res = m.solve()
    ref = hetenyi([0.0, 5.0, L], [2e7, 2e7], {5.0: -1e6}, dict(M=0.0, T=0.0), dict(M=0.0, T=0.0))
    assert ref(5.0)[2] == pytest.approx(1.1301e6, rel=1e-4)
    assert res.bar_force_at(bar, "Mz", 0.5) == pytest.approx(ref(5.0)[2], rel=1e-9)
    for xi in (0.0, 1.0):
        for comp in ("Mz", "Ty"):
            assert abs(res.bar_force_at(bar, comp, xi)) < 1e-6
    assert res.reaction(a, "dy") == pytest.approx(0.0, abs=1e-6)
    assert res.bed_reaction(bar)[1] == pytest.approx(1e6, rel=1e-12)


def test_a_pile_on_its_four_beds():
    """A steel tube pile (610 x 12.5) afloat on axial, torsional and lateral beds, loaded at its head: axial
    force and torque decay as sinh, the lateral deflection in the x-z plane is the beam on the foundation."""
    E_s, nu = 2.1e11, 0.3
    G = E_s / (2 * (1 + nu))
    r_o, r_i = 0.305, 0.2925
    area = math.pi * (r_o**2 - r_i**2)
    inertia = math.pi / 4 * (r_o**4 - r_i**4)
    j = 2 * inertia
    length, kx, kz, kmx = 20.0, 3e7, 8e6, 2e6
    m = vx.Model("spatiale")
    mat = m.add_material(E=E_s, nu=nu)
    sec = m.add_section(sx=area, ix=j, iy=inertia, iz=inertia)
    a, b = m.add_node(0, 0, 0), m.add_node(length, 0, 0)
    bar = m.add_bar(a, b, sec, mat)
    m.bar_soil(bar, kfx=kx, kfy=kz, kfz=kz, kmx=kmx)
    n0, t0, h0 = -2e6, 5e4, 3e5
    m.load_case().nodal_force(a, fx=n0, mx=t0, fz=h0)
    res = m.solve()
    ax = math.sqrt(kx / (E_s * area))
    at = math.sqrt(kmx / (G * j))
    ref = hetenyi([0.0, length], [kz], {}, dict(M=0.0, T=-h0), dict(M=0.0, T=0.0), ei=E_s * inertia)
    for xi in (0.0, 0.25, 0.5, 0.8, 1.0):
        x = xi * length
        decay = math.sinh(ax * (length - x)) / math.sinh(ax * length)
        assert res.bar_force_at(bar, "N", xi) == pytest.approx(-n0 * decay, abs=1e-9 * abs(n0))
        u_ref = n0 * ax * math.cosh(ax * (length - x)) / (kx * math.sinh(ax * length))
        assert res.bar_disp_at(bar, "dx", xi) == pytest.approx(u_ref, rel=1e-9)
        twist = math.sinh(at * (length - x)) / math.sinh(at * length)
        assert res.bar_force_at(bar, "Mx", xi) == pytest.approx(-t0 * twist, abs=1e-9 * abs(t0))
        # The x-z plane is the oracle's with w for v, My = -EI w'' and Tz = -EI w'''.
        w, slope, m_or, t_or = ref(x)
        assert res.bar_disp_at(bar, "dz", xi) == pytest.approx(w, rel=1e-9, abs=1e-12)
        assert res.bar_force_at(bar, "My", xi) == pytest.approx(-m_or, abs=1e-9 * h0 * length)
        assert res.bar_force_at(bar, "Tz", xi) == pytest.approx(t_or, abs=1e-9 * h0)
    fx, fy, fz = res.bed_reaction(bar)
    assert (fx, fy, fz) == pytest.approx((-n0, 0.0, -h0), abs=1e-6)


def test_a_uniform_load_and_self_weight_on_a_bed_settle_and_balance():
    """A free footing under its own weight plus a uniform load settles uniformly: no moment anywhere."""
    m = vx.Model("plane")
    mat = m.add_material(E=E, nu=NU, rho=2500.0)
    sec = m.add_section(sx=1.0, ix=0.14, iy=IZ, iz=IZ)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(L, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat)
    m.bar_soil(bar, kfy=2e7)
    m.support(a, "dx")
    lc = m.load_case()
    lc.self_weight(gy=-9.81)
    lc.bar_uniform(bar, wy=-5e4)
    res = m.solve()
    q = 2500.0 * 9.81 + 5e4
    for xi in (0.0, 0.3, 0.5, 1.0):
        assert res.bar_disp_at(bar, "dy", xi) == pytest.approx(-q / 2e7, rel=1e-9)
        assert abs(res.bar_force_at(bar, "Mz", xi)) < 1e-6 * q * L * L
    assert res.bed_reaction(bar)[1] == pytest.approx(q * L, rel=1e-12)


def test_bed_reaction_of_an_envelope_is_refused_and_of_a_combination_combined():
    m, a, b, bar = footing([(2e7, L)])
    m.load_case().bar_concentrated(bar, 0.5, fy=-1e6)
    m.load_case().nodal_force(b, fy=-2e5)
    res = m.solve()
    both = res.combine([(0, 1.0), (1, 2.0)])
    assert both.bed_reaction(bar)[1] == pytest.approx(1e6 + 4e5, rel=1e-12)
    env = res.envelope([[(0, 1.0)], [(1, 1.0)]])
    with pytest.raises(ValueError, match="bed reaction of bar 1 is not known"):
        env.bed_reaction(bar)
    # a negative case is refused as by every other reader
    for read in (lambda: res.bed_reaction(bar, case=-1), lambda: res.node_disp(b, "dy", -1)):
        with pytest.raises(ValueError) as e:
            read()
        assert str(e.value) == "a case index must be >= 0 (got -1)"


def test_influence_line_inside_a_bedded_bar_is_the_static_solve():
    """A strip of three bedded bars: the ordinates of Mz at mid-length of the middle bar are the moments there
    under a unit load at each node in turn."""
    m = vx.Model("plane")
    mat = m.add_material(E=E, nu=NU)
    sec = m.add_section(sx=1.0, ix=0.14, iy=IZ, iz=IZ)
    nodes = [m.add_node(4.0 * i, 0.0, 0.0) for i in range(4)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(3)]
    for b in bars:
        m.bar_soil(b, kfy=2e7)
    m.support(nodes[0], "dx")
    for n in nodes:
        m.load_case().nodal_force(n, fy=1.0)
    res = m.solve()
    line = m.influence_line("bar_force", nodes, load_comp=1, bar=bars[1], xi=0.5, force_comp="Mz")
    direct = [res.bar_force_at(bars[1], "Mz", 0.5, k) for k in range(len(nodes))]
    assert line.section_points == [2] and line.x[2] == 6.0
    assert list(np.delete(line.values, [2])) == pytest.approx(direct, rel=1e-9, abs=1e-9)
    # The section's own point: the unit load on the bedded bar at the section itself.
    m.load_case().bar_concentrated(bars[1], 0.5, fy=1.0)
    at_section = m.solve().bar_force_at(bars[1], "Mz", 0.5, len(nodes))
    assert line.values[2] == pytest.approx(at_section, rel=1e-9, abs=1e-9)


@pytest.mark.parametrize("shift", ["at", "+ulp", "-ulp", "+1e-12", "-1e-12"])
def test_reads_on_a_stiff_bed_near_the_inner_points_of_its_solution(shift):
    """lambda L = 200: the bar is solved on short pieces inside it, and a read one ulp or 1e-12 from where two
    pieces meet gives what the read there gives, against Hetenyi's beam under a central point force."""
    lam = 20.0
    k = 4 * EI * lam**4
    m, a, b, bar = footing([(k, L)])
    m.load_case().bar_concentrated(bar, 0.5, fy=P)
    res = m.solve()
    at = hetenyi([0.0, 5.0, L], [k, k], {5.0: P}, dict(M=0.0, T=0.0), dict(M=0.0, T=0.0))
    move = {"at": lambda x: x, "+ulp": lambda x: math.nextafter(x, 2.0), "-ulp": lambda x: math.nextafter(x, -1.0),
            "+1e-12": lambda x: x + 1e-12, "-1e-12": lambda x: x - 1e-12}[shift]
    peak = abs(at(5.0)[0])
    for j in range(1, 40):  # every 1/800 of the bar over the first 2.5 characteristic lengths
        xi = move(0.5 - j / 800.0)
        v, mz = at(xi * L)[0:3:2]
        assert res.bar_disp_at(bar, "dy", xi) == pytest.approx(v, rel=1e-7, abs=1e-9 * peak), xi
        assert res.bar_force_at(bar, "Mz", xi) == pytest.approx(mz, rel=1e-7, abs=1e-9 * abs(at(5.0)[2])), xi


def pier_on_a_bedded_pile(drawn_up):
    """A steel tube pier 10 m tall on a 20 m pile of two bars afloat on axial, lateral and torsional beds,
    its bars drawn from foot to head or from head to foot, loaded at the pier head."""
    E_s, nu = 2.1e11, 0.3
    r_o, r_i = 0.305, 0.2925
    area = math.pi * (r_o**2 - r_i**2)
    inertia = math.pi / 4 * (r_o**4 - r_i**4)
    m = vx.Model("spatiale")
    mat = m.add_material(E=E_s, nu=nu)
    sec = m.add_section(sx=area, ix=2 * inertia, iy=inertia, iz=inertia)
    nodes = [m.add_node(0.0, 0.0, z) for z in (-20.0, -10.0, 0.0, 10.0)]
    bars = [m.add_bar(*((nodes[i], nodes[i + 1]) if drawn_up else (nodes[i + 1], nodes[i])), sec, mat)
            for i in range(3)]
    for b in bars[:2]:
        m.bar_soil(b, kfx=5e7, kfy=3e7, kfz=8e7, kmx=1e7)
    return m, nodes, bars, E_s / (2 * (1 + nu)) * 2 * inertia


HEAD_LOAD = dict(fx=4e5, fy=-2e5, fz=-1.0, mz=3e5)


def head_loaded(route, drawn_up):
    m, nodes, bars, gj = pier_on_a_bedded_pile(drawn_up)
    if route == "second-order stage":
        loads = vx.PhaseLoads()
        loads.nodal_force(nodes[3], **HEAD_LOAD)
        tl = vx.Timeline()
        tl.activate(bars, [])
        tl.set_regime("second_order")
        tl.charg(loads)
        return m.solve_phasage(vx.Concrete("ec2", 30.0), 0.0, tl).results(), nodes, bars, gj
    m.load_case().nodal_force(nodes[3], **HEAD_LOAD)
    res = m.solve() if route == "linear" else m.solve_second_order().results()
    return res, nodes, bars, gj


@pytest.mark.parametrize("drawn_up", [True, False], ids=["drawn up", "drawn down"])
@pytest.mark.parametrize("route", ["linear", "second order", "second-order stage"])
def test_a_torsional_bed_in_the_end_forces_of_every_route(route, drawn_up):
    """Every free node of the pier and pile is in balance, forces and moments, and the torque along the pile
    decays as sinh from the head torque to the free foot, whichever way the bars are drawn: a negligible
    axial force leaves second order with the linear torques."""
    res, nodes, bars, gj = head_loaded(route, drawn_up)
    # Local axes of a vertical bar: y is global Y and z = x cross Y.
    x = np.array([0.0, 0.0, 1.0 if drawn_up else -1.0])
    axes = np.array([x, [0.0, 1.0, 0.0], np.cross(x, [0.0, 1.0, 0.0])])

    def cut(bar, xi):
        """What the part above a cut exerts on the part below it, global forces then moments."""
        f = np.array([res.bar_force_at(bar, c, xi) for c in ("N", "Ty", "Tz", "Mx", "My", "Mz")])
        sign = 1.0 if drawn_up else -1.0
        return sign * np.concatenate([axes.T @ f[:3], axes.T @ f[3:]])

    top, bottom = (1.0, 0.0) if drawn_up else (0.0, 1.0)
    head = np.array([HEAD_LOAD["fx"], HEAD_LOAD["fy"], HEAD_LOAD["fz"], 0.0, 0.0, HEAD_LOAD["mz"]])
    scale = np.concatenate([np.full(3, 4e5), np.full(3, 4e5 * 30.0)])
    checks = [(cut(bars[0], bottom), np.zeros(6)),                # the free foot
              (cut(bars[0], top), cut(bars[1], bottom)),          # the node inside the pile
              (cut(bars[1], top), cut(bars[2], bottom)),          # the pile head
              (cut(bars[2], top), head)]                          # the loaded pier head
    for got, want in checks:
        assert np.all(np.abs(got - want) <= 1e-9 * scale), (got, want)
    at = math.sqrt(1e7 / gj)
    for k, b in enumerate(bars[:2]):
        for xi in (0.0, 1.0):
            s = 10.0 * (k + (xi if drawn_up else 1.0 - xi))       # from the foot
            want = HEAD_LOAD["mz"] * math.sinh(at * s) / math.sinh(at * 20.0)
            assert res.bar_force_at(b, "Mx", xi) == pytest.approx(want, abs=1e-9 * HEAD_LOAD["mz"])


def test_the_torque_at_both_ends_of_a_torsionally_bedded_bar_in_every_reader():
    """A 20 m tube pile of two bars on a torsional bed, free to turn at its foot, turned by a head torque: the
    envelope's two cases bracket, the typed effort envelope and the influence line give, at each end of each
    bar, the torque that decays as sinh from the head (they read the origin's torque at the extremity)."""
    m, nodes, bars, gj = pier_on_a_bedded_pile(True)
    for n in nodes:
        m.support(n, "dx dy dz rx ry")
    torque = 3e5
    m.load_case().nodal_force(nodes[2], mz=torque)
    m.load_case().nodal_force(nodes[2], mz=-0.5 * torque)
    res = m.solve()
    at = math.sqrt(1e7 / gj)
    env = res.envelope([[(0, 1.0)], [(1, 1.0)]])
    typed = res.eval_effort_envelope(vx.Envelope(1, "env", [("case", 1, 1.0, 1.0), ("case", 2, 1.0, 1.0)],
                                                 "effort:Mx"))
    for k, b in enumerate(bars[:2]):
        (min_or, min_ex), (max_or, max_ex) = typed.at(b)
        for xi, lo, hi in ((0.0, min_or, max_or), (1.0, min_ex, max_ex)):
            head = math.sinh(at * 10.0 * (k + xi)) / math.sinh(at * 20.0)
            want = sorted([torque * head, -0.5 * torque * head])
            tol = 1e-9 * torque
            assert sorted(env.bar_force_at(b, "Mx", xi, c) for c in (0, 1)) == pytest.approx(want, abs=tol), (b, xi)
            assert [lo[3], hi[3]] == pytest.approx(want, abs=tol), (b, xi)
            line = m.influence_line("bar_force", [nodes[2]], load_comp=5, bar=b, xi=xi, force_comp="mx")
            assert line.values[0] == pytest.approx(head, abs=1e-9), (b, xi)
