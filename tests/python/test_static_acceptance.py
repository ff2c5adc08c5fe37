"""What the static solve accepts when its stiffness is ill-conditioned: the rounding of forces judged against
forces and of moments against moments, the same decision and the same digits in N.m, kN.m and N.mm, every
accepted bar force within 1e-4 of the largest of its kind, and refusals that name the bar a stiffness contrast
is owed to (or the coordinate, or the property, that overflows)."""
import re

import numpy as np
import pytest

import vantelorix as vx

# Force and length of each system of units, in N and m.
UNITS = {"N.m": (1.0, 1.0), "kN.m": (1e3, 1.0), "N.mm": (1.0, 1e-3)}
BOUND = 1e-4


def scaled_model(unit, option="plane"):
    """A model, and the unit's numbers of force per N and of length per m."""
    f, l = UNITS[unit]
    return vx.Model(option), 1.0 / f, 1.0 / l


@pytest.mark.parametrize("e", [2.1e11, 2e13, 1e14, 1e15])
def test_a_stiff_bar_turning_on_torsion_springs_solves(e):
    """A 10 m bar on heave and torsion springs under equal end torques turns rigidly: it carries no force at
    all, and the answer is the spring rotation M / krx, however stiff the bar (1e15 made the force scale 0/0)."""
    m = vx.Model()
    mat = m.add_material(E=e, nu=0.3)
    sec = m.add_section(sx=0.5, ix=0.3, iy=0.2, iz=2.0)
    a, b = m.add_node(0.0, 0.0, 0.0), m.add_node(10.0, 0.0, 0.0)
    bar = m.add_bar(a, b, sec, mat)
    for n in (a, b):
        m.support(n, "dx dy rz")
        m.elastic_support(n, kz=3.55e5, krx=1.42e8)
    lc = m.load_case()
    lc.nodal_force(a, mx=1e5)
    lc.nodal_force(b, mx=1e5)
    r = m.solve()
    for n in (a, b):
        assert r.node_disp(n, "rx") == pytest.approx(1e5 / 1.42e8, rel=1e-9)
        assert r.reaction(n, "rx") == pytest.approx(-1e5, rel=1e-9)
    for comp in ("N", "Ty", "Tz", "Mx", "My", "Mz"):
        assert abs(r.bar_force_at(bar, comp, 0.5)) <= 1e-9 * 1e5


def test_a_section_model_under_a_wind_moment_alone_runs_its_buffeting():
    """The deck section on its heave and torsion springs, loaded by its moment coefficient alone: the mean
    step solves (a pure torque makes no bar force) and the spectral buffeting runs."""
    m = vx.Model()
    mat = m.add_material(E=1e15, nu=0.3)
    sec = m.add_section(sx=0.5, ix=0.3, iy=0.2, iz=2.0)
    a, b = m.add_node(0.0, 0.0, 10.0), m.add_node(10.0, 0.0, 10.0)
    m.add_bar(a, b, sec, mat)
    for n in (a, b):
        m.support(n, "dx dy rz")
        m.elastic_support(n, kz=3.55e5, krx=1.42e8)
    modes = m.modal_analysis([(n, [5e3, 5e3, 5e3, 2e4, 2e4, 2e4]) for n in (a, b)])
    prof = vx.wind_profile_power(30.0, 10.0, 0.0)
    aero = vx.WindField(prof, (0.0, 1.0, 0.0), default_aero=vx.aero_section_constant(4.0, 0.0, 0.0, 0.05))
    grid = vx.FrequencyGrid(0.01, 5.0, 64)
    tf = vx.TurbulenceField(vx.turbulence_constant(0.12), vx.turbulence_constant(0.06),
                            [(120.0, 1, 1), (1, 1, 1), (12.0, 1, 1)], "von karman", 10.0, 8.0, grid)
    r = m.spectral_buffeting(modes, tf, aero, 0.02)
    m.wind_loadcase(aero)
    s = m.solve()
    for n in (a, b):
        assert r.mean_at(n, 3) == s.node_disp(n, "rx") != 0.0
        assert r.mean_at(n, 2) == 0.0
        assert r.rms_at(n, 3) > 0.0
    # The springs carry the whole torque: the bar turns rigidly.
    assert s.node_disp(a, "rx") == pytest.approx(s.node_disp(b, "rx"), rel=1e-12)


def girder_on_posts(bars, factor, unit):
    """A 100 m steel box girder (A 0.5 m2, I 2 m4) cut into `bars` bars, on two 1 m posts `factor` times as
    stiff, pinned at the foot of the first and on a roller at the foot of the second, under 10 kN/m."""
    m, fo, le = scaled_model(unit)
    steel = m.add_material(E=2.1e11 * fo / le**2)
    post = m.add_material(E=2.1e11 * factor * fo / le**2)
    sec = m.add_section(sx=0.5 * le**2, iz=2.0 * le**4)
    deck = [m.add_node(100.0 * i / bars * le, 0.0, 0.0) for i in range(bars + 1)]
    girder = [m.add_bar(deck[i], deck[i + 1], sec, steel) for i in range(bars)]
    feet = [m.add_node(0.0, -1.0 * le, 0.0), m.add_node(100.0 * le, -1.0 * le, 0.0)]
    posts = [m.add_bar(feet[0], deck[0], sec, post), m.add_bar(feet[1], deck[-1], sec, post)]
    m.support(feet[0], "dx dy")
    m.support(feet[1], "dy")
    lc = m.load_case()
    for g in girder:
        lc.bar_uniform(g, wy=-1e4 * fo / le)
    return m, feet, girder, posts


@pytest.mark.parametrize("factor", [1e4, 1e6, 1e7, 1e8, 1e9, 1e10])
@pytest.mark.parametrize("bars", [200, 2000])
def test_posts_far_stiffer_than_the_girder_one_decision_in_every_unit(bars, factor):
    """The roller post carries no shear and the girder no end moment: accepted, they hold within 1e-4 of the
    500 kN reaction and of the 12,500 kN.m span moment, with the same digits in every unit; refused, in every
    unit, naming the post against the girder bar beside it."""
    outcomes = {}
    for unit, (f, l) in UNITS.items():
        m, feet, girder, posts = girder_on_posts(bars, factor, unit)
        try:
            r = m.solve()
        except ValueError as e:
            outcomes[unit] = str(e)
            continue
        outcomes[unit] = np.array([r.reaction(feet[0], "dy") * f, r.reaction(feet[1], "dy") * f,
                                   r.bar_force_at(posts[1], "Ty", 0.5) * f, r.bar_force_at(posts[0], "Ty", 0.5) * f,
                                   r.bar_force_at(girder[-1], "Mz", 1.0) * f * l,
                                   r.bar_force_at(girder[bars // 2 - 1], "Mz", 1.0) * f * l])
    refused = [isinstance(o, str) for o in outcomes.values()]
    assert len(set(refused)) == 1, outcomes
    if refused[0]:
        for text in outcomes.values():
            assert f"bar {bars + 2} is " in text or f"bar {bars + 1} is " in text, text
            assert " times as stiff as bar " in text and "near-mechanism" not in text, text
        return
    scale = np.array([5e5, 5e5, 5e5, 5e5, 1.25e7, 1.25e7])
    want = np.array([5e5, 5e5, 0.0, 0.0, 0.0, 1.25e7])
    for got in outcomes.values():
        assert np.all(np.abs(got - want) <= BOUND * scale), got
    first = outcomes["N.m"]
    for got in outcomes.values():
        assert np.all(np.abs(got - first) <= BOUND * scale), (got, first)


def short_bar_among_long_ones():
    m = vx.Model("plane")
    mat = m.add_material(E=2.1e11, nu=0.3)
    sec = m.add_section(sx=0.05, iz=1e-3)
    xs = [0.0, 1.0, 2.0, 3.0, 3.0001, 4.0, 5.0, 6.0]
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(len(xs) - 1)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wy=-1e4)
    return m


def overflowing(e=2.1e11, sx=0.05, x=5.0, iz=1e-3, tail=5.0):
    m = vx.Model("plane")
    mat = m.add_material(E=e, nu=0.3)
    sec = m.add_section(sx=sx, iz=iz)
    a, b, c = m.add_node(0.0, 0.0, 0.0), m.add_node(x, 0.0, 0.0), m.add_node(x + tail, 0.0, 0.0)
    m.add_bar(a, b, sec, mat)
    m.add_bar(b, c, sec, mat)
    m.support(a, "dx dy")
    m.support(c, "dy")
    m.load_case().nodal_force(b, fy=-1e4)
    return m


RIGID = "; a bar 1e3 to 1e4 times as stiff as those beside it is already rigid for them"
UNDERFLOW = ("analysis failed: bar 1: its stiffness cannot be formed in double-precision numbers: a rigidity per "
             "length of {} is too small ({}, J = 0, length 5); give E and the section in other units")
SHORT = ("analysis failed: model error: bar 1: it is {} long, shorter than 2.2e-16: its local axes and stiffness "
         "cannot be formed in double-precision numbers; give the coordinates in smaller units")
OVERFLOW = ("analysis failed: bar 1: its stiffness overflows the range of double-precision numbers ({}, Iy = 0, "
            "Iz = 0.001, J = 0, length 5); give E and the section in other units")


@pytest.mark.parametrize("build, text", [
    (lambda: girder_on_posts(200, 1e8, "N.m")[0],
     "analysis failed: load case 1: the rounding of the displacements leaves the forces of bar 202 uncertain by "
     "6.63e-4 of the largest force: bar 202 is 1.2e7 times as stiff as bar 200 beside it" + RIGID),
    (lambda: girder_on_posts(200, 1e10, "N.m")[0],
     "analysis failed: matrix not positive-definite (pivot at position 203 in elimination order is 2.10e-14 of its "
     "diagonal: a zero-energy mode left by rounding): bar 201 is 1.2e9 times as stiff as bar 1 beside it" + RIGID +
     " (else check for a mechanism / unrestrained DOF)"),
    # The uncertainty is itself rounding: 2.15e-2 or 2.54e-2 as the BLAS
    # kernels round (Prescott's, Haswell's): its form is read, not its digits.
    (short_bar_among_long_ones,
     re.compile(re.escape("analysis failed: load case 1: the rounding of the displacements leaves the forces of bar 4 "
                          "uncertain by ") + r"\d\.\d\de-2" +
                re.escape(" of the largest force: bar 4 is 2.4e11 times as stiff as bar 3 beside it (0.0001 long "
                          "against 1)" + RIGID))),
    (lambda: overflowing(e=1e308), OVERFLOW.format("E = 1e308, A = 0.05")),
    (lambda: overflowing(sx=1e308), OVERFLOW.format("E = 210000000000, A = 1e308")),
    (lambda: overflowing(x=1e200),
     "analysis failed: model error: node 2: x = 1e200 overflows: the model spans 1e200 along x, and a length that "
     "long cubed leaves the range of double-precision numbers; give the coordinates in larger units"),
    # Numbers too small are not called an overflow (E, I), nor a zero length (a bar of 1e-300 m, whose square
    # underflows, or of 1e-20 m, the whole model that small).
    (lambda: overflowing(e=1e-300), UNDERFLOW.format("8.0e-306", "E = 1e-300, A = 0.05, Iy = 0, Iz = 0.001")),
    (lambda: overflowing(iz=1e-300), UNDERFLOW.format("1.7e-291", "E = 210000000000, A = 0.05, Iy = 0, Iz = 1e-300")),
    (lambda: overflowing(x=1e-300, tail=1e-300), SHORT.format("1e-300")),
    (lambda: overflowing(x=1e-20, tail=1e-20), SHORT.format("1e-20")),
])
def test_refusals_name_the_bar_the_contrast_is_owed_to(build, text):
    with pytest.raises(ValueError) as e:
        build().solve()
    if isinstance(text, re.Pattern):
        assert text.fullmatch(str(e.value)), str(e.value)
    else:
        assert str(e.value) == text


def beam_on_a_soft_spring(braced=False):
    """A beam on a lateral spring at 1e-13 of its bending stiffness; `braced`: and apart from it a post braced
    by a 0.5 m strut 1e5 times as stiff, sound and nothing to do with the beam."""
    m = vx.Model("plane")
    mat = m.add_material(E=2.1e11, nu=0.3)
    sec = m.add_section(sx=0.01, iz=3.9e-4)
    n = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(3)]
    for i in range(2):
        m.add_bar(n[i], n[i + 1], sec, mat)
    m.support(n[1], "dx dy")
    m.elastic_support(n[0], ky=1e-13 * 12 * 2.1e11 * 3.9e-4 / 5.0**3)
    if braced:
        add_braced_post(m, 20.0, sec, mat)
    m.load_case().nodal_force(n[2], fy=-1e4)
    return m


def add_braced_post(m, x, sec, mat):
    """A 4 m post clamped at x, its head held by a 0.5 m strut 1e5 times as stiff, pinned at its far end."""
    stiff = m.add_material(E=1e5 * 2.1e11, nu=0.3)
    foot, head, far = m.add_node(x, 0.0, 0.0), m.add_node(x, 4.0, 0.0), m.add_node(x + 0.5, 4.0, 0.0)
    m.add_bar(foot, head, sec, mat)
    m.add_bar(head, far, sec, stiff)
    m.support(foot, "dx dy rz")
    m.support(far, "dx dy")


def test_a_spring_far_too_soft_is_still_a_near_mechanism():
    """A beam on a lateral spring at 1e-13 of its bending stiffness: no bar stands out, the motion far
    larger than the bars' deformation is named."""
    with pytest.raises(ValueError) as e:
        beam_on_a_soft_spring().solve()
    assert str(e.value).startswith("analysis failed: solve error: near-singular system (load case 1: the rounding of "
                                   "the displacements leaves the ")
    assert "(a motion far larger than the bars' deformation); the model is near-singular" in str(e.value)


def settled_girder(bars, unit):
    """A 100 m steel girder (A 0.05 m2, I 0.04 m4) clamped at one end, its roller at the other settling 10 mm."""
    m, fo, le = scaled_model(unit)
    mat = m.add_material(E=2.1e11 * fo / le**2)
    sec = m.add_section(sx=0.05 * le**2, iz=0.04 * le**4)
    nodes = [m.add_node(100.0 * i / bars * le, 0.0, 0.0) for i in range(bars + 1)]
    girder = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(bars)]
    m.support(nodes[0], "dx dy rz")
    m.support(nodes[-1], "dy")
    m.load_case().support_disp(nodes[-1], dy=-0.01 * le)
    return m, girder


@pytest.mark.parametrize("bars", [3000, 20000])
def test_a_settling_support_one_decision_in_every_unit(bars):
    """The forces a settlement makes are judged with it: the bars beside the settled support read it, and the
    accuracy steps go by the girder's strain energy, not by the far larger work of the forces the settlement
    brings at the free DOFs (which let 3,000 bars answer 4e-4 off and 20,000 bars 3e-2 off).  Accepted, every
    end moment and shear is the propped cantilever's, R = 3 EI d / L^3 (252 N) and M = R (L - x)."""
    R, L = 3 * 2.1e11 * 0.04 * 0.01 / 100.0**3, 100.0
    x = np.arange(bars + 1) * L / bars
    want_m = -R * (L - np.stack([x[:-1], x[1:]], 1))
    refused = {}
    for unit, (f, l) in UNITS.items():
        m, girder = settled_girder(bars, unit)
        try:
            r = m.solve()
        except ValueError as e:
            refused[unit] = str(e)
            continue
        refused[unit] = None
        got_m = np.array([[r.bar_force_at(b, "Mz", xi) * f * l for xi in (0.0, 1.0)] for b in girder])
        got_t = np.array([[r.bar_force_at(b, "Ty", xi) * f for xi in (0.0, 1.0)] for b in girder])
        assert np.abs(got_m - want_m).max() <= 1e-8 * R * L, unit
        assert np.abs(got_t + R).max() <= BOUND * R, unit
    assert len({text is None for text in refused.values()}) == 1, refused
    for text in refused.values():
        assert text is None or f"the forces of bar {bars} uncertain" in text, text


def cantilever_on_a_stiff_skew_spring():
    """A 40 m cantilever of 10 bars whose tip rests on a coupled spring of 1e22 N/m along 30 degrees, the
    same braced post beside it: the tip moves 2 m across the spring, whose force 1e22 times that motion's
    rounding cannot carry."""
    m = vx.Model("plane")
    mat = m.add_material(E=2.1e11)
    sec = m.add_section(sx=0.05, iz=0.04)
    nodes = [m.add_node(4.0 * i, 0.0, 0.0) for i in range(11)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(10)]
    m.support(nodes[0], "dx dy rz")
    c, s = np.cos(np.radians(30.0)), np.sin(np.radians(30.0))
    k = np.zeros((6, 6))
    k[:2, :2] = 1e22 * np.outer([c, s], [c, s])
    m.elastic_full_support(nodes[-1], [k[i, j] for j in range(6) for i in range(j, 6)])
    add_braced_post(m, 60.0, sec, mat)
    lc = m.load_case()
    for b in bars:
        lc.bar_uniform(b, wy=-5e4)
    return m


def girder_on_stiff_bearing_links(bars):
    """A 40 m steel girder (A 0.05 m2, I 0.04 m4) on two 0.5 m bearing links (A 1 m2, I 1 m4) of E x 1e7,
    under 50 kN/m: cut into 4,000 bars, the links are only 2e3 times as stiff as the 1 cm girder bars."""
    m = vx.Model("plane")
    steel, rigid = m.add_material(E=2.1e11), m.add_material(E=2.1e18)
    sg, sl = m.add_section(sx=0.05, iz=0.04), m.add_section(sx=1.0, iz=1.0)
    deck = [m.add_node(40.0 * i / bars, 0.0, 0.0) for i in range(bars + 1)]
    girder = [m.add_bar(deck[i], deck[i + 1], sg, steel) for i in range(bars)]
    feet = [m.add_node(0.0, -0.5, 0.0), m.add_node(40.0, -0.5, 0.0)]
    m.add_bar(feet[0], deck[0], sl, rigid)
    m.add_bar(feet[1], deck[-1], sl, rigid)
    m.support(feet[0], "dx dy")
    m.support(feet[1], "dy")
    lc = m.load_case()
    for b in girder:
        lc.bar_uniform(b, wy=-5e4)
    return m


# Near a mechanism the share is itself made of rounding (the force of the step
# not taken), so only its order is pinned there; the bar or spring named is not.
@pytest.mark.parametrize("build, named, not_named", [
    # Before: "... bar 4 is 1.5e6 times as stiff as bar 3 beside it", the sound brace far from the beam.
    (lambda: beam_on_a_soft_spring(braced=True),
     r"leaves the forces of bar 2 uncertain by \d\.\d\de-3 of the largest force \(a motion far larger than the bars' "
     r"deformation\); the model is near-singular", "as stiff as"),
    # Before: "the force of a spring ...: bar 12 is 3.1e7 times as stiff as bar 11 beside it".
    (cantilever_on_a_stiff_skew_spring,
     r"leaves the force of the spring at node 11 uncertain by \d\.\d\de-3 of the largest force \(a motion", "as stiff as"),
    # Before: "... bar 1602 is 0.01 long, 3.2e-3 of its section's depth (3.098); fewer, longer bars carry the
    # same answer", a girder bar, where the link is what the rounding comes from at any mesh.
    (lambda: girder_on_stiff_bearing_links(4000),
     re.escape("leaves the forces of bar 4002 uncertain by 8.85e-4 of the largest force: bar 4002 is 2.0e3 times "
               "as stiff as bar 4000 beside it" + RIGID), "long, "),
])
def test_a_refusal_names_what_made_its_values_uncertain_not_a_bar_elsewhere(build, named, not_named):
    with pytest.raises(ValueError) as e:
        build().solve()
    assert re.search(named, str(e.value)) and not_named not in str(e.value), str(e.value)


# Two 30 m spans of 1 m bars (A 0.5 m2, I 0.7 m4) whose pier bearing is a node `gap` metres off the deck node
# along the deck, joined to it by a bar of the girder's section, as imported geometry has it; 20 kN/m on the
# girder and the pier settling 10 mm.
SPAN_BARS, SETTLEMENT, UDL, SECTION = 30, -0.01, -2e4, (2.1e11, 0.5, 0.7)


def deck_node_x(gap):
    return np.append(np.linspace(0.0, 60.0, 2 * SPAN_BARS + 1), 30.0 + gap)


def long_double_reactions(gap, loaded):
    """The vertical reactions (abutment, pier bearing, abutment) of the deck, by a direct stiffness solve in
    extended precision: the bearing bar's shear is read from displacements whose rounding is 2e-20 of the
    10 mm motion, not 1e-16."""
    ld = np.longdouble
    e, a, i = (ld(v) for v in SECTION)
    x = deck_node_x(gap).astype(ld)
    bars = [(k, k + 1) for k in range(2 * SPAN_BARS)] + [(SPAN_BARS, 2 * SPAN_BARS + 1)]
    n = 3 * len(x)
    k_full, f_full = np.zeros((n, n), ld), np.zeros(n, ld)
    for b, (p, q) in enumerate(bars):
        length = x[q] - x[p]
        ea, ei = e * a / length, e * i / length**3
        ke = np.array([[ea, 0, 0, -ea, 0, 0],
                       [0, 12 * ei, 6 * ei * length, 0, -12 * ei, 6 * ei * length],
                       [0, 6 * ei * length, 4 * ei * length**2, 0, -6 * ei * length, 2 * ei * length**2],
                       [-ea, 0, 0, ea, 0, 0],
                       [0, -12 * ei, -6 * ei * length, 0, 12 * ei, -6 * ei * length],
                       [0, 6 * ei * length, 2 * ei * length**2, 0, -6 * ei * length, 4 * ei * length**2]], ld)
        dofs = [3 * p, 3 * p + 1, 3 * p + 2, 3 * q, 3 * q + 1, 3 * q + 2]
        k_full[np.ix_(dofs, dofs)] += ke
        if loaded and b < 2 * SPAN_BARS:
            w = ld(UDL)
            f_full[dofs] += [0, w * length / 2, w * length**2 / 12, 0, w * length / 2, -w * length**2 / 12]
    pier = 2 * SPAN_BARS + 1
    fixed = {0: ld(0), 1: ld(0), 3 * 2 * SPAN_BARS + 1: ld(0), 3 * pier + 1: ld(SETTLEMENT)}
    free = [d for d in range(n) if d not in fixed]
    u = np.zeros(n, ld)
    for d, value in fixed.items():
        u[d] = value
    kff = k_full[np.ix_(free, free)]
    rhs = f_full[free] - k_full[np.ix_(free, list(fixed))] @ np.array(list(fixed.values()), ld)
    for c in range(len(free)):  # Gaussian elimination, no pivoting (K is positive definite)
        factor = kff[c + 1:, c] / kff[c, c]
        kff[c + 1:, c:] -= np.outer(factor, kff[c, c:])
        rhs[c + 1:] -= factor * rhs[c]
    for c in reversed(range(len(free))):
        rhs[c] = (rhs[c] - kff[c, c + 1:] @ rhs[c + 1:]) / kff[c, c]
    u[free] = rhs
    r = k_full @ u - f_full
    return np.array([r[1], r[3 * pier + 1], r[3 * 2 * SPAN_BARS + 1]], float)


def settled_deck(gap, unit, road):
    """The deck's three vertical reactions in N, settled by `road`: a load case with the 20 kN/m ("solve")
    or without it ("alone"), a second `Stage` after the loaded first, or a timeline's `jack` after `charg`."""
    m, fo, le = scaled_model(unit)
    mat = m.add_material(E=SECTION[0] * fo / le**2, nu=0.3)
    sec = m.add_section(sx=SECTION[1] * le**2, iz=SECTION[2] * le**4)
    nodes = [m.add_node(x * le, 0.0, 0.0) for x in deck_node_x(gap)]
    girder = [m.add_bar(nodes[k], nodes[k + 1], sec, mat) for k in range(2 * SPAN_BARS)]
    bearing_bar = m.add_bar(nodes[SPAN_BARS], nodes[-1], sec, mat)
    supports = [nodes[0], nodes[-1], nodes[-2]]
    m.support(supports[0], "dx dy")
    m.support(supports[1], "dy")
    m.support(supports[2], "dy")
    w, settle = UDL * fo / le, SETTLEMENT * le
    if road in ("solve", "alone"):
        lc = m.load_case()
        for b in girder if road == "solve" else ():
            lc.bar_uniform(b, wy=w)
        lc.support_disp(supports[1], dy=settle)
        solved, case = m.solve, 0
    elif road == "stage":
        loaded, settled = vx.Stage(), vx.Stage()
        loaded.activate_bars(girder + [bearing_bar])
        loaded.activate_supports(supports)
        for b in girder:
            loaded.bar_uniform(b, wy=w)
        settled.support_disp(supports[1], dy=settle)
        solved, case = (lambda: m.solve_staged_construction([loaded, settled])), 1
    else:
        tl, loads = vx.Timeline(), vx.PhaseLoads()
        tl.activate(girder + [bearing_bar], supports)
        for b in girder:
            loads.bar_uniform(b, wy=w)
        tl.charg(loads)
        tl.jack(supports[1], "dy", settle)
        tl.etat("settled")
        solved, case = (lambda: m.solve_phasage(vx.Concrete("ec2", 30.0, material=999), 0.0, tl).results()), 0
    try:
        r = solved()
    except ValueError as e:
        return str(e), bearing_bar
    return np.array([r.reaction(n, "dy", case) * fo**-1 for n in supports]), bearing_bar


@pytest.mark.parametrize("road", ["solve", "alone", "stage", "jack"])
@pytest.mark.parametrize("unit", ["N.m", "N.mm"])
@pytest.mark.parametrize("gap", [1e-3, 2e-3, 5e-3, 1e-2])
def test_a_settlement_beside_a_millimetre_bar_in_balance_or_refused(gap, unit, road):
    """The bearing bar carries the settlement almost rigidly: its shear, the pier reaction, is read from
    displacements whose rounding is a share of the whole 10 mm motion.  Before, with K well-conditioned, no
    case was measured: 1 mm answered the pier 1,373 N off and the reactions 1,373 N out of balance with the
    1,200 kN load (settlement alone 1,539 N).  Accepted now, the reactions are the extended-precision solve's
    and in balance within 1e-4 of the largest; else refused, naming the bearing bar."""
    got, bearing_bar = settled_deck(gap, unit, road)
    if isinstance(got, str):
        assert f"leaves the forces of bar {bearing_bar} uncertain" in got and "times as stiff as" in got, got
        assert gap < 1e-2, got
        return
    want = long_double_reactions(gap, loaded=road != "alone")
    scale = np.abs(want).max()
    load = 0.0 if road == "alone" else -UDL * 60.0
    assert abs(got.sum() - load) <= BOUND * scale, (got.sum(), load)
    assert np.abs(got - want).max() <= BOUND * scale, (got, want)


@pytest.mark.parametrize("gap", [None, 1e-3])
def test_a_settlement_that_turns_a_span_rigidly(gap):
    """A 30 m span of 30 bars on two bearings, one settling 10 mm: the span turns about the other bearing and
    carries nothing.  Its forces are the rounding of zero, answered as such; with the bearing 1 mm off the span's
    end node, the bearing bar reads the rounding of the motion as 1,140 N (answered before): refused, naming
    it."""
    m = vx.Model("plane")
    mat = m.add_material(E=2.1e11, nu=0.3)
    sec = m.add_section(sx=0.5, iz=0.7)
    nodes = [m.add_node(float(x), 0.0, 0.0) for x in range(31)]
    bars = [m.add_bar(nodes[k], nodes[k + 1], sec, mat) for k in range(30)]
    if gap:
        nodes.append(m.add_node(30.0 + gap, 0.0, 0.0))
        bars.append(m.add_bar(nodes[-2], nodes[-1], sec, mat))
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    m.load_case().support_disp(nodes[-1], dy=-0.01)
    if gap:
        with pytest.raises(ValueError, match=f"bar {bars[-1]} is 1.0e9 times as stiff as bar {bars[-2]} beside it"):
            m.solve()
        return
    r = m.solve()
    assert r.node_disp(nodes[15], "dy") == pytest.approx(-0.005, rel=1e-12)
    assert max(abs(r.bar_force_at(b, c, xi)) for b in bars for c in ("N", "Ty", "Mz") for xi in (0.0, 1.0)) < 1e-4


@pytest.mark.parametrize("bars, unit", [(100, "N.m"), (1000, "N.mm")])
def test_a_rigid_settlement_of_a_finely_meshed_span_is_answered(bars, unit):
    """A 100 m span on two bearings, one settling 10 mm, in bars fine enough that K's condition costs digits: the
    span turns about its other bearing as the 30-bar span does.  Before, the steps that a settlement takes on such a
    K stalled on the rounding of zero and the case was refused as near-singular, "under-restrained"."""
    m, fo, le = scaled_model(unit)
    ei, span, settle = 2.1e11 * 0.7, 100.0, -0.01
    mat = m.add_material(E=2.1e11 * fo / le**2, nu=0.3)
    sec = m.add_section(sx=0.5 * le**2, iz=0.7 * le**4)
    nodes = [m.add_node(span * k / bars * le, 0.0, 0.0) for k in range(bars + 1)]
    girder = [m.add_bar(a, b, sec, mat) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    m.load_case().support_disp(nodes[-1], dy=settle * le)
    r = m.solve()
    assert r.node_disp(nodes[bars // 2], "dy") / le == pytest.approx(settle / 2, rel=1e-9)
    # Nothing is carried: every force is rounding, far below what the same motion makes where it is held (the
    # end shear and moment of a propped cantilever of the span, 3 EI d / L^3 and 3 EI d / L^2).
    shear = max(abs(r.bar_force_at(b, c, xi)) / fo for b in girder for c in ("N", "Ty") for xi in (0.0, 1.0))
    moment = max(abs(r.bar_force_at(b, "Mz", xi)) / (fo * le) for b in girder for xi in (0.0, 1.0))
    assert shear < 1e-5 * 3 * ei * abs(settle) / span**3 and moment < 1e-5 * 3 * ei * abs(settle) / span**2


@pytest.mark.parametrize("factor", [1e3, 1e4])
@pytest.mark.parametrize("bars", [20, 300])
@pytest.mark.parametrize("turn, far", [(0.0, 0.0), (0.7, 1e5)])
@pytest.mark.parametrize("unit", list(UNITS))
def test_a_deck_on_rigid_posts_turned_by_a_settlement_is_answered(unit, turn, far, bars, factor):
    """A 30 m deck (A 0.5 m2, I 0.7 m4) on two 1 m posts of its section `factor` times as stiff, the way out the
    refusals recommend, pinned at one foot, the other foot on a roller settling 10 mm: the deck and posts turn
    rigidly about the pinned foot and every force is 0.  The posts read the rounding of the motion times their
    own stiffness, thousandths of a newton.  Before, they were refused as standing out by stiffness ("bar 22 is
    3.4e3 times as stiff as bar 20 beside it") where the same settlement held by the deck makes 160 kN."""
    m, fo, le = scaled_model(unit)
    span, settle, ei = 30.0, -0.01, 2.1e11 * 0.7
    c, s = np.cos(turn), np.sin(turn)

    def at(x, y):
        return np.array([c * x - s * y + far, s * x + c * y + far])

    def node(x, y):
        p = at(x, y) * le
        return m.add_node(p[0], p[1], 0.0)

    deck_mat = m.add_material(E=2.1e11 * fo / le**2, nu=0.3)
    post_mat = m.add_material(E=2.1e11 * factor * fo / le**2, nu=0.3)
    sec = m.add_section(sx=0.5 * le**2, iz=0.7 * le**4)
    xs = [span * k / bars for k in range(bars + 1)]
    deck = [node(x, 0.0) for x in xs]
    bars_ = [m.add_bar(a, b, sec, deck_mat) for a, b in zip(deck, deck[1:])]
    feet = [node(0.0, -1.0), node(span, -1.0)]
    bars_ += [m.add_bar(feet[0], deck[0], sec, post_mat), m.add_bar(feet[1], deck[-1], sec, post_mat)]
    m.support(feet[0], "dx dy")
    m.support(feet[1], "dy")
    m.load_case().support_disp(feet[1], dy=settle * le)
    r = m.solve()
    # The rigid turn about the pinned foot that takes the other foot down by the settlement.
    pin = at(0.0, -1.0)
    theta = settle / (at(span, -1.0)[0] - pin[0])
    for k in (0, bars // 2, bars):
        p = at(xs[k], 0.0)
        want = theta * np.array([-(p[1] - pin[1]), p[0] - pin[0]])
        got = np.array([r.node_disp(deck[k], "dx"), r.node_disp(deck[k], "dy")]) / le
        assert np.abs(got - want).max() <= 1e-9 * abs(settle), (k, got, want)
    # Every force is rounding, within 1e-4 of what the settlement makes where the deck holds it (a propped
    # cantilever's end shear 3 EI d / L^3, 160 kN, and moment 3 EI d / L^2).
    shear = 3.0 * ei * abs(settle) / span**3
    forces = max(abs(r.bar_force_at(b, k, xi)) / fo for b in bars_ for k in ("N", "Ty") for xi in (0.0, 1.0))
    moments = max(abs(r.bar_force_at(b, "Mz", xi)) / (fo * le) for b in bars_ for xi in (0.0, 1.0))
    reactions = max(abs(r.reaction(f, d)) / fo for f in feet for d in ("dx", "dy"))
    assert max(forces, reactions) <= BOUND * shear and moments <= BOUND * shear * span, (forces, reactions, moments)


# A handrail of a 48.3 x 3 mm tube (A 4.2e-4 m2, I 1.1e-7 m4), a rail 1 m above the deck on a post every 1.5 m:
# some 6e6 times as soft in bending as the deck.
HANDRAIL = (4.2e-4, 1.1e-7)


def deck_with_handrail(unit, turn, far, bars, road="solve", posts=None):
    """The 30 m deck (A 0.5 m2, I 0.7 m4) in `bars` bars with its handrail, turned in plan by `turn` and moved
    `far` away, pinned at one end and on a roller at the other settling 10 mm, by a load case, a second `Stage`
    or a timeline's `jack`; with `posts`, each end stands on a 1 m post of the deck's section that many times as
    stiff.  How to solve it, the case, the deck nodes, every bar, the posts, the feet and the units."""
    m, fo, le = scaled_model(unit)
    c, s = np.cos(turn), np.sin(turn)

    def node(x, y):
        return m.add_node((c * x - s * y + far) * le, (s * x + c * y + far) * le, 0.0)

    mat = m.add_material(E=2.1e11 * fo / le**2, nu=0.3)
    sec = m.add_section(sx=0.5 * le**2, iz=0.7 * le**4)
    tube = m.add_section(sx=HANDRAIL[0] * le**2, iz=HANDRAIL[1] * le**4)
    deck = [node(30.0 * k / bars, 0.0) for k in range(bars + 1)]
    rail = [node(1.5 * k, 1.0) for k in range(21)]
    every = [m.add_bar(a, b, sec, mat) for a, b in zip(deck, deck[1:])]
    every += [m.add_bar(a, b, tube, mat) for a, b in zip(rail, rail[1:])]
    every += [m.add_bar(a, b, tube, mat) for a, b in zip(deck[:: bars // 20], rail)]
    feet, links = [deck[0], deck[-1]], []
    if posts:
        rigid = m.add_material(E=2.1e11 * posts * fo / le**2, nu=0.3)
        feet = [node(0.0, -1.0), node(30.0, -1.0)]
        links = [m.add_bar(f, d, sec, rigid) for f, d in zip(feet, (deck[0], deck[-1]))]
    every += links
    m.support(feet[0], "dx dy")
    m.support(feet[1], "dy")
    settle = -0.01 * le
    if road == "solve":
        m.load_case().support_disp(feet[1], dy=settle)
        solved, case = m.solve, 0
    elif road == "stage":
        built, settled = vx.Stage(), vx.Stage()
        built.activate_bars(every)
        built.activate_supports(feet)
        settled.support_disp(feet[1], dy=settle)
        solved, case = (lambda: m.solve_staged_construction([built, settled])), 1
    else:
        tl = vx.Timeline()
        tl.activate(every, feet)
        tl.jack(feet[1], "dy", settle)
        tl.etat("settled")
        solved, case = (lambda: m.solve_phasage(vx.Concrete("ec2", 30.0, material=999), 0.0, tl).results()), 0
    return solved, case, deck, every, links, feet, (fo, le, c, s)


@pytest.mark.parametrize("road", ["solve", "stage", "jack"])
@pytest.mark.parametrize("bars", [20, 300])
@pytest.mark.parametrize("turn, far", [(0.0, 0.0), (0.7, 1e5)])
@pytest.mark.parametrize("unit", list(UNITS))
def test_a_deck_with_a_handrail_turned_by_a_settlement_is_answered(unit, turn, far, bars, road):
    """Deck and handrail turn rigidly about the pinned end and every force is 0.  Each bar reads the rounding of
    the motion times its own stiffness (micronewtons to hundredths of a newton in the deck, less in the handrail).  Before, that rounding was
    held against what the settlement would make bending the handrail alone (1e-10 N for 10 mm) and the case was
    refused ("bar 20 is 5.9e3 times as stiff as bar 60 beside it") where the deck holding it makes 8 kN."""
    solved, case, deck, every, _, feet, (fo, le, c, s) = deck_with_handrail(unit, turn, far, bars, road)
    r = solved()
    theta = -0.01 / (30.0 * c)  # the turn about the pinned end that takes the roller down by 10 mm
    for k in (0, bars // 2, bars):
        x = 30.0 * k / bars
        want = theta * np.array([-s * x, c * x])
        got = np.array([r.node_disp(deck[k], d, case) for d in ("dx", "dy")]) / le
        assert np.abs(got - want).max() <= 1e-9 * 0.01, (k, got, want)
    # Rounding: within 1e-6 of what the settlement makes where the deck holds it (a propped cantilever's end
    # shear 3 EI d / L^3, 160 kN, and moment 3 EI d / L^2).
    shear = 1e-2 * 3.0 * 2.1e11 * 0.7 * 0.01 / 30.0**3
    forces = max(abs(r.bar_force_at(b, k, xi, case)) / fo for b in every for k in ("N", "Ty") for xi in (0.0, 1.0))
    moments = max(abs(r.bar_force_at(b, "Mz", xi, case)) / (fo * le) for b in every for xi in (0.0, 1.0))
    reactions = max(abs(r.reaction(f, d, case)) / fo for f in feet for d in ("dx", "dy"))
    assert max(forces, reactions) <= BOUND * shear and moments <= BOUND * shear * 30.0, (forces, reactions, moments)


@pytest.mark.parametrize("unit", list(UNITS))
def test_a_deck_with_a_handrail_on_posts_far_too_stiff_is_refused(unit):
    """The same deck on 1 m posts 1e8 times as stiff (links the refusals call far too stiff): each post reads the
    rounding of the motion times its own stiffness as some hundreds of newtons, more than 1e-4 of what the deck
    makes.  A post is held to the deck it carries; held to its own stiffness it would be answered."""
    solved, _, _, _, posts, _, _ = deck_with_handrail(unit, 0.0, 0.0, 20, posts=1e8)
    with pytest.raises(ValueError, match=rf"the forces of bar ({posts[0]}|{posts[1]}) uncertain"):
        solved()


@pytest.mark.parametrize("bars, every", [(100, 1), (300, 30)])
@pytest.mark.parametrize("turn, far", [(0.0, 0.0), (0.7, 1e5)])
@pytest.mark.parametrize("unit", ["N.m", "N.mm"])
def test_a_grillage_tilted_by_a_settlement_is_answered(unit, turn, far, bars, every):
    """Ten 30 m girders (A 0.5 m2, I 0.7 m4) 2.5 m apart in `bars` bars each, tied by cross girders (I 5e-3 m4)
    at every `every`-th node, on three point bearings, one corner settling 10 mm: the deck tilts rigidly and every
    force is 0.  Before, the rounding was held against a deformation spread over the summed length of the bars
    (2,600 m for 100 bars and a cross girder at every node, where the deck is 38 m across) and the case was
    refused ("bar 1000 is 1.6e4 times as stiff as bar 1900 beside it"), its forces a ten-thousandth of a newton."""
    m, fo, le = scaled_model(unit, "grill")
    c, s = np.cos(turn), np.sin(turn)
    mat = m.add_material(E=2.1e11 * fo / le**2, nu=0.3)
    girder = m.add_section(sx=0.5 * le**2, ix=0.3 * le**4, iy=0.7 * le**4, iz=0.7 * le**4)
    cross = m.add_section(sx=0.05 * le**2, ix=1e-3 * le**4, iy=5e-3 * le**4, iz=5e-3 * le**4)
    points = [[(30.0 * k / bars, 2.5 * g) for k in range(bars + 1)] for g in range(10)]
    grid = [[m.add_node((c * x - s * y + far) * le, (s * x + c * y + far) * le, 0.0) for x, y in row]
            for row in points]
    every_bar = [m.add_bar(a, b, girder, mat) for row in grid for a, b in zip(row, row[1:])]
    every_bar += [m.add_bar(grid[g][k], grid[g + 1][k], cross, mat) for k in range(0, bars + 1, every)
                  for g in range(9)]
    for node in (grid[0][0], grid[-1][0], grid[0][-1]):
        m.support(node, "dz")
    m.load_case().support_disp(grid[0][-1], dz=-0.01 * le)
    r = m.solve()
    for g, k in ((9, bars), (5, bars // 2), (0, bars // 3)):
        x = points[g][k][0]
        assert r.node_disp(grid[g][k], "dz") / le == pytest.approx(-0.01 * x / 30.0, abs=1e-9 * 0.01)
    # Rounding: within 1e-6 of what the settlement makes where one girder holds it (3 EI d / L^3, 160 kN).
    shear = 1e-2 * 3.0 * 2.1e11 * 0.7 * 0.01 / 30.0**3
    forces = max(abs(r.bar_force_at(b, "Tz", xi)) / fo for b in every_bar for xi in (0.0, 1.0))
    moments = max(abs(r.bar_force_at(b, k, xi)) / (fo * le) for b in every_bar for k in ("Mx", "My")
                  for xi in (0.0, 1.0))
    assert forces <= BOUND * shear and moments <= BOUND * shear * 30.0, (forces, moments)
