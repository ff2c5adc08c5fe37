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


# Three pre-tensioned strands drawn bar by bar on a 30 m span of six bars:
# A over bars 0-3 and B over bars 4-5 on one level, their free ends at the
# nodes (A and B meet at node 4, each cut there), and C over bars 2-5 higher
# up, each piece placing C's free ends by its offsets from them.
STRANDS = {"A": (range(0, 4), -0.3), "B": (range(4, 6), -0.3), "C": (range(2, 6), 0.2)}


def strand_span(strands, detension, losses):
    """The span with `strands` (names) tensioned, de-tensioned by naming the
    bars `detension` (positions; none: no de-tensioning); the strands left
    live (name per piece) and N, Mz along every bar."""
    m = v.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=1.2, iz=0.4)
    nodes = [m.add_node(H * i, 0.0, 0.0) for i in range(7)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(6)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = v.Timeline()
    tl.activate(bars, [nodes[0], nodes[-1]])
    kw = dict(ap=0.0144, ep=EP) if losses else {}
    for name in strands:
        on, e = STRANDS[name]
        first, last = on[0], on[-1]
        for i in on:
            if name == "C":
                ends = dict(origin_transfer=True, origin_offset=H * (i - first), extremity_transfer=True,
                            extremity_offset=H * (last - i))
            else:
                ends = dict(origin_transfer=i == first, extremity_transfer=i == last)
            tl.prestress_losses(v.Tendon(bars[i], e, e, e, 20.0e6), pretension="lineaire", l_bt=1.0, **ends, **kw)
    if detension:
        tl.detension([bars[k] for k in detension])
    tl.sauver("end")
    run = m.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    live = [("A" if t["e_start"] < 0 and t["bar"] <= bars[3] else "B" if t["e_start"] < 0 else "C")
            for t in json.loads(run.snapshot_json("end"))["live_tendons"]]
    r = run.results()
    return live, [r.bar_force_at(b, c, x) for b in bars for c in ("N", "Mz") for x in (0.0, 0.05, 0.5, 0.95, 1.0)]


@pytest.mark.parametrize("named, left", [
    ([1], "BC"),      # a middle piece of A
    ([0], "BC"),      # A's first piece
    ([4], "A"),       # B's first piece, and C's piece there
    ([3], "B"),       # A's last piece and C's piece there
    ([5, 2], ""),     # B, C and A
])
@pytest.mark.parametrize("losses", [False, True])
def test_any_bar_of_a_strand_drawn_bar_by_bar_releases_all_of_it(named, left, losses):
    """A strand runs on through a joint where neither piece has a free end:
    de-tensioning a piece releases the whole strand, none of it left holding
    its force at a joint with no free end; strands cut at a node are apart.
    Without a loss chain the span then reads as if only the strands left had
    been tensioned."""
    live, forces = strand_span("ABC", named, losses)
    assert sorted(set(live)) == list(left)
    assert len(live) == sum(len(STRANDS[s][0]) for s in left)
    if not losses:
        _, want = strand_span(left, [], losses)
        assert forces == pytest.approx(want, rel=1e-9, abs=1e-9 * 20.0e6)
