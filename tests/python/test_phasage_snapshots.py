"""Save points of construction phasing from Python: a resumed run gives the
numbers of the uninterrupted one bit for bit, the snapshot text against an
independent layout oracle (Python's json with the format's float form), the
fingerprint gates, the file round trip and the refusals of each entry point."""
import json
import math
import os
import random
import re
import struct

import numpy as np
import pytest

import vantelorix as v

E, A, IZ = 3.5e10, 0.5, 0.04


def deck():
    """Six 10 m spans, supports every node; bars 1..6, nodes 1..7."""
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2, rho=2500.0)
    sec = m.add_section(sx=A, iz=IZ)
    nodes = [m.add_node(10.0 * i, 0.0, 0.0) for i in range(7)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(6)]
    for k, n in enumerate(nodes):
        m.support(n, "dx dy" if k == 0 else "dy")
    return m, nodes, bars, sec, mat


def law(fck=40.0):
    return v.Concrete("ec2", fck)


def udl(bars, w):
    pl = v.PhaseLoads()
    for b in bars:
        pl.bar_uniform(b, wy=w)
    return pl


def prefix_and_suffix(nodes, bars):
    pre = v.Timeline()
    pre.activate(bars[:3], nodes[:4])
    pre.charg(udl(bars[:3], -2.0e4))
    pre.prestress_losses(v.Tendon(bars[1], 0.0, -0.3, 0.0, 3.0e6), ap=2e-3, ep=1.95e11, relaxation="2",
                         fpk=1.86e9, sigma_pi=1.4e9, mu=0.2, alpha=0.2, s=10.0, delta=0.006,
                         tendon_length=30.0)
    pre.prestress_losses(v.Tendon(bars[0], 0.0, 0.0, 0.0, 1.0e6), ap=1e-3, ep=1.95e11, pretension="bilineaire",
                         l_bt=0.8, bond_lg1=0.3, bond_alpha=0.6, origin_transfer=True)
    pre.date(60.0)
    pre.etat("span 1-3")
    suf = v.Timeline()
    suf.activate(bars[3:], nodes[4:])
    suf.deactivate([], [nodes[2]])
    suf.charg(udl(bars, -1.0e4))
    suf.prestress_loss_ratio([bars[1]], 0.3)
    suf.date(400.0)
    suf.etat("all spans")
    suf.sauver("end")
    return pre, suf


def values(p, m, nodes, bars):
    r = p.results()
    out = []
    for c in range(len(p.etat_labels()) + 1):
        out += [r.node_disp(n, d, c) for n in nodes for d in ("dx", "dy", "rz")]
        out += [r.bar_force_at(b, f, x, c) for b in bars for f in ("N", "Ty", "Mz") for x in (0.0, 0.3, 1.0)]
    return out


def test_resume_is_bit_identical_to_the_uninterrupted_run():
    m, nodes, bars, suf, full = _saved_run()
    text = full.snapshot_json("s")
    assert json.loads(text)["date"] == 60.0 and len(json.loads(text)["live_tendons"]) == 2

    res = m.resume_phasage(law(), text, suf)
    assert res.resumed_from() == ("s", 60.0) and full.resumed_from() is None
    assert res.etat_labels() == full.etat_labels() == ["span 1-3", "all spans"]
    assert values(res, m, nodes, bars) == values(full, m, nodes, bars)
    lf, lr = full.ledgers(), res.ledgers()
    assert [lf.node_disp(n, "dy", c) for n in nodes for c in range(3)] == \
        [lr.node_disp(n, "dy", c) for n in nodes for c in range(3)]
    # The later save point carries acc, etats, ledgers and tendons: equal bytes.
    assert res.snapshot_json("end") == full.snapshot_json("end")
    assert [s for s, _ in res.regime_stamps()] == [s for s, _ in full.regime_stamps()][-len(res.regime_stamps()):]
    # An empty suffix gives back the saved state.
    again = m.resume_phasage(law(), text, v.Timeline())
    assert again.results().node_disp(nodes[2], "dy", 1) == json.loads(text)["acc"]["u_full"][6 * 2 + 1]


def spec_float(tok):
    """The format's float text of a Python repr token."""
    f = float(tok)
    if f == 0.0:
        return "-0.0" if tok.startswith("-") else "0.0"
    r = repr(abs(f))
    mant, _, ex = r.partition("e")
    ip, _, fp = mant.partition(".")
    digits = (ip + fp).lstrip("0")
    if ex:
        d = int(ex) + len(ip) - 1
    elif ip != "0":
        d = len(ip) - 1
    else:
        d = -(len(fp) - len(fp.lstrip("0"))) - 1
    digits = digits.rstrip("0") or "0"
    sign = "-" if f < 0 else ""
    if -5 <= d <= 15:
        if d >= 0:
            return sign + digits[:d + 1].ljust(d + 1, "0") + "." + (digits[d + 1:] or "0")
        return sign + "0." + "0" * (-d - 1) + digits
    return sign + digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + "e" + ("-" if d < 0 else "+") + str(abs(d))


NUMBER_LINE = re.compile(r'^(\s*(?:"[^"\\]*": )?)(-?\d[0-9.eE+-]*)(,?)$', re.M)


def oracle(text):
    """json's own layout of the parsed text, its floats in the format's form."""
    dumped = json.dumps(json.loads(text), indent=2, ensure_ascii=False)

    def fix(mt):
        tok = mt.group(2)
        if re.fullmatch(r"-?\d+", tok):
            return mt.group(0)
        return mt.group(1) + spec_float(tok) + mt.group(3)

    return NUMBER_LINE.sub(fix, dumped)


@pytest.mark.parametrize("tok, text", [
    ("1.0", "1.0"), ("100.0", "100.0"), ("1e15", "1000000000000000.0"), ("1e16", "1e+16"), ("1e-5", "0.00001"),
    ("1e-6", "1e-6"), ("1.5e-7", "1.5e-7"), ("123.456", "123.456"), ("-2.5", "-2.5"),
    ("1.7976931348623157e308", "1.7976931348623157e+308"), ("5e-324", "5e-324"), ("-0.0", "-0.0"),
])
def test_float_oracle_itself(tok, text):
    assert spec_float(tok) == text


def xxh64(data):
    """XXH64 with seed 0, from its published description."""
    p1, p2, p3, p4, p5 = (0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9, 0x85EBCA77C2B2AE63,
                          0x27D4EB2F165667C5)
    mask = 2 ** 64 - 1

    def rotl(x, r):
        return ((x << r) | (x >> (64 - r))) & mask

    def rnd(acc, lane):
        return rotl((acc + lane * p2) & mask, 31) * p1 & mask

    word = lambda at, n: int.from_bytes(data[at:at + n], "little")
    n, at = len(data), 0
    if n >= 32:
        acc = [(p1 + p2) & mask, p2, 0, (-p1) & mask]
        while at + 32 <= n:
            acc = [rnd(acc[k], word(at + 8 * k, 8)) for k in range(4)]
            at += 32
        h = (rotl(acc[0], 1) + rotl(acc[1], 7) + rotl(acc[2], 12) + rotl(acc[3], 18)) & mask
        for a in acc:
            h = ((h ^ rnd(0, a)) * p1 + p4) & mask
    else:
        h = p5
    h = (h + n) & mask
    while at + 8 <= n:
        h = (rotl(h ^ rnd(0, word(at, 8)), 27) * p1 + p4) & mask
        at += 8
    if at + 4 <= n:
        h = (rotl(h ^ (word(at, 4) * p1 & mask), 23) * p2 + p3) & mask
        at += 4
    for b in data[at:]:
        h = rotl(h ^ (b * p5 & mask), 11) * p1 & mask
    for shift, prime in ((33, p2), (29, p3)):
        h = (h ^ (h >> shift)) * prime & mask
    return h ^ (h >> 32)


@pytest.mark.parametrize("data, digest", [
    (b"", 0xEF46DB3751D8E999), (b"a", 0xD24EC4F1A98C6E5B), (b"abc", 0x44BC2CF5AD770999),
    (b"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1),
])
def test_digest_oracle_itself(data, digest):
    assert xxh64(data) == digest


def saved(m, nodes, bars, label="s"):
    pre, _ = prefix_and_suffix(nodes, bars)
    pre.sauver(label)
    return m.solve_phasage(law(), 28.0, pre).snapshot_json(label)


def test_layout_against_pythons_json(tmp_path):
    m, nodes, bars, _, _ = deck()
    text = saved(m, nodes, bars, 'q"uote \\ back\ttab\nline \u00e9t\u00e9')
    assert oracle(text) == text
    doc = json.loads(text)
    assert doc["provenance"] == {"generator": "vlx-py 1.2.1", "note": 'q"uote \\ back\ttab\nline \u00e9t\u00e9'}
    assert list(doc) == ["schema_version", "provenance", "label", "model_fingerprint", "concrete_fingerprint",
                         "t0_start", "date", "shr_prev", "active_bars", "active_supports", "bar_t0",
                         "live_tendons", "hinges", "acc", "etats", "support_overrides", "ledger_g", "ledger_po",
                         "ledger_dp", "ledger_invalidated_by", "placements", "section_overrides",
                         "section_stages", "active_cables", "digest"]
    assert doc["schema_version"] == v.SNAPSHOT_SCHEMA_VERSION == 2
    # The digest: XXH64 of the text without its member.
    assert doc["digest"] == xxh64(text[:text.rindex(',\n  "digest"')].encode() + b"\n}")
    # Every optional record filled, the largest fingerprint, random doubles:
    # the reader keeps every bit and the writer prints repr's digits (a text
    # made by hand: no digest).
    del doc["digest"]
    doc["model_fingerprint"] = 2 ** 64 - 1
    doc["hinges"] = [{"bar": 4, "end": "extremity", "ry": False, "rz": True, "closed": True}]
    doc["support_overrides"] = [{"node": 2, "blocked": [True, False, True, False, False, True]}]
    doc["placements"] = [{"node": 5, "mode": "abs", "rule": "qvd_compat_plain_copy", "offset": [0.0] * 6,
                          "from": None}]
    doc["section_overrides"] = [{"bar": 2, "section": 1}]
    doc["section_stages"] = [{"bar": 2, "old_section": 1, "new_section": 1, "date": 3.0,
                              "locked_f_local": [1.0] * 12, "locked_d_local": [-1.0] * 12}]
    doc["active_cables"] = [{"cable": 3, "l0": 12.5}]
    doc["ledger_invalidated_by"] = "Deactivate"
    rng = random.Random(7)
    floats = []
    while len(floats) < 100000:
        f = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if f == f and abs(f) != float("inf"):
            floats.append(f)
    doc["acc"]["u_full"] = floats
    path = tmp_path / "s.json"
    path.write_text(json.dumps(doc), encoding="utf-8")
    canon = v.read_snapshot(str(path))
    assert canon == oracle(canon)
    back = json.loads(canon)
    assert [struct.pack("<d", x) for x in back["acc"]["u_full"]] == [struct.pack("<d", x) for x in floats]
    assert back["model_fingerprint"] == 2 ** 64 - 1
    path.write_text(canon, encoding="utf-8")
    assert v.read_snapshot(str(path)) == canon


def relaid(doc):
    """Reversed key order everywhere, whole numbers as integers, bar clocks
    and hinges in the array form, extra keys."""
    if isinstance(doc, dict):
        out = {k: relaid(doc[k]) for k in reversed(list(doc))}
        out["zz_extra"] = [1, {"nested": None}]
        return out
    if isinstance(doc, list):
        return [relaid(x) for x in doc]
    if isinstance(doc, float) and doc.is_integer() and abs(doc) < 1e15 and str(doc) != "-0.0":
        return int(doc)
    return doc


def test_a_relaid_text_comes_back_canonical(tmp_path):
    m, nodes, bars, _, _ = deck()
    text = saved(m, nodes, bars)
    doc = json.loads(text)
    del doc["digest"]
    doc["hinges"] = [{"bar": 4, "end": "origin", "ry": True, "rz": False, "closed": False}]
    text = json.dumps(doc, indent=2, ensure_ascii=False)
    path = tmp_path / "s.json"
    path.write_text(text, encoding="utf-8")
    canon = v.read_snapshot(str(path))
    other = relaid(json.loads(canon))
    other["bar_t0"] = [[c["bar"], c["t0"]] for c in json.loads(canon)["bar_t0"]]
    other["hinges"] = [[4, "origin", True, False, False]]
    path.write_text("\r\n\t " + json.dumps(other, separators=(" ,", " :  ")) + "\n", encoding="utf-8")
    assert v.read_snapshot(str(path)) == canon


def test_gates_of_the_resume():
    m, nodes, bars, sec, mat = deck()
    _, suf = prefix_and_suffix(nodes, bars)
    text = saved(m, nodes, bars)
    fp = m.model_fingerprint()

    m.load_case("extra").nodal_force(nodes[1], fy=-1.0)  # load cases are not part of the model's identity
    m.resume_phasage(law(), text, suf)
    # Nor are the soil records of the plastic-soil drivers and the fibre bars.
    m.soil_spring(nodes[2], "dy", -1e5, 1e5)
    m.bar_soil_plastic(bars[1], "fz", 2e4)
    m.add_fiber_bar(bars[0], [(0.0, 0.1, 0.25, 0)], [v.fiber_law_ec3_bilinear(2e11, 3.55e8)])
    assert m.model_fingerprint() == fp
    m.resume_phasage(law(), text, suf)

    def edited(change):
        m2, n2, b2, s2, mat2 = deck()
        change(m2, n2, b2, s2, mat2)
        return m2

    edits = [
        lambda m2, n, b, s, mt: m2.add_node(100.0, 0.0, 0.0),
        lambda m2, n, b, s, mt: m2.add_bar(n[0], n[6], s, mt),
        lambda m2, n, b, s, mt: m2.add_section(sx=1.0, iz=1.0),
        lambda m2, n, b, s, mt: m2.add_material(2.1e11),
        lambda m2, n, b, s, mt: m2.support(n[3], "dx dy"),
    ]
    for change in edits:
        m2 = edited(change)
        with pytest.raises(ValueError) as e:
            m2.resume_phasage(law(), text, suf)
        assert str(e.value) == (
            f"resume failed: phasing snapshot / tangent belongs to a model with structural fingerprint {fp:#018x}, "
            f"but the presented model fingerprints to {m2.model_fingerprint():#018x} — resuming or linearizing "
            "against a different structure is rejected")
    cf = json.loads(text)["concrete_fingerprint"]
    with pytest.raises(ValueError, match=r"^resume failed: phasing snapshot was saved under a concrete law with "
                                         rf"fingerprint {cf:#018x}, but the presented law fingerprints to "
                                         r"0x[0-9a-f]{16} — resuming under a different time-dependent law is "
                                         r"rejected$"):
        m.resume_phasage(law(45.0), text, suf)


def test_refusals_of_the_entry_points(tmp_path):
    m, nodes, bars, _, _ = deck()
    pre, suf = prefix_and_suffix(nodes, bars)
    pre.sauver("s")
    pre.sauver("s")
    p = m.solve_phasage(law(), 28.0, pre)
    missing = tmp_path / "no" / "dir.json"
    cases = [
        (lambda: p.snapshot_json("S"), "no SAUVER snapshot labelled 'S'"),
        (lambda: p.write_snapshot("S", str(tmp_path / "x.json")), "no SAUVER snapshot labelled 'S'"),
        (lambda: p.write_snapshot("s", str(missing)),
         f"write_snapshot failed for {missing}: write error: No such file or directory (os error 2)"),
        (lambda: v.read_snapshot(str(missing)),
         f"read_snapshot failed for {missing}: read error: No such file or directory (os error 2)"),
        (lambda: m.resume_phasage(law(), "{", suf),
         "snapshot parse failed: JSON error: EOF while parsing an object at line 1 column 1"),
        (lambda: m.tangent_of_snapshot_json("{"),
         "snapshot parse failed: JSON error: EOF while parsing an object at line 1 column 1"),
        (lambda: m.resume_phasage(law(), p.snapshot_json("s").replace('"date": 60.0', '"date": 1e999'), suf),
         "snapshot parse failed: JSON error: number out of range at line 11 column 15"),
        (lambda: m.solve_phasage(law(), 28.0, pre, "volterra"),
         "phasage failed: SAUVER on a phasage run with the hereditary 'volterra' creep kernel: the stress "
         "histories that kernel creeps from are not kept in a save point, so a run resumed from it would "
         "silently go wrong — save points are supported on one_shot runs only"),
    ]
    for call, text in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    assert not (tmp_path / "x.json").exists()
    with pytest.raises(TypeError):
        p.write_snapshot("s", tmp_path / "x.json")  # a path object is not a str
    p.write_snapshot("s", str(tmp_path / "s.json"))
    assert (tmp_path / "s.json").read_bytes() == p.snapshot_json("s").encode()
    assert v.read_snapshot(str(tmp_path / "s.json")) == p.snapshot_json("s")


def test_tangent_of_a_save_point():
    m, nodes, bars, _, _ = deck()
    text = saved(m, nodes, bars, "deck")
    t = m.tangent_of_snapshot_json(text)
    assert t.source == "etat:deck"
    doc = json.loads(text)
    del doc["digest"]
    doc["support_overrides"] = [{"node": nodes[1], "blocked": [True] * 6}]
    doc["hinges"] = [{"bar": bars[0], "end": "origin", "ry": False, "rz": True, "closed": False}]
    doc["active_cables"] = [{"cable": 1, "l0": 10.0}]
    refused = "staged tangent failed: saved tangent refused: "
    with pytest.raises(ValueError) as e:
        m.tangent_of_snapshot_json(json.dumps(doc))
    assert str(e.value).startswith(refused + "the snapshot carries ReplaceSupport support overrides")
    doc["support_overrides"] = []
    with pytest.raises(ValueError) as e:
        m.tangent_of_snapshot_json(json.dumps(doc))
    assert str(e.value).startswith(refused + "the snapshot carries an OPEN phase hinge")
    # A hand-shortened state never reaches the tangent's users.
    doc = json.loads(text)
    del doc["digest"]
    doc["acc"]["u_full"] = doc["acc"]["u_full"][:-6]
    with pytest.raises(ValueError) as e:
        m.tangent_of_snapshot_json(json.dumps(doc))
    assert str(e.value) == ("staged tangent failed: phasing snapshot field acc.u_full has length 36 but the model "
                            "layout requires 42 — the snapshot does not fit this model")
    with pytest.raises(ValueError) as e:
        m.resume_phasage(law(), json.dumps(doc), v.Timeline())
    assert str(e.value).startswith("resume failed: phasing snapshot field acc.u_full has length 36")


def test_mutated_texts_through_the_model_methods_only_raise_value_errors():
    m, nodes, bars, _, _ = deck()
    _, suf = prefix_and_suffix(nodes, bars)
    text = saved(m, nodes, bars)
    rng = random.Random(11)
    data = text.encode()
    samples = [data[:k] for k in range(0, len(data), max(1, len(data) // 300))]
    for _ in range(300):
        b = bytearray(data)
        for _ in range(rng.randint(1, 3)):
            b[rng.randrange(len(b))] = rng.randrange(256)
        samples.append(bytes(b))
    samples.append(b"[" * 100000)
    prefixes = ("snapshot parse failed: JSON error: ", "snapshot parse failed: model error: ", "resume failed: ",
                "phasage failed: ", "staged tangent failed: ")
    for raw in samples:
        s = raw.decode("utf-8", errors="replace")
        for call in (lambda: m.resume_phasage(law(), s, suf), lambda: m.tangent_of_snapshot_json(s)):
            try:
                call()
            except ValueError as e:
                assert str(e).startswith(prefixes), str(e)[:200]


def _saved_run():
    m, nodes, bars, _, _ = deck()
    pre, suf = prefix_and_suffix(nodes, bars)
    whole = v.Timeline()
    whole.splice(pre)
    whole.sauver("s")
    whole.splice(suf)
    full = m.solve_phasage(law(), 28.0, whole)
    return m, nodes, bars, suf, full


def _edit(doc, path, value):
    *head, last = path
    for k in head:
        doc = doc[k]
    if last == "+":
        doc.append(value)
    else:
        doc[last] = value


@pytest.mark.parametrize("path, value, named", [
    (("active_bars", "+"), 99, "active_bars names bar 99"),
    (("active_supports", "+"), 5, None),  # node 5 has a support: accepted
    (("active_supports", "+"), 99, "active_supports names node 99"),
    (("bar_t0", "+"), {"bar": 99, "t0": 28.0}, "bar_t0 names bar 99"),
    (("bar_t0", 0, "t0"), 61.0, "date = 60 is before the activation of bar 1 at 61"),
    (("bar_t0", 0, "t0"), 10.0, "bar_t0 gives bar 1 the activation date 10, before the clock start t0_start = 28"),
    (("live_tendons", 0, "bar"), 99, "live_tendons [0] lies on bar 99"),
    (("live_tendons", 0, "t0"), 1e6, "live_tendons [0] is tensioned at 1000000, after the snapshot date 60"),
    (("date",), -1e6, "date = -1000000 is before the clock start t0_start = 28"),
    (("hinges", "+"), {"bar": 99, "end": "origin", "ry": False, "rz": True, "closed": True}, "hinges name bar 99"),
    (("shr_prev",), 1.0, "shr_prev = 1 is not a shrinkage the concrete law reaches between t0_start = 28 ("),
    (("bar_t0",), [], "bar_t0 has no activation date for the active bar 1"),
    (("live_tendons", 0, "losses", "ap"), -1.0, "live_tendons [0].ap = -1 is negative (a steel area)"),
    (("live_tendons", 0, "force"), -2.9e6, "live_tendons [0].force = -2900000 is not a positive prestress"),
    (("live_tendons", 0, "force"), 0.0, "live_tendons [0].force = 0 is not a positive prestress"),
    (("live_tendons", 0, "force"), 5.8e6,
     "live_tendons [0].force = 5800000 is above what its steel carries, fpk * ap = 3720000"),
    (("live_tendons", 0, "losses", "sigma_pi"), 2.0e9,
     "live_tendons [0].sigma_pi = 2000000000 is above the steel's strength fpk = 1860000000"),
    (("live_tendons", 1, "losses", "ep"), 0.0, None),  # a tendon outside the loss chain, below its p0 = 0 ...
    (("live_tendons", 1, "losses"), {"p0": 5e5, "mu": 0.0, "alpha": 0.0, "k": 0.0, "s": 0.0, "delta": 0.0, "ep": 0.0,
                                     "ap": 0.0, "relaxation": None, "sigma_pi": 0.0, "fpk": 0.0},
     "live_tendons [1].force = "),  # ... and above the p0 it names
    # What tensioning refuses cannot come back through a save point.
    (("live_tendons", 0, "losses", "ep"), -1.95e11, "live_tendons [0].ep = -195000000000 is negative"),
    (("live_tendons", 0, "losses", "ep"), 0.0,
     "live_tendons [0].ep = 0 is not a positive steel modulus for its draw-in delta = 0.006"),
    (("live_tendons", 0, "losses", "sigma_pi"), -1.4e9, "live_tendons [0].sigma_pi = -1400000000 is negative"),
    (("live_tendons", 0, "manual_loss_credit"), -5.0e7, "live_tendons [0].manual_loss_credit = -50000000 is negative"),
    (("live_tendons", 0, "losses", "delta"), -0.006, "live_tendons [0].delta = -0.006 is negative"),
    (("live_tendons", 0, "losses", "alpha"), -0.2, "live_tendons [0].alpha = -0.2 is negative"),
    (("live_tendons", 0, "losses", "tendon_length"), -30.0,
     "live_tendons [0].tendon_length = -30 is not a positive length"),
    (("live_tendons", 0, "losses", "s"), 31.0,
     "live_tendons [0].s = 31 lies beyond the end of the tendon (tendon_length = 30)"),
    (("live_tendons", 0, "losses", "fpk"), -1.86e9, "live_tendons [0].fpk = -1860000000 is negative"),
    # Where a bar lies along its tendon: its two ends apart, holding part of
    # the tendon (an end bar may run past the anchor inside it), and the
    # tendon a post-tensioned one.
    (("live_tendons", 0, "along"), [0.0, 10.0], None),
    (("live_tendons", 0, "along"), [30.0, 20.0], None),
    (("live_tendons", 0, "along"), [25.0, 35.0], None),
    (("live_tendons", 0, "along"), [-0.5, 9.5], None),
    (("live_tendons", 0, "along"), [30.0, 40.0],
     "live_tendons [0].along = (30, 40) does not place its bar on a post-tensioned tendon of length 30"),
    (("live_tendons", 0, "along"), [-10.0, 0.0],
     "live_tendons [0].along = (-10, 0) does not place its bar on a post-tensioned tendon of length 30"),
    (("live_tendons", 0, "along"), [10.0, 10.0],
     "live_tendons [0].along = (10, 10) does not place its bar on a post-tensioned tendon of length 30"),
    (("live_tendons", 1, "along"), [0.0, 10.0], "live_tendons [1].along = (0, 10) does not place its bar on a "),
    # A tendon's direction is a unit one that the model can carry (this one
    # is plane: along local y only).
    (("live_tendons", 0, "direction"), [0.0, 0.0], "live_tendons [0].direction = (0, 0) is not a unit direction"),
    (("live_tendons", 0, "direction"), [0.6, 0.6], "live_tendons [0].direction = (0.6, 0.6) is not a unit direction"),
    (("live_tendons", 0, "direction"), [0.0, 1.0],
     "live_tendons [0]: tendon on bar 2: direction = (0, 1) leaves the bar's local x-y plane"),
    (("live_tendons", 0, "direction"), [-1.0, 0.0], None),
    # A relaxation class acts through the steel's area and strength.
    (("live_tendons", 0, "losses", "ap"), 0.0,
     "live_tendons [0].ap = 0 is not positive, but the tendon's relaxation class needs it"),
    (("live_tendons", 0, "losses", "fpk"), 0.0,
     "live_tendons [0].fpk = 0 is not positive, but the tendon's relaxation class needs it"),
    (("live_tendons", 1, "losses", "fpk"), 0.0, None),  # the strand has no relaxation class
    # Nor can a modulus without the area its losses act through.
    (("live_tendons", 1, "losses", "ap"), 0.0,
     "live_tendons [1].ap = 0 is not positive, but the tendon's steel modulus ep = 195000000000 needs it"),
    # A credit is deferred loss already taken: never more than the jacking
    # force (sigma_pi ap = 2.8 MN here).
    (("live_tendons", 0, "manual_loss_credit"), 1e30,
     "live_tendons [0].manual_loss_credit = 1e30 is more than its jacking force 2800000"),
    (("live_tendons", 0, "manual_loss_credit"), 2.0e5, None),
    # A loss-tracked tendon's force follows later loads, above its jacking
    # force too: only the steel bounds it.
    (("live_tendons", 0, "force"), 3.3e6, None),
    # Every state's bar records: the model's lengths, the rigidities of a
    # section the bar has been on (bars 4-6 are not solved yet: none).
    (("acc", "bar_forces", 0, "length"), 11.0,
     "acc.bar_forces[0] (bar 1) has length = 11, but the model's bar is 10 long"),
    (("etats", 0, "state", "bar_forces", 1, "length"), -10.0,
     "etats[0].bar_forces[1] (bar 2) has length = -10, but the model's bar is 10 long"),
    (("ledger_dp", "bar_forces", 5, "length"), 5.0,
     "ledger_dp.bar_forces[5] (bar 6) has length = 5, but the model's bar is 10 long"),
    (("acc", "bar_forces", 2, "ea"), 3.5e10,
     "acc.bar_forces[2] (bar 3) has ea = 35000000000, but its section gives ea = 17500000000"),
    (("ledger_g", "bar_forces", 0, "eiz"), 2.8e9,
     "ledger_g.bar_forces[0] (bar 1) has eiz = 2800000000, but its section gives eiz = 1400000000"),
    # Span actions: on a bar of the state, over a stretch of [0, 1], of a
    # size a run reaches.
    (("acc", "span_actions", 0, "bar"), 99, "acc.span_actions names bar position 99, but the state holds 6 bars"),
    (("ledger_g", "span_actions", 0, "bar"), -1, "ledger_g.span_actions names bar position -1, but the state holds 6"),
    (("acc", "span_actions", 0, "actions", 0, "lo"), 7.0,
     "acc.span_actions (bar position 0) action 0 runs from lo = 7 to hi = 1, not a stretch of [0, 1]"),
    (("acc", "span_actions", 0, "actions", 0, "hi"), -1.0,
     "acc.span_actions (bar position 0) action 0 runs from lo = 0 to hi = -1, not a stretch of [0, 1]"),
    (("acc", "span_actions", 0, "actions", 0), {"kind": "strain", "lo": 0.8, "hi": 0.2, "c": [0.0] * 12},
     "acc.span_actions (bar position 0) action 0 runs from lo = 0.8 to hi = 0.2, not a stretch of [0, 1]"),
    (("acc", "span_actions", 0, "actions", 0, "c", 3), 1e308,
     "acc.span_actions (bar position 0) action 0 has c[3] = 1e308, which is not finite or beyond 1e100"),
    # A strand's force along its bar: every value of its record, the ends'
    # too.
    (("acc", "span_actions", 0, "actions", 0, "flow", "f_extremity"), 1e308,
     "acc.span_actions (bar position 0) action 0 is a force flow with a value that is not finite or beyond 1e100"),
    (("acc", "span_actions", 0, "actions", 0, "flow", "pieces", 3, "m", 0), -1e308,
     "acc.span_actions (bar position 0) action 0 is a force flow with a value that is not finite or beyond 1e100"),
])
def test_resume_checks_the_snapshot_against_the_model(path, value, named):
    m, nodes, bars, suf, full = _saved_run()
    doc = json.loads(full.snapshot_json("s"))
    del doc["digest"]  # what is read of a text without one
    _edit(doc, path, value)
    text = json.dumps(doc)
    if named is None:
        res = m.resume_phasage(law(), text, suf)
        assert all(np.isfinite(values(res, m, nodes, bars)))
        return
    with pytest.raises(ValueError) as e:
        m.resume_phasage(law(), text, suf)
    assert str(e.value).startswith("resume failed: assembly error: unsupported: phasing snapshot: " + named), str(e.value)
    assert str(e.value).endswith(" — the snapshot is corrupted or belongs to another model")


@pytest.mark.parametrize("path, named", [
    (("acc",), "acc"), (("etats", 0, "state"), "etats[0]"), (("ledger_po",), "ledger_po"),
])
def test_every_state_of_a_save_point_keeps_the_model_s_bar_order(path, named):
    """A state is continued by bar position and read by bar id: two bars
    swapped in any of them would read one bar's forces as the other's."""
    m, nodes, bars, suf, full = _saved_run()
    doc = json.loads(full.snapshot_json("s"))
    del doc["digest"]
    state = doc
    for k in path:
        state = state[k]
    state["bar_forces"][1]["bar"], state["bar_forces"][2]["bar"] = bars[2], bars[1]
    with pytest.raises(ValueError) as e:
        m.resume_phasage(law(), json.dumps(doc), suf)
    assert str(e.value) == (f"resume failed: assembly error: unsupported: phasing snapshot: {named}.bar_forces[1] is bar "
                            f"{bars[2]} but the model's bar at that position is {bars[1]} — the snapshot's bar order "
                            "does not match the model")


def test_a_snapshot_without_the_axial_rigidity_resumes_with_values_inside_bars():
    """Written to the nine bar-state keys, without "ea": the model's axial
    rigidity is put back, so values along the bars read as in the
    uninterrupted run."""
    m, nodes, bars, suf, full = _saved_run()
    doc = json.loads(full.snapshot_json("s"))
    del doc["digest"]
    states = [doc["acc"], doc["ledger_g"], doc["ledger_po"], doc["ledger_dp"]] + [e["state"] for e in doc["etats"]]
    for s in states:
        for b in s["bar_forces"]:
            del b["ea"]
    res = m.resume_phasage(law(), json.dumps(doc), suf)
    assert values(res, m, nodes, bars) == values(full, m, nodes, bars)
    assert res.snapshot_json("end") == full.snapshot_json("end")


# One number of a save point changed, as an editor or damage would: each
# changes the resumed run by 1 % to 130 %.
EDITS = {
    "reactions x 1.5": lambda d: d["acc"].update(reactions=[1.5 * r for r in d["acc"]["reactions"]]),
    "u_full negated": lambda d: d["acc"].update(u_full=[-u for u in d["acc"]["u_full"]]),
    "f_local x 1.5": lambda d: d["acc"]["bar_forces"][1].update(
        f_local=[1.5 * f for f in d["acc"]["bar_forces"][1]["f_local"]]),
    "t0 moved": lambda d: d["bar_t0"][1].update(t0=40.0),
    "date moved": lambda d: d.update(date=59.0),
}


@pytest.mark.parametrize("edit", list(EDITS))
def test_an_edited_save_point_is_refused_by_its_digest(edit, tmp_path):
    m, nodes, bars, suf, full = _saved_run()
    doc = json.loads(full.snapshot_json("s"))
    EDITS[edit](doc)
    text = json.dumps(doc, indent=2)
    refused = (r"snapshot digest \d+ does not match its content, which hashes to \d+: the text was edited or damaged "
               r"after it was written — resume from the text the run wrote, or run the timeline again up to this "
               r"save point$")
    for call, prefix in ((lambda: m.resume_phasage(law(), text, suf), "snapshot parse failed: "),
                         (lambda: m.tangent_of_snapshot_json(text), "snapshot parse failed: ")):
        with pytest.raises(ValueError, match="^" + prefix + "model error: " + refused):
            call()
    (tmp_path / "s.json").write_text(text, encoding="utf-8")
    with pytest.raises(ValueError, match="^read_snapshot failed for .*: model error: " + refused):
        v.read_snapshot(str(tmp_path / "s.json"))


def test_an_unedited_save_point_resumes_bit_identically_however_laid_out():
    """The digest is of the canonical text: a text laid out anew (CRLF line
    ends, another layout) or written without a digest (an older build's)
    resumes as the run's own."""
    m, nodes, bars, suf, full = _saved_run()
    text = full.snapshot_json("s")
    older = json.loads(text)
    del older["digest"]
    for t in (text.replace("\n", "\r\n"), json.dumps(json.loads(text)), json.dumps(older)):
        res = m.resume_phasage(law(), t, suf)
        assert values(res, m, nodes, bars) == values(full, m, nodes, bars)
        assert res.snapshot_json("end") == full.snapshot_json("end")


def _scale_state(state, k, bar=None):
    if bar is None:
        state.update(reactions=[k * r for r in state["reactions"]])
    else:
        state["bar_forces"][bar].update(f_local=[k * f for f in state["bar_forces"][bar]["f_local"]])


@pytest.mark.parametrize("edit, named", [
    (lambda d: _scale_state(d["acc"], 1.5), "acc.reactions[1] (node 1, dy) = "),
    (lambda d: _scale_state(d["ledger_po"], 1.5), "acc.reactions[1] (node 1, dy) = "),
    (EDITS["u_full negated"], "acc.u_full[5] (node 1, rz) = "),
    (EDITS["f_local x 1.5"], "acc.bar_forces[1].f_local[0] (bar 2, N at the origin) = "),
    # The same bar in the state and in every ledger: its ends no longer
    # balance the loads along it.
    (lambda d: [_scale_state(d[k], 1.5, 1) for k in ("acc", "ledger_g", "ledger_po", "ledger_dp")],
     "acc.bar_forces[1] (bar 2) is not in equilibrium with the loads along it: its end forces give Ty = "),
    (lambda d: _scale_state(d["etats"][0]["state"], 1.5, 1),
     "etats[0].bar_forces[1] (bar 2) is not in equilibrium with the loads along it: its end forces give Ty = "),
])
def test_a_save_point_whose_state_does_not_hold_together_is_refused(edit, named):
    """A text without its digest (an older build's, or one edited by hand) is
    held to what every state a run writes satisfies."""
    m, nodes, bars, suf, full = _saved_run()
    doc = json.loads(full.snapshot_json("s"))
    del doc["digest"]
    edit(doc)
    with pytest.raises(ValueError) as e:
        m.resume_phasage(law(), json.dumps(doc), suf)
    assert str(e.value).startswith("resume failed: phasing snapshot: " + named), str(e.value)
    assert str(e.value).endswith(
        " — the save point's numbers do not hold together, so they were edited or damaged after the run wrote them: "
        "resume from the text the run wrote, or run the timeline again up to this save point")
    if named.startswith("acc.reactions"):
        with pytest.raises(ValueError, match="^staged tangent failed: phasing snapshot: " + re.escape(named)):
            m.tangent_of_snapshot_json(json.dumps(doc))


@pytest.mark.parametrize("mm", [False, True], ids=["N m", "N mm"])
@pytest.mark.parametrize("placed", [False, True], ids=["at the origin", "far away and turned"])
def test_a_save_point_resumes_in_any_unit_and_anywhere(mm, placed):
    """The same deck and timeline in N·m or N·mm, at the origin or 80 km
    away and turned by 0.7 rad: the save point passes its checks, with and
    without its digest, and resumes as the uninterrupted run."""
    L, S = (1000.0, 1e-6) if mm else (1.0, 1.0)  # length and stress factors
    c, s = (math.cos(0.7), math.sin(0.7)) if placed else (1.0, 0.0)
    x0, y0 = (8.0e4 * L, -3.0e4 * L) if placed else (0.0, 0.0)
    m = v.Model("plane")
    mat = m.add_material(E * S, nu=0.2, rho=2500.0 / L ** 3)
    sec = m.add_section(sx=A * L ** 2, iz=IZ * L ** 4)
    nodes = [m.add_node(x0 + 10.0 * L * i * c, y0 + 10.0 * L * i * s, 0.0) for i in range(7)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(6)]
    for k, n in enumerate(nodes):
        m.support(n, "dx dy" if k == 0 else "dy")
    whole = v.Timeline()
    whole.activate(bars[:3], nodes[:4])
    whole.charg(udl(bars[:3], -2.0e4 / L))
    whole.prestress_losses(v.Tendon(bars[1], 0.0, -0.3 * L, 0.0, 3.0e6), ap=2e-3 * L ** 2, ep=1.95e11 * S,
                           relaxation="2", fpk=1.86e9 * S, sigma_pi=1.4e9 * S, mu=0.2, alpha=0.2, s=10.0 * L,
                           delta=0.006 * L, tendon_length=30.0 * L)
    whole.date(60.0)
    whole.sauver("s")
    suf = v.Timeline()
    suf.activate(bars[3:], nodes[4:])
    suf.charg(udl(bars, -1.0e4 / L))
    suf.date(400.0)
    suf.etat("all spans")
    whole.splice(suf)
    full = m.solve_phasage(law(), 28.0, whole)
    text = full.snapshot_json("s")
    older = json.loads(text)
    del older["digest"]
    for t in (text, json.dumps(older)):
        res = m.resume_phasage(law(), t, suf)
        assert values(res, m, nodes, bars) == values(full, m, nodes, bars)


@pytest.mark.parametrize("tendon", [False, True], ids=["one ledger", "two ledgers"])
def test_a_save_point_whose_moments_are_rounding_resumes(tendon):
    """Three bars turned by 0.7 rad far from the origin carry a span load that
    is taken off again around an axial force (and, in two ledgers, a
    concentric tendon): their moments are the last bits of the load that came
    and went, in every state and ledger.  The save point resumes as the
    uninterrupted run, its bars and its ledgers held to the rounding of the
    axial forces over the bars' lengths."""
    c, s = math.cos(0.7), math.sin(0.7)
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=IZ)
    nodes = [m.add_node(6.0e5 + 10.0 * i * c, -3.0e5 + 10.0 * i * s, 0.0) for i in range(4)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(3)]
    for n in (nodes[0], nodes[3]):
        m.support(n, "dx dy rz")
    on, off, axial = udl(bars, -5.0e4), udl(bars, 5.0e4), v.PhaseLoads()
    axial.nodal_force(nodes[1], fx=1.0e6 * c, fy=1.0e6 * s)
    whole = v.Timeline()
    whole.activate(bars, [nodes[0], nodes[3]])
    whole.charg(on)
    whole.charg(axial)
    if tendon:
        whole.prestress(v.Tendon(bars[1], 0.0, 0.0, 0.0, 3.0e6))
    whole.charg(off)
    whole.sauver("s")
    suf = v.Timeline()
    suf.date(400.0)
    suf.etat("later")
    whole.splice(suf)
    full = m.solve_phasage(law(), 28.0, whole)
    res = m.resume_phasage(law(), full.snapshot_json("s"), suf)
    assert values(res, m, nodes, bars) == values(full, m, nodes, bars)


def test_nodes_without_support_in_activate_stay_out_of_every_save_point():
    # A deck cast span by span, two bars a span, every node of a span listed in
    # activate: the mid-span nodes carry no support.
    m = v.Model("plane")
    mat = m.add_material(E, nu=0.2)
    sec = m.add_section(sx=A, iz=IZ)
    nodes = [m.add_node(5.0 * i, 0.0, 0.0) for i in range(7)]
    bars = [m.add_bar(nodes[i], nodes[i + 1], sec, mat) for i in range(6)]
    m.support(nodes[0], "dx dy")
    for n in nodes[2::2]:
        m.support(n, "dy")
    suf = v.Timeline()
    suf.activate(bars[4:], nodes[4:])
    suf.charg(udl(bars[4:], -2.0e4))
    suf.date(200.0)
    suf.etat("all")
    suf.sauver("end")
    whole = v.Timeline()
    whole.activate(bars[:4], nodes[:5])
    whole.charg(udl(bars[:4], -2.0e4))
    whole.date(60.0)
    whole.sauver("s")
    whole.activate(bars[4:], nodes[4:])
    whole.charg(udl(bars[4:], -2.0e4))
    whole.date(200.0)
    whole.etat("all")
    whole.sauver("end")
    full = m.solve_phasage(law(), 28.0, whole)
    text = full.snapshot_json("s")
    assert json.loads(text)["active_supports"] == [nodes[0], nodes[2], nodes[4]]
    assert m.tangent_of_snapshot_json(text).source == "etat:s"
    res = m.resume_phasage(law(), text, suf)
    assert res.snapshot_json("end") == full.snapshot_json("end")
    # The model the run solved is the one with the span's supports only.
    r = full.results()
    assert r.node_disp(nodes[1], "dy", 1) != 0.0
    # A hand-edited text that names such a node is refused alike by both readers.
    doc = json.loads(text)
    del doc["digest"]
    doc["active_supports"] = [nodes[0], nodes[1], nodes[2], nodes[4]]
    said = f"names node {nodes[1]}, which carries no support in the model"
    for call in (lambda: m.resume_phasage(law(), json.dumps(doc), suf),
                 lambda: m.tangent_of_snapshot_json(json.dumps(doc))):
        with pytest.raises(ValueError, match=said):
            call()
