"""Large decks for the tests that need a solve lasting a noticeable time
(interrupts, threads, memory exhaustion).  Built through the Python API."""
import vantelorix as vx


def grillage(girders, lines, cases):
    """A grillage of `girders` longitudinal girders over `lines` cross lines,
    on vertical supports every tenth line, with `cases` axle-load cases; also
    returns the node ids, line by line."""
    m = vx.Model("grill")
    concrete = m.add_material(E=35.0e9, nu=0.2, rho=2500.0)
    girder = m.add_section(sx=0.9, ix=0.05, iy=0.35, iz=0.02)
    cross = m.add_section(sx=0.4, ix=0.01, iy=0.08, iz=0.01)
    grid = [[m.add_node(i * 2.5 + 0.2 * j, j * 3.0, 0.0) for j in range(girders)] for i in range(lines)]
    for i in range(lines):
        for j in range(girders):
            if i + 1 < lines:
                m.add_bar(grid[i][j], grid[i + 1][j], girder, concrete)
            if j + 1 < girders:
                m.add_bar(grid[i][j], grid[i][j + 1], cross, concrete)
    for i in range(0, lines, 10):
        for j in range(girders):
            m.support(grid[i][j], "dz")
    for k in range(cases):
        lc = m.load_case(f"axles {k}")
        lc.self_weight()
        i = 1 + (k * 7) % (lines - 2)
        for di in (0, 1):
            lc.nodal_force(grid[i + di][k % girders], fz=-150.0e3)
    return m, [node for row in grid for node in row]


def fingerprint(results, nodes, cases, step=37):
    """Displacements and reactions of every `step`-th node in every case, as
    exact float tuples (compared for bit equality)."""
    out = []
    for c in range(cases):
        for n in nodes[::step]:
            out.append(tuple(results.node_disp(n, d, c) for d in ("dx", "dy", "dz", "rx", "ry", "rz")))
            out.append(results.reaction(n, "dz", c))
    return out
