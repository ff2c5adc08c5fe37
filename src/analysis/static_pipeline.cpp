// The static pipeline: build (number, assemble, factor once), load assembly
// of every case, the multi-column solve, the residual gate and recovery.
#include "analysis/static_pipeline.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>

#include "analysis/case_recovery.hpp"
#include "analysis/case_span_actions.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/self_weight_table.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "base/panic.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"
#include "solver/solve_error.hpp"
#include "solver/sparse_cholesky.hpp"
#include "text/format.hpp"

namespace vlx_analysis {

using vlx_assembly::BarKinematics;
using vlx_assembly::LoadVectors;
using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_base::Unit;
using vlx_elements::Vec12;
using vlx_model::LoadCase;
using vlx_model::Model;

namespace {

// Largest accepted ratio of the residual norm to the load norm, the bound itself included: with a
// load norm of 1000, a residual of 0.1 still passes and 0.11 sends the case to the refinement
// step.
constexpr double kResidualTolerance = 1e-4;

const char* const kCableWhat = "the linear static pipeline (solve_static and everything composed on it)";
const char* const kCableLiftedBy =
    "solve_cable_static (E2) is the cable-aware driver; linear consumption of the Card-1 K_comb surrogate "
    "(docs/24 s.3.1) is a separate, regime-stamped item";

// Solves the columns of a dense block in place on the factor.
void solve_block(const vlx_solver::CholeskyFactor& f, double* data, size_t rows, size_t cols) {
  // The map is a view of the caller's memory in Eigen's default column-major layout, so `data`
  // must hold rows * cols doubles with each case's column contiguous. The solution overwrites the
  // right-hand side; a caller that still needs the loads must keep its own copy.
  Eigen::Map<Eigen::MatrixXd> m(data, static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
  vlx_solver::SparseCholesky::solve_in_place(f, m);
}

// One NaN or infinity is enough to fail; an empty vector passes.
bool all_finite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

AnalysisError non_finite(vlx_model::Id case_id) {
  return vlx_solver::SolveError::non_finite_solution(vlx_text::format("load case {}", case_id));
}

// The outcome of one case's residual check.
struct GateOutcome {
  // At most one of the two is set. Both empty means the column stands as solved, `corrected`
  // replaces the column, and `error` ends the whole solve.
  std::optional<Eigen::VectorXd> corrected;
  std::optional<AnalysisError> error;
};

}  // namespace

StaticPipeline::StaticPipeline(vlx_model::Index index, vlx_assembly::DofMap map,
                               vlx_assembly::NodeRotations rotations, std::vector<BarKinematics> bars,
                               std::vector<vlx_solver::Triplet> springs, vlx_solver::CscMatrix k,
                               vlx_solver::CholeskyFactor factor)
    : index_(std::move(index)),
      map_(std::move(map)),
      rotations_(std::move(rotations)),
      bars_(std::move(bars)),
      springs_(std::move(springs)),
      k_(std::move(k)),
      factor_(std::move(factor)) {
  // These two tables are derived from the member bars_, not from the parameter, which has been
  // moved from by now. They have to be rebuilt if bars_ ever changes.
  unreleased_bars_ = released_bar_copies(bars_);
  placements_ = bar_placements(bars_);
}

// Each stage feeds the next: the numbering and the bar kinematics need the index, the stiffness
// needs bars, numbering and springs, and the factor needs the stiffness. The index must belong to
// this same model, since it is not checked again here. The first failing stage returns its error,
// and a stop request between the costly stages returns `interrupted`, so a caller never gets a
// half-built pipeline.
Result<StaticPipeline, AnalysisError> StaticPipeline::build_prevalidated(const Model& model, vlx_model::Index index,
                                                                         vlx_base::StopCheck& stop) {
  // Asked before anything is numbered or assembled, so a model with even one cable element is
  // refused at no cost.
  if (!model.cable_elements.empty()) return Err{AnalysisError::cables_unsupported(kCableWhat, kCableLiftedBy)};
  auto map = vlx_assembly::DofMap::build(model, index);
  if (!map) return Err{AnalysisError(std::move(map).error())};
  auto rotations = vlx_assembly::node_rotations(model, index);
  auto bars = vlx_assembly::bar_kinematics(model, index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  auto springs = vlx_assembly::elastic_springs(model, index);
  if (!springs) return Err{AnalysisError(std::move(springs).error())};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  auto k = vlx_assembly::assemble_stiffness(*bars, *map, *springs);
  if (!k) return Err{AnalysisError(std::move(k).error())};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  auto factor = vlx_solver::SparseCholesky::factor(*k);
  if (!factor) return Err{AnalysisError(std::move(factor).error())};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  // The pipeline takes ownership of every piece. The stiffness is kept beside its factor because
  // the residual gate multiplies by it after each solve, and the springs because their coupling to
  // imposed displacements is folded into each case's right-hand side.
  return StaticPipeline(std::move(index), std::move(map).value(), std::move(rotations), std::move(bars).value(),
                        std::move(springs).value(), std::move(k).value(), std::move(factor).value());
}

// Maps a node id to its position in `nodes`. If an id occurred twice, the later position would
// win.
std::unordered_map<vlx_model::Id, size_t> StaticPipeline::node_index(const std::vector<vlx_model::Node>& nodes) {
  std::unordered_map<vlx_model::Id, size_t> m;
  m.reserve(nodes.size());
  for (size_t p = 0; p < nodes.size(); ++p) m[nodes[p].id] = p;
  return m;
}

// The model must be the one the pipeline was built from: the stored index, numbering and bars were
// derived from it and are combined with it again in recovery.
Result<StaticResults, AnalysisError> StaticPipeline::solve_cases(const Model& model, const std::vector<LoadCase>& cases,
                                                                 vlx_base::StopCheck& stop) const {
  auto results = solve_cases_prepared(model, cases, stop);
  if (!results) return Err{std::move(results).error()};
  StaticResults out;
  out.cases = std::move(results).value();
  out.node_index = node_index(model.nodes);
  out.dofs_per_node = 6;
  out.index_bars();
  return out;
}

void StaticPipeline::fold_springs(const ImposedList& imposed, std::vector<double>& rhs) const {
  fold_spring_kfp_into(springs_, map_, imposed, rhs);
}

Result<std::vector<CaseResult>, AnalysisError> StaticPipeline::solve_cases_prepared(
    const Model& model, const std::vector<LoadCase>& cases, vlx_base::StopCheck& stop) const {
  // Built once over all cases and then only read, by both the assembly for the solve and the one
  // for recovery, so the two see the same self weight.
  const auto self_weight = vlx_assembly::SelfWeightTable::build(cases, bars_);
  // Only the right-hand sides are held for the solve; each case's full
  // load vector and bar end loads are formed again, with the same bits,
  // by the task that recovers it, so the loads of every case are never
  // all held at once.
  struct Rhs {
    std::vector<double> rhs;
    ImposedList imposed;
  };
  using Assembled = Result<Rhs, vlx_assembly::AssemblyError>;
  auto assembled = vlx_pool::parallel_map<Assembled>(cases.size(), [&](size_t i) -> Assembled {
    auto lv = vlx_assembly::assemble_loads(cases[i], index_, bars_, map_, rotations_, &self_weight);
    if (!lv) return Err{std::move(lv).error()};
    // Has to happen before the solve, and on the same vector the residual gate later compares with
    // K·u; otherwise the gate would measure against a different load.
    if (!springs_.empty() && !lv->imposed.empty()) fold_springs(lv->imposed, lv->rhs);
    return Rhs{std::move(lv->rhs), std::move(lv->imposed)};
  });
  std::vector<std::vector<double>> rhs;
  std::vector<ImposedList> imposed;
  rhs.reserve(cases.size());
  imposed.reserve(cases.size());
  for (auto& r : assembled) {
    // The results are walked in case order, so the error reported is that of the first failing
    // case, whichever worker finished first.
    if (!r) return Err{AnalysisError(std::move(r).error())};
    rhs.push_back(std::move(r.value().rhs));
    imposed.push_back(std::move(r.value().imposed));
  }
  assembled.clear();
  if (stop.requested()) return Err{AnalysisError::interrupted()};

  auto solution = solve_gated(cases, rhs, stop);
  if (!solution) return Err{std::move(solution).error()};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  // Swapping with an empty temporary releases the memory at once, whereas clear() would keep the
  // capacity.
  std::vector<std::vector<double>>().swap(rhs);  // recovery does not read them
  // Every case's full displacements are made now and the solution block let
  // go: it is not held beside the cases' end forces as they are recovered.
  auto u_full = vlx_pool::parallel_map<std::vector<double>>(cases.size(), [&](size_t i) {
    // The solution column has only the free equations, so the imposed displacements are passed
    // along with it to make the full vector.
    return scatter_full_displacements(map_, rotations_, solution->col(static_cast<Eigen::Index>(i)), imposed[i]);
  });
  // Must come after the parallel map above, whose tasks read the columns of this block.
  Eigen::MatrixXd().swap(*solution);
  return recover_in_chunks(model, cases, stop, [&](size_t i, const CaseRecoveryTables& t) {
    // The bar end loads as terms: no 12-vector per bar held by the task.
    auto lv = vlx_assembly::assemble_recovery_loads(cases[i], index_, bars_, map_, &self_weight);
    // The same loads were assembled without trouble for the solve.
    if (!lv) vlx_base::panic("load assembly for recovery failed: " + lv.error().message());
    // Each case is recovered exactly once, which is why its displacements can be moved out of
    // `u_full` here.
    return recover_case(model, cases[i], std::move(u_full[i]), lv->full,
                        [&](size_t b) { return lv->bar_end_loads.at(b); }, t);
  });
}

Result<Eigen::MatrixXd, AnalysisError> StaticPipeline::solve_gated(const std::vector<LoadCase>& cases,
                                                                   const std::vector<std::vector<double>>& rhs,
                                                                   vlx_base::StopCheck& stop) const {
  const size_t n = map_.n_free;
  // With no cases the block still has one column; it is filled with zeros and neither solved nor
  // checked.
  const size_t cols = std::max<size_t>(1, cases.size());
  // Each column written once, by the worker of its slot: on a large model
  // the block is tens of megabytes, and zeroing it first on one thread then
  // copying over it cost more than the residual checks.
  Eigen::MatrixXd x(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(cols));
  vlx_pool::parallel_for(cols, [&](size_t i) {
    double* col = x.col(static_cast<Eigen::Index>(i)).data();
    // A right-hand side longer than the free equations is cut and a shorter one padded: with n = 6
    // and 4 entries, 4 are copied and the last 2 are set to zero.
    const size_t m = i < cases.size() && i < rhs.size() ? std::min(n, rhs[i].size()) : 0;
    if (m > 0) std::copy(rhs[i].begin(), rhs[i].begin() + static_cast<std::ptrdiff_t>(m), col);
    // Needed because Eigen leaves a matrix constructed from its sizes uninitialised.
    std::fill(col + m, col + n, 0.0);
  });
  if (!cases.empty()) solve_block(factor_, x.data(), n, cols);
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  // The gate may overwrite columns of `x` with refined ones, so `x` is final only after it
  // returns.
  auto gate = residual_gate(cases, rhs, x);
  if (!gate) return Err{std::move(gate).error()};
  return x;
}

// Checks each case's column against K·u = F and grants one refinement step to those that miss the
// tolerance. The parallel tasks only read `solution` and hand back an outcome; columns are written
// afterwards on the calling thread.
Status<AnalysisError> StaticPipeline::residual_gate(const std::vector<LoadCase>& cases,
                                                    const std::vector<std::vector<double>>& rhs,
                                                    Eigen::MatrixXd& solution) const {
  if (cases.empty()) return Unit{};
  const size_t n = map_.n_free;
  auto outcomes = vlx_pool::parallel_map<GateOutcome>(cases.size(), [&](size_t i) -> GateOutcome {
    if (i >= rhs.size()) return {};
    const std::vector<double>& f = rhs[i];
    const size_t m = std::min(n, f.size());
    // The sum over the first m entries is a prefix of the sum over all of F,
    // so one pass gives both.
    double ff = 0.0, fm = 0.0;
    for (size_t k = 0; k < f.size(); ++k) {
      ff += f[k] * f[k];
      // Captures the running sum at entry m. For f = (3, 4, 12) and n = 2, m is 2, fm is 25 and ff
      // is 169, so the norm used below is 5.
      if (k + 1 == m) fm = ff;
    }
    // Without load the relative residual would be 0/0, so the column is accepted as solved.
    if (f.empty() || ff == 0.0) return {};
    const double norm_f = std::sqrt(fm);

    std::vector<double> u(n), y(n, 0.0);
    for (size_t k = 0; k < n; ++k) u[k] = solution(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(i));
    // Leaves the residual in `r` at full length n, with zeros past m, so that it can serve
    // directly as the right-hand side of the correction solve. The buffer `y` is shared by both
    // calls, which works because sparse_matvec clears it first.
    auto relative_residual = [&](const std::vector<double>& uu, std::vector<double>& r) {
      sparse_matvec(k_, uu, y);
      double rr = 0.0;
      r.assign(n, 0.0);
      for (size_t k = 0; k < m; ++k) {
        r[k] = f[k] - y[k];
        rr += r[k] * r[k];
      }
      return std::sqrt(rr) / norm_f;
    };
    std::vector<double> r;
    const double rho = relative_residual(u, r);
    // A NaN residual compares false here and again after refinement, so a solution spoiled by NaN
    // ends in the error below instead of passing.
    if (rho <= kResidualTolerance) return {};

    // Solves K·d = r on the existing factor, turning `r` into the correction d, which is then
    // added to `u`. For example, a first residual of 2e-3 that drops to 8e-5 is accepted as
    // corrected, while one that only drops to 2e-4 is reported as near-singular.
    solve_block(factor_, r.data(), n, 1);
    for (size_t k = 0; k < n; ++k) u[k] += r[k];
    std::vector<double> r2;
    const double rho2 = relative_residual(u, r2);
    if (rho2 <= kResidualTolerance) {
      GateOutcome out;
      out.corrected = Eigen::Map<const Eigen::VectorXd>(u.data(), static_cast<Eigen::Index>(n));
      return out;
    }
    GateOutcome out;
    out.error = AnalysisError(vlx_solver::SolveError::near_singular(vlx_text::format(
        "load case {}: relative residual \u2016K\u00b7u \u2212 F\u2016/\u2016F\u2016 = {:.2e} (after one refinement "
        "step); the model is near-singular \u2014 check for a near-mechanism or under-restrained DOF",
        cases[i].id, rho2)));
    return out;
  });
  // Errors are looked for before any column is replaced, so a failed gate leaves `solution`
  // untouched. The lowest failing case is the one reported.
  for (size_t i = 0; i < outcomes.size(); ++i)
    if (outcomes[i].error) return Err{std::move(*outcomes[i].error)};
  for (size_t i = 0; i < outcomes.size(); ++i)
    if (outcomes[i].corrected) solution.col(static_cast<Eigen::Index>(i)) = *outcomes[i].corrected;
  return Unit{};
}

// The one-case route: it assembles without the shared self-weight table, then folds, solves and
// gates as the batch does. The loads stay in the result because recover_case_result needs them.
Result<SolvedCase, AnalysisError> StaticPipeline::solve_case(const LoadCase& lc) const {
  auto lv = vlx_assembly::assemble_loads(lc, index_, bars_, map_, rotations_);
  if (!lv) return Err{AnalysisError(std::move(lv).error())};
  SolvedCase out;
  out.loads = std::move(lv).value();
  if (!springs_.empty() && !out.loads.imposed.empty()) fold_springs(out.loads.imposed, out.loads.rhs);
  const size_t n = map_.n_free;
  out.solution = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), 1);
  for (size_t k = 0; k < n && k < out.loads.rhs.size(); ++k) out.solution(static_cast<Eigen::Index>(k), 0) = out.loads.rhs[k];
  solve_block(factor_, out.solution.data(), n, 1);
  const std::vector<LoadCase> one{lc};
  // A copy, since the solve works in `out.solution` and the gate needs the untouched loads, which
  // also remain in `out`.
  const std::vector<std::vector<double>> rhs{out.loads.rhs};
  auto gate = residual_gate(one, rhs, out.solution);
  if (!gate) return Err{std::move(gate).error()};
  out.u_full = scatter_full_displacements(map_, rotations_, out.solution.col(0), out.loads.imposed);
  // The gate skips a case with a zero right-hand side, so this check also covers columns it never
  // measured.
  if (!all_finite(out.u_full)) return Err{non_finite(lc.id)};
  return out;
}

Result<CaseResult, AnalysisError> StaticPipeline::recover_case_result(const Model& model, const LoadCase& lc,
                                                                      SolvedCase solved) const {
  // Wraps the single case as lists of length one, so that index 0 addresses it throughout
  // recover_cases. `solved` is taken by value and its loads are moved out, while its solution is
  // still read in the call below.
  CaseLoads loads;
  loads.full.push_back(std::move(solved.loads.full));
  loads.rhs.push_back(std::move(solved.loads.rhs));
  loads.bar_end_loads.push_back(std::move(solved.loads.bar_end_loads));
  loads.imposed.push_back(std::move(solved.loads.imposed));
  const std::vector<LoadCase> one{lc};
  auto r = recover_cases(model, one, solved.solution, loads);
  if (!r) return Err{std::move(r).error()};
  return std::move(r.value().front());
}

CaseResult StaticPipeline::recover_case(const Model& model, const LoadCase& lc, std::vector<double> u_full,
                                        const std::vector<double>& full,
                                        const std::function<Vec12(size_t)>& bar_end_loads,
                                        const CaseRecoveryTables& t) const {
  // `t.span_base` is unset while the first chunk is recovered and points to case 0's bar forces
  // from the second chunk on.
  const RecoveryFrame frame{index_, map_, rotations_, bars_, unreleased_bars_, t.constants, placements_, t.span_base};
  return recover_displaced_case(frame, model, lc, std::move(u_full), full, bar_end_loads, t.weights, t.standing);
}

// The columns of `solution` and the lists in `loads` must follow the order of `cases` and be at
// least as long, as they are indexed by case position without a check.
Result<std::vector<CaseResult>, AnalysisError> StaticPipeline::recover_cases(const Model& model,
                                                                             const std::vector<LoadCase>& cases,
                                                                             const Eigen::MatrixXd& solution,
                                                                             const CaseLoads& loads,
                                                                             vlx_base::StopCheck& stop) const {
  return recover_in_chunks(model, cases, stop, [&](size_t i, const CaseRecoveryTables& t) {
    const std::vector<Vec12>& ends = loads.bar_end_loads[i];
    return recover_case(model, cases[i],
                        scatter_full_displacements(map_, rotations_, solution.col(static_cast<Eigen::Index>(i)),
                                                   loads.imposed[i]),
                        loads.full[i], [&](size_t b) { return ends[b]; }, t);
  });
}

// Calls `recover_one` concurrently with different case positions, so it must not write anything
// shared between cases. Results come back in case order, and an empty `cases` gives an empty list.
Result<std::vector<CaseResult>, AnalysisError> StaticPipeline::recover_in_chunks(
    const Model& model, const std::vector<LoadCase>& cases, vlx_base::StopCheck& stop,
    const std::function<CaseResult(size_t, const CaseRecoveryTables&)>& recover_one) const {
  // Self-weight intensities are the same in every case with the same
  // gravity; bar ids, lengths and rigidities are kept once for every case.
  CaseRecoveryTables tables{SelfWeightTable(bars_, cases), standing_span_bars(model, bars_),
                            bar_constants_table(model, bars_)};
  // Recovery is the longest stage of a solve with many cases: it runs in
  // chunks of one case per worker, and `stop` is asked between chunks.
  // Each case is recovered by itself, so the chunking changes no bit.
  const size_t chunk = std::max<size_t>(1, vlx_pool::num_threads());
  std::vector<CaseResult> results;
  // More than a saving: `span_base` will point into this vector, and a reallocation while later
  // cases are appended would leave it dangling.
  results.reserve(cases.size());
  for (size_t first = 0; first < cases.size(); first += chunk) {
    if (first > 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    // The last chunk may be short: 10 cases on 4 workers run as 4, 4 and 2.
    const size_t count = std::min(chunk, cases.size() - first);
    auto part = vlx_pool::parallel_map<CaseResult>(count, [&](size_t k) { return recover_one(first + k, tables); });
    // Span-load polynomials that repeat case 0's (self weight) are held
    // once: the first chunk's cases are compared with it here, the later
    // ones start from its list as they are recovered.
    for (auto& r : part) {
      // Case 0 finds `results` empty and is stored as it is; the rest of the first chunk is then
      // compared with it.
      if (!results.empty() && !tables.span_base) r.bar_forces.share_span_loads(results.front().bar_forces);
      results.push_back(std::move(r));
    }
    if (!tables.span_base && !results.empty()) {
      // Runs once, after the first chunk, and between two parallel maps, so no worker reads
      // `tables` while it is changed.
      results.front().bar_forces.make_span_loads_shared();
      tables.span_base = &results.front().bar_forces;  // `results` holds every case: it does not move
    }
  }
  // Tested after all chunks are done, so one non-finite displacement or reaction in any case fails
  // the whole call, naming the first such case.
  for (const auto& r : results)
    if (!all_finite(r.u_full) || !all_finite(r.reactions)) return Err{non_finite(r.case_id)};
  return results;
}

// Validation yields the index that build_prevalidated relies on, so it must come first. The
// pipeline lives only for this call; a caller with further load cases on the same model saves the
// factorisation by keeping one.
Result<StaticResults, AnalysisError> solve_static(const Model& model, vlx_base::StopCheck& stop) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  auto pipeline = StaticPipeline::build_prevalidated(model, std::move(index).value(), stop);
  if (!pipeline) return Err{std::move(pipeline).error()};
  return pipeline->solve_cases(model, model.load_cases, stop);
}

// Computes y = A·x column by column, adding x[j] times column j into y. `y` is cleared first, so
// it must not overlap `x`. Only stored entries count: a symmetric matrix must have both triangles
// stored for the product to be complete.
void sparse_matvec(const vlx_solver::CscMatrix& a, std::span<const double> x, std::span<double> y) {
  for (double& v : y) v = 0.0;
  const auto& ptr = a.col_ptr();
  const auto& rows = a.row_idx();
  const auto& vals = a.values();
  for (uint64_t j = 0; j < a.cols(); ++j) {
    const double xj = x[j];
    if (xj == 0.0) continue;
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) y[rows[p]] += vals[p] * xj;
  }
}

// Moves the known part of the spring forces to the right-hand side: for a spring entry whose row
// is free and whose column has an imposed value, entry times value is subtracted from the row's
// equation. An entry of -1000 with an imposed 0.002 adds 2 to that equation.
void fold_spring_kfp_into(const std::vector<vlx_solver::Triplet>& springs, const vlx_assembly::DofMap& map,
                          const ImposedList& imposed, std::vector<double>& rhs) {
  if (springs.empty() || imposed.empty()) return;
  std::unordered_map<size_t, double> value;  // the value each DOF finally receives
  // A DOF listed twice keeps the later value and does not sum them, so its displacement is folded
  // in once.
  for (const auto& [j, v] : imposed) value[j] = v;
  for (const auto& s : springs) {
    if (s.value == 0.0) continue;
    auto e = map.equation(s.row);
    // A row without an equation is not solved for, so there is no right-hand side entry to adjust.
    if (!e) continue;
    auto it = value.find(s.col);
    // A column with no imposed value has nothing to move. Several entries for the same pair each
    // contribute, so their effects add up.
    if (it != value.end()) rhs[*e] -= s.value * it->second;
  }
}

}  // namespace vlx_analysis
