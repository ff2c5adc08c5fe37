"""Second-order (P-Delta) response of a plane frame in numpy, as an
independent reference for solve_second_order: Euler-Bernoulli bars with the
consistent geometric stiffness of each bar's mean axial force, uniform bar
loads in global components, and a fixed-point iteration on the axial forces
(read from each bar's elastic end forces less its equivalent loads)."""
import numpy as np


def _frame_axes(p1, p2):
    d = np.subtract(p2, p1)
    length = float(np.hypot(*d))
    c, s = d / length
    r = np.array([[c, s, 0.0], [-s, c, 0.0], [0.0, 0.0, 1.0]])
    return length, np.kron(np.eye(2), r)


def _k_local(e, a, i, L):
    k = np.zeros((6, 6))
    k[np.ix_([0, 3], [0, 3])] = e * a / L * np.array([[1, -1], [-1, 1]])
    k[np.ix_([1, 2, 4, 5], [1, 2, 4, 5])] = e * i / L ** 3 * np.array(
        [[12, 6 * L, -12, 6 * L], [6 * L, 4 * L * L, -6 * L, 2 * L * L],
         [-12, -6 * L, 12, -6 * L], [6 * L, 2 * L * L, -6 * L, 4 * L * L]])
    return k


def _g_local(n, L):
    g = np.zeros((6, 6))
    g[np.ix_([1, 2, 4, 5], [1, 2, 4, 5])] = n / L * np.array(
        [[6 / 5, L / 10, -6 / 5, L / 10], [L / 10, 2 * L * L / 15, -L / 10, -L * L / 30],
         [-6 / 5, -L / 10, 6 / 5, -L / 10], [L / 10, -L * L / 30, -L / 10, 2 * L * L / 15]])
    return g


def second_order(points, bars, fixed, nodal, iterations=200):
    """points: [(x, y)]; bars: [(i, j, E, A, I, (wx, wy))] with a uniform
    load in global components; fixed: set of dof indices (3 per node: u, v,
    rz); nodal: {dof: force}.  Returns the displacement vector."""
    size = 3 * len(points)
    geo = []
    for i, j, e, a, inertia, w in bars:
        L, t = _frame_axes(points[i], points[j])
        p = t[:2, :2] @ np.asarray(w, float)
        q = np.array([p[0] * L / 2, p[1] * L / 2, p[1] * L * L / 12, p[0] * L / 2, p[1] * L / 2, -p[1] * L * L / 12])
        geo.append(([3 * i, 3 * i + 1, 3 * i + 2, 3 * j, 3 * j + 1, 3 * j + 2], L, t, _k_local(e, a, inertia, L), q))
    f = np.zeros(size)
    for d, L, t, k, q in geo:
        f[d] += t.T @ q
    for d, v in nodal.items():
        f[d] += v
    free = [d for d in range(size) if d not in fixed]
    axial = np.zeros(len(geo))
    u = np.zeros(size)
    for _ in range(iterations):
        kt = np.zeros((size, size))
        for (d, L, t, k, q), n in zip(geo, axial):
            kt[np.ix_(d, d)] += t.T @ (k + _g_local(n, L)) @ t
        new = np.zeros(size)
        new[free] = np.linalg.solve(kt[np.ix_(free, free)], f[free])
        axial = np.array([0.5 * (fe[3] - fe[0]) for fe in
                          (k @ (t @ new[d]) - q for d, L, t, k, q in geo)])
        done = np.max(np.abs(new - u)) <= 1e-14 * np.max(np.abs(new))
        u = new
        if done:
            break
    return u
