// The error of the road traffic models (carriageways, lane loads, lane
// placements, vehicles, the Fascicule 61 coefficients and remanence), with
// its display texts; and the classes these models are parameterised by.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "analysis/traffic/sweeps.hpp"

namespace vlx_analysis::traffic {

// Fascicule 61 bridge class, 0-based (the first class is First).
enum class BridgeClass : uint8_t { First, Second, Third };
// "Premiere", "Deuxieme", "Troisieme".
const char* debug_name(BridgeClass c);

// EN 1991-2 traffic class 1..6, 0-based (class 1 is C1).  Classes 4, 5 and 6
// are the tonnage classes of 19 t, 12 t and 3.5 t; class 3 parses but its
// factors are not held.
enum class EurocodeClass : uint8_t { C1, C2, C3, C4, C5, C6 };

struct InvalidChargeableWidth {
  double width;
};
struct LaneCountMismatch {
  double width;
  uint64_t derived;
  uint64_t requested;
};
struct A1TableEmptyCell {
  BridgeClass bridge_class;
  uint64_t lanes;
};
struct NoBundledData {
  std::string system;
  std::string source;
};
struct WeightCountMismatch {
  uint64_t lanes;
  uint64_t given;
};
struct RoulableWidthTooSmall {
  double width;
  double smallest;
};
struct Lm3VsLaneCount {
  uint64_t count;
};
struct InvalidLoadedLength {
  double length;
};
struct EmptyConvoy {};
struct LaneModeNeeds2d {
  std::string mode;
  std::string reason;
};
struct DegressivityEmptyCell {
  uint64_t files;
  std::string scheme;
  std::string table;
};
struct RemanenceFraction {
  double fraction;
};
// A width holding more lanes than a carriageway lays out (`most`).
struct TooManyLanes {
  double width;
  uint64_t most;
};
// The most lanes a carriageway or a set of notional lanes is laid out with:
// more than any carriageway has (300 m), and far fewer than a width typed in
// mm gives (10,500 for 10.5 m: 3,500 lanes), which is refused at once rather
// than searched for minutes.
inline constexpr uint64_t kMostLanes = 100;

struct TrafficError {
  std::variant<InvalidChargeableWidth, LaneCountMismatch, A1TableEmptyCell, NoBundledData, WeightCountMismatch,
               RoulableWidthTooSmall, Lm3VsLaneCount, InvalidLoadedLength, EmptyConvoy, LaneModeNeeds2d,
               DegressivityEmptyCell, RemanenceFraction, TooManyLanes>
      kind;
  std::string message() const;
};

// The refusal of every operation that needs the factors of class 3.
TrafficError class3_not_held();

// A placement fails on a traffic rule or on a step count that cannot be
// counted.
struct PlacementError {
  std::variant<TrafficError, SweepError> kind;
  std::string message() const;
};

// The placement error of a traffic rule's refusal.
PlacementError placement_error(TrafficError e);

}  // namespace vlx_analysis::traffic
