"""Linear buckling of a 3-D frame in numpy, from textbook formulas, as an
independent reference: the free-DOF stiffness of oracle_frame and the
consistent geometric stiffness of each bar (bending in both planes, no axial
or torsional terms) for the mean of its end axial forces, solved with
scipy.linalg.eigh."""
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
        ends = sol.end_forces[b["id"]]
        axial = 0.5 * (ends[6] - ends[0])    # the mean of the bar's end values (tension positive)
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


def self_weight_column_drift(height, n, ei, q, top_force, top_load=0.0):
    """Top drift of a clamped vertical member in n equal bars under its own
    weight q (per length), a vertical top load `top_load` (downwards) and a
    horizontal top force, by the plane beam-column matrices with each bar's
    mean axial force (linear: the axial field of a vertical member does not
    depend on its sway)."""
    h = height / n
    size = 2 * (n + 1)
    k = np.zeros((size, size))
    for e in range(n):
        ke = ei / h ** 3 * np.array([[12, 6 * h, -12, 6 * h], [6 * h, 4 * h * h, -6 * h, 2 * h * h],
                                     [-12, -6 * h, 12, -6 * h], [6 * h, 2 * h * h, -6 * h, 4 * h * h]])
        n_mean = -q * (height - (e + 0.5) * h) - top_load  # tension positive
        kg = geometric_local(n_mean, h)[np.ix_([1, 5, 7, 11], [1, 5, 7, 11])]
        at = np.arange(2 * e, 2 * e + 4)
        k[np.ix_(at, at)] += ke + kg
    f = np.zeros(size)
    f[-2] = top_force
    return np.linalg.solve(k[2:, 2:], f[2:])[-2]


def lever_column_critical_load(n, ei, length, arm):
    """Critical load of a cantilever column of n equal bars whose load comes
    down through a rigid lever of length `arm` beyond its head (the load
    stays vertical): plane Hermite bending, the consistent geometric blocks of
    the compression P, and the drop P arm (1 - cos theta) ~ P arm theta^2 / 2
    of the load as the lever turns with the head."""
    h = length / n
    size = 2 * (n + 1)
    k = np.zeros((size, size))
    g = np.zeros((size, size))
    for e in range(n):
        at = np.arange(2 * e, 2 * e + 4)
        k[np.ix_(at, at)] += ei / h ** 3 * np.array([[12, 6 * h, -12, 6 * h], [6 * h, 4 * h * h, -6 * h, 2 * h * h],
                                                     [-12, -6 * h, 12, -6 * h], [6 * h, 2 * h * h, -6 * h, 4 * h * h]])
        g[np.ix_(at, at)] += geometric_local(1.0, h)[np.ix_([1, 5, 7, 11], [1, 5, 7, 11])]
    g[-1, -1] += arm
    mu = scipy.linalg.eigh(g[2:, 2:], k[2:, 2:], eigvals_only=True)
    return 1.0 / max(mu)
