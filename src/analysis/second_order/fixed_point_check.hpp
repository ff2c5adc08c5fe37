// The convergence test of a P-Delta fixed point, [K - G(N(u))] u = f, for
// the second-order analysis and the second-order stage increment.  Each pass
// measures the change of u per kind (translations against translations,
// rotations against rotations) and the residual f - K u + G u per kind of
// equation, each entry above its rounding floor (a few ulps of |f_i| +
// sum_j |K_ij u_j| + sum_j |G_ij u_j|).  A pass whose residual lies within
// its floor throughout drives the next iterate by rounding alone: the move
// that follows it is noise, and the iterate has stopped moving at its floor.
// The floors also bound how finely u is resolved: the tangent's response to
// them is the move rounding alone can make, which a stiff member (a joint
// zone drawn as a bar, whose axial force is a small difference of large
// products) raises far above any fixed tolerance.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/residual_check.hpp"
#include "assembly/dof_map.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_solver {
class ReusableLdlt;
}

namespace vlx_analysis::second_order {

struct PassMeasure {
  double rel_du = 0.0;   // largest change of u since the last iterate, relative to u, over the kinds
  double rel_res = 0.0;  // largest residual above its floor, relative to its kind's scale
  bool converged = false;
};

class FixedPointCheck {
 public:
  FixedPointCheck(const vlx_assembly::DofMap& map, double tol_rel_du, double tol_rel_res);

  // The pass that produced u from prev by the factor `tangent`: G is the
  // geometric stiffness at u.  Converged when the residual passes (per kind,
  // above its floor) and either u moved per kind by at most tol_rel_du or
  // by what the tangent's response to the residual floors moves it (its
  // resolution), or the pass before left a residual within its floor; an
  // iterate that did not move at all is a fixed point of the rounded
  // iteration and is taken as it is.  `g_rounding`, when given, is the
  // geometric stiffness of the rounding of the axial forces
  // (GeometricField::axial_rounding): what rounding of the displacements
  // leaves in G u joins each entry's floor.
  PassMeasure judge(const vlx_solver::CscMatrix& k, const vlx_solver::CscMatrix& g, std::span<const double> f,
                    std::span<const double> u, std::span<const double> prev, const vlx_solver::ReusableLdlt& tangent,
                    const vlx_solver::CscMatrix* g_rounding = nullptr);

 private:
  std::vector<unsigned char> kinds_;
  double tol_du_, tol_res_;
  std::vector<double> ku_, gu_, aku_, agu_, aru_, floor_;
  bool last_at_floor_ = false;
};

}  // namespace vlx_analysis::second_order
