"""Second-order (P-Delta) analysis from Python: the beam-column closed form,
the corrected base moment, the linear shortcut without axial force, the
result object (independent copies, trace, non-superposable case) and the
error and conversion forms."""
import math

import pytest

import vantelorix as v

E, IZ, L, H = 2.1e11, 2e-5, 5.0, 1e3


def cantilever(p, h=H, n=10):
    """Plane cantilever along X in n bars, clamped at node 1, tip force
    (-p, h): p > 0 compresses."""
    m = v.Model("plane")
    mat = m.add_material(E)
    sec = m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=IZ)
    nodes = [m.add_node(L * i / n, 0.0, 0.0) for i in range(n + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy rz")
    m.load_case().nodal_force(nodes[-1], fx=-p, fy=h)
    return m, nodes


@pytest.mark.parametrize("ratio", [0.6, -0.6])
def test_tip_deflection_and_base_moment_of_the_beam_column(ratio):
    pcr = math.pi ** 2 * E * IZ / (4 * L * L)
    p = ratio * pcr
    m, nodes = cantilever(p)
    so = m.solve_second_order()
    r = so.results()
    k = math.sqrt(abs(p) / (E * IZ))
    kl = k * L
    delta = H * (math.tan(kl) - kl) / (p * k) if p > 0 else H * (kl - math.tanh(kl)) / (-p * k)
    tip = r.node_disp(nodes[-1], "dy")
    assert tip == pytest.approx(delta, rel=1e-4)
    assert abs(r.reaction(nodes[0], "rz")) == pytest.approx(H * L + p * tip, rel=1e-8)
    assert so.iterations >= 2 and len(so.trace()) == so.iterations
    assert all(isinstance(du, float) and isinstance(res, float) for du, res in so.trace())
    # Each call hands out a new, independent Results of one non-superposable case.
    assert so.results() is not r


def test_no_axial_force_is_the_linear_solution():
    m, nodes = cantilever(0.0)
    so = m.solve_second_order()
    assert so.iterations == 0 and so.trace() == []
    lin = m.solve()
    for n in nodes:
        for d in ("dx", "dy", "rz"):
            assert so.results().node_disp(n, d) == lin.node_disp(n, d)


def test_errors_and_conversions():
    m, _ = cantilever(1.5 * math.pi ** 2 * E * IZ / (4 * L * L))
    with pytest.raises(ValueError) as e:
        m.solve_second_order()
    assert str(e.value).startswith(
        "second-order analysis failed: second-order: tangent K_e − KG(N) went indefinite at iteration 1 (1 negative "
        "pivots)")
    with pytest.raises(ValueError) as e:
        m.solve_second_order(0, 0)
    assert str(e.value) == "second-order analysis failed: bad second-order options: max_iterations must be >= 1"
    with pytest.raises(ValueError) as e:
        m.solve_second_order(case=1)
    assert str(e.value) == "second-order analysis failed: second-order: solved load case 1 out of range (model has 1)"
    with pytest.raises(OverflowError) as e:
        m.solve_second_order(max_iterations=-1)
    assert "while processing 'max_iterations'" in str(e.value.__notes__)
    with pytest.raises(TypeError):
        v.SecondOrderResults()
