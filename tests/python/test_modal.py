"""Modal analysis from Python: random frames (one with a turned support) against
scipy.linalg.eigh on an independent stiffness and consistent mass, the
complete-basis properties, the equalities between the entry points, the
result queries and their rules, the texts and conversions of every refusal,
and independence from the worker count."""
import math
import random

import numpy as np
import pytest

import vantelorix as v
import members
import oracle_frame as of
import oracle_modal as om
import scipy.linalg
from worker_runs import stdout_by_worker_count

E, NU, RHO = 3.0e10, 0.2, 2500.0


def random_frame(seed, skew=False, rho=RHO):
    """A one-bay, two-storey spatial frame with jittered nodes and random
    sections; with `skew`, one base is a pin in axes turned about Z and one
    head carries a turned frame that blocks nothing.  Model and oracle."""
    rng = random.Random(seed)
    m = v.Model()
    fr = of.Frame()
    mat = m.add_material(E, nu=NU, rho=rho)
    fr.materials[mat] = (E, NU, rho or 0.0)
    secs = []
    for k in range(2):
        a, iy, iz, ix = 0.05 + 0.1 * rng.random(), 1e-4 * (1 + rng.random()), 1e-4 * (1 + rng.random()), 2e-4
        ipol = 3e-4 if k else None
        s = m.add_section(sx=a, ix=ix, iy=iy, iz=iz, ipol=ipol)
        fr.sections[s] = dict(A=a, J=ix, Iy=iy, Iz=iz, Ipol=ipol)
        secs.append(s)
    pts = {}
    corners = ((0, 0), (5, 0), (5, 4), (0, 4))
    for level in range(3):
        for (x, y) in corners:
            jx, jy = (0.3 * rng.uniform(-1, 1), 0.3 * rng.uniform(-1, 1)) if level else (0.0, 0.0)
            p = (x + jx, y + jy, 3.0 * level)
            nid = m.add_node(*p)
            fr.nodes[nid] = p
            pts[(level, x, y)] = nid

    def bar(a, b, s):
        bid = m.add_bar(a, b, s, mat)
        fr.bars.append(dict(id=bid, n1=a, n2=b, section=s, material=mat))

    for level in range(2):
        for c in corners:
            bar(pts[(level, *c)], pts[(level + 1, *c)], secs[0])
        for i in range(4):
            bar(pts[(level + 1, *corners[i])], pts[(level + 1, *corners[(i + 1) % 4])], secs[1])
    for k, c in enumerate(corners):
        node = pts[(0, *c)]
        if skew and k == 0:
            m.support(node, "dx dz rx", rot_alpha=0.4)
            fr.blocked[node] = {0, 2, 3}
            fr.alpha[node] = 0.4
        else:
            m.support(node, "dx dy dz rx ry rz")
            fr.blocked[node] = set(range(6))
    if skew:
        head = pts[(2, 5, 4)]
        m.support(head, "", rot_alpha=-0.9)
        fr.alpha[head] = -0.9
    return m, fr, pts


def masses_of(pts):
    return [(pts[(2, 0, 0)], [800.0, 1200.0, 900.0, 40.0, 70.0, 110.0]),
            (pts[(2, 5, 4)], [500.0, 300.0, 700.0, 20.0, 10.0, 60.0])]


def aligned(a, b):
    return b if float(np.dot(a, b)) >= 0 else -b


@pytest.mark.parametrize("seed, skew", [(1, False), (2, False), (3, True), (4, True)])
def test_random_frames_match_scipy_on_an_independent_mass(seed, skew):
    m, fr, pts = random_frame(seed, skew)
    masses = masses_of(pts)
    lam, shapes, mg = om.modes(fr, masses)
    r = m.modal_analysis(masses)
    om2 = np.array(r.omegas()) ** 2
    assert np.allclose(om2, lam, rtol=1e-9, atol=1e-9 * lam.max())
    # Without nodal masses, against the frequency-only entry point.
    lam0, _, _ = om.modes(fr)
    assert np.allclose(np.array(m.modal_frequencies()) ** 2, lam0, rtol=1e-9, atol=1e-9 * lam0.max())
    # Global shapes of the well-separated low modes, and phi^T M phi = 1.
    for i in range(6):
        phi = np.array(r.mode_shape(i))
        assert phi @ mg @ phi == pytest.approx(1.0, abs=1e-9)
        ref = aligned(phi, shapes[:, i])
        assert np.allclose(phi, ref, atol=1e-7 * np.abs(ref).max())
    # Total masses and participations from global rigid-body vectors.
    n = len(fr.nodes)
    xyz = np.array(list(fr.nodes.values()))
    for d in range(6):
        rv = np.zeros(6 * n)
        if d < 3:
            rv[d::6] = 1.0
        else:
            axis = np.eye(3)[d - 3]
            rv[d::6] = 1.0
            for p in range(n):
                rv[6 * p:6 * p + 3] = np.cross(axis, xyz[p])
        # The whole mass counts the supported DOFs too.
        assert r.total_mass_with_supports(d) == pytest.approx(rv @ mg @ rv, rel=1e-10)
        # The supports move with the ground: a mode is loaded by the free rows
        # of M over every DOF times the whole rigid motion, M_ff r_f + M_fs r_s,
        # and the complete basis moves m^T M_ff^-1 m of the mass.
        _, mn, free, q = om.operators(fr, masses)
        load = (mn @ (q.T @ rv))[free]
        assert r.total_mass(d) == pytest.approx(load @ np.linalg.solve(mn[np.ix_(free, free)], load), rel=1e-9)
        assert r.total_mass(d) <= r.total_mass_with_supports(d) * (1 + 1e-12)
        gam = [np.array(r.mode_shape(i)) @ mg @ rv for i in range(4)]
        assert np.allclose(np.abs(r.participation(d)[:4]), np.abs(gam), rtol=1e-7, atol=1e-7 * math.sqrt(r.total_mass(d)))
        assert r.cumulative_ratio(d)[-1] == pytest.approx(1.0, abs=1e-10)


def test_entry_points_agree_bit_for_bit():
    m, _, pts = random_frame(5)
    a, b, c = m.modal_analysis(), m.modal_analysis([]), m.modal_analysis_full([])
    for x in (b, c):
        assert x.omegas() == a.omegas()
        assert all(x.mode_shape(i) == a.mode_shape(i) for i in range(a.n_modes()))
        assert [x.total_mass(d) for d in range(6)] == [a.total_mass(d) for d in range(6)]
    node = pts[(1, 5, 0)]
    six = [300.0, 400.0, 500.0, 6.0, 7.0, 8.0]
    block = tuple(tuple(six[i] if i == j else 0.0 for j in range(6)) for i in range(6))
    assert m.modal_analysis_full([(node, block)]).omegas() == m.modal_analysis([(node, six)]).omegas()
    # The same mass twice adds twice; on a fully blocked node it changes nothing.
    assert m.modal_analysis([(node, six), (node, six)]).omegas() == \
        m.modal_analysis([(node, [2 * x for x in six])]).omegas()
    assert m.modal_analysis([(pts[(0, 0, 0)], six)]).omegas() == a.omegas()


def test_eccentric_block_adds_the_mass_at_its_own_position():
    m, fr, pts = random_frame(6)
    node = pts[(2, 0, 0)]
    x, y, _ = fr.nodes[node]
    blk = v.eccentric_point_mass(1000.0, (0.5, -0.2, 0.0), (0.0, 0.0, 30.0))
    base = m.modal_analysis_full([])
    r = m.modal_analysis_full([(node, blk)])
    whole, base_whole = r.total_mass_with_supports, base.total_mass_with_supports
    assert whole(0) - base_whole(0) == pytest.approx(1000.0, rel=1e-9)
    about_z = 1000.0 * ((x + 0.5) ** 2 + (y - 0.2) ** 2) + 30.0
    assert whole(5) - base_whole(5) == pytest.approx(about_z, rel=1e-9)


def test_result_queries_and_their_rules():
    m, _, _ = random_frame(7)
    r = m.modal_analysis()
    n = r.n_modes()
    assert n == len(r.omegas()) == len(r.frequencies()) == len(r.periods())
    w = r.omegas()
    assert w == sorted(w)
    assert r.frequencies()[0] == w[0] / 6.283185307179586
    assert r.periods()[0] == 6.283185307179586 / w[0]
    for d in range(6):
        eff = r.effective_mass(d)
        assert eff == [g * g for g in r.participation(d)]
        assert r.mass_ratio(d) == [e / r.total_mass(d) for e in eff]
        assert r.missing_mass(d) >= 0.0
        assert r.missing_mass(d) <= 1e-9 * r.total_mass(d)
    cum = r.cumulative_ratio(1)
    k = next(i for i, c in enumerate(cum) if c >= 0.9)
    assert r.select_modes_by_ratio(0.9, [1]) == k + 1
    assert r.select_modes_by_ratio(0.9, []) == n
    assert r.select_modes_by_ratio(0.9, [7]) == n
    assert r.select_modes_by_ratio(0.0) == 1
    # Counted against the whole mass, the supports' share included, not the cumulative ratio of the moved mass.
    both = max(next(i for i, c in enumerate(np.cumsum(r.effective_mass(d))) if c >= 0.9 * r.total_mass_with_supports(d))
               for d in (0, 1, 2)) + 1
    assert r.select_modes_each_direction(0.9) == both
    assert r.select_modes_each_direction(0.9, []) == 0
    assert r.select_modes_each_direction(2.0, [0]) == n
    f = r.frequencies()
    assert r.select_modes_by_frequency(f[0] * 0.5) == 0
    assert r.select_modes_by_frequency(f[2]) == 3
    eff0 = r.effective_mass(0)
    ratios = [0.02, 0.05]
    assert r.average_modal_damping(ratios) == pytest.approx((0.02 * eff0[0] + 0.05 * eff0[1]) / (eff0[0] + eff0[1]))
    assert r.average_modal_damping(ratios, 6) == 0.0
    assert r.average_modal_damping([]) == 0.0


def test_massless_direction_and_plane_model():
    m = v.Model("plane")
    mat = m.add_material(2.1e11, rho=7850.0)
    s = m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=2e-5)
    nodes = [m.add_node(2.0 * i, 0.0, 0.0) for i in range(4)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, s, mat)
    m.support(nodes[0], "dx dy rz")
    r = m.modal_analysis()
    assert r.total_mass(2) == 0.0
    assert r.mass_ratio(2) == [0.0] * r.n_modes()
    assert r.cumulative_ratio(2) == [0.0] * r.n_modes()
    assert r.average_modal_damping([0.02, 0.05], 2) == pytest.approx(0.035)


def cantilever(rho=True):
    m, (a, b), _, _, _ = members.cantilever(3.0, 1, dict(E=2.1e11, rho=7850.0 if rho else None),
                                            dict(sx=0.01, ix=1e-5, iy=1e-5, iz=2e-5))
    return m, a, b


def test_unloaded_tangent_gives_the_plain_analysis_and_refusals_keep_the_model():
    m, _, b = cantilever()
    m.load_case("empty")
    t = m.tangent_of_case(m.solve(), 0)
    assert m.modal_frequencies_on_state(t) == m.modal_frequencies()
    assert m.modal_analysis_on_state(t, [(b, [1, 1, 1, 0, 0, 0])]).omegas() == \
        m.modal_analysis([(b, [1, 1, 1, 0, 0, 0])]).omegas()
    before = m.model_fingerprint()
    with pytest.raises(ValueError):
        m.modal_analysis([(99, [1, 1, 1, 1, 1, 1])])
    assert m.model_fingerprint() == before
    assert m.modal_analysis().omegas() == m.modal_analysis_on_state(t).omegas()


def torsion_mechanism():
    """A massless bar pinned at both ends, free to twist as a whole: the two
    rx carry no mass and nothing holds their common rotation."""
    m = v.Model()
    mat = m.add_material(2.1e11)
    s = m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=2e-5)
    a, b = m.add_node(0, 0, 0), m.add_node(3, 0, 0)
    m.add_bar(a, b, s, mat)
    m.support(a, "dx dy dz")
    m.support(b, "dx dy dz")
    return m, [(a, [0.0, 0.0, 0.0, 0.0, 5.0, 0.0])], b


def test_massless_cantilever_with_a_tip_mass_against_hand_frequencies():
    """The usual lumped model: bars without density, translational masses at
    the tip.  Every DOF without mass is condensed out exactly; the modes are
    those of the masses, their shapes expanded to the rotations."""
    m, a, b = cantilever(rho=False)
    mass, e, area, iz, length = 2e5, 2.1e11, 0.01, 2e-5, 3.0
    r = m.modal_analysis([(b, [mass, mass, 0.0, 0.0, 0.0, 0.0])])
    assert r.n_modes() == 2
    k_bend, k_axial = 3 * e * iz / length ** 3, e * area / length
    assert r.omegas() == pytest.approx([math.sqrt(k_bend / mass), math.sqrt(k_axial / mass)], rel=1e-12)
    sway = np.array(r.mode_shape(0))[6:]
    assert sway[1] ** 2 * mass == pytest.approx(1.0, rel=1e-12)  # phi^T M phi = 1 on the mass alone
    assert sway[5] / sway[1] == pytest.approx(1.5 / length, rel=1e-10)  # tip rotation of a tip load
    assert sway[[0, 2, 3, 4]] == pytest.approx([0.0] * 4, abs=1e-12 * abs(sway[1]))
    assert r.total_mass(1) == mass and r.total_mass_with_supports(1) == mass and r.total_mass(2) == 0.0
    assert r.mass_ratio(1) == pytest.approx([1.0, 0.0], abs=1e-12)
    # A tiny rotary inertia at the tip (the old workaround) is read as none:
    # the same two modes.
    tiny = m.modal_analysis([(b, [mass, mass, 0.0, 0.0, 0.0, 1e-6])])
    assert tiny.omegas() == pytest.approx(r.omegas(), rel=1e-11) and tiny.n_modes() == 2
    # About an unloaded saved state the same condensed problem, bit for bit.
    m.load_case("empty")
    t = m.tangent_of_case(m.solve(), 0)
    assert m.modal_analysis_on_state(t, [(b, [mass, mass, 0.0, 0.0, 0.0, 0.0])]).omegas() == r.omegas()
    # A response spectrum on the condensed modes: the tip's sway is Sa / omega^2.
    spec = v.Spectrum.table([(0.0, 2.0), (10.0, 2.0)])
    _, _, disp = r.response_spectrum(1, spec)
    assert disp[6 + 1] == pytest.approx(2.0 / r.omegas()[0] ** 2, rel=1e-12)


@pytest.mark.parametrize("seed, skew", [(6, False), (7, True)])
def test_lumped_frame_against_an_own_condensed_eigenproblem(seed, skew):
    m, fr, pts = random_frame(seed, skew, rho=None)
    masses = [(pts[(level, x, y)], [900.0 * level + 100 * x, 900.0 * level + 100 * x, 700.0 + 50 * y, 0, 0, 0])
              for level in (1, 2) for (x, y) in ((0, 0), (5, 0), (5, 4), (0, 4))]
    k, mm, free, q = om.operators(fr, masses)
    k, mm = k[np.ix_(free, free)], mm[np.ix_(free, free)]
    massed = np.abs(mm).sum(axis=0) > 0
    kmm, kmz, kzz = k[np.ix_(massed, massed)], k[np.ix_(massed, ~massed)], k[np.ix_(~massed, ~massed)]
    kc = kmm - kmz @ scipy.linalg.solve(kzz, kmz.T, assume_a="pos")
    lam, phi_m = scipy.linalg.eigh(kc, mm[np.ix_(massed, massed)])
    phi = np.zeros((free.sum(), len(lam)))
    phi[massed] = phi_m
    phi[~massed] = -scipy.linalg.solve(kzz, kmz.T @ phi_m, assume_a="pos")
    full = np.zeros((len(free), len(lam)))
    full[free] = phi
    full = q @ full
    r = m.modal_analysis(masses)
    assert r.n_modes() == massed.sum() == 24
    assert np.array(r.omegas()) ** 2 == pytest.approx(lam, rel=1e-9)
    for i in range(4):
        got = np.array(r.mode_shape(i))
        assert np.allclose(got, aligned(got, full[:, i]), atol=1e-8 * np.abs(full[:, i]).max())
    assert r.cumulative_ratio(0)[-1] == pytest.approx(1.0, abs=1e-10)
    assert r.total_mass_with_supports(0) == pytest.approx(sum(v_[0] for _, v_ in masses), rel=1e-14)


def refusal_cases():
    """(label, call, exception, text, note) rows."""
    m, a, b = cantilever()
    bare, _, _ = cantilever(rho=False)
    cab, _, cb = cantilever()
    far = cab.add_node(3, 0, 5)
    cab.support(far, "dx dy dz")
    cab.add_cable_element(cb, far, 5.0, 1e8)
    other, _, _ = cantilever()
    other.support(other.add_node(9, 9, 9), "dx dy dz rx ry rz")
    other.load_case()
    t_other = other.tangent_of_case(other.solve(), 0)
    r = m.modal_analysis()
    spec = v.Spectrum.ec8_elastic(3.0, 1.2, 0.15, 0.5, 2.0, 1.0)
    fail = "modal analysis failed: "
    uns = "assembly error: unsupported: "
    fp = ("phasing snapshot / tangent belongs to a model with structural fingerprint 0x{:016x}, but the presented "
          "model fingerprints to 0x{:016x} — resuming or linearizing against a different structure is rejected")
    return [
        ("cable", lambda: cab.modal_analysis(), ValueError,
         fail + "model carries cable elements, which modal analysis (consistent-mass eigenproblem) cannot represent "
         "(an exact catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need a linear stiffness of the cables about a converged solve_cable_static state", None),
        ("cable full", lambda: cab.modal_analysis_full([]), ValueError,
         fail + "model carries cable elements, which modal analysis (full-block consistent-mass eigenproblem) cannot "
         "represent (an exact catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need a linear stiffness of the cables about a converged solve_cable_static state", None),
        ("missing node", lambda: m.modal_analysis([(77, [1] * 6)]), ValueError,
         fail + uns + "modal: nodal mass on missing node 77", None),
        ("missing block node", lambda: m.modal_analysis_full([(78, [[0] * 6] * 6)]), ValueError,
         fail + uns + "modal: nodal mass on missing node 78", None),
        ("massless mechanism", lambda: torsion_mechanism()[0].modal_analysis(torsion_mechanism()[1]), ValueError,
         fail + uns + f"modal: node {torsion_mechanism()[2]} rx carries no mass and no stiffness of its own once the "
         "other DOFs without mass are held (a massless mechanism): give it mass, a support or a stiffness", None),
        ("only massless DOFs given mass", lambda: bare.modal_analysis([(a, [1.0] * 6)]), ValueError,
         fail + uns + "modal: mass matrix not positive-definite (define ρ or nodal mass)", None),
        ("no mass", lambda: bare.modal_analysis(), ValueError,
         fail + uns + "modal: mass matrix not positive-definite (define ρ or nodal mass)", None),
        ("no mass freq", lambda: bare.modal_frequencies(), ValueError,
         fail + uns + "modal: mass matrix not positive-definite (define ρ on materials)", None),
        ("fingerprint", lambda: m.modal_frequencies_on_state(t_other), ValueError,
         "on-state modal analysis failed: " + fp.format(other.model_fingerprint(), m.model_fingerprint()), None),
        ("fingerprint full", lambda: m.modal_analysis_on_state(t_other), ValueError,
         "on-state modal analysis failed: " + fp.format(other.model_fingerprint(), m.model_fingerprint()), None),
        ("tangent type", lambda: m.modal_frequencies_on_state(r), TypeError, None, "tangent"),
        ("direction", lambda: r.total_mass(6), ValueError, "direction 6 must be a global DOF in 0..5", None),
        ("direction rs", lambda: r.response_spectrum(6, spec, 0.05, "abs"), ValueError,
         "direction 6 must be a global DOF in 0..5", None),
        ("negative d", lambda: r.participation(-1), OverflowError, None, "d"),
        ("mode", lambda: r.mode_shape(r.n_modes()), ValueError, f"mode {r.n_modes()} out of range", None),
        ("rule", lambda: r.response_spectrum(0, spec, 0.05, "abs"), ValueError, "unknown combination rule 'abs'", None),
        ("rule case", lambda: r.response_spectrum(0, spec, 0.05, "ABS"), ValueError,
         "unknown combination rule 'abs'", None),
        ("xis", lambda: r.response_spectrum_modal_damping(0, spec, [0.05] * (r.n_modes() - 1)), ValueError,
         f"xis has {r.n_modes() - 1} ratios but there are {r.n_modes()} modes", None),
        ("spectrum type", lambda: r.response_spectrum(0, r), TypeError, None, "spectrum"),
        ("site", lambda: v.Spectrum.ps92(3.0, "S4"), ValueError, "unknown PS-92 site 'S4' (use S0..S3)", None),
        ("design int", lambda: v.Spectrum.ps92(3.0, "S1", 1.0, 1), TypeError, None, "design"),
        ("list entry", lambda: m.modal_analysis([[b, [1] * 6]]), TypeError, None, "nodal_masses"),
        ("five masses", lambda: m.modal_analysis([(b, [1] * 5)]), ValueError,
         "expected a sequence of length 6 (got 5)", "nodal_masses"),
        ("string", lambda: m.modal_analysis("abc"), TypeError, None, "nodal_masses"),
        ("five rows", lambda: m.modal_analysis_full([(b, [[0] * 6] * 5)]), ValueError,
         "expected a sequence of length 6 (got 5)", "nodal_blocks"),
        ("triple entry", lambda: m.modal_analysis([(b, [1] * 6, 0)]), ValueError,
         "expected tuple of length 2, but got tuple of length 3", "nodal_masses"),
        ("point list", lambda: v.Spectrum.table([[0.1, 1.0]]), TypeError, None, "points"),
    ]


@pytest.mark.parametrize("row", refusal_cases(), ids=lambda row: row[0])
def test_refusal_texts_and_conversions(row):
    _, call, exc, text, note = row
    with pytest.raises(exc) as info:
        call()
    if text is not None:
        assert str(info.value) == text
    if note is not None:
        assert f"while processing '{note}'" in getattr(info.value, "__notes__", [])


def test_no_constructor_for_results():
    with pytest.raises(TypeError):
        v.ModalResult()
    with pytest.raises(TypeError):
        v.Spectrum()


def test_results_do_not_depend_on_the_worker_count():
    script = (
        "import test_modal as t\n"
        "m, _, pts = t.random_frame(3, True)\n"
        "r = m.modal_analysis(t.masses_of(pts))\n"
        "print([x.hex() for x in r.omegas()])\n"
        "print([x.hex() for i in range(4) for x in r.mode_shape(i)])\n"
        "print([r.total_mass(d).hex() for d in range(6)])\n"
        "m, _, pts = t.random_frame(7, True, rho=None)\n"
        "r = m.modal_analysis([(pts[(2, x, y)], [900.0, 900.0, 700.0, 0, 0, 0]) for x, y in ((0, 0), (5, 4))])\n"
        "print([x.hex() for x in r.omegas()])\n"
        "print([x.hex() for i in range(r.n_modes()) for x in r.mode_shape(i)])\n"
        "print([r.total_mass_with_supports(d).hex() for d in range(6)])\n"
    )
    one, eight = stdout_by_worker_count(script, [1, 8])
    assert one == eight
