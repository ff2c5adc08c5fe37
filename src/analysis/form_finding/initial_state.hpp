// Initial-state form finding: the unstrained lengths of chosen cables and the
// unstrained-length shortenings of chosen bars that bring chosen nodes, under
// the coupled cable-frame statics of the model's single load case, to given
// absolute coordinates.  Gauss-Newton on the target deviations: every
// evaluation re-solves the full nonlinear statics; the Jacobian comes from
// one LDLT factorisation of the coupled tangent and one back-substitution per
// unknown; the step from the SVD least-squares solve with its rank guard,
// bounded per unknown and halved until the deviation falls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/cable_static/cable_static.hpp"
#include "analysis/form_finding/form_finding_error.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "cable/cable_element.hpp"
#include "model/model.hpp"

namespace vlx_analysis::form_finding {

// What one unknown stands for: a cable element's unstrained length L0, or a
// bar's shortening delta (positive shortens), applied as the imposed axial
// strain -delta / L of the bar's chord length L.
struct FormFindingUnknown {
  enum class Kind : uint8_t { Cable, Bar };
  Kind kind = Kind::Cable;
  int64_t id = 0;
  bool operator==(const FormFindingUnknown&) const = default;
};

// The absolute final coordinate `value` of translation `comp` (0 x, 1 y,
// 2 z) of a node.
struct FormFindingTarget {
  int64_t node = 0;
  uint64_t comp = 0;
  double value = 0.0;
};

struct FormFindingOptions {
  uint64_t max_iterations = 30;   // accepted Gauss-Newton steps (outer passes for the suspension span)
  double tol_dev_rel = 1e-9;      // deviation tolerance relative to the span scale
  double svd_rank_tol = 1e-10;    // in (0, 1)
  uint64_t max_step_halvings = 8;
  cable_static::CableStaticOptions inner;
  bool least_squares = false;     // admit more targets than unknowns
};

struct FormFindingResults {
  std::vector<double> values;           // cable L0 or bar delta, unknown order
  std::vector<double> deviations;       // deformed coordinate minus target, target order
  std::vector<double> deviation_trace;  // largest |deviation| at the start, then after each accepted step
  cable_static::CableStaticResults state;
  double max_deviation = 0.0;
  double span_scale = 1.0;
  uint64_t iterations = 0;  // accepted steps
  double sigma_ratio = 1.0;  // of the last SVD solve; 1 when no step was needed
};

// More targets than this are refused: the Jacobian and its SVD are dense.
inline constexpr uint64_t kGaussNewtonCap = 4096;

// The model is read only; the work happens on a copy.  `stop`, asked before
// every statics solve and between Newton iterations, ends the run with
// Interrupted when it answers true.
vlx_base::Result<FormFindingResults, FormFindingError> solve_initial_state(
    const vlx_model::Model& model, const std::vector<FormFindingUnknown>& unknowns,
    const std::vector<FormFindingTarget>& targets, const std::vector<double>& init, const FormFindingOptions& options,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The diagonal of the axis-aligned box around every node, raised to 1 when
// smaller (or not a number).
double span_scale(const vlx_model::Model& model);

// Largest |x| over the entries, NaN skipped, folded from 0.  With `terms`
// (per entry, the size of the numbers it is formed from: a coordinate, a
// displacement and a target), an entry within a few ulps of its terms is
// rounding and counts 0: a node placed far from the origin is resolved no
// finer than its coordinates.
double max_abs_deviation(const std::vector<double>& x, const std::vector<double>& terms = {});

}  // namespace vlx_analysis::form_finding
