// The phase-hinge events: PlaceHinge opens a moment release at a
// moment-free bar end, CloseHinge locks it (clavage), ReplaceHinge swaps the
// released set of an open hinge.  None solves; every check precedes the one
// write.
#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/rounding_scale.hpp"
#include "elements/local_frame.hpp"
#include "model/bar_chord.hpp"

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
constexpr double kHingeRoundingShare = 1e-11;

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
bool moment_free(double m, double scale) { return std::abs(m) <= kHingeRoundingShare * scale; }

// The local frame of bar `pos`, between its ends as rigid links set them.
std::optional<vlx_elements::LocalFrame> bar_frame(const PhasingCtx& ctx, size_t pos) {
  const vlx_model::Model& model = ctx.model();
  const vlx_model::Bar& b = model.bars[pos];
  const auto& p1 = model.nodes[*vlx_model::lookup(ctx.index().nodes, b.n1)].pos;
  const auto& p2 = model.nodes[*vlx_model::lookup(ctx.index().nodes, b.n2)].pos;
  auto fr = vlx_elements::flexible_frame(model.option, p1, p2, b);
  if (!fr) return std::nullopt;
  return *fr;
}

// The moment bar `pos` applies to its node at `end`, about the global axis
// `axis`: its end moment, and the moment of its end forces about the node
// when an eccentric link sets the bar end off it.  Absent for a bar without
// a frame.
std::optional<double> moment_on_node(const PhasingCtx& ctx, const statics::BarResults& bars, size_t pos,
                                     BarEnd end, const vlx_elements::Vec3d& axis) {
  const vlx_model::Bar& b = ctx.model().bars[pos];
  const auto fr = bar_frame(ctx, pos);
  if (!fr) return std::nullopt;
  const size_t k = end == BarEnd::Origin ? 0 : 6;
  const auto& f = bars.f_local(pos);
  const vlx_elements::Vec3d force = f[k] * fr->x + f[k + 1] * fr->y + f[k + 2] * fr->z;
  vlx_elements::Vec3d m = f[k + 3] * fr->x + f[k + 4] * fr->y + f[k + 5] * fr->z;
  m += vlx_elements::arm_moment(end == BarEnd::Origin ? b.ecc_or : b.ecc_ex, force);
  return m.dot(axis);
}

// Whether two unit axes are one (either way round), to the rounding of
// frames turned in space.
bool same_axis(const vlx_elements::Vec3d& a, const vlx_elements::Vec3d& b) {
  return std::abs(a.dot(b)) >= 1.0 - 1e-9;
}

// The refusal of a hinge at bar `pos`'s `end` about its local y (`dof` 4)
// or z (5), with where the moment there comes from: the other active bars at
// the joint, or the node itself, and a bar end there that carries none
// about that axis and whose own release about it the run would accept.
HingeRejectKind end_moment_refusal(const PhasingCtx& ctx, const PhasingState& st, size_t pos, BarEnd end,
                                   size_t dof, double scale) {
  const vlx_model::Model& model = ctx.model();
  const vlx_model::Bar& bar = model.bars[pos];
  const size_t k = end == BarEnd::Origin ? 0 : 6;
  HingeRejectKind r{HingeRejectKind::Kind::EndForceNonZero, dof == 4 ? "ry" : "rz"};
  r.moment = st.acc.bar_forces.f_local(pos)[dof + k];
  r.node = end == BarEnd::Origin ? bar.n1 : bar.n2;
  r.at_node = r.moment;
  const auto fr = bar_frame(ctx, pos);
  if (!fr) return r;
  const vlx_elements::Vec3d axis = dof == 4 ? fr->y : fr->z;
  if (auto own = moment_on_node(ctx, st.acc.bar_forces, pos, end, axis)) r.at_node = *own;
  for (int64_t id : st.active_bars) {
    auto it = ctx.bar_pos().find(id);
    if (it == ctx.bar_pos().end() || it->second == pos || it->second >= st.acc.bar_forces.size()) continue;
    const vlx_model::Bar& other = model.bars[it->second];
    for (BarEnd e : {BarEnd::Origin, BarEnd::Extremity}) {
      if ((e == BarEnd::Origin ? other.n1 : other.n2) != r.node) continue;
      auto m = moment_on_node(ctx, st.acc.bar_forces, it->second, e, axis);
      if (!m) continue;
      r.others += *m;
      r.at_node += *m;
      if (r.free_end || st.hinges.contains(std::pair(id, e))) continue;
      // Its release about the same axis: one of its local y and z, not
      // released by the bar itself, its end moment about it free.
      const auto of = bar_frame(ctx, it->second);
      if (!of) continue;
      const auto [own_y, own_z] = own_releases(other, e);
      const auto& f = st.acc.bar_forces.f_local(it->second);
      const size_t ko = e == BarEnd::Origin ? 0 : 6;
      for (size_t d : {4, 5})
        if (!r.free_end && same_axis(d == 4 ? of->y : of->z, axis) && !(d == 4 ? own_y : own_z) &&
            moment_free(*m, scale) && moment_free(f[d + ko], scale))
          r.free_end = HingeCandidate{id, e, d == 4 ? "ry" : "rz"};
    }
  }
  return r;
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
  const auto& bar = ctx_.model().bars[pos->second];
  const double scale = joint_force_scale(ctx_, state_, e.end == BarEnd::Origin ? bar.n1 : bar.n2);
  for (size_t dof : {4, 5})
    if ((dof == 4 ? e.ry : e.rz) && !moment_free(f[dof + k], scale))
      return Err{PhasingError::hinge_rejected(e.bar, e.end,
                                              end_moment_refusal(ctx_, state_, pos->second, e.end, dof, scale))};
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
  for (size_t dof : {4, 5})
    if ((dof == 4 ? e.ry && !it->second.ry : e.rz && !it->second.rz) && !moment_free(f[dof + k], scale))
      return Err{PhasingError::hinge_rejected(e.bar, e.end,
                                              end_moment_refusal(ctx_, state_, pos->second, e.end, dof, scale))};
  it->second = HingeEntry{e.ry, e.rz, false};
  return Unit{};
}

}  // namespace vlx_analysis::phasing
