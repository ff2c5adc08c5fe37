"""A small direct-stiffness solver for linear 3-D frames in numpy, written from
textbook formulas as an independent reference for Model.solve.

It knows: the Timoshenko (or Euler-Bernoulli) 12x12 bar in local axes, moment
releases by static condensation, rigid end offsets by the rigid-link
transformation, nodal springs (diagonal or coupled 6x6), supports whose axes are
turned about global Z, imposed support displacements, nodal loads, uniform,
partial trapezoidal and concentrated bar loads (global, local or projected) and
self weight.

Conventions shared with the engine (they are the model's, not the method's):
- local z is global Z made normal to the bar, y = z x x; a bar within 1e-9 rad
  of the vertical takes y = global Y, z = x x Y; the roll angle turns y toward z;
- offsets are global vectors from the node to the bar end; the flexible part
  runs between the two bar ends and takes the length and axes (roll included)
  of that chord;
- every bar load, self weight included, reaches the nodes through the offsets
  (the load acts on the bar between its offset ends);
- a skew node's supports, springs and imposed displacements act in its axes,
  the global axes turned by alpha about Z;
- bar end forces are the forces the nodes exert on the bar, local axes; the
  internal force runs from minus the origin end force to the extremity end
  force (N tension-positive);
- a reaction is the sum of the bars' elastic end forces at the node minus the
  node's load, in global axes (at a spring it is the spring force on the
  structure, elsewhere off the supports it is zero).
"""
import numpy as np

PLANE_FIXED = (2, 3, 4)
GRILL_FIXED = (0, 1, 5)
RELEASE_DOF = {"ry_or": 4, "rz_or": 5, "ry_ex": 10, "rz_ex": 11}


def local_axes(p1, p2, beta):
    """Bar length and the rotation R whose rows are the local x, y, z axes."""
    d = np.asarray(p2, float) - np.asarray(p1, float)
    length = float(np.linalg.norm(d))
    x = d / length
    t = np.array([0.0, 0.0, 1.0]) - x[2] * x
    if np.linalg.norm(t) < 1e-9:
        y0 = np.array([0.0, 1.0, 0.0])
        z0 = np.cross(x, y0)
    else:
        z0 = t / np.linalg.norm(t)
        y0 = np.cross(z0, x)
    c, s = np.cos(beta), np.sin(beta)
    y = c * y0 + s * z0
    z = c * z0 - s * y0
    return length, np.vstack([x, y, z])


def timoshenko_stiffness(E, G, A, J, Iy, Iz, Asy, Asz, L):
    """12x12 local stiffness (Przemieniecki's form); a missing shear area gives
    the Euler-Bernoulli bar."""
    k = np.zeros((12, 12))
    ea, gj = E * A / L, G * J / L
    k[0, 0] = k[6, 6] = ea
    k[0, 6] = k[6, 0] = -ea
    k[3, 3] = k[9, 9] = gj
    k[3, 9] = k[9, 3] = -gj
    # Bending in x-y: v (1, 7), rotation about z (5, 11).
    py = 12 * E * Iz / (G * Asy * L * L) if Asy else 0.0
    a = E * Iz / (1 + py)
    blk = np.array([
        [12 / L**3, 6 / L**2, -12 / L**3, 6 / L**2],
        [6 / L**2, (4 + py) / L, -6 / L**2, (2 - py) / L],
        [-12 / L**3, -6 / L**2, 12 / L**3, -6 / L**2],
        [6 / L**2, (2 - py) / L, -6 / L**2, (4 + py) / L],
    ]) * a
    k[np.ix_([1, 5, 7, 11], [1, 5, 7, 11])] += blk
    # Bending in x-z: w (2, 8), rotation about y (4, 10); a positive slope dw/dx is a negative rotation.
    pz = 12 * E * Iy / (G * Asz * L * L) if Asz else 0.0
    b = E * Iy / (1 + pz)
    blk = np.array([
        [12 / L**3, -6 / L**2, -12 / L**3, -6 / L**2],
        [-6 / L**2, (4 + pz) / L, 6 / L**2, (2 - pz) / L],
        [-12 / L**3, 6 / L**2, 12 / L**3, 6 / L**2],
        [-6 / L**2, (2 - pz) / L, 6 / L**2, (4 + pz) / L],
    ]) * b
    k[np.ix_([2, 4, 8, 10], [2, 4, 8, 10])] += blk
    return k


def uniform_fixed_end_loads(q, L):
    """Equivalent nodal loads (loads on the nodes) of a uniform local load q = (qx, qy, qz) on a clamped bar."""
    qx, qy, qz = q
    return np.array([
        qx * L / 2, qy * L / 2, qz * L / 2, 0.0, -qz * L * L / 12, qy * L * L / 12,
        qx * L / 2, qy * L / 2, qz * L / 2, 0.0, qz * L * L / 12, -qy * L * L / 12,
    ])


def hermite(xi, L):
    """Cubic Hermite functions of a clamped bar: end deflections and end slopes (times L)."""
    return np.array([1 - 3 * xi**2 + 2 * xi**3, L * (xi - 2 * xi**2 + xi**3), 3 * xi**2 - 2 * xi**3, L * (xi**3 - xi**2)])


def point_fixed_end_loads(p, a, L, phi=(0.0, 0.0)):
    """Equivalent nodal loads of a local point force p at relative abscissa a: the forces of the bar clamped
    at both ends, opposed.  Axially the lever rule; in bending the fixed-end moments of a Timoshenko beam,
    P a b (b + phi L / 2) / (L^2 (1 + phi)) at the origin and P a b (a + phi L / 2) / (L^2 (1 + phi)) at the
    extremity with phi = 12 E I / (G As L^2) of the plane (phi = 0: Euler-Bernoulli), shears by statics."""
    px, py, pz = p
    s, t = a * L, (1 - a) * L

    def plane(P, ph):
        m1 = P * s * t * (t + ph * L / 2) / (L * L * (1 + ph))
        m2 = P * s * t * (s + ph * L / 2) / (L * L * (1 + ph))
        return (P * t + m1 - m2) / L, m1, (P * s - m1 + m2) / L, m2

    v1, m1, v2, m2 = plane(py, phi[0])
    w1, n1, w2, n2 = plane(pz, phi[1])
    return np.array([(1 - a) * px, v1, w1, 0.0, -n1, m1, a * px, v2, w2, 0.0, n2, -m2])


def partial_fixed_end_loads(q1, q2, x1, x2, L, phi=(0.0, 0.0)):
    """Equivalent nodal loads of a local load varying linearly from q1 at x1 to q2 at x2 (relative), zero
    elsewhere, by Gauss-Legendre quadrature of the point-force loads."""
    t, w = np.polynomial.legendre.leggauss(6)
    out = np.zeros(12)
    for ti, wi in zip(t, w):
        s = 0.5 * (ti + 1)
        xi = x1 + s * (x2 - x1)
        q = np.asarray(q1, float) + s * (np.asarray(q2, float) - np.asarray(q1, float))
        out += 0.5 * wi * (x2 - x1) * L * point_fixed_end_loads(q, xi, L, phi)
    return out


def skew(e):
    return np.array([[0.0, -e[2], e[1]], [e[2], 0.0, -e[0]], [-e[1], e[0], 0.0]])


def rigid_link(ecc_or, ecc_ex):
    """T with (bar end displacements) = T (node displacements): u_end = u_node + theta x e."""
    t = np.eye(12)
    if ecc_or is not None:
        t[0:3, 3:6] = -skew(ecc_or)
    if ecc_ex is not None:
        t[6:9, 9:12] = -skew(ecc_ex)
    return t


def node_rotation(alpha):
    """6x6 Q with u_global = Q u_node for axes turned by alpha about global Z."""
    c, s = np.cos(alpha), np.sin(alpha)
    r = np.array([[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]])
    q = np.zeros((6, 6))
    q[0:3, 0:3] = r
    q[3:6, 3:6] = r
    return q


def bar_ends(frame, bar):
    """The two ends of the flexible part: the node positions moved by the offsets."""
    ends = []
    for node, ecc in ((bar["n1"], bar.get("ecc_or")), (bar["n2"], bar.get("ecc_ex"))):
        p = np.asarray(frame.nodes[node], float)
        ends.append(p if ecc is None else p + np.asarray(ecc, float))
    return ends


class Frame:
    """Model data by id, as plain Python values."""

    def __init__(self, option="spatiale"):
        self.option = option
        self.nodes = {}       # id -> (x, y, z)
        self.materials = {}   # id -> (E, nu, rho or None)
        self.sections = {}    # id -> dict(A, J, Iy, Iz, Asy, Asz)
        self.bars = []        # dicts: id, n1, n2, section, material, beta, releases, ecc_or, ecc_ex
        self.blocked = {}     # node id -> set of components (node axes)
        self.alpha = {}       # node id -> skew angle
        self.springs = {}     # node id -> 6x6 (node axes)

    def add_spring(self, node, k6):
        self.springs[node] = self.springs.get(node, np.zeros((6, 6))) + np.asarray(k6, float)


class Bar:
    """One bar's matrices, computed once."""

    def __init__(self, frame, bar):
        self.ends = bar_ends(frame, bar)
        self.length, self.R = local_axes(*self.ends, bar.get("beta", 0.0))
        E, nu, rho = frame.materials[bar["material"]]
        s = frame.sections[bar["section"]]
        G = E / (2 * (1 + nu))
        self.area = s["A"]
        self.rho = rho or 0.0
        k = timoshenko_stiffness(E, G, s["A"], s["J"], s["Iy"], s["Iz"], s.get("Asy"), s.get("Asz"), self.length)
        # Shear parameters of the two bending planes (x-y, x-z).
        self.phi = tuple(12 * E * i / (G * a * self.length**2) if a else 0.0
                         for i, a in ((s["Iz"], s.get("Asy")), (s["Iy"], s.get("Asz"))))
        rel = sorted(RELEASE_DOF[r] for r in bar.get("releases", ()))
        keep = [i for i in range(12) if i not in rel]
        self.rel, self.keep = rel, keep
        self.k_full = k
        self.k_local = np.zeros((12, 12))
        if rel:
            krr_inv_krk = np.linalg.solve(k[np.ix_(rel, rel)], k[np.ix_(rel, keep)])
            self.k_local[np.ix_(keep, keep)] = k[np.ix_(keep, keep)] - k[np.ix_(keep, rel)] @ krr_inv_krk
        else:
            self.k_local = k.copy()
        self.T_R = np.kron(np.eye(4), self.R)
        self.T_e = rigid_link(bar.get("ecc_or"), bar.get("ecc_ex"))
        self.k_global = self.T_e.T @ self.T_R.T @ self.k_local @ self.T_R @ self.T_e

    def condense_load(self, f):
        """Load half of the static condensation: the released DOFs' loads go to the kept ones."""
        if not self.rel:
            return f.copy()
        out = np.zeros(12)
        k = self.k_full
        corr = k[np.ix_(self.keep, self.rel)] @ np.linalg.solve(k[np.ix_(self.rel, self.rel)], f[self.rel])
        out[self.keep] = f[self.keep] - corr
        return out

    def to_local(self, w, frame_kind):
        w = np.asarray(w, float)
        if frame_kind == "local":
            return w
        if frame_kind == "projected":
            s = float(w @ w)
            if s != 0.0:
                cos = float(w @ self.R[0]) / np.sqrt(s)
                w = w * np.sqrt(max(0.0, 1.0 - cos * cos))
        return self.R @ w


class CaseSolution:
    def __init__(self, u, reactions, end_forces, span_loads, bar_loads=None, end_disps=None):
        self.u = u                    # node id -> 6 displacements, global axes
        self.reactions = reactions    # node id -> 6 reactions, global axes
        self.end_forces = end_forces  # bar id -> 12 local end forces
        self.span_loads = span_loads  # bar id -> uniform local load (3,) carried between the ends
        self.bar_loads = bar_loads or {}  # bar id -> [("point", a, p) | ("partial", x1, x2, q1, q2)], local
        self.end_disps = end_disps or {}  # bar id -> 12 local displacements of the offset ends, from the nodes

    def internal_forces(self, bar_id, length, xi):
        """[N, Ty, Tz, Mx, My, Mz] at xi by the equilibrium of the part of the bar from the origin to the cut;
        a point force at the cut itself is left to the other side."""
        ex = np.array([1.0, 0.0, 0.0])
        f = self.end_forces[bar_id]
        q = self.span_loads[bar_id]
        s = xi * length
        force = -f[0:3] - q * s
        moment = -f[3:6] + s * np.cross(ex, f[0:3]) + 0.5 * s * s * np.cross(ex, q)
        for load in self.bar_loads.get(bar_id, ()):
            if load[0] == "point" and load[1] < xi:
                force -= load[2]
                moment += (s - load[1] * length) * np.cross(ex, load[2])
            elif load[0] == "partial" and load[1] < xi:
                _, x1, x2, q1, q2 = load
                hi = min(x2, xi)
                t, w = np.polynomial.legendre.leggauss(6)
                for ti, wi in zip(t, w):
                    r = x1 + 0.5 * (ti + 1) * (hi - x1)
                    qr = q1 + (q2 - q1) * (r - x1) / (x2 - x1)
                    dw = 0.5 * wi * (hi - x1) * length
                    force -= qr * dw
                    moment += (s - r * length) * np.cross(ex, qr) * dw
        return np.concatenate([force, moment])


def solve(frame, loads):
    """Solves one load case.  `loads` is a list of tuples:
    ("nodal", node, [fx, fy, fz, mx, my, mz]); ("uniform", bar, [wx, wy, wz], "global" | "local" | "projected");
    ("self_weight", [gx, gy, gz]); ("settle", node, {component: value}) in node axes;
    ("point", bar, a, [fx, fy, fz], frame) at relative abscissa a;
    ("partial", bar, x1, x2, [w1], [w2], frame) varying linearly from w1 at x1 to w2 at x2."""
    ids = list(frame.nodes)
    pos = {n: i for i, n in enumerate(ids)}
    n = len(ids)
    bars = [Bar(frame, b) for b in frame.bars]

    qblk = np.eye(6 * n)
    for node, a in frame.alpha.items():
        p = pos[node]
        qblk[6 * p:6 * p + 6, 6 * p:6 * p + 6] = node_rotation(a)

    def dofs(b):
        p1, p2 = pos[b["n1"]], pos[b["n2"]]
        return list(range(6 * p1, 6 * p1 + 6)) + list(range(6 * p2, 6 * p2 + 6))

    k_bars = np.zeros((6 * n, 6 * n))  # global axes, no springs
    for b, bk in zip(frame.bars, bars):
        d = dofs(b)
        k_bars[np.ix_(d, d)] += bk.k_global
    k_node = qblk.T @ k_bars @ qblk
    for node, k6 in frame.springs.items():
        p = pos[node]
        k_node[6 * p:6 * p + 6, 6 * p:6 * p + 6] += k6

    fixed = np.zeros(6 * n, bool)
    opt_fixed = {"plane": PLANE_FIXED, "grill": GRILL_FIXED}.get(frame.option, ())
    for p in range(n):
        for c in opt_fixed:
            fixed[6 * p + c] = True
    for node, comps in frame.blocked.items():
        for c in comps:
            fixed[6 * pos[node] + c] = True

    f_global = np.zeros(6 * n)
    u_node = np.zeros(6 * n)
    bar_loads = {b["id"]: np.zeros(12) for b in frame.bars}
    span = {b["id"]: np.zeros(3) for b in frame.bars}
    by_id = {b["id"]: (b, bk) for b, bk in zip(frame.bars, bars)}

    inner = {}

    def add_equivalent(b, bk, f0):
        fe = bk.condense_load(f0)
        bar_loads[b["id"]] += fe
        f_global[dofs(b)] += bk.T_e.T @ bk.T_R.T @ fe

    def add_bar_load(b, bk, q):
        add_equivalent(b, bk, uniform_fixed_end_loads(q, bk.length))
        span[b["id"]] += q

    for load in loads:
        kind = load[0]
        if kind == "nodal":
            p = pos[load[1]]
            f_global[6 * p:6 * p + 6] += np.asarray(load[2], float)
        elif kind == "uniform":
            b, bk = by_id[load[1]]
            add_bar_load(b, bk, bk.to_local(load[2], load[3]))
        elif kind == "point":
            b, bk = by_id[load[1]]
            p = bk.to_local(load[3], load[4])
            add_equivalent(b, bk, point_fixed_end_loads(p, load[2], bk.length, bk.phi))
            inner.setdefault(b["id"], []).append(("point", load[2], p))
        elif kind == "partial":
            b, bk = by_id[load[1]]
            q1, q2 = bk.to_local(load[4], load[6]), bk.to_local(load[5], load[6])
            add_equivalent(b, bk, partial_fixed_end_loads(q1, q2, load[2], load[3], bk.length, bk.phi))
            inner.setdefault(b["id"], []).append(("partial", load[2], load[3], q1, q2))
        elif kind == "self_weight":
            for b, bk in zip(frame.bars, bars):
                if bk.rho != 0.0:
                    add_bar_load(b, bk, bk.R @ (bk.rho * bk.area * np.asarray(load[1], float)))
        elif kind == "settle":
            p = pos[load[1]]
            for c, v in load[2].items():
                assert fixed[6 * p + c], "a settlement needs a blocked DOF"
                u_node[6 * p + c] = v
        else:
            raise ValueError(kind)

    free = ~fixed
    f_node = qblk.T @ f_global
    rhs = f_node[free] - k_node[np.ix_(free, fixed)] @ u_node[fixed]
    u_node[free] = np.linalg.solve(k_node[np.ix_(free, free)], rhs)
    u_global = qblk @ u_node
    reactions = k_bars @ u_global - f_global

    end_forces, end_disps = {}, {}
    for b, bk in zip(frame.bars, bars):
        d_local = bk.T_R @ bk.T_e @ u_global[dofs(b)]
        end_disps[b["id"]] = d_local
        end_forces[b["id"]] = bk.k_local @ d_local - bar_loads[b["id"]]
    u = {node: u_global[6 * pos[node]:6 * pos[node] + 6] for node in ids}
    r = {node: reactions[6 * pos[node]:6 * pos[node] + 6] for node in ids}
    return CaseSolution(u, r, end_forces, span, inner, end_disps)


def load_resultant(frame, loads):
    """Total applied force (3,) of a case, from the load definitions alone."""
    return load_wrench(frame, loads)[0]


def load_wrench(frame, loads):
    """Total applied force (3,) and its moment about the global origin (3,), from
    the load definitions alone: nodal loads act at their nodes, uniform loads
    and self weight along the bar between its offset ends (their resultant at
    the middle of that chord)."""
    force, moment = np.zeros(3), np.zeros(3)

    def along_bar(b, w):
        p1, p2 = bar_ends(frame, b)
        f = w * np.linalg.norm(p2 - p1)
        return f, np.cross(0.5 * (p1 + p2), f)

    for load in loads:
        if load[0] == "nodal":
            f = np.asarray(load[2][:3], float)
            force += f
            moment += np.cross(frame.nodes[load[1]], f) + np.asarray(load[2][3:], float)
        elif load[0] == "uniform":
            b = next(x for x in frame.bars if x["id"] == load[1])
            bk = Bar(frame, b)
            f, m = along_bar(b, bk.R.T @ bk.to_local(load[2], load[3]))
            force += f
            moment += m
        elif load[0] == "point":
            b = next(x for x in frame.bars if x["id"] == load[1])
            bk = Bar(frame, b)
            f = bk.R.T @ bk.to_local(load[3], load[4])
            p1, p2 = bar_ends(frame, b)
            force += f
            moment += np.cross(p1 + load[2] * (p2 - p1), f)
        elif load[0] == "partial":
            b = next(x for x in frame.bars if x["id"] == load[1])
            bk = Bar(frame, b)
            p1, p2 = bar_ends(frame, b)
            _, _, x1, x2, w1, w2, kind = load
            q1, q2 = bk.R.T @ bk.to_local(w1, kind), bk.R.T @ bk.to_local(w2, kind)
            # A trapezoid: its resultant and the point it acts through, along the loaded stretch.
            f = 0.5 * (q1 + q2) * (x2 - x1) * bk.length
            first = 0.5 * (x2 - x1) * bk.length * q1 * (x1 + (x2 - x1) / 3) \
                + 0.5 * (x2 - x1) * bk.length * q2 * (x1 + 2 * (x2 - x1) / 3)
            force += f
            moment += np.cross(p1, f) + np.cross(p2 - p1, first)
        elif load[0] == "self_weight":
            for b in frame.bars:
                E, nu, rho = frame.materials[b["material"]]
                if rho:
                    f, m = along_bar(b, rho * frame.sections[b["section"]]["A"] * np.asarray(load[1], float))
                    force += f
                    moment += m
    return force, moment
