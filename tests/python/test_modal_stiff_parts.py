"""Modes of a structure with a very stiff part beside small masses: a pier
stick model whose cap is drawn as a stiff massless bar under a short bearing
bar with density.  The cap node then holds a small rotary mass against a
huge stiffness and the eigenvalues spread over 14 orders of magnitude and
more; the low modes must keep their digits whatever the contrast.  Oracles:
the symmetry of the square pier (X and Y sway alike), the same pier with the
cap drawn as a rigid offset, and the direct integration of the same model."""
import math

import numpy as np
import pytest
import scipy.linalg

import oracle_frame as of
import oracle_modal as om
import vantelorix as v
from worker_runs import stdout_by_worker_count

E = 3.5e10
PIER, CAP, BEARING = 10.0, 1.5, 0.3


def pier(factor, n_pier=4, cap_as_offset=False, bearing_rho=2500.0, pier_rho=2500.0):
    """A 10 m square concrete pier in `n_pier` bars, clamped at its foot; a
    1.5 m cap `factor` times as stiff as the pier and without mass (or a rigid
    offset), a 0.3 m bearing bar with density; lumped masses at the cap and
    the deck.  Returns the model, its nodal masses, the deck node and the
    cap's top node (None on an offset)."""
    m = v.Model()
    conc = m.add_material(E, nu=0.2, rho=pier_rho)
    cap_mat = m.add_material(E * factor, nu=0.2, rho=0.0)
    brg_mat = m.add_material(E, nu=0.2, rho=bearing_rho)
    b, c = 2.5, 0.8
    sp = m.add_section(sx=b * b, ix=0.141 * b ** 4, iy=b ** 4 / 12, iz=b ** 4 / 12)
    sb = m.add_section(sx=c * c, ix=0.141 * c ** 4, iy=c ** 4 / 12, iz=c ** 4 / 12)
    ns = [m.add_node(0.0, 0.0, PIER * i / n_pier) for i in range(n_pier + 1)]
    for a, z in zip(ns, ns[1:]):
        m.add_bar(a, z, sp, conc)
    deck = cap = None
    if cap_as_offset:
        deck = m.add_node(0.0, 0.0, PIER + CAP + BEARING)
        m.add_bar(ns[-1], deck, sb, brg_mat, ecc_or=[0.0, 0.0, CAP])
    else:
        cap = m.add_node(0.0, 0.0, PIER + CAP)
        m.add_bar(ns[-1], cap, sp, cap_mat)
        deck = m.add_node(0.0, 0.0, PIER + CAP + BEARING)
        m.add_bar(cap, deck, sb, brg_mat)
    m.support(ns[0], "dx dy dz rx ry rz")
    masses = [(ns[-1], [3.0e5, 3.0e5, 3.0e5, 0.0, 0.0, 0.0]), (deck, [1.2e6, 1.2e6, 1.2e6, 0.0, 0.0, 0.0])]
    return m, masses, deck, cap


def sway(r, d):
    """The angular frequency of the mode that carries the most mass along d."""
    p = np.abs(np.array(r.participation(d)))
    return r.omegas()[int(np.argmax(p))]


# Cap factor: the tolerance of X against Y, of the modal history against the
# direct one, and of the sway against the cap drawn as a rigid offset.  Beyond
# 1e4 the stiffness itself (K_soft + 1e8 K_cap rounded to 16 digits) holds the
# sway to about 1e-5 at 1e8; the two directions, solved alike, agree far
# closer, to the rounding of the eigen-solve: over the kernels of six CPUs
# (Haswell, Zen, Prescott, Sandy Bridge, Nehalem, Core 2) X and Y part by at
# most 2.3e-9 at 1e6 and 2.7e-9 at 1e8, 1.7e-10 up to 1e4.
FACTORS = {1.0: (1e-9, 1e-7, None), 1e3: (1e-9, 1e-7, None), 1e4: (1e-9, 1e-7, 1e-2),
           1e6: (5e-9, 1e-6, 1e-4), 1e8: (5e-9, 1e-6, 2e-5)}


@pytest.mark.parametrize("n_pier, pier_rho", [(4, 2500.0), (8, 2500.0), (4, 0.0)],
                         ids=["4 bars", "8 bars", "4 bars, masses lumped"])
@pytest.mark.parametrize("factor", list(FACTORS))
def test_the_square_pier_sways_alike_in_x_and_y_whatever_the_cap_stiffness(factor, n_pier, pier_rho):
    # With the pier's mass lumped, its rotations carry none and are condensed
    # out before the solve.
    tol = FACTORS[factor][0]
    m, masses, _, _ = pier(factor, n_pier, pier_rho=pier_rho)
    r = m.modal_analysis(masses)
    wx, wy = sway(r, 0), sway(r, 1)
    # Before: 0.4867 / 0.4886 Hz at 1e4, 0.0 / 0.735 Hz at 1e6.
    assert wx == pytest.approx(wy, rel=tol)
    assert min(r.omegas()) > 0.0
    if factor >= 1e4:
        # A stiff cap is a rigid offset: drawn so, the pier sways alike (the
        # cap's own flexibility is 1e-6 of the sway at 1e4).
        mo, masses_o, _, _ = pier(1.0, n_pier, cap_as_offset=True, pier_rho=pier_rho)
        assert wx == pytest.approx(sway(mo.modal_analysis(masses_o), 0), rel=FACTORS[factor][2])
        # And a bearing without mass changes it by the bearing's own share (1.6e-4).
        mb, masses_b, _, _ = pier(factor, n_pier, bearing_rho=0.0, pier_rho=pier_rho)
        assert wx == pytest.approx(sway(mb.modal_analysis(masses_b), 0), rel=3e-4)
    # The frequency-only route reads the same spectrum (without nodal masses).
    w = np.array(m.modal_frequencies())
    assert w.min() > 0.0
    # The spectrum base shears of the two directions are equal.
    spectrum = v.Spectrum.ec8_design(ag=2.0, s=1.2, tb=0.15, tc=0.5, td=2.0, q=1.5)
    vx = r.response_spectrum(0, spectrum, xi=0.05, rule="cqc")[0]
    vy = r.response_spectrum(1, spectrum, xi=0.05, rule="cqc")[0]
    assert vx == pytest.approx(vy, rel=10 * tol)


@pytest.mark.parametrize("factor", list(FACTORS))
def test_the_modal_history_equals_the_direct_one(factor):
    tol = FACTORS[factor][1]
    m, masses, _, _ = pier(factor)
    r = m.modal_analysis(masses)
    # The direct integration of a cap 1e8 times as stiff drifts 4e-5 away from
    # its own answer at 1e6 (its effective matrix rounds the cap's motion),
    # while the cap's flexibility moves the sway by less than 1e-8 between the
    # two: there the direct history of the 1e6 cap is the oracle.
    md, masses_d, _, _ = pier(min(factor, 1e6))
    dt = 0.01
    accel = [3.0 * math.sin(2.1 * k * dt) * math.exp(-0.3 * k * dt) for k in range(300)]
    a_r, b_r = 0.06, 1e-3
    for d in (0, 1):
        rows = m.seismic_force(d, accel, nodal_masses=masses)
        rows_d = md.seismic_force(d, accel, nodal_masses=masses_d)
        direct = np.array(md.free_to_full(md.time_history(dt, rows_d, rayleigh=(a_r, b_r), nodal_masses=masses_d)[0]))
        xis = [a_r / (2 * w) + b_r * w / 2 for w in r.omegas()]
        modal = np.array(r.time_history_modal(dt, m.free_to_full(rows), xis)[0])
        scale = np.abs(direct).max()
        assert scale > 0.0
        assert np.allclose(modal, direct, rtol=0.0, atol=tol * scale)


@pytest.mark.parametrize("factor, lost", [
    (1e10, "lies some 13 orders of magnitude above what the lowest mode strains, which leaves that mode fewer "
           "than four digits once the stiffness is rounded to double precision"),
    (1e12, "the eigenvalues spread over 20 orders of magnitude, beyond what double precision resolves"),
    (1e14, "beyond what double precision resolves"),    # K itself no longer positive definite in 16 digits
])
def test_a_contrast_beyond_double_precision_is_refused_naming_the_cap(factor, lost):
    m, masses, _, cap = pier(factor)
    with pytest.raises(ValueError) as e:
        m.modal_analysis(masses)
    text = str(e.value)
    assert text.startswith("modal analysis failed: assembly error: unsupported: modal: ")
    assert lost in text and f"node {cap} " in text and "rigid offset (ecc_or, ecc_ex)" in text
    # The frequencies alone are refused too, never a wrong sway.
    with pytest.raises(ValueError, match=f"node {cap} "):
        m.modal_frequencies()


def test_the_two_solves_and_the_refinement_do_not_depend_on_the_worker_count():
    # The pier with its mass lumped has its low modes refined after the first solve.
    script = (
        "import test_modal_stiff_parts as t\n"
        "m, masses, _, _ = t.pier(1e6)\n"
        "r = m.modal_analysis(masses)\n"
        "print([x.hex() for x in r.omegas()])\n"
        "print([x.hex() for i in range(r.n_modes()) for x in r.mode_shape(i)])\n"
        "print([x.hex() for x in m.modal_frequencies()])\n"
        "m, masses, _, _ = t.pier(1.0, pier_rho=0.0)\n"
        "print([x.hex() for x in m.modal_analysis(masses).omegas()])\n"
    )
    one, eight = stdout_by_worker_count(script, [1, 8])
    assert one == eight


def steel_deck(bar=1.0, unit=1.0):
    """A 40+60+40 m deck of twin welded plate girders (open, hardly any
    torsion) on two 8 m HEB 1000 piers, on 0.3 m solid steel bearing bars
    (0.5 m square) with density, spans and piers cut into `bar` m bars.  The
    bearings' short, stiff bars beside the girders' torsion spread K_ii / M_ii
    over some 1e6 and the eigenvalues beyond 1e8: an ordinary model all the
    same.  `unit` is the length unit in metres (1e-3: N, mm and t)."""
    L = 1.0 / unit
    m = v.Model()
    # N and `unit` m: the mass unit is 1/unit kg.
    steel = m.add_material(2.1e11 * unit ** 2, nu=0.3, rho=7850.0 * unit ** 4)
    girders = m.add_section(sx=0.16 * L ** 2, ix=4.0e-5 * L ** 4, iy=0.12 * L ** 4, iz=0.03 * L ** 4)
    heb = m.add_section(sx=0.0306 * L ** 2, ix=9.3e-6 * L ** 4, iy=8.56e-4 * L ** 4, iz=2.6e-4 * L ** 4)
    c = 0.5 * L
    bearing = m.add_section(sx=c * c, ix=0.141 * c ** 4, iy=c ** 4 / 12, iz=c ** 4 / 12)
    xs = [0.0]
    for span in (40.0, 60.0, 40.0):
        n = int(round(span / bar))
        xs += [xs[-1] + span * (i + 1) / n for i in range(n)]
    z = 8.3
    deck = [m.add_node(x * L, 0.0, z * L) for x in xs]
    for a, b in zip(deck, deck[1:]):
        m.add_bar(a, b, girders, steel)
    for j, xp in enumerate((0.0, 40.0, 100.0, 140.0)):
        top = deck[min(range(len(xs)), key=lambda i: abs(xs[i] - xp))]
        if j in (0, 3):
            foot = m.add_node(xp * L, 0.0, (z - 0.3) * L)
            m.add_bar(foot, top, bearing, steel)
            m.support(foot, "dx dy dz rx ry rz")
        else:
            n = int(round(8.0 / bar))
            col = [m.add_node(xp * L, 0.0, 8.0 * i / n * L) for i in range(n + 1)]
            for a, b in zip(col, col[1:]):
                m.add_bar(a, b, heb, steel)
            m.support(col[0], "dx dy dz rx ry rz")
            m.add_bar(col[-1], top, bearing, steel)
    return m


def test_an_ordinary_steel_deck_keeps_the_single_solve():
    # The one dense solve already holds this deck's low modes to 2e-9 (a
    # second solve through K moves them by no more), so they keep its bits,
    # those of the solve each call made before stiff parts were looked at:
    # every vector for modal_analysis, the values alone for
    # modal_frequencies (two algorithms, apart by some 1e-9).  Before: the
    # values alone were formed with every vector, 1.6 times as long.  The bits
    # are those of OpenBLAS's Haswell kernels, which the suite pins (other
    # kernels move these values by up to 3.4e-9).
    m = steel_deck(1.0)
    single = ["0x1.564c5cf505e19p+1", "0x1.881fb6f530cbap+1", "0x1.061e646960540p+2",
              "0x1.079e89878443cp+2", "0x1.5c8481d86afbep+2", "0x1.c2b0366e69ddfp+2"]
    values_only = ["0x1.564c5d00b2a03p+1", "0x1.881fb6f23fc92p+1", "0x1.061e646d1dba8p+2",
                   "0x1.079e898b1e77bp+2", "0x1.5c8481d9eb39bp+2", "0x1.c2b0366a4aec9p+2"]
    assert [w.hex() for w in m.modal_analysis([]).omegas()[:6]] == single
    assert [w.hex() for w in m.modal_frequencies()[:6]] == values_only


def test_a_deck_whose_first_solve_is_a_little_off_has_its_low_modes_refined():
    # Cut into 0.5 m bars, the first solve leaves the deck's low modes some
    # 4e-8 off: they are refined with the sparse factor of K (no second dense
    # solve).  Oracles: the two calls, each refined from its own first solve,
    # agree to rounding; the same deck drawn in N and mm, whose first solve
    # rounds otherwise, gives the same modes to what the rounding of K itself
    # leaves them (5e-10).  Before: 4.5e-8 apart in mm, the two calls 1e-8.
    m, mm = steel_deck(0.5), steel_deck(0.5, unit=1e-3)
    a = np.array(m.modal_analysis([]).omegas()[:6])
    f = np.array(m.modal_frequencies()[:6])
    f_mm = np.array(mm.modal_frequencies()[:6])
    assert np.allclose(f, a, rtol=1e-12, atol=0.0)
    assert np.allclose(f_mm, f, rtol=3e-9, atol=0.0)


def pier_row(factor, step):
    """Four piers as `pier` (8 bars, cap `factor` times as stiff, bearing with
    density) 20 m apart, the second, third and fourth 1 + `step`, 1 + 2 `step`,
    1 + 3 `step` times as stiff in bending: four nearly equal sways in each
    direction.  The model, its nodal masses and the same piers in numpy."""
    m, fr = v.Model(), of.Frame()

    def material(e, rho):
        i = m.add_material(e, nu=0.2, rho=rho)
        fr.materials[i] = (e, 0.2, rho)
        return i

    def section(a, ix, iy, iz):
        i = m.add_section(sx=a, ix=ix, iy=iy, iz=iz)
        fr.sections[i] = dict(A=a, J=ix, Iy=iy, Iz=iz)
        return i

    def node(*p):
        i = m.add_node(*p)
        fr.nodes[i] = p
        return i

    def bar(a, b, s, mat):
        fr.bars.append(dict(id=m.add_bar(a, b, s, mat), n1=a, n2=b, section=s, material=mat))

    conc, cap_mat, brg = material(E, 2500.0), material(E * factor, 0.0), material(E, 2500.0)
    b, c = 2.5, 0.8
    sb = section(c * c, 0.141 * c ** 4, c ** 4 / 12, c ** 4 / 12)
    masses = []
    for p in range(4):
        f = 1.0 + step * p
        sp = section(b * b, 0.141 * b ** 4, f * b ** 4 / 12, f * b ** 4 / 12)
        ns = [node(20.0 * p, 0.0, PIER * i / 8) for i in range(9)]
        for a, z in zip(ns, ns[1:]):
            bar(a, z, sp, conc)
        cap = node(20.0 * p, 0.0, PIER + CAP)
        bar(ns[-1], cap, sp, cap_mat)
        deck = node(20.0 * p, 0.0, PIER + CAP + BEARING)
        bar(cap, deck, sb, brg)
        m.support(ns[0], "dx dy dz rx ry rz")
        fr.blocked[ns[0]] = set(range(6))
        masses += [(ns[-1], [3.0e5, 3.0e5, 3.0e5, 0.0, 0.0, 0.0]), (deck, [1.2e6, 1.2e6, 1.2e6, 0.0, 0.0, 0.0])]
    return m, masses, fr


@pytest.mark.parametrize("factor, step", [(1.46e3, 3e-6), (1e3, 1e-5)])
def test_piers_nearly_alike_keep_orthonormal_modes_and_the_direct_history(factor, step):
    # The first solve leaves the lowest sways some 5e-7 off: they are refined,
    # the modes above keep the first solve's values and shapes.  Oracles: the
    # mass matrix assembled in numpy (every shape of unit modal mass and
    # orthogonal to the others) and the direct integration of the same model.
    # Before: shapes 4.5e-6 / 3.3e-6 off orthogonal, the modal history along X
    # 4.9e-8 / 3.6e-8 off the direct one.
    m, masses, fr = pier_row(factor, step)
    r = m.modal_analysis(masses)
    w = np.array(r.omegas())
    assert np.all(np.diff(w) >= 0.0)
    mass = om.operators(fr, masses)[1]
    shapes = np.array([r.mode_shape(i) for i in range(r.n_modes())]).T
    assert np.abs(shapes.T @ mass @ shapes - np.eye(r.n_modes())).max() < 1e-12
    dt = 0.01
    accel = [3.0 * math.sin(2.1 * k * dt) * math.exp(-0.3 * k * dt) for k in range(300)]
    a_r, b_r = 0.06, 1e-3
    for d in (0, 1):
        rows = m.seismic_force(d, accel, nodal_masses=masses)
        direct = np.array(m.free_to_full(m.time_history(dt, rows, rayleigh=(a_r, b_r), nodal_masses=masses)[0]))
        modal = np.array(r.time_history_modal(dt, m.free_to_full(rows), [a_r / (2 * x) + b_r * x / 2 for x in w])[0])
        assert np.allclose(modal, direct, rtol=0.0, atol=1e-8 * np.abs(direct).max())


def low_eigenvalues(fr, masses, count, block=40, sweeps=40):
    """The lowest `count` eigenvalues of the frame `fr`, by subspace iteration
    with the Cholesky factor of its K, then a Rayleigh-Ritz step whose
    projected stiffness sums each bar's strain energy of its deformation alone
    (the rigid motion of its first end taken out): x^T K x read whole would
    lose the digits of the stiff cap to cancellation."""
    k, mass, free, _ = om.operators(fr, masses)
    pos = {n: i for i, n in enumerate(fr.nodes)}
    factor = scipy.linalg.cho_factor(k[np.ix_(free, free)])
    x = np.random.default_rng(1).standard_normal((int(free.sum()), block))
    for _ in range(sweeps):
        x = np.linalg.qr(scipy.linalg.cho_solve(factor, mass[np.ix_(free, free)] @ x))[0]
    full = np.zeros((len(free), block))
    full[free] = x
    kr = np.zeros((block, block))
    for b in fr.bars:
        d1, d2 = (full[6 * pos[b[e]]:6 * pos[b[e]] + 6] for e in ("n1", "n2"))
        arm = np.subtract(fr.nodes[b["n2"]], fr.nodes[b["n1"]])
        strain = np.vstack([np.zeros((6, block)), d2[:3] - d1[:3] - np.cross(d1[3:].T, arm).T, d2[3:] - d1[3:]])
        kr += strain.T @ of.Bar(fr, b).k_global @ strain
    return scipy.linalg.eigh(0.5 * (kr + kr.T), full.T @ mass @ full, eigvals_only=True)[:count]


def test_modes_above_the_refined_ones_keep_their_digits():
    # Four equal piers: the first solve leaves the eight lowest sways some 1e-6
    # off and the modes 80 to 800 times higher some 2e-8 (their rounding does
    # not fall with their frequency): those are refined too.  Oracle: the same
    # piers in numpy.  Before: modes 13, 21 and 24 were 2e-8 off in omega^2;
    # then, under Haswell's BLAS kernels, whose first solve holds the eight
    # guard modes above the sways within 1e-8, mode 21 beyond them (800
    # times the sways) was left 2e-8 off.
    m, masses, fr = pier_row(3e3, 0.0)
    lam = np.array(m.modal_analysis(masses).omegas()[:24]) ** 2
    assert np.allclose(lam, low_eigenvalues(fr, masses, 24), rtol=3e-9, atol=0.0)
