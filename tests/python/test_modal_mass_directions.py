"""Modal analysis of masses that leave directions without inertia: a pier's
tip mass whose rotational inertia is a residue (1e-28) or acts about one
skew axis only (J a a^T), an offset point mass without inertia of its own,
and a portal with the tiny rotational masses engineers put on every node.
Oracles: the closed-form tip stiffness of a clamped bar, the null space of
the mass found by scipy and condensed statically here, and the same models
with the small masses exactly zero."""
import math

import numpy as np
import pytest
import scipy.linalg

import vantelorix as v
import oracle_modal as om
from test_modal import random_frame

E, NU, H = 2.1e11, 0.3, 10.0
AREA, IX, IY, IZ = 0.05, 0.02, 0.01, 0.014
MASS, J = 2.0e4, 5.0e4


def pier(length_unit=1.0, symmetric=False):
    """A steel pier of height H clamped at its base, in metres (1.0) or in
    millimetres (1000.0: E in N/mm^2, masses in tonnes); local y is global Y,
    local z is -X."""
    s = length_unit
    m = v.Model()
    mat = m.add_material(E / s ** 2, nu=NU)
    iz = IY if symmetric else IZ
    sec = m.add_section(sx=AREA * s ** 2, ix=IX * s ** 4, iy=IY * s ** 4, iz=iz * s ** 4)
    a, b = m.add_node(0, 0, 0), m.add_node(0, 0, H * s)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    return m, b


def tip_stiffness():
    """Inverse of the tip flexibility of the clamped bar (Euler-Bernoulli),
    DOFs ux, uy, uz, rx, ry, rz."""
    f = np.zeros((6, 6))
    g = E / (2 * (1 + NU))
    f[2, 2] = H / (E * AREA)
    f[5, 5] = H / (g * IX)
    for t, r, sign, ei in ((0, 4, 1.0, E * IY), (1, 3, -1.0, E * IZ)):
        f[t, t] = H ** 3 / (3 * ei)
        f[t, r] = f[r, t] = sign * H ** 2 / (2 * ei)
        f[r, r] = H / ei
    return np.linalg.inv(f)


def condensed_modes(k, m):
    """omega^2 and M-normal shapes of (k, m) with the null space of m
    condensed out statically, in scipy's own basis of range and null space."""
    null = scipy.linalg.null_space(m, rcond=1e-10)
    rng = scipy.linalg.orth(m, rcond=1e-10)
    t = np.hstack([rng, null])
    kt, mt = t.T @ k @ t, t.T @ m @ t
    r = rng.shape[1]
    krr, krn, knn = kt[:r, :r], kt[:r, r:], kt[r:, r:]
    kc = krr - krn @ np.linalg.solve(knn, krn.T)
    lam, psi = scipy.linalg.eigh(kc, mt[:r, :r])
    phi = t @ np.vstack([psi, -np.linalg.solve(knn, krn.T @ psi)])
    return lam, phi


def block(rot):
    b = np.zeros((6, 6))
    b[:3, :3] = MASS * np.eye(3)
    b[3:, 3:] = rot
    return b


def eccentric(mass, d):
    """m [[I, -[d]x], [[d]x, -[d]x[d]x]]: a point mass at d from the node."""
    dx = np.array([[0, -d[2], d[1]], [d[2], 0, -d[0]], [-d[1], d[0], 0]])
    return mass * np.block([[np.eye(3), -dx], [dx, -dx @ dx]])


def axis(deg):
    t = math.radians(deg)
    return np.array([math.cos(t), math.sin(t), 0.0])


def spectrum():
    return v.Spectrum.ec8_elastic(3.0, 1.2, 0.15, 0.5, 2.0, 1.0)


CASES = [
    ("inertia exactly 0", block(np.zeros((3, 3)))),
    ("inertia J cos^2(pi/2)", block(np.diag([J * math.cos(math.pi / 2) ** 2, 0.0, 0.0]))),
    ("J a a^T at 0 deg", block(J * np.outer(axis(0), axis(0)))),
    ("J a a^T at 30 deg", block(J * np.outer(axis(30), axis(30)))),
    ("J a a^T at 90 deg", block(J * np.outer(axis(90), axis(90)))),
    ("J a a^T, a at 30 deg in plan and 20 deg up", block(J * np.outer(*[axis(30) * math.cos(0.35) + [0, 0, math.sin(0.35)]] * 2))),
    ("offset mass, no inertia", eccentric(MASS, (1.0, 0.5, 0.0))),
    ("offset mass, no inertia, above", eccentric(MASS, (0.0, 0.0, 2.0))),
]


@pytest.mark.parametrize("label, mass", CASES, ids=[c[0] for c in CASES])
def test_pier_tip_masses_against_an_own_condensation(label, mass):
    m, tip = pier()
    lam, phi = condensed_modes(tip_stiffness(), mass)
    r = m.modal_analysis_full([(tip, mass.tolist())])
    assert r.n_modes() == len(lam)
    assert np.array(r.omegas()) ** 2 == pytest.approx(lam, rel=1e-11)
    rigid = np.eye(6)  # the tip at the origin's vertical: translations plus rotations about the tip's axes
    rigid[0, 4], rigid[1, 3] = H, -H
    for i in range(r.n_modes()):
        shape = np.array(r.mode_shape(i))[6:]
        ref = phi[:, i] if shape @ phi[:, i] >= 0 else -phi[:, i]
        assert shape == pytest.approx(ref, abs=1e-9 * np.abs(ref).max())
        assert shape @ mass @ shape == pytest.approx(1.0, rel=1e-12)
    for d in range(3):
        gam = [abs(phi[:, i] @ mass @ rigid[:, d]) for i in range(len(lam))]
        assert np.abs(r.participation(d)) == pytest.approx(gam, rel=1e-9, abs=1e-9 * math.sqrt(MASS))
        assert r.cumulative_ratio(d)[-1] == pytest.approx(1.0, abs=1e-12)
    if label.startswith("offset"):
        return
    # The vertical mode is the tip mass on the axial stiffness alone: EN 1998
    # vertical base shear m Sa(T).
    t_axial = 2 * math.pi / math.sqrt(E * AREA / H / MASS)
    shear, _, _ = r.response_spectrum(2, spectrum(), 0.05, "srss")
    assert shear == pytest.approx(MASS * spectrum().sa(t_axial), rel=1e-10)


def test_skew_inertia_gives_the_frequencies_of_the_symmetric_pier():
    """A symmetric pier's frequencies do not depend on the plan direction of
    the inertia's axis, nor on the length unit."""
    ref = None
    for deg in (0.0, 30.0, 90.0, 137.0):
        for unit in (1.0, 1000.0):
            m, tip = pier(unit, symmetric=True)
            tonnes = 1e-3 if unit > 1.0 else 1.0
            mass = block(J * np.outer(axis(deg), axis(deg))) * tonnes
            mass[3:, 3:] *= unit ** 2
            got = m.modal_analysis_full([(tip, mass.tolist())]).frequencies()
            if ref is None:
                ref = got
            assert got == pytest.approx(ref, rel=1e-11)
    assert len(ref) == 4


def test_offset_point_mass_matches_a_stiff_link():
    m, tip = pier()
    r = m.modal_analysis_full([(tip, v.eccentric_point_mass(MASS, (1.0, 0.5, 0.0), (0.0, 0.0, 0.0)))])
    link, tip2 = pier()
    rigid = link.add_material(E * 1e4, nu=NU)
    far = link.add_node(1.0, 0.5, H)
    link.add_bar(tip2, far, link.add_section(sx=1.0, ix=1.0, iy=1.0, iz=1.0), rigid)
    got = link.modal_analysis([(far, [MASS, MASS, MASS, 0.0, 0.0, 0.0])])
    assert r.frequencies() == pytest.approx(got.frequencies(), rel=1e-5)


def portal(rot_mass):
    """Massless columns and beam, 10 t lumped at the beam's nodes, rot_mass
    on every rotation of every free node."""
    m = v.Model()
    steel = m.add_material(2.1e11)
    col = m.add_section(sx=0.02, ix=2e-5, iy=3e-4, iz=1e-4)
    beam = m.add_section(sx=0.03, ix=3e-5, iy=6e-4, iz=2e-4)
    feet = [m.add_node(0, 0, 0), m.add_node(8, 0, 0)]
    tops = [m.add_node(0, 0, 5), m.add_node(4, 0, 5), m.add_node(8, 0, 5)]
    for f, t in zip(feet, (tops[0], tops[2])):
        m.add_bar(f, t, col, steel)
        m.support(f, "dx dy dz rx ry rz")
    m.add_bar(tops[0], tops[1], beam, steel)
    m.add_bar(tops[1], tops[2], beam, steel)
    mass = [(n, [1e4, 1e4, 1e4, rot_mass, rot_mass, rot_mass]) for n in tops]
    return m, mass


@pytest.mark.parametrize("tiny", [1e-28, 1e-9, 1e-6])
def test_portal_with_tiny_rotational_masses_reads_as_without_them(tiny):
    m0, zero = portal(0.0)
    m1, small = portal(tiny)
    a, b = m0.modal_analysis(zero), m1.modal_analysis(small)
    assert b.n_modes() == a.n_modes() == 9
    assert b.omegas() == pytest.approx(a.omegas(), rel=1e-10)
    for d in range(6):
        assert np.abs(b.participation(d)) == pytest.approx(np.abs(a.participation(d)), rel=1e-8,
                                                             abs=1e-8 * math.sqrt(3e4))
    for d in range(3):
        assert b.response_spectrum(d, spectrum())[0] == pytest.approx(a.response_spectrum(d, spectrum())[0],
                                                                      rel=1e-9)
    # A rotational mass that matters (a radius of gyration of 0.2 m) stays.
    m2, real = portal(400.0)
    assert m2.modal_analysis(real).n_modes() == 18


def test_a_block_of_negative_mass_is_refused_by_its_node():
    m, tip = pier()
    bad = block(np.diag([J, J, -J]))
    with pytest.raises(ValueError) as info:
        m.modal_analysis_full([(tip, bad.tolist())])
    assert str(info.value) == (
        "modal analysis failed: assembly error: unsupported: modal: the mass at node "
        f"{tip} is not positive semi-definite (a direction of negative mass): check the nodal block or masses "
        "given there")


@pytest.mark.parametrize("seed, skew", [(11, False), (12, True)])
def test_frame_with_offset_masses_against_a_global_condensation(seed, skew):
    """A two-storey frame without density (one base pinned in turned axes,
    one head in turned axes) carrying point masses set off four of its nodes
    without inertia, and a rank-one inertia at a fifth: scipy's null space of
    the whole free-DOF mass, condensed statically."""
    m, fr, pts = random_frame(seed, skew, rho=None)
    rng = np.random.default_rng(seed)
    blocks = []
    for key in ((1, 0, 0), (1, 5, 4), (2, 5, 0), (2, 5, 4)):
        blocks.append((pts[key], eccentric(rng.uniform(500.0, 1500.0), rng.uniform(-1.0, 1.0, 3))))
    a = rng.normal(size=3)
    a /= np.linalg.norm(a)
    rank_one = np.zeros((6, 6))
    rank_one[:3, :3] = 700.0 * np.eye(3)
    rank_one[3:, 3:] = 10.0 * np.outer(a, a)
    blocks.append((pts[(2, 0, 4)], rank_one))
    k, _, free, q = om.operators(fr)
    ids = list(fr.nodes)
    mg = np.zeros_like(k)
    for node, b in blocks:
        p = 6 * ids.index(node)
        mg[p:p + 6, p:p + 6] += b
    mm = q.T @ mg @ q
    lam, _ = condensed_modes(k[np.ix_(free, free)], mm[np.ix_(free, free)])
    r = m.modal_analysis_full([(node, b.tolist()) for node, b in blocks])
    assert r.n_modes() == len(lam)
    assert np.array(r.omegas()) ** 2 == pytest.approx(lam, rel=1e-9)
    assert r.total_mass(0) == pytest.approx(sum(b[0, 0] for _, b in blocks), rel=1e-12)
    assert r.cumulative_ratio(0)[-1] == pytest.approx(1.0, abs=1e-10)


@pytest.mark.parametrize("far, unit", [(None, 1.0), (20.0, 1.0), (2000.0, 1.0), (2000.0, 1000.0)])
def test_a_short_post_keeps_its_head_inertia_whatever_else_the_model_holds(far, unit):
    """A 2 m post with a 5 t head of 1250 kg m^2 (radius of gyration 0.5 m),
    alone or beside a separate 800 t pier 20 m or 2 km away, in N m or N mm:
    the post's modes are those of its own 2-DOF bending, torsion and axial
    closed forms (the head inertia lowers its sway by 7 %)."""
    s, t = unit, (1e-3 if unit > 1.0 else 1.0)
    h, ei, gj, ea, mh, jh = 2.0, 2.1e11 * 1e-5, 2.1e11 / 2.6 * 2e-5, 2.1e11 * 0.01, 5e3, 1250.0
    m = v.Model()
    mat = m.add_material(2.1e11 / s ** 2, nu=0.3)
    post = m.add_section(sx=0.01 * s ** 2, ix=2e-5 * s ** 4, iy=1e-5 * s ** 4, iz=1e-5 * s ** 4)
    foot, head = m.add_node(0, 0, 0), m.add_node(0, 0, h * s)
    m.add_bar(foot, head, post, mat)
    m.support(foot, "dx dy dz rx ry rz")
    masses = [(head, [mh * t] * 3 + [jh * t * s ** 2] * 3)]
    if far is not None:
        pier_sec = m.add_section(sx=5.0 * s ** 2, ix=20.0 * s ** 4, iy=10.0 * s ** 4, iz=10.0 * s ** 4)
        c, d = m.add_node(far * s, 0, 0), m.add_node(far * s, 0, 30.0 * s)
        m.add_bar(c, d, pier_sec, mat)
        m.support(c, "dx dy dz rx ry rz")
        masses.append((d, [8e5 * t] * 3 + [8e5 * 25.0 * t * s ** 2] * 3))
    kb = ei / h ** 3 * np.array([[12.0, -6 * h], [-6 * h, 4 * h * h]])
    sway = scipy.linalg.eigh(kb, np.diag([mh, jh]), eigvals_only=True)
    own = sorted([*sway, *sway, gj / h / jh, ea / h / mh])
    got = np.array(m.modal_analysis(masses).omegas()) ** 2
    assert len(got) == (6 if far is None else 12)
    for lam in own:
        assert np.min(np.abs(got / lam - 1.0)) < 1e-9, (lam, got)
    assert math.sqrt(sway[0] / (3 * ei / h ** 3 / mh)) == pytest.approx(0.934, abs=1e-3)
