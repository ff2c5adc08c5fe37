// The coupled cable+frame increment of a phasing run: the cables handed to
// it and its solve on a fresh working model of the active set.
#include <algorithm>
#include <unordered_set>

#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/phasing/phasing_reasons.hpp"
#include "base/panic.hpp"
#include "model/index.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;

std::vector<CableSpec> PhasingCtx::cable_specs(const std::map<int64_t, double>& active_cables,
                                               const std::vector<int64_t>& entering,
                                               const std::map<int64_t, double>& overrides) const {
  std::vector<CableSpec> out;
  for (const auto& c : model_->cable_elements) {
    CableSpec s;
    if (auto it = active_cables.find(c.id); it != active_cables.end()) {
      s.l0_prev = it->second;
      auto o = overrides.find(c.id);
      s.l0 = o == overrides.end() ? it->second : o->second;
    } else if (std::find(entering.begin(), entering.end(), c.id) != entering.end()) {
      s.l0 = c.l0;
    } else {
      continue;
    }
    s.id = c.id;
    auto p1 = vlx_model::lookup(index_.nodes, c.n1);
    if (!p1) vlx_base::panic("validated: cable anchor node 1 resolves");
    auto p2 = vlx_model::lookup(index_.nodes, c.n2);
    if (!p2) vlx_base::panic("validated: cable anchor node 2 resolves");
    s.pos1 = *p1;
    s.pos2 = *p2;
    s.ea = c.ea;
    s.w = c.w;
    out.push_back(s);
  }
  return out;
}

Result<statics::CaseResult, PhasingError> PhasingCtx::solve_increment_cables(
    const ActiveView& view, const std::vector<double>& base, std::vector<vlx_model::Load> loads,
    const std::vector<CableSpec>& specs) const {
  // 1-2. Both anchors of every cable on the active structure.
  std::unordered_set<int64_t> structure;
  for (const auto& b : model_->bars)
    if (view.active_bars.contains(b.id)) {
      structure.insert(b.n1);
      structure.insert(b.n2);
    }
  structure.insert(view.active_supports.begin(), view.active_supports.end());
  for (const auto& s : specs)
    for (size_t pos : {s.pos1, s.pos2}) {
      const int64_t node = model_->nodes[pos].id;
      if (!structure.contains(node))
        return Err{PhasingError::cable_event_rejected(CablePhaseRejectKind{vlx_text::format(
            "cable element {}: anchor node {} is not part of the active structure (no active bar reaches it and it "
            "carries no active support) \u2014 the staged auto-clamp would park the cable pull in a phantom "
            "reaction; activate the carrying bar/support first",
            s.id, node)})};
    }
  // 3. Nothing enters, nothing changes length, no load: no solve.
  bool unchanged = loads.empty();
  for (const auto& s : specs)
    if (!(s.l0_prev && *s.l0_prev == s.l0)) unchanged = false;
  if (unchanged) return zero_increment();

  // 4. A fresh working model of the active set (no cache).
  // The anchors of the cables stand on the active structure (checked above):
  // a node they reach is not held, even where no bar reaches it.
  std::unordered_set<int64_t> anchors;
  for (const auto& s : specs)
    for (size_t pos : {s.pos1, s.pos2}) anchors.insert(model_->nodes[pos].id);
  vlx_model::Model working = view_working_model(*model_, view, nullptr, anchors);

  // 5. The coupled Newton about the accumulated state.
  vlx_model::LoadCase increment;
  increment.id = kNoLoadCase;
  increment.name = std::string(kIncrementLoads);
  increment.loads = std::move(loads);
  auto solved = cable_static::solve_cable_increment(working, std::move(increment), base, specs,
                                                       vlx_cable::kernel::CableSolveOptions{100, 1e-12, 200, 1e-13});
  if (!solved) return Err{std::move(solved).error()};

  // 7. Back to the model's bars, with what a read along them needs.
  statics::CaseResult out = zero_increment();
  statics::add_case_by_id(out, *solved, bar_pos_);
  return out;
}

}  // namespace vlx_analysis::phasing
