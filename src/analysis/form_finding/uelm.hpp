// Two-stage form finding of one earth-anchored suspension span in the global
// X-Z plane.  Stage 1 is closed form: the hanger loads (and the cable weight
// per horizontal length) on a simply supported beam of the span give the
// horizontal tension H from the sag at one node (H sag = beam moment there),
// the funicular node elevations (chord minus moment / H) and each segment's
// unstrained length from the elastic catenary at H.  Stage 2 solves the
// coupled statics of the model with those lengths.  An outer loop corrects
// the stage-1 inputs (a virtual sag, a virtual abscissa of the sag node, an
// elevation offset per node) by Newton steps on the deviations from the
// first pass's profile until they fall within tolerance.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/cable_static/cable_static.hpp"
#include "analysis/form_finding/form_finding_error.hpp"
#include "analysis/form_finding/initial_state.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "cable/catenary_options.hpp"
#include "model/model.hpp"

namespace vlx_analysis::form_finding {

struct UelmSpan {
  double x_left = 0.0, z_left = 0.0;    // left anchor
  double x_right = 0.0, z_right = 0.0;  // right anchor
  std::vector<double> hanger_x;         // one per interior cable node, strictly increasing inside the span
  std::vector<double> hanger_load;      // downward load of each hanger
  uint64_t sag_node = 0;                // index into hanger_x of the node whose sag is given
  double sag = 0.0;                     // below the chord at that node
  double ea = 0.0;
  double w = 0.0;  // cable weight per length
};

// The span's place in the model.
struct UelmMap {
  std::vector<int64_t> segment_cables;  // left to right, one more than the hangers
  std::vector<int64_t> cable_nodes;     // interior nodes, left to right, one per hanger
};

// The outer loop's correction of the stage-1 inputs.
struct UelmCorrection {
  std::vector<double> dz;   // per interior node
  double sag = 0.0;         // virtual sag
  double sag_x = 0.0;       // virtual abscissa of the sag node
};

struct UelmStage1 {
  double h = 0.0;
  std::vector<double> node_z;      // per interior node
  std::vector<double> segment_l0;  // per segment, one more than the nodes
};

struct UelmResults {
  std::vector<double> segment_l0;       // of the last stage 1, the lengths of the final state
  std::vector<double> target_z;         // the first pass's node elevations
  std::vector<double> deviations;       // per node: final z minus target; then the sag node's x minus sag_x
  std::vector<double> deviation_trace;  // largest |deviation| of every pass
  cable_static::CableStaticResults state;
  double h = 0.0;
  double sag_x = 0.0;  // nominal abscissa of the sag node
  double max_deviation = 0.0;
  double span_scale = 1.0;
  uint64_t passes = 0;  // corrections applied (the difference probes of the Jacobian not counted)
};

// Stage 1 alone; touches no model.
vlx_base::Result<UelmStage1, FormFindingError> stage1_with(const UelmSpan& span,
                                                           const std::optional<UelmCorrection>& correction,
                                                           const vlx_cable::kernel::CableSolveOptions& catenary);

// `options.max_iterations` caps the outer passes; the model is read only.
// `stop`, asked before every statics solve and Newton iteration, ends the run
// with Interrupted.
vlx_base::Result<UelmResults, FormFindingError> solve_uelm(const vlx_model::Model& model, const UelmSpan& span,
                                                           const UelmMap& map, const FormFindingOptions& options,
                                                           vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::form_finding
