// Display texts of the fire analysis errors.
#include "fire/fire_solve.hpp"
#include <cmath>

#include "fire/fire_slender.hpp"
#include "text/format.hpp"

namespace vlx_fire::newton {

// Turns an error record into one readable sentence by switching on its kind. The kinds share one
// set of fields, so a field's meaning depends on the case: count is a number of load cases,
// cables, field entries or iterations in some and a fibre's index in others, while value and
// capacity are moments in one case and forces in others. Errors from the section integration and
// the linear kernel travel in inner, and their own message is appended here. Whoever fills the
// record must set the fields its kind prints.
std::string FireError::message() const {
  switch (kind) {
    case Kind::CaseCount:
      return vlx_text::format("fire analysis is nonlinear: exactly one combined load case is required (got {})",
                              count);
    case Kind::Cables:
      return vlx_text::format(
          "model carries {} cable element(s): fire with active cables is rejected until a steel-cable hot "
          "constitutive law exists",
          count);
    case Kind::UnknownBar:
      return vlx_text::format("fire bar {} does not exist in the model", bar);
    case Kind::DuplicateBar:
      return vlx_text::format("bar {} appears twice in the fire set", bar);
    case Kind::VariableSection:
      return vlx_text::format("fire bar {} must have a constant cold section", bar);
    case Kind::FieldLength:
      return vlx_text::format("fire bar {}: temperature field has {} entries for a mesh of {} fibers", bar, count,
                              fibers);
    case Kind::FiberTemperature:
      return vlx_text::format("fire bar {}: fiber {} temperature is non-finite or below absolute zero", bar, count);
    case Kind::RebarTemperature:
      return vlx_text::format("fire bar {}: reinforcement fibre {} temperature is non-finite or below absolute zero",
                              bar, count);
    case Kind::ThermalLoadOnFireBar:
      // The three escaped bytes are the UTF-8 form of a long dash. The space after them must stay:
      // a hex escape takes in every hex digit that follows, so a "d" directly behind it would
      // become part of the last escape.
      return vlx_text::format(
          "fire bar {}: a Load::Thermal in the combined case targets this fire bar; the fire loop replaces its "
          "material (alpha_temp: None) so the cold thermal load would be silently zeroed \xe2\x80\x94 declare the "
          "combined mechanical loads only and let the fiber temperature field carry the thermal action",
          bar);
    case Kind::BadOptions:
      return vlx_text::format("bad Newton options: {}", text);
    // The braces limit e to this case; without them the later case labels would jump past its
    // initialization, which does not compile.
    case Kind::Section: {
      const auto* e = std::get_if<vlx_fiber::section::SectionError>(&inner);
      return vlx_text::format("fire bar {}: section integration failed: {}", bar, e ? e->message() : std::string());
    }
    case Kind::SingularRigidity:
      return vlx_text::format("fire bar {}: hot bending rigidity is singular", bar);
    case Kind::Kernel: {
      // get_if gives null when inner holds another type, so the text then ends after the colon
      // instead of throwing.
      const auto* e = std::get_if<vlx_analysis::AnalysisError>(&inner);
      return vlx_text::format("linear kernel failed: {}", e ? e->message() : std::string());
    }
    case Kind::NotConverged:
      return vlx_text::format("fire Newton loop: no convergence in {} iterations", count);
    case Kind::NoForces:
      return vlx_text::format("kernel returned no forces for fire bar {} (internal)", bar);
    case Kind::RebarOutside:
      return vlx_text::format(
          "fire bar {}: reinforcement fibre {} at ({}, {}) lies outside the concrete outline of its section", bar,
          count, y, z);
    case Kind::Mechanism:
      // Placeholders fill by position: here capacity comes before value, while the axial message
      // below takes value first.
      return vlx_text::format(
          "fire bar {}: the member fails: {} m along the bar its hot section carries at most {} N m of the {} N m "
          "the loads need, and its plastic hinges form a mechanism",
          bar, at, capacity, value);
    case Kind::AxialCapacity:
      return vlx_text::format(
          "fire bar {}: the member fails: {} m along the bar no strain plane of its hot section carries the axial "
          "force {} N (its hot squash load is {} N, its steel carries at most {} N in tension)",
          bar, at, value, capacity, tension);
    case Kind::RebarInput:
      // The text finishes the sentence after "has", so it must be worded as its object.
      return vlx_text::format("fire bar {}: reinforcement fibre {} has {}", bar, count, text);
    case Kind::Slender:
      // Scaling by 1000 before rounding and dividing by 10 after keeps one decimal: 300 N of 1600
      // N gives 187.5, rounds to 188 and prints as 18.8 %. The limit is a fraction, turned into
      // percent unrounded.
      return vlx_text::format(
          "fire bar {}: the axial force {} N is {} % of the elastic critical load of the hot frame ({} N): a "
          "first-order fire solve answers only up to {} % of it, the member is too slender for it (check its "
          "buckling in fire, EN 1993-1-2 4.2.3.2 or EN 1992-1-2 5.3)",
          bar, value, std::round(1000.0 * value / capacity) / 10.0, capacity, 100.0 * slender_share);
    case Kind::PlainConcrete:
      return vlx_text::format(
          "fire bar {}: the member fails: its section holds no steel fibre and its hot concrete carries no tension, "
          "so no strain plane carries the moment the loads need without more axial compression",
          bar);
  }
  // Reached only by a kind that has no case above, which yields an empty text.
  return {};
}

}  // namespace vlx_fire::newton
