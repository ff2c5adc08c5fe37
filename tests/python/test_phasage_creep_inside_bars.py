"""Creep of the moments that loads add inside a bar: a simply supported bar
under a uniform or a concentrated load creeps, at every Date and under every
kernel, by the creep coefficient times its elastic sag; a load added later
creeps from its own date under the hereditary kernels; the creep-over-dates
driver reads the concentrated load of its held case alike."""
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
