"""Variant trees and stage chains of construction phasing: every branch and
every chain equals, bit for bit, one timeline over the concatenated events
(states, ledgers, save points, stamps), whatever the number of workers; the
branches do not see each other; the first failing branch in order wins; and
the refusal texts."""

import pytest

import vantelorix as v
import test_phasage_snapshots as snap
from test_phasage_snapshots import udl
from worker_runs import stdout_by_worker_count

PSE_TEXT = (
    "EXEC PHASAGE PSE (staged construction on a PLASTIC/yielding soil bed) is not implemented: the plastic-soil "
    "mechanism (SoilSpring / solve_static_plastic_soil) is wired into the STATIC solver only, and a staged "
    "plastic-soil increment-wise active-set is future work — recognized as a distinct execution mode and rejected, "
    "NOT silently run through the linear-elastic phasage path. A LINEAR-elastic Bar.soil bed runs correctly "
    "through the plain EXEC PHASAGE (solve_phasage)")
EMPTY_CHAIN = ("SUITE phasage chain has no stages: chain_phasage requires at least one stage timeline (an empty "
               "stage list is a caller bug, not a degenerate request)")
EMPTY_TREE = ("phasage variant tree has no branches: run_variants requires at least one suffix timeline (an empty "
              "branch list is a caller bug, not a degenerate request)")


def joined(*timelines):
    t = v.Timeline()
    for x in timelines:
        t.splice(x)
    return t


def fingerprint(p, m, nodes, bars):
    """Everything a Phasage shows, exactly."""
    led = p.ledgers()
    return (p.etat_labels(), snap.values(p, m, nodes, bars),
            [led.node_disp(n, d, c) for n in nodes for d in ("dx", "dy", "rz") for c in range(3)],
            [led.bar_force_at(b, "Mz", 0.5, c) for b in bars for c in range(3)],
            [(lbl, p.snapshot_json(lbl)) for lbl in ("s", "end", "b") if _has(p, lbl)],
            p.regime_stamps(), p.ledger_note(), p.resumed_from())


def _has(p, label):
    try:
        p.snapshot_json(label)
        return True
    except ValueError:
        return False


def branches(nodes, bars):
    """Three suffixes: the deck's own, one that zeroes a reaction carrying a
    prestress share (ledger note), and an empty one."""
    _, suf = snap.prefix_and_suffix(nodes, bars)
    jack = v.Timeline()
    jack.activate(bars[3:], nodes[4:])
    jack.jack_reaction_to_zero(nodes[2], "dy")
    jack.charg(snap.udl(bars[3:], -5.0e3))
    jack.etat("jacked")
    jack.sauver("b")
    return [suf, jack, v.Timeline()]


def midspan_moments_carry_the_uniform_loads(p, bars, udl_per_bar):
    """S(G) at midspan of each 10 m bar: the mean of its end moments plus the
    moment w L^2/8 of the uniform loads it received (creep adds imposed
    curvatures only, which leave the moment linear between the ends)."""
    ref = v.Model("plane")
    mat, sec = ref.add_material(snap.E), ref.add_section(sx=snap.A, iz=snap.IZ)
    n0, n1 = ref.add_node(0.0, 0.0, 0.0), ref.add_node(10.0, 0.0, 0.0)
    one = ref.add_bar(n0, n1, sec, mat)
    ref.support(n0, "dx dy")
    ref.support(n1, "dy")
    ref.load_case().bar_uniform(one, wy=1.0)
    unit = ref.solve().bar_force_at(one, "Mz", 0.5, 0)  # w L^2/8 for w = 1, in the sign of this frame
    led = p.ledgers()
    for b, w in zip(bars, udl_per_bar):
        ends = 0.5 * (led.bar_force_at(b, "Mz", 0.0, 0) + led.bar_force_at(b, "Mz", 1.0, 0))
        assert led.bar_force_at(b, "Mz", 0.5, 0) - ends == pytest.approx(w * unit, rel=1e-9, abs=1e-6)


def test_each_branch_equals_its_flat_timeline_and_sees_no_sibling():
    m, nodes, bars, _, _ = snap.deck()
    pre, _ = snap.prefix_and_suffix(nodes, bars)
    pre.sauver("s")
    brs = branches(nodes, bars)
    # Uniform load per bar of prefix + branch: the prefix loads spans 1-3, the
    # deck's suffix every span, the jack branch spans 4-6.
    branch_udl = [[-3.0e4] * 3 + [-1.0e4] * 3, [-2.0e4] * 3 + [-5.0e3] * 3, [-2.0e4] * 3 + [0.0] * 3]
    got = m.solve_phasage_variants(snap.law(), 28.0, pre, brs)
    assert len(got) == 3
    for k, (p, b) in enumerate(zip(got, brs)):
        flat = m.solve_phasage(snap.law(), 28.0, joined(pre, b))
        assert fingerprint(p, m, nodes, bars) == fingerprint(flat, m, nodes, bars)
        # The prefix's etat and save point come first in every branch.
        assert p.etat_labels()[0] == "span 1-3" and p.snapshot_json("s") == flat.snapshot_json("s")
        midspan_moments_carry_the_uniform_loads(p, bars, branch_udl[k])
    # The jack's ledger note stays in its own branch.
    assert got[1].ledger_note() is not None and got[0].ledger_note() is None and got[2].ledger_note() is None
    # Two identical branches give identical results; the arguments are unchanged and can be run again.
    twice = m.solve_phasage_variants(snap.law(), 28.0, pre, [brs[1], brs[1]])
    assert fingerprint(twice[0], m, nodes, bars) == fingerprint(twice[1], m, nodes, bars) \
        == fingerprint(got[1], m, nodes, bars)


def on_prefix_set(nodes, bars):
    """Suffixes whose first increments solve on the prefix's own active set
    (loads, a creep date), then one that changes the set before loading."""
    load = v.Timeline()
    load.charg(udl(bars[:3], -5.0e3))
    load.etat("more")
    dated = v.Timeline()
    dated.date(120.0)
    dated.charg(udl(bars[1:2], -8.0e3))
    dated.etat("later")
    moved = v.Timeline()
    moved.charg(udl(bars[:1], -1.0e3))
    moved.activate(bars[3:], nodes[4:])
    moved.charg(udl(bars, -2.0e3))
    moved.etat("all")
    return [load, dated, moved, load]


def test_branches_on_the_prefix_set_equal_their_flat_timeline():
    m, nodes, bars, _, _ = snap.deck()
    pre, _ = snap.prefix_and_suffix(nodes, bars)
    brs = on_prefix_set(nodes, bars)
    got = m.solve_phasage_variants(snap.law(), 28.0, pre, brs)
    for p, b in zip(got, brs):
        assert fingerprint(p, m, nodes, bars) == \
            fingerprint(m.solve_phasage(snap.law(), 28.0, joined(pre, b)), m, nodes, bars)


def test_a_prefix_set_that_cannot_be_solved_fails_only_the_branches_that_load_it():
    m, nodes, bars, _, _ = snap.deck()
    pre = v.Timeline()
    pre.activate(bars[:3], [])  # no support yet: a mechanism
    supported = v.Timeline()
    supported.activate([], nodes[:4])
    supported.charg(udl(bars[:3], -2.0e4))
    supported.etat("held")
    direct = v.Timeline()
    direct.charg(udl(bars[:3], -2.0e4))
    got = m.solve_phasage_variants(snap.law(), 28.0, pre, [supported, supported])
    flat = m.solve_phasage(snap.law(), 28.0, joined(pre, supported))
    assert all(fingerprint(p, m, nodes, bars) == fingerprint(flat, m, nodes, bars) for p in got)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(snap.law(), 28.0, joined(pre, direct))
    err = str(e.value).removeprefix("phasage failed: ")
    with pytest.raises(ValueError) as e:
        m.solve_phasage_variants(snap.law(), 28.0, pre, [supported, direct, direct])
    assert str(e.value) == "phasage variants failed: " + err


def test_chain_equals_the_concatenated_timeline():
    m, nodes, bars, _, _ = snap.deck()
    pre, suf = snap.prefix_and_suffix(nodes, bars)
    pre.sauver("s")
    flat = m.solve_phasage(snap.law(), 28.0, joined(pre, suf))
    for stages in ([pre, suf], [pre, v.Timeline(), suf], [joined(pre, suf)]):
        assert fingerprint(m.solve_phasage_chain(snap.law(), 28.0, stages), m, nodes, bars) == \
            fingerprint(flat, m, nodes, bars)
    # One empty stage: the pristine state of a fresh run.
    pristine = m.solve_phasage_chain(snap.law(), 28.0, (v.Timeline(),))
    assert pristine.etat_labels() == [] and not any(snap.values(pristine, m, nodes, bars))


def failing(nodes, bars, k):
    """A suffix whose k-th flavour fails with its own text."""
    t = v.Timeline()
    t.activate(bars[3:], nodes[4:])
    if k == 0:
        t.jack(nodes[6], "dy", 2.0, mode="fois")  # nothing accumulated there: zero displacement
    else:
        t.close_hinge(bars[1], "origin")  # no hinge was placed
    return t


def test_failures_and_refusal_texts():
    m, nodes, bars, _, _ = snap.deck()
    pre, suf = snap.prefix_and_suffix(nodes, bars)
    errs = []
    for k in (0, 1):
        with pytest.raises(ValueError) as e:
            m.solve_phasage(snap.law(), 28.0, joined(pre, failing(nodes, bars, k)))
        errs.append(str(e.value).removeprefix("phasage failed: "))
    assert errs[0] != errs[1]
    # Branches 2 and 3 of 3 fail: branch 2's error, in either failure flavour.
    for a, b in ((0, 1), (1, 0)):
        with pytest.raises(ValueError) as e:
            m.solve_phasage_variants(snap.law(), 28.0, pre, [suf, failing(nodes, bars, a), failing(nodes, bars, b)])
        assert str(e.value) == "phasage variants failed: " + errs[a]
    with pytest.raises(ValueError) as e:
        m.solve_phasage_chain(snap.law(), 28.0, [pre, failing(nodes, bars, 1), suf])
    assert str(e.value) == "phasage chain failed: " + errs[1]

    # Empty lists; a failing prefix is reported before the empty branch list.
    with pytest.raises(ValueError) as e:
        m.solve_phasage_variants(snap.law(), 28.0, pre, [])
    assert str(e.value) == "phasage variants failed: " + EMPTY_TREE
    with pytest.raises(ValueError) as e:
        m.solve_phasage_variants(snap.law(), 28.0, joined(pre, failing(nodes, bars, 0)), [])
    assert str(e.value) == "phasage variants failed: " + errs[0]
    with pytest.raises(ValueError) as e:
        m.solve_phasage_chain(snap.law(), 28.0, [])
    assert str(e.value) == "phasage chain failed: " + EMPTY_CHAIN

    # The plastic-soil mode is always refused, after argument conversion.
    with pytest.raises(ValueError) as e:
        m.solve_phasage_pse(snap.law(), 28.0, pre)
    assert str(e.value) == PSE_TEXT
    with pytest.raises(TypeError) as e:
        m.solve_phasage_pse(snap.law(), 28.0, None)
    assert "while processing 'timeline'" in "".join(e.value.__notes__)


@pytest.mark.parametrize("call, arg", [
    (lambda m, t: m.solve_phasage_chain(snap.law(), 0.0, "ab"), "stages"),
    (lambda m, t: m.solve_phasage_chain(snap.law(), 0.0, [t, 3]), "stages"),
    (lambda m, t: m.solve_phasage_variants(snap.law(), 0.0, t, "ab"), "branches"),
    (lambda m, t: m.solve_phasage_variants(snap.law(), 0.0, t, [None]), "branches"),
    (lambda m, t: m.solve_phasage_variants(snap.law(), 0.0, None, [t]), "prefix"),
    (lambda m, t: m.solve_phasage_variants("c", 0.0, t, [t]), "concrete"),
])
def test_argument_conversion(call, arg):
    m, _, _, _, _ = snap.deck()
    with pytest.raises(TypeError) as e:
        call(m, v.Timeline())
    assert any(f"while processing '{arg}'" in n for n in getattr(e.value, "__notes__", []))


SCRIPT = r"""
import hashlib
import vantelorix as v
import test_phasage_snapshots as snap
import test_phasage_variants as tv
m, nodes, bars, _, _ = snap.deck()
pre, _ = snap.prefix_and_suffix(nodes, bars)
pre.sauver("s")
got = m.solve_phasage_variants(snap.law(), 28.0, pre, tv.branches(nodes, bars) * 3)
got += m.solve_phasage_variants(snap.law(), 28.0, pre, tv.on_prefix_set(nodes, bars) * 3)
print(hashlib.sha256(repr([tv.fingerprint(p, m, nodes, bars) for p in got]).encode()).hexdigest())
"""


def test_branches_are_bit_identical_whatever_the_number_of_workers():
    out = [o.strip() for o in stdout_by_worker_count(SCRIPT, (1, 8))]
    assert out[0] == out[1] and len(out[0]) == 64
