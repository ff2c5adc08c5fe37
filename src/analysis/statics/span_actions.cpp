// Span actions: lookup and scaled superposition.
#include "analysis/statics/span_actions.hpp"

#include <algorithm>

namespace vlx_analysis::statics {

bool SpanBar::has_loads() const {
  for (const SpanAction& a : actions)
    if (a.kind == SpanAction::Kind::Load || a.kind == SpanAction::Kind::Area || a.kind == SpanAction::Kind::Pressure ||
        a.kind == SpanAction::Kind::Couple || a.kind == SpanAction::Kind::Flow)
      return true;
  return false;
}

const SpanBar* SpanActions::find(size_t position) const {
  // The positions ascend without repeats, so the entry of `position` sits at
  // index `position` at most, and exactly there when every bar before it has
  // one (a staged state, where most bars carry actions).
  const size_t end = position < bars.size() ? position + 1 : bars.size();
  if (end > 0 && bars[end - 1].bar == position) return &bars[end - 1];
  auto it = std::lower_bound(bars.begin(), bars.begin() + static_cast<std::ptrdiff_t>(end), position,
                             [](const SpanBar& b, size_t p) { return b.bar < p; });
  return it != bars.begin() + static_cast<std::ptrdiff_t>(end) && it->bar == position ? &*it : nullptr;
}

const SpanBar* SpanActions::find(size_t position, size_t& next) const {
  const size_t n = bars.size();
  // `next` already sits where the position belongs when the entries before
  // it are below the position and the one at it is not.
  const bool at =
      next <= n && (next == n || bars[next].bar >= position) && (next == 0 || bars[next - 1].bar < position);
  if (!at)
    next = static_cast<size_t>(std::lower_bound(bars.begin(), bars.end(), position,
                                                [](const SpanBar& b, size_t p) { return b.bar < p; }) -
                               bars.begin());
  if (next < n && bars[next].bar == position) return &bars[next++];
  return nullptr;
}

namespace {

SpanBar scaled(const SpanBar& src, double factor) {
  SpanBar out = src;
  for (SpanAction& a : out.actions)
    for (double& v : a.c) v = factor * v;
  return out;
}

}  // namespace

void add_scaled(SpanActions& dst, const SpanActions& src, double factor) {
  if (src.bars.empty()) return;
  // Both lists ascend by bar position: one merge pass.
  std::vector<SpanBar> merged;
  merged.reserve(dst.bars.size() + src.bars.size());
  size_t i = 0, j = 0;
  while (i < dst.bars.size() || j < src.bars.size()) {
    if (j == src.bars.size() || (i < dst.bars.size() && dst.bars[i].bar < src.bars[j].bar)) {
      merged.push_back(std::move(dst.bars[i++]));
    } else if (i == dst.bars.size() || src.bars[j].bar < dst.bars[i].bar) {
      merged.push_back(scaled(src.bars[j++], factor));
    } else {
      SpanBar b = std::move(dst.bars[i++]);
      for (const SpanAction& a : src.bars[j].actions) {
        SpanAction s = a;
        for (double& v : s.c) v = factor * v;
        b.actions.push_back(s);
      }
      ++j;
      merged.push_back(std::move(b));
    }
  }
  dst.bars = std::move(merged);
}

}  // namespace vlx_analysis::statics
