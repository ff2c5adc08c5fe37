"""A second reference for `RcSection.capacity`, built apart from the first
(`oracle_rc_domain`): the boundary of the EN 1992-1-1 ULS domain described
by the strains at two reference depths, and the ray's crossing found by a
ray-triangle test over that surface followed by Newton on the surface.

For a direction phi of the compressed side (unit n = (cos phi, sin phi) in
the (y, z) plane), s = n . (y, z) is the depth coordinate (largest at the
most compressed concrete fibre, s_top).  A plane with curvature of that sign
is fixed by two strains: ea at s_top and eb at s_b, the lowest bar (the
lowest concrete fibre when there are no bars).  It is admissible when

  ea >= -eps_cu2   (the most compressed concrete),
  eb <= 0.045      (the most stretched bar),
  e(s_C) >= -eps_c2, s_C = s_top - (1 - eps_c2/eps_cu2) h, h the concrete depth

(the last is the rule for a wholly compressed section; where the bottom is
stretched it follows from the first).  The admissible (ea, eb) form a convex
polygon about the origin, so the ray (ea, eb) = r (cos psi, sin psi),
psi from pi/4 (uniform tension) to 5 pi/4 (uniform compression), scaled to
the first limit met, runs over the whole ultimate boundary of direction
phi.  The section's capacity on an action's ray is the farthest point where
the ray meets the surface of resultants over (phi, psi)."""
import math

import numpy as np
from scipy.optimize import root

TENSION_LIMIT = 0.045


class PivotDomain:
    def __init__(self, fibres, bars, fcd, eps_c2, eps_cu2, n, es):
        """fibres (y, z, area), bars (y, z, area, fyk); m, m2 and Pa."""
        self.f = np.array(fibres, float).reshape(-1, 3)
        self.b = np.array(bars, float).reshape(-1, 4)
        self.fcd, self.c2, self.cu2, self.n, self.es = fcd, eps_c2, eps_cu2, n, es
        self.y = np.r_[self.f[:, 0], self.b[:, 0]]
        self.z = np.r_[self.f[:, 1], self.b[:, 1]]
        self.a = np.r_[self.f[:, 2], self.b[:, 2]]
        self.nf = len(self.f)
        size = max(np.ptp(self.y), np.ptp(self.z))
        force = fcd * self.f[:, 2].sum() + (self.b[:, 3] * self.b[:, 2]).sum()
        # Moments about the middle of the section, so that the scaled surface
        # keeps its shape wherever the section sits.
        self.mid = np.array([0.5 * (self.y.min() + self.y.max()), 0.5 * (self.z.min() + self.z.max())])
        self.scale = np.array([force, force * size, force * size])
        self._grids = {}

    def _stresses(self, eps):
        ec, eb = eps[:, :self.nf], eps[:, self.nf:]
        c = -ec
        with np.errstate(invalid="ignore"):
            parabola = -self.fcd * (1.0 - np.clip(1.0 - c / self.c2, 0.0, 1.0) ** self.n)
        sc = np.where(ec >= 0.0, 0.0,
                      np.where(c <= self.c2, parabola, np.where(c <= self.cu2 * (1 + 1e-12), -self.fcd, 0.0)))
        sb = np.clip(self.es * eb, -self.b[:, 3], self.b[:, 3])
        return np.hstack([sc, sb])

    @np.errstate(invalid="ignore")
    def resultants(self, e0, ky, kz):
        """(N, My, Mz) about the section origin of the planes eps = e0 + ky z - kz y."""
        e0, ky, kz = (np.atleast_1d(np.asarray(v, float))[:, None] for v in (e0, ky, kz))
        out = []
        for s in range(0, len(e0), 500):
            eps = e0[s:s + 500] + ky[s:s + 500] * self.z[None, :] - kz[s:s + 500] * self.y[None, :]
            sa = self._stresses(eps) * self.a[None, :]
            out.append(np.stack([sa.sum(1), sa @ self.z, -(sa @ self.y)], axis=1))
        return np.vstack(out)

    def planes(self, phi, psi):
        """(e0, ky, kz) of the ultimate planes (phi, psi)."""
        phi, psi = np.broadcast_arrays(np.atleast_1d(np.asarray(phi, float)), np.atleast_1d(np.asarray(psi, float)))
        ny, nz = np.cos(phi), np.sin(phi)
        s = ny[:, None] * self.y[None, :] + nz[:, None] * self.z[None, :]
        sc = s[:, :self.nf]
        top, bot = sc.max(1), sc.min(1)
        low = s[:, self.nf:].min(1) if len(self.b) else bot
        depth = top - low
        flat = depth == 0.0
        depth = np.where(flat, 1.0, depth)
        ca, cb = np.cos(psi), np.sin(psi)
        w = np.where(flat, 0.5, (top - (1.0 - self.c2 / self.cu2) * (top - bot) - low) / depth)
        e_c = cb + (ca - cb) * w
        with np.errstate(divide="ignore", invalid="ignore"):
            r = np.minimum.reduce([np.where(ca < 0, self.cu2 / -ca, np.inf),
                                   np.where(cb > 0, TENSION_LIMIT / cb, np.inf),
                                   np.where(e_c < 0, self.c2 / -e_c, np.inf)])
            # (psi outside [pi/4, 5 pi/4], where a root find may step, meets no limit.)
            ea, eb = r * ca, r * cb
            g = np.where(flat, 0.0, (ea - eb) / depth)  # the strain's slope along n
            return eb - g * low + np.where(flat, 0.5 * (ea - eb), 0.0), g * nz, -g * ny

    def _scaled(self, r):
        """Resultants about the middle of the section, scaled."""
        n, my, mz = r[:, 0], r[:, 1] - self.mid[1] * r[:, 0], r[:, 2] + self.mid[0] * r[:, 0]
        return np.stack([n, my, mz], axis=1) / self.scale

    def _point(self, phi, psi):
        return self._scaled(self.resultants(*self.planes(phi, psi)))

    def _grid(self, nphi, npsi):
        if (nphi, npsi) not in self._grids:
            phis = np.linspace(0.0, 2 * np.pi, nphi)
            near = np.geomspace(1e-10, 3.0 / npsi, 30)
            psis = np.unique(np.r_[np.linspace(np.pi / 4, 5 * np.pi / 4, npsi), np.pi / 4 + near, 5 * np.pi / 4 - near])
            p, q = np.meshgrid(phis, psis, indexing="ij")
            x = self._point(p.ravel(), q.ravel()).reshape(len(phis), len(psis), 3)
            self._grids[(nphi, npsi)] = (phis, psis, x)
        return self._grids[(nphi, npsi)]

    @staticmethod
    def _cells_hit(x, u):
        """Cells of the grid x the ray along u passes through (each cut into
        two triangles)."""
        hit = np.zeros((x.shape[0] - 1, x.shape[1] - 1), bool)
        c00, c10, c11, c01 = x[:-1, :-1], x[1:, :-1], x[1:, 1:], x[:-1, 1:]
        for p0, p1, p2 in ((c00, c10, c11), (c00, c11, c01)):
            normal = np.cross(p1 - p0, p2 - p0)
            with np.errstate(divide="ignore", invalid="ignore"):
                t = np.einsum("ijk,ijk->ij", normal, p0) / (normal @ u)
                h = t[..., None] * u
                slack = -1e-12 * np.einsum("ijk,ijk->ij", normal, normal)
                inside = np.ones_like(t, bool)
                for e0, e1 in ((p0, p1), (p1, p2), (p2, p0)):
                    inside &= np.einsum("ijk,ijk->ij", np.cross(e1 - e0, h - e0), normal) >= slack
            hit |= (t > 0) & inside
        return hit

    def capacity(self, action, nphi=121, npsi=121):
        """(capacity (N, My, Mz) about the origin, its miss off the ray), or
        None when no crossing closes."""
        a = np.asarray(action, float)
        local = np.array([a[0], a[1] - self.mid[1] * a[0], a[2] + self.mid[0] * a[0]]) / self.scale
        u = local / np.linalg.norm(local)
        q = np.linalg.qr(np.c_[u, np.eye(3)])[0]
        across = np.stack([q[:, 1], q[:, 2]])
        phis, psis, x = self._grid(nphi, npsi)
        found = []
        for pole in (x[0, 0], x[0, -1]):
            along = pole @ u
            if along > 0 and np.linalg.norm(across @ pole) <= 1e-13 * along:
                found.append((along, 0.0))
        hit = self._cells_hit(x, u)

        def residual(v):
            return self._point(v[0], v[1])[0] - v[2] * u

        for i, j in zip(*np.nonzero(hit)):
            # From the middle of the cell, else from its corners (the surface
            # can be steep across a slender section's weak axis).
            starts = [(0.5 * (phis[i] + phis[i + 1]), 0.5 * (psis[j] + psis[j + 1]))]
            starts += [(phis[i + di], psis[j + dj]) for di in (0, 1) for dj in (0, 1)]
            best = None
            for (phi, psi), method in ((s, m) for s in starts for m in ("hybr", "lm")):
                sol = root(residual, [phi, psi, float(np.mean(x[i:i + 2, j:j + 2] @ u))], method=method,
                           options={"xtol": 1e-15})
                y = self._point(sol.x[0], sol.x[1])[0]
                along = y @ u
                miss = np.linalg.norm(across @ y) / along if along > 0 else np.inf
                if best is None or miss < best[1]:
                    best = (along, miss)
                if best[1] <= 1e-12:
                    break
            found.append(best)
        closed = [f for f in found if f[1] <= 1e-10]
        if not closed:
            if nphi < 1000:
                return self.capacity(action, 4 * nphi - 3, npsi)
            return None
        along, miss = max(closed)
        c = along * u * self.scale
        return np.array([c[0], c[1] + self.mid[1] * c[0], c[2] - self.mid[0] * c[0]]), miss
