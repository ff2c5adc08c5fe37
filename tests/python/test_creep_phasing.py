"""Creep over dates of one held load case: the determinate cantilever's closed
form (forces unchanged, deflection grows by ratio * phi), the date schemes,
the refusal texts, the same bits for any worker count and Ctrl-C."""
import os
import signal
import threading

import pytest

import vantelorix as v
import members
from worker_runs import stdout_by_worker_count


def cantilever(n_bars=3, load=True):
    m, nodes, bars, _, _ = members.cantilever(float(n_bars), n_bars, dict(E=3.0e10), dict(sx=0.2, iz=1e-3), "plane")
    if load:
        m.load_case().nodal_force(nodes[-1], fy=-1e4)
    return m, nodes, bars


def test_held_tip_load_on_a_determinate_cantilever_follows_one_plus_ratio_phi():
    m, nodes, bars = cantilever()
    law = v.Concrete("ec2", 30.0)
    t0, dates = 28.0, [35.0, 60.0, 365.0, 10000.0]
    elastic = m.solve().node_disp(nodes[-1], "dy")
    r = m.solve_creep_phasing(law, t0, dates)
    ratio = law.creep_strain_ratio()
    for k, d in enumerate(dates):
        expect = (1 + ratio * (law.creep_coefficient(d, t0) - law.creep_coefficient(t0, t0))) * elastic
        assert r.node_disp(nodes[-1], "dy", k) == pytest.approx(expect, rel=1e-9)
        # The forces of a determinate member do not change: the fixed-end moment stays P L.
        assert r.bar_force_at(bars[0], "Mz", 0.5, k) == pytest.approx(
            m.solve().bar_force_at(bars[0], "Mz", 0.5), rel=1e-9)
    # Aging dates from 0 to 10 with d0 = 1: 1, 2, 3, 4, 6, 8, 10 (seven cases, the last at 10).
    auto = m.solve_creep_phasing_auto(law, 0.0, 10.0, scheme="AGING", d0=1.0)
    manual = m.solve_creep_phasing(law, 0.0, [1, 2, 3, 4, 6, 8, 10])
    for k in range(7):
        assert auto.node_disp(nodes[-1], "dy", k) == manual.node_disp(nodes[-1], "dy", k)
    with pytest.raises((ValueError, IndexError)):
        auto.node_disp(nodes[-1], "dy", 7)


def test_refusal_texts():
    m, nodes, bars = cantilever()
    law = v.Concrete("ec2", 30.0)
    cases = [
        (lambda: m.solve_creep_phasing_auto(law, 0.0, 10.0, scheme="ageing"),
         "date scheme must be 'construction' or 'aging', got 'ageing'"),
        (lambda: m.solve_creep_phasing_auto(law, 10.0, 5.0),
         "creep phasing failed: phasage timeline date 5 goes backward from the current clock 10 "
         "(creep/shrinkage dates must be non-decreasing)"),
        (lambda: m.solve_creep_phasing(law, 0.0, [1.0], case=1),
         "creep phasing failed: assembly error: unsupported: phasing: load case 1 out of range"),
        (lambda: m.solve_creep_phasing_auto(law, 5.0, 5.0, scheme="aging", d0=0.0),
         "creep phasing failed: assembly error: unsupported: auto date-refinement: aging seed increment d0 "
         "must be strictly positive, got 0"),
    ]
    for call, text in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    mc, nc, bc = cantilever()
    mc.add_cable_element(nc[0], nc[-1], 3.0, 1e8)
    for call in (lambda: mc.solve_creep_phasing(law, 0.0, []), lambda: mc.solve_creep_phasing_auto(law, 28.0, 1000.0)):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == (
            "creep phasing failed: model carries cable elements, which creep phasing over dates (solve_creep_phasing, "
            "solve_creep_phasing_auto) does not take: the stages of a model with cables run through "
            "Model.solve_phasage_cables, whose dates do not advance while a cable is active (creep is not coupled with "
            "the cables), so no creep over dates is run on it")
    with pytest.raises(TypeError):
        m.solve_creep_phasing(law, 0.0, "12")
    with pytest.raises((TypeError, OverflowError, ValueError)):
        m.solve_creep_phasing(law, 0.0, [], case=-1)


SCRIPT = """
import vantelorix as v
import test_creep_phasing as t
m, nodes, bars = t.cantilever(n_bars=300)
m.support(nodes[150], "dy")
r = m.solve_creep_phasing(v.Concrete("ec2", 30.0), 28.0, [35.0, 90.0, 1000.0])
print([r.node_disp(n, d, k).hex() for n in nodes[::7] for d in ("dx", "dy", "rz") for k in range(3)])
print([r.bar_force_at(b, c, 0.5, k).hex() for b in bars[::11] for c in ("N", "Ty", "Mz") for k in range(3)])
"""


def test_same_bits_for_any_worker_count():
    """The per-bar creep loads run on the pool in tasks of 64 bars: 300 bars give several tasks."""
    one, eight = stdout_by_worker_count(SCRIPT, [1, 8])
    assert one == eight and one.count("\n") == 2


@pytest.mark.serial
def test_ctrl_c_stops_between_dates_and_leaves_the_model(model_text):
    m, nodes, bars = cantilever(n_bars=40)
    before = model_text(m)
    dates = [28.0 + 0.01 * k for k in range(1, 500000)]
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            m.solve_creep_phasing(v.Concrete("ec2", 30.0), 28.0, dates)
    finally:
        timer.cancel()
    assert model_text(m) == before
