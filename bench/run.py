"""Runs every benchmark of bench/ in one go (what `make bench` calls): the
grillage program at 1, 2, 4 and 8 workers, the phasing timeline, Date events on a deck cast span by span (and
the same timeline from Python under each creep kernel, time per stage and peak memory), a staged girder with one
loss-tracked tendon a bar under each kernel,
Model.solve against CHOLMOD alone (the grillage at 40k and 150k DOFs with 1 and 50 cases in one run, whose
displacements must agree with CHOLMOD's to 1e-8, the whole solve over the sizes from 5k to 1M DOFs, and the
spatial decks whose digits may be in doubt from 5k to 400k, time and peak memory), the 40 x 40 and 100 x 100 grillages against OpenSeesPy,
Results.envelope over many combinations against numpy,
the YAML deck reader against PyYAML's C loader, the memory of long time histories, reading results back at two
sizes, the peer comparison, the plastic soil-spring driver against its floor,
the co-rotational comparison, cable statics
against its LDLT floor, the phasing snapshot text against json, the dense buckling pencils against
scipy.linalg.eigh, modal analysis of a steel deck on short bearing bars, lateral-torsional buckling on 4 to 400 bars, the wind synthesis against numpy, the mean-wind case on piers, influence lines and sweeps, the P-Delta peer comparison and the influence-surface
kernels (Delaunay against scipy.spatial.Delaunay), the fibre mesher against scipy.spatial.Voronoi and the
material-nonlinear fibre frame against OpenSeesPy, and the solve of a bedded grillage loaded on every bar.  Not a test: it prints
figures and asserts nothing."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bench", "grillage_bench")
    for workers in (1, 2, 4, 8):
        print(f"== grillage_bench, VLX_NUM_THREADS={workers}", flush=True)
        subprocess.run([program], check=True, env={**os.environ, "VLX_NUM_THREADS": str(workers)})
    print("== phasing_bench: segmental timeline against one solve on the factored deck", flush=True)
    subprocess.run([os.path.join(os.path.dirname(program), "phasing_bench")], check=True)
    subprocess.run([sys.executable, os.path.join(HERE, "phasing_peers_bench.py"), "--program",
                    os.path.join(os.path.dirname(program), "phasing_bench")], check=True)
    print("== Date events on a deck cast span by span, 10 to 160 stages, 1 worker", flush=True)
    subprocess.run([os.path.join(os.path.dirname(program), "phasing_date_bench"), "--span-by-span"], check=True,
                   env={**os.environ, "VLX_NUM_THREADS": "1"})
    print("== the same timeline from Python, each creep kernel: time per stage and peak memory at 10, 40 and 160",
          "stages (volterra 10, 20, 40), 1 worker", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "phasing_timeline_bench.py")], check=True,
                   env={**os.environ, "VLX_NUM_THREADS": "1"})
    print("== precast strand beams whose losses are read along their bars: 1 and 32 bars, a deck of 40, 1 worker",
          flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "strand_losses_bench.py")], check=True,
                   env={**os.environ, "VLX_NUM_THREADS": "1"})
    print("== a three-span girder with 10 friction tendons whose losses are read along their bars, 20 dates, 1 worker",
          flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "pt_friction_losses_bench.py")], check=True,
                   env={**os.environ, "VLX_NUM_THREADS": "1"})
    print("== a three-span girder in 20 stages, one loss-tracked friction tendon a bar (4, 12, 24), 30 dates, each",
          "creep kernel: time, peak memory and growth with the tendons", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "creep_tendons_bench.py")], check=True)
    print("== Model.solve against CHOLMOD alone", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "solve_grillage_bench.py"), "--program", program], check=True)
    print("== the grillage at 40k and 150k DOFs, 1 and 50 cases, one worker, against CHOLMOD in one run", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "static_floor_bench.py"), "--program", program, "--sizes",
                    "40000,150000", "--workers", "1", "--reps", "5"], check=True)
    print("== solve_static against CHOLMOD alone from 5k to 1M DOFs, 1 and 50 cases, 1 and all workers", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "static_floor_bench.py"), "--program", program], check=True)
    print("== solve_static against CHOLMOD alone on the spatial decks: held at one abutment, guided, uneven bars,",
          "stiff cross-girders; 5k to 400k DOFs, 1 and 50 cases, 1 worker, time and peak memory", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "static_floor_bench.py"), "--program", program, "--decks",
                    "held,guided,uneven,stiff", "--sizes", "5000,40000,150000,400000", "--workers", "1"], check=True)
    print("== the 40 x 40 and 100 x 100 grillages against OpenSeesPy's fastest correct system, same unknowns",
          flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "grillage_peer_bench.py")], check=True)
    print("== Results.envelope over 1,000 combinations of 50 cases against a numpy loop", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "envelope_bench.py")], check=True)
    print("== YAML deck read and lowering against PyYAML's C loader", flush=True)
    deck_program = os.path.join(os.path.dirname(program), "deck_bench")
    subprocess.run([sys.executable, os.path.join(HERE, "deck_bench.py"), deck_program], check=True)
    print("== reading results back at two sizes", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "read_results_bench.py")], check=True)
    print("== results store and mesh files against json and meshio", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "results_store_bench.py")], check=True)
    print("== vantelorix, PyNite and OpenSeesPy", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "peers_bench.py")], check=True)
    print("== plastic soil springs against one factorisation plus as many solves", flush=True)
    subprocess.run([os.path.join(os.path.dirname(program), "plastic_soil_bench")], check=True)
    print("== lane placements on long influence lines against a numpy floor", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "traffic_bench.py"),
                    os.path.join(os.path.dirname(program), "traffic_bench")], check=True)
    for shape in ("building", "deck"):
        print(f"== co-rotational Newton, vantelorix and OpenSeesPy ({shape})", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "corot_bench.py"), "--shape", shape], check=True)
    print("== cable statics on a cable-stayed deck against its LDLT floor", flush=True)
    subprocess.run([os.path.join(os.path.dirname(program), "cable_bench")], check=True)
    print("== buckling_modes and lateral_torsional_buckling against scipy.linalg.eigh", flush=True)
    stability_program = os.path.join(os.path.dirname(program), "stability_bench")
    subprocess.run([sys.executable, os.path.join(HERE, "stability_eigen_bench.py"), stability_program], check=True)
    print("== lateral_torsional_buckling of a girder cut into 4 to 400 bars", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "ltb_member_bench.py")], check=True)
    print("== modal_analysis (complete, consistent mass) against scipy.linalg.eigh and OpenSeesPy", flush=True)
    modal_program = os.path.join(os.path.dirname(program), "modal_bench")
    subprocess.run([sys.executable, os.path.join(HERE, "modal_eigen_bench.py"), modal_program], check=True)
    print("== modal_analysis and modal_frequencies of a steel deck on short bearing bars, 1 m and 0.5 m bars", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "modal_stiff_parts_bench.py")], check=True)
    print("== time_integrate (Newmark, HHT) on a 10,000-DOF deck, 10,000 steps, engine alone", flush=True)
    th_program = os.path.join(os.path.dirname(program), "time_history_bench")
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([th_program, tmp], check=True, env={**os.environ, "VLX_NUM_THREADS": "1"})
    print("== Model.time_history (Newmark, HHT) on the same deck against OpenSeesPy, both from Python", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "time_history_peers_bench.py")], check=True)
    print("== bar_force_history per row per bar from 300 to 3,000 free DOFs, every bar of a 940-bar deck", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "bar_force_history_bench.py")], check=True)
    print("== time_history memory against its returned channels, harmonic_force rows, the 30 % rule", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "dynamics_memory_bench.py")], check=True)
    print("== wind synthesis at 1, 2, 4 and 8 workers against numpy", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "wind_synthesis_bench.py")], check=True)
    print("== influence lines against CHOLMOD alone, moving-load sweeps against numpy", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "influence_bench.py"),
                    os.path.join(os.path.dirname(program), "influence_bench")], check=True)
    print("== section properties and RC capacity against sectionproperties and concreteproperties", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "section_peers_bench.py")], check=True)
    print("== RC section check: utilization and verdict of one action, one capacity search", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "rc_check_bench.py")], check=True)
    print("== RC capacity on the pier, walls 4:1 to 32:1 (one turned and moved), a deck slab strip, a box girder and "
          "an I-girder: planes per check, checks the fine grid answered", flush=True)
    subprocess.run([os.path.join(os.path.dirname(program), "rc_capacity_bench")], check=True)
    print("== phasing snapshot writer and reader against json", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "snapshot_bench.py"),
                    os.path.join(os.path.dirname(program), "snapshot_bench")], check=True)
    print("== legacy decks: read, lex and run against Python's tokenizer", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "rk5_bench.py"),
                    os.path.join(os.path.dirname(program), "rk5_bench")], check=True)
    print("== legacy decks building a grillage model: GENER and line decks against direct appends", flush=True)
    subprocess.run([os.path.join(os.path.dirname(program), "rk5_model_bench")], check=True)
    print("== legacy deck on the strict path: EXEC CHARG against solve_static, RESU rendering", flush=True)
    subprocess.run([os.path.join(os.path.dirname(program), "rk5_strict_bench")], check=True)
    print("== converted-deck scripts: deck_to_python against a Python f-string loop", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "emit_bench.py"),
                    os.path.join(os.path.dirname(program), "emit_bench")], check=True)
    print("== spectral buffeting against numpy, temporal wind on the same deck", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "wind_buffeting_bench.py")], check=True)
    print("== the mean-wind case on a viaduct's piers against the linear load between their end pressures",
          flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "wind_mean_bench.py")], check=True)
    print("== flutter against the number of modes: chain decks, twin decks, spatial decks against the decks held to "
          "heave and twist, nearly twin decks against exact twins, an arch footbridge of 44 to 140 modes", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "flutter_modes_bench.py")], check=True)
    print("== temporal wind on the time-integration deck, stage by stage", flush=True)
    subprocess.run([os.path.join(os.path.dirname(program), "wind_temporal_bench")], check=True)
    print("== P-Delta: vantelorix, PyNite and OpenSeesPy", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "pdelta_peers_bench.py")], check=True)
    print("== influence surfaces: Delaunay against scipy.spatial.Delaunay, scattered and grid scans", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "surface_bench.py"),
                    os.path.join(os.path.dirname(program), "surface_bench")], check=True)
    print("== fibre meshes against scipy.spatial.Voronoi", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "fiber_mesh_bench.py"),
                    os.path.join(os.path.dirname(program), "fiber_mesh_bench")], check=True)
    print("== fibre section engine against a numpy floor; interaction curves", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "fiber_engine_bench.py"),
                    os.path.join(os.path.dirname(program), "fiber_engine_bench")], check=True)
    print("== material-nonlinear frame of fibre bars, vantelorix and OpenSeesPy", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "material_nl_peers_bench.py")], check=True)
    print("== IPE 300 portal of fibre bars near its sway mechanism, vantelorix and OpenSeesPy", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "fiber_portal_peers_bench.py")], check=True)
    print("== moment-curvature of the RC and IPE sections at several axial forces, vantelorix and OpenSeesPy",
          flush=True)
    for section, axial in (("rc", -1.5e6), ("rc", 0.0), ("ipe", 0.0), ("ipe", -5e5)):
        subprocess.run([sys.executable, os.path.join(HERE, "moment_curvature_peers_bench.py"), "--section", section,
                        f"--axial={axial!r}"], check=True)
    print("== fire: section heating against numpy, structural fire solve of a girder", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "fire_bench.py")], check=True)
    print("== fire: a continuous RC rib at 0.98 of its collapse load, 4 and 16 bars a span", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "fire_collapse_bench.py")], check=True)
    print("== a bedded grillage loaded on every bar: the solve with its check of the loads' directions", flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "bar_load_directions_bench.py")], check=True)


if __name__ == "__main__":
    main()
