"""Strand and save-point inputs a run cannot lay along a bar are refused by
name, before any loop could run on without end: offsets from a strand's free
ends that are not finite or negative, a transmission length shorter than its
bar can hold, and a save point that places a tendon's bar off that bar.
Each runs in a child interpreter bounded in time, where a hang would show."""
import pytest

from hostile import child_raises

STRAND_BEAM = """
import vantelorix as vx

def strand_beam(bond, on_bench=False, date=False, n_bars=2, span=12.0, P=2.0e6):
    m = vx.Model("plane")
    mat, sec = m.add_material(E=3.5e10), m.add_section(sx=0.5, iz=0.05)
    h = span / n_bars
    nodes = [m.add_node(h * i, 0, 0) for i in range(n_bars + 1)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(n_bars)]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    tl = vx.Timeline()
    tl.activate(bars, nodes)
    for i, b in enumerate(bars):
        kw = dict(pretension="lineaire", l_bt=0.9, origin_transfer=True, origin_offset=h * i,
                  extremity_transfer=True, extremity_offset=span - h * (i + 1))
        kw.update(bond)
        tl.prestress_losses(vx.Tendon(b, -0.25, -0.25, -0.25, P), ap=1.4e-3, ep=1.95e11, relaxation="2",
                            fpk=1.86e9, on_bench=on_bench, **kw)
    if date:
        tl.date(100.0)
    if on_bench:
        tl.release_bench(bars)
    tl.date(200.0)
    m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl)
"""

NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("bond, named", [
    ({"origin_offset": NAN}, "origin_offset = NaN is not a distance from the strand's free end"),
    ({"extremity_offset": INF}, "extremity_offset = inf is not a distance from the strand's free end"),
    ({"origin_offset": -INF}, "origin_offset = -inf is not a distance from the strand's free end"),
    ({"extremity_offset": -1.0}, "extremity_offset = -1 is not a distance from the strand's free end"),
    ({"l_bt": 1e-9}, "transmission length l_bt = 0.000000001 is shorter than 1/1024 of its bar (6 long)"),
    ({"l_bt": 5e-324}, "transmission length l_bt = 5e-324 is shorter than 1/1024 of its bar (6 long)"),
    ({"l_bt": 5e-324, "origin_transfer": False, "origin_offset": 0.0},
     "transmission length l_bt = 5e-324 is shorter than 1/1024 of its bar (6 long)"),
    ({"l_bt": INF}, "transmission length l_bt = inf is not a finite length"),
    # Millimetres given in a model in metres: longer than the 12 m strand.
    ({"l_bt": 900.0}, "transmission length l_bt = 900 is longer than the strand between its two free ends (12 long"),
    ({"l_bt": 1e6}, "transmission length l_bt = 1000000 is longer than the strand between its two free ends"),
    ({"l_bt": NAN, "origin_transfer": False, "extremity_transfer": False},
     "transmission length l_bt = NaN is not a finite length"),
])
@pytest.mark.parametrize("then", [dict(), dict(date=True), dict(on_bench=True, date=True)])
def test_a_strand_the_bar_cannot_hold_is_refused_by_name(bond, named, then):
    code = "{" + ", ".join(f"{k!r}: " + (repr(x) if isinstance(x, bool) else f"float({str(x)!r})")
                           for k, x in bond.items()) + "}"
    name, message = child_raises(STRAND_BEAM + f"strand_beam({code}, **{then!r})", timeout=60)
    assert name == "ValueError", message
    assert "has an invalid pretension bond profile: pretension " + named in message, message


def test_a_transmission_length_the_bar_holds_is_taken():
    """At the shortest transmission length the bar holds, the strand runs
    and is developed at mid-span."""
    name, message = child_raises(STRAND_BEAM + "strand_beam({'l_bt': 6.0 / 1024})", timeout=60)
    assert name is None, message


SAVED_TENDON = """
import json
import vantelorix as vx

m = vx.Model("plane")
mat, sec = m.add_material(E=3.5e10), m.add_section(sx=1.2, iz=0.4)
nodes = [m.add_node(10.0 * i, 0, 0) for i in range(4)]
bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(3)]
m.support(nodes[0], "dx dy")
m.support(nodes[-1], "dy")
tl = vx.Timeline()
tl.activate(bars, [nodes[0], nodes[-1]])
for i, b in enumerate(bars):
    tl.prestress_losses(vx.Tendon(b, -0.3, -0.3, -0.3, 8.0e6), s=10.0 * i + 5.0, delta=0.004, ep=1.95e11,
                        ap=0.0058, relaxation="2", fpk=1.86e9, tendon_length=30.0)
tl.sauver("s")
doc = json.loads(m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl).snapshot_json("s"))
del doc["digest"]  # as a build before the digest wrote it
later = vx.Timeline()
later.date(10000.0)
"""


@pytest.mark.parametrize("along, named", [
    ([10.0, 2.0e4], "live_tendons [1].along = (10, 20000) does not span its bar, 10 long"),
    ([10.0, 1e308], "live_tendons [1].along = (10, 1e308) does not span its bar, 10 long"),
    ([10.0, 19.0], "live_tendons [1].along = (10, 19) does not span its bar, 10 long"),
])
def test_a_save_point_placing_a_tendon_off_its_bar_is_refused_as_corrupted(along, named):
    code = SAVED_TENDON + f"doc['live_tendons'][1]['along'] = {along!r}\n" + \
        "m.resume_phasage(vx.Concrete('ec2', 40.0), json.dumps(doc), later)\n"
    name, message = child_raises(code, timeout=60)
    assert name == "ValueError", message
    assert "phasing snapshot: " + named in message and message.endswith("the snapshot is corrupted or belongs to "
                                                                        "another model"), message


@pytest.mark.parametrize("edit, named", [
    ({"origin_offset": -2.0}, "live_tendons [0]: pretension origin_offset = -2 is not a distance"),
    ({"l_bt": 1e-6}, "live_tendons [0]: pretension transmission length l_bt = 0.000001 is shorter than 1/1024"),
    ({"l_bt": 1e6}, "live_tendons [0]: pretension transmission length l_bt = 1000000 is longer than the strand"),
])
def test_a_save_point_with_a_strand_no_tensioning_takes_is_refused_as_corrupted(edit, named):
    # A save point of the strand beam, its bond edited, resumed.
    code = STRAND_BEAM.replace('    tl.date(200.0)\n    m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl)\n',
                               '    tl.sauver("s")\n    return m, m.solve_phasage(vx.Concrete("ec2", 40.0), 28.0, tl)\n')
    code += f"""
import json
m, run = strand_beam({{}})
doc = json.loads(run.snapshot_json("s"))
del doc["digest"]
doc["live_tendons"][0]["losses"]["pretension"].update({edit!r})
later = vx.Timeline()
later.date(400.0)
m.resume_phasage(vx.Concrete("ec2", 40.0), json.dumps(doc), later)
"""
    name, message = child_raises(code, timeout=60)
    assert name == "ValueError", message
    assert "phasing snapshot: " + named in message, message
