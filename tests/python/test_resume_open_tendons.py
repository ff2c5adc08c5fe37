"""A run resumed from a save point does what the one run does: a save point
right after the first pieces of a pre-tensioned strand, or the first calls of
a post-tensioned tendon over several bars, is refused by the one run when the
pieces go on after it, and the resumed run (or the next stage of a chain)
refuses to go on with them too, naming the save point, instead of releasing
the last pieces as a strand or tendon of their own.  Where nothing goes on,
the resumed run reads what the one run reads, bit for bit."""
import json

import numpy as np
import pytest

import vantelorix as v

# A precast beam of two 20 m spans, C40 at transfer, 18 strands of 150 mm2.
SPAN, LBT, EC, A, I = 20.0, 0.8, 3.6e10, 0.45, 0.09
AP, EP, P = 2.7e-3, 1.95e11, 3.6e6
# A post-tensioned tendon over the whole 40 m, friction and 6 mm draw-in.
PT_AP, PT_SIG0, MU, K = 3.4e-3, 1.395e9, 0.19, 0.00095
N = 4  # bars


def beam():
    m = v.Model("plane")
    mat, sec = m.add_material(E=EC), m.add_section(sx=A, iz=I)
    nodes = [m.add_node(2.0 * SPAN * i / N, 0.0, 0.0) for i in range(N + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(N)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[N // 2], "dy")
    m.support(nodes[-1], "dy")
    return m, bars, nodes


def strand(tl, bars, i, e=-0.55):
    """Piece i of the straight strand over the whole beam."""
    h = 2.0 * SPAN / N
    tl.prestress_losses(v.Tendon(bars[i], e, e, e, P), ap=AP, ep=EP, pretension="lineaire", l_bt=LBT,
                        origin_transfer=True, origin_offset=h * i, extremity_transfer=True,
                        extremity_offset=2.0 * SPAN - h * (i + 1))


def tendon(tl, bars, i, p0=PT_SIG0 * PT_AP):
    """Call i of the post-tensioned tendon over the whole beam, from the jack."""
    h = 2.0 * SPAN / N
    s = h * (i + 0.5)
    tl.prestress_losses(v.Tendon(bars[i], -0.3, -0.3, -0.3, p0), mu=MU, alpha=0.004 * s, k=K, s=s, delta=0.006,
                        ep=EP, ap=PT_AP, tendon_length=2.0 * SPAN)


LAW = v.Concrete("ec2", 40.0)
STRAND_TEXT = ("phasage PrestressLosses pre-tensioned strand on bar 3 goes on with the strand whose pieces end on "
               "bar 2 at save point 'half': that save point lies between the strand's pieces, and a run resumed "
               "from it would release the strand's last pieces on their own (save before or after the whole "
               "strand)")
TENDON_TEXT = ("phasage PrestressLosses tendon on bar 3 goes on with the tendon over several bars whose calls end on "
               "bar 2 at save point 'half': that save point lies between the tendon's calls, and a run resumed from "
               "it would not know the tendon's first bars (save before or after the whole tendon)")
ONE_RUN_STRAND = ("phasage SAUVER 'half' lies between the pieces of the pre-tensioned strand that runs on bars 2 and "
                  "3: a run resumed from it would release the strand's last pieces on their own (save before or "
                  "after the whole strand)")
ONE_RUN_TENDON = ("phasage SAUVER 'half' lies between the calls of the tendon over several bars that runs on bars 2 "
                  "and 3: a run resumed from it would not know the tendon's first bars (save before or after the "
                  "whole tendon)")


def split_run(first, rest):
    """The one run, the run resumed from 'half' and the two-stage chain, each
    as its values or its refusal."""
    m, bars, nodes = beam()

    def timeline(parts, activate=True):
        tl = v.Timeline()
        if activate:
            tl.activate(bars, nodes)
        for part in parts:
            part(tl, bars)
        return tl

    def read(p):
        r = p.results()
        return np.array([[r.bar_force_at(b, f, x, c) for f in ("N", "Mz") for x in (0.0, 0.3, 1.0)]
                         for c in range(len(p.etat_labels()) + 1) for b in bars])

    def outcome(go):
        try:
            return read(go())
        except ValueError as e:
            return str(e)

    end = [lambda tl, bars: tl.etat("end")]
    prefix = timeline(first + [lambda tl, bars: tl.sauver("half")])
    one = outcome(lambda: m.solve_phasage(LAW, 28.0, timeline(first + [lambda tl, bars: tl.sauver("half")]
                                                                    + rest + end)))
    saved = m.solve_phasage(LAW, 28.0, prefix).snapshot_json("half")
    resumed = outcome(lambda: m.resume_phasage(LAW, saved, timeline(rest + end, activate=False)))
    chain = outcome(lambda: m.solve_phasage_chain(LAW, 28.0, [prefix, timeline(rest + end, activate=False)]))
    return one, resumed, chain, json.loads(saved)


def pieces(kind, which, **kw):
    put = strand if kind == "strand" else tendon
    return [lambda tl, bars, i=i: put(tl, bars, i, **kw) for i in which]


@pytest.mark.parametrize("kind, one_text, text", [("strand", ONE_RUN_STRAND, STRAND_TEXT),
                                                  ("tendon", ONE_RUN_TENDON, TENDON_TEXT)])
def test_what_goes_on_past_the_save_point_is_refused_as_the_one_run_refuses_it(kind, one_text, text):
    one, resumed, chain, saved = split_run(pieces(kind, (0, 1)), pieces(kind, (2, 3)))
    assert one == "phasage failed: " + one_text
    assert isinstance(resumed, str) and resumed.endswith(": " + text), resumed
    assert saved["open_" + kind]["tendon"]["bar"] == 2
    # The next stage of a chain goes on with neither.
    assert isinstance(chain, str), chain


# After the save point: a strand above the axis beside the whole strand, a
# tendon after part of a strand, a weaker tendon beside the whole tendon, a
# new tendon from the jack after part of one, a strand after part of a tendon.
@pytest.mark.parametrize("first, rest", [
    (pieces("strand", range(N)), pieces("strand", range(N), e=0.4)),
    (pieces("strand", (0, 1)), pieces("tendon", range(N))),
    (pieces("tendon", range(N)), pieces("tendon", range(N), p0=0.8 * PT_SIG0 * PT_AP)),
    (pieces("tendon", (0, 1)), pieces("tendon", range(N))),
    (pieces("tendon", (0, 1)), pieces("strand", range(N))),
])
def test_what_does_not_go_on_resumes_bit_for_bit(first, rest):
    one, resumed, chain, _ = split_run(first, rest)
    assert isinstance(one, np.ndarray), one
    assert np.array_equal(resumed, one)
    assert np.array_equal(chain, one)


def _call(put, i, **kw):
    return lambda tl, bars: put(tl, bars, i, **kw)


WEAK = 0.8 * PT_SIG0 * PT_AP
# Two tendons of the same profile, the second weaker, written bar by bar in turn.
IN_TURN = {i: [_call(tendon, i), _call(tendon, i, p0=WEAK)] for i in range(N)}
CHAIN_TENDON = ("phasage PrestressLosses tendon on bar 3 goes on with the tendon over several bars that the timeline "
                "before it left on bar 2: its draw-in would miss that timeline's bars (give the whole tendon in one "
                "timeline)")


def goes_on(kind, on, end):
    return (STRAND_TEXT if kind == "strand" else TENDON_TEXT).replace("bar 3 goes", f"bar {on} goes").replace(
        "end on bar 2", f"end on bar {end}")


# Calls written in turn up to the save point, a tendon or strand that is not
# the last one begun going on after it, a call of another kind before the
# tendon goes on, or a strand going on from its first piece: the one run
# refuses the save point, and so do the resumed run and the chain, naming
# the tendon or strand end the call goes on with.
@pytest.mark.parametrize("first, rest, kind, on, end", [
    (IN_TURN[0] + IN_TURN[1] + pieces("tendon", (2, 3), p0=WEAK), pieces("tendon", (2, 3)), "tendon", 3, 2),
    (IN_TURN[0] + IN_TURN[1], IN_TURN[2] + IN_TURN[3], "tendon", 3, 2),
    (pieces("tendon", (0, 1)), pieces("strand", (0,)) + pieces("tendon", (2, 3)), "tendon", 3, 2),
    (pieces("strand", (1, 2)), pieces("strand", (0, 3)), "strand", 1, 2),
    (pieces("strand", (2, 3)), pieces("strand", (1, 0)), "strand", 2, 3),
])
def test_a_save_point_inside_calls_written_in_turn_is_refused_on_resume_too(first, rest, kind, on, end):
    one, resumed, chain, saved = split_run(first, rest)
    assert isinstance(one, str) and "SAUVER 'half' lies between" in one, one
    assert isinstance(resumed, str) and resumed.endswith(": " + goes_on(kind, on, end)), resumed
    text = goes_on(kind, on, end) if kind == "strand" else CHAIN_TENDON
    assert isinstance(chain, str) and chain.endswith(": " + text), chain


# Without a save point, the next stage of a chain takes an open strand on at
# its last piece, but neither a strand going on from its first piece nor a
# tendon written in turn with another.
@pytest.mark.parametrize("first, rest, text", [
    (pieces("strand", (1, 2)), pieces("strand", (0, 3)),
     "phasage PrestressLosses pre-tensioned strand on bar 1 goes on from its first piece, on bar 2, with the strand "
     "that the timeline before it left open: its pieces would be released apart (give the whole strand in one "
     "timeline)"),
    (IN_TURN[0] + IN_TURN[1], IN_TURN[2] + IN_TURN[3], CHAIN_TENDON),
])
def test_a_chain_stage_does_not_go_on_with_a_strand_or_tendon_in_turn(first, rest, text):
    m, bars, nodes = beam()
    stages = [v.Timeline(), v.Timeline()]
    stages[0].activate(bars, nodes)
    for tl, parts in zip(stages, (first, rest)):
        for part in parts:
            part(tl, bars)
    with pytest.raises(ValueError) as refused:
        m.solve_phasage_chain(LAW, 28.0, stages)
    assert str(refused.value).endswith(": " + text), str(refused.value)
