"""Deferred losses of a post-tensioned tendon against an own step-by-step
solution of the creep integral equation: the concrete at the tendon's level
creeps under the stress the tendon's own force puts there, shrinks, and the
steel relaxes; every loss unloads the concrete, which springs back with the
bonded tendon (the elastic recovery of EN 1992-1-1 (5.46))."""
import math

import numpy as np
import pytest

import vantelorix as v

EP, AP, P0, FPK = 1.95e11, 4.0e6 / 1.4e9, 4.0e6, 1.86e9
E, A, I, ECC, SPAN = 3.5e10, 0.9, 0.25, -0.4, 30.0
T0, T_END = 28.0, 36500.0


def relaxation_loss(hours, sigma=P0 / AP):
    """Reduced (5/6) class 2 relaxation of the jacking stress, EN 1992-1-1 (3.29), rho1000 = 2.5 %."""
    if hours <= 0.0:
        return 0.0
    mu = sigma / FPK
    rho = 0.66 * 2.5 * math.exp(9.1 * mu) * (hours / 1000.0) ** (0.75 * (1.0 - mu)) * 1e-5 * sigma
    return 5.0 / 6.0 * rho


def integral_equation(law, tendons=((ECC, P0),), start=None, steps=500, coupling=None, later=None, held=None):
    """Tendon forces at T_END on a simply supported span, tendons given as
    (eccentricity, jacking force), each of steel area force / 1.4 GPa, their
    forces at T0 `start` (the jacking forces by default): the concrete stress
    at tendon i's level is sum_j C_ij P_j, C_ij = -(1/A + e_i e_j / I) (or
    the `coupling` given, for a structure that holds the member); its
    strain there eps_i(t) = int J(t, tau) dsigma_i(tau) + shrinkage,
    trapezoidal in tau on a geometric grid; P_i(t) = P_i(t_i) + Ep Ap_i
    (eps_i(t) - eps_i(t_i)) - Ap_i relaxation_i, t_i the date its force was
    last set.  With `later` = (date, jacked, forces) the tendons of `jacked`
    are tensioned at `date` (without force before), and every force just
    after it is `forces`: the whole stress history at each level creeps on,
    each change from its own date.  `held`: a stress at each level that
    other loads put there from T0 on."""
    r = law.creep_strain_ratio()
    e = np.array([x for x, _ in tendons])
    jack = np.array([p for _, p in tendons])
    ap = jack / 1.4e9
    C = -(1.0 / A + np.outer(e, e) / I) if coupling is None else coupling
    g = np.zeros(len(e)) if held is None else np.asarray(held, dtype=float)
    J = lambda t, tau: (1.0 + r * (law.creep_coefficient(t, tau) - law.creep_coefficient(tau, tau))) / E
    jacked_at = np.full(len(e), T0)
    p = (jack if start is None else np.asarray(start, dtype=float)).copy()
    segments = [(T0, T_END, None)]
    if later is not None:
        date, jacked, forces = later
        jacked_at[list(jacked)] = date
        p[list(jacked)] = 0.0
        segments = [(T0, date, None), (date, T_END, np.asarray(forces, dtype=float))]
    sig, tsig = [], []

    def strain(t):
        # creep strain at every level from the stress changes recorded
        row = [J(t, tau) for tau in tsig]
        s = row[0] * sig[0]
        for j in range(1, len(sig)):
            s = s + 0.5 * (row[j] + row[j - 1]) * (sig[j] - sig[j - 1])
        return s

    for a, b, forces in segments:
        if forces is not None:
            p = forces
        sig.append(C @ p + g)
        tsig.append(a)
        p_ref, eps_ref, sh_ref = p.copy(), strain(a), law.shrinkage(a)
        rel_ref = [relaxation_loss(24.0 * (a - d), pj / aj) for d, pj, aj in zip(jacked_at, jack, ap)]
        live = jacked_at <= a
        for t in a + np.geomspace(1e-3, b - a, steps):
            known = strain(t)
            jk = 0.5 * (J(t, t) + J(t, tsig[-1]))
            rel = [relaxation_loss(24.0 * (t - d), pj / aj) for d, pj, aj in zip(jacked_at, jack, ap)]
            rest = p_ref - EP * ap * (law.shrinkage(t) - sh_ref) - ap * (np.array(rel) - rel_ref)
            # P = rest + Ep Ap (known + jk (C P + g - sig_last) - eps_ref), a tendon not yet jacked at zero
            lhs = np.eye(len(e)) - (EP * ap)[:, None] * jk * C
            rhs = rest + EP * ap * (known + jk * (g - sig[-1]) - eps_ref)
            lhs[~live], rhs[~live] = np.eye(len(e))[~live], 0.0
            p = np.linalg.solve(lhs, rhs)
            sig.append(C @ p + g)
            tsig.append(t)
    return p


def rate_of_creep(law, steps=20000):
    """Tendon force at T_END by Dischinger's rate-of-creep method: the strain
    at the tendon's level grows by d(sigma)/E + ratio sigma d(phi(t, T0))/E
    plus shrinkage, every stress change creeping by what is left of the creep
    of the tensioning date.  Over each step of a fine geometric grid phi,
    shrinkage and relaxation run linearly, and the force follows the exact
    exponential of that linear equation."""
    r = law.creep_strain_ratio()
    c = 1.0 / A + ECC * ECC / I
    stiff = EP * AP * c / E
    ts = np.concatenate([[T0], T0 + np.geomspace(1e-4, T_END - T0, steps)])
    p = P0
    for a, b in zip(ts[:-1], ts[1:]):
        dphi = law.creep_coefficient(b, T0) - law.creep_coefficient(a, T0)
        rest = -EP * AP * (law.shrinkage(b) - law.shrinkage(a)) - AP * (
            relaxation_loss(24.0 * (b - T0)) - relaxation_loss(24.0 * (a - T0)))
        k = stiff * r * dphi
        if k > 0.0:
            p = rest / k + (p - rest / k) * math.exp(-k / (1.0 + stiff))
        else:
            p += rest / (1.0 + stiff)
    return p


def simple_span():
    """The simply supported span in four bars, all active from the start:
    the model, its bars and the timeline."""
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=I)
    nodes = [m.add_node(SPAN * i / 4, 0.0, 0.0) for i in range(5)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(4)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    return m, bars, tl


def pair_forces(r, pair, case, bar):
    """The two tendons' forces on a bar of a determinate span, from its axial
    force and moment at mid-bar."""
    (e1, _), (e2, _) = pair
    n, mz = -r.bar_force_at(bar, "N", 0.5, case), r.bar_force_at(bar, "Mz", 0.5, case)
    p1 = (mz - n * e2) / (e1 - e2)
    return np.array([p1, n - p1])


def engine(law, kernel):
    m, bars, tl = simple_span()
    for b in bars:
        tl.prestress_losses(v.Tendon(b, ECC, ECC, ECC, P0), ap=AP, ep=EP, relaxation="2", fpk=FPK)
    tl.date(T_END)
    tl.etat("end")
    r = m.solve_phasage(law, T0, tl, kernel=kernel).results()
    return [-r.bar_force_at(b, "N", 0.5, 0) for b in bars], r.bar_force_at(bars[1], "Mz", 1.0, 0)


# Without the recovery the loss comes out about 3 % too large (the tendon's
# force 0.24 % to 0.39 % too low); with the recovery given back once, not
# loading the concrete again, 0.05 % to 0.06 % too small.
@pytest.mark.parametrize("code", ["ec2", "bhp1", "fib2010"])
@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
def test_deferred_losses_give_back_the_concrete_recovery(code, kernel):
    law = v.Concrete(code, 40.0)
    want = integral_equation(law)[0]
    forces, mz = engine(law, kernel)
    assert P0 - want > 0.05 * P0  # creep, shrinkage and relaxation all at work
    for f in forces:
        assert f == pytest.approx(want, rel=1e-4)
        assert P0 - f == pytest.approx(P0 - want, rel=4e-4)
    assert mz == pytest.approx(forces[1] * ECC, rel=1e-9)


# The default kernel creeps every stress change by what is left of the creep
# of the tendon's tensioning date (the concrete's delayed recovery as the
# losses unload it is not counted): its loss is Dischinger's, above the
# integral equation's by the share the guide states.
@pytest.mark.parametrize("code, above", [("ec2", 0.010), ("bhp1", 0.022), ("fib2010", 0.008)])
def test_default_kernel_loses_by_the_rate_of_creep(code, above):
    law = v.Concrete(code, 40.0)
    forces, _ = engine(law, "one_shot")
    want = rate_of_creep(law)
    for f in forces:
        assert P0 - f == pytest.approx(P0 - want, rel=4e-4)
    assert (P0 - forces[1]) / (P0 - integral_equation(law)[0]) - 1.0 == pytest.approx(above, abs=1e-3)


# Two tendons at different levels of one section: each one's loss unloads
# the concrete at the other's level too, and what each gets back loads it
# again, so the recovery settles only over several passes.  The forces
# after tensioning (the first tendon lost to the second's) are read from
# the run and start the oracle; the two forces at the end follow from the
# axial force and the moment of the determinate span.
@pytest.mark.parametrize("code", ["ec2", "bhp1", "fib2010"])
@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
def test_deferred_losses_of_two_tendons_acting_on_each_other(code, kernel):
    law = v.Concrete(code, 40.0)
    pair = ((-0.4, 4.0e6), (0.2, 2.0e6))
    m, bars, tl = simple_span()
    for ecc, p in pair:
        for b in bars:
            tl.prestress_losses(v.Tendon(b, ecc, ecc, ecc, p), ap=p / 1.4e9, ep=EP, relaxation="2", fpk=FPK)
    tl.etat("tensioned")
    tl.date(T_END)
    tl.etat("end")
    r = m.solve_phasage(law, T0, tl, kernel=kernel).results()
    forces = lambda case, bar: pair_forces(r, pair, case, bar)

    start = forces(0, bars[1])
    assert start[0] < pair[0][1] and start[1] == pytest.approx(pair[1][1], rel=1e-12)
    want = integral_equation(law, pair, start)
    for b in bars:
        end = forces(1, b)
        np.testing.assert_allclose(start - end, start - want, rtol=4e-4)


# A second tendon tensioned a month after the first, on concrete that has
# carried the first one's stress since: the stress at its level holds that
# older part too, which creeps by the creep of its own, earlier date (the
# newer concrete-stress change by the second tendon's date's).  Counted as
# all come on the second date, its loss came out 4 % (ec2) to 6 % (bhp1)
# too large.  The forces just after the second tensioning are read from the
# run and start the oracle's second stage.
@pytest.mark.parametrize("code", ["ec2", "bhp1", "fib2010"])
@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
def test_deferred_losses_of_tendons_tensioned_on_different_dates(code, kernel):
    law = v.Concrete(code, 40.0)
    pair, second_date = ((-0.4, 4.0e6), (0.3, 2.0e6)), 60.0
    m, bars, tl = simple_span()
    for k, (ecc, p) in enumerate(pair):
        if k:
            tl.date(second_date)
        for b in bars:
            tl.prestress_losses(v.Tendon(b, ecc, ecc, ecc, p), ap=p / 1.4e9, ep=EP, relaxation="2", fpk=FPK)
    tl.etat("second tensioned")
    tl.date(T_END)
    tl.etat("end")
    r = m.solve_phasage(law, T0, tl, kernel=kernel).results()
    forces = lambda case, bar: pair_forces(r, pair, case, bar)

    start = forces(0, bars[1])
    assert start[0] < 0.99 * pair[0][1] and start[1] == pytest.approx(pair[1][1], rel=1e-12)
    want = integral_equation(law, pair, steps=400, later=(second_date, [1], start))
    for b in bars:
        end = forces(1, b)
        np.testing.assert_allclose(start - end, start - want, rtol=5e-4)


# Two spans continuous over the pier, a straight tendon on each of their
# eight bars at its own eccentricity: each tendon's force bends the girder,
# the pier's reaction answers with a moment linear along the spans, and so
# every loss changes the concrete stress at every other tendon.  The girder
# is of one concrete of one age, so the pier's moment follows the tendon
# forces at once (X = sum_j P_j e_j int_j m / int m^2, m the moment of a unit
# pair at the pier) and the integral equation runs on the bars' forces with
# C_ij = -(1/A + e_i^2/I) delta_ij + e_i m(x_i) e_j int_j m / (I int m^2),
# x_i the middle of bar i.  With the girder's self weight from T0 and the
# tendons tensioned on day 90, the weight's stress at each tendon's level
# (-e_i M_g(x_i) / I, M_g that of the continuous girder, which creep leaves
# where it is) creeps on from T0 in the tendon's history; counted from day 90
# it made the losses 1 % to 6 % too small.  The chain's fit at a loading age
# of 90 days alone leaves up to 7e-4 of the loss.
@pytest.mark.parametrize("code", ["ec2", "bhp1", "fib2010"])
@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
@pytest.mark.parametrize("weight, tensioned", [(0.0, T0), (-2.0e4, 90.0)])
def test_deferred_losses_on_a_continuous_girder(code, kernel, weight, tensioned):
    law = v.Concrete(code, 40.0)
    ecc = np.array([-0.2, -0.45, -0.3, 0.35, 0.35, -0.3, -0.45, -0.2])
    xs = np.linspace(0.0, 2 * SPAN, 9)
    unit = lambda x: np.where(x <= SPAN, x, 2 * SPAN - x) / SPAN
    int_m = 0.5 * (unit(xs[:-1]) + unit(xs[1:])) * np.diff(xs)
    x_row = ecc * int_m / (2 * SPAN / 3)
    coupling = -np.diag(1.0 / A + ecc**2 / I) + np.outer(ecc * unit(0.5 * (xs[:-1] + xs[1:])) / I, x_row)
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=I)
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(8)]
    for n, fixity in ((nodes[0], "dx dy"), (nodes[4], "dy"), (nodes[8], "dy")):
        m.support(n, fixity)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[4], nodes[8]])
    loads = v.PhaseLoads()
    for b in bars:
        loads.bar_uniform(b, wy=weight)
    tl.charg(loads)
    if tensioned > T0:
        tl.date(tensioned)
    for b, e in zip(bars, ecc):
        tl.prestress_losses(v.Tendon(b, e, e, e, P0), ap=AP, ep=EP, relaxation="2", fpk=FPK)
    tl.etat("tensioned")
    tl.date(T_END)
    tl.etat("end")
    r = m.solve_phasage(law, T0, tl, kernel=kernel).results()
    force = lambda case: np.array([-r.bar_force_at(b, "N", 0.5, case) for b in bars])
    pier = lambda case: r.bar_force_at(bars[3], "Mz", 1.0, case)
    # the weight's moment at the bars' middles, 3 w L x / 8 - w x^2 / 2 from the end support
    x = np.minimum(xs[:-1] + SPAN / 8, 2 * SPAN - xs[:-1] - SPAN / 8)
    m_weight = -(3.0 * weight * SPAN * x / 8.0 - weight * x * x / 2.0)
    start = force(0)  # after tensioning, the earlier tendons lost to the later ones
    want = integral_equation(law, tuple(zip(ecc, np.full(8, P0))), start, coupling=coupling,
                             later=None if tensioned == T0 else (tensioned, range(8), start),
                             held=-ecc * m_weight / I, steps=500 if tensioned == T0 else 400)
    # the pier's moment, primary and secondary, from the tendons' forces read
    # along their bars (a bonded tendon loses along its bar as the concrete
    # there shortens: linear along each bar under the later tendons' linear
    # moments, and with the weight's stress after creep; Simpson on each half
    # of a bar against m)
    moment = lambda p: p[3] * ecc[3] - x_row @ p + weight * SPAN**2 / 8.0
    h = np.diff(xs)[0]

    def pier_of(case):
        along = np.array([[-r.bar_force_at(b, "N", xi, case) for xi in (0.0, 0.25, 0.5, 0.75, 1.0)] for b in bars])
        secondary = sum(e * h / 12 * (q[0] * unit(x0) + 4 * q[1] * unit(x0 + h / 4) + 2 * q[2] * unit(x0 + h / 2)
                                      + 4 * q[3] * unit(x0 + 3 * h / 4) + q[4] * unit(x0 + h))
                        for e, q, x0 in zip(ecc, along, xs[:-1])) / (2 * SPAN / 3)
        return along[3, 4] * ecc[3] - secondary + weight * SPAN**2 / 8.0

    assert pier(0) == pytest.approx(pier_of(0), rel=1e-9)
    assert (start - want).min() > 0.08 * P0
    rtol = 4e-4 if kernel == "volterra" or tensioned == T0 else 1e-3
    np.testing.assert_allclose(start - force(1), start - want, rtol=rtol)
    assert pier(1) == pytest.approx(pier_of(1), rel=1e-6)
    if weight == 0.0:
        assert pier(1) == pytest.approx(moment(want), rel=rtol)


# Twenty tendons over the depth of the simple span, ten jacked at day 28 and
# ten more at day 90: each tendon's loss changes the concrete stress at every
# other's level, and the later ones, whose own losses are small beside what
# the first ten take from the concrete at their level, once settled so slowly
# that the date was refused as unsettled after 200 passes.
def test_recovery_of_tendons_over_the_depth_settles():
    m, bars, tl = simple_span()
    for j in range(20):
        if j == 10:
            tl.date(90.0)
        e, p = -0.45 + 0.7 * j / 19, 1.0e6 * (1 + j % 3)
        for b in bars:
            tl.prestress_losses(v.Tendon(b, e, e, e, p), ap=p / 1.4e9, ep=EP, relaxation="2", fpk=FPK)
    tl.etat("tensioned")
    tl.date(T_END)
    tl.etat("end")
    r = m.solve_phasage(v.Concrete("ec2", 40.0), T0, tl, kernel="one_shot").results()
    n = [-r.bar_force_at(bars[1], "N", 0.5, case) for case in (0, 1)]
    assert 0.05 * n[0] < n[0] - n[1] < 0.3 * n[0]
