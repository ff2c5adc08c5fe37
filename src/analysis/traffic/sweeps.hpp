// Moving-load sweeps: a rigid pattern of point axles (and, for convoy
// patterns, uniformly loaded blocks) slid along an influence line in equal
// steps, the largest and smallest effect kept; the axle and block sweeps also
// take the extremes between the positions where a load point stands on a
// point of the line, where their effect is a polynomial of the position.  Every sweep evaluates
// steps + 1 positions (steps 0 read as 1) from the foremost load point on
// x_first to the rearmost on x_last; positions run on the pool in chunks,
// each writing its own slot, and the extremes are taken in index order, so
// results do not depend on the number of workers.  `stop` is asked between
// blocks of positions; a sweep it stops returns the error marked `stopped`.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/convoy_pattern.hpp"
#include "analysis/position_scan.hpp"
#include "analysis/traffic/il_queries.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::traffic {

// A step count whose positions cannot be counted or held (steps + 1
// overflows, or the slots would exceed what a vector can address), or a
// sweep stopped on request.
struct SweepError {
  uint64_t steps = 0;
  bool stopped = false;
  std::string message() const;
};

// The reference positions r_k = k * step + start, k = 0 .. count - 1.
struct SweepPositions {
  double start = 0.0;
  double step = 0.0;
  size_t count = 0;
  double at(size_t k) const { return static_cast<double>(k) * step + start; }
};

// The positions for a pattern whose load points span [rear, front] about
// its reference (both extents already include 0) on a non-empty line.  A
// sweep that holds one slot per position (`slots`) refuses a count whose
// slots memory cannot hold; one that keeps a running extreme only the count
// that overflows.
vlx_base::Result<SweepPositions, SweepError> sweep_positions(const statics::InfluenceLine& line, double front,
                                                             double rear, uint64_t steps, bool slots = true);

// Point axles (offset, load); no axles or an empty line give (0, 0).
vlx_base::Result<Extremes, SweepError> moving_load_extreme(const statics::InfluenceLine& line,
                                                           const std::vector<std::pair<double, double>>& axles,
                                                           uint64_t steps,
                                                           vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Axles plus uniform blocks, each block's load the exact integral of the line
// over it; without blocks this is moving_load_extreme of the axles.
vlx_base::Result<Extremes, SweepError> pattern_extreme(const statics::InfluenceLine& line, const ConvoyPattern& pattern,
                                                       uint64_t steps,
                                                       vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// An LM3 vehicle with the accompanying uniform load lm1_q_freq on the
// same-sign zones outside its footprint widened by clearance / 2 each side.
vlx_base::Result<Extremes, SweepError> lm3_with_lm1(const statics::InfluenceLine& line,
                                                    const std::vector<std::pair<double, double>>& axles,
                                                    uint64_t steps, double clearance, double lm1_q_freq,
                                                    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The exact effect of a pattern whose reference stands at r.
double pattern_effect_at(const statics::InfluenceLine& line, const ConvoyPattern& pattern, double r);

}  // namespace vlx_analysis::traffic
