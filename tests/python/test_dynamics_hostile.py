"""Hostile input to the dynamics, wind, stability and section functions: the
numbers that used to crash the moving convoy (run in a child interpreter),
counts too large to size or to allocate (ValueError or MemoryError naming the
argument, never the panic exception, the object left as it was), and Ctrl-C
during every loop whose length the caller chooses (KeyboardInterrupt within
seconds of endless work, or well before the end of finite work; see
hostile.py)."""
import itertools
import math
import time

import pytest

import vantelorix as v
from hostile import LATE, child_raises, cpu_seconds, interrupted, interrupted_after_work, run_child, stops_before_its_end

DECK = """
import vantelorix as v
from test_time_history import deck
m, nodes = deck()
path = [(nd, 10.0 * i / 6) for i, nd in enumerate(nodes)]
nan, inf = float("nan"), float("inf")
"""
CONVOY = "moving convoy force failed: assembly error: unsupported: moving_convoy_force_history: "
UNS = "assembly error: unsupported: "
SWEEP = "HSLM resonance sweep failed: " + UNS


@pytest.mark.parametrize("call, text", [
    ("m.moving_convoy_force(path, [(nan, -1.0)], [], 10.0, 1, 0.0, 0.01, 5)", CONVOY + "axles[0] = (NaN, -1)"),
    ("m.moving_convoy_force(path, [(0.0, -1.0)], [], 10.0, 1, nan, 0.01, 5)", CONVOY + "r0 = NaN must be finite"),
    ("m.moving_convoy_force(path, [(0.0, -1.0)], [], nan, 1, 0.0, 0.01, 5)", CONVOY + "speed = NaN must be finite"),
    ("m.moving_convoy_force(path, [(0.0, -1.0)], [], inf, 1, 0.0, 0.01, 5)", CONVOY + "speed = inf must be finite"),
    ("m.moving_convoy_force(path, [(0.0, -1.0)], [], 10.0, 1, 0.0, nan, 5)", CONVOY + "dt = NaN must be finite"),
    ("m.moving_convoy_force([(nodes[1], nan)], [(0.0, -1.0)], [], 10.0, 1, 0.0, 0.01, 5)",
     CONVOY + "path[0] arc length s = NaN must be finite"),
    # finite speed and dt whose product overflows: the first row sat at 0 x inf
    ("m.moving_convoy_force(path, [(0.0, -1.0)], [], 1e300, 1, 0.0, 1e10, 5)",
     CONVOY + "the advance per step speed x dt = "),
    ("m.moving_convoy_force(path, [], [(0.0, 5e-324, 1e300)], 10.0, 1, 0.0, 0.01, 5)",
     CONVOY + "segments[0] intensity total / length = "),
    ("m.hslm_resonance_sweep(path, [(nan, -1.0)], [], 1, 0, [10.0])", SWEEP + "moving_convoy_force_history: axles[0]"),
    ("m.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 0, [10.0], r0=nan)",
     SWEEP + "hslm_resonance_sweep_dynamic: r0 = NaN must be finite"),
    ("m.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 0, [1e-308])", SWEEP + "hslm_resonance_sweep_dynamic: speed 1e-308"),
    ("m.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 0, [5e-324])", SWEEP + "hslm_resonance_sweep_dynamic: speed 5e-324"),
    ("m.hslm_resonance_sweep(path, [(0.0, -1.0)], [], 1, 0, [1e-300])",
     SWEEP + "time_integrate: dt = 1e298"),
    ("m.time_history(1e200, m.moving_convoy_force(path, [(5.0, -1.0)], [], 10.0, 1, 0.0, 0.01, 2))",
     "time history failed: " + UNS + "time_integrate: dt = 1e200"),
    ("m.hslm_resonance_sweep(path, [(-1e308, -1.0), (1e308, -1.0)], [], 1, 0, [10.0])",
     SWEEP + "hslm_resonance_sweep_dynamic: speed 10 gives a time step (train + path length) / speed / 1000 = inf"),
])
def test_convoy_numbers_that_crashed_are_refused_by_name(call, text):
    name, message = child_raises(DECK + call)
    assert name == "ValueError" and message.startswith(text), (name, message)


def test_a_convoy_driven_past_the_float_range_loads_nothing_there():
    # Each step advances 1e308: the shift overflows to inf from the second row
    # on, where the axle is off the deck; the first row still carries it.
    done = run_child(DECK + """
rows = m.moving_convoy_force(path, [(5.0, -10.0)], [], 1e308, 1, 0.0, 1.0, 3)
print([sum(r) for r in rows])
""")
    assert done.returncode == 0, done.stderr[-2000:]
    assert eval(done.stdout) == [pytest.approx(-10.0, rel=1e-12), 0.0, 0.0, 0.0]


FIELD = "from test_wind_synthesis import field\n"
HUGE = pytest.mark.huge_allocation
RC = "s = v.RcSection(); s.set_concrete_linear_elastic(3e10, 2e11)\n"


@pytest.mark.parametrize("call, names", [
    ("v.ltb_critical_uniform_moment(1e6, 1e5, 1e4, 0.0, 5.0, 2**60)", ["n_elem 1152921504606846976 is too large"]),
    ("v.ltb_critical_uniform_moment(1e6, 1e5, 1e4, 0.0, 5.0, 2**62)", ["n_elem 4611686018427387904 is too large"]),
    ("v.ltb_critical_uniform_moment(1e6, 1e5, 1e4, 0.0, 5.0, 2**63)", ["n_elem 9223372036854775808 is too large"]),
    # The member is banded (memory linear in the elements): 2**40 elements are beyond memory.
    pytest.param("v.ltb_critical_uniform_moment(1e6, 1e5, 1e4, 0.0, 5.0, 2**40)",
                 ["n_elem 1099511627776 does not fit in memory"], marks=HUGE),
    ("v.FrequencyGrid(0.1, 1.0, 2**63).frequencies()", ["n_points 9223372036854775808"]),
    pytest.param("v.FrequencyGrid(0.1, 1.0, 2**40).frequencies()",
                 ["n_points 1099511627776 do not fit in memory"], marks=HUGE),
    (FIELD + "field(n_freq=2**63).frequencies()", ["n_freq 9223372036854775808"]),
    pytest.param(FIELD + "field(n_freq=2**40).frequencies()",
                 ["n_freq 1099511627776 do not fit in memory"], marks=HUGE),
    (FIELD + "v.synthesize_wind(field(), 0, 0.1, 2**63)", ["n_steps 9223372036854775808 is too large"]),
    (FIELD + "v.synthesize_wind(field(n_freq=2**63), 0, 0.1, 10)", ["n_freq 9223372036854775808 is too large"]),
    pytest.param(FIELD + "v.synthesize_wind(field(), 0, 0.1, 2**40)",
                 ["n_steps 1099511627776", "do not fit in memory"], marks=HUGE),
    pytest.param("from test_wind_temporal import beam, run\nrun(beam()[0], n_steps=2**40)",
                 ["n_steps 1099511627776", "do not fit in memory"], marks=HUGE),
    ("v.RebarLayout().row(2**63, 0.0, 1.0, 0.1, 1e-4, 5e8)", ["row: count 9223372036854775808"]),
    pytest.param("v.RebarLayout().row(2**45, 0.0, 1.0, 0.1, 1e-4, 5e8)",
                 ["row: 35184372088832 bars (count)"], marks=HUGE),
    (RC + "s.set_concrete_rectangle(0.3, 0.5, 2**32, 2**32)", ["ny x nz = 4294967296 x 4294967296"]),
    pytest.param(RC + "s.set_concrete_rectangle(0.3, 0.5, 2**40, 2**10)",
                 ["ny x nz = 1099511627776 x 1024", "memory"], marks=HUGE),
])
def test_counts_too_large_are_refused_never_a_panic(call, names):
    name, message = child_raises("import vantelorix as v\n" + call)
    assert name in ("ValueError", "MemoryError"), (name, message)
    assert all(n in message for n in names), message


@pytest.mark.huge_allocation
def test_refused_rows_and_grids_leave_the_objects_as_they_were():
    lay = v.RebarLayout()
    lay.row(3, -0.1, 0.1, -0.2, 2e-4, 5e8)
    before = repr(lay.properties())
    for count, exc in [(2**63, ValueError), (2**45, MemoryError)]:
        with pytest.raises(exc):
            lay.row(count, 0.0, 1.0, 0.1, 1e-4, 5e8)
        assert lay.bar_count() == 3 and repr(lay.properties()) == before

    s = v.RcSection()
    s.set_concrete_linear_elastic(3e10, 2e11)
    s.set_concrete_rectangle(0.3, 0.5, 6, 10)
    state = s.solve_state(-1e6, 2e4, 1e4)
    for ny, nz, exc in [(2**32, 2**32, ValueError), (2**40, 2**10, MemoryError)]:
        with pytest.raises(exc):
            s.set_concrete_rectangle(0.3, 0.5, ny, nz)
        assert s.solve_state(-1e6, 2e4, 1e4) == state


def long_fibre_bar():
    from test_material_nl import cantilever
    m, nodes, _, _ = cantilever(ny=1000, nz=300, points=7)
    m.load_case("P").nodal_force(nodes[-1], fz=-9e5)
    return m, lambda: m.solve_material_nl(substeps=40)


def section_curves(kind):
    from test_fiber_section import LAWS, rc_fibers
    fibers = rc_fibers(100, 200)
    if kind == "resultants":
        # Beyond the capacity, with an iteration cap the caller set out of reach.
        return None, lambda: v.fiber_solve_resultants(fibers, LAWS, (-1e9, 1e9, 1e8), 10 ** 12)
    if kind == "m_kappa":
        return None, lambda: v.fiber_m_kappa(fibers, LAWS, -2e6, [(1e-6 * i, 0.0) for i in range(4000)])
    return None, lambda: v.fiber_interaction(fibers, LAWS, -2e6, [1e-3 * i for i in range(600)])


def wind_histories():
    from test_wind_synthesis import POINTS, field
    fld = field(points=POINTS * 4, n_freq=4096)
    return None, lambda: v.synthesize_wind(fld, 7, 0.05, 400000)


def long_wall_chain():
    # Branches listed from the far end: every sweep of the sectorial walk
    # reaches one more node.
    s = v.ThinWallSection()
    n = 40000
    for i in range(n):
        s.add_node(0.01 * i, 0.001 * (i % 7))
    for k in range(n - 1, 0, -1):
        s.add_branch(k, k - 1, 0.01)
    return None, s.compute


def collinear_germs():
    # No triangle: every germ is a neighbour candidate of every other.
    square = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
    germs = [(0.01 + 0.98 * i / 3000, 0.5) for i in range(3000)]
    return None, lambda: v.fiber_mesh(square, germs)


def rc_section(call):
    # A target outside the capacity: the state solve runs all its iterations.
    s = v.RcSection()
    s.set_concrete(2e7, 0.002, 0.0035, 2.0, 2e11)
    s.set_concrete_rectangle(0.3, 0.5, *((300, 300) if call == "solve_state" else (2000, 1000)))
    s.add_rebar(0.1, -0.2, 1e-3, 4.35e8)
    s.add_rebar(-0.1, -0.2, 1e-3, 4.35e8)
    if call == "capacity":
        # A new action each call: the capacity of the last one is kept.
        tilt = itertools.count()
        return None, lambda: s.capacity(-1e5, 5e4, 1e3 + next(tilt))
    return None, lambda: getattr(s, call)(-1e5, 5e4, 1e3)


def plain_wall_on_its_edge():
    # Plain concrete whose load point lies on its outermost row: the fine
    # grid search behind the fast one, then the plain-concrete profile search.
    s = v.RcSection()
    s.set_concrete(2e7, 0.002, 0.0035, 2.0, 2e11)
    s.set_concrete_rectangle(0.3, 0.5, 60, 2000)
    z_edge = 1999.5 * (0.5 / 2000) - 0.25
    tilt = itertools.count()
    return None, lambda: s.capacity(-1e5 - next(tilt), -1e5 * z_edge, 0.0)


def steel_cantilever(n_bars, lb):
    """A light steel cantilever along X in n_bars bars of length lb."""
    m = v.Model()
    mat = m.add_material(2.1e11, rho=7850.0)
    sec = m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=2e-5)
    nodes = [m.add_node(lb * i, 0.0, 0.0) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    return m


def response_spectrum():
    # 1800 modes of a steel cantilever in 300 bars, combined by CQC over 1806 DOFs.
    modes = steel_cantilever(300, 0.05).modal_analysis()
    spectrum = v.Spectrum.ec8_elastic(3.0, 1.2, 0.15, 0.5, 2.0, 1.0)
    return None, lambda: modes.response_spectrum(1, spectrum, 0.05, "cqc")


def flutter_sweep():
    # A sweep cut into 2**63 intervals: it ends only when stopped.
    from test_flutter import ZETA, deck, field, masses
    m, nodes = deck()
    modes = m.modal_analysis([(nodes[1], masses(nodes[1], False))])
    sweep = v.FlutterSweep(5.0, 300.0, 2 ** 63)
    return m, lambda: m.flutter_speed(modes, field(), v.AeroDerivatives.flat_plate(), ZETA, sweep)


def grillage(nx, ny, rho=None):
    """nx x ny nodes 3 m by 2.5 m apart in the XY plane, bars both ways, the
    first line clamped, the last held across and vertically."""
    m = v.Model()
    mat = m.add_material(3.5e10, rho=rho)
    sec = m.add_section(sx=0.5, ix=0.02, iy=0.04, iz=0.05)
    ids = {(i, j): m.add_node(3.0 * i, 2.5 * j, 0.0) for i in range(nx) for j in range(ny)}
    for (i, j), n in ids.items():
        if i < nx - 1:
            m.add_bar(n, ids[i + 1, j], sec, mat)
        if j < ny - 1:
            m.add_bar(n, ids[i, j + 1], sec, mat)
    for j in range(ny):
        m.support(ids[0, j], "dx dy dz rx ry rz")
        m.support(ids[nx - 1, j], "dy dz")
    return m, ids


def dense_eigen(call):
    """A grillage of 20 x 20 nodes (about 2,300 free DOFs) pushed along X:
    one dense eigen solve of a few seconds, which runs on a thread of its own
    while the caller watches for Ctrl-C."""
    m, ids = grillage(20, 20, rho=2500.0)
    case = m.load_case("push")
    for j in range(20):
        case.nodal_force(ids[19, j], fx=-1e5)
    return m, {"modal_frequencies": lambda: m.modal_frequencies(), "modal_analysis": lambda: m.modal_analysis(),
               "buckling_loads": lambda: m.buckling_loads(0), "buckling_modes": lambda: m.buckling_modes(0)}[call]


def condensing_modal():
    """A grillage of 35 x 20 nodes (about 4,200 free DOFs) whose bars carry no
    mass, with masses lumped on the vertical translation of every fourth
    node: the static condensation of some 4,000 DOFs without mass is most of
    the call, the eigen solve of the 170 others a small part."""
    m, ids = grillage(35, 20)
    masses = [(n, [0.0, 0.0, 2.0e4, 0.0, 0.0, 0.0]) for (i, j), n in ids.items() if (i + j) % 4 == 0]
    return m, lambda: m.modal_analysis(masses)


def combination(rule):
    n = {"ten_percent": 40000, "cqc": 7500, "double_sum": 15000, "directional_30pct": 40000}[rule]
    vals = [1.0 + 1e-6 * i for i in range(n)]
    omegas = [10.0 + 1e-5 * i for i in range(n)]
    if rule == "ten_percent":
        return None, lambda: v.combine_ten_percent(vals, omegas)
    if rule == "cqc":
        return None, lambda: v.cqc(vals, omegas, 0.05)
    if rule == "double_sum":
        return None, lambda: v.combine_double_sum(vals, omegas, [0.05] * n, 10.0)
    many = vals * 1000
    return None, lambda: v.combine_directional_30pct(many)


# Loops that run for minutes uninterrupted (over 20 s each on a busy 8-core
# machine, some without end): interrupted 0.3 s in, they end within LATE.
ENDLESS_LOOPS = [
    ("solve_material_nl", long_fibre_bar),
    ("fiber_solve_resultants", lambda: section_curves("resultants")),
    ("fiber_m_kappa", lambda: section_curves("m_kappa")),
    ("fiber_interaction", lambda: section_curves("interaction")),
    ("synthesize_wind", wind_histories),
    ("ThinWallSection.compute", long_wall_chain),
    ("RcSection.solve_state", lambda: rc_section("solve_state")),
    ("flutter_speed", flutter_sweep),
]

# Loops of a few seconds: interrupted a twentieth in, they end well before
# the same call run uninterrupted.
FINITE_LOOPS = [
    ("fiber_mesh", collinear_germs),
    ("response_spectrum", response_spectrum),
    ("combine_ten_percent", lambda: combination("ten_percent")),
    ("cqc", lambda: combination("cqc")),
    ("combine_double_sum", lambda: combination("double_sum")),
    ("combine_directional_30pct", lambda: combination("directional_30pct")),
    ("modal_frequencies", lambda: dense_eigen("modal_frequencies")),
    ("modal_analysis", lambda: dense_eigen("modal_analysis")),
    ("modal_analysis_condensing", condensing_modal),
    ("buckling_loads", lambda: dense_eigen("buckling_loads")),
    ("buckling_modes", lambda: dense_eigen("buckling_modes")),
    ("RcSection.capacity", lambda: rc_section("capacity")),
    ("RcSection.capacity, the slow search", plain_wall_on_its_edge),
]


@pytest.mark.timing
@pytest.mark.parametrize("make", [pytest.param(make, id=name) for name, make in ENDLESS_LOOPS])
def test_ctrl_c_ends_each_endless_loop_within_seconds(make, model_text):
    model, call = make()
    before = model_text(model) if model is not None else None
    caught, late = interrupted(call, after=0.3)
    assert isinstance(caught, KeyboardInterrupt) and late < LATE, (caught, late)
    if model is not None:
        assert model_text(model) == before


@pytest.mark.timing
@pytest.mark.parametrize("make", [pytest.param(make, id=name) for name, make in FINITE_LOOPS])
def test_ctrl_c_ends_each_long_loop_well_before_its_end(make, model_text):
    model, call = make()
    before = model_text(model) if model is not None else None
    caught, full, stopped = stops_before_its_end(call)
    assert isinstance(caught, KeyboardInterrupt), (caught, full)
    assert stopped < full / 2, (stopped, full)
    if model is not None:
        assert model_text(model) == before


@pytest.mark.timing
def test_ctrl_c_while_waiting_for_an_abandoned_dense_solve():
    """A dense solve abandoned on Ctrl-C runs on to its end and holds the
    BLAS lock meanwhile: a small modal analysis started right after it waits
    for the lock, and Ctrl-C ends that wait too, the model unchanged."""
    big, call = dense_eigen("modal_frequencies")
    start = cpu_seconds()
    call()
    full = cpu_seconds() - start
    start = cpu_seconds()
    caught, stopped, _ = interrupted_after_work(call, full / 20)
    assert isinstance(caught, KeyboardInterrupt) and stopped < full / 2, (caught, stopped, full)
    # The abandoned solve (one thread of serial BLAS) holds the lock until it
    # has spent about `full` processor seconds: a wait that Ctrl-C ends
    # returns well before that much work is done.
    m = steel_cantilever(10, 0.5)
    before = m.model_fingerprint()
    caught, _ = interrupted(lambda: m.modal_frequencies(), after=0.1)
    waited = cpu_seconds() - start
    assert isinstance(caught, KeyboardInterrupt) and waited < 0.75 * full, (caught, waited, full)
    assert m.model_fingerprint() == before
    assert len(m.modal_frequencies()) == 60  # and once the lock is free, the analysis runs


@pytest.mark.timing
@pytest.mark.parametrize("call", ["modal_analysis", "buckling_loads"])
def test_the_process_ends_cleanly_while_an_abandoned_dense_solve_runs(call):
    """Leaving the interpreter right after Ctrl-C abandons a dense solve:
    the process waits for the solve instead of freeing the BLAS buffers
    under it, and ends with its own status."""
    done = run_child(f"""
        import sys
        from hostile import interrupted
        from test_dynamics_hostile import dense_eigen
        caught, _ = interrupted(dense_eigen({call!r})[1], after=0.3)
        print(type(caught).__name__, flush=True)
        sys.exit(5)
    """)
    assert (done.returncode, done.stdout) == (5, "KeyboardInterrupt\n"), done.stderr[-2000:]


@pytest.mark.timing
def test_periodogram_of_a_long_record_is_interruptible_and_exact_on_a_short_one():
    # A cosine on a bin: all its power in that bin (one-sided, times 2 dt / n).
    n, dt, k = 64, 0.1, 5
    x = [math.cos(2 * math.pi * k * i / n) for i in range(n)]
    power = v.periodogram(x, dt)
    assert power[k][0] == pytest.approx(k / (n * dt), rel=1e-15)
    assert power[k][1] == pytest.approx((n / 2) ** 2 * 2 * dt / n, rel=1e-12)
    assert max(s for i, (_, s) in enumerate(power) if i != k) < 1e-20
    # A record (of a length no power of two) long enough that its periodogram
    # takes a second, however fast the transform: doubled until it does.
    n = 2 ** 14
    while True:
        signal = [math.sin(0.37 * i) for i in range(n + 15)]
        start = cpu_seconds()
        v.periodogram(signal, 0.01)
        full = cpu_seconds() - start
        if full >= 1.0 or n >= 2 ** 22:
            break
        n *= 2
    # Interrupted a twentieth into its work, it ends well before the uninterrupted run did.
    caught, used, _ = interrupted_after_work(lambda: v.periodogram(signal, 0.01), full / 20)
    assert isinstance(caught, KeyboardInterrupt), (caught, n, full)
    assert used < full / 2, (used, n, full)


# A long list a script hands over is read with an eye on Ctrl-C: the last row
# of each is malformed, so a read that reaches the end answers TypeError, and
# one that Ctrl-C stops first answers KeyboardInterrupt.
def _long_force_history():
    m = steel_cantilever(60, 0.5)
    n_free = 60 * 6
    row = [0.0] * n_free
    rows = [row] * 200_000 + ["not a row"]
    return lambda: m.time_history(1e-3, rows)


def _long_influence_nodes():
    m = steel_cantilever(60, 0.5)
    nodes = [2] * 20_000_000 + ["not a node"]
    return lambda: m.influence_line("disp", nodes, node=2)


def _long_fibre_list():
    fibers = [(0.0, 0.0, 1e-4, 0)] * 3_000_000 + ["not a fibre"]
    return lambda: v.fiber_resultants(fibers, [("elastic", 2.1e11)], 0.0, 0.0, 0.0)


@pytest.mark.timing
@pytest.mark.parametrize("make", [_long_force_history, _long_influence_nodes, _long_fibre_list])
def test_ctrl_c_stops_the_reading_of_a_long_list_before_its_end(make):
    call = make()
    start = cpu_seconds()
    with pytest.raises(TypeError):   # read to its end uninterrupted
        call()
    full = cpu_seconds() - start
    # The read holds the interpreter lock; the signal comes from a timer on
    # the process's processor clock, as a terminal's Ctrl-C would, a
    # twentieth into the work of the whole read.
    caught, used, _ = interrupted_after_work(lambda: _type_error_as_none(call), full / 20)
    assert isinstance(caught, KeyboardInterrupt), caught   # stopped before the malformed last row
    assert used < full / 2, (used, full)


def _type_error_as_none(call):
    try:
        call()
    except TypeError:
        pass
