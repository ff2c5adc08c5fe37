// The open hinges of a phasing stage as end releases of its working model.
#include "analysis/phasing/active_working_model.hpp"

#include "analysis/tangent/active_working_model.hpp"

namespace vlx_analysis::phasing {

using vlx_model::Id;
using vlx_model::Model;

// Turns each hinge not marked closed into an end release and leaves the reduction to the active
// bars and supports to the tangent module; the working model is that same structure with its idle
// nodes held.
Model active_structure(const Model& model, const std::unordered_set<Id>& active_bars,
                       const std::unordered_set<Id>& active_supports, const std::vector<PhaseHinge>& hinges) {
  std::vector<tangent::EndRelease> releases;
  releases.reserve(hinges.size());
  for (const auto& h : hinges)
    if (!h.closed) releases.push_back({h.bar, h.end == BarEnd::Extremity, h.ry, h.rz});
  return tangent::active_structure(model, active_bars, active_supports, releases);
}

Model active_working_model(const Model& model, const std::unordered_set<Id>& active_bars,
                           const std::unordered_set<Id>& active_supports, const std::vector<PhaseHinge>& hinges) {
  Model out = active_structure(model, active_bars, active_supports, hinges);
  // Changes the finished structure in place, so active_structure remains the way to get it without
  // these holds.
  tangent::hold_idle_nodes(model, out);
  return out;
}

}  // namespace vlx_analysis::phasing
