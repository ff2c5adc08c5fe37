"""Modes of equal frequency: an eigen-solve returns any basis of the space
they share (a symmetric pier's two sways, turned as its rounding turns
them), so SRSS sums each group before the square, a count of leading modes
never ends inside one, and the modal history keeps whole groups.  Oracles: the
same pier turned in plan (its answer cannot depend on the turn), CQC at a
damping so small that only modes of one frequency correlate, own numpy sums
of the modes, and an own average-acceleration oscillator per mode."""
import math

import numpy as np
import pytest

import vantelorix as v

SPECTRUM = v.Spectrum.ec8_elastic(ag=3.0, s=1.2, tb=0.15, tc=0.5, td=2.0, eta=1.0)
TURNS = [0.0, 0.3, math.pi / 4]


def hammerhead(turn, stiff=1.0):
    """A 15 m square pier in 6 bars with four 3 m arms at its head, the arms turned by `turn` in plan (and
    `stiff` times as stiff as concrete, a head drawn as stiff bars): the two sways share one frequency."""
    m = v.Model()
    concrete = m.add_material(3.5e10, nu=0.2, rho=2500.0)
    head = m.add_material(3.5e10 * stiff, nu=0.2, rho=2500.0)
    pier = m.add_section(sx=1.0, ix=0.14, iy=0.083, iz=0.083)
    arm = m.add_section(sx=6.0, ix=2.0, iy=2.0, iz=0.8)
    nodes = [m.add_node(0.0, 0.0, 2.5 * k) for k in range(7)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, pier, concrete)
    for k in range(4):
        t = turn + k * math.pi / 2
        m.add_bar(nodes[-1], m.add_node(3.0 * math.cos(t), 3.0 * math.sin(t), 15.0), arm, head)
    m.support(nodes[0], "dx dy dz rx ry rz")
    return m, nodes


@pytest.fixture(scope="module")
def piers():
    out = []
    for turn in TURNS:
        m, nodes = hammerhead(turn)
        out.append((m, nodes, m.modal_analysis()))
    return out


def test_srss_of_the_turned_pier_does_not_follow_the_basis_of_its_pair(piers):
    head = 6 * 6
    shears, heads = [], []
    for m, nodes, modes in piers:
        w = modes.omegas()
        assert abs(w[1] / w[0] - 1) < 1e-8 and w[2] / w[1] > 1.5     # the pair, then the next mode well apart
        shear, per_mode, disp = modes.response_spectrum(0, SPECTRUM, rule="srss")
        # Own sums: the peaks of each run of equal frequencies added (the sways of the head and the higher
        # sways of the pier come in pairs), then the squares.
        gamma, sa = modes.participation(0), [SPECTRUM.sa(t) for t in modes.periods()]
        peaks = np.array([gamma[i] * sa[i] / w[i] ** 2 * np.array(modes.mode_shape(i)) for i in range(len(w))])
        runs = np.cumsum([0] + [not math.isclose(a, b, rel_tol=1e-8) for a, b in zip(w, w[1:])])
        grouped = np.array([peaks[runs == g].sum(axis=0) for g in range(runs[-1] + 1)])
        own_shear = [sum(np.array(per_mode)[runs == g]) for g in range(runs[-1] + 1)]
        assert runs[-1] + 1 < len(w)
        assert disp == pytest.approx(np.sqrt((grouped ** 2).sum(axis=0)), rel=1e-12, abs=1e-15)
        assert shear == pytest.approx(math.sqrt(sum(x * x for x in own_shear)), rel=1e-12)
        # Where only the pair correlates, CQC reads the same.
        assert shear == pytest.approx(modes.response_spectrum(0, SPECTRUM, xi=1e-5, rule="cqc")[0], rel=1e-8)
        shears.append(shear)
        heads.append(disp[head:head + 2])
    for shear, (dx, dy) in zip(shears, heads):
        assert shear == pytest.approx(shears[0], rel=1e-9)
        assert dx == pytest.approx(heads[0][0], rel=1e-9)
        assert abs(dy) < 1e-9 * dx          # pushed along X, the pier's head does not sway across


@pytest.fixture(scope="module")
def stiff_heads():
    return [hammerhead(turn, stiff=1.0e6)[0].modal_analysis() for turn in (0.0, 0.196, 0.6, 0.98, 1.178, 1.37)]


@pytest.mark.parametrize("rule, xi", [("srss", 0.05), ("cqc", 0.0), ("cqc", 1e-6), ("modal damping", 0.0)])
def test_a_pair_that_the_rounding_of_a_stiff_head_parts_is_still_one(stiff_heads, rule, xi):
    """Arms a million times as stiff as the pier: the rounding of K parts the pier's pair by up to some 3e-5
    depending on the turn, and the basis the solve returns follows the rounding.  The base shear and the
    head's sway stay those of the unturned pier, without any sway across the excitation: by SRSS, and by CQC
    at a damping too small to correlate modes that far apart (which correlates modes of one frequency
    fully)."""
    shears, heads = [], []
    for modes in stiff_heads:
        if rule == "modal damping":
            shear, _, disp = modes.response_spectrum_modal_damping(0, SPECTRUM, [xi] * modes.n_modes())
        else:
            shear, _, disp = modes.response_spectrum(0, SPECTRUM, xi=xi, rule=rule)
        shears.append(shear)
        heads.append(disp[6 * 6:6 * 6 + 2])
    for shear, (dx, dy) in zip(shears, heads):
        assert shear == pytest.approx(shears[0], rel=1e-4)
        assert dx == pytest.approx(heads[0][0], rel=1e-4)
        assert abs(dy) < 1e-3 * dx


@pytest.mark.parametrize("split, ratio", [(0.0, 1.0), (5e-5, 1.0), (2e-4, math.sqrt(0.5))])
def test_modes_closer_than_the_tolerance_are_summed_and_those_beyond_squared_apart(split, ratio):
    """A column whose two bending inertias differ so that its sways part by `split`, its section rolled by 45
    degrees against the ground motion: within the tolerance the two sways are one to SRSS, as CQC takes them
    at any damping; beyond it SRSS squares them apart (half the share of each, 1/sqrt(2) of the shear)."""
    shears = []
    for roll in (0.0, math.pi / 4):
        m = v.Model()
        concrete = m.add_material(3.0e10, nu=0.2, rho=0.0)
        sec = m.add_section(sx=0.5, ix=0.04, iy=0.02 * (1 + 2 * split), iz=0.02)
        nodes = [m.add_node(0.0, 0.0, 4.0 * k) for k in range(4)]
        for a, b in zip(nodes, nodes[1:]):
            m.add_bar(a, b, sec, concrete, beta=roll)
        m.support(nodes[0], "dx dy dz rx ry rz")
        modes = m.modal_analysis([(nodes[-1], [4.0e5] * 3 + [0.0] * 3), (nodes[1], [1.0e5] * 3 + [0.0] * 3)])
        w = modes.omegas()
        assert (w[1] - w[0]) / w[1] == pytest.approx(split, rel=1e-3, abs=1e-9)
        shears.append(modes.response_spectrum(0, SPECTRUM, rule="srss")[0])
    assert shears[1] / shears[0] == pytest.approx(ratio, rel=1e-4)


def test_bar_forces_combined_with_the_frequencies_give_the_base_shear_at_every_turn(piers):
    """The guide's recipe: each mode's peak displacements and accelerations through the foot bar, combined
    per component by `srss(vals, omegas)`; the foot's shear is the base shear whatever the turn."""
    feet = []
    for m, nodes, modes in piers:
        w, period, gamma = modes.omegas(), modes.periods(), modes.participation(0)
        rows = [[gamma[i] * SPECTRUM.sa(period[i]) / w[i] ** 2 * x for x in modes.mode_shape(i)[6:]]
                for i in range(modes.n_modes())]
        accels = [[-wi ** 2 * x for x in row] for wi, row in zip(w, rows)]
        foot = m.bar_force_history(rows, 1, accelerations=accels)
        combined = [v.srss([f[k] for f in foot], w) for k in range(6)]
        shear = modes.response_spectrum(0, SPECTRUM, rule="srss")[0]
        assert math.hypot(combined[1], combined[2]) == pytest.approx(shear, rel=1e-8)
        feet.append(combined)
    for foot in feet:
        assert foot == pytest.approx(feet[0], rel=1e-8, abs=1e-8 * max(feet[0]))


@pytest.mark.parametrize("vals, omegas, expected", [
    ([3.0, 4.0, 12.0], [2.0, 2.0 * (1 + 1e-9), 5.0], math.hypot(7.0, 12.0)),          # a pair summed
    ([3.0, -4.0, 12.0], [2.0, 2.0, 5.0], math.hypot(-1.0, 12.0)),                     # with its signs
    ([3.0, 4.0, 12.0], [2.0, 2.0 * (1 + 2e-4), 5.0], 13.0),                           # close, not equal
    ([1.0, 1.0, 1.0], [3.0, 3.0 * (1 + 8e-5), 3.0 * (1 + 1.6e-4)], 3.0),              # a chain is one group
    ([5.0, 12.0], [4.0, 4.0], 17.0),
    ([2.0, 1.0, 2.0], [1.0, 7.0, 1.0], math.hypot(4.0, 1.0)),                         # not adjacent in order
    ([0.0, 3.0, 4.0], [0.0, 0.0, 9.0], 5.0),                                           # rigid modes are one
])
def test_srss_with_frequencies_sums_each_equal_group_first(vals, omegas, expected):
    assert v.srss(vals, omegas) == pytest.approx(expected, rel=1e-15)
    # Undamped, CQC correlates the modes of one frequency fully and no others.
    assert v.cqc(vals, omegas, 0.0) == pytest.approx(expected, rel=1e-15)
    assert v.srss(vals) == pytest.approx(math.sqrt(sum(x * x for x in vals)), rel=1e-15)


def test_srss_frequencies_must_pair_with_the_values():
    with pytest.raises(ValueError, match=r"srss: omegas \(len 1\) must have the same length as vals \(len 2\)"):
        v.srss([1.0, 2.0], [3.0])
    with pytest.raises(ValueError, match="srss: omegas"):
        v.srss([1.0, 2.0], [3.0, -1.0])


def test_mode_counts_take_the_pair_whole(piers):
    modes = piers[0][2]
    one = modes.mass_ratio(0)[0] + modes.mass_ratio(1)[0]       # the pair's X share, however it is split
    assert modes.select_modes_by_ratio(0.2 * one, [0]) == 2
    assert modes.select_modes_each_direction(0.1 * one, [0]) == 2
    assert modes.select_modes_by_frequency(modes.frequencies()[0]) == 2
    assert modes.select_modes_by_frequency(0.5 * modes.frequencies()[0]) == 0


def oscillator(omega, xi, f, dt):
    """Average acceleration (gamma 1/2, beta 1/4) from rest for q'' + 2 xi w q' + w^2 q = f."""
    q, qd, qdd = 0.0, 0.0, f[0]
    out = [q]
    k_eff = 1.0 + xi * omega * dt + omega ** 2 * dt ** 2 / 4
    for fn in f[1:]:
        pv, pq = qd + qdd * dt / 2, q + qd * dt + qdd * dt ** 2 / 4
        qdd = (fn - 2 * xi * omega * pv - omega ** 2 * pq) / k_eff
        qd, q = pv + qdd * dt / 2, pq + qdd * dt ** 2 / 4
        out.append(q)
    return np.array(out)


def test_modal_history_of_the_first_modes_keeps_whole_groups(piers):
    m, nodes, modes = piers[1]
    w = modes.omegas()
    dt, xi = 0.02, 0.03
    rows = m.free_to_full(m.harmonic_force(nodes[-1], 0, 1.0e4, 0.9 * w[0], dt, 200))
    u = np.array(modes.time_history_modal(dt, rows, [xi] * 3, modes=3)[0])
    own = sum(np.outer(oscillator(w[i], xi, np.array(rows) @ modes.mode_shape(i), dt), modes.mode_shape(i))
              for i in range(3))
    assert np.abs(u - own).max() < 1e-10 * np.abs(own).max()
    every = np.array(modes.time_history_modal(dt, rows, [xi] * modes.n_modes())[0])
    assert np.array_equal(every, np.array(modes.time_history_modal(dt, rows, [xi] * modes.n_modes(),
                                                                   modes=modes.n_modes())[0]))
    f0 = modes.frequencies()[0]
    refusals = [
        (dict(modes=1), [xi], f"time_history_modal: modes = 1 keeps part of modes 0 to 1 (counted from 0), whose "
                              f"frequencies agree within 1e-4 ({modes.frequencies()[0]!r} Hz): the eigen-solve "
                              "returns any basis of them, so keep 2 modes"),
        (dict(modes=0), [], f"time_history_modal: modes = 0 must be between 1 and the {modes.n_modes()} modes of "
                            "the result"),
        (dict(modes=2), [xi] * 3, "time_history_modal: 3 damping ratios for modes = 2: give one ratio per kept "
                                  "mode, the lowest first"),
    ]
    assert f0 > 0
    for kwargs, xis, text in refusals:
        with pytest.raises(ValueError) as e:
            modes.time_history_modal(dt, rows, xis, **kwargs)
        assert str(e.value) == "modal time history failed: " + text
