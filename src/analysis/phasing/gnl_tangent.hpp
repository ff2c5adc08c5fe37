// The tangent of a second-order stage increment on one sparsity pattern for
// every axial field: K_e - KG(N) with a slot at every position the
// geometric stiffness of any field can reach.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/phasing/phasing_error.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::phasing {

// The structural template is the geometric pattern of the bars (a unit
// axial force on every bar, the whole rotation block of every node a rigid
// arm reaches); each bar's unit entries are kept with their template slots,
// so KG of a field is a scaled scatter, plus the arms' entries of a bar on
// rigid offsets, summed bar after bar as the assembler sums it (the same
// values, bit for bit).  The tangent's pattern is the
// union of K_e's and the template's, fixed for the object's life: every
// tangent it gives can be refactored on one symbolic analysis.
class SecondOrderTangent {
 public:
  static vlx_base::Result<SecondOrderTangent, PhasingError> make(
      const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& map,
      const vlx_assembly::NodeRotations& rotations, const vlx_solver::CscMatrix& ke);

  // KG of the field (indexed by bar position) on the template; it stays the
  // current geometric stiffness until the next call.
  const vlx_solver::CscMatrix& set_field(const vlx_assembly::GeometricField& field);
  const vlx_solver::CscMatrix& geometric() const { return kg_; }
  // The bars' geometric stiffness for the rounding of their axial forces
  // (one bound per bar position), on the template: what the convergence
  // test takes into each entry's floor.
  const vlx_solver::CscMatrix& rounding(std::span<const double> axial_rounding);
  // K_e - KG of the current geometric stiffness.
  const vlx_solver::CscMatrix& tangent();

 private:
  const std::vector<vlx_assembly::BarKinematics>* bars_ = nullptr;
  const vlx_assembly::NodeRotations* rotations_ = nullptr;
  vlx_solver::CscMatrix kg_;          // template pattern
  vlx_solver::CscMatrix kr_;          // the same pattern, for the rounding
  vlx_solver::CscMatrix kt_;          // union pattern
  std::vector<double> kt_elastic_;    // K_e on the union pattern
  std::vector<uint64_t> kt_slot_;     // template position -> union position
  std::vector<uint64_t> bar_start_;   // first unit entry of each bar, one past the last at the end
  std::vector<uint64_t> entry_slot_;  // template position of each unit entry
  std::vector<double> entry_unit_;    // its value for a unit compression (P = 1)
  std::vector<uint8_t> entry_at_;     // its place in the bar's 12 x 12, 12 row + column
};

}  // namespace vlx_analysis::phasing
