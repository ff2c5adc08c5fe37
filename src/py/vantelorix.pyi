"""Type stub of vantelorix, written by scripts/gen_stubs.py from the module's
registered signatures and docstrings: do not edit by hand."""
from typing import Any, final


@final
class Model:
    """A structural model built incrementally from Python (`vantelorix.Model`)."""
    def __new__(cls, option='spatiale') -> Model: ...
    def add_material(self, /, E, nu=0.2, rho=None, g_dyn=9.81, alpha_temp=None, name=None) -> Any:
        """Add a material; returns its id. `E` is Young's modulus."""
    def add_section(self, /, sx=0.0, sy=None, sz=None, ix=0.0, iy=0.0, iz=0.0, ipol=None, vy=None, wy=None, vz=None, wz=None, name=None, exty=None, extz=None) -> Any:
        """Add a constant cross-section; returns its id. Omit `sy`/`sz` to ignore shear. `exty`, `extz`:
        the shear centre's offset from the centroid along local y and z, read by
        `lateral_torsional_buckling` on a monosymmetric section under axial force (the section's
        other analyses take the bar on its centroid)."""
    def add_section_var_lin(self, /, origin, extremity, axis, name=None) -> Any:
        """Add a **linearly-varying** section (CARA VAR LIN): rectangular props at the origin and
        extremity ends, the height varying linearly and the width constant. `axis` ('y' or 'z') names the
        local axis the height runs along, so the inertia about the *other* axis is the cubic one:
        `axis='z'` makes `iy` = h³ (h linear between the cube roots of the end `iy`) and `iz` linear, for a
        section deepening along local z; `axis='y'` makes `iz` cubic and `iy` linear. `sx`, `ix`, `sy`,
        `sz` vary linearly. Each station is a dict of section props — `sx`, `ix`, `iy`, `iz` (required for
        the active DOFs) plus optional `sy`/`sz`/`ipol`. Returns the section id."""
    def add_section_var_para(self, /, origin, mid, extremity, name=None) -> Any:
        """Add a **parabolically-varying** section (CARA VAR PARA): a `1/P` parabola through the origin,
        mid and extremity stations (each a dict of section props, as in `add_section_var_lin`). All four
        rigidities (`sx`, `ix`, `iy`, `iz`) must be strictly positive at every station. Returns the id."""
    def add_node(self, /, x, y, z) -> Any:
        """Add a node at `(x, y, z)`; returns its id."""
    def add_bar(self, /, n1, n2, section, material, beta=0.0, ry_or=False, rz_or=False, ry_ex=False, rz_ex=False, ecc_or=None, ecc_ex=None) -> Any:
        """Add a bar between two node ids; returns its id. Optional ART moment releases per end and rigid
        eccentric end offsets `ecc_or`/`ecc_ex` (global frame `[ex, ey, ez]`; omit/`None` ⇒ on-axis)."""
    def bar_soil(self, /, bar, kfx=0.0, kfy=0.0, kfz=0.0, kmx=0.0) -> Any:
        """Set a single uniform Winkler soil on a bar: per-unit-length moduli along local ox/oy/oz (`kfx/kfy/kfz`)
        and torsion about ox (`kmx`). Clears any per-zone soil on that bar."""
    def bar_soil_zones(self, /, bar, zones) -> Any:
        """Set **per-zone** (piecewise-constant) Winkler soil on a bar: `zones` is a list of
        `[kfx, kfy, kfz, kmx, x_end]` where `x_end` is the absolute abscissa of each zone's far edge
        (ascending; the last should equal the bar length). Takes precedence over `bar_soil`."""
    def add_cable_element(self, /, n1, n2, l0, ea, w=0.0) -> Any:
        """Add a **catenary cable element** between node ids `n1` and `n2`; returns its id (own namespace,
        distinct from bars). `l0` = unstrained length, `ea` = axial rigidity, `w` = weight per unit
        unstrained length acting along global -Z. The weight is ELEMENT data (always active in
        `solve_cable_static`), not a load-case entry. Cables are
        consumed only by the geometric-NL driver; every linear/iterative solve rejects them."""
    def add_carriageway(self, /, bars, chargeable_width, bridge_class=1) -> Any:
        """Add a road carriageway over the deck-line `bars` with the chargeable width `chargeable_width` (m) and
        the Fascicule 61 bridge class `bridge_class` (1, 2 or 3); returns a `Carriageway` divided into lanes.
        The model is not changed."""
    def support(self, /, node, dofs, rot_alpha=None) -> Any:
        """Add a rigid support, blocking the space-separated DOFs (e.g. `"dx dy dz rx ry rz"`).

        `rot_alpha` (radians) rotates the support frame about global Z: the blocked DOFs then act along the
        rotated (skewed / inclined) support axes — e.g. a roller on a slope."""
    def elastic_support(self, /, node, kx=None, ky=None, kz=None, krx=None, kry=None, krz=None, rot_alpha=None) -> Any:
        """Add a diagonal **elastic** support: per-DOF spring stiffness (`None`/omit ⇒ no spring on that DOF).

        `rot_alpha` (radians) rotates the support frame about global Z (inclined elastic support)."""
    def elastic_full_support(self, /, node, k, rot_alpha=None) -> Any:
        """Add a **coupled** elastic support: the symmetric 6x6 support stiffness given as its
        **column-packed lower triangle** `[K00, K10..K50, K11, K21..K51, K22, ..., K55]` (21 entries), in the
        support frame (`rot_alpha` rotates it about global Z). The spring DOFs are left free; the coupled
        reaction is `R = -K*u`."""
    def unilateral_support(self, /, node, dofs, sign=1.0) -> Any:
        """Add a **compression-only (DECOL) unilateral** support on the space-separated `dofs`. Each blocked DOF
        carries a reaction only of the given `sign` (`+1` ⇒ R ≥ 0, `−1` ⇒ R ≤ 0) and otherwise lifts off.
        Resolve with `solve_uplift`."""
    def soil_spring(self, /, node, dof='dz', f_lo=0.0, f_hi=...) -> Any:
        """Mark an existing elastic-support DOF as a **nonlinear Winkler soil spring**: its reaction is
        clamped to `[f_lo, f_hi]`. No-tension soil ⇒ `f_lo=0`; a bearing cap ⇒ finite `f_hi`. The elastic
        stiffness is taken from the matching `elastic_support` entry. Resolve with
        `solve_plastic_soil`."""
    def load_case(self, /, name=None) -> Any:
        """Create a load case and return a handle to add loads to it."""
    def wind_loadcase(self, /, field, name=None) -> Any:
        """**Mean wind.** Turn the `WindField` into a new load case of the model (optional `name`): drag,
        lift and the aerodynamic torque of every bar as loads that follow the velocity pressure along it
        (uniform on a bar at one height). Returns its `LoadCase` handle; a failure adds no case and
        consumes no id."""
    def write_vtu(self, /, results, path) -> Any:
        """**VTU export (ParaView).** Write a `.vtu` with the bar mesh and, for every case of the results, its
        displacements (`disp_{key}`) on the points and its bar end forces at both ends (`N_origin_{key}` ..
        `Mz_extremity_{key}`) on the cells; the key is the case's label (an etat label, `final`, `min`,
        `max`), else `case{id}` for a load case, else `state{i}` for the i-th case."""
    def vtu_string(self, /, results) -> Any:
        """The VTU document as a string (same content as `write_vtu`)."""
    def write_xdmf(self, /, results, path) -> Any:
        """**XDMF export (ParaView/HDF-style).** Same mesh + fields as `write_vtu`, in XDMF."""
    def results_to_json(self, /, results, generator='vantelorix', note='') -> Any:
        """**INF-4 results store.** Serialize the solved results to a JSON string (round-trips via
        `results_from_json`). `generator`/`note` are recorded as provenance."""
    def scattered_influence_surface(self, /, kind, node_ids, load_comp=2, node=None, comp=2, bar=None, xi=1.0, force_comp='my', along=None) -> Any:
        """The `ScatteredInfluenceSurface` of one effect (the effect arguments of `influence_line`) over the deck
        nodes `node_ids` in any layout: one unit-load sweep gives the ordinate at each node. On each bar
        joining two of the nodes the surface reads the load standing on that bar (its own interior shape, the
        section's own point included); between bars the line across the deck through the point meets the
        nearest bar on each side and the ordinate is linear between theirs (the lever rule). Where no bar lies
        on a side, the nodes' Delaunay triangles interpolate linearly (a cell with its four corners on one
        circle takes the diagonal from its lower-left to its upper-right corner in the deck's axes, whatever
        the order of `node_ids`, the bearing or the place). `along` is the deck's
        direction in plan `(dx, dy)` (any length): the surface is read across it, and the wheel patterns of
        `place_pattern` and `convoy` run `dx` along it and `dy` across it (to its left); None reads the deck
        along X. The model is only read; unilateral (compression-only) supports are held both ways."""
    def buckling_modes(self, /, ref_case=0) -> Any:
        """Linear buckling modes of load case index `ref_case`: K x = λ KG(N) x on the free DOFs, as
        `BucklingMode` objects in ascending `factor` (only compressive patterns buckle). A case that puts
        no axial force in any bar is refused. A unilateral (compression-only) support is taken as blocked only
        where the load presses it; one the load leaves unloaded or pulls is refused by node."""
    def buckling_modes_two_state(self, /, cte_case, var_case) -> Any:
        """Two-state buckling: the axial state of load case index `cte_case` is locked in and that of
        `var_case` amplified, [K − KG(N_cte)] x = λ KG(N_var) x; modes in ascending `factor`. A constant
        state that already buckles the structure is refused, and so is a unilateral (compression-only) support
        that the load up to the first multiplier leaves unloaded or pulls."""
    def buckling_modes_on_state(self, /, tangent, add_loads) -> Any:
        """Buckling about a saved state: the modes of [K_T − KG(state)] x = λ KG(add) x, `tangent` a
        `TangentState` of this model and `add_loads` a `PhaseLoads` list amplified by λ; `BucklingMode`s in
        ascending `factor`, empty when the added loads buckle nothing. A unilateral (compression-only) support
        that the state plus the loads up to the first multiplier leaves unloaded or pulls is refused by node."""
    def spectral_buffeting(self, /, modes, field, aero, zeta, gust_period=600.0) -> Any:
        """**Wind W-B — spectral buffeting.** Frequency-domain gust response from the model, its modal
        basis, a turbulence field and the mean-wind/aero field. `zeta` is the modal damping ratio. A yawed
        wind loads each bar with its cross-flow part, as the mean-wind case; cable elements are refused."""
    def spectral_buffeting_aeroelastic(self, /, modes, field, aero, zeta, gust_period=600.0, aeroelastic=True) -> Any:
        """**Wind W-D — aeroelastic buffeting.** As `spectral_buffeting`, plus motion-induced
        (self-excited) forces when `aeroelastic=True`."""
    def temporal_wind(self, /, field, aero, seed, dt, n_steps, opts, nodal_masses=...) -> Any:
        """**Wind W-C — temporal stochastic.** Synthesize wind histories (deterministic given `seed`) and
        time-step the response with Newmark + Rayleigh damping. A yawed wind loads each bar with its
        cross-flow part, as the mean-wind case; cable elements are refused. The mass is that of the bars
        plus `nodal_masses`, as `Model.time_history` takes them (the masses given to `modal_analysis` for
        the spectral route); DOFs without mass are condensed statically."""
    def flutter_speed(self, /, modes, aero, derivs, zeta, sweep) -> Any:
        """**Flutter.** The critical flutter wind speed of the deck: every mode of the `ModalResult` `modes`
        with ω > 1e-9 enters, each bar with an aerodynamic section of the `WindField` `aero` is a station,
        `derivs` (`AeroDerivatives`) gives the self-excited forces and `zeta` the modal structural damping
        (>= 0; 0 is the conservative case). Each mode's branch is followed up the speed from still air; the
        uniform wind speed is swept over `sweep` (`FlutterSweep`) and the first bracket in which a branch
        loses its damping bisected on that branch, to where its damping ratio crosses zero; returns a
        `FlutterResult`. Meant for a few to a few tens of elastic modes."""
    def solve(self, /) -> Any:
        """Run the linear-static analysis (factor once, solve all cases). Unilateral
        (compression-only) supports are held both ways, as rigid ones (`solve_uplift` resolves their
        contact)."""
    def solve_uplift(self, /) -> Any:
        """Static analysis with DECOL **unilateral** supports (`unilateral_support`): an active-set loop
        releases every support DOF whose reaction has the wrong sign (lift-off) and blocks it again when
        the node would penetrate the support. At a node whose axes a support turns (`rot_alpha`) the
        reaction and the travel are read along those axes. Every load case is resolved on its own; the
        results do not superpose. Without unilateral supports it is `solve()`."""
    def solve_plastic_soil(self, /) -> Any:
        """Static analysis with the **nonlinear Winkler soil springs** registered by `soil_spring`: each
        spring reaction is clamped to its `[f_lo, f_hi]` by correction forces found by initial-stress
        iteration on the one factorised linear stiffness, per load case. A spring acting along or about
        a horizontal axis of a skew support is refused. Without springs it is `solve()`."""
    def bar_soil_plastic(self, /, bar, axis='fz', p_lim=0.0, pos=True, neg=True) -> Any:
        """Mark a bar's elastic Winkler bed as **pseudo-plastic** on one local axis (`CARA PSE
        PLASTIQUE`): the bar's soil reaction yields when its **mean pressure
        along the bar** reaches `p_lim` (an `effort seuil plastique`, force per unit length). The
        elastic modulus is the bar's `bar_soil` entry on the chosen `axis`. The model
        computes the plastification on the *mean* pressure of the whole bar, so discretize the
        structure into several bars (one mean-pressure cell each). `pos`/`neg` mirror the
        `POS`/`NEG` (admit the reaction when the mean pressure is positive and/or negative). Resolve
        with `solve_plastic_soil_bars`."""
    def solve_plastic_soil_bars(self, /) -> Any:
        """Static analysis with the **pseudo-plastic bar soil** caps registered by `bar_soil_plastic`: the
        mean soil pressure along each capped bar is clamped to its band by a uniform local correction
        load found by initial-stress iteration on the one factorised linear stiffness, per load case."""
    def solve_uplift_capped(self, /, cap=None) -> Any:
        """`solve_uplift` with an iteration cap: at most `cap` linear solves per load case (None: 2 x managed
        DOFs + 10); reaching it raises the not-converged error."""
    def solve_uplift_plastic(self, /, caps) -> Any:
        """`solve_uplift` with elastoplastic **support yield caps** (`caps`: a sequence of `SupportYieldCap`):
        a capped support DOF sticks at its plastic offset, lifts off (unilateral DOFs) or yields at ±f_y.
        The load cases form a loading history: each starts from the offsets the previous one left (a
        settlement the case imposes adds to the offset). Returns `(Results, offsets)`, one final offset
        per cap in the order of `caps`."""
    def solve_uplift_plastic_capped(self, /, caps, cap=None) -> Any:
        """`solve_uplift_plastic` with an iteration cap: at most `cap` linear solves per load case (None:
        2 x managed DOFs + 10)."""
    def solve_plastic_soil_capped(self, /, cap=None) -> Any:
        """`solve_plastic_soil` with an iteration cap: at most `cap` linear solves per load case (None: 2000)."""
    def solve_plastic_soil_bars_capped(self, /, cap=None) -> Any:
        """`solve_plastic_soil_bars` with an iteration cap: at most `cap` linear solves per load case (None:
        2000)."""
    def model_fingerprint(self, /) -> Any:
        """The 64-bit structural fingerprint of the model: FNV-1a over the printed option, nodes, bars,
        sections, materials, supports and cable elements (not the load cases). Two models that differ
        only in their loads share it; it is deterministic within one build, not durable across builds."""
    def solve_cable_static(self, /, max_iterations=60, tol_rel=1e-10, substeps=1) -> Any:
        """Solve the model's single load case with its **catenary cable elements** coupled to the linear
        frame: each cable is an exact elastic catenary at the current positions of its anchors, the
        coupled system is solved by Newton iteration from the undeformed structure, with the loads and
        imposed support displacements applied in `substeps` equal steps (cable weights always in full).
        Returns a `CableStaticResults`. Forces are measured against forces and moments against moments,
        each residual entry above its rounding floor (a few ulps of the terms it sums and of the cables'
        force change under the rounding of their anchors' coordinates): a `tol_rel` asking for less is
        met at that floor, wherever the model sits."""
    def solve_cable_static_about(self, /, u0, max_iterations=60, tol_rel=1e-10, substeps=1) -> Any:
        """As `solve_cable_static`, starting the Newton iteration from the full
        displacement vector `u0` (6 global values per node, node creation order; typically
        `CableStaticResults.u_full()` of an earlier state). The start changes the path, not the
        equilibrium."""
    def tangent_of_cable_state(self, /, results) -> Any:
        """Save the coupled operator of a converged cable state (`results`, a `CableStaticResults` of this
        model) as a `TangentState`: the frame stiffness plus the tangent of every cable at the
        converged geometry, with the state and the current model fingerprint."""
    def linearized_increment_about(self, /, tangent, case) -> Any:
        """One solve of K_T du = F(case) against the saved coupled operator of a cable-state `tangent`
        (from `tangent_of_cable_state`), `case` the index of a load case of this model used as a live
        template (the other cases are ignored; support displacements are refused). Returns the
        displacement increment, 6 global values per node in node creation order, exact to first order
        about the saved state."""
    def cable_influence_about(self, /, tangent, node, comp, load_nodes, load_comp=2) -> Any:
        """The displacement influence line about a saved cable state: at each of `load_nodes` the
        translation `comp` (0 dx, 1 dy, 2 dz, global) of `node` under a unit global force along
        `load_comp` there, by one back-substitution on the coupled operator of `tangent` (from
        `tangent_of_cable_state`). Returns an `InfluenceLine`."""
    def solve_deck_camber(self, /, targets, max_iterations=30, tol_dev_rel=1e-09, inner_max_iterations=60, inner_tol_rel=1e-10, inner_substeps=1) -> Any:
        """The fabrication camber of deck nodes that makes the dead-load deformed profile meet a target
        profile: `targets` is a list of `(node, target_z)`. Each pass re-solves the model's single load
        case on a cambered copy (cable statics when the model has cables, else the linear solve).
        Without cables the deviations are subtracted from the camber; with cables the camber follows
        Newton steps on the sensitivity of the deformed profile to the camber (coupled tangent, Broyden
        updates, steps cut back), until the largest deviation is within `tol_dev_rel` x the span scale.
        Returns `CamberResults`. Ctrl-C stops the run between passes and iterations."""
    def solve_initial_state(self, /, unknowns, targets, init, max_iterations=30, tol_dev_rel=1e-09, least_squares=False, inner_tol_rel=1e-12, inner_newton_tol_rel=1e-13) -> Any:
        """Initial-state form finding: the unstrained lengths of cables (`("cable", id)`) and the
        unstrained-length shortenings of bars (`("bar", id)`) in `unknowns`, started from `init`, such
        that under the cable statics of the model's single load case each target `(node, comp, value)`
        (comp 0 = x, 1 = y, 2 = z) reaches its absolute coordinate. Gauss-Newton with the Jacobian from
        the coupled tangent and a least-squares SVD step; more targets than unknowns only with
        `least_squares`. Returns `FormFindingResults`; the model is not changed. Ctrl-C stops the run."""
    def solve_uelm(self, /, x_left, z_left, x_right, z_right, hanger_x, hanger_load, sag_node, sag, ea, w, segment_cables, cable_nodes, max_passes=30, tol_dev_rel=1e-09, inner_tol_rel=1e-12, inner_newton_tol_rel=1e-13) -> Any:
        """Two-stage form finding of an earth-anchored suspension span in the global X-Z plane: stage 1
        (see `uelm_stage1`) gives the funicular profile through `sag` at hanger `sag_node` and the
        segment lengths; stage 2 solves the cable statics of the model with them (`segment_cables` left
        to right, `cable_nodes` the interior nodes); an outer fixed point corrects the stage-1 inputs
        until the nodes meet the first profile. Returns `UelmResults`. Ctrl-C stops the run."""
    def solve_reglage(self, /, unknowns, targets, objective='l2', max_outer=30, tol_drift_rel=1e-10, tol_feas_rel=1e-09, inner_tol_rel=1e-10, inner_newton_tol_rel=1e-12) -> Any:
        """Reglage: the load-case amplitudes (`("case", id, weight, lower, upper)`) and additive cable
        unstrained-length adjustments (`("cable_l0", id, weight, lower, upper)`) in `unknowns` that bring
        every target `(kind, a, b, c, lower, upper)` into its goal while minimising the weighted norm of
        the factors (`objective` "l1", "l2" or "linf"). Target kinds: ("disp", node, dof, 0, ...),
        ("reaction", node, dof, 0, ...), ("bar_force", bar, end, comp, ...), ("cable_tension", cable,
        0, 0, ...); `lower == upper` asks for an equality, infinite sides are open. A template case is
        left out of the base state. Models with cables re-solve the cable statics at every pass; others
        superpose unit responses. A goal met to within the resolution of its measured state, and a factor
        moving by less than the observables can tell, count as met and settled. Every answer is checked
        against its optimality conditions. Returns `ReglageResults`; the model is not changed. Ctrl-C
        stops the run between passes."""
    def solve_nonlinear(self, /, max_iterations=30, tol_rel=1e-10, tol_abs=0.0, tol_energy_rel=1e-12, tol_energy_abs=0.0, substeps=1, max_backtracks=40) -> Any:
        """**Co-rotational** geometrically nonlinear static analysis of the model's single nodal-force load
        case: large displacements and rotations, full Newton with the consistent tangent, the load applied
        in `substeps` equal steps, a halving line search (`max_backtracks` trials) and a residual
        (`tol_rel` x force scale, floor `tol_abs`) plus energy (`tol_energy_rel`, `tol_energy_abs`)
        convergence test, at most `max_iterations` per substep. Bar releases, rigid end offsets and Winkler
        soil are handled inside the element; supports must be rigid and unturned. Returns
        `NonlinearResults`. Ctrl-C stops the run between iterations."""
    def add_fiber_bar(self, /, bar, fibers, laws, points=5) -> Any:
        """Make bar `bar` a force-based fibre bar for `solve_material_nl`: `fibers` `(y, z, area, law_index)` in
        the bar's local section axes, `laws` a list of `AmbientLaw`, `points` Gauss-Lobatto stations (1 to
        7, the ends included from 2). Nothing is checked here; the solve checks the bar, the section and
        the rule. A bar given twice makes every later solve fail."""
    def add_fiber_hinge(self, /, bar, fibers, laws, hinge_length, xi=0.5) -> Any:
        """Make bar `bar` a plastic hinge for `solve_material_nl`: one fibre section at relative abscissa `xi`
        whose rotation is its curvature times `hinge_length`, the rest of the bar rigid in bending; the
        bar's section needs both shear areas. Checked by the solve, like `add_fiber_bar`."""
    def solve_material_nl(self, /, max_iterations=60, tol_rel=1e-10, tol_abs=0.0, substeps=1, max_backtracks=40) -> Any:
        """Small-displacement static analysis of the model's single nodal-force load case with material
        nonlinearity in the fibre bars (the other bars stay linear): the load in `substeps` equal steps,
        full Newton with at most `max_iterations` iterations per substep and a halving line search
        (`max_backtracks` trials), converged when the largest residual component is within `tol_rel` x
        the largest load or internal-force component, or within `tol_abs`. Supports rigid and unturned; fibre bars without offsets, releases, soil or
        variable section. Returns `MaterialNlResults`; the model is not changed. Ctrl-C stops the run
        between iterations."""
    def solve_staged_construction(self, /, stages) -> Any:
        """Stage-by-stage construction: each `Stage` of `stages` switches its bars and supports on and off and
        is solved as one linear increment on the structure then active (idle nodes held, removed supports
        springing back); the increments accumulate. Returns a `Results` with one accumulated case per stage.
        Ctrl-C stops the run between stages. A stage whose accumulated state pulls on a unilateral
        (compression-only) support is refused, naming it (the stages hold such supports both ways)."""
    def solve_creep_phasing(self, /, concrete, t0, dates, case=0) -> Any:
        """Hold load case `case` (its position among the model's load cases), applied at the loading age `t0`
        days, while every bar creeps and shrinks under the `Concrete` law `concrete` over `dates` (days, in
        the given order), each step under the forces of the previous state. Returns a `Results` with one
        accumulated case per date. For a statically determinate member the deflection at date d is
        (1 + ratio * phi(d, t0)) times the elastic one, ratio being the law's creep strain ratio. A state that
        pulls on a unilateral (compression-only) support is refused, naming it."""
    def solve_creep_phasing_auto(self, /, concrete, t0, t_end, scheme='construction', d0=1.0, case=0) -> Any:
        """`solve_creep_phasing` over dates generated from `t0` to `t_end`: "construction" takes equal steps of
        4 to 8 days, "aging" blocks of four equal steps starting at `d0` and doubling block after block;
        both end at `t_end`."""
    def solve_phasage(self, /, concrete, t0, timeline, kernel='one_shot') -> Any:
        """Run a construction-phasing `Timeline` on this model from the clock start `t0` (days, the age of the
        concrete in place at the start) under the `Concrete` law `concrete`; `kernel` names the creep integrator of the timeline's date steps
        ("one_shot", "volterra" or "kelvin_chain"; "kelvin_chain" fits the law by a Kelvin chain at loading
        ages from 2^-10 to 116,800 days, within 5 % of its creep at every fitted age and halfway between them,
        and refuses a force change at a concrete age it does not serve, naming the age and the ages served).
        Returns a `Phasage`: one result case per `etat`, the final state last, and the origin ledgers. Ctrl-C
        stops the run between events. An event whose accumulated state pulls on a unilateral (compression-only)
        support standing then is refused, naming it (the linear stages hold such supports both ways)."""
    def resume_phasage(self, /, concrete, snapshot_json, timeline) -> Any:
        """Continue a phasing run from a save point: `snapshot_json` is the text of `Phasage.snapshot_json`
        (or of `read_snapshot`), `timeline` the events that follow the save point. The model and the
        `Concrete` law must be those the snapshot was saved under (both fingerprints are checked). Returns a
        `Phasage` whose states are those of the uninterrupted run: the saved `etat` states first, then the
        suffix's; `resumed_from()` gives the save point. Ctrl-C stops the run between events."""
    def solve_phasage_variants(self, /, concrete, t0, prefix, branches) -> Any:
        """Run the `Timeline` `prefix` once, then each `Timeline` of `branches` from its own copy of the
        prefix state (one-shot creep kernel, branches in parallel). Returns a list of `Phasage`, one per
        branch in order, each equal to `solve_phasage` over prefix and branch; when branches fail, the
        first failing branch's error is raised. Ctrl-C stops the run between the prefix's events."""
    def solve_phasage_chain(self, /, concrete, t0, stages) -> Any:
        """Run the `Timeline` objects of `stages` one after the other as one phasing run (one-shot creep
        kernel). Returns one `Phasage`, equal to `solve_phasage` over the concatenated events. Ctrl-C
        stops the run between events."""
    def solve_phasage_pse(self, /, concrete, t0, timeline) -> Any:
        """Staged construction on a plastic soil bed: recognised and always refused with `ValueError` (the
        plastic soil bed is solved by the static solver only); a linear-elastic soil bed runs through
        `solve_phasage`."""
    def solve_phasage_cables(self, /, concrete, t0, timeline) -> Any:
        """Run a construction-phasing `Timeline` on this model, which carries cable elements, from the clock
        start `t0` (days) under the `Concrete` law `concrete` (one-shot creep). The timeline's
        `activate_cables`, `tension_cables` and `cable_thermal` events manage the cables; while a cable is
        active every increment is one coupled cable-and-frame solve (exact catenaries, linear frame). Returns
        `(Phasage, [CablePhaseState, ...])`, the cable states in ascending cable id. Ctrl-C stops the run
        between events."""
    def resume_phasage_cables(self, /, concrete, snapshot_json, timeline) -> Any:
        """Continue a cable-aware phasing run from a save point (`snapshot_json`, the text of
        `Phasage.snapshot_json`), the active cables and their unstrained lengths restored as saved, with the
        events of `timeline`. The model must carry cable elements and, with the `Concrete` law, be those the
        snapshot was saved under. Returns `(Phasage, [CablePhaseState, ...])` as `solve_phasage_cables`.
        Ctrl-C stops the run between events."""
    def modal_frequencies(self, /) -> Any:
        """The angular frequencies ω (rad/s) of every mode, ascending, without nodal masses: f = ω/(2π).
        Needs `rho` on the materials. Unilateral (compression-only) supports are held both ways, as
        rigid ones."""
    def modal_analysis(self, /, nodal_masses=...) -> Any:
        """Full modal analysis (`MASSE PROPRE`): every mode of K φ = ω² M φ on the free DOFs, M the consistent
        mass of the bars plus the lumped `nodal_masses` (tuples `(node, [mx, my, mz, Ix, Iy, Iz])`, global
        axes) added on top. The `ModalResult` exposes frequencies, periods, per-direction effective masses
        and cumulative ratios (EN 1998-1 §4.3.3). Directions of a node's mass that carry none (or at most
        1e-9 of the heaviest node's, rotations weighed at the longest bar the node ends) are condensed out
        statically. Unilateral (compression-only) supports are held both ways, as rigid ones."""
    def modal_analysis_full(self, /, nodal_blocks=...) -> Any:
        """Modal analysis with full symmetric 6x6 nodal mass blocks (`MASSE` / `MASSE SUP` and eccentric
        masses): `nodal_blocks` lists tuples `(node, rows)`, six rows of six in DOF order dx..rz, global
        axes, built with `eccentric_point_mass` and `nodal_mass_from_lower`. An empty list gives a result
        bit-identical to `modal_analysis()`; a purely diagonal block matches `modal_analysis` with the
        corresponding six values. A block's directions without mass (a rank-deficient inertia, an offset
        mass without inertia of its own) are condensed out; a block of negative mass is refused. Unilateral
        (compression-only) supports are held both ways, as rigid ones."""
    def buckling_loads(self, /, ref_case=0) -> Any:
        """The critical load multipliers λ of load case index `ref_case` (K x = λ KG(N) x), ascending; an
        all-tension case gives an empty list. A compressed bar with both end rotations of a bending plane
        released has no bending DOF of its own there: where its own buckling as a pinned strut would come
        first, it is refused by id (cut it into two bars). A unilateral (compression-only) support is taken as
        blocked only where the case presses it; one the case leaves unloaded or pulls is refused by node."""
    def add_warping_section(self, /, section, iw, beta_x=0.0) -> Any:
        """Attach warping / Wagner constants to a section (consumed by `lateral_torsional_buckling`):
        the warping constant `iw = Iw` (a.k.a. `Cw`, > 0; warping rigidity `E·Iw`) and the
        monosymmetry coefficient `beta_x = βx` (length units; `0` for a doubly-symmetric section).
        βx = (1/I)·∫ d·(l² + d²) dA − 2·d0, with d measured from the centroid along the section's depth
        axis, the one a positive major-axis moment puts in tension: local z for a section bending about
        y (`iy` > `iz`, σ = My·z/Iy), local −y for one bending about z (σ = −Mz·y/Iz); l across it, d0
        the shear centre's offset along it. βx > 0 when the larger flange lies on the compressed side
        under a positive moment (a girder bending about y with its larger flange at the bottom, local z
        up: βx > 0, and a hogging My > 0 compresses that flange: the higher Mcr). The 6-DOF frame
        element omits the warping DOF, so every other analysis ignores these."""
    def lateral_torsional_buckling(self, /, member_bars, ref_case=0) -> Any:
        """Elastic lateral-torsional buckling of the member made of `member_bars` (bar ids of collinear bars
        end to end, listed from either end of the member, each drawn either way: the member is read along
        its chain of nodes; one constant section with an `add_warping_section` entry) under the
        major-axis moment and axial force of load case index `ref_case`; both member ends must be forks
        (rigid supports holding the member's lateral displacement and twist; another end is refused by
        name). It solves, on elements with the warping DOF, ∫(EIz·v''² + GJ·φ'² + EIw·φ''²) =
        Λ·∫(−2M·v''φ − N·v'² − 2N·y0·v'φ' − (βx·M + N·r0²)·φ'²), N tension positive, y0 the shear centre's
        offset along the depth axis on which βx is measured (see `add_warping_section`), r0² = (ipol or
        iy + iz)/sx + y0² about the shear centre: under compression alone the lowest root of
        r0²·(Pz − P)·(PT − P) = P²·y0² (Pz the weak-axis Euler load, PT the torsional load), min(Pz, PT)
        on a doubly symmetric section. A monosymmetric section (βx ≠ 0) under axial force takes y0 from
        `add_section(..., extz=...)` (`exty` for a section bending about z), and is refused without it.
        Loads act at the shear centre: no load-height effect (on a monosymmetric section a gravity load at
        the centroid, above a shear centre near a larger bottom flange, buckles lower). Supports at the
        member's inner nodes do not brace it: Λ is that of the member between its end forks (on the safe
        side); give each braced segment as a member of its own. Bars with rigid end offsets are refused,
        so is a bar whose local axes turn the section against the first bar's (a monosymmetric one turned
        over by a bar drawn the other way). The moment and axial force are read along each bar as
        `bar_force_at` reads them, loads inside the bar included (a point load kinks the moment diagram
        where it acts, a partial load bends it between its ends), so Λ does not depend on how the member
        is cut into bars or drawn (the section lying in the bars' local axes, every bar drawn the other
        way may turn a monosymmetric one over). The reduced member is banded: time and memory grow
        linearly with its bars. Returns an `LtbResult`:
        Mcr = Λ·M_ref; its mode runs along the member as listed."""
    def solve_second_order(self, /, case=0, max_iterations=30, tol_rel_du=1e-12, tol_rel_res=1e-10) -> Any:
        """Second-order elastic (P-Delta) analysis of load case index `case`: the fixed point of
        [K − KG(N(u))] u = F with the axial field recomputed from u at every iteration, rigid end offsets
        carrying their bar's end force. It converges when u moves by at most `tol_rel_du` or by what
        rounding resolves of it (translations against translations, rotations against rotations) and the
        residual by at most `tol_rel_res` (forces against forces, moments against moments), each residual
        entry above its rounding floor; an iterate whose residual lies within that floor has stopped
        moving. A load above the critical
        load of the current axial state is refused at once. Returns `SecondOrderResults`."""
    def buckling_lambda_bisection(self, /, var_case=0, cte_case=None, lambda_tol_rel=1e-12, lambda_max=1000000000000.0) -> Any:
        """The critical multiplier λ of K − KG(N_cte) − λ·KG(N_var) by bisection on the LDLT inertia (no
        eigen solve): load case index `var_case` is amplified, `cte_case` (optional) locked in. Without a
        constant case it is the first `buckling_loads` value within `lambda_tol_rel`. A unilateral
        (compression-only) support that the load up to λ leaves unloaded or pulls is refused by node."""
    def ruin_load(self, /, lambda_init=1.0, growth=2.0, lambda_max=1000000000000.0, lambda_tol_rel=1e-06, substeps=4, max_iterations=30, tol_rel=1e-10, max_backtracks=40) -> Any:
        """The **ruin load** of the model's single nodal-force load case on the co-rotational frame: the load
        multiplier grows from `lambda_init` by `growth` until a probe (a Newton ramp in `substeps`
        increments, warm-started from the highest certified state) fails, then bisects to a relative
        width `lambda_tol_rel`. A failed probe bounds the bracket only once smaller steps from the last
        converged state fail too, so the bracket does not depend on `lambda_init` and `growth`. Returns a
        `RuinLoad` bracket; a direction still stable at `lambda_max` is refused, so is a path that still
        rises where Newton fails (a regular tangent below the failure), and so is a NaN or infinite load.
        The bracket is that of the mesh: its upper bound lies above the member's buckling load by about
        0.75 % with 2 elements per buckled half-wave, falling as the fourth power of their number
        (+0.051 %, +0.0014 %, +0.0001 % with 4, 10, 20), plus the member's axial strain P/EA at that load;
        so 4 elements per half-wave keep it within 0.1 %: 2 elements for a cantilever, 4 for a pinned and
        8 for a fixed-fixed member. The bracket is elastic: a model with fibre bars (`add_fiber_bar`,
        `add_fiber_hinge`) is refused, `solve_material_nl` reads them. Ctrl-C stops the search between probes."""
    def arc_length_trace(self, /, arc_length, max_steps=100, max_iterations=20, tol_rel=1e-10, tol_abs=0.0, max_cuts=8, desired_iterations=0, stop_lambda=..., stop_disp_inf=...) -> Any:
        """**Arc-length** (cylindrical, Crisfield) continuation of the model's single nodal-force load case on
        the co-rotational frame: steps of length `arc_length` in the free displacements with the load
        factor as an unknown, so the path passes limit points. A failed step is retried with half the
        length up to `max_cuts` times; `desired_iterations` > 0 adapts the length; the trace stops after
        `max_steps` points or once |lambda| >= `stop_lambda` or the largest free displacement >=
        `stop_disp_inf` (both +inf by default). Returns an `ArcTrace`; a trace that fails names the check
        that ended its last attempt and carries the points it reached as the ValueError's `trace` (an
        `ArcTrace`). Ctrl-C stops it between iterations."""
    def tangent_of_case(self, /, results, case) -> Any:
        """Save the structure linearized at load case index `case` of `results` (which must come from
        `solve()` on this same model) as a `TangentState`: the linear stiffness of the model, a copy of that
        case's state and the current model fingerprint, which every consumer checks again."""
    def tangent_of_snapshot_json(self, /, snapshot_json) -> Any:
        """Save the staged structure of a phasing save point (the text of `Phasage.snapshot_json`) as a
        `TangentState`: the stiffness of its active bars and supports with the saved section swaps, and the
        saved accumulated state. Refused for another model, and for a save point with support overrides,
        an open phase hinge or active cables."""
    def modal_frequencies_on_state(self, /, tangent) -> Any:
        """The angular frequencies (rad/s, ascending) of the structure about the saved state `tangent`: K is
        replaced by K − KG_eff(N_state) on the structure the tangent was linearised on. About an unloaded
        state it equals `modal_frequencies()`. Unilateral (compression-only) supports are held both ways."""
    def modal_analysis_on_state(self, /, tangent, nodal_masses=...) -> Any:
        """`modal_analysis` about the saved state `tangent`: K replaced by K − KG_eff(N_state) (compression
        softens, tension stiffens) on the structure the tangent was linearised on; returns a
        `ModalResult`. Unilateral (compression-only) supports are held both ways."""
    def buckling_on_state(self, /, tangent, add_loads) -> Any:
        """The critical multipliers λ of the `PhaseLoads` list `add_loads` added to the state saved in the
        `TangentState` `tangent` (checked against this model first), in ascending order; empty when the
        added loads buckle nothing. A unilateral (compression-only) support that the state plus the loads up
        to the first multiplier leaves unloaded or pulls is refused by node."""
    def influence_line_about(self, /, tangent, kind, load_nodes, load_comp=2, node=None, comp=2, bar=None, xi=1.0, force_comp='my') -> Any:
        """`influence_line` on the structure the `TangentState` `tangent` was linearized on (the staged
        structure of a phasing tangent), after checking that the tangent belongs to this model, converged and
        carries no regularization. Unilateral (compression-only) supports are held both ways."""
    def time_history(self, /, dt, force, u0=..., v0=..., rayleigh=..., scheme='average', alpha=0.0, nodal_masses=...) -> Any:
        """Direct Newmark/HHT integration of M·ü + C·u̇ + K·u = F(t) on the free DOFs (legacy `EXEC HISTORIQUE`
        channels): `force` holds one free-DOF row per time point t_k = k·dt (row 0 the initial state), `u0`
        and `v0` the initial state (default at rest), C = αM + βK for `rayleigh` = (α, β) (default no
        damping). Schemes: "average" (γ = 1/2, β = 1/4), "linear" (γ = 1/2, β = 1/6), "hht" with `alpha`
        in [−1/3, 0] (γ = (1 − 2α)/2, β = (1 − α)²/4). M is the consistent mass of the bars (`rho`) plus
        `nodal_masses`, tuples `(node, [mx, my, mz, Ix, Iy, Iz])` as `modal_analysis` takes them or `(node,
        rows)` with a symmetric 6x6 block as `modal_analysis_full` does (both triangles given), global axes.
        DOFs without mass are condensed statically as modal analysis condenses them (a given u0 or v0 must
        hold them where the DOFs with mass do). "linear" is stable only for dt·ω_max < √12: a longer step is refused with the step to use.
        Returns `(displacements, velocities, accelerations, energy)`, one entry per row of `force`."""
    def moving_convoy_force(self, /, path, axles, segments, speed, comp, r0, dt, nsteps) -> Any:
        """The free-DOF load rows of a convoy travelling along the deck `path` (tuples `(node, s)`, stations
        ascending in arc length s): `axles` are `(offset, load)` and `segments` `(start, length, total)`
        tuples, acting in the global direction `comp` (0..5, 2 = vertical) with their own sign (a downward
        load is negative when +z points up). The convoy reference advances r0 + speed·dt·n for n = 0..nsteps.
        An axle pushing along 0..2 stands on the bar joining the two path nodes around it and acts by the
        bar's own end forces and moments (as `bar_concentrated` there, through releases and rigid offsets), so
        consecutive path nodes must be the ends of one bar; a segment pushing along 0..2 loads every bar it
        covers with the whole of its load there, as `bar_linear` over that stretch of the bar (so the rows
        carry its resultant and its moment on any cut of the deck). A moment axle or segment (comp 3..5) is
        shared between the two path nodes of its stretch in proportion to the distances."""
    def hslm_resonance_sweep(self, /, path, axles, segments, comp, privileged_free_dof, speeds, rayleigh=..., scheme='average', alpha=0.0, r0=0.0, nsteps_per_crossing=1000, nodal_masses=...) -> Any:
        """For each train speed of `speeds`, the moving-convoy time history of one crossing of the deck
        `path` (as `moving_convoy_force`, the axle and segment loads taken as given, in the force unit of
        the model: the HSLM tables give kN, so a model in N scales them by 1000) integrated from rest, and the
        peak |u| of free DOF `privileged_free_dof`: a list of `(speed, peak)`. The peak occurs at the critical speed
        v = D·f₀ (coach length D, structural frequency f₀; EN 1991-2 §6.4.6.4 and Annex F). The damping
        `rayleigh` (EN 1991-2 §6.4.6.3.1, Table 6.6) is the caller's and has no default value in the code.
        M is the consistent mass of the bars plus `nodal_masses` (ballast, equipment), as `time_history`
        takes them."""
    def bar_force_history(self, /, u, bar, accelerations=None, ground=None, convoy=None) -> Any:
        """The local end forces of `bar` at every step of the displacement history `u` (the first element
        returned by `time_history`, or any free-DOF rows such as peak modal displacements): [N, Ty, Tz, Mx,
        My, Mz] at the origin then at the extremity, recovered as `solve` recovers them (rigid end offsets,
        end releases and turned support axes included) with what acts along the bar at that instant as its
        span loads: its inertia, the load −m·a whose consistent end forces are −M·a (M the bar's consistent
        mass, a the absolute acceleration of its ends), from `accelerations` (the third element of
        `time_history`, one free-DOF row per row of `u`) plus the ground's share `ground`, a list of `(dir,
        accel)` with the samples given to `seismic_force` (one per row); and the axles and segments standing
        on it, from `convoy` = `(path, axles, segments, speed, comp, r0, dt)`, the arguments given to
        `moving_convoy_force` (row n has the convoy at r0 + n·speed·dt). What is not given is left out: with
        `u` alone the forces are those of the end displacements only (K·u of the bar), without the bar's
        inertia and without the loads standing on it; without `ground` the inertia counts the relative
        accelerations only. Damping forces (C·u̇) are never counted. They are the forces the nodes exert on
        the bar's ends, in its local axes (stiffness convention): at the extremity the internal forces of
        `Results.bar_force_at(bar, c, 1.0)`, at the origin those of `bar_force_at(bar, c, 0.0)` with their
        sign reversed (a bar in tension reads N < 0 at its origin). Every row holds one value per free DOF."""
    def seismic_force(self, /, dir, accel, nodal_masses=...) -> Any:
        """The free-DOF load rows of the ground accelerogram `accel` in global direction `dir`:
        F_n = −(M r_dir)·a_g(t_n), one row per sample, the free rows of M over every DOF: the supports move
        with the ground, so the mass they couple into the free DOFs counts (M_ff·r_f + M_fs·r_s), and a held
        acceleration gives the self-weight deflection on any mesh of prismatic bars off a soil bed (on a bar
        whose section varies or that lies on a bed, only as the mesh is refined: its mass follows the
        prismatic Hermite shapes). M the consistent mass of the bars plus
        `nodal_masses` (as `time_history` takes them: pass the same to both)."""
    def harmonic_force(self, /, node, comp, amplitude, omega, dt, nsteps) -> Any:
        """The free-DOF load rows of F(t) = amplitude·sin(ω t) at `node` along the global direction `comp` (0..5 =
        dx, dy, dz, rx, ry, rz), nsteps + 1 samples at `dt`. At a node whose support axes are turned (`rot_alpha`,
        rigid or elastic) the force reaches the support's own components as `seismic_force` and
        `moving_convoy_force` put theirs: a component the support blocks takes its share; only a global direction
        the support blocks wholly is refused."""
    def free_to_full(self, /, rows) -> Any:
        """Free-DOF rows (the loads of `harmonic_force`, `seismic_force` or `moving_convoy_force`, the channels
        of `time_history`) as full-DOF rows: six entries per node in model order (dx, dy, dz, rx, ry, rz,
        global components, turned back at a node with turned support axes), 0 on blocked DOFs. These are the
        rows `ModalResult.time_history_modal` takes and `mode_shape` reads; full index = 6 x node position +
        component."""
    def influence_line(self, /, kind, load_nodes, load_comp=2, node=None, comp=2, bar=None, xi=1.0, force_comp='my') -> Any:
        """The `InfluenceLine` of one effect under a unit load in global component `load_comp` (0..5 = ux..rz)
        at each node of `load_nodes` in turn: `kind` "reaction" or "displacement" of `node`, component
        `comp` (0..5), or "bar_force" of `bar` at relative abscissa `xi`, component `force_comp` (N, Ty, Tz,
        Mx, My, Mz); a component the model's option leaves out is refused. One solve for the effect on one
        factorisation gives every load node's ordinate; the model is only read. The abscissa `x` is the
        distance along the load nodes from the first node's X. A force of a bar under a unit force also
        gets the section's own point between the bar's end nodes (both sides where it jumps inside the bar,
        the side inside it at a bar end), listed in `section_points`; a list running along the bar without
        its end nodes following each other is refused. Between two points a bar joins the line follows the
        bar's own shape, a cubic held by `thirds`; on a bar whose rigid offsets lie along the deck it gets a
        point at each offset's end (in `section_points`) and is straight from the node to it, and where an
        offset beside the node gives the load a moment about the node it jumps there to the load on the bar. A
        load of any direction bears on the bar plumb beneath its point (Y is up in a plane model, Z otherwise).
        Unilateral (compression-only) supports are held both ways, as rigid ones."""
    def influence_surface(self, /, kind, node_grid, load_comp=2, node=None, comp=2, bar=None, xi=1.0, force_comp='my') -> Any:
        """The `InfluenceSurface` of one effect (the effect arguments of `influence_line`) over a rectangular
        grid of deck nodes: `node_grid` is a list of rows of node ids, each row a straight line of nodes (a
        girder), the rows side by side. The surface lives in the grid's own axes: along its first row, and
        square to it towards the rows that follow, which must lie to its left (counter-clockwise in plan, as
        rows of increasing Y beside a first row along X); so a deck at any bearing reads as the same deck
        drawn along X. Rows and columns must be straight and square to each other: a node off its place by
        more than the rounding of its coordinates is refused by name (a skew, uneven or curved deck takes
        `scattered_influence_surface`). On each bar along a grid line the surface reads the load standing on
        that bar (its own interior shape, the section's own point included); in a cell it is bilinear between
        the corners plus each side's bar shape carried linearly across the cell. The model is only read;
        unilateral (compression-only) supports are held both ways."""

@final
class LoadCase:
    """A handle to a load case (`vantelorix.LoadCase`), used to attach loads."""
    def nodal_force(self, /, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0) -> Any:
        """Add a nodal force/moment (global frame) to this case."""
    def bar_uniform(self, /, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False) -> Any:
        """Add a uniformly-distributed load (force per unit length) on a bar. `local` ⇒ local bar frame;
        `projected` ⇒ `PRO` projected global density (resultant = density × projected length)."""
    def thermal(self, /, bar, dt=0.0, gy=0.0, gz=0.0) -> Any:
        """Add a thermal load on a bar: uniform `dt` and through-section gradients `gy=dT/dy`, `gz=dT/dz`."""
    def add_tendon_loads(self, /, tendon, length) -> Any:
        """Add the load-balancing line load of a parabolic **tendon** to this case (`length` = the host bar's
        length): one uniform load `tendon.balancing_udl(length)` (`-8·P·sag/L²`, force per unit length along
        the tendon's direction, local +y by default) on `tendon.bar`, and nothing at the anchors. A prestress
        case also needs the anchor forces of the tendon, added as nodal forces in the bar's local axes: at the
        first node the push `P = tendon.axial_force()` along local +x, the kick `P·e′(0)` along local +y and
        the moment `−tendon.end_moments()[0]` about local z; at the second node `−P`, `−P·e′(L)` and
        `+tendon.end_moments()[1]`, with `(e′(0), e′(L)) = tendon.anchor_tangents(length)`. With them the case
        is self-equilibrated (its reactions sum to zero) and the bar carries N = −P and Mz = P·e(x). With a
        `direction` (cy, cz) the kicks act along it and the moments about (0, −cz, cy) in local axes (about
        −y for +z), and the bar carries P·e(x) about that axis. A bar with rigid offsets is refused: its
        anchors act at the bar ends and turn about the nodes, which a case built from nodal anchor forces
        misses; tension its tendon in a `Timeline`, or build the case by hand. So is a tendon held off the
        axis at an end the bar releases (about the axis of its couple): the anchor moment added at the node
        would go into the next bar; `Timeline.prestress` keeps it in this one. A plane model refuses a
        direction out of local y, a grillage a direction that leans out of local z.
        A tendon with profile `points` adds, in place of the line load, one local force `P·(e′_out − e′_in)`
        along its direction at each point (its anchor slopes are those of its first and last pieces); points
        outside the bar, a piece shorter than 1e-6 of the length or an `e_mid` off the polyline raise
        `ValueError`."""
    def add_cable_trace_loads(self, /, trace, length) -> Any:
        """Apply a curvilinear **cable trace**'s equivalent concentrated deviation loads to this case."""
    def self_weight(self, /, gx=0.0, gy=0.0, gz=...) -> Any:
        """Add self-weight over all bars with gravity vector `(gx, gy, gz)` (default `(0,0,-9.81)`)."""
    def bar_concentrated(self, /, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False) -> Any:
        """Add a concentrated force on a bar at relative position `at∈[0,1]` (global frame unless `local`/
        `projected`)."""
    def bar_linear(self, /, bar, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, local=False, projected=False, x1=0.0, x2=1.0) -> Any:
        """Add a linearly-varying distributed load on a bar, value `(wx1,wy1,wz1)` at `x1` → `(wx2,wy2,wz2)` at
        `x2` (global frame unless `local`/`projected`). The optional loaded sub-range `[x1,x2]` (relative
        abscissae, default the whole bar `0 → 1`) clips the linear load to that segment (RK5 `CHARG BARRE LIN
        XL`); the load is zero outside `[x1,x2]`."""
    def bar_parabolic(self, /, bar, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=0.0, wx1=0.0, wy1=0.0, wz1=0.0, local=False, projected=False) -> Any:
        """Add a parabolically-varying distributed load on a bar: origin `(wx0,wy0,wz0)` at ξ=0, midspan
        `(wxm,wym,wzm)` at ξ=0.5, extremity `(wx1,wy1,wz1)` at ξ=1 (global frame unless `local`/`projected`).
        The consistent nodal load is formed by exact Gauss quadrature; reduces to a linear/uniform load when
        the three values are collinear/equal."""
    def imposed_strain(self, /, bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0) -> Any:
        """Add a uniform imposed strain (DEFOR UNI) on a bar: axial `eps_x`, twist `kappa_x`, curvatures
        `kappa_y`/`kappa_z` (local frame, per unit length)."""
    def imposed_strain_linear(self, /, bar, x1, x2, e1, e2) -> Any:
        """Add a linearly-varying imposed strain (DEFOR LIN) on a bar over the relative segment `[x1,x2]`,
        from generalized strain `e1=[εx,κx,κy,κz]` to `e2` (local frame)."""
    def imposed_strain_parabolic(self, /, bar, e0, emid, e1) -> Any:
        """Add a parabolically-varying imposed strain on a bar over the whole span: generalized strain
        `e0=[εx,κx,κy,κz]` at the origin (ξ=0), `emid` at midspan (ξ=0.5), `e1` at the extremity (ξ=1),
        following the Lagrange quadratic (local frame). Reduces to a linear imposed strain when
        `emid=(e0+e1)/2`. The natural carrier of a creep-curvature increment under distributed load."""
    def dislocation(self, /, bar, at, jump) -> Any:
        """Add a concentrated dislocation (DEFOR CON) at relative abscissa `at` on a bar: relative jump
        `[axial gap, twist, rotation about y, rotation about z]` (local frame). A unit rotation jump is the
        Müller–Breslau generator of the bending-moment influence line at that section."""
    def shear_dislocation(self, /, bar, at, vy=0.0, vz=0.0) -> Any:
        """Add a transverse (shear) dislocation (DEFOR DY/DZ) on a bar: a relative transverse slip `vy`
        (local y) / `vz` (local z) across the section at relative abscissa `at`, rotations continuous. A unit
        transverse slip is the Müller–Breslau generator of the shear-force influence line at that section."""
    def support_disp(self, /, node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None) -> Any:
        """Add an imposed support displacement (settlement) at a node; `None`/omit ⇒ DOF not prescribed."""
    @property
    def id(self) -> Any:
        """User id of this case (referenced by reglage `("case", id, ...)` unknowns,
        phasing events, ...)."""

@final
class Results:
    """Static-analysis results (`vantelorix.Results`)."""
    def node_disp(self, /, node, dof, case=0) -> Any:
        """Displacement component (`"dx".."rz"`) at a node, for a load case (default 0)."""
    def reaction(self, /, node, dof, case=0) -> Any:
        """Reaction component (`"dx".."rz"`) at a node, for a load case (default 0)."""
    def combine(self, /, terms) -> Any:
        """Linear combination (`COMB`) of load cases: `terms` is a list of `(case_index, coefficient)`.
        Returns a new `Results` with the combination as its single case (index 0). A coefficient that is
        not finite raises `ValueError` naming its term."""
    def envelope(self, /, combos) -> Any:
        """Pointwise per-component min/max **envelope** (`ENV`) over a list of linear combinations: `combos` is
        a list of combinations, each a list of `(case_index, coefficient)` terms. Returns a new `Results`
        whose **case 0 is the per-component MIN** and **case 1 the per-component MAX**. A plain ENV of cases
        is one single-term combo per source; a favourable/unfavourable ENV COMB is the envelope over its
        corner combinations (so the interval is exact). A node displacement or reaction, and an internal
        force at either end of a bar (the origin included), reads its minimum from case 0 and its maximum
        from case 1; inside a bar an envelope has no value. Raises `ValueError` naming the combination and
        its reason: an out-of-range index, a source that is not superposable, a coefficient that is not
        finite, an empty combo list."""
    def bar_force_at(self, /, bar, comp, xi, case=0) -> Any:
        """Internal force component (`"N".."Mz"`) at a **study section** `xi ∈ [0,1]` on a bar, for a load
        case (default 0). Exact EFFORT recovery — see `BarForces::force_at`. **Sign convention:** this returns
        the internal **tension-positive** axial `N` (N < 0 in compression), NOT the RESU
        compression-positive convention — the Python API exposes the internal FE convention throughout."""
    def bar_disp_at(self, /, bar, dof, xi, case=0) -> Any:
        """Local-frame displacement component (`"dx".."rz"`) at a **study section** `xi ∈ [0,1]` on a bar,
        for a load case (default 0). DEPLA recovery — see `BarForces::local_disp_at`."""
    def bed_reaction(self, /, bar, case=0) -> Any:
        """The force `(Fx, Fy, Fz)` the Winkler bed (`bar_soil`, `bar_soil_zones`) exerts on a bar, in global
        axes, for a load case (default 0); `(0, 0, 0)` for a bar without a bed. `reaction` at the bar's end
        nodes holds the supports alone: supports and beds together balance the loads. Forces only: the
        moment of the bed pressure and the torque of a `kmx` bed are not given."""
    def generalized_stress_at(self, /, bar, coeffs, constant=0.0, xi=0.0, case=0) -> Any:
        """**CONTRG** generalized stress `Σ coeff·force_at(xi) + constant` at a study section `xi ∈ [0,1]` on a
        bar (default case 0). `coeffs` is the 6-list `[cfn, cfty, cftz, cfmx, cfmy, cfmz]` already resolved
        for this section — use `contrg_coeffs(...)` to evaluate a CTE/LIN/PARA variation first."""
    def table(self, /, family, case=0, end='origin', nodes=None, bars=None) -> Any:
        """**RESU / LISTER** — extract a presentation table over the solved results.

        `family`: `"depla"` (nodal displacements), `"contr"` (bar end internal forces `[N..Mz]`,
        tension-positive), or `"press"` (support pressures / reactions). `case` is the load-case index
        (default 0). `end`: `"origin"` (default) or `"extremity"` for `contr`. Optional `nodes` /
        `bars` lists restrict the table to those entities (LISTER selection; output is always
        canonically id-sorted for byte-stability). Raises on an unknown entity / out-of-range case /
        unknown family (typed reject). For `"contrg"` (fibre stresses) use `contrg_table`."""
    def contrg_table(self, /, fibres, props_by_bar, case=0, end='origin') -> Any:
        """**RESU CONTRG** — normal-fibre stress table at the section fibre points of each bar, at
        `end` (`"origin"`/`"extremity"`), for `case`. `fibres` is a list of `(label, y, z)` fibre
        points (one column each); `props_by_bar` maps a bar id to its section properties as
        `(sx, iy, iz)` (the area + the two bending inertias used by the normal-stress recovery —
        `σ = N/Sx + My·z/Iy − Mz·y/Iz`). Bit-identical to the section machinery's value. A bar with no
        supplied props raises (no fibre is silently dropped)."""
    def eval_node_envelope(self, /, env) -> Any:
        """Evaluate a typed node (displacement / reaction) **envelope** over CHARG sources — returns a
        `NodeEnvelope` with per-node concomitant `(min, max)`. Sources are referenced by load-case id."""
    def eval_effort_envelope(self, /, env) -> Any:
        """Evaluate a typed **effort** (bar-force) envelope over CHARG sources — returns an
        `EffortEnvelope` with per-bar concomitant `(min, max)` end forces."""

@final
class ResuTable:
    """A RESU / LISTER presentation table (`vantelorix.ResuTable`) — see `Results.table` / `Results.contrg_table`.
    Lossless view over the solved results; `render()` is byte-identical on a re-run."""
    def keyword(self, /) -> Any:
        """The RESU keyword this table presents (`"DEPLA"`/`"CONTR"`/`"CONTRG"`/`"PRESS"`)."""
    def columns(self, /) -> Any:
        """The column labels (component / DOF / fibre headers), in fixed order."""
    def rows(self, /) -> Any:
        """The rows as `(entity, [values...])` pairs, in canonical ascending-id order."""
    def render(self, /) -> Any:
        """The byte-stable plain-text render of the table (title + header + one row per entity)."""

@final
class Report:
    """The auditable calculation report (`vantelorix.Report`) — note-de-calcul / shosa-sho. Build sections of
    provenance-carrying rows, then `render()` / `render_markdown()` (byte-stable). It presents held
    results + held clause citations; it does not invent checks or mint clause numbers."""
    def __new__(cls, title) -> Report: ...
    def add_section(self, /, section) -> Any:
        """Append a `Section` (mutates the report)."""
    def render(self, /) -> Any:
        """The byte-stable plain-text note-de-calcul render (no timestamps / locale — re-run identical)."""
    def render_markdown(self, /) -> Any:
        """The byte-stable GitHub-markdown render (a 5-column table per section)."""

@final
class Section:
    """One report section (`vantelorix.Section`): a heading + an ordered list of rows."""
    def __new__(cls, heading) -> Section: ...
    def add_row(self, /, row) -> Any:
        """Append a `ReportRow` (mutates the section)."""

@final
class ReportRow:
    """One provenance-carrying report row (`vantelorix.ReportRow`): a quantity + value + unit + the model
    entity it came from, plus an optional **verbatim held** clause citation and an optional held
    pass/fail (verdict, margin). A report never mints a clause — a citation is the text you supply."""
    def __new__(cls, quantity, value, unit='', entity='', citation=None, verdict=None, margin=0.0) -> ReportRow: ...

@final
class BpelElsLimits:
    """BPEL 91 serviceability shear limits (art. 7.2.2, `TAULIMITE ... BPELELS`): the concrete's tensile
    strength `f_tj`, compressive strength `f_cj` and the reduction coefficient `k` applied by
    `shear_check`. Stresses are compression-positive, in one unit."""
    def __new__(cls, f_tj, f_cj, k=1.0) -> BpelElsLimits: ...
    def tau_admissible(self, /, sigma_x, sigma_t=0.0) -> Any:
        """The admissible tangent stress tau_max at the longitudinal and transverse normal stresses
        `sigma_x`, `sigma_t` (unreduced by k), or None outside the concrete resistance domain."""
    def shear_check(self, /, tau, sigma_x, sigma_t=0.0) -> Any:
        """Check the tangent stress `tau` against +/- k tau_max at (`sigma_x`, `sigma_t`): a
        `ShearLimitCheck`."""

@final
class ShearLimitCheck:
    """The result of a BPEL 91 serviceability shear check (`vantelorix.ShearLimitCheck`): the tangent
    stress, its admissible magnitude, the margin and the verdict. Made by
    `BpelElsLimits.shear_check`; read-only."""
    def report_row(self, /, entity, unit='MPa') -> Any:
        """The calculation-note row of this check for `entity`: delta_tau with its `unit`, the clause
        citation and the verdict."""
    @property
    def tau(self) -> Any:
        """The tangent stress checked."""
    @property
    def tau_admissible(self) -> Any:
        """The admissible magnitude tau_max, or None outside the resistance domain."""
    @property
    def delta_tau(self) -> Any:
        """The margin of tau within +/- k tau_max; -1e40 outside the domain."""
    @property
    def passed(self) -> Any:
        """True exactly when delta_tau >= 0."""

def require_citation(code, held=None) -> Any:
    """Guard for a script building rows itself: returns `held` when it is non-blank, else raises the
    refusal to cite `code` (a clause number is never minted)."""

def import_rk5(src, base_dir=None) -> Any:
    """Transpile an in-memory legacy RK5 deck `src` into an equivalent `vantelorix` Python script.

    `LIRE` includes resolve relative to `base_dir` (default `"."`). Returns the Python source as a string;
    raises `ValueError` if the deck fails to parse. The engine is complete, so this converts — it does not
    re-solve; run the returned script to solve the model."""

def import_rk5_file(path) -> Any:
    """Transpile a legacy RK5 deck file at `path` into an equivalent `vantelorix` Python script.

    Uses the lenient file driver (tolerates Windows-1252/CRLF, resolves a sibling converter config and
    `LIRE` includes from the file's directory). Returns the Python source; raises `ValueError` on a parse
    failure."""

def read_snapshot(path) -> Any:
    """Read a SAUVER snapshot from the JSON file at `path` (the file-path form of
    `Phasage.snapshot_json`) and return its deterministic JSON — the SUITE input of
    `Model.resume_phasage`. The file is parsed (its format version and canonical form checked, a
    newer version or a non-canonical file rejected) and re-serialized, so the returned string is
    byte-identical to the snapshot that was written with `Phasage.write_snapshot`. Raises
    `ValueError` on a missing/unreadable file or invalid snapshot JSON."""

@final
class DuctilityCheck:
    """A completed ductility check result (`vantelorix.DuctilityCheck`): the demand ratio mu, the peak
    and its step, the user-supplied capacity mu_a, the margin 1 - mu/mu_a and the verdict. Made by
    `ductility_check`; read-only."""
    def report_rows(self, /, entity) -> Any:
        """The two calculation-note rows of the check for `entity`: the demand row (with the peak and its
        step), then the capacity row carrying the citation, the verdict and the margin."""
    @property
    def mu(self) -> Any:
        """The ductility demand ratio mu = delta_max/delta_y (for curvature phi_max/phi_y)."""
    @property
    def peak_abs(self) -> Any:
        """The peak absolute response over the history."""
    @property
    def peak_step(self) -> Any:
        """The first step index at which the absolute peak occurs."""
    @property
    def mu_capacity(self) -> Any:
        """The user-supplied capacity mu_a (required: the module holds no JRA value for it)."""
    @property
    def margin(self) -> Any:
        """The reserve margin 1 - mu/mu_a (>= 0 means pass)."""
    @property
    def ok(self) -> Any:
        """True when the verdict is pass (mu <= mu_a), else False."""

@final
class ResidualCheck:
    """A completed residual-displacement check result (`vantelorix.ResidualCheck`): the residual
    delta_R (the permanent offset at the final step), the user-supplied allowable delta_Ra, the
    margin 1 - |delta_R|/delta_Ra and the verdict. Made by `residual_displacement_check`; read-only."""
    def report_rows(self, /, entity, unit) -> Any:
        """The two calculation-note rows of the check for `entity`, both in `unit`: the residual, then the
        allowable carrying the citation, the verdict and the margin."""
    @property
    def residual(self) -> Any:
        """The residual displacement delta_R (signed final offset)."""
    @property
    def allowable(self) -> Any:
        """The user-supplied allowable delta_Ra (required: the module holds no JRA value for it)."""
    @property
    def margin(self) -> Any:
        """The reserve margin 1 - abs(delta_R)/delta_Ra (>= 0 means pass)."""
    @property
    def ok(self) -> Any:
        """True when the verdict is pass (abs(delta_R) <= delta_Ra), else False."""

def jra_note() -> Any:
    """The citation carried by every seismic check row: the JRA Part V capacities (mu_a, delta_Ra) are
    not held and must be supplied by the caller."""

def ductility_demand(history, yield_value, quantity='displacement') -> Any:
    """The ductility demand of a per-step response `history`: `(mu, peak_abs, peak_step)` with
    mu = max|sample| / `yield_value` and the first step of that peak. `quantity` is "displacement"
    ("depla", "delta") or "curvature" ("phi")."""

def displacement_ductility_demand(history, delta_y) -> Any:
    """The displacement ductility demand mu_delta = delta_max / delta_y of the single-column check:
    `(mu, peak_abs, peak_step)`."""

def curvature_ductility_demand(history, phi_y) -> Any:
    """The per-section curvature ductility demand mu_phi = phi_max / phi_y: `(mu, peak_abs, peak_step)`."""

def residual_displacement(history) -> Any:
    """The residual displacement delta_R: the final sample of the displacement `history`, sign kept."""

def residual_displacement_settled(disp, vel, tol=0.02) -> Any:
    """The residual displacement delta_R (final sample of `disp`), read only once the response has
    settled: the final speed must be at most `tol` times the peak speed of `vel`."""

def ductility_check(history, yield_value, mu_capacity, quantity='displacement') -> Any:
    """The ductility check mu <= mu_a against the user-supplied capacity `mu_capacity` (required, never
    defaulted). Returns a `DuctilityCheck`."""

def residual_displacement_check(history, delta_ra) -> Any:
    """The residual-displacement check |delta_R| <= delta_Ra against the user-supplied allowable `delta_ra`
    (required, never defaulted). Returns a `ResidualCheck`."""

@final
class TangentState:
    """A structure linearized at one state (`vantelorix.TangentState`): the assembled operator, the state, its
    provenance and the model fingerprint. Built by the tangent makers (`Model.tangent_of_case`, ...) and consumed
    by the on-state modal, buckling and influence analyses, which re-check the provenance gates (model
    fingerprint, convergence, regularization) on every call."""
    @property
    def source(self) -> Any:
        """Where the state came from: `"static_case:{id}"`, `"etat:{label}"` or `"cable_state:{id}"`."""
    @property
    def converged(self) -> Any:
        """Whether the state is a converged equilibrium."""
    @property
    def regularized(self) -> Any:
        """Whether a numerical regularization was still active when the state was saved."""
    @property
    def active_bars(self) -> Any:
        """The active bar ids of a staged (phasing) tangent; `None` for a tangent of the whole model."""
    @property
    def active_supports(self) -> Any:
        """The node ids of the active supports of a staged (phasing) tangent; `None` for a tangent of the whole model."""
    @property
    def section_overrides(self) -> Any:
        """The `(bar, section)` rebindings applied to the working model, in stored order."""
    @property
    def n_free(self) -> Any:
        """The free-DOF count of the saved operator."""

@final
class InfluenceLine:
    """An influence line (`vantelorix.InfluenceLine`): the effect per unit load at each load node, with the
    abscissae of the nodes. Made by `Model.influence_line` and `Model.influence_line_about`; answers
    ordinates, areas and the extremes of moving loads and the railway load models."""
    def il_at(self, /, xq) -> Any:
        """The ordinate at abscissa `xq` (the distance along the load nodes of `x`), on the segment's cubic
        where it has `thirds`, else by linear interpolation; 0.0 outside the line."""
    def udl_extreme(self, /, q) -> Any:
        """`(q·P, q·N)`: a uniform load `q` on the zones of matching sign, P and N the positive and negative
        areas of the line."""
    def udl_outside(self, /, q, lo, hi) -> Any:
        """`(q·P, q·N)` with the areas of the line outside the window [`lo`, `hi`]."""
    def point_load_extreme(self, /, p) -> Any:
        """`(max, min)` of a single point load `p` moving along the line (reached at a point of the line or
        inside a curved segment)."""
    def moving_load_extreme(self, /, axles, steps=1000) -> Any:
        """`(max, min)` of the point axles `[(offset, load), ...]` slid along the line in `steps` increments."""
    def pattern_extreme(self, /, axles, segments, steps=1000) -> Any:
        """`(max, min)` of a convoy pattern: point axles `[(offset, load), ...]` and uniform blocks
        `[(start, length, total), ...]` slid along the line in `steps` increments."""
    def pattern_effect_at(self, /, axles, segments, r) -> Any:
        """The exact effect of the pattern with its reference at abscissa `r`."""
    def pattern_extreme_dynamic(self, /, axles, segments, l_phi, steps=1000, maintenance=...) -> Any:
        """`pattern_extreme` times the dynamic factor Φ for the determinant length `l_phi` (Φ3 for 'standard',
        the default, Φ2 for 'careful'): the route for SW/0 and SW/2."""
    def lm1(self, /, qk, alpha_q, qk_axle, alpha_q_axle, axle_spacing, steps=1000) -> Any:
        """`(max, min)` of one LM1 lane: the uniform load `qk`·`alpha_q` on the zones of matching sign plus the
        tandem of two axles `qk_axle`·`alpha_q_axle`, `axle_spacing` apart, swept in `steps` increments."""
    def lm2(self, /, qak, beta_q) -> Any:
        """`(max, min)` of the LM2 single axle `qak`·`beta_q` (the point-load rule)."""
    def lm2_class(self, *args, **kwargs) -> Any:
        """`(max, min)` of the LM2 axle of traffic class `class`: βQ·400 kN, or βQ·200 kN for one wheel alone."""
    def lm3(self, /, vehicle_axles, steps=1000) -> Any:
        """`(max, min)` of an LM3 special vehicle `[(offset, load), ...]` alone, swept in `steps` increments."""
    def lm4(self, /, qfk) -> Any:
        """`(max, min)` of the LM4 crowd load `qfk` on the zones of matching sign."""
    def lm3_with_lm1(self, /, vehicle_axles, clearance, lm1_q_freq, steps=1000) -> Any:
        """`(max, min)` of an LM3 vehicle with the accompanying uniform load `lm1_q_freq` on the zones of
        matching sign outside its footprint widened by `clearance` / 2 on each side."""
    def lm3_vehicle_lane_extreme(self, /, axles_kn, segments_kn, clearance, acc_udl, steps=2000) -> Any:
        """`(max, min)` of the special vehicle of one LM3 lane (axles and blocks in kN) with the accompanying
        uniform load `acc_udl` outside its footprint widened by `clearance` / 2 on each side."""
    def lm71(self, /, alpha, steps=2000) -> Any:
        """`(max, min)` of LM71 in its most adverse application (relieving axles omitted), classification
        factor `alpha` one of `LM71_ALPHA_CLASSES`."""
    def lm71_dynamic(self, /, alpha, l_phi, steps=2000, maintenance=...) -> Any:
        """`lm71` times the dynamic factor Φ for the determinant length `l_phi` (Φ3 for `maintenance`
        'standard', the default, Φ2 for 'careful')."""
    def unloaded_train(self, /) -> Any:
        """`(10·P, 10·N)`: the unloaded train, 10 kN/m on every zone of matching sign."""
    def worst_placement(self, /, carriageway, udl=0.0, axles=..., segments=..., weights=None, steps=1000, lane_mode=None, degressivity=None) -> Any:
        """The governing placement of one lane load system (`udl`, axles `[(offset, load), ...]`, blocks
        `[(start, length, total), ...]`) on every lane of `carriageway`, combined with the transverse
        `weights` (times the `degressivity` scheme's) by the per-lane cumul or by `lane_mode`: the
        longitudinal modes load the single worst lane with its weight (the maximum and the minimum each
        on its own lane), front abreast loads side by side the lanes adverse to each extreme, each lane's
        `udl` on the zones adverse for its own weight. A `udl` with `degressivity` 'fasc61_a' is refused
        (System A's floor depends on the count of loaded lanes and on the loaded length). Returns a
        `GoverningPlacement`."""
    def worst_placement_per_lane(self, /, carriageway, lane_loads, weights=None, steps=1000) -> Any:
        """The per-lane cumul of one `(udl, axles)` load per carriageway lane, in lane order. Returns a
        `GoverningPlacement`."""
    def lm1_worst_placement(self, *args, **kwargs) -> Any:
        """The governing placement of LM1 of traffic class `class` on the lanes of `carriageway` (tandems on
        lanes 1 to 3, uniform loads on all), in every `lane_mode` with lanes 1, 2, 3 where they do most
        harm: by default and in 'cumul' (with a load per lane number, the per-lane cumul of the numbered
        lanes is their numbering) the most adverse numbering of the lane loads on the lanes; 'longitudinal'
        and 'front abreast' try each lane load on each lane. The per-lane sum with lane 1 on the first lane
        is `worst_placement_per_lane(carriageway, carriageway.lm1_lane_loads(class))`. The lane loads carry
        the class's alpha factors: `degressivity` 'en_class' adds nothing to them. Returns a
        `GoverningPlacement`."""
    def lm4_worst_placement(self, /, carriageway, weights=None) -> Any:
        """The governing placement of the LM4 crowd load, 5 kN/m² over each lane's width. Returns a
        `GoverningPlacement`."""
    def lm1_en_worst_placement(self, *args, **kwargs) -> Any:
        """LM1 of traffic class `class` on the EN 1991-2 notional lanes of `roulable_width`: lanes 1, 2, 3
        where they do most harm, the other lanes' uniform load where adverse, and the residual area.
        Returns an `EnLm1Placement`."""
    @property
    def x(self) -> Any:
        """The abscissae (m) of the load nodes, in their order, with the `section_points` among them: the distance
        along the load nodes from the first, which stands at its global X (so a deck drawn along X reads its X;
        one turned, skewed or curved in plan is measured along itself). Every method reads positions, lengths
        and spacings along it (a new list)."""
    @property
    def values(self) -> Any:
        """The effect per unit load at each of them, in the same order (a new list)."""
    @property
    def section_points(self) -> Any:
        """The positions in `x` and `values` of the points that are not load nodes: for an internal force inside
        a bar, the section itself, twice where the force jumps there; under a unit force, the end of each rigid
        offset that lies along the deck or gives the load a moment about its node (a new list, empty for most
        lines)."""
    @property
    def thirds(self) -> Any:
        """The line's shape between consecutive points, one entry per segment: `(v1, v2)`, the ordinates at one
        and two thirds of a segment a bar spans, through which with its end ordinates the line is the cubic it
        follows there; None where it is straight (a new list)."""

@final
class InfluenceSurface:
    """A 2-D influence surface (`vantelorix.InfluenceSurface`) over a rectangular grid of deck nodes,
    with convoy and wheel-pattern helpers. Made by `Model.influence_surface`."""
    def at(self, /, x, y) -> Any:
        """The surface ordinate at the point `(x, y)` of the model (its X and Y, whatever the deck's
        bearing); 0.0 off the grid. On a bar along a grid line: the load standing on that bar (its own
        interior shape); in a cell: bilinear between the corners plus each side's bar shape carried
        linearly across the cell. A NaN or an infinite coordinate is refused."""
    def place_pattern(self, /, wheels, steps_x=100, steps_y=20) -> Any:
        """Slide the wheel pattern `[(dx, dy, load), ...]` over the deck in `steps_x` x `steps_y` increments
        and return `(max, min)` of its effect: the worst truck position, maximum and minimum alike. `dx`
        runs along the grid's first row (from its first node on), `dy` square to it towards the rows that
        follow: X and Y on a grid drawn along X, the deck's own axes at any bearing. The
        pattern runs over the whole grid, across as well as along (kerbs are not kept; a wheel off the grid
        counts zero); to keep it in a lane, place it with `at`. The best positions are refined between the
        steps, so the extremes do not depend on where the steps fall."""
    def convoy(self, /, wheels, steps_x=100, steps_y=20, both_sens=True) -> Any:
        """`place_pattern` accounting for the travel direction: with `both_sens` (the default) the pattern
        and its longitudinally reversed image (every `dx` negated) are both tried and the more onerous
        `(max, min)` is returned."""

@final
class Carriageway:
    """A road carriageway (`vantelorix.Carriageway`): the deck-line bars it runs over, its chargeable width
    and its division into lanes (n = floor(width / 3), two lanes from 5 to 6 m). Made by
    `Model.add_carriageway`; it never changes the model."""
    def lm_alphas(self, *args, **kwargs) -> Any:
        """The EN 1991-2 adjustment factors of traffic class `class` (1, 2, 4, 5, 6) as
        `(αQ1, αQi, αq1, αqi, αqr, βQ)`; βQ is the LM2 factor."""
    def lm1_lane_loads(self, *args, **kwargs) -> Any:
        """The LM1 load of each lane for traffic class `class`, in lane order, as `(udl, axles)`: the uniform
        line load (kN/m) and the tandem `[(offset, load), ...]` (none from the fourth lane on). The tonnage
        classes 4, 5, 6 scale the uniform loads by (lanes / chargeable width) × 3."""
    def lm3(self, *args, **kwargs) -> Any:
        """LM3: the special vehicle `vehicle` (C1, C2, D2F1, D3F1, D3F2, E2F1, E3F1, E3F2, VS_48_GRUE) on the
        one lane of `lanes` (default `[0]`) at its worst position along the `InfluenceLine` `il`, with LM1 at
        its frequent value on the other lanes and on its own lane outside its footprint widened by
        `clearance` / 2 each side. Returns an `Lm3Placement`."""
    def lm3_custom(self, *args, **kwargs) -> Any:
        """As `lm3` with a vehicle given in tonnes: axles `[(offset, load), ...]` and blocks
        `[(start, length, total), ...]`, converted to kN (× 9.81)."""
    def check_lane_count(self, /, requested) -> Any:
        """None when `requested` equals the lane count; otherwise the lane-count refusal (the count is derived
        from the chargeable width, not chosen)."""
    @property
    def lane_count(self) -> Any:
        """Number of notional traffic lanes (Fasc. 61 Art. 2.2)."""
    @property
    def lane_widths(self) -> Any:
        """Per-lane width (m)."""
    @property
    def lane_centres(self) -> Any:
        """Per-lane transverse centre position from the carriageway axis (m, signed)."""
    @property
    def chargeable_width(self) -> Any:
        """Largeur chargeable (m)."""
    @property
    def carried_bars(self) -> Any:
        """Carried deck-line bar ids."""

@final
class GoverningPlacement:
    """The governing traffic placement (`vantelorix.GoverningPlacement`) returned by the worst-placement
    methods of `InfluenceLine`: the carriageway's governing extremes and each lane's own."""
    def extremes(self, /) -> Any:
        """`(max, min)`."""
    @property
    def max(self) -> Any:
        """Governing maximum."""
    @property
    def min(self) -> Any:
        """Governing minimum."""
    @property
    def lane_weights(self) -> Any:
        """The transverse weight used per lane position (given, or 1.0 each)."""
    @property
    def per_lane(self) -> Any:
        """Each lane's own `(max, min)` before its transverse weight."""

@final
class Lm3Placement:
    """The governing LM3 placement (`vantelorix.Lm3Placement`): the special vehicle at its worst position
    on the designated lane plus the accompanying LM1 at its frequent value on the other lanes, with the
    clearance exclusion around the vehicle."""
    def extremes(self, /) -> Any:
        """`(max, min)`."""
    @property
    def max(self) -> Any:
        """Governing maximum."""
    @property
    def min(self) -> Any:
        """Governing minimum."""
    @property
    def vehicle_term(self) -> Any:
        """`(max, min)` of the VS lane: the vehicle plus the accompanying frequent uniform load outside the
        exclusion zone, before the lane's transverse weight."""
    @property
    def per_lane(self) -> Any:
        """`(max, min)` per carriageway lane: the vehicle term on the VS lane, the frequent LM1 elsewhere."""
    @property
    def lane_weights(self) -> Any:
        """The transverse weight used per lane position (given, or 1.0 each)."""

@final
class EnLm1Placement:
    """The governing EN LM1 placement on the notional-lane model (`vantelorix.EnLm1Placement`): the most
    adverse lane numbering and count plus the residual-area loading."""
    def extremes(self, /) -> Any:
        """`(max, min)`."""
    @property
    def max(self) -> Any:
        """Governing maximum."""
    @property
    def min(self) -> Any:
        """Governing minimum."""
    @property
    def residual(self) -> Any:
        """The residual area's contribution `(max, min)`, already included in `max` and `min`."""
    @property
    def lane_weights(self) -> Any:
        """The transverse weight per notional lane position."""
    @property
    def max_numbering(self) -> Any:
        """Per notional-lane position, the lane number 1, 2 or 3 placed there for the maximum; 0 where the
        position carries only the un-numbered lane density."""
    @property
    def min_numbering(self) -> Any:
        """The same numbering for the minimum."""

@final
class Vehicle:
    """A road vehicle (`vantelorix.Vehicle`) built from its wheels: `axles` is a list of `(offset, wheels)`, each
    `wheels` a list of `(transverse position, load)`. On an influence line each axle acts as one point load,
    the sum of its wheel loads, at its offset. Loads stay in the caller's unit; every number must be finite."""
    def __new__(cls, name, axles) -> Vehicle: ...
    def axle_loads(self, /) -> Any:
        """`[(offset, total load), ...]`, one per axle in order: the sum of its wheel loads (-0.0 for an
        axle without wheels)."""
    @property
    def name(self) -> Any:
        """The vehicle label (metadata only)."""

@final
class Convoy:
    """A road convoy (`vantelorix.Convoy`): copies of vehicles at longitudinal offsets, in the order added,
    lowered by `to_pattern` to the point loads the influence-line placements take."""
    def __new__(cls) -> Convoy: ...
    def add(self, /, offset, vehicle) -> Any:
        """Append a copy of the `Vehicle` `vehicle` at longitudinal `offset` (m)."""
    @staticmethod
    def single(vehicle) -> Any:
        """A convoy of one copy of `vehicle` at offset 0."""
    @staticmethod
    def repeated(vehicle, spacing, count) -> Any:
        """A convoy of `count` copies of `vehicle` at 0, `spacing`, 2·`spacing`, ... (`spacing` finite and
        >= 0)."""
    def to_pattern(self, /) -> Any:
        """`(axles, [])`: one point load per axle with wheels, at vehicle offset + axle offset, in the
        order added. A convoy with no load is refused."""

@final
class Remanence:
    """A residual fraction of a prior load effect carried into the envelope of the current one
    (`vantelorix.Remanence`). Made by the static methods `none` and `from_prior`; the fraction is
    always the caller's."""
    @staticmethod
    def none() -> Any:
        """No carry-over: `carried` is `(0.0, 0.0)`."""
    @staticmethod
    def from_prior(prior, fraction) -> Any:
        """Carry `fraction` (finite, in [0, 1]) of the prior effect `(max, min)`, each bound scaled on its own."""
    @staticmethod
    def regulatory() -> Any:
        """Always raises: no regulatory remanence coefficient is held; use `from_prior` with an explicit
        fraction."""
    def envelope(self, /, current) -> Any:
        """`(current max + carried max, current min + carried min)`, bound by bound."""
    @property
    def carried(self) -> Any:
        """`(max, min)`: the residual contribution to the envelope's bounds."""

def degressivity_weights(scheme, lanes, bridge_class=1, eurocode_class=2) -> Any:
    """The transverse weight of each of `lanes` loaded files under the degressivity `scheme` (none, equal,
    fasc61_a, fasc61_b, en_class) for the Fascicule 61 `bridge_class` or the EN `eurocode_class`."""

def en_notional_lanes(roulable_width) -> Any:
    """The EN 1991-2 notional lanes of a roulable width w (m) as `(n_lanes, lane_width, residual_width)`: one lane
    of 3 m below 5.4 m, two lanes of w/2 up to 6 m, floor(w/3) lanes of 3 m beyond."""

@final
class EnLm1Loads:
    """The LM1 loads of the notional lanes (`vantelorix.EnLm1Loads`): one lane load per notional lane
    (index 0 is lane 1, the heaviest; lanes are numbered by load magnitude, not by transverse position)
    plus the residual-area load."""
    @property
    def lanes(self) -> Any:
        """One `(udl, axles)` per notional lane: the uniform line load (kN/m) and the tandem `[(offset, load), ...]`
        (empty where the lane has none)."""
    @property
    def residual(self) -> Any:
        """`(udl, [])` of the residual area (udl 0.0 when the width is a whole number of lanes)."""

def lm1_lane_loads(*args, **kwargs) -> Any:
    """The LM1 `(udl, axles)` of each lane of `lane_widths` for traffic class `class`; the tonnage classes 4, 5, 6
    scale the uniform loads by 3·n / `chargeable_width`."""

def lm1_lane_loads_from_alphas(alphas, lane_widths, udl_density_correction) -> Any:
    """The LM1 `(udl, axles)` of each lane of `lane_widths` from the factors `alphas` =
    `(aQ1, aQi, aq1, aqi, aqr, betaQ)` and a uniform-load density correction; nothing is validated."""

def en_lm1_loads(*args, **kwargs) -> Any:
    """The LM1 loads of traffic class `class` on the notional lanes of `roulable_width`, as an `EnLm1Loads`."""

def custom_convoi(axles, blocks) -> Any:
    """A convoy pattern from the caller's axles `[(offset, load), ...]` and blocks `[(start, length, total), ...]`,
    values unchanged; every value must be finite and every block length >= 0."""

@final
class ModalResult:
    """Result of a full modal analysis (`vantelorix.ModalResult`)."""
    def n_modes(self, /) -> Any:
        """The number of modes: one per free DOF that carries mass (DOFs without
        mass are condensed statically)."""
    def omegas(self, /) -> Any:
        """The angular frequencies ω (rad/s) of the modes, ascending."""
    def frequencies(self, /) -> Any:
        """The frequencies f = ω / 2π (Hz) of the modes, ascending."""
    def periods(self, /) -> Any:
        """The periods T = 2π / ω (s) of the modes; inf for a rigid-body mode."""
    def total_mass(self, /, d) -> Any:
        """The mass the modes move in global direction `d` (0..5 = dx, dy, dz, rx, ry, rz), r the unit rigid
        motion (rotations about the global axes through the origin): mᵀ M_ff⁻¹ m with m = M_ff·r_f + M_fs·r_s
        the load of a unit ground acceleration on the free DOFs (rᵀMr on the free DOFs when no support
        couples mass into them, as with masses lumped at nodes). It is the whole mass less the mass a support
        holds (its own DOFs' share, which no mode moves): `mass_ratio` and `cumulative_ratio` divide by it and
        reach 1; for an EN 1998 check against the whole mass, divide the summed `effective_mass` by
        `total_mass_with_supports`."""
    def total_mass_with_supports(self, /, d) -> Any:
        """The total mass rᵀMr of global direction `d` over every DOF the analysis option keeps, supported
        ones included (bar mass and every nodal mass given): the whole mass of the structure in that
        direction. sum(effective_mass(d)) / total_mass_with_supports(d) is the share of the whole mass the
        modes activate."""
    def participation(self, /, d) -> Any:
        """The participation factor Γ_d = φᵀ(M_ff·r_f + M_fs·r_s) of each mode in direction `d`: the free rows of
        M over every DOF times the rigid motion, as `seismic_force` loads the structure (the supports move
        with the ground and their mass coupling counts), so modes and spectra agree with the direct route."""
    def effective_mass(self, /, d) -> Any:
        """The effective modal mass Γ_d² of each mode in direction `d`."""
    def mass_ratio(self, /, d) -> Any:
        """The effective-mass ratio Γ_d² / total_mass(d) of each mode (0 where the direction has no mass)."""
    def cumulative_ratio(self, /, d) -> Any:
        """The effective-mass ratio of direction `d` summed over the modes up to and including each one
        (EN 1998-1 §4.3.3); the last entry is 1 where the direction has mass."""
    def mode_shape(self, /, i) -> Any:
        """The shape of mode `i`: 6 values per node (dx, dy, dz, rx, ry, rz, global axes) in model node order,
        0 on blocked DOFs, normalised so that φᵀMφ = 1."""
    def select_modes_by_ratio(self, /, target, directions=...) -> Any:
        """`EXEC MODE RATIO`: the count of leading modes after which the cumulative ratio of any of
        `directions` (default [0, 1, 2]) reaches `target`; the mode count when none does. A count never ends
        inside a group of modes of equal frequency (within 1e-4): the eigen-solve returns any basis of such a
        group, and a part of it would depend on that basis."""
    def select_modes_each_direction(self, /, target, directions=...) -> Any:
        """The count of leading modes whose summed `effective_mass(d)` reaches `target` times the whole mass
        `total_mass_with_supports(d)` (supported DOFs included) in every one of `directions` (default
        [0, 1, 2]) in which the modes move mass: the EN 1998-2 §4.3.3.3.1 count (at least 90 % of the total
        mass in each analysed direction). 0 when no listed direction has such mass; the mode count when no
        count of the modes reaches it (the supports may hold more than 1 − `target` of the mass: the
        `cumulative_ratio` counts against `total_mass`, the mass the modes move, and reaches 1). A count never
        ends inside a group of modes of equal frequency (within 1e-4)."""
    def select_modes_by_frequency(self, /, f_max) -> Any:
        """`EXEC MODE FREQUENCE`: the count of leading modes whose frequency (Hz) is at most `f_max`, carried on
        to the end of a group of modes of equal frequency (within 1e-4) it would end inside."""
    def average_modal_damping(self, /, ratios, direction=0) -> Any:
        """`amortissement modal moyen`: the damping `ratios` (one per mode, paired from the first) averaged
        with the effective masses of `direction` as weights; their plain mean when those masses are 0."""
    def response_spectrum(self, /, dir, spectrum, xi=0.05, rule='srss') -> Any:
        """Response-spectrum analysis for ground excitation in global direction `dir` (0..5 = dx, dy, dz, rx,
        ry, rz; 6 and above are refused) using `spectrum`, combining the modes by `rule` ("srss" or
        "cqc", damping `xi` finite and >= 0). SRSS takes modes whose frequencies agree within 1e-4 (relative)
        as one: their responses are summed before the square, so the result does not follow the basis of
        equal modes the eigen-solve returns (a symmetric pier's two sways) and equals CQC's for them; CQC
        correlates them fully (ρ = 1) at any `xi`, 0 included. EN 1998-1 §4.3.3.3.2 allows SRSS only where the
        modes are independent (T_j ≤ 0.9·T_i); closer modes need CQC.
        Returns `(base_shear, modal_base_shears, displacements)`: the combined base shear, the base shear of
        each mode (a group of equal frequency shares its sum in the basis the eigen-solve returned) and the
        combined peak displacement of every full DOF, relative to the ground. The modes are loaded as
        `participation` says, the supports' mass coupling included as in `seismic_force`; the base shear
        sums effective masses, so the mass a support holds itself (total_mass_with_supports − total_mass)
        is not in it: it reaches the support at the ground's acceleration."""
    def response_spectrum_modal_damping(self, /, dir, spectrum, xis, rule='cqc') -> Any:
        """**Response-spectrum with PER-MODE damping** (EN 1998-2 §4.1.3 strain-energy composite): as
        `response_spectrum`, except that the CQC cross-correlations use the general unequal-damping form
        with one ratio per mode (`xis`, one per mode): Der Kiureghian's ρᵢⱼ = 8√(ξᵢξⱼ)(ξⱼ + rξᵢ)r^1.5 / ((1 − r²)²
        + 4ξᵢξⱼr(1 + r²) + 4(ξᵢ² + ξⱼ²)r²), r = ωᵢ/ωⱼ, each mode with its own ratio and the same for (i, j) and
        (j, i); rule "srss" ignores `xis` (and sums modes of equal frequency first, as `response_spectrum`
        does). Every mode reads the one ordinate `spectrum.sa(T)` at its period, whatever its own ratio: the
        ratios shape the correlations only, so the spectrum must already hold the damping correction (EN 1998-1
        η = √(10 / (5 + ξ%)) ≥ 0.55 of the composite ratio, e.g. from `average_modal_damping`)."""
    def missing_mass(self, /, dir) -> Any:
        """The mass of direction `dir` that the modes leave out: total_mass(dir) minus the summed effective
        masses, never negative. The static pseudo-mode base shear is missing_mass(dir) · spectrum.sa(0.0),
        to be SRSS-combined with the dynamic modal result by the caller."""
    def time_history_modal(self, /, dt, force, xis, scheme='average', alpha=0.0, modes=None) -> Any:
        """`REPONSE TEMPORELLE PAR SUPERPOSITION`: each mode integrated from rest as a damped oscillator
        q̈ + 2ξω q̇ + ω² q = φᵀf under the full-DOF load rows `force` (one per time point, step `dt`), with
        one damping ratio per mode (`xis`, the lowest first) and the scheme of `Model.time_history`
        ("average", "linear", "hht" with `alpha` in [−1/3, 0]); returns `(displacements, velocities,
        accelerations)` as full-DOF rows (`Model.free_to_full` turns free-DOF rows into them). With Rayleigh
        damping C = αM + βK, every mode and xis[i] = α/(2ω_i) + β·ω_i/2 it matches `Model.time_history` with
        the same masses, both using the same Newmark/HHT step; a load on a DOF without mass, which the direct
        integration takes there statically, reaches the modes only through the DOFs with mass. `modes` = n
        superposes the first n modes only, with n ratios; a count that ends inside a group of modes of equal
        frequency (within 1e-4) is refused, naming the counts to use."""

@final
class Spectrum:
    """An acceleration response spectrum (`vantelorix.Spectrum`): build with `table` / `ec8_elastic` / `ec8_design`."""
    @staticmethod
    def table(points) -> Any:
        """A user `(period, acceleration)` table (linearly interpolated, flat outside the range). Periods
        must be >= 0 and strictly ascending, accelerations >= 0; an empty table is refused."""
    @staticmethod
    def ec8_elastic(ag, s, tb, tc, td, eta) -> Any:
        """EN1998-1 §3.2.2.2 elastic spectrum `Se(T)`."""
    @staticmethod
    def ec8_design(ag, s, tb, tc, td, q, beta=0.2) -> Any:
        """EN1998-1 §3.2.2.5 design spectrum `Sd(T)` with behaviour factor `q` and lower-bound factor `beta`."""
    @staticmethod
    def ps92(ag, site, q=1.0, design=True) -> Any:
        """PS-92 spectrum of site class `site` ("S0".."S3"), `ag` = aN·τ·ρ. `design=True` gives RD(T), the
        behaviour factor `q` flooring the rising branch at RM/q; `design=False` gives RE(T), `q` ignored.
        Corner periods and amplitudes come from the site (NF P06-013 §5.22, spectrum §5.23)."""
    def sa(self, /, t) -> Any:
        """Spectral acceleration at period `t` (s), t >= 0 (an infinite period is accepted)."""

@final
class LtbResult:
    """The elastic lateral-torsional buckling of a member (`vantelorix.LtbResult`): the critical multiplier Λ
    of its reference moment and axial state and the mode over the reduced member DOFs [w, w', φ, φ']."""
    @property
    def critical_multiplier(self) -> Any:
        """The critical multiplier Λ of the reference state: the member buckles laterally-torsionally when the
        state is scaled by Λ, so Mcr = Λ·M_ref."""
    @property
    def mcr(self) -> Any:
        """The same value read as the critical moment Mcr (exact for the uniform-moment reference member,
        whose reference moment is 1)."""
    @property
    def mode(self) -> Any:
        """The buckling mode over the member nodes, 4 entries per node [w, w', φ, φ'], restrained DOFs 0,
        divided by its largest-magnitude entry so that entry is +1. A member's nodes cut each bar into 40
        equal elements (fewer on a bar shorter than an eighth of the member: its share of 320), or, on a
        member of more than 8 bars, into about 320 elements over the member, each bar by its share of the
        length (at least one)."""
    @property
    def warping_admitted(self) -> Any:
        """Always true: the reduced element carries the warping DOF φ'."""

def ltb_critical_uniform_moment(ei_weak, gj, ei_w, beta_x, l, n_elem=20) -> Any:
    """Elastic critical moment Mcr of a fork-supported member of length `l` under a uniform major-axis
    moment, on `n_elem` reduced lateral-torsional elements with the warping DOF: `ei_weak` = E·Iy (minor
    axis), `gj` = G·J, `ei_w` = E·Iw, `beta_x` the monosymmetry coefficient (0 for a doubly symmetric
    section). With `beta_x` = 0 the result converges to (π/L)·√(EIy·GJ)·√(1 + π²·EIw/(L²·GJ))."""

@final
class Concrete:
    """A time-dependent concrete law (`vantelorix.Concrete`): modulus growth, shrinkage, creep and compliance for
    the deferred phasing analysis. `code` is "ec2", "bpel91" or "ceb90" (and the other laws of the error
    message), `cement` "slow", "normal" or "rapid", `fck` the characteristic strength in MPa (the 28-day
    strength for BPEL), `rh` the relative humidity in percent, `h0` the notional size in mm (EC2 and MC90),
    `rm` the BPEL mean radius in cm (0 means `h0`/20), `ts` the age at the onset of drying in days and `km` a
    multiplier on the law's moduli. `material` scopes the law to the bars of one material id.

    Values that can only be a slip of units, or lie outside what the laws are written for, are refused with
    the range in the message: `fck` within 12 to 90 MPa for "ec2", 12 to 80 for "ceb90", "bpel91" and
    "bpel_bl", 12 to 120 for "fib2010", 8.7 to 61.7 for "aci_b3" (a mean strength of 17 to 70 MPa), and
    for the high-strength laws, whose autogenous shrinkage is (fck - 20) times a growth, 20 to 80 for "bhp1"
    and "bhp2" and 20 to 90 for "ec2_bhp1" and "ec2_bhp2"; `h0` at least 10 mm; `rh` from 40 to 100 %; `ts`
    at least 0 days; `km` from 0.1 to 10."""
    def __new__(cls, code, fck, cement='normal', rh=80.0, h0=200.0, rm=0.0, ts=7.0, km=1.0, rho_s=0.0, n=0.0, jb=0.0, jp=0.0, theta_max=20.0, tpa=0.0, w=0.0, c=0.0, ag=0.0, material=None, linear_creep=True, tensile_creep=True) -> Concrete: ...
    def fcm(self, /) -> Any:
        """Mean compressive strength fck + 8 (MPa)."""
    def modulus(self, /, t) -> Any:
        """The law's modulus E(t) (MPa) at age `t` (days)."""
    def strength(self, /, t) -> Any:
        """Mean compressive strength fc(t) (MPa) at age `t` (days)."""
    def shrinkage(self, /, t) -> Any:
        """Free shrinkage strain at age `t` (days), shortening positive."""
    def creep_coefficient(self, /, t, t0) -> Any:
        """Creep coefficient phi(t, t0) for a load applied at age `t0` and observed at age `t` (0 when t <= t0)."""
    def compliance(self, /, t, t0) -> Any:
        """Creep compliance J(t, t0) = 1/E(t0) + phi(t, t0)/Ec (1/MPa), Ec the law's reference modulus."""
    def creep_strain_ratio(self, /) -> Any:
        """E(28) / Ec: the factor that turns a creep coefficient into a creep strain ratio. For the EC2 laws
        it is 1/1.05, and a determinate cantilever's creep amplifier is (1 + phi x ratio)."""
    def creep_coefficient_nl(self, /, t, t0, sigma_c) -> Any:
        """Creep coefficient with the nonlinear factor of high stresses (`sigma_c` in MPa, compression positive)
        when the law was built with `linear_creep=False`; the linear coefficient otherwise."""
    def creep_strain_increment(self, /, t1, t2, t0, sigma_c) -> Any:
        """Creep strain gained between ages `t1` and `t2` under a stress `sigma_c` (MPa, compression positive) held
        since `t0`, with the nonlinear factor and the tension rule of the law."""
    @staticmethod
    def nonlinear_creep_factor(sigma_c, fcm_t0) -> Any:
        """The nonlinear creep factor exp(1.5 (k - 0.45)) of EN 1992-1-1 (3.7), k = sigma_c / fcm_t0 taken at
        least 0.45 (so 1 up to 0.45 fcm_t0); 1 when fcm_t0 <= 0."""

@final
class Tendon:
    """A parabolic prestressing **tendon** over one bar: eccentricities `e_start` at the origin,
    `e_mid` at mid-span and `e_end` at the extremity, and the effective `force` P (the compression
    delivered to the concrete). On a bar with rigid offsets the profile runs over its flexible part, between
    its bar ends, and the eccentricities are measured from the bar's own axis.

    `points`: interior profile points `[(x, e), ...]`, `x` the distance from the bar's origin along it
    (`0 < x < L`, strictly increasing), `e` the eccentricity there. The profile is then the polyline
    through `(0, e_start)`, the points and `(L, e_end)`: straight between them, kinked at each, where the
    tendon presses on the concrete with the force `P·(e′_out − e′_in)`; `e_mid` must be the polyline's value
    at `L/2`, and no piece may be shorter than 1e-6 of `L` (both checked once the bar's length is
    known). Non-finite, non-positive or non-increasing `x` raise `ValueError` here.

    The eccentricities are measured along `direction = (cy, cz)`, a direction in the bar's local y-z plane
    (normalised here; zero or non-finite raises `ValueError`); the default is local +y, `(1, 0)`. The
    tendon's loads act in the plane of the bar's axis and that direction: its balancing load along the
    direction, its anchor couples about the normal of that plane (local z for +y, minus local y for +z).
    A plane model accepts only directions along local y (`cz = 0`), a grillage none that leans (both
    components non-zero). The values returned by the methods
    below are in the tendon's own plane. No other value is tested."""
    def __new__(cls, bar, e_start, e_mid, e_end, force, points=None, direction=None) -> Tendon: ...
    def sag(self, /) -> Any:
        """Sag of the parabola: `e_mid − (e_start + e_end)/2` (along the tendon's direction)."""
    def e_at(self, /, xi, length=None) -> Any:
        """Eccentricity (along the tendon's direction) at relative abscissa `xi` along the parabola through the three given
        eccentricities; `xi` is not clamped, so the parabola is extrapolated outside `[0, 1]`. This is
        the profile the unbonded (pre-grout) free-length coupling uses. A tendon with `points` is read
        on its polyline and needs the bar's `length`."""
    def axial_force(self, /) -> Any:
        """Anchor axial compression delivered to the concrete (the effective `force`)."""
    def end_moments(self, /) -> Any:
        """End moments `(force·e_start, force·e_end)` of the eccentric anchors, about the normal of the
        tendon's plane (local z for the default direction).
        The anchor load set (`axial_force`, `end_moments`) is self-equilibrated with the balancing
        load only if the transverse kicks `+P·e′(0)` at the origin and `−P·e′(L)` at the extremity
        are applied with it (see `anchor_tangents`)."""
    def balancing_udl(self, /, length) -> Any:
        """Equivalent load-balancing line load `w = −8·P·sag/L²` (along the tendon's direction, force per unit
        length) on a host bar of the given `length`; `0.0` when `length <= 0`. Raises `ValueError` for a
        tendon with `points`, which has none."""
    def anchor_tangents(self, /, length) -> Any:
        """Anchor slopes `(e′(0), e′(L))` (along the tendon's direction, per unit length) on a host bar of
        the given `length`;
        `(0.0, 0.0)` when `length <= 0`. The anchors' transverse kicks are `+P·e′(0)` and `−P·e′(L)`.
        With `points`, the slopes of the polyline's first and last pieces."""
    @staticmethod
    def from_passage_points(bar, points, force) -> Any:
        """A new `Tendon` sampled from the passage-point profile through `points` (a list of `(x, e)`
        tuples): eccentricities at the first point, at the middle of the points' span and at the
        last point. Raises `ValueError` on too few, non-increasing or too steep points. The friction
        angle comes from `PassageProfile(points).alpha(s)`."""

@final
class PassageProfile:
    """A tendon profile defined by **passage points** (DEFINITION PAR POINTS DE PASSAGE): a piecewise-parabolic
    curve through the `(x, e)` points the duct visits, with tangent continuity. Evaluates the eccentricity
    `e(x)` (local +y), its slope `e′(x)` and the cumulative absolute angular deviation `α(x)`, the friction
    input of the loss chain. Built as `PassageProfile([(x0,e0),(x1,e1),(x2,e2),...])`; raises `ValueError`
    on fewer than 3 points, non-increasing abscissae or a slope steeper than the small-slope limit."""
    def __new__(cls, points) -> PassageProfile: ...
    def e(self, /, x) -> Any:
        """Eccentricity `e(x)` (local +y) at abscissa `x`."""
    def slope(self, /, x) -> Any:
        """Slope `e′(x)` (dimensionless local dy/dx) at abscissa `x`."""
    def alpha(self, /, x) -> Any:
        """Cumulative absolute angular deviation `α(x)` (rad) from the first passage point: the friction
        angle of the loss chain. Constant beyond the last point."""
    def x_range(self, /) -> Any:
        """`(x_first, x_last)`: the abscissae of the first and last passage points."""
    def to_tendon(self, /, bar, force) -> Any:
        """A parabolic `Tendon` on bar `bar` at force `force`, sampled from this profile at the first
        point, at the middle of the points' span and at the last point."""

@final
class BenchState:
    """A pre-tensioned strand is first tensioned against the casting **bench** (`OnBench`, contributing zero to
    the freshly cast member), then released (`Transferred`, bonding the force into the member over the
    transmission length). Build via `BenchState.on_bench()` or `BenchState.transferred()`."""
    @staticmethod
    def on_bench() -> Any:
        """A strand tensioned against the bench: the member feels zero (legacy TENDRE_BANC)."""
    @staticmethod
    def transferred() -> Any:
        """The bench released: the strand force is bonded into the member (legacy RELACHER_BANC)."""
    def name(self, /) -> Any:
        """"on_bench" or "transferred"."""
    def is_on_bench(self, /) -> Any:
        """True while the strand is still against the bench."""

@final
class BondLaw:
    """The pretension **bond law** maps the distance s from a free end to the developed fraction f(s) in [0, 1]
    of the strand force, reaching 1 at `l_bt`. Build via `BondLaw.lineaire()` (f = s/l_bt),
    `BondLaw.parabol()` (f = 2u - u², u = s/l_bt) or `BondLaw.bilineaire(lg1, alpha)` (reaches `alpha` at
    `lg1`, then 1)."""
    @staticmethod
    def lineaire() -> Any:
        """The linear law f = s/l_bt (legacy LINEAIRE)."""
    @staticmethod
    def parabol() -> Any:
        """The parabolic law f = 2u - u², u = s/l_bt (legacy PARABOL)."""
    @staticmethod
    def bilineaire(lg1, alpha) -> Any:
        """The bilinear law reaching the fraction `alpha` at the breakpoint `lg1`, then 1 at l_bt. The values
        are stored untested: `alpha` belongs in [0, 1] and `lg1` in (0, l_bt), which `validate` enforces."""
    def name(self, /) -> Any:
        """"lineaire", "parabol" or "bilineaire"."""
    def validate(self, /, l_bt) -> Any:
        """None when the law is sound over the transmission length `l_bt`; `ValueError` naming the first fault
        otherwise (l_bt not strictly positive, bilinear breakpoint outside (0, l_bt), ratio outside [0, 1])."""
    def developed_fraction(self, /, s, l_bt) -> Any:
        """The developed fraction f(s) of the strand force at the distance `s` from the free end."""
    def shear_density(self, /, s, l_bt) -> Any:
        """df/ds, the bond shear density per unit length; zero outside the open interval (0, l_bt)."""

@final
class PretensionBond:
    """The **bond profile** of one pre-tensioned strand on one bar: its bench `state` (default
    `BenchState.transferred()`), its bond `law`, the transmission length `l_bt`, and which of the bar's ends
    lie in a transmission zone: `origin_transfer` when the bar's origin side ramps from a free (cut) end,
    `origin_offset` being the distance of the origin node from that end, and the same for the extremity.
    A standalone pre-tensioned bar has both ends free (both flags, offsets 0); a bar with neither flag is
    fully bonded (fraction 1 along its whole length). No value is tested (see `validate`)."""
    def __new__(cls, law, l_bt, state=None, origin_transfer=False, origin_offset=0.0, extremity_transfer=False, extremity_offset=0.0) -> PretensionBond: ...
    def validate(self, /) -> Any:
        """None when the law is sound over the stored `l_bt`; `ValueError` naming the first fault otherwise."""
    def fraction_at(self, /, x, length) -> Any:
        """The effective developed fraction in [0, 1] at the bar-local abscissa `x` of a bar of length
        `length`: the smaller of the two end ramps, 1 on a fully bonded plateau."""
    def shear_density_at(self, /, x, length) -> Any:
        """The net bond-shear density d f_eff/dx at `x`: positive where the origin ramp develops, negative where
        the extremity ramp sheds, zero on the plateau."""
    @property
    def law(self) -> Any:
        ...
    @property
    def state(self) -> Any:
        ...
    @property
    def l_bt(self) -> Any:
        ...
    @property
    def origin_transfer(self) -> Any:
        ...
    @property
    def origin_offset(self) -> Any:
        ...
    @property
    def extremity_transfer(self) -> Any:
        ...
    @property
    def extremity_offset(self) -> Any:
        ...

@final
class TendonLosses:
    """The **loss-chain inputs** of a tensioned tendon: the instantaneous chain (jacking force `p0`, friction
    `mu`/`alpha`/`k`/`s`, anchorage set-back `delta`, elastic shortening `ep`/`ap`), the EC2 relaxation class
    "1"/"2"/"3" with `sigma_pi`/`fpk`, the `bonded` coupling flag (true: the concrete stress change is read
    at the mid section; false: the mean over the free length, until a `grout`) and the optional `pretension`
    bond profile (a `PretensionBond`: the strand is pre-tensioned). Every field defaults to its no-loss value,
    so `TendonLosses()` reproduces tensioning at constant force. `tendon_length` is the length of the whole
    tendon when it runs over several bars (one `Tendon` per bar, each with its own `s` and `alpha` from the
    jack): the draw-in then spreads along the whole tendon, on the one friction profile of the calls that form
    it (see `Timeline.prestress_losses`), and each bar loses what it gives at its `s`; None takes the bar's own
    length (a tendon of one call alone on its bar, jacked at the bar's origin, gets that profile from its own
    `s` and `alpha`). Tension it with `Timeline.prestress_with_losses`; later `date` events accrue its deferred losses."""
    def __new__(cls, p0=0.0, mu=0.0, alpha=0.0, k=0.0, s=0.0, delta=0.0, ep=0.0, ap=0.0, relaxation=None, sigma_pi=0.0, fpk=0.0, bonded=True, pretension=None, tendon_length=None) -> TendonLosses: ...
    def jacking_force(self, /, fallback) -> Any:
        """The jacking force: the explicit `p0` when it is set (> 0), else `fallback`, the tendon's literal force."""
    def anchor_stress_slope(self, /, sigma0) -> Any:
        """The linearised friction stress slope near the anchor for the jacking stress `sigma0` = P0/Ap:
        sigma0·(k·s + |alpha|·mu)/s, 0 when s = 0 (the slope the set-back functions take)."""
    @property
    def p0(self) -> Any:
        ...
    @property
    def mu(self) -> Any:
        ...
    @property
    def alpha(self) -> Any:
        ...
    @property
    def k(self) -> Any:
        ...
    @property
    def s(self) -> Any:
        ...
    @property
    def delta(self) -> Any:
        ...
    @property
    def ep(self) -> Any:
        ...
    @property
    def ap(self) -> Any:
        ...
    @property
    def relaxation(self) -> Any:
        ...
    @property
    def sigma_pi(self) -> Any:
        ...
    @property
    def fpk(self) -> Any:
        ...
    @property
    def bonded(self) -> Any:
        ...
    @property
    def pretension(self) -> Any:
        ...
    @property
    def tendon_length(self) -> Any:
        ...

@final
class Stage:
    """One construction stage (`vantelorix.Stage`) of `Model.solve_staged_construction`: the bars and supports
    switched on and off at this stage and the stage's incremental loads. The methods append in call order;
    nothing is checked against a model until the stages are solved."""
    def __new__(cls) -> Stage: ...
    def activate_bars(self, /, bars) -> Any:
        """Bars cast or activated at this stage, stress-free in the current geometry."""
    def deactivate_bars(self, /, bars) -> Any:
        """Bars removed at this stage; they stop carrying further increments and keep what they carried."""
    def activate_supports(self, /, nodes) -> Any:
        """Support nodes switched on at this stage (a prop installed)."""
    def deactivate_supports(self, /, nodes) -> Any:
        """Support nodes switched off at this stage (falsework removed); their accumulated reactions are
        released onto the structure (spring-back)."""
    def nodal_force(self, /, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0) -> Any:
        """Add a nodal force/moment (global frame) to this stage's loads."""
    def bar_uniform(self, /, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False) -> Any:
        """Add a uniformly-distributed load on a bar (global frame unless `local`/`projected`)."""
    def self_weight(self, /, gx=0.0, gy=0.0, gz=...) -> Any:
        """Add self-weight over all bars active when the stage is solved, gravity `(gx, gy, gz)` (default
        `(0,0,-9.81)`): the bars of earlier stages are weighed again; weigh only newly added bars with
        `bar_uniform`."""
    def bar_concentrated(self, /, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False) -> Any:
        """Add a concentrated force on a bar at relative position `at` (global frame unless `local`/`projected`)."""
    def bar_linear(self, /, bar, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, local=False, projected=False, x1=0.0, x2=1.0) -> Any:
        """Add a linearly-varying distributed load on a bar, `(wx1,wy1,wz1)` at `x1` to `(wx2,wy2,wz2)` at `x2`
        (relative abscissae; zero outside `[x1,x2]`)."""
    def bar_parabolic(self, /, bar, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=0.0, wx1=0.0, wy1=0.0, wz1=0.0, local=False, projected=False) -> Any:
        """Add a parabolically-varying distributed load on a bar: values at the origin, the middle and the
        extremity."""
    def thermal(self, /, bar, dt=0.0, gy=0.0, gz=0.0) -> Any:
        """Add a thermal load on a bar: uniform `dt` and through-section gradients `gy`, `gz`."""
    def imposed_strain(self, /, bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0) -> Any:
        """Add a uniform imposed strain on a bar (local frame, per unit length)."""
    def imposed_strain_linear(self, /, bar, x1, x2, e1, e2) -> Any:
        """Add a linearly-varying imposed strain on a bar over the relative segment `[x1,x2]`, from the
        generalized strain `e1=[eps_x,kappa_x,kappa_y,kappa_z]` to `e2`."""
    def dislocation(self, /, bar, at, jump) -> Any:
        """Add a concentrated dislocation at relative abscissa `at` on a bar: relative jump `[axial gap, twist,
        rotation about y, rotation about z]` (local frame)."""
    def shear_dislocation(self, /, bar, at, vy=0.0, vz=0.0) -> Any:
        """Add a transverse slip `vy`/`vz` (local frame) across the section at relative abscissa `at`."""
    def support_disp(self, /, node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None) -> Any:
        """Add an imposed support displacement at a node; `None` or left out: that DOF is not imposed."""

@final
class PhaseLoads:
    """The load list of one phasing `charg` increment (`vantelorix.PhaseLoads`), the phasing counterpart of the
    legacy `Stage` load surface. Every load added here is applied **simultaneously, as one single increment**,
    which is what the elastic redistribution of that increment onto the live tendons sees."""
    def __new__(cls) -> PhaseLoads: ...
    def bar_uniform(self, /, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False) -> Any:
        """Add a uniformly distributed load on bar `bar` (force per unit length). The components are global by
        default, in the bar's local axes with `local=True`, or global densities per projected length with
        `projected=True` (which wins over `local`)."""
    def nodal_force(self, /, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0) -> Any:
        """Add a nodal force and moment at node `node`, in the global frame."""
    def self_weight(self, /, gx=0.0, gy=0.0, gz=...) -> Any:
        """Add the self-weight of the active bars under gravity `(gx, gy, gz)` (`gz` defaults to -9.81); it
        needs the density `rho` on the materials. Every bar active when the `charg` runs is weighed, those
        cast before included: weigh only newly cast bars with `bar_uniform`."""
    def bar_concentrated(self, /, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False) -> Any:
        """Add a concentrated force on bar `bar` at relative abscissa `at` (0 at the origin, 1 at the extremity);
        frames as for `bar_uniform`."""

@final
class Timeline:
    """A construction-phasing timeline (`vantelorix.Timeline`): one method per event kind, the events applied in
    call order when the timeline is run by `Model.solve_phasage`. Bars and supports are activated and
    deactivated (a deactivation releases what the removed parts carried onto the remaining structure as one
    spring-back increment), load increments are given as `PhaseLoads` lists, tendons are tensioned (at
    constant force or through their loss chain), grouted, released from the bench and de-tensioned, `date`
    advances the clock (creep, shrinkage and the deferred prestress losses), supports are jacked and
    redefined, phase hinges placed and closed, sections swapped and segments placed, `etat` records the
    accumulated state as one result case and `sauver` takes a full resumable save point, read back as JSON
    with `Phasage.snapshot_json`. A timeline only describes a sequence: it looks at no model, and a run
    reads it without changing it."""
    def __new__(cls) -> Timeline: ...
    def activate(self, /, bars=..., supports=..., age=None) -> Any:
        """Activate bars and supports (ids). Bars enter the structure cast stress-free, their creep clock started
        at the current date: a bar activated while the clock reads its start `t0` is `t0` days old, one
        activated later is cast then (age 0), and `age` (days, >= 0) gives instead the age its concrete has
        when activated (a precast segment's age at placing); each bar creeps and shrinks at its own age.
        Supports enter the structure."""
    def deactivate(self, /, bars=..., supports=...) -> Any:
        """Deactivate bars and supports (ids). What they carried is released onto the remaining structure as
        one spring-back increment; a removed support's reactions become zero."""
    def activate_placed(self, /, bars=..., supports=..., mode='rel', rule='rigid_lever', carrier=None, age=None) -> Any:
        """Activate like `activate` (numerically the same, `age` included: placement solves nothing) and record
        how every node entering the structure through these bars was placed. "rel" continues the deformed structure: the
        node's frozen offset repeats its carrier's effective displacement, chaining from segment to segment;
        "abs" places it on the theoretical geometry (zero offset). Rule "rigid_lever" carries the carrier's
        displacement through a rigid lever (u + rotation x lever arm); "qvd_compat" copies it unchanged.
        `carrier` names the one node every fresh node levers from; without it each fresh node levers from
        its nearest placed neighbour, and two distinct carriers at the same distance are refused by the
        run. Read the records with `Phasage.placements()`."""
    def modify_section(self, /, bar, section) -> Any:
        """Switch the active bar `bar` to the section `section` of the model's pool, without a solve: the
        forces accumulated so far stay with the old section (the locked-in layer), later increments are
        solved on the new one. Each switch is read back with `Phasage.section_stages()`. The run refuses an
        inactive bar, an unknown section, and a bar covered by the run's time-dependent concrete law;
        switching to the current section does nothing."""
    def charg(self, /, loads) -> Any:
        """Apply the `PhaseLoads` list `loads` as one sustained load increment on the active structure (the list
        is copied: later additions to it do not reach this event)."""
    def date(self, /, t) -> Any:
        """Advance the global clock to `t` days: creep and shrinkage on every active bar (each at its own loading
        age), then the deferred prestress losses of the live tendons. The run refuses a date before the
        clock and a date that is not finite."""
    def etat(self, /, label) -> Any:
        """Record the accumulated state under `label` as one result case of the run's `Phasage`."""
    def sauver(self, /, label) -> Any:
        """Capture the full resumable state under `label`, with no numeric effect: read it as JSON with
        `Phasage.snapshot_json(label)` and continue from it with `Model.resume_phasage`. Only runs with the
        one-shot creep kernel take save points."""
    def jack(self, /, node, dof, value, mode='relatif') -> Any:
        """Impose a displacement at the rigidly blocked DOF `dof` of the active support at `node`: "absolu"
        drives the accumulated displacement to `value`, "relatif" adds `value` to it, "fois" scales it by
        `value` (refused by the run when it is exactly zero). On a support turned by `rot_alpha` `dof` and the
        displacement are along the support's own axes."""
    def jack_to_zero(self, /, node) -> Any:
        """Drive the blocked-DOF displacements of the active support at `node` back to zero in one jack
        increment."""
    def jack_reaction_to_zero(self, /, node, dof) -> Any:
        """Jack the blocked DOF `dof` of the active support at `node` until its accumulated reaction is zero:
        a unit jack gives the reaction S it causes, and the jack amount is -R/S for the reaction R."""
    def replace_support(self, /, node, dofs) -> Any:
        """Redefine the active rigid support at `node` on the deformed structure with the DOF names of `dofs`
        (separated by white space) as its blocked set. Released DOFs hand their accumulated reactions to the
        structure (spring-back); newly blocked DOFs hold the current deformed position (a following
        `jack_to_zero` brings them back to zero). On a support turned by `rot_alpha` the DOF names are along
        its own axes, and the new support keeps its turn."""
    def place_hinge(self, /, bar, end, ry=False, rz=False) -> Any:
        """Place a phase hinge at the end `end` ("origin" or "extremity") of an active bar, releasing the
        local rotations selected by `ry` and `rz` from here on; the run allows it only at a moment-free
        joint."""
    def close_hinge(self, /, bar, end) -> Any:
        """Close the open hinge at (`bar`, `end`) (clavage): the relative rotation gathered while it was open
        stays locked in and later loads see the continuous structure; re-opening is refused."""
    def replace_hinge(self, /, bar, end, ry=False, rz=False) -> Any:
        """Replace the released set of the open hinge at (`bar`, `end`): DOFs leaving the set are closed as by
        `close_hinge`, DOFs entering it must be moment-free."""
    def set_regime(self, /, regime) -> Any:
        """Select the analysis regime of every following increment until the next `set_regime`: "linear" (the
        default of a run), "second_order" (the tangent includes the geometric stiffness of the accumulated
        plus increment axial state; a stage load beyond the critical load is refused, never iterated) or
        "corotational" (large-displacement increments of nodal forces, each solved stress-free on the
        displaced shape the earlier increments left). Every increment's regime is stamped in
        `Phasage.regime_stamps()`. Under a non-linear regime the run accepts only `activate`,
        `activate_placed`, `modify_section`, `charg`, `etat` and `set_regime` (and `date` on a "kelvin_chain"
        run under "second_order", unless a live tendon relaxes over it: tendon losses are solved in the
        linear regime only); prestress, jack, hinge, cable and other `date` events are refused, and so
        are `sauver` on a timeline that holds non-linear increments and `Phasage.weighted(...)` after any of
        them. The switch itself is refused on a run with the "volterra" creep kernel, "corotational" on a
        "kelvin_chain" run, and either with open phase hinges, active cables or live loss-tracked tendons
        (tensioned with a steel modulus `ep`)."""
    def prestress(self, /, tendon) -> Any:
        """Tension the `Tendon` `tendon` at constant force, with no loss chain."""
    def prestress_losses(self, /, tendon, p0=0.0, mu=0.0, alpha=0.0, k=0.0, s=0.0, delta=0.0, ep=0.0, ap=0.0, relaxation=None, sigma_pi=0.0, fpk=0.0, bonded=True, pretension=None, l_bt=0.0, bond_lg1=0.0, bond_alpha=0.0, on_bench=False, origin_transfer=False, origin_offset=0.0, extremity_transfer=False, extremity_offset=0.0, tendon_length=None) -> Any:
        """Tension the `Tendon` `tendon` with the full loss chain: friction (`mu`, `alpha`, `k`, `s`), anchorage
        set-back (`delta`), elastic shortening (`ep`, `ap`) and relaxation by EC2 class "1", "2" or "3"
        with `sigma_pi` and `fpk`; later `date` events accrue the deferred shrinkage, creep and relaxation
        losses. `bonded` selects the coupling with the concrete: true (the default) reads the concrete stress
        change at the mid section, along the bar for a strand (post-grout, EN 1992-1-1 §5.10.8); false is the unbonded post-tensioned
        coupling, where the strand slides in its duct and the mean stress change over the free length is
        read; a later `grout` turns a live unbonded tendon bonded. `pretension` makes the strand
        pre-tensioned and names its bond law ("lineaire", "parabol" or "bilineaire" with `bond_lg1` and
        `bond_alpha`); None leaves it post-tensioned (mechanical anchors, constant section force N = -P). For
        a pre-tensioned strand the section force builds from 0 to P over the transmission length `l_bt` from
        each free (cut) bar end: `origin_transfer` ramps from the bar's first node, `origin_offset` into the
        cable, and `extremity_transfer` from its second node, `extremity_offset` into the cable; a bar with
        neither end free is fully bonded. `on_bench` true starts the strand tensioned against the casting
        bench: it gives nothing to the member until a later `release_bench`; false starts it transferred.
        `tendon_length` is the length of the whole tendon when it runs over several bars (one call per bar,
        each with its own `s` and `alpha` from the jack): consecutive calls, nothing between them, that give
        the same `tendon_length`, jacking force, `ap`, `ep`, `mu`, `k` and `delta`, their `s` all growing or
        all shrinking, on bars that together fit in that length, are one tendon; its friction profile runs
        through their (`s`, `alpha`), linear in
        between, from 0 at the jack, and its one draw-in sets the force along each bar; its calls are stressed in one
        operation (no piece loses to the others' shortening). A single call whose tendon is its bar's own
        (`tendon_length` None or the bar's length, `s` inside the bar, `ep` and `ap` given) is jacked at the
        bar's origin and gets that profile from its own (`s`, `alpha`), its force varying along the bar; any
        other single call decides the draw-in on its own `s` and keeps that force along its bar. None takes
        the bar's own length. The run refuses a `delta` without `ap` and `ep`, an `ep` without
        `ap`, a relaxation class without `fpk` or `ap`, a `sigma_pi` or a jacking stress (p0, or without it
        the force, over `ap`) above `fpk`, a negative `s`, `mu`, `k` or `alpha` and a `tendon_length`
        shorter than the bar."""
    def prestress_with_losses(self, /, tendon, losses) -> Any:
        """The same tensioning with a ready `TendonLosses` object carrying the friction, anchorage, elastic and
        relaxation inputs, the `bonded` flag and an optional `PretensionBond`; equivalent to the keyword
        form, with the loss profile and the bond assembled, inspected and reused as objects."""
    def prestress_loss_ratio(self, /, bars, ratio) -> Any:
        """Apply now, whatever the clock, the fraction `ratio` of the full deferred loss (shrinkage, creep and
        five-sixths relaxation from tensioning to the design-life horizon, BPEL 91 §3.3,24) of the live
        loss-bearing tendons (ap > 0) of the named bars, as one increment. The applied share is credited on
        the tendon, so later `date` events complete only the remainder: a manual 30 % followed by a full
        `date` ends exactly where the `date` alone would. A tendon drawn over several bars takes the share
        whole, whichever of its bars is named: each piece what the concrete at its level gives (an unbonded
        tendon, sliding in its duct, the mean over its length, one share all along); so does a
        pre-tensioned strand drawn bar by bar, through every node where neither piece has a free end. The
        run refuses a ratio outside (0, 1] or not finite, an empty bar list, and a bar with no live
        loss-bearing tendon. A named bar names every tendon on it: where two tendons share a bar, naming it
        takes the share on both, naming a bar of one only takes it on that one."""
    def detension(self, /, bars) -> Any:
        """De-tension the live internal tendons of the named bars: the negative of each tendon's current loads
        is applied as one increment, the tendon leaves the live ledger (no further `date` loss accrues on
        it) and the remaining live tendons feel the spring-back through the elastic redistribution. A
        tendon drawn over several bars is released whole: naming any one of its bars releases all its
        pieces, as cutting its anchorage releases the whole tendon; so is a pre-tensioned strand drawn bar by
        bar, through every node where neither piece has a free end. A named bar names every tendon on it.
        The run refuses an empty bar list and a bar with no live tendon."""
    def grout(self, /, bars) -> Any:
        """Bond every live unbonded tendon of the named bars, without a solve: the coupling of later increments
        switches from the free-length mean to the sectional read. A tendon drawn over several bars is grouted
        whole, whichever of its bars is named, and a named bar names every tendon on it. The run refuses a
        bar with no live tendon and a bar whose live tendons are all bonded already (grouted before, through
        this bar or another of the same tendon, or tensioned bonded)."""
    def release_bench(self, /, bars) -> Any:
        """Cut the casting bench for the live pre-tensioned strands of the named bars still on it: their bond
        loads are applied as one increment, then the elastic-shortening redistribution runs over every live
        tendon (the released strands lose (Ep/Ec)·sigma_c·Ap). A strand drawn bar by bar is released whole,
        through every node where neither piece has a free end, whichever of its bars is named; a named bar
        names every strand on it. The run refuses an empty bar list and a bar with no live strand on the
        bench."""
    def activate_cables(self, /, cables) -> Any:
        """The named cables join the active structure, each at its pool unstrained length L0 (installed as
        fabricated); the cable's exact catenary pull on the structure is this event's coupled cable-and-frame
        increment, solved about the accumulated state. A cable is either out or wholly in: the run refuses to
        activate a cable that is active already, refuses to tension one that is not active (first tensioning
        does not activate), and requires both anchors to belong to the active structure. Cable events run in
        `Model.solve_phasage_cables` only."""
    def tension_cables(self, /, orders) -> Any:
        """Re-tension active cables in one simultaneous coupled increment: `orders` is a list of tuples
        `(cable, kind, value)`, every order resolved against the same state before the event. "l0" sets the
        unstrained length directly; it depends on no state and never invalidates the run's origin ledgers.
        "h", "t1" and "t2" are tension targets (horizontal tension, end tension at the first or the second
        anchor), turned into an unstrained length by a Brent root search against the anchor chord
        accumulated before the event (the jack's lock-off view); the coupled re-equilibration then moves the
        anchors, so the tension reached equals the target exactly only when both anchors are blocked. A
        tension target depends on the state: when its anchors carry prestress content it invalidates the
        origin ledgers (explained by `Phasage.ledger_note`)."""
    def cable_thermal(self, /, cables, dt, alpha) -> Any:
        """Multiply the current unstrained length of each named cable by 1 + alpha times dt (heating slackens,
        cooling tightens), then re-equilibrate the structure in one coupled increment. Successive events
        compound on the current length. Cables take thermal action only through this event; the frame's
        thermal load acts on bars only."""
    def splice(self, /, group) -> Any:
        """Append the events of the `Timeline` `group` as if their methods had been called here, so a timeline
        built with groups is identical to the flat one. Splicing a timeline into itself is refused."""
    def event_count(self, /) -> Any:
        """The number of events appended so far."""

@final
class Phasage:
    """The result of a phasing run (`vantelorix.Phasage`) of a `Timeline`: its accumulated states with the final
    state last, the save points of its `sauver` events as JSON snapshots, the run's origin and the
    S(G)/S(Po)/S(DeltaP) origin ledgers with their weighting."""
    def results(self, /) -> Any:
        """The accumulated states as a `Results`: one case per `etat` in timeline order, the final state last."""
    def etat_labels(self, /) -> Any:
        """The `etat` labels in timeline order (the label of case i of `results`)."""
    def envelope(self, /, labels=..., comb=False) -> Any:
        """Per-component minimum (case 0) and maximum (case 1) over the `etat` states named in `labels` (all of
        them when empty; the final state is never part of it), as a `Results`. `comb=True` refuses
        non-superposable states."""
    def snapshot_json(self, /, label) -> Any:
        """The JSON text of the save point `label` (the first `sauver` event of that label), the input of
        `Model.resume_phasage` and `Model.tangent_of_snapshot_json`."""
    def write_snapshot(self, /, label, path) -> Any:
        """Write the save point `label` to the file `path`, created or replaced whole (a failed write leaves
        the old file as it was); the file's bytes equal `snapshot_json(label)`, and `read_snapshot(path)`
        reads it back."""
    def resumed_from(self, /) -> Any:
        """`(label, date)` of the snapshot a resumed run started from, or `None` for a fresh run."""
    def regime_stamps(self, /) -> Any:
        """One `(event, regime)` pair per increment accumulated into the master state, timeline order."""
    def placements(self, /) -> Any:
        """The placement ledger: `(node, mode, rule, offset, carrier)` tuples, ascending by node."""
    def ledgers(self, /) -> Any:
        """The origin ledgers S(G), S(Po), S(DeltaP) as a three-case `Results`; their sum is the final state.
        They stay readable after an event invalidated the split."""
    def ledger_labels(self, /) -> Any:
        """The case labels of `ledgers`: ["S(G)", "S(Po)", "S(DeltaP)"]."""
    def ledger_note(self, /) -> Any:
        """The note of the event that invalidated the origin split, or `None` while it holds."""
    def weighted(self, /, w_g, w_po, w_dp) -> Any:
        """The final state with the origin ledgers weighted: final + (w_g - 1) S(G) + (w_po - 1) S(Po) +
        (w_dp - 1) S(DeltaP), as a one-case `Results`. Refused after an event that invalidated the split."""
    def section_stages(self, /) -> Any:
        """One `(bar, old_section, new_section, date, locked_f_local, locked_d_local)` tuple per section swap."""

@final
class CablePhaseState:
    """The final state of one active cable of a cable-aware phasing run (`vantelorix.CablePhaseState`):
    its unstrained length and the exact elastic catenary of that length between the accumulated anchor
    positions. Made by `Model.solve_phasage_cables` and `Model.resume_phasage_cables`; read-only."""
    def force_anchor1(self, /) -> Any:
        """`(fx, fy, fz)`: the force the cable exerts on anchor 1, global axes."""
    def force_anchor2(self, /) -> Any:
        """`(fx, fy, fz)`: the force the cable exerts on anchor 2, global axes."""
    @property
    def cable(self) -> Any:
        """The cable element id."""
    @property
    def l0(self) -> Any:
        """The current unstrained length: the pool length at activation, moved by `tension_cables` and
        `cable_thermal`."""
    @property
    def h(self) -> Any:
        """The horizontal tension H, constant along the cable."""
    @property
    def t1(self) -> Any:
        """The tension magnitude at anchor 1."""
    @property
    def t2(self) -> Any:
        """The tension magnitude at anchor 2."""

@final
class FormFindingResults:
    """The converged initial state from `Model.solve_initial_state`."""
    def state(self, /) -> Any:
        """A new `CableStaticResults` holding a copy of the converged equilibrium (frame and per-cable
        channel) at the found values."""
    @property
    def values(self) -> Any:
        """The converged unknowns, in `unknowns` order (cable L0 / bar delta)."""
    @property
    def deviations(self) -> Any:
        """The final per-target deviations (position + u - value), in `targets` order."""
    @property
    def max_deviation(self) -> Any:
        """The largest absolute deviation."""
    @property
    def span_scale(self) -> Any:
        """The model bounding-box diagonal the tolerance was taken against (at least 1)."""
    @property
    def iterations(self) -> Any:
        """Gauss-Newton iterations performed."""
    @property
    def deviation_trace(self) -> Any:
        """The largest deviation after each equilibrium solve (length `iterations + 1`)."""
    @property
    def sigma_ratio(self) -> Any:
        """sigma_min/sigma_max of the last deviation Jacobian (1.0 when no step was needed)."""

@final
class ReglageResults:
    """The converged reglage result from `Model.solve_reglage` (constrained tuning)."""
    def state(self, /) -> Any:
        """A new `CableStaticResults` holding a copy of the final converged equilibrium on the cable
        path; None on the linear path (a model without cable elements)."""
    @property
    def factors(self) -> Any:
        """list: converged factors, in `unknowns` order (case amplitudes / cable L0 deltas)"""
    @property
    def observables(self) -> Any:
        """list: final measured observables on the re-analysed state, in `targets` order"""
    @property
    def objective(self) -> Any:
        """float: the chosen norm of the weighted factors"""
    @property
    def iterations(self) -> Any:
        """int: outer passes performed"""
    @property
    def max_violation(self) -> Any:
        """float: final maximum scaled constraint violation"""
    @property
    def violation_trace(self) -> Any:
        """list: maximum scaled violation after each re-analysis"""
    @property
    def target_multipliers(self) -> Any:
        """list: per-target net multipliers of the last optimisation (the equality multiplier, or
        mu_upper - mu_lower for ranges; positive = upper side active)"""
    @property
    def bound_multipliers(self) -> Any:
        """list: per-unknown net bound multipliers (positive = upper bound active)"""
    @property
    def kkt(self) -> Any:
        """tuple (stationarity, primal, dual, complementarity) of the last optimisation, each at most 1e-9"""

@final
class UelmResults:
    """The converged UELM result from `Model.solve_uelm`."""
    def state(self, /) -> Any:
        """A new `CableStaticResults` holding a copy of the converged equilibrium at the final L0 set."""
    @property
    def h(self) -> Any:
        """The stage-1 horizontal force of the last pass: the input the outer loop corrected, not the converged cable's tension (read that from `state().cable_forces()`)."""
    @property
    def segment_l0(self) -> Any:
        """The converged segment unstrained lengths, left to right."""
    @property
    def target_z(self) -> Any:
        """The fixed target profile: the first pass's funicular elevations, in `cable_nodes` order."""
    @property
    def deviations(self) -> Any:
        """The final deviations: the `cable_nodes` z deviations, then the sag node's x deviation."""
    @property
    def max_deviation(self) -> Any:
        """The largest absolute deviation."""
    @property
    def span_scale(self) -> Any:
        """The span scale the tolerance was taken against."""
    @property
    def passes(self) -> Any:
        """Outer fixed-point correction passes performed."""
    @property
    def deviation_trace(self) -> Any:
        """The largest deviation after each equilibrium solve (length `passes + 1`)."""

@final
class CamberResults:
    """The converged camber result from `Model.solve_deck_camber`."""
    def results(self, /) -> Any:
        """A new `Results` holding a copy of the dead-load equilibrium at the converged camber (frame
        results, one case)."""
    @property
    def camber(self) -> Any:
        """The converged fabrication camber per target: vertical offset from the model geometry,
        positive = fabricated high, in `targets` order."""
    @property
    def deviations(self) -> Any:
        """The final profile deviations (deformed z) - target, in `targets` order."""
    @property
    def max_deviation(self) -> Any:
        """The largest absolute deviation."""
    @property
    def span_scale(self) -> Any:
        """The model bounding-box diagonal the tolerance was taken against (at least 1)."""
    @property
    def iterations(self) -> Any:
        """Passes after the first dead-load solve (camber updates, retries included)."""
    @property
    def deviation_trace(self) -> Any:
        """The largest deviation after each equilibrium solve (length `iterations + 1`); a solve
        that failed and was retried with a shorter step reads inf."""
    @property
    def state_kind(self) -> Any:
        """"cable" (the dead-load state came from cable statics) or "linear" (frame-only linear solve)."""

def uelm_stage1(x_left, z_left, x_right, z_right, hanger_x, hanger_load, sag_node, sag, ea, w) -> Any:
    """Stage 1 of `Model.solve_uelm` alone, without a model: `(h, node_z, segment_l0)` with `h` the
    horizontal tension that gives the prescribed `sag` at hanger `sag_node` (simple-beam moment of the
    hanger loads and the weight `w` there, divided by `sag`), `node_z` the funicular elevations of the
    hanger nodes and `segment_l0` the unstrained lengths of the `len(hanger_x) + 1` catenary segments
    between consecutive points at that `h`. Exact for `w = 0`."""

def solve_yaml(path) -> Any:
    """Load a YAML model deck and return a solved `Results` (convenience for scripting). Uses
    `load_yaml`, so any `study:` block in the deck is parsed-and-discarded — use `solve_yaml_study`
    to recover the declared study sections."""

@final
class StudySection:
    """One recovered **study section** (`ETUDE`/`SUP`/`SEUL`): EFFORT + DEPLA at a relative abscissa on a
    bar (`vantelorix.StudySection`). Returned by `solve_yaml_study`. **Sign convention:** `forces`
    carries the internal **tension-positive** six-vector `[N, Ty, Tz, Mx, My, Mz]` (see
    `BAR_FORCE_SIGN_CONVENTION`); `disp_local` is `[u, v, w, θx, θy, θz]` in the local bar frame."""
    @property
    def bar_id(self) -> Any:
        """Bar id the section lies on."""
    @property
    def name(self) -> Any:
        """Optional study-section label (echoed from the `study:` spec)."""
    @property
    def xi(self) -> Any:
        """Relative abscissa `xi ∈ [0,1]` (origin → extremity)."""
    @property
    def s_abs(self) -> Any:
        """Absolute distance from the origin end (`xi · L`)."""
    @property
    def forces(self) -> Any:
        """EFFORT — internal stress resultants `[N, Ty, Tz, Mx, My, Mz]` (tension-positive)."""
    @property
    def disp_local(self) -> Any:
        """DEPLA — local-frame displacements `[u, v, w, θx, θy, θz]`."""

def solve_yaml_study(path) -> Any:
    """Load a YAML model **deck** (model + `study:` block) and return the solved `Results` together
    with the recovered study sections. Unlike `solve_yaml` (which uses `load_yaml` and silently
    drops the `study:` block), this routes the full deck through `load_deck_yaml`, so declared
    ETUDE/SUP/SEUL sections are reachable from Python. The study result is `list[list[StudySection]]`:
    the outer list is per load case (same order as the cases), the inner list the EFFORT + DEPLA rows
    at every resolved abscissa of every declared section (spec then abscissa order)."""

def load_yaml(path) -> Any:
    """Read a YAML model deck into a `Model` (the `study:` block is dropped, as `solve_yaml` drops it):
    solve it, run any analysis on it, and write its results with `results_to_json`, `write_vtu` or
    `write_xdmf`. New records take ids after the largest of their kind in the deck."""

def al_magnitude(loaded_length) -> Any:
    """The System A length law A(l) = 0.23 + 36 / (12 + l) in t/m² for the loaded length l (m), finite and >= 0."""

@final
class SupportYieldCap:
    """One elastoplastic support yield cap: the support DOF (`node`, `dof`) can deliver a reaction of at most
    ±`f_y`; beyond it the support yields, the reaction is held at the cap while the node flows, leaving a
    plastic offset that survives unloading. Resolved as an arm of the same DECOL active-set loop as
    `solve_uplift_plastic`. `dof` is a name ("dx".."rz") that must be blocked on a Rigid or Unilateral
    support; f_y > 0."""
    def __new__(cls, node, dof, f_y) -> SupportYieldCap: ...
    @property
    def node(self) -> Any:
        """Node id of the capped support."""
    @property
    def dof(self) -> Any:
        """DOF index 0..5 (dx, dy, dz, rx, ry, rz)."""
    @property
    def f_y(self) -> Any:
        """Yield force: the reaction stays within [-f_y, +f_y]."""

def hanger_l0(lg, t_bot, w, ea) -> Any:
    """The unstrained length L0 of a vertical elastic hanger of geometric length `lg` carrying the
    tension `t_bot` at its bottom, with weight `w` per unstrained length and axial rigidity `ea`:
    the root of `lg = L0 + (t_bot·L0 + w·L0²/2)/ea`."""

def combine_lanes(lane_effects, weights) -> Any:
    """Σ lane_effects[i]·weights[i] over the length of the shorter sequence."""

def system_a_intensity(*args, **kwargs) -> Any:
    """The System A lane intensity a1·a2·A(l) in t/m², with the floor 0.4 - 0.0002·l on a1·A(l) and
    a2 = v0 / `lane_width` (0 for a width of 0; a negative or undefined width is refused)."""

def coef_majoration_dynamique(span_l, dead_g, live_s) -> Any:
    """The dynamic amplification δ = 1 + 0.4 / (1 + 0.2·L) + 0.6 / (1 + 4·G/S) (the last term 0 when S is 0);
    L must be finite and > 0, G and S finite and >= 0."""

def coef_bc(*args, **kwargs) -> Any:
    """The Bc coefficient for the bridge class and the number of loaded files, or None for an empty cell."""

def coef_bt(*args, **kwargs) -> Any:
    """The Bt coefficient of the bridge class: 1.0, 0.9, or None for class 3."""

def bc_truck() -> Any:
    """One Fascicule 61 Bc truck in tonnes: axles of 6, 12, 12 t at 0, 4.5, 6 m."""

def bc_convoy(front_axle_distance=10.5) -> Any:
    """Two Bc trucks in tonnes, the second at max(`front_axle_distance`, 10.5) m (finite and >= 0)."""

def bc_truck_wheels() -> Any:
    """The wheels `(dx, dy, load)` of one Bc truck: half of each axle load at dy = -1 and +1 m."""

def br_wheel() -> Any:
    """The Br wheel: one 10 t load."""

def bt_tandem() -> Any:
    """The Bt tandem in tonnes: two axles of 16 t, 1.35 m apart."""

def bt_tandem_wheels() -> Any:
    """The wheels `(dx, dy, load)` of the Bt tandem: 8 t at dy = -1 and +1 m on each axle."""

def mc80() -> Any:
    """The Mc 80 tracked vehicle: 72 t over 4.9 m."""

def mc120() -> Any:
    """The Mc 120 tracked vehicle: 110 t over 6.1 m."""

def psi_frequent() -> Any:
    """The frequent-combination factors ψ of road traffic: `(0.4, 0.75, 0.75)` for the UDL, the TS and LM2."""

def me80() -> Any:
    """The Me 80 axle pair: 2 × 22 t, 1.5 m apart."""

def me120() -> Any:
    """The Me 120 axle pair: 2 × 33 t, 1.8 m apart."""

def convoi_d() -> Any:
    """The exceptional convoy D: two blocks of 140 t over 11 m, the second starting 19 m after the first."""

def convoi_e() -> Any:
    """The exceptional convoy E: two blocks of 200 t over 15 m, the second starting 33 m after the first."""

def convoi_type(name) -> Any:
    """The Setra convoy type `name` (C2, D2F1, D3F1, D3F2, E2F1, E3F1, E3F2; any letter case, full stops ignored)
    at its nominal loads in tonnes; the characteristic value is nominal × `EXCEPTIONAL_CONVOY_FACTOR`."""

def special_vehicle_pattern(name) -> Any:
    """`(axles, segments, total)` of the LM3 special vehicle `name` (C1 ... E3F2, VS_48_GRUE) in tonnes."""

def lm71_pattern(alpha, tail_length) -> Any:
    """The LM71 pattern in kN: four axles of 250·alpha at 0, 1.6, 3.2 and 4.8 m and two 80·alpha kN/m tails of
    `tail_length` starting 0.8 m outside the end axles, as `(axles, segments)`. `alpha` must be one of
    `LM71_ALPHA_CLASSES`."""

def sw0(alpha) -> Any:
    """The SW/0 pattern in kN: two patches of alpha·133 kN/m over 15 m separated by 5.3 m, as `(axles, segments)`."""

def sw2() -> Any:
    """The SW/2 pattern in kN: two patches of 150 kN/m over 25 m separated by 7 m, as `(axles, segments)`."""

def unloaded_train(length) -> Any:
    """The unloaded train in kN: one block of 10 kN/m over `length` m, as `(axles, segments)`."""

def phi2(l_phi) -> Any:
    """The dynamic factor Φ2 (carefully maintained track) for the determinant length `l_phi` (m), within [1.0, 1.67];
    1.67 for `l_phi` <= 0.04 m, where the formula has no value."""

def phi3(l_phi) -> Any:
    """The dynamic factor Φ3 (standard maintenance) for the determinant length `l_phi` (m), within [1.0, 2.0];
    2.0 for `l_phi` <= 0.04 m, where the formula has no value."""

def dynamic_factor(l_phi, maintenance=...) -> Any:
    """Φ3 for `maintenance` 'standard' (the default), Φ2 for 'careful' (any letter case), for the determinant
    length `l_phi`.
    Meant for the static effects of LM71, SW/0 and SW/2."""

def hslm_a(k) -> Any:
    """The HSLM-A universal train `k` (1..10) as a pattern of point forces in kN, `(axles, [])`."""

def hslm_a_params(k) -> Any:
    """The parameters of HSLM-A train `k` (1..10): `(N, D, d, P)`: intermediate coaches, coach length (m), bogie
    axle spacing (m) and point force (kN)."""

def hslm_b(span_l) -> Any:
    """The HSLM-B train for a span 1 m <= `span_l` < 7 m: n point forces of 170 kN at spacing d, `(axles, [])`."""

def hslm_b_nd(span_l) -> Any:
    """`(n, d)` of HSLM-B for a span 1 m <= `span_l` < 7 m: the number of point forces and their spacing (m)."""

def hslm_resonance_sweep(axles, segments, speeds_m_s) -> Any:
    """Always raises: a resonance sweep needs the dynamic system of a model; use the model-aware sweep or the
    static HSLM patterns with `InfluenceLine.pattern_extreme`."""

LM71_ALPHA_CLASSES: list

EXCEPTIONAL_CONVOY_FACTOR: float

DELTA_CAP_THIRD_CLASS_DECK: float

def contrg_coeffs(xi, or_, ex=None, mi=None) -> Any:
    """Resolve the CONTRG weights `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` at the relative abscissa `xi`:
    constant (`or_` alone), linear (`or_`, `ex`) or parabolic (`or_`, `mi`, `ex`). The first six feed
    `Results.generalized_stress_at` as `coeffs` and the seventh as `constant`."""

@final
class SectionAbscissa:
    """**Study-section abscissa specification** (`vantelorix.SectionAbscissa`): how a `StudySpec`'s output
    abscissae are laid out along its bar (legacy ETUDE/SUP/SEUL). All forms resolve to ordered relative
    abscissae `xi ∈ [0,1]` (origin → extremity). Build via `SectionAbscissa.rel([...])` (explicit relative,
    a single value ⇒ legacy `SEUL`), `SectionAbscissa.abs([...])` (absolute distances `s` ⇒ `xi = s/L`), or
    `SectionAbscissa.divisions(n)` (`n` equal segments ⇒ `n+1` sections; the legacy `PAS` step)."""
    @staticmethod
    def rel(values) -> Any:
        """Explicit **relative** abscissae `xi ∈ [0,1]` (clamped). A single value ⇒ legacy `SEUL`."""
    @staticmethod
    def abs(values) -> Any:
        """Explicit **absolute** abscissae `s` (distance from the origin end); each maps to `xi = s/L`
        (clamped to `[0,1]`)."""
    @staticmethod
    def divisions(n) -> Any:
        """Uniform subdivision into `n` equal segments ⇒ `n+1` sections at `xi = i/n`. `n = 0` ⇒ a single
        section at the origin."""
    def resolve(self, /, length) -> Any:
        """Resolve to ordered `(s_abs, xi)` sections along a bar of length `length`, clamped to `xi ∈ [0,1]`
        (`s_abs = xi · length` is the absolute distance from the origin end)."""
    def kind(self, /) -> Any:
        """The spec name (`"rel"` / `"abs"` / `"divisions"`)."""

@final
class StudySpec:
    """A user-declared **study section** specification (`vantelorix.StudySpec`): the bar and the abscissae
    (ETUDE/SUP/SEUL) where detailed internal forces (EFFORT) and displacements (DEPLA) are reported. Pure
    post-processing — does **not** influence the stiffness matrix or solve. (Distinct from the recovered
    `StudySection` result rows returned by `solve_yaml_study`.) Build via
    `StudySpec(bar, abscissa, name=None)`."""
    def __new__(cls, bar, abscissa, name=None) -> StudySpec: ...
    def resolve(self, /, length) -> Any:
        """Resolve the declared abscissae to ordered `(s_abs, xi)` sections for a bar of length `length`."""
    @property
    def bar(self) -> Any:
        """Bar id the sections lie on."""
    @property
    def name(self) -> Any:
        """Optional study-section label (echoed into the output rows)."""
    @property
    def abscissa(self) -> Any:
        """The abscissa specification."""

@final
class ContrgVariation:
    """**CONTRG along-bar variation** (`vantelorix.ContrgVariation`): how a generalized-stress definition's
    `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` weights vary along each bar (manual §6.2). Each station is a
    7-list `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]`. Build via `ContrgVariation.cte(station)` (constant),
    `ContrgVariation.lin(or_, ex)` (linear origin→extremity), or `ContrgVariation.para(or_, mi, ex)`
    (parabolic through origin/mid/extremity). Resolve a station with `at`."""
    @staticmethod
    def cte(station) -> Any:
        """`CTE` — constant coefficients along the bar."""
    @staticmethod
    def lin(or_, ex) -> Any:
        """`VAR LIN` — linear interpolation between the origin (`or_`, `xx=0`) and extremity (`ex`, `xx=1`)."""
    @staticmethod
    def para(or_, mi, ex) -> Any:
        """`VAR PARA` — parabolic interpolation through origin (`or_`, `xx=0`), mid (`mi`, `xx=0.5`) and
        extremity (`ex`, `xx=1`)."""
    def at(self, /, xx) -> Any:
        """Resolve the `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` station at the relative abscissa
        `xx ∈ [0,1]` (clamped). Agrees with the `contrg_coeffs` free function."""
    def kind(self, /) -> Any:
        """The variation name (`"cte"` / `"lin"` / `"para"`)."""

@final
class GeneralizedStress:
    """A user-declared **generalized stress** (`vantelorix.GeneralizedStress`, CONTRG): a named linear
    combination of the six internal forces (+ constant) whose coefficients may vary along the bar. Pure
    post-processing — evaluated at study sections like `StudySpec`. Build via
    `GeneralizedStress(id, bar, variation, name=None)`; resolve a station with
    `coeffs_at`."""
    def __new__(cls, id, bar, variation, name=None) -> GeneralizedStress: ...
    def coeffs_at(self, /, xx) -> Any:
        """Resolve the `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` station at the relative abscissa
        `xx ∈ [0,1]` (delegates to the variation). Feed the first 6 + the last to
        `Results.generalized_stress_at`."""
    def kind(self, /) -> Any:
        """The along-bar variation name (`"cte"` / `"lin"` / `"para"`)."""
    @property
    def id(self) -> Any:
        """CONTRG number / id."""
    @property
    def bar(self) -> Any:
        """Bar the coefficients apply to."""
    @property
    def name(self) -> Any:
        """Optional title."""
    @property
    def variation(self) -> Any:
        """The along-bar coefficient variation."""

def rayleigh_from_damping(z1, w1, z2, w2) -> Any:
    """Rayleigh coefficients `(alpha, beta)` of C = alpha M + beta K giving the damping ratio `z1` at the
    angular frequency `w1` and `z2` at `w2`. Ratios must be >= 0 and frequencies > 0 and distinct; a pair
    that needs a negative coefficient (negative damping for some modes) is refused."""

def envelope_time_history(steps, privileged) -> Any:
    """The concomitant envelope of DOF `privileged` over a history (legacy `HISTORIQUE` resolver):
    `((max_value, max_step, row), (min_value, min_step, row))`, each extreme with its step and the whole row
    of that instant (the other DOFs read at the same time); None for no steps. Order-independent: the first
    of tied steps is kept; a row too short reads 0.0."""

def line_mass_lumped(kind, params, l) -> Any:
    """Legacy `MASSE DI` auto-generation: the line mass law (`kind` "uni" / "lin" / "parabol" with its
    `params`) of a bar of length `l` as two end point masses `(m_origin, m_extremity)` that conserve the
    total mass and the centroid."""

def consistent_line_mass_block(mu_kind, mu_params, l, iota_kind=..., iota_params=..., riy_kind=..., riy_params=..., riz_kind=..., riz_params=...) -> Any:
    """Consistent 12x12 mass block of a bar with variable line densities (annex B4.2): ∫₀ˡ μ(x) NᵀN dx with
    cubic-Hermite bending and linear axial shapes, plus the linear-θ bending rotary inertia ∫ρI θ̇². The
    densities are μ (translational), ι = ρ·Ip (polar, for torsion), riy = ρ·Iy and riz = ρ·Iz (bending
    rotary), each a law ("uni" / "lin" / "parabol"; default a zero density). Local DOF order [ux, uy, uz,
    rx, ry, rz] at the origin then the extremity. A uniform μ gives the classic μl/420 transverse block;
    matching riy/riz reproduce the default modal mass."""

def eccentric_point_mass(m, d, j=...) -> Any:
    """Nodal 6x6 mass block of a point mass `m` at the offset `d = (dx, dy, dz)` from its node, with its own
    inertia `j = (Jxx, Jyy, Jzz)` about its centroid (default 0): M = [[m·I₃, −m·[d]ₓ], [m·[d]ₓ, J −
    m·[d]ₓ[d]ₓ]] in the global frame, [d]ₓ the cross-product matrix of d. Feeds `Model.modal_analysis_full`."""

def nodal_mass_from_lower(terms) -> Any:
    """Legacy `MASSE` input: the symmetric 6x6 nodal mass block from its lower triangle read row by row
    (m11; m21, m22; ...): 21 terms fill the block, 6 terms only rows and columns dx, dy, dz."""

def strain_energy_damping(contributions) -> Any:
    """Composite modal damping ratio Σ ξₖEₖ / Σ Eₖ of the `(xi, energy)` contributions (EN 1998-2 §4.1.3);
    0 when the energies sum to 0."""

def modal_strain_energy(phi, k_sub) -> Any:
    """Strain energy ½ φᵀKφ of a mode shape `phi` in the stiffness `k_sub` of one component (rows of
    floats); its result feeds `strain_energy_damping`."""

def rayleigh_modal_ratio(alpha, beta, omega, pond=1.0) -> Any:
    """Damping ratio (β·ω/2 + α/(2ω))·pond that Rayleigh damping gives the mode of angular frequency `omega`
    (annex B4.3; `pond` is the legacy `POND` weight); 0 for omega <= 0."""

def srss(vals, omegas=None) -> Any:
    """SRSS combination `√(Σ rᵢ²)` of per-mode modal responses. With the modes' angular frequencies `omegas` (as
    `ModalResult.omegas()` gives them, one per value), the values of modes whose frequencies agree within 1e-4
    (relative) are summed first and each sum squared once, as `response_spectrum` combines them: a group of
    equal frequency has one response to an excitation, whatever basis of it the eigen-solve returned (a
    symmetric pier's two sways). Without `omegas` every value is squared on its own."""

def cqc(vals, omegas, xi) -> Any:
    """CQC combination of per-mode responses with modal angular frequencies `omegas` and
    damping `xi`. Modes whose frequencies agree within 1e-4 (relative) correlate fully
    (ρ = 1), as `srss(vals, omegas)` sums them, whatever `xi`."""

def combine_ten_percent(vals, omegas) -> Any:
    """**Ten-percent rule (DPC)** combination (US NRC RG 1.92): SRSS plus `2|rᵢrⱼ|` for every pair within
    10 % of each other in frequency (measured against the lower one); `omegas` must match `vals` in length."""

def combine_double_sum(vals, omegas, xis, t_d) -> Any:
    """**Double-sum (DSC / Rosenblueth)** combination with per-mode damping `xis` and strong-motion duration
    `t_d` (s); `omegas` and `xis` must match `vals` in length."""

def combine_directional_srss(per_direction) -> Any:
    """SRSS combination of directional spectral results."""

def combine_directional_30pct(per_direction) -> Any:
    """Newmark 30% rule combination of directional spectral results."""

def courbon_coefficient(beam_x, load_e, beam_index) -> Any:
    """The Courbon coefficient of beam `beam_index` among beams at `beam_x` for a load at eccentricity `load_e`
    from their centroid: 1/n + e·(x_k - x̄) / Σ(x_i - x̄)²; `beam_index` counts from 0 (the first beam) and
    an index past the last beam is refused."""

def ec2_relaxation(relax_class, t_hours, sigma_pi, fpk) -> Any:
    """EN 1992-1-1 3.3.2 relaxation stress loss (MPa) of prestressing steel of class `relax_class` ("1"
    ordinary, "2" low relaxation, "3" bars) after `t_hours` hours, from the initial stress `sigma_pi`
    and the characteristic strength `fpk` (MPa); 0 when a time or stress is not positive."""

def friction_force(p0, mu, alpha, k, s) -> Any:
    """Tendon force after friction, P(s) = p0 exp(-(k s + mu |alpha|)): `mu` the curvature friction per
    rad, `alpha` the cumulative angular deviation (rad, its sign does not matter), `k` the wobble per m
    (not multiplied by `mu`), `s` the curvilinear distance from the anchor (m; negative counts as 0)."""

def anchorage_setback(ep, delta, p_slope) -> Any:
    """Anchorage set-back, unbounded wedge form: (omega, dsigma_anchor) with omega = sqrt(ep delta /
    p_slope) the length the draw-in `delta` (m) affects and dsigma_anchor = 2 p_slope omega the stress
    loss at the anchor (`ep` MPa, `p_slope` MPa/m). It holds only while omega is shorter than the
    tendon; frictionless input returns (0, 0). See `anchorage_setback_bounded`."""

def anchorage_setback_bounded(ep, delta, p_slope, l) -> Any:
    """Anchorage set-back bounded by the tendon length `l` (m): ("wedge", omega, dsigma_anchor) when the
    draw-in dies out inside the tendon, else ("full_length", l, p_slope l + ep delta / l). A draw-in
    on a tendon of non-positive length raises `ValueError`."""

def anchorage_setback_double_end(ep, delta, p_slope, l, ends) -> Any:
    """Anchorage set-back of a tendon stressed from one or both ends: `ends` is "or" (origin), "ex"
    (extremity), "or_ex" (both, origin locked off first) or "ex_or". Returns (dsigma_origin,
    omega_origin, dsigma_extremity, omega_extremity, overlap); the lock-off order matters only when
    the slipped zones of a short tendon overlap."""

def elastic_shortening_loss(ep, ec, sigma_c) -> Any:
    """Elastic-shortening loss (ep / ec) sigma_c (MPa), `sigma_c` the concrete stress at the tendon level,
    compression positive; 0 when ec <= 0."""

def deferred_loss(ep, ec, eps_shrinkage, phi_creep, sigma_c, relaxation, cf) -> Any:
    """Combined deferred loss of the BPEL 91 rules (MPa): relaxation x cf + eps_shrinkage x ep + (ep / ec)
    phi_creep sigma_c (the creep term is dropped when ec <= 0). `cf` (5/6 when shrinkage and creep act
    with relaxation, else 1) scales only the relaxation; `sigma_c` is compression positive."""

@final
class CableEndForces:
    """A solved planar elastic catenary (`vantelorix.CableEndForces`): x horizontal toward anchor 2, z up,
    weight along -z. Made by `cable_catenary` and `cable_tension_control`; read-only."""
    def force_end1(self, /) -> Any:
        """The force `(fx, fz) = (h, v1)` the cable exerts on anchor 1."""
    def force_end2(self, /) -> Any:
        """The force `(fx, fz) = (-h, -(v1 + w·l0))` the cable exerts on anchor 2."""
    def d_dl0(self, /) -> Any:
        """`(dH/dL0, dV1/dL0)` with both anchors held."""
    def flexibility(self, /) -> Any:
        """`((f11, f12), (f21, f22))`: the derivatives of the chord projections `(l_x, l_z)` by `(H, V1)`."""
    def stiffness(self, /) -> Any:
        """The inverse of `flexibility()`."""
    def position_at(self, /, s) -> Any:
        """`(x, z)` of the point at unstrained coordinate `s` (0 at anchor 1, `l0` at anchor 2), relative to
        anchor 1."""
    def stretched_length(self, /) -> Any:
        """The stretched length of the hanging cable."""
    @property
    def h(self) -> Any:
        """Horizontal tension H, constant along the cable."""
    @property
    def v1(self) -> Any:
        """Vertical force of the cable on anchor 1 (negative pulls the anchor down)."""
    @property
    def v2(self) -> Any:
        """Vertical tension component at end 2: `v1 + w·l0`."""
    @property
    def t1(self) -> Any:
        """End tension at anchor 1: `hypot(h, v1)`."""
    @property
    def t2(self) -> Any:
        """End tension at anchor 2: `hypot(h, v1 + w·l0)`."""
    @property
    def l0(self) -> Any:
        """Unstrained length L0."""
    @property
    def iters(self) -> Any:
        """Newton iterations the kernel used."""
    @property
    def regime(self) -> Any:
        """Provenance of the solution: `"exact"` or `"linear_surrogate"`."""
    @property
    def taut_series(self) -> Any:
        """Whether the kernel evaluated the final state with its small-sag series."""

@final
class CableStaticResults:
    """The converged result of coupled cable-frame statics (`vantelorix.CableStaticResults`): the frame
    solution, the per-cable force channel and the Newton iteration count."""
    def results(self, /) -> Any:
        """A new `Results` holding a copy of the frame state: one case (index 0), non-superposable, so
        it enters no combination. Reactions include the pull of the cables anchored at supports."""
    def u_full(self, /) -> Any:
        """The converged displacements, 6 global components per node in node creation order: the
        warm start of `Model.solve_cable_static_about`."""
    def cable_forces(self, /) -> Any:
        """One tuple per cable element in model order: `(cable_id, f1, f2, h, t1, t2, regime,
        taut_series)`, `f1`/`f2` the forces `(fx, fy, fz)` the cable exerts on its first and second
        anchor (global axes), `h` the horizontal tension, `t1`/`t2` the end tensions, `regime`
        `"exact"` or `"linear_surrogate"`, `taut_series` whether the small-sag series was used."""
    @property
    def iterations(self) -> Any:
        """Newton iterations (tangent solves) summed over the substeps."""

@final
class NonlinearResults:
    """The converged co-rotational equilibrium state from `Model.solve_nonlinear` (large displacements and
    rotations). Non-superposable by regime: it offers no combination surface."""
    def node_disp(self, /, node, dof) -> Any:
        """Displacement component (`"dx".."rz"`) of a node at the converged state; the rotation
        components are those of the node's total rotation vector."""
    def reaction(self, /, node, dof) -> Any:
        """Reaction component (`"dx".."rz"`) of a node: the summed internal forces minus the nodal load
        (the support reaction at a blocked DOF, the remaining out-of-balance force elsewhere)."""
    def bar_force_local(self, /, bar) -> Any:
        """The 12 local end forces of a bar in its co-rotated frame, `[N, Ty, Tz, Mx, My, Mz]` at the
        origin then the extremity; entry 6 is the axial force N, tension-positive."""
    def bar_deformations(self, /) -> Any:
        """Every bar's natural deformations in model order: `(bar_id, [ubar, s1x, s1y, s1z, s2x, s2y, s2z])`,
        the chord elongation and the local rotation measures of both ends."""
    @property
    def iterations(self) -> Any:
        """Newton iterations over all substeps."""
    @property
    def residual_trace(self) -> Any:
        """Infinity norm of the residual at the start of every substep and after every accepted Newton step."""

@final
class SecondOrderResults:
    """A converged second-order (P-Delta) state (`vantelorix.SecondOrderResults`): the frame solution as a
    single-case `Results` plus the iteration trace."""
    def results(self, /) -> Any:
        """A new `Results` holding a copy of the frame solution: one case (index 0), flagged
        non-superposable, with the reactions corrected for the geometric stiffness."""
    def trace(self, /) -> Any:
        """The `(rel_du, rel_res)` pair of every iteration, in order."""
    @property
    def iterations(self) -> Any:
        """The tangent factorizations performed (0 when no bar carries axial force: the linear solution)."""

@final
class RuinLoad:
    """The certified ruin-load bracket from `Model.ruin_load`: a stable equilibrium at lambda_lower, the
    stability monitor fired at lambda_upper, the evidence in `oracle`."""
    def node_disp(self, /, node, dof) -> Any:
        """Displacement component `dof` ("dx".."rz") of a node at the lambda_lower state, the last
        certified-stable equilibrium below the ruin load."""
    @property
    def lambda_lower(self) -> Any:
        """The largest certified-stable multiplier: an equilibrium with a positive-definite tangent."""
    @property
    def lambda_upper(self) -> Any:
        """The smallest multiplier at which the stability monitor fired."""
    @property
    def probes(self) -> Any:
        """Probe solves performed, growth and bisection."""
    @property
    def oracle(self) -> Any:
        """The evidence at lambda_upper: "tangent_indefinite(...)" or "singular_tangent(...)" (a structural
        limit point) or "diverged(...)" (Newton did not converge there: conservative solver evidence)."""

@final
class ArcTrace:
    """The traced equilibrium path from `Model.arc_length_trace`, through limit points, with the LDLT
    inertia stamp (negative-pivot count of the tangent) of every point; `len()` is the number of points."""
    def lambdas(self, /) -> Any:
        """The load factor of every path point, the unloaded point first."""
    def n_neg(self, /) -> Any:
        """The negative-pivot count of the LDLT factor of the tangent at every path point."""
    def crossings(self, /) -> Any:
        """The indices i where n_neg changed between points i-1 and i (a fold or bifurcation was passed
        there)."""
    def node_disp(self, /, point, node, dof) -> Any:
        """Displacement component `dof` ("dx".."rz") of node `node` at path point `point`; the rotation
        components are those of the node's total rotation vector."""
    @property
    def total_iterations(self) -> Any:
        """Corrector iterations over the whole trace, failed attempts included."""
    @property
    def total_cuts(self) -> Any:
        """Step-length halvings over the whole trace."""

@final
class MaterialNlResults:
    """The converged state of `Model.solve_material_nl`: displacements and reactions of every node, and
    per fibre bar its basic forces and the strain plane and resultants of each station."""
    def node_disp(self, /, node, dof) -> Any:
        """Displacement component (`"dx".."rz"`, any letter case) of a node at the converged state."""
    def reaction(self, /, node, dof) -> Any:
        """Reaction component (`"dx".."rz"`) of a node: the summed internal forces minus the nodal load,
        the support reaction at a blocked component."""
    def bar_basic_force(self, /, bar) -> Any:
        """The basic forces `[N, T, Mz1, Mz2, My1, My2]` of a fibre bar: axial force, torque and the end
        moments; the moment about z along the bar is -Mz1 (1 - xi) + Mz2 xi."""
    def bar_section_states(self, /, bar) -> Any:
        """The stations of a fibre bar in ascending xi, one tuple each:
        `(xi, (eps0, theta_y, theta_z), (n, mz, my))`, the strain plane and the section resultants."""
    @property
    def iterations(self) -> Any:
        """Newton iterations over all substeps."""
    @property
    def residual_trace(self) -> Any:
        """Largest residual component at the start of every substep and after every accepted Newton step
        (a new list on every read)."""

def cable_catenary(dx, dz, l0, ea, w) -> Any:
    """Solve the planar elastic catenary of unstrained length `l0` over the chord `dx` (horizontal, > 0)
    and `dz` (rise of anchor 2, up positive), axial rigidity `ea` and weight `w` per unstrained length
    (>= 0, along -z). Returns a `CableEndForces`."""

def cable_tension_control(dx, dz, ea, w, h=None, t1=None, t2=None) -> Any:
    """The unstrained length that gives the cable over the chord `(dx, dz)` one target tension: the
    horizontal tension `h`, or the end tension at anchor 1 (`t1`) or anchor 2 (`t2`); exactly one is
    given. Searches the taut branch. Returns `(l0, CableEndForces)`."""

def cable_k_comb(ea, lc, w, h) -> Any:
    """Ernst's equivalent-modulus chord stiffness of a cable of chord length `lc` at horizontal tension
    `h`: `(k_comb, sag_parameter, note)` with `k_comb = 1/(lc/ea + w²·lc³/(12·h³))`, the sag
    parameter `w·lc/h` and a note when that parameter exceeds 0.1 (else `None`)."""

@final
class AmbientLaw:
    """A uniaxial fibre law at ambient temperature (parabola-rectangle, bilinear, tension-softening,
    strain-hardening or Sargin), made by the `fiber_law_*` functions; stresses in Pa, tension positive."""
    def stress(self, /, eps) -> Any:
        """The stress (Pa, tension positive) at total strain `eps`."""
    def tangent(self, /, eps) -> Any:
        """The tangent modulus d(stress)/d(eps) at `eps`; negative on the softening branches."""
    def tangent_sup(self, /) -> Any:
        """The supremum of the tangent: the modified-Newton stiffness of the section solvers."""
    def eps_min(self, /) -> Any:
        """The most negative admissible strain, or None."""
    def eps_max(self, /) -> Any:
        """The most positive admissible strain, or None."""

def fiber_law_ec2_parabola_rectangle(fck, fcd) -> Any:
    """EN 1992-1-1 3.1.7 parabola-rectangle concrete without tension: `fck` (Pa, in (0, 90 MPa]) selects the
    Table 3.1 strains and exponent, `fcd` is the plateau stress (Pa)."""

def fiber_law_ec3_bilinear(e, fy, eps_u=None) -> Any:
    """Symmetric elastic-perfectly plastic steel (EN 1993-1-1 5.4.3(4)): modulus `e`, yield stress `fy`, optional
    ultimate strain magnitude `eps_u` (a strain limit for the interaction search; the plateau continues)."""

def fiber_law_tension_softening(fcd, eps_c2, eps_cu2, n, e_ct, ft, gf, lc) -> Any:
    """Parabola-rectangle compression plus a linear tension branch of modulus `e_ct` up to `ft`, softening
    linearly to zero at ft/e_ct + 2 gf/(ft lc): fracture energy `gf` (N/m) over the crack band `lc` (m)."""

def fiber_law_ec2_strain_hardening(e, fy, k, eps_uk, eps_ud) -> Any:
    """EN 1992-1-1 3.2.7(2) design curve B reinforcement: elastic to `fy`, then the branch of slope
    (k fy - fy)/(eps_uk - fy/e) up to the design ultimate strain `eps_ud` (k = f_t/f_y > 1)."""

def fiber_law_ec2_sargin(fcm, ecm, eps_c1, eps_cu1) -> Any:
    """EN 1992-1-1 3.1.5 Expression (3.14) concrete with mean values: strength `fcm`, secant modulus `ecm`, peak
    and ultimate strain magnitudes `eps_c1` and `eps_cu1`; no tension."""

def fiber_resultants(fibers, laws, eps0, theta_y, theta_z) -> Any:
    """`(N, Mz, My)` of the fibres `(y, z, area, law_index)` under the strain plane
    eps = eps0 + theta_z y + theta_y z: N = Σ σA, Mz = Σ yσA, My = Σ zσA about the section origin."""

def fiber_solve_axial(fibers, laws, theta_y, theta_z, n_target) -> Any:
    """`(eps0, N, Mz, My, iterations)`: the axial strain carrying `n_target` at the fixed curvatures, by
    bracketing and bisection."""

def fiber_m_kappa(fibers, laws, n_target, curvatures) -> Any:
    """One `(theta_y, theta_z, eps0, N, Mz, My)` per curvature pair `(theta_y, theta_z)`, in order: the axial
    equilibrium at `n_target` for each. The trace ends before the first pair at which no plane carries
    `n_target` (the list is then shorter); when that is the first pair, ValueError names it and why."""

def fiber_interaction(fibers, laws, n_target, alphas) -> Any:
    """One `(alpha, kappa, eps0, N, Mz, My)` per direction `alpha` (radians; theta_y = kappa sin(alpha),
    theta_z = kappa cos(alpha)): the largest curvature whose axial-equilibrium plane at `n_target` keeps every
    fibre within its law's strain limits."""

@final
class ThinWallSection:
    """A thin-walled cross-section by its wall mid-line (`vantelorix.ThinWallSection`): nodes (y, z),
    straight branches of constant thickness and closed cells listed as counter-clockwise loops of
    branches. `compute` gives its frame properties, torsion, shear centre, warping and shear areas."""
    def __new__(cls) -> ThinWallSection: ...
    def add_node(self, /, y, z) -> Any:
        """Append a mid-line node; returns its index."""
    def add_branch(self, /, a, b, t) -> Any:
        """Append a straight wall from node `a` to node `b` of thickness `t`; returns its index."""
    def add_cell(self, /, edges) -> Any:
        """Append a closed cell: `edges` lists `(branch, sign)` tuples around it counter-clockwise, sign -1
        running the branch from b to a; returns its index."""
    def compute(self, /) -> Any:
        """The section's `ThinWallProperties`."""

@final
class ThinWallProperties:
    """The properties of a thin-walled section (`vantelorix.ThinWallProperties`): area, centroid,
    second moments, torsion constant, shear centre, warping constant, reduced shear areas and
    extreme fibres. Made by `ThinWallSection.compute`; read-only."""
    def to_props(self, /) -> Any:
        """The tuple `(sx, sy, sz, ix, iy, iz, ipol, vy, wy, vz, wz)` in the positional order of
        `Model.add_section` (ipol = iy + iz; the shear-centre offsets are not part of it)."""
    @property
    def area(self) -> Any:
        """Cross-sectional area A."""
    @property
    def centroid(self) -> Any:
        """Centroid `(y_c, z_c)`."""
    @property
    def iy(self) -> Any:
        """I_yy = integral of z^2 dA about the centroid."""
    @property
    def iz(self) -> Any:
        """I_zz = integral of y^2 dA about the centroid."""
    @property
    def iyz(self) -> Any:
        """Product of inertia I_yz about the centroid."""
    @property
    def j(self) -> Any:
        """St-Venant torsion constant J."""
    @property
    def principal(self) -> Any:
        """`(angle, I1, I2)`: principal-axis angle (rad), I1 >= I2."""
    @property
    def shear_centre(self) -> Any:
        """Shear-centre offset `(y_sc, z_sc)` from the centroid."""
    @property
    def warping_constant(self) -> Any:
        """Warping constant I_w about the shear centre."""
    @property
    def a_sy(self) -> Any:
        """Reduced shear area for shear along y, or None."""
    @property
    def a_sz(self) -> Any:
        """Reduced shear area for shear along z, or None."""
    @property
    def extreme_fibres(self) -> Any:
        """`(vy, wy, vz, wz)`: extreme mid-line distances from the centroid."""

@final
class PolygonSection:
    """A solid polygonal cross-section with voids (`vantelorix.PolygonSection`); either winding is
    accepted. `compute` gives its area, centroid, second moments and principal axes."""
    def __new__(cls) -> PolygonSection: ...
    def add_vertex(self, /, y, z) -> Any:
        """Append an exterior vertex; returns its index."""
    def add_void(self, /, vertices) -> Any:
        """Append a void given by its `(y, z)` vertices; returns its index."""
    def compute(self, /) -> Any:
        """The section's `PolygonProperties`."""

@final
class PolygonProperties:
    """The properties of a solid polygonal section (`vantelorix.PolygonProperties`): area, centroid,
    central second moments and principal axes. Made by `PolygonSection.compute`; read-only."""
    @property
    def area(self) -> Any:
        """Net area A."""
    @property
    def centroid(self) -> Any:
        """Centroid `(y_c, z_c)`."""
    @property
    def iy(self) -> Any:
        """I_yy = integral of z^2 dA about the centroid."""
    @property
    def iz(self) -> Any:
        """I_zz = integral of y^2 dA about the centroid."""
    @property
    def iyz(self) -> Any:
        """Product of inertia I_yz about the centroid."""
    @property
    def principal(self) -> Any:
        """`(angle, I1, I2)`: principal-axis angle (rad), I1 >= I2."""

def thinwall_resal(v_applied, flanges) -> Any:
    """Resal correction of the web shear of a variable-depth member: `flanges` lists `(area, tan_alpha,
    sigma)` per flange (sigma tension-positive); returns `(delta_v, v_web, factor)` with delta_v =
    sum tan_alpha area sigma, v_web = v_applied - delta_v and factor = delta_v / v_applied (None for
    a zero shear)."""

@final
class RcSection:
    """A reinforced-concrete cross-section for ULS justification (`vantelorix.RcSection`): a concrete
    stress-strain law with the reinforcement modulus, concrete fibres and passive rebars, in the
    section plane (y, z), tension positive. Answers the strain plane in equilibrium with an action
    (N, My, Mz), its EN 1992-1-1 ULS capacity, utilization and verdict, and the minimum steel."""
    def __new__(cls) -> RcSection: ...
    def set_concrete(self, /, fcd, eps_c2, eps_cu2, n, steel_e) -> Any:
        """Set the EN 1992-1-1 parabola-rectangle concrete law (design strength `fcd`, strains `eps_c2`,
        `eps_cu2` as positive numbers, exponent `n`) and the reinforcement modulus `steel_e`."""
    def set_concrete_bilinear(self, /, e, fy, steel_e) -> Any:
        """Set a bilinear concrete law (modulus `e`, plateau `fy`) and the reinforcement modulus."""
    def set_concrete_linear_elastic(self, /, e, steel_e) -> Any:
        """Set a linear-elastic concrete law of modulus `e` and the reinforcement modulus."""
    def set_concrete_rectangle(self, /, b, h, ny, nz) -> Any:
        """Replace the concrete fibres by an `ny` x `nz` grid over the centred `b` x `h` rectangle."""
    def add_fiber(self, /, y, z, area) -> Any:
        """Append one concrete fibre."""
    def add_rebar(self, /, y, z, area, fyk) -> Any:
        """Append one passive rebar of design plateau stress `fyk`."""
    def solve_state(self, /, n, my, mz) -> Any:
        """The strain plane `(eps0, ky, kz, converged)` in equilibrium with the action (eps = eps0 + ky z -
        kz y). The plane is found without strain limits: a converged state may pass eps_cu2 or the steel's
        limit and proves no capacity; check the action with `capacity`, `utilization` or `verdict`."""
    def capacity(self, /, n, my, mz) -> Any:
        """The ULS capacity point `(N, My, Mz)` on the ray of the action (EN 1992-1-1 §6.1 strain profiles);
        (0, 0, 0) where no admissible plane carries any part of the ray (plain concrete in tension, or with
        the load point outside its fibres)."""
    def utilization(self, /, n, my, mz) -> Any:
        """|action| / |capacity| on the same ray; below 1 the action lies inside the capacity, inf where the
        ray's capacity is (0, 0, 0). Asked again for the same action, it reuses the capacity found."""
    def verdict(self, /, n, my, mz) -> Any:
        """The ULS justification `(marker, quantity, value, unit, margin, citation)`, marker "OK" or
        "NOT OK"; the value is the utilization, and the capacity of an action just checked is reused."""
    def min_steel(self, /, fctm, fyk) -> Any:
        """EN 1992-1-1 §9.2.1.1 minimum reinforcement max(0.26 fctm / fyk, 0.0013) A_c, A_c the concrete
        fibre area."""

@final
class RebarLayout:
    """A passive rebar cage (`vantelorix.RebarLayout`) built from single bars, evenly spaced rows and
    mirror images; replay its bars through `RcSection.add_rebar` to justify a section."""
    def __new__(cls) -> RebarLayout: ...
    def add_bar(self, /, y, z, area, fyk) -> Any:
        """Append one bar."""
    def row(self, /, count, y0, y1, z, area, fyk) -> Any:
        """Append `count` equal bars at `z`, evenly spaced from `y0` to `y1` (both ends included; one bar
        sits at the middle)."""
    def mirror(self, /, axis) -> Any:
        """Append the mirror image of every bar: "Y" flips z (a bottom layer pairs with a top one), "Z"
        flips y."""
    def bar_count(self, /) -> Any:
        """The number of bars."""
    def properties(self, /) -> Any:
        """The total area, centroid and bar count as `LayoutProperties`."""

@final
class LayoutProperties:
    """The properties of a rebar layout (`vantelorix.LayoutProperties`): total area, area-weighted
    centroid and bar count. Made by `RebarLayout.properties`; read-only."""
    @property
    def total_area(self) -> Any:
        """Total steel area."""
    @property
    def centroid_y(self) -> Any:
        """Area-weighted centroid y."""
    @property
    def centroid_z(self) -> Any:
        """Area-weighted centroid z."""
    @property
    def bar_count(self) -> Any:
        """Number of bars."""

@final
class SteelFireMaterial:
    """A hot steel (`vantelorix.SteelFireMaterial`): reduction factors, thermal strain and the elliptic
    stress-strain law of EN 1993-1-2 as functions of the temperature (°C, clamped to [20, 1200];
    NaN and infinities refused, in the strain too). Made by `steel_fire_structural`,
    `steel_fire_reinforcing` and `steel_fire_prestressing`."""
    def reduction_factors(self, /, theta_c) -> Any:
        """`(k_strength, k_proportional, k_E)` of the material's table (EN 1993-1-2 Table 3.1 for structural
        steel, EN 1992-1-2 Tables 3.2a/b and 3.3 for reinforcing and prestressing steel)."""
    def e_modulus(self, /, theta_c) -> Any:
        """The hot modulus k_E·E_20."""
    def f_y(self, /, theta_c) -> Any:
        """The hot effective yield strength k_strength·f_ref."""
    def f_p(self, /, theta_c) -> Any:
        """The hot proportional limit k_proportional·f_ref."""
    def thermal_strain(self, /, theta_c) -> Any:
        """The free thermal strain (prestressing steel: EN 1992-1-2 3.4(2); otherwise EN 1993-1-2 3.4.1.1)."""
    def stress(self, /, theta_c, eps) -> Any:
        """The stress at strain `eps` (tension-positive, odd in `eps`) of the elliptic law of EN 1993-1-2
        Figure 3.1, with its plateau and linear descent to the ultimate strain."""
    def tangent(self, /, theta_c, eps) -> Any:
        """d(stress)/d(eps), even in `eps` (negative on the descent)."""
    def secant(self, /, theta_c, eps) -> Any:
        """The secant |stress/eps| (E_θ at eps = 0), never negative."""

def steel_fire_reinforcing(e_20, f_yk, kind) -> Any:
    """A hot reinforcing steel (`SteelFireMaterial`, EN 1992-1-2 Tables 3.2a/b): `kind` 'N_hot' (hot rolled
    class N), 'N_cold' (cold worked class N) or 'X'; ε_t = 0.15, ε_u = 0.2."""

def steel_fire_prestressing(e_20, f_pk, beta, kind) -> Any:
    """A hot prestressing steel (`SteelFireMaterial`, EN 1992-1-2 Table 3.3) of reference strength
    `beta`·`f_pk` (0 < beta <= 1): `kind` 'cw_A', 'cw_B' (cold worked classes A and B) or 'qt' (quenched
    and tempered); ε_t and ε_u from the table at the temperature, prestressing thermal strain."""

def steel_fire_structural(e_20, f_y) -> Any:
    """A hot structural carbon steel (`SteelFireMaterial`, EN 1993-1-2 Table 3.1) of modulus `e_20` and yield
    strength `f_y`; ε_t = 0.15, ε_u = 0.2."""

@final
class ExposureCurve:
    """A fire exposure curve (`vantelorix.ExposureCurve`): the gas temperature as a function of time in
    minutes and its convection coefficient. Made by the `exposure_curve_*` functions."""
    def gas_temperature_c(self, /, t_min) -> Any:
        """The gas temperature (°C) at `t_min` minutes; a negative time counts as 0, a NaN or an
        infinite one is refused."""
    def alpha_conv(self, /) -> Any:
        """The convection coefficient, W/(m2 K): 25 for the standard, external and constant curves, 50 for the
        hydrocarbon curves, the table's own `alpha_c` for a table."""
    def edge_bc(self, /, t_min, emissivity, resistance) -> Any:
        """`(gas_temperature_c(t_min), alpha_conv(), emissivity, resistance)`, the arguments of
        `edge_bc_gas` in order; `emissivity` and `resistance` pass unchecked but for NaN and
        infinities, refused as for `t_min`."""

def exposure_curve_standard() -> Any:
    """The standard fire curve 20 + 345·log10(8t + 1) (EN 1991-1-2 3.2.1)."""

def exposure_curve_hydrocarbon() -> Any:
    """The hydrocarbon curve 1080·(1 − 0.325·e^(−0.167t) − 0.675·e^(−2.5t)) + 20 (EN 1991-1-2 3.2.3)."""

def exposure_curve_modified_hydrocarbon() -> Any:
    """The increased hydrocarbon curve HCM 1280·(1 − 0.325·e^(−0.167t) − 0.675·e^(−2.5t)) + 20, tending to
    1300 °C."""

def exposure_curve_external() -> Any:
    """The external fire curve 660·(1 − 0.687·e^(−0.32t) − 0.313·e^(−3.8t)) + 20 (EN 1991-1-2 3.2.2)."""

def exposure_curve_constant(t_const_c) -> Any:
    """A constant gas temperature `t_const_c` (°C, finite and above -273)."""

def exposure_curve_table(knots, alpha_c) -> Any:
    """A user curve through `knots`, (minutes, °C) tuples with strictly increasing times, linear between knots
    and flat outside them, with convection coefficient `alpha_c` (W/(m2 K), >= 0)."""

def protection_layer_resistance(thickness, conductivity) -> Any:
    """The surface resistance `thickness`/`conductivity` (m2 K/W) of a protection layer of `thickness` m
    (>= 0) and `conductivity` W/(m K) (> 0)."""

@final
class FireMaterial:
    """A hot concrete (`vantelorix.FireMaterial`) after EN 1992-1-2: strength, modulus, strains, thermal
    strain, conductivity, specific heat and density as functions of the temperature (°C, clamped to
    [20, 1200]; NaN and infinities refused). Made by `fire_material`."""
    def fck(self, /, theta_c) -> Any:
        """The hot compressive strength k_c(θ)·f_ck (EN 1992-1-2 Table 3.1)."""
    def e_modulus(self, /, theta_c) -> Any:
        """The hot modulus k_E(θ)·E_20, k_E = k_c·0.0025/ε_c1: the secant to the peak relative to its cold value."""
    def eps_c1(self, /, theta_c) -> Any:
        """The strain at peak stress ε_c1(θ)."""
    def eps_cu1(self, /, theta_c) -> Any:
        """The ultimate strain ε_cu1(θ)."""
    def thermal_strain(self, /, theta_c) -> Any:
        """The free thermal strain of the aggregate (EN 1992-1-2 3.3.1)."""
    def conductivity(self, /, theta_c) -> Any:
        """The thermal conductivity, W/(m K) (EN 1992-1-2 3.3.3)."""
    def specific_heat(self, /, theta_c) -> Any:
        """The specific heat, J/(kg K), with the moisture peak between 100 and 200 °C (EN 1992-1-2 3.3.2)."""
    def density(self, /, theta_c) -> Any:
        """The density, kg/m3 (EN 1992-1-2 3.3.2(3))."""

def fire_material(aggregate, moisture_pct, rho_20, e_20, fck_20) -> Any:
    """A hot concrete (`FireMaterial`, EN 1992-1-2): `aggregate` 'siliceous' or 'calcareous' ('sil', 'cal'; any
    letter case), moisture content `moisture_pct` in [0, 3] %, density `rho_20` (kg/m3), cold secant modulus
    `e_20` and characteristic strength `fck_20` (positive). Uses the lower conductivity limit."""

@final
class FiberMesh:
    """The Voronoi fibre mesh of a section polygon: one fibre per germ with its cell area; `len()` is the
    number of fibres. Made by `fiber_mesh`."""
    def germs(self, /) -> Any:
        """The germs `(y, z)`, one per fibre, in input order."""
    def areas(self, /) -> Any:
        """The Voronoi cell area (m2) of each fibre."""
    def area(self, /) -> Any:
        """The sum of the cell areas, added in fibre order (the polygon area)."""
    def num_edges(self, /) -> Any:
        """The number of polygon edges: the length of an edge-condition list."""

def grid_germs(polygon, spacing) -> Any:
    """The cell centres of a grid of at most `spacing` over the polygon's bounding box that lie strictly
    inside the polygon, rows of increasing z, each by increasing y."""

def fiber_mesh(polygon, germs, min_facet=0.0) -> Any:
    """The Voronoi fibre mesh of a convex counter-clockwise `polygon` (list of `(y, z)`): one fibre per germ,
    its cell clipped to the polygon; facets shorter than `min_facet` are culled."""

@final
class EdgeBc:
    """The thermal boundary condition of one section edge (`vantelorix.EdgeBc`): adiabatic, a wall
    temperature or gas exposure. Made by `edge_bc_adiabatic`, `edge_bc_wall` and `edge_bc_gas`."""

def edge_bc_adiabatic() -> Any:
    """An edge exchanging no heat."""

def edge_bc_wall(t_surface_c, resistance=0.0) -> Any:
    """An edge held at `t_surface_c` (°C) behind a protection `resistance` (m2 K/W). Stored as given; checked
    when a thermal solver is built from it."""

def edge_bc_gas(t_gas_c, alpha_conv, emissivity, resistance=0.0) -> Any:
    """An edge exposed to gas at `t_gas_c` (°C) by convection `alpha_conv` (W/(m2 K)) and radiation of
    resultant `emissivity`, behind a protection `resistance` (m2 K/W). Stored as given; checked when a
    thermal solver is built from it."""

def fire_thermal_step(mesh, material, edge_bcs, temps, dt) -> Any:
    """Advances the temperature field `temps` (°C, one per fibre of `mesh`) by `dt` seconds under one `EdgeBc`
    per polygon edge, in explicit sub-steps within 0.9 times the stable step of the current field; returns
    `(field, sub-steps)`. The caller's list is not changed."""

def fire_section_mesh(polygon, spacing, min_facet=0.0) -> Any:
    """The fibre mesh of a simple counter-clockwise `polygon` (list of `(y, z)`), convex or not, with germs on
    a grid of pitch `spacing`; a non-convex polygon is cut into triangles meshed apart, with no heat crossing
    the seams. Facets shorter than `min_facet` are culled."""

@final
class ThermalHistory:
    """The heating history of a section (`vantelorix.ThermalHistory`): the retained temperature fields
    with their times in minutes, the final field and the step counts. Made by `fire_thermal_history`."""
    def sample_times_min(self, /) -> Any:
        """The time in minutes of each retained field."""
    def final_temps(self, /) -> Any:
        """The temperature field (°C, one per fibre) at the end of the march."""
    def sample_field(self, /, i) -> Any:
        """Retained field `i` (0 is the initial field, `num_samples - 1` the final one)."""
    @property
    def dt(self) -> Any:
        """The fixed outer step in seconds (0.0 when nothing was marched)."""
    @property
    def n_steps(self) -> Any:
        """The outer steps marched (0 for a zero duration)."""
    @property
    def total_substeps(self) -> Any:
        """The explicit sub-steps taken over all outer steps."""
    @property
    def num_samples(self) -> Any:
        """The number of retained fields, the initial and the final one included."""

def fire_thermal_history(mesh, material, edge_curves, edge_resistances, emissivity, initial_temp_c, duration_min, max_samples=64) -> Any:
    """Heats `mesh` from a uniform `initial_temp_c` for `duration_min` minutes: each edge is exposed to its
    `ExposureCurve` (None: adiabatic) behind its protection resistance, with the common resultant
    `emissivity`. Between 1 and 8000 fixed outer steps (none for a zero duration); about `max_samples`
    intermediate fields are kept beside the initial and final ones."""

@final
class RebarFiber:
    """A steel point fibre of a heated section (position, area, temperature, hot steel); made by
    `rebar_fiber`."""

def rebar_fiber(y, z, area, material, temp_c) -> Any:
    """A steel point fibre of a heated section at `(y, z)` (m) of `area` (m2), hot steel `material`
    (`SteelFireMaterial`, copied) and temperature `temp_c` (°C)."""

@final
class FireBar:
    """A heated member of a fire analysis (`vantelorix.FireBar`): the bar id, its section mesh, hot
    concrete, fibre temperatures and steel fibres. Made by `fire_bar`."""

def fire_bar(bar, mesh, material, temps_c, rebar=None) -> Any:
    """A heated member for `fire_solve`: model bar `bar`, the `FiberMesh` of its cross section in the bar's
    local (y, z) frame, its hot concrete `material` (`FireMaterial`), one temperature in °C per mesh fibre
    and optional steel fibres (`RebarFiber`). Everything is copied; nothing is checked until `fire_solve`."""

@final
class NewtonOptions:
    """The settings of the fire loop (`vantelorix.NewtonOptions`). Made by `newton_options`."""
    @property
    def periode(self) -> Any:
        """Every periode-th modulus update takes the secant, the others the tangent (1: pure secant)."""
    @property
    def max_iterations(self) -> Any:
        """The linear solves allowed before the loop gives up."""
    @property
    def recovery_xi(self) -> Any:
        """The relative abscissa at which each fire bar's internal forces are read."""

def newton_options(periode=5, max_iterations=200, tol_modulus=1e-10, tol_force=1e-09, recovery_xi=0.5, eps_dead=1e-14) -> Any:
    """Settings of the fire loop, stored as given and checked by `fire_solve`: the secant every `periode`-th
    update (tangents otherwise), the iteration cap, the modulus and force tolerances, the relative abscissa
    at which each fire bar's forces are read and the tensile dead band of the concrete."""

@final
class FireBarState:
    """The converged state of one fire bar (`vantelorix.FireBarState`), tension-positive: the hot
    section constants about the neutral fibre, the strain plane, every fibre's strain, stress and
    secant modulus, and the resultants. Made by `FireResult.bar_state`."""
    def fiber_strain(self, /) -> Any:
        """The total strain of each concrete fibre, in mesh order."""
    def fiber_stress(self, /) -> Any:
        """The stress of each concrete fibre (<= 0; 0 for a dead fibre), in mesh order."""
    def fiber_modulus(self, /) -> Any:
        """The converged secant modulus of each concrete fibre (0 for a dead fibre), in mesh order."""
    def steel_strain(self, /) -> Any:
        """The total strain of each reinforcement fibre, in the given order."""
    def steel_stress(self, /) -> Any:
        """The stress of each reinforcement fibre (> 0 in tension), in the given order."""
    def steel_modulus(self, /) -> Any:
        """The converged secant modulus of each reinforcement fibre, in the given order."""
    @property
    def bar(self) -> Any:
        """The fire bar's id."""
    @property
    def es(self) -> Any:
        """The axial rigidity ES of the hot section."""
    @property
    def ei_zz(self) -> Any:
        """The bending rigidity about local z, about the neutral fibre."""
    @property
    def ei_yz(self) -> Any:
        """The product rigidity about the neutral fibre."""
    @property
    def ei_yy(self) -> Any:
        """The bending rigidity about local y, about the neutral fibre."""
    @property
    def n_th(self) -> Any:
        """The thermal axial force: the E-weighted free thermal strain."""
    @property
    def m_th_z(self) -> Any:
        """The thermal moment along local y (about z)."""
    @property
    def m_th_y(self) -> Any:
        """The thermal moment along local z (about y)."""
    @property
    def yc(self) -> Any:
        """The y coordinate of the neutral fibre."""
    @property
    def zc(self) -> Any:
        """The z coordinate of the neutral fibre."""
    @property
    def beta(self) -> Any:
        """The principal-axis angle in radians."""
    @property
    def eps_xx(self) -> Any:
        """The total axial strain at the bar's axis (y = z = 0)."""
    @property
    def theta_z(self) -> Any:
        """The total strain gradient along local y."""
    @property
    def theta_y(self) -> Any:
        """The total strain gradient along local z."""
    @property
    def n(self) -> Any:
        """The sum of stress times area over all fibres."""
    @property
    def mz(self) -> Any:
        """The sum of stress times area times y, about the bar's axis: minus the bar moment Mz at the recovery abscissa."""
    @property
    def my(self) -> Any:
        """The sum of stress times area times z, about the bar's axis: the bar moment My at the recovery abscissa."""

@final
class FireResult:
    """The result of `fire_solve` (`vantelorix.FireResult`): the converged displacements, reactions and
    bar forces of the load case, and one state per fire bar."""
    def node_disp(self, /, node, dof) -> Any:
        """Displacement component `dof` ("dx".."rz", any case) of `node` in the converged state."""
    def reaction(self, /, node, dof) -> Any:
        """Reaction component `dof` ("dx".."rz", any case) of `node` in the converged state."""
    def bar_force_at(self, /, bar, comp, xi=0.5) -> Any:
        """Internal force `comp` ("N", "Ty", "Tz", "Mx", "My", "Mz", any case) of model bar `bar`, heated
        or not, at relative abscissa `xi`; tension-positive."""
    def bar_state(self, /, bar) -> Any:
        """A new `FireBarState` holding a copy of the converged state of fire bar `bar`."""
    @property
    def iterations(self) -> Any:
        """The global iterations (linear solves) the loop ran."""
    @property
    def num_bars(self) -> Any:
        """The number of fire bars, one state each."""

def fire_solve(model, bars, opts=None) -> Any:
    """The structural fire analysis of the model's single load case with the heated members `bars` (`FireBar`):
    hot fibre sections and their free thermal strains integrated along each fire bar over seventeen stations,
    the rest of the model linear and cold, iterated on the fibre moduli until the fibres of every station
    balance its forces. Returns a
    `FireResult`; the model is not changed. `opts`: a `NewtonOptions` (None: the defaults)."""

@final
class BilinearLrb:
    """A bilinear lead-rubber isolation bearing (`vantelorix.BilinearLrb`): elastic stiffness k1,
    post-yield stiffness k2 and characteristic strength Qd, with its equivalent-linear values and
    its exact hysteresis. Made by `bilinear_lrb` and `bilinear_lrb_from_yield`; read-only."""
    def dy(self, /) -> Any:
        """The yield displacement dy = Qd / (k1 - k2)."""
    def fy(self, /) -> Any:
        """The yield force Fy = k1 dy."""
    def k_eff(self, /, d) -> Any:
        """The effective (secant) stiffness at the cyclic amplitude `d` (AASHTO eq 3-1): Qd / d + k2
        beyond the yield displacement, the elastic k1 up to it."""
    def edc(self, /, d) -> Any:
        """The energy dissipated per cycle of amplitude `d` (AASHTO eq 3-3a): 4 Qd (d - dy), 0 up to dy."""
    def xi_eff(self, /, d) -> Any:
        """The equivalent viscous damping ratio EDC / (2 pi k_eff d^2) at the amplitude `d` (AASHTO eqs 1-1
        and 3-3b); 0 up to the yield displacement."""
    def params(self, /) -> Any:
        """The tuple `(k1, k2, Qd)`."""
    def history(self, /, disp, q0=None) -> Any:
        """The exact bilinear hysteresis along the displacement path `disp`, starting from the hysteretic
        force `q0` (0 when None; clamped to +/-Qd): `(forces, q, area)`, the device forces k2 d + q, the
        hysteretic parts q and the trapezoid-rule loop integral of F dd over the path."""

@final
class Hdr:
    """A high-damping rubber isolation bearing (`vantelorix.Hdr`): a strain table of G and xi, the
    bonded area A and the rubber thickness Tr. Made by `hdr_bearing`; read-only."""
    def shear_strain(self, /, d) -> Any:
        """The shear strain d / Tr (no check of `d`)."""
    def g_at(self, /, gamma) -> Any:
        """The shear modulus G at the strain `gamma`, linear in the strain table."""
    def xi_at(self, /, gamma) -> Any:
        """The damping ratio at the strain `gamma`, linear in the strain table."""
    def k_eff(self, /, d) -> Any:
        """The effective stiffness G(d / Tr) A / Tr at the design displacement `d`."""
    def xi_eff(self, /, d) -> Any:
        """The equivalent damping ratio at the design displacement `d`."""
    def edc(self, /, d) -> Any:
        """The energy dissipated per cycle 2 pi xi k_eff d^2 at the design displacement `d`."""

def bilinear_lrb(k1, k2, qd) -> Any:
    """A bilinear lead-rubber bearing of elastic stiffness `k1` (N/m), post-yield stiffness `k2` (N/m)
    and characteristic strength `qd` (N). Returns a `BilinearLrb`."""

def bilinear_lrb_from_yield(k2, fy, dy) -> Any:
    """A bilinear lead-rubber bearing from its post-yield stiffness `k2`, yield force `fy` and yield
    displacement `dy`: k1 = fy / dy, Qd = fy - dy k2. Returns a `BilinearLrb`."""

def hdr_bearing(area, tr, table) -> Any:
    """A high-damping rubber bearing of bonded plan area `area` (m2) and total rubber thickness `tr` (m);
    `table` lists tuples `(gamma, G, xi)` strictly ascending in the shear strain gamma. Returns an `Hdr`."""

def isolation_full_nl_coupling_reject(device) -> Any:
    """Always raises ValueError: the nonlinear coupling of the named isolation `device` into a time
    integration is not offered (use the equivalent-linear values or `BilinearLrb.history`)."""

@final
class WindProfile:
    """A mean-wind velocity profile U(z) (`vantelorix.WindProfile`): logarithmic, power law or
    EN 1991-1-4. Made by `wind_profile_log`, `wind_profile_power` and `wind_profile_en1991`;
    read-only."""
    def mean_velocity(self, /, z) -> Any:
        """Mean wind speed U(z) (m/s) at the height `z` (m), or None where the profile cannot be evaluated."""
    def min_height(self, /) -> Any:
        """The lowest evaluable height: z0, exclusive (logarithmic); 0.0, inclusive (power, U(0) = 0);
        minus infinity (EN 1991-1-4, held at its z_min value below z_min)."""

@final
class Turbulence:
    """A turbulence-intensity model I_v(z) (`vantelorix.Turbulence`): constant or EN 1991-1-4. Made
    by `turbulence_constant` and `turbulence_en1991`; read-only."""
    def intensity(self, /, z) -> Any:
        """Turbulence intensity I_v(z) at the height `z` (m), or None where it is undefined."""

@final
class AeroSection:
    """The aerodynamic coefficients of a bar cross-section against incidence
    (`vantelorix.AeroSection`): drag, lift and moment with their slopes, and the reference width.
    Made by `aero_section_constant` and `aero_section_table`; read-only."""
    def coeffs_at(self, /, alpha) -> Any:
        """The tuple `(cd, cl, cm, cd_slope, cl_slope, cm_slope)` at the incidence `alpha` (rad): linear
        between the bracketing rows, the end rows held outside the table."""
    @property
    def b_ref(self) -> Any:
        """Reference width B (m)."""

@final
class WindField:
    """The mean wind over a model (`vantelorix.WindField`): a mean-velocity `profile`, the wind
    `direction` (global, any non-zero length), the air density `rho`, an optional `default_aero`
    section for every bar without its own, and, with `peak=True`, the `turbulence` model that turns
    mean velocity pressures into EN 1991-1-4 peak pressures q_p = (1 + 7 I_v) q."""
    def __new__(cls, profile, direction, rho=1.225, peak=False, turbulence=None, default_aero=None) -> WindField: ...
    def set_bar_aero(self, /, bar_id, aero) -> Any:
        """Give the bar `bar_id` its own aerodynamic section `aero` (a copy), replacing an earlier one."""
    def mean_velocity(self, /, z) -> Any:
        """Mean wind speed U(z) (m/s) of the field's profile, or None where it cannot be evaluated."""
    def velocity_pressure(self, /, z) -> Any:
        """Velocity pressure q(z) = rho/2 U^2 (Pa), the peak value (1 + 7 I_v) q when the field holds a
        turbulence model; None where the profile or the intensity cannot be evaluated."""

def wind_profile_log(u_star, z0, kappa=0.4) -> Any:
    """Logarithmic mean-wind profile U(z) = (u_star / kappa) ln(z / z0), defined above the roughness
    length `z0`. Returns a `WindProfile`."""

def wind_profile_power(u_ref, z_ref, alpha) -> Any:
    """Power-law mean-wind profile U(z) = u_ref (z / z_ref)^alpha, defined from z = 0 up (U(0) = 0, a
    node on the ground); `alpha` >= 0 (0 gives a uniform speed). Returns a `WindProfile`."""

def wind_profile_en1991(v_b, z0, z_min, c_o=1.0, z0_ii=0.05) -> Any:
    """EN 1991-1-4 mean wind v_m(z) = c_r(z) c_o v_b with c_r = 0.19 (z0 / z0_ii)^0.07 ln(z / z0), held
    at its z_min value below `z_min`. Every length in the model's unit, `z0_ii` too (0.05 m is 50 in
    mm): `z0` from 0.06 to 20 times `z0_ii` (0.003 m to 1.0 m), `z_min` up to 4000 times it (z_max =
    200 m); a length in another unit is refused, naming it. Returns a `WindProfile`."""

def turbulence_constant(iv) -> Any:
    """A turbulence intensity `iv` at every height, a fraction from 0 to 1 (0.12, not 12).
    Returns a `Turbulence`."""

def turbulence_en1991(k_i, c_o, z0, z_min, z0_ii=0.05) -> Any:
    """EN 1991-1-4 turbulence intensity I_v(z) = k_i / (c_o ln(z / z0)) (eq. 4.7), held at its z_min
    value below `z_min`. Every length in the model's unit, `z0_ii` too (0.05 m is 50 in mm): `z_min`
    up to 4000 times `z0_ii` (z_max = 200 m). Beside a profile its z0 and z_min must be the profile's
    (one terrain, one unit). Returns a `Turbulence`."""

def aero_section_constant(b_ref, cd, cl, cm) -> Any:
    """An aerodynamic section of reference width `b_ref` (m) whose drag, lift and moment coefficients do
    not depend on the incidence. Returns an `AeroSection`."""

def aero_section_table(b_ref, rows) -> Any:
    """An aerodynamic section of reference width `b_ref` (m) from `rows` of tuples
    `(alpha, cd, cl, cm, cd_slope, cl_slope, cm_slope)`, strictly ascending in the incidence alpha
    (rad). Returns an `AeroSection`."""

def wind_frame(ex, oy, oz, wind_dir) -> Any:
    """The wind frame of a bar of local axes `ex`, `oy`, `oz` under the wind `wind_dir` (3-tuples):
    `(alpha, yaw_factor, drag_dir, lift_dir, axis)`, or None when the wind runs along the bar. The section
    is read from the side the wind comes from: when the wind blows towards -oy, `axis` is -ex (and oy is
    reversed), so alpha = atan2(d.oz, |d.oy|), the lift (axis x drag_dir) points to the oz side and the
    pitching moment acts about `axis`, whatever the order of the bar's nodes."""

__version__: str

RESULTS_SCHEMA_VERSION: int

SNAPSHOT_SCHEMA_VERSION: int

BAR_FORCE_SIGN_CONVENTION: str

def model_schema_json() -> Any:
    """The JSON Schema (draft 2020-12) of the YAML model deck consumed by `solve_yaml` — the same schema
    the CLI emits. Useful for editor validation / tooling."""

@final
class StoredResults:
    """A persisted static-results set (`vantelorix.StoredResults`) — read back from JSON via
    `results_from_json`; write one with `Model.results_to_json`."""
    def case_ids(self, /) -> Any:
        """The case ids present in the store."""
    def case_labels(self, /) -> Any:
        """The label of every stored case, in stored order: the etat label of a staged state, "final",
        "min" or "max" of an envelope; None for a case written without one."""
    def case_names(self, /) -> Any:
        """The name of the load case of every stored case, in stored order; None where the case is no
        named load case of the model."""
    def node_disp(self, /, case_id, node, dof) -> Any:
        """Displacement component (`"dx".."rz"`) at a node in a case (by case id + node id)."""
    def to_json(self, /) -> Any:
        """Re-serialize to a JSON string."""
    def write(self, /, path) -> Any:
        """Write to a file path."""
    @property
    def schema_version(self) -> Any:
        """Schema version of the stored file."""

def results_from_json(text) -> Any:
    """Read a `StoredResults` set back from a JSON string."""

def read_results(path) -> Any:
    """Read a `StoredResults` set back from a JSON file path."""

@final
class PointScalar:
    """A per-point scalar field for `.vtp` fibre-section PolyData export: a name and one value per point,
    in the same order as the `points` passed to `vtp_string` / `write_vtp` (e.g. per-fibre temperature
    or recovered normal stress)."""
    def __new__(cls, name, values) -> PointScalar: ...
    @property
    def name(self) -> Any:
        """Field name (shown in ParaView as point data)."""
    @property
    def values(self) -> Any:
        """One scalar per point, in `points` order."""

def vtp_string(points, scalars) -> Any:
    """Render a fibre-section `.vtp` PolyData document (string). `points` are the fibre germ coordinates
    `(x, y, z)` (z = 0 for a planar section); each becomes a `VTK_VERTEX` so ParaView renders it
    directly. `scalars` are the per-fibre `PointScalar` fields. Mirrors `Model.vtu_string`."""

def write_vtp(path, points, scalars) -> Any:
    """Write a fibre-section `.vtp` PolyData file (see `vtp_string`). Rejects a non-finite coordinate or
    scalar, and any scalar field whose length differs from the point count (`IoError` → `ValueError`)."""

@final
class ScatteredInfluenceSurface:
    """A scattered, non-rectangular influence surface (`vantelorix.ScatteredInfluenceSurface`) over a
    flat list of deck nodes of any layout, Delaunay-triangulated. Built through
    `Model.scattered_influence_surface`."""
    def at(self, /, x, y) -> Any:
        """The ordinate at `(x, y)`: on a bar joining two of the nodes, the load standing on that bar;
        between bars, linear across the deck between the nearest bar on each side; elsewhere in the
        convex hull, linear in the Delaunay triangle that holds the point; 0.0 outside it. A NaN or an
        infinite coordinate is refused."""
    def at_within_deck(self, /, x, y, max_edge) -> Any:
        """The ordinate at `(x, y)`, or None outside the real deck: an interpolation triangle whose longest
        edge exceeds `max_edge` is taken as a gap spanning the hull (an L-shaped deck, an opening). A NaN or
        an infinite coordinate is refused."""
    def at_idw(self, /, x, y, power) -> Any:
        """The inverse-distance-weighted ordinate of power `power` over all samples: an alternative
        interpolant that ignores the triangles. A NaN or an infinite coordinate is refused."""
    def median_edge(self, /) -> Any:
        """The median longest triangle edge: the characteristic mesh spacing, a good scale for
        `max_edge` of `at_within_deck`."""
    def bbox(self, /) -> Any:
        """The bounding box `(x0, x1, y0, y1)` of the deck nodes."""
    def place_pattern(self, /, wheels, steps_x=100, steps_y=20) -> Any:
        """Slide the wheel pattern `[(dx, dy, load), ...]` over the deck in `steps_x` x `steps_y` increments
        and return `(max, min)` of its effect: `dx` runs along the deck's direction (`along` of
        `Model.scattered_influence_surface`, X by default) and `dy` square to it, to its left. The pattern runs
        over the whole bounding box of the nodes in those axes (kerbs are not kept; a wheel outside the
        triangles counts zero); to keep it in a lane, use `at`. The best positions are refined between the
        steps, so the extremes do not depend on where the steps fall."""
    def convoy(self, /, wheels, steps_x=100, steps_y=20, both_sens=True) -> Any:
        """`place_pattern` in one travel direction, or with `both_sens` (the default) also with every `dx`
        negated; returns the more onerous `(max, min)`."""
    @property
    def points(self) -> Any:
        """Deck node positions `(x, y)`."""
    @property
    def values(self) -> Any:
        """Influence ordinate at each point (aligned with `points`)."""
    @property
    def triangles(self) -> Any:
        """Delaunay triangles (CCW vertex-index triples into `points`)."""

@final
class BucklingMode:
    """One linear buckling mode of the frame (`vantelorix.BucklingMode`): the critical multiplier and the mode
    shape over every node, from `Model.buckling_modes`, `buckling_modes_two_state` or
    `buckling_modes_on_state`."""
    @property
    def factor(self) -> Any:
        """The critical load multiplier λ (named `factor` because `lambda` is a Python keyword)."""
    @property
    def shape(self) -> Any:
        """The mode shape: 6 entries per node (dx, dy, dz, rx, ry, rz) in node order, 0 on DOFs that are
        not free, divided by its largest-magnitude entry so that entry is +1."""
    @property
    def warping_admitted(self) -> Any:
        """Whether the warping DOF took part (false: the 6-DOF frame pencil has none)."""

@final
class CableTrace:
    """A general 3-D polyline tendon for a non-parabolic duct: ordered passage `points` `(x, y, z)` in the
    host bar's local frame (`x` the abscissa) carrying the effective `force` P, yielding a concentrated
    deviation force at each interior vertex. No value is tested."""
    def __new__(cls, bar, points, force) -> CableTrace: ...
    def total_deviation(self, /) -> Any:
        """Total deviation force `(Fx, Fy, Fz) = P·(t_last − t_first)`, the sum of the vertex forces."""
    def deviation_forces(self, /) -> Any:
        """Concentrated deviation forces, one `((x, y, z), (Fx, Fy, Fz))` pair per interior vertex in
        point order: `P·(t_out − t_in)` with the unit vectors of the segments into and out of the
        vertex. Empty for fewer than 3 points."""

def equivalent_maturity(tpa, theta_max, base) -> Any:
    """EC2 equivalent maturity t_eb = t_pa x base^(theta_max - 20) (days): the age shift of a thermal
    treatment of `tpa` days at `theta_max` degrees Celsius (`base` MATURITY_BASE_CREEP or
    MATURITY_BASE_RELAXATION)."""

def arrhenius_equiv_age(profile) -> Any:
    """Arrhenius equivalent age (days) of a temperature history `profile`, a list of (temperature in
    degrees Celsius, duration in days) tuples (EN 1992-1-1 B.10); negative durations count as 0."""

def thermal_prestress_loss(*args, **kwargs) -> Any:
    """Thermal prestress loss dsigma = (1 - lambda) E_p alpha_b dtheta."""

def relaxation_increment(relax_class, sigma_pi, fpk, cum_loss, dt, seuil_relax=None) -> Any:
    """EC2 relaxation loss (MPa) added over `dt` hours by a tendon that has already lost `cum_loss` to
    relaxation: the law is continued from the equivalent time at which it reaches `cum_loss`, as a
    phasing run does after a reset. `seuil_relax` (hours) caps the law's time (500000 when not
    positive, 1e9 when None); a negative `dt` counts as 0."""

THETA_REF: float

MATURITY_BASE_CREEP: float

MATURITY_BASE_RELAXATION: float

@final
class CableElementForces:
    """A solved 3-D two-node cable element (`vantelorix.CableElementForces`): its end forces in global
    axes, its in-plane catenary and its tangent stiffness. Made by `solve_cable_element`; read-only."""
    def plane(self, /) -> Any:
        """The in-plane state `(H, V1, V2, T1, T2)`: `V2 = V1 + w·L0`, `T1 = hypot(H, V1)`, `T2 = hypot(H, V2)`."""
    def k_node(self, /) -> Any:
        """The 3x3 tangent stiffness K of the cable between its anchors, global axes, out-of-plane
        pendulum term included: the end force at anchor 1 changes by K times the displacement of
        anchor 2 relative to anchor 1."""
    def k_pair(self, /) -> Any:
        """The 6x6 two-anchor tangent `[[K, -K], [-K, K]]` with K = `k_node()`."""
    @property
    def f1(self) -> Any:
        """`(fx, fy, fz)`: the force of the cable on anchor 1, global axes."""
    @property
    def f2(self) -> Any:
        """`(fx, fy, fz)`: the force of the cable on anchor 2, global axes."""
    @property
    def dxh(self) -> Any:
        """Horizontal projection of the chord."""

def solve_cable_element(p1, p2, l0, ea, w) -> Any:
    """Solve the 3-D cable element of unstrained length `l0` hung between the points `p1` and `p2`
    (tuples `(x, y, z)`, global axes; weight `w` along global -Z). Returns a `CableElementForces`."""

def fiber_tangent_resultants(fibers, laws, plane) -> Any:
    """`(s, k)` at the strain plane `(eps0, theta_y, theta_z)`: `s` = [N, Mz, My] and `k` the symmetric tangent
    Σ E_t A [1, y, z]ᵀ[1, y, z], rows (N, Mz, My), columns (eps0, theta_z, theta_y)."""

def fiber_solve_resultants(fibers, laws, targets, max_iterations=400) -> Any:
    """`(eps0, theta_y, theta_z, s, iterations)`: the strain plane carrying `targets` = (N, Mz, My) by Newton with
    backtracking from the zero plane, and `s` = [N, Mz, My] at it."""

@final
class CompositeSection:
    """The E-weighted section of a fibre cloud: axial and bending rigidities about the E-weighted
    centroid, thermal force and moments, principal angle. Made by `composite_section` and
    `composite_section_from_mesh`; immutable."""
    def strain(self, /, y, z, eps_xx, theta_y, theta_z) -> Any:
        """eps_xx + theta_y (z - zc) + theta_z (y - yc): the strain at `(y, z)`, `eps_xx` at the neutral fibre."""
    def normal_force(self, /, eps_xx) -> Any:
        """ES eps_xx - N_th."""
    def moment_z(self, /, theta_y, theta_z) -> Any:
        """EI_yz theta_y + EI_zz theta_z - M_th_z."""
    def moment_y(self, /, theta_y, theta_z) -> Any:
        """EI_yy theta_y + EI_yz theta_z - M_th_y."""
    def as_tuple(self, /) -> Any:
        """`(es, n_th, yc, zc, ei_zz, ei_yz, ei_yy, m_th_z, m_th_y, beta)`."""
    @property
    def es(self) -> Any:
        """ES = Σ E A (> 0)."""
    @property
    def n_th(self) -> Any:
        """N_th = Σ E A eps_th."""
    @property
    def yc(self) -> Any:
        """yc = Σ E A y / ES."""
    @property
    def zc(self) -> Any:
        """zc = Σ E A z / ES."""
    @property
    def ei_zz(self) -> Any:
        """EI_zz = Σ E A (y - yc)²."""
    @property
    def ei_yz(self) -> Any:
        """EI_yz = Σ E A (y - yc)(z - zc)."""
    @property
    def ei_yy(self) -> Any:
        """EI_yy = Σ E A (z - zc)²."""
    @property
    def m_th_z(self) -> Any:
        """M_th_z = Σ E A eps_th (y - yc)."""
    @property
    def m_th_y(self) -> Any:
        """M_th_y = Σ E A eps_th (z - zc)."""
    @property
    def beta(self) -> Any:
        """The principal-axis angle (radians): 0 when EI_yz is 0, else 0.5 atan(2 EI_yz / (EI_yy - EI_zz))."""

def composite_section_integrate(fibers) -> Any:
    """`(ES, N_th, yc, zc, EI_zz, EI_yz, EI_yy, M_th_z, M_th_y, beta)` of the fibres `(y, z, area, E, eps_thermal)`:
    the rigidities and thermal resultants about the E-weighted centroid and the principal angle."""

def composite_section(fibers) -> Any:
    """The `CompositeSection` of the fibres `(y, z, area, E, eps_thermal)`."""

def composite_section_from_mesh(mesh, material, temps_c) -> Any:
    """The `CompositeSection` of a heated `FiberMesh`: each cell at its germ with the hot modulus and free thermal
    strain of `material` (`FireMaterial`) at its temperature in `temps_c` (°C, one per fibre)."""

def principal_axis_angle(ei_zz, ei_yz, ei_yy) -> Any:
    """Mohr's-circle angle of a rigidity tensor: 0.5 atan(2 ei_yz / (ei_yy - ei_zz)), within +/- pi/4
    (0 when ei_yz is 0)."""

def fire_concrete_kc(aggregate, theta_c) -> Any:
    """The strength reduction k_c(θ) = f_c,θ/f_ck of EN 1992-1-2 Table 3.1, `aggregate` 'siliceous' or
    'calcareous'."""

def fire_concrete_ke(aggregate, theta_c) -> Any:
    """The modulus reduction k_E(θ) = k_c(θ)·0.0025/ε_c1(θ)."""

def fire_concrete_strains(theta_c) -> Any:
    """`(ε_c1, ε_cu1)`: the strain at peak stress and the ultimate strain of EN 1992-1-2 Table 3.1."""

def fire_concrete_thermal_strain(aggregate, theta_c) -> Any:
    """The free thermal strain of concrete (EN 1992-1-2 3.3.1)."""

def fire_concrete_specific_heat(moisture_pct, theta_c) -> Any:
    """The specific heat of concrete, J/(kg K), for moisture content `moisture_pct` in [0, 3] %
    (EN 1992-1-2 3.3.2)."""

def fire_rebar_reduction_factors(kind, theta_c) -> Any:
    """`(k_s, k_sp, k_sE)` of reinforcing steel `kind` 'N_hot', 'N_cold' or 'X' (EN 1992-1-2 Tables 3.2a/b)."""

def fire_carbon_reduction_factors(theta_c) -> Any:
    """`(k_y, k_p, k_E)` of structural carbon steel (EN 1993-1-2 Table 3.1)."""

def fiber_stress(material, theta_c, eps_e) -> Any:
    """The EN 1992-1-2 3.2.2.1 stress (<= 0, Pa) of hot concrete `material` at `theta_c` (°C) and elastic strain
    `eps_e`: zero in tension, the ascending branch to eps_c1, a linear descent to zero at eps_cu1."""

def fiber_secant_modulus(material, theta_c, eps_e) -> Any:
    """stress/strain (>= 0) of the hot concrete law; at eps_e = 0 the initial tangent 3 f_c,θ/(2 eps_c1,θ); zero in
    tension."""

def fiber_tangent_modulus(material, theta_c, eps_e) -> Any:
    """The tangent of the ascending branch of the hot concrete law; 0 at the peak, on the descent and in tension."""

@final
class KelvinChain:
    """A fitted Kelvin (rate-type) creep chain (`vantelorix.KelvinChain`), the production hereditary
    integrator: phi(t, t0) ~ sum of a_i(t0) (1 - exp(-(t - t0) / tau_i)) on fixed retardation times
    with non-negative coefficients. Build it with `KelvinChain.fit(concrete, ...)` or
    `KelvinChain.fit_default(concrete)`."""
    @staticmethod
    def fit(concrete, ages, taus, durations) -> Any:
        """Fit a chain to a `Concrete` on explicit grids (days): the loading `ages`, the retardation times
        `taus` and the sample `durations` after loading, each non-empty, strictly ascending and positive.
        Raises `ValueError` when a grid is malformed or no non-negative series fits."""
    @staticmethod
    def fit_default(concrete) -> Any:
        """Fit a chain to a `Concrete` on the production grids: 12 loading ages from 1 to 3650 days, 15
        half-decade retardation times from 0.01 to 100000 days and 64 log-spaced durations from 0.01
        to 30000 days (the rows the "kelvin_chain" creep kernel reads at those ages; the kernel
        carries the chain on to younger and older concrete, see `Model.solve_phasage`)."""
    def taus(self, /) -> Any:
        """The retardation times (days), a copy."""
    def coeffs_at(self, /, t0) -> Any:
        """The per-unit chain coefficients for a load applied at age `t0` (days): the first or last fitted
        row outside the fitted ages, interpolated linearly in ln(age) between them."""
    def state(self, /) -> Any:
        """A fresh rate-type state of this chain, every unit at rest."""

@final
class KelvinState:
    """The evolving rate-type creep state of a Kelvin chain (`vantelorix.KelvinState`): one internal
    variable per retardation time. Made by `KelvinChain.state()`."""
    def advance(self, /, dt) -> Any:
        """Advance the internal variables by `dt` days (exact for the stresses applied so far); nothing
        happens when dt <= 0."""
    def add_stress(self, /, coeffs, dsigma) -> Any:
        """Apply a stress increment `dsigma` at the chain coefficients `coeffs` of the current age
        (normally `coeffs_at` of that age). It shows in `creep` after the next `advance`."""
    def creep(self, /) -> Any:
        """The accumulated creep strain: the sum of the units' creep."""

@final
class HystereticFiberLaw:
    """A path-dependent fibre law (kinematic-hardening steel or no-tension concrete with crack reopening),
    stepped one total strain at a time from a `HereditaryFiberState`; made by its static methods."""
    @staticmethod
    def steel_kinematic(e, fy, b) -> Any:
        """Bilinear steel with linear kinematic hardening: modulus `e`, yield stress `fy`, hardening ratio
        `b` = E_t/E in [0, 1) (0: perfectly plastic)."""
    @staticmethod
    def concrete_no_tension(fcd, eps_c2, eps_cu2, n, e_unl) -> Any:
        """Parabola-rectangle concrete without tension that unloads and reloads on a line of modulus
        `e_unl` and reopens its crack at zero stress."""
    @staticmethod
    def ec2_concrete_no_tension(fck, fcd, e_unl) -> Any:
        """`concrete_no_tension` with eps_c2, eps_cu2 and n from EN 1992-1-1 Table 3.1 for `fck` (Pa)."""
    def initial_state(self, /) -> Any:
        """The unstrained state of this law."""
    def update(self, /, state, eps) -> Any:
        """`(sigma, tangent, new_state)` after a step from `state` to the total strain `eps`; `state` is left
        unchanged."""
    def tangent_sup(self, /) -> Any:
        """e for steel; max(fcd n/eps_c2, e_unl) for concrete."""

@final
class HereditaryFiberState:
    """The state of a `HystereticFiberLaw` fibre after a step; returned by `initial_state` and `update`."""
    @property
    def eps(self) -> Any:
        """The total strain of the last step."""
    @property
    def sigma(self) -> Any:
        """The stress (Pa) of the last step."""
    @property
    def tangent(self) -> Any:
        """The tangent modulus (Pa) of the last step."""
    @property
    def plastic_strain(self) -> Any:
        """The plastic strain of a steel state; the crack reopening strain of a concrete state."""

def volterra_creep(concrete, steps, t) -> Any:
    """Reference Volterra hereditary creep at age `t` for a stress history `steps` of (application date,
    stress jump) tuples, with the `Concrete` law's creep coefficient as the kernel: the sum of
    phi(t, t_i) x dsigma_i, in the unit of the jumps."""

def volterra_creep_increment(concrete, steps, t1, t2) -> Any:
    """Reference Volterra hereditary creep gained between ages `t1` and `t2` for a stress history `steps`
    of (application date, stress jump) tuples, with the `Concrete` law as the kernel."""

def construction_dates(t_start, t_end) -> Any:
    """Construction-stage date sequence over [t_start, t_end] (days): equal increments of 4 to 8 days,
    ending exactly at `t_end`."""

def aging_dates(t_start, t_end, d0) -> Any:
    """Aging date sequence over [t_start, t_end] (days) from the seed increment `d0`, with geometrically
    growing steps (four steps of d0, four of 2 d0, ...), ending exactly at `t_end`."""

@final
class Combination:
    """A typed load combination (`vantelorix.Combination`): `Σ coef · source`. Build `terms` as a list of
    `(kind, id, coef)`, where `kind` is `"case"|"comb"|"env"|"etat"|"phasage"|"spectre"|"historique"`
    and `id` is the referenced entity's id."""
    def __new__(cls, id, terms, name=None) -> Combination: ...
    @property
    def id(self) -> Any:
        ...

@final
class Envelope:
    """A typed envelope (`vantelorix.Envelope`): per-component or privileged-component extremes over its
    terms. `kind` is `"env"` (each source at the single coef cfmin; cfmax is not read) or `"comb"`
    (ENV COMB — factor each term over `[cfmin, cfmax]`). `terms` is a list of `(source_kind, id, cfmin,
    cfmax)`. `privileged` is
    `None` (plain per-component min/max) or `"effort:<comp>"` / `"depla:<dof>"` / `"reaction:<dof>"`
    to track concomitant values."""
    def __new__(cls, id, kind, terms, privileged=None, name=None) -> Envelope: ...
    @property
    def id(self) -> Any:
        ...

@final
class NodeEnvelope:
    """A node-displacement / reaction envelope result (`vantelorix.NodeEnvelope`)."""
    def node_ids(self, /) -> Any:
        """The node ids covered."""
    def at(self, /, node_id) -> Any:
        """`(min[6], max[6])` at a node."""

@final
class EffortEnvelope:
    """A bar-effort envelope result (`vantelorix.EffortEnvelope`) with concomitant end forces."""
    def bar_ids(self, /) -> Any:
        """The bar ids covered."""
    def at(self, /, bar_id) -> Any:
        """Concomitant `(min, max)` end forces at a bar, each as `[origin[6], extremity[6]]`."""

@final
class FrequencyGrid:
    """A discrete frequency grid for the spectral wind tiers (`vantelorix.FrequencyGrid`)."""
    def __new__(cls, n_min, n_max, n_points) -> FrequencyGrid: ...
    def frequencies(self, /) -> Any:
        """The frequencies (Hz)."""

@final
class WindPoint:
    """One spatial wind point (`vantelorix.WindPoint`): position + mean speed + turbulence σ and length
    scales."""
    def __new__(cls, pos, u, sigma_u, sigma_w, l_u_x, l_w_x) -> WindPoint: ...

@final
class TurbulenceField:
    """The turbulence field of the spectral tiers (`vantelorix.TurbulenceField`): along-/vertical-wind
    turbulence intensities, length scales, spectrum model, coherence and the frequency grid."""
    def __new__(cls, i_u, i_w, length_scales, spectrum, c_y, c_z, grid) -> TurbulenceField: ...
    def length_scales_x(self, /) -> Any:
        """Along-wind / vertical integral length scales `(L_u^x, L_w^x)`."""
    def wind_point(self, /, profile, pos) -> Any:
        """Build a `WindPoint` at `pos` from a mean-wind `profile` and this field."""

@final
class BuffetingStation:
    """One buffeting station (`vantelorix.BuffetingStation`): a wind point + aerodynamic coeffs + ref width."""
    def __new__(cls, point, coeffs, b_ref, rho=1.225) -> BuffetingStation: ...

@final
class WindSpectralResult:
    """The frequency-domain (spectral buffeting) wind response (`vantelorix.WindSpectralResult`)."""
    def rms_at(self, /, node, comp) -> Any:
        """RMS of the fluctuating response at `(node, comp)`."""
    def peak_at(self, /, node, comp) -> Any:
        """Peak fluctuating response `g·σ` at `(node, comp)`."""
    def peak_factor_at(self, /, node, comp) -> Any:
        """Gust peak factor `g` at `(node, comp)`."""
    def mean_at(self, /, node, comp) -> Any:
        """Mean (static) response at `(node, comp)`."""
    def extremes_at(self, /, node, comp) -> Any:
        """`(min, max)` extreme response at `(node, comp)`."""
    def psd_at(self, /, node, comp) -> Any:
        """The response PSD over all frequencies at `(node, comp)`."""
    @property
    def frequencies(self) -> Any:
        """The analysis frequencies (Hz)."""

@final
class StochasticWindField:
    """A stochastic wind field for time-history synthesis (`vantelorix.StochasticWindField`). Its mean
    wind blows along global X: the coherence of two points decays with their separations along Y
    (`c_y`) and Z (`c_z`), never along X. Place the points in that frame (`Model.temporal_wind` turns
    its stations to the direction of its `WindField` itself)."""
    def __new__(cls, points, spectrum, c_y, c_z, n_up, n_freq) -> StochasticWindField: ...
    def dn(self, /) -> Any:
        """Frequency step `dn`."""
    def frequencies(self, /) -> Any:
        """The synthesis frequencies."""

@final
class WindHistories:
    """Synthesized wind velocity histories (`vantelorix.WindHistories`)."""
    def n_stations(self, /) -> Any:
        """The number of stations."""
    def time(self, /, k) -> Any:
        """Time at step `k`."""
    @property
    def dt(self) -> Any:
        """Time step (s)."""
    @property
    def n_steps(self) -> Any:
        """Samples per history."""
    @property
    def u(self) -> Any:
        """Along-wind fluctuation histories `[station][time]`."""
    @property
    def w(self) -> Any:
        """Vertical-wind fluctuation histories `[station][time]`."""

@final
class PsdCheck:
    """A synthesized-PSD verification report (`vantelorix.PsdCheck`)."""
    def max_rel_error_u(self, /, j, floor) -> Any:
        """Max relative PSD error of the along-wind component at station `j` (above `floor`)."""
    def max_rel_error_w(self, /, j, floor) -> Any:
        """Max relative PSD error of the vertical-wind component at station `j`."""
    def variance_ratio_u(self, /, j) -> Any:
        """Variance ratio (estimated/target) of the along-wind component at station `j`."""
    def variance_ratio_w(self, /, j) -> Any:
        """Variance ratio of the vertical-wind component at station `j`."""

@final
class WindTimeResult:
    """The time-domain (temporal stochastic) wind response (`vantelorix.WindTimeResult`)."""
    def mean_at(self, /, node, comp) -> Any:
        """Mean response at `(node, comp)`."""
    def rms_at(self, /, node, comp) -> Any:
        """RMS of the fluctuating response at `(node, comp)`."""
    def extremes_at(self, /, node, comp) -> Any:
        """`(min, max)` extreme response at `(node, comp)`."""
    def fluct_range_at(self, /, node, comp) -> Any:
        """`(fluct_min, fluct_max)` fluctuation range at `(node, comp)`."""
    @property
    def dt(self) -> Any:
        """The time step (s)."""
    @property
    def n_steps(self) -> Any:
        """The number of time samples."""

@final
class TemporalWindOptions:
    """Options for the temporal wind driver (`vantelorix.TemporalWindOptions`)."""
    def __new__(cls, n_up, n_freq, rayleigh_alpha, rayleigh_beta, integrator='average') -> TemporalWindOptions: ...

@final
class AeroDerivatives:
    """Self-excited aerodynamic derivatives of a deck section for the flutter search: a table of Scanlan
    derivatives H1*..H4*, A1*..A4* against the reduced frequency K = ωB/U (`AeroDerivatives.tabulated`),
    or the thin flat plate from Theodorsen's circulation function (`AeroDerivatives.flat_plate`). Heave
    is taken along the bar's lift direction and twist about the bar axis."""
    @staticmethod
    def tabulated(rows) -> Any:
        """Derivatives from `rows` of tuples `(k, h1, h2, h3, h4, a1, a2, a3, a4)`, strictly ascending in the
        reduced frequency k = ωB/U; linear between rows, the end rows held outside the table."""
    @staticmethod
    def flat_plate() -> Any:
        """The thin flat plate's derivatives from Theodorsen's circulation function; needs no table."""

@final
class FlutterSweep:
    """The wind-speed range of the flutter search: from `u_min` to `u_max` (m/s) in `n_intervals` equal
    steps. Stored untested; `Model.flutter_speed` checks it."""
    def __new__(cls, u_min, u_max, n_intervals) -> FlutterSweep: ...

@final
class FlutterResult:
    """The critical flutter speed found by `Model.flutter_speed`: `u_cr` (m/s), where the damping of the branch
    that flutters crosses zero, the coupled flutter circular frequency `omega` (rad/s) and `freq` (Hz) of
    that branch there, the index `mode` of the mode the branch starts from in still air (in the modal result
    passed in), and its `damping_ratio` at `u_cr` (zero to the search's resolution)."""
    @property
    def u_cr(self) -> Any:
        """Critical flutter wind speed (m/s): the unstable end of the bisected
        bracket of the branch that flutters."""
    @property
    def omega(self) -> Any:
        """Coupled flutter circular frequency (rad/s)."""
    @property
    def freq(self) -> Any:
        """Coupled flutter frequency (Hz), omega / 2π."""
    @property
    def mode(self) -> Any:
        """Index, in the modal result passed in, of the mode whose branch
        flutters."""
    @property
    def damping_ratio(self) -> Any:
        """Damping ratio of that branch at u_cr."""

def auto_spectrum(spectrum, component, n, u, sigma, l_x) -> Any:
    """Von-Kármán / Kaimal single-point auto-spectrum `S(n)` of a velocity component."""

def davenport_coherence(n, dy, dz, u_j, u_k, c_y, c_z) -> Any:
    """Davenport exponential coherence between two points separated by `(dy, dz)` at frequency `n`."""

def cross_spectral_velocity(points, spectrum, c_y, c_z, n) -> Any:
    """The cross-spectral velocity matrix `S_vv(n)` over the given wind points (nested-list matrix), the
    mean wind blowing along global X: coherence decays with the Y and Z separations."""

def buffeting_force_map(stations, n) -> Any:
    """The aerodynamic force-coefficient map `B_A(n)` over buffeting stations (nested-list matrix)."""

def force_cross_psd(b_a, s_vv) -> Any:
    """The buffeting force cross-PSD `S_FF = B_A · S_vv · B_Aᵀ` (matrices as nested lists)."""

def buffeting_force_psd(stations, spectrum, c_y, c_z, n) -> Any:
    """The buffeting force cross-PSD directly from stations + spectrum/coherence at frequency `n`, the mean
    wind blowing along global X (as `cross_spectral_velocity`)."""

def synthesize_wind(field, seed, dt, n_steps) -> Any:
    """Synthesize wind velocity histories from a stochastic field (deterministic given `seed`)."""

def periodogram(x, dt) -> Any:
    """One-sided periodogram `(f, S(f))` of a real signal sampled at `dt`."""

def check_synthesized_psd(hist, field) -> Any:
    """Verify synthesized histories against the target PSDs."""

__all__ = [
    'Model',
    'LoadCase',
    'Results',
    'ResuTable',
    'Report',
    'Section',
    'ReportRow',
    'BpelElsLimits',
    'ShearLimitCheck',
    'require_citation',
    'import_rk5',
    'import_rk5_file',
    'read_snapshot',
    'DuctilityCheck',
    'ResidualCheck',
    'jra_note',
    'ductility_demand',
    'displacement_ductility_demand',
    'curvature_ductility_demand',
    'residual_displacement',
    'residual_displacement_settled',
    'ductility_check',
    'residual_displacement_check',
    'TangentState',
    'InfluenceLine',
    'InfluenceSurface',
    'Carriageway',
    'GoverningPlacement',
    'Lm3Placement',
    'EnLm1Placement',
    'Vehicle',
    'Convoy',
    'Remanence',
    'degressivity_weights',
    'en_notional_lanes',
    'EnLm1Loads',
    'lm1_lane_loads',
    'lm1_lane_loads_from_alphas',
    'en_lm1_loads',
    'custom_convoi',
    'ModalResult',
    'Spectrum',
    'LtbResult',
    'ltb_critical_uniform_moment',
    'Concrete',
    'Tendon',
    'PassageProfile',
    'BenchState',
    'BondLaw',
    'PretensionBond',
    'TendonLosses',
    'Stage',
    'PhaseLoads',
    'Timeline',
    'Phasage',
    'CablePhaseState',
    'FormFindingResults',
    'ReglageResults',
    'UelmResults',
    'CamberResults',
    'uelm_stage1',
    'solve_yaml',
    'StudySection',
    'solve_yaml_study',
    'load_yaml',
    'al_magnitude',
    'SupportYieldCap',
    'hanger_l0',
    'combine_lanes',
    'system_a_intensity',
    'coef_majoration_dynamique',
    'coef_bc',
    'coef_bt',
    'bc_truck',
    'bc_convoy',
    'bc_truck_wheels',
    'br_wheel',
    'bt_tandem',
    'bt_tandem_wheels',
    'mc80',
    'mc120',
    'psi_frequent',
    'me80',
    'me120',
    'convoi_d',
    'convoi_e',
    'convoi_type',
    'special_vehicle_pattern',
    'lm71_pattern',
    'sw0',
    'sw2',
    'unloaded_train',
    'phi2',
    'phi3',
    'dynamic_factor',
    'hslm_a',
    'hslm_a_params',
    'hslm_b',
    'hslm_b_nd',
    'hslm_resonance_sweep',
    'LM71_ALPHA_CLASSES',
    'EXCEPTIONAL_CONVOY_FACTOR',
    'DELTA_CAP_THIRD_CLASS_DECK',
    'contrg_coeffs',
    'SectionAbscissa',
    'StudySpec',
    'ContrgVariation',
    'GeneralizedStress',
    'rayleigh_from_damping',
    'envelope_time_history',
    'line_mass_lumped',
    'consistent_line_mass_block',
    'eccentric_point_mass',
    'nodal_mass_from_lower',
    'strain_energy_damping',
    'modal_strain_energy',
    'rayleigh_modal_ratio',
    'srss',
    'cqc',
    'combine_ten_percent',
    'combine_double_sum',
    'combine_directional_srss',
    'combine_directional_30pct',
    'courbon_coefficient',
    'ec2_relaxation',
    'friction_force',
    'anchorage_setback',
    'anchorage_setback_bounded',
    'anchorage_setback_double_end',
    'elastic_shortening_loss',
    'deferred_loss',
    'CableEndForces',
    'CableStaticResults',
    'NonlinearResults',
    'SecondOrderResults',
    'RuinLoad',
    'ArcTrace',
    'MaterialNlResults',
    'cable_catenary',
    'cable_tension_control',
    'cable_k_comb',
    'AmbientLaw',
    'fiber_law_ec2_parabola_rectangle',
    'fiber_law_ec3_bilinear',
    'fiber_law_tension_softening',
    'fiber_law_ec2_strain_hardening',
    'fiber_law_ec2_sargin',
    'fiber_resultants',
    'fiber_solve_axial',
    'fiber_m_kappa',
    'fiber_interaction',
    'ThinWallSection',
    'ThinWallProperties',
    'PolygonSection',
    'PolygonProperties',
    'thinwall_resal',
    'RcSection',
    'RebarLayout',
    'LayoutProperties',
    'SteelFireMaterial',
    'steel_fire_reinforcing',
    'steel_fire_prestressing',
    'steel_fire_structural',
    'ExposureCurve',
    'exposure_curve_standard',
    'exposure_curve_hydrocarbon',
    'exposure_curve_modified_hydrocarbon',
    'exposure_curve_external',
    'exposure_curve_constant',
    'exposure_curve_table',
    'protection_layer_resistance',
    'FireMaterial',
    'fire_material',
    'FiberMesh',
    'grid_germs',
    'fiber_mesh',
    'EdgeBc',
    'edge_bc_adiabatic',
    'edge_bc_wall',
    'edge_bc_gas',
    'fire_thermal_step',
    'fire_section_mesh',
    'ThermalHistory',
    'fire_thermal_history',
    'RebarFiber',
    'rebar_fiber',
    'FireBar',
    'fire_bar',
    'NewtonOptions',
    'newton_options',
    'FireBarState',
    'FireResult',
    'fire_solve',
    'BilinearLrb',
    'Hdr',
    'bilinear_lrb',
    'bilinear_lrb_from_yield',
    'hdr_bearing',
    'isolation_full_nl_coupling_reject',
    'WindProfile',
    'Turbulence',
    'AeroSection',
    'WindField',
    'wind_profile_log',
    'wind_profile_power',
    'wind_profile_en1991',
    'turbulence_constant',
    'turbulence_en1991',
    'aero_section_constant',
    'aero_section_table',
    'wind_frame',
    '__version__',
    'RESULTS_SCHEMA_VERSION',
    'SNAPSHOT_SCHEMA_VERSION',
    'BAR_FORCE_SIGN_CONVENTION',
    'model_schema_json',
    'StoredResults',
    'results_from_json',
    'read_results',
    'PointScalar',
    'vtp_string',
    'write_vtp',
    'ScatteredInfluenceSurface',
    'BucklingMode',
    'CableTrace',
    'equivalent_maturity',
    'arrhenius_equiv_age',
    'thermal_prestress_loss',
    'relaxation_increment',
    'THETA_REF',
    'MATURITY_BASE_CREEP',
    'MATURITY_BASE_RELAXATION',
    'CableElementForces',
    'solve_cable_element',
    'fiber_tangent_resultants',
    'fiber_solve_resultants',
    'CompositeSection',
    'composite_section_integrate',
    'composite_section',
    'composite_section_from_mesh',
    'principal_axis_angle',
    'fire_concrete_kc',
    'fire_concrete_ke',
    'fire_concrete_strains',
    'fire_concrete_thermal_strain',
    'fire_concrete_specific_heat',
    'fire_rebar_reduction_factors',
    'fire_carbon_reduction_factors',
    'fiber_stress',
    'fiber_secant_modulus',
    'fiber_tangent_modulus',
    'KelvinChain',
    'KelvinState',
    'HystereticFiberLaw',
    'HereditaryFiberState',
    'volterra_creep',
    'volterra_creep_increment',
    'construction_dates',
    'aging_dates',
    'Combination',
    'Envelope',
    'NodeEnvelope',
    'EffortEnvelope',
    'FrequencyGrid',
    'WindPoint',
    'TurbulenceField',
    'BuffetingStation',
    'WindSpectralResult',
    'StochasticWindField',
    'WindHistories',
    'PsdCheck',
    'WindTimeResult',
    'TemporalWindOptions',
    'AeroDerivatives',
    'FlutterSweep',
    'FlutterResult',
    'auto_spectrum',
    'davenport_coherence',
    'cross_spectral_velocity',
    'buffeting_force_map',
    'force_cross_psd',
    'buffeting_force_psd',
    'synthesize_wind',
    'periodogram',
    'check_synthesized_psd',
]
