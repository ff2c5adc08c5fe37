// Coupled cable-frame statics: the equilibrium of a linear frame carrying
// elastic catenary cable elements, each solved exactly at the current
// positions of its anchors, by Newton iteration on the coupled system with
// optional equal load substeps.  The one place a model with cables is solved
// from scratch; the result holds the model's single load case, marked
// non-superposable.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "cable/cable_error.hpp"
#include "cable/catenary.hpp"
#include "cable/catenary_options.hpp"
#include "model/model.hpp"

namespace vlx_analysis::cable_static {

struct CableStaticOptions {
  vlx_cable::kernel::CableSolveOptions catenary;
  uint64_t max_iterations = 60;  // Newton iterations per substep
  double tol_rel = 1e-10;
  uint64_t substeps = 1;
  uint64_t max_backtracks = 40;  // rejected line-search trials per iteration
};

// The force channel of one cable at the converged state.
struct CableForceRecord {
  int64_t cable_id = 0;
  std::array<double, 3> f1{};  // force of the cable on its first anchor, global axes
  std::array<double, 3> f2{};  // on its second anchor
  double h = 0.0;              // horizontal tension
  double t1 = 0.0;             // end tensions
  double t2 = 0.0;
  vlx_cable::kernel::CableRegime regime = vlx_cable::kernel::CableRegime::Exact;
  bool taut_series = false;
  bool operator==(const CableForceRecord&) const = default;
};

struct CableStaticResults {
  // One case: displacements, reactions (cable pulls included), bar forces.
  statics::StaticResults results;
  std::vector<CableForceRecord> cable_forces;  // model order
  uint64_t iterations = 0;                     // summed over the substeps
  // Per free equation (DOF-map order, node axes), the rounding floor of the
  // converged residual: what the state's equilibrium is resolved to.
  std::vector<double> residual_floor;
};

class CableStaticError {
 public:
  enum class Kind : uint8_t {
    BadOptions,
    NoCables,
    CaseCount,
    FreeDofWithoutStiffness,
    Cable,
    Analysis,
    WarmStartLength,
    NotConverged,
    Interrupted,  // the caller's stop request answered true
  };

  static CableStaticError bad_options(std::string text);
  static CableStaticError no_cables();
  static CableStaticError case_count(uint64_t count);
  static CableStaticError free_dof_without_stiffness(int64_t node, uint64_t component);
  static CableStaticError cable(int64_t cable, vlx_cable::CableError error);
  static CableStaticError analysis(AnalysisError error);
  static CableStaticError warm_start_length(uint64_t model_dofs, uint64_t given);
  static CableStaticError not_converged(uint64_t substep, uint64_t substeps, uint64_t iterations, double residual,
                                        double tol);
  static CableStaticError interrupted();

  Kind kind() const { return kind_; }
  const AnalysisError* analysis_error() const { return analysis_ ? &*analysis_ : nullptr; }
  const vlx_cable::CableError* cable_error() const { return cable_ ? &*cable_ : nullptr; }
  std::string message() const;

 private:
  explicit CableStaticError(Kind k) : kind_(k) {}
  Kind kind_;
  std::string text_;
  int64_t id_ = 0;
  uint64_t n0_ = 0, n1_ = 0, n2_ = 0;
  double x0_ = 0.0, x1_ = 0.0;
  std::optional<vlx_cable::CableError> cable_;
  std::optional<AnalysisError> analysis_;
};

// Solves the model's single load case with its cables.  `u0`, when given,
// is a full-layout starting displacement (6 global components per node);
// it changes the iteration path, not the equilibrium.  `stop` is asked
// before every Newton iteration; true stops the solve with the Interrupted
// error.
vlx_base::Result<CableStaticResults, CableStaticError> solve_cable_static_impl(
    const vlx_model::Model& model, const CableStaticOptions& options, const std::vector<double>* u0 = nullptr,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::cable_static
