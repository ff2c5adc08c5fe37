"""The fire analysis about the bar's axis: a cold RC cantilever under an
axial force fails at the capacity of an own fibre integration of the same
fibres and laws about the axis, whatever that force (the hot centroid
moves as fibres crack and yield); its reported moments are the fibre
stresses' moments about the axis; a slab strip heated on its soffit
lengthens, free, by the strain at its axis and pushes, held, as axis-strain
compatibility of an own integration gives."""
import math
import re

import numpy as np
import pytest
from scipy.optimize import brentq, fsolve, minimize_scalar

import vantelorix as v
from test_fire_hinges import steel_law as hinge_steel_law

FCK, FYK, E_S = 3.0e7, 5.0e8, 2.0e11


def concrete():
    return v.fire_material("siliceous", 1.5, 2400.0, 3.0e10, FCK)


def steel():
    return v.steel_fire_reinforcing(E_S, FYK, "N_hot")


# ---- own hot laws (numpy, EN 1992-1-2 3.2.2 and 3.2.3) ----------------------------------

def concrete_law(temps):
    temps = np.asarray(temps, dtype=float)
    fc = np.array([v.fire_concrete_kc("siliceous", t) for t in temps]) * FCK
    strains = np.array([v.fire_concrete_strains(t) for t in temps])
    e1, eu = strains[:, 0], strains[:, 1]

    def stress(eps):
        x = -eps
        u = x / e1
        rising = -3.0 * x * fc / (e1 * (2.0 + u ** 3))
        falling = -fc * (eu - x) / (eu - e1)
        return np.where(x <= 0, 0.0, np.where(x <= e1, rising, np.where(x <= eu, falling, 0.0)))
    return stress


def steel_law(theta):
    """EN 1992-1-2 3.2.3, class N hot rolled, with its descending branch (the hinge tests' own law)."""
    return hinge_steel_law(theta, E_S, FYK)


def steel_thermal_strain(theta):
    return -2.416e-4 + 1.2e-5 * theta + 4e-9 * theta ** 2  # up to 750 degC


class Section:
    """Concrete fibres of a mesh and steel point fibres at their temperatures;
    strains eps_a + k z about the bar's axis (z = 0)."""

    def __init__(self, mesh, temps, rebar):
        germs = np.array(mesh.germs())
        self.z = np.concatenate([germs[:, 1], [z for _, z, _, _ in rebar]])
        self.area = np.concatenate([mesh.areas(), [a for _, _, a, _ in rebar]])
        self.free = np.concatenate([[v.fire_concrete_thermal_strain("siliceous", t) for t in temps],
                                    [steel_thermal_strain(t) for *_, t in rebar]])
        self.nc = len(germs)
        self.concrete = concrete_law(temps)
        self.steel = [steel_law(t) for *_, t in rebar]

    def forces(self, eps_a, k):
        m = eps_a + k * self.z - self.free
        s = np.concatenate([self.concrete(m[:self.nc]), [law(m[self.nc + j]) for j, law in enumerate(self.steel)]])
        return self.area * s

    def n(self, eps_a, k):
        return float(np.sum(self.forces(eps_a, k)))

    def m(self, eps_a, k):
        return float(np.sum(self.forces(eps_a, k) * self.z))

    def moment_at(self, axial, k):
        """The moment about the axis of the plane of curvature k carrying the
        axial force nearest the unstrained one."""
        grid = np.linspace(0.0, 0.05 if self.n(0.0, k) < axial else -0.02, 401)
        values = [self.n(e, k) - axial for e in grid]
        for j in range(1, len(grid)):
            if (values[j] >= 0) != (values[j - 1] >= 0):
                e = brentq(lambda x: self.n(x, k) - axial, grid[j - 1], grid[j], xtol=1e-15)
                return self.m(e, k)
        return None

    def capacity(self, axial):
        ks = np.geomspace(1e-4, 0.3, 40)
        ms = [self.moment_at(axial, k) for k in ks]
        j = int(np.argmax([-1e300 if x is None else x for x in ms]))
        best = minimize_scalar(lambda k: -self.moment_at(axial, k), bounds=(ks[j - 1], ks[j + 1]),
                               method="bounded", options=dict(xatol=1e-12))
        return max(-best.fun, ms[j])


# ---- a cold column under N and M ---------------------------------------------------------

SIDE, COVER, AS = 0.4, 0.05, 3.14e-4
SPOTS = [(y, z) for y in (-0.15, 0.0, 0.15) for z in (-0.15, 0.0, 0.15) if (y, z) != (0.0, 0.0)]


@pytest.fixture(scope="module")
def column():
    mesh = v.fire_section_mesh([(-SIDE / 2, -SIDE / 2), (SIDE / 2, -SIDE / 2), (SIDE / 2, SIDE / 2),
                                (-SIDE / 2, SIDE / 2)], 0.04)
    return mesh, Section(mesh, [20.0] * len(mesh), [(y, z, AS, 20.0) for y, z in SPOTS])


def cantilever(mesh, axial, lateral, length=1.0):
    m = v.Model()
    mat = m.add_material(E=3.0e10)
    sec = m.add_section(sx=SIDE ** 2, ix=0.02, iy=SIDE ** 4 / 12, iz=SIDE ** 4 / 12)
    root, tip = m.add_node(0, 0, 0), m.add_node(length, 0, 0)
    bar = m.add_bar(root, tip, sec, mat)
    m.support(root, "dx dy dz rx ry rz")
    m.load_case().nodal_force(tip, fx=axial, fz=lateral)
    fire = [v.fire_bar(bar, mesh, concrete(), [20.0] * len(mesh),
                       [v.rebar_fiber(y, z, AS, steel(), 20.0) for y, z in SPOTS])]
    return m, bar, fire


SQUASH = SIDE ** 2 * FCK + 8 * AS * FYK


@pytest.mark.parametrize("axial", [5.0e5, 0.0, -1.0e6, -0.5 * SQUASH, -0.8 * SQUASH])
def test_column_under_axial_force_fails_at_its_capacity_about_the_axis(column, axial):
    """From tension to 0.8 of the squash load: carried at 0.98 of the own
    capacity with the fibres balancing the root moment about the axis;
    refused at 1.02 naming a capacity within 1 % of it."""
    mesh, section = column
    cap = section.capacity(axial)
    length = 1.0  # short: 0.8 of the squash load stays within the first-order limit
    m, bar, fire = cantilever(mesh, axial, 0.98 * cap / length, length)
    r = v.fire_solve(m, fire, v.newton_options(recovery_xi=0.0))
    s = r.bar_state(bar)
    assert abs(r.bar_force_at(bar, "My", 0.0)) == pytest.approx(0.98 * cap, rel=1e-9)
    germs = np.array(mesh.germs())
    z = np.concatenate([germs[:, 1], [p[1] for p in SPOTS]])
    forces = np.concatenate([np.array(s.fiber_stress()) * mesh.areas(), np.array(s.steel_stress()) * AS])
    assert s.my == pytest.approx(float(np.sum(forces * z)), rel=1e-9)
    assert s.my == pytest.approx(r.bar_force_at(bar, "My", 0.0), rel=1e-6)
    assert s.n == pytest.approx(axial, abs=1e-6 * SQUASH)
    m, bar, fire = cantilever(mesh, axial, 1.02 * cap / length, length)
    with pytest.raises(ValueError, match="the member fails") as failure:
        v.fire_solve(m, fire)
    carried = float(re.search(r"carries at most (\S+) N m", str(failure.value)).group(1))
    assert carried == pytest.approx(cap, rel=1e-2)


# ---- a slab strip heated on its soffit ---------------------------------------------------

WIDTH, DEPTH, SPAN = 0.5, 0.2, 1.5  # short: the held thrust stays within the first-order limit
SLAB_BARS = [(-0.15, -0.07), (0.0, -0.07), (0.15, -0.07)]
SLAB_AS = 1.13e-4


@pytest.fixture(scope="module")
def slab():
    mesh = v.fire_section_mesh([(-WIDTH / 2, -DEPTH / 2), (WIDTH / 2, -DEPTH / 2), (WIDTH / 2, DEPTH / 2),
                                (-WIDTH / 2, DEPTH / 2)], 0.02)
    hist = v.fire_thermal_history(mesh, concrete(), [v.exposure_curve_standard(), None, None, None], [0.0] * 4,
                                  0.7, 20.0, 90.0, 3)
    germs = np.array(mesh.germs())
    fields = {}
    for k, t in enumerate(hist.sample_times_min()):
        temps = hist.sample_field(k)
        bar_temps = [temps[int(np.argmin((germs[:, 0] - y) ** 2 + (germs[:, 1] - z) ** 2))] for y, z in SLAB_BARS]
        fields[round(t)] = (temps, [(y, z, SLAB_AS, t_s) for (y, z), t_s in zip(SLAB_BARS, bar_temps)])
    return mesh, fields


SPRING = 5.0e7  # N/m: the axial stiffness of the columns holding the far end


def strip(mesh, temps, rebar, restraint, n_bars=4):
    m = v.Model()
    mat = m.add_material(E=3.0e10)
    sec = m.add_section(sx=WIDTH * DEPTH, ix=1e-3, iy=WIDTH * DEPTH ** 3 / 12, iz=DEPTH * WIDTH ** 3 / 12)
    nodes = [m.add_node(SPAN * i / n_bars, 0, 0) for i in range(n_bars + 1)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    if restraint == "clamped":
        m.support(nodes[0], "dx dy dz rx ry rz")
        m.support(nodes[-1], "dx dy dz rx ry rz")
    else:
        m.support(nodes[0], "dx dy dz rx")
        m.support(nodes[-1], "dx dy dz" if restraint == "held" else "dy dz")
    if restraint == "springs":
        m.elastic_support(nodes[-1], kx=SPRING)
    m.load_case()
    fire = [v.fire_bar(b, mesh, concrete(), temps, [v.rebar_fiber(y, z, a, steel(), t) for y, z, a, t in rebar])
            for b in bars]
    return m, nodes, bars, fire


@pytest.mark.parametrize("minutes,restraint",
                         [(t, r) for t in (30, 60, 90) for r in ("free", "held", "springs", "clamped")
                          if (t, r) != (90, "held")])  # held at 90 min: beyond the first-order limit
def test_soffit_heated_strip_follows_axis_strain_compatibility(slab, minutes, restraint):
    """Pinned at both ends: free to slide, the strip carries no force and
    lengthens by the strain its self-equilibrated plane has at the axis;
    held, its axis strain is zero and the thrust is what the plane of zero
    moment about the axis carries; on springs, the thrust is the springs'
    force at the axis strain; the bow follows the plane's curvature.
    Clamped, it stays straight and its ends carry the thrust and moment
    about the axis of the unstrained plane, at every cut."""
    mesh, fields = slab
    temps, rebar = fields[minutes]
    section = Section(mesh, temps, rebar)
    slope, mean = np.polyfit(section.z[:section.nc], section.free[:section.nc], 1)
    if restraint == "held":
        k = fsolve(lambda x: [section.m(0.0, x[0]) / 1e4], [-0.005], xtol=1e-13)[0]
        eps_a, thrust = 0.0, section.n(0.0, k)
    elif restraint == "clamped":
        eps_a, k, thrust = 0.0, 0.0, section.n(0.0, 0.0)
    else:
        spring = SPRING * SPAN if restraint == "springs" else 0.0
        eps_a, k = fsolve(lambda x: [(section.n(*x) + spring * x[0]) / 1e6, section.m(*x) / 1e5], [mean, slope],
                          xtol=1e-13)
        thrust = -spring * eps_a
    for n_bars in (1, 2, 4) if restraint == "clamped" else (4,):
        m, nodes, bars, fire = strip(mesh, temps, rebar, restraint, n_bars)
        r = v.fire_solve(m, fire)
        assert r.node_disp(nodes[-1], "dx") == pytest.approx(eps_a * SPAN, abs=1e-6 * abs(slope) * SPAN)
        assert r.bar_force_at(bars[0], "N") == pytest.approx(thrust, abs=1e-6 * abs(section.n(0.0, 0.0)))
        if restraint == "clamped":
            assert r.bar_force_at(bars[0], "My", 0.0) == pytest.approx(section.m(0.0, 0.0), rel=1e-6)
            assert r.bar_force_at(bars[-1], "My", 1.0) == pytest.approx(section.m(0.0, 0.0), rel=1e-6)
        else:
            assert r.node_disp(nodes[2], "dz") == pytest.approx(k * SPAN ** 2 / 8, rel=1e-5)
    if restraint != "free":
        assert thrust < -1e5


@pytest.mark.parametrize("load", [-1.01 * SQUASH, 1.01 * 8 * AS * FYK], ids=["crushed", "torn"])
def test_column_beyond_its_axial_strength_fails_as_the_member(column, load):
    """No moment to form a hinge: the member's failure names the axial force
    and the hot section's squash load and tensile strength."""
    mesh, _ = column
    m, bar, fire = cantilever(mesh, load, 0.0)
    with pytest.raises(ValueError) as failure:
        v.fire_solve(m, fire)
    text = str(failure.value)
    assert text.startswith("fire bar 1: the member fails: 0.5 m along the bar no strain plane")
    assert float(re.search(r"carries the axial force (\S+) N", text).group(1)) == pytest.approx(load, rel=1e-12)
    squash = float(re.search(r"squash load is (\S+) N", text).group(1))
    tension = float(re.search(r"carries at most (\S+) N in tension", text).group(1))
    assert squash == pytest.approx(-SQUASH, rel=1e-12)
    assert tension == pytest.approx(8 * AS * FYK, rel=1e-12)


@pytest.fixture(scope="module")
def hot_column(column):
    """The column after 90 minutes of ISO 834 on its face at z = -0.2 m."""
    mesh, _ = column
    temps = v.fire_thermal_history(mesh, concrete(), [v.exposure_curve_standard(), None, None, None], [0.0] * 4,
                                   0.7, 20.0, 90.0).final_temps()
    germs = np.array(mesh.germs())
    rebar = [(y, z, AS, temps[int(np.argmin((germs[:, 0] - y) ** 2 + (germs[:, 1] - z) ** 2))]) for y, z in SPOTS]
    return mesh, temps, rebar


@pytest.mark.parametrize("axial", [-1.0e6, -2.5e6])
@pytest.mark.parametrize("side", [1.0, -1.0], ids=["towards the fire", "away from it"])
def test_column_heated_on_one_face_fails_at_its_hot_capacity_about_the_axis(hot_column, axial, side):
    """The hot centroid stands well off the axis: the member's failure names
    the capacity an own integration of the hot fibres gives about the axis,
    in each direction of bending."""
    mesh, temps, rebar = hot_column
    section = Section(mesh, temps, rebar)
    section.z = side * section.z  # the capacity bending the other way: the section mirrored
    cap = section.capacity(axial)
    m = v.Model()
    mat = m.add_material(E=3.0e10)
    sec = m.add_section(sx=SIDE ** 2, ix=0.02, iy=SIDE ** 4 / 12, iz=SIDE ** 4 / 12)
    root, tip = m.add_node(0, 0, 0), m.add_node(3.0, 0, 0)
    bar = m.add_bar(root, tip, sec, mat)
    m.support(root, "dx dy dz rx ry rz")
    m.load_case().nodal_force(tip, fx=axial, fz=-side * 1.05 * cap / 3.0)
    fire = [v.fire_bar(bar, mesh, concrete(), temps, [v.rebar_fiber(y, z, a, steel(), t) for y, z, a, t in rebar])]
    with pytest.raises(ValueError, match="the member fails") as failure:
        v.fire_solve(m, fire)
    carried = float(re.search(r"carries at most (\S+) N m", str(failure.value)).group(1))
    assert carried == pytest.approx(cap, rel=1e-3)


def drawn_column(mesh, axial, lateral, *, turned=False, reversed_=False, far=0.0, mm=False):
    """The 1 m cold cantilever drawn otherwise: bent about z (loaded along y),
    drawn from its tip to its root, far from the origin, or in N and mm."""
    s, st = (1e3, 1e-6) if mm else (1.0, 1.0)
    m = v.Model()
    mat = m.add_material(E=3.0e10 * st)
    sec = m.add_section(sx=(SIDE * s) ** 2, ix=0.02 * s ** 4, iy=(SIDE * s) ** 4 / 12, iz=(SIDE * s) ** 4 / 12)
    root = m.add_node(far * s, far * s, far * s)
    tip = m.add_node((far + 1.0) * s, far * s, far * s)
    bar = m.add_bar(tip, root, sec, mat) if reversed_ else m.add_bar(root, tip, sec, mat)
    m.support(root, "dx dy dz rx ry rz")
    m.load_case().nodal_force(tip, fx=axial, **{"fy" if turned else "fz": lateral})
    cmesh = v.fire_section_mesh([(-SIDE / 2 * s, -SIDE / 2 * s), (SIDE / 2 * s, -SIDE / 2 * s),
                                 (SIDE / 2 * s, SIDE / 2 * s), (-SIDE / 2 * s, SIDE / 2 * s)], 0.04 * s)
    assert len(cmesh) == len(mesh)
    conc = v.fire_material("siliceous", 1.5, 2400.0, 3.0e10 * st, FCK * st)
    rebar = v.steel_fire_reinforcing(E_S * st, FYK * st, "N_hot")
    fire = [v.fire_bar(bar, cmesh, conc, [20.0] * len(cmesh),
                       [v.rebar_fiber(y * s, z * s, AS * s * s, rebar, 20.0) for y, z in SPOTS])]
    return m, bar, fire


@pytest.mark.parametrize("drawn", [dict(turned=True), dict(reversed_=True), dict(far=1e4), dict(mm=True),
                                   dict(turned=True, reversed_=True, far=1e3, mm=True)],
                         ids=["about z", "reversed", "far", "N-mm", "all"])
def test_column_capacity_whatever_the_drawing(column, drawn):
    """Carried at 0.98 of the own capacity with the fibres balancing the root
    moment about the axis; the member's failure at 1.02 names the capacity."""
    mesh, section = column
    axial = -1.0e6
    cap = section.capacity(axial)
    s = 1e3 if drawn.get("mm") else 1.0
    xi = 1.0 if drawn.get("reversed_") else 0.0
    m, bar, fire = drawn_column(mesh, axial, 0.98 * cap, **drawn)
    r = v.fire_solve(m, fire, v.newton_options(recovery_xi=xi))
    state = r.bar_state(bar)
    assert abs(r.bar_force_at(bar, "Mz" if drawn.get("turned") else "My", xi)) == pytest.approx(0.98 * cap * s,
                                                                                             rel=1e-9)
    assert math.hypot(state.my, state.mz) == pytest.approx(0.98 * cap * s, rel=1e-6)
    assert state.n == pytest.approx(axial, rel=1e-9)
    m, bar, fire = drawn_column(mesh, axial, 1.02 * cap, **drawn)
    with pytest.raises(ValueError, match="the member fails") as failure:
        v.fire_solve(m, fire)
    carried = float(re.search(r"carries at most (\S+) N m", str(failure.value)).group(1))
    assert carried == pytest.approx(cap * s, rel=1e-2)


@pytest.mark.parametrize("axial", [5.0e5, -2.5e6])
@pytest.mark.parametrize("side", [1.0, -1.0], ids=["towards the fire", "away from it"])
def test_failure_names_a_capacity_no_carried_moment_exceeds(hot_column, axial, side):
    """A load scan on the 1 m column heated on one face: the largest root
    moment carried stays within the capacity the first failure beyond it
    names, and close to it."""
    mesh, temps, rebar = hot_column

    def attempt(lateral):
        m = v.Model()
        mat = m.add_material(E=3.0e10)
        sec = m.add_section(sx=SIDE ** 2, ix=0.02, iy=SIDE ** 4 / 12, iz=SIDE ** 4 / 12)
        root, tip = m.add_node(0, 0, 0), m.add_node(1.0, 0, 0)
        bar = m.add_bar(root, tip, sec, mat)
        m.support(root, "dx dy dz rx ry rz")
        m.load_case().nodal_force(tip, fx=axial, fz=-side * lateral)
        fire = [v.fire_bar(bar, mesh, concrete(), temps, [v.rebar_fiber(y, z, a, steel(), t) for y, z, a, t in rebar])]
        try:
            return abs(v.fire_solve(m, fire).bar_force_at(bar, "My", 0.0)), None
        except ValueError as e:
            assert "the member fails" in str(e), str(e)
            return None, float(re.search(r"carries at most (\S+) N m", str(e)).group(1))

    lo, hi, carried, named = 0.0, 1.0e6, 0.0, []
    for _ in range(16):
        mid = 0.5 * (lo + hi)
        moment, capacity = attempt(mid)
        if moment is not None:
            lo, carried = mid, max(carried, moment)
        else:
            hi = mid
            named.append(capacity)
    assert carried > 0.0 and named
    assert min(named) >= carried * (1.0 - 1e-12)
    assert max(named) == pytest.approx(min(named), rel=1e-9)
    assert min(named) == pytest.approx(carried, rel=3e-4)   # the scan's step: 15 N m


@pytest.mark.parametrize("axial", [5.0e5, 0.0, -1.0e6])
def test_cold_column_fails_at_the_rc_section_capacity(column, axial):
    """From tension to moderate compression, where the hot law at 20 degC and
    the parabola-rectangle at fcd = fck agree, the cold column fails at the
    capacity `RcSection` gives at gamma = 1 (both count the concrete over the
    bars' places)."""
    mesh, _ = column
    rc = v.RcSection()
    rc.set_concrete(fcd=FCK, eps_c2=0.002, eps_cu2=0.0035, n=2.0, steel_e=E_S)
    rc.set_concrete_rectangle(SIDE, SIDE, 100, 100)
    for y, z in SPOTS:
        rc.add_rebar(y, z, AS, FYK)
    cap = brentq(lambda moment: rc.utilization(axial, moment, 0.0) - 1.0, 1e3, 2e6, xtol=1e-3)
    m, bar, fire = cantilever(mesh, axial, 1.03 * cap)
    with pytest.raises(ValueError, match="the member fails") as failure:
        v.fire_solve(m, fire)
    carried = float(re.search(r"carries at most (\S+) N m", str(failure.value)).group(1))
    assert carried == pytest.approx(cap, rel=1e-2)
