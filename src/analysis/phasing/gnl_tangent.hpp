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
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::phasing {

// The structural template is the pattern of KG for a unit axial force on
// every bar; each bar's unit entries are kept with their template slots, so
// KG of a field is a scaled scatter, summed bar after bar as the assembler
// sums it (the same values, bit for bit).  The tangent's pattern is the
// union of K_e's and the template's, fixed for the object's life: every
// tangent it gives can be refactored on one symbolic analysis.
class SecondOrderTangent {
 public:
  static vlx_base::Result<SecondOrderTangent, PhasingError> make(
      const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& map,
      const vlx_assembly::NodeRotations& rotations, const vlx_solver::CscMatrix& ke);

  // KG of the axial field (tension positive, indexed by bar position) on the
  // template; it stays the current geometric stiffness until the next call.
  const vlx_solver::CscMatrix& set_axial(std::span<const double> axial);
  const vlx_solver::CscMatrix& geometric() const { return kg_; }
  // K_e - KG of the current geometric stiffness.
  const vlx_solver::CscMatrix& tangent();

 private:
  const std::vector<vlx_assembly::BarKinematics>* bars_ = nullptr;
  vlx_solver::CscMatrix kg_;          // template pattern
  vlx_solver::CscMatrix kt_;          // union pattern
  std::vector<double> kt_elastic_;    // K_e on the union pattern
  std::vector<uint64_t> kt_slot_;     // template position -> union position
  std::vector<uint64_t> bar_start_;   // first unit entry of each bar, one past the last at the end
  std::vector<uint64_t> entry_slot_;  // template position of each unit entry
  std::vector<double> entry_unit_;    // its value for a unit compression (P = 1)
};

}  // namespace vlx_analysis::phasing
