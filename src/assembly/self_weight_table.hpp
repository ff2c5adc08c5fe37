// SelfWeightTable: the self-weight end loads of every bar, formed once per
// distinct gravity vector of a set of load cases and reused by each case
// that names that vector, instead of being re-formed per case.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "assembly/bar_kinematics.hpp"
#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_assembly {

// The two halves of scatter_bar_equiv for one bar load: `local` is added to
// the bar's end loads, `global` at its two end nodes.
struct ScatteredBarLoad {
  vlx_elements::Vec12 local;
  vlx_elements::Vec12 global;
};

// What scatter_bar_equiv adds for F: F condensed by the releases, and that
// turned to global axes and, when `with_ecc` and the bar has rigid offsets,
// carried through them.
ScatteredBarLoad scattered_bar_load(const BarKinematics& bar, const vlx_elements::Vec12& f, bool with_ecc);

// One bar's share of a self-weight load, with the positions it is added at,
// so that adding it reads nothing from the (large) bar record.
struct SelfWeightEntry {
  bool weighs = false;  // the bar has a density; nothing to add otherwise
  size_t bar = 0, n1 = 0, n2 = 0;
  ScatteredBarLoad load;
};

class SelfWeightTable {
 public:
  SelfWeightTable() = default;

  // One entry per gravity vector (compared bit for bit) that the loads of
  // `cases` will be formed with more than once (`forms` times per SelfWeight
  // load naming it: the static solve forms each case's loads for its
  // right-hand side and again for its recovery), bars formed on the pool,
  // slot b for bar b.  With `n_full` (6 per node), also each vector's global
  // nodal loads alone, summed from zero in bar order as a case's assembly
  // sums them.
  static SelfWeightTable build(const std::vector<vlx_model::LoadCase>& cases, const std::vector<BarKinematics>& bars,
                               size_t n_full = 0, size_t forms = 1);

  // The per-bar entries for gravity g, in the order of `bars`, when the
  // table was built from `bars` and holds g, else null.
  const std::vector<SelfWeightEntry>* find(const std::vector<BarKinematics>& bars, const vlx_model::SelfWeight& g) const;
  // Its global nodal loads alone (n_full entries) when built with them, else null.
  const std::vector<double>* full(const std::vector<BarKinematics>& bars, const vlx_model::SelfWeight& g) const;

 private:
  const std::vector<BarKinematics>* bars_ = nullptr;
  std::vector<std::array<double, 3>> gravity_;
  std::vector<std::vector<SelfWeightEntry>> loads_;  // one list per gravity, one entry per bar
  std::vector<std::vector<double>> full_;            // one per gravity when built with n_full
};

// Whether self weight acts on the bar at all (the bar has a density).
inline bool weighs(const BarKinematics& bar) { return !(bar.rho == 0.0); }

}  // namespace vlx_assembly
