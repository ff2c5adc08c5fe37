"""Time histories: one DOF against the closed forms of the Newmark and HHT
recurrences and of the damped harmonic steady state; modal superposition
against direct integration on small frames; seismic rows, bar forces and the
envelope against independent sums; the moving convoy's rules at stations; the
HSLM sweep (resonance speed, quasi-static limit, equality with its two
parts); texts, conversions and worker-count independence."""
import math

import numpy as np
import pytest

import vantelorix as v
import members
import oracle_frame as of
import oracle_modal as om
from test_modal import random_frame
from worker_runs import stdout_by_worker_count

E, A, L, RHO = 2.1e11, 0.01, 3.0, 7850.0


def one_dof():
    """An axial bar with only its tip's dx free: k = EA/L, m = rho A L / 3."""
    m = v.Model()
    mat = m.add_material(E, rho=RHO)
    s = m.add_section(sx=A, ix=1e-5, iy=1e-5, iz=2e-5)
    a, b = m.add_node(0, 0, 0), m.add_node(L, 0, 0)
    m.add_bar(a, b, s, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(b, "dy dz rx ry rz")
    return m, b, E * A / L, RHO * A * L / 3


def test_average_acceleration_is_a_rotation_and_keeps_the_energy():
    m, _, k, mass = one_dof()
    w = math.sqrt(k / mass)
    dt = 0.3 / w
    n = 10_000
    u, vel, acc, energy = m.time_history(dt, [[0.0]] * (n + 1), [1e-3])
    phase = 2 * math.atan(w * dt / 2)
    assert len(u) == len(vel) == len(acc) == len(energy) == n + 1
    assert max(abs(u[i][0] - 1e-3 * math.cos(i * phase)) for i in range(n + 1)) < 1e-12
    assert max(abs(e / energy[0] - 1) for e in energy) < 1e-12
    assert energy[0] == pytest.approx(0.5 * k * 1e-6, rel=1e-12)
    assert acc[0][0] == pytest.approx(-k / mass * 1e-3, rel=1e-12)


def test_hht_damps_the_highest_frequencies_by_its_spectral_radius():
    # At omega dt = 1e4 the amplification matrix has a double eigenvalue
    # -(1 + alpha)/(1 - alpha): u_n / (-rho)^n runs along a straight line.
    m, _, k, mass = one_dof()
    w = math.sqrt(k / mass)
    alpha = -0.1
    rho = (1 + alpha) / (1 - alpha)
    u = m.time_history(1e4 / w, [[0.0]] * 201, [1e-3], scheme="HHT", alpha=alpha)[0]
    line = [u[n][0] / (-rho) ** n for n in range(201)]
    bend = max(abs(line[n + 1] - 2 * line[n] + line[n - 1]) for n in range(20, 200))
    assert bend < 1e-6 * max(abs(x) for x in line)
    assert abs(line[200] - line[100]) > 0.1 * abs(line[100])  # not a plain geometric decay of another ratio


def cantilever_of(n_bars):
    m = v.Model()
    mat = m.add_material(E, rho=RHO)
    s = m.add_section(sx=A, ix=1e-5, iy=1e-5, iz=2e-5)
    nodes = [m.add_node(L * i / n_bars, 0, 0) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, s, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    return m, nodes


@pytest.mark.parametrize("ratio, refused", [(0.95, False), (1.05, True), (15.9 / math.sqrt(12), True)])
def test_linear_acceleration_beyond_its_stability_limit_is_refused_by_name(ratio, refused):
    """The linear-acceleration scheme is stable for dt omega_max < sqrt(12):
    one DOF (omega from k and m), a cantilever of 8 bars (omega_max from its
    complete modal analysis) and the modal superposition of its modes."""
    m1, _, k, mass = one_dof()
    m8, _ = cantilever_of(8)
    w_max = max(m8.modal_frequencies())
    text = r'the "linear" scheme is only conditionally stable and dt = .* s is beyond its limit: dt·ω_max . .* ' \
           r'exceeds √12 = 3.4641 \(ω_max . .* rad/s, a history would grow without bound\); take dt at most .* s ' \
           r'or the unconditionally stable "average" scheme$'
    modes = m8.modal_analysis()
    n = 6 * 8
    rows = [[0.0] * n for _ in range(400)]
    rows[1][1] = 1.0
    for model, w, force in ((m1, math.sqrt(k / mass), [[0.0]] * 400), (m8, w_max, rows)):
        dt = ratio * math.sqrt(12) / w
        if refused:
            with pytest.raises(ValueError, match="time_integrate: " + text):
                model.time_history(dt, force, scheme="linear") if model is m8 else \
                    model.time_history(dt, force, [1e-3], scheme="linear")
        else:
            u = model.time_history(dt, force, scheme="linear")[0]
            assert np.all(np.isfinite(u)) and np.abs(u).max() < 1.0
    dt = ratio * math.sqrt(12) / max(modes.omegas())
    full = [[0.0] * (6 * 9) for _ in range(50)]
    if refused:
        with pytest.raises(ValueError, match="time_history_modal: " + text.replace("·ω_max .", "·ω_max =")):
            modes.time_history_modal(dt, full, [0.0] * modes.n_modes(), "linear")
    else:
        modes.time_history_modal(dt, full, [0.0] * modes.n_modes(), "linear")


@pytest.mark.parametrize("seed, skew", [(1, False), (2, True), (3, False)])
@pytest.mark.parametrize("ratio", [0.9999, 1.01])
def test_linear_step_limit_on_frames_whose_top_modes_lie_close(seed, skew, ratio):
    """Frames whose highest frequencies lie within a percent of each other
    (0.7 % on the skewed one): a step 1 % beyond the limit of omega_max from
    their complete modal analysis is refused, a step just inside it runs and
    stays bounded, rather than a history of 1e202 handed back."""
    m, _, _ = random_frame(seed, skew)
    w = m.modal_frequencies()
    dt = ratio * math.sqrt(12) / max(w)
    rows = [[0.0] * len(w) for _ in range(3000)]
    rows[1] = [1.0] * len(w)
    if ratio > 1.0:
        with pytest.raises(ValueError, match=r'the "linear" scheme is only conditionally stable'):
            m.time_history(dt, rows, scheme="linear")
    else:
        u = np.array(m.time_history(dt, rows, scheme="linear")[0])
        assert np.abs(u[-500:]).max() < 10 * np.abs(u[:500]).max()


def test_a_history_that_overflows_is_refused():
    """A near-weightless DOF under the largest finite load: the accelerations
    overflow at the first step, which is named instead of NaN rows."""
    m = v.Model()
    mat = m.add_material(E, rho=1e-6)
    s = m.add_section(sx=A, ix=1e-5, iy=1e-5, iz=2e-5)
    a, b = m.add_node(0, 0, 0), m.add_node(L, 0, 0)
    m.add_bar(a, b, s, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(b, "dy dz rx ry rz")
    with pytest.raises(ValueError, match=r"^time history failed: assembly error: unsupported: time_integrate: the "
                       r"response overflows at step 1 \(t = 1 s\)$"):
        m.time_history(1.0, [[1e308]] * 3)


def test_damped_harmonic_forcing_settles_to_the_steady_amplitude():
    m, tip, k, mass = one_dof()
    w = math.sqrt(k / mass)
    xi, r, f0 = 0.05, 0.5, 1e4
    big_w = r * w
    dt = 2 * math.pi / big_w / 200
    n = int(25 / (xi * w) / dt) + 400
    force = m.harmonic_force(tip, 0, f0, big_w, dt, n)
    u = m.time_history(dt, force, rayleigh=(2 * xi * w, 0.0))[0]
    peak = max(abs(x[0]) for x in u[-400:])
    assert peak == pytest.approx(f0 / (k * math.sqrt((1 - r * r) ** 2 + (2 * xi * r) ** 2)), rel=1e-3)


def free_layout(m, fr):
    """Full-DOF index of each free DOF, in equation order (no skew nodes)."""
    out = []
    for p, node in enumerate(fr.nodes):
        for c in range(6):
            if c not in fr.blocked.get(node, ()):
                out.append(6 * p + c)
    return out


def test_modal_superposition_equals_direct_integration_with_rayleigh_damping():
    m, fr, pts = random_frame(11)
    free = free_layout(m, fr)
    r = m.modal_analysis()
    accel = [math.sin(0.7 * k) * (1 + 0.01 * k) for k in range(120)]
    rows = m.seismic_force(0, accel)
    assert len(rows) == len(accel) and len(rows[0]) == len(free)
    # Seismic rows: F_k = -(M r_d)_free a_g(t_k), M over every DOF (the
    # supports move with the ground), in the three translations.
    _, mn, fmask, _ = om.operators(fr)
    for d in range(3):
        rd = np.zeros(mn.shape[0])
        rd[d::6] = 1.0
        load = (mn @ rd)[fmask]
        frows = m.seismic_force(d, accel[:5])
        for k in range(5):
            assert np.allclose(frows[k], -load * accel[k], rtol=0, atol=1e-12 * np.abs(load).max())
    alpha_r, beta_r = 0.3, 2e-4
    dt = 0.004
    direct = m.time_history(dt, rows, rayleigh=(alpha_r, beta_r), scheme="hht", alpha=-0.05)
    full_rows = []
    for row in rows:
        fr_row = [0.0] * (6 * len(fr.nodes))
        for j, f in enumerate(free):
            fr_row[f] = row[j]
        full_rows.append(fr_row)
    xis = [alpha_r / (2 * w) + beta_r * w / 2 for w in r.omegas()]
    modal = r.time_history_modal(dt, full_rows, xis, "hht", -0.05)
    for channel in range(3):
        a = np.array(direct[channel])
        b = np.array(modal[channel])[:, free]
        assert np.allclose(b, a, rtol=0, atol=1e-9 * np.abs(a).max())


def test_bar_forces_of_a_static_solution_match_the_local_stiffness():
    m, fr, pts = random_frame(12)
    lc = m.load_case()
    head = pts[(2, 5, 4)]
    lc.nodal_force(head, 3e4, -2e4, -5e4, 1e3, 0, 2e3)
    res = m.solve()
    free = free_layout(m, fr)
    ids = list(fr.nodes)
    full = np.concatenate([[res.node_disp(n, d) for d in ("dx", "dy", "dz", "rx", "ry", "rz")] for n in ids])
    u = [list(full[free])]
    for bar in fr.bars[:6]:
        got = m.bar_force_history(u + [[0.0] * len(free)], bar["id"])
        bk = of.Bar(fr, bar)
        p1, p2 = ids.index(bar["n1"]), ids.index(bar["n2"])
        u12 = np.concatenate([full[6 * p1:6 * p1 + 6], full[6 * p2:6 * p2 + 6]])
        ref = bk.k_local @ bk.T_R @ u12
        assert np.allclose(got[0], ref, rtol=1e-9, atol=1e-9 * np.abs(ref).max())
        assert got[1] == [0.0] * 12


def test_bar_force_history_reads_a_tie_in_tension_as_forces_on_its_ends():
    """A 6 m steel tie (a 200 x 20 flat) clamped at one end and pulled at the other by 100 kN, with 2 kN across
    it: bar_force_history gives the forces on the bar's ends, N = -100 kN at the origin and +100 kN at the
    extremity, where bar_force_at gives the internal tension +100 kN at both; the origin reads the internal
    forces reversed, the extremity as they are, component by component."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    flat = m.add_section(sx=4.0e-3, ix=5.1e-7, iy=1.33e-7, iz=1.33e-5)
    a, b = m.add_node(1.0, 2.0, 3.0), m.add_node(7.0, 2.0, 3.0)
    tie = m.add_bar(a, b, flat, steel)
    m.support(a, "dx dy dz rx ry rz")
    m.load_case().nodal_force(b, 1.0e5, 2.0e3, 0.0, 0.0, 0.0, 0.0)
    res = m.solve()
    row = [res.node_disp(b, d) for d in DOFS]
    ends = m.bar_force_history([row], tie)[0]
    assert ends[0] == pytest.approx(-1.0e5, rel=1e-12) and ends[6] == pytest.approx(1.0e5, rel=1e-12)
    assert res.bar_force_at(tie, "N", 0.0) == pytest.approx(1.0e5, rel=1e-12)
    assert res.bar_force_at(tie, "N", 1.0) == pytest.approx(1.0e5, rel=1e-12)
    internal = [res.bar_force_at(tie, c, x) for x in (0.0, 1.0) for c in ("N", "Ty", "Tz", "Mx", "My", "Mz")]
    assert ends == pytest.approx([-f for f in internal[:6]] + internal[6:], rel=1e-12, abs=1e-9)
    # The root moment of the cross load: 2 kN on a 6 m arm.
    assert abs(ends[5]) == pytest.approx(1.2e4, rel=1e-12)


DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
COMPS = ("N", "Ty", "Tz", "Mx", "My", "Mz")


@pytest.mark.parametrize("offset, released", [(None, False), ((0.0, 0.3, -0.5), False), (None, True)],
                         ids=["plain", "rigid offsets", "released end"])
def test_bar_force_history_reverses_the_internal_forces_at_the_origin_in_every_component(offset, released):
    """Two skew HEB 300 bars in space under a node load of all six components: at the origin every component
    bar_force_history gives is the internal force of bar_force_at reversed, at the extremity the same, with
    rigid offsets beside the nodes and with a released end."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    heb = m.add_section(sx=1.49e-2, ix=1.85e-6, iy=2.517e-4, iz=8.56e-5)
    a, b, c = m.add_node(1.0, 2.0, 3.0), m.add_node(5.0, 4.0, 4.0), m.add_node(8.0, 7.0, 4.5)
    bars = [m.add_bar(a, b, heb, steel, **(dict(ecc_or=offset, ecc_ex=offset) if offset else {})),
            m.add_bar(b, c, heb, steel, ry_ex=released)]
    m.support(a, "dx dy dz rx ry rz")
    m.support(c, "dz ry" if released else "dz")
    m.load_case().nodal_force(b, 1.0e5, -2.0e4, 3.0e4, 5.0e3, -7.0e3, 4.0e3)
    res = m.solve()
    row = [res.node_disp(n, d) for n in (b, c) for d in DOFS
           if not (n == c and (d == "dz" or (released and d == "ry")))]
    for bar in bars:
        ends = np.array(m.bar_force_history([row], bar)[0])
        internal = np.array([res.bar_force_at(bar, comp, x) for x in (0.0, 1.0) for comp in COMPS])
        assert np.abs(ends - np.concatenate([-internal[:6], internal[6:]])).max() <= 1e-12 * np.abs(internal).max()



@pytest.fixture(scope="module")
def bridge():
    """Three spans of 30/40/30 m, two piers of 12 and 15 m reaching the deck
    through 1.5 m rigid cap offsets, a deck bar carrying releases, abutments
    on supports turned about Z; a static state under nodal loads.  Model,
    oracle, bar ids by role, the state's free-DOF row and the results."""
    m, fr = v.Model(), of.Frame()
    conc = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    fr.materials[conc] = (3.5e10, 0.2, 2500.0)
    props = {"deck": dict(A=6.0, J=3.0, Iy=4.0, Iz=40.0), "pier": dict(A=4.0, J=1.5, Iy=1.2, Iz=2.0)}
    sec = {}
    for name, p in props.items():
        sec[name] = m.add_section(sx=p["A"], ix=p["J"], iy=p["Iy"], iz=p["Iz"])
        fr.sections[sec[name]] = p

    def node(*p):
        n = m.add_node(*p)
        fr.nodes[n] = p
        return n

    def bar(a, b, s, **kw):
        bid = m.add_bar(a, b, s, conc, **kw)
        releases = [k for k in ("ry_or", "rz_or", "ry_ex", "rz_ex") if kw.get(k)]
        fr.bars.append(dict(id=bid, n1=a, n2=b, section=s, material=conc, releases=releases,
                            ecc_or=kw.get("ecc_or"), ecc_ex=kw.get("ecc_ex")))
        return bid

    deck = [node(x, 0.0, 0.0) for x in (0.0, 15.0, 30.0, 50.0, 70.0, 85.0, 100.0)]
    roles = {}
    for k, (a, b) in enumerate(zip(deck, deck[1:])):
        kw = dict(ry_or=True, rz_ex=True) if k == 4 else {}
        roles["released" if k == 4 else "skew end" if k == 0 else f"deck {k}"] = bar(a, b, sec["deck"], **kw)
    feet = []
    for x, h, top in ((30.0, 12.0, deck[2]), (70.0, 15.0, deck[4])):
        foot = node(x, 0.0, -h - 1.5)
        roles[f"pier {h:g}"] = bar(foot, top, sec["pier"], ecc_ex=[0.0, 0.0, -1.5])
        m.support(foot, "dx dy dz rx ry rz")
        fr.blocked[foot] = set(range(6))
        feet.append(foot)
    for n, words, alpha in ((deck[0], "dy dz rx", 0.5), (deck[-1], "dx dy dz rx", -0.35)):
        m.support(n, words, rot_alpha=alpha)
        fr.blocked[n] = {DOFS.index(w) for w in words.split()}
        fr.alpha[n] = alpha
    lc = m.load_case("nodal")
    lc.nodal_force(deck[1], 1e5, 2e5, -3e6, 1e4, 2e5, 3e5)
    lc.nodal_force(deck[3], -2e5, 1e5, -2e6, 3e4, -1e5, 2e5)
    lc.nodal_force(deck[5], 3e5, -1e5, -1e6, 0.0, 1e5, -2e5)
    res = m.solve()
    # The state as free-DOF values: node order, in the support axes at a turned support.
    glob, row = {}, []
    for n in fr.nodes:
        u = np.array([res.node_disp(n, d) for d in DOFS])
        glob[n] = u
        q = of.node_rotation(fr.alpha.get(n, 0.0))
        local = q.T @ u
        row += [local[c] for c in range(6) if c not in fr.blocked.get(n, ())]
    return m, fr, roles, row, res, glob


def test_bar_forces_on_offsets_releases_and_turned_supports_equal_the_static_recovery(bridge):
    m, fr, roles, row, res, glob = bridge
    assert len(row) == len(m.seismic_force(0, [1.0])[0])
    for role, b in roles.items():
        got = m.bar_force_history([row, [2.0 * x for x in row], [0.0] * len(row)], b)
        # The solve's end forces: the internal forces at the ends, the origin's with the sign of a force on the bar.
        static = np.array([-res.bar_force_at(b, c, 0.0) for c in COMPS] + [res.bar_force_at(b, c, 1.0) for c in COMPS])
        scale = np.abs(static).max()
        assert np.abs(np.array(got[0]) - static).max() <= 1e-9 * scale, role
        # An own recovery: node displacements carried through the offsets, turned to local axes, condensed stiffness.
        spec = next(x for x in fr.bars if x["id"] == b)
        bk = of.Bar(fr, spec)
        own = bk.k_local @ bk.T_R @ bk.T_e @ np.concatenate([glob[spec["n1"]], glob[spec["n2"]]])
        assert np.abs(np.array(got[0]) - own).max() <= 1e-9 * scale, role
        assert np.array(got[1]) == pytest.approx(2.0 * np.array(got[0]), rel=1e-15, abs=0.0)
        assert got[2] == [0.0] * 12
    released = m.bar_force_history([row], roles["released"])[0]
    assert released[4] == 0.0 and released[11] == 0.0       # My at the origin, Mz at the extremity


def test_spectrum_moments_of_a_pier_on_a_cap_offset_match_an_own_recovery():
    # The guide's recipe on a 12 m pier drawn as three bars, the last reaching
    # the deck node 1.5 m above its top through a rigid cap offset.
    m, fr = v.Model(), of.Frame()
    mat = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    fr.materials[mat] = (3.5e10, 0.2, 2500.0)
    sec = m.add_section(sx=4.0, ix=1.5, iy=1.2, iz=2.0)
    fr.sections[sec] = dict(A=4.0, J=1.5, Iy=1.2, Iz=2.0)
    pts = [(0.0, 0.0, 0.0), (0.0, 0.0, 4.0), (0.0, 0.0, 8.0), (0.0, 0.0, 13.5)]
    nodes = []
    for p in pts:
        nodes.append(m.add_node(*p))
        fr.nodes[nodes[-1]] = p
    for k, (a, b) in enumerate(zip(nodes, nodes[1:])):
        ecc = [0.0, 0.0, -1.5] if k == 2 else None
        bid = m.add_bar(a, b, sec, mat, ecc_ex=ecc)
        fr.bars.append(dict(id=bid, n1=a, n2=b, section=sec, material=mat, ecc_ex=ecc))
    m.support(nodes[0], "dx dy dz rx ry rz")
    modes = m.modal_analysis([(nodes[-1], [8e5, 8e5, 8e5, 0.0, 0.0, 4e7])])
    spectrum = v.Spectrum.ec8_design(ag=2.0, s=1.2, tb=0.15, tc=0.5, td=2.0, q=1.5)
    omega, period, gamma = modes.omegas(), modes.periods(), modes.participation(0)
    peaks = [gamma[i] * spectrum.sa(period[i]) / omega[i] ** 2 for i in range(modes.n_modes())]
    shapes = [np.array(modes.mode_shape(i)) for i in range(modes.n_modes())]
    rows = [list(p * s[6:]) for p, s in zip(peaks, shapes)]
    ids = list(fr.nodes)
    for spec in (fr.bars[0], fr.bars[2]):                   # the foot bar and the bar under the cap
        bk = of.Bar(fr, spec)
        p1, p2 = ids.index(spec["n1"]), ids.index(spec["n2"])
        own = [bk.k_local @ bk.T_R @ bk.T_e @ (p * np.concatenate([s[6 * p1:6 * p1 + 6], s[6 * p2:6 * p2 + 6]]))
               for p, s in zip(peaks, shapes)]
        got = m.bar_force_history(rows, spec["id"])
        for k in range(12):
            want = v.cqc([f[k] for f in own], omega, 0.05)
            assert v.cqc([f[k] for f in got], omega, 0.05) == pytest.approx(want, rel=1e-9, abs=1e-9 * 1e7)
    foot = m.bar_force_history(rows, fr.bars[0]["id"])
    base_shear, _, _ = modes.response_spectrum(0, spectrum, xi=0.05, rule="cqc")
    # The base shear counts the inertia of the foot node's own share of the foot bar's mass, which goes
    # straight into the support and not through the bar (0.05 % here).
    assert v.cqc([f[2] for f in foot], omega, 0.05) == pytest.approx(base_shear, rel=1e-3)


@pytest.mark.parametrize("lengths", [lambda n: [n - 1], lambda n: [n + 1], lambda n: [0], lambda n: [n, n + 1, n - 1]],
                         ids=["short", "long", "empty", "mixed"])
def test_rows_of_another_length_than_the_free_dofs_are_refused(bridge, lengths):
    m, _, roles, row, _, _ = bridge
    n = len(row)
    rows = [row] + [(row + row)[:k] for k in lengths(n)]
    bad = next(k for k, r in enumerate(rows) if len(r) != n)
    with pytest.raises(ValueError, match=rf"bar_force_history: row {bad} has {len(rows[bad])} entries, but the "
                                         rf"model has {n} free DOFs"):
        m.bar_force_history(rows, roles["deck 1"])


def test_envelope_rules():
    steps = [[1.0, 5.0], [2.0, 5.0], [2.0, 7.0], [-3.0, 1.0], [-3.0, 0.0]]
    assert v.envelope_time_history([], 0) is None
    assert v.envelope_time_history(steps, 0) == ((2.0, 1, [2.0, 5.0]), (-3.0, 3, [-3.0, 1.0]))
    assert v.envelope_time_history(steps, 5) == ((0.0, 0, [1.0, 5.0]), (0.0, 0, [1.0, 5.0]))
    # A poisoned step is refused, not skipped: skipped, it left a plausible envelope of the other steps.
    with pytest.raises(ValueError, match=r"^envelope_time_history: steps\[1\]\[0\] = NaN must be finite$"):
        v.envelope_time_history([[1.0], [float("nan")], [0.5]], 0)


def deck(n=6, span=10.0, skew_node=None):
    """A plane deck along X, simply supported, nodes every span/n."""
    m, nodes, _, _, _ = members.beam(span, n, dict(E=3e10, rho=2500.0), dict(sx=1.0, ix=0.1, iy=0.05, iz=0.0528),
                                     option="plane")
    return m, nodes


def dof_of(m, nodes, node, comp=1):
    """Free-DOF index of (node, dy) on the plane deck (dx, dy, rz active; dx held at node 0)."""
    k = 0
    for nd in nodes:
        for c in (0, 1, 5):
            blocked = (nd == nodes[0] and c in (0, 1)) or (nd == nodes[-1] and c == 1)
            if blocked:
                continue
            if nd == node and c == comp:
                return k
            k += 1
    raise KeyError


def segment_end_loads(q, a1, a2, s0, s1):
    """{(station offset, comp): load} of a uniform q across [a1, a2] on the bar from s0 to s1: the clamped
    beam's reactions reversed (textbook integrals of a point load's P b^2 (3a + b) / L^3 and P a b^2 / L^2)."""
    span = s1 - s0
    u, w = a1 - s0, a2 - s0

    def prim(f):
        return f(w) - f(u)
    f1 = q * prim(lambda a: a - a ** 3 / span ** 2 + a ** 4 / (2 * span ** 3))
    m1 = q * prim(lambda a: (span ** 2 * a ** 2 / 2 - 2 * span * a ** 3 / 3 + a ** 4 / 4) / span ** 2)
    f2 = q * (w - u) - f1
    m2 = -q * prim(lambda a: (span * a ** 3 / 3 - a ** 4 / 4) / span ** 2)
    return {(0, 1): f1, (0, 5): m1, (1, 1): f2, (1, 5): m2}


def stations_of(pieces):
    out = {}
    for k, loads in pieces:
        for (j, c), f in loads.items():
            out[(k + j, c)] = out.get((k + j, c), 0.0) + f
    return out


H = 10.0 / 6


@pytest.mark.parametrize("label, axles, segments, x0, expected", [
    # expected: {(station index, comp): load}
    ("axle at the first station", [(0.0, -10.0)], [], 0.0, {(0, 1): -10.0}),
    ("axle at a later station", [(0.0, -10.0)], [], 5.0, {(3, 1): -10.0}),
    ("axle before the path", [(0.0, -10.0)], [], -0.5, {}),
    ("axle beyond the path", [(0.0, -10.0)], [], 10.5, {}),
    # A segment loads the bars under it with its whole load, through their consistent end loads.
    ("short segment between stations", [], [(0.3, 0.5, -6.0)], 0.0,
     stations_of([(0, segment_end_loads(-12.0, 0.3, 0.8, 0.0, H))])),
    ("segment over one station", [], [(4.0, 2.0, -6.0)], 0.0,
     stations_of([(2, segment_end_loads(-3.0, 4.0, 5.0, 2 * H, 3 * H)),
                   (3, segment_end_loads(-3.0, 5.0, 6.0, 3 * H, 4 * H))])),
    ("segment of length 0", [], [(4.0, 0.0, -6.0)], 0.0, {}),
])
def test_moving_convoy_sharing_rules(label, axles, segments, x0, expected):
    m, nodes = deck()
    path = [(n, 10.0 * i / 6) for i, n in enumerate(nodes)]
    rows = m.moving_convoy_force(path, axles, segments, 0.0, 1, x0, 0.1, 0)
    assert len(rows) == 1
    want = [0.0] * len(rows[0])
    for (k, comp), load in expected.items():
        node = nodes[k]
        if comp == 1 and node in (nodes[0], nodes[-1]):
            continue  # blocked: the share is dropped
        want[dof_of(m, nodes, node, comp)] += load
    assert rows[0] == pytest.approx(want, rel=1e-12, abs=1e-12), label


def test_moving_convoy_rows_carry_the_loads_on_the_deck():
    m, nodes = deck(8, 16.0)
    # Every node free in dy: springs at the ends instead of supports.
    m2 = v.Model("plane")
    mat = m2.add_material(3e10, rho=2500.0)
    s = m2.add_section(sx=1.0, ix=0.1, iy=0.05, iz=0.0528)
    ns = [m2.add_node(2.0 * i, 0.0, 0.0) for i in range(9)]
    for a, b in zip(ns, ns[1:]):
        m2.add_bar(a, b, s, mat)
    m2.support(ns[0], "dx")
    m2.elastic_support(ns[0], ky=1e9)
    m2.elastic_support(ns[-1], ky=1e9)
    path = [(n, 2.0 * i) for i, n in enumerate(ns)]
    axles = [(0.0, -100.0), (3.0, -150.0), (7.5, -80.0)]
    rows = m2.moving_convoy_force(path, axles, [], 1.7, 1, -7.0, 0.5, 30)
    assert len(rows) == 31
    for n, row in enumerate(rows):
        x0 = -7.0 + n * (1.7 * 0.5)
        on = sum(p for o, p in axles if 0.0 <= o + x0 <= 16.0)
        # Nodes in order with dx, dy, rz each, dx held at the first: the forces are the dy entries.
        assert sum(row[0::3]) == pytest.approx(on, rel=1e-12, abs=1e-9)
    del m, nodes


def hslm_beam():
    m, nodes = deck(20, 15.0)
    path = [(n, 15.0 * i / 20) for i, n in enumerate(nodes)]
    return m, nodes, path


def test_hslm_sweep_peaks_at_the_resonance_speed_and_matches_its_parts():
    m, nodes, path = hslm_beam()
    axles, segments = v.hslm_a(1)
    axles = [(o, -p) for o, p in axles]
    f1 = m.modal_analysis().frequencies()[0]
    w1 = 2 * math.pi * f1
    mid = dof_of(m, nodes, nodes[10])
    v_res = 18.0 * f1
    speeds = [v_res * (0.9 + 0.01 * i) for i in range(21)]
    ray = (2 * 0.01 * w1, 0.0)
    # Offsets grow toward the direction of travel: the train starts wholly before the deck.
    train = max(0.0, max(o for o, _ in axles)) - min(0.0, min(o for o, _ in axles))
    sweep = m.hslm_resonance_sweep(path, axles, segments, 1, mid, speeds, ray, r0=-train, nsteps_per_crossing=1500)
    assert [s for s, _ in sweep] == speeds
    best = max(range(len(sweep)), key=lambda i: sweep[i][1])
    assert abs(best - 10) <= 1
    # One pair from its two parts, bit for bit.
    speed = speeds[3]
    dt = (train + 15.0) / speed / 1500
    force = m.moving_convoy_force(path, axles, segments, speed, 1, -train, dt, 1500)
    u = m.time_history(dt, force, rayleigh=ray)[0]
    assert max(abs(row[mid]) for row in u) == sweep[3][1]


def test_hslm_sweep_of_a_ballasted_deck_resonates_at_its_ballasted_frequency():
    # The 15 m deck with its ballast lumped at the nodes (1500 kg every 0.75 m): f1 falls from 5.56 to 4.14 Hz,
    # and HSLM-A1 (coach length 18 m) resonates at 18 f1 with the ballast.
    m, nodes, path = hslm_beam()
    ballast = [(n, [1500.0, 1500.0, 0.0, 0.0, 0.0, 0.0]) for n in nodes[1:-1]]
    f1 = m.modal_analysis(ballast).frequencies()[0]
    assert f1 == pytest.approx(4.14, abs=0.005)
    axles, segments = v.hslm_a(1)
    axles = [(o, -p) for o, p in axles]
    mid = dof_of(m, nodes, nodes[10])
    speeds = [18.0 * f1 * (0.9 + 0.01 * i) for i in range(21)]
    ray = (2 * 0.01 * 2 * math.pi * f1, 0.0)
    train = max(0.0, max(o for o, _ in axles)) - min(0.0, min(o for o, _ in axles))
    sweep = m.hslm_resonance_sweep(path, axles, segments, 1, mid, speeds, ray, r0=-train, nsteps_per_crossing=1500,
                                   nodal_masses=ballast)
    best = max(range(len(sweep)), key=lambda i: sweep[i][1])
    assert abs(best - 10) <= 1
    # Each peak is that of the direct integration with the same masses, bit for bit.
    speed = speeds[3]
    dt = (train + 15.0) / speed / 1500
    force = m.moving_convoy_force(path, axles, segments, speed, 1, -train, dt, 1500)
    u = m.time_history(dt, force, rayleigh=ray, nodal_masses=ballast)[0]
    assert max(abs(row[mid]) for row in u) == sweep[3][1]


def test_hslm_sweep_at_low_speed_reads_the_static_influence_line():
    m, nodes, path = hslm_beam()
    axles, _ = v.hslm_a(1)
    ei = 3e10 * 0.0528
    span = 15.0

    def deflection(x):  # mid-span deflection under a unit load at x
        if x < 0 or x > span:
            return 0.0
        x = min(x, span - x)
        return x * (3 * span ** 2 - 4 * x * x) / (48 * ei)

    train = max(o for o, _ in axles)
    static = max(sum(p * deflection(o + x0) for o, p in axles)
                 for x0 in np.linspace(-train, span, 20000))
    mid = dof_of(m, nodes, nodes[10])
    (_, peak), = m.hslm_resonance_sweep(path, [(o, -p * 1e3) for o, p in axles], [], 1, mid, [2.0],
                                        (1.0, 0.0), r0=-train, nsteps_per_crossing=8000)
    assert peak == pytest.approx(static * 1e3, rel=0.02)


def error_cases():
    m, b, _, _ = one_dof()
    dm, nodes = deck()
    path = [(n, 10.0 * i / 6) for i, n in enumerate(nodes)]
    bare, _, _, _ = one_dof()
    cab = v.Model()
    mat = cab.add_material(E, rho=RHO)
    s = cab.add_section(sx=A, ix=1e-5, iy=1e-5, iz=2e-5)
    c1, c2 = cab.add_node(0, 0, 0), cab.add_node(L, 0, 0)
    cab.add_bar(c1, c2, s, mat)
    cab.support(c1, "dx dy dz rx ry rz")
    cab.add_cable_element(c1, c2, 3.0, 1e8)
    nomass = v.Model()
    mat2 = nomass.add_material(E)
    s2 = nomass.add_section(sx=A, ix=1e-5, iy=1e-5, iz=2e-5)
    n1, n2 = nomass.add_node(0, 0, 0), nomass.add_node(L, 0, 0)
    nomass.add_bar(n1, n2, s2, mat2)
    nomass.support(n1, "dx dy dz rx ry rz")
    nomass.support(n2, "dy dz rx ry rz")
    r = m.modal_analysis()
    th, uns = "time history failed: ", "assembly error: unsupported: "
    huge = 2 ** 64 - 1
    return [
        ("u0 length", lambda: m.time_history(0.01, [[0.0]], [1.0, 2.0]), ValueError,
         th + uns + "time_integrate: u0 has 2 entries, expected 1 free DOFs"),
        ("v0 length", lambda: m.time_history(0.01, [[0.0]], [], [1.0, 2.0, 3.0]), ValueError,
         th + uns + "time_integrate: v0 has 3 entries, expected 1 free DOFs"),
        ("row length", lambda: m.time_history(0.01, [[0.0], [0.0, 1.0]]), ValueError,
         th + uns + "time_integrate: force row 1 has 2 entries, expected 1 free DOFs"),
        ("no mass", lambda: nomass.time_history(0.01, [[0.0]]), ValueError,
         th + uns + "time_integrate: no DOF carries mass: give the materials a density (rho) or pass the masses "
         "lumped at the nodes (nodal_masses, as modal_analysis takes them)"),
        ("nan dt", lambda: m.time_history(float("nan"), [[0.0], [1.0]]), ValueError,
         th + uns + "time_integrate: dt = NaN must be finite and > 0"),
        ("cable", lambda: cab.time_history(0.01, []), ValueError,
         th + "model carries cable elements, which linear time-history integration (Newmark/HHT) cannot "
         "represent (an exact catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need a linear stiffness of the cables about a converged solve_cable_static state"),
        ("scheme", lambda: m.time_history(0.01, [], scheme="Foo"), ValueError, "unknown scheme 'foo'"),
        ("scheme empty", lambda: m.time_history(0.01, [], scheme=""), ValueError, "unknown scheme ''"),
        ("scheme blank", lambda: r.time_history_modal(0.01, [], [0.0], " average"), ValueError,
         "unknown scheme ' average'"),
        ("seismic dir", lambda: m.seismic_force(6, [1.0]), ValueError,
         "seismic force failed: " + uns + "seismic_force_history dir=6 must be a global direction in 0..5"),
        ("harmonic comp", lambda: m.harmonic_force(b, 6, 1.0, 1.0, 0.1, 3), ValueError,
         "harmonic force failed: " + uns +
         "harmonic_force_history: comp 6 must be a DOF in 0..5 (full_dof would alias the next node)"),
        ("harmonic node", lambda: m.harmonic_force(99, 0, 1.0, 1.0, 0.1, 3), ValueError,
         "harmonic force failed: " + uns + "harmonic_force_history: missing node 99"),
        ("harmonic blocked", lambda: m.harmonic_force(b, 1, 1.0, 1.0, 0.1, 3), ValueError,
         "harmonic force failed: " + uns + f"harmonic_force_history: DOF (node {b}, comp 1) is blocked"),
        ("harmonic huge", lambda: m.harmonic_force(b, 0, 1.0, 1.0, 0.1, huge), ValueError,
         "harmonic force failed: " + uns + f"harmonic_force_history: nsteps {huge} is too large"),
        ("bar unknown", lambda: m.bar_force_history([], 99), ValueError,
         "bar force history failed: " + uns + "bar_force_history: unknown bar 99"),
        # Every row is one value per free DOF (the one-DOF model has 1), whatever bar it is read for.
        ("bar short row", lambda: m.bar_force_history([[0.0], []], 1), ValueError,
         "bar force history failed: " + uns + "bar_force_history: row 1 has 0 entries, but the model has 1 free "
         "DOFs: a row holds one displacement per free DOF, in node order without the blocked ones (as time_history "
         "gives them) — a full row of six values per node, as mode_shape gives it, must leave out its blocked DOFs "
         "first"),
        ("bar full row", lambda: m.bar_force_history([[0.0], [0.0] * 12], 1), ValueError,
         "bar force history failed: " + uns + "bar_force_history: row 1 has 12 entries, but the model has 1 free "
         "DOFs: a row holds one displacement per free DOF, in node order without the blocked ones (as time_history "
         "gives them) — a full row of six values per node, as mode_shape gives it, must leave out its blocked DOFs "
         "first"),
        ("modal xis", lambda: r.time_history_modal(0.01, [], []), ValueError,
         "modal time history failed: time_history_modal: 0 damping ratios for 1 modes: give one ratio per mode "
         "of the result, the lowest first, or superpose the first n modes only with modes=n and n ratios"),
        ("modal xi nan", lambda: r.time_history_modal(0.01, [], [float("inf")]), ValueError,
         "modal time history failed: " + uns + "time_history_modal: xis[0] is non-finite"),
        ("modal dt", lambda: r.time_history_modal(float("nan"), [], [0.0]), ValueError,
         "modal time history failed: " + uns + "time_history_modal: dt = NaN must be finite"),
        ("modal row", lambda: r.time_history_modal(0.01, [[0.0] * 12, [0.0]], [0.0]), ValueError,
         "modal time history failed: " + uns + "time_history_modal: force row 1 has 1 entries, expected 12 full DOFs"),
        ("modal entry", lambda: r.time_history_modal(0.01, [[0.0] * 11 + [float("nan")]], [0.0]), ValueError,
         "modal time history failed: " + uns + "time_history_modal: force[0][11] is non-finite"),
        ("convoy comp", lambda: dm.moving_convoy_force(path, [], [], 1.0, 6, 0.0, 0.1, 2), ValueError,
         "moving convoy force failed: " + uns + "moving_convoy_force_history: comp 6 must be a DOF in 0..5"),
        ("convoy node", lambda: dm.moving_convoy_force([(77, 0.0)], [], [], 1.0, 1, 0.0, 0.1, 2), ValueError,
         "moving convoy force failed: " + uns + "moving_convoy_force_history: missing node 77"),
        ("convoy order", lambda: dm.moving_convoy_force([path[0], (path[1][0], 0.0)], [], [], 1.0, 1, 0.0, 0.1, 2),
         ValueError, "moving convoy force failed: " + uns +
         "moving_convoy_force_history: path stations must be strictly ascending in s"),
        ("convoy huge", lambda: dm.moving_convoy_force(path, [], [], 1.0, 1, 0.0, 0.1, huge), ValueError,
         "moving convoy force failed: " + uns + f"moving_convoy_force_history: nsteps {huge} is too large"),
        ("convoy cable", lambda: cab.moving_convoy_force([], [], [], 1.0, 1, 0.0, 0.1, 2), ValueError,
         "moving convoy force failed: model carries cable elements, which moving-convoy dynamic excitation cannot "
         "represent (an exact catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need tangent-state moving products about a converged solve_cable_static state"),
        ("sweep path", lambda: dm.hslm_resonance_sweep([], [(0.0, -1.0)], [], 1, 0, [10.0]), ValueError,
         "HSLM resonance sweep failed: " + uns + "hslm_resonance_sweep_dynamic: empty deck path"),
        ("sweep speed", lambda: dm.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 0, [10.0, 0.0], (0.1, 0.0),
                                                        nsteps_per_crossing=10), ValueError,
         "HSLM resonance sweep failed: " + uns + "hslm_resonance_sweep_dynamic: speed 0 must be > 0"),
        ("sweep dof", lambda: dm.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 18, [10.0]), ValueError,
         "HSLM resonance sweep failed: " + uns +
         "hslm_resonance_sweep_dynamic: privileged_free_dof 18 is not below the 18 free DOFs"),
        ("sweep huge", lambda: dm.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 0, [10.0],
                                                       nsteps_per_crossing=huge), ValueError,
         "HSLM resonance sweep failed: " + uns +
         f"hslm_resonance_sweep_dynamic: nsteps_per_crossing {huge} is too large"),
    ]


@pytest.mark.parametrize("row", error_cases(), ids=lambda row: row[0])
def test_error_texts(row):
    _, call, exc, text = row
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == text


@pytest.mark.parametrize("call, exc, note", [
    (lambda m, p: m.time_history(0.1, "abc"), TypeError, "force"),
    (lambda m, p: m.time_history(0.1, [], rayleigh=[0.1, 0.0]), TypeError, "rayleigh"),
    (lambda m, p: m.moving_convoy_force([[p[0][0], 0.0]], [], [], 1.0, 1, 0.0, 0.1, 2), TypeError, "path"),
    (lambda m, p: m.moving_convoy_force(p, [[0.0, 1.0]], [], 1.0, 1, 0.0, 0.1, 2), TypeError, "axles"),
    (lambda m, p: m.harmonic_force(2, 0, 1.0, 1.0, 0.1, -1), OverflowError, "nsteps"),
])
def test_conversions(call, exc, note):
    m, nodes = deck()
    path = [(n, 10.0 * i / 6) for i, n in enumerate(nodes)]
    with pytest.raises(exc) as info:
        call(m, path)
    assert f"while processing '{note}'" in getattr(info.value, "__notes__", [])


def test_edge_cases_of_the_builders_and_the_sweep():
    m, b, _, _ = one_dof()
    assert m.harmonic_force(b, 0, 5.0, 3.0, 0.1, 0) == [[0.0]]
    assert m.seismic_force(0, []) == []
    assert m.seismic_force(1, [2.0]) == [[-0.0]]
    u, vel, acc, en = m.time_history(0.01, [])
    assert (u, vel) == ([[0.0]], [[0.0]]) and len(acc) == len(en) == 1
    assert m.time_history(0.01, [], [0.0], [0.0]) == m.time_history(0.01, [])
    dm, nodes = deck()
    path = [(n, 10.0 * i / 6) for i, n in enumerate(nodes)]
    assert dm.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 99, []) == []
    one = dm.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 2, [30.0, 30.0], nsteps_per_crossing=1)
    assert one[0] == one[1] and len(one) == 2
    r = m.modal_analysis()
    d, vv, aa = r.time_history_modal(0.01, [], [0.02])
    assert d == vv == aa == [[0.0] * 12]
    # "average" ignores alpha; "hht" with alpha -0.1 is (0.6, 1.21/4, -0.1).
    f = [[0.0] * 12 for _ in range(5)]
    f[1][6] = 1.0
    assert r.time_history_modal(0.01, f, [0.02], "Average", -0.3) == r.time_history_modal(0.01, f, [0.02])
    assert r.time_history_modal(0.01, f, [0.02], "HHT", -0.1) != r.time_history_modal(0.01, f, [0.02])


def test_results_do_not_depend_on_the_worker_count():
    script = (
        "import test_time_history as t\n"
        "m, nodes, path = t.hslm_beam()\n"
        "r = m.hslm_resonance_sweep(path, [(0.0, -170.0), (3.0, -170.0)], [], 1, 5, [60.0, 80.0], (0.5, 1e-4),\n"
        "                           nsteps_per_crossing=200)\n"
        "print([(a.hex(), b.hex()) for a, b in r])\n"
        "f = m.moving_convoy_force(path, [(0.0, -1.0)], [(1.0, 3.0, -2.0)], 20.0, 1, 0.0, 0.01, 50)\n"
        "u = m.time_history(0.01, f, rayleigh=(0.5, 1e-4), scheme='hht', alpha=-0.1)\n"
        "print([x.hex() for row in u[0] for x in row])\n"
    )
    one, eight = stdout_by_worker_count(script, [1, 8])
    assert one == eight


def test_convoy_load_at_a_turned_node_is_turned_into_its_axes():
    m, nodes = deck()
    m.support(nodes[3], "", rot_alpha=0.5)
    path = [(n, 10.0 * i / 6) for i, n in enumerate(nodes)]
    row = m.moving_convoy_force(path, [(0.0, -10.0)], [], 0.0, 1, 5.0, 0.1, 0)[0]
    k = dof_of(m, nodes, nodes[3], 0)
    assert row[k] == pytest.approx(-10.0 * math.sin(0.5), rel=1e-15)
    assert row[k + 1] == pytest.approx(-10.0 * math.cos(0.5), rel=1e-15)
    assert sum(abs(x) for x in row) == pytest.approx(abs(row[k]) + abs(row[k + 1]))
    # The response is that of the same global load on the unturned deck.
    plain, pn = deck()
    flat = plain.moving_convoy_force(path, [(0.0, -10.0)], [], 0.0, 1, 5.0, 0.1, 0)[0]
    a = m.time_history(0.01, [row] * 30)[0][-1]
    b = plain.time_history(0.01, [flat] * 30)[0][-1]
    mid = dof_of(m, nodes, nodes[2])
    assert a[mid] == pytest.approx(b[mid], rel=1e-9)


# alpha, refusal of time_history / time_history_modal, refusal of the wind
# integrator word (None: admitted).
HHT_ALPHAS = [
    (-0.4, "hht alpha = -0.4 must lie in [-1/3, 0]", "bad hht alpha '-0.4' (alpha must lie in [-1/3, 0])"),
    (-1 / 3, None, None),
    (-0.1, None, None),
    (0.0, None, None),
    (0.1, "hht alpha = 0.1 must lie in [-1/3, 0]", "bad hht alpha '0.1' (alpha must lie in [-1/3, 0])"),
    (5.0, "hht alpha = 5 must lie in [-1/3, 0]", "bad hht alpha '5.0' (alpha must lie in [-1/3, 0])"),
    (float("nan"), "alpha = NaN must be finite", "bad hht alpha 'nan'"),
]


@pytest.mark.parametrize("alpha, text, word_text", HHT_ALPHAS)
def test_hht_alpha_outside_its_stable_range_is_refused_by_name(alpha, text, word_text):
    m, _, k, mass = one_dof()
    dt = 1e3 / math.sqrt(k / mass)  # far beyond any conditional stability limit
    modes = m.modal_analysis()
    free = [[0.0]] * 81
    free[1] = [k * 1e-3]
    full = [[0.0] * 12 for _ in range(81)]
    full[1][6] = k * 1e-3
    calls = [lambda: m.time_history(dt, free, scheme="hht", alpha=alpha)[:2] + (0,),
             lambda: modes.time_history_modal(dt, full, [0.0], "hht", alpha)[:2] + (6,)]
    for call in calls:
        if text is None:
            # Inside [-1/3, 0] the scheme is unconditionally stable: the
            # energy of the free vibration after the pulse never grows.
            u, vel, i = call()
            energy = [0.5 * k * a[i] ** 2 + 0.5 * mass * b[i] ** 2 for a, b in zip(u[2:], vel[2:])]
            assert energy[0] > 0.0
            assert all(e1 <= e0 * (1 + 1e-9) for e0, e1 in zip(energy, energy[1:]))
        else:
            with pytest.raises(ValueError) as e:
                call()
            assert str(e.value).endswith(text)
    word = f"hht:{alpha!r}"
    if word_text is None:
        assert v.TemporalWindOptions(5.0, 64, 0.0, 0.0, word) is not None
    else:
        with pytest.raises(ValueError) as e:
            v.TemporalWindOptions(5.0, 64, 0.0, 0.0, word)
        assert str(e.value) == word_text


# --- The ground moves the supports too ------------------------------------
G = 9.81


class _Nodes(list):
    """The node ids of a model in the order they were made (the model's order)."""

    def add(self, m, *p):
        self.append(m.add_node(*p))
        return self[-1]


def _girder(option, n_bars, vertical):
    """A 10 m girder along X on a pin and a roller, in `n_bars` bars."""
    m, ids = v.Model(option), _Nodes()
    mat = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    s = m.add_section(sx=0.01, ix=2e-4, iy=1e-4, iz=1e-4)
    ns = [ids.add(m, 10.0 * i / n_bars, 0.0, 0.0) for i in range(n_bars + 1)]
    for a, b in zip(ns, ns[1:]):
        m.add_bar(a, b, s, mat)
    side = "" if option != "spatiale" else " " + {"dy": "dz", "dz": "dy"}[vertical]
    m.support(ns[0], f"dx {vertical}" + ("" if option == "plane" else " rx") + side)
    m.support(ns[-1], vertical + ("" if option == "plane" else " rx") + side)
    return m, ids


def _hinged_girder(option, n_bars, vertical, offsets=False):
    """The girder with its first bar released at the pin, the pin holding the
    rotation (a bearing drawn as a hinge), on rigid offsets with `offsets`."""
    m, ids = v.Model(option), _Nodes()
    mat = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    s = m.add_section(sx=0.01, ix=2e-4, iy=1e-4, iz=1e-4)
    ns = [ids.add(m, 10.0 * i / n_bars, 0.0, 0.0) for i in range(n_bars + 1)]
    turn = "rz" if vertical == "dy" else "ry"
    for k, (a, b) in enumerate(zip(ns, ns[1:])):
        kw = {turn + "_or": True} if k == 0 else {}
        if offsets and k == 0:
            kw.update(ecc_or=[0.4, 0.0, 0.0])
        if offsets and k == n_bars - 1:
            kw.update(ecc_ex=[-0.4, 0.0, 0.0])
        m.add_bar(a, b, s, mat, **kw)
    side = "" if option != "spatiale" else " " + {"dy": "dz", "dz": "dy"}[vertical]
    m.support(ns[0], f"dx {vertical} {turn}" + ("" if option == "plane" else " rx") + side)
    m.support(ns[-1], vertical + ("" if option == "plane" else " rx") + side)
    return m, ids


def _pier(option, n_bars):
    """A 30 m pier clamped at its foot, up Y in the plane, up Z in space."""
    m, ids = v.Model(option), _Nodes()
    mat = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    s = m.add_section(sx=4.0, ix=2.0, iy=1.3, iz=1.3)
    up = 1 if option == "plane" else 2
    ns = [ids.add(m, *[30.0 * i / n_bars if k == up else 0.0 for k in range(3)]) for i in range(n_bars + 1)]
    for a, b in zip(ns, ns[1:]):
        m.add_bar(a, b, s, mat)
    m.support(ns[0], "dx dy rz" if option == "plane" else "dx dy dz rx ry rz")
    return m, ids


def _portal(n_bars):
    """A spatial portal, 8 m legs and a 12 m beam, clamped feet, a side arm
    on a roller."""
    m, ids = v.Model(), _Nodes()
    mat = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    col = m.add_section(sx=0.02, ix=1e-4, iy=2e-4, iz=3e-4)
    beam = m.add_section(sx=0.015, ix=5e-5, iy=1e-4, iz=4e-4)
    corners = [(0.0, 0.0, 0.0), (12.0, 0.0, 0.0), (0.0, 0.0, 8.0), (12.0, 0.0, 8.0), (0.0, 5.0, 8.0)]
    at = {p: ids.add(m, *p) for p in corners}

    def member(p, q, s):
        inner = [ids.add(m, *[p[k] + (q[k] - p[k]) * i / n_bars for k in range(3)]) for i in range(1, n_bars)]
        chain = [at[p]] + inner + [at[q]]
        for a, b in zip(chain, chain[1:]):
            m.add_bar(a, b, s, mat)

    member(corners[0], corners[2], col)
    member(corners[1], corners[3], col)
    member(corners[2], corners[3], beam)
    member(corners[2], corners[4], beam)
    for p in corners[:2]:
        m.support(at[p], "dx dy dz rx ry rz")
    m.support(at[corners[4]], "dz")
    return m, ids


def _static_free(m, ids, res, d):
    """The static solution as a free-DOF vector, in equation order."""
    n = len(m.seismic_force(d, [0.0])[0])
    full = m.free_to_full([[float(k + 1) for k in range(n)]])[0]
    order = sorted((x, j) for j, x in enumerate(full) if x != 0.0)
    return [res.node_disp(ids[j // 6], DOFS[j % 6]) for _, j in order]


GROUND = [
    ("plane girder, 1 bar", lambda: _girder("plane", 1, "dy"), 1),
    ("plane girder, 2 bars", lambda: _girder("plane", 2, "dy"), 1),
    ("plane girder along its axis", lambda: _girder("plane", 3, "dy"), 0),
    ("plane pier, 1 bar", lambda: _pier("plane", 1), 0),
    ("grillage girder, 1 bar", lambda: _girder("grill", 1, "dz"), 2),
    ("grillage girder, 4 bars", lambda: _girder("grill", 4, "dz"), 2),
    ("spatial girder, 2 bars, vertical", lambda: _girder("spatiale", 2, "dz"), 2),
    ("spatial girder, 2 bars, across", lambda: _girder("spatiale", 2, "dz"), 1),
    ("spatial pier, 1 bar, x", lambda: _pier("spatiale", 1), 0),
    ("spatial pier, 2 bars, y", lambda: _pier("spatiale", 2), 1),
    ("plane girder hinged at its pin, 3 bars", lambda: _hinged_girder("plane", 3, "dy"), 1),
    ("plane girder hinged at its pin, on offsets", lambda: _hinged_girder("plane", 2, "dy", True), 1),
    ("grillage girder hinged at its pin, 2 bars", lambda: _hinged_girder("grill", 2, "dz"), 2),
    ("spatial girder hinged at its pin, 4 bars", lambda: _hinged_girder("spatiale", 4, "dz"), 2),
    ("spatial portal, x", lambda: _portal(1), 0),
    ("spatial portal, y", lambda: _portal(2), 1),
    ("spatial portal, z", lambda: _portal(1), 2),
]


@pytest.mark.parametrize("label, build, d", GROUND, ids=[g[0] for g in GROUND])
def test_a_held_ground_acceleration_holds_the_self_weight_deflection(label, build, d):
    # The ground accelerating at a along d loads the structure as a gravity
    # -a along d, the supports moving with it.  Started from the static
    # self-weight deflection, the structure stays there, on any mesh.
    m, ids = build()
    m.load_case("ground").self_weight(**{"gx": 0.0, "gy": 0.0, "gz": 0.0, "g" + "xyz"[d]: -G})
    u0 = _static_free(m, ids, m.solve(), d)
    u, _, _, _ = m.time_history(0.01, m.seismic_force(d, [G] * 6), u0=u0)
    scale = max(abs(x) for x in u0)
    assert scale > 0.0
    for step in u:
        assert np.allclose(step, u0, rtol=0, atol=1e-9 * scale)
