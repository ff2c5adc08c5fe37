// Reasons for which a construction-phasing event is refused, as the
// phasing error carries them.  The structural events (hinges, placements,
// section swaps) have kinds of their own; the other families are opaque
// values holding their printed text, placed into the message unchanged.
#pragma once
#include <cstddef>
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

// A bar end at a joint that can take a hinge about a given axis: its
// released local DOF about that axis ("ry" or "rz").
struct HingeCandidate {
  int64_t bar = 0;
  BarEnd end = BarEnd::Origin;
  std::string dof;
  bool operator==(const HingeCandidate&) const = default;
};

// Why a hinge event is refused; message() is the last part of the error.
struct HingeRejectKind {
  enum class Kind : uint8_t { NoDof, BarNotActive, OpenHingeExists, NoOpenHinge, ClosedNoReopen, ArtRelease,
                              EndForceNonZero };
  Kind kind = Kind::NoDof;
  std::string label;  // EndForceNonZero: "ry" or "rz"
  // EndForceNonZero, where the moment comes from: the moment at this end
  // about the released axis, the joint's node, the moment the other active
  // bars ending there carry about that axis, the node's own (what all the
  // bars ending there carry about it, this one with its end forces' moment
  // when a rigid link sets its end off the node: a moment applied at the
  // node, such as a tendon's eccentric anchorage or a nodal moment, or a
  // support's reaction), and a bar end there that carries none about that
  // axis and can be released about it (which takes the hinge).
  double moment = 0.0;
  int64_t node = 0;
  double others = 0.0;
  double at_node = 0.0;
  std::optional<HingeCandidate> free_end = std::nullopt;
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

// What changes a live tendon's force after its tensioning.
enum class TendonForceCause : uint8_t {
  ElasticStrain,       // the concrete's strain at its level under an increment
  DeferredLosses,      // the creep, shrinkage and relaxation of a date
  ManualLossFraction,  // a share of the deferred loss applied by hand
};

// A change of a live tendon's force that would leave it no prestress, or
// stress its steel beyond its strength (fpk * ap, when both are given).
struct TendonForceRejectKind {
  int64_t bar = 0;
  size_t index = 0;  // among the live tendons, in tensioning order
  double t0 = 0.0;   // the tendon's tensioning date
  double before = 0.0, after = 0.0;
  double strength = 0.0;  // fpk * ap, or 0 when the force does not stay positive
  TendonForceCause cause = TendonForceCause::ElasticStrain;
  std::string message() const;
  bool operator==(const TendonForceRejectKind&) const = default;
};

using StagingRejectKind = RejectReason<struct StagingRejectTag>;
using CablePhaseRejectKind = RejectReason<struct CablePhaseRejectTag>;
using RegimeRejectKind = RejectReason<struct RegimeRejectTag>;
using GroutRejectKind = RejectReason<struct GroutRejectTag>;
using ReleaseBenchRejectKind = RejectReason<struct ReleaseBenchRejectTag>;
using DetensionRejectKind = RejectReason<struct DetensionRejectTag>;
using PrestressLossRatioRejectKind = RejectReason<struct PrestressLossRatioRejectTag>;

}  // namespace vlx_analysis::phasing
