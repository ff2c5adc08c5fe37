"""Consistent mass of a 3-D frame in numpy, from textbook formulas, as an
independent reference for modal analysis: the free-DOF stiffness and mass of
an oracle_frame.Frame in node axes (skew nodes turned), solved with
scipy.linalg.eigh.  Plain bars only: no releases or offsets (test_mass_releases
condenses this mass with a bar's releases itself)."""
import numpy as np
import scipy.linalg

import oracle_frame as of


def bar_mass_local(rho, a, iy, iz, ipol, L):
    """12x12 local consistent mass: linear axial and torsional shapes, cubic
    Hermite bending, linear rotary inertia of the bending rotations."""
    m = np.zeros((12, 12))
    lin = np.array([[2.0, 1.0], [1.0, 2.0]]) * L / 6.0
    mu = rho * a
    m[np.ix_([0, 6], [0, 6])] += mu * lin
    m[np.ix_([3, 9], [3, 9])] += rho * (ipol if ipol else iy + iz) * lin
    for dofs, s in (([1, 5, 7, 11], 1.0), ([2, 4, 8, 10], -1.0)):
        h = mu * L / 420.0 * np.array([
            [156, 22 * L * s, 54, -13 * L * s],
            [22 * L * s, 4 * L * L, 13 * L * s, -3 * L * L],
            [54, 13 * L * s, 156, -22 * L * s],
            [-13 * L * s, -3 * L * L, -22 * L * s, 4 * L * L]])
        m[np.ix_(dofs, dofs)] += h
    m[np.ix_([5, 11], [5, 11])] += rho * iz * lin
    m[np.ix_([4, 10], [4, 10])] += rho * iy * lin
    return m


def operators(frame, nodal_masses=()):
    """(K, M, free mask, Q) in node axes over the full DOFs; nodal masses are
    (node, [6 values]) in global axes."""
    ids = list(frame.nodes)
    pos = {n: i for i, n in enumerate(ids)}
    n = len(ids)
    k = np.zeros((6 * n, 6 * n))
    m = np.zeros((6 * n, 6 * n))
    for b in frame.bars:
        bk = of.Bar(frame, b)
        s = frame.sections[b["section"]]
        me = bar_mass_local(bk.rho, s["A"], s["Iy"], s["Iz"], s.get("Ipol"), bk.length)
        d = list(range(6 * pos[b["n1"]], 6 * pos[b["n1"]] + 6)) + list(range(6 * pos[b["n2"]], 6 * pos[b["n2"]] + 6))
        k[np.ix_(d, d)] += bk.k_global
        m[np.ix_(d, d)] += bk.T_R.T @ me @ bk.T_R
    for node, vals in nodal_masses:
        p = pos[node]
        m[6 * p:6 * p + 6, 6 * p:6 * p + 6] += np.diag(vals)
    q = np.eye(6 * n)
    for node, a in frame.alpha.items():
        p = pos[node]
        q[6 * p:6 * p + 6, 6 * p:6 * p + 6] = of.node_rotation(a)
    k = q.T @ k @ q
    m = q.T @ m @ q
    for node, k6 in frame.springs.items():
        p = pos[node]
        k[6 * p:6 * p + 6, 6 * p:6 * p + 6] += k6
    fixed = np.zeros(6 * n, bool)
    opt_fixed = {"plane": of.PLANE_FIXED, "grill": of.GRILL_FIXED}.get(frame.option, ())
    for p in range(n):
        for c in opt_fixed:
            fixed[6 * p + c] = True
    for node, comps in frame.blocked.items():
        for c in comps:
            fixed[6 * pos[node] + c] = True
    return k, m, ~fixed, q


def modes(frame, nodal_masses=()):
    """(omega^2 ascending, global full-DOF shapes as columns, full-DOF M in
    global axes) of the frame."""
    k, m, free, q = operators(frame, nodal_masses)
    lam, phi = scipy.linalg.eigh(k[np.ix_(free, free)], m[np.ix_(free, free)])
    full = np.zeros((len(free), len(lam)))
    full[free, :] = phi
    return lam, q @ full, q @ m @ q.T
