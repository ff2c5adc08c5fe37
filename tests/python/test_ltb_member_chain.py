"""A member of lateral-torsional buckling is read along its chain of nodes: bars drawn backwards (one, every
other one, all) and the list given from either end read as the member drawn forwards, under a moment
diagram that varies, a point load inside a bar and an axial force that varies along the bars."""
import pytest

import vantelorix as v

E, NU, L, N_BARS = 2.1e11, 0.3, 12.0, 4
# An IPE 300 bending about z (the guide's drawing) and a monosymmetric plate girder bending about y.
SECTIONS = {
    "ipe about z": dict(sx=5.38e-3, ix=2.0e-7, iy=6.04e-6, iz=8.36e-5, iw=1.26e-7, beta_x=0.0, offset={}, m="mz"),
    "girder about y": dict(sx=0.0354, ix=5.99e-6, iy=8.76e-3, iz=3.577e-4, iw=5.9e-5, beta_x=0.839,
                           offset=dict(extz=-0.3036), m="my"),
}


def member(name, reversed_bars=(), listed_backwards=False, scale=1.0, lengths=None):
    s = SECTIONS[name]
    lengths = lengths or [L / N_BARS] * N_BARS
    xs = [sum(lengths[:k]) for k in range(len(lengths) + 1)]
    m = v.Model()
    mat = m.add_material(E, nu=NU)
    sec = m.add_section(sx=s["sx"], ix=s["ix"], iy=s["iy"], iz=s["iz"], **s["offset"])
    m.add_warping_section(sec, s["iw"], s["beta_x"])
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(b, a, sec, mat) if k in reversed_bars else m.add_bar(a, b, sec, mat)
            for k, (a, b) in enumerate(zip(nodes, nodes[1:]))]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    lc = m.load_case()
    lc.nodal_force(nodes[0], **{s["m"]: 0.2 * scale})                     # a moment at one end only
    lc.nodal_force(nodes[-1], fx=-2e4 * scale)                          # compression at the sliding end
    fall = dict(fy=-0.1 * scale) if s["m"] == "mz" else dict(fz=-0.1 * scale)
    k = next(k for k in range(len(bars)) if xs[k] <= 0.325 * L < xs[k + 1])  # the same point of the member
    at = (0.325 * L - xs[k]) / lengths[k]
    lc.bar_concentrated(bars[k], at if k not in reversed_bars else 1.0 - at, **fall)
    for b in bars:
        lc.bar_uniform(b, wx=-1e3 * scale)                              # an axial force that varies
    return m, bars[::-1] if listed_backwards else bars


def forwards(name):
    m, bars = member(name)
    return m.lateral_torsional_buckling(bars)


DRAWINGS = [(rev, back) for rev in [(), (1,), (0, 2), (0, 1, 2, 3)] for back in (False, True) if rev or back]


@pytest.mark.parametrize("name", list(SECTIONS))
@pytest.mark.parametrize("reversed_bars, listed_backwards", DRAWINGS,
                         ids=[f"{len(r)} reversed, listed {'backwards' if b else 'forwards'}" for r, b in DRAWINGS])
def test_a_member_reads_the_same_whatever_the_way_its_bars_are_drawn_or_listed(name, reversed_bars,
                                                                              listed_backwards):
    """A bar drawn backwards was refused as not connected end to end, though Model.solve answers the model and
    the bars meet; a list from the last bar to the first was refused as against the chain order."""
    ref = forwards(name)
    m, bars = member(name, reversed_bars, listed_backwards)
    got = m.lateral_torsional_buckling(bars)
    assert got.critical_multiplier == pytest.approx(ref.critical_multiplier, rel=1e-9)
    if not listed_backwards:
        assert got.mode == pytest.approx(ref.mode, abs=1e-7)
    else:
        assert len(got.mode) == len(ref.mode)


@pytest.mark.parametrize("short, at, tol", [(0.1, 2, 1e-7), (0.01, 1, 1e-7), (0.003, 2, 1e-5)])
def test_a_short_bar_in_a_member_of_few_bars_reads_as_an_even_cut(short, at, tol):
    """Each of up to 8 bars was cut into 40 elements whatever its length: a 3 mm bar in a 12 m member made
    elements 0.08 mm long beside 0.3 m ones, and the rounding of the fourth-order stiffness read the
    multiplier 58 % low (2 % high with a 1 cm bar). The member between its forks does not change; a bar
    a thousandth as long as those beside it keeps the rounding of the static solve in its forces."""
    lengths = [(L - short) / N_BARS] * N_BARS
    lengths.insert(at, short)
    m, bars = member("girder about y", lengths=lengths)
    got = m.lateral_torsional_buckling(bars).critical_multiplier
    assert got == pytest.approx(forwards("girder about y").critical_multiplier, rel=tol)
