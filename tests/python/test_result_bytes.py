"""Every value a script can read from static results, hashed byte for byte on
seeded random frames and compared with the digests recorded in
result_hashes.json: node displacements and reactions, forces, displacements
and generalized stresses along every bar, every table rendering, a
combination, an envelope and typed envelopes.  A change to how results are
stored or read must leave every digest as it is; the failure names the frame
and the reader family that moved and shows the first values that moved, from
the rounded text of every value stored beside the digests
(result_values.txt: 12 significant digits, a table's text line by line).

The frames use only loads whose values along a bar are described by the span
polynomial (nodal, uniform, full-span linear, parabolic, self weight),
settlements, releases, skew and elastic supports, roll angles, vertical bars
both ways and equal rigid offsets at both ends: point or partial loads,
imposed strains, dislocations, beds and one-sided offsets are read along the
bar by other rules and stay out, and an envelope's cases are read at the bar
ends only.  A reader that refuses is recorded by the text of its refusal.  The frames are built here, not by the oracle tests, so that
extending those tests does not move these digests.

The digests are those of OpenBLAS's Haswell kernels, which the suite pins
(conftest.py; other kernels move the last digits of some 1 in 10 values).
After a deliberate change of values, record the digests and the text again
with VLX_RECORD_RESULT_HASHES=1 and say why in the commit."""
import difflib
import hashlib
import json
import os

import numpy as np
import pytest

import vantelorix as vx

HERE = os.path.dirname(os.path.abspath(__file__))
DIGESTS = os.path.join(HERE, "result_hashes.json")
VALUES = os.path.join(HERE, "result_values.txt")
DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
COMPS = ("N", "Ty", "Tz", "Mx", "My", "Mz")
XIS = (0.0, 0.2, 0.5, 0.77, 1.0)
ENDS = (0.0, 1.0)
FIBRES = [("top", 0.0, 0.4), ("bot", 0.1, -0.35)]


def build(seed, nx, ny, nz):
    """A space frame of nx x ny bays and nz storeys with its load cases; returns
    the model and the ids of its nodes and bars."""
    rng = np.random.default_rng(seed)
    m = vx.Model("spatiale")
    m.add_material(E=2.1e11, nu=0.3, rho=7850.0)
    m.add_material(E=3.3e10, nu=0.2, rho=2500.0)
    m.add_material(E=2.0e11, nu=0.25)
    m.add_section(sx=0.012, ix=3.0e-5, iy=8.0e-5, iz=1.5e-4)
    m.add_section(sx=0.25, ix=4.0e-3, iy=5.2e-3, iz=3.1e-3, sy=0.21, sz=0.2)
    m.add_section(sx=0.008, ix=1.1e-5, iy=4.0e-5, iz=6.0e-5, sy=0.004)
    grid = {}
    for i in range(nx + 1):
        for j in range(ny + 1):
            base = (4.0 * i + rng.uniform(-0.3, 0.3), 3.5 * j + rng.uniform(-0.3, 0.3))
            leaning = rng.random() < 0.4
            for k in range(nz + 1):
                dx, dy = rng.uniform(-0.2, 0.2, 2) if leaning and k > 0 else (0.0, 0.0)
                z = 3.2 * k + (rng.uniform(-0.1, 0.1) if k else 0.0)
                grid[i, j, k] = m.add_node(float(base[0] + dx), float(base[1] + dy), float(z))
    bars = []

    def bar(n1, n2, **kw):
        beta = float(rng.uniform(-1.5, 1.5)) if rng.random() < 0.5 else 0.0
        bars.append(m.add_bar(n1, n2, int(rng.integers(1, 4)), int(rng.integers(1, 4)), beta=beta, **kw))

    releases = ("ry_or", "rz_or", "ry_ex", "rz_ex")
    for (i, j, k), n1 in grid.items():
        if k < nz:
            a, b = n1, grid[i, j, k + 1]
            bar(*((b, a) if rng.random() < 0.3 else (a, b)))
        if k == 0:
            continue
        for di, dj in ((1, 0), (0, 1)):
            if (i + di, j + dj, k) in grid:
                kw = {r: True for r in releases if rng.random() < 0.3}
                if rng.random() < 0.35:
                    e = [float(v) for v in rng.uniform(-0.3, 0.3, 3)]
                    kw.update(ecc_or=e, ecc_ex=e)
                bar(n1, grid[i + di, j + dj, k], **kw)
        if (i + 1, j, k - 1) in grid and rng.random() < 0.5:
            bar(grid[i + 1, j, k - 1], n1, **{r: True for r in releases[: int(rng.integers(0, 5))]})

    bases = [grid[i, j, 0] for i in range(nx + 1) for j in range(ny + 1)]
    settle = []
    for idx, node in enumerate(bases):
        kind = idx % 4
        if kind == 0:
            m.support(node, "dx dy dz rx ry rz")
            settle.append((node, {"dz": -0.004 * (1 + idx), "ry": 5e-4}))
        elif kind == 1:
            a = float(rng.uniform(-2.0, 2.0))
            m.support(node, "dx dz rx ry", rot_alpha=a)
            m.elastic_support(node, ky=4.0e7, krz=2.5e7, rot_alpha=a)
            settle.append((node, {"dx": 0.003, "rx": -2e-4}))
        elif kind == 2:
            b = rng.uniform(-1.0, 1.0, (6, 6))
            k6 = (b @ b.T + 6 * np.eye(6)) * 1.0e7
            m.elastic_full_support(node, [float(k6[r, c]) for c in range(6) for r in range(c, 6)])
            m.support(node, "dz")
            settle.append((node, {"dz": -0.006}))
        else:
            m.support(node, "dx dy dz")
            m.elastic_support(node, krx=3.0e7, kry=5.0e7, krz=8.0e6)
    top = grid[nx, ny, nz]
    m.support(top, "dy", rot_alpha=float(rng.uniform(0.2, 1.2)))
    m.elastic_support(grid[0, ny, nz], kx=2.0e6)
    settle.append((top, {"dy": 0.002}))

    nodes = list(grid.values())
    free = [n for n in nodes if n not in bases and n != top]
    picks = lambda ids, k: [int(v) for v in rng.choice(ids, size=min(k, len(ids)), replace=False)]
    w = lambda scale: [float(v) for v in rng.uniform(-scale, scale, 3)]

    def nodal(lc):
        for n in picks(free, 4):
            lc.nodal_force(n, *[float(v) for v in rng.uniform(-1, 1, 6) * [5e4, 5e4, 8e4, 2e4, 2e4, 2e4]])

    def spans(lc):
        for b in picks(bars, 6):
            how = int(rng.integers(0, 3))
            lc.bar_uniform(b, *w(2e4), local=how == 1, projected=how == 2)
        for b in picks(bars, 3):
            lc.bar_linear(b, *w(1.5e4), *w(1.5e4), local=bool(rng.random() < 0.5))
        for b in picks(bars, 3):
            lc.bar_parabolic(b, *w(1e4), *w(1e4), *w(1e4), local=bool(rng.random() < 0.5))

    def settlements(lc):
        for node, comps in settle:
            lc.support_disp(node, **comps)

    nodal(m.load_case())
    spans(m.load_case())
    m.load_case().self_weight(0.0, 0.0, -9.81)
    settlements(m.load_case())
    lc = m.load_case()
    nodal(lc)
    spans(lc)
    lc.self_weight(1.3, -0.6, -9.81)
    settlements(lc)
    return m, sorted(nodes), bars


def read(fn, *args):
    """The value, or the text of the refusal: a reader that refuses must go on
    refusing with the same words."""
    try:
        return fn(*args)
    except ValueError as e:
        return ("refused", str(e))


def node_values(r, nodes, case):
    return [r.node_disp(n, d, case) for n in nodes for d in DOFS] + [r.reaction(n, d, case) for n in nodes for d in DOFS]


def bar_values(r, bars, case, xis):
    vals = []
    for b in bars:
        for xi in xis:
            vals += [read(r.bar_force_at, b, c, xi, case) for c in COMPS]
            vals += [read(r.bar_disp_at, b, d, xi, case) for d in DOFS]
            vals.append(read(r.generalized_stress_at, b, [0.3, -1.1, 0.7, 2.0, -0.4, 1.3], 5.0, xi, case))
    return vals


def table_texts(r, nodes, bars, case):
    props = {b: (0.1 + 0.01 * (b % 5), 2e-3, 3e-3 + 1e-4 * (b % 3)) for b in bars}
    makers = [lambda: r.table("depla", case), lambda: r.table("press", case), lambda: r.table("contr", case),
              lambda: r.table("contr", case, "extremity"), lambda: r.table("depla", case, nodes=nodes[::3]),
              lambda: r.table("press", case, nodes=nodes[1::2]),
              lambda: r.table("contr", case, "extremity", bars=bars[::2]),
              lambda: r.contrg_table(FIBRES, props, case, "origin"),
              lambda: r.contrg_table(FIBRES, props, case, "extremity")]
    out = []
    for make in makers:
        t = read(make)
        out.append(t if isinstance(t, tuple) else (t.keyword(), t.columns(), t.rows(), t.render()))
    return out


def readings(m, nodes, bars):
    """Reader family -> every value it gives on the frame, as one list."""
    r = m.solve()
    n_cases = 5
    out = {}
    for c in range(n_cases):
        out[f"case {c} nodes"] = node_values(r, nodes, c)
        out[f"case {c} bars"] = bar_values(r, bars, c, XIS)
        out[f"case {c} tables"] = table_texts(r, nodes, bars, c)
    comb = r.combine([(0, 1.35), (1, 1.5), (2, -0.7), (4, 0.25)])
    out["combination nodes"] = node_values(comb, nodes, 0)
    out["combination bars"] = bar_values(comb, bars, 0, XIS)
    out["combination tables"] = table_texts(comb, nodes, bars, 0)
    env = r.envelope([[(0, 1.0)], [(1, 1.35), (2, 1.0)], [(3, -1.0)], [(4, 0.8), (0, -0.5)]])
    for c in range(2):
        out[f"envelope {c} nodes"] = node_values(env, nodes, c)
        out[f"envelope {c} bar ends"] = bar_values(env, bars, c, ENDS)
        out[f"envelope {c} tables"] = table_texts(env, nodes, bars, c)
    for kind, priv in (("env", "depla:dz"), ("comb", "depla:rx"), ("env", "reaction:dz"), ("comb", "reaction:ry")):
        terms = [("case", 1, 1.0, 1.35), ("case", 2, 0.0, 1.5), ("case", 3, 1.0, 1.0), ("case", 5, -0.5, 0.8)]
        ne = r.eval_node_envelope(vx.Envelope(7, kind, terms, priv))
        out[f"typed {kind} {priv}"] = [ne.node_ids()] + [ne.at(n) for n in ne.node_ids()]
    for kind, comp in (("env", "effort:N"), ("comb", "effort:My"), ("comb", "effort:Mz")):
        terms = [("case", 1, 1.0, 1.35), ("case", 2, 0.0, 1.5), ("case", 4, 1.0, 1.0), ("case", 5, -0.5, 0.8)]
        ee = r.eval_effort_envelope(vx.Envelope(8, kind, terms, comp))
        out[f"typed {kind} {comp}"] = [ee.bar_ids()] + [ee.at(b) for b in ee.bar_ids()]
    return out


def digest(values):
    return hashlib.sha256(repr(values).encode()).hexdigest()


def labeller(family, nodes, bars):
    """Names the top-level positions of a family's list: node and DOF for the
    node readers, bar, abscissa and quantity for the readers along bars."""
    if family.endswith("nodes"):
        half = 6 * len(nodes)
        return lambda i: f"{'u' if i < half else 'R'} node {nodes[i % half // 6]} {DOFS[i % 6]}"
    if family.endswith(("bars", "bar ends")):
        xis = ENDS if family.endswith("ends") else XIS
        per_bar = 13 * len(xis)

        def name(i):
            q = i % 13
            what = COMPS[q] if q < 6 else (DOFS[q - 6] if q < 12 else "stress")
            return f"bar {bars[i // per_bar]} xi {xis[i % per_bar // 13]} {what}"

        return name
    return lambda i: f"[{i}]"


def rounded(values, name):
    """One line per value, "label = text": floats to 12 significant digits,
    texts line by line, everything else by repr."""
    lines = []

    def walk(v, label):
        if isinstance(v, (list, tuple)):
            for i, x in enumerate(v):
                walk(x, f"{label}[{i}]")
        elif isinstance(v, float):
            lines.append(f"{label} = {v:.12g}")
        elif isinstance(v, str) and "\n" in v:
            for k, line in enumerate(v.split("\n")):
                lines.append(f"{label} line {k} = {line!r}")
        else:
            lines.append(f"{label} = {v!r}")

    for i, v in enumerate(values):
        walk(v, name(i))
    return lines


def section(key, family):
    return f"## {key} | {family}"


def stored_sections():
    """Section heading -> its lines, from the stored text."""
    out, current = {}, None
    with open(VALUES) as fh:
        for line in fh.read().splitlines():
            if line.startswith("## "):
                current = out.setdefault(line, [])
            elif current is not None:
                current.append(line)
    return out


def first_moves(want, got, limit=12):
    """The first differing lines of two renderings of one family."""
    diff = [d for d in difflib.unified_diff(want, got, "recorded", "now", n=0, lineterm="")
            if d[:1] in "+-" and not d.startswith(("---", "+++"))]
    if not diff:
        return ["    (no value differs at 12 significant digits: the change is in the last bits)"]
    more = [f"    ... and {len(diff) - limit} more differing lines"] if len(diff) > limit else []
    return ["    " + d for d in diff[:limit]] + more


FRAMES = {"2x1x2 seed 41": (41, 2, 1, 2), "2x2x2 seed 42": (42, 2, 2, 2), "3x2x1 seed 43": (43, 3, 2, 1)}


def test_every_reader_gives_the_recorded_bytes():
    got, text = {}, {}
    for key, args in FRAMES.items():
        m, nodes, bars = build(*args)
        got[key] = {}
        for fam, v in readings(m, nodes, bars).items():
            got[key][fam] = digest(v)
            text[section(key, fam)] = rounded(v, labeller(fam, nodes, bars))
    if os.environ.get("VLX_RECORD_RESULT_HASHES") == "1":
        with open(DIGESTS, "w") as fh:
            json.dump(got, fh, indent=1, sort_keys=True)
            fh.write("\n")
        with open(VALUES, "w") as fh:
            for head in sorted(text):
                fh.write("\n".join([head, *text[head]]) + "\n")
        pytest.skip("digests and values recorded")
    with open(DIGESTS) as fh:
        want = json.load(fh)
    moved = [(key, fam) for key in want for fam in want[key] if got.get(key, {}).get(fam) != want[key][fam]]
    if moved:
        stored = stored_sections()
        report = []
        for key, fam in moved:
            report.append(f"  {key}: {fam}")
            head = section(key, fam)
            if head not in stored:
                report.append("    (no recorded text for this family)")
            elif head in text:
                report += first_moves(stored[head], text[head])
        pytest.fail("values changed:\n" + "\n".join(report), pytrace=False)
    assert got.keys() == want.keys() and all(got[k].keys() == want[k].keys() for k in want)
