"""Straight members for the tests that check one behaviour on a plain
cantilever or beam: `n_bars` bars of equal length along X from the origin,
one material and one section, built through the Python API.  `material` and
`section` are the keyword arguments of `add_material` and `add_section`.
Each builder returns the model, the node ids and the bar ids in order, and
the section and material ids."""
import collections

import vantelorix as vx

Member = collections.namedtuple("Member", "model nodes bars section material")

# The blocked dofs of a clamp, a pin and a roller in a plane and in a spatial model.
CLAMP = {"plane": "dx dy rz", "spatiale": "dx dy dz rx ry rz"}
PIN = {"plane": "dx dy", "spatiale": "dx dy dz rx"}
ROLLER = {"plane": "dy", "spatiale": "dy dz"}


def member(length, n_bars, material, section, option="spatiale"):
    """The bars and their nodes, without supports."""
    m = vx.Model(option)
    mat = m.add_material(**material)
    sec = m.add_section(**section)
    nodes = [m.add_node(length * i / n_bars, 0.0, 0.0) for i in range(n_bars + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n_bars)]
    return Member(m, nodes, bars, sec, mat)


def cantilever(length, n_bars, material, section, option="spatiale", clamp=None):
    """Clamped at the origin: every dof of the option's frame, or those `clamp` names."""
    built = member(length, n_bars, material, section, option)
    built.model.support(built.nodes[0], clamp or CLAMP[option])
    return built


def beam(length, n_bars, material, section, supports=None, option="spatiale"):
    """Pinned at the first of the node indices `supports` and on rollers at the
    others (by default at the two ends: a simple span)."""
    built = member(length, n_bars, material, section, option)
    for k, i in enumerate(supports or (0, n_bars)):
        built.model.support(built.nodes[i], (ROLLER if k else PIN)[option])
    return built


def pylon(height, n_bars, material, section, drawn_up=True):
    """A vertical member along Z clamped at its foot, its bars drawn from
    foot to top or, with `drawn_up` False, from top to foot."""
    m = vx.Model()
    mat = m.add_material(**material)
    sec = m.add_section(**section)
    nodes = [m.add_node(0.0, 0.0, height * i / n_bars) for i in range(n_bars + 1)]
    ends = [(nodes[i], nodes[i + 1]) if drawn_up else (nodes[i + 1], nodes[i]) for i in range(n_bars)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in ends]
    m.support(nodes[0], CLAMP["spatiale"])
    return Member(m, nodes, bars, sec, mat)
