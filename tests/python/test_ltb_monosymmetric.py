"""Lateral-torsional buckling of monosymmetric sections (a plate girder with unequal flanges, a tee) under
axial force, moment and both: against Timoshenko and Gere's flexural-torsional buckling, the closed form of
a fork beam-column under a uniform moment, and own Vlasov elements whose geometric energy is integrated
over the section's own plates (sigma times the fibres' lateral slopes), not written with beta_x."""
import math

import numpy as np
import pytest
import scipy.linalg

import vantelorix as v

E, NU, L = 2.1e11, 0.3, 20.0
G = E / (2 * (1 + NU))


def plate_section(plates, web, flange_top, flange_bottom):
    """A thin-walled section of rectangles (width across, height along the depth d, centre d), d up from an
    arbitrary origin; the shear centre lies on the web line where the flanges' lateral inertias balance."""
    A = sum(b * h for b, h, _ in plates)
    dc = sum(b * h * c for b, h, c in plates) / A
    rects = [(b, h, c - dc) for b, h, c in plates]
    i_major = sum(b * h ** 3 / 12 + b * h * c ** 2 for b, h, c in rects)
    i_weak = sum(h * b ** 3 / 12 for b, h, _ in rects)
    (bt, tt, ct), (bb, tb, cb) = flange_top, flange_bottom
    it, ib = tt * bt ** 3 / 12, tb * bb ** 3 / 12
    d0 = (it * ct + ib * cb) / (it + ib) - dc
    hs = ct - cb
    iw = it * ib / (it + ib) * hs ** 2 if min(it, ib) > 0 else 0.0
    tw, hw = web
    iw += (tt ** 3 * bt ** 3 + tb ** 3 * bb ** 3) / 144 + tw ** 3 * hw ** 3 / 36   # the plates' own warping
    j = sum(max(b, h) * min(b, h) ** 3 / 3 for b, h, _ in rects)

    def moments(f):
        """The integral over the section of f(l, d) by 6 x 6 Gauss points in each plate."""
        pts, wts = np.polynomial.legendre.leggauss(6)
        total = 0.0
        for b, h, c in rects:
            for s, ws in zip(pts, wts):
                for t, wt in zip(pts, wts):
                    total += ws * wt * b * h / 4 * f(s * b / 2, c + t * h / 2)
        return total

    beta = moments(lambda l, d: d * (l * l + d * d)) / i_major - 2 * d0
    return dict(A=A, I=i_major, Iz=i_weak, J=j, Iw=iw, d0=d0, beta=beta, moments=moments)


PLATE_GIRDER = plate_section([(0.300, 0.020, 1.240), (0.012, 1.200, 0.630), (0.500, 0.030, 0.015)],
                             (0.012, 1.200), (0.300, 0.020, 1.240), (0.500, 0.030, 0.015))
TEE = plate_section([(0.400, 0.025, 0.4875), (0.015, 0.475, 0.2375)],
                    (0.015, 0.475), (0.400, 0.025, 0.4875), (0.0, 0.0, 0.0))


def turned_over(s):
    """The same section with its depth axis reversed (the larger flange on the other side)."""
    return dict(s, d0=-s["d0"], beta=-s["beta"], moments=lambda f: s["moments"](lambda l, d: f(l, -d)))


def own_elements(s, m0, p0, n=40):
    """Own Vlasov member on forks under a uniform moment m0 (sigma = m0 d / I) and a compression p0: the
    geometric energy is the integral over the section of sigma ((v' - (d - d0) phi')^2 + l^2 phi'^2), the
    fibres' lateral slopes; Hermite cubics for v and phi, the smallest positive multiplier."""
    d0 = s["d0"]
    sig = lambda l, d: -p0 / s["A"] + m0 * d / s["I"]
    s0 = s["moments"](lambda l, d: sig(l, d))
    s1 = s["moments"](lambda l, d: sig(l, d) * (d - d0))
    s2 = s["moments"](lambda l, d: sig(l, d) * ((d - d0) ** 2 + l * l))
    h, nd = L / n, 4 * (n + 1)
    K, Gm = np.zeros((nd, nd)), np.zeros((nd, nd))
    pts, wts = np.polynomial.legendre.leggauss(4)
    bend, tors = [0, 1, 4, 5], [2, 3, 6, 7]
    ke, ge = np.zeros((8, 8)), np.zeros((8, 8))
    for t, w in zip(pts, wts):
        x, dx = (t + 1) / 2, w / 2 * h
        f1 = np.array([(6 * x * x - 6 * x) / h, 1 - 4 * x + 3 * x * x, (6 * x - 6 * x * x) / h, 3 * x * x - 2 * x])
        f2 = np.array([(12 * x - 6) / h ** 2, (6 * x - 4) / h, (6 - 12 * x) / h ** 2, (6 * x - 2) / h])
        ke[np.ix_(bend, bend)] += E * s["Iz"] * np.outer(f2, f2) * dx
        ke[np.ix_(tors, tors)] += (E * s["Iw"] * np.outer(f2, f2) + G * s["J"] * np.outer(f1, f1)) * dx
        ge[np.ix_(bend, bend)] += s0 * np.outer(f1, f1) * dx
        ge[np.ix_(bend, tors)] -= s1 * np.outer(f1, f1) * dx
        ge[np.ix_(tors, bend)] -= s1 * np.outer(f1, f1) * dx
        ge[np.ix_(tors, tors)] += s2 * np.outer(f1, f1) * dx
    for e in range(n):
        K[4 * e:4 * e + 8, 4 * e:4 * e + 8] += ke
        Gm[4 * e:4 * e + 8, 4 * e:4 * e + 8] += ge
    free = [i for i in range(nd) if i not in (0, 2, nd - 4, nd - 2)]
    mu = scipy.linalg.eigh(-Gm[np.ix_(free, free)], K[np.ix_(free, free)], eigvals_only=True)
    return 1.0 / mu.max()


def closed_form(s, m0, p0):
    """Sine modes on forks: (Pz - P)(r0^2 (PT - P) + beta M) = (P d0 + M)^2 with M = lam m0, P = lam p0,
    r0^2 about the shear centre; the smallest positive lam."""
    pz = math.pi ** 2 * E * s["Iz"] / L ** 2
    r0 = (s["I"] + s["Iz"]) / s["A"] + s["d0"] ** 2
    r0pt = G * s["J"] + math.pi ** 2 * E * s["Iw"] / L ** 2
    k = s["beta"] * m0 - r0 * p0
    a, b, c = -p0 * k - (p0 * s["d0"] + m0) ** 2, pz * k - p0 * r0pt, pz * r0pt
    if abs(a) < 1e-12 * abs(b) * 1e-12:
        return -c / b
    roots = [(-b + sg * math.sqrt(b * b - 4 * a * c)) / (2 * a) for sg in (1.0, -1.0)]
    return min(r for r in roots if r > 0)


def member(s, m0, p0, n_bars=8, bending="y", **given):
    """The section on forks over 20 m along X, its depth axis up: a section bending about y (depth local z)
    or, rolled a quarter turn, one bending about z (depth along local -y, which then points down, so beta_x
    and the offset change sign); end moments that make a uniform moment m0 (sigma = m0 d / I, d up) and a
    compression p0."""
    m = v.Model()
    mat = m.add_material(E, nu=NU)
    if bending == "y":
        sec = m.add_section(sx=s["A"], ix=s["J"], iy=s["I"], iz=s["Iz"], **given.get("offset", dict(extz=s["d0"])))
        m.add_warping_section(sec, s["Iw"], s["beta"])
        beta = 0.0
    else:
        sec = m.add_section(sx=s["A"], ix=s["J"], iy=s["Iz"], iz=s["I"], **given.get("offset", dict(exty=s["d0"])))
        m.add_warping_section(sec, s["Iw"], -s["beta"])
        beta = math.pi / 2
    nodes = [m.add_node(L * k / n_bars, 0.0, 0.0) for k in range(n_bars + 1)]
    bars = [m.add_bar(a, b, sec, mat, beta=beta) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    lc = m.load_case()
    # Moments about global Y (local y, or local -z once rolled) that put +Z in tension along the member.
    lc.nodal_force(nodes[0], fx=p0, my=-m0)
    lc.nodal_force(nodes[-1], fx=-p0, my=m0)
    return m, bars


CASES = [(0.0, 1e6), (1e6, 0.0), (-1e6, 0.0), (1e6, 1e6), (-1e6, 1e6), (1e6, -1e6), (-1e6, -1e6)]


@pytest.mark.parametrize("bending", ["y", "z"])
@pytest.mark.parametrize("section", [PLATE_GIRDER, turned_over(PLATE_GIRDER), TEE, turned_over(TEE)],
                         ids=["girder", "girder turned over", "tee", "tee turned over"])
@pytest.mark.parametrize("m0, p0", CASES)
def test_monosymmetric_ltb_takes_the_shear_centre_offset(section, m0, p0, bending):
    """Compression alone read Pz = 1.853 MN for the plate girder against 1.339 MN with its shear centre 0.304 m
    off the centroid (38 % unsafe); moment with compression or tension couples through P d0 + M. Both
    bending axes, both ways up, in compression and in tension."""
    if (m0, p0) == (0.0, 1e6):
        pz = math.pi ** 2 * E * section["Iz"] / L ** 2
        r0 = (section["I"] + section["Iz"]) / section["A"] + section["d0"] ** 2
        pt = (G * section["J"] + math.pi ** 2 * E * section["Iw"] / L ** 2) / r0
        expected = closed_form(section, 0.0, p0)
        assert r0 * (pz - expected * p0) * (pt - expected * p0) == pytest.approx((expected * p0 * section["d0"]) ** 2,
                                                                                 rel=1e-9)
    m, bars = member(section, m0, p0, bending=bending)
    got = m.lateral_torsional_buckling(bars).critical_multiplier
    assert got == pytest.approx(closed_form(section, m0, p0), rel=1e-4)
    assert got == pytest.approx(own_elements(section, m0, p0), rel=1e-4)


def test_the_issue_plate_girder_reads_its_figures():
    """20 m between forks, 8 bars: 1 MN of compression buckles at 1.339 MN; a uniform moment at 2.216 MN m
    with the larger flange compressed (beta_x > 0 and a hogging My > 0 with the larger flange at the bottom,
    local z up), 0.661 MN m with it stretched."""
    g = PLATE_GIRDER
    assert g["d0"] == pytest.approx(-0.3036, abs=1e-4) and g["beta"] == pytest.approx(0.8391, abs=1e-4)
    assert member(g, 0.0, 1e6)[0].lateral_torsional_buckling(member(g, 0.0, 1e6)[1]).critical_multiplier \
        == pytest.approx(1.339, abs=5e-4)
    for m0, mcr in [(1e6, 2.216), (-1e6, 0.661)]:
        m, bars = member(g, m0, 0.0)
        assert m.lateral_torsional_buckling(bars).critical_multiplier == pytest.approx(mcr, abs=5e-4)


@pytest.mark.parametrize("bending, offset, word", [("y", {}, "extz"), ("z", {}, "exty")])
def test_a_monosymmetric_section_without_its_shear_centre_is_refused_under_axial_force(bending, offset, word):
    """Under moment alone the offset does not enter: read; under axial force it does: refused by name."""
    g = PLATE_GIRDER
    m, bars = member(g, 1e6, 0.0, bending=bending, offset=offset)
    assert m.lateral_torsional_buckling(bars).critical_multiplier == pytest.approx(closed_form(g, 1e6, 0.0), rel=1e-4)
    m, bars = member(g, 1e6, 1e5, bending=bending, offset=offset)
    with pytest.raises(ValueError, match=rf"section 1 is monosymmetric \(beta_x = .*\) and the member carries an "
                                         rf"axial force.* give it to add_section as {word}"):
        m.lateral_torsional_buckling(bars)
    # A shear centre off the axis of symmetry is another section.
    m, bars = member(g, 1e6, 1e5, bending=bending, offset=dict(exty=0.1, extz=0.1))
    with pytest.raises(ValueError, match=r"has its shear centre off its axis of symmetry"):
        m.lateral_torsional_buckling(bars)


@pytest.mark.parametrize("m0, p0", [(0.0, 1e6), (-1e6, 1e6)])
def test_a_shear_centre_from_the_thin_walled_section_reads(m0, p0):
    """The plate girder drawn on its mid-line: the thin-walled section's shear centre lies 1.5e-17 m off its
    axis of symmetry, which was refused as a shear centre off it; within rounding of the section it is on it."""
    tw = v.ThinWallSection()
    top = [tw.add_node(y, 1.240) for y in (-0.15, 0.0, 0.15)]
    bottom = [tw.add_node(y, 0.015) for y in (-0.25, 0.0, 0.25)]
    for a, b, t in [(top[0], top[1], 0.020), (top[1], top[2], 0.020), (bottom[1], top[1], 0.012),
                    (bottom[0], bottom[1], 0.030), (bottom[1], bottom[2], 0.030)]:
        tw.add_branch(a, b, t)
    p = tw.compute()
    assert p.shear_centre[0] != 0.0
    zc, d0 = p.centroid[1], p.shear_centre[1]
    # beta_x of the mid-line: the flanges' lines and the web's, d up from the centroid
    flanges = sum(t * w ** 3 / 12 * (z - zc) + t * w * (z - zc) ** 3
                  for w, t, z in [(0.3, 0.02, 1.24), (0.5, 0.03, 0.015)])
    web = 0.012 * ((1.24 - zc) ** 4 - (0.015 - zc) ** 4) / 4
    s = dict(A=p.area, I=p.iy, Iz=p.iz, J=p.j, Iw=p.warping_constant, d0=d0,
             beta=(flanges + web) / p.iy - 2 * d0)
    m = v.Model()
    mat = m.add_material(E, nu=NU)
    sec = m.add_section(*p.to_props(), exty=p.shear_centre[0], extz=d0)
    m.add_warping_section(sec, s["Iw"], s["beta"])
    nodes = [m.add_node(L * k / 8, 0.0, 0.0) for k in range(9)]
    bars = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    lc = m.load_case()
    lc.nodal_force(nodes[0], fx=p0, my=-m0)
    lc.nodal_force(nodes[-1], fx=-p0, my=m0)
    assert m.lateral_torsional_buckling(bars).critical_multiplier == pytest.approx(closed_form(s, m0, p0), rel=1e-4)
