"""The masses the direct integrations see: nodal masses given as modal
analysis takes them, and DOFs without mass condensed statically.  Oracle: the
modal route (modal_analysis / modal_analysis_full, then time_history_modal with
every mode and the modal ratios of the same Rayleigh damping), which is the
same discrete recurrence mode by mode; a static solve for a load on a DOF
without mass; the rigid-body mass for the seismic rows."""
import math

import numpy as np
import pytest

import vantelorix as v

DT, STEPS = 0.01, 300
ALPHA_R, BETA_R = 0.08, 2e-4


def frame(rho=7850.0, brace_rho=0.0):
    """Two storeys of four steel columns (3 x 4 m plan, 3.5 m storeys), floor
    beams without density, and a massless outrigger hanging off the roof: its
    free end carries no mass at all."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3, rho=rho)
    bare = m.add_material(2.1e11, nu=0.3, rho=brace_rho)
    col = m.add_section(sx=8e-3, ix=3e-6, iy=6e-5, iz=2e-5)
    beam = m.add_section(sx=6e-3, ix=1e-6, iy=8e-5, iz=1e-5)
    plan = [(0.0, 0.0), (3.0, 0.0), (3.0, 4.0), (0.0, 4.0)]
    levels = [[m.add_node(x, y, 3.5 * k) for x, y in plan] for k in range(3)]
    for lo, hi in zip(levels, levels[1:]):
        for a, b in zip(lo, hi):
            m.add_bar(a, b, col, steel)
        for a, b in zip(hi, hi[1:] + hi[:1]):
            m.add_bar(a, b, beam, bare)
    tip = m.add_node(-2.0, 0.0, 7.0)
    m.add_bar(levels[2][0], tip, beam, bare)
    for n in levels[0]:
        m.support(n, "dx dy dz rx ry rz")
    return m, levels, tip


def case(kind):
    """(model, the node loaded along X, nodal masses as modal_analysis takes
    them or as blocks, whether they are blocks)."""
    if kind == "massless bars":
        m, levels, _ = frame(brace_rho=0.0)
        return m, levels[2][1], [], False
    m, levels, _ = frame(rho=0.0)
    floors = [n for level in levels[1:] for n in level]
    if kind == "all lumped":
        return m, levels[2][1], [(n, [1.2e4, 1.2e4, 1.2e4, 0.0, 0.0, 0.0]) for n in floors], False
    if kind == "skew inertia":
        a = np.array([1.0, 2.0, 2.0]) / 3.0
        block = np.zeros((6, 6))
        block[:3, :3] = 1.2e4 * np.eye(3)
        block[3:, 3:] = 3.0e3 * np.outer(a, a)   # a rotational inertia about one skew axis only
        return m, levels[2][1], [(n, block.tolist()) for n in floors], True
    # Offset masses without inertia of their own on the first floor (the rotations about each mass point
    # carry none), lumped translations on the roof, whose loaded DOF is one of them.
    return m, levels[2][1], ([(n, v.eccentric_point_mass(1.2e4, (0.4, -0.3, 0.25))) for n in levels[1]]
                             + [(n, as_block([1.2e4, 1.2e4, 1.2e4, 0.0, 0.0, 0.0])) for n in levels[2]]), True


def as_block(values):
    """Six terms of a lumped mass as its diagonal block; a block as it is."""
    if isinstance(values[0], (list, tuple)):
        return values
    return [[values[r] if r == c else 0.0 for c in range(6)] for r in range(6)]


def modal_route(m, masses, blocks, force):
    modes = m.modal_analysis_full(masses) if blocks else m.modal_analysis(masses)
    xis = [ALPHA_R / (2 * w) + BETA_R * w / 2 for w in modes.omegas()]
    return modes, modes.time_history_modal(DT, m.free_to_full(force), xis)


@pytest.mark.parametrize("kind", ["massless bars", "all lumped", "skew inertia", "offset mass"])
def test_direct_integration_equals_the_modal_route(kind):
    m, loaded, masses, blocks = case(kind)
    force = m.harmonic_force(loaded, 0, 5.0e3, 9.0, DT, STEPS)
    direct = m.time_history(DT, force, rayleigh=(ALPHA_R, BETA_R), nodal_masses=masses)
    modes, modal = modal_route(m, masses, blocks, force)
    assert modes.n_modes() < len(force[0])   # some DOFs carry no mass
    for got, want in zip(direct[:3], modal):
        got, want = np.array(m.free_to_full(got)), np.array(want)
        assert np.abs(got - want).max() <= 1e-8 * np.abs(want).max()


def footbridge(with_masses):
    """A 30 m steel footbridge in 15 bars, pinned at both ends, with the deck
    furniture lumped at every inner node and a parapet mass set 1.2 m off
    the axis at every node: the masses modal analysis takes."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    box = m.add_section(sx=0.02, ix=4e-4, iy=2.0e-3, iz=6e-3)
    nodes = [m.add_node(2.0 * i, 0.0, 5.0) for i in range(16)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, box, steel)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    masses = []
    if with_masses:
        for n in nodes[1:-1]:
            masses.append((n, [800.0, 800.0, 800.0, 0.0, 0.0, 0.0]))
            masses.append((n, v.eccentric_point_mass(150.0, (0.0, 1.2, 0.3), (5.0, 5.0, 5.0))))
    return m, nodes, masses


def test_walking_on_a_footbridge_with_its_furniture():
    m, nodes, masses = footbridge(True)
    modes = m.modal_analysis_full([(n, as_block(b)) for n, b in masses])
    shapes = [np.ravel(modes.mode_shape(i)) for i in range(modes.n_modes())]
    first = next(i for i, s in enumerate(shapes) if abs(s[6 * 8 + 2]) > abs(s[6 * 8 + 1]))
    w1, dt, steps = modes.omegas()[first], 0.005, 4000
    beta = 2 * 0.005 / w1                              # 0.5 % of critical at the first vertical mode
    walk = m.harmonic_force(nodes[8], 2, -280.0, w1, dt, steps)   # a walker's vertical force at resonance
    direct = m.free_to_full(m.time_history(dt, walk, rayleigh=(0.0, beta), nodal_masses=masses)[2])
    _, _, modal = modes.time_history_modal(dt, m.free_to_full(walk), [beta * w / 2 for w in modes.omegas()])
    peak = max(abs(row[6 * 8 + 2]) for row in direct)
    assert peak == pytest.approx(max(abs(row[6 * 8 + 2]) for row in modal), rel=1e-8)
    # Without its furniture the bridge reads far lighter: the masses matter.
    bare, bare_nodes, _ = footbridge(False)
    bare_acc = bare.free_to_full(bare.time_history(dt, bare.harmonic_force(bare_nodes[8], 2, -280.0, w1, dt, steps),
                                                   rayleigh=(0.0, beta))[2])
    assert abs(max(abs(row[6 * 8 + 2]) for row in bare_acc) / peak - 1) > 0.2


def test_a_load_on_a_dof_without_mass_acts_there_statically():
    # A moment on the outrigger's massless free end: the DOFs with mass see its condensed force (the modal
    # route's phi^T f), the end adds the static rotation of the outrigger held by the roof.
    m, levels, tip = frame()
    steps, dt = 200, 0.01
    force = m.harmonic_force(tip, 4, 2.0e3, 7.0, dt, steps)   # My on the end
    u = np.array(m.free_to_full(m.time_history(dt, force, rayleigh=(ALPHA_R, BETA_R))[0]))
    _, modal = modal_route(m, [], False, force)
    held = v.Model()   # the outrigger alone, clamped at the roof node, under a unit moment
    mat = held.add_material(2.1e11, nu=0.3)
    root, end = held.add_node(0.0, 0.0, 7.0), held.add_node(-2.0, 0.0, 7.0)
    held.add_bar(root, end, held.add_section(sx=6e-3, ix=1e-6, iy=8e-5, iz=1e-5), mat)
    held.support(root, "dx dy dz rx ry rz")
    held.load_case().nodal_force(end, my=1.0)
    res = held.solve()
    per_unit = np.array([res.node_disp(end, c) for c in ("dx", "dy", "dz", "rx", "ry", "rz")])
    tip_dofs = slice(6 * 12, 6 * 13)           # the outrigger's end is the last node
    loads = np.array([row[6 * 12 + 4] for row in m.free_to_full(force)])
    modal_u = np.array(modal[0])
    static = modal_u[:, tip_dofs] + np.outer(loads, per_unit)
    assert np.abs(u[:, tip_dofs] - static).max() <= 1e-8 * np.abs(static).max()
    assert np.abs(u[:, :6 * 12] - modal_u[:, :6 * 12]).max() <= 1e-8 * np.abs(u).max()


def test_a_run_continued_from_its_last_state_and_an_initial_state_a_massless_dof_cannot_hold():
    m, levels, tip = frame()
    force = m.harmonic_force(levels[2][1], 0, 5.0e3, 9.0, DT, 200)
    whole = m.time_history(DT, force, rayleigh=(ALPHA_R, BETA_R))
    first = m.time_history(DT, force[:101], rayleigh=(ALPHA_R, BETA_R))
    second = m.time_history(DT, force[100:], u0=first[0][-1], v0=first[1][-1], rayleigh=(ALPHA_R, BETA_R))
    for k in range(3):
        got = np.array(second[k][1:])
        want = np.array(whole[k][101:])
        assert np.abs(got - want).max() <= 1e-9 * np.abs(want).max()
    u0 = list(first[0][-1])
    tip_dx = len(u0) - 6                       # the outrigger's end is the last node
    u0[tip_dx] += 1e-3
    with pytest.raises(ValueError) as e:
        m.time_history(DT, force[100:], u0=u0, v0=first[1][-1])
    assert str(e.value).startswith(
        f"time history failed: assembly error: unsupported: time_integrate: u0 gives node {tip} dx = ")
    assert "a DOF without mass has no state of its own" in str(e.value)


def test_seismic_rows_carry_the_nodal_masses():
    m, nodes, masses = footbridge(True)
    rows = m.free_to_full(m.seismic_force(0, [0.0, 1.0, -2.0], nodal_masses=masses))
    # The x rows of M r over every DOF add up to the whole mass; the pinned
    # end's x row keeps half its bar's mass (rho A L / 2), the rest loads the
    # free DOFs.
    whole = 7850.0 * 0.02 * 30.0 + 14 * (800.0 + 150.0)
    for row, ag in zip(rows, [0.0, 1.0, -2.0]):
        assert sum(row[0::6]) == pytest.approx(-(whole - 7850.0 * 0.02 * 2.0 / 2) * ag, rel=1e-12, abs=1e-9)


def test_free_to_full_places_each_dof_in_global_components():
    m = v.Model()
    mat = m.add_material(2.1e11, rho=7850.0)
    sec = m.add_section(sx=1e-2, ix=1e-5, iy=1e-5, iz=1e-5)
    a, b, c = m.add_node(0, 0, 0), m.add_node(4, 0, 0), m.add_node(8, 0, 0)
    m.add_bar(a, b, sec, mat)
    m.add_bar(b, c, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(c, "dz", rot_alpha=math.pi / 6)          # a skew roller: node axes turned about Z
    row = m.harmonic_force(b, 1, 1.0, math.pi / 2, 1.0, 1)[1]   # sin(pi/2) = 1 on node b's dy
    full = m.free_to_full([row])[0]
    assert full[6 + 1] == 1.0 and sum(abs(x) for x in full) == 1.0
    skew = m.harmonic_force(c, 0, 1.0, math.pi / 2, 1.0, 1)[1]    # 1 along global X at the turned node c
    full = m.free_to_full([skew])[0]
    assert full[12:15] == pytest.approx([1.0, 0.0, 0.0], abs=1e-15)
    with pytest.raises(ValueError) as e:
        m.free_to_full([row, row[:-1]])
    assert str(e.value) == ("free_to_full failed: assembly error: unsupported: free_to_full: row 1 has "
                            f"{len(row) - 1} entries, expected {len(row)} free DOFs")


def refusal_rows():
    m, levels, tip = frame()
    force = m.harmonic_force(levels[2][1], 0, 5.0e3, 9.0, DT, 10)
    pre = "time history failed: assembly error: unsupported: time_integrate: "
    hinged = v.Model("plane")                      # a massless end whose rotation nothing holds
    mat = hinged.add_material(2.1e11, rho=7850.0)
    bare = hinged.add_material(2.1e11)
    sec = hinged.add_section(sx=1e-2, iz=1e-5)
    a, b, c = hinged.add_node(0, 0, 0), hinged.add_node(3, 0, 0), hinged.add_node(5, 0, 0)
    hinged.add_bar(a, b, sec, mat)
    hinged.add_bar(b, c, sec, bare, rz_ex=True)
    hinged.support(a, "dx dy rz")
    hinged.support(c, "dx dy")
    ring = hinged.harmonic_force(b, 1, 1.0, 5.0, DT, 10)
    negative = f"the mass at node {tip} is not positive semi-definite (a direction of negative mass): check the " \
               "nodal block or masses given there"
    # An offset mass whose block lacks the inertia m d x d of its offset about the node: indefinite.
    offset = np.array(v.eccentric_point_mass(1.2e4, (0.4, -0.3, 0.25)))
    offset[3:, 3:] = 0.0
    seismic = "seismic force failed: assembly error: unsupported: seismic_force_history: "
    return [
        ("missing node", lambda: m.time_history(DT, force, nodal_masses=[(999, [1.0] * 6)]),
         pre + "nodal mass on missing node 999"),
        ("negative mass", lambda: m.time_history(DT, force, nodal_masses=[(tip, [-5.0, 0.0, 0.0, 0.0, 0.0, 0.0])]),
         pre + negative),
        ("seismic negative mass",
         lambda: m.seismic_force(0, [0.0, 1.0], nodal_masses=[(tip, [-5.0, 0.0, 0.0, 0.0, 0.0, 0.0])]),
         seismic + negative),
        ("seismic indefinite block", lambda: m.seismic_force(1, [0.0, 1.0], nodal_masses=[(tip, offset.tolist())]),
         seismic + negative),
        ("sweep indefinite block",
         lambda: m.hslm_resonance_sweep([(levels[2][0], 0.0), (levels[2][1], 3.0)], [(0.0, -1.0)], [], 2, 0, [10.0],
                                        nsteps_per_crossing=5, nodal_masses=[(tip, offset.tolist())]),
         "HSLM resonance sweep failed: assembly error: unsupported: time_integrate: " + negative),
        ("not finite", lambda: m.time_history(DT, force, nodal_masses=[(tip, [1.0, float("nan"), 0, 0, 0, 0])]),
         "Model.time_history: nodal_masses[0][1][1][1] = NaN must be finite"),
        ("massless mechanism", lambda: hinged.time_history(DT, ring),
         pre + f"node {c} rz carries no mass and no stiffness of its own once the other DOFs without mass are "
               "held (a massless mechanism): give it mass, a support or a stiffness"),
        ("bad entry", lambda: m.time_history(DT, force, nodal_masses=[(tip, [1.0, 2.0])]),
         "expected six terms or six rows of six (got a sequence of length 2)"),
    ]


@pytest.mark.parametrize("label,call,text", refusal_rows(), ids=lambda x: x if isinstance(x, str) else "")
def test_refusals_name_the_mass_or_the_dof(label, call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def lopsided_block():
    """A parapet mass 1.2 m off the axis written with its coupling terms in
    the lower triangle only: the block modal analysis would read as the
    symmetric one, while a mass block has both."""
    block = np.array(v.eccentric_point_mass(150.0, (0.0, 1.2, 0.0)))
    block[np.triu_indices(6, 1)] = 0.0
    return block.tolist()


@pytest.mark.parametrize("route", ["time_history", "seismic_force", "temporal_wind"])
def test_a_block_that_is_not_symmetric_is_refused_by_the_direct_routes(route):
    m, nodes, _ = footbridge(False)
    masses = [(nodes[7], lopsided_block())]
    force = m.harmonic_force(nodes[8], 2, -280.0, 9.0, 0.01, 5)
    prof = v.wind_profile_power(30.0, 10.0, 0.0)
    aero = v.WindField(prof, (0.0, 1.0, 0.0), default_aero=v.aero_section_constant(4.0, 1.3, 0.2, 0.05))
    tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                           [(120.0, 1, 1), (1, 1, 1), (12.0, 1, 1)], "von karman", 10.0, 8.0,
                           v.FrequencyGrid(0.005, 5.0, 16))
    call = {"time_history": lambda: m.time_history(0.01, force, nodal_masses=masses),
            "seismic_force": lambda: m.seismic_force(1, [0.0, 1.0], nodal_masses=masses),
            "temporal_wind": lambda: m.temporal_wind(tf, aero, 1, 0.05, 20, v.TemporalWindOptions(5.0, 64, 0.1, 0.0),
                                                     nodal_masses=masses)}[route]
    with pytest.raises(ValueError) as e:
        call()
    who = "seismic_force_history" if route == "seismic_force" else "time_integrate"
    assert (f"{who}: the nodal mass block at node {nodes[7]} is not symmetric: its (rx, dz) term is 180 but its "
            "(dz, rx) term is 0 (give both triangles; nodal_mass_from_lower builds a block from the lower one)"
            ) in str(e.value)


def test_a_block_symmetric_to_rounding_is_taken_as_the_symmetric_one():
    m, nodes, _ = footbridge(False)
    exact = np.array(v.eccentric_point_mass(150.0, (0.3, 1.2, -0.4), (5.0, 6.0, 7.0)))
    rounded = exact.copy()
    rounded[np.triu_indices(6, 1)] *= 1.0 + 2.0 ** -52          # the upper triangle off by its last bits
    force = m.harmonic_force(nodes[8], 2, -280.0, 9.0, 0.01, 50)
    runs = [np.array(m.time_history(0.01, force, rayleigh=(0.3, 1e-3), nodal_masses=[(nodes[7], b.tolist())])[0])
            for b in (exact, rounded)]
    assert np.abs(runs[1] - runs[0]).max() <= 1e-12 * np.abs(runs[0]).max()


def lumped_cantilever(scale, plan_angle=0.0):
    """A 9 m steel cantilever of three bars without density carrying 800 kg lumped at each free node (its
    rotations without mass), in N and metres (scale 1) or in N and millimetres (scale 1000: lengths in mm,
    E in N/mm2, masses in tonnes), turned by `plan_angle` about Z, and the free-DOF static state under 20 kN
    at its tip."""
    m = v.Model()
    mat = m.add_material(2.1e11 / scale ** 2, nu=0.3)
    sec = m.add_section(sx=8e-3 * scale ** 2, ix=3e-6 * scale ** 4, iy=6e-5 * scale ** 4, iz=2e-5 * scale ** 4)
    c, s = math.cos(plan_angle), math.sin(plan_angle)
    nodes = [m.add_node(3.0 * scale * i * c, 3.0 * scale * i * s, 0.0) for i in range(4)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    masses = [(n, [800.0 / scale, 800.0 / scale, 800.0 / scale, 0.0, 0.0, 0.0]) for n in nodes[1:]]
    m.load_case().nodal_force(nodes[-1], fz=-2.0e4)
    res = m.solve()
    static = [res.node_disp(n, c) for n in nodes[1:] for c in ("dx", "dy", "dz", "rx", "ry", "rz")]
    return m, nodes, masses, static


@pytest.mark.parametrize("digits,held", [(5, False), (12, True)])
@pytest.mark.parametrize("scale", [1.0, 1000.0], ids=["N m", "N mm"])
def test_a_start_state_on_dofs_without_mass_gets_the_same_verdict_in_any_unit(scale, digits, held):
    # The tip load's static state, written down to a number of digits: to 5 its rotations are off by 1e-5 of
    # themselves and cannot be the ones the translations hold, to 12 they are; millimetres make the
    # translations a thousand times larger and leave the rotations as they are.
    m, nodes, masses, static = lumped_cantilever(scale)
    u0 = [float(f"{x:.{digits}g}") for x in static]
    load = [[0.0] * 18 for _ in range(3)]
    for row in load:
        row[-4] = -2.0e4                                  # fz at the tip
    if held:
        m.time_history(0.01, load, u0=u0, nodal_masses=masses)
        return
    with pytest.raises(ValueError) as e:
        m.time_history(0.01, load, u0=u0, nodal_masses=masses)
    assert f"u0 gives node {nodes[1]} ry = " in str(e.value)
    assert "a DOF without mass has no state of its own" in str(e.value)


@pytest.mark.parametrize("scale", [1.0, 1000.0], ids=["N m", "N mm"])
def test_a_start_state_whose_rotations_are_held_at_zero_is_taken_with_zeros(scale):
    # The cantilever turned 30 degrees in plan and stretched along its axis: the translations hold every
    # rotation at zero, which the step finds only to rounding (1e-20 or so).  Written as exact zeros they are
    # the state, judged on the scale the translations give a rotation over the bars' length.
    m, nodes, masses, _ = lumped_cantilever(scale, math.radians(30.0))
    c, s = math.cos(math.radians(30.0)), math.sin(math.radians(30.0))
    u0 = []
    for i in range(1, 4):
        u0 += [1e-4 * scale * i * c, 1e-4 * scale * i * s, 0.0, 0.0, 0.0, 0.0]
    m.time_history(0.01, [[0.0] * 18 for _ in range(3)], u0=u0, v0=[x * 10.0 for x in u0], nodal_masses=masses)
