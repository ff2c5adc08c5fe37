"""YAML model decks from Python: closed forms through `solve_yaml` and
`solve_yaml_study`, random decks against the same model built with the
Python builder (bit for bit), the failure texts with their prefixes, and
mutated decks that may only fail with documented texts."""
import json
import random
import struct
import textwrap

import pytest
import yaml

import vantelorix as vx

E, IZ, IY, A, J = 2.0e11, 2.0e-4, 1.0e-4, 1.0e-2, 3.0e-4

CANTILEVER = f"""\
option: spatiale
materials: [{{id: 1, E: {E!r}, nu: 0.3}}]
sections:
  - {{id: 1, kind: constant, props: {{sx: {A!r}, ix: {J!r}, iy: {IY!r}, iz: {IZ!r}}}}}
nodes:
  - {{id: 1, x: 0, y: 0, z: 0}}
  - {{id: 2, x: 6.0, y: 0, z: 0}}
bars:
  - {{id: 1, n1: 1, n2: 2, section: 1, material: 1}}
supports:
  - {{node: 1, fixed: [dx, dy, dz, rx, ry, rz]}}
"""


def write(tmp_path, text, name="deck.yaml"):
    p = tmp_path / name
    p.write_text(text, encoding="utf-8")
    return str(p)


def test_cantilever_tip_deflection_and_reaction(tmp_path):
    P, L = 1.5e4, 6.0
    deck = CANTILEVER + f"load_cases:\n  - {{id: 1, loads: [{{type: nodal_force, node: 2, fy: {-P!r}}}]}}\n"
    r = vx.solve_yaml(write(tmp_path, deck))
    assert r.node_disp(2, "dy") == pytest.approx(-P * L**3 / (3 * E * IZ), rel=1e-12)
    assert r.reaction(1, "dy") == pytest.approx(P, rel=1e-12)
    assert r.reaction(1, "rz") == pytest.approx(P * L, rel=1e-12)


def test_simply_supported_midspan_moment_at_a_study_section(tmp_path):
    w, L = 12.0e3, 8.0
    deck = textwrap.dedent(f"""\
        option: plane
        materials: [{{id: 1, E: {E!r}}}]
        sections: [{{id: 1, kind: constant, props: {{sx: {A!r}, iz: {IZ!r}}}}}]
        nodes: [{{id: 1, x: 0, y: 0, z: 0}}, {{id: 2, x: {L!r}, y: 0, z: 0}}]
        bars: [{{id: 1, n1: 1, n2: 2, section: 1, material: 1}}]
        supports: [{{node: 1, fixed: [dx, dy]}}, {{node: 2, fixed: [dy]}}]
        load_cases:
          - {{id: 1, loads: [{{type: bar_uniform, bar: 1, fy: {-w!r}}}]}}
        study:
          - {{bar: 1, name: span, divisions: 2}}
        """)
    res, rows = vx.solve_yaml_study(write(tmp_path, deck))
    assert isinstance(res, vx.Results)
    (case,) = rows
    assert [s.xi for s in case] == [0.0, 0.5, 1.0]
    assert [s.s_abs for s in case] == [0.0, L / 2, L]
    mid = case[1]
    assert (mid.bar_id, mid.name) == (1, "span")
    assert abs(mid.forces[5]) == pytest.approx(w * L**2 / 8, rel=1e-12)
    assert mid.forces[5] == res.bar_force_at(1, "Mz", 0.5)
    assert abs(case[0].forces[1]) == pytest.approx(w * L / 2, rel=1e-12)
    # solve_yaml drops the study block and gives the same results.
    assert vx.solve_yaml(write(tmp_path, deck)).bar_force_at(1, "Mz", 0.5) == mid.forces[5]


def test_three_cases_without_study_give_three_empty_lists(tmp_path):
    cases = "".join(f"  - {{id: {k}, loads: [{{type: nodal_force, node: 2, fz: {k}.0}}]}}\n" for k in (1, 2, 3))
    _, rows = vx.solve_yaml_study(write(tmp_path, CANTILEVER + "load_cases:\n" + cases))
    assert rows == [[], [], []]


def test_decks_solved_on_several_threads_agree(tmp_path):
    """The read and the solve run without the interpreter lock: threads overlap and agree."""
    from concurrent.futures import ThreadPoolExecutor

    text, _ = random_deck(random.Random(7))
    path = write(tmp_path, text)
    want = vx.solve_yaml(path).node_disp(2, "dz")
    with ThreadPoolExecutor(4) as pool:
        got = list(pool.map(lambda _: vx.solve_yaml_study(path)[0].node_disp(2, "dz"), range(8)))
    assert all(bits(g) == bits(want) for g in got)


# ---- random decks against the Python builder --------------------------------


def num(rng, lo, hi):
    """A number text in the YAML 1.1/1.2 overlap: decimal integer, decimal with a point, or exponent form."""
    v = rng.uniform(lo, hi)
    form = rng.randrange(3)
    if form == 0:
        return str(round(v) or 1)
    if form == 1:
        return repr(v)
    return format(v, ".17e")


def random_deck(rng):
    """A connected tree of bars fixed at node 1, loaded in a few cases; returns (text, dict from PyYAML)."""
    n_nodes = rng.randint(2, 7)
    lines = ["option: spatiale", "materials:"]
    for m in (1, 2):
        lines.append(f"  - {{id: {m}, E: {num(rng, 1e10, 3e11)}, nu: {repr(rng.uniform(0.1, 0.4))}, "
                     f"rho: {num(rng, 1000, 8000)}, alpha_temp: 1.2e-05, name: '{rng.choice(['steel', 'c 30'])}'}}")
    lines.append("sections:")
    for s in (1, 2):
        lines.append(f"  - {{id: {s}, kind: constant, name: \"s{s}\", props: {{sx: {num(rng, 0.01, 0.5)}, "
                     f"ix: {num(rng, 1e-4, 1e-2)}, iy: {num(rng, 1e-4, 1e-2)}, iz: {num(rng, 1e-4, 1e-2)}}}}}")
    lines.append("nodes:")
    for k in range(1, n_nodes + 1):
        lines.append(f"  - {{id: {k}, x: {num(rng, -9, 9)}, y: {num(rng, -9, 9)}, z: {num(rng, -9, 9)}}}")
    lines.append("bars:")
    for b in range(1, n_nodes):
        ecc = f", ecc_or: [{num(rng, -0.3, 0.3)}, 0.0, {num(rng, -0.3, 0.3)}]" if rng.random() < 0.3 else ""
        lines.append(f"  - {{id: {b}, n1: {rng.randint(1, b)}, n2: {b + 1}, section: {rng.randint(1, 2)}, "
                     f"material: {rng.randint(1, 2)}, beta: {num(rng, -1, 1)}{ecc}}}")
    lines.append("supports:\n  - {node: 1, fixed: [dx, dy, dz, rx, ry, rz]}")
    lines.append("load_cases:")
    anchored = None
    for c in range(1, rng.randint(2, 4)):
        lines.append(f"  - id: {c}\n    name: 'case {c}'\n    loads:")
        for _ in range(rng.randint(1, 4)):
            bar, node = rng.randint(1, n_nodes - 1), rng.randint(2, n_nodes)
            frame = rng.choice(["global", "local", "projected"])
            kind = rng.randrange(6)
            if kind == 0:
                load = (f"{{type: nodal_force, node: {node}, fx: {num(rng, -9, 9)}, fy: {num(rng, -9, 9)}, "
                        f"fz: {num(rng, -9, 9)}, my: {num(rng, -9, 9)}}}")
            elif kind == 1:
                load = f"{{type: bar_uniform, bar: {bar}, frame: {frame}, fy: {num(rng, -9, 9)}, fz: {num(rng, -9, 9)}}}"
            elif kind == 2:
                load = (f"{{type: bar_concentrated, bar: {bar}, frame: {frame}, at: {repr(rng.random())}, "
                        f"fz: {num(rng, -9, 9)}}}")
            elif kind == 3:
                x1 = rng.uniform(0, 0.5)
                load = (f"{{type: bar_linear, bar: {bar}, frame: {frame}, w1: [0, {num(rng, -9, 9)}, 1], "
                        f"w2: [{num(rng, -9, 9)}, 0, 2.5], x1: {x1!r}, x2: {rng.uniform(x1, 1.0)!r}}}")
            elif kind == 4:
                load = f"{{type: self_weight, gx: 0, gy: {num(rng, -1, 1)}, gz: -9.81}}"
            else:
                load = f"{{type: thermal, bar: {bar}, dt: {num(rng, -30, 30)}, gy: {num(rng, -5, 5)}, gz: 0}}"
            if anchored is None:
                anchored = "L1"
                lines.append(f"      - &L1 {load}")
            else:
                lines.append(f"      - {load}")
        if c > 1:
            lines.append("      - *L1")
    text = "\n".join(lines) + "\n"
    return text, yaml.safe_load(text)


def build(d):
    """The same model through the Python builder, ids numbered as it numbers them."""
    m = vx.Model(d["option"])
    for mat in d["materials"]:
        assert m.add_material(E=mat["E"], nu=mat["nu"], rho=mat["rho"], alpha_temp=mat["alpha_temp"],
                              name=mat["name"]) == mat["id"]
    for s in d["sections"]:
        assert m.add_section(name=s["name"], **s["props"]) == s["id"]
    for n in d["nodes"]:
        assert m.add_node(n["x"], n["y"], n["z"]) == n["id"]
    for b in d["bars"]:
        assert m.add_bar(b["n1"], b["n2"], b["section"], b["material"], beta=b["beta"],
                         ecc_or=b.get("ecc_or")) == b["id"]
    for s in d["supports"]:
        m.support(s["node"], " ".join(s["fixed"]))
    for c in d["load_cases"]:
        lc = m.load_case(c["name"])
        for ld in c["loads"]:
            t, local, projected = ld["type"], ld.get("frame") == "local", ld.get("frame") == "projected"
            g = lambda k: ld.get(k, 0.0)  # noqa: E731
            if t == "nodal_force":
                lc.nodal_force(ld["node"], g("fx"), g("fy"), g("fz"), g("mx"), g("my"), g("mz"))
            elif t == "bar_uniform":
                lc.bar_uniform(ld["bar"], g("fx"), g("fy"), g("fz"), local=local, projected=projected)
            elif t == "bar_concentrated":
                lc.bar_concentrated(ld["bar"], ld["at"], g("fx"), g("fy"), g("fz"), local=local, projected=projected)
            elif t == "bar_linear":
                lc.bar_linear(ld["bar"], *ld["w1"], *ld["w2"], local=local, projected=projected, x1=ld["x1"],
                              x2=ld["x2"])
            elif t == "self_weight":
                lc.self_weight(ld["gx"], ld["gy"], ld["gz"])
            else:
                lc.thermal(ld["bar"], ld["dt"], ld["gy"], ld["gz"])
    return m


def bits(v):
    return struct.pack("<d", v)


@pytest.mark.parametrize("seed", range(24))
def test_random_deck_equals_the_builder_bit_for_bit(tmp_path, seed):
    rng = random.Random(seed)
    text, d = random_deck(rng)
    got = vx.solve_yaml(write(tmp_path, text))
    want = build(d).solve()
    for c in range(len(d["load_cases"])):
        for n in d["nodes"]:
            for dof in ("dx", "dy", "dz", "rx", "ry", "rz"):
                assert bits(got.node_disp(n["id"], dof, c)) == bits(want.node_disp(n["id"], dof, c))
                assert bits(got.reaction(n["id"], dof, c)) == bits(want.reaction(n["id"], dof, c))
        for b in d["bars"]:
            for comp in ("N", "Ty", "Tz", "Mx", "My", "Mz"):
                for xi in (0.0, 0.3, 1.0):
                    assert bits(got.bar_force_at(b["id"], comp, xi, c)) == bits(want.bar_force_at(b["id"], comp, xi, c))


# ---- failure texts -----------------------------------------------------------

MODEL = CANTILEVER + "load_cases: [{id: 1, loads: [{type: nodal_force, node: 2, fz: -1.0}]}]\n"


@pytest.mark.parametrize(
    "deck, plain, study",
    [
        (MODEL + "study: [{bar: 1, rel: [0.5], abs: [1.0]}]\n", None,
         "load failed: model error: study section on bar 1 must set exactly one of `divisions`, `rel`, `abs` (found 2)"),
        (MODEL.replace("spatiale", "spatial") + "study: [{bar: 1}]\n", "load failed: model error: unknown option 'spatial'",
         "load failed: model error: study section on bar 1 must set exactly one of `divisions`, `rel`, `abs` (found 0)"),
        (MODEL + "study: [{bar: 99, rel: []}]\n", None, "load failed: model error: study section references unknown bar 99"),
        (MODEL.replace("spatiale", "Plane") + "study: [{bar: 99, rel: []}]\n",
         "load failed: model error: DOF 'dz' is inactive under Plane (only the option's active DOFs may be fixed)",
         "load failed: model error: DOF 'dz' is inactive under Plane (only the option's active DOFs may be fixed)"),
        (MODEL + "study: [{bar: 1, divisions: 1000001}]\n", None,
         "load failed: model error: study section on bar 1: divisions 1000001 exceeds the limit of 1000000 segments per "
         "study request"),
        (MODEL + "study: [{bar: 1, divisions: 0}]\n", None,
         "load failed: model error: study section on bar 1: divisions = 0 must be at least 1 (n equal segments give "
         "n + 1 sections)"),
        (MODEL + "study: [{bar: 1, rel: [.nan]}]\n", None,
         "load failed: model error: study section on bar 1: study abscissa at position 0 is NaN"),
        (MODEL.replace("id: 2, x: 6.0", "id: 2, x: 0"), "analysis failed: model error: bar 1 has zero length",
         "analysis failed: model error: bar 1 has zero length"),
        (MODEL.replace("n2: 2,", "n2: 7,"), "analysis failed: model error: bar 1 references missing node 7",
         "analysis failed: model error: bar 1 references missing node 7"),
        ("option: plane\nnodes: [{id: 1, x: 0x10}]\n",
         "load failed: YAML parse error: nodes[0].x: invalid value: integer `16` written as `0x10`, expected f64: a "
         "real number is written in decimal (0x, 0o and 0b forms are read for integer ids and counts only) at line 2 "
         "column 20",
         "load failed: YAML parse error: nodes[0].x: invalid value: integer `16` written as `0x10`, expected f64: a "
         "real number is written in decimal (0x, 0o and 0b forms are read for integer ids and counts only) at line 2 "
         "column 20"),
        ("option: plane\nnodes: [{id: 1.0}]\n",
         "load failed: YAML parse error: nodes[0].id: invalid type: floating point `1.0`, expected i64 at line 2 column 14",
         "load failed: YAML parse error: nodes[0].id: invalid type: floating point `1.0`, expected i64 at line 2 column 14"),
    ],
)
def test_entry_failures_and_their_order(tmp_path, deck, plain, study):
    path = write(tmp_path, deck)
    if plain is None:
        vx.solve_yaml(path)
    else:
        with pytest.raises(ValueError) as e:
            vx.solve_yaml(path)
        assert str(e.value) == plain
    with pytest.raises(ValueError) as e:
        vx.solve_yaml_study(path)
    assert str(e.value) == study


@pytest.mark.parametrize("entry, why", [
    ("abs: [7.5]", "absolute study abscissa 7.5 at position 0 lies off the bar, whose length is 6: 0 is its origin, "
                   "6 its extremity"),
    ("abs: [0.0, -0.5]", "absolute study abscissa -0.5 at position 1 lies off the bar, whose length is 6: 0 is its "
                         "origin, 6 its extremity"),
    ("rel: [0.5, 1.25]", "relative study abscissa 1.25 at position 1 lies off the bar: 0 is its origin, 1 its "
                         "extremity"),
    ("rel: [-0.1]", "relative study abscissa -0.1 at position 0 lies off the bar: 0 is its origin, 1 its extremity"),
])
def test_a_study_section_off_its_bar_is_refused_not_moved_to_its_end(tmp_path, entry, why):
    path = write(tmp_path, MODEL + f"study: [{{bar: 1, rel: [0.5]}}, {{bar: 1, {entry}}}]\n")
    with pytest.raises(ValueError) as e:
        vx.solve_yaml_study(path)
    assert str(e.value) == "analysis failed: study section on bar 1: " + why
    # The readers along a bar refuse the same place.
    with pytest.raises(ValueError, match=r"xi must be in \[0, 1\] on bar 1"):
        vx.solve_yaml(path).bar_force_at(1, "Mz", 1.25)


@pytest.mark.parametrize("x1, x2, length", [
    (1.3, 8.3, 7.0), (1.2, 8.2, 7.0),                  # lengths of 7 plus and minus one rounding
    (597261.052, 597268.352, 7.3),                     # 600 km away: 7.3 m computed as 7.29999999993
])
def test_a_study_section_at_the_end_written_as_the_length_reads_the_end(tmp_path, x1, x2, length):
    deck = MODEL.replace("id: 1, x: 0,", f"id: 1, x: {x1},").replace("id: 2, x: 6.0,", f"id: 2, x: {x2},")
    assert deck != MODEL
    _, (rows,) = vx.solve_yaml_study(write(tmp_path, deck + f"study: [{{bar: 1, abs: [{length}, 3.5]}}]\n"))
    # Read at the end (clamped there when the length rounds below the written one), not refused.
    assert rows[1].xi == min(1.0, length / (x2 - x1)) and rows[1].s_abs == (x2 - x1) * rows[1].xi
    # A millimetre beyond is a slip wherever the bar lies.
    with pytest.raises(ValueError, match=rf"absolute study abscissa {length + 1e-3} at position 0 lies off the bar"):
        vx.solve_yaml_study(write(tmp_path, deck + f"study: [{{bar: 1, abs: [{length + 1e-3}]}}]\n"))


def test_file_failures(tmp_path):
    missing = str(tmp_path / "absent.yaml")
    bad = tmp_path / "latin1.yaml"
    bad.write_bytes(b"option: plane\nunits: caf\xe9\n")
    for f in (vx.solve_yaml, vx.solve_yaml_study):
        with pytest.raises(ValueError) as e:
            f(missing)
        assert str(e.value) == "load failed: read error: No such file or directory (os error 2)"
        with pytest.raises(ValueError) as e:
            f(str(bad))
        assert str(e.value) == "load failed: read error: stream did not contain valid UTF-8"
        with pytest.raises(ValueError) as e:
            f(str(tmp_path))
        assert str(e.value) == "load failed: read error: Is a directory (os error 21)"
        with pytest.raises(TypeError) as e:
            f(tmp_path / "deck.yaml")
        assert "while processing 'path'" in "".join(getattr(e.value, "__notes__", []))
    assert isinstance(vx.solve_yaml(path=write(tmp_path, MODEL)), vx.Results)


# ---- load records and their kinds ---------------------------------------------

# A 16 m steel beam (IPE 400) simply supported at nodes 1 and 3, drawn as two bars of 8 m.
BEAM_16 = """\
option: plane
materials: [{id: 1, E: 2.1e11, nu: 0.3, rho: 7850.0, alpha_temp: 1.2e-5}]
sections: [{id: 1, kind: constant, props: {sx: 8.45e-3, iz: 2.3128e-4}}]
nodes:
  - {id: 1, x: 0, y: 0, z: 0}
  - {id: 2, x: 8.0, y: 0, z: 0}
  - {id: 3, x: 16.0, y: 0, z: 0}
bars:
  - {id: 1, n1: 1, n2: 2, section: 1, material: 1}
  - {id: 2, n1: 2, n2: 3, section: 1, material: 1}
supports:
  - {node: 1, fixed: [dx, dy]}
  - {node: 3, fixed: [dy]}
load_cases:
  - id: 4
    loads:
      - {type: nodal_force, node: 2, fx: 0.0}
"""


def beam_with(record):
    return BEAM_16.replace("{type: nodal_force, node: 2, fx: 0.0}", "{type: nodal_force, node: 2, fx: 0.0}\n      - " + record)


# (a record that once lost its load or put it elsewhere, the key refused, the record as meant, R1 by statics:
# 1000 N/m over the first 8 m gives 1000 * 8 * 12 / 16, 1000 N at mid-span half of it, 1000 N at 2 m 14/16 of it,
# the weight rho A g over 16 m half of it; a heating and a slip move the determinate beam freely).
@pytest.mark.parametrize("slip, key, meant, r1", [
    ("{type: bar_linear, bar: 1, fy: -1000}", "fy", "{type: bar_linear, bar: 1, w1: [0, -1000, 0], w2: [0, -1000, 0]}",
     6000.0),
    ("{type: nodal_force, node: 2, dy: -1000}", "dy", "{type: nodal_force, node: 2, fy: -1000}", 500.0),
    ("{type: bar_uniform, bar: 1, w1: [0, -1000, 0]}", "w1", "{type: bar_uniform, bar: 1, fy: -1000}", 6000.0),
    ("{type: bar_concentrated, bar: 1, fy: -1000, x1: 0.25}", "x1",
     "{type: bar_concentrated, bar: 1, fy: -1000, at: 0.25}", 875.0),
    ("{type: Self_Weight, gy: -9.81, bar: 1}", "bar", "{type: self_weight, gy: -9.81}", 7850.0 * 8.45e-3 * 9.81 * 8.0),
    ("{type: support_disp, node: 3, fy: -1000}", "fy", None, None),
    ("{type: thermal, bar: 2, dt: 20, frame: local}", "frame", "{type: thermal, bar: 2, dt: 20}", 0.0),
    ("{type: defor_con, bar: 1, at: 0.5, vy: 0.01}", "vy", "{type: shear_dislocation, bar: 1, at: 0.5, vy: 0.01}",
     0.0),
])
def test_a_load_record_takes_only_the_keys_of_its_type(tmp_path, slip, key, meant, r1):
    with pytest.raises(ValueError) as e:
        vx.solve_yaml(write(tmp_path, beam_with(slip)))
    text = str(e.value)
    assert text.startswith(f"load failed: YAML parse error: load_cases[0].loads[1].{key}: `{key}` is not a key of a "
                           f"load of type `"), text
    assert "(load case 4, load 2; its keys are `type`, " in text and " at line 18 column " in text
    # The record as meant reads and carries its load.
    if meant is None:
        return
    r = vx.solve_yaml(write(tmp_path, beam_with(meant)))
    assert r.reaction(1, "dy") == pytest.approx(r1, abs=1e-9 * 6000.0)


@pytest.mark.parametrize("record, word", [
    ("{type: bar_concentrated, bar: 1, fy: -1000}", "bar_concentrated"),
    ("{type: DEFOR_CON, bar: 1, jump: [0, 0, 0, 0.001]}", "dislocation"),
    ("{type: shear_dislocation, bar: 1, vy: 0.01}", "shear_dislocation"),
])
def test_a_point_load_without_its_abscissa_is_refused_not_put_on_the_support(tmp_path, record, word):
    with pytest.raises(ValueError) as e:
        vx.solve_yaml(write(tmp_path, beam_with(record)))
    assert str(e.value) == (f"load failed: YAML parse error: load_cases[0].loads[1]: missing field `at` for a load of "
                            f"type `{word}` (load case 4, load 2) at line 18 column 9")


@pytest.mark.parametrize("record, message", [
    ("{type: defor, bar: 1, eps_x: 1.0e-4, at: 0.5}", "`at` is not a key of a load of type `imposed_strain`"),
    ("{type: defor_lin, bar: 1, e1: [1.0e-4, 0, 0, 0], kappa_z: 1.0e-4}",
     "`kappa_z` is not a key of a load of type `imposed_strain_linear`"),
    ("{type: bar_parabolic, bar: 1, wmid: [0, -1000, 0], x1: 0.5}",
     "`x1` is not a key of a load of type `bar_parabolic`"),
    ("{type: thermal_gradient, bar: 1, gy: 10, gx: 1}", "`gx` is not a key of a load of type `thermal`"),
    ("{type: bar_uniform, bar: 1, fy: -1000, w1: ~}", "`w1` is not a key of a load of type `bar_uniform`"),
    ("{type: support_disp, dy: -0.01}", "missing field `node` for a load of type `support_disp`"),
    ("{type: imposed_strain_linear, e2: [1.0e-4, 0, 0, 0]}",
     "missing field `bar` for a load of type `imposed_strain_linear`"),
])
def test_both_deck_entries_refuse_a_record_outside_its_type(tmp_path, record, message):
    """Further kinds and aliases, a key written null, a reference left out:
    solve_yaml and solve_yaml_study read the loads alike."""
    path = write(tmp_path, beam_with(record))
    for entry in (vx.solve_yaml, vx.solve_yaml_study):
        with pytest.raises(ValueError) as e:
            entry(path)
        assert message + " (load case 4, load 2" in str(e.value), (entry, str(e.value))


def test_every_load_type_accepts_the_keys_it_reads(tmp_path):
    """Each type with every key it reads, against the same loads built in Python."""
    loads = [
        "{type: nodal_force, node: 2, fx: 1.0, fy: -2.0, fz: 0.0, mx: 0.0, my: 0.0, mz: 3.0}",
        "{type: bar_uniform, bar: 1, frame: loc, fx: 0.5, fy: -4.0, fz: 0.0}",
        "{type: bar_linear, bar: 2, frame: global, w1: [0, -1, 0], w2: [0, -3, 0], x1: 0.25, x2: 0.75}",
        "{type: bar_parabolic, bar: 1, frame: global, w1: [0, -1, 0], wmid: [0, -2, 0], w2: [0, -1, 0]}",
        "{type: bar_concentrated, bar: 2, frame: global, at: 0.3, fx: 0.0, fy: -7.0, fz: 0.0}",
    ]
    deck = BEAM_16.replace("      - {type: nodal_force, node: 2, fx: 0.0}\n",
                           "".join(f"      - {ld}\n" for ld in loads))
    got = vx.solve_yaml(write(tmp_path, deck))
    m = vx.Model("plane")
    mat, sec = m.add_material(E=2.1e11, nu=0.3, rho=7850.0), m.add_section(sx=8.45e-3, iz=2.3128e-4)
    n = [m.add_node(x, 0.0, 0.0) for x in (0.0, 8.0, 16.0)]
    m.add_bar(n[0], n[1], sec, mat)
    m.add_bar(n[1], n[2], sec, mat)
    m.support(n[0], "dx dy")
    m.support(n[2], "dy")
    lc = m.load_case()
    lc.nodal_force(2, 1.0, -2.0, 0.0, 0.0, 0.0, 3.0)
    lc.bar_uniform(1, 0.5, -4.0, 0.0, local=True)
    lc.bar_linear(2, 0, -1, 0, 0, -3, 0, x1=0.25, x2=0.75)
    lc.bar_parabolic(1, wy0=-1.0, wym=-2.0, wy1=-1.0)
    lc.bar_concentrated(2, 0.3, 0.0, -7.0, 0.0)
    want = m.solve()
    for node in (1, 3):
        assert bits(got.reaction(node, "dy")) == bits(want.reaction(node, "dy"))
    assert bits(got.node_disp(2, "dy")) == bits(want.node_disp(2, "dy"))


# ---- mutated decks -------------------------------------------------------------

DOCUMENTED = ("load failed: read error: ", "load failed: YAML parse error: ", "load failed: model error: ",
              "analysis failed: ")


def mutations(rng, text):
    data = text.encode()
    yield data[: rng.randrange(len(data))]
    for _ in range(6):
        b = bytearray(data)
        for _ in range(rng.randint(1, 4)):
            b[rng.randrange(len(b))] = rng.choice(b"{}[]:,-&*!|>'\"#\n\t 0.9ex\xff\x00")
        yield bytes(b)
    yield data.replace(b"[dx,", b"[" * 300 + b"dx," + b"]" * 299, 1)
    yield data + b"bomb: &a [x, x]\n" + b"".join(b"b%d: &%c [*%c, *%c, *%c, *%c]\n" % (k, 98 + k, 97 + k, 97 + k, 97 + k, 97 + k)
                                                for k in range(12))


@pytest.mark.parametrize("seed", range(40))
def test_mutated_decks_fail_only_with_documented_texts(tmp_path, seed):
    rng = random.Random(1000 + seed)
    base = MODEL + "study: [{bar: 1, divisions: 4}]\n" if seed % 2 else random_deck(rng)[0]
    for k, data in enumerate(mutations(rng, base)):
        p = tmp_path / f"m{k}.yaml"
        p.write_bytes(data)
        for f in (vx.solve_yaml, vx.solve_yaml_study):
            try:
                f(str(p))
            except ValueError as e:
                assert str(e).startswith(DOCUMENTED), str(e)


@pytest.mark.parametrize("head", ["", "---\n", "%YAML 1.2\n---\n"])
def test_a_byte_order_mark_opens_a_deck_as_editors_save_it(tmp_path, head):
    """A deck saved with a UTF-8 byte-order mark reads as without it, its
    faults at the same line and column."""
    P = 1.5e4
    deck = head + CANTILEVER + f"load_cases:\n  - {{id: 1, loads: [{{type: nodal_force, node: 2, fy: {-P!r}}}]}}\n"
    plain, marked = tmp_path / "plain.yaml", tmp_path / "marked.yaml"
    plain.write_bytes(deck.encode())
    marked.write_bytes(b"\xef\xbb\xbf" + deck.encode())
    assert vx.solve_yaml(str(marked)).node_disp(2, "dy") == vx.solve_yaml(str(plain)).node_disp(2, "dy")
    broken = deck.replace("fy:", "fy::")
    plain.write_bytes(broken.encode())
    marked.write_bytes(b"\xef\xbb\xbf" + broken.encode())
    for f in (vx.solve_yaml, vx.solve_yaml_study):
        with pytest.raises(ValueError) as want:
            f(str(plain))
        with pytest.raises(ValueError) as got:
            f(str(marked))
        assert str(got.value) == str(want.value)


WEIGHED = """\
option: {option}
materials: [{{id: 1, E: 2.0e11, nu: 0.3, rho: 7850.0}}]
sections: [{{id: 1, kind: constant, props: {{sx: 0.01, ix: 3.0e-4, iy: 1.0e-4, iz: 2.0e-4}}}}]
nodes: [{{id: 1, x: 0, y: 0, z: 0}}, {{id: 2, x: 0, y: 6.0, z: 0}}]
bars: [{{id: 1, n1: 1, n2: 2, section: 1, material: 1}}]
supports: [{{node: 1, fixed: [{fixed}]}}]
load_cases: [{{id: 1, loads: [{load}]}}]
"""


@pytest.mark.parametrize("option, fixed, component", [
    ("spatiale", "dx, dy, dz, rx, ry, rz", "dz"),
    ("grill", "dz, rx, ry", "dz"),
])
def test_a_self_weight_without_components_weighs_as_self_weight_does(tmp_path, option, fixed, component):
    """The deck's bare self weight and the builder's self_weight() both take gz = -9.81, as the schema says."""
    gravity = json.loads(vx.model_schema_json())["$defs"]["LoadDto"]["properties"]
    assert all("(0, 0, -9.81)" in gravity[g]["description"] for g in ("gx", "gy", "gz"))
    r = vx.solve_yaml(write(tmp_path, WEIGHED.format(option=option, fixed=fixed, load="{type: self_weight}")))
    assert r.reaction(1, component) == pytest.approx(7850.0 * 0.01 * 6.0 * 9.81, rel=1e-12)
    m = vx.Model(option)
    mat = m.add_material(E=2.0e11, nu=0.3, rho=7850.0)
    sec = m.add_section(sx=0.01, ix=3.0e-4, iy=1.0e-4, iz=2.0e-4)
    a, b = m.add_node(0, 0, 0), m.add_node(0, 6.0, 0)
    m.add_bar(a, b, sec, mat)
    m.support(a, fixed.replace(",", ""))
    m.load_case().self_weight()
    assert m.solve().reaction(a, component) == r.reaction(1, component)
    # Components written, none of them vertical: no default is added.
    r = vx.solve_yaml(write(tmp_path, WEIGHED.format(option=option, fixed=fixed, load="{type: self_weight, gx: 0}")))
    assert r.reaction(1, component) == 0.0


@pytest.mark.parametrize("load, message", [
    ("{type: self_weight}",
     "load failed: model error: self_weight without `gx`, `gy` or `gz` in a plane deck: its default gravity "
     "(gz = -9.81) lies out of the x-y plane and would weigh nothing; give the gravity vector (e.g. `gy: -9.81`)"),
    ("{type: Wind, bar: 1}",
     "load failed: model error: unsupported load type 'wind' (known types: nodal_force, bar_uniform, bar_linear, "
     "bar_parabolic, imposed_strain, defor, defor_uni, imposed_strain_linear, defor_lin, dislocation, defor_con, "
     "shear_dislocation, defor_dy_dz, support_disp, thermal, thermal_uniform, thermal_gradient, self_weight, "
     "bar_concentrated)"),
])
def test_a_load_the_loader_cannot_weigh_or_name_is_refused(tmp_path, load, message):
    path = write(tmp_path, WEIGHED.format(option="plane", fixed="dx, dy, rz", load=load))
    for entry in (vx.solve_yaml, vx.solve_yaml_study, vx.load_yaml):
        with pytest.raises(ValueError) as e:
            entry(path)
        assert str(e.value) == message
    plane = vx.solve_yaml(write(tmp_path, WEIGHED.format(option="plane", fixed="dx, dy, rz",
                                                         load="{type: self_weight, gy: -9.81}")))
    assert plane.reaction(1, "dy") == pytest.approx(7850.0 * 0.01 * 6.0 * 9.81, rel=1e-12)
