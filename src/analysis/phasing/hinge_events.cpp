// The phase-hinge events: PlaceHinge opens a moment release at a
// moment-free bar end, CloseHinge locks it (clavage), ReplaceHinge swaps the
// released set of an open hinge.  None solves; every check precedes the one
// write.
#include "analysis/phasing/phasage_run.hpp"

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
  if (e.ry && f[4 + k] != 0.0) return refuse(Reject::EndForceNonZero, "ry");  // NaN counts as non-zero
  if (e.rz && f[5 + k] != 0.0) return refuse(Reject::EndForceNonZero, "rz");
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
  if (e.ry && !it->second.ry && f[4 + k] != 0.0) return refuse(Reject::EndForceNonZero, "ry");
  if (e.rz && !it->second.rz && f[5 + k] != 0.0) return refuse(Reject::EndForceNonZero, "rz");
  it->second = HingeEntry{e.ry, e.rz, false};
  return Unit{};
}

}  // namespace vlx_analysis::phasing
