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
#include "analysis/residual_check.hpp"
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

// One iterate: u, the cables at it, its residual vector and its norms per
// kind of equation (forces, moments), each entry measured above its
// rounding floor: a few ulps of the terms summed into it (K_ij u_j, the
// load, the cable forces) and of the force change of each cable under the
// rounding of its anchors' positions (its tangent times an ulp of the
// coordinates, of the size of the model's).  `residual` and `tol` are those
// of the kind furthest from its bound.
struct CoupledPoint {
  Eigen::VectorXd u;
  std::vector<CableElementForces> forces;
  Eigen::VectorXd r;
  std::vector<double> floor;  // per free equation; empty until the residual comes within its reach
  ResidualNorms norms;
  double residual = 0.0;
  double tol = 0.0;
  bool converged = false;  // every entry within its bound or its floor
  bool within_tol = false;  // within the bound without the floors' help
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

  // Fills p.r and its norms from p.u and p.forces under load f.
  void residual(CoupledPoint& p, const std::vector<double>& f) const;

  // One iteration from p (whose residual is filled): tangent at p's cables,
  // factorisation, solve, then up to `max_backtracks` halvings of the step
  // until the largest residual entry drops or the residual meets its bound.  p becomes the
  // accepted point.  When no step lowers a residual that is within reach of
  // its rounding floor, p stays and counts as converged; on failure p is
  // unchanged.
  vlx_base::Status<StepFailure> iterate(CoupledPoint& p, const std::vector<double>& f,
                                        const statics::ImposedList& imposed, uint64_t max_backtracks);

  // A converged p that met its bound only at the rounding floor: full steps
  // are taken while each still lowers the largest residual entry, so the
  // state is the best the rounding allows wherever the model sits, at most
  // `max_steps` of them (counted into `iterations`).
  void settle(CoupledPoint& p, const std::vector<double>& f, const statics::ImposedList& imposed, uint64_t max_steps,
              uint64_t& iterations);

  // The matrix last factorised (for callers that reuse the tangent).
  const vlx_solver::CscMatrix& tangent() const { return tangent_; }

 private:
  vlx_base::Status<StepFailure> factor_tangent(const std::vector<CableElementForces>& forces);
  // Per full DOF (node axes), the rounding bound of the cable forces there.
  void cable_rounding(const CoupledPoint& p, std::vector<double>& out) const;
  // The norms of p's residual, with or without p.floor.
  ResidualNorms tally(const CoupledPoint& p, const std::vector<double>& f, double cables_scale, bool with_floor) const;
  // Whether every kind's residual is within a bound of its entries' floors.
  bool within_reach_of_floor(const CoupledPoint& p, const std::vector<double>& f) const;

 public:
  // Fills p.floor: each entry's rounding floor at p (under load f).
  void fill_floor(CoupledPoint& p, const std::vector<double>& f) const;

 private:

  CoupledProblem pb_;
  std::vector<vlx_solver::Triplet> triplets_;
  vlx_solver::CscMatrix tangent_;
  std::vector<uint64_t> positions_;  // value position of each triplet in tangent_
  vlx_solver::ReusableLdlt factor_;  // analysed on the first tangent
  std::vector<unsigned char> kinds_;  // per free equation
  std::vector<double> row_abs_;       // sum_j |K_ij| per free equation
  size_t cables_per_node_ = 0;        // the most cables one node holds
  mutable std::vector<double> ku_, c_, abs_, round_;
};

}  // namespace vlx_analysis::cable_static
