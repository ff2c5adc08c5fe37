"""An own step-by-step solution of linear ageing creep (the Volterra integral
equation) in a girder of simply supported spans made continuous over their
piers one after the other, each span with its own casting date and its own
inertia along it, by the force method on the pier moments.

Moments are sagging-positive; a span carries a uniform load q (positive
downwards) and its end moments.  A span's concrete creeps with
J(t, tau) = (1 + ratio phi(t - c, tau - c)) / E, c its casting date.  From the
date a pier is made continuous, the kink between its two spans (the integral
of the curvature times the moment of a unit pier-moment pair) keeps the value
it had then.  Each step's moment change is applied with the trapezoidal rule
between its ends; jumps (loads, elastic reactions) at their own date."""
import numpy as np
from scipy.integrate import quad


def _flexibilities(length, inv_inertia):
    """Integrals over the span of (moment shapes) x (unit end moments) / I: q
    shape x(L-x)/2 against the left and right end, and the end shapes."""
    def f(g):
        return quad(lambda x: g(x / length, x) * inv_inertia(x / length), 0.0, length, epsabs=0.0, epsrel=1e-12)[0]
    q = lambda u, x: x * (length - x) / 2.0
    return {"qL": f(lambda u, x: q(u, x) * (1.0 - u)), "qR": f(lambda u, x: q(u, x) * u),
            "LL": f(lambda u, x: (1.0 - u) ** 2), "LR": f(lambda u, x: u * (1.0 - u)), "RR": f(lambda u, x: u * u)}


def staged_girder(spans, loads, continuity, phi, ratio, modulus, t_end, per_decade=40):
    """`spans`: (length, inv_inertia(u), casting date) per span, u = x / L;
    `loads`: (date, span, q) increments; `continuity`: date per pier (pier j
    between spans j - 1 and j, j = 1 .. n - 1); `phi(t_age, tau_age)` the
    law's creep coefficient.  Returns the pier moments and the span loads at
    t_end."""
    n = len(spans)
    flex = [_flexibilities(L, g) for L, g, _ in spans]
    events = sorted({d for d, _, _ in loads} | set(continuity) | {c for _, _, c in spans})
    times = []
    for a, b in zip(events, events[1:] + [t_end]):
        if a >= t_end:
            break
        times.append((a, True))
        span = min(b, t_end) - a
        k = max(2, int(per_decade * np.log10(span / 1e-3)))
        grid = a + np.geomspace(1e-3, span, k)
        times += [(t, False) for t in grid]
    ta_s, tb_s, dq_s, dx_s = [], [], [], []
    x = np.zeros(n + 1)
    q = np.zeros(n)
    held = {}

    def compliance(b, t, ta, tb):
        """J of span b at t for increments applied from ta to tb (arrays)."""
        c = spans[b][2]
        def j(tau):
            return np.array([(1.0 + ratio * (phi(t - c, u - c) - phi(u - c, u - c))) / modulus if u >= c else 0.0
                             for u in tau])
        return 0.5 * (j(ta) + j(tb))

    def ends(t, ta, tb, dq, dx):
        """Rotations (left, right) of every span's ends at t under the
        increments (as a kink reads them, from the moment shapes)."""
        out = []
        for b in range(n):
            f = flex[b]
            jb = compliance(b, t, ta, tb)
            left = jb @ (dq[:, b] * f["qL"] + dx[:, b] * f["LL"] + dx[:, b + 1] * f["LR"])
            right = jb @ (dq[:, b] * f["qR"] + dx[:, b] * f["LR"] + dx[:, b + 1] * f["RR"])
            out.append((left, right))
        return out

    def kinks(t, ta, tb, dq, dx):
        e = ends(t, np.asarray(ta), np.asarray(tb), np.asarray(dq).reshape(-1, n), np.asarray(dx).reshape(-1, n + 1))
        return np.array([0.0] + [e[p - 1][1] + e[p][0] for p in range(1, n)])

    prev = None
    for t, is_event in times:
        dq = np.zeros(n)
        if is_event:
            for d, b, w in loads:
                if d == t:
                    dq[b] += w
            ta = tb = t
        else:
            ta, tb = prev, t
        old = kinks(t, ta_s, tb_s, dq_s, dx_s) if ta_s else np.zeros(n)
        for p in range(1, n):
            if continuity[p - 1] == t and is_event:
                held[p] = old[p]
        live = sorted(held)
        dx = np.zeros(n + 1)
        if live:
            base = old + kinks(t, [ta], [tb], [dq], [np.zeros(n + 1)])
            a = np.zeros((len(live), len(live)))
            for c_, pc in enumerate(live):
                unit = np.zeros(n + 1)
                unit[pc] = 1.0
                col = kinks(t, [ta], [tb], [np.zeros(n)], [unit])
                a[:, c_] = [col[p] for p in live]
            dx[live] = np.linalg.solve(a, -np.array([base[p] - held[p] for p in live]))
        ta_s.append(ta)
        tb_s.append(tb)
        dq_s.append(dq)
        dx_s.append(dx)
        x += dx
        q += dq
        prev = t
    return x[1:n], q
