// Where a bonded post-tensioned tendon reads its losses along its bar (a
// grid measured along the tendon from its jack, its force profile's knots
// and profile points, the places of the strands bonded into the same bar),
// and how a bar end or middle off that grid takes its loss, so that a tendon
// of one force loses the same however it is cut into bars.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "analysis/phasing/phasing_records.hpp"
#include "analysis/statics/static_results.hpp"

namespace vlx_analysis::phasing {

class PhasingCtx;

// The value at xi of knots (xi, value) ascending in xi, linear between them
// and held beyond the first and last; one knot is a constant, none is 0.
// `at` is where the knot found last lies: the places are read in ascending
// order as a rule, and a sweep of them so reads the knots once.
double knot_value_at(const std::vector<ForceKnot>& knots, double xi, size_t& at);

// Where live tendon `k`, bonded, reads its losses along its bar of the given
// length: a strand at its `strand_loss_knots` (one `strand_along_its_chain`
// as a post-tensioned tendon of one force); a post-tensioned tendon at
// knots no further apart than the tendon's length over 256, the bar's ends
// and middle among them, that follow its profile as tensioned where friction
// and draw-in make its force vary along the bar (evenly spread where one
// force runs all along it, at the multiples of that step from the jack where
// the bar is placed along its tendon); a post-tensioned tendon also at the loss knots
// of every strand bonded into the same bar (ascending, each once).
std::vector<double> bonded_loss_knots(std::span<const LiveTendon> tendons, size_t k, double length);

// Whether live tendon `t`, on its bar of the given length, is a bonded
// tendon of one force placed along its tendon, whose losses
// `settle_tendon_losses` settles.
bool settles_along_tendon(const LiveTendon& t, double length);

// What acts at the joints of a member in the state a tendon's losses are
// read on, besides what the model puts there (supports, bars, offsets) and
// the tendons anchored there: nothing (`None`, the increment of a tendon, a
// support, a cable), the loads of `state` (`Of`: a jump of its forces at a
// joint marks a load there), or not known (`Unknown`: every joint is read as
// a place).
// `anchors`: the nodes where the tendons tensioned in the increment are
// anchored, those of their calls still to come among them (a tendon
// tensioned call by call anchors at its far end only with its last call;
// every call's increment must read that joint as a place alike, or the
// increments would not add up there).
struct JointLoads {
  enum class Kind { None, Of, Unknown };
  Kind kind = Kind::Unknown;
  const statics::CaseResult* state = nullptr;
  std::span<const int64_t> anchors = {};
};

// The losses of `tendons` read at their `bonded_loss_knots` (xi, loss),
// ascending from xi = 0 to 1 (`knots`, empty where none were read; `lengths`,
// their bars'), made the same however a tendon is cut into bars.  A bonded
// tendon of one force placed along its tendon, all of whose pieces are among
// `tendons` and were read, reads its loss at its places: the grid measured
// from the jack, its profile points, and the bar ends where it stops or
// turns (its pieces head apart there) or where the concrete's stress at its
// level may turn, a joint some drawing needs (a support, another bar, an
// offset, a change of section, a tendon anchored there among `all`, the live
// tendons, or `loads` there).  A bar's end or middle off those places takes
// the loss of the line through the places around it.  Other tendons, and
// tendons one of whose bars shares the concrete with strands, keep their
// losses as read.
void settle_tendon_losses(const PhasingCtx& ctx, const JointLoads& loads,
                          const std::map<int64_t, int64_t>& section_overrides, std::span<const LiveTendon> tendons,
                          std::span<const LiveTendon> all, std::span<const double> lengths,
                          std::span<std::vector<ForceKnot>> knots);

}  // namespace vlx_analysis::phasing
