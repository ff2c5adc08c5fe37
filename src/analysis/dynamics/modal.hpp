// Natural vibration modes of the linear frame: the dense generalized problem
// K phi = omega^2 M phi on the free DOFs, every eigenpair kept, with the
// seismic participation of each mode in the six global directions.  Also the
// same problem about a saved tangent state (K replaced by K_T - KG(N_state)).
//
// At a node with turned support axes the free DOFs are node-axis components
// (u_global = Q u_node): rigid-body vectors, nodal masses and blocks (given in
// global axes) are turned into node axes, and shapes are turned back to
// global components, so such a node reads like any other.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "analysis/analysis_error.hpp"
#include "analysis/dynamics/nodal_mass.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "analysis/tangent/working_model.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::dynamics {

// The double nearest 2 pi, used wherever a frequency or a period is formed.
inline constexpr double kTwoPi = 6.283185307179586;

struct VibrationMode {
  std::vector<double> shape;  // 6 per node, global components, 0 on blocked DOFs; phi^T M phi = 1
  double omega = 0.0;         // rad/s
  double frequency = 0.0;     // Hz
  double period = 0.0;        // s; +inf when omega <= 1e-12
  std::array<double, 6> participation{};
  std::array<double, 6> effective_mass{};
  std::array<double, 6> mass_ratio{};
};

struct ModalResult {
  std::vector<VibrationMode> modes;                  // ascending omega
  std::vector<std::array<double, 6>> cumulative_ratio;  // one row per mode
  // The mass the modes of the complete basis move in direction d: r_d^T M r_d
  // on the free DOFs, or, where the supports' mass couples into them, the sum
  // of the effective masses (the whole mass less what the supports hold).
  std::array<double, 6> total_mass{};
  // r_d^T M r_d over every DOF the analysis option keeps, supported ones
  // included: the whole mass, what an EN 1998 "90 % of the mass" check
  // divides by (a support holds the mass on its DOFs, no mode moves it).
  std::array<double, 6> total_mass_with_supports{};
};


vlx_base::Result<ModalResult, AnalysisError> modal_analysis(const vlx_model::Model& model,
                                                            const std::vector<NodalMass>& nodal_masses,
                                                            vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

vlx_base::Result<ModalResult, AnalysisError> modal_analysis_full(
    const vlx_model::Model& model, const std::vector<NodalBlock>& nodal_blocks,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Angular frequencies alone (ascending), without nodal masses.
vlx_base::Result<std::vector<double>, AnalysisError> modal_frequencies(
    const vlx_model::Model& model, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The operators of the structure a tangent was linearised on.
struct OnStateOperators {
  tangent::WorkingModel working;
  vlx_model::Index index;
  vlx_assembly::DofMap dofs;
  vlx_assembly::NodeRotations rotations;
  Eigen::MatrixXd k_eff;  // K_T - KG(N_state)
  Eigen::MatrixXd mass;   // consistent mass of the working model
};

vlx_base::Result<OnStateOperators, AnalysisError> on_state_operators(const vlx_model::Model& model,
                                                                     const tangent::TangentState& tangent);

vlx_base::Result<ModalResult, AnalysisError> modal_analysis_on_state(
    const vlx_model::Model& model, const tangent::TangentState& tangent, const std::vector<NodalMass>& nodal_masses,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

vlx_base::Result<std::vector<double>, AnalysisError> modal_frequencies_on_state(
    const vlx_model::Model& model, const tangent::TangentState& tangent,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The total mass of the six rigid-body motions over every active DOF of the
// model, supported ones included: bars' consistent mass plus the nodal masses
// (lumped) and blocks, all in global axes.
vlx_base::Result<std::array<double, 6>, AnalysisError> total_mass_with_supports(
    const vlx_model::Model& model, const std::vector<NodalMass>& nodal_masses,
    const std::vector<NodalBlock>& nodal_blocks);

// Every component the analysis option keeps, numbered as if nothing were
// supported.
vlx_assembly::DofMap every_active_dof(const vlx_model::Model& model);

// When the ground moves rigidly, the supports move with it and the bars'
// consistent mass (and a nodal block on a partly supported node) couples
// that motion into the free DOFs: the free rows of M over every DOF times
// the unit rigid motion d restricted to the supported DOFs, M_fs r_s.  Added
// to M_ff r_f it is the load a unit ground acceleration makes on the free
// DOFs (the consistent share of the self weight for d = 2), the load that
// seismic forces and participation factors both read.  `coupled[d]` is false
// when every entry of direction d is zero.
struct SupportCoupling {
  std::array<std::vector<double>, 6> by_direction;
  std::array<bool, 6> coupled{};
};
// `whole` numbers every active component, supported ones included; the
// nodal blocks are in global axes at node positions.
SupportCoupling support_coupling(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index,
                                 const vlx_assembly::DofMap& dofs, const vlx_assembly::DofMap& whole,
                                 const vlx_assembly::NodeRotations& rotations,
                                 const std::vector<vlx_assembly::BarKinematics>& bars,
                                 const std::vector<std::pair<size_t, Block6x6>>& nodal);
// The same for a model and its nodal masses (lumped, or blocks).
vlx_base::Result<SupportCoupling, AnalysisError> support_coupling(const vlx_model::Model& model,
                                                                  const std::vector<NodalMass>& nodal_masses,
                                                                  const std::vector<NodalBlock>& nodal_blocks);

// M r_d and the total mass r_d^T M r_d of the six rigid-body motions.
// With `coupled[d]` the products carry the supports' coupling as well and
// the total is the sum of the effective masses of the complete basis.
struct RigidMass {
  std::array<std::vector<double>, 6> mr;
  std::array<double, 6> total_mass{};
  std::array<bool, 6> coupled{};
};
RigidMass rigid_mass(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index,
                     const vlx_assembly::DofMap& dofs, const vlx_assembly::NodeRotations& rotations,
                     const Eigen::MatrixXd& mass);

// The result of eigenpairs of (K, M), eigenvector k in column k:
// participations from the rigid-body products, shapes scattered to the full
// layout in global components.
ModalResult modal_result_from_eigen(const vlx_assembly::DofMap& dofs, const vlx_assembly::NodeRotations& rotations,
                                    const RigidMass& rigid, const std::vector<double>& eigenvalues,
                                    const Eigen::MatrixXd& eigenvectors);

// The unit rigid motion d (0..2 translations X, Y, Z, 3..5 rotations about
// the global axes through the origin) at a point, global components.
std::array<double, 6> unit_rigid_motion(const vlx_model::Vec3& at, size_t d);

// The free-DOF vector of a unit rigid motion in global direction d (0..5:
// translations X, Y, Z, rotations about the global axes through the origin),
// in node axes at turned nodes; blocked components are left out.
std::vector<double> rigid_body_influence(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index,
                                         const vlx_assembly::DofMap& dofs,
                                         const vlx_assembly::NodeRotations& rotations, size_t d);

// y = A x over the first x.size() columns, ascending.
std::vector<double> matvec(const Eigen::MatrixXd& a, const std::vector<double>& x);

// The full-DOF vector in global components of a free-DOF vector in node
// axes: blocked components 0, turned nodes turned back.
std::vector<double> scatter_global(const std::vector<double>& free, const vlx_assembly::DofMap& dofs,
                                   const vlx_assembly::NodeRotations& rotations);

}  // namespace vlx_analysis::dynamics
