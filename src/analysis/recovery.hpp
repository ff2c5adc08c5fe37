// Result recovery: full displacement vectors from a free solution, bar end
// displacements and forces from node displacements, the span-load
// polynomials of a case, and the bar-end rotations at released ends.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "analysis/static_results.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "elements/frame_types.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis {

// (full DOF index, value) of every imposed support displacement of a case.
using ImposedList = std::vector<std::pair<size_t, double>>;

// 6 entries per node in global axes: free entries from the solution, imposed
// values (the last one of a DOF wins), then Q*u at skew nodes.
std::vector<double> scatter_full_displacements(const vlx_assembly::DofMap& map,
                                               const vlx_assembly::NodeRotations& rotations,
                                               const Eigen::Ref<const Eigen::VectorXd>& solution,
                                               const ImposedList& imposed);

// The same for the six DOFs of node position p only.
std::array<double, 6> node_displacements(const vlx_assembly::DofMap& map,
                                         const vlx_assembly::NodeRotations& rotations,
                                         const Eigen::Ref<const Eigen::VectorXd>& solution,
                                         const ImposedList& imposed, size_t p);

struct BarRecovery {
  vlx_elements::Vec12 d_local;  // end displacements at the bar ends, local axes
  vlx_elements::Vec12 f_e;      // elastic end forces k_local * d_local
  vlx_elements::Vec12 g;        // f_e as global forces at the nodes
};

// From the bar's 12 global node displacements (origin node, extremity node).
// The Winkler foundation takes no part.
BarRecovery recover_bar_forces(const vlx_assembly::BarKinematics& bar, const vlx_elements::Vec12& node_disp);

// The end-force record of one bar: elastic end forces less the bar's local
// equivalent end loads, end displacements and the rigidities the along-bar
// interpolation needs.
BarForces bar_forces_record(int64_t bar_id, const vlx_assembly::BarKinematics& bar, const BarRecovery& rec,
                            const vlx_elements::Vec12& bar_end_loads);

// Replaces the node rotation at each released end DOF of d_local by the
// rotation of the bar end itself: the DOF the release condensed out, solved
// back from the recorded condensation with the bar's local equivalent end
// loads taken before release condensation.  A bar without releases is left
// as it is; the end forces k_local * d_local do not change.
void recover_released_rotations(const vlx_assembly::BarKinematics& bar, const vlx_elements::Vec12& unreleased_loads,
                                vlx_elements::Vec12& d_local);

// Whether a load contributes to the span polynomials: uniform, parabolic,
// self weight, or linear over the whole span.
bool is_span_load(const vlx_model::Load& load);

// Per bar position the nine coefficients (c0, c1, c2 for local x, y, z) of the
// case's distributed loads; absent when the case has none.
std::optional<std::vector<std::array<double, 9>>> span_load_polynomials(
    const std::vector<vlx_assembly::BarKinematics>& bars, const std::vector<vlx_model::Load>& loads,
    const vlx_model::IdMap& bar_positions);

}  // namespace vlx_analysis
