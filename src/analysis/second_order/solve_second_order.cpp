/*
 * Finds the displacements of one load case when axial force alters bar stiffness, by repeated
 * linear solves. The linear solution supplies the first axial field. Each pass then factors a
 * tangent built from the previous field, solves for the full load, and recomputes the field and
 * geometric matrix at the new displacements, both to judge that pass and to feed the next. Results
 * are recovered once, after the loop, and corrected with the last field. If the linear field is
 * zero, the loop is skipped and the linear solution goes straight to recovery.
 */
#include "analysis/second_order/solve_second_order.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <Eigen/Core>

#include "analysis/second_order/fixed_point_check.hpp"
#include "analysis/second_order/increment.hpp"
#include "analysis/second_order/tangent_pattern.hpp"
#include "analysis/second_order/validated_pipeline.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/sparse_build.hpp"
#include "elements/frame_transform.hpp"
#include "solver/reusable_ldlt.hpp"

namespace vlx_analysis::second_order {

namespace {

using vlx_base::Err;
using vlx_model::Model;



// Refuses on the mere presence of a feature, before the axial field is known, so a released bar is
// rejected even if it would carry no force. The first match found is the one reported.
std::optional<SecondOrderError> composition_guard(const Model& model) {
  for (const auto& s : model.supports)
    if (std::holds_alternative<vlx_model::SupportUnilateral>(s.kind))
      return SecondOrderError::unsupported(
          "DECOL unilateral (compression-only) supports",
          "a dedicated active-set x geometric-stiffness driver (the solve_static_uplift interplay is not represented "
          "in K_T)");
  for (const auto& b : model.bars) {
    const auto& r = b.releases;
    if (r.ry_or || r.rz_or || r.ry_ex || r.rz_ex)
      return SecondOrderError::unsupported(
          "ART end releases on a bar",
          "a geometric stiffness consistent with the ART static condensation (the bare beam-column KG would couple a "
          "released rotation the elastic element condensed out)");
  }
  return std::nullopt;
}

}  // namespace

vlx_base::Result<SecondOrderResults, SecondOrderError> solve_second_order(const Model& model, size_t case_index,
                                                                          const SecondOrderOptions& options,
                                                                          vlx_base::StopCheck& stop) {
  if (auto e = check_options(options)) return Err{std::move(*e)};
  if (!model.cable_elements.empty())
    return Err{SecondOrderError(AnalysisError::cables_unsupported(
        "the second-order (P-Delta) machinery",
        "a cable-aware geometric tangent on a converged solve_cable_static state"))};
  if (auto e = composition_guard(model)) return Err{std::move(*e)};
  // Must precede the indexing of load_cases below. It follows the model checks, so an unsupported
  // model is reported first even when the index is wrong too.
  if (case_index >= model.load_cases.size())
    return Err{SecondOrderError::case_out_of_range("solved", case_index, model.load_cases.size())};
  const vlx_model::LoadCase& lc = model.load_cases[case_index];
  for (const auto& load : lc.loads)
    if (vlx_model::kind_of(load) == vlx_model::LoadKind::SupportDisp)
      return Err{SecondOrderError::unsupported(
          "imposed support displacements in the solved case",
          "the geometric K_fp.u_p fold (the elastic fold exists; without the geometric one a settlement would be "
          "inconsistently split)")};

  auto built = validated_pipeline(model);
  if (!built) return Err{SecondOrderError(std::move(built).error())};
  const statics::StaticPipeline& pipe = built.value();
  auto lin = pipe.solve_case(lc);
  if (!lin) return Err{SecondOrderError(std::move(lin).error())};
  statics::SolvedCase solved = std::move(lin).value();

  const auto& bars = pipe.bars();
  const auto& map = pipe.dof_map();
  const auto& rot = pipe.node_rotations();
  const size_t n = map.n_free;
  // A view into solved, so solved.loads must stay untouched until the loop is done; the move into
  // recover_case_result comes after the last use.
  const std::span<const vlx_elements::Vec12> end_loads = solved.loads.bar_end_loads;
  vlx_assembly::GeometricField field = bar_field(bars, end_loads, solved.u_full);

  SecondOrderResults out;
  if (!field.all_zero()) {
    auto as_analysis = [](vlx_assembly::AssemblyError e) { return SecondOrderError(AnalysisError(std::move(e))); };
    auto pattern = vlx_assembly::geometric_pattern(bars, map, rot);
    if (!pattern) return Err{as_analysis(std::move(pattern).error())};
    // The triplet list has two parts: the elastic stiffness, written once, and from tail on the
    // geometric slots, rewritten on every pass. A position held by both appears twice, and the
    // tangent is the sum of the two.
    std::vector<vlx_solver::Triplet> trips = csc_triplets(pipe.stiffness(), 1.0);
    const size_t tail = trips.size();
    // These zeros reserve every position the geometric matrix may fill. They must keep the
    // pattern's storage order, because write_kg_slots addresses slots by entry number.
    for (const auto& t : csc_triplets(pattern.value(), 0.0)) trips.push_back({t.row, t.col, 0.0});
    auto kg = vlx_assembly::assemble_geometric(bars, map, field, rot);
    if (!kg) return Err{as_analysis(std::move(kg).error())};

    const std::vector<double>& f = solved.loads.rhs;
    // Seeded with the linear solution, so the first pass already has a displacement change to
    // measure.
    std::vector<double> u_prev(solved.solution.data(), solved.solution.data() + n);
    std::vector<double> u(n);
    FixedPointCheck gauge(map, options.tol_rel_du, options.tol_rel_res);
    const std::vector<vlx_assembly::ArmForces> no_arms(field.arms.size());
    // A tangent with every pivot strictly positive is exactly one that a
    // Cholesky factorisation accepts: the iterations factor on the
    // supernodal Cholesky (one symbolic analysis), and only a refused tangent
    // is factored by LDLT, whose inertia names the negative pivots.
    vlx_solver::ReusableLdlt factor(vlx_solver::ReusableLdlt::Method::CholeskyFirst);
    for (uint64_t k = 1;; ++k) {
      // Asked before any work of the pass, so a stop never leaves a half-finished iterate behind;
      // no partial result is returned.
      if (stop.requested()) return Err{SecondOrderError::interrupted()};
      // At this point kg belongs to the previous displacements: the linear ones on pass 1, those
      // of pass k - 1 afterwards.
      if (auto w = write_kg_slots(pattern.value(), kg.value(), std::span(trips).subspan(tail)); !w)
        return Err{SecondOrderError(std::move(w).error())};
      auto kt = vlx_assembly::build_square(n, trips);
      if (!kt) return Err{as_analysis(std::move(kt).error())};
      if (k == 1) {
        // The geometric blocks of frame bars lie within their elastic ones,
        // so the tangent usually has the stiffness's pattern: the analysis
        // the pipeline made for its factor then serves here too.
        const auto& k0 = pipe.stiffness();
        if (kt->col_ptr() == k0.col_ptr() && kt->row_idx() == k0.row_idx())
          factor.use_cholesky_structure(pipe.factor().structure());
      }
      if (auto st = factor.update(kt.value()); !st) return Err{SecondOrderError(AnalysisError(std::move(st).error()))};
      // Checked before the solve, since an indefinite tangent could still yield finite
      // displacements that describe no stable state.
      if (const uint64_t neg = factor.negative_pivots(); neg > 0) return Err{SecondOrderError::indefinite(k, neg)};
      // The solve overwrites its argument, so the load is copied afresh. The full load is applied
      // on each pass, not an increment, and u is therefore a total displacement.
      u = f;
      factor.solve_in_place(u);
      // Stops here so that NaN or infinity cannot spread into the axial field and the next
      // tangent.
      if (!std::all_of(u.begin(), u.end(), [](double v) { return std::isfinite(v); }))
        return Err{SecondOrderError(
            AnalysisError(vlx_solver::SolveError::non_finite_solution("second-order iterate")))};

      const std::vector<double> full = statics::scatter_full_displacements(
          map, rot, Eigen::Map<const Eigen::VectorXd>(u.data(), static_cast<Eigen::Index>(n)), solved.loads.imposed);
      // From here field and kg describe the new u, so the judgement below tests equilibrium at u
      // itself rather than at the state the tangent was built from.
      field = bar_field(bars, end_loads, full);
      kg = vlx_assembly::assemble_geometric(bars, map, field, rot);
      if (!kg) return Err{as_analysis(std::move(kg).error())};
      // A geometric matrix made from the rounding of the axial forces alone, with default arm
      // forces in place of real ones; it lets the check allow for noise in kg.
      auto kg_rounding = vlx_assembly::assemble_geometric(bars, map, field.axial_rounding, rot, no_arms);
      if (!kg_rounding) return Err{as_analysis(std::move(kg_rounding).error())};
      const PassMeasure pass = gauge.judge(pipe.stiffness(), kg.value(), f, u, u_prev, factor, &kg_rounding.value());
      out.trace.emplace_back(pass.rel_du, pass.rel_res);
      u_prev = u;
      if (pass.converged) break;
      // Tested after convergence, so a run that converges on its last permitted pass succeeds.
      // With max_iterations = 1, one unconverged pass ends in this error. The count is read before
      // the trace is moved away.
      if (const uint64_t done = out.trace.size(); done >= options.max_iterations)
        return Err{SecondOrderError::no_convergence(done, options.tol_rel_du, options.tol_rel_res,
                                                    std::move(out.trace))};
    }
    out.iterations = out.trace.size();
    for (size_t i = 0; i < n; ++i) solved.solution(static_cast<Eigen::Index>(i), 0) = u[i];
    // The full vector still holds the linear state and must be rebuilt from the new solution
    // before recovery reads it.
    solved.u_full = statics::scatter_full_displacements(map, rot, solved.solution.col(0), solved.loads.imposed);
  }

  auto rec = pipe.recover_case_result(model, lc, std::move(solved));
  if (!rec) return Err{SecondOrderError(std::move(rec).error())};
  statics::CaseResult cr = std::move(rec).value();
  // Both corrections rely on field matching the displacements just recovered, which holds because
  // the loop recomputes it after each solve.
  correct_reactions(bars, field, model.nodes.size(), cr);
  subtract_geometric_end_forces(bars, field.axial, cr);
  // A bar under axial force bends inside by more than its end values and
  // span loads tell: it is read at its ends, as in a second-order stage.
  for (size_t i = 0; i < bars.size() && i < cr.bar_forces.size(); ++i) {
    // Two numberings meet here: field.axial is indexed by the bar's own number, while ends_only
    // stores the position in bars and bar_forces.
    const size_t b = bars[i].bar;
    if (b < field.axial.size() && !(field.axial[b] == 0.0)) cr.ends_only.push_back(i);
  }
  if (!std::all_of(cr.reactions.begin(), cr.reactions.end(), [](double v) { return std::isfinite(v); }))
    return Err{SecondOrderError(
        AnalysisError(vlx_solver::SolveError::non_finite_solution("second-order corrected reactions")))};
  // The stiffness depends on this case's own axial forces, so adding or scaling its results would
  // not give the response to the combined load.
  cr.non_superposable = true;
  out.results.cases.push_back(std::move(cr));
  out.results.node_index = statics::StaticPipeline::node_index(model.nodes);
  out.results.dofs_per_node = 6;
  return out;
}

}  // namespace vlx_analysis::second_order
