// Static condensation of the free DOFs that carry no mass, for modal
// analysis.  A DOF without mass carries no inertia force, so its equation of
// motion is static: K_zm phi_m + K_zz phi_z = 0.  Eliminating it exactly
// leaves (K_mm - K_mz K_zz^-1 K_zm) phi_m = lambda M_mm phi_m on the DOFs
// with mass, whose eigenvectors are expanded by phi_z = -K_zz^-1 K_zm phi_m.
// The expanded vectors keep phi^T M phi = 1 (M is zero on the eliminated
// DOFs), so participations read from the full M are unchanged.
#pragma once
#include <cstddef>
#include <vector>

#include <Eigen/Core>

#include "analysis/analysis_error.hpp"
#include "assembly/dof_map.hpp"
#include "base/result.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::dynamics {

// The free DOFs whose row and column of M are exactly zero, ascending.
std::vector<size_t> massless_dofs(const Eigen::MatrixXd& m);

struct Condensation {
  std::vector<size_t> massed, massless;  // free-DOF numbers, ascending
  Eigen::MatrixXd l_zz;                  // Cholesky factor of K_zz
  Eigen::MatrixXd x;                     // L_zz^-1 K_zm
};

// Replaces k and m by the condensed pair.  Fails with the unsupported text
// `no_mass` when no DOF carries mass, and naming the DOF when the DOFs
// without mass can move without straining anything (K_zz singular: a
// massless mechanism has no static answer; a pivot at 1e-12 of its diagonal
// or below counts as singular).
vlx_base::Result<Condensation, AnalysisError> condense(const std::vector<vlx_model::Node>& nodes,
                                                       const vlx_model::Index& index,
                                                       const vlx_assembly::DofMap& dofs, Eigen::MatrixXd& k,
                                                       Eigen::MatrixXd& m, std::vector<size_t> massless,
                                                       const char* no_mass);

// The eigenvectors (columns) of the condensed problem expanded to every
// free DOF.
Eigen::MatrixXd expand(const Condensation& c, size_t n_free, const Eigen::MatrixXd& phi_m);

}  // namespace vlx_analysis::dynamics
