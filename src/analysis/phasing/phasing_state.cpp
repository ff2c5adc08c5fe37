// The phasing state: construction, the hinge ledger, activation, booking of
// increments, the release of supports and the redistribution onto tendons.
#include "analysis/phasing/phasing_state.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/phasing/snapshot_content.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::phasing {

PhasingState PhasingState::make(const PhasingCtx& ctx) {
  PhasingState s;
  s.acc = ctx.zero_increment();
  s.ledgers.ledger_g = s.acc;
  s.ledgers.ledger_po = s.acc;
  s.ledgers.ledger_dp = s.acc;
  s.date = ctx.t0_start();
  s.shr_prev = ctx.law().shrinkage(ctx.t0_start());
  const CreepKernel& k = ctx.kernel();
  if (k.kind == CreepKernel::Kind::Volterra) s.hereditary = HereditaryState::make(ctx.model().bars.size(), false, 0);
  if (k.kind == CreepKernel::Kind::KelvinChain)
    s.hereditary = HereditaryState::make(ctx.model().bars.size(), true, k.chain ? k.chain->taus.size() : 0);
  return s;
}

std::vector<PhaseHinge> PhasingState::hinge_ledger() const {
  std::vector<PhaseHinge> rows;
  rows.reserve(hinges.size());
  for (const auto& [k, h] : hinges) rows.push_back(PhaseHinge{k.first, h.ry, h.rz, k.second, h.closed});
  return rows;
}

ActiveView PhasingState::view() const {
  return ActiveView{active_bars,       active_supports, support_overrides, hinge_ledger(),
                    section_overrides, active_cables,   live_tendons};
}

void PhasingState::activate(const PhasingCtx& ctx, const std::vector<int64_t>& bars,
                            const std::vector<int64_t>& supports, std::optional<double> age) {
  for (int64_t id : bars) {
    if (!active_bars.insert(id).second) continue;
    bar_t0[id] = date;  // a re-activated bar restarts its creep clock
    if (age) bar_age[id] = *age;
    else bar_age.erase(id);
    auto it = ctx.bar_pos().find(id);
    if (it == ctx.bar_pos().end()) continue;
    // The bar enters stress-free, in the master state and every ledger alike.
    for (statics::CaseResult* c : {&acc, &ledgers.ledger_g, &ledgers.ledger_po, &ledgers.ledger_dp})
      statics::clear_bar(*c, it->second);
    // Its stress history starts again too.
    if (hereditary) hereditary->restart(it->second);
  }
  // A node that carries no support (a script listing every node of a cast
  // segment, say) restrains nothing, and no later event can give it a
  // support: it stays out of the active supports, so that every save point
  // names only nodes a resume and the tangent reader accept.
  for (int64_t id : supports)
    if (support_overrides.contains(id) || carries_support(ctx.model(), id)) active_supports.insert(id);
}

double PhasingState::age_shift(int64_t bar, double t0_start) const {
  auto it = bar_t0.find(bar);
  if (it == bar_t0.end()) return 0.0;
  const double* age = nullptr;
  if (!bar_age.empty()) {
    auto a = bar_age.find(bar);
    if (a != bar_age.end()) age = &a->second;
  }
  return age_shift_of(it->second, age, t0_start);
}

double PhasingState::age_shift_of(double activated, const double* age, double t0_start) {
  if (age) return *age - activated;
  if (activated == t0_start) return 0.0;
  return -activated;
}

bool PhasingState::holds_second_order_forces() const {
  return std::any_of(regime_stamps.begin(), regime_stamps.end(),
                     [](const auto& stamp) { return stamp.second != AnalysisRegime::Linear; });
}

void PhasingState::book(const statics::CaseResult& inc, statics::CaseResult PrestressLedgers::*ledger,
                        const char* kind) {
  statics::accumulate(acc, inc);
  statics::accumulate(ledgers.*ledger, inc);
  regime_stamps.emplace_back(kind, regime);
}

SupportRelease release_supports(vlx_model::AnalysisOption option, const std::vector<int64_t>& nodes,
                                std::set<int64_t>& active_supports, const vlx_model::IdMap& node_map,
                                const std::vector<double>& reactions) {
  SupportRelease out;
  for (int64_t node : nodes) {
    if (active_supports.erase(node) == 0) continue;
    auto p = vlx_model::lookup(node_map, node);
    if (!p) continue;
    const size_t b = 6 * *p;
    const double* r = reactions.data() + b;
    const double back[6] = {-r[0], -r[1], -r[2], -r[3], -r[4], -r[5]};
    const vlx_model::NodalForce f = vlx_model::active_part(option, node, back);
    const double c[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
    bool nonzero = false;
    for (double x : c) nonzero = nonzero || !(x == 0.0);  // NaN counts as non-zero
    if (nonzero) out.loads.push_back(f);
    out.bases.push_back(b);
  }
  return out;
}

}  // namespace vlx_analysis::phasing
