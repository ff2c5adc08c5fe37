// The Newton iteration shared by cable statics and the cable increment: a
// linear frame K plus exact catenary cables, solved for the free-DOF vector
// u with an LDLT tangent of fixed pattern (one symbolic analysis per solve,
// numeric refactorisations after) and a halving line search.
//
// The cables sit at the total displacement base + (u scattered with the
// imposed displacements); the residual is
//   r = F - K u - (c - b)  on the free DOFs,
// c the cables' resisting forces (node axes) at that state and b a frozen
// base resisting vector (absent for a solve from scratch).
#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "analysis/cable_static/cable_setup.hpp"
#include "analysis/statics/recovery.hpp"
#include "assembly/assembly_error.hpp"
#include "base/result.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/reusable_ldlt.hpp"
#include "solver/solve_error.hpp"
#include "solver/symbolic_structure.hpp"

namespace vlx_analysis::cable_static {

struct CoupledProblem {
  const vlx_assembly::DofMap& map;
  const vlx_assembly::NodeRotations& rotations;
  const vlx_solver::CscMatrix& k;  // frame stiffness, free DOFs
  const NodeCoords& coords;
  const std::vector<CableSetup>& cables;
  const vlx_cable::kernel::CableSolveOptions& catenary;
  const std::vector<double>* base_u = nullptr;          // full layout, global axes
  const std::vector<double>* base_resisting = nullptr;  // b, full layout, node axes
  double tol_rel = 1e-10;
};

// One iterate: u, the cables at it, its residual vector and the pair
// (residual, tolerance), with the scale of the tolerance and the rounding
// floor: the residual that rounding alone leaves in its evaluation, a few
// ulps of the largest term summed into a residual entry (K_ij u_j, the
// load, a cable force and the force change of a cable under the rounding of
// its anchor coordinates).
struct CoupledPoint {
  Eigen::VectorXd u;
  std::vector<CableElementForces> forces;
  Eigen::VectorXd r;
  double residual = 0.0;
  double tol = 0.0;
  double scale = 0.0;
  double floor = 0.0;
};

// Why an iteration stopped: a tangent that would not build or factor, or a
// line search that found no better point.
struct StepFailure {
  enum class Kind { Build, Solve, LineSearch };
  Kind kind = Kind::LineSearch;
  std::optional<vlx_assembly::AssemblyError> build;
  std::optional<vlx_solver::SolveError> solve;
};

class CoupledNewton {
 public:
  // `triplets`: the frame entries followed by the cables' reserved slots.
  CoupledNewton(const CoupledProblem& problem, std::vector<vlx_solver::Triplet> triplets);

  // The total full-layout displacement of u with the imposed values.
  std::vector<double> total(const Eigen::VectorXd& u, const statics::ImposedList& imposed) const;

  vlx_base::Result<std::vector<CableElementForces>, CableFailure> eval(const Eigen::VectorXd& u,
                                                                       const statics::ImposedList& imposed) const;

  // Fills p.r, p.residual and p.tol from p.u and p.forces under load f.
  void residual(CoupledPoint& p, const std::vector<double>& f) const;

  // One iteration from p (whose residual is filled): tangent at p's cables,
  // factorisation, solve, then up to `max_backtracks` halvings of the step
  // until the residual drops or meets its tolerance.  p becomes the
  // accepted point; on failure p is unchanged.
  vlx_base::Status<StepFailure> iterate(CoupledPoint& p, const std::vector<double>& f,
                                        const statics::ImposedList& imposed, uint64_t max_backtracks);

  // The matrix last factorised (for callers that reuse the tangent).
  const vlx_solver::CscMatrix& tangent() const { return tangent_; }

 private:
  vlx_base::Status<StepFailure> factor_tangent(const std::vector<CableElementForces>& forces);
  double rounding_floor(const CoupledPoint& p, const std::vector<double>& f) const;

  CoupledProblem pb_;
  std::vector<vlx_solver::Triplet> triplets_;
  vlx_solver::CscMatrix tangent_;
  std::vector<uint64_t> positions_;  // value position of each triplet in tangent_
  vlx_solver::ReusableLdlt factor_;  // analysed on the first tangent
  mutable std::vector<double> ku_, c_, abs_;
};

// Largest |x| over the entries, NaN skipped; 0 for none.
double max_abs_skip_nan(const double* x, size_t n);

}  // namespace vlx_analysis::cable_static
