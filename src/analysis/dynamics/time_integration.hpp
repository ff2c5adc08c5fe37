// Direct time integration of M a + C v + K u = F(t) on the free DOFs by the
// HHT-alpha form of the Newmark family, C = alpha_R M + beta_R K.  K, M, C and
// the effective matrix share one sparse pattern; the effective matrix and M
// are factored once.  Products sum each row's stored entries by ascending
// column, the order of the dense sum.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/dynamics/nodal_mass.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::dynamics {

struct NewmarkScheme {
  double gamma = 0.5;
  double beta = 0.25;
  double alpha = 0.0;  // HHT; 0 for plain Newmark
};

struct TimeHistory {
  std::vector<std::vector<double>> displacements;  // free-DOF rows, one per time point
  std::vector<std::vector<double>> velocities;
  std::vector<std::vector<double>> accelerations;
  std::vector<double> energy;  // 0.5 (u.Ku + v.Mv)
  double dt = 0.0;
};

// The step limit of a conditionally stable member of the family (2 beta <
// gamma, as the linear-acceleration scheme, beta = 1/6, whose limit is
// sqrt(12)): dt omega_max must stay below 1 / sqrt(gamma / 2 - beta), the
// undamped bound.  None for an unconditionally stable scheme.
std::optional<double> stability_limit(const NewmarkScheme& scheme);

// The refusal of a step beyond that limit: the scheme, dt, the highest
// circular frequency (`exact`) or a lower bound of it, and the step to use.
AnalysisError beyond_stability_limit(const char* who, const NewmarkScheme& scheme, double dt, double omega,
                                     double limit, bool exact);

// Rows of a square matrix, columns ascending within each row.
struct RowMatrix {
  size_t n = 0;
  std::vector<size_t> row_ptr{0};
  std::vector<size_t> col;
  std::vector<double> val;
  // y_i = sum over the stored entries of row i, ascending column.
  void multiply(const std::vector<double>& x, std::vector<double>& y) const;
};

struct MasslessPart;

// The free-DOF stiffness (bars and springs) and mass (the bars' consistent
// mass and the nodal masses) of a validated model, on the union of their
// patterns; with DOFs without mass, what their condensation needs (and, where
// a direction without mass is not a DOF, K and M in the turned coordinates).
struct DynamicOperators {
  vlx_model::Index index;
  vlx_assembly::DofMap dofs;
  vlx_assembly::NodeRotations rotations;
  RowMatrix k;  // values of K on the shared pattern
  std::vector<double> m_val;  // values of M on the same pattern
  std::shared_ptr<const MasslessPart> massless;  // null when every DOF carries mass
};

// The free-DOF mass by rows: the bars' consistent mass and the nodal blocks
// (global axes, at node positions), turned into node axes where a support
// turns them.
RowMatrix mass_rows(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& dofs,
                    const vlx_assembly::NodeRotations& rotations,
                    const std::vector<std::pair<size_t, Block6x6>>& nodal);

// M x with the consistent bar mass kept sparse: each row summed over its
// stored entries by ascending column, the bits of the dense product, in
// memory linear in the model.  `nodal`: blocks (global axes) at node
// positions added to M.
std::vector<double> mass_times(const std::vector<vlx_assembly::BarKinematics>& bars,
                               const vlx_assembly::DofMap& dofs, const vlx_assembly::NodeRotations& rotations,
                               const std::vector<double>& x,
                               const std::vector<std::pair<size_t, Block6x6>>& nodal = {});

// Validation, DOF map, kinematics, springs, K and M with the nodal masses
// (node ids looked up, global axes turned into node axes), the DOFs without
// mass found and prepared for their condensation; the cable check is the
// caller's.
vlx_base::Result<DynamicOperators, AnalysisError> dynamic_operators(
    const vlx_model::Model& model, const std::vector<NodalBlock>& nodal_masses = {},
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// One state per force row (row 0 the initial state; no rows give the initial
// state alone).  Empty u0 or v0 read as zero.  M is the bars' consistent mass
// plus `nodal_masses`; the DOFs without mass are condensed statically (a
// given u0 or v0 must hold them where the DOFs with mass and the load do).
vlx_base::Result<TimeHistory, AnalysisError> time_integrate(const vlx_model::Model& model,
                                                            const std::vector<std::vector<double>>& force,
                                                            const std::vector<double>& u0,
                                                            const std::vector<double>& v0, double dt,
                                                            double alpha_r, double beta_r,
                                                            const NewmarkScheme& scheme,
                                                            const std::vector<NodalBlock>& nodal_masses = {},
                                                            vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The integration on operators already built (the sweep reuses them).
vlx_base::Result<TimeHistory, AnalysisError> integrate_on(const vlx_model::Model& model, const DynamicOperators& op,
                                                          const std::vector<std::vector<double>>& force,
                                                          const std::vector<double>& u0,
                                                          const std::vector<double>& v0, double dt, double alpha_r,
                                                          double beta_r, const NewmarkScheme& scheme,
                                                          vlx_base::StopCheck& stop);

// The same from rest, keeping only the largest |u| of free DOF `dof` (0.0
// when dof is not below n_free): two states in memory, not the history.
vlx_base::Result<double, AnalysisError> integrate_peak(const vlx_model::Model& model, const DynamicOperators& op,
                                                       const std::vector<std::vector<double>>& force, double dt,
                                                       double alpha_r, double beta_r, const NewmarkScheme& scheme,
                                                       size_t dof, vlx_base::StopCheck& stop);

}  // namespace vlx_analysis::dynamics
