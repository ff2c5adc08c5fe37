"""Mass and damping functions: the consistent bar block against the classic
μl/420 and μl/6 matrices and, for variable laws, against scipy quadrature of
the shape products; the nodal blocks; the lumped line mass, Rayleigh and
strain-energy closed forms with their degenerate cases; the law parser."""

import numpy as np
import pytest
import scipy.integrate

import vantelorix as v


def law(kind, p):
    if kind == "uni":
        return lambda x: p[0]
    if kind == "lin":
        return lambda x: p[0] * (1 - x) + p[1] * x
    a, b, c = p
    return lambda x: a + (4 * b - c - 3 * a) * x + 2 * (a + c - 2 * b) * x * x


def block_by_quadrature(mu, iota, riy, riz, L):
    """The 12x12 local block from its definition, integrated by scipy."""
    out = np.zeros((12, 12))
    lin = [lambda x: 1 - x, lambda x: x]

    def integrate(f):
        return scipy.integrate.quad(f, 0.0, 1.0, epsabs=0, epsrel=1e-13)[0] * L

    for a, rho in ((0, mu), (3, iota), (4, riy), (5, riz)):
        for i, ni in enumerate(lin):
            for j, nj in enumerate(lin):
                out[a + 6 * i, a + 6 * j] += integrate(lambda x: rho(x) * ni(x) * nj(x))
    for dofs, sign in (((1, 5, 7, 11), 1.0), ((2, 4, 8, 10), -1.0)):
        s = sign * L
        h = [lambda x: 1 - 3 * x * x + 2 * x ** 3, lambda x: s * (x - 2 * x * x + x ** 3),
             lambda x: 3 * x * x - 2 * x ** 3, lambda x: s * (x ** 3 - x * x)]
        for p in range(4):
            for q in range(4):
                out[dofs[p], dofs[q]] += integrate(lambda x: mu(x) * h[p](x) * h[q](x))
    return out


def test_uniform_block_is_the_classic_one():
    mu, L = 120.0, 3.5
    b = np.array(v.consistent_line_mass_block("uni", [mu], L))
    c = mu * L / 420 * np.array([[156, 22 * L, 54, -13 * L], [22 * L, 4 * L * L, 13 * L, -3 * L * L],
                                 [54, 13 * L, 156, -22 * L], [-13 * L, -3 * L * L, -22 * L, 4 * L * L]])
    xy = [1, 5, 7, 11]
    xz = [2, 4, 8, 10]
    flip = np.diag([1.0, -1.0, 1.0, -1.0])
    assert np.allclose(b[np.ix_(xy, xy)], c, rtol=1e-13)
    assert np.allclose(b[np.ix_(xz, xz)], flip @ c @ flip, rtol=1e-13)
    assert np.allclose(b[np.ix_([0, 6], [0, 6])], mu * L / 6 * np.array([[2, 1], [1, 2]]), rtol=1e-13)
    assert np.all(b[np.ix_([3, 9], [3, 9])] == 0.0)
    assert np.allclose(b, b.T, rtol=1e-15, atol=1e-13)
    # Equal-valued linear and parabolic laws are the uniform one.
    assert np.allclose(v.consistent_line_mass_block("lin", [mu, mu], L), b, rtol=1e-14)
    assert np.allclose(v.consistent_line_mass_block("PARABOL", [mu, mu, mu], L), b, rtol=1e-14)


@pytest.mark.parametrize("laws", [
    (("lin", [100.0, 40.0]), ("uni", [3.0]), ("lin", [1.0, 2.0]), ("parabol", [0.5, 2.0, 1.0])),
    (("parabol", [80.0, 150.0, 60.0]), ("lin", [2.0, 0.0]), ("uni", [0.0]), ("lin", [0.3, 0.9])),
])
def test_variable_laws_against_quadrature(laws):
    L = 4.2
    args = {"mu_kind": laws[0][0], "mu_params": laws[0][1], "l": L,
            "iota_kind": laws[1][0], "iota_params": laws[1][1],
            "riy_kind": laws[2][0], "riy_params": laws[2][1],
            "riz_kind": laws[3][0], "riz_params": laws[3][1]}
    got = np.array(v.consistent_line_mass_block(**args))
    ref = block_by_quadrature(*(law(k, p) for k, p in laws), L)
    assert np.allclose(got, ref, rtol=1e-12, atol=1e-12 * np.abs(ref).max())


def test_nodal_blocks():
    m, d, j = 500.0, (0.3, -0.2, 0.7), (4.0, 5.0, 6.0)
    b = np.array(v.eccentric_point_mass(m, d, j))
    dx = np.array([[0, -d[2], d[1]], [d[2], 0, -d[0]], [-d[1], d[0], 0]])
    ref = np.block([[m * np.eye(3), -m * dx], [m * dx, np.diag(j) - m * dx @ dx]])
    assert np.allclose(b, ref, rtol=1e-14, atol=1e-12)
    assert v.eccentric_point_mass(7.0, (0, 0, 0)) == np.diag([7.0, 7.0, 7.0, 0, 0, 0]).tolist()
    full = np.array(v.nodal_mass_from_lower([float(k + 1) for k in range(21)]))
    assert np.array_equal(full, full.T)
    assert full[5].tolist() == [16.0, 17.0, 18.0, 19.0, 20.0, 21.0]
    assert full[2, :3].tolist() == [4.0, 5.0, 6.0]
    plane = np.array(v.nodal_mass_from_lower([1, 2, 3, 4, 5, 6]))
    assert plane[:3, :3].tolist() == [[1, 2, 4], [2, 3, 5], [4, 5, 6]]
    assert np.all(plane[3:, :] == 0) and np.all(plane[:, 3:] == 0)


@pytest.mark.parametrize("call, expected", [
    (lambda: v.line_mass_lumped("uni", [10.0], 3.0), (15.0, 15.0)),
    (lambda: v.line_mass_lumped("lin", [0.0, 6.0], 3.0), (3.0, 6.0)),
    (lambda: v.line_mass_lumped("Lin", [6.0, 0.0], 3.0), (6.0, 3.0)),
    (lambda: v.line_mass_lumped("parabol", [10.0, 10.0, 10.0], 3.0), (15.0, 15.0)),
    (lambda: v.line_mass_lumped("parabol", [0.0, 4.0, 0.0], 2.0), (8 / 3, 8 / 3)),
    (lambda: v.line_mass_lumped("uni", [10.0], 0.0), (0.0, 0.0)),
    (lambda: v.line_mass_lumped("lin", [-1.0, 1.0], 2.0), (0.0, 0.0)),
    (lambda: v.rayleigh_from_damping(0.05, 6.0, 0.05, 30.0), (2 * 0.05 * 6 * 30 / 36, 2 * 0.05 / 36)),
    (lambda: v.rayleigh_modal_ratio(1.0, 0.01, 0.0), 0.0),
    (lambda: v.rayleigh_modal_ratio(1.0, 0.01, -3.0), 0.0),
    (lambda: v.rayleigh_modal_ratio(1.0, 0.01, 10.0, 2.0), (0.05 + 0.05) * 2.0),
    (lambda: v.strain_energy_damping([]), 0.0),
    (lambda: v.strain_energy_damping([(0.05, 1.0), (0.1, -1.0)]), 0.0),
    (lambda: v.strain_energy_damping([(0.02, 3.0), (0.07, 1.0)]), (0.06 + 0.07) / 4.0),
    (lambda: v.modal_strain_energy([], [[1.0]]), 0.0),
    (lambda: v.modal_strain_energy([1.0, 2.0], [[2.0, 1.0, 99.0], [1.0, 3.0, 99.0], [99.0, 99.0, 99.0]]),
     0.5 * (2.0 + 4.0 + 12.0)),
])
def test_closed_forms(call, expected):
    assert call() == pytest.approx(expected, rel=1e-12)


def test_rayleigh_round_trip():
    a, b = v.rayleigh_from_damping(0.02, 5.0, 0.04, 40.0)
    assert v.rayleigh_modal_ratio(a, b, 5.0) == pytest.approx(0.02, rel=1e-12)
    assert v.rayleigh_modal_ratio(a, b, 40.0) == pytest.approx(0.04, rel=1e-12)


@pytest.mark.parametrize("call, exc, text, note", [
    (lambda: v.line_mass_lumped("UNI", [1.0, 2.0], 1.0), ValueError, "line mass 'UNI' needs 1 parameter(s), got 2",
     None),
    (lambda: v.line_mass_lumped("Tri", [1.0], 1.0), ValueError,
     "unknown line-mass law 'tri' (expected uni/lin/parabol)", None),
    (lambda: v.line_mass_lumped(" uni", [1.0], 1.0), ValueError,
     "unknown line-mass law ' uni' (expected uni/lin/parabol)", None),
    (lambda: v.consistent_line_mass_block("uni", [1.0], 1.0, "lin", [1.0, 2.0], "uni", [0.0], "x", [1.0]),
     ValueError, "unknown line-mass law 'x' (expected uni/lin/parabol)", None),
    (lambda: v.nodal_mass_from_lower([1.0] * 20), ValueError,
     "nodal_mass_from_lower: expected 6 (plane) or 21 (spatial) lower-triangle terms, got 20", None),
    (lambda: v.eccentric_point_mass(1.0, (1.0, 2.0)), ValueError, "expected a sequence of length 3 (got 2)", "d"),
    (lambda: v.strain_energy_damping([[0.05, 1.0]]), TypeError, None, "contributions"),
    (lambda: v.line_mass_lumped("uni", "1", 1.0), TypeError, None, "params"),
])
def test_refusals(call, exc, text, note):
    with pytest.raises(exc) as info:
        call()
    if text is not None:
        assert str(info.value) == text
    if note is not None:
        assert f"while processing '{note}'" in getattr(info.value, "__notes__", [])
