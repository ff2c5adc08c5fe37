// The phase-hinge events: PlaceHinge opens a moment release at a
// moment-free bar end, CloseHinge locks it (clavage), ReplaceHinge swaps the
// released set of an open hinge.  None solves; every check precedes the one
// write.
#include <algorithm>
#include <cmath>

#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/rounding_scale.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;
using Reject = HingeRejectKind::Kind;

namespace {

// The bar's own (model) releases about y and z at one end.
std::pair<bool, bool> own_releases(const vlx_model::Bar& b, BarEnd end) {
  return end == BarEnd::Origin ? std::pair(b.releases.ry_or, b.releases.rz_or)
                               : std::pair(b.releases.ry_ex, b.releases.rz_ex);
}

// A moment at a bar end is free when it is no more than the rounding the
// solves leave at a pinned end: a share of the forces meeting at the joint
// this small.  Those forces are, over the active bars that end at its node,
// the end moments, the end shears times the length and the bending terms
// whose sum the end moments are (EI/L times the end rotations and the chord
// rotation), which a bar turning as a whole makes large while its moments
// stay small.  A real moment, however small against the structure, is a far
// larger share than the last bits of its solves.
constexpr double kRoundingShare = 1e-11;

double joint_force_scale(const PhasingCtx& ctx, const PhasingState& st, int64_t node) {
  const auto& model = ctx.model();
  const auto& bars = st.acc.bar_forces;
  double scale = 0.0;
  for (int64_t id : st.active_bars) {
    auto pos = ctx.bar_pos().find(id);
    if (pos == ctx.bar_pos().end() || pos->second >= bars.size()) continue;
    const vlx_model::Bar& b = model.bars[pos->second];
    if (b.n1 != node && b.n2 != node) continue;
    scale = std::max(scale, bar_moment_scale(bars, pos->second));
  }
  return scale;
}

// Whether moment m at a joint of force scale `scale` is free (a NaN never is).
bool moment_free(double m, double scale) { return std::abs(m) <= kRoundingShare * scale; }

}  // namespace

Status<PhasingError> PhasageRun::place_hinge(const events::PlaceHinge& e) {
  auto refuse = [&](Reject k, std::string label = {}) {
    return Err{PhasingError::hinge_rejected(e.bar, e.end, {k, std::move(label)})};
  };
  if (!e.ry && !e.rz) return refuse(Reject::NoDof);
  auto pos = ctx_.bar_pos().find(e.bar);
  if (pos == ctx_.bar_pos().end() || !state_.active_bars.contains(e.bar)) return refuse(Reject::BarNotActive);
  const auto [own_y, own_z] = own_releases(ctx_.model().bars[pos->second], e.end);
  if ((e.ry && own_y) || (e.rz && own_z)) return refuse(Reject::ArtRelease);
  const auto key = std::pair(e.bar, e.end);
  if (auto it = state_.hinges.find(key); it != state_.hinges.end())
    return refuse(it->second.closed ? Reject::ClosedNoReopen : Reject::OpenHingeExists);
  const size_t k = e.end == BarEnd::Origin ? 0 : 6;
  const auto& f = state_.acc.bar_forces[pos->second].f_local;
  const auto& bar = ctx_.model().bars[pos->second];
  const double scale = joint_force_scale(ctx_, state_, e.end == BarEnd::Origin ? bar.n1 : bar.n2);
  if (e.ry && !moment_free(f[4 + k], scale)) return refuse(Reject::EndForceNonZero, "ry");
  if (e.rz && !moment_free(f[5 + k], scale)) return refuse(Reject::EndForceNonZero, "rz");
  state_.hinges.emplace(key, HingeEntry{e.ry, e.rz, false});
  return Unit{};
}

Status<PhasingError> PhasageRun::close_hinge(const events::CloseHinge& e) {
  auto it = state_.hinges.find(std::pair(e.bar, e.end));
  if (it == state_.hinges.end() || it->second.closed)
    return Err{PhasingError::hinge_rejected(e.bar, e.end, {Reject::NoOpenHinge, {}})};
  it->second.closed = true;
  return Unit{};
}

Status<PhasingError> PhasageRun::replace_hinge(const events::ReplaceHinge& e) {
  auto refuse = [&](Reject k, std::string label = {}) {
    return Err{PhasingError::hinge_rejected(e.bar, e.end, {k, std::move(label)})};
  };
  if (!e.ry && !e.rz) return refuse(Reject::NoDof);
  auto it = state_.hinges.find(std::pair(e.bar, e.end));
  if (it == state_.hinges.end()) return refuse(Reject::NoOpenHinge);
  if (it->second.closed) return refuse(Reject::ClosedNoReopen);
  // A hinge restored from a save point may name a bar the model lacks.
  auto pos = ctx_.bar_pos().find(e.bar);
  if (pos == ctx_.bar_pos().end()) return refuse(Reject::BarNotActive);
  const auto [own_y, own_z] = own_releases(ctx_.model().bars[pos->second], e.end);
  if ((e.ry && own_y) || (e.rz && own_z)) return refuse(Reject::ArtRelease);
  const size_t k = e.end == BarEnd::Origin ? 0 : 6;
  const auto& f = state_.acc.bar_forces[pos->second].f_local;
  const auto& bar = ctx_.model().bars[pos->second];
  const double scale = joint_force_scale(ctx_, state_, e.end == BarEnd::Origin ? bar.n1 : bar.n2);
  if (e.ry && !it->second.ry && !moment_free(f[4 + k], scale)) return refuse(Reject::EndForceNonZero, "ry");
  if (e.rz && !it->second.rz && !moment_free(f[5 + k], scale)) return refuse(Reject::EndForceNonZero, "rz");
  it->second = HingeEntry{e.ry, e.rz, false};
  return Unit{};
}

}  // namespace vlx_analysis::phasing
