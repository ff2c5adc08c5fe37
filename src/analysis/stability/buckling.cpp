/*
 * Finds the load multipliers at which a structure buckles from the symmetric eigenproblem KG x =
 * mu K x, with lambda = 1/mu. An entry point refuses cable elements, validates the model, builds a
 * static pipeline and turns bar end forces into a geometric field; only then does it form dense
 * matrices, inside with_dense_memory. When the base state carries load, its geometric stiffness is
 * subtracted from K first, so lambda amplifies the other load alone. The routes that solve a load
 * case then compare the first multiplier with what the pencil cannot represent, lost struts and
 * unilateral supports, and return an error instead of an answer that would miss them.
 */
#include "analysis/stability/buckling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "analysis/statics/static_pipeline.hpp"
#include "analysis/tangent/provenance_gate.hpp"
#include "analysis/unilateral_hold.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "base/out_of_memory.hpp"
#include "model/validate.hpp"
#include "solver/dense_form.hpp"
#include "solver/generalized_eigen.hpp"
#include "text/format.hpp"

namespace vlx_analysis::stability {

namespace {

using vlx_base::Err;
using vlx_model::Model;
using vlx_solver::dense_of;

// Eigenvalues at or below this are discarded, which caps a reported multiplier just under 1e9.
// Negative ones go too: mu = -0.5 would mean lambda = -2, buckling under the reversed load.
constexpr double kMuMin = 1e-9;
constexpr const char* kCableLiftedBy =
    "a cable-aware geometric stiffness on a converged solve_cable_static state";

// The geometric field of a solved case on the pipeline's bars.
vlx_assembly::GeometricField case_field(const statics::StaticPipeline& pipe, const statics::CaseResult& c) {
  return vlx_assembly::geometric_field(pipe.bars(), c.bar_forces.f_locals());
}

// The dense part of a buckling analysis of n free DOFs, a failed allocation
// reported with what the pencil needs: its two n x n matrices and the
// eigensolver's vectors and workspace, about 4 x 8n² bytes.
template <class F>
auto with_dense_memory(size_t n, F&& f) -> decltype(f()) {
  // Only std::bad_alloc is translated; other exceptions pass through. The matrices must therefore
  // be created inside f, since an allocation made before the call would fail without this message.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    // The size is computed in floating point so that n squared cannot wrap an integer. For n =
    // 10000 it gives 32 x 1e8 = 3.2e9 bytes.
    const double d = static_cast<double>(n);
    throw vlx_base::OutOfMemory(vlx_text::format(
        "buckling of {} free DOFs does not fit in memory: its dense pencil needs about {} (4 x 8 x DOFs² bytes)", n,
        vlx_base::bytes_text(32.0 * d * d)));
  }
}

// The pipeline stays with its results because the later steps read its bars, DOF map and stiffness
// next to the case forces and reactions.
struct Solved {
  statics::StaticPipeline pipe;
  statics::StaticResults results;
};

// Solves the model's whole list of load cases, so a caller's case index applies directly to
// results.cases. Validation comes first because the pipeline is built through its prevalidated
// entry and takes over the index made here.
vlx_base::Result<Solved, AnalysisError> solve_all(const Model& model, vlx_base::StopCheck& stop) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto pipe = statics::StaticPipeline::build_prevalidated(model, std::move(index).value(), stop);
  if (!pipe) return Err{std::move(pipe).error()};
  auto res = pipe->solve_cases(model, model.load_cases, stop);
  if (!res) return Err{std::move(res).error()};
  return Solved{std::move(pipe).value(), std::move(res).value()};
}

// A compressed bar without a bending DOF of its own whose own buckling would
// come at or before `first`, the first multiplier the pencil found (none: any
// the analysis reports), is refused by id: the answer would miss it.
std::optional<AnalysisError> strut_lost(const Model& model, const statics::StaticPipeline& pipe,
                                        const vlx_assembly::GeometricField& field,
                                        const vlx_assembly::GeometricField* locked, double first) {
  // With no mode found `first` is infinite and the limit becomes 1/kMuMin = 1e9, the largest
  // multiplier the analysis reports; with a first mode at 3.2 the limit is 3.2. `locked` is the
  // field held constant while `field` is amplified, null when there is none.
  auto e = vlx_assembly::released_strut(model, pipe.bars(), field, locked, std::min(first, 1.0 / kMuMin));
  if (!e) return std::nullopt;
  return AnalysisError(std::move(*e));
}

// A unilateral support the pencil holds where the amplified load does not
// (reactions r0 + lambda r1 up to the first multiplier), refused by node.
std::optional<AnalysisError> unilateral_lost(const char* route, const Model& model, const vlx_model::IdMap& nodes,
                                             const std::vector<double>& r0, const std::vector<double>& u0,
                                             const std::vector<double>& r1, double first) {
  // r0 and u0 belong to the constant state and r1 to the amplified load. Callers pass an empty r0
  // when nothing precedes the amplified load. A model without unilateral DOFs skips the test.
  const auto dofs = unilateral_dofs(model.supports, model.supports, nodes);
  if (dofs.empty()) return std::nullopt;
  auto e = unilateral_buckling_refusal(route, dofs, r0, u0, r1, first);
  if (!e) return std::nullopt;
  return AnalysisError::unsupported(std::move(*e));
}

// Relies on the ascending order set by modes_of. Infinity stands for "no mode", so a refusal test
// then covers the whole range of multipliers rather than stopping at a found one.
double first_mode(const std::vector<BucklingMode>& modes) {
  return modes.empty() ? std::numeric_limits<double>::infinity() : modes.front().lambda;
}

// Returns a full square matrix over the free DOFs, so it is called only from within
// with_dense_memory. The assembly uses the pipeline's own DOF map, which keeps its rows aligned
// with those of the stiffness.
vlx_base::Result<Eigen::MatrixXd, AnalysisError> dense_geometric(const statics::StaticPipeline& pipe,
                                                                 const vlx_assembly::GeometricField& field) {
  auto kg = vlx_assembly::assemble_geometric(pipe.bars(), pipe.dof_map(), field, pipe.node_rotations());
  if (!kg) return Err{AnalysisError(std::move(kg).error())};
  return dense_of(kg.value());
}

// The critical multipliers of the pencil (K, KG) under `field`, ascending:
// 1/mu for each eigenvalue mu > 1e-9 of KG x = mu K x.
vlx_base::Result<std::vector<double>, AnalysisError> critical_multipliers(const statics::StaticPipeline& pipe,
                                                                          const vlx_assembly::GeometricField& field,
                                                                          vlx_base::StopCheck& stop) {
  // K goes in as the second matrix, the one that must be positive-definite. KG may be indefinite
  // or singular, which is why the problem is solved for mu and inverted afterwards.
  const Eigen::MatrixXd k = dense_of(pipe.stiffness());
  VLX_TRY(kg, dense_geometric(pipe, field));
  auto mu = vlx_solver::generalized_eigenvalues_sym(kg, k, stop);
  // The solver also comes back without a value when it is stopped, so the stop request is tested
  // first; otherwise an interruption would be reported as an unstable structure.
  if (!mu && stop.requested()) return Err{AnalysisError::interrupted()};
  if (!mu) return Err{AnalysisError::unsupported("buckling: stiffness matrix not positive-definite")};
  std::vector<double> out;
  for (double m : *mu)
    if (m > kMuMin) out.push_back(1.0 / m);
  // Inverting reverses the order, and callers take the front as the first multiplier. Eigenvalues
  // -0.5, 0.25 and 0.5 give 4 and 2, sorted to 2 and 4.
  std::stable_sort(out.begin(), out.end());
  return out;
}

// Eigenpairs with mu > 1e-9 as modes, stable-sorted by ascending lambda.
std::vector<BucklingMode> modes_of(const vlx_solver::EigenSolution& sol, const vlx_assembly::DofMap& dofs) {
  std::vector<BucklingMode> out;
  for (size_t k = 0; k < sol.values.size(); ++k) {
    const double mu = sol.values[k];
    // Written as a negated comparison so that a NaN eigenvalue is dropped as well.
    if (!(mu > kMuMin)) continue;
    out.push_back({scatter_unit_crest(sol.vectors[k], dofs), 1.0 / mu, false});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const BucklingMode& a, const BucklingMode& b) { return a.lambda < b.lambda; });
  return out;
}

}  // namespace

// Expands a free-DOF vector to the full DOF numbering and scales it so that its entry of largest
// magnitude becomes +1. This fixes both the size and the sign of a mode, which an eigensolver
// leaves arbitrary.
std::vector<double> scatter_unit_crest(const std::vector<double>& vector, const vlx_assembly::DofMap& dofs) {
  size_t at = 0;
  // The strict comparison keeps the first of several entries with equal magnitude.
  for (size_t i = 1; i < vector.size(); ++i)
    if (std::abs(vector[i]) > std::abs(vector[at])) at = i;
  // Dividing by the signed crest, not its magnitude, makes the crest positive: {0.5, -2, 1}
  // becomes {-0.25, 1, -0.5}. An empty or zero vector is divided by 1 and stays zero.
  const double crest = vector.empty() || vector[at] == 0.0 ? 1.0 : vector[at];
  std::vector<double> full(dofs.n_full(), 0.0);
  // DOFs without an equation keep the zero they were initialised with, and an equation number
  // beyond the vector is skipped rather than read.
  for (size_t f = 0; f < full.size(); ++f)
    if (auto e = dofs.equation(f); e && *e < vector.size()) full[f] = vector[*e] / crest;
  return full;
}

vlx_base::Result<std::vector<double>, AnalysisError> buckling_loads(const Model& model, size_t ref_case,
                                                                    vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported("the linear buckling pencil (K, KG)", kCableLiftedBy)};
  VLX_TRY(s, solve_all(model, stop));
  if (ref_case >= s.results.cases.size())
    return Err{AnalysisError::unsupported(vlx_text::format("buckling: reference load case {} out of range", ref_case))};
  // Last chance to stop before the dense work, whose cost grows with the cube of the free DOFs.
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  using Loads = vlx_base::Result<std::vector<double>, AnalysisError>;
  const vlx_assembly::GeometricField field = case_field(s.pipe, s.results.cases[ref_case]);
  return with_dense_memory(s.pipe.dof_map().n_free, [&]() -> Loads {
    VLX_TRY(out, critical_multipliers(s.pipe, field, stop));
    // An empty list is a valid result, not an error: the reference load has no positive multiplier
    // in range. The two refusals below still run, with an infinite limit.
    const double first = out.empty() ? std::numeric_limits<double>::infinity() : out.front();
    if (auto e = strut_lost(model, s.pipe, field, nullptr, first)) return Err{std::move(*e)};
    if (auto e = unilateral_lost("buckling", model, s.pipe.index().nodes, {}, {}, s.results.cases[ref_case].reactions,
                                 first))
      return Err{std::move(*e)};
    return out;
  });
}

// Takes the end forces from the caller, twelve per bar, and solves no load case. Without a solved
// case there are no reactions to test, and the multipliers are returned straight from the pencil.
vlx_base::Result<std::vector<double>, AnalysisError> buckling_loads_of_forces(
    const Model& model, std::span<const std::array<double, 12>> end_forces, vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported("the linear buckling pencil (K, KG)", kCableLiftedBy)};
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  VLX_TRY(pipe, statics::StaticPipeline::build_prevalidated(model, std::move(index).value(), stop));
  // The forces are matched to the bars by position, so the counts must agree before the field is
  // formed.
  if (end_forces.size() != model.bars.size())
    return Err{AnalysisError::unsupported("buckling: the axial-force field does not match the model's bars")};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  const vlx_assembly::GeometricField field = vlx_assembly::geometric_field(pipe.bars(), end_forces);
  using Loads = vlx_base::Result<std::vector<double>, AnalysisError>;
  return with_dense_memory(pipe.dof_map().n_free,
                           [&]() -> Loads { return critical_multipliers(pipe, field, stop); });
}

// Finds lambda where K - KG(constant) - lambda KG(variable) becomes singular; the constant case is
// not amplified. In scalars, K = 10, a constant part of 2 and a variable part of 4 give mu = 4/8 =
// 0.5 and lambda = 2, since 10 - 2 - 2 x 4 = 0.
vlx_base::Result<std::vector<BucklingMode>, AnalysisError> buckling_modes_impl(const Model& model,
                                                                               std::optional<size_t> cte_case,
                                                                               size_t var_case,
                                                                               vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported("the linear buckling pencil (K, KG)", kCableLiftedBy)};
  VLX_TRY(s, solve_all(model, stop));
  const auto& cases = s.results.cases;
  if (var_case >= cases.size())
    return Err{AnalysisError::unsupported(vlx_text::format("buckling: {} load case {} out of range", "variable", var_case))};
  const vlx_assembly::GeometricField n_var = case_field(s.pipe, cases[var_case]);
  // A zero field would give a zero KG and an empty mode list, which would read as "does not
  // buckle"; it is refused instead.
  if (n_var.all_zero())
    return Err{AnalysisError::unsupported(vlx_text::format(
        "buckling: variable load case {} produces zero axial force in every bar — there is no geometric stiffness "
        "to amplify (NOTE: the legacy solver substitutes a uniform unit compression here; vantelorix rejects by "
        "design — pass an explicit non-zero reference case)",
        var_case))};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  using Modes = vlx_base::Result<std::vector<BucklingMode>, AnalysisError>;
  return with_dense_memory(s.pipe.dof_map().n_free, [&]() -> Modes {
    Eigen::MatrixXd b = dense_of(s.pipe.stiffness());
    // Declared outside the branch because strut_lost needs the constant field after the
    // eigensolution.
    std::optional<vlx_assembly::GeometricField> n_cte;
    if (cte_case) {
      if (*cte_case >= cases.size())
        return Err{AnalysisError::unsupported(vlx_text::format("buckling: {} load case {} out of range", "constant", *cte_case))};
      n_cte = case_field(s.pipe, cases[*cte_case]);
      // The constant matrix lives only in this block, so it is released before the variable one is
      // built and the memory estimate of two matrices holds.
      VLX_TRY(g_cte, dense_geometric(s.pipe, *n_cte));
      b -= g_cte;
    }
    VLX_TRY(a, dense_geometric(s.pipe, n_var));
    auto sol = vlx_solver::generalized_eigen_sym(a, b, stop);
    if (!sol && stop.requested()) return Err{AnalysisError::interrupted()};
    // The solver's failure is read as b not being positive-definite. Without a constant case b is
    // K itself; with one, the constant load has already used up the stiffness, hence the two
    // messages.
    if (!sol) {
      if (!cte_case) return Err{AnalysisError::unsupported("buckling: stiffness matrix not positive-definite")};
      return Err{AnalysisError::unsupported(vlx_text::format(
          "buckling: K − KG(constant case {}) is not positive-definite — the structure is already unstable under the "
          "constant state alone",
          *cte_case))};
    }
    auto modes = modes_of(*sol, s.pipe.dof_map());
    if (auto e = strut_lost(model, s.pipe, n_var, n_cte ? &*n_cte : nullptr, first_mode(modes)))
      return Err{std::move(*e)};
    if (auto e = unilateral_lost("buckling", model, s.pipe.index().nodes,
                                 cte_case ? cases[*cte_case].reactions : std::vector<double>{}, {},
                                 cases[var_case].reactions, first_mode(modes)))
      return Err{std::move(*e)};
    return modes;
  });
}

vlx_base::Result<std::vector<BucklingMode>, AnalysisError> buckling_on_state(const Model& model,
                                                                             const tangent::TangentState& tangent,
                                                                             const std::vector<vlx_model::Load>& add_loads,
                                                                             vlx_base::StopCheck& stop) {
  // From here on the working model returned by the gate replaces the caller's model; the original
  // is used again only to relate its bars to the working ones.
  VLX_TRY(working, tangent::provenance_gate(model, tangent));
  const Model& wm = working.get();
  if (std::holds_alternative<tangent::CableStateSource>(tangent.provenance.source))
    return Err{AnalysisError::unsupported(
        "buckling-on-state: buckling about a cable state (tangent_of_cable_state) is not supported: the pencil "
        "would need the geometric stiffness of the cables about their converged sag and tension, which no route "
        "assembles (what is about a cable state: linearized_increment_about and cable_influence_about)")};
  if (!wm.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported("the staged buckling pencil (K_T, KG)", kCableLiftedBy)};
  // The clone carries the additional load as its only case, so res.cases.front() is that load's
  // response alone, without the loads already locked into the state.
  Model add = wm.clone_without_cases();
  add.load_cases.push_back({1, std::nullopt, add_loads});
  auto index = vlx_model::validate(add);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  VLX_TRY(pipe, statics::StaticPipeline::build_prevalidated(add, std::move(index).value(), stop));
  // The saved tangent and the geometric matrices from the rebuilt pipeline are combined entry by
  // entry, so they must have the same size.
  if (tangent.n_free() != pipe.dof_map().n_free)
    return Err{AnalysisError::unsupported(vlx_text::format(
        "buckling-on-state: the saved tangent has {} free DOFs but the rebuilt working model has {} — the tangent "
        "does not belong to this provenance",
        tangent.n_free(), pipe.dof_map().n_free))};
  VLX_TRY(res, pipe.solve_cases(add, add.load_cases, stop));
  const vlx_assembly::GeometricField n_add = case_field(pipe, res.cases.front());
  if (n_add.all_zero())
    return Err{AnalysisError::unsupported(
        "buckling-on-state: the additional load produces zero axial force in every active bar — there is no "
        "geometric stiffness to amplify (NOTE: the legacy solver substitutes a uniform unit compression here; "
        "vantelorix rejects by design — pass an explicit non-zero additional load)")};
  VLX_TRY(state_forces, tangent::state_end_forces(model.bars, wm.bars, tangent.state, tangent.own_forces));
  // Two fields are kept apart: n_state from the forces already in the bars, which stays constant,
  // and n_add from the additional load, which lambda amplifies.
  const vlx_assembly::GeometricField n_state = vlx_assembly::geometric_field(pipe.bars(), state_forces);
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  using Modes = vlx_base::Result<std::vector<BucklingMode>, AnalysisError>;
  return with_dense_memory(pipe.dof_map().n_free, [&]() -> Modes {
    // The base matrix is the saved tangent, not the stiffness of the rebuilt pipeline, which
    // serves only to solve the additional load.
    Eigen::MatrixXd b = dense_of(tangent.stiffness);
    // A state without axial force would subtract zeros, so the assembly of a further dense matrix
    // is skipped.
    if (!n_state.all_zero()) {
      VLX_TRY(g_state, dense_geometric(pipe, n_state));
      b -= g_state;
    }
    VLX_TRY(a, dense_geometric(pipe, n_add));
    auto sol = vlx_solver::generalized_eigen_sym(a, b, stop);
    if (!sol && stop.requested()) return Err{AnalysisError::interrupted()};
    if (!sol)
      return Err{AnalysisError::unsupported(
          "buckling-on-state: K − KG(state) is not positive-definite — the structure is already unstable under the "
          "locked-in stage state alone")};
    auto modes = modes_of(*sol, pipe.dof_map());
    if (auto e = strut_lost(wm, pipe, n_add, &n_state, first_mode(modes))) return Err{std::move(*e)};
    // Only a nonlinear static case (solve_uplift) can leave a unilateral
    // support standing off its seat; a phasing state holds every standing
    // one engaged, and a linear case moves it only by its settlement.
    const bool may_lift = std::holds_alternative<tangent::StaticCaseSource>(tangent.provenance.source) &&
                          tangent.state.non_superposable;
    // Reactions are followed as state + lambda x additional load, up to the first mode.
    if (auto e = unilateral_lost("buckling-on-state", wm, pipe.index().nodes, tangent.state.reactions,
                                 may_lift ? tangent.state.u_full : std::vector<double>{},
                                 res.cases.front().reactions, first_mode(modes)))
      return Err{std::move(*e)};
    return modes;
  });
}

}  // namespace vlx_analysis::stability
