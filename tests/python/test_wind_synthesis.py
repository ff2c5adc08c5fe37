"""Wind synthesis: the histories against a numpy re-implementation of the
spectral representation method (Python-integer phases, numpy factors), their
variance and line spectra against the target spectra on an exact Fourier
grid, reproducibility across runs and worker counts, the degenerate cases,
the periodogram against numpy.fft, and the refusal texts."""
import hashlib
import math

import numpy as np
import pytest

import vantelorix as v
from worker_runs import stdout_by_worker_count

M64 = (1 << 64) - 1
TWO_PI = 6.283185307179586
W_NORM = 1.6727616950773991


def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
    return z ^ (z >> 31)


def theta(seed, j, k, comp):
    base = (seed + 0xA36A9465A325DA06 + j * 0x9E3779B97F4A7C15 + k * 0xC2B2AE3D27D4EB4F) & M64
    if comp == "u":
        base = (base + 0x2E4AB5CD2E6D12FD) & M64
    return float(mix(base) >> 11) * 2.0**-53 * TWO_PI


def spectrum(kind, comp, n, u, sigma, lx):
    f = lx * n / u
    if comp == "w":
        r = 3.36 * f / (1.0 + 10.0 * f ** (5.0 / 3.0)) / W_NORM
    elif kind == "kaimal":
        r = 200.0 / 6.0 * f / (1.0 + 50.0 * f) ** (5.0 / 3.0)
    else:
        r = 4.0 * f / (1.0 + 70.8 * f * f) ** (5.0 / 6.0)
    return sigma * sigma * r / n


POINTS = [((0.0, 0.0, 20.0), 30.0, 3.0, 1.5, 150.0, 15.0),
          ((5.0, 12.0, 22.0), 31.0, 2.8, 1.4, 150.0, 15.0),
          ((0.0, 30.0, 18.0), 29.0, 3.1, 1.6, 150.0, 15.0)]


def field(points=POINTS, kind="von_karman", c_y=10.0, c_z=8.0, n_up=2.0, n_freq=32):
    return v.StochasticWindField([v.WindPoint(*p) for p in points], kind, c_y, c_z, n_up, n_freq)


def numpy_histories(points, kind, c_y, c_z, n_up, n_freq, seed, dt, n_steps):
    n = len(points)
    dn = n_up / n_freq
    f = np.arange(1, n_freq + 1) * dn
    t = np.arange(n_steps) * dt
    arg = np.outer(t, TWO_PI * f)
    out = {}
    for comp, si, li in (("u", 2, 4), ("w", 3, 5)):
        a = np.zeros((n_freq, n))
        b = np.zeros((n_freq, n))
        for k, fk in enumerate(f):
            s = np.array([spectrum(kind, comp, fk, p[1], p[si], p[li]) for p in points])
            y = np.array([p[0][1] for p in points])
            z = np.array([p[0][2] for p in points])
            um = np.array([p[1] for p in points])
            dist = np.hypot(c_y * (y[:, None] - y[None, :]), c_z * (z[:, None] - z[None, :]))
            coh = np.exp(-2.0 * fk * dist / (um[:, None] + um[None, :]))
            lo = np.linalg.cholesky(np.sqrt(np.outer(s, s)) * coh)
            th = np.array([theta(seed, j, k, comp) for j in range(n)])
            a[k] = math.sqrt(2 * dn) * lo @ np.cos(th)
            b[k] = math.sqrt(2 * dn) * lo @ np.sin(th)
        out[comp] = (np.cos(arg) @ a - np.sin(arg) @ b).T
    return out


@pytest.mark.parametrize("kind", ["von_karman", "kaimal"])
def test_histories_match_a_numpy_reimplementation(kind):
    fld = field(kind=kind)
    h = v.synthesize_wind(fld, 12345, 0.1, 400)
    ref = numpy_histories(POINTS, kind, 10.0, 8.0, 2.0, 32, 12345, 0.1, 400)
    for comp, got in (("u", h.u), ("w", h.w)):
        got = np.array(got)
        assert got.shape == (3, 400)
        np.testing.assert_allclose(got, ref[comp], rtol=0, atol=1e-10 * np.abs(ref[comp]).max())
    assert h.n_stations() == 3 and h.n_steps == 400 and h.dt == 0.1
    assert h.time(0) == 0.0 and h.time(1000) == 1000 * 0.1


def test_reproducible_across_runs_and_worker_counts_and_seeded():
    fld = field()
    a, b = v.synthesize_wind(fld, 5, 0.1, 300), v.synthesize_wind(fld, 5, 0.1, 300)
    assert a.u == b.u and a.w == b.w
    c = v.synthesize_wind(field(), 6, 0.1, 300)
    assert c.u != a.u and c.w != a.w
    script = (
        "import hashlib, struct, vantelorix as v\n"
        "from test_wind_synthesis import field\n"
        "h = v.synthesize_wind(field(n_freq=64), 0, 0.05, 2001)\n"
        "data = [x for row in h.u + h.w for x in row]\n"
        "print(hashlib.sha256(struct.pack(f'{len(data)}d', *data)).hexdigest())\n")
    one, eight = stdout_by_worker_count(script, [1, 8])
    assert one == eight and len(one.strip()) == 64


@pytest.mark.parametrize("periods", [1, 2, 4])
def test_variance_and_line_spectra_on_an_exact_fourier_grid(periods):
    # n_steps dt = periods/dn puts every synthesis frequency on a Fourier line;
    # station 0 (its own phases only) then has the mean square sum S(f_k) dn and
    # shows its target at every line, whatever the number of periods.
    n_up, n_freq, dt = 2.0, 40, 0.125   # Nyquist 4 Hz
    dn = n_up / n_freq
    n_steps = int(round(periods / (dn * dt)))
    fld = field(n_up=n_up, n_freq=n_freq)
    h = v.synthesize_wind(fld, 99, dt, n_steps)
    f = np.arange(1, n_freq + 1) * dn
    p = POINTS[0]
    for hist, comp, si, li in ((h.u, "u", 2, 4), (h.w, "w", 3, 5)):
        target = sum(spectrum("von_karman", comp, fk, p[1], p[si], p[li]) for fk in f) * dn
        assert np.mean(np.square(hist[0])) == pytest.approx(target, rel=1e-10)
    chk = v.check_synthesized_psd(h, fld)
    assert chk.max_rel_error_u(0, 0.0) < 1e-10
    assert chk.max_rel_error_w(0, 0.0) < 1e-10
    assert chk.variance_ratio_u(0) == pytest.approx(1.0, rel=1e-10)
    assert chk.variance_ratio_w(0) == pytest.approx(1.0, rel=1e-10)
    # Station 1 mixes two phase sets at each line; its lines still add up to its mean square.
    p = POINTS[1]
    t1 = sum(spectrum("von_karman", "w", fk, p[1], p[3], p[5]) for fk in f) * dn
    assert chk.variance_ratio_w(1) * t1 == pytest.approx(np.mean(np.square(h.w[1])), rel=1e-10)
    assert chk.max_rel_error_u(0, 1e9) == 0.0
    with pytest.raises(IndexError):
        chk.variance_ratio_u(3)


@pytest.mark.parametrize("seed", [0, 1, 2])
def test_a_record_just_short_of_one_period_reads_its_variance(seed):
    # 0.977 periods: the lines no longer fall on Fourier lines and leak into
    # each other, but the variance still reads about right and so do the
    # energetic lines.
    n_up, n_freq, dt = 2.0, 40, 0.125
    dn = n_up / n_freq
    fld = field(points=POINTS[:1], n_up=n_up, n_freq=n_freq)
    h = v.synthesize_wind(fld, seed, dt, int(round(0.977 / (dn * dt))))
    chk = v.check_synthesized_psd(h, fld)
    assert chk.variance_ratio_u(0) == pytest.approx(1.0, abs=0.03)
    assert chk.variance_ratio_w(0) == pytest.approx(1.0, abs=0.03)
    p = POINTS[0]
    assert chk.max_rel_error_u(0, 0.3 * spectrum("von_karman", "u", dn, p[1], p[2], p[4])) < 0.1


def test_degenerate_points():
    same = [POINTS[0], POINTS[0], ((0.0, 6.0, 20.0), 30.0, 0.0, 1.5, 150.0, 15.0)]
    h = v.synthesize_wind(field(points=same), 3, 0.1, 200)
    np.testing.assert_allclose(h.u[1], h.u[0], rtol=0, atol=1e-12 * np.abs(h.u[0]).max())
    assert h.u[2] == [0.0] * 200 and any(h.w[2])
    single = v.synthesize_wind(field(points=POINTS[:1], n_freq=1), 3, 0.1, 5)
    a = math.sqrt(2 * 2.0) * math.sqrt(spectrum("von_karman", "u", 2.0, 30.0, 3.0, 150.0))
    expect = [a * math.cos(TWO_PI * 2.0 * s * 0.1 + theta(3, 0, 0, "u")) for s in range(5)]
    np.testing.assert_allclose(single.u[0], expect, rtol=0, atol=1e-12 * a)


def test_field_frequencies():
    fld = field(n_up=2.0, n_freq=4)
    assert fld.frequencies() == [0.5, 1.0, 1.5, 2.0] and fld.dn() == 0.5
    empty = field(n_freq=0)
    assert empty.frequencies() == [] and empty.dn() == math.inf
    assert math.isnan(field(n_up=0.0, n_freq=0).dn())


@pytest.mark.parametrize("n", [1, 2, 3, 8, 9, 64, 101, 4096, 10007, 65537])
def test_periodogram_against_rfft_and_parseval(n):
    x = np.random.default_rng(n).normal(size=n)
    dt = 0.05
    got = v.periodogram(list(x), dt)
    spec = np.abs(np.fft.rfft(x)) ** 2 * (2 * dt) / n
    spec[0] /= 2
    if n % 2 == 0:
        spec[-1] /= 2
    freqs = [p[0] for p in got]
    vals = np.array([p[1] for p in got])
    assert freqs == [k / (dt * n) for k in range(n // 2 + 1)]
    np.testing.assert_allclose(vals, spec, rtol=0, atol=1e-12 * spec.max())
    assert vals.sum() / (n * dt) == pytest.approx(np.mean(x * x), rel=1e-12)


def test_periodogram_edges():
    assert v.periodogram([1.0], 0.5) == [(0.0, 0.5)] and v.periodogram([], 0.5) == []
    const = v.periodogram([2.0] * 6, 0.5)
    assert [f for f, _ in const] == [0.0, 1 / 3, 2 / 3, 1.0] and const[0][1] == pytest.approx(6 * 4.0 * 0.5)
    assert max(s for _, s in const[1:]) < 1e-28


GRID = "wind: temporal-synthesis grid invalid - "
POINT = "wind: spectral wind point inconsistent - "


@pytest.mark.parametrize("call, text", [
    (lambda: v.synthesize_wind(field(points=[]), 0, 0.1, 10), GRID + "at least one wind station (point) is required"),
    (lambda: v.synthesize_wind(field(n_up=0.0), 0, 0.1, 10), GRID + "cutoff n_up must be finite and > 0 (got 0)"),
    (lambda: v.synthesize_wind(field(n_freq=0), 0, 0.1, 10),
     GRID + "n_freq (number of frequency intervals) must be >= 1"),
    (lambda: v.synthesize_wind(field(), 0, float("nan"), 10), GRID + "time step dt must be finite and > 0 (got NaN)"),
    (lambda: v.synthesize_wind(field(), 0, 0.1, 0), GRID + "n_steps must be >= 1"),
    (lambda: v.synthesize_wind(field(c_z=-1.0), 0, 0.1, 10),
     "wind: Davenport coherence coefficient invalid - C_z must be finite and >= 0 (got -1)"),
    (lambda: v.synthesize_wind(field(points=[((10.0, float("nan"), 3.5), 30.0, 1.0, 1.0, 1.0, 1.0)]), 0, 0.1, 10),
     POINT + "position must be finite (got [10.0, NaN, 3.5])"),
    (lambda: v.check_synthesized_psd(v.synthesize_wind(field(), 0, 0.1, 10), field(points=POINTS[:2])),
     GRID + "history station count (u 3, w 3) does not match the field (2)"),
    (lambda: field(kind="von kármán"), "unknown spectrum 'vonkármán' (use 'kaimal' or 'von_karman')"),
])
def test_refusal_texts(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_conversion_notes():
    with pytest.raises(TypeError) as e:
        v.StochasticWindField("abc", "kaimal", 1.0, 1.0, 1.0, 4)
    assert "while processing 'points'" in e.value.__notes__
    with pytest.raises(OverflowError) as e:
        v.synthesize_wind(field(), -1, 0.1, 10)
    assert "while processing 'seed'" in e.value.__notes__
    with pytest.raises(TypeError) as e:
        v.check_synthesized_psd(field(), field())
    assert "while processing 'hist'" in e.value.__notes__
    with pytest.raises(TypeError):
        v.WindHistories()
