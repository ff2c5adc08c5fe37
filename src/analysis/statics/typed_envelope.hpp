// Evaluation of a typed envelope for its privileged component: per node for a
// displacement or reaction, per bar end for an internal force.  At each place
// it keeps the six components of the state that minimises and of the state
// that maximises the privileged one (the concomitant values).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/statics/result_db.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::statics {

using Vec6 = std::array<double, 6>;

struct NodeEnvelopeEntry {
  Vec6 min{};
  Vec6 max{};
  int64_t node = 0;
  bool operator==(const NodeEnvelopeEntry&) const = default;
};

// Entries in node order; values are displacements (Depla) or reactions (Reaction).
struct NodeEnvelope {
  std::vector<NodeEnvelopeEntry> entries;
  PrivilegedComponent privileged;
  int64_t id = 0;
  bool operator==(const NodeEnvelope&) const = default;
};

// Internal forces N, Ty, Tz, Mx, My, Mz at each end; every end picks its own extremes.
struct EffortEnvelopeEntry {
  Vec6 min_origin{};
  Vec6 min_extremity{};
  Vec6 max_origin{};
  Vec6 max_extremity{};
  int64_t bar = 0;
  bool operator==(const EffortEnvelopeEntry&) const = default;
};

// Entries in the bar order of case 0.
struct EffortEnvelope {
  std::vector<EffortEnvelopeEntry> entries;
  int64_t id = 0;
  uint8_t component = 0;
  bool operator==(const EffortEnvelope&) const = default;
};

// Every non-envelope term resolves; a non-superposable source is refused in
// an ENV COMB and admitted in an ENV only at cfmin exactly 1.0.
bool envelope_sources_admissible(const TypedEnvelope& envelope, const ResultDb& db,
                                 const std::vector<TypedCombination>& combinations);

// Node envelope of a Depla or Reaction envelope.  Env terms name declarations
// in `envelopes` (first with the id), evaluated at depth + 1.  Absent on any
// failure: see the header comment of each rule in vlx_scheduler.
std::optional<NodeEnvelope> eval_node_envelope_depth(const StaticResults& results, const TypedEnvelope& envelope,
                                                     const ResultDb& db,
                                                     const std::vector<TypedCombination>& combinations,
                                                     const std::vector<TypedEnvelope>& envelopes, uint64_t depth,
                                                     vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Bar-end envelope of an Effort envelope, over the bars of case 0.  Both
// evaluations ask `stop` between blocks of places; a stop gives an absent
// result.
std::optional<EffortEnvelope> eval_effort_envelope_depth(const StaticResults& results, const TypedEnvelope& envelope,
                                                         const ResultDb& db,
                                                         const std::vector<TypedCombination>& combinations,
                                                         const std::vector<TypedEnvelope>& envelopes, uint64_t depth,
                                                         vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The first value of an evaluated envelope that is not finite (factors
// whose products leave the range of numbers), named with its place ("node 3,
// min dy (inf)"), or nothing.
std::optional<std::string> envelope_overflow(const NodeEnvelope& envelope);
std::optional<std::string> envelope_overflow(const EffortEnvelope& envelope);

}  // namespace vlx_analysis::statics
