"""A plane Euler-Bernoulli frame in numpy for influence lines, written apart
from the engine: a unit upward force at relative abscissa t of a bar acts
through its clamped-bar end forces, the section is a node of its own, and a
released bar end has a rotation of its own.  solve() gives the displacements,
the internal forces (N, Ty, Mz) at the section read from the part beyond it
(the load standing on the section counts in the origin part), and the
reactions K u - F."""
import numpy as np


class Frame:
    def __init__(self, nodes, bars, supports, E, A, I):
        self.nodes = np.asarray(nodes, float)   # (n, 2)
        self.bars = bars                          # list of (n1, n2, rel1, rel2)
        self.supports = supports                  # {node: [dofs 0..2]}
        self.E, self.A, self.I = E, A, I

    def solve(self, load=None, section=None):
        """load: (bar, t) unit force +Y global (t in [0,1]); section: (bar, xi).
        Returns (u dict node->3, section local forces (N, Ty, Mz) pair info, reactions)."""
        pts = [tuple(p) for p in self.nodes]
        nid = list(range(len(pts)))
        elems = []
        sec_elem = None
        load_node = None
        load_elem = None
        for b, (n1, n2, r1, r2) in enumerate(self.bars):
            cuts = {0.0: n1, 1.0: n2}
            extra = []
            if section is not None and section[0] == b:
                extra.append(section[1])
            p1, p2 = self.nodes[n1], self.nodes[n2]
            for t in extra:
                if t not in cuts:
                    pts.append(tuple(p1 + t * (p2 - p1)))
                    cuts[t] = len(pts) - 1
            ts = sorted(cuts)
            for k in range(len(ts) - 1):
                e = (cuts[ts[k]], cuts[ts[k + 1]], r1 and k == 0, r2 and k == len(ts) - 2)
                if section is not None and section[0] == b and ts[k] == section[1]:
                    sec_elem = (len(elems), 'start')
                if section is not None and section[0] == b and ts[k + 1] == section[1] and section[1] == 1.0:
                    sec_elem = (len(elems), 'end')
                elems.append(e)
            if load is not None and load[0] == b:
                t = load[1]
                ts2 = sorted(cuts)
                if t in cuts:
                    load_node = cuts[t]
                else:
                    k = max(i for i in range(len(ts2) - 1) if ts2[i] < t)
                    # element index of sub-element k of this bar
                    load_elem = (len(elems) - (len(ts2) - 1) + k, (t - ts2[k]) / (ts2[k + 1] - ts2[k]))
        n = len(pts)
        ndof = 3 * n
        # extra rotation DOFs for released ends
        edofs = []
        for (a, c, r1, r2) in elems:
            d = [3 * a, 3 * a + 1, 3 * a + 2, 3 * c, 3 * c + 1, 3 * c + 2]
            if r1:
                d[2] = ndof; ndof += 1
            if r2:
                d[5] = ndof; ndof += 1
            edofs.append(d)
        K = np.zeros((ndof, ndof))
        kgs = []
        for (a, c, _, _), d in zip(elems, edofs):
            P, Q = np.array(pts[a]), np.array(pts[c])
            L = np.linalg.norm(Q - P)
            cs, sn = (Q - P) / L
            EA, EI = self.E * self.A, self.E * self.I
            k = np.zeros((6, 6))
            k[np.ix_([0, 3], [0, 3])] = EA / L * np.array([[1, -1], [-1, 1]])
            kb = EI / L**3 * np.array([[12, 6 * L, -12, 6 * L], [6 * L, 4 * L**2, -6 * L, 2 * L**2],
                                       [-12, -6 * L, 12, -6 * L], [6 * L, 2 * L**2, -6 * L, 4 * L**2]])
            k[np.ix_([1, 2, 4, 5], [1, 2, 4, 5])] = kb
            T = np.zeros((6, 6))
            R = np.array([[cs, sn, 0], [-sn, cs, 0], [0, 0, 1]])
            T[:3, :3] = R; T[3:, 3:] = R
            kgs.append((k, T))
            K[np.ix_(d, d)] += T.T @ k @ T
        F = np.zeros(ndof)
        if load_node is not None:
            F[3 * load_node + 1] = 1.0
        feq = [None] * len(elems)
        if load_elem is not None:
            i, r = load_elem
            k, T = kgs[i]
            P, Q = np.array(pts[elems[i][0]]), np.array(pts[elems[i][1]])
            L = np.linalg.norm(Q - P)
            a, bb = r * L, (1 - r) * L
            pl = T[:3, :3] @ np.array([0.0, 1.0, 0.0])  # local components of the unit +Y force
            fe = np.array([pl[0] * bb / L, pl[1] * bb**2 * (3 * a + bb) / L**3, pl[1] * a * bb**2 / L**2,
                           pl[0] * a / L, pl[1] * a**2 * (a + 3 * bb) / L**3, -pl[1] * a**2 * bb / L**2])
            feq[i] = fe
            F[edofs[i]] += T.T @ fe
        fixed = set()
        for nd, ds in self.supports.items():
            for j in ds:
                fixed.add(3 * nd + j)
        free = [i for i in range(ndof) if i not in fixed]
        u = np.zeros(ndof)
        u[free] = np.linalg.solve(K[np.ix_(free, free)], F[free])
        react = K @ u - F
        sec = None
        if sec_elem is not None:
            i, which = sec_elem
            k, T = kgs[i]
            f = k @ T @ u[edofs[i]]
            if feq[i] is not None:
                f = f - feq[i]
            if which == 'start':
                sec = np.array([-f[0], -f[1], -f[2]])
            else:
                sec = np.array([f[3], f[4], f[5]])
        return u, sec, react
