"""Reading an envelope (Results.envelope) along a bar: at the bar ends every
component is the extreme over the enveloped combinations, read one by one;
anywhere else, and wherever a value would mix components taken from
different combinations, the readers refuse.  Checked against the brute-force
extreme over the combinations, component by component."""
import itertools
import math

import pytest

import vantelorix as v

FORCES = ["N", "Ty", "Tz", "Mx", "My", "Mz"]
DOFS = ["dx", "dy", "dz", "rx", "ry", "rz"]
INTERIOR = "interior values of an envelope are not defined"
COMBOS = [[(0, 1.35), (1, 1.5)], [(0, 1.0)], [(0, 1.0), (2, 1.5)], [(0, 1.35), (1, -0.8), (2, 1.5)]]


@pytest.fixture(scope="module")
def frame():
    """A spatial portal with a skew beam: bars 1-3 without shear deformation,
    bar 4 with shear areas; span loads in every local direction so that the
    ends and the interior of each bar differ between the cases."""
    m = v.Model("spatiale")
    mat = m.add_material(E=30e9, nu=0.2)
    plain = m.add_section(sx=0.3, ix=4e-3, iy=6e-3, iz=9e-3)
    shear = m.add_section(sx=0.3, sy=0.25, sz=0.2, ix=4e-3, iy=6e-3, iz=9e-3)
    n = [m.add_node(*p) for p in [(0, 0, 0), (0, 0, 5), (8, 2, 5), (8, 2, 0), (12, 5, 5)]]
    bars = [m.add_bar(n[0], n[1], plain, mat), m.add_bar(n[1], n[2], plain, mat),
            m.add_bar(n[2], n[3], plain, mat), m.add_bar(n[2], n[4], shear, mat)]
    m.support(n[0], "dx dy dz rx ry rz")
    m.support(n[3], "dx dy dz rx ry rz")
    m.support(n[4], "dz")
    g = m.load_case("G")
    for b in bars:
        g.bar_uniform(b, wz=-20e3)
    q = m.load_case("Q")
    q.bar_uniform(bars[1], wy=15e3, wz=-30e3, local=True)
    q.nodal_force(n[4], fx=40e3, mz=25e3)
    w = m.load_case("W")
    w.bar_uniform(bars[0], wx=5e3, wy=12e3)
    w.bar_uniform(bars[3], wy=-9e3, local=True)
    return m.solve(), bars


@pytest.fixture(scope="module")
def enveloped(frame):
    r, bars = frame
    return r.envelope(COMBOS), [r.combine(c) for c in COMBOS], bars


def test_bar_ends_are_the_extremes_and_the_interior_is_refused(enveloped):
    env, combos, bars = enveloped
    shear_bar = bars[3]
    for bar, xi in itertools.product(bars, (0.0, 1.0, 0.25, 0.5, 0.9, -0.2, 1.5)):
        for read, names in ((v.Results.bar_force_at, FORCES), (v.Results.bar_disp_at, DOFS)):
            for name in names:
                if not 0.0 <= xi <= 1.0:
                    # past the bar's ends every reader refuses, combinations and envelopes alike
                    for results, case in [(c, 0) for c in combos] + [(env, 0), (env, 1)]:
                        with pytest.raises(ValueError, match=r"xi must be in \[0, 1\]"):
                            read(results, bar, name, xi, case)
                    continue
                each = [read(c, bar, name, xi) for c in combos]
                if xi not in (0.0, 1.0):
                    for case in (0, 1):
                        with pytest.raises(ValueError, match=INTERIOR) as exc:
                            read(env, bar, name, xi, case)
                        assert "Results.combine" in str(exc.value)
                    continue
                if bar == shear_bar and name in ("ry", "rz"):
                    # the end slope adds the shear strain to the end rotation
                    with pytest.raises(ValueError, match="end slope .* not defined"):
                        read(env, bar, name, xi, 0)
                    continue
                pair = [read(env, bar, name, xi, case) for case in (0, 1)]
                tol = 1e-12 * max(1.0, max(abs(x) for x in each))
                assert abs(min(pair) - min(each)) <= tol, (bar, name, xi)
                assert abs(max(pair) - max(each)) <= tol, (bar, name, xi)
                if read is v.Results.bar_force_at:
                    assert (min(pair), max(pair)) == (min(each), max(each)), (bar, name, xi)


def test_the_fault_case_interior_moment_is_refused_not_mixed(enveloped):
    # The mid-span moment of the loaded beam is far outside what the two
    # pseudo-cases would have given: never a number between them.
    env, combos, bars = enveloped
    each = [c.bar_force_at(bars[1], "My", 0.5) for c in combos]
    assert max(each) - min(each) > 1e4
    with pytest.raises(ValueError, match=INTERIOR):
        env.bar_force_at(bars[1], "My", 0.5, 1)


@pytest.mark.parametrize("coeffs,constant,defined", [
    ([0, 0, 0, 0, 0, 1.0], 0.0, True),       # one force: its extreme, scaled
    ([0, 0, 0, 0, -2.0, 0], 7.0, True),
    ([1.0, 0, 0, 0, 0, 0.5], 0.0, False),    # N and Mz from different combinations
    ([0, 1.0, 1.0, 0, 0, 0], 0.0, False),
])
def test_generalized_stress_of_an_envelope(enveloped, coeffs, constant, defined):
    env, combos, bars = enveloped
    bar = bars[1]
    for xi in (0.0, 1.0):
        if not defined:
            with pytest.raises(ValueError, match="several internal forces of an envelope is not defined"):
                env.generalized_stress_at(bar, coeffs, constant, xi, 0)
            continue
        each = [c.generalized_stress_at(bar, coeffs, constant, xi) for c in combos]
        pair = [env.generalized_stress_at(bar, coeffs, constant, xi, case) for case in (0, 1)]
        assert (min(pair), max(pair)) == (min(each), max(each))
    with pytest.raises(ValueError, match=INTERIOR):
        env.generalized_stress_at(bar, coeffs, constant, 0.5, 0)


def test_fibre_stresses_of_an_envelope(enveloped):
    env, combos, bars = enveloped
    props = {b: (0.3, 6e-3, 9e-3) for b in bars}
    with pytest.raises(ValueError, match="fibre stresses of an envelope are not defined"):
        env.contrg_table([("top", 0.0, 0.4)], props)
    # a fibre that reads one force alone is that force's extreme, scaled
    only_my = {b: (0.0, 6e-3, 9e-3) for b in bars}
    for end in ("origin", "extremity"):
        pair = [env.contrg_table([("top", 0.0, 0.4)], only_my, case, end).render() for case in (0, 1)]
        assert pair[0] != pair[1]
    # ordinary results are unchanged
    combos[0].contrg_table([("top", 0.0, 0.4)], props)


def test_single_combination_envelope_is_still_an_envelope(frame):
    # min = max = the combination at the ends, refused inside like any envelope
    r, bars = frame
    env = r.envelope([COMBOS[0]])
    c = r.combine(COMBOS[0])
    assert env.bar_force_at(bars[1], "Mz", 1.0, 0) == c.bar_force_at(bars[1], "Mz", 1.0)
    with pytest.raises(ValueError, match=INTERIOR):
        env.bar_disp_at(bars[1], "dz", 0.5, 0)
    assert not math.isnan(c.bar_disp_at(bars[1], "dz", 0.5))
