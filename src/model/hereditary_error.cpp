// Message texts of the hereditary-creep errors.
#include "model/hereditary_error.hpp"

#include "base/overload.hpp"
#include "text/format.hpp"

namespace vlx_model::hereditary {

// Turns the alternative held by `kind` into one line of text, with one lambda per alternative, so
// a new alternative will not compile until it has an arm here. The numbers come from the record
// itself, in the units its maker stored.
std::string HereditaryError::message() const {
  return std::visit(
      vlx_base::Overload{
          [](const SpanBackward& e) {
            return vlx_text::format("date generator span goes backward: end {} < start {} (days)",
                                    e.end, e.start);
          },
          [](const NonPositive& e) {
            return vlx_text::format("{} must be strictly positive, got {}", e.name, e.value);
          },
          [](const BadGrid& e) {
            return vlx_text::format("{} grid must be non-empty and strictly ascending", e.name);
          },
          [](const FitDegenerated&) {
            // Wrapped in std::string because std::visit needs the same return type from every arm,
            // and a bare literal would make this one return a const char*.
            return std::string(
                "Kelvin-chain fit degenerated: no non-negative Dirichlet series fits the compliance "
                "on the given retardation times");
          },
          [](const NonFinite& e) {
            return vlx_text::format("{} must be finite, got {}", e.name, e.value);
          },
          [](const SpanTooLong& e) {
            return vlx_text::format(
                "construction date span {} days would need more than {} dates", e.span, e.limit);
          },
          [](const BadLaw& e) { return e.text; },
          [](const Unfollowed& e) {
            // The share is stored as a fraction and printed as a percentage: 0.25 reads as 25 %.
            return vlx_text::format(
                "the Kelvin chain misses the concrete law's creep coefficient of a load applied at {} days by more "
                "than {} % of it",
                e.age, 100.0 * e.share);
          },
      },
      kind);
}

}  // namespace vlx_model::hereditary
