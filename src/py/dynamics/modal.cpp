// `ModalResult` and the five modal methods of `Model`.  The analyses run
// without the interpreter lock; the rules that live only here (missing mass,
// average damping, selection by ratio or frequency) are written out below.
#include "py/dynamics/modal.hpp"

#include <cmath>
#include <string>
#include <tuple>

#include "analysis/dynamics/equal_modes.hpp"
#include "analysis/dynamics/mass_damping.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/memory_error.hpp"
#include "py/number_checks.hpp"
#include "py/dynamics/dynamics_options.hpp"
#include "py/dynamics/nodal_mass_argument.hpp"
#include "py/dynamics/spectrum.hpp"
#include "py/statics/tangent_state.hpp"
#include "py/dynamics/time_history.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace dyn = vlx_analysis::dynamics;

namespace {

using Result = vlx_base::Result<dyn::ModalResult, vlx_analysis::AnalysisError>;
using Omegas = vlx_base::Result<std::vector<double>, vlx_analysis::AnalysisError>;

// Both modal_analysis and modal_analysis_on_state read their lumped masses through here, so the
// two accept the same form of input. Each entry is a pair of node and six values, copied into a
// NodalMass in the order given. An absent or empty list gives an empty vector, and the analysis
// then has the bars' mass alone. Only finiteness is checked at this point; the node itself is
// passed on as it came.
std::vector<dyn::NodalMass> nodal_masses_argument(const Args& a) {
  const auto raw = options_from(a, dynamics_options::modal_analysis).nodal_masses;
  std::vector<dyn::NodalMass> out;
  out.reserve(raw.size());
  for (size_t k = 0; k < raw.size(); ++k) {
    const auto& [node, values] = raw[k];
    // The check runs before the entry is stored, so a NaN or infinity is reported with its place
    // instead of spreading through the eigen-solve. The fixed [1] is the position of the values in
    // the pair: the fifth value of the third entry is named nodal_masses[2][1][4].
    for (size_t c = 0; c < 6; ++c)
      require_finite("modal_analysis", vlx_text::format("nodal_masses[{}][1][{}]", k, c), values[c]);
    out.push_back({node, values});
  }
  return out;
}

// The three analyses that return modes end here, with the interpreter lock held again, since both
// the exception and the wrapper are Python objects. raise_value_error has to leave the function,
// because the next line takes the value of a result that must hold one. The result is moved into
// the wrapper, which spares a copy of each mode shape.
PyObject* modal_object(Result r, const char* prefix) {
  if (!r) raise_value_error(vlx_text::format("{}: {}", prefix, r.error().message()));
  return wrap(PyModalResult{std::move(r).value()});
}

// Counterpart of modal_object for the analyses that return frequencies only: the same failure
// path, but a plain list of floats instead of a ModalResult.
PyObject* omega_list(Omegas r, const char* prefix) {
  if (!r) raise_value_error(vlx_text::format("{}: {}", prefix, r.error().message()));
  return py_f64_list(r.value());
}

// These prefixes come before the analysis error's own message, separated by a colon, so a caller
// can tell a failure about a saved state from one of the plain analysis.
constexpr const char* kFailed = "modal analysis failed";
constexpr const char* kOnStateFailed = "on-state modal analysis failed";

// ---- ModalResult -------------------------------------------------------------

const dyn::ModalResult& rec(const PyModalResult& s) { return s.result; }

// Shared body of the accessors that return one number per mode. It applies f to the modes in
// stored order, so entry k of each such list describes the same mode k, and lists from different
// accessors can be zipped. A result without modes gives an empty list.
template <class F>
PyObject* per_mode(const PyModalResult& s, F&& f) {
  std::vector<double> v;
  v.reserve(rec(s).modes.size());
  for (const auto& m : rec(s).modes) v.push_back(f(m));
  return py_f64_list(v);
}

PyObject* mr_n_modes(const PyModalResult& s) { return py_u64(rec(s).modes.size()); }
PyObject* mr_omegas(const PyModalResult& s) {
  return per_mode(s, [](const dyn::VibrationMode& m) { return m.omega; });
}
PyObject* mr_frequencies(const PyModalResult& s) {
  return per_mode(s, [](const dyn::VibrationMode& m) { return m.frequency; });
}
PyObject* mr_periods(const PyModalResult& s) {
  return per_mode(s, [](const dyn::VibrationMode& m) { return m.period; });
}
// direction_argument runs before the subscript and raises for 6 or more, so the fixed
// per-direction array is not read past its end. The other accessors with a direction rely on the
// same check.
PyObject* mr_total_mass(const PyModalResult& s, Args& a) { return py_f64(rec(s).total_mass[direction_argument(a, 0)]); }
// This total is the larger reference when supports hold mass. If the modes move 80 of a whole mass
// of 100, total_mass gives 80 and this gives 100, and a summed effective mass of 72 is 90 % of the
// first but 72 % of the second.
PyObject* mr_total_mass_with_supports(const PyModalResult& s, Args& a) {
  return py_f64(rec(s).total_mass_with_supports[direction_argument(a, 0)]);
}
// The direction is read once, ahead of the loop, so a bad one raises even when the result has no
// modes.
PyObject* mr_participation(const PyModalResult& s, Args& a) {
  const size_t d = direction_argument(a, 0);
  return per_mode(s, [d](const dyn::VibrationMode& m) { return m.participation[d]; });
}
PyObject* mr_effective_mass(const PyModalResult& s, Args& a) {
  const size_t d = direction_argument(a, 0);
  return per_mode(s, [d](const dyn::VibrationMode& m) { return m.effective_mass[d]; });
}
// The ratio is read as the analysis stored it and is not divided again here, so the rule for a
// direction without mass is settled in one place.
PyObject* mr_mass_ratio(const PyModalResult& s, Args& a) {
  const size_t d = direction_argument(a, 0);
  return per_mode(s, [d](const dyn::VibrationMode& m) { return m.mass_ratio[d]; });
}
// The table is stored by mode first and direction second, so this takes column d. With rows
// starting 0.6 and 0.9, direction 0 returns [0.6, 0.9], one running total per mode.
PyObject* mr_cumulative_ratio(const PyModalResult& s, Args& a) {
  const size_t d = direction_argument(a, 0);
  std::vector<double> v;
  for (const auto& row : rec(s).cumulative_ratio) v.push_back(row[d]);
  return py_f64_list(v);
}
// Modes count from 0, so with 12 modes the last valid index is 11 and 12 raises. The index is
// unsigned, so a negative value does not count back from the end as it would in a Python list.
PyObject* mr_mode_shape(const PyModalResult& s, Args& a) {
  const uint64_t i = a.get<uint64_t>(0);
  if (i >= rec(s).modes.size()) raise_value_error(vlx_text::format("mode {} out of range", i));
  return py_f64_list(rec(s).modes[i].shape);
}

// Both selections that take a list of directions read it through this one option set, which keeps
// their default the same. The values are not range-checked here.
std::vector<uint64_t> directions_argument(const Args& a) {
  return options_from(a, dynamics_options::select_modes_by_ratio).directions;
}

// Modes form the outer loop and directions the inner one, so the search stops at the fewest modes
// for which one listed direction reaches the target. With target 0.9 and running ratios 0.5, 0.85,
// 0.92 in direction 0 and 0.3, 0.91, 0.95 in direction 1, direction 1 gets there at the second
// mode and the count is 2 before group rounding. Swapping the loops would let the first listed
// direction decide.
PyObject* mr_select_modes_by_ratio(const PyModalResult& s, Args& a) {
  const double target = a.get<double>(0);
  const auto dirs = directions_argument(a);
  // A NaN target compares false with each ratio, so without this check it would quietly return the
  // full mode count.
  require_not_nan("select_modes_by_ratio", "target", target);
  const auto& cum = rec(s).cumulative_ratio;
  for (size_t k = 0; k < cum.size(); ++k)
    for (uint64_t d : dirs) {
      // A direction above 5 is skipped, not refused, which keeps the subscript below within its
      // six columns. A list with no usable direction therefore falls through to the full mode
      // count.
      if (d > 5) continue;
      // k is an index, so k + 1 is the count of modes up to and including it. whole_groups then
      // carries that count to the end of a group of equal frequencies, so the returned number can
      // exceed the first one that meets the target.
      if (target <= cum[k][d]) return py_u64(dyn::whole_groups(k + 1, dyn::mode_omegas(rec(s))));
    }
  // Reached when the target is above each running ratio looked at, for example a target of 1.5,
  // and also when there are no modes, where it gives 0.
  return py_u64(rec(s).modes.size());
}

// The search itself is left to the analysis layer, since it needs the target met in each direction
// in turn and measures against the mass with supports. If the modes move 80 of a whole mass of
// 100, a target of 0.9 asks for 90 and cannot be met, so the full mode count comes back, while
// select_modes_by_ratio measures against the 80 and can stop earlier.
PyObject* mr_select_modes_each_direction(const PyModalResult& s, Args& a) {
  const double target = a.get<double>(0);
  const auto dirs = directions_argument(a);
  require_not_nan("select_modes_each_direction", "target", target);
  // The analysis function takes its direction indices as size_t, so the 64-bit values parsed from
  // Python are converted into a new vector.
  const std::vector<size_t> d(dirs.begin(), dirs.end());
  return py_u64(vlx_analysis::dynamics::select_modes_each_direction(rec(s), target, d));
}

// Counts modes from the lowest up and stops at the first one above f_max, which is right only
// because the modes are in ascending order. With f_max 10 and frequencies 4, 10, 10.00005 and 15,
// the loop counts 2, and whole_groups carries it to 3 because the second and third modes form one
// group.
PyObject* mr_select_modes_by_frequency(const PyModalResult& s, Args& a) {
  const double f_max = a.get<double>(0);
  require_not_nan("select_modes_by_frequency", "f_max", f_max);
  size_t n = 0;
  for (const auto& m : rec(s).modes) {
    // A mode exactly at f_max is counted. Written as a negated comparison, the test also stops at
    // a frequency that is NaN, where a plain "greater than" would let it through.
    if (!(f_max >= m.frequency)) break;
    ++n;
  }
  return py_u64(dyn::whole_groups(n, dyn::mode_omegas(rec(s))));
}

// Weights each ratio by the effective mass of its mode. Ratios 0.02 and 0.05 with masses 30 and 10
// give (0.6 + 0.5) / 40 = 0.0275, closer to the ratio of the heavier mode than the plain mean of
// 0.035.
PyObject* mr_average_modal_damping(const PyModalResult& s, Args& a) {
  const auto ratios = a.get<std::vector<double>>(0);
  const uint64_t dir = options_from(a, dynamics_options::average_modal_damping).direction;
  require_non_negative("average_modal_damping", "ratios", ratios);
  const auto& modes = rec(s).modes;
  // An unknown direction, a result without modes or an empty list of ratios gives 0 and raises
  // nothing. The test must stay ahead of the loop: it keeps dir within the six directions and
  // makes m at least 1, so the plain mean never divides by zero.
  if (dir > 5 || modes.empty() || ratios.empty()) return py_f64(0.0);
  // Pairs run from the first mode up to the shorter of the two lists. Ratios beyond the modes, or
  // modes beyond the ratios, take no part in either mean.
  const size_t m = std::min(modes.size(), ratios.size());
  double num = 0.0, den = 0.0, plain = 0.0;
  for (size_t k = 0; k < m; ++k) {
    num += ratios[k] * modes[k].effective_mass[dir];
    den += modes[k].effective_mass[dir];
    plain += ratios[k];
  }
  // den is 0 when none of the paired modes moves mass in this direction, for example a vertical
  // direction with purely lateral modes. The weights then say nothing, and the plain mean stands
  // in for a division of zero by zero.
  return py_f64(den > 0.0 ? num / den : plain / static_cast<double>(m));
}

// Subtracts the modes' effective masses from the mass the modes can move, not from the total with
// supports, so mass held by a support is not counted as missing. A total of 100 with modes of 60
// and 25 leaves 15; a result without modes leaves the whole total.
PyObject* mr_missing_mass(const PyModalResult& s, Args& a) {
  const size_t d = direction_argument(a, 0);
  // Negative zero is the exact neutral element of floating-point addition, so starting from it
  // leaves the first term unchanged, sign of zero included.
  double sum = -0.0;
  for (const auto& m : rec(s).modes) sum += m.effective_mass[d];
  const double diff = rec(s).total_mass[d] - sum;
  // With the full set of modes the sum can exceed the total by a rounding error, and the clamp
  // turns that tiny negative difference into 0. A NaN difference also fails the comparison and
  // gives 0.
  return py_f64(diff > 0.0 ? diff : 0.0);
}

// CPython walks a type's method table until it meets an entry with a null name, so the empty last
// entry must stay last and new methods go above it. The accessors that take only the object are
// registered with method_noargs and the ones that read arguments with method, matching the two
// handler signatures.
PyMethodDef modal_result_methods[] = {
    method_noargs<"n_modes($self)\n--\n\nThe number of modes: one per free DOF that carries mass (DOFs without\n"
                  "mass are condensed statically).",
                  mr_n_modes>(),
    method_noargs<"omegas($self)\n--\n\nThe angular frequencies ω (rad/s) of the modes, ascending.", mr_omegas>(),
    method_noargs<"frequencies($self)\n--\n\nThe frequencies f = ω / 2π (Hz) of the modes, ascending.",
                  mr_frequencies>(),
    method_noargs<"periods($self)\n--\n\nThe periods T = 2π / ω (s) of the modes; inf for a rigid-body mode.",
                  mr_periods>(),
    method<"total_mass($self, d)\n--\n\n"
           "The mass the modes move in global direction `d` (0..5 = dx, dy, dz, rx, ry, rz), r the unit rigid\n"
           "motion (rotations about the global axes through the origin): mᵀ M_ff⁻¹ m with m = M_ff·r_f + M_fs·r_s\n"
           "the load of a unit ground acceleration on the free DOFs (rᵀMr on the free DOFs when no support\n"
           "couples mass into them, as with masses lumped at nodes). It is the whole mass less the mass a support\n"
           "holds (its own DOFs' share, which no mode moves): `mass_ratio` and `cumulative_ratio` divide by it and\n"
           "reach 1; for an EN 1998 check against the whole mass, divide the summed `effective_mass` by\n"
           "`total_mass_with_supports`.",
           mr_total_mass>(),
    method<"total_mass_with_supports($self, d)\n--\n\n"
           "The total mass rᵀMr of global direction `d` over every DOF the analysis option keeps, supported\n"
           "ones included (bar mass and every nodal mass given): the whole mass of the structure in that\n"
           "direction. sum(effective_mass(d)) / total_mass_with_supports(d) is the share of the whole mass the\n"
           "modes activate.",
           mr_total_mass_with_supports>(),
    method<"participation($self, d)\n--\n\n"
           "The participation factor Γ_d = φᵀ(M_ff·r_f + M_fs·r_s) of each mode in direction `d`: the free rows of\n"
           "M over every DOF times the rigid motion, as `seismic_force` loads the structure (the supports move\n"
           "with the ground and their mass coupling counts), so modes and spectra agree with the direct route.",
           mr_participation>(),
    method<"effective_mass($self, d)\n--\n\nThe effective modal mass Γ_d² of each mode in direction `d`.",
           mr_effective_mass>(),
    method<"mass_ratio($self, d)\n--\n\n"
           "The effective-mass ratio Γ_d² / total_mass(d) of each mode (0 where the direction has no mass).",
           mr_mass_ratio>(),
    method<"cumulative_ratio($self, d)\n--\n\n"
           "The effective-mass ratio of direction `d` summed over the modes up to and including each one\n"
           "(EN 1998-1 §4.3.3); the last entry is 1 where the direction has mass.",
           mr_cumulative_ratio>(),
    method<"mode_shape($self, i)\n--\n\n"
           "The shape of mode `i`: 6 values per node (dx, dy, dz, rx, ry, rz, global axes) in model node order,\n"
           "0 on blocked DOFs, normalised so that φᵀMφ = 1.",
           mr_mode_shape>(),
    method<"select_modes_by_ratio($self, target, directions=...)\n--\n\n"
           "`EXEC MODE RATIO`: the count of leading modes after which the cumulative ratio of any of\n"
           "`directions` (default [0, 1, 2]) reaches `target`; the mode count when none does. A count never ends\n"
           "inside a group of modes of equal frequency (within 1e-4): the eigen-solve returns any basis of such a\n"
           "group, and a part of it would depend on that basis.",
           mr_select_modes_by_ratio>(),
    method<"select_modes_each_direction($self, target, directions=...)\n--\n\n"
           "The count of leading modes whose summed `effective_mass(d)` reaches `target` times the whole mass\n"
           "`total_mass_with_supports(d)` (supported DOFs included) in every one of `directions` (default\n"
           "[0, 1, 2]) in which the modes move mass: the EN 1998-2 §4.3.3.3.1 count (at least 90 % of the total\n"
           "mass in each analysed direction). 0 when no listed direction has such mass; the mode count when no\n"
           "count of the modes reaches it (the supports may hold more than 1 − `target` of the mass: the\n"
           "`cumulative_ratio` counts against `total_mass`, the mass the modes move, and reaches 1). A count never\n"
           "ends inside a group of modes of equal frequency (within 1e-4).",
           mr_select_modes_each_direction>(),
    method<"select_modes_by_frequency($self, f_max)\n--\n\n"
           "`EXEC MODE FREQUENCE`: the count of leading modes whose frequency (Hz) is at most `f_max`, carried on\n"
           "to the end of a group of modes of equal frequency (within 1e-4) it would end inside.",
           mr_select_modes_by_frequency>(),
    method<"average_modal_damping($self, ratios, direction=0)\n--\n\n"
           "`amortissement modal moyen`: the damping `ratios` (one per mode, paired from the first) averaged\n"
           "with the effective masses of `direction` as weights; their plain mean when those masses are 0.",
           mr_average_modal_damping>(),
    method<"response_spectrum($self, dir, spectrum, xi=0.05, rule=\"srss\")\n--\n\n"
           "Response-spectrum analysis for ground excitation in global direction `dir` (0..5 = dx, dy, dz, rx,\n"
           "ry, rz; 6 and above are refused) using `spectrum`, combining the modes by `rule` (\"srss\" or\n"
           "\"cqc\", damping `xi` finite and >= 0). SRSS takes modes whose frequencies agree within 1e-4 (relative)\n"
           "as one: their responses are summed before the square, so the result does not follow the basis of\n"
           "equal modes the eigen-solve returns (a symmetric pier's two sways) and equals CQC's for them; CQC\n"
           "correlates them fully (ρ = 1) at any `xi`, 0 included. EN 1998-1 §4.3.3.3.2 allows SRSS only where the\n"
           "modes are independent (T_j ≤ 0.9·T_i); closer modes need CQC.\n"
           "Returns `(base_shear, modal_base_shears, displacements)`: the combined base shear, the base shear of\n"
           "each mode (a group of equal frequency shares its sum in the basis the eigen-solve returned) and the\n"
           "combined peak displacement of every full DOF, relative to the ground. The modes are loaded as\n"
           "`participation` says, the supports' mass coupling included as in `seismic_force`; the base shear\n"
           "sums effective masses, so the mass a support holds itself (total_mass_with_supports − total_mass)\n"
           "is not in it: it reaches the support at the ground's acceleration.",
           modal_result_response_spectrum>(),
    method<"response_spectrum_modal_damping($self, dir, spectrum, xis, rule=\"cqc\")\n--\n\n"
           "**Response-spectrum with PER-MODE damping** (EN 1998-2 §4.1.3 strain-energy composite): as\n"
           "`response_spectrum`, except that the CQC cross-correlations use the general unequal-damping form\n"
           "with one ratio per mode (`xis`, one per mode): Der Kiureghian's ρᵢⱼ = 8√(ξᵢξⱼ)(ξⱼ + rξᵢ)r^1.5 / ((1 − r²)²\n"
           "+ 4ξᵢξⱼr(1 + r²) + 4(ξᵢ² + ξⱼ²)r²), r = ωᵢ/ωⱼ, each mode with its own ratio and the same for (i, j) and\n"
           "(j, i); rule \"srss\" ignores `xis` (and sums modes of equal frequency first, as `response_spectrum`\n"
           "does). Every mode reads the one ordinate `spectrum.sa(T)` at its period, whatever its own ratio: the\n"
           "ratios shape the correlations only, so the spectrum must already hold the damping correction (EN 1998-1\n"
           "η = √(10 / (5 + ξ%)) ≥ 0.55 of the composite ratio, e.g. from `average_modal_damping`).",
           modal_result_response_spectrum_modal_damping>(),
    method<"missing_mass($self, dir)\n--\n\n"
           "The mass of direction `dir` that the modes leave out: total_mass(dir) minus the summed effective\n"
           "masses, never negative. The static pseudo-mode base shear is missing_mass(dir) · spectrum.sa(0.0),\n"
           "to be SRSS-combined with the dynamic modal result by the caller.",
           mr_missing_mass>(),
    method<"time_history_modal($self, dt, force, xis, scheme=\"average\", alpha=0.0, modes=None)\n--\n\n"
           "`REPONSE TEMPORELLE PAR SUPERPOSITION`: each mode integrated from rest as a damped oscillator\n"
           "q̈ + 2ξω q̇ + ω² q = φᵀf under the full-DOF load rows `force` (one per time point, step `dt`), with\n"
           "one damping ratio per mode (`xis`, the lowest first) and the scheme of `Model.time_history`\n"
           "(\"average\", \"linear\", \"hht\" with `alpha` in [−1/3, 0]); returns `(displacements, velocities,\n"
           "accelerations)` as full-DOF rows (`Model.free_to_full` turns free-DOF rows into them). With Rayleigh\n"
           "damping C = αM + βK, every mode and xis[i] = α/(2ω_i) + β·ω_i/2 it matches `Model.time_history` with\n"
           "the same masses, both using the same Newmark/HHT step; a load on a DOF without mass, which the direct\n"
           "integration takes there statically, reaches the modes only through the DOFs with mass. `modes` = n\n"
           "superposes the first n modes only, with n ratios; a count that ends inside a group of modes of equal\n"
           "frequency (within 1e-4) is refused, naming the counts to use.",
           modal_result_time_history_modal>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Defined outside the unnamed namespace because the header declares it for other sources too. The
// value is read as unsigned, so the upper bound is the only one left to test here, and callers may
// index six-entry arrays with what it returns.
size_t direction_argument(const Args& a, size_t i) {
  const uint64_t d = a.get<uint64_t>(i);
  if (d >= 6) raise_value_error(vlx_text::format("direction {} must be a global DOF in 0..5", d));
  return static_cast<size_t>(d);
}

// CPython takes the part of a type's name before the last dot as its module, so this type reports
// builtins as its module and ModalResult as its name.
PyTypeObject* PyModalResult::py_type() {
  return class_object<PyModalResult>({.name = "builtins.ModalResult",
                                      .doc = "Result of a full modal analysis (`vantelorix.ModalResult`).",
                                      .methods = modal_result_methods});
}

// ---- Model methods -----------------------------------------------------------

namespace {

// An analysis run without the interpreter lock; running out of memory raises
// MemoryError with what the complete solution needs.
template <class F>
auto run_modal(F&& f) {
  // The nesting matters: the memory wrapper is outside, so the unlocked run has ended before an
  // out-of-memory failure is turned into a Python exception. The callable runs without the
  // interpreter lock and must not touch Python objects, which is why the methods below convert
  // their arguments first and build their return value afterwards.
  return raising_memory_error([&] { return without_gil(f); });
}

}  // namespace

PyObject* model_modal_frequencies(const PyModel& self) {
  return omega_list(run_modal([&](vlx_base::StopCheck& stop) { return dyn::modal_frequencies(self.model, stop); }),
                    kFailed);
}

// The masses are parsed into a plain C++ vector while the lock is held. The lambda then captures
// that vector by reference, which holds because run_modal returns only when the analysis is done.
PyObject* model_modal_analysis(const PyModel& self, Args& a) {
  const auto masses = nodal_masses_argument(a);
  return modal_object(
      run_modal([&](vlx_base::StopCheck& stop) { return dyn::modal_analysis(self.model, masses, stop); }), kFailed);
}

// Works as model_modal_analysis does, but each node brings 36 values instead of six. Only
// finiteness is tested here, entry by entry, and a bad one is named by list position, row and
// column: nodal_blocks[0][1][2][3] is row 2, column 3 of the first block. Symmetry is not tested
// in this function.
PyObject* model_modal_analysis_full(const PyModel& self, Args& a) {
  const auto raw = options_from(a, dynamics_options::modal_analysis_full).nodal_blocks;
  std::vector<dyn::NodalBlock> blocks;
  blocks.reserve(raw.size());
  for (size_t k = 0; k < raw.size(); ++k) {
    const auto& [node, block] = raw[k];
    for (size_t r = 0; r < 6; ++r)
      for (size_t c = 0; c < 6; ++c)
        require_finite("modal_analysis_full", vlx_text::format("nodal_blocks[{}][1][{}][{}]", k, r, c), block[r][c]);
    blocks.push_back({node, block});
  }
  return modal_object(
      run_modal([&](vlx_base::StopCheck& stop) { return dyn::modal_analysis_full(self.model, blocks, stop); }),
      kFailed);
}

// t refers into the object behind tangent, so tangent has to stay in scope until the unlocked run
// has returned. Passing the inner reference alone would leave nothing here to hold on to the
// state.
PyObject* model_modal_frequencies_on_state(const PyModel& self, Args& a) {
  auto tangent = extract_tangent_argument(a, 0);
  const auto& t = tangent->tangent;
  return omega_list(
      run_modal([&](vlx_base::StopCheck& stop) { return dyn::modal_frequencies_on_state(self.model, t, stop); }),
      kOnStateFailed);
}

// Both arguments are converted before the lock is released, the tangent first, so a call with a
// bad tangent and bad masses reports the tangent. The masses follow the same rules as in
// modal_analysis, and a failure carries the on-state prefix.
PyObject* model_modal_analysis_on_state(const PyModel& self, Args& a) {
  auto tangent = extract_tangent_argument(a, 0);
  const auto masses = nodal_masses_argument(a);
  const auto& t = tangent->tangent;
  return modal_object(run_modal([&](vlx_base::StopCheck& stop) {
                        return dyn::modal_analysis_on_state(self.model, t, masses, stop);
                      }),
                      kOnStateFailed);
}

}  // namespace vantelorix
