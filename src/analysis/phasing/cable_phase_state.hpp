// The state of one active cable at the end of a phasing run: its unstrained
// length and what the exact catenary of that length gives between the
// accumulated anchor positions.
#pragma once
#include <array>
#include <cstdint>

namespace vlx_analysis::phasing {

struct CablePhaseState {
  int64_t cable = 0;
  double l0 = 0.0;
  double h = 0.0;   // horizontal tension
  double t1 = 0.0;  // end-tension magnitude at anchor 1
  double t2 = 0.0;  // end-tension magnitude at anchor 2
  std::array<double, 3> force_anchor1{};  // force of the cable on anchor 1, global axes
  std::array<double, 3> force_anchor2{};  // force of the cable on anchor 2, global axes
  bool operator==(const CablePhaseState&) const = default;
};

}  // namespace vlx_analysis::phasing
