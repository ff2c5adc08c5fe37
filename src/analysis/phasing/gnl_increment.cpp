// The frame of a non-linear stage increment and its second-order path: a
// P-Delta fixed point on K_e - KG(N_acc + N(du)), one symbolic LDLT analysis
// per increment over a pattern that holds every geometric entry, the
// inertia tested on every pass.
#include "analysis/phasing/gnl_increment.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <span>

#include <Eigen/Core>

#include "analysis/phasing/gnl_tangent.hpp"
#include "analysis/phasing/regime.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "analysis/second_order/fixed_point_check.hpp"
#include "analysis/second_order/increment.hpp"
#include "analysis/second_order/validated_pipeline.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "elements/frame_transform.hpp"
#include "model/validate.hpp"
#include "solver/reusable_ldlt.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Load;
using second_order::max_abs;
using vlx_model::Model;

namespace {

// Solves a stage increment on the active substructure, including the P-Delta effect of the axial
// forces already held and of those the increment adds. The entry point screens loads and cables,
// builds the working model and picks the co-rotational or the second-order path. The second-order
// path starts from a linear solution and repeats factorisation, solve and field update until the
// pass is judged converged. The held P-Delta solve reuses that path without loads, for held forces
// whose effect is not yet counted. Both callers add the working model's results by bar id into a
// zero increment from the context.
constexpr double kTolDu = 1e-12;
constexpr double kTolRes = 1e-10;

PhasingError stage_error(const char* kind, std::string text) {
  return PhasingError::second_order_increment(kind, std::move(text));
}

}  // namespace

Result<statics::CaseResult, PhasingError> solve_increment_gnl(const PhasingCtx& ctx, const ActiveView& view,
                                                      const statics::CaseResult& acc, AnalysisRegime regime,
                                                      std::vector<Load> loads,
                                                      vlx_base::StopCheck& stop, GnlPassLog* log) {
  // Active cables are refused with or without loads. For a loaded call the loaded-bar check runs
  // first, so its error is reported ahead of the cable error.
  if (loads.empty()) {
    if (!view.active_cables.empty()) return Err{PhasingError::regime(regime_active_cables(regime))};
    return ctx.zero_increment();
  }
  if (auto r = check_loaded_bars_active(view, loads); !r) return Err{std::move(r).error()};
  if (!view.active_cables.empty()) return Err{PhasingError::regime(regime_active_cables(regime))};

  Model working = view_working_model(ctx.model(), view);
  if (working.bars.empty()) return ctx.zero_increment();

  // A co-rotational increment starts stress-free on the held shape: no held
  // force, the tendons' own among them, stiffens or softens it.
  std::vector<std::array<double, 12>> own;
  if (regime == AnalysisRegime::SecondOrder) {
    auto held = tendon_own_end_forces(ctx.model(), ctx.index(), view.tendons);
    if (!held) return Err{std::move(held).error()};
    // Indexed by the bar's position in the full model, as the accumulated bar forces are, not by
    // its position in the working model. It stays empty on the co-rotational path.
    own = std::move(held).value();
  }
  auto w = regime == AnalysisRegime::Corotational
               ? solve_increment_corotational(working, acc, std::move(loads), stop)
               : solve_increment_second_order(ctx, working, acc, std::move(loads), stop, log, kSecondOrderPasses,
                                              {}, own);
  if (!w) return Err{std::move(w).error()};
  statics::CaseResult out = ctx.zero_increment();
  // The working model holds its own bar list, so its indices need not match the full model's;
  // results are placed by bar id.
  statics::add_case_by_id(out, *w, ctx.bar_pos());
  return out;
}

// A linear solve gives the first field; each pass then factors the tangent for the current field,
// solves for du and derives the next field from du. Both acc and own are indexed by full-model
// position and reached through bar_pos. An empty own means that the held forces are used whole.
Result<statics::CaseResult, PhasingError> solve_increment_second_order(const PhasingCtx& ctx, const Model& working,
                                                               const statics::CaseResult& acc, std::vector<Load> loads,
                                                               vlx_base::StopCheck& stop, GnlPassLog* log,
                                                               int max_passes, HeldPDelta held_pdelta,
                                                               std::span<const std::array<double, 12>> own) {
  const auto unilateral = [&]() -> std::optional<PhasingError> {
    for (const auto& s : working.supports)
      if (std::holds_alternative<vlx_model::SupportUnilateral>(s.kind))
        return stage_error("unsupported", vlx_text::format("DECOL unilateral support at node {}: the active-set x "
                                                           "geometric-stiffness interplay is not represented in "
                                                           "K_T",
                                                           s.node));
    return std::nullopt;
  };
  // A switch that owes nothing solves nothing: it is refused only where it
  // would solve.
  if (held_pdelta.counted)
    if (auto e = unilateral()) return Err{std::move(*e)};
  auto built = second_order::validated_pipeline(working);
  if (!built) return Err{std::move(built).error()};
  const statics::StaticPipeline& pipe = built.value();

  vlx_model::LoadCase lc;
  lc.id = kNoLoadCase;
  lc.name = std::string(kIncrementLoads);
  lc.loads = std::move(loads);
  if (auto v = vlx_model::validate_load_case(working, pipe.index(), lc, kIncrementLoads); !v) return Err{AnalysisError(std::move(v).error())};
  // The linear solution is used three times: its full displacements give the first field, its free
  // part is the previous iterate of the first pass, and its storage later receives the converged
  // du for recovery.
  auto lin = pipe.solve_case(lc);
  if (!lin) return Err{std::move(lin).error()};
  statics::SolvedCase solved = std::move(lin).value();

  const auto& bars = pipe.bars();
  const auto& map = pipe.dof_map();
  const auto& rot = pipe.node_rotations();
  const size_t n = map.n_free;
  // A view into storage owned by solved, which field_at reads on each call. Do not call field_at
  // once solved has been moved into the recovery.
  const std::span<const vlx_elements::Vec12> base = solved.loads.bar_end_loads;
  // The forces each working bar already carries: its axial force, tension
  // positive, and what its rigid arms carry, its own tendons' share aside.
  std::vector<std::array<double, 12>> acc_forces(working.bars.size(), std::array<double, 12>{});
  // A bar without a position in the full model, or beyond the accumulated results, keeps zero held
  // forces.
  for (size_t b = 0; b < working.bars.size(); ++b)
    if (auto it = ctx.bar_pos().find(working.bars[b].id);
        it != ctx.bar_pos().end() && it->second < acc.bar_forces.size())
      acc_forces[b] = it->second < own.size() ? vlx_assembly::without_own_forces(acc.bar_forces.f_local(it->second),
                                                                                  own[it->second])
                                              : acc.bar_forces.f_local(it->second);
  vlx_assembly::GeometricField n_acc = vlx_assembly::geometric_field(bars, acc_forces);
  // One entry per working bar, so that this field lines up by index with the counted and prior
  // fields in the differences taken below.
  n_acc.axial.resize(working.bars.size(), 0.0);
  n_acc.arms.resize(working.bars.size());
  // The shape each working bar already holds: the increment's change of
  // axial force acts on it too, so that the state after any order of stages
  // is the one the loads give together.
  std::vector<vlx_elements::Vec12> held_local(working.bars.size(), vlx_elements::Vec12::Zero());
  for (size_t b = 0; b < working.bars.size(); ++b)
    if (auto it = ctx.bar_pos().find(working.bars[b].id);
        it != ctx.bar_pos().end() && it->second < acc.bar_forces.size()) {
      const auto d = acc.bar_forces.d_local(it->second);
      for (int k = 0; k < 12; ++k) held_local[b](k) = d[static_cast<size_t>(k)];
    }
  const second_order::HeldShape held = second_order::held_shape(bars, std::move(held_local));
  // The held field whose P-Delta on the held shape the state already holds:
  // all of it after second-order increments, none after linear ones, less
  // what the state held when it last left a non-linear regime.
  vlx_assembly::GeometricField counted = n_acc;
  vlx_assembly::GeometricField prior_off;  // minus the prior held field
  second_order::HeldShape prior_held;
  // Sets which part of the field acts on the held shape. Take a held axial force of 100 and an
  // increment that adds 5. If the held effect is counted, only 105 - 100 = 5 acts on it. If not,
  // counted is zero and the whole 105 acts. With a prior force of 40, the 105 acts on the present
  // held shape and -40 on the prior one.
  if (!held_pdelta.counted) {
    counted.axial.assign(working.bars.size(), 0.0);
    counted.arms.assign(working.bars.size(), {});
    if (held_pdelta.prior) {
      const statics::CaseResult& prior = *held_pdelta.prior;
      std::vector<std::array<double, 12>> prior_forces(working.bars.size(), std::array<double, 12>{});
      std::vector<vlx_elements::Vec12> prior_local(working.bars.size(), vlx_elements::Vec12::Zero());
      for (size_t b = 0; b < working.bars.size(); ++b)
        if (auto it = ctx.bar_pos().find(working.bars[b].id);
            it != ctx.bar_pos().end() && it->second < prior.bar_forces.size()) {
          // Prior forces are taken as given; unlike the accumulated ones, no tendon share is
          // removed from them here.
          prior_forces[b] = prior.bar_forces.f_local(it->second);
          const auto d = prior.bar_forces.d_local(it->second);
          for (int k = 0; k < 12; ++k) prior_local[b](k) = d[static_cast<size_t>(k)];
        }
      vlx_assembly::GeometricField prior_field = vlx_assembly::geometric_field(bars, prior_forces);
      prior_field.axial.resize(working.bars.size(), 0.0);
      prior_field.arms.resize(working.bars.size());
      // Since counted is zero here, the difference is the prior field with its sign turned. A
      // non-empty prior_off.axial is also the flag by which the later steps decide whether the
      // prior terms apply.
      prior_off = second_order::field_change(counted, prior_field);
      prior_held = second_order::held_shape(bars, std::move(prior_local));
    }
  }
  // The field for a full displacement vector: held plus increment, with the held-shape shares then
  // taken off the arms. It uses the same counted and prior split as fold_held, so the two must
  // change together.
  const auto field_at = [&](std::span<const double> full) {
    vlx_assembly::GeometricField f = second_order::increment_field(bars, base, n_acc, full);
    second_order::take_held_share_off_arms(bars, counted, held, f);
    if (!prior_off.axial.empty()) second_order::take_share_off_arms(bars, prior_off, prior_held, f);
    return f;
  };
  // What the held shape owes the right-hand side under the field `at`.
  const auto fold_held = [&](const vlx_assembly::GeometricField& at, std::vector<double>& out) {
    // Accumulates into out, so the caller must start from the plain load vector or from zeros;
    // folding twice into one vector would count the held terms twice.
    second_order::fold_geometric_on_held(bars, map, rot, second_order::field_change(at, counted), held, out);
    if (!prior_off.axial.empty()) second_order::fold_geometric_on_held(bars, map, rot, prior_off, prior_held, out);
  };
  const auto& imposed = solved.loads.imposed;
  // Only the imposed displacements, with zeros elsewhere. The system is solved for the free DOFs
  // alone, so the geometric stiffness acting on these known values has to move to the right-hand
  // side.
  std::vector<double> u_p(solved.u_full.size(), 0.0);
  for (const auto& [dof, value] : imposed)
    if (dof < u_p.size()) u_p[dof] = value;

  vlx_assembly::GeometricField field = field_at(solved.u_full);
  if (!held_pdelta.counted) {
    std::vector<double> owed(n, 0.0);
    fold_held(field, owed);
    // With no held term, no load and no imposed displacement there is nothing to iterate on. The
    // linear result is returned before the unilateral refusal, and without the ends-only and
    // non-superposable marks set at the end.
    if (std::all_of(owed.begin(), owed.end(), [](double v) { return v == 0.0; }) &&
        std::all_of(solved.loads.rhs.begin(), solved.loads.rhs.end(), [](double v) { return v == 0.0; }) &&
        imposed.empty()) {
      auto rec = pipe.recover_case_result(working, lc, std::move(solved));
      if (!rec) return Err{std::move(rec).error()};
      return std::move(rec).value();
    }
    if (auto e = unilateral()) return Err{std::move(*e)};
  }
  // An all-zero field leaves nothing geometric to iterate on, so the linear solution goes to
  // recovery unchanged.
  if (!field.all_zero()) {
    auto made = SecondOrderTangent::make(bars, map, rot, pipe.stiffness());
    if (!made) return Err{std::move(made).error()};
    SecondOrderTangent tangent = std::move(made).value();
    // Must precede the loop: the first pass factors the tangent as it stands. Later passes find
    // the field set by the end of the pass before.
    tangent.set_field(field);

    const std::vector<double>& f = solved.loads.rhs;
    std::vector<double> du_prev(solved.solution.data(), solved.solution.data() + n);
    std::vector<double> du(n), rhs(n);
    second_order::FixedPointCheck gauge(map, kTolDu, kTolRes);
    vlx_solver::ReusableLdlt factor;
    // The right-hand side of a pass is the one the previous pass judged its
    // iterate by (the same field): formed once here, then at each pass's end.
    rhs = f;
    if (!imposed.empty()) second_order::fold_geometric_kfp(bars, map, rot, field, u_p, rhs);
    fold_held(field, rhs);
    for (int count = 0;;) {
      // A stop request is looked at between passes only, so the first pass runs even if the
      // request is already there.
      if (count > 0 && stop.requested()) return Err{AnalysisError::interrupted()};
      const auto pass_start = std::chrono::steady_clock::now();
      const vlx_solver::CscMatrix& kt = tangent.tangent();
      const uint64_t analyses = factor.ldlt_analyses();
      if (auto r = factor.update(kt); !r) return Err{AnalysisError(std::move(r).error())};
      if (log) log->symbolic_analyses += factor.ldlt_analyses() - analyses;
      // In an LDLT of a symmetric matrix the number of negative pivots equals the number of
      // negative eigenvalues. The test comes before the solve because an indefinite tangent can
      // still yield finite displacements, which would pass the check below. The message uses count
      // + 1 because count is raised only after the judgement.
      if (const uint64_t neg = factor.negative_pivots(); neg > 0)
        return Err{stage_error(
            "beyond_critical",
            vlx_text::format("tangent K_e - KG(N_acc + N(du)) went indefinite at iteration {} ({} negative pivots): "
                             "the stage load exceeds the critical load of the accumulated + increment axial state; "
                             "reduce the stage load or run a buckling analysis for the critical multiplier",
                             count + 1, neg))};
      du = rhs;
      factor.solve_in_place(du);
      if (!std::all_of(du.begin(), du.end(), [](double v) { return std::isfinite(v); }))
        return Err{AnalysisError(vlx_solver::SolveError::non_finite_solution("second-order stage-increment iterate"))};
      // The imposed values are scattered in along with du, so the next field also sees the axial
      // forces that support movements cause.
      const std::vector<double> full = statics::scatter_full_displacements(
          map, rot, Eigen::Map<const Eigen::VectorXd>(du.data(), static_cast<Eigen::Index>(n)), imposed);
      vlx_assembly::GeometricField next = field_at(full);
      // From here to the judgement everything belongs to the new field: kg and the right-hand side
      // must both come from next, or the residual would mix two fields. The right-hand side
      // restarts from f because the folds accumulate.
      const vlx_solver::CscMatrix& kg = tangent.set_field(next);
      rhs = f;
      if (!imposed.empty()) second_order::fold_geometric_kfp(bars, map, rot, next, u_p, rhs);
      fold_held(next, rhs);
      // The iterate was solved under the old field and is measured against the one its own
      // displacements produce. The factor passed along is still that of the old tangent.
      const second_order::PassMeasure pass =
          gauge.judge(pipe.stiffness(), kg, rhs, du, du_prev, factor, &tangent.rounding(next.axial_rounding));
      ++count;
      // Moved only after the judgement, which reads next.axial_rounding. On convergence, field
      // therefore matches the last du, and the corrections after the loop rely on that pairing.
      field = std::move(next);
      if (log)
        log->pass_seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - pass_start).count());
      if (pass.converged) break;
      // Convergence is tested first, so a pass that converges exactly at the limit still succeeds.
      // With max_passes 3, the error comes after a third pass that has not converged.
      if (count >= max_passes)
        return Err{stage_error("not_converged",
                               vlx_text::format("P-Delta fixed point: no convergence after {} iterations (last rel_du "
                                                "{:.3e} vs tol {:.3e}, last rel_res {:.3e} vs tol {:.3e})",
                                                count, pass.rel_du, kTolDu, pass.rel_res, kTolRes))};
      du_prev = du;
    }
    // Recovery sees only solved, so both its free solution and its full displacements must be
    // replaced; updating one alone would leave the recovered state inconsistent.
    for (size_t i = 0; i < n; ++i) solved.solution(static_cast<Eigen::Index>(i), 0) = du[i];
    solved.u_full = statics::scatter_full_displacements(map, rot, solved.solution.col(0), imposed);
  }

  auto rec = pipe.recover_case_result(working, lc, std::move(solved));
  if (!rec) return Err{std::move(rec).error()};
  statics::CaseResult cr = std::move(rec).value();
  // The geometric stiffness carries part of the load to the supports.
  second_order::correct_reactions(bars, field, working.nodes.size(), cr);
  second_order::subtract_geometric_end_forces(bars, field.axial, cr);
  // Mirrors fold_held: the field beyond counted acts on the held shape, and the prior part with
  // its sign turned on the prior shape. Dropping either here would leave the end forces out of
  // step with the equations solved.
  second_order::subtract_geometric_on_held(bars, second_order::field_change(field, counted), held, cr);
  if (!prior_off.axial.empty()) second_order::subtract_geometric_on_held(bars, prior_off, prior_held, cr);
  if (!std::all_of(cr.reactions.begin(), cr.reactions.end(), [](double v) { return std::isfinite(v); }))
    return Err{AnalysisError(
        vlx_solver::SolveError::non_finite_solution("second-order stage-increment corrected reactions"))};
  // A bar under axial force bends inside by more than its end values and
  // span loads tell: it is read at its ends.
  for (size_t b = 0; b < field.axial.size() && b < cr.bar_forces.size(); ++b)
    if (!(field.axial[b] == 0.0)) cr.ends_only.push_back(b);
  // The stiffness depends on the axial forces, so results for separate loads do not add up to the
  // result for the loads together.
  cr.non_superposable = true;
  return cr;
}

// Runs the second-order path with an empty load list, so the solve is driven by what the held
// forces owe on the held shape. The flag solved is cleared first and set only for a non-zero
// result, so it is also false on an error.
Result<statics::CaseResult, PhasingError> solve_held_pdelta(const PhasingCtx& ctx, const ActiveView& view,
                                                            const statics::CaseResult& acc, HeldPDelta held_pdelta,
                                                            bool& solved, vlx_base::StopCheck& stop) {
  solved = false;
  // Active cables give a zero increment here, not the error that solve_increment_gnl returns.
  if (held_pdelta.counted || !view.active_cables.empty()) return ctx.zero_increment();
  Model working = view_working_model(ctx.model(), view);
  if (working.bars.empty()) return ctx.zero_increment();
  auto own = tendon_own_end_forces(ctx.model(), ctx.index(), view.tendons);
  if (!own) return Err{std::move(own).error()};
  auto w = solve_increment_second_order(ctx, working, acc, {}, stop, nullptr, kSecondOrderPasses, held_pdelta, *own);
  if (!w) return Err{std::move(w).error()};
  const statics::CaseResult& inc = *w;
  const auto zero = [](double v) { return v == 0.0; };
  // The comparison with zero is exact, so a tiny value counts as a result, and so does NaN. Bar
  // forces are scanned only while displacements and reactions are all zero.
  bool none = std::all_of(inc.u_full.begin(), inc.u_full.end(), zero) &&
              std::all_of(inc.reactions.begin(), inc.reactions.end(), zero);
  for (size_t b = 0; none && b < inc.bar_forces.size(); ++b) {
    const auto f = inc.bar_forces.f_local(b);
    none = std::all_of(f.begin(), f.end(), zero);
  }
  if (none) return ctx.zero_increment();
  solved = true;
  statics::CaseResult out = ctx.zero_increment();
  statics::add_case_by_id(out, inc, ctx.bar_pos());
  return out;
}

// Works on a clone and takes the tendons' own end forces off the bar end forces only;
// displacements and reactions stay as accumulated. Bars beyond the shorter of the two lists keep
// their forces.
Result<statics::CaseResult, PhasingError> state_for_geometry(const PhasingCtx& ctx, const statics::CaseResult& acc,
                                                             std::span<const LiveTendon> tendons) {
  auto own = tendon_own_end_forces(ctx.model(), ctx.index(), tendons);
  if (!own) return Err{std::move(own).error()};
  statics::CaseResult out = acc.clone();
  for (size_t b = 0; b < own->size() && b < out.bar_forces.size(); ++b) {
    out.bar_forces.f_local(b) = vlx_assembly::without_own_forces(out.bar_forces.f_local(b), (*own)[b]);
  }
  return out;
}

}  // namespace vlx_analysis::phasing
