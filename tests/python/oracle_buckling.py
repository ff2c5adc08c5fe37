"""Linear buckling of a 3-D frame in numpy, from textbook formulas, as an
independent reference: the free-DOF stiffness of oracle_frame and the
consistent geometric stiffness of each bar (bending in both planes, no axial
or torsional terms), solved with scipy.linalg.eigh."""
import numpy as np
import scipy.linalg

import oracle_frame as of


def geometric_local(n, length):
    """12x12 local geometric stiffness for a tension-positive axial force n
    (tension stiffens)."""
    L = length
    g = np.zeros((12, 12))
    blk = n / L * np.array([[6 / 5, L / 10, -6 / 5, L / 10],
                            [L / 10, 2 * L * L / 15, -L / 10, -L * L / 30],
                            [-6 / 5, -L / 10, 6 / 5, -L / 10],
                            [L / 10, -L * L / 30, -L / 10, 2 * L * L / 15]])
    g[np.ix_([1, 5, 7, 11], [1, 5, 7, 11])] += blk
    sign = np.diag([1.0, -1.0, 1.0, -1.0])
    g[np.ix_([2, 4, 8, 10], [2, 4, 8, 10])] += sign @ blk @ sign
    return g


def buckling_multipliers(frame, loads):
    """Ascending critical multipliers of the load case: K x = lambda G x with
    G the geometric stiffness of the case's compression (its eigenvalues
    mu of G x = mu K x above 1e-9 give lambda = 1/mu).  Plain frames only: no
    releases, offsets, skew nodes or springs."""
    sol = of.solve(frame, loads)
    ids = list(frame.nodes)
    pos = {n: i for i, n in enumerate(ids)}
    n = len(ids)
    k = np.zeros((6 * n, 6 * n))
    g = np.zeros((6 * n, 6 * n))
    for b in frame.bars:
        bk = of.Bar(frame, b)
        d = list(range(6 * pos[b["n1"]], 6 * pos[b["n1"]] + 6)) + list(range(6 * pos[b["n2"]], 6 * pos[b["n2"]] + 6))
        k[np.ix_(d, d)] += bk.k_global
        axial = -sol.end_forces[b["id"]][0]
        g[np.ix_(d, d)] -= bk.T_R.T @ geometric_local(axial, bk.length) @ bk.T_R
    fixed = np.zeros(6 * n, bool)
    opt_fixed = {"plane": of.PLANE_FIXED, "grill": of.GRILL_FIXED}.get(frame.option, ())
    for p in range(n):
        for c in opt_fixed:
            fixed[6 * p + c] = True
    for node, comps in frame.blocked.items():
        for c in comps:
            fixed[6 * pos[node] + c] = True
    free = ~fixed
    mu = scipy.linalg.eigh(g[np.ix_(free, free)], k[np.ix_(free, free)], eigvals_only=True)
    return sorted(1.0 / m for m in mu if m > 1e-9)
