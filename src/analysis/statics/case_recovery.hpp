// Recovery of one solved case from its pieces: the full displacements, the
// bar end forces with their span loads and released end rotations, and the
// reactions.  The static pipeline recovers every case through it; drivers
// that solve their own systems (cable statics, cable increments) hand it
// their final free solution and get the same records.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "analysis/statics/recovery.hpp"
#include "analysis/statics/span_actions.hpp"
#include "analysis/statics/static_results.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "elements/frame_types.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::statics {

// The fixed pieces of a model that recovery reads.
struct RecoveryFrame {
  const vlx_model::Index& index;
  const vlx_assembly::DofMap& map;
  const vlx_assembly::NodeRotations& rotations;
  const std::vector<vlx_assembly::BarKinematics>& bars;
  // The bar records with their releases taken off; empty when no bar has a
  // release (see released_bar_copies).
  const std::vector<vlx_assembly::BarKinematics>& unreleased_bars;
  // The bar constants of `bars` (bar_constants_table), shared by the cases
  // of one solve; null to make them for the case.
  SharedBarConstants constants = nullptr;
  // The placements of `bars` (bar_placements): when given, the cases'
  // end displacements are derived from their node displacements on read
  // and kept only for bars with releases; null to store them all.
  SharedBarPlacements placements = nullptr;
  // A case of the same bars whose span-load list is shared
  // (make_span_loads_shared): a case with span loads keeps only where it
  // differs from it.  Null to keep every case's whole list.
  const BarResults* span_base = nullptr;
  // The loads of that case, when given: a case whose self weight is that
  // case's then sets its span loads only at the bars either case names.
  const std::vector<vlx_model::Load>* span_base_loads = nullptr;
  // The free displacements of the cases being recovered (one column each):
  // with the placements, a case given its column derives its end
  // displacements from it, not from a copy of its node displacements.
  SharedFreeDisplacements free = nullptr;
  // Then, one flag per node position: the node's axes are turned (a skew
  // support); empty when none is.
  const std::vector<uint8_t>* turned_nodes = nullptr;
};

// Copies of the bar records with their releases taken off when some bar has
// a release; empty otherwise.
std::vector<vlx_assembly::BarKinematics> released_bar_copies(const std::vector<vlx_assembly::BarKinematics>& bars);

// Local equivalent loads of the case before release condensation for the
// bars with releases (zeros elsewhere); empty when no bar has a release.
std::vector<vlx_elements::Vec12> unreleased_end_loads(const RecoveryFrame& frame, const vlx_model::LoadCase& lc);

// The case result of free solution `solution` with the case's global nodal
// load vector `full`, per-bar local end loads and imposed displacements:
// u_full and reactions in global axes, non_superposable false.  `weights`
// may hold the self-weight stations of the case's gravity vectors;
// `standing` are the model's standing span bars (standing_span_bars).
CaseResult recover_solved_case(const RecoveryFrame& frame, const vlx_model::Model& model,
                               const vlx_model::LoadCase& lc, Eigen::Ref<const Eigen::VectorXd> solution,
                               const std::vector<double>& full,
                               const std::vector<vlx_elements::Vec12>& bar_end_loads, const ImposedList& imposed,
                               const SelfWeightTable& weights, const std::vector<SpanBar>& standing);

// The same from the case's full displacements `u_full` (what
// scatter_full_displacements makes of the solution and the imposed
// displacements), with bar b's local end loads given by `bar_end_loads(b)`,
// asked once per bar in increasing b.
using BarEndLoadsAt = std::function<vlx_elements::Vec12(size_t)>;
CaseResult recover_displaced_case(const RecoveryFrame& frame, const vlx_model::Model& model,
                                  const vlx_model::LoadCase& lc, std::vector<double> u_full,
                                  const std::vector<double>& full, const BarEndLoadsAt& bar_end_loads,
                                  const SelfWeightTable& weights, const std::vector<SpanBar>& standing);

// The recovery of one case bar after bar, for a group of cases that steps
// through the bars together (each bar's record then read once for the
// group): construct, call bar(b, loads) for every bar in increasing b with
// the bar's local end loads, then finish.  Each case's numbers are those of
// recover_displaced_case, which runs one.  `frame`, `lc` and `weights` must
// outlive the run.
class CaseRecoveryRun {
 public:
  // `column`, when the frame has free displacements, is the case's column
  // among them and `imposed` its imposed support displacements.
  CaseRecoveryRun(const RecoveryFrame& frame, const vlx_model::Model& model, const vlx_model::LoadCase& lc,
                  std::vector<double> u_full, const SelfWeightTable& weights, size_t column = SIZE_MAX,
                  const ImposedList* imposed = nullptr);
  void bar(size_t b, const vlx_elements::Vec12& bar_end_loads);
  // The case result, with `full` the case's global nodal load vector;
  // `area_law` as case_span_actions takes it.
  CaseResult finish(const vlx_model::Model& model, const std::vector<double>& full,
                    const std::vector<SpanBar>& standing, const std::vector<size_t>* area_law = nullptr);
  // After finish: whether the displacements and reactions it gave are all
  // finite (read as the reactions are formed, not in a pass of their own).
  bool finite() const { return finite_; }

 private:
  const RecoveryFrame* frame_;
  const vlx_model::LoadCase* lc_;
  CaseResult out_;
  CaseSpanLoads spans_;
  std::vector<vlx_elements::Vec12> unreleased_;
  std::vector<double> acc_;
  bool derived_ = false;
  bool finite_ = true;
  // Derived from the free displacements: one flag per node position whose
  // bars keep their end displacements (turned axes, moved supports); empty
  // when there is none.
  std::vector<uint8_t> kept_nodes_;
  bool from_base_ = false;
  // With from_base_ and the base's self weight: the only positions whose
  // span loads may differ from the base's, ascending, and the next one.
  bool named_only_ = false;
  std::vector<size_t> named_;
  size_t next_named_ = 0;
  BarResults::Block scratch_{};
  // Sets the span loads of position b where they may differ from the base's.
  void span_load(size_t b);
  // Whether k keeps the families apart (families_apart), remembered for
  // the last matrices met.
  bool apart(const vlx_elements::Mat12& k);
  std::array<std::pair<const vlx_elements::Mat12*, bool>, 4> shapes_{};
  size_t next_shape_ = 0;
};

}  // namespace vlx_analysis::statics
