"""Hostile input to the model builder, the result readers and the phasing
wrappers: non-finite coordinates refused by name, abscissae outside the bar
refused by every reader, messages that name the user's load case or stage,
and Ctrl-C during long combinations."""
import math

import pytest

import vantelorix as v
from hostile import interrupted

# IPE 300 in S355: a steel cantilever 4 m long under a 10 kN tip load.
E, A, IZ = 2.1e11, 5.38e-3, 8.356e-5
L, P = 4.0, 1.0e4


def cantilever():
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.3)
    sec = m.add_section(sx=A, iz=IZ)
    root, tip = m.add_node(0.0, 0.0, 0.0), m.add_node(L, 0.0, 0.0)
    bar = m.add_bar(root, tip, sec, mat)
    m.support(root, "dx dy rz")
    return m, bar, root, tip


@pytest.mark.parametrize("xyz,name,shown", [
    ((math.nan, 0.0, 0.0), "x", "NaN"),
    ((0.0, math.inf, 0.0), "y", "inf"),
    ((0.0, 0.0, -math.inf), "z", "-inf"),
])
def test_a_non_finite_coordinate_is_refused_by_name_and_takes_no_id(xyz, name, shown):
    m = v.Model("spatiale")
    with pytest.raises(ValueError) as e:
        m.add_node(*xyz)
    assert str(e.value) == f"{name} must be finite (got {shown})"
    assert m.add_node(0.0, 0.0, 0.0) == 1  # the refused node took no id


@pytest.fixture(scope="module")
def solved():
    m, bar, root, tip = cantilever()
    m.load_case("tip").nodal_force(tip, fy=-P)
    return m.solve(), bar


READERS = {
    "bar_force_at": lambda r, bar, xi: r.bar_force_at(bar, "Mz", xi),
    "bar_disp_at": lambda r, bar, xi: r.bar_disp_at(bar, "dy", xi),
    "generalized_stress_at": lambda r, bar, xi: r.generalized_stress_at(bar, [0, 0, 0, 0, 0, 1], 0.0, xi),
}


@pytest.mark.parametrize("reader", READERS)
@pytest.mark.parametrize("xi,shown", [(1.5, "1.5"), (-0.5, "-0.5"), (math.nan, "NaN"), (math.inf, "inf"),
                                      (1.0 + 2.0 ** -52, "1.0000000000000002")])
def test_every_reader_refuses_an_abscissa_outside_the_bar(solved, reader, xi, shown):
    r, bar = solved
    with pytest.raises(ValueError) as e:
        READERS[reader](r, bar, xi)
    assert str(e.value) == f"xi must be in [0, 1] on bar {bar} (got {shown}): 0 is its origin, 1 its extremity"


def test_the_readers_still_answer_on_the_whole_bar_ends_included(solved):
    r, bar = solved
    for xi in (0.0, 0.25, 1.0):
        # Cantilever closed forms: M = P (L - x), v = P x^2 (3L - x) / (6 E I).
        x = xi * L
        assert abs(r.bar_force_at(bar, "Mz", xi)) == pytest.approx(P * (L - x), rel=1e-9, abs=1e-6)
        assert r.generalized_stress_at(bar, [0, 0, 0, 0, 0, 1], 0.0, xi) == r.bar_force_at(bar, "Mz", xi)
        assert abs(r.bar_disp_at(bar, "dy", xi)) == pytest.approx(P * x * x * (3 * L - x) / (6 * E * IZ), rel=1e-9)


def phased(m, tip):
    pl = v.PhaseLoads()
    pl.nodal_force(tip, fz=5.0)
    tl = v.Timeline()
    tl.activate([1], [1])
    tl.charg(pl)
    return lambda: m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl)


def staged(m, tip):
    s0, s1 = v.Stage(), v.Stage()
    s0.activate_bars([1])
    s0.activate_supports([1])
    s0.nodal_force(tip, fy=-1.0)
    s1.nodal_force(tip, mx=2.0)
    return lambda: m.solve_staged_construction([s0, s1])


def staged_infinite(m, tip):
    s0, s1 = v.Stage(), v.Stage()
    s0.activate_bars([1])
    s0.activate_supports([1])
    s0.nodal_force(tip, fy=-1.0)
    s1.bar_uniform(1, wy=math.inf)
    return lambda: m.solve_staged_construction([s0, s1])


def plain(m, tip):
    m.load_case("dead").nodal_force(tip, fy=-1.0)
    m.load_case("wind").nodal_force(tip, fz=3.0)
    return m.solve


@pytest.mark.parametrize("build,expected", [
    (plain, "analysis failed: model error: unsupported feature: nodal force on node 2 (case 2 'wind') has a "
            "non-zero dz component (3), which is inactive under Plane"),
    (phased, "phasage failed: model error: unsupported feature: nodal force on node 2 (the phasage increment "
             "loads) has a non-zero dz component (5), which is inactive under Plane"),
    (staged, "staged construction failed: model error: unsupported feature: nodal force on node 2 (the loads of "
             "stage 1) has a non-zero rx component (2), which is inactive under Plane"),
    (staged_infinite, "staged construction failed: stage 1 load 0 (bar_uniform): wy = inf is not finite"),
])
def test_a_faulty_load_names_the_users_case_or_stage(build, expected):
    m, bar, root, tip = cantilever()
    with pytest.raises(ValueError) as e:
        build(m, tip)()
    assert str(e.value) == expected


def test_phase_loads_on_a_missing_node_name_the_increment_not_an_internal_case():
    m, bar, root, tip = cantilever()
    pl = v.PhaseLoads()
    pl.nodal_force(99, fy=-1.0)
    tl = v.Timeline()
    tl.activate([bar], [root])
    tl.charg(pl)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, tl)
    assert str(e.value) == "phasage failed: model error: the phasage increment loads reference missing node 99"


@pytest.fixture(scope="module")
def long_beam():
    """2000 steel bars and ten cases: 40,000 combinations or 200,000 sources run for seconds."""
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.3)
    sec = m.add_section(sx=A, iz=IZ)
    nodes = [m.add_node(float(i), 0.0, 0.0) for i in range(2001)]
    for i in range(2000):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    for k in range(10):
        m.load_case().nodal_force(nodes[100 * k + 50], fy=-1e3 * (k + 1))
    return m.solve(), nodes


def sources(n):
    return [("case", k % 10 + 1, 1.0, 0.0) for k in range(n)]


# Each entry prepares its arguments, then returns the long call.
@pytest.mark.parametrize("prepare", [
    lambda r: (lambda c: lambda: r.envelope(c))(
        [[(k % 10, 1.0 + j), ((k + 1) % 10, 0.5)] for j in range(2) for k in range(20000)]),
    lambda r: (lambda t: lambda: r.combine(t))([(k % 10, 1.0) for k in range(400000)]),
    lambda r: (lambda e: lambda: r.eval_effort_envelope(e))(v.Envelope(1, "env", sources(200000), "effort:MZ")),
    lambda r: (lambda e: lambda: r.eval_node_envelope(e))(v.Envelope(2, "env", sources(200000), "depla:dy")),
], ids=["envelope", "combine", "effort envelope", "node envelope"])
@pytest.mark.timing
def test_ctrl_c_stops_a_long_combination_and_leaves_the_results_as_they_were(long_beam, prepare):
    r, nodes = long_beam
    before = [r.node_disp(n, "dy", k) for n in nodes[::200] for k in range(10)]
    exc, seconds = interrupted(prepare(r), after=0.3)
    assert isinstance(exc, KeyboardInterrupt)
    assert seconds < 1.0
    assert [r.node_disp(n, "dy", k) for n in nodes[::200] for k in range(10)] == before
    small = r.envelope([[(0, 1.0)], [(1, 1.0)]])  # still usable afterwards
    assert small.node_disp(nodes[150], "dy", 0) == min(r.node_disp(nodes[150], "dy", 0),
                                                        r.node_disp(nodes[150], "dy", 1))


def hinged(m):
    """A second bar pinned onto the cantilever's tip: the cantilever alone is a
    mechanism once its root support holds no rotation."""
    far = m.add_node(2 * L, 0.0, 0.0)
    m.add_bar(2, far, 1, 1, rz_or=True)
    m.support(far, "dy")


@pytest.mark.parametrize("run,who,prefix", [
    (lambda m, tip: m.solve_staged_construction([stage_on_pin(tip)]), "the loads of stage 0",
     "staged construction failed"),
    (lambda m, tip: m.solve_phasage(v.Concrete("ec2", 30.0), 0.0, timeline_on_pin(tip)),
     "the phasage increment loads", "phasage failed"),
])
def test_a_stage_left_as_a_mechanism_is_refused_naming_no_internal_case(run, who, prefix):
    # A light strut whose round-off leaves the pivot of the free rotation small
    # but not zero: the factorisation refuses the mechanism, naming no case.
    m = v.Model("plane")
    mat = m.add_material(2.1e11)
    sec = m.add_section(sx=0.01, iz=2e-5)
    root, tip = m.add_node(0.0, 0.0, 0.0), m.add_node(L, 0.0, 0.0)
    m.add_bar(root, tip, sec, mat)
    m.support(root, "dx dy")  # a pin: bar 1 alone turns about it
    hinged(m)
    with pytest.raises(ValueError) as e:
        run(m, tip)
    assert str(e.value).startswith(f"{prefix}: solve error: matrix not positive-definite (pivot at position ")
    assert str(e.value).endswith("a zero-energy mode left by rounding); check for a mechanism / unrestrained DOF")
    assert "load case -1" not in str(e.value)


def stage_on_pin(tip):
    s = v.Stage()
    s.activate_bars([1])
    s.activate_supports([1])
    s.nodal_force(tip, fy=-1.0)
    return s


def timeline_on_pin(tip):
    pl = v.PhaseLoads()
    pl.nodal_force(tip, fy=-1.0)
    tl = v.Timeline()
    tl.activate([1], [1])
    tl.charg(pl)
    return tl


@pytest.mark.parametrize("value,shown", [(".inf", "inf"), ("-.inf", "-inf"), (".nan", "NaN")])
def test_a_deck_node_at_infinity_is_named_not_an_unrelated_zero_length_bar(tmp_path, value, shown):
    deck = f"""\
option: plane
materials: [{{id: 1, E: {E!r}, nu: 0.3}}]
sections: [{{id: 1, kind: constant, props: {{sx: {A!r}, iz: {IZ!r}}}}}]
nodes: [{{id: 1, x: 0, y: 0, z: 0}}, {{id: 2, x: 4.0, y: 0, z: 0}}, {{id: 3, x: {value}, y: 0, z: 0}}]
bars: [{{id: 1, n1: 1, n2: 2, section: 1, material: 1}}]
supports: [{{node: 1, fixed: [dx, dy, rz]}}]
load_cases: [{{id: 1, loads: [{{type: nodal_force, node: 2, fy: -1000.0}}]}}]
"""
    path = tmp_path / "deck.yaml"
    path.write_text(deck, encoding="utf-8")
    with pytest.raises(ValueError) as e:
        v.solve_yaml(str(path))
    assert str(e.value).endswith(f"model error: node 3: x must be finite (got {shown})")
