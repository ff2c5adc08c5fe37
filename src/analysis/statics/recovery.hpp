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

#include "analysis/statics/bar_placement.hpp"
#include "analysis/statics/static_results.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "elements/frame_types.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::statics {

// (full DOF index, value) of every imposed support displacement of a case.
using ImposedList = std::vector<std::pair<size_t, double>>;

// 6 entries per node in global axes: free entries from the solution, imposed
// values (the last one of a DOF wins), then Q*u at skew nodes.
std::vector<double> scatter_full_displacements(const vlx_assembly::DofMap& map,
                                               const vlx_assembly::NodeRotations& rotations,
                                               const Eigen::Ref<const Eigen::VectorXd>& solution,
                                               const ImposedList& imposed);

// The same, with `turned` the positions of the nodes whose rotation is
// present (vlx_assembly::turned_nodes).
std::vector<double> scatter_full_displacements(const vlx_assembly::DofMap& map,
                                               const vlx_assembly::NodeRotations& rotations,
                                               const std::vector<size_t>& turned,
                                               const Eigen::Ref<const Eigen::VectorXd>& solution,
                                               const ImposedList& imposed);

// scatter_full_displacements for the six DOFs of node position p only.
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
// Whether a local stiffness couples only the DOFs of one family (stretching,
// twisting, bending in either plane), as a frame element's does: every
// entry between two families is a zero.
bool families_apart(const vlx_elements::Mat12& k);
// The same as recover_bar_forces for a bar without offsets, into the
// caller's arrays of 12 (d_local, f_e, g), with the same bits; `apart` says
// that the bar's stiffness keeps the families apart (families_apart), whose
// products across them are then not formed.
void recover_plain_bar(const vlx_assembly::BarKinematics& bar, const double* node_disp, double* d_local, double* f_e,
                       double* g, bool apart);

// The end-force record of one bar: elastic end forces less the bar's local
// equivalent end loads, end displacements and the rigidities the along-bar
// interpolation needs.
BarForces bar_forces_record(int64_t bar_id, const vlx_assembly::BarKinematics& bar, const BarRecovery& rec,
                            const vlx_elements::Vec12& bar_end_loads);

// The constants of that record (id, length, rigidities), and of every bar of
// a model's bar records in their order.
BarConstants bar_constants(int64_t bar_id, const vlx_assembly::BarKinematics& bar);
SharedBarConstants bar_constants_table(const vlx_model::Model& model,
                                       const std::vector<vlx_assembly::BarKinematics>& bars);
// The end forces and end displacements of that record.
void bar_end_values(const BarRecovery& rec, const vlx_elements::Vec12& bar_end_loads, BarResults::Block& f_local,
                    BarResults::Block& d_local);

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

// The local self-weight intensities of one bar under gravity g, at the
// stations its section kind interpolates through (mid-span; both ends).
// count is 0 for a bar without density and for a 1/P-parabolic section,
// whose weight follows its area law as a span action instead.
struct SelfWeightStations {
  std::array<vlx_elements::Vec3d, 3> w;
  int count = 0;
};
SelfWeightStations self_weight_stations(const vlx_assembly::BarKinematics& bar, const vlx_elements::Vec3d& g);

// Self-weight stations of every bar for each distinct gravity vector among
// the cases' self-weight loads, formed once so that many cases share them.
class SelfWeightTable {
 public:
  // One parallel pass over the bars per distinct gravity vector.
  SelfWeightTable(const std::vector<vlx_assembly::BarKinematics>& bars,
                  const std::vector<vlx_model::LoadCase>& cases);
  // The stations of every bar under g; null when g was not among the cases.
  const std::vector<SelfWeightStations>* find(const vlx_elements::Vec3d& g) const;

 private:
  std::vector<vlx_elements::Vec3d> gravities_;
  std::vector<std::vector<SelfWeightStations>> stations_;
};

// The span-load polynomials of one case handed out bar by bar: the same
// coefficients, summed in the same load order, as span_load_polynomials,
// without a table of every bar.  Self-weight stations come from `table`
// when it holds them.
class CaseSpanLoads {
 public:
  CaseSpanLoads(const std::vector<vlx_assembly::BarKinematics>& bars, const std::vector<vlx_model::Load>& loads,
                const vlx_model::IdMap& bar_positions, const SelfWeightTable* table);
  // Whether the case has any span load (span_load_polynomials not absent).
  bool any() const { return any_; }
  std::array<double, 9> at(size_t bar) const;
  // The positions of the bars that a load of the case other than self
  // weight names, ascending, each once.
  std::vector<size_t> named_bars() const;
  // Whether the two cases' self-weight loads have the same gravity vectors
  // (bit for bit) in the same order: then at every bar that neither names
  // otherwise their coefficients have the same bits.
  bool same_weights(const CaseSpanLoads& o) const;

 private:
  struct BarLoad {
    size_t bar;
    size_t load;  // position in the case's load list
  };
  const std::vector<vlx_assembly::BarKinematics>& bars_;
  const std::vector<vlx_model::Load>& loads_;
  bool any_ = false;
  std::vector<BarLoad> bar_loads_;  // by bar, then load order
  // Self-weight loads in load order, with their stations when tabulated.
  std::vector<std::pair<size_t, const std::vector<SelfWeightStations>*>> self_weights_;
};

}  // namespace vlx_analysis::statics
