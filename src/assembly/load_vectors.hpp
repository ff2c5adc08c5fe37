// LoadVectors: the loads of one case in the forms the static pipeline and
// recovery use, and `assemble_loads`, which forms them from a load case.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

#include "assembly/assembly_error.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/self_weight_table.hpp"
#include "base/result.hpp"
#include "elements/frame_types.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_assembly {

struct LoadVectors {
  // 6 n, global axes: nodal forces plus the equivalent loads of every bar
  // load; no skew turn, no imposed-displacement coupling.
  std::vector<double> full;
  // n_free, node axes, minus the bar coupling of imposed displacements.
  std::vector<double> rhs;
  // One local 12-vector per bar record: the release-corrected equivalent
  // loads of all the case's loads on that bar.
  std::vector<vlx_elements::Vec12> bar_end_loads;
  // (full DOF index, value) per imposed component, in load order.
  std::vector<std::pair<size_t, double>> imposed;
};

// The bar end loads of one case without a 12-vector per bar record: the
// self-weight lists it reads from a SelfWeightTable and one term per other
// bar load, by bar.  `at` sums a bar's terms in load order from zero, the
// same additions as the dense `bar_end_loads`, so the same bits.
class BarEndLoadTerms {
 public:
  void add_list(size_t pos, const std::vector<SelfWeightEntry>* entries) { lists_.push_back({pos, entries}); }
  void add_term(size_t bar, size_t pos, const vlx_elements::Vec12& local) { terms_.push_back({bar, pos, local}); }
  // Orders the terms by bar, each bar's in load order.
  void settle();
  // Bar b's end loads; b must not decrease from one call to the next.
  vlx_elements::Vec12 at(size_t b);

 private:
  struct List {
    size_t pos;
    const std::vector<SelfWeightEntry>* entries;  // slot b for bar b
  };
  struct Term {
    size_t bar, pos;
    vlx_elements::Vec12 local;
  };
  std::vector<List> lists_;
  std::vector<Term> terms_;
  size_t next_ = 0;
};

// What recovery reads of a case: `full` and `imposed` as in LoadVectors and
// the bar end loads as terms.
struct RecoveryLoads {
  std::vector<double> full;
  BarEndLoadTerms bar_end_loads;
  std::vector<std::pair<size_t, double>> imposed;
};

// Condenses F with the bar's releases, adds it to the bar's end loads, turns
// it to global axes, carries it through the rigid offsets when `with_ecc`
// and the bar has them, and adds it at the two end nodes of `full`.
void scatter_bar_equiv(std::vector<double>& full, std::vector<vlx_elements::Vec12>& bar_end_loads,
                       const BarKinematics& bar, const vlx_elements::Vec12& f, size_t dofs_per_node,
                       bool with_ecc);

// Adds S (from scattered_bar_load) to the end loads of record `bar` and at
// nodes n1 and n2 of `full`.
void add_scattered(std::vector<double>& full, std::vector<vlx_elements::Vec12>& bar_end_loads, size_t bar, size_t n1,
                   size_t n2, const ScatteredBarLoad& s, size_t dofs_per_node);

// One concentrated load on bar record `bar` as assemble_loads scatters it
// (closed by the bar's flexibility where the Hermite functions do not hold):
// what it adds to the bar's end loads and, in global axes, at its two end
// nodes; the load's bar id is not read.  For a caller that needs one bar's
// share without the case's full vectors.
ScatteredBarLoad scattered_concentrated(const BarKinematics& bar, const vlx_model::BarConcentrated& load);
// The same for one linearly varying load on bar record `bar`.
ScatteredBarLoad scattered_linear(const BarKinematics& bar, const vlx_model::BarLinear& load);

// Loads in list order; the first load naming an unknown bar or node, or
// imposing a displacement on a free DOF, stops the case.  Self weight is
// read from `self_weight` when it was built from these bar records and holds
// the load's gravity vector (the same bits as forming it here), else formed.
vlx_base::Result<LoadVectors, AssemblyError> assemble_loads(const vlx_model::LoadCase& lc,
                                                            const vlx_model::Index& index,
                                                            const std::vector<BarKinematics>& bars,
                                                            const DofMap& map, const NodeRotations& rotations,
                                                            const SelfWeightTable* self_weight = nullptr);

// The same as assemble_loads without the full load vector and the bar end
// loads (both left empty): what the solve reads, the same bits for `rhs`
// and `imposed`.
vlx_base::Result<LoadVectors, AssemblyError> assemble_rhs(const vlx_model::LoadCase& lc, const vlx_model::Index& index,
                                                          const std::vector<BarKinematics>& bars, const DofMap& map,
                                                          const NodeRotations& rotations,
                                                          const SelfWeightTable* self_weight = nullptr,
                                                          const std::vector<size_t>* turned = nullptr);

// The same loads as assemble_loads, in the form recovery reads: the same
// bits for `full`, `imposed` and every bar's end loads; no right-hand side.
vlx_base::Result<RecoveryLoads, AssemblyError> assemble_recovery_loads(const vlx_model::LoadCase& lc,
                                                                       const vlx_model::Index& index,
                                                                       const std::vector<BarKinematics>& bars,
                                                                       const DofMap& map,
                                                                       const SelfWeightTable* self_weight);

}  // namespace vlx_assembly
