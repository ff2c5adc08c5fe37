// The bar behind an ill-conditioned stiffness, for refusal texts.
#include "analysis/statics/stiffness_contrast.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text/format.hpp"

namespace vlx_analysis::statics {

namespace {

// A bar's stiffness against a translation of one of its ends: the largest
// translational diagonal entry of its local matrix (force per length, so
// bars of any section and length compare).  0 when it has none.
double translational_stiffness(const vlx_assembly::BarKinematics& bar) {
  const vlx_elements::Mat12& k = bar.k_local();
  double s = 0.0;
  for (int i : {0, 1, 2, 6, 7, 8})
    if (std::isfinite(k(i, i))) s = std::max(s, k(i, i));
  return s;
}

// A length as a message shows it: four significant digits.
double shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return std::strtod(text, nullptr);
}

// The depth of a rectangle with the section's area and larger inertia.
double section_depth(const vlx_assembly::BarKinematics& bar) {
  const double inertia = std::max(bar.iy, bar.iz);
  if (!(bar.area > 0.0 && inertia > 0.0)) return 0.0;
  return std::sqrt(12.0 * inertia / bar.area);
}

struct Contrast {
  double ratio = 0.0;
  size_t stiff = SIZE_MAX, soft = SIZE_MAX;
};

}  // namespace

std::optional<std::string> stiffness_contrast(const std::vector<vlx_assembly::BarKinematics>& bars,
                                              const vlx_model::IdMap& bar_ids, size_t hint, size_t hint_node) {
  if (bars.empty()) return std::nullopt;
  size_t positions = 0, nodes = 0;
  for (const auto& b : bars) {
    positions = std::max(positions, b.bar + 1);
    nodes = std::max({nodes, b.n1 + 1, b.n2 + 1});
  }
  std::vector<vlx_model::Id> id(positions, 0);
  for (const auto& [bar_id, pos] : bar_ids)
    if (pos < positions) id[pos] = bar_id;  // one pass, where id_at would scan per bar
  std::vector<double> stiffness(bars.size());
  for (size_t b = 0; b < bars.size(); ++b) stiffness[b] = translational_stiffness(bars[b]);

  // At every node, the softest bar; each bar against the softest other one
  // at either of its nodes.
  std::vector<size_t> first(nodes, SIZE_MAX), second(nodes, SIZE_MAX);
  for (size_t b = 0; b < bars.size(); ++b) {
    if (!(stiffness[b] > 0.0)) continue;
    for (size_t n : {bars[b].n1, bars[b].n2}) {
      if (first[n] == b || second[n] == b) continue;
      if (first[n] == SIZE_MAX || stiffness[b] < stiffness[first[n]]) {
        second[n] = first[n];
        first[n] = b;
      } else if (second[n] == SIZE_MAX || stiffness[b] < stiffness[second[n]]) {
        second[n] = b;
      }
    }
  }
  const auto contrast_of = [&](size_t b) {
    Contrast c;
    if (!(stiffness[b] > 0.0)) return c;
    for (size_t n : {bars[b].n1, bars[b].n2}) {
      const size_t soft = first[n] != b ? first[n] : second[n];
      if (soft == SIZE_MAX) continue;
      const double r = stiffness[b] / stiffness[soft];
      if (r > c.ratio) c = {r, b, soft};
    }
    return c;
  };
  const auto shortness_of = [&](size_t b) {
    const double depth = section_depth(bars[b]);
    return depth > 0.0 ? bars[b].length / depth : INFINITY;
  };
  const auto name_contrast = [&](const Contrast& c) {
    const auto& stiff = bars[c.stiff];
    const auto& soft = bars[c.soft];
    std::string text = vlx_text::format("bar {} is {:.1e} times as stiff as bar {} beside it", id[stiff.bar], c.ratio,
                                        id[soft.bar]);
    if (stiff.length < 0.1 * soft.length)
      text += vlx_text::format(" ({} long against {})", shown(stiff.length), shown(soft.length));
    return text + "; a bar 1e3 to 1e4 times as stiff as those beside it is already rigid for them";
  };
  const auto name_short = [&](size_t b) {
    return vlx_text::format("bar {} is {} long, {:.1e} of its section's depth ({}); fewer, longer bars carry the "
                            "same answer",
                            id[bars[b].bar], shown(bars[b].length), shortness_of(b), shown(section_depth(bars[b])));
  };

  if (hint < bars.size()) {
    if (const Contrast c = contrast_of(hint); c.ratio >= kRigidContrast) return name_contrast(c);
    if (shortness_of(hint) <= kNamedShortness) return name_short(hint);
  }
  // The bars looked at: every one, or those at the hint's nodes.
  const bool local = hint < bars.size() || hint_node != SIZE_MAX;
  const auto looked_at = [&](size_t b) {
    if (!local) return true;
    if (b == hint) return false;
    for (size_t n : {bars[b].n1, bars[b].n2})
      if (n == hint_node || (hint < bars.size() && (n == bars[hint].n1 || n == bars[hint].n2))) return true;
    return false;
  };
  Contrast worst;
  for (size_t b = 0; b < bars.size(); ++b)
    if (const Contrast c = contrast_of(b); looked_at(b) && c.ratio > worst.ratio) worst = c;
  if (worst.ratio >= kNamedContrast) return name_contrast(worst);
  size_t shortest = SIZE_MAX;
  for (size_t b = 0; b < bars.size(); ++b)
    if (looked_at(b) && (shortest == SIZE_MAX || shortness_of(b) < shortness_of(shortest))) shortest = b;
  if (shortest != SIZE_MAX && shortness_of(shortest) <= kNamedShortness) return name_short(shortest);
  return std::nullopt;
}

}  // namespace vlx_analysis::statics
