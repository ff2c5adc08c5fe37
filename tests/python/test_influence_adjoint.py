"""Model.influence_line (one solve per effect) against the unit-load sweep done
by hand: one load case per load node and load component through Model.solve,
each case read for the same effect.  Seeded random frames of every analysis
option, with moment releases, rigid offsets at either end, roll angles, skew
supports, springs and shear-deformable sections; every effect kind (reactions,
displacements, the six bar forces at the ends and between them).  Every
ordinate agrees within 1e-10 of its line's largest magnitude."""
import numpy as np
import pytest

import oracle_frame as of
import vantelorix as vx
from test_solve_oracle import DOFS, random_frame, to_model

COMPS = ("N", "Ty", "Tz", "Mx", "My", "Mz")
XIS = (0.0, 0.37, 1.0)
ACTIVE = {"plane": (0, 1, 5), "grill": (2, 3, 4), "spatiale": (0, 1, 2, 3, 4, 5)}
# The bar force components a plane or a grillage carries.
FORCES = {"plane": (0, 1, 5), "grill": (2, 3, 4), "spatiale": (0, 1, 2, 3, 4, 5)}


def flat_frame(option, seed, nx=3, ny=2):
    """A frame in the XY plane: a storeyed plane frame (Y up) or a grillage
    deck (loads along Z), with releases at one end of some bars along X (the
    bars along Y keep every node stable), offsets in the plane, a skew support
    and springs."""
    rng = np.random.default_rng(seed)
    f = of.Frame(option)
    f.materials = {1: (2.1e11, 0.3, 7850.0), 2: (3.3e10, 0.2, 2500.0)}
    f.sections = {
        1: dict(A=0.012, J=3.0e-5, Iy=8.0e-5, Iz=1.5e-4, Asy=None, Asz=None),
        2: dict(A=0.25, J=4.0e-3, Iy=5.2e-3, Iz=3.1e-3, Asy=0.21, Asz=0.2),
    }
    grid = {}
    for i in range(nx + 1):
        for j in range(ny + 1):
            grid[i, j] = len(f.nodes) + 1
            f.nodes[grid[i, j]] = (6.0 * i + rng.uniform(-0.4, 0.4), 4.0 * j + rng.uniform(-0.3, 0.3), 0.0)
    rel = ("rz_or", "rz_ex") if option == "plane" else ("ry_or", "ry_ex")
    for (i, j), n1 in grid.items():
        for di, dj in ((1, 0), (0, 1)):
            if (i + di, j + dj) not in grid or (option == "plane" and j == 0 and dj == 0):
                continue
            b = dict(id=len(f.bars) + 1, n1=n1, n2=grid[i + di, j + dj], section=int(rng.integers(1, 3)),
                     material=int(rng.integers(1, 3)), beta=0.0,
                     releases=(rel[int(rng.integers(0, 2))],) if dj == 0 and rng.random() < 0.4 else ())
            for end in ("ecc_or", "ecc_ex"):
                if rng.random() < 0.35:
                    b[end] = (float(rng.uniform(-0.3, 0.3)), float(rng.uniform(-0.3, 0.3)), 0.0)
            f.bars.append(b)
    if option == "plane":  # columns on the ground line j = 0
        bases = [grid[i, 0] for i in range(nx + 1)]
        holds = [{0, 1, 5}, {1}, {0, 1}, {0, 1}]  # the second, skew, a roller in turned axes
    else:  # the deck on its two edge girders
        bases = [grid[i, j] for i in (0, nx) for j in range(ny + 1)]
        holds = [{2, 3, 4}, {2}, {2, 3}, {2}]
    for k, node in enumerate(bases):
        f.blocked[node] = set(holds[k % len(holds)])
    f.alpha[bases[1]] = float(rng.uniform(0.3, 1.1))
    f.add_spring(bases[-1], np.diag([3.0e6, 3.0e6, 3.0e6, 2.0e6, 2.0e6, 2.0e6]))
    return f


def frames():
    out = [(opt, seed, flat_frame(opt, seed)) for opt in ("plane", "grill") for seed in (3, 4)]
    out += [("spatiale", seed, random_frame(seed, 1, 1, 2)[0]) for seed in (5, 6)]
    return out


def effects(option, f, rng):
    """Reactions in every active component at every support, displacements at
    three nodes, and bar forces at three abscissae of the bars with releases or
    offsets (and two more)."""
    act = ACTIVE[option]
    out = [("reaction", dict(node=n, comp=c)) for n in f.blocked for c in act]
    for n in rng.choice(list(f.nodes), size=3, replace=False):
        out += [("displacement", dict(node=int(n), comp=c)) for c in act]
    special = [b["id"] for b in f.bars if b.get("releases") or b.get("ecc_or") or b.get("ecc_ex")]
    plain = [b["id"] for b in f.bars if b["id"] not in special]
    for bar in special[:4] + [int(b) for b in rng.choice(plain, size=min(2, len(plain)), replace=False)]:
        out += [("bar_force", dict(bar=bar, xi=xi, force_comp=COMPS[c])) for xi in XIS for c in FORCES[option]]
    return out


def path_abscissae(f, nodes):
    p = np.array([f.nodes[n] for n in nodes], dtype=float)
    return p[0, 0] + np.concatenate(([0.0], np.cumsum(np.linalg.norm(np.diff(p, axis=0), axis=1))))


def swept(r, kind, kw, case):
    if kind == "reaction":
        return r.reaction(kw["node"], DOFS[kw["comp"]], case)
    if kind == "displacement":
        return r.node_disp(kw["node"], DOFS[kw["comp"]], case)
    return r.bar_force_at(kw["bar"], kw["force_comp"], kw["xi"], case)


@pytest.mark.parametrize("option, seed, f", frames(), ids=lambda v: str(v) if not isinstance(v, of.Frame) else "")
def test_one_solve_equals_the_unit_load_sweep(option, seed, f):
    m = to_model(f, [])
    nodes = list(f.nodes)
    cases = [(lc, n) for lc in ACTIVE[option] for n in nodes]
    for lc, n in cases:
        unit = [0.0] * 6
        unit[lc] = 1.0
        m.load_case().nodal_force(n, *unit)
    r = m.solve()
    rng = np.random.default_rng(seed)
    lines = []
    for kind, kw in effects(option, f, rng):
        for lc in ACTIVE[option]:
            line = m.influence_line(kind, nodes, load_comp=lc, **kw)
            # The section's own point of a force inside a bar is no load node of the sweep.
            at_nodes = np.delete(np.arange(len(line.x)), line.section_points)
            # The abscissa is the distance along the load nodes from the first node's X.
            assert np.asarray(line.x)[at_nodes] == pytest.approx(path_abscissae(f, nodes), rel=1e-14, abs=1e-12)
            first = cases.index((lc, nodes[0]))
            want = np.array([swept(r, kind, kw, first + k) for k in range(len(nodes))])
            lines.append((kind, kw, lc, np.asarray(line.values)[at_nodes], want))
    # A line that is rounding noise against its kind's largest ordinate (a
    # reaction in a direction its support leaves free, a force the frame
    # cannot carry) has no magnitude to compare against; it stays noise.
    family = {}
    for kind, kw, lc, got, want in lines:
        key = (kind, (kw.get("comp", 0) >= 3) if kind != "bar_force" else kw["force_comp"] in ("Mx", "My", "Mz"))
        family[key] = max(family.get(key, 0.0), np.max(np.abs(want)))
        kw["family"] = key
    checked = 0
    for kind, kw, lc, got, want in lines:
        scale, floor = np.max(np.abs(want)), 1e-8 * family[kw["family"]]
        if scale < floor:
            assert np.max(np.abs(got)) < floor, (kind, kw, lc)
            continue
        err = np.max(np.abs(got - want))
        assert err <= 1e-10 * scale, (kind, kw, lc, err, scale)
        checked += 1
    assert checked > 50


def test_repeated_and_no_load_nodes_and_a_load_on_the_reaction_itself():
    f = flat_frame("plane", 7)
    m = to_model(f, [])
    clamp = next(n for n, c in f.blocked.items() if c == {0, 1, 5})
    free = next(n for n in f.nodes if n not in f.blocked)
    line = m.influence_line("reaction", [free, clamp, free], load_comp=1, node=clamp, comp=1)
    assert line.values[0] == line.values[2]
    assert line.x == pytest.approx(path_abscissae(f, [free, clamp, free]), rel=1e-15)
    assert line.values[1] == -1.0  # a load carried straight into the support
    empty = m.influence_line("displacement", [], node=free, comp=1)
    assert (empty.x, empty.values) == ([], [])
    # The flexibility coefficient of a node on itself is positive.
    assert m.influence_line("displacement", [free], load_comp=1, node=free, comp=1).values[0] > 0.0


def test_an_abscissa_no_ordinate_exists_for_is_refused_by_name_not_as_a_singular_solve():
    f = flat_frame("plane", 8)
    m = to_model(f, [])
    with pytest.raises(ValueError) as e:
        m.influence_line("bar_force", list(f.nodes), load_comp=1, bar=1, xi=float("nan"), force_comp="mz")
    assert str(e.value) == "influence_line(bar_force) xi=NaN must be a relative abscissa in [0, 1]"
