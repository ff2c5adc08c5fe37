"""Response spectra and modal combination: every spectrum kind at and between
its branch boundaries against the formulas written here, the one-mode
response against M_eff·Sa(T1), CQC (one and per-mode damping) and the double
sum against numpy double sums, and the closed-form combination rules."""
import math

import numpy as np
import pytest
from scipy import integrate
import scipy.linalg as sl

import vantelorix as v
from test_modal import cantilever, random_frame

AG, S, TB, TC, TD = 3.0, 1.2, 0.15, 0.5, 2.0


def ec8_elastic(t, eta):
    t = max(t, 0.0)
    if t <= TB:
        return AG * S * (1 + t / TB * (2.5 * eta - 1))
    if t <= TC:
        return AG * S * 2.5 * eta
    if t <= TD:
        return AG * S * 2.5 * eta * TC / t
    return AG * S * 2.5 * eta * TC * TD / t ** 2


def ec8_design(t, q, beta):
    t = max(t, 0.0)
    if t <= TB:
        return AG * S * (2 / 3 + t / TB * (2.5 / q - 2 / 3))
    if t <= TC:
        return AG * S * 2.5 / q
    if t <= TD:
        return max(AG * S * 2.5 / q * TC / t, beta * AG)
    return max(AG * S * 2.5 / q * TC * TD / t ** 2, beta * AG)


def ps92(t, site, q, design):
    tb, tc, td, ra, rm = site
    t = max(t, 0.0)
    if not design:
        if t <= tb:
            return AG * (ra + (rm - ra) * t / tb)
        if t <= tc:
            return AG * rm
        if t <= td:
            return AG * rm * tc / t
        return AG * rm * tc * td / t ** 2
    if t <= tb:
        return AG * max(ra + (rm - ra) * t / tb, rm / q)
    if t <= tc:
        return AG * rm
    if t <= td:
        return AG * rm * (tc / t) ** (2 / 3)
    return AG * rm * (tc / td) ** (2 / 3) * (td / t) ** (5 / 3)


SITES = {"S0": (0.15, 0.30, 2.67, 1.0, 2.5), "S1": (0.20, 0.40, 3.20, 1.0, 2.5),
         "S2": (0.30, 0.60, 3.85, 0.9, 2.25), "S3": (0.45, 0.90, 4.44, 0.8, 2.0)}


def periods_around(*corners):
    out = [0.0, 10.0]
    for c in corners:
        out += [c * (1 - 1e-9), c, c * (1 + 1e-9), 1.37 * c]
    return out


@pytest.mark.parametrize("label, spectrum, ref, corners", [
    ("ec8 elastic", v.Spectrum.ec8_elastic(AG, S, TB, TC, TD, 0.9), lambda t: ec8_elastic(t, 0.9), (TB, TC, TD)),
    ("ec8 design", v.Spectrum.ec8_design(AG, S, TB, TC, TD, 3.5), lambda t: ec8_design(t, 3.5, 0.2), (TB, TC, TD)),
    ("ec8 design beta", v.Spectrum.ec8_design(AG, S, TB, TC, TD, 3.5, 0.3), lambda t: ec8_design(t, 3.5, 0.3),
     (TB, TC, TD)),
    *[(f"ps92 {s} design", v.Spectrum.ps92(AG, s, 2.0), (lambda s: lambda t: ps92(t, SITES[s], 2.0, True))(s),
       SITES[s][:3]) for s in SITES],
    ("ps92 elastic", v.Spectrum.ps92(AG, " s2 ", 2.0, False), lambda t: ps92(t, SITES["S2"], 2.0, False),
     SITES["S2"][:3]),
])
def test_spectrum_ordinates_at_and_between_branch_boundaries(label, spectrum, ref, corners):
    for t in periods_around(*corners):
        assert spectrum.sa(t) == pytest.approx(ref(t), rel=1e-14), (label, t)
    with pytest.raises(ValueError, match=r"^sa: t = -1 must be >= 0 \(a period\)$"):
        spectrum.sa(-1.0)


def test_design_floors_and_table_reads():
    d = v.Spectrum.ec8_design(AG, S, TB, TC, TD, 8.0, 0.2)
    assert d.sa(50.0) == 0.2 * AG  # floored far beyond TC
    assert d.sa(0.0) == pytest.approx(AG * S * 2 / 3)  # not floored below TC
    assert v.Spectrum.ps92(AG, "S1").sa(0.0) == pytest.approx(AG * 2.5)  # q = 1 gives RM at T = 0
    tab = v.Spectrum.table([(0.1, 1.0), (0.5, 3.0), (0.6, 7.0), (1.0, 2.0)])
    assert [tab.sa(t) for t in (0.0, 0.1, 0.3, 0.5, 0.55, 0.8, 1.0, 9.0)] == \
        pytest.approx([1.0, 1.0, 2.0, 3.0, 5.0, 4.5, 2.0, 2.0], rel=1e-14)
    with pytest.raises(ValueError, match=r"^Spectrum.table: points is empty: give at least one \(period, "
                       r"acceleration\) point$"):
        v.Spectrum.table([])   # it would read sa = 0 at every period


def one_mode():
    m, a, b = cantilever(rho=False)
    m.support(b, "dy dz rx ry rz")
    return m.modal_analysis([(b, [900.0, 0, 0, 0, 0, 0])])


def test_one_mode_gives_its_effective_mass_times_sa():
    r = one_mode()
    assert r.n_modes() == 1
    spec = v.Spectrum.ec8_elastic(AG, S, TB, TC, TD, 1.0)
    t1, w1 = r.periods()[0], r.omegas()[0]
    base, modal, disp = r.response_spectrum(0, spec)
    sa = spec.sa(t1)
    assert modal == [r.effective_mass(0)[0] * sa]
    assert base == pytest.approx(900.0 * sa, rel=1e-12)
    assert len(disp) == 12
    assert abs(disp[6]) == pytest.approx(sa / w1 ** 2, rel=1e-12)
    base_y, _, disp_y = r.response_spectrum(1, spec)
    assert base_y == 0.0 and disp_y == [0.0] * 12


def simple_girder(n_bars):
    """A 10 m steel girder on a pin and a roller in a grillage, n_bars bars."""
    m = v.Model("grill")
    mat = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    s = m.add_section(sx=0.01, ix=2e-4, iy=1e-4, iz=1e-4)
    ns = [m.add_node(10.0 * i / n_bars, 0.0, 0.0) for i in range(n_bars + 1)]
    for a, b in zip(ns, ns[1:]):
        m.add_bar(a, b, s, mat)
    m.support(ns[0], "dz rx")
    m.support(ns[-1], "dz rx")
    return m, ns


@pytest.mark.parametrize("n_bars", [1, 2, 4])
def test_modes_see_the_mass_the_supports_move_as_the_direct_route_does(n_bars):
    # Held at 1 g (a flat spectrum), the modes summed give the self-weight
    # deflection qL^3/24EI at the ends on any mesh: the participations count
    # the mass the supports move through the bars' consistent mass, as
    # seismic_force does; the complete basis moves the whole mass less what
    # the supports hold.
    g = 9.81
    end = 7850.0 * 0.01 * g * 10.0 ** 3 / (24 * 2.1e11 * 1e-4)
    m, ns = simple_girder(n_bars)
    r = m.modal_analysis()
    summed = sum(gam * np.array(r.mode_shape(i)) * g / w ** 2
                 for i, (gam, w) in enumerate(zip(r.participation(2), r.omegas())))
    # (Gamma phi g / w^2 answers a load M r g, upwards: the girder lifts.)
    assert summed[4] == pytest.approx(-end, rel=1e-9)
    assert summed[6 * n_bars + 4] == pytest.approx(end, rel=1e-9)
    assert r.cumulative_ratio(2)[-1] == pytest.approx(1.0, rel=1e-12)
    held = r.total_mass_with_supports(2) - r.total_mass(2)
    assert 0.0 < held < r.total_mass_with_supports(2) / n_bars
    if n_bars == 1:  # one mode carries the whole answer, spectrum included
        _, _, disp = r.response_spectrum(2, v.Spectrum.table([(0.0, g), (10.0, g)]))
        assert abs(disp[4]) == pytest.approx(end, rel=1e-9)


def cqc_matrix(w, xi):
    w = np.asarray(w)
    rho = np.zeros((len(w), len(w)))
    for i in range(len(w)):
        for j in range(len(w)):
            if w[j] == 0:
                rho[i, j] = float(w[i] == w[j])
                continue
            r = w[i] / w[j]
            xi_i, xi_j = (xi[i], xi[j]) if np.ndim(xi) else (xi, xi)
            d = (1 - r * r) ** 2 + 4 * xi_i * xi_j * r * (1 + r * r) + 4 * (xi_i ** 2 + xi_j ** 2) * r * r
            rho[i, j] = 8 * math.sqrt(xi_i * xi_j) * (xi_j + r * xi_i) * r ** 1.5 / d
    return rho


def test_cqc_and_per_mode_damping_against_numpy_double_sums():
    m, _, pts = random_frame(8)
    r = m.modal_analysis()
    spec = v.Spectrum.ec8_design(AG, S, TB, TC, TD, 1.5)
    n = r.n_modes()
    w = np.array(r.omegas())
    shapes = np.array([r.mode_shape(i) for i in range(n)])
    for d in (0, 1, 5):
        sa = np.array([spec.sa(t) for t in r.periods()])
        vi = np.array(r.effective_mass(d)) * sa
        ui = shapes * (np.array(r.participation(d)) * sa / w ** 2)[:, None]
        for xis, call in ((0.05, lambda: r.response_spectrum(d, spec, 0.05, "CQC")),
                          (np.linspace(0.02, 0.08, n), lambda: r.response_spectrum_modal_damping(
                              d, spec, list(np.linspace(0.02, 0.08, n))))):
            rho = cqc_matrix(w, xis)
            base, modal, disp = call()
            assert np.allclose(modal, vi, rtol=1e-12)
            assert base == pytest.approx(math.sqrt(max(vi @ rho @ vi, 0.0)), rel=1e-10)
            ref = np.sqrt(np.maximum(np.einsum("ik,ij,jk->k", ui, rho, ui), 0.0))
            assert np.allclose(disp, ref, rtol=1e-9, atol=1e-12 * ref.max())
        srss = r.response_spectrum(d, spec, 0.05, "Srss")
        assert srss[0] == pytest.approx(math.sqrt(vi @ vi), rel=1e-12)
        assert r.response_spectrum_modal_damping(d, spec, [0.3] * n, "srss") == srss
    # The one-ratio CQC of the module function is the same matrix.
    vals = [3.0, -2.0, 1.5]
    assert v.cqc(vals, list(w[:3]), 0.05) == pytest.approx(
        math.sqrt(np.array(vals) @ cqc_matrix(w[:3], 0.05) @ np.array(vals)), rel=1e-12)


def der_kiureghian(w1, w2, z1, z2):
    """The white-noise correlation of two oscillators' displacements (Der Kiureghian, 1981), in frequencies."""
    num = 8 * math.sqrt(z1 * z2 * w1 * w2) * (z1 * w1 + z2 * w2) * w1 * w2
    den = (w1 ** 2 - w2 ** 2) ** 2 + 4 * z1 * z2 * w1 * w2 * (w1 ** 2 + w2 ** 2) + 4 * (z1 ** 2 + z2 ** 2) * (w1 * w2) ** 2
    return num / den


def white_noise_correlation(w1, w2, z1, z2):
    """The same correlation integrated here over the two transfer functions."""
    def h(w, z, om):
        return 1.0 / (w * w - om * om + 2j * z * w * om)
    cross = integrate.quad(lambda om: (h(w1, z1, om) * np.conj(h(w2, z2, om))).real, 0, np.inf, limit=400,
                           points=None, epsabs=0, epsrel=1e-11)[0]
    own = [integrate.quad(lambda om, w=w, z=z: abs(h(w, z, om)) ** 2, 0, np.inf, limit=400, epsabs=0,
                          epsrel=1e-11)[0] for w, z in ((w1, z1), (w2, z2))]
    return cross / math.sqrt(own[0] * own[1])


def two_columns(ratio):
    """Two 5 m steel columns (HEB 300) standing apart in a plane frame, their heads carrying masses that give
    sway frequencies 1 Hz and `ratio` Hz; the columns' own mass left out."""
    m = v.Model("plane")
    steel = m.add_material(2.1e11)
    heb = m.add_section(sx=1.49e-2, ix=1.85e-6, iy=8.56e-5, iz=2.517e-4)
    k = 3 * 2.1e11 * 2.517e-4 / 5.0 ** 3
    masses = []
    for x, f in ((0.0, 1.0), (10.0, ratio)):
        foot, head = m.add_node(x, 0.0, 0.0), m.add_node(x, 5.0, 0.0)
        m.add_bar(foot, head, heb, steel)
        m.support(foot, "dx dy rz")
        masses.append((head, [k / (2 * math.pi * f) ** 2, 0, 0, 0, 0, 0]))
    return m.modal_analysis(masses)


@pytest.mark.parametrize("ratio, z1, z2", [
    (1.015, 0.02, 0.10), (1.015, 0.10, 0.02), (1.2, 0.05, 0.30), (1.2, 0.30, 0.05), (1.05, 0.05, 0.05),
    (1.5, 0.01, 0.20), (1.5, 0.20, 0.01), (3.0, 0.05, 0.15), (1.001, 0.0, 0.05), (1.1, 0.02, 0.02),
    (6.5156, 0.02, 0.10), (6.5156, 0.10, 0.02),
])
def test_cqc_with_a_damping_ratio_per_mode_is_der_kiureghians_correlation(ratio, z1, z2):
    """Each mode's own damping ratio enters the correlation of two modes: the combined base shear of two
    uncoupled columns gives back the published correlation of their pair, whichever mode is the more damped."""
    r = two_columns(ratio)
    w1, w2 = r.omegas()
    assert w2 / w1 == pytest.approx(ratio, rel=1e-9)
    base, (v1, v2), _ = r.response_spectrum_modal_damping(0, v.Spectrum.table([(0.0, 3.0), (5.0, 3.0)]), [z1, z2],
                                                          "cqc")
    rho = (base * base - v1 * v1 - v2 * v2) / (2 * v1 * v2)
    assert rho == pytest.approx(der_kiureghian(w1, w2, z1, z2), rel=0, abs=1e-12)
    if ratio == 6.5156:   # modes far apart: the lightly damped lower mode correlates three times as much
        assert rho == pytest.approx(0.002320 if z1 < z2 else 0.000796, abs=1e-6)
    if z1 > 0 and z2 > 0 and ratio in (1.015, 1.2):
        assert der_kiureghian(w1, w2, z1, z2) == pytest.approx(white_noise_correlation(w1, w2, z1, z2), rel=1e-8)


def lyapunov_correlation(w, xi):
    """The correlation of the displacements of oscillators (w, xi) driven by one white noise, from their
    stationary covariance: the Lyapunov equation A P + P A' + b b' = 0 of the first-order system."""
    n = len(w)
    a = np.block([[np.zeros((n, n)), np.eye(n)], [-np.diag(np.square(w)), -np.diag(2 * np.asarray(xi) * w)]])
    b = np.concatenate([np.zeros(n), np.ones(n)])[:, None]
    p = sl.solve_continuous_lyapunov(a, -b @ b.T)[:n, :n]
    d = np.sqrt(np.diag(p))
    return p / np.outer(d, d)


@pytest.mark.parametrize("seed, direction", [(1, 0), (2, 1), (3, 0)])
def test_per_mode_cqc_of_a_frame_combines_with_the_white_noise_correlation(seed, direction):
    """Every mode of a two-storey steel frame with its own damping ratio (1 % to 30 %): the combined base shear
    and every combined displacement equal the double sums with the correlation of the stationary response of
    the modal oscillators under one white noise."""
    m = random_frame(seed)[0]
    r = m.modal_analysis()
    w = np.array(r.omegas())
    xis = np.random.default_rng(seed).uniform(0.01, 0.3, len(w))
    rho = lyapunov_correlation(w, xis)
    sa = 3.0
    base, modal, disp = r.response_spectrum_modal_damping(direction, v.Spectrum.table([(0.0, sa), (10.0, sa)]),
                                                          list(xis), "cqc")
    shears = np.array(modal)
    assert base == pytest.approx(math.sqrt(shears @ rho @ shears), rel=1e-12)
    peaks = np.array([r.mode_shape(i) for i in range(len(w))]) * (np.array(r.participation(direction)) * sa
                                                                  / w ** 2)[:, None]
    want = np.sqrt(np.maximum(np.einsum("ik,ij,jk->k", peaks, rho, peaks), 0.0))
    assert np.abs(np.array(disp) - want).max() <= 1e-12 * want.max()


def bridge_on_piers(per_member):
    """Three spans of 30/40/30 m of a concrete box on two 12 m piers clamped at their feet, abutments holding
    the deck ends in Y and Z: the abutments and the pier feet hold part of the bars' consistent mass."""
    m = v.Model()
    conc = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    box = m.add_section(sx=6.0, ix=3.0, iy=4.0, iz=40.0)
    pier = m.add_section(sx=4.0, ix=1.5, iy=1.2, iz=2.0)
    stations = [0.0, 30.0, 70.0, 100.0]
    deck = [m.add_node(x, 0.0, 0.0) for x in np.concatenate(
        [np.linspace(a, b, per_member + 1)[:-1] for a, b in zip(stations, stations[1:])] + [[100.0]])]
    for a, b in zip(deck, deck[1:]):
        m.add_bar(a, b, box, conc)
    whole = 2500.0 * 6.0 * 100.0
    for x in (30.0, 70.0):
        top = deck[stations.index(x) * per_member]
        col = [m.add_node(x, 0.0, -12.0 * (1 - k / per_member)) for k in range(per_member)] + [top]
        for a, b in zip(col, col[1:]):
            m.add_bar(a, b, pier, conc)
        m.support(col[0], "dx dy dz rx ry rz")
        whole += 2500.0 * 4.0 * 12.0
    m.support(deck[0], "dy dz rx")
    m.support(deck[-1], "dy dz rx")
    return m.modal_analysis(), whole


def test_modes_for_ninety_per_cent_of_the_whole_mass():
    """The count of modes for EN 1998-2's 90 % is taken against the whole mass, the supports' share included,
    which the bars' density gives here; the cumulative ratio counts the mass the modes move."""
    r, whole = bridge_on_piers(4)
    for d in (0, 1, 2):
        assert r.total_mass_with_supports(d) == pytest.approx(whole, rel=1e-12)
        share = np.cumsum(r.effective_mass(d)) / whole
        need = int(np.argmax(share >= 0.9)) + 1 if share[-1] >= 0.9 else r.n_modes()
        assert r.select_modes_each_direction(0.9, [d]) == need, d
        assert r.select_modes_by_ratio(0.9, [d]) <= need
    assert r.select_modes_each_direction(0.9, [1, 2]) == max(r.select_modes_each_direction(0.9, [d]) for d in (1, 2))
    # The supports hold a visible share across the deck: counted against the moved mass, fewer modes would pass.
    assert r.select_modes_by_ratio(0.9, [1]) < r.select_modes_each_direction(0.9, [1])


def test_double_sum_against_numpy():
    vals = np.array([2.0, -1.0, 0.7, 0.4])
    w = np.array([6.0, 6.3, 15.0, 0.0])
    xi = np.array([0.05, 0.02, 0.07, 0.05])
    td = 12.0
    rho = np.zeros((4, 4))
    for i in range(4):
        for j in range(4):
            if w[i] <= 0 or w[j] <= 0:
                rho[i, j] = float(w[i] == w[j])
                continue
            zi, zj = xi[i] + 2 / (td * w[i]), xi[j] + 2 / (td * w[j])
            wi, wj = w[i] * math.sqrt(1 - xi[i] ** 2), w[j] * math.sqrt(1 - xi[j] ** 2)
            eps = (wi - wj) / (zi * w[i] + zj * w[j])
            rho[i, j] = 1 / (1 + eps * eps)
    got = v.combine_double_sum(list(vals), list(w), list(xi), td)
    assert got == pytest.approx(math.sqrt(vals @ rho @ vals), rel=1e-12)
    # Without a duration only equal frequencies correlate.
    assert v.combine_double_sum([1.0, 1.0, 1.0], [5.0, 5.0, 6.0], [0.05] * 3, 0.0) == pytest.approx(math.sqrt(5.0))


DIRS = [0.3, -1.7, 2.2, 0.0, -2.2, 1e-3, 5.5, -5.5, 4.0]


@pytest.mark.parametrize("call, expected", [
    (lambda: v.srss([]), -0.0),
    (lambda: v.srss([3, 4]), 5.0),
    (lambda: v.combine_directional_srss([3.0, -4.0]), 5.0),
    (lambda: v.combine_ten_percent([], []), 0.0),
    (lambda: v.combine_ten_percent([1, 1], [10, 11]), 2.0),
    (lambda: v.combine_ten_percent([1, 1], [10, 11.5]), math.sqrt(2)),
    (lambda: v.combine_ten_percent([1, 1], [0, 0]), math.sqrt(2)),
    (lambda: v.combine_directional_30pct([1, -2, 3]), 3.9),
    (lambda: v.combine_directional_30pct([]), 0.0),
    (lambda: v.combine_directional_30pct([-5]), 5.0),
    (lambda: v.combine_directional_30pct(DIRS), max(sum((1.0 if i == j else 0.3) * abs(x) for j, x in enumerate(DIRS))
                                                    for i in range(len(DIRS)))),
    (lambda: v.cqc([2.0, 2.0], [7.0, 7.0], 0.05), 4.0),
    (lambda: v.cqc([], [], 0.05), 0.0),
])
def test_combination_closed_forms(call, expected):
    got = call()
    assert got == pytest.approx(expected, rel=1e-12)
    assert math.copysign(1.0, got) == math.copysign(1.0, expected)


@pytest.mark.parametrize("call, text", [
    (lambda: v.cqc([1, 2, 3], [1, 2], 0.05), "cqc: omegas (len 2) must have the same length as vals (len 3)"),
    (lambda: v.combine_double_sum([1, 2], [1, 2], [0.05], 5.0),
     "combine_double_sum: omegas and xis must match vals length"),
    (lambda: v.combine_ten_percent([1], [1, 2]), "combine_ten_percent: omegas must match vals length"),
])
def test_combination_length_checks(call, text):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == text


def test_ps92_sites_and_defaults():
    for s in ("s1", " S1", "S1\t"):
        assert v.Spectrum.ps92(AG, s).sa(0.3) == v.Spectrum.ps92(AG, "S1").sa(0.3)
    for bad in ("S", "S10", "S4"):
        with pytest.raises(ValueError, match="unknown PS-92 site"):
            v.Spectrum.ps92(AG, bad)
    assert v.Spectrum.ec8_design(AG, S, TB, TC, TD, 3.0).sa(1.9) == \
        v.Spectrum.ec8_design(AG, S, TB, TC, TD, 3.0, 0.2).sa(1.9)
