// Tensioning of tendons (jacking force, friction, anchorage set-back) and
// the K = 1 elastic-shortening redistribution that follows every increment
// while loss-bearing tendons are live.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <Eigen/QR>

#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/tendon_lengths.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "model/prestress_anchor_set.hpp"
#include "model/prestress_losses.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;
using vlx_model::prestress::BenchState;
using vlx_model::prestress::Tendon;
using vlx_model::prestress::TendonLosses;

namespace {

// Loss of force to the anchorage draw-in at the evaluation abscissa, with
// the friction slope linearised over the distance from the jack, on a tendon
// of the given length.
double setback_loss(const TendonLosses& l, double p0, double tendon_length) {
  if (!(l.ap > 0.0)) return 0.0;
  const double sigma0 = p0 / l.ap;
  const double p = vlx_model::prestress::anchor_stress_slope(sigma0, l.mu, l.alpha, l.k, l.s);
  const double dsigma = vlx_model::prestress::draw_in_loss_at(l.ep, l.delta, p, tendon_length, l.s);
  return l.ap * std::max(dsigma, 0.0);
}

bool takes_part(const LiveTendon& t) {
  const auto& l = t.losses;
  if (!(l.ap > 0.0 && l.ep > 0.0)) return false;
  return !l.pretension || l.pretension->state == BenchState::Transferred;
}

}  // namespace

Status<PhasingError> PhasingState::tension(const PhasingCtx& ctx,
                                           const std::vector<std::pair<Tendon, TendonLosses>>& tendons,
                                           std::span<const TendonShare> shares) {
  const size_t live_before = live_tendons.size();
  // Every tendon's force first: an impossible one refuses the event before
  // anything is loaded or made live.
  std::vector<double> forces, lengths;
  for (size_t k = 0; k < tendons.size(); ++k) {
    const auto& [tendon, losses] = tendons[k];
    const TendonShare* share = k < shares.size() ? &shares[k] : nullptr;
    if (share && share->refusal) return Err{AnalysisError::invalid_input(*share->refusal)};
    auto pos = ctx.bar_pos().find(tendon.bar);
    if (pos == ctx.bar_pos().end() || !active_bars.count(tendon.bar))
      return Err{PhasingError::load_on_inactive_bar(tendon.bar)};
    const double p0 = losses.p0 > 0.0 ? losses.p0 : tendon.force;
    const double friction = std::exp(-(losses.mu * std::abs(losses.alpha) + losses.k * std::max(losses.s, 0.0)));
    const double length = acc.bar_forces.length(pos->second);
    // The bar's length comes from its coordinates: a tendon given exactly
    // the bar's length must not be refused for the last bit.
    if (losses.tendon_length && AlongTol::of(ctx.length_tol(), length).shorter(*losses.tendon_length, length))
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "phasage PrestressLosses tendon on bar {}: tendon_length = {} is shorter than the bar it runs over "
          "(length {})",
          tendon.bar, *losses.tendon_length, length))};
    const double setback = share && share->draw_in
                               ? losses.ap * *share->draw_in
                               : setback_loss(losses, p0, losses.tendon_length.value_or(length));
    const double p = p0 * friction - setback;
    if (!(p0 > 0.0))
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "phasage tendon on bar {}: the jacking force P0 = {} is not positive (give the tendon a force or p0)",
          tendon.bar, p0))};
    if (!(p > 0.0))
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "phasage tendon on bar {}: the immediate losses {} (friction and anchorage draw-in) reach the jacking "
          "force P0 = {}: no prestress would remain (check mu, k, alpha, delta and their units)",
          tendon.bar, p0 - p, p0))};
    // A grillage keeps dz, rx and ry: it would carry the tendon's deviation
    // forces and end moments but drop the compression its anchors put into
    // the deck, and with it the deck's shortening and every loss that
    // follows from it.
    if (ctx.model().option == vlx_model::AnalysisOption::Grill)
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "phasage tendon on bar {}: a grillage has no axial DOF for its anchor force P = {} (it carries dz, rx "
          "and ry only, so the tendon's compression of the deck would be dropped); model the deck as a spatial "
          "frame (Model(\"spatiale\"))",
          tendon.bar, p))};
    if (auto fault = tendon.direction_fault(ctx.model().option))
      return Err{AnalysisError::invalid_input("phasage " + *fault)};
    forces.push_back(p);
    lengths.push_back(length);
  }
  // A tendon over several bars whose first calls earlier events tensioned
  // goes on here: its pieces are one tendon stressed in one operation, so
  // none of them loses force to the shortening the others cause.  Only the
  // event's first call can go on with such a tendon; the others of its
  // calls that do follow it.
  const size_t earlier = shares.empty() ? 0 : std::min(shares.front().earlier_pieces, live_before);
  std::vector<vlx_model::Load> loads, others;
  for (size_t k = 0; k < tendons.size(); ++k) {
    const auto& [tendon, losses] = tendons[k];
    const double p = forces[k];
    Tendon t = tendon;
    t.force = p;
    // A tendon over several bars, or of one call alone on its bar, carries
    // along each of them the force its friction and draw-in give there.
    const std::vector<ForceKnot> none;
    const auto& profile = k < shares.size() && !losses.pretension ? shares[k].profile : none;
    auto set = tendon_full_load_set(ctx, t, losses.pretension, lengths[k], profile, view().hinges);
    if (!set) return Err{std::move(set).error()};
    const bool same_tendon = earlier > 0 && k < shares.size() && shares[k].earlier_pieces > 0;
    if (earlier > 0 && !same_tendon) others.insert(others.end(), set->begin(), set->end());
    for (auto& l : *set) loads.push_back(std::move(l));
    LiveTendon live{t, losses, date, 0.0, profile, {}, k < shares.size() && shares[k].goes_on, {}};
    if (k < shares.size() && !losses.pretension) live.along = shares[k].along;
    // A strand without free ends is placed along the chain of its pieces,
    // whose length stands for its tendon's.
    if (k < shares.size() && losses.pretension && shares[k].strand_length) {
      live.along = shares[k].along;
      live.losses.tendon_length = shares[k].strand_length;
    }
    if (losses.ap > 0.0 && losses.sigma_pi <= 0.0) {
      live.losses.sigma_pi = p / losses.ap;
      live.tensioned = profile;
    }
    live_tendons.push_back(std::move(live));
  }
  const ActiveView v = view();
  // Where the event's tendons are anchored, by its calls or by later ones.
  std::vector<int64_t> anchors;
  for (const TendonShare& share : shares) anchors.insert(anchors.end(), share.anchors.begin(), share.anchors.end());
  const JointLoads at_joints{JointLoads::Kind::None, nullptr, anchors};
  const bool stamped = !loads.empty();
  auto inc = ctx.solve_increment(v, acc.u_full, std::move(loads));
  if (!inc) return Err{std::move(inc).error()};
  statics::accumulate(acc, *inc);
  statics::accumulate(ledgers.ledger_po, *inc);
  if (stamped) regime_stamps.emplace_back("prestress", regime);
  if (auto r = apply_elastic_redistribution(ctx, v, acc, ledgers.ledger_po,
                                            std::span<LiveTendon>(live_tendons.data(), live_before - earlier), *inc,
                                            regime, regime_stamps, nullptr, nullptr, live_tendons, at_joints);
      !r)
    return r;
  // The tendon's earlier pieces still lose to the other tendons of the event.
  if (others.empty()) return Unit{};
  auto other = ctx.solve_increment(v, acc.u_full, std::move(others));
  if (!other) return Err{std::move(other).error()};
  return apply_elastic_redistribution(ctx, v, acc, ledgers.ledger_po,
                                      std::span<LiveTendon>(live_tendons.data() + (live_before - earlier), earlier),
                                      *other, regime, regime_stamps, nullptr, nullptr, live_tendons, at_joints);
}

Status<PhasingError> apply_elastic_redistribution(const PhasingCtx& ctx, const ActiveView& view,
                                                  statics::CaseResult& acc, statics::CaseResult& ledger_po,
                                                  std::span<LiveTendon> tendons, const statics::CaseResult& increment,
                                                  AnalysisRegime regime,
                                                  std::vector<std::pair<const char*, AnalysisRegime>>& stamps,
                                                  RedistributionPass* pass, RecoveryPasses* recovery,
                                                  std::span<const LiveTendon> all, const JointLoads& joint_loads) {
  // Each tendon's loss under the increment at its knots (xi, loss): the
  // middle alone for a tendon of one force along its bar, its
  // `bonded_loss_knots` for a bonded post-tensioned tendon whose force
  // varies along it, a strand's loss knots for a strand bonded into the
  // member; applied once all are known.
  enum class Along { No, Ends, Strand };
  struct Loss {
    std::vector<ForceKnot> knots;
    size_t bar = 0;
    Along along = Along::No;
    bool any = false;
    std::array<StrandCutEnd, 2> cut{};  // a strand's cut ends, as its loss was laid
    std::vector<double> turns;          // where the other strands bonded into a strand's bar turn
  };
  std::vector<Loss> found(tendons.size());
  const std::vector<size_t> heads = unbonded_tendon_heads(tendons);
  const BondedStrands strands(all.empty() ? std::span<const LiveTendon>(tendons) : all);
  // Where `tendons` begin among `all`, when they lie in it.
  const std::less_equal<const LiveTendon*> not_after;
  const bool in_all = !all.empty() && not_after(all.data(), tendons.data()) &&
                      not_after(tendons.data() + tendons.size(), all.data() + all.size());
  const size_t first = in_all ? static_cast<size_t>(tendons.data() - all.data()) : 0;
  for (size_t k = 0; k < tendons.size(); ++k) {
    LiveTendon& live = tendons[k];
    if (!takes_part(live)) continue;
    auto it = ctx.bar_pos().find(live.tendon.bar);
    if (it == ctx.bar_pos().end()) continue;
    const size_t c = it->second;
    const double ec = ctx.bar_e()[c];
    const auto rig = effective_rig(ctx.model(), ctx.index(), ctx.bar_e(), ctx.rigidities(), view.section_overrides, c);
    const auto* varying = varying_section(ctx.model(), ctx.index(), view.section_overrides, c);
    // An unbonded tendon reads its bar's mean exactly, wherever friction
    // and draw-in kink the forces along it.
    const std::vector<double> breaks =
        unbonded_mean_along(live, heads[k])
            ? force_profile_breaks(all.empty() ? std::span<const LiveTendon>(tendons) : all, live.tendon.bar)
            : std::vector<double>{};
    const double dsigma =
        tendon_level_stress_coupled(increment, c, live.tendon, live.losses.bonded, ec, rig, varying, breaks);
    const double dp = ec <= 0.0 ? 0.0 : live.losses.ap * (live.losses.ep / ec) * -dsigma;
    Loss& f = found[k];
    f.bar = c;
    f.any = true;
    const double to_loss = ec <= 0.0 ? 0.0 : live.losses.ap * (live.losses.ep / ec);
    if (live.losses.bonded && (!live.losses.pretension || strand_along_its_chain(live)) && ec > 0.0) {
      // A bonded post-tensioned tendon loses along its bar as the concrete
      // there shortens: at the bar's ends as at its middle, and at its
      // `bonded_loss_knots` between them.
      f.along = Along::Ends;
      // The strands bonded into its bar turn it, those this tensioning
      // transferred (not among `tendons`) among them.
      const std::vector<double> xs = in_all ? bonded_loss_knots(all, first + k, acc.bar_forces.length(c))
                                            : bonded_loss_knots(tendons, k, acc.bar_forces.length(c));
      if (xs.size() == 3) {
        f.knots = {ForceKnot{0.0, 0.0}, ForceKnot{0.5, dp}, ForceKnot{1.0, 0.0}};
        for (size_t j = 0; j < 2; ++j)
          f.knots[2 * j][1] =
              to_loss * -tendon_level_stress_at(increment, c, live.tendon, static_cast<double>(j), ec, rig, varying);
      } else {
        const std::vector<double> sigma = tendon_level_stresses_at(increment, c, live.tendon, xs, ec, rig, varying);
        for (size_t j = 0; j < xs.size(); ++j) f.knots.push_back({xs[j], xs[j] == 0.5 ? dp : to_loss * -sigma[j]});
      }
    } else if (live.losses.bonded && live.losses.pretension && ec > 0.0) {
      // A strand bonded into the member shortens with the concrete around it
      // all along its bar: read at its loss knots, linear between.
      // Where an end of the bar is none of the strand's places, also at
      // quarters of the way to the nearest one (`strand_cut_reads`), to carry
      // the loss on past that end.  The places where the other strands bonded
      // into the bar turn count among its own.
      const double length = acc.bar_forces.length(c);
      f.turns = strands.turns_besides(live, length);
      std::vector<double> xs = strand_loss_knots(*live.losses.pretension, length, f.turns);
      const size_t own = xs.size();
      const std::vector<double> more = strand_cut_reads(*live.losses.pretension, length, xs, f.turns);
      xs.insert(xs.end(), more.begin(), more.end());
      const std::vector<double> sigma = tendon_level_stresses_at(increment, c, live.tendon, xs, ec, rig, varying);
      f.along = Along::Strand;
      for (size_t j = 0; j < own; ++j) f.knots.push_back({xs[j], xs[j] == 0.5 ? dp : to_loss * -sigma[j]});
      std::vector<ForceKnot> reads;
      for (size_t j = own; j < xs.size(); ++j) reads.push_back({xs[j], to_loss * -sigma[j]});
      settle_strand_losses(*live.losses.pretension, length, f.knots, reads, &f.cut, f.turns);
    } else {
      f.knots = {ForceKnot{0.5, dp}};
    }
  }
  // A tendon of one force placed along its tendon: its pieces' losses
  // settled on its grid, from all of them as read.
  {
    std::vector<std::vector<ForceKnot>> read(tendons.size());
    std::vector<double> lengths(tendons.size(), 0.0);
    for (size_t k = 0; k < tendons.size(); ++k)
      if (found[k].any && found[k].along == Along::Ends) {
        read[k] = std::move(found[k].knots);
        lengths[k] = acc.bar_forces.length(found[k].bar);
      }
    settle_tendon_losses(ctx, joint_loads, view.section_overrides, tendons, all, lengths, read);
    for (size_t k = 0; k < tendons.size(); ++k)
      if (found[k].any && found[k].along == Along::Ends) found[k].knots = std::move(read[k]);
  }
  // The pieces of an unbonded tendon over several bars lose alike, by the
  // mean over its free length.
  {
    std::vector<double> lengths(tendons.size(), 0.0), dps(tendons.size(), 0.0);
    std::vector<bool> counted(tendons.size(), false);
    for (size_t k = 0; k < tendons.size(); ++k) {
      const Loss& f = found[k];
      if (!f.any || f.along != Along::No || heads[k] == kNoUnbondedTendon) continue;
      counted[k] = true;
      lengths[k] = acc.bar_forces.length(f.bar);
      dps[k] = f.knots.front()[1];
    }
    if (unbonded_tendon_means(heads, lengths, counted, dps))
      for (size_t k = 0; k < tendons.size(); ++k)
        if (counted[k]) found[k].knots.front()[1] = dps[k];
  }
  double largest = 0.0;
  if (recovery) {
    auto& rc = *recovery;
    rc.applied.resize(tendons.size());
    rc.self.resize(tendons.size());
    rc.residual.resize(tendons.size());
    rc.past.resize(tendons.size());
    std::vector<double> step;
    std::vector<size_t> layout(tendons.size(), 0);
    std::vector<std::vector<ForceKnot>> residual(tendons.size());
    for (size_t k = 0; k < tendons.size(); ++k) {
      Loss& f = found[k];
      if (!f.any) continue;
      layout[k] = f.knots.size();
      std::vector<ForceKnot> self;
      std::vector<double> befores;
      size_t at_applied = 0, at_self = 0, at_residual = 0;
      for (auto& [xi, loss] : f.knots) {
        const double before = knot_value_at(rc.applied[k], xi, at_applied);
        befores.push_back(before);
        double x = 0.0, left = 0.0;
        if (rc.first) {
          const double share = before != 0.0 ? -loss / before : 0.0;
          x = std::isfinite(share) && share > 0.0 ? share : 0.0;
          self.push_back({xi, x});
          left = -loss;
        } else {
          x = knot_value_at(rc.self[k], xi, at_self);
          left = knot_value_at(rc.residual[k], xi, at_residual) + before - loss;
        }
        residual[k].push_back({xi, left});
        loss = -left / (1.0 + x);
      }
      if (f.along == Along::Strand) {
        // A strand's cut end steps as the line through the place past it
        // and the own knot it was laid towards: that place steps as it
        // would as a knot of the neighbouring bar (its loss carried on to
        // it, what is applied there on that line, its own share and what
        // is left there), so that the loss recovered is the same however
        // the member is cut, the last pass's remainder included.  A cut
        // middle then steps on the line through the knots around it.
        for (size_t e = 0; e < 2; ++e) {
          const StrandCutEnd& c = f.cut[e];
          const size_t j = e == 0 ? 0 : f.knots.size() - 1;
          if (!c.carried || !(c.w < 1.0)) continue;
          const double applied = (befores[j] - c.w * befores[c.stop]) / (1.0 - c.w);
          double& share = rc.past[k][2 * e];
          double& left = rc.past[k][2 * e + 1];
          if (rc.first) {
            const double x = applied != 0.0 ? -c.past / applied : 0.0;
            share = std::isfinite(x) && x > 0.0 ? x : 0.0;
            left = -c.past;
          } else {
            left += applied - c.past;
          }
          f.knots[j][1] = (1.0 - c.w) * (-left / (1.0 + share)) + c.w * f.knots[c.stop][1];
        }
        settle_strand_middle(*tendons[k].losses.pretension, acc.bar_forces.length(f.bar), f.knots, f.cut, f.turns);
      }
      for (const auto& q : f.knots) {
        step.push_back(q[1]);
        largest = std::max(largest, std::abs(q[1]));
      }
      if (rc.first) rc.self[k] = std::move(self);
    }
    const bool first = rc.first;
    rc.first = false;
    if (!(largest > rc.negligible)) {
      if (pass) *pass = RedistributionPass{{}, largest};
      return Unit{};
    }
    // Mix the step with the passes before (same knots throughout): the
    // combination whose step would be the least, extrapolated to the step.
    constexpr size_t kMemory = 20;
    if (!first && layout == rc.layout && rc.last_step.size() == step.size()) {
      std::vector<double> moved, change(step.size());
      moved.reserve(step.size());
      for (size_t k = 0; k < tendons.size(); ++k)
        for (const auto& q : rc.applied[k]) moved.push_back(q[1]);
      for (size_t i = 0; i < step.size(); ++i) change[i] = step[i] - rc.last_step[i];
      if (rc.moved.size() == kMemory) {
        rc.moved.erase(rc.moved.begin());
        rc.step_change.erase(rc.step_change.begin());
      }
      rc.moved.push_back(std::move(moved));
      rc.step_change.push_back(std::move(change));
      const auto n = static_cast<Eigen::Index>(step.size());
      const auto m = static_cast<Eigen::Index>(rc.moved.size());
      Eigen::MatrixXd df(n, m);
      for (Eigen::Index j = 0; j < m; ++j) df.col(j) = Eigen::Map<const Eigen::VectorXd>(rc.step_change[j].data(), n);
      const Eigen::VectorXd g = Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd>(df).solve(
          Eigen::Map<const Eigen::VectorXd>(step.data(), n));
      rc.last_step = step;
      if (g.allFinite())
        for (Eigen::Index j = 0; j < m; ++j)
          for (Eigen::Index i = 0; i < n; ++i) step[i] -= g[j] * (rc.moved[j][i] + rc.step_change[j][i]);
    } else {
      rc.moved.clear();
      rc.step_change.clear();
      rc.last_step = step;
    }
    rc.layout = std::move(layout);
    size_t i = 0;
    for (size_t k = 0; k < tendons.size(); ++k) {
      for (auto& q : found[k].knots) q[1] = step[i++];
      rc.applied[k] = found[k].any ? found[k].knots : std::vector<ForceKnot>{};
      rc.residual[k] = std::move(residual[k]);
    }
  }
  std::vector<vlx_model::Load> loads;
  for (size_t k = 0; k < tendons.size(); ++k) {
    LiveTendon& live = tendons[k];
    const Loss& f = found[k];
    if (!f.any) continue;
    if (f.along != Along::No) {
      if (std::all_of(f.knots.begin(), f.knots.end(), [](const ForceKnot& q) { return q[1] == 0.0; })) continue;
      for (const auto& q : f.knots) largest = std::max(largest, std::abs(q[1]));
      const double length = acc.bar_forces.length(f.bar);
      auto r = f.along == Along::Ends && f.knots.size() == 3
                   ? lose_tendon_force_along(ctx, live, k, std::array<double, 3>{f.knots[0][1], f.knots[1][1], f.knots[2][1]},
                                             length, TendonForceCause::ElasticStrain, loads, view.hinges)
                   : lose_tendon_force_along(ctx, live, k, f.knots, length, TendonForceCause::ElasticStrain, loads,
                                             view.hinges);
      if (!r) return r;
      continue;
    }
    const double dp = f.knots[0][1];
    if (dp == 0.0) continue;
    largest = std::max(largest, std::abs(dp));
    Tendon t = live.tendon;
    t.force = -dp;
    auto set = tendon_full_load_set(ctx, t, live.losses.pretension, acc.bar_forces.length(f.bar), {}, view.hinges);
    if (!set) return Err{std::move(set).error()};
    for (auto& l : *set) loads.push_back(std::move(l));
    if (auto r = lose_tendon_force(live, k, dp, TendonForceCause::ElasticStrain); !r) return r;
  }
  if (pass) *pass = RedistributionPass{{}, largest};
  if (loads.empty()) return Unit{};
  auto inc = ctx.solve_increment(view, acc.u_full, std::move(loads));
  if (!inc) return Err{std::move(inc).error()};
  statics::accumulate(acc, *inc);
  statics::accumulate(ledger_po, *inc);
  stamps.emplace_back("redistribution", regime);
  if (pass) *pass = RedistributionPass{std::move(*inc), largest};
  return Unit{};
}

Status<PhasingError> PhasageRun::prestress(const events::Prestress& e) {
  std::vector<std::pair<Tendon, TendonLosses>> pairs;
  pairs.reserve(e.tendons.size());
  for (const auto& t : e.tendons) pairs.emplace_back(t, TendonLosses{});
  return state_.tension(ctx_, pairs);
}

}  // namespace vlx_analysis::phasing
