// Reasons for which a construction-phasing event is refused, as the
// phasing error carries them.  The structural events (hinges, placements,
// section swaps) have kinds of their own; the other families are opaque
// values holding their printed text, placed into the message unchanged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

// Why a hinge event is refused; message() is the last part of the error.
struct HingeRejectKind {
  enum class Kind : uint8_t { NoDof, BarNotActive, OpenHingeExists, NoOpenHinge, ClosedNoReopen, ArtRelease,
                              EndForceNonZero };
  Kind kind = Kind::NoDof;
  std::string label;  // EndForceNonZero: "ry" or "rz"
  // EndForceNonZero, where the moment comes from: the moment at this end
  // about the released axis, the joint's node, the moment the other active
  // bars ending there carry about that axis, and a bar end there that
  // carries none (which takes the hinge).  What the two moments leave is the
  // node's own: a moment applied at it (a tendon's eccentric anchorage, a
  // nodal moment) or a support's reaction.
  double moment = 0.0;
  int64_t node = 0;
  double others = 0.0;
  std::optional<std::pair<int64_t, BarEnd>> free_end = std::nullopt;
  std::string message() const;
  bool operator==(const HingeRejectKind&) const = default;
};

// Why an ActivatePlaced event is refused.
struct PlacementRejectKind {
  enum class Kind : uint8_t { UnknownBar, UnknownCarrier, CarrierNotPlaced, EquidistantCarriers };
  Kind kind = Kind::UnknownBar;
  int64_t id = 0;                    // the bar or node named
  int64_t carrier1 = 0, carrier2 = 0;  // EquidistantCarriers
  std::string message() const;
  bool operator==(const PlacementRejectKind&) const = default;
};

// Why a ModifySection event is refused.
struct SectionRejectKind {
  enum class Kind : uint8_t { BarNotActive, UnknownSection, LawCoversBar };
  Kind kind = Kind::BarNotActive;
  int64_t section = 0;  // UnknownSection
  double t0 = 0.0;      // LawCoversBar: the bar's creep clock start, days
  std::string message() const;
  bool operator==(const SectionRejectKind&) const = default;
};

using StagingRejectKind = RejectReason<struct StagingRejectTag>;
using CablePhaseRejectKind = RejectReason<struct CablePhaseRejectTag>;
using RegimeRejectKind = RejectReason<struct RegimeRejectTag>;
using GroutRejectKind = RejectReason<struct GroutRejectTag>;
using ReleaseBenchRejectKind = RejectReason<struct ReleaseBenchRejectTag>;
using DetensionRejectKind = RejectReason<struct DetensionRejectTag>;
using PrestressLossRatioRejectKind = RejectReason<struct PrestressLossRatioRejectTag>;

}  // namespace vlx_analysis::phasing
