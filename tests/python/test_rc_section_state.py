"""RcSection.solve_state answers every action inside the capacity: on a
1.2 x 0.8 m pier with 32 bars, a hollow pier and a T-beam, actions on rays
all round the domain at 0.7 to 0.99 of their capacity (and the pier's two
actions an engineer met) converge to planes whose own fibre sum
(oracle_rc_pivots, integrated apart from the code) is the action; the same
rays at 1.3 times their capacity are refused with the usual text."""
import math

import numpy as np
import pytest

from oracle_rc_pivots import PivotDomain
from test_rc_capacity_domain import ES, SECTIONS, area, build, grid

REFUSED = "section-state solve did not converge after 400 iterations (target outside the section capacity)"

# C30/37 (fcd 20 MPa), 24 x 16 fibres; four bars on each 1.2 m face and
# twelve more between them on each 0.8 m face, 60 mm from the faces.
PIER = (grid(-0.6, 0.6, -0.4, 0.4, 24, 16),
        [(y, z, area(0.025), 435e6) for y in np.linspace(-0.54, 0.54, 4) for z in (-0.34, 0.34)]
        + [(y, z, area(0.025), 435e6) for y in (-0.54, 0.54) for z in np.linspace(-0.34, 0.34, 14)[1:-1]],
        (20e6, 0.002, 0.0035, 2.0))
# name: (section, seed of its rays); each set of rays holds actions the
# Newton alone lost.
CASES = {"pier": (PIER, 32), "hollow": (SECTIONS["hollow"], 32), "t_beam": (SECTIONS["t_beam"], 41)}
MET = {"pier": [(-3.3e6, 2.2e6, 0.0), (-2.69e6, -2.30e6, 0.0)], "hollow": [], "t_beam": []}


def rays(section, seed, count=30):
    """Directions all round the domain: axial forces from the squash load to
    the bars' tension, moments of every direction up to the section's."""
    fibres, bars, (fcd, *_) = section
    squash = fcd * sum(a for *_, a in fibres) + sum(fyk * a for *_, a, fyk in bars)
    reach = max(math.hypot(y, z) for y, z, _ in fibres)
    rng = np.random.default_rng(seed)
    return [(squash * d[0], 0.3 * squash * reach * d[1], 0.3 * squash * reach * d[2])
            for d in rng.normal(size=(count, 3))]


@pytest.mark.parametrize("name", list(CASES))
def test_actions_inside_the_capacity_have_their_plane(name):
    section, seed = CASES[name]
    s = build(section)
    own = PivotDomain(section[0], section[1], *section[2], ES)
    assert all(s.utilization(*action) < 1.0 for action in MET[name])
    inside, beyond = list(MET[name]), []
    for ray in rays(section, seed):
        c = np.array(s.capacity(*ray))
        inside += [tuple(u * c) for u in (0.7, 0.8, 0.9, 0.95, 0.99)]
        beyond.append(tuple(1.3 * c))
    wrong = []
    for action in inside:
        try:
            eps0, ky, kz, converged = s.solve_state(*action)
        except ValueError as e:
            wrong.append((action, str(e)))
            continue
        got = own.resultants(eps0, ky, kz)[0]
        scale = max(abs(v) for v in action)
        if not (converged and np.allclose(got, action, rtol=0, atol=1e-9 * scale)):
            wrong.append((action, tuple(got)))
    assert not wrong
    for action in beyond:
        with pytest.raises(ValueError) as e:
            s.solve_state(*action)
        assert str(e.value) == REFUSED


# C90/105 (fcd 51 MPa, eps_c2 = eps_cu2 = 2.6 per mille: no plateau), a 1.2 x
# 0.8 m rectangle in 24 x 16 fibres with five 25 mm bars on each long face.
C90_RECTANGLE = (grid(-0.6, 0.6, -0.4, 0.4, 24, 16),
                 [(y, z, area(0.025), 435e6) for y in np.linspace(-0.55, 0.55, 5) for z in (-0.35, 0.35)],
                 (51e6, 0.0026, 0.0026, 1.4))
# C35/45, the 1.2 x 0.8 m pier in 48 x 32 fibres with its 32 bars of 4.9 cm2
# ten on each long face, six more on each short one, 62.5 mm from the faces.
C35_PIER = (grid(-0.6, 0.6, -0.4, 0.4, 48, 32),
            [(y, z, 4.9e-4, 435e6) for y in np.linspace(-0.5375, 0.5375, 10) for z in (-0.3375, 0.3375)]
            + [(y, z, 4.9e-4, 435e6) for z in np.linspace(-0.3375, 0.3375, 8)[1:-1] for y in (-0.5375, 0.5375)],
            (35e6 / 1.5, 0.002, 0.0035, 2.0))


@pytest.mark.parametrize("section, action", [
    (C90_RECTANGLE, (-25356252.405005824, -3533195.5617732047, -1586600.5454983425)),  # 0.99 of the capacity
    (C35_PIER, (-22470813.722841557, 1237430.9718522255, -2100802.5865308377)),  # 0.999
], ids=["C90 rectangle", "C35 pier"])
def test_a_plane_with_crushed_concrete_is_not_the_state_of_an_action_inside_the_capacity(section, action):
    # Near the capacity a plane whose most compressed fibres are past crushing
    # (carrying nothing) can balance the action as well as the plane whose
    # fibres all carry: the section's state is the latter, whatever search
    # meets the former first.
    fibres, bars, law = section
    s = build(section)
    assert s.utilization(*action) < 1.0
    eps0, ky, kz, _ = s.solve_state(*action)
    strains = [eps0 + ky * z - kz * y for y, z, _ in fibres]
    assert min(strains) >= -law[2] * (1 + 1e-12)
    got = PivotDomain(fibres, bars, *law, ES).resultants(eps0, ky, kz)[0]
    np.testing.assert_allclose(got, action, rtol=0, atol=1e-9 * max(abs(v) for v in action))
