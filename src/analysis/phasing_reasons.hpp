// Reasons for which a construction-phasing event is refused, as the
// analysis error carries them.  Until the phasing engine defines their kinds
// each reason is an opaque value holding its own printed text; the error
// places that text into its message unchanged.
#pragma once
#include <cstdint>
#include <string>

namespace vlx_analysis::phasing {

// The end of a bar at which a phasing hinge acts.
enum class BarEnd : uint8_t { Origin, Extremity };

// "Origin" or "Extremity".
const char* bar_end_name(BarEnd end);

// A refusal reason of one event family; Tag only keeps the families apart.
template <class Tag>
struct RejectReason {
  std::string text;
  const std::string& message() const { return text; }
  bool operator==(const RejectReason&) const = default;
};

using HingeRejectKind = RejectReason<struct HingeRejectTag>;
using StagingRejectKind = RejectReason<struct StagingRejectTag>;
using PlacementRejectKind = RejectReason<struct PlacementRejectTag>;
using CablePhaseRejectKind = RejectReason<struct CablePhaseRejectTag>;
using RegimeRejectKind = RejectReason<struct RegimeRejectTag>;
using GroutRejectKind = RejectReason<struct GroutRejectTag>;
using ModifySectionRejectKind = RejectReason<struct ModifySectionRejectTag>;
using ReleaseBenchRejectKind = RejectReason<struct ReleaseBenchRejectTag>;
using DetensionRejectKind = RejectReason<struct DetensionRejectTag>;
using PrestressLossRatioRejectKind = RejectReason<struct PrestressLossRatioRejectTag>;

}  // namespace vlx_analysis::phasing
