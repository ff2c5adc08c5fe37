"""Creep of the moments that loads add inside a bar: a simply supported bar
under a uniform or a concentrated load creeps, at every Date and under every
kernel, by the creep coefficient times its elastic sag; a load added later
creeps from its own date under the hereditary kernels; the creep-over-dates
driver reads the concentrated load of its held case alike; a force laid
inside a bar at its very end creeps as the same force on the node."""
import pytest

import vantelorix as v
import members

E, IZ, A, L = 3.0e10, 2.0e-3, 0.1, 8.0
Q, P = -1.2e4, -5.0e4
T0 = 28.0
LAW = v.Concrete("ec2", 30.0)
RATIO = LAW.creep_strain_ratio()
CHAIN = v.KelvinChain.fit_default(LAW)


def beam():
    m, nodes, (b,), _, _ = members.beam(L, 1, dict(E=E), dict(sx=A, iz=IZ), option="plane")
    return m, nodes, b


def phi(kernel, t, tau):
    """The kernel's creep coefficient gained from tau to t by a load applied at tau."""
    if kernel == "kelvin_chain":
        s = CHAIN.state()
        s.add_stress(CHAIN.coeffs_at(tau), 1.0)
        s.advance(t - tau)
        return s.creep()
    return LAW.creep_coefficient(t, tau) - LAW.creep_coefficient(tau, tau)


# Mid-span creep sag per unit creep factor: the elastic sag, 5 q L^4 / 384 EI
# under the uniform load and P L^3 / 48 EI under a concentrated load at
# mid-span.
UNIFORM_SAG = 5.0 * Q * L**4 / (384.0 * E * IZ)
POINT_SAG = P * L**3 / (48.0 * E * IZ)


def add_load(pl, b, kind):
    if kind == "uniform":
        pl.bar_uniform(b, wy=Q)
    else:
        pl.bar_concentrated(b, 0.5, fy=P)


@pytest.mark.parametrize("kernel", ["one_shot", "volterra", "kelvin_chain"])
@pytest.mark.parametrize("kind, sag", [("uniform", UNIFORM_SAG), ("point", POINT_SAG)])
def test_one_load_creeps_its_bar_under_every_kernel(kernel, kind, sag):
    m, nodes, b = beam()
    tl = v.Timeline()
    tl.activate([b], nodes)
    pl = v.PhaseLoads()
    add_load(pl, b, kind)
    tl.charg(pl)
    tl.etat("loaded")
    tl.date(100.0)
    tl.etat("crept")
    tl.date(2000.0)
    r = m.solve_phasage(LAW, T0, tl, kernel=kernel).results()
    w0 = r.bar_disp_at(b, "dy", 0.5, 0)
    assert w0 == pytest.approx(sag, rel=1e-9)
    for case, t in ((1, 100.0), (2, 2000.0)):
        crept = r.bar_disp_at(b, "dy", 0.5, case) - w0
        assert crept == pytest.approx(RATIO * phi(kernel, t, T0) * sag, rel=1e-9), (case, t)


@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
def test_a_later_load_creeps_from_its_own_date(kernel):
    m, nodes, b = beam()
    tl = v.Timeline()
    tl.activate([b], nodes)
    first, second = v.PhaseLoads(), v.PhaseLoads()
    add_load(first, b, "uniform")
    add_load(second, b, "point")
    tl.charg(first)
    tl.date(60.0)
    tl.charg(second)
    tl.etat("both")
    tl.date(400.0)
    r = m.solve_phasage(LAW, T0, tl, kernel=kernel).results()
    elastic = UNIFORM_SAG + POINT_SAG
    creep = RATIO * (phi(kernel, 400.0, T0) * UNIFORM_SAG + phi(kernel, 400.0, 60.0) * POINT_SAG)
    before = RATIO * phi(kernel, 60.0, T0) * UNIFORM_SAG
    assert r.bar_disp_at(b, "dy", 0.5, 0) == pytest.approx(elastic + before, rel=1e-9)
    assert r.bar_disp_at(b, "dy", 0.5, 1) == pytest.approx(elastic + creep, rel=1e-9)


def test_creep_over_dates_reads_the_concentrated_load_of_its_case():
    m, nodes, b = beam()
    m.load_case().bar_concentrated(b, 0.5, fy=P)
    dates = [100.0, 1000.0]
    r = m.solve_creep_phasing(LAW, T0, dates)
    elastic = POINT_SAG
    for k, d in enumerate(dates):
        expect = elastic + RATIO * phi("one_shot", d, T0) * POINT_SAG
        assert r.bar_disp_at(b, "dy", 0.5, k) == pytest.approx(expect, rel=1e-9)


# A 12 m simple span cut into three bars, the middle one drawn backwards:
# point loads laid at several dates, two of them at one abscissa, one at a
# node, one taken off again (the same abscissa, the opposite force).  Each
# creeps from its own date, so the deflection at x is the sum over the loads
# of their elastic sag there times 1 + ratio phi(t, tau).
SPAN_CUTS = (0.0, 4.0, 8.0, 12.0)
DATED_LOADS = [(28.0, 3.0, -4.0e4), (60.0, 3.0, -2.5e4), (60.0, 4.0, -3.0e4), (60.0, 7.0, -1.0e4),
               (150.0, 3.0, 4.0e4), (150.0, 7.0, -2.0e4), (150.0, 10.5, -3.5e4)]


def point_sag(x, a, p, span=12.0):
    """Elastic deflection at x of a simple span under a point force p at a."""
    b = span - a
    if x > a:
        x, b = span - x, a
    return p * b * x * (span**2 - b**2 - x**2) / (6.0 * E * IZ * span)


@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
def test_point_loads_at_shared_abscissae_creep_each_from_its_own_date(kernel):
    m = v.Model("plane")
    mat, sec = m.add_material(E=E), m.add_section(sx=A, iz=IZ)
    nodes = [m.add_node(x, 0.0, 0.0) for x in SPAN_CUTS]
    bars = [m.add_bar(nodes[2], nodes[1], sec, mat) if i == 1 else m.add_bar(nodes[i], nodes[i + 1], sec, mat)
            for i in range(3)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")

    def where(x):  # bar, abscissa along it, and the sign of its local y against the global one
        i = min(int(x // 4.0), 2)
        xi = (x - SPAN_CUTS[i]) / 4.0
        return (bars[i], 1.0 - xi, -1.0) if i == 1 else (bars[i], xi, 1.0)

    tl = v.Timeline()
    tl.activate(bars, nodes)
    for day in sorted({d for d, _, _ in DATED_LOADS}):
        if day > T0:
            tl.date(day)
        pl = v.PhaseLoads()
        for d, x, p in DATED_LOADS:
            if d == day:
                pl.bar_concentrated(where(x)[0], where(x)[1], fy=p)
        tl.charg(pl)
    for day in (400.0, 2000.0):
        tl.date(day)
        tl.etat(f"day {day:g}")
    r = m.solve_phasage(LAW, T0, tl, kernel=kernel).results()
    for case, day in enumerate((400.0, 2000.0)):
        for x in (2.0, 3.0, 6.0, 7.0, 10.5):
            b, xi, side = where(x)
            want = sum(point_sag(x, a, p) * (1.0 + RATIO * phi(kernel, day, d)) for d, a, p in DATED_LOADS)
            assert side * r.bar_disp_at(b, "dy", xi, case) == pytest.approx(want, rel=1e-9), (day, x)


# A cantilever 12 m long clamped at x = 0, in two bars (or one), a force laid
# at the tip or at x = 6 m: on a node, or inside a bar at its very end (either
# end, the bar drawn either way), or at the middle station of a single bar.
# However it is drawn, the force creeps alike.
CANTILEVER = 12.0


def cantilever_creep(kernel, comp, x, laid, second_order=False):
    """Tip dx, dy and rz loaded, after 400 and after 10,000 days."""
    where, bars_count, bar, at, backwards = laid
    m = v.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=1.2, iz=0.225)
    nodes = [m.add_node(CANTILEVER * i / bars_count, 0.0, 0.0) for i in range(bars_count + 1)]
    bars = [m.add_bar(nodes[i + 1], nodes[i], sec, mat) if backwards and i == bar
            else m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(bars_count)]
    m.support(nodes[0], "dx dy rz")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0]])
    if second_order:
        tl.set_regime("second_order")
    pl = v.PhaseLoads()
    force = {comp: -3.0e6}
    if where == "node":
        pl.nodal_force(nodes[round(x / CANTILEVER * bars_count)], **force)
    else:
        pl.bar_concentrated(bars[bar], at, **force)
    tl.charg(pl)
    tl.etat("loaded")
    for t in (400.0, 10000.0):
        tl.date(t)
        tl.etat(f"d{t:g}")
    r = m.solve_phasage(LAW, T0, tl, kernel=kernel).results()
    return [r.node_disp(nodes[-1], d, c) for c in range(3) for d in ("dx", "dy", "rz")]


# (x of the force, how it is laid: node or bar, bar count, bar, at, drawn backwards)
END_LAYINGS = [
    (12.0, ("bar", 2, 1, 1.0, False)),
    (12.0, ("bar", 2, 1, 0.0, True)),
    (12.0, ("bar", 1, 0, 1.0, False)),
    (6.0, ("bar", 2, 0, 1.0, False)),
    (6.0, ("bar", 2, 1, 0.0, False)),
    (6.0, ("bar", 2, 0, 0.0, True)),
    (6.0, ("bar", 2, 1, 1.0, True)),
    (6.0, ("bar", 1, 0, 0.5, False)),
]


@pytest.mark.parametrize("kernel", ["one_shot", "volterra", "kelvin_chain"])
@pytest.mark.parametrize("comp", ["fx", "fy"])
@pytest.mark.parametrize("x, laid", END_LAYINGS)
def test_a_force_at_a_bar_end_creeps_as_on_its_node(kernel, comp, x, laid):
    on_node = cantilever_creep(kernel, comp, x, ("node", 2, None, None, False))
    got = cantilever_creep(kernel, comp, x, laid)
    scale = max(abs(d) for d in on_node)
    assert got == pytest.approx(on_node, rel=1e-11, abs=1e-12 * scale)
    # The creep itself is there to compare: the crept tip moves on.
    assert abs(on_node[6 + (0 if comp == "fx" else 1)]) > 2.0 * abs(on_node[0 if comp == "fx" else 1])


@pytest.mark.parametrize("laid", [("bar", 2, 1, 1.0, False), ("bar", 2, 1, 0.0, True)])
def test_an_axial_force_at_a_bar_end_creeps_as_on_its_node_under_second_order(laid):
    on_node = cantilever_creep("kelvin_chain", "fx", 12.0, ("node", 2, None, None, False), second_order=True)
    got = cantilever_creep("kelvin_chain", "fx", 12.0, laid, second_order=True)
    assert got == pytest.approx(on_node, rel=1e-11, abs=1e-12 * max(abs(d) for d in on_node))
