"""Isolation bearings: the bilinear hysteresis against an independent numpy
evaluation of the bilinear law, its equivalent-linear values against the
AASHTO forms (secant k1 below yield), the HDR strain-table lookup against
numpy.interp, and the exact message texts in check order."""
import math

import numpy as np
import pytest

import vantelorix as v

PREFIX = "seismic-isolation device: required parameter "


def bilinear_oracle(k1, k2, qd, path, q0=0.0):
    """The bilinear law from its definition: the hysteretic part moves
    elastically with stiffness k1 - k2 and is capped at +/-Qd; the device force
    is k2 d + q; the loop area is the trapezoid integral of F dd."""
    path = np.asarray(path, dtype=float)
    q = np.empty_like(path)
    q[0] = min(max(q0, -qd), qd)
    for i in range(1, len(path)):
        q[i] = min(max(q[i - 1] + (k1 - k2) * (path[i] - path[i - 1]), -qd), qd)
    f = k2 * path + q
    area = float(np.sum(np.diff(path) * 0.5 * (f[:-1] + f[1:])))
    return f, q, area


def test_history_matches_the_bilinear_law_on_random_paths():
    rng = np.random.default_rng(36)
    lrb = v.bilinear_lrb(1.2e7, 1.1e6, 9.0e4)
    for _ in range(20):
        path = np.cumsum(rng.normal(0.0, 0.01, size=200))
        q0 = float(rng.uniform(-1.5e5, 1.5e5))
        f, q, area = lrb.history(list(path), q0)
        fo, qo, ao = bilinear_oracle(1.2e7, 1.1e6, 9.0e4, path, q0)
        np.testing.assert_allclose(q, qo, rtol=1e-12, atol=1e-12 * 9.0e4)
        np.testing.assert_allclose(f, fo, rtol=1e-12, atol=1e-12 * 9.0e4)
        assert area == pytest.approx(ao, rel=1e-12, abs=1e-12 * 9.0e4 * 0.1)


def test_closed_cycle_dissipates_edc():
    k1, k2, qd = 10.0, 1.0, 9.0
    lrb = v.bilinear_lrb(k1, k2, qd)
    dy = lrb.dy()
    D = 3.0
    # From the yielded state at +D, the branches yield after 2 dy of travel.
    exact = [D, D - 2 * dy, -D, -D + 2 * dy, D]
    _, q, area = lrb.history(exact, qd)
    assert area == pytest.approx(4 * qd * (D - dy), abs=1e-12)
    assert area == pytest.approx(lrb.edc(D), abs=1e-12)
    assert q[-1] == qd
    # Without the yield points among the samples the area converges under refinement.
    errors = []
    for n in (10, 100, 1000):
        down = np.linspace(D, -D, n + 1)
        path = np.concatenate([down, down[::-1][1:]])
        errors.append(abs(lrb.history(list(path), qd)[2] - lrb.edc(D)))
    assert errors[2] < errors[1] < errors[0] and errors[2] < 1e-2 * lrb.edc(D)


def test_history_edge_paths():
    k1, k2, qd = 10.0, 1.0, 9.0
    lrb = v.bilinear_lrb(k1, k2, qd)
    D = 3.0
    f, q, area = lrb.history([0.0, D, -D, D])
    assert q == [0.0, qd, -qd, qd]
    assert f == [0.0, k2 * D + qd, -(k2 * D + qd), k2 * D + qd]
    assert area == D * 0.5 * (k2 * D + qd)
    # A closed elastic cycle from rest encloses nothing.
    assert lrb.history([0.0, 0.5, -0.5, 0.0])[2] == 0.0
    assert lrb.history([]) == ([], [], 0.0)
    assert lrb.history([0.25], 50.0) == ([k2 * 0.25 + qd], [qd], 0.0)
    assert lrb.history([0.25], -50.0)[1] == [-qd]
    assert lrb.history([0.0, 1.0], q0=None) == lrb.history([0.0, 1.0])


def test_equivalent_linear_values_against_the_aashto_forms():
    k1, k2, qd = 10.0, 1.0, 9.0
    lrb = v.bilinear_lrb(k1, k2, qd)
    dy = qd / (k1 - k2)
    assert lrb.dy() == dy and lrb.fy() == dy * k1 and lrb.params() == (k1, k2, qd)
    for d in np.linspace(3 * dy / 300, 3 * dy, 300):
        d = float(d)
        k = k1 if d <= dy else qd / d + k2
        edc = 0.0 if d <= dy else 4 * qd * (d - dy)
        assert lrb.k_eff(d) == pytest.approx(k, rel=1e-15)
        assert lrb.edc(d) == pytest.approx(edc, rel=1e-15, abs=0.0)
        assert lrb.xi_eff(d) == pytest.approx(edc / (2 * math.pi * k * d * d), rel=1e-14, abs=0.0)
        # The secant stiffness never exceeds the elastic one.
        assert lrb.k_eff(d) <= k1 * (1 + 1e-15)
    # Below yield: k1 (not Qd/D + k2 = 19 at D = 0.5), and continuous at dy.
    assert lrb.k_eff(0.5) == k1
    assert lrb.k_eff(dy * (1 + 1e-12)) == pytest.approx(k1, rel=1e-11)
    assert lrb.edc(dy) == 0.0 and lrb.xi_eff(dy) == 0.0


def test_from_yield():
    lrb = v.bilinear_lrb_from_yield(0, 100, 0.01)
    assert lrb.params() == (10000.0, 0.0, 100.0)
    with pytest.raises(ValueError) as e:
        v.bilinear_lrb_from_yield(10000.0, 100.0, 0.01)
    assert str(e.value) == PREFIX + "k1 (elastic stiffness) must be finite and > k2"
    assert v.bilinear_lrb(10.0, -0.0, 1.0).params()[1] == 0.0


NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: v.bilinear_lrb(NAN, -1.0, NAN), "k2 (post-yield stiffness) must be finite and >= 0"),
        (lambda: v.bilinear_lrb(NAN, INF, 1.0), "k2 (post-yield stiffness) must be finite and >= 0"),
        (lambda: v.bilinear_lrb(1.0, 1.0, 0.0), "k1 (elastic stiffness) must be finite and > k2"),
        (lambda: v.bilinear_lrb(10.0, 1.0, -1.0), "Qd (characteristic strength) must be finite and > 0"),
        (lambda: v.bilinear_lrb_from_yield(-1.0, -1.0, 0.0), "dy (yield displacement) must be finite and > 0"),
        (lambda: v.bilinear_lrb_from_yield(-1.0, NAN, 0.01), "Fy (yield force) must be finite and > 0"),
        # fy <= k2 dy gives Qd <= 0 but k1 <= k2 is checked first.
        (lambda: v.bilinear_lrb_from_yield(2.0, 0.01, 0.01), "k1 (elastic stiffness) must be finite and > k2"),
        (lambda: v.hdr_bearing(0.0, NAN, []), "A (bonded plan area) must be finite and > 0"),
        (lambda: v.hdr_bearing(1.0, INF, []), "Tr (total rubber thickness) must be finite and > 0"),
        (lambda: v.hdr_bearing(1.0, 0.2, []),
         "G(\u03b3)/\u03be(\u03b3) strain table is empty (supply manufacturer / EN 15129 points)"),
        (lambda: v.hdr_bearing(1.0, 0.2, [(-1.0, 0.0, 2.0)]), "strain table \u03b3 must be finite and >= 0"),
        (lambda: v.hdr_bearing(1.0, 0.2, [(0.5, 1e6, 0.1), (0.5, 0.0, 2.0)]),
         "strain table \u03b3 must be strictly ascending"),
        (lambda: v.hdr_bearing(1.0, 0.2, [(0.5, NAN, 2.0)]), "strain table G(\u03b3) must be finite and > 0"),
        (lambda: v.hdr_bearing(1.0, 0.2, [(0.5, 1e6, 1.0)]), "strain table \u03be(\u03b3) must be finite and in [0, 1)"),
        (lambda: v.bilinear_lrb(10.0, 1.0, 9.0).edc(0.0), "D (cyclic amplitude) for EDC must be finite and > 0"),
        (lambda: v.bilinear_lrb(10.0, 1.0, 9.0).edc(INF), "D (cyclic amplitude) for EDC must be finite and > 0"),
        (lambda: v.bilinear_lrb(10.0, 1.0, 9.0).k_eff(NAN), "D (cyclic amplitude) for k_eff must be finite and > 0"),
        (lambda: v.bilinear_lrb(10.0, 1.0, 9.0).xi_eff(-1.0), "D (cyclic amplitude) for xi_eff must be finite and > 0"),
        (lambda: v.hdr_bearing(1.0, 0.2, [(0.5, 1e6, 0.1)]).k_eff(0.0),
         "D (design displacement) for HDR k_eff must be finite and > 0"),
        (lambda: v.hdr_bearing(1.0, 0.2, [(0.5, 1e6, 0.1)]).edc(-1.0),
         "D (design displacement) for HDR k_eff must be finite and > 0"),
        (lambda: v.hdr_bearing(1.0, 0.2, [(0.5, 1e6, 0.1)]).xi_eff(NAN),
         "D (design displacement) for HDR xi_eff must be finite and > 0"),
    ],
)
def test_parameter_texts(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == PREFIX + text


TABLE = [(0.5, 1.2e6, 0.20), (1.0, 0.9e6, 0.16), (1.5, 0.8e6, 0.13), (2.0, 0.75e6, 0.12)]


def test_hdr_lookup_against_numpy_interp():
    area, tr = 0.6, 0.2
    hdr = v.hdr_bearing(area, tr, TABLE)
    gam = np.array([r[0] for r in TABLE])
    g = np.array([r[1] for r in TABLE])
    xi = np.array([r[2] for r in TABLE])
    for x in np.concatenate([np.linspace(0.5, 2.0, 301), gam]):
        x = float(x)
        for got, col in ((hdr.g_at(x), g), (hdr.xi_at(x), xi)):
            want = float(np.interp(x, gam, col))
            assert abs(got - want) <= np.spacing(want)
    # At table points the value is the row's own.
    for gm, gv, xv in TABLE:
        assert hdr.g_at(gm) == gv and hdr.xi_at(gm) == xv
        assert hdr.k_eff(gm * tr) == pytest.approx(gv * area / tr, rel=1e-15)
    for d in (0.11, 0.2, 0.27, 0.4):
        assert hdr.edc(d) == pytest.approx(2 * math.pi * hdr.xi_eff(d) * hdr.k_eff(d) * d * d, rel=1e-15)
    assert hdr.shear_strain(-0.1) == -0.1 / tr
    assert math.isnan(hdr.shear_strain(NAN))


@pytest.mark.parametrize("gamma", [0.49, 2.01, NAN])
def test_hdr_strain_outside_table(gamma):
    hdr = v.hdr_bearing(1.0, 0.1, [(0.5, 1e6, 0.1), (2.0, 0.8e6, 0.08)])
    g = "NaN" if math.isnan(gamma) else repr(gamma)
    text = (f"HDR strain \u03b3={g} is outside the supplied G(\u03b3)/\u03be(\u03b3) table range [0.5, 2]: "
            "supply a table covering the design strain (no silent extrapolation of a fitted rubber law)")
    for call in (hdr.g_at, hdr.xi_at):
        with pytest.raises(ValueError) as e:
            call(gamma)
        assert str(e.value) == text
    if not math.isnan(gamma):
        with pytest.raises(ValueError) as e:
            hdr.k_eff(gamma * 0.1)
        assert "table range [0.5, 2]" in str(e.value)


@pytest.mark.parametrize("device", ["LRB", "", "hdr bearing \u00e9"])
def test_coupling_reject_names_the_device(device):
    with pytest.raises(ValueError) as e:
        v.isolation_full_nl_coupling_reject(device)
    text = str(e.value)
    assert text.startswith(f"full nonlinear coupling of the {device} device tangent into the Newmark/Newton")
    assert text.endswith("standalone exact bilinear hysteresis evaluator (BilinearLrb::history); use those.")
    assert "(k_eff, \u03be_eff)" in text


def test_conversions():
    with pytest.raises(TypeError) as e:
        v.hdr_bearing(1.0, 0.2, [[0.5, 1e6, 0.1]])
    assert "while processing 'table'" in e.value.__notes__
    lrb = v.bilinear_lrb(10, 1, 9)
    with pytest.raises(TypeError) as e:
        lrb.history("0.1")
    assert "while processing 'disp'" in e.value.__notes__
    with pytest.raises(TypeError) as e:
        v.isolation_full_nl_coupling_reject(3)
    assert "while processing 'device'" in e.value.__notes__
    for cls in (v.BilinearLrb, v.Hdr):
        with pytest.raises(TypeError):
            cls()
