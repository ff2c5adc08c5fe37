"""An own EN 1992-1-1 ULS domain of a reinforced-concrete section, as an
independent reference for `RcSection.capacity`: numpy over strain planes.

A strain plane eps = e0 + ky z - kz y is admissible when no concrete fibre is
shortened beyond eps_cu2, no bar is stretched beyond 0.045, and, the section
wholly compressed, the strain at (1 - eps_c2/eps_cu2) of the concrete depth
from the most compressed fibre is no shorter than eps_c2.  Every limit is
proportional to the plane, so each direction of plane space (a polar angle
from pure tension, alpha, and a direction of the curvature, beta) scaled
until the first limit is met gives one point of the boundary of the domain
of resultants (N, My, Mz).  The capacity on an action's ray is where the ray
leaves that surface: the farthest crossing of the ray with the triangles of
a fine (alpha, beta) grid (no convexity assumed), then closed on the
surface itself by a root find in (alpha, beta)."""
import numpy as np
from scipy.optimize import fsolve

STEEL_LIMIT = 0.045


class Domain:
    def __init__(self, fibres, bars, fcd, eps_c2, eps_cu2, n, es):
        """fibres (y, z, area); bars (y, z, area, fyk), in m, m2 and Pa."""
        self.c = np.array(fibres, dtype=float).reshape(-1, 3)
        self.b = np.array(bars, dtype=float).reshape(-1, 4)
        self.fcd, self.c2, self.cu2, self.n, self.es = fcd, eps_c2, eps_cu2, n, es
        self.w = eps_c2 / eps_cu2
        self.n_scale = fcd * self.c[:, 2].sum() + (self.b[:, 3] * self.b[:, 2]).sum()
        pts = np.vstack([self.c[:, :2], self.b[:, :2]])
        self.reach = np.hypot(pts[:, 0], pts[:, 1]).max()
        self.scales = np.array([self.n_scale, self.n_scale * self.reach, self.n_scale * self.reach])

    def concrete_stress(self, eps):
        c = -eps
        with np.errstate(invalid="ignore"):
            parabola = -self.fcd * (1 - np.clip(1 - c / self.c2, 0, None) ** self.n)
        return np.where(c <= 0, 0.0, np.where(c <= self.c2, parabola,
                                              np.where(c <= self.cu2 * (1 + 1e-12), -self.fcd, 0.0)))

    def resultants(self, planes):
        """(N, My, Mz) of each plane (e0, ky, kz), rows."""
        planes = np.atleast_2d(planes)
        e0, ky, kz = planes[:, :1], planes[:, 1:2], planes[:, 2:3]
        ec = e0 + ky * self.c[None, :, 1] - kz * self.c[None, :, 0]
        eb = e0 + ky * self.b[None, :, 1] - kz * self.b[None, :, 0]
        sc = self.concrete_stress(ec) * self.c[None, :, 2]
        sb = np.clip(self.es * eb, -self.b[None, :, 3], self.b[None, :, 3]) * self.b[None, :, 2]
        return np.stack([sc.sum(1) + sb.sum(1), sc @ self.c[:, 1] + sb @ self.b[:, 1],
                         -(sc @ self.c[:, 0]) - sb @ self.b[:, 0]], axis=1)

    def boundary_planes(self, alpha, beta):
        """The admissible planes on the boundary in the directions (alpha, beta)."""
        alpha, beta = np.broadcast_arrays(np.asarray(alpha, float), np.asarray(beta, float))
        d = np.stack([np.cos(alpha), np.sin(alpha) * np.cos(beta) / self.reach,
                      np.sin(alpha) * np.sin(beta) / self.reach], axis=-1).reshape(-1, 3)
        ec = d[:, :1] + d[:, 1:2] * self.c[None, :, 1] - d[:, 2:3] * self.c[None, :, 0]
        eb = d[:, :1] + d[:, 1:2] * self.b[None, :, 1] - d[:, 2:3] * self.b[None, :, 0]
        lo, hi = ec.min(1), ec.max(1)
        top = eb.max(1) if len(self.b) else np.full(len(d), -np.inf)
        at_c = self.w * lo + (1 - self.w) * hi
        with np.errstate(divide="ignore"):
            scale = np.minimum.reduce([np.where(lo < 0, self.cu2 / -lo, np.inf),
                                       np.where(top > 0, STEEL_LIMIT / top, np.inf),
                                       np.where(at_c < 0, self.c2 / -at_c, np.inf)])
        return (d * scale[:, None]).reshape(alpha.shape + (3,))

    def surface(self, beta, alpha):
        """Scaled resultants over the grid (beta rows, alpha columns)."""
        b, a = np.meshgrid(beta, alpha, indexing="ij")
        planes = self.boundary_planes(a, b).reshape(-1, 3)
        out = np.vstack([self.resultants(p) for p in np.array_split(planes, max(1, len(planes) // 2000))])
        return out.reshape(b.shape + (3,)) / self.scales

    @staticmethod
    def farthest_crossing(x, u):
        """(distance, i, j, (bu, bv), triangle) of the farthest crossing of
        the ray along u with the two triangles of each cell of the grid x, or
        None."""
        p00, p10, p01, p11 = x[:-1, :-1], x[1:, :-1], x[:-1, 1:], x[1:, 1:]
        best = None
        for tri, (a, b, c) in enumerate(((p00, p10, p11), (p00, p11, p01))):
            e1, e2 = b - a, c - a
            h = np.cross(np.broadcast_to(u, e2.shape), e2)
            det = np.einsum("ijk,ijk->ij", e1, h)
            with np.errstate(divide="ignore", invalid="ignore"):
                f = 1.0 / det
                q = np.cross(-a, e1)
                bu = f * np.einsum("ijk,ijk->ij", -a, h)
                bv = f * (q @ u)
                t = f * np.einsum("ijk,ijk->ij", e2, q)
                tol = 1e-12
                hit = (np.abs(det) > 0) & (bu >= -tol) & (bv >= -tol) & (bu + bv <= 1 + tol) & (t > 0)
            for i, j in zip(*np.nonzero(hit)):
                if best is None or t[i, j] > best[0]:
                    best = (t[i, j], i, j, (bu[i, j], bv[i, j]), tri)
        return best

    def ray_capacity(self, action, nb=96, na=192, zooms=10):
        """The capacity (N, My, Mz) on the ray of `action`: the farthest
        crossing on the grid, then on finer grids over the three by three
        cells about the last crossing, and a root find on the surface.  With
        it, how far off the ray the surface point found lies (None where the
        root find did not close: the capacity is then the last grid's)."""
        u = np.asarray(action, float) / self.scales
        u /= np.linalg.norm(u)
        if not hasattr(self, "_coarse") or self._coarse[0] != (nb, na):
            beta, alpha = np.linspace(0.0, 2 * np.pi, nb + 1), np.linspace(0.0, np.pi, na + 1)
            self._coarse = ((nb, na), beta, alpha, self.surface(beta, alpha))
        _, beta, alpha, x = self._coarse
        # A pole on the ray (a section symmetric about both axes under N alone).
        for pole in (x[0, 0], x[0, -1]):
            if pole @ u > 0 and np.linalg.norm(pole - (pole @ u) * u) <= 1e-13 * (pole @ u):
                return (pole @ u) * u * self.scales, 0.0
        for zoom in range(zooms + 1):
            hit = self.farthest_crossing(x, u)
            # A finer grid the ray only grazes (a flat piece of the surface
            # holding the ray) keeps the crossing of the grid before.
            assert hit is not None or zoom > 0, "the ray meets no triangle of the surface"
            if hit is None:
                break
            t, i, j, (bu, bv), tri = hit
            db, da = beta[1] - beta[0], alpha[1] - alpha[0]
            b0, a0 = (beta[i] + (bu + bv) * db, alpha[j] + bv * da) if tri == 0 else \
                (beta[i] + bu * db, alpha[j] + (bu + bv) * da)
            lo, hi = max(alpha[j] - da, 0.0), min(alpha[j] + 2 * da, np.pi)
            # Next to a pole every beta meets: the window keeps them all.
            beta = np.linspace(0.0, 2 * np.pi, 97) if lo == 0.0 or hi == np.pi else \
                np.linspace(beta[i] - db, beta[i] + 2 * db, 25)
            alpha = np.linspace(lo, hi, 25)
            x = self.surface(beta, alpha)
        estimate = t * u * self.scales
        e = np.linalg.svd(u[None, :])[2][1:]  # two directions across the ray

        def off(v):
            y = self.resultants(self.boundary_planes(v[1], v[0]))[0] / self.scales
            return e @ y / (u @ y)

        sol, info, ier, _ = fsolve(off, [b0, a0], full_output=True, xtol=1e-15)
        y = self.resultants(self.boundary_planes(sol[1], sol[0]))[0] / self.scales
        miss = np.linalg.norm(e @ y) / (u @ y)
        if not (miss <= 1e-11 and abs(u @ y - t) <= 1e-6 * t):
            return estimate, None
        return (u @ y) * u * self.scales, miss
