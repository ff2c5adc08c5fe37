"""Spectral buffeting and temporal wind on deck bars drawn with rigid end
offsets: the wind acts on each bar's flexible part, which moves as the nodes
carried over the offsets.  The same deck drawn with its nodes at the offset
ends (equal offsets), or with the offsets drawn as stiff bars (any offsets),
is the oracle: it has no offsets at all."""
import numpy as np
import pytest

import vantelorix as v

SPAN = 60.0
N_BARS = 6
B = 12.0
MU = 9000.0        # kg/m
I_MU = 2.0e5       # kg m^2/m
HEIGHT = 30.0


def fields(deck_bars, direction=(0.0, 1.0, 0.0)):
    # The stiff bars of the offsets drawn take no wind.
    aero = v.WindField(v.wind_profile_power(30.0, 10.0, 0.16), direction,
                       default_aero=v.aero_section_constant(B, 0.0, 0.0, 0.0))
    for bar in deck_bars:
        aero.set_bar_aero(bar, v.aero_section_constant(B, 0.8, 0.3, 0.12))
    grid = v.FrequencyGrid(0.02, 3.0, 48)
    tf = v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                           [(120.0, 1, 1), (1, 1, 1), (12.0, 1, 1)], "von karman", 10.0, 8.0, grid)
    return aero, tf


def deck(ecc_or, ecc_ex, how):
    """A steel box deck along X at 30 m, forked at both ends, its mass on
    the flexible part.  `how`: "offsets" (bars with the rigid offsets from a
    line of nodes), "stiff" (the offsets drawn as stiff bars to nodes at the
    offset ends) or "axis" (equal offsets only: the nodes placed at the
    offset ends).  Returns the model, its line of nodes (where the supports
    and masses are), the deck bars and the mass blocks."""
    m = v.Model()
    steel = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    box = m.add_section(sx=0.8, ix=0.5, iy=1.2, iz=3.0)
    rigid = m.add_section(sx=8e5, ix=5e5, iy=1.2e6, iz=3.0e6)
    massless = m.add_material(2.1e11, nu=0.3)
    e1, e2 = np.array(ecc_or, float), np.array(ecc_ex, float)
    shift = e1 if how == "axis" else np.zeros(3)
    lb = SPAN / N_BARS
    at = [np.array([lb * i, 0.0, HEIGHT]) + shift for i in range(N_BARS + 1)]
    nodes = [m.add_node(*p) for p in at]
    deck_bars = []
    ends = []
    for i, (a, b) in enumerate(zip(nodes, nodes[1:])):
        if how == "stiff":
            ends.append((m.add_node(*(at[i] + e1)), m.add_node(*(at[i + 1] + e2))))
            deck_bars.append(m.add_bar(*ends[-1], box, steel))
        elif how == "offsets":
            deck_bars.append(m.add_bar(a, b, box, steel, ecc_or=tuple(e1), ecc_ex=tuple(e2)))
        else:
            deck_bars.append(m.add_bar(a, b, box, steel))
    # The stiff bars after the deck's, so that the wind's stations come
    # in the same order in every drawing.
    for a, b, (ea, eb) in zip(nodes, nodes[1:], ends):
        m.add_bar(a, ea, rigid, massless)
        m.add_bar(b, eb, rigid, massless)
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[-1], "dy dz rx ry rz")
    # The deck's mass halfway between the two offset ends.
    mid = (0.0, 0.0, 0.0) if how == "axis" else tuple(0.5 * (e1 + e2))
    blocks = [(n, v.eccentric_point_mass(MU * lb, mid, (I_MU * lb, 0.0, 0.0))) for n in nodes[1:-1]]
    return m, nodes, deck_bars, blocks


def spectral(ecc_or, ecc_ex, how, direction=(0.0, 1.0, 0.0)):
    m, nodes, deck_bars, blocks = deck(ecc_or, ecc_ex, how)
    aero, tf = fields(deck_bars, direction)
    modes = m.modal_analysis_full(blocks)
    return m.spectral_buffeting(modes, tf, aero, 0.01), nodes, modes.n_modes()


def temporal(ecc_or, ecc_ex, how, direction=(0.0, 1.0, 0.0)):
    m, nodes, deck_bars, blocks = deck(ecc_or, ecc_ex, how)
    aero, tf = fields(deck_bars, direction)
    opts = v.TemporalWindOptions(3.0, 64, 0.02, 0.002)
    return m.temporal_wind(tf, aero, 7, 0.05, 600, opts, nodal_masses=blocks), nodes


def carried(read, node, ecc):
    """The six components `read` gives at `node`, its translation carried
    over the offset `ecc` (u + r x e)."""
    u = np.array([read(node, c) for c in range(6)])
    if ecc is not None:
        u[:3] += np.cross(u[3:], ecc)
    return u


# Equal offsets: the same deck drawn on its axis, to rounding.  Beside the
# nodes (the twist then heaves the deck), beside and above (its height is
# the flexible part's), and along the wind's yaw.
EQUAL = [((0.0, 3.0, 0.0), (0.0, 1.0, 0.0)),
         ((0.0, -3.0, 1.5), (0.0, 1.0, 0.0)),
         ((0.0, 3.0, 0.0), (0.5, 1.0, 0.0))]


@pytest.mark.parametrize("ecc, direction", EQUAL)
def test_spectral_buffeting_of_a_deck_beside_its_nodes_is_that_of_the_deck_drawn_on_its_axis(ecc, direction):
    """A deck 3 m beside its line of nodes twisted 67 % more than the same
    deck drawn on its axis when its stations stood node to node."""
    off, nodes, n_off = spectral(ecc, ecc, "offsets", direction)
    axis, axis_nodes, n_axis = spectral(ecc, ecc, "axis", direction)
    assert n_off == n_axis
    for n, na in zip(nodes[1:-1], axis_nodes[1:-1]):
        # The rotations are the deck's in both drawings; the node's
        # translation is the deck's less the rotation's arm.
        for c in (3, 4, 5):
            assert off.rms_at(n, c) == pytest.approx(axis.rms_at(na, c), rel=1e-10, abs=1e-16)
        assert off.rms_at(n, 3) > 1e-6
        assert np.allclose(off.psd_at(n, 3), axis.psd_at(na, 3), rtol=1e-9, atol=1e-12 * max(axis.psd_at(na, 3)))
        assert carried(off.mean_at, n, ecc) == pytest.approx(carried(axis.mean_at, na, None), rel=1e-10, abs=1e-14)


@pytest.mark.parametrize("ecc, direction", EQUAL[:2])
def test_temporal_wind_of_a_deck_beside_its_nodes_is_that_of_the_deck_drawn_on_its_axis(ecc, direction):
    off, nodes = temporal(ecc, ecc, "offsets", direction)
    axis, axis_nodes = temporal(ecc, ecc, "axis", direction)
    for n, na in zip(nodes[1:-1], axis_nodes[1:-1]):
        for c in (3, 4, 5):
            assert off.rms_at(n, c) == pytest.approx(axis.rms_at(na, c), rel=1e-10, abs=1e-16)
            assert off.extremes_at(n, c) == pytest.approx(axis.extremes_at(na, c), rel=1e-10, abs=1e-15)
        assert off.rms_at(n, 3) > 1e-6
        assert carried(off.mean_at, n, ecc) == pytest.approx(carried(axis.mean_at, na, None), rel=1e-10, abs=1e-14)


# Unequal offsets: the flexible part shorter than the nodes' spacing, and
# beside, shorter and tilted; the offsets drawn as stiff bars, to what a
# stiff bar allows.
UNEQUAL = [((1.5, 0.0, 0.5), (-1.5, 0.0, 0.5)),
           ((1.5, -2.5, 0.5), (-1.0, -2.5, -0.5))]


@pytest.mark.parametrize("ecc_or, ecc_ex", UNEQUAL + [((0.0, 3.0, 0.0), (0.0, 3.0, 0.0))])
@pytest.mark.parametrize("route", ["spectral", "temporal"])
def test_bars_with_rigid_offsets_respond_as_the_offsets_drawn_as_stiff_bars(route, ecc_or, ecc_ex):
    run = spectral if route == "spectral" else temporal
    off, nodes = run(ecc_or, ecc_ex, "offsets")[:2]
    stiff, stiff_nodes = run(ecc_or, ecc_ex, "stiff")[:2]
    top = max(stiff.rms_at(n, 3) for n in stiff_nodes[1:-1])
    # Node by node on the line of nodes both drawings share.
    for c in (1, 2, 3):
        rms_scale = max(stiff.rms_at(k, c) for k in stiff_nodes[1:-1])
        mean_scale = max(abs(stiff.mean_at(k, c)) for k in stiff_nodes[1:-1])
        for n, ns in zip(nodes[1:-1], stiff_nodes[1:-1]):
            assert off.rms_at(n, c) == pytest.approx(stiff.rms_at(ns, c), rel=2e-4, abs=2e-4 * rms_scale)
            assert off.mean_at(n, c) == pytest.approx(stiff.mean_at(ns, c), rel=2e-4, abs=2e-4 * mean_scale)
    assert top > 1e-7
