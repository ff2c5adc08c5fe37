/*
 * Turns refusals of the road traffic models into display text and builds the class 3 and placement
 * errors. An error carries only its values; the sentence is put together when message() is called,
 * by visiting the variant and formatting the fields of the alternative it holds. A placement error
 * wraps either a traffic error or a sweep error and hands the request on to whichever is inside.
 * Nothing is shared between calls, so there is no order to respect.
 */
#include "analysis/traffic/traffic_error.hpp"

#include "base/overload.hpp"
#include "text/format.hpp"

namespace vlx_analysis::traffic {

namespace {

using vlx_text::format;

}  // namespace

// Returns string literals, so the caller neither frees nor outlives them. The switch has no
// default, which lets a compiler warn when an enumerator is added without a name.
const char* debug_name(BridgeClass c) {
  switch (c) {
    case BridgeClass::First: return "Premiere";
    case BridgeClass::Second: return "Deuxieme";
    case BridgeClass::Third: return "Troisieme";
  }
  // Reached only by a value outside the three enumerators, such as a cast from 3; without it
  // control would run off the end, which is undefined behaviour.
  return "Premiere";
}

// std::visit needs a handler for each alternative and one common return type, here std::string, so
// a new alternative in the variant needs its own lambda before this compiles.
std::string TrafficError::message() const {
  return std::visit(
      vlx_base::Overload{
          [](const InvalidChargeableWidth& e) {
            return format("carriageway chargeable width = {} m must be finite and > 0 (Fascicule 61 Titre II Art. 2.1)",
                          e.width);
          },
          [](const LaneCountMismatch& e) {
            // The arguments follow the sentence, not the field order of the struct. By the rule
            // quoted, 10.5 m gives floor(3.5) = 3 lanes, while 5.5 m gives 2 where the floor alone
            // would give 1.
            return format("lane count {} contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of {} m yields "
                          "{} lane(s) (n = floor(width/3), with 5..6 m -> 2); the count is derived, not chosen",
                          e.requested, e.width, e.derived);
          },
          [](const A1TableEmptyCell& e) {
            return format("Fascicule 61 Titre II Art. 4.21 a1 has no cell for class {} with {} loaded lane(s) (empty "
                          "cell - excluded by the class definition)",
                          debug_name(e.bridge_class), e.lanes);
          },
          [](const NoBundledData& e) {
            return format("traffic load system '{}' has no bundled primary data; supply it explicitly per {} (no "
                          "numbers from memory)",
                          e.system, e.source);
          },
          [](const WeightCountMismatch& e) {
            // The given count is printed first, although the struct stores lanes first; both are
            // uint64_t, so a swap would compile unnoticed.
            return format("transverse weight vector has {} entries but the carriageway has {} lane(s)", e.given,
                          e.lanes);
          },
          [](const RoulableWidthTooSmall& e) {
            // The closing bound repeats the smallest lane.
            return format("EN 1991-2 carriageway roulable width = {} m is below the smallest notional lane ({} m): "
                          "outside the EC1-2 Table 4.1 / Setra Tableau 1-1 domain (a road carriageway is >= {} m)",
                          e.width, e.smallest, e.smallest);
          },
          [](const Lm3VsLaneCount& e) {
            return format(
                "EN 1991-2 LM3 was given {} designated VS lanes on the longitudinal-IL path (lm3/lm3_custom), which "
                "has no transverse load path and cannot distribute one convoy across lanes without double-counting "
                "it; spread the single special vehicle across the lanes it spans with lm3_surface (place its real "
                "wheel footprint on a 2-D InfluenceSurface), or supply exactly one VS lane here",
                e.count);
          },
          [](const InvalidLoadedLength& e) {
            return format("length law evaluated at loaded length L = {} m: L must be finite and >= 0 (it is a sum of "
                          "influence-line zone lengths, Fascicule 61 Titre II Art. 4.3)",
                          e.length);
          },
          [](const EmptyConvoy&) {
            // No field to format, hence the explicit std::string: a bare literal would make this
            // lambda return const char* and break the common return type.
            return std::string(
                "convoy lowered to a pattern with no load (no vehicles, or vehicles with no wheels): an empty convoy "
                "would silently return a zero effect (diagnostics, not silence)");
          },
          [](const LaneModeNeeds2d& e) {
            return format("lane mode '{}' needs a genuine 2-D transverse load path ({}) that the longitudinal-IL + "
                          "supplied-transverse-weight substrate cannot place; drive a 2-D InfluenceSurface directly "
                          "(diagnostics, not silence)",
                          e.mode, e.reason);
          },
          [](const DegressivityEmptyCell& e) {
            // The scheme comes before the file count here, the reverse of the struct's order.
            return format("transverse-degressivity scheme '{}' has no held coefficient for {} loaded file(s) ({}): "
                          "the table cell is empty (excluded by the class definition) - no number from memory",
                          e.scheme, e.files, e.table);
          },
          [](const RemanenceFraction& e) {
            return format("remanence residual fraction = {} is outside the physical [0, 1] range (0 = no carry-over, "
                          "1 = full prior effect retained); supply a finite fraction in [0, 1] (diagnostics, not "
                          "silence)",
                          e.fraction);
          },
          [](const TooManyLanes& e) {
            // The limit is read from the error, so the text quotes the bound the refusal recorded;
            // with 100 lanes of 3 m that is 300 m.
            return format(
                "carriageway width = {} m holds more than {} lanes of 3 m, which no carriageway has: widths, like "
                "every length of the traffic load models, are in metres (a width typed in mm gives thousands of "
                "lanes)",
                e.width, e.most);
          },
      },
      kind);
}

// The second string is printed right after "supply it explicitly per" in the NoBundledData text,
// so it has to read on from those words.
TrafficError class3_not_held() {
  return TrafficError{NoBundledData{
      "EN 1991-2 LM1 class 3",
      "the legacy reference lists class-3 alpha factors only as 'per the legacy .par file' (not in the held primary "
      "source); give the factors yourself: lm1_lane_loads_from_alphas((aQ1, aQi, aq1, aqi, aqr, betaQ), lane_widths, "
      "udl_density_correction)"}};
}

// Out of line: g++ 12, seeing the alternative a caller builds, takes the
// move of the variant into the caller's Result for a read of the other one.
[[gnu::noinline]] PlacementError placement_error(TrafficError e) { return PlacementError{std::move(e)}; }

// get_if yields null when the variant holds the sweep error, which leaves std::get one possible
// alternative. A third alternative would make that std::get throw, so it would need its own
// branch.
std::string PlacementError::message() const {
  if (auto t = std::get_if<TrafficError>(&kind)) return t->message();
  return std::get<SweepError>(kind).message();
}

}  // namespace vlx_analysis::traffic
