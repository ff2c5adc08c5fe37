#include <algorithm>
#include <unordered_set>

#include "output/ir.hpp"

namespace vlx_output::ir {

std::vector<int64_t> Selector::resolve(const std::vector<int64_t>& known) const {
  if (kind == Kind::All) return known;
  std::unordered_set<int64_t> known_set(known.begin(), known.end());
  std::unordered_set<int64_t> seen;
  std::vector<int64_t> out;
  auto take = [&](int64_t id) {
    if (known_set.count(id) && seen.insert(id).second) out.push_back(id);
  };
  if (kind == Kind::Ids) {
    for (int64_t id : ids) take(id);
    return out;
  }
  // Ranges walk the known ids sorted once, so a range's cost follows the ids
  // it holds, not its width (a range may span the whole i64 line).
  std::vector<int64_t> sorted(known_set.begin(), known_set.end());
  std::sort(sorted.begin(), sorted.end());
  for (const auto& [a, b] : ranges) {
    int64_t lo = std::min(a, b), hi = std::max(a, b);
    for (auto it = std::lower_bound(sorted.begin(), sorted.end(), lo); it != sorted.end() && *it <= hi; ++it)
      take(*it);
  }
  return out;
}

}  // namespace vlx_output::ir
