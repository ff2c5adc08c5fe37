"""Spectral wind: the spectra carry the variance they are given (scipy quad
over (0, inf)), coherence limits, the cross-spectral and force matrices
against numpy, the frequency grid, the name parsers and the refusal texts."""
import math

import numpy as np
import pytest
from scipy import integrate

import vantelorix as v


def quad_inf(g):
    a, _ = integrate.quad(g, 0.0, 1e-3, epsabs=0, epsrel=1e-13, limit=400)
    b, _ = integrate.quad(g, 1e-3, 1.0, epsabs=0, epsrel=1e-13, limit=400)
    c, _ = integrate.quad(g, 1.0, math.inf, epsabs=0, epsrel=1e-13, limit=400)
    return a + b + c


@pytest.mark.parametrize("kind, comp, rel", [
    ("von_karman", "u", 2e-4), ("kaimal", "u", 1e-9), ("kaimal", "w", 1e-9), ("von_karman", "w", 1e-9)])
def test_spectrum_integrates_to_the_variance(kind, comp, rel):
    sigma, u, lx = 2.5, 30.0, 120.0
    total = quad_inf(lambda n: v.auto_spectrum(kind, comp, n, u, sigma, lx))
    assert total == pytest.approx(sigma * sigma, rel=rel)


def test_spectrum_edges():
    assert v.auto_spectrum("kaimal", "v", 1.0, -1.0, 1.0, 1.0) == 0.0
    assert v.auto_spectrum("Von-Karman", "U", 0.3, 30.0, 0.0, 100.0) == 0.0
    f = 100.0 * 0.3 / 30.0
    assert v.auto_spectrum("von karman", "u", 0.3, 30.0, 2.0, 100.0) == pytest.approx(
        4.0 * 4.0 * f / (1 + 70.8 * f * f) ** (5 / 6) / 0.3, rel=1e-14)


def test_coherence():
    assert v.davenport_coherence(1.0, 0.0, 0.0, 20.0, 30.0, 10.0, 8.0) == 1.0
    assert v.davenport_coherence(0.0, 5.0, 3.0, 20.0, 30.0, 10.0, 8.0) == 1.0
    assert v.davenport_coherence(0.5, 5.0, 3.0, 20.0, 30.0, -0.0, 8.0) == pytest.approx(
        math.exp(-2 * 0.5 * 24.0 / 50.0), rel=1e-15)
    assert v.davenport_coherence(0.5, 3.0, 4.0, 20.0, 30.0, 1.0, 1.0) == pytest.approx(math.exp(-0.1), rel=1e-15)


PTS = [((0.0, 0.0, 20.0), 30.0, 3.0, 1.5, 150.0, 15.0),
       ((9.0, 0.0, 20.0), 30.0, 3.0, 1.5, 150.0, 15.0),
       ((0.0, 25.0, 24.0), 32.0, 2.5, 1.2, 150.0, 15.0)]


def test_cross_spectral_velocity():
    pts = [v.WindPoint(*p) for p in PTS]
    n = 0.4
    s = np.array(v.cross_spectral_velocity(pts, "kaimal", 10.0, 8.0, n))
    assert s.shape == (9, 9)
    np.testing.assert_array_equal(s, s.T)
    assert not s[1::3, :].any() and not s[:, 1::3].any()
    for j, p in enumerate(PTS):
        assert s[3 * j, 3 * j] == v.auto_spectrum("kaimal", "u", n, p[1], p[2], p[4])
        assert s[3 * j + 2, 3 * j + 2] == v.auto_spectrum("kaimal", "w", n, p[1], p[3], p[5])
    assert s[0, 3] == s[0, 0]  # same Y and Z: fully coherent whatever X
    assert s[0, 2] == 0.0      # u against w
    one = np.array(v.cross_spectral_velocity(pts[:1], "kaimal", 10.0, 8.0, n))
    np.testing.assert_array_equal(one, np.diag(np.diag(one)))


def test_force_map_and_force_psd_against_numpy():
    pts = [v.WindPoint(*p) for p in PTS]
    coeffs = [(1.2, 0.3, 0.05, -0.4, 4.5, 1.1), (0.9, -0.2, 0.02, 0.1, 5.0, 0.9), (1.5, 0.0, 0.0, 0.0, 3.0, 1.3)]
    st = [v.BuffetingStation(p, c, 12.0) for p, c in zip(pts, coeffs)]
    n = 0.2
    b = np.array(v.buffeting_force_map(st, n))
    for j, (p, c) in enumerate(zip(PTS, coeffs)):
        u = p[1]
        q = 1.225 * 0.5 * u * u * 12.0
        cd, cl, cm, sd, sl, sm = c
        blk = np.array([[2 * q * cd / u, 0, q * (sd - cl) / u],
                        [2 * q * cl / u, 0, q * (sl + cd) / u],
                        [2 * q * 12.0 * cm / u, 0, q * 12.0 * sm / u]])
        np.testing.assert_allclose(b[3 * j:3 * j + 3, 3 * j:3 * j + 3], blk, rtol=1e-15)
    assert np.count_nonzero(b) == np.count_nonzero([b[3 * j:3 * j + 3, 3 * j:3 * j + 3] for j in range(3)])
    s = np.array(v.cross_spectral_velocity(pts, "von_karman", 10.0, 8.0, n))
    ff = np.array(v.force_cross_psd(b.tolist(), s.tolist()))
    ref = b @ s @ b.T
    np.testing.assert_allclose(ff, ref, rtol=0, atol=1e-12 * np.abs(ref).max())
    direct = np.array(v.buffeting_force_psd(st, "von_karman", 10.0, 8.0, n))
    np.testing.assert_array_equal(direct, ff)
    assert v.buffeting_force_map([], 1.0) == []
    assert v.force_cross_psd([], []) == []


def test_frequency_grid():
    assert v.FrequencyGrid(0.01, 1.0, 1).frequencies() == [0.01] == v.FrequencyGrid(0.01, 1.0, 0).frequencies()
    np.testing.assert_allclose(v.FrequencyGrid(0.1, 10.0, 3).frequencies(), [0.1, 1.0, 10.0], rtol=1e-15)
    v.FrequencyGrid(-1.0, 1.0, 5)  # checked only where an analysis uses it


def test_turbulence_field_wind_point():
    i_u, i_w = v.turbulence_en1991(1.0, 1.0, 0.3, 5.0), v.turbulence_constant(0.1)
    tf = v.TurbulenceField(i_u, i_w, [(150.0, 1, 2), [3, 4, 5], (15.0, 6, 7)], "kaimal", 10.0, 8.0,
                           v.FrequencyGrid(0.01, 2.0, 50))
    assert tf.length_scales_x() == (150.0, 15.0)
    prof = v.wind_profile_en1991(26.0, 0.3, 5.0)
    p = tf.wind_point(prof, (0.0, 0.0, 30.0))
    u = prof.mean_velocity(30.0)
    # The point carries U, U I_u and U I_w: its diagonal auto-spectra show them.
    s = v.cross_spectral_velocity([p], "kaimal", 0.0, 0.0, 0.5)
    assert s[0][0] == v.auto_spectrum("kaimal", "u", 0.5, u, u * i_u.intensity(30.0), 150.0)
    assert s[2][2] == v.auto_spectrum("kaimal", "w", 0.5, u, u * 0.1, 15.0)
    with pytest.raises(ValueError) as e:
        tf.wind_point(v.wind_profile_log(2.0, 0.05), (0.0, 0.0, 0.01))
    assert str(e.value) == ("wind: spectral wind point inconsistent - mean-velocity profile cannot be evaluated "
                            "(or is <= 0) at z = 0.01")


WP = "wind: spectral wind point inconsistent - "
GOOD = v.WindPoint((0.0, 0.0, 10.0), 30.0, 1.0, 1.0, 100.0, 10.0)


@pytest.mark.parametrize("call, exc, text", [
    (lambda: v.auto_spectrum("kaimal", "u", 0.0, 30.0, 1.0, 1.0), ValueError,
     WP + "frequency n must be finite and > 0 (got 0)"),
    (lambda: v.auto_spectrum("kaimal", "u", 1.0, -1.0, 1.0, 1.0), ValueError,
     WP + "mean velocity u must be finite and > 0 (got -1)"),
    (lambda: v.auto_spectrum("kaimal", "w", 1.0, 30.0, -1.0, 1.0), ValueError,
     WP + "turbulence std-dev sigma must be finite and >= 0 (got -1)"),
    (lambda: v.auto_spectrum("kaimal", "w", 1.0, 30.0, 1.0, 0.0), ValueError,
     "wind: turbulence integral length scale invalid - along-wind integral length scale must be finite and > 0 "
     "(got 0)"),
    (lambda: v.auto_spectrum("karman", "x", 1.0, 30.0, 1.0, 1.0), ValueError,
     "unknown spectrum 'karman' (use 'kaimal' or 'von_karman')"),
    (lambda: v.auto_spectrum("kaimal", " u", 1.0, 30.0, 1.0, 1.0), ValueError,
     "unknown velocity component ' u' (use 'u', 'v' or 'w')"),
    (lambda: v.davenport_coherence(1.0, 0, 0, 1, 1, math.inf, 1), ValueError,
     "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got inf)"),
    (lambda: v.davenport_coherence(-1.0, 0, 0, 1, 1, 1, 1), ValueError,
     WP + "frequency n must be finite and >= 0 (got -1)"),
    (lambda: v.davenport_coherence(1.0, 0, 0, 1, 0, 1, 1), ValueError,
     WP + "mean velocities must be finite and > 0 (got U_j=1, U_k=0)"),
    (lambda: v.cross_spectral_velocity([v.WindPoint((0, 0, 1), 1, -2, 0, 1, 1)], "kaimal", 1, 1, 1), ValueError,
     WP + "sigma_u must be finite and >= 0 (got -2)"),
    (lambda: v.cross_spectral_velocity([v.WindPoint((0, 0, 1), 1, 0, 0, 1, 0)], "kaimal", 1, 1, 1), ValueError,
     "wind: turbulence integral length scale invalid - l_w_x must be finite and > 0 (got 0)"),
    (lambda: v.buffeting_force_map([v.BuffetingStation(GOOD, (1, 0, 0, 0, 0, 0), 0.0)], 1.0), ValueError,
     "wind: aerodynamic section invalid - b_ref must be finite and > 0 (got 0)"),
    (lambda: v.buffeting_force_map([v.BuffetingStation(GOOD, (1, 0, 0, 0, 0, 0), 1.0, rho=-1.0)], 1.0),
     ValueError, "wind: air density rho must be finite and > 0 (got -1); q = 1/2 rho v^2 is otherwise meaningless"),
    (lambda: v.buffeting_force_map([v.BuffetingStation(GOOD, (1, 0, math.nan, 0, 0, 0), 1.0)], 1.0), ValueError,
     "wind: aerodynamic section invalid - aerodynamic coefficients must be finite"),
    (lambda: v.force_cross_psd([[1, 2]], [[1]]), ValueError,
     "wind: spectral matrix dimensions mismatched - B_a must be square (got 1x2)"),
    (lambda: v.force_cross_psd([[1]], [[1, 2]]), ValueError,
     "wind: spectral matrix dimensions mismatched - S_vv must be square (got 1x2)"),
    (lambda: v.force_cross_psd(np.eye(6).tolist(), np.eye(3).tolist()), ValueError,
     "wind: spectral matrix dimensions mismatched - B_a (6x6) and S_vv (3x3) must match"),
    (lambda: v.force_cross_psd([[1, 2], [3]], "x"), TypeError, None),
    (lambda: v.force_cross_psd([[1, 2], [3]], [[1]]), ValueError, "matrix rows must all have the same length"),
    (lambda: v.WindPoint([0, 0, 1], 1, 1, 1, 1, 1), TypeError, None),
    (lambda: v.BuffetingStation(GOOD, (1, 0, 0), 1.0), ValueError,
     "expected tuple of length 6, but got tuple of length 3"),
    (lambda: v.TurbulenceField(v.turbulence_constant(0.1), v.turbulence_constant(0.1), [(1, 2, 3)], "kaimal", 1, 1,
                               v.FrequencyGrid(1, 2, 3)), ValueError, "expected a sequence of length 3 (got 1)"),
])
def test_refusal_texts(call, exc, text):
    with pytest.raises(exc) as e:
        call()
    if text is not None:
        assert str(e.value) == text
