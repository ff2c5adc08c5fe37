// Cylindrical (Crisfield) arc-length continuation of the model's one load
// case on the co-rotational system: every step moves a fixed length in the
// space of the free displacements with the load factor as an unknown, so
// the path can turn back at a limit load.  Each converged point records its
// load factor, displacements and the negative-pivot count of its tangent;
// a change of that count marks a crossed critical point.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/arc_length/load_direction.hpp"
#include "analysis/corot/nonlinear_error.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::arc_length {

struct ArcOptions {
  double arc_length = 0.0;
  uint64_t max_steps = 100;
  uint64_t max_iterations = 20;
  double tol_rel = 1e-10;
  double tol_abs = 0.0;
  uint64_t max_cuts = 8;
  uint64_t desired_iterations = 0;  // 0: no step-length adaptation
  double stop_lambda = std::numeric_limits<double>::infinity();
  double stop_disp_inf = std::numeric_limits<double>::infinity();
};

struct ArcPoint {
  std::vector<double> displacements;  // 6 per node, node order, 0 on fixed DOFs
  double lambda = 0.0;
  uint64_t n_neg = 0;
};

struct ArcTrace {
  std::vector<ArcPoint> points;      // the unloaded point first
  std::vector<uint64_t> crossings;   // indices whose n_neg differs from the point before
  std::vector<vlx_model::Id> node_ids;
  uint64_t total_iterations = 0;
  uint64_t total_cuts = 0;
};

// Why the last attempt of a step failed.
enum class ArcAttemptEnd : uint8_t {
  Residual,         // the residual stayed above its bound (iteration cap or not finite)
  NoDirection,      // the tangent gave no finite, non-zero load direction
  ElementRefused,   // an element refused the trial state (`detail` says which and why)
  SingularTangent,  // a zero or non-finite pivot in the corrector's tangent
  NoRoot,           // the arc-length constraint has no real root for the load factor
  SingularAtPoint,  // the tangent of the converged point is singular
};

struct ArcStepFailure {
  ArcTrace trace;  // every point converged before the failure
  uint64_t step = 0;
  double delta_l = 0.0;
  uint64_t cuts = 0;
  uint64_t iterations = 0;
  double residual = 0.0;
  double tol = 0.0;
  ArcAttemptEnd end = ArcAttemptEnd::Residual;
  std::string detail;
};

class ArcError {
 public:
  enum class Kind : uint8_t { BadOptions, Corot, ZeroLoad, NotPositiveDefinite, StepFailed, Stalled, NonFiniteLoad };

  static ArcError bad_options(std::string text);
  static ArcError corot(corot::NonlinearError e);
  static ArcError zero_load();
  // A nodal force of the load case is NaN or infinite (named in the text).
  static ArcError non_finite_load(const NonFiniteLoad& load);
  // `loose`: "; " and what a mechanism leaves loose, or empty.
  static ArcError not_positive_definite(uint64_t negative, std::string loose = {});
  static ArcError step_failed(ArcStepFailure f);
  // max_steps ran out while cuts held the arc length below arc_length / 16:
  // the trace crawled and stopped short of the path it was asked to cover.
  // The failure carries the trace, the step count, the arc length in force
  // and the cuts of the whole trace.
  static ArcError stalled(ArcStepFailure f);

  Kind kind() const { return kind_; }
  const ArcStepFailure* step_failure() const { return failure_.get(); }
  std::string message() const;

 private:
  explicit ArcError(Kind k) : kind_(k) {}
  Kind kind_;
  std::string text_;
  uint64_t count_ = 0;
  std::optional<corot::NonlinearError> corot_;
  std::shared_ptr<const ArcStepFailure> failure_;
};

// Asked between corrector iterations; returning true ends the trace with
// the Corot kind around the Interrupted nonlinear error.
vlx_base::Result<ArcTrace, ArcError> arc_length_trace(const vlx_model::Model& model, const ArcOptions& options,
                                                      vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::arc_length
