// Span actions: what happens between the ends of a bar beyond the quadratic
// span load of its BarForces record (point forces, partial and trapezoidal
// loads, imposed strains and curvatures, dislocations), with the bar data the
// recovery along the bar then needs (axial and torsional rigidity, a section
// that varies along the bar, a Winkler bed).  Kept per case for the few bars
// that need it, apart from the per-bar end records.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "elements/span_action.hpp"
#include "model/model.hpp"

namespace vlx_analysis::statics {

// What acts between the ends of a bar (a load, an imposed strain, a
// dislocation jump), in local axes.
using SpanAction = vlx_elements::SpanAction;

// One bar of one case whose values along the bar need more than its end record.
struct SpanBar {
  size_t bar = 0;  // position in the case's bar_forces
  double ea = 0.0, gj = 0.0;  // at mid-span
  double e = 0.0, g = 0.0;
  // The section when it varies along the bar.
  std::optional<vlx_model::SectionKind> varying;
  // Winkler bed zones (distances from the origin); a uniform bed is one zone
  // ending at the bar length.  Empty without a bed.
  std::vector<vlx_model::SoilZone> bed;
  // On a bed, the bar's local axes (rows: local x, y, z in global
  // components), so that the bed's reaction can be given in global axes.
  std::array<double, 9> frame{};
  std::vector<SpanAction> actions;

  // Whether some action is a force (the internal forces then need it).
  bool has_loads() const;
  bool operator==(const SpanBar&) const = default;
};

struct SpanActions {
  std::vector<SpanBar> bars;  // ascending bar position, at most one entry per bar

  const SpanBar* find(size_t position) const;
  // The same, starting at index `next` and leaving it past the entry found
  // (or where the position would be): a walk over ascending positions costs
  // one step per lookup, any other order a binary search.
  const SpanBar* find(size_t position, size_t& next) const;
  bool operator==(const SpanActions&) const = default;
};

// dst += factor * src: the actions of src scaled by factor join those of the
// same bar in dst (a bar new to dst brings its bar data along).
void add_scaled(SpanActions& dst, const SpanActions& src, double factor);

}  // namespace vlx_analysis::statics
