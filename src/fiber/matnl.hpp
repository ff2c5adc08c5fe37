// The material-nonlinear static solve: chosen bars are force-based fibre
// elements, the others stay linear; load substeps, a full Newton iteration
// whose step is halved only on an inadmissible state or a divergence, one
// symbolic analysis per solve (supernodal Cholesky; LDLT where a tangent is
// not positive definite).
// Small displacements, nodal forces and rigid supports only; everything
// outside that surface is refused up front.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "fiber/fiber_bar_spec.hpp"
#include "fiber/frame.hpp"
#include "model/model.hpp"

namespace vlx_fiber::matnl {

struct MatNlOptions {
  frame::FrameEvalOptions frame;
  uint64_t max_iterations = 60;
  double tol_rel = 1e-10;
  double tol_abs = 0.0;
  uint64_t substeps = 1;
  uint64_t max_backtracks = 40;
  bool corotational = false;
  bool phasing = false;
};

struct StationState {
  double xi = 0.0;
  engine::StrainPlane plane;
  engine::SectionResultants resultants;
};

struct MaterialNlResults {
  std::vector<double> u_full;     // six per node: dx, dy, dz, rx, ry, rz
  std::vector<double> reactions;  // six per node: f_int - F
  std::vector<std::pair<int64_t, frame::Vec6>> basic_forces;  // N, T, Mz1, Mz2, My1, My2
  std::vector<std::pair<int64_t, std::vector<StationState>>> section_states;
  std::vector<double> residual_history;
  std::vector<int64_t> node_ids;
  uint64_t iterations = 0;
};

struct MaterialNlError {
  enum class Kind {
    BadOptions,
    CaseCount,
    Cables,
    Corotational,
    Phasing,
    UnknownBar,
    TwoSpecs,
    UnsupportedBarFeature,
    NonRigidSupport,
    LoadClass,
    NonFiniteLoad,
    FreeNode,
    Element,
    Analysis,
    NotConverged,
  };
  Kind kind = Kind::BadOptions;
  std::string text;        // BadOptions text, feature, support kind, load class, load component
  int64_t id = 0;          // bar or node id
  uint64_t count = 0;      // CaseCount count, FreeNode component
  frame::FrameElemError element;                       // Element
  std::vector<vlx_analysis::AnalysisError> analysis;   // Analysis (one entry)
  std::vector<double> history;                         // NotConverged
  uint64_t substep = 0, substeps = 0, iterations = 0;  // NotConverged
  double residual = 0.0, tol = 0.0;                    // NotConverged
  std::string message() const;
};

using Mat3 = frame::Mat3;
using Mat12 = frame::Mat12;

// T^T K T, T = blockdiag(R, R, R, R), R the local axes as rows.
Mat12 congruence12(const Mat3& r, const Mat12& k);

// `stop` is asked before every substep and every Newton iteration; a stop
// ends the solve with the Analysis error "interrupted".
vlx_base::Result<MaterialNlResults, MaterialNlError> solve_material_nl(
    const vlx_model::Model& model, const std::vector<FiberBarSpec>& specs, const MatNlOptions& options,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_fiber::matnl
