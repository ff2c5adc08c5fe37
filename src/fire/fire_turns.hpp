// The turns of a fire bar's hinges and zone stations, and the overload of a
// mechanism that names the hinge where the member fails.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "fire/fire_station.hpp"
#include "analysis/statics/static_results.hpp"
#include "fire/fire_hinge.hpp"
#include "fire/fire_setup.hpp"

namespace vlx_fire::newton::detail {

// A hinge or zone station whose turn the loop finds: whether it still has
// one (`active`: it may have closed or left the zone in the recovery that
// read it), whether it is of the zone, and its length along the bar.
struct TurnRow {
  const BarSetup* su = nullptr;
  const Station* st = nullptr;
  bool active = false, zone = false;
  double wl = 0.0;
};

struct TurnSteps {
  std::vector<double> first;  // the first Newton step, linear in the hinges
  std::vector<double> step;   // the turns that balance hinges and zone stations
};

// The changes of the turns that bring every hinge's moment to its capacity
// and every zone station's to that of the plane the solve strains it to,
// with the moments linear in the turns (`moved`: the moment along the ray
// at row a per unit turn at row b).  A zone station's moment grows far from
// linearly with its curvature on the plateau: Newton, each step halved
// while the largest relative residual does not fall.  Of least norm where
// hinges turn alike.
TurnSteps fire_solve_turns(const std::vector<TurnRow>& rows, const std::vector<double>& moved, double s_ref,
                           double eps_dead);

// The overload of each hinge of a mechanism: the moment beyond its
// capacity that the loads need there.  No turn of the hinges changes the
// virtual work of the bar moments on the mechanism's motion, which equals
// the loads' work; what the first step leaves at the hinges (`left`) is
// that motion, at each copy of a hinge (a node's hinge is one on either
// bar; a check station may stand beside an integration station) divided
// among its copies.  Per hinge, the overload is the loads' work on the
// motion beyond what the capacities dissipate, shared in proportion to the
// hinges' rotations in it: the same however many copies a hinge has, so
// however the member is cut.
std::vector<double> fire_mechanism_overload(const std::vector<TurnRow>& rows, const std::vector<double>& moved,
                                            const std::vector<double>& left);

}  // namespace vlx_fire::newton::detail
