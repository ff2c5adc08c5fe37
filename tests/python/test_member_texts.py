"""Member texts of the model-building, results, table, study, envelope,
combination and report classes: every registered class among them carries
exactly the listed members, in the listed order, with the listed signature
lines and docstrings.  A listed member that is missing or a member that is not
listed is an error; the other families' methods of Model are checked by name
and order only."""
import pytest

import vantelorix as v

# Per class: the constructor's text signature (None: no constructor), the
# class docstring without its signature line, and the member table in order:
# (name, kind, text signature, docstring).  Kinds: "method" (arguments),
# "noargs" (none besides the instance), "static", "property", "slot".
CLASSES = {
    'Model': {
        "ctor": '(option="spatiale")',
        "doc": 'A structural model built incrementally from Python (`vantelorix.Model`).',
        "members": [
            ('add_material', 'method', '($self, E, nu=0.2, rho=None, g_dyn=9.81, alpha_temp=None, name=None)',
             "Add a material; returns its id. `E` is Young's modulus."),
            ('add_section', 'method', '($self, sx=0.0, sy=None, sz=None, ix=0.0, iy=0.0, iz=0.0, ipol=None, vy=None, wy=None, vz=None, wz=None, name=None, exty=None, extz=None)',
             "Add a constant cross-section; returns its id. Omit `sy`/`sz` to ignore shear. `exty`, `extz`:\nthe shear centre's offset from the centroid along local y and z, read by\n`lateral_torsional_buckling` on a monosymmetric section under axial force (the section's\nother analyses take the bar on its centroid)."),
            ('add_section_var_lin', 'method', '($self, origin, extremity, axis, name=None)',
             "Add a **linearly-varying** section (CARA VAR LIN): rectangular props at the origin and\nextremity ends, the height varying linearly and the width constant. `axis` ('y' or 'z') names the\nlocal axis the height runs along, so the inertia about the *other* axis is the cubic one:\n`axis='z'` makes `iy` = h³ (h linear between the cube roots of the end `iy`) and `iz` linear, for a\nsection deepening along local z; `axis='y'` makes `iz` cubic and `iy` linear. `sx`, `ix`, `sy`,\n`sz` vary linearly. Each station is a dict of section props — `sx`, `ix`, `iy`, `iz` (required for\nthe active DOFs) plus optional `sy`/`sz`/`ipol`. Returns the section id."),
            ('add_section_var_para', 'method', '($self, origin, mid, extremity, name=None)',
             'Add a **parabolically-varying** section (CARA VAR PARA): a `1/P` parabola through the origin,\nmid and extremity stations (each a dict of section props, as in `add_section_var_lin`). All four\nrigidities (`sx`, `ix`, `iy`, `iz`) must be strictly positive at every station. Returns the id.'),
            ('add_node', 'method', '($self, x, y, z)',
             'Add a node at `(x, y, z)`; returns its id.'),
            ('add_bar', 'method', '($self, n1, n2, section, material, beta=0.0, ry_or=False, rz_or=False, ry_ex=False, rz_ex=False, ecc_or=None, ecc_ex=None)',
             'Add a bar between two node ids; returns its id. Optional ART moment releases per end and rigid\neccentric end offsets `ecc_or`/`ecc_ex` (global frame `[ex, ey, ez]`; omit/`None` ⇒ on-axis).'),
            ('bar_soil', 'method', '($self, bar, kfx=0.0, kfy=0.0, kfz=0.0, kmx=0.0)',
             'Set a single uniform Winkler soil on a bar: per-unit-length moduli along local ox/oy/oz (`kfx/kfy/kfz`)\nand torsion about ox (`kmx`). Clears any per-zone soil on that bar.'),
            ('bar_soil_zones', 'method', '($self, bar, zones)',
             "Set **per-zone** (piecewise-constant) Winkler soil on a bar: `zones` is a list of\n`[kfx, kfy, kfz, kmx, x_end]` where `x_end` is the absolute abscissa of each zone's far edge\n(ascending; the last should equal the bar length). Takes precedence over `bar_soil`."),
            ('add_cable_element', 'method', '($self, n1, n2, l0, ea, w=0.0)',
             'Add a **catenary cable element** between node ids `n1` and `n2`; returns its id (own namespace,\ndistinct from bars). `l0` = unstrained length, `ea` = axial rigidity, `w` = weight per unit\nunstrained length acting along global -Z. The weight is ELEMENT data (always active in\n`solve_cable_static`), not a load-case entry. Cables are\nconsumed only by the geometric-NL driver; every linear/iterative solve rejects them.'),
            ('support', 'method', '($self, node, dofs, rot_alpha=None)',
             'Add a rigid support, blocking the space-separated DOFs (e.g. `"dx dy dz rx ry rz"`).\n\n`rot_alpha` (radians) rotates the support frame about global Z: the blocked DOFs then act along the\nrotated (skewed / inclined) support axes — e.g. a roller on a slope.'),
            ('elastic_support', 'method', '($self, node, kx=None, ky=None, kz=None, krx=None, kry=None, krz=None, rot_alpha=None)',
             'Add a diagonal **elastic** support: per-DOF spring stiffness (`None`/omit ⇒ no spring on that DOF).\n\n`rot_alpha` (radians) rotates the support frame about global Z (inclined elastic support).'),
            ('elastic_full_support', 'method', '($self, node, k, rot_alpha=None)',
             'Add a **coupled** elastic support: the symmetric 6x6 support stiffness given as its\n**column-packed lower triangle** `[K00, K10..K50, K11, K21..K51, K22, ..., K55]` (21 entries), in the\nsupport frame (`rot_alpha` rotates it about global Z). The spring DOFs are left free; the coupled\nreaction is `R = -K*u`.'),
            ('unilateral_support', 'method', '($self, node, dofs, sign=1.0)',
             'Add a **compression-only (DECOL) unilateral** support on the space-separated `dofs`. Each blocked DOF\ncarries a reaction only of the given `sign` (`+1` ⇒ R ≥ 0, `−1` ⇒ R ≤ 0) and otherwise lifts off.\nResolve with `solve_uplift`.'),
            ('soil_spring', 'method', '($self, node, dof="dz", f_lo=0.0, f_hi=...)',
             'Mark an existing elastic-support DOF as a **nonlinear Winkler soil spring**: its reaction is\nclamped to `[f_lo, f_hi]`. No-tension soil ⇒ `f_lo=0`; a bearing cap ⇒ finite `f_hi`. The elastic\nstiffness is taken from the matching `elastic_support` entry. Resolve with\n`solve_plastic_soil`.'),
            ('load_case', 'method', '($self, name=None)',
             'Create a load case and return a handle to add loads to it.'),
            ('solve', 'noargs', '($self)',
             'Run the linear-static analysis (factor once, solve all cases). Unilateral\n(compression-only) supports '
             'are held both ways, as rigid ones (`solve_uplift` resolves their\ncontact).'),
            ('bar_soil_plastic', 'method', '($self, bar, axis="fz", p_lim=0.0, pos=True, neg=True)',
             "Mark a bar's elastic Winkler bed as **pseudo-plastic** on one local axis (`CARA PSE\nPLASTIQUE`): the bar's soil reaction yields when its **mean pressure\nalong the bar** reaches `p_lim` (an `effort seuil plastique`, force per unit length). The\nelastic modulus is the bar's `bar_soil` entry on the chosen `axis`. The model\ncomputes the plastification on the *mean* pressure of the whole bar, so discretize the\nstructure into several bars (one mean-pressure cell each). `pos`/`neg` mirror the\n`POS`/`NEG` (admit the reaction when the mean pressure is positive and/or negative). Resolve\nwith `solve_plastic_soil_bars`."),
            ('add_warping_section', 'method', '($self, section, iw, beta_x=0.0)',
             "Attach warping / Wagner constants to a section (consumed by `lateral_torsional_buckling`):\nthe warping constant `iw = Iw` (a.k.a. `Cw`, > 0; warping rigidity `E·Iw`) and the\nmonosymmetry coefficient `beta_x = βx` (length units; `0` for a doubly-symmetric section).\nβx = (1/I)·∫ d·(l² + d²) dA − 2·d0, with d measured from the centroid along the section's depth\naxis, the one a positive major-axis moment puts in tension: local z for a section bending about\ny (`iy` > `iz`, σ = My·z/Iy), local −y for one bending about z (σ = −Mz·y/Iz); l across it, d0\nthe shear centre's offset along it. βx > 0 when the larger flange lies on the compressed side\nunder a positive moment (a girder bending about y with its larger flange at the bottom, local z\nup: βx > 0, and a hogging My > 0 compresses that flange: the higher Mcr). The 6-DOF frame\nelement omits the warping DOF, so every other analysis ignores these."),
        ],
    },
    'LoadCase': {
        "ctor": None,
        "doc": 'A handle to a load case (`vantelorix.LoadCase`), used to attach loads.',
        "members": [
            ('id', 'property', None,
             'User id of this case (referenced by reglage `("case", id, ...)` unknowns,\nphasing events, ...).'),
            ('nodal_force', 'method', '($self, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)',
             'Add a nodal force/moment (global frame) to this case.'),
            ('bar_uniform', 'method', '($self, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)',
             'Add a uniformly-distributed load (force per unit length) on a bar. `local` ⇒ local bar frame;\n`projected` ⇒ `PRO` projected global density (resultant = density × projected length).'),
            ('thermal', 'method', '($self, bar, dt=0.0, gy=0.0, gz=0.0)',
             'Add a thermal load on a bar: uniform `dt` and through-section gradients `gy=dT/dy`, `gz=dT/dz`.'),
            ('add_tendon_loads', 'method', '($self, tendon, length)',
             "Add the load-balancing line load of a parabolic **tendon** to this case (`length` = the host bar's\n"
             "length): one uniform load `tendon.balancing_udl(length)` (`-8·P·sag/L²`, force per unit length along\n"
             "the tendon's direction, local +y by default) on `tendon.bar`, and nothing at the anchors. A prestress\n"
             "case also needs the anchor forces of the tendon, added as nodal forces in the bar's local axes: at the\n"
             "first node the push `P = tendon.axial_force()` along local +x, the kick `P·e′(0)` along local +y and\n"
             "the moment `−tendon.end_moments()[0]` about local z; at the second node `−P`, `−P·e′(L)` and\n"
             "`+tendon.end_moments()[1]`, with `(e′(0), e′(L)) = tendon.anchor_tangents(length)`. With them the case\n"
             "is self-equilibrated (its reactions sum to zero) and the bar carries N = −P and Mz = P·e(x). With a\n"
             "`direction` (cy, cz) the kicks act along it and the moments about (0, −cz, cy) in local axes (about\n"
             "−y for +z), and the bar carries P·e(x) about that axis. A bar with rigid offsets is refused: its\n"
             "anchors act at the bar ends and turn about the nodes, which a case built from nodal anchor forces\n"
             "misses; tension its tendon in a `Timeline`, or build the case by hand. So is a tendon held off the\n"
             "axis at an end the bar releases (about the axis of its couple): the anchor moment added at the node\n"
             "would go into the next bar; `Timeline.prestress` keeps it in this one. A plane model refuses a\n"
             "direction out of local y, a grillage a direction that leans out of local z.\n"
             "A tendon with profile `points` adds, in place of the line load, one local force `P·(e′_out − e′_in)`\n"
             "along its direction at each point (its anchor slopes are those of its first and last pieces); points\n"
             "outside the bar, a piece shorter than 1e-6 of the length or an `e_mid` off the polyline raise\n"
             "`ValueError`."),
            ('add_cable_trace_loads', 'method', '($self, trace, length)',
             "Apply a curvilinear **cable trace**'s equivalent concentrated deviation loads to this case."),
            ('self_weight', 'method', '($self, gx=0.0, gy=0.0, gz=...)',
             'Add self-weight over all bars with gravity vector `(gx, gy, gz)` (default `(0,0,-9.81)`).'),
            ('bar_concentrated', 'method', '($self, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)',
             'Add a concentrated force on a bar at relative position `at∈[0,1]` (global frame unless `local`/\n`projected`).'),
            ('bar_linear', 'method', '($self, bar, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, local=False, projected=False, x1=0.0, x2=1.0)',
             'Add a linearly-varying distributed load on a bar, value `(wx1,wy1,wz1)` at `x1` → `(wx2,wy2,wz2)` at\n`x2` (global frame unless `local`/`projected`). The optional loaded sub-range `[x1,x2]` (relative\nabscissae, default the whole bar `0 → 1`) clips the linear load to that segment (RK5 `CHARG BARRE LIN\nXL`); the load is zero outside `[x1,x2]`.'),
            ('bar_parabolic', 'method', '($self, bar, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=0.0, wx1=0.0, wy1=0.0, wz1=0.0, local=False, projected=False)',
             'Add a parabolically-varying distributed load on a bar: origin `(wx0,wy0,wz0)` at ξ=0, midspan\n`(wxm,wym,wzm)` at ξ=0.5, extremity `(wx1,wy1,wz1)` at ξ=1 (global frame unless `local`/`projected`).\nThe consistent nodal load is formed by exact Gauss quadrature; reduces to a linear/uniform load when\nthe three values are collinear/equal.'),
            ('imposed_strain', 'method', '($self, bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0)',
             'Add a uniform imposed strain (DEFOR UNI) on a bar: axial `eps_x`, twist `kappa_x`, curvatures\n`kappa_y`/`kappa_z` (local frame, per unit length).'),
            ('imposed_strain_linear', 'method', '($self, bar, x1, x2, e1, e2)',
             'Add a linearly-varying imposed strain (DEFOR LIN) on a bar over the relative segment `[x1,x2]`,\nfrom generalized strain `e1=[εx,κx,κy,κz]` to `e2` (local frame).'),
            ('imposed_strain_parabolic', 'method', '($self, bar, e0, emid, e1)',
             'Add a parabolically-varying imposed strain on a bar over the whole span: generalized strain\n`e0=[εx,κx,κy,κz]` at the origin (ξ=0), `emid` at midspan (ξ=0.5), `e1` at the extremity (ξ=1),\nfollowing the Lagrange quadratic (local frame). Reduces to a linear imposed strain when\n`emid=(e0+e1)/2`. The natural carrier of a creep-curvature increment under distributed load.'),
            ('dislocation', 'method', '($self, bar, at, jump)',
             'Add a concentrated dislocation (DEFOR CON) at relative abscissa `at` on a bar: relative jump\n`[axial gap, twist, rotation about y, rotation about z]` (local frame). A unit rotation jump is the\nMüller–Breslau generator of the bending-moment influence line at that section.'),
            ('shear_dislocation', 'method', '($self, bar, at, vy=0.0, vz=0.0)',
             'Add a transverse (shear) dislocation (DEFOR DY/DZ) on a bar: a relative transverse slip `vy`\n(local y) / `vz` (local z) across the section at relative abscissa `at`, rotations continuous. A unit\ntransverse slip is the Müller–Breslau generator of the shear-force influence line at that section.'),
            ('support_disp', 'method', '($self, node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None)',
             'Add an imposed support displacement (settlement) at a node; `None`/omit ⇒ DOF not prescribed.'),
        ],
    },
    'Results': {
        "ctor": None,
        "doc": 'Static-analysis results (`vantelorix.Results`).',
        "members": [
            ('node_disp', 'method', '($self, node, dof, case=0)',
             'Displacement component (`"dx".."rz"`) at a node, for a load case (default 0).'),
            ('reaction', 'method', '($self, node, dof, case=0)',
             'Reaction component (`"dx".."rz"`) at a node, for a load case (default 0).'),
            ('combine', 'method', '($self, terms)',
             'Linear combination (`COMB`) of load cases: `terms` is a list of `(case_index, coefficient)`.\nReturns a new `Results` with the combination as its single case (index 0). A coefficient that is\nnot finite raises `ValueError` naming its term.'),
            ('envelope', 'method', '($self, combos)',
             'Pointwise per-component min/max **envelope** (`ENV`) over a list of linear combinations: `combos` is\na list of combinations, each a list of `(case_index, coefficient)` terms. Returns a new `Results`\nwhose **case 0 is the per-component MIN** and **case 1 the per-component MAX**. A plain ENV of cases\nis one single-term combo per source; a favourable/unfavourable ENV COMB is the envelope over its\ncorner combinations (so the interval is exact). A node displacement or reaction, and an internal\nforce at either end of a bar (the origin included), reads its minimum from case 0 and its maximum\nfrom case 1; inside a bar an envelope has no value. Raises `ValueError` naming the combination and\nits reason: an out-of-range index, a source that is not superposable, a coefficient that is not\nfinite, an empty combo list.'),
            ('bar_force_at', 'method', '($self, bar, comp, xi, case=0)',
             'Internal force component (`"N".."Mz"`) at a **study section** `xi ∈ [0,1]` on a bar, for a load\ncase (default 0). Exact EFFORT recovery — see `BarForces::force_at`. **Sign convention:** this returns\nthe internal **tension-positive** axial `N` (N < 0 in compression), NOT the RESU\ncompression-positive convention — the Python API exposes the internal FE convention throughout.'),
            ('bar_disp_at', 'method', '($self, bar, dof, xi, case=0)',
             'Local-frame displacement component (`"dx".."rz"`) at a **study section** `xi ∈ [0,1]` on a bar,\nfor a load case (default 0). DEPLA recovery — see `BarForces::local_disp_at`.'),
            ('bed_reaction', 'method', '($self, bar, case=0)',
             "The force `(Fx, Fy, Fz)` the Winkler bed (`bar_soil`, `bar_soil_zones`) exerts on a bar, in global\naxes, for a load case (default 0); `(0, 0, 0)` for a bar without a bed. `reaction` at the bar's end\nnodes holds the supports alone: supports and beds together balance the loads. Forces only: the\nmoment of the bed pressure and the torque of a `kmx` bed are not given."),
            ('generalized_stress_at', 'method', '($self, bar, coeffs, constant=0.0, xi=0.0, case=0)',
             '**CONTRG** generalized stress `Σ coeff·force_at(xi) + constant` at a study section `xi ∈ [0,1]` on a\nbar (default case 0). `coeffs` is the 6-list `[cfn, cfty, cftz, cfmx, cfmy, cfmz]` already resolved\nfor this section — use `contrg_coeffs(...)` to evaluate a CTE/LIN/PARA variation first.'),
            ('table', 'method', '($self, family, case=0, end="origin", nodes=None, bars=None)',
             '**RESU / LISTER** — extract a presentation table over the solved results.\n\n`family`: `"depla"` (nodal displacements), `"contr"` (bar end internal forces `[N..Mz]`,\ntension-positive), or `"press"` (support pressures / reactions). `case` is the load-case index\n(default 0). `end`: `"origin"` (default) or `"extremity"` for `contr`. Optional `nodes` /\n`bars` lists restrict the table to those entities (LISTER selection; output is always\ncanonically id-sorted for byte-stability). Raises on an unknown entity / out-of-range case /\nunknown family (typed reject). For `"contrg"` (fibre stresses) use `contrg_table`.'),
            ('contrg_table', 'method', '($self, fibres, props_by_bar, case=0, end="origin")',
             '**RESU CONTRG** — normal-fibre stress table at the section fibre points of each bar, at\n`end` (`"origin"`/`"extremity"`), for `case`. `fibres` is a list of `(label, y, z)` fibre\npoints (one column each); `props_by_bar` maps a bar id to its section properties as\n`(sx, iy, iz)` (the area + the two bending inertias used by the normal-stress recovery —\n`σ = N/Sx + My·z/Iy − Mz·y/Iz`). Bit-identical to the section machinery\'s value. A bar with no\nsupplied props raises (no fibre is silently dropped).'),
            ('eval_node_envelope', 'method', '($self, env)',
             'Evaluate a typed node (displacement / reaction) **envelope** over CHARG sources — returns a\n`NodeEnvelope` with per-node concomitant `(min, max)`. Sources are referenced by load-case id.'),
            ('eval_effort_envelope', 'method', '($self, env)',
             'Evaluate a typed **effort** (bar-force) envelope over CHARG sources — returns an\n`EffortEnvelope` with per-bar concomitant `(min, max)` end forces.'),
        ],
    },
    'ResuTable': {
        "ctor": None,
        "doc": 'A RESU / LISTER presentation table (`vantelorix.ResuTable`) — see `Results.table` / `Results.contrg_table`.\nLossless view over the solved results; `render()` is byte-identical on a re-run.',
        "members": [
            ('keyword', 'noargs', '($self)',
             'The RESU keyword this table presents (`"DEPLA"`/`"CONTR"`/`"CONTRG"`/`"PRESS"`).'),
            ('columns', 'noargs', '($self)',
             'The column labels (component / DOF / fibre headers), in fixed order.'),
            ('rows', 'noargs', '($self)',
             'The rows as `(entity, [values...])` pairs, in canonical ascending-id order.'),
            ('render', 'noargs', '($self)',
             'The byte-stable plain-text render of the table (title + header + one row per entity).'),
            ('__str__', 'slot', None,
             None),
        ],
    },
    'StudySpec': {
        "ctor": '(bar, abscissa, name=None)',
        "doc": 'A user-declared **study section** specification (`vantelorix.StudySpec`): the bar and the abscissae\n(ETUDE/SUP/SEUL) where detailed internal forces (EFFORT) and displacements (DEPLA) are reported. Pure\npost-processing — does **not** influence the stiffness matrix or solve. (Distinct from the recovered\n`StudySection` result rows returned by `solve_yaml_study`.) Build via\n`StudySpec(bar, abscissa, name=None)`.',
        "members": [
            ('bar', 'property', None,
             'Bar id the sections lie on.'),
            ('name', 'property', None,
             'Optional study-section label (echoed into the output rows).'),
            ('abscissa', 'property', None,
             'The abscissa specification.'),
            ('resolve', 'method', '($self, length)',
             'Resolve the declared abscissae to ordered `(s_abs, xi)` sections for a bar of length `length`.'),
            ('__repr__', 'slot', None,
             None),
        ],
    },
    'SectionAbscissa': {
        "ctor": None,
        "doc": "**Study-section abscissa specification** (`vantelorix.SectionAbscissa`): how a `StudySpec`'s output\nabscissae are laid out along its bar (legacy ETUDE/SUP/SEUL). All forms resolve to ordered relative\nabscissae `xi ∈ [0,1]` (origin → extremity). Build via `SectionAbscissa.rel([...])` (explicit relative,\na single value ⇒ legacy `SEUL`), `SectionAbscissa.abs([...])` (absolute distances `s` ⇒ `xi = s/L`), or\n`SectionAbscissa.divisions(n)` (`n` equal segments ⇒ `n+1` sections; the legacy `PAS` step).",
        "members": [
            ('rel', 'static', '(values)',
             'Explicit **relative** abscissae `xi ∈ [0,1]` (clamped). A single value ⇒ legacy `SEUL`.'),
            ('abs', 'static', '(values)',
             'Explicit **absolute** abscissae `s` (distance from the origin end); each maps to `xi = s/L`\n(clamped to `[0,1]`).'),
            ('divisions', 'static', '(n)',
             'Uniform subdivision into `n` equal segments ⇒ `n+1` sections at `xi = i/n`. `n = 0` ⇒ a single\nsection at the origin.'),
            ('resolve', 'method', '($self, length)',
             'Resolve to ordered `(s_abs, xi)` sections along a bar of length `length`, clamped to `xi ∈ [0,1]`\n(`s_abs = xi · length` is the absolute distance from the origin end).'),
            ('kind', 'noargs', '($self)',
             'The spec name (`"rel"` / `"abs"` / `"divisions"`).'),
            ('__repr__', 'slot', None,
             None),
        ],
    },
    'StudySection': {
        "ctor": None,
        "doc": 'One recovered **study section** (`ETUDE`/`SUP`/`SEUL`): EFFORT + DEPLA at a relative abscissa on a\nbar (`vantelorix.StudySection`). Returned by `solve_yaml_study`. **Sign convention:** `forces`\ncarries the internal **tension-positive** six-vector `[N, Ty, Tz, Mx, My, Mz]` (see\n`BAR_FORCE_SIGN_CONVENTION`); `disp_local` is `[u, v, w, θx, θy, θz]` in the local bar frame.',
        "members": [
            ('bar_id', 'property', None,
             'Bar id the section lies on.'),
            ('name', 'property', None,
             'Optional study-section label (echoed from the `study:` spec).'),
            ('xi', 'property', None,
             'Relative abscissa `xi ∈ [0,1]` (origin → extremity).'),
            ('s_abs', 'property', None,
             'Absolute distance from the origin end (`xi · L`).'),
            ('forces', 'property', None,
             'EFFORT — internal stress resultants `[N, Ty, Tz, Mx, My, Mz]` (tension-positive).'),
            ('disp_local', 'property', None,
             'DEPLA — local-frame displacements `[u, v, w, θx, θy, θz]`.'),
        ],
    },
    'ContrgVariation': {
        "ctor": None,
        "doc": "**CONTRG along-bar variation** (`vantelorix.ContrgVariation`): how a generalized-stress definition's\n`[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` weights vary along each bar (manual §6.2). Each station is a\n7-list `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]`. Build via `ContrgVariation.cte(station)` (constant),\n`ContrgVariation.lin(or_, ex)` (linear origin→extremity), or `ContrgVariation.para(or_, mi, ex)`\n(parabolic through origin/mid/extremity). Resolve a station with `at`.",
        "members": [
            ('cte', 'static', '(station)',
             '`CTE` — constant coefficients along the bar.'),
            ('lin', 'static', '(or_, ex)',
             '`VAR LIN` — linear interpolation between the origin (`or_`, `xx=0`) and extremity (`ex`, `xx=1`).'),
            ('para', 'static', '(or_, mi, ex)',
             '`VAR PARA` — parabolic interpolation through origin (`or_`, `xx=0`), mid (`mi`, `xx=0.5`) and\nextremity (`ex`, `xx=1`).'),
            ('at', 'method', '($self, xx)',
             'Resolve the `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` station at the relative abscissa\n`xx ∈ [0,1]` (clamped). Agrees with the `contrg_coeffs` free function.'),
            ('kind', 'noargs', '($self)',
             'The variation name (`"cte"` / `"lin"` / `"para"`).'),
            ('__repr__', 'slot', None,
             None),
        ],
    },
    'GeneralizedStress': {
        "ctor": '(id, bar, variation, name=None)',
        "doc": 'A user-declared **generalized stress** (`vantelorix.GeneralizedStress`, CONTRG): a named linear\ncombination of the six internal forces (+ constant) whose coefficients may vary along the bar. Pure\npost-processing — evaluated at study sections like `StudySpec`. Build via\n`GeneralizedStress(id, bar, variation, name=None)`; resolve a station with\n`coeffs_at`.',
        "members": [
            ('id', 'property', None,
             'CONTRG number / id.'),
            ('bar', 'property', None,
             'Bar the coefficients apply to.'),
            ('name', 'property', None,
             'Optional title.'),
            ('variation', 'property', None,
             'The along-bar coefficient variation.'),
            ('coeffs_at', 'method', '($self, xx)',
             'Resolve the `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` station at the relative abscissa\n`xx ∈ [0,1]` (delegates to the variation). Feed the first 6 + the last to\n`Results.generalized_stress_at`.'),
            ('kind', 'noargs', '($self)',
             'The along-bar variation name (`"cte"` / `"lin"` / `"para"`).'),
            ('__repr__', 'slot', None,
             None),
        ],
    },
    'Envelope': {
        "ctor": '(id, kind, terms, privileged=None, name=None)',
        "doc": 'A typed envelope (`vantelorix.Envelope`): per-component or privileged-component extremes over its\nterms. `kind` is `"env"` (each source at the single coef cfmin; cfmax is not read) or `"comb"`\n(ENV COMB — factor each term over `[cfmin, cfmax]`). `terms` is a list of `(source_kind, id, cfmin,\ncfmax)`. `privileged` is\n`None` (plain per-component min/max) or `"effort:<comp>"` / `"depla:<dof>"` / `"reaction:<dof>"`\nto track concomitant values.',
        "members": [
            ('id', 'property', None,
             None),
        ],
    },
    'Combination': {
        "ctor": '(id, terms, name=None)',
        "doc": 'A typed load combination (`vantelorix.Combination`): `Σ coef · source`. Build `terms` as a list of\n`(kind, id, coef)`, where `kind` is `"case"|"comb"|"env"|"etat"|"phasage"|"spectre"|"historique"`\nand `id` is the referenced entity\'s id.',
        "members": [
            ('id', 'property', None,
             None),
        ],
    },
    'NodeEnvelope': {
        "ctor": None,
        "doc": 'A node-displacement / reaction envelope result (`vantelorix.NodeEnvelope`).',
        "members": [
            ('node_ids', 'noargs', '($self)',
             'The node ids covered.'),
            ('at', 'method', '($self, node_id)',
             '`(min[6], max[6])` at a node.'),
        ],
    },
    'EffortEnvelope': {
        "ctor": None,
        "doc": 'A bar-effort envelope result (`vantelorix.EffortEnvelope`) with concomitant end forces.',
        "members": [
            ('bar_ids', 'noargs', '($self)',
             'The bar ids covered.'),
            ('at', 'method', '($self, bar_id)',
             'Concomitant `(min, max)` end forces at a bar, each as `[origin[6], extremity[6]]`.'),
        ],
    },
    'Report': {
        "ctor": '(title)',
        "doc": 'The auditable calculation report (`vantelorix.Report`) — note-de-calcul / shosa-sho. Build sections of\nprovenance-carrying rows, then `render()` / `render_markdown()` (byte-stable). It presents held\nresults + held clause citations; it does not invent checks or mint clause numbers.',
        "members": [
            ('add_section', 'method', '($self, section)',
             'Append a `Section` (mutates the report).'),
            ('render', 'noargs', '($self)',
             'The byte-stable plain-text note-de-calcul render (no timestamps / locale — re-run identical).'),
            ('render_markdown', 'noargs', '($self)',
             'The byte-stable GitHub-markdown render (a 5-column table per section).'),
            ('__str__', 'slot', None,
             None),
        ],
    },
    'Section': {
        "ctor": '(heading)',
        "doc": 'One report section (`vantelorix.Section`): a heading + an ordered list of rows.',
        "members": [
            ('add_row', 'method', '($self, row)',
             'Append a `ReportRow` (mutates the section).'),
        ],
    },
    'ReportRow': {
        "ctor": '(quantity, value, unit="", entity="", citation=None, verdict=None, margin=0.0)',
        "doc": 'One provenance-carrying report row (`vantelorix.ReportRow`): a quantity + value + unit + the model\nentity it came from, plus an optional **verbatim held** clause citation and an optional held\npass/fail (verdict, margin). A report never mints a clause — a citation is the text you supply.',
        "members": [
        ],
    },
}

MODEL_METHOD_ORDER = [
    'add_material', 'add_section', 'add_section_var_lin', 'add_section_var_para',
    'add_node', 'add_bar', 'bar_soil', 'bar_soil_zones',
    'add_cable_element', 'add_carriageway', 'support', 'elastic_support',
    'elastic_full_support', 'unilateral_support', 'soil_spring', 'load_case',
    'wind_loadcase', 'write_vtu', 'vtu_string', 'write_xdmf',
    'results_to_json', 'scattered_influence_surface', 'buckling_modes', 'buckling_modes_two_state',
    'buckling_modes_on_state', 'spectral_buffeting', 'spectral_buffeting_aeroelastic', 'temporal_wind',
    'flutter_speed', 'solve', 'solve_uplift', 'solve_plastic_soil',
    'bar_soil_plastic', 'solve_plastic_soil_bars', 'solve_uplift_capped', 'solve_uplift_plastic',
    'solve_uplift_plastic_capped', 'solve_plastic_soil_capped', 'solve_plastic_soil_bars_capped', 'model_fingerprint',
    'solve_cable_static', 'solve_cable_static_about', 'tangent_of_cable_state', 'linearized_increment_about',
    'cable_influence_about', 'solve_deck_camber', 'solve_initial_state', 'solve_uelm',
    'solve_reglage', 'solve_nonlinear', 'add_fiber_bar', 'add_fiber_hinge',
    'solve_material_nl', 'solve_staged_construction', 'solve_creep_phasing', 'solve_creep_phasing_auto',
    'solve_phasage', 'resume_phasage', 'solve_phasage_variants', 'solve_phasage_chain',
    'solve_phasage_pse', 'solve_phasage_cables', 'resume_phasage_cables', 'modal_frequencies',
    'modal_analysis', 'modal_analysis_full', 'buckling_loads', 'add_warping_section',
    'lateral_torsional_buckling', 'solve_second_order', 'buckling_lambda_bisection', 'ruin_load',
    'arc_length_trace', 'tangent_of_case', 'tangent_of_snapshot_json', 'modal_frequencies_on_state',
    'modal_analysis_on_state', 'buckling_on_state', 'influence_line_about', 'time_history',
    'moving_convoy_force', 'hslm_resonance_sweep', 'bar_force_history', 'seismic_force',
    'harmonic_force', 'free_to_full', 'influence_line', 'influence_surface',
]

SLOT_NAMES = {"__str__", "__repr__", "__len__"}
IGNORED = {"__doc__", "__module__", "__new__"}


def registered_classes():
    return {n: getattr(v, n) for n in v.__all__ if isinstance(getattr(v, n), type)}


def member_kind(cls, name):
    raw = cls.__dict__[name]
    if name in SLOT_NAMES:
        return "slot"
    if isinstance(raw, staticmethod):
        return "static"
    if type(raw).__name__ == "getset_descriptor":
        return "property"
    if type(raw).__name__ == "method_descriptor":
        return "noargs" if raw.__text_signature__ == "($self)" else "method"
    return type(raw).__name__


def present_members(cls):
    return [n for n in cls.__dict__ if n not in IGNORED]


def subsequence(names, order):
    """The names in the order of `order` (every name must be in it)."""
    pos = {n: k for k, n in enumerate(order)}
    return sorted(names, key=lambda n: pos[n])


def in_scope():
    reg = registered_classes()
    return [n for n in CLASSES if n in reg]


def test_tables_cover_registered_classes():
    # Sanity of the data itself: the member counts of the tables.
    assert len(CLASSES) == 16
    assert len(CLASSES["Model"]["members"]) == 18
    assert sum(len(c["members"]) for c in CLASSES.values()) == 92
    assert len(MODEL_METHOD_ORDER) == 88 == len(set(MODEL_METHOD_ORDER))
    assert [m[0] for m in CLASSES["Model"]["members"]] == [
        n for n in MODEL_METHOD_ORDER if n in {m[0] for m in CLASSES["Model"]["members"]}]


@pytest.mark.parametrize("name", list(CLASSES))
def test_class_object(name):
    reg = registered_classes()
    if name not in reg:
        pytest.skip(f"{name} is not registered in this build")
    cls, spec = reg[name], CLASSES[name]
    assert cls.__module__ == "builtins"
    assert cls.__doc__ == spec["doc"]
    assert cls.__text_signature__ == spec["ctor"]
    assert ("__new__" in cls.__dict__) == (spec["ctor"] is not None)
    if spec["ctor"] is None:
        with pytest.raises(TypeError) as e:
            cls()
        assert str(e.value) == f"cannot create 'builtins.{name}' instances"


@pytest.mark.parametrize("name", [n for n in CLASSES if n != "Model"])
def test_members(name):
    reg = registered_classes()
    if name not in reg:
        pytest.skip(f"{name} is not registered in this build")
    cls, table = reg[name], CLASSES[name]["members"]
    listed = [m[0] for m in table]
    present = present_members(cls)
    unlisted = [n for n in present if n not in listed]
    assert not unlisted, f"{name} has members that are not in its table: {unlisted}"
    # Methods (and static methods) keep the table order among themselves, as
    # do properties; slots are placed by the interpreter.
    for group in ({"method", "noargs", "static"}, {"property"}):
        got = [n for n in present if member_kind(cls, n) in group]
        assert got == subsequence(got, listed), f"{name}: member order"
    for mname, kind, sig, doc in table:
        if mname not in cls.__dict__:
            continue
        assert member_kind(cls, mname) == kind, f"{name}.{mname}"
        if kind == "slot":
            continue
        member = getattr(cls, mname)
        assert member.__doc__ == doc, f"{name}.{mname} docstring"
        if kind != "property":
            assert member.__text_signature__ == sig, f"{name}.{mname} signature"


@pytest.mark.parametrize("name", list(CLASSES))
def test_listed_members_present(name):
    # Every class of these tables belongs to this family, so a member missing
    # from a class object is a dropped table entry, not a later addition.
    cls = registered_classes()[name]
    missing = [m[0] for m in CLASSES[name]["members"] if m[0] not in cls.__dict__]
    assert not missing, f"{name} lacks {missing}"


def test_model_members():
    cls = registered_classes()["Model"]
    present = present_members(cls)
    unknown = [n for n in present if n not in MODEL_METHOD_ORDER]
    assert not unknown, f"Model has methods outside its table: {unknown}"
    assert present == subsequence(present, MODEL_METHOD_ORDER)
    assert all(type(cls.__dict__[n]).__name__ == "method_descriptor" for n in present)
    for mname, kind, sig, doc in CLASSES["Model"]["members"]:
        if mname not in cls.__dict__:
            continue
        member = getattr(cls, mname)
        assert member_kind(cls, mname) == kind, mname
        assert member.__text_signature__ == sig, f"Model.{mname} signature"
        assert member.__doc__ == doc, f"Model.{mname} docstring"


def test_str_slots():
    reg = registered_classes()
    for name in in_scope():
        has = "__str__" in reg[name].__dict__
        assert has == (name in {"Report", "ResuTable"}), name
