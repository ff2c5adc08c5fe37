// Front abreast with a different load per lane number (LM1: tandems on
// lanes 1 to 3): the lane loads side by side at one common longitudinal
// position, each load on at most one lane position and each position
// carrying at most one load, over every numbering of the loads onto the
// positions, so that lane 1 stands where it does most harm whatever the
// physical order of the lanes.  Relies on the sweeps and the lane loads.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/traffic/il_queries.hpp"
#include "analysis/traffic/lanes.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::traffic {

// The uniform loads of lanes abreast, each lane's on the zones adverse for
// its own weighted load w_i udl_i: the products above zero summed apart
// from those below.  For the maximum the positive products take the
// positive area and the negative ones the negative area, for the minimum
// the other way round, so a lane relieving for one extreme still loads the
// zones where it adds to it.
struct AbreastUdl {
  double above = 0.0;  // the sum of the products > 0
  double below = 0.0;  // the sum of the products < 0
  void add(double product) {
    if (product > 0.0)
      above += product;
    else if (product < 0.0)
      below += product;
  }
  // What the loads add to the maximum and to the minimum; products of one
  // sign give the bits of their sum on one area.
  Extremes on(const AreaPair& a) const;
};

// The most adverse (max, min) of the loads abreast with transverse weights
// `w` (one per lane position): the merged axles and blocks of the loaded
// positions, each times its weight, swept along the line, plus their
// weighted uniform loads, each lane's on the areas adverse for its own
// weighted load (AbreastUdl).
// With `by_files` (a coefficient per count of loaded positions, entry k - 1
// for k), one pair per count k = 1 .. n, every weight times the coefficient
// of k; without, one pair over every non-empty count.  Positions of equal
// weight are interchangeable, and the loads without axles or blocks that
// share the most common uniform load are laid greedily on the positions
// left, so LM1 on many lanes of equal weight tries a handful of sets.  `stop`
// is asked between sets; a stopped search returns the sweep error marked
// stopped.
vlx_base::Result<std::vector<std::optional<Extremes>>, SweepError> numbered_abreast(
    const statics::InfluenceLine& line, const std::vector<LaneLoad>& loads, const std::vector<double>& w,
    const std::vector<double>& by_files, uint64_t steps, vlx_base::StopCheck& stop);

}  // namespace vlx_analysis::traffic
