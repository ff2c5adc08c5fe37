// StaticPipeline: the factor-once linear static solver of one validated
// model.  Built once (DOF numbering, bar records, springs, K and its
// Cholesky factor), then immutable: any number of load cases are solved on
// the one factor behind a residual gate and recovered, the per-case stages
// running on the pool and reading the pipeline without locks.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include <Eigen/Core>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/recovery.hpp"
#include "analysis/statics/solve_phases.hpp"
#include "analysis/statics/static_results.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "solver/cholesky_factor.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::statics {

namespace accuracy {
struct Tables;
}

// The load vectors of all cases solved together, each list in case order.
struct CaseLoads {
  std::vector<std::vector<double>> full;
  std::vector<std::vector<double>> rhs;
  std::vector<std::vector<vlx_elements::Vec12>> bar_end_loads;
  std::vector<ImposedList> imposed;
};

// One case solved on the pipeline's factor, before recovery.
struct SolvedCase {
  vlx_assembly::LoadVectors loads;
  Eigen::MatrixXd solution;  // n_free x 1
  std::vector<double> u_full;
};

// What a pipeline build does with a model whose supports leave no DOF free.
enum class AllFixed {
  Refuse,  // the assembly error "no free DOFs after supports"
  Solve,   // an empty system: every case's answer is its fixed-end forces
};

class StaticPipeline {
 public:
  // Numbers, assembles and factors a model that `Model::validate` accepted
  // (index is the one it returned).  Models with cable elements are refused.
  // `stop` is asked between numbering, assembly and factorization.
  static vlx_base::Result<StaticPipeline, AnalysisError> build_prevalidated(
      const vlx_model::Model& model, vlx_model::Index index,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never(), SolvePhases* phases = nullptr);
  static vlx_base::Result<StaticPipeline, AnalysisError> build_prevalidated(
      const vlx_model::Model& model, vlx_model::Index index, AllFixed all_fixed,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never(), SolvePhases* phases = nullptr);

  // Every case solved and recovered, with the model's node-id index.  `stop`
  // is asked between load assembly, the solve, the residual gate and recovery.
  vlx_base::Result<StaticResults, AnalysisError> solve_cases(
      const vlx_model::Model& model, const std::vector<vlx_model::LoadCase>& cases,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never(), SolvePhases* phases = nullptr) const;
  vlx_base::Result<std::vector<CaseResult>, AnalysisError> solve_cases_prepared(
      const vlx_model::Model& model, const std::vector<vlx_model::LoadCase>& cases,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never(), SolvePhases* phases = nullptr) const;
  // solve_cases for a caller that needs the pipeline no more: the factor and
  // the stiffness are let go once every case is solved and accepted, before
  // the recovery (which reads neither), so that the cases' results do not
  // stand beside them at the solve's peak of memory.
  vlx_base::Result<StaticResults, AnalysisError> solve_cases_last(
      const vlx_model::Model& model, const std::vector<vlx_model::LoadCase>& cases,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never(), SolvePhases* phases = nullptr) &&;

  // One multi-column solve of the right-hand sides, then the residual gate
  // (`imposed` as there).
  vlx_base::Result<Eigen::MatrixXd, AnalysisError> solve_gated(
      const std::vector<vlx_model::LoadCase>& cases, const std::vector<std::vector<double>>& rhs,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never(), SolvePhases* phases = nullptr,
      const std::vector<ImposedList>* imposed = nullptr) const;
  // Accepts each column at a backward error |F - K u| / (|K| |u| + |F|)
  // (largest magnitudes) of at most 1e-4, after one refinement step if
  // needed; corrected columns replace the originals.  `imposed`, when
  // given, holds each case's imposed support displacements (the forces of
  // the bars they move are judged with them).
  vlx_base::Status<AnalysisError> residual_gate(const std::vector<vlx_model::LoadCase>& cases,
                                                const std::vector<std::vector<double>>& rhs,
                                                Eigen::MatrixXd& solution,
                                                const std::vector<ImposedList>* imposed = nullptr) const;

  // The single-case road of the drivers (runs on the calling thread).
  vlx_base::Result<SolvedCase, AnalysisError> solve_case(const vlx_model::LoadCase& lc) const;
  vlx_base::Result<CaseResult, AnalysisError> recover_case_result(const vlx_model::Model& model,
                                                                  const vlx_model::LoadCase& lc,
                                                                  SolvedCase solved) const;

  // Recovery of every case, one task per case; the first case (in order)
  // with a non-finite displacement or reaction fails.  `stop` is asked
  // between chunks of cases.
  vlx_base::Result<std::vector<CaseResult>, AnalysisError> recover_cases(
      const vlx_model::Model& model, const std::vector<vlx_model::LoadCase>& cases,
      const Eigen::MatrixXd& solution, const CaseLoads& loads,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never()) const;

  // Node id -> position; a later duplicate replaces an earlier one.
  static std::unordered_map<vlx_model::Id, size_t> node_index(const std::vector<vlx_model::Node>& nodes);

  const vlx_model::Index& index() const { return index_; }
  const vlx_assembly::DofMap& dof_map() const { return map_; }
  const vlx_assembly::NodeRotations& node_rotations() const { return rotations_; }
  const std::vector<vlx_assembly::BarKinematics>& bars() const { return bars_; }
  const std::vector<vlx_solver::Triplet>& springs() const { return springs_; }
  const vlx_solver::CscMatrix& stiffness() const { return k_; }
  // The factor of K; a pipeline built with no free DOF has none.
  const vlx_solver::CholeskyFactor& factor() const;
  // Whether the condition of K may cost a solution digits beyond what the
  // residual gate's backward error shows: then every solve behind the gate
  // takes the accuracy steps, and a product read from one solve for many
  // loads (an influence line's adjoint) is vouched for by none of them.
  bool condition_costs_digits() const { return accuracy_ != nullptr; }
  // What the accuracy steps read (what K's sums rounded away among it),
  // made with the pipeline where the condition of K may cost digits; null
  // elsewhere.
  const accuracy::Tables* accuracy_tables() const { return accuracy_.get(); }

 private:
  // What the recovery of every case of one solve shares.
  struct CaseRecoveryTables {
    SelfWeightTable weights;
    std::vector<SpanBar> standing;
    std::vector<size_t> area_law;  // area_law_bars
    SharedBarConstants constants;
    // Case 0's bar results once recovered: later cases keep only where
    // their span loads differ from its (self weight in every case).
    const BarResults* span_base = nullptr;
  };
  // What the recovery of one case reads: its full displacements, its global
  // nodal loads and its bars' local end loads, either formed again for the
  // recovery (`formed`) or held by the caller (`full`, `ends`).
  struct CaseRecoveryInput {
    std::vector<double> u_full;
    std::optional<vlx_assembly::RecoveryLoads> formed;
    const std::vector<double>* full = nullptr;
    const std::vector<vlx_elements::Vec12>* ends = nullptr;
  };
  // Recovery of cases 0..n-1 from input(i), in chunks; a few cases at a time
  // step through the bars together.  With `free` (column i for case i), the
  // cases derive their end displacements from it (RecoveryFrame::free);
  // `imposed` then holds each case's imposed support displacements.
  vlx_base::Result<std::vector<CaseResult>, AnalysisError> recover_in_chunks(
      const vlx_model::Model& model, const std::vector<vlx_model::LoadCase>& cases, vlx_base::StopCheck& stop,
      const std::function<CaseRecoveryInput(size_t)>& input, SharedFreeDisplacements free = nullptr,
      const std::vector<ImposedList>* imposed = nullptr) const;
  StaticPipeline(vlx_model::Index index, vlx_assembly::DofMap map, vlx_assembly::NodeRotations rotations,
                 std::vector<vlx_assembly::BarKinematics> bars, std::vector<vlx_solver::Triplet> springs,
                 vlx_solver::CscMatrix k, std::optional<vlx_solver::CholeskyFactor> factor);

  // solve_cases_prepared, calling `solved` once the cases are solved and
  // accepted, before their recovery.
  vlx_base::Result<std::vector<CaseResult>, AnalysisError> solve_and_recover(
      const vlx_model::Model& model, const std::vector<vlx_model::LoadCase>& cases, vlx_base::StopCheck& stop,
      SolvePhases* phases, const std::function<void()>& solved) const;
  StaticResults results_record(const vlx_model::Model& model, std::vector<CaseResult> cases,
                               SolvePhases* phases) const;

  void fold_springs(const ImposedList& imposed, std::vector<double>& rhs) const;
  // r = F - K u on the first m entries (the rest zero), accumulated in
  // extended precision and rounded; returns the largest |r|.
  double residual(const double* f, size_t m, const double* u, std::vector<double>& r) const;

  vlx_model::Index index_;
  vlx_assembly::DofMap map_;
  vlx_assembly::NodeRotations rotations_;
  std::vector<vlx_assembly::BarKinematics> bars_;
  std::vector<vlx_solver::Triplet> springs_;
  vlx_solver::CscMatrix k_;
  std::optional<vlx_solver::CholeskyFactor> factor_;  // none when nothing is free
  double k_norm_ = 0.0;  // largest absolute column sum of k_
  double extent_ = 0.0;  // accuracy::bars_extent of the model
  // What the gate's accuracy steps read, made with the pipeline when the
  // condition of K, scaled by its diagonal, may cost a solution more digits
  // than the gate's backward error shows.
  std::shared_ptr<const accuracy::Tables> accuracy_;
  // Else made at the first case that moves a support (`moved_tables`): the
  // forces such a case makes in a short bar beside the support owe a share
  // to the rounding of the motion, which the condition of K does not show.
  struct LazyTables;
  std::shared_ptr<LazyTables> lazy_accuracy_;
  vlx_base::Result<std::shared_ptr<const accuracy::Tables>, AnalysisError> moved_tables() const;
  // The bar records with their releases taken off, kept only when some bar
  // has a release: the load assembly on them gives the loads before
  // condensation, from which released end rotations are recovered.
  std::vector<vlx_assembly::BarKinematics> unreleased_bars_;
  // End nodes, axes and offsets of bars_, shared by every case recovered
  // here: the cases derive their bar end displacements from them.
  SharedBarPlacements placements_;
};

// Validation, pipeline build and the solve of every load case in model order.
// A stop asked between two stages ends the solve with AnalysisError::interrupted().
// `phases`, when given, receives the time of each stage.
vlx_base::Result<StaticResults, AnalysisError> solve_static(const vlx_model::Model& model,
                                                            vlx_base::StopCheck& stop = vlx_base::StopCheck::never(),
                                                            SolvePhases* phases = nullptr);

// y = A x over the stored entries of A (no symmetry assumed); columns whose x
// entry is exactly 0 are skipped.
void sparse_matvec(const vlx_solver::CscMatrix& a, std::span<const double> x, std::span<double> y);

// y_i = sum_j |A_ij x_j|: the magnitudes that A x sums, whose rounding is
// the floor of a residual formed with A x.
void sparse_abs_matvec(const vlx_solver::CscMatrix& a, std::span<const double> x, std::span<double> y);

// Moves the spring coupling between free DOFs and displaced restrained DOFs
// to the right-hand side: f[eq(r)] -= k * value(c) for each spring (r, c, k).
void fold_spring_kfp_into(const std::vector<vlx_solver::Triplet>& springs, const vlx_assembly::DofMap& map,
                          const ImposedList& imposed, std::vector<double>& rhs);

}  // namespace vlx_analysis::statics
