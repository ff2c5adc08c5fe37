"""Loads in global axes at nodes whose support axes are turned (rot_alpha,
rigid or elastic): `harmonic_force` pushes along the global direction it is
given, as `moving_convoy_force` and `seismic_force` do, and is refused only
where the support blocks that direction wholly.  Oracles: the convoy's rows
of one axle standing on the node, and the same structure drawn without the
turn (a turn that blocks nothing in the plane changes no global answer)."""
import math

import numpy as np
import pytest

import vantelorix as v

AMPLITUDE = 1.0e5


def column(turn=None, support="roller"):
    """A 6 m steel column, clamped at its foot, whose head node carries a
    support turned by `turn` about Z: a roller blocking its own y axis, a
    spring on its own y axis, or (`axial`) a rigid stop along Z only."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    sec = m.add_section(sx=1.2e-2, ix=2e-5, iy=8e-5, iz=5e-5)
    nodes = [m.add_node(0.0, 0.0, 2.0 * k) for k in range(4)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, steel)
    m.support(nodes[0], "dx dy dz rx ry rz")
    head = nodes[-1]
    if support == "roller":
        m.support(head, "dy", rot_alpha=turn)
    elif support == "spring":
        m.elastic_support(head, ky=5.0e6, rot_alpha=turn)
    else:
        m.support(head, "dz", rot_alpha=turn)
    return m, head


@pytest.mark.parametrize("turn", [0.0, math.pi / 6, math.pi / 2])
@pytest.mark.parametrize("support", ["roller", "spring"])
@pytest.mark.parametrize("comp", [0, 1, 5])
def test_harmonic_rows_are_the_convoy_rows_of_the_same_global_load(turn, support, comp):
    m, head = column(turn, support)
    # The roller blocks its own y axis: global Y at no turn, global X at a quarter turn.
    blocked = support == "roller" and ((comp == 1 and turn == 0.0) or (comp == 0 and turn == math.pi / 2))
    convoy = m.moving_convoy_force([(head, 0.0)], [(0.0, AMPLITUDE)], [], 0.0, comp, 0.0, 1.0, 0)[0]
    if blocked:
        assert not any(convoy)
        with pytest.raises(ValueError) as e:
            m.harmonic_force(head, comp, AMPLITUDE, math.pi / 2, 1.0, 1)
        text = f"harmonic_force_history: DOF (node {head}, comp {comp}) is blocked"
        assert str(e.value).endswith(text + (": the support's turned axes block the global direction wholly"
                                             if turn else ""))
        return
    row = m.harmonic_force(head, comp, AMPLITUDE, math.pi / 2, 1.0, 1)[1]   # sin(pi/2) = 1
    assert row == pytest.approx(convoy, rel=0.0, abs=1e-12 * AMPLITUDE)
    # Back in global components the free part of the load lies along `comp`: all of it where the support
    # leaves the direction free, the share along the roller's free axis where it blocks part of it.
    full = np.array(m.free_to_full([row])[0][6 * 3:6 * 4])
    along = np.zeros(6)
    along[comp] = 1.0
    share = abs(math.cos(turn)) if support == "roller" and comp == 0 else \
        abs(math.sin(turn)) if support == "roller" and comp == 1 else 1.0
    if share == 1.0:
        assert full == pytest.approx(AMPLITUDE * along, abs=1e-9 * AMPLITUDE)
    else:
        assert np.dot(full, along) == pytest.approx(AMPLITUDE * share ** 2, rel=1e-12)


@pytest.mark.parametrize("support", ["axial", "spring"])
def test_a_turn_that_blocks_nothing_across_leaves_the_history_unchanged(support):
    """A harmonic push along X near resonance at a head whose support is turned by 30 degrees, but blocks (or
    springs) nothing across the column unevenly: the global history is the unturned one, without any
    sideways motion."""
    histories = []
    for turn in (None, math.pi / 6):
        m, head = column(turn, support if support == "axial" else "axial")
        if support == "spring":   # the same spring in both plan directions: isotropic, the turn is invisible
            m.elastic_support(head, kx=2.0e6, ky=2.0e6, rot_alpha=turn)
        w1 = m.modal_frequencies()[0]
        dt = 2 * math.pi / w1 / 40
        rows = m.harmonic_force(head, 0, AMPLITUDE, 0.7 * w1, dt, 160)
        u = m.time_history(dt, rows, rayleigh=(0.02 * w1, 0.0))[0]
        histories.append(np.array(m.free_to_full(u))[:, 6 * 3:6 * 3 + 2])
    straight, turned = histories
    scale = np.abs(straight[:, 0]).max()
    assert scale > 0
    assert np.abs(turned - straight).max() < 1e-9 * scale
    assert np.abs(turned[:, 1]).max() < 1e-9 * scale


@pytest.mark.parametrize("option, blocked, turn, comp, by_turn", [
    ("spatiale", "dy", math.pi / 2, 0, True),        # the turned roller's y axis lies along global X
    ("spatiale", "dx dy", 0.4, 0, False),            # blocked whatever the turn
    ("spatiale", "dz", 0.4, 2, False),               # a turn about Z leaves Z alone
    ("plane", "dx", 0.4, 2, False),                  # the plane option has no dz, rx, ry at all
    ("plane", "dx", 0.4, 3, False),
    ("grill", "dz", 0.4, 0, False),                  # nor the grillage dx, dy, rz
    ("grill", "rx", math.pi / 2, 4, True),
])
def test_a_wholly_blocked_direction_names_the_turn_only_where_the_turn_blocks_it(option, blocked, turn, comp,
                                                                                 by_turn):
    m = v.Model(option)
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    sec = m.add_section(sx=1.2e-2, ix=2e-5, iy=8e-5, iz=5e-5)
    nodes = [m.add_node(3.0 * k, 1.0 * k, 0.0) for k in range(3)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, steel)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], blocked, rot_alpha=turn)
    with pytest.raises(ValueError) as e:
        m.harmonic_force(nodes[-1], comp, AMPLITUDE, 1.0, 0.01, 1)
    text = f"harmonic_force_history: DOF (node {nodes[-1]}, comp {comp}) is blocked"
    assert str(e.value).endswith(text + (": the support's turned axes block the global direction wholly"
                                         if by_turn else ""))
