"""Section properties and RC bending capacity, vantelorix against
sectionproperties and concreteproperties on the same geometries: a rectangle
with a void, a trapezoidal box with cantilevers, a two-cell box, an I girder
and a channel (full-thickness walls for the finite-element peer, mid-lines
for the thin-walled model), printing each quantity both tools define side by
side and the times; then the pure-bending capacity of a singly reinforced
rectangle (parabola-rectangle concrete, steel limited to 0.045).

vantelorix runs under this interpreter, the peers under bench/.venv (made by
`make bench` from bench/requirements.txt).  Not a test: it prints figures."""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# Thin-walled geometries: nodes (y, z), branches (a, b, t), cells.
GEOMS = {
    "trapezoidal box with cantilevers": (
        [(-4.0, 1.0), (-3.0, 1.0), (3.0, 1.0), (4.0, 1.0), (1.5, -1.0), (-1.5, -1.0)],
        [(0, 1, 0.25), (1, 2, 0.25), (2, 3, 0.25), (5, 1, 0.4), (2, 4, 0.4), (4, 5, 0.3)],
        [[(1, -1), (3, -1), (5, -1), (4, -1)]]),
    "two-cell box": (
        [(-2.0, -1.0), (0.0, -1.0), (2.0, -1.0), (2.0, 1.0), (0.0, 1.0), (-2.0, 1.0)],
        [(0, 1, 0.2), (1, 2, 0.2), (2, 3, 0.2), (3, 4, 0.2), (4, 5, 0.2), (5, 0, 0.2), (1, 4, 0.2)],
        [[(0, 1), (6, 1), (4, 1), (5, 1)], [(1, 1), (2, 1), (3, 1), (6, -1)]]),
    "I girder": (
        [(-0.2, -0.6), (0.0, -0.6), (0.2, -0.6), (-0.2, 0.6), (0.0, 0.6), (0.2, 0.6)],
        [(0, 1, 0.03), (1, 2, 0.03), (3, 4, 0.03), (4, 5, 0.03), (1, 4, 0.015)], []),
    "channel": (
        [(0.1, -0.15), (0.0, -0.15), (0.0, 0.15), (0.1, 0.15)],
        [(0, 1, 0.01), (1, 2, 0.008), (2, 3, 0.01)], []),
}
RECT_VOID = ([(0.0, 0.0), (1.0, 0.0), (1.0, 2.0), (0.0, 2.0)], [(0.2, 0.3), (0.7, 0.3), (0.7, 1.4), (0.2, 1.4)])
RC = dict(b=0.3, h=0.5, d=0.45, area=1.5e-3, fcd=20e6, eps_c2=0.002, eps_cu2=0.0035, n=2.0, fyd=435e6, es=200e9)


def ours():
    import vantelorix as vx

    out = {}
    ext, hole = RECT_VOID
    poly = vx.PolygonSection()
    for p in ext:
        poly.add_vertex(*p)
    poly.add_void(hole)
    reps = 2000
    t0 = time.perf_counter()
    for _ in range(reps):
        pp = poly.compute()
    out["rectangle with a void"] = dict(time=(time.perf_counter() - t0) / reps, area=pp.area, cy=pp.centroid[0],
                                        cz=pp.centroid[1], iy=pp.iy, iz=pp.iz, iyz=pp.iyz)
    for name, (nodes, branches, cells) in GEOMS.items():
        s = vx.ThinWallSection()
        for p in nodes:
            s.add_node(*p)
        for a, b, t in branches:
            s.add_branch(a, b, t)
        for c in cells:
            s.add_cell(c)
        t0 = time.perf_counter()
        for _ in range(reps):
            p = s.compute()
        out[name] = dict(time=(time.perf_counter() - t0) / reps, area=p.area, cy=p.centroid[0], cz=p.centroid[1],
                         iy=p.iy, iz=p.iz, iyz=p.iyz, j=p.j, scy=p.shear_centre[0], scz=p.shear_centre[1],
                         iw=p.warping_constant, a_sy=p.a_sy, a_sz=p.a_sz)
    r = vx.RcSection()
    r.set_concrete(RC["fcd"], RC["eps_c2"], RC["eps_cu2"], RC["n"], RC["es"])
    r.set_concrete_rectangle(RC["b"], RC["h"], 1, 1000)
    r.add_rebar(0.0, RC["d"] - RC["h"] / 2, RC["area"], RC["fyd"])
    t0 = time.perf_counter()
    n, my, mz = r.capacity(0.0, 1.0, 0.0)
    out["rc"] = dict(time=time.perf_counter() - t0, m=my)
    return out


def peer():
    import numpy as np
    from shapely.geometry import Polygon as SPoly
    from shapely.ops import unary_union
    from sectionproperties.analysis.section import Section
    from sectionproperties.pre.geometry import Geometry

    def analyse(geom, mesh):
        t0 = time.perf_counter()
        geom.create_mesh(mesh_sizes=[mesh])
        sec = Section(geom)
        sec.calculate_geometric_properties()
        sec.calculate_warping_properties()
        t = time.perf_counter() - t0
        cx, cy = sec.get_c()
        ixx, iyy, ixy = sec.get_ic()
        scx, scy = sec.get_sc()
        asx, asy = sec.get_as()
        return dict(time=t, area=sec.get_area(), cy=cx, cz=cy, iy=ixx, iz=iyy, iyz=ixy, j=sec.get_j(),
                    scy=scx - cx, scz=scy - cy, iw=sec.get_gamma(), a_sy=asx, a_sz=asy)

    out = {}
    ext, hole = RECT_VOID
    g = Geometry(SPoly(ext, [hole]))
    t0 = time.perf_counter()
    g.create_mesh(mesh_sizes=[0.01])
    sec = Section(g)
    sec.calculate_geometric_properties()
    t = time.perf_counter() - t0
    cx, cy = sec.get_c()
    ixx, iyy, ixy = sec.get_ic()
    out["rectangle with a void"] = dict(time=t, area=sec.get_area(), cy=cx, cz=cy, iy=ixx, iz=iyy, iyz=ixy)
    for name, (nodes, branches, cells) in GEOMS.items():
        walls = []
        for a, b, t in branches:
            pa, pb = np.array(nodes[a]), np.array(nodes[b])
            d = (pb - pa) / np.linalg.norm(pb - pa)
            nrm = np.array([-d[1], d[0]]) * t / 2
            walls.append(SPoly([pa + nrm, pb + nrm, pb - nrm, pa - nrm]))
        shape = unary_union(walls)
        tmin = min(t for _, _, t in branches)
        out[name] = analyse(Geometry(shape), (tmin / 2) ** 2)

    from concreteproperties.concrete_section import ConcreteSection
    from concreteproperties.material import Concrete, SteelBar
    import concreteproperties.stress_strain_profile as ssp
    from sectionproperties.pre.library import concrete_rectangular_section

    conc = Concrete("C", 2.4e-6, ssp.ConcreteLinear(elastic_modulus=30e3), "lightgrey",
                    ssp.EurocodeParabolicUltimate(compressive_strength=RC["fcd"] / 1e6,
                                                  compressive_strain=RC["eps_c2"], ultimate_strain=RC["eps_cu2"],
                                                  n=RC["n"]), 0.0)
    steel = SteelBar("S", 7.85e-6, ssp.SteelElasticPlastic(yield_strength=RC["fyd"] / 1e6,
                                                           elastic_modulus=RC["es"] / 1e6, fracture_strain=0.045),
                     "grey")
    geom = concrete_rectangular_section(d=RC["h"] * 1e3, b=RC["b"] * 1e3, dia_top=0.0, area_top=0.0, n_top=0,
                                        c_top=0.0, dia_bot=43.7, area_bot=RC["area"] * 1e6, n_bot=1,
                                        c_bot=(RC["h"] - RC["d"]) * 1e3 - 43.7 / 2, n_circle=16,
                                        conc_mat=conc, steel_mat=steel)
    cs = ConcreteSection(geom)
    t0 = time.perf_counter()
    res = cs.ultimate_bending_capacity(theta=0, n=0)
    out["rc"] = dict(time=time.perf_counter() - t0, m=abs(res.m_x) / 1e6 * 1e3)  # N mm -> N m
    return out


def main():
    if "--peer" in sys.argv:
        print(json.dumps(peer()))
        return
    mine = ours()
    peer_python = os.path.join(HERE, ".venv", "bin", "python")
    done = subprocess.run([peer_python, os.path.abspath(__file__), "--peer"], capture_output=True, text=True)
    if done.returncode != 0:
        print("peer run failed:\n" + done.stderr[-2000:])
        return
    theirs = json.loads(done.stdout.strip().splitlines()[-1])
    keys = ["area", "cy", "cz", "iy", "iz", "iyz", "j", "scy", "scz", "iw", "a_sy", "a_sz"]
    for name in ["rectangle with a void", *GEOMS]:
        a, b = mine[name], theirs[name]
        print(f"== {name}: vantelorix {a['time'] * 1e6:9.2f} us, sectionproperties {b['time'] * 1e3:9.1f} ms, "
              f"ratio {b['time'] / a['time']:9.0f}x")
        for k in keys:
            if k in a and k in b and a[k] is not None:
                ref = b[k]
                rel = abs(a[k] - ref) / max(abs(ref), 1e-30)
                print(f"   {k:5s} {a[k]: .6e} {ref: .6e}  rel diff {rel:.2e}")
    a, b = mine["rc"], theirs["rc"]
    print(f"== RC pure bending: vantelorix {a['m']:.6e} N m ({a['time'] * 1e3:.2f} ms), concreteproperties "
          f"{b['m']:.6e} N m ({b['time'] * 1e3:.1f} ms), rel diff {abs(a['m'] - b['m']) / b['m']:.3%}")


if __name__ == "__main__":
    main()
