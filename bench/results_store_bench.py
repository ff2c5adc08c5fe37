"""The results store and the mesh files on a solved grillage of about 10^5
bars with three load cases: Model.results_to_json, results_from_json,
Model.vtu_string and Model.write_xdmf (best of three, time and MB/s), against
json.dumps(obj, indent=2) and json.loads on the same store data, and meshio
writing the same mesh and fields (ASCII VTU, XDMF with XML data) when meshio
is installed.  Not a test: it prints figures and asserts nothing.

Usage: results_store_bench.py [N]   (an N x N grid of nodes, default 224)"""
import json
import os
import sys
import tempfile
import time

import vantelorix as vx


def grillage(n):
    m = vx.Model("spatiale")
    mat = m.add_material(E=3.5e10, nu=0.2, rho=2500.0)
    sec = m.add_section(sx=0.5, ix=0.02, iy=0.04, iz=0.04)
    ids = [[m.add_node(2.0 * i, 2.0 * j, 0.0) for j in range(n)] for i in range(n)]
    bars = []
    for i in range(n):
        for j in range(n):
            if i + 1 < n:
                bars.append(m.add_bar(ids[i][j], ids[i + 1][j], sec, mat))
            if j + 1 < n:
                bars.append(m.add_bar(ids[i][j], ids[i][j + 1], sec, mat))
    for i in (0, n - 1):
        for j in range(n):
            m.support(ids[i][j], "dx dy dz rx ry rz")
    for c in range(3):
        lc = m.load_case(f"c{c}")
        for k, b in enumerate(bars):
            if (k + c) % 3 == 0:
                lc.bar_uniform(b, wz=-1000.0 - k % 7)
    return m, len(bars)


def best(f, runs=3):
    out, t = None, float("inf")
    for _ in range(runs):
        t0 = time.perf_counter()
        out = f()
        t = min(t, time.perf_counter() - t0)
    return out, t


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 224
    m, n_bars = grillage(n)
    r = m.solve()
    print(f"grillage {n}x{n}: {n * n} nodes, {n_bars} bars, 3 cases")
    rows = []
    text, t = best(lambda: m.results_to_json(r))
    mb = len(text.encode()) / 1e6
    rows.append(("results_to_json", t, mb))
    _, t = best(lambda: vx.results_from_json(text))
    rows.append(("results_from_json", t, mb))
    obj = json.loads(text)
    dumped, t = best(lambda: json.dumps(obj, indent=2))
    rows.append(("json.dumps(indent=2)", t, len(dumped) / 1e6))
    _, t = best(lambda: json.loads(text))
    rows.append(("json.loads", t, mb))
    vtu, t = best(lambda: m.vtu_string(r))
    rows.append(("vtu_string", t, len(vtu) / 1e6))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "m.xdmf")
        _, t = best(lambda: m.write_xdmf(r, path))
        rows.append(("write_xdmf", t, os.path.getsize(path) / 1e6))
        try:
            import meshio
            import numpy as np
            import xml.etree.ElementTree as ET

            piece = ET.fromstring(vtu).find("UnstructuredGrid/Piece")
            pts = np.array(piece.find("Points/DataArray").text.split(), float).reshape(-1, 3)
            conn = np.array(piece.find("Cells/DataArray").text.split(), int).reshape(-1, 2)
            pdata = {a.get("Name"): np.array(a.text.split(), float).reshape(-1, 3)
                     for a in piece.find("PointData")}
            cdata = {a.get("Name"): [np.array(a.text.split(), float)] for a in piece.find("CellData")}
            mesh = meshio.Mesh(pts, [("line", conn)], point_data=pdata, cell_data=cdata)
            for name, fmt, kw in (("meshio vtu ascii", "vtu", {"binary": False}),
                                  ("meshio xdmf XML", "xdmf", {"data_format": "XML"})):
                p = os.path.join(tmp, "peer." + fmt)
                _, t = best(lambda: meshio.write(p, mesh, file_format=fmt, **kw))
                rows.append((name, t, os.path.getsize(p) / 1e6))
        except ImportError:
            print("(meshio not installed: no mesh peer figures)")
    print(f"{'operation':>22} {'s':>8} {'MB':>8} {'MB/s':>8}")
    for name, t, size in rows:
        print(f"{name:>22} {t:8.3f} {size:8.1f} {size / t:8.1f}")
    times = {name: t for name, t, _ in rows}
    print(f"writer vs json.dumps: {times['json.dumps(indent=2)'] / times['results_to_json']:.1f}x, "
          f"reader vs json.loads: {times['json.loads'] / times['results_from_json']:.1f}x")


if __name__ == "__main__":
    main()
