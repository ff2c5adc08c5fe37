"""Bars on rigid end offsets in buckling and second-order analyses: an arm
carries the axial force of its bar to the node and turns with it, so a load
that comes down through a lever beyond a column's head buckles the column at
k a tan(k L) = 1, not at Euler's load of the bare column.  Against that
closed form, an own plane model of the lever, the beam-column closed form of
the lever under a side force, and the same frames with their arms drawn as
stiff bars."""
import functools
import math

import numpy as np
import pytest
import scipy.linalg
from scipy.optimize import brentq

import vantelorix as v
import oracle_buckling as ob

E, NU = 2.1e11, 0.3
# HEB 220 about its strong axis (both planes alike here)
A, I = 9.104e-3, 8.091e-5
L, ARM = 6.0, 1.5
LOCKED = 5e5
FULL = "dx dy dz rx ry rz"


def lever_critical():
    """k a tan(k L) = 1, the lowest root, k^2 = P / EI."""
    k = lambda p: math.sqrt(p / (E * I))
    euler = math.pi ** 2 * E * I / (4 * L * L)
    return brentq(lambda p: k(p) * ARM * math.tan(k(p) * L) - 1.0, 1e-6 * euler, euler * (1 - 1e-12), xtol=1e-6,
                  rtol=1e-15)


def lever_column(n, drawn_up=True, stiff=None):
    """A vertical column of n bars clamped at its foot; its last bar reaches
    the load node ARM above the head through a rigid offset (`ecc_ex` drawn
    up, `ecc_or` drawn down), or, with `stiff` = a stiffness factor, through
    a separate bar that much stiffer than the column."""
    m = v.Model("spatiale")
    mat = m.add_material(E=E, nu=NU)
    sec = m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    column = [m.add_node(0.0, 0.0, L * k / n) for k in range(n if stiff is None else n + 1)]
    top = m.add_node(0.0, 0.0, L + ARM)
    ends = column + [top] if stiff is None else column
    bars = []
    for i in range(n):
        a, b = ends[i], ends[i + 1]
        arm = {}
        if stiff is None and i == n - 1:
            arm = dict(ecc_ex=[0.0, 0.0, -ARM]) if drawn_up else dict(ecc_or=[0.0, 0.0, -ARM])
        bars.append(m.add_bar(*((a, b) if drawn_up else (b, a)), sec, mat, **arm))
    if stiff is not None:
        rigid = m.add_section(sx=A * stiff, ix=2 * I * stiff, iy=I * stiff, iz=I * stiff)
        bars.append(m.add_bar(*((column[-1], top) if drawn_up else (top, column[-1])), rigid, mat))
    m.support(column[0], FULL)
    return m, column, top, bars


def critical_by(route, m, top):
    """The critical load of the unit compression at the load node, the
    two-state and on-state routes about LOCKED already carried."""
    m.load_case("unit").nodal_force(top, fz=-1.0)
    m.load_case("locked").nodal_force(top, fz=-LOCKED)
    if route == "buckling_loads":
        return m.buckling_loads(0)[0]
    if route == "bisection":
        return m.buckling_lambda_bisection(0)
    if route == "two-state":
        return LOCKED + m.buckling_modes_two_state(1, 0)[0].factor
    push = v.PhaseLoads()
    push.nodal_force(top, fz=-1.0)
    return LOCKED + m.buckling_on_state(m.tangent_of_case(m.solve(), 1), push)[0]


ROUTES = ["buckling_loads", "bisection", "two-state", "on-state"]


@pytest.mark.parametrize("drawn_up", [True, False], ids=["ecc_ex", "ecc_or"])
@pytest.mark.parametrize("route", ROUTES)
@pytest.mark.parametrize("n", [1, 10])
def test_column_on_a_lever_buckles_at_k_a_tan_kl(n, route, drawn_up):
    m, _, top, _ = lever_column(n, drawn_up)
    got = critical_by(route, m, top)
    # The mesh's own answer, and the closed form it converges to (one bar
    # is 0.35 % above it, ten bars within 4e-7).
    assert got == pytest.approx(ob.lever_column_critical_load(n, E * I, L, ARM), rel=1e-9)
    assert got == pytest.approx(lever_critical(), rel=5e-3 if n == 1 else 1e-6)
    euler = math.pi ** 2 * E * I / (4 * L * L)
    assert got < 0.66 * euler


def lever_drift(p, h):
    """Sway of the load node of the lever column under the vertical load p
    and the side force h there: EI v'' = p (d - v) + h (L + ARM - x) with
    v(0) = v'(0) = 0 and d = v(L) + ARM v'(L)."""
    k = math.sqrt(p / (E * I))
    b = h / (p * k)
    a = -b * (math.sin(k * L) + ARM * k * math.cos(k * L)) / (math.cos(k * L) - ARM * k * math.sin(k * L))
    return -a - h / p * (L + ARM)


P_SO, H_SO = 4e5, 2e3


def second_order_state(route, m, column, top, bars, n):
    """The load node's sway, the base's reactions and the end forces of the
    column's top bar (position n - 1) after the vertical load P_SO and the
    side force H_SO at the load node."""
    if route == "solve_second_order":
        m.load_case("loads").nodal_force(top, fx=H_SO, fz=-P_SO)
        r = m.solve_second_order().results()
    else:
        loads = v.PhaseLoads()
        loads.nodal_force(top, fx=H_SO, fz=-P_SO)
        tl = v.Timeline()
        tl.activate(bars, [column[0]])
        tl.set_regime("second_order")
        tl.charg(loads)
        r = m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl).results()
    ends = [r.bar_force_at(bars[n - 1], c, xi) for xi in (0.0, 1.0) for c in ("N", "Ty", "Tz", "Mx", "My", "Mz")]
    base = [r.reaction(column[0], d) for d in ("dx", "dy", "dz", "rx", "ry", "rz")]
    return r.node_disp(top, "dx"), base, ends


@pytest.mark.parametrize("drawn_up", [True, False], ids=["ecc_ex", "ecc_or"])
@pytest.mark.parametrize("route", ["solve_second_order", "second-order stage"])
def test_lever_column_second_order_as_its_closed_form_and_as_a_stiff_arm(route, drawn_up):
    n = 10
    drift, base, ends = second_order_state(route, *lever_column(n, drawn_up), n)
    # The beam-column sway, converged in the mesh to about 1e-5.
    assert drift == pytest.approx(lever_drift(P_SO, H_SO), rel=2e-5)
    # The base holds the loads and their moment about the swayed load node.
    assert base[0] == pytest.approx(-H_SO, abs=1e-12 * P_SO) and base[2] == pytest.approx(P_SO, rel=1e-12)
    assert base[4] == pytest.approx(-(H_SO * (L + ARM) + P_SO * drift), rel=1e-9)
    # The same column with the arm drawn as a bar a million times stiffer.
    drift_s, base_s, ends_s = second_order_state(route, *lever_column(n, drawn_up, stiff=1e6), n)
    assert drift == pytest.approx(drift_s, rel=1e-6)
    scale = max(map(abs, ends_s))
    assert ends == pytest.approx(ends_s, abs=1e-6 * scale)
    assert base == pytest.approx(base_s, abs=1e-6 * scale)


def portal(zones, stiff=None, n=4):
    """A clamped steel portal, columns 8 m in n bars, beam 12 m in n bars,
    loaded down both columns and pushed sideways.  With `zones` the rigid
    joint zones of the frame corners: the columns stop 0.5 m below the beam
    axis and the beam 0.6 m inside the column axes, by offsets or, with
    `stiff`, by bars that much stiffer than the members."""
    h, b, dz, dx = 8.0, 12.0, 0.5, 0.6
    m = v.Model("plane")
    mat = m.add_material(E=E, nu=NU)
    col = m.add_section(sx=1.49e-2, ix=1e-6, iy=1e-6, iz=2.517e-4)
    beam = m.add_section(sx=1.16e-2, ix=1e-6, iy=1e-6, iz=4.82e-4)
    rigid = m.add_section(sx=1.5e-2 * (stiff or 1), ix=1e-6, iy=1e-6, iz=5e-4 * (stiff or 1))
    corner = {x: m.add_node(x, h, 0.0) for x in (0.0, b)}
    feet = []
    lc = m.load_case("gravity")
    for x, inward in ((0.0, 1.0), (b, -1.0)):
        top = h - dz if zones else h
        nodes = [m.add_node(x, top * k / n, 0.0) for k in range(n)]
        feet.append(nodes[0])
        m.support(nodes[0], "dx dy rz")
        if zones and stiff:
            nodes.append(m.add_node(x, top, 0.0))
            m.add_bar(nodes[-1], corner[x], rigid, mat)
        else:
            nodes.append(corner[x])
        for k in range(n):
            arm = dict(ecc_ex=[0.0, -dz, 0.0]) if zones and not stiff and k == n - 1 else {}
            m.add_bar(nodes[k], nodes[k + 1], col, mat, **arm)
        lc.nodal_force(corner[x], fy=-1e6)
    left, right = (dx, b - dx) if zones else (0.0, b)
    span = [m.add_node(left + (right - left) * k / n, h, 0.0) for k in range(1, n)]
    if zones and stiff:
        ends = [m.add_node(left, h, 0.0)] + span + [m.add_node(right, h, 0.0)]
        m.add_bar(corner[0.0], ends[0], rigid, mat)
        m.add_bar(ends[-1], corner[b], rigid, mat)
    else:
        ends = [corner[0.0]] + span + [corner[b]]
    for k in range(n):
        arm = {}
        if zones and not stiff:
            arm = dict(ecc_or=[dx, 0.0, 0.0]) if k == 0 else dict(ecc_ex=[-dx, 0.0, 0.0]) if k == n - 1 else {}
        m.add_bar(ends[k], ends[k + 1], beam, mat, **arm)
    lc.nodal_force(corner[0.0], fx=1e4)
    return m


def test_portal_with_rigid_joint_zones_buckles_as_with_stiff_zones():
    """The joint zones carry the members' axial forces to the corners: the
    sway multiplier and the first five are those of the zones drawn as
    stiff bars, and differ from the frame without zones by more than a
    percent."""
    got = portal(True).buckling_loads(0)[:5]
    stiff = portal(True, stiff=1e6).buckling_loads(0)[:5]
    assert got == pytest.approx(stiff, rel=1e-5)
    bare = portal(False).buckling_loads(0)[0]
    assert abs(got[0] / bare - 1) > 0.01


def plane_column_with_arm(end, arm, stiff=None, n=4):
    """A plane cantilever along X, 10 m in n bars, whose top bar reaches its
    node through a rigid arm `arm` (x along the column, y across it) at one
    end, or, with `stiff`, through a bar that much stiffer."""
    m = v.Model("plane")
    mat = m.add_material(E=E)
    sec = m.add_section(sx=0.01, iz=2e-5)
    nodes = [m.add_node(10.0 * i / n, 0, 0) for i in range(n + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n - 1)]
    a, b = nodes[-2], nodes[-1]
    ex, ey = arm
    if stiff is None:
        offset = {"ecc_ex": [-ex, ey, 0.0]} if end == "ecc_ex" else {"ecc_or": [ex, ey, 0.0]}
        bars.append(m.add_bar(a, b, sec, mat, **offset))
    else:
        link = m.add_section(sx=0.01 * stiff, iz=2e-5 * stiff)
        if end == "ecc_ex":
            bent = m.add_node(10.0 - ex, ey, 0)
            bars += [m.add_bar(a, bent, sec, mat), m.add_bar(bent, b, link, mat)]
        else:
            bent = m.add_node(10.0 * (n - 1) / n + ex, ey, 0)
            bars += [m.add_bar(bent, b, sec, mat), m.add_bar(a, bent, link, mat)]
    m.support(nodes[0], "dx dy rz")
    return m, nodes[-1]


ARMS = {"along": (1.0, 0.0), "across": (0.0, 0.3), "oblique": (1.0, 0.3)}


@pytest.mark.parametrize("arm", list(ARMS))
@pytest.mark.parametrize("end", ["ecc_ex", "ecc_or"])
def test_arms_along_across_and_oblique_as_stiff_bars(end, arm):
    """An arm hands on its bar's whole end force, the axial force and the
    shears: the buckling load equals that of the arm drawn as a stiff bar,
    whichever way the arm points (an arm across the column's force adds
    nothing in its plane, the tilt of the bar it holds included)."""
    m, tip = plane_column_with_arm(end, ARMS[arm])
    s, tip_s = plane_column_with_arm(end, ARMS[arm], stiff=1e4)
    for model, node in ((m, tip), (s, tip_s)):
        model.load_case("unit").nodal_force(node, fx=-1.0)
    assert m.buckling_loads(0)[0] == pytest.approx(s.buckling_loads(0)[0], rel=2e-5)


# A hexapod: a platform node held by six legs of a CHS 114.3 x 6's area and
# torsion constant, pinned at both ends, that reach the node through rigid
# arms to the platform's attachment points.  The legs carry their axial forces
# alone and the platform is a rigid body, so the buckling operator is exactly
# the Hessian of sum N_i l_i over the platform's translation and rotation at
# the equilibrium, whatever parametrises the rotation.  Their second moment
# enters nothing once both ends are pinned, except each leg's own buckling as
# a pinned strut, which the analyses refuse to miss where it comes first (a
# real CHS 114.3 x 6, I = 3e-6 m^4, buckles at about a 250th of the platform's
# first multiplier): it is taken large enough to come after the four compared.
LEG_A, LEG_I, LEG_J = 2.0e-3, 5.0e-3, 6.0e-6
HUB = np.array([0.2, -0.1, 4.0])
HEX_LOAD = np.array([2e4, -1.5e4, -1e5])


def hexapod_layout():
    base, plat = [], []
    for k in range(3):
        for s in (-1, 1):
            a = 2 * math.pi * k / 3 + s * 0.35
            base.append(np.array([3.0 * math.cos(a), 3.0 * math.sin(a), 0.0]))
            c = a + s * 0.8 * math.pi / 3
            plat.append(np.array([1.2 * math.cos(c), 1.2 * math.sin(c), 0.3 * s]))
    return base, plat


def rotation(theta):
    t = np.linalg.norm(theta)
    k = np.array([[0, -theta[2], theta[1]], [theta[2], 0, -theta[0]], [-theta[1], theta[0], 0]])
    if t == 0.0:
        return np.eye(3)
    return np.eye(3) + math.sin(t) / t * k + (1 - math.cos(t)) / t ** 2 * k @ k


@functools.lru_cache(maxsize=1)
def hexapod_multipliers():
    """The buckling multipliers of HEX_LOAD from the exact kinematics of the
    platform: K from the legs' axial and torsional stiffness, the geometric
    operator by central differences of sum N_i |x + R(theta) e_i - b_i|."""
    base, plat = hexapod_layout()
    g = E / (2 * (1 + NU))
    length = lambda q, i: np.linalg.norm(HUB + q[:3] + rotation(q[3:]) @ plat[i] - base[i])
    k, rows = np.zeros((6, 6)), []
    for i in range(6):
        d = HUB + plat[i] - base[i]
        n = d / np.linalg.norm(d)
        rows.append(np.concatenate([n, np.cross(plat[i], n)]))
        k += E * LEG_A / np.linalg.norm(d) * np.outer(rows[-1], rows[-1])
        twist = np.concatenate([np.zeros(3), n])
        k += g * LEG_J / np.linalg.norm(d) * np.outer(twist, twist)
    q = np.linalg.solve(k, np.concatenate([HEX_LOAD, np.zeros(3)]))
    forces = [E * LEG_A / length(np.zeros(6), i) * rows[i] @ q for i in range(6)]
    work = lambda q: sum(f * length(q, i) for i, f in enumerate(forces))
    h, hess = 1e-4, np.zeros((6, 6))
    for a in range(6):
        for b in range(6):
            ea, eb = np.eye(6)[a] * h, np.eye(6)[b] * h
            hess[a, b] = (work(ea + eb) - work(ea - eb) - work(eb - ea) + work(-ea - eb)) / (4 * h * h)
    mu = np.real(scipy.linalg.eigvals(-hess, k))
    return tuple(sorted(1 / m for m in mu if m > 1e-12))


def hexapod(drawn_up, base_arms, length=1.0, force=1.0, site=(0.0, 0.0, 0.0)):
    base, plat = hexapod_layout()
    m = v.Model("spatiale")
    mat = m.add_material(E=E * force / length ** 2, nu=NU)
    sec = m.add_section(sx=LEG_A * length ** 2, ix=LEG_J * length ** 4, iy=LEG_I * length ** 4, iz=LEG_I * length ** 4)
    at = lambda p: list((np.asarray(p) + site) * length)
    hub = m.add_node(*at(HUB))
    pins = dict(ry_or=True, rz_or=True, ry_ex=True, rz_ex=True)
    for i in range(6):
        shift = np.array([0.1, 0.2, -0.15]) if base_arms else np.zeros(3)
        foot = m.add_node(*at(base[i] - shift))
        m.support(foot, FULL)
        arms = {"ecc_ex" if drawn_up else "ecc_or": list(plat[i] * length)}
        if base_arms:
            arms["ecc_or" if drawn_up else "ecc_ex"] = list(shift * length)
        m.add_bar(*((foot, hub) if drawn_up else (hub, foot)), sec, mat, **arms, **pins)
    m.load_case("wind and weight").nodal_force(hub, *(HEX_LOAD * force))
    return m


@pytest.mark.parametrize("setting", [dict(), dict(length=1e3), dict(force=1e-3), dict(length=1e3, site=(6e5, 5e6, 0.0))],
                         ids=["N.m", "N.mm", "kN.m", "N.mm on the grid"])
@pytest.mark.parametrize("drawn_up, base_arms", [(True, False), (False, False), (True, True), (False, True)],
                         ids=["up", "down", "up, arms at both ends", "down, arms at both ends"])
def test_hexapod_platform_buckles_as_the_exact_rigid_body(drawn_up, base_arms, setting):
    """Arms oblique to the legs they hold, in tension and in compression, at
    one end or both, drawn either way: the buckling multipliers are those of
    the exact rigid platform.  An arm given a stiff bar's geometric stiffness
    (that of the force along the arm alone) would put them 2 % to 80 % off,
    one given none 2 % to 250 %."""
    want = list(hexapod_multipliers()[:4])   # the higher ones lie beyond what the differences resolve
    m = hexapod(drawn_up, base_arms, **setting)
    assert m.buckling_loads(0)[:4] == pytest.approx(want, rel=1e-6)
    assert m.buckling_lambda_bisection(0) == pytest.approx(want[0], rel=1e-6)
