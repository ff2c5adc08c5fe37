"""Model.solve and the Results queries: closed forms of beam theory, the
released-end deflection, equilibrium, exact failure texts, and results that
do not depend on the number of worker threads."""
import math
import re
import textwrap

import pytest

import vantelorix as vx
from worker_runs import stdout_by_worker_count

E = 2.0e11
IZ = 2.0e-4
IY = 1.0e-4
A = 1.0e-2


def frame(option="plane"):
    m = vx.Model(option)
    mat = m.add_material(E=E, nu=0.3, rho=7850.0)
    sec = m.add_section(sx=A, ix=3e-4, iy=IY, iz=IZ)
    return m, mat, sec


def simply_supported(L=10.0):
    """A single bar whose end moments are released on nodes with blocked rotation."""
    m, mat, sec = frame()
    a, b = m.add_node(0, 0, 0), m.add_node(L, 0, 0)
    bar = m.add_bar(a, b, sec, mat, rz_or=True, rz_ex=True)
    m.support(a, "dx dy rz")
    m.support(b, "dy rz")
    return m, a, b, bar


def test_cantilever_tip_closed_form():
    m, mat, sec = frame("spatiale")
    a, b = m.add_node(0, 0, 0), m.add_node(6.0, 0, 0)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.load_case("tip").nodal_force(b, fy=-3000.0)
    r = m.solve()
    L, P = 6.0, 3000.0
    assert r.node_disp(b, "dy") == pytest.approx(-P * L**3 / (3 * E * IZ), rel=1e-12)
    assert r.node_disp(b, "RZ") == pytest.approx(-P * L**2 / (2 * E * IZ), rel=1e-12)
    assert r.reaction(a, "dy") == pytest.approx(P, rel=1e-12)
    assert r.reaction(a, "rz") == pytest.approx(P * L, rel=1e-12)
    assert r.bar_force_at(bar, "Mz", 0.0) == pytest.approx(-P * L, rel=1e-12)
    assert r.bar_force_at(bar, "mz", 0.5) == r.bar_force_at(bar, "Mz", 0.5)
    x = 0.4
    assert r.bar_disp_at(bar, "dy", x) == pytest.approx(-P * (x * L) ** 2 * (3 * L - x * L) / (6 * E * IZ), rel=1e-12)


def test_released_span_midspan_deflection_is_5qL4_over_384EI():
    L, q = 10.0, 1000.0
    m, a, b, bar = simply_supported(L)
    m.load_case("q").bar_uniform(bar, wy=-q)
    r = m.solve()
    EI = E * IZ
    assert r.bar_disp_at(bar, "dy", 0.5) == pytest.approx(-5 * q * L**4 / (384 * EI), rel=1e-12)
    assert r.bar_disp_at(bar, "rz", 0.0) == pytest.approx(-q * L**3 / (24 * EI), rel=1e-12)
    assert r.bar_force_at(bar, "Mz", 0.5) == pytest.approx(q * L**2 / 8, rel=1e-12)
    assert r.bar_force_at(bar, "Ty", 0.0) == pytest.approx(-q * L / 2, rel=1e-12)
    assert r.bar_force_at(bar, "Ty", 1.0) == pytest.approx(q * L / 2, rel=1e-12)


def test_three_span_girder_reactions_and_equilibrium():
    # Equal spans under uniform q: end reactions 0.4 qL, inner 1.1 qL, support moments -0.1 qL^2.
    L, q = 20.0, 5000.0
    m, mat, sec = frame()
    nodes = [m.add_node(i * L / 4, 0, 0) for i in range(13)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(12)]
    m.support(nodes[0], "dx dy")
    for k in (4, 8, 12):
        m.support(nodes[k], "dy")
    lc = m.load_case("G")
    for bar in bars:
        lc.bar_uniform(bar, wy=-q)
    r = m.solve()
    assert r.reaction(nodes[0], "dy") == pytest.approx(0.4 * q * L, rel=1e-9)
    assert r.reaction(nodes[4], "dy") == pytest.approx(1.1 * q * L, rel=1e-9)
    assert r.reaction(nodes[8], "dy") == pytest.approx(1.1 * q * L, rel=1e-9)
    assert r.bar_force_at(bars[3], "Mz", 1.0) == pytest.approx(-0.1 * q * L**2, rel=1e-9)
    total = sum(r.reaction(n, "dy") for n in nodes)
    assert total == pytest.approx(3 * q * L, rel=1e-12)


def test_tension_positive_axial_force():
    m, mat, sec = frame()
    a, b = m.add_node(0, 0, 0), m.add_node(4, 0, 0)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy rz")
    m.load_case("pull").nodal_force(b, fx=500.0)
    m.load_case("push").nodal_force(b, fx=-500.0)
    r = m.solve()
    assert r.bar_force_at(bar, "N", 0.5) == pytest.approx(500.0)
    assert r.bar_force_at(bar, "n", 0.5, case=1) == pytest.approx(-500.0)


def test_solving_twice_gives_equal_independent_results_and_no_case():
    m, mat, sec = frame()
    a, b = m.add_node(0, 0, 0), m.add_node(4, 0, 0)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy rz")
    r0 = m.solve()
    with pytest.raises(ValueError, match=r"^no result for node 2 case 0$"):
        r0.node_disp(b, "dy")
    m.load_case().nodal_force(b, fy=-1.0)
    r1, r2 = m.solve(), m.solve()
    assert r1 is not r2
    assert r1.node_disp(b, "dy") == r2.node_disp(b, "dy")


def two_case_results():
    m, mat, sec = frame()
    a, b = m.add_node(0, 0, 0), m.add_node(4, 0, 0)
    bar = m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy rz")
    m.load_case().nodal_force(b, fy=-1.0)
    m.load_case().nodal_force(b, fx=1.0)
    return m.solve(), a, b, bar


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda r: r.node_disp(2, "uz"), ValueError, "unknown DOF 'uz'"),
        (lambda r: r.node_disp(99, "uz"), ValueError, "unknown DOF 'uz'"),
        (lambda r: r.node_disp(99, "dy"), ValueError, "no result for node 99 case 0"),
        (lambda r: r.reaction(1, "dy", 5), ValueError, "no result for node 1 case 5"),
        (lambda r: r.bar_force_at(1, "N", 0.5, 3), ValueError, "case 3 out of range"),
        (lambda r: r.bar_force_at(7, "N", 0.5), ValueError, "no bar 7 in results"),
        (lambda r: r.bar_force_at(7, "Q", 0.5, 3), ValueError, "unknown component 'q'"),
        (lambda r: r.bar_disp_at(7, "dq", 0.5), ValueError, "unknown DOF 'dq'"),
        (lambda r: r.bar_disp_at(1, "dy", 0.5, 2), ValueError, "case 2 out of range"),
    ],
)
def test_query_failures(call, exc, text):
    r, *_ = two_case_results()
    with pytest.raises(exc) as info:
        call(r)
    assert str(info.value) == text


def test_query_argument_conversion():
    r, *_ = two_case_results()
    with pytest.raises(ValueError) as info:
        r.node_disp(1, "dy", -1)
    assert str(info.value) == "a case index must be >= 0 (got -1)"
    assert "while processing 'case'" in info.value.__notes__
    with pytest.raises(OverflowError) as info:
        r.node_disp(1, "dy", 2 ** 64)  # beyond 64 bits an integer does not convert at all
    assert "while processing 'case'" in info.value.__notes__
    with pytest.raises(TypeError):
        r.node_disp(1, "dy", None)
    with pytest.raises(TypeError):
        vx.Results()
    assert vx.Results.bar_force_at.__text_signature__ == "($self, bar, comp, xi, case=0)"
    assert vx.Model.solve.__text_signature__ == "($self)"


def cantilever_model():
    m, mat, sec = frame()
    a, b = m.add_node(0, 0, 0), m.add_node(4, 0, 0)
    bar = m.add_bar(a, b, sec, mat)
    return m, a, b, bar


def fail_missing_node():
    m, mat, sec = frame()
    a = m.add_node(0, 0, 0)
    m.add_bar(a, 7, sec, mat)
    m.support(a, "dx dy rz")
    return m


def fail_no_support():
    m, *_ = cantilever_model()
    return m


def fail_cable():
    m, mat, sec = frame("spatiale")
    a, b = m.add_node(0, 0, 0), m.add_node(4, 0, 0)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.add_cable_element(a, b, 3.9, 1e8)
    return m


def fail_imposed_on_free():
    m, a, b, _ = cantilever_model()
    m.support(a, "dx dy rz")
    m.load_case().support_disp(b, dy=0.01)
    return m


def fail_mechanism():
    # Both end moments released and nothing else holds the node rotations.
    m, mat, sec = frame()
    a, b = m.add_node(0, 0, 0), m.add_node(4, 0, 0)
    m.add_bar(a, b, sec, mat, rz_or=True, rz_ex=True)
    m.support(a, "dx dy")
    m.support(b, "dy")
    return m


def fail_nan_load():
    m, a, b, _ = cantilever_model()
    m.support(a, "dx dy rz")
    m.load_case()
    m.load_case().nodal_force(b, fy=float("nan"))
    return m


CABLE_TEXT = (
    "model carries cable elements, which the linear static pipeline (solve_static and everything composed on it) "
    "cannot represent (an exact catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need the cable-aware driver, solve_cable_static"
)


@pytest.mark.parametrize(
    "build, prefix, inner",
    [
        (fail_missing_node, "model error: ", "bar 1 references missing node 7"),
        (fail_cable, "", CABLE_TEXT),
        (fail_imposed_on_free, "assembly error: ",
         "unsupported: imposed displacement on a free DOF (node 2 comp 1); block it with a support, or, where a "
         "spring holds it (a foundation on springs settling), keep the spring: draw it as a short bar "
         "from a blocked node and impose the settlement at that foot, or apply the nodal force k·d"),
        # A NaN typed into a load is named, not taken for a near-mechanism.
        (fail_nan_load, "model error: ", "load case 2 (index 1) load 0 (nodal_force): fy = NaN is not finite"),
    ],
)
def test_analysis_failure_texts(build, prefix, inner):
    with pytest.raises(ValueError) as info:
        build().solve()
    assert str(info.value) == "analysis failed: " + prefix + inner


def test_failures_without_fixed_context():
    # The mechanism's pivot position and the restraint text come from the solver and validation.
    with pytest.raises(ValueError) as info:
        fail_mechanism().solve()
    text = str(info.value)
    assert text.startswith("analysis failed: solve error: matrix not positive-definite (")
    assert text.endswith("); check for a mechanism / unrestrained DOF")
    with pytest.raises(ValueError) as info:
        fail_no_support().solve()
    assert str(info.value) == (
        "analysis failed: model error: no support or Winkler foundation restrains any translation: the structure "
        "has a rigid-body translation mode (singular stiffness)"
    )


def test_near_mechanism_is_refused_at_the_factorisation():
    # Two nodes tied by an axial stiffness of 1e15 and held only by a unit spring: K factors, but its last
    # pivot is 1e-15 of its diagonal, a zero-energy mode to rounding: refused whatever the loads.
    m = vx.Model("plane")
    mat = m.add_material(E=1.0e15)
    sec = m.add_section(sx=1.0, ix=1.0, iy=1.0, iz=1.0)
    a, b = m.add_node(0, 0, 0), m.add_node(1, 0, 0)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dy rz")
    m.support(b, "dy rz")
    m.elastic_support(b, kx=1.0)
    m.load_case()
    m.load_case().nodal_force(a, fx=1.0)
    with pytest.raises(ValueError) as info:
        m.solve()
    match = re.fullmatch(
        "analysis failed: solve error: matrix not positive-definite \\(pivot at position \\d+ in elimination order "
        "is (\\d\\.\\d\\de-?\\d+) of its diagonal: a zero-energy mode left by rounding\\); check for a mechanism / "
        "unrestrained DOF",
        str(info.value),
    )
    assert match, str(info.value)
    assert float(match.group(1)) < 1e-13


def test_settlement_through_a_coupled_spring_loads_the_free_dof():
    # A bar along X, clamped at its origin; its extremity has dy blocked and settled by d, and a
    # coupled spring whose kxy term ties the free dx to that settled dy.  The bar's axial stiffness
    # EA/L and kxx resist, so ux = -kxy d / (EA/L + kxx), and the spring force is the reaction.
    m, a, b, _ = cantilever_model()
    m.support(a, "dx dy rz")
    m.support(b, "dy")
    kxx, kxy, kyy, d = 3.0e8, -1.5e8, 2.0e8, 0.01
    packed = [0.0] * 21  # column-packed lower triangle: K00, K10, ..., K50, K11, ...
    packed[0], packed[1], packed[6] = kxx, kxy, kyy
    m.elastic_full_support(b, packed)
    m.load_case().support_disp(b, dy=d)
    r = m.solve()
    ux = -kxy * d / (E * A / 4.0 + kxx)
    assert r.node_disp(b, "dx") == pytest.approx(ux, rel=1e-12)
    assert r.node_disp(b, "dy") == d
    assert r.reaction(b, "dx") == pytest.approx(-(kxx * ux + kxy * d), rel=1e-12)
    assert r.reaction(a, "dx") == pytest.approx(-r.reaction(b, "dx"), rel=1e-12)


def test_model_can_be_corrected_and_solved_again():
    m = fail_no_support()
    with pytest.raises(ValueError):
        m.solve()
    m.support(1, "dx dy rz")
    m.load_case().nodal_force(2, fy=-1.0)
    assert m.solve().node_disp(2, "dy") < 0.0


DETERMINISM_SCRIPT = textwrap.dedent(
    """
    import vantelorix as vx
    m = vx.Model("spatiale")
    mat = m.add_material(E=3.4e10, nu=0.2, rho=2500.0)
    sec = m.add_section(sx=0.5, ix=0.02, iy=0.04, iz=0.06, sy=0.4, sz=0.4)
    n = 12
    ids = [[m.add_node(5.0 * i, 4.0 * j, 0.01 * i * j) for j in range(n)] for i in range(n)]
    bars = []
    for i in range(n):
        for j in range(n):
            if i + 1 < n:
                bars.append(m.add_bar(ids[i][j], ids[i + 1][j], sec, mat))
            if j + 1 < n:
                bars.append(m.add_bar(ids[i][j], ids[i][j + 1], sec, mat, rz_ex=(i + j) % 5 == 0))
    for i in (0, n - 1):
        for j in range(n):
            m.support(ids[i][j], "dx dy dz rx ry rz")
    # 160 cases: bars times cases above the size solved on the calling
    # thread alone, so the parallel stages run.
    for k in range(160):
        lc = m.load_case()
        lc.self_weight()
        lc.nodal_force(ids[1 + k % (n - 2)][k % n], fz=-1e5 * (k + 1), mx=3e3 * k)
        lc.bar_uniform(bars[(7 * k) % len(bars)], wz=-2e4, wy=1e3 * k)
    r = m.solve()
    vals = []
    for k in range(160):
        for row in ids:
            for node in row:
                for d in ("dx", "dy", "dz", "rx", "ry", "rz"):
                    vals.append(r.node_disp(node, d, k))
                    vals.append(r.reaction(node, d, k))
        for bar in bars:
            for c in ("N", "Ty", "Tz", "Mx", "My", "Mz"):
                vals.append(r.bar_force_at(bar, c, 0.37, k))
            vals.append(r.bar_disp_at(bar, "dz", 0.61, k))
    import hashlib
    print(len(vals), hashlib.sha256(repr(vals).encode()).hexdigest())
    """
)


def test_results_do_not_depend_on_thread_count():
    outputs = stdout_by_worker_count(DETERMINISM_SCRIPT, (1, 4, 8))
    assert int(outputs[0].split()[0]) > 500000
    assert outputs[0] == outputs[1] == outputs[2]


def test_a_settlement_on_a_spring_says_how_to_settle_a_spring_base():
    """A 2 x 20 m concrete deck whose middle pier stands on a foundation
    spring k: settling the spring's node is refused with the two ways that keep
    the spring, and both give the closed form of the deck on a spring whose
    base sinks by d: u_mid = -c k d / (1 + c k), c = (2L)^3 / (48 EI)."""
    E, I, L, k, d = 3.5e10, 0.5, 20.0, 5.0e8, 0.02

    def deck(spring=True):
        m = vx.Model("plane")
        mat, sec = m.add_material(E, nu=0.2), m.add_section(sx=6.0, iz=I)
        a, mid, b = m.add_node(0, 0, 0), m.add_node(L, 0, 0), m.add_node(2 * L, 0, 0)
        m.add_bar(a, mid, sec, mat)
        m.add_bar(mid, b, sec, mat)
        m.support(a, "dx dy")
        m.support(b, "dy")
        if spring:
            m.elastic_support(mid, ky=k)
        return m, mat, a, mid

    m, _, a, mid = deck()
    m.load_case().support_disp(mid, dy=-d)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == (
        "analysis failed: assembly error: unsupported: imposed displacement on a free DOF (node 2 comp 1); block it "
        "with a support, or, where a spring holds it (a foundation on springs settling), keep the spring: draw it as "
        "a short bar from a blocked node and impose the settlement at that foot, or apply the nodal force "
        "k·d")
    c = (2 * L) ** 3 / (48 * E * I)
    u_mid = -c * k * d / (1 + c * k)
    # The nodal force k·d beside the spring.
    m, _, a, mid = deck()
    m.load_case().nodal_force(mid, fy=-k * d)
    by_force = m.solve()
    # The spring drawn as a 2 m bar of axial stiffness EA/h = k, pinned under the deck, its foot settling.
    m, mat, a, mid = deck(spring=False)
    h = 2.0
    foot = m.add_node(L, -h, 0)
    m.add_bar(foot, mid, m.add_section(sx=k * h / E, iz=1e-3), mat, rz_ex=True)
    m.support(foot, "dx dy rz")
    m.load_case().support_disp(foot, dy=-d)
    by_bar = m.solve()
    for r in (by_force, by_bar):
        assert r.node_disp(mid, "dy") == pytest.approx(u_mid, rel=1e-9)
        assert r.reaction(a, "dy") == pytest.approx(-0.5 * k * (-d - u_mid), rel=1e-9)
