// The model-building family's methods of `Model` (signatures and docstrings).
#include "py/model/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/model/load_case.hpp"
#include "py/model/model.hpp"
#include "py/model/model_mesh.hpp"
#include "py/model/model_sections.hpp"
#include "py/model/model_supports.hpp"

namespace vantelorix {

using namespace vlx_py;

// Returns a view of a function-local static array, built on the first call and alive until the
// program ends, so the span stays valid after the return. The run carries no null entry:
// model_class.cpp joins the runs and adds one terminator at the very end, and a null entry here
// would cut off every method after it. The span takes its length from the array, so a new entry
// needs no count to be updated.
std::span<const PyMethodDef> model_record_methods() {
  // Each literal starts with the signature, closed by `--` and a blank line, the form from which
  // CPython takes `__text_signature__`; the rest becomes the docstring. The bodies read arguments
  // by position, with `$self` not counted, so the order in the literal and the indices in the body
  // must change together. In add_section, `name` is argument 11, with `exty` and `extz` after it;
  // in add_bar, `ecc_or` and `ecc_ex` are 9 and 10. Example for add_section_var_lin with
  // `axis='z'`: end `iy` of 8 and 27 have cube roots 2 and 3, so mid-length gives 2.5³ = 15.625,
  // not the linear 17.5.
  static const PyMethodDef methods[] = {
    method<"add_material($self, E, nu=0.2, rho=None, g_dyn=9.81, alpha_temp=None, name=None)\n--\n\n"
           "Add a material; returns its id. `E` is Young's modulus.",
           model_add_material>(),
    method<"add_section($self, sx=0.0, sy=None, sz=None, ix=0.0, iy=0.0, iz=0.0, ipol=None, vy=None, wy=None, "
           "vz=None, wz=None, name=None, exty=None, extz=None)\n--\n\n"
           "Add a constant cross-section; returns its id. Omit `sy`/`sz` to ignore shear. `exty`, `extz`:\n"
           "the shear centre's offset from the centroid along local y and z, read by\n"
           "`lateral_torsional_buckling` on a monosymmetric section under axial force (the section's\n"
           "other analyses take the bar on its centroid).",
           model_add_section>(),
    method<"add_section_var_lin($self, origin, extremity, axis, name=None)\n--\n\n"
           "Add a **linearly-varying** section (CARA VAR LIN): rectangular props at the origin and\n"
           "extremity ends, the height varying linearly and the width constant. `axis` ('y' or 'z') names the\n"
           "local axis the height runs along, so the inertia about the *other* axis is the cubic one:\n"
           "`axis='z'` makes `iy` = h³ (h linear between the cube roots of the end `iy`) and `iz` linear, for a\n"
           "section deepening along local z; `axis='y'` makes `iz` cubic and `iy` linear. `sx`, `ix`, `sy`,\n"
           "`sz` vary linearly. Each station is a dict of section props — `sx`, `ix`, `iy`, `iz` (required for\n"
           "the active DOFs) plus optional `sy`/`sz`/`ipol`. Returns the section id.",
           model_add_section_var_lin>(),
    method<"add_section_var_para($self, origin, mid, extremity, name=None)\n--\n\n"
           "Add a **parabolically-varying** section (CARA VAR PARA): a `1/P` parabola through the origin,\n"
           "mid and extremity stations (each a dict of section props, as in `add_section_var_lin`). All four\n"
           "rigidities (`sx`, `ix`, `iy`, `iz`) must be strictly positive at every station. Returns the id.",
           model_add_section_var_para>(),
    method<"add_node($self, x, y, z)\n--\n\nAdd a node at `(x, y, z)`; returns its id.", model_add_node>(),
    method<"add_bar($self, n1, n2, section, material, beta=0.0, ry_or=False, rz_or=False, ry_ex=False, rz_ex=False, "
           "ecc_or=None, ecc_ex=None)\n--\n\n"
           "Add a bar between two node ids; returns its id. Optional ART moment releases per end and rigid\n"
           "eccentric end offsets `ecc_or`/`ecc_ex` (global frame `[ex, ey, ez]`; omit/`None` ⇒ on-axis).",
           model_add_bar>(),
    method<"bar_soil($self, bar, kfx=0.0, kfy=0.0, kfz=0.0, kmx=0.0)\n--\n\n"
           "Set a single uniform Winkler soil on a bar: per-unit-length moduli along local ox/oy/oz (`kfx/kfy/kfz`)\n"
           "and torsion about ox (`kmx`). Clears any per-zone soil on that bar.",
           model_bar_soil>(),
    method<"bar_soil_zones($self, bar, zones)\n--\n\n"
           "Set **per-zone** (piecewise-constant) Winkler soil on a bar: `zones` is a list of\n"
           "`[kfx, kfy, kfz, kmx, x_end]` where `x_end` is the absolute abscissa of each zone's far edge\n"
           "(ascending; the last should equal the bar length). Takes precedence over `bar_soil`.",
           model_bar_soil_zones>(),
    method<"add_cable_element($self, n1, n2, l0, ea, w=0.0)\n--\n\n"
           "Add a **catenary cable element** between node ids `n1` and `n2`; returns its id (own namespace,\n"
           "distinct from bars). `l0` = unstrained length, `ea` = axial rigidity, `w` = weight per unit\n"
           "unstrained length acting along global -Z. The weight is ELEMENT data (always active in\n"
           "`solve_cable_static`), not a load-case entry. Cables are\n"
           "consumed only by the geometric-NL driver; every linear/iterative solve rejects them.",
           model_add_cable_element>(),
  };
  return methods;
}

// The calls of this run that take `rot_alpha` go through reject_conflicting_rot_alpha before they
// append, because a node has one support frame. unilateral_support takes no angle and skips that
// check. Each call appends a new record and none replaces an earlier one, so two calls on one node
// leave two records.
std::span<const PyMethodDef> model_support_methods() {
  // In elastic_support the six stiffnesses are arguments 1 to 6 and `rot_alpha` is 7; the body's
  // loop depends on that order. The packed triangle of elastic_full_support has 6+5+4+3+2+1 = 21
  // entries: K00 to K50 take 0 to 5, K11 starts at 6, K22 at 11, and K55 is 20. For soil_spring,
  // omitted caps mean [0, +inf], no tension and no upper limit; with caps [0, 250] a reaction of
  // -30 becomes 0 and one of 400 becomes 250. Crossed, NaN or wrongly infinite caps raise
  // ValueError.
  static const PyMethodDef methods[] = {
    method<"support($self, node, dofs, rot_alpha=None)\n--\n\n"
           "Add a rigid support, blocking the space-separated DOFs (e.g. `\"dx dy dz rx ry rz\"`).\n\n"
           "`rot_alpha` (radians) rotates the support frame about global Z: the blocked DOFs then act along the\n"
           "rotated (skewed / inclined) support axes — e.g. a roller on a slope.",
           model_support>(),
    method<"elastic_support($self, node, kx=None, ky=None, kz=None, krx=None, kry=None, krz=None, "
           "rot_alpha=None)\n--\n\n"
           "Add a diagonal **elastic** support: per-DOF spring stiffness (`None`/omit ⇒ no spring on that DOF).\n\n"
           "`rot_alpha` (radians) rotates the support frame about global Z (inclined elastic support).",
           model_elastic_support>(),
    method<"elastic_full_support($self, node, k, rot_alpha=None)\n--\n\n"
           "Add a **coupled** elastic support: the symmetric 6x6 support stiffness given as its\n"
           "**column-packed lower triangle** `[K00, K10..K50, K11, K21..K51, K22, ..., K55]` (21 entries), in the\n"
           "support frame (`rot_alpha` rotates it about global Z). The spring DOFs are left free; the coupled\n"
           "reaction is `R = -K*u`.",
           model_elastic_full_support>(),
    method<"unilateral_support($self, node, dofs, sign=1.0)\n--\n\n"
           "Add a **compression-only (DECOL) unilateral** support on the space-separated `dofs`. Each blocked DOF\n"
           "carries a reaction only of the given `sign` (`+1` ⇒ R ≥ 0, `−1` ⇒ R ≤ 0) and otherwise lifts off.\n"
           "Resolve with `solve_uplift`.",
           model_unilateral_support>(),
    method<"soil_spring($self, node, dof=\"dz\", f_lo=0.0, f_hi=...)\n--\n\n"
           "Mark an existing elastic-support DOF as a **nonlinear Winkler soil spring**: its reaction is\n"
           "clamped to `[f_lo, f_hi]`. No-tension soil ⇒ `f_lo=0`; a bearing cap ⇒ finite `f_hi`. The elastic\n"
           "stiffness is taken from the matching `elastic_support` entry. Resolve with\n"
           "`solve_plastic_soil`.",
           model_soil_spring>(),
    method<"load_case($self, name=None)\n--\n\nCreate a load case and return a handle to add loads to it.",
           model_load_case>(),
  };
  return methods;
}

// The bodies of this run take the model as const: exporting adds no record and draws no id.
std::span<const PyMethodDef> model_mesh_methods() {
  // The writers read `results` as argument 0 and `path` as argument 1, both through write_mesh, so
  // their two signatures must keep the same order. vtu_string has only argument 0.
  static const PyMethodDef methods[] = {
    method<"write_vtu($self, results, path)\n--\n\n"
           "**VTU export (ParaView).** Write a `.vtu` with the bar mesh and, for every case of the results, its\n"
           "displacements (`disp_{key}`) on the points and its bar end forces at both ends (`N_origin_{key}` ..\n"
           "`Mz_extremity_{key}`) on the cells; the key is the case's label (an etat label, `final`, `min`,\n"
           "`max`), else `case{id}` for a load case, else `state{i}` for the i-th case.",
           model_write_vtu>(),
    method<"vtu_string($self, results)\n--\n\nThe VTU document as a string (same content as `write_vtu`).",
           model_vtu_string>(),
    method<"write_xdmf($self, results, path)\n--\n\n"
           "**XDMF export (ParaView/HDF-style).** Same mesh + fields as `write_vtu`, in XDMF.",
           model_write_xdmf>(),
  };
  return methods;
}

// A run of its own, though it holds one method, because model_class.cpp places whole runs and this
// one stands between the nonlinear supports and the capped supports.
std::span<const PyMethodDef> model_soil_cap_methods() {
  // The body lowercases `axis` and accepts fx, fy, fz or mx; another word raises ValueError. It
  // looks up neither the bar nor its `bar_soil` modulus and does not test `p_lim`, so the cap may
  // be declared before the bed it limits. A second call on the same bar adds another cap record
  // and leaves the first in place.
  static const PyMethodDef methods[] = {
    method<"bar_soil_plastic($self, bar, axis=\"fz\", p_lim=0.0, pos=True, neg=True)\n--\n\n"
           "Mark a bar's elastic Winkler bed as **pseudo-plastic** on one local axis (`CARA PSE\n"
           "PLASTIQUE`): the bar's soil reaction yields when its **mean pressure\n"
           "along the bar** reaches `p_lim` (an `effort seuil plastique`, force per unit length). The\n"
           "elastic modulus is the bar's `bar_soil` entry on the chosen `axis`. The model\n"
           "computes the plastification on the *mean* pressure of the whole bar, so discretize the\n"
           "structure into several bars (one mean-pressure cell each). `pos`/`neg` mirror the\n"
           "`POS`/`NEG` (admit the reaction when the mean pressure is positive and/or negative). Resolve\n"
           "with `solve_plastic_soil_bars`.",
           model_bar_soil_plastic>(),
  };
  return methods;
}

// Warping constants are kept in a list of their own, tied to a section by its id, so attaching
// them leaves the section record unchanged.
std::span<const PyMethodDef> model_warping_methods() {
  // The section id is stored without a lookup, and the method returns None because no new id is
  // drawn. `beta_x` may be omitted for a doubly-symmetric section: the integrand is odd in d, so
  // the two halves cancel, and d0 is 0, which leaves βx = 0.
  static const PyMethodDef methods[] = {
    method<"add_warping_section($self, section, iw, beta_x=0.0)\n--\n\n"
           "Attach warping / Wagner constants to a section (consumed by `lateral_torsional_buckling`):\n"
           "the warping constant `iw = Iw` (a.k.a. `Cw`, > 0; warping rigidity `E·Iw`) and the\n"
           "monosymmetry coefficient `beta_x = βx` (length units; `0` for a doubly-symmetric section).\n"
           "βx = (1/I)·∫ d·(l² + d²) dA − 2·d0, with d measured from the centroid along the section's depth\n"
           "axis, the one a positive major-axis moment puts in tension: local z for a section bending about\n"
           "y (`iy` > `iz`, σ = My·z/Iy), local −y for one bending about z (σ = −Mz·y/Iz); l across it, d0\n"
           "the shear centre's offset along it. βx > 0 when the larger flange lies on the compressed side\n"
           "under a positive moment (a girder bending about y with its larger flange at the bottom, local z\n"
           "up: βx > 0, and a hogging My > 0 compresses that flange: the higher Mcr). The 6-DOF frame\n"
           "element omits the warping DOF, so every other analysis ignores these.",
           model_add_warping_section>(),
  };
  return methods;
}

}  // namespace vantelorix
