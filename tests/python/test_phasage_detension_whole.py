"""De-tensioning releases whole tendons: naming any bar of a tendon drawn over
several bars releases every piece of it, so no part of a tendon is left
stressed without its anchors."""
import json

import pytest

import vantelorix as v

EP, N, H = 1.95e11, 8, 5.0


def girder_run(detension):
    """A simple span of eight 5 m bars with two tendons, each one call per
    bar: a 20 MN draped one over all of them with friction and draw-in, then a
    straight 8 MN one over the second half; de-tensioned by naming
    `detension` (bar positions).  The snapshot after it and N at mid-span of
    each bar."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=1.2, iz=0.4)
    nodes = [m.add_node(H * i, 0.0, 0.0) for i in range(N + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(N)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    e = lambda x: -0.8 * 4.0 * x / 40.0 * (1.0 - x / 40.0)
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    for i, b in enumerate(bars):
        a, c, s = H * i, H * (i + 1), H * (i + 0.5)
        tl.prestress_losses(v.Tendon(b, e(a), e(s), e(c), 20.0e6), mu=0.19, alpha=0.004 * s, k=0.005, s=s,
                            delta=0.006, ep=EP, ap=0.0144, tendon_length=40.0)
    for i, b in enumerate(bars[N // 2:]):
        tl.prestress_losses(v.Tendon(b, -0.3, -0.3, -0.3, 8.0e6), s=H * (i + 0.5), delta=0.004, ep=EP, ap=0.0058,
                            tendon_length=20.0)
    tl.detension([bars[k] for k in detension])
    tl.sauver("released")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    snap = json.loads(run.snapshot_json("released"))
    r = run.results()
    return snap, [r.bar_force_at(b, "N", 0.5) for b in bars]


def test_any_bar_of_a_tendon_releases_all_of_it():
    """Half its bars, its first bar or two of them: the first tendon is gone
    whole, the second (on none of the bars named) keeps its four pieces and
    is all the concrete holds; naming a bar of each releases both."""
    runs = [girder_run(k) for k in (range(N // 2), [0], [3, 1])]
    snap, normal = runs[0]
    for other in runs[1:]:
        assert other[0]["live_tendons"] == snap["live_tendons"]
        assert other[1] == pytest.approx(normal, rel=1e-12, abs=1e-6)
    live = snap["live_tendons"]
    assert [t["bar"] for t in live] == list(range(N // 2 + 1, N + 1))
    # A simple span: the concrete carries the live tendon's compression alone.
    assert normal == pytest.approx([0.0] * (N // 2) + [-t["force"] for t in live], rel=1e-9, abs=1e-6 * 20.0e6)
    snap, normal = girder_run([0, N - 1])
    assert snap["live_tendons"] == []
    assert normal == pytest.approx([0.0] * N, abs=1e-6 * 20.0e6)
