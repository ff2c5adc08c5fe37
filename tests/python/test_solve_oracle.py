"""Model.solve against the independent numpy frame solver of oracle_frame.py on
seeded random 3-D frames (skew and elastic supports, coupled springs, moment
releases, rigid offsets at one end or unequal at both, roll angles, vertical
bars both ways, settlements; point and partial trapezoidal bar loads):
displacements, reactions and bar forces at the ends and between them;
equilibrium of the reactions with the applied loads in force and moment; the
self weight's total; and bit-identical results whatever the worker count."""
import textwrap

import numpy as np
import pytest

import oracle_frame as of
import vantelorix as vx
from worker_runs import stdout_by_worker_count

DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
COMPS = ("N", "Ty", "Tz", "Mx", "My", "Mz")
XIS = (0.0, 0.3, 0.5, 1.0)


def pack_lower(k6):
    """Column-packed lower triangle of a symmetric 6x6 matrix."""
    return [float(k6[i, j]) for j in range(6) for i in range(j, 6)]


def random_frame(seed, nx, ny, nz):
    """A space frame of nx x ny bays and nz storeys with perturbed geometry, and its load cases."""
    rng = np.random.default_rng(seed)
    f = of.Frame()
    f.materials = {1: (2.1e11, 0.3, 7850.0), 2: (3.3e10, 0.2, 2500.0), 3: (2.0e11, 0.25, None)}
    f.sections = {
        1: dict(A=0.012, J=3.0e-5, Iy=8.0e-5, Iz=1.5e-4, Asy=None, Asz=None),
        2: dict(A=0.25, J=4.0e-3, Iy=5.2e-3, Iz=3.1e-3, Asy=0.21, Asz=0.2),
        3: dict(A=0.008, J=1.1e-5, Iy=4.0e-5, Iz=6.0e-5, Asy=0.004, Asz=None),
    }
    grid = {}
    nid = 0
    for i in range(nx + 1):
        for j in range(ny + 1):
            base = np.array([4.0 * i + rng.uniform(-0.3, 0.3), 3.5 * j + rng.uniform(-0.3, 0.3)])
            leaning = rng.random() < 0.4  # otherwise the column stays exactly vertical
            for k in range(nz + 1):
                xy = base + (rng.uniform(-0.2, 0.2, 2) if leaning and k > 0 else 0.0)
                nid += 1
                f.nodes[nid] = (float(xy[0]), float(xy[1]), 3.2 * k + (rng.uniform(-0.1, 0.1) if k else 0.0))
                grid[i, j, k] = nid

    def add_bar(n1, n2, **kw):
        bid = len(f.bars) + 1
        f.bars.append(dict(id=bid, n1=n1, n2=n2, section=int(rng.integers(1, 4)), material=int(rng.integers(1, 4)),
                           beta=float(rng.uniform(-1.5, 1.5)) if rng.random() < 0.5 else 0.0, **kw))

    releases = ("ry_or", "rz_or", "ry_ex", "rz_ex")
    for (i, j, k), n1 in grid.items():
        if k < nz:  # columns: continuous, some drawn downward
            a, b = n1, grid[i, j, k + 1]
            add_bar(*((b, a) if rng.random() < 0.3 else (a, b)))
        if k == 0:
            continue
        for di, dj in ((1, 0), (0, 1)):
            if (i + di, j + dj, k) in grid:
                rel = tuple(r for r in releases if rng.random() < 0.3)
                ecc = {}
                if rng.random() < 0.35:
                    ecc["ecc_or"] = tuple(float(v) for v in rng.uniform(-0.3, 0.3, 3))
                if rng.random() < 0.35:
                    ecc["ecc_ex"] = tuple(float(v) for v in rng.uniform(-0.3, 0.3, 3))
                add_bar(n1, grid[i + di, j + dj, k], releases=rel, **ecc)
        if (i + 1, j, k - 1) in grid and rng.random() < 0.5:  # a brace
            add_bar(grid[i + 1, j, k - 1], n1, releases=("ry_or", "rz_or", "ry_ex", "rz_ex")[: int(rng.integers(0, 5))])

    bases = [grid[i, j, 0] for i in range(nx + 1) for j in range(ny + 1)]
    settle_case = []
    for idx, node in enumerate(bases):
        kind = idx % 4
        if kind == 0:  # clamped
            f.blocked[node] = {0, 1, 2, 3, 4, 5}
            settle_case.append(("settle", node, {2: -0.004 * (1 + idx), 4: 5e-4}))
        elif kind == 1:  # skew: blocked in turned axes, springs in the same axes
            a = float(rng.uniform(-2.0, 2.0))
            f.alpha[node] = a
            f.blocked[node] = {0, 2, 3, 4}
            f.add_spring(node, np.diag([0.0, 4.0e7, 0.0, 0.0, 0.0, 2.5e7]))
            settle_case.append(("settle", node, {0: 0.003, 3: -2e-4}))
        elif kind == 2:  # coupled elastic base with only dz blocked, settled through the coupling
            b = rng.uniform(-1.0, 1.0, (6, 6))
            f.add_spring(node, (b @ b.T + 6 * np.eye(6)) * 1.0e7)
            f.blocked[node] = {2}
            settle_case.append(("settle", node, {2: -0.006}))
        else:  # pinned with rotational springs
            f.blocked[node] = {0, 1, 2}
            f.add_spring(node, np.diag([0.0, 0.0, 0.0, 3.0e7, 5.0e7, 8.0e6]))
    top = grid[nx, ny, nz]
    f.alpha[top] = float(rng.uniform(0.2, 1.2))  # a skew roller at the top: free DOFs in turned axes
    f.blocked[top] = {1}
    f.add_spring(grid[0, ny, nz], np.diag([2.0e6, 0.0, 0.0, 0.0, 0.0, 0.0]))
    settle_case.append(("settle", top, {1: 0.002}))

    free_nodes = [n for n in f.nodes if n not in f.blocked]
    nodal = [("nodal", int(n), [float(v) for v in rng.uniform(-1, 1, 6) * [5e4, 5e4, 8e4, 2e4, 2e4, 2e4]])
             for n in rng.choice(free_nodes, size=min(4, len(free_nodes)), replace=False)]
    frames = ("global", "local", "projected")
    uniform = [("uniform", int(b), [float(v) for v in rng.uniform(-2e4, 2e4, 3)], frames[int(rng.integers(0, 3))])
               for b in rng.choice([b["id"] for b in f.bars], size=min(6, len(f.bars)), replace=False)]
    weight = [("self_weight", [0.0, 0.0, -9.81])]
    leaning_weight = [("self_weight", [1.3, -0.6, -9.81])]
    bar_ids = [b["id"] for b in f.bars]
    point = [("point", int(b), float(rng.uniform(0.05, 0.95)), [float(v) for v in rng.uniform(-4e4, 4e4, 3)],
              frames[int(rng.integers(0, 3))]) for b in rng.choice(bar_ids, size=min(5, len(bar_ids)), replace=False)]
    partial = []
    for b in rng.choice(bar_ids, size=min(5, len(bar_ids)), replace=False):
        x1, x2 = sorted(float(v) for v in rng.uniform(0.0, 1.0, 2))
        partial.append(("partial", int(b), x1, x2, [float(v) for v in rng.uniform(-2e4, 2e4, 3)],
                        [float(v) for v in rng.uniform(-2e4, 2e4, 3)], frames[int(rng.integers(0, 3))]))
    cases = [nodal, uniform, weight, settle_case, nodal + uniform + leaning_weight + settle_case,
             point + partial + uniform + nodal]
    return f, cases


def to_model(f, cases):
    m = vx.Model(f.option)
    for mid, (E, nu, rho) in f.materials.items():
        assert m.add_material(E=E, nu=nu, rho=rho) == mid
    for sid, s in f.sections.items():
        assert m.add_section(sx=s["A"], ix=s["J"], iy=s["Iy"], iz=s["Iz"], sy=s["Asy"], sz=s["Asz"]) == sid
    for nid, p in f.nodes.items():
        assert m.add_node(*p) == nid
    for b in f.bars:
        flags = {r: True for r in b.get("releases", ())}
        assert m.add_bar(b["n1"], b["n2"], b["section"], b["material"], beta=b["beta"], ecc_or=b.get("ecc_or"),
                         ecc_ex=b.get("ecc_ex"), **flags) == b["id"]
    for node, comps in f.blocked.items():
        m.support(node, " ".join(DOFS[c] for c in sorted(comps)), rot_alpha=f.alpha.get(node))
    for node, k6 in f.springs.items():
        if np.count_nonzero(k6 - np.diag(np.diag(k6))) == 0:  # a diagonal spring takes the per-DOF form
            diag = {k: float(v) for k, v in zip(("kx", "ky", "kz", "krx", "kry", "krz"), np.diag(k6)) if v != 0.0}
            m.elastic_support(node, rot_alpha=f.alpha.get(node), **diag)
        else:
            m.elastic_full_support(node, pack_lower(k6), rot_alpha=f.alpha.get(node))
    for loads in cases:
        lc = m.load_case()
        for load in loads:
            if load[0] == "nodal":
                lc.nodal_force(load[1], *load[2])
            elif load[0] == "uniform":
                lc.bar_uniform(load[1], *load[2], local=load[3] == "local", projected=load[3] == "projected")
            elif load[0] == "self_weight":
                lc.self_weight(*load[1])
            elif load[0] == "point":
                _, bar, at, p, kind = load
                lc.bar_concentrated(bar, at, *p, local=kind == "local", projected=kind == "projected")
            elif load[0] == "partial":
                _, bar, x1, x2, w1, w2, kind = load
                lc.bar_linear(bar, *w1, *w2, local=kind == "local", projected=kind == "projected", x1=x1, x2=x2)
            else:
                lc.support_disp(load[1], **{DOFS[c]: v for c, v in load[2].items()})
    return m


def close(actual, expected, scale, what):
    err = np.max(np.abs(np.asarray(actual) - np.asarray(expected)))
    assert err <= 1e-9 * scale, f"{what}: max error {err:.3e} against scale {scale:.3e}"


SIZES = [(1, 1, 1, 11), (2, 1, 2, 12), (1, 2, 3, 13), (2, 2, 2, 14), (3, 2, 2, 15)]


@pytest.mark.parametrize("nx, ny, nz, seed", SIZES)
def test_random_frames_agree_with_the_oracle(nx, ny, nz, seed):
    f, cases = random_frame(seed, nx, ny, nz)
    r = to_model(f, cases).solve()
    lengths = {b["id"]: of.Bar(f, b).length for b in f.bars}
    for c, loads in enumerate(cases):
        ref = of.solve(f, loads)
        nodes = list(f.nodes)
        u = np.array([[r.node_disp(n, d, c) for d in DOFS] for n in nodes])
        u_ref = np.array([ref.u[n] for n in nodes])
        rr = np.array([[r.reaction(n, d, c) for d in DOFS] for n in nodes])
        rr_ref = np.array([ref.reactions[n] for n in nodes])
        for part, cols in (("translations", slice(0, 3)), ("rotations", slice(3, 6))):
            close(u[:, cols], u_ref[:, cols], np.max(np.abs(u_ref[:, cols])), f"case {c} {part}")
        for part, cols in (("reaction forces", slice(0, 3)), ("reaction moments", slice(3, 6))):
            close(rr[:, cols], rr_ref[:, cols], np.max(np.abs(rr_ref[:, cols])), f"case {c} {part}")
        forces = np.array([[[r.bar_force_at(b["id"], comp, xi, c) for comp in COMPS] for xi in XIS] for b in f.bars])
        forces_ref = np.array([[ref.internal_forces(b["id"], lengths[b["id"]], xi) for xi in XIS] for b in f.bars])
        for part, cols in (("bar forces", slice(0, 3)), ("bar moments", slice(3, 6))):
            close(forces[:, :, cols], forces_ref[:, :, cols], np.max(np.abs(forces_ref[:, :, cols])),
                  f"case {c} {part}")
        # The displacements read at the bar ends, carried through the offsets into local axes: every
        # translation and the twist, and the slopes of ends that turn with their node (a released end
        # turns apart): the node rotation plus the shear strain of the end's shear force.
        for b in f.bars:
            E, nu, _ = f.materials[b["material"]]
            s = f.sections[b["section"]]
            ga = [E / (2 * (1 + nu)) * s[k] if s.get(k) else np.inf for k in ("Asy", "Asz")]
            for end, xi in ((0, 0.0), (1, 1.0)):
                want = np.array(ref.end_disps[b["id"]][6 * end:6 * end + 6])
                shear = ref.internal_forces(b["id"], lengths[b["id"]], xi)[1:3]
                want[4] -= shear[1] / ga[1]
                want[5] += shear[0] / ga[0]
                tag = "_or" if end == 0 else "_ex"
                read = [k for k, d in enumerate(DOFS) if d not in ("ry", "rz") or d + tag not in b.get("releases", ())]
                got = [r.bar_disp_at(b["id"], DOFS[k], xi, c) for k in read]
                close(got, want[read], np.max(np.abs(u_ref)), f"case {c} bar {b['id']} end {end} displacements")
        # Released ends carry no moment.
        for b, per_xi in zip(f.bars, forces):
            for rel in b.get("releases", ()):
                end = 0 if rel.endswith("_or") else -1
                comp = 4 if rel.startswith("ry") else 5
                assert abs(per_xi[end][comp]) <= 1e-9 * np.max(np.abs(forces_ref[:, :, 3:6]))
        # The reactions balance the applied loads in force and in moment,
        # whatever the supports are made of and wherever the offsets put the bars.
        applied, applied_moment = of.load_wrench(f, loads)
        total = rr[:, 0:3].sum(axis=0)
        scale = max(np.max(np.abs(rr[:, 0:3])), np.max(np.abs(applied)), 1.0)
        assert np.all(np.abs(total + applied) <= 1e-9 * scale), (c, total, applied)
        arms = np.cross(np.array([f.nodes[n] for n in nodes]), rr[:, 0:3])
        total_moment = (arms + rr[:, 3:6]).sum(axis=0)
        scale = max(np.max(np.abs(arms)), np.max(np.abs(rr[:, 3:6])), np.max(np.abs(applied_moment)), 1.0)
        assert np.all(np.abs(total_moment + applied_moment) <= 1e-9 * scale), (c, total_moment, applied_moment)


def test_self_weight_total_is_rho_a_l_g():
    f, _ = random_frame(21, 2, 1, 2)
    g = np.array([0.4, -0.2, -9.81])
    m = to_model(f, [[("self_weight", list(g))]])
    r = m.solve()
    expected = np.zeros(3)
    for b in f.bars:
        rho = f.materials[b["material"]][2]
        if rho:
            p1, p2 = of.bar_ends(f, b)  # the weight of the flexible part, between the offset ends
            expected += rho * f.sections[b["section"]]["A"] * np.linalg.norm(p2 - p1) * g
    total = np.array([sum(r.reaction(n, d) for n in f.nodes) for d in ("dx", "dy", "dz")])
    assert np.allclose(total, -expected, rtol=1e-10, atol=1e-9 * np.abs(expected).max())


def test_settlement_alone_leaves_the_reactions_self_balanced_and_matches_the_oracle_at_skew_nodes():
    f, cases = random_frame(31, 1, 1, 2)
    r = to_model(f, [cases[3]]).solve()
    ref = of.solve(f, cases[3])
    for node, alpha in f.alpha.items():
        q = of.node_rotation(alpha)
        u = np.array([r.node_disp(node, d) for d in DOFS])
        close(u, ref.u[node], np.max(np.abs(ref.u[node])), f"skew node {node}")
        # The imposed components read back exactly in the node's own axes.
        u_node = q.T @ u
        for load in cases[3]:
            if load[1] == node:
                for comp, value in load[2].items():
                    assert u_node[comp] == pytest.approx(value, rel=1e-12, abs=1e-15)
    total = np.array([sum(r.reaction(n, d) for n in f.nodes) for d in ("dx", "dy", "dz")])
    scale = max(abs(r.reaction(n, d)) for n in f.nodes for d in ("dx", "dy", "dz"))
    assert np.all(np.abs(total) <= 1e-9 * scale)


def test_many_cases_in_one_solve_agree_with_the_oracle_whatever_the_order_of_their_loads():
    """Seventy cases in one solve, more than the solve takes in one batch, on a frame with skew supports: an
    empty case, a settlement alone (at skew nodes among others), the self weight first, last, or after or
    before a settlement. Each case against its own oracle solution, whatever its place in the list."""
    f, cases = random_frame(41, 1, 1, 2)
    nodal, uniform, weight, settle = cases[:4]
    # Seven kinds in turn: a case read in another's place shows (the batches hold a power of two).
    kinds = [[], settle, weight + nodal + uniform, nodal + uniform + weight, settle + weight, weight + settle,
             uniform + settle + weight + nodal]
    many = [kinds[i % len(kinds)] for i in range(70)]
    r = to_model(f, many).solve()
    nodes = list(f.nodes)
    refs = [of.solve(f, loads) for loads in kinds]
    for c in range(len(many)):
        ref = refs[c % len(kinds)]
        u = np.array([[r.node_disp(n, d, c) for d in DOFS] for n in nodes])
        rr = np.array([[r.reaction(n, d, c) for d in DOFS] for n in nodes])
        if not many[c]:
            assert not u.any() and not rr.any(), f"case {c}: no load, yet it moves"
            continue
        u_ref = np.array([ref.u[n] for n in nodes])
        rr_ref = np.array([ref.reactions[n] for n in nodes])
        for part, cols in (("translations", slice(0, 3)), ("rotations", slice(3, 6))):
            close(u[:, cols], u_ref[:, cols], np.max(np.abs(u_ref[:, cols])), f"case {c} {part}")
        for part, cols in (("reaction forces", slice(0, 3)), ("reaction moments", slice(3, 6))):
            close(rr[:, cols], rr_ref[:, cols], np.max(np.abs(rr_ref[:, cols])), f"case {c} {part}")


DETERMINISM_SCRIPT = textwrap.dedent(
    """
    from test_solve_oracle import random_frame, to_model, DOFS, COMPS
    f, cases = random_frame(7, 4, 3, 3)
    cases = cases * 4
    r = to_model(f, cases).solve()
    vals = []
    for c in range(len(cases)):
        for n in f.nodes:
            vals += [r.node_disp(n, d, c) for d in DOFS] + [r.reaction(n, d, c) for d in DOFS]
        for b in f.bars:
            vals += [r.bar_force_at(b["id"], k, xi, c) for k in COMPS for xi in (0.0, 0.41, 1.0)]
            vals += [r.bar_disp_at(b["id"], d, 0.63, c) for d in DOFS]
    print(repr(vals))
    """
)


def test_oracle_frames_are_bit_identical_for_any_worker_count():
    outputs = stdout_by_worker_count(DETERMINISM_SCRIPT, (1, 8))
    assert len(outputs[0]) > 10000
    assert outputs[0] == outputs[1]
